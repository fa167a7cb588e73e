// The main window's commands behind "Parcele" and the two drop-down menus: the entries this
// window runs itself (the household-type and census lists, the chapter 3 recalculation, the
// templates, the manual and the legal texts, the backup dialog). Entries of other features
// are connected by those features.
#include "app/shell/mainwindow.h"

#include "core/actionlog.h"
#include "app/shell/mainmenus.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/progresswindow.h"
#include "core/reportguard.h"
#include "core/routines.h"
#include "app/shell/settingswindow.h"
#include "core/templates/workbookreplace.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"
#include "platform/workbook/workbook.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

// Outside any namespace: the templates of the two lists live in a static library.
static void initListTemplates()
{
    // The linker may drop a static library's resource object that nothing refers to; this
    // reference keeps it. Both list commands call it before they read their template.
    Q_INIT_RESOURCE(lists);
}


namespace {

void message(const QString& title, const QString& text, quint8 kind)
{
    // OK is the only button, so the answer carries nothing and is dropped.
    TErori::Instance().Mesaj(title, text, kind, TErori::mbOK);
}

// Runs a list or a recalculation; what stops it is shown under the command's title.
template <typename F>
bool guarded(const QString& title, F&& action)
{
    // The callers take true to mean that the action ran to its end, and show their success message
    // or write the log only then.
    return reportguard::Run(title, std::forward<F>(action));
}

// A copy between rows or half-years of the working year: asked first, then run guarded.
template <typename F>
bool confirmedCopy(const QString& caption, const QString& question, quint8 kind, const QString& title, F&& copy)
{
    // The && keeps the copy from starting unless the answer was Yes. False therefore covers both a
    // refusal and a copy that failed, and the callers stay silent about success in either case.
    return TErori::Instance().Mesaj(caption, question, kind, TErori::mbYesNo) == TErori::mrYes
           && guarded(title, std::forward<F>(copy));
}

// With dataDir "D:/ra" and table "Volume" the path is "D:/ra/Volume.dbf", which quotedTable then
// makes fit to stand in a statement.
QString quoted(const QString& dataDir, const QString& table)
{
    return sql::quotedTable(dataDir + QLatin1Char('/') + table + QStringLiteral(".dbf"));
}

} // namespace

