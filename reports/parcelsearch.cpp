#include "reports/parcelsearch.h"
#include "platform/ui/progresswindow.h"

#include "core/constants.h"
#include "platform/ui/distinctlists.h"
#include "core/mainsession.h"
#include "platform/ui/messagewindow.h"
#include "core/reportguard.h"
#include "core/routines.h"
#include "core/templates/workbookexport.h"
#include "platform/sql/sql.h"
#include "platform/workbook/workbook.h"
#include "reports/listsupport.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <utility>

// Outside any namespace: the templates live in a static library.
static void initParcelTemplates()
{
    Q_INIT_RESOURCE(parcels);
}

namespace parcels {

namespace {

const QString kTitle = QStringLiteral("Liste Parcele / Acte de proprietate");
const QString kAny = QStringLiteral("* INDIFERENT *");
constexpr int kBandRole = Qt::UserRole + 1;

QString table(const QString& dataDir, const char* name)
{
    return sql::quotedTable(dataDir + QLatin1Char('/') + QLatin1String(name));
}

bool isArea(const QString& field)
{
    return field == QLatin1String("SUPINC") || field == QLatin1String("SUPEXC");
}

// Typed text goes in upper case, as the operator sees it.
class UpperCase : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

// Column titles under their group band: the band spans its columns in the upper half.
class BandHeader : public QHeaderView {
public:
    explicit BandHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
    {
        setSectionsClickable(true);
        setHighlightSections(false);
    }

    QSize sizeHint() const override
    {
        QSize s = QHeaderView::sizeHint();
        s.setHeight(2 * fontMetrics().height() + 12);
        return s;
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        if (!rect.isValid() || !model())
            return;
        const QString title = model()->headerData(logicalIndex, Qt::Horizontal).toString();
        const QString band = model()->headerData(logicalIndex, Qt::Horizontal, kBandRole).toString();
        painter->save();
        painter->setPen(palette().color(QPalette::Mid));
        QRect lower = rect;
        if (!band.isEmpty()) {
            // The band's extent: from the first to the last neighbouring column of the band.
            int first = logicalIndex, last = logicalIndex;
            while (first > 0 && model()->headerData(first - 1, Qt::Horizontal, kBandRole).toString() == band)
                --first;
            while (last + 1 < count() && model()->headerData(last + 1, Qt::Horizontal, kBandRole).toString() == band)
                ++last;
            const int left = sectionViewportPosition(first);
            const int right = sectionViewportPosition(last) + sectionSize(last);
            const QRect upper(left, rect.top(), right - left, rect.height() / 2);
            lower.setTop(rect.top() + rect.height() / 2);
            painter->setClipRect(QRect(rect.left(), rect.top(), rect.width(), rect.height() / 2));
            painter->fillRect(upper, palette().button());
            painter->drawRect(upper.adjusted(0, 0, -1, -1));
            painter->setPen(palette().color(QPalette::ButtonText));
            painter->drawText(upper, Qt::AlignCenter, band);
            painter->setClipping(false);
            painter->setPen(palette().color(QPalette::Mid));
        }
        painter->fillRect(lower, palette().button());
        painter->drawRect(lower.adjusted(0, 0, -1, -1));
        painter->setPen(palette().color(QPalette::ButtonText));
        painter->drawText(lower.adjusted(2, 0, -2, 0), Qt::AlignCenter | Qt::TextWordWrap, title);
        painter->restore();
    }
};

} // namespace

const std::vector<Column>& GridColumns()
{
    static const std::vector<Column> columns = {
        {"LOCALIT", "Localitatea", ""},
        {"TIPRA", "TIP", ""},
        {"VOLUM", "Volum", ""},
        {"POZ", "Pozitia", ""},
        {"ROL", "ROL", ""},
        {"NUME1", "Cap de gospodarie", ""},
        {"TARLA", "Denumire", "Tarlaua"},
        {"NRTARLA", "Numar", "Tarlaua"},
        {"NRPARC", "Parcela", ""},
        {"CATEGS", "Categoria", ""},
        {"SUPINC", "Intravilan", "Suprafata - ha -"},
        {"SUPEXC", "Extravilan", "Suprafata - ha -"},
        {"ACTDATA", "Denumire / Data", "Act de proprietate"},
        {"ACTNR", "Numarul", "Act de proprietate"},
        {"NRCAD", "Nr. cadastral", ""},
        {"BLOCF", "Bloc Fizic", ""},
        {"VECN", "Nord", "Vecinatati"},
        {"VECS", "Sud", "Vecinatati"},
        {"VECE", "Est", "Vecinatati"},
        {"VECV", "Vest", "Vecinatati"},
    };
    return columns;
}

// The grid's view of Cx: values read in place, the cursor left alone. Cx reads its rows on
// demand: the grid holds those read so far and asks for more as it scrolls.
class GridModel : public QAbstractTableModel {
public:
    GridModel(sql::Query& query, QObject* parent) : QAbstractTableModel(parent), m_query(query) {}

    void reload()
    {
        m_inserting = true;   // a view asking for more rows while it takes in the reset waits
        beginResetModel();
        m_fields.clear();
        if (m_query.Active())
            m_query.FetchTo(kBlock);
        m_rows = m_query.Active() ? m_query.FetchedCount() : 0;
        for (const Column& c : GridColumns())
            m_fields.push_back(m_query.Active() ? m_query.FieldIndex(QLatin1String(c.field)) : -1);
        endResetModel();
        m_inserting = false;
    }

