// ArchiveService: the backup archive operations (make, unpack, open, restore) of the data folder.
#pragma once
// They need no window: the start-up opens an archive named on the command line, the main window
// writes the automatic backup and writes back a worked-on archive, and the backup window
// (TForm21, maintenance/backupwindow.h) runs them for the operator. The archive file itself is
// core/backuparchive.h. Progress and messages go through the ServiceUi in use (platform/serviceui).
#include <QString>
#include <QStringList>

#include <memory>

class FolderCopy;
class QObject;
class TForm1Routines;

class ArchiveService {
public:
    // form1 gives the folders (ProgDir, DataDir) and the shared routines.
    explicit ArchiveService(TForm1Routines& form1);
    virtual ~ArchiveService();
    ArchiveService(const ArchiveService&) = delete;
    ArchiveService& operator=(const ArchiveService&) = delete;

    bool RestartNeeded = false; // set by a successful RestoreArchive
    QString CopyFolder;         // temporary copy of the data folder made by the running backup
    QStringList FileList;       // full paths filled by ListFiles

    bool ListFiles(const QString& Folder);
    void ClearFolder(const QString& Folder);
    // Starts copying Folder's files into a new temporary folder (Copy) on a thread of its own;
    // WriteArchive settles it under the folder's writers' lock (core/foldercopy.h). Copy stays
    // empty when the copy cannot start.
    void CopyToTempFolder(const QString& Folder, QString& Copy);
    // Writes the archive of the copy started last to Path, each file compressed as its copy
    // grows; the copies are removed once read.
    bool WriteArchive(const QString& Path);
    bool MakeArchive(const QString& Path);
    // True when the unpacking FAILED.
    bool UnpackArchive(const QString& Archive, const QString& Folder);
    // True when the archive was unpacked whole.
    bool OpenArchive(const QString& Archive, const QString& Folder);
    bool RestoreArchive(const QString& Archive);
    // Replacing the data folder's files, whole or not at all (platform/dbf/folderswitch.h); the
    // caller holds the folder's writers' lock. StageDataFiles gives an empty folder beside the
    // tables (empty text, ErrorText set, when it cannot be made) for the new files;
    // SwitchDataFiles moves every file of the data folder out and the staged ones in, the old
    // ones into "<ProgDir>/DataBAK" (emptied first) with KeepOld, else deleted (the caller keeps
    // them in an archive). What names the operation for a start that has to complete or undo
    // it. False when the switch failed: Undone then tells whether the data folder is as it was
    // (else the next start completes the switch). A register an earlier switch left aside
    // goes into DataBAK before anything is staged; one that cannot is never deleted (staging
    // fails then).
    QString StageDataFiles();
    bool SwitchDataFiles(bool KeepOld, bool& Undone, const QString& What);
    // After a switch that succeeded: why the previous files could not be put where they are
    // kept (they stay in the switch's aside folder); empty otherwise.
    QString Notice;
    // Stages copies of the Incoming files and switches them in, the old ones into DataBAK.
    bool ReplaceDataFiles(const QStringList& Incoming, bool& Undone);

    // What the last failed write or unpack ran into; empty after success.
    QString ErrorText;
    // Why the last unpacking refused its archive before writing anything (no room, an engine
    // file, a name that may not be written); empty when it was not refused.
    QString Refusal() const { return m_refusal; }
    // How much of an archive is read at a time (tests make it tiny to split headers).
    qsizetype ReadBlock = 256 * 1024;
    // Threads that compress an archive; 0: one per core.
    int Threads = 0;
    // The window that shows an operation: disabled, or with the wait cursor, while it runs.
    QObject* Window = nullptr;

protected:
    TForm1Routines& Form1Ref;

private:
    QString m_refusal;  // why the last unpacking refused its archive before writing anything
    bool m_noSpace = false;  // the last copy was refused for want of free space (ErrorText says)
    std::unique_ptr<FolderCopy> m_copy;  // the copy under way or made for the running backup
    void setEnabled(bool on);
    void setWaitCursor(bool on);
};

// The program's one archive service, set by the start-up for the run.
extern ArchiveService* ProgramArchives;
