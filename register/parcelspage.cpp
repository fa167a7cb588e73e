/*
 * Shows the land parcels of the current household and year in a grid and carries out the changes
 * to them, their attached photos and their row codes. The window's queries Px (parcels) and PFx
 * (photo rows) are shared state: Load opens them, the model copies Px's rows, and grid row i
 * stands for record i + 1. A change reads what it needs from Px first, then runs inside write(),
 * where Close() comes before the statements, and ends by loading the list again. RAND identifies a
 * parcel within household and year and links it to its photo, so both tables must change together.
 */
#include "register/parcelspage.h"
#include "register/pagewrite.h"
#include "platform/ui/distinctlists.h"

#include "core/actionlog.h"
#include "core/constants.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/numericedit.h"
#include "core/routines.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"
#include "register/buildingspage.h"
#include "register/householdlist.h"
#include "register/householdwindow.h"
#include "register/landrecalc.h"
#include "register/listprint.h"
#include "register/parceldialog.h"
#include "register/parcelprompts.h"
#include "register/personsearch.h"
#include "register/recalcselect.h"
#include "platform/ui/headerwidths.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace parcels {

// Invalid dates and those before 1901 count as no date: 31.12.1900 gives "-", 01.01.1901 is
// printed.
QString DateText(const QDate& Date)
{
    return Date.isValid() && Date >= QDate(1901, 1, 1) ? Date.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("-");
}

// Areas are stored in whole square metres and shown in hectares. Four decimals lose nothing, as 1
// square metre is 0.0001 ha: 12345 becomes "1.2345".
QString AreaText(qint64 SquareMetres)
{
    return QString::number(double(SquareMetres) / 10000.0, 'f', 4);
}

// The range is checked before the value is narrowed and used as an index, so a stray code such as
// 12 gives "categorie necunoscuta (12)" instead of a read outside the names.
QString CategoryText(qint64 Categ)
{
    return Categ >= 1 && Categ <= 11 ? LandCategoryNames[int(Categ)]
                                     : QStringLiteral("categorie necunoscuta (%1)").arg(Categ);
}

namespace {

// One grid column: where its text comes from, the group title it may share with its neighbours,
// and its own title.
struct Column {
    const char* field;   // a column of Cap2B or a calculated field
    const char* band;
    const char* title;
};
// The order here is the order on screen, and the page's constructor sets widths by position (0, 4
// to 6 and 7), so moving an entry means adjusting those numbers too.
const Column Columns[] = {
    {"TARLA", "", "Denumire parcela/tarla"},
    {"RAND", "", "Cod rand"},
    {"SUPINTXT", "Suprafata - ha", "Intrav."},
    {"SupExTxt", "Suprafata - ha", "Extrav."},
    {"NRTARLA", "Localizarea parcelei/tarla/sola", "Numar tarla"},
    {"NRPARC", "Localizarea parcelei/tarla/sola", "Nr. parcela"},
    {"NRCAD", "Localizarea parcelei/tarla/sola", "Nr. cadastral"},
    {"CategTxt", "", "Categoria de folosinta"},
    {"BLOCF", "", "Bloc fizic"},
    {"ACT", "Document justificativ", "Denumire act"},
    {"NRACT", "Document justificativ", "Nr."},
    {"DATAELIBT", "Document justificativ", "Din data"},
    {"INLOC", "", "In localit."},
    {"VECN", "Vecini", "Nord"},
    {"VECS", "Vecini", "Sud"},
    {"VECE", "Vecini", "Est"},
    {"VECV", "Vecini", "Vest"},
};
constexpr int ColumnCount = int(sizeof(Columns) / sizeof(Columns[0]));

// Translates a column's field name into text. The four calculated names are not read from the
// query under that name but derived from SUPIN, SUPEX, CATEG and DATAELIB; a new calculated column
// needs its own line here, otherwise it falls through to AsString with a name the table may not
// have.
QString fieldText(const sql::Query& q, const QString& field)
{
    if (field == QLatin1String("SUPINTXT")) return AreaText(q.AsInteger(QStringLiteral("SUPIN")));
    if (field == QLatin1String("SupExTxt")) return AreaText(q.AsInteger(QStringLiteral("SUPEX")));
    if (field == QLatin1String("CategTxt")) return CategoryText(q.AsInteger(QStringLiteral("CATEG")));
    if (field == QLatin1String("DATAELIBT")) return DateText(q.AsDate(QStringLiteral("DATAELIB")));
    if (field == QLatin1String("RAND")) return QString::number(q.AsInteger(field));
    return q.AsString(field);
}

} // namespace

// The grid's rows, read at each opening of the list.
class ParcelModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Copies the whole query into strings, so the grid does not touch the cursor while painting.
    // The walk moves the shared cursor, hence the position saved before and restored after it; a
    // record number of 0 or less is not restored. A closed query simply leaves the model empty,
    // which is how Close() clears the grid.
    void reload(sql::Query& q)
    {
        beginResetModel();
        m_rows.clear();
        if (q.Active()) {
            const int at = q.RecNo();
            for (q.First(); !q.Eof(); q.Next()) {
                QStringList row;
                for (const Column& c : Columns) row << fieldText(q, QLatin1String(c.field));
                m_rows.push_back(row);
            }
            if (at > 0) q.SetRecNo(at);
        }
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        // Row and record order agree because reload appends in cursor order; the selection handler
        // and PxAfterOpen rely on that.
        return m_rows[size_t(index.row())].value(index.column());
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        // Only horizontal display text is supplied; other roles and sections out of range get an
        // empty value.
        if (role != Qt::DisplayRole || o != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
        // The band over its columns, as the header's first line.
        const Column& c = Columns[section];
        // The line break is added even without a band, so the titles all sit on the second line:
        // "Vecini" over "Nord", but an empty line over "Cod rand".
        return (*c.band ? QLatin1String(c.band) : QString()) + QLatin1Char('\n') + QLatin1String(c.title);
    }

private:
    std::vector<QStringList> m_rows;
};

} // namespace parcels

// One parcel as the dialog gives it, in the order of the statements' columns after RAND.
struct TParcelsPage::Entry {
    // The row code is kept apart from the values because the statements bind it separately, and an
    // update may change it.
    int rand = 0;
    QVariantList values;   // MENTIUNI .. INLOC
};

