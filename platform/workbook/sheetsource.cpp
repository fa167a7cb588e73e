/*
 * Gives the cells of an .xls, .xlsx or .csv file, or of an attached workbook, as text by 1-based
 * row and column. Opening checks size limits, then fills one store: a grid of strings, one long
 * text with field offsets, a sorted cell list, a workbook, or a reader running on its own thread.
 * The text lookup goes to whichever store is filled, so close must empty them before another file
 * is opened. A file may also be opened in advance on a thread; a later open of the same name takes
 * over that result if the file has not changed since.
 */
#include "platform/workbook/sheetsource.h"

#include "platform/dbf/cp1250.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <QtEndian>

#include <freexl.h>

#ifdef Q_OS_WIN
#ifndef NOMINMAX   // std::min and std::max below, not the macros
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

namespace wb {

namespace {

// The last suffix in lower case, so "list.2.XLSX" gives "xlsx".
QString extension(const QString& fileName)
{
    return QFileInfo(fileName).suffix().toLower();
}

// Caps checked before a file is read: what passes them is read within about 150 MB.
constexpr qint64 kMaxCsvBytes = qint64(48) << 20;
// A whole register of 50,000 households is about 6 million fields in 40 MB; the field ends take
// 4 bytes each beside the text's 2 a character.
constexpr size_t kMaxCsvFields = 12000000;
constexpr qint64 kMaxXlsBytes = qint64(64) << 20;
constexpr qint64 kMaxXlsCells = 2000000;        // declared by the sheets, empty ones included
constexpr size_t kMaxSortedCells = 2000000;     // an .xlsx whose rows stand out of order
// Counted in UTF-16 characters: 24 Mi of them take 48 MiB.
constexpr qsizetype kMaxSortedChars = qsizetype(24) << 20;
constexpr qint64 kMaxWholeSheetBytes = qint64(8) << 20;   // a sheet in another encoding
// The bytes read from a .csv at a time; a character may be cut at such a boundary, so the decoders
// carry state across it.
constexpr qint64 kChunk = qint64(1) << 20;

// Both texts go in with one arg call, so a "%2" inside a file name is not taken for the second
// place.
QString tooLarge(const QString& fileName, const QString& why)
{
    return QStringLiteral("Fisierul \"%1\" este prea mare sau prea complicat pentru a fi citit: %2.\r"
                          "Impartiti-l in fisiere mai mici sau salvati-l din nou si reluati importul.")
        .arg(QFileInfo(fileName).fileName(), why);
}

QString unreadable(const QString& fileName)
{
    return QStringLiteral("Fisierul \"%1\" nu poate fi citit: nu este o foaie de calcul "
                          "(.xls, .xlsx, .csv) sau este deteriorat.")
        .arg(QFileInfo(fileName).fileName());
}

// The name FreeXL opens: it hands it to fopen, which takes the system's code page (on Windows
// the ANSI one, 1250 or 1252, whatever the account's letters). A name that code page cannot
// spell goes by its short 8.3 form; "" when neither spells it.
QByteArray freexlPath(const QString& fileName)
{
#ifdef Q_OS_WIN
    // A letter the code page lacks is replaced on the way out and does not come back the same, so
    // comparing the round trip finds it.
    const auto spelled = [](const QString& name) {
        const QByteArray ansi = name.toLocal8Bit();
        return QString::fromLocal8Bit(ansi) == name ? ansi : QByteArray();
    };
    const QString native = QDir::toNativeSeparators(fileName);
    if (const QByteArray ansi = spelled(native); !ansi.isEmpty())
        return ansi;
    const std::wstring wide = native.toStdWString();
    // Called without a buffer, it returns the room needed including the final zero; the second
    // call returns the length without it. That is why success means n is below size.
    const DWORD size = GetShortPathNameW(wide.c_str(), nullptr, 0);
    if (size == 0)
        return {};
    std::wstring brief(size, L'\0');
    const DWORD n = GetShortPathNameW(wide.c_str(), brief.data(), size);
    return n > 0 && n < size ? spelled(QString::fromWCharArray(brief.data(), int(n))) : QByteArray();
#else
    return QFile::encodeName(fileName);
#endif
}

// "YYYY-MM-DD[ HH:MM:SS]" of FreeXL as the other kinds write it.
QString freexlDate(const char* text, bool withTime)
{
    const QString s = QString::fromUtf8(text);
    // A time of midnight is dropped, so "2020-03-05 00:00:00" reads "05.03.2020" as a plain date
    // does. Text that is no valid date comes back as it was.
    if (withTime) {
        const QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (dt.isValid()) {
            if (dt.time() == QTime(0, 0)) return dt.date().toString(QStringLiteral("dd.MM.yyyy"));
            return dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
        }
        return s;
    }
    const QDate d = QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : s;
}

// The cells the sheets of an .xls declare (DIMENSIONS records): FreeXL makes room for all of
// them as it opens the file, so they are counted first, from the compound file's workbook
// stream. -1 when the file is no compound file holding a workbook stream.
qint64 xlsDeclaredCells(const QString& fileName)
{
    // 512 bytes is the header of a compound file; the fixed offsets read below lie within it.
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 512)
        return -1;
    const qint64 n = f.size();
    const uchar* base = f.map(0, n);
    if (!base || memcmp(base, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
        return -1;
    const auto u16 = [](const uchar* p) { return quint32(qFromLittleEndian<quint16>(p)); };
    const auto u32 = [](const uchar* p) { return qFromLittleEndian<quint32>(p); };
    // The sector size as a power of two: 9 gives 512 bytes, 12 gives 4096.
    const int shift = int(u16(base + 0x1E));
    if (shift != 9 && shift != 12)
        return -1;
    const qint64 sector = qint64(1) << shift;
    const quint32 sectors = quint32((n - 512) / sector + 1);
    // Sector 0 follows the header, which takes one sector's room: with 512-byte sectors, sector 3
    // starts at 2048. Numbers past the file give nullptr, and so do the end and free marks, which
    // are huge numbers.
    const auto at = [&](quint32 s) -> const uchar* {
        const qint64 off = (qint64(s) + 1) * sector;
        return s < sectors && off + sector <= n ? base + off : nullptr;
    };
    const qint64 perSector = sector / 4;
    // The sectors of the allocation table: 109 in the header, the rest in a chain of their own.
    std::vector<quint32> fat;
    const quint32 fatCount = u32(base + 0x2C);
    // A table cannot have more sectors than the file, so the list built below stays bounded by the
    // file's size.
    if (fatCount > sectors)
        return -1;
    for (int i = 0; i < 109 && fat.size() < fatCount; ++i)
        fat.push_back(u32(base + 0x4C + 4 * i));
    quint32 dif = u32(base + 0x44);
    // Each sector of this chain holds table sector numbers and, in its last four bytes, the next
    // sector of the chain: 127 numbers and a link for 512 bytes. The guard ends a chain that
    // loops.
    for (quint32 guard = 0; fat.size() < fatCount; ++guard) {
        const uchar* p = at(dif);
        if (!p || guard > sectors)
            return -1;
        for (qint64 k = 0; k < perSector - 1 && fat.size() < fatCount; ++k)
            fat.push_back(u32(p + 4 * k));
        dif = u32(p + sector - 4);
    }
    // Looks up the sector that follows s. With 512-byte sectors a table sector has 128 entries, so
    // sector 300 is entry 44 of table sector 2. A sector outside the table gives a number that
    // at() refuses.
    const auto next = [&](quint32 s) -> quint32 {
        const quint64 index = s / quint64(perSector);
        const uchar* p = index < fat.size() ? at(fat[index]) : nullptr;
        return p ? u32(p + 4 * (s % perSector)) : 0xFFFFFFFFu;
    };
    // A chain read whole (size < 0: up to its end); false for a broken one.
    const auto chain = [&](quint32 s, qint64 size, QByteArray& out) {
        out.clear();
        // Without a size the chain runs to its end mark 0xFFFFFFFE; with one it stops once enough
        // bytes are gathered, and the surplus of the last sector is cut off. More steps than the
        // file has sectors means a loop.
        for (quint32 guard = 0; size < 0 ? s != 0xFFFFFFFEu : out.size() < size; ++guard) {
            const uchar* p = at(s);
            if (!p || guard > sectors)
                return false;
            out.append(reinterpret_cast<const char*>(p), sector);
            s = next(s);
        }
        if (size >= 0)
            out.truncate(size);
        return true;
    };
    QByteArray dir;
    if (!chain(u32(base + 0x30), -1, dir))
        return -1;
    QByteArray stream;
    bool found = false;
    // Directory entries are 128 bytes each, and the first stream with a fitting name is taken.
    for (qsizetype e = 0; !found && e + 128 <= dir.size(); e += 128) {
        const auto* d = reinterpret_cast<const uchar*>(dir.constData() + e);
        const int nameBytes = int(u16(d + 0x40));
        // Type 2 is a stream. The name's length is in bytes and counts its final zero: "Workbook"
        // has 18, and 18 / 2 - 1 gives its 8 letters.
        if (d[0x42] != 2 || nameBytes < 2 || nameBytes > 64)
            continue;
        const QString name = QString::fromUtf16(reinterpret_cast<const char16_t*>(d), nameBytes / 2 - 1);
        if (name.compare(QLatin1String("Workbook"), Qt::CaseInsensitive) != 0
            && name.compare(QLatin1String("Book"), Qt::CaseInsensitive) != 0)
            continue;
        const qint64 size = u32(d + 0x78);
        if (size > n)
            return -1;
        // Streams shorter than the cutoff in the header are not kept in sectors of their own.
        if (size >= qint64(u32(base + 0x38))) {
            if (!chain(u32(d + 0x74), size, stream))
                return -1;
        } else {
            // A small stream lives in 64-byte pieces of the root's stream.
            const auto* root = reinterpret_cast<const uchar*>(dir.constData());
            // The first directory entry is the root; its stream holds the small pieces, and a
            // separate table, laid out like the main one, links them.
            QByteArray mini, miniFat;
            if (!chain(u32(root + 0x74), u32(root + 0x78), mini) || !chain(u32(base + 0x3C), -1, miniFat))
                return -1;
            quint32 m = u32(d + 0x74);
            for (quint32 guard = 0; stream.size() < size; ++guard) {
                // Piece m covers bytes m * 64 to m * 64 + 63, so piece 5 starts at 320. A link
                // beyond the root's stream, or more steps than it has pieces, marks a broken file.
                if ((qsizetype(m) + 1) * 64 > mini.size() || guard > quint32(mini.size() / 64))
                    return -1;
                stream.append(mini.constData() + qsizetype(m) * 64, 64);
                m = (qsizetype(m) + 1) * 4 <= miniFat.size()
                        ? u32(reinterpret_cast<const uchar*>(miniFat.constData()) + qsizetype(m) * 4) : 0xFFFFFFFFu;
            }
            stream.truncate(size);
        }
        found = true;
    }
    if (!found)
        return -1;
    qint64 cells = 0;
    const auto* p = reinterpret_cast<const uchar*>(stream.constData());
    // Each record is a 2-byte type, a 2-byte size and that many bytes. A size running past the end
    // just ends the walk.
    for (qsizetype pos = 0; pos + 4 <= stream.size();) {
        const quint32 type = u16(p + pos), size = u16(p + pos + 2);
        // The two lengths are the layout with 32-bit rows and the older one with 16-bit rows. The
        // fields read are the ends of the used area, so a sheet whose cells reach row 100 and
        // column 5 counts 500 even if it starts lower down. The product is taken in 64 bits
        // because a 32-bit row count times the columns can exceed 32 bits. Sheets add up.
        if (type == 0x0200 && pos + 4 + size <= stream.size()) {
            const uchar* r = p + pos + 4;
            if (size >= 14)
                cells += qint64(u32(r + 4)) * u16(r + 10);
            else if (size >= 10)
                cells += qint64(u16(r + 2)) * u16(r + 6);
        }
        pos += 4 + size;
    }
    return cells;
}

} // namespace

// Reads a decimal with a dot or a comma as an integer scaled by 10^decimals: "-12,345" with 2
// decimals gives -1234, the surplus digits being cut, not rounded. ".5" and "5." are accepted, a
// sign alone is not. On false, value is 0.
bool scaledDecimal(const QString& text, int decimals, qint64& value)
{
    value = 0;
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+'))) {
        negative = t.at(i) == QLatin1Char('-');
        ++i;
    }
    const auto digit = [&t](qsizetype k) { return t.at(k).unicode() >= '0' && t.at(k).unicode() <= '9'; };
    qint64 whole = 0;
    int digits = 0;
    for (; i < t.size() && digit(i); ++i, ++digits) {
        // Tested before the multiplication, so whole stays below about 9.3 * 10^14 and scaling it
        // by up to three decimals stays within qint64.
        if (whole > (std::numeric_limits<qint64>::max() - 9) / 100000)
            return false;   // beyond any column of the register
        whole = whole * 10 + (t.at(i).unicode() - '0');
    }
    qint64 fraction = 0;
    int taken = 0;
    if (i < t.size() && (t.at(i) == QLatin1Char('.') || t.at(i) == QLatin1Char(','))) {
        // Digits past the wanted decimals are still read, so that text after them is noticed
        // below, but they add nothing to the value.
        for (++i; i < t.size() && digit(i); ++i, ++digits) {
            if (taken < decimals) {
                fraction = fraction * 10 + (t.at(i).unicode() - '0');
                ++taken;
            }
        }
    }
    // Anything left over, such as a unit, a thousands separator or a second comma, refuses the
    // text.
    if (i != t.size() || digits == 0)
        return false;
    // Missing decimals count as zeros: "1.5" with 3 decimals has the fraction 5, padded to 500,
    // and gives 1500.
    for (; taken < decimals; ++taken)
        fraction *= 10;
    qint64 scale = 1;
    for (int k = 0; k < decimals; ++k)
        scale *= 10;
    value = whole * scale + fraction;
    if (negative)
        value = -value;
    return true;
}

QString numberText(double value)
{
    // Whole numbers below 10^15, most cells of a register's sheets, need no rounding.
    if (std::abs(value) < 1e15 && value == std::floor(value))
        return QString::number(qint64(value));
    // Rounded to the 15 digits a spreadsheet keeps, so 0.1 + 0.2 reads "0.3".
    const double shown = QString::number(value, 'g', 15).toDouble();
    if (shown == 0) return QStringLiteral("0");
    // Fixed notation with as many digits as needed and no exponent: 0.0000001 does not become
    // "1e-07".
    return QString::number(shown, 'f', QLocale::FloatingPointShortest);
}

// Gives each type the one text form used for workbook and .xlsx cells alike, so a value reads the
// same whichever store it came from. An empty variant gives an empty string, and a time of
// midnight is left out.
QString valueText(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType: return {};
    case QMetaType::Double: return numberText(v.toDouble());
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (dt.time() == QTime(0, 0)) return dt.date().toString(QStringLiteral("dd.MM.yyyy"));
        return dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    default: return v.toString();
    }
}

