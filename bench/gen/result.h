#pragma once
// The small shared part of the benchmarks' convention (bench/README.md): the optional
// "--data DIR" argument and the RESULT lines the suite collects.
#include <QString>
#include <QStringList>

namespace reggen {

// The folder after "--data" among the program's arguments; empty when not given.
QString dataFolderArgument(const QStringList& arguments);

// The number of households of a data folder (records of its identification table), for the
// size column; 0 when the folder holds no register.
int householdCount(const QString& folder);

// Prints "RESULT<TAB>operation<TAB>size<TAB>ours<TAB>comparison" on standard output and
// flushes it; a negative comparison prints "-".
void printResult(const QString& operation, const QString& size, double oursSeconds,
                 double comparisonSeconds = -1);

} // namespace reggen
