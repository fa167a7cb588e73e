#pragma once
// Identification data of a household: the two dialogs that edit the record of table
// Identificare (TModiIdentif for register types 1 and 2, TModiIdentif2 for types 3 and 4) and
// the windowless pieces they and the household window share: the holder name proposed from
// chapter 1, the code checks, the duplicate-code search and the one UPDATE of a save.
//
// The dialogs write nothing: the caller fills their controls after FillLists, runs Execute
// and, when it returns true, reads the controls back (Values) and saves them.
//
// The SIRUTA nomenclature belongs to the maintenance subsystem; the program's wiring gives
// it to these dialogs as TSirutaHooks.
#include "platform/sql/sql.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;
class TCNPEdit;
class TForm1Routines;
class TNumeric;

struct TSirutaHooks {
    // The 42 county names of the county lists, in their order.
    std::function<QStringList()> Counties;
    // Shows the picker on Code; returns the chosen locality's code ("" when left without a
    // choice) and its county and locality names.
    std::function<QString(const QString& Code, QString& Judet, QString& Loc)> Pick;
    // Whether Code is the locality code (SLOC) of a row of the SIRUTA table.
    std::function<bool(const QString& Code)> Exists;
};

namespace identif {

// A column of Identificare and the value a save gives it.
using ColumnValues = std::vector<std::pair<const char*, QVariant>>;

// The name of the member in row 1 of chapter 1 (NUME, " INIT." when there is an initial,
// " PRENUME"), "" when the household has no such row in Year.
QString HeadName(const QString& DataDir, qint64 Idid, const QString& Year);

// A personal numeric code or a fiscal code (3 to 10 digits with their control digit).
bool CodeAccepted(const QString& Code);

// The question "Verificare CNP/CUI" asks when Code belongs to a member of Year other than
// row 1 of household Idid; "" when no such member (with a volume locality) exists.
QString DuplicateQuestion(const QString& DataDir, const QString& Code, qint64 Idid, const QString& Year);

// The duplicate look-ups of a code find the member rows through the code's index over Cap1;
// a dialog that may look a code up asks for it as it opens, so that it is built behind while
// the clerk types (kept while Cap1 is unchanged, beside it as well).
void PrepareCodeLookup(const QString& DataDir);

// One UPDATE of household Idid's identification record; engine errors propagate.
void Save(const QString& DataDir, qint64 Idid, const ColumnValues& Values);

} // namespace identif

// Fields shared by both dialogs.
class TIdentifDialogBase : public QDialog {
    Q_OBJECT
public:
    bool Accepted = false;
    int RegisterType = 0;
    bool Busy = false;

    QPushButton* MemoBut = nullptr;
    QPushButton* CloseBut = nullptr;
    QProgressBar* ProgressBar = nullptr;   // shown while the lists fill
    int FillStepMs = 40;   // how long one step of the lists' pass may keep the dialog busy

    ~TIdentifDialogBase() override;
    // Whether the lists are still being filled behind the dialog.
    bool Filling() const;
    // The rest of the lists at once; false when the table could not be read (said, and the
    // dialog closed).
    bool FinishLists();

    // Control by its name (a QLineEdit, an editable QComboBox, a TNumeric or a TCNPEdit).
    QWidget* Control(const char* Name) const;
    // A column of the record and the control that shows it.
    struct Field {
        const char* column;
        const char* control;
    };
    // The record being edited, column by column.
    using Record = std::function<QString(const char* Column)>;
    QString Text(const char* Name) const;
    void SetText(const char* Name, const QString& Text);

protected:
    TIdentifDialogBase(TForm1Routines& Routines, const TSirutaHooks& Siruta, QWidget* parent);

    bool eventFilter(QObject* Watched, QEvent* Event) override;

