// PersonSurname, PersonInitial, PersonFirstNames, SurnameOf, InitialOf, FirstNamesOf: a name
// written as surname, optional initial and first names, taken apart
#pragma once
// Two families of the same split: the members and parcels import uses the Person* routines,
// the household-head list imports the *Of routines. Surname and initial agree; the first
// names differ (see each). Upper and lower case touch the letters a to z only, so letters
// with diacritics stay as written.
#include <QString>

// The first word, trimmed and upper-cased (the whole text when it has no blank).
QString PersonSurname(const QString& Name);
// The second word without one final ".", upper-cased, when the name has a third word and the
// second is shorter than 3 characters; else empty.
QString PersonInitial(const QString& Name);
// A two-word name: the second word in capitals. Longer: everything after the second word
// (at most 120 characters), lower-cased, its first character upper-cased.
QString PersonFirstNames(const QString& Name);

QString SurnameOf(const QString& Name);   // as PersonSurname
QString InitialOf(const QString& Name);   // as PersonInitial
// The first names in lower case with leading characters other than letters dropped; the first character, the
// one after the first blank and the one after the first hyphen upper-cased (a hyphen at the
// end is dropped instead).
QString FirstNamesOf(const QString& Name);

namespace personnames {
// Upper and lower case of the letters a to z only.
QString AsciiUpper(const QString& Text);
QString AsciiLower(const QString& Text);
// Trimmed of blanks and control characters at both ends.
QString Trim(const QString& Text);
} // namespace personnames
