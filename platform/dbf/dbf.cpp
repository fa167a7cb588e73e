/*
 * Reads, writes and reshapes DBF tables: a header, field descriptors, then fixed-width records
 * that begin with a deletion flag. Table::open resolves the name and parses the header; a reader
 * also uses the folder's journal to see the table as it was before another process's transaction.
 * In-place writes run inside a WriteScope, which takes the writers' lock and the table's lock, and
 * they tell an active journal before bytes change. Rewrites fill a TempFile and move it into place
 * when complete. A per-path count of local writes tells a handle whether its earlier check of the
 * file still holds.
 */
#include "platform/dbf/dbf.h"

#include "platform/dbf/cp1250.h"
#include "platform/dbf/dbf_internal.h"
#include "platform/dbf/sysfile.h"
#include "platform/dbf/transaction.h"
#include "platform/dbf/writeerror.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace dbf {

namespace {

// The file's identity, size and times as a change stamp sees them.
void stampFile(const sysfile::Stat& st, ChangeStamp& s)
{
    s.device = quint64(st.st_dev);
    s.inode = quint64(st.st_ino);
    s.size = st.st_size;
    // Seconds and nanoseconds become one number, so times compare as plain integers: 1 s and 5 ns
    // give 1000000005.
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ctimeNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

const char* const kJournalName = "dbf-rollback.jnl";  // as kJournalFileName of transaction.h
} // namespace

Error::Error(Kind kind, const QString& message, const QString& path, const QString& column)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message), m_path(path),
      m_column(column)
{
}

namespace detail {

// Must be called before anything else can change errno, since it describes whatever value is there
// at that moment.
QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Reads until n bytes are in or the file ends. False stands for a read error as well as for a file
// that is too short; got tells in both cases how many bytes of buf are filled, which the block
// reader uses to keep the whole records it received.
bool preadAll(int fd, void* buf, size_t n, qint64 offset, size_t* got)
{
    size_t done = 0;
    while (done < n) {
        const ssize_t r = sysfile::pread(fd, static_cast<char*>(buf) + done, n - done, offset + qint64(done));
        if (r < 0) {
            // A signal interrupted the call before any byte came: nothing is lost, so the same
            // read is made again.
            if (errno == EINTR)
                continue;
            if (got)
                *got = done;
            return false;
        }
        if (r == 0)
            break;
        done += size_t(r);
    }
    if (got)
        *got = done;
    return done == n;
}

bool lockFile(int fd, bool wait) { return sysfile::lock(fd, wait); }

void unlockFile(int fd) { sysfile::unlock(fd); }

QString folderKey(const QString& filePath)
{
    return folderKeyOf(QFileInfo(filePath).absolutePath());
}

// The canonical path is the key of the folder's lock, so that a relative spelling or a symbolic
// link leads to the same key as the real path. Results are remembered because canonicalFilePath
// has to ask the file system each time.
QString folderKeyOf(const QString& folder)
{
    static std::mutex mutex;
    static QHash<QString, QString> known;
    {
        std::lock_guard<std::mutex> g(mutex);
        auto it = known.constFind(folder);
        if (it != known.constEnd())
            return *it;
    }
    const QString canon = QFileInfo(folder).canonicalFilePath();
    // The canonical path is empty for a folder that does not exist. The cleaned absolute path
    // stands in for it, and keeping that would hide the real path once the folder is made.
    if (canon.isEmpty())
        return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());   // not there (yet): not kept
    // What a relative path means depends on the working directory, so its result must not be
    // remembered under that spelling.
    if (QDir::isRelativePath(folder))
        return canon;
    // The mutex was free during the file system call. Two threads may both work out the same
    // folder; they then insert the same value, which does no harm.
    std::lock_guard<std::mutex> g(mutex);
    // Bounds the memory of a long-running process. Clearing costs only fresh look-ups, as each
    // entry can be worked out again.
    if (known.size() > 4096)
        known.clear();
    known.insert(folder, canon);
    return canon;
}

namespace {
std::mutex g_writesMutex;
// Writes made by this process, by absolute path. The count moves even when a write leaves the size
// as it was and falls within one step of the file's clock, where the times alone would show
// nothing.
QHash<QString, quint64> g_writes;
} // namespace

void noteLocalWrite(const QString& absPath)
{
    std::lock_guard<std::mutex> g(g_writesMutex);
    ++g_writes[absPath];
}

quint64 localWrites(const QString& absPath)
{
    std::lock_guard<std::mutex> g(g_writesMutex);
    return g_writes.value(absPath);
}

} // namespace detail

using namespace detail;

namespace {

QString tr_(const char* s) { return QString::fromUtf8(s); }

QString baseName(const QString& path) { return QFileInfo(path).fileName(); }

Error damaged(const QString& path, const QString& why)
{
    return Error(Error::Damaged,
                 tr_("Tabela %1 este deteriorata si nu poate fi folosita (%2)!").arg(baseName(path), why), path);
}

// A write that failed says why in words ("Discul ... este plin"); a read, the system's text.
Error ioError(const QString& path, const QString& what)
{
    // Taken first, because building the message makes further calls that may change errno. The
    // choice of text below hangs on the exact word "citirea", so a caller reporting a read must
    // pass just that.
    const int error = writeerror::last();
    const QString why = what == QLatin1String("citirea") ? errnoText() : writeerror::why(path, error);
    errno = error;   // for a caller that tells the cause in its own words
    return Error(Error::Io, tr_("Eroare la %1 fisierului %2: %3").arg(what, path, why), path);
}

// Owns a descriptor and closes it at the end of the scope, also when an exception leaves it.
// release hands the descriptor on and leaves -1 behind, so that it is not closed twice.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    ~Fd() { if (fd >= 0) sysfile::close(fd); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int release() { const int f = fd; fd = -1; return f; }
};

// The header's numbers are little-endian whatever the machine is: the bytes 0x21 0x01 read as
// 0x0121, which is 289. These four helpers work byte by byte, so p needs no alignment.
quint16 rd16(const unsigned char* p) { return quint16(p[0] | (p[1] << 8)); }
quint32 rd32(const unsigned char* p) { return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24); }
void wr16(unsigned char* p, quint32 v) { p[0] = uchar(v); p[1] = uchar(v >> 8); }
void wr32(unsigned char* p, quint32 v) { p[0] = uchar(v); p[1] = uchar(v >> 8); p[2] = uchar(v >> 16); p[3] = uchar(v >> 24); }

void putDate(unsigned char* p, const QDate& d)
{
    // The year is kept in one byte as its distance from 1900: 2024 is written as 124. Years
    // outside 1900 to 2155 are held at the nearer end instead of wrapping round.
    p[0] = uchar(std::clamp(d.year() - 1900, 0, 255));
    p[1] = uchar(d.month());
    p[2] = uchar(d.day());
}

// What parseHeader learns of a table. offsets runs parallel to fields and counts from the start of
// a record, where byte 0 is the deletion flag, so the first field lies at 1.
struct Layout {
    Header header;
    Fields fields;
    std::vector<int> offsets;
    QByteArray headerBytes;
};

// Whole records beyond the header's count would be shown to nobody and overwritten by the next
// append. One is what an append cut short between writing its record and raising the count
// leaves; more mean the count is wrong.
void checkHidden(const QString& path, int fd, qint64 end, int recordLength, qint64 fileSize)
{
    // Fewer than two whole records past the counted end are let pass. With records of 100 bytes,
    // 101 bytes beyond the end (one record and the marker) return here, while 201 bytes are looked
    // at.
    if (recordLength <= 0 || fileSize - end < 2 * qint64(recordLength))
        return;
    char flags[2];
    // When either flag byte cannot be read there is nothing to judge by, and the table is not
    // called damaged for it.
    if (!readTable(fd, &flags[0], 1, end) || !readTable(fd, &flags[1], 1, end + recordLength))
        return;
    // Only a blank or an asterisk can begin a record. Other bytes in both places, such as zeros,
    // mean that the tail is not made of records.
    const auto valid = [](char c) { return c == ' ' || c == '*'; };
    if (!valid(flags[0]) || !valid(flags[1]) || appendingTo(folderKey(path), QFileInfo(path).fileName()))
        return;
    // A table opened without the lock may meet another process appending: between the header's
    // reading and the size's it may have counted one record and written the next. A count that
    // moved since is that, not a wrong count.
    unsigned char h[12];
    // The header is read once more and the end worked out from it. If it differs from the end the
    // caller had, the count moved in the meantime and the extra records are explained.
    if (readTable(fd, h, sizeof h, 0) && qint64(rd16(h + 8)) + qint64(rd32(h + 4)) * recordLength != end)
        return;
    throw damaged(path, tr_("fisierul are mai multe inregistrari decat arata antetul"));
}

