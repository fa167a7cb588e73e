// The export run on a generated register, its questions answered by the test.
#include "reports/nationalregister/exportrun.h"
#include "reports/nationalregister/passes.h"

#include "bench/gen/generator.h"
#include "app/shell/mainmenus.h"
#include "app/shell/mainwindow.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/progresswindow.h"
#include "core/townhall.h"
#include "platform/shell/shell.h"
#include "platform/sql/sql.h"
#include "register/chaptermodel.h"
#include "register/chaptertotals.h"

#include "common/startup_roles.h"
#include "common/test_support.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QStringDecoder>

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

using testsupport::TempDir;

namespace {

// Takes the place of the desktop while a test runs, so no window opens and no program starts. Both
// overrides only note their argument and return at once; the tests then read asked and opened to
// learn how far the run came, since the folder question and the opening of an error list mark
// different ends of a run.
class ScriptedShell : public shell::Shell {
public:
    QString folder;          // what the folder chooser answers
    QStringList asked;       // captions of the folder choosers shown
    QStringList opened;
    bool open(const QString& path, const QString&) override
    {
        // Returning true tells the caller that the file was opened, so the run goes on as it would
        // on a working desktop.
        opened << path;
        return true;
    }
    QString chooseFolder(const QString& title, const QString&) override
    {
        asked << title;
        return folder;
    }
};

// Must match the date of the Clock set in SetUp: 15 May 2019 written as day, month, year. The
// names RAN_15052019 and RaportRAN15052019.dbf expected below are built from it.
const QString kDay = QStringLiteral("15052019");

// Generates one register for the whole suite and gives every test its own copy, so a test may
// change tables freely without touching the next one. The database, the current shell and the
// message script are shared by the whole process; SetUp prepares them and TearDown releases them,
// and a test that skipped either step would leak its state into others.
class ExportRun : public ::testing::Test {
protected:
    // Runs once, before any fixture object exists, which is why the register lives in a static
    // member and exec is static. Several checks lean on the 250 households: at least 200 land
    // records, at least 200 identification documents, and a progress maximum of 250 / 100 = 2.
    static void SetUpTestSuite()
    {
        master = std::make_unique<TempDir>();
        reggen::Options o;
        o.households = 250;
        o.seed = 5;
        o.folder = master->file(QStringLiteral("data"));
        reggen::generateRegister(o);
        // Entities and subunits get an address code of the commune, so that a clean register passes.
        exec(o.folder, QStringLiteral("UPDATE %1 SET SIRUTA3=?, SIRUTAR=?"), "Identificare.dbf",
             {QStringLiteral("135039"), QStringLiteral("135048")});
    }
    // The database is reset first, while the folder still exists, and only then is the TempDir let
    // go.
    static void TearDownTestSuite()
    {
        sql::Database::instance().reset();
        master.reset();
    }
    // The steps depend on each other: the register is copied before the roles point to it, and the
    // identity is loaded only after DataDir and ProgDir are set, because Load works from the
    // roles.
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs on a
        // register that was not copied completely.
        ASSERT_TRUE(shell::copyTree(master->file(QStringLiteral("data")), data()));
        roles.DataDir = data();
        roles.ProgDir = dir.path();
        roles.TempDir = dir.file(QStringLiteral("Temp/TmpRA"));
        roles.Identity = TownHall::Load(roles);
        // A fixed clock makes the run repeatable: the folder and run table names, the date in the
        // log and the choice of the first semester's animal counts all follow from it.
        roles.Clock = [] { return QDateTime(QDate(2019, 5, 15), QTime(9, 7, 3)); };
        desk.folder = dir.file(QStringLiteral("out"));
        QDir().mkpath(desk.folder);
        // Only the address of a fixture member is handed over, so TearDown has to clear it before
        // the fixture is destroyed; otherwise the process would keep a pointer to a dead object.
        shell::setCurrent(&desk);
        // From here on the message windows are answered from the queue filled by Answer, and what
        // they showed is kept in Shown. Tests that run the export more than once call this again,
        // so that each comparison sees the messages of its own run only.
        TErori::Instance().BeginScript();
    }
    // Undoes SetUp before the members are destroyed: the script ends, the pointer to desk is
    // dropped, and the database is reset while the test's folder is still there.
    void TearDown() override
    {
        TErori::Instance().EndScript();
        shell::setCurrent(nullptr);
        sql::Database::instance().reset();
    }

    // The text carries %1 where the table goes, because a table name cannot be a statement
    // parameter; the path is quoted there, while values travel separately through the ? marks.
    static void exec(const QString& folder, const QString& text, const char* table, const QVariantList& params = {})
    {
        sql::Database::instance().exec(text.arg(sql::quotedTable(folder + QLatin1Char('/') + QLatin1String(table))), params);
    }
    QString data() const { return dir.file(QStringLiteral("data")); }
    // Worked out anew from desk.folder at each call, so a test that changes the folder also
    // changes the path returned here.
    QString exportDir() const { return desk.folder + QStringLiteral("/RAN_") + kDay; }
    // The counterpart of exec for reading, bound to the test's own copy of the register through
    // data().
    std::vector<sql::Row> select(const QString& text, const char* table, const QVariantList& params = {}) const
    {
        return sql::Database::instance().select(text.arg(sql::quotedTable(data() + QLatin1Char('/') + QLatin1String(table))),
                                                params);
    }
    // Returns the raw bytes, so comparing two calls reveals any change to the stored settings, not
    // just to the values a test thinks of.
    QByteArray settingsFile() const { return testsupport::readFile(data() + QStringLiteral("/HOLVIK.set")); }
    // Writes the county and the unit code to the settings and then reloads the identity; without
    // the reload, the identity held in memory would still describe the unit from before.
    void setUat(int county, const QString& code)
    {
        roles.WriteSettingNumber(QStringLiteral("CONST"), QStringLiteral("JUDET"), county);
        roles.WriteSetting(QStringLiteral("CONST"), QStringLiteral("SIRUTA"), code);
        roles.Identity = TownHall::Load(roles);
    }
    // Runs the export; the locality question is answered by answer (or refused).
    void runExport(std::function<bool(const QString&, QString&)> answer = {})
    {
        // Each run gets a fresh object, destroyed before the test checks anything. The checks
        // therefore rely on what outlives it: files, tables, settings, the messages shown and the
        // desk's notes.
        TStatistica s(roles, roles);
        s.Year = QStringLiteral("2017");
        s.ChooseLocalityCode = [&](const QString& locality, QString& code) {
            // The locality is noted before the answer is sought, so a refused question counts as
            // offered too.
            offered << locality;
            // An empty std::function tests as false, so runExport() without an argument refuses
            // the locality. The test before the call is needed, since calling an empty function
            // throws std::bad_function_call.
            return answer && answer(locality, code);
        };
        s.ExportRan();
    }
    // Joins each message as title, bar, text, in the order shown, so that one list comparison
    // checks number, order and wording together. An empty list means that the run ended without a
    // word.
    QStringList shownTexts() const
    {
        QStringList t;
        for (const auto& m : TErori::Instance().Shown())
            t << m.title + QLatin1Char('|') + m.text;
        return t;
    }
    // The order is left to the file system (NoSort), so a comparison with more than one name has
    // to sort first. A folder that does not exist gives an empty list.
    QStringList exportEntries() const
    {
        return QDir(exportDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::NoSort);
    }
    // A household of the register type, not cancelled.
    qlonglong household(int type, int skip = 0) const
    {
        // The fixed order by IDID makes skip dependable: different values of skip give different
        // households as long as the table is unchanged. A call made after a household was
        // cancelled counts over a shorter list. With too few households, at throws
        // std::out_of_range instead of reading past the end.
        const auto rows = sql::Database::instance().select(
            QStringLiteral("SELECT A.IDID FROM %1 A, %2 B WHERE A.IDVOL=B.IDVOL AND B.TIPRA=? AND A.ANULAT<>'DA' ORDER BY A.IDID")
                .arg(sql::quotedTable(data() + QStringLiteral("/Identificare.dbf")),
                     sql::quotedTable(data() + QStringLiteral("/Volume.dbf"))),
            {type});
        return rows.at(size_t(skip))[0].toLongLong();
    }

    // Held by pointer so that the folder is created in SetUpTestSuite and released in
    // TearDownTestSuite, not at program start and exit.
    static std::unique_ptr<TempDir> master;
    TempDir dir;
    testsupport::StartupRoles roles;
    ScriptedShell desk;
    // Grows over all runs of one test; a test that looks at each run by itself clears it in
    // between.
    QStringList offered;
};

std::unique_ptr<TempDir> ExportRun::master;

