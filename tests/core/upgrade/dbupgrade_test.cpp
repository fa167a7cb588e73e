// The upgrade of data folders written by earlier builds: old-layout tables are made with the
// dBase layer, upgraded, and read back (also by python3-dbfread).
#include "core/dbupgrade.h"
#include "core/ini.h"
#include "core/settings.h"
#include "core/tablecreation.h"
#include "platform/dbf/dbf.h"
#include "common/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QCoreApplication>
#include <gtest/gtest.h>

using dbf::Field;
using dbf::Fields;
using testsupport::TempDir;
using Row = QMap<QString, QVariant>;

namespace {

// Joins the settings and table parts of the main form on one data folder, without the form itself.
struct Roles : TForm1Settings, TForm1Tables {
    explicit Roles(const QString& d) { DataDir = d; }
};

QString tablePath(const QString& dir, const QString& table)
{
    return dbf::resolveTableFile(dir + "/" + table + ".dbf");
}

// Replaces a table of the folder by one of the given layout and rows.
void makeTable(const QString& dir, const QString& table, const Fields& fields, const std::vector<Row>& rows)
{
    const QString p = tablePath(dir, table);
    if (QFileInfo::exists(p))
        dbf::drop(p);
    dbf::create(dir + "/" + table + ".dbf", fields);
    auto t = dbf::Table::open(dir + "/" + table + ".dbf", dbf::Table::Write);
    for (const Row& r : rows) {
        // Fields that a row does not name keep an invalid QVariant. Each key of the row must be a
        // field of the layout, since its index goes straight into this vector.
        std::vector<QVariant> v(fields.size());
        for (auto it = r.begin(); it != r.end(); ++it)
            v[size_t(t->fieldIndex(it.key()))] = it.value();
        t->append(v);
    }
}

// Returns the live records in file order, skipping deleted ones, so a test may rely on positions
// such as at(0).
std::vector<Row> rowsOf(const QString& dir, const QString& table)
{
    std::vector<Row> out;
    auto t = dbf::Table::open(tablePath(dir, table));
    for (quint32 i = 0; i < t->recordCount(); ++i) {
        if (t->isDeleted(i))
            continue;
        Row r;
        for (size_t k = 0; k < t->fields().size(); ++k)
            r[t->fields()[k].name] = t->value(i, int(k));
        out.push_back(r);
    }
    return out;
}

Fields fieldsOf(const QString& dir, const QString& table)
{
    return dbf::Table::open(tablePath(dir, table))->fields();
}

// The two key fields, household and year, that open the chapter tables built by rowFields.
Fields key() { return {Field::decimal("IDID", 10), Field::decimal("ANUL", 6)}; }

// IDID, ANUL and prefix + row for each row (prefixes side by side per row).
Fields rowFields(const QStringList& prefixes, int rows, int width = 12)
{
    // The order is by row first: SEMI and SEMII give SEMI1, SEMII1, SEMI2, SEMII2 and so on.
    Fields f = key();
    for (int i = 1; i <= rows; ++i)
        for (const QString& p : prefixes)
            f.push_back(Field::decimal(p + QString::number(i), width));
    return f;
}

// One record of household 1, 2015, whose value in prefix + row is base * 1000 + row.
Row rowValues(const QStringList& prefixes, int rows)
{
    // The base is the place of the prefix counted from 1, so every cell has its own value and
    // tells where it came from: row 3 of the second prefix holds 2003.
    Row r{{"IDID", 1}, {"ANUL", 2015}};
    for (int i = 1; i <= rows; ++i)
        for (int k = 0; k < prefixes.size(); ++k)
            r[prefixes[k] + QString::number(i)] = (k + 1) * 1000 + i;
    return r;
}

// Maps file names to their bytes, so that two snapshots are equal only if no file was added,
// removed or altered. Files whose names start with "dbf-" are left out and do not count as a
// change.
QMap<QString, QByteArray> snapshot(const QString& dir)
{
    QMap<QString, QByteArray> m;
    for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::Files))
        if (!fi.fileName().startsWith("dbf-"))
            m[fi.fileName()] = testsupport::readFile(fi.absoluteFilePath());
    return m;
}

// A data folder of this build, then given old layouts by the test.
struct Folder {
    // Three separate folders, so that archives and kept tables do not show up in a snapshot of the
    // data. They must stay declared before roles, which takes data.path() when it is initialised.
    TempDir data, keep, archives;
    Roles roles{data.path()};
    int backups = 0, templates = 0;