// Parses and checks a header. The size is taken after the header is read: another process
// may be appending, and it raises the count only after the record is in the file.
Layout parseHeader(const QString& path, int fd)
{
    unsigned char h[32];
    size_t got = 0;
    // Only the fixed 32 bytes are read at first, because the full length of the header stands in
    // them, at offset 8.
    if (!readTable(fd, h, 32, 0, &got))
        throw damaged(path, tr_("antetul este prea scurt"));
    Layout L;
    L.header.version = h[0];
    // Month and day bytes of 0 are raised to 1, as QDate takes neither. A table whose date was
    // never filled in thus shows 1 January instead of an invalid date.
    L.header.lastUpdate = QDate(1900 + h[1], std::max(1, int(h[2])), std::max(1, int(h[3])));
    L.header.recordCount = rd32(h + 4);
    L.header.headerLength = rd16(h + 8);
    L.header.recordLength = rd16(h + 10);
    L.header.indexFlag = h[28];
    L.header.languageDriver = h[29];
    const int hl = L.header.headerLength;
    const qint64 fileSize = tableSize(fd);
    if (fileSize < 0)
        throw ioError(path, tr_("citirea"));
    // The smallest header has 32 fixed bytes, one descriptor of 32 and the terminator: 65 bytes.
    // The check also keeps the loop below from starting beyond the buffer.
    if (hl < 32 + 32 + 1)
        throw damaged(path, tr_("antetul nu are campuri"));
    if (hl > fileSize)
        throw damaged(path, tr_("antetul este mai scurt decat spune"));
    L.headerBytes.resize(hl);
    if (!readTable(fd, L.headerBytes.data(), size_t(hl), 0))
        throw damaged(path, tr_("antetul nu poate fi citit"));
    const auto* hb = reinterpret_cast<const unsigned char*>(L.headerBytes.constData());
    int pos = 32;
    // Begins at 1 because the deletion flag takes the first byte of each record. After the loop it
    // equals the whole record's length.
    int offset = 1;
    QSet<QString> names;
    for (;;) {
        // Both this check and the one for a full descriptor are needed: the terminator takes a
        // single byte, but a descriptor must have all its 32 bytes within the header.
        if (pos >= hl)
            throw damaged(path, tr_("lista campurilor nu are sfarsit"));
        if (hb[pos] == 0x0D)
            break;
        if (pos + 32 > hl)
            throw damaged(path, tr_("lista campurilor nu are sfarsit"));
        const unsigned char* d = hb + pos;
        int nameLen = 0;
        // The name ends at the first NUL or after 11 bytes. A name that fills the place without a
        // NUL must not run on into the type byte behind it.
        while (nameLen < 11 && d[nameLen] != 0)
            ++nameLen;
        Field f;
        f.name = QString::fromLatin1(reinterpret_cast<const char*>(d), nameLen).trimmed();
        f.type = char(d[11]);
        f.width = d[16];
        f.decimals = d[17];
        if (f.name.isEmpty())
            throw damaged(path, tr_("un camp nu are nume"));
        switch (f.type) {
        case 'C':
            // A text field has no decimals. Whatever the byte holds is dropped, so that it does
            // not count when structures are compared or fields copied.
            f.decimals = 0;
            break;
        case 'N':
        case 'F':
            // Reading is more lenient than creating: a field of width 5 with 4 decimals is
            // accepted here, though validateFields would refuse to make one. Width 5 with 5
            // decimals is refused in both places.
            if (f.decimals >= f.width && f.decimals > 0)
                throw damaged(path, tr_("campul %1 are mai multe zecimale decat cifre").arg(f.name));
            break;
        case 'D':
            if (f.width != 8)
                throw damaged(path, tr_("campul de data %1 nu are 8 caractere").arg(f.name));
            f.decimals = 0;
            break;
        case 'L':
            if (f.width != 1)
                throw damaged(path, tr_("campul logic %1 nu are 1 caracter").arg(f.name));
            f.decimals = 0;
            break;
        default:
            throw damaged(path, tr_("campul %1 are un tip necunoscut (%2)").arg(f.name, QString(QChar(f.type))));
        }
        if (f.width <= 0)
            throw damaged(path, tr_("campul %1 are latimea 0").arg(f.name));
        // Compared in upper case because columns are looked up that way later; two names differing
        // only in case would leave one of them out of reach.
        if (names.contains(f.name.toUpper()))
            throw damaged(path, tr_("campul %1 apare de doua ori").arg(f.name));
        names.insert(f.name.toUpper());
        L.offsets.push_back(offset);
        offset += f.width;
        L.fields.push_back(f);
        pos += 32;
    }
    if (L.fields.empty())
        throw damaged(path, tr_("antetul nu are campuri"));
    // The flag byte and the widths must add up to the length the header gives: fields of 10 and 8
    // need 19. With any other length, the records after the first would be read from the wrong
    // place.
    if (offset != L.header.recordLength)
        throw damaged(path, tr_("lungimea inregistrarii nu se potriveste cu campurile"));
    // Worked out in 64 bits, since a 32-bit count times the record length can pass 4 GB.
    const qint64 need = qint64(hl) + qint64(L.header.recordCount) * L.header.recordLength;
    if (need > fileSize)
        throw damaged(path, tr_("numarul de inregistrari depaseste sfarsitul fisierului"));
    checkHidden(path, fd, need, L.header.recordLength, fileSize);
    return L;
}

// Makes a header with no bytes between its parts: three fields give 32 + 96 + 1 = 129 bytes.
// Rewrites call it with a count of 0 and put in the true count once the records are written. The
// fields must have passed validateFields, as widths are stored in one byte.
QByteArray buildHeader(const Fields& fields, quint32 count, quint8 version, quint8 indexFlag, quint8 ldid)
{
    const int n = int(fields.size());
    const int hl = 32 + 32 * n + 1;
    // Filled with zeros at once, which also sets the header bytes that are not assigned below.
    QByteArray b(hl, '\0');
    auto* p = reinterpret_cast<unsigned char*>(b.data());
    p[0] = version;
    putDate(p + 1, QDate::currentDate());
    wr32(p + 4, count);
    wr16(p + 8, quint32(hl));
    int rl = 1;
    for (const Field& f : fields)
        rl += f.width;
    wr16(p + 10, quint32(rl));
    p[28] = indexFlag;
    p[29] = ldid;
    for (int i = 0; i < n; ++i) {
        unsigned char* d = p + 32 + 32 * i;
        const QByteArray nm = fields[size_t(i)].name.toLatin1();
        // At most 10 bytes are copied, so the eleventh stays 0 and ends the name for any reader.
        std::memcpy(d, nm.constData(), size_t(std::min<qsizetype>(nm.size(), 10)));
        d[11] = uchar(fields[size_t(i)].type);
        d[16] = uchar(fields[size_t(i)].width);
        d[17] = uchar(fields[size_t(i)].decimals);
    }
    // Marks the end of the descriptors; parseHeader stops at this byte and needs it within the
    // header's length.
    p[hl - 1] = 0x0D;
    return b;
}

// The rules for structures this program makes itself, stricter than those for tables it opens.
// Each failure is an Error of kind Structure that also carries the column's name, when there is
// one to blame.
void validateFields(const QString& path, const Fields& fields)
{
    auto bad = [&](const QString& why, const QString& col = {}) {
        return Error(Error::Structure, tr_("Structura tabelei %1 nu este valida: %2").arg(baseName(path), why), path, col);
    };
    if (fields.empty())
        throw bad(tr_("tabela nu are nicio coloana"));
    if (fields.size() > 255)
        throw bad(tr_("mai mult de 255 de coloane"));
    QSet<QString> names;
    int rl = 1;
    for (const Field& f : fields) {
        if (f.name.isEmpty() || f.name.size() > 10)
            throw bad(tr_("numele coloanei \"%1\" trebuie sa aiba 1-10 caractere").arg(f.name), f.name);
        // Letters are limited to ASCII, because the names are written as single bytes and compared
        // without regard to case.
        for (QChar c : f.name)
            if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_'))
                throw bad(tr_("numele coloanei \"%1\" are caractere nepermise").arg(f.name), f.name);
        if (names.contains(f.name.toUpper()))
            throw bad(tr_("coloana %1 apare de doua ori").arg(f.name), f.name);
        names.insert(f.name.toUpper());
        bool ok = true;
        switch (f.type) {
        case 'C': ok = f.width >= 1 && f.width <= 254 && f.decimals == 0; break;
        case 'N':
        // A number with decimals needs two more places, for a digit and the point: width 8 allows
        // up to 6 decimals, as in 0.123456. A width of 8 with 7 decimals is refused.
        case 'F': ok = f.width >= 1 && f.width <= 20 && f.decimals >= 0 && (f.decimals == 0 || f.decimals <= f.width - 2); break;
        case 'D': ok = f.width == 8 && f.decimals == 0; break;
        case 'L': ok = f.width == 1 && f.decimals == 0; break;
        default: ok = false;
        }
        if (!ok)
            throw bad(tr_("tipul sau dimensiunea coloanei %1 nu sunt permise").arg(f.name), f.name);
        rl += f.width;
    }
    if (rl > 65535)
        throw bad(tr_("inregistrarea este prea lunga"));
}

// NUL counts as blank along with the space, since some tables are padded with zero bytes.
bool isBlank(const char* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] != ' ' && p[i] != '\0')
            return false;
    return true;
}

