// The start-up pass: folders, settings, the three data modes, the weekly pack, errors that end
// the start, and the clean-up. Each start runs on its own program and machine folders with a
// fixed clock; the main window is closed as soon as it shows.
#include "platform/shell/shell.h"
#include "platform/ui/messagewindow.h"
#include "app/shell/startupwindow.h"
#include "app/shell/mainwindow.h"
#include "app/shell/settingswindow.h"
#include "core/ini.h"
#include "core/backuparchive.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/sql.h"
#include "platform/ui/gradientpanel.h"

#include "common/forged_journal.h"
#include "common/switch_journal.h"
#include "common/test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#ifndef _WIN32
#include <sys/stat.h>
#endif

using testsupport::FileTypeRoot;
using testsupport::TempDir;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// A backup archive holding the given files.
QByteArray archiveOf(const QList<QPair<QString, QByteArray>>& files)
{
    // The archive is built in memory: the count goes in first, then one entry for each pair in
    // list order, so the number announced matches the entries that follow. An empty list gives an
    // archive that announces zero files.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    BackupArchive::Writer w(out);
    w.writeCount(qint32(files.size()));
    for (const auto& [name, bytes] : files) {
        // QBuffer needs a byte array it may modify, and the list is const, so each entry is read
        // through its own copy. The size is handed over separately from the stream.
        QByteArray copy = bytes;
        QBuffer src(&copy);
        src.open(QIODevice::ReadOnly);
        w.writeEntry(BackupArchive::encodeName(name), src, copy.size());
    }
    return out.data();
}

// Week 0 begins on this date, a Saturday, so a new week count starts on Saturdays and not on
// Mondays.
const QDate kDayZero(1899, 12, 30);

// A Monday-to-Sunday-free day: the first day of a week count.
QDateTime weekStart(qint64 week)
{
    // Week 6500 begins 45500 days after day zero, on 27 July 2024. Ten in the morning keeps the
    // time well away from midnight, so adding whole days moves the date by exactly that many days.
    return QDateTime(kDayZero.addDays(week * 7), QTime(10, 0, 0));
}

// One installation on temporary folders, which may be started several times. A test prepares files
// in prog and machine, calls run(), then reads the fields left in form1 and form3. For another
// start on the same folders it calls make() and run() again. Since Form3 is a global pointer to
// this object's own window, two of these must not be alive at the same time.
struct Start {
    TempDir prog, machine;
    // Takes the place of the desktop's file type registration. Tests look only at whether it
    // stayed empty, which tells whether the start registered anything.
    FileTypeRoot desktop;
    TForm3 form3;
    std::unique_ptr<TForm1> form1;
    // Two days into week 6500, so repeated starts with the default clock fall in the same week
    // count.
    QDateTime now = weekStart(6500).addDays(2);
    bool mainShown = false;
    std::function<void()> whileMain;   // runs once the main window shows
    // Read while the members are being initialised, before any pass can change the working
    // directory.
    QString savedCwd = QDir::currentPath();

    Start()
    {
        // The global must point at this object's main window before make() builds the start-up
        // window and before any pass runs.
        Form3 = &form3;
        make();
    }
    ~Start()
    {
        // The start-up window goes while Form3 still points at a live window. The working
        // directory is put back in this body, so it no longer lies in a temporary folder when the
        // members holding those folders are destroyed afterwards.
        form1.reset();
        Form3 = nullptr;
        QDir::setCurrent(savedCwd);
    }
    // A fresh start-up window, as a new start of the program would have.
    void make()
    {
        // The old window is destroyed before the new one is built, so two start-up windows never
        // exist together. The folders, form3 and the clock value stay as they were, which is what
        // makes this a later start of the same installation.
        form1.reset();
        form1 = std::make_unique<TForm1>();
        form1->ProgramFolder = prog.path();
        form1->MachineFolder = machine.path();
        form1->FileTypeRoot = desktop.path();
        form1->ExePath = prog.file(QStringLiteral("holvik"));
        form1->Arguments.clear();
        // The clock reads the member at each call and keeps no copy, so a test may change now
        // after make() and before run(). It captures this, so the object must stay where it was
        // built.
        form1->Clock = [this] { return now; };
    }
    // Runs the pass; the main window closes as soon as it shows.
    int run(const QStringList& args = {})
    {
        // The pass is called directly and does not wait for Timer1. It blocks until the start has
        // ended, so Finished must have been emitted exactly once by the time the call returns. The
        // closer can fire only while an event loop is running inside the pass, which is how it
        // catches the main window and closes it.
        form1->Arguments = args;
        mainShown = false;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, &closer, [this] {
            if (form3.isVisible()) {
                // Stays false when the pass ends without showing the main window, and tests of
                // failed starts rely on that.
                mainShown = true;
                // Runs before the window is closed, while the program's temporary places are still
                // in use. After run() returns, the closing clean-up has already happened.
                if (whileMain) whileMain();
                form3.done(0);
            }
        });
        closer.start(5);
        QSignalSpy finished(form1.get(), &TForm1::Finished);
        form1->Timer1Timer();
        EXPECT_EQ(finished.count(), 1);
        return form1->ExitCode;
    }
    QString status() const { return form3.Panel2->text(); }
    // An empty name gives the Data folder itself with a trailing slash, and the tests pass that to
    // mkpath to create the folder before the first start.
    QString data(const QString& name) const { return prog.path() + QStringLiteral("/Data/") + name; }
};

void createTable(const QString& path)
{
    // The quoted path serves as the table name, so the table is made at exactly that place and
    // with that letter case. A single column is enough for tests that need the file to be present
    // or one identifier to be stored.
    sql::Database::instance().exec(QStringLiteral("CREATE TABLE \"%1\" (IDVOL DECIMAL(10,0))").arg(path));
}

