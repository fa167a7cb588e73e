// StatementLock, JournalState, ReaderView: shared between the table code and the transaction code of this folder
#pragma once
// Shared between the table code and the transaction code of this folder; not for callers.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <vector>

namespace dbf::detail {

// Absolute, canonical path of the folder holding file path (the key of its writers' lock).
QString folderKey(const QString& filePath);
// The same for a folder itself. Remembered once found: resolving a path costs a system call
// per component, and statements name their folder again and again.
QString folderKeyOf(const QString& folder);

// Taken by every table write: the folder's writers' lock, re-entrant.
class StatementLock {
public:
    explicit StatementLock(const QString& key);
    ~StatementLock();
    StatementLock(const StatementLock&) = delete;
    StatementLock& operator=(const StatementLock&) = delete;
private:
    QString m_key;
};

// A file's identity: device and inode.
using FileId = std::pair<quint64, quint64>;

// The OS lock of a table file, once a write took it under a hold of the writers' lock, is
// kept until that hold ends (a transaction's, or one statement's): one lock per table and
// hold instead of one per write. tableLockHeld: taken under the running hold already.
// keepTableLock: hands the lock that fd holds to the hold (false: not kept, unlock it now).
bool tableLockHeld(const QString& key, FileId id);
bool keepTableLock(const QString& key, FileId id, int fd);

class Journal;
// The journal of this process's open transaction on the folder, or null.
Journal* activeJournal(const QString& key);

// Called with the table's OS lock held, before the table file is written.
// fileName is the name inside the folder; fd is open on the table.
void journalTable(Journal* j, const QString& fileName, int fd);
// The before-image of bytes [from, from + length) of record index (the whole record when
// length is negative), unless they are in already.
void journalRecord(Journal* j, const QString& fileName, int fd, quint32 index, int from = 0, int length = -1);
// Before the file at fileName is replaced (pack, restructure) or removed (drop): keeps the
// current file until commit. Returns false when nothing needed keeping.
bool journalReplace(Journal* j, const QString& folder, const QString& fileName);
// Before a new table file is created at fileName.
void journalCreate(Journal* j, const QString& fileName);

// What a reader outside a running transaction of another process sees of one table: the
// table as it was before the transaction.
struct JournalState {
    quint64 txid = 0;  // 0: no journal
    qint64 size = 0;
    bool operator==(const JournalState& o) const = default;
};
JournalState journalState(int journalFd);

struct ReaderView {
    quint64 txid = 0;
    qint64 parsed = 0;
    bool tracked = false;       // changed in place: header and before-images below
    QByteArray header;
    quint32 count = 0;
    int headerLength = 0, recordLength = 0;
    // Before-images by record: (offset in the record, bytes), oldest first.
    std::map<quint32, std::vector<std::pair<int, QByteArray>>> before;
    bool replaced = false;      // packed, restructured, dropped or created inside it
    bool created = false;
    QString keptFile;           // name of the file kept from before, when replaced
};
// Reads the journal's entries for fileName up to s.size into *v (from where it stopped).
void loadView(int journalFd, const QString& fileName, const JournalState& s, ReaderView* v);

// True when a transaction's journal in the folder holds the table's old end: records past
// the header's count are that transaction's appends, cut off if it does not commit.
bool appendingTo(const QString& key, const QString& fileName);

// Runs recovery when a journal of a dead process lies in the folder (cheap when none).
void checkFolder(const QString& key);

// Writes counted per file by this process (part of the change stamp).
void noteLocalWrite(const QString& absPath);
quint64 localWrites(const QString& absPath);

// Whole-buffer I/O that retries on EINTR and short counts; false on error.
bool preadAll(int fd, void* buf, size_t n, qint64 offset, size_t* got = nullptr);

// The file I/O seam (fileio.cpp): every change to a file of a data folder goes through these,
// so that a test can record it.
bool pwriteAll(int fd, const void* buf, size_t n, qint64 offset);
bool truncateFile(int fd, qint64 size);
bool syncFile(int fd);
// Starts writing the file's changed pages out, without waiting (where the system can).
void startWriteback(int fd);
// True while a test records the file changes (the recording is taken on one thread).
bool recordingFiles();
// False when the folder's entries could not be put on disk (errno says why).
[[nodiscard]] bool syncFolder(const QString& folder);
bool renameFile(const QString& from, const QString& to);
bool linkFile(const QString& from, const QString& to);
bool removeFile(const QString& path);

// Table writes of a transaction stay in memory pages until its journal is on disk; reads of
// this process see them. readTable/tableSize read a table file as written so far.
bool readTable(int fd, void* buf, size_t n, qint64 offset, size_t* got = nullptr);
// The same for a descriptor whose identity the caller knows (found when it opened it).
bool readTable(int fd, std::pair<quint64, quint64> id, void* buf, size_t n, qint64 offset, size_t* got = nullptr);
qint64 tableSize(int fd);  // -1 on error
bool cacheWrite(const QString& folder, int fd, FileId id, const void* buf, size_t n, qint64 offset);
bool cacheFull();
// Writes out and drops what the runs of file id hold from offset `from` on, once the last run
// holds `least` bytes or more of it: bytes past a transaction's old end of the table, which may
// reach the file at any time. False when a write failed.
bool cacheWriteOutPast(FileId id, qint64 from, qint64 least);
// Whether cacheWriteOutPast with these bounds would write anything now.
bool cacheWriteOutDue(FileId id, qint64 from, qint64 least);
// Drops what the runs of file id hold from offset size on; the file, as this process reads it,
// ends there unless its bytes on disk go further.
void cacheCut(FileId id, qint64 size);
bool cacheHolds(const QString& folder);
// Writes the pages of folder's transaction into their files; with keepFds the descriptors
// of the files written are handed over in *written (to be synced and closed).
bool cacheWriteOut(const QString& folder, std::vector<int>* written, bool keepFds);
void cacheDiscard(const QString& folder);
// A table write: into the transaction's pages when one is open, else into the file.
// id is fd's identity, as the caller found it when it opened fd.
bool writeTable(Journal* j, int fd, FileId id, const void* buf, size_t n, qint64 offset);
// Blocking exclusive OS lock on the whole file (per open file description); unlock.
bool lockFile(int fd, bool wait);
void unlockFile(int fd);

QString errnoText();

} // namespace dbf::detail
