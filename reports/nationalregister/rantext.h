// rantext: the text routines of the national-register export (names, words, numbers, codes).
#pragma once
// Small pure routines the chapter passes share; none of them touches a table or a file.
//
//   rantext::ContainsWord("SRL", "AGRO S.R.L.")   -> true (punctuation inside the word ignored)
//   rantext::LegalForm("FERMA S.A.")              -> "SA"
//   rantext::NumberText(0.07)                     -> "0.07"
#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

namespace rantext {

// The personal code written for a person whose code the register does not hold.
inline constexpr char PlaceholderCnp[] = "5050505050500";
// Romania in the numeric country codes the national register uses for addresses.
inline constexpr char RomaniaCountryCode[] = "642";

// The text without leading and trailing blanks and control characters; "." when nothing is left.
QString TrimOrDot(const QString& Text);

// The text's whole number written back as decimal digits ("012" -> "12"); "0" when the text,
// trimmed, is not a whole number of the 32-bit range.
QString IntText(const QString& Text);

// A SIRUTA code in the one form every check and look-up of the export uses: trimmed, as a
// whole number (" 054975" -> "54975"; not a number -> "0").
QString SirutaKey(const QString& Code);

// Whole-word test that ignores case and the punctuation inside the word: a word character is
// an ASCII letter or digit, anything else separates.
bool ContainsWord(const QString& Word, const QString& Text);
// The same test of one text against many words, the text cased once.
class WordText {
public:
    explicit WordText(const QString& Text);
    bool Contains(const QString& Word) const;
private:
    QString m_text;
};

// Splits a person's name written surname first: "POPESCU I. ION" -> POPESCU, ION, I.
void SplitPersonName(const QString& Name, QString& Surname, QString& FirstName, QString& Initial);

// The holder names of a parcel, each closed by ";" ("POPESCU ION; DINU MARIA;"); a last name
// without its ";" counts too, blank names do not.
QStringList HolderNames(const QString& Holders);

// A stored date with a time of day: "2016-05-12T00:00:00"; an empty date is 30.12.1899.
QString DateTimeText(const QDate& Date, const QTime& Time);

// A legal representative's name, surname first: the surname (before the first blank), the
// father's initial (a word with a dot, or a first word of one or two characters) and the
// first names left. "POPESCU I. ION" -> POPESCU, ION, I; "POPESCU" -> ".", POPESCU, ".".
// Empty parts come back as ".".
void RepresentativeName(const QString& Name, QString& Surname, QString& FirstName, QString& Initial);

// A member's first names and father's initial: a first word of one or two characters of
// FirstNames is the initial, unless Init is filled. Empty parts come back as ".".
void MemberFirstName(const QString& FirstNames, const QString& Init, QString& FirstName, QString& Initial);

// The kinship text of a member's code (1 to 5; a code that is not a whole number counts as 5).
QString KinshipText(const QString& Code);

// True when the text has the shape of a personal code the server takes: 13 digits.
bool PersonalCodeShape(const QString& Code);

// True when the trimmed text is a whole number above 0 (any length of digits).
bool PositiveWhole(const QString& Text);

// The code of a legal entity's form read from its name: the first of SNC, SCS, SA, SCA, PFA,
// II, IF found as a word, else "SRL".
QString LegalForm(const QString& EntityName);
// The form of a natural person's holding registered as a legal person: the first of PFA, II,
// IF found as a word in the holder's name, else "PFA".
QString PersonLegalForm(const QString& HolderName);

// General number format: at most 15 significant digits, "." as separator, no trailing zeros,
// "0" for zero.
QString NumberText(double Value);

// An area stored in square metres, written as its pair: the ares below the whole hectares
// (152525 -> "25.25", sign kept) and the whole hectares (152525 -> "15"), both truncated.
QString AresText(double SquareMetres);
QString HectaresText(double SquareMetres);
// The value truncated toward zero, as integer text.
QString WholeText(double Value);
// The value rounded to a whole number, halves away from zero (2.5 -> "3", -2.5 -> "-3").
qlonglong Rounded(double Value);
QString RoundedText(double Value);
// Blanks and control characters removed at both ends ("    - grau" -> "- grau").
QString TrimBlanks(const QString& Text);

} // namespace rantext
