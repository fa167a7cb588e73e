/*
 * Turns stored names, codes, numbers and areas into the text an export writes. The routines lean
 * on a few shared helpers: blank trimming feeds the versions that answer ".", the word test drives
 * both legal-form look-ups, and rounding feeds its text version. Input that cannot be used comes
 * back as a fallback such as "0", "." or an empty string.
 */
#include "reports/nationalregister/rantext.h"

#include "core/routines.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace rantext {

namespace {

// Differs from QString::trimmed at both edges: control codes below the blank count, a no-break
// space does not.
bool blankOrControl(QChar c)
{
    return c.unicode() <= 0x20;
}

bool wordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

QString asciiUpper(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() >= u'a' && c.unicode() <= u'z')
            c = QChar(char16_t(c.unicode() - (u'a' - u'A')));
    return out;
}

} // namespace

QString TrimOrDot(const QString& Text)
{
    const QString t = TrimBlanks(Text);
    return t.isEmpty() ? QStringLiteral(".") : t;
}

// Only an optional sign and ASCII digits reach the conversion, so its failure means 64-bit
// overflow. "+007" gives "7"; a lone "-" and 2147483648, one above the 32-bit maximum, give "0".
QString IntText(const QString& Text)
{
    const QString t = Text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+')))
        ++i;
    if (i == t.size())
        return QStringLiteral("0");
    for (qsizetype k = i; k < t.size(); ++k)
        if (t.at(k).unicode() < u'0' || t.at(k).unicode() > u'9')
            return QStringLiteral("0");
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
        return QStringLiteral("0");
    return QString::number(n);
}

QString SirutaKey(const QString& Code)
{
    return IntText(Code);
}

bool ContainsWord(const QString& Word, const QString& Text)
{
    return WordText(Text).Contains(Word);
}

// The added blanks let Contains look at start - 1 and find a separator after a word that ends the
// text.
WordText::WordText(const QString& Text) : m_text(QLatin1Char(' ') + Text.toUpper() + QLatin1Char(' ')) {}

// Tries each position that follows a separator and skips separators in the text while matching. In
// " FERMA S.A. " the word SA matches S, skips the dot, matches A and stops at the second dot, so
// it is found; in " SALT " the L rejects it. Word must hold only ASCII letters and digits, since a
// dot in it can never match.
bool WordText::Contains(const QString& Word) const
{
    const QString w = asciiUpper(Word);
    if (w.isEmpty())
        return true;
    const QString& t = m_text;
    for (qsizetype start = 1; start < t.size(); ++start) {
        if (wordChar(t.at(start - 1)))
            continue;
        qsizetype i = start, j = 0;
        bool abandoned = false;
        while (j < w.size()) {
            if (i >= t.size()) {
                abandoned = true;
                break;
            }
            if (!wordChar(t.at(i))) {
                ++i;
                continue;
            }
            if (t.at(i) != w.at(j)) {
                abandoned = true;
                break;
            }
            ++i;
            ++j;
        }
        if (!abandoned && i < t.size() && !wordChar(t.at(i)))
            return true;
    }
    return false;
}

void SplitPersonName(const QString& Name, QString& Surname, QString& FirstName, QString& Initial)
{
    QString s = TForm1Routines::CleanText(Name);
    Surname = s;
    FirstName.clear();
    Initial.clear();
    qsizetype blank = s.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return;
    Surname = s.left(blank);
    s = s.mid(blank + 1);
    FirstName = s;
    // A first word of one or two characters ("I." or "I") is the father's initial.
    blank = s.indexOf(QLatin1Char(' '));
    if (blank == 1 || blank == 2) {
        Initial = s.left(1);
        FirstName = s.mid(blank + 1);
    }
}

