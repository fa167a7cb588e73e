#include "register/chapterpage.h"
#include "register/contractsums.h"
#include "register/griderrorpanel.h"

#include "platform/ui/lockwait.h"
#include "platform/ui/messagewindow.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"
#include "register/chapterediting.h"
#include "register/chaptermerge.h"
#include "register/chaptertotals.h"
#include "register/mentionseditor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace chapters;

namespace {

const QString kSaveTitle = QStringLiteral("Memorare modificari");
const QString kSaveFailed = QStringLiteral("Eroare la memorarea datelor!\rNu s-a memorat modificarea.");
const QString kMentionsTitle = QStringLiteral("Cap. 16 - Mentiuni speciale");
const QString kSaveGivenUp = QStringLiteral("Ati renuntat la asteptare: valorile introduse NU au fost memorate.\r"
                                            "Capitolul arata acum datele memorate.");
// A value that would make a total too big for its column is refused at take-over; one that
// reaches the save anyway (stored before, or an engine limit) is named with its cause.
const QString kTotalTooBig = QStringLiteral("Valoare refuzata: randul %1 (%2) ar ajunge la %3, peste limita de %4 !");
const QString kSaveFailedCause = QStringLiteral("Eroare la memorarea datelor!\r%1\rNu s-a memorat modificarea.");
const QString kFieldTooBig = QStringLiteral("Randul %1 (%2): %3 depaseste limita de %4.");
const QString kSavedElsewhere = QStringLiteral("Randul %1 a fost modificat intre timp pe alt calculator.\r"
                                               "Nu s-a memorat modificarea (%2); capitolul arata acum datele memorate.");

// The rows whose typed values the grid holds and the stored record does not: what a refused
// save leaves unstored, named in its message ("randul 03", "randurile 03, 04, 06").
QString unstoredRows(const ChapterGrid& grid, const ChapterCells& typed, const ChapterCells& stored) {
    QStringList codes;
    for (int r = 0; r < grid.rowCount; ++r) {
        if (grid.isComputedRow(r))
            continue;
        for (int c = 2; c < grid.columnCount; ++c)
            if (!grid.isComputedColumn(c) && typed.cell(c, r) != stored.cell(c, r)) {
                codes << RowCode(r + 1);
                break;
            }
    }
    return (codes.size() == 1 ? QStringLiteral("randul ") : QStringLiteral("randurile ")) + codes.join(QStringLiteral(", "));
}

QLabel* titleBar(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral(
        "QLabel { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #004080, stop:1 #0080c0);"
        " color: white; font-weight: bold; padding: 4px; }"));
    return label;
}

qint64 storedNumber(const QVariant& v) {
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Double)
        return qint64(std::llround(v.toDouble()));
    return v.toLongLong();
}

// A grid column's title on one line, without the unit of an area pair's hectare cell.
QString columnName(const ChapterGrid& grid, const ValueColumn& value) {
    QStringList parts = grid.columnTitles.value(value.column).split(u'|');
    if (value.kind == ValueKind::AreaPair && parts.size() > 1)
        parts.removeLast();
    return parts.join(u' ');
}

// A stored number of a field as the grid shows it, with its unit.
QString shownNumber(const ChapterGrid& grid, const ValueColumn& value, int code, qint64 number) {
    const ChapterCells cells = LoadChapter(grid, {{value.prefix + QString::number(code), number}});
    const QString text = cells.cell(value.column, code - 1);
    switch (value.kind) {
    case ValueKind::AreaPair:
        return text + QStringLiteral(" ha ") + cells.cell(value.column + 1, code - 1) + QStringLiteral(" ari");
    case ValueKind::SquareMetres:
        return text + QStringLiteral(" mp");
    case ValueKind::Hectares:
        return text + QStringLiteral(" ha");
    case ValueKind::Kilograms:
        return text + QStringLiteral(" kg");
    case ValueKind::Count:
        break;
    }
    return text;
}