TEST(Startup, LocalStartSettlesFoldersSettingsCaptionsAndStatus)
{
    TErori::ScriptScope script;
    Start s;
    // The captions checked here are those of a window that has not yet run its pass. The same
    // label is read again after run() and then shows the last stage.
    EXPECT_EQ(s.form1->windowTitle(), QStringLiteral("Pornire..."));
    EXPECT_EQ(s.form1->size(), QSize(397, 191));
    EXPECT_EQ(s.form1->Ver1->text(), QStringLiteral("ver. 1.0198"));
    EXPECT_EQ(s.form1->Label5->text(), QStringLiteral("Incarcare date"));
    EXPECT_TRUE(s.form1->ProductName->text().contains(QStringLiteral("H.O.LVIK")));
    EXPECT_TRUE(s.form1->Image1->geometry().contains(s.form1->ProductName->geometry()));
    s.form1->grab().save(testsupport::outputDir() + QStringLiteral("/splash.png"));

    EXPECT_EQ(s.run(), 0);
    EXPECT_TRUE(s.mainShown);
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
    EXPECT_EQ(s.status(), QStringLiteral("Lucru local."));
    EXPECT_EQ(s.form3.windowTitle(), QStringLiteral("H.O.LVIK  ver.1.0198"));
    // The splash is hidden but not destroyed after the pass, so its label still holds the text of
    // the last stage reached.
    EXPECT_EQ(s.form1->Label5->text(), QStringLiteral("Verific baza de date ..."));
    EXPECT_FALSE(s.form1->isVisible());

    TForm1& f = *s.form1;
    EXPECT_EQ(f.ProgDir, s.prog.path());
    EXPECT_EQ(f.DataDir, s.prog.path() + QStringLiteral("/Data"));
    EXPECT_EQ(f.LocalDataDir, f.DataDir);
    EXPECT_EQ(f.WinDir, s.machine.path());
    EXPECT_TRUE(f.BackupFile.isEmpty());
    EXPECT_FALSE(f.LoggedIn);
    EXPECT_TRUE(f.Workstation.contains(QStringLiteral(" - ")));
    EXPECT_TRUE(dbf::tableFileExists(s.data(QStringLiteral("Cap1.dbf"))));

    // The settings file is read back from disk through a separate reader, which shows the values
    // were written out and not merely kept in the window.
    EXPECT_EQ(IniFile(s.machine.file(QStringLiteral("DUV.dII"))).ReadString("68", "CALE"), s.prog.path());
    EXPECT_EQ(IniFile(s.machine.file(QStringLiteral("DUV.dII"))).ReadString("68", "VER"),
              QStringLiteral("1.0198"));
    // Exact comparison is meant here: the stored text 1.0198 has to be read back as the same
    // double as the literal.
    EXPECT_EQ(f.ReadSettingNumber(QStringLiteral("68"), QStringLiteral("VER")), 1.0198);
    // The file type of backup archives is registered when no file is named (on Windows by the
    // installer instead).
    EXPECT_EQ(!s.desktop.isEmpty(), TForm1::RegistersFileTypeAtStart);
}

#ifndef _WIN32
namespace {

// The permission bits of every entry under root and of root itself, links as they are, never entered.
QMap<QString, int> modesUnder(const QString& root)
{
    // Walks the tree with a list of paths still to visit and no recursion. The result is keyed by
    // full path, so two snapshots of one folder can be compared as a whole and an added or removed
    // entry shows up too.
    QMap<QString, int> m;
    QStringList todo{root};
    while (!todo.isEmpty()) {
        const QString at = todo.takeFirst();
        // lstat describes a link itself and not its target. A link to a folder therefore fails the
        // S_ISDIR test below and is not entered, which also keeps the walk from looping or leaving
        // root. An entry that cannot be examined is left out.
        struct ::stat st;
        if (::lstat(QFile::encodeName(at).constData(), &st) != 0)
            continue;
        m.insert(at, int(st.st_mode & 0777));
        if (S_ISDIR(st.st_mode))
            for (const QString& n : QDir(at).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
                todo << at + QLatin1Char('/') + n;
    }
    return m;
}

} // namespace

// A start over what an earlier build left, readable by all: the program's folders and
// settings folder, the tables, old backups and temporary files become the user's alone;
// the shared folder on a server and whatever a link inside points to keep their rights.
TEST(Startup, AnEarlierBuildsTreeReadableByAllBecomesTheUsersAlone)
{
    TErori::ScriptScope script;
    Start s;
    TempDir server, outside;
    QDir().mkpath(s.prog.file("Data"));
    for (const char* t : {"VOLUME.DBF", "Identificare.dbf", "cap1.dbf"}) {
        // The same three tables go into the local Data folder and the server folder, because the
        // server is accepted only when it holds all of them and the second run must really work on
        // the network.
        createTable(s.data(QLatin1String(t)));
        createTable(server.file(QLatin1String(t)));
    }
    QDir().mkpath(s.prog.file("Salvari_HOLVIK"));
    writeFile(s.prog.file("Salvari_HOLVIK/SALVARE_01022019.zqe"), archiveOf({{QStringLiteral("Semn.txt"), "x"}}));
    writeFile(s.machine.file("DUV.dII"), "[68]\r\nVER=1.0198\r\n");
    writeFile(outside.file("poza.jpg"), "not ours");
    QDir().mkpath(outside.file("dosar"));
    // One link to a file and one to a folder, each inside a place whose rights the start tightens.
    // A change of rights that followed links would reach the folder outside and show in its
    // snapshot.
    ASSERT_TRUE(QFile::link(outside.file("poza.jpg"), s.data("poza.jpg")));
    ASSERT_TRUE(QFile::link(outside.file("dosar"), s.prog.file("Salvari_HOLVIK/alt")));
    for (const QString& root : {s.prog.path(), s.machine.path(), server.path(), outside.path()}) {
        const QMap<QString, int> m = modesUnder(root);
        for (auto it = m.begin(); it != m.end(); ++it)
            if (!QFileInfo(it.key()).isSymLink()) {
                // Links are skipped because chmod acts on what they point to. The outside folder
                // is one of the roots in its own right, so its entries get their open rights that
                // way.
                ASSERT_EQ(::chmod(QFile::encodeName(it.key()).constData(), QFileInfo(it.key()).isDir() ? 0755 : 0644), 0)
                    << it.key().toStdString();
            }
    }
    // Taken after the rights were opened up, so these are the values the start must leave alone.
    const QMap<QString, int> serverBefore = modesUnder(server.path()), outsideBefore = modesUnder(outside.path());

    // The network run comes second and reuses the folders already tightened by the local run. It
    // shows that turning to a server neither loosens the user's own folders nor tightens the
    // shared one.
    const struct {
        const char* name;
        bool network;
    } runs[] = {{"local", false}, {"network", true}};
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        if (r.network)
            IniFile(s.machine.file(QStringLiteral("DUV.dII"))).WriteString("68", "SERVER", server.path());
        s.make();
        {
            // As RunProgram runs the pass: what the start itself makes is private already.
            const shell::PrivateFiles privateFiles;
            ASSERT_EQ(s.run(), 0);
        }
        const QMap<QString, int> own = modesUnder(s.prog.path()), settings = modesUnder(s.machine.path());
        for (const QMap<QString, int>& m : {own, settings})
            for (auto it = m.begin(); it != m.end(); ++it)
                if (!QFileInfo(it.key()).isSymLink()) {
                    // 077 covers all the group and other bits, so 0755 or 0644 fails here while
                    // 0700 or 0600 passes. Links are left out because their own bits say nothing
                    // about access to the target.
                    EXPECT_EQ(it.value() & 077, 0) << it.key().toStdString() << " " << std::oct << it.value();
                }
        // Shows that the old table and the old backup were kept and were among the entries
        // checked, so the loop above cannot pass merely because they vanished.
        EXPECT_TRUE(own.contains(s.data("cap1.dbf")));
        EXPECT_TRUE(own.contains(s.prog.file("Salvari_HOLVIK/SALVARE_01022019.zqe")));
        // The server folder keeps its rights (its tables may be rewritten by the upgrade).
        EXPECT_EQ(modesUnder(server.path()).value(server.path()), serverBefore.value(server.path()));
        // The whole map is compared here, so even a new or missing entry in the folder behind the
        // links would fail.
        EXPECT_EQ(modesUnder(outside.path()), outsideBefore);
    }
}
#endif

