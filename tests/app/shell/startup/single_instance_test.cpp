// One running copy: a second start sends the first its activation and ends without a window.
// The second start is this test program started again, running only the child test below.
#include "app/shell/startupwindow.h"
#include "platform/ui/messagewindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

const char* const kChildKey = "HOLVIK_TEST_SECOND_START";
const char* const kRaceKey = "HOLVIK_TEST_RACE";

// Also with a runtime folder whose path is longer than a socket's path may be (107 bytes):
// the second start reaches the first all the same.
TEST(SingleInstance, ASecondStartBringsTheFirstForwardAndEnds)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const std::unique_ptr<const QByteArray, void (*)(const QByteArray*)> restore(&runtime, [](const QByteArray* r) {
        if (r->isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", *r);
    });
    QTemporaryDir longBase;
    ASSERT_TRUE(longBase.isValid());
    const QString longRuntime = longBase.path() + QStringLiteral("/") + QString(120, QLatin1Char('r'));
    ASSERT_TRUE(QDir().mkpath(longRuntime));
    ASSERT_TRUE(QFile::setPermissions(longRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    for (const QString& folder : {QString::fromLocal8Bit(runtime), longRuntime}) {
        SCOPED_TRACE(folder.size());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
        const QString key = QStringLiteral("holvik-test-") + QUuid::createUuid().toString(QUuid::Id128);
        TSingleInstance first(key);
        ASSERT_TRUE(first.Claim());
        ASSERT_TRUE(QFile::exists(TSingleInstance::LockPath(key)));

        QWidget window;
        window.showMinimized();
        ASSERT_TRUE(window.isMinimized());
        int activations = 0;
        QObject::connect(&first, &TSingleInstance::Activated, &window, [&] {
            ++activations;
            TSingleInstance::BringForward(&window);
        });

        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kChildKey), key);
        second.setProcessEnvironment(env);
        second.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=SingleInstanceChild.*")});
        ASSERT_TRUE(second.waitForStarted(10000));
        QElapsedTimer clock;
        clock.start();
        while ((second.state() != QProcess::NotRunning || activations == 0) && clock.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            second.waitForFinished(10);
        }
        ASSERT_EQ(second.state(), QProcess::NotRunning);
        const QByteArray out = second.readAllStandardOutput();
        EXPECT_EQ(second.exitCode(), 0) << out.constData();
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.constData();
        EXPECT_EQ(activations, 1);
        EXPECT_FALSE(window.isMinimized());
    }
}

TEST(SingleInstance, TheNameIsFreeAgainWhenTheRunningCopyEnds)
{
    const QString key = QStringLiteral("holvik-test-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        TSingleInstance first(key);
        ASSERT_TRUE(first.Claim());
        TSingleInstance second(key);
        EXPECT_FALSE(second.Claim());
    }
    TSingleInstance again(key);
    EXPECT_TRUE(again.Claim());
    // Nobody else holds the name: an activation has no one to reach.
    TSingleInstance nobody(key + QStringLiteral("-x"));
    EXPECT_FALSE(nobody.ActivateRunning(200));
}

TEST(SingleInstance, ALockLeftByADeadCopyIsTakenOverAndTheNameThenKeepsASecondClaimOut)
{
    const QString key = QStringLiteral("holvik-test-") + QUuid::createUuid().toString(QUuid::Id128);
    // What a copy that died leaves: the file, with whatever it held, and no one holding it.
    {
        QFile f(TSingleInstance::LockPath(key));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("4242\nholvik\n") > 0);
    }
    TSingleInstance again(key);
    EXPECT_TRUE(again.Claim());
    TSingleInstance second(key);
    EXPECT_FALSE(second.Claim());
    EXPECT_TRUE(second.Failure().isEmpty());
    // Where only this user can write.
    const QFileInfo folder(TSingleInstance::LockFolder());
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), 0);
}