namespace {
// The column names for both INSERT and UPDATE. Values are bound by position, so this list and the
// one built in fromDialog must keep the same 18 entries in the same order; a swap would write a
// value into the wrong column without any complaint from the compiler.
const char* const EntryColumns[] = {"MENTIUNI", "ACT",  "NRACT", "DATAELIB", "TARLA", "NRTARLA", "NRPARC",
                                    "CATEG",    "NRCAD", "BLOCF", "VECN",     "VECS",  "VECE",    "VECV",
                                    "SUPIN",    "SUPEX", "TITULARI", "INLOC"};
constexpr int EntryColumnCount = int(sizeof(EntryColumns) / sizeof(EntryColumns[0]));
} // namespace

// The dialogs are created once, as children of the window, and reused, so they keep their state
// between uses. The widgets belong to Container or to Panel11 inside it, while the page object
// itself is a child of the window.
TParcelsPage::TParcelsPage(TEvidente& Window, QWidget* Container) : QObject(&Window), m_ev(Window)
{
    ParcelaAdd = new TParcelaAdd(m_ev.Routines(), &Window);
    // A callback instead of a copied value: the dialog gets the year that stands in the window at
    // the moment it asks.
    ParcelaAdd->YearSource = [this] { return m_ev.Anul->text(); };
    ParcelaAdd->MemberLines = [this] {
        QStringList lines = m_ev.ListaMembriM->toPlainText().split(QLatin1Char('\n'));
        // Splitting on line breaks yields empty entries for blank lines and for a trailing break;
        // they are not members, so they are dropped.
        lines.removeAll(QString());
        return lines;
    };
    RecalcSelect = new TRecalcSelect(m_ev.Routines(), m_ev.Log(), &Window);
    SelParcela = new TSelParcela(m_ev.Routines(), &Window);
    MutaParc = new TMutaParc(&Window);
    // Held as a replaceable function, so the photo methods do not depend on a real file dialog. An
    // empty result means that nothing was chosen.
    ChooseFile = [Container](const QString& Title, const QString& File) {
        return QFileDialog::getOpenFileName(Container, Title, File);
    };

    auto* title = new QLabel(QStringLiteral("Cap. 2 b) - Identificarea pe parcele a terenurilor aflate in proprietate"),
                             Container);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);

    m_model = new parcels::ParcelModel(this);
    SMDBGrid2 = new QTableView(Container);
    SMDBGrid2->setObjectName(QStringLiteral("SMDBGrid2"));
    SMDBGrid2->setModel(m_model);
    SMDBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SMDBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    SMDBGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    SMDBGrid2->verticalHeader()->hide();
    SMDBGrid2->verticalHeader()->setDefaultSectionSize(20);
    SMDBGrid2->setColumnWidth(0, 160);
    SMDBGrid2->setColumnWidth(7, 180);
    for (int col : {4, 5, 6}) SMDBGrid2->setColumnWidth(col, 120);   // room for the band's title
    ui::WidenToHeaders(SMDBGrid2);
    SMDBGrid2->installEventFilter(this);
    // Keeps the query's cursor on the grid's row: row 2 moves Px to record 3. The guards cover a
    // cleared selection, a closed query and a row beyond the records. The cursor is moved only if
    // it stands elsewhere, but the details are refreshed in either case.
    connect(SMDBGrid2->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& c) {
        if (!c.isValid() || !m_ev.Px.Active() || c.row() + 1 > m_ev.Px.RecordCount()) return;
        if (c.row() + 1 != m_ev.Px.RecNo()) m_ev.Px.SetRecNo(c.row() + 1);
        PxAfterScroll();
    });
    connect(SMDBGrid2, &QTableView::doubleClicked, this, [this] {
        // Going through the button applies its enabled state here as well, and the visibility test
        // blocks editing when SetReadOnly has hidden Panel11.
        if (EditParc->isEnabled() && EditParc->isVisible()) EditParc->click();
    });

    auto memo = [Container](const char* name) {
        auto* m = new QPlainTextEdit(Container);
        m->setObjectName(QLatin1String(name));
        m->setReadOnly(true);
        m->setFixedHeight(70);
        return m;
    };
    MentiuniM = memo("Mentiuni");
    TitulariM = memo("TitulariM");
    auto label = [Container](const char* name) {
        auto* l = new QLabel(Container);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    VecNL = label("VecNL");
    VecSL = label("VecSL");
    VecEL = label("VecEL");
    VecVL = label("VecVL");
    auto button = [](QWidget* parent, const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, parent);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    DelPoza = button(Container, "DelPoza", QStringLiteral("Sterge poza"));
    AddPoza = button(Container, "AddPoza", QStringLiteral("Alege o poza"));
    ArataPoza = button(Container, "ArataPoza", QStringLiteral("Arata poza"));
    Search2b = button(Container, "Search2b", QStringLiteral("Cauta"));
    Search2b->setToolTip(QStringLiteral("Cauta o parcela dupa numar."));
    Renum = button(Container, "Renum", QStringLiteral("Renumeroteaza cod rand"));
    Button2 = button(Container, "Button2", QStringLiteral("Tipareste"));
    Button2->setToolTip(QStringLiteral("Exporta in Excel lista de mai sus."));

    // The buttons that change parcels or recalculate share this frame, so SetReadOnly can hide
    // them with one call.
    Panel11 = new QFrame(Container);
    Panel11->setObjectName(QStringLiteral("Panel11"));
    RecalcBut = button(Panel11, "RecalcBut", QStringLiteral("&Recalculeaza Cap.2a) si 3"));
    RecalcBut->setToolTip(QStringLiteral("Recalculeaza Cap.2 a) si Cap.3 cu datele din Cap.2 b)."));
    MoveParc = button(Panel11, "MoveParc", QStringLiteral("M&uta parcela"));
    Addparc = button(Panel11, "Addparc", QStringLiteral("&Adauga parcela"));
    EditParc = button(Panel11, "EditParc", QStringLiteral("&Modifica parcela"));
    DelParc = button(Panel11, "DelParc", QStringLiteral("&Sterge parcela"));
    auto* bar = new QHBoxLayout(Panel11);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(RecalcBut);
    bar->addWidget(MoveParc);
    bar->addStretch();
    bar->addWidget(Addparc);
    bar->addWidget(EditParc);
    bar->addWidget(DelParc);

    auto* lower = new QHBoxLayout;
    auto column = [&](const QString& caption, QWidget* w) {
        auto* l = new QVBoxLayout;
        l->addWidget(new QLabel(caption, Container));
        l->addWidget(w);
        lower->addLayout(l, 1);
    };
    column(QStringLiteral("Adresa / mentiuni"), MentiuniM);
    column(QStringLiteral("Titulari"), TitulariM);
    auto* neighbours = new QGridLayout;
    neighbours->addWidget(new QLabel(QStringLiteral("Vecinatati :"), Container), 0, 0, 1, 2);
    int r = 1;
    // The first element is spelled out as a pair because it fixes the type of the list; the braced
    // ones after it are converted to that type and could not be deduced by themselves.
    for (auto [text, l] : {std::pair{"Nord :", VecNL}, {"Sud  :", VecSL}, {"Est   :", VecEL}, {"Vest :", VecVL}}) {
        neighbours->addWidget(new QLabel(QLatin1String(text), Container), r, 0);
        neighbours->addWidget(l, r++, 1);
    }
    lower->addLayout(neighbours, 1);

    auto* tools = new QHBoxLayout;
    tools->addWidget(new QLabel(QStringLiteral("Poza (fisier atasat)"), Container));
    FisD = label("FisD");
    tools->addWidget(FisD, 1);
    for (QPushButton* b : {DelPoza, AddPoza, ArataPoza}) tools->addWidget(b);
    tools->addStretch();
    for (QPushButton* b : {Search2b, Renum, Button2}) tools->addWidget(b);

    auto* layout = new QVBoxLayout(Container);
    layout->addWidget(title);
    layout->addWidget(SMDBGrid2, 1);
    layout->addLayout(lower);
    layout->addLayout(tools);
    layout->addWidget(Panel11);
    // Gives buttons and detail fields a state that matches the query before the first Load; with
    // no rows open they are disabled and blank.
    PxAfterOpen();
}

