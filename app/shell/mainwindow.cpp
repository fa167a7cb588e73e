/*
 * Runs the program's main window: a strip of buttons, the working year and a status bar, shown
 * modally from Run() until a close is agreed. Logging in fills the shared LoggedIn and ReadOnly
 * state, shows the work buttons and sets the menu rights. A close request asks its question in
 * FormClose(), which leaves the answer in m_saveAtExit and m_dropWork; exitWork() acts on them
 * once exec() has returned. Settings, log and file routines are reached through log() and
 * routines(), so one of their sources must be set first. The settings window, the login window and
 * the archive service are made at their first use.
 */
#include "app/shell/mainwindow.h"

#include "platform/ui/messagewindow.h"
#include "app/shell/startupwindow.h"
#include "app/shell/settingswindow.h"
#include "app/shell/loginprompt.h"
#include "core/ini.h"
#include "core/closing.h"
#include "app/shell/mainmenus.h"
#include "core/password.h"
#include "core/archiveservice.h"
#include "core/registerreplace.h"
#include "core/tablecreation.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/sql.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

TForm3* Form3 = nullptr;

namespace {

// Returns the code of the button chosen, which callers compare with TErori::mrYes or mrNo; where
// only OK is offered they ignore it.
quint16 message(const QString& title, const QString& text, quint8 kind,
                quint16 buttons = TErori::mbOK)
{
    return TErori::Instance().Mesaj(title, text, kind, buttons);
}

// The wrong-password wait, kept in the machine settings so that a restart does not clear it.
const QString kLoginWait = QStringLiteral("AsteptareParola");

// Runs a settings or log write; a failure is told and the caller goes on, so that the exit
// work (above all the write-back of a worked-on archive) is never skipped for it.
template <typename F>
void guarded(const QString& what, F&& action)
{
    // Filled by whichever catch runs. Success returns from inside the try, so the message below is
    // reached only after one of these three failures; an exception of another type passes through
    // to the caller.
    QString reason;
    try {
        action();
        return;
    } catch (const sql::SqlError& e) {
        reason = e.message();
    } catch (const dbf::Error& e) {
        reason = e.message();
    } catch (const IniWriteError& e) {
        reason = e.Message();
    }
    message(QStringLiteral("Eroare"), QStringLiteral("\r") + what + QStringLiteral("\r") + reason,
            TErori::mtError);
}

// The button takes no focus, so a click leaves the keyboard with the control that had it. The
// fixed height of 60 is part of the window's total height set in the constructor.
QToolButton* speedButton(QWidget* parent, const char* name, const QString& caption,
                         const QString& hint, QStyle::StandardPixmap glyph)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setToolTip(hint);
    b->setFixedSize(80, 60);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIcon(parent->style()->standardIcon(glyph));
    b->setIconSize(QSize(28, 28));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

TForm3::TForm3(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form3"));

    MBut1 = speedButton(this, "MBut1", QStringLiteral("Evidenta"), QStringLiteral("Evidenta Gopodarii."),
                        QStyle::SP_FileDialogDetailedView);
    MButP = speedButton(this, "MButP", QStringLiteral("Parcele"), QStringLiteral("Parcele. Cautare. Liste."),
                        QStyle::SP_FileDialogContentsView);
    MBut2 = speedButton(this, "MBut2", QStringLiteral("Rapoarte"), QStringLiteral("Rapoarte diverse."),
                        QStyle::SP_FileDialogListView);
    MBut3 = speedButton(this, "MBut3", QStringLiteral("Utilitare"),
                        QStringLiteral("Operatii cu datele. Sugestii. Explicatii. Legislatie."),
                        QStyle::SP_ComputerIcon);
    MButAdm = speedButton(this, "MButAdm", QStringLiteral("Start"), QStringLiteral("Administrare program."),
                          QStyle::SP_MediaPlay);
    OutBut = speedButton(this, "OutBut", QStringLiteral("Iesire"), QStringLiteral("Inchide programul."),
                         QStyle::SP_DialogCloseButton);
    // Hidden means "not logged in yet" to the rest of the class: FormClose() and the F1 and F2
    // keys test isHidden() on these buttons, and enter() shows them.
    for (QToolButton* b : {MBut1, MButP, MBut2, MBut3})
        b->hide();
    // Holds the addresses of the member pointers, so that the loop can assign the members
    // themselves: i = 0 makes Button2 and i = 7 makes Button9.
    QPushButton** hidden[] = {&Button2, &Button3, &Button4, &Button5,
                              &Button6, &Button7, &Button8, &Button9};
    for (int i = 0; i < 8; ++i) {
        *hidden[i] = new QPushButton(QStringLiteral("Button%1").arg(i + 2), this);
        (*hidden[i])->setObjectName(QStringLiteral("Button%1").arg(i + 2));
        (*hidden[i])->hide();
    }

    // Stays hidden and serves as a store for the tick icon, which enter() copies to MButAdm after
    // the login.
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(28, 28));
    Image1->hide();
    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->hide();