// Another account made the name the program used to lock in the shared temporary folder.
TEST(SingleInstance, ALockFileOfAnotherAccountWhereTheOldLockStoodDoesNotStopTheStart)
{
    const QString key = QStringLiteral("holvik-test-") + QUuid::createUuid().toString(QUuid::Id128);
    const QString old = QDir::tempPath() + QLatin1Char('/') + key;
    for (const QString& path : {old + QStringLiteral(".lock"), old}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("1\nintrus\n") > 0);
        f.close();
        QFile::setPermissions(path, QFile::ReadOwner);
#ifndef _WIN32
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        }
#endif
    }
    TSingleInstance first(key);
    EXPECT_TRUE(first.Claim()) << first.Failure().toStdString();
    QFile::remove(old + QStringLiteral(".lock"));
    QFile::remove(old);
}

// A start that can neither take the name nor reach a running copy says so and ends.
TEST(SingleInstance, AStartThatCanNeitherClaimNorReachARunningCopySaysSo)
{
    const QString key = QStringLiteral("holvik-test-") + QUuid::createUuid().toString(QUuid::Id128);
    ASSERT_TRUE(QDir().mkpath(TSingleInstance::LockPath(key)));   // no file can be made there
    TErori::ScriptScope script;
    TProgramOptions options;
    options.InstanceKey = key;
    EXPECT_EQ(RunProgram(*qApp, options), 1);
    const auto shown = TErori::Instance().Shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].title, QStringLiteral("Pornire program"));
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("Programul nu poate porni: nu poate verifica daca mai ruleaza")))
        << shown[0].text.toStdString();
    EXPECT_TRUE(shown[0].text.contains(QDir::toNativeSeparators(TSingleInstance::LockPath(key)))) << shown[0].text.toStdString();
    QDir().rmdir(TSingleInstance::LockPath(key));
}

#ifndef _WIN32
// Two starts at once after the running copy was killed: one of them runs, never both.
TEST(SingleInstance, TwoStartsRacingAfterAKilledCopyNeverBothRun)
{
    const QString key = QStringLiteral("holvik-test-") + QUuid::createUuid().toString(QUuid::Id128);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kRaceKey), key);
    const auto start = [&](QProcess& p) {
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SingleInstanceChild.Racer")});
    };
    // Whether the racer claimed: its line among the test runner's.
    const auto claimed = [](QProcess& p) {
        for (;;) {
            while (!p.canReadLine() && p.state() != QProcess::NotRunning)
                p.waitForReadyRead(10000);
            if (!p.canReadLine())
                return false;
            const QByteArray line = p.readLine();
            if (line.startsWith("claimed "))
                return line.startsWith("claimed 1");
        }
    };
    auto holder = std::make_unique<QProcess>();
    start(*holder);
    ASSERT_TRUE(claimed(*holder));
    const int rounds = 200;
    int both = 0, none = 0;
    for (int round = 0; round < rounds; ++round) {
        holder->kill();   // SIGKILL: it ends as a crash leaves it
        holder->waitForFinished(10000);
        auto a = std::make_unique<QProcess>(), b = std::make_unique<QProcess>();
        start(*a);
        start(*b);
        const bool ca = claimed(*a), cb = claimed(*b);
        both += ca && cb;
        none += !ca && !cb;
        // The one that lost ends; the one that runs is the next round's killed copy.
        QProcess& loser = ca ? *b : *a;
        loser.closeWriteChannel();
        loser.waitForFinished(10000);
        holder = ca ? std::move(a) : std::move(b);
    }
    holder->kill();
    holder->waitForFinished(10000);
    EXPECT_EQ(both, 0);
    EXPECT_EQ(none, 0);
}
#endif

// Runs only as the second start of the first test.
TEST(SingleInstanceChild, SecondStartOfTheProgram)
{
    const QString key = qEnvironmentVariable(kChildKey);
    if (key.isEmpty())
        GTEST_SKIP() << "started only by SingleInstance.ASecondStartBringsTheFirstForwardAndEnds";
    TProgramOptions options;
    options.InstanceKey = key;
    EXPECT_EQ(RunProgram(*qApp, options), 0);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

} // namespace

// A start of the race above: claims, says whether, and runs until its input ends or it is killed.
TEST(SingleInstanceChild, Racer)
{
    const QString key = qEnvironmentVariable(kRaceKey);
    if (key.isEmpty())
        GTEST_SKIP() << "started only by SingleInstance.TwoStartsRacingAfterAKilledCopyNeverBothRun";
    TSingleInstance instance(key);
    std::printf("claimed %d\n", instance.Claim() ? 1 : 0);
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
}
