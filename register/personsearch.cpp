/*
 * Finds a household through one of its members. Execute copies the members of one year into a
 * temporary work table, opens the query Rx over it and runs the dialog until a row is chosen or
 * the window is closed. The check boxes rewrite the query's WHERE line, a title click its ORDER BY
 * line, and the text fields and lists set a row filter on the reopened query. The grid shows a
 * snapshot of Rx, so grid row n must stay record n+1. Busy keeps these refreshes from running
 * inside one another.
 */
#include "register/personsearch.h"
#include "platform/ui/distinctlists.h"

#include "platform/ui/personalcodeedit.h"
#include "platform/ui/progresswindow.h"
#include "platform/ui/messagewindow.h"
#include "core/routines.h"
#include "platform/sql/sql.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <optional>

namespace omfind {

namespace {

// The field name is used both to read the value from Rx and to build the ORDER BY of a title
// click, so it must be among the columns Execute selects.
struct Column {
    const char* field;
    const char* title;
};
// The grid's columns in order; a title click sorts by the column's field.
const Column Columns[] = {
    {"NUMEP", "Numele si prenume membru / Reprezentant"},
    {"NUMEG", "Cap gospodarie / Societatea"},
    {"LOCALIT", "Localitatea"},
    {"TIPRA", "TIP"},
    {"VOLUM", "Volum"},
    {"POZ", "Pozitia"},
    {"ROL", "ROL"},
    {"CNP", "CNP"},
    {"LOCDOM", "Localitatea de domiciliu"},
    {"ADRESA", "Adresa"},
};
constexpr int ColumnCount = int(sizeof(Columns) / sizeof(Columns[0]));

QString quoted(const QString& path)
{
    return sql::quotedTable(path);
}

} // namespace

// Holds a copy of the query's rows as text, with the record keys beside them, so painting the grid
// does not move the query's cursor.
class ResultModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // A closed query leaves the grid empty. The walk ends with the query at its end and the reset
    // drops the view's selection, so showRows calls setCurrentKey afterwards to restore both.
    void reload(sql::Query& q)
    {
        beginResetModel();
        m_rows.clear();
        m_keys.clear();
        if (q.Active()) {
            for (q.First(); !q.Eof(); q.Next()) {
                QStringList row;
                for (const Column& c : Columns)
                    row << q.AsString(QLatin1String(c.field));
                m_rows.push_back(row);
                m_keys.push_back(q.AsInteger(QStringLiteral("IDID")));
            }
        }
        endResetModel();
    }
    // Gives -1 for a row outside the list, which includes the row -1 of an invalid index.
    qint64 key(int row) const { return row >= 0 && row < int(m_keys.size()) ? m_keys[size_t(row)] : -1; }
    int rowOf(qint64 key) const
    {
        for (size_t i = 0; i < m_keys.size(); ++i)
            if (m_keys[i] == key) return int(i);
        return -1;
    }

    // A valid parent means a cell, and cells have no children in a flat table; Qt expects 0 there.
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : ColumnCount;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        return m_rows[size_t(index.row())].value(index.column());
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (role != Qt::DisplayRole || o != Qt::Horizontal || section < 0 || section >= ColumnCount)
            return {};
        return QString::fromLatin1(Columns[section].title);
    }

private:
    // m_rows and m_keys run in parallel: the same position in both describes one record, so they
    // are filled and cleared together.
    std::vector<QStringList> m_rows;
    std::vector<qint64> m_keys;
};

// A pattern ending in a star matches by prefix, another one only by equality, both case-sensitive.
// "POP*" accepts "POPESCU ION", while "POP" accepts just "POP".
bool Matches(const QString& value, const QString& pattern)
{
    if (pattern.endsWith(QLatin1Char('*')))
        return value.startsWith(pattern.chopped(1));
    return value == pattern;
}

// Fields holding only spaces count as blank, the same test accepts uses to skip a condition.
bool Filter::empty() const
{
    for (const QString* s : {&numeP, &rol, &cnp, &numeG, &strada, &nr, &locDom})
        if (!s->trimmed().isEmpty()) return false;
    return tip == 0;
}

