#include "core/registerreplace.h"

#include "core/actionlog.h"
#include "core/archiveservice.h"
#include "core/closing.h"
#include "core/mainwindow.h"
#include "core/messagewindow.h"
#include "core/progresswindow.h"
#include "core/routines.h"
#include "core/settingswindow.h"
#include "core/tablecreation.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"
#include "platform/workbook/sheetsource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>

#include <optional>

namespace {

TForm1Tables& tablesOf(TForm3& main)
{
    // The start-up window carries every role; the main window keeps it as its log.
    auto* tables = dynamic_cast<TForm1Tables*>(&main.log());
    if (!tables)
        throw std::logic_error("the main window's roles do not create tables");
    return *tables;
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Every file of the data folder but the engine's own: the writers' lock held here lives in one.
void clearData(const QString& folder)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& fi : entries) {
        if ((fi.isSymLink() || !fi.isDir()) && !dbf::isEngineFile(fi.fileName())
            && !QFile::remove(fi.filePath()))
            throw std::runtime_error(QStringLiteral("Nu pot sterge fisierul %1").arg(native(fi.filePath())).toStdString());
    }
}


} // namespace

RegisterReplace::RegisterReplace(TForm1Log& Log, TForm1Routines& Routines, TForm1Tables& Tables,
                                 ArchiveService& Archives)
    : X(Routines), m_log(Log), m_routines(Routines), m_tables(Tables), m_archives(Archives)
{
}

RegisterReplace::RegisterReplace(TForm3& Main)
    : RegisterReplace(Main.log(), Main.routines(), tablesOf(Main), *Main.BackupArchives())
{
    TForm4* settings = Main.SettingsWindow();
    BackupFolderText = settings->CaleSalvari->text().trimmed();
    LoadSettings = [settings] { settings->LoadSettings(); };
}

quint16 RegisterReplace::message(const QString& Text, quint8 Kind, quint16 Buttons)
{
    return TErori::Instance().Mesaj(Title, Text, Kind, Buttons);
}

void RegisterReplace::Fail(const QString& Text)
{
    throw Failure(Text);
}

bool RegisterReplace::OpenSheet(const QString& File)
{
    try {
        if (X.OpenTemplate(File, false))
            return true;
        message(QStringLiteral("\rNu pot deschide fisierul\r") + native(File), TErori::mtError, TErori::mbOK);
    } catch (const std::exception& e) {
        message(QStringLiteral("\r") + QString::fromUtf8(e.what()), TErori::mtError, TErori::mbOK);
    }
    return false;
}

int RegisterReplace::FindDataRow(int FirstRow, const std::function<bool(int)>& IsData)
{
    const int last = X.LastRow();
    for (int r = std::max(1, FirstRow); r <= last; ++r) {
        if (IsData) {
            if (IsData(r)) return r;
            continue;
        }
        for (int c = 1; c <= X.LastCol(); ++c)
            if (!X.GetText(r, c).trimmed().isEmpty()) return r;
    }
    message(QStringLiteral("\rFisierul nu contine date de importat!"), TErori::mtError, TErori::mbOK);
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
                TErori::mtConfirmation, TErori::mbYesNo) != TErori::mrYes)
        return false;

    // No other writer may change the folder between its archive and the end of the import.
    std::optional<dbf::FolderLock> lock;
    try {
        lock.emplace(dataDir);
    } catch (const std::exception& e) {
        message(QStringLiteral("\r") + QString::fromUtf8(e.what()), TErori::mtError, TErori::mbOK);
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
                TErori::mtError, TErori::mbOK);
        ArchiveFile.clear();
        return false;
    }

    TContor& contor = TContor::Instance();
    contor.Descr->setText(QStringLiteral("Pregatesc locul..."));
    contor.Bar->setValue(0);
    contor.Start();
    QCoreApplication::processEvents();
    try {
        clearData(dataDir);
        sql::Database::instance().reset();   // the folder's files were replaced wholesale
        m_tables.CreateTables();
        if (LoadSettings) LoadSettings();
        m_log.WriteIndexText(QStringLiteral("IDVOL"), QStringLiteral("1"));
        m_log.WriteIndexText(QStringLiteral("IDID"), QStringLiteral("1"));
        dbf::Transaction transaction(dataDir);
        Body();
        transaction.commit();
    } catch (const std::exception& e) {
        FailureText = QString::fromUtf8(e.what());
    } catch (...) {
        FailureText = QStringLiteral("Eroare necunoscuta.");
    }
    contor.Stop();
    if (FailureText.isEmpty())
        return true;

    QString text = QStringLiteral("\rImportul nu a reusit:\r") + FailureText;
    if (putBack(why)) {
        text += QStringLiteral("\rRegistrul anterior a fost pus la loc din arhiva\r") + native(ArchiveFile);
    } else {
        text += QStringLiteral("\rRegistrul anterior nu a putut fi pus la loc (%1).\r"
                               "Il gasiti in arhiva\r%2\rIncarcati-o din Salvare/Incarcare date.")
                    .arg(why, native(ArchiveFile));
    }
    if (LoadSettings) LoadSettings();
    message(text, TErori::mtError, TErori::mbOK);
    return false;
}

bool RegisterReplace::putBack(QString& why)
{
    // Unpacked beside first: the folder is replaced only by a whole copy of the archive.
    const QString temp = m_routines.NewTempFolder(QStringLiteral("DUV"));
    if (temp.isEmpty()) {
        why = QStringLiteral("nu pot scrie pe harddisk");
        return false;
    }
    bool ok = !m_archives.UnpackArchive(ArchiveFile, temp) && m_archives.ListFiles(temp);
    if (!ok) {
        why = m_archives.ErrorText;
    } else {
        bool undone = true;
        ok = m_archives.ReplaceDataFiles(m_archives.FileList, undone);
        if (!ok) why = QStringLiteral("nu pot inlocui fisierele folderului de date");
    }
    TForm1Routines::DeleteTree(temp, false);
    sql::Database::instance().reset();
    return ok;
}
