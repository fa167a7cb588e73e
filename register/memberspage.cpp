/*
 * Shows the members of the current household and year, and writes additions, changes and deletions
 * to Cap1.dbf. The window's query Cx is the shared state: Load opens it and copies its rows to the
 * grid model, and a selected grid row moves its cursor, from which the two memos are filled. Each
 * editing method reads what it needs from Cx, uses the dialog or a question, runs its statements
 * through write, then calls refresh to bring the page back. The statements keep RAND as the
 * member's place in the household, so their order inside each write matters.
 */
#include "register/memberspage.h"
#include "register/pagewrite.h"
#include "platform/ui/distinctlists.h"

#include "core/actionlog.h"
#include "core/constants.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/numericedit.h"
#include "platform/ui/personalcodeedit.h"
#include "core/routines.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"
#include "register/householdlist.h"
#include "register/householdwindow.h"
#include "register/listprint.h"
#include "register/memberdialog.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// The print template is carried in the program; its resource object lives in a static library
// and is kept only when referenced.
static void initChapterListsResource()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, which is why this function stands outside
    // the one below.
    Q_INIT_RESOURCE(chapterlists);
}

namespace members {

// The initial gets a full stop and is left out when blank: "POP", "I", "Ana" gives "POP I. Ana",
// and without an initial "POP Ana".
QString FullName(const QString& Nume, const QString& Init, const QString& Prenume)
{
    QString name = Nume;
    const QString init = Init.trimmed();
    if (!init.isEmpty()) name += QLatin1Char(' ') + init + QLatin1Char('.');
    return name + QLatin1Char(' ') + Prenume;
}

// Column counts from 1, as in SUP1 to SUP11. The units must agree with those in
// TOmAdd::LandLabels.
QString SupUnitText(int Column)
{
    return Column == 6 ? QStringLiteral(" ari ") : Column == 9 ? QStringLiteral(" mp ") : QStringLiteral(" ha ");
}

// Lists only the areas above zero, so a member without land gives an empty text. Columns 6 and 9
// (ari and mp) get two decimals and the hectares four: 1.5 in SUP1 starts with "1.5000 ha " and
// 120 in SUP9 with "120.00 mp ", each followed by its short name.
QString LandSummary(const std::array<double, 11>& Sup)
{
    QStringList parts;
    for (int c = 1; c <= 11; ++c) {
        const double v = Sup[size_t(c - 1)];
        if (v <= 0) continue;
        const int decimals = c == 6 || c == 9 ? 2 : 4;
        parts << QString::number(v, 'f', decimals) + SupUnitText(c) + LandCategoryShortNames[c];
    }
    return parts.join(QStringLiteral(", "));
}

namespace {

struct Column {
    const char* field;
    const char* title;
};
// The order here must match the order in which MemberModel::reload builds a row, as titles and
// cells are paired only by position.
const Column Columns[] = {{"NUMEAF", "Nume si prenume"}, {"RAND", "Rand"}, {"CNP", "CNP"},
                          {"DENUM", "Denumire"},         {"COD", "Cod"},   {"DECEDAT", "Decedat"}};
constexpr int ColumnCount = int(sizeof(Columns) / sizeof(Columns[0]));

std::array<double, 11> landOf(const sql::Query& q)
{
    std::array<double, 11> sup{};
    for (int c = 1; c <= 11; ++c) sup[size_t(c - 1)] = q.AsFloat(QStringLiteral("SUP%1").arg(c));
    return sup;
}

} // namespace

// The grid's rows, read at each opening of the list (a household has a handful of members).
class MemberModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Walks the whole query, so its cursor moves and ends on the first row. A closed query gives
    // an empty grid, which is how Close clears the page. The reset also drops the grid's
    // selection, so callers select a row again afterwards.
    void reload(sql::Query& q)
    {
        beginResetModel();
        m_rows.clear();
        if (q.Active()) {
            for (q.First(); !q.Eof(); q.Next()) {
                m_rows.push_back({FullName(q.AsString(QStringLiteral("NUME")), q.AsString(QStringLiteral("INIT")),
                                           q.AsString(QStringLiteral("PRENUME"))),
                                  QString::number(q.AsInteger(QStringLiteral("RAND"))), q.AsString(QStringLiteral("CNP")),
                                  q.AsString(QStringLiteral("DENUM")), q.AsString(QStringLiteral("COD")),
                                  q.AsString(QStringLiteral("DECEDAT"))});
            }
            q.First();
        }
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        // The row holds all its texts already, so painting the grid does not touch the query or
        // its cursor.
        return m_rows[size_t(index.row())].value(index.column());
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (role != Qt::DisplayRole || o != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
        return QLatin1String(Columns[section].title);
    }

private:
    std::vector<QStringList> m_rows;
};

} // namespace members

