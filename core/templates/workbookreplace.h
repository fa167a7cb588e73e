// TExpXLSOLE: spreadsheet template service of the automation kind
#pragma once
// Spreadsheet template service of the automation kind: the marker language of TExportXLSModel,
// but markers replaced also inside a cell's text, the first "#DBF" row repeated from the
// query's first record, and the result kept as a numbered work file ("XLSTmp<n>.xlsx") in the
// temporary folder. There is no spreadsheet automation on this platform: the workbook layer
// does the work whatever the caller asks, with the same result. A template opens a .xlsx in
// XCell as well as in Sheet, a .xls or .csv only in Sheet (XCell stays closed and nothing is
// written back). The imports open their file with OpenSheet and read it through Sheet
// (GetText, LastRow, LastCol), downwards: only Sheet holds it, a row at a time for a .xlsx.
//
//   TExpXLSOLE& x = ...;
//   if (!x.OpenTemplate(model, true)) { message; return; }
//   x.Replace("[COMUNA]", commune);
//   x.FillFromDataSet(query);
//   x.SaveAndClose(true);                   // shown with the desktop's spreadsheet program
#include "core/templates/workbookexport.h"
#include "platform/workbook/sheetsource.h"

#include <QString>
#include <QVariant>

class TForm1Routines;
namespace sql { class Query; }

// The line a list with no row prints in place of its rows.
inline constexpr const char* kNothingToList = "Nu exista date de listat.";

class TExpXLSOLE {
public:
    // Owner gives the temporary-file names and the shell.
    explicit TExpXLSOLE(TForm1Routines& Owner);

    wb::Workbook XCell;
    wb::SheetSource Sheet;   // the opened file read as text, whatever its kind
    TXLSAdapter XLS1;
    bool UseOle = false;   // always false here: no automation to start
    QString WorkFile;      // the work file that receives the filled workbook (shown: where it was kept)

    // False when the file is missing; a file that cannot be read throws wb::WorkbookError.
    bool OpenTemplate(const QString& TemplateFile, bool UseOle);
    // The file in Sheet alone, to be read; false when it is missing, WorkbookError when it
    // cannot be read.
    bool OpenSheet(const QString& File);
    void Replace(const QString& Marker, const QVariant& Value);
    // XCell's value for a .xlsx; the text of Sheet (invalid when empty) for the other kinds.
    QVariant GetCell(int Row, int Col);
    QString GetText(int Row, int Col) const { return Sheet.text(Row, Col); }
    int LastRow() const { return Sheet.lastRow(); }
    int LastCol() const { return Sheet.lastCol(); }
    void InsertRows(int Row, int Count);
    // With no record the detail row loses its markers and says kNothingToList.
    void FillFromDataSet(sql::Query& DataSet);
    void SaveAndClose(bool Show);

private:
    TForm1Routines& m_owner;
};