    LabelX = new QLabel(QStringLiteral("ANUL"), this);
    LabelX->setObjectName(QStringLiteral("LabelX"));
    Anul = new QComboBox(this);
    Anul->setObjectName(QStringLiteral("Anul"));
    // Items go in rising order without gaps, so index i stands for FirstYear + i. The saved
    // setting holds this index, not the year, so a different FirstYear would shift the meaning of
    // values already saved.
    for (int y = FirstYear; y <= LastYear; ++y)
        Anul->addItem(QString::number(y));
    Anul->setCurrentIndex(0);
    QFont big(QStringLiteral("Arial Black"));
    big.setPixelSize(29);
    big.setBold(true);
    big.setCapitalization(QFont::AllUppercase);
    Anul->setFont(big);

    // Both menus exist before the commands are connected and the rights applied. The rights set
    // here are only the starting state; enter() applies them again once it is known how the user
    // came in.
    PopupMenu1 = mainmenus::BuildReports(this);
    PopupMenu2 = mainmenus::BuildUtilities(this);
    connectCommands();
    applyRights(false);

    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(0, 0, 4, 0);
    strip->setSpacing(0);
    // Hidden buttons leave no gap: the layout skips them.
    for (QToolButton* b : {MBut1, MButP, MBut2, MBut3, MButAdm, OutBut})
        strip->addWidget(b, 0, Qt::AlignLeft | Qt::AlignTop);
    strip->addStretch(1);
    strip->addWidget(LabelX, 0, Qt::AlignRight | Qt::AlignVCenter);
    strip->addSpacing(6);
    strip->addWidget(Anul, 0, Qt::AlignRight | Qt::AlignVCenter);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setFixedHeight(18);
    // The bar keeps its 18 pixels: its text takes a size that fits them whole.
    QFont small = StatusBar1->font();
    small.setPixelSize(11);
    StatusBar1->setFont(small);
    StatusBar1->setStyleSheet(QStringLiteral("QStatusBar::item { border: none; }"));
    Panel1 = new QLabel(QStringLiteral("ESC - Iesire din program"), StatusBar1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setMinimumWidth(130);
    Panel2 = new QLabel(StatusBar1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    StatusBar1->addPermanentWidget(Panel1, 0);
    // Stretch 1 gives Panel2 the width left over by Panel1, which has stretch 0.
    StatusBar1->addPermanentWidget(Panel2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(strip);
    layout->addWidget(StatusBar1);
    // 60 pixels of buttons and 18 of status bar, with no margins or spacing between them: change
    // one of these and this sum must follow.
    setFixedHeight(78);

    connect(MBut1, &QToolButton::clicked, this, &TForm3::MBut1Click);
    connect(MBut2, &QToolButton::clicked, this, [this] { dropDown(MBut2, PopupMenu1); });
    connect(MBut3, &QToolButton::clicked, this, [this] { dropDown(MBut3, PopupMenu2); });
    connect(MButAdm, &QToolButton::clicked, this, &TForm3::MButAdmClick);
    connect(OutBut, &QToolButton::clicked, this, &TForm3::OutButClick);
    // The activated signal comes only from a choice by the user, not from setCurrentIndex().
    // Restoring the year in Run() and the correction inside AnulChange() therefore do not call
    // AnulChange().
    connect(Anul, &QComboBox::activated, this, &TForm3::AnulChange);

    // The window sees its keys before its controls do.
    for (QWidget* w : findChildren<QWidget*>())
        if (!w->isWindow())   // not the menus: Esc there closes the menu
            w->installEventFilter(this);
}

TForm3::~TForm3()
{
    // Clears the global pointer only when it names this window, so that destroying a second
    // instance leaves the registered one in place.
    if (Form3 == this)
        Form3 = nullptr;
}

// An explicitly set Log wins over Form1. One of the two must be set, since the result is a
// reference; HasLog() tests exactly this condition.
TForm1Log& TForm3::log() const
{
    return Log ? *Log : *static_cast<TForm1Log*>(Form1);
}

// Same choice as log(), but with Routines in front of Form1. HasLog() does not look at Routines,
// so a window given only its own Log needs Routines set as well.
TForm1Routines& TForm3::routines() const
{
    return Routines ? *Routines : *static_cast<TForm1Routines*>(Form1);
}

bool TForm3::HasLog() const
{
    return Log || Form1;
}

QStringList TForm3::Years() const
{
    QStringList years;
    for (int i = 0; i < Anul->count(); ++i)
        years << Anul->itemText(i);
    return years;
}

QString TForm3::TownCounty()
{
    return SettingsWindow()->JudetC->currentText();
}

QString TForm3::CertificatesFolder()
{
    return SettingsWindow()->CaleAdev->text();
}

void TForm3::SettingsChanged()
{
    // A settings window not made yet needs nothing here, because SettingsWindow() loads the
    // settings when it creates it.
    if (SettingsWin)
        SettingsWin->LoadSettings();
}

// Creates the window once, as a child of this one, and loads its settings then; later calls return
// the same window without reloading. Code that changes the settings elsewhere has to call
// SettingsChanged() to refresh it.
TForm4* TForm3::SettingsWindow()
{
    if (!SettingsWin) {
        SettingsWin = new TForm4(&log(), &routines(), this);
        SettingsWin->LoadSettings();
    }
    SettingsWin->MButAdm = MButAdm;
    return SettingsWin;
}

TForm5* TForm3::LoginWindow()
{
    if (!LoginWin)
        LoginWin = new TForm5(this);
    return LoginWin;
}

// The choice is made at the first call and kept: an Archives already set wins, then
// ProgramArchives, then a service of this window's own. Setting ProgramArchives after that call
// has no effect. Only the last kind is owned here, through m_ownArchives.
ArchiveService* TForm3::BackupArchives()
{
    if (!Archives) {
        if (!ProgramArchives)
            m_ownArchives = std::make_unique<ArchiveService>(routines());
        Archives = ProgramArchives ? ProgramArchives : m_ownArchives.get();
    }
    return Archives;
}

QString TForm3::WorkingYear() const
{
    return Anul->currentText();
}

// ---------------------------------------------------------------- run and exit

void TForm3::Run()
{
    // The window becomes a bar across the top of the usable screen area; its height was fixed in
    // the constructor.
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        setFixedWidth(area.width());
        move(area.topLeft());
    }
    int year = 0;
    guarded(QStringLiteral("Nu pot citi anul in lucru."), [&] {
        year = int(log().ReadSettingNumber(QStringLiteral("CONST"), QStringLiteral("ANUL")));
    });
    // The stored number is a list index. With ten years listed, 0 to 9 are accepted, while 10 or
    // -1 falls back to 0, the first year; a failed read leaves 0 too.
    Anul->setCurrentIndex(year >= 0 && year < Anul->count() ? year : 0);
    guarded(QStringLiteral("Nu pot scrie in jurnal."), [&] { log().AddLog(QStringLiteral("Pornire Holvikor")); });

    // Both flags are cleared before exec(), which returns only after the window has closed. What
    // exitWork() then finds in them is the answer given in FormClose().
    m_saveAtExit = false;
    m_dropWork = false;
    exec();
    exitWork();
}

// The year and the log line are written first, before the data is archived or the work folder
// removed. Both are guarded, so a failed write is reported and the backup still runs.
void TForm3::exitWork()
{
    guarded(QStringLiteral("Nu pot memora anul in lucru."), [&] {
        // A list without a selection has index -1, which is stored as 0.
        log().WriteSettingNumber(QStringLiteral("CONST"), QStringLiteral("ANUL"),
                                 qMax(0, Anul->currentIndex()));
    });
    guarded(QStringLiteral("Nu pot scrie in jurnal."),
            [&] { log().AddLog(QStringLiteral("Inchidere program Holvikor")); });
    // At most one of the flags is set: FormClose() sets m_saveAtExit on Yes and m_dropWork only on
    // No. With neither, the data stays as it is.
    if (m_saveAtExit)
        autoBackup();
    else if (m_dropWork)
        deleteWorkFolder();
}

void TForm3::deleteWorkFolder()
{
    TForm1Log& base = log();
    // The work folder is the process's current folder, which some systems do not delete.
    const QString work = QDir::cleanPath(base.ProgDir);
    const QString current = QDir::cleanPath(QDir::currentPath());
    // The slash keeps a neighbour from matching: for a work folder C:/lucru, the current folder
    // C:/lucru/date counts as inside and C:/lucru2 does not. Both paths were cleaned first so that
    // they compare in the same form.
    if (current == work || current.startsWith(work + QLatin1Char('/')))
        QDir::setCurrent(QDir::tempPath());
    TForm1Routines::DeleteTree(base.ProgDir, false);
}

// Tries one backup into the folder, creating it with its missing parents if needed. On a folder
// problem it fills why and leaves target untouched; target gets its dated name only once the
// folder can be written to.
bool TForm3::autoBackupInto(const QString& folder, QString* target, QString* why)
{
    const QString path = QDir::fromNativeSeparators(folder.trimmed());
    const QFileInfo info(path);
    if (!info.isDir() && !QDir().mkpath(path)) {
        *why = QStringLiteral("Directorul nu exista si nu poate fi creat.");
        return false;
    }
    // A new QFileInfo is used because the one above was made before mkpath() and may hold cached
    // facts about a folder that did not exist yet.
    if (!QFileInfo(path).isWritable()) {
        *why = QStringLiteral("Nu aveti drept de scriere in director.");
        return false;
    }
    *target = mainexit::AutoBackupName(path, log().Now().date());
    return mainexit::SaveArchive(*BackupArchives(), routines(), *target, false, why);
}

void TForm3::autoBackup()
{
    TForm1Log& base = log();
    // A non-empty BackupFile means the data came from an archive being worked on, and the save
    // goes back into that same file. Otherwise a new backup named by date is made in the settings'
    // folder.
    const bool worked = !base.BackupFile.isEmpty();
    QString target = base.BackupFile;
    bool ok = true;
    if (worked) {
        // The write-back of a worked-on archive is checked before the work folder goes.
        ok = mainexit::SaveArchive(*BackupArchives(), routines(), target, true);
        if (!ok) {
            // The work folder is marked and left on disk, because it now holds the only saved form
            // of the changes; ok stays false, which also blocks its removal at the end.
            mainexit::MarkKept(base.ProgDir, base.BackupFile);
            message(QStringLiteral("Salvare automata"),
                    QStringLiteral("\rEroare la salvare!\rDatele lucrate au ramas in\r") +
                        QDir::toNativeSeparators(base.DataDir),
                    TErori::mtError);
        }
    } else {
        // A backup that cannot be made is never skipped unseen: the clerk learns why and where,
        // and may choose another folder for it.
        for (;;) {
            // Read again on each round, since ChooseBackupFolder() may have changed it after the
            // last failure.
            const QString folder = SettingsWindow()->CaleSalvari->text().trimmed();
            QString why;
            ok = autoBackupInto(folder, &target, &why);
            if (ok)
                break;
            const QString text = QStringLiteral("\rSalvarea automata nu s-a putut face in\r") +
                                 QDir::toNativeSeparators(QDir::fromNativeSeparators(folder)) +
                                 QStringLiteral("\r") + why +
                                 QStringLiteral("\rDoriti sa alegeti alt director pentru salvari?");
            // The folder chooser opens only after Yes. Answering otherwise, or leaving the chooser
            // without a folder, ends the loop with ok still false, so the copy to the server is
            // not offered.
            if (message(QStringLiteral("Salvare automata"), text, TErori::mtError, TErori::mbYesNo) != TErori::mrYes
                || !SettingsWindow()->ChooseBackupFolder())
                break;
        }
    }
    // The tests run from left to right, so the question appears only when an archive was saved, a
    // sender is set and a remote place is configured. Here target is the archive just written, in
    // either branch.
    if (ok && SendBackup && base.RemoteBackupSet() &&
        message(QStringLiteral("Copie la Distanta"), QStringLiteral("\rDoriti sa transmiteti salvarea si pe Server?"),
                TErori::mtConfirmation, TErori::mbYesNo) == TErori::mrYes)
        SendBackup(*this, target);
    // The working copy goes only after its archive was written back successfully, and after the
    // sending step. A plain dated backup leaves the data folder alone.
    if (worked && ok)
        deleteWorkFolder();
}

// ---------------------------------------------------------------- closing

bool TForm3::FormClose()
{
    // Returns whether the window may close and notes the answer for exitWork(). The flags are
    // cleared on each request so that an earlier one cannot decide this exit.
    m_saveAtExit = false;
    m_dropWork = false;
    const TForm1Log& base = log();
    // isHidden() tells whether the button itself was hidden, whatever the state of its window;
    // isVisible() would also be false while the window is not shown.
    const bool loggedIn = !MBut1->isHidden();
    // The settings window is asked for its backup folder only where the answer counts.
    QString folder;
    // Asking for the folder can create the settings window, so it is done only for a logged-in
    // user on the local data with no archive open. In other cases ChooseQuestion() gets an empty
    // folder.
    if (loggedIn && base.BackupFile.isEmpty() && base.DataDir == base.LocalDataDir)
        folder = SettingsWindow()->CaleSalvari->text();
    switch (mainexit::ChooseQuestion(loggedIn, base.BackupFile, base.DataDir, base.LocalDataDir, folder)) {
    case mainexit::CloseQuestion::None:
        return true;
    case mainexit::CloseQuestion::KeepChanges:
    case mainexit::CloseQuestion::AutoBackup: {
        const bool keep = !base.BackupFile.isEmpty();
        const quint16 r = keep ? message(QStringLiteral("Salvare modificari"),
                                         QStringLiteral("Doriti sa pastrati modificarile facute?"),
                                         TErori::mtConfirmation, TErori::mbYesNo)
                               : message(QStringLiteral("Salvare Automata"),
                                         QStringLiteral("\rDoriti sa facem o copie la datele de azi?"),
                                         TErori::mtConfirmation, TErori::mbYesNo);
        if (r == TErori::mrYes)
            m_saveAtExit = true;
        // Changes declined: the archive's working copy goes with them.
        m_dropWork = keep && r == TErori::mrNo;
        // Yes and No both close: Yes saves at exit, No drops the working copy of an archive or,
        // for the daily copy, does nothing more. A question dismissed without either answer keeps
        // the window open with both flags clear.
        return r == TErori::mrYes || r == TErori::mrNo;
    }
    case mainexit::CloseQuestion::Plain:
        return message(QStringLiteral("Inchidere program"), QStringLiteral("\rDoriti sa inchideti programul?"),
                       TErori::mtConfirmation, TErori::mbYesNo) == TErori::mrYes;
    }
    return false;
}

// Every way out comes through here. done() ends the exec() in Run() directly; calling this class's
// reject() instead would come back here and ask again.
void TForm3::CloseWindow()
{
    if (FormClose())
        done(QDialog::Rejected);
}

// QDialog sends its own close request, such as the title bar's button, to reject(). If the
// question is refused the window is still visible, and QDialog then ignores the close event.
void TForm3::reject()
{
    CloseWindow();
}

void TForm3::OutButClick()
{
    CloseWindow();
}

// F1 and F2 act as clicks on their buttons and so follow the same path. They do nothing before
// login, when the buttons are hidden, or while MBut1 is disabled by its own running command.
void TForm3::FormKeyDown(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_F12:
        CloseWindow();
        break;
    case Qt::Key_F1:
        if (!MBut1->isHidden() && MBut1->isEnabled())
            MBut1->click();
        break;
    case Qt::Key_F2:
        if (!MBut2->isHidden() && MBut2->isEnabled())
            MBut2->click();
        break;
    default:
        break;
    }
}

// Installed on the child controls. Returning true stops the key there, so it neither reaches the
// control nor travels on to keyPressEvent(), and a command runs once per key press.
bool TForm3::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Escape:
        case Qt::Key_F12:
        case Qt::Key_F1:
        case Qt::Key_F2:
            FormKeyDown(key);
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            // The year list holds the keyboard, unseen: a bare arrow would change the working
            // year behind the clerk's back. The year is chosen from the opened list (Alt+Down,
            // F4, a click), whose own keys never pass here.
            if (watched == Anul && !(key->modifiers() & Qt::AltModifier))
                return true;
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Covers keys delivered to the window itself, which do not pass the filter. Taking Esc here also
// keeps it from QDialog's own handling.
void TForm3::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_F12:
    case Qt::Key_F1:
    case Qt::Key_F2:
        FormKeyDown(event);
        break;
    default:
        QDialog::keyPressEvent(event);
    }
}

