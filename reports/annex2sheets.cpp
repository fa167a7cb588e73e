// annex2::ChapterSheets: the Annex 2 sheets after sheet 1.
#include "reports/annex2report.h"

#include "core/constants.h"
#include "core/mainsession.h"
#include "platform/ui/progresswindow.h"
#include "core/templates/workbookexport.h"
#include "reports/nationalregister/exportrun.h"

#include <QLabel>
#include <QProgressBar>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <future>
#include <thread>
#include <unordered_map>
#include <vector>

namespace annex2 {
namespace {

// Where a year block puts the holder groups on a sheet.
enum class Layout { Four, FourAfterCaption, Semesters };

// One amount of the sheet: the sums of its columns (more than one are added), the row, the
// semester (0 or 1) and the divisor.
struct Target {
    QStringList columns;
    int row;
    int half;
    double divisor;
};

// A chapter split by holder group: its sheet, the column prefixes summed per item and where
// each item goes.
struct HolderChapter {
    const char* progress;
    const char* table;
    int sheet;
    Layout layout;
    std::vector<QString> prefixes;
    int items;
    std::vector<Target> targets;
};

QString column(const QString& prefix, int item)
{
    return prefix + QString::number(item);
}

// Item i of every prefix into row i + offset.
std::vector<Target> straight(const std::vector<QString>& prefixes, int items, int offset, double divisor)
{
    std::vector<Target> t;
    for (int i = 1; i <= items; ++i)
        for (size_t p = 0; p < prefixes.size(); ++p)
            t.push_back({{column(prefixes[p], i)}, i + offset, int(p), divisor});
    return t;
}

// Scattered fruit trees: bearing and young rows per species, the last species on one row.
std::vector<Target> fruitTrees()
{
    std::vector<Target> t;
    for (int i = 1; i <= 13; ++i) {
        t.push_back({{column(QStringLiteral("R"), i)}, 2 * i + 4, 0, 1});
        t.push_back({{column(QStringLiteral("T"), i)}, 2 * i + 5, 0, 1});
    }
    t.push_back({{QStringLiteral("R14"), QStringLiteral("T14")}, 32, 0, 1});
    return t;
}

// Orchards: the register's items 24 to 26 sit in another order on the sheet; the last two
// items of the sheet have an area row only.
std::vector<Target> orchards()
{
    std::vector<Target> t;
    for (int i = 1; i <= 27; ++i) {
        const int j = i <= 23 ? i : i == 24 ? 26 : i == 25 ? 24 : i == 26 ? 25 : 27;
        if (j <= 25) {
            t.push_back({{column(QStringLiteral("S"), i)}, 2 * j + 4, 0, 10000});
            t.push_back({{column(QStringLiteral("N"), i)}, 2 * j + 5, 0, 1});
        } else {
            t.push_back({{column(QStringLiteral("S"), i)}, j + 30, 0, 10000});
        }
    }
    return t;
}

HolderChapter member(const char* progress, const char* table, int sheet, Layout layout,
                     std::vector<QString> prefixes, int items, int offset, double divisor)
{
    const auto targets = straight(prefixes, items, offset, divisor);
    return {progress, table, sheet, layout, std::move(prefixes), items, targets};
}

const std::vector<HolderChapter>& holderChapters()
{
    static const std::vector<HolderChapter> all = [] {
        const QString S = QStringLiteral("S");
        const std::vector<QString> semesters{QStringLiteral("SEMI"), QStringLiteral("SEMII")};
        return std::vector<HolderChapter>{
            member("Completez Cap.2a)...", "Cap2a.dbf", 2, Layout::Four, {QStringLiteral("TOT")}, 18, 5, 10000),
            member("Completez Cap.3...", "Cap3.dbf", 4, Layout::Four, {S}, 17, 4, 10000),
            member("Completez Cap.4 a)...", "Cap4a.dbf", 5, Layout::Four, {S}, 181, 5, 10000),
            member("Completez Cap.4 a1)...", "Cap4a1.dbf", 6, Layout::Four, {S}, 25, 5, 10000),
            member("Completez Cap.4 b1)...", "Cap4b1.dbf", 7, Layout::Four, {S}, 23, 5, 1000000),
            member("Completez Cap.4 b2)...", "Cap4b2.dbf", 8, Layout::Four, {S}, 24, 5, 1000000),
            member("Completez Cap.4c)...", "Cap4c.dbf", 9, Layout::Four, {S}, 27, 5, 1000000),
            {"Completez Cap.5a)...", "Cap5a.dbf", 10, Layout::FourAfterCaption,
             {QStringLiteral("T"), QStringLiteral("R")}, 14, fruitTrees()},
            {"Completez Cap.5b)...", "Cap5b.dbf", 11, Layout::FourAfterCaption, {S, QStringLiteral("N")}, 27, orchards()},
            member("Completez Cap.5c)...", "Cap5c.dbf", 12, Layout::Four, {S}, 5, 5, 10000),
            member("Completez Cap.5d)...", "Cap5d.dbf", 13, Layout::Four, {S}, 14, 5, 10000),
            member("Completez Cap.7...", "Cap7.dbf", 15, Layout::Semesters, semesters, 121, 7, 1),
            member("Completez Cap.8...", "Cap8.dbf", 16, Layout::Semesters, semesters, 85, 6, 1),
            member("Completez Cap.9...", "Cap9.dbf", 17, Layout::Four, {QStringLiteral("N")}, 61, 6, 1),
        };
    }();
    return all;
}

int groupColumn(Layout layout, int y, int g, int half)
{
    switch (layout) {
    case Layout::Four:
        return 4 * y + 3 + g;
    case Layout::FourAfterCaption:
        return 4 * y + 4 + g;
    case Layout::Semesters:
        break;
    }
    return 10 * y + 3 + 2 * g + half;
}

void progressStep(int position)
{
    TContor::Instance().Bar->setValue(position);
    TContor::LetRun();
}

// Unit totals: one amount per year, written into column perYear * y + first. Hectare and ares
// cells split one area into its whole hectares and the ares left.
enum class Part { Whole, Hectares, Ares };

struct UnitTarget {
    QString column;
    int row;
    int perYear;
    int first;
    double divisor;
    Part part = Part::Whole;
};

struct UnitChapter {
    const char* progress;
    const char* table;
    int sheet;
    std::vector<QString> prefixes;
    int items;
    std::vector<UnitTarget> targets;
};

std::vector<UnitTarget> irrigated()
{
    std::vector<UnitTarget> t;
    for (int i = 1; i <= 26; ++i) {
        t.push_back({column(QStringLiteral("S"), i), i + 5, 2, 3, 10000, Part::Hectares});
        t.push_back({column(QStringLiteral("S"), i), i + 5, 2, 4, 10000, Part::Ares});
    }
    return t;
}

std::vector<UnitTarget> fertilisers()
{
    std::vector<UnitTarget> t;
    for (int i = 1; i <= 11; ++i) {
        t.push_back({column(QStringLiteral("S"), i), i + 5, 2, 3, 100});
        t.push_back({column(QStringLiteral("C"), i), i + 5, 2, 4, 1000});
    }
    return t;
}

// Total, nitrogen, potassium and phosphate pairs, in the order of the sheet's headings.
std::vector<UnitTarget> fertiliserKinds()
{
    const char* const pairs[][2] = {{"TS", "TC"}, {"AZS", "AZC"}, {"POS", "POC"}, {"FOS", "FOC"}};
    std::vector<UnitTarget> t;
    for (int i = 1; i <= 20; ++i)
        for (int k = 0; k < 4; ++k) {
            t.push_back({column(QLatin1String(pairs[k][0]), i), i + 6, 10, 3 + 2 * k, 100});
            t.push_back({column(QLatin1String(pairs[k][1]), i), i + 6, 10, 4 + 2 * k, 1000});
        }
    return t;
}

// The area column of a production sheet: item -> row.
std::vector<UnitTarget> production(const std::vector<std::pair<int, int>>& rows, double divisor)
{
    std::vector<UnitTarget> t;
    for (const auto& [item, row] : rows)
        t.push_back({column(QStringLiteral("S"), item), row, 3, 3, divisor});
    return t;
}

std::vector<std::pair<int, int>> rowsFrom(int items, int offset)
{
    std::vector<std::pair<int, int>> r;
    for (int i = 1; i <= items; ++i)
        r.emplace_back(i, i + offset);
    return r;
}

const std::vector<UnitChapter>& unitChapters()
{
    static const std::vector<UnitChapter> all = [] {
        const QString S = QStringLiteral("S");
        auto arable = rowsFrom(171, 7);
        arable.emplace_back(174, 179);
        return std::vector<UnitChapter>{
            {"Completez Cap.6...", "Cap6.dbf", 14, {S}, 26, irrigated()},
            {"Completez Cap.10a)...", "Cap10a.dbf", 18, {S, QStringLiteral("C")}, 11, fertilisers()},
            {"Completez Cap.10b)...", "Cap10b.dbf", 19,
             {QStringLiteral("TS"), QStringLiteral("TC"), QStringLiteral("AZS"), QStringLiteral("AZC"),
              QStringLiteral("FOS"), QStringLiteral("FOC"), QStringLiteral("POS"), QStringLiteral("POC")},
             20, fertiliserKinds()},
            {"Completez Cap.12a)...", "Cap4a.dbf", 21, {S}, 181, production(arable, 10000)},
            {"Completez Cap.12a1)...", "Cap4a1.dbf", 22, {S}, 25, production(rowsFrom(25, 7), 10000)},
            {"Completez Cap.12b1)...", "Cap4b1.dbf", 23, {S}, 22, production(rowsFrom(22, 7), 1000000)},
            {"Completez Cap.12b2)...", "Cap4b2.dbf", 24, {S}, 24, production(rowsFrom(24, 7), 1000000)},
            {"Completez Cap.12c)...", "Cap4c.dbf", 25, {S}, 27, production(rowsFrom(27, 7), 1000000)},
            {"Completez Cap.12f)...", "Cap5d.dbf", 28, {S}, 12,
             production({{1, 8}, {2, 10}, {3, 11}, {4, 12}, {5, 14}, {6, 13}, {12, 15}}, 10000)},
        };
    }();
    return all;
}

// A column's SUM as SQL makes it: whole numbers added exactly, NULLs left out.
struct Sum {
    qint64 whole = 0;
    double real = 0;
    bool isReal = false;

