// datarepair: what a run killed or cut off by a power cut left in a data folder, mended at start
#pragma once
// Run by the start-up on the data folder in every data mode, before the tables are created:
//   - a folder switch (a restore, an import that replaced the register) that a dead process left
//     is completed, or its unfinished staging folder dropped (platform/dbf/folderswitch.h);
//   - debris goes: the engine's unfinished temporary tables (".<name>.<pid>.<n>.tmp") and the
//     temporary copies of the settings file ("HOLVIK.set.XXXXXX");
//   - an action log ("Log.dbf") that cannot be read is set aside under a name of its own, so
//     that the start creates a new one; the text for the operator says where it went.
// All of it under the folder's writers' lock. Throws dbf::Error (a damaged switch journal, a
// folder that cannot be locked).
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace datarepair {

// The messages for the operator (empty when nothing was set aside).
QStringList RepairDataFolder(const QString& DataDir, const QDateTime& Now);

} // namespace datarepair
