/*
 * Builds and runs the administration dialog: it fills its fields and folder labels from the
 * settings, lets the operator change them and writes them back. The identity is kept in the
 * widgets until the window closes, when Execute either saves it or reloads the stored values.
 * Folders and the password go another way: their buttons store the change at once, so closing with
 * "Renunt" does not undo it. File and database work mostly runs inside guarded, which turns an
 * exception into a message and a false result. LoadSettings needs Settings to be set, and
 * Terminate is called after the server folder has changed.
 */
#include "app/shell/settingswindow.h"
#include "platform/ui/distinctlists.h"

#include "core/constants.h"
#include "platform/ui/messagewindow.h"
#include "core/ini.h"
#include "core/password.h"
#include "core/routines.h"
#include "core/settings.h"
#include "documents/certificates/incomenorms.h"
#include "core/siruta.h"
#include "core/townhall.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/sql.h"
#include "platform/shell/shell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace {


// Drops separators of either kind from the end, so that a file name can be added with a single
// "/": "/srv/date//" becomes "/srv/date". The size test keeps a lone "/" as it is, since the root
// would otherwise become an empty path.
QString withoutTrailingSeparator(QString folder)
{
    while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    return folder;
}

// Compares cleaned paths without regard to case, so "/srv/Date/" and "/srv/x/../date" are the same
// folder. An empty b matches nothing, not even an empty a; callers therefore pass the folder that
// may be unset second.
bool sameFolder(const QString& a, const QString& b)
{
    return !b.isEmpty() && QDir::cleanPath(a).compare(QDir::cleanPath(b), Qt::CaseInsensitive) == 0;
}

// Returns the button pressed, which the yes/no questions compare with TErori::mrYes; calls that
// only inform ignore it.
quint16 message(const QString& title, const QString& text, quint8 kind, quint16 buttons = TErori::mbOK)
{
    return TErori::Instance().Mesaj(title, text, kind, buttons);
}

} // namespace

// Leaves both roles null. Settings has to be assigned before LoadSettings, SaveSettings or a
// folder button is used, because they dereference it without a test.
TForm4::TForm4(QWidget* parent) : TForm4(nullptr, nullptr, parent) {}

TForm4::TForm4(TForm1Settings* Settings_, TForm1Routines* Routines_, QWidget* parent)
    : QDialog(parent), Settings(Settings_), Routines(Routines_)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Administrare program"));
    // exit only asks the event loops to end and then returns, so code after a call to Terminate
    // still runs. It is set before any button can be clicked, and a caller may replace it
    // afterwards.
    Terminate = [] { QCoreApplication::exit(0); };
    build();
}

const QStringList& TForm4::CountyItems()
{
    return TownHall::Counties();
}