// Covers the first gate of the run. A code of three characters gets the message for a missing
// code, while 9999 and 1017 get the one about the county. In each case the run has to end before
// it offers a locality, asks for a folder or stores anything.
TEST_F(ExportRun, WrongUnitCodeStopsBeforeAnythingIsStored)
{
    const QString county = QStringLiteral("\rSiruta U.A.T. de la Administrare nu exista in Judetul PRAHOVA!\rVa rog sa corectati!");
    const struct {
        const char* code;
        QString message;
    } cases[] = {
        {"135", QStringLiteral("Export R.A.N.|\rCompletati codul SIRTUTA al U.A.T. la Administrare!")},
        {"9999", QStringLiteral("Verificare SIRUTA U.A.T.|") + county},
        {"1017", QStringLiteral("Verificare SIRUTA U.A.T.|") + county},   // ALBA IULIA, county ALBA
    };
    for (const auto& c : cases) {
        TErori::Instance().BeginScript();
        setUat(30, QString::fromLatin1(c.code));
        // Read after setUat, whose own writes must not be taken for changes made by the run.
        const QByteArray before = settingsFile();
        runExport();
        EXPECT_EQ(shownTexts(), QStringList{c.message}) << c.code;
        EXPECT_EQ(settingsFile(), before) << c.code;
        EXPECT_TRUE(offered.isEmpty());
        EXPECT_TRUE(desk.asked.isEmpty());
    }
}

// Checks that a valid unit code makes the run fill in the unit's kind and name and store them,
// even though the run itself goes no further than the refused locality.
TEST_F(ExportRun, UnitKindAndNameComeFromTheNomenclature)
{
    const struct {
        int county;
        const char* code;
        int kind;
        const char* name;
    } cases[] = {
        {30, "130534", 2, "PLOIESTI"},    // kind "R"
        {41, "179132", 0, "BUCURESTI"},   // kind empty
    };
    for (const auto& c : cases) {
        TErori::Instance().BeginScript();
        // Starts from 1, which neither case expects, so a 2 or a 0 found afterwards cannot be left
        // over from the preparation.
        roles.WriteSettingNumber(QStringLiteral("CONST"), QStringLiteral("TIPLOC"), 1);
        setUat(c.county, QString::fromLatin1(c.code));
        offered.clear();
        // The register's localities belong to another unit: the first one is offered and refused.
        runExport();
        // Reads the settings again and compares the result with roles.Identity as well, so the
        // stored unit and the one in memory are both proved to be up to date.
        const TownHall stored = TownHall::Load(roles);
        EXPECT_EQ(stored.Kind, c.kind) << c.code;
        EXPECT_EQ(stored.KindName(), TownHall::Kinds().at(c.kind));
        EXPECT_EQ(stored.Commune, QString::fromLatin1(c.name));
        EXPECT_EQ(roles.Identity, stored);
        // Exactly one locality was offered: the refusal ends the run at once, without trying the
        // next locality, showing a message or asking for a folder.
        EXPECT_EQ(offered.size(), 1);
        EXPECT_TRUE(shownTexts().isEmpty());
        EXPECT_TRUE(desk.asked.isEmpty());
    }
}

// Damages the codes of two localities in different ways, answers each question with the right
// code, and then looks at the tables and at how far the run came.
TEST_F(ExportRun, LocalityWithWrongCodesIsOfferedOnceAndAllItsVolumesTakeTheChoice)
{
    // Gives one row for each pair of locality and code: the name, the code, the lowest volume id
    // and the number of volumes. The right codes are remembered from here before the updates below
    // overwrite them.
    const auto localities = select(QStringLiteral("SELECT LOCALIT, SIRUTA, MIN(IDVOL), COUNT(*) FROM %1 GROUP BY LOCALIT, SIRUTA ORDER BY LOCALIT"),
                                   "Volume.dbf");
    ASSERT_GE(localities.size(), 2u);
    // First locality: one volume of another unit beside its right code. Second: a code of 7 characters.
    const QString first = localities[0][0].toString(), firstCode = localities[0][1].toString();
    const QString second = localities[1][0].toString(), secondCode = localities[1][1].toString();
    // Only the volume with the lowest id is changed, so this locality holds both a right and a
    // wrong code if it has more than one volume. The next statement changes every volume of the
    // second locality by adding a 0 to its code.
    exec(data(), QStringLiteral("UPDATE %1 SET SIRUTA=? WHERE IDVOL=?"), "Volume.dbf", {QStringLiteral("1026"), localities[0][2]});
    exec(data(), QStringLiteral("UPDATE %1 SET SIRUTA=? WHERE LOCALIT=?"), "Volume.dbf", {secondCode + QLatin1Char('0'), second});
    desk.folder.clear();   // the folder choice is cancelled
    // Answers by name and not by order, so the test would still store the right codes if the
    // localities were offered the other way round; the order itself is checked separately.
    runExport([&](const QString& locality, QString& code) {
        code = locality == first ? firstCode : secondCode;
        return true;
    });
    EXPECT_EQ(offered, (QStringList{first, second}));
    for (const QString& l : {first, second}) {
        // DISTINCT has to leave a single row: a volume that missed the chosen code would add a
        // second one.
        const auto codes = select(QStringLiteral("SELECT DISTINCT SIRUTA FROM %1 WHERE LOCALIT=?"), "Volume.dbf", {l});
        ASSERT_EQ(codes.size(), 1u) << l.toStdString();
        EXPECT_EQ(codes[0][0].toString(), l == first ? firstCode : secondCode);
    }
    // The folder question comes only after the locality and household checks, so its presence
    // shows that the corrected codes were accepted. The empty answer then ends the run quietly.
    EXPECT_EQ(desk.asked, QStringList{QStringLiteral("Unde punem XML-urile?")});
    EXPECT_TRUE(shownTexts().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(exportDir()));
}

// Prepares five households, of which three have to be listed and two have to pass, and compares
// the list file with lines built from the tables. The run must stop before it asks for a folder.
TEST_F(ExportRun, WrongHouseholdCodesAreListedAndStopTheRun)
{
    // Type 2 with no fiscal-domicile code, or a known code written in 7 characters (both listed);
    // codes with a leading zero or blank (they pass); a representative's code of 7 characters.
    const qlonglong empty = household(2, 0), seven = household(2, 1), zero = household(2, 2), blank = household(2, 3),
                    rep = household(3, 0);
    // The column name is joined into the text because it cannot be a parameter. The %1 stays in
    // the text and is filled with the table by exec.
    const auto set = [&](const char* column, qlonglong idid, const QString& code) {
        exec(data(), QStringLiteral("UPDATE %1 SET ") + QLatin1String(column) + QStringLiteral("=? WHERE IDID=?"),
             "Identificare.dbf", {code, idid});
    };
    set("SIRUTA2", empty, QString());
    set("SIRUTA2", seven, QStringLiteral("0135039"));
    set("SIRUTA2", zero, QStringLiteral("01026"));
    set("SIRUTA2", blank, QStringLiteral(" 1026"));
    set("SIRUTAR", rep, QStringLiteral("0135048"));
    runExport();

    // Builds the start of a list line from the stored row, for example Loc.: X TIP: 2 Vol.: 1
    // Poz.: 5, so the test does not depend on which households the generator placed where.
    const auto place = [&](qlonglong idid) {
        const auto r = sql::Database::instance().select(
            QStringLiteral("SELECT B.LOCALIT, B.TIPRA, B.VOLUM, A.POZ FROM %1 A, %2 B WHERE A.IDVOL=B.IDVOL AND A.IDID=?")
                .arg(sql::quotedTable(data() + QStringLiteral("/Identificare.dbf")),
                     sql::quotedTable(data() + QStringLiteral("/Volume.dbf"))),
            {idid});
        return QStringLiteral("Loc.: %1 TIP: %2 Vol.: %3 Poz.: %4")
            .arg(r[0][0].toString(), r[0][1].toString(), r[0][2].toString(), r[0][3].toString());
    };
    // The code stands between two spaces, so an empty code leaves both of them side by side in the
    // first line. The households with a leading zero or blank are missing here on purpose: a line
    // for either would make the lists differ.
    QStringList expected{place(empty) + QStringLiteral(":  SIRUTA=  - incorecta!"),
                         place(seven) + QStringLiteral(":  SIRUTA= 0135039 - incorecta!"),
                         place(rep) + QStringLiteral(":  SIRUTA REPREZENTANT LEGAL= 0135048 - incorecta!")};
    ASSERT_EQ(desk.opened.size(), 1);
    const QFileInfo list(desk.opened[0]);
    EXPECT_EQ(list.absolutePath(), QDir(roles.TempDir).absolutePath());
    EXPECT_TRUE(list.fileName().startsWith(QStringLiteral("EroriSiruta")) && list.suffix() == QStringLiteral("txt"));
    // Lines end with CR LF; skipping empty parts drops the piece after the last break. Both lists
    // are sorted afterwards, so the order of the lines is not part of the check.
    QStringList lines = QString::fromUtf8(testsupport::readFile(list.filePath())).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    lines.sort();
    expected.sort();
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(desk.asked.isEmpty());
    EXPECT_TRUE(shownTexts().isEmpty());
    // 250 households: the bar moves at records 100 and 200.
    EXPECT_EQ(TContor::Instance().Bar->maximum(), 2);
    EXPECT_TRUE(TContor::Instance().Descr->text().startsWith(QStringLiteral("Verific SIRUTA... Probleme: ")));
    // The progress window must be gone also when the run stops at the checks, not just at its
    // normal end.
    EXPECT_FALSE(TContor::Instance().isVisible());
}

