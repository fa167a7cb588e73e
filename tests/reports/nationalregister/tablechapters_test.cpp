// The table chapters 2a and 3 to 10b on a small hand-made register.
#include "reports/nationalregister/exportrun.h"
#include "reports/nationalregister/passes.h"
#include "reports/nationalregister/rantext.h"

#include "platform/ui/progresswindow.h"
#include "core/rowtitles.h"

#include "handmade_register.h"

#include "common/startup_roles.h"
#include "common/test_support.h"

#include <QDir>
#include <QMap>
#include <QPair>
#include <QProgressBar>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>

using testsupport::TempDir;

namespace {

const QString kFixtures = QStringLiteral(TEST_FIXTURES "/nationalregister/");
// In the order of the export passes. Chapter 9 is listed although it gets no file, so the tests
// that walk this list allow for it.
const QStringList kTableChapters = {"2a", "3", "4a", "4a1", "4b1", "4b2", "4c", "5a", "5b",
                                    "5c", "5d", "6",  "7",  "8",   "9",   "10a", "10b"};

// A missing attribute and an empty one both give an empty string.
QString attr(pugi::xml_node n, const char* name)
{
    return QString::fromUtf8(n.attribute(name).value());
}

// Element paths with their attribute names in order, geometry left out.
void shape(pugi::xml_node node, const QString& parent, QSet<QString>& out)
{
    for (pugi::xml_node c : node.children()) {
        // Skipping the geometry element also skips all that lies below it.
        if (c.type() != pugi::node_element || QLatin1String(c.name()) == QLatin1String("referintaGeoXml"))
            continue;
        const QString path = parent + QLatin1Char('/') + QString::fromUtf8(c.name());
        QStringList names;
        for (pugi::xml_attribute a : c.attributes())
            names << QString::fromUtf8(a.name());
        // An element nrARI with the single attribute value gives a path ending in "nrARI(value)".
        // Being a set, out holds equal rows once, so two documents may differ in their number of
        // rows and still have the same shape.
        out.insert(path + QLatin1Char('(') + names.join(QLatin1Char(',')) + QLatin1Char(')'));
        shape(c, path, out);
    }
}

// The value elements' names under each row element, one entry per distinct order.
QSet<QString> valueOrders(pugi::xml_node chapter)
{
    QSet<QString> orders;
    for (pugi::xml_node row : chapter.children()) {
        QStringList names;
        for (pugi::xml_node v : row.children())
            if (QLatin1String(v.name()) != QLatin1String("referintaGeoXml"))
                names << QString::fromUtf8(v.name());
        // A chapter whose rows all hold ares and then hectares gives the single entry
        // "nrARI,nrHA"; a row in another order would add a second.
        orders.insert(names.join(QLatin1Char(',')));
    }
    return orders;
}

// Walks of chapter 5c over many households, each in a year of its own: record numbers at
// which the progress bar steps.
const struct Walk {
    int year;
    int records;
    QList<int> steps;
} kWalks[] = {{2015, 99, {}}, {2018, 100, {100}}, {2019, 250, {100, 200}}};

// Takes the first element under anRaportare, whatever its name. A missing level gives an empty
// node and no crash, as pugixml passes null nodes on. The result points into doc, which must
// outlive it.
pugi::xml_node chapterOf(const pugi::xml_document& doc)
{
    return doc.document_element().child("BODY").child("gospodarie").child("anRaportare").first_child();
}

// The suite shares one register and one export of 2017. Tests that run further exports write to
// folders of their own, and the one that adds records uses another year and new households, so the
// files of the shared export stay as they are.
class TableChapters : public ranfixture::HandMadeRegister<TableChapters> {
protected:
    static void SetUpTestSuite()
    {
        MakeRegister();

        household(11, "");
        household(12, "DA");   // cancelled
        household(13, "");     // records of another year only
        // 152525 is 15 hectares of 10000 and 2525 left over, which is 25.25 ares. TOT1 is the sum
        // of ALTE1 and LOC1; INTRA1 and EXTRA1 are set although the expected row has no element
        // for them.
        record("Cap2a.dbf", 11, 2017,
               {{"ALTE1", 152525}, {"LOC1", 10000}, {"TOT1", 162525}, {"INTRA1", 5}, {"EXTRA1", 7}, {"TOT18", 1}});
        // A record with no amounts at all still has to give a full chapter;
        // AZeroRecordGivesEveryRowAndValue reads it.
        record("Cap3.dbf", 11, 2017, {});
        record("Cap3.dbf", 15, 2017, {{"S1", 5}});   // no identification row
        record("Cap4a.dbf", 11, 2017, {{"S1", 152525}, {"S2", -2525}, {"S4", 1}, {"S181", 10000}});
        record("Cap4a.dbf", 12, 2017, {{"S1", 5}});
        record("Cap4a.dbf", 13, 2016, {{"S1", 5}});
        // S23 stays unset, yet row 23 is expected as 2, so that row cannot be a plain copy of its
        // column.
        record("Cap4b1.dbf", 11, 2017, {{"S1", 150}, {"S2", 150}});
        // Two half square metres of vegetables: each row goes out as 1, so their total as 2.
        record("Cap4c.dbf", 11, 2017, {{"S1", 100}, {"S2", 50}, {"S3", 50}});
        record("Cap5b.dbf", 11, 2017, {{"S1", 20000}, {"N1", 12}});
        // Row 26 is the total, stored here at odds with row 25: it must come out as stored, 9
        // hectares and 99.99 ares, and not as the 3 hectares of row 25.
        record("Cap6.dbf", 11, 2017, {{"S25", 30000}, {"S26", 99999}});
        // The two columns differ so that the value written shows which semester was chosen.
        record("Cap7.dbf", 11, 2017, {{"SEMI1", 3}, {"SEMII1", 5}});
        record("Cap8.dbf", 11, 2017, {{"SEMI85", 4}, {"SEMII85", 6}});
        // S1 is in hundredths of a hectare, so 7 rounds to 0; C1 is in thousandths, so 1500 is 1.5
        // and rounds to 2.
        record("Cap10a.dbf", 11, 2017, {{"S1", 7}, {"C1", 1500}});
        // The register's totals of row 3 (wheat) and row 16 and of the groups above them; rounded
        // one by one they would not add up.
        record("Cap10b.dbf", 11, 2017,
               {{"AZS3", 150}, {"FOS3", 150}, {"POC3", 1500}, {"TS3", 300}, {"TC3", 1500}, {"AZC16", 2500}, {"TC16", 2500},
                {"AZS2", 150}, {"FOS2", 150}, {"POC2", 1500}, {"TS2", 300}, {"TC2", 1500}, {"AZC15", 2500}, {"TC15", 2500},
                {"AZS1", 150}, {"FOS1", 150}, {"POC1", 1500}, {"AZC1", 2500}, {"TS1", 300}, {"TC1", 4000}});
        // These chapters get a bare record so that each has a file for household 11.
        for (const QString& c : {QStringLiteral("4a1"), QStringLiteral("4b2"), QStringLiteral("5a"),
                                 QStringLiteral("5c"), QStringLiteral("5d")})
            record(("Cap" + c + ".dbf").toLatin1().constData(), 11, 2017, {});
        // Cap9 holds no record of the year.
        record("Cap7.dbf", 11, 2015, {{"SEMI1", 8}, {"SEMII1", 9}});
        record("Cap8.dbf", 11, 2015, {{"SEMI85", 10}, {"SEMII85", 11}});
        // Two records of one household in one year, in this order.
        household(14, "");
        // As the first record gives 1 are and the second 2 hectares, the file shows which of them
        // was written last.
        record("Cap5d.dbf", 14, 2018, {{"S2", 100}});
        record("Cap5d.dbf", 14, 2018, {{"S2", 20000}});
        // Households 1001 to 1250; each walk below uses as many of them as it has records, counted
        // from the first.
        for (int n = 1; n <= 250; ++n)
            household(1000 + n, "");
        for (const Walk& w : kWalks)
            for (int n = 1; n <= w.records; ++n)
                record("Cap5c.dbf", 1000 + n, w.year, {{"S1", n}});

        TStatistica s(*roles, *roles);
        s.Year = QStringLiteral("2017");
        s.ExportDir = exportDir;
        s.InitDocumentIds();
        bool table = false;
        for (const auto& p : TStatistica::Passes()) {
            // The flag comes on at chapter 2a and stays on, so the passes from there up to 10b run
            // in list order. This relies on the list keeping those two as its ends. The break
            // follows the call, so 10b is still run.
            table = table || QLatin1String(p.Code) == QLatin1String("CAP2a");
            // An entry may have no function to run, and calling an empty one would throw.
            if (table && p.Run)
                p.Run(s);
            if (QLatin1String(p.Code) == QLatin1String("CAP10b"))
                break;
        }
        // Waits for the writer threads, without which the tests could find files missing or half
        // written.
        s.FinishWrites();
    }

