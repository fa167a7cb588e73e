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
#include "bench/gen/generator.h"
#include "bench/gen/result.h"
#include "core/archiveservice.h"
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
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        if (round > 0 && !freshData())
            return 1;
        reggen::syncFiles(roles.DataDir);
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
    reggen::printFirstAndBest(QStringLiteral("merge of a backup of as many households, replacing (target < 60 s)"),
                              QString::number(current), times);
    return 0;
}
