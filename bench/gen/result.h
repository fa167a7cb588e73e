#pragma once
// The small shared part of the benchmarks' convention (bench/README.md): the optional
// "--data DIR" argument and the RESULT lines the suite collects.
#include "core/actionlog.h"
#include "core/routines.h"
#include "core/settings.h"
#include "core/tablecreation.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QFileDialog;

namespace reggen {

// The start-up window's roles (settings, routines, tables, log) without the window.
class StartupRoles : public virtual TForm1Settings, public TForm1Routines, public TForm1Tables, public TForm1Log {};

// The folder after "--data" among the program's arguments; empty when not given.
QString dataFolderArgument(const QStringList& arguments);

// The whole number after name among the arguments (at least 1); fallback when not given.
int countArgument(const QStringList& arguments, const QString& name, int fallback);

// The register to measure: given when not empty, else one of `households` generated (seed 1)
// into scratch + "/gen", with a line on standard error while it is made.
QString givenOrGenerated(const QString& given, const QString& scratch, int households);

// A register the benchmark may write: the files of given copied into folder, or, when given is
// empty, `households` generated there (seed 1). Throws std::runtime_error when a copy fails.
void copiedOrGenerated(const QString& given, const QString& folder, int households);

// Every file of folder on disk (fsync): a copy just made then no longer waits in the page cache
// to be written out while the operation after it is timed.
void syncFiles(const QString& folder);

// A register the benchmark reads but whose folder receives other files (templates, reports):
// every table and the settings of `data` linked into folder. Throws std::runtime_error when
// a link cannot be made.
void linkedTables(const QString& data, const QString& folder);

// What the start-up does once the data folder is open (`PrepareRegisterIndexes`), for the tables
// named (e.g. "Cap1.dbf"): their IDID, ANUL and IDVOL indexes built or read from the index files
// beside them, waited for. The folder receives the index files: give it a linked or copied one.
void prepareStartupIndexes(const QString& folder, const QStringList& tableNames);
// The register's indexes prepared as the program prepares them once the data folder is open
// (`PrepareRegisterIndexes`), waited for: an operation measured after it meets them held.
void preparedAsAtStartup(const QString& folder);

// A look-up whose index a window asks for as it opens (built behind): for the index built from
// the table (the file beside Table removed first) and then read from that file, each on a fresh
// connection after the start-up's preparation of startupTables, the window opened by open, and
// the look-up timed once the index is ready ("ready" after the opening: how long the clerk must
// at least take) and right at the opening (it waits for what is left of the build). Prints
// "<what> ready behind <opening>, built from the table / read from the file beside it" and the
// two look-ups as "<lookUpName> once the index is ready (...)" and "... at the opening (...)".
void printLookUpBehindOpening(const QString& folder, const QString& table, const QStringList& startupTables,
                              const QString& opening, const QString& lookUpName, const QString& size,
                              const std::function<void()>& open, const std::function<double()>& lookUp);

// The number of households of a data folder (records of its identification table), for the
// size column; 0 when the folder holds no register.
int householdCount(const QString& folder);

// Prints "RESULT<TAB>operation<TAB>size<TAB>ours<TAB>comparison" on standard output and
// flushes it; a negative comparison prints "-".
void printResult(const QString& operation, const QString& size, double oursSeconds,
                 double comparisonSeconds = -1);

// Peak resident memory of this process (VmHWM), in MB; resetPeakMemory starts it again from
// what is resident now, so that an operation's peak is not a generator's before it.
void resetPeakMemory();
double peakMemoryMB();

// Prints the first and the best of a benchmark's rounds ("<operation>, first run" and
// "<operation>, best run"; a single round is "<operation>, one run") and the peak memory line
// "peak memory <operation>: N MB".
void printFirstAndBest(const QString& operation, const QString& size, const std::vector<double>& rounds);

// The same with the comparison's first and best beside ours' (the comparison measured once
// gives the same figure for both), and the peak memory taken before the comparison ran.
struct Comparison {
    double first = -1, best = -1;
    double peakMB = -1;
};
void printFirstAndBest(const QString& operation, const QString& size, const std::vector<double>& rounds,
                       const Comparison& comparison);

// Prints the message of what a benchmark threw (a register error, a table error or any other)
// on standard error; 1, for main to return. Called from a catch (...) block.
int printFailure();

// Answers the file dialog as soon as it shows: its name edit filled with file, accepted, as an
// operator choosing that file would.
void chooseFileWhenShown(QFileDialog* dialog, const QString& file);

} // namespace reggen
