// The Annex 2 workbook: its template, sheet 1 on small registers, the amount rule and the save dialog.
#include "reports/annex2report.h"

#include "common/startup_roles.h"
#include "common/report_register.h"
#include "common/test_support.h"
#include "app/shell/mainmenus.h"
#include "app/shell/mainwindow.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/progresswindow.h"
#include "core/templates/workbookexport.h"
#include "platform/dbf/dbf.h"
#include "platform/shell/shell.h"
#include "platform/sql/sql.h"
#include "reports/nationalregister/exportrun.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>

#include <gtest/gtest.h>

#include <memory>

using testsupport::TempDir;

namespace {

using testsupport::RecordingShell;

// The Python script is the outside reader of the workbooks. Its first argument picks the job:
// template, fill, recalculated, dump or merged. The tests take exit status 0 as success and print
// its output when it fails.
const QString kChecker = QStringLiteral(TEST_SOURCE_DIR "/reports/annex2/check_annex2.py");

// A household: its volume (locality, type, SIRUTA), cancelled or not, its heads' names per year
// (index 0 for 2015; a null text writes no head row).
struct House {
    const char* locality;
    int type;
    bool cancelled;
    std::vector<const char*> heads;
    // Empty by default, so a house without a code can leave it out. A code makes a separate
    // volume, even for the same locality and type.
    const char* siruta = "";
};

// The tests work on the same register, so what one leaves in a table is there for the next. Each
// test therefore fills the register first, and clears the chapter tables it uses itself.
class Annex2 : public testsupport::ReportRegister<Annex2> {
protected:

    // Empties the register and puts the households in; one volume per locality, type and code.
    static void registerOf(const std::vector<House>& houses)
    {
        // Only the volumes, the identifications and the heads are emptied here. Rows in the other
        // chapter tables stay, which is why the tests that use them call clear().
        for (const char* t : {"Volume.dbf", "Identificare.dbf", "Cap1.dbf"})
            exec(QStringLiteral("DELETE FROM ") + table(t));
        QMap<QString, int> volumes;
        int id = 0;
        for (const House& h : houses) {
            // The key joins the three parts, for example "DEALU|1|12345" against "DEALU|1|" for
            // the same village without a code, so these two become two volumes.
            const QString key = QStringLiteral("%1|%2|%3").arg(QLatin1String(h.locality)).arg(h.type).arg(QLatin1String(h.siruta));
            if (!volumes.contains(key)) {
                // Volumes are numbered from 1 in the order in which their key first appears. The
                // number is both the IDVOL that households point to and the VOLUM shown in the
                // register.
                const int vol = int(volumes.size()) + 1;
                volumes.insert(key, vol);
                exec(QStringLiteral("INSERT INTO ") + table("Volume.dbf") +
                         QStringLiteral(" (IDVOL, LOCALIT, TIPRA, SIRUTA, VOLUM) VALUES (?, ?, ?, ?, ?)"),
                     {vol, QLatin1String(h.locality), h.type, QLatin1String(h.siruta), vol});
            }
            // A household's id is its position in the list, counted from 1. The chapter records of
            // the tests rely on this: id 5 means the fifth house passed to registerOf.
            ++id;
            exec(QStringLiteral("INSERT INTO ") + table("Identificare.dbf") +
                     QStringLiteral(" (IDID, IDVOL, POZ, ANULAT) VALUES (?, ?, ?, ?)"),
                 {id, volumes.value(key), id, h.cancelled ? QStringLiteral("DA") : QString()});
            // The index gives the year, so heads[4] is 2019. A list shorter than five leaves the
            // later years without a row, as a null pointer does, whereas "" writes a row with an
            // empty name.
            for (size_t y = 0; y < h.heads.size(); ++y)
                if (h.heads[y])
                    exec(QStringLiteral("INSERT INTO ") + table("Cap1.dbf") +
                             QStringLiteral(" (IDID, ANUL, RAND, NUME) VALUES (?, ?, 1, ?)"),
                         {id, int(2015 + y), QString::fromUtf8(h.heads[y])});
        }
    }

    // A chapter record of a household and year (0: a table without years) with some of its columns.
    struct Record {
        const char* table;
        // The id need not belong to a household. The tests use 99 for a record without
        // identification, to see which sheets count it.
        int id, year;
        QMap<QString, QVariant> values;
    };
    static void insert(const std::vector<Record>& records)
    {
        for (const Record& r : records) {
            // Column names and values grow side by side in the same order, since the statement
            // binds the values by position.
            QStringList names{QStringLiteral("IDID")};
            QVariantList values{r.id};
            // A year of 0 leaves ANUL out of the statement, as for Cap11.dbf, whose records are
            // written without a year.
            if (r.year) {
                names << QStringLiteral("ANUL");
                values << r.year;
            }
            // One pass over the map fills both lists, so each column keeps its own value whatever
            // order the map's sorted keys give.
            for (auto it = r.values.begin(); it != r.values.end(); ++it) {
                names << it.key();
                values << it.value();
            }
            // One question mark is written per column. A 2016 record with TOT1 becomes "(IDID,
            // ANUL, TOT1) VALUES (?, ?, ?)", with the id, 2016 and the value bound to it.
            exec(QStringLiteral("INSERT INTO ") + table(r.table) + QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
                     QStringLiteral(") VALUES (") +
                     QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + QLatin1Char(')'),
                 values);
        }
    }
    // Taking the array by reference lets the compiler find its length, so the same list of names
    // serves for clearing before and after a run. A plain pointer would not match.
    template <size_t N>
    static void clear(const char* const (&tables)[N])
    {
        for (const char* t : tables)
            exec(QStringLiteral("DELETE FROM ") + table(t));
    }

