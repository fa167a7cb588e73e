// Register page: value texts and the filling of a template's "#" slots.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace sql { class Query; }

namespace registerpage {

// The slot count of each part of the page, in slot order; they add up to 8,600.
struct ChapterSlots { const char* Caption; int Count; };
extern const ChapterSlots kChapters[27];
constexpr int kSlotCount = 8600;

// A stored text as the page's WordprocessingML, for a slot (the one text of a run): markup
// characters escaped, line breaks and tabs kept, other control characters (which no XML may
// hold) dropped, so no stored text can act as markup or make the page unreadable.
QString PageText(const QString& Value);
// The same, printed in bold (the year headers of the parcel rows): a run of its own.
QString BoldPageText(const QString& Value);

// Text with its "#" replaced in order by Values; a "#" without value stays, surplus values are
// dropped. Step runs once every 100 slots filled.
QByteArray FillText(const QByteArray& Text, const QStringList& Values, const std::function<void()>& Step = {});
// Writes the template document (a .docx package) with the "#" of its body filled as FillText
// does into Output. False when the template is no such package or the output cannot be written.
bool FillSlots(const QByteArray& Template, const QStringList& Values, const QString& Output,
               const std::function<void()>& Step = {});

// An area in square metres as the page prints it: whole hectares ("0") and ares ("0.00"),
// each the blank " " when 0. 12,345 m2 gives 1 and 23.45.
QStringList HectaresAres(double SquareMetres);

// How a stored number of a yearly chapter becomes page text; every rule gives " " for 0.
enum class CellRule {
    HectaresAres,   // two page cells, as HectaresAres
    Hundredths,     // stored at 100 times: "0.00"
    Thousandths,    // stored at 1000 times: "0.000"
    Whole,          // "0"
};
struct GridCell {
    QString Prefix;   // column = Prefix + register row number
    CellRule Rule;
};

// The page cells of one year (a hectares-and-ares cell is two).
int CellsPerYear(const std::vector<GridCell>& Cells);

// The yearly grid of a chapter with one record per household and year: appends Rows x 5 x
// (page cells of a year) blanks, then fills them from the household's records, row by row,
// within a row year by year, within a year cell by cell. YearsPerTable splits the five years
// into successive tables (chapter 10b: {2, 3}). Each record goes under the column of its
// ANUL; a missing year keeps its blanks, a year outside 2015-2019 or met again is not read.
void YearlyGrid(QStringList& Values, sql::Query& Sy, const QString& TablePath, const QString& Idid,
                int Rows, const std::vector<GridCell>& Cells, const std::vector<int>& YearsPerTable = {5});

} // namespace registerpage
