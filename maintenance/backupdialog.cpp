// The dialog face of the backup form: "Salveaza o copie a datelor" and "Incarca o salvare
// anterioara". The archive work itself is the form's MakeArchive and RestoreArchive.
#include "maintenance/backupwindow.h"
#include "platform/ui/progresswindow.h"
#include "maintenance/remotewindow.h"

#include "core/mainsession.h"
#include "platform/ui/messagewindow.h"
#include "core/routines.h"
#include "core/settings.h"
#include "core/backuparchive.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/transaction.h"
#include "platform/ui/gradientpanel.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace {

// Whether a backup service is set on this machine, read over the routines' folders.
bool remoteBackupSet(const TForm1Routines& routines)
{
    TForm1Settings settings;
    // Only the shared base part is copied, which gives the temporary settings object the same
    // folders as the running program.
    static_cast<TForm1Base&>(settings) = static_cast<const TForm1Base&>(routines);
    return settings.RemoteBackupSet();
}

quint16 ask(const QString& title, const QString& text, quint8 kind, quint16 buttons = TErori::mbOK)
{
    return TErori::Instance().Mesaj(title, text, kind, buttons);
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Whether two folders are the same one, whatever the letter case of either spelling.
bool sameFolder(const QString& a, const QString& b)
{
    // A folder that is not set matches nothing.
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QFileInfo fa(a), fb(b);
    if (QDir::cleanPath(fa.absoluteFilePath()).compare(QDir::cleanPath(fb.absoluteFilePath()), Qt::CaseInsensitive) == 0)
        return true;
    // The second comparison follows links, so two different paths to one folder are caught.
    // canonicalFilePath is empty for a missing path, and without the exists tests two missing
    // folders would compare as equal.
    return fa.exists() && fb.exists() &&
           fa.canonicalFilePath().compare(fb.canonicalFilePath(), Qt::CaseInsensitive) == 0;
}

QFileDialog* fileDialog(QWidget* parent, const char* name, const QString& title, const QString& filter,
                        QFileDialog::AcceptMode mode)
{
    auto* d = new QFileDialog(parent, title);
    d->setObjectName(QString::fromLatin1(name));
    // Our own dialog: the same on every desktop, and answerable in tests.
    d->setOption(QFileDialog::DontUseNativeDialog);
    d->setAcceptMode(mode);
    d->setNameFilter(filter);
    // Added when the operator types a name without an extension.
    d->setDefaultSuffix(QStringLiteral("zqe"));
    return d;
}

} // namespace

TForm21::TForm21(TForm1Routines& form1, QWidget* parent) : QDialog(parent), ArchiveService(form1)
{
    setObjectName(QStringLiteral("Form21"));
    Window = this;
    setupDialog();
}

void TForm21::setupDialog()
{
    setWindowTitle(QStringLiteral("Salveaza / Incarca baza de date"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    SaveBut = new QPushButton(QStringLiteral("Salveaza o copie a datelor"), this);
    SaveBut->setObjectName(QStringLiteral("SaveBut"));
    LoadBut = new QPushButton(QStringLiteral("Incarca o salvare anterioara"), this);
    LoadBut->setObjectName(QStringLiteral("LoadBut"));
    GradientPanel17 = new GradientPanel(this);
    GradientPanel17->setObjectName(QStringLiteral("GradientPanel17"));
    GradientPanel17->setDirection(GradientPanel::TopToBottom);
    GradientPanel17->setColors(palette().color(QPalette::Window), QColor(0, 0, 128));
    ServBut = new QPushButton(QStringLiteral("Copie / Recupereaza date la Distanta"), GradientPanel17);
    ServBut->setObjectName(QStringLiteral("ServBut"));
    // Without autoDefault, Enter does not press these buttons. A save or a load takes a click or
    // the space bar.
    for (QPushButton* b : {SaveBut, LoadBut, ServBut}) {
        b->setMinimumHeight(36);
        b->setAutoDefault(false);
    }

    auto* band = new QVBoxLayout(GradientPanel17);
    band->setContentsMargins(12, 8, 12, 8);
    band->addWidget(ServBut);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 0);
    layout->setSpacing(8);
    layout->addWidget(SaveBut);
    layout->addWidget(LoadBut);
    layout->addSpacing(4);
    layout->addWidget(GradientPanel17);
    // The window takes the size its contents need and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    SaveDialog1 = fileDialog(this, "SaveDialog1", QStringLiteral("Unde salvam datele ?"),
                             QStringLiteral("Arhiva Duroroz 2015 (*.zqe)"), QFileDialog::AcceptSave);
    // The replacement is asked by the dialog's own question.
    SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite);
    OpenDialog1 = fileDialog(this, "OpenDialog1", QStringLiteral("Indicati salvarea precedenta Duroroz 2015."),
                             QStringLiteral("Salvare HOL VIK (*.zqe)"), QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setOption(QFileDialog::ReadOnly, false);

    connect(SaveBut, &QPushButton::clicked, this, &TForm21::SaveDate);
    connect(LoadBut, &QPushButton::clicked, this, &TForm21::LoadDate);
    connect(ServBut, &QPushButton::clicked, this, &TForm21::ServButClick);
}

