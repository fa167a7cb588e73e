#include "app/shell/startupwindow.h"
#include "platform/ui/lockwait.h"

#include "core/constants.h"
#include "core/datarepair.h"
#include "platform/dbf/filetree.h"
#include "platform/dbf/sysfile.h"
#include "platform/dbf/writeerror.h"
#include "platform/ui/progresswindow.h"
#include "platform/ui/messagewindow.h"
#include "app/shell/mainwindow.h"
#include "app/shell/settingswindow.h"
#include "core/ini.h"
#include "core/closing.h"
#include "core/dbupgrade.h"
#include "platform/ui/qttexts.h"
#include "platform/ui/desktopshell.h"
#include "platform/ui/windowsui.h"
#include "core/archiveservice.h"
#include "platform/dbf/dbf.h"
#include "platform/shell/shell.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLocale>
#include <QStandardPaths>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QShowEvent>
#include <QThread>
#include <QTimer>
#include <QToolTip>

#include "platform/ui/gradientpanel.h"

namespace {

const QLatin1String kActivate("ACTIVATE\n");

// The error a step of the pass ended with, as the operator reads it.
struct StartError {
    QString text;
};

QString trimSeparators(QString path)
{
    path = QDir::cleanPath(QDir::fromNativeSeparators(path));
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

// ---------------------------------------------------------------- the start-up window

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Pornire..."));
    setFixedSize(397, 191);
    setCursor(Qt::WaitCursor);

    Image1 = new GradientPanel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 397, 191);
    Image1->setColors(QColor(0, 64, 128), QColor(200, 220, 240));
    Image1->setDirection(GradientPanel::TopToBottom);

    ProductName = new QLabel(Image1);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    ProductName->setGeometry(12, 40, 373, 80);
    ProductName->setAlignment(Qt::AlignCenter);
    ProductName->setStyleSheet(QStringLiteral("color: white;"));

    Label5 = new QLabel(QStringLiteral("Incarcare date"), Image1);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setGeometry(12, 134, 373, 18);

    Ver1 = new QLabel(Image1);
    Ver1->setObjectName(QStringLiteral("Ver1"));
    Ver1->setGeometry(300, 8, 89, 18);
    Ver1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    Bar1 = new QProgressBar(Image1);
    Bar1->setObjectName(QStringLiteral("Bar1"));
    Bar1->setGeometry(12, 158, 373, 18);
    Bar1->setRange(0, 100);
    Bar1->setValue(0);
    Bar1->setTextVisible(false);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);

    Arguments = QCoreApplication::arguments().mid(1);
    ExePath = QCoreApplication::applicationFilePath();

    if (!Form1)
        Form1 = this;
    FormCreate();
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

QString TForm1::VersionText()
{
    return QString::number(VersionNumber, 'f', 4);
}

void TForm1::FormCreate()
{
    LineSep = QLatin1Char('~');
    DisplayName = QStringLiteral("H.O.LVIK");
    UpdateFile = QStringLiteral("UpHOLVIKC.exe");
    Version = VersionText();
    ProductName->setText(QStringLiteral("<div style='font-size:26pt; font-weight:bold'>%1</div>"
                                        "<div style='font-size:12pt'>Registrul agricol</div>")
                             .arg(DisplayName));
    Ver1->setText(QStringLiteral("ver. %1.%2")
                      .arg(int(VersionNumber))
                      .arg(Build, 4, 10, QLatin1Char('0')));
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        if (const QScreen* s = screen())
            move(s->availableGeometry().center() - rect().center());
        FormShow();
    }
}

void TForm1::FormShow()
{
    Timer1->start();
}

