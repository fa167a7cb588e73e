/*
 * Shows the records of one chapter for the current household in a grid, with buttons to add,
 * modify and delete. The rows come from a query owned by the household window; showRows copies
 * them as text into the grid's model, and a row chosen in the grid moves the query to the same
 * record. The query's position is therefore what the edit and delete actions work on. Each change
 * goes through write(), which closes the query, runs the statement and opens the list again at a
 * suitable record.
 */
#include "register/chapterrecordspage.h"

#include "core/actionlog.h"
#include "platform/ui/dialogparts.h"
#include "platform/ui/messagewindow.h"
#include "core/routines.h"
#include "register/chapterrecorddialogs.h"
#include "register/contractdialog.h"
#include "register/householdwindow.h"
#include "register/listqueries.h"
#include "platform/ui/headerwidths.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// An invalid date, such as one from an empty column, gives an empty cell.
QString dateText(const QDate& d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// The texts and object names that differ between chapters. The entries of buttons and captions
// stand in the order add, modify, delete, which the constructor relies on when it creates the
// buttons in a loop.
struct Layout {
    const char* title;
    const char* panel;
    const char* buttons[3];
    const char* captions[3];
    const char* dialogTitles[2];   // add, modify
    const char* deleteTitle;
    const char* deleteQuestion;
};

const Layout& layoutOf(int Chapter)
{
    static const Layout l12{"Cap. 12 - Atestate de producator si carnete de comercializare eliberate / vizate",
                            "Panel17",
                            {"AddAtestB", "EditAtestB", "DelAtestB"},
                            {"&Adauga Atestat", "Modifica Atestat", "Sterge Atestat"},
                            {"Adaugare Atestat", "Modificare Atestat de producator"},
                            "Stergere Atestat",
                            "Doriti sa stergeti atestatul selectat ?"};
    static const Layout l13{"Cap. 13 - Mentiuni cu privire la sesizarile/cererile pentru deschiderea procedurilor "
                            "succesorale inaintate notarilor publici",
                            "Panel12",
                            {"AddPC13", "EditPC13", "DelPC13"},
                            {"Adauga Mentiune", "Modifica Mentiune", "Sterge Mentiune"},
                            {"Adaugare mentiune", "Modificare mentiune"},
                            "Stergere Mentiune",
                            "Doriti sa stergeti mentiunea selectata?"};
    static const Layout l14{"Cap.14 - Inregistrari privind exercitarea dreptului de preemptiune",
                            "Panel18",
                            {"AddC14", "EditC14", "DelC14"},
                            {"Adauga Inregistrare", "Modifica Inregistrare", "Sterge Inregistrare"},
                            {"Adaugare inregistrare", "Modificare inregistrare"},
                            "Stergere inregistrare",
                            "Doriti sa stergeti inregistrarea selectata?"};
    // Every number other than 12 and 13 gets the chapter 14 layout. headersOf, rowOf, list() and
    // the constructor fall through in the same way, so a new chapter needs a branch in each of
    // them.
    return Chapter == 12 ? l12 : Chapter == 13 ? l13 : l14;
}

// The headers must match the cells of rowOf in number and order: 11 for chapter 12, 8 for chapter
// 13 and 10 for chapter 14.
QStringList headersOf(int Chapter)
{
    if (Chapter == 12)
        return {QStringLiteral("Aviz\nNumar"), QStringLiteral("Aviz\nData"), QStringLiteral("Produse\n1"),
                QStringLiteral("Produse\n2"), QStringLiteral("Produse\n3"), QStringLiteral("Produse\n4"),
                QStringLiteral("Atestat\nNumar"), QStringLiteral("Atestat\nData"), QStringLiteral("Carnet\nSeria"),
                QStringLiteral("Carnet\nNumar"), QStringLiteral("Carnet\nData")};
    if (Chapter == 13)
        return {QStringLiteral("Numele si prenumele defunctului"), QStringLiteral("Data decesului"),
                QStringLiteral("Succesibil\nNume si prenume"), QStringLiteral("Succesibil\nLocalitatea"),
                QStringLiteral("Succesibil\nStr./Nr."), QStringLiteral("Inregistrare\nNumar"),
                QStringLiteral("Inregistrare\nData"), QStringLiteral("SPN/BIN catre care se transmite")};
    return {QStringLiteral("Oferta\nNumar"), QStringLiteral("Oferta\nData"), QStringLiteral("Suprafata  (ha)"),
            QStringLiteral("Numarul de carte funciara"), QStringLiteral("Aviz final\nNumar"),
            QStringLiteral("Aviz final\nData"), QStringLiteral("Adeverinta\nNumar"), QStringLiteral("Adeverinta\nData"),
            QStringLiteral("Cumparator - Numele si prenumele"), QStringLiteral("Pretul (lei)")};
}

// A date text shown only when its number is there; Missing otherwise.
QString dateIf(const sql::Query& q, const char* number, const char* date, const QString& Missing)
{
    // The dialogs hand over a date even beside an empty number, since their date fields start from
    // today. Without this test the grid would show a date for a document that was never entered.
    return q.AsString(QLatin1String(number)).trimmed().isEmpty() ? Missing : dateText(q.AsDate(QLatin1String(date)));
}

// Turns the query's current record into display text. Numbers get fixed decimals, so an area of
// 1.5 reads "1.5000" and a price of 1200 reads "1200.00".
QStringList rowOf(int Chapter, const sql::Query& q)
{
    auto s = [&q](const char* f) { return q.AsString(QLatin1String(f)).trimmed(); };
    auto d = [&q](const char* f) { return dateText(q.AsDate(QLatin1String(f))); };
    if (Chapter == 12)
        return {s("AVIZNR"), d("AVIZDATA"), s("PROD1"), s("PROD2"), s("PROD3"), s("PROD4"), s("ATESTNR"),
                dateIf(q, "ATESTNR", "ATESTDATA", {}), s("CARSERIA"), s("CARNR"), dateIf(q, "CARNR", "CARDATA", {})};
    if (Chapter == 13)
        return {s("NUMED"), d("DATAD"), s("NUMES"), s("LOCS"), s("STRNR"), s("NRINREG"), d("DATAINREG"), s("SPN")};
    const QString dash = QStringLiteral("-");
    return {s("NRO"), d("DATAO"), QString::number(q.AsFloat(QStringLiteral("SUPRAF")), 'f', 4), s("CARTE"),
            s("NRAVIZ"), dateIf(q, "NRAVIZ", "DATAAVIZ", dash), s("NRADEV"), dateIf(q, "NRADEV", "DATAADEV", dash),
            s("NUMEC"), QString::number(q.AsFloat(QStringLiteral("PRET")), 'f', 2)};
}

} // namespace

