/*
 * Reads, edits and writes back the identification data of one household: SQL helpers at the top,
 * then two modal dialogs on a common base, one for register types 1 and 2, one for types 3 and 4.
 * A caller fills the lists first, loads the record next, because filling empties the combos, then
 * runs Execute and, if it returns true, takes Values, which has the form Save writes. The combo
 * lists come from one pass over Identificare.dbf, cut into time slices that run from the event
 * loop while the dialog is already in use. Busy silences the locality look-up while code, not the
 * clerk, changes fields. The run number m_fillRun makes steps posted for a stopped pass harmless.
 */
#include "register/identification.h"

#include "core/constants.h"
#include "platform/ui/distinctlists.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/numericedit.h"
#include "platform/ui/personalcodeedit.h"
#include "core/routines.h"
#include "platform/ui/dialogparts.h"

#include <QScopedValueRollback>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

namespace identif {

using dialogparts::quotedTable;

// Takes the member with RAND 1 in the given year and joins the three name parts; with no such row
// the result is empty. NUME "A", INIT "B", PRENUME "C" give "A B. C", and a blank INIT gives "A
// C", without a stray dot.
QString HeadName(const QString& DataDir, qint64 Idid, const QString& Year)
{
    const auto rows = sql::Database::instance().select(
        QStringLiteral("SELECT NUME, INIT, PRENUME FROM ") + quotedTable(DataDir, "Cap1.dbf")
            + QStringLiteral(" WHERE IDID=? AND RAND=1 AND ANUL=?"),
        {Idid, Year.toLongLong()});
    if (rows.empty()) return {};
    QString name = rows[0][0].toString();
    const QString init = rows[0][1].toString().trimmed();
    if (!init.isEmpty()) name += QLatin1Char(' ') + init + QLatin1Char('.');
    return name + QLatin1Char(' ') + rows[0][2].toString();
}

// Either check is enough. The fiscal check gets a copy, so the caller's text stays as it was
// whatever that routine does to its argument.
bool CodeAccepted(const QString& Code)
{
    QString copy = Code;
    return TCNPEdit::CodeValid(Code) || TForm1Routines::CheckFiscalCode(copy);
}

// Returns the question to put to the clerk, or an empty string when nobody else holds the code
// that year. The household's own RAND 1 row is left out, since it may already carry this code;
// another member of the same household still counts as a holder. LIMIT 1 names one holder even
// when there are several.
QString DuplicateQuestion(const QString& DataDir, const QString& Code, qint64 Idid, const QString& Year)
{
    // The members holding the code lead (CROSS JOIN keeps that order): they are found through
    // the code's index, not by a walk over every household.
    const auto rows = sql::Database::instance().select(
        QStringLiteral("SELECT C.NUME||' '||C.INIT||'. '||C.PRENUME AS DUBLURA, I.POZ, V.LOCALIT, V.TIPRA, V.VOLUM "
                       "FROM %1 C CROSS JOIN %2 I CROSS JOIN %3 V WHERE C.CNP=? AND C.ANUL=? AND NOT (C.IDID=? AND C.RAND=1) "
                       "AND I.IDID=C.IDID AND V.IDVOL=I.IDVOL LIMIT 1")
            .arg(quotedTable(DataDir, "Cap1.dbf"), quotedTable(DataDir, "Identificare.dbf"),
                 quotedTable(DataDir, "Volume.dbf")),
        {Code, Year.toLongLong(), Idid});
    if (rows.empty() || rows[0][2].toString().trimmed().isEmpty()) return {};
    const auto& r = rows[0];
    return QStringLiteral("CNP/CUI mai exista la ") + r[0].toString() + QStringLiteral(" loc. ") + r[2].toString()
         + QStringLiteral(", TIP ") + r[3].toString() + QStringLiteral("\rvolumul ") + r[4].toString()
         + QStringLiteral(" pozitia ") + r[1].toString() + QStringLiteral("!\rMemoram datele asa?");
}

// Prepares the index on CNP that DuplicateQuestion searches through; FillLists of the first dialog
// calls it before a code can be checked.
void PrepareCodeLookup(const QString& DataDir)
{
    sql::Database::instance().prepareIndexes({DataDir + QStringLiteral("/Cap1.dbf")}, {QStringLiteral("CNP")});
}

// Builds one UPDATE from the list: column names go into the statement text, values are bound.
// Columns must therefore be fixed names from code, not typed text, and Values must hold at least
// one entry or the SET part would be empty. Columns that are not listed keep what the table holds.
void Save(const QString& DataDir, qint64 Idid, const ColumnValues& Values)
{
    QStringList sets;
    QVariantList params;
    for (const auto& [column, value] : Values) {
        sets << QLatin1String(column) + QStringLiteral("=?");
        params << value;
    }
    // The key goes in last because its placeholder stands after those of the SET list.
    params << Idid;
    sql::Database::instance().exec(QStringLiteral("UPDATE ") + quotedTable(DataDir, "Identificare.dbf")
                                       + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "))
                                       + QStringLiteral(" WHERE IDID=?"),
                                   params);
}

} // namespace identif

