// TForm1, TSingleInstance, TProgramOptions: the start-up window
#pragma once
// The start-up window: the splash with its progress bar, the start-up pass that settles the
// folders and the data mode (local, network or a backup archive), prepares the tables and
// runs the main window, and the clean-up when the main window has closed. It carries every
// role of TForm1 (see core/form1_base.h) and is the one global Form1.
//
// The pass takes the program folder, the machine settings folder, the command line and the
// clock from fields that default to the system's; tests set their own before it runs.
#include "core/actionlog.h"
#include "core/routines.h"
#include "core/settings.h"
#include "core/tablecreation.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class GradientPanel;
class QLabel;
class QLocalServer;
class QProgressBar;
class QTimer;

class TForm1 : public QWidget,
               public virtual TForm1Settings,
               public TForm1Routines,
               public TForm1Tables,
               public TForm1Log {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    static constexpr int Build = 198;
    static constexpr double VersionNumber = 1 + Build / 10000.0;
    // Each start on live data registers the backup archives' file type for this copy; on
    // Windows the installer registers it once for the installed copy instead.
#ifdef Q_OS_WIN
    static constexpr bool RegistersFileTypeAtStart = false;
#else
    static constexpr bool RegistersFileTypeAtStart = true;
#endif

    QChar LineSep;         // separates the lines of a stored chapter 16 text
    QString DisplayName;   // shown in the main window's caption
    QString UpdateFile;    // name of a self-update package (never run here)

    // Taken from the system when left empty; tests set their own.
    QString ProgramFolder;  // the program's own folder in the user's data folder
    QString MachineFolder;  // the program's folder in the user's configuration folder
    QString DocumentsFolder;  // the user's documents folder (reports, certificates)
    QString ExeFolder;      // the executable's folder, where earlier builds kept "Data"
    QStringList Arguments;  // the command line after the program's name
    QString ExePath;        // the program's full path (registered for backup archives)

    GradientPanel* Image1;
    QLabel* ProductName;   // the product's name on the picture
    QLabel* Label5;
    QLabel* Ver1;
    QProgressBar* Bar1;
    QTimer* Timer1;

    void FormCreate();
    void FormShow();
    void Timer1Timer();

    // Brings the tables of an older build up to this one (core/dbupgrade.h), after a backup
    // archive under "<ProgDir>/Actualizare". A refusal or a failure ends the start with its
    // message; every table is then as it was.
    void UpgradeDatabase();

    // A later start of the program asked for this copy: the window the operator works in is
    // restored when minimised and brought to the front.
    void BringForward();

    // "1.0198" (as the settings and the caption write the version).
    static QString VersionText();

    // The pass's outcome: 0 after the main window closed, 1 when an error ended the start.
    int ExitCode = 0;
    // The work folder made for a backup archive in this run; empty on live data.
    QString WorkFolder;

signals:
    // The pass and the clean-up are over; the program ends with this code.
    void Finished(int exitCode);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void runPass();
    void settleFolders();
    void moveOldData();
    bool openBackupFile();
    void checkServer();
    void prepareData();
    void weeklyPack();
    void setStatus(const QString& text);
    void failStart(const QString& reason);
    void cleanUp();

    bool m_shown = false;
};

// The one start-up window, set by the program entry (and by tests that need the whole of it).
extern TForm1* Form1;

// A single running copy per user: the first start claims the name and listens; a later start
// finds it taken, asks the running copy to come forward and ends. The claim is the system's
// lock on a file in LockFolder() (XDG_RUNTIME_DIR or the user's data folder: never a folder
// another account can write in), taken in one call and let go by the system when the holder
// ends or is killed; no lock file is ever removed, so two starts after a crash cannot both
// win. The activation socket lies beside it. A start that can neither claim nor reach a
// running copy says so (RunProgram) instead of ending without a word.
class TSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit TSingleInstance(const QString& Key, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // The program's name for this user.
    static QString DefaultKey();

    // True when this process is now the running copy (it listens for later starts from
    // here on); false when another copy holds the name, or the lock could not be made
    // (Failure() says why).
    bool Claim();
    QString Failure() const { return m_failure; }
    // The lock file of a key, in LockFolder(): a folder only this user can write in.
    static QString LockPath(const QString& Key);
    static QString LockFolder();
    // Sends the running copy its activation; false when it could not be reached in time.
    bool ActivateRunning(int timeoutMs = 5000);

    // Restores a minimised window, else raises it and gives it the focus.
    static void BringForward(QWidget* window);

signals:
    void Activated();

private:
    QString m_key;
    QString serverName() const;
    int m_lockFd = -1;
    // The lock folder held open when the socket's path would be too long to name directly.
    mutable int m_folderFd = -1;
    QString m_failure;
    QLocalServer* m_server = nullptr;
};

// What the program's entry needs besides the application object.
struct TProgramOptions {
    QString InstanceKey;    // empty: TSingleInstance::DefaultKey()
    QStringList Arguments;  // the command line after the program's name
    QString ProgramFolder;  // empty: the platform's places (see TForm1)
    QString MachineFolder;
    QString DocumentsFolder;
    QString ExeFolder;
};

// Refuses a second copy, creates the windows once, shows the start-up window and runs the
// message loop until the start-up pass ends the program. Returns the exit code.
class QApplication;
int RunProgram(QApplication& App, const TProgramOptions& Options);
