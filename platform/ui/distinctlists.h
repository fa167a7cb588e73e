// TDistinctLists: the distinct values of a table's columns for several drop-down lists
#pragma once
// Gathered a row at a time, so that a pass over a large table can be cut into slices between
// which the window takes input. Fill() gives each combo the items
// TForm1Routines::FillDistinct would give it (which uses this for several combos).
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <set>
#include <utility>
#include <vector>

class QComboBox;
namespace sql { class Cursor; }

class TDistinctLists {
public:
    explicit TDistinctLists(std::vector<std::pair<QComboBox*, QString>> Lists);
    // SELECT of the lists' columns over the table, for the cursor whose rows Add takes.
    QStringList Statement(const QString& TablePath) const;
    void Add(const sql::Cursor& Row);
    void Fill() const;

private:
    std::vector<std::pair<QComboBox*, QString>> m_lists;
    std::vector<std::set<QByteArray>> m_values;   // compared as bytes, as ORDER BY orders them
};
