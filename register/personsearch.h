// TOmFind, Filter: the person search
#pragma once
// The person search: finds a household through any of its members of the working year.
// Each Execute builds a work table with one row per member (key IDID * 100 + RAND), shows it
// with live filters and sorting by column, and returns the chosen row's household.
//
//   if (OmFind->Execute()) { ... OmFind->FoundLocalit, FoundTipRA, FoundVolum, FoundPoz ... }
//
// Filter texts are compared in C++ against the shown rows, never put into SQL, so any
// character typed (an apostrophe too) is only a character.
#include "platform/sql/sql.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TCNPEdit;
class TForm1Routines;

namespace omfind { class ResultModel; }

class TOmFind : public QDialog {
    Q_OBJECT
public:
    TOmFind(TForm1Routines& Routines, QWidget* parent = nullptr);
    ~TOmFind() override;

    // The working year (the household window's year label); set once by the owner.
    std::function<QString()> YearSource;

    // Builds the table, shows the dialog modally; true when a row was chosen.
    bool Execute();

    // Results of the last Execute (reset at its start).
    QString FoundLocalit, FoundPoz, FoundVolum, FoundTipRA, FoundPerson, FoundHousehold;
    qint64 FoundIdid = -1;
    int Busy = 0;

    // Controls (objectName = member name).
    QComboBox* TipRAC;
    QLineEdit* NumeP;
    QLineEdit* ROL;
    TCNPEdit* CNP;
    QLineEdit* NumeG;
    QComboBox* LocDom;
    QLineEdit* Strada;
    QLineEdit* Nr;
    QPushButton* MemoBut;
    QCheckBox* DoarCapi;
    QCheckBox* SiDecedati;
    QLabel* LiniiAfisate;
    QTableView* SMDBGrid3;

    // The result query over the work table (condition line 3, order line 4).
    sql::Query Rx;
    QString TableFile;   // the work table while Execute runs

    void Filtrare();
    void FiltruRapid();
    void SMDBGrid3TitleClick(int Column);
    void MemoButClick();

    // Where the statement of a failed fill step is saved.
    QString ErrorFile() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool build();
    bool runStep(const QString& statement, const QVariantList& params);
    void reopen();
    void showRows(qint64 keepIdid);
    qint64 currentKey() const;
    void setCurrentKey(qint64 key);

    TForm1Routines& m_routines;
    omfind::ResultModel* m_model;
    bool m_pendingFilter = false;
    bool m_pendingQuick = false;
};

namespace omfind {

// The filter of the shown rows from the filter controls' texts (as typed): a text ending in
// "*" is a prefix, any other must be equal; an empty text sets no condition. Tip 0 is "any".
struct Filter {
    QString numeP, rol, cnp, numeG, strada, nr, locDom;
    int tip = 0;
    bool empty() const;
    bool accepts(const sql::Query& row) const;
};

// Text compared as the filter does: "ABC*" a prefix, else equality; case counts.
bool Matches(const QString& value, const QString& pattern);

// The work-table statements: CREATE TABLE and one INSERT ... SELECT per register type
// (params: the working year and the type).
QString CreateStatement(const QString& File);
QString InsertStatement(const QString& File, const QString& DataDir, int Type);

} // namespace omfind