// Creates the widgets first, then lays them out in three group boxes, and connects the buttons
// last. The layouts move the widgets into their boxes, but they stay owned by the window through
// the parent chain, so nothing here is deleted by hand.
void TForm4::build()
{
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // Without this, a push button in a QDialog could be clicked by Enter pressed in another
        // field; keyPressEvent uses Enter to move between fields instead.
        b->setAutoDefault(false);
        return b;
    };

    ComunaE = edit("ComunaE");
    // The name, county and kind are disabled because they follow the SIRUTA code:
    // takeIdentityFromRow and LoadSettings fill them, and the operator changes them only by
    // choosing another code.
    ComunaE->setEnabled(false);
    JudetC = new QComboBox(this);
    JudetC->setObjectName(QStringLiteral("JudetC"));
    // The items must keep the order of TownHall's list, because SaveSettings stores the selected
    // index and not the text. The same holds for the kinds below.
    JudetC->addItems(CountyItems());
    JudetC->setEnabled(false);
    TipLocC = new QComboBox(this);
    TipLocC->setObjectName(QStringLiteral("TipLocC"));
    TipLocC->addItems(TownHall::Kinds());
    TipLocC->setEnabled(false);
    Siruta = label("Siruta", QString());
    CFE = edit("CFE");
    PrimarE = edit("PrimarE");
    SecretarE = edit("SecretarE");
    CaleServer = label("CaleServer", QStringLiteral("-"));
    CaleSalvari = label("CaleSalvari", QStringLiteral("-"));
    CaleAdev = label("CaleAdev", QStringLiteral("-"));
    CaleDate = label("CaleDate", QString());
    CaleRapoarte = label("CaleRapoarte", QString());
    CaleProgram = label("CaleProgram", QString());
    CaleSetari = label("CaleSetari", QString());
    // These four paths have no buttons to change them, but the operator can select and copy their
    // text.
    for (QLabel* l : {CaleDate, CaleRapoarte, CaleProgram, CaleSetari})
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Edit1 = edit("Edit1");
    Edit2 = edit("Edit2");
    for (QLineEdit* e : {Edit1, Edit2}) {
        e->setEchoMode(QLineEdit::Password);
        e->setMaxLength(32);
    }

    SirSearch = button("SirSearch", QStringLiteral("Alege"));
    SaveBut = button("SaveBut", QStringLiteral("&Memoreaza"));
    CloseBut = button("CloseBut", QStringLiteral("&Renunt"));
    MemoPassB = button("MemoPassB", QStringLiteral("&Schimba parola"));
    Button4 = button("Button4", QStringLiteral("Venituri conform H.C.L."));
    ModiCaleB = button("ModiCaleB", QStringLiteral("Modifica"));
    DelCaleB = button("DelCaleB", QStringLiteral("Sterge"));
    ModiSaveB = button("ModiSaveB", QStringLiteral("Modifica"));
    DelSaveB = button("DelSaveB", QStringLiteral("Sterge"));
    ModiAdevB = button("ModiAdevB", QStringLiteral("Modifica"));
    DelAdevB = button("DelAdevB", QStringLiteral("Sterge"));

    auto* identity = new QGroupBox(QStringLiteral("Primaria"), this);
    auto* ig = new QGridLayout(identity);
    int row = 0;
    auto line = [&](const QString& caption, QWidget* w, QWidget* extra = nullptr) {
        ig->addWidget(new QLabel(caption, identity), row, 0);
        ig->addWidget(w, row, 1);
        if (extra)
            ig->addWidget(extra, row, 2);
        ++row;
    };
    line(QStringLiteral("Cod SIRUTA U.A.T."), Siruta, SirSearch);
    line(QStringLiteral("U.A.T."), ComunaE);
    line(QStringLiteral("Judetul"), JudetC);
    line(QStringLiteral("Tipul localitatii"), TipLocC);
    line(QStringLiteral("Cod fiscal"), CFE);
    line(QStringLiteral("Primar"), PrimarE);
    line(QStringLiteral("Secretar"), SecretarE);

    auto* folders = new QGroupBox(QStringLiteral("Cai"), this);
    auto* fg = new QGridLayout(folders);
    const struct {
        const char* caption;
        QLabel* label;
        QPushButton* modify;
        QPushButton* clear;
    } places[] = {{"Server", CaleServer, ModiCaleB, DelCaleB},
                  {"Salvari automate", CaleSalvari, ModiSaveB, DelSaveB},
                  {"Adeverinte", CaleAdev, ModiAdevB, DelAdevB}};
    // The counter starts again for the second grid and runs on through both loops: the three
    // folders with buttons take rows 0 to 2, the four shown ones rows 3 to 6.
    row = 0;
    for (const auto& p : places) {
        fg->addWidget(new QLabel(QString::fromLatin1(p.caption), folders), row, 0);
        fg->addWidget(p.label, row, 1);
        fg->addWidget(p.modify, row, 2);
        fg->addWidget(p.clear, row, 3);
        ++row;
    }
    const struct {
        const char* caption;
        QLabel* label;
    } shown[] = {{"Date", CaleDate},
                 {"Rapoarte si documente", CaleRapoarte},
                 {"Fisiere temporare", CaleProgram},
                 {"Setari", CaleSetari}};
    for (const auto& p : shown) {
        fg->addWidget(new QLabel(QString::fromLatin1(p.caption), folders), row, 0);
        // Spans columns 1 to 3, the space the two buttons take in the rows above.
        fg->addWidget(p.label, row, 1, 1, 3);
        ++row;
    }

    auto* pass = new QGroupBox(QStringLiteral("Parola administrator"), this);
    auto* pg = new QGridLayout(pass);
    pg->addWidget(new QLabel(QStringLiteral("Parola noua"), pass), 0, 0);
    pg->addWidget(Edit1, 0, 1);
    pg->addWidget(new QLabel(QStringLiteral("Confirmare"), pass), 1, 0);
    pg->addWidget(Edit2, 1, 1);
    pg->addWidget(MemoPassB, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button4);
    buttons->addStretch();
    buttons->addWidget(SaveBut);
    buttons->addWidget(CloseBut);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(identity);
    layout->addWidget(folders);
    layout->addWidget(pass);
    layout->addLayout(buttons);

    connect(SirSearch, &QPushButton::clicked, this, &TForm4::SirSearchClick);
    connect(SaveBut, &QPushButton::clicked, this, &TForm4::SaveButClick);
    // Closes without touching Saved, which Execute set to false, so the stored values are loaded
    // again.
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
    connect(MemoPassB, &QPushButton::clicked, this, &TForm4::MemoPassBClick);
    connect(Button4, &QPushButton::clicked, this, &TForm4::Button4Click);
    connect(ModiCaleB, &QPushButton::clicked, this, &TForm4::ModiCaleBClick);
    connect(DelCaleB, &QPushButton::clicked, this, &TForm4::DelCaleBClick);
    connect(ModiSaveB, &QPushButton::clicked, this, &TForm4::ModiSaveBClick);
    connect(DelSaveB, &QPushButton::clicked, this, &TForm4::DelSaveBClick);
    connect(ModiAdevB, &QPushButton::clicked, this, &TForm4::ModiAdevBClick);
    connect(DelAdevB, &QPushButton::clicked, this, &TForm4::DelAdevBClick);
}