QVariantList bound(const QList<qint64>& values) {
    QVariantList list;
    list.reserve(values.size());
    for (qint64 v : values)
        list << QVariant::fromValue<qlonglong>(v);
    return list;
}

} // namespace

// The window's progress panel for the length of a scope.
class TChapterPages::Progress {
public:
    Progress(const ChapterPagesHost& host, int steps) : m_host(host) {
        if (m_host.ProgressBegin)
            m_host.ProgressBegin(steps);
    }
    ~Progress() { end(); }
    void step() {
        if (m_open && m_host.ProgressStep)
            m_host.ProgressStep();
    }
    void end() {
        if (m_open && m_host.ProgressEnd)
            m_host.ProgressEnd();
        m_open = false;
    }

private:
    const ChapterPagesHost& m_host;
    bool m_open = true;
};

QString ChapterLogPrefix(const QString& Localit, const QString& TipRA, const QString& Volum,
                         const QString& Poz, const QString& Rol, const QString& Name) {
    return QStringLiteral("Modificare la loc.") + Localit + QStringLiteral(" TIP ") + TipRA
         + QStringLiteral(" Vol.") + Volum + QStringLiteral(" Poz.") + Poz + QStringLiteral(" ROL ")
         + Rol + QStringLiteral(" : ") + Name;
}

TChapterPages::TChapterPages(ChapterPagesHost Host, QObject* parent)
    : QObject(parent), m_host(std::move(Host)) {
    SaveTime = new QTimer(this);
    SaveTime->setObjectName(QStringLiteral("SaveTime"));
    SaveTime->setInterval(50);
    SaveTime->setSingleShot(true);
    connect(SaveTime, &QTimer::timeout, this, &TChapterPages::SalvareGrila);

    if (!m_host.ShowGridError) {
        EroPanel = new TGridErrorPanel(m_host.window);
        EroText = EroPanel->EroText;
        StopErori = EroPanel->StopErori;
    }
    ObsEdit = new TObsEdit(m_host.window);
}

TChapterPages::~TChapterPages() {
    // Grids that outlive the pages (their window closes later) stop calling back.
    for (TChapterGridView* view : std::as_const(m_grids)) {
        view->OnFilterChar = nullptr;
        view->OnCellAssignment = nullptr;
        view->OnCellDigits = nullptr;
        view->OnPasteMessage = nullptr;
    }
}

bool TChapterPages::OwnsPage(int Page) {
    return Page == MentionsPage || ChapterGridForPage(Page) != nullptr;
}

void TChapterPages::BuildPage(int Page, QWidget* Container) {
    if (Page == MentionsPage)
        buildMentionsPage(Container);
    else if (const ChapterGrid* grid = ChapterGridForPage(Page))
        buildGridPage(*grid, Container);
}

void TChapterPages::buildGridPage(const ChapterGrid& grid, QWidget* container) {
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(titleBar(grid.pageTitle, container));
    if (!grid.pageSubtitle.isEmpty())
        layout->addWidget(titleBar(grid.pageSubtitle, container));
    auto* view = new TChapterGridView(grid, container);
    view->OnFilterChar = [this, view](int col, int row, QChar ch) {
        return FiltrareValoare(view, col, row, ch);
    };
    view->OnCellAssignment = [this, view](int col, int row, QString& value) {
        ValoarePreluata(view, col, row, value);
    };
    view->OnCellDigits = [this, view](int col, int row) { return CellDigits(view->Chapter(), col, row); };
    view->OnPasteMessage = [this](const QString& message) { ShowGridError(message); };
    view->SetReadOnly(m_readOnly);
    layout->addWidget(view, 1);
    m_grids.insert(grid.page, view);
    connect(view, &QObject::destroyed, this, [this, page = grid.page] { m_grids.remove(page); });
}

