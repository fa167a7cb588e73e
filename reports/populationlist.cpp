/*
 * Lets the user filter the registered persons, writes the matching ones into a workbook, and
 * connects the main window's entries to this and the related lists. Execute runs the dialog and,
 * once confirmed, calls PopulationList, which turns the filter fields into one query and pours its
 * rows into the template. The forms are made on first use and found again by object name, so their
 * fields keep their state between calls. The working year and the accounting choices are therefore
 * set anew before a report reads them. ConnectPopulationList has to run before the menu entries
 * can reach this code.
 */
#include "reports/populationlist.h"
#include "platform/ui/distinctlists.h"
#include "platform/ui/progresswindow.h"

#include "core/mainsession.h"
#include "platform/ui/messagewindow.h"
#include "core/routines.h"
#include "core/templates/workbookexport.h"
#include "reports/birthdateinterval.h"
#include "reports/census.h"
#include "reports/listsupport.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/sql.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

const char* const kAny = "* indiferent *";
const char* const kDate = "dd.MM.yyyy";

} // namespace

// Routines is kept as a reference and must outlive the dialog. The size is fixed at the end, when
// the layout knows its widgets.
TEviPop::TEviPop(TForm1Routines& Routines, QWidget* parent) : QDialog(parent), m_routines(Routines)
{
    // listsOf looks the dialog up by this name; with another one it would build a new dialog at
    // each call.
    setObjectName(QStringLiteral("EviPop"));
    setWindowTitle(QStringLiteral("Evidenta Populatiei"));
    auto* grid = new QGridLayout(this);
    auto* title = new QLabel(QStringLiteral("Criterii de alegere a persoanelor"), this);
    title->setObjectName(QStringLiteral("Label2"));
    grid->addWidget(title, 0, 0, 1, 2);
    Sex = new QComboBox(this);
    Sex->setObjectName(QStringLiteral("Sex"));
    // The order matters: PopulationList compares the entry's index, as text, with the sex code, so
    // "masculin" must stay at 1 and "feminin" at 2. Index 0 means no filter.
    Sex->addItems({QLatin1String(kAny), QStringLiteral("masculin"), QStringLiteral("feminin")});
    Localit = new QComboBox(this);
    Localit->setObjectName(QStringLiteral("Localit"));
    // Day one of the date type, and the day the program started.
    Data0 = lists::DateEdit(this, "Data0", QDate(1899, 12, 31));
    Data1 = lists::DateEdit(this, "Data1", QDate::currentDate());
    grid->addWidget(new QLabel(QStringLiteral("Sex"), this), 1, 0);
    grid->addWidget(Sex, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Localitatea"), this), 2, 0);
    grid->addWidget(Localit, 2, 1);
    auto* born = new QLabel(QStringLiteral("Data nasterii"), this);
    born->setObjectName(QStringLiteral("Label4"));
    grid->addWidget(born, 3, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("incepand cu data de"), this), 4, 0);
    grid->addWidget(Data0, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("terminand cu data de"), this), 5, 0);
    grid->addWidget(Data1, 5, 1);
    MemoBut = new QPushButton(QStringLiteral("&Arata Lista"), this);
    MemoBut->setObjectName(QStringLiteral("MemoBut"));
    CloseBut = new QPushButton(QStringLiteral("&Renunt"), this);
    CloseBut->setObjectName(QStringLiteral("CloseBut"));
    grid->addWidget(MemoBut, 6, 0);
    grid->addWidget(CloseBut, 6, 1);
    connect(MemoBut, &QPushButton::clicked, this, [this] {
        // Set before accept() ends exec(), because Execute looks at this flag and not at the
        // dialog's result.
        m_confirmed = true;
        accept();
    });
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(sizeHint());
}