void TForm1::UpgradeDatabase()
{
    const QString label = Label5->text();
    const int position = Bar1->value(), maximum = Bar1->maximum();
    dbupgrade::Options o;
    o.dataDir = DataDir;
    o.keepDir = ProgDir;
    o.backup = [this](QString* why) {
        const QString folder = ProgDir + QStringLiteral("/Actualizare");
        if (!QDir().mkpath(folder))
            return QString();
        const QString target = mainexit::AutoBackupName(folder, Now().date());
        ArchiveService backup(*this);
        backup.Window = this;
        return mainexit::SaveArchive(backup, *this, target, false, why) ? target : QString();
    };
    o.progress = [&](const QString& text, int pos, int max) {
        if (text.isEmpty()) {
            Label5->setText(label);
            Bar1->setMaximum(maximum);
            Bar1->setValue(position);
        } else {
            Label5->setText(text);
            if (max > 0)
                Bar1->setMaximum(max);
            Bar1->setValue(qMin(pos, Bar1->maximum()));
        }
        repaint();
    };
    o.extractTemplates = [this] { ExtractTemplates(); };
    const dbupgrade::Result r = dbupgrade::run(o);
    if (r.outcome == dbupgrade::Result::Refused || r.outcome == dbupgrade::Result::Failed)
        throw StartError{r.message};
    if (!r.notes.isEmpty())
        TErori::Instance().Mesaj(QStringLiteral("Actualizare baza de date"), r.notes.join(QStringLiteral("\r")),
                                 TErori::mtInformation, TErori::mbOK);
}

void TForm1::BringForward()
{
    QWidget* w = QApplication::activeModalWidget();
    if (!w)
        w = (Form3 && Form3->isVisible()) ? static_cast<QWidget*>(Form3) : this;
    if (w->isVisible())
        TSingleInstance::BringForward(w);
}

void TForm1::setStatus(const QString& text)
{
    if (Form3)
        Form3->Panel2->setText(text);
}

void TForm1::Timer1Timer()
{
    Timer1->stop();
    DeleteStaleTemp = true;
    ExitCode = 0;
    try {
        runPass();
    } catch (const StartError& e) {
        failStart(e.text);
    } catch (const sql::SqlError& e) {
        failStart(e.message());
    } catch (const dbf::Error& e) {
        failStart(e.message());
    } catch (const IniWriteError& e) {
        failStart(e.Message());
    } catch (const std::exception& e) {
        failStart(QString::fromUtf8(e.what()));
    }
    cleanUp();
    emit Finished(ExitCode);
}

// An error that ends the start: the splash goes, the operator is told, and the program ends
// after its clean-up.
void TForm1::failStart(const QString& reason)
{
    ExitCode = 1;
    setCursor(Qt::ArrowCursor);
    hide();
    TErori::Instance().Mesaj(QStringLiteral("Pornire program"),
                             QStringLiteral("Eroare la pregatirea bazei de date:\r") + reason +
                                 QStringLiteral("\rProgramul se inchide."),
                             TErori::mtError, TErori::mbOK);
}

void TForm1::runPass()
{
    // Formats for the whole run: "." as decimal separator, dates as dd.MM.yyyy written
    // explicitly where they are formatted.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(c);
    // The window is painted at once after each step: no event loop runs in the start-up's work.
    repaint();

    Workstation = ComputerName() + QStringLiteral(" - ") + UserName();
    LoggedIn = false;
    Bar1->setMaximum(100);
    repaint();

    settleFolders();
    repaint();
    // Before the first write into the data folder: the writers' lock file may be such a link.
    // A journal the engine refuses would make the settings write below fail for the wrong cause.
    try {
        for (const QString& note : datarepair::SetAsideLinks(DataDir, ProgDir + QStringLiteral("/DataBAK"), Now()) +
                                       datarepair::SetAsideRefusedJournal(DataDir, Now()))
            TErori::Instance().Mesaj(QStringLiteral("Pornire program"), note, TErori::mtWarning, TErori::mbOK);
    } catch (const dbf::Error& e) {
        throw StartError{e.message()};
    }

    WriteMachineSetting(QStringLiteral("CALE"), ProgDir);
    WriteMachineSetting(QStringLiteral("VER"), VersionText());
    WriteSettingNumber(QString::number(ProductCode), QStringLiteral("VER"), VersionNumber);
    repaint();
    // No self-update package is looked for or run: the program does not update itself.

    BackupFile.clear();
    const QString first = Arguments.isEmpty() ? QString() : Arguments.first();
    if (!first.isEmpty() && QFileInfo(first).isFile()) {
        BackupFile = QFileInfo(first).absoluteFilePath();
    } else if (RegistersFileTypeAtStart) {
        try {
            RegisterFileType(QStringLiteral("zqe"), ExePath);
        } catch (...) {
        }
    }
    repaint();

    if (!BackupFile.isEmpty() &&
        QFileInfo(BackupFile).suffix().compare(QLatin1String("zqe"), Qt::CaseInsensitive) == 0) {
        // An archive that cannot be opened leaves the program on the local data.
        if (!openBackupFile())
            BackupFile.clear();
    } else {
        BackupFile.clear();
        checkServer();
    }
    repaint();

    prepareData();

    if (Form3)
        Form3->setWindowTitle(DisplayName + QStringLiteral("  ver.") + VersionText());
    setCursor(Qt::ArrowCursor);
    hide();
    // No updater is written out or started: the program does not update itself.

    if (Form3)
        Form3->Run();
}

