// Database upgrade speed: a register is rewritten in the oldest layouts (members of one year
// without ANUL, chapter 7 of 72 rows, yearly buildings, leases recorded on parcels with their
// holders in Cap2BTitulari, contracts with a length in years, build 50) and upgraded with
// dbupgrade::run. The backup archive written before the steps is timed apart.
//
//   bench_db_upgrade [--data DIR] [--households N]
//
// Without --data a register of N (10,000) households is generated. DIR is copied first.
//
// The steps are compared with native SQLite inserting the same rows (those of every table the
// upgrade wrote, copied untimed into a staging file) into the same tables, empty, with the key
// indexes our start-up prepares, each row bound, in one durable transaction. Both sides start
// with their files evicted from the page cache (ours before the archive, which reads them first).
#include "bench/gen/nativecopy.h"
#include "bench/gen/result.h"
#include "core/closing.h"
#include "core/dbupgrade.h"
#include "core/ini.h"
#include "core/routines.h"
#include "maintenance/backupwindow.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/transaction.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

namespace {

using dbf::Field;
using dbf::Fields;
using Values = std::vector<QVariant>;

QString tableOf(const QString& dir, const char* name)
{
    return dbf::resolveTableFile(dir + "/" + name + ".dbf");
}

// Rewrites a table with the given fields, each new record made from an old one by fill
// (returns false to leave it out).
void rewrite(const QString& path, const Fields& fields,
             const std::function<bool(dbf::Table&, quint32, Values&)>& fill)
{
    auto old = dbf::Table::open(path);
    quint32 i = 0;
    dbf::replaceRecords(path, fields, [&](Values& v) {
        for (; i < old->recordCount(); ++i) {
            if (old->isDeleted(i))
                continue;
            if (fill(*old, i, v)) {
                ++i;
                return true;
            }
            v.assign(fields.size(), QVariant());
        }
        return false;
    });
}

// The same table by column name, without the columns dropped and with the ones added.
void reshape(const QString& path, const QStringList& dropped, const Fields& added,
             const std::function<void(dbf::Table&, quint32, Values&)>& extra = {})
{
    Fields f;
    for (const Field& x : Fields(dbf::Table::open(path)->fields()))
        if (!dropped.contains(x.name))
            f.push_back(x);
    const size_t kept = f.size();
    f.insert(f.end(), added.begin(), added.end());
    rewrite(path, f, [&](dbf::Table& t, quint32 i, Values& v) {
        for (size_t k = 0; k < kept; ++k)
            v[k] = t.value(i, t.fieldIndex(f[k].name));
        if (extra)
            extra(t, i, v);
        return true;
    });
}

void makeOldest(const QString& d)
{
    // Members of 2015 only, without the year and the member areas.
    {
        Fields f;
        for (const Field& x : Fields(dbf::Table::open(tableOf(d, "Cap1"))->fields()))
            if (x.name != "ANUL" && !x.name.startsWith("SUP"))
                f.push_back(x);
        rewrite(tableOf(d, "Cap1"), f, [&](dbf::Table& t, quint32 i, Values& v) {
            if (t.value(i, t.fieldIndex("ANUL")).toInt() != 2015)
                return false;
            for (size_t k = 0; k < f.size(); ++k)
                v[k] = t.value(i, t.fieldIndex(f[k].name));
            return true;
        });
    }
    // Chapter 7 of 72 rows.
    {
        QStringList dropped;
        for (int i = 73; i <= 121; ++i)
            dropped << "SEMI" + QString::number(i) << "SEMII" + QString::number(i);
        reshape(tableOf(d, "Cap7"), dropped, {});
    }
    // Leases recorded on parcels: every tenth parcel of 2015 is leased to the next household;
    // the holders go to Cap2BTitulari.
    {
        const QString titulari = d + "/Cap2BTitulari.dbf";
        dbf::create(titulari, {Field::decimal("IDID", 10), Field::decimal("ANUL", 6), Field::decimal("RAND", 6),
                               Field::character("TITULAR", 68)});
        auto h = dbf::Table::open(titulari, dbf::Table::Write);
        int n = 0;
        reshape(tableOf(d, "Cap2B"), {"TITULARI", "INLOC"},
                {Field::decimal("IDCINEL", 10), Field::character("FISIER", 240)},
                [&](dbf::Table& t, quint32 i, Values& v) {
                    const qint64 year = t.value(i, t.fieldIndex("ANUL")).toLongLong();
                    const qint64 id = t.value(i, t.fieldIndex("IDID")).toLongLong();
                    if (year == 2015) {
                        for (const QString& name : t.value(i, t.fieldIndex("TITULARI")).toString().split(';', Qt::SkipEmptyParts))
                            h->append({id, year, t.value(i, t.fieldIndex("RAND")), name.trimmed()});
                        if (++n % 10 == 0)
                            v[v.size() - 2] = id + 1;
                    }
                });
    }
    // Contracts with a length in years.
    for (const char* c : {"Cap15A", "Cap15B"})
        reshape(tableOf(d, c), {"PER0", "PER1"}, {Field::decimal("PERIOADA", 6)},
                [](dbf::Table&, quint32, Values& v) { v.back() = 1; });
    // Buildings as one row per household and year.
    {
        Fields f{Field::decimal("IDID", 10), Field::decimal("ANUL", 6)};
        for (int k = 1; k <= 19; ++k)
            f.push_back(Field::decimal("S" + QString::number(k), 12));
        for (int k = 1; k <= 19; ++k)
            f.push_back(Field::character("DET" + QString::number(k), 30));
        std::map<std::pair<qint64, int>, Values> rows;
        std::map<qint64, int> seen;
        auto t = dbf::Table::open(tableOf(d, "Cap11"));
        static const int codes[] = {1, 4, 7, 10, 13, 14, 15, 16, 17, 18, 19};
        for (quint32 i = 0; i < t->recordCount(); ++i) {
            const qint64 id = t->value(i, t->fieldIndex("IDID")).toLongLong();
            const int k = codes[std::min(seen[id]++, 10)];
            for (int y = 0; y < 5; ++y) {
                const double area = t->value(i, t->fieldIndex("SUPRAF" + QString::number(y + 1))).toDouble();
                if (area <= 0)
                    continue;
                Values& v = rows[{id, 2015 + y}];
                if (v.empty()) {
                    v.assign(f.size(), QVariant());
                    v[0] = id;
                    v[1] = 2015 + y;
                }
                v[size_t(1 + k)] = qint64(area * 100);
                if (k < 12) {
                    v[size_t(2 + k)] = 1;
                    v[size_t(3 + k)] = t->value(i, t->fieldIndex("ANULT" + QString::number(y + 1)));
                }
                v[size_t(20 + k)] = t->value(i, t->fieldIndex("DET")).toString().left(30);
            }
        }
        t.reset();
        auto it = rows.begin();
        dbf::replaceRecords(tableOf(d, "Cap11"), f, [&](Values& v) {
            if (it == rows.end())
                return false;
            v = (it++)->second;
            return true;
        });
    }
    IniFile(d + "/HOLVIK.set").WriteString("INDEX", "Versiune", "50");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The services tell and ask through the windows, as in the program.
    ui::WindowsServiceUi windowsUi;
    serviceui::setCurrent(&windowsUi);
    QTemporaryDir scratch;
    const QString given = reggen::givenOrGenerated(reggen::dataFolderArgument(app.arguments()), scratch.path(),
                                                        reggen::countArgument(app.arguments(), "--households", 10000));
    TForm1Routines form1;
    form1.ProgDir = scratch.path() + "/prog";
    form1.DataDir = form1.LocalDataDir = form1.ProgDir + "/Data";
    form1.TempDir = form1.ProgDir + "/Temp/TmpRA";
    QDir().mkpath(form1.TempDir);
    QDir().mkpath(form1.DataDir);
    for (const QFileInfo& fi : QDir(given).entryInfoList(QDir::Files))
        if (!dbf::isEngineFile(fi.fileName()))
            QFile::copy(fi.absoluteFilePath(), form1.DataDir + "/" + fi.fileName());
    QElapsedTimer prep;
    prep.start();
    makeOldest(form1.DataDir);
    std::printf("rewritten in the oldest layouts in %.2f s\n", prep.elapsed() / 1000.0);

    double archiveSeconds = 0;
    dbupgrade::Options o;
    o.dataDir = form1.DataDir;
    o.keepDir = form1.ProgDir;
    o.backup = [&](QString* why) {
        QElapsedTimer t;
        t.start();
        TForm21 backup(form1);
        const QString target = form1.ProgDir + "/inainte.zqe";
        const bool ok = mainexit::SaveArchive(backup, form1, target, false, why);
        archiveSeconds = t.elapsed() / 1000.0;
        return ok ? target : QString();
    };
    nativecopy::evict(form1.DataDir);
    reggen::resetPeakMemory();
    const QDateTime started = QDateTime::currentDateTime();
    QElapsedTimer total;
    total.start();
    const dbupgrade::Result r = dbupgrade::run(o);
    const double all = total.elapsed() / 1000.0;
    if (r.outcome != dbupgrade::Result::Upgraded) {
        std::fprintf(stderr, "upgrade failed: %s\n", qPrintable(r.message));
        return 1;
    }
    std::printf("peak memory upgrade from the oldest layouts (archive and steps): %.1f MB\n", reggen::peakMemoryMB());
    // The rows the upgrade wrote, inserted by native SQLite.
    double native = -1;
    try {
        const QString staging = scratch.path() + "/staging.sqlite", target = scratch.path() + "/native.sqlite";
        const std::vector<nativecopy::Table> written = nativecopy::loadWrittenTables(form1.DataDir, staging, started);
        nativecopy::createEmpty(written, target);
        qint64 rows = 0;
        native = nativecopy::timedInsert(staging, target, written, &rows);
        std::printf("native SQLite: %lld rows into %zu tables in %.3f s (%s)\n", rows, written.size(), native,
                    qPrintable(nativecopy::rowCounts(staging, written)));
    } catch (...) {
        return reggen::printFailure();
    }
    const QString size = QString::number(reggen::householdCount(form1.DataDir));
    std::printf("steps run: %d, archive %.2f s, steps %.2f s (target under 60 s)\n", int(r.steps.size()),
                archiveSeconds, all - archiveSeconds);
    reggen::printResult(QStringLiteral("upgrade from the oldest layouts, steps"), size, all - archiveSeconds, native);
    reggen::printResult(QStringLiteral("upgrade: backup archive before the steps"), size, archiveSeconds);
    return 0;
}
