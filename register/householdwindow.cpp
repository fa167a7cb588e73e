/*
 * Runs the household window: a list of one volume's households, a column of page buttons and a
 * stack of chapter pages that follow the current row. The query Ox holds the list and its cursor.
 * Opening it through ApplyListFilter or moving it through OxMoveTo refreshes the grid, member
 * list, header and visible page, in that order. Counters keep the combo, scroll and page handlers
 * from entering themselves. Pages plug in through the hooks given to InstallPage. Prepare must
 * succeed before the window is shown, and Finish closes the list afterwards.
 */
#include "register/householdwindow.h"
#include "platform/ui/distinctlists.h"
#include "platform/ui/dialogparts.h"
#include "register/griderrorpanel.h"

#include "register/chapterpage.h"

#include "core/actionlog.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/numericedit.h"
#include "core/routines.h"
#include "core/settings.h"
#include "core/templates/workbookexport.h"
#include "platform/sql/romanian.h"
#include "register/householdlist.h"
#include "register/identificationpage.h"
#include "register/memberspage.h"
#include "register/parcelspage.h"
#include "register/buildingspage.h"
#include "register/chapterrecordspage.h"
#include "register/contractcopy.h"
#include "register/contractspage.h"
#include "register/opisorderdialog.h"
#include "register/household.h"
#include "register/personsearch.h"
#include "register/positiondialog.h"
#include "register/volumecommands.h"
#include "register/volumedialog.h"
#include "platform/sql/sql.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QGuiApplication>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// The volume index template is carried in the program; its resource object lives in a static
// library and is kept only when referenced.
static void initOpisResource()
{
    // The macro declares a function outside any namespace, so this wrapper has to stay at global
    // scope and cannot move into evidente.
    Q_INIT_RESOURCE(opis);
}

namespace evidente {

namespace {

struct ListColumn {
    const char* field;
    const char* title;
};
// The order here is the column order of the grid, and buildListPage sets the widths of columns 1
// and 3 by number. Each field must exist in the list query, whether stored or calculated, because
// ListModel reads it by name.
const ListColumn ListColumns[] = {
    {"POZ", "Pozitia"},    {"NUMEAF", "Denumire gospodarie"}, {"ROL", "ROL unic"},
    {"ADRESAAF", "Domiciliul"}, {"ANULATS", "Anulat"}, {"POZNOUA", "Poz. noua"},
    {"PAG", "Pagina"},     {"TELEFON", "Telefon"},            {"TIPGOSP", "Tip gosp."},
};
constexpr int ListColumnCount = int(sizeof(ListColumns) / sizeof(ListColumns[0]));

const char* const Indent = "   -  ";
struct PageButton {
    const char* caption;
    bool indented;
};
// The place in this table fixes the page number: entry n - 1 belongs to page n, to But[n] and to
// P[n]. installPages uses these numbers directly, for example 6 for chapter 12 and 24 for chapter
// 15a, so a new entry in the middle would shift them.
const PageButton PageButtons[TEvidente::PageCount] = {
    {"Gospodarii", false},
    {"Date de identificare", false},
    {"Cap.1 - Componenta gospodariei ", false},
    {"Cap.2a - Terenuri in proprietate", false},
    {"Cap.2b - Identificarea pe parcele", true},
    {"Cap.12 - Atestate de producator", false},
    {"Cap.3 - Modul de utilizare a suprafetelor", false},
    {"Cap.4a - Suprafata arabila pe raza loc.", false},
    {"Cap.4b1 - Suprafata cultivata in sere", true},
    {"Cap.4c - Supraf.cultivata cu legume", true},
    {"Cap.5a - Numarul pomilor razleti", false},
    {"Cap.5b - Supraf.plantatiilor pomicole", true},
    {"Cap.5c - Alte plantatii pomicole", true},
    {"Cap.5d - Vii, pepiniere viticole si hameisti", true},
    {"Cap.6 - Suprafete efectiv irigate in camp", false},
    {"Cap.7 - Animale domestice si/sau salbatice", false},
    {"Cap.8 - Evolutia efectivelor de animale", false},
    {"Cap.9 - Utilaje, instal.pt.agric.si silvicultura", false},
    {"Cap.10a - Aplicarea ingrasamintelor", false},
    {"Cap.10b - Utilizarea ingrasamintelor chim.", true},
    {"Cap.11 - Constructii existente", false},
    {"Cap.13 - Mentiuni proceduri succesorale", false},
    {"Cap.16 - Mentiuni speciale", false},
    {"Cap.15a - Inreg.privind contr.de arenda", false},
    {"Cap.15b - Inreg.privind contr.de concesiune", true},
    {"Cap.14 - Inregistrari privind preemptiunile", false},
    {"Cap.4a1 - Culturi succesive in camp", true},
    {"Cap.4b2 - Suprafata cultivata in solarii", true},
};

// Editing controls of the other pages, hidden in read-only work wherever they exist.
const char* const ReadOnlyPanels[] = {"Panel5", "Panel6", "Panel11", "Panel14", "Panel17", "Panel12",
                                      "Panel18", "Panel15", "Panel16", "AddPoza", "DelPoza", "Button2"};

// A handler guarded by its re-entrance counter: a call that arrives while it runs makes it
// run once more at its end. The counter is back at 0 however the work ends.
template <class Work>
void reentrant(int& counter, Work work)
{
    // A nested call only raises the counter and returns. A caller that has set the counter to 1 by
    // hand therefore holds the work off completely until it sets it back to 0.
    if (counter++ > 0) return;
    struct Reset {
        int& c;
        ~Reset() { c = 0; }
    } reset{counter};
    for (;;) {
        // A call arriving during work raises the counter from 1 to 2, which differs from seen, so
        // the work runs again. Three such calls still cause a single further run, because the
        // counter goes back to 1.
        const int seen = counter;
        work();
        if (counter == seen) break;
        counter = 1;
    }
}

// The locality list: the volumes' distinct localities in Romanian alphabetical order, the
// first one selected.
void fillLocalities(QComboBox* combo, const QString& dataDir)
{
    // The callers block the combo's signals; without that, clearing and refilling it could start
    // FiltruCombo halfway through.
    combo->clear();
    // FillDistinct writes into a combo, so the names go through a temporary one and are sorted
    // before they reach the visible list.
    QComboBox scratch;
    ui::FillDistinct(&scratch, dataDir + QStringLiteral("/Volume.dbf"), QStringLiteral("LOCALIT"));
    QStringList items;
    for (int i = 0; i < scratch.count(); ++i)
        items << scratch.itemText(i);
    std::sort(items.begin(), items.end(),
              [](const QString& a, const QString& b) { return sql::compareRomanian(a, b) < 0; });
    combo->addItems(items);
    combo->setCurrentIndex(0);
}

} // namespace

// The list grid's rows, read once per opening of the list (one volume, a few hundred rows).
class ListModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Copies the open query into the model; an inactive query leaves the grid empty. The reset
    // makes the view drop its selection, which is why openList calls syncGrid afterwards.
    void reload(sql::Query& q)
    {
        beginResetModel();
        m_rows.clear();
        if (q.Active()) {
            for (q.First(); !q.Eof(); q.Next()) {
                QStringList row;
                for (const ListColumn& c : ListColumns)
                    row << q.AsString(QLatin1String(c.field));
                m_rows.push_back(row);
            }
            // The loop has left the query behind its last row, so it is put back on the first.
            q.First();
        }
        endResetModel();
    }
    void clear()
    {
        beginResetModel();
        m_rows.clear();
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // In a table model a cell has no children, so a valid parent gives no rows; columnCount
        // follows the same rule.
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : ListColumnCount;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        return m_rows[size_t(index.row())].value(index.column());
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (role != Qt::DisplayRole || o != Qt::Horizontal || section < 0 || section >= ListColumnCount)
            return {};
        return QString::fromLatin1(ListColumns[section].title);
    }

private:
    // Entry i holds the texts of record i + 1 of the list query. syncGrid and the selection
    // handler rely on this shift by one.
    std::vector<QStringList> m_rows;
};

} // namespace evidente

using evidente::ListModel;

