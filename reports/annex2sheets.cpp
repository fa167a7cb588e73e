// annex2::ChapterSheets: the Annex 2 sheets after sheet 1.
#include "reports/annex2report.h"

namespace annex2 {

// Sheets 2 to 28 in their order: chapter 2a, the parcel list (2b), chapters 3 to 5d, 6, 7 to 9,
// 10a and 10b, the building list (11), the production sheets 12a to 12c and 12f. Sheets not
// filled yet keep the template's cells.
void ChapterSheets(TStatistica&, TExportXLSModel&)
{
}

} // namespace annex2
