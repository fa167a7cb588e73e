/*
 * Shows and maintains one household's contracts of one kind, leases or concessions, as a page
 * inside the household window. The window owns the query behind the grid; the page moves its
 * cursor, filters it and copies its rows into a text model, so row n of the grid is record n of
 * the query. A contract is stored as two mirrored records with one id, one for each party. Add,
 * edit and delete gather what they need first, then go through write(), which closes the query,
 * runs the statements and reopens the list. Recalculating chapter 3 is a separate step with its
 * own transaction.
 */
#include "register/contractspage.h"
#include "register/pagewrite.h"

#include "core/actionlog.h"
#include "platform/ui/dialogparts.h"
#include "platform/ui/messagewindow.h"
#include "core/routines.h"
#include "core/templates/workbookexport.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"
#include "register/contractdialog.h"
#include "register/contractsums.h"
#include "register/householdwindow.h"
#include "register/listqueries.h"
#include "register/personsearch.h"
#include "platform/ui/headerwidths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

// The print templates are carried in the program; their resource object lives in a static
// library and is kept only when referenced.
static void initCap15Resource()
{
    // The macro declares an external function, so it has to be expanded outside every namespace;
    // inside one the symbol would not link.
    Q_INIT_RESOURCE(cap15);
}

namespace contracts {

// Mode 1 keeps periods that cover Today, both end days included. Mode 2 keeps periods that touch
// Year, but the last day must fall after 1 January: for 2024 a contract ending on 01.01.2024 is
// left out and one ending on 02.01.2024 is kept. Both modes reject a record with a missing date,
// while any other mode accepts it.
bool ValidIn(int Mode, const QDate& Per0, const QDate& Per1, const QDate& Today, int Year)
{
    if (Mode == 1) return Per0.isValid() && Per1.isValid() && Per0 <= Today && Per1 >= Today;
    if (Mode == 2) return Per0.isValid() && Per1.isValid() && Per0 <= QDate(Year, 12, 31) && Per1 > QDate(Year, 1, 1);
    return true;
}

namespace {

qint64 tenThousandths(const sql::Query& q, const char* field)
{
    // Rounding, not truncation, because a product such as 1.2345 * 10000 may land just below 12345
    // and would otherwise lose a square metre.
    return std::llround(q.AsFloat(QLatin1String(field)) * 10000.0);
}

QString dateText(const QDate& d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

} // namespace

} // namespace contracts

// Container must already hold the panel that the window made and a QVBoxLayout with a placeholder
// as its first item; both are used without a check. The dialogs are children of the window, while
// the grid and total belong to Container.
TContractsPage::TContractsPage(TEvidente& Window, QWidget* Container, bool IsLease)
    : QObject(&Window), Lease(IsLease), m_ev(Window)
{
    initCap15Resource();
    AddContract = new TAddContract(m_ev.Routines(), m_ev.Settings(), &Window);
    // Read through the window at each call, so the dialog follows a later change of the working
    // year.
    AddContract->YearSource = [this] { return m_ev.Anul->text(); };
    // A cancelled search returns before either output is touched, so the dialog keeps the party it
    // had.
    AddContract->ChooseHousehold = [this](qint64& Idid, QString& Person) {
        if (!m_ev.OmFind->Execute()) return false;
        Idid = m_ev.OmFind->FoundIdid;
        Person = m_ev.OmFind->FoundPerson;
        return true;
    };
    SelCon = new TSelCon(&Window);

    // The order of the headers must match the order in which showRows fills a row: 13 columns, and
    // a fourteenth for the rent of a lease. The newline splits a band's name from its column's
    // title.
    QStringList headers{Lease ? QStringLiteral("Nr. crt.") : QStringLiteral("Nr crt"),
                        Lease ? QStringLiteral("Nume si prenume arendas/arendator")
                              : QStringLiteral("Nume si prenume concendent/concesionar")};
    const QString band = Lease ? QStringLiteral("Contract de arenda\n") : QStringLiteral("Contract de concesiune\n");
    for (const char* t : {"Numar", "Data incheierii", "De la data", "La data"}) headers << band + QLatin1String(t);
    headers << QStringLiteral("Suprafata parcelei\nPrimita") << QStringLiteral("Suprafata parcelei\nData")
            << QStringLiteral("Categoria de folosinta");
    for (const char* t : {"Nr. bloc fizic", "Denumire Tarla", "Numar Tarla", "Numar Parcela"})
        headers << QStringLiteral("Identificarea parcelei\n") + QLatin1String(t);
    if (Lease) headers << QStringLiteral("Redeventa (lei)");
    m_model = new contracts::TextRowsModel(headers, this);

    auto* title = new QLabel(Lease ? QStringLiteral("Cap.15 a) - Inregistrari privind contractele de arendare")
                                   : QStringLiteral("Cap.15 b) - Inregistrari privind contractele de concesiune"),
                             Container);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    Grid = new QTableView(Container);
    Grid->setObjectName(Lease ? QStringLiteral("Grid15A") : QStringLiteral("Grid15B"));
    Grid->setModel(m_model);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->verticalHeader()->hide();
    Grid->verticalHeader()->setDefaultSectionSize(20);
    Grid->setColumnWidth(0, 50);
    Grid->setColumnWidth(1, 220);
    ui::WidenToHeaders(Grid);
    // Grid rows count from 0 and records from 1, hence the + 1. While showRows refills the grid,
    // m_syncing keeps the selection it sets from moving the query's cursor.
    connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
        if (m_syncing) return;
        sql::Query& q = list();
        if (q.Active() && i.isValid() && i.row() + 1 != q.RecNo()) q.SetRecNo(i.row() + 1);
        afterMove();
    });
    // Going through the button keeps its enabled state in force: with an empty list a double click
    // does nothing.
    connect(Grid, &QTableView::doubleClicked, this, [this] {
        if (EditB->isVisible() && EditB->isEnabled()) EditB->click();
    });
    TotalL = new QLabel(Container);
    TotalL->setObjectName(Lease ? QStringLiteral("Total15A") : QStringLiteral("Total15B"));

    // The window made the page's panel with its validity controls; the commands join them.
    Panel = Container->findChild<QFrame*>(Lease ? QStringLiteral("Panel15") : QStringLiteral("Panel16"));
    Neexpirate = Lease ? m_ev.Cap15ANeexpirate : m_ev.Cap15BNeexpirate;
    NeAzi = Lease ? m_ev.Cap15ANeAzi : m_ev.Cap15BNeAzi;
    NeAn = Lease ? m_ev.Cap15ANeAn : m_ev.Cap15BNeAn;
    Neexpirate->setText(Lease ? QStringLiteral("Arata doar contractele active: ")
                              : QStringLiteral("Arata doar contractele active"));
    NeAn->setText(QStringLiteral("In anul curent"));
    // A widget takes a new layout only once the old one is gone. Deleting the layout leaves the
    // validity controls alive as children of the panel, and they are placed again below.
    delete Panel->layout();
    auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromLatin1(caption), Panel);
        b->setObjectName(QLatin1String(name) + (Lease ? QStringLiteral("15A") : QStringLiteral("15B")));
        b->setAutoDefault(false);
        return b;
    };
    AddB = button("AddPC", "&Adauga Contract");
    EditB = button("EditPC", "&Modifica Contract");
    DelB = button("DelPC", "&Sterge Contract");
    PrintB = button("PrintC", "Tipareste");
    CalcB = button("CalcC", "Recalculeaza Cap.3");
    SearchB = button("Search", "Cauta");
    SearchB->setToolTip(QStringLiteral("Cauta un contract dupa numar."));
    CopyB = button("CopyC", "Copie Contract");
    CopyB->setEnabled(false);
    CopyB->setVisible(Lease);
    auto* panelLayout = new QVBoxLayout(Panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    // Stays null for concessions, which have no remarks; afterMove tests for it.
    ObservatiiM = nullptr;
    if (Lease) {
        ObservatiiM = new QPlainTextEdit(Panel);
        ObservatiiM->setObjectName(QStringLiteral("ObservatiiM"));
        ObservatiiM->setReadOnly(true);
        ObservatiiM->setMaximumHeight(48);
        panelLayout->addWidget(new QLabel(QStringLiteral("Observatii"), Panel));
        panelLayout->addWidget(ObservatiiM);
    }
    auto* commands = new QHBoxLayout;
    for (QPushButton* b : {AddB, EditB, DelB, PrintB, CalcB, SearchB, CopyB}) commands->addWidget(b);
    commands->addStretch();
    panelLayout->addLayout(commands);
    auto* options = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(Neexpirate), static_cast<QWidget*>(NeAzi), static_cast<QWidget*>(NeAn)})
        options->addWidget(w);
    options->addStretch();
    panelLayout->addLayout(options);
    // clicked comes only from the operator; setting one of these controls from code does not
    // refilter the list.
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(Neexpirate), static_cast<QAbstractButton*>(NeAzi),
                               static_cast<QAbstractButton*>(NeAn)})
        connect(b, &QAbstractButton::clicked, this, [this] { NeexpirateClick(); });

    auto* pageLayout = qobject_cast<QVBoxLayout*>(Container->layout());
    // takeAt hands the item over to the caller, so it has to be deleted here.
    if (QLayoutItem* stretch = pageLayout->takeAt(0)) delete stretch;
    pageLayout->insertWidget(0, title);
    pageLayout->insertWidget(1, Grid, 1);
    pageLayout->insertWidget(2, TotalL);
    // Sets the first total text and button states; with a closed query that means zero areas and
    // edit, delete, print and search disabled.
    showRows();
}

