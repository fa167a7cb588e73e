// The shared routines that read tables (kept apart so the others need no database engine).
#include "core/routines.h"

#include "platform/sql/sql.h"

#include <QComboBox>

#include <set>

void TForm1Routines::ResetQuery(sql::Query& Query)
{
    Query.Close();
    Query.SQL.clear();
    Query.Params.clear();
}

void TForm1Routines::FillDistinct(QComboBox* Combo, const QString& TablePath, const QString& Field,
                                  const QString& Where, const QVariantList& Params)
{
    sql::Query q;
    ResetQuery(q);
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

void TForm1Routines::FillDistinct(const std::vector<std::pair<QComboBox*, QString>>& Lists, const QString& TablePath)
{
    if (Lists.empty())
        return;
    // The stored texts compared as bytes, as SELECT DISTINCT ... ORDER BY orders them.
    std::vector<std::set<QByteArray>> values(Lists.size());
    QStringList fields;
    for (const auto& l : Lists)
        fields << l.second;
    sql::Cursor q;
    q.SQL << QStringLiteral("SELECT ") + fields.join(QStringLiteral(", ")) << QStringLiteral("FROM ") + sql::quotedTable(TablePath);
    for (q.Open(); !q.Eof(); q.Next())
        for (size_t i = 0; i < Lists.size(); ++i)
            values[i].insert(q.Value(int(i)).toString().toUtf8());
    for (size_t i = 0; i < Lists.size(); ++i) {
        QStringList items;
        for (const QByteArray& v : values[i]) {
            const QString text = QString::fromUtf8(v).trimmed();
            if (!text.isEmpty())
                items << text;
        }
        Lists[i].first->addItems(items);
        Lists[i].first->setCurrentIndex(0);
    }
}