void TForm1::settleFolders()
{
    // The installation may be read-only and is replaced by the next one: the register, the
    // temporary files and backups live in the user's data folder, one folder for the program;
    // the machine settings in the user's configuration folder; reports and shown documents in
    // the user's documents folder, where the clerk finds them (the data folder is hidden).
    const QString name = QStringLiteral("/HOLVIK-C");
    ExeDir = trimSeparators(ExeFolder.isEmpty() ? QCoreApplication::applicationDirPath() : ExeFolder);
    QString prog = ProgramFolder;
    if (prog.isEmpty()) {
        const QString home = shell::dataFolder();
        if (!home.isEmpty())
            prog = home + name;
    }
    QString win = MachineFolder;
    if (win.isEmpty()) {
        const QString config = shell::settingsFolder();
        if (!config.isEmpty())
            win = config + name;
    }
    if (prog.isEmpty() || win.isEmpty())
        throw StartError{QStringLiteral("Nu gasesc dosarul programului.")};

    // A program folder given by hand keeps the documents too, unless a documents folder is given.
    QString documents = DocumentsFolder;
    if (documents.isEmpty() && ProgramFolder.isEmpty())
        documents = shell::documentsFolder();

    ProgDir = UserDir = trimSeparators(prog);
    BackupDir = UserDir + QStringLiteral("/Salvari_HOLVIK");
    DocumentsDir = documents.isEmpty() ? QString() : trimSeparators(documents);
    WinDir = trimSeparators(win);
    DataDir = LocalDataDir = ProgDir + QStringLiteral("/Data");
    TempDir = ProgDir + QStringLiteral("/Temp/TmpRA");
    WorkFolder.clear();
    for (const QString& folder : {WinDir, ProgDir, ProgDir + QStringLiteral("/Temp")}) {
        if (!QDir().mkpath(folder))
            throw StartError{QStringLiteral("Nu pot crea dosarul ") + QDir::toNativeSeparators(folder) +
                             QLatin1Char('.')};
    }
    if (ProgramFolder.isEmpty())
        moveOldData();
    if (!QDir().mkpath(DataDir))
        throw StartError{QStringLiteral("Nu pot crea dosarul ") + QDir::toNativeSeparators(DataDir) +
                         QLatin1Char('.')};
    // An earlier build left these readable by all (folders 0755, tables and backups 0644), and
    // the register holds personal codes. Only the program's own two folders: a shared folder on
    // a server, or any place a link leads to, is never changed.
    filetree::makePrivate(WinDir);
    filetree::makePrivate(ProgDir);
}

namespace {

bool holdsTables(const QString& folder)
{
    return !QDir(folder).entryList({QStringLiteral("*.dbf"), QStringLiteral("*.DBF")}, QDir::Files).isEmpty();
}

} // namespace

