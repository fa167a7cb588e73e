#include "core/backuparchive.h"

#include "platform/dbf/cp1250.h"
#include "platform/dbf/transaction.h"

#include <QIODevice>
#include <QSet>
#include <QStorageInfo>
#include <QtEndian>

#include <zlib.h>

#include <cstring>
#include <limits>
#include <memory>

namespace BackupArchive {

QByteArray encodeName(const QString& name)
{
    QByteArray raw;
    if (!cp1250::encode(name, &raw))
        return {};
    return raw;
}

QString decodeName(const QByteArray& raw)
{
    if (raw.isEmpty() || raw.size() > MaxNameLength)
        return {};
    for (char c : raw) {
        const auto u = static_cast<unsigned char>(c);
        // Separators, drives and control characters would let a name leave the target folder
        // or name something that is not a plain file.
        if (u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':')
            return {};
        // Bytes with no character in Windows-1250: no name the writer could have listed.
        if (u == 0x81 || u == 0x83 || u == 0x88 || u == 0x90 || u == 0x98)
            return {};
    }
    if (raw.contains(".."))
        return {};
    const QString name = cp1250::decode(raw);
    if (name.isEmpty() || name == QLatin1String("."))
        return {};
    return name;
}

namespace {
FreeSpaceProbe g_probe = nullptr;
} // namespace

void setFreeSpaceProbe(FreeSpaceProbe probe) { g_probe = probe; }

qint64 freeSpace(const QString& folder)
{
    if (g_probe)
        return g_probe(folder);
    QStorageInfo info(folder);
    return info.isValid() ? info.bytesAvailable() : -1;
}

qint64 spaceNeeded(qint64 total) { return total + total / 10 + (1 << 20); }

Catalog scan(QIODevice& in, qsizetype blockSize)
{
    Catalog c;
    Reader reader(in, blockSize);
    qint32 count = 0;
    if (!reader.readCount(count))
        return c;
    QSet<QString> seen;
    for (qint32 i = 0; i < count; ++i) {
        QByteArray raw;
        qint32 size = 0;
        if (!reader.readHeader(raw, size))
            break;
        const QString name = decodeName(raw);
        if (name.isEmpty())
            break;
        // The engine's lock, journal and old copies belong to the folder they lie in: an
        // archive carrying them would steer the engine's recovery.
        if (dbf::isEngineFile(name)) {
            c.refusal = QStringLiteral("Salvarea contine fisierul de lucru %1 al bazei de date si nu poate fi folosita.").arg(name);
            return c;
        }
        // On the clerks' machines two names differing in case only are one file.
        if (seen.contains(name.toLower())) {
            c.refusal = QStringLiteral("Salvarea contine de doua ori fisierul %1 si nu poate fi folosita.").arg(name);
            return c;
        }
        seen.insert(name.toLower());
        c.names << name;
        c.total += size;
        if (!reader.readData(nullptr, size))
            break;
    }
    return c;
}

// ---------------------------------------------------------------- writing

Writer::Writer(QIODevice& out, qsizetype blockSize) : m_out(out), m_block(qMax<qsizetype>(blockSize, 64)) {}

bool Writer::fail(const QString& text)
{
    m_error = text;
    return false;
}

bool Writer::writeInt(qint32 v)
{
    char b[4];
    qToLittleEndian<qint32>(v, b);
    if (m_out.write(b, 4) != 4)
        return fail(m_out.errorString());
    return true;
}

bool Writer::writeCount(qint32 count)
{
    return writeInt(count);
}

bool Writer::writeEntry(const QByteArray& name, QIODevice& src, qint64 size)
{
    if (name.isEmpty() || name.size() > MaxNameLength)
        return fail(QStringLiteral("Nume de fisier nepermis in arhiva."));
    if (size < 0 || size > 0x7FFFFFFF)
        return fail(QStringLiteral("Fisierul %1 este prea mare pentru arhiva.").arg(cp1250::decode(name)));
    if (!writeInt(static_cast<qint32>(name.size())))
        return false;
    if (m_out.write(name) != name.size())
        return fail(m_out.errorString());
    if (!writeInt(static_cast<qint32>(size)))
        return false;

    z_stream z{};
    if (deflateInit(&z, 9) != Z_OK)
        return fail(QStringLiteral("Eroare la compresie."));
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, deflateEnd);

