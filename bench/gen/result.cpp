/*
 * Gives the benchmarks a register to work on and one form for their figures. A run takes its
 * arguments, gets a folder that is read in place, copied, linked or generated, has the indexes
 * prepared and waited for, and then prints its timings. All result rows go through printResult, so
 * their format is set in one place. Peak memory comes from Linux's /proc and covers the whole
 * process since its start or the last reset.
 */
#include "bench/gen/result.h"

#include "platform/sql/sql.h"

#include "bench/gen/generator.h"
#include "core/tablecreation.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/sysfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

#include <cstdio>


namespace reggen {

QString dataFolderArgument(const QStringList& arguments)
{
    // A "--data" that ends the line, with no folder after it, counts as not given.
    const qsizetype at = arguments.indexOf(QStringLiteral("--data"));
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : QString();
}

int countArgument(const QStringList& arguments, const QString& name, int fallback)
{
    // Text that is not a number converts to 0 and so gives 1, not the fallback; the fallback is
    // for a missing name or value.
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? std::max(1, arguments[at + 1].toInt()) : fallback;
}

QString givenOrGenerated(const QString& given, const QString& scratch, int households)
{
    // A given register is used where it lies, not copied; a benchmark that writes needs
    // copiedOrGenerated instead.
    if (!given.isEmpty())
        return given;
    Options o;
    o.households = households;
    o.folder = scratch + QStringLiteral("/gen");
    std::fprintf(stderr, "generating %d households...\n", o.households);
    generateRegister(o);
    return o.folder;
}

void copiedOrGenerated(const QString& given, const QString& folder, int households)
{
    QDir().mkpath(folder);
    if (given.isEmpty()) {
        Options o;
        o.households = households;
        o.folder = folder;
        std::fprintf(stderr, "generating %d households...\n", o.households);
        generateRegister(o);
        return;
    }
    // Subfolders are not copied. QFile::copy does not overwrite, so a file of the same name
    // already in folder ends in the exception.
    for (const QFileInfo& fi : QDir(given).entryInfoList(QDir::Files))
        if (!QFile::copy(fi.absoluteFilePath(), folder + QLatin1Char('/') + fi.fileName()))
            throw std::runtime_error("cannot copy " + given.toStdString());
}

void syncFiles(const QString& folder)
{
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files)) {
        // A file that cannot be opened for writing is passed over, and subfolders are not entered.
        const int fd = sysfile::open(sysfile::path(fi.absoluteFilePath()).constData(), O_RDWR);
        if (fd >= 0) {
            sysfile::fsync(fd);
            sysfile::close(fd);
        }
    }
}

// The links are symbolic, so writing to a table through folder changes the one in data. Index
// files beside the tables, such as "Cap1.dbf.index", are not linked, as their suffix is "index".
void linkedTables(const QString& data, const QString& folder)
{
    QDir().mkpath(folder);
    for (const QFileInfo& fi : QDir(data).entryInfoList(QDir::Files)) {
        const QString suffix = fi.suffix().toLower();
        if (suffix != QLatin1String("dbf") && suffix != QLatin1String("set"))
            continue;
        if (!QFile::link(fi.absoluteFilePath(), folder + QLatin1Char('/') + fi.fileName()))
            throw std::runtime_error("cannot link " + fi.absoluteFilePath().toStdString());
    }
}

void preparedAsAtStartup(const QString& folder)
{
    // The preparation goes on in the background after this returns; without the wait below, its
    // remainder would fall into the next timing.
    PrepareRegisterIndexes(folder);
    sql::Database::instance().waitForPreparedIndexes();
}

void prepareStartupIndexes(const QString& folder, const QStringList& tableNames)
{
    QStringList tables;
    for (const QString& name : tableNames)
        tables << folder + QLatin1Char('/') + name;
    sql::Database::instance().prepareIndexes(tables, {QStringLiteral("IDID"), QStringLiteral("ANUL"), QStringLiteral("IDVOL")});
    sql::Database::instance().waitForPreparedIndexes();
}

