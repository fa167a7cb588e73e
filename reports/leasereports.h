// Lease contract reports of the main window's "Contracte de Arenda" menu
#pragma once
// TStatistica::LeaseDajReport and LeaseStatisticsReport (reports/leasereports.cpp) read the
// giver's rows of Cap15A (SUPDATA > 0), so a contract stored as a giver's and a receiver's row
// counts once. The double-lease check is TSelPer (reports/doublelease.h).
#include <QString>

class TExportXLSModel;
namespace lists { class RunFiles; }
namespace sql { class Query; }

namespace lease {

// The holder's name of an identification row (alias I of the statement): the trimmed NUME1,
// NUME3 and NUME4 joined; the register type fills one of them.
QString HolderName(const QString& alias);

// A fresh copy of the template resource "<resource>/MODEL" as a run file "<prefix><n>.xlsx".
QString TemplateCopy(lists::RunFiles& files, const QString& resource, const QString& prefix);

// Fills the open template's detail row from the open query, saves the report as "Rap<n>.xlsx"
// in folder and opens it; throws wb::WorkbookError when no name is free there.
void WriteReport(TExportXLSModel& x, sql::Query& q, const QString& folder);

} // namespace lease

// Makes the entries of "Contracte de Arenda" run the reports and the double-lease check.
void ConnectLeaseReports();
