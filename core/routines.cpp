/*
 * Gives the windows their shared helpers for temporary and report files, carried resources,
 * printing, text forms and input checks. A document made in TempDir reaches the clerk through
 * ShellOpen, where KeepDocument moves it under a name from FreeReportName before it is shown, or
 * after its printing failed. Resource lookups meet in resourcePath, and ExtractTemplates writes
 * the found bytes to disk through SaveResource. TempDir, ProgDir, DataDir and WinDir must be set
 * before the routines that build paths from them run. FileInUse guards the places where an
 * existing file would be replaced or removed under an office program. The text and check routines
 * depend on their arguments alone.
 */
#include "core/routines.h"

#include "core/carriedcopies.h"

#include "platform/dbf/writeerror.h"
#include "platform/shell/shell.h"
#include "platform/sql/sql.h"
#include "platform/serviceui/serviceui.h"

#include <QDir>
#include <QSet>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSysInfo>

#include <cmath>

TForm1Routines::WriteStep TForm1Routines::MoveFileWrite;

namespace {

// The file in `folder` whose name equals `name` without regard to case, "" when none.
QString findNoCase(const QString& folder, const QString& name)
{
    // The exact spelling wins, so the folder is listed only when it is absent. This also settles
    // the choice where two names differ by case alone.
    const QString exact = folder + QLatin1Char('/') + name;
    if (QFileInfo::exists(exact))
        return exact;
    // Hidden and system entries are asked for because a plain listing leaves them out, and such a
    // file would then seem to be missing.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& n : names)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return folder + QLatin1Char('/') + n;
    return {};
}

// A child of a resource folder matched without regard to case.
QString resourceChild(const QString& folder, const QString& name)
{
    const QString exact = folder + QLatin1Char('/') + name;
    if (QFileInfo::exists(exact))
        return exact;
    // Unlike findNoCase this listing includes directories, since the first level of a resource
    // path is itself a folder.
    const QStringList names = QDir(folder).entryList(QDir::AllEntries);
    for (const QString& n : names)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return folder + QLatin1Char('/') + n;
    return {};
}

// Resolves a resource in two steps, first the type folder under ":" and then the name inside it,
// so a case difference in either part is tolerated. The result is empty when either step fails.
QString resourcePath(const QString& type, const QString& name)
{
    // An empty part would make the exact path name the parent folder, which exists, so it is
    // refused before the lookup.
    if (type.isEmpty() || name.isEmpty())
        return {};
    const QString folder = resourceChild(QStringLiteral(":"), type);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return {};
    const QString file = resourceChild(folder, name);
    // A folder found under the wanted name is refused, because callers go on to read the result as
    // a file.
    if (file.isEmpty() || QFileInfo(file).isDir())
        return {};
    return file;
}

bool isBlankOrControl(QChar c)
{
    // The code test takes in the control characters and the plain space; isSpace adds Unicode
    // blanks such as the non-breaking space U+00A0.
    return c.unicode() <= 0x20 || c.isSpace();
}

bool asciiLetterOrDigit(QChar c)
{
    // Compared by code because QChar's own letter test would also accept accented letters, which
    // CheckEmail must refuse.
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

} // namespace

TForm1Routines::TForm1Routines() = default;
TForm1Routines::~TForm1Routines() = default;

// ---------------------------------------------------------------- folders and files

bool TForm1Routines::BrowseFolder(QString& Folder)
{
    const QString chosen =
        shell::current().chooseFolder(QStringLiteral("Indicati baza de date"), Folder);
    // An empty choice leaves the caller's Folder as it was, so the previous database folder stays
    // in force.
    if (chosen.isEmpty())
        return false;
    Folder = QDir::cleanPath(chosen);
    return true;
}

bool TForm1Routines::FileInUse(const QString& FileName)
{
    // For "a.xlsx" the file looked for is ".~lock.a.xlsx#" in the same folder. Only its presence
    // counts, so a lock file left behind by a crash also marks the document as in use.
    const QFileInfo fi(FileName);
    return QFileInfo::exists(fi.absolutePath() + QStringLiteral("/.~lock.") + fi.fileName() +
                             QLatin1Char('#'));
}

// Tries Prefix0Ext to Prefix9999Ext and returns the first name that is free or could be freed, or
// an empty string when all are taken. The file is not created here: the caller must write it
// before asking again, or the same name comes back.
QString TForm1Routines::UniqueTempFile(const QString& Prefix, const QString& Ext)
{
    QDir().mkpath(TempDir);
    for (int n = 0; n <= 9999; ++n) {
        const QString candidate =
            TempDir + QLatin1Char('/') + Prefix + QString::number(n) + Ext;
        if (QFileInfo::exists(candidate) && DeleteStaleTemp) {
            // A file this run handed out may still be shown by a viewer that keeps no lock:
            // only files of earlier runs, and none an office program holds, are reused.
            if (!m_given.contains(candidate) && !FileInUse(candidate)) {
                QFile::remove(candidate);
            }
        }
        // Checked again rather than assumed, because the removal above may have failed or been
        // skipped; the loop then moves on to the next number.
        if (!QFileInfo::exists(candidate)) {
            m_given.insert(candidate);
            return candidate;
        }
    }
    return {};
}

// Returns an empty folder under ProgDir/Temp, numbered 0 to 49. An existing folder of that number
// is deleted and made anew, so a second call with the same prefix normally empties and returns the
// first one again. The next number is tried only when deleting or creating fails.
QString TForm1Routines::NewTempFolder(const QString& Prefix)
{
    const QString base = ProgDir + QStringLiteral("/Temp");
    QDir().mkpath(base);
    for (int n = 0; n <= 49; ++n) {
        const QString candidate = base + QLatin1Char('/') + Prefix + QString::number(n);
        if (QFileInfo::exists(candidate)) {
            if (DeleteTree(candidate, false) && QDir().mkdir(candidate))
                return candidate;
        } else if (QDir().mkdir(candidate)) {
            return candidate;
        }
    }
    return {};
}

// Removes the folder itself along with its files. UniqueTempFile creates the path again when it
// next needs it.
void TForm1Routines::ClearTempFiles()
{
    if (QFileInfo::exists(TempDir))
        DeleteTree(TempDir, false);
}

void TForm1Routines::ClearOldTempFolders()
{
    // Both ends count, so DUV0 to DUV100 are tried, and a gap in the numbers does not stop the
    // sweep.
    for (int n = 0; n <= 100; ++n) {
        const QString folder = WinDir + QStringLiteral("/Temp/DUV") + QString::number(n);
        if (QFileInfo::exists(folder)) {
            DeleteTree(folder, false);
        }
    }
}

// Copies Source into Dest block by block and deletes Source only after the copy is committed. True
// means that Dest is complete; the removal of Source is not part of the result.
bool TForm1Routines::MoveFile(const QString& Source, const QString& Dest, QString* Why)
{
    const auto failed = [&](const QString& what, const QString& path, int error) {
        if (Why)
            *Why = writeerror::text(what, path, error);
        return false;
    };
    QFile in(Source);
    if (!in.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("Nu pot citi"), Source, writeerror::last());
    // Moving a file onto itself would end by deleting it.
    const QFileInfo si(Source), di(Dest);
    // Canonical paths are compared so that a link or another spelling of the same file is
    // recognised. The move then counts as done and nothing is touched.
    if (di.exists() && si.canonicalFilePath() == di.canonicalFilePath())
        return true;

    // The copy goes to a temporary name beside Dest and replaces Dest only when complete,
    // so a failed write leaves both files as they were.
    QSaveFile out(Dest);
    // With the fallback on, QSaveFile would write straight into Dest when it cannot make its
    // temporary file, and a failure halfway would spoil the old contents.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return failed(QStringLiteral("Nu pot scrie"), Dest, writeerror::last());
    QByteArray block(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(block.data(), block.size());
        if (got < 0) {
            // The error is read before cancelWriting, whose own system calls could replace it and
            // give the clerk the wrong reason.
            const int error = writeerror::last();
            out.cancelWriting();
            return failed(QStringLiteral("Nu pot citi"), Source, error);
        }
        if (got == 0)
            break;
        const qint64 put = MoveFileWrite ? MoveFileWrite(out, block.constData(), got)
                                         : out.write(block.constData(), got);
        // A short write counts as a failure too: with 65536 bytes read and 40000 written, the copy
        // is abandoned.
        if (put != got) {
            const int error = writeerror::last();
            out.cancelWriting();
            // After cancelWriting a commit does not touch Dest; it closes and discards the
            // temporary file and returns false.
            out.commit();
            return failed(QStringLiteral("Nu pot scrie"), Dest, error);
        }
    }
    // Buffered data may reach the disk only here, so a full disk can still show up at this point,
    // while Source is intact.
    if (!out.commit())
        return failed(QStringLiteral("Nu pot scrie"), Dest, writeerror::last());
    // Closed first because Windows refuses to delete a file that is still open.
    in.close();
    QFile::remove(Source);
    return true;
}

bool TForm1Routines::DeleteTree(const QString& Path, bool AllowUndo)
{
    // The engine is asked to close the folder's tables first; on Windows a table file still open
    // would keep the tree from being deleted.
    sql::Database::instance().closeFolder(Path);
    return shell::deleteTree(Path, AllowUndo);
}

void TForm1Routines::DropWorkTable(const QString& FileName)
{
    if (FileName.isEmpty() || !QFileInfo::exists(FileName))
        return;
    try {
        // The engine's error is swallowed on purpose, since the plain removal below deals with a
        // file it refuses. After a successful drop that removal finds nothing and does no harm.
        sql::Database::instance().exec(QStringLiteral("DROP TABLE ") + sql::quotedTable(FileName));
    } catch (const sql::SqlError&) {
    }
    QFile::remove(FileName);   // not a table the engine can read
}

// Separates a dBASE table from its .mdx index: clears the header's index flag at offset 28, then
// deletes the index file. With the flag still set, a reader would look for an index that is gone.
void TForm1Routines::DetachIndex(const QString& FileName)
{
    QFile f(FileName);
    // ExistingOnly keeps a wrong name from creating an empty table file.
    if (!f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return;
    // Only a file long enough to hold a table header is touched: a short one stays as it is.
    if (f.size() > 28 && f.seek(28))
        f.putChar('\0');
    f.close();
    const QFileInfo fi(FileName);
    const QString base = fi.fileName();
    // Four characters are cut, so the name must end in a dot and three letters: "pop.dbf" gives
    // "pop.mdx". The search ignores case because the index may be stored as "POP.MDX".
    const QString mdx = findNoCase(fi.absolutePath(), base.left(base.size() - 4) + QStringLiteral(".mdx"));
    if (!mdx.isEmpty())
        QFile::remove(mdx);
}

// ---------------------------------------------------------------- resources

bool TForm1Routines::ResourceExists(const QString& ResType, const QString& ResName)
{
    return !resourcePath(ResType, ResName).isEmpty();
}

// A missing, unreadable or empty resource gives the same empty result; ResourceExists tells a
// missing one apart.
QByteArray TForm1Routines::ResourceBytes(const QString& ResType, const QString& ResName)
{
    const QString path = resourcePath(ResType, ResName);
    QFile in(path);
    if (path.isEmpty() || !in.open(QIODevice::ReadOnly))
        return {};
    return in.readAll();
}

bool TForm1Routines::SaveResource(const QString& ResType, const QString& ResName,
                                  const QString& FileName)
{
    const QByteArray bytes = ResourceBytes(ResType, ResName);
    // Stops before the target is opened, so a missing resource cannot replace an existing file
    // with an empty one.
    if (bytes.isEmpty())
        return false;
    QSaveFile out(FileName);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(bytes) != bytes.size()) {
        // The same pair as in MoveFile: the cancelled commit drops the partial file and leaves the
        // earlier FileName as it was.
        out.cancelWriting();
        out.commit();
        return false;
    }
    return out.commit();
}

// Outside any namespace: the resources written out below live in a static library.
static void initCarriedDocuments()
{
    // The linker may drop a static library's resource objects when nothing refers to them. These
    // calls are that reference and register the contents.
    Q_INIT_RESOURCE(opis);
    Q_INIT_RESOURCE(manual);
    Q_INIT_RESOURCE(chapterlists);
}

// Brings the program and data folders up to date from a table that pairs each file with its
// resource and a rule. To carry another document, add a row; the loop below needs a change only
// for a new rule.
void TForm1Routines::ExtractTemplates()
{
    // Must come before the first lookup, or ResourceExists could answer no for documents that are
    // carried.
    initCarriedDocuments();
    enum Folder { Prog, Data };
    // Editable: the clerk's copy, refreshed only while it is an unmodified carried one.
    enum Rule { WhenMissing, Editable, Renewed, DeleteOnly };
    struct Entry {
        Folder folder;
        const char* file;
        const char* type;
        const char* name;
        Rule rule;
    };
    // Workbooks are .xlsx here; the documents keep their names.
    static const Entry entries[] = {
        {Data, "ModelOpis.xlsx", "Opis", "Model", Editable},
        {Data, "EviPop.xlsx", "EviPop", "Model", Editable},
        {Data, "Alonja.xlsx", "Alonja", "Model", Renewed},
        {Data, "Alonja15a.xlsx", "Alonja15a", "Model", Renewed},
        {Data, "Alonja15b.xlsx", "Alonja15b", "Model", Renewed},
        {Data, "Adv.rtf", "Adv", "Model", Editable},
        {Data, "ModelTotal.xlsx", "Opis", "ModelT", Renewed},
        {Data, "RapC1.xlsx", "", "", DeleteOnly},
        {Data, "RapC2b.xlsx", "RapC2B", "Model", Renewed},
        {Prog, "Pop1.pdf", "Pop1", "Lege", WhenMissing},
        {Prog, "Pop2.pdf", "Pop2", "Lege", WhenMissing},
        {Prog, "Pop3.pdf", "Pop3", "Lege", WhenMissing},
        {Prog, "Pop4.pdf", "Pop4", "Lege", WhenMissing},
        {Prog, "Pop5.pdf", "Pop5", "Lege", WhenMissing},
        {Prog, "Manual.pdf", "Manual", "Manual", Renewed},
    };
    for (const Entry& e : entries) {
        const QString file =
            (e.folder == Prog ? ProgDir : DataDir) + QLatin1Char('/') + QLatin1String(e.file);
        const QString type = QLatin1String(e.type), name = QLatin1String(e.name);
        switch (e.rule) {
        // An existing file is kept whatever it holds, so a changed resource does not reach a
        // folder that already has the document.
        case WhenMissing:
            if (!QFileInfo::exists(file))
                SaveResource(type, name, file);
            break;
        case Editable:
            carried::RefreshCopy(type, name, file);
            break;
        case Renewed:
            // A file open in an office program is left as it is; so is one whose resource
            // this build does not carry.
            if (!ResourceExists(type, name))
                break;
            // The order matters: removal is tried only when the file exists and has no lock. A
            // removal that fails also ends the step, which leaves the old file in place.
            if (QFileInfo::exists(file) && (FileInUse(file) || !QFile::remove(file)))
                break;
            SaveResource(type, name, file);
            break;
        // Rows of this kind have empty type and name, because nothing is written in place of the
        // removed file.
        case DeleteOnly:
            if (QFileInfo::exists(file) && !FileInUse(file))
                QFile::remove(file);
            break;
        }
    }
}

// Derives the whole registration from the extension, given without its dot: "abc" yields the type
// "application/x-abc" and the id "abcfile".
void TForm1Routines::RegisterFileType(const QString& Ext, const QString& ExePath)
{
    shell::FileType t;
    t.extension = Ext;
    t.mimeType = QStringLiteral("application/x-") + Ext;
    t.comment = Ext + QStringLiteral("file");
    t.exec = ExePath;
#ifdef Q_OS_WIN
    t.icon = QDir::toNativeSeparators(ExePath) + QStringLiteral(",0");   // the program's own icon
#else
    t.icon = QStringLiteral("holvik");   // the icon the installation puts in the desktop's theme
#endif
    t.desktopId = Ext + QStringLiteral("file");
    shell::registerFileType(t, FileTypeRoot);
}

// ---------------------------------------------------------------- shell

void TForm1Routines::ShellOpen(const QString& FileName, bool Print)
{
    if (!Print) {
        // The move comes before the opening, so the viewer gets the path that lasts; moved later,
        // the file would vanish from under it.
        OpenMadeFile(KeepDocument(FileName), false, ProgDir);
        return;
    }
    // A page printed whole leaves nothing the clerk needs; one that could not be printed is
    // kept, and the message names where.
    if (shell::current().print(FileName, ProgDir))
        return;
    const QString kept = KeepDocument(FileName);
    // In a batch the kept path is collected, not the temporary one, so the closing message names a
    // place where the file still is.
    if (Unprinted)
        Unprinted->append(kept);
    else
        OpenMadeFileFailed(kept, true);
}

QString TForm1Routines::FreeReportName(const QString& Folder, const QString& Suffix)
{
    // Shared by the whole run, so a name stays reserved even before its file is written. Two calls
    // in a row therefore give different names, unlike UniqueTempFile.
    static QSet<QString> given;
    QDir().mkpath(Folder);
    for (int n = 0; n < 1000000; ++n) {
        const QString candidate = QDir(Folder).filePath(QStringLiteral("Rap%1").arg(n) + Suffix);
        const QFileInfo fi(candidate);
        // isSymLink is asked as well because exists() is false for a link whose target is gone.
        // With Rap0 on disk and Rap1 locked, the result is Rap2.
        if (given.contains(candidate) || FileInUse(candidate) || fi.exists() || fi.isSymLink()) continue;
        given.insert(candidate);
        return candidate;
    }
    return {};
}

QString TForm1Routines::KeepDocument(const QString& FileName)
{
    const QFileInfo fi(FileName);
    if (TempDir.isEmpty() || ProgDir.isEmpty() || !fi.isFile()) return FileName;
    const QString temp = QDir(TempDir).canonicalPath();
    // The added slash keeps a sibling such as "/x/tmp2" from passing as part of "/x/tmp". Both
    // sides are canonical, so links do not hide that a file is in the temporary folder.
    if (temp.isEmpty() || !fi.canonicalFilePath().startsWith(temp + QLatin1Char('/'))) return FileName;
    const QString kept = FreeReportName(ReportFolder(), fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix());
    if (kept.isEmpty()) return FileName;
    // Copy and delete is the second way when renaming fails. The new path is returned only when
    // the original is gone; otherwise the caller goes on with the old path, which is still valid.
    if (QFile::rename(FileName, kept) || (QFile::copy(FileName, kept) && QFile::remove(FileName))) return kept;
    return FileName;
}

// Works on the path as given and moves nothing, so a file from the temporary folder should come
// through ShellOpen or KeepDocument first.
bool TForm1Routines::OpenMadeFile(const QString& FileName, bool Print, const QString& WorkDir)
{
    shell::Shell& desktop = shell::current();
    if (Print ? desktop.print(FileName, WorkDir) : desktop.open(FileName, WorkDir))
        return true;
    OpenMadeFileFailed(FileName, Print);
    return false;
}

void TForm1Routines::OpenMadeFileFailed(const QString& FileName, bool Print)
{
    // The file is written: the operator can still reach it by hand.
    const QFileInfo fi(FileName);
    QString why = QStringLiteral("\rnu poate fi deschis: calculatorul nu are un program care sa-l deschida.");
    // The printer is looked for only after a failed print, to tell a missing printer from a
    // missing program.
    if (Print)
        why = shell::current().hasPrinter()
                  ? QStringLiteral("\rnu poate fi tiparit: calculatorul nu are un program care sa-l tipareasca.")
                  : QStringLiteral("\rnu poate fi tiparit: calculatorul nu are nicio imprimanta.");
    serviceui::current().ask(
        Print ? QStringLiteral("Tiparire fisier") : QStringLiteral("Deschidere fisier"),
        QStringLiteral("Fisierul ") + fi.fileName() + QStringLiteral("\rdin dosarul ") +
            QDir::toNativeSeparators(fi.absolutePath()) + why +
            (Print ? QStringLiteral("\rNu s-a tiparit nimic.") : QString()) +
            QStringLiteral("\rFisierul a fost scris si poate fi deschis din dosarul lui."),
        ServiceUi::mtWarning, ServiceUi::mbOK);
}

// Words the message by count: none stays silent, one uses the single-file text, and more give the
// number of files with their folders.
void TForm1Routines::OpenMadeFileFailed(const QStringList& Unprinted)
{
    if (Unprinted.isEmpty())
        return;
    if (Unprinted.size() == 1)
        return OpenMadeFileFailed(Unprinted.first(), true);
    QStringList folders;
    // Each folder is listed once, in the order first met: three files from two folders give two
    // lines.
    for (const QString& file : Unprinted) {
        const QString folder = QDir::toNativeSeparators(QFileInfo(file).absolutePath());
        if (!folders.contains(folder))
            folders << folder;
    }
    const QString why = shell::current().hasPrinter()
                            ? QStringLiteral("calculatorul nu are un program care sa le tipareasca.")
                            : QStringLiteral("calculatorul nu are nicio imprimanta.");
    serviceui::current().ask(
        QStringLiteral("Tiparire fisier"),
        QStringLiteral("%1 fisiere nu au putut fi tiparite: ").arg(Unprinted.size()) + why +
            QStringLiteral("\rFisierele au fost scrise si pot fi deschise din ") +
            (folders.size() == 1 ? QStringLiteral("dosarul\r") : QStringLiteral("dosarele\r")) +
            folders.join(QStringLiteral("\r")),
        ServiceUi::mtWarning, ServiceUi::mbOK);
}

QString TForm1Routines::ComputerName()
{
    return QSysInfo::machineHostName();
}

QString TForm1Routines::UserName()
{
    // USER is the usual variable on Unix systems and USERNAME on Windows; the account is asked for
    // only when both are empty.
    QString name = qEnvironmentVariable("USER");
    if (name.isEmpty())
        name = qEnvironmentVariable("USERNAME");
    // Without them every such user would share one name, and one single-instance key.
    if (name.isEmpty())
        name = shell::accountName();
    return name.isEmpty() ? QStringLiteral("Unknown") : name;
}

// ---------------------------------------------------------------- balloons

void TForm1Routines::ShowError(const QString& Text, QObject* Control)
{
    serviceui::current().hint(Control, ServiceUi::Hint::Error, QStringLiteral("Problema !"), Text);
}

void TForm1Routines::ShowWarning(const QString& Text, QObject* Control)
{
    serviceui::current().hint(Control, ServiceUi::Hint::Warning, QStringLiteral("Atentie!"), Text);
}

// ---------------------------------------------------------------- texts

QString TForm1Routines::CleanText(const QString& Text)
{
    // The two ends are moved inward first, so a text of blanks alone gives an empty result. Line
    // breaks and tabs go only at the ends.
    int b = 0, e = Text.size();
    while (b < e && isBlankOrControl(Text.at(b)))
        ++b;
    while (e > b && isBlankOrControl(Text.at(e - 1)))
        --e;
    QString out;
    out.reserve(e - b);
    for (int i = b; i < e; ++i) {
        const QChar c = Text.at(i);
        // The test looks at the output, not the input, so a run of spaces of any length shrinks to
        // one. Tabs inside the text are kept.
        if (c == QLatin1Char(' ') && out.endsWith(QLatin1Char(' ')))
            continue;
        // The double quote becomes an apostrophe, so the cleaned text cannot end a literal written
        // in double quotes.
        out += c == QLatin1Char('"') ? QLatin1Char('\'') : c;
    }
    return out;
}

QString TForm1Routines::TitleCase(const QString& Text)
{
    // Every letter counts, the Romanian ones too, so that IONITĂ reads Ionită.
    QString s = CleanText(Text).toLower();
    // A word starts at the beginning and after any character that is neither letter nor digit, so
    // "STRADA MARE-NOUA" becomes "Strada Mare-Noua".
    bool wordStart = true;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (wordStart) {
            if (c == QLatin1Char(' '))
                continue;
            s[i] = c.toUpper();
            wordStart = false;
        } else if (!c.isLetterOrNumber()) {
            wordStart = true;
        }
    }
    return s;
}