using members::FullName;

// One member as the dialog gives it, ready for the statements.
struct TMembersPage::Entry {
    int rand = 0;
    QString decedat, nume, init, prenume, cnp, codsex, cod, denum;
    QVariant datan;
    std::array<double, 11> sup{};
    QString mentiuni;

    // NUME, INIT, PRENUME, CNP, CODSEX, COD, DENUM, DATAN, DECEDAT, SUP1..SUP11, MENTIUNI
    QVariantList values() const
    {
        QVariantList v = {nume, init, prenume, cnp, codsex, cod, denum, datan, decedat};
        for (double s : sup) v << s;
        v << mentiuni;
        return v;
    }
};

namespace {
// ModiOmBClick splits this text at a comma followed by one space, so the separators must stay
// exactly so, also across the line break.
const char* const EntryColumns = "NUME, INIT, PRENUME, CNP, CODSEX, COD, DENUM, DATAN, DECEDAT, SUP1, SUP2, SUP3, "
                                 "SUP4, SUP5, SUP6, SUP7, SUP8, SUP9, SUP10, SUP11, MENTIUNI";
constexpr int EntryColumnCount = 21;
} // namespace

TMembersPage::TMembersPage(TEvidente& Window, QWidget* Container) : QObject(&Window), m_ev(Window)
{
    OmAdd = new TOmAdd(m_ev.Routines(), &Window);
    // Read at each look-up, so the dialog's checks follow the year shown in the window.
    OmAdd->YearSource = [this] { return m_ev.Anul->text(); };

    auto* title = new QLabel(QStringLiteral("Cap.1 - Componenta gospodariei/exploatatiei agricole fara pesonalitate juridica"),
                             Container);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);

    Panel6 = new QFrame(Container);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromLatin1(caption), Panel6);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    AddOmB = button("AddOmB", "Adau&ga persoana");
    ModiOmB = button("ModiOmB", "Modi&fica persoana");
    DelOmB = button("DelOmB", "St&erge persoana");
    Button1 = button("Button1", "Tipareste");
    auto* buttons = new QHBoxLayout(Panel6);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(AddOmB);
    buttons->addWidget(ModiOmB);
    buttons->addWidget(DelOmB);
    buttons->addStretch();
    buttons->addWidget(Button1);

    m_model = new members::MemberModel(this);
    SMDBGrid1 = new QTableView(Container);
    SMDBGrid1->setObjectName(QStringLiteral("SMDBGrid1"));
    SMDBGrid1->setModel(m_model);
    SMDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SMDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    SMDBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    SMDBGrid1->verticalHeader()->hide();
    SMDBGrid1->verticalHeader()->setDefaultSectionSize(20);
    SMDBGrid1->setColumnWidth(0, 260);
    SMDBGrid1->setColumnWidth(2, 120);
    SMDBGrid1->setColumnWidth(3, 150);
    // Connected after setModel, because that call gives the view a new selection model. Grid rows
    // count from 0 and RecNo from 1. The first test covers a query that is closed or has fewer
    // rows than the grid. The cursor is moved only when it is elsewhere, as select() has already
    // placed it.
    connect(SMDBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& c) {
        if (!c.isValid() || !m_ev.Cx.Active() || c.row() + 1 > m_ev.Cx.RecordCount()) return;
        if (c.row() + 1 != m_ev.Cx.RecNo()) m_ev.Cx.SetRecNo(c.row() + 1);
        showCurrent();
    });

    auto memo = [Container](const char* name) {
        auto* m = new QPlainTextEdit(Container);
        m->setObjectName(QLatin1String(name));
        m->setReadOnly(true);
        m->setFixedHeight(80);
        return m;
    };
    // The box labelled "Mentiuni" shows the land summary, and the one labelled "Observatii" shows
    // the MENTIUNI field.
    SupsM = memo("SupsM");
    MentiuniM = memo("MentiuniM");
    auto* memos = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Mentiuni"), Container));
    left->addWidget(SupsM);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Observatii"), Container));
    right->addWidget(MentiuniM);
    memos->addLayout(left);
    memos->addLayout(right);

    auto* layout = new QVBoxLayout(Container);
    layout->addWidget(title);
    layout->addWidget(Panel6);
    layout->addWidget(SMDBGrid1, 1);
    layout->addLayout(memos);
}

