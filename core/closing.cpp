/*
 * Decides which question the closing window asks, and carries out the checked saving and the
 * clean-up that go with closing. SaveArchive builds the archive in a temporary file, optionally
 * has ArchiveMatchesFolder unpack and compare it, then moves it to its target and hashes it again.
 * A work folder that could not be saved is marked by a note file, and DeleteWorkFolders looks for
 * that note before it deletes anything. Failures are reported through a false result and an
 * optional text for the operator.
 */
#include "core/closing.h"

#include "core/routines.h"
#include "core/archiveservice.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

namespace mainexit {

namespace {

// A digest comes back even when the file could not be read, so the result means something only
// when ok is true.
QByteArray fileHash(const QString& path, bool* ok)
{
    QFile f(path);
    QCryptographicHash h(QCryptographicHash::Sha256);
    *ok = f.open(QIODevice::ReadOnly) && h.addData(&f);
    return h.result();
}

// The files of a folder a backup takes, by name.
QMap<QString, QString> backupFiles(const QString& folder)
{
    // The map sorts by name, so the key lists of two folders can be compared directly although the
    // listing itself is unsorted.
    QMap<QString, QString> out;
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& fi : entries) {
        if (fi.size() == 0 || dbf::isEngineFile(fi.fileName()))
            continue;
        // The backup detaches each table from its index and leaves the index file out, and so
        // the look-up indexes the engine keeps beside the tables.
        if (fi.suffix().compare(QLatin1String("mdx"), Qt::CaseInsensitive) == 0
            || sql::Database::isIndexFile(fi.fileName()))
            continue;
        out.insert(fi.fileName(), fi.filePath());
    }
    return out;
}

// Reads both files in step, 256 KiB at a time, so memory use does not grow with the size of the
// table.
bool sameContent(const QString& original, const QString& unpacked)
{
    QFile a(original), b(unpacked);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return false;
    const bool table = QFileInfo(original).suffix().compare(QLatin1String("dbf"), Qt::CaseInsensitive) == 0;
    // Position in the file of the current block's first byte. With full blocks it runs 0, 262144,
    // 524288, so byte 28 is met in the first block alone. The flag is forgiven in one direction: x
    // is changed only when the unpacked byte is 0, and any other difference there still counts.
    qint64 offset = 0;
    for (;;) {
        QByteArray x = a.read(256 * 1024);
        QByteArray y = b.read(256 * 1024);
        if (x.size() != y.size())
            return false;
        if (x.isEmpty())
            return true;
        // Byte 28 of a table is its index flag, cleared in the archive.
        if (table && offset <= 28 && offset + x.size() > 28 && y[28 - offset] == 0)
            x[28 - offset] = 0;
        if (x != y)
            return false;
        offset += x.size();
    }
}

void setWhy(QString* why, const QString& text)
{
    if (why)
        *why = text;
}

} // namespace

bool BackupFolderSet(const QString& folderText)
{
    const QString t = folderText.trimmed();
    return !t.isEmpty() && t != QLatin1String("-");
}

bool BackupFolderOn(const QString& folderText)
{
    return BackupFolderSet(folderText)
        && QFileInfo(QDir::fromNativeSeparators(folderText.trimmed())).isDir();
}

// The order of the tests is the priority: an archive being worked on gives KeepChanges even when
// an automatic-backup folder is set. The two data folders are compared as plain text, so both must
// be spelt the same way to count as equal.
CloseQuestion ChooseQuestion(bool loggedIn, const QString& backupFile, const QString& dataDir,
                             const QString& localDataDir, const QString& backupFolderText)
{
    if (!loggedIn)
        return CloseQuestion::None;
    if (!backupFile.isEmpty())
        return CloseQuestion::KeepChanges;
    if (dataDir == localDataDir && BackupFolderSet(backupFolderText))
        return CloseQuestion::AutoBackup;
    return CloseQuestion::Plain;
}