// Lowers everything after the first letter: "STRADA MARE" becomes "Strada mare", where TitleCase
// gives "Strada Mare".
QString TForm1Routines::CapitalizeFirst(const QString& Text)
{
    const QString t = Text.trimmed();
    if (t.isEmpty())
        return t;
    return t.left(1).toUpper() + t.mid(1).toLower();
}

QString TForm1Routines::ReplaceAll(const QString& Text, const QString& Find,
                                   const QString& Replacement)
{
    if (Find.isEmpty())
        return Text;
    QString s = Text;
    // A replacement that holds the searched text would be found again without end: one pass.
    if (Replacement.contains(Find))
        return s.replace(Find, Replacement);
    // The search restarts from the beginning after each replacement, so matches formed by a
    // replacement are caught too: two spaces replaced by one reduce four spaces to a single one.
    for (int at = s.indexOf(Find); at >= 0; at = s.indexOf(Find))
        s.replace(at, Find.size(), Replacement);
    return s;
}

// Joins conditions written side by side: "(A=1)(B=2)" becomes "(A=1) AND (B=2)". The brackets must
// touch, as a space between them prevents the match.
QString TForm1Routines::AndJoin(const QString& Text)
{
    QString s = Text.trimmed();
    return s.replace(QStringLiteral(")("), QStringLiteral(") AND ("));
}