TEST(Startup, CommandLineChoosesTheData)
{
    const QByteArray archive = archiveOf({{QStringLiteral("Semn.txt"), "din copie"}});
    // Both the extension and the existence of the file decide. An existing .zqe file in any letter
    // case is opened as a backup. An existing file of another kind leads to a local start, yet
    // still counts as a named file, so no type is registered. A missing file is treated as if no
    // argument had been given.
    const struct {
        const char* name;
        const char* argument;  // file name in the archive folder; "" none
        bool fileExists;
        bool backupMode;
        bool registers;
    } cases[] = {
        {"archive", "copie.zqe", true, true, false},
        {"archive, upper-case extension", "Copie.ZQE", true, true, false},
        {"other existing file", "note.txt", true, false, false},
        {"missing file", "lipsa.zqe", false, false, true},
    };
    for (const auto& c : cases) {
        TErori::ScriptScope script;
        Start s;
        TempDir elsewhere;
        const QString arg = elsewhere.file(QString::fromLatin1(c.argument));
        // The file of the note.txt case holds a valid archive as well, so only its name can be the
        // reason it is not opened as one.
        if (c.fileExists)
            writeFile(arg, archive);
        ASSERT_EQ(s.run({arg}), 0) << c.name;
        EXPECT_TRUE(TErori::Instance().Shown().isEmpty())
            << c.name << (TErori::Instance().Shown().isEmpty() ? "" : TErori::Instance().Shown()[0].text.toStdString());
        const TForm1& f = *s.form1;
        if (c.backupMode) {
            EXPECT_EQ(f.BackupFile, arg) << c.name;
            // The status line shows the file name in capitals, so copie.zqe and Copie.ZQE give the
            // same text, while BackupFile keeps the path as it was typed.
            EXPECT_EQ(s.status(), QStringLiteral("Lucru in salvarea: COPIE.ZQE.")) << c.name;
            // In backup mode the whole program folder moves to the work folder, and the data paths
            // follow from it. The unpacked files can still be read here after the pass has ended.
            EXPECT_EQ(f.ProgDir, s.prog.path() + QStringLiteral("/TmpReg/DIR1")) << c.name;
            EXPECT_EQ(f.DataDir, f.ProgDir + QStringLiteral("/Data")) << c.name;
            EXPECT_EQ(f.LocalDataDir, f.DataDir) << c.name;
            EXPECT_EQ(readFile(f.DataDir + QStringLiteral("/Semn.txt")), QByteArray("din copie")) << c.name;
            EXPECT_TRUE(dbf::tableFileExists(f.DataDir + QStringLiteral("/Cap1.dbf"))) << c.name;
            // The live data are not touched.
            EXPECT_FALSE(dbf::tableFileExists(s.data(QStringLiteral("Cap1.dbf")))) << c.name;
            EXPECT_EQ(readFile(arg), archive) << c.name;
        } else {
            EXPECT_TRUE(f.BackupFile.isEmpty()) << c.name;
            EXPECT_EQ(s.status(), QStringLiteral("Lucru local.")) << c.name;
            EXPECT_EQ(f.DataDir, s.prog.path() + QStringLiteral("/Data")) << c.name;
        }
        // The expected value combines the case with the platform constant: where types are not
        // registered at start, nothing may appear even for the missing file.
        EXPECT_EQ(!s.desktop.isEmpty(), c.registers && TForm1::RegistersFileTypeAtStart) << c.name;
    }
}

TEST(Startup, ServerFolderIsUsedOnlyWhenItHoldsTheFirstThreeTables)
{
    // The table names differ in letter case from row to row, and the complete sets are accepted
    // all the same. With Cap1 absent the start falls back to local data with one message. A named
    // archive wins over a configured server without any message.
    const struct {
        const char* name;
        QStringList tables;
        bool withArchive;
        const char* expectedMode;  // "network", "local", "backup"
        int messages;
    } cases[] = {
        {"complete", {"VOLUME.DBF", "Identificare.dbf", "cap1.dbf"}, false, "network", 0},
        {"without CAP1", {"Volume.dbf", "Identificare.dbf"}, false, "local", 1},
        {"archive and server", {"Volume.dbf", "Identificare.dbf", "Cap1.dbf"}, true, "backup", 0},
    };
    for (const auto& c : cases) {
        TErori::ScriptScope script;
        Start s;
        TempDir server;
        for (const QString& t : c.tables)
            createTable(server.file(t));
        // The first name in each row is the volume table, so the highest stored IDVOL is 41. The
        // network case expects the counter at 42, the next free identifier.
        sql::Database::instance().exec(QStringLiteral("INSERT INTO \"%1\" (IDVOL) VALUES (41)").arg(server.file(c.tables[0])));
        // The setting is written after the start-up window was built and before the pass, so the
        // pass itself has to read it.
        IniFile(s.machine.file(QStringLiteral("DUV.dII"))).WriteString("68", "SERVER", server.path());
        QStringList args;
        TempDir elsewhere;
        if (c.withArchive) {
            args << elsewhere.file(QStringLiteral("copie.zqe"));
            writeFile(args[0], archiveOf({{QStringLiteral("Semn.txt"), "x"}}));
        }
        ASSERT_EQ(s.run(args), 0) << c.name;
        const TForm1& f = *s.form1;
        const auto& shown = TErori::Instance().Shown();
        // Must stop the test on a mismatch, because the local branch below reads shown[0].
        ASSERT_EQ(shown.size(), c.messages) << c.name;
        const QString mode = QLatin1String(c.expectedMode);
        if (mode == QLatin1String("network")) {
            EXPECT_EQ(f.DataDir, server.path()) << c.name;
            // Only DataDir moves to the server; LocalDataDir still names the folder under the
            // program, so in network mode the two differ.
            EXPECT_EQ(f.LocalDataDir, s.prog.path() + QStringLiteral("/Data")) << c.name;
            EXPECT_EQ(s.status(), QStringLiteral("Lucru in retea: ") + server.path()) << c.name;
            // Nothing of the local upkeep runs on shared data; the counters are raised past the
            // identifiers stored, as on every start.
            EXPECT_TRUE(IniFile(server.file(QStringLiteral("HOLVIK.set"))).ReadString("CONST", "LASTPACK").isEmpty())
                << c.name;
            EXPECT_EQ(IniFile(server.file(QStringLiteral("HOLVIK.set"))).ReadString("INDEX", "IDVOL"), "42") << c.name;
            EXPECT_FALSE(TForm1Settings::CountersRaised(server.path())) << c.name;
        } else if (mode == QLatin1String("local")) {
            EXPECT_EQ(f.DataDir, s.prog.path() + QStringLiteral("/Data")) << c.name;
            EXPECT_EQ(s.status(), QStringLiteral("Lucru local.")) << c.name;
            EXPECT_EQ(shown[0].title, QStringLiteral("Conectare server"));
            EXPECT_EQ(shown[0].text, QStringLiteral("Baza de date ") + server.path() +
                                         QStringLiteral("\rNU este accesibila sau este incompleta!\r"
                                                        "Verificati conexiunea si baza si reporniti programul!"));
            EXPECT_EQ(shown[0].kind, TErori::mtError);
            EXPECT_EQ(shown[0].buttons, TErori::mbOK);
        } else {
            EXPECT_EQ(s.status(), QStringLiteral("Lucru in salvarea: COPIE.ZQE.")) << c.name;
            EXPECT_EQ(f.DataDir, s.prog.path() + QStringLiteral("/TmpReg/DIR1/Data")) << c.name;
        }
    }
}