TContractsPage::~TContractsPage() = default;

// The query is the window's own, so a cursor left elsewhere is seen outside this page too. Code
// that walks it therefore puts the position back.
sql::Query& TContractsPage::list() const
{
    return Lease ? m_ev.S15A : m_ev.S15B;
}

QString TContractsPage::table() const
{
    return dialogparts::quotedTable(m_ev.Routines().DataDir, Lease ? "Cap15A.dbf" : "Cap15B.dbf");
}

QString TContractsPage::idField() const
{
    return Lease ? QStringLiteral("ID15A") : QStringLiteral("ID15B");
}

QString TContractsPage::kind() const
{
    return Lease ? QStringLiteral("A") : QStringLiteral("B");
}

int TContractsPage::year() const
{
    return m_ev.Anul->text().toInt();
}

// 0 is no restriction, 1 is valid today, 2 is valid in the working year. NeAn is not asked:
// whenever NeAzi is unchecked the year applies.
int TContractsPage::FilterMode() const
{
    if (!Neexpirate->isChecked()) return 0;
    return NeAzi->isChecked() ? 1 : 2;
}

void TContractsPage::applyValidity()
{
    sql::Query& q = list();
    if (!q.Active()) return;
    const int mode = FilterMode();
    if (mode == 0) {
        q.ClearFilter();
        return;
    }
    const QDate today = QDate::currentDate();
    const int y = year();
    // Mode, day and year are copied into the filter. A change of any of them has no effect until
    // this method runs again.
    q.SetFilter([mode, today, y](const sql::Query& r) {
        return contracts::ValidIn(mode, r.AsDate(QStringLiteral("PER0")), r.AsDate(QStringLiteral("PER1")), today, y);
    });
}

