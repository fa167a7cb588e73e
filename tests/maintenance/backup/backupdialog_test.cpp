// The dialog "Salveaza / Incarca baza de date": saving to a chosen file, loading an archive,
// the checks before each, and what Execute returns. Archives are read back by zqe.py.
#include "core/ini.h"
#include "maintenance/backupwindow.h"
#include "maintenance/remotewindow.h"
#include "platform/ui/messagewindow.h"
#include "core/routines.h"
#include "common/small_disk.h"
#include "common/test_support.h"
#include "platform/dbf/transaction.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace testsupport;

namespace {

const QString Script = QStringLiteral(TEST_SOURCE_DIR "/maintenance/backup/zqe.py");

class BackupDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        routines.ProgDir = root.file("prog");
        routines.DataDir = routines.LocalDataDir = routines.ProgDir + "/Data";
        routines.TempDir = routines.ProgDir + "/Temp/TmpRA";
        routines.WinDir = root.file("win");
        QDir().mkpath(routines.DataDir);
        QDir().mkpath(routines.WinDir);
        for (const char* name : {"VOLUME.DBF", "Identificare.dbf", "Cap1.dbf", "HOLVIK.set"})
            writeFile(data(name), QByteArray("bytes of ") + name);
        TErori::Instance().BeginScript();
    }
    void TearDown() override
    {
        TErori::Instance().EndScript();
        TForm1Routines::MoveFileWrite = {};
    }
    QString data(const QString& name) const { return routines.DataDir + "/" + name; }
    QStringList shown() const
    {
        QStringList t;
        for (const auto& m : TErori::Instance().Shown())
            t << m.title + " / " + m.text;
        return t;
    }
    // Runs Execute; once the dialog is up, the file dialog gets `file` and `button` is
    // clicked. Returns Execute's result; `openAfter` tells whether the dialog stayed open.
    bool execute(QPushButton* button, QFileDialog* chooser, const QString& file, bool* openAfter = nullptr)
    {
        whenShown(&form, [=, this] {
            if (chooser)
                whenShown(chooser, [=] {
                    // Typed, as the operator would: selectFile depends on the folder model
                    // having loaded.
                    chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(file);
                    static_cast<QDialog*>(chooser)->accept();
                });
            button->click();
            if (openAfter)
                *openAfter = form.isVisible();
            if (form.isVisible())
                form.reject();
        });
        return form.Execute();
    }
    // An archive of the files given (name, bytes) written by the independent writer.
    QString archiveOf(const QList<QPair<QString, QByteArray>>& files)
    {
        const QString folder = root.file("src");
        QDir().mkpath(folder);
        QStringList args{Script, "write", root.file("made.zqe")};
        for (const auto& f : files) {
            writeFile(folder + "/" + f.first, f.second);
            args << folder + "/" + f.first;
        }
        EXPECT_EQ(run(debianPython(), args), 0);
        return root.file("made.zqe");
    }

    TempDir root;
    TForm1Routines routines;
    TForm21 form{routines};
};

} // namespace

TEST_F(BackupDialog, ControlsAndCaptions)
{
    EXPECT_EQ(form.windowTitle(), "Salveaza / Incarca baza de date");
    EXPECT_EQ(form.SaveBut->text(), "Salveaza o copie a datelor");
    EXPECT_EQ(form.LoadBut->text(), "Incarca o salvare anterioara");
    EXPECT_EQ(form.ServBut->text(), "Copie / Recupereaza date la Distanta");
    EXPECT_TRUE(form.ServBut->isEnabled());
    EXPECT_EQ(form.ServBut->toolTip(), "");
    EXPECT_EQ(form.SaveDialog1->windowTitle(), "Unde salvam datele ?");
    EXPECT_EQ(form.OpenDialog1->windowTitle(), "Indicati salvarea precedenta Duroroz 2015.");
}

TEST_F(BackupDialog, TargetInTheDataFolderInAnyCaseIsRefused)
{
    for (const QString& folder : {routines.DataDir, routines.ProgDir + "/DATA", routines.ProgDir + "/data/."}) {
        SCOPED_TRACE(folder.toStdString());
        TErori::Instance().BeginScript();
        TErori::Instance().Answer(TErori::mrOk);
        bool open = false;
        EXPECT_FALSE(execute(form.SaveBut, form.SaveDialog1, folder + "/copie.zqe", &open));
        EXPECT_TRUE(open);
        EXPECT_EQ(shown(), QStringList{"Salvare date / \rNu puteti salva aici!"});
        EXPECT_FALSE(QFileInfo::exists(data("copie.zqe")));
    }
}

