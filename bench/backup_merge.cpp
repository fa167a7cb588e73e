// Merge speed: a backup archive of a second register of the same commune (another seed, so
// nearly every household stands at a place the current register uses too) is merged into a
// copy of the register, replacing the shared households: the heaviest answer. Unpacking is
// timed with the merge; writing the archive is not.
//
//   bench_backup_merge [--data DIR] [--households N] [--backup DIR] [--rounds N]
//
// Without --data a register of N (10,000) households is generated. DIR is copied first, anew
// for each of the rounds (1), and the copy put on disk before the merge is timed; the backup
// has as many households as the register. With --backup the backup is that register's archive
// instead (the same register as --data: every household shared and replaced). First and best
// round are printed, with the peak memory (VmHWM) of each.
//
// Compared with native SQLite doing the merge's row work on the same rows, copied beforehand
// into native files (the register's tables with the key indexes our start-up prepares, and the
// backup's tables in a file of their own): the shared households found by place, their rows
// deleted from every table, the volumes they leave empty deleted, and every row of the backup
// inserted with its household's and volume's new identifier, in one durable transaction. Not
// in it: the unpacking (ours times it), the volumes matched by number and the renumbering of
// the identifiers of chapters 12 to 15 and the certificates. Both sides start cold.
#include "bench/gen/generator.h"
#include "bench/gen/nativecopy.h"
#include "bench/gen/result.h"
#include "core/archiveservice.h"
#include "core/constants.h"
#include "platform/ui/messagewindow.h"
#include "maintenance/saveadd.h"
#include "platform/sql/sql.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {

// The tables a merge copies: the register's, up to the certificates' list.
QStringList mergedTables()
{
    return TableNames.mid(0, 30);
}

qint64 number(sqlite3* db, const QString& sqlText)
{
    std::vector<QStringList> rows;
    nativecopy::stepAll(db, sqlText, {}, &rows);
    return rows.empty() ? 0 : rows.front().value(0).toLongLong();
}