    // Rows Cx read for another caller join the grid. A view that asks for more while it
    // takes in an insertion waits for its next turn.
    void sync()
    {
        const int n = m_query.Active() ? m_query.FetchedCount() : 0;
        if (n <= m_rows || m_inserting)
            return;
        m_inserting = true;
        beginInsertRows({}, m_rows, n - 1);
        m_rows = n;
        endInsertRows();
        m_inserting = false;
    }

    bool canFetchMore(const QModelIndex& parent) const override
    {
        return !parent.isValid() && m_query.Active() && (m_query.CanFetchMore() || m_query.FetchedCount() > m_rows);
    }
    void fetchMore(const QModelIndex& parent) override
    {
        if (parent.isValid() || !m_query.Active() || m_inserting)
            return;
        m_query.FetchTo(m_rows + kBlock);
        sync();
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(GridColumns().size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows)
            return {};
        const Column& c = GridColumns()[size_t(index.column())];
        const bool area = isArea(QLatin1String(c.field));
        if (role == Qt::TextAlignmentRole && area)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        const QVariant v = m_query.ValueAt(index.row() + 1, m_fields[size_t(index.column())]);
        if (v.isNull())
            return QString();
        if (area)
            return QString::number(v.toDouble(), 'f', 4);
        return v.toString();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= int(GridColumns().size()))
            return QAbstractTableModel::headerData(section, orientation, role);
        if (role == Qt::DisplayRole)
            return QString::fromUtf8(GridColumns()[size_t(section)].title);
        if (role == kBandRole)
            return QString::fromUtf8(GridColumns()[size_t(section)].band);
        return {};
    }

private:
    static constexpr int kBlock = 256;
    bool m_inserting = false;
    sql::Query& m_query;
    std::vector<int> m_fields;
    int m_rows = 0;
};

QString CreateStatement(const QString& Path)
{
    // The deed date is not kept: ACTDATA is formed as the rows go in.
    return QStringLiteral("CREATE TABLE ") + sql::quotedTable(Path) +
           QStringLiteral(" (NRCRT DECIMAL(10,0), LOCALIT CHAR(40), TIPRA DECIMAL(6,0), VOLUM DECIMAL(6,0),"
                          " POZ DECIMAL(6,0), ROL CHAR(9), NUME1 CHAR(68),"
                          " ACTDATA CHAR(58), ACTNR CHAR(15),"
                          " TARLA CHAR(32), NRTARLA CHAR(16), NRPARC CHAR(32),"
                          " CATEG DECIMAL(6,0), CATEGS CHAR(60), NRCAD CHAR(30), BLOCF CHAR(20),"
                          " VECN CHAR(60), VECS CHAR(60), VECE CHAR(60), VECV CHAR(60),"
                          " SUPIN DECIMAL(12,0), SUPEX DECIMAL(12,0), ARENDAT CHAR(68))");
}

namespace {

const char* const kGroupTypes[] = {"C.TIPRA IN (1,2)", "C.TIPRA=3", "C.TIPRA=4"};

// The grid's order at the opening.
const QStringList kOrder = {QStringLiteral("LOCALIT"), QStringLiteral("TIPRA"),  QStringLiteral("VOLUM"),
                            QStringLiteral("POZ"),     QStringLiteral("TARLA"), QStringLiteral("NRTARLA")};

} // namespace

QString VolumesStatement(const QString& DataDir, int Group)
{
    return QStringLiteral("SELECT DISTINCT C.IDVOL FROM ") + table(DataDir, "Volume.dbf") + QStringLiteral(" C WHERE ") +
           QLatin1String(kGroupTypes[Group]) + QStringLiteral(" AND C.IDVOL IS NOT NULL ORDER BY C.IDVOL");
}

