// datarepair: what a run killed or cut off by a power cut left in a data folder, mended at start
#pragma once
// Run by the start-up on the data folder in every data mode, before the tables are created:
//   - a folder switch (a restore, an import that replaced the register) that a dead process left
//     is completed, or undone when it cannot be completed, or its unfinished staging folder
//     dropped (platform/dbf/folderswitch.h); a register it set aside is moved into BakDir (the
//     program folder's "DataBAK"), emptied first, as the switch's own run would have done;
//   - the notes of rollbacks that failed (platform/dbf/transaction.h) are shown: the rollback
//     itself is applied again by the taking of the writers' lock;
//   - debris goes: the engine's unfinished temporary tables (".<name>.<pid>.<n>.tmp") and the
//     temporary copies of the settings file ("HOLVIK.set.XXXXXX");
//   - an action log ("Log.dbf") that cannot be read is set aside under a name of its own, so
//     that the start creates a new one; the text for the operator says where it went.
// All of it under the folder's writers' lock. Throws dbf::Error (a damaged switch journal, a
// switch that can be neither completed nor undone, a folder that cannot be locked).
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace datarepair {

// The messages for the operator (empty when there is nothing to tell).
QStringList RepairDataFolder(const QString& DataDir, const QString& BakDir, const QDateTime& Now);

} // namespace datarepair