    Folder() { roles.CreateTables(); }
    // Writes the build number under the same section and key that build() reads; the tests use it
    // to choose where an upgrade starts.
    void setBuild(int b) { IniFile(roles.DataSettingsFile()).WriteString("INDEX", "Versiune", QString::number(b)); }
    int build() { return int(roles.ReadSettingNumber("INDEX", "Versiune")); }
    // Runs the upgrade with both callbacks replaced by counting ones. A failAt of 0 forces no
    // failure; another number makes that step fail.
    dbupgrade::Result upgrade(int failAt = 0)
    {
        dbupgrade::Options o;
        o.dataDir = data.path();
        o.keepDir = keep.path();
        o.failAtStep = failAt;
        // Makes a real copy, since a failed upgrade has to name an archive that exists. The
        // running count gives each backup its own folder and lets a test check how many were made.
        o.backup = [this](QString*) {
            ++backups;
            const QString to = archives.file("copy" + QString::number(backups));
            QDir().mkpath(to);
            for (const QFileInfo& fi : QDir(data.path()).entryInfoList(QDir::Files))
                QFile::copy(fi.absoluteFilePath(), to + "/" + fi.fileName());
            return to;
        };
        o.extractTemplates = [this] { ++templates; };
        return dbupgrade::run(o);
    }
};

// Every table in this build's layout.
void expectFreshLayouts(const QString& dir)
{
    // The expected layouts come from a folder created on the spot, so a change to CreateTables
    // needs no edit here. Only tables of the new folder are compared; old tables that should be
    // gone are checked by the tests themselves.
    TempDir fresh;
    Roles(fresh.path()).CreateTables();
    for (const QFileInfo& fi : QDir(fresh.path()).entryInfoList({"*.dbf", "*.DBF"}, QDir::Files)) {
        const QString name = fi.completeBaseName();
        EXPECT_TRUE(fieldsOf(dir, name) == dbf::Table::open(fi.absoluteFilePath())->fields())
            << name.toStdString();
    }
}

// Rows as python3-dbfread reads them.
QJsonArray readWithDbfread(const QString& path)
{
    // Strict decoding makes the script fail on a byte that does not fit the table's code page.
    // Dates are turned into text because JSON has no type for them.
    const QString script = QStringLiteral(
        "import sys, json, datetime\n"
        "from dbfread import DBF\n"
        "t = DBF(sys.argv[1], char_decode_errors='strict')\n"
        "rows = [{k: (v.isoformat() if isinstance(v, datetime.date) else v) for k, v in r.items()} for r in t]\n"
        "json.dump(rows, sys.stdout)\n");
    QByteArray out, err;
    const int rc = testsupport::run(testsupport::debianPython(), {"-c", script, path}, &out, &err);
    EXPECT_EQ(rc, 0) << err.toStdString();
    return QJsonDocument::fromJson(out).array();
}

} // namespace

// ------------------------------------------------------------------ gate

TEST(Upgrade, FreshFolderStoresOnlyTheBuild)
{
    Folder f;
    // No build is stored yet but the tables are already in the current layouts, so only the number
    // gets written. The settings file is taken out of both snapshots because it is the one file
    // allowed to differ.
    const auto before = snapshot(f.data.path());
    const auto r = f.upgrade();
    EXPECT_EQ(r.outcome, dbupgrade::Result::Stored);
    EXPECT_EQ(f.build(), 198);
    EXPECT_EQ(f.backups, 0);
    auto after = snapshot(f.data.path());
    after.remove("HOLVIK.set");
    auto b = before;
    b.remove("HOLVIK.set");
    EXPECT_TRUE(after == b);
}

TEST(Upgrade, CurrentBuildChangesNoFile)
{
    Folder f;
    f.setBuild(198);
    // Taken after setBuild, which itself writes to the settings file.
    const auto before = snapshot(f.data.path());
    EXPECT_EQ(f.upgrade().outcome, dbupgrade::Result::UpToDate);
    EXPECT_TRUE(snapshot(f.data.path()) == before);
}

TEST(Upgrade, NewerBuildIsRefusedAndNothingWritten)
{
    Folder f;
    // One above this build. The refusal must name both numbers, make no backup and leave each file
    // as it was.
    f.setBuild(199);
    const auto before = snapshot(f.data.path());
    const auto r = f.upgrade();
    EXPECT_EQ(r.outcome, dbupgrade::Result::Refused);
    EXPECT_TRUE(r.message.contains("199") && r.message.contains("198")) << r.message.toStdString();
    EXPECT_TRUE(snapshot(f.data.path()) == before);
    EXPECT_EQ(f.backups, 0);
}

TEST(Upgrade, Build150RefreshesTemplatesAndRunsOnlyTheLastSteps)
{
    Folder f;
    f.setBuild(150);
    // Swaps in a table of the same layout with one record that has only its IDID, so ANULIN starts
    // blank and the upgrade has to fill in 2014. The layout is read before the call, thus before
    // makeTable drops the old table.
    makeTable(f.data.path(), "Identificare", fieldsOf(f.data.path(), "Identificare"), {{{"IDID", 1}}});
    for (const char* n : {"Alonja.xls", "Alonja11.xls", "Alonja15a.xls", "Alonja15b.xls", "ModelOpis.xls"})
        testsupport::writeFile(f.data.file(n), "x");
    const auto r = f.upgrade();
    EXPECT_EQ(r.outcome, dbupgrade::Result::Upgraded) << r.message.toStdString();
    // From build 150 only two steps are due, although the older ones would run on an older folder.
    EXPECT_EQ(r.steps, (QList<int>{32, 33}));
    // The four old workbooks are deleted by name, while ModelOpis.xls stays. Their contents play
    // no part, which is why a single letter was enough.
    for (const char* n : {"Alonja.xls", "Alonja11.xls", "Alonja15a.xls", "Alonja15b.xls"})
        EXPECT_FALSE(QFile::exists(f.data.file(n))) << n;
    EXPECT_TRUE(QFile::exists(f.data.file("ModelOpis.xls")));
    EXPECT_EQ(f.templates, 1);
    EXPECT_EQ(f.build(), 198);
    EXPECT_EQ(rowsOf(f.data.path(), "Identificare")[0]["ANULIN"].toInt(), 2014);
}