QString InsertStatement(const QString& Path, const QString& DataDir, int Group, int Volumes)
{
    static const char* const holder[] = {"NUME1", "NUME3", "NUME4"};
    QString categories = QStringLiteral("CASE A.CATEG");
    for (int k = 1; k <= 11; ++k)
        categories += QStringLiteral(" WHEN %1 THEN ?%2").arg(k).arg(k + 4);
    categories += QStringLiteral(" ELSE '' END");
    QStringList volumes;
    for (int k = 0; k < Volumes; ++k)
        volumes << QStringLiteral("?%1").arg(16 + k);
    // The running number continues the rows already in the table, in the order they go in.
    QStringList lines{
        QStringLiteral("INSERT INTO ") + sql::quotedTable(Path),
        QStringLiteral("(NRCRT, ACTDATA, ACTNR, TARLA, NRTARLA, NRPARC, CATEG, CATEGS, NRCAD, BLOCF,"),
        QStringLiteral(" VECN, VECS, VECE, VECV, SUPIN, SUPEX, POZ, ROL, NUME1, LOCALIT, TIPRA, VOLUM, ARENDAT)"),
        QStringLiteral("SELECT ?3 + ROW_NUMBER() OVER (),"),
        QStringLiteral(" A.ACT || CASE WHEN A.DATAELIB > ?4 THEN ' / ' || strftime('%d.%m.%Y', A.DATAELIB) ELSE '' END,"),
        QStringLiteral(" A.NRACT, A.TARLA, A.NRTARLA, A.NRPARC, A.CATEG, ") + categories + QLatin1Char(','),
        QStringLiteral(" A.NRCAD, A.BLOCF, A.VECN, A.VECS, A.VECE, A.VECV,"),
        QStringLiteral(" IFNULL(A.SUPIN,0), IFNULL(A.SUPEX,0), B.POZ, B.ROL, B.") + QLatin1String(holder[Group]) +
            QStringLiteral(", C.LOCALIT, C.TIPRA, C.VOLUM, ''"),
        QStringLiteral("FROM ") + table(DataDir, "Cap2B.dbf") + QStringLiteral(" A"),
        QStringLiteral("INNER JOIN ") + table(DataDir, "Identificare.dbf") + QStringLiteral(" B"),
        QStringLiteral("   ON A.IDID=B.IDID"),
        QStringLiteral("INNER JOIN ") + table(DataDir, "Volume.dbf") + QStringLiteral(" C"),
        QStringLiteral("   ON B.IDVOL=C.IDVOL"),
        QStringLiteral("WHERE A.ANUL=?1"),
        QStringLiteral("AND B.ANULAT<>?2"),
        QStringLiteral("AND ") + QLatin1String(kGroupTypes[Group])};
    if (Volumes > 0)
        lines << QStringLiteral("AND C.IDVOL IN (") + volumes.join(QLatin1Char(',')) + QLatin1Char(')');
    return lines.join(QLatin1Char('\n'));
}

QVariantList InsertParams(int Year, qlonglong RowsBefore)
{
    // A deed date counts when it is later than day 1000 of the date scale.
    QVariantList params = {Year, QStringLiteral("DA"), RowsBefore,
                           QDate(1899, 12, 30).addDays(1000).toString(Qt::ISODate)};
    for (int k = 1; k <= 11; ++k)
        params << LandCategoryNames[k];
    return params;
}

} // namespace parcels

using parcels::GridColumns;

TParcele::TParcele(TForm1Routines& Routines, QWidget* parent) : QDialog(parent), m_routines(Routines)
{
    setObjectName(QStringLiteral("Parcele"));
    setWindowTitle(parcels::kTitle);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinMaxButtonsHint);
    // Within the screen's free area, a 1366x768 one included.
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                           : QRect(0, 0, 1366, 728);
    resize(std::min(1350, screen.width() - 16), std::min(700, screen.height() - 40));

    auto list = [this](const char* name, bool editable) {
        auto* c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        // A long holder or deed text must not widen the window past a 1366-pixel screen.
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(6);
        c->setEditable(editable);
        // The values of a large register (names, deeds) drop down whole but never widen the window.
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(6);
        if (editable) {
            c->setInsertPolicy(QComboBox::NoInsert);
            c->setCompleter(nullptr);
            c->lineEdit()->setValidator(new parcels::UpperCase(c));
        }
        c->addItem(parcels::kAny);
        return c;
    };
    Localit = list("Localit", false);
    TipRA = list("TipRA", false);
    TipRA->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    Nume1 = list("Nume1", false);
    ActData = list("ActData", false);
    ActNr = list("ActNr", true);
    Categ = list("Categ", false);
    Incadrare = list("Incadrare", false);
    Incadrare->addItems({QStringLiteral("INTRAVILAN"), QStringLiteral("EXTRAVILAN")});
    Tarla = list("Tarla", false);
    NrTarla = list("NrTarla", true);
    Parc = list("Parc", true);
    NrCad = list("NrCad", true);
    BlocF = list("BlocF", true);
    Arendas = list("Arendas", false);
    CineL = list("CineL", false);
    CineL->addItems({QStringLiteral("DA"), QStringLiteral("NU")});

    auto* filters = new QGridLayout;
    int cell = 0;
    auto labelled = [&](const char* text, QComboBox* c, int stretch = 1) {
        const int row = (cell / 7) * 2, col = cell % 7;
        filters->addWidget(new QLabel(QString::fromUtf8(text), this), row, col);
        filters->addWidget(c, row + 1, col);
        filters->setColumnStretch(col, stretch);
        ++cell;
    };
    labelled("Localitatea", Localit);
    labelled("TIP", TipRA);
    labelled("Cap de gospodarie", Nume1, 3);
    labelled("Act doveditor", ActData, 2);
    labelled("Numar act", ActNr);
    labelled("Categoria", Categ, 2);
    labelled("Incadrarea", Incadrare);
    labelled("Tarlaua   - Denumire", Tarla);
    labelled("- Numar", NrTarla);
    labelled("Parcela    - Numar", Parc);
    labelled("Numar cadastral", NrCad);
    labelled("Bloc fizic", BlocF);
    labelled("Luat in arenda de catre", Arendas);
    labelled("Dat in Arenda", CineL);

    Cx.OnDemand = true;
    m_model = new parcels::GridModel(Cx, this);
    SMDBGrid3 = new QTableView(this);
    SMDBGrid3->setObjectName(QStringLiteral("SMDBGrid3"));
    SMDBGrid3->setHorizontalHeader(new parcels::BandHeader(SMDBGrid3));
    SMDBGrid3->setModel(m_model);
    SMDBGrid3->setSelectionBehavior(QAbstractItemView::SelectRows);
    SMDBGrid3->setSelectionMode(QAbstractItemView::SingleSelection);
    SMDBGrid3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SMDBGrid3->verticalHeader()->setDefaultSectionSize(20);
    SMDBGrid3->verticalHeader()->hide();
    connect(SMDBGrid3->horizontalHeader(), &QHeaderView::sectionClicked, this, &TParcele::SMDBGrid3TitleClick);
    connect(SMDBGrid3->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && Cx.Active())
                    Cx.SetRecNo(current.row() + 1);
                CxAfterOpen();
            });

    TotalSup = new QLabel(QStringLiteral("0"), this);
    TotalSup->setObjectName(QStringLiteral("TotalSup"));
    LiniiAfis = new QLabel(QStringLiteral("0"), this);
    LiniiAfis->setObjectName(QStringLiteral("LiniiAfis"));
    ListBut = new QPushButton(QStringLiteral("&Listeaza"), this);
    ListBut->setObjectName(QStringLiteral("ListBut"));
    GoOmB = new QPushButton(QStringLiteral("Deschide pozitia"), this);
    GoOmB->setObjectName(QStringLiteral("GoOmB"));
    CloseBut = new QPushButton(QStringLiteral("&Inchide"), this);
    CloseBut->setObjectName(QStringLiteral("CloseBut"));
    for (QPushButton* b : {ListBut, GoOmB, CloseBut})
        b->setAutoDefault(false);
    ProgressText = new QLabel(this);
    ProgressText->setObjectName(QStringLiteral("ProgressText"));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setMaximumWidth(240);
    ProgressText->hide();
    ProgressBar->hide();

    connect(ListBut, &QPushButton::clicked, this, &TParcele::ListButClick);
    connect(GoOmB, &QPushButton::clicked, this, &TParcele::GoOmBClick);
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Linii afisate"), this));
    bottom->addWidget(LiniiAfis);
    bottom->addSpacing(30);
    bottom->addWidget(new QLabel(QStringLiteral("Total suprafata afisata (ha) :"), this));
    bottom->addWidget(TotalSup);
    bottom->addSpacing(30);
    bottom->addWidget(ProgressText);
    bottom->addWidget(ProgressBar);
    bottom->addStretch();
    bottom->addWidget(ListBut);
    bottom->addWidget(GoOmB);
    bottom->addWidget(CloseBut);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(SMDBGrid3, 1);
    layout->addLayout(bottom);

    // Arendas and CineL filter nothing by themselves.
    for (QComboBox* c : {Localit, TipRA, Nume1, ActData, Categ, Incadrare, Tarla})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { Filtru(); });
    for (QComboBox* c : {ActNr, NrTarla, Parc, NrCad, BlocF})
        connect(c, &QComboBox::currentTextChanged, this, [this] { Filtru(); });
    CxAfterOpen();
}