void TChapterPages::buildMentionsPage(QWidget* container) {
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    Label74 = titleBar(kMentionsTitle, container);
    Label74->setObjectName(QStringLiteral("Label74"));
    layout->addWidget(Label74);

    Cap13R = new QPlainTextEdit(container);
    Cap13R->setObjectName(QStringLiteral("Cap13R"));
    Cap13R->setReadOnly(true);
    Cap13R->setLineWrapMode(QPlainTextEdit::NoWrap);
    Cap13R->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Cap13R->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette pal = Cap13R->palette();
    pal.setColor(QPalette::Base, kGridColour);
    Cap13R->setPalette(pal);
    PopupMenu1 = new QMenu(Cap13R);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Copie1 = PopupMenu1->addAction(QStringLiteral("Copie"));
    Copie1->setObjectName(QStringLiteral("Copie1"));
    connect(Copie1, &QAction::triggered, this, &TChapterPages::Copie1Click);
    Cap13R->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Cap13R, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        PopupMenu1Popup();
        PopupMenu1->popup(Cap13R->viewport()->mapToGlobal(p));
    });
    layout->addWidget(Cap13R, 1);

    Cap16But = new QPushButton(QStringLiteral("M&odifica Mentiunile"), container);
    Cap16But->setObjectName(QStringLiteral("Cap16But"));
    Cap16But->setToolTip(QStringLiteral("Modifica Mentiunile cu privire la situatia juridica."));
    Cap16But->setEnabled(!m_readOnly);
    connect(Cap16But, &QPushButton::clicked, this, &TChapterPages::Cap12ButClick);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Cap16But);
    layout->addLayout(buttons);
}

void TChapterPages::SetReadOnly(bool ReadOnly) {
    m_readOnly = ReadOnly;
    for (TChapterGridView* view : std::as_const(m_grids))
        view->SetReadOnly(ReadOnly);
    if (Cap16But)
        Cap16But->setEnabled(!ReadOnly);
}

QString TChapterPages::tablePath(const QString& table) const {
    return m_host.DataDir() + QLatin1Char('/') + table + QStringLiteral(".dbf");
}

int TChapterPages::year() const {
    return m_host.Year ? m_host.Year().trimmed().toInt() : 0;
}

// ---------------------------------------------------------------- loading

void TChapterPages::LoadPage(int Page) {
    if (Page == MentionsPage) {
        loadMentions();
        m_page = Page;
    } else if (const ChapterGrid* grid = ChapterGridForPage(Page)) {
        loadChapter(*grid);
        m_page = Page;
    }
}

void TChapterPages::ClosePage() {
    // What is typed on the page being left is its household's: saved before anything moves.
    CommitEdits();
    m_page = 0;
}

void TChapterPages::CommitEdits() {
    for (TChapterGridView* view : std::as_const(m_grids))
        view->CommitEditor();
    if (SaveTime->isActive())
        SalvareGrila();
}

void TChapterPages::loadChapter(const ChapterGrid& grid) {
    // An edit still open or waiting belongs to the household the grid shows now.
    CommitEdits();
    TChapterGridView* view = m_grids.value(grid.page);
    // No progress bracket and no event loop: one record is read, and disabling the window
    // would commit an open editor in the middle of the load.
    const qint64 idid = m_host.Idid();
    const int y = year();
    std::vector<sql::FieldInfo> fields;
    const ChapterRecord record = readRecord(grid, idid, y, &fields);
    Loaded& loaded = m_loaded[grid.page];
    loaded = {idid, y, record, m_host.LogPrefix ? m_host.LogPrefix() : QString(), {}};
    for (const sql::FieldInfo& f : fields)
        loaded.widths.insert(f.name.toUpper(), f.width);
    if (view) {
        view->setUpdatesEnabled(false);
        view->Model()->setCells(LoadChapter(grid, record));
        view->setUpdatesEnabled(true);
    }
}

int TChapterPages::CellDigits(const ChapterGrid& grid, int Col, int Row) const {
    const ValueColumn* value = grid.valueAt(Col);
    if (!value)
        return 0;
    const int width = fieldWidth(grid, *value, Row + 1);
    // The stored whole number keeps the cell's decimals in its last digits.
    switch (value->kind) {
    case ValueKind::AreaPair:
        return Col == value->column ? width - 4 : width - 2;
    case ValueKind::SquareMetres:
    case ValueKind::Hectares:
        return width - 2;
    case ValueKind::Kilograms:
        return width - 3;
    case ValueKind::Count:
        break;
    }
    return width;
}

