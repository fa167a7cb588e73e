/*
 * Prints an open list by way of a temporary table. Print opens the template, replaces the header
 * markers, has copyRows write the rows to a work table, and lets the workbook fill itself from a
 * query on that table. Two local structs close the workbook and delete the temporary file on every
 * later way out, exceptions included. The list is walked in place, so its current row moves during
 * the copy.
 */
#include "register/listprint.h"

#include "core/routines.h"
#include "core/templates/workbookexport.h"
#include "platform/sql/sql.h"
#include "register/householdwindow.h"

#include <QFile>
#include <QLabel>

namespace listprint {

namespace {

// The column a work table declares for a field of the list; "" for a computed one.
QString declaration(const sql::FieldInfo& f)
{
    // A field type without a case here gives an empty text, and copyRows then leaves that field
    // out of the work table.
    switch (f.type) {
    case 'C': return QStringLiteral("CHAR(%1)").arg(f.width);
    case 'N': return QStringLiteral("DECIMAL(%1,%2)").arg(f.width).arg(f.decimals);
    case 'F': return QStringLiteral("FLOAT(%1,%2)").arg(f.width).arg(f.decimals);
    case 'D': return QStringLiteral("DATE");
    case 'L': return QStringLiteral("BOOLEAN");
    default: return {};
    }
}

// The list's rows with their calculated fields, in list order, in a work table: the fill then
// finds every field by its marker with the type the list gives it.
void copyRows(const QString& File, sql::Query& List, const std::vector<Calculated>& Calcs)
{
    sql::Database& db = sql::Database::instance();
    QStringList columns, names;
    std::vector<int> fields;
    for (int i = 0; i < List.FieldCount(); ++i) {
        const QString column = declaration(List.Field(i));
        if (column.isEmpty()) continue;
        names << List.Field(i).name;
        columns << List.Field(i).name + QLatin1Char(' ') + column;
        // Keeps the list position of each copied field, since skipped fields make the two
        // numberings differ.
        fields.push_back(i);
    }
    // The calculated columns follow the list's own, and the values below are appended in the same
    // order.
    for (const Calculated& c : Calcs) {
        names << QLatin1String(c.Name);
        columns << QLatin1String(c.Name) + QStringLiteral(" CHAR(%1)").arg(c.Width);
    }
    const QString table = sql::quotedTable(File);
    db.exec(QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (") + columns.join(QStringLiteral(", "))
            + QLatin1Char(')'));
    const QString insert = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (")
                         + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
                         + QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", "))
                         + QLatin1Char(')');
    for (List.First(); !List.Eof(); List.Next()) {
        QVariantList values;
        for (int i : fields) {
            const sql::FieldInfo& f = List.Field(i);
            // An invalid date is stored as null instead of being passed on as a date.
            const QDate date = f.type == 'D' ? List.AsDate(f.name) : QDate();
            values << (f.type != 'D' ? List.Value(i) : date.isValid() ? QVariant(date) : QVariant());
        }
        // Cuts the text to the width declared for its CHAR column.
        for (const Calculated& c : Calcs) values << c.Value(List).left(c.Width);
        db.exec(insert, values);
    }
    List.First();
}

} // namespace

void Print(TEvidente& Ev, const QString& Template, sql::Query& List, const std::vector<Calculated>& Calcs)
{
    if (!List.Active()) return;
    List.First();
    TExportXLSModel& x = *Ev.ExportModel;
    // Nothing needs cleaning up yet at this point: the temporary file is named and written only
    // later.
    if (!x.OpenTemplate(Template)) return;
    // A failure midway leaves no workbook open for the next print.
    struct Close {
        TExportXLSModel& x;
        ~Close()
        {
            if (!x.Opened) return;
            x.XCell.close();
            x.Opened = false;
        }
    } close{x};
    x.ReplaceText(QStringLiteral("#LOCALITATEA"), Ev.DBText2->text());
    x.ReplaceText(QStringLiteral("#TIPUL"), Ev.DBText3->text());
    x.ReplaceText(QStringLiteral("#VOLUMUL"), Ev.DBText4->text());
    x.ReplaceText(QStringLiteral("#POZITIA"), Ev.DBText5->text());

    const QString file = Ev.Routines().UniqueTempFile(QStringLiteral("Lista"), QStringLiteral(".dbf"));
    // Locals are destroyed in reverse order, so the query declared below is gone before the file
    // is removed, even if an exception skips its Close.
    struct Remove {
        QString file;
        ~Remove() { QFile::remove(file); }
    } remove{file};
    copyRows(file, List, Calcs);
    sql::Query rows;
    rows.SQL << QStringLiteral("SELECT * FROM ") + sql::quotedTable(file);
    rows.Open();
    rows.First();
    x.FillFromDataSet(rows);
    rows.Close();
    x.SaveReport(true);
}

} // namespace listprint