void TContractsPage::Load()
{
    TEvidente::ProgressScope progress(m_ev, 2);
    open(-1);
    m_ev.ProgressStep();
}

void TContractsPage::Close()
{
    list().Close();
    showRows();
}

// Opens the current household's contracts and stands on CurrentId. When that is negative or not
// found, the cursor goes to the last record if Last is set, otherwise to the first. Without a
// household the query stays closed and the grid is emptied.
void TContractsPage::open(qint64 CurrentId, bool Last)
{
    sql::Query& q = list();
    q.Close();
    const qint64 idid = m_ev.CurrentIdid();
    if (idid >= 0 && !q.SQL.isEmpty()) {
        q.Params = {idid};
        q.Open();
        // Filtering comes before the search for CurrentId, so a contract outside the chosen
        // validity is not selected and the fallback position is used.
        applyValidity();
        if (!(CurrentId >= 0 && q.Locate(idField(), CurrentId))) {
            if (Last)
                q.Last();
            else
                q.First();
        }
    }
    showRows();
}

// Walks the whole query once to build the rows and both totals, then restores the cursor. Call it
// after any change to the query's content, filter or position.
void TContractsPage::showRows()
{
    sql::Query& q = list();
    std::vector<QStringList> rows;
    qint64 received = 0, given = 0;
    if (q.Active()) {
        const int at = q.RecNo();
        for (q.First(); !q.Eof(); q.Next()) {
            // Areas are summed as whole ten-thousandths, so a long list adds up exactly.
            const qint64 prim = contracts::tenThousandths(q, "SUPPRIM");
            const qint64 data = contracts::tenThousandths(q, "SUPDATA");
            received += prim;
            given += data;
            QStringList row{QString::number(q.RecNo()),
                            q.AsString(QStringLiteral("NUME")),
                            q.AsString(QStringLiteral("NRCON")),
                            contracts::dateText(q.AsDate(QStringLiteral("DATACON"))),
                            contracts::dateText(q.AsDate(QStringLiteral("PER0"))),
                            contracts::dateText(q.AsDate(QStringLiteral("PER1"))),
                            contracts::AreaText(prim),
                            contracts::AreaText(data),
                            contracts::CategoryName(q.AsInteger(QStringLiteral("CATEG"))),
                            q.AsString(QStringLiteral("BLOCF")),
                            q.AsString(QStringLiteral("TARLA")),
                            q.AsString(QStringLiteral("NRTARLA")),
                            q.AsString(QStringLiteral("NRPARC"))};
            if (Lease) row << QString::number(q.AsFloat(QStringLiteral("REDEVENTA")), 'f', 2);
            rows.push_back(row);
        }
        // The list may have become shorter than the remembered position: at 9 with 4 records left,
        // the cursor goes to 4. A position of 0 becomes 1.
        if (q.RecordCount() > 0) q.SetRecNo(at > 0 ? std::min(at, q.RecordCount()) : 1);
    }
    TotalL->setText(QStringLiteral("TOTAL (ha): Primit: ") + contracts::AreaText(received) + QStringLiteral("   Dat: ")
                    + contracts::AreaText(given));
    m_syncing = true;
    m_model->reset(std::move(rows));
    if (q.Active() && q.RecordCount() > 0) Grid->selectRow(q.RecNo() - 1);
    m_syncing = false;
    const bool any = q.Active() && q.RecordCount() > 0;
    EditB->setEnabled(any);
    DelB->setEnabled(any);
    PrintB->setEnabled(any);
    SearchB->setEnabled(q.Active() && q.RecordCount() > 3);
    // Needed here because the selection made above was ignored by the row handler, and an empty
    // list selects nothing at all.
    afterMove();
}