// Turns the bytes of one field into a value; p points at the field, not at the record. An empty
// number, date or logical field gives a null QVariant, while an empty text field gives an empty
// string. Bytes that do not form a value are treated as null and raise no error, so one bad field
// does not stop a scan.
QVariant decodeField(const Field& f, const char* p)
{
    switch (f.type) {
    case 'C': {
        int n = f.width;
        // Only the padding at the end is cut. Blanks in front belong to the text and are kept.
        while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0'))
            --n;
        return cp1250::decode(p, n);
    }
    case 'N':
    case 'F': {
        int b = 0, e = f.width;
        while (b < e && (p[b] == ' ' || p[b] == '\0'))
            ++b;
        while (e > b && (p[e - 1] == ' ' || p[e - 1] == '\0'))
            --e;
        if (b == e)
            return QVariant();
        const char* s = p + b;
        const char* end = p + e;
        // std::from_chars accepts a minus sign but not a plus, which is therefore stepped over.
        if (*s == '+')
            ++s;
        // Whole numbers are first read as integers: a double holds only about 15 to 17 digits, and
        // a field 18 wide can have more. Text such as "12.0" in a field without decimals stops at
        // the point, goes on to the double below and still comes out as 12.
        if (f.decimals == 0) {
            qlonglong v = 0;
            auto r = std::from_chars(s, end, v);
            if (r.ec == std::errc() && r.ptr == end)
                return v;
        }
        double d = 0;
        auto r = std::from_chars(s, end, d);
        if (r.ec != std::errc() || r.ptr != end)
            return QVariant(); // asterisks or other leftovers of an overflow: no value
        // The bound lies just under the largest 64-bit integer, about 9.22e18, because converting
        // a larger double is undefined in C++. Numbers beyond it stay doubles.
        if (f.decimals == 0 && d == std::floor(d) && std::fabs(d) < 9.2e18)
            return qlonglong(d);
        return d;
    }
    case 'D': {
        if (isBlank(p, 8))
            return QVariant();
        // Year, month and day are read as 4, 2 and 2 digits. Any other character makes the date
        // null, and so does a day that does not exist: 20240230 passes the digits but not QDate.
        int v[3] = {0, 0, 0};
        const int lens[3] = {4, 2, 2};
        const char* q = p;
        for (int k = 0; k < 3; ++k) {
            for (int i = 0; i < lens[k]; ++i, ++q) {
                if (*q < '0' || *q > '9')
                    return QVariant();
                v[k] = v[k] * 10 + (*q - '0');
            }
        }
        const QDate d(v[0], v[1], v[2]);
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case 'L':
        switch (*p) {
        case 'T': case 't': case 'Y': case 'y': return true;
        case 'F': case 'f': case 'N': case 'n': return false;
        // A question mark, a blank or any other character means that the value is not known, which
        // differs from false.
        default: return QVariant();
        }
    }
    return QVariant();
}

Error valueError(const QString& path, const Field& f, const QString& why)
{
    return Error(Error::Value,
                 tr_("Valoarea nu poate fi scrisa in coloana %1 a tabelei %2: %3!").arg(f.name, baseName(path), why),
                 path, f.name);
}

// Writes exactly f.width bytes at out, the field's own place. The place is blanked first, so a
// null value needs nothing more. A value that does not fit raises an error of kind Value; nothing
// is cut short or replaced by asterisks. Callers encode into memory before they write to the file,
// so such an error leaves the record on disk as it was.
void encodeField(const QString& path, const Field& f, const QVariant& v, char* out)
{
    std::memset(out, ' ', size_t(f.width));
    if (!v.isValid() || v.isNull())
        return;
    switch (f.type) {
    case 'C': {
        const QString s = v.toString();
        int written = 0;
        QChar bad;
        if (!cp1250::encodeInto(s, out, f.width, &written, &bad)) {
            // Some characters may already have been copied before the one that failed, so the
            // field is blanked again before the error goes out.
            std::memset(out, ' ', size_t(f.width));
            if (written < 0)
                throw valueError(path, f, tr_("caracterul '%1' nu poate fi scris in codificarea Windows-1250").arg(bad));
            throw valueError(path, f, tr_("textul are %1 caractere, coloana doar %2").arg(s.size()).arg(f.width));
        }
        return;
    }
    case 'N':
    case 'F': {
        QString text;
        const int t = v.typeId();
        const bool integral = t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt
            || t == QMetaType::ULongLong || t == QMetaType::Long || t == QMetaType::Short
            || t == QMetaType::UShort || t == QMetaType::Bool;
        // Integers skip the double below and keep all their digits. With decimals in the field
        // they take the other way, so that 5 is written as 5.00 where two are asked for.
        if (integral && f.decimals == 0) {
            text = QString::number(v.toLongLong());
        } else {
            double d = 0;
            if (t == QMetaType::QString || t == QMetaType::QByteArray) {
                const QString s = v.toString().trimmed();
                // An empty string means no value, and the blanks set at the start are left as they
                // are.
                if (s.isEmpty())
                    return;
                bool ok = false;
                d = s.toDouble(&ok);
                if (!ok)
                    throw valueError(path, f, tr_("\"%1\" nu este un numar").arg(s));
                // Tried again as a 64-bit integer, because the double has lost digits by now:
                // "9007199254740993" would otherwise be written as 9007199254740992. Text with a
                // fraction fails here and is rounded below.
                if (f.decimals == 0) {
                    const qlonglong ll = s.toLongLong(&ok);
                    if (ok) {
                        text = QString::number(ll);
                    }
                }
            } else {
                bool ok = false;
                d = v.toDouble(&ok);
                if (!ok)
                    throw valueError(path, f, tr_("valoarea nu este un numar"));
            }
            if (text.isEmpty()) {
                if (!std::isfinite(d))
                    throw valueError(path, f, tr_("valoarea nu este un numar"));
                if (f.decimals == 0) {
                    if (std::fabs(d) >= 9.2e18)
                        throw valueError(path, f, tr_("numarul nu incape in %1 cifre").arg(f.width));
                    // Halves are rounded away from zero: 2.5 becomes 3 and -2.5 becomes -3. The
                    // check before it keeps the result within 64 bits.
                    text = QString::number(qlonglong(std::llround(d)));
                } else {
                    text = QString::number(d, 'f', f.decimals);
                    // All but two of the characters are zeros, those two being the sign and the
                    // point: "-0.00" has 5 characters and 3 zeros. "-0.10" has only 2 zeros and
                    // keeps its sign.
                    if (text.startsWith(QLatin1Char('-')) && text.count(QLatin1Char('0')) == text.size() - 2)
                        text.remove(0, 1);  // -0.00
                }
            }
        }
        // The sign and the point take places too: -123.45 needs 7 characters.
        if (text.size() > f.width)
            throw valueError(path, f, tr_("numarul %1 nu incape in %2 caractere").arg(text).arg(f.width));
        const QByteArray a = text.toLatin1();
        // Numbers stand at the right end of the field: "12.50" in a width of 8 begins at offset 3,
        // after three blanks.
        std::memcpy(out + (f.width - a.size()), a.constData(), size_t(a.size()));
        return;
    }
    case 'D': {
        QDate d;
        if (v.typeId() == QMetaType::QDate)
            d = v.toDate();
        else if (v.typeId() == QMetaType::QDateTime)
            d = v.toDateTime().date();
        else {
            const QString s = v.toString().trimmed();
            if (s.isEmpty())
                return;
            // The spellings are tried in turn: 2024-03-15, then 20240315, then 15.03.2024. Each
            // puts the year in a place of its own, so no text fits two of them with different
            // meanings.
            d = QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
            if (!d.isValid())
                d = QDate::fromString(s, QStringLiteral("yyyyMMdd"));
            if (!d.isValid())
                d = QDate::fromString(s, QStringLiteral("dd.MM.yyyy"));
            if (!d.isValid())
                throw valueError(path, f, tr_("\"%1\" nu este o data").arg(s));
        }
        if (!d.isValid())
            return;
        // The field has exactly 8 places, and a year of five digits would push the day out of it.
        if (d.year() < 1 || d.year() > 9999)
            throw valueError(path, f, tr_("anul datei nu are 4 cifre"));
        const QByteArray a = d.toString(QStringLiteral("yyyyMMdd")).toLatin1();
        std::memcpy(out, a.constData(), 8);
        return;
    }
    case 'L':
        if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString().trimmed().toUpper();
            if (s.isEmpty())
                return;
            // T, Y, DA, TRUE and 1 count as true after trimming and in either case. Any other text
            // that is not empty is written as F.
            out[0] = (s == QLatin1String("T") || s == QLatin1String("Y") || s == QLatin1String("DA")
                      || s == QLatin1String("TRUE") || s == QLatin1String("1")) ? 'T' : 'F';
        } else {
            out[0] = v.toBool() ? 'T' : 'F';
        }
        return;
    }
}

// The file names of the folders looked in, by their case-folded name: listed once per folder
// and again only when a name is not found there (a file made since), not once per look-up.
struct FolderNames {
    QHash<QString, QString> byFolded;   // case-folded name -> name on disk
};
std::mutex g_namesMutex;
// Guarded by g_namesMutex. A listing may be out of date, so resolveIn checks the file itself
// before it relies on a name from here.
QHash<QString, FolderNames> g_names;   // by absolute folder path

FolderNames listFolder(const QString& folder)
{
    FolderNames names;
    const QByteArray native = sysfile::path(folder);
    sysfile::DIR* dir = sysfile::opendir(native.constData());
    // A folder that cannot be opened gives an empty listing, and the name looked for then counts
    // as not found.
    if (!dir)
        return names;
    QStringList files;
    while (const sysfile::dirent* e = sysfile::readdir(dir)) {
        // The entry's type usually comes with the listing, which saves one call per file in a
        // large folder.
        bool isFile = e->d_type == DT_REG;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            // Only these need a look at what they are (file systems without entry types).
            sysfile::Stat st;
            const QByteArray full = native + '/' + e->d_name;
            isFile = sysfile::stat(full.constData(), &st) == 0 && S_ISREG(st.st_mode);
        }
        if (isFile)
            files << sysfile::name(e->d_name);
    }
    sysfile::closedir(dir);
    // Of names that differ only in case, the first in order is taken, every time.
    files.sort();
    for (const QString& f : files)
        names.byFolded.insert(f.toCaseFolded(), f);
    return names;
}

// The name on disk that name stands for in folder, from the folder's listing ("" when none).
QString nameOnDisk(const QString& folder, const QString& name, bool listAgain, bool* listed)
{
    // A name without a point is tried as given and then with ".dbf": "Stoc" looks for "stoc" first
    // and "stoc.dbf" next. A name with a point is never extended. The mutex is held while the
    // folder is read, so threads asking at the same time wait for one listing and do not each make
    // their own.
    const QString folded = name.toCaseFolded();
    const bool noSuffix = !name.contains(QLatin1Char('.'));
    std::lock_guard<std::mutex> g(g_namesMutex);
    auto it = g_names.find(folder);
    if (it == g_names.end() || listAgain) {
        // Limits how many folders are remembered; a dropped listing is simply read again when next
        // needed.
        if (g_names.size() > 64)
            g_names.clear();
        it = g_names.insert(folder, listFolder(folder));
        *listed = true;
    }
    QString found = it->byFolded.value(folded);
    if (found.isEmpty() && noSuffix)
        found = it->byFolded.value(folded + QStringLiteral(".dbf"));
    return found;
}

QString resolveIn(const QString& path, bool* found)
{
    *found = false;
    QFileInfo fi(path);
    const QString name = fi.fileName();
    const QString folder = fi.absolutePath();
    // A case-blind file system finds a file by any spelling: the name as stored counts.
    auto asStored = [&](const QString& full) {
        *found = true;
        const QString stored = sysfile::storedName(full);
        return stored.isEmpty() ? full : full.left(full.lastIndexOf(QLatin1Char('/')) + 1) + stored;
    };
    // The common case, a name spelled as on disk, ends here without any listing.
    if (fi.isFile())
        return asStored(fi.absoluteFilePath());
    // The listing kept from before first; a name it does not hold, or that is no longer
    // there, lists the folder again.
    bool listed = false;
    // The first round uses the listing at hand, the second reads the folder anew. When the first
    // round had to read it anyway, a second would find the same and is left out.
    for (bool again : {false, true}) {
        if (again && listed)
            break;
        const QString onDisk = nameOnDisk(folder, name, again, &listed);
        if (onDisk.isEmpty())
            continue;
        const QString full = folder + QLatin1Char('/') + onDisk;
        sysfile::Stat st;
        // The listing may name a file that has since been deleted or replaced by something else.
        // In that case the loop goes on to a fresh listing.
        if (sysfile::stat(sysfile::path(full).constData(), &st) == 0 && S_ISREG(st.st_mode))
            return asStored(full);
    }
    // Not found: the path goes back as it was given, for use in messages, and *found stays false.
    return path;
}

} // namespace

QString resolveTableFile(const QString& path)
{
    bool found;
    return resolveIn(path, &found);
}

QString resolveTableFile(const QString& path, bool* found)
{
    return resolveIn(path, found);
}

bool tableFileExists(const QString& path)
{
    bool found;
    resolveIn(path, &found);
    return found;
}