    // Runs the report; `answer` drives the save dialog (cancelled when empty). Returns the file opened.
    QString run(TStatistica& s, std::function<void(QFileDialog&)> answer = {})
    {
        // Forgets files opened by earlier runs, so that the count taken at the end belongs to this
        // run alone.
        desktop.opened.clear();
        // This must be set up before the report starts, because the dialog appears while
        // Annex2Report is still running and the test gets control back only afterwards.
        testsupport::whenShown(s.Save2, std::function<void()>([&s, answer] {
                                   if (answer)
                                       answer(*s.Save2);
                                   // Closes the dialog when there was no answer, or when the
                                   // answer left it open. Otherwise the report would go on waiting
                                   // for the operator.
                                   if (s.Save2->isVisible())
                                       s.Save2->reject();
                               }));
        s.Annex2Report();
        // The progress window must be gone once the report returns, whichever way the run ended.
        EXPECT_FALSE(TContor::Instance().isVisible());
        // Anything but exactly one opened file gives an empty name, so the callers' check for a
        // non-empty name also catches a report opened twice or not at all.
        return desktop.opened.size() == 1 ? desktop.opened[0] : QString();
    }
    static void choose(QFileDialog& d, const QString& file)
    {
        // The name is typed into Qt's own file dialog, whose edit field has this object name.
        d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(file);
        // QFileDialog keeps accept() protected while QDialog has it public. The call is virtual,
        // so the file dialog's own accept() still runs with its handling of the name.
        static_cast<QDialog&>(d).accept();
    }