// Ties buttons and menu entries to their commands. Hooks are tested here, once: an entry whose
// hook is empty at this moment is left unconnected and stays greyed out, even if the hook is set
// later. The caption paths must equal those in the menu tables letter for letter, because Entry
// gives null for an unknown path and Connect passes over null without a word.
void TForm3::connectCommands()
{
    using mainmenus::Connect;
    using mainmenus::Entry;
    connect(MButP, &QToolButton::clicked, this, &TForm3::MButPClick);
    connect(Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm3::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm3::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm3::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TForm3::Button6Click);
    connect(Button7, &QPushButton::clicked, this, &TForm3::Button7Click);
    connect(Button8, &QPushButton::clicked, this, &TForm3::Button8Click);
    connect(Button9, &QPushButton::clicked, this, &TForm3::Button9Click);
    // Commands that this window carries out itself need no hook and are connected without a test.
    Connect(Entry(PopupMenu1, {"Liste Persoane", "Tip gospodarie"}), this, [this] { TipGospodarieClick(); });
    if (OpenPopulationList)
        Connect(Entry(PopupMenu1, {"Liste Persoane", "Evidenta populatiei"}), this,
                [this] { OpenPopulationList(*this); });
    // Each row pairs the address of a hook with the captions that lead to its entry. The table is
    // local, but the handlers copy the address of the hook and not of the row, so they stay valid
    // after this method returns.
    const std::pair<std::function<void(MainSession&)>*, QStringList> lists[] = {
        {&OpenPersonsByAge, {"Liste Persoane", "Lista persoane dupa varsta"}},
        {&RunFamilySize, {"Liste Persoane", "Centralizator Familii - Numar membri"}},
        {&RunHouseholdComposition, {"Liste Persoane", "Borderou Componenta gospodariei"}},
        {&RunStreetsByHousehold, {"Nomenclator stradal", "Dupa gospodarii"}},
        {&RunStreetsByStreet, {"Nomenclator stradal", "Dupa strazi"}},
        {&RunStreetsOddEven, {"Nomenclator stradal", "Dupa strazi si numere pare/impare"}},
        {&RunCensusL1ToL4, {"Recensamant general agricol 2020", "L1 ... L4"}},
        {&RunCensusLN, {"Recensamant general agricol 2020", "LN"}},
        {&RunAccountsLand, {"Raport Contabilitate / Curte Conturi", "Terenuri"}},
        {&RunAccountsBuildings, {"Raport Contabilitate / Curte Conturi", "Constructii"}},
        {&RunAccountsCumulated, {"Raport Contabilitate / Curte Conturi", "Cumulat"}},
        {&CheckDoubleLease, {"Contracte de Arenda", "Verificare parcele arendate de doua ori"}},
        {&RunLeaseDajValcea, {"Contracte de Arenda", "Situatie D.A.J.", "Format Valcea"}},
        {&RunLeaseDajBacau, {"Contracte de Arenda", "Situatie D.A.J.", "Format Bacau"}},
        {&RunLeaseStatistics, {"Contracte de Arenda", "Raport statistic"}},
        {&RunPastureHolders, {"Tabel detinatori de pasuni si fanete"}},
        {&RunPaidList, {"PAID - Lista Constructiilor cu destinatia locuinta"}},
        {&RunEsopStatistics, {"Raport Statistic eSOP - Cladiri anexe"}},
        {&RunDeedsTotal, {"Borderou Acte de proprietate - Total"}},
    };
    // The hook is read through its address at each click, so one replaced later takes effect. A
    // path may have any depth: "Contracte de Arenda", "Situatie D.A.J.", "Format Valcea" goes down
    // two sub-menus to the entry.
    for (const auto& [hook, path] : lists)
        if (*hook)
            Connect(Entry(PopupMenu1, path), this, [this, hook] { (*hook)(*this); });
    Connect(Entry(PopupMenu1, {"Recensamant general agricol 2020", "C1"}), this, [this] { RecensamantC1Click(); });
    if (OpenAnnex2)
        Connect(Entry(PopupMenu1, {"Tabele centralizatoare - Anexa 2"}), this, [this] { OpenAnnex2(*this); });
    if (OpenTotals)
        Connect(Entry(PopupMenu1, {"Totaluri pe capitole"}), this, [this] { OpenTotals(*this); });
    if (OpenRegisterBook)
        Connect(Entry(PopupMenu1, {"Listeaza Registrul Agricol"}), this, [this] { OpenRegisterBook(*this); });
    if (OpenNationalExport)
        Connect(Entry(PopupMenu1, {"R.A.N. - Export date in R.A.N.", "Export Date"}), this,
                [this] { OpenNationalExport(*this); });
    if (InterpretRanErrors)
        Connect(Entry(PopupMenu1, {"R.A.N. - Export date in R.A.N.", "Interpretare erori"}), this,
                [this] { InterpretRanErrors(*this); });
    if (OpenConditionLists)
        Connect(Entry(PopupMenu1, {"Liste dupa bunuri in proprietate"}), this, [this] { OpenConditionLists(*this); });
    if (OpenPositionIndex)
        Connect(Entry(PopupMenu1, {"Repertoar Pozitii"}), this, [this] { OpenPositionIndex(*this); });
    // Connected without a test of OpenBackupDialog; SalvareIncarcareClick makes that test itself.
    Connect(Entry(PopupMenu2, {"Salvare / Incarcare baza de date"}), this, [this] { SalvareIncarcareClick(); });
    if (MergeBackup)
        Connect(Entry(PopupMenu2, {"Adaugare date dintr-o salvare"}), this, [this] { AddSaveBClick(); });
    // The command asks for the years with one hook and copies with the other, so it is offered
    // only when both are there.
    if (OpenYearCopy && RunYearCopy)
        Connect(Entry(PopupMenu2, {"Copie datele de pe un An pe altul"}), this,
                [this] { CopiedateledepeunAnpealtan1Click(); });
    if (CopyVineToBearing)
        Connect(Entry(PopupMenu2, {"Manevre diverse", "Cap.2 a) - Copie Total vie (04) la Vie pe rod (05)."}),
                this, [this] { Copie04pe05Click(); });
    if (CopyForestRows)
        Connect(Entry(PopupMenu2,
                      {"Manevre diverse", "Cap.2 a) - Copie Paduri si alte terenuri (11) la Din care paduri (12)"}),
                this, [this] { Cap2aCopie1Click(); });
    if (CopyCap7SemIToSemII)
        Connect(Entry(PopupMenu2, {"Manevre diverse", "Cap.7 - Copie datele din Sem.I pe Sem.II"}), this,
                [this] { Cap7CopiereSemIIClick(); });
    if (OpenZones)
        Connect(Entry(PopupMenu2, {"Manevre diverse", "La Cap.11 - stabileste zonele pe localitati"}), this,
                [this] { OpenZones(*this); });
    Connect(Entry(PopupMenu2, {"Manevre diverse", "Recalculeaza Cap.3"}), this,
            [this] { RecalculeazaCap3Click(); });
    if (OpenVerification)
        Connect(Entry(PopupMenu2, {"Verificare integritate date"}), this, [this] { OpenVerification(*this); });
    if (OpenSuggestions)
        Connect(Entry(PopupMenu2, {"Condica de sugestii"}), this, [this] { OpenSuggestions(*this); });
    if (OpenLogView)
        Connect(Entry(PopupMenu2, {"Istoricul modificarii datelor"}), this, [this] { OpenLogView(*this); });
    Connect(Entry(PopupMenu2, {"Modificare modele de listare", "Model Opis"}), this, [this] { ModelOpisClick(); });
    Connect(Entry(PopupMenu2, {"Manual de utilizare"}), this, [this] { ManualClick(); });
    // The sub-menu's actions are walked directly, so "Legislatie" must keep its place and its
    // children in the utilities table.
    QAction* laws = Entry(PopupMenu2, {"Legislatie"});
    for (QAction* a : laws->menu()->actions())
        Connect(a, this, [this, name = a->objectName()] { LegislatieClick(name); });
}

