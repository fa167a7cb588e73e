// Lists by conditions and the position index on a small hand-made register, read back with
// python3-openpyxl; the condition dialog and the list window driven offscreen.
#include "platform/ui/numericedit.h"
#include "platform/ui/windowsui.h"
#include "app/shell/mainwindow.h"
#include "platform/sql/sql.h"
#include "platform/workbook/workbook.h"
#include "platform/ui/balloon.h"
#include "reports/conditionlists.h"

#include "common/startup_roles.h"
#include "common/test_support.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <memory>

using condlists::Condition;
using condlists::ListChoice;
using testsupport::TempDir;

namespace {

// Households of the fixture: locality, type, name, code, cancelled, Cap2a TOT1/LOC1 in m2 for
// 2017, Cap7 SEMI1 for 2017, building areas of 2017.
struct Household {
    int idid;
    // Must be one of the volume ids 1 to 6, because SetUpTestSuite looks up the type at index
    // idvol - 1.
    int idvol;
    int poz;
    const char* name;
    const char* code;
    // Written to ANULAT as "DA" or "NU". A cancelled household must appear in no list.
    bool cancelled;
    int tot1;   // -1: no 2017 record of chapter 2a
    // Goes into the same record as tot1 and is therefore ignored when tot1 is -1.
    int loc1;
    int semi1;
    // Each area becomes its own Cap11 row, so a household with two areas can give two lines in a
    // list.
    std::vector<double> buildings;
};

// The values sit on and around the bounds used by the tests: 10000 m2 just reaches 1 ha and 9999
// just misses it. Household 7 has large values but is cancelled, so it shows up wherever that
// check is lost. Household 8 has no 2017 record in chapter 2a, yet 5 in chapter 7.
const Household kHouseholds[] = {
    {1, 1, 1, "Ionescu Ana", "2850101123456", false, 10000, 10000, 3, {50, 80}},
    {2, 1, 2, "Popa Dan", "1700101123456", false, 9999, 0, 0, {}},
    {3, 2, 1, "Marin Ion", "1600101123456", false, 12345, 0, 7, {100}},
    {4, 3, 1, "Stan Vasile", "1650101123456", false, 20000, 0, 2, {}},
    {5, 4, 1, "SC Agro SRL", "RO123", false, 0, 0, 10, {}},
    {6, 5, 1, "Ferma Beta", "RO456", false, 30000, 0, 0, {}},
    {7, 1, 3, "Anulat Gheorghe", "1550101123456", true, 50000, 50000, 9, {200}},
    {8, 2, 2, "Fara An", "1750101123456", false, -1, 0, 5, {}},
};

// One small register is built for the whole suite, and the tests only read its households. The
// helpers form a chain: cond and choice describe a list, listed has it written and calls dump, and
// dump reads the workbook back with Python, independently of the program's own workbook code.
class Fixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = std::make_unique<TempDir>();
        host = std::make_unique<testsupport::StartupRoles>();
        host->ProgDir = dir->path();
        host->DataDir = dir->file(QStringLiteral("Data"));
        host->TempDir = dir->file(QStringLiteral("Temp/TmpRA"));
        host->WinDir = dir->path();
        QDir().mkpath(host->DataDir);
        QDir().mkpath(host->TempDir);
        // Drops whatever an earlier suite left in the shared database before new tables are made.
        sql::Database::instance().reset();
        host->CreateTables();
        auto& db = sql::Database::instance();
        // The ids run from 1 without gaps, because the household loop uses them as array
        // positions. Volume 6 holds no household.
        const struct {
            int id;
            const char* loc;
            int type;
            int vol;
        } volumes[] = {{1, "Alfa", 1, 1}, {2, "Beta", 1, 1}, {3, "Alfa", 2, 1}, {4, "Alfa", 3, 1},
                       {5, "Beta", 4, 1}, {6, "Alfa", 1, 2}};
        for (const auto& v : volumes)
            db.exec("INSERT INTO " + table("Volume") + " (IDVOL, LOCALIT, TIPRA, VOLUM, NRFILE) VALUES (?,?,?,?,50)",
                    {v.id, v.loc, v.type, v.vol});
        for (const Household& h : kHouseholds) {
            const int type = volumes[h.idvol - 1].type;
            // Types 1 and 2 share the columns ending in 1 and keep the code in CNP1. Types 3 and 4
            // use the columns ending in their own number and keep it in CUIR. Household 6, of type
            // 4, thus goes into NUME4 and STRADA4.
            const QString n = type <= 2 ? "1" : QString::number(type);
            db.exec("INSERT INTO " + table("Identificare") + " (IDID, IDVOL, POZ, PAG, ROL, ANULAT, NUME" + n +
                        ", STRADA" + n + (type <= 2 ? ", CNP1" : ", CUIR") + ") VALUES (?,?,?,?,?,?,?,?,?)",
                    {h.idid, h.idvol, h.poz, h.poz + 10, "R" + QString::number(h.idid), h.cancelled ? "DA" : "NU",
                     h.name, "Strada " + QString::number(h.idid), h.code});
            // Each household gets 4 ha in 2016. A list that forgot to filter by year would show
            // them at once.
            db.exec("INSERT INTO " + table("Cap2a") + " (IDID, ANUL, TOT1, LOC1) VALUES (?, 2016, 40000, 0)",
                    {h.idid});
            if (h.tot1 >= 0)
                db.exec("INSERT INTO " + table("Cap2a") + " (IDID, ANUL, TOT1, LOC1) VALUES (?, 2017, ?, ?)",
                        {h.idid, h.tot1, h.loc1});
            db.exec("INSERT INTO " + table("Cap7") + " (IDID, ANUL, SEMI1) VALUES (?, 2017, ?)", {h.idid, h.semi1});
            int rand = 1;
            for (double area : h.buildings) {
                // SUPRAF3 is the 2017 column. The 999 in SUPRAF2 is there to be caught if a
                // neighbouring year's column is read.
                db.exec("INSERT INTO " + table("Cap11") + " (IDID, RAND, SUPRAF3, SUPRAF2) VALUES (?, ?, ?, 999)",
                        {h.idid, rand, area});
                // Building rows are numbered in steps of three, as the chapter import numbers them
                // too.
                rand += 3;
            }
        }
    }
    static void TearDownTestSuite()
    {
        // The database goes first, then the roles, then the folder that both refer to.
        sql::Database::instance().reset();
        host.reset();
        dir.reset();
    }
    static QString table(const char* name)
    {
        return sql::quotedTable(host->DataDir + '/' + QLatin1String(name) + ".dbf");
    }

    // The rows of a written workbook from row `first` on; the first item is the sheet's name.
    static QStringList dump(const QString& file, int first)
    {
        QByteArray out, err;
        // The script prints the sheet's name and then one line for each row, with the cells
        // separated by tabs.
        const int rc = testsupport::run(testsupport::debianPython(),
                                        {QStringLiteral(TEST_SOURCE_DIR "/reports/conditionlists/dump_sheet.py"), file,
                                         QString::number(first)},
                                        &out, &err);
        // Does not stop the test; after a failed script the caller goes on with whatever was
        // printed, and the script's error text is in the report.
        EXPECT_EQ(rc, 0) << err.toStdString();
        return QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    }

    // A bound of 0 means no bound. cond("2A", 1, 1, 1, 0) asks for at least 1 ha with no upper
    // limit, so a bound of exactly zero cannot be expressed.
    static Condition cond(const char* cap, int row, int column, double min, double max, const char* caption = "x")
    {
        Condition c;
        c.Cap = QLatin1String(cap);
        c.Row = row;
        c.Column = column;
        c.Minimum = min;
        c.Maximum = max;
        c.Caption = QLatin1String(caption);
        return c;
    }

    // Without further arguments all conditions must hold and nothing else narrows the list: type 0
    // stands for all types and an empty locality for all localities. The year is fixed to 2017,
    // the year of the fixture's data.
    static ListChoice choice(std::vector<Condition> conditions, bool all = true, int type = 0,
                             const QString& locality = {})
    {
        ListChoice c;
        c.DataDir = host->DataDir;
        c.Year = 2017;
        c.AllRequired = all;
        c.Type = type;
        c.Locality = locality;
        c.Conditions = std::move(conditions);
        return c;
    }

    // "name value1 value2 ..." per listed line (column G and the value columns from O).
    static QStringList listed(const ListChoice& c)
    {
        const QString file = condlists::WriteList(*host, c, false);
        EXPECT_FALSE(file.isEmpty());
        QStringList rows = dump(file, 7);
        // The sheet's name comes first in the dump and is taken off below. value(0) gives an empty
        // text for an empty dump instead of failing on the index.
        EXPECT_EQ(rows.value(0), "Tabel");
        QStringList out;
        for (const QString& r : rows.mid(1)) {
            const QStringList cells = r.split('\t');
            // Index 6 is column G and index 14 is column O. A zero is left blank in the list, so
            // "SC Agro SRL  10" has two blanks around its empty first value, and a blank last
            // value is trimmed away.
            out << (QStringList{cells.value(6)} + cells.mid(14)).join(' ').trimmed();
        }
        return out;
    }

    static std::unique_ptr<TempDir> dir;
    static std::unique_ptr<testsupport::StartupRoles> host;
};
std::unique_ptr<TempDir> Fixture::dir;
std::unique_ptr<testsupport::StartupRoles> Fixture::host;