TParcelsPage::~TParcelsPage() = default;

// Gives the full path of a table in double quotes, such as "DataDir/Cap2B.dbf", so that slashes
// and spaces in the path stay part of one name within the SQL text.
QString TParcelsPage::table(const char* Name) const
{
    return QLatin1Char('"') + m_ev.Routines().DataDir + QLatin1Char('/') + QLatin1String(Name) + QLatin1Char('"');
}

// Read from the window's text at each call and not stored, so it follows whatever Anul shows at
// that moment.
int TParcelsPage::year() const
{
    return int(lista::NumberOf(m_ev.Anul->text()));
}

// A closed query counts as empty. The order of the test matters: the record count is asked only of
// an open query, and the other methods use this as their guard before reading Px.
bool TParcelsPage::empty() const
{
    return !m_ev.Px.Active() || m_ev.Px.RecordCount() == 0;
}

int TParcelsPage::count() const
{
    return empty() ? 0 : m_ev.Px.RecordCount();
}

// Enter on the grid edits the current parcel. The key is consumed even when editing is
// unavailable, so the grid does not handle it in its own way.
bool TParcelsPage::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == SMDBGrid2 && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (EditParc->isEnabled() && EditParc->isVisible()) EditParc->click();
            return true;
        }
    }
    return QObject::eventFilter(Watched, Event);
}

// Opens both queries for the current household and year and makes the last parcel current. A
// negative household id means none is selected, and then the list stays closed and empty.
void TParcelsPage::Load()
{
    sql::Query& px = m_ev.Px;
    Close();
    const qint64 idid = m_ev.CurrentIdid();
    if (idid >= 0) {
        px.Params = {year(), idid};
        m_ev.PFx.Params = {year(), idid};
        try {
            px.Open();
            m_ev.PFx.Open();
        } catch (...) {
            // If either query fails to open, both are closed and the grid is emptied before the
            // error goes on, so the page is not left showing parcels without their photo query.
            px.Close();
            m_ev.PFx.Close();
            m_model->reload(px);
            PxAfterOpen();
            throw;
        }
        // Before the reload, which puts the cursor back where it found it, so that PxAfterOpen
        // then selects the last row.
        px.Last();
    }
    m_model->reload(px);
    PxAfterOpen();
}

// The queries are closed first because reload empties the model only when it finds Px inactive.
// The write operations on parcels and photos call this before their statements; after it Px can no
// longer be read, so codes and texts must be fetched earlier.
void TParcelsPage::Close()
{
    m_ev.Px.Close();
    m_ev.PFx.Close();
    m_model->reload(m_ev.Px);
    PxAfterOpen();
}

// Hiding Panel11 also turns off editing by double click and by Enter, since both test whether
// EditParc is visible.
void TParcelsPage::SetReadOnly(bool ReadOnly)
{
    Panel11->setVisible(!ReadOnly);
    AddPoza->setVisible(!ReadOnly);
    DelPoza->setVisible(!ReadOnly);
}

// Brings buttons and selection in line with the query after it was opened, closed or repositioned
// by code. Searching is offered from four parcels upwards.
void TParcelsPage::PxAfterOpen()
{
    const bool rows = !empty();
    EditParc->setEnabled(rows);
    DelParc->setEnabled(rows);
    Renum->setEnabled(rows);
    MoveParc->setEnabled(rows);
    Search2b->setEnabled(count() > 3);
    // Resetting the model drops the view's current row, so it is set again from the cursor; record
    // 1 is row 0. This may run the selection handler, but that is silent if the row was already
    // current, hence the direct call below.
    if (rows) SMDBGrid2->selectRow(m_ev.Px.RecNo() - 1);
    PxAfterScroll();
}

