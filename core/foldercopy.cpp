#include "core/foldercopy.h"

#include "platform/dbf/fileio.h"
#include "platform/dbf/transaction.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <chrono>

#ifdef Q_OS_LINUX
#include <sys/sendfile.h>
#include <unistd.h>
#endif

namespace {

// The wall clock, as file times are kept.
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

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

FolderCopy::FolderCopy(std::vector<File> files, const QString& folder)
    : m_files(std::move(files)), m_folder(folder), m_state(m_files.size())
{
    // The writers log a file by its name in the folder's real path.
    const QString key = QFileInfo(folder).canonicalFilePath();
    for (const File& f : m_files) {
        const QFileInfo fi(f.source);
        m_logNames.push_back(!key.isEmpty() && QFileInfo(fi.absolutePath()).canonicalFilePath() == key ? fi.fileName() : QString());
    }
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
    return settle();
}

QString FolderCopy::error() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_error;
}

QString FolderCopy::notice() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_notice;
}

bool FolderCopy::settled() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_settled;
}

bool FolderCopy::restartNeeded() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_restart;
}

void FolderCopy::clearRestart()
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_restart = false;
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

bool FolderCopy::copyFile(int i, qint64 size, bool underLock)
{
#ifdef Q_OS_LINUX
    QByteArray buffer;
#else
    QByteArray buffer(qsizetype(Block), Qt::Uninitialized);
#endif
    const File& f = m_files[size_t(i)];
    QFile in;
    QFile out(f.copy);
    // The folder's writers go on meanwhile, and may replace the file being read.
    if (!dbf::fileio::openForReading(in, f.source) ||
        !out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return false;
    qint64 done = 0;
    while (done < size && (underLock || !m_stop)) {
        const qint64 want = qMin(Block, size - done);
        bool ok = copyBlock(in, out, done, want, buffer);
        // The table's copy is not tied to an index file that the archive leaves out.
        if (ok && f.table && done == 0 && size > 28)
            ok = clearIndexMark(out);
        if (!ok)
            return false;
        done += want;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_state[size_t(i)].copied = done;
        }
        m_moved.notify_all();
    }
    return done == size;
}

bool FolderCopy::patchFile(int i, const dbf::LoggedChanges* logged, const Stamp& now)
{
    QByteArray buffer(qsizetype(Block), Qt::Uninitialized);
    const File& f = m_files[size_t(i)];
    const qint64 had = m_state[size_t(i)].stamp.size;   // copied whole without the lock
    QFile in(f.source);
    QFile out(f.copy);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !out.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return false;
    std::vector<std::pair<qint64, qint64>> ranges;
    if (logged)
        ranges = logged->ranges;
    // What lies past the old end is new as a whole.
    if (now.size > had)
        ranges.emplace_back(had, now.size);
    bool header = false;
    for (auto [from, to] : ranges) {
        to = qMin(to, now.size);
        if (from >= to)
            continue;
        header = header || from <= 28;
        if (!out.seek(from) || !copyBlock(in, out, from, to - from, buffer))
            return false;
    }
    if (now.size < had && !out.resize(now.size))
        return false;
    if (f.table && header && now.size > 28 && !clearIndexMark(out))
        return false;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_state[size_t(i)].size = now.size;
        m_state[size_t(i)].copied = now.size;
    }
    m_moved.notify_all();
    return true;
}

void FolderCopy::run()
{
    // Where the writers' change log stands before anything is copied: what they write from
    // here on is logged after it. Without it every file written meanwhile is copied whole.
    try {
        dbf::FolderLock lock(m_folder, 2000);
        m_mark = dbf::changeLogMark(m_folder, &m_before);
        if (m_mark.begunAnew) {
            std::lock_guard<std::mutex> g(m_mutex);
            m_notice = QStringLiteral("Jurnalul modificarilor din %1 (%2) era deteriorat sau mai mare decat il lasa programul "
                                      "si a fost inceput din nou, fara a fi citit.\rCopia nu s-a bazat pe el: fisierele scrise "
                                      "chiar inainte de salvare au fost copiate intregi, deci salvarea este completa.")
                           .arg(QDir::toNativeSeparators(m_folder), QLatin1String(dbf::kChangeLogFileName));
        }
    } catch (const dbf::Error&) {
        m_mark = {};
    }
    m_grainNs = dbf::stampGrainNs(m_folder);
    size_t i = 0;
    for (; i < m_files.size() && !m_stop; ++i) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const qint64 readNs = nowNs();
        const Stamp st = dbf::fileStamp(m_files[i].source);
        // Written just now, or perhaps still being written: read only once settled.
        const bool again = st.size < 0 || st.mtimeNs / 1000000 > now - SettleMs;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            State& s = m_state[i];
            s.stamp = st;
            s.readNs = readNs;
            s.again = again;
            s.known = !again;
            s.size = again ? 0 : st.size;
        }
        m_moved.notify_all();
        // Such a file is copied all the same where the log may tell what changed since.
        if (again && (st.size < 0 || !m_mark.valid() || m_logNames[i].isEmpty()))
            continue;
        const bool whole = copyFile(int(i), st.size, false);
        std::lock_guard<std::mutex> g(m_mutex);
        m_state[i].whole = whole;
        if (!whole && !m_stop)
            m_state[i].again = true;   // shortened or replaced meanwhile: taken under the lock
    }
    if (i < m_files.size() && m_stop)
        fail(QStringLiteral("Copia datelor a fost oprita."));
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_passDone = true;
    }
    m_moved.notify_all();
}

