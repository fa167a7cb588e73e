/*
 * Fills the markers of an RTF template and writes the result to a file, working on Windows-1250
 * bytes. The template is cut at its first "\pard": WriteHeader writes what stands before it,
 * Generate appends the rest once per copy with markers replaced, and Finish adds the brace that
 * closes the document. They must run in that order. Keys and Values are parallel lists, emptied by
 * a successful WriteHeader and by each Generate, so pairs are added after the header and anew
 * before each Generate. RunNext remembers, between ReplaceInLine calls, the place reached in a run
 * of equal keys.
 */
#include "core/templates/rtfreplace.h"

#include "platform/serviceui/serviceui.h"
#include "core/routines.h"
#include "platform/dbf/cp1250.h"
#include "platform/shell/shell.h"

#include <QFile>
#include <QFileInfo>

#include <array>

namespace {

const QByteArray kPard("\\pard");
const QByteArray kEol("\r\n");
const QByteArray kEmptyValue("..........");

// Lines of a text file: CR LF, LF and a lone CR end a line; a last line without an end counts.
QList<QByteArray> splitLines(const QByteArray& bytes)
{
    // "a\r\nb" gives "a" and "b", and "a\n" gives just "a". Blank lines inside the text are kept
    // as empty entries; Generate skips them.
    QList<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c == '\n' || c == '\r') {
            lines.push_back(bytes.mid(start, i - start));
            if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.push_back(bytes.mid(start));
    return lines;
}

// Blanks and control characters off both ends.
QByteArray trimmed(const QByteArray& s)
{
    qsizetype b = 0, e = s.size();
    // The cast matters: where char is signed, bytes from 0x80 up are negative and accented letters
    // would be cut off as blanks.
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.mid(b, e - b);
}

// Upper case of each Windows-1250 byte, so markers match without regard to case.
const std::array<char, 256>& foldTable()
{
    static const std::array<char, 256> table = [] {
        std::array<char, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const QChar up = cp1250::decodeChar(static_cast<unsigned char>(b)).toUpper();
            bool ok = false;
            const char e = cp1250::encodeChar(up, &ok);
            // A byte whose capital has no place in the code page stays as it is, for instance the
            // micro sign, whose capital is a Greek letter.
            t[b] = ok && up.unicode() != 0 ? e : static_cast<char>(b);
        }
        return t;
    }();
    return table;
}

QByteArray folded(const QByteArray& s)
{
    const auto& t = foldTable();
    // One byte in, one byte out, so a position found in folded text is valid in the original too.
    // ReplaceInLine depends on this.
    QByteArray r(s.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i)
        r[i] = t[static_cast<unsigned char>(s[i])];
    return r;
}

bool readTemplate(const QString& path, QByteArray* bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *bytes = f.readAll();
    // readAll() returns what it could get even after a read error, so the error state is checked
    // separately.
    return f.error() == QFileDevice::NoError;
}

} // namespace

TRTFReplace::TRTFReplace(QObject* parent) : QObject(parent) {}

QByteArray TRTFReplace::RTFText(const QString& Value)
{
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(Value.size() + 8);
    // Braces become round brackets so that a value can't open or close an RTF group, and a
    // backslash is doubled. Bytes from 0x80 up are written in hex: 0xE9 becomes \'e9. A character
    // outside the code page becomes a question mark.
    for (const QChar c : cp1250::toCedilla(Value)) {
        bool ok = false;
        char b = cp1250::encodeChar(c, &ok);
        if (!ok)
            b = '?';
        const auto u = static_cast<unsigned char>(b);
        if (b == '\\')
            out += "\\\\";
        else if (b == '{')
            out += '(';
        else if (b == '}')
            out += ')';
        else if (u >= 0x80) {
            out += "\\'";
            out += hex[u >> 4];
            out += hex[u & 0xF];
        } else
            out += b;
    }
    return out;
}

void TRTFReplace::Clear()
{
    Keys.clear();
    Values.clear();
    RunNext = -1;
}

void TRTFReplace::AddPair(const QString& Key, const QString& Value)
{
    AddRTF(Key, RTFText(Value));
}

