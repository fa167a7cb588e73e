/*
 * Lets the operator enter, edit and look up lease and concession contracts, with the area, period
 * and table helpers the dialogs share. TAddContract holds one contract: LoadContract or the
 * new-contract part of Execute fills it, and MemoButClick checks it and sets Saved without writing
 * the contract rows. For the parcel it opens TSelParc, which lists the lessor's parcels from an
 * open query and leaves the choice in its own members and fields. TSelCon only asks for search
 * terms. Areas are compared as whole ten-thousandths of a hectare, and the date fields update one
 * another under the m_setting counter.
 */
#include "register/contractdialog.h"
#include "platform/ui/memoedit.h"

#include "core/constants.h"
#include "platform/ui/dialogparts.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/numericedit.h"
#include "core/routines.h"
#include "core/settings.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include "platform/ui/dateedit.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

namespace contracts {

// Turns whole ten-thousandths of a hectare into text with four decimals: 12345 gives 1.2345.
QString AreaText(qint64 TenThousandths)
{
    return QString::number(double(TenThousandths) / 10000.0, 'f', 4);
}

// The reverse of AreaText: 1.2345 gives 12345. Rounding is needed because the product of a decimal
// fraction and 10000 can fall just below the whole number, and a plain cast would then lose one
// unit.
qint64 AreaOf(const QString& Text)
{
    return std::llround(TNumericBase::ValueOf(Text.trimmed()) * 10000.0);
}

int DurationYears(const QDate& First, const QDate& Last)
{
    if (!First.isValid() || !Last.isValid()) return 0;
    return int(std::max<qint64>(0, (First.daysTo(Last) + 1) / 365));
}

// Gives the last day of a period of whole years: 15.03.2024 with 5 years ends on 14.03.2029. With
// 0 years the result is the day before First.
QDate PeriodEnd(const QDate& First, int Years)
{
    return First.addMonths(Years * 12).addDays(-1);
}

// Codes outside 1 to 11 give an empty name, including the 0 that ClearParcel stores, so the table
// is not read out of its range.
QString CategoryName(qint64 Categ)
{
    return Categ >= 1 && Categ <= 11 ? LandCategoryNames[int(Categ)] : QString();
}

TextRowsModel::TextRowsModel(QStringList Headers, QObject* parent)
    : QAbstractTableModel(parent), m_headers(std::move(Headers))
{
}

// Replaces all rows at once. A model reset also drops the view's current row and selection, so a
// caller that wants a row selected has to select it again.
void TextRowsModel::reset(std::vector<QStringList> Rows)
{
    beginResetModel();
    m_rows = std::move(Rows);
    endResetModel();
}

// A valid parent would ask for the children of a cell; a flat table has none, hence 0.
int TextRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TextRowsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

// The row must come from an index of this model. A row with fewer texts than there are headers
// shows empty cells, because value returns an empty string past the end.
QVariant TextRowsModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return m_rows[size_t(index.row())].value(index.column());
}

QVariant TextRowsModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole || o != Qt::Horizontal) return {};
    return m_headers.value(section);
}

namespace {

QTableView* listGrid(QWidget* parent, const char* name, QAbstractItemModel* model)
{
    auto* g = new QTableView(parent);
    g->setObjectName(QLatin1String(name));
    g->setModel(model);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(20);
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

QLabel* valueLabel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setFrameShape(QFrame::StyledPanel);
    l->setMinimumWidth(90);
    return l;
}

QPushButton* pushButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

// Besides naming the field, this keeps dates before 01.01.1900 out of the contract dialog.
QDateEdit* datePicker(QWidget* parent, const char* name)
{
    auto* d = new ui::DateEdit(parent);
    d->setObjectName(QLatin1String(name));
    d->setMinimumDate(QDate(1900, 1, 1));
    return d;
}

// A day number of the settings file (days since 30.12.1899), or an invalid date.
QDate fromDayNumber(qint64 Days)
{
    // Day 1 is 31.12.1899 and day 45000 is 15.03.2023.
    return QDate(1899, 12, 30).addDays(Days);
}

// The reverse of fromDayNumber; Execute writes the dates of the last new contract in this form.
QString dayNumberText(const QDate& Date)
{
    return QString::number(QDate(1899, 12, 30).daysTo(Date));
}

// A command of a dialog: an engine failure is shown to the operator and the dialog stays.
template <class Work>
void guard(const QWidget* dialog, Work work)
{
    // The button handlers go through here because an exception must not escape from a slot into
    // Qt's event loop. Only types derived from std::exception are caught.
    try {
        work();
    } catch (const std::exception& e) {
        TErori::Instance().Mesaj(dialog->windowTitle(), dialogparts::errorText(e), TErori::mtError, TErori::mbOK);
    }
}

QString tableOf(const QString& dataDir, bool lease)
{
    return dialogparts::quotedTable(dataDir, lease ? "Cap15A.dbf" : "Cap15B.dbf");
}

} // namespace

} // namespace contracts

using contracts::AreaText;

// ---------------------------------------------------------------- parcel picker