// Conditions become VAL1, VAL2 and so on by their place in the list, and a bound left at 0 adds no
// comparison. The limits are passed as parameters in the order of the question marks: 1, 5, 2 for
// the first text.
TEST(ConditionText, BoundsAreJoinedByTheRadioChoiceAndBound)
{
    std::vector<Condition> two(2);
    two[0].Minimum = 1;
    two[0].Maximum = 5;
    two[1].Minimum = 2;
    QVariantList params;
    EXPECT_EQ(condlists::ConditionLines(two, true, params), "WHERE ((VAL1>=? AND VAL1<=?) AND (VAL2>=?))");
    EXPECT_EQ(params, (QVariantList{1.0, 5.0, 2.0}));
    params.clear();
    EXPECT_EQ(condlists::ConditionLines(two, false, params), "WHERE ((VAL1>=? AND VAL1<=?) OR (VAL2>=?))");
    params.clear();
    std::vector<Condition> one(1);
    one[0].Maximum = 5;
    EXPECT_EQ(condlists::ConditionLines(one, true, params), "WHERE ((VAL1<=?))");
}

// COALESCE makes an empty cell count as 0, and the divisor turns the stored integer into the unit
// shown: 10000 for chapter 2A, 100 for 4B1, 1000 for 10A and 10B, none for counts. Chapter 11 has
// one column for each year, so there the last argument, 3, picks SUPRAF3 or ANULT3.
TEST(ConditionText, ValueColumnsAndDivisorsPerChapter)
{
    const struct {
        const char* cap;
        int row, column;
        const char* expected;
    } cases[] = {
        {"2A", 1, 1, "COALESCE(B.TOT1,0)/10000.0"}, {"2A", 18, 5, "COALESCE(B.EXTRA18,0)/10000.0"},
        {"4B1", 2, 1, "COALESCE(B.S2,0)/100.0"},     {"5A", 3, 2, "COALESCE(B.T3,0)"},
        {"5B", 4, 2, "COALESCE(B.N4,0)"},            {"7", 12, 2, "COALESCE(B.SEMII12,0)"},
        {"10A", 1, 2, "COALESCE(B.C1,0)/1000.0"},    {"10B", 3, 4, "COALESCE(B.AZC3,0)/1000.0"},
        {"11", 1, 1, "COALESCE(B.SUPRAF3,0)"},       {"11", 2, 1, "COALESCE(B.ANULT3,0)"},
    };
    for (const auto& c : cases) {
        Condition x;
        x.Cap = c.cap;
        x.Row = c.row;
        x.Column = c.column;
        EXPECT_EQ(condlists::ValueExpression(x, "B", 3), c.expected) << c.cap;
    }
    // Each entry is one step outside what is allowed: row 3 of chapter 11 is the construction
    // type, a code and not a value; 2A ends at row 18 and column 5; the last has no chapter at
    // all. ValueExpression must throw and not build a column name that does not exist.
    for (const auto& bad : {std::make_tuple("11", 3, 1), std::make_tuple("2A", 19, 1), std::make_tuple("2A", 1, 6),
                            std::make_tuple("", 0, 0)}) {
        Condition x;
        x.Cap = std::get<0>(bad);
        x.Row = std::get<1>(bad);
        x.Column = std::get<2>(bad);
        EXPECT_THROW(condlists::ValueExpression(x, "B", 3), sql::SqlError) << x.Cap.toStdString() << x.Row;
    }
}