// A row must meet all the conditions that are filled in. The text is compared as typed, spaces
// included: "POP " finds "POP ION" but not "POPESCU ION".
bool Filter::accepts(const sql::Query& row) const
{
    // Prefix fields get the star added here. The number and the locality are compared whole,
    // though a star typed at the end still works: "12" finds only 12, "12*" finds 12A too.
    auto ok = [&row](const QString& pattern, const char* field, bool prefix) {
        if (pattern.trimmed().isEmpty()) return true;
        const QString value = row.AsString(QLatin1String(field));
        return Matches(value, prefix ? pattern + QLatin1Char('*') : pattern);
    };
    return ok(numeP, "NUMEP", true) && ok(rol, "ROL", true) && ok(cnp, "CNP", true)
        && ok(numeG, "NUMEG", true) && ok(strada, "STRADA", true) && ok(nr, "NR", false)
        && ok(locDom, "LOCDOM", false)
        && (tip == 0 || row.AsInteger(QStringLiteral("TIPRA")) == tip);
}

// The widths of NUMEP and ADRESA equal the substr limits in InsertStatement (65 and 160); change
// them in both places. IDID must have room for the household key times 100 plus the member number.
QString CreateStatement(const QString& File)
{
    return QStringLiteral("CREATE TABLE ") + quoted(File)
         + QStringLiteral(" (IDID DECIMAL(10,0), LOCALIT CHAR(40), TIPRA DECIMAL(6,0), VOLUM DECIMAL(6,0), "
                          "POZ DECIMAL(6,0), ROL CHAR(9), COD CHAR(1), CNP CHAR(13), DECEDAT CHAR(2), "
                          "NUMEP CHAR(65), NUMEG CHAR(68), LOCDOM CHAR(40), ADRESA CHAR(160), "
                          "STRADA CHAR(32), NR CHAR(32))");
}

// Builds the copy for one volume type. The statement keeps two parameters for the caller to bind,
// first the year and then the type.
QString InsertStatement(const QString& File, const QString& DataDir, int Type)
{
    // Types 1 and 2 share the first set of name and address columns, types 3 and 4 have their own.
    // Type 3 thus reads NUME3, LOC3 and STRADA3; type 2 reads NUME1 and STRADA1 but LOC2, and type
    // 1 takes the volume's locality.
    const QString block = Type <= 2 ? QStringLiteral("1") : QString::number(Type);
    const QString holder = Type <= 2 ? QStringLiteral("I.NUME1") : QStringLiteral("I.NUME") + block;
    const QString locdom = Type == 1 ? QStringLiteral("V.LOCALIT")
                         : Type == 2 ? QStringLiteral("I.LOC2")
                                     : QStringLiteral("I.LOC") + block;
    const QString b = block;
    const QString adresa = QStringLiteral("substr('str.'||I.STRADA%1||' nr.'||I.NR%1||' bl.'||I.BLOC%1"
                                          "||' sc.'||I.SCARA%1||' et.'||I.ETAJ%1||' ap.'||I.APART%1, 1, 160)")
                               .arg(b);
    // The row key packs household and member into one number: household 123 with RAND 4 becomes
    // 12304, and MemoButClick divides by 100 to get 123 back. This holds while RAND stays between
    // 0 and 99.
    return QStringLiteral("INSERT INTO ") + quoted(File)
         + QStringLiteral(" (IDID, NUMEP, CNP, COD, DECEDAT, POZ, ROL, NUMEG, LOCDOM, ADRESA, LOCALIT, TIPRA, VOLUM, STRADA, NR)\n")
         + QStringLiteral("SELECT C.IDID*100+C.RAND, substr(C.NUME||' '||UPPER(C.PRENUME), 1, 65), C.CNP, C.COD, C.DECEDAT, "
                          "I.POZ, I.ROL, %1, %2, %3, V.LOCALIT, V.TIPRA, V.VOLUM, I.STRADA%4, I.NR%4\n")
               .arg(holder, locdom, adresa, b)
         + QStringLiteral("FROM ") + quoted(DataDir + QStringLiteral("/Cap1.dbf")) + QStringLiteral(" C, ")
         + quoted(DataDir + QStringLiteral("/Identificare.dbf")) + QStringLiteral(" I, ")
         + quoted(DataDir + QStringLiteral("/Volume.dbf")) + QStringLiteral(" V\n")
         + QStringLiteral("WHERE C.IDID=I.IDID AND I.IDVOL=V.IDVOL AND C.ANUL=? AND V.TIPRA=?");
}

} // namespace omfind

