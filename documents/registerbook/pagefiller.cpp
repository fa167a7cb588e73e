/*
 * Turns values into page text and writes them into a .docx template by position alone. Chapter
 * code appends to one Values list in slot order and puts stored texts through PageText or
 * BoldPageText first, since FillText inserts the values as raw markup. FillSlots unpacks the
 * template, has FillText replace each "#" of the body in turn and writes the package to Output.
 * YearlyGrid lays its whole block of blanks before it reads a record, so its share of the list has
 * the same length whatever the table holds.
 */
#include "documents/registerbook/pagefiller.h"
#include "platform/ui/progresswindow.h"

#include "core/mainsession.h"
#include "core/routines.h"
#include "platform/sql/sql.h"
#include "platform/workbook/package.h"
#include "platform/workbook/workbook.h"

#include <cmath>

namespace registerpage {

// Filling goes by position, so a chapter that appends one value too few moves every later value
// one slot forward. A count here has to change together with the template and the code that
// appends: Cap.2a) is 18 rows x 5 years x 6 cells = 540.
const ChapterSlots kChapters[27] = {
    {"Pregatesc datele...", 62}, {"Cap.1...", 100},      {"Cap.2a)...", 540},
    {"Cap.2b)...", 264},         {"Cap.3...", 170},      {"Cap.4a)...", 1810},
    {"Cap.4 a1)...", 250},       {"Cap.4b1)...", 115},   {"Cap.4b2)...", 120},
    {"Cap.4C)...", 135},         {"Cap.5a)...", 140},    {"Cap.5b)...", 405},
    {"Cap.5c)...", 50},          {"Cap.5d)...", 140},    {"Cap.6...", 260},
    {"Cap.7...", 1210},          {"Cap.8...", 850},      {"Cap.9...", 305},
    {"Cap.10 a)...", 110},       {"Cap.10 b)...", 800},  {"Cap.11...", 119},
    {"Cap.12...", 154},          {"Cap.13...", 112},     {"Cap.14...", 140},
    {"Cap.15 a)...", 126},       {"Cap.15 b)...", 112},  {"Cap.16...", 1},
};

// A slot is the one text of a run ("<w:r><w:t xml:space="preserve">#</w:t></w:r>"): a value
// ends that text for a tab or a break, and that run for a bold part.
QString PageText(const QString& Value)
{
    static const QString kTab = QStringLiteral("</w:t><w:tab/><w:t xml:space=\"preserve\">");
    static const QString kBreak = QStringLiteral("</w:t><w:br/><w:t xml:space=\"preserve\">");
    QString out;
    out.reserve(Value.size());
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const QChar ch = Value[i];
        switch (ch.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '\t': out += kTab; break;
        case '\r':
            // A carriage return and its line feed are one line end; without the skip "a\r\nb"
            // would print an empty line between a and b.
            if (i + 1 < Value.size() && Value[i + 1] == QLatin1Char('\n'))
                ++i;
            out += kBreak;
            break;
        case '\n': out += kBreak; break;
        default:
            if (ch.unicode() >= 0x20 && ch.unicode() != 0xFFFE && ch.unicode() != 0xFFFF)
                out += ch;
        }
    }
    return out;
}

