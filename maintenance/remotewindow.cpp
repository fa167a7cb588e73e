/*
 * Runs a modal dialog in which a user logs in to a remote service, uploads a backup of the data,
 * and lists, deletes or restores the copies kept there. Button handlers check their fields and
 * hand command lines to request(), which builds, sends and parses one exchange through the base
 * class. What the answer means comes back through the overridden Show and Set methods, which leave
 * flags and texts for the handler to read. ShowPanels then reveals the part of the window that
 * fits the new state, with the login first. The fetched list of copies lives in a temporary table
 * until the user leaves it.
 */
#include "maintenance/remotewindow.h"

#include "core/ini.h"
#include "platform/ui/messagewindow.h"
#include "core/routines.h"
#include "core/settings.h"
#include "maintenance/backupwindow.h"
#include "maintenance/streamclient.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/transaction.h"
#include "platform/keyring/keyring.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kConst = QStringLiteral("CONST");

// Callers that only inform can ignore the result; those that offer Yes and No compare it with
// mrYes before they act.
quint16 ask(const QString& title, const QString& text, quint8 kind, quint16 buttons = TErori::mbOK)
{
    return TErori::Instance().Mesaj(title, text, kind, buttons);
}

QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // QDialog makes its push buttons auto-default, so Enter in a field would press one of them.
    // Turning that off leaves Enter free to move the focus.
    b->setAutoDefault(false);
    return b;
}

QWidget* panel(QWidget* parent, const char* name)
{
    auto* p = new QWidget(parent);
    p->setObjectName(QString::fromLatin1(name));
    return p;
}

// With upper set, typed text is turned to capitals as it is entered. The handler listens to
// textEdited, which setText does not emit, so rewriting the text inside it cannot call it again.
QLineEdit* edit(QWidget* parent, const char* name, int length, bool upper = false)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(length);
    if (upper)
        QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
            if (t != t.toUpper()) {
                // setText puts the cursor at the end, so its place is kept and restored; otherwise
                // a letter typed in the middle of a word would throw the user to the end.
                const int at = e->cursorPosition();
                e->setText(t.toUpper());
                e->setCursorPosition(at);
            }
        });
    return e;
}

// Days since 30.12.1899 with the time as the fraction, as the service stores DATAORA.
QDateTime fromDayNumber(double days)
{
    // The cast to qint64 cuts off the fraction, so adding 0.5 first rounds to the nearest
    // millisecond. For example, 2.25 days become 194,400,000 ms after the base date.
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(qint64(days * 86400000.0 + 0.5));
}

} // namespace