    static void household(int idid, const char* cancelled)
    {
        insert("Identificare.dbf", {{"IDID", idid}, {"IDVOL", 1}, {"POZ", idid}, {"ANULAT", cancelled}});
    }
    // The map is taken by value, so adding the household and the year leaves the caller's map
    // alone. Columns not given are the ones the tests expect as 0.
    static void record(const char* table, int idid, int year, QVariantMap columns)
    {
        columns.insert(QStringLiteral("IDID"), idid);
        columns.insert(QStringLiteral("ANUL"), year);
        insert(table, columns);
    }
    static QString file(const QString& folder, const QString& chapter, int idid)
    {
        return folder + QStringLiteral("/CAP") + chapter + QLatin1Char('/') + QString::number(idid) + QStringLiteral(".xml");
    }
    // A failed load is reported but does not stop the test; the caller then gets an empty node and
    // its own checks fail too. The returned node is valid as long as doc is.
    static pugi::xml_node load(pugi::xml_document& doc, const QString& chapter, int idid = 11,
                               const QString& folder = exportDir)
    {
        const QString f = file(folder, chapter, idid);
        EXPECT_TRUE(doc.load_file(f.toLocal8Bit().constData())) << f.toStdString();
        return chapterOf(doc);
    }
    // "element=value" of the value elements of row i.
    static QStringList values(pugi::xml_node chapter, int i)
    {
        QStringList out;
        int n = 0;
        // Rows are counted from 1, like codRand. A row number beyond the last gives an empty list.
        for (pugi::xml_node row : chapter.children())
            if (++n == i)
                for (pugi::xml_node v : row.children())
                    out << QString::fromUtf8(v.name()) + QLatin1Char('=') + attr(v, "value");
        return out;
    }

};


TEST(TableChapterValues, Conversions)
{
    const struct {
        double v;
        const char* ares;
        const char* hectares;
    } areas[] = {{152525, "25.25", "15"}, {10000, "0", "1"}, {1, "0.01", "0"},
                 {0, "0", "0"},           {2525, "25.25", "0"}, {-2525, "-25.25", "0"}, {-152525, "-25.25", "-15"}};
    // The two texts split one amount: whole hectares, cut towards zero, and the rest in ares. Both
    // parts keep the sign, so -152525 gives -15 and -25.25, but a zero part is written "0", never
    // "-0".
    for (const auto& a : areas) {
        EXPECT_EQ(rantext::AresText(a.v), QLatin1String(a.ares)) << a.v;
        EXPECT_EQ(rantext::HectaresText(a.v), QLatin1String(a.hectares)) << a.v;
    }
    EXPECT_EQ(rantext::WholeText(7.9), QStringLiteral("7"));
    EXPECT_EQ(rantext::WholeText(-7.9), QStringLiteral("-7"));
    // Whole numbers for the server: halves away from zero, after the noise of the conversion.
    const struct {
        double v;
        const char* text;
    } rounded[] = {{143.69, "144"}, {6.24, "6"}, {2.5, "3"}, {-2.5, "-3"}, {0.4999, "0"}, {1.2345 * 10000, "12345"},
                   {14369.0 / 100, "144"}, {2500.0 / 1000, "3"}, {0.35 * 10000, "3500"}};
    // 1.2345 * 10000 may land just beside 12345 in binary, while 2500.0 / 1000 is exactly 2.5 and
    // goes up to 3.
    for (const auto& r : rounded)
        EXPECT_EQ(rantext::RoundedText(r.v), QLatin1String(r.text)) << r.v;
    EXPECT_EQ(rantext::TrimBlanks(QStringLiteral("    - grau\t")), QStringLiteral("- grau"));
}

TEST_F(TableChapters, OnlyHouseholdsWithARecordOfTheYearGetAFile)
{
    for (const QString& c : kTableChapters) {
        const QStringList files = QDir(exportDir + QStringLiteral("/CAP") + c).entryList(QDir::Files);
        // Household 12 is cancelled, 13 has a record of 2016 only, and 15 has no identification
        // row, so 11 alone remains.
        EXPECT_EQ(files, c == QLatin1String("9") ? QStringList() : QStringList{QStringLiteral("11.xml")}) << c.toStdString();
    }
    // Needed because listing a folder that does not exist also gives an empty list: the folder is
    // made even when no household has a record.
    EXPECT_TRUE(QDir(exportDir + QStringLiteral("/CAP9")).exists());
}

TEST_F(TableChapters, ChapterElementRowsAndValues)
{
    pugi::xml_document doc;
    pugi::xml_node c = load(doc, QStringLiteral("4a"));
    EXPECT_EQ(QString::fromUtf8(c.name()), QStringLiteral("capitol_4a"));
    EXPECT_EQ(attr(c, "codCapitol"), QStringLiteral("CAP4a"));
    EXPECT_EQ(attr(c.parent(), "an"), QStringLiteral("2017"));
    EXPECT_EQ(attr(c.parent().parent(), "identificator"), QStringLiteral("11"));
    // The record sets only four amounts, so the number of rows comes from the chapter and not from
    // what is stored.
    EXPECT_EQ(std::distance(c.children().begin(), c.children().end()), 181);
    EXPECT_EQ(values(c, 1), QStringList({"nrARI=25.25", "nrHA=15"}));
    // The stored -2525 is less than a hectare, so the sign shows in the ares alone.
    EXPECT_EQ(values(c, 2), QStringList({"nrARI=-25.25", "nrHA=0"}));
    EXPECT_EQ(values(c, 4), QStringList({"nrARI=0.01", "nrHA=0"}));
    EXPECT_EQ(values(c, 181), QStringList({"nrARI=0", "nrHA=1"}));
    const pugi::xml_node last = c.last_child();
    EXPECT_EQ(attr(last, "codNomenclator"), QStringLiteral("181"));
    EXPECT_EQ(attr(last, "codRand"), QStringLiteral("181"));
    pugi::xml_document d6;
    // Makes sure that the title really begins with blanks; otherwise the next check would pass
    // without any trimming.
    EXPECT_EQ(chapters::ChapterRowTitles(QStringLiteral("Cap6S")).value(1), QStringLiteral("    - grau"));
    EXPECT_EQ(attr(load(d6, QStringLiteral("6")).first_child().next_sibling(), "denumire"), QStringLiteral("- grau"));

    const struct {
        const char* chapter;
        int rows;
        int row;
        QStringList values;
    } cases[] = {
        {"2a", 18, 1, {"altelocARI=25.25", "altelocHA=15", "localARI=0", "localHA=1", "totalARI=25.25", "totalHA=16"}},
        {"2a", 18, 18, {"altelocARI=0", "altelocHA=0", "localARI=0", "localHA=0", "totalARI=0.01", "totalHA=0"}},
        {"3", 17, 17, {"nrARI=0", "nrHA=0"}},
        {"4b1", 23, 1, {"nrMP=2"}},
        {"4b1", 23, 23, {"nrMP=2"}},
        {"4c", 27, 1, {"nrMP=2"}},
        {"4c", 27, 2, {"nrMP=1"}},
        {"5b", 27, 1, {"nrARI=0", "nrHA=2", "nrPomiPeRod=12"}},
        {"6", 26, 25, {"nrARI=0", "nrHA=3"}},
        {"6", 26, 26, {"nrARI=99.99", "nrHA=9"}},
        {"10a", 11, 1, {"nrHA=0", "nrKG=2"}},
        {"10b", 20, 3,
         {"nrHAazotoase=2", "nrHAfosfatice=2", "nrHApotasice=0", "nrKGazotoase=0", "nrKGfosfatice=0", "nrKGpotasice=2",
          "totalHA=4", "totalKG=2"}},
        {"10b", 20, 16,
         {"nrHAazotoase=0", "nrHAfosfatice=0", "nrHApotasice=0", "nrKGazotoase=3", "nrKGfosfatice=0", "nrKGpotasice=0",
          "totalHA=0", "totalKG=3"}},
        {"10b", 20, 1,
         {"nrHAazotoase=2", "nrHAfosfatice=2", "nrHApotasice=0", "nrKGazotoase=3", "nrKGfosfatice=0", "nrKGpotasice=2",
          "totalHA=4", "totalKG=5"}},
    };
    for (const auto& k : cases) {
        pugi::xml_document d;
        pugi::xml_node ch = load(d, QLatin1String(k.chapter));
        EXPECT_EQ(std::distance(ch.children().begin(), ch.children().end()), k.rows) << k.chapter;
        // In row 3 of 10b, 150 is 1.5 and gives 2 for both nitrogen and phosphate, so the total
        // must be 4, where the stored 300 would give 3. In row 1 the kilograms 2.5 and 1.5 give 3
        // and 2, so the total is 5 and not the 4 of the stored 4000.
        EXPECT_EQ(values(ch, k.row), k.values) << k.chapter << " " << k.row;
    }
}

TEST_F(TableChapters, AZeroRecordGivesEveryRowAndValue)
{
    pugi::xml_document doc;
    const pugi::xml_node c = load(doc, QStringLiteral("3"));
    int rows = 0;
    for (pugi::xml_node row : c.children()) {
        ++rows;
        EXPECT_EQ(attr(row, "codRand"), QString::number(rows));
        EXPECT_FALSE(attr(row, "denumire").isEmpty());
        // The counter serves as both expected codRand and row index, so the codes must run from 1
        // without a gap.
        EXPECT_EQ(values(c, rows), QStringList({"nrARI=0", "nrHA=0"}));
    }
    EXPECT_EQ(rows, 17);
}

// The clock's month decides, not the working year: June 30 still gives semester 1 and July 1 gives
// 2, and an export of 2017 made in January 2030 gives 1 again.
TEST_F(TableChapters, SemesterChosenByTheMonthOfTheExport)
{
    const struct {
        QDate day;
        const char* year;
        const char* semester;
        const char* first;
        const char* last;
    } cases[] = {{QDate(2017, 6, 30), "2017", "1", "nrCapete=3", "nrCapete=4"},
                 {QDate(2017, 7, 1), "2017", "2", "nrCapete=5", "nrCapete=6"},
                 {QDate(2030, 1, 2), "2017", "1", "nrCapete=3", "nrCapete=4"},
                 {QDate(2019, 7, 1), "2015", "2", "nrCapete=9", "nrCapete=11"}};
    for (const auto& k : cases) {
        const QDate day = k.day;
        // The day is captured by value, so the clock stays usable after this turn of the loop
        // ends.
        roles->Clock = [day] { return QDateTime(day, QTime(12, 0)); };
        // Day and year together name the folder, so no case can read the files of another.
        const QString folder = dir->file(QStringLiteral("sem") + day.toString(Qt::ISODate) + QLatin1String(k.year));
        TStatistica s(*roles, *roles);
        s.Year = QLatin1String(k.year);
        s.ExportDir = folder;
        s.InitDocumentIds();
        ranpasses::TableChapterPass(s, QStringLiteral("7"));
        ranpasses::TableChapterPass(s, QStringLiteral("8"));
        s.FinishWrites();
        for (const char* chapter : {"7", "8"}) {
            pugi::xml_document doc;
            const pugi::xml_node c = load(doc, QLatin1String(chapter), 11, folder);
            EXPECT_STREQ(c.first_attribute().name(), "semestru");
            EXPECT_EQ(attr(c, "semestru"), QLatin1String(k.semester));
            const int rows = int(std::distance(c.children().begin(), c.children().end()));
            // The std::string makes this a comparison of text; two plain char pointers would be
            // compared by address.
            EXPECT_EQ(rows, chapter == std::string("7") ? 121 : 85);
            // Chapter 7 is checked at its first row and chapter 8 at its last, the rows for which
            // amounts are stored.
            EXPECT_EQ(values(c, chapter == std::string("7") ? 1 : 85), QStringList{QLatin1String(chapter == std::string("7") ? k.first : k.last)});
        }
    }
    // The roles are shared by the suite, so later tests must not be left with the last case's
    // clock.
    roles->Clock = [] { return QDateTime(QDate(2019, 5, 15), QTime(9, 7, 3)); };
}

TEST_F(TableChapters, ProgressStepsWhenTheWalkReachesEveryHundredthRecord)
{
    QProgressBar* bar = TContor::Instance().Bar;
    for (const Walk& w : kWalks) {
        TStatistica s(*roles, *roles);
        s.Year = QString::number(w.year);
        s.ExportDir = dir->file(QStringLiteral("walk") + s.Year);
        s.InitDocumentIds();
        QList<int> steps;
        const auto watch = QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) {
            // Setting the bar back to 0 also signals a change and is not a step. For the others,
            // the record number at that moment is noted.
            if (v > 0)
                steps << s.ChapterRows.RecNo();
        });
        ranpasses::TableChapterPass(s, QStringLiteral("5c"));
        s.FinishWrites();
        // The bar outlives this turn of the loop, while the handler refers to steps and s, which
        // do not.
        QObject::disconnect(watch);
        // Whole division: 99 records give 0, 100 give 1 and 250 give 2, so a last incomplete
        // hundred has no step.
        EXPECT_EQ(bar->maximum(), w.records / 100) << w.records;
        EXPECT_EQ(steps, w.steps) << w.records;
        EXPECT_EQ(QDir(s.ExportDir + QStringLiteral("/CAP5c")).entryList(QDir::Files).size(), w.records);
        EXPECT_FALSE(TContor::Instance().isVisible());
    }
}