// Earlier builds kept the register beside the program. It moves once into the user's folder
// (never over a register already there); what cannot be removed from a read-only
// installation stays there as it was.
void TForm1::moveOldData()
{
    const QString old = ExeDir + QStringLiteral("/Data");
    if (!holdsTables(old) || holdsTables(DataDir) ||
        QFileInfo(old).canonicalFilePath() == QFileInfo(DataDir).canonicalFilePath())
        return;
    filetree::removeTree(DataDir);   // empty of tables: nothing of the register is lost
    bool moved = QDir().rename(old, DataDir);
    if (!moved) {
        if (!shell::copyTree(old, DataDir)) {
            filetree::removeTree(DataDir);
            throw StartError{QStringLiteral("Nu pot copia datele din ") + QDir::toNativeSeparators(old) +
                             QStringLiteral(" in ") + QDir::toNativeSeparators(DataDir) + QLatin1Char('.')};
        }
        moved = filetree::removeTree(old);
    }
    const QString oldSettings = ExeDir + QStringLiteral("/Local.set");
    const QString newSettings = ProgDir + QStringLiteral("/Local.set");
    if (QFileInfo::exists(oldSettings) && !QFileInfo::exists(newSettings) && QFile::copy(oldSettings, newSettings))
        QFile::remove(oldSettings);
    // The splash stays on top: it steps aside while the operator reads where the data went.
    const bool splash = isVisible();
    hide();
    TErori::Instance().Mesaj(
        QStringLiteral("Pornire program"),
        QStringLiteral("Datele registrului au fost ") +
            (moved ? QStringLiteral("mutate") : QStringLiteral("copiate")) +
            QStringLiteral(" din dosarul\r") + QDir::toNativeSeparators(old) + QStringLiteral("\rin dosarul\r") +
            QDir::toNativeSeparators(DataDir) + QLatin1Char('.') +
            (moved ? QString() : QStringLiteral("\rDosarul vechi nu a putut fi sters si nu mai este folosit.")),
        TErori::mtInformation, TErori::mbOK);
    if (splash)
        show();
}

bool TForm1::openBackupFile()
{
    const QString archive = QFileInfo(BackupFile).canonicalFilePath();
    const QString reg = ProgDir + QStringLiteral("/TmpReg");
    QString work;
    if (QDir().mkpath(reg) && QFileInfo(reg).isDir()) {
        for (int n = 1; n <= 99 && work.isEmpty(); ++n) {
            const QString candidate = reg + QStringLiteral("/DIR") + QString::number(n);
            // A leftover work folder that holds the archive itself is never emptied.
            const QString existing = QFileInfo(candidate).canonicalFilePath();
            if (!existing.isEmpty() && archive.startsWith(existing + QLatin1Char('/')))
                continue;
            // Nor one whose changes could not be written back into their archive.
            if (mainexit::IsKept(candidate))
                continue;
            if (QFileInfo::exists(candidate) && !DeleteTree(candidate, false))
                continue;
            if (QDir().mkpath(candidate + QStringLiteral("/Data")))
                work = candidate;
        }
    }
    if (work.isEmpty()) {
        TErori::Instance().Mesaj(
            QStringLiteral("Deschidere salvare"),
            QStringLiteral("Nu pot crea un dosar de lucru pentru salvarea\r") +
                QDir::toNativeSeparators(BackupFile) +
                QStringLiteral("\rProgramul lucreaza cu datele locale."),
            TErori::mtError, TErori::mbOK);
        return false;
    }

    std::unique_ptr<ArchiveService> own;
    ArchiveService* backup = ProgramArchives;
    if (!backup) {
        own = std::make_unique<ArchiveService>(*this);
        backup = own.get();
    }
    if (!backup->OpenArchive(BackupFile, work + QStringLiteral("/Data"))) {
        const QString reason = backup->ErrorText;
        DeleteTree(work, false);
        TErori::Instance().Mesaj(
            QStringLiteral("Deschidere salvare"),
            QStringLiteral("Salvarea ") + QDir::toNativeSeparators(BackupFile) +
                QStringLiteral("\rnu poate fi citita") +
                (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason) +
                QStringLiteral("\rProgramul lucreaza cu datele locale."),
            TErori::mtError, TErori::mbOK);
        return false;
    }

    WorkFolder = work;
    ProgDir = work;
    DataDir = LocalDataDir = work + QStringLiteral("/Data");
    QDir::setCurrent(work);
    setStatus(QStringLiteral("Salvare: ") + BackupFile);
    return true;
}