    void add(const sql::Cursor::Number& n)
    {
        if (n.whole) {
            whole += n.integer;
        } else {
            real += n.real;
            isReal = true;
        }
    }
    double value() const { return isReal ? double(whole) + real : double(whole); }
};

constexpr int kYears = MainSession::LastYear - MainSession::FirstYear + 1;
constexpr int kTypes = 4;

// One chapter table walked once for every sheet that sums it: per year over all its records
// (the unit totals), and per year and register type over its records joined with their
// household's identification and volume, once per joined pair (the holder sheets). A year or
// type without records has no sums, as a GROUP BY gives no row for it.
struct TableSums {
    QStringList columns;
    bool year[kYears] = {};
    bool type[kYears][kTypes + 1] = {};
    std::vector<Sum> unit;     // [year][column]
    std::vector<Sum> holder;   // [year][type][column]

    int at(const QString& column) const { return int(columns.indexOf(column)); }
    const Sum& unitSum(int y, int c) const { return unit[size_t(y * columns.size() + c)]; }
    const Sum& holderSum(int y, int t, int c) const
    {
        return holder[size_t((y * (kTypes + 1) + t) * columns.size() + c)];
    }
};

// Every chapter table the sheets sum, walked on worker threads as soon as the sheets begin,
// in the order the sheets ask for them: each table by one thread in record order, so its sums
// are the same whatever the timing. A sheet waits for its table's sums; a walk that failed
// gives its error there, where the sheet's own walk would have.
class TableWalks {
public:
    explicit TableWalks(TStatistica& s) : m_s(s) {}
    ~TableWalks()
    {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }

