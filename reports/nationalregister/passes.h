// The chapter passes of the national-register export; Passes() lists them in run order.
#pragma once

class QString;
class TStatistica;

namespace ranpasses {

// Households of natural persons (types 1 and 2): addresses, position, head with its code.
void Cap0_12(TStatistica& s);
// Legal entities and subunits (types 3 and 4): addresses, entity, legal representative.
void Cap0_34(TStatistica& s);
// Members of the households of types 1 and 2 in the working year.
void Cap1(TStatistica& s);
// A table chapter ("2a", "3" .. "10b"): every row of the household's record of the working year.
void TableChapterPass(TStatistica& s, const QString& Code);
// Parcels of the working year lying in the unit, one element each.
void Cap2b(TStatistica& s);
// Buildings with an area in the working year's column.
void Cap11(TStatistica& s);
// Producer certificates and succession notices: every record, whatever the year.
void Cap12(TStatistica& s);
void Cap13(TStatistica& s);

} // namespace ranpasses
