// FolderCopy: a copy of some files of the data folder, taken on a thread of its own under the
// folder's writers' lock, and readable while it grows.
#pragma once
// The backup compresses each copy as soon as its bytes are there, so the copy and the
// compression overlap; the lock goes as soon as the last byte is copied, so writers on other
// machines wait for the copy only, never for the compression.
#include <QFile>
#include <QIODevice>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace dbf {
class FolderLock;
}

class FolderCopy {
public:
    struct File {
        QString source;
        QString copy;
        qint64 size = 0;     // taken under the lock: the copy holds exactly this many bytes
        bool table = false;  // a table's copy loses its index mark (header byte 28)
    };

    // Starts copying at once; lock is let go when the copy is whole or has failed.
    FolderCopy(std::vector<File> files, std::unique_ptr<dbf::FolderLock> lock);
    ~FolderCopy();  // stops a copy still under way and waits for its thread
    FolderCopy(const FolderCopy&) = delete;
    FolderCopy& operator=(const FolderCopy&) = delete;

    const std::vector<File>& files() const { return m_files; }
    // Waits for the thread: true when every file was copied whole.
    bool finish();
    // Why the copy failed; empty while it has not.
    QString error() const;
    // Bytes of file i's copy there to be read, waiting until more than pos are (or the file is
    // whole); -1 once the copy has failed. idle runs about ten times a second while it waits.
    qint64 available(int i, qint64 pos, const std::function<void()>& idle);

    // Reads the copy of file i from its start, as fast as it is made.
    class Reader : public QIODevice {
    public:
        Reader(FolderCopy& copy, int index, std::function<void()> idle);
        bool isSequential() const override { return true; }
    protected:
        qint64 readData(char* data, qint64 maxSize) override;
        qint64 writeData(const char*, qint64) override { return -1; }
    private:
        FolderCopy& m_copy;
        int m_index;
        std::function<void()> m_idle;
        QFile m_file;
        qint64 m_pos = 0;
    };

private:
    void run();
    void fail(const QString& text);

    std::vector<File> m_files;
    std::unique_ptr<dbf::FolderLock> m_lock;
    mutable std::mutex m_mutex;
    std::condition_variable m_moved;
    int m_whole = 0;      // files before this one are whole
    qint64 m_copied = 0;  // bytes of file m_whole copied so far
    QString m_error;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