    QByteArray in(m_block, Qt::Uninitialized);
    QByteArray out(m_block, Qt::Uninitialized);
    qint64 left = size;
    int flush = Z_NO_FLUSH;
    do {
        if (z.avail_in == 0 && flush == Z_NO_FLUSH) {
            const qint64 want = qMin<qint64>(left, in.size());
            qint64 got = 0;
            while (got < want) {
                const qint64 n = src.read(in.data() + got, want - got);
                if (n <= 0)
                    return fail(QStringLiteral("Nu pot citi fisierul %1: %2")
                                    .arg(cp1250::decode(name), src.errorString()));
                got += n;
            }
            left -= got;
            z.next_in = reinterpret_cast<Bytef*>(in.data());
            z.avail_in = static_cast<uInt>(got);
            if (left == 0)
                flush = Z_FINISH;
        }
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        const int rc = deflate(&z, flush);
        if (rc == Z_STREAM_ERROR)
            return fail(QStringLiteral("Eroare la compresie."));
        const qint64 produced = out.size() - z.avail_out;
        if (produced > 0 && m_out.write(out.constData(), produced) != produced)
            return fail(m_out.errorString());
        if (rc == Z_STREAM_END)
            break;
    } while (true);
    return true;
}

// ---------------------------------------------------------------- reading

Reader::Reader(QIODevice& in, qsizetype blockSize)
    : m_in(in), m_block(qMax<qsizetype>(blockSize, 1)), m_buf(m_block, Qt::Uninitialized)
{
    if (!in.isSequential())
        m_total = in.size() - in.pos();
}

bool Reader::fail(const QString& text)
{
    if (m_error.isEmpty())
        m_error = text;
    return false;
}

qint64 Reader::remaining() const
{
    if (m_total < 0)
        return std::numeric_limits<qint64>::max() / MaxRatio;
    return m_total - m_consumed;
}

bool Reader::fill()
{
    if (m_pos < m_len)
        return true;
    const qint64 n = m_in.read(m_buf.data(), m_buf.size());
    if (n < 0)
        return fail(m_in.errorString());
    m_pos = 0;
    m_len = static_cast<qsizetype>(n);
    return n > 0;
}

bool Reader::readExact(char* dst, qint64 n)
{
    while (n > 0) {
        if (!fill())
            return fail(QStringLiteral("Arhiva se termina prea devreme."));
        const qint64 take = qMin<qint64>(n, m_len - m_pos);
        std::memcpy(dst, m_buf.constData() + m_pos, static_cast<size_t>(take));
        m_pos += take;
        m_consumed += take;
        dst += take;
        n -= take;
    }
    return true;
}

bool Reader::readInt(qint32& v)
{
    char b[4];
    if (!readExact(b, 4))
        return false;
    v = qFromLittleEndian<qint32>(b);
    return true;
}

bool Reader::readCount(qint32& count)
{
    if (!readInt(count))
        return false;
    if (count < 0 || count > remaining() / MinEntryBytes)
        return fail(QStringLiteral("Numarul de fisiere din arhiva este gresit."));
    return true;
}

bool Reader::readHeader(QByteArray& name, qint32& size)
{
    qint32 len = 0;
    if (!readInt(len))
        return false;
    if (len <= 0 || len > MaxNameLength || len > remaining())
        return fail(QStringLiteral("Nume de fisier gresit in arhiva."));
    name.resize(len);
    if (!readExact(name.data(), len) || !readInt(size))
        return false;
    if (size < 0 || size > remaining() * MaxRatio)
        return fail(QStringLiteral("Dimensiune gresita in arhiva."));
    return true;
}

bool Reader::readData(QIODevice* out, qint32 size)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return fail(QStringLiteral("Eroare la decompresie."));
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, inflateEnd);

    QByteArray obuf(qMax<qsizetype>(m_block, 64 * 1024), Qt::Uninitialized);
    qint64 written = 0;
    for (;;) {
        if (m_pos >= m_len && !fill())
            return fail(QStringLiteral("Arhiva se termina in mijlocul unui fisier."));
        z.next_in = reinterpret_cast<Bytef*>(m_buf.data() + m_pos);
        z.avail_in = static_cast<uInt>(m_len - m_pos);
        z.next_out = reinterpret_cast<Bytef*>(obuf.data());
        z.avail_out = static_cast<uInt>(obuf.size());
        const int rc = inflate(&z, Z_NO_FLUSH);
        // Whatever inflate did not take stays in the buffer for the next header.
        const qsizetype used = (m_len - m_pos) - static_cast<qsizetype>(z.avail_in);
        m_pos += used;
        m_consumed += used;
        const qint64 produced = obuf.size() - z.avail_out;
        if (produced > 0) {
            if (written + produced > size)
                return fail(QStringLiteral("Datele din arhiva depasesc dimensiunea fisierului."));
            if (out && out->write(obuf.constData(), produced) != produced)
                return fail(out->errorString());
            written += produced;
        }
        if (rc == Z_STREAM_END)
            break;
        if (rc == Z_BUF_ERROR && used == 0 && produced == 0 && m_pos < m_len)
            return fail(QStringLiteral("Date deteriorate in arhiva."));
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            return fail(QStringLiteral("Date deteriorate in arhiva."));
    }
    if (written != size)
        return fail(QStringLiteral("Datele din arhiva sunt mai scurte decat fisierul."));
    return true;
}

} // namespace BackupArchive
