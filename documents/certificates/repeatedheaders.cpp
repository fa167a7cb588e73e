#include "documents/certificates/repeatedheaders.h"

#include "platform/shell/shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <vector>

namespace certificates {

const char* const kHeaderMark = "HdrRowRepeat_";

namespace {

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

int MarkHeaderRows(QByteArray& Rtf)
{
    // Row by row: a row's definition may stand before its cells (as word processors write it)
    // or after them (as the carried models do); either way it lies between two "\row" words.
    std::vector<qsizetype> marks;
    bool header = false;
    qsizetype firstCell = -1;
    const qsizetype n = Rtf.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (Rtf[i] != '\\')
            continue;
        const qsizetype start = i++;
        if (i >= n)
            break;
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
        i = digits - 1;
        if (word == "bin") {
            // Binary data: its bytes are no RTF.
            const qint64 skip = digits > p ? Rtf.mid(p, digits - p).toLongLong() : 0;
            i = std::min<qsizetype>(n - 1, digits + (digits < n && Rtf[digits] == ' ' ? 1 : 0) + skip - 1);
        } else if (word == "trowd" || word == "nestrow") {
            header = false;
        } else if (word == "trhdr") {
            header = true;
        } else if (word == "cell") {
            if (firstCell < 0)
                firstCell = start;
        } else if (word == "row") {
            if (header && firstCell >= 0)
                marks.push_back(firstCell);
            header = false;
            firstCell = -1;
        }
    }
    for (qsizetype k = qsizetype(marks.size()) - 1; k >= 0; --k) {
        const QByteArray name = kHeaderMark + QByteArray::number(k + 1);
        Rtf.insert(marks[size_t(k)], "{\\*\\bkmkstart " + name + "}{\\*\\bkmkend " + name + "}");
    }
    return int(marks.size());
}

int RepeatMarkedRows(QByteArray& Fodt)
{
    static const QString tableNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
    static const QString textNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
    const QString mark = QString::fromLatin1(kHeaderMark);
    QString text = QString::fromUtf8(Fodt);
    struct Table {
        int depth = 0;
        qsizetype first = -1, headerEnd = -1;
        bool leading = true, hasHeaderRows = false;
    };
    struct Row {
        int depth = 0;
        qsizetype start = 0;
        bool marked = false;
        bool counts = false;
    };
    struct Edit {
        qsizetype at, length;
        QString with;
    };
    std::vector<Table> tables;
    std::vector<Row> rows;
    std::vector<Edit> edits;
    qsizetype bookmark = -1;
    int depth = 0, repeated = 0;
    QXmlStreamReader x(text);
    while (!x.atEnd()) {
        const auto token = x.readNext();
        // The reader may have looked one character past a token: a tag's bounds are its brackets
        // (no attribute value holds a "<").
        const qsizetype offset = qsizetype(x.characterOffset());
        const qsizetype end = text.lastIndexOf(QLatin1Char('>'), offset - 1) + 1;
        const qsizetype start = text.lastIndexOf(QLatin1Char('<'), end - 1);
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const auto name = x.name();
            if (x.namespaceUri() == tableNs && name == QLatin1String("table")) {
                tables.push_back({depth});
            } else if (x.namespaceUri() == tableNs && name == QLatin1String("table-header-rows")) {
                if (!tables.empty())
                    tables.back().hasHeaderRows = true;
            } else if (x.namespaceUri() == tableNs && name == QLatin1String("table-row")) {
                rows.push_back({depth, start, false, !tables.empty() && tables.back().depth == depth - 1});
            } else if (x.namespaceUri() == textNs && name.startsWith(QLatin1String("bookmark"))
                       && x.attributes().value(textNs, QStringLiteral("name")).startsWith(mark)) {
                bookmark = start;
                if (!rows.empty())
                    rows.back().marked = true;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const auto name = x.name();
            if (bookmark >= 0 && x.namespaceUri() == textNs && name.startsWith(QLatin1String("bookmark"))) {
                edits.push_back({bookmark, end - bookmark, {}});
                bookmark = -1;
            } else if (x.namespaceUri() == tableNs && name == QLatin1String("table-row") && !rows.empty()) {
                const Row row = rows.back();
                rows.pop_back();
                if (row.counts && !tables.empty()) {
                    Table& t = tables.back();
                    if (t.leading && row.marked) {
                        if (t.first < 0)
                            t.first = row.start;
                        t.headerEnd = end;
                    } else {
                        t.leading = false;
                    }
                }
            } else if (x.namespaceUri() == tableNs && name == QLatin1String("table") && !tables.empty()) {
                const Table t = tables.back();
                tables.pop_back();
                if (!t.hasHeaderRows && t.first >= 0) {
                    edits.push_back({t.first, 0, QStringLiteral("<table:table-header-rows>")});
                    edits.push_back({t.headerEnd, 0, QStringLiteral("</table:table-header-rows>")});
                    ++repeated;
                }
            }
            --depth;
        }
    }
    if (x.hasError())
        return 0;
    // From the end, so the offsets before each edit stay true.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at > b.at; });
    for (const Edit& e : edits)
        text.replace(e.at, e.length, e.with);
    Fodt = text.toUtf8();
    return repeated;
}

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
    if (MarkHeaderRows(bytes) == 0)
        return {};
    QDir().mkpath(WorkDir);
    QTemporaryDir work(QDir(WorkDir).filePath(QStringLiteral("ConvXXXXXX")));
    if (!work.isValid())
        return fail(work.errorString());
    const QString marked = work.filePath(QFileInfo(Rtf).fileName());
    {
        QFile out(marked);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return fail(out.errorString());
    }
    QString why;
    const QString made = shell::convertDocument(marked, QStringLiteral("fodt"), work.path(),
                                                QDir(WorkDir).filePath(QStringLiteral("OfficeProfile")), &why);
    if (made.isEmpty())
        return fail(why);
    QFile converted(made);
    if (!converted.open(QIODevice::ReadOnly))
        return fail(converted.errorString());
    QByteArray fodt = converted.readAll();
    if (RepeatMarkedRows(fodt) == 0)
        return fail(QStringLiteral("LibreOffice nu a pastrat capul de tabel"));
    const QString dest = QFileInfo(Rtf).absolutePath() + QLatin1Char('/') + QFileInfo(Rtf).completeBaseName()
                         + QStringLiteral(".fodt");
    QSaveFile out(dest);
    if (!out.open(QIODevice::WriteOnly) || out.write(fodt) != fodt.size() || !out.commit())
        return fail(out.errorString());
    QFile::remove(Rtf);
    return dest;
}

QString IssuedDocument(const QString& Folder, const QString& Id)
{
    const QString printable = Folder + QLatin1Char('/') + Id + QStringLiteral(".fodt");
    return QFileInfo::exists(printable) ? printable : Folder + QLatin1Char('/') + Id + QStringLiteral(".rtf");
}

QStringList IssuedForms(const QString& Folder, const QString& Id)
{
    return {Folder + QLatin1Char('/') + Id + QStringLiteral(".fodt"), Folder + QLatin1Char('/') + Id + QStringLiteral(".rtf")};
}

} // namespace certificates
