/*
 * Builds the constant descriptions of the chapter grids once and does all chapter work from them,
 * so a chapter differs from another only by its entry in the table. A stored record becomes cell
 * texts through LoadChapter and comes back as whole numbers through ReadBackChapter; both pick the
 * conversion by the kind of the value column, so the two switches have to stay in step. For a
 * save, the statement and its list of values are made separately and match only by position, both
 * going row by row and, within a row, in the order of the grid's value columns.
 */
#include "register/chaptermodel.h"

#include "core/rowtitles.h"
#include "platform/sql/sql.h"

#include <algorithm>

namespace chapters {

namespace {

using K = ValueKind;

// Puts the caption of the title column and "cod" before the given captions, so the list passed in
// starts at grid column 2. For chapter 2a, ten captions give twelve titles, one for each of its 12
// columns.
QStringList titles(const QString& first, std::initializer_list<const char*> values) {
    QStringList list{first, QStringLiteral("cod")};
    for (const char* v : values)
        list << QString::fromLatin1(v);
    return list;
}

// The entries stand in the order of the Chapter enum, because ChapterGridOf uses the enum value as
// an index; a new chapter goes to the same place in both. The numbers after the file name are
// page, row count and column count. Computed rows are given as row codes from 1, while the column
// lists count grid columns from 0.
QList<ChapterGrid> buildGrids() {
    const QList<int> noRows;
    const QList<int> titleAndCode{0, 1};
    QList<ChapterGrid> g;
    // Each of the five areas takes two cells, hence value columns 2, 4, 6, 8 and 10. The total in
    // columns 2 and 3 is both computed and read-only. Computed row codes 10, 17 and 18 are grid
    // rows 9, 16 and 17. The empty middle part in "Total||ha" keeps the unit on the third header
    // line, level with the other titles.
    g << ChapterGrid{Chapter::C2a, "Cap2aS", "Cap2A", "Cap2a.DBF", 4, 18, 12,
                     {{2, "TOT", K::AreaPair}, {4, "LOC", K::AreaPair}, {6, "ALTE", K::AreaPair},
                      {8, "INTRA", K::AreaPair}, {10, "EXTRA", K::AreaPair}},
                     "Cap. 2 a) - Terenuri aflate in proprietate", "",
                     titles("Categoria de teren",
                            {"Total||ha", "Total||ari", "Situat in|Localitate|ha",
                             "Situat in|Localitate|ari", "Situat in|Alte local.|ha",
                             "Situat in|Alte local.|ari", "Intravilan||ha", "Intravilan||ari",
                             "Extravilan| |ha", "Extravilan| |ari"}),
                     {10, 17, 18}, {2, 3}, {0, 1, 2, 3}, {4, 6, 8, 10}, " CAP.2A, randul "};
    g << ChapterGrid{Chapter::C3, "Cap3S", "Cap3", "Cap3.DBF", 7, 17, 4,
                     {{2, "S", K::AreaPair}},
                     "Cap. 3 - Modul de utilizare a suprafetelor agricole situate pe raza "
                     "localitatii", "",
                     titles("", {"ha", "ari"}),
                     {1, 2, 9, 17}, noRows, titleAndCode, {2}, " CAP.3, randul "};
    g << ChapterGrid{Chapter::C4a, "Cap4aS", "Cap4A", "Cap4A.DBF", 8, 181, 4,
                     {{2, "S", K::AreaPair}},
                     "Cap. 4 a) - Suprafata arabila situata pe raza localitatii - culturi in camp",
                     "", titles("Cultura", {"ha", "ari"}),
                     {1, 20, 27, 31, 35, 38, 48, 54, 62, 93, 99, 105, 106, 123, 127, 132, 135,
                      142, 145, 150, 165, 177, 181},
                     noRows, titleAndCode, {2}, " CAP.4a, randul "};
    g << ChapterGrid{Chapter::C4a1, "Cap4A1S", "Cap4A1", "Cap4A1.DBF", 27, 25, 4,
                     {{2, "S", K::AreaPair}},
                     "Cap.4 a1 - Culturi succesive in camp, culturi intercalate, culturi "
                     "modificate genetic pe raza localitatii", "",
                     titles("Cultura", {"Suprafata|ha", "Suprafata|ari"}),
                     {1, 10, 12, 23}, noRows, titleAndCode, {2}, " CAP.4a1, randul "};
    // The area is a single cell here, not a hectare and are pair, so three columns are enough and
    // no column is limited to whole numbers.
    g << ChapterGrid{Chapter::C4b1, "Cap4b1S", "Cap4B1", "Cap4B1.DBF", 9, 23, 3,
                     {{2, "S", K::SquareMetres}},
                     "Cap. 4 b1 - Suprafata cultivata in sere pe raza localitatii", "",
                     titles("Cultura", {"metri patrati"}),
                     {1, 17, 23}, noRows, titleAndCode, noRows, " CAP.4b1, randul "};
    g << ChapterGrid{Chapter::C4b2, "Cap4b2S", "Cap4B2", "Cap4B2.DBF", 28, 24, 3,
                     {{2, "S", K::SquareMetres}},
                     "Cap. 4 b2 - Suprafata cultivata in solarii si alte spatii protejate pe "
                     "raza localitatii", "",
                     titles("Cultura", {"metri patrati"}),
                     {1, 17, 23}, noRows, titleAndCode, noRows, " CAP.4b2, randul "};
    g << ChapterGrid{Chapter::C4c, "Cap4cS", "Cap4C", "Cap4C.DBF", 10, 27, 3,
                     {{2, "S", K::SquareMetres}},
                     "Cap. 4 c) - Suprafata cultivata cu legume in gradinile familiale pe raza "
                     "localitatii", "",
                     titles("Cultura", {"metri patrati"}),
                     {1, 24}, noRows, titleAndCode, noRows, " CAP.4c, randul "};
    g << ChapterGrid{Chapter::C5a, "Cap5aS", "Cap5A", "Cap5a.DBF", 11, 14, 4,
                     {{2, "R", K::Count}, {3, "T", K::Count}},
                     "Cap. 5 a) - Numarul pomilor razleti pe raza localitatii - bucati", "",
                     titles("Specia", {"pomi de rod", "pomi tineri"}),
                     {1}, noRows, titleAndCode, {2}, " CAP.5a, randul "};
    g << ChapterGrid{Chapter::C5b, "Cap5bS", "Cap5B", "Cap5b.DBF", 12, 27, 5,
                     {{2, "S", K::AreaPair}, {4, "N", K::Count}},
                     "Cap. 5 b) - Suprafata plantatiilor pomicole si numarul pomilor pe raza "
                     "localitatii", "",
                     titles("Specia", {"Suprafata|ha", "Suprafata|ari", "Nr.pomi"}),
                     {1, 2, 8}, noRows, titleAndCode, {2, 4}, " CAP.5b, randul "};
    g << ChapterGrid{Chapter::C5c, "Cap5cS", "Cap5C", "Cap5c.DBF", 13, 5, 4,
                     {{2, "S", K::AreaPair}},
                     "Cap. 5 c) - Alte plantatii pomicole aflate in teren agricol pe raza "
                     "localitatii", "",
                     titles("Specia", {"Suprafata|ha", "Suprafata|ari"}),
                     {1}, noRows, titleAndCode, {2}, " CAP.5c, randul "};
    g << ChapterGrid{Chapter::C5d, "Cap5dS", "Cap5D", "Cap5d.DBF", 14, 14, 4,
                     {{2, "S", K::AreaPair}},
                     "Cap. 5 d) - Vii, pepiniere viticole si hameisti situate pe raza "
                     "localitatii", "",
                     titles("Specia", {"Suprafata|ha", "Suprafata|ari"}),
                     {1}, noRows, titleAndCode, {2}, " CAP.5d, randul "};
    g << ChapterGrid{Chapter::C6, "Cap6S", "Cap6", "Cap6.DBF", 15, 26, 4,
                     {{2, "S", K::AreaPair}},
                     "Cap. 6 - Suprafete efectiv irigate in camp situate pe raza localitatii", "",
                     titles("Specia", {"Suprafata|ha", "Suprafata|ari"}),
                     {1, 26}, noRows, titleAndCode, {2}, " CAP.6, randul "};
    g << ChapterGrid{Chapter::C7, "Cap7S", "Cap7", "Cap7.DBF", 16, 121, 4,
                     {{2, "SEMI", K::Count}, {3, "SEMII", K::Count}},
                     "Cap. 7 - Animale domestice si/sau salbatice crescute in captivitate in "
                     "conditiile legii.",
                     "Situatia la inceputul semestrului.",
                     titles("Specia / categoria de animale", {"capete|sem. I", "capete|sem. II"}),
                     {1, 2, 8, 9, 13, 14, 19, 20, 23, 26, 30, 36, 41, 45, 49, 63, 68, 79, 80, 86,
                      92, 98, 104, 110, 116},
                     noRows, titleAndCode, {2, 3}, " CAP.7, randul "};
    g << ChapterGrid{Chapter::C8, "Cap8S", "Cap8", "Cap8.DBF", 17, 85, 4,
                     {{2, "SEMI", K::Count}, {3, "SEMII", K::Count}},
                     "Cap. 8 - Evolutia efectivelor de animale, in cursul anului, aflate in "
                     "proprietate", "",
                     titles("Specia / categoria de animale", {"capete|sem. I", "capete|sem. II"}),
                     {9, 17, 26, 35, 44, 53, 62, 71, 79, 85}, noRows, titleAndCode, {2, 3},
                     " CAP.8, randul "};
    // No row or column of this chapter is computed, so every count in column 2 is typed.
    g << ChapterGrid{Chapter::C9, "Cap9S", "Cap9", "Cap9.DBF", 18, 61, 3,
                     {{2, "N", K::Count}},
                     "Cap. 9 - Utilaje, instalatii pentru agricultura si silvicultura, mijloace "
                     "de transport cu tract.animala si mecanica", "",
                     titles("Denumirea", {"bucati"}),
                     noRows, noRows, titleAndCode, {2}, " CAP.9, randul "};
    g << ChapterGrid{Chapter::C10a, "Cap10aS", "Cap10A", "Cap10a.DBF", 19, 11, 4,
                     {{2, "S", K::Hectares}, {3, "C", K::Kilograms}},
                     "Cap. 10 a) - Aplicarea ingrasamintelor, amendamentelor si pesticidelor pe "
                     "suprafete situate pe raza loc.", "",
                     titles("Denumire", {"Suprafata|hectare", "Cantitatea|Kg"}),
                     noRows, noRows, titleAndCode, noRows, " CAP.10 a), randul "};
    // The first surface and quantity pair, columns 2 and 3, is computed in every row, in addition
    // to the whole rows 1, 2 and 15.
    g << ChapterGrid{Chapter::C10b, "Cap10bS", "Cap10B", "Cap10b.DBF", 20, 20, 10,
                     {{2, "TS", K::Hectares}, {3, "TC", K::Kilograms},
                      {4, "AZS", K::Hectares}, {5, "AZC", K::Kilograms},
                      {6, "FOS", K::Hectares}, {7, "FOC", K::Kilograms},
                      {8, "POS", K::Hectares}, {9, "POC", K::Kilograms}},
                     "Cap. 10 b) - Utilizarea ingrasamintelor chimice (in echivalent substanta "
                     "activa) la principalele culturi", "",
                     titles("Denumire",
                            {"Total|Supraf.|ha", "Total|Cant.|Kg", "din care:|Azotoase|Supraf.|ha",
                             "din care:|Azotoase|Cant.|Kg", "din care:|Fosfatice|Supraf.|ha",
                             "din care:|Fosfatice|Cant.|Kg", "din care:|Potasice|Supraf.|ha",
                             "din care:|Potasice|Cant.|Kg"}),
                     {1, 2, 15}, {2, 3}, titleAndCode, noRows, " CAP.10 b), randul "};
    return g;
}

// Field names carry the row code without a leading zero, unlike the code shown in column 1: row 7
// with prefix S is S7, not S07.
QString fieldName(const ValueColumn& v, int code) { return v.prefix + QString::number(code); }

} // namespace

// A title has one line more than it has bars: "din care:|Azotoase|Supraf.|ha" has three bars and
// needs four lines. The result is at least 2, even for chapters whose titles have no bar.
int ChapterGrid::headerLines() const {
    int lines = 2;
    for (const QString& t : columnTitles)
        lines = std::max(lines, int(t.count(u'|')) + 1);
    return lines;
}

// The pointer leads into this grid's own values list and holds only as long as that list is
// unchanged. The title and code columns belong to no value and give null.
const ValueColumn* ChapterGrid::valueAt(int col) const {
    for (const ValueColumn& v : values) {
        // In chapter 5b the area starts at column 2 and spans 2 and 3, so column 3 still finds S,
        // and column 4 finds N.
        const int width = v.kind == ValueKind::AreaPair ? 2 : 1;
        if (col >= v.column && col < v.column + width)
            return &v;
    }
    return nullptr;
}

// This order is what binds values to the placeholders of ChapterUpdateStatement, so both have to
// loop over rows first and value columns second. Chapter 5b gives S1, N1, S2, N2 and so on, 54
// names for its 27 rows.
QStringList ChapterGrid::fieldNames() const {
    QStringList names;
    names.reserve(rowCount * values.size());
    for (int code = 1; code <= rowCount; ++code)
        for (const ValueColumn& v : values)
            names << fieldName(v, code);
    return names;
}

const QList<ChapterGrid>& ChapterGrids() {
    // Built at the first call and kept until the program ends, so the references and pointers the
    // lookups hand out stay valid; the grid model keeps such a reference.
    static const QList<ChapterGrid> grids = buildGrids();
    return grids;
}

// Indexes directly without a search, which holds only while buildGrids follows the enum order.
const ChapterGrid& ChapterGridOf(Chapter id) { return ChapterGrids()[int(id)]; }

const ChapterGrid* FindChapterGrid(QStringView gridName) {
    for (const ChapterGrid& g : ChapterGrids())
        if (gridName.compare(g.gridName, Qt::CaseInsensitive) == 0)
            return &g;
    return nullptr;
}

// Pages do not follow the register order (4a1 is on page 27, 4b2 on 28), so the page is searched
// for and not used as an index. A page without a chapter grid gives null.
const ChapterGrid* ChapterGridForPage(int page) {
    for (const ChapterGrid& g : ChapterGrids())
        if (g.page == page)
            return &g;
    return nullptr;
}

// Matches the table name, such as Cap2A, not the grid name Cap2aS or the file name with its
// extension. An unknown table gives null.
const ChapterGrid* ChapterGridForTable(QStringView table) {
    for (const ChapterGrid& g : ChapterGrids())
        if (table.compare(g.table, Qt::CaseInsensitive) == 0)
            return &g;
    return nullptr;
}

// Pads to two characters but never cuts: 7 gives "07", and 181, the last row of chapter 4a, stays
// "181".
QString RowCode(int code) { return QString::number(code).rightJustified(2, u'0'); }

ChapterCells NewChapterCells(const ChapterGrid& grid) {
    ChapterCells cells(grid.columnCount, grid.rowCount);
    const QStringList rowTitles = ChapterRowTitles(grid.gridName);
    for (int r = 0; r < grid.rowCount; ++r) {
        // A row beyond the end of the title list gets an empty title, since value() returns a
        // default instead of failing.
        cells.setCell(0, r, rowTitles.value(r));
        cells.setCell(1, r, RowCode(r + 1));
    }
    return cells;
}

// Writes only the value columns, so titles and codes have to be there already, and the cells need
// the size of this grid. Every value is written, a missing field as 0, so nothing from an earlier
// record remains.
void LoadChapter(const ChapterGrid& grid, const ChapterRecord& record, ChapterCells& cells) {
    for (int r = 0; r < grid.rowCount; ++r) {
        for (const ValueColumn& v : grid.values) {
            const qint64 stored = record.value(fieldName(v, r + 1), 0);
            switch (v.kind) {
            case ValueKind::AreaPair:
                // One stored number fills two cells: 12345 square metres show as 1 ha and 23.45
                // ares.
                WriteHaAri(cells, r, v.column, FixedFromInt(stored));
                break;
            case ValueKind::SquareMetres:
            case ValueKind::Hectares:
                // Both kinds are stored in hundredths and share the conversion: 1250 shows as
                // 12.50, whether square metres or hectares.
                cells.setCell(v.column, r, HundredthsText(stored));
                break;
            case ValueKind::Kilograms:
                cells.setCell(v.column, r, ThousandthsText(stored));
                break;
            case ValueKind::Count:
                cells.setCell(v.column, r, CountText(stored));
                break;
            }
        }
    }
}

// Starts from fresh cells with titles and codes, for callers that have no grid on screen, such as
// the merge.
ChapterCells LoadChapter(const ChapterGrid& grid, const ChapterRecord& record) {
    ChapterCells cells = NewChapterCells(grid);
    LoadChapter(grid, record, cells);
    return cells;
}

// The reverse of LoadChapter. The record gets an entry for every field of the grid, also for
// computed rows and columns, whose numbers are whatever the cells show at that moment.
ChapterRecord ReadBackChapter(const ChapterGrid& grid, const ChapterCells& cells) {
    ChapterRecord record;
    record.reserve(grid.rowCount * grid.values.size());
    for (int r = 0; r < grid.rowCount; ++r) {
        for (const ValueColumn& v : grid.values) {
            qint64 value = 0;
            switch (v.kind) {
            case ValueKind::AreaPair:
                // Both cells of the pair go into one number, stored under the single field of the
                // pair.
                value = ReadHaAri(cells, v.column, r);
                break;
            case ValueKind::SquareMetres:
            case ValueKind::Hectares:
                value = HundredthsValue(cells.cell(v.column, r));
                break;
            case ValueKind::Kilograms:
                value = ThousandthsValue(cells.cell(v.column, r));
                break;
            case ValueKind::Count:
                value = CountValue(cells.cell(v.column, r));
                break;
            }
            record.insert(fieldName(v, r + 1), value);
        }
    }
    return record;
}

// The row number is appended as given; whether it counts from 0 or 1 is up to the caller.
QString ChapterLogPart(const ChapterGrid& grid, int editRow) {
    return grid.logPart + QString::number(editRow);
}

// Only the values are placeholders. The field names are joined into the text and come from the
// constant grid table. Computed fields are written like the others, so the record has to hold
// their final values before the save.
QStringList ChapterUpdateStatement(const ChapterGrid& grid, const QString& tablePath) {
    QStringList lines{QStringLiteral("UPDATE %1").arg(sql::quotedTable(tablePath))};
    for (int code = 1; code <= grid.rowCount; ++code) {
        QStringList assignments;
        for (const ValueColumn& v : grid.values)
            assignments << fieldName(v, code) + QStringLiteral("=?");
        // The first row opens the SET list and each later row starts with the comma that continues
        // it: chapter 5b gives "SET S1=?, N1=?" and then ",S2=?, N2=?".
        lines << (code == 1 ? QStringLiteral("SET ") : QStringLiteral(","))
                     + assignments.join(QStringLiteral(", "));
    }
    lines << QStringLiteral("WHERE IDID=?") << QStringLiteral("AND ANUL=?");
    return lines;
}

// Gives one value for each placeholder: chapter 10b has 20 rows of 8 values, so 160 and the two of
// the WHERE clause make 162. A field missing from the record is written as 0 and does not keep its
// stored value, so the record has to be complete.
QList<qint64> ChapterUpdateValues(const ChapterGrid& grid, const ChapterRecord& record,
                                  qint64 idid, int year) {
    QList<qint64> values;
    const QStringList names = grid.fieldNames();
    values.reserve(names.size() + 2);
    for (const QString& name : names)
        values << record.value(name, 0);
    // The household comes before the year because the statement asks for IDID before ANUL; both
    // are whole numbers, so a swap would raise no type error.
    values << idid << year;
    return values;
}

} // namespace chapters