// ------------------------------------------------------------------ row moves

struct MoveCase {
    // One chapter whose rows were renumbered: the old and new row counts, the field width, and for
    // each new row the old row its value comes from.
    const char* table;
    QStringList prefixes;
    int oldRows, newRows;
    int width;
    // new row -> old row, 0 for a zero
    std::function<int(int)> origin;
};

TEST(Upgrade, ChapterRowsMoveToTheNewForms)
{
    // Read each origin from the new form back to the old. In Cap5A rows 1 and 2 stay, row 3 takes
    // old 8 and rows 4 to 14 take old 13 to 23. In Cap6 a zero row is put in at 25, so the old 25
    // becomes 26. In Cap10A rows 2 to 4 are new and old 2 to 8 become 5 to 11.
    const std::vector<MoveCase> cases = {
        {"Cap4C", {"S"}, 17, 27, 12, [](int i) {
             // Old rows 13 and 14 move down by one and old 15 and 16 become 20 and 21. The rest of
             // the new rows above 12 start at zero, and old row 17 has no place in the new form.
             return i <= 12 ? i : i == 14 ? 13 : i == 15 ? 14 : i == 20 ? 15 : i == 21 ? 16 : 0; }},
        {"Cap5A", {"R", "T"}, 23, 14, 9, [](int i) { return i <= 2 ? i : i == 3 ? 8 : i + 9; }},
        {"Cap5D", {"S"}, 13, 14, 12, [](int i) {
             // A plain table, because the rows change order: new row 2 takes old 4 and new row 4
             // takes old 2. The leading 0 is only a filler, as rows count from 1.
             return std::vector<int>{0, 1, 4, 0, 2, 5, 3, 6, 7, 8, 9, 10, 11, 12, 13}[size_t(i)]; }},
        {"Cap6", {"S"}, 25, 26, 12, [](int i) { return i == 26 ? 25 : i == 25 ? 0 : i; }},
        {"Cap7", {"SEMI", "SEMII"}, 72, 121, 9, [](int i) {
             // The single rows are tested before the ranges, which would otherwise take them: row
             // 52 must be zero, yet the last formula would give 46. Two old rows feed two new ones
             // each: old 9 goes to 9 and 10, old 18 to 20 and 21. Further down the shift is 4,
             // then 6, so 51 takes old 47 and 54 takes old 48.
             if (i == 78) return 72;
             if (i == 11 || i == 22 || i == 52 || i == 53 || i >= 79) return 0;
             if (i == 21) return 18;
             if (i <= 9) return i;
             return i == 10 ? 9 : i == 12 ? 10 : i <= 20 ? i - 2 : i <= 51 ? i - 4 : i - 6; }},
        {"Cap8", {"SEMI", "SEMII"}, 79, 85, 9, [](int i) { return i <= 79 ? i : 0; }},
        {"Cap10A", {"S", "C"}, 8, 11, 12, [](int i) { return i == 1 ? 1 : i <= 4 ? 0 : i - 3; }},
    };
    Folder f;
    f.setBuild(150);
    // All chapters are put into one folder, so a single upgrade has to move them together.
    for (const MoveCase& c : cases)
        makeTable(f.data.path(), c.table, rowFields(c.prefixes, c.oldRows, c.width), {rowValues(c.prefixes, c.oldRows)});
    const auto r = f.upgrade();
    ASSERT_EQ(r.outcome, dbupgrade::Result::Upgraded) << r.message.toStdString();
    for (const MoveCase& c : cases) {
        const auto rows = rowsOf(f.data.path(), c.table);
        ASSERT_EQ(rows.size(), 1u) << c.table;
        for (int i = 1; i <= c.newRows; ++i)
            for (int k = 0; k < c.prefixes.size(); ++k) {
                // Origin 0 stands for a row that must be zero. Otherwise the value names its
                // source: SEMII21 in Cap7 comes from old row 18 of the second prefix, so 2018 is
                // expected.
                const int o = c.origin(i);
                EXPECT_EQ(rows[0][c.prefixes[k] + QString::number(i)].toLongLong(), o ? (k + 1) * 1000 + o : 0)
                    << c.table << " row " << i;
            }
        // The layout must end at the last new row, with no field left over from a longer old form
        // such as the 23 rows of Cap5A.
        EXPECT_FALSE(rows[0].contains(c.prefixes[0] + QString::number(c.newRows + 1))) << c.table;
    }
    expectFreshLayouts(f.data.path());
}

