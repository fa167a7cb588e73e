// TForm1Base: state of the start-up window that every other window reads (folders, data mode,
#pragma once
// State of the start-up window that every other window reads (folders, data mode, login).
// TForm1 is assembled from role classes that share this state through a virtual base:
//   TForm1Settings  (core/settings.h)      settings files and identifier counters
//   TForm1Routines  (core/routines.h)      shared routines: texts, temp files, balloons ...
//   TForm1Tables    (core/tables.h)        the register tables and their creators
//   TForm1Log       (core/actionlog.h)     action log and table packing
//   TForm1          the start-up window itself (above core), start-up and shutdown
// Each role class can be built alone in a test, with the folders set by hand.
#include "core/townhall.h"

#include <QFileInfo>
#include <QString>

class TForm1Base {
public:
    virtual ~TForm1Base() = default;

    static constexpr int ProductCode = 68;

    QString ProgDir;       // program folder, no trailing separator: UserDir, or the work
                           // folder of an archive opened from the command line
    QString DataDir;       // the data folder in use (local, server or backup work copy)
    QString LocalDataDir;  // "<ProgDir>/Data"
    QString WinDir;        // machine settings folder ("DUV.dII"): the user's config folder
    QString TempDir;       // "<UserDir>/Temp/TmpRA"
    // The places of this user's copy, settled once at start-up and read by every window:
    QString UserDir;       // the program's own folder in the user's data folder: local data,
                           // temporary files, backups (the installation may be read-only)
    QString BackupDir;     // where backups go unless the operator chose another folder
    QString DocumentsDir;  // the user's documents folder: reports and shown documents in its
                           // "HOLVIK-C", certificates in its "Adeverinte_HOLVIK"; "" keeps them
                           // in the program's own folders
    QString ExeDir;        // the folder of the program's file (the installation)
    QString BackupFile;    // archive named on the command line, "" otherwise
    QString Workstation;   // machine and user name written to the action log
    QString Version = QStringLiteral("1.0198");
    bool ReadOnly = false;
    bool LoggedIn = false;
    // Where reports and shown documents go: "HOLVIK-C" in the documents folder, which the
    // clerk reaches from the desktop, or the program folder when there is none. The program
    // makes that folder for itself: a link put in its place is not followed out.
    QString ReportFolder() const
    {
        if (DocumentsDir.isEmpty())
            return ProgDir;
        const QString folder = DocumentsDir + QStringLiteral("/HOLVIK-C");
        const QFileInfo fi(folder);
        return fi.isSymLink() || fi.isJunction() ? ProgDir : folder;
    }

    // The town hall's identity as the settings file holds it; loaded and saved by the
    // settings window (TForm4), read by everyone else.
    TownHall Identity;
};

