/*
 * Turns conditions on chapter values into a workbook. FillList gathers the candidate households in
 * temp.Gospo and joins them with the chapter tables into temp.LBun, one VAL column per condition;
 * WriteList then filters and sorts that table and pours it into a template. WritePositionIndex
 * works alike with one work table and no conditions. TListe keeps the conditions in a table file
 * that lives as long as one opening of its window. The query Cx over that file feeds both the grid
 * and the list, so a change to the file must be followed by ReopenConditions.
 */
#include "reports/conditionlists.h"
#include "platform/ui/distinctlists.h"

#include "core/actionlog.h"
#include "core/mainsession.h"
#include "platform/ui/numericedit.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/progresswindow.h"
#include "core/reportguard.h"
#include "core/routines.h"
#include "core/settings.h"
#include "core/actionlog.h"
#include "core/routines.h"
#include "core/templates/workbookexport.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/sql.h"

#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

// Outside any namespace: the two templates live in a static library.
static void initConditionListTemplates()
{
    // The macro declares the initializer in the scope where it stands, so inside a namespace it
    // would name a function that does not exist and the link would fail. Without the call the
    // linker may leave the resources of a static library out, and SaveResource would not find the
    // templates.
    Q_INIT_RESOURCE(conditionlists);
}

namespace condlists {

namespace {

// Entry 0 of both combo boxes. MemoButClick recognises it by its index, not by this text.
const char* const kAny = "* indiferent *";
// Checked in Button1Click before the dialog opens. The message there spells the number out, so the
// two must change together.
const int kMostConditions = 1000;

QString table(const QString& dataDir, const QString& name)
{
    return sql::quotedTable(dataDir + QLatin1Char('/') + name);
}

// The identification columns of a register type: name, address, personal or fiscal code.
QString holderColumns(int type, bool address)
{
    // Types 1 and 2 share the columns with suffix 1, while 3 and 4 have their own. Type 3 with the
    // address gives "B.NUME3, B.STRADA3, ... B.APART3, B.CUIR". The result goes into an INSERT by
    // position, so the order here must stay that of the work table's columns.
    const QString n = type <= 2 ? QStringLiteral("1") : QString::number(type);
    QString s = QStringLiteral("B.NUME") + n;
    if (address)
        for (const char* c : {"STRADA", "NR", "BLOC", "SCARA", "ETAJ", "APART"})
            s += QStringLiteral(", B.") + QLatin1String(c) + n;
    // Types 3 and 4 both read CUIR, which carries no suffix; the value lands in the work table's
    // CNP column.
    return s + (type <= 2 ? QStringLiteral(", B.CNP1") : QStringLiteral(", B.CUIR"));
}

// Drops a work table of the connection when the scope ends, whatever way it ends; a fresh
// one is dropped first too (a table left by an earlier run).
class TempTable {
public:
    // Creates nothing itself: with fresh the caller makes the table afterwards, without it the
    // guard takes over a table that is already filled, as WriteList does with LBun.
    TempTable(const char* name, bool fresh) : m_name(QLatin1String(name))
    {
        if (fresh)
            sql::Database::instance().exec(QStringLiteral("DROP TABLE IF EXISTS temp.") + m_name);
    }
    ~TempTable()
    {
        // An exception leaving a destructor would end the program, above all while another error
        // is unwinding. A table that could not be dropped is met by the DROP IF EXISTS of the next
        // run.
        try {
            sql::Database::instance().exec(QStringLiteral("DROP TABLE IF EXISTS temp.") + m_name);
        } catch (const sql::SqlError&) {
        }
    }
    // A copy would drop the table while the other guard's owner still reads it.
    TempTable(const TempTable&) = delete;
    TempTable& operator=(const TempTable&) = delete;
private:
    QString m_name;
};

void step()
{
    TContor::Instance().Step();
}

// The template resource written to a fresh temporary file and opened; the file goes at once
// (the workbook is held in memory).
void openTemplate(TForm1Routines& routines, TExportXLSModel& x, const char* resource, const char* prefix)
{
    // Has to come before SaveResource, which looks the template up among the registered resources.
    initConditionListTemplates();
    const QString path = routines.UniqueTempFile(QLatin1String(prefix), QStringLiteral(".xlsx"));
    if (path.isEmpty() || !TForm1Routines::SaveResource(QLatin1String(resource), QStringLiteral("MODEL"), path))
        throw wb::WorkbookError(QStringLiteral("Nu pot scrie modelul ") + QLatin1String(resource) +
                                QStringLiteral(" in dosarul temporar."));
    const bool opened = x.OpenTemplate(path);
    // Removed before the result is looked at, so a template that fails to open leaves no file
    // behind either.
    QFile::remove(path);
    if (!opened)
        throw wb::WorkbookError(QStringLiteral("Nu pot deschide modelul ") + QLatin1String(resource));
}

// The closing parenthesis is missing on purpose: FillList closes it at once for Gospo, but first
// appends the VAL columns for LBun.
const char* const kWorkColumns =
    "(IDID DECIMAL(10,0), LOCALIT CHAR(40), TIPRA DECIMAL(6,0), VOLUM DECIMAL(6,0), "
    "POZ DECIMAL(6,0), ROL CHAR(9), NUME CHAR(68), STRADA CHAR(32), "
    "NR CHAR(32), BLOC CHAR(16), SCARA CHAR(10), ETAJ CHAR(8), APART CHAR(8), CNP CHAR(13)";
// The same names in the same order as kWorkColumns; the SELECTs that fill the work tables match
// them by position, so a new column must be added in all these places.
const char* const kListColumns = "IDID, LOCALIT, TIPRA, VOLUM, POZ, ROL, NUME, STRADA, NR, BLOC, SCARA, ETAJ, APART, CNP";

// Pages across of the list (MList prints at 70 % in landscape, its columns as
// tools/make_condition_list_templates.py sets them): the first page holds the 14 columns of the
// household's identity and address and two conditions; a later page the 8 identifying columns it
// repeats and four conditions (five fit). Two conditions print on the first page; more go
// together after the address, split evenly over as few pages as hold them.
std::vector<int> ConditionPageBreaks(int n)
{
    constexpr int kAddressEnd = 14, kFirstPage = 2, kPerPage = 4;
    if (n <= kFirstPage)
        return {};
    // Both divisions round up. For n = 5 there are (5 + 3) / 4 = 2 pages of (5 + 1) / 2 = 3
    // conditions at most, which gives the breaks 14 and 17: three conditions, then two. For n = 3
    // one page is enough and the only break is 14.
    const int pages = (n + kPerPage - 1) / kPerPage;
    const int each = (n + pages - 1) / pages;
    std::vector<int> breaks{kAddressEnd};
    // The strict comparison keeps a break from falling after the last column: with n = 6 the
    // breaks are 14 and 17, and 20 is not added.
    for (int col = kAddressEnd + each; col < kAddressEnd + n; col += each)
        breaks.push_back(col);
    return breaks;
}

} // namespace

void FillList(const ListChoice& choice)
{
    auto& db = sql::Database::instance();
    // Work tables of the connection: no column limit of a table file for a thousand conditions.
    TempTable gospo("Gospo", true);
    db.exec(QStringLiteral("CREATE TEMP TABLE Gospo ") + QLatin1String(kWorkColumns) + QStringLiteral(")"));
    // Dropped by hand rather than through a TempTable, because LBun must outlive this function:
    // the caller reads it and drops it. Gospo is an intermediate step and goes when the function
    // returns.
    db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.LBun"));
    QString columns = QLatin1String(kWorkColumns);
    // Numbered from 1 in the order of the conditions; WriteList writes the tags #VAL1, #VAL2 ...
    // by the same numbering.
    for (size_t i = 1; i <= choice.Conditions.size(); ++i)
        columns += QStringLiteral(", VAL%1 DECIMAL(16,4)").arg(i);
    db.exec(QStringLiteral("CREATE TEMP TABLE LBun ") + columns + QStringLiteral(")"));
    step();

    // One INSERT per register type, since the name and address columns differ by type and
    // holderColumns picks them. Type 0 takes all four.
    for (int t = 1; t <= 4; ++t) {
        if (choice.Type == 0 || choice.Type == t) {
            QString s = QStringLiteral("INSERT INTO temp.Gospo (") + QLatin1String(kListColumns) +
                        QStringLiteral(") SELECT B.IDID, A.LOCALIT, A.TIPRA, A.VOLUM, B.POZ, B.ROL, ") +
                        holderColumns(t, true) + QStringLiteral(" FROM ") +
                        table(choice.DataDir, QStringLiteral("Volume.dbf")) + QStringLiteral(" A, ") +
                        table(choice.DataDir, QStringLiteral("Identificare.dbf")) +
                        QStringLiteral(" B WHERE A.IDVOL=B.IDVOL AND A.TIPRA=? AND B.ANULAT<>?");
            // Bound by position: the type, then the mark "DA" that excludes cancelled households.
            // The locality must be appended after them, as its placeholder comes last in the text.
            QVariantList params{t, QStringLiteral("DA")};
            if (!choice.Locality.isEmpty()) {
                s += QStringLiteral(" AND A.LOCALIT=?");
                params << choice.Locality;
            }
            db.exec(s, params);
        }
        // Steps for a skipped type as well, so the progress runs equally far for one type and for
        // all.
        step();
    }

    // One alias per chapter, in the order the chapters first appear: B, C, D ...
    QStringList codes, values;
    // Counts from 1: the first year of the register gives 1, the one after it 2. ValueExpression
    // gets it next to the alias because chapter 11 keeps its years as columns.
    const int yearSlot = choice.Year - MainSession::FirstYear + 1;
    for (const Condition& c : choice.Conditions) {
        // Trimmed and upper-cased so that two spellings of a chapter share one join; joined twice,
        // its rows would multiply with each other.
        const QString code = c.Cap.trimmed().toUpper();
        if (!codes.contains(code))
            codes << code;
        // A is taken by temp.Gospo. Conditions on chapters 4, 2A and 4 get the aliases B, C and B.
        const QString alias(QChar(char16_t(u'B' + codes.indexOf(code))));
        // Rounded to the four decimals of the VAL columns, so that the limits are compared with
        // the value that is printed.
        values << QStringLiteral("round(") + ValueExpression(c, alias, yearSlot) + QStringLiteral(", 4)");
    }
    // No column list: the values go in by position, first the 14 household columns, then the VAL
    // columns in the order of the conditions.
    QString s = QStringLiteral("INSERT INTO temp.LBun SELECT A.IDID, A.LOCALIT, A.TIPRA, A.VOLUM, A.POZ, A.ROL, "
                               "A.NUME, A.STRADA, A.NR, A.BLOC, A.SCARA, A.ETAJ, A.APART, A.CNP");
    for (const QString& v : values)
        s += QStringLiteral(", ") + v;
    s += QStringLiteral(" FROM temp.Gospo A");
    // The letter is worked out from the place in codes, just as for the value expressions above,
    // so codes must not be reordered in between.
    for (int i = 0; i < codes.size(); ++i)
        s += QStringLiteral(", ") + table(choice.DataDir, QStringLiteral("CAP") + codes[i] + QStringLiteral(".dbf")) +
             QStringLiteral(" ") + QChar(char16_t(u'B' + i));
    QVariantList params;
    for (int i = 0; i < codes.size(); ++i) {
        const QChar alias(char16_t(u'B' + i));
        // Without the test on ANUL a household would come once for each year its chapter has
        // records for. The parameters are added in the order of their placeholders, and chapter 11
        // adds none.
        s += (i == 0 ? QStringLiteral(" WHERE A.IDID=") : QStringLiteral(" AND A.IDID=")) + alias + QStringLiteral(".IDID");
        // Buildings carry the years as columns: no year record to join.
        if (codes[i] != QLatin1String("11")) {
            s += QStringLiteral(" AND ") + alias + QStringLiteral(".ANUL=?");
            params << choice.Year;
        }
    }
    db.exec(s, params);
}

QString WriteList(TForm1Routines& routines, const ListChoice& choice, bool open)
{
    TContorScope contor(&TContor::Instance(), QStringLiteral("Calculez Lista..."), 6);
    FillList(choice);
    // Takes over the table FillList has just filled, hence not fresh. It is declared before the
    // cursor, so the cursor is destroyed first and the table is not dropped under an open read.
    TempTable lbun("LBun", false);

    // Rows walked into the sheet as they come: a whole register's list is never held as values.
    sql::Cursor Sx;
    // ConditionLines adds the limits to params while it writes its lines, so Sx.Params can be set
    // only after the SQL is complete.
    QVariantList params;
    Sx.SQL << QStringLiteral("SELECT * FROM temp.LBun")
           << ConditionLines(choice.Conditions, choice.AllRequired, params)
           << QStringLiteral("ORDER BY LOCALIT COLLATE RO, NUME COLLATE RO");
    Sx.Params = params;

    TExportXLSModel x(routines);
    openTemplate(routines, x, "MLIST", "ModList");
    // Column O is the pattern of one condition column.
    const int n = int(choice.Conditions.size());
    // Column O itself serves the first condition, so n - 1 copies are added: three conditions take
    // O, P and Q. This comes before the texts are set, which need the columns in place.
    if (n > 1)
        x.XCell.insertColumnCopies(15, 1, 15, n - 1);
    for (int i = 1; i <= n; ++i) {
        // The household takes columns 1 to 14, so condition 2 stands in column 16. Row 6 is its
        // heading, row 7 the pattern with the field tag that FillFromCursor fills.
        x.XCell.setText(6, 14 + i, choice.Conditions[size_t(i - 1)].Caption);
        x.XCell.setText(7, 14 + i, QStringLiteral("#VAL%1").arg(i));
        // Counts (heads, trees, pieces, years) print whole; areas and quantities with four decimals.
        // "_ " keeps a blank's width off the border, as the template's formats do.
        if (IsWholeCount(choice.Conditions[size_t(i - 1)]))
            x.XCell.setNumberFormat(7, 14 + i, QStringLiteral("0_ "));
    }
    x.XCell.setColumnBreaks(ConditionPageBreaks(n));
    Sx.Open();
    x.FillFromCursor(Sx);
    Sx.Close();
    // Ended ahead of the scope, so that the progress is over before the workbook is saved and
    // perhaps opened.
    TContor::Instance().Stop();
    x.SaveReport(open);
    return x.OutputFile;
}

QString WritePositionIndex(TForm1Routines& routines, bool open)
{
    auto& db = sql::Database::instance();
    const QString data = routines.DataDir;
    TempTable work("Repertoar", true);
    {
        // The inner block ends the progress before the workbook is made, while the work table
        // lives on to the end of the function. The five steps are one for the table and one for
        // each register type.
        TContorScope contor(&TContor::Instance(), QStringLiteral("Creez Repertoarul..."), 5);
        db.exec(QStringLiteral("CREATE TEMP TABLE Repertoar (LOCALIT CHAR(40), TIPRA DECIMAL(6,0), VOLUM DECIMAL(6,0), "
                               "PAG DECIMAL(6,0), POZ DECIMAL(6,0), NUME CHAR(68), CNP CHAR(13))"));
        step();
        // Covers the four types and every locality; the choices made in the window play no part
        // here.
        for (int t = 1; t <= 4; ++t) {
            db.exec(QStringLiteral("INSERT INTO temp.Repertoar (LOCALIT, TIPRA, VOLUM, PAG, POZ, NUME, CNP) "
                                   "SELECT A.LOCALIT, A.TIPRA, A.VOLUM, B.PAG, B.POZ, ") +
                        holderColumns(t, false) + QStringLiteral(" FROM ") + table(data, QStringLiteral("Volume.dbf")) +
                        QStringLiteral(" A, ") + table(data, QStringLiteral("Identificare.dbf")) +
                        QStringLiteral(" B WHERE A.IDVOL=B.IDVOL AND A.TIPRA=? AND B.ANULAT<>?"),
                    {t, QStringLiteral("DA")});
            step();
        }
    }
    sql::Cursor Sx;
    Sx.SQL << QStringLiteral("SELECT * FROM temp.Repertoar")
           << QStringLiteral("ORDER BY TIPRA, LOCALIT COLLATE RO, NUME COLLATE RO");
    Sx.Open();
    TExportXLSModel x(routines);
    openTemplate(routines, x, "MREP", "ModRap");
    x.FillFromCursor(Sx);
    Sx.Close();
    x.SaveReport(open);
    return x.OutputFile;
}

} // namespace condlists