// The order matters: the header and the pages must exist before installPages connects to them, and
// the page buttons are updated last, when it is known which pages have a loader. Widgets and
// dialogs created with this window as parent are deleted with it by Qt.
TEvidente::TEvidente(TForm1Routines& Routines, TForm1Log& Log, QWidget* parent)
    : QDialog(parent), m_routines(Routines), m_log(Log)
{
    initOpisResource();
    setObjectName(QStringLiteral("Evidente"));
    setWindowTitle(QStringLiteral("Evidenta gospodarii"));
    resize(DesignWidth, DesignHeight);

    auto* top = new QFrame(this);
    top->setObjectName(QStringLiteral("Panel2"));
    top->setFrameShape(QFrame::StyledPanel);
    buildHeader(top);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    buildPages();

    EroPanel = new TGridErrorPanel(this);
    // Both pointers lead to controls owned by the error panel and are kept here only as shortcuts.
    EroText = EroPanel->EroText;
    StopErori = EroPanel->StopErori;

    // The error panel sits under the page: when it shows, the page's grid gives up the room.
    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->addWidget(PageControl1, 1);
    right->addWidget(EroPanel);
    auto* middle = new QHBoxLayout;
    middle->addWidget(Panel1);
    middle->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(top);
    layout->addLayout(middle, 1);

    OmFind = new TOmFind(m_routines, this);
    // The year is read from the label when the search asks for it, so a year set by a later
    // Prepare is followed.
    OmFind->YearSource = [this] { return Anul->text(); };
    OpisOrd = new TOpisOrd(this);
    ModiROL = new TModiROL(m_routines, m_log, this);
    ExportModel = std::make_unique<TExportXLSModel>(m_routines);

    installPages();
    updatePageButtons();
}

// Defined here, where TExportXLSModel is a complete type, because the unique_ptr in ExportModel
// needs that to delete it.
TEvidente::~TEvidente() = default;

// The log object is also the settings object, so both kinds of access go through the one reference
// the window holds.
TForm1Settings& TEvidente::Settings()
{
    return m_log;
}

void TEvidente::buildHeader(QWidget* top)
{
    auto label = [top](const char* name, bool bold) {
        auto* l = new QLabel(top);
        l->setObjectName(QLatin1String(name));
        if (bold) {
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
        }
        return l;
    };
    DBText1 = label("DBText1", true);
    // The larger font starts from the label's own, so the bold set by the helper is kept.
    QFont big = DBText1->font();
    big.setPointSize(big.pointSize() + 4);
    DBText1->setFont(big);
    DBText2 = label("DBText2", true);
    DBText3 = label("DBText3", true);
    DBText4 = label("DBText4", true);
    DBText5 = label("DBText5", true);
    DBText6 = label("DBText6", false);
    PozAfis = label("PozAfis", true);
    Anul = label("Anul", true);

    DBNavigator1 = new QWidget(top);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    auto* nav = new QHBoxLayout(DBNavigator1);
    nav->setContentsMargins(0, 0, 0, 0);
    struct NavButton {
        const char* name;
        const char* text;
        const char* hint;
        int which;
    };
    const NavButton navButtons[] = {{"NavFirst", "|<", "Prima pozitie", 0},
                                    {"NavPrior", "<", "Pozitia anterioara", 1},
                                    {"NavNext", ">", "Pozitia urmatoare", 2},
                                    {"NavLast", ">|", "Ultima pozitie", 3}};
    for (const NavButton& b : navButtons) {
        auto* t = new QToolButton(DBNavigator1);
        t->setObjectName(QLatin1String(b.name));
        t->setText(QLatin1String(b.text));
        t->setToolTip(QLatin1String(b.hint));
        nav->addWidget(t);
        // Copied into a local value because navButtons exists only while this function runs,
        // whereas the click handler lives as long as the button.
        const int which = b.which;
        connect(t, &QToolButton::clicked, this, [this, which] {
            guarded([this, which] {
                if (!Ox.Active() || Ox.RecordCount() == 0) return;
                const int n = Ox.RecordCount(), cur = Ox.RecNo();
                // The target stays inside the list: "previous" on row 1 gives 1, and "next" on the
                // last row gives that same row. In both cases it equals cur and nothing is
                // reloaded.
                const int target = which == 0 ? 1 : which == 1 ? std::max(1, cur - 1)
                                 : which == 2 ? std::min(n, cur + 1) : n;
                if (target != cur) OxMoveTo(target);
            });
        });
    }

    ListaMembriM = new QPlainTextEdit(top);
    ListaMembriM->setObjectName(QStringLiteral("ListaMembriM"));
    ListaMembriM->setReadOnly(true);
    ListaMembriM->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ListaMembriM->setFixedHeight(72);

    CloseBut = new QPushButton(QStringLiteral("&Inchide"), top);
    CloseBut->setObjectName(QStringLiteral("CloseBut"));
    CloseBut->setToolTip(QStringLiteral("Inchide fereastra."));
    // In a dialog a push button is otherwise an automatic default, and Enter pressed in another
    // control could close the window.
    CloseBut->setAutoDefault(false);
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout(top);
    grid->addWidget(DBText1, 0, 0, 1, 10);
    auto* line = new QHBoxLayout;
    auto plain = [top](const char* text) { return new QLabel(QString::fromUtf8(text), top); };
    line->addWidget(plain("Localitatea"));
    line->addWidget(DBText2);
    line->addWidget(plain("TIP"));
    line->addWidget(DBText3);
    line->addWidget(plain("Volumul"));
    line->addWidget(DBText4);
    line->addWidget(plain("("));
    line->addWidget(DBText6);
    line->addWidget(plain("pozitii )"));
    line->addWidget(plain("Pozitia"));
    line->addWidget(DBText5);
    line->addSpacing(20);
    line->addWidget(plain("Pozitii afisate:"));
    line->addWidget(PozAfis);
    line->addSpacing(20);
    line->addWidget(plain("Anul"));
    line->addWidget(Anul);
    line->addStretch();
    line->addWidget(DBNavigator1);
    grid->addLayout(line, 1, 0, 1, 10);
    grid->addWidget(ListaMembriM, 0, 10, 2, 1);
    grid->addWidget(CloseBut, 0, 11, 2, 1);
    grid->setColumnStretch(10, 1);
}

// Creates the page buttons and their empty pages in pairs, then the progress bar, and at the end
// the contents that belong to the window itself: the list page and the contract filters. Other
// contents come later from installPages.
void TEvidente::buildPages()
{
    auto* left = new QVBoxLayout(Panel1);
    left->setContentsMargins(2, 2, 2, 2);
    left->setSpacing(1);
    left->addWidget(new QLabel(QStringLiteral("Alegeti capitolul de afisat"), Panel1));
    // One style sheet for the column of page buttons: one per button was parsed 28 times at
    // the window's first opening.
    Panel1->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 2px 4px; }"
                                         " QPushButton:checked { background: #c8ebf7; font-weight: bold; }"));
    PageButtons = new QButtonGroup(this);
    PageButtons->setExclusive(true);
    for (int n = 1; n <= PageCount; ++n) {
        const evidente::PageButton& pb = evidente::PageButtons[n - 1];
        auto* b = new QPushButton(Panel1);
        b->setObjectName(QStringLiteral("But%1").arg(n));
        b->setText((pb.indented ? QLatin1String(evidente::Indent) : QLatin1String("")) + QString::fromUtf8(pb.caption));
        b->setCheckable(true);
        b->setAutoDefault(false);
        b->setFlat(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        PageButtons->addButton(b, n);
        left->addWidget(b);
        But[size_t(n)] = b;
        connect(b, &QPushButton::clicked, this, [this] { guarded([this] { But1Click(); }); });

        auto* page = new QWidget(PageControl1);
        page->setObjectName(QStringLiteral("P%1").arg(n));
        // Pages are added in numerical order, so page n has index n - 1 in the stack; LoadPage
        // depends on that.
        PageControl1->addWidget(page);
        P[size_t(n)] = page;
    }
    // Checking a button from code sends no clicked signal, so no page is loaded here. Prepare does
    // the same and then calls But1Click itself.
    But[1]->setChecked(true);
    // The chosen chapter's caption is bold: the column is wide enough for that.
    QFont bold = But[1]->font();
    bold.setBold(true);
    int widest = 0;
    // The captions are measured in bold, since the checked button is shown that way; a width based
    // on the normal font could cut the chosen caption.
    for (int n = 1; n <= PageCount; ++n)
        widest = std::max(widest, QFontMetrics(bold).horizontalAdvance(But[size_t(n)]->text()));
    for (int n = 1; n <= PageCount; ++n)
        But[size_t(n)]->setMinimumWidth(widest + 12);

    Panel9 = new QFrame(Panel1);
    Panel9->setObjectName(QStringLiteral("Panel9"));
    auto* barLayout = new QVBoxLayout(Panel9);
    barLayout->setContentsMargins(0, 0, 0, 0);
    Bar = new QProgressBar(Panel9);
    Bar->setObjectName(QStringLiteral("Bar"));
    Bar->setMaximum(100);
    barLayout->addWidget(Bar);
    // Its room is kept while hidden: showing it never makes the column taller.
    QSizePolicy keep = Panel9->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    Panel9->setSizePolicy(keep);
    Panel9->hide();
    left->addWidget(Panel9);
    left->addStretch();

    buildListPage();
    buildContractOptions();
}

