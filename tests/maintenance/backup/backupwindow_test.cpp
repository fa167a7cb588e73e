// Backup, unpack and restore on real folders, checked against an independent reader and
// writer of the format (zqe.py: Python's struct and zlib).
#include "core/backuparchive.h"
#include "maintenance/backupwindow.h"
#include "platform/dbf/changelog.h"
#include "platform/dbf/transaction.h"
#include "platform/ui/progresswindow.h"
#include "platform/ui/messagewindow.h"
#include "core/routines.h"
#include "common/forged_journal.h"
#include "common/test_support.h"
#include "maintenance/backup/archive_bytes.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QProcess>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace testsupport;
using namespace archivebytes;

namespace {

const QString Script = QStringLiteral(TEST_SOURCE_DIR "/maintenance/backup/zqe.py");
const QString Fixture = QStringLiteral(TEST_FIXTURES "/backup/three_files.zqe");

// A table file's first bytes as far as the backup cares: byte 28 is the index flag.
QByteArray table(char fill, char indexFlag = 1)
{
    QByteArray b(600, fill);
    b[0] = 0x03;
    b[28] = indexFlag;
    return b;
}

// Every file under root, by relative path, with its bytes.
QMap<QString, QByteArray> snapshot(const QString& root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (dbf::isEngineFile(QFileInfo(path).fileName()))
            continue; // the writers' lock file appears while a copy is taken
        files.insert(QDir(root).relativeFilePath(path), readFile(path));
    }
    return files;
}

QStringList names(const QString& folder)
{
    QStringList n = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    n.sort();
    return n;
}

class Backup : public ::testing::Test {
protected:
    void SetUp() override
    {
        routines.ProgDir = root.file("prog");
        routines.DataDir = routines.LocalDataDir = routines.ProgDir + "/Data";
        routines.TempDir = routines.ProgDir + "/Temp/TmpRA";
        QDir().mkpath(routines.DataDir);
        TErori::Instance().BeginScript();
    }
    void TearDown() override { TErori::Instance().EndScript(); }

    QString data(const QString& name) const { return routines.DataDir + "/" + name; }
    QStringList shownTexts() const
    {
        QStringList t;
        for (const auto& m : TErori::Instance().Shown())
            t << m.title + " / " + m.text;
        return t;
    }
    // A hand-made archive file under root.
    QString archive(const QByteArray& bytes)
    {
        const QString path = root.file("made.zqe");
        writeFile(path, bytes);
        return path;
    }

    TempDir root;
    TForm1Routines routines;
    TForm21 form{routines};
};

} // namespace

TEST_F(Backup, ListFilesKeepsNonEmptyFilesOnly)
{
    writeFile(data("A.DBF"), "a");
    writeFile(data(".hidden"), "h");
    writeFile(data("Empty.txt"), "");
    QDir().mkpath(data("sub"));
    ASSERT_TRUE(form.ListFiles(routines.DataDir));
    QStringList got = form.FileList;
    got.sort();
    EXPECT_EQ(got, QStringList({data(".hidden"), data("A.DBF")}));

    QFile::remove(data("A.DBF"));
    QFile::remove(data(".hidden"));
    EXPECT_FALSE(form.ListFiles(routines.DataDir));
    EXPECT_TRUE(form.FileList.isEmpty());
}

TEST_F(Backup, EngineFilesAndTableIndexFilesAreNotData)
{
    writeFile(data("A.DBF"), "a");
    writeFile(data(dbf::kJournalFileName), "DBFJRNL1journal.");
    writeFile(data(dbf::kLockFileName), "x");
    writeFile(data("dbf-rollback.12.0.bak"), "old copy");
    writeFile(data("A.DBF.index"), "keys made again from the table");
    // Whole-file writes under way, where the system names their temporary files.
    writeFile(data("A.DBF.index.Qx7RiV"), "keys being written");
    writeFile(data("HOLVIK.set.QDyRiV"), "[INDEX]\r\n");
    ASSERT_TRUE(form.ListFiles(routines.DataDir));
    EXPECT_EQ(form.FileList, QStringList({data("A.DBF")}));
}