// Has to run after connectCommands, because the menus enable an entry by the mark that Connect
// leaves on it. It can be repeated whenever the rights change, as it works the whole state out
// anew.
void TForm3::applyRights(bool readOnly)
{
    mainmenus::ApplyRights(PopupMenu1, readOnly);
    mainmenus::ApplyRights(PopupMenu2, readOnly);
    // In read-only work the button is there for its refusal.
    const bool open = readOnly || bool(OpenParcels);
    MButP->setEnabled(open);
    // The tooltip follows the same condition as the button, so "In curand" appears just when the
    // button is disabled for want of its hook.
    MButP->setToolTip(open ? QStringLiteral("Parcele. Cautare. Liste.") : QStringLiteral("In curand"));
}

void TForm3::MButPClick()
{
    // The refusal comes first, so in read-only work the button answers even when OpenParcels is
    // empty.
    if (log().ReadOnly)
        mainmenus::Refusal(QStringLiteral("Parcele"));
    else if (OpenParcels)
        OpenParcels(*this);
}

void TForm3::SalvareIncarcareClick()
{
    // An empty hook and a false answer both leave the window open, with the data as they were
    // understood before.
    if (!OpenBackupDialog || !OpenBackupDialog(*this))
        return;
    // The data were replaced: the program ends without its closing question.
    MBut1->hide();
    done(QDialog::Rejected);
}

void TForm3::AddSaveBClick()
{
    // The menu already greys this entry out in read-only work, since it is marked for full rights.
    // The test here also covers a call that does not come through the menu.
    if (log().ReadOnly) {
        mainmenus::Refusal(QStringLiteral("Adaugare Date"));
        return;
    }
    // A merge that returns false gets no message from here.
    if (MergeBackup && MergeBackup(*this))
        message(QStringLiteral(" Adaugare date din salvare"), QStringLiteral("Adaugarea s-a facut cu bine!"),
                TErori::mtInformation);
}

// ---------------------------------------------------------------- copies between and within years

void TForm3::CopiedateledepeunAnpealtan1Click()
{
    const QString title = QStringLiteral("Copiere An");
    // The menu table gives this entry neither a full-rights mark nor a refusal title, so it stays
    // choosable and the refusal has to be made here.
    if (!log().LoggedIn) {
        message(title, QStringLiteral("Nu aveti dreptul sa va jucati aici!"), TErori::mtError);
        return;
    }
    // Both years are filled in by OpenYearCopy and serve only the wording of the question;
    // RunYearCopy is given the window alone. With source 2023 and target 2024 the warning says
    // that the data of 2024 are lost.
    QString source, target;
    if (!OpenYearCopy(*this, source, target))
        return;
    if (TErori::Instance().Mesaj(title,
                                 QStringLiteral("Atentie!! Datele din Anul ") + target + QStringLiteral(" se pierd!\r") +
                                     QStringLiteral("Doriti sa copiati datele din anul ") + source +
                                     QStringLiteral(" in anul ") + target + QStringLiteral("?"),
                                 TErori::mtWarning, TErori::mbYesNo) == TErori::mrYes)
        RunYearCopy(*this);
}