void TForm1::checkServer()
{
    const QString server = ReadMachineFolder(QStringLiteral("SERVER"));
    if (server.isEmpty())
        return;
    const QString folder = trimSeparators(server);
    bool complete = true;
    for (int i = 0; i < 3; ++i)
        complete = complete &&
                   dbf::tableFileExists(folder + QLatin1Char('/') + TableNames[i] + QStringLiteral(".dbf"));
    if (complete) {
        DataDir = folder;
        return;
    }
    TErori::Instance().Mesaj(QStringLiteral("Conectare server"),
                             QStringLiteral("Baza de date ") + server + QStringLiteral("\r") +
                                 QStringLiteral("NU este accesibila sau este incompleta!") +
                                 QStringLiteral("\r") +
                                 QStringLiteral("Verificati conexiunea si baza si reporniti programul!"),
                             TErori::mtError, TErori::mbOK);
}

void TForm1::prepareData()
{
    if (Form3)
        Form3->SettingsWindow(); // made once here; it loads the town hall's identity
    Label5->setText(QStringLiteral("Verific baza de date ..."));
    Bar1->setValue(0);
    repaint();
    // What a run killed half-way left is completed or set aside before anything reads the tables.
    try {
        for (const QString& note : datarepair::RepairDataFolder(DataDir, ProgDir + QStringLiteral("/DataBAK"), Now()))
            TErori::Instance().Mesaj(QStringLiteral("Pornire program"), note, TErori::mtWarning, TErori::mbOK);
    } catch (const dbf::Error& e) {
        throw StartError{e.message()};
    }
    CreateTables();
    repaint();
    ExtractTemplates();
    repaint();
    UpgradeDatabase();
    repaint();

    if (DataDir == LocalDataDir) {
        TrimLog();
        weeklyPack();
        if (BackupFile.isEmpty())
            setStatus(QStringLiteral("Lucru local."));
        else
            setStatus(QStringLiteral("Lucru in salvarea: ") +
                      QFileInfo(BackupFile).fileName().toUpper() + QLatin1Char('.'));
        SyncCounters();
    } else {
        if (Form3)
            Form3->SettingsWindow()->CaleServer->setText(DataDir);
        setStatus(QStringLiteral("Lucru in retea: ") + DataDir);
        // A counter left behind a merge or an upgrade that died is raised here too; another
        // machine may keep running past a cut of the server, so counters stay synced writes.
        SyncCounters(false);
    }
    // The household window's look-ups, ready before the operator opens a household.
    PrepareRegisterIndexes(DataDir);
    repaint();
}

void TForm1::weeklyPack()
{
    Bar1->setMaximum(24);
    const qint64 weeks = QDate(1899, 12, 30).daysTo(Now().date()) / 7;
    const qint64 stored = qint64(ReadSettingNumber(QStringLiteral("CONST"), QStringLiteral("LASTPACK")));
    if (weeks == stored)
        return;
    WriteSettingNumber(QStringLiteral("CONST"), QStringLiteral("LASTPACK"), double(weeks));
    for (int i = 0; i < TableCount; ++i) {
        PackTable(DataDir + QLatin1Char('/') + TableNames[i] + QStringLiteral(".dbf"));
        Bar1->setValue(qMin(i + 1, Bar1->maximum()));
        repaint();
    }
}