TEditPassF::TEditPassF(TForm1Routines& Routines, QWidget* parent) : QDialog(parent), m_routines(Routines)
{
    setObjectName(QStringLiteral("EditPassF"));
    setWindowTitle(QStringLiteral("Schimbare parola"));
    // Hidden as it is typed, as every password of the program; typed twice, since no one sees it.
    PassN = edit(this, "PassN", 40, true);
    PassN->setEchoMode(QLineEdit::Password);
    PassN2 = edit(this, "PassN2", 40, true);
    PassN2->setEchoMode(QLineEdit::Password);
    MemoBut = button(this, "MemoBut", QStringLiteral("&Memoreaza"));
    CloseBut = button(this, "CloseBut", QStringLiteral("&Renunt"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Parola noua"), this), 0, 0);
    grid->addWidget(PassN, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Repetati parola"), this), 1, 0);
    grid->addWidget(PassN2, 1, 1, 1, 2);
    grid->addWidget(MemoBut, 2, 1);
    grid->addWidget(CloseBut, 2, 2);
    connect(MemoBut, &QPushButton::clicked, this, &TEditPassF::MemoButClick);
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
    // Enter walks from the first field to the second and then on to the next control; it does not
    // submit the dialog by itself.
    connect(PassN, &QLineEdit::returnPressed, this, [this] { PassN2->setFocus(); });
    connect(PassN2, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
}

// Reuses one dialog for every call, so the previous entries and result are cleared first. The
// answer comes from m_result, which stays false on Renunt, Escape or closing. After true, the
// caller reads the new password from PassN, which still holds it.
bool TEditPassF::Execute()
{
    m_result = false;
    PassN->clear();
    PassN2->clear();
    PassN->setFocus();
    exec();
    return m_result;
}

void TEditPassF::MemoButClick()
{
    // Both fields are cleaned before they are compared and the result is written back, so the text
    // the caller later reads from PassN is the one that was checked.
    PassN->setText(TForm1Routines::CleanText(PassN->text()));
    PassN2->setText(TForm1Routines::CleanText(PassN2->text()));
    if (PassN->text().isEmpty()) {
        m_routines.ShowError(QStringLiteral("Nu ati scris nicio parola!"), PassN);
        return;
    }
    if (PassN2->text() != PassN->text()) {
        // Only the repetition is emptied; the first entry stays, so the user has to type just the
        // second one again.
        PassN2->clear();
        m_routines.ShowError(QStringLiteral("Parola repetata nu este aceeasi! Scrieti-o inca o data."), PassN2);
        return;
    }
    // Reached only with a non-empty password typed twice alike. The flag is set before accept()
    // ends the exec() in Execute.
    m_result = true;
    accept();
}

// Creates all the panels once; later steps show or hide them and do not rebuild them. The child
// widgets belong to their Qt parents, so nothing here needs deleting by hand.
TNetF::TNetF(TForm1Settings& Settings, TForm1Routines& Routines, QWidget* parent)
    : QDialog(parent), TNetFBase(Settings, Routines)
{
    setObjectName(QStringLiteral("NetF"));
    setWindowTitle(QStringLiteral("Copie / Recupereaza date la Distanta"));
    // setWindowFlags replaces the whole set of flags, so the dialog type has to be repeated along
    // with the title bar and close button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedWidth(480);

    Panel2 = panel(this, "Panel2");
    Email = edit(Panel2, "Email", 100);
    Pass = edit(Panel2, "Pass", 40, true);
    Pass->setEchoMode(QLineEdit::Password);
    MemoCheck = new QCheckBox(QStringLiteral("Memoreaza-mi datele"), Panel2);
    MemoCheck->setObjectName(QStringLiteral("MemoCheck"));
    LoginB = button(Panel2, "LoginB", QStringLiteral("Conectare la cont"));
    SendPassB = button(Panel2, "SendPassB", QStringLiteral("Trimte-mi parola pe email !"));
    SendPassB->hide();   // until a wrong password is reported
    auto* g2 = new QGridLayout(Panel2);
    g2->addWidget(new QLabel(QStringLiteral("Contul dvs.:"), Panel2), 0, 0, 1, 2);
    g2->addWidget(new QLabel(QStringLiteral("E-mail"), Panel2), 1, 0);
    g2->addWidget(Email, 1, 1);
    g2->addWidget(new QLabel(QStringLiteral("Parola"), Panel2), 2, 0);
    g2->addWidget(Pass, 2, 1);
    g2->addWidget(MemoCheck, 3, 1);
    g2->addWidget(LoginB, 4, 1);
    g2->addWidget(SendPassB, 5, 1);

    Panel1 = panel(this, "Panel1");
    CodConf = edit(Panel1, "CodConf", 8);
    // Accepts digits alone and also an empty field, so CheckCodBClick can convert the text without
    // checking for letters.
    CodConf->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), CodConf));
    CheckCodB = button(Panel1, "CheckCodB", QStringLiteral("Verifica Codul din e-mail"));
    auto* g1 = new QGridLayout(Panel1);
    g1->addWidget(new QLabel(QStringLiteral("V-am trimis pe E-mail un cod de verificare!"), Panel1), 0, 0, 1, 2);
    g1->addWidget(new QLabel(QStringLiteral("Cod de verificare primit pe e-mail"), Panel1), 1, 0);
    g1->addWidget(CodConf, 1, 1);
    g1->addWidget(CheckCodB, 2, 1);

    Panel4 = panel(this, "Panel4");
    EmailL = new QLabel(Panel4);
    EmailL->setObjectName(QStringLiteral("EmailL"));
    DataInL = new QLabel(Panel4);
    DataInL->setObjectName(QStringLiteral("DataInL"));
    PassChangeB = button(Panel4, "PassChangeB", QStringLiteral("Schimba Parola"));
    auto* g4 = new QGridLayout(Panel4);
    g4->addWidget(new QLabel(QStringLiteral("Contul dvs."), Panel4), 0, 0, 1, 2);
    g4->addWidget(new QLabel(QStringLiteral("E-mail"), Panel4), 1, 0);
    g4->addWidget(EmailL, 1, 1);
    g4->addWidget(new QLabel(QStringLiteral("Parola"), Panel4), 2, 0);
    g4->addWidget(new QLabel(QStringLiteral("XXXXXXX"), Panel4), 2, 1);
    g4->addWidget(new QLabel(QStringLiteral("Data crearii"), Panel4), 3, 0);
    g4->addWidget(DataInL, 3, 1);
    g4->addWidget(PassChangeB, 4, 1);

    Panel5 = panel(this, "Panel5");
    SaveBut = button(Panel5, "SaveBut", QStringLiteral("Salveaza o copie a datelor"));
    LoadBut = button(Panel5, "LoadBut", QStringLiteral("Incarca o salvare anterioara"));
    auto* l5 = new QVBoxLayout(Panel5);
    l5->addWidget(SaveBut);
    l5->addWidget(LoadBut);

    Panel6 = panel(this, "Panel6");
    // Three visible columns; the identifier of each copy has no column and travels as hidden data
    // on the first cell, see openS1.
    SMDBGrid3 = new QTableWidget(0, 3, Panel6);
    SMDBGrid3->setObjectName(QStringLiteral("SMDBGrid3"));
    SMDBGrid3->setHorizontalHeaderLabels({QStringLiteral("Data"), QStringLiteral("Ora"), QStringLiteral("Observatii")});
    SMDBGrid3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SMDBGrid3->setSelectionBehavior(QAbstractItemView::SelectRows);
    SMDBGrid3->setSelectionMode(QAbstractItemView::SingleSelection);
    SMDBGrid3->horizontalHeader()->setStretchLastSection(true);
    LoadSB = button(Panel6, "LoadSB", QStringLiteral("Incarca datele in program"));
    DelSB = button(Panel6, "DelSB", QStringLiteral("Sterge salvarea"));
    BackBut = button(Panel6, "BackBut", QStringLiteral("Inapoi"));
    auto* g6 = new QGridLayout(Panel6);
    g6->addWidget(SMDBGrid3, 0, 0, 1, 3);
    g6->addWidget(LoadSB, 1, 0);
    g6->addWidget(DelSB, 1, 1);
    g6->addWidget(BackBut, 1, 2);

    Panel3 = panel(this, "Panel3");
    Descr = new QLabel(Panel3);
    Descr->setObjectName(QStringLiteral("Descr"));
    Bar1 = new QProgressBar(Panel3);
    Bar1->setObjectName(QStringLiteral("Bar1"));
    auto* l3 = new QVBoxLayout(Panel3);
    l3->addWidget(Descr);
    l3->addWidget(Bar1);
    // The progress panel is not part of the mask of ShowPanels. It is shown and hidden through
    // ShowProgressPanel.
    Panel3->hide();

    auto* layout = new QVBoxLayout(this);
    // The first five follow the order of the mask digits in ShowPanels, so the picture on screen
    // reads like the mask; the progress panel comes last.
    for (QWidget* p : {Panel2, Panel1, Panel4, Panel5, Panel6, Panel3})
        layout->addWidget(p);
    layout->addStretch();

    EditPassF = new TEditPassF(Routines, this);

    connect(LoginB, &QPushButton::clicked, this, &TNetF::LoginBClick);
    connect(CheckCodB, &QPushButton::clicked, this, &TNetF::CheckCodBClick);
    connect(SendPassB, &QPushButton::clicked, this, &TNetF::SendPassBClick);
    connect(PassChangeB, &QPushButton::clicked, this, &TNetF::PassChangeBClick);
    connect(SaveBut, &QPushButton::clicked, this, &TNetF::SaveButClick);
    connect(LoadBut, &QPushButton::clicked, this, &TNetF::LoadButClick);
    connect(BackBut, &QPushButton::clicked, this, &TNetF::BackButClick);
    connect(DelSB, &QPushButton::clicked, this, &TNetF::DelSBClick);
    connect(LoadSB, &QPushButton::clicked, this, &TNetF::LoadSBClick);
    // The casts give the list one element type. These fields send their key presses through
    // eventFilter, which turns Enter into a move to the next control.
    for (QWidget* w : {static_cast<QWidget*>(Email), static_cast<QWidget*>(Pass), static_cast<QWidget*>(CodConf),
                       static_cast<QWidget*>(MemoCheck)})
        w->installEventFilter(this);
    // Has to come after the panels, the layout and their contents exist, since the height is
    // summed from the size hints of the panels shown.
    ShowPanels(QStringLiteral("1"));
}

// Writes each character as three decimal digits, so "A@" becomes "065064". Just the low byte is
// kept, so FromDecimalCodes restores the text exactly for characters up to 255. This is a notation
// for the settings file, not a protection.
QString TNetF::ToDecimalCodes(const QString& Text)
{
    QString out;
    for (const QChar c : Text)
        out += QStringLiteral("%1").arg(c.unicode() & 0xFF, 3, 10, QLatin1Char('0'));
    return out;
}

// The reverse of ToDecimalCodes: reads groups of three digits, "065064" giving "A@". A group that
// is no number or lies outside 0 to 255 is skipped, so "065999" gives "A". One or two characters
// left at the end are ignored, and empty text gives an empty string.
QString TNetF::FromDecimalCodes(const QString& Text)
{
    QString out;
    for (qsizetype at = 0; at + 3 <= Text.size(); at += 3) {
        bool ok = false;
        const int code = Text.mid(at, 3).toInt(&ok);
        if (ok && code >= 0 && code <= 255)
            out += QChar(code);
    }
    return out;
}

// Each mask digit stands for one panel in the order of the array below: login, code check,
// account, save and load, list of copies. Anything but '0' shows the panel. So "00110" shows the
// account and the save and load buttons, and hides the other three.
void TNetF::ShowPanels(const QString& Mask)
{
    // Short masks are filled with zeros on the right, so "1" means "10000" and at(i) stays within
    // the text for the five panels.
    const QString mask = Mask.leftJustified(5, QLatin1Char('0'));
    QWidget* panels[] = {Panel2, Panel1, Panel4, Panel5, Panel6};
    int height = 30;
    for (int i = 0; i < 5; ++i) {
        const bool shown = mask.at(i) != QLatin1Char('0');
        panels[i]->setVisible(shown);
        if (shown)
            height += panels[i]->sizeHint().height();
    }
    // The width repeats the fixed one set in the constructor; the height follows the visible
    // panels. The window is centred again afterwards because its size has changed.
    resize(480, height);
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

// Starts from the login panel at each call and returns only when the dialog has closed. A
// non-empty path is kept in Archive, where LoginBClick takes it as the order to upload at once and
// SaveButClick as the order to close afterwards. RestartNeeded is cleared here and set again by
// LoadSBClick alone.
bool TNetF::Execute(const QString& ArchivePath)
{
    RestartNeeded = false;
    ShowPanels(QStringLiteral("1"));
    Archive = ArchivePath;
    // A password written in the clear by earlier builds moves to the keyring (and is not
    // remembered where there is none).
    const QString written = m_settings.ReadLocalSetting(kConst, QStringLiteral("PS"));
    if (!written.isEmpty()) {
        // The move is done before the fields are filled, so the keyring read further down already
        // finds the password brought over from the settings.
        keyring::current().write(PasswordKey(), FromDecimalCodes(written));
        try {
            m_settings.WriteLocalSetting(kConst, QStringLiteral("PS"), QString());
        } catch (const IniWriteError&) {
            // Tried again at the next opening.
        }
    }
    MemoCheck->setChecked(m_settings.ReadSetting(kConst, QStringLiteral("MEMOPASS")) == QLatin1String("DA"));
    if (MemoCheck->isChecked()) {
        Email->setText(FromDecimalCodes(m_settings.ReadLocalSetting(kConst, QStringLiteral("EM"))));
        // With no keyring entry the field is simply left empty and the user types the password.
        Pass->setText(keyring::current().read(PasswordKey()).value_or(QString()));
    } else {
        Email->clear();
        Pass->clear();
    }
    Email->setFocus();
    exec();
    closeS1();
    return RestartNeeded;
}

// The path is made absolute and tidied, so that the same settings file reached through a relative
// path or one with ".." still leads to the same keyring entry.
QString TNetF::PasswordKey() const
{
    // One remembered password per installation, as "Local.set" keeps one e-mail address.
    return QStringLiteral("CONST/PS ") + QDir::cleanPath(QFileInfo(m_settings.LocalSettingsFile()).absoluteFilePath());
}

// The one way from the button handlers to the service. It hands the login and the command lines to
// the base class, runs the exchange and reports an error to the user, so callers just stop on
// false. True means the exchange worked, not that the service agreed: a wrong password or code is
// told through m_passShown and m_codeShown.
bool TNetF::request(const QStringList& Lines, QWidget* Disabled, const QStringList& Files)
{
    StopRequested = false;
    // The widget Email of this class hides the base member of the same name, so the base one has
    // to be named in full.
    TNetFBase::Email = Email->text();
    Password = Pass->text();
    // Starts the new command before its lines and files are filled in; keep this order.
    NewCommand();
    CommandLines = Lines;
    Attachments = Files;
    Disabled->setEnabled(false);
    // The steps stop at the first failure, so nothing is sent when the command file could not be
    // built and no answer is parsed when sending failed.
    bool done = BuildCommandFile() && SendCommand() && ParseResponse();
    // Enabled again before the error message and on failure too; otherwise the user could not try
    // again.
    Disabled->setEnabled(true);
    if (!done)
        ask(QStringLiteral("Transmitere date"), QStringLiteral("\r") + ErrorText, TErori::mtError);
    return done;
}

// Checks the fields, updates the remembered login, then asks for the account data. Three outcomes
// follow a finished request: a refused password stays on the login panel, an account awaiting its
// code goes to the code panel, and otherwise the save and load buttons appear.
void TNetF::LoginBClick()
{
    // The cleaned text goes back into the field, so the user sees the very address that is
    // checked, remembered and sent.
    Email->setText(TForm1Routines::CleanText(Email->text()));
    if (!TForm1Routines::CheckEmail(Email->text())) {
        m_routines.ShowError(QStringLiteral("Email incorect!!"), Email);
        return;
    }
    Pass->setText(TForm1Routines::CleanText(Pass->text()));
    if (Pass->text().isEmpty()) {
        m_routines.ShowError(QStringLiteral("Lipseste parola!!"), Pass);
        return;
    }
    try {
        if (MemoCheck->isChecked()) {
            m_settings.WriteLocalSetting(kConst, QStringLiteral("EM"), ToDecimalCodes(Email->text()));
            m_settings.WriteSetting(kConst, QStringLiteral("MEMOPASS"), QStringLiteral("DA"));
        } else {
            // Unchecked means forget this machine's login.
            m_settings.WriteLocalSetting(kConst, QStringLiteral("EM"), QString());
            m_settings.WriteSetting(kConst, QStringLiteral("MEMOPASS"), QStringLiteral("NU"));
        }
    } catch (const IniWriteError& e) {
        // The login goes on; only remembering it failed.
        ask(QStringLiteral("Conectare la server"), QStringLiteral("\r") + e.Message(), TErori::mtWarning);
    }
    // Without a keyring the password is simply not remembered.
    if (MemoCheck->isChecked())
        keyring::current().write(PasswordKey(), Pass->text());
    else
        keyring::current().remove(PasswordKey());
    // Replaces a code typed during an earlier login in the same window.
    CodConf->setText(QStringLiteral("0"));
    SendPassB->hide();
    // Both flags may still be set from an earlier attempt. They have to be cleared before the
    // request, since its callbacks can only raise the first one.
    m_passShown = m_codeShown = false;
    if (!request({QStringLiteral("/INFO")}, Panel2))
        return;
    if (m_passShown) {
        ask(QStringLiteral("Conectare la server"), QStringLiteral("\rParola este incorecta!"), TErori::mtError);
        return;
    }
    EmailL->setText(Email->text());
    if (m_codeShown) {
        ShowPanels(QStringLiteral("01100"));
        return;
    }
    ShowPanels(QStringLiteral("00110"));
    // The window was opened to send a given archive, so the upload starts without waiting for the
    // button. On success SaveButClick also closes the window.
    if (!Archive.isEmpty())
        SaveButClick();
}

// Sends the typed code together with a new account query in one request. If the service still asks
// for a code after that, the code was not accepted and the panel stays.
void TNetF::CheckCodBClick()
{
    // The field takes up to eight digits but the command carries six, so seven or more are refused
    // before anything is sent.
    if (CodConf->text().size() >= 7) {
        m_routines.ShowError(QStringLiteral("Cod incorect!"), CodConf);
        return;
    }
    m_codeShown = false;
    // An empty field converts to 0. The number is padded to six digits below, so 123 is sent as
    // "000123".
    const int code = CodConf->text().toInt();
    if (!request({QStringLiteral("/CHECKCOD %1").arg(code, 6, 10, QLatin1Char('0')), QStringLiteral("/INFO")}, Panel1))
        return;
    if (m_codeShown)
        ask(QStringLiteral("Verificare Cod"), QStringLiteral("\rCodul introdus este incorect!"), TErori::mtError);
    else
        ShowPanels(QStringLiteral("00110"));
}

// The button is hidden again until the next refused password brings it back through
// ShowPassButton.
void TNetF::SendPassBClick()
{
    SendPassB->hide();
    request({QStringLiteral("/EMAIL_PASS")}, Panel2);
}

// Nothing is sent when the dialog is cancelled. The new password has already been cleaned and
// compared by the dialog.
void TNetF::PassChangeBClick()
{
    if (EditPassF->Execute())
        request({QStringLiteral("/SET_PASS ") + EditPassF->PassN->text()}, PassChangeB);
}

// Works in two ways. Without a given Archive it asks for a remark and packs the current data; with
// one it copies that file and uses a fixed remark. Either way the upload reads a temporary file
// named "Srv", and the window closes only in the second case.
void TNetF::SaveButClick()
{
    const QString file = QDir(m_routines.TempDir).filePath(QStringLiteral("Srv"));
    // A file left by an earlier failed upload has to go first, because QFile::copy does not
    // overwrite. If it cannot be removed, the later steps are skipped and the failure is reported.
    bool ok = !QFile::exists(file) || QFile::remove(file);
    QString remark;
    if (ok && Archive.isEmpty()) {
        QInputDialog input(this);
        input.setObjectName(QStringLiteral("RemarkInput"));
        input.setWindowTitle(QStringLiteral("Transmitere salvare"));
        input.setLabelText(QStringLiteral("Observatii"));
        // Cancelling the remark does not cancel the upload: it counts as an empty remark, which is
        // sent as "***".
        remark = input.exec() == QDialog::Accepted ? TForm1Routines::CleanText(input.textValue()) : QString();
        if (remark.isEmpty())
            remark = QStringLiteral("***");
        remark = remark.left(120);
        ok = ArchiveService(m_routines).MakeArchive(file);
    } else if (ok) {
        remark = QStringLiteral("Salvare la inchiderea programului.");
        ok = QFile::copy(Archive, file);
    }
    if (ok)
        ok = request({QStringLiteral("/PUT_FILE ") + remark}, Panel5, {file});
    if (!ok) {
        ask(QStringLiteral("Salvare pe server"), QStringLiteral("\rSalvarea nu s-a facut!"), TErori::mtError);
        return;
    }
    // The temporary copy has done its work once the service has taken it.
    QFile::remove(file);
    if (!Archive.isEmpty())
        accept();
}

QString TNetF::stocFile() const
{
    return QDir(m_routines.TempDir).filePath(QStringLiteral("Stoc.dbf"));
}

// Fills the grid from the fetched table and returns whether it shows at least one copy. An
// unreadable table, or one lacking a needed column, is reported here and leaves the grid empty, so
// callers need no error handling.
bool TNetF::openS1()
{
    SMDBGrid3->setRowCount(0);
    try {
        auto table = dbf::Table::open(stocFile());
        const int id = table->fieldIndex(QStringLiteral("IDSTOC"));
        const int moment = table->fieldIndex(QStringLiteral("DATAORA"));
        const int obs = table->fieldIndex(QStringLiteral("OBS"));
        if (id < 0 || moment < 0 || obs < 0)
            throw dbf::Error(dbf::Error::Damaged, QStringLiteral("Lista salvarilor este deteriorata."), stocFile());
        for (quint32 i = 0; i < table->recordCount(); ++i) {
            // Records marked as deleted stay in the file. Skipping them is what makes a copy
            // removed by DelSBClick vanish from the list.
            if (table->isDeleted(i))
                continue;
            const QDateTime when = fromDayNumber(table->value(i, moment).toDouble());
            const int row = SMDBGrid3->rowCount();
            SMDBGrid3->insertRow(row);
            auto* date = new QTableWidgetItem(when.toString(QStringLiteral("dd.MM.yyyy")));
            // The identifier rides along with the date cell, where selectedId finds it again for
            // the service commands.
            date->setData(Qt::UserRole, table->value(i, id).toLongLong());
            SMDBGrid3->setItem(row, 0, date);
            SMDBGrid3->setItem(row, 1, new QTableWidgetItem(when.toString(QStringLiteral("HH:mm:ss"))));
            SMDBGrid3->setItem(row, 2, new QTableWidgetItem(table->value(i, obs).toString().trimmed()));
        }
    } catch (const dbf::Error& e) {
        SMDBGrid3->setRowCount(0);
        ask(QStringLiteral("Lista salvarilor"), QStringLiteral("\r") + e.message(), TErori::mtError);
    }
    const bool any = SMDBGrid3->rowCount() > 0;
    // Both buttons act on the selected copy, so they are off while the list is empty.
    LoadSB->setEnabled(any);
    DelSB->setEnabled(any);
    // Preselects the last record of the table, so the buttons have a target at once.
    if (any)
        SMDBGrid3->selectRow(SMDBGrid3->rowCount() - 1);
    return any;
}

void TNetF::closeS1()
{
    SMDBGrid3->setRowCount(0);
}

// Gives the identifier as text, ready to be put into a command, or an empty string when no row is
// current. Handlers take the empty string as nothing to do.
QString TNetF::selectedId() const
{
    const int row = SMDBGrid3->currentRow();
    const QTableWidgetItem* item = row >= 0 ? SMDBGrid3->item(row, 0) : nullptr;
    return item ? QString::number(item->data(Qt::UserRole).toLongLong()) : QString();
}

// Fetches the list into the temporary table, then shows it. The panel changes even when the list
// is empty or unreadable; Inapoi leads out of it.
void TNetF::LoadButClick()
{
    if (!request({QStringLiteral("/GET_STOC")}, this))
        return;
    ShowPanels(QStringLiteral("00101"));
    openS1();
}

// The fetched list is dropped, so the next opening has to ask the service again.
void TNetF::BackButClick()
{
    closeS1();
    QFile::remove(stocFile());
    ShowPanels(QStringLiteral("00110"));
}

// Deletes on the service first and marks the local record only after that succeeded. The list is
// then rebuilt from the local table, which saves fetching it again.
void TNetF::DelSBClick()
{
    const QString id = selectedId();
    if (id.isEmpty() || ask(QStringLiteral("Stergere Salvare"), QStringLiteral("\rDoriti sa stergeti salvarea selectata?"),
                            TErori::mtWarning, TErori::mbYesNo) != TErori::mrYes)
        return;
    if (!request({QStringLiteral("/DEL ") + id}, this))
        return;
    closeS1();
    try {
        // The table is open for writing only inside this block, so it is closed by the time openS1
        // reads it.
        auto table = dbf::Table::open(stocFile(), dbf::Table::Write);
        const int field = table->fieldIndex(QStringLiteral("IDSTOC"));
        for (quint32 i = 0; i < table->recordCount(); ++i)
            if (!table->isDeleted(i) && QString::number(table->value(i, field).toLongLong()) == id)
                table->setDeleted(i, true);
    } catch (const dbf::Error& e) {
        ask(QStringLiteral("Stergere Salvare"), QStringLiteral("\r") + e.message(), TErori::mtError);
    }
    openS1();
}

// Replaces the data with the selected copy after a confirmation. The copy is fetched into the
// temporary folder, checked, and then restored under the lock of the data folder.
void TNetF::LoadSBClick()
{
    const QString id = selectedId();
    if (id.isEmpty() ||
        ask(QStringLiteral("Incarcare date"), QStringLiteral("\rDoriti sa inlocuim datele cu cele din Salvarea selectata?"),
            TErori::mtWarning, TErori::mbYesNo) != TErori::mrYes)
        return;
    if (!request({QStringLiteral("/GET_FILE ") + id}, this))
        return;
    // The list is finished with once the copy has been fetched. With the grid empty, selectedId
    // returns nothing and the load and delete buttons do nothing until the list is fetched again.
    closeS1();
    QFile::remove(stocFile());
    const QString file = QDir(m_routines.TempDir).filePath(id);
    // Nothing of the data folder moves before the copy is known to be a whole register.
    const QString problem = TForm21::RegisterArchiveProblem(file);
    if (!problem.isEmpty()) {
        ask(QStringLiteral("Restaurare date"), QStringLiteral("Restaurare esuata!\r") + problem, TErori::mtError);
        return;
    }
    ArchiveService service(m_routines);
    try {
        // Keeps the data folder locked while it is being replaced. If the lock cannot be had, the
        // dbf::Error is shown below and RestoreArchive is not called.
        dbf::FolderLock lock(m_routines.DataDir);
        service.RestoreArchive(file);
    } catch (const dbf::Error& e) {
        ask(QStringLiteral("Restaurare date"), QStringLiteral("Restaurare esuata!\r") + e.message(), TErori::mtError);
    }
    // Tested after the catch as well, so a restore that asks for a restart before failing still
    // closes the window and makes Execute return true.
    if (service.RestartNeeded) {
        RestartNeeded = true;
        accept();
    }
}

void TNetF::ShowProgressPanel(bool Shown)
{
    Panel3->setVisible(Shown);
}

void TNetF::SetCaption(const QString& Text)
{
    Descr->setText(Text);
}

// For example, 5,242,880 bytes become 5120 steps. A total under 1024 bytes gives a maximum of 0,
// which Qt draws as a busy bar without a percentage.
void TNetF::SetBar(qint64 Position, qint64 Maximum)
{
    // The bar counts in KB so that large archives fit its int range.
    Bar1->setMaximum(int(Maximum / 1024));
    Bar1->setValue(int(Position / 1024));
}

// Marks the password as refused for LoginBClick, which reads the flag after request() returns, and
// offers to have the password sent by e-mail.
void TNetF::ShowPassButton()
{
    m_passShown = true;
    SendPassB->show();
}

// The flag says whether the service wants a verification code. It is the answer that both
// LoginBClick and CheckCodBClick wait for.
void TNetF::ShowCodeButton(bool Shown)
{
    m_codeShown = Shown;
    CheckCodB->setVisible(Shown);
}

void TNetF::ShowCreationDate(const QString& Date)
{
    DataInL->setText(Date);
}

// Asks a running exchange to stop before the window goes away; request() clears that wish at the
// next start.
void TNetF::closeEvent(QCloseEvent* event)
{
    RequestStop();
    QDialog::closeEvent(event);
}

// Escape both asks a running exchange to stop and, through the base class, dismisses the dialog.
void TNetF::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        RequestStop();
    QDialog::keyPressEvent(event);
}

// Swallows Enter from the watched fields and moves the focus on, as Tab would. Other events go to
// the base class.
bool TNetF::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool OpenRemoteWindow(TForm1Routines& Routines, const QString& Archive, QWidget* Parent)
{
    // The running program's form holds both roles; a bare routines object gets settings over
    // the same folders.
    TForm1Settings own;
    // A cast sideways between two bases of one object: it gives null when the object is not also a
    // TForm1Settings.
    auto* settings = dynamic_cast<TForm1Settings*>(&Routines);
    if (!settings) {
        // Copies just the common base part, which is what both classes share. "own" is declared
        // before the window so that it outlives the window using it.
        static_cast<TForm1Base&>(own) = static_cast<const TForm1Base&>(Routines);
        settings = &own;
    }
    TNetF window(*settings, Routines, Parent);
    return window.Execute(Archive);
}