// True means only that the action threw nothing: an early return inside it, such as a cancelled
// choice, also counts as success. Callers that need an outcome carry it out in a captured
// variable, as SaveButClick does with known. Catching here also keeps exceptions from passing out
// of a slot into Qt's event loop.
bool TForm4::guarded(const std::function<void()>& action)
{
    QString text;
    try {
        action();
        // The two specific types are caught before std::exception so that their own message text
        // is used rather than what().
        return true;
    } catch (const IniWriteError& e) {
        text = e.Message();
    } catch (const sql::SqlError& e) {
        text = e.message();
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    }
    message(windowTitle(), QStringLiteral("\r") + text, TErori::mtError);
    return false;
}

// Empty without Settings, so the nomenclature lookups can be called without a test of their own.
QString TForm4::dataDir() const
{
    return Settings ? Settings->DataDir : QString();
}

// ---------------------------------------------------------------- loading and saving

QString TForm4::defaultFolder(const QString& key, const QString& name)
{
    // Drive letters mean nothing here: the folder goes into the program's own folder of the
    // user (backups into the one start-up settled for them).
    QString folder = Settings->UserDir.isEmpty() ? QDir(QDir::homePath()).filePath(name)
                                                 : QDir(Settings->UserDir).filePath(name);
    // The certificates made go to the user's documents folder, beside the reports.
    if (key == QLatin1String("CALEADEV") && !Settings->DocumentsDir.isEmpty())
        folder = QDir(Settings->DocumentsDir).filePath(name);
    // Takes the backup folder as it stands, without adding name. With UserDir "/home/u/app" and no
    // BackupDir, the result is "/home/u/app/Salvari_HOLVIK".
    if (key == QLatin1String("CALESALVARI") && !Settings->BackupDir.isEmpty())
        folder = Settings->BackupDir;
    // mkpath also succeeds when the folder is already there. On failure nothing is stored, so the
    // setting stays empty and the next LoadSettings tries again.
    if (!QDir().mkpath(folder))
        return QStringLiteral("-");
    // May throw when the setting cannot be written; LoadSettings calls this method inside guarded
    // for that reason.
    Settings->WriteMachineSetting(key, QDir::toNativeSeparators(folder));
    return QDir::toNativeSeparators(folder);
}