// Refreshes all that depends on the current parcel: photo filter, details and photo buttons. It
// has to run after each move of the cursor that should be visible, and with no current record it
// blanks the fields.
void TParcelsPage::PxAfterScroll()
{
    sql::Query& px = m_ev.Px;
    const bool row = !empty() && !px.Eof();
    // The photo rows follow the listed parcel; -1 shows none.
    const qint64 rand = row ? px.AsInteger(QStringLiteral("RAND")) : -1;
    // Must come before photo() and the count below, because both look at PFx's rows and would
    // otherwise see those of the previous parcel.
    if (m_ev.PFx.Active())
        m_ev.PFx.SetFilter([rand](const sql::Query& q) { return q.AsInteger(QStringLiteral("RAND")) == rand; });
    const QString mentions = row ? px.AsString(QStringLiteral("MENTIUNI")) : QString();
    // Text made only of blanks is shown as empty; other text keeps its own spacing.
    MentiuniM->setPlainText(mentions.trimmed().isEmpty() ? QString() : mentions);
    TitulariM->setPlainText(
        row ? TParcelaAdd::HolderLines(px.AsString(QStringLiteral("TITULARI"))).join(QLatin1Char('\n')) : QString());
    VecNL->setText(row ? px.AsString(QStringLiteral("VECN")) : QString());
    VecSL->setText(row ? px.AsString(QStringLiteral("VECS")) : QString());
    VecEL->setText(row ? px.AsString(QStringLiteral("VECE")) : QString());
    VecVL->setText(row ? px.AsString(QStringLiteral("VECV")) : QString());
    FisD->setText(photo());
    AddPoza->setEnabled(row);
    // Not read back from DelPoza: while a write holds the window disabled, every control
    // reads as disabled.
    const bool hasPhoto = m_ev.PFx.Active() && m_ev.PFx.RecordCount() > 0;
    DelPoza->setEnabled(hasPhoto);
    ArataPoza->setEnabled(hasPhoto);
}

// Takes the first row left by the filter of PxAfterScroll and gives an empty text if there is
// none. Although const, it moves the cursor of the shared query.
QString TParcelsPage::photo() const
{
    sql::Query& f = m_ev.PFx;
    if (!f.Active() || f.RecordCount() == 0) return {};
    f.First();
    return f.AsString(QStringLiteral("FISIER"));
}

// Loads again and looks for the parcel by its code, since record numbers shift when rows come and
// go. If the code is absent, as with the -1 passed when no other parcel remains, the grid keeps
// the selection made by Load.
void TParcelsPage::reopen(int Row)
{
    sql::Query& px = m_ev.Px;
    Load();
    if (!empty() && px.Locate(QStringLiteral("RAND"), Row)) PxAfterOpen();
}

void TParcelsPage::exec(const QString& Text, const QVariantList& Params)
{
    pagewrite::Exec(Text, Params, AfterStatement);
}

// Runs a change through pagewrite::Write, giving it Load as the way to show the list again.
// Repainting of the grid is held back meanwhile; the local object turns it on again in its
// destructor, so this happens even if Work throws.
void TParcelsPage::write(const std::function<void()>& Work)
{
    struct Freeze {
        QTableView* grid;
        ~Freeze() { grid->setUpdatesEnabled(true); }
    } freeze{SMDBGrid2};
    SMDBGrid2->setUpdatesEnabled(false);
    pagewrite::Write(m_ev, Work, [this] { Load(); });
}

// Names the household from the texts now in the window, so it must be called while that household
// is still the one displayed.
void TParcelsPage::writeLog(const QString& Action, const QString& Tail)
{
    m_ev.Log().AddLog(Action + m_ev.DBText2->text() + QStringLiteral(" TIP ") + m_ev.DBText3->text()
                      + QStringLiteral(" Vol.") + m_ev.DBText4->text() + QStringLiteral(" Poz.") + m_ev.DBText5->text()
                      + Tail);
}

// Lists the codes in use, each followed by a semicolon: codes 1, 2 and 3 with Except 2 give
// "1;3;". Passing -1 leaves out no ordinary code. The cursor is walked through the list and put
// back, so the caller's current parcel stays the same.
QString TParcelsPage::rowCodes(int Except) const
{
    QString codes;
    sql::Query& px = m_ev.Px;
    if (empty()) return codes;
    const int at = px.RecNo();
    for (px.First(); !px.Eof(); px.Next()) {
        const qint64 r = px.AsInteger(QStringLiteral("RAND"));
        if (r != Except) codes += QString::number(r) + QLatin1Char(';');
    }
    px.SetRecNo(at);
    return codes;
}

// Collects the dialog's fields into the form the statements bind, in the order of EntryColumns.
// The dialog has a single area, so the choice in Incadrare decides where it goes: index 1 puts it
// in SUPEX, otherwise it goes to SUPIN, and the other column gets 0.
TParcelsPage::Entry TParcelsPage::fromDialog() const
{
    const TParcelaAdd& d = *ParcelaAdd;
    Entry e;
    e.rand = int(d.Rand->Value());
    qint64 in = d.Incadrare->currentIndex() == 1 ? 0 : d.Area();
    qint64 ex = d.Incadrare->currentIndex() == 1 ? d.Area() : 0;
    // A parcel stored with both areas keeps them while the operator leaves the area alone.
    if (!d.AddMode && m_storedIn > 0 && m_storedEx > 0 && d.Area() == m_shownArea
        && d.Incadrare->currentIndex() == m_shownIncadrare) {
        in = m_storedIn;
        ex = m_storedEx;
    }
    e.values = {d.Mentiuni->toPlainText(),
                d.Act->currentText(),
                d.NrAct->text(),
                d.DataElib->date(),
                d.Tarla->currentText(),
                d.NrTarla->text(),
                d.NrParc->text(),
                d.Categ->currentIndex() + 1,
                d.NrCad->text(),
                d.BlocF->text(),
                d.VecN->text(),
                d.VecS->text(),
                d.VecE->text(),
                d.VecV->text(),
                QVariant::fromValue<qlonglong>(in),
                QVariant::fromValue<qlonglong>(ex),
                d.HoldersText(),
                d.InLoc->isChecked() ? QStringLiteral("DA") : QStringLiteral("NU")};
    return e;
}

