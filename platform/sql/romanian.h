// sql (Romanian text): case mapping of the Romanian letters and the RO collation for the SQL engine.
#pragma once
// Romanian text rules for the SQL engine: case mapping of the Romanian letters and the
// collation "RO" (a < ă < â, i < î, s < ş, t < ţ; comma-below and cedilla forms equal).
#include <QString>
#include <QStringView>

struct sqlite3;

namespace sql {

// <0, 0, >0 like strcmp; letters compare without regard to case first, then lower case first.
int compareRomanian(QStringView a, QStringView b);

// Installs UPPER, LOWER and the collation RO on a connection.
void registerRomanian(sqlite3* db);

} // namespace sql
