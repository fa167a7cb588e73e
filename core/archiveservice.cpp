#include "core/archiveservice.h"

#include "platform/dbf/filetree.h"
#include "platform/dbf/folderswitch.h"
#include "platform/dbf/transaction.h"
#include "platform/dbf/writeerror.h"
#include "platform/serviceui/serviceui.h"
#include "platform/sql/sql.h"

#include <future>
#include <memory>
#include <optional>

#include "core/routines.h"
#include "core/settings.h"
#include "core/backuparchive.h"
#include "core/foldercopy.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QThread>

ArchiveService* ProgramArchives = nullptr;

namespace {

ServiceUi& progress()
{
    return serviceui::current();
}

void setBar(int maximum, int position)
{
    progress().setBar(maximum, position);
}

void message(const QString& title, const QString& text, quint8 kind)
{
    serviceui::current().message(title, text, kind);
}

void pump()
{
    serviceui::current().letRun();
}

QString joinPath(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

} // namespace

ArchiveService::ArchiveService(TForm1Routines& form1) : Form1Ref(form1) {}

ArchiveService::~ArchiveService() = default;

void ArchiveService::setEnabled(bool on)
{
    if (Window)
        serviceui::current().setDisabled(Window, !on);
}

void ArchiveService::setWaitCursor(bool on)
{
    if (Window)
        serviceui::current().setWaitCursor(Window, on);
}

bool ArchiveService::ListFiles(const QString& Folder)
{
    FileList.clear();
    const QFileInfoList entries = QDir(Folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& fi : entries) {
        // The engine's lock file and rollback journal belong to the folder, not to its data;
        // the tables' index files are made again from the tables. A file being written under
        // a temporary name is taken once it is whole, under its own name.
        if (fi.isFile() && fi.size() > 0 && !dbf::isEngineFile(fi.fileName()) && !sql::Database::isIndexFile(fi.fileName())
            && !TForm1Settings::IsDataSettingsWriteFile(fi.fileName()))
            FileList << joinPath(Folder, fi.fileName());
    }
    return !FileList.isEmpty();
}

void ArchiveService::ClearFolder(const QString& Folder)
{
    // Nothing is listed through a link: the files it points to are not the program's.
    if (Folder.isEmpty() || !filetree::isRealFolder(Folder))
        return;
    const QFileInfoList entries = QDir(Folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& fi : entries) {
        // A link is removed as a link; a real folder is neither entered nor removed.
        if (fi.isSymLink() || !fi.isDir())
            QFile::remove(fi.filePath());
    }
}

void ArchiveService::CopyToTempFolder(const QString& Folder, QString& Copy)
{
    Copy.clear();
    m_copy.reset();
    m_noSpace = false;
    const QString temp = Form1Ref.NewTempFolder(QStringLiteral("SaveRA"));
    if (temp.isEmpty())
        return;
    if (!ListFiles(Folder)) {
        TForm1Routines::DeleteTree(temp, false);
        return;
    }
    // Checked before anything is copied: a copy that fills the disk half-way is of no use.
    qint64 total = 0;
    for (const QString& src : std::as_const(FileList))
        total += QFileInfo(src).size();
    const qint64 needed = BackupArchive::spaceNeeded(total);
    const qint64 available = BackupArchive::freeSpace(temp);
    if (available >= 0 && available < needed) {
        m_noSpace = true;
        ErrorText = QStringLiteral("Nu este destul spatiu pe disc pentru copia datelor: sunt necesari %1 MB, "
                                   "sunt liberi %2 MB.\rEliberati spatiu pe disc si incercati din nou.")
                        .arg((needed + (1 << 20) - 1) >> 20).arg(available >> 20);
        TForm1Routines::DeleteTree(temp, false);
        return;
    }
    // A table's index file is made again from the table: its copy is left out, and the copy of
    // the table is not tied to it.
    QSet<QString> indexes;
    for (const QString& src : std::as_const(FileList)) {
        const QFileInfo fi(src);
        if (fi.suffix().toUpper() == QLatin1String("DBF"))
            indexes.insert(fi.completeBaseName().toUpper() + QStringLiteral(".MDX"));
    }
    // Least recently written first: the files being written now come last, so that the
    // compression, which follows the copy, has rarely begun one that the settling of the copy
    // under the writers' lock takes again.
    std::vector<std::pair<qint64, FolderCopy::File>> listed;
    for (const QString& src : std::as_const(FileList)) {
        const QFileInfo fi(src);
        if (indexes.contains(fi.fileName().toUpper()))
            continue;
        listed.push_back({fi.lastModified().toMSecsSinceEpoch(),
                          {src, joinPath(temp, fi.fileName()), fi.suffix().toUpper() == QLatin1String("DBF")}});
    }
    std::stable_sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<FolderCopy::File> files;
    for (auto& l : listed)
        files.push_back(std::move(l.second));
    m_copy = std::make_unique<FolderCopy>(std::move(files), Folder);
    Copy = temp;
}

bool ArchiveService::WriteArchive(const QString& Path)
{
    ErrorText.clear();
    if (!m_copy || m_copy->count() == 0)
        return true;
    FolderCopy& copy = *m_copy;
    const int count = copy.count();
    // The event loop runs a few times a second while large files compress: running it after
    // every chunk repaints the progress thousands of times and costs more than the work.
    QElapsedTimer sincePump;
    sincePump.start();
    // Also settles the copy as soon as it is over.
    const auto now = [&sincePump, &copy] {
        copy.settleIfCopied();
        if (sincePump.elapsed() >= 100) {
            pump();
            sincePump.restart();
        }
    };
    std::vector<std::future<void>> removals;
    std::vector<int> readEarly;   // read before the copy was settled: kept for a second writing
    // Read whole and settled: gone before its pages are written out to the disk, which would
    // hold up the archive's own sync. Removed beside the writing: dropping the cached pages of
    // a large copy takes long enough to leave the compressing threads without work.
    const auto remove = [&](int i) {
        removals.push_back(std::async(std::launch::async, [path = copy.file(i).copy] { QFile::remove(path); }));
    };
    const auto removeRead = [&](int i) {
        if (!copy.settled() || copy.restartNeeded()) {
            readEarly.push_back(i);
            return;
        }
        for (int j : readEarly)
            remove(j);
        readEarly.clear();
        remove(i);
    };
    bool ok = false;
    // A file copied again under the lock after its compression began makes the first writing
    // stale; the second reads only the settled copy.
    for (int attempt = 0; attempt < 2; ++attempt) {
        copy.clearRestart();
        readEarly.clear();
        // Written beside Path and renamed over it only when whole.
        QSaveFile out(Path);
        if (!out.open(QIODevice::WriteOnly)) {
            ErrorText = writeerror::text(QStringLiteral("Nu pot crea arhiva"), Path, writeerror::last());
            break;
        }
        BackupArchive::Writer writer(out);
        writer.setThreads(Threads > 0 ? Threads : QThread::idealThreadCount());
        writer.setOnChunk(now);
        setBar(count, 0);
        ok = writer.writeCount(qint32(count));
        for (int i = 0; ok && i < count; ++i) {
            setBar(count, i);
            pump();
            const QString bare = QFileInfo(copy.file(i).source).fileName();
            const QByteArray name = BackupArchive::encodeName(bare);
            if (name.isEmpty()) {
                ErrorText = QStringLiteral("Numele fisierului %1 nu poate fi scris in arhiva.").arg(bare);
                out.cancelWriting();
                return false;
            }
            const qint64 size = copy.size(i, now);
            {
                // Each file is compressed while it is still being copied.
                FolderCopy::Reader src(copy, i, now);
                ok = size >= 0 && writer.writeEntry(name, src, size) && !copy.restartNeeded();
            }
            if (ok)
                removeRead(i);
        }
        // Every entry read: the copy is settled before the archive is taken for whole.
        ok = ok && copy.settle() && !copy.restartNeeded();
        ok = writer.finish() && ok;
        if (ok) {
            for (int j : readEarly)
                remove(j);
            if (!out.commit()) {
                ErrorText = writeerror::text(QStringLiteral("Nu pot scrie arhiva"), Path, writeerror::last());
                ok = false;
            }
            break;
        }
        out.cancelWriting();
        if (!copy.restartNeeded() || !copy.error().isEmpty()) {
            // A copy that failed says why; the writer only saw a short read.
            ErrorText = copy.error().isEmpty() ? writer.errorString() : copy.error();
            break;
        }
    }
    for (std::future<void>& r : removals)
        r.wait();
    return ok;
}

bool ArchiveService::MakeArchive(const QString& Path)
{
    // An archive already at Path stays until the new one is whole (WriteArchive renames over it).
    ErrorText.clear();
    // An empty path would be the working folder; a folder that is gone has nothing to copy.
    const QFileInfo data(Form1Ref.DataDir);
    if (Form1Ref.DataDir.isEmpty() || !data.isDir() || !data.isReadable()) {
        ErrorText = QStringLiteral("Folderul de date %1 nu exista sau nu poate fi citit!\rSalvarea nu s-a facut.")
                        .arg(QDir::toNativeSeparators(Form1Ref.DataDir));
        message(QStringLiteral("Salvare"), ErrorText, ServiceUi::mtError);
        return false;
    }
    setEnabled(false);
    progress().show(QStringLiteral("Pregatesc datele..."));
    pump();
    pump();
    CopyToTempFolder(Form1Ref.DataDir, CopyFolder);
    progress().hide();
    setEnabled(true);
    pump();
    if (CopyFolder.isEmpty()) {
        message(QStringLiteral("Salvare"), m_noSpace ? ErrorText : QStringLiteral("Nu pot scrie pe harddisk!!"),
                ServiceUi::mtError);
        return false;
    }
    // Nothing but index files: nothing to archive, as with no file at all.
    if (!m_copy || m_copy->count() == 0) {
        m_copy.reset();
        TForm1Routines::DeleteTree(CopyFolder, false);
        return false;
    }
    progress().show(QStringLiteral("Salvez datele..."));
    setEnabled(false);
    pump();
    const bool result = WriteArchive(Path);
    const QString copyError = m_copy ? m_copy->error() : QString();
    const QString copyNotice = m_copy ? m_copy->notice() : QString();
    // A failed write stops the copy still under way.
    m_copy.reset();
    TForm1Routines::DeleteTree(CopyFolder, false);
    progress().hide();
    setEnabled(true);
    if (!copyError.isEmpty()) {
        // As when the copy is taken before the archive: told here, and no copy is left.
        ErrorText = copyError;
        CopyFolder.clear();
        message(QStringLiteral("Salvare"), QStringLiteral("Nu pot scrie pe harddisk!!"), ServiceUi::mtError);
        return false;
    }
    // The backup went on; what it found on the way is told, whoever asked for it.
    if (result && !copyNotice.isEmpty())
        message(QStringLiteral("Salvare"), copyNotice, ServiceUi::mtWarning);
    return result;
}

bool ArchiveService::UnpackArchive(const QString& Archive, const QString& Folder)
{
    ErrorText.clear();
    m_refusal.clear();
    QFile in(Archive);
    if (!in.open(QIODevice::ReadOnly)) {
        ErrorText = QStringLiteral("Nu pot deschide arhiva %1: %2").arg(Archive, in.errorString());
        return true;
    }
    // Read through once first: what it holds and how much it writes are known before any byte is.
    const BackupArchive::Catalog catalog = BackupArchive::scan(in, ReadBlock);
    const qint64 needed = BackupArchive::spaceNeeded(catalog.total);
    const qint64 available = BackupArchive::freeSpace(Folder);
    if (catalog.refusal.isEmpty() && available >= 0 && available < needed)
        m_refusal = QStringLiteral("Nu este destul spatiu pe disc pentru a desface salvarea: sunt necesari %1 MB, "
                                   "sunt liberi %2 MB.").arg((needed + (1 << 20) - 1) >> 20).arg(available >> 20);
    else
        m_refusal = catalog.refusal;
    if (!m_refusal.isEmpty() || !in.seek(0)) {
        ErrorText = m_refusal.isEmpty() ? in.errorString() : m_refusal;
        return true;
    }
    BackupArchive::Reader reader(in, ReadBlock);
    qint32 count = 0;
    if (!reader.readCount(count)) {
        ErrorText = reader.errorString();
        return true;
    }
    setBar(count, 0);
    for (qint32 i = 1; i <= count; ++i) {
        setBar(count, i);
        pump();
        QByteArray raw;
        qint32 size = 0;
        if (!reader.readHeader(raw, size)) {
            ErrorText = reader.errorString();
            return true;
        }
        const QString name = BackupArchive::decodeName(raw);
        // The entry read through before, at the same place: the archive did not change since.
        if (name.isEmpty() || name != catalog.name(i - 1) || dbf::isEngineFile(name)) {
            ErrorText = QStringLiteral("Nume de fisier nepermis in arhiva.");
            return true;
        }
        QFile out(joinPath(Folder, name));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            ErrorText = writeerror::text(QStringLiteral("Nu pot crea fisierul"), out.fileName(), writeerror::last());
            return true;
        }
        // A damaged entry keeps what was written of it, and nothing after it is read. What
        // stayed in the file's buffer is written out here: a disk that fills then is a failure.
        const bool ok = reader.readData(&out, size);
        const bool flushed = !ok || out.flush();
        const int error = writeerror::last();
        out.close();
        pump();
        if (!ok) {
            ErrorText = reader.errorString();
            return true;
        }
        if (!flushed) {
            ErrorText = writeerror::text(QStringLiteral("Nu pot scrie fisierul"), out.fileName(), error);
            return true;
        }
    }
    return false;
}