    void start()
    {
        loadTypes();
        const auto add = [this](const char* table) {
            for (const Job& j : m_jobs)
                if (qstricmp(j.name, table) == 0)
                    return;
            m_jobs.emplace_back(table, m_s.Table(table), columnsOf(table));
        };
        for (const HolderChapter& c : holderChapters())
            add(c.table);
        for (const UnitChapter& c : unitChapters())
            add(c.table);
        // The walks read the page cache and decode: a few threads at most, leaving room for the
        // sheets' own statements and the workbook's compression.
        const int threads = std::clamp(QThread::idealThreadCount() / 2, 1, 4);
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { work(); });
    }

    const TableSums& of(const char* table)
    {
        for (Job& j : m_jobs)
            if (qstricmp(j.name, table) == 0) {
                j.done.get();   // waits; the walk's error, if it failed
                return j.sums;
            }
        throw sql::SqlError(QStringLiteral("Tabela %1 nu este citita").arg(QLatin1String(table)));
    }

private:
    struct Job {
        Job(const char* n, QString p, QStringList c)
            : name(n), path(std::move(p)), columns(std::move(c)), done(result.get_future().share())
        {
        }
        const char* name;
        QString path;
        QStringList columns;
        TableSums sums;
        std::promise<void> result;
        std::shared_future<void> done;
    };