void TForm4::LoadSettings()
{
    // Only an empty setting gets a default; a stored "-" is not empty, so a folder switched off by
    // clearFolder is not made again. If storing the backup default fails, the certificates step is
    // skipped too and both labels keep their earlier text.
    guarded([this] {
        QString backups = Settings->ReadMachineFolder(QStringLiteral("CALESALVARI"));
        if (backups.isEmpty())
            backups = defaultFolder(QStringLiteral("CALESALVARI"), QStringLiteral("Salvari_HOLVIK"));
        CaleSalvari->setText(backups);
        QString certificates = Settings->ReadMachineFolder(QStringLiteral("CALEADEV"));
        if (certificates.isEmpty())
            certificates = defaultFolder(QStringLiteral("CALEADEV"), QStringLiteral("Adeverinte_HOLVIK"));
        CaleAdev->setText(certificates);
    });
    // The server has no default folder: an empty setting means that none is set, and the label
    // shows "-".
    const QString server = Settings->ReadMachineFolder(QStringLiteral("SERVER"));
    CaleServer->setText(server.isEmpty() ? QStringLiteral("-") : server);
    CaleDate->setText(QDir::toNativeSeparators(Settings->DataDir));
    CaleRapoarte->setText(QDir::toNativeSeparators(Settings->ReportFolder()));
    CaleProgram->setText(QDir::toNativeSeparators(Settings->ProgDir));
    CaleSetari->setText(QDir::toNativeSeparators(Settings->WinDir));

    // Refreshes the shared Identity and fills the window from that same object, so the fields and
    // the other windows agree after a load.
    const TownHall& t = Settings->Identity = TownHall::Load(*Settings);
    TipLocC->setCurrentIndex(t.Kind);
    JudetC->setCurrentIndex(t.County);
    ComunaE->setText(t.Commune);
    CFE->setText(t.FiscalCode);
    PrimarE->setText(t.Mayor);
    SecretarE->setText(t.Secretary);
    Siruta->setText(t.Siruta);
}

// Collects the fields before anything is written. Identity is replaced only after Save has
// succeeded; when Save throws, the other windows go on seeing the previous identity.
bool TForm4::SaveSettings()
{
    TownHall t;
    t.Kind = TipLocC->currentIndex();
    t.County = JudetC->currentIndex();
    t.Commune = ComunaE->text();
    t.FiscalCode = CFE->text();
    t.Mayor = PrimarE->text();
    t.Secretary = SecretarE->text();
    t.Siruta = Siruta->text();
    return guarded([&] {
        t.Save(*Settings);
        // What the file now holds, as the next start will read it.
        Settings->Identity = TownHall::Load(*Settings);
    });
}

// Runs one visit to the window. Saved is cleared before exec and set only by SaveButClick, so Esc,
// the close box and "Renunt" all lead to the reload. The result says how the window was closed; a
// failed write is reported by SaveSettings itself.
bool TForm4::Execute()
{
    // Clears what an earlier visit left typed in the password fields, since the window object is
    // reused.
    Edit1->clear();
    Edit2->clear();
    CFE->setFocus();
    Saved = false;
    exec();
    if (Saved)
        SaveSettings();
    else
        LoadSettings();
    return Saved;
}

// ---------------------------------------------------------------- identity

void TForm4::takeIdentityFromRow(const siruta::Row& row)
{
    // The SIRUTA label, fiscal code, mayor and secretary are left alone; SirSearchClick sets the
    // code itself, and CheckSiruta looks up the code already shown.
    TipLocC->setCurrentIndex(TownHall::KindOfLetter(row.Kind));
    ComunaE->setText(row.Uat);
    ui::SelectComboItem(JudetC, row.County);
}

void TForm4::SirSearchClick()
{
    guarded([&] {
        // An empty code stands for a cancelled choice or for no chooser being set, and changes
        // nothing. The present code is passed to the chooser.
        const QString code = siruta::ChooseSiruta ? siruta::ChooseSiruta(*this, Settings, Siruta->text()) : QString();
        if (code.isEmpty())
            return;
        // Changes only the widgets; when the window runs from Execute, the identity is written
        // once "Memoreaza" has closed it. A code that is not found leaves everything as it was.
        if (const auto row = siruta::FindLocality(dataDir(), code)) {
            // The town hall is the administrative unit the chosen locality belongs to.
            Siruta->setText(row->UatCode);
            takeIdentityFromRow(*row);
        }
    });
}