TEST(Upgrade, NarrowCadastralNumberIsWidenedKeepingValues)
{
    Folder f;
    f.setBuild(150);
    Fields fields = fieldsOf(f.data.path(), "Cap2B");
    for (Field& x : fields)
        if (x.name == "NRCAD")
            x.width = 20;
    // The value is 20 characters long and fills the old field completely, so the loss of even one
    // character in the copy would show.
    makeTable(f.data.path(), "Cap2B", fields, {{{"IDID", 1}, {"ANUL", 2015}, {"RAND", 1}, {"NRCAD", "12345678901234567890"}}});
    ASSERT_EQ(f.upgrade().outcome, dbupgrade::Result::Upgraded);
    EXPECT_EQ(fieldsOf(f.data.path(), "Cap2B")[11].width, 30);
    EXPECT_EQ(rowsOf(f.data.path(), "Cap2B")[0]["NRCAD"].toString(), "12345678901234567890");
}

// ------------------------------------------------------------------ the oldest layouts

namespace {

// A folder in the oldest layouts, with no stored build when build is 0.
void makeOldest(Folder& f, int build)
{
    const QString d = f.data.path();
    // With 0 no build is written, so the upgrade has to judge the folder by its tables.
    if (build)
        f.setBuild(build);
    makeTable(d, "Volume", {Field::decimal("IDVOL", 10), Field::character("LOCALIT", 40), Field::decimal("TIPRA", 6),
                            Field::character("SIRUTA", 8), Field::decimal("VOLUM", 6), Field::decimal("NRFILE", 6),
                            Field::decimal("POZSTART", 6)},
              {{{"IDVOL", 1}, {"TIPRA", 1}, {"POZSTART", 1}}});
    Fields id{Field::decimal("IDID", 10), Field::decimal("IDVOL", 10), Field::decimal("POZ", 6),
              Field::character("NUME1", 68), Field::character("LOC2", 40), Field::character("NUME3", 68)};
    // Two households, 3 and 7. Nearly all other records belong to 3, while 7 is the other party of
    // a lease. The names are in mixed case so that their conversion to capitals can be seen.
    makeTable(d, "Identificare", id,
              {{{"IDID", 3}, {"IDVOL", 1}, {"NUME1", "Popa Ion"}}, {{"IDID", 7}, {"IDVOL", 1}, {"NUME1", "Ionescu Ana"}}});
    Fields c1{Field::decimal("IDID", 10), Field::decimal("RAND", 6), Field::character("NUME", 32),
              Field::character("INIT", 20), Field::character("CNP", 13), Field::character("CODSEX", 1)};
    // Ten members without a year, as this old table has no ANUL field. The first has a personal
    // code starting with 7 but the sex code 2, a mismatch the upgrade must correct.
    std::vector<Row> members;
    for (int i = 1; i <= 10; ++i)
        members.push_back({{"IDID", 3}, {"RAND", i}, {"NUME", "M" + QString::number(i)},
                           {"CNP", i == 1 ? "7000101000000" : "2000101000000"}, {"CODSEX", "2"}});
    makeTable(d, "Cap1", c1, members);
    Fields c2b{Field::decimal("IDID", 10), Field::decimal("ANUL", 6), Field::decimal("RAND", 6),
               Field::character("MENTIUNI", 120), Field::character("NRPARC", 20), Field::character("NRCAD", 20),
               Field::decimal("CATEG", 6), Field::decimal("SUPIN", 12), Field::decimal("SUPEX", 12),
               Field::decimal("IDCINEL", 10), Field::character("FISIER", 240)};
    // The first parcel is leased to household 7, the second to 99, which does not exist. The other
    // three are about files: in 2018 parcels 1 and 2 both have one, but only parcel 1 is found
    // again in 2019.
    makeTable(d, "Cap2B", c2b,
              {{{"IDID", 3}, {"ANUL", 2015}, {"RAND", 1}, {"NRPARC", "P1"}, {"SUPIN", 2500}, {"SUPEX", 500},
                {"IDCINEL", 7}, {"CATEG", 1}},
               {{"IDID", 3}, {"ANUL", 2015}, {"RAND", 2}, {"SUPIN", 100}, {"IDCINEL", 99}},
               {{"IDID", 3}, {"ANUL", 2018}, {"RAND", 1}, {"FISIER", "c:/poze/a.jpg"}},
               {{"IDID", 3}, {"ANUL", 2019}, {"RAND", 1}},
               {{"IDID", 3}, {"ANUL", 2018}, {"RAND", 2}, {"FISIER", "c:/poze/b.jpg"}}});
    // Holders are still in a table of their own, one record each. Parcel 1 has two and parcel 2
    // has one, so a join that ignored the parcel number would show.
    makeTable(d, "Cap2BTitulari", {Field::decimal("IDID", 10), Field::decimal("ANUL", 6), Field::decimal("RAND", 6),
                                   Field::character("TITULAR", 68)},
              {{{"IDID", 3}, {"ANUL", 2015}, {"RAND", 1}, {"TITULAR", "ION"}},
               {{"IDID", 3}, {"ANUL", 2015}, {"RAND", 1}, {"TITULAR", "ANA"}},
               {{"IDID", 3}, {"ANUL", 2015}, {"RAND", 2}, {"TITULAR", "VASILE"}}});
    Fields c11{Field::decimal("IDID", 10), Field::decimal("ANUL", 6)};
    for (int k = 1; k <= 19; ++k)
        c11.push_back(Field::decimal("S" + QString::number(k), 12));
    for (int k = 1; k <= 19; ++k)
        c11.push_back(Field::character("DET" + QString::number(k), 30));
    // The first record describes a building in its fields numbered 4 to 6 and has one more amount
    // in S13. The second, from 2012, has an area alone.
    makeTable(d, "Cap11", c11,
              {{{"IDID", 3}, {"ANUL", 2017}, {"S4", 12550}, {"S5", 2}, {"S6", 1980}, {"DET4", "casa"}, {"S13", 900}},
               {{"IDID", 3}, {"ANUL", 2012}, {"S1", 5000}}});
    makeTable(d, "Cap12", {Field::decimal("IDID", 10), Field::character("CARNR", 10)}, {{{"IDID", 3}, {"CARNR", "X1"}}});
    makeTable(d, "Cap2c", {Field::decimal("IDID", 10), Field::decimal("ANUL", 6)}, {{{"IDID", 3}, {"ANUL", 2015}}});
    makeTable(d, "Cap13", {Field::decimal("IDID", 10), Field::decimal("RAND", 6), Field::character("OBS", 120)},
              {{{"IDID", 3}, {"RAND", 1}, {"OBS", "mentiune veche"}}});
    // Each field holds its own number, so after the upgrade a value tells directly which old row
    // it came from.
    Row a4{{"IDID", 3}, {"ANUL", 2015}};
    for (int i = 1; i <= 166; ++i)
        a4["S" + QString::number(i)] = i;
    makeTable(d, "Cap4A", rowFields({"S"}, 166), {a4});
    makeTable(d, "Cap4B", rowFields({"S"}, 10), {{{"IDID", 3}, {"ANUL", 2016}}});
    // From here to Cap10A the tables have an old layout and no records, so the upgrade also has to
    // convert empty tables.
    makeTable(d, "Cap4C", rowFields({"S"}, 17), {});
    makeTable(d, "Cap5A", rowFields({"R", "T"}, 23, 9), {});
    makeTable(d, "Cap5D", rowFields({"S"}, 13), {});
    makeTable(d, "Cap6", rowFields({"S"}, 25), {});
    makeTable(d, "Cap7", rowFields({"SEMI", "SEMII"}, 72, 9), {});
    makeTable(d, "Cap8", rowFields({"SEMI", "SEMII"}, 79, 9), {});
    makeTable(d, "Cap10A", rowFields({"S", "C"}, 8), {});
    // This build's layout with the two dates PER0 and PER1 replaced by one length, PERIOADA.
    // Taking the other fields from the current table keeps the difference to just that.
    Fields c15;
    for (const Field& x : fieldsOf(d, "Cap15A"))
        if (x.name != "PER0" && x.name != "PER1")
            c15.push_back(x);
    c15.push_back(Field::decimal("PERIOADA", 6));
    // A contract that already has number 4, so the contracts made out of leases must get higher
    // numbers.
    makeTable(d, "Cap15A", c15, {{{"IDID", 5}, {"IDID2", 6}, {"ID15A", 4}, {"DATACON", QDate(2010, 3, 1)}, {"PERIOADA", 2}}});
    Fields c15b;
    for (const Field& x : fieldsOf(d, "Cap15B"))
        if (x.name != "PER0" && x.name != "PER1")
            c15b.push_back(x);
    c15b.push_back(Field::decimal("PERIOADA", 6));
    makeTable(d, "Cap15B", c15b, {});
    makeTable(d, "Adeverinte", {Field::decimal("IDADEV", 10), Field::character("TIPADEV", 50), Field::character("SERVESTE", 50)},
              {{{"IDADEV", 1}, {"TIPADEV", "T"}}});
    makeTable(d, "Fisiere", fieldsOf(d, "Fisiere"), {});
}

// Returns the first record whose named fields all match, or an empty row. Values are compared as
// text, because a number may come out of the table in another type than the int given by the test.
Row rowWhere(const std::vector<Row>& rows, const Row& match)
{
    for (const Row& r : rows) {
        bool ok = true;
        for (auto it = match.begin(); it != match.end(); ++it)
            ok = ok && r.value(it.key()).toString() == it.value().toString();
        if (ok)
            return r;
    }
    return {};
}

// Upgrades one folder once for the whole suite, since building and converting it is the slow part.
// The tests only read the result, so they can run in any order or alone.
class Oldest : public ::testing::Test {
protected:
    static Folder* f;
    static dbupgrade::Result r;
    static void SetUpTestSuite()
    {
        f = new Folder;
        // Build 50 is old enough for the gated steps to run, including the one that puts names in
        // capitals.
        makeOldest(*f, 50);
        r = f->upgrade();
    }
    static void TearDownTestSuite() { delete f; }
    std::vector<Row> rows(const char* t) { return rowsOf(f->data.path(), t); }
};
Folder* Oldest::f = nullptr;
dbupgrade::Result Oldest::r;

} // namespace