QString AutoBackupName(const QString& folder, const QDate& day)
{
    const QString stem = folder + QLatin1Char('/') + day.toString(QStringLiteral("ddMMyyyy")) +
                         QLatin1Char('_');
    // Takes the first gap, not the number after the highest: with 05032024_0.zqe and
    // 05032024_2.zqe present, 5 March 2024 gets 05032024_1.zqe. The name is only chosen here,
    // nothing is created.
    for (int n = 0;; ++n) {
        const QString candidate = stem + QString::number(n) + QStringLiteral(".zqe");
        // exists() follows links and is false for one whose target is gone, so the link test is
        // needed to see that such a name is taken.
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
}

// 30.4375 is 365.25 / 12, and the cast drops the fraction. From 1 November 2024 to 2025 there are
// 61 days, 2.004, so 2; a day later 60 days give 1.97, so 1. Past dates give zero or a negative
// number.
int MonthsUntil(const QDate& today, int year)
{
    return int(double(today.daysTo(QDate(year, 1, 1))) / 30.4375);
}

bool ArchiveMatchesFolder(ArchiveService& backup, TForm1Routines& routines, const QString& archive,
                          const QString& folder, QString* why)
{
    const QString temp = routines.NewTempFolder(QStringLiteral("TmpVer"));
    if (temp.isEmpty()) {
        setWhy(why, QStringLiteral("Nu pot crea un dosar temporar."));
        return false;
    }
    bool ok = true;
    // True is taken as failure here, the reverse of MakeArchive in SaveArchive.
    if (backup.UnpackArchive(archive, temp)) {
        setWhy(why, backup.ErrorText);
        ok = false;
    } else {
        const QMap<QString, QString> mine = backupFiles(folder);
        const QMap<QString, QString> theirs = backupFiles(temp);
        // Equal key lists guarantee that each name looked up in theirs below is present.
        if (mine.keys() != theirs.keys()) {
            setWhy(why, QStringLiteral("Arhiva nu cuprinde aceleasi fisiere ca datele."));
            ok = false;
        }
        // Stops at the first file that differs, so why names that one.
        for (auto it = mine.cbegin(); ok && it != mine.cend(); ++it) {
            if (!sameContent(it.value(), theirs.value(it.key()))) {
                setWhy(why, QStringLiteral("Fisierul %1 difera in arhiva.").arg(it.key()));
                ok = false;
            }
        }
    }
    // Every outcome after the folder was made passes through here, so the unpacked copy is removed
    // on a mismatch too.
    TForm1Routines::DeleteTree(temp, false);
    return ok;
}

bool SaveArchive(ArchiveService& backup, TForm1Routines& routines, const QString& target, bool verify,
                 QString* why)
{
    const QString temp = routines.UniqueTempFile(QStringLiteral("TmpSv"), QStringLiteral(".sav"));
    if (temp.isEmpty()) {
        setWhy(why, QStringLiteral("Nu pot crea un fisier temporar."));
        return false;
    }
    // For failures up to and including the move, while the temporary file may still exist.
    auto fail = [&](const QString& text) {
        QFile::remove(temp);
        setWhy(why, text);
        return false;
    };
    if (!backup.MakeArchive(temp))
        return fail(backup.ErrorText);
    QByteArray made;
    if (verify) {
        QString reason;
        if (!ArchiveMatchesFolder(backup, routines, temp, routines.DataDir, &reason))
            return fail(reason);
        bool read = false;
        // Hashed before the move, to have something to hold the file at target against afterwards.
        made = fileHash(temp, &read);
        if (!read)
            return fail(QStringLiteral("Nu pot citi arhiva %1.").arg(temp));
    }
    QString moveWhy;
    if (!TForm1Routines::MoveFile(temp, target, &moveWhy))
        return fail(moveWhy);
    if (verify) {
        bool read = false;
        // fileHash sets read before the right side of || tests it; with the operands swapped, read
        // would still be false and the check would always fail.
        if (fileHash(target, &read) != made || !read) {
            setWhy(why, QStringLiteral("Arhiva %1 nu a fost scrisa corect.").arg(QDir::toNativeSeparators(target)));
            return false;
        }
    }
    return true;
}

// The note's existence is the whole mark; IsKept does not read the text, which is for the
// operator.
void MarkKept(const QString& workFolder, const QString& archive)
{
    QFile note(workFolder + QLatin1Char('/') + QLatin1String(KeptNote));
    if (note.open(QIODevice::WriteOnly | QIODevice::Truncate))
        note.write((QStringLiteral("Modificarile din dosarul Data nu au putut fi scrise in salvarea\r\n") +
                    QDir::toNativeSeparators(archive) + QStringLiteral("\r\n"))
                       .toUtf8());
}

bool IsKept(const QString& workFolder)
{
    return QFileInfo::exists(workFolder + QLatin1Char('/') + QLatin1String(KeptNote));
}

void DeleteWorkFolders(const QString& folder)
{
    const QFileInfo fi(folder);
    // A link is refused, so the contents of the folder it points to are not deleted.
    if (!fi.isDir() || fi.isSymLink())
        return;
    bool keep = false;
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& e : entries) {
        // Only direct subfolders are checked for the note, and one kept subfolder is enough to
        // spare the parent.
        if (e.isDir() && !e.isSymLink() && IsKept(e.filePath())) {
            keep = true;
            continue;
        }
        // A link to a folder goes to the other branch, which removes it as a single entry instead
        // of walking what lies behind it.
        if (e.isDir() && !e.isSymLink())
            TForm1Routines::DeleteTree(e.filePath(), false);
        else
            QFile::remove(e.filePath());
    }
    if (!keep)
        TForm1Routines::DeleteTree(folder, false);
}

} // namespace mainexit