using omfind::ResultModel;

// Only builds and connects the widgets; the data and the list of localities come with each
// Execute.
TOmFind::TOmFind(TForm1Routines& Routines, QWidget* parent)
    : QDialog(parent), m_routines(Routines)
{
    setObjectName(QStringLiteral("OmFind"));
    setWindowTitle(QStringLiteral("Cautare"));
    resize(1300, 600);

    auto* header = new QLabel(QStringLiteral("Cautare pozitie dupa membri"), this);
    QFont f = header->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 3);
    header->setFont(f);

    // Makes a field that turns typed text into capitals, since the matching is case-sensitive.
    // setText does not emit textEdited, so the handler does not call itself, but it does move the
    // cursor to the end, hence the saved position.
    auto upper = [this](const char* name, int maxLen) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        if (maxLen > 0) e->setMaxLength(maxLen);
        connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
            const int pos = e->cursorPosition();
            const QString up = t.toUpper();
            if (up != t) {
                e->setText(up);
                e->setCursorPosition(pos);
            }
        });
        return e;
    };

    TipRAC = new QComboBox(this);
    TipRAC->setObjectName(QStringLiteral("TipRAC"));
    // The order matters: reopen uses the index as the type, so index 0 means any type and index 3
    // means type 3.
    TipRAC->addItems({QStringLiteral("* indiferent *"), QStringLiteral("1"), QStringLiteral("2"),
                      QStringLiteral("3"), QStringLiteral("4")});
    NumeP = upper("NumeP", 70);
    ROL = new QLineEdit(this);
    ROL->setObjectName(QStringLiteral("ROL"));
    ROL->setMaxLength(9);
    CNP = new TCNPEdit(this);
    CNP->setObjectName(QStringLiteral("CNP"));
    NumeG = upper("NumeG", 70);
    LocDom = new QComboBox(this);
    LocDom->setObjectName(QStringLiteral("LocDom"));
    Strada = upper("Strada", 0);
    Nr = upper("Nr", 0);
    MemoBut = new QPushButton(QStringLiteral("&Am ales"), this);
    MemoBut->setObjectName(QStringLiteral("MemoBut"));
    // A focused auto-default button takes Enter as a click. Without it the key reaches
    // keyPressEvent, which moves to the next field.
    MemoBut->setAutoDefault(false);
    DoarCapi = new QCheckBox(QStringLiteral("Afiseaza numai capii de gospodarie"), this);
    DoarCapi->setObjectName(QStringLiteral("DoarCapi"));
    SiDecedati = new QCheckBox(QStringLiteral("Afiseaza si persoanele decedate"), this);
    SiDecedati->setObjectName(QStringLiteral("SiDecedati"));
    LiniiAfisate = new QLabel(QStringLiteral("0"), this);
    LiniiAfisate->setObjectName(QStringLiteral("LiniiAfisate"));

    m_model = new ResultModel(this);
    SMDBGrid3 = new QTableView(this);
    SMDBGrid3->setObjectName(QStringLiteral("SMDBGrid3"));
    SMDBGrid3->setModel(m_model);
    SMDBGrid3->setSelectionBehavior(QAbstractItemView::SelectRows);
    SMDBGrid3->setSelectionMode(QAbstractItemView::SingleSelection);
    SMDBGrid3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SMDBGrid3->verticalHeader()->setDefaultSectionSize(20);
    SMDBGrid3->verticalHeader()->hide();
    SMDBGrid3->horizontalHeader()->setSectionsClickable(true);

    auto* filters = new QGridLayout;
    auto labelled = [this, filters](int col, const char* text, QWidget* w) {
        filters->addWidget(new QLabel(QString::fromUtf8(text), this), 0, col);
        filters->addWidget(w, 1, col);
    };
    labelled(0, "TIP", TipRAC);
    labelled(1, "Nume si prenume membru", NumeP);
    labelled(2, "ROL unic", ROL);
    labelled(3, "C.N.P.", CNP);
    labelled(4, "Cap gosp. / Societatea", NumeG);
    labelled(5, "Localitatea de domiciliu", LocDom);
    labelled(6, "Strada", Strada);
    labelled(7, "Numarul", Nr);
    filters->addWidget(MemoBut, 1, 8);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(DoarCapi);
    bottom->addWidget(SiDecedati);
    bottom->addStretch();
    bottom->addWidget(new QLabel(QStringLiteral("Total afisati :"), this));
    bottom->addWidget(LiniiAfisate);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(header);
    layout->addLayout(filters);
    layout->addWidget(SMDBGrid3, 1);
    layout->addLayout(bottom);

    // Tab order as the filters stand.
    QWidget* order[] = {TipRAC, NumeP, ROL, CNP, NumeG, LocDom, Strada, Nr, MemoBut, DoarCapi, SiDecedati};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The check boxes change the SQL and go to Filtrare; the fields and lists below change only
    // the row filter and go to FiltruRapid.
    connect(DoarCapi, &QCheckBox::clicked, this, [this] { Filtrare(); });
    connect(SiDecedati, &QCheckBox::clicked, this, [this] { Filtrare(); });
    // The cast gives the braced list a single element type, which the loop needs to compile.
    for (QLineEdit* e : {NumeP, ROL, static_cast<QLineEdit*>(CNP), NumeG, Strada, Nr})
        connect(e, &QLineEdit::textChanged, this, [this] { FiltruRapid(); });
    connect(TipRAC, &QComboBox::currentIndexChanged, this, [this] { FiltruRapid(); });
    connect(LocDom, &QComboBox::currentIndexChanged, this, [this] { FiltruRapid(); });
    connect(MemoBut, &QPushButton::clicked, this, &TOmFind::MemoButClick);
    connect(SMDBGrid3, &QTableView::doubleClicked, this, [this] { MemoButClick(); });
    connect(SMDBGrid3->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TOmFind::SMDBGrid3TitleClick);
    // The grid and the locality list are watched so that eventFilter can take Enter there as the
    // choice of the current row.
    SMDBGrid3->installEventFilter(this);
    LocDom->installEventFilter(this);
}

