// RegisterReplace: the step shared by the imports that replace the whole register
#pragma once
// The imports that replace the whole register with what a file holds share this step, so that
// nothing is lost on the way:
//
//   RegisterReplace r(log, routines, tables, archives);  // or MainSession::Replacing()
//   r.Title = "Import registru";
//   if (!r.OpenSheet(file)) return;                  // unreadable: message shown, nothing touched
//   if (r.FindDataRow(2) == 0) return;               // no data row: message shown
//   const QString own = ...;                         // read what the clearing loses first
//   if (!r.Run([&] { ... r.X.GetText(row, col) ... }))
//       return;                                      // declined, or failed: nothing changed
//
// Run asks a confirmation naming the data folder, writes an automatic backup archive (named
// like the exit's, in the automatic-backup folder or else the program folder) and checks it.
// The new register is then built in a staging folder beside the tables (platform/dbf/
// folderswitch.h): DataDir points there while the tables are created, the settings window
// reloaded, the counters IDVOL and IDID set to 1 and the body run inside one transaction; the
// old register (settings included) stays whole meanwhile. Only a body that ended is switched
// in, in one step that a process dying half-way leaves for the next start to complete. The
// writers' lock of the data folder is held from the archive to the end. When the body throws
// (any exception; Fail for a message of the import's own) the staging folder goes and the
// message names the archive. Run ends the progress it began (platform/serviceui) whatever way
// it ends.
#include "core/templates/workbookreplace.h"

#include <QString>

#include <functional>
#include <stdexcept>

class ArchiveService;
class TForm1Log;
class TForm1Routines;
class TForm1Tables;

class RegisterReplace {
public:
    RegisterReplace(TForm1Log& Log, TForm1Routines& Routines, TForm1Tables& Tables, ArchiveService& Archives);

    // Title of every message of the step.
    QString Title = QStringLiteral("Import registru");
    // The settings window's automatic-backup folder text ("-" or empty: none; the program
    // folder is used then).
    QString BackupFolderText;
    // Reloads the settings window after the clearing (optional).
    std::function<void()> LoadSettings;

    // The opened file, read through X.GetText, X.LastRow, X.LastCol.
    TExpXLSOLE X;

    // Opens File (.xls, .xlsx, .csv); false, with a message, when it cannot be read.
    bool OpenSheet(const QString& File);
    // The first row from FirstRow on for which IsData is true (default: a row with any cell
    // not blank); 0, with the message "Fisierul nu contine date de importat!", when none.
    int FindDataRow(int FirstRow, const std::function<bool(int Row)>& IsData = {});
    // The step above with Body inside; true when Body ended and its writes were committed.
    // False when the operator declined, the archive could not be written or Body failed (the
    // register is as it was; FailureText says why).
    bool Run(const std::function<void()>& Body);

    // Ends the running body with Text as the message (the folder is put back).
    [[noreturn]] static void Fail(const QString& Text);

    QString ArchiveFile;   // the automatic archive of the last Run
    QString FailureText;   // why the last Run failed; empty otherwise

private:
    struct Failure : std::runtime_error {
        explicit Failure(const QString& text) : std::runtime_error(text.toStdString()) {}
    };
    quint16 message(const QString& Text, quint8 Kind, quint16 Buttons);

    TForm1Log& m_log;
    TForm1Routines& m_routines;
    TForm1Tables& m_tables;
    ArchiveService& m_archives;
};