    void work()
    {
        for (size_t i = m_next++; i < m_jobs.size() && !m_stop; i = m_next++) {
            Job& j = m_jobs[i];
            try {
                j.sums = walk(j);
                j.result.set_value();
            } catch (...) {
                j.result.set_exception(std::current_exception());
            }
        }
    }

    // Register types of each household: one entry per identification and volume row that join.
    void loadTypes()
    {
        sql::Cursor c;
        c.SQL = QStringList{QStringLiteral("SELECT B.IDID, C.TIPRA"),
                            QStringLiteral("FROM ") + m_s.Table("Identificare.dbf") + QStringLiteral(" B,"),
                            m_s.Table("Volume.dbf") + QStringLiteral(" C"), QStringLiteral("WHERE B.IDVOL=C.IDVOL")};
        for (c.Open(); !c.Eof(); c.Next()) {
            if (c.Value(0).isNull())
                continue;
            const sql::Cursor::Number id = c.NumberAt(0), type = c.NumberAt(1);
            m_types[id.whole ? id.integer : qint64(id.real)].push_back(type.whole ? type.integer : qint64(type.real));
        }
    }

    // Every column that a sheet sums from this table.
    static QStringList columnsOf(const char* table)
    {
        QStringList out;
        const auto add = [&out](const QString& name) {
            if (!out.contains(name))
                out << name;
        };
        for (const HolderChapter& c : holderChapters())
            if (qstricmp(c.table, table) == 0)
                for (const Target& t : c.targets)
                    for (const QString& name : t.columns)
                        add(name);
        for (const UnitChapter& c : unitChapters())
            if (qstricmp(c.table, table) == 0)
                for (const UnitTarget& t : c.targets)
                    add(t.column);
        return out;
    }

    TableSums walk(const Job& job) const
    {
        TableSums sums;
        sums.columns = job.columns;
        const size_t n = size_t(sums.columns.size());
        sums.unit.resize(kYears * n);
        sums.holder.resize(kYears * (kTypes + 1) * n);
        sql::TableWalk c(job.path, QStringList{QStringLiteral("ANUL"), QStringLiteral("IDID")} + sums.columns);
        static const std::vector<qint64> none;
        while (c.Next() && !m_stop) {
            if (c.IsNull(0))
                continue;
            const sql::Cursor::Number year = c.NumberAt(0);
            const qint64 y = (year.whole ? year.integer : qint64(year.real)) - MainSession::FirstYear;
            if (y < 0 || y >= kYears)
                continue;
            const std::vector<qint64>* types = &none;
            if (!c.IsNull(1)) {
                const sql::Cursor::Number id = c.NumberAt(1);
                auto t = m_types.find(id.whole ? id.integer : qint64(id.real));
                if (t != m_types.end())
                    types = &t->second;
            }
            sums.year[y] = true;
            Sum* unit = &sums.unit[size_t(y) * n];
            for (size_t i = 0; i < n; ++i) {
                const sql::Cursor::Number v = c.NumberAt(int(i) + 2);
                unit[i].add(v);
                for (qint64 t : *types)
                    if (t >= 1 && t <= kTypes)
                        sums.holder[(size_t(y) * (kTypes + 1) + size_t(t)) * n + i].add(v);
            }
            for (qint64 t : *types)
                if (t >= 1 && t <= kTypes)
                    sums.type[y][t] = true;
        }
        return sums;
    }

