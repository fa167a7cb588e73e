#include "platform/shell/shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPrinterInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace shell {

namespace {

QString officeProgram()
{
    QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty())
        office = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    return office;
}

} // namespace

bool Shell::open(const QString& path, const QString& /*workDir*/)
{
    // xdg-open starts (and so "succeeds") even when no program takes the file's type.
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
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

bool Shell::hasPrinter()
{
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

bool Shell::print(const QString& path, const QString& workDir)
{
    // The office suite prints to the default printer and says nothing when there is none.
    if (!hasPrinter())
        return false;
    const QString office = officeProgram();
    if (office.isEmpty())
        return false;
    return QProcess::startDetached(office, {QStringLiteral("--headless"), QStringLiteral("-p"), path},
                                   workDir);
}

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
    const QString made = QDir(outDir).filePath(QFileInfo(path).completeBaseName() + QLatin1Char('.') + format);
    QFile::remove(made);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(office, {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                     QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profileDir).toString(),
                     QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"), outDir, path});
    if (!p.waitForStarted(30000))
        return fail(p.errorString());
    // A first run sets its profile up, which takes long on a busy machine.
    if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished(30000);
        return fail(QStringLiteral("LibreOffice nu a terminat conversia"));
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !QFileInfo::exists(made))
        return fail(QString::fromLocal8Bit(p.readAll()).trimmed());
    return made;
}

QString Shell::chooseFolder(const QString& title, const QString& start)
{
    return QFileDialog::getExistingDirectory(nullptr, title, start);
}

namespace {
Shell g_desktop;
Shell* g_current = nullptr;
}

Shell& current()
{
    return g_current ? *g_current : g_desktop;
}

void setCurrent(Shell* shell)
{
    g_current = shell;
}

bool deleteTree(const QString& path, bool toTrash)
{
    QFileInfo fi(path);
    if (!fi.exists() && !fi.isSymLink())
        return false;
    if (toTrash)
        return QFile::moveToTrash(path);
    if (fi.isDir() && !fi.isSymLink()) {
        QDir(path).removeRecursively();
    } else {
        QFile::remove(path);
    }
    QFileInfo after(path);
    return !after.exists() && !after.isSymLink();
}

bool copyTree(const QString& from, const QString& to)
{
    QFileInfo src(from);
    if (!src.exists())
        return false;
    if (!src.isDir()) {
        if (QFileInfo(to).isDir())
            return false;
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
        ok = copyTree(e.absoluteFilePath(), to + QLatin1Char('/') + e.fileName()) && ok;
    }
    return ok;
}

namespace {

bool writeIfChanged(const QString& path, const QByteArray& bytes, bool* changed)
{
    QFile old(path);
    if (old.open(QIODevice::ReadOnly) && old.readAll() == bytes)
        return true;
    QDir().mkpath(QFileInfo(path).absolutePath());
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
    for (const QChar c : {QLatin1Char('\\'), QLatin1Char('"'), QLatin1Char('`'), QLatin1Char('$')})
        q.replace(c, QStringLiteral("\\") + c);
    return QStringLiteral("\"") + q + QStringLiteral("\"");
}

} // namespace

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
        QProcess p;
        p.start(exe, {folder});
        p.waitForFinished(10000);
    };
    refresh(QStringLiteral("update-mime-database"), mimeDir);
    refresh(QStringLiteral("update-desktop-database"), appDir);
    return true;
}

} // namespace shell

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace shell {

QString accountName()
{
    struct passwd pw;
    struct passwd* found = nullptr;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size_t(size > 0 ? size : 16384));
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_name)
        return {};
    return QString::fromLocal8Bit(found->pw_name);
}

} // namespace shell
