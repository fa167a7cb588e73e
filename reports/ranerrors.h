// ranerrors: reading the national register's validation reports (TStatistica::InterpretRanErrors)
#pragma once
// A report is an html file under the chosen folder whose name has "R" just before its first
// dot; the household is the leading digits of the name, the chapter the refused file's folder
// after "Denumire fisier: ", the reason the text from "Motiv:" on. The refusals go into a work
// table, get their household's place and are listed through the template RANERROR.
//
// A report whose identifier or chapter cannot be taken is left out and counted; a message
// after the list says how many. An engine, table or workbook error stops the run, closes the
// progress window and removes the work table.
#include <QString>
#include <QStringList>

namespace ranerrors {

// Every file under folder, at any depth, whose name ends in ".html" (without regard to case).
// The reading leaves out, and counts for a warning, links, pipes, devices and files above 4 MB.
QStringList FindReports(const QString& folder);

// The run of digits "0" to "9" the text begins with; "" when it begins otherwise.
QString LeadingDigits(const QString& text);

// Whether the file name (without its folder) has an upper-case "R" just before its first dot.
bool IsReportName(const QString& name);

// What a report says: its chapter and its cleaned reason (at most 254 characters). ok false
// when the text has no "Denumire fisier: " or no "/" after it.
struct Refusal {
    bool ok = false;
    QString chapter;
    QString reason;
};
Refusal ReadReport(const QString& text);

} // namespace ranerrors

// Makes the reports entry "R.A.N. - Export date in R.A.N." > "Interpretare erori" run the reader.
void ConnectRanErrors();
