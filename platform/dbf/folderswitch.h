// Folder switch: replaces many files of a data folder at once, whole or not at all, across crashes
#pragma once
// Replacing a register (a restore, an import that rebuilds it) changes every file of the
// folder. The new files are built in a staging folder inside the data folder (the same file
// system, so each one moves in by a rename); then a switch journal naming the files that go
// out and those that come in is written, synced and renamed into place (the commit point);
// the old files move into an aside folder, the new ones into the data folder, and the journal
// is removed. A process that dies before the commit point leaves the folder as it was (its
// staging folder is dropped at the next recovery); one that dies after it leaves a switch that
// the next recovery completes, or undoes when a move cannot be made (the journal is first
// marked as undone, so that a recovery cut short goes on the same way). A register set aside
// is never deleted here but by dropAside: keepAside moves it where the caller keeps it. The
// caller holds the folder's writers' lock throughout. Every name used here is reserved
// (dbf::isEngineFile): no switch moves a file of such a name. A link (or junction) under the
// staging or aside folder's name is never entered nor listed: the switch refuses to work
// through it, and removing one removes the link alone (the start moves such links aside first).
#include <QString>
#include <QStringList>

namespace dbf {

extern const char* const kSwitchFileName;   // "dbf-switch.jnl"

// Where the new files are built and where the old ones wait after a switch.
QString switchStagingFolder(const QString& folder);
QString switchAsideFolder(const QString& folder);

// Completes or undoes a switch left by a process that died, then makes an empty staging
// folder. Returns it. Throws Error, also when the aside folder still holds a register
// (keepAside or dropAside first).
QString prepareSwitch(const QString& folder);

// Moves the files of folder named in outgoing (bare names) into the aside folder and every
// file of the staging folder but the engine's own into folder; What (for the operator, such as
// "restaurarea din salvarea X") goes into the journal. Throws Error; *committed (when given)
// tells whether the switch stays committed (then the next recovery completes it); otherwise
// nothing of folder changed, also when a move failed after the commit point and was undone.
void switchFiles(const QString& folder, const QStringList& outgoing, const QString& What = QString(),
                 bool* committed = nullptr);

// Removes the staging folder, and the aside folder when it holds no file.
void discardSwitch(const QString& folder);

struct SwitchRecovery {
    enum Outcome { None, Completed, Undone } outcome = None;
    QString what;     // what the switch was doing (empty for journals of earlier builds)
    QString reason;   // Undone: why it could not be completed
};

// Under the folder's writers' lock: completes a committed switch a dead process left (or
// undoes it when a move cannot be made), or drops its unfinished staging folder. Throws
// Error(Damaged) for a switch journal that cannot be read or names anything but bare file
// names (nothing is moved then), Error(Io) when neither way can be gone to its end.
SwitchRecovery recoverSwitch(const QString& folder);

// What salvageSwitch did.
struct SwitchSalvage {
    QStringList restored;  // files of the register set aside, back in the folder
    QStringList kept;      // files moved into the keeping folder: those that had come in, the
                           // staged ones, the journal
    QStringList left;      // "name: why" of what could not move; it stayed where it was
};

// For a switch recoverSwitch could not use (a journal it cannot read) or could not take to
// either end: undoes what can be undone without the journal, deleting nothing. What the aside
// folder holds is what went out: each file goes back into folder, the file that came in under
// its name first moving into keepIn; the staged files and the journal follow into keepIn, the
// journal only once everything moved (else the next start tries again). Throws only
// Error(Locked).
SwitchSalvage salvageSwitch(const QString& folder, const QString& keepIn);

// Moves the register set aside into destination: its files are deleted first (not its
// subfolders), unless an earlier move that was cut short began already; empty files are
// dropped; the aside folder goes once empty. True when there was something to move. Throws
// Error; what did not move stays aside.
bool keepAside(const QString& folder, const QString& destination);

// Deletes the register set aside: for a caller that keeps it elsewhere (an archive).
void dropAside(const QString& folder);

} // namespace dbf
