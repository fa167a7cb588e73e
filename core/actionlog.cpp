#include "core/actionlog.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

constexpr int kTimeWidth = 12;
constexpr int kActionWidth = 120;
constexpr int kWorkstationWidth = 16;

} // namespace

QDateTime TForm1Log::Now() const
{
    return Clock ? Clock() : QDateTime::currentDateTime();
}

QString TForm1Log::LogFile() const
{
    return DataDir + QStringLiteral("/Log.dbf");
}

QString TForm1Log::LogTimeText(const QTime& Time)
{
    // The zone ("t" and its runs) would not fit the column and says nothing on one machine.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("t+")));
    format = format.trimmed();
    if (format.isEmpty())
        format = QStringLiteral("HH:mm:ss");
    return QLocale().toString(Time, format).trimmed().left(kTimeWidth);
}

void TForm1Log::AddLog(const QString& Text)
{
    const QDateTime now = Now();
    // A statement of its own: a caller may be walking the shared query while it logs.
    // The texts are cut to their columns: a longer one would fail the whole line.
    sql::Query q;
    q.SQL << QStringLiteral("INSERT INTO %1").arg(sql::quotedTable(LogFile()))
          << QStringLiteral("(IDLOG, DATAL, ORA, ACTIUNE, UTILIZATOR)")
          << QStringLiteral("VALUES (?, ?, ?, ?, ?)");
    // In the transaction of the change the line tells of, when one is open, else in one of its
    // own: a power cut then leaves the log as it was or with the whole line, never unreadable.
    dbf::Transaction transaction(DataDir);
    q.Params = {NextId(QStringLiteral("IDLOG")), now.date(), LogTimeText(now.time()),
                Text.left(kActionWidth), Workstation.left(kWorkstationWidth)};
    q.ExecSQL();
    transaction.commit();
}

void TForm1Log::TrimLog()
{
    Sx.Close();
    Sx.SQL.clear();
    Sx.Params.clear();
    Sx.SQL << QStringLiteral("SELECT IDLOG FROM %1").arg(sql::quotedTable(LogFile()));
    Sx.Open();
    Sx.Last();
    if (Sx.RecordCount() >= LogLimit) {
        // The last line in file order is the newest.
        const qint64 last = Sx.AsInteger(QStringLiteral("IDLOG"));
        Sx.Close();
        Sx.SQL.clear();
        Sx.SQL << QStringLiteral("DELETE FROM %1").arg(sql::quotedTable(LogFile()))
               << QStringLiteral("WHERE IDLOG<?");
        Sx.Params = {last - LogLimit};
        Sx.ExecSQL();
        Sx.Params.clear();
    } else {
        Sx.Close();
    }
    Sx.SQL.clear();
}

void TForm1Log::PackTable(const QString& FileName)
{
    Sursa.Close();
    Sursa.Exclusive = true;
    Sursa.TableName = FileName;
    try {
        Sursa.Open();
        Sursa.Pack();
    } catch (...) {
        Sursa.Close();
        throw;
    }
    Sursa.Close();
}