void readAhead(const QString& path)
{
    bool found;
    const QString file = resolveIn(path, &found);
    if (!found)
        return;
    // The asking itself may wait for the disk: a thread of the pool asks.
    QThreadPool::globalInstance()->start([native = sysfile::path(file)] {
        // The path was captured by value, since this runs after readAhead has returned. Failures
        // are ignored: reading ahead only saves time, and the later opening reports what is wrong.
        const int fd = sysfile::open(native.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
#ifdef __linux__
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
#else
        // Without posix_fadvise the file is read through and thrown away, which leaves its
        // contents in the system's cache.
        std::vector<char> piece(size_t(1) << 20);
        while (sysfile::read(fd, piece.data(), piece.size()) > 0) {
        }
#endif
        sysfile::close(fd);
    });
}

ChangeStamp changeStamp(const QString& path)
{
    ChangeStamp s;
    const QString p = resolveTableFile(path);
    const QByteArray native = sysfile::path(p);
    sysfile::Stat st;
    // For a file that is not there the stamp keeps its starting values.
    if (sysfile::stat(native.constData(), &st) != 0)
        return s;
    stampFile(st, s);
    const int fd = sysfile::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        unsigned char b[4];
        // The count is read after the times. A write that falls between the two leaves older times
        // in this stamp, so the next stamp differs and the change is noticed.
        if (readTable(fd, b, 4, 4))
            s.recordCount = rd32(b);
        sysfile::close(fd);
    }
    s.localWrites = localWrites(QFileInfo(p).absoluteFilePath());
    return s;
}

// ---------------------------------------------------------------------------------------------

struct Table::Impl {
    QString path;      // absolute, as on disk
    QByteArray nativePath;
    // Together with checkedWrites this lets a WriteScope skip its checks: the same hold and the
    // same number of local writes mean that the file is as this handle left it. 0 means not
    // checked yet.
    quint64 checkedRound = 0;  // the writers' lock hold under which the file was last checked
    quint64 checkedWrites = 0; // this process's writes to the file counted then
    QDate date;                // the header's date of appends, read under hold dateRound
    quint64 dateRound = 0;
    QString fileName;
    QString folder;    // writers' lock key
    Mode mode = Read;
    int fd = -1;
    Layout L;
    QHash<QString, int> byName;
    // The records this handle shows. For a reader it can be lower than the count in the file,
    // while another process's transaction is adding records.
    quint32 count = 0;
    ChangeStamp stamp;
    // block of records read ahead
    std::vector<char> buf;
    // The block in buf holds records bufFirst to bufFirst + bufCount - 1. Setting bufCount to 0 is
    // enough to discard it.
    quint32 bufFirst = 0, bufCount = 0;
    // The record asked for last. raw compares the next index with it to tell a scan from a single
    // look-up.
    qint64 lastIndex = -2;
    std::vector<char> one;
    // Another process's running transaction, seen as if it had not begun yet.
    QString openPath;  // the file read: path, or the old file that transaction keeps
    int jfd = -1;
    ReaderView view;

    ~Impl()
    {
        if (fd >= 0)
            sysfile::close(fd);
        if (jfd >= 0)
            sysfile::close(jfd);
    }

    // The journal of the folder when a transaction of another process may be running.
    bool foreignJournal()
    {
        // True means that the folder has a journal file, not that a transaction is running;
        // callers go on to look at the journal's state. The descriptor is kept once opened. As
        // long as there is no journal, each call tries to open it again, so a handle opened
        // earlier also notices a journal made later.
        if (activeJournal(folder))
            return false;  // our own transaction: we see our own changes
        if (jfd < 0) {
            const QString j = folder + QLatin1Char('/') + QString::fromLatin1(kJournalName);
            jfd = sysfile::open(sysfile::path(j).constData(), O_RDONLY | O_CLOEXEC);
        }
        return jfd >= 0;
    }

    // Puts the before-images of the view over the records of the block.
    void applyView(char* block, quint32 first, quint32 n)
    {
        // Newest first: where two overlap, the older (the record as the transaction found it) stays.
        for (auto it = view.before.lower_bound(first); it != view.before.end() && it->first < first + n; ++it)
            for (auto part = it->second.rbegin(); part != it->second.rend(); ++part)
                std::memcpy(block + size_t(it->first - first) * size_t(recLen()) + size_t(part->first),
                            part->second.constData(), size_t(part->second.size()));
    }

    // Opens the table as a reader outside another process's transaction must see it.
    void openIsolated()
    {
        openPath = path;
        if (!foreignJournal()) {
            openFile();
            return;
        }
        // Looks at the journal, opens the file, and looks again. If the transaction changed in
        // between, the file and the view may belong to different moments, so it starts over, at
        // most five times.
        for (int attempt = 0;; ++attempt) {
            openPath = path;
            const JournalState a = journalState(jfd);
            ReaderView v;
            if (a.size > 16) {
                loadView(jfd, fileName, a, &v);
                // The running transaction made this table, so for a reader outside it the table
                // does not exist yet.
                if (v.created)
                    throw Error(Error::Io, tr_("Tabela %1 nu exista!").arg(path), path);
                // The transaction has put a new file in the table's place; the records as they
                // were before are in the old file it kept.
                if (v.replaced && !v.keptFile.isEmpty())
                    openPath = folder + QLatin1Char('/') + v.keptFile;
            }
            try {
                openFile();
            } catch (const Error&) {
                // An error counts only if the journal stood still meanwhile. If it moved, the file
                // chosen may have gone with the end of the transaction, and another look will
                // choose the right one.
                if (attempt < 5 && !(journalState(jfd) == a))
                    continue;  // the kept file went with the transaction's end
                throw;
            }
            const JournalState b = journalState(jfd);
            if (a.txid != b.txid && attempt < 5)
                continue;
            // The same transaction may have logged more since the first look. The view is
            // therefore loaded again from the later state, so that it covers changes already in
            // the file just opened.
            view = v;
            if (b.size > 16)
                loadView(jfd, fileName, b, &view);
            // The first look led to the table itself, but the later one says that the transaction
            // made or replaced it. What was opened is then the new file, which must not be shown.
            const bool wrongFile = view.created || (view.replaced && !view.keptFile.isEmpty() && openPath == path);
            if (wrongFile && attempt < 5)
                continue;  // the file was made or replaced meanwhile: look again
            if (view.tracked && view.header.size() > 29) {
                // Hides records the transaction has added: with 120 in the file and 100 when it
                // began, the reader sees 100.
                count = std::min(count, view.count);
                L.header.recordCount = count;
                L.header.indexFlag = quint8(view.header[28]);
            }
            return;
        }
    }

    void openFile()
    {
        if (openPath.isEmpty())
            openPath = path;
        const QByteArray native = sysfile::path(openPath);
        // The register's tables are files of their folder: a link in a table's place is never
        // written through (it may lead anywhere).
        const int flags = (mode == Write ? O_RDWR | O_NOFOLLOW : O_RDONLY) | O_CLOEXEC;
        // Held by a local owner until the header has been checked. If parsing fails, the new
        // descriptor is closed and the handle keeps its earlier file and layout.
        Fd f(sysfile::open(native.constData(), flags));
        if (f.fd < 0 && mode == Write && errno == ELOOP)
            throw Error(Error::Io,
                        tr_("Tabela %1 este o legatura catre alt loc, nu un fisier al dosarului de date; programul nu "
                            "scrie prin ea.").arg(QDir::toNativeSeparators(path)),
                        path);
        if (f.fd < 0)
            throw Error(Error::Io, tr_("Tabela %1 nu poate fi deschisa: %2").arg(path, errnoText()), path);
        sysfile::Stat st;
        if (sysfile::fstat(f.fd, &st) != 0)
            throw ioError(path, tr_("citirea"));
        L = parseHeader(path, f.fd);
        sysfile::fstat(f.fd, &st);
        count = L.header.recordCount;
        byName.clear();
        for (int i = 0; i < int(L.fields.size()); ++i)
            byName.insert(L.fields[size_t(i)].name.toUpper(), i);
        stampFile(st, stamp);
        stamp.recordCount = count;
        stamp.localWrites = localWrites(path);
        if (fd >= 0)
            sysfile::close(fd);
        fd = f.release();
        // The block read ahead came from the file opened before, whose records may lie elsewhere
        // or hold other values.
        bufCount = 0;
    }

    int recLen() const { return L.header.recordLength; }
    FileId fileId() const { return {stamp.device, stamp.inode}; }
    // Where record i starts: with a header of 129 bytes and records of 50, record 3 starts at 129
    // + 150 = 279. For i equal to the count it gives the place of the end marker. The 64-bit sum
    // allows files over 4 GB.
    qint64 recOffset(quint32 i) const { return qint64(L.header.headerLength) + qint64(i) * recLen(); }

    // Gives the bytes of record i, from the flag byte on. The pointer leads into the shared buffer
    // and holds only until the next call that reads another block, so a caller needing two records
    // at once must copy the first.
    const char* raw(quint32 i)
    {
        if (i >= count)
            throw Error(Error::State, tr_("Inregistrarea %1 nu exista in tabela %2.").arg(i + 1).arg(fileName), path);
        if (i >= bufFirst && i < bufFirst + bufCount) {
            lastIndex = i;
            return buf.data() + size_t(i - bufFirst) * size_t(recLen());
        }
        // A scan reads large blocks; a look-up reads the record it wants, and blocks grow
        // only while the reads go on forward in small steps (a scan, or the records of one
        // year of a table whose years interleave). Such a block also takes the few records
        // just behind: a statement on one household's records of one year reads that year's
        // record and its neighbours in no fixed order, and a step back would read one record
        // alone and start the growth over.
        const quint32 most = std::max<quint32>(1, quint32((256 * 1024) / recLen()));
        quint32 per = 1;
        quint32 from = i;
        if (i == 0) {
            per = most;
        } else if (qint64(i) > lastIndex && qint64(i) <= lastIndex + 8) {
            // After a jump to record 500 one record is held. Asking for 501 then reads 8 from
            // there and 8 before it, 493 to 508. When the scan reaches 509 the block of 16 is
            // doubled to 32, again with 8 before it.
            per = std::min(most, std::max<quint32>(8, bufCount * 2));
            from = i - std::min<quint32>(i, 8);
        }
        const quint32 n = std::min<quint32>(per + (i - from), count - from);
        buf.resize(size_t(n) * size_t(recLen()));
        size_t got = 0;
        if (mode == Read && foreignJournal()) {
            // Records read between two looks at the journal of one transaction, then its
            // before-images over them: every record it changed appears as before.
            for (int attempt = 0;; ++attempt) {
                const JournalState a = journalState(jfd);
                readTable(fd, fileId(), buf.data(), buf.size(), recOffset(from), &got);
                const JournalState b = journalState(jfd);
                // A different transaction may have begun during the read, and its journal would
                // not explain what was read under the earlier one. The block is read again, up to
                // ten times.
                if (a.txid != b.txid && attempt < 10)
                    continue;
                // The journal's later state is used: a writer logs the old bytes before it changes
                // them, so each change the read can have met is already in it.
                if (b.size > 16) {
                    loadView(jfd, fileName, b, &view);
                    applyView(buf.data(), from, quint32(got / size_t(recLen())));
                }
                break;
            }
        } else {
            readTable(fd, fileId(), buf.data(), buf.size(), recOffset(from), &got);
        }
        const quint32 whole = quint32(got / size_t(recLen()));
        // A record cut off by the end of the file is not counted in whole. If the one asked for is
        // not among the whole ones, the file is shorter than its count says.
        if (whole <= i - from)
            throw damaged(path, tr_("fisierul s-a scurtat in timpul citirii"));
        bufFirst = from;
        bufCount = whole;
        lastIndex = i;
        return buf.data() + size_t(i - from) * size_t(recLen());
    }