// The page and its dialog are children of the window, which deletes them. One dialog serves all
// runs of the page, so its fields keep their last contents until they are reset or loaded.
TRecordsPage::TRecordsPage(TEvidente& Window, QWidget* Container, int ChapterNo)
    : QObject(&Window), Chapter(ChapterNo), m_ev(Window)
{
    const Layout& l = layoutOf(Chapter);
    if (Chapter == 12) {
        Dialog = new TAddAtestat(m_ev.Routines(), &Window);
    } else if (Chapter == 13) {
        auto* d = new TAddCap13(m_ev.Routines(), &Window);
        // The year is read each time the dialog asks for it, so a change of the year in the window
        // takes effect without rebuilding the page.
        d->YearSource = [this] { return m_ev.Anul->text(); };
        Dialog = d;
    } else {
        Dialog = new TAddCap14(m_ev.Routines(), &Window);
    }
    m_model = new contracts::TextRowsModel(headersOf(Chapter), this);
    auto* title = new QLabel(QString::fromLatin1(l.title), Container);
    title->setWordWrap(true);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    Grid = new QTableView(Container);
    Grid->setObjectName(QStringLiteral("Grid%1").arg(Chapter));
    Grid->setModel(m_model);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->verticalHeader()->hide();
    ui::WidenToHeaders(Grid);
    // Connected after setModel, because that call gives the grid a new selection model. Grid rows
    // count from 0 and query records from 1, so row 0 stands for record 1. The handler does
    // nothing while showRows refills the grid.
    connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
        sql::Query& q = list();
        if (!m_syncing && q.Active() && i.isValid() && i.row() + 1 != q.RecNo()) q.SetRecNo(i.row() + 1);
    });
    // A double click acts as a press of the modify button, and only when that button is visible
    // and enabled, so both ways of editing obey the same restrictions.
    connect(Grid, &QTableView::doubleClicked, this, [this] {
        if (EditB->isVisible() && EditB->isEnabled()) EditB->click();
    });
    Panel = new QFrame(Container);
    Panel->setObjectName(QLatin1String(l.panel));
    auto* buttons = new QHBoxLayout(Panel);
    // Pointers to the button members, in the same order as the arrays in Layout.
    QPushButton** made[] = {&AddB, &EditB, &DelB};
    for (int i = 0; i < 3; ++i) {
        *made[i] = new QPushButton(QString::fromLatin1(l.captions[i]), Panel);
        (*made[i])->setObjectName(QLatin1String(l.buttons[i]));
        (*made[i])->setAutoDefault(false);
        buttons->addWidget(*made[i]);
    }
    buttons->addStretch();
    auto* layout = new QVBoxLayout(Container);
    layout->addWidget(title);
    layout->addWidget(Grid, 1);
    layout->addWidget(Panel);
    // The query may not be open yet; this call then leaves the grid empty and the modify and
    // delete buttons disabled.
    showRows();
}