TEST_F(Backup, ClearFolderDeletesFilesAndLeavesSubfolders)
{
    writeFile(data("A.DBF"), "a");
    writeFile(data(".h"), "h");
    writeFile(data("Empty"), "");
    QDir().mkpath(data("sub"));
    writeFile(data("sub/kept"), "k");
    form.ClearFolder(routines.DataDir);
    EXPECT_EQ(names(routines.DataDir), QStringList({"sub"}));
    EXPECT_EQ(readFile(data("sub/kept")), "k");
    form.ClearFolder(root.file("missing")); // nothing to do, no complaint
}

TEST_F(Backup, ArchiveHoldsDetachedTablesAndNoIndexOrEmptyFile)
{
    writeFile(data("A.DBF"), table('a'));
    writeFile(data("A.MDX"), "index");
    writeFile(data("HOLVIK.set"), "[68]\r\nVER=1.0198\r\n");
    writeFile(data("Empty.txt"), "");
    QDir().mkpath(data("sub"));
    writeFile(data("sub/inner.dbf"), "not archived");
    const QMap<QString, QByteArray> before = snapshot(routines.DataDir);

    const QString path = root.file("out.zqe");
    ASSERT_TRUE(form.MakeArchive(path)) << form.ErrorText.toStdString();
    EXPECT_TRUE(shownTexts().isEmpty());
    EXPECT_EQ(snapshot(routines.DataDir), before);    // live files untouched
    EXPECT_FALSE(QFileInfo::exists(form.CopyFolder)); // copy removed

    const QByteArray bytes = readFile(path);
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData()), 2);

    // The independent reader unpacks it to the same bytes, with the index flag cleared.
    const QString out = root.file("py");
    QDir().mkpath(out);
    QByteArray listed, err;
    ASSERT_EQ(run(debianPython(), {Script, "read", path, out}, &listed, &err), 0) << err.toStdString();
    EXPECT_EQ(names(out), QStringList({"A.DBF", "HOLVIK.set"}));
    EXPECT_EQ(readFile(out + "/HOLVIK.set"), before["HOLVIK.set"]);
    EXPECT_EQ(readFile(out + "/A.DBF"), table('a', 0));
}

TEST_F(Backup, ArchiveOfTheIndependentWriterRestores)
{
    // Source files named as the data folder names them, one outside ASCII.
    const QString src = root.file("src");
    QDir().mkpath(src);
    const QMap<QString, QByteArray> files = {
        {"A.DBF", table('x', 0)},
        {"HOLVIK.set", "[INDEX]\r\nIDID=7\r\n"},
        {QString::fromUtf8("Şcoală.txt"), QByteArray(70000, 'q') + "end"},
    };
    QStringList args = {Script, "write", root.file("py.zqe")};
    for (auto it = files.begin(); it != files.end(); ++it) {
        writeFile(src + "/" + it.key(), it.value());
        args << src + "/" + it.key();
    }
    QByteArray err;
    ASSERT_EQ(run(debianPython(), args, nullptr, &err), 0) << err.toStdString();

    // The data folder: a table the archive lacks, a table it replaces, an empty file.
    writeFile(data("A.DBF"), table('o'));
    writeFile(data("B.DBF"), table('b'));
    writeFile(data("Empty.txt"), "");
    form.ReadBlock = 5; // headers and trailers split across reads

    ASSERT_TRUE(form.RestoreArchive(root.file("py.zqe"))) << form.ErrorText.toStdString();
    EXPECT_TRUE(form.RestartNeeded);
    EXPECT_EQ(shownTexts(), QStringList({"Informatie / Restaurare incheiata cu succes !\r\nVa rog sa porniti programul din nou !"}));

    QMap<QString, QByteArray> expected = files;
    expected.insert("Empty.txt", "");
    EXPECT_EQ(snapshot(routines.DataDir), expected);
    const QString bak = routines.ProgDir + "/DataBAK";
    EXPECT_EQ(names(bak), QStringList({"A.DBF", "B.DBF"}));
    EXPECT_EQ(readFile(bak + "/B.DBF"), table('b'));
    EXPECT_FALSE(QFileInfo::exists(routines.ProgDir + "/Temp/DUV0"));
}