int TChapterPages::fieldWidth(const ChapterGrid& grid, const ValueColumn& value, int code) const {
    // As the tables are made when the folder holds none of this chapter yet.
    const int width = value.kind == ValueKind::Count ? 9 : 12;
    const auto loaded = m_loaded.constFind(grid.page);
    if (loaded == m_loaded.cend())
        return width;
    return loaded->widths.value(value.prefix + QString::number(code), width);
}

std::optional<TChapterPages::Overflow> TChapterPages::overflowOf(const ChapterGrid& grid,
                                                               const ChapterRecord& record) const {
    for (int code = 1; code <= grid.rowCount; ++code)
        for (const ValueColumn& value : grid.values) {
            const qint64 number = record.value(value.prefix + QString::number(code), 0);
            const int width = fieldWidth(grid, value, code);
            if (width > 0 && width < 19 && QString::number(number).size() > width) {
                qint64 limit = 1;
                for (int i = 0; i < width; ++i)
                    limit *= 10;
                return Overflow{&value, code, number, limit - 1};
            }
        }
    return std::nullopt;
}

QString TChapterPages::overflowText(const QString& Pattern, const ChapterGrid& grid, const Overflow& over) {
    return Pattern.arg(RowCode(over.code), columnName(grid, *over.value), shownNumber(grid, *over.value, over.code, over.number),
                       shownNumber(grid, *over.value, over.code, over.limit));
}

void TChapterPages::loadMentions() {
    CommitEdits();
    const qint64 idid = m_host.Idid();
    const auto rows = sql::Database::instance().select(
        QStringLiteral("SELECT RAND, OBS\nFROM %1\nWHERE IDID=?\nORDER BY RAND").arg(sql::quotedTable(tablePath(QStringLiteral("Cap16")))),
        {QVariant::fromValue<qlonglong>(idid)});
    m_loaded[MentionsPage] = {idid, year(), {}, m_host.LogPrefix ? m_host.LogPrefix() : QString(), {}};
    QString text;
    for (const sql::Row& row : rows)
        text += row.size() > 1 ? row[1].toString() : QString();
    if (Cap13R)
        Cap13R->setPlainText(mentions::ShownText(text));
}

// ---------------------------------------------------------------- editing

bool TChapterPages::FiltrareValoare(TChapterGridView* Sender, int Col, int Row, QChar Ch) {
    const FilterResult r = chapters::FiltrareValoare(Sender->Chapter(), Col, Row, Ch);
    if (!r.Allowed && !r.Message.isEmpty())
        ShowGridError(r.Message);
    return r.Allowed;
}

void TChapterPages::ValoarePreluata(TChapterGridView* Sender, int Col, int Row, QString& Value) {
    // A save recomputes the totals of the row last taken over only: a take-over in another row
    // still waiting for its save is saved first, or that row's totals would stay behind its
    // values and the rules between rows would overwrite what was typed there. Chapter 10b
    // totals the row's areas or its quantities, by the column last taken over: an area and
    // its quantity typed in one burst are saved one by one, or one total would stay behind.
    const bool otherTotal = Sender->Chapter().id == Chapter::C10b && Col % 2 != EditCol % 2;
    if (SaveTime->isActive() && (Row != EditRow || otherTotal || Sender->Chapter().page != m_savePage)) {
        m_saveDropped = false;   // a save already running (its loop took this key) says nothing of it
        SalvareGrila();
        // The save stored nothing and its message named what was not stored, this value
        // (typed before the message) with it: it is not taken over either.
        if (m_saveDropped) {
            Value = Sender->Model()->cell(Col, Row);
            return;
        }
    }
    const ChapterGrid& grid = Sender->Chapter();
    const TakeOverResult r = chapters::ValoarePreluata(grid, Col, Row, Value);
    Value = r.Value;
    if (!r.Message.isEmpty())
        ShowGridError(r.Message);
    // The totals the save will compute must fit their columns, or no later save of the chapter
    // could store anything: such a value is refused here, whole, and the cell keeps its own.
    ChapterCells after = Sender->Model()->cells();
    after.setCell(Col, Row, Value);
    RecomputeChapter(grid, after, Col, Row);
    if (const auto over = overflowOf(grid, ReadBackChapter(grid, after))) {
        Value = Sender->Model()->cell(Col, Row);
        Sender->Beep();
        ShowGridError(overflowText(kTotalTooBig, grid, *over));
        return;
    }
    EditCol = Col;
    EditRow = Row;
    rememberHousehold(Sender->Chapter().page);
    // Enabling a running timer does not restart it: a burst of take-overs saves once.
    if (!SaveTime->isActive())
        SaveTime->start();
}

