/*
 * Fills a workbook template with values and query records and saves it under a work name, or opens
 * a file just to be read as text. The rest hangs on whether XCell is open: replacing, filling from
 * a query and saving return early while it is closed. Opening a template also picks the work name
 * that saving later uses, so it comes first. Column matching and the writing of detail cells are
 * shared with TExportXLSModel.
 */
#include "core/templates/workbookreplace.h"
#include "platform/serviceui/serviceui.h"

#include "core/routines.h"
#include "platform/sql/sql.h"

#include <QFileInfo>

namespace {

// Text for a marker that sits inside a longer cell text. Fifteen significant digits hide binary
// rounding: 0.1 + 0.2 gives "0.3".
QString valueText(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 15);
    default: return v.toString();
    }
}

} // namespace

TExpXLSOLE::TExpXLSOLE(TForm1Routines& Owner) : m_owner(Owner) {}

bool TExpXLSOLE::OpenTemplate(const QString& TemplateFile, bool UseOle)
{
    if (!QFileInfo(TemplateFile).isFile()) return false;
    WorkFile = m_owner.UniqueTempFile(QStringLiteral("XLSTmp"), QStringLiteral(".xlsx"));
    // Asking for automation changes nothing: it cannot be started here, and the caller is not
    // told, as when the spreadsheet program is missing.
    (void)UseOle;
    this->UseOle = false;
    // Both are closed before the suffix is looked at, so a workbook from an earlier call cannot
    // stay open behind a .xls and be filled in its place. Sheet goes first because it may be
    // attached to XCell.
    Sheet.close();
    XCell.close();
    if (QFileInfo(TemplateFile).suffix().compare(QStringLiteral("xlsx"), Qt::CaseInsensitive) == 0) {
        XCell.open(TemplateFile);
        XCell.setActiveSheet(1);
        Sheet.attach(XCell);
    } else {
        Sheet.open(TemplateFile);
    }
    return true;
}

bool TExpXLSOLE::OpenSheet(const QString& File)
{
    Sheet.close();
    XCell.close();
    if (!QFileInfo(File).isFile()) return false;
    Sheet.open(File);
    return true;
}

void TExpXLSOLE::Replace(const QString& Marker, const QVariant& Value)
{
    // An empty marker is contained in any text, so without this test the second branch would
    // rewrite cells all over the sheet.
    if (Marker.isEmpty() || !XCell.isOpen()) return;
    const int rows = XCell.lastRow(), cols = XCell.lastCol();
    const QString text = valueText(Value);
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= cols; ++c) {
            const QString cell = XCell.cellText(r, c);
            // A cell that is exactly the marker takes the value with its type, so a number stays a
            // number. Spaces count here: " [X]" falls to the next branch and becomes text.
            if (cell.compare(Marker, Qt::CaseInsensitive) == 0) {
                XCell.setValue(r, c, Value);
            } else if (cell.contains(Marker, Qt::CaseInsensitive)) {
                QString replaced = cell;
                replaced.replace(Marker, text, Qt::CaseInsensitive);
                XCell.setText(r, c, replaced);
            }
        }
}

QVariant TExpXLSOLE::GetCell(int Row, int Col)
{
    if (XCell.isOpen()) return XCell.cell(Row, Col);
    const QString text = Sheet.text(Row, Col);
    return text.isEmpty() ? QVariant() : QVariant(text);
}

void TExpXLSOLE::InsertRows(int Row, int Count)
{
    if (Count > 0) XCell.insertRowCopies(Row, 1, Row, Count);
    serviceui::current().letRun();
}

void TExpXLSOLE::FillFromDataSet(sql::Query& DataSet)
{
    if (!DataSet.Active() || !XCell.isOpen()) return;
    const int rows = XCell.lastRow(), cols = XCell.lastCol();
    int t = 0;
    for (int r = 1; r <= rows && t == 0; ++r)
        for (int c = 1; c <= cols; ++c)
            if (TExportXLSModel::IsDetailMarker(XCell.cellText(r, c))) {
                XCell.setText(r, c, QString());
                t = r;
                break;
            }
    if (t == 0) return;

    // First() moves the query, so its position is kept and put back after the fill.
    const int mark = DataSet.RecNo();
    DataSet.First();
    if (DataSet.Eof()) {
        // Nothing to list: the page says so instead of printing the row's markers.
        for (int c = 1; c <= cols; ++c) {
            const QString text = XCell.cellText(t, c).trimmed();
            if (text.startsWith(QLatin1Char('#')) || text.startsWith(QLatin1Char('%'))) XCell.setText(t, c, QString());
        }
        XCell.setText(t, 1, QString::fromUtf8(kNothingToList));
        serviceui::current().letRun();
        return;
    }
    // The template row takes a record itself, hence one copy fewer: 5 records with the marker in
    // row 8 add 4 rows and fill 8 to 12.
    InsertRows(t, DataSet.RecordCount() - 1);
    // Read before the loop, whose first pass overwrites the markers in row t.
    const std::vector<int> columns = TExportXLSModel::DetailColumns(XCell, t, DataSet);
    int counter = 0;
    while (!DataSet.Eof()) {
        ++counter;
        TExportXLSModel::WriteDetailRow(XCell, t, columns, DataSet, counter);
        ++t;
        DataSet.Next();
        serviceui::current().letRun();
    }
    if (mark > 0) DataSet.SetRecNo(mark);
    serviceui::current().letRun();
}

void TExpXLSOLE::SaveAndClose(bool Show)
{
    Sheet.close();
    if (!XCell.isOpen()) return;
    XCell.save(WorkFile, XLS1.AllowOverwritingFiles);
    XCell.close();
    if (!Show) return;
    // Shown, the workbook leaves the temporary folder for the reports' folder; the caller
    // reads where it went.
    WorkFile = m_owner.KeepDocument(WorkFile);
    m_owner.ShellOpen(WorkFile, false);
}