bool FolderCopy::settle()
{
    {
        std::lock_guard<std::mutex> g(m_mutex);
        if (m_settled || m_settling)
            return m_error.isEmpty();
        m_settling = true;
    }
    if (m_thread.joinable())
        m_thread.join();
    // No writer is half-way through a transaction while the lock is held: every file is as
    // the last commit left it. Only those written since their copy began are read again.
    std::unique_ptr<dbf::FolderLock> lock;
    if (error().isEmpty()) {
        try {
            lock = std::make_unique<dbf::FolderLock>(m_folder);
        } catch (const dbf::Error& e) {
            fail(e.message());
        }
    }
    dbf::LoggedFiles logged;
    const bool useLog = lock && dbf::changesSince(m_folder, m_mark, &logged);
    const qint64 settleNs = nowNs();
    for (size_t i = 0; lock && i < m_files.size(); ++i) {
        const Stamp now = dbf::fileStamp(m_files[i].source);
        auto l = useLog && !m_logNames[i].isEmpty() ? logged.find(m_logNames[i]) : logged.end();
        const dbf::LoggedChanges* changes = l == logged.end() ? nullptr : &l->second;
        bool patch = false;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            State& s = m_state[i];
            // Racily clean: written within a grain of the copy's reading (or of this one), the
            // file may have been written again since with the same stamp.
            const bool racy = s.stamp.mtimeNs + m_grainNs > s.readNs || now.mtimeNs + m_grainNs > settleNs;
            if (!s.again && now == s.stamp && !changes && !racy)
                continue;
            // The ranges tell all only when every change from the state the copy began from
            // to the state the file is in now was logged, of the same file. A file written
            // just before and left since must have been left so by a logged hold.
            const auto before = m_before.find(m_logNames[i]);
            const bool logged = changes ? changes->chainsFrom(s.stamp) && changes->after == now
                                        : now == s.stamp && (!s.again || (before != m_before.end() && before->second.shows(s.stamp)));
            patch = useLog && s.whole && now.size >= 0 && now.device == s.stamp.device && now.inode == s.stamp.inode && logged &&
                    !racy;
            if (s.begun)
                m_restart = true;
            s.again = true;   // no reading until it is settled
            s.known = true;
            if (!patch) {
                s.size = qMax<qint64>(now.size, 0);
                s.copied = 0;
            }
        }
        if (now.size < 0 || !(patch ? patchFile(int(i), changes, now) : copyFile(int(i), now.size, true))) {
            fail(QStringLiteral("Nu pot copia fisierul %1").arg(m_files[i].source));
            break;
        }
    }
    // Whole or failed, the copy no longer needs the other writers kept out.
    lock.reset();
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_settled = true;
        m_settling = false;
    }
    m_moved.notify_all();
    return error().isEmpty();
}

void FolderCopy::settleIfCopied()
{
    bool now = false;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        now = m_passDone && !m_settled && !m_settling;
    }
    if (now)
        settle();
}

void FolderCopy::waitForCopy(std::unique_lock<std::mutex>& g, const std::function<void()>& idle)
{
    if (m_passDone && !m_settled && !m_settling) {
        // Nothing more comes without the settling: done here, on the reading thread.
        g.unlock();
        settle();
        g.lock();
    } else if (m_moved.wait_for(g, std::chrono::milliseconds(100)) == std::cv_status::timeout && idle) {
        g.unlock();
        idle();
        g.lock();
    }
}

qint64 FolderCopy::size(int i, const std::function<void()>& idle, bool* settled)
{
    std::unique_lock<std::mutex> g(m_mutex);
    State& s = m_state[size_t(i)];
    for (;;) {
        if (!m_error.isEmpty())
            return -1;
        if (s.known && (m_settled || !s.again)) {
            s.begun = s.begun || !m_settled;
            if (settled)
                *settled = m_settled;
            return s.size;
        }
        waitForCopy(g, idle);
    }
}

qint64 FolderCopy::available(int i, qint64 pos, bool begunSettled, const std::function<void()>& idle)
{
    std::unique_lock<std::mutex> g(m_mutex);
    State& s = m_state[size_t(i)];
    for (;;) {
        if (!m_error.isEmpty() || (m_restart && !begunSettled))
            return -1;
        if (s.known && (m_settled || !s.again) && (s.copied > pos || s.copied == s.size)) {
            s.begun = s.begun || !m_settled;
            return s.copied;
        }
        waitForCopy(g, idle);
    }
}

FolderCopy::Reader::Reader(FolderCopy& copy, int index, std::function<void()> idle)
    : m_copy(copy), m_index(index), m_idle(std::move(idle)), m_file(copy.file(index).copy)
{
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 FolderCopy::Reader::readData(char* data, qint64 maxSize)
{
    bool settled = false;
    const qint64 size = m_copy.size(m_index, m_idle, &settled);
    if (!m_sized) {
        // What it reads is stale if the copy is settled after this and takes the file again.
        m_sized = true;
        m_begunSettled = settled;
    }
    if (size >= 0 && (m_pos >= size || maxSize <= 0))
        return m_pos >= size ? -1 : 0;
    const qint64 there = size < 0 ? -1 : m_copy.available(m_index, m_pos, m_begunSettled, m_idle);
    if (there < 0) {
        setErrorString(m_copy.error().isEmpty() ? QStringLiteral("Copia datelor s-a schimbat.") : m_copy.error());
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
