// TDistinctLists, FillDistinct, SelectComboItem: drop-down lists filled from a table's values
#pragma once
// Gathered a row at a time, so that a pass over a large table can be cut into slices between
// which the window takes input. Fill() gives each combo the items
// FillDistinct would give it (which uses this for several combos).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>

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

namespace ui {

// Selects the item whose text is Text, ignoring case; none when there is no such item.
void SelectComboItem(QComboBox* Combo, const QString& Text);
// Appends the distinct trimmed non-empty values of Field to the combo's items and selects
// the first item. Where is a condition written with '?' for each value of Params.
void FillDistinct(QComboBox* Combo, const QString& TablePath, const QString& Field,
                  const QString& Where = {}, const QVariantList& Params = {});
// FillDistinct for several combos over one table, in one pass over its records: each
// combo gets the items FillDistinct would give it.
void FillDistinct(const std::vector<std::pair<QComboBox*, QString>>& Lists, const QString& TablePath);

} // namespace ui
