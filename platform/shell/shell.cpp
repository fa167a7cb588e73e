/*
 * Gives the program its dealings with the desktop: opening, printing and converting documents,
 * copying and deleting trees, registering a file type, and finding the user's name and folders.
 * Most jobs have a Windows and a Linux form chosen at compile time. Calls that need a live desktop
 * go through the Shell returned by current(), which is the one set, else the desktop's, else a
 * bare one without printer or folder dialog. Conversion, and printing on Linux, run LibreOffice as
 * a separate process found by officeProgram().
 */
#include "platform/shell/shell.h"

#include "platform/dbf/filetree.h"

#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

#ifdef Q_OS_WIN
#include <QSettings>
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#endif

namespace shell {

// Lists where soffice.exe may be, best guess first, without checking that any of the paths exists.
// The registry reader and the program folders are passed in, so the order can be tried without a
// real registry.
QStringList officeCandidates(const std::function<QString(const QString&)>& registryValue,
                             const QStringList& programFiles)
{
    const QString exe = QStringLiteral("soffice.exe");
    QStringList found;
    // Brings each path to one form, so that "C:\LO\soffice.exe" in quotes and c:/lo/soffice.exe
    // count as the same candidate. The first spelling keeps its place, and empty values from
    // missing keys are dropped.
    auto add = [&found](QString path) {
        path = path.trimmed().remove(QLatin1Char('"')).replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!path.isEmpty() && !found.contains(path, Qt::CaseInsensitive))
            found << path;
    };
    // The system's own entry for the program, by user, then for the machine.
    for (const char* root : {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"})
        add(registryValue(QLatin1String(root) +
                          QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + exe));
    // The suite's own key names its program folder (a 32-bit suite's under WOW6432Node).
    for (const char* key : {"HKEY_CURRENT_USER\\Software\\LibreOffice\\UNO\\InstallPath",
                            "HKEY_LOCAL_MACHINE\\Software\\LibreOffice\\UNO\\InstallPath",
                            "HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\LibreOffice\\UNO\\InstallPath"}) {
        QString folder = registryValue(QLatin1String(key)).trimmed().replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Trailing slashes go first, so C:/LO/program/ becomes C:/LO/program/soffice.exe with a
        // single slash. A value that already names an .exe is taken whole.
        while (folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        if (!folder.isEmpty())
            add(folder.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive) ? folder
                                                                            : folder + QLatin1Char('/') + exe);
    }
    for (const QString& folder : programFiles)
        if (!folder.trimmed().isEmpty())
            add(folder.trimmed() + QStringLiteral("/LibreOffice/program/") + exe);
    return found;
}

namespace {

// The first candidate that is a real file wins; after that, and on Linux from the start, the PATH
// is searched. An empty result means no suite was found, and callers must test for it.
QString officeProgram()
{
#ifdef Q_OS_WIN
    // The suite's installer puts it on no PATH: it is looked for where the installer records it.
    const auto registryValue = [](const QString& key) {
        // QSettings uses "." for a registry key's default value. A missing key gives an empty
        // string, which the candidate list leaves out.
        return QSettings(key, QSettings::NativeFormat).value(QStringLiteral(".")).toString();
    };
    // ProgramW6432 names the 64-bit folder even in a 32-bit process. Unset variables come out
    // empty and are skipped, and folders that coincide give one candidate.
    const QStringList programFiles = {qEnvironmentVariable("ProgramW6432"), qEnvironmentVariable("ProgramFiles"),
                                      qEnvironmentVariable("ProgramFiles(x86)")};
    for (const QString& candidate : officeCandidates(registryValue, programFiles))
        if (QFileInfo(candidate).isFile())
            return candidate;
#endif
    QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty())
        office = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    return office;
}

} // namespace

#ifdef Q_OS_WIN
namespace {
// The shell's verb on the file: its associated program opens or prints it. False when the
// type has no program for the verb, or the file is missing.
bool shellVerb(const wchar_t* verb, const QString& path, const QString& workDir)
{
    // Both strings are kept in variables because ShellExecuteW receives pointers into them.
    const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
    const std::wstring dir = QDir::toNativeSeparators(workDir).toStdWString();
    const auto rc = reinterpret_cast<INT_PTR>(ShellExecuteW(
        nullptr, verb, file.c_str(), nullptr, workDir.isEmpty() ? nullptr : dir.c_str(), SW_SHOWNORMAL));
    // ShellExecuteW's result is a number in the guise of a handle: values above 32 mean success,
    // the rest are error codes.
    return rc > 32;
}
} // namespace

bool Shell::open(const QString& path, const QString& workDir)
{
    return shellVerb(L"open", path, workDir);
}

bool Shell::print(const QString& path, const QString& workDir)
{
    return hasPrinter() && shellVerb(L"print", path, workDir);
}

#else

bool Shell::open(const QString& path, const QString& /*workDir*/)
{
    // xdg-open starts (and so "succeeds") even when no program takes the file's type.
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    // Only a normal exit with empty output says that no program takes the type. If xdg-mime is
    // missing, crashes or needs more than 5 s, the check is passed over and opening is tried
    // anyway.
    if (!query.isEmpty()) {
        QProcess p;
        p.start(query, {QStringLiteral("query"), QStringLiteral("default"),
                        QMimeDatabase().mimeTypeForFile(path).name()});
        if (p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit &&
            p.readAllStandardOutput().trimmed().isEmpty())
            return false;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool Shell::print(const QString& path, const QString& workDir)
{
    // The office suite prints to the default printer and says nothing when there is none.
    if (!hasPrinter())
        return false;
    const QString office = officeProgram();
    if (office.isEmpty())
        return false;
    // True means that the suite was started, not that the page was printed: nobody waits for the
    // detached process.
    return QProcess::startDetached(office, {QStringLiteral("--headless"), QStringLiteral("-p"), path},
                                   workDir);
}

#endif

// Converts one document and waits for the result. Returns the path of the new file, or a null
// string with the reason in error, which may be null when the caller does not want it.
QString convertDocument(const QString& path, const QString& format, const QString& outDir,
                        const QString& profileDir, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return QString();
    };
    const QString office = officeProgram();
    if (office.isEmpty())
        return fail(QStringLiteral("LibreOffice nu este instalat"));
    // The suite names its output after the source, and this must match: oferta.v2.odt to pdf gives
    // oferta.v2.pdf, as only the last suffix is replaced. The format therefore has to be a plain
    // file ending.
    const QString made = QDir(outDir).filePath(QFileInfo(path).completeBaseName() + QLatin1Char('.') + format);
    // An output left by an earlier run would otherwise pass the existence test below as the result
    // of this one.
    QFile::remove(made);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // A profile of its own keeps this run apart from a LibreOffice the user has open, which could
    // otherwise take over the command.
    p.start(office, {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                     QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profileDir).toString(),
                     QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"), outDir, path});
    if (!p.waitForStarted(30000))
        return fail(p.errorString());
    // A first run sets its profile up, which takes long on a busy machine.
    if (!p.waitForFinished(300000)) {
        // The limit is 300000 ms, five minutes. After the kill, the process is waited for so that
        // it has ended before its QProcess is destroyed.
        p.kill();
        p.waitForFinished(30000);
        return fail(QStringLiteral("LibreOffice nu a terminat conversia"));
    }
    // The exit code alone is not enough: the file must exist as well. The reason is whatever the
    // suite printed on either channel, and can be empty if it printed nothing.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !QFileInfo::exists(made))
        return fail(QString::fromLocal8Bit(p.readAll()).trimmed());
    return made;
}

bool Shell::hasPrinter()
{
    // print() asks this before anything else, so with this answer nothing is sent to a program.
    return false;
}

QString Shell::chooseFolder(const QString& /*title*/, const QString& /*start*/)
{
    return {};
}

namespace {
// The two pointers are borrowed and never deleted here; whoever sets one keeps the object alive
// until it is replaced or set to null.
Shell g_bare;
Shell* g_desktop = nullptr;
Shell* g_current = nullptr;
}

Shell& current()
{
    return g_current ? *g_current : g_desktop ? *g_desktop : g_bare;
}

void setCurrent(Shell* shell)
{
    g_current = shell;
}

// Sets the fallback under setCurrent(): after setCurrent(nullptr) this shell is in use again,
// without being set anew.
void setDesktop(Shell* shell)
{
    g_desktop = shell;
}

// A path that does not exist gives false, not success. Without the trash the tree is removed for
// good.
bool deleteTree(const QString& path, bool toTrash)
{
    if (!filetree::exists(path))
        return false;
    if (toTrash)
        return QFile::moveToTrash(path);
    return filetree::removeTree(path);
}

// Copies a file, or a folder with all below it. An existing target folder is merged into: files of
// the same name are replaced, others stay. A file is never put in place of a folder.
bool copyTree(const QString& from, const QString& to)
{
    QFileInfo src(from);
    if (!src.exists())
        return false;
    if (!src.isDir()) {
        if (QFileInfo(to).isDir())
            return false;
        // QFile::copy refuses to overwrite, so the old file has to go first.
        QFile::remove(to);
        return QFile::copy(from, to);
    }
    if (!QDir().mkpath(to))
        return false;
    bool ok = true;
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QFileInfo e = it.fileInfo();
        // The copy stands before "&& ok" so that it runs even after a failure: if the second of
        // three files fails, the third is still copied and the result is false.
        ok = copyTree(e.absoluteFilePath(), to + QLatin1Char('/') + e.fileName()) && ok;
    }
    return ok;
}

#ifdef Q_OS_WIN

// Windows keeps file types in the user's part of the registry; dataRoot, when given, names
// another registry key in its place (tests).
bool registerFileType(const FileType& type, const QString& dataRoot)
{
    const QString root = dataRoot.isEmpty() ? QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes") : dataRoot;
    QSettings reg(root, QSettings::NativeFormat);
    // Both places are filled in one pass, so the literal "%1" survives: the value becomes
    // "C:\App\app.exe" "%1", where Windows later puts the document's path.
    const QString command = QStringLiteral("\"%1\" \"%2\"").arg(QDir::toNativeSeparators(type.exec), QStringLiteral("%1"));
    // A key ending in "/." is the default value of its registry key. The extension points to
    // desktopId, and under that stand the description, the open command and the icon.
    const QList<std::pair<QString, QString>> values = {
        {QStringLiteral(".") + type.extension + QStringLiteral("/."), type.desktopId},
        {QStringLiteral(".") + type.extension + QStringLiteral("/Content Type"), type.mimeType},
        {type.desktopId + QStringLiteral("/."), type.comment},
        {type.desktopId + QStringLiteral("/shell/open/command/."), command},
        {type.desktopId + QStringLiteral("/DefaultIcon/."),
         type.icon.isEmpty() ? QString() : QDir::toNativeSeparators(type.icon)},
    };
    bool changed = false;
    for (const auto& [key, value] : values) {
        // Values already right are left alone, so a repeated call writes nothing and does not
        // disturb the desktop.
        if (value.isEmpty() || reg.value(key).toString() == value)
            continue;
        reg.setValue(key, value);
        changed = true;
    }
    reg.sync();
    // True means that something new was registered; false covers both an error and nothing to
    // change. The sync above comes first so that status() reflects the actual writing.
    if (reg.status() != QSettings::NoError || !changed)
        return false;
    // Tells Explorer to reload its file associations and icons.
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return true;
}

#else

namespace {

// True means the file now holds these bytes, whether or not it had to be written. The flag is set
// on a write and never cleared, so several calls can share one.
bool writeIfChanged(const QString& path, const QByteArray& bytes, bool* changed)
{
    QFile old(path);
    if (old.open(QIODevice::ReadOnly) && old.readAll() == bytes)
        return true;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes beside the target and renames at commit, so a reader never meets a
    // half-written file and a failure keeps the old one. It does not create folders, hence the
    // mkpath before it.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        return false;
    *changed = true;
    return true;
}

QString xmlEscape(const QString& s)
{
    return s.toHtmlEscaped();
}

// A value of a .desktop entry: the Exec key needs its own quoting of the program path.
QString desktopExecArg(const QString& path)
{
    QString q = path;
    // The backslash must be first, or those added for the other characters would be doubled. For
    // example /opt/a$b becomes "/opt/a\$b".
    for (const QChar c : {QLatin1Char('\\'), QLatin1Char('"'), QLatin1Char('`'), QLatin1Char('$')})
        q.replace(c, QStringLiteral("\\") + c);
    return QStringLiteral("\"") + q + QStringLiteral("\"");
}

} // namespace

// Writes a MIME description and a desktop entry under the data root, then refreshes the caches.
// True only when a file was changed and both are in place; a failure and an unchanged registration
// both give false.
bool registerFileType(const FileType& type, const QString& dataRoot)
{
    const QString root = dataRoot.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        : dataRoot;
    if (root.isEmpty())
        return false;

    const QByteArray mime =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                       "  <mime-type type=\"%1\">\n"
                       "    <comment>%2</comment>\n"
                       "    <glob pattern=\"*.%3\"/>\n"
                       "  </mime-type>\n"
                       "</mime-info>\n")
            .arg(xmlEscape(type.mimeType), xmlEscape(type.comment), xmlEscape(type.extension))
            .toUtf8();

    // The "%f" is no numbered place, so arg() leaves it for the desktop to replace with the file
    // being opened.
    QString desktop = QStringLiteral("[Desktop Entry]\n"
                                     "Type=Application\n"
                                     "Name=%1\n"
                                     "Exec=%2 %f\n"
                                     "MimeType=%3;\n"
                                     "NoDisplay=true\n")
                          .arg(type.comment, desktopExecArg(type.exec), type.mimeType);
    if (!type.icon.isEmpty())
        desktop += QStringLiteral("Icon=%1\n").arg(type.icon);

    const QString mimeDir = root + QStringLiteral("/mime");
    const QString appDir = root + QStringLiteral("/applications");
    bool changed = false;
    if (!writeIfChanged(mimeDir + QStringLiteral("/packages/") + type.desktopId + QStringLiteral(".xml"),
                        mime, &changed))
        return false;
    if (!writeIfChanged(appDir + QLatin1Char('/') + type.desktopId + QStringLiteral(".desktop"),
                        desktop.toUtf8(), &changed))
        return false;
    if (!changed)
        return false;

    // Caches of the desktop; absent tools leave the files to be picked up at the next login.
    auto refresh = [](const QString& tool, const QString& folder) {
        const QString exe = QStandardPaths::findExecutable(tool);
        if (exe.isEmpty())
            return;
        // Each tool gets up to 10 s and its result is not looked at: the files are already in
        // place.
        QProcess p;
        p.start(exe, {folder});
        p.waitForFinished(10000);
    };
    refresh(QStringLiteral("update-mime-database"), mimeDir);
    refresh(QStringLiteral("update-desktop-database"), appDir);
    return true;
}

#endif

} // namespace shell