// Returns whether the program must restart. The handlers close the dialog as rejected whatever
// happened, so the result of exec tells nothing and RestartNeeded carries the answer.
bool TForm21::Execute()
{
    RestartNeeded = false;
    // A worked-on archive is written back at exit: loading another over it is not offered.
    LoadBut->setEnabled(Form1Ref.BackupFile.isEmpty());
    exec();
    return RestartNeeded;
}

void TForm21::FormKeyDown(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        reject();
}

void TForm21::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        FormKeyDown(event);
    else
        QDialog::keyPressEvent(event);
}

// Saves in two steps: the archive is made under a temporary name, then moved to the chosen one. An
// older backup of that name is therefore not touched until the new archive is complete.
void TForm21::SaveDate()
{
    if (SaveDialog1->exec() != QDialog::Accepted || SaveDialog1->selectedFiles().isEmpty())
        return;
    const QString chosen = QDir::cleanPath(SaveDialog1->selectedFiles().constFirst());
    const QString folder = QFileInfo(chosen).absolutePath();
    // Both the data folder in use and the local one are refused as targets.
    if (sameFolder(folder, Form1Ref.DataDir) || sameFolder(folder, Form1Ref.LocalDataDir)) {
        ask(QStringLiteral("Salvare date"), QStringLiteral("\rNu puteti salva aici!"), TErori::mtError);
        return;
    }
    // The question comes before the archive is made, so a refusal costs no waiting.
    if (QFileInfo::exists(chosen) &&
        ask(QStringLiteral("Atentionare"), QStringLiteral("\rVreti sa inlocuiti salvarea ") + native(chosen) + QStringLiteral("?"),
            TErori::mtWarning, TErori::mbYesNo) != TErori::mrYes)
        return;

    hide();
    const QString target = Form1Ref.UniqueTempFile(QStringLiteral("SaveTmp"), QStringLiteral(".tmp"));
    // Emptied so that it can tell the two failures apart below: still empty after a failed
    // MakeArchive means that the copying failed.
    CopyFolder.clear();
    const bool made = MakeArchive(target);
    done(QDialog::Rejected);
    if (!made) {
        // A copy that could not be made has been told already; a failed write is told here.
        if (!CopyFolder.isEmpty() && !ErrorText.isEmpty())
            ask(QStringLiteral("Salvare"), QStringLiteral("\r") + ErrorText, TErori::mtError);
        return;
    }
    QString why;
    // From here on the archive exists under just one name: the temporary one if the move fails,
    // the chosen one if it succeeds. This is why the server is later offered the chosen file.
    if (!TForm1Routines::MoveFile(target, chosen, &why)) {
        // The archive is whole: say where it is, so that the operator can still take it.
        ask(QStringLiteral("Salvare"),
            QStringLiteral("\rNu pot scrie salvarea in ") + native(chosen) + QStringLiteral(" !\r") + why +
                QStringLiteral("\rArhiva facuta se afla in ") + native(target),
            TErori::mtError);
        return;
    }
    ask(QStringLiteral("Informatie"), QStringLiteral("\rSalvare incheiata cu succes !"), TErori::mtInformation);
    // The copy on the server is offered only where a server is set.
    if (remoteBackupSet(Form1Ref) && ask(QStringLiteral("Copie la Distanta"), QStringLiteral("\rDoriti sa transmiteti salvarea si pe Server?"),
            TErori::mtConfirmation, TErori::mbYesNo) == TErori::mrYes)
        OpenRemoteWindow(Form1Ref, chosen, parentWidget());
}