void TEvidente::buildListPage()
{
    QWidget* page = P[1];
    auto* title = new QLabel(QStringLiteral("Lista Gospodariilor"), page);
    QFont f = title->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    title->setFont(f);

    m_listModel = new ListModel(this);
    SMDBGrid3 = new QTableView(page);
    SMDBGrid3->setObjectName(QStringLiteral("SMDBGrid3"));
    SMDBGrid3->setModel(m_listModel);
    SMDBGrid3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SMDBGrid3->setSelectionBehavior(QAbstractItemView::SelectRows);
    SMDBGrid3->setSelectionMode(QAbstractItemView::SingleSelection);
    SMDBGrid3->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SMDBGrid3->verticalHeader()->hide();
    SMDBGrid3->verticalHeader()->setDefaultSectionSize(20);
    SMDBGrid3->setColumnWidth(1, 260);
    SMDBGrid3->setColumnWidth(3, 300);
    // Follows a row chosen in the grid by mouse or keyboard. Grid rows count from 0 and records
    // from 1, so row 4 means record 5. m_syncing is set while syncGrid moves the selection, so
    // that a move made by the query is not sent back to it.
    connect(SMDBGrid3->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (m_syncing || !current.isValid()) return;
                guarded([this, current] {
                    if (Ox.Active() && current.row() + 1 != Ox.RecNo()) OxMoveTo(current.row() + 1);
                });
            });
    // A double click goes through the button, so it does nothing in read-only work, where the
    // button is hidden.
    connect(SMDBGrid3, &QTableView::doubleClicked, this, [this] {
        if (ModiPozB->isVisible() && ModiPozB->isEnabled()) ModiPozB->click();
    });
    auto combo = [page](const char* name) {
        auto* c = new QComboBox(page);
        c->setObjectName(QLatin1String(name));
        c->setEditable(false);
        c->setMinimumWidth(80);
        // Long locality names drop down whole but never widen the window.
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(4);
        return c;
    };
    LocalitC = combo("LocalitC");
    LocalitC->setMinimumWidth(220);
    TipRAC = combo("TipRAC");
    VolumC = combo("VolumC");
    // Filling the combos from code also changes their index. A counter other than 0 marks such a
    // change, and only changes made by the operator reach FiltruCombo.
    for (QComboBox* c : {LocalitC, TipRAC, VolumC})
        connect(c, &QComboBox::currentIndexChanged, this, [this, c] {
            if (m_filterCount == 0) guarded([this, c] { FiltruCombo(c); });
        });

    auto button = [page](const char* name, const char* caption, const char* hint) {
        auto* b = new QPushButton(QString::fromUtf8(caption), page);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(QString::fromUtf8(hint));
        b->setAutoDefault(false);
        return b;
    };
    AddVolB = button("AddVolB", "&Adauga Volum", "Adauga un volum nou, gol.");
    ModiVolB = button("ModiVolB", "&Modifica Volum", "Modifica volumul ales.");
    DelVolB = button("DelVolB", "&Sterge Volum", "Sterge volumul ales.");
    AddPozB = button("AddPozB", "A&dauga pozitie", "Adauga o pozitie noua.");
    ModiPozB = button("ModiPozB", "Modifica &pozitie", "Modifica pozitia selectata.");
    DelPozB = button("DelPozB", "Sterge po&zitie", "Sterge pozitia selectata.");
    SearchB = button("SearchB", "&Cautare om", "Cauta o pozitie.");
    AdevBut = button("AdevBut", "Ade&verinta", "Listeaza adeverinta.");
    ExportB = button("ExportB", "&Opis", "Listeaza Opisul volumului ales.");
    Button4 = button("Button4", "Listeaza Pozitie", "Arata pozitia in Word.");
    RenumB = button("RenumB", "Renumeroteaza",
                    "Renumeroteaza toata localitatea pe tipul ales, incepand cu volumul selectat.");
    // The volume dialog is given by the owner and the register page comes with its own
    // feature; until then their buttons stay disabled.
    for (QPushButton* b : {AddVolB, ModiVolB, Button4, AdevBut})
        b->setEnabled(false);
    connect(AddVolB, &QPushButton::clicked, this, [this] { guarded([this] { AddVolP(); }); });
    // Commands that close Ox before they write go through listCommand, which opens the list again
    // when they fail. The others use guarded alone.
    connect(ModiVolB, &QPushButton::clicked, this, [this] { listCommand([this] { ModiVol(); }); });
    connect(DelVolB, &QPushButton::clicked, this, [this] { listCommand([this] { DelVol(); }); });
    connect(AddPozB, &QPushButton::clicked, this, [this] { listCommand([this] { AddPozP(); }); });
    connect(ModiPozB, &QPushButton::clicked, this, [this] { listCommand([this] { ModiPozP(); }); });
    connect(DelPozB, &QPushButton::clicked, this, [this] { listCommand([this] { DelPozP(); }); });
    connect(RenumB, &QPushButton::clicked, this, [this] { listCommand([this] { RenumBClick(); }); });
    connect(SearchB, &QPushButton::clicked, this, [this] { guarded([this] { SerachP(); }); });
    connect(AdevBut, &QPushButton::clicked, this, [this] { guarded([this] { AdevP(); }); });
    connect(ExportB, &QPushButton::clicked, this, [this] { guarded([this] { ExportP(); }); });
    connect(Button4, &QPushButton::clicked, this, [this] { guarded([this] { Button4Click(); }); });

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("Localitatea"), page));
    filters->addWidget(LocalitC);
    filters->addWidget(new QLabel(QStringLiteral("TIP"), page));
    filters->addWidget(TipRAC);
    filters->addWidget(new QLabel(QStringLiteral("Volumul"), page));
    filters->addWidget(VolumC);
    filters->addStretch();
    auto* commands = new QGridLayout;
    commands->addWidget(AddVolB, 0, 0);
    commands->addWidget(ModiVolB, 0, 1);
    commands->addWidget(DelVolB, 0, 2);
    commands->addWidget(RenumB, 0, 3);
    commands->addWidget(ExportB, 0, 4);
    commands->addWidget(AddPozB, 1, 0);
    commands->addWidget(ModiPozB, 1, 1);
    commands->addWidget(DelPozB, 1, 2);
    commands->addWidget(SearchB, 1, 3);
    commands->addWidget(AdevBut, 1, 4);
    commands->addWidget(Button4, 1, 5);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(title);
    layout->addWidget(SMDBGrid3, 1);
    layout->addLayout(filters);
    layout->addLayout(commands);
}

