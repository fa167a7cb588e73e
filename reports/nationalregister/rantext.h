// rantext: the text routines of the national-register export (names, words, numbers, codes).
#pragma once
// Small pure routines the chapter passes share; none of them touches a table or a file.
//
//   rantext::ContainsWord("SRL", "AGRO S.R.L.")   -> true (punctuation inside the word ignored)
//   rantext::LegalForm("FERMA S.A.")              -> "SA"
//   rantext::NumberText(0.07)                     -> "0.07"
#include <QString>

namespace rantext {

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

// Splits a person's name written surname first: "POPESCU I. ION" -> POPESCU, ION, I.
void SplitPersonName(const QString& Name, QString& Surname, QString& FirstName, QString& Initial);

// The code of a legal entity's form read from its name: the first of SNC, SCS, SA, SCA, PFA,
// II, IF found as a word, else "SRL".
QString LegalForm(const QString& EntityName);

// General number format: at most 15 significant digits, "." as separator, no trailing zeros,
// "0" for zero.
QString NumberText(double Value);

} // namespace rantext