void TForm3::Copie04pe05Click()
{
    // The copy captures by reference, which holds because confirmedCopy runs it before returning.
    // Read-only work does not reach this point from the menu: the entry has a refusal title, so
    // the handler made by Connect stops first.
    if (confirmedCopy(QStringLiteral("Copie Cap.2a) Rand 04 pe 05"),
                      QStringLiteral("Doriti sa treceti toata via pe rod pe anul ") + WorkingYear() + QStringLiteral(" ?"),
                      TErori::mtConfirmation, QStringLiteral("Copiere vie pe rod"), [&] { CopyVineToBearing(*this); }))
        message(QStringLiteral("Copiere vie pe rod"), QStringLiteral("\rVia a fost pusa toata pe rod!"),
                TErori::mtInformation);
}

void TForm3::Cap2aCopie1Click()
{
    // Same course as Copie04pe05Click: question, guarded copy, then the message only if both went
    // through. This entry too is refused in read-only work by its title in the menu table.
    if (confirmedCopy(QStringLiteral("Copie Cap.2a) Rand 11 pe 12"),
                      QStringLiteral("\rDoriti sa treceti Vegetatia forestiera pe Paduri pe anul ") + WorkingYear() +
                          QStringLiteral(" ?"),
                      TErori::mtConfirmation, QStringLiteral("Copiere Paduri"), [&] { CopyForestRows(*this); }))
        message(QStringLiteral("Copiere Paduri"), QStringLiteral("\rToata vegetatia forestiera a fost pusa la paduri!"),
                TErori::mtInformation);
}

void TForm3::Cap7CopiereSemIIClick()
{
    // Read once, before the question, so that the question and the log entry name the same year.
    const QString year = WorkingYear();
    const QString title = QStringLiteral("Cap.7 - copiere Sem.I pe Sem.II");
    if (!confirmedCopy(QStringLiteral("Cap.7 - Copiere Sem.I pe Sem.II"),
                       QStringLiteral("\rDoriti sa copiem datele din Cap.7, anul ") + year +
                           QStringLiteral(",\rde pe Sem.I pe Sem.II ?"),
                       TErori::mtWarning, title, [&] { CopyCap7SemIToSemII(*this); }))
        return;
    // Reached only after a confirmed copy that ran through, so a refused or failed one leaves no
    // such entry in the log.
    log().AddLog(QStringLiteral("Cap.7 - Copiere date de pe sem.I pe sem.II, anul ") + year);
    message(title, QStringLiteral("\rDatele au fost copiate cu succes!"), TErori::mtInformation);
}

// ---------------------------------------------------------------- own lists

void TForm3::TipGospodarieClick()
{
    initListTemplates();
    const QString title = QStringLiteral("Tip gospodarie");
    // A separate file name is asked for at each run, so that a list made earlier is not written
    // over.
    const QString model = routines().UniqueTempFile(QStringLiteral("_TipGosp"), QStringLiteral(".xlsx"));
    // The template has to be on disk before OpenTemplate can read it. A failure here ends the
    // command before any query is run.
    if (!TForm1Routines::SaveResource(QStringLiteral("TipGosp"), QStringLiteral("MODEL"), model)) {
        message(title, QStringLiteral("\rNu pot scrie modelul listei!"), TErori::mtError);
        return;
    }
    const QString data = log().DataDir;
    guarded(title, [&] {
        // The 3 matches the Step calls below: one after the query is opened, one after the heading
        // is filled in, one after the rows are written.
        TContorScope contor(&TContor::Instance(), QStringLiteral("Creez lista..."), 3);
        sql::Query Sx;
        // Takes the households marked X that are not cancelled, from volumes of types 1 and 2. The
        // join on IDVOL supplies the locality and leaves out households without a volume. A NULL
        // in ANULAT would fail the <> test as well, so such a row is not listed.
        Sx.SQL << QStringLiteral("SELECT A.NUME1, A.CNP1, B.LOCALIT")
               << QStringLiteral("FROM ") + quoted(data, QStringLiteral("Identificare")) + QStringLiteral(" A")
               << QStringLiteral("JOIN ") + quoted(data, QStringLiteral("Volume")) + QStringLiteral(" B")
               << QStringLiteral(" ON A.IDVOL=B.IDVOL") << QStringLiteral("WHERE A.ANULAT<>?")
               << QStringLiteral("AND A.TIPGOSP=?") << QStringLiteral("AND B.TIPRA IN (1,2)")
               << QStringLiteral("ORDER BY B.LOCALIT COLLATE RO, A.NUME1 COLLATE RO");
        // The values follow the order of the question marks: "DA" for ANULAT, then "X" for
        // TIPGOSP.
        Sx.Params << QStringLiteral("DA") << QStringLiteral("X");
        Sx.Open();
        TContor::Instance().Step();
        TExpXLSOLE x(routines());
        // The exception leaves the whole action, so nothing is filled or saved, and guarded
        // reports it under the title.
        if (!x.OpenTemplate(model, false))
            throw wb::WorkbookError(QStringLiteral("Nu pot deschide modelul listei."));
        x.Replace(QStringLiteral("[UAT]"), QStringLiteral("U.A.T. ") + SettingsWindow()->ComunaE->text());
        TContor::Instance().Step();
        x.FillFromDataSet(Sx);
        TContor::Instance().Step();
        Sx.Close();
        TContor::Instance().Stop();
        x.SaveAndClose(true);
    });
}

