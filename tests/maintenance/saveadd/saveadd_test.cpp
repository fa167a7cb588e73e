// The merge of a backup archive into the current data, on small registers made with the
// program's own table creators and archived with its own archive writer.
#include "maintenance/saveadd.h"
#include "core/archiveservice.h"
#include "core/constants.h"
#include "platform/ui/messagewindow.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"
#include "common/startup_roles.h"
#include "common/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// The tests brace-initialise this in field order, so {11, 5, 3} is the household with IDID 11 at
// position 3 of volume 5. Nothing here keeps idid unique, and one refusal case needs that.
struct Household {
    qint64 idid, idvol, poz;
};
// The identifier comes first and the three fields after it describe the volume. A backup volume
// {5, "SAT A", 1, 1} is expected to be taken for the current {1, "SAT A", 1, 1}, whose IDVOL
// differs.
struct Volume {
    qint64 idvol;
    const char* localit;
    qint64 tipra, volum;
};

// The table is named by its file's path, so tables of the same name in the current folder and in a
// source folder can be told apart through the one shared database object.
QString t(const QString& folder, const QString& name)
{
    return sql::quotedTable(dbf::resolveTableFile(folder + "/" + name + ".dbf"));
}

// The condition is pasted into the statement as text, while values go in through p. The default
// 1=1 keeps the WHERE clause valid when every row is to be counted.
qint64 count(const QString& folder, const QString& table, const QString& where = "1=1", const QVariantList& p = {})
{
    return sql::Database::instance().scalar("SELECT COUNT(*) FROM " + t(folder, table) + " WHERE " + where, p).toLongLong();
}

// A register folder: the tables, the given volumes and households (one row in every table of
// each household), counters just past the identifiers used.
void makeRegister(const QString& folder, const std::vector<Volume>& vols, const std::vector<Household>& hhs,
                  int build = 198)
{
    StartupRoles roles;
    roles.DataDir = folder;
    QDir().mkpath(folder);
    roles.CreateTables();
    auto& db = sql::Database::instance();
    for (const Volume& v : vols)
        db.exec("INSERT INTO " + t(folder, "Volume") + " (IDVOL, LOCALIT, TIPRA, VOLUM) VALUES (?,?,?,?)",
                {v.idvol, v.localit, v.tipra, v.volum});
    for (const Household& h : hhs) {
        db.exec("INSERT INTO " + t(folder, "Identificare") + " (IDID, IDVOL, POZ) VALUES (?,?,?)", {h.idid, h.idvol, h.poz});
        // Identificare was filled above with its volume and position, so the loop starts at 2.
        // These rows carry only their IDID; a test that needs a contract number or partner in
        // Cap15A sets it with an UPDATE.
        for (int i = 2; i <= 29; ++i)
            db.exec("INSERT INTO " + t(folder, TableNames[i]) + " (IDID) VALUES (?)", {h.idid});
    }
    // This has to follow the inserts, because the counters depend on the rows. With households 1
    // and 2 the next IDID is 3, the number the first imported household is expected to get.
    roles.SyncCounters();
    // With build 0 no Versiune is written, which is how a register without a stored build is made.
    if (build)
        roles.SetId("Versiune", build);
}

// Every file of a folder with its bytes (the engine's lock file and journal left out).
QMap<QString, QByteArray> snapshot(const QString& root)
{
    // Keys are relative paths and the map is ordered, so two snapshots compare equal whatever
    // order the directory was read in. A file added or removed shows as a difference, just like a
    // changed byte.
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!dbf::isEngineFile(QFileInfo(path).fileName()))
            files.insert(QDir(root).relativeFilePath(path), readFile(path));
    }
    return files;
}