// The widgets are children of the dialog and are deleted by Qt with it. TipRA is filled here once,
// while Localit is filled at each opening from the volumes.
TListe::TListe(TForm1Routines& Routines, TForm1Settings& Settings, QWidget* parent)
    : QDialog(parent), Cx(std::make_unique<sql::Query>()), m_routines(Routines), m_settings(Settings)
{
    setObjectName(QStringLiteral("Liste"));
    setWindowTitle(QStringLiteral("Liste Diverse"));
    Localit = new QComboBox(this);
    Localit->setObjectName(QStringLiteral("Localit"));
    TipRA = new QComboBox(this);
    TipRA->setObjectName(QStringLiteral("TipRA"));
    TipRA->addItems({QLatin1String(condlists::kAny), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                     QStringLiteral("4")});
    SMDBGrid3 = new QTableWidget(0, 6, this);
    SMDBGrid3->setObjectName(QStringLiteral("SMDBGrid3"));
    SMDBGrid3->setHorizontalHeaderLabels({QStringLiteral("Capitol"), QStringLiteral("Cod rand"),
                                          QStringLiteral("Coloana"), QStringLiteral("Descriere rand"),
                                          QStringLiteral("Minim"), QStringLiteral("Maxim")});
    SMDBGrid3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SMDBGrid3->setSelectionBehavior(QAbstractItemView::SelectRows);
    SMDBGrid3->setSelectionMode(QAbstractItemView::SingleSelection);
    SMDBGrid3->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    SMDBGrid3->verticalHeader()->hide();
    SMDBGrid3->setMinimumSize(760, 240);
    Button1 = new QPushButton(QStringLiteral("A&dauga Conditie"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("&Sterge Conditie"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    ConditiiObligatorii = new QRadioButton(QStringLiteral("Toate conditiile trebuie sa fie indeplinite"), this);
    ConditiiObligatorii->setObjectName(QStringLiteral("ConditiiObligatorii"));
    // The two radio buttons have the same parent, so Qt makes them exclude each other;
    // MemoButClick therefore needs to ask just this one.
    ConditiiObligatorii->setChecked(true);
    RadioButton2 = new QRadioButton(QStringLiteral("Macar o conditie sa fie indeplinita"), this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    MemoBut = new QPushButton(QStringLiteral("&Arata Lista"), this);
    MemoBut->setObjectName(QStringLiteral("MemoBut"));
    CloseBut = new QPushButton(QStringLiteral("&Inchide"), this);
    CloseBut->setObjectName(QStringLiteral("CloseBut"));
    FiltruAdd = new TFiltruAdd(Routines, this);

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Localitatea"), this), 0, 0);
    top->addWidget(Localit, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("TIP"), this), 0, 2);
    top->addWidget(TipRA, 0, 3);
    top->setColumnStretch(1, 1);
    auto* editing = new QHBoxLayout;
    editing->addWidget(Button1);
    editing->addWidget(Button2);
    editing->addStretch();
    auto* choice = new QVBoxLayout;
    choice->addWidget(ConditiiObligatorii);
    choice->addWidget(RadioButton2);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(choice);
    bottom->addStretch();
    bottom->addWidget(MemoBut);
    bottom->addWidget(CloseBut);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(SMDBGrid3);
    all->addLayout(editing);
    all->addLayout(bottom);

    connect(Button1, &QPushButton::clicked, this, &TListe::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TListe::Button2Click);
    connect(MemoBut, &QPushButton::clicked, this, &TListe::MemoButClick);
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because the header only forward-declares sql::Query, and the unique_ptr needs the
// complete type to delete it.
TListe::~TListe() = default;

void TListe::showError(const QString& text)
{
    m_routines.ShowError(text, SMDBGrid3);
}

void TListe::Execute()
{
    const QString title = windowTitle();
    // If a step throws, ready stays false and the window is not shown, but the clean-up below
    // still runs.
    const bool ready = reportguard::Run(title, [&] {
        // The window is reused from one opening to the next; without clearing, the localities
        // would pile up.
        Localit->clear();
        Localit->addItem(QLatin1String(condlists::kAny));
        ui::FillDistinct(Localit, m_routines.DataDir + QStringLiteral("/Volume.dbf"),
                                     QStringLiteral("LOCALIT"));
        FiltruPath = m_routines.UniqueTempFile(QStringLiteral("Filtru"), QStringLiteral(".DBF"));
        if (FiltruPath.isEmpty())
            throw sql::SqlError(QStringLiteral("Nu gasesc un nume liber in dosarul temporar."));
        sql::Database::instance().exec(
            QStringLiteral("CREATE TABLE ") + sql::quotedTable(FiltruPath) +
            QStringLiteral(" (IDFIL DECIMAL(6,0), CAP CHAR(10), RAND DECIMAL(6,0), COLOANA DECIMAL(6,0), "
                           "DESCRIERE CHAR(80), MINIM DECIMAL(12,4), MAXIM DECIMAL(12,4))"));
        // Opens Cx on the still empty table, so the buttons can ask for its RecordCount from the
        // start.
        ReopenConditions();
    });
    if (ready) {
        Localit->setFocus();
        exec();
    }
    // Closed before the DROP, so the query no longer reads the table when its file goes.
    // FiltruPath is set before the table is created, so a failed CREATE leaves a path without a
    // file; hence the test for the file below.
    Cx->Close();
    Cx->SQL.clear();
    SMDBGrid3->setRowCount(0);
    // The conditions of one opening are never seen again.
    if (!FiltruPath.isEmpty() && dbf::tableFileExists(FiltruPath))
        reportguard::Run(title, [&] { sql::Database::instance().exec(QStringLiteral("DROP TABLE ") + sql::quotedTable(FiltruPath)); });
    FiltruPath.clear();
}

void TListe::ReopenConditions()
{
    // Runs after each insert and delete and keeps grid row r on record r + 1 of Cx, which
    // Button2Click relies on.
    Cx->Close();
    Cx->SQL.clear();
    Cx->Params.clear();
    Cx->SQL << QStringLiteral("SELECT * FROM ") + sql::quotedTable(FiltruPath) << QStringLiteral("ORDER BY IDFIL");
    Cx->Open();
    SMDBGrid3->setRowCount(Cx->RecordCount());
    int row = 0;
    // Sixteen digits hold any DECIMAL(12,4) and print no trailing zeros: 1500 stays "1500". The
    // default six digits would show 1234.5678 as 1234.57.
    const auto number = [](double v) { return QString::number(v, 'g', 16); };
    for (Cx->First(); !Cx->Eof(); Cx->Next(), ++row) {
        const QStringList cells{Cx->AsString(QStringLiteral("CAP")), QString::number(Cx->AsInteger(QStringLiteral("RAND"))),
                                QString::number(Cx->AsInteger(QStringLiteral("COLOANA"))),
                                Cx->AsString(QStringLiteral("DESCRIERE")), number(Cx->AsFloat(QStringLiteral("MINIM"))),
                                number(Cx->AsFloat(QStringLiteral("MAXIM")))};
        for (int c = 0; c < cells.size(); ++c)
            SMDBGrid3->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
    // After the loop row is the number of conditions, so row - 1 is the last one; an empty table
    // has no cell to select.
    if (row > 0) {
        Cx->Last();
        SMDBGrid3->setCurrentCell(row - 1, 0);
    }
}

std::vector<condlists::Condition> TListe::Conditions() const
{
    std::vector<condlists::Condition> out;
    // Moves Cx itself and leaves it at the end, although the method is const. Code that needs a
    // certain record must position Cx again, as Button2Click does with SetRecNo.
    for (Cx->First(); !Cx->Eof(); Cx->Next()) {
        condlists::Condition c;
        c.Id = Cx->AsInteger(QStringLiteral("IDFIL"));
        c.Cap = Cx->AsString(QStringLiteral("CAP")).toUpper();
        c.Row = int(Cx->AsInteger(QStringLiteral("RAND")));
        c.Column = int(Cx->AsInteger(QStringLiteral("COLOANA")));
        c.Caption = Cx->AsString(QStringLiteral("DESCRIERE"));
        c.Minimum = Cx->AsFloat(QStringLiteral("MINIM"));
        c.Maximum = Cx->AsFloat(QStringLiteral("MAXIM"));
        out.push_back(c);
    }
    return out;
}

void TListe::Button1Click()
{
    if (Cx->RecordCount() >= condlists::kMostConditions) {
        showError(QStringLiteral("Nu puteti adauga mai mult de 1000 conditii!"));
        return;
    }
    FiltruAdd->Year = Year;
    if (!FiltruAdd->Execute())
        return;
    reportguard::Run(windowTitle(), [&] {
        // Rows are deleted by this number and listed in its order, so it must not repeat within
        // the table.
        const qint64 id = m_settings.NextId(QStringLiteral("IDFIL"));
        // Row and column are stored counted from 1, so the first entry of either box is 1. The
        // description is cut to the 80 characters of DESCRIERE and becomes the heading of the
        // value column.
        sql::Database::instance().exec(
            QStringLiteral("INSERT INTO ") + sql::quotedTable(FiltruPath) +
                QStringLiteral(" (IDFIL, CAP, RAND, COLOANA, DESCRIERE, MINIM, MAXIM) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {id, FiltruAdd->ChapterCodeChosen(), FiltruAdd->Rand->currentIndex() + 1,
             FiltruAdd->Coloana->currentIndex() + 1, FiltruAdd->Rand->currentText().left(80),
             FiltruAdd->Minim->Value(), FiltruAdd->Maxim->Value()});
        ReopenConditions();
    });
}

void TListe::Button2Click()
{
    if (Cx->RecordCount() == 0) {
        showError(QStringLiteral("Nu aveti ce sterge!"));
        return;
    }
    reportguard::Run(windowTitle(), [&] {
        // Grid rows count from 0 and records from 1: row 2 is record 3. With no current row, -1 is
        // raised to 0 and the first condition is deleted.
        Cx->SetRecNo(std::max(SMDBGrid3->currentRow(), 0) + 1);
        sql::Database::instance().exec(QStringLiteral("DELETE FROM ") + sql::quotedTable(FiltruPath) +
                                           QStringLiteral(" WHERE IDFIL=?"),
                                       {Cx->AsInteger(QStringLiteral("IDFIL"))});
        ReopenConditions();
    });
}

void TListe::MemoButClick()
{
    if (Cx->RecordCount() == 0) {
        showError(QStringLiteral("Nu ati pus nicio conditie!"));
        return;
    }
    // Kept to select the same condition again once the list is written.
    const int current = SMDBGrid3->currentRow();
    condlists::ListChoice choice;
    choice.DataDir = m_routines.DataDir;
    // Entry 0 becomes an empty locality and type 0, which FillList takes as no restriction.
    choice.Locality = Localit->currentIndex() > 0 ? Localit->currentText() : QString();
    choice.Type = TipRA->currentIndex() > 0 ? TipRA->currentText().toInt() : 0;
    choice.Year = Year.toInt();
    choice.AllRequired = ConditiiObligatorii->isChecked();
    choice.Conditions = Conditions();
    // If the list fails, the assignment is not reached and OutputFile keeps the path of the
    // previous workbook.
    reportguard::Run(windowTitle(), [&] { OutputFile = condlists::WriteList(m_routines, choice, OpenReport); });
    if (current >= 0)
        SMDBGrid3->setCurrentCell(current, 0);
}

void TListe::PositionIndexReport()
{
    // Needs neither Execute nor the conditions table, just the routines and OpenReport, so it can
    // run while the window is hidden.
    reportguard::Run(QStringLiteral("Repertoar Pozitii"),
            [&] { OutputFile = condlists::WritePositionIndex(m_routines, OpenReport); });
}

namespace {

TListe& listWindow(MainSession& main)
{
    // One window for the program's life: the type and the radio buttons stay as chosen.
    auto* w = main.Owner().findChild<TListe*>(QString(), Qt::FindDirectChildrenOnly);
    if (!w) {
        TForm1Settings& settings = main.log();
        w = new TListe(main.routines(), settings, main.OwnerAs<QWidget>());
    }
    // Set on each call, since the window outlives a change of the working year.
    w->Year = main.WorkingYear();
    return *w;
}

} // namespace

void ConnectConditionLists()
{
    // The lambdas capture nothing and get the session as an argument, so the window is first
    // created when one of the entries is used.
    MainSession::OpenConditionLists = [](MainSession& main) { listWindow(main).Execute(); };
    MainSession::OpenPositionIndex = [](MainSession& main) { listWindow(main).PositionIndexReport(); };
}