void printLookUpBehindOpening(const QString& folder, const QString& table, const QStringList& startupTables,
                              const QString& opening, const QString& lookUpName, const QString& size,
                              const std::function<void()>& open, const std::function<double()>& lookUp)
{
    sql::Database& db = sql::Database::instance();
    // Named after the resolved table file, so that the removal below meets the file really in use.
    const QString sideFile = dbf::resolveTableFile(folder + QLatin1Char('/') + table) + QStringLiteral(".index");
    const char* const source[] = {"built from the table", "read from the file beside it"};
    // The order matters: the passes of the first round remove the index file and build it anew,
    // and the second round reads what they left.
    for (int fromFile = 0; fromFile < 2; ++fromFile) {
        // At once first: the build that follows writes the file the next round reads.
        double atOnce = 0, ready = 0, afterwards = 0;
        for (bool waited : {false, true}) {
            if (!fromFile)
                QFile::remove(sideFile);
            db.reset();
            // Done before the timer starts, so the start-up's own indexes are not counted in the
            // opening's figures.
            prepareStartupIndexes(folder, startupTables);
            QElapsedTimer t;
            t.start();
            open();
            if (waited) {
                db.waitForPreparedIndexes();
                // Counted from before open, so the opening itself is included; the look-up after
                // it returns its own seconds.
                ready = t.nsecsElapsed() / 1e9;
                afterwards = lookUp();
            } else {
                atOnce = lookUp();
                // Lets the build finish, so that it does not run on into the next pass, which may
                // remove the file and resets the database.
                db.waitForPreparedIndexes();
            }
        }
        const QString from = QLatin1String(source[fromFile]);
        printResult(QStringLiteral("index ready behind the %1, %2").arg(opening, from), size, ready);
        printResult(QStringLiteral("%1 once the index is ready (%2)").arg(lookUpName, from), size, afterwards);
        printResult(QStringLiteral("%1 at the %2 (index %3)").arg(lookUpName, opening, from), size, atOnce);
    }
}

int householdCount(const QString& folder)
{
    const QString file = dbf::resolveTableFile(folder + QStringLiteral("/Identificare.dbf"));
    // A missing table is an expected case here and gives 0 instead of an exception from open.
    if (!dbf::tableFileExists(file))
        return 0;
    return int(dbf::Table::open(file)->recordCount());
}

void printResult(const QString& operation, const QString& size, double oursSeconds,
                 double comparisonSeconds)
{
    const QByteArray comparison =
        comparisonSeconds < 0 ? QByteArray("-") : QByteArray::number(comparisonSeconds, 'f', 6);
    std::printf("RESULT\t%s\t%s\t%.6f\t%s\n", operation.toUtf8().constData(), size.toUtf8().constData(),
                oursSeconds, comparison.constData());
    // Standard output into a pipe is buffered in blocks; flushing keeps the rows already printed
    // if a later step crashes.
    std::fflush(stdout);
}

void resetPeakMemory()
{
    // Writing 5 here makes Linux set the peak back to the present resident size. Where the file
    // cannot be opened nothing happens, and the peak still counts from the start of the process.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

double peakMemoryMB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The line reads like "VmHWM: 123456 kB"; the first word after the label, divided by 1024,
    // gives 120.6 MB. The file is read whole because /proc files report a size of 0.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

void printFirstAndBest(const QString& operation, const QString& size, const std::vector<double>& rounds)
{
    if (rounds.empty())
        return;
    // One run is one row: its first and its best are the same figure.
    if (rounds.size() == 1) {
        printResult(operation + QStringLiteral(", one run"), size, rounds.front());
    } else {
        printResult(operation + QStringLiteral(", first run"), size, rounds.front());
        printResult(operation + QStringLiteral(", best run"), size, *std::min_element(rounds.begin(), rounds.end()));
    }
    std::printf("peak memory %s: %.1f MB\n", operation.toUtf8().constData(), peakMemoryMB());
    std::fflush(stdout);
}

// With a single round only the comparison's first figure is printed. The peak is read now only if
// the caller passed none, and would then include a comparison run in this process.
void printFirstAndBest(const QString& operation, const QString& size, const std::vector<double>& rounds,
                       const Comparison& comparison)
{
    if (rounds.empty())
        return;
    if (rounds.size() == 1) {
        printResult(operation + QStringLiteral(", one run"), size, rounds.front(), comparison.first);
    } else {
        printResult(operation + QStringLiteral(", first run"), size, rounds.front(), comparison.first);
        printResult(operation + QStringLiteral(", best run"), size, *std::min_element(rounds.begin(), rounds.end()),
                    comparison.best);
    }
    std::printf("peak memory %s: %.1f MB\n", operation.toUtf8().constData(),
                comparison.peakMB >= 0 ? comparison.peakMB : peakMemoryMB());
    std::fflush(stdout);
}

// To be called before the dialog is run: exec blocks the caller, and the timer then fires from the
// dialog's own event loop. As a child of the dialog, the timer goes with it even if it is never
// shown.
void chooseFileWhenShown(QFileDialog* dialog, const QString& file)
{
    auto* timer = new QTimer(dialog);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, dialog, [dialog, file, timer] {
        if (!dialog->isVisible())
            return;
        // Stopped first, so that it cannot fire again while accept runs; deleted later because
        // this is its own signal being handled.
        timer->stop();
        timer->deleteLater();
        // The object name of the name edit in Qt's own file dialog; a system dialog has no such
        // child to fill.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(file);
        // accept is protected in QFileDialog but public in QDialog; being virtual, the call still
        // runs the file dialog's version.
        static_cast<QDialog*>(dialog)->accept();
    });
    timer->start();
}

int printFailure()
{
    try {
        // Throws the exception being handled again to sort it by type. With none active this would
        // end the program, and one of another type passes on to the caller.
        throw;
    } catch (const sql::SqlError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
    } catch (const dbf::Error& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return 1;
}

} // namespace reggen