TEST_F(BackupDialog, ExistingFileIsReplacedOnlyAfterDa)
{
    const QString target = root.file("copie.zqe");
    writeFile(target, "old archive");
    const QString question = "Atentionare / \rVreti sa inlocuiti salvarea " + QDir::toNativeSeparators(target) + "?";

    TErori::Instance().Answer(TErori::mrNo);
    bool open = false;
    EXPECT_FALSE(execute(form.SaveBut, form.SaveDialog1, target, &open));
    EXPECT_TRUE(open);
    EXPECT_EQ(shown(), QStringList{question});
    EXPECT_EQ(readFile(target), "old archive");

    // Without a server set the copy on it is not offered; with one it is.
    for (const char* server : {"", "copii.example.ro"}) {
        SCOPED_TRACE(server);
        IniFile(routines.WinDir + "/DUV.dII").WriteString("68", "HostServer", server);
        TErori::Instance().BeginScript();
        TErori::Instance().Answer(TErori::mrYes);
        TErori::Instance().Answer(TErori::mrOk);
        TErori::Instance().Answer(TErori::mrNo);
        EXPECT_FALSE(execute(form.SaveBut, form.SaveDialog1, target, &open));
        EXPECT_FALSE(open);
        QStringList expected{question, "Informatie / \rSalvare incheiata cu succes !"};
        if (*server)
            expected << "Copie la Distanta / \rDoriti sa transmiteti salvarea si pe Server?";
        EXPECT_EQ(shown(), expected);
    }
    // The independent reader unpacks the data folder's files from it.
    const QString out = root.file("out");
    QDir().mkpath(out);
    QByteArray listed;
    ASSERT_EQ(run(debianPython(), {Script, "read", target, out}, &listed), 0);
    QStringList names = QString::fromUtf8(listed).split('\n', Qt::SkipEmptyParts);
    names.sort();
    EXPECT_EQ(names, (QStringList{"Cap1.dbf", "HOLVIK.set", "Identificare.dbf", "VOLUME.DBF"}));
    for (const QString& n : names)
        EXPECT_EQ(readFile(out + "/" + n), readFile(data(n))) << n.toStdString();
}

TEST_F(BackupDialog, RemoteWindowOpensWithTheSavedArchiveOrWithoutOne)
{
    const QString target = root.file("copie.zqe");
    IniFile(routines.WinDir + "/DUV.dII").WriteString("68", "HostServer", "copii.example.ro");
    TErori::Instance().Answer(TErori::mrOk);
    TErori::Instance().Answer(TErori::mrYes);
    QString given = "none";
    onModal<TNetF>([&](TNetF& net) { given = net.Archive; });
    execute(form.SaveBut, form.SaveDialog1, target);
    EXPECT_EQ(given, QDir::cleanPath(target));

    given = "none";
    onModal<TNetF>([&](TNetF& net) { given = net.Archive; });
    bool open = true;
    EXPECT_FALSE(execute(form.ServBut, nullptr, {}, &open));
    EXPECT_EQ(given, "");
    EXPECT_FALSE(open);
}