// The merge's row work on the native register, the backup attached from its own native file;
// the households after it.
qint64 nativeMerge(sqlite3* db, const QString& backup, const std::vector<nativecopy::Table>& tables)
{
    using nativecopy::exec;
    exec(db, QStringLiteral("ATTACH DATABASE ? AS b"), {backup});
    exec(db, QStringLiteral("BEGIN"));
    const QString columns = QStringLiteral("(LOCALIT TEXT, TIPRA INTEGER, VOLUM INTEGER, POZ INTEGER, IDID INTEGER)");
    exec(db, QStringLiteral("CREATE TEMP TABLE BazaOld ") + columns);
    exec(db, QStringLiteral("CREATE TEMP TABLE BazaImp ") + columns);
    exec(db, QStringLiteral("CREATE TEMP TABLE BazaComuna (IDIDO INTEGER, IDIDI INTEGER)"));
    for (const char* side : {"main", "b"})
        exec(db, QStringLiteral("INSERT INTO temp.%1 (LOCALIT, TIPRA, VOLUM, POZ, IDID) SELECT V.LOCALIT, V.TIPRA, V.VOLUM, I.POZ, I.IDID "
                                "FROM %2.Identificare I, %2.Volume V WHERE V.IDVOL=I.IDVOL")
                     .arg(QLatin1String(qstrcmp(side, "main") == 0 ? "BazaOld" : "BazaImp"), QLatin1String(side)));
    exec(db, QStringLiteral("INSERT INTO temp.BazaComuna (IDIDO, IDIDI) SELECT O.IDID, I.IDID FROM temp.BazaImp I, temp.BazaOld O "
                            "WHERE O.LOCALIT=I.LOCALIT AND O.TIPRA=I.TIPRA AND O.VOLUM=I.VOLUM AND O.POZ=I.POZ"));
    exec(db, QStringLiteral("DELETE FROM temp.BazaComuna WHERE IDIDO IS NULL OR IDIDI IS NULL"));
    const qint64 hhFrom = number(db, QStringLiteral("SELECT MIN(IDID) FROM b.Identificare"));
    const qint64 hhTo = number(db, QStringLiteral("SELECT MAX(IDID) FROM main.Identificare")) + 1;
    const qint64 volFrom = number(db, QStringLiteral("SELECT MIN(IDVOL) FROM b.Volume"));
    const qint64 volTo = number(db, QStringLiteral("SELECT MAX(IDVOL) FROM main.Volume")) + 1;
    exec(db, QStringLiteral("CREATE TEMP TABLE EmptiedVol AS SELECT DISTINCT IDVOL FROM main.Identificare "
                            "WHERE IDID IN (SELECT IDIDO FROM temp.BazaComuna)"));
    for (const nativecopy::Table& t : tables)
        if (t.name.compare(QLatin1String("Volume"), Qt::CaseInsensitive) != 0)
            exec(db, QStringLiteral("DELETE FROM main.\"%1\" WHERE IDID IN (SELECT IDIDO FROM temp.BazaComuna)").arg(t.name));
    exec(db, QStringLiteral("DELETE FROM main.Volume WHERE IDVOL IN (SELECT IDVOL FROM temp.EmptiedVol) "
                            "AND NOT (IDVOL IN (SELECT DISTINCT IDVOL FROM main.Identificare))"));
    for (const nativecopy::Table& t : tables) {
        QStringList names, values;
        QVariantList shifts;
        for (const dbf::Field& f : t.fields) {
            const QString name = f.name.toUpper();
            names << QLatin1Char('"') + f.name + QLatin1Char('"');
            if (name == QLatin1String("IDID")) {
                values << QStringLiteral("IDID-?+?");
                shifts << hhFrom << hhTo;
            } else if (name == QLatin1String("IDVOL")) {
                values << QStringLiteral("IDVOL-?+?");
                shifts << volFrom << volTo;
            } else {
                values << names.last();
            }
        }
        exec(db, QStringLiteral("INSERT INTO main.\"%1\" (%2) SELECT %3 FROM b.\"%1\"")
                     .arg(t.name, names.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))),
             shifts);
    }
    exec(db, QStringLiteral("DROP TABLE temp.BazaOld"));
    exec(db, QStringLiteral("DROP TABLE temp.BazaImp"));
    exec(db, QStringLiteral("DROP TABLE temp.BazaComuna"));
    exec(db, QStringLiteral("DROP TABLE temp.EmptiedVol"));
    exec(db, QStringLiteral("COMMIT"));
    return number(db, QStringLiteral("SELECT COUNT(*) FROM main.Identificare"));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The services tell and ask through the windows, as in the program.
    ui::WindowsServiceUi windowsUi;
    serviceui::setCurrent(&windowsUi);
    QTemporaryDir scratch;
    const int households = reggen::countArgument(app.arguments(), "--households", 10000);
    const int rounds = reggen::countArgument(app.arguments(), "--rounds", 1);
    reggen::StartupRoles roles;
    roles.ProgDir = roles.UserDir = scratch.path() + "/prog";
    roles.DataDir = roles.LocalDataDir = roles.ProgDir + "/Data";
    roles.TempDir = roles.ProgDir + "/Temp/TmpRA";
    QDir().mkpath(roles.TempDir);
    // The register merged into: made anew for every round.
    const auto freshData = [&] {
        QDir(roles.DataDir).removeRecursively();
        QDir().mkpath(roles.DataDir);
        try {
            reggen::copiedOrGenerated(reggen::dataFolderArgument(app.arguments()), roles.DataDir, households);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return false;
        }
        return true;
    };
    if (!freshData())
        return 1;
    const int current = reggen::householdCount(roles.DataDir);
    // The comparison's native copies of both registers, made before anything is timed.
    const QString native = scratch.path() + "/native.sqlite", nativeBackup = scratch.path() + "/backup.sqlite";
    std::vector<nativecopy::Table> backupTables;
    try {
        nativecopy::loadTables(roles.DataDir, mergedTables(), native);
    } catch (...) {
        return reggen::printFailure();
    }

    // The backup: another register of the same size, archived by the program's own writer.
    reggen::Options o;
    o.households = current;
    o.seed = 2;
    o.folder = scratch.path() + "/other";
    const QStringList args = app.arguments();
    const int backupAt = int(args.indexOf(QStringLiteral("--backup")));
    if (backupAt >= 0 && backupAt + 1 < args.size())
        o.folder = args[backupAt + 1];
    else
        reggen::generateRegister(o);
    reggen::StartupRoles other;
    other.ProgDir = scratch.path() + "/otherprog";
    other.DataDir = o.folder;
    other.TempDir = other.ProgDir + "/Temp/TmpRA";
    const QString archive = scratch.path() + "/copie.zqe";
    {
        ArchiveService writer(other);
        if (!writer.MakeArchive(archive)) {
            std::fprintf(stderr, "the backup archive could not be written\n");
            return 1;
        }
    }
    try {
        backupTables = nativecopy::loadTables(o.folder, mergedTables(), nativeBackup);
    } catch (...) {
        return reggen::printFailure();
    }
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        if (round > 0 && !freshData())
            return 1;
        reggen::syncFiles(roles.DataDir);
        nativecopy::evict(roles.DataDir);
        nativecopy::evict(archive);
        sql::Database::instance().reset();

        TErori::Instance().BeginScript();
        TErori::Instance().Answer(TErori::mrYes);   // add them
        TErori::Instance().Answer(TErori::mrYes);   // replace the shared ones
        TSaveAdd form(roles, roles);
        reggen::resetPeakMemory();
        QElapsedTimer t;
        t.start();
        form.TempFolder = roles.NewTempFolder(QStringLiteral("DUV"));
        ArchiveService reader(roles);
        if (reader.UnpackArchive(archive, form.TempFolder)) {
            std::fprintf(stderr, "unpacking failed: %s\n", qPrintable(reader.ErrorText));
            return 1;
        }
        const double unpacked = t.elapsed() / 1000.0;
        const double unpackPeak = reggen::peakMemoryMB();
        const bool ok = form.MergeBackup();
        const double all = t.elapsed() / 1000.0;
        for (const auto& m : TErori::Instance().Shown())
            std::printf("message: %s\n", qPrintable(QString(m.text).replace('\r', ' ')));
        if (!ok) {
            std::fprintf(stderr, "the merge failed\n");
            return 1;
        }
        times.push_back(all);
        const qint64 after = sql::Database::instance()
                                 .scalar("SELECT COUNT(*) FROM " + sql::quotedTable(roles.DataDir + "/Identificare.dbf"))
                                 .toLongLong();
        std::printf("round %d: households before %d, after %lld; unpack %.2f s, merge %.2f s (target under 60 s); "
                    "peak memory (VmHWM) %.1f MB, %.1f MB by the end of the unpacking\n",
                    round + 1, current, after, unpacked, all - unpacked, reggen::peakMemoryMB(), unpackPeak);
        std::fflush(stdout);
    }
    reggen::Comparison comparison;
    comparison.peakMB = reggen::peakMemoryMB();
    try {
        nativecopy::evict(nativeBackup);
        qint64 after = 0;
        const nativecopy::Rounds n = nativecopy::timedRounds(native, 1, [&](sqlite3* db) {
            after = nativeMerge(db, nativeBackup, backupTables);
        });
        comparison.first = comparison.best = n.first;
        std::printf("native SQLite: the same rows merged in %.3f s, households after %lld\n", n.first, after);
    } catch (...) {
        return reggen::printFailure();
    }
    reggen::printFirstAndBest(QStringLiteral("merge of a backup of as many households, replacing"),
                              QString::number(current), times, comparison);
    return 0;
}