// Counts the candidates on the first line, skipping quoted text, where a line break does not end
// the line either. "a,b;c,d" has two commas against one semicolon and gives a comma. Ties go to
// the semicolon, then the tab, so a line with none of them gives a semicolon.
QChar csvSeparator(const QString& text)
{
    int semi = 0, tab = 0, comma = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"') quoted = !quoted;
        else if (!quoted && (c == u'\n' || c == u'\r')) break;
        else if (!quoted && c == u';') ++semi;
        else if (!quoted && c == u'\t') ++tab;
        else if (!quoted && c == u',') ++comma;
    }
    if (semi >= tab && semi >= comma) return u';';
    return tab >= comma ? QChar(u'\t') : QChar(u',');
}

// Rewrites text to hold just the fields' characters, one after another. ends[k] is where field k
// stops and rows[r] is the index of row r's first field. For a;"b;c", a line break and d, split at
// semicolons, text becomes "ab;cd", ends is 1, 4, 5 and rows is 0, 2.
void splitCsv(QString& text, QChar separator, std::vector<quint32>& ends, std::vector<quint32>& rows)
{
    ends.clear();
    rows.clear();
    // Offsets are kept in 32 bits: a text past them (8 GB in memory) is refused.
    if (quint64(text.size()) >= quint64(std::numeric_limits<quint32>::max()))
        throw WorkbookError(QStringLiteral("Fisierul este prea mare pentru a fi citit."));
    const auto tooMany = [] {
        return WorkbookError(QStringLiteral("Fisierul are peste %1 de celule: este prea mare pentru a fi citit.")
                                 .arg(kMaxCsvFields));
    };
    // Each character read gives at most one written, so the fields move forward in place.
    QChar* chars = text.data();
    const qsizetype n = text.size();
    qsizetype w = 0;
    bool quoted = false, rowStarted = false;
    // Runs before a row's first character or separator is handled, while ends still has the size
    // that is the index of the row's first field. rowStarted also tells, at the end of the text,
    // whether a row is still open.
    const auto startRow = [&] {
        if (!rowStarted)
            rows.push_back(quint32(ends.size()));
        rowStarted = true;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = chars[i];
        if (quoted) {
            if (c == u'"') {
                // A doubled quote inside quotes stands for one quote; a single one closes them.
                if (i + 1 < n && chars[i + 1] == u'"') { chars[w++] = u'"'; ++i; }
                else quoted = false;
            } else {
                chars[w++] = c;
            }
            continue;
        }
        // Quotes may also open in the middle of a field: a"b;c"d is one field, ab;cd.
        if (c == u'"') {
            startRow();
            quoted = true;
        } else if (c == separator) {
            startRow();
            ends.push_back(quint32(w));
            if (ends.size() > kMaxCsvFields) throw tooMany();
        } else if (c == u'\r' || c == u'\n') {
            // A carriage return with a line feed is one line end. A blank line still makes a row,
            // with one empty field, so the rows below it keep their numbers.
            if (c == u'\r' && i + 1 < n && chars[i + 1] == u'\n') ++i;
            startRow();
            ends.push_back(quint32(w));
            if (ends.size() > kMaxCsvFields) throw tooMany();
            rowStarted = false;
        } else {
            startRow();
            chars[w++] = c;
        }
    }
    // Closes the last row when the text does not end in a line break; an unclosed quote also ends
    // here, having taken the rest of the text.
    if (rowStarted)
        ends.push_back(quint32(w));
    text.truncate(w);
}

