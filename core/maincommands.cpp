// The main window's commands behind "Parcele" and the two drop-down menus: the entries this
// window runs itself (the household-type and census lists, the chapter 3 recalculation, the
// templates, the manual and the legal texts, the backup dialog). Entries of other features
// are connected by those features.
#include "core/mainwindow.h"

#include "core/actionlog.h"
#include "core/mainmenus.h"
#include "core/messagewindow.h"
#include "core/progresswindow.h"
#include "core/routines.h"
#include "core/settingswindow.h"
#include "core/templates/workbookreplace.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"
#include "platform/workbook/workbook.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

// Outside any namespace: the templates of the two lists live in a static library.
static void initListTemplates()
{
    // A static library's resources can be missing at run time unless they are registered by name.
    // Both list commands call this before SaveResource, so neither relies on the other having run
    // first.
    Q_INIT_RESOURCE(lists);
}

// An empty hook must be tested before it is called, since calling an empty std::function throws.
// OpenParcels and OpenBackupDialog are looked at when the operator clicks, but OpenRegisterBook is
// tested once, in connectCommands, so it has to be set before that runs.
std::function<void(TForm3&)> TForm3::OpenParcels;
std::function<bool(TForm3&)> TForm3::OpenBackupDialog;
std::function<void(TForm3&)> TForm3::OpenRegisterBook;

namespace {

// Shows a message with the OK button alone and returns when it is closed. The leading "\r" of the
// callers' texts becomes a line break in Mesaj, which sets the text one line lower.
void message(const QString& title, const QString& text, quint8 kind)
{
    TErori::Instance().Mesaj(title, text, kind, TErori::mbOK);
}

// Runs a list or a recalculation; an engine, table or workbook error ends the progress window
// and is shown under the command's title.
template <typename F>
void guarded(const QString& title, F&& action)
{
    // The reason is copied out so that the message, which runs its own event loop, opens after the
    // handler has ended. Exceptions of other types pass through to the caller. A caller that must
    // know whether the action succeeded needs a flag of its own, as in RecalculeazaCap3Click.
    QString reason;
    try {
        action();
        return;
    } catch (const sql::SqlError& e) {
        reason = e.message();
    } catch (const dbf::Error& e) {
        reason = e.message();
    } catch (const wb::WorkbookError& e) {
        reason = e.message();
    }
    // The action may have failed before it made its TContorScope, so this can run with no progress
    // window started.
    TContor::Instance().Stop();
    message(title, QStringLiteral("\r") + reason, TErori::mtError);
}

// Gives the table's file as a quoted name for the SQL text, for instance "Volume" in D:/Date as
// the quoted D:/Date/Volume.dbf. Values go through Params instead; a table name cannot be a
// parameter.
QString quoted(const QString& dataDir, const QString& table)
{
    return sql::quotedTable(dataDir + QLatin1Char('/') + table + QStringLiteral(".dbf"));
}

} // namespace

// Both popup menus must be built before this call: entries are found by their path of names, and
// the submenu of "Legislatie" is walked at once.
void TForm3::connectCommands()
{
    using mainmenus::Connect;
    using mainmenus::Entry;
    connect(MButP, &QToolButton::clicked, this, &TForm3::MButPClick);
    Connect(Entry(PopupMenu1, {"Liste Persoane", "Tip gospodarie"}), this, [this] { TipGospodarieClick(); });
    Connect(Entry(PopupMenu1, {"Recensamant general agricol 2020", "C1"}), this, [this] { RecensamantC1Click(); });
    if (OpenRegisterBook)
        Connect(Entry(PopupMenu1, {"Listeaza Registrul Agricol"}), this, [this] { OpenRegisterBook(*this); });
    Connect(Entry(PopupMenu2, {"Salvare / Incarcare baza de date"}), this, [this] { SalvareIncarcareClick(); });
    Connect(Entry(PopupMenu2, {"Manevre diverse", "Recalculeaza Cap.3"}), this,
            [this] { RecalculeazaCap3Click(); });
    Connect(Entry(PopupMenu2, {"Modificare modele de listare", "Model Opis"}), this, [this] { ModelOpisClick(); });
    Connect(Entry(PopupMenu2, {"Manual de utilizare"}), this, [this] { ManualClick(); });
    QAction* laws = Entry(PopupMenu2, {"Legislatie"});
    // The object name is copied when the entry is connected and becomes the file name: an action
    // named X opens X.pdf. Renaming an action therefore means renaming its document too.
    for (QAction* a : laws->menu()->actions())
        Connect(a, this, [this, name = a->objectName()] { LegislatieClick(name); });
}

void TForm3::applyRights(bool readOnly)
{
    mainmenus::ApplyRights(PopupMenu1, readOnly);
    mainmenus::ApplyRights(PopupMenu2, readOnly);
    // In read-only work the button is there for its refusal.
    const bool open = readOnly || bool(OpenParcels);
    // Of the four combinations only full rights without the hook disables the button.
    MButP->setEnabled(open);
    MButP->setToolTip(open ? QStringLiteral("Parcele. Cautare. Liste.") : QStringLiteral("In curand"));
}

