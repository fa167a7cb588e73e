// Folder switch: replaces many files of a data folder at once, whole or not at all, across crashes
#pragma once
// Replacing a register (a restore, an import that rebuilds it) changes every file of the
// folder. The new files are built in a staging folder inside the data folder (the same file
// system, so each one moves in by a rename); then a switch journal naming the files that go
// out and those that come in is written, synced and renamed into place (the commit point);
// the old files move into an aside folder, the new ones into the data folder, and the journal
// is removed. A process that dies before the commit point leaves the folder as it was (its
// staging folder is dropped at the next recovery); one that dies after it leaves a switch that
// the next recovery completes. The caller holds the folder's writers' lock throughout.
#include <QString>
#include <QStringList>

namespace dbf {

extern const char* const kSwitchFileName;   // "dbf-switch.jnl"

// Where the new files are built and where the old ones wait after a switch.
QString switchStagingFolder(const QString& folder);
QString switchAsideFolder(const QString& folder);

// Completes or drops a switch left by a process that died, then makes an empty staging folder
// and removes an aside folder an earlier switch left. Returns the staging folder. Throws Error.
QString prepareSwitch(const QString& folder);

// Moves the files of folder named in outgoing (bare names) into the aside folder and every
// file of the staging folder but the engine's own into folder. Throws Error; *committed (when
// given) tells whether the switch had passed its commit point (then the next recovery
// completes it); before that point nothing of folder changed.
void switchFiles(const QString& folder, const QStringList& outgoing, bool* committed = nullptr);

// Removes the staging and aside folders (after a switch, or to give one up).
void discardSwitch(const QString& folder);

// Under the folder's writers' lock: completes a committed switch a dead process left, or drops
// its unfinished staging folder. True when a switch was completed. Throws Error(Damaged) for a
// switch journal that names anything but bare file names (nothing is moved then).
bool recoverSwitch(const QString& folder);

} // namespace dbf