TEST_F(BackupDialog, FailedMoveNamesTheTemporaryArchive)
{
    TForm1Routines::MoveFileWrite = [](QIODevice&, const char*, qint64) -> qint64 { return -1; };
    TErori::Instance().Answer(TErori::mrOk);
    const QString target = root.file("copie.zqe");
    EXPECT_FALSE(execute(form.SaveBut, form.SaveDialog1, target));
    ASSERT_EQ(TErori::Instance().Shown().size(), 1);
    const auto& m = TErori::Instance().Shown()[0];
    EXPECT_EQ(m.kind, TErori::mtError);
    EXPECT_TRUE(m.text.startsWith("\rNu pot scrie salvarea in " + QDir::toNativeSeparators(target))) << m.text.toStdString();
    const QString temp = m.text.section("Arhiva facuta se afla in ", 1);
    EXPECT_TRUE(QFileInfo(temp).isFile()) << temp.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(BackupDialog, LoadIsOffThenWorkingOnAnArchiveAndEscReturnsFalse)
{
    routines.BackupFile = root.file("work.zqe");
    whenShown(&form, [this] {
        EXPECT_FALSE(form.LoadBut->isEnabled());
        EXPECT_TRUE(form.SaveBut->isEnabled());
        QTest::keyClick(&form, Qt::Key_Escape);
    });
    EXPECT_FALSE(form.Execute());
    EXPECT_FALSE(form.isVisible());
    routines.BackupFile.clear();
    whenShown(&form, [this] {
        EXPECT_TRUE(form.LoadBut->isEnabled());
        form.reject();
    });
    EXPECT_FALSE(form.Execute());
}

TEST_F(BackupDialog, GoodLoadReplacesTheDataAndReturnsTrue)
{
    const QString archive = archiveOf({{"volume.dbf", "new volumes"},
                                       {"IDENTIFICARE.DBF", "new identification"},
                                       {"Cap1.DBF", "new members"},
                                       {"holvik.SET", "new settings"}});
    TErori::Instance().Answer(TErori::mrYes);
    TErori::Instance().Answer(TErori::mrOk);
    EXPECT_TRUE(execute(form.LoadBut, form.OpenDialog1, archive));
    EXPECT_EQ(readFile(data("Cap1.DBF")), "new members");
    EXPECT_EQ(readFile(data("holvik.SET")), "new settings");
    EXPECT_FALSE(QFileInfo::exists(data("Cap1.dbf")));
    EXPECT_FALSE(QFileInfo::exists(data("HOLVIK.set")));
    EXPECT_EQ(shown().size(), 2);
}

TEST_F(BackupDialog, FailedLoadReturnsFalseAndLeavesTheData)
{
    const struct {
        const char* name;
        QByteArray bytes;   // empty: an archive of `files`
        QStringList files;
    } cases[] = {
        {"not a register", {}, {"VOLUME.DBF", "IDENTIFICARE.DBF", "CAP2A.DBF", "HOLVIK.set"}},
        {"no settings file", {}, {"volume.dbf", "Identificare.dbf", "CAP1.DBF", "HOLVIK.bak"}},
        {"damaged", QByteArray("\x02\x00\x00\x00\x05\x00\x00\x00", 8), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QPair<QString, QByteArray>> files;
        for (const QString& name : c.files)
            files.append({name, "new " + name.toLatin1()});
        const QString archive = c.bytes.isEmpty() ? archiveOf(files) : root.file("bad.zqe");
        if (!c.bytes.isEmpty())
            writeFile(archive, c.bytes);
        TErori::Instance().BeginScript();
        TErori::Instance().Answer(TErori::mrYes);
        TErori::Instance().Answer(TErori::mrOk);
        EXPECT_FALSE(execute(form.LoadBut, form.OpenDialog1, archive));
        ASSERT_EQ(shown().size(), 2);
        EXPECT_TRUE(shown()[1].startsWith("Restaurare date / Restaurare esuata!")) << shown()[1].toStdString();
        EXPECT_EQ(readFile(data("Cap1.dbf")), "bytes of Cap1.dbf");
        EXPECT_EQ(readFile(data("HOLVIK.set")), "bytes of HOLVIK.set");
        EXPECT_FALSE(QFileInfo::exists(routines.ProgDir + "/DataBAK"));
    }
}

TEST_F(BackupDialog, LoadAnsweredNuDoesNothing)
{
    TErori::Instance().Answer(TErori::mrNo);
    bool open = false;
    EXPECT_FALSE(execute(form.LoadBut, nullptr, {}, &open));
    EXPECT_TRUE(open);
    EXPECT_EQ(shown().size(), 1);
    EXPECT_TRUE(shown()[0].startsWith("Incarcare date / Prin preluarea datelor dintr-o salvare anterioara,"));
}

#ifndef _WIN32
using testsupport::SmallDisk;

// A backup that does not fit on the disk chosen for it: the message says which disk is full,
// in words; no part of an archive stays there and the data are as they were.
TEST_F(BackupDialog, ABackupOntoAFullDiskSaysWhichDiskIsFull)
{
    // Two files that do not compress, each smaller than the disk, together larger.
    for (const char* name : {"Poze1.bin", "Poze2.bin"}) {
        QByteArray noise(200 * 1024, '\0');
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char(QRandomGenerator::global()->generate());
        writeFile(data(name), noise);
    }
    const QMap<QString, QByteArray> before = [&] {
        QMap<QString, QByteArray> m;
        for (const QString& n : QDir(routines.DataDir).entryList(QDir::Files))
            m[n] = readFile(data(n));
        return m;
    }();
    SmallDisk disk(root.file("stick"));
    const QString target = disk.path + "/copie.zqe";

    // Written straight onto it.
    EXPECT_FALSE(form.MakeArchive(target));
    EXPECT_TRUE(form.ErrorText.startsWith("Nu pot scrie arhiva " + QDir::toNativeSeparators(target) + ": " + disk.said()))
        << form.ErrorText.toStdString();
    EXPECT_FALSE(form.ErrorText.contains("Unknown error")) << form.ErrorText.toStdString();
    EXPECT_TRUE(QDir(disk.path).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // Through the dialog: made beside the program, then moved onto the disk.
    if (disk.mounted) {
        TErori::Instance().Answer(TErori::mrOk);
        EXPECT_FALSE(execute(form.SaveBut, form.SaveDialog1, target));
        ASSERT_EQ(TErori::Instance().Shown().size(), 1);
        const QString text = TErori::Instance().Shown()[0].text;
        EXPECT_TRUE(text.contains("Nu pot scrie " + QDir::toNativeSeparators(target) + ": " + disk.said() + "."))
            << text.toStdString();
        EXPECT_TRUE(QDir(disk.path).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    for (auto it = before.begin(); it != before.end(); ++it)
        EXPECT_EQ(readFile(data(it.key())), it.value()) << it.key().toStdString();
}
#endif