TSelParc::TSelParc(TForm1Routines& Routines, QWidget* parent) : QDialog(parent), m_routines(Routines)
{
    setObjectName(QStringLiteral("SelParc"));
    setWindowTitle(QStringLiteral("Alegeti o parcela"));
    auto* root = new QVBoxLayout(this);
    TitluL = new QLabel(this);
    TitluL->setObjectName(QStringLiteral("TitluL"));
    root->addWidget(TitluL);
    m_model = new contracts::TextRowsModel(
        {QStringLiteral("Rand"), QStringLiteral("Numar cadastral"), QStringLiteral("Bloc fizic"),
         QStringLiteral("Tarla\nDenumire"), QStringLiteral("Tarla\nNumar"), QStringLiteral("Numar Parcela"),
         QStringLiteral("Suprafata (ha)"), QStringLiteral("Categoria")},
        this);
    Grid = contracts::listGrid(this, "Grid", m_model);
    Grid->installEventFilter(this);
    // Keeps the query on the record that the grid shows as current. Grid rows count from 0 and
    // records from 1, so row 4 is record 5. The record has to move before afterMove, which reads
    // its fields from the query.
    connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
        if (Qx.Active() && i.isValid() && i.row() + 1 != Qx.RecNo()) Qx.SetRecNo(i.row() + 1);
        afterMove();
    });
    connect(Grid, &QTableView::doubleClicked, this, [this] { contracts::guard(this, [this] { AlegeClick(); }); });
    root->addWidget(Grid, 1);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Numar parcela"), this), 0, 0);
    NrParcFind = new QLineEdit(this);
    NrParcFind->setObjectName(QStringLiteral("NrParcFind"));
    NrParcFind->setMaxLength(32);
    dialogparts::keepUpperCase(NrParcFind);
    connect(NrParcFind, &QLineEdit::textChanged, this, [this] { NrParcFindChange(); });
    fields->addWidget(NrParcFind, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Suprafata contractata (ha):"), this), 1, 0);
    Supraf = new TNumericF(this);
    Supraf->setObjectName(QStringLiteral("Supraf"));
    Supraf->MaskInt = 8;
    Supraf->MaskZec = 4;
    fields->addWidget(Supraf, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("Bloc fizic"), this), 2, 0);
    BlocFE = new QLineEdit(this);
    BlocFE->setObjectName(QStringLiteral("BlocFE"));
    BlocFE->setMaxLength(20);
    fields->addWidget(BlocFE, 2, 1);
    root->addLayout(fields);
    // The event filter sees Enter in these fields before the dialog does and moves the focus
    // instead.
    for (QWidget* w : {static_cast<QWidget*>(NrParcFind), static_cast<QWidget*>(Supraf), static_cast<QWidget*>(BlocFE)})
        w->installEventFilter(this);

    dialogparts::addButtonRow(this, root, AlegeBut, QStringLiteral("&Am ales"), CloseBut, QStringLiteral("&Renunt"));
    AlegeBut->setObjectName(QStringLiteral("AlegeBut"));
    AlegeBut->setAutoDefault(false);
    CloseBut->setAutoDefault(false);
    connect(AlegeBut, &QPushButton::clicked, this, [this] { contracts::guard(this, [this] { AlegeClick(); }); });
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
    resize(760, 420);
}

TSelParc::~TSelParc() = default;

// Gives the full area of the current parcel in ten-thousandths of a hectare, or -1 when no parcel
// is current. Callers test for a negative value, since 0 can be a stored area.
qint64 TSelParc::CurrentArea() const
{
    if (!Qx.Active() || Qx.Eof() || Qx.RecordCount() == 0) return -1;
    return Qx.AsInteger(QStringLiteral("SUPRAF"));
}

// Copies the records of the query, as filtered, to the grid and then restores the position. The
// loop leaves the query at its end, so the record number is saved before it.
void TSelParc::showRows()
{
    std::vector<QStringList> rows;
    const int at = Qx.RecNo();
    for (Qx.First(); !Qx.Eof(); Qx.Next())
        rows.push_back({Qx.AsString(QStringLiteral("RAND")), Qx.AsString(QStringLiteral("NRCAD")),
                        Qx.AsString(QStringLiteral("BLOCF")), Qx.AsString(QStringLiteral("TARLA")),
                        Qx.AsString(QStringLiteral("NRTARLA")), Qx.AsString(QStringLiteral("NRPARC")),
                        AreaText(Qx.AsInteger(QStringLiteral("SUPRAF"))),
                        contracts::CategoryName(Qx.AsInteger(QStringLiteral("CATEG")))});
    m_model->reset(std::move(rows));
    if (Qx.RecordCount() > 0) {
        // The old position is cut to the new count: record 7 becomes 3 when a filter leaves three
        // rows, and 0 becomes 1. The record is set before the grid row, so the selection handler
        // finds both already equal.
        Qx.SetRecNo(at > 0 ? std::min(at, Qx.RecordCount()) : 1);
        Grid->selectRow(Qx.RecNo() - 1);
    }
    afterMove();
}

// Loads the area and block fields from the current parcel and proposes its whole area. Moving to
// another row therefore replaces what was typed in them. Without a parcel both fields are disabled
// and reset.
void TSelParc::afterMove()
{
    const qint64 area = CurrentArea();
    Supraf->setEnabled(area >= 0);
    BlocFE->setEnabled(area >= 0);
    if (area < 0) {
        Supraf->setText(QStringLiteral("0"));
        BlocFE->clear();
        return;
    }
    Supraf->setText(AreaText(area));
    BlocFE->setText(Qx.AsString(QStringLiteral("BLOCF")));
}

// Filters the list while the operator types, keeping the parcels whose number starts with the
// text: 12 keeps 12 and 125 but not 312. A blank text removes the filter.
void TSelParc::NrParcFindChange()
{
    if (!Qx.Active()) return;
    const QString typed = NrParcFind->text();
    if (typed.trimmed().isEmpty())
        Qx.ClearFilter();
    else
        Qx.SetFilter([typed](const sql::Query& q) { return q.AsString(QStringLiteral("NRPARC")).startsWith(typed); });
    showRows();
}

