// The synthetic register: keys, readability by an independent dBase reader, the program's
// own view of the folder, and the same register for the same seed.
#include "bench/gen/generator.h"
#include "core/settings.h"
#include "core/tablecreation.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/sql.h"
#include "register/chaptermodel.h"
#include "register/chaptertotals.h"

#include "common/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using testsupport::TempDir;

namespace {

// Joins the two bases so that one object, once given its DataDir, serves the table, counter and
// setting calls of a test.
class Folder : public TForm1Tables, public TForm1Settings {};

// Counters whose values must be the same before and after SyncCounters.
const char* const kCounters[] = {"IDVOL", "IDID", "IDADEV", "IDADEVEL", "ID15A",
                                 "ID15B", "ID12", "ID13", "ID14", "IDLOG"};

QString tableFile(const QString& folder, const char* name)
{
    // The result goes both into SQL text as a quoted table name and to the direct dbf readers, so
    // both open the same file.
    return dbf::resolveTableFile(folder + QLatin1Char('/') + QLatin1String(name));
}

// Runs a query and returns the first column of its first row. It does not look for an empty
// result, so callers pass aggregates such as COUNT or SUM, which yield a row even when nothing
// matches.
qlonglong scalar(const QString& text)
{
    sql::Query q;
    q.SQL = text.split(QLatin1Char('\n'));
    q.Open();
    return q.Value(0).toLongLong();
}

// One register of 1,000 households for the whole suite.
class ThousandHouseholds : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The tests share this one folder, so a test
    // that altered its data would change what later ones see.
    static void SetUpTestSuite()
    {
        dir = std::make_unique<TempDir>();
        reggen::Options o;
        o.households = 1000;
        // A fixed seed keeps the "greater than zero" expectations below from depending on chance
        // between runs.
        o.seed = 13;
        o.folder = dir->file(QStringLiteral("data"));
        summary = reggen::generateRegister(o);
    }
    static void TearDownTestSuite()
    {
        // The queries worked on tables in this folder, so the shared database is reset before the
        // folder object goes.
        sql::Database::instance().reset();
        dir.reset();
    }
    static QString folder() { return dir->file(QStringLiteral("data")); }

    static std::unique_ptr<TempDir> dir;
    static reggen::Summary summary;
};
std::unique_ptr<TempDir> ThousandHouseholds::dir;
reggen::Summary ThousandHouseholds::summary;

TEST_F(ThousandHouseholds, EveryTableReadsAndKeepsItsKeysInAnIndependentReader)
{
    QByteArray out, err;
    const int rc = testsupport::run(testsupport::debianPython(),
                                    {QStringLiteral(TEST_SOURCE_DIR "/bench/gen/check_register.py"), folder()},
                                    &out, &err, 300000);
    EXPECT_EQ(rc, 0) << out.constData() << err.constData();
    // The space after 33 is part of the check: without it "OK 330" would pass as well.
    EXPECT_TRUE(out.startsWith("OK 33 ")) << out.constData() << err.constData();
}

