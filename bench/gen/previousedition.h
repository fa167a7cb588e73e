#pragma once
// A register of the previous edition: the program folder of the maker's earlier edition with
// its "Data" folder (register years 2010-2014, tables in that edition's layouts: yearly
// members and buildings, Cap4B and Cap2bTitulari, the shorter chapter forms) and its settings
// file "VORNEK.set". Households are filed by locality and register type in volumes of 50;
// every household has a record of each yearly chapter for each year, all its value columns
// holding PreviousEditionValue(IDID, year).
#include <QString>

namespace reggen {

struct PreviousEditionOptions {
    int households = 100;
    QString programFolder;   // made when missing; its "Data" folder must not exist yet
    int cancelledEvery = 10; // every n-th household is cancelled (0: none)
};

struct PreviousEditionSummary {
    QString dataDir;
    int households = 0;
    int volumes = 0;
    int cancelled = 0;
};

PreviousEditionSummary generatePreviousEdition(const PreviousEditionOptions& options);

// What every value column of household idid's record of year holds.
qint64 PreviousEditionValue(qint64 idid, int year);

// The locality and register type of a generated household.
QString PreviousEditionLocality(qint64 idid, int households);
int PreviousEditionType(qint64 idid);

} // namespace reggen