std::vector<QStringList> parseCsv(const QString& text, QChar separator)
{
    // splitCsv rewrites its text in place, so it gets a copy and the caller's string stays as it
    // was.
    QString fields = text;
    std::vector<quint32> ends, rows;
    splitCsv(fields, separator, ends, rows);
    std::vector<QStringList> out(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        // A row's fields end where the next row's begin; the last row's run to the end of the
        // list.
        const size_t last = r + 1 < rows.size() ? rows[r + 1] : ends.size();
        for (size_t k = rows[r]; k < last; ++k) {
            const quint32 from = k == 0 ? 0 : ends[k - 1];
            out[r] << fields.mid(from, ends[k] - from);
        }
    }
    return out;
}

// The rows of an .xlsx sheet read ahead on a thread of their own: parsing the sheet's text
// costs about as much as what an import does with the row, and the two go on side by side.
// The rows come out in the file's order as the reader gave them, each with its cells' texts;
// an error of the reader comes out where the reader met it. At most kBatches batches of
// kBatchRows rows wait, so the memory stays bounded whatever the sheet's length.
class RowsAhead {
public:
    struct Row {
        int row = 0;
        std::vector<std::pair<int, QString>> cells;
    };

    // The thread starts in the constructor's body, when the mutex and the queue it uses exist,
    // although they are declared after m_thread.
    explicit RowsAhead(std::unique_ptr<SheetRows> rows) : m_rows(std::move(rows)) { start(); }
    // The thread must be joined before the members it uses are destroyed, and destroying a
    // joinable std::thread would end the program.
    ~RowsAhead() { stop(); }