// Lets the window close with Saved set only when the code is in the nomenclature as a UAT. A code
// such as "123" fails the length test and is refused without a lookup. A failed lookup leaves
// known false, so the window stays open then as well.
void TForm4::SaveButClick()
{
    // Disabled so that a second click cannot start another lookup; guarded catches the lookup's
    // failures, so the line that enables the button again is reached.
    SaveBut->setEnabled(false);
    bool known = false;
    guarded([&] { known = Siruta->text().size() >= 4 && siruta::FindUat(dataDir(), Siruta->text()); });
    SaveBut->setEnabled(true);
    if (known) {
        // Set before accept, because Execute reads it as soon as exec returns.
        Saved = true;
        accept();
    } else if (Routines) {
        Routines->ShowError(QStringLiteral("Alegeti un cod SIRUTA!"), SirSearch);
    }
}

// False stops the caller even when the operator has just put the code right in the window opened
// here: the result is not worked out again after Execute, so the check has to be called anew.
// Read-only work passes at once, with no lookup and no write.
bool TForm4::CheckSiruta()
{
    if (Settings && Settings->ReadOnly)
        return true;
    if (Siruta->text().size() < 4) {
        QString caption = MButAdm ? MButAdm->text() : QStringLiteral("Administrare");
        // Removes the mnemonic mark, so a button text like "&Administrare" reads "Administrare" in
        // the message.
        caption.remove(QLatin1Char('&'));
        message(QStringLiteral("Problema"),
                QStringLiteral("Nu ati completat codul SIRUTA la ") + caption +
                    QStringLiteral("!\rCompletati-o si mai discutam!"),
                TErori::mtError);
        Execute();
        return false;
    }
    bool found = false;
    const bool ok = guarded([&] {
        if (const auto row = siruta::FindUat(dataDir(), Siruta->text())) {
            found = true;
            takeIdentityFromRow(*row);
        }
    });
    // The lookup itself failed and guarded has said why; the code may be good, so it is not called
    // incorrect and the window is not opened.
    if (!ok)
        return false;
    if (found) {
        // A failed write has shown its message; the code itself is good.
        SaveSettings();
        return true;
    }
    message(QStringLiteral("Problema"),
            QStringLiteral("\rCodul SIRUTA este incorect!\rAlegeti SIRUTA U.A.T. de la butonul Alege !"),
            TErori::mtError);
    Execute();
    return false;
}

// ---------------------------------------------------------------- folders

void TForm4::endProgram()
{
    // Closing comes first: it ends the window's own modal loop with Saved still false, and then
    // Terminate asks the program to end.
    reject();
    if (Terminate)
        Terminate();
}

// Connects this machine to a server folder in a fixed order: choose, refuse the local data, check
// the tables, store, and only then show. A refusal at any step leaves the setting and the label
// unchanged. DataDir is not changed here, hence the request to start the program again.
void TForm4::ModiCaleBClick()
{
    // Goes in as the present path and comes back as the chosen one; false from BrowseFolder ends
    // the step.
    QString folder = CaleServer->text().trimmed();
    if (!Routines || !Routines->BrowseFolder(folder))
        return;
    folder = withoutTrailingSeparator(folder);
    if (sameFolder(folder, Settings->DataDir) || sameFolder(folder, Settings->LocalDataDir)) {
        message(QStringLiteral("Selectare Cale Server"), QStringLiteral("Acesta este directorul local cu date!"),
                TErori::mtError);
        return;
    }
    // Every name in TableNames must have its .dbf in the folder; the first one missing ends the
    // check with a message.
    for (const QString& table : TableNames)
        if (!dbf::tableFileExists(folder + QLatin1Char('/') + table + QStringLiteral(".dbf"))) {
            message(QStringLiteral("Conectare server"),
                    QStringLiteral("Baza de date ") + QDir::toNativeSeparators(folder) + QStringLiteral("\rNU este corecta!\rVerificati ce-ati ales!"),
                    TErori::mtError);
            return;
        }
    folder = QDir::toNativeSeparators(folder);
    if (!guarded([&] { Settings->WriteMachineSetting(QStringLiteral("SERVER"), folder); }))
        return;
    CaleServer->setText(folder);
    message(QStringLiteral("Conectat la server"), QStringLiteral("Conectarea la server a reusit!\rPorniti programul din nou !"),
            TErori::mtInformation);
    endProgram();
}

