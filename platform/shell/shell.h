// Shell, FileType: the desktop shell
#pragma once
// The desktop shell: opening and printing a file with its associated program, choosing a
// folder, deleting and copying file trees, registering a file type with the desktop.
// Opening, printing and choosing go through one replaceable interface, so tests answer them.
// This layer needs no widget: the printer list and the folder chooser come from the desktop
// shell of platform/ui (ui::DesktopShell), which the program puts in place; without it no
// printer is known and no folder is chosen.
#include <QString>
#include <QStringList>

#include <functional>

namespace shell {

class Shell {
public:
    virtual ~Shell() = default;
    // Opens the file with the program the desktop associates with it. False when that failed.
    virtual bool open(const QString& path, const QString& workDir);
    // Prints the file through the desktop's office suite when one is present and the system
    // has a printer. False when nothing could be sent to a printer.
    virtual bool print(const QString& path, const QString& workDir);
    // Whether the system knows a printer at all.
    virtual bool hasPrinter();
    // Shows a modal folder chooser; the chosen folder, or "" when cancelled.
    virtual QString chooseFolder(const QString& title, const QString& start);
};

// The shell in use; setCurrent(nullptr) restores the desktop's. The caller keeps ownership.
Shell& current();
void setCurrent(Shell* shell);
// The desktop's shell, which stands when none is set; setDesktop(nullptr) restores the bare one.
void setDesktop(Shell* shell);

// Where the office suite's program may stand on Windows, in the order it is looked for: the
// system's App Paths entry for soffice.exe (user, then machine), the suite's own install key
// (UNO\InstallPath: its program folder), then its folder under each Program Files folder given.
// registryValue gives the default value of a registry key, "" when there is none. The first
// candidate that is a file is the suite; without one, the suite on PATH.
QStringList officeCandidates(const std::function<QString(const QString&)>& registryValue,
                             const QStringList& programFiles);

// Converts a document with the office suite, headless, into outDir in the given format ("fodt",
// "pdf"). profileDir holds the suite's settings for these runs, apart from the user's own, so a
// suite the user has open neither takes the job nor is disturbed. The converted file's path, or
// "" with the reason in *error when none was made. Waits for the suite without an event loop.
QString convertDocument(const QString& path, const QString& format, const QString& outDir,
                        const QString& profileDir, QString* error = nullptr);

// Deletes a file or a folder with everything in it. toTrash moves it to the desktop's trash
// instead. True when nothing is left at the path.
bool deleteTree(const QString& path, bool toTrash = false);

// Copies a file or a folder tree to `to` (created when missing; existing files are replaced).
bool copyTree(const QString& from, const QString& to);

// A file type for the desktop: files ending in "." + extension open with `exec`.
struct FileType {
    QString extension;   // without the dot
    QString mimeType;    // e.g. "application/x-foo"
    QString comment;     // description shown by file managers
    QString exec;        // full path of the program
    QString icon;        // icon file, may be empty
    QString desktopId;   // base name of the .desktop entry
};

// Writes a freedesktop MIME package and .desktop entry under dataRoot (the user's data folder,
// normally ~/.local/share) and refreshes the desktop's caches when their tools are present.
// Returns false when nothing had to change (the registration already stands as given).
bool registerFileType(const FileType& type, const QString& dataRoot = {});

} // namespace shell

namespace shell {

// The name of the account the program runs under, from the system's account database; empty
// when it has none.
QString accountName();

} // namespace shell

namespace shell {

// The user's folders the program keeps its files in. Data: the register, its temporary files
// and backups (Linux: ~/.local/share; Windows: %LOCALAPPDATA%, large and kept on the machine).
// Settings: the machine settings (Linux: ~/.config; Windows: %APPDATA%, travelling with the
// user). Documents: where made documents go by default, a folder the clerk reaches from the
// desktop (Windows: Documents; Linux: XDG_DOCUMENTS_DIR). Empty when the system names none.
QString dataFolder();
QString settingsFolder();
QString documentsFolder();

} // namespace shell

namespace shell {

// While one stands, the files and folders the process creates are its user's alone: the
// register holds personal codes and the settings the administrator password's digest.
// Linux/macOS: the process umask is 077 (folders 0700, files 0600), the previous one comes back
// with the destructor. Existing folders keep their permissions: a shared folder the clerk chose
// is never changed. Windows: nothing to do, the user's profile folders are private already.
class PrivateFiles {
public:
    PrivateFiles();
    ~PrivateFiles();
    PrivateFiles(const PrivateFiles&) = delete;
    PrivateFiles& operator=(const PrivateFiles&) = delete;

private:
    unsigned m_previous = 0;
};

} // namespace shell