// Text that is not a number gives an empty result just as "0.00" does. Any other number is
// returned as it was given, outer spaces included.
QString TForm1Routines::ZeroAsEmpty(const QString& Text)
{
    bool ok = false;
    const double v = Text.trimmed().toDouble(&ok);
    if (!ok || v == 0)
        return {};
    return Text;
}

// Scales the value to a whole number, splits its digits at the decimal place and trims or pads
// each side to the pattern. With "0.00", 1234.5 becomes 123450 and then "1234" and "50". The point
// is always '.', whatever the locale.
QString TForm1Routines::FormatFloat(const QString& Format, double Value)
{
    // The digit pattern: '0' a digit always shown, '#' a digit shown when significant,
    // '.' the decimal point; text before and after the pattern is kept as it stands.
    int first = -1, last = -1;
    for (int i = 0; i < Format.size(); ++i) {
        const QChar c = Format.at(i);
        if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('.') ||
            c == QLatin1Char(',')) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    // A format without pattern characters is returned alone and the value does not appear.
    if (first < 0)
        return Format;
    // Everything from the first to the last pattern character is replaced by the number, so a
    // comma in the pattern takes part in finding it but prints nothing.
    const QString pattern = Format.mid(first, last - first + 1);
    const int dot = pattern.indexOf(QLatin1Char('.'));
    const QString intPat = dot < 0 ? pattern : pattern.left(dot);
    const QString fracPat = dot < 0 ? QString() : pattern.mid(dot + 1);
    const int minInt = int(intPat.count(QLatin1Char('0')));
    const int minFrac = int(fracPat.count(QLatin1Char('0')));
    const int maxFrac = minFrac + int(fracPat.count(QLatin1Char('#')));

    const double scale = std::pow(10.0, maxFrac);
    double rounded = std::round(std::fabs(Value) * scale);  // half away from zero
    QString digits = QString::number(rounded, 'f', 0);
    // Guarantees at least one digit before the decimals: 0.05 with two decimals gives "5", padded
    // to "005", and splits into "0" and "05".
    while (digits.size() <= maxFrac)
        digits.prepend(QLatin1Char('0'));
    QString intPart = digits.left(digits.size() - maxFrac);
    QString fracPart = digits.right(maxFrac);
    // Only digits asked for by '#' may be dropped: under "0.0#" the value 2.50 keeps one decimal
    // and reads "2.5".
    while (fracPart.size() > minFrac && fracPart.endsWith(QLatin1Char('0')))
        fracPart.chop(1);
    while (intPart.size() > 1 && intPart.startsWith(QLatin1Char('0')))
        intPart.remove(0, 1);
    // Without a '0' before the point a lone zero is left out, so 0.5 under "#.##" reads ".5" and
    // zero reads as nothing.
    if (intPart == QLatin1String("0") && minInt == 0)
        intPart.clear();
    while (intPart.size() < minInt)
        intPart.prepend(QLatin1Char('0'));
    QString out = intPart;
    if (!fracPart.isEmpty())
        out += QLatin1Char('.') + fracPart;
    // The sign depends on the rounded value, so -0.001 under "0.00" reads "0.00" and not "-0.00".
    if (Value < 0 && rounded != 0)
        out.prepend(QLatin1Char('-'));
    return Format.left(first) + out + Format.mid(last + 1);
}