QStringList HolderNames(const QString& Holders)
{
    QStringList names;
    for (const QString& piece : Holders.split(QLatin1Char(';'))) {
        const QString name = TForm1Routines::CleanText(piece);
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

QString DateTimeText(const QDate& Date, const QTime& Time)
{
    const QDate d = Date.isValid() ? Date : QDate(1899, 12, 30);
    return d.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T') + Time.toString(QStringLiteral("HH:mm:ss"));
}

void RepresentativeName(const QString& Name, QString& Surname, QString& FirstName, QString& Initial)
{
    QString s = Name.trimmed();
    const qsizetype blank = s.indexOf(QLatin1Char(' '));
    // One word only: it stands as the first name, the surname is unknown.
    Surname = TrimOrDot(blank < 0 ? QString() : s.left(blank));
    if (blank >= 0)
        s = s.mid(blank + 1).trimmed();
    Initial.clear();
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    const qsizetype second = s.indexOf(QLatin1Char(' '));
    if (dot >= 0) {
        Initial = s.left(1);
        s = s.mid(dot + 1).trimmed();
    } else if (second == 1 || second == 2) {
        Initial = s.left(1);
        s = s.mid(second + 1).trimmed();
    }
    // Several first names are all kept, one blank apart.
    FirstName = TrimOrDot(TForm1Routines::CleanText(s));
    Initial = TrimOrDot(Initial);
}

void MemberFirstName(const QString& FirstNames, const QString& Init, QString& FirstName, QString& Initial)
{
    QString s = FirstNames.trimmed();
    QString i;
    const qsizetype blank = s.indexOf(QLatin1Char(' '));
    if (blank == 1 || blank == 2) {
        i = s.left(1);
        s = s.mid(blank + 1).trimmed();
    }
    FirstName = TrimOrDot(s);
    // Init stands first in the joined text, so it wins when filled: "G" with "I. ION" gives G and
    // ION.
    Initial = TrimOrDot((Init.trimmed() + i).left(1));
}

QString KinshipText(const QString& Code)
{
    static const char* const texts[] = {
        "Cap gospodarie/Cap exploatatie agricola fara personalitate juridica",
        "Sot/sotie",
        "Fiu/fiica",
        "Alte rude",
        "Neînrudit",
    };
    bool ok = false;
    const int code = Code.trimmed().toInt(&ok);
    // Text that is no number falls to 5, but a number outside 1 to 5 gives an empty string, which
    // also keeps the array index in range.
    const int k = ok ? code : 5;
    return k < 1 || k > 5 ? QString() : QString::fromUtf8(texts[k - 1]);
}

bool PositiveWhole(const QString& Text)
{
    const QString t = Text.trimmed();
    if (t.isEmpty())
        return false;
    bool nonZero = false;
    for (QChar c : t) {
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return false;
        nonZero = nonZero || c != QLatin1Char('0');
    }
    return nonZero;
}

namespace {

// The first form found as a word in the name, else Otherwise.
QString firstForm(std::initializer_list<const char*> Forms, const QString& Name, const char* Otherwise)
{
    // List order decides when a name holds several forms: "POP II PFA" gives PFA, which stands
    // before II in both lists.
    for (const char* f : Forms)
        if (ContainsWord(QLatin1String(f), Name))
            return QLatin1String(f);
    return QLatin1String(Otherwise);
}

} // namespace

QString LegalForm(const QString& EntityName)
{
    return firstForm({"SNC", "SCS", "SA", "SCA", "PFA", "II", "IF"}, EntityName, "SRL");
}

QString PersonLegalForm(const QString& HolderName)
{
    return firstForm({"PFA", "II", "IF"}, HolderName, "PFA");
}

QString NumberText(double Value)
{
    if (Value == 0)
        return QStringLiteral("0");
    return QString::number(Value, 'g', 15);
}

QString AresText(double SquareMetres)
{
    // Dropping the fraction first limits the result to two decimals: 152525.7 becomes 152525, the
    // remainder is 2525 and the ares are 25.25.
    return NumberText(std::fmod(std::trunc(SquareMetres), 10000.0) / 100.0);
}

QString HectaresText(double SquareMetres)
{
    return WholeText(SquareMetres / 10000.0);
}

QString WholeText(double Value)
{
    return QString::number(qlonglong(std::trunc(Value)));
}

bool PersonalCodeShape(const QString& Code)
{
    return Code.size() == 13 && std::all_of(Code.begin(), Code.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Six decimals are kept before the final rounding, so 2.4999999 settles to 2.5 and gives 3, while
// 2.4999 gives 2.
qlonglong Rounded(double Value)
{
    // Noise of a division or of a product (1.2345 * 10000 = 12344.99...) is dropped first, so
    // that a half is rounded as written.
    const double settled = std::round(Value * 1e6) / 1e6;
    return qlonglong(std::llround(settled));
}

QString RoundedText(double Value)
{
    return QString::number(Rounded(Value));
}

QString TrimBlanks(const QString& Text)
{
    qsizetype b = 0, e = Text.size();
    while (b < e && blankOrControl(Text.at(b)))
        ++b;
    while (e > b && blankOrControl(Text.at(e - 1)))
        --e;
    return Text.mid(b, e - b);
}

} // namespace rantext