TEST(Startup, AnArchiveThatCannotBeUsedLeavesArchiveAndLiveDataAlone)
{
    QByteArray whole = archiveOf({{QStringLiteral("Semn.txt"), QByteArray(5000, 'a')},
                                  {QStringLiteral("Alt.txt"), "b"}});
    // The cut takes 12 bytes off the end and leaves the large first entry's beginning intact, so
    // the archive looks sound until reading gets close to its end.
    const QByteArray damaged = whole.left(whole.size() - 12);
    const struct {
        const char* name;
        QByteArray archive;
        bool regIsAFile;  // no work folder can be made
    } cases[] = {
        {"damaged archive", damaged, false},
        {"no work folder", whole, true},
    };
    for (const auto& c : cases) {
        TErori::ScriptScope script;
        Start s;
        TempDir elsewhere;
        const QString arg = elsewhere.file(QStringLiteral("copie.zqe"));
        writeFile(arg, c.archive);
        QDir().mkpath(s.data(QString()));
        writeFile(s.data(QStringLiteral("Viu.txt")), "date vii");
        // A plain file under the name of the work folder's parent means DIR1 cannot be created
        // inside it, even though the archive itself is whole.
        if (c.regIsAFile)
            writeFile(s.prog.file(QStringLiteral("TmpReg")), "nu e dosar");

        // The exit code is 0 although a message was shown: an unusable archive does not end the
        // start, which goes on with the local data.
        ASSERT_EQ(s.run({arg}), 0) << c.name;
        const TForm1& f = *s.form1;
        ASSERT_EQ(TErori::Instance().Shown().size(), 1) << c.name;
        EXPECT_EQ(TErori::Instance().Shown()[0].title, QStringLiteral("Deschidere salvare")) << c.name;
        // Every field that would have pointed into the work folder has to be back at its local
        // value. One left behind would mix paths of the archive with live data.
        EXPECT_TRUE(f.BackupFile.isEmpty()) << c.name;
        EXPECT_TRUE(f.WorkFolder.isEmpty()) << c.name;
        EXPECT_EQ(f.ProgDir, s.prog.path()) << c.name;
        EXPECT_EQ(f.DataDir, s.prog.path() + QStringLiteral("/Data")) << c.name;
        EXPECT_EQ(s.status(), QStringLiteral("Lucru local.")) << c.name;
        EXPECT_EQ(readFile(arg), c.archive) << c.name;
        EXPECT_EQ(readFile(s.data(QStringLiteral("Viu.txt"))), QByteArray("date vii")) << c.name;
        // Holds for the damaged archive too: a work folder that was begun and then given up must
        // not remain.
        EXPECT_FALSE(QFileInfo::exists(s.prog.file(QStringLiteral("TmpReg/DIR1")))) << c.name;
        if (c.regIsAFile) {
            EXPECT_EQ(readFile(s.prog.file(QStringLiteral("TmpReg"))), QByteArray("nu e dosar"));
        }
    }
}

TEST(Startup, AnArchiveCarryingARollbackJournalIsRefused)
{
    // Unpacked, a journal would make the first table opened there "recover" files elsewhere.
    for (const QString& target : {QStringLiteral("../../../outside"), QStringLiteral("Cap1.dbf")}) {
        TErori::ScriptScope script;
        Start s;
        // The first target climbs three levels from TmpReg/DIR1/Data, through DIR1 and TmpReg, and
        // lands in the program folder, so it would hit exactly this file. The second target names
        // a table that lies inside the archive itself.
        const QString sentinel = s.prog.file(QStringLiteral("outside"));
        writeFile(sentinel, "sentinel");
        QDir().mkpath(s.data(QString()));
        writeFile(s.data(QStringLiteral("Viu.txt")), "date vii");
        const QString arg = s.prog.file(QStringLiteral("copie.zqe"));
        const QByteArray archive = archiveOf({{QStringLiteral("Cap1.dbf"), QByteArray(600, 'c')},
                                              {QStringLiteral("dbf-rollback.jnl"), testsupport::forgedJournal(target, 0, "PWNED")}});
        writeFile(arg, archive);

        ASSERT_EQ(s.run({arg}), 0);
        ASSERT_EQ(TErori::Instance().Shown().size(), 1);
        EXPECT_EQ(TErori::Instance().Shown()[0].title, QStringLiteral("Deschidere salvare"));
        // The message has to name the refused entry, which tells this refusal apart from that of a
        // damaged archive with the same title.
        EXPECT_TRUE(TErori::Instance().Shown()[0].text.contains(QStringLiteral("fisierul de lucru dbf-rollback.jnl")));
        EXPECT_TRUE(s.form1->BackupFile.isEmpty());
        EXPECT_EQ(s.status(), QStringLiteral("Lucru local."));
        EXPECT_EQ(readFile(sentinel), QByteArray("sentinel"));
        EXPECT_EQ(readFile(arg), archive);
        EXPECT_EQ(readFile(s.data(QStringLiteral("Viu.txt"))), QByteArray("date vii"));
        EXPECT_FALSE(QFileInfo::exists(s.prog.file(QStringLiteral("TmpReg/DIR1"))));
    }
}

TEST(Startup, WeeklyPackRunsOncePerWeekCount)
{
    TErori::ScriptScope script;
    Start s;
    const qint64 week = 6500;
    // The first start has no pack on record, so it packs and stores 6500 as the week of the last
    // one. The starts below are measured against that number.
    s.now = weekStart(week);
    ASSERT_EQ(s.run(), 0);
    EXPECT_EQ(s.form1->ReadSetting(QStringLiteral("CONST"), QStringLiteral("LASTPACK")),
              QString::number(week));
    // The bar must end at its maximum of 24. If the number of steps in the pass changes, the
    // maximum and the steps have to change together.
    EXPECT_EQ(s.form1->Bar1->maximum(), 24);
    EXPECT_EQ(s.form1->Bar1->value(), 24);

    // A row marked deleted in chapter 1.
    const QString cap1 = s.data(QStringLiteral("Cap1.DBF"));
    auto deletedRow = [&] {
        auto t = dbf::Table::open(cap1, dbf::Table::Write);
        // append returns the index of the new record, which is then marked. The row stays in the
        // file until a pack removes it, and the table is closed when the lambda returns, before
        // the next start opens it.
        const quint32 i = t->append({qint64(1), qint64(2020), qint64(1)});
        t->setDeleted(i, true);
    };
    // Counts the records in the file, including those marked deleted, so 1 means the row is still
    // there and 0 means a pack has run.
    auto records = [&] { return dbf::Table::open(cap1)->recordCount(); };
    deletedRow();

    // Six days on, the count is still 6500 and the marked row stays. Seven days on it is 6501, so
    // the pack removes the row, and the loop then adds a new one. Ten days on is again 6501, so
    // that row stays.
    const struct {
        qint64 daysLater;
        quint32 recordsAfter;
    } starts[] = {
        {6, 1},   // same week: no pack
        {7, 0},   // the next week: packed
        {10, 1},  // same week as the pack before
    };
    for (const auto& st : starts) {
        s.make();
        // The days are added to the start of week 6500 and not to the previous start, so the rows
        // of the table do not add up.
        s.now = weekStart(week).addDays(st.daysLater);
        ASSERT_EQ(s.run(), 0);
        EXPECT_EQ(records(), st.recordsAfter) << st.daysLater;
        if (st.daysLater == 7)
            deletedRow();
    }
}