void TForm4::DelCaleBClick()
{
    // Fewer than two characters means no folder: "-", an empty label and the "  -" set below all
    // trim to at most one character.
    if (CaleServer->text().trimmed().size() < 2) {
        if (Routines)
            Routines->ShowError(QStringLiteral("Nu aveti ce sterge."), CaleServer);
        return;
    }
    if (message(QStringLiteral("Stergere cale server"), QStringLiteral("Doriti sa va deconectati de la server?"),
                TErori::mtConfirmation, TErori::mbYesNo) != TErori::mrYes)
        return;
    // Stores an empty value, not the "-" that clearFolder writes, because an empty SERVER leads to
    // no default folder in LoadSettings.
    if (!guarded([&] { Settings->WriteMachineSetting(QStringLiteral("SERVER"), QString()); }))
        return;
    CaleServer->setText(QStringLiteral("  -"));
    message(QStringLiteral("Deconectat de la server"),
            QStringLiteral("Sunteti deconectat de la server!\rPorniti programul din nou !"), TErori::mtInformation);
    endProgram();
}

QString TForm4::chooseWritableFolder(QLabel* current, const QString& errorTitle)
{
    QString folder = current->text().trimmed();
    if (!Routines || !Routines->BrowseFolder(folder))
        return {};
    folder = withoutTrailingSeparator(folder);
    QFile test(folder + QStringLiteral("/test.txt"));
    // Opening a file for writing is the proof: a folder can be open to browsing and still refuse
    // new files.
    if (!test.open(QIODevice::WriteOnly)) {
        message(errorTitle,
                QStringLiteral("\rNu pot scrie in ") + QDir::toNativeSeparators(folder) +
                    QStringLiteral(" !\rAlegeti alta cale, unde sa pot scrie!"),
                TErori::mtError);
        return {};
    }
    test.close();
    test.remove();
    return folder;
}

void TForm4::ModiSaveBClick()
{
    ChooseBackupFolder();
}

bool TForm4::ChooseBackupFolder()
{
    // The two folders differ when the program works on a server's data; automatic backups are then
    // refused, and only the machine that holds the data may set their folder.
    if (!sameFolder(Settings->DataDir, Settings->LocalDataDir)) {
        message(QStringLiteral("Salvare Automata"), QStringLiteral("Numai Serverul poate salva automat!"),
                TErori::mtError);
        return false;
    }
    return setFolder(CaleSalvari, QStringLiteral("Stabilire Cale Salvari"), QStringLiteral("CALESALVARI"),
                     QStringLiteral("Salvari automate"), QStringLiteral("\rCalea pentru Salvari Automate este acum \r"));
}

void TForm4::ModiAdevBClick()
{
    setFolder(CaleAdev, QStringLiteral("Stabilire Cale Adeverinte"), QStringLiteral("CALEADEV"),
              QStringLiteral("Cale Adeverinte"), QStringLiteral("\rCalea pentru Adeverinte este acum \r"));
}

bool TForm4::setFolder(QLabel* label, const QString& chooseTitle, const QString& key,
                       const QString& doneTitle, const QString& doneText)
{
    // A cancelled choice and a folder that cannot be written both come back empty and end here;
    // the second has already shown its message.
    const QString folder = QDir::toNativeSeparators(chooseWritableFolder(label, chooseTitle));
    if (folder.isEmpty() || !guarded([&] { Settings->WriteMachineSetting(key, folder); }))
        return false;
    // Changed only after the write, so a failed one leaves the label on the folder still in force.
    label->setText(folder);
    message(doneTitle, doneText + folder + QLatin1Char('.'), TErori::mtInformation);
    return true;
}

