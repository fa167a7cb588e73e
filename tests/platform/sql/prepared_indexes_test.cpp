// Indexes built ahead on other threads: a statement never sees fewer rows than the file holds,
// whenever it comes, and a file changed after the build is read as it is now.
#include "sql_fixture.h"

#include <QFile>
#include <QThread>
#include <QtEndian>

namespace {

constexpr int Households = 15000;   // 4 records each: a build takes a few milliseconds

class PreparedIndexes : public SqlTest {
protected:
    void SetUp() override
    {
        const dbf::Fields fields = {dbf::Field::decimal("IDID", 10), dbf::Field::decimal("ANUL", 6),
                                    dbf::Field::character("NUME", 20)};
        dbf::create(t("CAP1.DBF"), fields);
        int i = 0;
        dbf::replaceRecords(t("CAP1.DBF"), fields, [&](std::vector<QVariant>& r) {
                                if (i == Households * 4)
                                    return false;
                                r = {i / 4 + 1, 2015 + i % 4, QStringLiteral("NUME %1").arg(i)};
                                ++i;
                                return true;
                            });
        db.reset();
    }
    void TearDown() override { db.waitForPreparedIndexes(); }
    void prepare() { db.prepareIndexes({t("CAP1.DBF")}, {"IDID", "ANUL", "IDVOL"}); }
    qlonglong count(const QString& where, const QVariantList& params)
    {
        return db.scalar("SELECT COUNT(*) FROM " + q("CAP1.DBF") + " WHERE " + where, params).toLongLong();
    }
};

TEST_F(PreparedIndexes, StatementsRacingTheBuildSeeEveryRow)
{
    // The first statement comes before the build begins, during it, or after it.
    for (int round = 0; round < 12; ++round) {
        db.reset();
        prepare();
        if (round % 3 == 1)
            QThread::usleep(200 * round);
        else if (round % 3 == 2)
            db.waitForPreparedIndexes();
        const int h = 1 + round * 997 % Households;
        EXPECT_EQ(count("IDID=?", {h}), 4) << round;
        EXPECT_EQ(count("IDID=? AND ANUL=?", {h, 2016}), 1) << round;
        EXPECT_EQ(count("ANUL=?", {2018}), Households) << round;
        EXPECT_EQ(count("IDID=?", {Households + 1}), 0) << round;
    }
}

TEST_F(PreparedIndexes, AFileWrittenAfterTheBuildIsReadAsItIsNow)
{
    const struct {
        const char* what;
        bool bindFirst;   // the table was read before the build, by a statement on another column
    } cases[] = {{"first statement after the write", false}, {"table already bound", true}};
    for (const auto& c : cases) {
        db.reset();
        if (c.bindFirst) {
            EXPECT_EQ(count("NUME=?", {"NUME 0"}), 1);
        }
        prepare();
        db.waitForPreparedIndexes();
        // Another machine gives the first record the household number 99999, in place (a
        // moment later: the file system's clock ticks in milliseconds).
        QThread::msleep(30);
        QFile f(t("CAP1.DBF"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray head = f.read(12);
        const qint64 first = qFromLittleEndian<quint16>(head.constData() + 8);
        ASSERT_TRUE(f.seek(first + 1));
        const QByteArray old = f.read(10);
        ASSERT_TRUE(f.seek(first + 1));
        f.write(QByteArray("99999").rightJustified(10, ' '));
        f.close();

        EXPECT_EQ(count("IDID=?", {99999}), 1) << c.what;
        EXPECT_EQ(count("IDID=?", {1}), 3) << c.what;
        EXPECT_EQ(count("ANUL=?", {2015}), Households) << c.what;

        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(first + 1));
        f.write(old);
        f.close();
    }
}

} // namespace