    // A write of this handle: into the file (or the transaction's pages), and into the
    // records read ahead that it covers, which stay valid.
    bool put(Journal* j, const void* p, size_t n, qint64 offset)
    {
        if (!writeTable(j, fd, fileId(), p, n, offset))
            return false;
        if (bufCount > 0) {
            // Finds the part of the write that falls within the block and copies just that part.
            // For a block over file bytes 129 to 1129, a write of 50 bytes at 1100 changes the
            // last 29. A header write ends before 129 and touches nothing. WriteScope relies on
            // this when it keeps the block from one write to the next.
            const qint64 b = recOffset(bufFirst), e = recOffset(bufFirst + bufCount);
            const qint64 from = std::max(b, offset), to = std::min(e, offset + qint64(n));
            if (to > from)
                std::memcpy(buf.data() + (from - b), static_cast<const char*>(p) + (from - offset), size_t(to - from));
        }
        return true;
    }

    void requireWrite() const
    {
        if (mode != Write)
            throw Error(Error::State, tr_("Tabela %1 este deschisa doar pentru citire.").arg(fileName), path);
    }
};

namespace {

// Held for one write: the folder's writers' lock, then the table's OS lock (kept until that
// hold of the writers' lock ends). Makes sure the descriptor still names the file at the path
// (another process may have packed it) and re-reads the header's record count.
class WriteScope {
public:
    explicit WriteScope(Table::Impl& t) : m_lock(t.folder), m_t(t)
    {
        // Identifies the present hold of the writers' lock, which m_lock has already taken, being
        // the first member. The value 0 is not taken as a hold, so the checks below are then made
        // in full.
        m_round = heldLockRound(t.folder);
        if (m_round != 0 && m_round == t.checkedRound && localWrites(t.path) == t.checkedWrites) {
            // Checked under this hold of the writers' lock, and written since only through this
            // handle: nothing can have changed the file meanwhile, and the records read ahead
            // carry this handle's writes.
            lockTable();
            m_journal = activeJournal(t.folder);
            return;
        }
        const QByteArray& native = t.nativePath;
        // A lock belongs to the open file, not to its path. If the table was replaced before the
        // lock came, the lock is on the old file; so it is given back, the new file opened, and
        // that one locked. The fifth mismatch gives up.
        for (int attempt = 0;; ++attempt) {
            lockTable();
            sysfile::Stat onPath, onFd;
            if (sysfile::stat(native.constData(), &onPath) == 0 && sysfile::fstat(t.fd, &onFd) == 0
                && onPath.st_ino == onFd.st_ino && onPath.st_dev == onFd.st_dev)
                break;
            release();
            if (attempt > 3)
                throw Error(Error::Io, tr_("Tabela %1 a fost inlocuita in timpul scrierii.").arg(t.fileName), t.path);
            const Fields before = t.L.fields;
            t.openFile();
            // The caller has encoded its bytes for the layout it knew. If the new file has other
            // fields, they would land in the wrong places, so the write is refused.
            if (t.L.fields != before)
                throw Error(Error::Structure, tr_("Structura tabelei %1 a fost schimbata de alt program.").arg(t.fileName), t.path);
        }
        // Twelve bytes cover what another process can have changed: the count at 4, the header's
        // length at 8 and the record's length at 10.
        unsigned char h[12];
        const qint64 size = tableSize(t.fd);
        if (size < 0 || !readTable(t.fd, h, sizeof h, 0)) {
            // Released by hand before each throw: when a constructor throws, the object's
            // destructor does not run, and the table's lock would stay on the descriptor.
            release();
            throw ioError(t.path, tr_("citirea"));
        }
        const quint32 c = rd32(h + 4);
        const qint64 end = qint64(t.L.header.headerLength) + qint64(c) * t.L.header.recordLength;
        if (rd16(h + 8) != t.L.header.headerLength || rd16(h + 10) != t.L.header.recordLength || end > size) {
            release();
            throw damaged(t.path, tr_("antetul nu se mai potriveste cu fisierul"));
        }
        try {
            checkHidden(t.path, t.fd, end, t.L.header.recordLength, size);
        } catch (...) {
            release();
            throw;
        }
        t.count = c;
        t.L.header.recordCount = c;
        // Other writers may have changed records since the block was read, and an update built on
        // old bytes would undo their work.
        t.bufCount = 0;
        m_journal = activeJournal(t.folder);
    }
    ~WriteScope()
    {
        // The transaction layer may take over the table's lock until the hold ends; only when it
        // does not is the lock given back here. m_lock is destroyed after this body, so the
        // writers' lock is the last to go.
        if (m_locked && !keepTableLock(m_t.folder, m_t.fileId(), m_t.fd))
            unlockFile(m_t.fd);
        m_locked = false;
        // Counted also when the write failed, since part of it may have reached the file.
        noteLocalWrite(m_t.path);
        if (m_round != 0) {
            // Recorded after this scope's own write has been counted. The numbers match at the
            // next write only if no other handle of this process has written to the table in
            // between.
            m_t.checkedRound = m_round;
            m_t.checkedWrites = localWrites(m_t.path);
        }
    }
    Journal* journal() const { return m_journal; }
    quint64 round() const { return m_round; }
private:
    void lockTable()
    {
        if (tableLockHeld(m_t.folder, m_t.fileId()))
            return;   // taken by an earlier write of this hold
        if (!lockFile(m_t.fd, true))
            throw ioError(m_t.path, tr_("blocarea"));
        m_locked = true;
    }
    void release()
    {
        if (m_locked)
            unlockFile(m_t.fd);
        m_locked = false;
    }
    StatementLock m_lock;
    Table::Impl& m_t;
    Journal* m_journal = nullptr;
    bool m_locked = false;
    quint64 m_round = 0;
};

} // namespace