// The snapshot in the making: the volumes of each holder group still to take, then the pass
// over the snapshot that gathers the lists.
struct TParcele::Build {
    int year = 0;
    std::vector<std::vector<qlonglong>> volumes;   // per holder group
    int group = 0;
    size_t next = 0;        // the group's next volume
    int batch = 1;          // volumes per statement: grows while a statement stays short
    qlonglong rows = 0;     // in the snapshot
    std::unique_ptr<TDistinctLists> lists;
    std::unique_ptr<sql::Cursor> listing;
    bool listed = false;     // the pass is over: the lists go into their combos next
    bool complete = false;   // snapshot and lists done: the first filtering is next
};

TParcele::~TParcele() = default;

bool TParcele::Filling() const
{
    return m_build != nullptr;
}

void TParcele::Execute()
{
    GoLocalit.clear();
    OutputFile.clear();
    ParcelePath.clear();
    // Filter requests made while the snapshot fills only raise the level; the filtering that
    // follows it applies them.
    FilterLevel = 1;
    const bool begun = reportguard::Run(parcels::kTitle, [&] {
        beginParcelTable();
        Cx.Close();
        Cx.SQL = QStringList{
            QStringLiteral("SELECT NRCRT, LOCALIT, TIPRA, VOLUM, POZ, ROL, NUME1, ACTDATA, ACTNR, TARLA, NRTARLA, NRPARC,"),
            QStringLiteral("CATEG, CATEGS, NRCAD, BLOCF, VECN, VECS, VECE, VECV, SUPIN, SUPEX, SUPIN/10000.0 AS SUPINC,"
                           " SUPEX/10000.0 AS SUPEXC,"),
            QStringLiteral("ARENDAT"),
            QStringLiteral("FROM ") + sql::quotedTable(ParcelePath),
            QStringLiteral(" "),
            QStringLiteral("ORDER BY ") + parcels::kOrder.join(QStringLiteral(", "))};
        Cx.Params.clear();
        m_model->reload();
    });
    if (begun) {
        setEnabled(true);
        GoLocalit.clear();
        TotalSup->setText(QStringLiteral("0"));
        LiniiAfis->setText(QStringLiteral("0"));
        CxAfterOpen();
        scheduleFill();
        exec();
    }
    // Closed while it filled: the rest is not made.
    ++m_fillRun;
    ++m_returnRun;
    m_returnTo = 0;
    ++m_sortRun;
    m_sortBy.clear();
    m_build.reset();
    ProgressText->hide();
    ProgressBar->hide();
    FilterLevel = 0;
    Cx.Close();
    Cx.SQL.clear();
    Cx.Params.clear();
    Sx.Close();
    Sx.SQL.clear();
    Sx.Params.clear();
    m_model->reload();
    CxAfterOpen();
    if (!ParcelePath.isEmpty()) {
        TForm1Routines::DropWorkTable(ParcelePath);
    }
    if (!GoLocalit.isEmpty() && OpenHousehold)
        OpenHousehold(GoLocalit, GoTipRA, GoVolum, GoPoz);
}