// Adds the validity filter to the two contract pages, one panel each. In read-only work
// ApplyReadOnly finds these panels by name and hides them, so the names must match ReadOnlyPanels.
void TEvidente::buildContractOptions()
{
    auto build = [this](int page, const char* panelName, const char* prefix, QCheckBox*& box,
                        QRadioButton*& azi, QRadioButton*& an) {
        auto* panel = new QFrame(P[size_t(page)]);
        panel->setObjectName(QLatin1String(panelName));
        box = new QCheckBox(QStringLiteral("Neexpirate"), panel);
        box->setObjectName(QLatin1String(prefix) + QStringLiteral("Neexpirate"));
        azi = new QRadioButton(QStringLiteral("Astazi"), panel);
        azi->setObjectName(QLatin1String(prefix) + QStringLiteral("NeAzi"));
        an = new QRadioButton(QStringLiteral("In anul de lucru"), panel);
        an->setObjectName(QLatin1String(prefix) + QStringLiteral("NeAn"));
        auto* l = new QHBoxLayout(panel);
        l->addWidget(box);
        l->addWidget(azi);
        l->addWidget(an);
        l->addStretch();
        auto* pageLayout = new QVBoxLayout(P[size_t(page)]);
        // The stretch comes first and keeps the filter panel at the bottom of the page.
        pageLayout->addStretch();
        pageLayout->addWidget(panel);
        // The two choices have a meaning only together with the check box; restoreContractOptions
        // shows them when it is checked.
        azi->setVisible(false);
        an->setVisible(false);
    };
    build(24, "Panel15", "Cap15A", Cap15ANeexpirate, Cap15ANeAzi, Cap15ANeAn);
    build(25, "Panel16", "Cap15B", Cap15BNeexpirate, Cap15BNeAzi, Cap15BNeAn);
}

// Gives the chapter pages their load, close and read-only hooks and connects their buttons. The
// handlers run inside guarded, so a failure in a page ends as a message and not as an exception
// passing through Qt's event loop.
void TEvidente::installPages()
{
    // Page 1 is the list; every other page is installed here by the feature that builds it.
    IdentificationPage = new TIdentificationPage(*this, P[2]);
    // Only a loader is given, because ClosePage does nothing for pages 1 and 2.
    InstallPage(2, {[this] { IdentificationPage->Load(); }, {}, {}});

    // The chapter pages see the window only through these functions. Household, year and log
    // prefix are worked out at each call, so they belong to the row that is current at that
    // moment.
    ChapterPagesHost host;
    host.window = this;
    host.DataDir = [this] { return m_routines.DataDir; };
    host.Idid = [this] { return CurrentIdid(); };
    host.Year = [this] { return Anul->text(); };
    host.LogPrefix = [this] {
        return ChapterLogPrefix(DBText2->text(), DBText3->text(), DBText4->text(), DBText5->text(),
                                Ox.Active() ? Ox.AsString(QStringLiteral("ROL")) : QString(), DBText1->text());
    };
    host.AddLog = [this](const QString& Text) { m_log.AddLog(Text); };
    host.ProgressBegin = [this](int Max) { ProgressBegin(Max); };
    host.ProgressStep = [this] { ProgressStep(); };
    host.ProgressEnd = [this] { ProgressEnd(); };
    host.ShowGridError = [this](const QString& Msg) { ShowGridError(Msg); };
    ChapterPages = new TChapterPages(std::move(host), this);
    SaveTime = ChapterPages->SaveTime;
    Members = new TMembersPage(*this, P[3]);
    connect(Members->AddOmB, &QPushButton::clicked, this, [this] { guarded([this] { AddOmBClick(); }); });
    connect(Members->ModiOmB, &QPushButton::clicked, this, [this] { guarded([this] { ModiOmBClick(); }); });
    connect(Members->DelOmB, &QPushButton::clicked, this, [this] { guarded([this] { DelOmBClick(); }); });
    connect(Members->Button1, &QPushButton::clicked, this, [this] { guarded([this] { Members->Button1Click(); }); });
    InstallPage(3, {[this] { Members->Load(); }, [this] { Members->Close(); }, {}});
    Parcels = new TParcelsPage(*this, P[5]);
    connect(Parcels->Addparc, &QPushButton::clicked, this, [this] { guarded([this] { AddparcClick(); }); });
    connect(Parcels->EditParc, &QPushButton::clicked, this, [this] { guarded([this] { EditParcClick(); }); });
    connect(Parcels->DelParc, &QPushButton::clicked, this, [this] { guarded([this] { DelParcClick(); }); });
    connect(Parcels->RecalcBut, &QPushButton::clicked, this, [this] { guarded([this] { RecalcButClick(); }); });
    for (auto [b, handler] : {std::pair{Parcels->AddPoza, &TParcelsPage::AddPozaClick},
                              {Parcels->DelPoza, &TParcelsPage::DelPozaClick},
                              {Parcels->ArataPoza, &TParcelsPage::ViewPozaClick},
                              {Parcels->Renum, &TParcelsPage::RenumClick},
                              {Parcels->Search2b, &TParcelsPage::Search2bClick},
                              {Parcels->MoveParc, &TParcelsPage::MoveParcClick},
                              {Parcels->Button2, &TParcelsPage::Button2Click}})
        connect(b, &QPushButton::clicked, this, [this, handler] { guarded([this, handler] { (Parcels->*handler)(); }); });
    InstallPage(5, {[this] { Parcels->Load(); }, [this] { Parcels->Close(); },
                    [this](bool ro) { Parcels->SetReadOnly(ro); }});
    Buildings = new TBuildingsPage(*this, P[21]);
    for (auto [b, handler] : {std::pair{Buildings->AddConB, &TBuildingsPage::AddConBClick},
                              {Buildings->EditConB, &TBuildingsPage::EditConBClick},
                              {Buildings->DelConB, &TBuildingsPage::DelConBClick},
                              {Buildings->AddPozaCap11, &TBuildingsPage::AddPozaCap11Click},
                              {Buildings->DelPozaCap11, &TBuildingsPage::DelPozaCap11Click},
                              {Buildings->ShowPozaCap11, &TBuildingsPage::ShowPozaCap11Click},
                              {Buildings->Button3, &TBuildingsPage::Button3Click}})
        connect(b, &QPushButton::clicked, this, [this, handler] { guarded([this, handler] { (Buildings->*handler)(); }); });
    InstallPage(21, {[this] { Buildings->Load(); }, [this] { Buildings->Close(); }, {}});
    // The same class serves both contract chapters: lease is true for page 24 (chapter 15a) and
    // false for page 25 (chapter 15b). The handlers copy the pointer c, since the loop variable is
    // gone when they run.
    for (auto [page, lease] : {std::pair{24, true}, {25, false}}) {
        auto* c = new TContractsPage(*this, P[size_t(page)], lease);
        (lease ? Contracts15A : Contracts15B) = c;
        for (auto [b, handler] : {std::pair{c->AddB, &TContractsPage::AddClick},
                                  {c->EditB, &TContractsPage::EditClick},
                                  {c->DelB, &TContractsPage::DelClick},
                                  {c->CalcB, &TContractsPage::CalcClick},
                                  {c->PrintB, &TContractsPage::PrintClick},
                                  {c->SearchB, &TContractsPage::SearchClick},
                                  {c->CopyB, &TContractsPage::CopyClick}})
            connect(b, &QPushButton::clicked, this, [this, c, handler] { guarded([c, handler] { (c->*handler)(); }); });
        InstallPage(page, {[c] { c->Load(); }, [c] { c->Close(); }, {}});
    }
    Copy15A = contracts::InstallContractCopy(*this);
    // Pairs the page number with the chapter it shows: pages 6, 22 and 26 hold chapters 12, 13 and
    // 14.
    for (auto [page, chapter] : {std::pair{6, 12}, {22, 13}, {26, 14}}) {
        auto* r = new TRecordsPage(*this, P[size_t(page)], chapter);
        (chapter == 12 ? Records12 : chapter == 13 ? Records13 : Records14) = r;
        for (auto [b, handler] : {std::pair{r->AddB, &TRecordsPage::AddClick},
                                  {r->EditB, &TRecordsPage::EditClick},
                                  {r->DelB, &TRecordsPage::DelClick}})
            connect(b, &QPushButton::clicked, this, [this, r, handler] { guarded([r, handler] { (r->*handler)(); }); });
        InstallPage(page, {[r] { r->Load(); }, [r] { r->Close(); }, {}});
    }
    for (int n = 2; n <= PageCount; ++n) {
        if (!TChapterPages::OwnsPage(n)) continue;
        // A chapter's grid page is laid out when it is first shown: the seventeen grids made up
        // front were most of the window's first opening. Built before its load, while the page
        // is hidden, it shows with the page, in the same turn. The mentions page is small and
        // its button is there from the start.
        if (n == TChapterPages::MentionsPage) ChapterPages->BuildPage(n, P[size_t(n)]);
        InstallPage(n, {[this, n] {
                            // A missing layout is the sign that the page has not been built, so
                            // building happens once and later visits only load data.
                            if (!P[size_t(n)]->layout()) ChapterPages->BuildPage(n, P[size_t(n)]);
                            ChapterPages->LoadPage(n);
                        },
                        [this] { ChapterPages->ClosePage(); },
                        [this](bool ro) { ChapterPages->SetReadOnly(ro); }});
    }
}