void TRTFReplace::AddRTF(const QString& Key, const QByteArray& Fragment)
{
    // The key is encoded but not escaped, since it is compared with the raw bytes of the template.
    // The fragment is stored as given, so it must already be valid RTF.
    QByteArray key;
    for (const QChar c : cp1250::toCedilla(Key)) {
        bool ok = false;
        const char b = cp1250::encodeChar(c, &ok);
        key += ok ? b : '?';
    }
    Keys.push_back(key);
    Values.push_back(Fragment);
}

int TRTFReplace::BraceBalance(const QByteArray& Line)
{
    return static_cast<int>(Line.count('{') - Line.count('}'));
}

bool TRTFReplace::WriteHeader()
{
    if (RTFSursa.isEmpty() || !QFileInfo(RTFSursa).isFile())
        return false;
    QByteArray bytes;
    if (!readTemplate(RTFSursa, &bytes))
        return false;
    if (bytes.isEmpty()) {
        QFile::remove(RTFDest);
        return false;
    }
    const QList<QByteArray> lines = splitLines(bytes);
    qsizetype pardLine = -1;
    for (qsizetype i = 0; i < lines.size() && pardLine < 0; ++i)
        if (lines[i].contains(kPard))
            pardLine = i;
    if (pardLine < 0) {
        // without "\pard" the header has no end and the body no start
        serviceui::current().ask(QStringLiteral("Model RTF"),
                                 QStringLiteral("\rModelul %1\rnu este un document RTF corect!")
                                     .arg(QFileInfo(RTFSursa).fileName()),
                                 ServiceUi::mtError, ServiceUi::mbOK);
        return false;
    }
    // Opened with Truncate, so each header starts the document anew; Generate and Finish append to
    // it.
    QFile out(RTFDest);
    if (RTFDest.isEmpty() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray header;
    for (qsizetype i = 0; i < pardLine; ++i)
        header += lines[i] + kEol;
    // The first "\pard" may stand inside a line: of "{\rtf1 \pard text" the header takes "{\rtf1",
    // and Generate starts at "\pard".
    const QByteArray before = trimmed(lines[pardLine].left(lines[pardLine].indexOf(kPard)));
    if (!before.isEmpty())
        header += before + kEol;
    const bool ok = out.write(header) == header.size();
    out.close();
    Clear();
    if (!ok)
        return WriteFailed();
    return true;
}

// Replaces the markers of one line, pair by pair. Equal keys added one after the other form a run:
// each occurrence takes the next value. With three pairs for one key and a line holding it once,
// the first call uses pair 0 and sets RunNext to 1, the second uses pair 1, the third uses pair 2
// and sets RunNext back to -1.
QByteArray TRTFReplace::ReplaceInLine(const QByteArray& Line, QSet<int>* used)
{
    QByteArray s = Line;
    QByteArray fs = folded(s);
    bool replaced = false;
    const int last = static_cast<int>(Keys.size()) - 1;
    for (int i = 0; i <= last; ++i) {
        const QByteArray& key = Keys[i];
        if (key.isEmpty())  // would be found everywhere
            continue;
        const QByteArray fkey = folded(key);
        qsizetype p = fs.indexOf(fkey);
        while (p >= 0) {
            replaced = true;
            if (RunNext >= 0 && RunNext < Keys.size() && Keys[RunNext] == Keys[i])
                i = RunNext;
            // An empty value prints as ten dots.
            const QByteArray value = Values.value(i).isEmpty() ? kEmptyValue : Values.value(i);
            if (used)
                used->insert(i);
            s.replace(p, key.size(), value);
            // Both copies get the same change, so their positions stay in step.
            fs.replace(p, key.size(), folded(value));
            // The search goes on after the inserted text, so a value holding its own marker
            // doesn't loop forever. Markers of later pairs are still looked for in that text.
            p = fs.indexOf(fkey, p + value.size());
            int k = 1;
            while (i + k <= last && Keys[i + k] == Keys[i])
                ++k;
            if (k == 1 && RunNext >= 0 && RunNext < Keys.size() && Keys[RunNext] == Keys[i])
                RunNext = -1;
            if (k > 1) {
                RunNext = i + 1;
                // Moves to the last pair of the run, so that the outer loop goes on with the next
                // different key.
                i = i + k - 1;
            }
        }
    }
    if (!replaced)
        RunNext = -1;
    return s;
}

// With Copies at zero or less nothing is written and the result is true, but the pairs are still
// cleared.
bool TRTFReplace::Generate(int Copies)
{
    bool ok = true;
    if (Copies > 0) {
        QByteArray bytes;
        if (!readTemplate(RTFSursa, &bytes)) {
            Clear();
            serviceui::current().ask(QStringLiteral("Model RTF"),
                                     QStringLiteral("\rNu pot citi modelul\r%1 !").arg(RTFSursa),
                                     ServiceUi::mtError, ServiceUi::mbOK);
            return false;
        }
        QFile out(RTFDest);
        if (RTFDest.isEmpty() || !out.open(QIODevice::WriteOnly | QIODevice::Append)) {
            Clear();
            return WriteFailed();
        }
        const QList<QByteArray> lines = splitLines(bytes);
        qsizetype first = -1;
        for (qsizetype i = 0; i < lines.size() && first < 0; ++i)
            if (lines[i].contains(kPard))
                first = i;
        QByteArray body;
        for (int copy = 0; copy < Copies && first >= 0; ++copy) {
            qsizetype j = first;
            QByteArray cur = lines[j].mid(lines[j].indexOf(kPard));
            if (copy > 0)
                body += "\\page" + kEol;
            int depth = BraceBalance(cur) + 1;  // the outer group was opened in the header
            const qsizetype lastLine = lines.size() - 1;
            // Stops at the line where the outer group closes, or at the last line. That line stays
            // in cur, unwritten, for the step after the loop.
            while (j < lastLine && depth != 0) {
                if (!cur.isEmpty()) {
                    // a line holding a repeated marker is written once per value of its run;
                    // a pass that brings no value not used before ends the repetition
                    QSet<int> used;
                    body += ReplaceInLine(cur, &used) + kEol;
                    while (RunNext != -1) {
                        QSet<int> now;
                        const QByteArray again = ReplaceInLine(cur, &now);
                        if (now.isEmpty() || used.contains(now)) {
                            RunNext = -1;
                            break;
                        }
                        used.unite(now);
                        body += again + kEol;
                    }
                }
                ++j;
                cur = lines[j];
                depth += BraceBalance(cur);
            }
            // Trailing blanks must go first so that chop() removes the brace itself: "\par }"
            // leaves "\par ", and a lone "}" leaves nothing to write. Finish writes the brace
            // once, after all copies.
            QByteArray closing = trimmed(cur);
            closing.chop(1);  // the brace that closes the document
            if (!closing.isEmpty())
                body += ReplaceInLine(closing) + kEol;
        }
        ok = out.write(body) == body.size();
        out.close();
        if (!ok) {
            Clear();
            return WriteFailed();
        }
    }
    Clear();
    return ok;
}

bool TRTFReplace::Finish()
{
    Clear();
    QFile out(RTFDest);
    if (RTFDest.isEmpty() || !out.open(QIODevice::WriteOnly | QIODevice::Append))
        return WriteFailed();
    const QByteArray line = "}" + kEol;
    const bool ok = out.write(line) == line.size();
    out.close();
    return ok || WriteFailed();
}

void TRTFReplace::ShowDocument()
{
    if (RTFDest.isEmpty())
        return;
    const QFileInfo fi(RTFDest);
    if (RTFDest.indexOf(QLatin1Char('/')) < 0 && RTFDest.indexOf(QLatin1Char('\\')) < 0)
        return;  // no folder part
    if (!fi.exists())
        return;
    TForm1Routines::OpenMadeFile(fi.absoluteFilePath(), false, fi.absolutePath());
}

// Tells the user and returns false, so that callers can return its result directly.
bool TRTFReplace::WriteFailed()
{
    serviceui::current().ask(QStringLiteral("Document RTF"),
                             QStringLiteral("\rNu pot scrie in fisierul\r%1 !").arg(RTFDest),
                             ServiceUi::mtError, ServiceUi::mbOK);
    return false;
}
