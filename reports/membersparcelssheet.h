// membersparcels: the cell rules of the members and parcels import
#pragma once
// The import itself is TStatistica::ImportMembersParcelsSheet (reports/membersparcelssheet.cpp):
// one sheet row per parcel, each repeating its household's volume, position, holder and member
// list. These are the rules it applies to single cells, kept apart to be tested alone.
#include <QString>

#include <vector>

namespace membersparcels {

// One entry of the member list: the name and the personal code that ends it.
struct Member {
    QString Name;
    QString Code;
};
// Entries separated by ";": the trailing run of digits is the code, the text before it,
// trimmed, the name. Entries before a ";" are trimmed first, the last one is not. Entries
// with neither name nor code (an empty list, text after a final ";") are left out.
std::vector<Member> SplitMembers(const QString& List);

// Block and parcel numbers of a location such as "T 12 P 3/1": after the first "T" the
// blanks, ".", "/" and digits that follow (blanks left out); then the same after the first
// "P" of what remains.
struct Location {
    QString NrTarla;
    QString NrParc;
};
Location ParseLocation(const QString& Text);

// The register's land category of the other program's code: the number its first two
// characters form (1 when none), 7, 9, 11, 14 and 15 becoming 5, 6, 7, 9 and 10.
int LandCategory(const QString& Cell);

// The deed: a whole number other than 0 is a title deed's number; any other text names it.
struct Deed {
    QString Act;
    QString NrAct;
};
Deed DeedOf(const QString& Cell);

// A cell read as a whole number; 0 when it is not one.
qint64 WholeNumber(const QString& Cell);

} // namespace membersparcels