// Runs the export twice over a folder that already exists. The first answer is no and nothing may
// change; the second is yes, and the run is then stopped at its next question so that the state of
// the folder at that moment can be compared with the end.
TEST_F(ExportRun, SecondRunOfTheDayAsksBeforeReplacingTheFolder)
{
    QDir().mkpath(exportDir());
    // A file that no export writes. It must survive the refusal and be gone after the replacement,
    // which tells a replaced folder from one that was merely written into.
    testsupport::writeFile(exportDir() + QStringLiteral("/ramas.xml"), "x");
    const QString question = QStringLiteral("Export RAN|\rDirectorul ") + QDir::toNativeSeparators(exportDir()) +
                             QStringLiteral(" exista!\rIl inlocuim?");
    const QString more = QStringLiteral("Export R.A.N.|\rAm exportat capitolele Identificare.\rContinuam ?");

    TErori::Instance().Answer(TErori::mrNo);
    runExport();
    EXPECT_EQ(shownTexts(), QStringList{question});
    EXPECT_EQ(exportEntries(), QStringList{QStringLiteral("ramas.xml")});

    TErori::Instance().BeginScript();
    TErori::Instance().Answer(TErori::mrYes);
    // When the question comes, the identification documents are on disk and nothing of
    // chapter 1 is: the window is closed unanswered, which stops the run as "Nu" does.
    const auto documents = [this](const char* chapter) {
        return QDir(exportDir() + QLatin1Char('/') + QLatin1String(chapter)).entryList(QDir::Files).size();
    };
    // The value -1 cannot be a file count, so a question that never came is told apart from one
    // that came with no documents on disk.
    qsizetype atQuestion[2] = {-1, -1};
    QStringList entriesAtQuestion;
    // The function runs at the moment the second question is shown and sets no result on the
    // window it receives. It is queued after the yes, so it belongs to the second message of this
    // run.
    TErori::Instance().Answer([&](TErori&) {
        atQuestion[0] = documents("CAP0_12");
        atQuestion[1] = documents("CAP0_34");
        entriesAtQuestion = exportEntries();
    });
    runExport();
    EXPECT_EQ(shownTexts(), (QStringList{question, more}));
    QStringList entries = exportEntries();
    entries.sort();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("CAP0_12"), QStringLiteral("CAP0_34")}));
    entriesAtQuestion.sort();
    EXPECT_EQ(entriesAtQuestion, entries);
    EXPECT_GT(atQuestion[0], 0);
    EXPECT_GT(atQuestion[1], 0);
    // Equal counts at the question and after the run mean that no identification document was
    // still waiting to be written when the question appeared. The same holds for the second
    // folder.
    EXPECT_EQ(atQuestion[0], documents("CAP0_12"));
    EXPECT_EQ(atQuestion[1], documents("CAP0_34"));
    // The two identification folders together hold one document for each household that is not
    // cancelled, so no household is lost or written in both.
    EXPECT_EQ(select(QStringLiteral("SELECT COUNT(*) FROM %1 A WHERE A.ANULAT<>'DA'"), "Identificare.dbf").at(0).at(0).toLongLong(),
              atQuestion[0] + atQuestion[1]);
    // A run stopped at the question leaves no run table behind.
    EXPECT_FALSE(QFileInfo::exists(data() + QStringLiteral("/RaportRAN") + kDay + QStringLiteral(".dbf")));
}