namespace {

const char* const Caption = "Date de identificare";
const char* const SirutaHint = "Cauta codul Siruta.";

using Field = TIdentifDialogBase::Field;

// Columns and their controls, in the order a save writes them.
const std::vector<Field> Block1 = {{"STRADA1", "Strada1"}, {"NR1", "Nr1"},           {"BLOC1", "Bloc1"},
                                   {"SCARA1", "Scara1"},   {"ETAJ1", "Etaj1"},       {"APART1", "Apart1"},
                                   {"CODEXPL1", "CodExpl1"}, {"NUI1", "NUI1"},        {"CNP1", "CNP1"}};
// SIRUTA2 is not in this block: Load and Values handle it separately, after the locality whose
// change can overwrite it.
const std::vector<Field> Block2 = {{"JUD2", "Jud2"},     {"LOC2", "Loc2"},   {"STRADA2", "Strada2"},
                                   {"NR2", "Nr2"},       {"BLOC2", "Bloc2"}, {"SCARA2", "Scara2"},
                                   {"ETAJ2", "Etaj2"},   {"APART2", "Apart2"}};
const std::vector<Field> Entity = {{"NUMER", "NumeR"}, {"NUME3", "Nume3"}, {"JUD3", "Jud3"},
                                   {"LOC3", "Loc3"},   {"SIRUTA3", "Siruta3"}};
const std::vector<Field> Block3 = {{"STRADA3", "Strada3"}, {"NR3", "Nr3"},         {"BLOC3", "Bloc3"},
                                   {"SCARA3", "Scara3"},   {"ETAJ3", "Etaj3"},     {"APART3", "Apart3"},
                                   {"LOCR", "LocR"},       {"SIRUTAR", "SirutaR"}, {"TELEFON", "Telefon"}};
const std::vector<Field> BlockR = {{"STRADAR", "StradaR"}, {"NRR", "NrR"},     {"BLOCR", "BlocR"},
                                   {"SCARAR", "ScaraR"},   {"ETAJR", "EtajR"}, {"APARTR", "ApartR"},
                                   {"NUIR", "NUIR"},       {"CUIR", "CUIR"}};
// Loaded for types 3 and 4 alike, but written back for type 4 alone.
const std::vector<Field> Block4 = {{"NUME4", "Nume4"},     {"JUD4", "Jud4"},   {"LOC4", "Loc4"},
                                   {"STRADA4", "Strada4"}, {"NR4", "Nr4"},     {"BLOC4", "Bloc4"},
                                   {"SCARA4", "Scara4"},   {"ETAJ4", "Etaj4"}, {"APART4", "Apart4"},
                                   {"CODEXPL4", "CodExpl4"}};

// Selects the item when the list has exactly this text, otherwise shows it as typed text. The edit
// text must be set after the index, because index -1 blanks an editable combo.
void setComboText(QComboBox* c, const QString& text)
{
    const int i = c->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    c->setCurrentIndex(i);
    if (i < 0) c->setEditText(text);
}

} // namespace

// ---------------------------------------------------------------- shared parts

TIdentifDialogBase::TIdentifDialogBase(TForm1Routines& Routines, const TSirutaHooks& Siruta, QWidget* parent)
    : QDialog(parent), m_routines(Routines), m_siruta(Siruta)
{
    setWindowTitle(QLatin1String(Caption));
    setModal(true);
}

// Controls are found by object name, the same names the field blocks use. A renamed control is
// noticed at run time, not by the compiler: this returns null, Text then gives an empty string and
// SetText does nothing.
QWidget* TIdentifDialogBase::Control(const char* Name) const
{
    return findChild<QWidget*>(QLatin1String(Name));
}

QString TIdentifDialogBase::Text(const char* Name) const
{
    QWidget* w = Control(Name);
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    return {};
}

void TIdentifDialogBase::SetText(const char* Name, const QString& Text)
{
    QWidget* w = Control(Name);
    if (auto* c = qobject_cast<QComboBox*>(w))
        setComboText(c, Text);
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(Text);
}

void TIdentifDialogBase::append(identif::ColumnValues& V, const std::vector<Field>& Fields) const
{
    for (const Field& f : Fields) V.emplace_back(f.column, Text(f.control));
}

// Starts a new grid and sets the cell count back to zero. It has to come before the first control
// of a panel, since the edit, combo and button helpers all put their control on the panel set
// last.
void TIdentifDialogBase::setPanel(QWidget* Panel, int Columns)
{
    m_panel = Panel;
    m_grid = new QGridLayout(Panel);
    // Columns share the width: a wide control does not squeeze its neighbours.
    for (int c = 0; c < Columns; ++c) m_grid->setColumnStretch(c, 1);
    m_columns = Columns;
    m_cell = 0;
}

// Gives each control the next cell from left to right, a cell being two grid rows: label above,
// control below. With 4 columns, cell 5 has its label in row 2, column 1 and its control in row 3,
// column 1. The event filter installed here is what brings Enter to eventFilter.
void TIdentifDialogBase::place(QWidget* Control, const char* Label)
{
    const int row = m_cell / m_columns * 2, col = m_cell % m_columns;
    // Without a label the upper row stays blank, which keeps check boxes and buttons level with
    // the edits beside them.
    if (Label) m_grid->addWidget(new QLabel(QString::fromUtf8(Label), m_panel), row, col);
    m_grid->addWidget(Control, row + 1, col);
    ++m_cell;
    Control->installEventFilter(this);
}

QLineEdit* TIdentifDialogBase::plainEdit(const char* Name, const char* Label, int MaxLength)
{
    auto* e = new QLineEdit(m_panel);
    e->setObjectName(QLatin1String(Name));
    e->setMaxLength(MaxLength);
    place(e, Label);
    return e;
}

QLineEdit* TIdentifDialogBase::upperEdit(const char* Name, const char* Label, int MaxLength)
{
    QLineEdit* e = plainEdit(Name, Label, MaxLength);
    dialogparts::keepUpperCase(e);
    return e;
}

QComboBox* TIdentifDialogBase::combo(const char* Name, const char* Label, int MaxLength, bool Upper)
{
    auto* c = new QComboBox(m_panel);
    c->setObjectName(QLatin1String(Name));
    c->setEditable(true);
    // Text confirmed with Enter is not added to the list, so the items remain those read from the
    // table.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->lineEdit()->setMaxLength(MaxLength);
    if (Upper) dialogparts::keepUpperCase(c->lineEdit());
    place(c, Label);
    return c;
}

