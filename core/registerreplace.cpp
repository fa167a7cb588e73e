#include "core/registerreplace.h"

#include "core/actionlog.h"
#include "core/archiveservice.h"
#include "core/closing.h"
#include "core/routines.h"
#include "core/tablecreation.h"
#include "platform/serviceui/serviceui.h"
#include "platform/dbf/folderswitch.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"
#include "platform/workbook/sheetsource.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace {

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

RegisterReplace::RegisterReplace(TForm1Log& Log, TForm1Routines& Routines, TForm1Tables& Tables,
                                 ArchiveService& Archives)
    : X(Routines), m_log(Log), m_routines(Routines), m_tables(Tables), m_archives(Archives)
{
}

quint16 RegisterReplace::message(const QString& Text, quint8 Kind, quint16 Buttons)
{
    return serviceui::current().ask(Title, Text, Kind, Buttons);
}

void RegisterReplace::Fail(const QString& Text)
{
    throw Failure(Text);
}

bool RegisterReplace::OpenSheet(const QString& File)
{
    try {
        if (X.OpenSheet(File))
            return true;
        message(QStringLiteral("\rNu pot deschide fisierul\r") + native(File), ServiceUi::mtError, ServiceUi::mbOK);
    } catch (const std::exception& e) {
        message(QStringLiteral("\r") + QString::fromUtf8(e.what()), ServiceUi::mtError, ServiceUi::mbOK);
    }
    return false;
}

int RegisterReplace::FindDataRow(int FirstRow, const std::function<bool(int)>& IsData)
{
    // Both read once: a workbook counts them over every row.
    const int last = X.LastRow(), lastCol = X.LastCol();
    for (int r = std::max(1, FirstRow); r <= last; ++r) {
        if (IsData) {
            if (IsData(r)) return r;
            continue;
        }
        for (int c = 1; c <= lastCol; ++c)
            if (!X.GetText(r, c).trimmed().isEmpty()) return r;
    }
    message(QStringLiteral("\rFisierul nu contine date de importat!"), ServiceUi::mtError, ServiceUi::mbOK);
    return 0;
}

bool RegisterReplace::Run(const std::function<void()>& Body)
{
    ArchiveFile.clear();
    FailureText.clear();
    const QString dataDir = m_routines.DataDir;
    if (message(QStringLiteral("\rTot registrul din folderul de date\r%1\rva fi inlocuit cu datele din fisierul\r%2\r"
                               "Registrul actual se salveaza inainte intr-o arhiva automata.\rContinuati?")
                    .arg(native(dataDir), native(X.Sheet.fileName())),
                ServiceUi::mtConfirmation, ServiceUi::mbYesNo) != ServiceUi::mrYes)
        return false;

    // No other writer may change the folder between its archive and the end of the import.
    std::optional<dbf::FolderLock> lock;
    try {
        lock.emplace(dataDir);
    } catch (const std::exception& e) {
        message(QStringLiteral("\r") + QString::fromUtf8(e.what()), ServiceUi::mtError, ServiceUi::mbOK);
        return false;
    }

    const QString folder = mainexit::BackupFolderOn(BackupFolderText)
                               ? QDir::fromNativeSeparators(BackupFolderText)
                               : m_routines.ProgDir;
    QString why;
    bool archived = QDir().mkpath(folder);
    if (archived) {
        ArchiveFile = mainexit::AutoBackupName(folder, m_log.Now().date());
        archived = mainexit::SaveArchive(m_archives, m_routines, ArchiveFile, true, &why);
    }
    if (!archived) {
        message(QStringLiteral("\rNu pot face salvarea automata a registrului in\r%1\r%2\rRegistrul a ramas neschimbat.")
                    .arg(native(ArchiveFile.isEmpty() ? folder : ArchiveFile), why),
                ServiceUi::mtError, ServiceUi::mbOK);
        ArchiveFile.clear();
        return false;
    }

    serviceui::current().begin(QStringLiteral("Pregatesc locul..."));
    // The new register is built beside the old one, which stays whole until one switch puts
    // the new one in its place: a failure, or a process that dies, leaves the old register.
    const QString staging = m_archives.StageDataFiles();
    bool kept = true;   // the old register stands whole
    if (staging.isEmpty()) {
        FailureText = m_archives.ErrorText;
    } else {
        try {
            m_routines.DataDir = staging;
            sql::Database::instance().reset();
            m_tables.CreateTables();
            if (LoadSettings) LoadSettings();
            m_log.WriteIndexText(QStringLiteral("IDVOL"), QStringLiteral("1"));
            m_log.WriteIndexText(QStringLiteral("IDID"), QStringLiteral("1"));
            // Raised as a start raises them, so that each new identifier is not a disk sync:
            // the switch syncs every staged file before its commit point, and a power cut
            // before that loses the staging folder, counters and all.
            m_log.SyncCounters();
            dbf::Transaction transaction(staging);
            Body();
            transaction.commit();
        } catch (const std::exception& e) {
            FailureText = QString::fromUtf8(e.what());
        } catch (...) {
            FailureText = QStringLiteral("Eroare necunoscuta.");
        }
        m_routines.DataDir = dataDir;
        sql::Database::instance().reset();
        if (FailureText.isEmpty() &&
            !m_archives.SwitchDataFiles(false, kept, QStringLiteral("importul registrului din ") + native(X.Sheet.fileName())))
            FailureText = m_archives.ErrorText;
        if (!FailureText.isEmpty() && kept)
            dbf::discardSwitch(dataDir);
    }
    serviceui::current().end();
    if (FailureText.isEmpty())
        return true;
    // The settings window showed the new register's settings while it was built.
    if (LoadSettings && !staging.isEmpty()) LoadSettings();

    message(QStringLiteral("\rImportul nu a reusit:\r") + FailureText +
                (kept ? QStringLiteral("\rRegistrul anterior a ramas neschimbat.")
                      : QStringLiteral("\rInlocuirea registrului se va incheia la urmatoarea pornire a programului.")) +
                QStringLiteral("\rSalvarea automata facuta inainte este\r") + native(ArchiveFile),
            ServiceUi::mtError, ServiceUi::mbOK);
    return false;
}