TOmFind::~TOmFind() = default;

QString TOmFind::ErrorFile() const
{
    return m_routines.ProgDir + QStringLiteral("/RAError.txt");
}

// Runs one search from start to end and returns true when a choice has filled FoundLocalit. The
// results are cleared first, so a cancelled search does not hand back the previous one.
bool TOmFind::Execute()
{
    FoundLocalit.clear();
    FoundPoz.clear();
    FoundVolum.clear();
    FoundPerson.clear();
    FoundHousehold.clear();
    FoundTipRA = QStringLiteral("0");
    FoundIdid = -1;

    TableFile = m_routines.UniqueTempFile(QStringLiteral("FindTmp"), QStringLiteral(".dbf"));
    if (TableFile.isEmpty()) {
        TErori::Instance().Mesaj(QStringLiteral("Cautare persoana"),
                                 QStringLiteral("Nu pot scrie in ") + m_routines.ProgDir + QStringLiteral("!"),
                                 TErori::mtError, TErori::mbOK);
        return false;
    }
    // Whatever way this ends, the query is closed and the work table goes.
    struct Cleanup {
        TOmFind* f;
        ~Cleanup()
        {
            f->m_model->reload(f->Rx);   // empties the grid: the query is closed first
            TForm1Routines::DropWorkTable(f->TableFile);
            // An empty name tells Filtrare and FiltruRapid that no search is open.
            f->TableFile.clear();
        }
    } cleanup{this};

    {
        std::optional<TContorScope> progress;
        progress.emplace(&TContor::Instance(), QStringLiteral("Creez lista..."), 4);
        // Rebuilding the locality list emits change signals, and Busy stops them from starting a
        // refresh. Unbusy lowers it on an early return or an exception too.
        ++Busy;
        struct Unbusy {
            int& b;
            ~Unbusy() { --b; }
        } unbusy{Busy};
        if (!build()) {
            Rx.Close();
            return false;
        }
        Rx.Close();
        Rx.SQL.clear();
        Rx.Params.clear();
        // The five entries have fixed places: 0 and 1 the columns, 2 the FROM, 3 the WHERE, 4 the
        // ORDER BY. Filtrare overwrites entry 3 and SMDBGrid3TitleClick entry 4, so adding or
        // joining lines here means changing those indexes.
        Rx.SQL << QStringLiteral("SELECT IDID, LOCALIT, TIPRA, VOLUM, POZ, ROL, COD,")
               << QStringLiteral("CNP, DECEDAT, NUMEP, NUMEG, LOCDOM, ADRESA, UPPER(STRADA) AS STRADA, NR")
               << QStringLiteral("FROM ") + sql::quotedTable(TableFile)
               << QStringLiteral("WHERE DECEDAT='NU'")
               << QStringLiteral("ORDER BY NUMEP");
        Rx.Open();
    }
    // Must stay outside the block above: with Busy still raised both calls would only note a
    // pending refresh. Filtrare replaces the opening WHERE with what the check boxes say.
    Filtrare();
    FiltruRapid();

    exec();

    // Closed before Cleanup drops the work table the query reads from.
    Rx.Close();
    Rx.SQL.clear();
    return !FoundLocalit.isEmpty();
}

