// The national-register export: the whole run on a copy of a generated register (unit code,
// locality and household SIRUTA checks, the export folder, the chapter passes built so far,
// the run table), each identification and members pass alone, the parcels, buildings,
// certificates and notices passes alone, and 10,000 documents begun and
// saved with a one-chapter body.
//
//   bench_national_export [--data DIR] [--count N] [--out DIR] [--runs N]
//
// The whole run is made N times (2 by default) on the same copy, the export folder of a round
// removed before the next (not timed) and the register's files dropped from the page cache
// (posix_fadvise DONTNEED), so each round reads the register from the disk as the clerk's
// export after a start does (the start-up's indexes held, as the program holds them): the first and the best round are reported, with the
// peak memory of the process from the copy on. The comparison is the cost of creating the same
// files: once the last round's folder is removed (not timed), its documents' sub-folders, names
// and sizes are made again by as many threads as the run has writers, each file opened, written
// whole and closed, as the writers do.
// Without --data a register of 10,000 households is generated in a temporary folder. The
// folder given is copied first: the run writes its table and log line there. With --out the
// run's export folder "RAN_<ddMMyyyy>" is made in DIR and kept, with the run's list of the
// documents it left out as DIR/EroriRAN.txt, so that its documents can be checked afterwards
// (bench/check_national_export.py EXPORT_DIR --data DATA --year 2017 --errors DIR/EroriRAN.txt).
#include "bench/gen/generator.h"
#include "bench/gen/nativecopy.h"
#include "bench/gen/result.h"
#include "platform/ui/messagewindow.h"
#include "platform/shell/shell.h"
#include "platform/sql/sql.h"
#include "reports/nationalregister/exportrun.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct FolderShell : shell::Shell {
    QString folder;
    QString opened;   // the last file the run opened (its EroriRAN list)
    QString chooseFolder(const QString&, const QString&) override { return folder; }
    bool open(const QString& path, const QString&) override
    {
        opened = path;
        return true;
    }
};

