/*
 * Shows one chapter grid as an editable table and carries figures from keys and clipboard into the
 * stored cells. The model holds the texts and decides which cells may be edited. The view's
 * delegate opens a line editor that asks a filter callback about typed characters, and the
 * finished text goes through the assignment callback before the model stores it. A pasted column
 * takes the same route cell by cell, once its figures have all been checked. A second view over
 * the same model and selection keeps the first two columns in place.
 */
#include "register/chaptergridview.h"

#include <QRegularExpression>
#include <algorithm>

#include "register/chapterediting.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>

namespace chapters {

// ---------------------------------------------------------------- model

ChapterGridModel::ChapterGridModel(const ChapterGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), m_grid(grid), m_cells(NewChapterCells(grid)) {}

void ChapterGridModel::setCells(const ChapterCells& cells) {
    // The same chapter again (another household, a reload): the cells change in place, so the
    // view keeps its current cell and the clerk's next key lands there. A reset would clear it.
    if (cells.rowCount() == m_cells.rowCount() && cells.columnCount() == m_cells.columnCount()) {
        m_cells = cells;
        // Only the columns from 2 on are announced as changed. The guard keeps an empty grid from
        // building an index for row -1.
        if (rowCount() > 0 && columnCount() > 2)
            emit dataChanged(index(0, 2), index(rowCount() - 1, columnCount() - 1),
                             {Qt::DisplayRole, Qt::EditRole});
        return;
    }
    // A different shape changes the row and column counts, which dataChanged cannot express, so
    // views have to drop their old indexes.
    beginResetModel();
    m_cells = cells;
    endResetModel();
}

// Only texts that differ send a signal, and columns 0 and 1 are left as they are. The loop runs
// over the present shape: where the incoming cells are fewer, the rest read as empty and are
// cleared.
void ChapterGridModel::updateCells(const ChapterCells& cells) {
    for (int r = 0; r < m_cells.rowCount(); ++r)
        for (int c = 2; c < m_cells.columnCount(); ++c)
            if (cells.cell(c, r) != m_cells.cell(c, r))
                setCell(c, r, cells.cell(c, r));
}

// Writes without asking cellEditable, so a computed cell can be filled from here too. A position
// outside the grid is dropped before any signal goes out.
void ChapterGridModel::setCell(int col, int row, const QString& text) {
    if (!m_cells.contains(col, row))
        return;
    m_cells.setCell(col, row, text);
    // The cells are addressed column first, Qt's index row first.
    const QModelIndex i = index(row, col);
    emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
}

void ChapterGridModel::setReadOnly(bool readOnly) {
    if (m_readOnly == readOnly)
        return;
    m_readOnly = readOnly;
    // The item flags depend on m_readOnly and have no change signal of their own, so the whole
    // grid is announced, the first two columns included. Leaving out the role list means that any
    // role may have changed.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// Whether an editor may open on the cell. It does not ask whether the row or column is computed;
// takesValue adds that.
bool ChapterGridModel::cellEditable(int col, int row) const {
    if (m_readOnly || !m_cells.contains(col, row) || col < 2 || m_grid.isReadOnlyColumn(col))
        return false;
    if (m_grid.id == Chapter::C3 && !Cap3SCellChanging(col, row))
        return false;
    return true;
}

// The narrower test behind Enter, Tab and pasting: these pass over computed cells even where an
// editor could be opened by hand.
bool ChapterGridModel::takesValue(int col, int row) const {
    return cellEditable(col, row) && !m_grid.isComputedRow(row) && !m_grid.isComputedColumn(col);
}

int ChapterGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_cells.rowCount();
}

int ChapterGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_cells.columnCount();
}

QVariant ChapterGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const int col = index.column();
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return m_cells.cell(col, row);
    case Qt::BackgroundRole:
        // Tested before the row stripe, so a computed column keeps one colour through all rows.
        if (m_grid.isComputedRow(row) || m_grid.isComputedColumn(col))
            return kComputedColour;
        return row % 2 == 0 ? kGridColour : kGridAltColour;
    case Qt::TextAlignmentRole:
        if (col == 0)
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        if (col == 1)
            return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

// Stores the text as given and does not check whether the cell may be edited; that is settled
// earlier, by the flags or by takesValue.
bool ChapterGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    setCell(index.column(), index.row(), value.toString());
    return true;
}