// The expected lines run by locality, then by name, whatever the register type. With "at least
// one", SC Agro SRL comes in through chapter 7 alone. Fara An also has 5 there but stays out,
// because it has no 2017 record in chapter 2a. The three-condition case mixes two sources and
// checks that values keep the order of the conditions: 1 from TOT1, 3 from SEMI1, 1 from LOC1.
TEST_F(Fixture, ListsSelectByTheConditionsOfTheWorkingYear)
{
    const struct {
        const char* name;
        ListChoice c;
        QStringList expected;
    } cases[] = {
        // 10,000 m2 and more, in hectares; cancelled and yearless households never listed.
        {"min 1 ha", choice({cond("2A", 1, 1, 1, 0)}),
         {"Ionescu Ana 1", "Stan Vasile 2", "Ferma Beta 3", "Marin Ion 1.2345"}},
        {"max only keeps zeros", choice({cond("2A", 1, 1, 0, 1.1)}),
         {"Ionescu Ana 1", "Popa Dan 0.9999", "SC Agro SRL"}},
        {"all required", choice({cond("2A", 1, 1, 1, 1.5), cond("7", 1, 1, 2, 0)}),
         {"Ionescu Ana 1 3", "Marin Ion 1.2345 7"}},
        {"at least one", choice({cond("2A", 1, 1, 1, 1.5), cond("7", 1, 1, 2, 0)}, false),
         {"Ionescu Ana 1 3", "SC Agro SRL  10", "Stan Vasile 2 2", "Marin Ion 1.2345 7"}},
        {"two sources, three conditions",
         choice({cond("2A", 1, 1, 1, 1.5), cond("7", 1, 1, 2, 0), cond("2A", 1, 2, 0.5, 0)}),
         {"Ionescu Ana 1 3 1"}},
        {"type 2", choice({cond("2A", 1, 1, 1, 0)}, true, 2), {"Stan Vasile 2"}},
        {"locality", choice({cond("2A", 1, 1, 1, 0)}, true, 0, "Beta"), {"Ferma Beta 3", "Marin Ion 1.2345"}},
        // One line per building; household 7's building is cancelled with it.
        {"buildings", choice({cond("11", 1, 1, 10, 0)}), {"Ionescu Ana 50", "Ionescu Ana 80", "Marin Ion 100"}},
    };
    for (const auto& c : cases) {
        QStringList got = listed(c.c);
        // Two buildings of one household keep no order between them.
        if (QLatin1String(c.name) == QLatin1String("buildings"))
            got.sort();
        EXPECT_EQ(got, c.expected) << c.name << ": " << got.join(" | ").toStdString();
    }
}

