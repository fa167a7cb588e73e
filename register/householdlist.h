// lista: the household list of the household window without the window.
#pragma once
// The household list of the household window without the window: the list query of one
// volume with its calculated columns, the member lines of the header and the volume index
// ("Opis") export.
//
// The list query selects I.* and the volume's LOCALIT, TIPRA, SIRUTA, VOLUM, NRFILE, and
// computes in SQL the columns the list shows besides the stored ones:
//   NUMEAF      holder name: NUME1 (types 1, 2), NUME3 (type 3), NUME4 (type 4)
//   ADRESAAF    the address shown in the list (type 1: street .. flat of block 1; type 2:
//               county, locality, street .. flat of block 2; types 3, 4: the representative)
//   SEDIUF      the seat of a type 3 or 4 holder (block 3 or 4), empty otherwise
//   TipExploaS  the holding type name, "* nespecificat *" for no code or one outside 1..11
//   POZNOUA     "X" when the year of entry is the working year
//   ANULATS     "X" for a cancelled position
// so the export and every reader find them as fields of the query.
#include <QString>
#include <QStringList>

class TExportXLSModel;
class TForm1Routines;
namespace sql { class Query; }

namespace lista {

// Line indexes (from 0) of the filter lines of the list query.
constexpr int LocalityLine = 6;
constexpr int VolumeLine = 7;

// Sets the list query's text for the data folder and the working year, with the filter of
// one locality, register type and volume (households entered later than the year hidden,
// an empty year of entry shown), ordered by position. Nothing is opened.
void PrepareListQuery(sql::Query& Ox, const QString& DataDir, const QString& Year,
                      const QString& Localit, qint64 TipRA, qint64 Volum);

// Replaces only the filter of a query prepared by PrepareListQuery.
void SetListFilter(sql::Query& Ox, const QString& Localit, qint64 TipRA, qint64 Volum);

// A combo text read as a whole number; 0 when empty or not one.
qint64 NumberOf(const QString& Text);

// One line of the member list: "1. A B. C" (with initial), "2. A D" (without).
QString MemberLine(qint64 Rand, const QString& Nume, const QString& Init, const QString& Prenume);

// The member lines of household Idid in the working year, in row order. A failure while
// reading keeps the lines read so far.
QStringList MemberLines(const QString& DataDir, qint64 Idid, const QString& Year);

// The two orders of the volume index.
enum class OpisOrder { ByPosition, ByName };

// Fills the open template of X from the list Ox (every row, from its first): header markers
// "#LOCALIT", "#TIP", "#VOLUM", then one detail row per position, in position order, or by
// name through a work table (names cut to 40 characters, addresses to 60). Ox is left on the
// row it was on. Returns false when the work table could not be made.
bool FillOpis(TExportXLSModel& X, sql::Query& Ox, OpisOrder Order, TForm1Routines& Routines,
              const QString& Localit, const QString& TipRA, const QString& Volum);

} // namespace lista