sql::Query& TRecordsPage::list() const
{
    return Chapter == 12 ? m_ev.S12 : Chapter == 13 ? m_ev.S13 : m_ev.S14;
}

QString TRecordsPage::table() const
{
    const QString file = QStringLiteral("/Cap%1.dbf").arg(Chapter);
    return sql::quotedTable(m_ev.Routines().DataDir + file);
}

// The chapter's key column, for example ID12. It identifies the record in UPDATE and DELETE and is
// also the name under which AddClick asks for a new number.
QString TRecordsPage::idField() const
{
    return QStringLiteral("ID%1").arg(Chapter);
}

void TRecordsPage::Load()
{
    open(-1);
}

void TRecordsPage::Close()
{
    list().Close();
    showRows();
}

// Lists the records of the current household again and chooses the current one: the record with
// CurrentId if it is found, otherwise the last or the first, depending on Last. A negative
// CurrentId means no particular record.
void TRecordsPage::open(qint64 CurrentId, bool Last)
{
    sql::Query& q = list();
    q.Close();
    const qint64 idid = m_ev.CurrentIdid();
    // Without a household or a statement the query stays closed, and showRows then empties the
    // grid.
    if (idid >= 0 && !q.SQL.isEmpty()) {
        q.Params = {idid};
        q.Open();
        if (!(CurrentId >= 0 && q.Locate(idField(), CurrentId))) {
            if (Last) q.Last();
            else q.First();
        }
    }
    showRows();
}

void TRecordsPage::showRows()
{
    sql::Query& q = list();
    m_rows.clear();
    if (q.Active()) {
        // Reading all rows moves the query, so its position is kept and restored afterwards. It is
        // held within the list: 0 becomes 1, and 7 in a list of 5 becomes 5.
        const int at = q.RecNo();
        for (q.First(); !q.Eof(); q.Next()) m_rows.push_back(rowOf(Chapter, q));
        if (q.RecordCount() > 0) q.SetRecNo(at > 0 ? std::min(at, q.RecordCount()) : 1);
    }
    // Resetting the model and selecting a row can fire the handler for row changes. The flag stops
    // it from moving the query during the refill.
    m_syncing = true;
    m_model->reset(m_rows);
    if (q.Active() && q.RecordCount() > 0) Grid->selectRow(q.RecNo() - 1);
    m_syncing = false;
    const bool any = q.Active() && q.RecordCount() > 0;
    EditB->setEnabled(any);
    DelB->setEnabled(any);
}

std::vector<QStringList> TRecordsPage::ShownRows() const
{
    return m_rows;
}

std::vector<qint64> TRecordsPage::ListedIds() const
{
    return listqueries::ListedIds(list(), idField());
}

qint64 TRecordsPage::currentId() const
{
    return listqueries::CurrentId(list(), idField());
}