TEST_F(Backup, StoredArchiveReadsAndIsWrittenByteForByte)
{
    // The fixture was written by zqe.py; our writer gives the same bytes from the same files.
    const QList<QPair<QString, QByteArray>> files = {
        {"HOLVIK.set", "[68]\r\nVER=1.0198\r\n[INDEX]\r\nIDID=12\r\n"},
        {"A.DBF", QByteArray("0123456789").repeated(50)},
        {QString::fromUtf8("Şcoală.txt"), "a\xBA" "a\r\n"},
    };
    const QString out = root.file("unpacked");
    QDir().mkpath(out);
    EXPECT_FALSE(form.UnpackArchive(Fixture, out));
    EXPECT_EQ(names(out).size(), 3);
    for (const auto& [name, bytes] : files)
        EXPECT_EQ(readFile(out + "/" + name), bytes) << name.toStdString();

    QByteArray written;
    QBuffer buf(&written);
    buf.open(QIODevice::WriteOnly);
    BackupArchive::Writer w(buf);
    ASSERT_TRUE(w.writeCount(3));
    for (const auto& [name, bytes] : files) {
        QByteArray copy = bytes;
        QBuffer src(&copy);
        src.open(QIODevice::ReadOnly);
        ASSERT_TRUE(w.writeEntry(BackupArchive::encodeName(name), src, bytes.size()));
    }
    EXPECT_EQ(written, readFile(Fixture));
}

TEST_F(Backup, DamagedSecondEntryKeepsTheFirstAndFails)
{
    QByteArray second = entry("B.DBF", QByteArray(5000, 'b'));
    second[second.size() - 20] = char(second.at(second.size() - 20) ^ 0x55);
    const QString path = archive(le32(2) + entry("A.DBF", table('a', 0)) + second);

    const QString out = root.file("out");
    QDir().mkpath(out);
    EXPECT_TRUE(form.UnpackArchive(path, out));
    EXPECT_EQ(readFile(out + "/A.DBF"), table('a', 0));
    EXPECT_TRUE(QFileInfo::exists(out + "/B.DBF")); // what was written of it stays

    writeFile(data("A.DBF"), table('o'));
    const auto before = snapshot(routines.DataDir);
    EXPECT_FALSE(form.RestoreArchive(path));
    EXPECT_FALSE(form.RestartNeeded);
    EXPECT_EQ(shownTexts(), QStringList({"Restaurare date / Restaurare esuata!"}));
    EXPECT_EQ(snapshot(routines.DataDir), before);
}

TEST_F(Backup, HostileArchivesFailAndWriteNothingOutside)
{
    const QString absName = QDir::tempPath() + "/zqe-" + QUuid::createUuid().toString(QUuid::Id128);
    const QByteArray first = entry("A.DBF", "first");
    const QByteArray good = entry("B.DBF", QByteArray(300, 'b'));
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"../x", le32(2) + first + entry("../x", "evil")},
        {"../../x", le32(1) + entry("../../x", "evil")},
        {"a/b", le32(2) + first + entry("a/b", "evil")},
        {"a\\b", le32(2) + first + entry("a\\b", "evil")},
        {"absolute", le32(1) + entry(absName.toUtf8(), "evil")},
        {"empty name", le32(1) + le32(0) + le32(4) + zlib9("evil")},
        {"name length beyond the file", le32(1) + le32(100000) + "x"},
        {"count beyond the file", le32(1000) + good},
        {"truncated stream", (le32(1) + good).chopped(9)},
        {"count 0", le32(0)},
    };
    writeFile(data("A.DBF"), table('o'));
    writeFile(data("HOLVIK.set"), "[68]\r\n");
    for (const auto& c : cases) {
        TErori::Instance().BeginScript();
        const QString path = archive(c.bytes);
        const auto before = snapshot(root.path());
        EXPECT_FALSE(form.RestoreArchive(path)) << c.what;
        EXPECT_EQ(shownTexts(), QStringList({"Restaurare date / Restaurare esuata!"})) << c.what;
        EXPECT_EQ(snapshot(root.path()), before) << c.what;
        EXPECT_FALSE(QFileInfo::exists(absName)) << c.what;

        const QString out = root.file("target");
        QDir().mkpath(out);
        // Count 0 unpacks nothing and is no failure of the unpacking itself.
        EXPECT_EQ(form.UnpackArchive(path, out), QByteArray(c.what) != "count 0") << c.what;
        EXPECT_FALSE(form.OpenArchive(path, out) && QByteArray(c.what) != "count 0") << c.what;
        for (const QString& name : names(out)) // only the archive's plain names, inside
            EXPECT_TRUE(name == "A.DBF" || name == "B.DBF") << c.what;
        EXPECT_EQ(names(root.path()), QStringList({"made.zqe", "prog", "target"})) << c.what;
        QDir(out).removeRecursively();
    }
}

