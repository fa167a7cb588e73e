// The previous edition's import on a generated register of that edition (old layouts, years
// 2010-2014), and the rebuild of the volumes on small hand-made tables.
#include "maintenance/previousimport.h"

#include "bench/gen/previousedition.h"
#include "common/startup_roles.h"
#include "common/test_support.h"
#include "core/dbupgrade.h"
#include "core/ini.h"
#include "platform/ui/messagewindow.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>

using testsupport::TempDir;

namespace {

// Enough to include the cancelled households 3, 13, 23 and 33, which leaves 36 after an import.
constexpr int kHouseholds = 40;

// The name goes through resolveTableFile, so a test may spell a table differently from the file on
// disk: both "Cap5B" and "Cap5b" are used below.
QString tablePath(const QString& dir, const QString& table)
{
    return dbf::resolveTableFile(dir + "/" + table + ".dbf");
}

std::vector<sql::Row> select(const QString& text, const QVariantList& params = {})
{
    return sql::Database::instance().select(text, params);
}

// Begins with a space so that it can follow a column list directly. The table is named by its full
// path, which lets one database instance read the old folder and the current one side by side.
QString from(const QString& dir, const QString& table)
{
    return " FROM " + sql::quotedTable(tablePath(dir, table));
}

// Maps each file name to its whole content, so two snapshots are equal only if no file was added,
// removed or altered. Subfolders are not looked into, and the table engine's own files are left
// out.
QMap<QString, QByteArray> snapshot(const QString& dir)
{
    QMap<QString, QByteArray> m;
    for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden))
        if (!dbf::isEngineFile(fi.fileName()))
            m[fi.fileName()] = testsupport::readFile(fi.absoluteFilePath());
    return m;
}

// A Windows path as the machine settings keep it.
QString windowsText(const QString& path)
{
    return QString(path).replace('/', '\\');
}

// The previous edition, made once: the import only reads it.
class PreviousEdition {
public:
    // Generated on the first call and shared by the tests that follow; the folder lives until the
    // program ends. A test that needs a damaged or incomplete edition must work on a copy.
    static PreviousEdition& get()
    {
        static PreviousEdition p;
        return p;
    }
    // The folder above "Data", which is what the machine settings name; the tables are one level
    // down.
    TempDir program;
    reggen::PreviousEditionSummary summary;

private:
    PreviousEdition()
    {
        reggen::PreviousEditionOptions o;
        o.households = kHouseholds;
        o.programFolder = program.path();
        summary = reggen::generatePreviousEdition(o);
    }
};

// The current program: its own empty register and machine settings naming the old folder.
struct Current {
    // Declared before roles, so the folders are removed only after the object whose paths point
    // into them is destroyed.
    TempDir prog, win;
    testsupport::StartupRoles roles;
    PreviousImportChoice choice;
    // How often the import asked for its choice; 0 after a refusal shows that it stopped before
    // the question.
    int asked = 0;

    explicit Current(const QString& oldProgram = PreviousEdition::get().program.path())
    {
        roles.ProgDir = prog.path();
        roles.DataDir = prog.path() + "/Data";
        roles.TempDir = prog.path() + "/Temp/TmpRA";
        roles.WinDir = win.path();
        roles.Workstation = "PC1";
        // The data folder has to exist before CreateTables writes into it.
        QDir().mkpath(roles.DataDir);
        roles.CreateTables();
        // Differs from the old edition's county, ALBA, so reading the setting after an import
        // tells which settings file is in place.
        roles.WriteSetting("INIT", "JUDET", "CLUJ");
        IniFile machine(roles.MachineSettingsFile());
        // Section 43 names a folder that does not exist, so an import started from here has to
        // fall back on section 42.
        machine.WriteString("43", "CALE", windowsText(prog.path() + "/nu-exista"));
        machine.WriteString("42", "CALE", windowsText(oldProgram));
    }
    bool import()
    {
        // The same object is passed for both parameters, since StartupRoles fills both parts.
        TPreviousImport imp(roles, roles);
        // Answers the question without a window: counts it, hands over the prepared choice and
        // accepts. A test sets choice before calling import().
        imp.AskChoice = [this](PreviousImportChoice& c) {
            ++asked;
            c = choice;
            return true;
        };
        return imp.ImportPreviousRegister();
    }
    QString data() const { return roles.DataDir; }
    // The import stages its files in "Preluare..." folders under Temp; none may remain, whether it
    // succeeded or failed.
    bool stagingLeft() const { return !QDir(prog.path() + "/Temp").entryList({"Preluare*"}, QDir::Dirs).isEmpty(); }
};

} // namespace

