#include "documents/registerbook/pagefiller.h"

#include <QFile>
#include <QStringConverter>

namespace registerpage {

const ChapterSlots kChapters[27] = {
    {"Pregatesc datele...", 62}, {"Cap.1...", 100},      {"Cap.2a)...", 540},
    {"Cap.2b)...", 264},         {"Cap.3...", 170},      {"Cap.4a)...", 1810},
    {"Cap.4 a1)...", 250},       {"Cap.4b1)...", 115},   {"Cap.4b2)...", 120},
    {"Cap.4C)...", 135},         {"Cap.5a)...", 140},    {"Cap.5b)...", 405},
    {"Cap.5c)...", 50},          {"Cap.5d)...", 140},    {"Cap.6...", 260},
    {"Cap.7...", 1210},          {"Cap.8...", 850},      {"Cap.9...", 305},
    {"Cap.10 a)...", 110},       {"Cap.10 b)...", 800},  {"Cap.11...", 119},
    {"Cap.12...", 154},          {"Cap.13...", 112},     {"Cap.14...", 140},
    {"Cap.15 a)...", 126},       {"Cap.15 b)...", 112},  {"Cap.16...", 1},
};

QString PageText(const QString& Value)
{
    QStringEncoder enc("windows-1250");
    QString out;
    for (QChar ch : Value) {
        if (ch == QLatin1Char('\\') || ch == QLatin1Char('{') || ch == QLatin1Char('}')) {
            out += QLatin1Char('\\');
            out += ch;
        } else if (ch.unicode() < 0x80) {
            out += ch;
        } else {
            const QByteArray b = enc.encode(QString(ch));
            for (char c : b)
                out += QStringLiteral("\\'%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
        }
    }
    return out;
}

bool FillSlots(const QByteArray& Template, const QStringList& Values, const QString& Output,
               const std::function<void()>& Step)
{
    // Lines end at CR, LF or CR LF; each becomes CR LF.
    QByteArray text;
    text.reserve(Template.size() + Template.size() / 40);
    for (qsizetype i = 0; i < Template.size(); ++i) {
        const char c = Template[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < Template.size() && Template[i + 1] == '\n')
                ++i;
            text += "\r\n";
        } else {
            text += c;
        }
    }
    if (!Template.isEmpty() && !text.endsWith("\r\n"))
        text += "\r\n";

    QFile out(Output);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QStringEncoder enc("windows-1250");
    qsizetype from = 0;
    int i = 0;
    qsizetype p = text.indexOf('#', from);
    while (p >= 0 && i < Values.size()) {
        out.write(text.constData() + from, p - from);
        out.write(enc.encode(Values[i]));
        ++i;
        from = p + 1;
        p = text.indexOf('#', from);
        if (i % 100 == 0 && Step)
            Step();
    }
    out.write(text.constData() + from, text.size() - from);
    out.write("\r\n");
    return out.error() == QFileDevice::NoError && out.flush();
}

} // namespace registerpage