    // Rows of a sheet as the outside reader sees them: "B9" -> "s:12345" (s text, n number).
    // With calculated, formulas give their last calculated value.
    static QMap<QString, QString> sheetCells(const QString& file, int sheet, int first, int last, bool calculated = false)
    {
        QByteArray out, err;
        QStringList args{kChecker, QStringLiteral("dump"), file, QString::number(sheet), QString::number(first),
                         QString::number(last)};
        if (calculated)
            args << QStringLiteral("values");
        // EXPECT rather than ASSERT, because a fatal assertion can only leave a function that
        // returns nothing. After a failure the cells that could be read are still returned.
        EXPECT_EQ(testsupport::run(testsupport::debianPython(), args, &out, &err),
                  0)
            << err.constData();
        QMap<QString, QString> cells;
        // Each line of the dump holds row, column number, kind and value, separated by tabs.
        for (const QString& line : QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList f = line.split(QLatin1Char('\t'));
            const int col = f[1].toInt();
            // Columns count from 1. Up to 26 one letter is enough; column 47 gives 46 / 26 - 1 =
            // 0, "A", and 46 % 26 = 20, "U", so "AU". Two letters reach as far as column 702,
            // "ZZ".
            const QString letters = col > 26 ? QString(QChar(u'A' + (col - 1) / 26 - 1)) + QChar(u'A' + (col - 1) % 26)
                                             : QString(QChar(u'A' + col - 1));
            // The value is everything from the fourth field on, joined again by tabs, so a text
            // that contains a tab is not cut short.
            cells.insert(letters + f[0], f[2] + QLatin1Char(':') + f.mid(3).join(QLatin1Char('\t')));
        }
        return cells;
    }
    // Rows 7 to 24 take in the heading cells, the two sums, the listed localities and the lines
    // after them for the small registers used here.
    static QMap<QString, QString> sheet1(const QString& file) { return sheetCells(file, 1, 7, 24); }
    // The five year cells C to G of a row, as "kind:value" joined by blanks.
    static QString years(const QMap<QString, QString>& cells, int row)
    {
        QStringList t;
        // A cell that the dump does not give appears as "-", which keeps an empty cell apart from
        // "n:0".
        for (char c = 'C'; c <= 'G'; ++c)
            t << cells.value(QLatin1Char(c) + QString::number(row), QStringLiteral("-"));
        return t.join(QLatin1Char(' '));
    }

};

// The same head in each of the five years from 2015 to 2019. Only the pointer is kept, so the name
// has to be a string literal or outlive the list.
std::vector<const char*> all(const char* name)
{
    return {name, name, name, name, name};
}

// The template is taken out of the program's resources into a real file first, so the script
// checks the very workbook that the report starts from.
TEST_F(Annex2, TemplateHoldsEverySheetMarkerAndFormula)
{
    TempDir out;
    const QString model = out.file(QStringLiteral("model.xlsx"));
    ASSERT_TRUE(TForm1Routines::SaveResource(QStringLiteral("ANEXA2"), QStringLiteral("MODEL"), model));
    QByteArray text, err;
    EXPECT_EQ(testsupport::run(testsupport::debianPython(), {kChecker, QStringLiteral("template"), model}, &text, &err), 0)
        << text.constData() << err.constData();
}

TEST_F(Annex2, LibreOfficeAddsTheHolderColumnsAndComputesProduction)
{
    REQUIRE_READER(soffice, "soffice");
    TempDir out;
    const QString model = out.file(QStringLiteral("model.xlsx")), filled = out.file(QStringLiteral("filled.xlsx"));
    ASSERT_TRUE(TForm1Routines::SaveResource(QStringLiteral("ANEXA2"), QStringLiteral("MODEL"), model));
    QByteArray text, err;
    // The script fills the template with values, LibreOffice then calculates the formulas while
    // converting, and a second script call checks the results. Each step needs the file of the one
    // before, hence the ASSERTs.
    ASSERT_EQ(testsupport::run(testsupport::debianPython(), {kChecker, QStringLiteral("fill"), model, filled}, &text, &err), 0)
        << err.constData();
    const QString lo = out.file(QStringLiteral("lo"));
    // The result goes to a folder of its own because the conversion keeps the name filled.xlsx,
    // which would otherwise meet its own input.
    QDir().mkpath(lo);
    ASSERT_EQ(testsupport::libreOfficeConvert(soffice, filled, QStringLiteral("xlsx"), lo, &err), 0) << err.constData();
    EXPECT_EQ(testsupport::run(testsupport::debianPython(),
                               {kChecker, QStringLiteral("recalculated"), lo + QStringLiteral("/filled.xlsx")}, &text, &err),
              0)
        << text.constData() << err.constData();
}

TEST_F(Annex2, SheetOneCountsPositionsPerYearLocalityAndHolder)
{
    // DEALU 2,2,1,1,1 (a cancelled household counts; heads "" and "A" do not), BALTA 1 each
    // year, VALEA 1,1,1,1,2: DEALU is the residence village; BALTA and VALEA are listed.
    registerOf({
        {"BALTA", 1, false, all("ION")},
        {"DEALU", 1, false, {"MARIA", "MARIA", "", "A", nullptr}},
        {"DEALU", 1, true, all("B"), "12345"},
        {"VALEA", 1, false, all("PETRU")},
        {"VALEA", 1, false, {nullptr, nullptr, nullptr, nullptr, "ANA"}},
        {"DEALU", 2, false, {nullptr, "GHEORGHE", "GHEORGHE", nullptr, nullptr}},
        {"VALEA", 3, false, {}},
        {"VALEA", 3, true, all("SC AGRO")},
        {"BALTA", 4, false, {}},
    });
    // While this object lives, the messages of the report are collected and can be read through
    // Shown(). It has to exist before the run, and the check for an empty list belongs inside its
    // lifetime.
    TErori::ScriptScope script;
    TStatistica s(*roles, *roles);
    const QString opened = run(s);
    ASSERT_FALSE(opened.isEmpty());
    // The dialog was cancelled, so the report opens where it was made: in the program folder,
    // under a name starting with "Rap".
    EXPECT_EQ(QFileInfo(opened).absolutePath(), roles->ProgDir);
    EXPECT_TRUE(QFileInfo(opened).fileName().startsWith(QStringLiteral("Rap")));
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());

    const auto cells = sheet1(opened);
    EXPECT_EQ(cells.value("B7"), QStringLiteral("s:") + roles->Identity.CountyName());
    // DEALU wins by its total over the five years: 2+2+1+1+1 = 7, against 6 for VALEA and 5 for
    // BALTA.
    EXPECT_EQ(cells.value("B8"), QStringLiteral("s:DEALU"));
    EXPECT_EQ(cells.value("B9"), QStringLiteral("s:12345"));
    // Row 17 adds up all the villages for type 1. For 2015 that is BALTA 1, DEALU 2 and VALEA 1,
    // so 4; for 2017 DEALU falls to 1 and the sum to 3.
    EXPECT_EQ(years(cells, 17), QStringLiteral("n:4 n:4 n:3 n:3 n:4"));
    EXPECT_EQ(years(cells, 18), QStringLiteral("n:2 n:2 n:1 n:1 n:1"));
    EXPECT_EQ(cells.value("A19"), QStringLiteral("s:BALTA"));
    EXPECT_EQ(years(cells, 19), QStringLiteral("n:1 n:1 n:1 n:1 n:1"));
    EXPECT_EQ(cells.value("A20"), QStringLiteral("s:VALEA"));
    EXPECT_EQ(years(cells, 20), QStringLiteral("n:1 n:1 n:1 n:1 n:2"));
    // Row 21 counts the type 2 household in DEALU only in 2016 and 2017, the two years in which it
    // has a named head.
    EXPECT_EQ(years(cells, 21), QStringLiteral("n:0 n:1 n:1 n:0 n:0"));
    // The last line holds 2 in every year, although just one of the type 3 and type 4 households
    // has named heads. It does not follow the yearly head names as the rows above do.
    EXPECT_EQ(years(cells, 22), QStringLiteral("n:2 n:2 n:2 n:2 n:2"));
    // The line numbers run on through the list: the two listed villages take 03 and 04, and the
    // two fixed lines after them move on to 05 and 06.
    for (const char* code : {"B19:s:03", "B20:s:04", "B21:s:05", "B22:s:06"}) {
        const QStringList c = QString::fromLatin1(code).split(QLatin1Char(':'));
        EXPECT_EQ(cells.value(c[0]), c[1] + QLatin1Char(':') + c[2]) << code;
    }
    EXPECT_EQ(cells.value("H19"), QString()) << "the detail marker is emptied";
}