    // The next row holding cells; false after the last. Throws the reader's WorkbookError.
    bool next(Row& out)
    {
        // m_batch and m_at belong to the calling thread, so the lock is taken once per batch and
        // not once per row.
        if (m_at >= m_batch.size()) {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_ready.empty() || m_done; });
            // Waiting batches are handed out before the error is looked at, so the rows read
            // before a failure still arrive. A further call after the failure throws it again.
            if (m_ready.empty()) {
                if (m_error)
                    std::rethrow_exception(m_error);
                return false;
            }
            m_batch = std::move(m_ready.front());
            m_ready.pop_front();
            m_at = 0;
            lock.unlock();
            // Wakes the reading thread, which may be waiting for room in the queue.
            m_changed.notify_all();
        }
        out = std::move(m_batch[m_at++]);
        return true;
    }

    // Back before the first row.
    void rewind()
    {
        // The reading thread has to be gone before m_rows is touched from here; start then clears
        // what was left over from the earlier run.
        stop();
        m_rows->rewind();
        start();
    }

private:
    // Eight batches of 64 are 512 waiting rows; with the batch being filled and the one being
    // taken, about 640 are held at most.
    static constexpr size_t kBatchRows = 64;
    static constexpr size_t kBatches = 8;

    // Needs no lock for the resets, because no reading thread exists while they are made.
    void start()
    {
        m_ready.clear();
        m_batch.clear();
        m_at = 0;
        m_done = m_stop = false;
        m_error = nullptr;
        m_thread = std::thread([this] { read(); });
    }

    void stop()
    {
        {
            // The flag is set under the lock so that a reader about to sleep cannot miss the
            // wake-up. The reader looks at it when it hands over a batch, so the join may wait for
            // up to 64 more rows to be parsed.
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void read()
    {
        std::vector<Row> batch;
        // Waits for room in the queue and moves the batch into it; false means stop was asked for
        // and the thread should end. The batch may be empty at the end of the sheet, and then
        // nothing is queued.
        const auto handOver = [&] {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_ready.size() < kBatches || m_stop; });
            if (m_stop)
                return false;
            if (!batch.empty())
                m_ready.push_back(std::move(batch));
            batch.clear();
            lock.unlock();
            m_changed.notify_all();
            return true;
        };
        try {
            while (m_rows->next()) {
                Row r;
                r.row = m_rows->row();
                const auto& cells = m_rows->cells();
                r.cells.reserve(cells.size());
                // The conversion to text happens on this thread, which takes that work off the
                // caller.
                for (const auto& [col, value] : cells)
                    r.cells.emplace_back(col, valueText(value));
                batch.push_back(std::move(r));
                if (batch.size() == kBatchRows && !handOver())
                    return;
            }
        } catch (...) {
            std::lock_guard lock(m_mutex);
            m_error = std::current_exception();
        }
        // The last, partly filled batch goes in before m_done is set; the other way round next()
        // could report the end, or the error, with rows still to come.
        if (!handOver())
            return;
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
    }

    std::unique_ptr<SheetRows> m_rows;   // the reading thread's while it runs
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<Row>> m_ready;
    bool m_done = false, m_stop = false;
    std::exception_ptr m_error;
    std::vector<Row> m_batch;   // the reader's rows being taken, from m_at on
    size_t m_at = 0;
};

