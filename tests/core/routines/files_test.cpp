// Temporary names and folders, moving files, deleting trees, index flags, resources,
// the shell and the file-type registration.
#include "core/routines.h"
#include "common/scripted_ui.h"
#include "platform/shell/shell.h"
#include "common/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <gtest/gtest.h>

using testsupport::TempDir;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Runs the file routines of TForm1Routines and the shell functions on real files, then reads the
// disk back to see what they did. Routines hangs the data, temporary and Windows folders below one
// program folder, usually that of a TempDir. A second Routines built on the same folder plays a
// later run: the files are still there, but what the first object remembered is gone. Tests that
// reach the desktop put a FakeShell in place with shell::setCurrent and set nullptr again before
// the fake goes out of scope, because that pointer is shared by the whole process.
struct Routines : TForm1Routines {
    explicit Routines(const QString& prog)
    {
        ProgDir = prog;
        DataDir = prog + "/Data";
        TempDir = prog + "/Temp/TmpRA";
        WinDir = prog + "/Win";
        // An existing folder is left as it is, so a second object on the same path finds the
        // earlier files. The result is ignored, which lets tests use a made-up "/prog".
        QDir().mkpath(DataDir);
    }
};

} // namespace

TEST(UniqueTempFile, ReusesNamesLeftByEarlierRuns)
{
    TempDir dir;
    Routines r(dir.path());
    const QString first = r.UniqueTempFile("Rap", ".xls");
    // The name is the prefix, the lowest usable number counted from 0, and the extension, inside
    // TempDir.
    EXPECT_EQ(first, dir.path() + "/Temp/TmpRA/Rap0.xls");
    writeFile(first, "old");
    // A later run finds the stale file, deletes it and takes its name.
    Routines later(dir.path());
    EXPECT_EQ(later.UniqueTempFile("Rap", ".xls"), first);
    // The stale file is deleted by the call itself, and nothing is created in its place: the
    // caller gets a free name, not an open or empty file.
    EXPECT_FALSE(QFileInfo::exists(first));
}

TEST(UniqueTempFile, KeepsFilesInUse)
{
    TempDir dir;
    Routines r(dir.path());
    const QString first = r.UniqueTempFile("Rap", ".xls");
    writeFile(first, "shown");
    // Handed out in this run and still there: perhaps shown by a viewer, so kept.
    EXPECT_EQ(r.UniqueTempFile("Rap", ".xls"), dir.path() + "/Temp/TmpRA/Rap1.xls");
    EXPECT_EQ(readFile(first), "shown");

    // A file of an earlier run that an office program holds open is kept as well.
    Routines later(dir.path());
    // The lock has the name LibreOffice gives it: ".~lock.", the file name, "#". The new object
    // has no memory of Rap0.xls, so this lock is what keeps the file; without it the call would
    // delete Rap0.xls and return its name, as in the test above.
    writeFile(dir.path() + "/Temp/TmpRA/.~lock.Rap0.xls#", "lock");
    EXPECT_EQ(later.UniqueTempFile("Rap", ".xls"), dir.path() + "/Temp/TmpRA/Rap1.xls");
    EXPECT_EQ(readFile(first), "shown");
}

TEST(UniqueTempFile, NameFreedByItsCallerIsReused)
{
    TempDir dir;
    Routines r(dir.path());
    const QString work = r.UniqueTempFile("Tmp", ".dbf");
    writeFile(work, "x");
    // A name handed out earlier in the run counts as taken while its file exists. Once the caller
    // removes the file, number 0 is free again and the numbers do not grow with each use.
    QFile::remove(work);
    EXPECT_EQ(r.UniqueTempFile("Tmp", ".dbf"), work);
}