// Copies the current record into the dialog before an edit, and remembers the stored areas and
// what was shown for them, so that fromDialog can tell whether the operator changed anything.
void TParcelsPage::fillDialog()
{
    const sql::Query& px = m_ev.Px;
    TParcelaAdd& d = *ParcelaAdd;
    d.Rand->setText(QString::number(px.AsInteger(QStringLiteral("RAND"))));
    d.Act->setCurrentText(px.AsString(QStringLiteral("ACT")));
    d.NrAct->setText(px.AsString(QStringLiteral("NRACT")));
    const QDate date = px.AsDate(QStringLiteral("DATAELIB"));
    // A missing date, or one earlier than ZeroDate, is replaced by ZeroDate, because a date field
    // cannot be left blank.
    d.DataElib->setDate(date.isValid() && date >= TParcelaAdd::ZeroDate() ? date : TParcelaAdd::ZeroDate());
    // Reuses the lines PxAfterScroll has already split from TITULARI, so the details must belong
    // to the current record at this point.
    d.Titulari->setPlainText(TitulariM->toPlainText());
    d.Mentiuni->setPlainText(px.AsString(QStringLiteral("MENTIUNI")).trimmed());
    d.Tarla->setCurrentText(px.AsString(QStringLiteral("TARLA")));
    d.NrTarla->setText(px.AsString(QStringLiteral("NRTARLA")));
    d.NrParc->setText(px.AsString(QStringLiteral("NRPARC")));
    d.NrCad->setText(px.AsString(QStringLiteral("NRCAD")));
    d.BlocF->setText(px.AsString(QStringLiteral("BLOCF")));
    d.InLoc->setChecked(px.AsString(QStringLiteral("INLOC")) == QLatin1String("DA"));
    m_storedIn = px.AsInteger(QStringLiteral("SUPIN"));
    m_storedEx = px.AsInteger(QStringLiteral("SUPEX"));
    // A parcel with both areas shows as index 0, since any area in SUPIN decides it.
    m_shownIncadrare = m_storedIn > 0 ? 0 : 1;
    m_shownArea = m_storedIn + m_storedEx;
    d.Incadrare->setCurrentIndex(m_shownIncadrare);
    // The reverse of the + 1 in fromDialog: category 4 selects item 3. A stored 0 gives -1, which
    // leaves nothing selected.
    d.Categ->setCurrentIndex(int(px.AsInteger(QStringLiteral("CATEG"))) - 1);
    d.SetArea(m_shownArea);
    d.VecN->setText(px.AsString(QStringLiteral("VECN")));
    d.VecS->setText(px.AsString(QStringLiteral("VECS")));
    d.VecE->setText(px.AsString(QStringLiteral("VECE")));
    d.VecV->setText(px.AsString(QStringLiteral("VECV")));
}