void TForm3::RecensamantC1Click()
{
    // Follows the same path as TipGospodarieClick, from resource to temporary file to filled
    // workbook, but without a progress window.
    initListTemplates();
    const QString title = QStringLiteral("Recensamant C1");
    const QString model = routines().UniqueTempFile(QStringLiteral("C1"), QStringLiteral(".xlsx"));
    if (!TForm1Routines::SaveResource(QStringLiteral("C1"), QStringLiteral("MODEL"), model)) {
        message(title, QStringLiteral("\rNu pot scrie modelul listei!"), TErori::mtError);
        return;
    }
    const QString data = log().DataDir;
    guarded(title, [&] {
        sql::Query Sx;
        // Grouping without a total gives each locality once: three volumes, two of them in the
        // same locality, make two rows.
        Sx.SQL << QStringLiteral("SELECT LOCALIT FROM ") + quoted(data, QStringLiteral("Volume"))
               << QStringLiteral("GROUP BY LOCALIT") << QStringLiteral("ORDER BY LOCALIT COLLATE RO");
        Sx.Open();
        TExpXLSOLE x(routines());
        if (!x.OpenTemplate(model, false))
            throw wb::WorkbookError(QStringLiteral("Nu pot deschide modelul listei."));
        // The three marks in square brackets must stand in the template exactly as written here,
        // since they are what Replace looks for.
        TForm4* settings = SettingsWindow();
        x.Replace(QStringLiteral("[COMUNA]"), settings->ComunaE->text());
        x.Replace(QStringLiteral("[JUDET]"), settings->JudetC->currentText());
        // The day comes from the log's clock, as do its digits with leading zeros: 5 March 2024 is
        // written 05.03.2024.
        x.Replace(QStringLiteral("[DATA]"), log().Now().date().toString(QStringLiteral("dd.MM.yyyy")));
        x.FillFromDataSet(Sx);
        x.SaveAndClose(true);
        Sx.Close();
    });
}

// ---------------------------------------------------------------- chapter 3