void TContractsPage::afterMove()
{
    sql::Query& q = list();
    const bool any = q.Active() && q.RecordCount() > 0 && !q.Eof();
    if (ObservatiiM) ObservatiiM->setPlainText(any ? q.AsString(QStringLiteral("MENTIUNI")) : QString());
    // SUPPRIM is above zero only in the receiving party's record, so copying is offered just where
    // this household takes the land, and only if a CopyContract handler has been set.
    CopyB->setEnabled(CopyContract && any && q.AsFloat(QStringLiteral("SUPPRIM")) > 0);
    CopyB->setToolTip(CopyContract ? QString() : QStringLiteral("In curand"));
}

void TContractsPage::CopyClick()
{
    // The button state is tested again for callers that do not come through the button.
    if (CopyContract && CopyB->isEnabled()) CopyContract();
}

QString TContractsPage::TotalText() const
{
    return TotalL->text();
}

std::vector<qint64> TContractsPage::ListedIds() const
{
    return listqueries::ListedIds(list(), idField());
}

qint64 TContractsPage::currentId() const
{
    return listqueries::CurrentId(list(), idField());
}

void TContractsPage::exec(const QString& Text, const QVariantList& Params)
{
    pagewrite::Exec(Text, Params, AfterStatement);
}

void TContractsPage::logLine(const char* Action, const QString& NrCon)
{
    // Action must end in "Cap.15 " so that the letter completes the chapter, as in "Adaugare
    // Contract Cap.15 a) ".
    m_ev.Log().AddLog(QLatin1String(Action) + (Lease ? QStringLiteral("a) ") : QStringLiteral("b) "))
                      + m_ev.DBText2->text() + QStringLiteral(" TIP ") + m_ev.DBText3->text() + QStringLiteral(" Vol.")
                      + m_ev.DBText4->text() + QStringLiteral(" Poz.") + m_ev.DBText5->text()
                      + QStringLiteral(" Nr.contract ") + NrCon);
}

// Work runs with the list closed, so callers must read whatever they need from the current record
// beforehand. CurrentId and Last say where the reopened list should stand, as in open().
void TContractsPage::write(qint64 CurrentId, const std::function<void()>& Work, bool Last)
{
    Grid->setEnabled(false);
    struct Enable {
        QTableView* grid;
        // The destructor enables the grid again on every way out, including an exception from
        // Work.
        ~Enable() { grid->setEnabled(true); }
    } enable{Grid};
    list().Close();
    pagewrite::Write(m_ev, Work, [&] { open(CurrentId, Last); }, 3);
    open(CurrentId, Last);
}