// The temporary folders and the documents written out for this run. Only the program's own
// places are touched, and nothing when the folders were never settled.
void TForm1::cleanUp()
{
    if (ProgDir.isEmpty())
        return;
    const QString p = ProgDir;
    // Only the documents the program writes out again: the legal texts the town hall put
    // beside the program are theirs.
    if (ResourceExists(QStringLiteral("Manual"), QStringLiteral("Manual")))
        QFile::remove(p + QStringLiteral("/Manual.pdf"));
    for (int n = 1; n <= 5; ++n) {
        const QString pop = QStringLiteral("Pop") + QString::number(n);
        if (ResourceExists(pop, QStringLiteral("Lege")))
            QFile::remove(p + QLatin1Char('/') + pop + QStringLiteral(".pdf"));
    }
    // Folders only: a file of the same name is not the program's.
    auto deleteFolder = [this](const QString& folder) {
        const QFileInfo fi(folder);
        if (fi.isDir() && !fi.isSymLink())
            DeleteTree(folder, false);
    };
    deleteFolder(p + QStringLiteral("/Temp/TmpRA"));
    if (!WinDir.isEmpty())
        ClearOldTempFolders();
    deleteFolder(p + QStringLiteral("/Temp"));
    // Work folders whose changes could not be written back stay.
    mainexit::DeleteWorkFolders(p + QStringLiteral("/TmpReg"));
    // The temporary files of a run on an archive are in the real program folder.
    deleteFolder(TempDir);
}

// ---------------------------------------------------------------- single running copy

TSingleInstance::TSingleInstance(const QString& Key, QObject* parent) : QObject(parent), m_key(Key)
{
}

TSingleInstance::~TSingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lockFd >= 0)
        sysfile::close(m_lockFd);
    if (m_folderFd >= 0)
        sysfile::close(m_folderFd);
}

QString TSingleInstance::DefaultKey()
{
    QString user = TForm1Routines::UserName();
    for (QChar& ch : user)
        if (!ch.isLetterOrNumber())
            ch = QLatin1Char('_');
    return QStringLiteral("HOLVIK-C-") + user;
}

// Where only this user can write: a file there cannot have been made, nor a socket put in
// its place, by another account. Linux: XDG_RUNTIME_DIR when it is this user's alone, else
// the user's data folder; Windows: the user's local data folder.
QString TSingleInstance::LockFolder()
{
#ifndef _WIN32
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct ::stat st;
    if (!runtime.isEmpty() && ::lstat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) == 0)
        return QFile::decodeName(runtime);
#endif
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/HOLVIK-C");
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

QString TSingleInstance::LockPath(const QString& Key) { return LockFolder() + QLatin1Char('/') + Key + QStringLiteral(".lock"); }

QString TSingleInstance::serverName() const
{
#ifndef _WIN32
    // A path: the socket lies beside the lock, not in the shared temporary folder.
    const QString folder = LockFolder();
    const QString name = m_key + QStringLiteral(".socket");
    const QString path = folder + QLatin1Char('/') + name;
#ifdef Q_OS_LINUX
    // A socket's path has at most 107 bytes; a longer folder is reached through this process's
    // handle of it, which names the same folder in every process.
    constexpr qsizetype socketPathLimit = 107;
    if (QFile::encodeName(path).size() > socketPathLimit) {
        if (m_folderFd < 0)
            m_folderFd = sysfile::open(sysfile::path(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_folderFd >= 0)
            return QStringLiteral("/proc/self/fd/%1/").arg(m_folderFd) + name;
    }
#endif
    return path;
#else
    return m_key;
#endif
}

bool TSingleInstance::Claim()
{
    // The claim is the system's lock on the file, taken in one call: it is held while the
    // process lives and let go by the system when it ends or is killed, so a copy that died
    // leaves nothing to take over and no lock file is ever removed. The file is never
    // followed through a link.
    const QString path = LockPath(m_key);
    const int fd = sysfile::open(sysfile::path(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_failure = writeerror::text(QStringLiteral("Nu pot crea fisierul"), path, writeerror::last());
        return false;
    }
    // Refused: another copy holds it.
    if (!sysfile::lock(fd, false)) {
        sysfile::close(fd);
        return false;
    }
    m_lockFd = fd;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A name left by a copy that died would refuse the listen; the lock says none runs.
    QLocalServer::removeServer(serverName());
    m_server->listen(serverName());
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = m_server->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                if (s->canReadLine() && s->readLine() == QByteArray(kActivate.data()))
                    emit Activated();
            });
        }
    });
    return true;
}