QString TForm1Routines::FormatNonZero(const QString& Blank, const QString& Format, double Value)
{
    // The value is tested before rounding: 0.001 under "0.00" prints "0.00", and only an exact
    // zero gives Blank.
    return Value == 0 ? Blank : FormatFloat(Format, Value);
}

QString TForm1Routines::AreaText(qint64 M2, const QString& Fallback)
{
    if (M2 <= 0)
        return Fallback;
    // A hectare is 10000 square metres and an "ar" is 100: 12345 gives 1 ha and 2345 / 100, so "1
    // ha 23.45 ari". Below one hectare the first part is left out.
    const qint64 h = M2 / 10000;
    const double a = double(M2 % 10000) / 100.0;
    QString s;
    if (h > 0)
        s = QString::number(h) + QStringLiteral(" ha ");
    return s + QString::number(a, 'f', 2) + QStringLiteral(" ari");
}

QString TForm1Routines::WeightText(qint64 Grams, const QString& Fallback)
{
    if (Grams <= 0)
        return Fallback;
    // Either part is left out when it is zero: 1500 reads "1 Kg 500 gr." and 250 reads "250 gr.".
    // Both cannot be zero, as Grams is positive here.
    const qint64 k = Grams / 1000, g = Grams % 1000;
    QString s;
    if (k > 0)
        s = QString::number(k) + QStringLiteral(" Kg ");
    if (g > 0)
        s += QString::number(g) + QStringLiteral(" gr.");
    return s;
}