void TEvidente::ModiDateIP()
{
    IdentificationPage->ModiDateIP();
}

void TEvidente::SalvareGrila()
{
    ChapterPages->SalvareGrila();
}

void TEvidente::UpdateCap3Owned(qint64 Area)
{
    ChapterPages->UpdateCap3Owned(Area);
}

void TEvidente::UpdateCap3Totals(qint64 Household)
{
    ChapterPages->UpdateCap3Totals(Household);
}

void TEvidente::AddOmBClick()
{
    Members->AddOmBClick();
}

void TEvidente::ModiOmBClick()
{
    Members->ModiOmBClick();
}

void TEvidente::DelOmBClick()
{
    Members->DelOmBClick();
}

void TEvidente::AddparcClick()
{
    Parcels->AddparcClick();
}

void TEvidente::EditParcClick()
{
    Parcels->EditParcClick();
}

void TEvidente::DelParcClick()
{
    Parcels->DelParcClick();
}

void TEvidente::RecalcButClick()
{
    Parcels->RecalcButClick();
}

void TEvidente::ReopenList()
{
    loadListPage();
}

// Page 1 cannot be replaced, and numbers outside 2 to PageCount are ignored. The buttons are
// updated at once because a page with a loader can now be enabled.
void TEvidente::InstallPage(int Page, PageHooks Hooks)
{
    if (Page < 2 || Page > PageCount) return;
    m_hooks[size_t(Page)] = std::move(Hooks);
    updatePageButtons();
}

// The loader alone decides: a page may leave out its close and read-only hooks and still count as
// installed.
bool TEvidente::PageInstalled(int Page) const
{
    if (Page == 1) return true;
    if (Page < 2 || Page > PageCount) return false;
    return bool(m_hooks[size_t(Page)].load);
}

// Without a source the year is empty, and the queries then receive 0 through NumberOf.
QString TEvidente::year() const
{
    return YearSource ? YearSource() : QString();
}

QString TEvidente::OpisTemplate() const
{
    return m_routines.DataDir + QStringLiteral("/ModelOpis.xlsx");
}

// ---------------------------------------------------------------- opening

void TEvidente::prepareDatasets()
{
    const QString d = m_routines.DataDir + QLatin1Char('/');
    auto file = [&d](const char* table) {
        return QStringLiteral("FROM ") + sql::quotedTable(d + QLatin1String(table) + QStringLiteral(".dbf"));
    };
    const QString an = QStringLiteral("AND ANUL=?");
    // The empty locality and the two zeros only hold the places of the filter parameters; openList
    // replaces them with the combo values before it opens the query.
    lista::PrepareListQuery(Ox, m_routines.DataDir, Anul->text(), QString(), 0, 0);
    // The household's condition is the placeholder line (line 3 of Lx and Cx, line 4 of the
    // others); the page loaders bind the identifier and the year in the order of the text.
    auto set = [](sql::Query& q, QStringList lines) {
        q.Close();
        // Old values must not stay behind a new text. Whoever opens the query binds first, as
        // OxAfterScroll does for Lx with the household and then the year; Px and PFx expect the
        // year first.
        q.Params.clear();
        q.SQL = std::move(lines);
    };
    set(Lx, {QStringLiteral("SELECT RAND, NUME, INIT, PRENUME"), file("Cap1"), QStringLiteral("WHERE IDID=?"), an,
             QStringLiteral("ORDER BY RAND")});
    set(Cx, {QStringLiteral("SELECT * "), file("Cap1"), QStringLiteral("WHERE IDID=?"), an,
             QStringLiteral("ORDER BY RAND")});
    set(Px, {QStringLiteral("SELECT *"), file("Cap2B"), QStringLiteral("WHERE ANUL=?"), QStringLiteral("AND IDID=?"),
             QStringLiteral("ORDER BY RAND")});
    set(PFx, {QStringLiteral("SELECT *"), file("Fisiere"), QStringLiteral("WHERE ANUL=?"), QStringLiteral("AND IDID=?")});
    set(S15A, {QStringLiteral("SELECT *"), file("Cap15A"), QStringLiteral("WHERE"), QStringLiteral("IDID=?"),
               QStringLiteral("ORDER BY ID15A")});
    set(S15B, {QStringLiteral("SELECT *"), file("Cap15B"), QStringLiteral("WHERE"), QStringLiteral("IDID=?"),
               QStringLiteral("ORDER BY ID15B")});
    set(S12, {QStringLiteral("SELECT *"), file("Cap12"), QStringLiteral("WHERE"), QStringLiteral("IDID=?"),
              QStringLiteral("ORDER BY ID12")});
    set(S13, {QStringLiteral("SELECT *"), file("Cap13"), QStringLiteral("WHERE"), QStringLiteral("IDID=?"),
              QStringLiteral("ORDER BY ID13")});
    set(S14, {QStringLiteral("SELECT *"), file("Cap14"), QStringLiteral("WHERE"), QStringLiteral("IDID=?"),
              QStringLiteral("ORDER BY ID14")});
    // The photo list shows nothing until a parcel is chosen: its page filters it when it
    // opens it (a query's filter lasts until it is opened again).
}

// Shows the window only when Prepare succeeds. exec returns after the window is closed, and only
// then does Finish release what the visit used.
void TEvidente::Execute(const QString& Localit, const QString& TipRA, const QString& Volum, const QString& Poz)
{
    if (!Prepare(Localit, TipRA, Volum, Poz)) return;
    exec();
    Finish();
}

// Limits the window to the free area of its screen and moves it inside. With 1366 by 728 available
// and a frame of 8 by 32, at most 1358 by 696 is left for the contents.
void TEvidente::fitScreen()
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect avail = s->availableGeometry();
    // The frame is known once the window has been shown; before that a title bar's worth
    // of the screen is kept free.
    int frameW = frameGeometry().width() - width(), frameH = frameGeometry().height() - height();
    if (!isVisible()) {
        frameW = std::max(frameW, 8);
        frameH = std::max(frameH, 32);
    }
    const QSize room(avail.width() - frameW, avail.height() - frameH);
    setMaximumSize(room);
    resize(std::min(DesignWidth, room.width()), std::min(DesignHeight, room.height()));
    const QRect frame = frameGeometry();
    // std::clamp needs a lower bound that is not above the upper one. The inner max ensures this
    // when the frame is larger than the screen, and the window then starts at the left or top
    // edge.
    move(std::clamp(frame.left(), avail.left(), std::max(avail.left(), avail.right() - frame.width())),
         std::clamp(frame.top(), avail.top(), std::max(avail.top(), avail.bottom() - frame.height())));
}

bool TEvidente::Prepare(const QString& Localit, const QString& TipRA, const QString& Volum, const QString& Poz)
{
    fitScreen();
    try {
        // The year comes first, because prepareDatasets binds it into the list query and the
        // header label is where the pages read it.
        Anul->setText(year());
        ApplyReadOnly();
        prepareDatasets();

        // Holds off FiltruCombo and ApplyListFilter until the locality list is complete and the
        // reminder has been shown.
        m_filterCount = 1;
        {
            const QSignalBlocker block(LocalitC);
            evidente::fillLocalities(LocalitC, m_routines.DataDir);
        }
        // The import is offered only when no volume supplies a locality. If it reports success,
        // the application is asked to quit and false keeps Execute from showing this window.
        if (LocalitC->count() == 0 && ImportPreviousRegister && ImportPreviousRegister()) {
            m_filterCount = 0;
            QCoreApplication::exit(0);
            return false;
        }
        // Zero stands for no page loaded. Without it, a window last closed on page 1 would look up
        // to date and But1Click would skip the loading.
        CurrentPage = 0;
        if (VerificationReminder) VerificationReminder();
        m_filterCount = m_scrollCount = m_pageCount = 0;

        // Starting with the locality fills the type and volume combos and opens the list on the
        // first combination.
        FiltruCombo(LocalitC);
        But[1]->setChecked(true);
        But1Click();

        // Without a locality the window stays on that first volume. Otherwise the requested volume
        // is selected, and if the position is not found there its list simply stays open.
        if (!Localit.isEmpty()) {
            SelectListFilter(Localit, TipRA, Volum);
            if (Ox.Active() && Ox.RecordCount() > 0 && Ox.Locate(QStringLiteral("POZ"), lista::NumberOf(Poz))) {
                syncGrid();
                OxAfterScroll();
            }
        }
        restoreContractOptions();
    } catch (const std::exception& e) {
        m_filterCount = m_scrollCount = m_pageCount = 0;
        if (m_progressDepth > 0) {
            // Setting the depth to 1 makes a single ProgressEnd close whatever brackets are still
            // open, for example three nested ones.
            m_progressDepth = 1;
            ProgressEnd();
        }
        showFailure(e);
        return false;
    }
    return true;
}

