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

// Runs work recorded, then checks cuts power cuts spread over it. expected: what the tables must
// hold after it, when known.
void crashCheck(const std::function<void(const QString&)>& setUp, const std::function<void(const QString&)>& work, int cuts,
                const Files* expected = nullptr)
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
    if (expected) {
        ASSERT_TRUE(after == *expected) << "the tables differ from what the work should have left";
    }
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

TEST(PowerCut, ATableRewrittenTwiceInATransactionIsWholeOrAbsent)
{
    // The first rewrite is replaced by the second inside the transaction.
    crashCheck(registerTables, [](const QString& folder) {
        Transaction t(folder);
        Table::open(at(folder, "CAP1.DBF"), Table::Write)->setDeleted(5, true);
        dropFields(at(folder, "CAP1.DBF"), {QStringLiteral("DATAN")});
        RestructureOptions o;
        o.dropDeleted = true;
        o.passes = 2;
        o.edit = [](RecordEdit& r) { r.set(2, 2015 + r.pass()); };
        restructure(at(folder, "CAP1.DBF"), {{Field::decimal("IDID", 10), QStringLiteral("IDID")},
                                             {Field::character("NUME", 60), QStringLiteral("NUME")},
                                             {Field::decimal("ANUL", 6), QString()}}, o);
        Table::open(at(folder, "LOG.DBF"), Table::Write)->append({1, QStringLiteral("Actualizare")});
        t.commit();
    }, 100);
}

TEST(PowerCut, AStatementUndoneInsideATransactionLeavesItWholeOrAbsent)
{
    // Writes go into the files before the commit, and before the statement's undo.
    fileio::setCachePages(3);
    const auto work = [](bool withStatement) {
        return [withStatement](const QString& folder) {
            Transaction t(folder);
            auto cap1 = Table::open(at(folder, "CAP1.DBF"), Table::Write);
            for (int i = 0; i < 40; ++i)
                cap1->update(quint32((i * 7) % 300), {{1, QStringLiteral("Inainte %1").arg(i)}});
            cap1->setDeleted({3, 4}, true);
            for (int i = 0; i < 30; ++i)
                cap1->append({3000 + i, QStringLiteral("Adaugat %1").arg(i), QDate(1990, 1, 1)});
            if (withStatement) {
                // Records written before it and records it found as the transaction did, the
                // records appended before it, deletion marks, appends, and a table it touches first.
                Savepoint statement(folder);
                for (quint32 i = 0; i < 330; ++i)
                    cap1->update(i, {{1, QStringLiteral("In comanda %1 Ţurcanu").arg(i)}, {2, QDate(1999, 9, 9)}});
                cap1->setDeleted({3, 5, 150, 310}, true);
                cap1->setDeleted({4}, false);
                for (int i = 0; i < 200; ++i)
                    cap1->append({5000 + i, QStringLiteral("Anulat %1").arg(i), QDate(1980, 2, 3)});
                Table::open(at(folder, "CAP2A.DBF"), Table::Write)->append({7, 2020, 1.5});
                statement.undo();
            }
            cap1->update(10, {{1, QStringLiteral("Dupa")}});
            cap1->append({9000, QStringLiteral("Dupa"), QDate(2000, 1, 1)});
            Table::open(at(folder, "LOG.DBF"), Table::Write)->append({1, QStringLiteral("Gata")});
            t.commit();
        };
    };
    // What the same transaction leaves without the statement.
    TempDir without;
    registerTables(without.path());
    work(false)(without.path());
    const Files expected = tablesOf(snapshot(without.path()));
    crashCheck(registerTables, work(true), 150, &expected);
    fileio::setCachePages(16384);  // the default
}