// Both are defined here, where RowsAhead is complete, because the pointer member that owns one
// needs the full type to destroy it.
SheetSource::SheetSource() = default;
SheetSource::~SheetSource() = default;

namespace {

// What tells a file changed: its size and time of last change.
struct FileStamp {
    // Stays -1 for a name that is no file, which openAhead uses to start no thread.
    qint64 size = -1;
    QDateTime modified;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.isFile() ? FileStamp{info.size(), info.lastModified()} : FileStamp{};
}

// The file being opened ahead, and the source it is opened into.
struct OpenedAhead {
    QString fileName;
    FileStamp stamp;
    SheetSource source;
    // Written by the thread and read after it is joined, so it needs no lock.
    bool opened = false;
    std::thread thread;
    ~OpenedAhead()
    {
        // The thread writes into source, so it must have ended before the members go.
        if (thread.joinable())
            thread.join();
    }
};

// Guards the pointer below, not the object it leads to: one file at a time is held in advance.
std::mutex g_aheadMutex;
std::unique_ptr<OpenedAhead> g_ahead;

} // namespace

void SheetSource::openAhead(const QString& fileName)
{
    auto ahead = std::make_unique<OpenedAhead>();
    ahead->fileName = fileName;
    // Taken before the reading starts, so a change made while the file is being read also shows as
    // a different stamp in open.
    ahead->stamp = stampOf(fileName);
    if (ahead->stamp.size >= 0) {
        // The thread keeps this plain pointer; it stays good while the unique_ptr is moved about,
        // since the object itself does not move.
        OpenedAhead* a = ahead.get();
        ahead->thread = std::thread([a] {
            try {
                a->source.openHere(a->fileName);
                a->opened = true;
            } catch (...) {
                // Left to the open, which words the failure itself.
            }
        });
    }
    // Declared before the lock, so it is destroyed after the lock is released: its destructor may
    // wait for a whole file to be read, and others must not be held up meanwhile.
    std::unique_ptr<OpenedAhead> replaced;
    std::lock_guard lock(g_aheadMutex);
    replaced = std::move(g_ahead);
    g_ahead = std::move(ahead);
}

// Takes the result of openAhead when the name is spelled the same, waiting for its thread if need
// be. If that opening failed or the file has changed, the file is opened again here, so the caller
// gets the error at first hand. A file opened ahead under another name is left in place.
void SheetSource::open(const QString& fileName)
{
    close();
    std::unique_ptr<OpenedAhead> ahead;
    {
        std::lock_guard lock(g_aheadMutex);
        if (g_ahead && g_ahead->fileName == fileName)
            ahead = std::move(g_ahead);
    }
    // The wait is outside the lock, so a slow file does not block other calls.
    if (ahead) {
        if (ahead->thread.joinable())
            ahead->thread.join();
        if (ahead->opened && stampOf(fileName) == ahead->stamp) {
            takeFrom(ahead->source);
            return;
        }
    }
    openHere(fileName);
}

// Expects this source to be closed already. The workbook and the row reader live on the heap and
// only their pointers move, so m_workbook and the reading thread stay valid. Closing the other at
// the end resets its plain counters too.
void SheetSource::takeFrom(SheetSource& other)
{
    m_open = std::exchange(other.m_open, false);
    m_fileName = std::move(other.m_fileName);
    m_owned = std::move(other.m_owned);
    m_workbook = std::exchange(other.m_workbook, nullptr);
    m_rows = std::move(other.m_rows);
    m_xlsxRows = std::move(other.m_xlsxRows);
    m_sorted = std::move(other.m_sorted);
    m_sortedText = std::move(other.m_sortedText);
    m_sortedXlsx = other.m_sortedXlsx;
    m_cells = std::move(other.m_cells);
    m_rowBefore = other.m_rowBefore;
    m_rowAt = other.m_rowAt;
    m_rowsEnded = other.m_rowsEnded;
    m_lastRow = other.m_lastRow;
    m_csvText = std::move(other.m_csvText);
    m_csvEnds = std::move(other.m_csvEnds);
    m_csvRows = std::move(other.m_csvRows);
    m_lastCol = other.m_lastCol;
    other.close();
}

// Picks the reader by extension and fills its store without closing first, so it must be called on
// a closed or new source. It runs on the thread of openAhead as well as on the caller's.
void SheetSource::openHere(const QString& fileName)
{
    const QString ext = extension(fileName);
    if (!QFileInfo(fileName).isFile())
        throw WorkbookError(QStringLiteral("Nu pot deschide fisierul \"%1\".").arg(fileName));
    if (ext == u"xlsx") {
        openXlsx(fileName);
    } else if (ext == u"xls") {
        openXls(fileName);
    } else if (ext == u"csv") {
        openCsv(fileName);
    } else {
        throw WorkbookError(unreadable(fileName));
    }
    // Set last: when a reader throws, m_open stays false and the lookups answer as for an empty
    // source, whatever was filled by then.
    m_fileName = fileName;
    m_open = true;
}

// Keeps a pointer without owning the workbook, which must outlive this source or its next close.
void SheetSource::attach(const Workbook& workbook)
{
    close();
    m_workbook = &workbook;
    m_fileName = workbook.fileName();
    m_open = true;
}

void SheetSource::close()
{
    m_open = false;
    m_fileName.clear();
    m_workbook = nullptr;
    m_owned.reset();
    m_rows.clear();
    // Ends and joins the reading thread, if there is one.
    m_xlsxRows.reset();
    m_sorted = {};
    m_sortedText = QString();
    m_sortedXlsx = false;
    m_cells.clear();
    m_rowBefore = m_rowAt = 0;
    m_rowsEnded = false;
    m_lastRow = 0;
    m_csvText.clear();
    m_csvText.squeeze();
    m_csvEnds = {};
    m_csvRows = {};
    m_lastCol = 0;
}

