// An address as one SQL expression over an address block of Identificare (alias I).
#pragma once
#include <QString>

namespace addresssql {

// "<prefix><trimmed value> " when the column's trimmed value is not empty, else ''.
QString part(const char* prefix, const QString& column);

// The street part: "str." is left out when the street already begins with its kind
// ("STR. TEIULUI", "BD. UNIRII"), so the kind is never written twice.
QString street(const QString& column);

// The parts of one address block (county and locality only where asked), right-trimmed: an
// empty block gives ''.
QString address(const QString& block, bool county, bool locality);

} // namespace addresssql