// Creates the work table, fills it type by type and then lists the localities found in it. It
// stops at the first step that fails, after runStep has told the user.
bool TOmFind::build()
{
    if (!runStep(omfind::CreateStatement(TableFile), {})) return false;
    const QString year = YearSource ? YearSource() : QString();
    // A missing YearSource or text that is not a number gives 0, so the copy then looks for year
    // 0.
    const qint64 y = year.trimmed().toLongLong();
    for (int type = 1; type <= 4; ++type) {
        if (!runStep(omfind::InsertStatement(TableFile, m_routines.DataDir, type), {y, type}))
            return false;
        TContor::Instance().Step();
    }
    LocDom->clear();
    // Added first so that it takes index 0, which reopen reads as no locality condition.
    LocDom->addItem(QStringLiteral(" * indiferent *"));
    ui::FillDistinct(LocDom, TableFile, QStringLiteral("LOCDOM"));
    return true;
}

// Turns an exception from the database into a message and false. The failed statement replaces the
// contents of the error file, without its parameter values; the message appears even if that file
// cannot be opened.
bool TOmFind::runStep(const QString& statement, const QVariantList& params)
{
    try {
        sql::Database::instance().exec(statement, params);
        return true;
    } catch (const std::exception&) {
        QFile out(ErrorFile());
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(statement.toUtf8());
        TErori::Instance().Mesaj(QStringLiteral("Cautare om"),
                                 QStringLiteral("Nu aveti oameni in anul selectat!\rVerificati ")
                                     + ErrorFile() + QStringLiteral(" !"),
                                 TErori::mtError, TErori::mbOK);
        return false;
    }
}

qint64 TOmFind::currentKey() const
{
    return m_model->key(SMDBGrid3->currentIndex().row());
}

// Selects the row with this key, or the first row when the key is -1 or no longer listed, and does
// nothing on an empty grid. Records count from 1, so grid row 0 is record 1.
void TOmFind::setCurrentKey(qint64 key)
{
    int row = key >= 0 ? m_model->rowOf(key) : -1;
    if (row < 0 && m_model->rowCount() > 0 && key < 0) row = 0;
    if (row < 0 && m_model->rowCount() > 0) row = 0;
    if (row >= 0) {
        SMDBGrid3->setCurrentIndex(m_model->index(row, 0));
        SMDBGrid3->selectRow(row);
        Rx.SetRecNo(row + 1);
    }
}

// Call it after reopen: it copies the reopened query into the grid and then goes back to the
// record that was current before, if it is still there.
void TOmFind::showRows(qint64 keepIdid)
{
    m_model->reload(Rx);
    // Every title and value whole: the columns scroll sideways when they need more room.
    SMDBGrid3->resizeColumnsToContents();
    setCurrentKey(keepIdid);
    LiniiAfisate->setText(QString::number(Rx.Active() ? Rx.RecordCount() : 0));
}