// ---------------------------------------------------------------- login

void TForm3::MButAdmClick()
{
    // One button, two uses: after login it opens the settings, unless the work is read-only;
    // before login it runs the steps below, each of which either returns or leads to enter().
    TForm1Log& base = log();
    if (base.LoggedIn) {
        if (!base.ReadOnly)
            SettingsWindow()->Execute();
        return;
    }
    if (base.ReadSetting(QStringLiteral("INIT"), QStringLiteral("WIN")).isEmpty()) {
        message(QStringLiteral("Administrare"), QStringLiteral("\rATENTIE!\rNu aveti nicio parola!"),
                TErori::mtWarning);
        enter(false);
        return;
    }
    // The saved wait is read once per window. Reading it again could replace a newer wait in
    // memory whose write had failed, since keepThrottle() lets such failures pass.
    if (!m_throttleRestored) {
        m_throttleRestored = true;
        Throttle.Restore(base.ReadMachineSetting(kLoginWait));
    }
    // Checked before the password is asked for, so during the wait the read-only entry with an
    // empty password is held back as well.
    if (const int wait = Throttle.SecondsLeft(); wait > 0) {
        message(QStringLiteral("Greseala!"),
                (wait == 1 ? QStringLiteral("Asteptati 1 secunda") : QStringLiteral("Asteptati %1 secunde").arg(wait))
                    + QStringLiteral(" inainte de a incerca din nou parola."),
                TErori::mtError);
        return;
    }
    QString typed;
    // A cancelled prompt changes nothing and is not counted as a failed attempt.
    if (!LoginWindow()->InputQuery2(typed))
        return;
    if (typed.isEmpty()) {
        enter(true);
        message(QStringLiteral("Bine ati venit!"), QStringLiteral("Nu aveti dreptul sa modificati datele!"),
                TErori::mtWarning);
        return;
    }
    const password::LoginCheck check = password::CheckAdminPassword(base, typed);
    // A stored password that cannot be read says nothing about the typed one, so this case does
    // not touch the wait.
    if (check == password::LoginCheck::Damaged) {
        message(QStringLiteral("Greseala!"),
                QStringLiteral("\rParola de administrator pastrata in setarile datelor (HOLVIK.set, INIT/WIN) este "
                               "deteriorata si nu poate fi verificata.\rPuteti intra doar pentru consultare (fara "
                               "parola). Aduceti fisierul de setari dintr-o salvare sau cereti ajutorul "
                               "administratorului."),
                TErori::mtError);
        return;
    }
    if (check == password::LoginCheck::Refused) {
        Throttle.Failed();
        keepThrottle();
        message(QStringLiteral("Greseala!"), QStringLiteral("PAROLA INCORECTA !"), TErori::mtError);
        return;
    }
    // The typed password was right, so the wait is settled before any change of password. Giving
    // up that change returns without entering, but is not counted as a wrong password.
    Throttle.Succeeded();
    keepThrottle();
    if (check == password::LoginCheck::MustChange && !replaceOldPassword(typed))
        return;
    enter(false);
}