// Creates again the files the folder holds (their sizes, any bytes), the folder removed first
// and the disk given what was pending; seconds to create them, or -1 when the folder cannot go
// or a file cannot be written (a comparison that wrote less would flatter nothing).
double createSameFiles(const QString& folder)
{
    struct File {
        QString path;
        qint64 size;
    };
    std::vector<File> files;
    QStringList folders{folder};
    for (QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories); it.hasNext();) {
        const QFileInfo fi = it.nextFileInfo();
        if (fi.isDir())
            folders << fi.absoluteFilePath();
        else
            files.push_back({fi.absoluteFilePath(), fi.size()});
    }
    if (!QDir(folder).removeRecursively())
        return -1;
    ::sync();
    const int threads = TStatistica::WriterThreads();
    QElapsedTimer t;
    t.start();
    for (const QString& f : folders)
        QDir().mkpath(f);
    std::atomic<bool> failed{false};
    std::vector<std::thread> writers;
    for (int k = 0; k < threads; ++k) {
        writers.emplace_back([&files, &failed, k, threads] {
            QByteArray bytes;
            for (size_t i = size_t(k); i < files.size(); i += size_t(threads)) {
                bytes.fill('x', files[i].size);
                QFile f(files[i].path);
                if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
                    failed = true;
            }
        });
    }
    for (std::thread& w : writers)
        w.join();
    return failed ? -1 : t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The services tell and ask through the windows, as in the program.
    ui::WindowsServiceUi windowsUi;
    serviceui::setCurrent(&windowsUi);
    const QStringList args = app.arguments();
    const QString given = reggen::dataFolderArgument(args);
    const int count = reggen::countArgument(args, QStringLiteral("--count"), 10000);
    const int runs = reggen::countArgument(args, QStringLiteral("--runs"), 2);
    const qsizetype outAt = args.indexOf(QStringLiteral("--out"));
    const QString kept = outAt >= 0 && outAt + 1 < args.size() ? QDir(args[outAt + 1]).absolutePath() : QString();

    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString data = work.path() + QStringLiteral("/Data");
    try {
        reggen::copiedOrGenerated(given, data, 10000);
        // The generator leaves the entities' address codes empty: give them one of the commune.
        sql::Database::instance().exec(QStringLiteral("UPDATE ") + sql::quotedTable(data + QStringLiteral("/Identificare.dbf")) +
                                           QStringLiteral(" SET SIRUTA3=?, SIRUTAR=?"),
                                       {QStringLiteral("135039"), QStringLiteral("135039")});
        // The program prepares the register's indexes as the data folder opens, before any window
        // (not timed): the run meets them ready, as the clerk's export does.
        reggen::preparedAsAtStartup(data);
        reggen::StartupRoles host;
        host.ProgDir = work.path();
        host.DataDir = data;
        host.WinDir = work.path();
        host.TempDir = work.path() + QStringLiteral("/Temp/TmpRA");
        host.Workstation = QStringLiteral("BENCH");
        host.Identity = TownHall::Load(host);
        const QString size = QString::number(reggen::householdCount(data));

        FolderShell desk;
        desk.folder = kept.isEmpty() ? work.path() + QStringLiteral("/out") : kept;
        QDir().mkpath(desk.folder);
        shell::setCurrent(&desk);
        const QString exportDir = desk.folder + QStringLiteral("/RAN_") + host.Now().date().toString(QStringLiteral("ddMMyyyy"));
        TStatistica run(host, host);
        run.Year = QStringLiteral("2017");
        reggen::resetPeakMemory();
        std::vector<double> rounds;
        QElapsedTimer t;
        for (int round = 0; round < runs; ++round) {
            // An export folder kept from an earlier run or round is removed first, not timed.
            if (QFileInfo::exists(exportDir) && !QDir(exportDir).removeRecursively()) {
                std::fprintf(stderr, "cannot remove %s\n", qPrintable(exportDir));
                return 1;
            }
            ::sync();   // what the copy or the round before left pending is on disk
            nativecopy::evict(data);   // and the register is read from it
            TErori::ScriptScope script;
            TErori::Instance().Answer(TErori::mrYes);   // "Continuam ?"
            TErori::Instance().Answer(TErori::mrOk);
            t.start();
            run.ExportRan();
            rounds.push_back(t.nsecsElapsed() / 1e9);
            const auto& shown = TErori::Instance().Shown();
            if (shown.size() != 2 || !shown.back().text.startsWith(QStringLiteral("\rExportul a fost realizat"))) {
                std::fprintf(stderr, "the run did not finish: %s\n", shown.isEmpty() ? "" : qPrintable(shown.back().text));
                return 1;
            }
            std::fprintf(stderr, "documents left out: %d\n", run.RefusedCount());
            if (!kept.isEmpty() && !desk.opened.isEmpty()) {
                QFile::remove(kept + QStringLiteral("/EroriRAN.txt"));
                QFile::copy(desk.opened, kept + QStringLiteral("/EroriRAN.txt"));
            }
        }
        reggen::Comparison created;
        created.peakMB = reggen::peakMemoryMB();
        if (kept.isEmpty())
            created.first = created.best = createSameFiles(exportDir);
        reggen::printFirstAndBest(QStringLiteral("export run (checks, folders, run table)"), size, rounds, created);

        run.ExportDir = work.path() + QStringLiteral("/docs");
        run.InitDocumentIds();
        // The identification and members passes alone, one document per household, and the
        // passes with several records per household.
        const QStringList several{QStringLiteral("CAP2b"),  QStringLiteral("CAP11"),  QStringLiteral("CAP12"),
                                  QStringLiteral("CAP13"),  QStringLiteral("CAP14"),  QStringLiteral("CAP15a"),
                                  QStringLiteral("CAP15b"), QStringLiteral("CAP16")};
        bool identification = true;
        for (const auto& pass : TStatistica::Passes()) {
            identification = identification && pass.Run && QLatin1String(pass.Code) != QLatin1String("CAP2a");
            if (!identification && !several.contains(QLatin1String(pass.Code)))
                continue;
            t.restart();
            pass.Run(run);
            run.FinishWrites();
            const int made = int(QDir(run.ExportDir + QLatin1Char('/') + QLatin1String(pass.Code)).entryList(QDir::Files).size());
            reggen::printResult(QStringLiteral("pass %1").arg(QLatin1String(pass.Code)), QStringLiteral("%1 documents").arg(made),
                                t.nsecsElapsed() / 1e9);
        }
        const QString folder = run.ChapterFolder(QStringLiteral("CAP2a"));
        run.InitDocumentIds();
        t.restart();
        for (int i = 1; i <= count; ++i) {
            pugi::xml_node household = TStatistica::AddElement(run.NewDocument(), "gospodarie");
            TStatistica::SetAttribute(household, "identificator", QString::number(i));
            pugi::xml_node chapter = TStatistica::ChapterElement(run.YearElement(household), QStringLiteral("CAP2a"),
                                                                 QStringLiteral("Terenuri aflate în folosinţă"));
            for (int row = 1; row <= 18; ++row) {
                pugi::xml_node r = TStatistica::AddElement(chapter, "rand");
                TStatistica::SetAttribute(r, "codRand", QString::number(row));
                TStatistica::SetAttribute(TStatistica::AddElement(r, "nrARI"), "value", QStringLiteral("12.5"));
            }
            run.SaveXml(folder + QLatin1Char('/') + QString::number(i) + QStringLiteral(".xml"));
        }
        const double docs = t.nsecsElapsed() / 1e9;
        reggen::printResult(QStringLiteral("%1 documents begun and saved").arg(count), QStringLiteral("%1 documents").arg(count), docs);
        shell::setCurrent(nullptr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