Qt::ItemFlags ChapterGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (cellEditable(index.column(), index.row()))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant ChapterGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_grid.columnTitles.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole) {
        // Every title takes the header's full depth, its last line at the bottom.
        QStringList lines = m_grid.columnTitles.at(section).split(u'|');
        // With three header lines, the title "A|B" becomes an empty line, then A, then B.
        while (lines.size() < m_grid.headerLines())
            lines.prepend(QString());
        return lines.join(u'\n');
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignCenter);
    return {};
}

// ---------------------------------------------------------------- editor

QStringList PastedFigures(const QString& text) {
    QStringList figures;
    // The pair \r\n stands first in the pattern so that it counts as one line end. Taken as two,
    // it would put an empty figure after every value.
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
        figures << line.trimmed().remove(u' ').remove(QChar(0xA0));
    // A copied column often ends with a line break, so empty figures at the end are dropped. One
    // in the middle keeps its place: "5\n\n7\n" gives 5, an empty figure and 7.
    while (!figures.isEmpty() && figures.back().isEmpty())
        figures.removeLast();
    return figures;
}

// A maxDigits of 0 or less means no limit on the digits.
ChapterCellEditor::ChapterCellEditor(std::function<bool(QChar)> filter, QWidget* parent, int maxDigits)
    : QLineEdit(parent), m_filter(std::move(filter)), m_maxDigits(maxDigits) {
    setFrame(false);
    setAcceptDrops(false);
    // Pasting goes through the keys below, one character at a time.
    setContextMenuPolicy(Qt::NoContextMenu);
}

// All or nothing: one refused character rejects the whole text, and so does a digit count over the
// limit. An editor without a filter refuses every character, so the delegate hands one over even
// when the view has no handler.
bool ChapterCellEditor::acceptAll(const QString& text) {
    for (QChar ch : text)
        if (!m_filter || !m_filter(ch))
            return false;
    return fits(text);
}

void ChapterCellEditor::refuse() {
    QApplication::beep();
    emit beeped();
}

// Only digits before the point count. With a limit of 3, 123.4567 fits and 1234 does not.
bool ChapterCellEditor::Fits(const QString& value, int maxDigits) {
    const int point = value.indexOf(u'.');
    int digits = 0;
    for (QChar ch : QStringView(value).left(point < 0 ? value.size() : point))
        if (ch.isDigit())
            ++digits;
    return maxDigits <= 0 || digits <= maxDigits;
}

// Counts on the text as it would stand after the insertion, because typing over a selection frees
// digits. With a limit of 3 and "23" selected in "123", typing "45" gives "145" and fits; with
// nothing selected it would make five digits and be refused.
bool ChapterCellEditor::fits(const QString& typed) const {
    if (m_maxDigits <= 0)
        return true;
    QString t = text();
    int at = cursorPosition();
    if (hasSelectedText()) {
        at = selectionStart();
        t.remove(at, selectedText().size());
    }
    t.insert(at, typed);
    const int point = t.indexOf(u'.');
    int digits = 0;
    for (QChar ch : QStringView(t).left(point < 0 ? t.size() : point))
        if (ch.isDigit())
            ++digits;
    return digits <= m_maxDigits;
}