TEST_F(Backup, FailedBackupLeavesTheOlderArchive)
{
    const QString path = root.file("old.zqe");
    writeFile(path, "older archive");

    // Nothing to copy: the operator is told and the older archive stays.
    EXPECT_FALSE(form.MakeArchive(path));
    EXPECT_EQ(shownTexts(), QStringList({"Salvare / Nu pot scrie pe harddisk!!"}));
    EXPECT_EQ(readFile(path), "older archive");

    // The archive cannot be written where it was asked: false, and the copy is gone.
    writeFile(data("A.DBF"), table('a'));
    EXPECT_FALSE(form.MakeArchive(root.file("no/such/folder/x.zqe")));
    EXPECT_FALSE(form.ErrorText.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(form.CopyFolder));

    // A successful one replaces it.
    ASSERT_TRUE(form.MakeArchive(path));
    EXPECT_NE(readFile(path), "older archive");
    EXPECT_EQ(names(root.path()), QStringList({"old.zqe", "prog"})); // no stray temporary file
}

// A change log planted sparse: begun anew unread, and the backup goes on and says so.
TEST_F(Backup, AChangeLogBegunAnewIsToldAndTheBackupGoesOn)
{
    writeFile(data("A.DBF"), table('a'));
    {
        QFile log(data(dbf::kChangeLogFileName));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        ASSERT_TRUE(log.resize(qint64(2) << 30));
    }
    const QString path = root.file("out.zqe");
    ASSERT_TRUE(form.MakeArchive(path)) << form.ErrorText.toStdString();
    const QStringList shown = shownTexts();
    ASSERT_EQ(shown.size(), 1) << shown.join("|").toStdString();
    EXPECT_TRUE(shown[0].startsWith("Salvare / Jurnalul modificarilor din") && shown[0].contains("salvarea este completa"))
        << shown[0].toStdString();
    const QString out = root.file("py");
    QDir().mkpath(out);
    QByteArray listed, err;
    ASSERT_EQ(run(debianPython(), {Script, "read", path, out}, &listed, &err), 0) << err.toStdString();
    EXPECT_EQ(names(out), QStringList({"A.DBF"}));
}

// A data folder that is not there (a network share gone, a folder removed, none set): told by
// name, the older archive stays and no copy is left behind.
TEST_F(Backup, MissingDataFolderFailsWithAMessageThatNamesIt)
{
    const QString path = root.file("old.zqe");
    writeFile(path, "older archive");
    QDir(routines.DataDir).removeRecursively();
    writeFile(routines.ProgDir + "/A.DBF", table('a'));   // what an empty path would take for data
    for (const QString& folder : {routines.DataDir, QString()}) {
        SCOPED_TRACE(folder.toStdString());
        TErori::Instance().BeginScript();
        routines.DataDir = folder;
        EXPECT_FALSE(form.MakeArchive(path));
        const QString text = QStringLiteral("Folderul de date %1 nu exista sau nu poate fi citit!\rSalvarea nu s-a facut.")
                                 .arg(QDir::toNativeSeparators(folder));
        EXPECT_EQ(shownTexts(), QStringList{"Salvare / " + text});
        EXPECT_EQ(form.ErrorText, text);
        EXPECT_EQ(readFile(path), "older archive");
        EXPECT_TRUE(QDir(routines.ProgDir + "/Temp").isEmpty());
        EXPECT_FALSE(TContor::Instance().isVisible());
    }
}

