// datarepair: what a run killed or cut off by a power cut left in a data folder, mended at start
#pragma once
// Run by the start-up on the data folder in every data mode, before the tables are created:
//   - a symbolic link or junction under a name the engine reserves for its work
//     (dbf::isEngineFile: the switch's folders and journal, the writers' lock, the rollback
//     journal, the change log ...), or a BakDir that is a link, is never followed: the link
//     itself is moved into BakDir + "_<date_time>" and named in a note (SetAsideLinks, also
//     run by the start before its first write into the local data folder);
//   - a folder switch (a restore, an import that replaced the register) that a dead process left
//     is completed, or undone when it cannot be completed, or its unfinished staging folder
//     dropped (platform/dbf/folderswitch.h); a register it set aside is moved into BakDir (the
//     program folder's "DataBAK"), emptied first, as the switch's own run would have done; a
//     switch whose journal cannot be read, or that can be neither completed nor undone, is
//     undone as far as it can be without the journal (dbf::salvageSwitch): the register aside
//     comes back, what had come in is kept in BakDir + "_<date_time>", nothing is deleted, and
//     the start goes on with a note that says so;
//   - the notes of rollbacks that failed (platform/dbf/transaction.h) are shown: the rollback
//     itself is applied again by the taking of the writers' lock; a rollback journal that
//     recovery found damaged (far more after its last whole entry than a crash leaves: planted,
//     sparse) gets a note of its own: what checked out was undone, the rest ignored;
//   - a rollback journal the engine refuses is moved, as it is, into the data folder's
//     "JurnalDeteriorat_<date_time>" before the lock is taken (SetAsideRefusedJournal);
//   - more than dbf::kTailMost bytes past a table's records are cut with a note, what is not
//     zeros kept first in BakDir + "_<date_time>";
//   - debris goes: the engine's unfinished temporary tables (".<name>.<pid>.<n>.tmp") and the
//     temporary copies of the settings file ("HOLVIK.set.XXXXXX");
//   - an action log ("Log.dbf") that cannot be read is set aside under a name of its own, so
//     that the start creates a new one; the text for the operator says where it went.
// All of it under the folder's writers' lock. Throws dbf::Error (a folder that cannot be
// locked, a damaged log that cannot be set aside).
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace datarepair {

// The messages for the operator (empty when there is nothing to tell).
QStringList RepairDataFolder(const QString& DataDir, const QString& BakDir, const QDateTime& Now);

// A rollback journal the engine refuses (damaged, forged, an entry reaching past its table)
// would stop every save: it is moved, as it is, into the data folder's
// "JurnalDeteriorat_<ddMMyyyy_HHmmss>" with nothing of it applied, and the note says what was
// found, where it went and what the clerk can do. Also run by the start before its first
// write into the local data folder.
QStringList SetAsideRefusedJournal(const QString& DataDir, const QDateTime& Now);

// The links under reserved names moved aside, as above; at most one note.
QStringList SetAsideLinks(const QString& DataDir, const QString& BakDir, const QDateTime& Now);

} // namespace datarepair
