// ChapterCells: the cell texts of one chapter grid, addressed (column, row) from 0 as the grid
#pragma once
// The cell texts of one chapter grid, addressed (column, row) from 0 as the grid is.
// The household window copies its grid into this shape and back; the load, read-back,
// editing and totals routines work on it without a window.
#include <QList>
#include <QString>

namespace chapters {

class ChapterCells {
public:
    ChapterCells() = default;
    ChapterCells(int columns, int rows)
        : m_columns(columns > 0 ? columns : 0), m_rows(rows > 0 ? rows : 0),
          m_cells(qsizetype(m_columns) * m_rows) {}

    int columnCount() const { return m_columns; }
    int rowCount() const { return m_rows; }
    bool contains(int col, int row) const {
        return col >= 0 && row >= 0 && col < m_columns && row < m_rows;
    }

    // A cell outside the grid reads as empty and takes no text.
    QString cell(int col, int row) const {
        return contains(col, row) ? m_cells[index(col, row)] : QString();
    }
    void setCell(int col, int row, const QString& text) {
        if (contains(col, row))
            m_cells[index(col, row)] = text;
    }

    bool operator==(const ChapterCells&) const = default;

private:
    qsizetype index(int col, int row) const { return qsizetype(row) * m_columns + col; }

    int m_columns = 0;
    int m_rows = 0;
    QList<QString> m_cells;
};

} // namespace chapters
