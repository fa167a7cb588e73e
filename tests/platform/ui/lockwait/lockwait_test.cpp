// A writer that finds the data folder held by another machine waits, after a while in a window
// of its own with its text and its cancel, and goes on when the other machine lets go.
#include "platform/ui/lockwait.h"
#include "platform/ui/progresswindow.h"
#include "platform/dbf/transaction.h"

#include "common/test_support.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QWindow>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using testsupport::TempDir;

namespace {

class LockWait : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Another machine's writer: its own lock on the folder's lock file until told to stop.
        holder.start(testsupport::debianPython(),
                     {"-c", "import fcntl,sys\n"
                            "f=open(sys.argv[1],'a+')\n"
                            "fcntl.lockf(f,fcntl.LOCK_EX)\n"
                            "print('locked',flush=True)\n"
                            "sys.stdin.readline()\n",
                      dir.file(dbf::kLockFileName)});
        ASSERT_TRUE(holder.waitForReadyRead(10000));
        saved = dbf::lockTimeout();
        dbf::setLockTimeout(50);
        lockwait::Install();
        TContor::Instance().Descr->setText("Copiez datele...");
    }
    void TearDown() override
    {
        lockwait::Uninstall();
        dbf::setLockTimeout(saved);
        holder.write("\n");
        holder.closeWriteChannel();
        holder.waitForFinished(10000);
    }

    void release()
    {
        holder.write("\n");
        holder.closeWriteChannel();
    }

    // A writer waits while a modal window runs, as every command of the main window does (the
    // main window itself runs modally). Once the wait is shown, it is given up the way a clerk
    // does: a click on Renunta through the window system, or Esc sent to the window that has
    // the keyboard (the wait's window never takes it). True when the writer gave up; a press
    // that does not arrive lets the wait end when the other machine lets go, 3 s later.
    bool renuntaOverAModalWindow(bool byKey)
    {
        QDialog main;
        main.resize(400, 80);
        bool gaveUp = false, pressed = false;
        QTimer::singleShot(0, &main, [&] {
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                TContor* c = lockwait::ShownWindow();
                if (!c || pressed)
                    return;
                pressed = true;
                if (byKey) {
                    // To the window worked in, where the keyboard's keys go.
                    QTest::keyClick(main.windowHandle(), Qt::Key_Escape);
                } else {
                    QTest::mouseClick(c->windowHandle(), Qt::LeftButton, {},
                                      c->Renunta->mapTo(c, c->Renunta->rect().center()));
                }
            });
            poll.start(50);
            QTimer::singleShot(3000, &main, [&] { release(); });
            try {
                dbf::FolderLock lock(dir.path());
            } catch (const dbf::Error& e) {
                gaveUp = e.kind() == dbf::Error::Locked;
            }
            main.done(0);
        });
        main.exec();
        EXPECT_TRUE(pressed);
        EXPECT_EQ(lockwait::ShownWindow(), nullptr);
        EXPECT_TRUE(lockwait::Cancelled());
        return gaveUp;
    }

    TempDir dir;
    QProcess holder;
    int saved = 0;
};

TEST_F(LockWait, TheWindowShowsTheWaitAndRenuntaGivesUp)
{
    bool shown = false, button = false;
    QString text;
    QElapsedTimer waited;
    waited.start();
    qint64 shownAfter = -1;
    // As a clerk would: once the window is up, read it and press its button.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TContor* c = lockwait::ShownWindow();
        if (!c || shownAfter >= 0)
            return;
        shownAfter = waited.elapsed();
        shown = c->isVisible();
        button = c->Renunta->isVisible() && c->Renunta->isEnabled();
        text = c->Descr->text();
        QTest::mouseClick(c->Renunta, Qt::LeftButton);
    });
    poll.start(50);
    try {
        dbf::FolderLock lock(dir.path());
        ADD_FAILURE() << "the writer went in while another held the folder";
    } catch (const dbf::Error& e) {
        EXPECT_EQ(e.kind(), dbf::Error::Locked);
        EXPECT_TRUE(e.message().startsWith("Baza de date este folosita de alt calculator"));
    }
    EXPECT_TRUE(shown);
    EXPECT_GE(shownAfter, lockwait::kShowAfterMs);
    EXPECT_TRUE(button);
    EXPECT_EQ(text, QStringLiteral("Se asteapta salvarea de pe alt calculator..."));
    EXPECT_EQ(lockwait::ShownWindow(), nullptr);
    EXPECT_TRUE(lockwait::Cancelled());
    // The progress window of a long operation is left as it was.
    EXPECT_FALSE(TContor::Instance().Renunta->isVisible());
    EXPECT_EQ(TContor::Instance().Descr->text(), QStringLiteral("Copiez datele..."));
}

TEST_F(LockWait, RenuntaTakesTheMouseOverTheModalStack)
{
    EXPECT_TRUE(renuntaOverAModalWindow(false));
}

TEST_F(LockWait, EscGivesUpOverTheModalStack)
{
    EXPECT_TRUE(renuntaOverAModalWindow(true));
}

TEST_F(LockWait, TheWriterGoesOnWhenTheOtherLetsGoLongAfterTheTimeout)
{
    QTimer::singleShot(1500, [&] {
        holder.write("\n");
        holder.closeWriteChannel();
    });
    QElapsedTimer t;
    t.start();
    {
        dbf::FolderLock lock(dir.path());
        EXPECT_GE(t.elapsed(), 1400);
    }
    EXPECT_EQ(lockwait::ShownWindow(), nullptr);
    EXPECT_FALSE(lockwait::Cancelled());
    EXPECT_GE(lockwait::LongestWait(), 1300);
}

} // namespace