// Takes the whole run from start to end and checks its results with outside readers: a Python
// script recounts the documents from the tables, the checker script applies the server's rules,
// and xmllint parses every file. The list of refused documents is read first, because the later
// counts need it.
TEST_F(ExportRun, FullRunWritesEveryChapterFolderTheLogLineAndTheRunTable)
{
    const QString python = testsupport::debianPython();
    // A run table of the day from before is replaced.
    const QString runTable = data() + QStringLiteral("/RaportRAN") + kDay + QStringLiteral(".dbf");
    sql::Database::instance().exec(QStringLiteral("CREATE TABLE ") + sql::quotedTable(runTable) + QStringLiteral(" (IDID DECIMAL(10,0))"));
    // The id 999999 is put there to be noticed: if the old table were kept or added to, it would
    // turn up among the ids read back below.
    sql::Database::instance().exec(QStringLiteral("INSERT INTO ") + sql::quotedTable(runTable) + QStringLiteral(" (IDID) VALUES (?)"),
                                   {999999});
    // One household cancelled, one with a blank flag (it counts as not cancelled).
    const qlonglong cancelled = household(1, 0), blankFlag = household(1, 1);
    exec(data(), QStringLiteral("UPDATE %1 SET ANULAT=? WHERE IDID=?"), "Identificare.dbf", {QStringLiteral("DA"), cancelled});
    exec(data(), QStringLiteral("UPDATE %1 SET ANULAT=? WHERE IDID=?"), "Identificare.dbf", {QString(), blankFlag});
    TErori::Instance().Answer(TErori::mrYes);
    runExport();
    // The generated register holds documents the server would refuse (a member coded as
    // another household's head, buildings without their year, ...): they are listed in
    // EroriRAN and counted in the last message, never passed off as a success.
    ASSERT_EQ(desk.opened.size(), 1);
    const QString errors = desk.opened[0];
    EXPECT_TRUE(QFileInfo(errors).fileName().startsWith(QStringLiteral("EroriRAN")));
    const QStringList refusedLines = QString::fromUtf8(testsupport::readFile(errors)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    std::map<QString, QSet<qlonglong>> refused;   // chapter -> households left out
    // Takes the household and the chapter out of a line. From "IDID: 12 CAP14: motiv - document
    // neexportat!" it captures 12 and CAP14, which goes into refused under CAP14. A line of
    // another form ends the test, since it would silently upset the counts below.
    const QRegularExpression listed(QStringLiteral("IDID: ([0-9]+) (CAP[0-9a-z_]+): .+ - document neexportat!$"));
    for (const QString& l : refusedLines) {
        const auto m = listed.match(l);
        ASSERT_TRUE(m.hasMatch()) << l.toStdString();
        refused[m.captured(2)].insert(m.captured(1).toLongLong());
    }
    // Both chapters must have refusals in this register; otherwise the branch that lists documents
    // and leaves them out would not be exercised by the run.
    for (const char* c : {"CAP1", "CAP11"})
        EXPECT_FALSE(refused[QLatin1String(c)].isEmpty()) << c;
    EXPECT_EQ(shownTexts(), (QStringList{QStringLiteral("Export R.A.N.|\rAm exportat capitolele Identificare.\rContinuam ?"),
                                         QStringLiteral("Export R.A.N.|\rExportul a fost realizat: %1 documente neexportate, "
                                                        "vezi EroriRAN!")
                                             .arg(refusedLines.size())}));
    // The expected folders come from the table of passes, so a chapter folder is required even
    // where no document was written, and anything else in the export folder counts as an error.
    QStringList expected;
    for (const auto& p : TStatistica::Passes())
        expected << QString::fromLatin1(p.Code);
    EXPECT_EQ(expected.size(), 28);
    QStringList entries = exportEntries();
    entries.sort();
    expected.sort();
    EXPECT_EQ(entries, expected);

    // The newest entry comes first in this order. Its date is that of the fixed clock, not the day
    // on which the test is run.
    const auto log = select(QStringLiteral("SELECT ACTIUNE, DATAL FROM %1 ORDER BY IDLOG DESC"), "Log.dbf");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0][0].toString(), QStringLiteral("Creare raport RAN"));
    EXPECT_EQ(log[0][1].toString(), QStringLiteral("2019-05-15"));

    QByteArray out, err;
    // The run table is read with dbfread and not with the program's own database code, so a file
    // that only the program can read would fail here. The script prints the field names on the
    // first line and all ids on the second.
    ASSERT_EQ(testsupport::run(python, {QStringLiteral("-c"),
                                        QStringLiteral("import sys, dbfread\n"
                                                       "t = dbfread.DBF(sys.argv[1])\n"
                                                       "print([f.name for f in t.fields])\n"
                                                       "print(' '.join(str(int(r['IDID'])) for r in t))\n"),
                                        runTable},
                               &out, &err),
              0)
        << err.constData();
    const QStringList printed = QString::fromUtf8(out).split(QLatin1Char('\n'));
    EXPECT_EQ(printed.value(0), QStringLiteral("['IDID']"));
    QStringList ids = printed.value(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList want;
    for (const auto& r : select(QStringLiteral("SELECT IDID FROM %1 WHERE ANULAT<>'DA'"), "Identificare.dbf"))
        want << QString::number(r[0].toLongLong());
    // Both lists are sorted as text, so 10 comes before 9 in each; that does no harm, because they
    // only have to be equal.
    ids.sort();
    want.sort();
    EXPECT_EQ(ids, want);
    EXPECT_FALSE(ids.contains(QString::number(cancelled)));
    EXPECT_TRUE(ids.contains(QString::number(blankFlag)));
    // Fewer ids than households proves that the cancelled one was really in the table and was
    // filtered out.
    EXPECT_LT(want.size(), int(select(QStringLiteral("SELECT IDID FROM %1"), "Identificare.dbf").size()));

    // Every chapter's file count as a script over the data folder derives it: the households not
    // cancelled with rows of the working year (2b: in the unit; 11: an area in the year's column;
    // 12-15b: of any year; 16: whose joined text is not blank).
    out.clear();
    // Prints one folder name and one count per line. Ids are gathered in sets, so three rows of
    // one household count once, as they share one document; the intersection with live drops the
    // cancelled ones. File names are looked up in lower case because the tables differ in their
    // spelling, such as Cap12.dbf and Cap15A.DBF. The two identification chapters and CAP1 are not
    // counted here.
    ASSERT_EQ(testsupport::run(python, {QStringLiteral("-c"),
                                        QStringLiteral(
                                            "import sys, os, dbfread\n"
                                            "d = sys.argv[1]\n"
                                            "names = {f.lower(): f for f in os.listdir(d)}\n"
                                            "def rows(n): return dbfread.DBF(os.path.join(d, names[n.lower()]), encoding='latin-1')\n"
                                            "live = {int(r['IDID']) for r in rows('Identificare.DBF') if (r['ANULAT'] or '') != 'DA'}\n"
                                            "def of(n, keep): return len({int(r['IDID']) for r in rows(n) if keep(r)} & live)\n"
                                            "for c in ('2a', '3', '4a', '4a1', '4b1', '4b2', '4c', '5a', '5b', '5c', '5d', '6', '7', '8',"
                                            " '9', '10a', '10b'):\n"
                                            "    print('CAP' + c, of('Cap' + c + '.dbf', lambda r: int(r['ANUL']) == 2017))\n"
                                            "print('CAP2b', of('Cap2b.dbf', lambda r: int(r['ANUL']) == 2017 and (r['INLOC'] or '') == 'DA'))\n"
                                            "print('CAP11', of('Cap11.dbf', lambda r: (r['SUPRAF3'] or 0) > 0))\n"
                                            "for f, n in (('CAP12', 'Cap12.dbf'), ('CAP13', 'Cap13.dbf'), ('CAP14', 'Cap14.dbf'),"
                                            " ('CAP15a', 'Cap15A.DBF'), ('CAP15b', 'Cap15B.DBF')):\n"
                                            "    print(f, len({int(r['IDID']) for r in rows(n)} & live))\n"
                                            "texts = {}\n"
                                            "for r in sorted(rows('Cap16.DBF'), key=lambda r: (r['IDID'], r['RAND'])):\n"
                                            "    texts[int(r['IDID'])] = texts.get(int(r['IDID']), '') + (r['OBS'] or '')\n"
                                            "print('CAP16', sum(1 for i, t in texts.items() if i in live and any(c > ' ' for c in t)))\n"),
                                        data()},
                               &out, &err),
              0)
        << err.constData();
    int withRecords = 0;
    for (const QString& l : QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString folder = l.section(QLatin1Char(' '), 0, 0);
        const int count = l.section(QLatin1Char(' '), 1).toInt();
        // A document left out is listed and not written.
        const QStringList written = QDir(exportDir() + QLatin1Char('/') + folder).entryList(QDir::Files);
        // Every household counted by the script must be accounted for: with 200 counted and 3
        // refused, 197 files are expected. A chapter without refusals gets an empty set from the
        // map, which adds 0.
        EXPECT_EQ(written.size() + refused[folder].size(), count) << l.toStdString();
        // The sum alone would still fit if a refused document was written and another one lost, so
        // each refused household is also looked for by its file name.
        for (qlonglong id : refused[folder])
            EXPECT_FALSE(written.contains(QString::number(id) + QStringLiteral(".xml"))) << folder.toStdString() << " " << id;
        withRecords += count;
    }
    // Without this, a script that printed nothing, or only zeros, would let the loop above pass
    // without comparing any document.
    EXPECT_GT(withRecords, 0);

    // No document breaks a rule of the receiving server that bench/check_national_export.py checks
    // (whole numbers, nomenclature codes, total rows, totals, owners' codes and initials, heads'
    // and shared codes, notice numbers, countries, certificate series and products, years of
    // buildings, contract parties, identification, legal elements, floors, document ids), and
    // every document of the register is written or listed in EroriRAN.
    out.clear();
    // The checker gets the export folder, the tables, the working year and the list of refused
    // documents, so it can compare what was written with what should have been.
    ASSERT_EQ(testsupport::run(python, {QStringLiteral(TEST_SOURCE_DIR "/../bench/check_national_export.py"), exportDir(),
                                        QStringLiteral("--data"), data(), QStringLiteral("--year"), QStringLiteral("2017"),
                                        QStringLiteral("--errors"), errors},
                               &out, &err),
              0)
        << err.constData();
    const QString report = QString::fromUtf8(out);
    // The exit code says nothing about broken rules, so the summary row is read: a number of
    // documents above zero, then 0 refused, then a dash where the names of broken rules would
    // stand.
    EXPECT_TRUE(report.contains(QRegularExpression(QStringLiteral("\\| all \\| [1-9][0-9]* \\| 0 \\| - \\|"))))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("left out and listed in EroriRAN: %1").arg(refusedLines.size())))
        << report.toStdString();

    // Every file of the run is UTF-8 and xmllint reads it.
    REQUIRE_READER(xmllint, "xmllint");
    for (const QString& folder : expected) {
        const QDir d(exportDir() + QLatin1Char('/') + folder);
        QStringList files;
        for (const QString& f : d.entryList(QDir::Files)) {
            files << d.filePath(f);
            // The decoder works only when its result is turned into a QString, which is why the
            // cast below is needed although the text is thrown away; just the error flag is of
            // interest.
            QStringDecoder utf8(QStringDecoder::Utf8);
            (void)QString(utf8(testsupport::readFile(d.filePath(f))));
            EXPECT_FALSE(utf8.hasError()) << f.toStdString();
        }
        // xmllint is started once for a whole folder with all its files as arguments, so a folder
        // without documents has nothing to pass to it.
        if (files.isEmpty())
            continue;
        EXPECT_EQ(testsupport::run(xmllint, QStringList{QStringLiteral("--noout")} + files, &out, &err), 0)
            << folder.toStdString() << err.constData();
    }
}

