// Register page: chapters 11 to 16, the chapters not recorded per year.
#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TForm1Routines;
namespace sql { class Query; }

namespace registerpage {

constexpr int kListRows = 14;
constexpr int kBuildingBlocks = 7;
constexpr int kBuildingSlots = 17;

// One page cell of a record: the text it prints for the current row.
using RecordCell = std::function<QString(const sql::Query&)>;

// A chapter printed as a list of 14 records in the order of an identifier (12, 13, 14, 15a, 15b).
struct RecordChapter {
    const char* Caption;   // the progress caption, as kChapters has it
    const char* File;      // the chapter table in the data folder
    const char* Order;     // the identifier column that orders the records
    std::vector<RecordCell> Cells;
};

// Chapters 12, 13, 14, 15a and 15b in page order.
const std::vector<RecordChapter>& RecordChapters();
const RecordChapter* RecordChapterOf(const QString& Caption);

// Appends the first 14 records' cells, "-" in every cell of the rows left. Each record past the
// fourteenth goes to Past with its running number (15, 16, ...). Returns the record count.
int AppendRecordChapter(QStringList& Values, sql::Query& Sy, const QString& DataDir, const QString& Idid,
                        const RecordChapter& Chapter,
                        const std::function<void(const sql::Query&, int)>& Past = {});

// Chapters 15a (Lease) and 15b: the page cells, and from the fifteenth contract on the annex
// table NewTable makes (a new, empty table of the chapter's layout, "" when none can be made).
// Returns the annex table's path, "" when the household has 14 contracts or fewer. LeftOut, when
// given, counts the contracts past the fourteenth that no annex table could take.
QString Contracts(QStringList& Values, sql::Query& Sx, sql::Query& Sy, const QString& DataDir,
                  const QString& Idid, bool Lease, const std::function<QString()>& NewTable,
                  int* LeftOut = nullptr);

// Chapter 16: the mention pieces joined as read, every "~" a blank; "-" when empty.
void Mentions(QStringList& Values, sql::Query& Sy, const QString& DataDir, const QString& Idid);

// Chapter 11: seven blocks of 17 cells in RAND order; from the eighth building on, the annex
// workbook AnnexFile made from the template "Alonja11"/"MODEL". Returns AnnexFile when it was
// made, else "".
QString Buildings(QStringList& Values, sql::Query& Sy, const QString& DataDir, const QString& Idid,
                  TForm1Routines& Routines, const std::function<QString()>& AnnexFile);

// The category name of a land-use code; "" for a code outside 1 to 11.
QString CategoryName(qlonglong Code);
// A number as general text: "." separator, no trailing zeros, no point for whole values.
QString GeneralNumber(double Value);

} // namespace registerpage
