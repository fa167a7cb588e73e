// ChapterGridModel, ChapterCellEditor, TChapterGridView: the grid of one chapter page
#pragma once
// The grid of one chapter page: a table view over the chapter's cell texts with stacked
// header titles, the grid colours, the computed rows painted, the title and code columns
// fixed and read-only, and a cell editor whose every typed character goes through a filter
// and whose finished text goes through a take-over hook before the cell keeps it.
#include "register/chaptermodel.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

namespace chapters {

// The figures of a pasted text, one a line, each without its blanks; a sheet's last line end
// adds no figure.
QStringList PastedFigures(const QString& text);

// Colours of the chapter grids (red, green, blue).
inline const QColor kGridColour{247, 235, 200};       // $C8EBF7
inline const QColor kGridAltColour{252, 249, 237};    // $EDF9FC
inline const QColor kComputedColour{228, 231, 150};   // $96E7E4
inline const QColor kAnimalSelection{255, 255, 221};  // $DDFFFF (chapters 7 and 8)

// The cell texts of one chapter grid as a Qt model. Column 0 holds the row titles, column 1
// the codes; both are fixed. Header titles stack their "|" parts on separate lines.
class ChapterGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ChapterGridModel(const ChapterGrid& grid, QObject* parent = nullptr);

    const ChapterGrid& grid() const { return m_grid; }
    const ChapterCells& cells() const { return m_cells; }
    // Replaces every cell (a page load); the view's current cell stays where it was.
    void setCells(const ChapterCells& cells);
    // Replaces the value cells that differ (a recomputation) and signals only those.
    void updateCells(const ChapterCells& cells);
    QString cell(int col, int row) const { return m_cells.cell(col, row); }
    void setCell(int col, int row, const QString& text);

    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);
    // Whether the cell may open an editor: not in the fixed or read-only columns, not in
    // chapter 3's guarded rows, never while the grid is read-only.
    bool cellEditable(int col, int row) const;
    // Whether the cell is one a value is typed into: editable, in neither a computed row nor
    // a computed column. Tab and Enter go from one such cell to the next.
    bool takesValue(int col, int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const ChapterGrid& m_grid;
    ChapterCells m_cells;
    bool m_readOnly = false;
};

// The cell editor: characters typed or pasted pass the grid's filter one by one; a paste
// is taken whole or not at all. A text with more digits before the point than the cell's
// field holds is refused (maxDigits 0: no limit). Every refusal beeps, as a number field's
// does, so that a tenfold or cut value is heard when it is typed.
class ChapterCellEditor : public QLineEdit {
    Q_OBJECT
public:
    explicit ChapterCellEditor(std::function<bool(QChar)> filter, QWidget* parent = nullptr,
                               int maxDigits = 0);
    // Whether a whole value has no more digits before the point than the cell's field holds.
    static bool Fits(const QString& value, int maxDigits);

signals:
    void beeped();
    // A paste of several figures (a column copied from a sheet): the grid fills the cells below.
    void columnPasted(const QString& text);
    // A paste refused, and why.
    void pasteRefused(const QString& message);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool acceptAll(const QString& text);
    void refuse();
    // Whether the text still fits the field once `typed` replaces the selection.
    bool fits(const QString& typed) const;
    std::function<bool(QChar)> m_filter;
    int m_maxDigits = 0;
};

class TChapterGridView : public QTableView {
    Q_OBJECT
public:
    explicit TChapterGridView(const ChapterGrid& grid, QWidget* parent = nullptr);

    ChapterGridModel* Model() const { return m_model; }
    const ChapterGrid& Chapter() const { return m_model->grid(); }

    // One typed character of cell (Col, Row): true to let it into the editor.
    std::function<bool(int Col, int Row, QChar Ch)> OnFilterChar;
    // The editor hands its text to cell (Col, Row); the hook may replace it.
    std::function<void(int Col, int Row, QString& Value)> OnCellAssignment;
    // The most digits before the point cell (Col, Row) takes; 0 or unset: no limit.
    std::function<int(int Col, int Row)> OnCellDigits;

    // The open editor's text goes into its cell (Commit) or is dropped, and the editor closes.
    // Inside the editor's own hand-over (a save its hook runs) nothing is done: the hand-over
    // closes the editor with the value the hook leaves.
    void CommitEditor(bool Commit = true);
    // The editor's text handed to cell (Col, Row) through OnCellAssignment.
    void AssignCell(int Col, int Row, QString& Value);
    // The cells with the open editor's text in its cell, as the clerk sees them typed.
    ChapterCells TypedCells() const;

    // The grid keeps no input at all while read-only.
    void SetReadOnly(bool ReadOnly);

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

    // The cell Tab (Next), Backtab (Previous) or Enter (Down) goes to: the next cell that takes
    // a value, never a title, code or computed cell; From itself when there is none further
    // (then the key beeps: the next value would overwrite the last one).
    enum class Step { Next, Previous, Down };
    QModelIndex NextEditable(const QModelIndex& From, Step Direction) const;
    // Enter: the value typed is taken over and the cursor goes down to the next row that
    // takes a value in this column.
    void EnterPressed();

    // The system beep for a refused key, and Beeped.
    void Beep();

    // Figures pasted on the current cell: one goes into it, a column fills it and the cells
    // below that take a value, each through the filter, the digits and the take-over as if
    // typed; what is refused is said through OnPasteMessage, with what was and was not stored.
    void PasteFigures(const QString& Text);
    std::function<void(const QString& Message)> OnPasteMessage;

signals:
    // A key was refused: a character the cell does not take, or Tab/Enter with no cell further.
    void Beeped();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void updateFixedGeometry();
    int fixedWidth() const;

    ChapterGridModel* m_model;
    bool m_assigning = false;
    QTableView* m_fixed;   // the title and code columns, kept in place over the scrolled grid
};

} // namespace chapters