TEST(PreviousImport, FolderComesFromSection43Else42AndNeedsTheFourTables)
{
    const QString old = PreviousEdition::get().program.path();
    TempDir noCap2a;
    QDir().mkpath(noCap2a.path() + "/Data");
    // Three of the four required tables, with names in mixed letter case; Cap2a is the one left
    // out. The part before the dot finds the source, so "Identificare.DBF" is copied from whatever
    // file holds Identificare.
    for (const char* t : {"VOLUME.dbf", "Identificare.DBF", "cap1.dbf"})
        QFile::copy(tablePath(old + "/Data", QString(t).section('.', 0, 0)), noCap2a.path() + "/Data/" + t);
    // An empty expected value means that no usable folder was found. The settings hold
    // backslashes, while the result is expected with forward slashes.
    struct Case {
        QString s43, s42, expected;
    } cases[] = {
        {"", old, old + "/Data"},
        {old, "", old + "/Data"},
        {"C:\\nu\\exista", "", ""},
        {"", noCap2a.path(), ""},
    };
    for (const Case& c : cases) {
        Current cur;
        IniFile machine(cur.roles.MachineSettingsFile());
        machine.WriteString("43", "CALE", windowsText(c.s43));
        machine.WriteString("42", "CALE", windowsText(c.s42));
        TPreviousImport imp(cur.roles, cur.roles);
        EXPECT_EQ(imp.PreviousDataDir(), c.expected) << c.s43.toStdString() << " | " << c.s42.toStdString();
        // Where a folder is found, an import would really run; the other tests cover that.
        if (!c.expected.isEmpty())
            continue;
        // Nothing found: no question, no message, nothing changed.
        const auto before = snapshot(cur.data());
        TErori::ScriptScope script;
        // Finding no old edition is an ordinary outcome and passes silently, unlike the refusals
        // and failures further down, which show an error.
        EXPECT_FALSE(cur.import());
        EXPECT_EQ(cur.asked, 0);
        EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
        EXPECT_TRUE(snapshot(cur.data()) == before);
    }
}

// Digits are strung together, not read as separate numbers: "3-5" gives 35 and so sorts after 12,
// while a text without digits gives 0 and sorts first. The street order of the volume rebuild
// shows the same values at work.
TEST(PreviousImport, HouseNumberJoinsTheDigits)
{
    const std::pair<const char*, qint64> cases[] = {{"12", 12}, {"12A", 12}, {"3-5", 35}, {"f.n.", 0}, {"", 0}, {" 7 b", 7}};
    for (const auto& [text, n] : cases)
        EXPECT_EQ(TPreviousImport::HouseNumber(text), n) << text;
}

// ------------------------------------------------------------------ the whole import

namespace {

// The import runs once for the whole suite, and its result and messages are kept in static members
// for the tests to inspect. What one test changes in the data folder is seen by those after it.
class Imported : public ::testing::Test {
protected:
    static Current* cur;
    static bool result;
    static QList<TErori::ShownMessage> shown;
    static void SetUpTestSuite()
    {
        cur = new Current;
        TErori::ScriptScope script;
        // The answer to the closing message has to be in place before the import shows it.
        TErori::Instance().Answer(TErori::mrOk);
        result = cur->import();
        // Copied while the script scope is still open, since the tests read the messages long
        // after it has ended.
        shown = TErori::Instance().Shown();
    }
    static void TearDownTestSuite() { delete cur; }
    static QString d() { return cur->data(); }
    // The number the generator put in the checked columns for this household and year, so the
    // tests need no stored figures.
    static qint64 v(qint64 idid, int year) { return reggen::PreviousEditionValue(idid, year); }
};
Current* Imported::cur = nullptr;
bool Imported::result = false;
QList<TErori::ShownMessage> Imported::shown;

} // namespace

TEST_F(Imported, EndsWithTheMessageAndTheSettings)
{
    // The checks below make sense only after a successful import.
    ASSERT_TRUE(result);
    EXPECT_EQ(cur->asked, 1);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].title, "Preluare date 2014");
    EXPECT_EQ(shown[0].text, "Preluarea s-a incheiat cu succes!\rReporniti programul!");
    EXPECT_EQ(shown[0].kind, TErori::mtInformation);
    EXPECT_EQ(cur->roles.ReadSetting("CONST", "LASTPACK"), "0");
    EXPECT_EQ(cur->roles.ReadSetting("CONST", "ANUL"), "0");
    EXPECT_EQ(cur->roles.ReadSetting("INIT", "JUDET"), "ALBA"); // the old settings file, renamed
    EXPECT_FALSE(QFile::exists(d() + "/VORNEK.set"));
    EXPECT_TRUE(QFile::exists(d() + "/Model.xls"));
    EXPECT_TRUE(QFile::exists(cur->prog.path() + "/DataBAK/HOLVIK.set")); // the current files, moved aside
    EXPECT_FALSE(cur->stagingLeft());
    // The log holds a single row, the one the import wrote; its operator is the Workstation name
    // set in Current.
    const auto log = select("SELECT ACTIUNE, UTILIZATOR" + from(d(), "Log"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0][0].toString(), "S-au importat datele din 2014.");
    EXPECT_EQ(log[0][1].toString(), "PC1");
}