TMembersPage::~TMembersPage() = default;

QString TMembersPage::table(const char* Name) const
{
    return sql::quotedTable(m_ev.Routines().DataDir + QLatin1Char('/') + QLatin1String(Name));
}

int TMembersPage::year() const
{
    return int(lista::NumberOf(m_ev.Anul->text()));
}

// True for a closed query as well as for one without rows; the other methods test this before they
// read a field of Cx.
bool TMembersPage::empty() const
{
    return !m_ev.Cx.Active() || m_ev.Cx.RecordCount() == 0;
}

// Reads the page again for the current household and selects row 1. With no household (a negative
// id) the query stays closed and the grid and memos are emptied.
void TMembersPage::Load()
{
    sql::Query& cx = m_ev.Cx;
    cx.Close();
    const qint64 idid = m_ev.CurrentIdid();
    if (idid >= 0) {
        cx.Params = {idid, year()};
        try {
            cx.Open();
        } catch (...) {
            // The query was closed above, so the grid is brought in line with it before the error
            // goes on; otherwise it would still show the members of the previous household.
            m_model->reload(cx);
            showCurrent();
            throw;
        }
    }
    m_model->reload(cx);
    select(1);
}

void TMembersPage::Close()
{
    m_ev.Cx.Close();
    m_model->reload(m_ev.Cx);
    showCurrent();
}

// Row is a RAND value and not a position in the grid. When no member has it, the first one is
// selected.
void TMembersPage::select(int Row)
{
    sql::Query& cx = m_ev.Cx;
    if (!empty() && !cx.Locate(QStringLiteral("RAND"), Row)) cx.First();
    if (!empty()) SMDBGrid1->selectRow(cx.RecNo() - 1);
    // Called even after selectRow, because selecting a row that is already current sends no signal
    // and the memos would keep their old text.
    showCurrent();
}

void TMembersPage::showCurrent()
{
    // Without a current member both memos are blanked, so they never show a person who is no
    // longer listed.
    const bool row = !empty() && !m_ev.Cx.Eof();
    SupsM->setPlainText(row ? members::LandSummary(members::landOf(m_ev.Cx)) : QString());
    MentiuniM->setPlainText(row ? m_ev.Cx.AsString(QStringLiteral("MENTIUNI")) : QString());
}

void TMembersPage::exec(const QString& Text, const QVariantList& Params)
{
    pagewrite::Exec(Text, Params, AfterStatement);
}

// Runs Work through pagewrite::Write, with Load handed over as the way to read this page again.
// The grid is not repainted meanwhile, which hides the closing and reopening of the query.
void TMembersPage::write(const std::function<void()>& Work)
{
    struct Freeze {
        QTableView* grid;
        // Done in the destructor so that the grid is painted again also when Work throws.
        ~Freeze() { grid->setUpdatesEnabled(true); }
    } freeze{SMDBGrid1};
    SMDBGrid1->setUpdatesEnabled(false);
    pagewrite::Write(m_ev, Work, [this] { Load(); });
}

// Adds the household's place, taken from the window's header labels: the text ends as ", loc.X TIP
// 1 vol.2 poz.3". The labels must therefore still show the household concerned.
void TMembersPage::writeLog(const QString& Action, const QString& Name)
{
    m_ev.Log().AddLog(Action + Name + QStringLiteral(", loc.") + m_ev.DBText2->text() + QStringLiteral(" TIP ")
                      + m_ev.DBText3->text() + QStringLiteral(" vol.") + m_ev.DBText4->text() + QStringLiteral(" poz.")
                      + m_ev.DBText5->text());
}

void TMembersPage::refresh(bool NewHead, int Row)
{
    // The header's member summary and the page come back through the household list's
    // scroll; a new head's name shows in the list once it is read again.
    const sql::Query& cx = m_ev.Cx;
    // Closing first makes the test below meaningful: if the query is open after the list has
    // scrolled, the page was loaded on the way and is not read twice.
    Close();
    if (NewHead)
        m_ev.ReopenList();
    else
        m_ev.OxAfterScroll();
    if (!cx.Active()) Load();
    // Either path may leave another member selected, so the wanted row is chosen last.
    select(Row);
}