TEST_F(Fixture, ValueColumnsFollowTheConditionsBeyondATableFilesColumnLimit)
{
    // 300 conditions: more columns than a table file may hold, and a deep OR.
    std::vector<Condition> many;
    // Odd numbers ask chapter 2A for at least 1000 ha and even ones chapter 7 for at least 1000
    // head, which no household reaches. Condition 300 is even, so its limit of 9 applies to
    // chapter 7. Household 7 has exactly 9 there but is cancelled, which leaves only household 5.
    for (int i = 1; i <= 300; ++i) {
        many.push_back(cond(i % 2 ? "2A" : "7", 1, 1, i == 300 ? 9 : 1000, 0));
        many.back().Caption = QStringLiteral("Conditia %1").arg(i);
    }
    const QString file = condlists::WriteList(*host, choice(many, false), false);
    // Starts at row 6, one above the data, so item 0 is the sheet's name, item 1 the column
    // headings, and the households begin at item 2.
    const QStringList heads = dump(file, 6);
    const QStringList captions = heads.value(1).split('\t').mid(14);
    ASSERT_EQ(captions.size(), 300);
    EXPECT_EQ(captions.first(), "Conditia 1");
    EXPECT_EQ(captions.last(), "Conditia 300");
    // Only condition 300 (SEMI1 >= 9) holds: household 5 (10 head).
    EXPECT_EQ(heads.mid(2).size(), 1);
    EXPECT_EQ(heads.value(2).split('\t').value(6), "SC Agro SRL");
}