// The steps are guarded separately, so an error while the last page closes does not prevent the
// list from closing or the contract filters from being stored.
void TEvidente::Finish()
{
    try {
        ClosePage();
    } catch (const std::exception& e) {
        showFailure(e);
    }
    Ox.Close();
    Lx.Close();
    m_listModel->clear();
    for (sql::Query* q : {&Sx, &Px, &S15A, &S15B, &S11, &S12, &S13, &S14}) {
        q->Close();
        q->SQL.clear();
        q->Params.clear();
    }
    try {
        storeContractOptions();
    } catch (const std::exception& e) {
        showFailure(e);
    }
}

void TEvidente::restoreContractOptions()
{
    auto restore = [this](const char* key1, const char* key2, QCheckBox* box, QRadioButton* azi, QRadioButton* an) {
        // The controls are set from stored values here, so their signals are blocked and no
        // handler takes this for a choice by the operator.
        const QSignalBlocker b1(box), b2(azi), b3(an);
        const QString c = QStringLiteral("CONST");
        // Only "DA" switches an option on. With nothing stored the box is unchecked and the
        // working year is the selected choice.
        box->setChecked(m_log.ReadSetting(c, QLatin1String(key1)) == QLatin1String("DA"));
        const bool today = m_log.ReadSetting(c, QLatin1String(key2)) == QLatin1String("DA");
        azi->setChecked(today);
        an->setChecked(!today);
        azi->setVisible(box->isChecked());
        an->setVisible(box->isChecked());
    };
    restore("Cap15AFiltru1", "Cap15AFiltru2", Cap15ANeexpirate, Cap15ANeAzi, Cap15ANeAn);
    restore("Cap15BFiltru1", "Cap15BFiltru2", Cap15BNeexpirate, Cap15BNeAzi, Cap15BNeAn);
}

// Only the "today" button is stored, because restoreContractOptions sets the other one to its
// opposite.
void TEvidente::storeContractOptions()
{
    auto yes = [](bool on) { return on ? QStringLiteral("DA") : QStringLiteral("NU"); };
    const QString c = QStringLiteral("CONST");
    m_log.WriteSetting(c, QStringLiteral("Cap15AFiltru1"), yes(Cap15ANeexpirate->isChecked()));
    m_log.WriteSetting(c, QStringLiteral("Cap15AFiltru2"), yes(Cap15ANeAzi->isChecked()));
    m_log.WriteSetting(c, QStringLiteral("Cap15BFiltru1"), yes(Cap15BNeexpirate->isChecked()));
    m_log.WriteSetting(c, QStringLiteral("Cap15BFiltru2"), yes(Cap15BNeAzi->isChecked()));
}

// ---------------------------------------------------------------- failures and progress

bool TEvidente::guarded(const std::function<void()>& work)
{
    // Signal handlers end here because an exception must not travel through Qt's event loop. The
    // return value tells listCommand whether the work was completed.
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        // Whatever failed, the operator gets the window back.
        if (m_progressDepth > 0) {
            m_progressDepth = 1;
            ProgressEnd();
        }
        showFailure(e);
        return false;
    }
}

// A command may fail after it has closed the list for writing. The list is then opened again,
// inside a second guard so that an error in the reopening is also shown and goes no further.
void TEvidente::listCommand(const std::function<void()>& work)
{
    if (!guarded(work))
        guarded([this] {
            if (!Ox.Active()) ApplyListFilter();
        });
}

void TEvidente::showFailure(const std::exception& e)
{
    TErori::Instance().Mesaj(windowTitle(), dialogparts::errorText(e), TErori::mtError, TErori::mbOK);
}

// Opens a progress bracket; brackets may be nested. Focus, key filter and wait cursor are handled
// by the outermost one, while an inner one only restarts the bar with its own maximum.
void TEvidente::ProgressBegin(int Max)
{
    if (m_progressDepth == 0) {
        QWidget* focus = QApplication::focusWidget();
        // The control and its parents: a cell editor closed meanwhile leaves the focus to its grid.
        m_heldFocus.clear();
        // Remembers the focused control and its parents up to this window, innermost first. This
        // must happen before the window is disabled, since disabling takes the focus away.
        for (QWidget* w = focus; w && w != this && isAncestorOf(w); w = w->parentWidget())
            m_heldFocus.push_back(w);
        qApp->installEventFilter(this);
    }
    setEnabled(false);
    if (m_progressDepth++ == 0 && !m_cursorSet) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_cursorSet = true;
    }
    // A negative maximum becomes 0, which Qt shows as a busy bar without a percentage.
    Bar->setMaximum(std::max(Max, 0));
    Bar->setValue(0);
    Panel9->show();
}

void TEvidente::ProgressStep()
{
    // Capped at the maximum because QProgressBar ignores a value outside its range; surplus steps
    // leave the bar full.
    Bar->setValue(std::min(Bar->value() + 1, Bar->maximum()));
}