// Covers 0 to 99; a negative number gets the same text as one of a hundred or more.
QString TForm1Routines::NumberInWords(int N)
{
    static const char* const words[] = {"zero", "unu",  "doi", "trei", "patru",     "cinci",
                                        "sase", "sapte", "opt", "noua", "zece", "unsprezece"};
    if (N < 0 || N >= 100)
        return QStringLiteral("peste o suta");
    if (N <= 11)
        return QLatin1String(words[N]);
    if (N <= 19)
        return QLatin1String(words[N % 10]) + QStringLiteral("sprezece");
    // The twenties have their own branches because the tens are built from the word list, which
    // holds "doi" and not the "doua" needed here.
    if (N == 20)
        return QStringLiteral("douazeci");
    if (N <= 29)
        return QStringLiteral("douazecisi") + QLatin1String(words[N % 10]);
    // From 30 up the word is tens, "zeci" and, unless the unit is zero, "si" with the unit: 45
    // gives "patruzecisicinci".
    QString s = QLatin1String(words[N / 10]) + QStringLiteral("zeci");
    if (N % 10 > 0)
        s += QStringLiteral("si") + QLatin1String(words[N % 10]);
    return s;
}

QString TForm1Routines::SexCodeFromCnp(const QString& Cnp)
{
    // The same men's first digits as the code edit's sex (TCNPEdit::SexOf).
    if (Cnp.isEmpty() || QStringLiteral("1579").contains(Cnp.at(0)))
        return QStringLiteral("1");
    return QStringLiteral("2");
}