// A household without a volume (the previous edition's import leaves some) cannot be placed by
// the server: it is left out of every chapter and of the run table, and listed at the end
// instead of a plain success.
TEST_F(ExportRun, HouseholdWithoutAVolumeIsLeftOutAndListed)
{
    // The household is picked among those with land records, so it would have more than its
    // identification document to write. Its absence from every folder then means something.
    const auto withRecords = select(QStringLiteral("SELECT DISTINCT A.IDID FROM %1 A ORDER BY A.IDID"), "Cap2a.dbf");
    ASSERT_FALSE(withRecords.empty());
    const qlonglong orphan = withRecords.front()[0].toLongLong();
    // The position is read because the expected line of the list names it.
    const auto position = select(QStringLiteral("SELECT POZ FROM %1 WHERE IDID=?"), "Identificare.dbf", {orphan});
    // The volume id 0 belongs to no volume, which cuts the household off from its locality and its
    // register type.
    exec(data(), QStringLiteral("UPDATE %1 SET IDVOL=0 WHERE IDID=?"), "Identificare.dbf", {orphan});
    TErori::Instance().Answer(TErori::mrYes);
    runExport();
    ASSERT_EQ(desk.opened.size(), 1);
    const QFileInfo list(desk.opened[0]);
    EXPECT_TRUE(list.fileName().startsWith(QStringLiteral("EroriRAN")) && list.suffix() == QStringLiteral("txt"));
    // The household first, then the documents of others the server would refuse.
    const QStringList lines = QString::fromUtf8(testsupport::readFile(list.filePath())).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.value(0), QStringLiteral("IDID: %1 Poz.: %2:  VOLUM= 0 inexistent - gospodaria nu a fost exportata!")
                                  .arg(orphan)
                                  .arg(position.at(0)[0].toString()));
    // The split gives the household's line, the refused documents and one empty piece after the
    // final break. A file of four lines splits into five parts, so 5 - 2 = 3 refused documents
    // remain.
    const qsizetype refused = lines.size() - 2;   // the file ends with a line break
    ASSERT_GT(refused, 0);
    // The blank after the id in the searched text keeps household 12 from matching a line about
    // household 123.
    for (const QString& l : lines.mid(1, refused))
        EXPECT_TRUE(l.endsWith(QStringLiteral(" - document neexportat!")) && !l.contains(QStringLiteral("IDID: %1 ").arg(orphan)))
            << l.toStdString();
    // The number in the last message counts the refused documents alone; the household without a
    // volume is reported by the extra sentence instead.
    EXPECT_EQ(shownTexts(),
              (QStringList{QStringLiteral("Export R.A.N.|\rAm exportat capitolele Identificare.\rContinuam ?"),
                           QStringLiteral("Export R.A.N.|\rExportul a fost realizat: %1 documente neexportate, vezi EroriRAN!"
                                          "\rExportul s-a facut fara gospodariile din lista (nu au volum)!")
                               .arg(refused)}));
    // Counts the documents that were written, because looking for a missing file proves nothing in
    // an empty export.
    int documents = 0;
    for (const QString& folder : exportEntries()) {
        EXPECT_FALSE(QFileInfo::exists(exportDir() + QLatin1Char('/') + folder + QLatin1Char('/') + QString::number(orphan) +
                                       QStringLiteral(".xml")))
            << folder.toStdString();
        documents += int(QDir(exportDir() + QLatin1Char('/') + folder).entryList(QDir::Files).size());
    }
    EXPECT_GT(documents, 0);
    // The name is needed as a const char*. The temporary byte array that holds it lives until the
    // whole statement ends, so the pointer stays valid during the call.
    const auto listed = select(QStringLiteral("SELECT IDID FROM %1 WHERE IDID=?"), ("RaportRAN" + kDay + ".dbf").toLatin1().constData(),
                               {orphan});
    EXPECT_TRUE(listed.empty());
}

// The document ids come from the data folder's counter: a second run of the same day (the folder
// replaced) gives none of the first run's ids again.
TEST_F(ExportRun, TwoRunsOfOneDayShareNoDocumentId)
{
    // Collects the codXml value of every identification document on disk. As a set it drops
    // repeats, so an id used twice within one run would make the set smaller than the number of
    // documents.
    const auto ids = [this] {
        QSet<QString> found;
        for (const char* chapter : {"CAP0_12", "CAP0_34"}) {
            const QDir folder(exportDir() + QLatin1Char('/') + QLatin1String(chapter));
            for (const QString& f : folder.entryList(QDir::Files)) {
                pugi::xml_document doc;
                EXPECT_TRUE(doc.load_file(folder.filePath(f).toLocal8Bit().constData())) << f.toStdString();
                found.insert(QString::fromUtf8(doc.document_element().child("HEADER").child("codXml").attribute("value").value()));
            }
        }
        return found;
    };
    TErori::Instance().Answer(TErori::mrNo);   // "Continuam ?": the identification chapters only
    runExport();
    const QSet<QString> first = ids();
    // A lower bound for the first run: with an empty set, the test for shared ids at the end would
    // succeed without comparing anything.
    ASSERT_GE(first.size(), 200);
    // Answers are used up in the order in which they are queued: the second run first asks about
    // the existing folder and then whether to continue.
    TErori::Instance().Answer(TErori::mrYes);   // "Il inlocuim ?"
    TErori::Instance().Answer(TErori::mrNo);
    runExport();
    const QSet<QString> second = ids();
    // The register did not change between the runs, so both write the same number of documents;
    // together with the missing overlap this shows a full set of new ids.
    EXPECT_EQ(second.size(), first.size());
    EXPECT_FALSE(first.intersects(second));
}

TEST_F(ExportRun, FolderThatCannotBeMadeEndsTheRunNamingIt)
{
    // A plain file stands where the parent folder should be, so the export folder cannot be
    // created below it, whatever rights the test runs with.
    testsupport::writeFile(desk.folder + QStringLiteral("/fisier"), "x");
    desk.folder += QStringLiteral("/fisier");
    runExport();
    const QStringList shown = shownTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Export R.A.N.|\rNu pot crea dosarul ")));
    EXPECT_TRUE(shown[0].contains(QStringLiteral("RAN_") + kDay)) << shown[0].toStdString();
    EXPECT_FALSE(TContor::Instance().isVisible());
}

// Follows the way from the menu to the run: the connection is installed, the entry is found and
// triggered, and the run's own first message proves that it was started.
TEST_F(ExportRun, MenuEntryStartsTheRun)
{
    ConnectNationalExport([](MainSession&, const QString&, QString&) { return false; });
    {
        TForm3 main;
        main.Log = &roles;
        main.Routines = &roles;
        QAction* entry = mainmenus::Entry(main.PopupMenu1, {QStringLiteral("R.A.N. - Export date in R.A.N."),
                                                            QStringLiteral("Export Date")});
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(mainmenus::Connected(entry));
        // A code of three characters ends the run at its first check, so the trigger needs no
        // further answers and writes no export.
        setUat(30, QStringLiteral("135"));
        entry->trigger();
        EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("Export R.A.N.|\rCompletati codul SIRTUTA al U.A.T. la Administrare!")});
    }
    // The connection is held in a static member that outlives the window, so it is cleared here to
    // keep it from reaching other tests.
    TForm3::OpenNationalExport = nullptr;
}

