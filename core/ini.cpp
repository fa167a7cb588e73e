#include "core/ini.h"

#include "platform/dbf/cp1250.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fileio.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <vector>

IniWriteError::IniWriteError(const QString& fileName, int error)
    : std::runtime_error(writeerror::text(QStringLiteral("Nu se poate scrie in fisierul"), fileName, error).toStdString()),
      m_fileName(fileName)
{
}

QString IniWriteError::Message() const
{
    return QString::fromUtf8(what());
}

namespace {

// The mark of a value kept in its exact form (see ini.h).
const QByteArray kExactMark("@UTF8:");

// UTF-8 with every byte outside printable ASCII, and '%', as %XX: plain ASCII either way.
QByteArray percentEncoded(const QString& text)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char ch : text.toUtf8()) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x20 && b <= 0x7e && b != '%') {
            out += ch;
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

// Whether every character goes into Windows-1250 and comes back the same: s and t with the
// comma below do not (they would come back with the cedilla).
bool carriedExactly(const QString& text)
{
    for (const QChar c : text) {
        bool ok = false;
        cp1250::encodeChar(c, &ok);
        if (!ok || cp1250::toCedilla(QString(c)) != c)
            return false;
    }
    return true;
}

} // namespace

QString IniFile::decode(const QByteArray& bytes)
{
    return cp1250::decode(bytes);
}

// A character that Windows-1250 lacks becomes '?', as the clerks' systems store it.
QByteArray IniFile::encode(const QString& text)
{
    const QString t = cp1250::toCedilla(text);
    QByteArray out;
    out.reserve(t.size());
    for (QChar c : t) {
        bool ok = false;
        const char b = cp1250::encodeChar(c, &ok);
        out += ok ? b : '?';
    }
    return out;
}

QByteArray IniFile::encodeValue(const QString& text)
{
    if (carriedExactly(text) && !text.startsWith(QLatin1String(kExactMark)))
        return encode(text);
    return kExactMark + percentEncoded(text);
}

QString IniFile::decodeValue(const QByteArray& bytes)
{
    if (bytes.startsWith(kExactMark)) {
        const QByteArray utf8 = QByteArray::fromPercentEncoding(bytes.mid(kExactMark.size()));
        QStringDecoder toUtf16(QStringDecoder::Utf8);
        const QString text = toUtf16(utf8);
        if (!toUtf16.hasError())
            return text;
    }
    return decode(bytes);
}

namespace {

struct Line {
    QByteArray text;  // without its line end
    QByteArray eol;   // "\r\n", "\n" or "" (last line without one)
};

std::vector<Line> splitLines(const QByteArray& data)
{
    std::vector<Line> lines;
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype nl = data.indexOf('\n', start);
        if (nl < 0) {
            lines.push_back({data.mid(start), {}});
            break;
        }
        qsizetype end = nl;
        if (end > start && data.at(end - 1) == '\r')
            --end;
        lines.push_back({data.mid(start, end - start), data.mid(end, nl + 1 - end)});
        start = nl + 1;
    }
    return lines;
}

bool sameName(const QByteArray& stored, const QString& wanted)
{
    return QString::compare(IniFile::decode(stored), wanted.trimmed(), Qt::CaseInsensitive) == 0;
}

// "[Name]" -> true and the name.
bool sectionHeader(const QByteArray& line, QByteArray* name)
{
    const QByteArray t = line.trimmed();
    if (!t.startsWith('['))
        return false;
    qsizetype close = t.indexOf(']');
    *name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
    return true;
}

// "Key=Value" (not a comment) -> true, the key and the raw value (trimmed).
bool entry(const QByteArray& line, QByteArray* key, QByteArray* value)
{
    const QByteArray t = line.trimmed();
    if (t.isEmpty() || t.startsWith(';'))
        return false;
    qsizetype eq = t.indexOf('=');
    if (eq < 0)
        return false;
    *key = t.left(eq).trimmed();
    *value = t.mid(eq + 1).trimmed();
    return true;
}

struct Place {
    int section = -1;    // header line of the section
    int key = -1;        // line of the key
    int lastEntry = -1;  // last non-blank line of the section
};

