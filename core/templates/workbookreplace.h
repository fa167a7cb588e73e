// TExpXLSOLE: spreadsheet template service of the automation kind
#pragma once
// Spreadsheet template service of the automation kind: the marker language of TExportXLSModel,
// but markers replaced also inside a cell's text, the first "#DBF" row repeated from the
// query's first record, and the result kept as a numbered work file ("XLSTmp<n>.xlsx") in the
// temporary folder. There is no spreadsheet automation on this platform: the workbook layer
// does the work whatever the caller asks, with the same result. The imports read workbooks
// through GetCell.
//
//   TExpXLSOLE& x = ...;
//   if (!x.OpenTemplate(model, true)) { message; return; }
//   x.Replace("[COMUNA]", commune);
//   x.FillFromDataSet(query);
//   x.SaveAndClose(true);                   // shown with the desktop's spreadsheet program
#include "core/templates/workbookexport.h"

#include <QString>
#include <QVariant>

class TForm1Routines;
namespace sql { class Query; }

class TExpXLSOLE {
public:
    // Owner gives the temporary-file names and the shell.
    explicit TExpXLSOLE(TForm1Routines& Owner);

    wb::Workbook XCell;
    TXLSAdapter XLS1;
    bool UseOle = false;   // always false here: no automation to start
    QString WorkFile;      // the work file that receives the filled workbook

    bool OpenTemplate(const QString& TemplateFile, bool UseOle);
    void Replace(const QString& Marker, const QVariant& Value);
    QVariant GetCell(int Row, int Col);
    void InsertRows(int Row, int Count);
    void FillFromDataSet(sql::Query& DataSet);
    void SaveAndClose(bool Show);

private:
    TForm1Routines& m_owner;
};