Table::Table(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
Table::~Table() = default;

std::unique_ptr<Table> Table::open(const QString& path, Mode mode)
{
    bool found = false;
    const QString resolved = resolveIn(path, &found);
    if (!found)
        throw Error(Error::Io, tr_("Tabela %1 nu exista!").arg(path), path);
    auto impl = std::make_unique<Impl>();
    impl->path = QFileInfo(resolved).absoluteFilePath();
    impl->nativePath = sysfile::path(impl->path);
    impl->fileName = QFileInfo(resolved).fileName();
    impl->folder = folderKey(impl->path);
    impl->mode = mode;
    checkFolder(impl->folder);
    // A reader must be shielded from another process's unfinished transaction. A writer reads the
    // file as it stands, and each write checks it again under the locks.
    if (mode == Read)
        impl->openIsolated();
    else
        impl->openFile();
    return std::unique_ptr<Table>(new Table(std::move(impl)));
}

QString Table::path() const { return d->path; }
QString Table::tableName() const { return d->fileName; }
Table::Mode Table::mode() const { return d->mode; }
const Fields& Table::fields() const { return d->L.fields; }
int Table::fieldIndex(const QString& name) const { return d->byName.value(name.toUpper(), -1); }
Header Table::header() const
{
    Header h = d->L.header;
    // refresh changes the handle's own count and not the parsed header, so the count is filled in
    // here.
    h.recordCount = d->count;
    return h;
}
quint32 Table::recordCount() const { return d->count; }
int Table::recordLength() const { return d->recLen(); }
ChangeStamp Table::stamp() const { return d->stamp; }
QString Table::folder() const { return d->folder; }
quint64 Table::localWriteCount() const { return localWrites(d->path); }

ChangeStamp Table::stampNow() const
{
    ChangeStamp s;
    sysfile::Stat st;
    if (sysfile::stat(d->nativePath.constData(), &st) != 0)
        return s;
    stampFile(st, s);
    unsigned char b[4];
    // While the path still names the file this handle has open, its descriptor serves for the
    // count. After a replacement that descriptor leads to the old file, so the new one is opened
    // for the moment.
    if (s.device == d->stamp.device && s.inode == d->stamp.inode && d->fd >= 0) {
        if (readTable(d->fd, b, 4, 4))
            s.recordCount = rd32(b);
    } else {
        const int fd = sysfile::open(d->nativePath.constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            if (readTable(fd, b, 4, 4))
                s.recordCount = rd32(b);
            sysfile::close(fd);
        }
    }
    s.localWrites = localWrites(d->path);
    return s;
}
int Table::fieldOffset(int field) const { return d->L.offsets[size_t(field)]; }

// Takes up records added since, but reads only the count; the fields stay as parsed at opening. A
// table that was replaced by another file needs a new handle.
void Table::refresh()
{
    unsigned char b[4];
    const qint64 size = tableSize(d->fd);
    if (!readTable(d->fd, b, 4, 4) || size < 0)
        throw ioError(d->path, tr_("citirea"));
    quint32 c = rd32(b);
    if (d->recOffset(c) > size)
        throw damaged(d->path, tr_("numarul de inregistrari depaseste sfarsitul fisierului"));
    if (d->mode == Read && d->foreignJournal()) {
        const JournalState j = journalState(d->jfd);
        if (j.size > 16) {
            loadView(d->jfd, d->fileName, j, &d->view);
            // As at opening, records that a running transaction of another process has added stay
            // hidden.
            if (d->view.tracked)
                c = std::min(c, d->view.count);
        }
    }
    d->count = c;
    // The count may be the same while records have changed, so the block is read again in any
    // case.
    d->bufCount = 0;
}

const char* Table::rawRecord(quint32 index) { return d->raw(index); }
bool Table::isDeleted(quint32 index) { return d->raw(index)[0] == '*'; }

QVariant Table::value(quint32 index, int field)
{
    // The pointer is used up before anything else reads from the table. The field must be a valid
    // index, such as fieldIndex gives when it does not return -1.
    const char* r = d->raw(index);
    return decodeField(d->L.fields[size_t(field)], r + d->L.offsets[size_t(field)]);
}

std::vector<QVariant> Table::record(quint32 index)
{
    const char* r = d->raw(index);
    std::vector<QVariant> out;
    out.reserve(d->L.fields.size());
    for (size_t i = 0; i < d->L.fields.size(); ++i)
        out.push_back(decodeField(d->L.fields[i], r + d->L.offsets[i]));
    return out;
}

// recordBytes is a whole record with its flag byte, as rawRecord returns it. encode differs: its
// out points straight at the field's place.
QVariant Table::decode(int field, const char* recordBytes) const
{
    return decodeField(d->L.fields[size_t(field)], recordBytes + d->L.offsets[size_t(field)]);
}

void Table::encode(int field, const QVariant& value, char* out) const
{
    encodeField(d->path, d->L.fields[size_t(field)], value, out);
}

quint32 Table::append(const std::vector<QVariant>& values)
{
    d->requireWrite();
    if (values.size() > d->L.fields.size())
        throw Error(Error::Structure, tr_("Prea multe valori pentru tabela %1.").arg(d->fileName), d->path);
    // Blank throughout, so the flag byte says not deleted, and fields beyond the values given stay
    // empty. Encoding comes before any lock is taken, so a value that does not fit costs nobody a
    // wait.
    QByteArray rec(d->recLen(), ' ');
    for (size_t i = 0; i < values.size(); ++i)
        encodeField(d->path, d->L.fields[i], values[i], rec.data() + d->L.offsets[i]);
    return appendRecords(rec.constData(), 1);
}

// Takes n whole records lying one after another, flag bytes included, and returns the index of the
// first. With n of 0 it returns the present count and writes nothing.
quint32 Table::appendRecords(const char* records, quint32 n)
{
    d->requireWrite();
    if (n == 0)
        return d->count;
    const size_t bytes = size_t(n) * size_t(d->recLen());
    // A few records go out with the end marker in one write; a run of many is written from
    // where it lies (a copy the size of a statement's batch, kept by every handle, would
    // hold megabytes per table) and the marker after it.
    constexpr size_t kJoined = 64 * 1024;
    if (bytes < kJoined) {
        d->one.resize(bytes + 1);
        std::memcpy(d->one.data(), records, bytes);
        d->one[bytes] = 0x1A;
    }

    WriteScope w(*d);
    // The journal must know the table's state before anything changes, or a rollback could not
    // bring back the old count.
    if (w.journal())
        journalTable(w.journal(), d->fileName, d->fd);
    // Read only now, because WriteScope may have raised the count to take in records other
    // processes added.
    const quint32 index = d->count;
    // The records first, then the count: a reader or a crash never sees a counted record
    // that is not all there.
    static const char marker = 0x1A;
    // The first new record goes over the old end marker, and a new marker follows the last one. At
    // this point the header still gives the old count, so nobody counts the new records yet.
    const bool ok = bytes < kJoined ? d->put(w.journal(), d->one.data(), d->one.size(), d->recOffset(index))
                                    : d->put(w.journal(), records, bytes, d->recOffset(index))
                                          && d->put(w.journal(), &marker, 1, d->recOffset(index + n));
    if (!ok)
        throw ioError(d->path, tr_("scrierea"));
    // The header's date is read from the clock once per hold of the writers' lock (a
    // transaction, or one statement): the local date costs a look at the time zone's file.
    if (w.round() == 0 || w.round() != d->dateRound) {
        d->date = QDate::currentDate();
        d->dateRound = w.round();
    }
    // Date and count lie side by side in the header, three bytes from offset 1 and four from
    // offset 4, so one write of 7 bytes changes both.
    unsigned char h[7];
    putDate(h, d->date);
    wr32(h + 3, index + n);
    if (!d->put(w.journal(), h, sizeof h, 1))
        throw ioError(d->path, tr_("scrierea"));
    // Raised only after both writes succeeded, so a failed append leaves the handle at the earlier
    // count.
    d->count = index + n;
    d->L.header.recordCount = d->count;
    return index;
}

void Table::update(quint32 index, const std::vector<std::pair<int, QVariant>>& changes)
{
    update(std::vector<RecordChanges>{{index, changes}});
}

void Table::update(const std::vector<RecordChanges>& records)
{
    d->requireWrite();
    // Encoded first: a value that does not fit fails before any record is written.
    std::vector<EncodedChanges> enc(records.size());
    for (size_t r = 0; r < records.size(); ++r) {
        enc[r].first = records[r].first;
        enc[r].second.reserve(records[r].second.size());
        for (const auto& [field, value] : records[r].second) {
            if (field < 0 || field >= int(d->L.fields.size()))
                throw Error(Error::Structure, tr_("Coloana %1 nu exista in tabela %2.").arg(field).arg(d->fileName), d->path);
            QByteArray b(d->L.fields[size_t(field)].width, ' ');
            encodeField(d->path, d->L.fields[size_t(field)], value, b.data());
            enc[r].second.emplace_back(field, std::move(b));
        }
    }
    updateEncoded(enc);
}

void Table::updateEncoded(const std::vector<EncodedChanges>& records)
{
    d->requireWrite();
    // All fields and lengths are checked before the lock is taken and before anything is written.
    // A value of the wrong length would run into the next field.
    for (const auto& [index, changes] : records)
        for (const auto& [field, bytes] : changes)
            if (field < 0 || field >= int(d->L.fields.size()) || bytes.size() != d->L.fields[size_t(field)].width)
                throw Error(Error::Structure, tr_("Coloana %1 nu exista in tabela %2.").arg(field).arg(d->fileName), d->path);
    WriteScope w(*d);
    for (const auto& [index, changes] : records) {
        // Checked inside the scope, where the count has just been brought up to date.
        if (index >= d->count)
            throw Error(Error::State, tr_("Inregistrarea %1 nu exista in tabela %2.").arg(index + 1).arg(d->fileName), d->path);
        // A single field needs no reading of the record: only its own bytes are logged and
        // written. Several fields go out as one write of the whole record.
        if (changes.size() == 1) {
            const int f = changes[0].first;
            const QByteArray& bytes = changes[0].second;
            if (w.journal())   // only the bytes written
                journalRecord(w.journal(), d->fileName, d->fd, index, d->L.offsets[size_t(f)], int(bytes.size()));
            if (!d->put(w.journal(), bytes.constData(), size_t(bytes.size()), d->recOffset(index) + d->L.offsets[size_t(f)]))
                throw ioError(d->path, tr_("scrierea"));
            continue;
        }
        if (w.journal())
            journalRecord(w.journal(), d->fileName, d->fd, index);
        // The record's present bytes are the base, so that the deletion flag and the fields not
        // named in the changes survive. They come from the block read ahead when it holds the
        // record, which saves a read.
        d->one.resize(size_t(d->recLen()));
        if (index >= d->bufFirst && index < d->bufFirst + d->bufCount)
            std::memcpy(d->one.data(), d->buf.data() + size_t(index - d->bufFirst) * size_t(d->recLen()), d->one.size());
        else if (!readTable(d->fd, d->fileId(), d->one.data(), d->one.size(), d->recOffset(index)))
            throw ioError(d->path, tr_("citirea"));
        for (const auto& [field, bytes] : changes)
            std::memcpy(d->one.data() + d->L.offsets[size_t(field)], bytes.constData(), size_t(bytes.size()));
        if (!d->put(w.journal(), d->one.data(), d->one.size(), d->recOffset(index)))
            throw ioError(d->path, tr_("scrierea"));
    }
}

void Table::setDeleted(quint32 index, bool deleted)
{
    setDeleted(std::vector<quint32>{index}, deleted);
}

void Table::setDeleted(const std::vector<quint32>& indexes, bool deleted)
{
    d->requireWrite();
    WriteScope w(*d);
    const char flag = deleted ? '*' : ' ';
    for (quint32 index : indexes) {
        if (index >= d->count)
            throw Error(Error::State, tr_("Inregistrarea %1 nu exista in tabela %2.").arg(index + 1).arg(d->fileName), d->path);
        // Only the flag, one byte at offset 0, is logged, since nothing else of the record
        // changes. The same holds when a deletion is taken back.
        if (w.journal())
            journalRecord(w.journal(), d->fileName, d->fd, index, 0, 1);
        if (!d->put(w.journal(), &flag, 1, d->recOffset(index)))
            throw ioError(d->path, tr_("scrierea"));
    }
}

void Table::setIndexFlag(quint8 flag)
{
    d->requireWrite();
    WriteScope w(*d);
    if (w.journal())
        journalTable(w.journal(), d->fileName, d->fd);
    // The flag's byte lies at offset 28 of the header, the place parseHeader reads it from.
    if (!d->put(w.journal(), &flag, 1, 28))
        throw ioError(d->path, tr_("scrierea"));
    d->L.header.indexFlag = flag;
}

void setIndexFlag(const QString& path, quint8 flag)
{
    Table::open(path, Table::Write)->setIndexFlag(flag);
}

// Cuts off what lies behind the end marker when it is longer than kTailMost. Anything other than
// zeros is first copied to the file that asidePath names; asidePath is called only then. An empty
// result means that nothing was done. No lock is taken here, so the caller has to keep other
// writers out.
TailCut cutTail(const QString& path, const std::function<QString()>& asidePath)
{
    Fd f(sysfile::open(sysfile::path(path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    if (f.fd < 0)
        throw Error(Error::Io, tr_("Tabela %1 nu poate fi deschisa: %2").arg(path, errnoText()), path);
    unsigned char h[12];
    const qint64 size = tableSize(f.fd);
    if (size < 0 || !readTable(f.fd, h, sizeof h, 0))
        return {};   // too short for a header: opening it tells
    const qint64 end = qint64(rd16(h + 8)) + qint64(rd32(h + 4)) * rd16(h + 10);
    if (size - end <= kTailMost)
        return {};
    TailCut cut;
    // One byte is left for the end marker: with 1000 bytes in the file and records ending at 900,
    // 99 are cut.
    cut.bytes = size - end - 1;
    QByteArray block(1 << 20, Qt::Uninitialized);
    // Zeros (a marker first or not) hold nothing to keep.
    for (qint64 at = end; at < size && !cut.keptAside;) {
        const qint64 n = std::min<qint64>(block.size(), size - at);
        if (!readTable(f.fd, block.data(), size_t(n), at))
            throw ioError(path, tr_("citirea"));
        for (qint64 i = 0; i < n && !cut.keptAside; ++i)
            cut.keptAside = block[i] != 0 && !(at + i == end && block[i] == 0x1A);
        at += n;
    }
    if (cut.keptAside) {
        const QString aside = asidePath();
        // O_EXCL makes the opening fail if the name is taken, so an earlier copy is never
        // overwritten.
        Fd out(sysfile::open(sysfile::path(aside).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (out.fd < 0)
            throw ioError(aside, tr_("scrierea"));
        for (qint64 at = end; at < size;) {
            const qint64 n = std::min<qint64>(block.size(), size - at);
            if (!readTable(f.fd, block.data(), size_t(n), at))
                throw ioError(path, tr_("citirea"));
            if (!pwriteAll(out.fd, block.constData(), size_t(n), at - end))
                throw ioError(aside, tr_("scrierea"));
            at += n;
        }
        // The copy has to be on disk before the table is cut; a failure up to here leaves the
        // table untouched.
        if (!syncFile(out.fd))
            throw ioError(aside, tr_("scrierea"));
    }
    static const char marker = 0x1A;
    // Cut to one byte past the records, and that byte then made the marker, whatever stood there
    // before.
    if (!truncateFile(f.fd, end + 1) || !pwriteAll(f.fd, &marker, 1, end) || !syncFile(f.fd))
        throw ioError(path, tr_("scrierea"));
    noteLocalWrite(QFileInfo(path).absoluteFilePath());
    return cut;
}

// Returns the records not marked deleted, in file order. A row's place in the result therefore
// need not be its record number.
std::vector<std::vector<QVariant>> readAll(const QString& path)
{
    auto t = Table::open(path);
    std::vector<std::vector<QVariant>> rows;
    rows.reserve(t->recordCount());
    for (quint32 i = 0; i < t->recordCount(); ++i)
        if (!t->isDeleted(i))
            rows.push_back(t->record(i));
    return rows;
}

// ---------------------------------------------------------------------------------------------
// Whole-file operations: a new file beside the table, renamed over it when complete.

namespace {

// The temporary file must be in the table's own folder, because a rename works only within one
// file system. The process number and a counter keep names apart: table X.DBF gives
// .X.DBF.1234.0.tmp for process 1234.
QString tempBeside(const QString& path)
{
    const QFileInfo fi(path);
    for (int i = 0;; ++i) {
        const QString t = fi.absolutePath() + QStringLiteral("/.%1.%2.%3.tmp").arg(fi.fileName()).arg(sysfile::getpid()).arg(i);
        if (!QFileInfo::exists(t))
            return t;
    }
}

// A new file that is filled, finished and then moved to its place, in that order. If any step
// throws, the destructor removes it, and the table keeps its old contents.
class TempFile {
public:
    explicit TempFile(const QString& beside) : m_path(tempBeside(beside))
    {
        m_fd = sysfile::open(sysfile::path(m_path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0)
            throw ioError(m_path, tr_("crearea"));
    }
    // Leaves errno as the failed write set it: the caller tells that cause.
    ~TempFile()
    {
        const int error = errno;
        if (m_fd >= 0)
            sysfile::close(m_fd);
        // After a link to the target, m_kept is still false: only the temporary name is removed
        // here, and the file lives on under its new one.
        if (!m_kept)
            removeFile(m_path);
        errno = error;
    }
    int fd() const { return m_fd; }
    QString path() const { return m_path; }
    void write(const void* p, size_t n)
    {
        if (!pwriteAll(m_fd, p, n, m_pos))
            throw ioError(m_path, tr_("scrierea"));
        m_pos += qint64(n);
    }
    void finish()
    {
        // The contents must be on disk before the name changes. Otherwise a power failure could
        // leave the table's name on a file whose data never arrived.
        if (!syncFile(m_fd))
            throw ioError(m_path, tr_("scrierea"));
        sysfile::close(m_fd);
        m_fd = -1;
    }
    // A table written header first: the records left in out, the end mark, the record count
    // into the header; then synced.
    void finishRecords(std::vector<char>& out, quint32 written)
    {
        out.push_back(0x1A);
        write(out.data(), out.size());
        unsigned char cnt[4];
        wr32(cnt, written);
        // The header went out with a count of 0, since the number of records kept is known only at
        // the end. It goes to offset 4 by its own position and does not move m_pos.
        if (!pwriteAll(m_fd, cnt, 4, 4))
            throw ioError(m_path, tr_("scrierea"));
        finish();
    }
    // Renames over target (replace) or links to it only when absent.
    void moveTo(const QString& target, bool replace)
    {
        if (replace) {
            if (!renameFile(m_path, target))
                throw ioError(target, tr_("inlocuirea"));
        } else {
            // A link fails when the target exists, whereas a rename would silently replace it.
            // That makes the check and the making of the name one step.
            if (!linkFile(m_path, target)) {
                if (errno == EEXIST)
                    throw Error(Error::Structure, tr_("Tabela %1 exista deja!").arg(target), target);
                // File systems without hard links: the writers' lock keeps others out here.
                if (QFileInfo::exists(target))
                    throw Error(Error::Structure, tr_("Tabela %1 exista deja!").arg(target), target);
                if (!renameFile(m_path, target))
                    throw ioError(target, tr_("crearea"));
                m_kept = true;
            }
        }
        // Set before the folder is synced: the temporary name is gone after the rename, and an
        // error in the sync must not make the destructor look for it.
        if (replace)
            m_kept = true;
        // The rename itself lives in the folder, which has to be synced for the new name to
        // outlast a power failure.
        if (!syncFolder(QFileInfo(target).absolutePath()))
            throw ioError(target, tr_("inlocuirea"));
    }
private:
    QString m_path;
    int m_fd = -1;
    qint64 m_pos = 0;
    bool m_kept = false;
};

// Puts a rewrite of the table at d.path in its place, the old file kept for a rollback.
void replaceWith(TempFile& tmp, WriteScope& w, Table::Impl& d, std::vector<char>& out, quint32 written)
{
    // The order matters: the new file is complete and on disk first, then the journal takes note
    // of the replacement, and the rename comes last. A failure before the rename leaves the old
    // table in its place.
    tmp.finishRecords(out, written);
    if (w.journal())
        journalReplace(w.journal(), QFileInfo(d.path).absolutePath(), d.fileName);
    tmp.moveTo(d.path, true);
}

// Rewrites the table at path with newFields; convert fills a new record from an old one and
// returns false to leave the old record out. The old records are walked passes times.
template <typename Convert>
void rewrite(const QString& path, const Fields& newFields, Convert convert, int passes = 1)
{
    auto t = Table::open(path, Table::Write);
    Table::Impl& d = *t->impl();
    // Held until the new file is in place, so no other writer can add a record to the old file
    // after it has been copied. tmp is declared later and thus cleaned up first, still under the
    // lock.
    WriteScope w(d);
    TempFile tmp(d.path);
    const int newLen = [&] { int n = 1; for (const Field& f : newFields) n += f.width; return n; }();
    QByteArray header = buildHeader(newFields, 0, d.L.header.version, d.L.header.indexFlag, d.L.header.languageDriver);
    tmp.write(header.constData(), size_t(header.size()));
    std::vector<char> out;
    out.reserve(size_t(newLen) * 512);
    quint32 written = 0;
    // Each pass offers every old record again, and written counts over all passes: 100 records
    // kept in both of two passes make a table of 200.
    for (int pass = 0; pass < passes; ++pass) {
        for (quint32 i = 0; i < d.count; ++i) {
            const char* rec = d.raw(i);
            const size_t at = out.size();
            // The new bytes are zeros, not blanks, so convert has to fill the whole record, flag
            // included. The pointer to rec stays good during the call unless convert reads another
            // record of the same table.
            out.resize(at + size_t(newLen));
            if (!convert(*t, pass, i, rec, out.data() + at)) {
                out.resize(at);
                continue;
            }
            ++written;
            // Written out every 512 records, so memory stays small however large the table is. The
            // rest goes out with the end marker in finishRecords.
            if (out.size() >= size_t(newLen) * 512) {
                tmp.write(out.data(), out.size());
                out.clear();
            }
        }
    }
    replaceWith(tmp, w, d, out, written);
}

} // namespace

// Keeps only the version, index flag and language byte of the old table; fields and records are
// new. next is called for one record after another until it returns false, all while the writers'
// lock is held, so it should not take long.
void replaceRecords(const QString& path, const Fields& fields,
                    const std::function<bool(std::vector<QVariant>&)>& next)
{
    validateFields(path, fields);
    auto t = Table::open(path, Table::Write);
    Table::Impl& d = *t->impl();
    WriteScope w(d);
    TempFile tmp(d.path);
    int newLen = 1;
    std::vector<int> offsets;
    for (const Field& f : fields) {
        offsets.push_back(newLen);
        newLen += f.width;
    }
    QByteArray header = buildHeader(fields, 0, d.L.header.version, d.L.header.indexFlag, d.L.header.languageDriver);
    tmp.write(header.constData(), size_t(header.size()));
    std::vector<char> out;
    out.reserve(size_t(newLen) * 512);
    std::vector<QVariant> values;
    quint32 written = 0;
    for (;;) {
        // Emptied before each call, so that a column next leaves alone is blank and does not
        // repeat the record before.
        values.assign(fields.size(), QVariant());
        if (!next(values))
            break;
        const size_t at = out.size();
        // Filled with blanks, which also sets the flag byte to not deleted.
        out.resize(at + size_t(newLen), ' ');
        // Missing values are written as blanks, and values beyond the last field are ignored.
        for (size_t k = 0; k < fields.size(); ++k)
            encodeField(d.path, fields[k], k < values.size() ? values[k] : QVariant(), out.data() + at + offsets[k]);
        ++written;
        if (out.size() >= size_t(newLen) * 512) {
            tmp.write(out.data(), out.size());
            out.clear();
        }
    }
    replaceWith(tmp, w, d, out, written);
}

void create(const QString& path, const Fields& fields)
{
    validateFields(path, fields);
    bool found = false;
    resolveIn(path, &found);
    if (found)
        throw Error(Error::Structure, tr_("Tabela %1 exista deja!").arg(path), path);
    const QString abs = QFileInfo(path).absoluteFilePath();
    const QString folder = folderKey(abs);
    checkFolder(folder);
    StatementLock lock(folder);
    // Looked up again under the lock: another process may have made the table between the first
    // look and the lock. The first look spares the wait when the answer is already known.
    resolveIn(path, &found);
    if (found)
        throw Error(Error::Structure, tr_("Tabela %1 exista deja!").arg(path), path);
    TempFile tmp(abs);
    QByteArray header = buildHeader(fields, 0, 0x03, 0, kLanguageDriver1250);
    header.append(char(0x1A));
    tmp.write(header.constData(), size_t(header.size()));
    tmp.finish();
    // Logged before the file appears, so that a rollback knows of it and a reader outside the
    // transaction is told that the table does not exist.
    if (Journal* j = activeJournal(folder))
        journalCreate(j, QFileInfo(abs).fileName());
    tmp.moveTo(abs, false);
    noteLocalWrite(abs);
}

void drop(const QString& path)
{
    bool found = false;
    const QString resolved = resolveIn(path, &found);
    if (!found)
        throw Error(Error::Io, tr_("Tabela %1 nu exista!").arg(path), path);
    const QString abs = QFileInfo(resolved).absoluteFilePath();
    const QString folder = folderKey(abs);
    checkFolder(folder);
    StatementLock lock(folder);
    // Within a transaction the journal takes charge of the old file before it goes, as a rollback
    // needs it.
    if (Journal* j = activeJournal(folder))
        journalReplace(j, QFileInfo(abs).absolutePath(), QFileInfo(abs).fileName());
    // A file that is already gone counts as dropped.
    if (!removeFile(abs) && errno != ENOENT)
        throw ioError(abs, tr_("stergerea"));
    // Makes the removal outlast a power failure. This is left out while a transaction's journal is
    // active.
    if (!activeJournal(folder) && !syncFolder(QFileInfo(abs).absolutePath()))
        throw ioError(abs, tr_("stergerea"));
    noteLocalWrite(abs);
}

void pack(const QString& path)
{
    {
        // Nothing deleted: the file stays as it is, and so do its times (what indexes kept
        // beside it were made from).
        auto t = Table::open(path, Table::Read);
        // This look takes no writers' lock. It only decides whether a rewrite is worth doing; the
        // rewrite looks at each record's flag again under the lock.
        bool any = false;
        for (quint32 i = 0; i < t->recordCount() && !any; ++i)
            any = t->isDeleted(i);
        if (!any)
            return;
    }
    // The structure stays the same, so records are copied byte for byte, without decoding. Bytes
    // that would not decode to a value survive the packing too.
    rewrite(path, Table::open(path)->fields(), [](Table& t, int, quint32, const char* rec, char* out) {
        if (rec[0] == '*')
            return false;
        std::memcpy(out, rec, size_t(t.recordLength()));
        return true;
    });
}

// Anyone opening the path finds the old contents or the new ones, whole. Neither the writers' lock
// nor the journal is used here, so a transaction's rollback does not cover this change.
void replaceFileWith(const QString& path, const QByteArray& bytes)
{
    TempFile tmp(path);
    tmp.write(bytes.constData(), size_t(bytes.size()));
    tmp.finish();
    tmp.moveTo(path, true);
}

void copyTable(const QString& from, const QString& to, const std::function<bool(char* record)>& edit)
{
    auto t = Table::open(from, Table::Read);
    Table::Impl& d = *t->impl();
    bool found = false;
    resolveIn(to, &found);
    if (found)
        throw Error(Error::Structure, tr_("Tabela %1 exista deja!").arg(to), to);
    const QString abs = QFileInfo(to).absoluteFilePath();
    const QString folder = folderKey(abs);
    checkFolder(folder);
    StatementLock lock(folder);
    TempFile tmp(abs);
    // Taken over byte for byte, so header bytes that buildHeader would set to zero are kept. The
    // old count goes along at first and is corrected by finishRecords.
    QByteArray header(d.L.header.headerLength, Qt::Uninitialized);
    if (!preadAll(d.fd, header.data(), size_t(header.size()), 0))
        throw ioError(d.path, tr_("citirea"));
    tmp.write(header.constData(), size_t(header.size()));
    const size_t len = size_t(d.recLen());
    // About 4 MB a write.
    const size_t block = std::max<size_t>(1, (4u << 20) / len) * len;
    std::vector<char> out;
    out.reserve(block + len);
    quint32 written = 0;
    for (quint32 i = 0; i < d.count; ++i) {
        const size_t at = out.size();
        out.resize(at + len);
        // Read through raw, so the copy shows the table without another process's unfinished
        // changes. edit gets this copy and may change it; the source is only read.
        std::memcpy(out.data() + at, d.raw(i), len);
        if (!edit(out.data() + at)) {
            // edit left the record out: its place is taken back and the next record uses it.
            out.resize(at);
            continue;
        }
        ++written;
        if (out.size() >= block) {
            tmp.write(out.data(), out.size());
            out.clear();
        }
    }
    tmp.finishRecords(out, written);
    if (Journal* j = activeJournal(folder))
        journalCreate(j, QFileInfo(abs).fileName());
    tmp.moveTo(abs, false);
    noteLocalWrite(abs);
}

void restructure(const QString& path, const std::vector<Column>& layout)
{
    restructure(path, layout, RestructureOptions{});
}

void RecordEdit::set(int column, const QVariant& value)
{
    const Column& c = (*m_layout)[size_t(column)];
    // Writes over the field in the new record only. An edit runs after the source columns have
    // been filled in, so what is set here wins. The column counts in the new layout, not the old
    // one.
    encodeField(m_table->path(), c.field, value, m_new + (*m_offsets)[size_t(column)]);
}

// Gives the table a new list of columns. A column with a source takes that old field's values; one
// without gets its fixed value in each record. It does the work through rewrite, so an error in
// any record, such as a number too wide for its new field, leaves the old table as it was.
void restructure(const QString& path, const std::vector<Column>& layout, const RestructureOptions& options)
{
    Fields newFields;
    for (const Column& c : layout)
        newFields.push_back(c.field);
    validateFields(path, newFields);
    const Fields old = Table::open(path)->fields();
    // How a new column is filled: src is the old field's index, or -1 when there is none, and copy
    // says that type, width and decimals agree, so the bytes can be taken as they are.
    struct Map { int src; bool copy; };
    std::vector<Map> maps;
    std::vector<int> offsets;
    // The new record before its sources: blanks and the fixed values, encoded once.
    QByteArray blank;
    int off = 1;
    for (const Column& c : layout) {
        Map m{-1, false};
        if (!c.source.isEmpty()) {
            for (int i = 0; i < int(old.size()); ++i)
                if (old[size_t(i)].name.compare(c.source, Qt::CaseInsensitive) == 0)
                    m.src = i;
            if (m.src < 0)
                throw Error(Error::Structure, tr_("Coloana %1 nu exista in tabela %2!").arg(c.source, baseName(path)), path, c.source);
            const Field& o = old[size_t(m.src)];
            m.copy = o.type == c.field.type && o.width == c.field.width && o.decimals == c.field.decimals;
        }
        maps.push_back(m);
        offsets.push_back(off);
        off += c.field.width;
    }
    // off has passed all columns by now and equals the new record's length: 1 for the flag and the
    // sum of the widths.
    blank.fill(' ', off);
    // A fixed value that does not fit its column fails here, before any lock or temporary file.
    for (size_t k = 0; k < layout.size(); ++k)
        if (maps[k].src < 0)
            encodeField(path, layout[k].field, layout[k].value, blank.data() + offsets[k]);
    RecordEdit edit;
    edit.m_layout = &layout;
    edit.m_offsets = &offsets;
    rewrite(path, newFields, [&](Table& t, int pass, quint32 i, const char* rec, char* out) {
        // Tested first, so options.edit is not called for records that are dropped.
        if (options.dropDeleted && rec[0] == '*')
            return false;
        // The template overwrites the whole record, which arrives as zeros, and the old flag is
        // then put back, so a deleted record that is kept stays deleted.
        std::memcpy(out, blank.constData(), size_t(off));
        out[0] = rec[0];
        Table::Impl& d = *t.impl();
        for (size_t k = 0; k < maps.size(); ++k) {
            const Map& m = maps[k];
            if (m.src < 0)
                continue;
            const int so = d.L.offsets[size_t(m.src)];
            if (m.copy)
                std::memcpy(out + offsets[k], rec + so, size_t(layout[k].field.width));
            else
                encodeField(d.path, layout[k].field, decodeField(d.L.fields[size_t(m.src)], rec + so), out + offsets[k]);
        }
        if (options.edit) {
            edit.m_table = &t;
            edit.m_old = rec;
            edit.m_new = out;
            edit.m_index = i;
            edit.m_pass = pass;
            options.edit(edit);
        }
        return true;
    }, options.passes);
}

void addFields(const QString& path, const Fields& fields)
{
    std::vector<Column> layout;
    const Fields old = Table::open(path)->fields();
    for (const Field& f : old)
        layout.push_back({f, f.name});
    // With no source and no value given, the new columns are blank in the existing records.
    for (const Field& f : fields)
        layout.push_back({f, QString()});
    restructure(path, layout);
}

void dropFields(const QString& path, const QStringList& names)
{
    const Fields old = Table::open(path)->fields();
    // All names are checked before anything is rewritten, so one wrong name leaves the table
    // alone. Dropping every column is refused later, by validateFields.
    for (const QString& n : names) {
        const bool present = std::any_of(old.begin(), old.end(), [&](const Field& f) { return f.name.compare(n, Qt::CaseInsensitive) == 0; });
        if (!present)
            throw Error(Error::Structure, tr_("Coloana %1 nu exista in tabela %2!").arg(n, baseName(path)), path, n);
    }
    std::vector<Column> layout;
    for (const Field& f : old)
        if (!names.contains(f.name, Qt::CaseInsensitive))
            layout.push_back({f, f.name});
    restructure(path, layout);
}

void changeField(const QString& path, const QString& name, const Field& newField)
{
    std::vector<Column> layout;
    bool present = false;
    const Fields old = Table::open(path)->fields();
    for (const Field& f : old) {
        if (f.name.compare(name, Qt::CaseInsensitive) == 0) {
            // The values come from the old name, while newField may bring a new one, so this also
            // renames a column. Its place among the columns stays the same.
            layout.push_back({newField, f.name});
            present = true;
        } else {
            layout.push_back({f, f.name});
        }
    }
    if (!present)
        throw Error(Error::Structure, tr_("Coloana %1 nu exista in tabela %2!").arg(name, baseName(path)), path, name);
    restructure(path, layout);
}

} // namespace dbf