TEST_F(Backup, RestoreThatCannotFinishPutsTheDataBack)
{
    writeFile(data("A.DBF"), table('o'));
    writeFile(data("C.DBF"), table('c'));
    writeFile(data("Empty.txt"), "");
    const QString path = archive(le32(2) + entry("A.DBF", table('n', 0)) + entry("B.DBF", table('m', 0)));
    const auto before = snapshot(routines.DataDir);

    // "DataBAK" cannot be made: nothing can be moved aside.
    writeFile(routines.ProgDir + "/DataBAK", "a file in the way");
    EXPECT_FALSE(form.RestoreArchive(path));
    EXPECT_EQ(snapshot(routines.DataDir), before);
    QFile::remove(routines.ProgDir + "/DataBAK");

    // A folder named like an archive file blocks its copy after the moves were made.
    QDir().mkpath(data("B.DBF"));
    TErori::Instance().BeginScript();
    EXPECT_FALSE(form.RestoreArchive(path));
    EXPECT_FALSE(form.RestartNeeded);
    ASSERT_EQ(shownTexts().size(), 1);
    EXPECT_TRUE(shownTexts()[0].startsWith("Restaurare date / Restaurare esuata!\r")) << shownTexts()[0].toStdString();
    EXPECT_TRUE(shownTexts()[0].endsWith("\rDatele curente au ramas neschimbate.")) << shownTexts()[0].toStdString();
    EXPECT_EQ(snapshot(routines.DataDir), before);
    // The writers' lock file stays: the restore held the folder's lock.
    EXPECT_EQ(names(routines.DataDir), QStringList({"A.DBF", "B.DBF", "C.DBF", "Empty.txt", "dbf-writers.lck"}));
}

TEST_F(Backup, FileThatCannotBeCopiedStopsTheBackup)
{
    // A file nobody may read, even the superuser that tests often run as: a write-only
    // kernel attribute reached through a link.
#ifdef Q_OS_WIN
    GTEST_SKIP() << "a link made here is a shortcut file, read as any other";
#endif
    const QString unreadable = "/sys/bus/pci/rescan";
    QFile probe(unreadable);
    if (!QFileInfo(unreadable).isFile() || probe.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no unreadable file on this machine";
    writeFile(data("A.DBF"), table('a'));
    ASSERT_TRUE(QFile::link(unreadable, data("Locked.DBF")));
    const QString path = root.file("old.zqe");
    writeFile(path, "older archive");

    EXPECT_FALSE(form.MakeArchive(path));
    EXPECT_EQ(shownTexts(), QStringList({"Salvare / Nu pot scrie pe harddisk!!"}));
    EXPECT_EQ(readFile(path), "older archive");
    EXPECT_FALSE(QFileInfo::exists(routines.ProgDir + "/Temp/SaveRA0")); // partial copy removed
}

TEST_F(Backup, RestoredTableReplacesAnEmptyFileOfTheSameNameInAnyCase)
{
    writeFile(data("cap1.dbf"), "");
    writeFile(data("Empty.txt"), "");
    const QString path = archive(le32(1) + entry("CAP1.DBF", table('n', 0)));
    ASSERT_TRUE(form.RestoreArchive(path));
    EXPECT_EQ(names(routines.DataDir), QStringList({"CAP1.DBF", "Empty.txt", "dbf-writers.lck"}));
    EXPECT_EQ(readFile(data("CAP1.DBF")), table('n', 0));
}

// What the progress window shows while an operation lets the message loop run.
TEST_F(Backup, ProgressWindowNamesEachStepAndCountsTheEntries)
{
    struct Seen {
        QString caption;
        int maximum;
        int value;
        bool operator==(const Seen&) const = default;
    };
    TContor& c = TContor::Instance();
    QList<Seen> seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!c.isVisible())
            return;
        const Seen now{c.Descr->text(), c.Bar->maximum(), c.Bar->value()};
        if (seen.isEmpty() || !(seen.back() == now))
            seen << now;
    });
    watch.start(0);
    const auto captions = [&] {
        QStringList t;
        for (const Seen& s : seen)
            if (t.isEmpty() || t.back() != s.caption)
                t << s.caption;
        return t;
    };
    const auto values = [&](const QString& caption) {
        QList<int> v;
        for (const Seen& s : seen)
            if (s.caption == caption && s.maximum == 3)
                v << s.value;
        return v;
    };

    writeFile(data("A.DBF"), table('a'));
    writeFile(data("B.DBF"), table('b'));
    writeFile(data("HOLVIK.set"), "[INDEX]\r\nIDID=3\r\n");
    const QString path = root.file("copie.zqe");
    ASSERT_TRUE(form.MakeArchive(path)) << form.ErrorText.toStdString();
    EXPECT_EQ(captions(), QStringList({"Pregatesc datele...", "Salvez datele..."}));
    EXPECT_EQ(values("Salvez datele..."), QList<int>({0, 1, 2}));  // counted from 0
    EXPECT_FALSE(c.isVisible());
    EXPECT_TRUE(form.isEnabled());

    seen.clear();
    const QString out = root.file("deschis");
    QDir().mkpath(out);
    EXPECT_TRUE(form.OpenArchive(path, out));
    EXPECT_EQ(captions(), QStringList({"Deschid baza de date..."}));
    EXPECT_EQ(values("Deschid baza de date..."), QList<int>({1, 2, 3}));  // counted from 1
    EXPECT_FALSE(c.isVisible());

    // A restore holds the calling window disabled while it runs.
    QWidget caller;
    caller.show();
    caller.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&caller, 60000));
    seen.clear();
    bool callerDisabled = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (c.isVisible() && !caller.isEnabled())
            callerDisabled = true;
    });
    ASSERT_TRUE(form.RestoreArchive(path));
    EXPECT_EQ(captions(), QStringList({"Desfac baza de date..."}));
    const QList<int> restored = values("Desfac baza de date...");
    ASSERT_GE(restored.size(), 3);
    EXPECT_EQ(restored.last(3), QList<int>({1, 2, 3}));  // after the 0 of the start
    EXPECT_TRUE(callerDisabled);
    EXPECT_FALSE(c.isVisible());
    EXPECT_TRUE(caller.isEnabled());
}