TMembersPage::Entry TMembersPage::fromDialog() const
{
    Entry e;
    e.rand = int(OmAdd->NrRand->Value());
    e.decedat = OmAdd->Decedat->currentText();
    e.nume = OmAdd->Nume->text();
    e.init = OmAdd->Init->text();
    e.prenume = OmAdd->Prenume->text();
    e.cnp = OmAdd->CNP->text();
    // Without a code the sex and the birth date stay unknown.
    e.codsex = e.cnp.isEmpty() ? QString() : TForm1Routines::SexCodeFromCnp(e.cnp);
    e.denum = OmAdd->Denum->currentText();
    // The code is worked out from the relation text, so COD and DENUM are stored as a matching
    // pair: "ginere/nora" gives "4".
    e.cod = QString::number(TOmAdd::KinshipCode(e.denum));
    const QDate born = OmAdd->CNP->NascutLa();
    // A null of date type is bound when the code yields no valid birth date.
    e.datan = born.isValid() ? QVariant(born) : QVariant(QMetaType::fromType<QDate>());
    for (int i = 0; i < TOmAdd::LandColumns; ++i) e.sup[size_t(i)] = OmAdd->SUP[size_t(i)]->Value();
    e.mentiuni = OmAdd->Mentiuni->toPlainText();
    return e;
}

// Copies the current member to the dialog. It needs ClearFields before it: blank mentions are not
// copied, so an earlier person's text would stay. The row number is left to Execute.
void TMembersPage::fillDialog()
{
    const sql::Query& cx = m_ev.Cx;
    OmAdd->Nume->setText(cx.AsString(QStringLiteral("NUME")));
    OmAdd->Init->setText(cx.AsString(QStringLiteral("INIT")));
    OmAdd->Prenume->setText(cx.AsString(QStringLiteral("PRENUME")));
    OmAdd->CNP->setText(cx.AsString(QStringLiteral("CNP")));
    ui::SelectComboItem(OmAdd->Denum, cx.AsString(QStringLiteral("DENUM")));
    ui::SelectComboItem(OmAdd->Decedat, cx.AsString(QStringLiteral("DECEDAT")));
    const QString mentions = cx.AsString(QStringLiteral("MENTIUNI"));
    if (!mentions.trimmed().isEmpty()) OmAdd->Mentiuni->setPlainText(mentions);
    for (int c = 1; c <= TOmAdd::LandColumns; ++c)
        OmAdd->SUP[size_t(c - 1)]->setText(QString::number(cx.AsFloat(QStringLiteral("SUP%1").arg(c)), 'g', 15));
}

// Frees a row for an insertion by moving it and those after it down by one: with rows 1 to 4 and
// Row 2, the old 2, 3, 4 become 3, 4, 5. If no member has that row, as when adding at the end,
// nothing moves. Cx must still be open, since the row is looked up in it.
void TMembersPage::MakeRoomInCap1(int Row)
{
    sql::Query& cx = m_ev.Cx;
    if (empty() || !cx.Locate(QStringLiteral("RAND"), Row)) return;
    exec(QStringLiteral("UPDATE %1\nSET RAND = RAND + 1\nWHERE IDID=? AND RAND>=? AND ANUL=?").arg(table("Cap1.dbf")),
         {cx.AsInteger(QStringLiteral("IDID")), Row, year()});
}

// Turns every head of the household in this year into code 5. It must run before a new head is
// written with COD 1, or the new one would be changed too.
void TMembersPage::demoteHead(qint64 Idid)
{
    exec(QStringLiteral("UPDATE %1\nSET COD='5', DENUM=?\nWHERE IDID=? AND COD='1' AND ANUL=?").arg(table("Cap1.dbf")),
         {KinshipNames[5], Idid, year()});
}

// Gives the new head's name and code to the household's own record, but only while DBText1 is
// blank, so a name already there is not replaced. Types 1 and 2 use NUME1 and CNP1, higher ones
// NUMER and CUIR; type 1 is assumed when the list is closed. The values come straight from the
// dialog, so it must not be cleared before this.
void TMembersPage::CopyHeadToIdentification(qint64 Idid)
{
    if (!m_ev.DBText1->text().trimmed().isEmpty()) return;
    const QString name = FullName(OmAdd->Nume->text(), OmAdd->Init->text(), OmAdd->Prenume->text());
    const qint64 tip = m_ev.Ox.Active() ? m_ev.Ox.AsInteger(QStringLiteral("TIPRA")) : 1;
    const QString set = tip <= 2 ? QStringLiteral("NUME1=?, CNP1=?") : QStringLiteral("NUMER=?, CUIR=?");
    exec(QStringLiteral("UPDATE %1\nSET %2\nWHERE IDID=?").arg(table("Identificare.dbf"), set),
         {name, OmAdd->CNP->text(), Idid});
}