TEST_F(Oldest, EveryTableEndsInThisBuildsLayoutAndReadsOutside)
{
    ASSERT_EQ(r.outcome, dbupgrade::Result::Upgraded) << r.message.toStdString();
    EXPECT_EQ(f->build(), 198);
    EXPECT_EQ(f->backups, 1);
    expectFreshLayouts(f->data.path());
    // Tables whose contents now live in other ones must be gone from the data folder; the layout
    // check above looks only at tables this build has.
    for (const char* gone : {"Cap2BTitulari", "Cap4B", "Cap2c"})
        EXPECT_FALSE(dbf::tableFileExists(f->data.file(gone))) << gone;
    // The outside reader must find as many records as the program does, in every table, including
    // those left empty.
    for (const QFileInfo& fi : QDir(f->data.path()).entryInfoList({"*.dbf", "*.DBF"}, QDir::Files))
        EXPECT_EQ(readWithDbfread(fi.absoluteFilePath()).size(), rowsOf(f->data.path(), fi.completeBaseName()).size())
            << fi.fileName().toStdString();
    const QJsonArray members = readWithDbfread(tablePath(f->data.path(), "Cap1"));
    // Ten members copied into each of five years make 50 records.
    EXPECT_EQ(members.size(), 50);
    EXPECT_EQ(members[0].toObject()["ANUL"].toInt(), 2015);
}