// Lists the household's parcels for the given year and waits for a choice. After true, the caller
// reads the Chosen members together with the BlocFE and Supraf fields, which may differ from the
// stored parcel.
bool TSelParc::Execute(qint64 HouseholdId, const QString& HouseholdName, const QString& Year)
{
    Chosen = false;
    HouseholdIdText = QString::number(HouseholdId);
    YearText = Year;
    TitluL->setText(HouseholdName);
    Qx.Close();
    // IFNULL counts a missing part of the area as zero; without it one null would make the whole
    // sum null.
    Qx.SQL = {QStringLiteral("SELECT RAND, BLOCF, NRCAD, TARLA, NRTARLA, NRPARC, CATEG,"),
              QStringLiteral("IFNULL(SUPIN, 0) + IFNULL(SUPEX, 0) AS SUPRAF"),
              QStringLiteral("FROM ") + dialogparts::quotedTable(m_routines.DataDir, "Cap2B.dbf"),
              QStringLiteral("WHERE IDID=? AND ANUL=?"), QStringLiteral("AND INLOC=?"), QStringLiteral("ORDER BY RAND")};
    // The areas are square metres: in hectares they are exact ten-thousandths.
    Qx.Params = {HouseholdId, Year.toLongLong(), QStringLiteral("DA")};
    Qx.Open();
    {
        // Signals are blocked because clearing the search text would fill the grid once more;
        // showRows below does it.
        const QSignalBlocker block(NrParcFind);
        NrParcFind->clear();
    }
    showRows();
    Grid->setFocus();
    exec();
    Qx.Close();
    Qx.SQL.clear();
    Qx.Params.clear();
    // Empties the grid without touching BlocFE and Supraf: a reset of the selection model sends no
    // signals, so afterMove does not run. ParcelaBClick depends on this, as it reads both fields
    // after Execute has returned.
    m_model->reset({});
    return Chosen;
}

// Checks the chosen area and block, offers to store a changed block, and keeps the parcel's data
// before closing. Each refusal returns with the dialog still open.
void TSelParc::AlegeClick()
{
    TErori& msg = TErori::Instance();
    const qint64 parcel = CurrentArea();
    if (parcel < 0) {
        msg.Mesaj(QStringLiteral("Alegere Parcela"), QStringLiteral("Nu aveti ce alege!"), TErori::mtError, TErori::mbOK);
        return;
    }
    const qint64 area = contracts::AreaOf(Supraf->text());
    if (area == 0) {
        m_routines.ShowError(QStringLiteral("Nu ati trecut Suprafata!"), Supraf);
        return;
    }
    // Both sides are whole ten-thousandths, so the comparison is exact: for a parcel of 12500, an
    // entry of 1.2501 becomes 12501 and is refused, while 1.25 passes. The message prints the
    // limit without trailing zeros, here as 1.25.
    if (area > parcel) {
        m_routines.ShowError(QStringLiteral("Suprafata contractata nu poate fi mai mare decat ")
                                 + QString::number(double(parcel) / 10000.0, 'g', 15) + QStringLiteral(" ha !"),
                             Supraf);
        return;
    }
    BlocFE->setText(TForm1Routines::CleanText(BlocFE->text()));
    if (BlocFE->text().isEmpty()) {
        m_routines.ShowError(QStringLiteral("Nu ati trecut Blocul fizic!"), BlocFE);
        return;
    }
    const QString stored = Qx.AsString(QStringLiteral("BLOCF"));
    // A block that differs from the stored one needs an answer. Yes writes it to the parcel's row,
    // identified by household, year and RAND; No puts the stored block back and goes on; another
    // answer returns to the dialog with nothing chosen.
    if (BlocFE->text() != stored) {
        const quint16 answer = msg.Mesaj(QStringLiteral("Modificare Bloc fizic"),
                                         QStringLiteral("Doriti sa modificati Blocul fizic?"), TErori::mtConfirmation,
                                         TErori::mbYesNo);
        if (answer == TErori::mrYes)
            sql::Database::instance().exec(
                QStringLiteral("UPDATE %1\nSET BLOCF=?\nWHERE IDID=? AND ANUL=? AND RAND=?")
                    .arg(dialogparts::quotedTable(m_routines.DataDir, "Cap2b.dbf")),
                {BlocFE->text(), HouseholdIdText.toLongLong(), YearText.toLongLong(), Qx.AsInteger(QStringLiteral("RAND"))});
        else if (answer == TErori::mrNo)
            BlocFE->setText(stored);
        else
            return;
    }
    // The values are copied out of the query here because Execute closes it before the caller can
    // read them.
    ChosenTarla = Qx.AsString(QStringLiteral("TARLA"));
    ChosenNrTarla = Qx.AsString(QStringLiteral("NRTARLA"));
    ChosenNrParc = Qx.AsString(QStringLiteral("NRPARC"));
    ChosenCateg = Qx.AsInteger(QStringLiteral("CATEG"));
    Chosen = true;
    accept();
}