TEST_F(Annex2, ResidenceVillageTiesSingleLocalityAndNoHeads)
{
    struct Case {
        const char* name;
        std::vector<House> houses;
        // The code is not tied to the residence village: in the tie case 777 stands on a DEALU
        // volume while BALTA is the village. Without a code in the register the cell shows dots.
        QString b9, row17, row18;
        QStringList listed;   // A19 ... in order
    };
    const Case cases[] = {
        // BALTA and VALEA tie at 5: the first by name is the village.
        {"tie",
         {{"BALTA", 1, false, all("ION")}, {"DEALU", 1, false, {"X", "X", "X", nullptr, nullptr}},
          {"VALEA", 1, false, all("PETRU")}, {"DEALU", 1, false, {}, "777"}},
         "s:777", "n:3 n:3 n:3 n:2 n:2", "n:1 n:1 n:1 n:1 n:1", {"DEALU", "VALEA"}},
        // One locality, without a code: nothing listed; the next two lines are "03" and "04".
        {"single", {{"DEALU", 1, false, all("ION")}, {"DEALU", 2, false, all("ANA")}},
         "s:........", "n:1 n:1 n:1 n:1 n:1", "n:1 n:1 n:1 n:1 n:1", {}},
        // No head with a name: the sums are empty texts (no value for the reader) and nothing
        // is listed.
        {"no heads", {{"DEALU", 1, false, {"", "A", "", "", ""}}, {"VALEA", 1, false, {}}},
         "s:........", "- - - - -", "- - - - -", {}},
    };
    TErori::ScriptScope script;
    // One TStatistica serves all the cases, so a count or a list left over from one run would show
    // up in the next.
    TStatistica s(*roles, *roles);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        registerOf(c.houses);
        const QString opened = run(s);
        ASSERT_FALSE(opened.isEmpty());
        const auto cells = sheet1(opened);
        EXPECT_EQ(cells.value("B9"), c.b9);
        EXPECT_EQ(years(cells, 17), c.row17);
        EXPECT_EQ(years(cells, 18), c.row18);
        const int n = int(c.listed.size());
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(cells.value(QStringLiteral("A%1").arg(19 + i)), QStringLiteral("s:") + c.listed[i]);
        // Line i stands in row i + 16. With two listed localities rows 19 to 22 read 03 to 06;
        // with none, rows 19 and 20 read 03 and 04.
        for (int i = 3; i <= n + 4; ++i)
            EXPECT_EQ(cells.value(QStringLiteral("B%1").arg(i + 16)), QStringLiteral("s:%1").arg(i, 2, 10, QLatin1Char('0')));
        // The two lines after the list keep their captions.
        EXPECT_TRUE(cells.value(QStringLiteral("A%1").arg(19 + n)).contains(QStringLiteral("alte localitati")));
        EXPECT_TRUE(cells.value(QStringLiteral("A%1").arg(20 + n)).contains(QStringLiteral("personalitate juridica")));
    }
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
}

