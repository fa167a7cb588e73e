#include "core/foldercopy.h"

#include "platform/dbf/transaction.h"

#include <chrono>

#ifdef Q_OS_LINUX
#include <sys/sendfile.h>
#include <unistd.h>
#endif

namespace {

// Large enough that a copy costs few system calls, small enough that the reader starts soon.
constexpr qint64 Block = 4 << 20;

// Appends want bytes of in, from offset on, to out; false when fewer could be.
bool copyBlock(QFile& in, QFile& out, qint64 offset, qint64 want, QByteArray& buffer)
{
#ifdef Q_OS_LINUX
    // Within the kernel: copied through a buffer of ours, the same bytes cost several times
    // the processor time while the compression keeps every core busy.
    Q_UNUSED(buffer);
    off_t from = off_t(offset);
    while (want > 0) {
        const ssize_t n = ::sendfile(out.handle(), in.handle(), &from, size_t(want));
        if (n <= 0)
            return false;
        want -= n;
    }
    return true;
#else
    if (!in.seek(offset))
        return false;
    while (want > 0) {
        const qint64 n = in.read(buffer.data(), qMin<qint64>(want, buffer.size()));
        if (n <= 0 || out.write(buffer.constData(), n) != n)
            return false;
        want -= n;
    }
    return true;
#endif
}

// A table's header byte 28 marks an index file that goes with it.
bool clearIndexMark(QFile& out)
{
#ifdef Q_OS_LINUX
    return ::pwrite(out.handle(), "", 1, 28) == 1;
#else
    const qint64 end = out.pos();
    return out.seek(28) && out.write("", 1) == 1 && out.seek(end);
#endif
}

} // namespace

FolderCopy::FolderCopy(std::vector<File> files, std::unique_ptr<dbf::FolderLock> lock)
    : m_files(std::move(files)), m_lock(std::move(lock))
{
    m_thread = std::thread([this] { run(); });
}

FolderCopy::~FolderCopy()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

bool FolderCopy::finish()
{
    if (m_thread.joinable())
        m_thread.join();
    return error().isEmpty();
}

QString FolderCopy::error() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_error;
}

void FolderCopy::fail(const QString& text)
{
    {
        std::lock_guard<std::mutex> g(m_mutex);
        if (m_error.isEmpty())
            m_error = text;
    }
    m_moved.notify_all();
}

void FolderCopy::run()
{
#ifdef Q_OS_LINUX
    QByteArray buffer;
#else
    QByteArray buffer(qsizetype(Block), Qt::Uninitialized);
#endif
    size_t i = 0;
    for (; i < m_files.size() && !m_stop; ++i) {
        const File& f = m_files[i];
        QFile in(f.source);
        QFile out(f.copy);
        if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ||
            !out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            fail(QStringLiteral("Nu pot copia fisierul %1").arg(f.source));
            break;
        }
        qint64 done = 0;
        while (done < f.size && !m_stop) {
            const qint64 want = qMin(Block, f.size - done);
            bool ok = copyBlock(in, out, done, want, buffer);
            // The table's copy is not tied to an index file that the archive leaves out.
            if (ok && f.table && done == 0 && f.size > 28)
                ok = clearIndexMark(out);
            if (!ok) {
                fail(QStringLiteral("Nu pot copia fisierul %1").arg(f.source));
                break;
            }
            done += want;
            {
                std::lock_guard<std::mutex> g(m_mutex);
                m_copied = done;
            }
            m_moved.notify_all();
        }
        if (done != f.size)
            break;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_whole = int(i) + 1;
            m_copied = 0;
        }
        m_moved.notify_all();
    }
    if (i < m_files.size() && m_stop)
        fail(QStringLiteral("Copia datelor a fost oprita."));
    // Whole or failed, the copy no longer needs the other writers kept out.
    m_lock.reset();
}

qint64 FolderCopy::available(int i, qint64 pos, const std::function<void()>& idle)
{
    std::unique_lock<std::mutex> g(m_mutex);
    for (;;) {
        if (!m_error.isEmpty())
            return -1;
        if (m_whole > i)
            return m_files[size_t(i)].size;
        if (m_whole == i && m_copied > pos)
            return m_copied;
        if (m_moved.wait_for(g, std::chrono::milliseconds(100)) == std::cv_status::timeout && idle) {
            g.unlock();
            idle();
            g.lock();
        }
    }
}

FolderCopy::Reader::Reader(FolderCopy& copy, int index, std::function<void()> idle)
    : m_copy(copy), m_index(index), m_idle(std::move(idle)), m_file(copy.files()[size_t(index)].copy)
{
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 FolderCopy::Reader::readData(char* data, qint64 maxSize)
{
    const qint64 size = m_copy.files()[size_t(m_index)].size;
    if (m_pos >= size || maxSize <= 0)
        return m_pos >= size ? -1 : 0;
    const qint64 there = m_copy.available(m_index, m_pos, m_idle);
    if (there < 0) {
        setErrorString(m_copy.error());
        return -1;
    }
    // Opened once the copy has begun: the file exists from then on.
    if (!m_file.isOpen() && !m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        setErrorString(m_file.errorString());
        return -1;
    }
    const qint64 n = m_file.read(data, qMin(maxSize, there - m_pos));
    if (n < 0)
        setErrorString(m_file.errorString());
    else
        m_pos += n;
    return n;
}
