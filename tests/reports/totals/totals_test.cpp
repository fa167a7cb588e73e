// The totals per chapter on a generated register, read back by an independent reader.
#include "reports/totalcap.h"

#include "bench/gen/generator.h"
#include "core/routines.h"
#include "platform/shell/shell.h"
#include "platform/sql/sql.h"

#include "common/test_support.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

using testsupport::TempDir;

namespace {

class RecordingShell : public shell::Shell {
public:
    QStringList opened;
    bool open(const QString& path, const QString&) override
    {
        opened << path;
        return true;
    }
};

class Totals : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = std::make_unique<TempDir>();
        reggen::Options o;
        o.households = 300;
        o.seed = 7;
        o.folder = dir->file(QStringLiteral("data"));
        reggen::generateRegister(o);
    }
    static void TearDownTestSuite()
    {
        sql::Database::instance().reset();
        dir.reset();
    }
    void SetUp() override
    {
        shell::setCurrent(&shell);
        owner.ProgDir = dir->path();
        owner.DataDir = dir->file(QStringLiteral("data"));
        owner.TempDir = dir->file(QStringLiteral("Temp/TmpRA"));
        QDir().mkpath(owner.TempDir);
    }
    void TearDown() override { shell::setCurrent(nullptr); }

    // Runs the report and checks every chapter cell against the tables.
    void check(const QString& year, const QString& locality = {})
    {
        TTotalCap t(owner);
        t.Localit->addItem(QStringLiteral("* indiferent *"));
        if (!locality.isEmpty()) {
            t.Localit->addItem(locality);
            t.Localit->setCurrentIndex(1);
        }
        t.ComputeTotals(year);
        ASSERT_EQ(shell.opened.size(), 1);
        EXPECT_FALSE(QFileInfo::exists(owner.ProgDir + QStringLiteral("/Total.dbf")));
        QStringList args{QStringLiteral(TEST_SOURCE_DIR "/reports/totals/check_totals.py"), shell.opened[0],
                         owner.DataDir, year};
        if (!locality.isEmpty())
            args << locality;
        QByteArray out, err;
        EXPECT_EQ(testsupport::run(testsupport::debianPython(), args, &out, &err), 0)
            << out.constData() << err.constData();
    }

    static std::unique_ptr<TempDir> dir;
    RecordingShell shell;
    TForm1Routines owner;
};

std::unique_ptr<TempDir> Totals::dir;

TEST_F(Totals, EveryChapterCellIsTheSumOfTheTablesWithoutFilter)
{
    check(QStringLiteral("2017"));
}

TEST_F(Totals, ALocalityNarrowsTheSumsToItsHouseholds)
{
    sql::Query q;
    q.SQL << QStringLiteral("SELECT LOCALIT FROM ") +
                 sql::quotedTable(owner.DataDir + QStringLiteral("/Volume.dbf"))
          << QStringLiteral("LIMIT 1");
    q.Open();
    check(QStringLiteral("2019"), q.FieldByName(QStringLiteral("LOCALIT")).toString().trimmed());
}

} // namespace