TEST(Startup, ALocalStartTrimsTheLogAndRaisesTheCountersPastTheirTables)
{
    TErori::ScriptScope script;
    Start s;
    ASSERT_EQ(s.run(), 0);
    {
        // The rows written by the first start are marked deleted so that they do not mix with the
        // numbered ones. The loop counts down with r - 1 because the index is unsigned and could
        // not go below zero. The block closes the table before the next start.
        auto log = dbf::Table::open(s.data(QStringLiteral("Log.DBF")), dbf::Table::Write);
        for (quint32 r = log->recordCount(); r > 0; --r)
            log->setDeleted(r - 1, true);
        for (qint64 id = 1; id <= 9000; ++id)
            log->append({id});
    }
    // Puts the counter far below the stored identifiers. Without correction the next log row would
    // take a number already in use.
    s.form1->WriteSettingNumber(QStringLiteral("INDEX"), QStringLiteral("IDLOG"), 5);

    s.make();
    ASSERT_EQ(s.run(), 0);
    // The limit of 9000 leaves out rows the second start may write to the log itself. Identifiers
    // 1000 to 9000 remain, which makes 8001 rows, so the oldest 999 have been removed.
    const auto rows = sql::Database::instance().select(
        QStringLiteral("SELECT COUNT(*), MIN(IDLOG) FROM \"%1\" WHERE IDLOG <= 9000")
            .arg(s.data(QStringLiteral("Log.DBF"))));
    EXPECT_EQ(rows[0][0].toLongLong(), 8001);
    EXPECT_EQ(rows[0][1].toLongLong(), 1000);
    // At least and not exactly 9001, since entries logged during the start can push the counter
    // further.
    EXPECT_GE(s.form1->ReadSettingNumber(QStringLiteral("INDEX"), QStringLiteral("IDLOG")), 9001);
}

TEST(Startup, AnErrorWhilePreparingTheDataEndsTheStartWithAMessage)
{
    TErori::ScriptScope script;
    Start s;
    QDir().mkpath(s.data(QString()));
    // A register table: a damaged action log is set aside instead (below).
    const QByteArray broken("\x03\x7a\x01\x01 not a table");
    writeFile(s.data(QStringLiteral("Cap1.dbf")), broken);

    EXPECT_EQ(s.run(), 1);
    EXPECT_FALSE(s.mainShown);
    EXPECT_FALSE(s.form1->isVisible());
    ASSERT_EQ(TErori::Instance().Shown().size(), 1);
    EXPECT_EQ(TErori::Instance().Shown()[0].kind, TErori::mtError);
    EXPECT_TRUE(TErori::Instance().Shown()[0].text.startsWith(
        QStringLiteral("Eroare la pregatirea bazei de date:\r")));
    // The unreadable table must be left byte for byte as it was, neither replaced by an empty one
    // nor repaired.
    EXPECT_EQ(readFile(s.data(QStringLiteral("Cap1.dbf"))), broken);
    // A failed start leaves no temporary folder behind either.
    EXPECT_FALSE(QFileInfo::exists(s.prog.file(QStringLiteral("Temp"))));
}

// A data folder of an earlier build: upgraded after an archive, or left alone with a message.
TEST(Startup, AnOlderDataFolderIsUpgradedOrLeftAsItWasWithAMessage)
{
    for (const bool broken : {false, true}) {
        TErori::ScriptScope script;
        Start s;
        QDir().mkpath(s.data(QString()));
        // The stored build number makes this an older folder: 150 is below the 198 that a finished
        // upgrade writes.
        IniFile(s.data(QStringLiteral("HOLVIK.set"))).WriteString("INDEX", "Versiune", "150");
        // Two key columns and S1 to S25 make 27 columns. The successful upgrade is expected to
        // leave 28.
        dbf::Fields cap6{dbf::Field::decimal("IDID", 10), dbf::Field::decimal("ANUL", 6)};
        for (int i = 1; i <= 25; ++i)
            cap6.push_back(dbf::Field::decimal("S" + QString::number(i), 12));
        dbf::create(s.data(QStringLiteral("Cap6.dbf")), cap6);
        dbf::Table::open(s.data(QStringLiteral("Cap6.dbf")), dbf::Table::Write)->append({1, 2015, 1, 2, 3});
        // This additional table is the only difference between the two rounds. With it the upgrade
        // fails, and the message names Cap2BTitulari.
        if (broken)
            dbf::create(s.data(QStringLiteral("Cap2B.dbf")), {dbf::Field::decimal("IDID", 10), dbf::Field::decimal("ANUL", 6),
                                                              dbf::Field::decimal("RAND", 6), dbf::Field::decimal("IDCINEL", 10)});
        // Taken after the row was added and before the start, so the failing round can show that
        // Cap6 came back unchanged.
        const QByteArray before = readFile(s.data(QStringLiteral("Cap6.dbf")));

        EXPECT_EQ(s.run(), broken ? 1 : 0);
        EXPECT_EQ(s.mainShown, !broken);
        // A successful upgrade leaves one archive in this folder. After a failed one no file may
        // remain; a folder that does not exist lists as empty and passes too.
        EXPECT_EQ(QDir(s.prog.file(QStringLiteral("Actualizare"))).entryList(QDir::Files).size(), broken ? 0 : 1);
        const double build = IniFile(s.data(QStringLiteral("HOLVIK.set"))).ReadString("INDEX", "Versiune").toDouble();
        if (broken) {
            ASSERT_EQ(TErori::Instance().Shown().size(), 1);
            EXPECT_TRUE(TErori::Instance().Shown()[0].text.contains(QStringLiteral("Cap2BTitulari")));
            EXPECT_EQ(readFile(s.data(QStringLiteral("Cap6.dbf"))), before);
            // The number must stay at 150 after a failure. Had it been raised, the next start
            // would take the old tables for upgraded ones.
            EXPECT_EQ(build, 150);
        } else {
            EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
            EXPECT_EQ(dbf::readAll(s.data(QStringLiteral("Cap6.dbf")))[0].size(), 28u);
            EXPECT_EQ(build, 198);
        }
    }
}

