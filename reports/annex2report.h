// Annex 2: the centralising tables of the register, made by TStatistica::Annex2Report
#pragma once
// The run writes the template ANEXA2/MODEL to a temporary copy, fills sheet 1 (positions per
// year: households of the locality, the residence village and the other localities, persons
// from elsewhere, legal entities) and the chapter sheets (ChapterSheets), saves the workbook as
// "Rap<n>.xlsx" in the program folder, offers it through Save2 and opens it.
//
// Sheet 1 counts a household of register type 1 or 2 in the years in which its chapter 1 head
// has a name sorting after "A" (cancelled households too); types 3 and 4 count their positions
// that are not cancelled, the same figure in all five years.
#include <QString>

class TExportXLSModel;
class TStatistica;

namespace annex2 {

// Writes an amount into the active sheet: exactly 0 as an empty text, anything else as the
// number itself, unrounded.
void WriteAmountCell(TExportXLSModel& x, int Row, int Col, double Value);
// The same into a workbook's active sheet or a copy of a block of rows being written.
template <class Target>
void WriteAmountCell(Target& x, int Row, int Col, double Value)
{
    if (Value == 0)
        x.setText(Row, Col, QString());
    else
        x.setNumber(Row, Col, Value);
}

// The chapter sheets 2 to 28, in the report's order; the workbook is open in x.
void ChapterSheets(TStatistica& s, TExportXLSModel& x);

} // namespace annex2

// Makes the main window's "Tabele centralizatoare - Anexa 2" run the report with the reports
// form that lives as long as the main window.
void ConnectAnnex2();
