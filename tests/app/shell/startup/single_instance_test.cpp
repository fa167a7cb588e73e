// One running copy: a second start sends the first its activation and ends without a window.
// The second start is this test program started again, running only the child test below.
#include "app/shell/startupwindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QUuid>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

const char* const kChildKey = "HOLVIK_TEST_SECOND_START";

TEST(SingleInstance, ASecondStartBringsTheFirstForwardAndEnds)
{
    const QString key = QStringLiteral("holvik-test-") + QUuid::createUuid().toString(QUuid::Id128);
    TSingleInstance first(key);
    ASSERT_TRUE(first.Claim());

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

TEST(SingleInstance, ALockLeftByADeadCopyWhoseNumberThisProcessGotIsTakenOver)
{
    const QString key = QStringLiteral("holvik-test-") + QUuid::createUuid().toString(QUuid::Id128);
    const QString path = QDir::tempPath() + QLatin1Char('/') + key + QStringLiteral(".lock");
    // The lock as a copy of the program leaves it when it dies: naming this process's number.
    QByteArray left;
    {
        QLockFile held(path);
        ASSERT_TRUE(held.tryLock(0));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        left = f.readAll();
    }
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(left) == left.size());
    }
    TSingleInstance again(key);
    EXPECT_TRUE(again.Claim());
    // Taken, it keeps out a second claim as any running copy does.
    TSingleInstance second(key);
    EXPECT_FALSE(second.Claim());
}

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