void TParcele::BuildParcelTable()
{
    beginParcelTable();
    while (!buildStep()) {
    }
    m_build.reset();
    ProgressText->hide();
    ProgressBar->hide();
}

void TParcele::beginParcelTable()
{
    m_build.reset();
    ParcelePath = m_routines.UniqueTempFile(QStringLiteral("Parcele"), QStringLiteral(".dbf"));
    if (ParcelePath.isEmpty())
        throw sql::SqlError(QStringLiteral("Nu gasesc un nume liber pentru tabelul de lucru Parcele!"));
    sql::Database& db = sql::Database::instance();
    db.exec(parcels::CreateStatement(ParcelePath));
    auto build = std::make_unique<Build>();
    build->year = Year.trimmed().toInt();
    int total = 0;
    for (int group = 0; group < 3; ++group) {
        std::vector<qlonglong> ids;
        for (const sql::Row& r : db.select(parcels::VolumesStatement(m_routines.DataDir, group)))
            ids.push_back(r[0].toLongLong());
        total += int(ids.size());
        build->volumes.push_back(std::move(ids));
    }
    // The lists offer nothing but "* INDIFERENT *" until the snapshot is complete; Categ offers
    // the category names from the start.
    for (QComboBox* c : {Localit, Nume1, ActData, ActNr, Tarla, NrTarla, Parc, NrCad, BlocF, Arendas}) {
        c->clear();
        c->addItem(parcels::kAny);
    }
    Categ->clear();
    Categ->addItem(parcels::kAny);
    Categ->addItems(LandCategoryNames.items());
    Categ->setCurrentIndex(0);
    ProgressText->setText(QStringLiteral("Pregatesc datele..."));
    ProgressBar->setRange(0, std::max(total, 1));
    ProgressBar->setValue(0);
    ProgressText->show();
    ProgressBar->show();
    m_build = std::move(build);
}

namespace {

// About 3 MB of snapshot records, below the engine's write batch of 4 MB.
constexpr double kRowsPerStatement = 4000;

} // namespace

bool TParcele::buildStep()
{
    // A step ends after about FillStepMs (one statement at least), so that a key or a click
    // waits no more than that.
    const qint64 budgetMs = FillStepMs;
    Build& b = *m_build;
    QElapsedTimer clock;
    clock.start();
    sql::Database& db = sql::Database::instance();
    for (bool first = true; !b.listing && (first || clock.elapsed() < budgetMs); first = false) {
        if (b.group >= 3) {
            // The snapshot no longer changes: the indexes of the grid's order are made behind
            // while the lists are gathered, and every order of the grid is taken from indexes
            // (record numbers sorted, not whole rows).
            db.orderByIndexes(ParcelePath);
            db.prepareIndexes({ParcelePath}, parcels::kOrder);
            const std::vector<std::pair<QComboBox*, QString>> listed = {
                {Localit, QStringLiteral("LOCALIT")}, {Nume1, QStringLiteral("NUME1")},
                {ActData, QStringLiteral("ACTDATA")}, {ActNr, QStringLiteral("ACTNR")},
                {Tarla, QStringLiteral("TARLA")},     {NrTarla, QStringLiteral("NRTARLA")},
                {Parc, QStringLiteral("NRPARC")},     {NrCad, QStringLiteral("NRCAD")},
                {BlocF, QStringLiteral("BLOCF")},     {Arendas, QStringLiteral("ARENDAT")}};
            b.lists = std::make_unique<TDistinctLists>(listed);
            b.listing = std::make_unique<sql::Cursor>();
            b.listing->SQL = b.lists->Statement(ParcelePath);
            b.listing->Open();
            ProgressText->setText(QStringLiteral("Afisez rezultatul..."));
            ProgressBar->setRange(0, int(std::max<qlonglong>(b.rows, 1)));
            ProgressBar->setValue(0);
            break;
        }
        const std::vector<qlonglong>& ids = b.volumes[size_t(b.group)];
        if (b.next >= ids.size()) {
            ++b.group;
            b.next = 0;
            b.batch = 1;   // another group's volumes hold other numbers of parcels
            continue;
        }
        const int n = int(std::min<size_t>(size_t(b.batch), ids.size() - b.next));
        QVariantList params = parcels::InsertParams(b.year, b.rows);
        for (int k = 0; k < n; ++k)
            params << ids[b.next + size_t(k)];
        QElapsedTimer one;
        one.start();
        const int added = db.exec(parcels::InsertStatement(ParcelePath, m_routines.DataDir, b.group, n), params);
        b.rows += added;
        b.next += size_t(n);
        ProgressBar->setValue(ProgressBar->value() + n);
        // A statement stays within one batch of the engine's writes (no statement transaction
        // and its syncs) and within the step's time.
        const qint64 took = one.elapsed();
        if (took < budgetMs / 4 && double(added) / n * b.batch * 2 <= kRowsPerStatement)
            b.batch = std::min(b.batch * 2, 256);
        else if ((took > budgetMs || double(added) / n * b.batch > kRowsPerStatement) && b.batch > 1)
            b.batch /= 2;
    }
    if (!b.listing)
        return false;
    if (!b.listed) {
        int read = 0;
        while (!b.listing->Eof()) {
            b.lists->Add(*b.listing);
            b.listing->Next();
            if (++read % 256 == 0 && clock.elapsed() >= budgetMs)
                break;
        }
        ProgressBar->setValue(std::min(ProgressBar->maximum(), ProgressBar->value() + read));
        // Filling the combos takes a step of its own.
        b.listed = b.listing->Eof();
        return false;
    }
    b.listing.reset();
    // A text typed into an editable list meanwhile stays.
    std::vector<std::pair<QComboBox*, QString>> typed;
    for (QComboBox* c : {ActNr, NrTarla, Parc, NrCad, BlocF})
        if (c->currentText() != parcels::kAny)
            typed.emplace_back(c, c->currentText());
    b.lists->Fill();
    for (const auto& [c, text] : typed)
        c->setEditText(text);
    return true;
}