Place locate(const std::vector<Line>& lines, const QString& section, const QString& key)
{
    Place p;
    bool inSection = false;
    for (int i = 0; i < int(lines.size()); ++i) {
        QByteArray name, value;
        if (sectionHeader(lines[i].text, &name)) {
            if (inSection)
                break;
            if (sameName(name, section)) {
                inSection = true;
                p.section = p.lastEntry = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (!lines[i].text.trimmed().isEmpty())
            p.lastEntry = i;
        if (p.key < 0 && entry(lines[i].text, &name, &value) && sameName(name, key))
            p.key = i;
    }
    return p;
}

QByteArray readAll(const QString& fileName)
{
    // Opened as the tables are: another process may replace the file meanwhile.
    QFile f;
    if (!dbf::fileio::openForReading(f, fileName))
        return {};
    return f.readAll();
}

QString oneLine(QString s)
{
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

} // namespace

namespace {

QString storedValue(const std::vector<Line>& lines, const Place& p, const QString& def)
{
    if (p.key < 0)
        return def;
    QByteArray name, value;
    entry(lines[p.key].text, &name, &value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')
        && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return IniFile::decodeValue(value);
}

} // namespace

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const std::vector<Line> lines = splitLines(readAll(m_fileName));
    return storedValue(lines, locate(lines, section, key), def);
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value, bool sync)
{
    const QByteArray old = readAll(m_fileName);
    write(old, section, key, value, sync);
}

QString IniFile::ReplaceString(const QString& section, const QString& key,
                               const std::function<QString(const QString&)>& next, bool sync)
{
    const QByteArray old = readAll(m_fileName);
    const std::vector<Line> lines = splitLines(old);
    const QString stored = storedValue(lines, locate(lines, section, key), {});
    write(old, section, key, next(stored), sync);
    return stored;
}

void IniFile::write(const QByteArray& old, const QString& section, const QString& key, const QString& value, bool sync)
{
    std::vector<Line> lines = splitLines(old);
    const Place p = locate(lines, section, key);
    const QByteArray newValue = encodeValue(oneLine(value));
    static const QByteArray crlf("\r\n");

    if (p.key >= 0) {
        QByteArray name, stored;
        entry(lines[p.key].text, &name, &stored);
        if (stored == newValue)
            return;
        lines[p.key].text = name + '=' + newValue;
    } else {
        const QByteArray newLine = encode(oneLine(key.trimmed())) + '=' + newValue;
        if (p.section >= 0) {
            Line& before = lines[p.lastEntry];
            if (before.eol.isEmpty())
                before.eol = crlf;
            lines.insert(lines.begin() + p.lastEntry + 1, Line{newLine, crlf});
        } else {
            if (!lines.empty() && lines.back().eol.isEmpty())
                lines.back().eol = crlf;
            lines.push_back({'[' + encode(oneLine(section.trimmed())) + ']', crlf});
            lines.push_back({newLine, crlf});
        }
    }

    QByteArray data;
    data.reserve(old.size() + newValue.size() + 64);
    for (const Line& l : lines)
        data += l.text + l.eol;

    // A read-only file stays unwritten, as on the clerks' systems (a rename would replace it).
    const QFileInfo info(m_fileName);
    if (info.exists() && !info.isWritable())
        throw IniWriteError(m_fileName, EACCES);
    if (!sync && data.size() == old.size() && !old.isEmpty()) {
        // The changed bytes are a few digits of one line: a write cut short leaves the old or
        // the new digits, never a half file.
        qsizetype first = 0, last = data.size();
        while (first < last && data[first] == old[first])
            ++first;
        while (last > first && data[last - 1] == old[last - 1])
            --last;
        QFile f;
        if (!dbf::fileio::openForUpdate(f, m_fileName) || !f.seek(first)
            || f.write(data.constData() + first, last - first) != last - first)
            throw IniWriteError(m_fileName);
        return;
    }
    // Renamed over the old file as the tables are, so that a reader in another process (a
    // backup's copy, on Windows) does not make the write fail.
    try {
        dbf::replaceFileWith(m_fileName, data);
    } catch (const dbf::Error&) {
        throw IniWriteError(m_fileName);
    }
}
