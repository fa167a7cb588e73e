// The chapter passes of the national-register export; Passes() lists them in run order.
#pragma once

#include "reports/nationalregister/exportrun.h"

#include <QString>

#include <pugixml.hpp>

#include <functional>

namespace ranpasses {

// Households of natural persons (types 1 and 2): addresses, position, head with its code.
void Cap0_12(TStatistica& s);
// Legal entities and subunits (types 3 and 4): addresses, entity, legal representative.
void Cap0_34(TStatistica& s);
// Members of the households of types 1 and 2 in the working year.
void Cap1(TStatistica& s);
// A member's personal code as the export writes it: the head (row 1) carries the code CAP0_12
// gave it in this run, any other member (or a head of a run without CAP0_12) its stored code.
QString MemberCode(const TStatistica& s, qlonglong Household, qlonglong Row, const QString& Stored);
// A table chapter ("2a", "3" .. "10b"): every row of the household's record of the working year.
void TableChapterPass(TStatistica& s, const QString& Code);
// Parcels of the working year lying in the unit, one element each.
void Cap2b(TStatistica& s);
// Buildings with an area in the working year's column.
void Cap11(TStatistica& s);
// Producer certificates and succession notices: every record, whatever the year.
void Cap12(TStatistica& s);
void Cap13(TStatistica& s);
// Sale offers (pre-emption right): every record, whatever the year.
void Cap14(TStatistica& s);
// Lease and concession contracts, from the giver's rows (15a) and the receiver's (15b).
void Cap15a(TStatistica& s);
void Cap15b(TStatistica& s);
// Special mentions: the household's pieces joined in order, one element.
void Cap16(TStatistica& s);

// The frame of the record chapters: every non-cancelled household's records of the table in
// the order of the id column, one document per household.
void RecordListPass(TStatistica& s, const QString& Code, const char* File, const char* Id, const QString& Title,
                    std::function<void(TStatistica&, pugi::xml_node, const TStatistica::ChapterRow&)> Row);
// A stored date with the clock time at which it is written (the clock read once per call).
QString DateNowText(TStatistica& s, const TStatistica::ChapterRow& Row, const char* Column);
// A stored number in the general format; empty when nothing is stored.
QString NumberOrEmpty(const TStatistica::ChapterRow& Row, const char* Column);
// The stored text as read, or Empty when it is blank.
QString TextOr(const QString& Stored, const char* Empty);

} // namespace ranpasses