void TParcele::scheduleFill()
{
    // Posted, not timed: the next step comes after the input that waits, in any event loop.
    QMetaObject::invokeMethod(
        this, [this, run = m_fillRun] { if (run == m_fillRun) fillStep(); }, Qt::QueuedConnection);
}

void TParcele::fillStep()
{
    if (!m_build)
        return;
    if (m_build->complete) {
        FilterLevel = 0;
        Filtru();
        // Filling until the grid shows the first filtering's rows.
        m_build.reset();
        return;
    }
    bool done = false;
    const bool ran = reportguard::Run(parcels::kTitle, [&] { done = buildStep(); });
    if (!ran) {
        // The message was shown: the window has nothing to show.
        m_build.reset();
        reject();
        return;
    }
    if (!done) {
        scheduleFill();
        return;
    }
    ProgressText->hide();
    ProgressBar->hide();
    // The first filtering in a step of its own.
    m_build->complete = true;
    scheduleFill();
}

void TParcele::Filtru()
{
    ++FilterLevel;
    if (FilterLevel >= 2)
        return;   // the run under way repeats itself
    for (;;) {
        const bool ran = reportguard::Run(parcels::kTitle, [&] {
            // Cx has its statement from the opening to the closing; the filtering opens it.
            if (Cx.SQL.size() < 6) {
                TotalSup->setText(QStringLiteral("0"));
                LiniiAfis->setText(QStringLiteral("0"));
                return;
            }
            QString w;
            QVariantList params;
            const auto add = [&](const char* test, const QVariant& value) {
                w += QLatin1Char('(') + QLatin1String(test) + QLatin1Char(')');
                if (value.isValid())
                    params << value;
            };
            // A drop-down list applies past its first item; an editable one whenever its text is
            // not the first item's (a cleared text asks for the rows without that number).
            const auto chosen = [](QComboBox* c) { return c->currentIndex() > 0; };
            const auto typed = [](QComboBox* c) { return c->currentText() != c->itemText(0); };
            if (chosen(Localit)) add("LOCALIT=?", Localit->currentText());
            if (chosen(TipRA)) add("TIPRA=?", TipRA->currentText().toInt());
            if (chosen(Nume1)) add("NUME1=?", Nume1->currentText());
            if (chosen(ActData)) add("ACTDATA=?", ActData->currentText());
            if (typed(ActNr)) add("ACTNR=?", ActNr->currentText());
            if (chosen(Categ)) add("CATEG=?", Categ->currentIndex());
            if (Incadrare->currentIndex() == 1) add("SUPIN>0", {});
            if (Incadrare->currentIndex() == 2) add("SUPEX>0", {});
            if (chosen(Tarla)) add("TARLA=?", Tarla->currentText());
            if (typed(NrTarla)) add("NRTARLA=?", NrTarla->currentText());
            if (typed(Parc)) add("NRPARC=?", Parc->currentText());
            if (typed(NrCad) && !NrCad->currentText().isEmpty()) add("NRCAD=?", NrCad->currentText());
            if (typed(BlocF) && !BlocF->currentText().isEmpty()) add("BLOCF=?", BlocF->currentText());
            if (chosen(Arendas)) add("ARENDAT=?", Arendas->currentText());
            w = TForm1Routines::AndJoin(w);

            SMDBGrid3->setUpdatesEnabled(false);
            Cx.Close();
            Cx.SQL[4] = w.isEmpty() ? QStringLiteral(" ") : QStringLiteral("WHERE ") + w;
            // A sort still waiting for its column's index is taken in now: the grid goes to its
            // first row anyway, and ends in the same order whenever the index comes.
            if (!m_sortBy.isEmpty()) {
                Cx.SQL[5] = QStringLiteral("ORDER BY ") + m_sortBy;
                m_sortBy.clear();
                ++m_sortRun;
            }
            Cx.Params = params;
            reopen();
            SMDBGrid3->setUpdatesEnabled(true);
            SetCurrentRow(Cx.FetchedCount() > 0 ? 1 : 0);
            fillTotals(w, params);
        });
        if (!ran)
            SMDBGrid3->setUpdatesEnabled(true);
        const bool again = FilterLevel > 1;
        FilterLevel = 0;
        if (!again)
            return;
        ++FilterLevel;
    }
}

