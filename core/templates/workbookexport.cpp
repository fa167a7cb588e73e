#include "core/templates/workbookexport.h"
#include "platform/serviceui/serviceui.h"

#include "core/routines.h"
#include "platform/sql/sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

bool isTextField(const sql::FieldInfo& f, const QVariant& v)
{
    if (f.type == 'C') return true;
    // A computed column (a concatenation) carries no declared type: its value tells.
    return f.type == '?' && v.typeId() == QMetaType::QString;
}

} // namespace

TExportXLSModel::TExportXLSModel(TForm1Routines& Owner) : m_owner(Owner) {}

bool TExportXLSModel::OpenTemplate(const QString& FileName)
{
    Opened = false;
    if (!QFileInfo(FileName).isFile()) return false;
    XCell.open(FileName);
    XCell.setActiveSheet(1);
    Opened = true;
    return true;
}

void TExportXLSModel::SelectSheet(int N)
{
    if (N >= 1 && N <= XCell.sheetCount()) XCell.setActiveSheet(N);
}

void TExportXLSModel::ReplaceText(const QString& Marker, const QString& Text)
{
    const int rows = XCell.lastRow(), cols = XCell.lastCol();
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= cols; ++c)
            if (XCell.cellText(r, c).trimmed().compare(Marker, Qt::CaseInsensitive) == 0)
                XCell.setText(r, c, Text);
}

void TExportXLSModel::ReplaceAmount(const QString& Marker, double Amount)
{
    if (Amount == 0)
        ReplaceText(Marker, QString());
    else
        ReplaceNumber(Marker, Amount);
}

void TExportXLSModel::ReplaceNumber(const QString& Marker, double Number)
{
    const int rows = XCell.lastRow(), cols = XCell.lastCol();
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= cols; ++c)
            if (XCell.cellText(r, c).trimmed().compare(Marker, Qt::CaseInsensitive) == 0)
                XCell.setNumber(r, c, Number);
}

void TExportXLSModel::InsertRowCopy(int Row)
{
    XCell.insertRowCopies(Row, 1, Row, 1);
    serviceui::current().letRun();
}

bool TExportXLSModel::IsDetailMarker(const QString& Text)
{
    return Text.trimmed().toUpper() == QLatin1String("#DBF");
}

namespace {

// The detail row's actions and values read alike from a query and from a cursor.
template <class DataSet>
std::vector<int> detailColumns(const wb::Workbook& Book, int Row, const DataSet& Data)
{
    const int cols = Book.lastCol();
    std::vector<int> out(static_cast<size_t>(cols) + 1, -2);
    for (int c = 1; c <= cols; ++c) {
        const QString text = Book.cellText(Row, c).trimmed().toUpper();
        if (!text.startsWith(u'#') && !text.startsWith(u'%')) continue;
        if (text == QLatin1String("%NRCRT")) {
            out[size_t(c)] = -1;
            continue;
        }
        for (int i = 0; i < Data.FieldCount(); ++i)
            if (u'#' + Data.Field(i).name.toUpper() == text) {
                out[size_t(c)] = i;
                break;
            }
    }
    return out;
}

// Book: the workbook or a stream of row copies.
template <class Target, class DataSet>
void writeDetailRow(Target& Book, int Row, const std::vector<int>& Columns, const DataSet& Data, int Counter)
{
    for (size_t c = 1; c < Columns.size(); ++c) {
        const int action = Columns[c];
        if (action == -2) continue;
        if (action == -1) {
            Book.setNumber(Row, int(c), Counter);
            continue;
        }
        const sql::FieldInfo& f = Data.Field(action);
        const QVariant v = Data.Value(action);
        if (isTextField(f, v)) {
            Book.setText(Row, int(c), v.toString());
            continue;
        }
        double x = 0;
        bool ok = false;
        if (f.type == 'D') {
            const QDate d = v.typeId() == QMetaType::QDate
                                ? v.toDate()
                                : QDate::fromString(v.toString(), Qt::ISODate);
            ok = d.isValid();
            if (ok) x = wb::dateToSerial(d);
        } else if (!v.isNull()) {
            x = v.toDouble(&ok);
        }
        if (!ok || x == 0) Book.setText(Row, int(c), QString());
        else Book.setNumber(Row, int(c), x);
    }
}

// The last row that holds "#DBF" (every such marker is emptied); 0 when none.
int takeDetailRow(wb::Workbook& Book)
{
    const int rows = Book.lastRow(), cols = Book.lastCol();
    int t = 0;
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= cols; ++c)
            if (TExportXLSModel::IsDetailMarker(Book.cellText(r, c))) {
                Book.setText(r, c, QString());
                t = r;
                break;
            }
    return t;
}

} // namespace