void TEvidente::ProgressEnd()
{
    // A bracket opened inside another ends with the outer one.
    if (m_progressDepth > 0) --m_progressDepth;
    if (m_progressDepth > 0) return;
    if (m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
    Panel9->hide();
    // The window is enabled before the focus is set, since a disabled control cannot take it.
    setEnabled(true);
    qApp->removeEventFilter(this);
    // Disabling took the keyboard away: the operator goes on where he was.
    for (const QPointer<QWidget>& w : std::as_const(m_heldFocus)) {
        // The first remembered control that still exists and accepts focus is used. A QPointer
        // becomes null when its widget is deleted, so a closed cell editor is passed over in
        // favour of its grid.
        if (w && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus) {
            w->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
    m_heldFocus.clear();
    std::vector<std::unique_ptr<QKeyEvent>> keys;
    // The keys are taken out of the member first: handling one may open a new bracket, which then
    // collects its own keys in an empty list.
    keys.swap(m_heldKeys);
    for (const auto& key : keys) {
        // The target is looked up for each key, because an earlier one such as Tab may have moved
        // the focus. Once the focus is outside this window, the remaining keys are dropped.
        QWidget* target = QApplication::focusWidget();
        if (!target || !isAncestorOf(target))
            break;
        std::unique_ptr<QKeyEvent> copy(key->clone());
        QCoreApplication::sendEvent(target, copy.get());
    }
}

// While a save keeps the window disabled, keys typed into it are held, not lost.
bool TEvidente::eventFilter(QObject* watched, QEvent* event)
{
    // Keys are held only while a bracket is open and only for this window and the controls inside
    // it. isAncestorOf is false for controls of another top-level window, so message boxes still
    // receive theirs.
    if (m_progressDepth > 0 && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && (w == this || isAncestorOf(w))) {
            // The event belongs to Qt and is gone after this call, so a copy is stored. Presses
            // and releases are both kept, in the order typed.
            m_heldKeys.emplace_back(static_cast<QKeyEvent*>(event)->clone());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- pages

void TEvidente::But1Click()
{
    // Finds the checked button instead of relying on the sender, so code can check a button and
    // call this too. Clicking the page already shown does nothing, unless ClosePage has set
    // CurrentPage to 0 in the meantime.
    evidente::reentrant(m_pageCount, [this] {
        int n = 0;
        for (int i = 1; i <= PageCount && n == 0; ++i)
            if (But[size_t(i)]->isChecked()) n = i;
        if (n != 0 && n != CurrentPage) {
            ClosePage();
            LoadPage(n);
        }
    });
}

void TEvidente::LoadPage(int Page)
{
    // A number below 1 means the list page, which is reached through its button so that the
    // checked button and the visible page agree.
    if (Page < 1) {
        But[1]->setChecked(true);
        But1Click();
        return;
    }
    if (Page > PageCount) return;
    if (Page == 1)
        loadListPage();
    else if (m_hooks[size_t(Page)].load)
        m_hooks[size_t(Page)].load();
    // The page is loaded before it is shown. If the loader throws, neither the stack nor
    // CurrentPage changes to the new page, and a further click on its button tries again.
    PageControl1->setCurrentIndex(Page - 1);
    CurrentPage = Page;
}

void TEvidente::ClosePage()
{
    // 0 means that no page is open, and pages 1 and 2 have nothing to close.
    if (CurrentPage <= 2) return;
    const PageHooks& h = m_hooks[size_t(CurrentPage)];
    // Cleared before the hook runs, so that a ClosePage called from inside the hook returns at
    // once and a hook that failed is not run a second time.
    CurrentPage = 0;
    if (h.close) h.close();
}

void TEvidente::ApplyReadOnly()
{
    const bool ro = m_routines.ReadOnly;
    for (QPushButton* b : {AddVolB, ModiVolB, DelVolB, RenumB, ExportB, AddPozB, ModiPozB, DelPozB})
        b->setVisible(!ro);
    // Controls are looked up by object name, and several may share one. A name not found gives an
    // empty list, so pages that do not have the control need no special case.
    for (const char* name : evidente::ReadOnlyPanels)
        for (QWidget* w : findChildren<QWidget*>(QLatin1String(name))) w->setVisible(!ro);
    // This button is only disabled, so it stays visible in read-only work, unlike the editing
    // controls above.
    if (auto* w = findChild<QWidget*>(QStringLiteral("Cap16But"))) w->setEnabled(!ro);
    for (int n = 2; n <= PageCount; ++n)
        if (m_hooks[size_t(n)].readOnly) m_hooks[size_t(n)].readOnly(ro);
}

// Chapter pages need a household to show, so they are enabled only with rows in the list and a
// loader installed. Button4 depends on its function alone and reports an empty list when clicked.
void TEvidente::updatePageButtons()
{
    const bool rows = Ox.Active() && Ox.RecordCount() > 0;
    for (int n = 2; n <= PageCount; ++n)
        But[size_t(n)]->setEnabled(rows && PageInstalled(n));
    AdevBut->setEnabled(rows && bool(AdevExecute));
    Button4->setEnabled(bool(ListPosition));
}

// ---------------------------------------------------------------- household list

void TEvidente::FiltruCombo(QComboBox* Sender)
{
    // Index changes caused by the clearing and filling below arrive here with the counter set and
    // are ignored.
    if (m_filterCount != 0) return;
    {
        m_filterCount = 1;
        struct Reset {
            int& c;
            ~Reset() { c = 0; }
        } reset{m_filterCount};
        ProgressScope progress(*this, 2);
        const QString volumes = m_routines.DataDir + QStringLiteral("/Volume.dbf");
        const QString loc = LocalitC->currentText();
        if (Sender == LocalitC) {
            TipRAC->clear();
            ui::FillDistinct(TipRAC, volumes, QStringLiteral("TIPRA"), QStringLiteral("LOCALIT=?"), {loc});
            // The filling runs downwards: a new locality refills the types and, through this
            // assignment, the volumes as well. A new type refills only the volumes, and a new
            // volume goes straight to opening the list.
            Sender = TipRAC;
        }
        Bar->setValue(1);
        if (Sender == TipRAC) {
            VolumC->clear();
            ui::FillDistinct(VolumC, volumes, QStringLiteral("VOLUM"),
                                         QStringLiteral("LOCALIT=? AND TIPRA=?"),
                                         {loc, lista::NumberOf(TipRAC->currentText())});
        }
        Bar->setValue(2);
    }
    // This must stay outside the block above. With the counter still at 1, reentrant would take
    // the call for a nested one and the list would not open.
    ApplyListFilter();
}

void TEvidente::ApplyListFilter()
{
    evidente::reentrant(m_filterCount, [this] { openList(); });
}

void TEvidente::openList()
{
    // Text still being typed in a chapter belongs to the household that is current now, so it is
    // committed before the list changes.
    ChapterPages->CommitEdits();
    Ox.Close();
    lista::SetListFilter(Ox, LocalitC->currentText(), lista::NumberOf(TipRAC->currentText()),
                         lista::NumberOf(VolumC->currentText()));
    try {
        Ox.Open();
    } catch (...) {
        // A failed opening must not leave the previous volume's rows on screen. Grid, count,
        // header and buttons are refreshed from the closed query before the error goes on to the
        // caller.
        m_listModel->clear();
        OxAfterOpen();
        OxAfterScroll();
        throw;
    }
    // reload runs through the whole query, so the cursor is set to the first row afterwards and
    // the grid selection is matched to it.
    m_listModel->reload(Ox);
    Ox.First();
    OxAfterOpen();
    syncGrid();
    OxAfterScroll();
}

// Brings the three combos to a given volume and opens its list. It is used after a change to the
// volumes, so the combos are read again from the table, with signals blocked to avoid opening the
// list for each of them.
void TEvidente::SelectListFilter(const QString& Localit, const QString& TipRA, const QString& Volum)
{
    m_filterCount = 1;
    {
        struct Reset {
            int& c;
            ~Reset() { c = 0; }
        } reset{m_filterCount};
        ProgressScope progress(*this, 3);
        const QString volumes = m_routines.DataDir + QStringLiteral("/Volume.dbf");
        {
            const QSignalBlocker block(LocalitC);
            evidente::fillLocalities(LocalitC, m_routines.DataDir);
            ui::SelectComboItem(LocalitC, Localit);
        }
        ProgressStep();
        {
            const QSignalBlocker block(TipRAC);
            TipRAC->clear();
            ui::FillDistinct(TipRAC, volumes, QStringLiteral("TIPRA"), QStringLiteral("LOCALIT=?"), {Localit});
            ui::SelectComboItem(TipRAC, TipRA);
        }
        ProgressStep();
        {
            const QSignalBlocker block(VolumC);
            VolumC->clear();
            ui::FillDistinct(VolumC, volumes, QStringLiteral("VOLUM"), QStringLiteral("LOCALIT=? AND TIPRA=?"),
                                         {Localit, lista::NumberOf(TipRA)});
            ui::SelectComboItem(VolumC, Volum);
        }
        ProgressStep();
    }
    // The block above has put the counter back to 0, which ApplyListFilter needs in order to run.
    // It reads the filter from the combos, not from the arguments.
    ApplyListFilter();
}

// Only the localities are renewed. Types and volumes keep their old entries until the caller runs
// FiltruCombo, as DelVol does.
void TEvidente::refillLocalities()
{
    const QSignalBlocker block(LocalitC);
    evidente::fillLocalities(LocalitC, m_routines.DataDir);
}

void TEvidente::OxAfterOpen()
{
    updatePageButtons();
    PozAfis->setText(QString::number(Ox.Active() ? Ox.RecordCount() : 0));
}

// Brings everything that depends on the current row up to date: member list, header labels,
// identification texts and the open chapter. A move that arrives while this runs causes one more
// pass, so the last row wins.
void TEvidente::OxAfterScroll()
{
    evidente::reentrant(m_scrollCount, [this] {
        ListaMembriM->clear();
        const bool rows = Ox.Active() && Ox.RecordCount() > 0;
        if (rows) {
            Lx.Close();
            // Bound in the order of the query text: the household first, then the year.
            Lx.Params = {Ox.AsInteger(QStringLiteral("IDID")), lista::NumberOf(Anul->text())};
            QStringList lines;
            try {
                Lx.Open();
                for (Lx.First(); !Lx.Eof(); Lx.Next())
                    lines << lista::MemberLine(Lx.AsInteger(QStringLiteral("RAND")), Lx.AsString(QStringLiteral("NUME")),
                                               Lx.AsString(QStringLiteral("INIT")), Lx.AsString(QStringLiteral("PRENUME")));
            } catch (const std::exception&) {
                // The header keeps the names read so far.
            }
            Lx.Close();
            ListaMembriM->setPlainText(lines.join(QLatin1Char('\n')));
        }
        showHeader();
        IdentificationPage->ShowTexts();
        // ClosePage sets CurrentPage to 0, so But1Click sees a difference and loads the same
        // chapter for the new household. For page 2 both calls do nothing, as its texts were
        // refreshed just above.
        if (CurrentPage > 1) {
            ClosePage();
            But1Click();
        }
    });
}

// Without a current row the labels are emptied. Other code reads them as data, for instance the
// chapter log prefix and the volume index, so they must be set before a chapter is loaded.
void TEvidente::showHeader()
{
    const bool rows = Ox.Active() && Ox.RecordCount() > 0 && !Ox.Eof();
    auto text = [this, rows](const char* field) { return rows ? Ox.AsString(QLatin1String(field)) : QString(); };
    DBText1->setText(text("NUMEAF"));
    DBText2->setText(text("LOCALIT"));
    DBText3->setText(text("TIPRA"));
    DBText4->setText(text("VOLUM"));
    DBText5->setText(text("POZ"));
    DBText6->setText(text("NRFILE"));
}

// Selects the grid row of the query's current record, for example row 4 for record 5, or clears
// the selection when there is none. m_syncing keeps the selection handler from answering with
// another move.
void TEvidente::syncGrid()
{
    m_syncing = true;
    const int row = Ox.Active() && Ox.RecordCount() > 0 ? Ox.RecNo() - 1 : -1;
    if (row >= 0) {
        SMDBGrid3->setCurrentIndex(m_listModel->index(row, 0));
        SMDBGrid3->selectRow(row);
    } else {
        SMDBGrid3->clearSelection();
    }
    m_syncing = false;
}

// The common way to move by record number, counted from 1; numbers outside the list are ignored.
// Code that moves Ox with Locate has to call syncGrid and OxAfterScroll itself.
void TEvidente::OxMoveTo(int RecNo)
{
    if (!Ox.Active() || RecNo < 1 || RecNo > Ox.RecordCount()) return;
    // What is typed in the chapter shown is its household's: committed and saved first.
    ChapterPages->CommitEdits();
    Ox.SetRecNo(RecNo);
    syncGrid();
    OxAfterScroll();
}

// Returns -1 when there is no current household. loadListPage and AdevP test for a negative value
// before they go on.
qint64 TEvidente::CurrentIdid() const
{
    if (!Ox.Active() || Ox.RecordCount() == 0 || Ox.Eof()) return -1;
    return Ox.AsInteger(QStringLiteral("IDID"));
}

void TEvidente::loadListPage()
{
    // Taken before the list is reopened, because opening puts the query on its first row and the
    // operator's place would be lost.
    const qint64 idid = CurrentIdid();
    if (idid < 0) return;
    ReopenListOn(idid);
}

void TEvidente::ReopenListOn(qint64 Idid)
{
    ApplyListFilter();
    // A household that is no longer in this volume or year is not found, and the list then stays
    // as ApplyListFilter opened it.
    if (Ox.Active() && Ox.Locate(QStringLiteral("IDID"), Idid)) {
        syncGrid();
        OxAfterScroll();
    }
}

void TEvidente::SerachP()
{
    SearchB->setEnabled(false);
    // Enables the button again however the search ends, including by an exception.
    struct Enable {
        QPushButton* b;
        ~Enable() { b->setEnabled(true); }
    } enable{SearchB};
    SMDBGrid3->setFocus();
    if (OmFind->Execute()) {
        SelectListFilter(OmFind->FoundLocalit, OmFind->FoundTipRA, OmFind->FoundVolum);
        // A position number is unique only within its volume, so the volume found is opened first
        // and the position looked up in its list.
        if (Ox.Active() && Ox.Locate(QStringLiteral("POZ"), lista::NumberOf(OmFind->FoundPoz))) {
            syncGrid();
            OxAfterScroll();
        }
    }
}

// The dialog reports its progress through this window's bar. Null is allowed: it switches both
// volume buttons off, and AddVolP and ModiVol return at once without a dialog.
void TEvidente::SetVolumeDialog(TVolAdd* Dialog)
{
    VolAdd = Dialog;
    if (VolAdd) {
        VolAdd->ProgressBegin = [this](int max) { ProgressBegin(max); };
        VolAdd->ProgressStep = [this] { ProgressStep(); };
        VolAdd->ProgressEnd = [this] { ProgressEnd(); };
    }
    AddVolB->setEnabled(VolAdd != nullptr);
    ModiVolB->setEnabled(VolAdd != nullptr);
}

// Gives the year of entry to store. A position that is not new gets the year before the first
// register year, for example 2014 for a register starting in 2015: the list shows entries up to
// the working year, so it appears in all of them and is not marked as new.
QString TEvidente::YearOfEntry(const QString& Year, bool New) const
{
    if (New) return Year;
    const QStringList years = YearListSource ? YearListSource() : QStringList{QStringLiteral("2015")};
    return QString::number(lista::NumberOf(years.value(0, QStringLiteral("2015"))) - 1);
}

void TEvidente::AddVolP()
{
    if (!VolAdd) return;
    VolAdd->FillLocalities();
    if (!VolAdd->Execute(QStringLiteral("Adaugare volum nou"), QString())) return;
    // The first household of a new volume does not count as a new position, so the year argument
    // stays empty and is not used.
    VolAdd->AddVolume(YearOfEntry(QString(), false));
    SelectListFilter(VolAdd->LocalitC->currentText(), VolAdd->TipRAC->currentText(),
                     QString::number(qint64(VolAdd->VolumE->Value())));
    TErori::Instance().Mesaj(QStringLiteral("Adaugare volum"), QStringLiteral("Volumul a fost adaugat cu succes!"),
                             TErori::mtInformation, TErori::mbOK);
}

void TEvidente::AdevP()
{
    if (AdevExecute && CurrentIdid() >= 0)
        AdevExecute(DBText1->text(), QString::number(CurrentIdid()));
}

void TEvidente::Button4Click()
{
    if (!ListPosition) return;
    if (!Ox.Active() || Ox.RecordCount() == 0) {
        TErori::Instance().Mesaj(QStringLiteral("Tiparire Pozitie"), QStringLiteral("\rNu aveti ce lista!"),
                                 TErori::mtError, TErori::mbOK);
        return;
    }
    ListPosition(DBText2->text(), DBText3->text(), DBText4->text(), DBText5->text());
}

void TEvidente::ExportP()
{
    if (CurrentPage != 1) return;
    if (!Ox.Active() || Ox.RecordCount() == 0) {
        m_routines.ShowError(QStringLiteral("Nu aveti ce exporta!"), SMDBGrid3);
        return;
    }
    if (!OpisOrd->Execute()) return;
    // Without a template file, or when it cannot be opened, the export ends here and the list has
    // not been moved.
    if (!QFileInfo::exists(OpisTemplate()) || !ExportModel->OpenTemplate(OpisTemplate())) return;
    const qint64 idid = CurrentIdid();
    const bool byPosition = OpisOrd->Ord1->isChecked();
    lista::FillOpis(*ExportModel, Ox, byPosition ? lista::OpisOrder::ByPosition : lista::OpisOrder::ByName,
                    m_routines, DBText2->text(), DBText3->text(), DBText4->text());
    // The export walks through the whole list, so the household is found again by its identifier
    // and the grid is set to it.
    if (Ox.Locate(QStringLiteral("IDID"), idid)) syncGrid();
    ExportModel->SaveReport(true);
}

// ---------------------------------------------------------------- error panel and keys

void TEvidente::ShowGridError(const QString& Msg)
{
    EroPanel->ShowGridError(Msg);
}

void TEvidente::StopEroriTimer()
{
    EroPanel->StopEroriTimer();
}

void TEvidente::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    // Delete works only while the grid has the focus, so the key keeps its normal use in other
    // controls. Going through the button keeps the confirmations and blocks the key when the
    // button is hidden or disabled.
    if (event->key() == Qt::Key_Delete && SMDBGrid3->hasFocus() && DelPozB->isVisible() && DelPozB->isEnabled()) {
        DelPozB->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