// Closes the slot's plain run, prints the value in a bold one and opens a plain run again, so that
// the template's closing tags behind the slot still match. Value comes unescaped, as PageText is
// applied here.
QString BoldPageText(const QString& Value)
{
    return QStringLiteral("</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">") + PageText(Value)
           + QStringLiteral("</w:t></w:r><w:r><w:t xml:space=\"preserve\">");
}

QByteArray FillText(const QByteArray& Text, const QStringList& Values, const std::function<void()>& Step)
{
    QByteArray out;
    out.reserve(Text.size() + Text.size() / 4);
    qsizetype from = 0;
    int i = 0;
    qsizetype p = Text.indexOf('#', from);
    // The search goes on behind the slot in Text, not in out, so a "#" inside a value is copied as
    // it is and takes no slot.
    while (p >= 0 && i < Values.size()) {
        out.append(Text.constData() + from, p - from);
        out.append(Values[i].toUtf8());
        ++i;
        from = p + 1;
        p = Text.indexOf('#', from);
        if (i % 100 == 0 && Step)
            Step();
    }
    out.append(Text.constData() + from, Text.size() - from);
    return out;
}

bool FillSlots(const QByteArray& Template, const QStringList& Values, const QString& Output,
               const std::function<void()>& Step)
{
    std::vector<wb::PackagePart> parts;
    try {
        parts = wb::readPackage(Template, Output);
    } catch (const wb::WorkbookError&) {
        return false;
    }
    wb::PackagePart* body = wb::findPart(parts, QStringLiteral("word/document.xml"));
    if (!body)
        return false;
    // Only the main body is filled; the other parts go back as they were read, with any "#" they
    // hold.
    body->data = FillText(body->data, Values, Step);
    return wb::writePackage(Output, parts);
}

QStringList HectaresAres(double SquareMetres)
{
    const double h = std::trunc(SquareMetres / 10000);
    const QString blank = QStringLiteral(" ");
    return {TForm1Routines::FormatNonZero(blank, QStringLiteral("0"), h),
            TForm1Routines::FormatNonZero(blank, QStringLiteral("0.00"), (SquareMetres - h * 10000) / 100)};
}

namespace {
// The texts of one cell in one register row: prefix "TOT" and row 3 read column TOT3. The number
// of texts has to agree with CellsPerYear, because YearlyGrid works out its positions from that.
QStringList cellTexts(const sql::Query& q, const GridCell& cell, int row)
{
    const QString column = cell.Prefix + QString::number(row);
    const QString blank = QStringLiteral(" ");
    switch (cell.Rule) {
    case CellRule::HectaresAres:
        return HectaresAres(q.AsFloat(column));
    case CellRule::Hundredths:
        return {TForm1Routines::FormatNonZero(blank, QStringLiteral("0.00"), q.AsFloat(column) / 100)};
    case CellRule::Thousandths:
        return {TForm1Routines::FormatNonZero(blank, QStringLiteral("0.000"), q.AsFloat(column) / 1000)};
    case CellRule::Whole:
        break;
    }
    return {TForm1Routines::FormatNonZero(blank, QStringLiteral("0"), double(q.AsInteger(column)))};
}
} // namespace

int CellsPerYear(const std::vector<GridCell>& Cells)
{
    int perYear = 0;
    for (const GridCell& c : Cells)
        perYear += c.Rule == CellRule::HectaresAres ? 2 : 1;
    return perYear;
}

void YearlyGrid(QStringList& Values, sql::Query& Sy, const QString& TablePath, const QString& Idid,
                int Rows, const std::vector<GridCell>& Cells, const std::vector<int>& YearsPerTable)
{
    const int perYear = CellsPerYear(Cells);
    const qsizetype base = Values.size();
    for (int i = 0; i < Rows * 5 * perYear; ++i)
        Values << QStringLiteral(" ");
    // Where each year column starts in its table, and the length of one row of that table.
    struct Column { qsizetype start, rowLength; bool read; };
    std::vector<Column> columns;
    // Each table starts where the one before it ends. With {2, 3}, 10 rows and 4 cells a year, the
    // first takes 80 cells in rows of 8 and the second has rows of 12. The entries may add up to 5
    // at most, the number of years the blanks were laid for.
    qsizetype tableStart = base;
    for (int years : YearsPerTable) {
        for (int y = 0; y < years; ++y)
            columns.push_back({tableStart + qsizetype(y) * perYear, qsizetype(years) * perYear, false});
        tableStart += qsizetype(Rows) * years * perYear;
    }
    Sy.Close();
    Sy.SQL = {QStringLiteral("SELECT * FROM %1").arg(sql::quotedTable(TablePath)),
              QStringLiteral("WHERE IDID=?"), QStringLiteral("ORDER BY ANUL")};
    Sy.Params = {Idid.toLongLong()};
    Sy.Open();
    TContor::LetRun();
    // By its year rather than its place in the list: a household lacking a year's record
    // must not have the next year's values printed under it.
    for (Sy.First(); !Sy.Eof(); Sy.Next()) {
        const qlonglong y = Sy.AsInteger(QStringLiteral("ANUL")) - MainSession::FirstYear;
        if (y < 0 || y >= qlonglong(columns.size()) || columns[size_t(y)].read)
            continue;
        Column& column = columns[size_t(y)];
        column.read = true;
        for (int r = 1; r <= Rows; ++r) {
            // With 6 cells a year and all five years in one table, the third year starts at base +
            // 12 and a row is 30 long, so its row 3 begins at base + 72.
            qsizetype at = column.start + qsizetype(r - 1) * column.rowLength;
            for (const GridCell& c : Cells)
                for (const QString& text : cellTexts(Sy, c, r))
                    Values[at++] = text;
        }
    }
    Sy.Close();
}

} // namespace registerpage
