#include "core/siruta.h"

#include "platform/dbf/dbf.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>
#include <vector>

// Registers the list's resource even when it reaches the program through a static library.
// (Outside any namespace: the macro declares the registration function where it stands.)
static void initSirutaResource()
{
    Q_INIT_RESOURCE(siruta);
}

namespace siruta {

std::function<QString(QObject&, TForm1Base*, const QString&)> ChooseSiruta;

QByteArray CarriedList()
{
    initSirutaResource();
    QFile f(QStringLiteral(":/SIRUTA/MODEL"));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("Lista localitatilor (SIRUTA) lipseste din program!");
    return f.readAll();
}

void CreateTable(const QString& path)
{
    CreateTable(path, CarriedList());
}

void CreateTable(const QString& path, const QByteArray& list)
{
    sql::Database::instance().exec(QStringLiteral("CREATE TABLE ") + sql::quotedTable(path) +
                                   QStringLiteral(" (CODJUD DECIMAL(6,0), JUDET CHAR(32), "
                                                  "TIPLOC CHAR(1), SJUD CHAR(3), UAT CHAR(40), "
                                                  "SUAT CHAR(6), LOC CHAR(40), SLOC CHAR(6))"));

    QList<QByteArray> lines = list.split('\n');
    for (QByteArray& l : lines)
        if (l.endsWith('\r'))
            l.chop(1);

    const QString file = dbf::resolveTableFile(path);
    try {
        dbf::Transaction tx(QFileInfo(file).absolutePath());
        auto table = dbf::Table::open(file, dbf::Table::Write);
        const dbf::Fields& fields = table->fields();
        std::vector<QVariant> row(fields.size());
        for (const QByteArray& raw : lines) {
            if (raw.trimmed().isEmpty())
                continue;
            // Every field is taken as it stands (a UAT name may begin with a blank); the
            // rest of the line after the seventh comma, commas included, is the last one.
            QString rest = QString::fromLatin1(raw);
            for (int c = 0; c < 8; ++c) {
                QString value;
                if (c == 7) {
                    value = rest;
                } else {
                    const int comma = int(rest.indexOf(QLatin1Char(',')));
                    if (comma >= 0) {
                        value = rest.left(comma);
                        rest.remove(0, comma + 1);
                    }
                }
                if (c == 0) {
                    bool ok = false;
                    const qlonglong n = value.trimmed().toLongLong(&ok);
                    row[0] = ok ? QVariant(n) : QVariant();
                } else {
                    // Text longer than its column keeps what fits, as the column holds.
                    row[c] = value.left(fields[c].width);
                }
            }
            table->append(row);
        }
        table.reset();
        tx.commit();
    } catch (...) {
        QFile::remove(file);
        sql::Database::instance().reset();
        throw;
    }
}

QString TablePath(const QString& dataDir)
{
    const QString path = dataDir + QStringLiteral("/Siruta.dbf");
    if (!dbf::tableFileExists(path))
        CreateTable(path);
    return dbf::resolveTableFile(path);
}

std::optional<Row> Find(const QString& dataDir, const QString& column, const QString& code)
{
    // The row wanted alone, not the whole list read and sorted: the household window asks
    // for the town hall's code at every opening. The column is one of the table's own names.
    static const QStringList columns{QStringLiteral("SUAT"), QStringLiteral("SLOC"), QStringLiteral("UAT"),
                                     QStringLiteral("LOC"),  QStringLiteral("JUDET"), QStringLiteral("SJUD")};
    if (!columns.contains(column))
        throw sql::SqlError(QStringLiteral("Camp inexistent: %1").arg(column), {}, column);
    const std::vector<sql::Row> rows = sql::Database::instance().select(
        QStringLiteral("SELECT JUDET, TIPLOC, UAT, SUAT, LOC, SLOC FROM %1\nWHERE %2=?\nORDER BY JUDET, UAT, LOC\nLIMIT 1")
            .arg(sql::quotedTable(TablePath(dataDir)), column),
        {code});
    if (rows.empty())
        return std::nullopt;
    const sql::Row& r = rows.front();
    return Row{r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString(), r[5].toString()};
}

} // namespace siruta