void TForm3::MButPClick()
{
    // Read-only work is tested first, so it gets the refusal even when the parcel search is
    // available.
    if (log().ReadOnly)
        mainmenus::Refusal(QStringLiteral("Parcele"));
    else if (OpenParcels)
        OpenParcels(*this);
}

void TForm3::SalvareIncarcareClick()
{
    // A missing hook and a dialog that replaced nothing end alike: the main window stays open.
    if (!OpenBackupDialog || !OpenBackupDialog(*this))
        return;
    // The data were replaced: the program ends without its closing question.
    MBut1->hide();
    done(QDialog::Rejected);
}

// ---------------------------------------------------------------- own lists

void TForm3::TipGospodarieClick()
{
    initListTemplates();
    const QString title = QStringLiteral("Tip gospodarie");
    // The list is filled in a temporary copy of the template, under a name made for this run.
    const QString model = routines().UniqueTempFile(QStringLiteral("_TipGosp"), QStringLiteral(".xlsx"));
    // A failure here comes back as false and not as an exception, so it is reported directly,
    // outside guarded.
    if (!TForm1Routines::SaveResource(QStringLiteral("TipGosp"), QStringLiteral("MODEL"), model)) {
        message(title, QStringLiteral("\rNu pot scrie modelul listei!"), TErori::mtError);
        return;
    }
    QCoreApplication::processEvents();
    const QString data = log().DataDir;
    guarded(title, [&] {
        // The 3 matches the three Step calls below: after the query, after the heading and after
        // the rows. Adding a stage means changing both.
        TContorScope contor(&TContor::Instance(), QStringLiteral("Creez lista..."), 3);
        // The join leaves out a household whose IDVOL has no row in Volume.
        sql::Query Sx;
        Sx.SQL << QStringLiteral("SELECT A.NUME1, A.CNP1, B.LOCALIT")
               << QStringLiteral("FROM ") + quoted(data, QStringLiteral("Identificare")) + QStringLiteral(" A")
               << QStringLiteral("JOIN ") + quoted(data, QStringLiteral("Volume")) + QStringLiteral(" B")
               << QStringLiteral(" ON A.IDVOL=B.IDVOL") << QStringLiteral("WHERE A.ANULAT<>?")
               << QStringLiteral("AND A.TIPGOSP=?") << QStringLiteral("AND B.TIPRA IN (1,2)")
               << QStringLiteral("ORDER BY B.LOCALIT COLLATE RO, A.NUME1 COLLATE RO");
        // The values fill the question marks in the order of the text: "DA" for ANULAT, then "X"
        // for TIPGOSP.
        Sx.Params << QStringLiteral("DA") << QStringLiteral("X");
        Sx.Open();
        TContor::Instance().Step();
        TExpXLSOLE x(routines());
        if (!x.OpenTemplate(model, false))
            throw wb::WorkbookError(QStringLiteral("Nu pot deschide modelul listei."));
        // Taken from the field of the settings window as it reads at this moment.
        x.Replace(QStringLiteral("[UAT]"), QStringLiteral("U.A.T. ") + SettingsWindow()->ComunaE->text());
        TContor::Instance().Step();
        x.FillFromDataSet(Sx);
        TContor::Instance().Step();
        Sx.Close();
        // The progress window goes down before the workbook is saved and closed; contor itself
        // lives until the end of the lambda.
        TContor::Instance().Stop();
        x.SaveAndClose(true);
    });
}

// Follows the same course as TipGospodarieClick, but without progress steps.
void TForm3::RecensamantC1Click()
{
    initListTemplates();
    const QString title = QStringLiteral("Recensamant C1");
    const QString model = routines().UniqueTempFile(QStringLiteral("C1"), QStringLiteral(".xlsx"));
    if (!TForm1Routines::SaveResource(QStringLiteral("C1"), QStringLiteral("MODEL"), model)) {
        message(title, QStringLiteral("\rNu pot scrie modelul listei!"), TErori::mtError);
        return;
    }
    const QString data = log().DataDir;
    guarded(title, [&] {
        // GROUP BY gives each locality one row however many volumes it has: three volumes in one
        // locality and one in another make two rows.
        sql::Query Sx;
        Sx.SQL << QStringLiteral("SELECT LOCALIT FROM ") + quoted(data, QStringLiteral("Volume"))
               << QStringLiteral("GROUP BY LOCALIT") << QStringLiteral("ORDER BY LOCALIT COLLATE RO");
        Sx.Open();
        TExpXLSOLE x(routines());
        if (!x.OpenTemplate(model, false))
            throw wb::WorkbookError(QStringLiteral("Nu pot deschide modelul listei."));
        TForm4* settings = SettingsWindow();
        x.Replace(QStringLiteral("[COMUNA]"), settings->ComunaE->text());
        x.Replace(QStringLiteral("[JUDET]"), settings->JudetC->currentText());
        // The date comes from the log's clock, written as 05.03.2019 for 5 March 2019.
        x.Replace(QStringLiteral("[DATA]"), log().Now().date().toString(QStringLiteral("dd.MM.yyyy")));
        x.FillFromDataSet(Sx);
        x.SaveAndClose(true);
        Sx.Close();
    });
}