// Two records of one household in the working year: each is written under the same name,
// the file keeps the later one. The documents go to several writer threads, so the pass runs
// often enough for a write out of order to show.
TEST_F(TableChapters, TwoRecordsOfAHouseholdLeaveTheLaterOne)
{
    for (int run = 0; run < 40; ++run) {
        TStatistica s(*roles, *roles);
        s.Year = QStringLiteral("2018");
        // A new folder for each run, so that a file left by an earlier run cannot hide a wrong
        // order.
        s.ExportDir = dir->file(QStringLiteral("twice") + QString::number(run));
        s.InitDocumentIds();
        ranpasses::TableChapterPass(s, QStringLiteral("5d"));
        s.FinishWrites();
        ASSERT_EQ(QDir(s.ExportDir + QStringLiteral("/CAP5d")).entryList(QDir::Files), QStringList{QStringLiteral("14.xml")});
        pugi::xml_document doc;
        const pugi::xml_node c = load(doc, QStringLiteral("5d"), 14, s.ExportDir);
        // Row 2 of the later record, 20000, is 2 hectares. Had the earlier one been written last,
        // the row would read 1 are and 0 hectares.
        ASSERT_EQ(values(c, 2), QStringList({"nrARI=0", "nrHA=2"})) << "run " << run;
        ASSERT_EQ(std::distance(c.children().begin(), c.children().end()), 14);
    }
}

