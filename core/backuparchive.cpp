#include "core/backuparchive.h"

#include "platform/dbf/cp1250.h"
#include "platform/dbf/transaction.h"
#include "platform/dbf/writeerror.h"

#include <QFileDevice>

#include <QIODevice>
#include <QSet>
#include <QStorageInfo>
#include <QThreadPool>
#include <QtEndian>

#include <zlib.h>

#include <cstring>
#include <limits>
#include <memory>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace BackupArchive {

QByteArray encodeName(const QString& name)
{
    QByteArray raw;
    if (!cp1250::encode(name, &raw))
        return {};
    return raw;
}

namespace {
bool foldedByWindows(const QByteArray& raw)
{
    return raw.endsWith('.') || raw.endsWith(' ');
}

// Characters no Windows file name may hold (separators, the drive colon and control characters
// are refused on their own, as names that would leave the folder).
bool forbiddenOnWindows(const QByteArray& raw)
{
    for (char c : raw)
        if (std::strchr("<>\"|?*", c) && c != '\0')
            return true;
    return false;
}

// "CON", "nul.txt", "Com1.dbf", "lpt0": Windows opens the device, whatever the extension or case.
bool deviceOnWindows(const QByteArray& raw)
{
    const qsizetype dot = raw.indexOf('.');
    const QByteArray base = (dot < 0 ? raw : raw.left(dot)).trimmed().toUpper();
    static const QSet<QByteArray> devices = [] {
        QSet<QByteArray> s{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
        for (char d = '0'; d <= '9'; ++d) {
            s.insert(QByteArray("COM") + d);
            s.insert(QByteArray("LPT") + d);
        }
        return s;
    }();
    return devices.contains(base);
}

// Why Windows would not write the name as it stands; empty when it would. Archives move between
// the clerks' Linux and Windows machines, so every platform refuses these names.
QString windowsRefusal(const QByteArray& raw)
{
    if (foldedByWindows(raw))
        return QStringLiteral("al carui nume se termina cu punct sau spatiu");
    if (deviceOnWindows(raw))
        return QStringLiteral("al carui nume este al unui dispozitiv Windows");
    if (forbiddenOnWindows(raw))
        return QStringLiteral("al carui nume contine caractere nepermise (< > \" | ? *)");
    return {};
}
} // namespace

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
    // Windows drops a trailing dot or blank: "CAP1.DBF." would land on "CAP1.DBF" there.
    if (raw.contains("..") || !windowsRefusal(raw).isEmpty())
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
    if (count > MaxEntries) {
        c.refusal = QStringLiteral("Salvarea declara %1 fisiere; o salvare a datelor are cel mult %2 si aceasta nu poate "
                                   "fi folosita.").arg(count).arg(MaxEntries);
        return c;
    }
    QSet<QString> seen;
    for (qint32 i = 0; i < count; ++i) {
        QByteArray raw;
        qint32 size = 0;
        if (!reader.readHeader(raw, size))
            break;
        const QString windows = windowsRefusal(raw);
        if (!windows.isEmpty() && !raw.contains("..") && raw.size() <= MaxNameLength) {
            c.refusal = QStringLiteral("Salvarea contine fisierul \"%1\", %2, si nu poate fi folosita.")
                            .arg(cp1250::decode(raw), windows);
            return c;
        }
        const QString name = decodeName(raw);
        if (name.isEmpty())
            break;
        // The engine's lock, journal and old copies belong to the folder they lie in: an
        // archive carrying them would steer the engine's recovery; one bearing a name of the
        // folder switch would stop the restore half-way. Windows folds the letter case.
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
        c.m_names << name;
        c.total += size;
        if (!reader.readData(nullptr, size))
            break;
    }
    return c;
}

// ---------------------------------------------------------------- writing

namespace {

constexpr qsizetype WindowSize = 32 * 1024;

QString compressionError()
{
    return QStringLiteral("Eroare la compresie.");
}

} // namespace

// One chunk to deflate: the dictionary (the bytes before it, at most 32 KiB) then the chunk.
struct Writer::Job {
    QByteArray in;
    qsizetype dict = 0;
    bool whole = false;  // the entire entry: one complete zlib stream
    bool last = false;   // the entry's last chunk: ends the raw deflate data
    QByteArray out;
    quint32 adler = 1;
    bool ok = false;
    bool done = false;   // guarded by the writer's mutex when a pool runs