// Runs the SQL as it now stands and sets the row filter afresh from the widgets. Callers read
// currentKey beforehand, raise Busy around it and call showRows after it.
void TOmFind::reopen()
{
    Rx.Close();
    Rx.Open();
    omfind::Filter f;
    f.numeP = NumeP->text();
    f.rol = ROL->text();
    f.cnp = CNP->text();
    f.numeG = NumeG->text();
    f.strada = Strada->text();
    f.nr = Nr->text();
    f.locDom = LocDom->currentIndex() > 0 ? LocDom->currentText() : QString();
    f.tip = TipRAC->currentIndex() > 0 ? TipRAC->currentIndex() : 0;
    // The lambda holds its own copy of the filter, because f is gone once this method returns.
    if (f.empty())
        Rx.ClearFilter();
    else
        Rx.SetFilter([f](const sql::Query& row) { return f.accepts(row); });
}

void TOmFind::Filtrare()
{
    // The size test also protects the write to entry 3 below, since the SQL is empty between
    // searches.
    if (TableFile.isEmpty() || Rx.SQL.size() < 5) return;   // closed: only the box changes
    if (Busy > 0) {
        // A call that arrives during a refresh is only noted; the running loop then goes round
        // once more and reads the check boxes again, so the last state wins.
        m_pendingFilter = true;
        return;
    }
    ++Busy;
    do {
        m_pendingFilter = false;
        const qint64 key = currentKey();
        QStringList conds;
        if (!SiDecedati->isChecked()) conds << QStringLiteral("(DECEDAT<>'DA')");
        if (DoarCapi->isChecked()) conds << QStringLiteral("(COD='1')");
        // With no condition a single space holds the place, so that ORDER BY stays at entry 4.
        Rx.SQL[3] = conds.isEmpty() ? QStringLiteral(" ")
                                    : QStringLiteral("WHERE ") + TForm1Routines::AndJoin(conds.join(QString()));
        reopen();
        showRows(key);
    } while (m_pendingFilter);
    --Busy;
}

// Refreshes after a change in a field or list. It leaves the SQL alone, and so keeps the sort
// order and the check box conditions; calls made meanwhile are noted as in Filtrare.
void TOmFind::FiltruRapid()
{
    if (TableFile.isEmpty() || !Rx.Active()) return;
    if (Busy > 0) {
        m_pendingQuick = true;
        return;
    }
    ++Busy;
    do {
        m_pendingQuick = false;
        const qint64 key = currentKey();
        reopen();
        showRows(key);
    } while (m_pendingQuick);
    --Busy;
}

// Clicks made during a refresh are dropped, not remembered. The chosen order survives later
// filtering, as Filtrare replaces only the WHERE entry, and lasts until Execute writes the SQL
// anew.
void TOmFind::SMDBGrid3TitleClick(int Column)
{
    if (Busy > 0 || !Rx.Active() || Column < 0 || Column >= omfind::ColumnCount) return;
    ++Busy;
    const qint64 key = currentKey();
    Rx.SQL[4] = QStringLiteral("ORDER BY ") + QLatin1String(omfind::Columns[Column].field);
    reopen();
    showRows(key);
    --Busy;
}

void TOmFind::MemoButClick()
{
    const int row = SMDBGrid3->currentIndex().row();
    if (!Rx.Active() || m_model->rowCount() == 0 || row < 0) {
        m_routines.ShowError(QStringLiteral("Nu ati ales nimic!"), SMDBGrid3);
        return;
    }
    // Clicking or moving in the grid does not move Rx, so the query is placed on the chosen row
    // before its fields are read.
    Rx.SetRecNo(row + 1);
    FoundLocalit = Rx.AsString(QStringLiteral("LOCALIT"));
    FoundPoz = Rx.AsString(QStringLiteral("POZ"));
    FoundVolum = Rx.AsString(QStringLiteral("VOLUM"));
    FoundTipRA = Rx.AsString(QStringLiteral("TIPRA"));
    FoundPerson = Rx.AsString(QStringLiteral("NUMEP"));
    FoundHousehold = Rx.AsString(QStringLiteral("NUMEG"));
    // Drops the member number from the packed key: 12304 / 100 gives household 123.
    FoundIdid = Rx.AsInteger(QStringLiteral("IDID")) / 100;
    accept();
}

// Returning true ends the key's handling, so Enter here chooses the row and does not also move the
// focus.
bool TOmFind::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
            && (watched == SMDBGrid3 || watched == LocDom)) {
            MemoButClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Enter moves to the next field where QDialog would press a default button. Other keys keep the
// dialog's handling, so Escape still closes it without a choice.
void TOmFind::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}