// Each test starts from a small current register, builds a second register, packs it with
// archive() and hands the path to merge(), which drives the file chooser and then the merge.
// Questions are answered in advance through the TErori script, and shown() tells afterwards which
// messages came up.
class SaveAdd : public ::testing::Test {
public:
    void SetUp() override { fresh(); }
    // A new current data folder: one volume, households 1 and 2.
    void fresh()
    {
        // The program folder stays the same from call to call, but the data folder gets a new
        // number. A test that loops can therefore call fresh() and start from untouched tables.
        roles.ProgDir = roles.UserDir = root.file("prog");
        roles.DataDir = roles.ProgDir + "/Data" + QString::number(++made);
        roles.TempDir = roles.ProgDir + "/Temp/TmpRA";
        makeRegister(roles.DataDir, {{1, "SAT A", 1, 1}}, {{1, 1, 1}, {2, 1, 2}});
        sql::Database::instance().reset();
        TErori::Instance().BeginScript();
    }
    void TearDown() override
    {
        TErori::Instance().EndScript();
        // The hook is static and outlives the fixture, so a throwing hook left in place would also
        // act in later tests.
        TSaveAdd::BeforeCopyTable = nullptr;
    }

    // An archive of a register made by build (0: none stored) from what prepare leaves.
    QString archive(const std::vector<Volume>& vols, const std::vector<Household>& hhs,
                    const std::function<void(const QString&)>& prepare = {}, int build = 198,
                    const QString& name = "copie.zqe")
    {
        // The counter is shared with fresh(), so no two register folders of one test get the same
        // number.
        const QString folder = root.file("src" + QString::number(++made));
        makeRegister(folder, vols, hhs, build);
        // The callback runs once the tables are filled and before they are packed, so whatever it
        // drops or rewrites is what the archive holds.
        if (prepare)
            prepare(folder);
        StartupRoles src;
        src.ProgDir = root.file("srcprog");
        src.DataDir = folder;
        ArchiveService writer(src);
        const QString path = root.file(name);
        // A fatal ASSERT cannot be used here, because it returns without a value and this method
        // returns a QString.
        EXPECT_TRUE(writer.MakeArchive(path));
        sql::Database::instance().reset();
        return path;
    }
    // Execute with the chooser given path (or cancelled when empty).
    bool execute(const QString& path)
    {
        // The action is set up before Execute is called, since Execute is what opens the chooser
        // and waits for it.
        whenShown(form.Open1, [&] {
            if (path.isEmpty())
                return form.Open1->reject();
            // fileNameEdit is the object name of the line edit in Qt's own widget file dialog; a
            // native dialog would have no such child.
            form.Open1->findChild<QLineEdit*>("fileNameEdit")->setText(path);
            // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call
            // is virtual, so the file dialog's own handling still runs.
            static_cast<QDialog*>(form.Open1)->accept();
        });
        return form.Execute();
    }
    // The whole entry: Execute, then the merge when it succeeded.
    bool merge(const QString& path)
    {
        // The merge is tried only after Execute returned true, so false can mean a cancelled
        // chooser, a refused archive, a No answer or a failed copy.
        return execute(path) && form.MergeBackup();
    }
    QStringList shown() const
    {
        QStringList s;
        for (const auto& m : TErori::Instance().Shown())
            s << m.text;
        return s;
    }
    QString data() const { return roles.DataDir; }
    QVariant scalar(const QString& s, const QVariantList& p = {}) { return sql::Database::instance().scalar(s, p); }

    TempDir root;
    StartupRoles roles;
    // Members are initialised in declaration order, so form has to stay below the roles object it
    // is built from.
    TSaveAdd form{roles, roles};
    int made = 0;
};

} // namespace

