#include "core/datarepair.h"

#include "platform/dbf/dbf.h"
#include "platform/dbf/folderswitch.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace datarepair {

namespace {

// Left by a process that died while it wrote them; none is in use while the lock is held (the
// engine makes its temporary tables under the lock, the settings are written under it).
void sweep(const QString& dataDir)
{
    static const QRegularExpression debris(QStringLiteral("^(\\..+\\.\\d+\\.\\d+\\.tmp|HOLVIK\\.set\\.[A-Za-z0-9]{6})$"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (const QFileInfo& fi : QDir(dataDir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        if (debris.match(fi.fileName()).hasMatch())
            QFile::remove(fi.filePath());
}

} // namespace

QStringList RepairDataFolder(const QString& DataDir, const QDateTime& Now)
{
    QStringList notes;
    const dbf::FolderLock lock(DataDir);
    dbf::recoverSwitch(DataDir);
    sweep(DataDir);
    const QString log = DataDir + QStringLiteral("/Log.dbf");
    if (!dbf::tableFileExists(log))
        return notes;
    const QString file = dbf::resolveTableFile(log);
    try {
        dbf::Table::open(file);
    } catch (const dbf::Error& e) {
        if (e.kind() != dbf::Error::Damaged)
            throw;
        const QString aside = DataDir + QStringLiteral("/LogDeteriorat_") + Now.toString(QStringLiteral("ddMMyyyy_HHmmss")) +
                              QStringLiteral(".dbf");
        sql::Database::instance().reset();
        if (!QFile::rename(file, aside))
            throw dbf::Error(dbf::Error::Io,
                             e.message() + QStringLiteral("\rNu il pot pune deoparte in ") + QDir::toNativeSeparators(aside),
                             file);
        notes << e.message() + QStringLiteral("\rIstoricul modificarilor a fost pus deoparte in\r") +
                     QDir::toNativeSeparators(aside) + QStringLiteral("\rsi se incepe unul nou.");
    }
    return notes;
}

} // namespace datarepair
