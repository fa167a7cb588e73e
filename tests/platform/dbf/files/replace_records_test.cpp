// A table's content replaced at once: new fields and records, all or nothing, and undone with
// the transaction it ran in.
#include "platform/dbf/dbf.h"
#include "platform/dbf/transaction.h"
#include "common/test_support.h"

#include <QDir>
#include <QList>

#include <gtest/gtest.h>

using namespace dbf;
using testsupport::TempDir;

namespace {

void makeTable(const QString& path)
{
    create(path, {Field::decimal("ID", 4), Field::character("NUME", 5)});
    auto t = Table::open(path, Table::Write);
    t->append({1, "ANA"});
    t->append({2, "ION"});
    t->setDeleted(1, true);
    t->append({3, "VASI"});
}

// Each live record of the table, with its number doubled, in a wider text column.
void doubleIds(const QString& path, const QString& extra = {})
{
    auto old = Table::open(path);
    quint32 i = 0;
    replaceRecords(path, {Field::character("NUME", 8), Field::decimal("ID", 4)}, [&](std::vector<QVariant>& v) {
        while (i < old->recordCount() && old->isDeleted(i))
            ++i;
        if (i >= old->recordCount())
            return false;
        v[0] = old->value(i, 1).toString() + extra;
        v[1] = old->value(i, 0).toLongLong() * 2;
        ++i;
        return true;
    });
}

} // namespace

TEST(ReplaceRecords, WritesTheNewFieldsAndRecordsFromTheOldOnes)
{
    TempDir d;
    const QString p = d.file("T.dbf");
    makeTable(p);
    doubleIds(p);
    auto t = Table::open(p);
    EXPECT_EQ(t->fields(), (Fields{Field::character("NUME", 8), Field::decimal("ID", 4)}));
    EXPECT_EQ(readAll(p), (std::vector<std::vector<QVariant>>{{"ANA", 2}, {"VASI", 6}}));
}

TEST(ReplaceRecords, AValueThatDoesNotFitOrARollbackLeavesTheTableAsItWas)
{
    TempDir d;
    const QString p = d.file("T.dbf");
    makeTable(p);
    const QByteArray before = testsupport::readFile(p);
    EXPECT_THROW(doubleIds(p, "-PREA-LUNG"), Error);
    EXPECT_EQ(testsupport::readFile(p), before);
    {
        Transaction tr(d.path());
        doubleIds(p);
        EXPECT_EQ(readAll(p).size(), 2u);
        tr.rollback();
    }
    EXPECT_EQ(testsupport::readFile(p), before);
}

TEST(CopyTable, CopiesTheHeaderAndTheRecordsEditLeavesAndAppearsOnlyWhole)
{
    TempDir d;
    const QString from = d.file("T.dbf"), to = d.file("copy/T.dbf");
    makeTable(from);
    setIndexFlag(from, 1);
    QDir().mkpath(d.file("copy"));
    const QByteArray before = testsupport::readFile(from);
    // Every record is offered, the deleted one too; the first leaves, the last changes.
    QList<char> flags;
    copyTable(from, to, [&](char* r) {
        flags << r[0];
        if (r[5] == 'A')
            return false;
        r[5] = 'X';
        return true;
    });
    EXPECT_EQ(flags, QList<char>({' ', '*', ' '}));
    EXPECT_EQ(testsupport::readFile(from), before);
    const QByteArray copy = testsupport::readFile(to);
    const int headerLength = Table::open(from)->header().headerLength;
    // The header as it was (version, date, index flag, language driver) but the record count.
    EXPECT_EQ(copy.left(4), before.left(4));
    EXPECT_EQ(copy.mid(8, headerLength - 8), before.mid(8, headerLength - 8));
    auto t = Table::open(to);
    EXPECT_EQ(t->recordCount(), 2u);
    EXPECT_TRUE(t->isDeleted(0));
    EXPECT_EQ(readAll(to), (std::vector<std::vector<QVariant>>{{3, "XASI"}}));

    // An existing table is never overwritten; a failing edit or a rollback leaves no file.
    EXPECT_THROW(copyTable(from, to, [](char*) { return true; }), Error);
    EXPECT_EQ(testsupport::readFile(to), copy);
    const QString other = d.file("copy/U.dbf");
    EXPECT_THROW(copyTable(from, other, [](char*) -> bool { throw Error(Error::State, "stop"); }), Error);
    {
        Transaction tr(d.file("copy"));
        copyTable(from, other, [](char*) { return true; });
        EXPECT_EQ(readAll(other).size(), 2u);
        tr.rollback();
    }
    EXPECT_FALSE(tableFileExists(other));
    QStringList left = QDir(d.file("copy")).entryList(QDir::Files | QDir::Hidden);
    left.removeIf([](const QString& f) { return isEngineFile(f); });
    EXPECT_EQ(left, QStringList({"T.dbf"}));
}

// Town names carry diacritics, and so do the folders clerks keep registers in: every file call
// (create, replace by rename, the transaction's journal and lock, the folder's listing) takes them.
TEST(ReplaceRecords, InAFolderAndTableNamedWithDiacritics)
{
    TempDir d;
    const QString folder = d.file(QStringLiteral("Ștefănești-Țară"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString p = folder + QStringLiteral("/Gospodării.dbf");
    makeTable(p);
    {
        Transaction tr(folder);
        doubleIds(p);
        tr.commit();
    }
    EXPECT_TRUE(tableFileExists(folder + QStringLiteral("/GOSPODĂRII.DBF")));
    EXPECT_EQ(readAll(p), (std::vector<std::vector<QVariant>>{{"ANA", 2}, {"VASI", 6}}));
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.dbf")}), QStringList{QStringLiteral("Gospodării.dbf")});
}