void TEviPop::keyPressEvent(QKeyEvent* event)
{
    // Enter moves on from the filters; Esc closes (QDialog's own handling).
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && focusWidget() != MemoBut &&
        focusWidget() != CloseBut) {
        // Without this, QDialog would answer Enter in a filter field by clicking its default
        // button. On the two buttons the key goes on to QDialog.
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TEviPop::Execute()
{
    // The dialog is reused: a true left from an earlier run would start the list even after
    // "&Renunt".
    m_confirmed = false;
    Localit->clear();
    // Added first, so that index 0 stands for no locality filter, which is what PopulationList
    // tests. The clear before it keeps a second call from listing the localities twice.
    Localit->addItem(QLatin1String(kAny));
    try {
        ui::FillDistinct(Localit, m_routines.DataDir + QStringLiteral("/Volume.dbf"),
                                     QStringLiteral("LOCALIT"), QStringLiteral("TIPRA=?"), {1});
    } catch (const sql::SqlError& e) {
        // Without the localities the dialog is not opened at all.
        TErori::Instance().Mesaj(windowTitle(), e.message(), TErori::mtError, TErori::mbOK);
        return;
    }
    Localit->setFocus();
    exec();
    if (!m_confirmed)
        return;
    lists::Guarded(windowTitle(), [this] { PopulationList(); });
}

// Builds the query from the current fields, so it can run without Execute as long as Year is set.
// The placeholders are filled by position: each optional condition adds its text and its value
// together, and moving one without the other would shift the values after it.
void TEviPop::PopulationList()
{
    const QString data = m_routines.DataDir;
    // Walked once into the workbook: the rows are read as they are written.
    sql::Cursor Sx;
    Sx.SQL << QStringLiteral("SELECT C.NUME||' '||C.INIT||'. '||C.PRENUME AS NUMEP,")
           << QStringLiteral("C.CNP, C.DATAN, I.POZ, I.STRADA1, I.NR1, I.BLOC1, I.SCARA1, I.ETAJ1, I.APART1,")
           << QStringLiteral("V.VOLUM, V.LOCALIT") << QStringLiteral("FROM ") + lists::DataTable(data, "CAP1") + QStringLiteral(" C")
           << QStringLiteral("JOIN ") + lists::DataTable(data, "IDENTIFICARE") + QStringLiteral(" I")
           << QStringLiteral("  ON C.IDID=I.IDID") << QStringLiteral("JOIN ") + lists::DataTable(data, "VOLUME") + QStringLiteral(" V")
           << QStringLiteral("  ON I.IDVOL=V.IDVOL") << QStringLiteral("WHERE C.DECEDAT<>? AND C.ANUL=?")
           << QStringLiteral("AND V.TIPRA=1") << QStringLiteral("AND I.ANULAT<>?")
           // A row without a name (a new household's head not yet typed) is no person.
           << QStringLiteral("AND (C.NUME<>'' OR C.PRENUME<>'')");
    // In the order of the marks above: DECEDAT, ANUL, ANULAT.
    Sx.Params << QStringLiteral("DA") << Year.toInt() << QStringLiteral("DA");
    if (Localit->currentIndex() > 0) {
        Sx.SQL << QStringLiteral("AND V.LOCALIT=?");
        Sx.Params << Localit->currentText();
    }
    if (Sex->currentIndex() > 0) {
        Sx.SQL << QStringLiteral("AND ") + lists::SexCodeOf("C") + QStringLiteral("=?");
        Sx.Params << QString::number(Sex->currentIndex());
    }
    // Day numbers count from 30.12.1899: above 10 is a date after 09.01.1900.
    if (QDate(1899, 12, 30).daysTo(Data0->date()) > 10) {
        // The field starts at 31.12.1899, which is day 1, so an untouched start date adds no
        // condition.
        Sx.SQL << QStringLiteral("AND ") + lists::BirthDateOf("C") + QStringLiteral(">=?");
        Sx.Params << Data0->date();
    }
    // The end date is part of the range and is applied even when untouched. The sort order must be
    // the last text added, after the optional conditions.
    Sx.SQL << QStringLiteral("AND ") + lists::BirthDateOf("C") + QStringLiteral("<=?") << QStringLiteral("ORDER BY V.LOCALIT COLLATE RO, NUMEP COLLATE RO");
    Sx.Params << Data1->date();
    Sx.Open();
    TContor::LetRun();

    const QString model = data + QStringLiteral("/EviPop.xlsx");
    // An edited template is kept; a missing or outdated copy is written again.
    lists::CarriedTemplate(QStringLiteral("EviPop"), QStringLiteral("Model"), model);
    TExportXLSModel x(m_routines);
    lists::OpenTemplate(x, model);
    // The headings take the fields' texts as shown, so an unset filter prints as "* indiferent *".
    x.ReplaceText(QStringLiteral("#LOCALITATEA"), Localit->currentText());
    x.ReplaceText(QStringLiteral("#SEX"), Sex->currentText());
    x.ReplaceText(QStringLiteral("#DATANASTERII"), Data0->date().toString(QLatin1String(kDate)) + QStringLiteral(" - ") +
                                                       Data1->date().toString(QLatin1String(kDate)));
    x.FillFromCursor(Sx);
    x.SaveReport(OpenReport);
    OutputFile = x.OutputFile;
    Sx.Close();
    TContor::LetRun();
}

namespace {

// The one list dialog of the main window, made on first use.
TEviPop& listsOf(MainSession& main)
{
    // Direct children only, so that a widget of the same name deeper in the window is not taken.
    // The owner, as the new form's parent, also deletes it.
    auto* lists = main.Owner().findChild<TEviPop*>(QStringLiteral("EviPop"), Qt::FindDirectChildrenOnly);
    if (!lists)
        lists = new TEviPop(main.routines(), main.OwnerAs<QWidget>());
    // Set at each call, since the form may be older than the present choice of working year.
    lists->Year = main.WorkingYear();
    return *lists;
}

// A list behind a menu entry, its errors shown under the entry's caption.
std::function<void(MainSession&)> listEntry(const char* title, void (TEviPop::*list)())
{
    // The handler keeps the title's pointer, not its text, so callers must pass a literal or other
    // text that lives as long as the handler.
    return [title, list](MainSession& main) {
        TEviPop& lists = listsOf(main);
        lists::Guarded(QLatin1String(title), [&] { (lists.*list)(); });
    };
}

// The one locality chooser of the main window, made on first use.
TSelLocalit& chooserOf(MainSession& main)
{
    auto* chooser = main.Owner().findChild<TSelLocalit*>(QStringLiteral("SelLocalit"), Qt::FindDirectChildrenOnly);
    if (!chooser)
        chooser = new TSelLocalit(main.routines(), main.OwnerAs<QWidget>());
    chooser->Year = main.WorkingYear();
    return *chooser;
}

std::function<void(MainSession&)> censusEntry(void (TSelLocalit::*list)())
{
    // Unlike accountsEntry, this does not open the chooser first: the list method is called on it
    // directly.
    return [list](MainSession& main) {
        TSelLocalit& chooser = chooserOf(main);
        lists::Guarded(QStringLiteral("Recensamant"), [&] { (chooser.*list)(); });
    };
}

// An accounting report after the chooser was confirmed.
std::function<void(MainSession&)> accountsEntry(const char* title, const std::function<void(TEviPop&)>& report)
{
    // The report is captured by copy, because the function object passed in may be a temporary
    // that is gone when the entry is used.
    return [title, report](MainSession& main) {
        TSelLocalit& chooser = chooserOf(main);
        // Cancelling leaves the list form and its last accounting choice as they were.
        if (!chooser.Execute())
            return;
        TEviPop& lists = listsOf(main);
        // Index 0 is passed on as an empty text, which the reports take as every locality. The
        // three fields must be set before the report runs, as it gets its choice from them.
        lists.AccountsLocality = chooser.LocalitC->currentIndex() > 0 ? chooser.LocalitC->currentText() : QString();
        lists.AccountsTypeText = chooser.TipC->currentText();
        lists.AccountsTypeChoice = chooser.TipC->currentIndex();
        lists::Guarded(QLatin1String(title), [&] { report(lists); });
    };
}

} // namespace

void ConnectPopulationList()
{
    MainSession::OpenPopulationList = [](MainSession& main) { listsOf(main).Execute(); };
    MainSession::OpenPersonsByAge = [](MainSession& main) {
        // Made once, so the chosen interval stays for the rest of the run.
        auto* period = main.Owner().findChild<TDataNSel*>(QStringLiteral("DataNSel"), Qt::FindDirectChildrenOnly);
        if (!period)
            period = new TDataNSel(main.routines(), main.OwnerAs<QWidget>());
        // The list form is fetched only after the period is confirmed; the dates and the check box
        // are then read straight from the period dialog.
        if (!period->Execute())
            return;
        TEviPop& lists = listsOf(main);
        lists::Guarded(QStringLiteral("Lista persoane dupa varsta"), [&] {
            lists.PersonsByAgeReport(period->SiDecedati->isChecked(), period->Data0->date(), period->Data1->date());
        });
    };
    MainSession::RunFamilySize = listEntry("Centralizator Familii - Numar membri", &TEviPop::FamilySizeReport);
    MainSession::RunHouseholdComposition = listEntry("Borderou Componenta gospodariei", &TEviPop::HouseholdCompositionReport);
    MainSession::RunStreetsByHousehold = listEntry("Nomenclator stradal", &TEviPop::StreetIndexByHousehold);
    MainSession::RunStreetsByStreet = listEntry("Nomenclator stradal", &TEviPop::StreetIndexByStreet);
    MainSession::RunStreetsOddEven = listEntry("Nomenclator stradal", &TEviPop::StreetIndexOddEven);
    MainSession::RunCensusL1ToL4 = censusEntry(&TSelLocalit::CensusL1ToL4);
    MainSession::RunCensusLN = censusEntry(&TSelLocalit::CensusLN);
    MainSession::RunAccountsLand = accountsEntry("Terenuri", [](TEviPop& l) {
        QString work;
        // A workbook is asked for, so the work table's name is received and dropped: there is
        // nothing for this caller to delete.
        l.AccountsLandReport(true, l.AccountsTypeChoice, work);
    });
    MainSession::RunAccountsBuildings = accountsEntry("Constructii", [](TEviPop& l) {
        QString work;
        l.AccountsBuildingsReport(true, l.AccountsTypeChoice, work);
    });
    MainSession::RunAccountsCumulated = accountsEntry("Cumulat", [](TEviPop& l) { l.AccountsCumulatedReport(); });
}