TEST_F(Backup, ArchivesCarryingEngineFilesOrRepeatedOrFoldedNamesAreRefusedBeforeAnyWrite)
{
    const QString sentinel = root.file("outside");
    writeFile(sentinel, "sentinel");
    writeFile(data("A.DBF"), table('o'));
    const QByteArray a = entry("A.DBF", table('n', 0));
    const struct {
        const char* what;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"journal", le32(2) + a + entry("dbf-rollback.jnl", forgedJournal("../outside", 0, "PWNED")), "fisierul de lucru"},
        {"journal naming a file outside", le32(2) + a + entry("DBF-ROLLBACK.JNL", forgedJournal(sentinel, 0, "PWNED")), "fisierul de lucru"},
        {"lock file", le32(2) + a + entry("dbf-writers.lck", "x"), "fisierul de lucru"},
        {"old copy", le32(2) + a + entry("dbf-rollback.77.0.bak", table('x')), "fisierul de lucru"},
        {"repeated name", le32(2) + a + entry("A.DBF", table('x')), "de doua ori"},
        {"names differing in case", le32(2) + a + entry("a.dbf", table('x')), "de doua ori"},
        // Windows drops a trailing dot or blank and would write over A.DBF.
        {"trailing dot", le32(2) + a + entry("A.DBF.", table('x')), "se termina cu punct sau spatiu"},
        {"trailing blank", le32(2) + entry("A.DBF ", table('x')) + a, "se termina cu punct sau spatiu"},
        {"byte undefined in the code page", le32(2) + entry("A\x81.DBF", "x") + a, nullptr},
        // Windows opens a device for these names, or cannot write them.
        {"device name", le32(2) + a + entry("CON", "x"), "\"CON\", al carui nume este al unui dispozitiv Windows"},
        {"device name with an extension", le32(2) + entry("nul.txt", "x") + a, "\"nul.txt\", al carui nume este al unui dispozitiv"},
        {"forbidden character", le32(2) + a + entry("a?b", "x"), "\"a?b\", al carui nume contine caractere nepermise"},
    };
    for (const auto& c : cases) {
        TErori::Instance().BeginScript();
        const QString path = archive(c.bytes);
        const auto before = snapshot(root.path());
        EXPECT_FALSE(form.RestoreArchive(path)) << c.what;
        ASSERT_EQ(shownTexts().size(), 1) << c.what;
        EXPECT_TRUE(shownTexts()[0].startsWith("Restaurare date / Restaurare esuata!")) << c.what;
        if (c.reason) {
            EXPECT_TRUE(shownTexts()[0].contains(c.reason)) << shownTexts()[0].toStdString();
        }
        EXPECT_EQ(snapshot(root.path()), before) << c.what;
        EXPECT_EQ(readFile(sentinel), "sentinel");

        const QString out = root.file("target");
        QDir().mkpath(out);
        EXPECT_TRUE(form.UnpackArchive(path, out)) << c.what;
        if (c.reason) {
            EXPECT_EQ(names(out), QStringList()) << c.what;
        }
        EXPECT_FALSE(QFileInfo::exists(out + "/dbf-rollback.jnl"));
        QDir(out).removeRecursively();
    }
}