// Each household is of another holder group, except 5, which is cancelled and shares type 1 with
// 1. The cell in which a value lands therefore shows which group it was counted for.
TEST_F(Annex2, HolderSheetsSumEachChapterPerYearAndHolderGroup)
{
    // 1 and 5 (cancelled) of type 1, 2 of type 2, 3 of type 3, 4 of type 4; 99 has no identification.
    registerOf({{"DEALU", 1, false, all("ION")},
                {"DEALU", 2, false, {}},
                {"DEALU", 3, false, {}},
                {"DEALU", 4, false, {}},
                {"DEALU", 1, true, {}}});
    const char* const chapters[] = {"Cap2a.dbf", "Cap3.dbf", "Cap4b1.dbf", "Cap5a.dbf", "Cap5b.dbf",
                                    "Cap7.dbf",  "Cap8.dbf", "Cap9.dbf"};
    // Areas in square metres come out as hectares: 12345 gives 1.2345. Cap4b1 holds hundredths of
    // a square metre, so 250000 is 2500 square metres, or 0.25 hectares.
    const std::vector<Record> records = {
        {"Cap2a.dbf", 1, 2016, {{"TOT1", 12345}}},
        {"Cap2a.dbf", 99, 2016, {{"TOT1", 10000}}},
        {"Cap3.dbf", 1, 2017, {{"S2", 0}}},
        {"Cap3.dbf", 3, 2017, {{"S1", 0}, {"S2", 20000}}},
        {"Cap3.dbf", 4, 2017, {{"S1", 50000}, {"S2", 30000}}},
        {"Cap4b1.dbf", 2, 2015, {{"S1", 250000}}},
        {"Cap5a.dbf", 1, 2015, {{"R1", 10}, {"T1", 2}, {"R14", 3}, {"T14", 4}}},
        {"Cap5b.dbf", 1, 2015,
         {{"S24", 20000}, {"N24", 9}, {"S25", 10000}, {"N25", 5}, {"S26", 30000}, {"N26", 6}, {"S27", 40000}}},
        {"Cap7.dbf", 2, 2019, {{"SEMI1", 3}, {"SEMII1", 4}}},
        {"Cap8.dbf", 5, 2018, {{"SEMI85", 2}}},
        {"Cap9.dbf", 1, 2015, {{"N61", 1}}},
    };
    clear(chapters);
    insert(records);
    TErori::ScriptScope script;
    TStatistica s(*roles, *roles);
    const QString opened = run(s);
    // Cleared straight after the run and before the first ASSERT, so that a failed check cannot
    // leave these rows for the next test.
    clear(chapters);
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());

    // "-" for a cell without value.
    const struct {
        int sheet;
        const char* cell;
        const char* value;
    } cases[] = {
        {2, "H6", "n:1.2345"},   // 2016, households of the locality; the orphan record does not count
        {2, "H7", "-"},          // a zero sum
        {2, "D6", "-"},          // years without records keep the template's cells
        {2, "T6", "-"},
        {4, "L6", "-"},
        {4, "N5", "n:5"},        // type 3 with 0 and type 4 with 5 in one cell
        {4, "N6", "n:5"},        // types 3 and 4 added up
        {7, "E6", "n:0.25"},     // hundredths of a square metre
        {10, "E6", "n:10"},      // bearing and young trees on their own rows
        {10, "E7", "n:2"},
        {10, "E32", "n:7"},      // the last species on one row
        {11, "E56", "n:2"},      // register item 24, area only
        {11, "E52", "n:1"},      // item 25
        {11, "E53", "n:5"},
        {11, "E54", "n:3"},      // item 26
        {11, "E55", "n:6"},
        {11, "E57", "n:4"},      // item 27
        {15, "AU8", "n:3"},      // 2019, persons from elsewhere, semesters I and II
        {15, "AV8", "n:4"},
        {16, "AI91", "n:2"},     // a cancelled household counts
        {16, "AJ91", "-"},
        {17, "D67", "n:1"},
    };
    // Each sheet is read once and kept, because every read starts a Python process.
    QMap<int, QMap<QString, QString>> sheets;
    for (const auto& c : cases) {
        if (!sheets.contains(c.sheet))
            sheets.insert(c.sheet, sheetCells(opened, c.sheet, 5, 186));
        EXPECT_EQ(sheets[c.sheet].value(QLatin1String(c.cell), QStringLiteral("-")), QLatin1String(c.value))
            << c.sheet << " " << c.cell;
    }
}