#ifdef Q_OS_WIN

namespace shell {

QString accountName()
{
    wchar_t buf[257];
    DWORD n = 257;
    if (!GetUserNameW(buf, &n) || n == 0)
        return {};
    // On success n counts the terminating null as well: for "ana" it is 4, and 3 characters are
    // taken.
    return QString::fromWCharArray(buf, int(n) - 1);
}

} // namespace shell

#else

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace shell {

QString accountName()
{
    struct passwd pw;
    struct passwd* found = nullptr;
    // sysconf gives -1 when it knows no limit; 16384 bytes are used then.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size_t(size > 0 ? size : 16384));
    // An unknown user is no error to getpwuid_r: it returns 0 and leaves found null, so both are
    // tested. The name lies in buf and is copied before that goes.
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_name)
        return {};
    return QString::fromLocal8Bit(found->pw_name);
}

} // namespace shell

#endif

namespace shell {

#ifdef Q_OS_WIN
namespace {
// The environment variable comes before Qt's own location, so the folder can be redirected for one
// process. The result has forward slashes either way.
QString fromEnvironment(const char* name, QStandardPaths::StandardLocation otherwise)
{
    const QString v = qEnvironmentVariable(name);
    return QDir::fromNativeSeparators(v.isEmpty() ? QStandardPaths::writableLocation(otherwise) : v);
}
} // namespace

QString dataFolder() { return fromEnvironment("LOCALAPPDATA", QStandardPaths::GenericDataLocation); }
QString settingsFolder() { return fromEnvironment("APPDATA", QStandardPaths::GenericConfigLocation); }
#else
QString dataFolder() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); }
QString settingsFolder() { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }
#endif
// Windows: the Documents known folder; Linux: XDG_DOCUMENTS_DIR (~/Documents when unset).
QString documentsFolder() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

} // namespace shell

namespace shell {

#ifdef Q_OS_WIN
// Windows has no matching step: the scope changes nothing there.
PrivateFiles::PrivateFiles() = default;
PrivateFiles::~PrivateFiles() = default;
#else
// While the object lives, new files and folders are closed to group and others: a file asked for
// with 0666 gets 0600. The mask belongs to the whole process, so other threads are affected too,
// and nested scopes must end in reverse order to bring the first mask back.
PrivateFiles::PrivateFiles() : m_previous(unsigned(::umask(077))) {}
PrivateFiles::~PrivateFiles() { ::umask(mode_t(m_previous)); }
#endif

} // namespace shell
