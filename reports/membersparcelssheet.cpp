#include "reports/membersparcelssheet.h"

#include "reports/personnames.h"

#include <QStringList>

using personnames::AsciiUpper;
using personnames::Trim;

namespace membersparcels {

namespace {

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The numbers after the first Letter of Text; Text then starts at the last character taken
// (at the letter when none was), trimmed.
QString takeNumber(QString& Text, QChar Letter)
{
    const int at = Text.indexOf(Letter);
    if (at < 0)
        return QString();
    QString number;
    int last = at;
    for (int i = at + 1; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c != QLatin1Char(' ') && c != QLatin1Char('.') && c != QLatin1Char('/') && !isDigit(c))
            break;
        if (c != QLatin1Char(' '))
            number += c;
        last = i;
    }
    Text = Trim(Text.mid(last));
    return number;
}

} // namespace

std::vector<Member> SplitMembers(const QString& List)
{
    std::vector<Member> members;
    const QStringList entries = List.split(QLatin1Char(';'));
    for (int i = 0; i < entries.size(); ++i) {
        const QString entry = i + 1 < entries.size() ? Trim(entries.at(i)) : entries.at(i);
        int start = entry.size();
        while (start > 0 && isDigit(entry.at(start - 1)))
            --start;
        Member m{Trim(entry.left(start)), entry.mid(start)};
        if (!m.Name.isEmpty() || !m.Code.isEmpty())
            members.push_back(m);
    }
    return members;
}

Location ParseLocation(const QString& Text)
{
    QString rest = Trim(AsciiUpper(Text));
    Location l;
    l.NrTarla = takeNumber(rest, QLatin1Char('T'));
    l.NrParc = takeNumber(rest, QLatin1Char('P'));
    return l;
}

int LandCategory(const QString& Cell)
{
    bool ok = false;
    const int code = Trim(Cell.left(2)).toInt(&ok);
    if (!ok)
        return 1;
    switch (code) {
    case 7: return 5;
    case 9: return 6;
    case 11: return 7;
    case 14: return 9;
    case 15: return 10;
    default: return code;
    }
}

Deed DeedOf(const QString& Cell)
{
    bool ok = false;
    const qint64 number = Trim(Cell).toLongLong(&ok);
    if (ok && number != 0)
        return {QStringLiteral("TITLU DE PROPRIETATE"), QString::number(number)};
    return {Cell, QString()};
}

qint64 WholeNumber(const QString& Cell)
{
    bool ok = false;
    const qint64 n = Trim(Cell).toLongLong(&ok);
    return ok ? n : 0;
}

} // namespace membersparcels