    void run()
    {
        const auto* data = reinterpret_cast<const Bytef*>(in.constData());
        const qsizetype len = in.size() - dict;
        z_stream* zs = Deflaters::mine().get(whole);
        if (!zs)
            return;
        z_stream& z = *zs;
        if (dict > 0 && deflateSetDictionary(&z, data, uInt(dict)) != Z_OK)
            return;
        // A full flush adds an empty stored block (5 bytes) to what the bound allows.
        out.resize(qsizetype(deflateBound(&z, uLong(len))) + 16);
        z.next_in = const_cast<Bytef*>(data + dict);
        z.avail_in = uInt(len);
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        const int flush = whole || last ? Z_FINISH : Z_FULL_FLUSH;
        const int rc = deflate(&z, flush);
        // Room left over after a flush means the flush is complete.
        if (flush == Z_FINISH ? rc != Z_STREAM_END : (rc != Z_OK || z.avail_out == 0 || z.avail_in != 0))
            return;
        out.resize(out.size() - qsizetype(z.avail_out));
        if (!whole)
            adler = quint32(adler32(1, data + dict, uInt(len)));
        ok = true;
    }

    // Each thread's two deflate states, reset for every chunk: setting one up anew and
    // freeing it per chunk cost about a fifth of the compression in allocations and page
    // faults. Reset gives the same bytes as a new state.
    class Deflaters {
    public:
        static Deflaters& mine()
        {
            thread_local Deflaters d;
            return d;
        }
        z_stream* get(bool zlibHeader)
        {
            Slot& s = zlibHeader ? m_zlib : m_raw;
            if (s.ready) {
                if (deflateReset(&s.z) != Z_OK)
                    return nullptr;
                return &s.z;
            }
            s.z = z_stream{};
            const int rc = zlibHeader ? deflateInit(&s.z, 9) : deflateInit2(&s.z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
            s.ready = rc == Z_OK;
            return s.ready ? &s.z : nullptr;
        }
        ~Deflaters()
        {
            for (Slot* s : {&m_zlib, &m_raw})
                if (s->ready)
                    deflateEnd(&s->z);
        }

    private:
        struct Slot {
            z_stream z{};
            bool ready = false;
        };
        Slot m_zlib, m_raw;
    };
};

// What goes out next, in order: fixed bytes, a chunk, or the Adler-32 ending a chunked entry.
struct Writer::Item {
    QByteArray bytes;
    std::shared_ptr<Job> job;
    qint64 length = 0;  // the chunk's uncompressed length
    bool trailer = false;
};

Writer::Writer(QIODevice& out, qsizetype blockSize) : m_out(out), m_block(qMax<qsizetype>(blockSize, 64)) {}

Writer::~Writer()
{
    // Workers still hold their jobs; they must be done before the queue goes.
    if (m_pool)
        m_pool->waitForDone();
}

void Writer::setThreads(int threads, qsizetype chunk)
{
    m_threads = qMax(1, threads);
    m_chunk = qMax<qsizetype>(chunk, 1);
    if (m_threads > 1) {
        m_pool = std::make_unique<QThreadPool>();
        m_pool->setMaxThreadCount(m_threads);
    } else {
        m_pool.reset();
    }
}

bool Writer::fail(const QString& text)
{
    if (m_error.isEmpty())
        m_error = text;
    return false;
}

bool Writer::put(const char* data, qint64 n)
{
    if (n > 0 && m_out.write(data, n) != n) {
        const int error = writeerror::last();
        if (const auto* file = qobject_cast<const QFileDevice*>(&m_out))
            return fail(writeerror::text(QStringLiteral("Nu pot scrie arhiva"), file->fileName(), error));
        return fail(m_out.errorString());
    }
    return true;
}

bool Writer::writeInt(qint32 v)
{
    char b[4];
    qToLittleEndian<qint32>(v, b);
    Item item;
    item.bytes = QByteArray(b, 4);
    m_queue.push_back(std::move(item));
    return drain(m_jobs);
}

bool Writer::writeCount(qint32 count)
{
    return writeInt(count);
}

namespace {

// The pool's threads give way to the rest of the program, first of all to the copy of the data
// folder that runs beside them under the writers' lock: the compression never waits for it and
// the other machines' writers wait less. On a machine with nothing else to do it changes nothing.
void yieldToOtherWork()
{
#ifdef Q_OS_LINUX
    thread_local bool done = false;
    if (!done) {
        done = true;
        ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), 5);
    }
#endif
}

} // namespace

void Writer::submit(const std::shared_ptr<Job>& job)
{
    ++m_jobs;
    if (!m_pool) {
        job->run();
        job->done = true;
        return;
    }
    m_pool->start([this, job] {
        yieldToOtherWork();
        job->run();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            job->done = true;
        }
        m_done.notify_all();
    });
}