// The Execute methods are not virtual and chapter 13 takes the household as well, so the dialog's
// real type decides the call. The final static_cast is valid because the constructor creates no
// fourth type.
bool TRecordsPage::runDialog(bool Add)
{
    const QString title = QString::fromLatin1(layoutOf(Chapter).dialogTitles[Add ? 0 : 1]);
    if (auto* d = qobject_cast<TAddAtestat*>(Dialog)) return d->Execute(Add, title);
    if (auto* d = qobject_cast<TAddCap13*>(Dialog)) return d->Execute(Add, m_ev.CurrentIdid(), title);
    return static_cast<TAddCap14*>(Dialog)->Execute(Add, title);
}

// Runs one INSERT, UPDATE or DELETE and lists the rows again. CurrentId and Last say which record
// becomes current afterwards, as in open().
void TRecordsPage::write(qint64 CurrentId, const QString& Statement, const QVariantList& Params, bool Last)
{
    Panel->setEnabled(false);
    Grid->setEnabled(false);
    // The destructor enables the panel and the grid again on every way out, including an
    // exception. A button that showRows has disabled stays disabled, because Qt keeps a child's
    // own setting when its parent is enabled.
    struct Enable {
        TRecordsPage& p;
        ~Enable()
        {
            p.Panel->setEnabled(true);
            p.Grid->setEnabled(true);
        }
    } enable{*this};
    list().Close();
    try {
        sql::Database::instance().exec(Statement, Params);
    } catch (...) {
        // The stored rows are listed again before the window shows the failure.
        try {
            open(CurrentId, Last);
        } catch (...) {
        }
        // Passes on the failure of the statement itself. An error while reopening the list is
        // swallowed above so that it cannot replace the first one.
        throw;
    }
    open(CurrentId, Last);
}

void TRecordsPage::AddClick()
{
    const qint64 idid = m_ev.CurrentIdid();
    if (idid < 0 || !runDialog(true)) return;
    // The number is requested only after the dialog was saved, so a cancelled entry does not ask
    // for one.
    const qint64 id = m_ev.Log().NextId(idField());
    // The two key columns come first here and in the values below; both lists must keep the same
    // order because the marks are bound by position. Chapter 13, for example, has 2 + 8 = 10
    // marks.
    const QStringList cols = QStringList{QStringLiteral("IDID"), idField()} + Dialog->Columns();
    const QVariantList values = QVariantList{idid, id} + Dialog->Values();
    QStringList marks(cols.size(), QStringLiteral("?"));
    write(id,
          QStringLiteral("INSERT INTO %1\n(%2)\nVALUES (%3)")
              .arg(table(), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
          values);
}

void TRecordsPage::EditClick()
{
    // The key is read before the dialog opens and is what the UPDATE uses at the end.
    const qint64 id = currentId();
    if (id < 0) return;
    if (auto* d = qobject_cast<TAddCap13*>(Dialog)) {
        // The deceased are offered again: a stored name no longer among them is refused.
        if (!d->FillLists(m_ev.CurrentIdid())) return;
    }
    // Load comes after FillLists, which resets the fields and supplies the names that Load
    // searches.
    Dialog->Load(list());
    if (!runDialog(false)) return;
    QStringList sets;
    for (const QString& c : Dialog->Columns()) sets << c + QStringLiteral("=?");
    // The key is bound last because its mark stands in the WHERE clause, after those of the SET
    // list. The household column is not among Columns(), so an edit leaves it unchanged.
    write(id, QStringLiteral("UPDATE %1\nSET %2\nWHERE %3=?").arg(table(), sets.join(QStringLiteral(",\n")), idField()),
          Dialog->Values() + QVariantList{id});
}

void TRecordsPage::DelClick()
{
    const qint64 id = currentId();
    if (id < 0) return;
    const Layout& l = layoutOf(Chapter);
    if (TErori::Instance().Mesaj(QString::fromLatin1(l.deleteTitle), QString::fromLatin1(l.deleteQuestion),
                                 TErori::mtConfirmation, TErori::mbYesNo)
        != TErori::mrYes)
        return;
    // The deleted record cannot be found again, so no key is passed and the last remaining record
    // becomes current.
    write(-1, QStringLiteral("DELETE FROM %1\nWHERE %2=?").arg(table(), idField()), {id}, true);
}
