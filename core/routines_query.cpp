// The shared routines that read tables (kept apart so the others need no database engine).
#include "core/routines.h"

#include "platform/sql/sql.h"

#include <QComboBox>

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