// A household's conditions print together beside the columns that identify it: after the
// address page, as few pages across as hold them, split evenly; two conditions on the first page.
TEST_F(Fixture, ConditionsPrintTogetherOnPagesAcross)
{
    // Pairs a number of conditions with the columns after which a page breaks. Values start at
    // column 15, so the break at 14 separates them from the address page. Six conditions give 14
    // and 17, which puts three on each page.
    const std::pair<int, const char*> cases[] = {{2, ""}, {3, "14"}, {6, "14 17"}, {9, "14 17 20"}};
    for (const auto& [n, breaks] : cases) {
        std::vector<Condition> some(size_t(n), cond("2A", 1, 1, 1, 0));
        const QString file = condlists::WriteList(*host, choice(some, false), false);
        QByteArray out, err;
        ASSERT_EQ(testsupport::run(testsupport::debianPython(),
                                   {QStringLiteral("-c"),
                                    QStringLiteral("import sys\nfrom openpyxl import load_workbook\n"
                                                   "ws = load_workbook(sys.argv[1]).worksheets[0]\n"
                                                   "print(ws.print_title_cols, *[b.id for b in ws.col_breaks.brk])\n"),
                                    file},
                                   &out, &err),
                  0)
            << err.constData();
        // Columns A to H must be set to repeat on each page, since a value page would otherwise
        // not show whose values it holds. trimmed on the expected side covers two conditions,
        // where no break follows.
        EXPECT_EQ(QString::fromUtf8(out).trimmed(), (QStringLiteral("$A:$H ") + QLatin1String(breaks)).trimmed()) << n;
    }
}

// Takes no year, so household 8 is listed here although ListsSelectByTheConditionsOfTheWorkingYear
// leaves it out; the cancelled household 7 is missing here too. Within a locality the name decides
// and not the position: Fara An at position 2 comes before Marin Ion at position 1. The last
// number is the page, which the fixture sets to the position plus 10.
TEST_F(Fixture, PositionIndexOrdersByTypeLocalityAndName)
{
    const QString file = condlists::WritePositionIndex(*host, false);
    const QStringList rows = dump(file, 6);
    ASSERT_EQ(rows.value(0), "Repertoar");
    QStringList got;
    for (const QString& r : rows.mid(1))
        got << r.split('\t').mid(0, 8).join('|');
    EXPECT_EQ(got, (QStringList{"1|1|Alfa|Ionescu Ana|2850101123456|1|1|11",
                                "2|1|Alfa|Popa Dan|1700101123456|1|2|12",
                                "3|1|Beta|Fara An|1750101123456|1|2|12",
                                "4|1|Beta|Marin Ion|1600101123456|1|1|11",
                                "5|2|Alfa|Stan Vasile|1650101123456|1|1|11",
                                "6|3|Alfa|SC Agro SRL|RO123|1|1|11",
                                "7|4|Beta|Ferma Beta|RO456|1|1|11"}));
}

