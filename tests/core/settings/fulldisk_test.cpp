// Writes that find the disk full say so in the clerk's words, whichever path they take, and
// leave the data folder as it was.
#include "core/ini.h"
#include "core/settings.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/transaction.h"

#include "common/small_disk.h"
#include "common/test_support.h"

#include <QDir>
#include <QMap>
#include <gtest/gtest.h>

#include <functional>

#ifndef _WIN32
using testsupport::SmallDisk;
using testsupport::TempDir;
using testsupport::readFile;

namespace {

// The data folder's files but the engine's own (the lock, an emptied journal).
QMap<QString, QByteArray> files(const QString& folder)
{
    QMap<QString, QByteArray> m;
    for (const QString& n : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (!dbf::isEngineFile(n))
            m[n] = readFile(folder + "/" + n);
    return m;
}

} // namespace

TEST(FullDisk, EveryWriteNamesTheFullDiskAndChangesNothing)
{
    TempDir root;
    SmallDisk disk(root.file("disk"), 64 * 1024);
    const QString data = disk.path + "/Data";
    QDir().mkpath(data);
    TForm1Settings s;
    s.DataDir = data;
    s.WriteSetting("INDEX", "IDLOG", "5");
    const QString cap1 = data + "/Cap1.DBF";
    dbf::create(cap1, {dbf::Field::decimal("IDID", 10), dbf::Field::character("NUME", 200)});
    for (int i = 0; i < 10; ++i)
        dbf::Table::open(cap1, dbf::Table::Write)->append({i, QString("rand %1").arg(i)});
    { dbf::Transaction t(data); t.commit(); }
    disk.fill();
    const auto before = files(data);
    // Each grows its file past what the disk holds.
    const struct {
        const char* what;
        std::function<void()> write;
    } cases[] = {
        {"a setting", [&] { s.WriteSetting("CONST", "COMUNA", QString(70 * 1024, 'x')); }},
        {"a transaction", [&] {
             dbf::Transaction t(data);
             auto table = dbf::Table::open(cap1, dbf::Table::Write);
             table->update(0, {{1, QString("schimbat")}});
             for (int i = 0; i < 400; ++i)
                 table->append({100 + i, QString("nou %1").arg(i)});
             t.commit();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString message;
        try {
            c.write();
        } catch (const IniWriteError& e) {
            message = e.Message();
        } catch (const dbf::Error& e) {
            message = e.message();
        }
        EXPECT_TRUE(message.contains(disk.said())) << message.toStdString();
        EXPECT_FALSE(message.contains("nu exista")) << message.toStdString();
        EXPECT_EQ(files(data), before);
    }
}
#endif
