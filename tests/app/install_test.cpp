// The installed program: `cmake --install` into a fresh prefix puts the program, its desktop
// entry, icon and the archives' file type in place; made read-only, the installation starts
// and keeps its register in the user's data folder.
#include "common/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

namespace {

QStringList treeOf(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    files.sort();
    return files;
}

void setTreeWritable(const QString& root, bool writable)
{
    const QFileDevice::Permissions read = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const QFileDevice::Permissions exec = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    QStringList all = treeOf(root);
    all << root;
    for (const QString& f : all) {
        const bool dir = QFileInfo(f).isDir();
        const bool program = QFileInfo(f).fileName() == QLatin1String("holvik");
        QFile::setPermissions(f, read | ((dir || program) ? exec : QFileDevice::Permissions())
                                     | (writable ? QFileDevice::WriteOwner : QFileDevice::Permissions()));
    }
}

} // namespace

TEST(Install, TheInstalledProgramStartsFromAReadOnlyFolder)
{
    // The install is the build's own cmake run: an outside program, as the document readers are.
    REQUIRE_READER(cmake, "cmake");
    const QString build = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
    ASSERT_TRUE(QFileInfo::exists(build + QStringLiteral("/cmake_install.cmake")));
    testsupport::TempDir dir;
    const QString prefix = dir.file(QStringLiteral("prefix"));
    QByteArray out, err;
    ASSERT_EQ(testsupport::run(cmake, {QStringLiteral("--install"), build, QStringLiteral("--prefix"), prefix}, &out, &err),
              0)
        << err.constData();

    const QString program = prefix + QStringLiteral("/bin/holvik");
    EXPECT_TRUE(QFileInfo(program).isExecutable());
    const QByteArray desktop = testsupport::readFile(prefix + QStringLiteral("/share/applications/holvik.desktop"));
    EXPECT_TRUE(desktop.contains("Exec=holvik %f"));
    EXPECT_TRUE(desktop.contains("Icon=holvik"));
    EXPECT_TRUE(desktop.contains("MimeType=application/x-zqe;"));
    EXPECT_TRUE(QFileInfo::exists(prefix + QStringLiteral("/share/icons/hicolor/scalable/apps/holvik.svg")));
    const QByteArray mime = testsupport::readFile(prefix + QStringLiteral("/share/mime/packages/holvik-zqe.xml"));
    EXPECT_TRUE(mime.contains("type=\"application/x-zqe\""));
    EXPECT_TRUE(mime.contains("<glob pattern=\"*.zqe\"/>"));

    setTreeWritable(prefix, false);
    const QStringList installed = treeOf(prefix);
    const QString home = dir.file(QStringLiteral("home"));
    QDir().mkpath(home + QStringLiteral("/tmp"));
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
    // Its own single-copy lock: other copies of the program on this machine are no concern of it.
    QDir().mkpath(home + QStringLiteral("/run"));
    QFile::setPermissions(home + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    run.setProcessEnvironment(env);
    run.setWorkingDirectory(home);
    run.start(program, {});
    ASSERT_TRUE(run.waitForStarted());
    // Started through: the register made and the documents written out come just before the
    // main window.
    const QString data = home + QStringLiteral("/share/HOLVIK-C/Data");
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(data + QStringLiteral("/ModelOpis.xlsx")) && run.state() == QProcess::Running
           && t.elapsed() < 60000)
        run.waitForFinished(100);
    run.waitForFinished(1500);
    EXPECT_EQ(run.state(), QProcess::Running) << run.readAllStandardError().constData();
    run.kill();
    run.waitForFinished();
    EXPECT_TRUE(QDir(data).entryList(QDir::Files).contains(QStringLiteral("cap1.dbf"), Qt::CaseInsensitive));
    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/config/HOLVIK-C/DUV.dII")));
    EXPECT_EQ(treeOf(prefix), installed);   // nothing written into the installation
    setTreeWritable(prefix, true);
}