// Writes both records of a contract from the dialog's fields. For 1.5 ha given by household 12 to
// household 34, the first has IDID 12, IDID2 34, SUPDATA 1.5 and SUPPRIM 0; the second swaps the
// ids and the areas. Each carries the other party's name in NUME, which is why the name fields
// look crossed. It must run inside write().
void TContractsPage::InsertContractRows(qint64 Id)
{
    const TAddContract& d = *AddContract;
    const double area = double(d.Area()) / 10000.0;
    QString columns = QStringLiteral("IDID, IDID2, %1, NUME, NRCON, DATACON, PER0, PER1, SUPDATA, SUPPRIM, CATEG, BLOCF, "
                                     "TARLA, NRTARLA, NRPARC")
                          .arg(idField());
    // The values in the row lambda follow this column list by position, so a column added here
    // needs its value at the same place there. The placeholders are counted from the values.
    if (Lease) columns += QStringLiteral(", REDEVENTA, MENTIUNI");
    auto row = [&](qint64 owner, qint64 other, const QString& name, double given, double received) {
        QVariantList v{owner, other, Id, name, d.NrCon->text(), d.DataCon->date(), d.Per0->date(), d.Per1->date(),
                       given, received, d.CategCode, d.BlocF->text(), d.Tarla->text(), d.NrTarla->text(),
                       d.NrParc->text()};
        if (Lease) v << d.Rent() << d.Mentiuni->toPlainText();
        QStringList marks(v.size(), QStringLiteral("?"));
        exec(QStringLiteral("INSERT INTO %1\n(%2)\nVALUES (%3)").arg(table(), columns, marks.join(QStringLiteral(", "))),
             v);
        m_ev.ProgressStep();
    };
    row(d.LessorId, d.LesseeId, d.ArendasE->currentText(), area, 0.0);
    row(d.LesseeId, d.LessorId, d.ArendatorE->currentText(), 0.0, area);
}

void TContractsPage::AddClick()
{
    const qint64 idid = m_ev.CurrentIdid();
    if (idid < 0) return;
    if (!AddContract->Execute(Lease, true, idid, m_ev.DBText1->text())) return;
    // The id is taken only after the dialog is accepted, so a cancelled dialog uses none up. Both
    // records share it.
    const qint64 id = m_ev.Log().NextId(Lease ? QStringLiteral("ID15A") : QStringLiteral("ID15B"));
    write(id, [&] {
        InsertContractRows(id);
        logLine("Adaugare Contract Cap.15 ", AddContract->NrCon->text());
    });
}

void TContractsPage::EditClick()
{
    const qint64 idid = m_ev.CurrentIdid();
    const qint64 id = currentId();
    if (idid < 0 || id < 0) return;
    // The dialog has to be loaded before it is executed, since Execute is told only the kind, the
    // mode and the household.
    AddContract->LoadContract(Lease, id);
    if (!AddContract->Execute(Lease, false, idid, m_ev.DBText1->text())) return;
    write(id, [&] {
        // Deletes by contract id alone, which removes both parties' records. Inserting them anew
        // under the same id also covers an edit that changes a party.
        exec(QStringLiteral("DELETE FROM %1\nWHERE %2=?").arg(table(), idField()), {id});
        InsertContractRows(id);
        logLine("Modificare Contract Cap.15 ", AddContract->NrCon->text());
    });
}