    // Controls made here, named, limited and put under their label on the current panel
    // (setPanel); Enter in each moves on.
    void setPanel(QWidget* Panel, int Columns);
    QLineEdit* upperEdit(const char* Name, const char* Label, int MaxLength);
    QLineEdit* plainEdit(const char* Name, const char* Label, int MaxLength);
    QComboBox* combo(const char* Name, const char* Label, int MaxLength, bool Upper);
    QComboBox* countyCombo(const char* Name, const char* Label);
    TNumeric* sirutaEdit(const char* Name, const char* Label);
    TCNPEdit* codeEdit(const char* Name, const char* Label);
    // The edit is wide enough to show that many digits whole.
    static void showDigits(QLineEdit* Edit, int Digits);
    QPushButton* pickButton(const char* Name);
    void place(QWidget* Control, const char* Label);
    // Items of Combo: the distinct non-blank values of Column over every record; empty text.
    // One pass over the identification table gives them all (and hands each record's Extra
    // columns, after the lists' own, to Row): a first slice now, the rest in steps posted to
    // the event loop, so that the dialog takes keys while a large table is read. A text a
    // list holds when its items come stays.
    void fillDistinct(std::initializer_list<std::pair<const char*, const char*>> Lists,
                      const QStringList& Extra = {}, std::function<void(const sql::Cursor&, int)> Row = {});
    // Forgets a pass under way (the dialog closed).
    void stopFill();
    // The lists' pass has ended.
    virtual void listsFilled() {}
    // Puts the progress of the lists' pass under the buttons.
    void addProgress(QLayout* Root);
    void clearList(const char* Combo);
    // Cleans the texts of the named controls where they stand.
    void clean(std::initializer_list<const char*> Names);
    void append(identif::ColumnValues& V, const std::vector<Field>& Fields) const;
    // The picker for Siruta; county and locality copied into Jud and Loc when not null.
    void pick(const char* Siruta, const char* Jud, const char* Loc);
    // The county lists and the "Alege" buttons as the SIRUTA hooks now stand (the wiring may
    // give them after the dialog is made).
    void applySirutaHooks();
    // Whether a SIRUTA code names a locality of the nomenclature (a code below 1000 never).
    bool sirutaKnown(const QString& Code) const;

    TForm1Routines& m_routines;
    const TSirutaHooks& m_siruta;
    QWidget* m_lastField = nullptr;   // Enter there presses MemoBut (none: moves on)
    QWidget* m_panel = nullptr;
    std::vector<QComboBox*> m_counties;
    std::vector<QPushButton*> m_pickers;
    QGridLayout* m_grid = nullptr;
    int m_columns = 1, m_cell = 0;
    bool m_fillFailed = false;   // the pass failed before the dialog showed

private:
    struct Fill;
    std::unique_ptr<Fill> m_fill;
    quint64 m_fillRun = 0;   // a step posted for an earlier pass does nothing
    bool fillSlice();
    void scheduleFill();
    void fillStep();
    bool fillFailed(const std::exception& e);
};

class TModiIdentif : public TIdentifDialogBase {
    Q_OBJECT
public:
    TModiIdentif(TForm1Routines& Routines, const TSirutaHooks& Siruta, QWidget* parent = nullptr);

    // The working year of the duplicate search.
    std::function<QString()> Year;
    QString HouseholdId;

    // Lists of block 1, and of block 2 for type 2 (emptied for type 1).
    void FillLists(int Type);
    bool Execute(const QString& HouseholdId, int RegisterType);
    // The look-up of Loc2Change, open while the dialog is shown.
    void OpenLookUp();
    void CloseLookUp();
    void MemoButClick();
    void Loc2Change();
    void SirSearchClick();

    // Fills the controls from the record, the holder name as given.
    void Load(const Record& R, const QString& HolderName);
    // The columns of a save, in their order, from the controls.
    identif::ColumnValues Values() const;

    QComboBox* TipExploat;
    QCheckBox* TipGosp;
    QLabel* FiscalCaption;   // "Domiciliul fiscal:" and the holder name

protected:
    void listsFilled() override;

private:
    bool checks();
    void gatherPair(const sql::Cursor& Row, int Loc);
    // The first fiscal-domicile code of each locality (in code order), gathered in the lists'
    // pass; the look-up answers from it while open.
    std::map<QString, QString> m_pairs;
    bool m_pairsGathered = false;
    bool m_pairsOpen = false;
    bool m_locPending = false;   // Loc2 changed while the codes were still coming
};

class TModiIdentif2 : public TIdentifDialogBase {
    Q_OBJECT
public:
    TModiIdentif2(TForm1Routines& Routines, const TSirutaHooks& Siruta, QWidget* parent = nullptr);

    void FillLists(int Type);
    bool Execute(int RegisterType);
    void MemoButClick();
    void BitBtn1Click();
    void SirSearchClick();

    // Fills the controls from the record (blocks 3, R and 4, the holding type).
    void Load(const Record& R);
    // The columns of a save, in their order (block 4 for type 4 only).
    identif::ColumnValues Values() const;

    QComboBox* TipExploat;
    QWidget* Tip4P;

private:
    bool checks();
};