void TParcele::fillTotals(const QString& where, const QVariantList& params)
{
    Sx.Close();
    // The grid reads its rows as it shows them: the count comes with the total.
    Sx.SQL = QStringList{QStringLiteral("SELECT SUM(SUPIN+SUPEX) AS TOTAL, COUNT(*) AS LINII"),
                         QStringLiteral("FROM ") + sql::quotedTable(ParcelePath)};
    if (!where.isEmpty())
        Sx.SQL << QStringLiteral("WHERE ") + where;
    Sx.Params = params;
    Sx.Open();
    const double total = Sx.AsFloat(QStringLiteral("TOTAL"));
    LiniiAfis->setText(QString::number(Sx.AsInteger(QStringLiteral("LINII"))));
    Sx.Close();
    TotalSup->setText(QString::number(total / 10000.0, 'f', 4));
}

void TParcele::reopen()
{
    ++m_returnRun;
    m_returnTo = 0;
    Cx.Open();
    m_model->reload();
    CxAfterOpen();
}

void TParcele::SMDBGrid3TitleClick(int Column)
{
    if (Filling())
        return;   // nothing shown yet; the level stays the snapshot's
    ++FilterLevel;
    if (Cx.Active() && Cx.FetchedCount() > 0 && Column >= 0 && Column < int(GridColumns().size())) {
        reportguard::Run(parcels::kTitle, [&] {
            // An area in hectares sorts as the area in square metres, a column of the snapshot.
            const QString field = QLatin1String(GridColumns()[size_t(Column)].field);
            m_sortBy = parcels::isArea(field) ? field.left(5) : field;
            // The parcel current at the click, or the one a return under way was reading on to.
            m_sortKeep = m_returnTo ? m_returnTo : currentNrCrt();
            // The column's index and the order of its values are made on the engine's threads;
            // until they are ready (a short wait at most) the grid keeps its order and takes input.
            sql::Database::instance().prepareIndexes({ParcelePath}, {m_sortBy});
        });
        sortStep(++m_sortRun);
    }
    FilterLevel = 0;
}

void TParcele::sortStep(int run)
{
    if (run != m_sortRun || m_sortBy.isEmpty())
        return;
    // Posted, each step waiting a few milliseconds at most: input is taken between them.
    if (!sql::Database::instance().indexesBuilt(ParcelePath, {m_sortBy}, kSortWaitMs)) {
        QMetaObject::invokeMethod(this, [this, run] { sortStep(run); }, Qt::QueuedConnection);
        return;
    }
    const int level = FilterLevel++;
    reportguard::Run(parcels::kTitle, [&] { sortNow(); });
    SMDBGrid3->setUpdatesEnabled(true);
    FilterLevel = level;
}

void TParcele::sortNow()
{
    const QString order = QStringLiteral("ORDER BY ") + m_sortBy;
    ++m_sortRun;
    m_sortBy.clear();
    if (!Cx.Active())
        return;
    QElapsedTimer clock;
    clock.start();
    SMDBGrid3->setUpdatesEnabled(false);
    Cx.Close();
    Cx.SQL[5] = order;
    reopen();
    // The sort's time counts in the step of the return made with it.
    goToNrCrt(m_sortKeep, std::max<qint64>(0, FillStepMs - clock.elapsed()));
}

void TParcele::ListButClick()
{
    const QString title = QStringLiteral("Listare Tabel");
    if (!Cx.Active() || Cx.FetchedCount() == 0) {
        TErori::Instance().Mesaj(title, QStringLiteral("Nu aveti ce lista!"), TErori::mtError, TErori::mbOK);
        return;
    }
    setEnabled(false);
    {
        lists::RunFiles files(m_routines);
        reportguard::Run(title, [&] {
            initParcelTemplates();
            const QString model = files.Temp(QStringLiteral("ModelParc"), QStringLiteral(".xlsx"));
            if (!TForm1Routines::SaveResource(QStringLiteral("MPARC"), QStringLiteral("MODEL"), model))
                throw wb::WorkbookError(QStringLiteral("Nu pot scrie modelul listei ") + model);
            // A sort waiting for its index and a return behind a sort end before the listing:
            // their steps would move Cx under it (the listing lets the event loop run).
            if (!m_sortBy.isEmpty())
                sortNow();
            if (m_returnTo) {
                ++m_returnRun;
                findNrCrt(std::exchange(m_returnTo, 0), std::numeric_limits<qint64>::max());
            }
            const qlonglong keep = currentNrCrt();
            TExportXLSModel x(m_routines);
            lists::OpenTemplate(x, model);
            SMDBGrid3->setUpdatesEnabled(false);
            Cx.First();
            x.FillFromDataSet(Cx);
            m_model->sync();
            SMDBGrid3->setUpdatesEnabled(true);
            goToNrCrt(keep);
            x.SaveReport(OpenReport);
            OutputFile = x.OutputFile;
            if (OutputFile.isEmpty())
                throw wb::WorkbookError(QStringLiteral("Nu gasesc un nume liber pentru lista in dosarul ") +
                                        QDir::toNativeSeparators(m_routines.ReportFolder()) + QStringLiteral("!"));
        });
        SMDBGrid3->setUpdatesEnabled(true);
    }
    setEnabled(true);
}