void TContractsPage::DelClick()
{
    const qint64 idid = m_ev.CurrentIdid();
    const qint64 id = currentId();
    if (idid < 0 || id < 0) return;
    TErori& msg = TErori::Instance();
    if (msg.Mesaj(QStringLiteral("Stergere Contract"), QStringLiteral("Doriti sa stergeti Contractul selectat?"),
                  TErori::mtConfirmation, TErori::mbYesNo)
        != TErori::mrYes)
        return;
    // Partner, number and neighbour are read now because write() closes the list before the delete
    // runs.
    sql::Query& q = list();
    const qint64 partner = q.AsInteger(QStringLiteral("IDID2"));
    const QString nr = q.AsString(QStringLiteral("NRCON"));
    // The list should then stand on the contract after the deleted one. Deleting row 3 of 5
    // selects the former row 4; deleting row 5 leaves next at -1, and the true passed to write()
    // selects the new last row.
    qint64 next = -1;
    if (q.RecNo() < q.RecordCount()) {
        const int at = q.RecNo();
        q.Next();
        next = q.AsInteger(idField());
        q.SetRecNo(at);
    }
    write(next, [&] {
        logLine("Stergere Contract Cap.15 ", nr);
        exec(QStringLiteral("DELETE FROM %1\nWHERE %2=?").arg(table(), idField()), {id});
    }, true);
    if (msg.Mesaj(QStringLiteral("Recalculare cap.3"), QStringLiteral("\rDoriti recalcularea Cap.3 ?"),
                  TErori::mtConfirmation, TErori::mbYesNo)
        != TErori::mrYes)
        return;
    // Both parties lost a contract record, so chapter 3 is recalculated for each. Answering no
    // leaves it as it was.
    recalc({partner, idid});
    msg.Mesaj(QStringLiteral("Recalculare cap.3"), QStringLiteral("\rRecalcularea s-a facut cu succes!"),
              TErori::mtInformation, TErori::mbOK);
}

// All households share one transaction, and commit is reached only after the last of them. An
// exception on the way skips it.
void TContractsPage::recalc(const std::vector<qint64>& Households)
{
    TEvidente::ProgressScope progress(m_ev, int(Households.size()));
    contracts::ContractSums sums;
    dbf::Transaction transaction(m_ev.Routines().DataDir);
    sums.Open(m_ev.Routines().DataDir, year(), kind());
    for (qint64 h : Households) {
        sums.Update(h);
        if (AfterStatement) AfterStatement();
        m_ev.ProgressStep();
    }
    transaction.commit();
}

void TContractsPage::CalcClick()
{
    const qint64 idid = m_ev.CurrentIdid();
    if (idid < 0) return;
    Grid->setEnabled(false);
    // Puts the plain validity filter back in place of a search filter that may still be set, so
    // partners are collected from the full list for the chosen validity.
    applyValidity();
    showRows();
    std::vector<qint64> households{idid};
    sql::Query& q = list();
    if (q.Active()) {
        const int at = q.RecNo();
        // Only partners of listed contracts are included. One with two contracts appears twice, as
        // in 12, 34, 34, and is simply updated again; the progress length counts it twice as well.
        for (q.First(); !q.Eof(); q.Next()) households.push_back(q.AsInteger(QStringLiteral("IDID2")));
        if (at > 0) q.SetRecNo(at);
    }
    {
        // The inner block ends before the message, so the grid is already refilled and enabled
        // when the operator reads it. The same happens if recalc throws.
        struct Restore {
            TContractsPage& page;
            ~Restore()
            {
                page.Grid->setEnabled(true);
                page.applyValidity();
                page.showRows();
            }
        } restore{*this};
        recalc(households);
    }
    TErori::Instance().Mesaj(QStringLiteral("Recalculare Cap.3"), QStringLiteral("\rCapitolul 3 a fost actualizat cu succes!"),
                             TErori::mtInformation, TErori::mbOK);
}

void TContractsPage::NeexpirateClick()
{
    NeAzi->setVisible(Neexpirate->isChecked());
    NeAn->setVisible(Neexpirate->isChecked());
    // Remembered by id because a new filter changes the record positions.
    const qint64 id = currentId();
    applyValidity();
    sql::Query& q = list();
    if (q.Active() && id >= 0) q.Locate(idField(), id);
    showRows();
}