TEST_F(TableChapters, NamesAndNestingOfTheSamples)
{
    // The chapters that have a sample to compare with. Names, attributes and nesting count here;
    // ValuesOfTheSamples checks the amounts.
    for (const char* chapter : {"2a", "3", "4a", "4a1", "4b1", "4b2", "4c", "5b", "5c", "5d", "6", "10a"}) {
        pugi::xml_document sample, ours;
        const QString s = kFixtures + QStringLiteral("sample_CAP") + QLatin1String(chapter) + QStringLiteral(".xml");
        ASSERT_TRUE(sample.load_file(s.toLocal8Bit().constData())) << chapter;
        load(ours, QLatin1String(chapter));
        QSet<QString> a, b;
        shape(sample.document_element().child("BODY"), {}, a);
        shape(ours.document_element().child("BODY"), {}, b);
        EXPECT_EQ(a, b) << chapter;
        // The sets of paths say nothing about the order of siblings, so the order of the values in
        // a row is compared separately.
        EXPECT_EQ(valueOrders(chapterOf(sample)), valueOrders(chapterOf(ours))) << chapter;
    }
}

// A household holding the sample's values, in the register's stored units, gets the sample's
// row codes and values back: codNomenclator (4a1 and 4c are numbered in the crop nomenclature
// after 4a), whole numbers where the server wants them, every row the sample has (total row
// 26 of chapter 6 included).
TEST_F(TableChapters, ValuesOfTheSamples)
{
    // "name=value", the value as a number (the samples write ares as 0.10 where we write 0.1).
    const auto numeric = [](pugi::xml_node v) {
        // Going through a number makes 0.10 and 0.1 the same text.
        return QString::fromUtf8(v.name()) + QLatin1Char('=') + QString::number(v.attribute("value").as_double(), 'g', 15);
    };
    // Value element -> stored column prefix and stored units per written unit.
    const QMap<QString, QPair<QString, double>> stored = {
        {"altelocARI", {"ALTE", 100}}, {"altelocHA", {"ALTE", 10000}}, {"localARI", {"LOC", 100}},
        {"localHA", {"LOC", 10000}},   {"totalARI", {"TOT", 100}},     {"totalHA", {"TOT", 10000}},
        {"nrARI", {"S", 100}},         {"nrHA", {"S", 10000}},         {"nrMP", {"S", 100}},
        {"nrPomiPeRod", {"N", 1}},     {"nrKG", {"C", 1000}}};
    // Raised before use, so the households run from 601, clear of the small identifiers and of
    // those from 1001 on.
    int idid = 600;
    for (const char* chapter : {"2a", "3", "4a", "4a1", "4b1", "4b2", "4c", "5b", "5c", "5d", "6", "10a"}) {
        pugi::xml_document sample;
        const QString path = kFixtures + QStringLiteral("sample_CAP") + QLatin1String(chapter) + QStringLiteral(".xml");
        ASSERT_TRUE(sample.load_file(path.toLocal8Bit().constData())) << chapter;
        QVariantMap columns;
        QMap<int, QStringList> expected;
        QMap<int, QString> codes;
        for (pugi::xml_node row : chapterOf(sample).children()) {
            const int i = row.attribute("codRand").as_int();
            codes.insert(i, attr(row, "codNomenclator"));
            for (pugi::xml_node v : row.children()) {
                if (QLatin1String(v.name()) == QLatin1String("referintaGeoXml"))
                    continue;
                expected[i] << numeric(v);
                // A name not in the map gives an empty prefix and zero units, so a new value
                // element needs an entry there first.
                auto [prefix, units] = stored.value(QString::fromUtf8(v.name()));
                // Chapter 10a keeps its hectares as hundredths.
                if (QLatin1String(chapter) == QLatin1String("10a") && prefix == QLatin1String("S"))
                    units = 100;
                const QString column = prefix + QString::number(i);
                // Ares and hectares of a row share one column, so their parts are added: 25.25
                // ares give 2525 and 15 hectares 150000, together 152525. Rounding removes the
                // binary noise of the multiplication.
                columns[column] = columns.value(column).toLongLong() + qRound64(v.attribute("value").as_double() * units);
            }
        }
        ++idid;
        household(idid, "");
        record(("Cap" + QString::fromLatin1(chapter) + ".dbf").toLatin1().constData(), idid, 2016, columns);
        TStatistica s(*roles, *roles);
        s.Year = QStringLiteral("2016");
        s.ExportDir = dir->file(QStringLiteral("samples"));
        s.InitDocumentIds();
        ranpasses::TableChapterPass(s, QLatin1String(chapter));
        s.FinishWrites();
        pugi::xml_document doc;
        const pugi::xml_node ours = load(doc, QLatin1String(chapter), idid, s.ExportDir);
        for (pugi::xml_node row : ours.children()) {
            const int i = row.attribute("codRand").as_int();
            // The export writes all rows of the chapter, and those the sample lacks have nothing
            // to be compared with.
            if (!codes.contains(i))
                continue;
            // Taking the code out marks the row as seen; whatever is left after the loop was in
            // the sample but not written.
            EXPECT_EQ(attr(row, "codNomenclator"), codes.take(i)) << chapter << " row " << i;
            QStringList got;
            for (pugi::xml_node v : row.children()) {
                // A decimal point is accepted in ares only; hectares, square metres, kilograms and
                // tree counts must be whole numbers.
                EXPECT_FALSE(attr(v, "value").contains(QLatin1Char('.')) && !QByteArray(v.name()).endsWith("ARI"))
                    << chapter << " row " << i << " " << v.name();
                got << numeric(v);
            }
            EXPECT_EQ(got.join(QLatin1Char(' ')), expected.value(i).join(QLatin1Char(' '))) << chapter << " row " << i;
        }
        EXPECT_TRUE(codes.isEmpty()) << chapter << ": rows of the sample not written " << codes.keys().size();
    }
}

TEST_F(TableChapters, GoldenChapter4a)
{
    QByteArray ours = testsupport::readFile(file(exportDir, QStringLiteral("4a"), 11));
    // The document's identifier changes from run to run.
    const qsizetype at = ours.indexOf("<codXml value=\"");
    // Without the element there is no position to replace at, so the test has to stop here.
    ASSERT_GE(at, 0);
    // The searched text is 15 characters long, so at + 15 is where the identifier starts. The part
    // up to and including its closing quote is replaced by an empty value, leaving the rest to
    // match byte for byte.
    ours.replace(at, ours.indexOf('"', at + 15) - at + 1, "<codXml value=\"\"");
    EXPECT_EQ(ours, testsupport::readFile(kFixtures + QStringLiteral("CAP4a_11.xml")));
}

TEST_F(TableChapters, EveryFileIsWellFormedUtf8)
{
    REQUIRE_READER(xmllint, "xmllint");
    QStringList folders;
    for (const QString& chapter : kTableChapters)
        folders << QStringLiteral("CAP") + chapter;
    // One file for each of the 17 chapters except 9.
    EXPECT_EQ(WellFormedFiles(xmllint, folders), 16);
}

} // namespace