// Goes by the name alone; whether the content can be read shows at open.
bool SheetSource::canRead(const QString& fileName)
{
    const QString ext = extension(fileName);
    return ext == u"xls" || ext == u"xlsx" || ext == u"csv";
}

int SheetSource::lastRow() const
{
    if (!m_open) return 0;
    if (m_workbook) return m_workbook->lastRow();
    if (m_xlsxRows || m_sortedXlsx) return m_lastRow;
    // At most one of the two is filled, so the sum is the row count of the .xls or the .csv.
    return int(m_rows.size() + m_csvRows.size());
}

int SheetSource::lastCol() const
{
    if (!m_open) return 0;
    if (m_workbook) return m_workbook->lastCol();
    return m_lastCol;
}

// Positions outside the sheet, missing cells and empty cells all give an empty string. For an
// .xlsx in order this moves the reader forward although it is const, so it may throw a read error
// and must not be called from two threads at once.
QString SheetSource::text(int row, int col) const
{
    if (!m_open || row < 1 || col < 1) return {};
    if (m_workbook) return valueText(m_workbook->cell(row, col));
    if (m_xlsxRows) {
        if (row > m_lastRow) return {};
        // m_rowBefore is the row held before the current one, so going back past the gap between
        // them means starting again. With rows 1, 2 and 5 in the file and 5 loaded, rows 3 and 4
        // are known to be empty, while row 2 causes a rewind. Reading from the top down avoids
        // that cost.
        if (row <= m_rowBefore) {
            m_xlsxRows->rewind();
            m_cells.clear();
            m_rowBefore = m_rowAt = 0;
            m_rowsEnded = false;
        }
        // Reads on until the wanted row is reached or passed; cells of the rows in between are
        // dropped.
        while (m_rowAt < row && !m_rowsEnded) {
            m_rowBefore = m_rowAt;
            RowsAhead::Row next;
            m_rowsEnded = !m_xlsxRows->next(next);
            if (!m_rowsEnded) {
                m_rowAt = next.row;
                m_cells = std::move(next.cells);
            }
        }
        if (m_rowAt != row) return {};
        // The binary search relies on rising columns, which openXlsx checked before choosing this
        // store.
        const auto it = std::lower_bound(m_cells.begin(), m_cells.end(), col,
                                         [](const std::pair<int, QString>& c, int k) { return c.first < k; });
        return it != m_cells.end() && it->first == col ? it->second : QString();
    }
    if (m_sortedXlsx) {
        // m_sorted is ordered by row and then column, so the pair can be searched for directly.
        const auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), std::pair(row, col),
                                         [](const SortedCell& c, const std::pair<int, int>& k) {
                                             return std::pair(c.row, c.col) < k;
                                         });
        if (it == m_sorted.end() || it->row != row || it->col != col) return {};
        return m_sortedText.mid(it->from, it->size);
    }
    // An .xls without used cells also comes here, and finds no rows.
    if (m_rows.empty()) {   // .csv
        if (row > int(m_csvRows.size())) return {};
        const size_t first = m_csvRows[size_t(row - 1)];
        const size_t end = size_t(row) < m_csvRows.size() ? m_csvRows[size_t(row)] : m_csvEnds.size();
        // Column col is field first + col - 1. A row with first 2 and end 3 has a column 1 (2 + 1
        // <= 3) and nothing at column 2.
        return first + size_t(col) <= end ? csvField(first + size_t(col) - 1).toString() : QString();
    }
    if (row > int(m_rows.size())) return {};
    const QStringList& r = m_rows[size_t(row - 1)];
    // Rows are cut after their last filled cell, so a row may be shorter than lastCol.
    return col <= r.size() ? r[col - 1] : QString();
}

// Goes over the sheet once to measure it, then chooses: rows in order are streamed, which keeps a
// few batches in memory, while rows out of order are collected and sorted. A sheet the row reader
// cannot take is loaded as a whole workbook.
void SheetSource::openXlsx(const QString& fileName)
{
    auto rows = std::make_unique<SheetRows>(fileName);
    if (!rows->readable()) {
        // Text in another encoding: the workbook reads it whole, at many times its size.
        if (rows->partSize() > kMaxWholeSheetBytes)
            throw WorkbookError(tooLarge(fileName, QStringLiteral("foaia nu este scrisa in UTF-8 si are peste %1 MB")
                                                       .arg(kMaxWholeSheetBytes >> 20)));
        rows.reset();
        auto book = std::make_unique<Workbook>();
        book->open(fileName);
        m_owned = std::move(book);
        // From here the lookups treat the owned workbook just as an attached one.
        m_workbook = m_owned.get();
        return;
    }
    // A first pass finds the used range and checks the sheet whole, as opening a workbook does.
    bool forward = true;
    int lastRow = 0, lastCol = 0;
    size_t cells = 0;
    const auto tooManyCells = [&] {
        return WorkbookError(tooLarge(fileName, QStringLiteral("randurile foii nu sunt in ordine si are peste %1 de celule")
                                                    .arg(kMaxSortedCells)));
    };
    while (rows->next()) {
        const std::vector<int>& cols = rows->columns();
        // Rows and columns must rise strictly, so a row or cell given twice also counts as out of
        // order and goes to the sorted store.
        forward = forward && rows->row() > lastRow;
        for (size_t k = 1; forward && k < cols.size(); ++k)
            forward = cols[k] > cols[k - 1];
        lastRow = std::max(lastRow, rows->row());
        for (const int c : cols)
            lastCol = std::max(lastCol, c);
        cells += cols.size();
        // The limit applies to sheets that must be held in memory; one in order may have more
        // cells. Cells read before the disorder was found count as well.
        if (!forward && cells > kMaxSortedCells)
            throw tooManyCells();
    }
    rows->rewind();
    m_lastRow = lastRow;
    m_lastCol = lastCol;
    if (forward) {
        m_xlsxRows = std::make_unique<RowsAhead>(std::move(rows));
        return;
    }
    // Rows or cells out of order (or doubled): their texts sorted, a cell given twice read as
    // its first.
    m_sorted.reserve(cells);
    while (rows->next()) {
        for (const auto& [col, value] : rows->cells()) {
            const QString text = valueText(value);
            // This limit also keeps the offsets below within 32 bits.
            if (m_sortedText.size() + text.size() > kMaxSortedChars)
                throw WorkbookError(tooLarge(fileName, QStringLiteral("randurile foii nu sunt in ordine si are peste %1 MB de text")
                                                           .arg(kMaxSortedChars >> 20)));
            // The offset is taken before the text is appended, so it marks where this cell's text
            // begins.
            m_sorted.push_back({rows->row(), col, quint32(m_sortedText.size()), quint32(text.size())});
            m_sortedText += text;
        }
    }
    // The stable sort keeps cells of one position in file order, and unique keeps the first of
    // equals. If B2 is given as "x" and later as "y", "x" remains.
    std::stable_sort(m_sorted.begin(), m_sorted.end(), [](const SortedCell& a, const SortedCell& b) {
        return std::pair(a.row, a.col) < std::pair(b.row, b.col);
    });
    m_sorted.erase(std::unique(m_sorted.begin(), m_sorted.end(),
                               [](const SortedCell& a, const SortedCell& b) { return a.row == b.row && a.col == b.col; }),
                   m_sorted.end());
    m_sortedXlsx = true;
}