TEST_F(Imported, LastOldYearBecomes2015AndTheOthersAreEmptied)
{
    // Not one of the cancelled households, whose rows the import removes.
    const qint64 h = 2;
    // column -> value in 2015 (the 2014 one); the later years hold 0.
    const std::pair<const char*, const char*> columns[] = {
        {"Cap2a", "EXTRA18"}, {"Cap3", "S17"},   {"Cap4A", "S166"}, {"Cap4B", "S15"},  {"Cap4C", "S17"},
        {"Cap5A", "T23"},     {"Cap5B", "N27"},  {"Cap5C", "S5"},   {"Cap5D", "S13"},  {"Cap6", "S25"},
        {"Cap8", "SEMII79"},  {"Cap9", "N61"},   {"Cap10A", "C8"},  {"Cap10B", "POC20"}, {"Cap11", "S19"},
    };
    for (const auto& [table, column] : columns) {
        // Table and column names cannot be bound as parameters, so they are built into the text;
        // the household is bound.
        const auto rows = select(QString("SELECT ANUL, %1").arg(column) + from(d(), table) + " WHERE IDID=? ORDER BY ANUL", {h});
        // The old years 2010 to 2014 come back as 2015 to 2019. 2014 becomes 2015 and 2010 becomes
        // 2016, so the count of five stays the same.
        ASSERT_EQ(rows.size(), 5u) << table;
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(rows[size_t(i)][0].toInt(), 2015 + i) << table;
            // The rows are sorted by year, so index 0 is 2015 and must carry the 2014 value; the
            // other four must be 0.
            EXPECT_EQ(rows[size_t(i)][1].toLongLong(), i == 0 ? v(h, 2014) : 0) << table << " " << 2015 + i;
        }
    }
    // Text columns are emptied to an empty string, not to 0.
    const auto det = select("SELECT ANUL, DET19" + from(d(), "Cap11") + " WHERE IDID=? ORDER BY ANUL", {h});
    EXPECT_EQ(det[0][1].toString(), "d");
    EXPECT_EQ(det[1][1].toString(), "");
    // Members: all of 2015, only a blank head in the later years; parcels only in 2015.
    const auto members = select("SELECT ANUL, RAND, NUME, CNP, DECEDAT, CODSEX, COD" + from(d(), "Cap1") +
                                " WHERE IDID=? ORDER BY ANUL, RAND", {h});
    // Two members in 2015 and one blank head for each of 2016 to 2019: 2 + 4 = 6. Index 1 is
    // therefore the second member of 2015, and the blank heads start at index 2.
    ASSERT_EQ(members.size(), 6u);
    EXPECT_EQ(members[1][2].toString(), "IONESCU");
    for (size_t i = 2; i < 6; ++i) {
        EXPECT_EQ(members[i][1].toInt(), 1);
        EXPECT_EQ(members[i][2].toString(), "");
        EXPECT_EQ(members[i][3].toString(), "");
        // An emptied head is not blank throughout: DECEDAT goes back to "NU", and CODSEX and COD
        // to "1".
        EXPECT_EQ(members[i][4].toString(), "NU");
        EXPECT_EQ(members[i][5].toString(), "1");
        EXPECT_EQ(members[i][6].toString(), "1");
    }
    for (const char* t : {"Cap2b", "Cap2bTitulari"}) {
        // Asked over all households, so a single leftover parcel row of another year makes the
        // test fail.
        const auto years = select(QString("SELECT DISTINCT ANUL") + from(d(), t));
        ASSERT_EQ(years.size(), 1u) << t;
        EXPECT_EQ(years[0][0].toInt(), 2015) << t;
    }
    // Chapter 7 of 2015: the 2014 second semester moved into the first, the second emptied.
    const auto c7 = select("SELECT SEMI1, SEMI72, SEMII1, SEMII72" + from(d(), "Cap7") + " WHERE IDID=? AND ANUL=2015", {h});
    ASSERT_EQ(c7.size(), 1u);
    // A low and a high column of each semester are read, so a move that covered only some of the
    // columns would show.
    EXPECT_EQ(c7[0][0].toLongLong(), v(h, 2014));
    EXPECT_EQ(c7[0][1].toLongLong(), v(h, 2014));
    EXPECT_EQ(c7[0][2].toLongLong(), 0);
    EXPECT_EQ(c7[0][3].toLongLong(), 0);
}

