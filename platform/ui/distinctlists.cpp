
/*
 * Fills combo boxes with the values stored in table columns. For one combo the engine removes
 * duplicates and sorts; for several over one table, a single plain SELECT is read row by row and a
 * sorted set per column does that work, so the table is scanned once. That route runs Statement,
 * then Add for each row, then Fill.
 */
#include "platform/sql/sql.h"
#include "platform/ui/distinctlists.h"

#include <QComboBox>

namespace ui {

void SelectComboItem(QComboBox* Combo, const QString& Text)
{
    if (!Combo)
        return;
    int found = -1;
    for (int i = 0; i < Combo->count(); ++i)
        if (Combo->itemText(i).compare(Text, Qt::CaseInsensitive) == 0) {
            found = i;
            break;
        }
    // Still -1 when nothing matched, which clears the selection.
    Combo->setCurrentIndex(found);
}

void FillDistinct(QComboBox* Combo, const QString& TablePath, const QString& Field, const QString& Where,
                  const QVariantList& Params)
{
    sql::Query q;
    q.SQL << QStringLiteral("SELECT DISTINCT ") + Field
          << QStringLiteral("FROM ") + sql::quotedTable(TablePath);
    if (!Where.trimmed().isEmpty())
        q.SQL << QStringLiteral("WHERE ") + Where;
    q.SQL << QStringLiteral("ORDER BY ") + Field;
    q.Params = Params;
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        const QString v = q.Value(0).toString().trimmed();
        if (!v.isEmpty())
            Combo->addItem(v);
    }
    q.Close();
    Combo->setCurrentIndex(0);
}

void FillDistinct(const std::vector<std::pair<QComboBox*, QString>>& Lists, const QString& TablePath)
{
    if (Lists.empty())
        return;
    TDistinctLists lists(Lists);
    sql::Cursor q;
    q.SQL = lists.Statement(TablePath);
    for (q.Open(); !q.Eof(); q.Next())
        lists.Add(q);
    lists.Fill();
}

} // namespace ui

// m_lists is declared before m_values, so it already holds the moved lists when its size is read.
TDistinctLists::TDistinctLists(std::vector<std::pair<QComboBox*, QString>> Lists)
    : m_lists(std::move(Lists)), m_values(m_lists.size())
{
}

QStringList TDistinctLists::Statement(const QString& TablePath) const
{
    QStringList fields;
    for (const auto& l : m_lists)
        fields << l.second;
    return {QStringLiteral("SELECT ") + fields.join(QStringLiteral(", ")), QStringLiteral("FROM ") + sql::quotedTable(TablePath)};
}

void TDistinctLists::Add(const sql::Cursor& Row)
{
    // Column i of the row belongs to list i, the order in which Statement names the fields.
    for (size_t i = 0; i < m_values.size(); ++i)
        m_values[i].insert(Row.Value(int(i)).toString().toUtf8());
}

void TDistinctLists::Fill() const
{
    for (size_t i = 0; i < m_lists.size(); ++i) {
        QStringList items;
        for (const QByteArray& v : m_values[i]) {
            // Trimmed only after sorting, as the single-combo version trims after ORDER BY.
            const QString text = QString::fromUtf8(v).trimmed();
            if (!text.isEmpty())
                items << text;
        }
        m_lists[i].first->addItems(items);
        m_lists[i].first->setCurrentIndex(0);
    }
}