// ---------------------------------------------------------------- checks

bool TForm1Routines::CheckPhone(const QString& Text)
{
    // Separators are ignored and only digits count, so "07" and eight more digits pass however
    // they are spaced. A number written with +40 in front has eleven digits and is refused.
    QString digits;
    for (QChar c : Text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    if (digits.size() != 10)
        return false;
    const QString head = digits.left(2);
    return head == QLatin1String("07") || head == QLatin1String("03") ||
           head == QLatin1String("02") || head == QLatin1String("01");
}

bool TForm1Routines::CheckEmail(const QString& Text)
{
    const int len = int(Text.size());
    const int p = int(Text.indexOf(QLatin1Char('@'))) + 1;  // 1-based, 0 when absent
    // Needs at least three characters before the '@' and five after it. A missing '@' gives p = 0
    // and fails here too.
    if (p < 4 || p > len - 5)
        return false;
    auto allowed = [](const QString& part) {
        for (QChar c : part)
            if (!asciiLetterOrDigit(c) && c != QLatin1Char('-') && c != QLatin1Char('.') &&
                c != QLatin1Char('_'))
                return false;
        return true;
    };
    const QString local = Text.left(p - 1);
    const QString domain = Text.mid(p);
    // A second '@' ends up in the domain and is refused there, as it is not among the allowed
    // characters.
    if (!allowed(local) || !allowed(domain) || domain.size() < 5)
        return false;
    const int dot = int(domain.indexOf(QLatin1Char('.')));
    if (dot < 0)
        return false;
    // Counts the characters after the dot: a domain of seven with its dot at index 4 leaves 7 - 4
    // - 1 = 2, which passes.
    const int after = int(domain.size()) - dot - 1;
    return after == 2 || after == 3;
}

// Strips spaces and a leading "RO" or "R", then verifies the last digit against a weighted sum of
// the others. Code receives the stripped text even when the result is false.
bool TForm1Routines::CheckFiscalCode(QString& Code)
{
    QString s = Code.trimmed();
    s.remove(QLatin1Char(' '));
    if (s.size() >= 2) {
        if (s.startsWith(QLatin1String("RO")))
            s.remove(0, 2);
        if (s.startsWith(QLatin1Char('R')))
            s.remove(0, 1);
        s = s.trimmed();
    }
    Code = s;
    bool ok = false;
    s.toInt(&ok);
    if (!ok)
        return false;
    // toInt also accepts a sign, so each character is checked as a digit before the sum below uses
    // it.
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    if (s.size() < 3 || s.size() > 10)
        return false;
    // Zeros on the left line up a short code with the nine weights and add nothing to the sum.
    const QString d = s.rightJustified(10, QLatin1Char('0'));
    static const char key[] = "753217532";
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += (d.at(i).unicode() - '0') * (key[i] - '0');
    // For "124" the sum is 1*3 + 2*2 = 7, and 70 % 11 = 4 equals the last digit. The final % 10
    // turns a remainder of 10 into 0.
    return d.at(9).unicode() - '0' == (sum * 10) % 11 % 10;
}