    TStatistica& m_s;
    std::unordered_map<qint64, std::vector<qint64>> m_types;
    std::deque<Job> m_jobs;
    std::vector<std::thread> m_threads;
    std::atomic<size_t> m_next{0};
    std::atomic<bool> m_stop{false};
};

// The sums per year and register type; types 1 and 2 are their own group, types 3 and 4 add
// up in the legal-entity group.
// The table's sums, walked under the chapter's progress caption (two steps: before and after).
const TableSums& walkedWithProgress(TableWalks& walks, const char* caption, const char* table)
{
    TContor& progress = TContor::Instance();
    progress.Descr->setText(QLatin1String(caption));
    progress.Bar->setMaximum(2);
    progressStep(0);
    const TableSums& sums = walks.of(table);
    progressStep(1);
    return sums;
}

void fillByHolder(TableWalks& walks, TExportXLSModel& x, const HolderChapter& c)
{
    const TableSums& sums = walkedWithProgress(walks, c.progress, c.table);
    x.SelectSheet(c.sheet);

    for (int y = 0; y < kYears; ++y)
        for (int type = 1; type <= kTypes; ++type) {
            if (!sums.type[y][type])
                continue;
            const int g = type < 3 ? type : 3;
            for (const Target& t : c.targets) {
                double v = 0;
                for (const QString& name : t.columns)
                    v += sums.holderSum(y, type, sums.at(name)).value();
                v /= t.divisor;
                const int col = groupColumn(c.layout, y, g, t.half);
                if (g == 3)
                    v += x.XCell.cell(t.row, col).toDouble();
                WriteAmountCell(x, t.row, col, v);
            }
        }
    progressStep(2);
}

void fillByHolder(TableWalks& walks, TExportXLSModel& x, int sheet)
{
    for (const HolderChapter& c : holderChapters())
        if (c.sheet == sheet)
            fillByHolder(walks, x, c);
}

// Every record of the table counts, whether or not its household is known.
void fillUnitTotals(TableWalks& walks, TExportXLSModel& x, const UnitChapter& c)
{
    const TableSums& sums = walkedWithProgress(walks, c.progress, c.table);
    x.SelectSheet(c.sheet);

    for (int y = 0; y < kYears; ++y) {
        if (!sums.year[y])
            continue;
        for (const UnitTarget& t : c.targets) {
            const double v = sums.unitSum(y, sums.at(t.column)).value() / t.divisor;
            const double whole = std::trunc(v);
            WriteAmountCell(x, t.row, t.perYear * y + t.first,
                            t.part == Part::Whole ? v : t.part == Part::Hectares ? whole : (v - whole) * 100);
        }
    }
    progressStep(2);
}

void fillUnitTotals(TableWalks& walks, TExportXLSModel& x, int sheet)
{
    for (const UnitChapter& c : unitChapters())
        if (c.sheet == sheet)
            fillUnitTotals(walks, x, c);
}

// Sheet 3: the parcels of the working year, every household, with their category names
// (a code outside 1-11 as 1), walked once into the sheet.
void parcelList(TStatistica& s, TExportXLSModel& x)
{
    TContor& progress = TContor::Instance();
    progress.Descr->setText(QStringLiteral("Completez Cap.2b)..."));
    progress.Bar->setMaximum(3);
    progressStep(0);
    // ?1 the year, ?2 the name of a code outside 1-11, ?3 to ?13 the names of codes 1 to 11.
    QString names = QStringLiteral("CASE CATEG");
    QVariantList params{s.Year.toInt(), LandCategoryNames[1]};
    for (int c = 1; c <= 11; ++c) {
        names += QStringLiteral(" WHEN %1 THEN ?%2").arg(c).arg(c + 2);
        params << LandCategoryNames[c];
    }
    names += QStringLiteral(" ELSE ?2 END AS CATEG");
    sql::Cursor parcels;
    parcels.SQL = QStringList{QStringLiteral("SELECT IDID, RAND, MENTIUNI, SUPIN/10000.0 AS SUPIN, SUPEX/10000.0 AS SUPEX,"),
                              QStringLiteral("TARLA, NRCAD, ") + names + QStringLiteral(", BLOCF, NRTARLA || '/' || NRPARC AS NRTARLAP"),
                              QStringLiteral("FROM ") + s.Table("Cap2b.dbf"), QStringLiteral("WHERE ANUL=?1"),
                              QStringLiteral("ORDER BY IDID, RAND")};
    parcels.Params = params;
    parcels.Open();
    x.SelectSheet(3);
    progressStep(1);
    x.ReplaceText(QStringLiteral("#ANUL"), QStringLiteral("ANUL ") + s.Year);
    x.FillFromCursor(parcels);
    progressStep(2);
    progressStep(3);
    parcels.Close();
}

// Block m of sheet 20 from the current group: the place, the row codes, and per year slot the
// area in the holder column, the type and the year of completion in it and in the total column.
template <class Target>
void buildingBlock(Target& x, const sql::Query& q, int m)
{
    const int t = std::min(int(q.AsInteger(QStringLiteral("TIPRA"))), 3);
    const int R = 3 * m + 5;
    x.setText(R, 1, q.AsString(QStringLiteral("LOCALIT")) + QStringLiteral(", ") + q.AsString(QStringLiteral("ADRESA")));
    x.setText(R, 2, q.AsString(QStringLiteral("ZONA")));
    for (int d = 0; d < 3; ++d)
        x.setNumber(R + d, 4, R - 7 + d);
    for (int k = 1; k <= 5; ++k) {
        const int total = 4 * k + 1, h = total + t;
        WriteAmountCell(x, R, h, q.AsFloat(QStringLiteral("SUPRAF%1").arg(k)));
        const QString type = q.AsString(QStringLiteral("TIP%1").arg(k));
        const double done = q.AsFloat(QStringLiteral("ANULT%1").arg(k));
        for (int col : {h, total}) {
            x.setText(R + 1, col, type);
            WriteAmountCell(x, R + 2, col, done);
        }
    }
}

// Sheet 20: one block of three rows per group of like buildings, in the holder column of each
// year and, for type and year of completion, in the total column too.
void buildingList(TStatistica& s, TExportXLSModel& x)
{
    TContor& progress = TContor::Instance();
    progress.Descr->setText(QStringLiteral("Completez Cap.11..."));
    progress.Bar->setMaximum(2);
    progressStep(0);
    QStringList sql{QStringLiteral("SELECT A.ZONA, A.ADRESA,")};
    for (int k = 1; k <= 5; ++k)
        sql << QStringLiteral("SUM(A.SUPRAF%1) AS SUPRAF%1,A.TIP%1,A.ANULT%1,").arg(k);
    sql << QStringLiteral("C.TIPRA, C.LOCALIT") << QStringLiteral("FROM ") + s.Table("Cap11.dbf") + QStringLiteral(" A,")
        << s.Table("Identificare.dbf") + QStringLiteral(" B,") << s.Table("Volume.dbf") + QStringLiteral(" C")
        << QStringLiteral("WHERE A.IDID=B.IDID") << QStringLiteral("AND B.IDVOL=C.IDVOL")
        << QStringLiteral("GROUP BY A.ZONA, A.ADRESA, A.ANULT1, A.ANULT2, A.ANULT3, A.ANULT4, A.ANULT5,")
        << QStringLiteral("C.TIPRA, C.LOCALIT, A.TIP1, A.TIP2, A.TIP3, A.TIP4, A.TIP5")
        << QStringLiteral("ORDER BY C.LOCALIT, C.TIPRA, A.ADRESA");
    s.Sx.Close();
    s.Sx.Params.clear();
    s.Sx.SQL = sql;
    // Read on demand, the rows are packed as the statement gives them: tens of thousands of
    // groups held as separate values took several times the memory.
    s.Sx.OnDemand = true;
    const struct Restore {
        sql::Query& q;
        ~Restore() { q.OnDemand = false; }
    } restore{s.Sx};
    s.Sx.Open();
    const int n = s.Sx.RecordCount();
    progress.Bar->setMaximum(std::max(n / 50, 1));
    progressStep(0);
    x.SelectSheet(20);
    // Without a building the block keeps the template's contents; with n groups it is the first
    // of n blocks, each written into the sheet's text as it is filled.
    std::unique_ptr<wb::RowStream> blocks;
    if (n > 0)
        blocks = x.XCell.streamRowCopies(8, 3, wb::Workbook::Place::Extend);
    if (!blocks && n > 1)
        x.XCell.insertRowCopies(8, 3, 11, n - 1);
    int m = 1;
    for (s.Sx.First(); !s.Sx.Eof(); s.Sx.Next(), ++m) {
        if (blocks)
            blocks->next();
        if (blocks)
            buildingBlock(*blocks, s.Sx, m);
        else
            buildingBlock(x.XCell, s.Sx, m);
        if ((m + 1) % 50 == 0)
            progressStep((m + 1) / 50);
    }
    if (blocks)
        blocks->finish();
    s.Sx.Close();
}

} // namespace

// Sheets 2 to 28 in their order: chapter 2a, the parcel list (2b), chapters 3 to 5d, 6, 7 to 9,
// 10a and 10b, the building list (11), the production sheets 12a to 12c and 12f.
void ChapterSheets(TStatistica& s, TExportXLSModel& x)
{
    TableWalks walks(s);
    walks.start();
    fillByHolder(walks, x, 2);
    parcelList(s, x);
    for (int sheet = 4; sheet <= 13; ++sheet)
        fillByHolder(walks, x, sheet);
    fillUnitTotals(walks, x, 14);
    for (int sheet = 15; sheet <= 17; ++sheet)
        fillByHolder(walks, x, sheet);
    fillUnitTotals(walks, x, 18);
    fillUnitTotals(walks, x, 19);
    buildingList(s, x);
    for (int sheet : {21, 22, 23, 24, 25, 28})
        fillUnitTotals(walks, x, sheet);
}

} // namespace annex2