TEST_F(ThousandHouseholds, HoldsWhatARealRegisterHolds)
{
    EXPECT_EQ(summary.households, 1000);
    EXPECT_GT(summary.cancelled, 0);
    EXPECT_GT(summary.enteredLater, 0);
    EXPECT_GT(summary.leaseContracts, 0);
    EXPECT_GT(summary.concessionContracts, 0);
    EXPECT_GT(summary.photos, 0);
    // One document of any of the three kinds is enough; a single kind may be absent.
    EXPECT_GT(summary.producerCertificates + summary.successions + summary.preemptions, 0);
    EXPECT_GT(summary.mentionRows, 0);
    EXPECT_GT(summary.issuedCertificates, 0);
    // A type with no volume would leave its part of the program without data, so each of the four
    // is checked separately.
    for (int type = 1; type <= 4; ++type)
        EXPECT_GT(scalar(QStringLiteral("SELECT COUNT(*) FROM \"%1\" WHERE TIPRA = %2")
                             .arg(tableFile(folder(), "Volume.dbf"))
                             .arg(type)),
                  0)
            << "register type " << type;
    // Members 1 to 8, one head, valid personal codes with the birth date they carry.
    sql::Query q;
    // H counts the rows with COD '1' in a household: codes 1, 2, 3 give N = 3 and H = 1. The year
    // filter matters, since rows of several years would add up and count the same head more than
    // once.
    q.SQL = {QStringLiteral("SELECT IDID, COUNT(*) AS N, SUM(CASE WHEN COD = '1' THEN 1 ELSE 0 END) AS H"),
             QStringLiteral("FROM \"%1\" WHERE ANUL = 2019 GROUP BY IDID").arg(tableFile(folder(), "Cap1.dbf"))};
    q.Open();
    // One row comes back per IDID, so 1000 rows mean that no household lacks members in 2019.
    EXPECT_EQ(q.RecordCount(), 1000);
    for (q.First(); !q.Eof(); q.Next()) {
        // ASSERT ends the test at the first bad household instead of repeating the failure for up
        // to a thousand.
        ASSERT_GE(q.AsInteger(QStringLiteral("N")), 1);
        ASSERT_LE(q.AsInteger(QStringLiteral("N")), 8);
        ASSERT_EQ(q.AsInteger(QStringLiteral("H")), 1) << q.AsInteger(QStringLiteral("IDID"));
    }
    q.Close();
    // There is no year filter here, so the codes in rows of every year are checked.
    q.SQL = {QStringLiteral("SELECT CNP, DATAN FROM \"%1\" WHERE CNP <> ''").arg(tableFile(folder(), "Cap1.dbf"))};
    q.Open();
    ASSERT_GT(q.RecordCount(), 1000);
    for (q.First(); !q.Eof(); q.Next()) {
        const QString cnp = q.AsString(QStringLiteral("CNP"));
        // The first twelve digits are multiplied by these weights and summed; the remainder modulo
        // 11 is the thirteenth digit, with 10 written as 1. A sum of 25 gives 3, a sum of 21 gives
        // 10 and so 1.
        const int weights[12] = {2, 7, 9, 1, 4, 6, 3, 5, 8, 2, 7, 9};
        int sum = 0;
        for (int i = 0; i < 12; ++i)
            sum += cnp[i].digitValue() * weights[i];
        ASSERT_EQ(cnp[12].digitValue(), sum % 11 == 10 ? 1 : sum % 11) << qPrintable(cnp);
        // Digits two to seven are the birth date: 850314 matches 14 March 1985. The century is not
        // compared, as yyMMdd leaves it out.
        ASSERT_EQ(cnp.mid(1, 6), q.AsDate(QStringLiteral("DATAN")).toString(QStringLiteral("yyMMdd")));
    }
    // Chapter 2a adds up and chapter 3 follows it; 4a spreads the arable land in the locality.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM \"%1\" A JOIN \"%2\" C ON C.IDID = A.IDID AND C.ANUL = A.ANUL\n"
                                    "JOIN \"%3\" F ON F.IDID = A.IDID AND F.ANUL = A.ANUL\n"
                                    "WHERE A.TOT18 <> A.TOT10 + A.TOT17 OR A.LOC10 <> A.LOC1 + A.LOC2 + A.LOC3 + A.LOC4 + A.LOC7 + A.LOC9\n"
                                    "OR A.TOT1 <> A.LOC1 + A.ALTE1 OR A.LOC1 <> A.INTRA1 + A.EXTRA1\n"
                                    "OR C.S1 <> A.LOC10 OR C.S17 <> C.S1 + C.S2 - C.S9 OR C.S17 < 0 OR F.S177 <> A.LOC1")
                         .arg(tableFile(folder(), "Cap2a.dbf"), tableFile(folder(), "Cap3.dbf"),
                              tableFile(folder(), "Cap4A.dbf"))),
              0);
    // The count above would also be zero for empty tables; a positive sum shows that Cap2a holds
    // rows with land in them.
    EXPECT_GT(scalar(QStringLiteral("SELECT SUM(LOC18) FROM \"%1\"").arg(tableFile(folder(), "Cap2a.dbf"))), 0);
}

TEST_F(ThousandHouseholds, OpensInTheProgramWithNothingToCreateOrResynchronise)
{
    // Sorting by name makes the two lists comparable. Only names are compared, so this catches a
    // created or removed file, not a rewritten one.
    const QStringList before = QDir(folder()).entryList(QDir::Files, QDir::Name);
    Folder f;
    f.DataDir = folder();
    f.CreateTables();
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files, QDir::Name), before);

    // Read before SyncCounters, because afterwards the generator's own values could no longer be
    // told from corrected ones.
    std::vector<qint64> counters;
    for (const char* c : kCounters)
        counters.push_back(f.CurrentId(QLatin1String(c)));
    f.SyncCounters();
    for (size_t i = 0; i < std::size(kCounters); ++i)
        EXPECT_EQ(f.CurrentId(QLatin1String(kCounters[i])), counters[i]) << kCounters[i];
    EXPECT_EQ(f.ReadSettingNumber(QStringLiteral("INDEX"), QStringLiteral("Versiune")), 198);
    EXPECT_EQ(f.ReadSetting(QStringLiteral("CONST"), QStringLiteral("COMUNA")), QStringLiteral("RAFOV"));

    // Every volume's locality is one of the commune's, with its SIRUTA code from the list.
    sql::Query q;
    // The LEFT JOIN keeps a volume without a match, and COUNT(S.SLOC) skips its null, giving N =
    // 0. A locality listed twice gives 2, so only exactly one match passes.
    q.SQL = {QStringLiteral("SELECT V.LOCALIT, V.SIRUTA, COUNT(S.SLOC) AS N FROM \"%1\" V")
                 .arg(tableFile(folder(), "Volume.dbf")),
             QStringLiteral("LEFT JOIN \"%1\" S ON S.SLOC = V.SIRUTA AND S.LOC = V.LOCALIT GROUP BY V.IDVOL")
                 .arg(tableFile(folder(), "Siruta.dbf"))};
    q.Open();
    // Without rows the loop would check nothing and the test would pass.
    ASSERT_GT(q.RecordCount(), 0);
    for (q.First(); !q.Eof(); q.Next())
        EXPECT_EQ(q.AsInteger(QStringLiteral("N")), 1) << qPrintable(q.AsString(QStringLiteral("LOCALIT")));
}