TEST_F(Oldest, MembersAreCopiedIntoEveryYear)
{
    const auto m = rows("Cap1");
    ASSERT_EQ(m.size(), 50u);
    // The years run from 2015 to 2019, each with the full ten members.
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(std::count_if(m.begin(), m.end(), [&](const Row& x) { return x["ANUL"].toInt() == 2015 + y; }), 10);
    // The sex code follows the personal code: a first digit 7 is a man.
    EXPECT_EQ(rowWhere(m, {{"RAND", 1}, {"ANUL", 2017}})["CODSEX"].toString(), "1");
    EXPECT_EQ(rowWhere(m, {{"RAND", 2}, {"ANUL", 2017}})["CODSEX"].toString(), "2");
    EXPECT_DOUBLE_EQ(m[0]["SUP1"].toDouble(), 0);
}

TEST_F(Oldest, LeasesOnParcelsBecomeContracts)
{
    const auto c = rows("Cap15A");
    ASSERT_EQ(c.size(), 4u); // the old contract, owner and mirror of the lease, the lease to nobody
    const Row owner = rowWhere(c, {{"IDID", 3}, {"IDID2", 7}});
    // The areas inside and outside the locality are added and turned from square metres into
    // hectares: (2500 + 500) / 10000 = 0.3.
    EXPECT_DOUBLE_EQ(owner["SUPDATA"].toDouble(), 0.3);
    EXPECT_EQ(owner["NUME"].toString(), "Ionescu Ana");
    // The old lease had no dates at all, so both ends of its period get fixed ones.
    EXPECT_EQ(owner["PER0"].toDate(), QDate(1900, 1, 1));
    EXPECT_EQ(owner["PER1"].toDate(), QDate(1901, 1, 1));
    // The same lease seen from household 7: the parties are swapped, the area is in the field for
    // land received, and the contract number is shared with the owner's record.
    const Row mirror = rowWhere(c, {{"IDID", 7}, {"IDID2", 3}});
    EXPECT_DOUBLE_EQ(mirror["SUPPRIM"].toDouble(), 0.3);
    EXPECT_EQ(mirror["NUME"].toString(), "ION; ANA;"); // the leased parcel's holders only
    EXPECT_EQ(mirror["ID15A"], owner["ID15A"]);
    EXPECT_EQ(owner["ID15A"].toInt(), 5); // above the contract already recorded
    // Household 99 does not exist, so the other party becomes -1 with no name. Such a lease has no
    // mirror, which is why only one record names household 3 as the other party.
    const Row lost = rowWhere(c, {{"IDID", 3}, {"IDID2", -1}});
    EXPECT_EQ(lost["NUME"].toString(), "");
    EXPECT_EQ(std::count_if(c.begin(), c.end(), [](const Row& x) { return x["IDID2"].toInt() == 3; }), 1);
    const Row old = rowWhere(c, {{"ID15A", 4}});
    EXPECT_EQ(old["PER0"].toDate(), QDate(2010, 3, 1));
    // A period of 2 is counted as 2 * 365 days. With the leap year that ends on 29 February 2012,
    // not on 1 March.
    EXPECT_EQ(old["PER1"].toDate(), QDate(2010, 3, 1).addDays(730));
    // The stored counter has to move along with the numbers given out, or the next contract would
    // repeat one of them.
    EXPECT_EQ(f->roles.CurrentId("ID15A"), 7);
}

