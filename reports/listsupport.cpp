/*
 * Building blocks for the list reports: SQL fragments that read blank member data as fixed values,
 * temporary files that live as long as one RunFiles object, and template workbooks written from
 * compiled-in resources. Template gets its name from Temp, so the copy is on the removal list
 * before it is written. Failures in the file helpers are thrown as wb::WorkbookError, so a list's
 * body belongs inside Guarded.
 */
#include "reports/listsupport.h"

#include "platform/ui/messagewindow.h"
#include "platform/ui/progresswindow.h"
#include "core/reportguard.h"
#include "core/carriedcopies.h"
#include "core/routines.h"
#include "core/templates/workbookexport.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/sql.h"
#include "platform/workbook/workbook.h"

#include <QDateEdit>
#include "platform/ui/dateedit.h"
#include <QFile>
#include <QFileInfo>

// Stays outside namespace lists because Q_INIT_RESOURCE declares a function that must resolve at
// global scope. Both template writers call it before they touch a resource.
static void initListTemplates()
{
    Q_INIT_RESOURCE(population);
}

namespace lists {

QString DataTable(const QString& dataDir, const char* name)
{
    return sql::quotedTable(dataDir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".dbf"));
}

QString BirthDateOf(const char* alias)
{
    return QStringLiteral("COALESCE(%1.DATAN, '1899-12-30')").arg(QLatin1String(alias));
}

QString SexCodeOf(const char* alias)
{
    // A code of blanks is trimmed to '', NULLIF turns that into NULL, and COALESCE then gives '1',
    // the same result as for a stored NULL.
    return QStringLiteral("COALESCE(NULLIF(TRIM(%1.CODSEX), ''), '1')").arg(QLatin1String(alias));
}

void Exec(const QStringList& text, const QVariantList& params)
{
    sql::Query q;
    q.SQL = text;
    q.Params = params;
    q.ExecSQL();
}

RunFiles::~RunFiles()
{
    for (const QString& f : m_files) {
        if (f.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive))
            TForm1Routines::DropWorkTable(f);
        else
            QFile::remove(f);
    }
}

QString RunFiles::Temp(const QString& prefix, const QString& ext)
{
    const QString file = m_routines.UniqueTempFile(prefix, ext);
    if (file.isEmpty())
        throw wb::WorkbookError(QStringLiteral("Nu gasesc un nume liber pentru fisierul temporar ") + prefix + ext);
    // Recorded before the caller writes anything, so a half-written file is also removed when the
    // run throws.
    m_files << file;
    return file;
}

QString RunFiles::Template(const QString& type, const QString& name, const QString& prefix)
{
    initListTemplates();
    const QString file = Temp(prefix, QStringLiteral(".xlsx"));
    if (!TForm1Routines::SaveResource(type, name, file))
        throw wb::WorkbookError(QStringLiteral("Nu pot scrie modelul listei ") + file);
    return file;
}

void CarriedTemplate(const QString& type, const QString& name, const QString& file)
{
    initListTemplates();
    if (carried::RefreshCopy(type, name, file) == carried::CopyResult::Failed)
        throw wb::WorkbookError(QStringLiteral("Nu pot scrie modelul listei ") + file);
}

void OpenTemplate(TExportXLSModel& x, const QString& file)
{
    if (!x.OpenTemplate(file))
        throw wb::WorkbookError(QStringLiteral("Nu pot deschide modelul listei ") + file);
}

QDateEdit* DateEdit(QWidget* parent, const char* name, const QDate& date)
{
    auto* d = new ui::DateEdit(date, parent);
    d->setObjectName(QLatin1String(name));
    d->setMinimumDate(QDate(1899, 12, 30));
    return d;
}

void Guarded(const QString& title, const std::function<void()>& list)
{
    reportguard::Run(title, list);
}

} // namespace lists