TEST_F(Imported, CancelledHouseholdsLeaveTheTablesFromIdentificationToContracts)
{
    // These are the ids ending in 3 among the 40 households.
    const QVariantList cancelled{3, 13, 23, 33};
    for (const char* t : {"Identificare", "Cap1", "Cap2a", "Cap2b", "Cap4A", "Cap11", "Cap12"})
        EXPECT_EQ(select(QString("SELECT COUNT(*)") + from(d(), t) + " WHERE IDID IN (?, ?, ?, ?)", cancelled)[0][0].toInt(), 0) << t;
    // These tables keep the rows of cancelled households. A count of 0 here would mean that the
    // removal reached further than it should.
    for (const char* t : {"Cap16", "Cap4B", "Cap2bTitulari"})
        EXPECT_GT(select(QString("SELECT COUNT(*)") + from(d(), t) + " WHERE IDID IN (?, ?, ?, ?)", cancelled)[0][0].toInt(), 0) << t;
    // Nothing but the cancelled households is removed: 40 - 4 = 36.
    EXPECT_EQ(select("SELECT COUNT(*)" + from(d(), "Identificare"))[0][0].toInt(), kHouseholds - 4);
}

// Keep this the last test of the fixture. It upgrades the shared data folder in place and so
// removes Cap4B and Cap2bTitulari, which the tests above still read.
TEST_F(Imported, NextStartUpgradesTheCopiedTables)
{
    // A second set of roles on the imported folder plays the next start of the program: first
    // CreateTables, then the upgrade.
    testsupport::StartupRoles next;
    TempDir keep;
    next.DataDir = d();
    next.CreateTables();
    dbupgrade::Options o;
    o.dataDir = d();
    o.keepDir = keep.path();
    // Takes no backup; it only returns a folder, which is enough for the upgrade to go on.
    o.backup = [&](QString*) { return keep.path(); };
    const dbupgrade::Result r = dbupgrade::run(o);
    // Requires that an upgrade really took place, since the checks below read the new layout.
    ASSERT_EQ(r.outcome, dbupgrade::Result::Upgraded) << r.message.toStdString();
    EXPECT_FALSE(dbf::tableFileExists(d() + "/Cap4B.dbf"));
    EXPECT_FALSE(dbf::tableFileExists(d() + "/Cap2bTitulari.dbf"));
    // The household window's locality list.
    EXPECT_EQ(select("SELECT DISTINCT LOCALIT" + from(d(), "Volume") + " ORDER BY LOCALIT").size(), 2u);
    const auto buildings = select("SELECT SUPRAF1, SUPRAF2" + from(d(), "Cap11") + " WHERE IDID=2 AND RAND=1");
    ASSERT_EQ(buildings.size(), 1u);
    // The import left whole numbers in Cap11, and the upgrade turns them into areas with two
    // decimals: a stored 1250 would read 12.50.
    EXPECT_DOUBLE_EQ(buildings[0][0].toDouble(), double(v(2, 2014)) / 100.0);
    EXPECT_DOUBLE_EQ(buildings[0][1].toDouble(), 0.0);
}

TEST(PreviousImport, WithoutReorderingVolumesAndPositionsStay)
{
    const QString old = PreviousEdition::get().program.path() + "/Data";
    Current cur;
    // Without reordering, households keep their volume and position, and the volume table must
    // match the old one row for row.
    cur.choice.Reorder = false;
    TErori::ScriptScope script;
    TErori::Instance().Answer(TErori::mrOk);
    ASSERT_TRUE(cur.import());
    const QString q = "SELECT IDID, IDVOL, POZ";
    // The expected rows leave out the cancelled households, which the import drops from
    // Identificare.
    auto before = select(q + from(old, "Identificare") + " WHERE ANULAT<>'DA' ORDER BY IDID");
    EXPECT_TRUE(select(q + from(cur.data(), "Identificare") + " ORDER BY IDID") == before);
    const QString v = "SELECT IDVOL, LOCALIT, TIPRA, VOLUM, NRFILE";
    EXPECT_TRUE(select(v + from(cur.data(), "Volume") + " ORDER BY IDVOL") == select(v + from(old, "Volume") + " ORDER BY IDVOL"));
    // The counter holds the next identifier to give out, one past the number of volumes.
    EXPECT_EQ(cur.roles.ReadSetting("INDEX", "IDVOL"), QString::number(PreviousEdition::get().summary.volumes + 1));
}

