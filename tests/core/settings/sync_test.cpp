// Start-up resynchronisation of the counters from the tables.
#include "core/ini.h"
#include "core/settings.h"
#include "platform/dbf/sysfile.h"
#include "platform/sql/sql.h"

#include "common/test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>


using testsupport::TempDir;

namespace {

const char* const kCounters[][2] = {
    {"IDVOL", "Volume.dbf"},     {"IDID", "Identificare.dbf"}, {"IDADEV", "Adeverinte.dbf"},
    {"IDADEVEL", "AdevElib.dbf"}, {"ID15A", "Cap15A.dbf"},     {"ID15B", "Cap15B.dbf"},
    {"ID12", "Cap12.dbf"},       {"ID13", "Cap13.dbf"},        {"ID14", "Cap14.dbf"},
    {"IDLOG", "Log.dbf"},
};

void createTables(const QString& folder)
{
    sql::Database& db = sql::Database::instance();
    for (const auto& c : kCounters)
        db.exec(QStringLiteral("CREATE TABLE \"%1/%2\" (%3 DECIMAL(10,0), NUME CHAR(10))")
                    .arg(folder, QLatin1String(c[1]), QLatin1String(c[0])));
}

void insertIds(const QString& folder, const char* key, const char* file,
               std::initializer_list<qint64> ids)
{
    for (qint64 id : ids)
        sql::Database::instance().exec(
            QStringLiteral("INSERT INTO \"%1/%2\" (%3, NUME) VALUES (?, ?)")
                .arg(folder, QLatin1String(file), QLatin1String(key)),
            {id, QStringLiteral("x")});
}

TEST(SyncCounters, RaisesEachCounterPastItsTableAndNeverLowersIt)
{
    TempDir dir;
    createTables(dir.path());
    insertIds(dir.path(), "IDLOG", "Log.dbf", {55, 57, 3});
    insertIds(dir.path(), "IDVOL", "Volume.dbf", {10});
    insertIds(dir.path(), "ID15A", "Cap15A.dbf", {4});
    TForm1Settings s;
    s.DataDir = dir.path();
    s.WriteIndexText("IDVOL", "3");    // behind its table
    s.WriteIndexText("ID15A", "20");   // ahead: identifiers 4..19 may live on outside the table
    s.WriteIndexText("ID12", "0");
    s.WriteIndexText("NRADEV", "77");  // not a counter of a table
    s.SyncCounters();

    const struct {
        const char *key, *value;
    } expected[] = {
        {"IDLOG", "58"}, {"IDVOL", "11"}, {"ID15A", "20"}, {"ID12", "1"}, {"IDID", "1"},
        {"IDADEVEL", "1"}, {"NRADEV", "77"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(s.ReadSetting("INDEX", e.key).toStdString(), e.value) << e.key;
}

TEST(SyncCounters, AMissingTableIsAnEngineError)
{
    TempDir dir;
    createTables(dir.path());
    QFile::remove(dir.file("Cap13.dbf"));
    TForm1Settings s;
    s.DataDir = dir.path();
    EXPECT_THROW(s.SyncCounters(), sql::SqlError);
}

quint64 inodeOf(const QString& path)
{
    sysfile::Stat st;
    return sysfile::stat(sysfile::path(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

// Counters written without a disk sync: what a power cut may cost is the last counter writes,
// and the next start raises every counter past its table again.
TEST(SyncCounters, ACounterFileRolledBackBeforeAStartHandsOutNoIdentifierTwice)
{
    TempDir dir;
    createTables(dir.path());
    TForm1Settings s;
    s.DataDir = dir.path();
    s.SyncCounters();   // the start
    const QString file = s.DataSettingsFile();
    ASSERT_TRUE(QFile::copy(file, dir.file("old.set")));
    QSet<qint64> given;
    for (int i = 0; i < 12; ++i) {
        const qint64 id = s.NextId("IDLOG");
        EXPECT_FALSE(given.contains(id));
        given.insert(id);
        insertIds(dir.path(), "IDLOG", "Log.dbf", {id});
    }
    // The disk kept an older copy of the settings file than the run wrote.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::copy(dir.file("old.set"), file));
    EXPECT_EQ(s.CurrentId("IDLOG"), 1);
    s.SyncCounters();   // the next start
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(given.contains(s.NextId("IDLOG")));
    EXPECT_EQ(s.NextId("IDLOG"), 18);
}

TEST(SyncCounters, OnlyAfterTheStartRaisedThemAreCountersWrittenInPlace)
{
    TempDir dir;
    createTables(dir.path());
    TForm1Settings s;
    s.DataDir = dir.path();
    s.WriteIndexText("IDVOL", "5");
    // Before the start raised them: the whole file is replaced, synced, as every setting is.
    quint64 before = inodeOf(s.DataSettingsFile());
    EXPECT_EQ(s.NextId("IDVOL"), 5);
    EXPECT_NE(inodeOf(s.DataSettingsFile()), before);
    EXPECT_FALSE(TForm1Settings::CountersRaised(dir.path()));

    s.SyncCounters();
    EXPECT_TRUE(TForm1Settings::CountersRaised(dir.path() + "/"));
    before = inodeOf(s.DataSettingsFile());
    EXPECT_EQ(s.NextId("IDVOL"), 6);
    EXPECT_EQ(s.NextId("IDVOL"), 7);
    EXPECT_EQ(inodeOf(s.DataSettingsFile()), before);
    EXPECT_EQ(s.ReadSetting("INDEX", "IDVOL").toStdString(), "8");
    // A counter whose text grows (9 -> 10) changes the file's length: replaced whole.
    EXPECT_EQ(s.NextId("IDVOL"), 8);
    EXPECT_EQ(s.NextId("IDVOL"), 9);
    EXPECT_EQ(s.ReadSetting("INDEX", "IDVOL").toStdString(), "10");
    EXPECT_EQ(s.NextId("IDVOL"), 10);
    // The other settings stay as they were, byte for byte around the counter.
    EXPECT_EQ(s.ReadSetting("INDEX", "IDLOG").toStdString(), "1");
    // A counter no table holds (the national export's documents) is raised by no start: its
    // write is replaced whole and synced, even at the same length.
    s.WriteIndexText("IDXMLRAN", "1000");
    before = inodeOf(s.DataSettingsFile());
    EXPECT_EQ(s.NextIds("IDXMLRAN", 4096), 1000);
    EXPECT_NE(inodeOf(s.DataSettingsFile()), before);
    EXPECT_EQ(s.ReadSetting("INDEX", "IDXMLRAN").toStdString(), "5096");
}

} // namespace