void ChapterCellEditor::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste)) {
        const QString text = QApplication::clipboard()->text();
        const QStringList figures = PastedFigures(text);
        // Several figures, or a tab between columns, are a matter for the view, which fills
        // downwards or refuses with a message. A single figure stays in this editor.
        if (figures.size() > 1 || text.contains(u'\t')) {
            emit columnPasted(text);
        } else if (figures.isEmpty()) {
            refuse();
            emit pasteRefused(QStringLiteral("Nu ati copiat nicio valoare."));
        } else if (!acceptAll(figures.front())) {
            refuse();
            emit pasteRefused(QStringLiteral("Valoarea copiata \"%1\" nu incape in rubrica: nu s-a lipit.")
                                  .arg(figures.front()));
        } else {
            // Replaces the selected text, just as fits assumed when it counted the digits.
            insert(figures.front());
        }
        return;
    }
    const QString text = event->text();
    // Backspace and other control keys carry no printable text and have to get past the filter,
    // which would refuse them and leave the editor unable to delete.
    const bool typed = !text.isEmpty() && text.at(0).isPrint();
    if (typed && !acceptAll(text)) {
        refuse();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void ChapterCellEditor::inputMethodEvent(QInputMethodEvent* event) {
    // Only committed text is checked. Text still being composed goes on to the line edit and is
    // judged once it is committed.
    if (!event->commitString().isEmpty() && !acceptAll(event->commitString())) {
        refuse();
        event->ignore();
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

// A middle click pastes the mouse selection in a QLineEdit without passing through the key
// handler, so it is checked here. The text is taken as it is, without PastedFigures, so a space or
// line break in it has to pass the filter as well.
void ChapterCellEditor::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        const QString text = QApplication::clipboard()->text(QClipboard::Selection);
        if (!text.isEmpty() && acceptAll(text))
            insert(text);
        else
            refuse();
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------- view

namespace {

// Opens, fills and commits the cell editors. The view's callbacks are looked up at the moment of
// use, so one that is set after construction still takes effect.
class ChapterCellDelegate : public QStyledItemDelegate {
public:
    explicit ChapterCellDelegate(TChapterGridView* view)
        : QStyledItemDelegate(view), m_view(view) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        if (!m_view->Model()->cellEditable(index.column(), index.row()))
            return nullptr;
        const int col = index.column();
        const int row = index.row();
        TChapterGridView* view = m_view;
        // Column and row are captured by value, because the filter runs on later keys, when this
        // call and its index are gone. The digit limit is asked for once, when the editor opens.
        auto* editor = new ChapterCellEditor(
            [view, col, row](QChar ch) {
                return view->OnFilterChar ? view->OnFilterChar(col, row, ch) : true;
            },
            parent, view->OnCellDigits ? view->OnCellDigits(col, row) : 0);
        editor->setAlignment(Qt::AlignRight);
        QObject::connect(editor, &ChapterCellEditor::beeped, view, &TChapterGridView::Beeped);
        QObject::connect(editor, &ChapterCellEditor::pasteRefused, view, [view](const QString& message) {
            if (view->OnPasteMessage)
                view->OnPasteMessage(message);
        });
        // The column replaces what the editor holds: its first figure goes into this cell.
        QObject::connect(editor, &ChapterCellEditor::columnPasted, view, [view](const QString& text) {
            // The editor closes without a commit first. Otherwise it would stay open over the cell
            // while the first figure is stored there, and its own text could later be committed on
            // top.
            view->CommitEditor(false);
            view->PasteFigures(text);
        });
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* line = static_cast<QLineEdit*>(editor);
        // A save that recomputes the cell being typed in leaves the typing alone: the value
        // typed is taken over when the editor commits it.
        if (line->isModified())
            return;
        // setText clears the modified flag, so a loaded value can be refreshed again until a key
        // changes it.
        line->setText(index.data(Qt::EditRole).toString());
    }

    bool eventFilter(QObject* object, QEvent* event) override {
        // Enter commits at once (the standard delegate commits it later, queued, so keys
        // typed meanwhile would go into the old cell) and moves down.
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                auto* editor = qobject_cast<QWidget*>(object);
                if (editor) {
                    // The order matters: the text is read while the editor still exists, then the
                    // editor closes, and only then does the cursor move on from the cell just
                    // filled. Returning true keeps the base class from handling Enter a second
                    // time.
                    emit commitData(editor);
                    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                    m_view->EnterPressed();
                    return true;
                }
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        QString value = static_cast<QLineEdit*>(editor)->text();
        // The handler gets the value by reference. What it leaves there, normalised or replaced,
        // is what the model stores in the next line.
        m_view->AssignCell(index.column(), index.row(), value);
        model->setData(index, value, Qt::EditRole);
    }

private:
    TChapterGridView* m_view;
};

} // namespace

TChapterGridView::TChapterGridView(const ChapterGrid& grid, QWidget* parent)
    : QTableView(parent), m_model(new ChapterGridModel(grid, this)) {
    setObjectName(grid.gridName);
    setModel(m_model);
    setItemDelegate(new ChapterCellDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
                    | QAbstractItemView::EditKeyPressed);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(20);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setColumnWidth(0, 420);
    setColumnWidth(1, 38);
    // Value columns get 62 pixels in a grid of more than six columns and 90 in a smaller one.
    for (int c = 2; c < grid.columnCount; ++c)
        setColumnWidth(c, grid.columnCount > 6 ? 62 : 90);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, kGridColour);
    pal.setColor(QPalette::AlternateBase, kGridAltColour);
    if (grid.id == Chapter::C7 || grid.id == Chapter::C8) {
        pal.setColor(QPalette::Highlight, kAnimalSelection);
        pal.setColor(QPalette::HighlightedText, Qt::black);
    }
    setPalette(pal);
    setStyleSheet(QStringLiteral("QTableView { gridline-color: silver; }"));
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    // Columns 0 and 1 stay in place when the values scroll sideways: a second view over the
    // same model and selection lies over them.
    m_fixed = new QTableView(this);
    m_fixed->setObjectName(grid.gridName + QStringLiteral("Fixed"));
    m_fixed->setModel(m_model);
    // Gives both views one current cell. It has to come after setModel on either view, since
    // setModel installs a fresh selection model.
    m_fixed->setSelectionModel(selectionModel());
    // The overlay takes no focus, so keys keep going to the main view, where moving, editing and
    // pasting are handled.
    m_fixed->setFocusPolicy(Qt::NoFocus);
    m_fixed->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_fixed->setWordWrap(false);
    m_fixed->verticalHeader()->hide();
    // Row heights must equal those of the main view, or the labels would drift away from their
    // values.
    m_fixed->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    m_fixed->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_fixed->horizontalHeader()->setHighlightSections(false);
    m_fixed->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_fixed->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_fixed->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_fixed->setPalette(pal);
    m_fixed->setStyleSheet(QStringLiteral("QTableView { gridline-color: silver; border: none; }"));
    for (int c = 0; c < grid.columnCount; ++c) {
        m_fixed->setColumnWidth(c, columnWidth(c));
        m_fixed->setColumnHidden(c, c > 1);
    }
    // The main viewport goes below the overlay; above it, it would cover the fixed columns.
    viewport()->stackUnder(m_fixed);
    // The two vertical scroll bars drive each other. This does not loop, because setValue emits
    // only when the value really changes.
    connect(m_fixed->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, m_fixed->verticalScrollBar(),
            &QAbstractSlider::setValue);
    updateFixedGeometry();
}

int TChapterGridView::fixedWidth() const {
    return columnWidth(0) + columnWidth(1);
}

// The overlay starts inside the frame and spans the header and the visible rows. Both headers need
// the same height so that the first rows line up.
void TChapterGridView::updateFixedGeometry() {
    m_fixed->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
    m_fixed->setGeometry(frameWidth(), frameWidth(), fixedWidth(),
                         viewport()->height() + horizontalHeader()->height());
}

void TChapterGridView::resizeEvent(QResizeEvent* event) {
    // The base class goes first, so that the geometry below is read after its own layout.
    QTableView::resizeEvent(event);
    updateFixedGeometry();
}

// Finds the next cell that takes a value. Getting From back unchanged means there is none, and
// callers compare against it to beep or to stop. Down stays within the column, while Next and
// Previous run through the grid row by row.
QModelIndex TChapterGridView::NextEditable(const QModelIndex& From, Step Direction) const {
    const ChapterGridModel* m = m_model;
    const int rows = m->rowCount();
    const int cols = m->columnCount();
    if (rows == 0)
        return From;
    // Down without a valid From falls through to the walk below and finds the first value cell of
    // the grid.
    if (From.isValid() && Direction == Step::Down) {
        for (int r = From.row() + 1; r < rows; ++r)
            if (m->takesValue(From.column(), r))
                return m->index(r, From.column());
        return From;
    }
    const int step = Direction == Step::Previous ? -1 : 1;
    // Cells are numbered row by row: with 10 columns, row 2 column 9 is 29, and one step on is 30,
    // row 3 column 0. Without a From the walk starts just outside the grid, at -1 or rows * cols,
    // so its first step lands on the first or last cell.
    const int start = From.isValid() ? From.row() * cols + From.column() : step > 0 ? -1 : rows * cols;
    for (int i = start + step; i >= 0 && i < rows * cols; i += step)
        if (m->takesValue(i % cols, i / cols))
            return m->index(i / cols, i % cols);
    return From;
}

// Moves down to the next value cell of the column. At the last one the cursor stays and the key
// beeps; with no current cell and nowhere to go, nothing happens.
void TChapterGridView::EnterPressed() {
    const QModelIndex next = NextEditable(currentIndex(), Step::Down);
    if (next.isValid() && next != currentIndex()) {
        setCurrentIndex(next);
    } else if (currentIndex().isValid()) {
        Beep();
    }
}

void TChapterGridView::keyPressEvent(QKeyEvent* event) {
    // While an editor is open these keys belong to it, and a read-only grid leaves them to the
    // base class.
    if (event->matches(QKeySequence::Paste) && state() != EditingState && !m_model->readOnly()) {
        PasteFigures(QApplication::clipboard()->text());
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState
        && !m_model->readOnly()) {
        EnterPressed();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

QModelIndex TChapterGridView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    // Tab and Backtab go from value to value; a read-only grid moves as any table.
    const bool tab = (cursorAction == MoveNext || cursorAction == MovePrevious) && !m_model->readOnly();
    // Despite its name, this is the cell the cursor is about to move to.
    const QModelIndex current = tab ? NextEditable(currentIndex(), cursorAction == MoveNext ? Step::Next : Step::Previous)
                                    : QTableView::moveCursor(cursorAction, modifiers);
    // Tab came back with the cell it started from, so no value cell lies further in that
    // direction.
    if (tab && current.isValid() && current == currentIndex())
        Beep();
    // A value cell the cursor moves to is never left hidden under the fixed columns.
    if ((cursorAction == MoveLeft || tab) && current.column() > 1
        && visualRect(current).topLeft().x() < fixedWidth()) {
        // With the overlay 458 pixels wide, a cell starting at 430 gives -28, and the bar goes
        // back by that much. Adding pixels to the bar's value relies on the per-pixel scroll mode
        // set in the constructor.
        const int x = visualRect(current).topLeft().x() - fixedWidth();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + x);
    }
    return current;
}

// Fills the column downwards from the current cell, one figure for each value cell, passing over
// computed rows. On a read-only grid takesValue is false, so the paste ends at the first test.
void TChapterGridView::PasteFigures(const QString& Text) {
    const auto tell = [this](const QString& message) {
        QApplication::beep();
        emit Beeped();
        if (OnPasteMessage)
            OnPasteMessage(message);
    };
    const QModelIndex start = currentIndex();
    if (!start.isValid() || !m_model->takesValue(start.column(), start.row())) {
        tell(QStringLiteral("Alegeti rubrica in care lipiti valorile."));
        return;
    }
    if (Text.contains(u'\t')) {
        tell(QStringLiteral("Ati copiat mai multe coloane: copiati o singura coloana de valori. Nu s-a lipit nimic."));
        return;
    }
    const QStringList figures = PastedFigures(Text);
    if (figures.isEmpty()) {
        tell(QStringLiteral("Nu ati copiat nicio valoare."));
        return;
    }
    const int col = start.column();
    const auto rowName = [this, col](int row) { return m_model->cell(1, row).trimmed(); };
    // The cells, and every figure checked as the editor checks typed characters, before any
    // is stored: a refused column stores nothing.
    QList<QModelIndex> cells{start};
    while (cells.size() < figures.size()) {
        // Getting the same cell back means the column has run out. Five figures pasted where only
        // two value cells follow the first stop here with three cells found.
        const QModelIndex next = NextEditable(cells.back(), Step::Down);
        if (next == cells.back()) {
            tell(QStringLiteral("Ati copiat %1 valori, dar de la randul %2 in jos sunt doar %3 rubrici: nu s-a lipit nimic.")
                     .arg(figures.size())
                     .arg(rowName(start.row()))
                     .arg(cells.size()));
            return;
        }
        cells << next;
    }
    for (int i = 0; i < figures.size(); ++i) {
        const int row = cells[i].row();
        const QString& figure = figures[i];
        // An empty figure, left by a blank line between values, counts as no number and refuses
        // the whole paste.
        bool number = !figure.isEmpty();
        for (QChar ch : figure)
            number = number && (!OnFilterChar || OnFilterChar(col, row, ch));
        // The digit limit is asked for row by row, as it may differ between cells. If number is
        // still true in the message below, the length was the reason.
        if (!number || !ChapterCellEditor::Fits(figure, OnCellDigits ? OnCellDigits(col, row) : 0)) {
            tell(QStringLiteral("Valoarea copiata \"%1\" %2 pentru randul %3: nu s-a lipit nimic.")
                     .arg(figure, number ? QStringLiteral("are prea multe cifre") : QStringLiteral("nu este o valoare buna"),
                          rowName(row)));
            return;
        }
    }
    // Each figure is taken over as a typed one is; a refusal there ends the paste.
    for (int i = 0; i < figures.size(); ++i) {
        const QModelIndex index = cells[i];
        // The cursor moves along with the figures, so it ends on the last cell handled.
        setCurrentIndex(index);
        // A copy, because AssignCell may change it and the figure as pasted is still needed for
        // the comparison below.
        QString value = figures[i];
        AssignCell(index.column(), index.row(), value);
        m_model->setData(index, value, Qt::EditRole);
        if (value != figures[i]) {
            QStringList stored, rows;
            for (int j = 0; j < i; ++j) {
                stored << figures[j];
                rows << rowName(cells[j].row());
            }
            QString message = QStringLiteral("Valoarea copiata %1 nu a fost primita la randul %2")
                                  .arg(figures[i], rowName(index.row()));
            if (i + 1 < figures.size())
                message += QStringLiteral("; nu s-au lipit nici: %1").arg(figures.mid(i + 1).join(QStringLiteral(", ")));
            message += stored.isEmpty() ? QStringLiteral(". Nu s-a lipit nimic.")
                                        : QStringLiteral(". S-au lipit: %1 (randurile %2).")
                                              .arg(stored.join(QStringLiteral(", ")), rows.join(QStringLiteral(", ")));
            tell(message);
            return;
        }
    }
}

void TChapterGridView::Beep() {
    QApplication::beep();
    emit Beeped();
}

void TChapterGridView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Tab in the last value cell (Backtab in the first): the value is taken over and the editor
    // closes, the key beeps; the view would open the same cell again for the next key.
    const bool tab = hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem;
    if (tab && !m_model->readOnly()
        && NextEditable(currentIndex(), hint == QAbstractItemDelegate::EditNextItem ? Step::Next : Step::Previous)
               == currentIndex()) {
        // On Tab the standard delegate commits the text before it asks to close, so nothing typed
        // is lost here. NoHint keeps the view from opening another editor.
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        Beep();
        return;
    }
    QTableView::closeEditor(editor, hint);
}