void TMembersPage::AddOmBClick()
{
    const qint64 idid = m_ev.CurrentIdid();
    if (idid < 0) return;
    sql::Query& cx = m_ev.Cx;
    OmAdd->ClearFields();
    // The surname of the selected member is offered for the new one. It is read before select(1)
    // moves the cursor to the first row.
    if (!empty()) OmAdd->Nume->setText(cx.AsString(QStringLiteral("NUME")));
    const int count = empty() ? 0 : cx.RecordCount();
    select(1);
    // Row 1 is taken as the head's; the dialog allows another head only when this one is deceased.
    const bool headDeceased = count > 0 && cx.AsString(QStringLiteral("DECEDAT")) == QLatin1String("DA");
    if (!OmAdd->Execute(QStringLiteral("Adaugare persoana"), QString::number(idid), headDeceased,
                        QString::number(count + 1)))
        return;
    const Entry e = fromDialog();
    const bool head = e.cod == QLatin1String("1");
    // The query is not closed first here, unlike in the other two writes, because MakeRoomInCap1
    // looks for the row in it. The old head is demoted before the insertion, so the new row keeps
    // its COD 1.
    write([&] {
        MakeRoomInCap1(e.rand);
        if (head) {
            demoteHead(idid);
            CopyHeadToIdentification(idid);
        }
        // Three more marks than EntryColumnCount, for IDID, ANUL and RAND, which come first in
        // both the column list and the values.
        QStringList marks(EntryColumnCount + 3, QStringLiteral("?"));
        exec(QStringLiteral("INSERT INTO %1\n(IDID, ANUL, RAND, %2)\nVALUES (%3)")
                 .arg(table("Cap1.dbf"), QLatin1String(EntryColumns), marks.join(QStringLiteral(", "))),
             QVariantList{idid, year(), e.rand} + e.values());
        writeLog(QStringLiteral("Adaugare persoana "), FullName(e.nume, e.init, e.prenume));
    });
    refresh(head, e.rand);
}

void TMembersPage::ModiOmBClick()
{
    sql::Query& cx = m_ev.Cx;
    const qint64 idid = m_ev.CurrentIdid();
    if (empty() || idid < 0) {
        m_ev.Routines().ShowError(QStringLiteral("Nu aveti ce modifica!"), SMDBGrid1);
        return;
    }
    OmAdd->ClearFields();
    fillDialog();
    // The row, the code and the old name are kept now, because the cursor moves to the first row
    // below and the query is closed during the write.
    const int r = int(cx.AsInteger(QStringLiteral("RAND")));
    const QString storedCod = cx.AsString(QStringLiteral("COD"));
    const QString oldName =
        FullName(cx.AsString(QStringLiteral("NUME")), cx.AsString(QStringLiteral("INIT")), cx.AsString(QStringLiteral("PRENUME")));
    cx.First();
    const bool headDeceased = cx.AsString(QStringLiteral("DECEDAT")) == QLatin1String("DA");
    if (!OmAdd->Execute(QStringLiteral("Modificare date"), QString::number(idid), headDeceased, QString::number(r))) {
        // Reading the head's state moved the cursor, so a cancelled dialog has to return it to the
        // member being edited.
        select(r);
        return;
    }
    const Entry e = fromDialog();
    const bool head = e.cod == QLatin1String("1");
    const QString where = QStringLiteral("WHERE IDID=? AND ANUL=? AND ");
    const QString cap1 = table("Cap1.dbf");
    write([&] {
        writeLog(QStringLiteral("Modifica persoana "), oldName);
        Close();
        // Only a member who becomes head displaces another one. When the head's own record is
        // edited there is nobody to demote.
        if (storedCod != QLatin1String("1") && head) demoteHead(idid);
        // Through row 1000: out of the list, close the gap, open row n, back in at n.
        exec(QStringLiteral("UPDATE %1\nSET RAND=1000\n").arg(cap1) + where + QStringLiteral("RAND=?"), {idid, year(), r});
        exec(QStringLiteral("UPDATE %1\nSET RAND=RAND-1\n").arg(cap1) + where + QStringLiteral("RAND>? AND RAND<1000"),
             {idid, year(), r});
        exec(QStringLiteral("UPDATE %1\nSET RAND=RAND+1\n").arg(cap1) + where + QStringLiteral("RAND>=? AND RAND<1000"),
             {idid, year(), e.rand});
        // Builds "NUME=?, INIT=?" and so on from EntryColumns, so the marks follow the order of
        // Entry::values().
        QStringList sets;
        for (const QString& c : QString::fromLatin1(EntryColumns).split(QStringLiteral(", ")))
            sets << c + QStringLiteral("=?");
        exec(QStringLiteral("UPDATE %1\nSET RAND=?, %2\n").arg(cap1, sets.join(QStringLiteral(", "))) + where
                 + QStringLiteral("RAND=1000"),
             QVariantList{e.rand} + e.values() + QVariantList{idid, year()});
        if (head) CopyHeadToIdentification(idid);
    });
    refresh(head, e.rand);
}

