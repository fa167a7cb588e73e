// A data folder whose path holds a double quote, an apostrophe and a space: every statement
// names its tables through one quoting, so the whole round works there.
#include "platform/ui/messagewindow.h"
#include "app/shell/startupwindow.h"
#include "app/shell/mainwindow.h"
#include "maintenance/backupwindow.h"
#include "platform/sql/sql.h"
#include "register/household.h"

#include "common/test_support.h"

#include <QDir>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

TEST(QuotedDataFolder, StartCreateAHouseholdBackUpAndRestore)
{
    TErori::ScriptScope script;
    testsupport::TempDir root;
#ifdef Q_OS_WIN
    // Windows allows no double quote in a name.
    const QString prog = root.path() + QStringLiteral("/Primaria 'Noua' d'Sus");
#else
    const QString prog = root.path() + QStringLiteral("/Primaria \"Noua\" d'Sus");
#endif
    QDir().mkpath(prog);
    TForm3 form3;
    // The global points at a local object, so it has to be reset before this scope ends; the last
    // line does that.
    Form3 = &form3;
    TForm1 form1;
    form1.ProgramFolder = prog;
    form1.MachineFolder = root.file(QStringLiteral("machine"));
    const testsupport::FileTypeRoot types;
    form1.FileTypeRoot = types.path();
    form1.ExePath = prog + QStringLiteral("/holvik");
    // A fixed time keeps the run independent of the day it is made on.
    form1.Clock = [] { return QDateTime(QDate(2017, 5, 3), QTime(10, 0)); };
    QTimer closer;
    // Should form3 open and wait for the user, this repeating timer ends it with result 0. It must
    // be running before Timer1Timer is called, because the test can do nothing else until that
    // call returns.
    QObject::connect(&closer, &QTimer::timeout, &closer, [&] {
        if (form3.isVisible())
            form3.done(0);
    });
    closer.start(5);
    QSignalSpy finished(&form1, &TForm1::Finished);
    form1.Timer1Timer();
    ASSERT_EQ(finished.count(), 1);
    ASSERT_EQ(form1.ExitCode, 0);
    ASSERT_EQ(form1.DataDir, prog + QStringLiteral("/Data"));
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());

    // The result is pasted straight into the SQL text below, where a bare double quote from the
    // path would end the name early.
    const QString identificare = sql::quotedTable(form1.DataDir + QStringLiteral("/IDENTIFICARE.dbf"));
    auto households = [&] { return sql::Database::instance().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + identificare).toInt(); };
    household::AddVolume(form1, household::RegisterYears(), {QStringLiteral("Sat \"Mic\""), QStringLiteral("1"), {}, QStringLiteral("1"), 20}, QStringLiteral("2015"));
    ASSERT_EQ(households(), 1);

    TForm21 backup(form1);
    // The archive is taken while the table holds one row. The household created next brings it to
    // two, so a count back at one shows that the restore really replaced the data; without that
    // extra row, a restore that did nothing would pass too.
    ASSERT_TRUE(backup.MakeArchive(root.file(QStringLiteral("copie.zqe"))));
    QString id;
    household::CreateHousehold(form1, household::RegisterYears(), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("0"),
                               QStringLiteral("0"), QStringLiteral("NU"), QString(), id);
    ASSERT_EQ(households(), 2);

    ASSERT_TRUE(backup.RestoreArchive(root.file(QStringLiteral("copie.zqe"))));
    EXPECT_EQ(households(), 1);
    Form3 = nullptr;
}
