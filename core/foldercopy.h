// FolderCopy: a copy of some files of the data folder, taken on a thread of its own without
// holding up the other writers, made consistent under the folder's writers' lock, and readable
// while it grows.
#pragma once
// The files are copied without the lock. Then, under the lock (settle()), what was written to
// them since their copy began is copied again, so the copy is the folder as it stood at that
// moment, between two transactions: only the byte ranges the writers logged
// (platform/dbf/changelog.h) where the log tells them all, else the whole file. The other
// writers wait only for that.
// A stamp is trusted only when it is not "racily clean": a file whose time lies within one
// clock grain of the moment the copy read it (or the settling reads it) may have been written
// again since without its stamp changing (times of 1-2 s on FAT, exFAT, small-inode ext4 and
// some shares), so it is copied whole. The grain is measured once per copy, in the folder.
// A change log found damaged or oversized (planted, sparse) is begun anew unread; the copy goes
// on without what it held, and notice() says so for the backup to tell.
// The backup compresses each copy as soon as its bytes are there: what it read of a file that
// was copied again is stale (restartNeeded()), and the archive is written again from the
// settled copy.
#include "platform/dbf/changelog.h"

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

class FolderCopy {
public:
    struct File {
        QString source;
        QString copy;
        bool table = false;  // a table's copy loses its index mark (header byte 28)
    };

    // A file written less than this long before its copy began is read only once the copy is
    // settled, and copied whole then unless the change log shows its state: its times may not
    // show a write still landing or one within their resolution.
    static constexpr qint64 SettleMs = 3000;

    // Starts copying at once; folder is the data folder whose writers' lock settle() takes.
    FolderCopy(std::vector<File> files, const QString& folder);
    ~FolderCopy();  // stops a copy still under way and waits for its thread
    FolderCopy(const FolderCopy&) = delete;
    FolderCopy& operator=(const FolderCopy&) = delete;

    int count() const { return int(m_files.size()); }
    const File& file(int i) const { return m_files[size_t(i)]; }
    // Waits for the copy and settles it: true when every file was copied whole.
    bool finish();
    // Why the copy failed; empty while it has not.
    QString error() const;
    // What the copy found and dealt with that the user is told of (a change log that was
    // damaged and begun anew); empty when nothing. Known once finish() or settle() ran.
    QString notice() const;

    // Under the writers' lock (with the program's lock wait), copies again every file written
    // since its copy began; the lock goes when that is done. Waits for the copy first. Runs
    // once, on the thread that reads the copy; false when the copy failed.
    bool settle();
    bool settled() const;
    // settle() when the copy is over and not yet settled: the sooner it is, the less of what
    // was read may go stale. A reader that would wait for it settles the copy itself.
    void settleIfCopied();
    // True when settle() copied again a file whose reading had begun: the archive must be
    // written again. clearRestart() before that.
    bool restartNeeded() const;
    void clearRestart();

    // The size of file i's copy, waiting until it is known; -1 once the copy has failed.
    // settled tells whether it is final; when it is not, file i counts as being read.
    qint64 size(int i, const std::function<void()>& idle, bool* settled = nullptr);
    // Bytes of file i's copy there to be read, waiting until more than pos are (or the file is
    // whole); -1 once the copy has failed, or when a reading begun before settle() must start
    // over. idle runs about ten times a second while it waits.
    qint64 available(int i, qint64 pos, bool begunSettled, const std::function<void()>& idle);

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
        bool m_sized = false;
        bool m_begunSettled = false;
    };

private:
    // What changes when a file is written: its size, times and identity.
    using Stamp = dbf::FileStamp;
    struct State {
        Stamp stamp;          // before the copy without the lock began
        qint64 readNs = 0;    // the clock when stamp was taken and the copy began reading
        qint64 size = 0;      // of the copy, once known
        qint64 copied = 0;    // bytes of the copy there to be read
        bool known = false;   // the size is known (the copy began, or the file was settled)
        bool again = false;   // settled before it is read, whatever its stamp says
        bool whole = false;   // copied whole without the lock, as stamp shows it
        bool begun = false;   // its reading began
    };
    void run();
    // Settles the copy when it is over, else waits a little for it (idle about ten times a second).
    void waitForCopy(std::unique_lock<std::mutex>& g, const std::function<void()>& idle);
    bool copyFile(int i, qint64 size, bool underLock);
    // Under the lock: brings file i's whole copy to now by the ranges logged since the mark.
    bool patchFile(int i, const dbf::LoggedChanges* logged, const Stamp& now);
    void fail(const QString& text);

    std::vector<File> m_files;
    QString m_folder;
    std::vector<QString> m_logNames;   // each file's name in the change log; empty: not logged
    dbf::ChangeLogMark m_mark;         // taken before the copy began
    QString m_notice;                  // see notice(); written by the copy's thread before it ends
    dbf::LoggedFiles m_before;         // the stamps logged before the mark
    qint64 m_grainNs = 0;              // the folder's clock grain (dbf::stampGrainNs)
    mutable std::mutex m_mutex;
    std::condition_variable m_moved;
    std::vector<State> m_state;
    bool m_passDone = false;  // the copy without the lock is over
    bool m_settled = false;
    bool m_settling = false;
    bool m_restart = false;
    QString m_error;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
