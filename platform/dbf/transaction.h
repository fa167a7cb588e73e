// FolderLock, Transaction: data-folder transactions over the table files, the writers' lock and crash
#pragma once
// Data-folder transactions over the table files, the writers' lock and crash recovery.
//
// One writers' lock per data folder (a lock file in the folder, locked with an OS record lock,
// so it works across processes and across machines sharing the folder). It is re-entrant
// within a process. A writer that cannot take it within the timeout gets Error(Locked) with a
// Romanian message. Readers never take it.
//
// A Transaction holds the lock from begin to commit/rollback. Before a table record is first
// changed inside it, the record's before-image goes into a rollback journal beside the tables
// (written to the file before the table is touched); rollback puts every before-image back
// and cuts appended records; commit removes the journal. Files created, dropped, packed or
// restructured inside a transaction keep their old file until commit.
//
// The table writes of dbf.h join the open transaction of their folder by themselves. A journal
// left by a process that died is rolled back the next time any table of the folder is opened.
#include "platform/dbf/dbf.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace dbf {

// Names of the two files the transactions keep in a data folder. The lock file stays empty; the
// journal holds 16 bytes (the id of the last transaction) between transactions. Neither is a
// table or a setting: copies and archives of a data folder may leave both out.
extern const char* const kLockFileName;     // "dbf-writers.lck"
extern const char* const kJournalFileName;  // "dbf-rollback.jnl"

// How long a writer waits for another writer's lock (default 10 s).
void setLockTimeout(int milliseconds);
int lockTimeout();

// What a writer does while another process holds the lock. Installed, it is called every 50 ms
// or so with the milliseconds waited, and returns false to give up (Error Locked); once the wait
// is over (the lock taken or given up) it is called once more with -1. A writer with the default
// timeout then waits as long as the holder keeps the lock (an OS lock ends with its process),
// without the timeout. Null: the timeout applies. Explicit timeouts keep theirs.
using LockWait = std::function<bool(qint64 waitedMs)>;
void setLockWait(LockWait wait);

// Nonzero while this process holds the writers' lock of the folder whose lock key is given
// (Table::folder()); the same number for one continuous hold, a new one for the next. What was
// checked of a table under a hold stays true until that hold ends: every writer takes the lock.
quint64 heldLockRound(const QString& folderKey);

// True when now (a table file's stamp) is the state in which this process's commit under hold
// round left that file: a reader that checked the file under that hold knows its content.
bool committedState(quint64 round, const ChangeStamp& now);

// Closes the lock files this process keeps open between holds in the folder and in the folders
// under it, so that the folder can be deleted where an open file keeps it (Windows). Nothing
// is closed during a hold.
void closeFolder(const QString& folder);

// The writers' lock of a data folder, for the life of the object. Re-entrant in a process.
// Take it around a read-increment-write of a counter kept in a file of the folder.
class FolderLock {
public:
    explicit FolderLock(const QString& folder);  // throws Error(Locked) after the timeout
    FolderLock(const QString& folder, int timeoutMs);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
private:
    QString m_key;
};

class Transaction {
public:
    // Begins a transaction on the data folder (takes the writers' lock). A transaction begun
    // while another is open in this process on the same folder joins it: only the outermost
    // commit commits, and a rollback of any of them rolls back the whole.
    explicit Transaction(const QString& folder);
    ~Transaction();  // rolls back unless committed
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();    // throws Error(State) when the transaction was rolled back meanwhile
    void rollback();
    bool isActive() const;

    // True when this process has a transaction open on folder.
    static bool activeIn(const QString& folder);
private:
    QString m_key;
    bool m_done = false;
};

// A mark in this process's open transaction on a folder, set for one statement: undo() puts the
// tables back as they were when it was set, whether the statement's writes were still in memory
// or had gone to the files, and the transaction goes on with what was written before it. The
// journal keeps the transaction's own before-images throughout, so a crash at any point, the
// undo included, still rolls the whole transaction back. Without an open transaction, or while
// another mark is set on the folder, it marks nothing.
class Savepoint {
public:
    explicit Savepoint(const QString& folder);
    ~Savepoint();   // undoes unless released
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

    void release();   // keeps the writes
    // Never throws: where the writes cannot be undone alone (a file replaced or made since the
    // mark, a write that failed), the whole transaction is undone instead and its commit
    // throws Error(State).
    void undo();
private:
    QString m_key;
    quint64 m_id = 0;
};

// True for the names the engine reserves in a data folder, in any letter case (Windows folds
// it): the lock file, the journal, the old copies kept until commit, unfinished temporary
// tables, the note of a failed rollback, and the folder switch's journal, temporary journal,
// staging and aside folders and moving mark (platform/dbf/folderswitch.h). Never part of a
// copy or archive of the data, and never taken from one.
bool isEngineFile(const QString& fileName);

// A rollback whose own writes failed leaves a line in the note "dbf-rollback.note" of its
// folder (its callers may have no way to show the error). Returns the lines ("<date time>:
// <message>") and removes the note; the caller holds the writers' lock, so the journal the
// failed rollback kept has been applied again by then. Throws Error when it cannot remove it.
// A journal that recovery found damaged (a tail far longer than a crash leaves) leaves its own
// line, returned in damagedJournals when given.
QStringList takeRollbackNotes(const QString& folder, QStringList* damagedJournals = nullptr);

// For the start: a rollback journal that recovery refuses (damaged, forged, an entry reaching
// past its table) would stop every writer. Under the writers' lock it is moved, as it is, into
// asideFolder (made when missing; on the data folder's disk), and nothing of it is applied.
// Returns why it was refused; empty when there was none or it was applied. Throws Error when
// it cannot be moved.
QString setAsideRefusedJournal(const QString& folder, const QString& asideFolder);

// Rolls back a journal left in folder by a process that died. Called by every Table::open;
// returns true when a journal was rolled back.
bool recoverFolder(const QString& folder);

} // namespace dbf
