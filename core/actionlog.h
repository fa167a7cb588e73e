// TForm1Log: the action log ("Log.dbf" of the data folder) and the packing of one table
#pragma once
// The action log ("Log.dbf" of the data folder) and the packing of one table.
//   AddLog    one line: identifier from the IDLOG counter, date, time, action, workstation
//   TrimLog   at start-up on local data: keeps the lines within LogLimit of the last one
//   PackTable drops the rows marked deleted (the start-up's weekly pack)
// Engine errors are not caught here: they reach the caller as sql::SqlError.
#include "core/settings.h"
#include "platform/sql/sql.h"

#include <QDateTime>
#include <QString>

#include <functional>

class TForm1Log : public virtual TForm1Settings {
public:
    // Both the count of lines that starts a trim and the distance kept below the last one.
    static constexpr int LogLimit = 8000;

    void AddLog(const QString& Text);
    void TrimLog();
    void PackTable(const QString& FileName);

    // Now, as the log and the start-up see it; tests set a fixed clock.
    std::function<QDateTime()> Clock;
    QDateTime Now() const;

    // The time of day as the log writes it: the locale's long time format without the time
    // zone, cut to the column.
    static QString LogTimeText(const QTime& Time);

    // The shared query and table object of the start-up window's routines.
    sql::Query Sx;
    sql::Table Sursa;

    QString LogFile() const;
};