// ---------------------------------------------------------------- chapter 3

void TForm3::RecalculeazaCap3Click()
{
    const QString data = log().DataDir;
    const int year = WorkingYear().toInt();
    // Set only after the commit. guarded swallows the errors it shows, so this flag alone tells
    // success from failure.
    bool done = false;
    guarded(QStringLiteral("Recalculare Cap.3"), [&] {
        // All households or none: a failed statement rolls back the ones before it.
        dbf::Transaction tr(data);
        sql::Query Sy;
        Sy.SQL << QStringLiteral("SELECT IDID, LOC10 FROM ") + quoted(data, QStringLiteral("Cap2A")) +
                      QStringLiteral(" WHERE ANUL=?");
        Sy.Params << year;
        Sy.Open();
        // One step per hundred rows: 1250 rows give 12 steps, and fewer than 100 give 0.
        TContorScope contor(&TContor::Instance(), QStringLiteral("Calculez Cap.III..."), Sy.RecordCount() / 100);
        sql::Query Sx;
        // S17 becomes S2 - S9 + area, with an empty S2 or S9 taken as 0: area 120, S2 30 and S9 50
        // give 100. Only existing Cap3 rows change; a household without one for the year gets
        // none.
        Sx.SQL << QStringLiteral("UPDATE ") + quoted(data, QStringLiteral("Cap3")) << QStringLiteral("SET S1=?,")
               << QStringLiteral("S17=IFNULL(S2, 0)-IFNULL(S9, 0)+?") << QStringLiteral("WHERE IDID=?")
               << QStringLiteral("AND ANUL=?");
        for (Sy.First(); !Sy.Eof(); Sy.Next()) {
            if (Sy.RecNo() % 100 == 0)
                TContor::Instance().Step();
            // An empty area counts as none.
            const QVariant area = Sy.IsNull(QStringLiteral("LOC10")) ? QVariant(0) : Sy.FieldByName(QStringLiteral("LOC10"));
            // The area is passed twice, for S1 and again inside S17, because in SQL the right side
            // of SET sees the row's old S1. The order must follow the question marks of the
            // statement.
            Sx.Params = {area, area, Sy.FieldByName(QStringLiteral("IDID")), year};
            Sx.ExecSQL();
        }
        Sy.Close();
        tr.commit();
        done = true;
    });
    if (!done)
        return;
    // Shown after the lambda has ended, and the transaction with it, so the tables are not held
    // while the operator reads the message.
    message(QStringLiteral("Recalculare Cap.3"), QStringLiteral("\rCapitolul III a fost recalculat."),
            TErori::mtInformation);
    // Logged apart from the recalculation: if the entry cannot be written, the error is shown but
    // the committed figures stay.
    guarded(QStringLiteral("Recalculare Cap.3"), [&] { log().AddLog(QStringLiteral("Recalculare Cap.III")); });
}

// ---------------------------------------------------------------- templates and documents

void TForm3::ModelOpisClick()
{
    // Unlike openDocument, this calls ExtractTemplates without first looking whether the file is
    // there.
    routines().ExtractTemplates();
    routines().ShellOpen(log().DataDir + QStringLiteral("/ModelOpis.xlsx"), false);
}

void TForm3::LegislatieClick(const QString& Name)
{
    openDocument(QStringLiteral("Legislatie"), Name + QStringLiteral(".pdf"));
}

void TForm3::ManualClick()
{
    openDocument(QStringLiteral("Manual de utilizare"), QStringLiteral("Manual.pdf"));
}

void TForm3::openDocument(const QString& title, const QString& fileName)
{
    TForm1Routines& r = routines();
    // The program's documents stand in the program folder.
    const QString file = r.ProgDir + QLatin1Char('/') + fileName;
    // The first test decides whether to extract, the second, below, whether extraction brought the
    // file. Only when it is still missing is the operator told which folder to put it in.
    if (!QFileInfo::exists(file))
        r.ExtractTemplates();
    QCoreApplication::processEvents();
    if (!QFileInfo::exists(file)) {
        message(title,
                QStringLiteral("\rNu gasesc fisierul ") + fileName + QStringLiteral("!\rPuneti-l in dosarul ") +
                    QDir::toNativeSeparators(r.ProgDir) + QStringLiteral(" si alegeti din nou."),
                TErori::mtWarning);
        return;
    }
    r.ShellOpen(file, false);
}