// Finds the next contract with the given number, block or both, starting after the current one and
// wrapping round. Texts must match exactly, and an empty field does not restrict. Repeating the
// search steps through the matches.
void TContractsPage::SearchClick()
{
    if (!SelCon->Execute()) return;
    const QString nr = SelCon->NrCon();
    const QString block = SelCon->BlocF();
    TErori& msg = TErori::Instance();
    const QString title = QStringLiteral("Cautare Contract");
    if (nr.isEmpty() && block.isEmpty()) {
        msg.Mesaj(title, QStringLiteral("\rNu ati ales nimic!"), TErori::mtError, TErori::mbOK);
        return;
    }
    sql::Query& q = list();
    if (!q.Active()) return;
    const int mode = FilterMode();
    const QDate today = QDate::currentDate();
    const int y = year();
    // Captures by value because the query may keep this as its filter after the method returns.
    // The validity test is included since the search filter takes the place of the one set by
    // applyValidity.
    auto match = [nr, block, mode, today, y](const sql::Query& r) {
        return (nr.isEmpty() || r.AsString(QStringLiteral("NRCON")) == nr)
            && (block.isEmpty() || r.AsString(QStringLiteral("BLOCF")) == block)
            && contracts::ValidIn(mode, r.AsDate(QStringLiteral("PER0")), r.AsDate(QStringLiteral("PER1")), today, y);
    };
    const qint64 current = currentId();
    // A restricted list shows only the matching contracts from now on; a whole list stays whole.
    if (mode != 0) q.SetFilter(match);
    const int count = q.RecordCount();
    int from = 0;   // the position (from 1) after which the search starts
    if (current >= 0 && count > 0) {
        // The current contract's position is looked up after filtering, when it may have moved. If
        // it is no longer listed, from stays 0 and the search begins at the first record.
        for (int i = 1; i <= count; ++i) {
            q.SetRecNo(i);
            if (q.AsInteger(idField()) == current) from = i;
        }
    }
    int found = 0;
    for (int k = 1; k <= count && found == 0; ++k) {
        // With 5 records and from = 3 this visits 4, 5, 1, 2, 3. The current record comes last, so
        // it is found again only when nothing else matches.
        const int i = (from + k - 1) % count + 1;
        q.SetRecNo(i);
        if (match(q)) found = i;
    }
    if (found > 0) q.SetRecNo(found);
    else if (count > 0) {
        // The first record is the fallback; after a failed search in a whole list the cursor
        // returns to the contract it stood on.
        q.SetRecNo(1);
        if (current >= 0) q.Locate(idField(), current);
    }
    showRows();
    if (found == 0) msg.Mesaj(title, QStringLiteral("\rNu exista niciun contract in conditiile date!"), TErori::mtError, TErori::mbOK);
}

void TContractsPage::PrintClick()
{
    const std::vector<qint64> ids = ListedIds();
    // An empty list would also give a VALUES clause without rows, which is not valid SQL.
    if (ids.empty()) return;
    TForm1Routines& routines = m_ev.Routines();
    const QString model = routines.UniqueTempFile(QStringLiteral("Cap15T"), QStringLiteral(".xlsx"));
    // Declared before the template is saved, so the temporary file is removed on the early return
    // as well as after the report.
    struct Remove {
        QString file;
        ~Remove() { QFile::remove(file); }
    } remove{model};
    TExportXLSModel& x = *m_ev.ExportModel;
    if (!TForm1Routines::SaveResource(Lease ? QStringLiteral("CAP15A") : QStringLiteral("CAP15B"), QStringLiteral("MODEL"),
                                      model)
        || !x.OpenTemplate(model))
        return;
    // The listed rows in list order, with their running number and category name.
    QStringList marks;
    QVariantList params;
    // Gathered in the same list order as ids, since the loop below pairs the two by index. The
    // cursor is put back afterwards.
    const std::vector<qint64> categories = [&] {
        std::vector<qint64> c;
        sql::Query& q = list();
        const int at = q.RecNo();
        for (q.First(); !q.Eof(); q.Next()) c.push_back(q.AsInteger(QStringLiteral("CATEG")));
        if (at > 0) q.SetRecNo(at);
        return c;
    }();
    for (size_t i = 0; i < ids.size(); ++i) {
        marks << QStringLiteral("(?, ?, ?)");
        params << qint64(i + 1) << ids[i] << contracts::CategoryName(categories[i]);
    }
    // Parameters bind by position, so the household comes last, after the three values of each
    // row; its mark is in the WHERE clause.
    params << m_ev.CurrentIdid();
    sql::Query p;
    p.SQL = {QStringLiteral("WITH v(NO, ID, CATEGS) AS (VALUES %1)").arg(marks.join(QStringLiteral(", "))),
             QStringLiteral("SELECT v.NO AS NO, t.*, v.CATEGS AS CATEGS"), QStringLiteral("FROM v"),
             QStringLiteral("JOIN %1 t ON t.%2=v.ID").arg(table(), idField()), QStringLiteral("WHERE t.IDID=?"),
             QStringLiteral("ORDER BY v.NO")};
    p.Params = params;
    p.Open();
    p.First();
    x.FillFromDataSet(p);
    p.Close();
    x.SaveReport(true);
}