bool TSingleInstance::ActivateRunning(int timeoutMs)
{
    // The running copy may be between taking the name and listening: try again a while.
    QDeadlineTimer deadline(timeoutMs);
    const QString name = serverName();
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime())))) {
            socket.write(kActivate.data(), kActivate.size());
            const bool sent = socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())));
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(1000);
            return sent;
        }
        QThread::msleep(50);
    }
    return false;
}

void TSingleInstance::BringForward(QWidget* window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

// ---------------------------------------------------------------- the program's entry

int RunProgram(QApplication& App, const TProgramOptions& Options)
{
    // Before any file of the program is made.
    const shell::PrivateFiles privateFiles;
    TSingleInstance instance(Options.InstanceKey.isEmpty() ? TSingleInstance::DefaultKey()
                                                          : Options.InstanceKey);
    if (!instance.Claim()) {
        // Without a lock file no copy holds one: one that runs anyway answers at once.
        if (instance.ActivateRunning(instance.Failure().isEmpty() ? 5000 : 200))
            return 0;
        // Neither the name nor a running copy: the clerk is told, not left without a word.
        TErori::Instance().Mesaj(
            QStringLiteral("Pornire program"),
            QStringLiteral("Programul nu poate porni: nu poate verifica daca mai ruleaza o data pentru acest utilizator") +
                (instance.Failure().isEmpty() ? QStringLiteral(" (o alta pornire il tine ocupat, dar nu raspunde).")
                                              : QStringLiteral(":\r") + instance.Failure()) +
                QStringLiteral("\rInchideti programul daca ruleaza deja, apoi porniti-l din nou."),
            TErori::mtError, TErori::mbOK);
        return 1;
    }

    // Named only now, so that the search for a running copy never meets this one.
    QApplication::setApplicationName(QStringLiteral("HOLVIK-C"));
    QPalette tips = QToolTip::palette();
    tips.setColor(QPalette::ToolTipBase, Qt::white);
    QToolTip::setPalette(tips);
    qttexts::Install(App);
    // The program ends when the start-up pass says so, not when a window closes.
    App.setQuitOnLastWindowClosed(false);

    // Every window once, the start-up window first.
    auto form1 = std::make_unique<TForm1>();
    Form1 = form1.get();
    form1->Arguments = Options.Arguments;
    form1->ProgramFolder = Options.ProgramFolder;
    form1->MachineFolder = Options.MachineFolder;
    form1->DocumentsFolder = Options.DocumentsFolder;
    form1->ExeFolder = Options.ExeFolder;
    auto form3 = std::make_unique<TForm3>();
    Form3 = form3.get();
    auto archives = std::make_unique<ArchiveService>(*form1);
    ProgramArchives = archives.get();
    TContor::Instance();
    TErori::Instance();
    // A writer waits for another machine's backup instead of failing after a few seconds.
    lockwait::Install();
    // The services tell and ask through the message and progress windows.
    ui::WindowsServiceUi windowsUi;
    ServiceUi& previousUi = serviceui::current();
    serviceui::setCurrent(&windowsUi);
    // Printers and the folder chooser come from the desktop.
    ui::DesktopShell desktopShell;
    shell::setDesktop(&desktopShell);

    QObject::connect(&instance, &TSingleInstance::Activated, form1.get(), &TForm1::BringForward);
    QObject::connect(form1.get(), &TForm1::Finished, &App, [&App](int code) { App.exit(code); });

    form1->show();
    const int code = App.exec();

    shell::setDesktop(nullptr);
    serviceui::setCurrent(&previousUi);
    lockwait::Uninstall();
    ProgramArchives = nullptr;
    Form3 = nullptr;
    archives.reset();
    form3.reset();
    form1.reset();
    return code;
}