void TForm3::RecalculeazaCap3Click()
{
    // Carries the area LOC10 of each Cap2A row of the working year into the Cap3 row of the same
    // household, and works out S17 from it. With LOC10 = 12, S2 = 3 and S9 = 5, S1 becomes 12 and
    // S17 becomes 3 - 5 + 12 = 10.
    const QString data = log().DataDir;
    // Text that is not a number gives 0, and the queries then look for year 0.
    const int year = WorkingYear().toInt();
    const bool done = guarded(QStringLiteral("Recalculare Cap.3"), [&] {
        // All households or none: a failed statement rolls back the ones before it.
        dbf::Transaction tr(data);
        sql::Query Sy;
        Sy.SQL << QStringLiteral("SELECT IDID, LOC10 FROM ") + quoted(data, QStringLiteral("Cap2A")) +
                      QStringLiteral(" WHERE ANUL=?");
        Sy.Params << year;
        Sy.Open();
        // Made after Open, because it needs the record count. There is one step for each full
        // hundred rows: 250 rows give 2, and fewer than 100 give 0.
        TContorScope contor(&TContor::Instance(), QStringLiteral("Calculez Cap.III..."), Sy.RecordCount() / 100);
        sql::Query Sx;
        // The area is passed a second time for S17 instead of naming S1, because the right-hand
        // sides of an UPDATE see the row as it was before the statement. IFNULL counts an empty S2
        // or S9 as 0; without it one NULL would make the whole result NULL.
        Sx.SQL << QStringLiteral("UPDATE ") + quoted(data, QStringLiteral("Cap3")) << QStringLiteral("SET S1=?,")
               << QStringLiteral("S17=IFNULL(S2, 0)-IFNULL(S9, 0)+?") << QStringLiteral("WHERE IDID=?")
               << QStringLiteral("AND ANUL=?");
        // The statement's text stays the same through the loop and only its parameters change. If
        // a household has two Cap2A rows in the year, the one read last decides.
        for (Sy.First(); !Sy.Eof(); Sy.Next()) {
            if (Sy.RecNo() % 100 == 0)
                TContor::Instance().Step();
            // An empty area counts as none.
            const QVariant area = Sy.IsNull(QStringLiteral("LOC10")) ? QVariant(0) : Sy.FieldByName(QStringLiteral("LOC10"));
            // The order is that of the question marks: S1, the area added in S17, the household,
            // the year.
            Sx.Params = {area, area, Sy.FieldByName(QStringLiteral("IDID")), year};
            // A household without a Cap3 row for the year matches nothing, and no row is made for
            // it. One without a Cap2A row is not visited and keeps its old figures.
            Sx.ExecSQL();
        }
        Sy.Close();
        // An exception in the loop skips this line, and the changes are then undone when tr goes
        // out of scope.
        tr.commit();
    });
    // The error has already been shown by guarded, so neither the success message nor the log
    // entry follows.
    if (!done)
        return;
    message(QStringLiteral("Recalculare Cap.3"), QStringLiteral("\rCapitolul III a fost recalculat."),
            TErori::mtInformation);
    // Logging has a guard of its own after the commit: if it fails, the error is shown but the
    // recalculated chapter stays.
    guarded(QStringLiteral("Recalculare Cap.3"), [&] { log().AddLog(QStringLiteral("Recalculare Cap.III")); });
}

// ---------------------------------------------------------------- templates and documents

void TForm3::ModelOpisClick()
{
    // Extraction comes first, so that the model can be in the data folder by the time it is
    // opened.
    routines().ExtractTemplates();
    routines().ShellOpen(log().DataDir + QStringLiteral("/ModelOpis.xlsx"), false);
}

void TForm3::LegislatieClick(const QString& Name)
{
    // Name is the object name of the menu action, without an ending; "Pop3" leads to "Pop3.pdf".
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
    // The templates are extracted only when the document is missing, so one already in the folder
    // is left alone. The second test finds out whether the extraction supplied it; if not, the
    // user is told where to put the file.
    if (!QFileInfo::exists(file))
        r.ExtractTemplates();
    if (!QFileInfo::exists(file)) {
        message(title,
                QStringLiteral("\rNu gasesc fisierul ") + fileName + QStringLiteral("!\rPuneti-l in dosarul ") +
                    QDir::toNativeSeparators(r.ProgDir) + QStringLiteral(" si alegeti din nou."),
                TErori::mtWarning);
        return;
    }
    r.ShellOpen(file, false);
}

namespace {

// The buttons are connected whether or not their hooks are set, so the test falls at the click.
// Calling an empty std::function would throw; here the click just does nothing.
void runHook(const std::function<void(MainSession&)>& hook, TForm3& window)
{
    if (hook)
        hook(window);
}

} // namespace

// Each button differs from the next only in its hook, and these lines are where a button's number
// is bound to its command.
void TForm3::Button2Click() { runHook(ExportCountyXml, *this); }
void TForm3::Button3Click() { runHook(ImportMembersParcelsSheet, *this); }
void TForm3::Button4Click() { runHook(ImportRegisterSheet, *this); }
void TForm3::Button5Click() { runHook(ImportXlsFolder, *this); }
void TForm3::Button6Click() { runHook(ImportChapter1Sheet, *this); }
void TForm3::Button7Click() { runHook(ImportIdentificationCsv, *this); }
void TForm3::Button8Click() { runHook(ImportTaxRollSheet, *this); }
void TForm3::Button9Click() { runHook(ImportChapterSheets, *this); }