bool ArchiveService::OpenArchive(const QString& Archive, const QString& Folder)
{
    progress().show(QStringLiteral("Deschid baza de date..."));
    setWaitCursor(true);
    const bool failed = UnpackArchive(Archive, Folder);
    setWaitCursor(false);
    progress().hide();
    return !failed;
}

QString ArchiveService::StageDataFiles()
{
    try {
        // A register an earlier switch set aside goes where the previous files are kept, never
        // away; the start does the same.
        dbf::keepAside(Form1Ref.DataDir, joinPath(Form1Ref.ProgDir, QStringLiteral("DataBAK")));
        return dbf::prepareSwitch(Form1Ref.DataDir);
    } catch (const dbf::Error& e) {
        ErrorText = e.message();
        return QString();
    }
}

bool ArchiveService::SwitchDataFiles(bool KeepOld, bool& Undone, const QString& What)
{
    Notice.clear();
    const QString dataDir = Form1Ref.DataDir;
    const QString staging = dbf::switchStagingFolder(dataDir);
    const QString bak = joinPath(Form1Ref.ProgDir, QStringLiteral("DataBAK"));
    Undone = true;
    // The place for the old files is made before anything moves.
    if (KeepOld && (filetree::isLink(bak) || !QDir().mkpath(bak) || !filetree::isRealFolder(bak))) {
        ErrorText = QStringLiteral("Nu pot crea dosarul ") + QDir::toNativeSeparators(bak);
        dbf::discardSwitch(dataDir);
        return false;
    }
    pump();
    // Every file of the data folder goes aside. Of its empty files only one named like an
    // incoming file, whatever its letter case, gives way to it, as it would on the clerks'
    // machines: two names differing in case only would leave the table lookup to chance.
    QStringList outgoing;
    if (ListFiles(dataDir))
        for (const QString& f : std::as_const(FileList))
            outgoing << QFileInfo(f).fileName();
    const QStringList incoming = QDir(staging).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& fi : QDir(dataDir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (fi.size() != 0 || dbf::isEngineFile(fi.fileName()))
            continue;
        for (const QString& name : incoming)
            if (name.compare(fi.fileName(), Qt::CaseInsensitive) == 0 && !dbf::isEngineFile(name))
                outgoing << fi.fileName();
    }
    bool committed = false;
    try {
        dbf::switchFiles(dataDir, outgoing, What, &committed);
    } catch (const dbf::Error& e) {
        ErrorText = e.message();
        Undone = !committed;
        if (!committed)
            dbf::discardSwitch(dataDir);
        sql::Database::instance().reset();
        return false;
    }
    sql::Database::instance().reset();   // the folder's files were replaced wholesale
    // The previous files wait in DataBAK until the next replacement; empty ones are dropped.
    // Those that cannot go there stay aside, and the clerk is told where.
    try {
        if (KeepOld)
            dbf::keepAside(dataDir, bak);
        else
            dbf::dropAside(dataDir);
    } catch (const dbf::Error& e) {
        Notice = e.message();
    }
    dbf::discardSwitch(dataDir);
    return true;
}