// A county combo is also remembered in m_counties, so that applySirutaHooks can fill it from the
// nomenclature instead of the identification table.
QComboBox* TIdentifDialogBase::countyCombo(const char* Name, const char* Label)
{
    QComboBox* c = combo(Name, Label, 24, true);
    m_counties.push_back(c);
    return c;
}

TNumeric* TIdentifDialogBase::sirutaEdit(const char* Name, const char* Label)
{
    auto* e = new TNumeric(m_panel);
    e->setObjectName(QLatin1String(Name));
    e->SetMask(6);
    e->setMaxLength(6);
    place(e, Label);
    return e;
}

TCNPEdit* TIdentifDialogBase::codeEdit(const char* Name, const char* Label)
{
    auto* e = new TCNPEdit(m_panel);
    e->setObjectName(QLatin1String(Name));
    e->AcceptGol = true;
    showDigits(e, 13);
    place(e, Label);
    return e;
}

// Sets a minimum width that shows the given number of digits in the current font: the width of
// that many zeros, 8 pixels more, and whatever frame the style adds. It does not limit how much
// can be typed.
void TIdentifDialogBase::showDigits(QLineEdit* Edit, int Digits)
{
    QStyleOptionFrame frame;
    frame.initFrom(Edit);
    const QSize text(Edit->fontMetrics().horizontalAdvance(QString(Digits, QLatin1Char('0'))) + 8,
                     Edit->fontMetrics().height());
    Edit->setMinimumWidth(Edit->style()->sizeFromContents(QStyle::CT_LineEdit, &frame, text, Edit).width());
}

QPushButton* TIdentifDialogBase::pickButton(const char* Name)
{
    auto* b = new QPushButton(QStringLiteral("Alege"), m_panel);
    b->setObjectName(QLatin1String(Name));
    b->setToolTip(QLatin1String(SirutaHint));
    // In a QDialog a push button is auto-default unless told otherwise, and Enter could then open
    // the nomenclature instead of moving on.
    b->setAutoDefault(false);
    m_pickers.push_back(b);
    place(b, nullptr);
    return b;
}

// Enables the pick buttons only if a Pick hook is given and reloads the county lists. It also
// wipes the counties shown, so it has to run before a record is loaded.
void TIdentifDialogBase::applySirutaHooks()
{
    for (QPushButton* b : m_pickers) b->setEnabled(bool(m_siruta.Pick));
    const QStringList counties = m_siruta.Counties ? m_siruta.Counties() : QStringList();
    for (QComboBox* c : m_counties) {
        c->clear();
        c->addItems(counties);
        // Adding items to an empty combo selects the first one; without this line a county nobody
        // chose would be shown and saved.
        c->setCurrentIndex(-1);
    }
}

