// TXLSAdapter, TExportXLSModel: spreadsheet template service
#pragma once
// Spreadsheet template service: a template workbook gets its header markers replaced, its
// detail row ("#DBF") repeated once per record of a query, and is saved as "Rap<n>.xlsx" in the
// program folder and shown with the desktop's spreadsheet program.
//
//   TExportXLSModel& x = ...;               // the one instance, made at start-up
//   if (!x.OpenTemplate(model)) { message; return; }
//   x.ReplaceText("#LOCALIT", locality);
//   x.FillFromDataSet(query);               // from the query's current record
//   x.SaveReport(true);
//
// Markers match the whole trimmed text of a cell, without regard to case. Workbook errors (an
// unreadable template, a failed save) reach the caller as wb::WorkbookError.
#include "platform/workbook/workbook.h"

#include <QString>

class TForm1Routines;
namespace sql { class Query; class Cursor; }

// The workbook's file settings: a save never overwrites an existing file.
struct TXLSAdapter {
    bool AllowOverwritingFiles = false;
};

class TExportXLSModel {
public:
    // Owner gives the program folder (reports), the lock-file test and the shell.
    explicit TExportXLSModel(TForm1Routines& Owner);

    wb::Workbook XCell;    // the open workbook; callers may read and write its cells directly
    TXLSAdapter XLS1;
    bool Opened = false;
    QString OutputFile;    // the last report written, "" when no name was free

    bool OpenTemplate(const QString& FileName);
    void SelectSheet(int N);
    void ReplaceText(const QString& Marker, const QString& Text);
    void ReplaceAmount(const QString& Marker, double Amount);   // 0 leaves the cell empty
    void ReplaceNumber(const QString& Marker, double Number);   // 0 prints as 0
    void InsertRowCopy(int Row);
    void FillFromDataSet(sql::Query& DataSet);
    // The same from a cursor, which is walked to its end: the detail row's copies are written
    // into the sheet's text as the rows come (wb::RowStream), so neither the rows nor their
    // cells are held; the filled rows then read as empty and take no more writes. The sheet is
    // the same as the query's.
    void FillFromCursor(sql::Cursor& DataSet);
    void SaveReport(bool Open);
    void OpenLastReport();
    // The first free "Rap<n>.xlsx" (n from 0) in Folder. A name is free when no file of that
    // name exists (an earlier report is never overwritten, whichever run made it), no office
    // program's lock file stands beside it, and it was not given before in this run.
    QString NextReportName(const QString& Folder);

    // The detail-row actions of the template row (shared with TExpXLSOLE): per column, -2
    // nothing, -1 the running number ("%NRCRT"), otherwise the index of the first field whose
    // name, after "#", equals the cell's trimmed text ignoring case.
    static std::vector<int> DetailColumns(const wb::Workbook& Book, int Row, const sql::Query& DataSet);
    static std::vector<int> DetailColumns(const wb::Workbook& Book, int Row, const sql::Cursor& DataSet);
    // Writes the current record into the detail row: text fields as text, others as numbers
    // (dates as day numbers), 0 or a value that is no number as an empty cell.
    static void WriteDetailRow(wb::Workbook& Book, int Row, const std::vector<int>& Columns,
                               const sql::Query& DataSet, int Counter);
    static void WriteDetailRow(wb::Workbook& Book, int Row, const std::vector<int>& Columns,
                               const sql::Cursor& DataSet, int Counter);
    static bool IsDetailMarker(const QString& Text);

private:
    TForm1Routines& m_owner;
};