TEST_F(Oldest, ParcelsGetHoldersFilesAndMark)
{
    const auto p = rows("Cap2B");
    // The holders of a parcel are joined in record order with a semicolon after each, the last one
    // included. A parcel without holders gets an empty text.
    EXPECT_EQ(rowWhere(p, {{"ANUL", 2015}, {"RAND", 1}})["TITULARI"].toString(), "ION;ANA;");
    EXPECT_EQ(rowWhere(p, {{"ANUL", 2018}, {"RAND", 1}})["TITULARI"].toString(), "");
    EXPECT_EQ(p[0]["INLOC"].toString(), "DA");
    const auto files = rows("Fisiere");
    // Both 2018 files stay; only the parcel that is also in 2019 gets its file carried there.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(rowWhere(files, {{"ANUL", 2019}, {"RAND", 1}})["FISIER"].toString(), "c:/poze/a.jpg");
    EXPECT_TRUE(rowWhere(files, {{"ANUL", 2019}, {"RAND", 2}}).isEmpty());
}

TEST_F(Oldest, Chapter4aIsRebuiltAndItsTailMovesTo4a1)
{
    const Row a = rows("Cap4A").at(0);
    // Pairs of new row and old row, with 0 for a new row that starts empty. Old 26 fills both 31
    // and 32. Near the end the order changes: 175 takes old 154 but 178 takes old 151.
    const std::pair<int, int> sample[] = {{1, 1}, {16, 16}, {17, 0}, {19, 17}, {31, 26}, {32, 26}, {35, 27},
                                          {98, 81}, {131, 0}, {173, 149}, {175, 154}, {178, 151}, {181, 153}};
    for (auto [n, o] : sample)
        EXPECT_EQ(a["S" + QString::number(n)].toInt(), o) << n;
    // Old rows 155 to 163 become S1 to S9 of the new table, and the last old row, 166, goes to
    // S25.
    const Row a1 = rows("Cap4A1").at(0);
    EXPECT_EQ(a1["S1"].toInt(), 155);
    EXPECT_EQ(a1["S9"].toInt(), 163);
    EXPECT_EQ(a1["S10"].toInt(), 0);
    EXPECT_EQ(a1["S25"].toInt(), 166);
    // The one record of the old Cap4B gives a record in each of the two tables that replace it,
    // under the same year.
    EXPECT_EQ(rows("Cap4B1").size(), 1u);
    EXPECT_EQ(rows("Cap4B2").at(0)["ANUL"].toInt(), 2016);
}

TEST_F(Oldest, BuildingsTakeTheFiveYearLayout)
{
    const auto b = rows("Cap11");
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0]["RAND"].toInt(), 1);
    // The old amount is in hundredths: 12550 becomes 125.5. The year of construction, 1980, and
    // the description "casa" must follow their area into the same new record.
    EXPECT_DOUBLE_EQ(b[0]["SUPRAF3"].toDouble(), 125.5);
    EXPECT_EQ(b[0]["TIP3"].toString(), "A.2.a.");
    EXPECT_EQ(b[0]["ANULT3"].toInt(), 1980);
    EXPECT_EQ(b[0]["DET"].toString(), "casa");
    EXPECT_EQ(b[1]["RAND"].toInt(), 4);
    EXPECT_EQ(b[1]["TIP3"].toString(), "D.2.i.");
    // The table as it was is kept outside the data folder, and a single note tells the user about
    // the one row counted there.
    EXPECT_TRUE(QFile::exists(f->keep.file("Cap11old.dbf")));
    ASSERT_EQ(r.notes.size(), 1) << r.notes.join('|').toStdString();
    EXPECT_TRUE(r.notes[0].startsWith("1 randuri")) << r.notes[0].toStdString();
}

TEST_F(Oldest, OldChaptersAreKeptOrMoved)
{
    // The remark moves from Cap13 to Cap16 and Cap13 is left empty. Cap12 is emptied too, but its
    // old records stay readable in the keep folder.
    EXPECT_EQ(rows("Cap16").at(0)["OBS"].toString(), "mentiune veche");
    EXPECT_TRUE(rows("Cap13").empty());
    EXPECT_TRUE(rows("Cap12").empty());
    EXPECT_EQ(rowsOf(f->keep.path(), "Cap12old").at(0)["CARNR"].toString(), "X1");
    EXPECT_TRUE(QFile::exists(f->keep.file("Cap2cold.dbf")));
    EXPECT_TRUE(QFile::exists(f->keep.file("Cap4Bold.dbf")));
    const auto id = rows("Identificare");
    // This conversion to capitals depends on the stored build; a folder without one keeps "Popa
    // Ion", as a test further down shows.
    EXPECT_EQ(id[0]["NUME1"].toString(), "POPA ION");
    EXPECT_EQ(id[0]["TIPGOSP"].toString(), "X");
    EXPECT_EQ(id[0]["TIPEXPLOAT"].toInt(), 1);
    EXPECT_EQ(id[0]["ANULIN"].toInt(), 2014);
    EXPECT_EQ(rows("Adeverinte").at(0)["IDAUTO"].toInt(), 0);
}

// ------------------------------------------------------------------ failures