TEST(UniqueTempFile, BatchPrintKeepsExistingFiles)
{
    TempDir dir;
    QDir().mkpath(dir.path() + "/Temp/TmpRA");
    writeFile(dir.path() + "/Temp/TmpRA/Pag0.rtf", "page");
    Routines r(dir.path());
    // With this off, a file the object never handed out is stepped over instead of deleted, so
    // Pag0.rtf survives and the next number, 1, is returned.
    r.DeleteStaleTemp = false;
    EXPECT_EQ(r.UniqueTempFile("Pag", ".rtf"), dir.path() + "/Temp/TmpRA/Pag1.rtf");
    EXPECT_EQ(readFile(dir.path() + "/Temp/TmpRA/Pag0.rtf"), "page");
}

TEST(NewTempFolder, EmptiesAnExistingFolder)
{
    TempDir dir;
    Routines r(dir.path());
    // The folder is made beside TmpRA, not in it, and exists on return, so files can be written
    // into it straight away.
    const QString f = r.NewTempFolder("Bak");
    EXPECT_EQ(f, dir.path() + "/Temp/Bak0");
    writeFile(f + "/a.txt", "a");
    QDir().mkpath(f + "/sub");
    // Unlike file names, a folder handed out in this same run is given again, emptied of files and
    // subfolders. A caller must be done with the first folder before asking for the same prefix
    // again.
    EXPECT_EQ(r.NewTempFolder("Bak"), f);
    EXPECT_TRUE(QDir(f).isEmpty());
}

TEST(ClearTempFiles, DeletesTheTemporaryFileFolder)
{
    TempDir dir;
    Routines r(dir.path());
    // Puts a file into the folder, so the deletion has to cope with one that is not empty.
    writeFile(r.UniqueTempFile("X", ".txt"), "x");
    r.ClearTempFiles();
    EXPECT_FALSE(QFileInfo::exists(r.TempDir));
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/Data"));
}

TEST(ClearOldTempFolders, DeletesTheFoldersOfEarlierVersions)
{
    TempDir dir;
    Routines r(dir.path());
    // The names lie on both sides of the limit: 0 and 100 are deleted, 101 stays, and so does a
    // folder with another prefix.
    for (const char* f : {"/Temp/DUV0", "/Temp/DUV100", "/Temp/DUV101", "/Temp/Other"})
        QDir().mkpath(r.WinDir + f);
    // DUV0 gets a file, while DUV100 stays empty: both kinds must go.
    writeFile(r.WinDir + "/Temp/DUV0/a.tmp", "a");
    r.ClearOldTempFolders();
    EXPECT_FALSE(QFileInfo::exists(r.WinDir + "/Temp/DUV0"));
    EXPECT_FALSE(QFileInfo::exists(r.WinDir + "/Temp/DUV100"));
    EXPECT_TRUE(QFileInfo::exists(r.WinDir + "/Temp/DUV101"));
    EXPECT_TRUE(QFileInfo::exists(r.WinDir + "/Temp/Other"));
}

TEST(MoveFile, ReplacesDestinationAndRemovesSource)
{
    TempDir dir;
    QByteArray big(300000, 'x');
    // One odd byte in the middle makes the comparison depend on position. With 300000 equal bytes,
    // blocks copied in the wrong order would go unnoticed.
    big[123456] = 'y';
    writeFile(dir.file("src.bin"), big);
    writeFile(dir.file("dst.bin"), "old");
    EXPECT_TRUE(TForm1Routines::MoveFile(dir.file("src.bin"), dir.file("dst.bin")));
    EXPECT_EQ(readFile(dir.file("dst.bin")), big);
    EXPECT_FALSE(QFileInfo::exists(dir.file("src.bin")));
}