// The user's own data and configuration folders for the length of a test, named where the
// system names them.
#ifdef Q_OS_WIN
constexpr const char* kDataVariable = "LOCALAPPDATA";
constexpr const char* kConfigVariable = "APPDATA";
#else
constexpr const char* kDataVariable = "XDG_DATA_HOME";
constexpr const char* kConfigVariable = "XDG_CONFIG_HOME";
#endif
// Declare it before Start, as the tests do, so the windows are destroyed before the variables go
// back to their old values and the folder is deleted.
struct UserFolders {
    TempDir home;
    // The initialisers run before the constructor body, so the old values are read before they are
    // replaced.
    QByteArray savedData = qgetenv(kDataVariable), savedConfig = qgetenv(kConfigVariable);
    UserFolders()
    {
        qputenv(kDataVariable, home.file(QStringLiteral("share")).toUtf8());
        qputenv(kConfigVariable, home.file(QStringLiteral("config")).toUtf8());
#ifndef Q_OS_WIN
        // The desktop's documents folder, as a Romanian desktop names it.
        QDir().mkpath(home.file(QStringLiteral("config")));
        // Qt looks up the documents folder in this file under the configuration folder, so the
        // test can expect a folder of its own and not that of the account running it.
        writeFile(home.file(QStringLiteral("config/user-dirs.dirs")),
                  "XDG_DOCUMENTS_DIR=\"" + home.file(QStringLiteral("Documente")).toUtf8() + "\"\n");
#endif
    }
    ~UserFolders()
    {
        // A null value means the variable was not set at all, which differs from being set to
        // empty, so it is removed again and not written back as an empty string.
        savedData.isNull() ? qunsetenv(kDataVariable) : qputenv(kDataVariable, savedData);
        savedConfig.isNull() ? qunsetenv(kConfigVariable) : qputenv(kConfigVariable, savedConfig);
    }
    QString program() const { return home.file(QStringLiteral("share/HOLVIK-C")); }
};

// A start on the platform's own places, with the program's file in `exe`.
void onUserPlaces(Start& s, const QString& exe)
{
    // make() fills in both folders, and clearing them lets the pass work out the platform's own
    // places. A test that calls make() again has to call this again as well.
    s.form1->ProgramFolder.clear();
    s.form1->MachineFolder.clear();
    s.form1->ExeFolder = exe;
}