bool Writer::drain(qsizetype keepJobs)
{
    while (!m_queue.empty()) {
        if (!m_error.isEmpty())
            return false;
        Item& item = m_queue.front();
        if (item.job) {
            if (m_pool) {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (!item.job->done && m_jobs <= keepJobs)
                    return m_error.isEmpty();
                m_done.wait(lock, [&] { return item.job->done; });
            }
            --m_jobs;
            if (!item.job->ok)
                fail(compressionError());
            else if (put(item.job->out.constData(), item.job->out.size()) && !item.job->whole)
                m_adler = quint32(adler32_combine(m_adler, item.job->adler, z_off_t(item.length)));
            // Its buffers serve a later chunk: no allocation per chunk.
            if (item.job.use_count() == 1)
                m_spare.push_back(std::move(item.job));
            if (m_onChunk)
                m_onChunk();
        } else if (item.trailer) {
            char b[4];
            qToBigEndian<quint32>(m_adler, b);
            put(b, 4);
            m_adler = 1;
        } else {
            put(item.bytes.constData(), item.bytes.size());
        }
        m_queue.pop_front();
    }
    return m_error.isEmpty();
}

bool Writer::finish()
{
    return drain(0);
}

bool Writer::writeEntry(const QByteArray& name, QIODevice& src, qint64 size)
{
    if (!m_error.isEmpty())
        return false;
    if (name.isEmpty() || name.size() > MaxNameLength)
        return fail(QStringLiteral("Nume de fisier nepermis in arhiva."));
    if (size < 0 || size > 0x7FFFFFFF)
        return fail(QStringLiteral("Fisierul %1 este prea mare pentru arhiva.").arg(cp1250::decode(name)));
    const bool chunked = size > m_chunk;
    Item header;
    char b[4];
    qToLittleEndian<qint32>(qint32(name.size()), b);
    header.bytes = QByteArray(b, 4) + name;
    qToLittleEndian<qint32>(qint32(size), b);
    header.bytes += QByteArray(b, 4);
    if (chunked)
        header.bytes += QByteArray("\x78\xDA", 2); // zlib header: deflate, 32 KiB window, level 9
    m_queue.push_back(std::move(header));

    // Chunks in flight are capped so that memory stays bounded whatever the file's size.
    // Four per thread: a chunk that deflates slowly at the head of the queue leaves the others
    // room to go on.
    const qsizetype inFlight = m_pool ? 4 * qsizetype(m_threads) + 2 : 0;
    QByteArray history;
    qint64 left = size;
    do {
        const qsizetype len = qsizetype(qMin<qint64>(left, m_chunk));
        std::shared_ptr<Job> job;
        if (m_spare.empty()) {
            job = std::make_shared<Job>();
        } else {
            job = std::move(m_spare.back());
            m_spare.pop_back();
            job->ok = job->done = false;
            job->adler = 1;
        }
        job->whole = !chunked;
        job->dict = chunked ? history.size() : 0;
        job->in.resize(job->dict + len);
        if (job->dict > 0)
            std::memcpy(job->in.data(), history.constData(), size_t(job->dict));
        for (qsizetype got = 0; got < len;) {
            const qint64 n = src.read(job->in.data() + job->dict + got, qMin<qint64>(len - got, m_block));
            if (n <= 0)
                return fail(QStringLiteral("Nu pot citi fisierul %1: %2").arg(cp1250::decode(name), src.errorString()));
            got += qsizetype(n);
        }
        left -= len;
        job->last = left == 0;
        if (chunked && !job->last) {
            // The next chunk's dictionary: the 32 KiB that end here, across chunks when small.
            const char* end = job->in.constData() + job->dict + len;
            if (len >= WindowSize) {
                history.resize(WindowSize);
                std::memcpy(history.data(), end - WindowSize, size_t(WindowSize));
            } else {
                history.append(end - len, len);
                history = history.right(WindowSize);
            }
        }
        Item item;
        item.job = job;
        item.length = len;
        m_queue.push_back(std::move(item));
        submit(job);
        if (!drain(inFlight))
            return false;
    } while (left > 0);
    if (chunked) {
        Item trailer;
        trailer.trailer = true;
        m_queue.push_back(std::move(trailer));
    }
    return drain(inFlight);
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
            if (out && out->write(obuf.constData(), produced) != produced) {
                const int error = writeerror::last();
                if (const auto* file = qobject_cast<const QFileDevice*>(out))
                    return fail(writeerror::text(QStringLiteral("Nu pot scrie fisierul"), file->fileName(), error));
                return fail(out->errorString());
            }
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