// Chapter 1 records of every kind the conversion meets, and what the import's statements
// (year change, cancelled households, emptying of the later years) left of each.
TEST(PreviousImport, ConvertTableLeavesEachRecordAsTheStatementsDid)
{
    TempDir dir;
    for (const char* sub : {"out", "short", "out2"})
        QDir().mkpath(dir.file(sub));
    // COD has to stay the last field, because the second half of the test drops the last one to
    // get a table without it. The indexes used on the converted records follow this order too.
    const dbf::Fields fields{dbf::Field::decimal("IDID", 10), dbf::Field::decimal("ANUL", 4), dbf::Field::decimal("RAND", 3),
                             dbf::Field::character("DECEDAT", 2), dbf::Field::character("NUME", 20),
                             dbf::Field::character("INIT", 3), dbf::Field::character("PRENUME", 20),
                             dbf::Field::character("CNP", 13), dbf::Field::character("MENTIUNI", 20),
                             dbf::Field::character("CODSEX", 1), dbf::Field::character("COD", 1)};
    dbf::create(dir.file("Cap1.dbf"), fields);
    // The values after emptied are not compared when stays is false. An empty QVariant stands for
    // a null column, in the input as well as in yearAfter.
    struct Row {
        QVariant idid, year, rand;
        const char* name;
        bool deleted;
        bool stays;
        QVariant yearAfter;
        bool emptied;
    } rows[] = {
        {1, 2014, 2, "A", false, true, 2015, false},          // the last old year becomes 2015
        {1, 2010, 1, "B", false, true, 2016, true},           // an earlier year's head: emptied
        {1, 2011, 2, "C", false, false, {}, false},           // an earlier year's member leaves
        {1, QVariant(), 2, "D", false, true, QVariant(), false}, // no year: untouched
        {1, 2009, QVariant(), "E", false, true, 2009, false}, // other year, no row number: untouched
        {1, 2009, 1, "F", false, true, 2009, true},           // other year's head: emptied, year kept
        {3, 2014, 1, "G", false, false, {}, false},           // a cancelled household leaves
        {QVariant(), 2014, 2, "H", false, true, 2015, false}, // no household: stays
        {1, 2012, 3, "I", true, true, 2012, false},           // deleted: copied as it is
        {1, 2015, 2, "J", false, true, 2015, false},          // already 2015: untouched
    };
    {
        // Closed at the end of this block, before ConvertTable reads the file.
        auto t = dbf::Table::open(dir.file("Cap1.dbf"), dbf::Table::Write);
        for (const Row& r : rows) {
            // Every row gets the same filled texts, each different from what emptying leaves ("DA"
            // against "NU", "2" and "3" against "1"), so an emptied record cannot pass for an
            // untouched one.
            const quint32 at = t->append({r.idid, r.year, r.rand, "DA", r.name, "X", "Ion", "1800101123456", "m", "2", "3"});
            if (r.deleted)
                t->setDeleted(at, true);
        }
    }
    // The last argument lists the cancelled households; only G belongs to one.
    TPreviousImport::ConvertTable(dir.file("Cap1.dbf"), dir.file("out/Cap1.dbf"), {3});

    auto out = dbf::Table::open(dir.file("out/Cap1.dbf"));
    // Index in the converted table, moved on only for rows that stay: A is 0, B is 1, C is passed
    // over and D is 2. This checks the order of the records as well as their content.
    quint32 k = 0;
    for (const Row& r : rows) {
        if (!r.stays)
            continue;
        ASSERT_LT(k, out->recordCount()) << r.name;
        const auto v = out->record(k);
        // A record marked as deleted keeps its mark and its old year, 2012 for I, though a live
        // member of an earlier year would have been dropped.
        EXPECT_EQ(out->isDeleted(k), r.deleted) << r.name;
        EXPECT_EQ(v[1], r.yearAfter) << r.name;
        const QStringList texts = {v[3].toString(), v[4].toString(), v[5].toString(), v[6].toString(),
                                   v[7].toString(), v[8].toString(), v[9].toString(), v[10].toString()};
        EXPECT_EQ(texts, r.emptied ? QStringList({"NU", "", "", "", "", "", "1", "1"})
                                   : QStringList({"DA", r.name, "X", "Ion", "1800101123456", "m", "2", "3"}))
            << r.name;
        ++k;
    }
    // No records beyond the expected ones.
    EXPECT_EQ(out->recordCount(), k);

    // A column the emptying names, missing: the import stops and says which.
    dbf::create(dir.file("short/Cap1.dbf"), dbf::Fields(fields.begin(), fields.end() - 1));
    try {
        TPreviousImport::ConvertTable(dir.file("short/Cap1.dbf"), dir.file("out2/Cap1.dbf"), {});
        // Reached only if the conversion did not throw.
        ADD_FAILURE() << "converted without COD";
    } catch (const PreviousImportError& e) {
        EXPECT_EQ(e.Text, "Lipseste coloana COD din tabela Cap1.dbf din datele din 2014.");
    }
    // The refusal leaves no half-made output file behind.
    EXPECT_FALSE(QFile::exists(dir.file("out2/Cap1.dbf")));
}

