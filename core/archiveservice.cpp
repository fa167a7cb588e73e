#include "core/archiveservice.h"

#include "platform/dbf/folderswitch.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"

#include <future>
#include <memory>
#include <optional>

#include "core/progresswindow.h"
#include "core/messagewindow.h"
#include "core/routines.h"
#include "core/backuparchive.h"
#include "core/foldercopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QSaveFile>
#include <QSet>
#include <QThread>

ArchiveService* ProgramArchives = nullptr;

namespace {

TContor& progress()
{
    return TContor::Instance();
}

void setBar(int maximum, int position)
{
    progress().Bar->setMaximum(maximum);
    progress().Bar->setValue(position);
}

void message(const QString& title, const QString& text, quint8 kind)
{
    TErori::Instance().Mesaj(title, text, kind, TErori::mbOK);
}

void pump()
{
    QCoreApplication::processEvents();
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
        Window->setEnabled(on);
}

void ArchiveService::setCursor(Qt::CursorShape shape)
{
    if (Window)
        Window->setCursor(shape);
}

void ArchiveService::unsetCursor()
{
    if (Window)
        Window->unsetCursor();
}

bool ArchiveService::ListFiles(const QString& Folder)
{
    FileList.clear();
    const QFileInfoList entries = QDir(Folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& fi : entries) {
        // The engine's lock file and rollback journal belong to the folder, not to its data;
        // the tables' index files are made again from the tables.
        if (fi.isFile() && fi.size() > 0 && !dbf::isEngineFile(fi.fileName()) && !sql::Database::isIndexFile(fi.fileName()))
            FileList << joinPath(Folder, fi.fileName());
    }
    return !FileList.isEmpty();
}

void ArchiveService::ClearFolder(const QString& Folder)
{
    if (Folder.isEmpty())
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
    if (temp.isEmpty() || !ListFiles(Folder))
        return;
    // Checked before the lock is taken: a copy that fills the disk half-way would only have
    // kept the other machines waiting for nothing.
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
    // No writer may be half-way through a transaction while the copy is taken. The lock goes
    // as soon as the copy is whole: the compression works on the copy, and writers on other
    // machines wait for the copy only.
    std::unique_ptr<dbf::FolderLock> lock;
    try {
        lock = std::make_unique<dbf::FolderLock>(Folder);
    } catch (const dbf::Error& e) {
        ErrorText = e.message();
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
    std::vector<FolderCopy::File> files;
    for (const QString& src : std::as_const(FileList)) {
        const QFileInfo fi(src);
        if (indexes.contains(fi.fileName().toUpper()))
            continue;
        // Sizes taken under the lock do not change until the copy is whole.
        FolderCopy::File f;
        f.source = src;
        f.copy = joinPath(temp, fi.fileName());
        f.size = QFileInfo(src).size();
        f.table = fi.suffix().toUpper() == QLatin1String("DBF");
        if (f.size > 0)
            files.push_back(f);
    }
    m_copy = std::make_unique<FolderCopy>(std::move(files), std::move(lock));
    Copy = temp;
}

bool ArchiveService::WriteArchive(const QString& Path)
{
    ErrorText.clear();
    if (!m_copy || m_copy->files().empty())
        return true;
    const std::vector<FolderCopy::File>& files = m_copy->files();
    const qsizetype count = qsizetype(files.size());

    // Written beside Path and renamed over it only when whole.
    QSaveFile out(Path);
    if (!out.open(QIODevice::WriteOnly)) {
        ErrorText = QStringLiteral("Nu pot crea arhiva %1: %2").arg(Path, out.errorString());
        return false;
    }
    BackupArchive::Writer writer(out);
    writer.setThreads(Threads > 0 ? Threads : QThread::idealThreadCount());
    // The event loop runs a few times a second while large files compress: running it after
    // every chunk repaints the progress window thousands of times and costs more than the work.
    QElapsedTimer sincePump;
    sincePump.start();
    const auto now = [&sincePump] {
        if (sincePump.elapsed() >= 100) {
            pump();
            sincePump.restart();
        }
    };
    writer.setOnChunk(now);
    std::vector<std::future<void>> removals;
    setBar(int(count), 0);
    bool ok = writer.writeCount(qint32(count));
    for (qsizetype i = 0; ok && i < count; ++i) {
        setBar(int(count), int(i));
        pump();
        const QString bare = QFileInfo(files[size_t(i)].source).fileName();
        const QByteArray name = BackupArchive::encodeName(bare);
        if (name.isEmpty()) {
            ErrorText = QStringLiteral("Numele fisierului %1 nu poate fi scris in arhiva.").arg(bare);
            out.cancelWriting();
            return false;
        }
        {
            // Each file is compressed while it is still being copied.
            FolderCopy::Reader src(*m_copy, int(i), now);
            ok = writer.writeEntry(name, src, files[size_t(i)].size);
        }
        // Read whole: gone before its pages are written out to the disk, which would hold up
        // the archive's own sync. Removed beside the writing: dropping the cached pages of a
        // large copy takes long enough to leave the compressing threads without work.
        if (ok)
            removals.push_back(std::async(std::launch::async, [copy = files[size_t(i)].copy] { QFile::remove(copy); }));
    }
    ok = ok && writer.finish();
    for (std::future<void>& r : removals)
        r.wait();
    if (!ok) {
        // A copy that failed says why; the writer only saw a short read.
        ErrorText = m_copy->error().isEmpty() ? writer.errorString() : m_copy->error();
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        ErrorText = QStringLiteral("Nu pot scrie arhiva %1: %2").arg(Path, out.errorString());
        return false;
    }
    return true;
}

bool ArchiveService::MakeArchive(const QString& Path)
{
    // An archive already at Path stays until the new one is whole (WriteArchive renames over it).
    ErrorText.clear();
    setEnabled(false);
    progress().Descr->setText(QStringLiteral("Pregatesc datele..."));
    progress().show();
    pump();
    pump();
    CopyToTempFolder(Form1Ref.DataDir, CopyFolder);
    progress().hide();
    setEnabled(true);
    pump();
    if (CopyFolder.isEmpty()) {
        message(QStringLiteral("Salvare"), m_noSpace ? ErrorText : QStringLiteral("Nu pot scrie pe harddisk!!"),
                TErori::mtError);
        return false;
    }
    // Every file emptied before the lock was taken: nothing to archive, as with no file at all.
    if (!m_copy || m_copy->files().empty()) {
        m_copy.reset();
        TForm1Routines::DeleteTree(CopyFolder, false);
        return false;
    }
    progress().Descr->setText(QStringLiteral("Salvez datele..."));
    progress().show();
    setEnabled(false);
    pump();
    const bool result = WriteArchive(Path);
    const QString copyError = m_copy ? m_copy->error() : QString();
    // A failed write stops the copy still under way, which lets the folder's lock go.
    m_copy.reset();
    TForm1Routines::DeleteTree(CopyFolder, false);
    progress().hide();
    setEnabled(true);
    if (!copyError.isEmpty()) {
        // As when the copy is taken before the archive: told here, and no copy is left.
        ErrorText = copyError;
        CopyFolder.clear();
        message(QStringLiteral("Salvare"), QStringLiteral("Nu pot scrie pe harddisk!!"), TErori::mtError);
        return false;
    }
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
        if (name.isEmpty() || !catalog.names.contains(name) || dbf::isEngineFile(name)) {
            ErrorText = QStringLiteral("Nume de fisier nepermis in arhiva.");
            return true;
        }
        QFile out(joinPath(Folder, name));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            ErrorText = QStringLiteral("Nu pot crea fisierul %1: %2").arg(out.fileName(), out.errorString());
            return true;
        }
        // A damaged entry keeps what was written of it, and nothing after it is read.
        const bool ok = reader.readData(&out, size);
        out.close();
        pump();
        if (!ok) {
            ErrorText = reader.errorString();
            return true;
        }
    }
    return false;
}