// Each test gets a fresh dialog on top of the register shared through Fixture. Refusals are shown
// in the one common balloon, so the tests read both its text and the control it points at.
class Dialog : public Fixture {
protected:
    void SetUp() override
    {
        dialog = std::make_unique<TFiltruAdd>(*host);
        dialog->Year = "2017";
    }
    // Gives an empty text while the balloon is hidden, so an old message is not taken for a new
    // one.
    QString balloon() const { return ui::Hint1()->isVisible() ? ui::Hint1()->text() : QString(); }
    // Does not look at visibility, unlike balloon(), so it is meaningful only when a message is
    // expected.
    QString balloonAt() const { return ui::Hint1()->control() ? ui::Hint1()->control()->objectName() : QString(); }
    std::unique_ptr<TFiltruAdd> dialog;
};

// Each case types two bounds and presses the accept button. Chapter item 7 takes whole numbers
// only, in either bound, while item 8 also takes decimals. Two zeros are refused because they
// would set no limit at all. The construction type in item 17 is refused even with a valid bound.
TEST_F(Dialog, BoundsAreCheckedInOrder)
{
    const struct {
        int chapter;   // item of Capitol; -1 none
        int row, column;
        const char* min;
        const char* max;
        const char* balloon;   // "" accepted
        const char* at;
    } cases[] = {
        {0, 0, 0, "0", "0", "Nu ati specificat nicio valoare!", "Minim"},
        {0, 0, 0, "0", "5", "", ""},
        {0, 0, 0, "3", "0", "", ""},
        {7, 0, 0, "2.5", "0", "Aici trebuie o valoare intreaga!", "Minim"},
        {7, 0, 1, "0", "2.5", "Aici trebuie o valoare intreaga!", "Maxim"},
        {8, 0, 0, "2.5", "3.75", "", ""},
        {8, 0, 1, "0.5", "0", "", ""},
        {-1, 0, 0, "1", "0", "Alegeti capitolul!", "Capitol"},
        {17, 2, 0, "1", "0", "Tipul constructiei este un cod, nu o valoare!\nAlegeti alt rand.", "Rand"},
        {17, 0, 0, "10", "0", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chapter);
        // The balloon is shared, so one left from the previous case would be read as the answer to
        // this one.
        ui::Hint1()->hide();
        // Done before the bounds are typed, because choosing a chapter sets both back to 0.
        dialog->Capitol->setCurrentIndex(c.chapter);
        // Execute does not return while the dialog is open, so the typing is passed in to run
        // meanwhile. ok is the result of Execute, false when the values were refused.
        const bool ok = testsupport::whileOpen<bool>(
            dialog.get(),
            [&] {
                // Without a chapter there are no rows or columns to choose from.
                if (c.chapter >= 0) {
                    dialog->Rand->setCurrentIndex(c.row);
                    dialog->Coloana->setCurrentIndex(c.column);
                }
                dialog->Minim->setText(c.min);
                dialog->Maxim->setText(c.max);
                dialog->MemoBut->click();
            },
            [&] { return dialog->Execute(); });
        // An empty expected balloon stands for acceptance, so the two checks must agree.
        EXPECT_EQ(ok, !*c.balloon);
        EXPECT_EQ(balloon(), QString::fromUtf8(c.balloon));
        if (*c.at) {
            EXPECT_EQ(balloonAt(), c.at);
        }
    }
}

