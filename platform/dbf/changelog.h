// ChangeLogMark, FileStamp, LoggedChanges: the byte ranges the writers of a data folder changed
#pragma once
// A copy of the data folder taken while others write (a backup) must be made consistent under
// the writers' lock; copying every table written meanwhile again, whole, kept the writers
// waiting for seconds. So each process, when its hold of the writers' lock ends, appends to the
// folder's change log the byte ranges it wrote to each file under that hold and the file's
// stamp after them; the copier takes a mark in the log when its copy begins and, under the
// lock, copies again only the ranges logged since. The log is kept only once a copier has made
// it, is cut when it grows (a copier then sees that its mark is gone) and is not part of the
// data: copies and archives leave it out (isEngineFile).
#include <QString>

#include <map>
#include <utility>
#include <vector>

namespace dbf {

extern const char* const kChangeLogFileName;   // "dbf-changes.log"

// What a file's bytes look like from outside: changed by any write, to its size, times or
// identity (a file put in its place by a rename).
struct FileStamp {
    qint64 size = -1;   // -1: no such file
    qint64 mtimeNs = 0, ctimeNs = 0;
    quint64 device = 0, inode = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp fileStamp(const QString& path);
// The folder's clock grain: the step of the times its file system keeps, measured once by
// setting a probe file's time to an odd instant and reading it back (1 ns on ext4; 2 s on FAT,
// 1 s on ext4 with small inodes; 10 ms on exFAT). 2 s when it cannot be measured.
qint64 stampGrainNs(const QString& folder);

// Where the log stood; invalid when there is none that can be written.
struct ChangeLogMark {
    quint64 generation = 0;
    qint64 end = -1;
    // The log found was damaged or larger than a writer leaves it (planted, sparse) and was
    // begun anew unread: the copier tells the user that it copies the tables whole.
    bool begunAnew = false;
    bool valid() const { return end >= 0; }
};

// One hold's writes to a file: its stamp before the first of them and after the last.
struct LoggedHold {
    FileStamp before, after;
};

// Every write logged to one file: the ranges (from, to), each hold that wrote it, oldest
// first, and the file's stamp after the last.
struct LoggedChanges {
    std::vector<std::pair<qint64, qint64>> ranges;
    std::vector<LoggedHold> holds;
    FileStamp after;
    // A hold left the file as s.
    bool shows(const FileStamp& s) const;
    // Every change since the file was as s is logged: s is where a hold began or ended, and
    // each later hold began where the one before it ended. A writer that logs nothing (an
    // older build) breaks the chain.
    bool chainsFrom(const FileStamp& s) const;
};
using LoggedFiles = std::map<QString, LoggedChanges>;   // by file name in the folder

// The caller holds the folder's writers' lock. Makes the log when there is none. With
// before, the files whose writes were logged before the mark, with their stamps (no ranges).
ChangeLogMark changeLogMark(const QString& folder, LoggedFiles* before = nullptr);
// The caller holds the lock: the writes logged since mark. False when the log no longer
// reaches back to it (cut, made anew, damaged): then nothing can be told from it.
bool changesSince(const QString& folder, const ChangeLogMark& mark, LoggedFiles* out);

namespace detail {
// The transaction layer: a hold of the folder's lock (its key) begins, and ends; the writes
// noted in between are logged when it ends.
void changeHoldBegun(const QString& key);
void changeHoldEnded(const QString& key);
// The file I/O seam: bytes [offset, offset + length) of the file open as fd are about to be
// written (length 0: only its size changes).
void noteChange(int fd, qint64 offset, qint64 length);
// Tests: every stamp as a file system with this grain keeps it (times rounded down to it,
// no change time); 0 restores the real ones.
void setStampGrainForTests(qint64 grainNs);
} // namespace detail

} // namespace dbf