// These sheets are totals of the whole unit, so unlike the holder sheets they also count records
// whose household has no identification, such as 99.
TEST_F(Annex2, UnitTotalSheetsCountEveryRecordOfTheYear)
{
    registerOf({{"DEALU", 1, false, all("ION")}});
    const char* const chapters[] = {"Cap4a.dbf", "Cap5d.dbf", "Cap6.dbf", "Cap10a.dbf", "Cap10b.dbf"};
    clear(chapters);
    // 99 has no identification and counts here.
    insert({
        {"Cap6.dbf", 99, 2017, {{"S1", 12345}}},
        {"Cap6.dbf", 1, 2017, {{"S2", 5000}}},
        {"Cap10a.dbf", 1, 2015, {{"S1", 250}, {"C1", 1500}}},
        {"Cap10b.dbf", 1, 2015, {{"TS1", 500}, {"TC1", 6000}, {"POS1", 100}, {"POC1", 2000}, {"FOS1", 300}, {"FOC1", 4000}}},
        {"Cap4a.dbf", 1, 2015, {{"S171", 30000}, {"S172", 10000}, {"S173", 10000}, {"S174", 20000}, {"S181", 10000}}},
        {"Cap5d.dbf", 99, 2016, {{"S1", 10000}, {"S2", 20000}, {"S5", 30000}, {"S6", 40000}, {"S7", 50000}, {"S12", 60000}}},
    });
    TErori::ScriptScope script;
    TStatistica s(*roles, *roles);
    const QString opened = run(s);
    clear(chapters);
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());

    // A number, or "-" for a cell without value.
    const struct {
        int sheet;
        const char* cell;
        const char* value;
    } cases[] = {
        {14, "G6", "1"},   {14, "H6", "23.45"},   // whole hectares and the ares left
        {14, "G7", "-"},   {14, "H7", "50"},
        {14, "C6", "-"},   {14, "E6", "-"},       // years without records
        {18, "C6", "2.5"}, {18, "D6", "1.5"},
        {19, "C7", "5"},   {19, "D7", "6"},       // total, nitrogen empty, potassium, phosphate
        {19, "E7", "-"},   {19, "G7", "1"},   {19, "H7", "2"},  {19, "I7", "3"},  {19, "J7", "4"},
        {21, "C178", "3"}, {21, "C179", "2"}, {21, "C180", "-"},
        {28, "F8", "1"},   {28, "F9", "-"},   {28, "F10", "2"}, {28, "F13", "4"}, {28, "F14", "3"},
        {28, "F15", "6"},
    };
    // Sheet 14 splits an area: 12345 square metres are 1 hectare and 23.45 ares, while 5000 are 50
    // ares and leave the hectares empty. On sheet 28 the order is crossed: S5 (3) is in F14 and S6
    // (4) in F13.
    QMap<int, QMap<QString, QString>> sheets;
    for (const auto& c : cases) {
        if (!sheets.contains(c.sheet))
            sheets.insert(c.sheet, sheetCells(opened, c.sheet, 6, 181));
        const QString got = sheets[c.sheet].value(QLatin1String(c.cell), QStringLiteral("-"));
        if (QLatin1String(c.value) == QLatin1String("-")) {
            EXPECT_EQ(got, QStringLiteral("-")) << c.sheet << " " << c.cell;
        } else {
            // A text would turn into 0 in the conversion below and give a misleading message, so
            // the kind is checked first.
            ASSERT_TRUE(got.startsWith(QStringLiteral("n:"))) << c.sheet << " " << c.cell << " " << got.toStdString();
            // Compared with a tolerance, because values such as 23.45 come out of a division and
            // have no exact binary form.
            EXPECT_NEAR(got.mid(2).toDouble(), QByteArray(c.value).toDouble(), 1e-9) << c.sheet << " " << c.cell;
        }
    }
}

