// A table's content replaced at once: new fields and records, all or nothing, and undone with
// the transaction it ran in.
#include "platform/dbf/dbf.h"
#include "platform/dbf/transaction.h"
#include "common/test_support.h"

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