// ---------------------------------------------------------------- error panel

void TChapterPages::ShowGridError(const QString& Msg) {
    if (m_host.ShowGridError)
        m_host.ShowGridError(Msg);
    else
        EroPanel->ShowGridError(Msg);
}

void TChapterPages::StopEroriTimer() {
    if (EroPanel)
        EroPanel->StopEroriTimer();
}

// ---------------------------------------------------------------- saving

void TChapterPages::SalvareGrila() {
    SaveTime->stop();
    // The message loop may run inside a save (a wait for another machine's lock, the error
    // panel's beeps) and the grid keeps taking values meanwhile: a take-over made then is
    // saved once this save ends, never by a second save inside it.
    if (m_saving) {
        m_saveAgain = true;
        return;
    }
    // Called with no take-over waiting: the save is for the household and page shown.
    if (!m_remembered)
        rememberHousehold();
    m_remembered = false;
    const int page = m_savePage;
    m_saving = true;
    m_saveDropped = false;
    if (page == MentionsPage)
        saveMentions();
    else if (const ChapterGrid* grid = ChapterGridForPage(page))
        saveChapter(*grid);
    m_saving = false;
    if (m_saveAgain) {
        m_saveAgain = false;
        if (!SaveTime->isActive())
            SaveTime->start();
    }
}

void TChapterPages::saveFailed(const QString& Cause) {
    TErori::Instance().Mesaj(kSaveTitle, Cause.isEmpty() ? kSaveFailed : kSaveFailedCause.arg(Cause),
                             TErori::mtError, TErori::mbOK);
}