TEST_F(Annex2, ParcelAndBuildingListsOneRowPerParcelAndOneBlockPerBuildingGroup)
{
    REQUIRE_READER(soffice, "soffice");
    registerOf({{"DEALU", 1, false, all("ION")}, {"DEALU", 2, false, {}}, {"DEALU", 4, false, {}}});
    const char* const chapters[] = {"Cap2b.dbf", "Cap11.dbf"};
    clear(chapters);
    // k picks the numbered group of columns in the record: with 2 the area goes to SUPRAF2, the
    // type to TIP2 and the year of completion to ANULT2. The record itself carries no year.
    const auto building = [](int id, const char* address, int k, double area, const char* type, int done) {
        return Record{"Cap11.dbf", id, 0,
                      {{QStringLiteral("ADRESA"), QString::fromLatin1(address)}, {QStringLiteral("ZONA"), QStringLiteral("I")},
                       {QStringLiteral("SUPRAF%1").arg(k), area}, {QStringLiteral("TIP%1").arg(k), QString::fromLatin1(type)},
                       {QStringLiteral("ANULT%1").arg(k), done}}};
    };
    // The two STR A buildings agree in everything but the area, so they must share one block with
    // 40 + 60 = 100. The other two differ in address and get blocks of their own.
    std::vector<Record> records = {
        {"Cap2b.dbf", 1, 2016,
         {{"RAND", 1}, {"SUPIN", 2345}, {"NRTARLA", QStringLiteral("12")}, {"NRPARC", QStringLiteral("7")}, {"CATEG", 0}}},
        {"Cap2b.dbf", 1, 2016, {{"RAND", 2}, {"SUPEX", 10000}, {"CATEG", 12}}},
        {"Cap2b.dbf", 2, 2015, {{"RAND", 1}, {"SUPIN", 5000}, {"CATEG", 3}}},
        building(1, "STR A", 1, 40, "C1", 1990),
        building(1, "STR A", 1, 60, "C1", 1990),
        building(2, "STR B", 2, 30, "P", 0),
        building(3, "STR C", 3, 20, "S", 2001),
    };
    clear(chapters);
    insert(records);
    TErori::ScriptScope script;
    TStatistica s(*roles, *roles);
    // Sets the year of the parcel list, which also appears in its heading. Household 2 has its
    // parcel in 2015, so the list must end after the two parcels of 2016.
    s.Year = QStringLiteral("2016");
    const QString opened = run(s);
    clear(chapters);
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());

    TempDir out;
    const QString lo = out.file(QStringLiteral("lo"));
    QDir().mkpath(lo);
    QByteArray err;
    // The report is passed through LibreOffice so that formula cells have a calculated value,
    // which the reader is then asked for in place of the formula.
    ASSERT_EQ(testsupport::libreOfficeConvert(soffice, opened, QStringLiteral("xlsx"), lo, &err), 0) << err.constData();
    const QString recalculated = lo + QLatin1Char('/') + QFileInfo(opened).fileName();

    // "-" for a cell without value.
    const struct {
        int sheet;
        const char* cell;
        const char* value;
    } cases[] = {
        {3, "A3", "s:ANUL 2016"}, {3, "A8", "s:12/7"},  {3, "C8", "n:0.2345"}, {3, "D8", "-"},
        {3, "I8", "s:Teren arabil"}, {3, "E9", "n:1"}, {3, "I9", "s:Teren arabil"}, {3, "A10", "-"},
        // like buildings make one block; the holder group's column and the total column
        {20, "A8", "s:DEALU, STR A"}, {20, "B8", "s:I"}, {20, "D8", "n:1"}, {20, "D10", "n:3"},
        {20, "F8", "n:100"}, {20, "E8", "n:100"}, {20, "F9", "s:C1"}, {20, "E9", "s:C1"},
        {20, "F10", "n:1990"}, {20, "E10", "n:1990"},
        // a type 2 household in its column; a year of completion 0 leaves both cells empty
        {20, "A11", "s:DEALU, STR B"}, {20, "D11", "n:4"}, {20, "K11", "n:30"}, {20, "I11", "n:30"},
        {20, "K12", "s:P"}, {20, "I12", "s:P"}, {20, "K13", "-"}, {20, "I13", "-"},
        // a type 4 household in the legal-entity column
        {20, "D16", "n:9"}, {20, "P14", "n:20"}, {20, "M14", "n:20"}, {20, "P15", "s:S"}, {20, "A17", "-"},
    };
    QMap<int, QMap<QString, QString>> sheets;
    for (const auto& c : cases) {
        if (!sheets.contains(c.sheet))
            sheets.insert(c.sheet, sheetCells(recalculated, c.sheet, 3, 20, true));
        EXPECT_EQ(sheets[c.sheet].value(QLatin1String(c.cell), QStringLiteral("-")), QLatin1String(c.value))
            << c.sheet << " " << c.cell;
    }
    // Every block keeps the address and zone merges of the template's block.
    QByteArray merges;
    // Merges are read from the report as it was opened, not from the converted copy, so they show
    // what the report itself wrote.
    ASSERT_EQ(testsupport::run(testsupport::debianPython(), {kChecker, QStringLiteral("merged"), opened, QStringLiteral("20")},
                               &merges, &err),
              0)
        << err.constData();
    const QStringList ranges = QString::fromUtf8(merges).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A block is three rows high: area, type and year of completion. Three blocks from row 8 on
    // therefore end at rows 10, 13 and 16.
    for (const char* r : {"A8:A10", "B8:B10", "A11:A13", "B11:B13", "A14:A16", "B14:B16"})
        EXPECT_TRUE(ranges.contains(QLatin1String(r))) << r << " " << merges.constData();
}

TEST_F(Annex2, AmountCellIsEmptyTextForZeroAndTheNumberOtherwise)
{
    TempDir out;
    const QString model = out.file(QStringLiteral("model.xlsx"));
    ASSERT_TRUE(TForm1Routines::SaveResource(QStringLiteral("ANEXA2"), QStringLiteral("MODEL"), model));
    TExportXLSModel x(*roles);
    ASSERT_TRUE(x.OpenTemplate(model));
    x.SelectSheet(2);
    // 0.004 must come through unrounded, and -0.0 must count as zero, because it compares equal to
    // 0.
    const struct {
        double value;
        const char* text;   // the cell's text; a number keeps its value too
    } cases[] = {{0, ""}, {0.004, "0.004"}, {-0.0, ""}, {12345.6789, "12345.6789"}};
    for (const auto& c : cases) {
        // A number is put in first, so the zero cases show that the old value is really replaced
        // and not just left alone.
        x.XCell.setNumber(6, 4, 99);
        annex2::WriteAmountCell(x, 6, 4, c.value);
        const QVariant cell = x.XCell.cell(6, 4);
        EXPECT_EQ(x.XCell.cellText(6, 4), QLatin1String(c.text)) << c.value;
        // Zero must not be stored as a number at all. The comparison also holds for -0.0, so both
        // zeros take this branch.
        if (c.value == 0)
            EXPECT_NE(cell.typeId(), QMetaType::Double) << cell.typeName();
        else
            EXPECT_EQ(cell, QVariant(c.value)) << cell.typeName();
    }
}