// Limits typed for one chapter must not carry over to another, where the unit may differ: 7 and 8
// entered as hectares go back to 0. Chapter 11 has a single column, named after the working year.
TEST_F(Dialog, ChapterChoiceFillsRowsColumnsAndUnitAndResetsBounds)
{
    dialog->Capitol->setCurrentIndex(0);
    EXPECT_EQ(dialog->Capitol->currentText(), "2A  - Terenuri aflate in proprietate");
    EXPECT_EQ(dialog->Rand->count(), 18);
    EXPECT_EQ(dialog->Coloana->count(), 5);
    EXPECT_EQ(dialog->UM1->text(), "HA");
    dialog->Minim->setText("7");
    dialog->Maxim->setText("8");
    dialog->Capitol->setCurrentIndex(17);
    EXPECT_EQ(dialog->Minim->text(), "0");
    EXPECT_EQ(dialog->Maxim->text(), "0");
    EXPECT_EQ(dialog->Rand->count(), 3);
    EXPECT_EQ(dialog->Rand->itemText(2), "Tip constructie");
    EXPECT_EQ(dialog->Coloana->count(), 1);
    EXPECT_EQ(dialog->Coloana->itemText(0), "2017");
    EXPECT_EQ(dialog->UM1->text(), "");
    EXPECT_EQ(dialog->UM2->text(), "");
    // Row counts in the order of the Capitol items, from 18 for chapter 2A at index 0 to 3 for the
    // buildings at index 17. An inserted or moved chapter needs the same change here.
    const int rows[] = {18, 17, 181, 25, 23, 24, 27, 14, 27, 5, 14, 26, 121, 85, 61, 11, 20, 3};
    for (int i = 0; i < 18; ++i) {
        dialog->Capitol->setCurrentIndex(i);
        EXPECT_EQ(dialog->Rand->count(), rows[i]) << i;
        EXPECT_EQ(dialog->Rand->currentIndex(), 0);
    }
}

// Goes through one opening of the list window from empty to full, then opens it again. The
// conditions live in a table made for a single opening, while the chosen type and the id counter
// last longer.
TEST_F(Dialog, ListWindowKeepsAtMostAThousandConditionsForOneOpening)
{
    TListe liste(*host, *host);
    liste.Year = "2017";
    liste.OpenReport = false;
    // Kept outside the callback, because the table file and the first condition are gone once the
    // window closes and are still needed for the checks after it.
    QString path;
    qint64 firstId = 0;
    testsupport::whenShown(&liste, std::function<void()>([&] {
        path = liste.FiltruPath;
        liste.Button2->click();
        EXPECT_EQ(balloon(), "Nu aveti ce sterge!");
        EXPECT_EQ(balloonAt(), "SMDBGrid3");
        ui::Hint1()->hide();
        liste.MemoBut->click();
        EXPECT_EQ(balloon(), "Nu ati pus nicio conditie!");
        // One condition through the dialog: chapter 2A, row 1, column 1, at least 1 ha.
        const auto addOne = [&] {
            // Set up before the click below, since Button1 opens the condition dialog and the
            // click does not return until that closes.
            testsupport::onModal<TFiltruAdd>([](TFiltruAdd& d) {
                d.Capitol->setCurrentIndex(0);
                d.Minim->setText("1");
                d.MemoBut->click();
            });
            liste.Button1->click();
        };
        addOne();
        ASSERT_EQ(liste.SMDBGrid3->rowCount(), 1);
        EXPECT_EQ(liste.SMDBGrid3->item(0, 0)->text(), "2A");
        EXPECT_EQ(liste.SMDBGrid3->item(0, 4)->text(), "1");
        firstId = liste.Conditions().front().Id;
        liste.TipRA->setCurrentIndex(2);
        liste.MemoBut->click();
        // listed writes a separate file with the same choice and shows what it should hold; the
        // next line counts the data rows of the window's own file.
        EXPECT_EQ(listed(choice({cond("2A", 1, 1, 1, 0)}, true, 2)), QStringList{"Stan Vasile 2"});
        EXPECT_EQ(dump(liste.OutputFile, 7).mid(1).size(), 1);
        // Up to 999, then the 1000th through the dialog, then a refusal.
        for (int i = 0; i < 998; ++i)
            sql::Database::instance().exec("INSERT INTO " + sql::quotedTable(path) +
                                               " (IDFIL, CAP, RAND, COLOANA, DESCRIERE, MINIM, MAXIM) VALUES (?, '7', 1, 1, 'x', 1, 0)",
                                           {900000 + i});
        // The rows went in by SQL, past the window, so it has to read the table again before the
        // count is right. Together with the first condition they make 999, and addOne then brings
        // the 1000th.
        liste.ReopenConditions();
        ui::Hint1()->hide();
        addOne();
        EXPECT_EQ(liste.SMDBGrid3->rowCount(), 1000);
        EXPECT_EQ(balloon(), "");
        liste.Button1->click();   // no dialog shows
        EXPECT_EQ(balloon(), "Nu puteti adauga mai mult de 1000 conditii!");
        EXPECT_EQ(liste.SMDBGrid3->rowCount(), 1000);
        // The current (last) condition goes.
        liste.Button2->click();
        // Removing one condition brings the list back under the limit.
        EXPECT_EQ(liste.SMDBGrid3->rowCount(), 999);
        liste.reject();
    }));
    liste.Execute();
    EXPECT_FALSE(path.isEmpty());
    // Closing the window removes the condition table from disk.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_GT(firstId, 0);
    // The next opening starts empty, and the counter goes on.
    testsupport::whenShown(&liste, std::function<void()>([&] {
        EXPECT_EQ(liste.SMDBGrid3->rowCount(), 0);
        EXPECT_EQ(liste.TipRA->currentIndex(), 2);
        liste.reject();
    }));
    liste.Execute();
    // Two conditions were added through the dialog in the first opening. The counter stands
    // further on than the id after the first one, so it was not set back when the table went.
    EXPECT_GT(host->CurrentId("IDFIL"), firstId + 1);
}