// Asks for a new parcel and inserts it. The button is disabled for the duration, and the local
// object enables it again on each way out, cancel and exception included.
void TParcelsPage::AddparcClick()
{
    const qint64 idid = m_ev.CurrentIdid();
    if (idid < 0) return;
    Addparc->setEnabled(false);
    struct Enable {
        QPushButton* b;
        ~Enable() { b->setEnabled(true); }
    } enable{Addparc};
    ParcelaAdd->FillLists();
    ParcelaAdd->ClearFields(ParcelaAdd->HouseholdId == idid);
    // With four parcels listed the proposal is 5. It comes from the number of rows, not from the
    // highest code, and the dialog also receives the codes already in use.
    const QString proposed = QString::number(count() + 1);
    const QString codes = rowCodes(-1);
    ParcelaAdd->Rand->setText(proposed);
    if (!ParcelaAdd->Execute(true, idid, proposed, codes)) return;
    const Entry e = fromDialog();
    TEvidente::ProgressScope progress(m_ev, 1);
    write([&] {
        Close();
        writeLog(QStringLiteral("Adaugare Parcela Cap.2 b) "), QStringLiteral(" Rand ") + QString::number(e.rand));
        QStringList columns{QStringLiteral("IDID"), QStringLiteral("ANUL"), QStringLiteral("RAND")};
        for (const char* c : EntryColumns) columns << QLatin1String(c);
        // The three key columns come before the 18 others, so there are 21 marks, and the bound
        // list below starts with the same three values.
        const QStringList marks(EntryColumnCount + 3, QStringLiteral("?"));
        exec(QStringLiteral("INSERT INTO %1\n(%2)\nVALUES (%3)")
                 .arg(table("Cap2B.dbf"), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
             QVariantList{idid, year(), e.rand} + e.values);
        m_ev.ProgressStep();
    });
    reopen(e.rand);
}

// Edits the current parcel, whose code may change too. The button's state is worked out again at
// the end instead of simply being enabled, because the list may be empty by then.
void TParcelsPage::EditParcClick()
{
    sql::Query& px = m_ev.Px;
    const qint64 idid = m_ev.CurrentIdid();
    if (empty() || idid < 0) return;
    EditParc->setEnabled(false);
    struct Enable {
        TParcelsPage* page;
        ~Enable() { page->EditParc->setEnabled(!page->empty()); }
    } enable{this};
    // The old code is what finds the rows in both updates, so it is read before the dialog opens
    // and before Close().
    const int old = int(px.AsInteger(QStringLiteral("RAND")));
    ParcelaAdd->FillLists();
    fillDialog();
    const QString codes = count() > 1 ? rowCodes(old) : QString();
    if (!ParcelaAdd->Execute(false, idid, QString::number(old), codes)) return;
    const Entry e = fromDialog();
    const QString where = QStringLiteral("\nWHERE IDID=?\nAND RAND=?\nAND ANUL=?");
    write([&] {
        Close();
        writeLog(QStringLiteral("Modificare Parcela Cap.2 b) "), QStringLiteral(" Rand ") + QString::number(e.rand));
        QStringList sets{QStringLiteral("RAND=?")};
        for (const char* c : EntryColumns) sets << QLatin1String(c) + QStringLiteral("=?");
        // The marks are bound left to right: new code, the 18 values, then household, old code and
        // year for the condition.
        exec(QStringLiteral("UPDATE %1\nSET %2").arg(table("Cap2B.dbf"), sets.join(QStringLiteral("\n, "))) + where,
             QVariantList{e.rand} + e.values + QVariantList{idid, old, year()});
        // The photo is found by the parcel's code and must move with it. Changing 3 to 7 sets RAND
        // to 7 where it was 3 in both tables; without this the photo would stay behind under 3.
        exec(QStringLiteral("UPDATE %1\nSET RAND=?").arg(table("Fisiere.dbf")) + where, {e.rand, idid, old, year()});
    });
    reopen(e.rand);
}

// Deletes the current parcel and its photo row after a confirmation. The progress display lives in
// an inner block, so it is gone before the closing message appears.
void TParcelsPage::DelParcClick()
{
    sql::Query& px = m_ev.Px;
    const qint64 idid = m_ev.CurrentIdid();
    if (empty() || idid < 0) return;
    const QString title = QStringLiteral("Stergere Parcela");
    const int rand = int(px.AsInteger(QStringLiteral("RAND")));
    if (TErori::Instance().Mesaj(title,
                                 QStringLiteral("Doriti sa stergeti parcela de la randul %1?").arg(rand),
                                 TErori::mtConfirmation, TErori::mbYesNo)
        != TErori::mrYes)
        return;
    {
        TEvidente::ProgressScope progress(m_ev, 1);
        // The row shown afterwards: the next one, or the previous one after the last.
        int kept = -1;
        // Has to happen while the list is open. With four parcels, deleting the second keeps the
        // code of the third, and deleting the fourth also keeps the third. A lone parcel leaves
        // -1.
        if (count() > 1) {
            const int at = px.RecNo();
            px.SetRecNo(at < count() ? at + 1 : at - 1);
            kept = int(px.AsInteger(QStringLiteral("RAND")));
            px.SetRecNo(at);
        }
        const QString where = QStringLiteral("\nWHERE IDID=?\nAND RAND=?\nAND ANUL=?");
        write([&] {
            Close();
            exec(QStringLiteral("DELETE FROM %1").arg(table("Cap2B.dbf")) + where, {idid, rand, year()});
            // A photo row left behind would show up again on a later parcel given the same code.
            exec(QStringLiteral("DELETE FROM %1").arg(table("Fisiere.dbf")) + where, {idid, rand, year()});
            writeLog(QStringLiteral("Stergere Parcela Cap.2 b) "), QString());
            m_ev.ProgressStep();
        });
        reopen(kept);
    }
    TErori::Instance().Mesaj(title, QStringLiteral("\rParcela a fost stearsa!"), TErori::mtInformation, TErori::mbOK);
}

// Recalculates the households chosen in the dialog, which opens on the current one. The households
// are counted first: none ends with a message, more than one needs a confirmation, and the same
// number sizes the progress bar.
void TParcelsPage::RecalcButClick()
{
    TRecalcSelect& d = *RecalcSelect;
    d.FillLists();
    ui::SelectComboItem(d.Localit, m_ev.DBText2->text());
    ui::SelectComboItem(d.Tip, m_ev.DBText3->text());
    ui::SelectComboItem(d.Volum, m_ev.DBText4->text());
    ui::SelectComboItem(d.Poz, m_ev.DBText5->text());
    if (!d.Execute()) return;
    const landrecalc::Scope scope{TRecalcSelect::Chosen(d.Localit), TRecalcSelect::Chosen(d.Tip),
                                  TRecalcSelect::Chosen(d.Volum), TRecalcSelect::Chosen(d.Poz)};
    const bool others = d.SiAlte->isChecked();
    const QString title = QStringLiteral("Recalculare Cap.2a) si 3");
    const QString dataDir = m_ev.Routines().DataDir;
    const int n = landrecalc::CountHouseholds(dataDir, year(), scope);
    if (n == 0) {
        TErori::Instance().Mesaj(title, QStringLiteral("Nu exista nicio gospodarie cu aceste conditii!"),
                                 TErori::mtError, TErori::mbOK);
        return;
    }
    if (n > 1
        && TErori::Instance().Mesaj(title,
                                    QStringLiteral("Exista %1 gospodarii cu aceste conditii.\rLe recalculam ?").arg(n),
                                    TErori::mtConfirmation, TErori::mbYesNo)
               != TErori::mrYes)
        return;
    // Declared outside the block because the skipped parcels are reported after the progress
    // display has ended.
    landrecalc::Outcome outcome;
    {
        TEvidente::ProgressScope progress(m_ev, n);
        // The position is remembered as a code, not as a record number, and -1 stands for an empty
        // list.
        const int row = empty() ? -1 : int(m_ev.Px.AsInteger(QStringLiteral("RAND")));
        write([&] {
            m_ev.Log().AddLog(QStringLiteral("Recalculare Cap.2a) si 3, loc.") + d.Localit->currentText()
                              + QStringLiteral(" TIP ") + d.Tip->currentText() + QStringLiteral(" Vol.")
                              + d.Volum->currentText() + QStringLiteral(" Pozitia ") + d.Poz->currentText()
                              + QStringLiteral("."));
            // The callback advances the bar and then calls the same hook that exec passes on. The
            // hook may be unset, and calling an empty function would throw.
            outcome = landrecalc::Run(dataDir, year(), scope, others, [this] {
                m_ev.ProgressStep();
                if (AfterStatement) AfterStatement();
            });
        });
        if (row >= 0 && !empty()) m_ev.Px.Locate(QStringLiteral("RAND"), row);
    }
    TErori::Instance().Mesaj(title, QStringLiteral("Recalcularea s-a incheiat cu succes!"), TErori::mtInformation,
                             TErori::mbOK);
    if (!outcome.Skipped.isEmpty())
        TErori::Instance().Mesaj(title,
                                 QStringLiteral("Parcele cu categoria de folosinta necunoscuta, lasate deoparte:\r")
                                     + outcome.Skipped.join(QLatin1Char('\r')),
                                 TErori::mtWarning, TErori::mbOK);
}

// Replaces the photo row of a parcel: the old one is deleted and the new path inserted, so a
// parcel does not gather several rows. An empty path stops after the delete, which is how
// DelPozaClick removes a photo. Call it within write() and after Close().
void TParcelsPage::setPhoto(qint64 Idid, int Rand, const QString& Path)
{
    const QString where = QStringLiteral("\nWHERE IDID=?\nAND RAND=?\nAND ANUL=?");
    exec(QStringLiteral("DELETE FROM %1").arg(table("Fisiere.dbf")) + where, {Idid, Rand, year()});
    m_ev.ProgressStep();
    if (Path.isEmpty()) return;
    exec(QStringLiteral("INSERT INTO %1\n(IDID, RAND, ANUL, FISIER)\nVALUES (?, ?, ?, ?)").arg(table("Fisiere.dbf")),
         {Idid, Rand, year(), Path});
}

void TParcelsPage::AddPozaClick()
{
    const qint64 idid = m_ev.CurrentIdid();
    if (empty() || idid < 0) return;
    const QString path = ChooseFile(QStringLiteral("Alegeti o poza"), QString());
    if (path.isEmpty() || !buildings::PhotoFits(path)) return;
    // Read before the write, since Close() ends access to the current record.
    const int rand = int(m_ev.Px.AsInteger(QStringLiteral("RAND")));
    // The three steps are the one after the log line, the one inside setPhoto and the one after
    // the reload.
    TEvidente::ProgressScope progress(m_ev, 3);
    write([&] {
        Close();
        writeLog(QStringLiteral("Alegere Poza Parcela Cap.2 b) "), QStringLiteral(" Rand ") + QString::number(rand));
        m_ev.ProgressStep();
        setPhoto(idid, rand, path);
    });
    reopen(rand);
    m_ev.ProgressStep();
}

void TParcelsPage::DelPozaClick()
{
    const qint64 idid = m_ev.CurrentIdid();
    if (empty() || idid < 0) return;
    if (TErori::Instance().Mesaj(QStringLiteral("Stergere poza"), QStringLiteral("Doriti sa stergeti poza atasata?"),
                                 TErori::mtConfirmation, TErori::mbYesNo)
        != TErori::mrYes)
        return;
    const int rand = int(m_ev.Px.AsInteger(QStringLiteral("RAND")));
    TEvidente::ProgressScope progress(m_ev, 2);
    // Only the row goes: the file stays where it is.
    write([&] {
        Close();
        writeLog(QStringLiteral("Stergere Poza Parcela Cap.2 b) "), QStringLiteral(" Rand ") + QString::number(rand));
        m_ev.ProgressStep();
        setPhoto(idid, rand, QString());
    });
    reopen(rand);
}

// Opens the attached photo. If that does not succeed, the operator may choose a replacement for
// this photo alone or a new folder for the photos of the old one; without a choice nothing is
// written.
void TParcelsPage::ViewPozaClick()
{
    const qint64 idid = m_ev.CurrentIdid();
    if (empty() || idid < 0) return;
    const QString path = FisD->text().trimmed();
    if (path.isEmpty()) return;
    // A true result ends the matter; what follows deals with a photo that could not be shown.
    if (buildings::OpenPhoto(path, QStringLiteral("Afisare Poza"), m_ev.Routines())) return;
    const int rand = int(m_ev.Px.AsInteger(QStringLiteral("RAND")));
    const QString folder = buildings::FolderOf(path);
    QString chosen;
    const auto answer = buildings::AskMissingPhoto(
        path,
        {QStringLiteral("Afisare Poza"), QStringLiteral("Fisierul ") + buildings::FileOf(path) + QStringLiteral(" nu exista!"),
         QStringLiteral("Nu exista directorul "), QStringLiteral("\rDoriti sa schimbam Directorul ")},
        [this](const QString& file) { return ChooseFile(QStringLiteral("Alegeti o poza"), file); }, chosen);
    if (answer == buildings::PhotoRedirect::None) return;
    if (answer == buildings::PhotoRedirect::ThisPhoto) {
        if (!buildings::PhotoFits(chosen)) return;
        TEvidente::ProgressScope progress(m_ev, 1);
        write([&] {
            Close();
            // Only the row of this parcel, household and year gets the new path.
            exec(QStringLiteral("UPDATE %1\nSET FISIER=?\nWHERE IDID=?\nAND RAND=?\nAND ANUL=?").arg(table("Fisiere.dbf")),
                 {chosen, idid, rand, year()});
            m_ev.ProgressStep();
        });
        reopen(rand);
        return;
    }
    {
        // The 10 is provisional; the first callback below sets the real maximum once it is known.
        TEvidente::ProgressScope progress(m_ev, 10);
        write([&] {
            Close();
            // Neither household nor year is passed, only the table and the two folders, so the
            // change is not limited to the parcel on screen.
            buildings::RedirectPhotoRows(
                m_ev.Routines().DataDir, table("Fisiere.dbf"), folder, buildings::FolderOf(chosen),
                [this](int Max) {
                    m_ev.Bar->setMaximum(Max);
                    m_ev.Bar->setValue(0);
                },
                [this] { m_ev.ProgressStep(); });
        });
        reopen(rand);
    }
    TErori::Instance().Mesaj(QStringLiteral("Modificare Director"),
                             QStringLiteral("\rPozele cu pricina au fost redirectionate."), TErori::mtInformation,
                             TErori::mbOK);
}

// Gives the household's parcels the codes 1, 2, 3 and so on in list order, closing the gaps left
// by deleted or moved parcels. Photo rows are renumbered along with them.
void TParcelsPage::RenumClick()
{
    const qint64 idid = m_ev.CurrentIdid();
    if (empty() || idid < 0) return;
    const QString title = QStringLiteral("Renumerotare Cod rand");
    if (TErori::Instance().Mesaj(title, QStringLiteral("\rDoriti sa renumerotam Cod rand?"), TErori::mtConfirmation,
                                 TErori::mbYesNo)
        != TErori::mrYes)
        return;
    sql::Query& px = m_ev.Px;
    std::vector<std::pair<int, int>> changes;   // old code, new code
    int n = 0;
    for (px.First(); !px.Eof(); px.Next()) {
        const int old = int(px.AsInteger(QStringLiteral("RAND")));
        // The counter advances for each row, also for one whose code is already right. Codes 1, 3,
        // 4 and 7 give the changes 3 to 2, 4 to 3 and 7 to 4.
        if (old != ++n) changes.push_back({old, n});
    }
    px.Last();
    // The log line names the household's last code.
    writeLog(QStringLiteral("Renumerotare Cod rand Cap.2 b) "), QStringLiteral(" Rand ") + QString::number(n));
    if (changes.empty()) {
        TErori::Instance().Mesaj(title, QStringLiteral("\rNu am ce renumerota!"), TErori::mtError, TErori::mbOK);
        return;
    }
    {
        TEvidente::ProgressScope progress(m_ev, int(changes.size()));
        // Codes ascend and stay distinct: each new code is at most its old one, so no statement
        // meets a code a later one still has to change.
        const QString tail = QStringLiteral("\nSET RAND=?\nWHERE IDID=? AND ANUL=? AND RAND=?");
        write([&] {
            Close();
            // The order matters. In that example 3 is freed before 4 moves into it; taken
            // backwards, 7 would become 4 while the old 4 still exists, and the next statement
            // would move both to 3.
            for (auto [old, code] : changes) {
                exec(QStringLiteral("UPDATE %1").arg(table("Cap2B.dbf")) + tail, {code, idid, year(), old});
                exec(QStringLiteral("UPDATE %1").arg(table("Fisiere.dbf")) + tail, {code, idid, year(), old});
                m_ev.ProgressStep();
            }
        });
        Load();
    }
}

// Looks for a parcel by number, starting after the current one, so repeating the search steps
// through parcels that share a number.
void TParcelsPage::Search2bClick()
{
    if (empty() || !SelParcela->Execute()) return;
    const QString number = SelParcela->NrParc->text();
    sql::Query& px = m_ev.Px;
    const int at = px.RecNo(), total = count();
    // Exact comparison as typed; the list itself stays whole.
    for (int k = 1; k <= total; ++k) {
        // Record numbers start at 1, so the remainder is taken on a base of 0. From record 3 of 5
        // the order is 4, 5, 1, 2, 3: the current record comes last and is still found if it is
        // the only match.
        const int rec = (at - 1 + k) % total + 1;
        px.SetRecNo(rec);
        if (px.AsString(QStringLiteral("NRPARC")).trimmed() == number) {
            // The cursor is already on this record, so the selection handler does not move it. The
            // direct refresh covers a match on the row already selected, where no signal is sent.
            SMDBGrid2->selectRow(rec - 1);
            PxAfterScroll();
            return;
        }
    }
    // The loop has moved the cursor without touching the grid, so a failed search must put it
    // back.
    px.SetRecNo(at);
    TErori::Instance().Mesaj(QStringLiteral("Cautare Parcela"), QStringLiteral("\rNu exista nicio parcela cu acest numar!"),
                             TErori::mtError, TErori::mbOK);
}

// Moves the current parcel, with its photo row, to another household chosen by the operator. The
// checks and questions all come before write(), so backing out at any of them leaves the data as
// it was.
void TParcelsPage::MoveParcClick()
{
    const qint64 source = m_ev.CurrentIdid();
    if (empty() || source < 0) return;
    const QString title = QStringLiteral("Mutare parcela");
    TErori& msg = TErori::Instance();
    msg.Mesaj(title, QStringLiteral("Alegeti pozitia la care ducem parcela!"), TErori::mtInformation, TErori::mbOK);
    TOmFind& find = *m_ev.OmFind;
    find.DoarCapi->setChecked(true);
    find.SiDecedati->setChecked(true);
    if (!find.Execute()) return;
    sql::Query& px = m_ev.Px;
    const int old = int(px.AsInteger(QStringLiteral("RAND")));
    const qint64 target = find.FoundIdid;
    if (target == source) {
        msg.Mesaj(title, QStringLiteral("Alegeti o alta gospodarie, nu tot asta!"), TErori::mtError, TErori::mbOK);
        return;
    }
    if (!MutaParc->Execute(QStringLiteral("Mutat de la Tip ") + m_ev.DBText3->text() + QStringLiteral(" Vol.")
                           + m_ev.DBText4->text() + QStringLiteral(" Poz.") + m_ev.DBText5->text()
                           + QStringLiteral("-") + m_ev.DBText1->text()))
        return;
    // The details are appended to the existing mentions after a space; trimming removes that space
    // when either part is empty.
    const QString mentions =
        (px.AsString(QStringLiteral("MENTIUNI")) + QLatin1Char(' ') + MutaParc->Motiv->text()).trimmed();
    // MENTIUNI holds 254 characters: a longer text would lose its end.
    if (mentions.size() > 254) {
        msg.Mesaj(title,
                  QStringLiteral("Mentiunile parcelei ar depasi 254 de caractere!\rScurtati detaliile transferului."),
                  TErori::mtError, TErori::mbOK);
        return;
    }
    int kept = -1;
    // Chooses the neighbour to show afterwards in the source household, in the same way as a
    // deletion does.
    if (count() > 1) {
        const int at = px.RecNo();
        px.SetRecNo(at < count() ? at + 1 : at - 1);
        kept = int(px.AsInteger(QStringLiteral("RAND")));
        px.SetRecNo(at);
    }
    {
        TEvidente::ProgressScope progress(m_ev, 2);
        write([&] {
            Close();
            // The parcel goes to the end of the target's list for this year: after a highest code
            // of 6 it gets 7. With no parcels there the null maximum converts to 0, and the code
            // is 1.
            const int code = int(sql::Database::instance()
                                     .scalar(QStringLiteral("SELECT MAX(RAND) AS MAXR FROM %1\nWHERE ANUL=? AND IDID=?")
                                                 .arg(table("Cap2B.dbf")),
                                             {year(), target})
                                     .toLongLong())
                           + 1;
            m_ev.ProgressStep();
            writeLog(QStringLiteral("Mutare Parcela Cap.2 b) "),
                     QStringLiteral(" Rand ") + QString::number(old) + QStringLiteral(" la ") + find.FoundLocalit
                         + QStringLiteral(" TIP ") + find.FoundTipRA + QStringLiteral(" Vol.") + find.FoundVolum
                         + QStringLiteral(" Poz.") + find.FoundPoz + QStringLiteral(" Rand ") + QString::number(code));
            // The condition is ordered year, household, code here, unlike in the edit and delete
            // statements, and the bound values follow that order.
            const QString where = QStringLiteral("\nWHERE ANUL=? AND IDID=? AND RAND=?");
            exec(QStringLiteral("UPDATE %1\nSET IDID=?, RAND=?, MENTIUNI=?").arg(table("Cap2B.dbf")) + where,
                 {target, code, mentions, year(), source, old});
            // The photo row takes the same new household and code as its parcel, which keeps the
            // two linked.
            exec(QStringLiteral("UPDATE %1\nSET IDID=?, RAND=?").arg(table("Fisiere.dbf")) + where,
                 {target, code, year(), source, old});
            m_ev.ProgressStep();
        });
        reopen(kept);
    }
}

// Exports the listed parcels. The three extra fields are worked out for each record, since the
// table holds only a category number, a raw date and the holders in one text.
void TParcelsPage::Button2Click()
{
    if (empty()) {
        m_ev.Routines().ShowError(QStringLiteral("Nu aveti ce Tipari!"), SMDBGrid2);
        return;
    }
    listprint::Print(
        m_ev, m_ev.Routines().DataDir + QStringLiteral("/RapC2b.xlsx"), m_ev.Px,
        {{"CategTxt", 200, [](const sql::Query& q) { return parcels::CategoryText(q.AsInteger(QStringLiteral("CATEG"))); }},
         {"DATAELIBT", 10, [](const sql::Query& q) { return parcels::DateText(q.AsDate(QStringLiteral("DATAELIB"))); }},
         {"TITULARIS", 250, [](const sql::Query& q) {
              return TParcelaAdd::HolderLines(q.AsString(QStringLiteral("TITULARI"))).join(QStringLiteral("\r\n"));
          }}});
    // The list returns to its first parcel: selecting row 0 moves the cursor through the selection
    // handler if another row was current.
    SMDBGrid2->selectRow(0);
    PxAfterScroll();
}
