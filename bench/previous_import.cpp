// The import of a previous edition's register of 10,000 households (years 2010-2014, that
// edition's layouts) into an empty data folder, with the rebuild of the volumes by street and
// number into volumes of 50: copy, year change, cancelled positions, emptying, rebuild and the
// final swap. Target: under 60 s and 300 MB at 50,000 households.
//
//   bench_previous_import [--households N] [--data DIR] [--previous DIR [--generate-only]] [--rounds N]
//
// With --data the previous edition holds as many households as that register (its size only).
// With --previous the previous edition's program folder DIR is used as it is (the import only
// reads it); when "DIR.done" is missing it is generated there first (not timed) and the mark
// written, so that one generation serves every later run. Without it the previous edition is
// generated in a temporary folder each run (not timed). Each round imports into a fresh folder;
// the first and the best round are reported with the peak memory (VmHWM). Compared with native
// SQLite inserting the same rows (those of every table the first round's import wrote, copied
// untimed into a staging file) into the same tables, empty, with the key indexes our start-up
// prepares, each row bound, in one durable transaction. Both sides start cold.
#include "bench/gen/nativecopy.h"
#include "bench/gen/previousedition.h"
#include "bench/gen/result.h"
#include "core/ini.h"
#include "platform/ui/messagewindow.h"
#include "maintenance/previousimport.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/sql.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {

QString stringArgument(const QStringList& arguments, const QString& name)
{
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : QString();
}

// The previous edition's program folder: `shared` as it is when its mark stands, generated
// there (and marked) when not, or generated into `scratch` when no shared folder is given.
QString previousEdition(const QString& shared, const QString& scratch, int households)
{
    const QString folder = shared.isEmpty() ? scratch : QDir(shared).absolutePath();
    const QString mark = folder + QStringLiteral(".done");
    if (!shared.isEmpty() && QFileInfo::exists(mark)) {
        std::fprintf(stderr, "previous edition: %s\n", qPrintable(folder));
        return folder;
    }
    if (!shared.isEmpty() && QFileInfo::exists(folder))
        throw std::runtime_error(folder.toStdString() + " exists without its mark: remove it or wait for its generation");
    QElapsedTimer gen;
    gen.start();
    reggen::PreviousEditionOptions o;
    o.households = households;
    o.programFolder = folder;
    const auto made = reggen::generatePreviousEdition(o);
    std::fprintf(stderr, "previous edition of %d households (%d volumes, %d cancelled) made in %.1f s\n",
                 made.households, made.volumes, made.cancelled, gen.nsecsElapsed() / 1e9);
    if (!shared.isEmpty()) {
        QFile done(mark);
        if (!done.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write " + mark.toStdString());
    }
    return folder;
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
    const QString given = reggen::dataFolderArgument(app.arguments());
    const int households = given.isEmpty() ? reggen::countArgument(app.arguments(), QStringLiteral("--households"), 10000)
                                           : reggen::householdCount(given);
    const int rounds = reggen::countArgument(app.arguments(), QStringLiteral("--rounds"), 1);
    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    try {
        const QString old = previousEdition(stringArgument(app.arguments(), QStringLiteral("--previous")),
                                            work.path() + QStringLiteral("/old"), households);
        if (app.arguments().contains(QStringLiteral("--generate-only")))
            return 0;
        std::vector<double> times;
        const QString staging = work.path() + QStringLiteral("/staging.sqlite"), native = work.path() + QStringLiteral("/native.sqlite");
        std::vector<nativecopy::Table> written;
        reggen::Comparison comparison;
        nativecopy::evict(old);
        for (int round = 0; round < rounds; ++round) {
            reggen::StartupRoles roles;
            roles.ProgDir = work.path() + QStringLiteral("/new%1").arg(round);
            roles.DataDir = roles.ProgDir + QStringLiteral("/Data");
            roles.TempDir = roles.ProgDir + QStringLiteral("/Temp/TmpRA");
            roles.WinDir = work.path() + QStringLiteral("/win");
            roles.Workstation = QStringLiteral("BENCH");
            QDir().mkpath(roles.DataDir);
            QDir().mkpath(roles.WinDir);
            roles.CreateTables();
            IniFile(roles.MachineSettingsFile()).WriteString(QStringLiteral("43"), QStringLiteral("CALE"), old);

            TPreviousImport import(roles, roles);
            import.AskChoice = [](PreviousImportChoice& c) {
                c.Reorder = true;
                c.Order = 1;
                c.PositionsPerVolume = 50;
                return true;
            };
            TErori::ScriptScope script;
            TErori::Instance().Answer(TErori::mrOk);
            reggen::resetPeakMemory();
            const QDateTime started = QDateTime::currentDateTime();
            QElapsedTimer t;
            t.start();
            const bool ok = import.ImportPreviousRegister();
            const double seconds = t.nsecsElapsed() / 1e9;
            comparison.peakMB = reggen::peakMemoryMB();
            for (const auto& m : TErori::Instance().Shown())
                std::fprintf(stderr, "%s: %s\n", qPrintable(m.title), qPrintable(QString(m.text).replace('\r', ' ')));
            if (!ok)
                return 1;
            const qint64 volumes = sql::Database::instance()
                                       .scalar(QStringLiteral("SELECT COUNT(*) FROM ") +
                                               sql::quotedTable(dbf::resolveTableFile(roles.DataDir + QStringLiteral("/Volume.dbf"))))
                                       .toLongLong();
            std::fprintf(stderr, "imported in %.3f s: %d households, %lld new volumes; peak memory (VmHWM) %.1f MB\n", seconds,
                         reggen::householdCount(roles.DataDir), volumes, reggen::peakMemoryMB());
            times.push_back(seconds);
            sql::Database::instance().reset();
            // The rows the import wrote, for the comparison.
            if (round == 0) {
                written = nativecopy::loadWrittenTables(roles.DataDir, staging, started);
                nativecopy::createEmpty(written, native);
            }
            QDir(roles.ProgDir).removeRecursively();
        }
        qint64 rows = 0;
        comparison.first = comparison.best = nativecopy::timedInsert(staging, native, written, &rows);
        std::printf("native SQLite: %lld rows into %zu tables in %.3f s (%s)\n", rows, written.size(), comparison.first,
                    qPrintable(nativecopy::rowCounts(staging, written)));
        reggen::printFirstAndBest(QStringLiteral("previous-edition import with volume rebuild"), QString::number(households),
                                  times, comparison);
    } catch (...) {
        return reggen::printFailure();
    }
    return 0;
}