// The frame of a chapter pass over a generated register: one document per household.
TEST_F(ExportRun, ChapterPassWritesOneDocumentPerHousehold)
{
    REQUIRE_READER(xmllint, "xmllint");
    // The passes are called directly here, without ExportRan, so the test itself has to set the
    // year and the export folder and prepare the document ids first.
    TStatistica s(roles, roles);
    s.Year = QStringLiteral("2017");
    s.ExportDir = exportDir();
    s.InitDocumentIds();
    const QString members = sql::quotedTable(data() + QStringLiteral("/Cap1.dbf"));

    TStatistica::ChapterQuery q;
    q.Progress = QStringLiteral("Export Cap.1...");
    // Ordering by IDID brings the members of one household next to each other, and RAND orders
    // them within it. The year is passed as a parameter.
    q.SQL << QStringLiteral("SELECT IDID, RAND, NUME FROM ") + members << QStringLiteral("WHERE ANUL=?")
          << QStringLiteral("ORDER BY IDID, RAND");
    q.Params << 2017;
    // With several rows per household, Begin makes the chapter element once and Row then adds one
    // membru for each record, the first included; the comparison with COUNT(*) below depends on
    // that.
    q.SeveralPerHousehold = true;
    q.Begin = [](pugi::xml_node household, const TStatistica::ChapterRow&) {
        return TStatistica::ChapterElement(household, QStringLiteral("CAP1"), QStringLiteral("Componenta gospodariei"));
    };
    q.Row = [](pugi::xml_node chapter, const TStatistica::ChapterRow& row) {
        TStatistica::SetAttribute(TStatistica::AddElement(chapter, "membru"), "rand", row.AsString(QStringLiteral("RAND")));
    };
    s.ChapterPass(QStringLiteral("CAP1"), q);
    // Documents are saved by writer threads, so the files may be counted and read only after this
    // wait.
    s.FinishWrites();

    const auto perHousehold = select(QStringLiteral("SELECT IDID, COUNT(*) FROM %1 WHERE ANUL=2017 GROUP BY IDID"), "Cap1.dbf");
    const QDir folder(exportDir() + QStringLiteral("/CAP1"));
    EXPECT_EQ(folder.entryList(QDir::Files).size(), int(perHousehold.size()));
    // The progress maximum counts records and not households, in whole hundreds: 734 records would
    // give 7.
    EXPECT_EQ(TContor::Instance().Bar->maximum(),
              int(select(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ANUL=2017"), "Cap1.dbf")[0][0].toLongLong() / 100));
    QSet<QString> ids;
    for (const auto& r : perHousehold) {
        const QString file = folder.filePath(QString::number(r[0].toLongLong()) + QStringLiteral(".xml"));
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(file.toLocal8Bit().constData())) << file.toStdString();
        const pugi::xml_node household = doc.document_element().child("BODY").child("gospodarie");
        EXPECT_EQ(QString::fromUtf8(household.attribute("identificator").value()), QString::number(r[0].toLongLong()));
        const pugi::xml_node chapter = household.child("capitol_1");
        EXPECT_STREQ(chapter.attribute("codCapitol").value(), "CAP1");
        EXPECT_EQ(std::distance(chapter.children("membru").begin(), chapter.children("membru").end()), r[1].toLongLong());
        ids.insert(QString::fromUtf8(doc.document_element().child("HEADER").child("codXml").attribute("value").value()));
    }
    // As many different ids as documents means that none was given twice within the pass.
    EXPECT_EQ(ids.size(), qsizetype(perHousehold.size()));
    QByteArray out, err;
    const QString one = folder.filePath(folder.entryList(QDir::Files).value(0));
    EXPECT_EQ(testsupport::run(xmllint, {QStringLiteral("--noout"), one}, &out, &err), 0) << err.constData();

    // One record per household: a document for every row, under the working year.
    TStatistica::ChapterQuery y;
    y.Progress = QStringLiteral("Export Cap.2a...");
    y.SQL << QStringLiteral("SELECT IDID FROM ") + sql::quotedTable(data() + QStringLiteral("/Cap2A.dbf"))
          << QStringLiteral("WHERE ANUL=?");
    y.Params << 2017;
    // The year element is made through the object itself, so the function keeps a reference to s,
    // which must outlive the query's use.
    y.Begin = [&s](pugi::xml_node household, const TStatistica::ChapterRow&) {
        return TStatistica::ChapterElement(s.YearElement(household), QStringLiteral("CAP2a"), QStringLiteral("Terenuri"));
    };
    s.ChapterPass(QStringLiteral("CAP2a"), y);
    s.FinishWrites();
    const auto rows = select(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ANUL=2017"), "Cap2A.dbf");
    EXPECT_EQ(QDir(exportDir() + QStringLiteral("/CAP2a")).entryList(QDir::Files).size(), int(rows[0][0].toLongLong()));
    EXPECT_FALSE(TContor::Instance().isVisible());
}

// A document the writer threads cannot save ends the pass, or the next one, or the wait for the
// writes they left, with its file named; the run shows it.
TEST_F(ExportRun, ChapterPassEndsNamingADocumentItCouldNotWrite)
{
    // Blocks one file and expects the pass to end with an exception that names it.
    TStatistica s(roles, roles);
    s.Year = QStringLiteral("2017");
    s.ExportDir = exportDir();
    s.InitDocumentIds();
    const auto first = select(QStringLiteral("SELECT MIN(IDID) FROM %1 WHERE ANUL=2017"), "Cap2A.dbf");
    const QString blocked = exportDir() + QStringLiteral("/CAP2a/") + first[0][0].toString() + QStringLiteral(".xml");
    // A folder cannot be opened for writing as a file, so saving this document fails. It has the
    // lowest IDID of the year, and with the query ordered by IDID it is the first one to be
    // written.
    ASSERT_TRUE(QDir().mkpath(blocked));   // a folder where the document goes
    TStatistica::ChapterQuery q;
    q.Progress = QStringLiteral("Export Cap.2a...");
    q.SQL << QStringLiteral("SELECT IDID FROM ") + sql::quotedTable(data() + QStringLiteral("/Cap2A.dbf"))
          << QStringLiteral("WHERE ANUL=?") << QStringLiteral("ORDER BY IDID");
    q.Params << 2017;
    // The failure happens on another thread and may surface in any of these three calls, depending
    // on timing, so all of them stand in the block. Reaching FAIL means that the error was lost.
    try {
        s.ChapterPass(QStringLiteral("CAP2a"), q);
        s.ChapterPass(QStringLiteral("CAP3"), q);
        s.FinishWrites();
        FAIL() << "written";
    } catch (const TStatistica::ExportError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Nu pot scrie fisierul ") + QDir::toNativeSeparators(blocked) + QStringLiteral("!"));
    }
    // The obstacle is still a folder: the failed write did not remove or replace it.
    EXPECT_TRUE(QFileInfo(blocked).isDir());
    // The walk's statement is let go however the pass ended.
    EXPECT_FALSE(s.ChapterRows.Active());
}

// Runs the real pass of chapter 2a and compares every written area with the stored record in
// square metres.
TEST_F(ExportRun, LandChapterReadsBackAsStoredOnTheGeneratedRegister)
{
    TStatistica s(roles, roles);
    s.Year = QStringLiteral("2017");
    s.ExportDir = exportDir();
    s.InitDocumentIds();
    ranpasses::TableChapterPass(s, QStringLiteral("2a"));
    s.FinishWrites();

    // Describes the documents to expect: one for each record of 2017 whose household is not
    // cancelled. The cancelled flag is in the other table, hence the join.
    const auto records = sql::Database::instance().select(
        QStringLiteral("SELECT A.* FROM %1 A JOIN %2 B ON A.IDID=B.IDID WHERE A.ANUL=2017 AND B.ANULAT<>'DA' ORDER BY A.IDID")
            .arg(sql::quotedTable(data() + QStringLiteral("/Cap2A.dbf")),
                 sql::quotedTable(data() + QStringLiteral("/Identificare.dbf"))));
    ASSERT_GE(records.size(), size_t(200));
    EXPECT_EQ(TContor::Instance().Bar->maximum(), int(records.size()) / 100);
    const QDir folder(exportDir() + QStringLiteral("/CAP2a"));
    EXPECT_EQ(folder.entryList(QDir::Files).size(), qsizetype(records.size()));
    sql::Query q;
    q.SQL << QStringLiteral("SELECT * FROM ") + sql::quotedTable(data() + QStringLiteral("/Cap2A.dbf"))
          << QStringLiteral("WHERE ANUL=? AND IDID=?");
    int checked = 0;
    for (const QString& f : folder.entryList(QDir::Files)) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(folder.filePath(f).toLocal8Bit().constData()));
        const pugi::xml_node chapter =
            doc.document_element().child("BODY").child("gospodarie").child("anRaportare").child("capitol_2a");
        // One query object serves all files; it is closed before the new parameters are set, and
        // the base name of the file is the household's IDID.
        q.Close();
        q.Params = {2017, QFileInfo(f).completeBaseName().toLongLong()};
        q.Open();
        int i = 0;
        for (pugi::xml_node row : chapter.children("categorie_teren")) {
            ++i;
            // Square metres read back from the written pair.
            const auto area = [&row](const char* prefix) {
                const std::string p(prefix);
                return qint64(std::llround(row.child((p + "HA").c_str()).attribute("value").as_double() * 10000 +
                                           row.child((p + "ARI").c_str()).attribute("value").as_double() * 100));
            };
            // The rows have no key of their own here: the position in the document gives the
            // column number, so the third row is compared with TOT3, LOC3 and ALTE3.
            const QString n = QString::number(i);
            EXPECT_EQ(area("total"), q.AsInteger(QStringLiteral("TOT") + n)) << f.toStdString() << " " << i;
            EXPECT_EQ(area("local"), q.AsInteger(QStringLiteral("LOC") + n)) << f.toStdString() << " " << i;
            EXPECT_EQ(area("alteloc"), q.AsInteger(QStringLiteral("ALTE") + n)) << f.toStdString() << " " << i;
            EXPECT_EQ(area("total"), area("local") + area("alteloc")) << f.toStdString() << " " << i;
        }
        // All 18 rows must be present in each document, including those with a zero area.
        EXPECT_EQ(i, 18);
        ++checked;
    }
    q.Close();
    EXPECT_EQ(checked, int(records.size()));
}

// Every table chapter read back from its documents (hectares x 10000 + ares x 100, or the
// chapter's own scale) gives the stored record, and the household window's recomputation of
// the totals finds nothing to change in what was read back. Quantities kept in hundredths or
// thousandths go out as whole numbers (the server's type): they read back rounded, halves away
// from zero, and their totals are the stored totals rounded.
TEST_F(ExportRun, TableChaptersReadBackAsStoredAndTheirTotalsStand)
{
    // Tells how one stored column is found in a document. The prefix and the row number make the
    // column name, such as AZS3. With an element for hectares, the value is put together from
    // hectares and ares; without one, it is the single written value times scale.
    struct Out {
        const char* element;    // the ares element of an area pair
        const char* hectares;   // null: a single value element
        const char* prefix;
        int scale;              // stored value = written value x scale
    };
    const Out area{"nrARI", "nrHA", "S", 1};
    const struct {
        const char* code;
        std::vector<Out> values;
    } cases[] = {
        {"2a", {{"altelocARI", "altelocHA", "ALTE", 1}, {"localARI", "localHA", "LOC", 1}, {"totalARI", "totalHA", "TOT", 1}}},
        {"3", {area}},
        {"4a", {area}},
        {"4a1", {area}},
        {"4b1", {{"nrMP", nullptr, "S", 100}}},
        {"4b2", {{"nrMP", nullptr, "S", 100}}},
        {"4c", {{"nrMP", nullptr, "S", 100}}},
        {"5a", {{"nrPomiPeRod", nullptr, "R", 1}, {"nrPomiTineri", nullptr, "T", 1}}},
        {"5b", {area, {"nrPomiPeRod", nullptr, "N", 1}}},
        {"5c", {area}},
        {"5d", {area}},
        {"6", {area}},
        // The clock stands in May: the first semester's counts.
        {"7", {{"nrCapete", nullptr, "SEMI", 1}}},
        {"8", {{"nrCapete", nullptr, "SEMI", 1}}},
        {"9", {{"nrBucati", nullptr, "N", 1}}},
        {"10a", {{"nrHA", nullptr, "S", 100}, {"nrKG", nullptr, "C", 1000}}},
        {"10b",
         {{"nrHAazotoase", nullptr, "AZS", 100}, {"nrHAfosfatice", nullptr, "FOS", 100}, {"nrHApotasice", nullptr, "POS", 100},
          {"nrKGazotoase", nullptr, "AZC", 1000}, {"nrKGfosfatice", nullptr, "FOC", 1000},
          {"nrKGpotasice", nullptr, "POC", 1000}, {"totalHA", nullptr, "TS", 100}, {"totalKG", nullptr, "TC", 1000}}},
    };
    TStatistica s(roles, roles);
    s.Year = QStringLiteral("2017");
    s.ExportDir = exportDir();
    s.InitDocumentIds();
    for (const auto& k : cases) {
        const QString code = QLatin1String(k.code);
        // The grid gives the chapter's file and its columns, so the same code below serves every
        // chapter in the table.
        const chapters::ChapterGrid* grid = chapters::ChapterGridForTable(QStringLiteral("Cap") + code);
        ASSERT_NE(grid, nullptr) << k.code;
        const QString path = data() + QLatin1Char('/') + grid->fileName;

        // The records of the year, brought into line as the household window saves them.
        std::map<qlonglong, chapters::ChapterRecord> stored;
        sql::Query q;
        q.SQL << QStringLiteral("SELECT A.* FROM ") + sql::quotedTable(path) + QStringLiteral(" A")
              << QStringLiteral("JOIN ") + sql::quotedTable(data() + QStringLiteral("/Identificare.dbf")) +
                     QStringLiteral(" B ON A.IDID=B.IDID")
              << QStringLiteral("WHERE A.ANUL=? AND B.ANULAT<>?");
        q.Params = {2017, QStringLiteral("DA")};
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) {
            chapters::ChapterRecord r;
            for (const QString& f : grid->fieldNames())
                r.insert(f, std::llround(q.AsFloat(f)));
            stored[q.AsInteger(QStringLiteral("IDID"))] = r;
        }
        q.Close();
        ASSERT_GE(stored.size(), size_t(150)) << k.code;
        // Generated totals need not agree with their rows, so each record is loaded, recomputed
        // and read back. Only a record that changes is saved, both in the map and in the table; if
        // just one of them were updated, the export would be compared with values it never read.
        for (auto& [id, r] : stored) {
            chapters::ChapterCells cells = chapters::LoadChapter(*grid, r);
            chapters::RecomputeChapter(*grid, cells, -1, -1);
            const chapters::ChapterRecord inLine = chapters::ReadBackChapter(*grid, cells);
            if (inLine == r)
                continue;
            r = inLine;
            QVariantList values;
            // The values have to come in the order of the ? marks of the statement; both are made
            // from the same grid.
            for (qint64 v : chapters::ChapterUpdateValues(*grid, r, id, 2017))
                values << v;
            sql::Database::instance().exec(chapters::ChapterUpdateStatement(*grid, path).join(QLatin1Char('\n')), values);
        }

        // Must follow the updates above, since the pass reads the table itself.
        ranpasses::TableChapterPass(s, code);
        s.FinishWrites();

        const QDir folder(exportDir() + QStringLiteral("/CAP") + code);
        EXPECT_EQ(folder.entryList(QDir::Files).size(), qsizetype(stored.size())) << k.code;
        // A chapter with rounded quantities: each row goes out rounded and its totals are the
        // sums of the rounded rows, as the household window recomputes them (10b's row totals
        // too); 10a has no totals, only "of which" rows the server leaves unchecked.
        const bool rounded = std::any_of(k.values.begin(), k.values.end(), [](const Out& o) { return o.scale > 1; });
        const bool ofWhichOnly = code == QLatin1String("10a");
        // Works on its own copy of the record, so the stored values in the map stay as they are.
        const auto roundedRows = [&](chapters::ChapterRecord r) {
            // Rounds each column that is one of the listed prefixes followed by a row number;
            // other columns are left alone, because the rest of their name is no number above
            // zero. With scale 100, a stored 149 becomes 100 and 150 becomes 200.
            for (const QString& f : grid->fieldNames())
                for (const Out& o : k.values)
                    if (f.startsWith(QLatin1String(o.prefix)) && f.mid(int(qstrlen(o.prefix))).toInt() > 0)
                        r[f] = std::llround(double(r.value(f)) / o.scale) * o.scale;
            // The row totals are added up again from the rounded parts. Parts of 150, 150 and 149
            // are written as 200 + 200 + 100 = 500, while their stored total 449, rounded by
            // itself, would give 400 and not match its row.
            if (code == QLatin1String("10b"))
                for (int i = 1; i <= 20; ++i) {
                    const QString n = QString::number(i);
                    r[QStringLiteral("TS") + n] = r.value(QStringLiteral("AZS") + n) + r.value(QStringLiteral("FOS") + n) +
                                                  r.value(QStringLiteral("POS") + n);
                    r[QStringLiteral("TC") + n] = r.value(QStringLiteral("AZC") + n) + r.value(QStringLiteral("FOC") + n) +
                                                  r.value(QStringLiteral("POC") + n);
                }
            if (ofWhichOnly)
                return r;
            chapters::ChapterCells cells = chapters::LoadChapter(*grid, r);
            chapters::RecomputeChapter(*grid, cells, -1, -1);
            return chapters::ReadBackChapter(*grid, cells);
        };
        QStringList wrong, moved;
        for (const auto& [id, record] : stored) {
            const chapters::ChapterRecord r = rounded ? roundedRows(record) : record;
            pugi::xml_document doc;
            const QString file = folder.filePath(QString::number(id) + QStringLiteral(".xml"));
            ASSERT_TRUE(doc.load_file(file.toLocal8Bit().constData())) << file.toStdString();
            // The chapter element has a different name in each chapter, so it is taken as the
            // first child of the year element.
            const pugi::xml_node chapter = doc.document_element().child("BODY").child("gospodarie").child("anRaportare").first_child();
            // Columns the export does not write keep their stored values.
            chapters::ChapterRecord back = r;
            int i = 0;
            for (pugi::xml_node row : chapter.children()) {
                const QString n = QString::number(++i);
                for (const Out& o : k.values) {
                    const double v = row.child(o.element).attribute("value").as_double();
                    // An area pair is turned into square metres and any other value is multiplied
                    // by its scale: 3 written with scale 1000 reads back as 3000.
                    const qint64 read = o.hectares ? std::llround(row.child(o.hectares).attribute("value").as_double() * 10000 + v * 100)
                                                   : std::llround(v * o.scale);
                    const QString field = QLatin1String(o.prefix) + n;
                    const qint64 want = r.value(field);
                    if (read != want)
                        wrong << QStringLiteral("%1 %2: %3 -> %4").arg(id).arg(field).arg(want).arg(read);
                    // The value read is stored even if it is wrong, so the check of the totals
                    // below judges the document as it was written.
                    back[field] = read;
                }
            }
            chapters::ChapterCells cells = chapters::LoadChapter(*grid, back);
            chapters::RecomputeChapter(*grid, cells, -1, -1);
            // If the totals in the document do not fit its rows, the recomputation changes them
            // and the record no longer equals what was read.
            if (!ofWhichOnly && chapters::ReadBackChapter(*grid, cells) != back)
                moved << QString::number(id);
        }
        // At most five examples are printed, so that a fault in a whole column does not flood the
        // output; the full number is given beside them.
        EXPECT_TRUE(wrong.isEmpty()) << k.code << ", " << wrong.size() << " values: " << qPrintable(wrong.mid(0, 5).join("; "));
        EXPECT_TRUE(moved.isEmpty()) << k.code << ", households " << qPrintable(moved.mid(0, 5).join(", "));
    }
}

