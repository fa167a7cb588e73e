/*
 * Cuts a typed name at its blanks and sets the case of the parts. The public routines keep no
 * state: each starts from the full name. Those for the initial and the first names go through
 * afterSurname, whose null result marks a one-word name and ends them with an empty text. Since
 * afterSurname returns capitals, the first names have to be lower-cased again before single
 * letters are raised.
 */
#include "reports/personnames.h"

namespace personnames {

QString AsciiUpper(const QString& Text)
{
    QString s = Text;
    for (QChar& c : s)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return s;
}

QString AsciiLower(const QString& Text)
{
    QString s = Text;
    for (QChar& c : s)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return s;
}

QString Trim(const QString& Text)
{
    int b = 0, e = Text.size();
    while (b < e && Text.at(b).unicode() <= 32)
        ++b;
    while (e > b && Text.at(e - 1).unicode() <= 32)
        --e;
    return Text.mid(b, e - b);
}

} // namespace personnames

using namespace personnames;

namespace {

const QChar kBlank = QLatin1Char(' ');

// The trimmed, upper-cased name without its first word and that blank, trimmed; null when
// the name has no blank.
QString afterSurname(const QString& Name)
{
    const QString s = AsciiUpper(Trim(Name));
    const int blank = s.indexOf(kBlank);
    if (blank < 0)
        return QString();
    // The trimmed text cannot end in a blank, so something follows the one found and this result
    // is not empty. A tab inside the name does not split it.
    return Trim(s.mid(blank + 1));
}

void upperAt(QString& s, int i)
{
    // The range test lets callers pass the place after a blank or hyphen without checking that a
    // character stands there.
    if (i >= 0 && i < s.size())
        s[i] = AsciiUpper(QString(s.at(i))).at(0);
}

} // namespace

QString PersonSurname(const QString& Name)
{
    const QString s = AsciiUpper(Trim(Name));
    const int blank = s.indexOf(kBlank);
    return blank < 0 ? s : s.left(blank);
}

QString PersonInitial(const QString& Name)
{
    const QString rest = afterSurname(Name);
    const int blank = rest.indexOf(kBlank);
    if (blank < 0)
        return QString();
    QString word = Trim(rest.left(blank));
    if (word.endsWith(QLatin1Char('.')))
        word.chop(1);
    // "Pop A. Ion" gives "A"; in "Pop Ion Vasile" the second word has three letters and counts as
    // a first name.
    return word.size() < 3 ? word : QString();
}

QString PersonFirstNames(const QString& Name)
{
    const QString rest = afterSurname(Name);
    if (rest.isNull())
        return QString();
    const int blank = rest.indexOf(kBlank);
    if (blank < 0)
        return rest;
    QString s = AsciiLower(Trim(rest.mid(blank + 1, 120)));
    upperAt(s, 0);
    return s;
}

QString SurnameOf(const QString& Name) { return PersonSurname(Name); }

QString InitialOf(const QString& Name) { return PersonInitial(Name); }

QString FirstNamesOf(const QString& Name)
{
    QString s = afterSurname(Name);
    if (s.isNull())
        return QString();
    const int blank = s.indexOf(kBlank);
    if (blank >= 0)
        s = s.mid(blank + 1, 120);
    s = AsciiLower(Trim(s));
    // A leading letter with a diacritic is kept: dropping it would cut the name itself.
    int lead = 0;
    while (lead < s.size() && !s.at(lead).isLetter())
        ++lead;
    // Done before the capitals are set, so that index 0 is a letter: "Pop A. -ion-vasile" becomes
    // "ion-vasile", then "Ion-Vasile".
    s.remove(0, lead);
    upperAt(s, 0);
    const int space = s.indexOf(kBlank);
    if (space >= 0)
        upperAt(s, space + 1);
    const int hyphen = s.indexOf(QLatin1Char('-'));
    if (hyphen >= 0 && hyphen == s.size() - 1)
        s = Trim(s.left(hyphen));
    else if (hyphen >= 0)
        upperAt(s, hyphen + 1);
    return s;
}
