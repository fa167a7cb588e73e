// headlist: the household-head list imports and their three layouts
#pragma once
// TStatistica::ImportChapter1Sheet, ImportIdentificationCsv and ImportTaxRollSheet
// (reports/headlistimport.cpp) start a new register from one list of household heads: each is
// ImportHeadList with its layout. A data row is one whose type cell reads 1 to 4; the data are
// the run of such rows from the first one down. Each row's household is found or created (its
// volume too) and gets the holder's name and code in its identification record and in the head
// row of the first register year.
#include <QString>

class RegisterReplace;
class TStatistica;

namespace headlist {

struct Layout {
    QString ProposedFile;   // the name Load1 proposes
    int Name, Code, Locality, Type, Volume, Position;   // columns from 1
    QString Capacity;       // NRFILE of a new volume
    int BarMaximum;
};

const Layout& Chapter1();          // "Cap1.xls"
const Layout& Identification();    // "Identificare CSV"
const Layout& TaxRoll();           // "RA Impunere XLS"

// The register type a cell holds, 1 to 4; 0 for anything else.
int RegisterType(const QString& Cell);

void ImportHeadList(TStatistica& Form, const Layout& Layout, RegisterReplace& Replace);

} // namespace headlist

// Hidden buttons Button3 and Button5 to Button8 of the main window run the members and
// parcels import, the mentions import and the three household-head list imports.
void ConnectSheetImports();