TEST(Startup, AFreshUserKeepsDataTemporaryFilesAndBackupsInTheUserDataFolder)
{
    UserFolders user;
    TempDir exe;
    // The program's folder allows reading only, as an installed program's folder often does for an
    // ordinary user. A start that needed to write there would fail or show a message, and both are
    // checked.
    QFile::setPermissions(exe.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    TErori::ScriptScope script;
    Start s;
    onUserPlaces(s, exe.path());
    QString temp;
    // The name has to be asked for while the program runs, since the temporary places are deleted
    // when it ends. Only the returned path is checked afterwards.
    s.whileMain = [&] { temp = s.form1->UniqueTempFile(QStringLiteral("Rap"), QStringLiteral("xlsx")); };
    EXPECT_EQ(s.run(), 0);
    EXPECT_TRUE(s.mainShown);
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
    const TForm1& f = *s.form1;
    EXPECT_EQ(f.UserDir, user.program());
    EXPECT_EQ(f.ProgDir, user.program());
    EXPECT_EQ(f.DataDir, user.program() + QStringLiteral("/Data"));
    EXPECT_EQ(f.TempDir, user.program() + QStringLiteral("/Temp/TmpRA"));
    EXPECT_EQ(f.BackupDir, user.program() + QStringLiteral("/Salvari_HOLVIK"));
    EXPECT_EQ(f.WinDir, user.home.file(QStringLiteral("config/HOLVIK-C")));
    EXPECT_EQ(f.ExeDir, exe.path());
    EXPECT_TRUE(dbf::tableFileExists(f.DataDir + QStringLiteral("/Cap1.dbf")));
    EXPECT_TRUE(QFileInfo::exists(f.WinDir + QStringLiteral("/DUV.dII")));
    EXPECT_TRUE(temp.startsWith(user.program() + QStringLiteral("/Temp/"))) << temp.toStdString();
    // The settings window shows where everything is; backups default to the user's folder.
    TForm4& settings = *s.form3.SettingsWindow();
    // Written as the system writes folders.
    EXPECT_EQ(settings.CaleDate->text(), QDir::toNativeSeparators(f.DataDir));
    EXPECT_EQ(settings.CaleProgram->text(), QDir::toNativeSeparators(f.ProgDir));
    EXPECT_EQ(settings.CaleSetari->text(), QDir::toNativeSeparators(f.WinDir));
    EXPECT_EQ(settings.CaleSalvari->text(), QDir::toNativeSeparators(f.BackupDir));
    EXPECT_TRUE(QFileInfo(f.BackupDir).isDir());
    // Reports and shown documents where the clerk finds them: the system's documents folder.
#ifndef Q_OS_WIN
    EXPECT_EQ(shell::documentsFolder(), user.home.file(QStringLiteral("Documente")));
#endif
    EXPECT_EQ(f.DocumentsDir, shell::documentsFolder());
    EXPECT_EQ(f.ReportFolder(), f.DocumentsDir + QStringLiteral("/HOLVIK-C"));
    EXPECT_EQ(settings.CaleRapoarte->text(), QDir::toNativeSeparators(f.ReportFolder()));
    // Certificates beside them, in the user's documents folder.
    EXPECT_EQ(settings.CaleAdev->text(), QDir::toNativeSeparators(f.DocumentsDir + QStringLiteral("/Adeverinte_HOLVIK")));
    // Nothing was written beside the program.
    QFile::setPermissions(exe.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(QDir(exe.path()).isEmpty());
}

TEST(Startup, AnOldDataFolderBesideTheProgramMovesOnceWithAMessage)
{
    UserFolders user;
    TempDir exe;
    QDir().mkpath(exe.file(QStringLiteral("Data")));
    createTable(exe.file(QStringLiteral("Data/Cap1.dbf")));
    // The value 7 marks this table, so the query after the move can tell the moved data from a
    // newly created empty table.
    sql::Database::instance().exec(
        QStringLiteral("INSERT INTO \"%1\" (IDVOL) VALUES (7)").arg(exe.file(QStringLiteral("Data/Cap1.dbf"))));
    writeFile(exe.file(QStringLiteral("Data/HOLVIK.set")), "[CONST]\r\nCOMUNA=ALFA\r\n");
    writeFile(exe.file(QStringLiteral("Local.set")), "[CONST]\r\nX=1\r\n");
    // The test itself has just used the engine on these files. Resetting it lets the start meet
    // them as a new process would.
    sql::Database::instance().reset();
    {
        // The block ends the first Start before the second is created, which is needed because
        // both set the global Form3.
        TErori::ScriptScope script;
        // Supplies the OK with which the notice of the move is answered.
        TErori::Instance().Answer(TErori::mrOk);
        Start s;
        onUserPlaces(s, exe.path());
        EXPECT_EQ(s.run(), 0);
        ASSERT_EQ(TErori::Instance().Shown().size(), 1);
        const auto& m = TErori::Instance().Shown()[0];
        EXPECT_EQ(m.title, QStringLiteral("Pornire program"));
        EXPECT_EQ(m.text, QStringLiteral("Datele registrului au fost mutate din dosarul\r") +
                              QDir::toNativeSeparators(exe.file("Data")) + QStringLiteral("\rin dosarul\r") +
                              QDir::toNativeSeparators(user.program() + QStringLiteral("/Data")) + QStringLiteral("."));
        EXPECT_FALSE(QFileInfo::exists(exe.file(QStringLiteral("Data"))));
        EXPECT_FALSE(QFileInfo::exists(exe.file(QStringLiteral("Local.set"))));
        // Local.set lay beside the program and not in Data, so it goes to the user's program
        // folder, one level above the moved tables.
        EXPECT_EQ(readFile(user.program() + QStringLiteral("/Local.set")), QByteArray("[CONST]\r\nX=1\r\n"));
        EXPECT_EQ(sql::Database::instance()
                      .scalar(QStringLiteral("SELECT IDVOL FROM \"%1/Cap1.dbf\"").arg(s.form1->DataDir))
                      .toInt(),
                  7);
        EXPECT_EQ(s.form1->ReadSetting(QStringLiteral("CONST"), QStringLiteral("COMUNA")), QStringLiteral("ALFA"));
    }
    // Once: a later start finds nothing to move, even when a Data folder appears again.
    QDir().mkpath(exe.file(QStringLiteral("Data")));
    createTable(exe.file(QStringLiteral("Data/Cap1.dbf")));
    sql::Database::instance().reset();
    TErori::ScriptScope script;
    Start s;
    onUserPlaces(s, exe.path());
    EXPECT_EQ(s.run(), 0);
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
    // The Data folder that appeared again must stay where it is. Moving it now would put it over
    // the register already in use.
    EXPECT_TRUE(QFileInfo::exists(exe.file(QStringLiteral("Data/Cap1.dbf"))));
}

TEST(Startup, ShutdownDeletesTheTemporaryPlacesAndTheDocumentsItWritesOnly)
{
    TErori::ScriptScope script;
    Start s;
    const QString p = s.prog.path();
    // The files are planted before the start under numbers such as DUV0 and DIR4, so the clean-up
    // has to remove what earlier runs left as well as what this one made.
    for (const char* f : {"Temp/TmpRA/Rap0.xlsx", "Temp/DUV0/a.dbf", "TmpReg/DIR4/Data/Cap1.dbf",
                          "Manual.pdf", "Pop3.pdf", "Poze/casa.jpg"}) {
        QDir().mkpath(QFileInfo(s.prog.file(QLatin1String(f))).absolutePath());
        writeFile(s.prog.file(QLatin1String(f)), "x");
    }
    // The machine folder has a Temp of its own, and the clean-up has to reach it as well as the
    // one under the program folder.
    QDir().mkpath(s.machine.file(QStringLiteral("Temp/DUV7")));
    ASSERT_EQ(s.run(), 0);

    for (const char* gone : {"Temp", "TmpReg", "Manual.pdf"})
        EXPECT_FALSE(QFileInfo::exists(s.prog.file(QLatin1String(gone)))) << gone;
    EXPECT_FALSE(QFileInfo::exists(s.machine.file(QStringLiteral("Temp/DUV7"))));
    // A folder the program does not know is left alone: the clean-up removes named places and not
    // everything it finds beside the data.
    EXPECT_TRUE(QFileInfo::exists(s.prog.file(QStringLiteral("Poze/casa.jpg"))));
    // The legal texts are the town hall's: the program does not carry them and cannot write them again.
    EXPECT_EQ(readFile(s.prog.file(QStringLiteral("Pop3.pdf"))), QByteArray("x"));
    EXPECT_TRUE(dbf::tableFileExists(s.data(QStringLiteral("Cap1.dbf"))));
}

TEST(Startup, ALaterStartBringsForwardTheWindowInUse)
{
    Start s;
    // During the pass: the splash.
    s.form1->showMinimized();
    // Otherwise the timer could start the whole pass as soon as events are handled.
    s.form1->Timer1->stop();  // the pass is not part of this
    s.form1->BringForward();
    EXPECT_FALSE(s.form1->isMinimized());
    // Once the main window runs, it is the one restored; the hidden splash stays hidden.
    s.form1->hide();
    // Which window is restored depends on which is in use at that moment, so the splash is hidden
    // first, as it is once the main window has taken over.
    s.form3.showMinimized();
    s.form1->BringForward();
    EXPECT_FALSE(s.form3.isMinimized());
    EXPECT_FALSE(s.form1->isVisible());
    s.form3.hide();
}

} // namespace

TEST(Startup, WhatAKilledRunLeftIsMendedBeforeTheTablesAreRead)
{
    TErori::ScriptScope script;
    Start s;
    ASSERT_EQ(s.run(), 0);
    // A restore killed before its switch left its staged files beside the tables; a power cut
    // left the log's record count past its records.
    QDir().mkpath(s.data(QStringLiteral("dbf-switch.new")));
    // The staged content is not a valid table, so it would do damage if the start moved it into
    // place. It must be dropped with its folder.
    writeFile(s.data(QStringLiteral("dbf-switch.new/Cap1.dbf")), "half unpacked");
    const QString log = dbf::resolveTableFile(s.data(QStringLiteral("Log.dbf")));
    QByteArray bytes = readFile(log);
    // Byte 4 of a DBF header is the lowest byte of the record count. Adding 3 makes the header
    // promise three more records than the file holds.
    bytes[4] = char(bytes[4] + 3);
    writeFile(log, bytes);
    sql::Database::instance().reset();
    // One script scope spans both starts, so the messages add up. Comparing with the earlier
    // number isolates what the second start showed.
    const qsizetype shownBefore = TErori::Instance().Shown().size();

    s.make();
    ASSERT_EQ(s.run(), 0);
    const auto& shown = TErori::Instance().Shown();
    ASSERT_EQ(shown.size(), shownBefore + 1);
    EXPECT_EQ(shown.last().title, QStringLiteral("Pornire program"));
    EXPECT_EQ(shown.last().kind, TErori::mtWarning);
    EXPECT_TRUE(shown.last().text.contains(QStringLiteral("LogDeteriorat_"))) << shown.last().text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(s.data(QStringLiteral("dbf-switch.new"))));
    // The set-aside log has to be replaced by one that opens, or the next action logged would
    // fail.
    EXPECT_NO_THROW(dbf::Table::open(dbf::resolveTableFile(s.data(QStringLiteral("Log.dbf")))));
}

