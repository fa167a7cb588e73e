// The statistical reports of the reports menu: pasture and hayfield holders, the dwellings
// list (PAID), the annex buildings statistics (eSOP) and the ownership deeds list
#pragma once
// TStatistica::PastureHoldersReport, PaidReport, EsopReport and DeedsTotalReport
// (reports/pasturereport.cpp, paidreport.cpp, esopreport.cpp, deedsreport.cpp) work on the main window's working year (TStatistica::Year).
// An engine, table or workbook error stops the report, closes the progress window and removes
// the report's work table and template copy.
#include <QString>

namespace lists { class RunFiles; }

namespace statreports {

// A fresh copy of the template resource "<resource>/MODEL" as a run file "<prefix><n>.xlsx".
QString TemplateCopy(lists::RunFiles& files, const QString& resource, const QString& prefix);

// The year index of a register year: 2015 gives 1 ... 2019 gives 5; throws sql::SqlError
// for another year, so that no statement names a column that is not there.
int YearIndex(const QString& year);

} // namespace statreports

// Makes the four entries of the reports menu run their reports.
void ConnectStatisticReports();
