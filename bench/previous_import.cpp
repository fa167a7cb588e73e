// The import of a previous edition's register of 10,000 households (years 2010-2014, that
// edition's layouts) into an empty data folder, with the rebuild of the volumes by street and
// number into volumes of 50: copy, year change, cancelled positions, emptying, rebuild and the
// final swap. Target: under 2 minutes.
//
//   bench_previous_import [--households N] [--data DIR]
//
// With --data the previous edition holds as many households as that register (its size only).
//
// The previous edition is generated in a temporary folder each run (not timed).
#include "bench/gen/previousedition.h"
#include "bench/gen/result.h"
#include "core/ini.h"
#include "core/messagewindow.h"
#include "maintenance/previousimport.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/sql.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString given = reggen::dataFolderArgument(app.arguments());
    const int households = given.isEmpty() ? reggen::countArgument(app.arguments(), QStringLiteral("--households"), 10000)
                                           : reggen::householdCount(given);
    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    try {
        QElapsedTimer gen;
        gen.start();
        reggen::PreviousEditionOptions o;
        o.households = households;
        o.programFolder = work.path() + QStringLiteral("/old");
        const auto made = reggen::generatePreviousEdition(o);
        std::fprintf(stderr, "previous edition of %d households (%d volumes, %d cancelled) made in %.1f s\n",
                     made.households, made.volumes, made.cancelled, gen.nsecsElapsed() / 1e9);

        reggen::StartupRoles roles;
        roles.ProgDir = work.path() + QStringLiteral("/new");
        roles.DataDir = roles.ProgDir + QStringLiteral("/Data");
        roles.TempDir = roles.ProgDir + QStringLiteral("/Temp/TmpRA");
        roles.WinDir = work.path() + QStringLiteral("/win");
        roles.Workstation = QStringLiteral("BENCH");
        QDir().mkpath(roles.DataDir);
        QDir().mkpath(roles.WinDir);
        roles.CreateTables();
        IniFile(roles.MachineSettingsFile()).WriteString(QStringLiteral("43"), QStringLiteral("CALE"), o.programFolder);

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
        QElapsedTimer t;
        t.start();
        const bool ok = import.ImportPreviousRegister();
        const double seconds = t.nsecsElapsed() / 1e9;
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
        reggen::printResult(QStringLiteral("previous-edition import with volume rebuild"), QString::number(households),
                            seconds);
    } catch (const sql::SqlError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    } catch (const dbf::Error& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