void SheetSource::openXls(const QString& fileName)
{
    if (QFileInfo(fileName).size() > kMaxXlsBytes)
        throw WorkbookError(tooLarge(fileName, QStringLiteral("are peste %1 MB").arg(kMaxXlsBytes >> 20)));
    // Has to come before freexl_open, which makes room for the declared cells.
    const qint64 declared = xlsDeclaredCells(fileName);
    if (declared < 0)
        throw WorkbookError(unreadable(fileName));
    if (declared > kMaxXlsCells)
        throw WorkbookError(tooLarge(fileName, QStringLiteral("foile lui spun ca au %1 de celule, peste %2")
                                                   .arg(declared).arg(kMaxXlsCells)));
    const void* handle = nullptr;
    const QByteArray path = freexlPath(fileName);
    if (path.isEmpty())
        throw WorkbookError(QStringLiteral("Fisierul \"%1\" nu poate fi citit: numele lui are litere pe care "
                                           "cititorul de fisiere .xls nu le cunoaste.\r"
                                           "Copiati-l intr-un dosar cu nume fara diacritice si reluati importul.")
                                .arg(QDir::toNativeSeparators(fileName)));
    if (freexl_open(path.constData(), &handle) != FREEXL_OK) {
        // A failed open may still have given a handle, which has to be closed.
        if (handle) freexl_close(handle);
        throw WorkbookError(unreadable(fileName));
    }
    // Closes the handle on the way out, also when a cell below throws.
    struct Closer {
        const void* h;
        ~Closer() { freexl_close(h); }
    } closer{handle};

    unsigned int rows = 0;
    unsigned short cols = 0;
    // Sheet 0, the first one, is the sheet that is read.
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK
        || freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK)
        throw WorkbookError(unreadable(fileName));

    std::vector<QStringList> grid;
    grid.reserve(rows);
    int lastRow = 0, lastCol = 0;
    for (unsigned int r = 0; r < rows; ++r) {
        QStringList line;
        // One past the last column with text in this row: for "a", "", "b", "" it ends as 3, and
        // the fourth string is removed below.
        int used = 0;
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK)
                throw WorkbookError(unreadable(fileName));
            QString t;
            switch (v.type) {
            case FREEXL_CELL_INT: t = QString::number(v.value.int_value); break;
            case FREEXL_CELL_DOUBLE: t = numberText(v.value.double_value); break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT: t = QString::fromUtf8(v.value.text_value); break;
            case FREEXL_CELL_DATE: t = freexlDate(v.value.text_value, false); break;
            case FREEXL_CELL_DATETIME: t = freexlDate(v.value.text_value, true); break;
            case FREEXL_CELL_TIME: t = QString::fromUtf8(v.value.text_value); break;
            // Cell types not listed leave the text empty.
            default: break;
            }
            line << t;
            if (!t.isEmpty()) used = c + 1;
        }
        while (line.size() > used) line.removeLast();
        if (used > 0) lastRow = int(r) + 1;
        lastCol = std::max(lastCol, used);
        grid.push_back(line);
    }
    // Empty rows after the last used one are dropped, but those in between stay, so that m_rows[r]
    // is sheet row r + 1.
    grid.resize(size_t(lastRow));
    m_rows = std::move(grid);
    m_lastCol = lastCol;
}

namespace {

// What the bytes of a text tell of UTF-8, fed in pieces: the stray bytes (fitting no UTF-8
// sequence), the line of the first, and the pairs that read in UTF-8 as a Latin letter with a
// diacritic (U+00C0 to U+024F), which Windows-1250 text seldom holds.
struct Utf8Tally {
    qint64 strays = 0;
    qint64 letters = 0;
    qint64 line = 1;
    qint64 strayLine = 0;
    QByteArray carry;   // a sequence cut by the end of a piece