// Each case makes the import fail in its own way and then expects the same ending: one error
// message, no staging folder and a data folder equal to the last byte.
TEST(PreviousImport, FailureLeavesTheDataFolderAsItWas)
{
    // A copy of the old edition without Cap9.
    TempDir broken;
    const QString old = PreviousEdition::get().program.path() + "/Data";
    QDir().mkpath(broken.path() + "/Data");
    for (const QFileInfo& fi : QDir(old).entryInfoList(QDir::Files))
        if (fi.completeBaseName().compare("Cap9", Qt::CaseInsensitive) != 0)
            QFile::copy(fi.absoluteFilePath(), broken.path() + "/Data/" + fi.fileName());
    // A table that is a link to a file outside the old folder (the file itself a good table).
    TempDir linked;
    QDir().mkpath(linked.path() + "/Data");
    QDir().mkpath(linked.path() + "/elsewhere");
    for (const QFileInfo& fi : QDir(old).entryInfoList(QDir::Files)) {
        if (fi.completeBaseName().compare("Cap5b", Qt::CaseInsensitive) != 0) {
            QFile::copy(fi.absoluteFilePath(), linked.path() + "/Data/" + fi.fileName());
        } else {
            QFile::copy(fi.absoluteFilePath(), linked.path() + "/elsewhere/" + fi.fileName());
            // The link bears the table's usual name, so a plain look for the file finds it; only
            // following the link shows that it leads out of the old folder.
            QFile::link(linked.path() + "/elsewhere/" + fi.fileName(), linked.path() + "/Data/" + fi.fileName());
        }
    }
    // A yearly table whose header promises more records than the file holds.
    TempDir damaged;
    QDir().mkpath(damaged.path() + "/Data");
    for (const QFileInfo& fi : QDir(old).entryInfoList(QDir::Files))
        QFile::copy(fi.absoluteFilePath(), damaged.path() + "/Data/" + fi.fileName());
    {
        QFile f(tablePath(damaged.path() + "/Data", "Cap5b"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Cutting the end off leaves the header, and the record count in it, as it was.
        ASSERT_TRUE(f.resize(f.size() / 2));
    }
    // reason is a part of the expected message, not the whole of it.
    struct Case {
        const char* what;
        QString program;
        bool copyFails;
        QString reason;
    } cases[] = {
        {"missing yearly table", broken.path(), false, "Lipseste tabela Cap9.dbf din datele din 2014."},
        {"copy fails", PreviousEdition::get().program.path(), true, "Nu pot copia fisierul"},
        {"damaged yearly table", damaged.path(), false, "Nu pot copia fisierul"},
        {"link out of the folder", linked.path(), false, "este o legatura catre un fisier din afara dosarului"},
    };
    for (const Case& c : cases) {
#ifdef Q_OS_WIN
        if (c.program == linked.path())
            continue;   // a link made here is a shortcut file, which no file call follows
#endif
        // A new register for each case, so nothing left by one failure can affect the next.
        Current cur(c.program);
        const auto before = snapshot(cur.data());
        // CopyFile is a static, replaceable function shared by the whole program, so the original
        // is kept and put back.
        const auto saved = TPreviousImport::CopyFile;
        if (c.copyFails)
            TPreviousImport::CopyFile = [saved](const QString& a, const QString& b) {
                // Fails for Cap16 alone and passes other files to the real function, so the import
                // meets the failure among copies that work.
                return !a.contains("Cap16", Qt::CaseInsensitive) && saved(a, b);
            };
        TErori::ScriptScope script;
        TErori::Instance().Answer(TErori::mrOk);
        EXPECT_FALSE(cur.import()) << c.what;
        // Put back before the ASSERT below, which could leave the test early with the failing
        // function still in place.
        TPreviousImport::CopyFile = saved;
        ASSERT_EQ(TErori::Instance().Shown().size(), 1) << c.what;
        const auto& m = TErori::Instance().Shown()[0];
        EXPECT_EQ(m.kind, TErori::mtError);
        EXPECT_TRUE(m.text.contains(c.reason)) << m.text.toStdString();
        EXPECT_TRUE(m.text.endsWith("Datele curente au ramas neschimbate.")) << c.what;
        EXPECT_TRUE(snapshot(cur.data()) == before) << c.what;
        EXPECT_FALSE(cur.stagingLeft()) << c.what;
        // The snapshot sees files only, so leftover subfolders need a check of their own.
        EXPECT_TRUE(QDir(cur.data()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty()) << c.what;
    }
}

TEST(PreviousImport, OldFolderThatIsTheDataFolderIsRefused)
{
    Current cur;
    // The current program folder named as the previous edition's: its "Data" is the data folder.
    for (const QFileInfo& fi : QDir(PreviousEdition::get().summary.dataDir).entryInfoList(QDir::Files))
        QFile::copy(fi.absoluteFilePath(), cur.data() + "/" + fi.fileName());
    // The trailing "/." makes the path differ as text from the data folder's, so comparing the two
    // strings would not be enough to notice that they are the same place.
    IniFile(cur.roles.MachineSettingsFile()).WriteString("42", "CALE", windowsText(cur.prog.path() + "/."));
    const auto before = snapshot(cur.data());
    TErori::ScriptScope script;
    TErori::Instance().Answer(TErori::mrOk);
    EXPECT_FALSE(cur.import());
    // Refused before the question, but with an error message, unlike the case where no old folder
    // is found.
    EXPECT_EQ(cur.asked, 0);
    ASSERT_EQ(TErori::Instance().Shown().size(), 1);
    EXPECT_EQ(TErori::Instance().Shown()[0].kind, TErori::mtError);
    EXPECT_TRUE(snapshot(cur.data()) == before);
}

// ------------------------------------------------------------------ the volume rebuild

namespace {

// One row of Identificare together with the old volume it sits in. Households with the same
// locality, type and volume number share one volume record, which takes its siruta from the first
// of them.
struct Household {
    QString locality;
    // From 1 to 4, as it picks the STRADA and NR pair that is filled.
    int type;
    QString siruta;
    int volume; // the old volume's number; 0: no volume record
    int position;
    QString number;
};

// Volume and Identificare with the households given, one old volume per locality, type and number.
struct RebuildFolder {
    TempDir dir;
    // Only its settings matter here: the rebuild writes the next volume identifier there.
    testsupport::StartupRoles counters;
    explicit RebuildFolder(const std::vector<Household>& hs)
    {
        counters.DataDir = dir.path();
        dbf::create(dir.file("Volume.dbf"), {dbf::Field::decimal("IDVOL", 10), dbf::Field::character("LOCALIT", 40),
                                             dbf::Field::decimal("TIPRA", 6), dbf::Field::character("SIRUTA", 8),
                                             dbf::Field::decimal("VOLUM", 6), dbf::Field::decimal("NRFILE", 6)});
        dbf::Fields id{dbf::Field::decimal("IDID", 10), dbf::Field::decimal("IDVOL", 10), dbf::Field::decimal("POZ", 6)};
        for (int k = 1; k <= 4; ++k) {
            // With IDID, IDVOL and POZ at 0 to 2, STRADAk falls at index 1 + 2k and NRk at 2 + 2k;
            // the last, NR4, is at 10, which makes 11 columns.
            id.push_back(dbf::Field::character("STRADA" + QString::number(k), 32));
            id.push_back(dbf::Field::character("NR" + QString::number(k), 32));
        }
        dbf::create(dir.file("Identificare.dbf"), id);
        // Both tables are closed when the constructor ends, before rebuild() works on the files.
        auto vol = dbf::Table::open(dir.file("Volume.dbf"), dbf::Table::Write);
        auto ident = dbf::Table::open(dir.file("Identificare.dbf"), dbf::Table::Write);
        QMap<QString, int> ids;
        for (size_t i = 0; i < hs.size(); ++i) {
            const Household& h = hs[i];
            const QString key = h.locality + "|" + QString::number(h.type) + "|" + QString::number(h.volume);
            if (h.volume > 0 && !ids.contains(key)) {
                // Old identifiers start at 100, so they cannot be mistaken for the new ones, which
                // start at 1.
                ids[key] = 100 + int(ids.size());
                vol->append({ids[key], h.locality, h.type, h.siruta, h.volume, 50});
            }
            // 999 belongs to no volume record here, which makes the household one whose volume is
            // missing.
            std::vector<QVariant> r{qint64(i + 1), h.volume > 0 ? ids[key] : 999, h.position};
            // The street columns of the other types stay null.
            r.resize(11);
            // For type 2 these are indexes 5 and 6, STRADA2 and NR2. The street is the same for
            // all, so in street order the number decides.
            r[size_t(1 + 2 * h.type)] = "MARE";
            r[size_t(2 + 2 * h.type)] = h.number;
            ident->append(r);
        }
    }
    // Returns the number of households whose volume record was not found. Order 0 keeps the old
    // sequence of volume and position, 1 sorts by street.
    int rebuild(int order, int positions = 50)
    {
        PreviousImportChoice c;
        c.Order = order;
        c.PositionsPerVolume = positions;
        return TPreviousImport::RebuildVolumes(dir.path(), counters, c);
    }
    // IDID -> (IDVOL, POZ)
    QMap<qint64, QPair<qint64, qint64>> places()
    {
        // Looking up an unknown household in the result gives (0, 0), which none of the expected
        // places equals.
        QMap<qint64, QPair<qint64, qint64>> m;
        for (const auto& r : select("SELECT IDID, IDVOL, POZ" + from(dir.path(), "Identificare")))
            m[r[0].toLongLong()] = {r[1].toLongLong(), r[2].toLongLong()};
        return m;
    }
    std::vector<sql::Row> volumes()
    {
        return select("SELECT IDVOL, LOCALIT, TIPRA, SIRUTA, VOLUM, NRFILE" + from(dir.path(), "Volume") + " ORDER BY IDVOL");
    }
};

} // namespace

TEST(RebuildVolumes, FillsVolumesOfTheChosenSizeNumberedFromOne)
{
    std::vector<Household> hs;
    // Two old volumes of 60 households each, with different sirutas: household 60 is volume 1,
    // position 60, and household 61 is volume 2, position 1.
    for (int i = 0; i < 120; ++i)
        hs.push_back({"SAT", 1, i < 60 ? "111" : "222", i / 60 + 1, i % 60 + 1, "1"});
    RebuildFolder f(hs);
    EXPECT_EQ(f.rebuild(0), 0);
    const auto vols = f.volumes();
    // 120 households at 50 to a volume make two full volumes and one of 20.
    ASSERT_EQ(vols.size(), 3u);
    // New volume 2 starts with household 51, still from old volume 1, so it gets "111" although
    // most of its households had "222". Volume 3 starts with household 101 and gets "222".
    const char* sirutas[] = {"111", "111", "222"}; // the first household's former volume
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(vols[size_t(i)][0].toInt(), i + 1);
        EXPECT_EQ(vols[size_t(i)][4].toInt(), i + 1);
        // NRFILE is the chosen size, not the number of households inside: it is 50 for the last
        // volume too, which holds 20.
        EXPECT_EQ(vols[size_t(i)][5].toInt(), 50);
        EXPECT_EQ(vols[size_t(i)][3].toString(), sirutas[i]);
    }
    const auto p = f.places();
    // The old order (volume, position) kept, packed into volumes of 50.
    for (int i = 0; i < 120; ++i)
        EXPECT_EQ(p[i + 1], (QPair<qint64, qint64>(i / 50 + 1, i % 50 + 1))) << i;
    // Three volumes were made, so the next identifier is 4.
    EXPECT_EQ(f.counters.ReadSetting("INDEX", "IDVOL"), "4");
}

TEST(RebuildVolumes, NewLocalityOrTypeRestartsAndStreetOrderUsesTheNumber)
{
    // Listed in their old places; order 1 sorts by street, then number, then its text.
    RebuildFolder f({
        {"A", 1, "1", 1, 1, "12A"},
        {"A", 1, "1", 1, 2, "12"},
        {"A", 1, "1", 1, 3, "3-5"},
        {"A", 1, "1", 1, 4, "f.n."},
        {"A", 1, "1", 1, 5, "4"},
        {"A", 2, "1", 1, 1, "1"},
        {"B", 1, "2", 1, 1, "1"},
        {"B", 1, "2", 0, 2, "1"}, // its volume is missing
    });
    // The one counted is household 8, which has no volume record.
    EXPECT_EQ(f.rebuild(1), 1);
    const auto p = f.places();
    // In A, type 1, the numbers read as 0 for "f.n.", 4, 12, 12 and 35 for "3-5"; the tie goes to
    // "12" before "12A". Household 8 is left out of the packing: its volume becomes 0 and it keeps
    // position 2.
    const std::pair<qint64, QPair<qint64, qint64>> expected[] = {
        {4, {1, 1}}, {5, {1, 2}}, {2, {1, 3}}, {1, {1, 4}}, {3, {1, 5}}, {6, {2, 1}}, {7, {3, 1}}, {8, {0, 2}},
    };
    for (const auto& [idid, place] : expected)
        EXPECT_EQ(p[idid], place) << idid;
    const auto vols = f.volumes();
    // One volume each for A type 1, A type 2 and B type 1. The identifiers run on from 1 to 3
    // across them, while the volume numbers start over.
    ASSERT_EQ(vols.size(), 3u);
    for (const auto& v : vols)
        EXPECT_EQ(v[4].toInt(), 1); // each locality and type starts at volume 1
}