// Each entry is checked against its own place in the read-through, so 100,000 entries unpack
// whole; an archive declaring more than the limit is refused before any file is made.
TEST_F(Backup, ManyEntriesUnpackWholeAndMoreThanTheLimitAreRefused)
{
    QByteArray bytes;
    const QByteArray empty = zlib9({});
    for (qint32 i = 0; i < BackupArchive::MaxEntries; ++i) {
        const QByteArray name = "F" + QByteArray::number(i) + ".txt";
        // Mostly empty files: the work per entry, not the disk, is what is tried.
        const QByteArray content = i % 1000 == 0 ? "entry " + QByteArray::number(i) : QByteArray();
        bytes += le32(qint32(name.size())) + name + le32(qint32(content.size())) +
                 (content.isEmpty() ? empty : zlib9(content));
    }
    const QString path = archive(le32(BackupArchive::MaxEntries) + bytes);
    const QString out = root.file("target");
    QDir().mkpath(out);
    ASSERT_FALSE(form.UnpackArchive(path, out)) << form.ErrorText.toStdString();
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), BackupArchive::MaxEntries);
    for (qint32 i = 0; i < BackupArchive::MaxEntries; i += 1000)
        EXPECT_EQ(readFile(out + "/F" + QString::number(i) + ".txt"), "entry " + QByteArray::number(i));
    QDir(out).removeRecursively();

    QDir().mkpath(out);
    const QString over = archive(le32(BackupArchive::MaxEntries + 1) + bytes + entry("A.DBF", "a"));
    EXPECT_TRUE(form.UnpackArchive(over, out));
    EXPECT_EQ(form.ErrorText, "Salvarea declara 100001 fisiere; o salvare a datelor are cel mult 100000 si aceasta nu "
                              "poate fi folosita.");
    EXPECT_EQ(names(out), QStringList());
}

TEST_F(Backup, ArchiveLargerThanTheFreeSpaceIsRefusedBeforeAnyWrite)
{
    // Declares 3 MB in a few kilobytes.
    const QString path = archive(le32(2) + entry("A.DBF", QByteArray(1500000, 'a')) + entry("B.DBF", QByteArray(1500000, 'b')));
    BackupArchive::setFreeSpaceProbe([](const QString&) -> qint64 { return 3 << 20; });
    const QString out = root.file("target");
    QDir().mkpath(out);
    EXPECT_TRUE(form.UnpackArchive(path, out));
    EXPECT_EQ(names(out), QStringList());
    EXPECT_TRUE(form.ErrorText.contains("Nu este destul spatiu pe disc")) << form.ErrorText.toStdString();

    writeFile(data("A.DBF"), table('o'));
    const auto before = snapshot(routines.DataDir);
    EXPECT_FALSE(form.RestoreArchive(path));
    EXPECT_TRUE(shownTexts().join("").contains("sunt liberi 3 MB")) << shownTexts().join("").toStdString();
    EXPECT_EQ(snapshot(routines.DataDir), before);

    BackupArchive::setFreeSpaceProbe([](const QString&) -> qint64 { return 5 << 20; });
    EXPECT_FALSE(form.UnpackArchive(path, out));
    EXPECT_EQ(names(out), QStringList({"A.DBF", "B.DBF"}));
    BackupArchive::setFreeSpaceProbe(nullptr);
}