void TParcele::GoOmBClick()
{
    const int row = CurrentRow();
    if (row <= 0)
        return;
    const auto text = [&](const char* field) {
        return Cx.ValueAt(row, Cx.FieldIndex(QLatin1String(field))).toString().trimmed();
    };
    GoLocalit = text("LOCALIT");
    GoTipRA = text("TIPRA");
    GoVolum = text("VOLUM");
    GoPoz = text("POZ");
    accept();
}

void TParcele::CxAfterOpen()
{
    const bool any = Cx.Active() && Cx.FetchedCount() > 0;
    ListBut->setEnabled(any);
    GoOmB->setEnabled(any);
}

int TParcele::CurrentRow() const
{
    if (!Cx.Active() || Cx.FetchedCount() == 0)
        return 0;
    const QModelIndex i = SMDBGrid3->currentIndex();
    return i.isValid() ? i.row() + 1 : 0;
}

void TParcele::SetCurrentRow(int RecNo)
{
    if (RecNo <= 0 || RecNo > m_model->rowCount()) {
        SMDBGrid3->setCurrentIndex({});
        return;
    }
    Cx.SetRecNo(RecNo);
    SMDBGrid3->setCurrentIndex(m_model->index(RecNo - 1, 0));
    SMDBGrid3->scrollTo(m_model->index(RecNo - 1, 0));
}

qlonglong TParcele::currentNrCrt() const
{
    const int row = CurrentRow();
    return row > 0 ? Cx.ValueAt(row, Cx.FieldIndex(QStringLiteral("NRCRT"))).toLongLong() : 0;
}

void TParcele::goToNrCrt(qlonglong nrCrt, qint64 firstStepMs)
{
    // Among the rows read so far, or within one short step, the parcel is found at once;
    // further down, the rows are read on in short steps behind, the window taking input
    // meanwhile (another opening of Cx drops the return).
    const int run = ++m_returnRun;
    m_searched = 0;
    m_returnTo = 0;
    if (findNrCrt(nrCrt, firstStepMs < 0 ? FillStepMs : firstStepMs))
        return;
    m_returnTo = nrCrt;
    QMetaObject::invokeMethod(this, [this, run] { returnStep(run); }, Qt::QueuedConnection);
}

void TParcele::returnStep(int run)
{
    if (run != m_returnRun || !m_returnTo)
        return;
    bool found = true;
    reportguard::Run(parcels::kTitle, [&] { found = findNrCrt(m_returnTo, FillStepMs); });
    if (run != m_returnRun)
        return;
    if (found) {
        m_returnTo = 0;
        return;
    }
    QMetaObject::invokeMethod(this, [this, run] { returnStep(run); }, Qt::QueuedConnection);
}

bool TParcele::findNrCrt(qlonglong nrCrt, qint64 stepMs)
{
    // Rows are read until the parcel is among them, for about stepMs; the grid takes them in.
    const int field = Cx.FieldIndex(QStringLiteral("NRCRT"));
    QElapsedTimer clock;
    clock.start();
    bool read = false;   // one block at least
    for (int r = m_searched + 1; r <= Cx.FetchedCount() || Cx.CanFetchMore(); ++r) {
        if (r > Cx.FetchedCount()) {
            if (read && clock.elapsed() >= stepMs) {
                m_model->sync();
                return false;
            }
            read = true;
            Cx.FetchTo(r + 255);
            if (r > Cx.FetchedCount())
                break;
        }
        m_searched = r;
        if (Cx.ValueAt(r, field).toLongLong() == nrCrt) {
            m_model->sync();
            SetCurrentRow(r);
            return true;
        }
    }
    m_model->sync();
    SetCurrentRow(Cx.FetchedCount() > 0 ? 1 : 0);
    return true;
}

namespace {

TParcele& parcelWindow(MainSession& main)
{
    // One window for the program's life: TIP, Incadrare and CineL stay as chosen.
    auto* w = main.Owner().findChild<TParcele*>(QString(), Qt::FindDirectChildrenOnly);
    if (!w)
        w = new TParcele(main.routines(), main.OwnerAs<QWidget>());
    w->Year = main.WorkingYear();
    return *w;
}

} // namespace

void ConnectParcelSearch(
    std::function<void(MainSession&, const QString&, const QString&, const QString&, const QString&)> openHousehold)
{
    MainSession::OpenParcels = [openHousehold](MainSession& main) {
        TParcele& w = parcelWindow(main);
        w.OpenHousehold = [&main, openHousehold](const QString& l, const QString& t, const QString& v, const QString& p) {
            if (openHousehold)
                openHousehold(main, l, t, v, p);
        };
        w.Execute();
    };
}