// Keeps the script and the templates in resources in step. A template edited by hand, or a script
// changed without running it again, fails here. The comparison covers each byte, so the script has
// to give the same file on each run.
TEST(ConditionListTemplates, ScriptMakesTheCarriedTemplatesByteForByte)
{
    TempDir out;
    QByteArray err;
    ASSERT_EQ(testsupport::run(testsupport::debianPython(),
                               {QStringLiteral(TEST_SOURCE_DIR "/../tools/make_condition_list_templates.py"), out.path()},
                               nullptr, &err),
              0)
        << err.toStdString();
    for (const char* name : {"MList.xlsx", "MRep.xlsx"})
        EXPECT_EQ(testsupport::readFile(out.file(name)),
                  testsupport::readFile(QStringLiteral(TEST_SOURCE_DIR "/../resources/") + name))
            << name;
}

// Both hooks are static; they are cleared before the call so that only ConnectConditionLists can
// have set them, and again afterwards for later tests.
TEST(ConditionListsWiring, BothEntriesGetTheirHooks)
{
    TForm3::OpenConditionLists = nullptr;
    TForm3::OpenPositionIndex = nullptr;
    ConnectConditionLists();
    EXPECT_TRUE(TForm3::OpenConditionLists);
    EXPECT_TRUE(TForm3::OpenPositionIndex);
    TForm3::OpenConditionLists = nullptr;
    TForm3::OpenPositionIndex = nullptr;
}

} // namespace

TEST_F(Fixture, CountsPrintWholeAndAreasWithFourDecimals)
{
    // The three conditions fill columns O, P and Q, numbered 15 to 17: an area in hectares, a head
    // count and a construction year. Joining them by "at least one" keeps households in the list
    // although the fixture sets no construction year.
    const QString file =
        condlists::WriteList(*host, choice({cond("2A", 1, 1, 1, 0), cond("7", 1, 1, 2, 0), cond("11", 2, 1, 1900, 0)}, false), false);
    ASSERT_FALSE(file.isEmpty());
    wb::Workbook w;
    w.open(file);
    int rows = 0;
    for (int r = 7; r <= w.lastRow(); ++r) {
        // Rows without a name in column G are not households and carry no value formats to check.
        if (w.cellText(r, 7).isEmpty())
            continue;
        ++rows;
        EXPECT_EQ(w.cellFormat(r, 15), QStringLiteral("0.0000_ ")) << r;
        EXPECT_EQ(w.cellFormat(r, 16), QStringLiteral("0_ ")) << r;
        EXPECT_EQ(w.cellFormat(r, 17), QStringLiteral("0_ ")) << r;
    }
    // Makes sure that the loop really checked some rows; an empty list would otherwise pass.
    EXPECT_GE(rows, 3);
}