std::vector<int> TExportXLSModel::DetailColumns(const wb::Workbook& Book, int Row, const sql::Query& DataSet)
{
    return detailColumns(Book, Row, DataSet);
}

std::vector<int> TExportXLSModel::DetailColumns(const wb::Workbook& Book, int Row, const sql::Cursor& DataSet)
{
    return detailColumns(Book, Row, DataSet);
}

void TExportXLSModel::WriteDetailRow(wb::Workbook& Book, int Row, const std::vector<int>& Columns,
                                     const sql::Query& DataSet, int Counter)
{
    writeDetailRow(Book, Row, Columns, DataSet, Counter);
}

void TExportXLSModel::WriteDetailRow(wb::Workbook& Book, int Row, const std::vector<int>& Columns,
                                     const sql::Cursor& DataSet, int Counter)
{
    writeDetailRow(Book, Row, Columns, DataSet, Counter);
}

void TExportXLSModel::FillFromDataSet(sql::Query& DataSet)
{
    if (!DataSet.Active() || !XCell.isOpen()) return;
    int t = takeDetailRow(XCell);
    if (t == 0) return;

    // The fill starts at the current record; callers position the query first.
    const int mark = DataSet.RecNo();
    const int count = DataSet.Eof() ? 0 : DataSet.RecordCount() - DataSet.RecNo() + 1;
    const std::vector<int> columns = DetailColumns(XCell, t, DataSet);
    // All copies go in at once, above the template row, which stays as it is until it is
    // deleted: the same sheet as one copy per record, without moving the sheet's tail each time.
    XCell.insertRowCopies(t, 1, t, count);
    serviceui::current().letRun();
    int counter = 0;
    while (!DataSet.Eof() && counter < count) {
        ++counter;
        WriteDetailRow(XCell, t, columns, DataSet, counter);
        ++t;
        DataSet.Next();
        serviceui::current().letRun();
    }
    // Copies left over (the query held fewer records than it counted) go with the template.
    XCell.deleteRows(t, count - counter + 1);
    if (mark > 0) DataSet.SetRecNo(mark);
}

void TExportXLSModel::FillFromCursor(sql::Cursor& DataSet)
{
    if (!DataSet.Active() || !XCell.isOpen()) return;
    int t = takeDetailRow(XCell);
    if (t == 0) return;
    const std::vector<int> columns = DetailColumns(XCell, t, DataSet);
    // The copies go straight into the sheet's text as the rows come; the template row is
    // replaced by them.
    if (auto rows = XCell.streamRowCopies(t, 1, wb::Workbook::Place::Replace)) {
        int counter = 0;
        for (; !DataSet.Eof(); DataSet.Next()) {
            rows->next();
            writeDetailRow(*rows, rows->row(), columns, DataSet, ++counter);
            if (counter % 256 == 0) serviceui::current().letRun();
        }
        rows->finish();
        serviceui::current().letRun();
        return;
    }
    // A template row that cannot be streamed: copies of it go in above it in growing blocks as
    // the rows come; those left over go with the template at the end, as after the query's one
    // block.
    int counter = 0, room = 0;
    while (!DataSet.Eof()) {
        if (room == 0) {
            // t is the template row here; it moves below the new copies, t stays on the first.
            room = std::clamp(counter, 256, 16384);
            XCell.insertRowCopies(t, 1, t, room);
        }
        ++counter;
        WriteDetailRow(XCell, t, columns, DataSet, counter);
        ++t;
        --room;
        DataSet.Next();
        if (counter % 256 == 0) serviceui::current().letRun();
    }
    XCell.deleteRows(t, room + 1);
    serviceui::current().letRun();
}

QString TExportXLSModel::NextReportName(const QString& Folder)
{
    return TForm1Routines::FreeReportName(Folder, QStringLiteral(".xlsx"));
}

void TExportXLSModel::SaveReport(bool Open)
{
    if (!Opened) return;
    OutputFile = NextReportName(m_owner.ReportFolder());
    if (!OutputFile.isEmpty()) XCell.save(OutputFile, XLS1.AllowOverwritingFiles);
    XCell.close();
    Opened = false;
    if (!OutputFile.isEmpty() && Open) OpenLastReport();
}

void TExportXLSModel::OpenLastReport()
{
    if (!OutputFile.isEmpty()) m_owner.ShellOpen(OutputFile, false);
}