bool ArchiveService::OpenArchive(const QString& Archive, const QString& Folder)
{
    progress().Descr->setText(QStringLiteral("Deschid baza de date..."));
    progress().show();
    setCursor(Qt::WaitCursor);
    const bool failed = UnpackArchive(Archive, Folder);
    unsetCursor();
    progress().hide();
    return !failed;
}

QString ArchiveService::StageDataFiles()
{
    try {
        return dbf::prepareSwitch(Form1Ref.DataDir);
    } catch (const dbf::Error& e) {
        ErrorText = e.message();
        return QString();
    }
}

bool ArchiveService::SwitchDataFiles(bool KeepOld, bool& Undone)
{
    const QString dataDir = Form1Ref.DataDir;
    const QString staging = dbf::switchStagingFolder(dataDir);
    const QString bak = joinPath(Form1Ref.ProgDir, QStringLiteral("DataBAK"));
    Undone = true;
    // The place for the old files is made before anything moves.
    if (KeepOld && (!QDir().mkpath(bak) || !QFileInfo(bak).isDir())) {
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
        dbf::switchFiles(dataDir, outgoing, &committed);
    } catch (const dbf::Error& e) {
        ErrorText = e.message();
        Undone = !committed;
        if (!committed)
            dbf::discardSwitch(dataDir);
        sql::Database::instance().reset();
        return false;
    }
    sql::Database::instance().reset();   // the folder's files were replaced wholesale
    if (KeepOld) {
        // The previous files wait in DataBAK until the next replacement; empty ones are dropped.
        ClearFolder(bak);
        const QString aside = dbf::switchAsideFolder(dataDir);
        for (const QFileInfo& fi : QDir(aside).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
            const QString dest = joinPath(bak, fi.fileName());
            if (fi.size() > 0 && !QFile::rename(fi.filePath(), dest))
                QFile::copy(fi.filePath(), dest);
        }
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
        return SwitchDataFiles(true, Undone);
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
        message(QStringLiteral("Restaurare date"), QStringLiteral("Restaurare esuata!\r") + e.message(), TErori::mtError);
        return false;
    }
    // Unpacked beside the tables, on their disk: the switch then moves every file by a rename.
    const QString temp = StageDataFiles();
    if (temp.isEmpty()) {
        message(QStringLiteral("Incarcare date"), QStringLiteral("\rNu pot scrie pe harddisk!"), TErori::mtError);
        return false;
    }
    progress().Descr->setText(QStringLiteral("Desfac baza de date..."));
    progress().Start();

    bool result = false;
    const bool failed = UnpackArchive(Archive, temp);
    if (failed || !ListFiles(temp)) {
        dbf::discardSwitch(Form1Ref.DataDir);
        message(QStringLiteral("Restaurare date"),
                QStringLiteral("Restaurare esuata!") + (m_refusal.isEmpty() ? QString() : QStringLiteral("\r") + m_refusal),
                TErori::mtError);
    } else {
        bool undone = true;
        if (SwitchDataFiles(true, undone)) {
            message(QStringLiteral("Informatie"),
                    QStringLiteral("Restaurare incheiata cu succes !\r\nVa rog sa porniti programul din nou !"),
                    TErori::mtInformation);
            RestartNeeded = true;
            result = true;
        } else {
            QString text = QStringLiteral("Restaurare esuata!");
            if (!undone)
                text += QStringLiteral("\rInlocuirea fisierelor se va incheia la urmatoarea pornire a programului.");
            message(QStringLiteral("Restaurare date"), text, TErori::mtError);
        }
    }
    progress().Stop();
    return result;
}