bool ArchiveService::ReplaceDataFiles(const QStringList& Incoming, bool& Undone)
{
    Undone = true;
    try {
        const dbf::FolderLock lock(Form1Ref.DataDir);
        const QString staging = StageDataFiles();
        if (staging.isEmpty())
            return false;
        for (const QString& f : Incoming) {
            if (!QFile::copy(f, joinPath(staging, QFileInfo(f).fileName()))) {
                ErrorText = QStringLiteral("Nu pot copia fisierul ") + QDir::toNativeSeparators(f);
                dbf::discardSwitch(Form1Ref.DataDir);
                return false;
            }
            pump();
        }
        return SwitchDataFiles(true, Undone, QStringLiteral("inlocuirea fisierelor registrului"));
    } catch (const dbf::Error& e) {
        ErrorText = e.message();
        return false;
    }
}

bool ArchiveService::RestoreArchive(const QString& Archive)
{
    // No other writer may change the data folder while its files are replaced, and a
    // transaction another writer left open must not be overwritten.
    std::optional<dbf::FolderLock> lock;
    try {
        lock.emplace(Form1Ref.DataDir);
        if (QFileInfo(joinPath(Form1Ref.DataDir, QString::fromLatin1(dbf::kJournalFileName))).size() > 16)
            throw dbf::Error(dbf::Error::Locked, QStringLiteral("Baza de date este folosita de alt calculator!"));
    } catch (const dbf::Error& e) {
        message(QStringLiteral("Restaurare date"), QStringLiteral("Restaurare esuata!\r") + e.message(), ServiceUi::mtError);
        return false;
    }
    // Unpacked beside the tables, on their disk: the switch then moves every file by a rename.
    const QString temp = StageDataFiles();
    if (temp.isEmpty()) {
        message(QStringLiteral("Incarcare date"),
                QStringLiteral("\rNu pot scrie pe harddisk!") + (ErrorText.isEmpty() ? QString() : QStringLiteral("\r") + ErrorText),
                ServiceUi::mtError);
        return false;
    }
    progress().begin(QStringLiteral("Desfac baza de date..."));

    bool result = false;
    const bool failed = UnpackArchive(Archive, temp);
    if (failed || !ListFiles(temp)) {
        dbf::discardSwitch(Form1Ref.DataDir);
        message(QStringLiteral("Restaurare date"),
                QStringLiteral("Restaurare esuata!") + (m_refusal.isEmpty() ? QString() : QStringLiteral("\r") + m_refusal),
                ServiceUi::mtError);
    } else {
        bool undone = true;
        if (SwitchDataFiles(true, undone,
                            QStringLiteral("restaurarea datelor din salvarea ") + QDir::toNativeSeparators(Archive))) {
            message(QStringLiteral("Informatie"),
                    QStringLiteral("Restaurare incheiata cu succes !\r\nVa rog sa porniti programul din nou !") +
                        (Notice.isEmpty() ? QString() : QStringLiteral("\r") + Notice),
                    Notice.isEmpty() ? ServiceUi::mtInformation : ServiceUi::mtWarning);
            RestartNeeded = true;
            result = true;
        } else {
            QString text = QStringLiteral("Restaurare esuata!\r") + ErrorText;
            text += undone ? QStringLiteral("\rDatele curente au ramas neschimbate.")
                           : QStringLiteral("\rInlocuirea fisierelor se va incheia la urmatoarea pornire a programului.");
            message(QStringLiteral("Restaurare date"), text, ServiceUi::mtError);
        }
    }
    progress().end();
    return result;
}