void TForm4::clearFolder(QLabel* label, const QString& key, const QString& balloon,
                         const QString& questionTitle, const QString& question,
                         const QString& doneTitle, const QString& done)
{
    if (label->text().trimmed().size() < 2) {
        if (Routines)
            Routines->ShowError(balloon, label);
        return;
    }
    if (message(questionTitle, question, TErori::mtConfirmation, TErori::mbYesNo) != TErori::mrYes)
        return;
    // Stores "-" rather than nothing: LoadSettings takes an empty value for a first start and
    // would create the default folder again, switching the feature back on.
    if (!guarded([&] { Settings->WriteMachineSetting(key, QStringLiteral("-")); }))
        return;
    label->setText(QStringLiteral("-"));
    message(doneTitle, done, TErori::mtInformation);
}

void TForm4::DelSaveBClick()
{
    clearFolder(CaleSalvari, QStringLiteral("CALESALVARI"),
                QStringLiteral("Salvarea automata este deja dezactivata."),
                QStringLiteral("Stergere cale salvari"), QStringLiteral("Doriti sa dezactivati salvarea automata?"),
                QStringLiteral("Salvare Automata"), QStringLiteral("Salvarea automata a fost dezactivata!"));
}

void TForm4::DelAdevBClick()
{
    clearFolder(CaleAdev, QStringLiteral("CALEADEV"), QStringLiteral("Calea Adeverintelor este deja dezactivata."),
                QStringLiteral("Stergere Cale Adeverinte"), QStringLiteral("\rDoriti sa stergeti Calea Adeverintelor?"),
                QStringLiteral("Cale Adeverinte"), QStringLiteral("\rAdeverintele nu se mai salveaza!"));
}

// ---------------------------------------------------------------- password and norms

void TForm4::MemoPassBClick()
{
    const QString first = Edit1->text(), second = Edit2->text();
    if (first != second) {
        message(QStringLiteral("Eroare la completare"),
                QStringLiteral("Nu ati scris parola noua la fel in cele doua casute !"), TErori::mtError);
        QApplication::beep();
        return;
    }
    if (!first.isEmpty()) {
        // When storing fails, the fields keep what was typed so that the operator can try again.
        if (!guarded([&] { password::StoreAdminPassword(*Settings, first); }))
            return;
        message(QStringLiteral("Confirmare"), QStringLiteral("Parola a fost schimbata cu succes!"),
                TErori::mtInformation);
        Edit1->clear();
        Edit2->clear();
        return;
    }
    if (message(QStringLiteral("Eroare la completare"),
                QStringLiteral("ATENTIE !\r\nDoriti sa dezactivati parola de administrator?"), TErori::mtWarning,
                TErori::mbYesNo) == TErori::mrYes)
        guarded([&] { password::StoreAdminPassword(*Settings, QString()); });
}

void TForm4::Button4Click()
{
    // LoadValues runs only for a window made here; one supplied from outside is opened as it is.
    // The new window has this one as parent and is deleted with it.
    if (!VenituriF) {
        VenituriF = new TVenituriF(*Settings, this);
        VenituriF->LoadValues();
    }
    VenituriF->Execute();
}

void TForm4::keyPressEvent(QKeyEvent* e)
{
    // Enter works as a step through the form: from the confirmation field it changes the password,
    // and from other widgets that are not push buttons it moves the focus on. Push buttons and
    // other keys, Esc among them, are left to QDialog.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
        QWidget* w = focusWidget();
        if (w == Edit2) {
            MemoPassBClick();
            e->accept();
            return;
        }
        if (!qobject_cast<QPushButton*>(w)) {
            focusNextChild();
            e->accept();
            return;
        }
    }
    QDialog::keyPressEvent(e);
}

// Static, so the earlier form can be had without a window. MemoPassBClick does not go through it;
// it stores passwords with password::StoreAdminPassword.
QByteArray TForm4::CodeazaBytes(const QByteArray& password)
{
    return password::LegacyScramble(password);
}

QString TForm4::CodeazaStr(const QString& Password)
{
    return password::LegacyScrambleText(Password);
}