void TMembersPage::DelOmBClick()
{
    sql::Query& cx = m_ev.Cx;
    const qint64 idid = m_ev.CurrentIdid();
    if (empty() || idid < 0) {
        m_ev.Routines().ShowError(QStringLiteral("Nu aveti ce sterge!"), SMDBGrid1);
        return;
    }
    const QString title = QStringLiteral("Stergere persoana");
    // The head can only be replaced, not deleted, so that the household keeps one. This is decided
    // by COD and not by the row number.
    if (cx.AsString(QStringLiteral("COD")) == QLatin1String("1")) {
        TErori::Instance().Mesaj(title, QStringLiteral("Nu puteti sterge Capul de gospodarie!"), TErori::mtError,
                                 TErori::mbOK);
        return;
    }
    // Row and name are taken while the query is open, as the write closes it before the statements
    // run.
    const int r = int(cx.AsInteger(QStringLiteral("RAND")));
    const QString name =
        FullName(cx.AsString(QStringLiteral("NUME")), cx.AsString(QStringLiteral("INIT")), cx.AsString(QStringLiteral("PRENUME")));
    if (TErori::Instance().Mesaj(title, QStringLiteral("Doriti sa stergeti pe ") + name + QStringLiteral("?"),
                                 TErori::mtConfirmation, TErori::mbYesNo)
        != TErori::mrYes)
        return;
    const QString cap1 = table("Cap1.dbf");
    write([&] {
        writeLog(QStringLiteral("Stergere persoana "), name);
        Close();
        // The deletion must come before the shift. With rows 1 to 5 and r = 3, row 3 goes and 4, 5
        // become 3, 4; shifted first, the old row 4 would become 3 and be deleted as well.
        exec(QStringLiteral("DELETE FROM %1\nWHERE IDID=? AND RAND=? AND ANUL=?").arg(cap1), {idid, r, year()});
        exec(QStringLiteral("UPDATE %1\nSET RAND=RAND-1\nWHERE IDID=? AND RAND>? AND ANUL=?").arg(cap1), {idid, r, year()});
    });
    // Selects the member above the deleted one. If there is no such row, select() falls back to
    // the first.
    refresh(false, r - 1);
}

void TMembersPage::Button1Click()
{
    // Registers the template's resource before SaveResource looks for it.
    initChapterListsResource();
    TForm1Routines& routines = m_ev.Routines();
    const QString model = routines.UniqueTempFile(QStringLiteral("RapC1"), QStringLiteral(".xlsx"));
    // Deletes the temporary template on every way out: a failed save, an error while printing or a
    // normal end.
    struct Remove {
        QString file;
        ~Remove() { QFile::remove(file); }
    } remove{model};
    if (!TForm1Routines::SaveResource(QStringLiteral("RapC1"), QStringLiteral("Model"), model)) return;
    // The two columns given with a function are put together from several fields of the row: the
    // full name and the land summary, in the same form as on the page.
    listprint::Print(m_ev, model, m_ev.Cx,
                     {{"NUMEAF", 68,
                       [](const sql::Query& q) {
                           return FullName(q.AsString(QStringLiteral("NUME")), q.AsString(QStringLiteral("INIT")),
                                           q.AsString(QStringLiteral("PRENUME")));
                       }},
                      {"SUPS", 250, [](const sql::Query& q) { return members::LandSummary(members::landOf(q)); }}});
    // The page goes back to its first member after printing. The memos are refreshed separately
    // because the grid sends no signal when that row was already current.
    if (!empty()) SMDBGrid1->selectRow(0);
    showCurrent();
}
