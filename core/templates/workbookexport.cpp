#include "core/templates/workbookexport.h"

#include "core/routines.h"
#include "platform/sql/sql.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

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
    const int rows = XCell.lastRow(), cols = XCell.lastCol();
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= cols; ++c)
            if (XCell.cellText(r, c).trimmed().compare(Marker, Qt::CaseInsensitive) == 0) {
                if (Amount == 0) XCell.setText(r, c, QString());
                else XCell.setNumber(r, c, Amount);
            }
}

void TExportXLSModel::InsertRowCopy(int Row)
{
    XCell.insertRowCopies(Row, 1, Row, 1);
    QCoreApplication::processEvents();
}

bool TExportXLSModel::IsDetailMarker(const QString& Text)
{
    return Text.trimmed().toUpper() == QLatin1String("#DBF");
}

std::vector<int> TExportXLSModel::DetailColumns(const wb::Workbook& Book, int Row,
                                                const sql::Query& DataSet)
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
        for (int i = 0; i < DataSet.FieldCount(); ++i)
            if (u'#' + DataSet.Field(i).name.toUpper() == text) {
                out[size_t(c)] = i;
                break;
            }
    }
    return out;
}

void TExportXLSModel::WriteDetailRow(wb::Workbook& Book, int Row, const std::vector<int>& Columns,
                                     const sql::Query& DataSet, int Counter)
{
    for (size_t c = 1; c < Columns.size(); ++c) {
        const int action = Columns[c];
        if (action == -2) continue;
        if (action == -1) {
            Book.setNumber(Row, int(c), Counter);
            continue;
        }
        const sql::FieldInfo& f = DataSet.Field(action);
        const QVariant v = DataSet.Value(action);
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

void TExportXLSModel::FillFromDataSet(sql::Query& DataSet)
{
    if (!DataSet.Active() || !XCell.isOpen()) return;
    const int rows = XCell.lastRow(), cols = XCell.lastCol();
    int t = 0;
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= cols; ++c)
            if (IsDetailMarker(XCell.cellText(r, c))) {
                XCell.setText(r, c, QString());
                t = r;
                break;
            }
    if (t == 0) return;

    // The fill starts at the current record; callers position the query first.
    const int mark = DataSet.RecNo();
    const int count = DataSet.Eof() ? 0 : DataSet.RecordCount() - DataSet.RecNo() + 1;
    const std::vector<int> columns = DetailColumns(XCell, t, DataSet);
    // All copies go in at once, above the template row, which stays as it is until it is
    // deleted: the same sheet as one copy per record, without moving the sheet's tail each time.
    XCell.insertRowCopies(t, 1, t, count);
    QCoreApplication::processEvents();
    int counter = 0;
    while (!DataSet.Eof() && counter < count) {
        ++counter;
        WriteDetailRow(XCell, t, columns, DataSet, counter);
        ++t;
        DataSet.Next();
        QCoreApplication::processEvents();
    }
    // Copies left over (the query held fewer records than it counted) go with the template.
    XCell.deleteRows(t, count - counter + 1);
    if (mark > 0) DataSet.SetRecNo(mark);
}

QString TExportXLSModel::NextReportName(const QString& Folder)
{
    return TForm1Routines::FreeReportName(Folder, QStringLiteral(".xlsx"));
}

void TExportXLSModel::SaveReport(bool Open)
{
    if (!Opened) return;
    OutputFile = NextReportName(m_owner.ProgDir);
    if (!OutputFile.isEmpty()) XCell.save(OutputFile, XLS1.AllowOverwritingFiles);
    XCell.close();
    Opened = false;
    if (!OutputFile.isEmpty() && Open) OpenLastReport();
}

void TExportXLSModel::OpenLastReport()
{
    if (!OutputFile.isEmpty()) m_owner.ShellOpen(OutputFile, false);
}
