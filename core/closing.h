// mainexit: what the main window does when it closes, as routines that need no window
#pragma once
// What the main window does when it closes, as routines that need no window: which closing
// question is asked, the names of the automatic backups, the checked writing of the data
// folder into an archive, and the work folder of an archive that could not be written back.
//
// A work folder whose changes could not be written back into their archive is marked kept
// (a note file inside it): the start-up neither reuses nor deletes it, so the operator's
// changes stay where the message said.
#include <QDate>
#include <QString>

class TForm1Routines;
class ArchiveService;

namespace mainexit {

enum class CloseQuestion {
    None,         // nobody logged in: the window closes without a question
    KeepChanges,  // "Salvare modificari": the changes of a worked-on archive
    AutoBackup,   // "Salvare Automata": local data with an automatic-backup folder
    Plain,        // "Inchidere program"
};

// Whether the settings window's automatic-backup folder text names a folder that exists
// ("-" and "" mean the automatic backup is off).
bool BackupFolderOn(const QString& folderText);
// Whether the automatic backup is on: the text names a folder, whether it exists or not (one
// missing is made, or the clerk is told why it cannot be).
bool BackupFolderSet(const QString& folderText);

CloseQuestion ChooseQuestion(bool loggedIn, const QString& backupFile, const QString& dataDir,
                             const QString& localDataDir, const QString& backupFolderText);

// Folder + "/DDMMYYYY_n.zqe" with n the first number from 0 whose file does not exist.
QString AutoBackupName(const QString& folder, const QDate& day);

// Whole months from today to 1 January of the year (day difference / 30.4375).
int MonthsUntil(const QDate& today, int year);

// Writes the archive of the data folder to a temporary file (ArchiveService::MakeArchive) and moves
// it to target (TForm1Routines::MoveFile), so a failure leaves a file already at target as it
// was. With verify, the new archive is unpacked and compared with the data folder before it
// replaces target, and target is compared with it afterwards. False, with why set, on failure.
bool SaveArchive(ArchiveService& backup, TForm1Routines& routines, const QString& target, bool verify,
                 QString* why = nullptr);

// Whether the archive unpacks whole into the same files as the data folder holds (the files
// a backup takes: not empty, no engine files, no index files; a table's index flag may be
// cleared in the archive).
bool ArchiveMatchesFolder(ArchiveService& backup, TForm1Routines& routines, const QString& archive,
                          const QString& folder, QString* why = nullptr);

// The note that keeps a work folder.
inline constexpr const char* KeptNote = "NESALVAT.txt";
void MarkKept(const QString& workFolder, const QString& archive);
bool IsKept(const QString& workFolder);
// Deletes the work folders under folder (the program folder's "TmpReg") that are not kept,
// and folder itself when nothing kept is left in it. Folders only; failures are ignored.
void DeleteWorkFolders(const QString& folder);

} // namespace mainexit
