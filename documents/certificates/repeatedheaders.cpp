/*
 * Turns a filled RTF certificate with marked header rows into a .docx whose tables repeat those
 * rows. The RTF scanner puts a named bookmark into each header row, LibreOffice converts the
 * marked copy, and the XML pass finds the bookmarks again, sets the header property on the leading
 * rows and removes the marks. The bookmark prefix is the sole link between the two passes. The
 * original RTF is deleted last, once the new document has been written. Two small functions list
 * and find the file forms an issued certificate may have.
 */
#include "documents/certificates/repeatedheaders.h"

#include "platform/shell/shell.h"
#include "platform/workbook/package.h"
#include "platform/workbook/workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <vector>

namespace certificates {

// The extern declaration in the header gives this constant external linkage; without it a
// namespace-level const would be private to this unit.
const char* const kHeaderMark = "HdrRowRepeat_";

namespace {

// RTF control words use ASCII letters. std::isalpha would depend on the locale and is undefined
// for negative char values.
bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

// Scans once to collect positions, then inserts the bookmarks. With no header rows the bytes stay
// untouched and the result is 0.
int MarkHeaderRows(QByteArray& Rtf)
{
    // Row by row: a row's definition may stand before its cells (as word processors write it)
    // or after them (as the carried models do); either way it lies between two "\row" words.
    std::vector<qsizetype> marks;
    // State of the row being read: whether \trhdr was seen, and where its first \cell starts, -1
    // while there is none.
    bool header = false;
    qsizetype firstCell = -1;
    const qsizetype n = Rtf.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (Rtf[i] != '\\')
            continue;
        const qsizetype start = i++;
        if (i >= n)
            break;
        // A control symbol is one character, and \' also has two hex digits. Consuming the second
        // character of "\\" matters: in "\\row" the word is plain text after an escaped backslash,
        // not a row end.
        if (!isLetter(Rtf[i])) {
            if (Rtf[i] == '\'')
                i += 2;
            continue;
        }
        qsizetype e = i;
        while (e < n && isLetter(Rtf[e]))
            ++e;
        const QByteArray word = Rtf.mid(i, e - i);
        qsizetype p = e;
        if (p < n && Rtf[p] == '-')
            ++p;
        qsizetype digits = p;
        while (digits < n && Rtf[digits] >= '0' && Rtf[digits] <= '9')
            ++digits;
        // Leaves i on the last character of the word or its number, so the loop's ++i continues
        // right behind it.
        i = digits - 1;
        if (word == "bin") {
            // Binary data: its bytes are no RTF.
            const qint64 skip = digits > p ? Rtf.mid(p, digits - p).toLongLong() : 0;
            // Lands on the last data byte. If the digits of \bin5 end before position 100, the
            // space is at 100 and the data at 101 to 105, and 100 + 1 + 5 - 1 = 105. The minimum
            // keeps a length beyond the end of the file inside the buffer.
            i = std::min<qsizetype>(n - 1, digits + (digits < n && Rtf[digits] == ' ' ? 1 : 0) + skip - 1);
        } else if (word == "trowd" || word == "nestrow") {
            // \trowd starts a fresh row definition and \nestrow ends a nested row, so a \trhdr
            // seen before either must not count for the row that follows.
            header = false;
        } else if (word == "trhdr") {
            header = true;
        } else if (word == "cell") {
            // \cell closes a cell, so a bookmark inserted before it sits at the end of the first
            // cell's content. Nested cells end in \nestcell, a different word, and are not taken.
            if (firstCell < 0)
                firstCell = start;
        } else if (word == "row") {
            if (header && firstCell >= 0)
                marks.push_back(firstCell);
            header = false;
            firstCell = -1;
        }
    }
    // Inserts from the last position back, so the earlier positions remain valid. Names count from
    // 1 in document order.
    for (qsizetype k = qsizetype(marks.size()) - 1; k >= 0; --k) {
        const QByteArray name = kHeaderMark + QByteArray::number(k + 1);
        Rtf.insert(marks[size_t(k)], "{\\*\\bkmkstart " + name + "}{\\*\\bkmkend " + name + "}");
    }
    return int(marks.size());
}

// Collects text edits during one parse and applies them afterwards, so everything outside the
// edits keeps its exact wording. Malformed XML returns 0 and leaves DocumentXml as it was.
int RepeatMarkedRows(QByteArray& DocumentXml)
{
    // Elements are recognised by this namespace, but the inserted fragments use the prefix w:,
    // which the document must therefore bind to it.
    static const QString w = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
    static const QString kHeader = QStringLiteral("<w:tblHeader/>");
    static const QString kProps = QStringLiteral("<w:trPr><w:tblHeader/></w:trPr>");
    const QString mark = QString::fromLatin1(kHeaderMark);
    // The parser reads this same string, so its character offsets can be used for the edits; UTF-8
    // byte positions would drift after the first accented letter.
    QString text = QString::fromUtf8(DocumentXml);
    // leading stays true until the first row without a mark; marked rows after that are not made
    // header rows.
    struct Table {
        int depth = 0;
        bool leading = true;
        int headerRows = 0;
    };
    // counts is true for a row that is a direct child of the innermost open table. with starts out
    // as a complete properties element and changes if the row already has one.
    struct Row {
        int depth = 0;
        bool counts = false, marked = false, hasProps = false;
        // Where the row's properties take the header mark: an edit made only if the row is one.
        qsizetype at = 0, length = 0;
        QString with;
    };
    struct Edit {
        qsizetype at, length;
        QString with;
    };
    std::vector<Table> tables;
    std::vector<Row> rows;
    std::vector<Edit> edits;
    QStringList markIds;
    qsizetype dropFrom = -1;
    int depth = 0, repeated = 0;
    // Whether the element at depth is a child of the innermost row.
    const auto inRow = [&rows, &depth] { return !rows.empty() && rows.back().depth == depth - 1; };
    QXmlStreamReader x(text);
    while (!x.atEnd()) {
        const auto token = x.readNext();
        // The reader may have looked one character past a token: a tag's bounds are its brackets
        // (no attribute value holds a "<").
        const qsizetype offset = qsizetype(x.characterOffset());
        const qsizetype end = text.lastIndexOf(QLatin1Char('>'), offset - 1) + 1;
        const qsizetype start = text.lastIndexOf(QLatin1Char('<'), end - 1);
        if (token == QXmlStreamReader::StartElement) {
            // Counted before the namespace test, because the matching --depth below also runs for
            // foreign elements.
            ++depth;
            if (x.namespaceUri() != w)
                continue;
            const auto name = x.name();
            if (name == QLatin1String("tbl")) {
                tables.push_back({depth});
            } else if (name == QLatin1String("tr")) {
                // A row without properties gets them first (after its table exceptions).
                rows.push_back({depth, !tables.empty() && tables.back().depth == depth - 1, false, false, end, 0, kProps});
            } else if (name == QLatin1String("trPr") && inRow()) {
                Row& r = rows.back();
                r.hasProps = true;
                // An empty <w:trPr/> is replaced whole by the full properties element. An open tag
                // keeps its content and gets just the header property inserted behind it, with
                // length 0.
                if (text.mid(start, end - start).endsWith(QLatin1String("/>"))) {
                    r.at = start;
                    r.length = end - start;
                } else {
                    r.at = end;
                    r.with = kHeader;
                }
            } else if (name == QLatin1String("bookmarkStart")
                       && x.attributes().value(w, QStringLiteral("name")).startsWith(mark)) {
                // The end tag of a bookmark carries an id but no name, so the ids of the marks are
                // remembered to recognise it.
                markIds << x.attributes().value(w, QStringLiteral("id")).toString();
                dropFrom = start;
                if (!rows.empty())
                    rows.back().marked = true;
            } else if (name == QLatin1String("bookmarkEnd")
                       && markIds.contains(x.attributes().value(w, QStringLiteral("id")).toString())) {
                dropFrom = start;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const auto name = x.name();
            if (x.namespaceUri() == w) {
                // The cut runs from the start tag's bracket to the end tag's, which covers both
                // the self-closing and the two-tag form.
                if (dropFrom >= 0 && (name == QLatin1String("bookmarkStart") || name == QLatin1String("bookmarkEnd"))) {
                    edits.push_back({dropFrom, end - dropFrom, {}});
                    dropFrom = -1;
                } else if (name == QLatin1String("tblPrEx") && inRow() && !rows.back().hasProps) {
                    // Table exceptions must stand before the row properties, so the insertion
                    // point moves behind them.
                    rows.back().at = end;
                } else if (name == QLatin1String("tr") && !rows.empty()) {
                    const Row row = rows.back();
                    rows.pop_back();
                    if (row.counts && !tables.empty()) {
                        Table& t = tables.back();
                        // With rows marked, marked, plain, marked, the first two become header
                        // rows and the fourth does not: Word repeats header rows only as an
                        // unbroken run from the top of the table.
                        if (t.leading && row.marked) {
                            edits.push_back({row.at, row.length, row.with});
                            ++t.headerRows;
                        } else {
                            t.leading = false;
                        }
                    }
                } else if (name == QLatin1String("tbl") && !tables.empty()) {
                    if (tables.back().headerRows > 0)
                        ++repeated;
                    tables.pop_back();
                }
            }
            --depth;
        }
    }
    if (x.hasError())
        return 0;
    // From the end, so the offsets before each edit stay true.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at > b.at; });
    // Length 0 makes an insertion and empty text a deletion, so one loop serves both kinds of
    // edit.
    for (const Edit& e : edits)
        text.replace(e.at, e.length, e.with);
    DocumentXml = text.toUtf8();
    return repeated;
}

// An empty result has two meanings, told apart by *Why, which is why it is cleared before any work
// starts.
QString RepeatHeaderRows(const QString& Rtf, const QString& WorkDir, QString* Why)
{
    auto fail = [Why](const QString& why) {
        if (Why)
            *Why = why;
        return QString();
    };
    if (Why)
        Why->clear();
    QFile in(Rtf);
    if (!in.open(QIODevice::ReadOnly))
        return fail(in.errorString());
    QByteArray bytes = in.readAll();
    in.close();
    // Checked before any folder is made or LibreOffice started, so a certificate without header
    // rows costs just one read.
    if (MarkHeaderRows(bytes) == 0)
        return {};
    // QTemporaryDir does not create missing parent folders. The directory it makes is deleted with
    // its contents when this function returns.
    QDir().mkpath(WorkDir);
    QTemporaryDir work(QDir(WorkDir).filePath(QStringLiteral("ConvXXXXXX")));
    if (!work.isValid())
        return fail(work.errorString());
    const QString marked = work.filePath(QFileInfo(Rtf).fileName());
    {
        // The inner block closes the file, and so flushes it, before LibreOffice opens it.
        QFile out(marked);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return fail(out.errorString());
    }
    QString why;
    // The profile folder sits beside the temporary directory, not in it, so it outlasts this call.
    const QString made = shell::convertDocument(marked, QStringLiteral("docx"), work.path(),
                                                QDir(WorkDir).filePath(QStringLiteral("OfficeProfile")), &why);
    if (made.isEmpty())
        return fail(why);
    QFile converted(made);
    if (!converted.open(QIODevice::ReadOnly))
        return fail(converted.errorString());
    std::vector<wb::PackagePart> parts;
    try {
        parts = wb::readPackage(converted.readAll(), made);
    } catch (const wb::WorkbookError& e) {
        return fail(e.message());
    }
    wb::PackagePart* body = wb::findPart(parts, QStringLiteral("word/document.xml"));
    // Zero means no bookmark came through in a leading row. That counts as a failure, and the RTF
    // stays the certificate.
    if (!body || RepeatMarkedRows(body->data) == 0)
        return fail(QStringLiteral("LibreOffice nu a pastrat capul de tabel"));
    // completeBaseName drops just the last suffix: "12.3.rtf" becomes "12.3.docx".
    const QString dest = QFileInfo(Rtf).absolutePath() + QLatin1Char('/') + QFileInfo(Rtf).completeBaseName()
                         + QStringLiteral(".docx");
    if (!wb::writePackage(dest, parts, &why))
        return fail(why);
    // Reached after a successful write, so a failure at any earlier step still leaves the RTF in
    // place.
    QFile::remove(Rtf);
    return dest;
}

// When none of the forms exists the .rtf path is still returned, so the result is not proof of a
// file.
QString IssuedDocument(const QString& Folder, const QString& Id)
{
    // Certificates made before their header rows went into .docx may be .fodt.
    const QStringList forms = IssuedForms(Folder, Id);
    for (const QString& f : forms)
        if (QFileInfo::exists(f))
            return f;
    return forms.last();
}

QStringList IssuedForms(const QString& Folder, const QString& Id)
{
    const QString base = Folder + QLatin1Char('/') + Id;
    // The order is the order of preference for IssuedDocument, which also relies on .rtf being
    // last.
    return {base + QStringLiteral(".docx"), base + QStringLiteral(".fodt"), base + QStringLiteral(".rtf")};
}

} // namespace certificates