namespace {

QString causeOf(const std::exception& e) {
    if (const auto* s = dynamic_cast<const sql::SqlError*>(&e))
        return s->message();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

void TChapterPages::rememberHousehold(int Page) {
    m_savePage = Page > 0 ? Page : m_page;
    // The household the page was loaded for: the list may have moved on since.
    const auto loaded = m_loaded.constFind(m_savePage);
    if (loaded != m_loaded.cend() && loaded->idid >= 0) {
        m_saveIdid = loaded->idid;
        m_saveYear = loaded->year;
        m_savePrefix = loaded->prefix;
    } else {
        m_saveIdid = m_host.Idid();
        m_saveYear = year();
        m_savePrefix = m_host.LogPrefix ? m_host.LogPrefix() : QString();
    }
    m_remembered = true;
}

void TChapterPages::saveChapter(const ChapterGrid& grid) {
    TChapterGridView* view = m_grids.value(grid.page);
    const qint64 idid = m_saveIdid;
    if (!view || idid < 0)
        return;
    const QString prefix = m_savePrefix;
    const int editCol = EditCol;
    const int editRow = EditRow;
    const int y = m_saveYear;
    // No progress bracket: it would disable the window and commit the editor. No event loop
    // runs in here: keys typed meanwhile wait in the queue and are handled after the save.
    try {
        // Any wait for another machine's lock is over before the cells are read.
        dbf::Transaction transaction(m_host.DataDir());
        if (m_host.AddLog)
            m_host.AddLog(prefix + ChapterLogPart(grid, editRow));
        qint64 gardens = 0;
        if (grid.id == Chapter::C4c) {
            gardens = storedNumber(sql::Database::instance().scalar(
                QStringLiteral("SELECT LOC9 FROM %1\nWHERE IDID=?\nAND ANUL=?").arg(sql::quotedTable(tablePath(QStringLiteral("Cap2A")))),
                {QVariant::fromValue<qlonglong>(idid), y}));
        }
        ChapterCells cells = view->Model()->cells();
        {
            // Another machine may have saved this chapter since the grid was loaded: its
            // values come into the grid before the totals, and one both changed stops the save.
            const Loaded loaded = m_loaded.value(grid.page);
            if (loaded.idid == idid && loaded.year == y) {
                const ChapterRecord stored = readRecord(grid, idid, y);
                const ChapterMerge merge = MergeStoredChapter(grid, loaded.record, stored, cells);
                if (merge.conflict) {
                    transaction.rollback();
                    m_loaded[grid.page].record = stored;
                    const ChapterCells shown = LoadChapter(grid, stored);
                    // A value still in the editor is not stored either: the chapter shows what is.
                    const QString unstored = unstoredRows(grid, view->TypedCells(), shown);
                    view->CommitEditor(false);
                    view->Model()->updateCells(shown);
                    m_saveDropped = true;
                    TErori::Instance().Mesaj(kSaveTitle, kSavedElsewhere.arg(RowCode(merge.conflictRow + 1), unstored),
                                             TErori::mtError, TErori::mbOK);
                    return;
                }
            }
            const QStringList messages = RecomputeChapter(grid, cells, editCol, editRow, gardens);
            view->Model()->updateCells(cells);
            for (const QString& m : messages)
                ShowGridError(m);
            const ChapterRecord record = ReadBackChapter(grid, cells);
            if (const auto over = overflowOf(grid, record)) {
                transaction.rollback();
                saveFailed(overflowText(kFieldTooBig, grid, *over));
                return;
            }
            writeRecord(grid, record, idid, y);
            if (grid.id == Chapter::C2a)
                updateCap3Owned(idid, y, ReadHaAri(cells, 4, 9));   // Localitate pair of row code 10
            transaction.commit();
            m_loaded[grid.page].record = record;
        }
    } catch (const dbf::Error& e) {
        if (e.kind() == dbf::Error::Locked && lockwait::Cancelled())
            saveGivenUp(grid, idid, y);
        else
            saveFailed(causeOf(e));
    } catch (const std::exception& e) {
        saveFailed(causeOf(e));
    }
}

// The operator gave up waiting for another machine: the values typed are not stored, and the
// grid shows what is, so nothing unsaved is written later by the next edit's save.
void TChapterPages::saveGivenUp(const ChapterGrid& grid, qint64 idid, int y) {
    m_saveDropped = true;
    TChapterGridView* view = m_grids.value(grid.page);
    const auto loaded = m_loaded.constFind(grid.page);
    if (view && loaded != m_loaded.cend() && loaded->idid == idid && loaded->year == y) {
        try {
            const ChapterRecord stored = readRecord(grid, idid, y);
            m_loaded[grid.page].record = stored;
            view->CommitEditor(false);
            // Cell by cell: the cursor stays where the clerk is.
            view->Model()->updateCells(LoadChapter(grid, stored));
        } catch (const std::exception&) {
        }
    }
    TErori::Instance().Mesaj(kSaveTitle, kSaveGivenUp, TErori::mtWarning, TErori::mbOK);
}

ChapterRecord TChapterPages::readRecord(const ChapterGrid& grid, qint64 idid, int year,
                                        std::vector<sql::FieldInfo>* fieldsOut) const {
    std::vector<sql::FieldInfo> own;
    std::vector<sql::FieldInfo>& fields = fieldsOut ? *fieldsOut : own;
    const auto rows = sql::Database::instance().select(
        QStringLiteral("SELECT * FROM %1\nWHERE IDID=?\nAND ANUL=?").arg(sql::quotedTable(tablePath(grid.table))),
        {QVariant::fromValue<qlonglong>(idid), year}, &fields);
    ChapterRecord record;
    if (!rows.empty()) {
        const sql::Row& row = rows.front();
        for (size_t i = 0; i < fields.size() && i < row.size(); ++i)
            record.insert(fields[i].name.toUpper(), storedNumber(row[i]));
    }
    return record;
}

void TChapterPages::writeRecord(const ChapterGrid& grid, const ChapterRecord& record, qint64 idid,
                                int year) {
    const QString path = tablePath(grid.table);
    sql::Database& db = sql::Database::instance();
    const int changed = db.exec(ChapterUpdateStatement(grid, path).join(u'\n'),
                                bound(ChapterUpdateValues(grid, record, idid, year)));
    if (changed > 0)
        return;
    // No record of the year yet: the grid's values become the household's record.
    const QStringList names = grid.fieldNames();
    QStringList marks(names.size() + 2, QStringLiteral("?"));
    QList<qint64> values{idid, year};
    for (const QString& name : names)
        values << record.value(name, 0);
    db.exec(QStringLiteral("INSERT INTO %1\n(IDID, ANUL, %2)\nVALUES (%3)")
                .arg(sql::quotedTable(path), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            bound(values));
}

void TChapterPages::UpdateCap3Owned(qint64 Area) {
    updateCap3Owned(m_host.Idid(), year(), Area);
}

void TChapterPages::updateCap3Owned(qint64 idid, int y, qint64 Area) {
    contracts::UpdateCap3Owned(m_host.DataDir(), y, idid, Area);
}

void TChapterPages::UpdateCap3Totals(qint64 Household) {
    contracts::UpdateCap3Totals(m_host.DataDir(), year(), Household);
}

// ---------------------------------------------------------------- chapter 16

void TChapterPages::Cap12ButClick() {
    rememberHousehold(MentionsPage);
    ObsEdit->TitluL->setText(Label74 ? Label74->text() : kMentionsTitle);
    ObsEdit->ObsMemo->setPlainText(Cap13R ? Cap13R->toPlainText() : QString());
    if (ObsEdit->Execute())
        SalvareGrila();
}

void TChapterPages::saveMentions() {
    const qint64 idid = m_saveIdid;
    if (idid < 0)
        return;
    const QString& prefix = m_savePrefix;
    Progress progress(m_host, 3);
    try {
        if (m_host.AddLog)
            m_host.AddLog(prefix + QStringLiteral(" CAP.16."));
        progress.step();
        const QString text = mentions::StoredText(ObsEdit->ObsMemo->toPlainText());
        const QString path = tablePath(QStringLiteral("Cap16"));
        sql::Database& db = sql::Database::instance();
        {
            dbf::Transaction transaction(m_host.DataDir());
            db.exec(QStringLiteral("DELETE FROM %1\nWHERE IDID=?").arg(sql::quotedTable(path)),
                    {QVariant::fromValue<qlonglong>(idid)});
            progress.step();
            const QStringList pieces = mentions::SplitPieces(text);
            const QString insert = QStringLiteral("INSERT INTO %1\n(IDID, RAND, OBS)\nVALUES (?, ?, ?)").arg(sql::quotedTable(path));
            for (int n = 0; n < pieces.size(); ++n)
                db.exec(insert, {QVariant::fromValue<qlonglong>(idid), n + 1, pieces[n]});
            transaction.commit();
        }
        if (Cap13R)
            Cap13R->setPlainText(mentions::ShownText(text));
        progress.step();
    } catch (const std::exception& e) {
        progress.end();
        saveFailed(causeOf(e));
    }
}

void TChapterPages::PopupMenu1Popup() {
    if (Copie1 && Cap13R)
        Copie1->setEnabled(Cap13R->textCursor().hasSelection());
}

void TChapterPages::Copie1Click() {
    if (Cap13R)
        Cap13R->copy();
}