TEST_F(SaveAdd, HouseholdsAtNewPlacesComeInAboveTheCurrentIdentifiers)
{
    // Volume 5 equals the current volume 1; volume 6 is new.
    const QString zqe = archive({{5, "SAT A", 1, 1}, {6, "SAT B", 1, 1}}, {{11, 5, 3}, {12, 6, 1}});
    // One answer is enough: position 3 of SAT A is free and SAT B is new, so the second question,
    // about places already taken, does not come up.
    TErori::Instance().Answer(TErori::mrYes);
    ASSERT_TRUE(merge(zqe)) << shown().join(" | ").toStdString();
    EXPECT_EQ(shown(), QStringList{"Salvarea indicata contine 2 pozitii.\rDoriti sa le adaugam la cele existente?"});

    const auto rows = sql::Database::instance().select(
        "SELECT I.IDID, I.IDVOL, V.LOCALIT, I.POZ FROM " + t(data(), "Identificare") + " I, " + t(data(), "Volume") +
        " V WHERE V.IDVOL=I.IDVOL ORDER BY I.IDID");
    QStringList got;
    for (const auto& r : rows)
        got << QStringList{r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString()}.join(',');
    // Households 11 and 12 become 3 and 4. Volume 5 is folded into current volume 1, while volume
    // 6 becomes 3, not 2, as if each backup volume used up a number; the IDVOL counter checked
    // below accordingly ends at 4.
    EXPECT_EQ(got, (QStringList{"1,1,SAT A,1", "2,1,SAT A,2", "3,1,SAT A,3", "4,3,SAT B,1"}));
    EXPECT_EQ(count(data(), "Volume"), 2);
    for (int i = 2; i <= 29; ++i)
        EXPECT_EQ(count(data(), TableNames[i], "IDID IN (3,4)"), 2) << TableNames[i].toStdString();
    EXPECT_EQ(roles.CurrentId("IDVOL"), 4);
    EXPECT_EQ(roles.CurrentId("IDID"), 5);
    EXPECT_EQ(scalar("SELECT ACTIUNE FROM " + t(data(), "Log")).toString(), "Adaugare date din salvare: 2 pozitii.");
    EXPECT_TRUE(QDir(roles.ProgDir + "/Temp").entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(SaveAdd, AHouseholdAtASharedPlaceIsKeptOrReplacedAsAnswered)
{
    struct Case {
        quint16 answer;
        qint64 currentRows;   // rows left of current household 2 in each table
        qint64 importedRows;  // rows of the imported households in each table
        qint64 partner;       // IDID2 of the imported lease row naming backup household 10
    };
    // With No, household 10 is skipped, 11 becomes 3, and the partner reference to 10 turns into
    // current household 2. With Yes, current household 2 goes, 10 becomes 3, 11 becomes 4, and the
    // partner is 3.
    for (const Case& c : {Case{TErori::mrNo, 1, 1, 2}, Case{TErori::mrYes, 0, 2, 3}}) {
        SCOPED_TRACE(c.answer);
        TErori::Instance().BeginScript();
        fresh();
        // Backup household 10 stands where current household 2 does; 11 is new.
        const QString zqe = archive({{5, "SAT A", 1, 1}}, {{10, 5, 2}, {11, 5, 3}}, [](const QString& f) {
            sql::Database::instance().exec("UPDATE " + t(f, "Cap15A") + " SET IDID2=10, ID15A=4");
        });
        TErori::Instance().Answer(TErori::mrYes);
        TErori::Instance().Answer(c.answer);
        ASSERT_TRUE(merge(zqe)) << shown().join(" | ").toStdString();
        EXPECT_EQ(shown().value(1), "Salvarea indicata contine 1 pozitii care exista deja!\r"
                                    "Doriti sa le inlocuim pe cele existente?");
        for (int i = 1; i <= 29; ++i) {
            EXPECT_EQ(count(data(), TableNames[i], "IDID=2"), c.currentRows) << TableNames[i].toStdString();
            EXPECT_EQ(count(data(), TableNames[i], "IDID>=3"), c.importedRows) << TableNames[i].toStdString();
        }
        // The first parameter is the new IDID of backup household 11: 4 when household 10 was
        // imported before it, 3 when 10 was skipped.
        EXPECT_EQ(count(data(), "Cap15A", "IDID=? AND IDID2=?", {c.importedRows == 2 ? 4 : 3, c.partner}), 1);
        // Every household of the backup is counted, the skipped one too.
        EXPECT_EQ(scalar("SELECT ACTIUNE FROM " + t(data(), "Log")).toString(), "Adaugare date din salvare: 2 pozitii.");
    }
}

TEST_F(SaveAdd, AnImportedLeasePairGetsOneUnusedIdentifier)
{
    // Current contract 1 between households 1 and 2; the backup's contract 1 between 10 and 11.
    sql::Database::instance().exec("UPDATE " + t(data(), "Cap15A") + " SET ID15A=1, IDID2=1");
    // The counters were set before ID15A was written, so they are brought up to date here; the
    // imported contract must get a number above 1.
    roles.SyncCounters();
    const QString zqe = archive({{5, "SAT C", 1, 1}}, {{10, 5, 1}, {11, 5, 2}, {12, 5, 3}}, [](const QString& f) {
        auto& db = sql::Database::instance();
        // Both rows of the contract name household 10, its own row included. After the import 10,
        // 11 and 12 are 3, 4 and 5, so both rows must name 3.
        db.exec("UPDATE " + t(f, "Cap15A") + " SET ID15A=1, IDID2=10 WHERE IDID IN (10,11)");
        // A partner that is in no register.
        db.exec("UPDATE " + t(f, "Cap15A") + " SET ID15A=2, IDID2=99 WHERE IDID=12");
    });
    TErori::Instance().Answer(TErori::mrYes);
    ASSERT_TRUE(merge(zqe)) << shown().join(" | ").toStdString();
    const qint64 id = scalar("SELECT ID15A FROM " + t(data(), "Cap15A") + " WHERE IDID=3").toLongLong();
    EXPECT_GT(id, 1);
    EXPECT_EQ(count(data(), "Cap15A", "ID15A=?", {id}), 2);
    EXPECT_EQ(count(data(), "Cap15A", "ID15A=? AND IDID2=3", {id}), 2);
    // Household 12 became 5, and its partner 99 has no new identifier to be mapped to, so the
    // reference is emptied instead of pointing at a stranger.
    EXPECT_TRUE(scalar("SELECT IDID2 FROM " + t(data(), "Cap15A") + " WHERE IDID=5").isNull());
    EXPECT_GT(roles.CurrentId("ID15A"), scalar("SELECT MAX(ID15A) FROM " + t(data(), "Cap15A")).toLongLong());
    // Deleting the imported contract removes its two rows only.
    EXPECT_EQ(sql::Database::instance().exec("DELETE FROM " + t(data(), "Cap15A") + " WHERE ID15A=?", {id}), 2);
    EXPECT_EQ(count(data(), "Cap15A", "ID15A=1"), 2);
}

TEST_F(SaveAdd, RefusalsAndNoAnswersLeaveTheDataFolderAsItWas)
{
    struct Case {
        const char* name;
        std::function<QString(SaveAdd&)> archive;
        QList<quint16> answers;
        // This is compared as a part of the message, so a fragment such as "mai noua" is enough. A
        // %1 stands for the path of the archive.
        QString message;   // the last message shown; empty when none
    };
    const QString zqeName = "copie.zqe";
    const std::vector<Case> cases = {
        {"cancelled chooser", [](SaveAdd&) { return QString(); }, {}, {}},
        {"upper-case extension",
         [](SaveAdd& s) { return s.archive({{5, "SAT B", 1, 1}}, {{10, 5, 1}}, {}, 198, "X.ZQE"); }, {},
         "Fisierul %1 nu are extensia .zqe!\rDeci nu este salvare HOL VIK!"},
        {"missing CAP7",
         [](SaveAdd& s) {
             return s.archive({{5, "SAT B", 1, 1}}, {{10, 5, 1}},
                              [](const QString& f) { dbf::drop(dbf::resolveTableFile(f + "/CAP7.dbf")); });
         },
         {}, "Lipseste fisierul CAP7.dbf din salvarea indicata!"},
        {"empty backup", [](SaveAdd& s) { return s.archive({{5, "SAT B", 1, 1}}, {}); }, {},
         "Salvarea indicata este goala!"},
        {"one identifier on two households",
         [](SaveAdd& s) { return s.archive({{5, "SAT B", 1, 1}}, {{10, 5, 1}, {10, 5, 2}}); }, {},
         "Salvarea indicata contine de doua ori gospodaria cu identificatorul 10!\rNu poate fi adaugata."},
        {"first question answered Nu", [](SaveAdd& s) { return s.archive({{5, "SAT B", 1, 1}}, {{10, 5, 1}}); },
         {TErori::mrNo}, "Salvarea indicata contine 1 pozitii.\rDoriti sa le adaugam la cele existente?"},
        {"damaged archive",
         [](SaveAdd& s) {
             writeFile(s.root.file("bad.zqe"), "not an archive");
             return s.root.file("bad.zqe");
         },
         {}, "Salvarea indicata este defecta!"},
        {"newer build",
         [](SaveAdd& s) { return s.archive({{5, "SAT B", 1, 1}}, {{10, 5, 1}}, {}, 999); }, {}, "mai noua"},
    };
    // All cases run on the same data folder without fresh(). That works because each one must
    // leave the folder exactly as it found it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TErori::Instance().BeginScript();
        const QString path = c.archive(*this);
        const auto before = snapshot(data());
        for (quint16 a : c.answers)
            TErori::Instance().Answer(a);
        EXPECT_FALSE(merge(path));
        if (c.message.isEmpty())
            EXPECT_TRUE(shown().isEmpty());
        else
            EXPECT_TRUE(shown().value(shown().size() - 1).contains(c.message.contains("%1") ? c.message.arg(path) : c.message))
                << shown().join(" | ").toStdString();
        sql::Database::instance().reset();
        EXPECT_TRUE(snapshot(data()) == before);
        EXPECT_TRUE(QDir(roles.ProgDir + "/Temp").entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }
}

TEST_F(SaveAdd, AFailedTableCopyRollsEveryTableBack)
{
    const QString zqe = archive({{5, "SAT B", 1, 1}}, {{10, 5, 1}, {11, 5, 2}});
    const auto before = snapshot(data());
    // The hook gets the name of the table about to be copied. Throwing at this one makes the copy
    // fail partway, and the message must name the table and carry the error text.
    TSaveAdd::BeforeCopyTable = [](const QString& table) {
        if (table == TableNames[19])
            throw sql::SqlError("disc plin");
    };
    TErori::Instance().Answer(TErori::mrYes);
    EXPECT_FALSE(merge(zqe));
    ASSERT_EQ(shown().size(), 2);
    EXPECT_TRUE(shown()[1].contains("CAP10A")) << shown()[1].toStdString();
    EXPECT_TRUE(shown()[1].contains("disc plin"));
    sql::Database::instance().reset();
    EXPECT_TRUE(snapshot(data()) == before);
    EXPECT_TRUE(QDir(roles.ProgDir + "/Temp").entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(readFile(roles.UserDir + "/HlvkError.txt").contains("INSERT INTO"));
    EXPECT_FALSE(sql::Database::instance().scalar("SELECT COUNT(*) FROM temp.sqlite_master WHERE name LIKE 'Baza%'").toInt());
}

TEST_F(SaveAdd, ABackupOfAnOlderBuildIsUpgradedBeforeTheMerge)
{
    // An older build kept the mentions in chapter 13 (IDID, RAND, OBS) and stored no build.
    const QString zqe = archive({{5, "SAT B", 1, 1}}, {{10, 5, 1}}, [](const QString& f) {
        // The table creators make the present layout, so Cap13 is dropped and made again with the
        // old columns before the mention is inserted.
        dbf::drop(dbf::resolveTableFile(f + "/Cap13.dbf"));
        dbf::create(f + "/Cap13.dbf", {dbf::Field::decimal("IDID", 10), dbf::Field::decimal("RAND", 4),
                                      dbf::Field::character("OBS", 120)});
        sql::Database::instance().reset();
        sql::Database::instance().exec("INSERT INTO " + t(f, "Cap13") + " (IDID, RAND, OBS) VALUES (10, 1, 'MENTIUNE VECHE')");
    }, 0);
    TErori::Instance().Answer(TErori::mrYes);
    ASSERT_TRUE(merge(zqe)) << shown().join(" | ").toStdString();
    // Household 10 arrives as 3, and its old Cap13 mention must now be found under that number in
    // Cap16.
    EXPECT_EQ(count(data(), "Cap16", "IDID=3 AND OBS='MENTIUNE VECHE'"), 1);
}
