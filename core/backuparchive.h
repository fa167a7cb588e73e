// BackupArchive: the backup archive file format (.zqe), its Writer and Reader.
#pragma once
// All integers 32-bit signed little-endian:
//   Count, then Count entries of NameLength, Name (Windows-1250 bytes), Size, one zlib stream.
// No magic, no version and no compressed length: a reader finds the end of a stream by inflating
// it, and what it read beyond that end belongs to the next entry header.
// Both sides stream in blocks, so no allocation follows a size read from the file.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QIODevice;
class QThreadPool;

namespace BackupArchive {

// Never more bytes of uncompressed data per compressed byte than deflate can encode.
inline constexpr qint64 MaxRatio = 1032;
// Smallest possible entry: length, one name byte, size, and an empty zlib stream.
inline constexpr qint64 MinEntryBytes = 4 + 1 + 4 + 8;
// A bare file name on the platforms that wrote archives is at most 255 characters.
inline constexpr qint32 MaxNameLength = 255;
// A data folder holds a few dozen files; an archive declaring more entries than this is refused
// before any is read.
inline constexpr qint32 MaxEntries = 100000;

// The name as stored: Windows-1250. Empty when the name cannot be written in that code page.
QByteArray encodeName(const QString& name);
// The stored name as a bare file name, or an empty text when it is unusable: empty, holding a
// folder separator, a drive, "..", a control character, bytes Windows-1250 leaves undefined, or
// ending in a dot or a blank (Windows would store it under another file's name).
QString decodeName(const QByteArray& raw);

// What an archive would write, read once before anything is written. Reading stops after the
// first entry whose data are damaged: the unpacking stops there too.
struct Catalog {
    qint64 total = 0;   // declared sizes, summed
    QString refusal;    // why the archive must not be unpacked at all; empty when it may
    // The name entry index (from 0) was read under; empty past the entries read. An unpacking
    // checks each entry against its own place, so its work stays linear in the entries.
    QString name(qint32 index) const { return index >= 0 && index < m_names.size() ? m_names.at(index) : QString(); }

private:
    friend Catalog scan(QIODevice& in, qsizetype blockSize);
    QStringList m_names;
};
Catalog scan(QIODevice& in, qsizetype blockSize);

// Free bytes where folder lies; tests replace the probe.
using FreeSpaceProbe = qint64 (*)(const QString& folder);
void setFreeSpaceProbe(FreeSpaceProbe probe);  // nullptr: the file system's own figure
qint64 freeSpace(const QString& folder);
// The space an unpacking of total bytes asks for: a tenth more and 1 MiB, for the file system.
qint64 spaceNeeded(qint64 total);

// Each entry stays one level-9 zlib stream that any inflater reads. An entry larger than one
// chunk is deflated in chunks on several threads: each chunk primed with the 32 KiB before it
// as dictionary and ended with a full flush, the raw pieces joined in order behind one zlib
// header, and one Adler-32 over the whole file combined from the chunks'. The bytes written do
// not depend on the number of threads; an entry of one chunk or less is what zlib's one-shot
// compression gives.
inline constexpr qsizetype ChunkSize = 128 * 1024;

class Writer {
public:
    // blockSize: how much of a source is read at a time.
    explicit Writer(QIODevice& out, qsizetype blockSize = 256 * 1024);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    // threads < 2: every chunk deflated on the calling thread, each entry written whole before
    // writeEntry returns. More: writeEntry may return before its bytes are written; finish()
    // writes the rest. Call before the first entry.
    void setThreads(int threads, qsizetype chunk = ChunkSize);
    // Called on the writing thread after each chunk written (the caller may let the event loop run).
    void setOnChunk(std::function<void()> onChunk) { m_onChunk = std::move(onChunk); }
    bool writeCount(qint32 count);
    // Header and the whole of src (exactly size bytes) as one level-9 zlib stream.
    bool writeEntry(const QByteArray& name, QIODevice& src, qint64 size);
    // Waits for every chunk still being deflated and writes it.
    bool finish();
    QString errorString() const { return m_error; }

private:
    struct Job;
    struct Item;
    bool writeInt(qint32 v);
    bool fail(const QString& text);
    void submit(const std::shared_ptr<Job>& job);
    bool drain(qsizetype keepJobs);
    bool put(const char* data, qint64 n);
    QIODevice& m_out;
    qsizetype m_block;
    qsizetype m_chunk = ChunkSize;
    int m_threads = 1;
    std::unique_ptr<QThreadPool> m_pool;
    std::deque<Item> m_queue;
    std::vector<std::shared_ptr<Job>> m_spare;   // written chunks whose buffers are reused
    qsizetype m_jobs = 0;   // chunks queued and not yet written
    quint32 m_adler = 1;    // Adler-32 of the chunked entry being written, so far
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::function<void()> m_onChunk;
    QString m_error;
};

class Reader {
public:
    // blockSize: how much is read from the device at a time (small in tests, to split
    // headers and stream trailers across reads).
    explicit Reader(QIODevice& in, qsizetype blockSize = 256 * 1024);
    bool readCount(qint32& count);
    bool readHeader(QByteArray& name, qint32& size);
    // Inflates the current entry's stream into out (nullptr: only checks it). Fails when the
    // stream is damaged, truncated, or does not yield exactly size bytes.
    bool readData(QIODevice* out, qint32 size);
    // Bytes of the device not yet consumed (read-ahead counts as not consumed).
    qint64 remaining() const;
    QString errorString() const { return m_error; }

private:
    bool fill();
    bool readExact(char* dst, qint64 n);
    bool readInt(qint32& v);
    bool fail(const QString& text);
    QIODevice& m_in;
    qsizetype m_block;
    QByteArray m_buf;
    qsizetype m_pos = 0;   // next unconsumed byte in m_buf
    qsizetype m_len = 0;   // bytes valid in m_buf
    qint64 m_consumed = 0; // bytes of the device handed out so far
    qint64 m_total = -1;   // device size, -1 when unknown
    QString m_error;
};

} // namespace BackupArchive