// Enter works as Tab on the placed controls, and on m_lastField it presses the save button.
// Returning true swallows the key, so the dialog does not act on it a second time.
bool TIdentifDialogBase::eventFilter(QObject* Watched, QEvent* Event)
{
    if (dialogparts::isPlainEnter(Event)) {
        if (Watched == m_lastField)
            MemoBut->click();
        else
            focusNextChild();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

void TIdentifDialogBase::clearList(const char* Combo)
{
    auto* c = findChild<QComboBox*>(QLatin1String(Combo));
    c->clear();
    c->setEditText(QString());
}

// The lists' one pass over the identification table, read a slice at a time.
struct TIdentifDialogBase::Fill {
    // The combos are kept beside the distinct lists in the same order, because fillSlice needs
    // them to save and restore their texts around the filling.
    explicit Fill(const std::vector<std::pair<QComboBox*, QString>>& Lists) : lists(Lists)
    {
        for (const auto& l : Lists) combos.push_back(l.first);
    }
    TDistinctLists lists;
    std::vector<QComboBox*> combos;
    sql::Cursor rows;
    // Column index where the extra columns start, equal to the number of lists. With the five
    // lists of type 2, LOC2 is read at 5 and SIRUTA2 at 6; with the two lists of type 1, at 2 and
    // 3.
    int extraAt = 0;
    std::function<void(const sql::Cursor&, int)> row;
};

// Defined here because Fill is complete only in this file, and destroying m_fill needs the
// complete type.
TIdentifDialogBase::~TIdentifDialogBase() = default;

void TIdentifDialogBase::addProgress(QLayout* Root)
{
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 0);   // the pass's length is not known before its end
    ProgressBar->setMaximumHeight(8);
    ProgressBar->setTextVisible(false);
    ProgressBar->hide();
    Root->addWidget(ProgressBar);
}

bool TIdentifDialogBase::Filling() const
{
    return m_fill != nullptr;
}

// Starts a new pass: drops a running one, empties the combos, opens the cursor and reads the first
// slice at once, so a small table is finished before this returns. An error up to that point goes
// to the caller; one in a later slice is reported by fillFailed. Row, when given, is called for
// every record with the index of the first extra column.
void TIdentifDialogBase::fillDistinct(std::initializer_list<std::pair<const char*, const char*>> Lists,
                                      const QStringList& Extra, std::function<void(const sql::Cursor&, int)> Row)
{
    stopFill();
    m_fillFailed = false;
    std::vector<std::pair<QComboBox*, QString>> lists;
    for (const auto& [combo, column] : Lists) {
        auto* c = findChild<QComboBox*>(QLatin1String(combo));
        c->clear();
        c->setCurrentIndex(-1);
        c->setEditText(QString());
        lists.emplace_back(c, QLatin1String(column));
    }
    auto fill = std::make_unique<Fill>(lists);
    fill->rows.SQL = fill->lists.Statement(m_routines.DataDir + QStringLiteral("/Identificare.dbf"));
    if (!Extra.isEmpty())
        fill->rows.SQL[0] += QStringLiteral(", ") + Extra.join(QStringLiteral(", "));
    fill->extraAt = int(lists.size());
    fill->row = std::move(Row);
    fill->rows.Open();
    // Handed over after Open has succeeded, so a table that cannot be opened leaves no
    // half-started pass behind and Filling() stays false.
    m_fill = std::move(fill);
    ProgressBar->show();
    try {
        if (!fillSlice())
            scheduleFill();
    } catch (...) {
        stopFill();
        throw;
    }
}

// Reads records until FillStepMs has passed and returns false if some remain, true once the lists
// are filled. The clock is looked at after a record, so each call moves on by at least one. An
// empty table goes straight to the finishing part.
bool TIdentifDialogBase::fillSlice()
{
    Fill& f = *m_fill;
    QElapsedTimer clock;
    clock.start();
    while (!f.rows.Eof()) {
        f.lists.Add(f.rows);
        if (f.row)
            f.row(f.rows, f.extraAt);
        f.rows.Next();
        // When the time runs out exactly on the last record, the pass is finished now instead of
        // in another step.
        if (clock.elapsed() >= FillStepMs && !f.rows.Eof())
            return false;
    }
    // Taken out of m_fill first, so Filling() already answers false while the items go in and
    // while listsFilled runs.
    const std::unique_ptr<Fill> done = std::move(m_fill);
    done->rows.Close();
    ProgressBar->hide();
    // What the clerk typed (or the record gave) while the items were coming stays, where the
    // cursor was.
    const bool busy = std::exchange(Busy, true);
    // Filling a combo can change its text, so text and cursor position are noted before and put
    // back after. setComboText also selects the matching item when the new list has one.
    std::vector<std::pair<QString, int>> kept;
    for (QComboBox* c : done->combos)
        kept.emplace_back(c->currentText(), c->lineEdit()->cursorPosition());
    done->lists.Fill();
    for (size_t i = 0; i < kept.size(); ++i) {
        setComboText(done->combos[i], kept[i].first);
        done->combos[i]->lineEdit()->setCursorPosition(kept[i].second);
    }
    // Busy goes back to its earlier value before listsFilled, because the look-up started there
    // returns at once while Busy is set.
    Busy = busy;
    listsFilled();
    return true;
}

// The posted step carries the number of its pass. If stopFill has raised m_fillRun meanwhile, the
// step does nothing, and so cannot push on a pass started later.
void TIdentifDialogBase::scheduleFill()
{
    // Posted, not timed: the next step comes after the input that waits, in any event loop.
    QMetaObject::invokeMethod(
        this, [this, run = m_fillRun] { if (run == m_fillRun) fillStep(); }, Qt::QueuedConnection);
}

// Errors are caught here because the event loop calls this, and an exception must not travel
// through it.
void TIdentifDialogBase::fillStep()
{
    // FinishLists can complete the pass while a step is still posted, without changing the run
    // number; that step then finds nothing to do.
    if (!m_fill)
        return;
    try {
        if (!fillSlice())
            scheduleFill();
    } catch (const std::exception& e) {
        fillFailed(e);
    }
}

// Stops the pass, shows the error and closes the dialog. Before the dialog is shown there is
// nothing to close, so the failure is noted for Execute, which then returns without showing it.
// The result is false in every case, for FinishLists to pass on.
bool TIdentifDialogBase::fillFailed(const std::exception& e)
{
    stopFill();
    TErori::Instance().Mesaj(windowTitle(), dialogparts::errorText(e), TErori::mtError, TErori::mbOK);
    if (isVisible())
        reject();
    else
        m_fillFailed = true;   // Execute shows nothing
    return false;
}

// Reads the rest of the table without going back to the event loop, for a caller that needs the
// complete data now. True when the pass is done or none was running; false when it failed and the
// clerk has been told.
bool TIdentifDialogBase::FinishLists()
{
    try {
        while (m_fill)
            fillSlice();
    } catch (const std::exception& e) {
        return fillFailed(e);
    }
    return true;
}

// Raising the run number disowns the steps already posted; destroying the Fill ends the pass. It
// may be called with no pass running.
void TIdentifDialogBase::stopFill()
{
    ++m_fillRun;
    m_fill.reset();
    if (ProgressBar)
        ProgressBar->hide();
}

// Writes the cleaned text back into the controls, which fires their change signals as typing
// would; a dialog with a look-up on one of them must set Busy around the call.
void TIdentifDialogBase::clean(std::initializer_list<const char*> Names)
{
    for (const char* n : Names) SetText(n, TForm1Routines::CleanText(Text(n)));
}

// Opens the nomenclature on the current code and copies the choice into the fields. An empty code
// means nothing was chosen and leaves them as they were. Jud may be null for an address without a
// county field.
void TIdentifDialogBase::pick(const char* Siruta, const char* Jud, const char* Loc)
{
    if (!m_siruta.Pick) return;
    QString judet, loc;
    const QString code = m_siruta.Pick(Text(Siruta), judet, loc);
    if (code.isEmpty()) return;
    // The code last: a locality typed in may look its own code up.
    if (Jud) SetText(Jud, judet);
    SetText(Loc, loc);
    SetText(Siruta, code);
}

// A code below 1000, which includes an empty field, is refused without asking the nomenclature.
// With no Exists hook no code counts as known.
bool TIdentifDialogBase::sirutaKnown(const QString& Code) const
{
    return TNumericBase::ValueOf(Code) >= 1000 && m_siruta.Exists && m_siruta.Exists(Code);
}

// ---------------------------------------------------------------- types 1 and 2

TModiIdentif::TModiIdentif(TForm1Routines& Routines, const TSirutaHooks& Siruta, QWidget* parent)
    : TIdentifDialogBase(Routines, Siruta, parent)
{
    setObjectName(QStringLiteral("ModiIdentif"));
    auto* root = new QVBoxLayout(this);
    auto* header = new QLabel(QStringLiteral("Modificare Date de identificare"), this);
    QFont f = header->font();
    f.setBold(true);
    header->setFont(f);
    root->addWidget(header);

    auto* holder = new QWidget(this);
    root->addWidget(holder);
    setPanel(holder, 4);
    combo("Strada1", "Str.", 32, false);
    upperEdit("Nr1", "Nr.", 32);
    upperEdit("Bloc1", "Bloc", 16);
    upperEdit("Scara1", "Scara", 10);
    combo("Etaj1", "Etaj", 8, false);
    upperEdit("Apart1", "Apart.", 8);
    upperEdit("CodExpl1", "Codul exploatatiei", 6);
    upperEdit("NUI1", "Nr.unic de identificare ID: RO", 12);
    codeEdit("CNP1", "CNP-CUI-CF");
    TipExploat = new QComboBox(holder);
    TipExploat->setObjectName(QStringLiteral("TipExploat"));
    // The order of the items is the stored value: index 0 is saved as TIPEXPLOAT 1 and index 1 as
    // 2.
    TipExploat->addItems({QStringLiteral("a) Gospodarie/Exploatatie agricola individuala"),
                          QStringLiteral("b) Persoana fizica autorizata/ Întreprindere individuala/ Întreprindere familiala")});
    // Its long choices drop down whole; the closed list keeps to its column.
    TipExploat->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    TipExploat->setMinimumContentsLength(16);
    TipExploat->view()->setMinimumWidth(TipExploat->view()->sizeHintForColumn(0) + 24);
    place(TipExploat, "Tipul exploatatiei");
    QLineEdit* nume = upperEdit("Nume1", "Denumirea gospodariei", 68);
    TipGosp = new QCheckBox(QStringLiteral("Tip Gospodarie"), holder);
    TipGosp->setObjectName(QStringLiteral("TipGosp"));
    place(TipGosp, nullptr);
    showDigits(upperEdit("Telefon", "Telefon", 32), 13);

    auto* fiscal = new QGroupBox(this);
    fiscal->setObjectName(QStringLiteral("FiscalP"));
    auto* fiscalRoot = new QVBoxLayout(fiscal);
    FiscalCaption = new QLabel(QStringLiteral("Domiciliul fiscal:"), fiscal);
    FiscalCaption->setObjectName(QStringLiteral("FiscalCaption"));
    fiscalRoot->addWidget(FiscalCaption);
    auto* fields = new QWidget(fiscal);
    fiscalRoot->addWidget(fields);
    root->addWidget(fiscal);
    setPanel(fields, 4);
    TNumeric* siruta2 = sirutaEdit("Siruta2", "COD SIRUTA");
    QPushButton* search = pickButton("SirSearch");
    countyCombo("Jud2", "Judetul");
    QComboBox* loc2 = combo("Loc2", "Localitatea", 40, true);
    combo("Strada2", "Str.", 32, false);
    upperEdit("Nr2", "Nr.", 32);
    upperEdit("Bloc2", "Bloc", 16);
    upperEdit("Scara2", "Scara", 10);
    combo("Etaj2", "Etaj", 8, false);
    upperEdit("Apart2", "Apart.", 8);

    dialogparts::addMemoCloseRow(this, root, MemoBut, CloseBut);
    addProgress(root);

    // The field's text, not the signal's: the upper-casing of the last letter typed changes
    // the text inside this signal, which then still carries the letter as typed.
    connect(nume, &QLineEdit::textChanged, this,
            [this, nume] { FiscalCaption->setText(QStringLiteral("Domiciliul fiscal: ") + nume->text()); });
    connect(loc2, &QComboBox::editTextChanged, this, &TModiIdentif::Loc2Change);
    // A code given after the locality changed is the one that stays.
    connect(siruta2, &QLineEdit::textChanged, this, [this] { m_locPending = false; });
    connect(search, &QPushButton::clicked, this, &TModiIdentif::SirSearchClick);
    connect(MemoBut, &QPushButton::clicked, this, &TModiIdentif::MemoButClick);
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
}

// Type 2 gets lists for both addresses; type 1 gets them for the first address, and the fiscal
// combos are emptied. The locality and code pairs are collected for both types. Busy is set
// because emptying Loc2 would otherwise start its look-up, and the small guard clears it even if
// the pass throws.
void TModiIdentif::FillLists(int Type)
{
    identif::PrepareCodeLookup(m_routines.DataDir);
    Busy = true;
    struct Reset {
        bool& b;
        ~Reset() { b = false; }
    } reset{Busy};
    applySirutaHooks();
    m_pairs.clear();
    m_pairsGathered = false;
    m_locPending = false;
    // The fiscal localities' codes, for the look-up of Loc2Change, come in the lists' pass.
    const QStringList pair = {QStringLiteral("LOC2"), QStringLiteral("SIRUTA2")};
    const auto gather = [this](const sql::Cursor& Row, int Loc) { gatherPair(Row, Loc); };
    if (Type == 2) {
        fillDistinct({{"Strada1", "STRADA1"}, {"Etaj1", "ETAJ1"}, {"Loc2", "LOC2"}, {"Strada2", "STRADA2"}, {"Etaj2", "ETAJ2"}},
                     pair, gather);
    } else {
        fillDistinct({{"Strada1", "STRADA1"}, {"Etaj1", "ETAJ1"}}, pair, gather);
        for (const char* combo : {"Loc2", "Strada2", "Etaj2"})
            clearList(combo);
    }
}

// Keeps one code for each locality, the lowest by bytes and not by number: of "998" and "1015" the
// second stays, as '1' sorts before '9'. The result therefore does not depend on the order of the
// records.
void TModiIdentif::gatherPair(const sql::Cursor& Row, int Loc)
{
    // The first code of a locality in code order, as the grouped, sorted pairs give it.
    const QString code = Row.Value(Loc + 1).toString();
    auto [it, added] = m_pairs.try_emplace(Row.Value(Loc).toString(), code);
    if (!added && code.toUtf8() < it->second.toUtf8())
        it->second = code;
}

// From here the look-up can answer. A locality changed during the pass is looked up now, once,
// with the text the field holds at this moment.
void TModiIdentif::listsFilled()
{
    m_pairsGathered = true;
    if (std::exchange(m_locPending, false))
        Loc2Change();
}

// Runs the dialog for one household and returns true only when the save button got through the
// checks. The caller then reads Values, as nothing is written here. Any type other than 1 or 2 is
// refused. The slices still to come run inside exec, and CloseLookUp stops those left over at
// closing.
bool TModiIdentif::Execute(const QString& Id, int Type)
{
    if (Type != 1 && Type != 2) return false;
    Accepted = false;
    HouseholdId = Id;
    RegisterType = Type;
    Control("Strada1")->setFocus();
    OpenLookUp();
    // The flag is cleared as it is read, so a failed filling cancels this run and not the next
    // one.
    if (!std::exchange(m_fillFailed, false))
        exec();
    CloseLookUp();
    return Accepted;
}

// Makes the locality look-up ready. If a pass is running, its pairs arrive through listsFilled; if
// they are already gathered, nothing is read again; otherwise the table is read here in one go.
void TModiIdentif::OpenLookUp()
{
    if (!m_pairsGathered && !Filling()) {
        // No lists' pass just before: the codes in a pass of their own.
        m_pairs.clear();
        sql::Cursor q;
        q.SQL = {QStringLiteral("SELECT LOC2, SIRUTA2 FROM ") + dialogparts::quotedTable(m_routines.DataDir, "Identificare.dbf")};
        for (q.Open(); !q.Eof(); q.Next())
            gatherPair(q, 0);
        m_pairsGathered = true;
    }
    m_pairsOpen = true;
}

// Drops the pairs along with the pass, so an Execute that follows without FillLists reads them
// again instead of using codes from an earlier table state.
void TModiIdentif::CloseLookUp()
{
    stopFill();
    m_pairs.clear();
    m_pairsGathered = false;
    m_pairsOpen = false;
    m_locPending = false;
}

// Gives Siruta2 the code belonging to the locality just typed. It is compared after cleaning, and
// must equal a stored LOC2 to be found.
void TModiIdentif::Loc2Change()
{
    if (Busy) return;
    if (m_pairsOpen && !m_pairsGathered) {
        // Looked up when the codes are all in, unless a code is given before.
        m_locPending = true;
        return;
    }
    const QString loc = TForm1Routines::CleanText(Text("Loc2"));
    QString code;
    if (!loc.isEmpty() && m_pairsOpen) {
        const auto it = m_pairs.find(loc);
        if (it != m_pairs.end())
            code = it->second;
    }
    // An unknown or empty locality empties the code, so the code of the former locality does not
    // stay beside a new name.
    SetText("Siruta2", code);
}

void TModiIdentif::SirSearchClick()
{
    pick("Siruta2", "Jud2", "Loc2");
}

// Cleans the fields, then stops at the first rule not met, with a message on the field concerned.
// The code may be left empty; if given, it must be valid, and a duplicate needs the clerk's
// consent. Name and holding type are required for both types, the fiscal locality for type 2
// alone.
bool TModiIdentif::checks()
{
    {
        // The cleaned texts are written back; the fiscal locality written back is no new choice,
        // and its look-up would replace the code typed for it.
        const QScopedValueRollback<bool> quiet(Busy, true);
        clean({"Strada1", "Nr1", "Bloc1", "Scara1", "Etaj1", "Apart1", "CodExpl1", "NUI1", "Nume1", "Telefon", "Loc2",
               "Strada2", "Nr2", "Bloc2", "Scara2", "Etaj2", "Apart2"});
    }
    const QString code = Text("CNP1");
    if (!code.isEmpty()) {
        if (!identif::CodeAccepted(code)) {
            m_routines.ShowError(QStringLiteral("Asta nu e nici CNP, nici CUI!"), Control("CNP1"));
            return false;
        }
        // Without a Year source the year is an empty text, which the query takes as 0.
        const QString question =
            identif::DuplicateQuestion(m_routines.DataDir, code, HouseholdId.toLongLong(), Year ? Year() : QString());
        if (!question.isEmpty()
            && TErori::Instance().Mesaj(QStringLiteral("Verificare CNP/CUI"), question, TErori::mtWarning,
                                        TErori::mbYesNo)
                   != TErori::mrYes)
            return false;
    }
    if (Text("Nume1").isEmpty()) {
        m_routines.ShowError(QStringLiteral("Lipseste Numele!"), Control("Nume1"));
        return false;
    }
    if (TipExploat->currentIndex() < 0) {
        m_routines.ShowError(QStringLiteral("Lipseste Tipul exploatatiei!"), TipExploat);
        return false;
    }
    if (RegisterType == 2 && Text("Loc2").isEmpty()) {
        m_routines.ShowError(QStringLiteral("Lipseste Localitatea domiciliului fiscal!"), Control("Loc2"));
        return false;
    }
    return true;
}

void TModiIdentif::MemoButClick()
{
    // The code of a locality typed while the lists filled is looked up before the checks.
    if (!FinishLists()) return;
    // A failed check leaves the dialog open with Accepted still false, so closing it afterwards
    // counts as giving up.
    if (!checks()) return;
    Accepted = true;
    accept();
}

// Puts the record into the controls. HolderName comes from the caller, not from the record's NUME1
// column. It must follow FillLists, but need not wait for the pass to end, since fillSlice keeps
// the texts it finds.
void TModiIdentif::Load(const Record& R, const QString& HolderName)
{
    for (const Field& f : Block1) SetText(f.control, R(f.column));
    TipGosp->setChecked(R("TIPGOSP") == QLatin1String("X"));
    SetText("Telefon", R("TELEFON"));
    const int tip = R("TIPEXPLOAT").toInt();
    // Stored 1 and 2 become index 0 and 1. Anything else, such as 0 from an empty column, selects
    // nothing, and checks() then asks for a choice.
    TipExploat->setCurrentIndex(tip >= 1 && tip <= 2 ? tip - 1 : -1);
    SetText("Nume1", HolderName);
    for (const Field& f : Block2) SetText(f.control, R(f.column));
    // The record's code, whatever the locality looked up.
    SetText("Siruta2", R("SIRUTA2"));
}

// The reverse of Load, as the column list Save takes. It is meant for after an accepted Execute:
// with no holding type selected, index -1 would be written as 0.
identif::ColumnValues TModiIdentif::Values() const
{
    identif::ColumnValues v;
    v.emplace_back("NUME1", Text("Nume1"));
    append(v, Block1);
    v.emplace_back("TELEFON", Text("Telefon"));
    v.emplace_back("TIPGOSP", TipGosp->isChecked() ? QStringLiteral("X") : QStringLiteral(" "));
    v.emplace_back("TIPEXPLOAT", TipExploat->currentIndex() + 1);
    append(v, Block2);
    v.emplace_back("SIRUTA2", Text("Siruta2"));
    return v;
}

// ---------------------------------------------------------------- types 3 and 4

TModiIdentif2::TModiIdentif2(TForm1Routines& Routines, const TSirutaHooks& Siruta, QWidget* parent)
    : TIdentifDialogBase(Routines, Siruta, parent)
{
    setObjectName(QStringLiteral("ModiIdentif2"));
    auto* root = new QVBoxLayout(this);
    auto* header = new QLabel(QStringLiteral("Modificare Date de identificare"), this);
    QFont f = header->font();
    f.setBold(true);
    header->setFont(f);
    root->addWidget(header);

    auto* entity = new QWidget(this);
    root->addWidget(entity);
    setPanel(entity, 4);
    upperEdit("Nume3", "Denumirea entitatii", 68);
    sirutaEdit("Siruta3", "SIRUTA");
    QPushButton* pick3 = pickButton("BitBtn1");
    countyCombo("Jud3", "Judetul");
    combo("Loc3", "Localitatea", 40, true);
    combo("Strada3", "Strada", 32, false);
    upperEdit("Nr3", "Nr.", 32);
    upperEdit("Bloc3", "Bloc", 16);
    upperEdit("Scara3", "Scara", 10);
    combo("Etaj3", "Etaj", 8, false);
    upperEdit("Apart3", "Apart.", 8);
    TipExploat = new QComboBox(entity);
    TipExploat->setObjectName(QStringLiteral("TipExploat"));
    // Leaves out the first two holding types, which belong to the other dialog; the first item
    // here is therefore stored as 3.
    TipExploat->addItems(HoldingTypes.items().mid(2));
    // Its long choices drop down whole; the closed list keeps to its column.
    TipExploat->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    TipExploat->setMinimumContentsLength(16);
    TipExploat->view()->setMinimumWidth(TipExploat->view()->sizeHintForColumn(0) + 24);
    place(TipExploat, "Tipul exploatatiei");
    showDigits(upperEdit("Telefon", "Telefon", 32), 13);

    auto* rep = new QGroupBox(
        QStringLiteral("Reprezentantul legal al entitatii cu pers.juridica care are teren in proprietate"), this);
    root->addWidget(rep);
    setPanel(rep, 4);
    // The representative's name and street keep the case in which they are typed, unlike most text
    // fields around them.
    plainEdit("NumeR", "Nume si prenume", 68);
    sirutaEdit("SirutaR", "Domiciliul fiscal: Cod SIRUTA");
    QPushButton* pickR = pickButton("SirSearch");
    upperEdit("LocR", "Localitatea", 40);
    plainEdit("StradaR", "Strada", 32);
    upperEdit("NrR", "Nr.", 32);
    upperEdit("BlocR", "Bloc", 16);
    upperEdit("ScaraR", "Scara", 10);
    combo("EtajR", "Etaj", 8, false);
    upperEdit("ApartR", "Apart.", 8);
    upperEdit("NUIR", "Nr.unic de identificare ID: RO", 12);
    codeEdit("CUIR", "Cod unic de identificare. (CNP-CUI-CF)");

    Tip4P = new QGroupBox(this);
    Tip4P->setObjectName(QStringLiteral("Tip4P"));
    root->addWidget(Tip4P);
    setPanel(Tip4P, 4);
    upperEdit("Nume4", "Denumirea subdiviziunii", 68);
    countyCombo("Jud4", "Judetul");
    upperEdit("Loc4", "Sediul/Localitatea", 40);
    plainEdit("Strada4", "Strada", 32);
    upperEdit("Nr4", "Nr.", 32);
    upperEdit("Bloc4", "Bloc", 16);
    upperEdit("Scara4", "Scara", 10);
    combo("Etaj4", "Etaj", 8, false);
    upperEdit("Apart4", "Apart.", 8);
    upperEdit("CodExpl4", "Codul exploatatiei", 6);

    dialogparts::addMemoCloseRow(this, root, MemoBut, CloseBut, QStringLiteral("&Renunt"));
    addProgress(root);

    connect(pick3, &QPushButton::clicked, this, &TModiIdentif2::BitBtn1Click);
    connect(pickR, &QPushButton::clicked, this, &TModiIdentif2::SirSearchClick);
    connect(MemoBut, &QPushButton::clicked, this, &TModiIdentif2::MemoButClick);
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
}

// No Busy is needed here, as no locality in this dialog looks up its code. For type 3 the
// subunit's floor list is emptied, because its group is hidden.
void TModiIdentif2::FillLists(int Type)
{
    applySirutaHooks();
    if (Type == 4) {
        fillDistinct({{"Loc3", "LOC3"}, {"Strada3", "STRADA3"}, {"Etaj3", "ETAJ3"}, {"EtajR", "ETAJR"}, {"Etaj4", "ETAJ4"}});
    } else {
        fillDistinct({{"Loc3", "LOC3"}, {"Strada3", "STRADA3"}, {"Etaj3", "ETAJ3"}, {"EtajR", "ETAJR"}});
        clearList("Etaj4");
    }
}

// Shows the subunit group for type 4 only and moves the last field accordingly: Enter saves from
// CodExpl4 for type 4 and from CUIR for type 3. As in the first dialog, true means the checks were
// passed and the caller still has to write Values.
bool TModiIdentif2::Execute(int Type)
{
    if (Type != 3 && Type != 4) return false;
    Accepted = false;
    RegisterType = Type;
    Tip4P->setVisible(Type == 4);
    m_lastField = Control(Type == 4 ? "CodExpl4" : "CUIR");
    Control("Nume3")->setFocus();
    if (!std::exchange(m_fillFailed, false))
        exec();
    stopFill();
    return Accepted;
}

void TModiIdentif2::BitBtn1Click()
{
    pick("Siruta3", "Jud3", "Loc3");
}

// The representative's address has no county control, hence the null; the county chosen is
// dropped.
void TModiIdentif2::SirSearchClick()
{
    pick("SirutaR", nullptr, "LocR");
}

// Stops at the first rule not met. Both SIRUTA codes, the entity's and the representative's, must
// be known to the nomenclature, while CUIR may be empty. For type 4 an empty subunit name takes
// two presses of the save button: the first fills in the copy and returns false without a message.
bool TModiIdentif2::checks()
{
    clean({"Nume3", "Loc3", "Strada3", "Nr3", "Bloc3", "Scara3", "Etaj3", "Apart3", "Telefon", "NumeR", "LocR",
           "StradaR", "NrR", "BlocR", "ScaraR", "EtajR", "ApartR", "NUIR", "Nume4", "Loc4", "Strada4", "Nr4", "Bloc4",
           "Scara4", "Etaj4", "Apart4", "CodExpl4"});
    const QString code = Text("CUIR");
    if (!code.isEmpty() && !identif::CodeAccepted(code)) {
        m_routines.ShowError(QStringLiteral("Asta nu e nici CNP, nici CUI!"), Control("CUIR"));
        return false;
    }
    if (Text("Nume3").isEmpty()) {
        m_routines.ShowError(QStringLiteral("Lipseste Denumirea unitatii!"), Control("Nume3"));
        return false;
    }
    if (TipExploat->currentIndex() < 0) {
        m_routines.ShowError(QStringLiteral("Lipseste Tipul Exploatatiei!"), TipExploat);
        return false;
    }
    if (RegisterType == 4 && Text("Nume4").isEmpty()) {
        // The subunit starts as a copy of the entity; the next confirmation saves it.
        SetText("Nume4", Text("Nume3"));
        SetText("Jud4", Text("Jud3"));
        // A subunit locality typed before is kept, whereas the county is replaced together with
        // the name.
        if (Text("Loc4").isEmpty()) SetText("Loc4", Text("Loc3"));
        return false;
    }
    for (const char* edit : {"Siruta3", "SirutaR"}) {
        if (!sirutaKnown(Text(edit))) {
            m_routines.ShowError(QStringLiteral("Cod SIRUTA lipsa sau inexistent pe Pamant!"), Control(edit));
            return false;
        }
    }
    return true;
}

void TModiIdentif2::MemoButClick()
{
    // The checks can show messages that keep events running; Busy and the disabled button stop a
    // second press from starting them again inside the first. The lists need not be complete here,
    // as no check uses them, and Execute stops the rest of the pass.
    if (Busy) return;
    Busy = true;
    MemoBut->setEnabled(false);
    const bool ok = checks();
    MemoBut->setEnabled(true);
    Busy = false;
    if (!ok) return;
    Accepted = true;
    accept();
}

// Fills all four blocks whatever the type, so the subunit fields hold the record's values even
// while their group is hidden.
void TModiIdentif2::Load(const Record& R)
{
    for (const auto* block : {&Entity, &Block3, &BlockR, &Block4})
        for (const Field& f : *block) SetText(f.control, R(f.column));
    // Stored 3 becomes index 0, 4 becomes 1 and so on. A value below 3 or past the end of the list
    // leaves nothing selected, which checks() refuses.
    const int tip = R("TIPEXPLOAT").toInt() - 3;
    TipExploat->setCurrentIndex(tip >= 0 && tip < TipExploat->count() ? tip : -1);
}

// Turns the controls back into columns, with the holding type shifted by 3 again. TIPGOSP is
// written as a blank, since this dialog has no control for it.
identif::ColumnValues TModiIdentif2::Values() const
{
    identif::ColumnValues v;
    append(v, Entity);
    v.emplace_back("TIPEXPLOAT", TipExploat->currentIndex() + 3);
    append(v, Block3);
    v.emplace_back("TIPGOSP", QStringLiteral(" "));
    append(v, BlockR);
    // For type 3 the subunit columns are not named at all, so a save leaves them in the table as
    // they are.
    if (RegisterType == 4) append(v, Block4);
    return v;
}