TEST(Upgrade, FailureOrMissingHoldersLeavesEveryTableAsItWas)
{
    // Two ways to fail: a forced stop at step 10, after earlier steps have had their turn, and a
    // table the upgrade needs but cannot find.
    for (const bool missingHolders : {false, true}) {
        Folder f;
        makeOldest(f, 50);
        if (missingHolders)
            dbf::drop(tablePath(f.data.path(), "Cap2BTitulari"));
        // Taken after the holders table is dropped, so that its absence belongs to the state to be
        // preserved.
        const auto before = snapshot(f.data.path());
        const auto r = f.upgrade(missingHolders ? 0 : 10);
        EXPECT_EQ(r.outcome, dbupgrade::Result::Failed);
        if (missingHolders)
            EXPECT_TRUE(r.message.contains("Cap2BTitulari")) << r.message.toStdString();
        else
            EXPECT_TRUE(r.message.contains("pasul 10") && r.message.contains(QDir::toNativeSeparators(r.archive))) << r.message.toStdString();
        // Byte equality of the whole folder proves that nothing half converted is left behind. The
        // build stays at 50, so the next start can try again.
        EXPECT_TRUE(snapshot(f.data.path()) == before) << missingHolders;
        EXPECT_EQ(f.build(), 50);
    }
}

TEST(Upgrade, OldFolderWithoutSettingsFileIsConverted)
{
    Folder f;
    makeOldest(f, 0);
    // makeOldest leaves out the build, but creating the folder may already have made a settings
    // file, so it is removed here.
    QFile::remove(f.roles.DataSettingsFile());
    const auto r = f.upgrade();
    ASSERT_EQ(r.outcome, dbupgrade::Result::Upgraded) << r.message.toStdString();
    // Steps 25, 27 and 32 need a known build number and must be passed over, while the tables
    // still end in the current layouts.
    for (int gated : {25, 27, 32})
        EXPECT_FALSE(r.steps.contains(gated)) << gated;
    EXPECT_EQ(rowsOf(f.data.path(), "Cap1").size(), 50u);
    EXPECT_EQ(rowsOf(f.data.path(), "Identificare")[0]["NUME1"].toString(), "Popa Ion");
    expectFreshLayouts(f.data.path());
    EXPECT_EQ(f.build(), 198);
}

// ------------------------------------------------------------------ two programs at once

// Run by the test below in a child process: upgrades the folder it is given.
TEST(UpgradeChild, Run)
{
    // In a normal run of the whole program the variable is unset and the test skips itself; only
    // the parent test sets it.
    const QString folder = qEnvironmentVariable("REG_UPGRADE_CHILD_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by Upgrade.TwoProgramsOnOneOldFolderMoveTheRowsOnce";
    // Both children work on one folder, so the process id keeps their side files apart. The parent
    // knows the same ids and finds the files by them.
    const QString pid = QString::number(QCoreApplication::applicationPid());
    dbupgrade::Options o;
    o.dataDir = folder;
    o.keepDir = folder + "/../keep-" + pid;
    o.backup = [](QString*) { return QStringLiteral("copie"); };
    const auto r = dbupgrade::run(o);
    // Written beside the data folder and not into it, where it would lie among the files being
    // upgraded. The exit code only says that the child ran to its end.
    testsupport::writeFile(folder + "/../outcome-" + pid, QByteArray::number(int(r.outcome)));
}

TEST(Upgrade, TwoProgramsOnOneOldFolderMoveTheRowsOnce)
{
    Folder f;
    makeOldest(f, 50);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("REG_UPGRADE_CHILD_DIR", f.data.path());
    QProcess a, b;
    QList<qint64> pids;
    // Both children are started before either is waited for; otherwise the second would simply
    // find a finished folder and nothing would be tested.
    for (QProcess* p : {&a, &b}) {
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        // Runs this same test program again, limited to the child test above.
        p->start(QCoreApplication::applicationFilePath(), {"--gtest_filter=UpgradeChild.Run"});
        ASSERT_TRUE(p->waitForStarted());
        pids << p->processId();
    }
    QList<int> outcomes;
    for (QProcess* p : {&a, &b}) {
        // Waits up to five minutes for each child, as the second may have to wait for the first to
        // finish its upgrade.
        ASSERT_TRUE(p->waitForFinished(300000));
        ASSERT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
    }
    for (qint64 pid : pids) {
        const QString out = f.data.path() + "/../outcome-" + QString::number(pid);
        ASSERT_TRUE(QFile::exists(out));
        outcomes << testsupport::readFile(out).toInt();
        // The outcome files and keep folders lie outside the temporary folder, so its own clean-up
        // would not remove them.
        QFile::remove(out);
        QDir(f.data.path() + "/../keep-" + QString::number(pid)).removeRecursively();
    }
    // Which child wins is not fixed, so the outcomes are put in order first. The expected list
    // relies on UpToDate having the lower value of the two.
    std::sort(outcomes.begin(), outcomes.end());
    EXPECT_EQ(outcomes, (QList<int>{dbupgrade::Result::UpToDate, dbupgrade::Result::Upgraded}));
    // A second pass over converted tables would show here as more than the 50 members and 4
    // contracts that one upgrade gives.
    EXPECT_EQ(rowsOf(f.data.path(), "Cap1").size(), 50u);
    EXPECT_EQ(rowsOf(f.data.path(), "Cap15A").size(), 4u);
}