void TForm3::keepThrottle()
{
    // Unwritten, the wait still holds in this run; the login's own message is the one to show.
    try {
        // Written only when the state differs from the stored one, so a login that changes nothing
        // leaves the machine settings alone.
        if (log().ReadMachineSetting(kLoginWait) != Throttle.State())
            log().WriteMachineSetting(kLoginWait, Throttle.State());
    } catch (const IniWriteError&) {
    }
}

// Returns true only after the new password has been stored. Cancelling, an empty or unchanged
// password, a repeat that differs or a failed write gives false, and the caller then does not
// enter.
bool TForm3::replaceOldPassword(const QString& Old)
{
    const QString title = QStringLiteral("Parola noua");
    message(title,
            QStringLiteral("\rParola de administrator este pastrata in forma programului vechi, care poate fi "
                           "descifrata.\rAlegeti acum o parola noua (scrisa de doua ori).\r"
                           "Salvarile facute pana acum pastreaza parola veche: nu le dati altora."),
            TErori::mtWarning);
    QString first, second;
    if (!LoginWindow()->InputQuery2(first, QStringLiteral("Parola noua")))
        return false;
    if (first.isEmpty() || first == Old) {
        message(title,
                first.isEmpty() ? QStringLiteral("Nu ati scris nicio parola!")
                                : QStringLiteral("Parola noua trebuie sa fie alta decat cea veche!"),
                TErori::mtError);
        return false;
    }
    if (!LoginWindow()->InputQuery2(second, QStringLiteral("Repetati parola noua")))
        return false;
    if (second != first) {
        message(title, QStringLiteral("Nu ati scris parola noua la fel de doua ori !"), TErori::mtError);
        return false;
    }
    try {
        password::StoreAdminPassword(log(), first);
    } catch (const IniWriteError& e) {
        message(title, QStringLiteral("Parola noua nu a putut fi scrisa: ") + e.Message(), TErori::mtError);
        return false;
    }
    message(title, QStringLiteral("Parola a fost schimbata cu succes!"), TErori::mtInformation);
    return true;
}