void TChapterGridView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (index.column() > 1) {
        QTableView::scrollTo(index, hint);
        return;
    }
    // A fixed cell scrolls the rows only.
    const int col = std::max(2, columnAt(fixedWidth() + 1));
    QTableView::scrollTo(model()->index(index.row(), col), hint);
}

// Runs the handler with m_assigning set, which makes CommitEditor do nothing in the meantime. The
// earlier value is put back instead of false, so a nested call does not clear the mark while the
// outer handler is still running.
void TChapterGridView::AssignCell(int Col, int Row, QString& Value) {
    if (!OnCellAssignment)
        return;
    const bool outer = m_assigning;
    m_assigning = true;
    OnCellAssignment(Col, Row, Value);
    m_assigning = outer;
}

// Ends an open editor from outside; with Commit false the typed text is dropped. A call from
// within the assignment handler returns at once, since it would otherwise start a second commit of
// the same editor.
void TChapterGridView::CommitEditor(bool Commit) {
    if (state() != EditingState || m_assigning)
        return;
    QWidget* editor = indexWidget(currentIndex());
    if (!editor)
        return;
    if (Commit)
        commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

// A copy of the cells with the text of an open editor laid over its cell. That text has not been
// through the assignment handler, so it is not normalised yet, and the model stays unchanged.
ChapterCells TChapterGridView::TypedCells() const {
    ChapterCells cells = m_model->cells();
    if (state() == EditingState)
        if (const auto* editor = qobject_cast<const QLineEdit*>(indexWidget(currentIndex())))
            cells.setCell(currentIndex().column(), currentIndex().row(), editor->text());
    return cells;
}

// Open editors are closed first and their text is dropped. Left open, one could still commit into
// the read-only grid, because setData does not look at the flag.
void TChapterGridView::SetReadOnly(bool ReadOnly) {
    if (ReadOnly)
        for (ChapterCellEditor* editor : viewport()->findChildren<ChapterCellEditor*>())
            closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    m_model->setReadOnly(ReadOnly);
    // Leaving read-only restores the same triggers as the constructor sets; the two lists have to
    // stay alike.
    setEditTriggers(ReadOnly ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
                                   | QAbstractItemView::EditKeyPressed);
}

} // namespace chapters
