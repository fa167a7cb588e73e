// Power cuts inside transactions: every file change is recorded through the engine's file I/O
// seam, the disk is rebuilt as a cut at some point would leave it (what a file had when last
// synced is kept; later writes of it are kept, dropped or torn at a sector boundary, at
// random), recovery runs, and the tables must be wholly as before or wholly as after.
#include "common/powercut.h"
#include "common/test_support.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fileio.h"
#include "platform/dbf/transaction.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <functional>
#include <map>

#include <gtest/gtest.h>

using namespace dbf;
using namespace testsupport;

namespace {

// Runs work recorded, then checks cuts power cuts spread over it.
void crashCheck(const std::function<void(const QString&)>& setUp, const std::function<void(const QString&)>& work, int cuts)
{
    TempDir dir;
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    setUp(folder);
    const Files before = snapshot(folder);
    Recording rec;
    fileio::setRecorder(&rec);
    work(folder);
    fileio::setRecorder(nullptr);
    const Files after = tablesOf(snapshot(folder));
    ASSERT_NE(tablesOf(before), after);
    ASSERT_GT(rec.ops.size(), 3u);

    QRandomGenerator rng(20);
    int wholeBefore = 0, wholeAfter = 0;
    for (int c = 0; c < cuts; ++c) {
        const size_t cut = size_t(c) * (rec.ops.size() + 1) / size_t(cuts - 1);
        const Files disk = afterCut(before, rec.ops, std::min(cut, rec.ops.size()), folder, rng);
        TempDir crashed;
        writeDisk(crashed.path(), disk);
        recoverFolder(crashed.path());
        const Files tables = tablesOf(snapshot(crashed.path()));
        if (tables == tablesOf(before))
            ++wholeBefore;
        else if (tables == after)
            ++wholeAfter;
        else
            FAIL() << "cut " << cut << " of " << rec.ops.size() << " left the tables half-changed";
    }
    EXPECT_GT(wholeBefore, 0);
    EXPECT_GT(wholeAfter, 0);
}

QString at(const QString& folder, const char* name) { return folder + QLatin1Char('/') + QLatin1String(name); }

void registerTables(const QString& folder)
{
    create(at(folder, "VOLUME.DBF"), {Field::decimal("IDVOL", 10), Field::decimal("NRFILE", 6)});
    create(at(folder, "CAP1.DBF"), {Field::decimal("IDID", 10), Field::character("NUME", 60), Field::date("DATAN")});
    create(at(folder, "CAP2A.DBF"), {Field::decimal("IDID", 10), Field::decimal("ANUL", 6), Field::decimal("TOT1", 12, 4)});
    create(at(folder, "CAP16.DBF"), {Field::decimal("IDID", 10), Field::character("OBS", 200)});
    create(at(folder, "LOG.DBF"), {Field::decimal("IDLOG", 10), Field::character("ACTIUNE", 120)});
    auto volume = Table::open(at(folder, "VOLUME.DBF"), Table::Write);
    volume->append({1, 7});
    auto cap1 = Table::open(at(folder, "CAP1.DBF"), Table::Write);
    for (int i = 0; i < 300; ++i)
        cap1->append({i, QStringLiteral("Gospodar %1 Ştefănescu").arg(i), QDate(1960, 1, 1).addDays(i)});
}

} // namespace

TEST(PowerCut, HouseholdCreationIsWholeOrAbsent)
{
    crashCheck(registerTables, [](const QString& folder) {
        Transaction t(folder);
        auto volume = Table::open(at(folder, "VOLUME.DBF"), Table::Write);
        volume->update(0, {{1, 8}});
        auto cap1 = Table::open(at(folder, "CAP1.DBF"), Table::Write);
        cap1->append({1000, QStringLiteral("Ionescu Maria"), QDate(1971, 3, 4)});
        cap1->append({1000, QStringLiteral("Ionescu Petru"), QDate(1969, 5, 6)});
        auto cap2 = Table::open(at(folder, "CAP2A.DBF"), Table::Write);
        for (int year = 2015; year <= 2019; ++year)
            cap2->append({1000, year, 1.25 * year});
        Table::open(at(folder, "CAP16.DBF"), Table::Write)->append({1000, QString(180, QLatin1Char('x'))});
        Table::open(at(folder, "LOG.DBF"), Table::Write)->append({1, QStringLiteral("Adaugare gospodarie")});
        t.commit();
    }, 100);
}

TEST(PowerCut, HundredStatementUpdateIsWholeOrAbsent)
{
    // A small page budget makes the transaction write tables out before its commit as well.
    fileio::setCachePages(3);
    crashCheck(registerTables, [](const QString& folder) {
        Transaction t(folder);
        auto cap1 = Table::open(at(folder, "CAP1.DBF"), Table::Write);
        for (int i = 0; i < 100; ++i)
            cap1->update(quint32((i * 37) % 300), {{1, QStringLiteral("Schimbat %1").arg(i)}});
        t.commit();
    }, 100);
    fileio::setCachePages(16384);  // the default
}

TEST(PowerCut, ManyAppendsBesideMarksAreWholeOrAbsent)
{
    // Appended records go into the table file before the commit, past the end the journal holds.
    fileio::setCachePages(3);
    crashCheck(registerTables, [](const QString& folder) {
        Transaction t(folder);
        auto cap1 = Table::open(at(folder, "CAP1.DBF"), Table::Write);
        cap1->setDeleted({4, 150, 299}, true);
        for (int i = 0; i < 400; ++i)
            cap1->append({2000 + i, QStringLiteral("Adaugat %1 Ţurcanu").arg(i), QDate(1980, 2, 3)});
        cap1->update(7, {{1, QStringLiteral("Schimbat")}});
        Table::open(at(folder, "LOG.DBF"), Table::Write)->append({1, QStringLiteral("Adaugare")});
        t.commit();
    }, 100);
    fileio::setCachePages(16384);  // the default
}