TEST(MoveFile, ShortWriteLeavesBothFilesAsTheyWere)
{
    TempDir dir;
    QDir().mkpath(dir.file("out"));
    writeFile(dir.file("src.bin"), QByteArray(200000, 's'));
    writeFile(dir.file("out/dst.bin"), "destination");
    int calls = 0;
    // Replaces the write step of MoveFile. The second call writes half of what it is given and
    // returns that smaller count, which MoveFile must take as failure. This relies on 200000 bytes
    // needing at least two writes.
    TForm1Routines::MoveFileWrite = [&calls](QIODevice& dev, const char* data, qint64 len) {
        // The second block hits a full disk.
        return ++calls == 2 ? dev.write(data, len / 2) : dev.write(data, len);
    };
    const bool ok = TForm1Routines::MoveFile(dir.file("src.bin"), dir.file("out/dst.bin"));
    // The hook is static and the lambda holds a reference to the local calls, so it is taken out
    // before the test can end; a later MoveFile would otherwise write through a dead reference.
    TForm1Routines::MoveFileWrite = nullptr;
    EXPECT_FALSE(ok);
    EXPECT_EQ(readFile(dir.file("src.bin")), QByteArray(200000, 's'));
    EXPECT_EQ(readFile(dir.file("out/dst.bin")), "destination");
    // Hidden files are listed too, so a partial copy left under any name in the destination folder
    // would show up here.
    EXPECT_EQ(QDir(dir.file("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"dst.bin"});
}

TEST(MoveFile, RefusesMissingSourceAndKeepsAFileMovedOntoItself)
{
    TempDir dir;
    EXPECT_FALSE(TForm1Routines::MoveFile(dir.file("none"), dir.file("dst")));
    EXPECT_FALSE(QFileInfo::exists(dir.file("dst")));
    writeFile(dir.file("same.bin"), "keep");
    // The "/./" spells the same file differently, so comparing the two paths as text would not be
    // enough. Treated as two files, the move would end by removing its own result.
    EXPECT_TRUE(TForm1Routines::MoveFile(dir.file("same.bin"), dir.path() + "/./same.bin"));
    EXPECT_EQ(readFile(dir.file("same.bin")), "keep");
}

TEST(DeleteTree, DeletesFoldersAndFiles)
{
    TempDir dir;
    QDir().mkpath(dir.file("t/a/b"));
    writeFile(dir.file("t/a/b/c.txt"), "c");
    writeFile(dir.file("f.txt"), "f");
    EXPECT_TRUE(TForm1Routines::DeleteTree(dir.file("t"), false));
    EXPECT_FALSE(QFileInfo::exists(dir.file("t")));
    // A plain file is accepted as well as a folder. A path that does not exist gives false, so
    // false does not mean that something is still there.
    EXPECT_TRUE(TForm1Routines::DeleteTree(dir.file("f.txt"), false));
    EXPECT_FALSE(QFileInfo::exists(dir.file("f.txt")));
    EXPECT_FALSE(TForm1Routines::DeleteTree(dir.file("none"), false));
}

TEST(CopyTree, CopiesNestedFoldersReplacingFiles)
{
    TempDir dir;
    QDir().mkpath(dir.file("src/a/b"));
    writeFile(dir.file("src/top.txt"), "top");
    writeFile(dir.file("src/a/b/deep.txt"), "deep");
    QDir().mkpath(dir.file("dst"));
    writeFile(dir.file("dst/top.txt"), "old");
    // The copy merges into a folder that already exists: top.txt is overwritten, a/b is created on
    // the way, and the source keeps its files.
    EXPECT_TRUE(shell::copyTree(dir.file("src"), dir.file("dst")));
    EXPECT_EQ(readFile(dir.file("dst/top.txt")), "top");
    EXPECT_EQ(readFile(dir.file("dst/a/b/deep.txt")), "deep");
    EXPECT_EQ(readFile(dir.file("src/a/b/deep.txt")), "deep");
    EXPECT_FALSE(shell::copyTree(dir.file("none"), dir.file("dst2")));
}

TEST(DetachIndex, ClearsTheFlagAndDeletesTheIndexFile)
{
    TempDir dir;
    // Filled with 1 so that a cleared byte stands out: 28 must become 0 while its neighbours 27
    // and 29 keep their value, which shows that a single byte was written.
    QByteArray header(64, '\x01');
    writeFile(dir.file("CAP1.dbf"), header);
    // The index extension is in capitals and the table's is not, so the index must be found
    // whatever the case of its extension, also where file names are case-sensitive.
    writeFile(dir.file("CAP1.MDX"), "index");
    TForm1Routines::DetachIndex(dir.file("CAP1.dbf"));
    const QByteArray after = readFile(dir.file("CAP1.dbf"));
    // Stops the test here if the size is wrong, because the lines below index into the array.
    ASSERT_EQ(after.size(), 64);
    EXPECT_EQ(after[28], '\0');
    EXPECT_EQ(after[27], '\x01');
    EXPECT_EQ(after[29], '\x01');
    EXPECT_FALSE(QFileInfo::exists(dir.file("CAP1.MDX")));

    // A file too short to be a table is not lengthened; a missing one keeps its index.
    writeFile(dir.file("short.dbf"), "abc");
    // Writing at offset 28 of this 3-byte file would stretch it to 29 bytes.
    TForm1Routines::DetachIndex(dir.file("short.dbf"));
    EXPECT_EQ(readFile(dir.file("short.dbf")), "abc");
    writeFile(dir.file("gone.mdx"), "index");
    TForm1Routines::DetachIndex(dir.file("gone.dbf"));
    EXPECT_TRUE(QFileInfo::exists(dir.file("gone.mdx")));
}

TEST(SaveResource, WritesACarriedResourceMatchedWithoutCase)
{
    // Qt needs this call when a resource is linked in from a static library, where nothing else
    // refers to its registration code.
    Q_INIT_RESOURCE(siruta);
    TempDir dir;
    EXPECT_TRUE(TForm1Routines::SaveResource("siruta", "model", dir.file("s.txt")));
    EXPECT_EQ(readFile(dir.file("s.txt")), readFile(QString(SHARED_DATA_DIR) + "/siruta.txt"));
    // The unknown name is refused before the destination is created, or the file is removed again:
    // no empty n.txt may remain.
    EXPECT_FALSE(TForm1Routines::SaveResource("Nimic", "MODEL", dir.file("n.txt")));
    EXPECT_FALSE(QFileInfo::exists(dir.file("n.txt")));
    // The resource exists, so this false comes from the destination: SaveResource does not create
    // missing folders.
    EXPECT_FALSE(TForm1Routines::SaveResource("SIRUTA", "MODEL", dir.file("no/such/folder.txt")));
}

TEST(ExtractTemplates, DeletesTheOldReportAndKeepsWhatItCannotWrite)
{
    TempDir dir;
    Routines r(dir.path());
    // This report is deleted and not written anew, whereas the next file, also without a carried
    // template, is left alone.
    writeFile(r.DataDir + "/RapC1.xlsx", "old report");
    writeFile(r.DataDir + "/Alonja.xlsx", "edited");
    r.ExtractTemplates();
    EXPECT_FALSE(QFileInfo::exists(r.DataDir + "/RapC1.xlsx"));
    // No template of that name is carried: the file stays as it is.
    EXPECT_EQ(readFile(r.DataDir + "/Alonja.xlsx"), "edited");
}

namespace {
// Stands in for the desktop. Each call is noted as one string with its arguments, so a test
// compares kind, path, working folder and order in a single list. hasPrinter is not overridden
// here, so the base class answers it unless a test derives further.
struct FakeShell : shell::Shell {
    QStringList calls;
    // Returned by chooseFolder; empty stands for a dialog closed without a choice.
    QString answer;
    bool works = true;   // false: the desktop has no program for the file
    bool open(const QString& p, const QString& w) override { calls << "open " + p + " in " + w; return works; }
    bool print(const QString& p, const QString& w) override { calls << "print " + p + " in " + w; return works; }
    QString chooseFolder(const QString& t, const QString& s) override { calls << "choose " + t + " from " + s; return answer; }
};
} // namespace

TEST(ShellOpen, OpensOrPrintsThroughTheShell)
{
    FakeShell fake;
    shell::setCurrent(&fake);
    Routines r("/prog");
    r.ShellOpen("/prog/a.rtf", false);
    // The second argument chooses printing over opening. Both calls pass the program folder as the
    // working folder.
    r.ShellOpen("/prog/b.xlsx", true);
    // Taken out before the checks, so that no later test can reach the fake after it is destroyed.
    shell::setCurrent(nullptr);
    EXPECT_EQ(fake.calls, (QStringList{"open /prog/a.rtf in /prog", "print /prog/b.xlsx in /prog"}));
}

TEST(ShellOpen, AFileTheDesktopCannotOpenOrPrintIsNamedWithItsFolder)
{
    FakeShell fake;
    fake.works = false;
    shell::setCurrent(&fake);
    ScriptedUi script;
    // One answer for each message expected. ScriptedUi gives mrCancel when it runs out of answers.
    script.Answer(ServiceUi::mrOk);
    script.Answer(ServiceUi::mrOk);
    Routines r("/prog");
    r.ShellOpen("/prog/Rapoarte/Opis1.xlsx", false);
    r.ShellOpen("/prog/Rapoarte/Opis2.xlsx", true);
    shell::setCurrent(nullptr);
    const auto shown = script.Shown();
    // The folder as the system writes it (on Windows with its drive).
    const QString folder = QDir::toNativeSeparators(QFileInfo("/prog/Rapoarte").absoluteFilePath());
    // Guards the indexing below: with fewer messages shown[1] would be out of range.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].title, "Deschidere fisier");
    // The parts of the message are separated by a bare "\r". The file name and its folder are
    // given apart, and more text may follow.
    EXPECT_TRUE(shown[0].text.startsWith("Fisierul Opis1.xlsx\rdin dosarul " + folder + "\rnu poate fi deschis"))
        << shown[0].text.toStdString();
    EXPECT_EQ(shown[1].title, "Tiparire fisier");
    EXPECT_TRUE(shown[1].text.contains("Opis2.xlsx\rdin dosarul " + folder + "\rnu poate fi tiparit"));
}

TEST(ShellOpen, ADocumentOfTheTemporaryFolderIsKeptBesideTheReports)
{
    struct NoPrinter : FakeShell {
        // Selects the message about a missing printer; works = false alone leads to the general
        // one in the test above.
        bool hasPrinter() override { return false; }
    } fake;
    fake.works = false;
    shell::setCurrent(&fake);
    ScriptedUi script;
    script.Answer(ServiceUi::mrOk);
    script.Answer(ServiceUi::mrOk);
    TempDir dir;
    Routines r(dir.path());
    // Takes number 0 for .xlsx, which must push the list to Rap1.xlsx. The .rtf page still gets
    // Rap0.rtf, because a name is taken per full file name, extension included.
    writeFile(dir.file("Rap0.xlsx"), "earlier report");
    // Shown: moved out of the temporary folder first, under a report name no file has.
    const QString list = r.UniqueTempFile("XLSTmp", ".xlsx");
    writeFile(list, "list");
    r.ShellOpen(list, false);
    // Printed: sent from where it is; kept when nothing could be printed.
    const QString page = r.UniqueTempFile("POZ", ".rtf");
    writeFile(page, "page");
    // The print call receives the temporary path; the page is moved afterwards, when the shell has
    // reported failure. Opening works the other way round: it moves first and passes the new path.
    r.ShellOpen(page, true);
    shell::setCurrent(nullptr);
    // The two paths show that order: the list already has its report name, while the page still
    // has its temporary one.
    EXPECT_EQ(fake.calls, (QStringList{"open " + dir.file("Rap1.xlsx") + " in " + dir.path(),
                                       "print " + page + " in " + dir.path()}));
    EXPECT_EQ(readFile(dir.file("Rap0.xlsx")), "earlier report");
    EXPECT_EQ(readFile(dir.file("Rap1.xlsx")), "list");
    EXPECT_EQ(readFile(dir.file("Rap0.rtf")), "page");
    EXPECT_FALSE(QFileInfo::exists(list));
    EXPECT_FALSE(QFileInfo::exists(page));
    const auto shown = script.Shown();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].text.startsWith("Fisierul Rap1.xlsx\rdin dosarul " + QDir::toNativeSeparators(dir.path())))
        << shown[0].text.toStdString();
    EXPECT_EQ(shown[1].title, "Tiparire fisier");
    // The message names Rap0.rtf, where the page can now be found, not the temporary name that was
    // sent to print.
    EXPECT_TRUE(shown[1].text.startsWith("Fisierul Rap0.rtf\rdin dosarul " + QDir::toNativeSeparators(dir.path()) +
                                         "\rnu poate fi tiparit: calculatorul nu are nicio imprimanta.\rNu s-a tiparit nimic."))
        << shown[1].text.toStdString();
}

// Shown documents go to the report folder the clerk reaches from the desktop, made when
// missing; a link put in its place is not followed out: the program folder takes them then.
TEST(ShellOpen, AShownDocumentGoesToTheReportFolderNeverThroughALink)
{
    FakeShell fake;
    shell::setCurrent(&fake);
    TempDir dir, outside;
    Routines r(dir.path());
    // The folder does not exist yet, and its name has a space and letters outside ASCII, which the
    // path must survive.
    r.DocumentsDir = dir.file("Documente Mădălina");
    const QString list = r.UniqueTempFile("XLSTmp", ".xlsx");
    writeFile(list, "list");
    r.ShellOpen(list, false);
    EXPECT_EQ(readFile(r.DocumentsDir + "/HOLVIK-C/Rap0.xlsx"), "list");
    // Collected step by step because the second half adds a call on systems where it is built.
    QStringList expected{"open " + r.DocumentsDir + "/HOLVIK-C/Rap0.xlsx in " + dir.path()};
#ifndef Q_OS_WIN
    // QFile::link makes a shortcut file on Windows rather than a symbolic link, so the redirection
    // tried here exists on the other systems.
    r.DocumentsDir = dir.file("alt");
    ASSERT_TRUE(QDir().mkpath(r.DocumentsDir));
    ASSERT_TRUE(QFile::link(outside.path(), r.DocumentsDir + "/HOLVIK-C"));
    const QString page = r.UniqueTempFile("POZ", ".rtf");
    writeFile(page, "page");
    r.ShellOpen(page, false);
    // Had the link been followed, Rap0.rtf would be in this folder.
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
    EXPECT_EQ(readFile(dir.file("Rap0.rtf")), "page");
    expected << "open " + dir.file("Rap0.rtf") + " in " + dir.path();
#endif
    shell::setCurrent(nullptr);
    EXPECT_EQ(fake.calls, expected);
}

TEST(ShellOpen, TheDesktopWithoutAProgramForTheFileSaysSo)
{
    // A desktop with no associations at all.
    TempDir dir;
    writeFile(dir.file("a.xyzq"), "x");
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing; the restore below needs that difference. The order must match names, since the two
    // are paired by index.
    const QByteArray saved[] = {qgetenv("XDG_DATA_HOME"), qgetenv("XDG_DATA_DIRS"), qgetenv("XDG_CONFIG_HOME"),
                                qgetenv("XDG_CONFIG_DIRS")};
    const char* names[] = {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"};
    // The four variables all point to a folder without association files, so the result does not
    // depend on the machine's own settings.
    for (const char* n : names) qputenv(n, dir.path().toUtf8());
    // Uses the real Shell, not the fake: a file without a program must come back as false.
    const bool opened = shell::Shell().open(dir.file("a.xyzq"), dir.path());
    // A variable that was unset is removed again, because setting it to an empty value would not
    // be the same state.
    for (int i = 0; i < 4; ++i) saved[i].isNull() ? qunsetenv(names[i]) : qputenv(names[i], saved[i]);
    EXPECT_FALSE(opened);
}

TEST(BrowseFolder, ReturnsTheChosenFolder)
{
    FakeShell fake;
    shell::setCurrent(&fake);
    Routines r("/prog");
    // Goes in as the folder where the dialog starts and comes out as the choice. It is changed
    // when a folder was chosen, and keeps its value otherwise.
    QString folder = "/start";
    fake.answer = "";
    EXPECT_FALSE(r.BrowseFolder(folder));
    EXPECT_EQ(folder, "/start");
    fake.answer = "/srv/date/";
    EXPECT_TRUE(r.BrowseFolder(folder));
    // The closing separator of the answer is cut off, so callers can append "/name" themselves.
    EXPECT_EQ(folder, "/srv/date");
    shell::setCurrent(nullptr);
    EXPECT_EQ(fake.calls.first(), "choose Indicati baza de date from /start");
}

#ifdef Q_OS_WIN
TEST(RegisterFileType, WritesTheUsersRegistryKeysOnce)
{
    TempDir dir;
    const testsupport::FileTypeRoot root;
    Routines r(dir.path());
    // Sends the keys below the test's own root. It must be set before RegisterFileType, which
    // writes at once.
    r.FileTypeRoot = root.path();
    r.RegisterFileType("zqe", "C:/reg/holvik.exe");
    QSettings reg(root.path(), QSettings::NativeFormat);
    // In the native format, QSettings uses "." for the default value of a registry key.
    EXPECT_EQ(reg.value(".zqe/.").toString(), "zqefile");
    EXPECT_EQ(reg.value(".zqe/Content Type").toString(), "application/x-zqe");
    // Program and argument are quoted separately so that paths with spaces stay whole, and the
    // slashes are turned into backslashes.
    EXPECT_EQ(reg.value("zqefile/shell/open/command/.").toString(), "\"C:\\reg\\holvik.exe\" \"%1\"");
    // The program's own icon.
    EXPECT_EQ(reg.value("zqefile/DefaultIcon/.").toString(), "C:\\reg\\holvik.exe,0");

    // Repeats what RegisterFileType has just written. registerFileType returns whether it changed
    // anything, so equal data gives false and another program path gives true.
    shell::FileType t{"zqe", "application/x-zqe", "zqefile", "C:/reg/holvik.exe", "C:\\reg\\holvik.exe,0", "zqefile"};
    EXPECT_FALSE(shell::registerFileType(t, root.path()));  // nothing to change
    t.exec = "C:/other.exe";
    EXPECT_TRUE(shell::registerFileType(t, root.path()));
}
#else
TEST(RegisterFileType, WritesDesktopEntryAndMimeTypeOnce)
{
    TempDir dir;
    Routines r(dir.path());
    // Sends the desktop entry and the MIME package below the test folder; it must be set before
    // the call that writes them.
    r.FileTypeRoot = dir.file("share");
    r.RegisterFileType("zqe", "/opt/reg/holvik");
    const QByteArray desktop = readFile(dir.file("share/applications/zqefile.desktop"));
    const QByteArray mime = readFile(dir.file("share/mime/packages/zqefile.xml"));
    EXPECT_TRUE(desktop.contains("MimeType=application/x-zqe;"));
    // The program path is quoted so that one with spaces stays a single argument; %f is where the
    // desktop puts the file.
    EXPECT_TRUE(desktop.contains("Exec=\"/opt/reg/holvik\" %f"));
    EXPECT_TRUE(desktop.contains("Icon=holvik\n"));   // the program's own, from the desktop's theme
    EXPECT_TRUE(mime.contains("type=\"application/x-zqe\""));
    EXPECT_TRUE(mime.contains("<glob pattern=\"*.zqe\"/>"));

    // Must equal the registration above field by field; a difference would count as a change and
    // return true.
    shell::FileType t{"zqe", "application/x-zqe", "zqefile", "/opt/reg/holvik", "holvik", "zqefile"};
    EXPECT_FALSE(shell::registerFileType(t, dir.file("share")));  // nothing to change
    t.exec = "/opt/other";
    EXPECT_TRUE(shell::registerFileType(t, dir.file("share")));
}
#endif

TEST(UserName, WithoutTheEnvironmentComesFromTheAccountDatabase)
{
    const QByteArray user = qgetenv("USER"), username = qgetenv("USERNAME");
    QProcess id;
    // Asks the system for the account name independently of USER and USERNAME, which gives a value
    // to compare with. The asserts come before the variables are touched, so a failure here leaves
    // the environment as it was.
    id.start(testsupport::findReader("id"), {"-un"});
    ASSERT_TRUE(id.waitForFinished(10000));
    const QString account = QString::fromLocal8Bit(id.readAllStandardOutput()).trimmed();
    ASSERT_FALSE(account.isEmpty());

    qunsetenv("USER");
    qunsetenv("USERNAME");
    EXPECT_EQ(TForm1Routines::UserName(), account);
    // The variables are added in rising priority: the account name with neither set, then
    // USERNAME, then USER, which wins although USERNAME is still there.
    qputenv("USERNAME", "ionescu");
    EXPECT_EQ(TForm1Routines::UserName(), QStringLiteral("ionescu"));
    qputenv("USER", "popescu");
    EXPECT_EQ(TForm1Routines::UserName(), QStringLiteral("popescu"));

    user.isNull() ? qunsetenv("USER") : qputenv("USER", user);
    username.isNull() ? qunsetenv("USERNAME") : qputenv("USERNAME", username);
}

// The office suite is looked for where its Windows installer records it, PATH last: the App
// Paths entry, then the suite's own key (a folder, with or without its closing separator),
// then its folder under each Program Files folder; each place once.
TEST(OfficeProgram, IsLookedForWhereTheInstallerRecordsIt)
{
    const QString appPaths = "\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\soffice.exe";
    const QString uno = "\\Software\\LibreOffice\\UNO\\InstallPath";
    const QMap<QString, QString> registry = {
        {"HKEY_LOCAL_MACHINE" + appPaths, "\"C:\\Program Files\\LibreOffice\\program\\soffice.exe\""},
        {"HKEY_CURRENT_USER" + uno, "C:\\Users\\Mădălina\\AppData\\Local\\Programs\\LibreOffice\\program\\"},
        {"HKEY_LOCAL_MACHINE" + uno, "C:\\Program Files\\LibreOffice\\program"},
    };
    // QMap gives an empty string for a key it does not hold, which is how an absent registry value
    // looks to officeCandidates.
    const auto value = [&registry](const QString& key) { return registry.value(key); };
    // The quoted App Paths value comes first, without its quotes. The user's InstallPath gives the
    // second entry. The machine's InstallPath and "C:\Program Files" both lead to the first path
    // again and are dropped, the empty folder is skipped, and the x86 folder gives the third.
    EXPECT_EQ(shell::officeCandidates(value, {"C:\\Program Files", "", "C:\\Program Files (x86)"}),
              (QStringList{"C:/Program Files/LibreOffice/program/soffice.exe",
                           "C:/Users/Mădălina/AppData/Local/Programs/LibreOffice/program/soffice.exe",
                           "C:/Program Files (x86)/LibreOffice/program/soffice.exe"}));
    // With no registry values and no folders there is no built-in guess: the list is empty.
    EXPECT_TRUE(shell::officeCandidates([](const QString&) { return QString(); }, {}).isEmpty());
}
