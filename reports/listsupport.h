// listsupport: the small frame the lists of reports/ share
#pragma once
// A list's work tables and template copies, removed when the list ends, failed or not; a
// template written from its resource; the errors of a run shown under the list's title.
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class QDate;
class QDateEdit;
class QWidget;
class TExportXLSModel;
class TForm1Routines;

namespace lists {

// A register table of the data folder, quoted for a statement ("Cap1" -> "<data>/Cap1.dbf").
QString DataTable(const QString& dataDir, const char* name);

// A member's birth date and sex code as the lists filter them. A member typed without a
// personal code has neither: stored empty by this build, as 30.12.1899 and "1" by earlier builds
// and the imports. Both are read as those stored values, so such a member is listed alike.
QString BirthDateOf(const char* alias);
QString SexCodeOf(const char* alias);

// Runs a statement without result, then lets pending messages run.
void Exec(const QStringList& text, const QVariantList& params = {});

// Files of one run, deleted when it ends.
class RunFiles {
public:
    explicit RunFiles(TForm1Routines& routines) : m_routines(routines) {}
    ~RunFiles();
    RunFiles(const RunFiles&) = delete;
    RunFiles& operator=(const RunFiles&) = delete;
    // A fresh temporary file "<prefix><n><ext>"; throws wb::WorkbookError when none is free.
    QString Temp(const QString& prefix, const QString& ext);
    // An existing file of the run.
    void Own(const QString& file) { m_files << file; }
    // A fresh copy of the template resource type/name.
    QString Template(const QString& type, const QString& name, const QString& prefix);

private:
    TForm1Routines& m_routines;
    QStringList m_files;
};

// Writes the template resource to file when the file is missing or an unmodified copy of an
// earlier carried template (an edited copy stays); throws when a missing one cannot be written.
void CarriedTemplate(const QString& type, const QString& name, const QString& file);

// Opens a list's template; throws wb::WorkbookError when it cannot.
void OpenTemplate(TExportXLSModel& x, const QString& file);

// A date field of the lists' dialogs: "dd.MM.yyyy", a calendar, nothing before day zero.
QDateEdit* DateEdit(QWidget* parent, const char* name, const QDate& date);

// Runs a list; an engine, table or workbook error stops the progress window and is shown.
void Guarded(const QString& title, const std::function<void()>& list);

} // namespace lists