// Completes both kinds of login. Showing the buttons is also what makes FormClose() and the
// function keys treat the user as logged in; in read-only work MButAdm is hidden, so the settings
// are not offered.
void TForm3::enter(bool readOnly)
{
    TForm1Log& base = log();
    base.ReadOnly = readOnly;
    base.LoggedIn = true;
    MButAdm->setIcon(QIcon(Image1->pixmap()));
    for (QToolButton* b : {MBut1, MButP, MBut2, MBut3})
        b->show();
    MButAdm->setVisible(!readOnly);
    applyRights(readOnly);
    MButAdm->setText(QStringLiteral("Administrare"));
}

// ---------------------------------------------------------------- the register and the year

void TForm3::MBut1Click()
{
    // The destructor enables the button again on every way out, including an exception. Until then
    // a second click or F1 cannot start the command again while a message or the household window
    // is open.
    struct Reenable {
        QToolButton* b;
        ~Reenable() { b->setEnabled(true); }
    } reenable{MBut1};
    MBut1->setEnabled(false);

    const QDate today = log().Now().date();
    // A clock before this date is taken as wrong, and comparing its year with the working year
    // would mean nothing, so that comparison is skipped.
    if (today < QDate(2018, 12, 10)) {
        message(QStringLiteral("Data Windows"),
                QStringLiteral("\rData calculatorului dvs. este INCORECTA!\rAstazi NU este ") +
                    today.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" !!"),
                TErori::mtError);
    } else {
        const int y = today.year();
        const int w = WorkingYear().toInt();
        // With 2024 on the clock, working year 2025 gives the error and points to the year list,
        // while 2023 gives only a warning. The warning is left out once the clock has passed
        // LastYear, when the current year can no longer be chosen.
        if (y < w) {
            message(QStringLiteral("ANUL in lucru"),
                    QStringLiteral("\rANUL in lucru ales de dvs. este INCORECT!\rVerificati pe ce an lucrati !"),
                    TErori::mtError);
            routines().ShowError(QStringLiteral("Anul ales este incorect!"), Anul);
        } else if (y > w && y <= LastYear) {
            message(QStringLiteral("ANUL in lucru"), QStringLiteral("\rATENTIE !!\rLucrati pe un an anterior !"),
                    TErori::mtWarning);
        }
    }
    // The date messages above only inform. Opening depends on CheckSiruta() succeeding and on
    // OpenHousehold being set.
    if (SettingsWindow()->CheckSiruta() && OpenHousehold)
        OpenHousehold(*this);
}