bool TSelParc::eventFilter(QObject* Watched, QEvent* Event)
{
    // Enter on the grid chooses the parcel and in a field moves to the next one. Returning true
    // stops the key there, so the dialog does not handle it a second time.
    if (dialogparts::isPlainEnter(Event)) {
        if (Watched == Grid)
            contracts::guard(this, [this] { AlegeClick(); });
        else
            focusNextChild();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------- search prompt

TSelCon::TSelCon(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SelCon"));
    setWindowTitle(QStringLiteral("Cautare Contract"));
    auto* root = new QVBoxLayout(this);
    root->addWidget(new QLabel(QStringLiteral("Numarul Contractului"), this));
    NrConE = new QLineEdit(this);
    NrConE->setObjectName(QStringLiteral("NrCon"));
    NrConE->setMaxLength(24);
    root->addWidget(NrConE);
    root->addWidget(new QLabel(QStringLiteral("Bloc fizic"), this));
    BlocFE = new QLineEdit(this);
    BlocFE->setObjectName(QStringLiteral("BlocF"));
    BlocFE->setMaxLength(20);
    dialogparts::keepUpperCase(BlocFE);
    root->addWidget(BlocFE);
    for (QLineEdit* e : {NrConE, BlocFE}) e->installEventFilter(this);
    dialogparts::addButtonRow(this, root, CautaBut, QStringLiteral("&Cauta"), CloseBut, QStringLiteral("&Renunt"));
    CautaBut->setAutoDefault(false);
    CloseBut->setAutoDefault(false);
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
    // Both texts are cleaned before the dialog closes, so after a true result NrCon and BlocF
    // return the cleaned values. Either one may be empty; this dialog does not require an entry.
    connect(CautaBut, &QPushButton::clicked, this, [this] {
        NrConE->setText(TForm1Routines::CleanText(NrConE->text()));
        BlocFE->setText(TForm1Routines::CleanText(BlocFE->text()));
        Accepted = true;
        accept();
    });
}

// The fields keep the texts of the previous search, while Accepted is reset so that closing the
// dialog in another way returns false.
bool TSelCon::Execute()
{
    NrConE->setFocus();
    Accepted = false;
    exec();
    return Accepted;
}

QString TSelCon::NrCon() const
{
    return NrConE->text();
}

QString TSelCon::BlocF() const
{
    return BlocFE->text();
}

bool TSelCon::eventFilter(QObject* Watched, QEvent* Event)
{
    if (dialogparts::isPlainEnter(Event)) {
        // From the last field Enter goes straight to the search button, so a second Enter can
        // start the search.
        if (Watched == BlocFE)
            CautaBut->setFocus();
        else
            focusNextChild();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------- contract dialog

TAddContract::TAddContract(TForm1Routines& Routines, TForm1Settings& Settings, QWidget* parent)
    : QDialog(parent), m_routines(Routines), m_settings(Settings)
{
    setObjectName(QStringLiteral("AddContract"));
    SelParc = new TSelParc(Routines, this);
    auto* root = new QVBoxLayout(this);
    TitluL = new QLabel(this);
    TitluL->setObjectName(QStringLiteral("TitluL"));
    QFont f = TitluL->font();
    f.setBold(true);
    TitluL->setFont(f);
    root->addWidget(TitluL);

    // Makes one party's name field and stores it through the reference in the member. The list
    // offers the household's names, but another name can be typed, and NoInsert keeps typed names
    // out of the list. The filter sits on the inner line edit, because that is where the keys
    // arrive.
    auto party = [this](const char* comboName, QComboBox*& combo) {
        combo = new QComboBox(this);
        combo->setObjectName(QLatin1String(comboName));
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->lineEdit()->setMaxLength(240);
        dialogparts::keepUpperCase(combo->lineEdit());
        combo->lineEdit()->installEventFilter(this);
        combo->setMinimumWidth(320);
    };
    party("ArendatorE", ArendatorE);
    party("ArendasE", ArendasE);
    ArendatorB = contracts::pushButton(this, "ArendatorB", QStringLiteral("Arendator"));
    ArendasB = contracts::pushButton(this, "ArendasB", QStringLiteral("Arendas"));
    ArendatorL = contracts::valueLabel(this, "ArendatorL");
    ArendasL = contracts::valueLabel(this, "ArendasL");
    auto* parties = new QGridLayout;
    parties->addWidget(ArendatorB, 0, 0);
    parties->addWidget(ArendatorE, 0, 1);
    parties->addWidget(new QLabel(QStringLiteral("Gospodaria:"), this), 0, 2);
    parties->addWidget(ArendatorL, 0, 3);
    parties->addWidget(ArendasB, 1, 0);
    parties->addWidget(ArendasE, 1, 1);
    parties->addWidget(new QLabel(QStringLiteral("Gospodaria:"), this), 1, 2);
    parties->addWidget(ArendasL, 1, 3);
    parties->setColumnStretch(3, 1);
    root->addLayout(parties);

    NrCon = new QLineEdit(this);
    NrCon->setObjectName(QStringLiteral("NrCon"));
    NrCon->setMaxLength(24);
    NrCon->installEventFilter(this);
    DataCon = contracts::datePicker(this, "DataCon");
    Per0 = contracts::datePicker(this, "Per0");
    Per1 = contracts::datePicker(this, "Per1");
    NrAni = new TNumericF(this);
    NrAni->setObjectName(QStringLiteral("NrAni"));
    NrAni->MaskInt = 2;
    NrAni->setMaximumWidth(50);
    for (QWidget* w : {static_cast<QWidget*>(DataCon), static_cast<QWidget*>(Per0), static_cast<QWidget*>(Per1),
                       static_cast<QWidget*>(NrAni)})
        w->installEventFilter(this);
    auto* dates = new QGridLayout;
    dates->addWidget(new QLabel(QStringLiteral("Numar contract"), this), 0, 0);
    dates->addWidget(NrCon, 0, 1);
    dates->addWidget(new QLabel(QStringLiteral("Data incheierii"), this), 0, 2);
    dates->addWidget(DataCon, 0, 3);
    dates->addWidget(new QLabel(QStringLiteral("De la data"), this), 1, 0);
    dates->addWidget(Per0, 1, 1);
    dates->addWidget(new QLabel(QStringLiteral("La data"), this), 1, 2);
    dates->addWidget(Per1, 1, 3);
    dates->addWidget(new QLabel(QStringLiteral("Durata ( ani )"), this), 1, 4);
    dates->addWidget(NrAni, 1, 5);
    root->addLayout(dates);
    // These four handlers form a circle: the contract date moves the first day, the period sets
    // the duration, and the duration sets the last day. The m_setting counter and the checks in
    // the handlers break it.
    connect(DataCon, &QDateEdit::dateChanged, this, [this] { dataConChanged(); });
    connect(Per0, &QDateEdit::dateChanged, this, [this] { periodChanged(); });
    connect(Per1, &QDateEdit::dateChanged, this, [this] { periodChanged(); });
    connect(NrAni, &QLineEdit::textChanged, this, [this] { durationChanged(); });

    ParcelaB = contracts::pushButton(this, "ParcelaB", QStringLiteral("Alege Parcela"));
    connect(ParcelaB, &QPushButton::clicked, this, [this] { contracts::guard(this, [this] { ParcelaBClick(); }); });
    Categ = contracts::valueLabel(this, "Categ");
    BlocF = contracts::valueLabel(this, "BlocF");
    Tarla = contracts::valueLabel(this, "Tarla");
    NrTarla = contracts::valueLabel(this, "NrTarla");
    NrParc = contracts::valueLabel(this, "NrParc");
    Supraf = contracts::valueLabel(this, "Supraf");
    auto* parcel = new QGridLayout;
    parcel->addWidget(ParcelaB, 0, 0);
    const std::pair<const char*, QLabel*> shown[] = {{"Categoria", Categ}, {"Bloc fizic", BlocF},
                                                     {"Tarla", Tarla},    {"Numar tarla", NrTarla},
                                                     {"Numar parcela", NrParc}, {"Suprafata (ha)", Supraf}};
    int at = 0;
    for (const auto& [caption, label] : shown) {
        parcel->addWidget(new QLabel(QString::fromLatin1(caption), this), 1 + at / 3, (at % 3) * 2);
        parcel->addWidget(label, 1 + at / 3, (at % 3) * 2 + 1);
        ++at;
    }
    root->addLayout(parcel);

    RedeventaL = new QLabel(QStringLiteral("Redeventa"), this);
    Redeventa = new TNumericF(this);
    Redeventa->setObjectName(QStringLiteral("Redeventa"));
    Redeventa->MaskInt = 8;
    Redeventa->MaskZec = 2;
    Redeventa->installEventFilter(this);
    LeiL = new QLabel(QStringLiteral("lei."), this);
    auto* rent = new QHBoxLayout;
    rent->addWidget(RedeventaL);
    rent->addWidget(Redeventa);
    rent->addWidget(LeiL);
    rent->addStretch();
    root->addLayout(rent);
    MentiuniL = new QLabel(QStringLiteral("Mentiuni"), this);
    Mentiuni = new ui::MemoEdit(this);
    Mentiuni->setObjectName(QStringLiteral("Mentiuni"));
    Mentiuni->setMaximumHeight(60);
    connect(Mentiuni, &QPlainTextEdit::textChanged, this, [this] {
        // The column holds 240 characters.
        const QString t = Mentiuni->toPlainText();
        // Setting the shortened text sends textChanged again; the second call finds 240 characters
        // and changes nothing, so it ends there.
        if (t.size() > 240) Mentiuni->setPlainText(t.left(240));
    });
    root->addWidget(MentiuniL);
    root->addWidget(Mentiuni);

    dialogparts::addMemoCloseRow(this, root, MemoBut, CloseBut, QStringLiteral("&Renunt"));
    MemoBut->setAutoDefault(false);
    CloseBut->setAutoDefault(false);
    connect(MemoBut, &QPushButton::clicked, this, [this] { contracts::guard(this, [this] { MemoButClick(); }); });
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
    connect(ArendatorB, &QPushButton::clicked, this, [this] { contracts::guard(this, [this] { ArendatorBClick(); }); });
    connect(ArendasB, &QPushButton::clicked, this, [this] { contracts::guard(this, [this] { ArendasBClick(); }); });
}

TAddContract::~TAddContract() = default;

// Without a YearSource the year is empty, and its conversion to a number in the queries gives 0.
QString TAddContract::year() const
{
    return YearSource ? YearSource() : QString();
}

// The label is the store for the chosen area, so its text is parsed back to ten-thousandths; the 0
// set by ClearParcel means that no parcel is chosen.
qint64 TAddContract::Area() const
{
    return contracts::AreaOf(Supraf->text());
}

double TAddContract::Rent() const
{
    return Redeventa->Value();
}

// Changes a date without starting the date handlers, which return while m_setting is above zero. A
// counter is used instead of a flag because these sections can be nested.
void TAddContract::setDate(QDateEdit* Picker, const QDate& Date)
{
    ++m_setting;
    Picker->setDate(Date);
    --m_setting;
}

void TAddContract::setDuration(int Years)
{
    if (NrAni->text() != QString::number(Years)) NrAni->setText(QString::number(Years));
}

// The first day follows the contract date. Because setDate silences periodChanged, the duration
// and the last day stay as they are.
void TAddContract::dataConChanged()
{
    if (m_setting == 0) setDate(Per0, DataCon->date());
}

// Recomputes the duration after the operator changes either end of the period. A change of the
// first day may pass on through durationChanged to the last day: with 31.12.2029 as the end,
// moving the start to 01.06.2027 leaves 945 days, so 2 years, and the end becomes 31.05.2029.
void TAddContract::periodChanged()
{
    if (m_setting > 0) return;
    // A duration recomputed from the operator's last day never moves that day.
    const bool fromLast = sender() == Per1;
    if (fromLast) ++m_setting;
    setDuration(contracts::DurationYears(Per0->date(), Per1->date()));
    if (fromLast) --m_setting;
}

// Moves the last day to fit the number of years. It holds back while the focus is in Per1 or in a
// child widget of it, so that the date being edited is not replaced under the operator.
void TAddContract::durationChanged()
{
    if (m_setting > 0) return;
    const QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == Per1 || Per1->isAncestorOf(focus))) return;
    setDate(Per1, contracts::PeriodEnd(Per0->date(), int(NrAni->Value())));
}

// Adjusts the captions to lease or concession and to new or edited. Rent and remarks are shown for
// a lease alone, because they are the two columns LoadContract reads for leases and not for
// concessions. IsLease and IsNew have to be set before the call.
void TAddContract::SetMode()
{
    ArendatorB->setText(IsLease ? QStringLiteral("Arendator") : QStringLiteral("Concendent"));
    ArendasB->setText(IsLease ? QStringLiteral("Arendas") : QStringLiteral("Concesionar"));
    setWindowTitle(IsLease ? QStringLiteral("Cap.15 a)") : QStringLiteral("Cap.15 b)"));
    TitluL->setText(QString(IsNew ? QStringLiteral("Adaugare") : QStringLiteral("Modificare"))
                    + (IsLease ? QStringLiteral(" Contract Arenda") : QStringLiteral(" Contract Concesiune")));
    for (QWidget* w : {static_cast<QWidget*>(RedeventaL), static_cast<QWidget*>(Redeventa), static_cast<QWidget*>(LeiL),
                       static_cast<QWidget*>(MentiuniL), static_cast<QWidget*>(Mentiuni)})
        w->setVisible(IsLease);
}

// Used when the lessor changes, since the parcel belongs to the lessor. The area of 0 makes
// MemoButClick refuse the contract until another parcel is picked.
void TAddContract::ClearParcel()
{
    for (QLabel* l : {Categ, BlocF, Tarla, NrTarla, NrParc}) l->clear();
    CategCode = 0;
    Supraf->setText(QStringLiteral("0"));
    Redeventa->setText(QStringLiteral("0"));
}

// Empties the dialog for a new contract with the household as lessor. HouseholdName has to be set
// already, and Execute then replaces the number and dates with the remembered ones. The raised
// counter keeps the date handlers from reacting to half-filled fields.
void TAddContract::NewContract(qint64 Household)
{
    ++m_setting;
    ArendasL->clear();
    NrCon->setText(QStringLiteral("0"));
    const QDate today = QDate::currentDate();
    DataCon->setDate(today);
    Per0->setDate(today);
    Per1->setDate(today.addMonths(12));
    FillPartyNames(ArendatorE, Household);
    ArendatorL->setText(HouseholdName);
    ArendasE->clear();
    ArendasE->setEditText(QString());
    ClearParcel();
    Mentiuni->clear();
    --m_setting;
}

// Fills a party's list with the names of the household for the current year, in RAND order, and
// selects the first. Without rows the field is left empty. The caller sets the matching household
// identifier itself.
void TAddContract::FillPartyNames(QComboBox* Combo, qint64 Household)
{
    Combo->clear();
    const QString d = m_routines.DataDir;
    const auto rows = sql::Database::instance().select(
        QStringLiteral("SELECT A.NUME || ' ' || A.INIT || ' ' || A.PRENUME AS NUMEP, A.RAND, I.NUME3, I.NUME4, V.TIPRA\n"
                       "FROM %1 A\nJOIN %2 I\nON A.IDID=I.IDID\nJOIN %3 V\nON I.IDVOL=V.IDVOL\n"
                       "WHERE A.IDID=?\nAND A.ANUL=?\nORDER BY A.RAND")
            .arg(dialogparts::quotedTable(d, "Cap1.dbf"), dialogparts::quotedTable(d, "Identificare.dbf"),
                 dialogparts::quotedTable(d, "VOLUME.dbf")),
        {Household, year().toLongLong()});
    for (const auto& r : rows) {
        const qint64 type = r[4].toLongLong();
        // The household type decides which name is used: 3 takes NUME3, 4 takes NUME4, and other
        // types take the member's own full name.
        const QString name = type == 3 ? r[2].toString() : type == 4 ? r[3].toString() : r[0].toString();
        // A legal entity or subunit is named once, whatever its member rows.
        if ((type == 3 || type == 4) && Combo->count() > 0) break;
        Combo->addItem(name);
    }
    if (Combo->count() > 0)
        Combo->setCurrentIndex(0);
    else
        Combo->setEditText(QString());
}

// Gives the household's name by the same type rule as FillPartyNames, but from its identification
// row, independent of members and year. An unknown household gives an empty text.
QString TAddContract::HouseholdTitle(qint64 Household) const
{
    const QString d = m_routines.DataDir;
    const auto rows = sql::Database::instance().select(
        QStringLiteral("SELECT A.NUME1, A.NUME3, A.NUME4, B.TIPRA FROM %1 A, %2 B WHERE A.IDVOL=B.IDVOL AND A.IDID=?")
            .arg(dialogparts::quotedTable(d, "Identificare.dbf"), dialogparts::quotedTable(d, "Volume.dbf")),
        {Household});
    if (rows.empty()) return {};
    const qint64 type = rows[0][3].toLongLong();
    return (type == 3 ? rows[0][1] : type == 4 ? rows[0][2] : rows[0][0]).toString();
}

// Loads both rows of a stored contract into the dialog. It has to run before Execute when a
// contract is edited, since Execute fills fields for new contracts only.
void TAddContract::LoadContract(bool Lease, qint64 Id)
{
    IsLease = Lease;
    // Sorting by SUPPRIM puts the lessor's row first and the lessee's second; the code below
    // depends on that order, and on the column order for the numeric indexes.
    const auto rows = sql::Database::instance().select(
        QStringLiteral("SELECT * FROM %1 WHERE %2=? ORDER BY SUPPRIM")
            .arg(contracts::tableOf(m_routines.DataDir, Lease), Lease ? QStringLiteral("ID15A") : QStringLiteral("ID15B")),
        {Id});
    // Both rows are needed to know both parties: a contract missing one is not loaded.
    if (rows.size() != 2)
        throw std::runtime_error(QStringLiteral("Contractul ales nu are ambele randuri (al arendatorului si al "
                                                "arendasului) in baza de date!")
                                     .toStdString());
    // Columns in table order: IDID, IDID2, ID, NUME, NRCON, DATACON, PER0, PER1, SUPDATA, SUPPRIM, CATEG,
    // BLOCF, TARLA, NRTARLA, NRPARC[, REDEVENTA, MENTIUNI].
    const sql::Row& lessor = rows[0];
    const sql::Row& lessee = rows[1];
    ++m_setting;
    LessorId = lessor[0].toLongLong();
    FillPartyNames(ArendatorE, LessorId);
    ArendatorL->setText(HouseholdTitle(LessorId));
    LesseeId = lessee[0].toLongLong();
    FillPartyNames(ArendasE, LesseeId);
    // The names are crossed because each row holds the other party's name. They are set after
    // FillPartyNames, which would otherwise replace them with the first listed member.
    ArendatorE->setEditText(lessee[3].toString());
    ArendasE->setEditText(lessor[3].toString());
    ArendasL->setText(HouseholdTitle(LesseeId));
    // Kept apart from the editable field, so that overlapSum can still leave out this contract
    // after the operator changes its number.
    OldNrCon = lessee[4].toString();
    NrCon->setText(OldNrCon);
    auto date = [](const QVariant& v) { return QDate::fromString(v.toString(), Qt::ISODate); };
    DataCon->setDate(date(lessee[5]));
    Per0->setDate(date(lessee[6]));
    Per1->setDate(date(lessee[7]));
    CategCode = lessee[10].toLongLong();
    Categ->setText(contracts::CategoryName(CategCode));
    BlocF->setText(lessee[11].toString());
    Tarla->setText(lessee[12].toString());
    NrTarla->setText(lessee[13].toString());
    NrParc->setText(lessee[14].toString());
    // Adds the two area columns of the lessor's row and rounds to ten-thousandths: 1.25 and 0 give
    // 12500, shown as 1.2500.
    Supraf->setText(AreaText(std::llround((lessor[8].toDouble() + lessor[9].toDouble()) * 10000.0)));
    if (Lease) {
        Redeventa->setText(QString::number(lessee[15].toDouble(), 'g', 15));
        Mentiuni->setPlainText(lessee[16].toString());
    }
    --m_setting;
}

// Shows the dialog for a new or a loaded contract and returns true when MemoButClick accepted it.
// Storing the contract is then up to the caller, who reads the fields.
bool TAddContract::Execute(bool Lease, bool New, qint64 Household, const QString& Name)
{
    IsLease = Lease;
    IsNew = New;
    HouseholdName = Name;
    SetMode();
    if (IsNew) {
        HouseholdId = Household;
        NewContract(Household);
        // The household starts as the lessor, and -1 marks the lessee as not chosen; MemoButClick
        // tests for that value.
        LessorId = Household;
        LesseeId = -1;
        const QDate today = QDate::currentDate();
        ++m_setting;
        NrCon->setText(m_settings.CurrentIdText(QStringLiteral("NRCONTRACT")));
        const qint64 made = m_settings.CurrentId(QStringLiteral("DATACONTRACT"));
        // A stored day number below 1000, zero included, counts as no date, and today is used.
        DataCon->setDate(made < 1000 ? today : contracts::fromDayNumber(made));
        // Reads a date remembered from the last new contract. A setting that is missing or is not
        // a number gives the fallback.
        auto remembered = [this](const char* key, const QDate& fallback) {
            bool ok = false;
            const qint64 days = m_settings.ReadSetting(QStringLiteral("INDEX"), QLatin1String(key)).trimmed().toLongLong(&ok);
            const QDate d = ok ? contracts::fromDayNumber(days) : QDate();
            return d.isValid() ? d : fallback;
        };
        Per0->setDate(remembered("DATAPER0", today));
        Per1->setDate(remembered("DATAPER1", today.addDays(365)));
        --m_setting;
    }
    HouseholdId = Household;
    // The opening shows the duration of the period as it stands and leaves the last day alone.
    ++m_setting;
    setDuration(contracts::DurationYears(Per0->date(), Per1->date()));
    --m_setting;
    ArendatorE->setFocus();
    Saved = false;
    exec();
    // The number and dates are remembered for the next new contract; a cancelled dialog or an
    // edited contract leaves them unchanged.
    if (IsNew && Saved) {
        m_settings.WriteIndexText(QStringLiteral("NRCONTRACT"), NrCon->text());
        m_settings.WriteIndexText(QStringLiteral("DATACONTRACT"), contracts::dayNumberText(DataCon->date()));
        m_settings.WriteIndexText(QStringLiteral("DATAPER0"), contracts::dayNumberText(Per0->date()));
        m_settings.WriteIndexText(QStringLiteral("DATAPER1"), contracts::dayNumberText(Per1->date()));
    }
    return Saved;
}

// Makes the chosen household the lessor and the household the dialog was opened for the lessee.
// Choosing that same household is refused, so the two parties stay different. The parcel is
// cleared because it belonged to the former lessor.
void TAddContract::ArendatorBClick()
{
    qint64 chosen = -1;
    QString person;
    if (!ChooseHousehold || !ChooseHousehold(chosen, person)) return;
    if (chosen == HouseholdId) {
        TErori::Instance().Mesaj(QStringLiteral("Alegere Gospodarie"), QStringLiteral("Sunteti deja pe Gospodaria aleasa!"),
                                 TErori::mtError, TErori::mbOK);
        return;
    }
    ArendasL->setText(HouseholdName);
    LesseeId = HouseholdId;
    FillPartyNames(ArendasE, HouseholdId);
    LessorId = chosen;
    ArendatorL->setText(person);
    FillPartyNames(ArendatorE, chosen);
    ClearParcel();
}

// Makes the chosen household the lessee and the dialog's own household the lessor.
void TAddContract::ArendasBClick()
{
    qint64 chosen = -1;
    QString person;
    if (!ChooseHousehold || !ChooseHousehold(chosen, person)) return;
    if (chosen == HouseholdId) {
        TErori::Instance().Mesaj(QStringLiteral("Alegere Gospodarie"), QStringLiteral("Sunteti deja pe Gospodaria aleasa!"),
                                 TErori::mtError, TErori::mbOK);
        return;
    }
    // If the own household was the lessee until now, it first takes the lessor's side again, and
    // the parcel of the other lessor is dropped. If it was the lessor already, the chosen parcel
    // stays valid and is kept.
    if (LessorId != HouseholdId) {
        ArendatorL->setText(HouseholdName);
        FillPartyNames(ArendatorE, HouseholdId);
        LessorId = HouseholdId;
        ClearParcel();
    }
    LesseeId = chosen;
    ArendasL->setText(person);
    FillPartyNames(ArendasE, chosen);
}

// Offers the parcels of the current lessor, whichever household that is. Block and area come from
// the picker's fields, as the operator may have changed them there. The area is brought to four
// decimals, so 1.5 becomes 15000 and then 1.5000.
void TAddContract::ParcelaBClick()
{
    if (!SelParc->Execute(LessorId, ArendatorL->text(), year())) return;
    CategCode = SelParc->ChosenCateg;
    Categ->setText(contracts::CategoryName(CategCode));
    BlocF->setText(SelParc->BlocFE->text());
    NrTarla->setText(SelParc->ChosenNrTarla);
    NrParc->setText(SelParc->ChosenNrParc);
    Tarla->setText(SelParc->ChosenTarla);
    Supraf->setText(AreaText(contracts::AreaOf(SelParc->Supraf->text())));
}

qint64 TAddContract::overlapSum() const
{
    // Each area is rounded to whole ten-thousandths before the sum, so small fractions of stored
    // decimals do not add up.
    QString text = QStringLiteral("SELECT SUM(CAST(ROUND(SUPDATA * 10000) AS INTEGER)) AS TSUM\nFROM %1\nWHERE IDID=?\n"
                                  "AND PER0<=?\nAND PER1>=?\n")
                       .arg(contracts::tableOf(m_routines.DataDir, IsLease));
    // The values have to follow the order of the question marks: the period's last day is compared
    // with PER0 and its first day with PER1.
    QVariantList params{LessorId, Per1->date(), Per0->date()};
    // An edited contract must not count its own area, so rows with the number it was loaded under
    // are left out.
    if (!IsNew) {
        text += QStringLiteral("AND NRCON<>?\n");
        params << OldNrCon;
    }
    text += QStringLiteral("AND SUPDATA>0\nAND BLOCF=?\nAND TARLA=?\nAND NRTARLA=?\nAND NRPARC=?");
    params << BlocF->text() << Tarla->text() << NrTarla->text() << NrParc->text();
    return sql::Database::instance().scalar(text, params).toLongLong();
}

// Checks the whole contract and closes the dialog with Saved set when it passes. The first failed
// check shows its message on the field concerned and returns. Names and number are cleaned in
// place before their tests, so the caller reads the same text that was checked.
void TAddContract::MemoButClick()
{
    if (LesseeId == -1) {
        m_routines.ShowError(QStringLiteral("Alegeti Arendasul!"), ArendasB);
        return;
    }
    ArendatorE->setEditText(TForm1Routines::CleanText(ArendatorE->currentText()));
    if (ArendatorE->currentText().isEmpty()) {
        m_routines.ShowError(QStringLiteral("Lipseste numele Arendatorului!"), ArendatorE);
        return;
    }
    ArendasE->setEditText(TForm1Routines::CleanText(ArendasE->currentText()));
    if (ArendasE->currentText().isEmpty()) {
        m_routines.ShowError(QStringLiteral("Lipseste numele Arendasului!"), ArendasE);
        return;
    }
    NrCon->setText(TForm1Routines::CleanText(NrCon->text()));
    if (NrCon->text().isEmpty()) {
        m_routines.ShowError(QStringLiteral("Lipseste numarul de contract!"), NrCon);
        return;
    }
    // The last day must be later than the first; a period of a single day is refused.
    if (Per1->date() <= Per0->date()) {
        m_routines.ShowError(QStringLiteral("Perioada contractului este incorecta!"), Per1);
        return;
    }
    if (Area() == 0) {
        m_routines.ShowError(QStringLiteral("Alegeti parcela!"), ParcelaB);
        return;
    }
    MemoBut->setEnabled(false);
    // The button is disabled while the query and the question below run, and the destructor
    // enables it again on each way out.
    struct Enable {
        QPushButton* b;
        ~Enable() { b->setEnabled(true); }
    } enable{MemoBut};
    const qint64 sum = overlapSum();
    // An overlap is a warning and not a refusal. A sum of 7500 is shown as 0.7500 ha, and any
    // answer other than Yes returns to the dialog.
    if (sum > 0
        && TErori::Instance().Mesaj(QStringLiteral("Verificare Parcela"),
                                    QStringLiteral("\rDin aceasta parcela mai este contractata o suprafata de ")
                                        + AreaText(sum) + QStringLiteral(" ha.\rContinuam asa?"),
                                    TErori::mtWarning, TErori::mbYesNo)
               != TErori::mrYes)
        return;
    // Writes the rent back as a plain number, so that 150.00 becomes 150.
    Redeventa->setText(QString::number(Redeventa->Value(), 'g', 15));
    Mentiuni->setPlainText(TForm1Routines::CleanText(Mentiuni->toPlainText()));
    Saved = true;
    accept();
}

bool TAddContract::eventFilter(QObject* Watched, QEvent* Event)
{
    // Enter moves to the next field in each watched widget and is stopped here, so it cannot
    // confirm the contract early.
    if (dialogparts::isPlainEnter(Event)) {
        focusNextChild();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}