void TForm21::ServButClick()
{
    hide();
    // No archive is passed, unlike after a save. The flag is set before this handler returns, and
    // Execute reads it once exec is over.
    if (OpenRemoteWindow(Form1Ref, QString(), parentWidget()))
        RestartNeeded = true;
    done(QDialog::Rejected);
}

// Returns an empty string when the archive can be loaded, else the text to show. It goes through
// the archive from start to end and writes nothing, so a cut or damaged file is found before any
// table is replaced.
QString TForm21::RegisterArchiveProblem(const QString& Archive)
{
    QFile in(Archive);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("Nu pot deschide arhiva ") + native(Archive) + QStringLiteral(": ") + in.errorString();
    BackupArchive::Reader reader(in);
    qint32 count = 0;
    if (!reader.readCount(count))
        return reader.errorString();
    QSet<QString> names;
    for (qint32 i = 0; i < count; ++i) {
        QByteArray raw;
        qint32 size = 0;
        // The data is read with no buffer to receive it: this proves that the entry is there in
        // full without keeping it in memory.
        if (!reader.readHeader(raw, size) || !reader.readData(nullptr, size))
            return reader.errorString();
        // Names are compared in capitals, since the letter case in the archive may differ.
        names.insert(BackupArchive::decodeName(raw).toUpper());
        TContor::LetRun();
    }
    // The folder's settings file too: its counters and build go with the tables.
    for (const char* file : {"VOLUME.DBF", "IDENTIFICARE.DBF", "CAP1.DBF", "HOLVIK.SET"})
        if (!names.contains(QLatin1String(file)))
            return QStringLiteral("Fisierul ales nu este o salvare a registrului agricol.");
    // An archive with no entries does not get this far, because the required names are missing
    // from the set.
    return {};
}

// The order protects the current data: the operator agrees, picks a file, the archive is checked,
// the folder is locked, and only then does RestoreArchive start. Refusing or cancelling leaves
// everything as it was.
void TForm21::LoadDate()
{
    if (ask(QStringLiteral("Incarcare date"),
            QStringLiteral("Prin preluarea datelor dintr-o salvare anterioara,\rse sterg datele curente si sunt "
                           "inlocuite cu cele din salvare!\rContinuam operatiunea?"),
            TErori::mtWarning, TErori::mbYesNo) != TErori::mrYes)
        return;
    if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty())
        return;
    const QString file = OpenDialog1->selectedFiles().constFirst();
    hide();
    // Nothing of the data folder moves before the archive is known to be a whole register.
    const QString problem = RegisterArchiveProblem(file);
    if (!problem.isEmpty()) {
        ask(QStringLiteral("Restaurare date"), QStringLiteral("Restaurare esuata!\r") + problem, TErori::mtError);
    } else {
        // The lock is taken inside the try, so a dbf::Error from locking is reported like one from
        // the restore. It is released on leaving the block, before the message waits for an
        // answer.
        try {
            // No other program may write to the tables while they are replaced.
            dbf::FolderLock lock(Form1Ref.DataDir);
            RestoreArchive(file);
        } catch (const dbf::Error& e) {
            ask(QStringLiteral("Restaurare date"), QStringLiteral("Restaurare esuata!\r") + e.message(), TErori::mtError);
        }
    }
    // Reached after success and failure alike. It ends the dialog, and Execute then returns
    // RestartNeeded.
    done(QDialog::Rejected);
}

void ConnectBackupDialog()
{
    // The dialog is made once per owner and found again later. Its return value tells the main
    // session whether to restart.
    MainSession::OpenBackupDialog = [](MainSession& main) {
        auto* dialog = main.Owner().findChild<TForm21*>(QString(), Qt::FindDirectChildrenOnly);
        if (!dialog)
            dialog = new TForm21(main.routines(), main.OwnerAs<QWidget>());
        return dialog->Execute();
    };
    // Opens the remote window directly with a given archive, without the backup dialog. Its result
    // is not used here, while ServButClick turns it into a restart.
    MainSession::SendBackup = [](MainSession& main, const QString& archive) {
        OpenRemoteWindow(main.routines(), archive, main.OwnerAs<QWidget>());
    };
}