void TForm3::AnulChange()
{
    const QDate today = log().Now().date();
    const int chosen = WorkingYear().toInt();
    // Only a year later than the clock's is refused, and only if the clock itself shows 2015 or
    // later; earlier years are accepted without a message.
    if (today.year() > 2014 && today.year() < chosen) {
        const int months = mainexit::MonthsUntil(today, chosen);
        message(QStringLiteral("ANUL ESTE INCORECT"),
                QStringLiteral("\rAnul ales este incorect!\rMai aveti rabdare ") +
                    (months >= 2 ? QString::number(months) + QStringLiteral(" luni!") : QStringLiteral("o luna!")),
                TErori::mtError);
        // Goes back to the clock's year, found by its text, not to the year selected before.
        Anul->setCurrentIndex(Anul->findText(QString::number(today.year())));
    }
}

// Opens the menu with its corner at the button's lower left. popup() returns at once; the chosen
// entry runs later through its own connection.
void TForm3::dropDown(QToolButton* button, QMenu* menu)
{
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

std::unique_ptr<RegisterReplace> TForm3::Replacing()
{
    // The start-up window carries every role; this window keeps it as its log.
    auto* tables = dynamic_cast<TForm1Tables*>(&log());
    if (!tables)
        throw std::logic_error("the main window's roles do not create tables");
    auto replace = std::make_unique<RegisterReplace>(log(), routines(), *tables, *BackupArchives());
    TForm4* settings = SettingsWindow();
    // The folder is copied as it stands now, so a later change in the settings does not reach this
    // object. The callback below holds a plain pointer to the settings window, a child of this
    // one, and must not run after this window is gone.
    replace->BackupFolderText = settings->CaleSalvari->text().trimmed();
    replace->LoadSettings = [settings] { settings->LoadSettings(); };
    return replace;
}