TEST_F(Annex2, SaveDialogMovesReplacesOnlyWhenAskedAndSaysWhereAFailedMoveLeftTheReport)
{
    registerOf({{"DEALU", 1, false, all("ION")}});
    TempDir out;
    const QString chosen = out.file(QStringLiteral("Anexa.xlsx"));
    // The same object is used in all the steps below, since its dialog remembers the file chosen
    // last.
    TStatistica s(*roles, *roles);
    {
        TErori::ScriptScope script;
        EXPECT_EQ(run(s, [&](QFileDialog& d) { choose(d, chosen); }), chosen);
        EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
        EXPECT_EQ(sheet1(chosen).value("B8"), QStringLiteral("s:DEALU"));
    }
    {
        // An existing file stays when the operator does not want it replaced.
        TErori::ScriptScope script;
        testsupport::writeFile(chosen, "keep");
        // The reply has to be set before the run, because the question is asked inside it.
        TErori::Instance().Answer(TErori::mrNo);
        QStringList offered;
        const QString opened = run(s, [&](QFileDialog& d) {
            // Read before choose() types a name, so it shows what the dialog offered by itself.
            offered = d.selectedFiles();
            choose(d, chosen);
        });
        // The dialog offers the last choice again.
        EXPECT_EQ(offered, QStringList{chosen});
        // After a No the report is not lost: it stays in the program folder under its first name
        // and is opened from there.
        EXPECT_TRUE(opened.startsWith(roles->ProgDir + QStringLiteral("/Rap"))) << opened.toStdString();
        EXPECT_EQ(testsupport::readFile(chosen), QByteArray("keep"));
        ASSERT_EQ(TErori::Instance().Shown().size(), 1);
        EXPECT_TRUE(TErori::Instance().Shown()[0].text.contains(QStringLiteral("exista!\rIl inlocuim?")));
        TErori::Instance().Answer(TErori::mrYes);
        EXPECT_EQ(run(s, [&](QFileDialog& d) { choose(d, chosen); }), chosen);
        EXPECT_NE(testsupport::readFile(chosen), QByteArray("keep"));
    }
    {
        // A folder that cannot take the file (a plain file stands where it should be).
        TErori::ScriptScope script;
        // A plain file named "locked" takes the place of the folder, so nothing can be created
        // below it, whatever rights the user has.
        testsupport::writeFile(out.file(QStringLiteral("locked")), "x");
        const QString impossible = out.file(QStringLiteral("locked/Anexa.xlsx"));
        const QString opened = run(s, [&](QFileDialog& d) { choose(d, impossible); });
        EXPECT_TRUE(QFileInfo(opened).fileName().startsWith(QStringLiteral("Rap")));
        EXPECT_TRUE(QFileInfo::exists(opened));
        ASSERT_EQ(TErori::Instance().Shown().size(), 1);
        const QString text = TErori::Instance().Shown()[0].text;
        // The message must name both places: the one that could not be written and the one where
        // the report still is.
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(impossible))) << text.toStdString();
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(opened))) << text.toStdString();
    }
}

TEST_F(Annex2, AMissingTableIsShownAndTheWorkbookMadeSoFarIsStillOffered)
{
    registerOf({{"DEALU", 1, false, all("ION")}});
    // Dropped by the table layer: a file still open is not removed otherwise on Windows.
    dbf::drop(roles->DataDir + QStringLiteral("/Cap1.dbf"));
    {
        TErori::ScriptScope script;
        TStatistica s(*roles, *roles);
        const QString opened = run(s);
        roles->CreateTables();   // for the tests after this one, whatever stops it
        ASSERT_FALSE(opened.isEmpty());
        ASSERT_EQ(TErori::Instance().Shown().size(), 1);
        EXPECT_EQ(TErori::Instance().Shown()[0].title, QStringLiteral("Anexa 2"));
        const auto cells = sheet1(opened);
        EXPECT_EQ(cells.value("B9"), QStringLiteral("s:........"));
        // The template's marker is still in the cell, which shows that the filling stopped before
        // the counts. The workbook is offered all the same.
        EXPECT_EQ(cells.value("C17"), QStringLiteral("s:#A1_1"));
    }
}

TEST_F(Annex2, MenuEntryRunsTheReport)
{
    registerOf({{"DEALU", 1, false, all("ION")}});
    // Sets the static hook in TForm3 that the menu entry goes through, so it has to come before
    // the entry is triggered.
    ConnectAnnex2();
    {
        TErori::ScriptScope script;
        TForm3 main;
        // The form gets plain pointers; the fixture goes on owning the roles object, which
        // outlives the form in this block.
        main.Log = roles.get();
        main.Routines = roles.get();
        QAction* entry = mainmenus::Entry(main.PopupMenu1, {QStringLiteral("Tabele centralizatoare - Anexa 2")});
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(mainmenus::Connected(entry));
        desktop.opened.clear();
        // The menu makes its own report object, which the test cannot reach, so the dialog is
        // found by its object name once it is the active modal window. It must be set up before
        // trigger(), which returns only after the dialog closes.
        testsupport::whenActiveModal([](QWidget* w) { return w->objectName() == QLatin1String("Save2"); },
                                     [](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
        entry->trigger();
        ASSERT_EQ(desktop.opened.size(), 1);
        EXPECT_EQ(sheet1(desktop.opened[0]).value("B8"), QStringLiteral("s:DEALU"));
    }
    // The hook is static and would outlive this test, so it is taken off again for the tests that
    // follow.
    TForm3::OpenAnnex2 = nullptr;
}

} // namespace