// The checker the run is held to knows each rule of the receiving server: a small export folder
// with one document breaking each rule (and one keeping it) is refused on exactly those.
TEST(ExportChecker, EveryRuleHasACaseThatBreaksIt)
{
    // Needs no register: the documents are written by hand, with just the elements that the rules
    // look at.
    TempDir dir;
    const QString folder = dir.file(QStringLiteral("RAN_15052019"));
    int counter = 0;
    // A document of chapter code for household id; body goes under "gospodarie".
    const auto write = [&](const char* code, int id, const QString& body, QString codXml = {}) {
        // Without an id of its own, a document gets the next number padded to twelve digits, so
        // the first ends in 000000000001. Passing an id is how two documents are made to share
        // one.
        if (codXml.isEmpty())
            codXml = QStringLiteral("00000000-0000-0000-0000-%1").arg(++counter, 12, 10, QLatin1Char('0'));
        QDir().mkpath(folder + QLatin1Char('/') + QLatin1String(code));
        // The path is built like that of a real export, chapter folder and household number. The
        // body is filled in last, so a percent sign in it could not be taken for a place marker.
        testsupport::writeFile(folder + QLatin1Char('/') + QLatin1String(code) + QLatin1Char('/') + QString::number(id) +
                                   QStringLiteral(".xml"),
                               (QStringLiteral("<DOCUMENT_RAN><HEADER><codXml value=\"%1\"/></HEADER><BODY>"
                                               "<gospodarie identificator=\"%2\">%3</gospodarie></BODY></DOCUMENT_RAN>")
                                    .arg(codXml)
                                    .arg(id)
                                    .arg(body))
                                   .toUtf8());
    };
    const auto person = [](const char* name, const char* initial, const char* cnp) {
        return QStringLiteral("<nume>%1</nume><prenume>ION</prenume><initialaTata>%2</initialaTata><cnp value=\"%3\"/>")
            .arg(QLatin1String(name), QLatin1String(initial), QLatin1String(cnp));
    };
    const auto head = [&](const char* cnp) {
        return QStringLiteral("<capitol_0_12><date_identificare_gospodarie_PF><tipDetinator>1</tipDetinator>"
                              "<tipExploatatie>1</tipExploatatie><gospodar>%1</gospodar>"
                              "</date_identificare_gospodarie_PF></capitol_0_12>")
            .arg(person("POPESCU", ".", cnp));
    };
    // The row number is used twice, as the code of kinship and as the row code, so the member in
    // row 1 also has kinship code 1.
    const auto member = [&](const char* name, const char* initial, const char* cnp, int row) {
        return QStringLiteral("<membru_gospodarie><dateMembruGospodarie>%1</dateMembruGospodarie><codLegaturaRudenie>%2"
                              "</codLegaturaRudenie><codRand>%2</codRand></membru_gospodarie>")
            .arg(person(name, initial, cnp))
            .arg(row);
    };
    // The head's code ends in 10 + id: household 1 gets 1700101123411 and household 12 gets
    // 1700101123422. The members below reuse these numbers to match their own head or, in
    // household 3, that of another household.
    for (int id = 1; id <= 12; ++id)
        write("CAP0_12", id, head(QByteArray("17001011234" + QByteArray::number(10 + id)).constData()));
    // Household 1 keeps every rule; 2 to 12 break one each.
    write("CAP1", 1, QStringLiteral("<capitol_1>") + member("POPESCU", ".", "1700101123411", 1) + QStringLiteral("</capitol_1>"));
    write("CAP1", 2, QStringLiteral("<capitol_1>") + member("POPESCU", ".", "1700101123412", 1) + QStringLiteral("</capitol_1>"));
    // The owner carries member 2's code with another initial.
    write("CAP2b", 2, QStringLiteral("<anRaportare an=\"2017\"><capitol_2b><identificare_teren><proprietar>%1</proprietar>"
                                     "</identificare_teren></capitol_2b></anRaportare>")
                          .arg(person("POPESCU", "V", "1700101123412")));
    // A member coded as household 1's head.
    write("CAP1", 3, QStringLiteral("<capitol_1>") + member("POPESCU", ".", "1700101123413", 1) +
                         member("DINU", ".", "1700101123411", 2) + QStringLiteral("</capitol_1>"));
    // 4c's total row 1 is not the sum of rows 2 to 23 (less 7) as written.
    QString rows;
    // Rows 1, 2 and 3 hold 1 and the others 0. The rows below the total add up to 1 + 1 = 2, while
    // the total row says 1.
    for (int i = 1; i <= 27; ++i)
        rows += QStringLiteral("<cultura_in_gradini codNomenclator=\"%1\" codRand=\"%2\"><nrMP value=\"%3\"/></cultura_in_gradini>")
                    .arg(254 + i)
                    .arg(i)
                    .arg(i == 1 || i == 2 || i == 3 ? 1 : 0);
    write("CAP4c", 4, QStringLiteral("<anRaportare an=\"2017\"><capitol_4c>") + rows + QStringLiteral("</capitol_4c></anRaportare>"));
    write("CAP11", 5, QStringLiteral("<anRaportare an=\"2017\"><capitol_11><cladire><anulTerminarii>0</anulTerminarii></cladire>"
                                     "</capitol_11></anRaportare>"));
    // The two certificates differ in their series and name the same product, once in small and
    // once in capital letters, so the checker has to compare names without regard to case.
    write("CAP12", 6, QStringLiteral("<capitol_12><atestat_producator><produs denumire=\"cartofi\"/><serieNumar>A 1</serieNumar>"
                                     "</atestat_producator><atestat_producator><produs denumire=\"CARTOFI\"/>"
                                     "<serieNumar>A 2</serieNumar></atestat_producator></capitol_12>"));
    write("CAP13", 7, QStringLiteral("<capitol_13><cerere_sau_sesizare><nr>4</nr><succesibil><adresaExtern><adresaText>.</adresaText>"
                                     "<codTara>0</codTara></adresaExtern></succesibil></cerere_sau_sesizare></capitol_13>"));
    write("CAP15a", 8, QStringLiteral("<capitol_15a><contract_arendare><arendasPF>%1</arendasPF></contract_arendare></capitol_15a>")
                           .arg(person("DINU", ".", "0")));
    write("CAP15b", 9, QStringLiteral("<capitol_15b><contract_concesiune><concesionarRC><cui value=\"\"/></concesionarRC>"
                                      "</contract_concesiune></capitol_15b>"));
    // Two documents of one id; one listed as left out yet written.
    write("CAP14", 10, QStringLiteral("<capitol_14/>"), QStringLiteral("00000000-0000-0000-0000-000000000999"));
    write("CAP16", 11, QStringLiteral("<capitol_16/>"), QStringLiteral("00000000-0000-0000-0000-000000000999"));
    write("CAP14", 12, QStringLiteral("<capitol_14/>"));
    const QString errors = dir.file(QStringLiteral("EroriRAN.txt"));
    // Names household 12 in chapter CAP14 as left out, although its document was written above.
    // The line has the form that the export gives to its own list.
    testsupport::writeFile(errors, "Loc.: X TIP: 1 Vol.: 1 Poz.: 12 IDID: 12 CAP14: motiv - document neexportat!\r\n");

    QByteArray out, err;
    // The checker returns 0 although it finds broken rules; its findings are in the report, so a
    // check of the exit code alone would miss them.
    ASSERT_EQ(testsupport::run(testsupport::debianPython(),
                               {QStringLiteral(TEST_SOURCE_DIR "/../bench/check_national_export.py"), folder,
                                QStringLiteral("--errors"), errors},
                               &out, &err),
              0)
        << err.constData();
    const QString report = QString::fromUtf8(out);
    // Each row gives the chapter, its documents, the refused ones and the rules broken. CAP14 has
    // two documents and both are refused: household 10 shares its id with the one in CAP16, and
    // household 12 is listed as left out. CAP1 has three documents, of which only household 3's is
    // refused.
    const struct {
        const char* chapter;
        const char* rules;
    } cases[] = {
        {"CAP0_12", "| CAP0_12 | 12 | 0 | - |"},     {"CAP1", "| CAP1 | 3 | 1 | shared 1 |"},
        {"CAP2b", "| CAP2b | 1 | 1 | initial 1 |"},  {"CAP4c", "| CAP4c | 1 | 1 | totals 1 |"},
        {"CAP11", "| CAP11 | 1 | 1 | year 1 |"},     {"CAP12", "| CAP12 | 1 | 1 | product 1 |"},
        {"CAP13", "| CAP13 | 1 | 1 | country 1 |"},  {"CAP15a", "| CAP15a | 1 | 1 | party 1 |"},
        {"CAP15b", "| CAP15b | 1 | 1 | party 1 |"},  {"CAP14", "| CAP14 | 2 | 2 | id 1, listed 1 |"},
        {"CAP16", "| CAP16 | 1 | 1 | id 1 |"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(report.contains(QLatin1String(c.rules))) << c.chapter << "\n" << report.toStdString();
}

} // namespace