// A rollback journal the engine refuses (naming a file outside the folder, or reaching a
// terabyte into a table) would stop every save: the start sets it aside as it is, applies
// nothing of it, says what it was, where it went and what to do, and the program runs.
TEST(Startup, AJournalTheEngineRefusesIsSetAsideAndSaidAndTheProgramRuns)
{
    TErori::ScriptScope script;
    Start s;
    ASSERT_EQ(s.run(), 0);
    const QString cap1 = dbf::resolveTableFile(s.data(QStringLiteral("Cap1.dbf")));
    // The table as the first start left it. Neither journal may change it, so both rounds compare
    // with the same bytes.
    const QByteArray table = readFile(cap1);
    const struct {
        const char* what;
        QByteArray journal;
    } cases[] = {
        {"a file outside", testsupport::forgedJournal(QStringLiteral("../outside"), 0, "PWNED")},
        {"a terabyte into a table",
         testsupport::forgedJournal(QFileInfo(cap1).fileName(), qint64(1) << 40, "x")},
    };
    int second = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(s.data(QStringLiteral("dbf-rollback.jnl")), c.journal);
        // The set-aside folder is named to the second, and both rounds use one Data folder, so the
        // clock has to move on. The first round gives 29072024_100001 and the second, two seconds
        // later, 29072024_100003.
        s.now = s.now.addSecs(++second);
        const QString aside = s.data(QStringLiteral("JurnalDeteriorat_") + s.now.toString(QStringLiteral("ddMMyyyy_HHmmss")));
        const qsizetype shownBefore = TErori::Instance().Shown().size();
        s.make();
        ASSERT_EQ(s.run(), 0);
        EXPECT_TRUE(s.mainShown);
        const auto& shown = TErori::Instance().Shown();
        ASSERT_EQ(shown.size(), shownBefore + 1);
        EXPECT_EQ(shown.last().title, QStringLiteral("Pornire program"));
        EXPECT_EQ(shown.last().text,
                  QStringLiteral("La pornire s-a gasit jurnalul unei salvari intrerupte,\r%1,\r"
                                 "dar este deteriorat si nu poate fi folosit pentru a anula salvarea.\r"
                                 "Nu s-a aplicat nimic din el; a fost pus deoparte, asa cum era, in\r%2\r"
                                 "Tabelele sunt cum le-a lasat intreruperea: verificati ultimele date introduse inainte de "
                                 "intrerupere si, daca lipsesc sau sunt gresite, restaurati ultima salvare.")
                      .arg(QDir::toNativeSeparators(s.data(QStringLiteral("dbf-rollback.jnl"))), QDir::toNativeSeparators(aside)));
        // The journal is kept whole under its own name, so it can still be examined later.
        EXPECT_EQ(readFile(aside + QStringLiteral("/dbf-rollback.jnl")), c.journal);
        // A missing file has size 0, so the check passes whether the journal is gone or the
        // running program has made a short one of its own. What it rules out is the refused one
        // still lying there.
        EXPECT_LE(QFileInfo(s.data(QStringLiteral("dbf-rollback.jnl"))).size(), 16);
        EXPECT_EQ(readFile(cap1), table);
        // The first journal's target is relative to Data, so one level up is the program folder,
        // where a file would appear if the journal had been applied.
        EXPECT_FALSE(QFileInfo::exists(s.prog.file(QStringLiteral("outside"))));
    }
}

// What an earlier build left after restoring an archive that held "dbf-switch.old": the switch
// committed, the register aside, a new file in, and a file no start could move in. The start
// goes back, says so, and runs on the register as it was.
TEST(Startup, ASwitchItCannotCompleteIsUndoneAndSaidAndTheProgramRuns)
{
    TErori::ScriptScope script;
    Start s;
    ASSERT_EQ(s.run(), 0);
    // The engine is reset before the test moves tables from under it, and the next start begins
    // without anything remembered from the first.
    sql::Database::instance().reset();
    const QString dataDir = QFileInfo(s.data(QStringLiteral("Cap1.dbf"))).absolutePath();
    QMap<QString, QByteArray> before;
    QStringList outgoing;
    const QString aside = s.data(QStringLiteral("dbf-switch.old")), staging = s.data(QStringLiteral("dbf-switch.new"));
    QDir().mkpath(aside);
    QDir().mkpath(staging);
    // The list of entries is complete before the loop begins, so renaming files during it does not
    // disturb the walk.
    for (const QFileInfo& fi : QDir(dataDir).entryInfoList(QDir::Files)) {
        // Empty files and the engine's own dbf- files stay where they are. They are neither
        // recorded in before nor named in the journal.
        if (fi.size() == 0 || fi.fileName().startsWith(QStringLiteral("dbf-")))
            continue;
        before.insert(fi.fileName(), readFile(fi.filePath()));
        outgoing << fi.fileName();
        ASSERT_TRUE(QFile::rename(fi.filePath(), aside + QLatin1Char('/') + fi.fileName()));
    }
    // Looked up in the folder set aside, because the table is no longer in Data by now. It yields
    // the name in the letter case actually used, which the journal and the later comparison need.
    const QString cap1 = QFileInfo(dbf::resolveTableFile(aside + QStringLiteral("/Cap1.dbf"))).fileName();
    writeFile(dataDir + QLatin1Char('/') + cap1, "the archive's table");
    // This is the file that cannot be moved in: its name is already taken in Data by the folder
    // holding the register that was set aside.
    writeFile(staging + QStringLiteral("/dbf-switch.old"), "39 de fisiere");
    // Names the files that went out and the two meant to come in. Of those two only the table has
    // arrived, which is the half-finished state the start has to undo.
    writeFile(s.data(QStringLiteral("dbf-switch.jnl")), testsupport::switchJournalOfEarlierBuild(outgoing, {cap1, QStringLiteral("dbf-switch.old")}));
    const qsizetype shownBefore = TErori::Instance().Shown().size();

    s.make();
    ASSERT_EQ(s.run(), 0);
    const auto& shown = TErori::Instance().Shown();
    QStringList texts;
    for (const auto& m : shown)
        texts << m.title + " / " + m.text;
    // The texts are collected beforehand so that a wrong number of messages shows at once which
    // ones appeared.
    ASSERT_EQ(shown.size(), shownBefore + 1) << texts.join("|").toStdString();
    EXPECT_EQ(shown.last().title, QStringLiteral("Pornire program"));
    EXPECT_TRUE(shown.last().text.contains(QStringLiteral("Operatia a fost anulata"))) << shown.last().text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(aside));
    EXPECT_FALSE(QFileInfo::exists(staging));
    // The archive's table was already in place under this name, so undoing has to replace it with
    // the original and not merely fill the gaps.
    EXPECT_EQ(readFile(dataDir + QLatin1Char('/') + cap1), before.value(cap1));
    // Volume was only moved aside and had no incoming counterpart, so this checks the simple way
    // back as well.
    EXPECT_NO_THROW(dbf::Table::open(dbf::resolveTableFile(s.data(QStringLiteral("Volume.dbf")))));
}