    // Call it with the pieces in file order and last set for the final one. A sequence cut at the
    // end of a piece is put in front of the next; in the final piece it counts as stray.
    void feed(const QByteArray& piece, bool last)
    {
        const QByteArray bytes = carry + piece;
        carry.clear();
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
        const qsizetype n = bytes.size();
        for (qsizetype i = 0; i < n;) {
            const unsigned char c = p[i];
            // The number of continuation bytes the lead byte announces; -1 is for bytes that
            // cannot start a sequence, such as a lone 0x80 to 0xBF.
            const int tail = c < 0x80 ? 0 : c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : -1;
            if (tail == 0) {
                line += c == '\n';
                ++i;
                continue;
            }
            if (tail > 0 && i + tail >= n && !last) {
                carry = bytes.mid(i);
                return;
            }
            bool whole = tail > 0 && i + tail < n;
            for (int k = 1; whole && k <= tail; ++k)
                whole = (p[i + k] & 0xC0) == 0x80;
            if (whole) {
                // The letters looked for lie in the two-byte range, so longer sequences give 0.
                // Bytes C4 83 give (4 << 6) | 3 = 0x103, the letter U+0103, which counts. The
                // multiplication and division signs, D7 and F7, stand among the letters and are
                // left out.
                const unsigned value = tail == 1 ? ((c & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu) : 0;
                letters += value >= 0xC0 && value <= 0x24F && value != 0xD7 && value != 0xF7;
                i += tail + 1;
            } else {
                if (strays++ == 0)
                    strayLine = line;
                // Steps over one byte only, so a valid sequence right after a stray byte is still
                // recognised.
                ++i;
            }
        }
    }
};

// The text of a CSV file, read and decoded a piece at a time.
QString csvText(QFile& file, const QString& fileName)
{
    const QString& name = fileName;
    const auto unreadableText = [&] {
        return WorkbookError(QStringLiteral("Fisierul \"%1\" nu este un text UTF-8 sau Windows-1250 valid.\r"
                                            "Salvati-l din nou ca CSV (UTF-8) si reluati importul.").arg(name));
    };
    QString text;
    // Enough for UTF-8 and Windows-1250, where a byte gives at most one UTF-16 unit.
    text.reserve(qsizetype(file.size()));
    // Starts from the beginning of the file with an empty text, so it can run a second time with
    // another decoder.
    const auto readAll = [&](auto&& take) {
        file.seek(0);
        text.resize(0);   // keeps the room taken
        while (!file.atEnd()) {
            const QByteArray piece = file.read(kChunk);
            if (piece.isEmpty())
                throw WorkbookError(QStringLiteral("Nu pot citi fisierul \"%1\".").arg(name));
            take(piece, file.atEnd());
        }
    };
    // A byte order mark says the encoding; UTF-16 and UTF-32 are read as they say.
    if (const auto bom = QStringConverter::encodingForData(file.peek(4))) {
        // One decoder serves the whole file, because it remembers a character cut between two
        // pieces.
        QStringDecoder decoder(*bom);
        readAll([&](const QByteArray& piece, bool) { text += decoder.decode(piece); });
        if (decoder.hasError() || text.contains(QChar(0))) throw unreadableText();
        if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
        return text;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    Utf8Tally tally;
    bool nul = false;
    readAll([&](const QByteArray& piece, bool last) {
        // NUL bytes: UTF-16 without its mark, or no text at all.
        nul = nul || piece.contains('\0');
        // Once a NUL is seen the text is refused anyway, so the remaining pieces are not decoded.
        if (nul) return;
        text += utf8.decode(piece);
        tally.feed(piece, last);
    });
    if (nul) throw unreadableText();
    if (!utf8.hasError()) return text;
    // Malformed sequences alone (overlong, surrogates): no Windows-1250 text either.
    if (tally.strays == 0) throw unreadableText();
    // Letters in UTF-8 next to bytes that are not: the file could be damaged UTF-8 or
    // Windows-1250 whose letters pair by chance; read either way it might garble every
    // diacritic, so the operator chooses by saving it again.
    if (tally.letters > 0)
        throw WorkbookError(QStringLiteral("Fisierul \"%1\" nu este un text UTF-8 sau Windows-1250 valid: are litere "
                                           "scrise in UTF-8, dar si octeti care nu sunt UTF-8 (primul pe linia %2), "
                                           "asa ca nu se poate sti cum a fost scris.\r"
                                           "Salvati-l din nou ca CSV (UTF-8) si reluati importul.")
                                .arg(name).arg(tally.strayLine));
    // Windows-1250 has one byte per character, so pieces can be decoded separately.
    readAll([&](const QByteArray& piece, bool) { text += cp1250::decode(piece); });
    return text;
}

} // namespace

void SheetSource::openCsv(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw WorkbookError(QStringLiteral("Nu pot deschide fisierul \"%1\".").arg(fileName));
    if (f.size() > kMaxCsvBytes)
        throw WorkbookError(tooLarge(fileName, QStringLiteral("are peste %1 MB").arg(kMaxCsvBytes >> 20)));
    m_csvText = csvText(f, fileName);
    f.close();
    // The separator is found before splitCsv starts rewriting the text it is read from.
    splitCsv(m_csvText, csvSeparator(m_csvText), m_csvEnds, m_csvRows);
    // Trailing empty fields and rows do not count as used, as in a workbook.
    int lastRow = 0, lastCol = 0;
    for (size_t r = 0; r < m_csvRows.size(); ++r) {
        // Walks back from the row's end to its last filled field: for a;;b;; that is the third of
        // five, so the row reaches column 3.
        const size_t first = m_csvRows[r], end = r + 1 < m_csvRows.size() ? m_csvRows[r + 1] : m_csvEnds.size();
        for (size_t k = end; k > first; --k)
            if (csvField(k - 1).size() > 0) {
                lastRow = int(r) + 1;
                lastCol = std::max(lastCol, int(k - first));
                break;
            }
    }
    // The last row kept now seems to run to the end of m_csvEnds, over the fields of the rows
    // dropped. Those are all empty, so a lookup there still gives an empty string.
    m_csvRows.resize(size_t(lastRow));
    m_lastCol = lastCol;
}

// A view into m_csvText, good until that text changes or the source is closed. k must be below the
// size of m_csvEnds; field 0 starts at 0 and the others where the one before ends.
QStringView SheetSource::csvField(size_t k) const
{
    const quint32 from = k == 0 ? 0 : m_csvEnds[k - 1];
    return QStringView(m_csvText).mid(from, m_csvEnds[k] - from);
}

} // namespace wb