TEST_F(ThousandHouseholds, ChapterRecordsStandAsTheHouseholdWindowWouldSaveThem)
{
    // Every yearly record, put through the grid's own recomputation and read back, comes out
    // unchanged: totals and "of which" rows already agree with the chapter's rules.
    for (const chapters::ChapterGrid& grid : chapters::ChapterGrids()) {
        const auto table = dbf::Table::open(tableFile(folder(), qPrintable(grid.fileName)));
        const QStringList names = grid.fieldNames();
        // Field positions are looked up once per grid, in the order of names, so names[k] and
        // fields[k] denote the same column.
        std::vector<int> fields;
        for (const QString& n : names)
            fields.push_back(table->fieldIndex(n));
        int differing = 0;
        for (quint32 i = 0; i < table->recordCount(); ++i) {
            chapters::ChapterRecord rec;
            for (size_t k = 0; k < fields.size(); ++k)
                rec.insert(names[qsizetype(k)], table->value(i, fields[k]).toLongLong());
            chapters::ChapterCells cells = chapters::LoadChapter(grid, rec);
            // Only chapter 4c needs this value. The sum is capped at 1500 and divided by 100
            // without remainder: S1 = 900 and S24 = 450 give 13, while a sum of 2000 gives 15.
            const qint64 garden = grid.id == chapters::Chapter::C4c
                ? std::min<qint64>(1500, rec.value(QStringLiteral("S1")) + rec.value(QStringLiteral("S24"))) / 100
                : 0;
            // Works on the cells in place, so the read-back below sees the recomputed values.
            chapters::RecomputeChapter(grid, cells, 4, 0, garden);
            const chapters::ChapterRecord back = chapters::ReadBackChapter(grid, cells);
            // The increment runs for every differing record, but only the first three are
            // described; the full number is reported after the loop.
            if (back != rec && ++differing <= 3) {
                QString diff;
                for (const QString& n : names)
                    if (back.value(n) != rec.value(n))
                        diff += QStringLiteral(" %1 %2->%3").arg(n).arg(rec.value(n)).arg(back.value(n));
                ADD_FAILURE() << qPrintable(grid.table) << " record " << i + 1 << qPrintable(diff);
            }
        }
        EXPECT_EQ(differing, 0) << qPrintable(grid.table);
    }
}

TEST(RegisterGenerator, SameSeedSameRegisterOtherSeedOtherRegister)
{
    TempDir dir;
    // Builds a small register in its own subfolder, since generation refuses a folder that already
    // holds one, and returns the path.
    auto make = [&dir](const char* name, quint64 seed) {
        reggen::Options o;
        o.households = 60;
        o.seed = seed;
        o.folder = dir.file(QLatin1String(name));
        reggen::generateRegister(o);
        return o.folder;
    };
    const QString a = make("a", 7), b = make("b", 7), c = make("c", 8);
    // One differing table is enough, as some may well come out equal under both seeds.
    bool anyDiffers = false;
    for (const char* t : {"Identificare.dbf", "Cap1.dbf", "Cap2b.dbf", "Cap2a.dbf", "Cap7.dbf",
                          "Cap11.dbf", "Cap15A.dbf", "LOG.dbf"}) {
        EXPECT_EQ(dbf::readAll(tableFile(a, t)), dbf::readAll(tableFile(b, t))) << t;
        anyDiffers = anyDiffers || dbf::readAll(tableFile(a, t)) != dbf::readAll(tableFile(c, t));
    }
    EXPECT_TRUE(anyDiffers);
    // Comes before dir leaves scope and takes the tables with it.
    sql::Database::instance().reset();
}

TEST(RegisterGenerator, RefusesAFolderThatHoldsARegister)
{
    TempDir dir;
    reggen::Options o;
    o.households = 5;
    o.folder = dir.path();
    reggen::generateRegister(o);
    // Taken after the first, successful run, so the comparison below shows that the refused run
    // left this table untouched.
    const QByteArray before = testsupport::readFile(tableFile(dir.path(), "Identificare.dbf"));
    EXPECT_THROW(reggen::generateRegister(o), std::runtime_error);
    EXPECT_EQ(testsupport::readFile(tableFile(dir.path(), "Identificare.dbf")), before);
    sql::Database::instance().reset();
}

} // namespace