TEST_F(Backup, BackupWithoutRoomForTheCopyOfTheDataIsRefusedFirst)
{
    writeFile(data("A.DBF"), QByteArray(3 << 20, 'a'));
    const QString path = root.file("b.zqe");
    writeFile(path, "old archive");
    BackupArchive::setFreeSpaceProbe([](const QString&) -> qint64 { return 2 << 20; });
    EXPECT_FALSE(form.MakeArchive(path));
    BackupArchive::setFreeSpaceProbe(nullptr);
    EXPECT_EQ(shownTexts(), QStringList({"Salvare / Nu este destul spatiu pe disc pentru copia datelor: sunt necesari 5 MB, "
                                         "sunt liberi 2 MB.\rEliberati spatiu pe disc si incercati din nou."}));
    EXPECT_EQ(readFile(path), "old archive");
    EXPECT_FALSE(QFileInfo::exists(routines.ProgDir + "/Temp/SaveRA0"));
}

TEST_F(Backup, RestoreWaitsForNoWriterAndRefusesWhileAnotherHoldsTheFolder)
{
    writeFile(data("A.DBF"), table('o'));
    const QString path = archive(le32(1) + entry("A.DBF", table('n', 0)));
    const auto before = snapshot(routines.DataDir);
    // Another machine's writer: its own lock on the folder's lock file, its journal beside.
    writeFile(data("dbf-rollback.jnl"), forgedJournal("A.DBF", 0, "x"));
    QProcess other;
    other.start(testsupport::debianPython(), {"-c",
                            "import fcntl,sys,time\n"
                            "f=open(sys.argv[1],'a'); fcntl.lockf(f, fcntl.LOCK_EX)\n"
                            "print('locked', flush=True); time.sleep(30)\n",
                            data("dbf-writers.lck")});
    ASSERT_TRUE(other.waitForReadyRead(10000));
    dbf::setLockTimeout(200);
    EXPECT_FALSE(form.RestoreArchive(path));
    dbf::setLockTimeout(10000);
    other.kill();
    other.waitForFinished();
    EXPECT_EQ(shownTexts(), QStringList({"Restaurare date / Restaurare esuata!\rBaza de date este folosita de alt calculator!\r"
                                         "Incercati din nou peste cateva momente."}));
    EXPECT_EQ(snapshot(routines.DataDir), before);
    EXPECT_FALSE(form.RestartNeeded);
}

TEST_F(Backup, ArchivesOnOneAndOnEightThreadsAreTheSameAndRestore)
{
    // A table of several chunks beside small files.
    QByteArray big = table('t', 0);
    for (int i = 0; big.size() < 3 * int(BackupArchive::ChunkSize) + 999; ++i)
        big += "IONESCU MARIA   " + QByteArray::number(i * 7919 % 100003).rightJustified(9, ' ') + "  2017";
    writeFile(data("CAP3.DBF"), big);
    writeFile(data("A.DBF"), table('a'));
    writeFile(data("HOLVIK.set"), "[INDEX]\r\nIDID=7\r\n");
    const QMap<QString, QByteArray> files = {{"A.DBF", table('a', 0)}, {"CAP3.DBF", big}, {"HOLVIK.set", "[INDEX]\r\nIDID=7\r\n"}};

    QByteArray made[2];
    const int threads[2] = {1, 8};
    for (int k = 0; k < 2; ++k) {
        form.Threads = threads[k];
        const QString path = root.file(QStringLiteral("t%1.zqe").arg(threads[k]));
        ASSERT_TRUE(form.MakeArchive(path)) << form.ErrorText.toStdString();
        made[k] = readFile(path);

        const QString out = root.file(QStringLiteral("py%1").arg(threads[k]));
        QDir().mkpath(out);
        QByteArray err;
        ASSERT_EQ(run(debianPython(), {Script, "read", path, out}, nullptr, &err), 0) << err.toStdString();
        EXPECT_EQ(snapshot(out), files) << threads[k];
    }
    EXPECT_EQ(made[0], made[1]);

    for (int k = 0; k < 2; ++k) {
        writeFile(data("CAP3.DBF"), "changed since");
        ASSERT_TRUE(form.RestoreArchive(root.file(QStringLiteral("t%1.zqe").arg(threads[k])))) << form.ErrorText.toStdString();
        EXPECT_EQ(snapshot(routines.DataDir), files) << threads[k];
        QDir(routines.ProgDir + "/DataBAK").removeRecursively();
    }
}
