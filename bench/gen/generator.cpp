/*
 * Fills a folder with an invented farm register whose tables agree with each other.
 * generateRegister hands the options to a Generator, whose run creates the tables, opens a
 * threaded Writer for each, and makes households one by one, grouped by locality, register type
 * and volume. Each household's members and parcels are drawn first; the contracts, yearly chapters
 * and other records are derived from them. Chapter totals come from small rule texts applied to a
 * Grid of values. Random draws come from two seeded streams, so the order and number of draws
 * decide the result. The settings come last, once the Writers have finished and the largest
 * identifiers are known.
 */
#include "bench/gen/generator.h"

#include "platform/ui/personalcodeedit.h"
#include "core/constants.h"
#include "core/townhall.h"
#include "documents/certificates/certificatemodels.h"
#include "core/settings.h"
#include "core/tablecreation.h"
#include "maintenance/sirutapicker.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/transaction.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTime>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace reggen {
namespace {

// ------------------------------------------------------------------ randomness

// splitmix64: the same numbers on every platform and library, unlike <random>'s
// distributions.
class Rng {
public:
    // The seed is the whole state; two generators with the same seed give the same sequence.
    explicit Rng(quint64 seed) : m_s(seed) {}
    quint64 next()
    {
        // The state moves on by a fixed step, and the mixing below works on a copy of it. The n-th
        // number thus depends on the seed and n alone. The arithmetic is unsigned, so overflow
        // wraps by definition.
        quint64 z = (m_s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // lo .. hi inclusive.
    qint64 range(qint64 lo, qint64 hi) { return lo + qint64(next() % quint64(hi - lo + 1)); }
    // True with the given probability in percent.
    bool percent(double p) { return double(next() % 1000000) < p * 10000.0; }
    // Takes exactly one draw whatever the length of the list. The list must not be empty, since
    // its size is the divisor.
    template <class T>
    const T& pick(const std::vector<T>& v) { return v[size_t(next() % v.size())]; }
    // Index chosen by weights.
    int weighted(const std::vector<int>& weights)
    {
        int total = 0;
        for (int w : weights)
            total += w;
        // Walks the weights and subtracts each one passed. With {60, 15, 10, 15} the total is 100;
        // r = 70 passes 60, leaves 10, and 10 is below 15, so index 1 is returned. An entry of
        // weight 0 is never chosen. The weights must add up to more than zero.
        int r = int(next() % quint64(total));
        for (size_t i = 0; i < weights.size(); ++i) {
            if (r < weights[i])
                return int(i);
            r -= weights[i];
        }
        return int(weights.size()) - 1;
    }
private:
    quint64 m_s;
};

using Names = std::vector<QString>;

// Changing the length of a name list changes which name a draw selects, but a pick still costs one
// draw, so the numbers that follow stay in step.
const Names kSurnames = {
    "POPESCU", "IONESCU", "POPA", "RADU", "DUMITRU", "STAN", "STOICA", "GHEORGHE", "MATEI",
    "CIOBANU", "CONSTANTIN", "MARIN", "STANCIU", "MUNTEANU", "ŞERBAN", "DINU", "TUDOR",
    "BĂLAN", "NEAGU", "COSTACHE", "ENACHE", "ANGHEL", "DRĂGHICI", "MOCANU", "BARBU", "NISTOR",
    "ENE", "VASILE", "TOMA", "PETRESCU", "CRISTEA", "OPREA", "LUPU", "DOBRE", "SANDU", "MIHAI",
    "FLOREA", "NICULAE", "ZAHARIA", "PREDA", "IORDACHE", "VOICU", "TĂNASE", "NĂSTASE", "ILIE",
    "ALEXE", "MIRCEA", "PANAIT", "DIACONU", "COMAN", "BĂDESCU", "GAVRILĂ", "ROMAN", "ŢURCANU",
    "RUSU", "PAVEL", "SIMION", "DRAGOMIR", "CĂLIN", "FRĂŢILĂ",
};
const Names kMaleNames = {
    "ION", "GHEORGHE", "VASILE", "CONSTANTIN", "NICOLAE", "MIHAI", "DUMITRU", "ALEXANDRU",
    "ANDREI", "ŞTEFAN", "ADRIAN", "MARIAN", "FLORIN", "IONUŢ", "COSTEL", "VIOREL", "PETRE",
    "CRISTIAN", "DANIEL", "GABRIEL", "MARIUS", "DORU", "LUCIAN", "EMIL",
};
const Names kFemaleNames = {
    "MARIA", "ELENA", "IOANA", "ANA", "GABRIELA", "MIHAELA", "FLORICA", "GEORGETA", "NICOLETA",
    "DANIELA", "CRISTINA", "ANDREEA", "ELISABETA", "VASILICA", "RODICA", "ALEXANDRA", "ADRIANA",
    "LUMINIŢA", "VIORICA", "STELUŢA",
};
const Names kStreets = {
    "PRINCIPALA", "ŞCOLII", "BISERICII", "MORII", "GĂRII", "PĂCII", "LIBERTĂŢII", "FÂNTÂNII",
    "PRIMĂRIEI", "VIILOR", "LIVEZII", "CÂMPULUI", "PĂDURII", "TEIULUI", "NUCILOR", "SALCÂMILOR",
};
const Names kTarlale = {
    "LA PUŢ", "VALEA MARE", "DEALUL VIILOR", "LUNCA", "LA PĂDURE", "CÂMPUL DE SUS",
    "CÂMPUL DE JOS", "PE VALE", "LA MOARĂ", "IAZ", "ŢARINA", "IZLAZ",
};
const Names kProducts = {
    "cartofi", "legume", "fructe", "lapte de vacă", "ouă", "miere de albine", "brânză",
    "struguri", "porumb", "grâu",
};
// One to three of these are joined into a mention, which is then cut into pieces of 120
// characters.
const Names kMentions = {
    "Gospodăria deţine teren primit prin moştenire, act în curs de înscriere în cartea funciară.",
    "Capul gospodăriei a declarat modificări ale efectivelor de animale la data de 15 iunie.",
    "Teren dat în folosinţă gratuită unei rude de gradul I, fără contract înregistrat la primărie.",
    "Declaraţie depusă de soţie, în baza procurii notariale prezentate la registratură.",
    "S-a solicitat eliberarea unui atestat de producător pentru produsele vegetale declarate.",
    "Clădirea anexă a fost demolată; suprafaţa se va scoate din evidenţă la anul următor.",
};

// The commune the localities are taken from (county 29, whose code also stands in the
// personal codes of the people born there).
const char* const kCommune = "RAFOV";
const char* const kCountyCode = "29";
const char* const kCounty = "PRAHOVA";
// Index of the county in the settings window's county list.
const int kCountyIndex = 30;

// A village a household can be placed in, read from the carried list of localities.
struct Locality {
    QString name, siruta;
    // Relative share of the households: a village with 30 receives on average 30/8 as many as one
    // with 8.
    int weight;
    QString commune;  // SIRUTA code of the administrative unit
};

// Keeps the lines of the carried list whose first field is the county code and whose fifth is the
// commune's name. Fields 5, 6 and 7, counted from zero, give the commune's code, the village's
// name and the village's code. The result is never empty: it throws instead, and run relies on
// that when it reads the first element.
std::vector<Locality> communeLocalities()
{
    std::vector<Locality> out;
    const QList<QByteArray> lines = TSirutaF::CarriedList().split('\n');
    for (QByteArray l : lines) {
        l = l.trimmed();
        const QList<QByteArray> f = l.split(',');
        if (f.size() < 8 || f[0] != kCountyCode || f[4] != kCommune)
            continue;
        // The commune's seat is the largest village.
        const bool seat = f[6] == kCommune;
        out.push_back({QString::fromLatin1(f[6]), QString::fromLatin1(f[7]), seat ? 30 : 8,
                       QString::fromLatin1(f[5])});
    }
    if (out.empty())
        throw std::runtime_error("Lista localitatilor nu contine comuna generatorului.");
    return out;
}

// ------------------------------------------------------------------ personal codes

QString personalCode(Rng& rng, const QDate& birth, bool male)
{
    // The first digit joins sex and century: 1 or 2 for births before 2000, 5 or 6 from 2000 on,
    // the odd one for men. A woman born on 15 March 1987 with serial 42 gets 2, 870315, 29 and
    // 042, which are 12 digits.
    const int century = birth.year() >= 2000 ? (male ? 5 : 6) : (male ? 1 : 2);
    QString code = QString::number(century)
                   + QStringLiteral("%1%2%3").arg(birth.year() % 100, 2, 10, QLatin1Char('0'))
                         .arg(birth.month(), 2, 10, QLatin1Char('0'))
                         .arg(birth.day(), 2, 10, QLatin1Char('0'))
                   + QLatin1String(kCountyCode)
                   + QStringLiteral("%1").arg(rng.range(1, 999), 3, 10, QLatin1Char('0'));
    // The control digit is computed from the 12 digits before it and makes the thirteenth.
    return code + QString::number(TCNPEdit::ControlDigit(code));
}

// Both end days can be drawn. For 2015 to 2015 the span is 364, so an offset of 0 to 364 covers 1
// January to 31 December. yearTo must not be below yearFrom.
QDate randomDate(Rng& rng, int yearFrom, int yearTo)
{
    const QDate from(yearFrom, 1, 1);
    const qint64 span = from.daysTo(QDate(yearTo, 12, 31));
    return from.addDays(rng.range(0, span));
}

// ------------------------------------------------------------------ chapter rules

// One rule of a chapter's totals: target := terms (Assign), or raised to / lowered to the
// terms' value (AtLeast / AtMost), in one value column.
struct Rule {
    enum Op { Assign, AtLeast, AtMost } op;
    // Row whose value the rule sets or limits.
    int target;
    // Rows to add up, each with sign +1 or -1. A row may appear more than once, and its signs then
    // add up.
    std::vector<std::pair<int, int>> terms;  // row, sign
};

// "2=3..8;9=10..15;17=1+2-9;9>=10": row numbers, ranges a..b, + and -.
std::vector<Rule> parseRules(const char* text)
{
    // Keeps the rules in the order of the text, because Grid::apply runs them one after the other.
    // An empty text gives no rules.
    std::vector<Rule> rules;
    const QStringList parts = QString::fromLatin1(text).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& p : parts) {
        Rule r{Rule::Assign, 0, {}};
        // The two-character operators are looked for first, since each of them also contains the
        // equals sign that the last branch searches for.
        int opAt = int(p.indexOf(QLatin1String(">=")));
        int opLen = 2;
        if (opAt >= 0) {
            r.op = Rule::AtLeast;
        } else if ((opAt = int(p.indexOf(QLatin1String("<=")))) >= 0) {
            r.op = Rule::AtMost;
        } else {
            opAt = int(p.indexOf(QLatin1Char('=')));
            opLen = 1;
        }
        r.target = p.left(opAt).toInt();
        QString expr = p.mid(opAt + opLen);
        int sign = 1;
        QString term;
        // Adds the term collected so far, a single row or a range, with the current sign. In
        // "62=63..92-74" the range adds rows 63 to 92 with +1 and then row 74 again with -1, so
        // row 74 cancels out of the sum.
        auto flush = [&] {
            if (term.isEmpty())
                return;
            const int dots = int(term.indexOf(QLatin1String("..")));
            const int a = (dots < 0 ? term : term.left(dots)).toInt();
            const int b = dots < 0 ? a : term.mid(dots + 2).toInt();
            for (int k = a; k <= b; ++k)
                r.terms.push_back({k, sign});
            term.clear();
        };
        for (QChar c : expr) {
            if (c == QLatin1Char('+') || c == QLatin1Char('-')) {
                // The finished term is added before the sign changes, because this operator
                // belongs to the term that follows it.
                flush();
                sign = c == QLatin1Char('+') ? 1 : -1;
            } else {
                term += c;
            }
        }
        // No operator follows the last term, so it is added here.
        flush();
        rules.push_back(std::move(r));
    }
    return rules;
}

// Values of one yearly chapter record: rows 1..n, value columns 0..c-1 (in field order).
class Grid {
public:
    // Rows count from 1 as in the tables. Row 0 is allocated but not used, which saves subtracting
    // one at each access.
    Grid(int rows, int cols) : m_rows(rows), m_cols(cols), m_v(size_t((rows + 1) * cols), 0) {}
    // There is no range check; the caller must keep row within 0 to rows and col below cols.
    qint64& at(int row, int col) { return m_v[size_t(row * m_cols + col)]; }
    qint64 at(int row, int col) const { return m_v[size_t(row * m_cols + col)]; }
    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    void clear() { std::fill(m_v.begin(), m_v.end(), 0); }
    bool empty() const
    {
        return std::all_of(m_v.begin(), m_v.end(), [](qint64 x) { return x == 0; });
    }
    // Each rule reads the current values, so a later rule sees the results of earlier ones. With
    // "2=3..8;9=10..15;17=1+2-9", row 1 at 5000 and row 10 at 2000, row 2 becomes 0, row 9 becomes
    // 2000 and row 17 becomes 3000.
    void apply(const std::vector<Rule>& rules, int col)
    {
        for (const Rule& r : rules) {
            qint64 s = 0;
            for (const auto& [row, sign] : r.terms)
                s += sign * at(row, col);
            qint64& t = at(r.target, col);
            // Assign replaces the old value of the row. AtLeast and AtMost keep it when it already
            // satisfies the limit.
            switch (r.op) {
            case Rule::Assign: t = s; break;
            case Rule::AtLeast: t = std::max(t, s); break;
            case Rule::AtMost: t = std::min(t, s); break;
            }
        }
    }
    void applyAll(const std::vector<Rule>& rules)
    {
        for (int c = 0; c < m_cols; ++c)
            apply(rules, c);
    }
private:
    int m_rows, m_cols;
    std::vector<qint64> m_v;
};

// Fixed description of one yearly chapter table, from which openTables derives the columns, the
// rules and the rows open to random values.
struct ChapterDef {
    const char* file;
    int rows;
    // A column's name is a prefix followed by the row number, such as R1 and T1 in Cap5a. The
    // order of the prefixes is the order of the Grid's columns.
    std::vector<const char*> prefixes;
    const char* rules;
    const char* excluded;  // rows never given a value of their own
};

// These values index kChapters, m_chapters, m_yearly, m_fieldIndex and the grids of
// yearlyChapters, so their order must match that of the definitions below.
enum ChapterIndex { C2a, C3, C4a, C4a1, C4b1, C4b2, C4c, C5a, C5b, C5c, C5d, C6, C7, C8, C9, C10a, C10b, ChapterCount };

// Rule order matters. In Cap4A, row 106 is summed before 105, 105 before 177 and 177 before 181,
// because each goes into the next. In Cap4B1, row 9 is first raised to at least row 10, and the
// sum then leaves out row 10 because row 9 already contains it.
const ChapterDef kChapters[ChapterCount] = {
    {"Cap2a.DBF", 18, {"TOT", "LOC", "ALTE", "INTRA", "EXTRA"}, "", ""},
    {"Cap3.DBF", 17, {"S"}, "2=3..8;9=10..15;17=1+2-9", "1,16"},
    {"Cap4A.DBF", 181, {"S"},
     "1=2..19;20=21..26;27=28..30;31=32..34;35=36..37;38=39..47;48=49..53;54=55..61;"
     "62=63..92-74;93=94..98+174;99=100..104;"
     "106=107..122;123=124..126;127=128..130;132=133..134;135=136..141;142=143..144;"
     "145=146..149;150=151..164;165=166..168;"
     "105=106+123+127+131+132+135+142+145+150+165;"
     "177=1+20+27+31+35+38+48+54+62+93+99+105+169..176-174;178>=179;181=177..180-179",
     "74,178,179,180"},
    {"Cap4A1.DBF", 25, {"S"}, "1=2..9;12=13..15;10=11+16..22+12;23=24..25", ""},
    {"Cap4B1.DBF", 23, {"S"}, "9>=10;1=2..16-10;17=18..22;23=1+17", "10"},
    {"Cap4B2.DBF", 24, {"S"}, "9>=10;1=2..16-10;17=18..22;23=1+17", "10,24"},
    {"Cap4C.DBF", 27, {"S"}, "1=2..23-7;6>=7;24=25..27", "7"},
    {"Cap5a.DBF", 14, {"R", "T"}, "1=2..13", ""},
    {"Cap5b.DBF", 27, {"S", "N"}, "2=3..7;8=9..12;1=2+13..22+8+25+26", "23,24,27"},
    {"Cap5c.DBF", 5, {"S"}, "1=2+3", "4,5"},
    {"Cap5d.DBF", 14, {"S"}, "1=2..5", "6,7,8,9,10,11,12,13,14"},
    {"Cap6.DBF", 26, {"S"}, "1=2..19;26=1+21..25", ""},
    {"Cap7.DBF", 121, {"SEMI", "SEMII"},
     "3>=4;5>=6;2=3+5;7<=2;16<=15;44<=43;52<=51;54<=53;55<=54;75>=76;75<=68;76<=75;"
     "56>=57+58;62<=61;9=10+11;8=9+12;14=15+17+18;20=21+22;23=24+25;19=20+23;13=14+19;"
     "26=27+28+29;30=31..35;36=37..40;45=46+47+48;49=50+51+53;41=42+43+45+49;63=64..67;"
     "68=69..74;75<=68;76<=75;80=81..85;86=87..91;92=93..97;98=99..103;104=105..109;"
     "110=111..115;116=117..121;79=80+86+92+98+104+110+116;1=2+8+13+26",
     "4,6,7,16,44,52,54,55,56,57,58,61,62,75,76"},
    {"Cap8.DBF", 85, {"SEMI", "SEMII"}, "", ""},
    {"Cap9.DBF", 61, {"N"}, "", ""},
    {"Cap10a.DBF", 11, {"S", "C"}, "9>=10+11;1>=2+3+4", "1,9"},
    {"Cap10b.DBF", 20, {"TS", "TC", "AZS", "AZC", "FOS", "FOC", "POS", "POC"},
     "2=3..14;15=16..20;1=2+15", ""},
};

struct Chapter {
    // Points into kChapters, which lives as long as the program.
    const ChapterDef* def;
    std::vector<Rule> rules;
    std::vector<int> leaves;  // rows that may take a value of their own
};

// Animal stock blocks of chapter 8: start, entries, exits, end.
struct StockBlock {
    int start;
    std::vector<int> in, out;
    int end;
};
// Blocks 0 and 1 have a fixed meaning in Generator::animals, bovines and the cows among them, so
// they must keep these positions. In each block the start plus the entries less the exits gives
// the end.
const std::vector<StockBlock> kStockBlocks = {
    {1, {2, 3, 4}, {5, 6, 7, 8}, 9},       {10, {11, 12}, {13, 14, 15, 16}, 17},
    {18, {19, 20, 21}, {22, 23, 24, 25}, 26}, {27, {28, 29, 30}, {31, 32, 33, 34}, 35},
    {36, {37, 38, 39}, {40, 41, 42, 43}, 44}, {45, {46, 47, 48}, {49, 50, 51, 52}, 53},
    {54, {55, 56, 57}, {58, 59, 60, 61}, 62}, {63, {64, 65, 66}, {67, 68, 69, 70}, 71},
    {72, {73, 74, 75}, {76, 77, 78}, 79},     {80, {81, 82}, {83, 84}, 85},
};

// ------------------------------------------------------------------ table writing

// One table opened for appending, with a record buffer filled by field name. Records go
// to the table in batches from a thread of the table's own, in the order they were made:
// the tables are files of their own, so they fill side by side.
class Writer {
public:
    explicit Writer(const QString& path)
        : m_table(dbf::Table::open(dbf::resolveTableFile(path), dbf::Table::Write)),
          m_rec(m_table->fields().size())
    {
        // Started in the constructor's body, when the table, the queue and the locks that the
        // thread uses already exist.
        m_thread = std::thread([this] { work(); });
    }
    ~Writer()
    {
        // An exception must not leave a destructor, so a write error is dropped here. Callers who
        // need to see it call finish() themselves.
        try {
            finish();
        } catch (...) {
        }
    }
    // The thread works on this very object, so a Writer must stay at its address; the Generator
    // holds its Writers by unique_ptr.
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    int field(const QString& name) const
    {
        // A missing column raises an error that names the column and the table, rather than
        // letting a value be lost silently.
        const int i = m_table->fieldIndex(name);
        if (i < 0)
            throw std::runtime_error(("Coloana " + name + " lipseste din " + m_table->tableName())
                                         .toStdString());
        return i;
    }
    // By a name that lives as long as the program (a literal): looked up once.
    void set(const char* name, const QVariant& v)
    {
        // The cache is keyed by the address of the name, not by its text. Two equal literals at
        // different addresses merely take two entries, but a buffer reused for another name would
        // find the old column.
        auto it = m_cache.find(name);
        if (it == m_cache.end())
            it = m_cache.emplace(name, field(QString::fromLatin1(name))).first;
        m_rec[size_t(it->second)] = v;
    }
    void setAt(int index, const QVariant& v) { m_rec[size_t(index)] = v; }
    // Fields not set after this stay null. append() leaves the buffer filled, so without a clear
    // the values of one record carry over into the next.
    void clear() { std::fill(m_rec.begin(), m_rec.end(), QVariant()); }
    void append()
    {
        // Copies the buffer, so the caller can change it at once. Records travel in batches of
        // 256, which keeps the locking rare.
        m_batch.push_back(m_rec);
        ++m_count;
        if (m_batch.size() >= 256)
            flush();
    }
    int count() const { return m_count; }
    // Waits until every record is in the table; rethrows the first write error.
    void finish()
    {
        // After the first complete call the thread is no longer joinable, so a second call goes
        // straight to the error check.
        if (m_thread.joinable()) {
            flush();
            {
                // The flag is set under the lock so that the thread cannot test it, miss the
                // change and then sleep through the wake-up. The last partial batch is queued
                // before this, so it is still written.
                std::lock_guard<std::mutex> g(m_mutex);
                m_closing = true;
            }
            m_wake.notify_all();
            m_thread.join();
        }
        // Read without the lock, since no thread runs any more. The exchange empties the pointer,
        // so one error is thrown once.
        if (m_error)
            std::rethrow_exception(std::exchange(m_error, nullptr));
    }

private:
    using Batch = std::vector<std::vector<QVariant>>;
    void flush()
    {
        if (m_batch.empty())
            return;
        // The caller waits while eight batches, or 2,048 records, are queued. A failed thread goes
        // on emptying the queue, so this wait still ends after a write error.
        std::unique_lock<std::mutex> g(m_mutex);
        // A few batches ahead at most, so memory stays small.
        m_room.wait(g, [this] { return m_queue.size() < 8; });
        // An error of the writing thread surfaces in the caller's thread at the next flush.
        if (m_error)
            std::rethrow_exception(std::exchange(m_error, nullptr));
        m_queue.push_back(std::move(m_batch));
        // A vector that was moved from has an unspecified content, so it is emptied explicitly
        // before reuse.
        m_batch.clear();
        m_wake.notify_one();
    }
    void work()
    {
        for (;;) {
            Batch b;
            {
                std::unique_lock<std::mutex> g(m_mutex);
                // Wakes for a batch or for closing. An empty queue after the wait can mean closing
                // alone, so batches still queued are written before the thread ends.
                m_wake.wait(g, [this] { return !m_queue.empty() || m_closing; });
                if (m_queue.empty())
                    return;
                b = std::move(m_queue.front());
                m_queue.pop_front();
            }
            // A place in the queue is free from here on. The batch is written without holding the
            // lock, so the caller can queue more in the meantime.
            m_room.notify_one();
            try {
                if (!m_failed)
                    for (const auto& r : b)
                        m_table->append(r);
            } catch (...) {
                // The error is kept for the caller's thread, because an exception leaving a thread
                // would end the program. Later batches are taken from the queue and dropped.
                std::lock_guard<std::mutex> g(m_mutex);
                m_failed = true;
                m_error = std::current_exception();
            }
        }
    }

    std::unique_ptr<dbf::Table> m_table;
    std::vector<QVariant> m_rec;
    std::unordered_map<const void*, int> m_cache;
    // Counts the records handed to append(), including those not yet written.
    int m_count = 0;
    Batch m_batch;
    std::deque<Batch> m_queue;
    std::mutex m_mutex;
    // m_wake tells the thread of work or closing; m_room tells the caller of free space in the
    // queue.
    std::condition_variable m_wake, m_room;
    // m_closing is shared and guarded by the mutex; m_failed is used by the writing thread alone.
    bool m_closing = false, m_failed = false;
    std::exception_ptr m_error;
    std::thread m_thread;
};

// The program's table creators and settings routines over one folder.
class FolderRoles : public TForm1Tables, public TForm1Settings {};

// ------------------------------------------------------------------ the register

struct Person {
    QString surname, first, code;
    QDate birth;
    bool male = false;
    // Also the index into KinshipNames from which memberRows takes the wording.
    int kin = 0;  // 1 head .. 5 not related
};

// What later steps and later households need to know of a position. identification fills in the
// name and the cancelled flag, so a Household is complete only after that call.
struct Household {
    qint64 idid = 0;
    // Types 1 and 2 are headed by a person, 3 is a company, and 4 is an institution or
    // association.
    int type = 1;
    // For earlier years the household has zero chapter records, and its parcels and its members
    // other than the head are left out.
    int firstYear = kFirstYear;
    bool cancelled = false;
    Person head;   // types 1 and 2
    QString name;
    QString locality;
    int volume = 0, position = 0;
};

struct Parcel {
    // From 1 to 11; cap2aRow turns it into a row of chapter 2a.
    int categ;
    bool inLocality;
    // parcels() puts the whole area into one of the two and leaves the other at zero.
    qint64 in, ex;  // square metres inside / outside the built-up area
    QString tarla, tarlaNo, parcelNo, block, cadastral;
};

// 2a row of a parcel category (as the recalculation from parcels maps it).
int cap2aRow(int categ)
{
    // The steps skip rows 5, 6, 8, 10 and 12, to which no category maps. Categories 1 to 4 keep
    // their number, 5 becomes 7, 6 becomes 9, 7 becomes 11, and 8 to 11 become 13 to 16. For
    // category 6 the value goes 6, 8, 9 and then stays. The order of the steps matters, because
    // each tests the result of the one before.
    int r = categ;
    if (r > 4) r += 2;
    if (r > 7) r += 1;
    if (r > 9) r += 1;
    if (r > 11) r += 1;
    return r;
}

class Generator {
public:
    // The two streams start from different values derived from one seed, so they do not run in
    // parallel.
    explicit Generator(const Options& o)
        : m_opt(o), m_rng(o.seed * 0x2545F4914F6CDD1Dull + 1), m_rare(o.seed * 0x9E3779B97F4A7C15ull + 7)
    {
    }
    Summary run(const std::function<void(int, int)>& progress);

private:
    void openTables();
    void household(Household& h, qint64 idvol, const std::vector<Household>& all);
    std::vector<Person> members(const Household& h);
    void identification(Household& h, qint64 idvol, const std::vector<Person>& people);
    void memberRows(const Household& h, const std::vector<Person>& people);
    std::vector<Parcel> parcels(const Household& h);
    qint64 contracts(const Household& h, const std::vector<Parcel>& ps, const std::vector<Household>& all);
    void yearlyChapters(const Household& h, const std::vector<Parcel>& ps, qint64 leasedOut);
    void animals(Grid& c7, Grid& c8);
    void stockBlock(Grid& c8, const StockBlock& b, qint64 start);
    void writeYearly(int chapter, const Household& h, int year, const Grid& g);
    void buildings(const Household& h);
    void recordsOf12to16(const Household& h, const std::vector<Person>& people);
    void certificates(const Household& h);
    void writeCertificateModels();
    void writeLog();
    void writeSettings(FolderRoles& roles);

    // Surname, one blank, first name; parcels() splits at the first blank to insert an initial.
    static QString personName(const Person& p) { return p.surname + QLatin1Char(' ') + p.first; }
    Person person(int bornFrom, int bornTo, bool male, int kin, const QString& surname = {});
    // Splits total among 1..maxParts leaves of the chapter (column col).
    void spread(Grid& g, int chapter, qint64 total, int maxParts, int col = 0);
    QDate dateIn(int yearFrom, int yearTo) { return randomDate(m_rng, yearFrom, yearTo); }

    // A reference, so the options must outlive the Generator.
    const Options& m_opt;
    // The main stream. A draw added or removed anywhere shifts the values of all later draws in
    // it.
    Rng m_rng;
    // The rarer shapes a clerk's register holds (holder lists with initials, buildings without a
    // year, parties cancelled after their contract, a code shared by two households) draw from
    // their own stream, so that the rest of a seed's register stays as it was.
    Rng m_rare;
    QString m_dir;
    std::vector<Locality> m_localities;
    std::vector<Chapter> m_chapters;
    std::vector<std::unique_ptr<Writer>> m_yearly;  // by ChapterIndex
    std::vector<std::vector<int>> m_fieldIndex;     // by chapter: field of (row - 1) * cols + col
    std::unique_ptr<Writer> m_volume, m_ident, m_cap1, m_cap2b, m_fisiere, m_cap11, m_cap12, m_cap13,
        m_cap14, m_cap15a, m_cap15b, m_cap16, m_log, m_adev, m_adevElib;
    Summary m_sum;
    // Last identifier given out in each table, zero when there is none; writeSettings stores each
    // one raised by one.
    qint64 m_id12 = 0, m_id13 = 0, m_id14 = 0, m_id15a = 0, m_id15b = 0, m_idAdevEl = 0, m_nra = 0;
    struct LogLine {
        QDate date;
        QString text;
    };
    std::vector<LogLine> m_logLines;
    // m_street belongs to the current household: identification sets it, and buildings and
    // recordsOf12to16 read it afterwards.
    QString m_street, m_mayor, m_secretary, m_communeSiruta;
    QString m_spouse;   // the current household's second member, when it has one
    qint64 m_logIdMax = 0;
};

// Each draw stands in a statement of its own, which fixes the order: surname, first name, birth,
// code. A given surname saves one draw.
Person Generator::person(int bornFrom, int bornTo, bool male, int kin, const QString& surname)
{
    Person p;
    p.male = male;
    p.kin = kin;
    p.surname = surname.isEmpty() ? m_rng.pick(kSurnames) : surname;
    p.first = m_rng.pick(male ? kMaleNames : kFemaleNames);
    // An upper year below the lower one is raised to it. A parent of a head born in 1935 is asked
    // for between 1925 and 1915 and so gets 1925.
    p.birth = randomDate(m_rng, bornFrom, std::max(bornFrom, bornTo));
    p.code = personalCode(m_rng, p.birth, male);
    return p;
}

// Opens a Writer for each table and prepares the yearly chapters. A column missing from a chapter
// table throws here, before the first record is made.
void Generator::openTables()
{
    auto open = [this](const char* file) {
        return std::make_unique<Writer>(m_dir + QLatin1Char('/') + QLatin1String(file));
    };
    m_volume = open("Volume.DBF");
    m_ident = open("Identificare.DBF");
    m_cap1 = open("Cap1.DBF");
    m_cap2b = open("Cap2b.DBF");
    m_fisiere = open("Fisiere.DBF");
    m_cap11 = open("Cap11.DBF");
    m_cap12 = open("Cap12.DBF");
    m_cap13 = open("Cap13.dbf");
    m_cap14 = open("Cap14.dbf");
    m_cap15a = open("Cap15A.DBF");
    m_cap15b = open("Cap15B.DBF");
    m_cap16 = open("Cap16.DBF");
    m_log = open("LOG.DBF");
    m_adev = open("ADEVERINTE.DBF");
    m_adevElib = open("ADEVELIB.DBF");
    for (int c = 0; c < ChapterCount; ++c) {
        const ChapterDef& d = kChapters[c];
        // The leaves are the rows left after removing the Assign targets and the excluded rows.
        // Targets of the limiting rules stay unless they are excluded. For Cap3 the targets are 2,
        // 9 and 17 and the exclusions 1 and 16, which leaves 3 to 8 and 10 to 15.
        Chapter ch{&d, parseRules(d.rules), {}};
        std::vector<bool> blocked(size_t(d.rows + 1), false);
        for (const Rule& r : ch.rules)
            if (r.op == Rule::Assign)
                blocked[size_t(r.target)] = true;
        for (const QString& e : QString::fromLatin1(d.excluded).split(QLatin1Char(','), Qt::SkipEmptyParts))
            blocked[size_t(e.toInt())] = true;
        for (int row = 1; row <= d.rows; ++row)
            if (!blocked[size_t(row)])
                ch.leaves.push_back(row);
        m_chapters.push_back(std::move(ch));
        m_yearly.push_back(open(d.file));
        // Field numbers are listed row by row and, within a row, prefix by prefix. Cap5a gives R1,
        // T1, R2, T2, and writeYearly computes its positions from the same order.
        std::vector<int> idx;
        for (int row = 1; row <= d.rows; ++row)
            for (const char* p : d.prefixes)
                idx.push_back(m_yearly.back()->field(QLatin1String(p) + QString::number(row)));
        m_fieldIndex.push_back(std::move(idx));
    }
}

// Throws std::runtime_error when the count, the folder or the locality list will not do, and
// passes on the first write error found. The steps depend on each other: tables are created before
// they are opened, households are complete before the log is sorted, and the Writers end before
// the settings are written.
Summary Generator::run(const std::function<void(int, int)>& progress)
{
    QElapsedTimer timer;
    timer.start();
    if (m_opt.households < 1)
        throw std::runtime_error("Numarul de gospodarii trebuie sa fie cel putin 1.");
    m_dir = QDir(m_opt.folder).absolutePath();
    if (!QDir().mkpath(m_dir))
        throw std::runtime_error(("Nu pot crea dosarul " + m_dir).toStdString());
    // A folder that already holds a register is refused, so existing records are not mixed with
    // made ones.
    if (dbf::tableFileExists(m_dir + QStringLiteral("/Identificare.dbf")))
        throw std::runtime_error(("Dosarul " + m_dir + " contine deja un registru.").toStdString());

    FolderRoles roles;
    roles.DataDir = m_dir;
    roles.CreateTables();
    m_localities = communeLocalities();
    m_communeSiruta = m_localities.front().commune;

    // The writers' lock held for the whole run: every append then finds it taken already.
    dbf::FolderLock lock(m_dir);
    openTables();

    m_mayor = personName(person(1960, 1975, true, 1));
    m_secretary = personName(person(1965, 1985, false, 1));

    // Certificate types: the two of the paying agency that the program adds by itself, and
    // one of the town hall's own.
    const char* types[][3] = {
        {"A.P.I.A. - 2019", "A.P.I.A.", "Adeverinta A.P.I.A.-2019"},
        {"A.P.I.A.-P.J.-2019", "A.P.I.A.", "Adeverinta A.P.I.A.-P.J.-2019"},
        {"Adeverinta de rol", "Banca", "Adeverinta de rol agricol"},
    };
    // The identifiers 1 to 3 given here are used again as model file numbers in
    // writeCertificateModels and as types in certificates().
    for (int i = 0; i < 3; ++i) {
        m_adev->clear();
        m_adev->set("IDADEV", qlonglong(i + 1));
        m_adev->set("TIPADEV", QString::fromUtf8(types[i][0]));
        m_adev->set("SERVESTE", QString::fromUtf8(types[i][1]));
        m_adev->set("OBS", QString::fromUtf8(types[i][2]));
        m_adev->set("IDAUTO", qlonglong(0));
        m_adev->append();
    }
    writeCertificateModels();

    // Households per locality and register type, then volumes of 100 positions (type 1) or
    // 50 (types 2-4), filled to nine tenths.
    const int n = m_opt.households;
    std::vector<int> locWeights;
    for (const Locality& l : m_localities)
        locWeights.push_back(l.weight);
    // The households are first only counted by locality and type and made afterwards group by
    // group, so each volume holds one locality and one type and is filled before the next begins.
    // The type weights add up to 1,000, so 88 percent are of type 1.
    std::vector<std::vector<int>> perGroup(m_localities.size(), std::vector<int>(4, 0));
    for (int i = 0; i < n; ++i) {
        const int loc = m_rng.weighted(locWeights);
        const int type = m_rng.weighted({880, 70, 30, 20});
        ++perGroup[size_t(loc)][size_t(type)];
    }

    std::vector<Household> all;
    all.reserve(size_t(n));
    qint64 idvol = 0, idid = 0;
    for (size_t loc = 0; loc < m_localities.size(); ++loc) {
        for (int type = 1; type <= 4; ++type) {
            int left = perGroup[loc][size_t(type - 1)];
            const int capacity = type == 1 ? 100 : 50;
            for (int volume = 1; left > 0; ++volume) {
                ++idvol;
                m_volume->clear();
                m_volume->set("IDVOL", idvol);
                m_volume->set("LOCALIT", m_localities[loc].name);
                m_volume->set("TIPRA", type);
                m_volume->set("SIRUTA", m_localities[loc].siruta);
                m_volume->set("VOLUM", volume);
                m_volume->set("NRFILE", capacity);
                m_volume->append();
                m_logLines.push_back({QDate(kFirstYear, 1, 5).addDays(int(idvol % 40)),
                                      QStringLiteral("Adaugare volum %1 tip %2 loc.%3, %4 pozitii.")
                                          .arg(volume).arg(type).arg(m_localities[loc].name).arg(capacity)});
                // A tenth of the volume stays free: 90 of 100 positions or 45 of 50 are used. For
                // 200 households of type 1 the volumes get 90, 90 and 20.
                const int here = std::min(left, capacity - capacity / 10);
                int position = 0;
                for (int k = 0; k < here; ++k) {
                    // Positions mostly follow each other; now and then one was left free.
                    position += m_rng.percent(2) ? 2 : 1;
                    Household h;
                    h.idid = ++idid;
                    h.type = type;
                    h.locality = m_localities[loc].name;
                    h.volume = volume;
                    h.position = position;
                    // The last ones of a volume were mostly entered in later years.
                    if (k >= here - std::max(1, here / 16) && m_rng.percent(70))
                        h.firstYear = int(m_rng.range(kFirstYear + 1, kFirstYear + kYearCount - 1));
                    // The household is stored after it has been made, so its contracts can reach
                    // earlier households but not itself, and the stored copy carries the name and
                    // flag filled in by the call.
                    household(h, idvol, all);
                    all.push_back(h);
                    if (progress && all.size() % 500 == 0)
                        progress(int(all.size()), n);
                }
                left -= here;
            }
        }
    }
    // Identifiers run from 1 without gaps, so the last one is also the count. writeSettings uses
    // both sums for its counters.
    m_sum.volumes = int(idvol);
    m_sum.households = int(idid);

    writeLog();
    // Finishing explicitly brings a late write error to light here and stops the run before the
    // settings are stored.
    for (Writer* w : {m_volume.get(), m_ident.get(), m_cap1.get(), m_cap2b.get(), m_fisiere.get(),
                      m_cap11.get(), m_cap12.get(), m_cap13.get(), m_cap14.get(), m_cap15a.get(),
                      m_cap15b.get(), m_cap16.get(), m_log.get(), m_adev.get(), m_adevElib.get()})
        w->finish();
    for (auto& w : m_yearly)
        w->finish();
    writeSettings(roles);
    if (progress)
        progress(n, n);
    m_sum.seconds = double(timer.elapsed()) / 1000.0;
    return m_sum;
}

// ------------------------------------------------------------------ one household

void Generator::household(Household& h, qint64 idvol, const std::vector<Household>& all)
{
    // The order of the steps below is fixed by what they share. identification sets the name and
    // the street, parcels need the name and the spouse, contracts need the parcels, and the yearly
    // chapters need both the parcels and the area leased out.
    std::vector<Person> people = members(h);
    // Now and then a member is also the head of another household (a son recorded in his
    // parents' household and as the head of his own): one person, one code, in both.
    if (people.size() >= 3 && m_rare.percent(2.5) && !all.empty()) {
        const Household& other = all[size_t(m_rare.range(0, qint64(all.size()) - 1))];
        // Companies and institutions have no head and thus an empty code, so nothing is copied
        // from them.
        if (!other.head.code.isEmpty()) {
            // With at least three members, the last one is neither the head nor the spouse. Birth
            // and sex are copied along with the code, because the code contains both.
            Person& twice = people.back();
            twice.code = other.head.code;
            twice.birth = other.head.birth;
            twice.male = other.head.male;
        }
    }
    if (!people.empty())
        h.head = people.front();
    m_spouse = people.size() >= 2 ? personName(people[1]) : QString();
    identification(h, idvol, people);
    memberRows(h, people);
    const std::vector<Parcel> ps = parcels(h);
    const qint64 leasedOut = contracts(h, ps, all);
    yearlyChapters(h, ps, leasedOut);
    buildings(h);
    recordsOf12to16(h, people);
    certificates(h);
    if (m_rng.percent(40))
        m_logLines.push_back({dateIn(h.firstYear, kFirstYear + kYearCount - 1),
                              QStringLiteral("Modificare CAP.2A, randul 1, loc.%1 tip %2 vol.%3 poz.%4")
                                  .arg(h.locality).arg(h.type).arg(h.volume).arg(h.position)});
}

// Returns the head first and the partner second; household() and identification() rely on these
// places. Types 3 and 4 get an empty list without a draw.
std::vector<Person> Generator::members(const Household& h)
{
    std::vector<Person> people;
    if (h.type != 1 && h.type != 2)
        return people;
    const bool maleHead = m_rng.percent(78);
    const Person head = person(1935, 1990, maleHead, 1);
    people.push_back(head);
    // The index drawn is raised by one, so a household has 1 to 8 members, most often two.
    const int count = m_rng.weighted({12, 30, 20, 18, 10, 5, 3, 2}) + 1;
    const int hy = head.birth.year();
    if (count >= 2)
        people.push_back(person(hy - 5, std::min(hy + 5, 1998), !maleHead, 2, head.surname));
    for (int i = 2; i < count; ++i) {
        // In a household of five or more, the last place goes to a parent 20 to 32 years older
        // than the head, though not born before 1925. The other places from the third on go to
        // children 20 to 42 years younger, born in 2018 at the latest.
        if (i == count - 1 && count >= 5)
            people.push_back(person(std::max(1925, hy - 32), hy - 20, m_rng.percent(40), 4, head.surname));
        else
            people.push_back(person(std::min(hy + 20, 2018), std::min(hy + 42, 2018), m_rng.percent(50), 3,
                                    head.surname));
    }
    return people;
}

// Writes the identification record and fills in the household's name and cancelled flag on the
// way. The columns used carry the suffix of the type's section: 1 for types 1 and 2, with 2 for
// the other domicile, and 3 and 4 for the rest.
void Generator::identification(Household& h, qint64 idvol, const std::vector<Person>& people)
{
    m_street = QStringLiteral("STR. ") + m_rng.pick(kStreets);
    const QString number = QString::number(m_rng.range(1, 250));
    m_ident->clear();
    m_ident->set("IDID", h.idid);
    m_ident->set("IDVOL", idvol);
    m_ident->set("POZ", h.position);
    m_ident->set("ROL", QString::number(h.idid + 1000));
    m_ident->set("PAG", h.position);
    const bool cancelled = m_rng.percent(1.2);
    // Kept on the household because contracts() later looks for cancelled positions among those
    // already made.
    h.cancelled = cancelled;
    m_sum.cancelled += cancelled ? 1 : 0;
    m_sum.enteredLater += h.firstYear > kFirstYear ? 1 : 0;
    m_ident->set("ANULAT", cancelled ? QStringLiteral("DA") : QStringLiteral("NU"));
    m_ident->set("ANULIN", h.firstYear);
    m_ident->set("TIPEXPLOAT", h.type == 3 ? qlonglong(m_rng.range(2, 4)) : qlonglong(1));
    if (m_rng.percent(40))
        m_ident->set("TELEFON", QStringLiteral("07%1").arg(m_rng.range(20000000, 99999999)));
    switch (h.type) {
    case 1:
    case 2: {
        // Types 1 and 2 always have a head, since members() returns at least one person for them.
        const Person& head = people.front();
        h.name = personName(head);
        m_ident->set("NUME1", h.name);
        m_ident->set("STRADA1", m_street);
        m_ident->set("NR1", number);
        m_ident->set("CNP1", head.code);
        if (h.type == 2) {
            // A fiscal domicile in the county's seat or in the capital.
            const bool capital = m_rng.percent(40);
            m_ident->set("JUD2", capital ? QStringLiteral("MUNICIPIUL BUCURESTI") : QLatin1String(kCounty));
            m_ident->set("LOC2", capital ? QStringLiteral("BUCURESTI SECTORUL 1") : QStringLiteral("PLOIESTI"));
            m_ident->set("SIRUTA2", capital ? QStringLiteral("179141") : QStringLiteral("130543"));
            m_ident->set("STRADA2", QStringLiteral("STR. ") + m_rng.pick(kStreets));
            m_ident->set("NR2", QString::number(m_rng.range(1, 120)));
            m_ident->set("BLOC2", QStringLiteral("B%1").arg(m_rng.range(1, 40)));
            m_ident->set("SCARA2", QStringLiteral("A"));
            m_ident->set("ETAJ2", QString::number(m_rng.range(0, 10)));
            m_ident->set("APART2", QString::number(m_rng.range(1, 80)));
        }
        break;
    }
    case 3: {
        const QString surname = m_rng.pick(kSurnames);
        h.name = m_rng.percent(50) ? QStringLiteral("SC AGRO %1 SRL").arg(surname)
                                   : QStringLiteral("SC FERMA %1 %2 SRL").arg(surname).arg(h.idid);
        m_ident->set("NUME3", h.name);
        m_ident->set("JUD3", QLatin1String(kCounty));
        m_ident->set("LOC3", h.locality);
        m_ident->set("STRADA3", m_street);
        m_ident->set("NR3", number);
        const Person rep = person(1955, 1990, m_rng.percent(70), 1);
        m_ident->set("NUMER", personName(rep));
        m_ident->set("LOCR", h.locality);
        m_ident->set("STRADAR", QStringLiteral("STR. ") + m_rng.pick(kStreets));
        m_ident->set("NRR", QString::number(m_rng.range(1, 200)));
        m_ident->set("NUIR", QStringLiteral("J29/%1/%2").arg(m_rng.range(100, 999)).arg(m_rng.range(1995, 2014)));
        m_ident->set("CUIR", QString::number(m_rng.range(10000000, 39999999)));
        break;
    }
    default: {
        const char* kinds[] = {"PAROHIA ORTODOXA %1", "SCOALA GIMNAZIALA %1", "COMPOSESORATUL %1",
                               "ASOCIATIA CRESCATORILOR DE ANIMALE %1"};
        h.name = QString::fromLatin1(kinds[m_rng.range(0, 3)]).arg(h.locality);
        m_ident->set("NUME4", h.name);
        m_ident->set("JUD4", QLatin1String(kCounty));
        m_ident->set("LOC4", h.locality);
        m_ident->set("STRADA4", m_street);
        m_ident->set("NR4", number);
        break;
    }
    }
    m_ident->append();
}

void Generator::memberRows(const Household& h, const std::vector<Person>& people)
{
    // The head every year, as the household's creation writes it; the others from the year
    // of entry, children from their year of birth.
    for (int y = kFirstYear; y < kFirstYear + kYearCount; ++y) {
        // Numbering starts again each year and skips nobody who is listed. A parent after the
        // children can thus be number 3 in one year and 4 once another child is born.
        int rand = 0;
        // A company or institution has no people but still gets one row a year, without name or
        // code.
        if (people.empty()) {
            m_cap1->clear();
            m_cap1->set("IDID", h.idid);
            m_cap1->set("ANUL", y);
            m_cap1->set("RAND", 1);
            m_cap1->set("DECEDAT", QStringLiteral("NU"));
            m_cap1->set("CODSEX", QStringLiteral("1"));
            m_cap1->set("COD", QStringLiteral("1"));
            m_cap1->set("DENUM", KinshipNames[1]);
            m_cap1->append();
            ++m_sum.members;
            continue;
        }
        for (const Person& p : people) {
            // The head is exempt from both tests. A child born in 2017 in a household entered
            // earlier appears from 2017 on.
            if (p.kin != 1 && (y < h.firstYear || p.birth.year() > y))
                continue;
            m_cap1->clear();
            m_cap1->set("IDID", h.idid);
            m_cap1->set("ANUL", y);
            m_cap1->set("RAND", ++rand);
            m_cap1->set("DECEDAT", QStringLiteral("NU"));
            m_cap1->set("NUME", p.surname);
            m_cap1->set("PRENUME", p.first);
            m_cap1->set("CNP", p.code);
            m_cap1->set("CODSEX", p.male ? QStringLiteral("1") : QStringLiteral("2"));
            m_cap1->set("COD", QString::number(p.kin));
            m_cap1->set("DENUM", KinshipNames[p.kin]);
            m_cap1->set("DATAN", p.birth);
            m_cap1->append();
            ++m_sum.members;
        }
    }
}

// Draws the parcels once and writes them for each year from the household's entry. The returned
// list serves contracts() and chapter 2a, which therefore agree with the rows written here.
std::vector<Parcel> Generator::parcels(const Household& h)
{
    std::vector<Parcel> ps;
    const bool company = h.type == 3;
    int count = 0;
    // Institutions have up to three parcels. Of the others, 8 percent have none; the rest get 3 to
    // 15 for a company, or 0 to 14 by weight with two or three the likeliest.
    if (h.type == 4)
        count = int(m_rng.range(0, 3));
    else if (!m_rng.percent(8))
        count = company ? int(m_rng.range(3, 15)) : m_rng.weighted({8, 12, 16, 16, 14, 10, 8, 6, 4, 2, 2, 1, 1, 1, 1});
    bool garden = false, house = false;
    for (int i = 0; i < count; ++i) {
        Parcel p;
        // The household's garden and house plot first, then fields.
        if (!company && !garden && h.type != 4) {
            p.categ = 6;
            garden = true;
        } else if (!company && !house && h.type != 4 && m_rng.percent(80)) {
            p.categ = 9;
            house = true;
        } else {
            // The index is raised by one to give the category. Categories 6 and 9 have weight 0,
            // because the branches above hand out the garden and the house plot.
            p.categ = 1 + m_rng.weighted({60, 8, 8, 5, 6, 0, 5, 1, 0, 2, 1});
        }
        p.inLocality = p.categ == 6 || p.categ == 9 || m_rng.percent(88);
        qint64 area = 0;
        switch (p.categ) {
        case 6: area = m_rng.range(150, 1500); break;
        case 9: area = m_rng.range(150, 800); break;
        case 1: area = company ? m_rng.range(20000, 400000) : m_rng.range(1500, 25000); break;
        case 4:
        case 5: area = m_rng.range(500, 8000); break;
        default: area = m_rng.range(800, 15000); break;
        }
        // Gardens and house plots lie in the built-up area, and so do 8 percent of the other
        // parcels. The area then goes entirely to one of the two columns.
        const bool inside = p.categ == 6 || p.categ == 9 || m_rng.percent(8);
        p.in = inside ? area : 0;
        p.ex = inside ? 0 : area;
        p.tarla = m_rng.pick(kTarlale);
        p.tarlaNo = QString::number(m_rng.range(1, 120));
        p.parcelNo = QString::number(m_rng.range(1, 400));
        p.block = QString::number(m_rng.range(1, 60));
        p.cadastral = m_rng.percent(45) ? QString::number(m_rng.range(20000, 29999)) : QString();
        ps.push_back(p);
    }
    // The holder list as the parcel dialog stores it: each name followed by ";". Some name the
    // head with a father's initial chapter 1 does not hold, some the spouse as well.
    QString holders = h.name + QLatin1Char(';');
    if (h.type <= 2 && m_rare.percent(12)) {
        // The initial goes in at the first blank, so "POPESCU ION" can become "POPESCU C. ION;". A
        // name without a blank keeps the plain form.
        const int space = int(h.name.indexOf(QLatin1Char(' ')));
        if (space > 0)
            holders = h.name.left(space) + QStringLiteral(" %1. ").arg(QChar(u'A' + int(m_rare.range(0, 25)))) +
                      h.name.mid(space + 1) + QLatin1Char(';');
    }
    // The spouse follows after a blank, as in "POPESCU ION; POPESCU MARIA;".
    if (!m_spouse.isEmpty() && m_rare.percent(10))
        holders += QLatin1Char(' ') + m_spouse + QLatin1Char(';');
    const QString act = QStringLiteral("Titlu de proprietate");
    const QString actNo = QString::number(m_rng.range(1000, 99999));
    const QDate issued = dateIn(1992, 2012);
    for (int y = h.firstYear; y < kFirstYear + kYearCount; ++y) {
        for (size_t i = 0; i < ps.size(); ++i) {
            const Parcel& p = ps[i];
            m_cap2b->clear();
            m_cap2b->set("IDID", h.idid);
            m_cap2b->set("ANUL", y);
            // A parcel keeps its number through the years, and the photo rows below refer to it by
            // the same number.
            m_cap2b->set("RAND", int(i + 1));
            m_cap2b->set("ACT", act);
            m_cap2b->set("NRACT", actNo);
            m_cap2b->set("DATAELIB", issued);
            m_cap2b->set("TARLA", p.tarla);
            m_cap2b->set("NRTARLA", p.tarlaNo);
            m_cap2b->set("NRPARC", p.parcelNo);
            m_cap2b->set("CATEG", p.categ);
            m_cap2b->set("NRCAD", p.cadastral);
            m_cap2b->set("BLOCF", p.block);
            m_cap2b->set("VECN", QStringLiteral("DRUM DE EXPLOATARE"));
            m_cap2b->set("VECS", m_rng.pick(kSurnames));
            m_cap2b->set("VECE", m_rng.pick(kSurnames));
            m_cap2b->set("VECV", m_rng.pick(kSurnames));
            m_cap2b->set("SUPIN", p.in);
            m_cap2b->set("SUPEX", p.ex);
            m_cap2b->set("TITULARI", holders);
            m_cap2b->set("INLOC", p.inLocality ? QStringLiteral("DA") : QStringLiteral("NU"));
            m_cap2b->append();
            ++m_sum.parcels;
        }
    }
    // A photo of a few parcels, in the last year.
    for (size_t i = 0; i < ps.size(); ++i) {
        if (!m_rng.percent(6))
            continue;
        m_fisiere->clear();
        m_fisiere->set("IDID", h.idid);
        m_fisiere->set("ANUL", kFirstYear + kYearCount - 1);
        m_fisiere->set("RAND", int(i + 1));
        m_fisiere->set("FISIER", QStringLiteral("C:\\Poze\\Parcele\\%1_%2.jpg").arg(h.idid).arg(i + 1));
        m_fisiere->append();
        ++m_sum.photos;
    }
    return ps;
}

qint64 Generator::contracts(const Household& h, const std::vector<Parcel>& ps,
                            const std::vector<Household>& all)
{
    // A household that owns arable land leases a parcel now and then to one already on the
    // register, a company when there is one among the last hundred.
    qint64 leased = 0;
    // The first household has nobody to contract with, and companies give no land away here.
    // Neither case takes a draw.
    if (all.empty() || h.type == 3)
        return 0;
    for (size_t i = 0; i < ps.size(); ++i) {
        const Parcel& p = ps[i];
        // Only arable land within the locality is given away, which is the land that chapter 3
        // starts from.
        if (p.categ != 1 || !p.inLocality)
            continue;
        const bool lease = m_rng.percent(9);
        // The concession is drawn only when there is no lease, so a parcel gets at most one
        // contract.
        const bool concession = !lease && m_rng.percent(1);
        if (!lease && !concession)
            continue;
        const Household* other = nullptr;
        // The first ten tries accept a company only; the eleventh takes whoever is drawn. The loop
        // therefore always ends with a partner, even where no company exists.
        for (int tries = 0; tries < 20 && !other; ++tries) {
            const Household& c = all[all.size() - 1 - size_t(m_rng.range(0, std::min<qint64>(99, qint64(all.size()) - 1)))];
            if (c.type == 3 || tries >= 10)
                other = &c;
        }
        // Now and then the other party is a household whose position was cancelled since.
        if (m_rare.percent(15)) {
            // Searches back through at most 400 households for the nearest cancelled one. If there
            // is none, the partner found above stays.
            for (size_t back = 0; back < std::min<size_t>(all.size(), 400); ++back)
                if (all[all.size() - 1 - back].cancelled) {
                    other = &all[all.size() - 1 - back];
                    break;
                }
        }
        Writer& w = lease ? *m_cap15a : *m_cap15b;
        // Leases and concessions are numbered separately, each in its own table.
        const qint64 id = lease ? ++m_id15a : ++m_id15b;
        const QDate signedOn = dateIn(2012, 2018);
        const QDate from = signedOn.addDays(m_rng.range(1, 30));
        // The term ends on the last day of the month before the starting month. From 20 March 2016
        // with three years added it is 1 March 2019 less a day, 28 February 2019.
        const QDate to = QDate(from.year() + int(m_rng.range(1, 10)), from.month(), 1).addDays(-1);
        const qint64 area = p.in + p.ex;
        const QString contractNo = QString::number(m_rng.range(1, 900));
        // A rent of 300 to 1,200 for each hectare; areas are in square metres, so 15,000 at 400
        // gives 600.
        const double rent = double(m_rng.range(300, 1200)) * double(area) / 10000.0;
        // A contract is stored twice under one identifier, once for each party with the two
        // household numbers swapped. The giver's row carries the area in SUPDATA, the taker's in
        // SUPPRIM, and the other column is zero.
        for (int side = 0; side < 2; ++side) {
            const bool giver = side == 0;
            w.clear();
            w.set("IDID", giver ? h.idid : other->idid);
            w.set("IDID2", giver ? other->idid : h.idid);
            w.set(lease ? "ID15A" : "ID15B", id);
            w.set("NUME", giver ? other->name : h.name);
            w.set("NRCON", contractNo);
            w.set("DATACON", signedOn);
            w.set("PER0", from);
            w.set("PER1", to);
            w.set("SUPDATA", giver ? double(area) / 10000.0 : 0.0);
            w.set("SUPPRIM", giver ? 0.0 : double(area) / 10000.0);
            w.set("CATEG", p.categ);
            w.set("BLOCF", p.block);
            w.set("TARLA", p.tarla);
            w.set("NRTARLA", p.tarlaNo);
            w.set("NRPARC", p.parcelNo);
            if (lease) {
                w.set("REDEVENTA", std::round(rent * 100.0) / 100.0);
                w.set("MENTIUNI", QStringLiteral("Plata in natura sau in bani, la alegerea arendatorului."));
            }
            w.append();
        }
        if (lease)
            ++m_sum.leaseContracts;
        else
            ++m_sum.concessionContracts;
        // Leases and concessions add up in square metres. yearlyChapters enters the sum in chapter
        // 3 as land given away.
        leased += area;
    }
    return leased;
}

// The last part takes what is left, so the parts add up to the total exactly. Of 1,000 in three
// parts, draws of 600 and 400 leave nothing and the loop ends early. The same leaf may be drawn
// twice, hence the addition. A total of zero or less changes nothing and takes no draw.
void Generator::spread(Grid& g, int chapter, qint64 total, int maxParts, int col)
{
    const std::vector<int>& leaves = m_chapters[size_t(chapter)].leaves;
    if (total <= 0 || leaves.empty())
        return;
    const int parts = int(m_rng.range(1, maxParts));
    qint64 left = total;
    for (int i = 0; i < parts && left > 0; ++i) {
        const int row = m_rng.pick(leaves);
        const qint64 v = i == parts - 1 ? left : m_rng.range(1, left);
        g.at(row, col) += v;
        left -= v;
    }
}

// Works out one set of grids for the household and writes it for each year; only the animals are
// drawn anew each year. Chapter 2a comes first, because the land chapters after it take their
// areas from its rows.
void Generator::yearlyChapters(const Household& h, const std::vector<Parcel>& ps, qint64 leasedOut)
{
    std::vector<Grid> g;
    for (int c = 0; c < ChapterCount; ++c)
        g.emplace_back(kChapters[c].rows, int(kChapters[c].prefixes.size()));

    // 2a from the parcels, as the recalculation from parcels builds it; the "of which" rows
    // take part of their parent row.
    enum { T, L, A, I, E };
    // The column names above follow the prefixes of Cap2a: total, in the locality, elsewhere, and
    // the inside and outside parts of the land in the locality.
    Grid& a = g[C2a];
    for (const Parcel& p : ps) {
        const int row = cap2aRow(p.categ);
        if (p.inLocality) {
            a.at(row, L) += p.in + p.ex;
            a.at(row, I) += p.in;
            a.at(row, E) += p.ex;
        } else {
            a.at(row, A) += p.in + p.ex;
        }
    }
    // Takes tenths of the parent row in whole square metres. The inside part is limited to the
    // row's own area so that the outside part cannot fall below zero: for a parent with L 1000 and
    // I 900, eight tenths give L 800, I 800 and E 0.
    auto part = [&a](int row, int parent, int tenths) {
        a.at(row, L) = a.at(parent, L) * tenths / 10;
        a.at(row, A) = a.at(parent, A) * tenths / 10;
        a.at(row, I) = std::min(a.at(parent, I), a.at(row, L));
        a.at(row, E) = a.at(row, L) - a.at(row, I);
    };
    part(5, 4, 8);
    part(8, 7, 7);
    part(12, 11, 10);
    for (int row = 1; row <= 18; ++row)
        a.at(row, T) = a.at(row, L) + a.at(row, A);
    // These totals are applied here because the chapter's own rule text is empty. Rows 5, 8 and 12
    // are left out of the sums, as they are already contained in rows 4, 7 and 11.
    a.applyAll(parseRules("10=1+2+3+4+7+9;17=11+13+14+15+16;18=10+17"));

    // 3: row 1 is the agricultural land in the locality, the land given away follows the
    // contracts, row 17 what is left in use.
    Grid& c3 = g[C3];
    c3.at(1, 0) = a.at(10, L);
    if (m_rng.percent(4))
        c3.at(int(m_rng.range(3, 8)), 0) = m_rng.range(1000, 10000);
    // Limited to row 1 so that row 17, what remains in use, cannot become negative.
    c3.at(10, 0) = std::min(leasedOut, c3.at(1, 0));
    c3.apply(m_chapters[C3].rules, 0);

    // 4a: the arable land in the locality by crops, cereals above all.
    const qint64 arable = a.at(1, L);
    {
        // Splits the arable land into at most three crops whose areas add up to it. Six in ten
        // fall in rows 2 to 19. Row 74 is replaced by 73, since the rules take row 74 out of the
        // sum of its block.
        qint64 left = arable;
        const int parts = int(m_rng.range(1, 3));
        for (int i = 0; i < parts && left > 0; ++i) {
            const qint64 v = i == parts - 1 ? left : m_rng.range(1, left);
            int row;
            const int kind = m_rng.weighted({60, 15, 10, 15});
            if (kind == 0) row = int(m_rng.range(2, 19));
            else if (kind == 1) row = int(m_rng.range(21, 26));
            else if (kind == 2) { row = int(m_rng.range(63, 92)); if (row == 74) row = 73; }
            else row = m_rng.pick(m_chapters[C4a].leaves);
            g[C4a].at(row, 0) += v;
            left -= v;
        }
        g[C4a].apply(m_chapters[C4a].rules, 0);
    }
    if (arable > 0 && m_rng.percent(5))
        spread(g[C4a1], C4a1, arable / 3, 2);
    if (m_rng.percent(2))
        spread(g[C4b1], C4b1, m_rng.range(50, 1000) * 100, 2);
    if (m_rng.percent(4))
        spread(g[C4b2], C4b2, m_rng.range(30, 500) * 100, 2);
    // 4c: the family garden of 2a row 9, in hundredths of a square metre.
    const qint64 gardenM2 = std::min<qint64>(a.at(9, L), 1500);
    if (gardenM2 > 0) {
        // A garden of 800 m2 makes 80,000 units. If a quarter goes to potatoes, 20,000 land in one
        // of rows 25 to 27 and the remaining 60,000 are split among the vegetable rows.
        const qint64 total = gardenM2 * 100;
        const qint64 potatoes = m_rng.percent(20) ? total / 4 : 0;
        if (potatoes > 0)
            g[C4c].at(int(m_rng.range(25, 27)), 0) = potatoes;
        // The leaves within 2 to 23 leave out row 7, an "of which" row of row 6 that the chapter's
        // sum takes off again.
        std::vector<int> vegetables;
        for (int r : m_chapters[C4c].leaves)
            if (r >= 2 && r <= 23)
                vegetables.push_back(r);
        qint64 left = total - potatoes;
        const int parts = int(m_rng.range(1, 5));
        for (int i = 0; i < parts && left > 0; ++i) {
            const qint64 v = i == parts - 1 ? left : m_rng.range(1, left);
            g[C4c].at(m_rng.pick(vegetables), 0) += v;
            left -= v;
        }
    }
    // 5a: scattered fruit trees.
    if (h.type == 1 && m_rng.percent(45)) {
        for (int i = 0, k = int(m_rng.range(1, 4)); i < k; ++i) {
            const int row = int(m_rng.range(2, 14));
            g[C5a].at(row, 0) += m_rng.range(1, 15);
            g[C5a].at(row, 1) += m_rng.range(0, 4);
        }
    }
    // 5b: orchards of 2a row 7, one tree on 25 to 40 m2; 5d: vineyards of row 4.
    if (a.at(7, L) > 0) {
        // Only the area column is spread; the number of trees is then worked out for each row that
        // received land. 3,000 m2 at 30 m2 a tree gives 100 trees, and a small plot still gets
        // one.
        spread(g[C5b], C5b, a.at(7, L), 2, 0);
        for (int row : m_chapters[C5b].leaves)
            if (g[C5b].at(row, 0) > 0)
                g[C5b].at(row, 1) = std::max<qint64>(1, g[C5b].at(row, 0) / m_rng.range(25, 40));
    }
    if (m_rng.percent(2))
        spread(g[C5c], C5c, m_rng.range(200, 3000), 2);
    if (a.at(4, L) > 0)
        spread(g[C5d], C5d, a.at(4, L), 2);
    // 6: irrigated part of the arable land.
    if (arable > 0 && m_rng.percent(3))
        spread(g[C6], C6, arable / 2, 2);
    // 9: machines.
    if (m_rng.percent(h.type == 3 ? 90 : 25))
        for (int i = 0, k = int(m_rng.range(1, 3)); i < k; ++i)
            g[C9].at(int(m_rng.range(1, 61)), 0) += h.type == 3 ? m_rng.range(1, 6) : 1;
    // 10a, 10b: fertilisers on part of the arable land; hundredths of a hectare, thousandths
    // of a kilogram (100 to 250 kg a hectare).
    if (arable > 0 && m_rng.percent(30)) {
        // Square metres divided by 100 give hundredths of a hectare. 15,000 m2 becomes 150, and
        // with a factor of 10 the quantity is 150,000 thousandths, or 150 kg on 1.5 ha, which is
        // 100 kg a hectare.
        const qint64 ha100 = std::max<qint64>(1, arable / 100);
        for (int row : {2, 3}) {
            if (row == 3 && !m_rng.percent(50))
                continue;
            g[C10a].at(row, 0) = ha100;
            g[C10a].at(row, 1) = arable * m_rng.range(10, 25);
        }
        if (m_rng.percent(60)) {
            const int row = int(m_rng.range(3, 14));
            Grid& b = g[C10b];
            // Each pass fills one pair of columns, area and quantity, starting at columns 2, 4 and
            // 6. The first pair is always filled, the other two half the time.
            for (int k = 0; k < 3; ++k) {
                if (k > 0 && !m_rng.percent(50))
                    continue;
                b.at(row, 2 + 2 * k) = ha100;
                b.at(row, 3 + 2 * k) = arable * m_rng.range(5, 12);
            }
            // Columns 0 and 1 hold the totals across the three pairs. They must be set before the
            // rules below add up the rows in each column.
            b.at(row, 0) = b.at(row, 2) + b.at(row, 4) + b.at(row, 6);
            b.at(row, 1) = b.at(row, 3) + b.at(row, 5) + b.at(row, 7);
        }
    }
    // Chapters 2a, 3 and 4a have had their totals already, chapter 7 gets them in animals(), and
    // chapters 8 and 9 have no rules.
    for (int c : {C4a1, C4b1, C4b2, C4c, C5a, C5b, C5c, C5d, C6, C10a, C10b})
        g[size_t(c)].applyAll(m_chapters[size_t(c)].rules);

    const bool keepsAnimals = h.type != 4 && m_rng.percent(h.type == 3 ? 40 : 60);
    // A grid without rows tells writeYearly to write zeros in every value column.
    const Grid empty(0, 0);
    for (int y = kFirstYear; y < kFirstYear + kYearCount; ++y) {
        const bool listed = y >= h.firstYear;
        if (keepsAnimals) {
            // Both grids are emptied before each year's draw, since animals() adds to what it
            // finds in chapter 7.
            g[C7].clear();
            g[C8].clear();
            animals(g[C7], g[C8]);
        }
        for (int c = 0; c < ChapterCount; ++c) {
            if (listed)
                writeYearly(c, h, y, g[size_t(c)]);
            else
                writeYearly(c, h, y, empty);  // the zero record of a household not yet listed
        }
    }
}

void Generator::animals(Grid& c7, Grid& c8)
{
    // 7: heads at the start of each semester.
    const std::vector<int>& leaves = m_chapters[C7].leaves;
    for (int i = 0, k = int(m_rng.range(1, 5)); i < k; ++i) {
        const int row = m_rng.pick(leaves);
        // In 15 percent of the draws the number of heads is tenfold, which gives a few larger
        // herds.
        const qint64 many = m_rng.percent(15) ? 10 : 1;
        c7.at(row, 0) += m_rng.range(1, 8) * many;
        c7.at(row, 1) += std::max<qint64>(0, c7.at(row, 0) + m_rng.range(-2, 3));
    }
    // The chapter's limits and totals are applied to each semester by itself, after the draws.
    c7.apply(m_chapters[C7].rules, 0);
    c7.apply(m_chapters[C7].rules, 1);
    // 8: stock movements of a few species; semester II starts where semester I ended. Cows
    // come with the bovines they are part of.
    for (int i = 0, k = int(m_rng.range(0, 2)); i < k; ++i) {
        const size_t pick = size_t(m_rng.range(0, qint64(kStockBlocks.size()) - 1));
        const qint64 start = m_rng.range(1, 12);
        // Cows bring their bovine block along with a start that is 0 to 3 higher, so the part does
        // not exceed the whole at the outset.
        if (pick == 1) {
            stockBlock(c8, kStockBlocks[0], start + m_rng.range(0, 3));
            stockBlock(c8, kStockBlocks[1], start);
        } else {
            stockBlock(c8, kStockBlocks[pick], start);
        }
    }
    // Cows are part of the bovines: at the start of semester I, and in semester II, whose
    // starts are semester I's ends (more bovines came in where needed).
    const qint64 short0 = c8.at(10, 0) - c8.at(1, 0);
    if (short0 > 0)
        for (const auto& [row, col] : {std::pair{1, 0}, {9, 0}, {1, 1}, {9, 1}})
            c8.at(row, col) += short0;
    const qint64 short1 = c8.at(17, 0) - c8.at(9, 0);
    if (short1 > 0) {
        // The missing animals enter through row 2 in semester I. Its end and both ends of semester
        // II rise by the same number, so start plus entries less exits still equals the end.
        c8.at(2, 0) += short1;
        c8.at(9, 0) += short1;
        c8.at(1, 1) += short1;
        c8.at(9, 1) += short1;
    }
}

void Generator::stockBlock(Grid& c8, const StockBlock& b, qint64 start)
{
    // A species drawn twice starts over.
    for (int col = 0; col < 2; ++col) {
        // A second draw may choose other entry and exit rows, so those of the first must be
        // zeroed. Start and end are overwritten below in any case.
        for (int row : b.in)
            c8.at(row, col) = 0;
        for (int row : b.out)
            c8.at(row, col) = 0;
    }
    c8.at(b.start, 0) = start;
    for (int col = 0; col < 2; ++col) {
        if (col == 1)
            c8.at(b.start, 1) = c8.at(b.end, 0);
        qint64 stock = c8.at(b.start, col);
        const int in = m_rng.pick(b.in);
        c8.at(in, col) = m_rng.range(0, 4);
        stock += c8.at(in, col);
        const int out = m_rng.pick(b.out);
        // At most the animals present can leave, so the stock never falls below zero.
        c8.at(out, col) = m_rng.range(0, stock);
        stock -= c8.at(out, col);
        c8.at(b.end, col) = stock;
    }
}

// Writes one chapter record for one year. An empty grid stands for zeros, and the value columns
// are set explicitly so that they hold 0 rather than null.
void Generator::writeYearly(int chapter, const Household& h, int year, const Grid& g)
{
    Writer& w = *m_yearly[size_t(chapter)];
    const std::vector<int>& idx = m_fieldIndex[size_t(chapter)];
    const ChapterDef& d = kChapters[chapter];
    const int cols = int(d.prefixes.size());
    w.clear();
    // The first two fields of each chapter table are taken to be IDID and ANUL, by position and
    // not by name.
    w.setAt(0, h.idid);
    w.setAt(1, year);
    for (int row = 1; row <= d.rows; ++row)
        for (int c = 0; c < cols; ++c)
            w.setAt(idx[size_t((row - 1) * cols + c)], g.rows() ? g.at(row, c) : qint64(0));
    w.append();
}

void Generator::buildings(const Household& h)
{
    // Buildings occur in half of the institutions, 40 percent of the companies and 75 percent of
    // the others.
    if (h.type == 4 ? !m_rng.percent(50) : (h.type == 3 ? !m_rng.percent(40) : !m_rng.percent(75)))
        return;
    const int count = h.type == 1 ? int(m_rng.range(1, 3)) : 1;
    for (int b = 0; b < count; ++b) {
        // The first building is a dwelling except at a company. Dwellings take their code from the
        // first four kinds and end in "a.", as in "A.1.a."; the others take the last four kinds
        // and end in "i." or "k.".
        const bool dwelling = b == 0 && h.type != 3;
        const char* kinds[] = {"A.1.", "A.2.", "B.1.", "B.2.", "C.1.", "C.2.", "D.1.", "D.2."};
        const QString code = QLatin1String(kinds[dwelling ? m_rng.range(0, 3) : m_rng.range(4, 7)])
                             + (dwelling ? QStringLiteral("a.") : QLatin1String(m_rng.percent(50) ? "i." : "k."));
        const int built = int(m_rng.range(1950, 2018));
        // A year of completion nobody wrote down: blank, or 0 as older builds stored it.
        const bool noYear = m_rare.percent(6);
        // Drawn even when the year is known, so the rare stream advances equally for each
        // building.
        const QVariant blankYear = m_rare.percent(50) ? QVariant() : QVariant(0);
        const double area = double(m_rng.range(dwelling ? 4000 : 1000, dwelling ? 16000 : 6000)) / 100.0;
        m_cap11->clear();
        m_cap11->set("IDID", h.idid);
        m_cap11->set("ADRESA", h.locality + QStringLiteral(", ") + m_street);
        m_cap11->set("ZONA", QString(QChar(u'A' + int(m_rng.range(0, 3)))));
        // Buildings are numbered 1, 4, 7. The file name of a photo uses the same number.
        m_cap11->set("RAND", 1 + 3 * b);
        const char* areaCol[] = {"SUPRAF1", "SUPRAF2", "SUPRAF3", "SUPRAF4", "SUPRAF5"};
        const char* typeCol[] = {"TIP1", "TIP2", "TIP3", "TIP4", "TIP5"};
        const char* yearCol[] = {"ANULT1", "ANULT2", "ANULT3", "ANULT4", "ANULT5"};
        // One record holds all the years side by side, a set of columns for each. The name arrays
        // have five entries, so kYearCount must not exceed five.
        for (int slot = 0; slot < kYearCount; ++slot) {
            const int year = kFirstYear + slot;
            // A slot is filled from the year of entry or of construction, whichever is later;
            // earlier slots get zero area, an empty code and year 0.
            const bool recorded = year >= h.firstYear && year >= built;
            m_cap11->set(areaCol[slot], recorded ? area : 0.0);
            m_cap11->set(typeCol[slot], recorded ? code : QString());
            m_cap11->set(yearCol[slot], recorded ? (noYear ? blankYear : QVariant(built)) : QVariant(0));
        }
        if (m_rng.percent(10))
            m_cap11->set("DET", QStringLiteral("Construita cu autorizatie"));
        if (m_rng.percent(5))
            m_cap11->set("FISIER", QStringLiteral("C:\\Poze\\Cladiri\\%1_%2.jpg").arg(h.idid).arg(1 + 3 * b));
        m_cap11->append();
        ++m_sum.buildings;
    }
}

void Generator::recordsOf12to16(const Household& h, const std::vector<Person>& people)
{
    if (h.type <= 2 && m_rng.percent(3)) {
        m_cap12->clear();
        m_cap12->set("IDID", h.idid);
        m_cap12->set("ID12", ++m_id12);
        m_cap12->set("AVIZNR", QString::number(m_rng.range(1, 500)));
        // The later dates are counted from the approval, seven and ten days after it, so they
        // follow in a sensible order.
        const QDate d = dateIn(2015, 2019);
        m_cap12->set("AVIZDATA", d);
        const char* prod[] = {"PROD1", "PROD2", "PROD3", "PROD4"};
        for (int i = 0, k = int(m_rng.range(1, 4)); i < k; ++i)
            m_cap12->set(prod[i], m_rng.pick(kProducts));
        m_cap12->set("ATESTNR", QString::number(m_rng.range(1, 500)));
        m_cap12->set("ATESTDATA", d.addDays(7));
        m_cap12->set("CARSERIA", QStringLiteral("PH"));
        m_cap12->set("CARNR", QString::number(m_rng.range(1000, 99999)));
        m_cap12->set("CARDATA", d.addDays(10));
        m_cap12->append();
        ++m_sum.producerCertificates;
    }
    if (!people.empty() && m_rng.percent(2)) {
        // The deceased shares the head's surname and is made up for this record alone; the
        // household's member rows do not list them.
        const Person dead = person(1920, 1950, m_rng.percent(50), 4, people.front().surname);
        m_cap13->clear();
        m_cap13->set("IDID", h.idid);
        m_cap13->set("ID13", ++m_id13);
        m_cap13->set("NUMED", personName(dead));
        m_cap13->set("DATAD", dateIn(2014, 2019));
        m_cap13->set("NUMES", personName(people.front()));
        m_cap13->set("LOCS", h.locality);
        m_cap13->set("STRNR", m_street);
        m_cap13->set("NRINREG", QString::number(m_rng.range(1, 3000)));
        m_cap13->set("DATAINREG", dateIn(2015, 2019));
        m_cap13->set("SPN", QStringLiteral("BIROUL NOTARIAL ") + m_rng.pick(kSurnames));
        m_cap13->append();
        ++m_sum.successions;
    }
    if (m_rng.percent(1)) {
        m_cap14->clear();
        m_cap14->set("IDID", h.idid);
        m_cap14->set("ID14", ++m_id14);
        m_cap14->set("NRO", QString::number(m_rng.range(1, 200)));
        const QDate d = dateIn(2015, 2019);
        m_cap14->set("DATAO", d);
        m_cap14->set("SUPRAF", double(m_rng.range(1000, 50000)) / 10000.0);
        m_cap14->set("CARTE", QString::number(m_rng.range(20000, 29999)));
        m_cap14->set("NRAVIZ", QString::number(m_rng.range(1, 200)));
        m_cap14->set("DATAAVIZ", d.addDays(30));
        m_cap14->set("NRADEV", QString::number(m_rng.range(1, 200)));
        m_cap14->set("DATAADEV", d.addDays(45));
        m_cap14->set("NUMEC", personName(person(1950, 1990, true, 1)));
        m_cap14->set("PRET", double(m_rng.range(100000, 5000000)) / 100.0);
        m_cap14->append();
        ++m_sum.preemptions;
    }
    if (m_rng.percent(5)) {
        // A mention is one text kept in pieces of 120 characters.
        QString text;
        for (int i = 0, k = int(m_rng.range(1, 3)); i < k; ++i)
            text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + m_rng.pick(kMentions);
        int rand = 0;
        // A text of 200 characters becomes two rows, number 1 with 120 characters and number 2
        // with 80.
        for (int at = 0; at < text.size(); at += 120) {
            m_cap16->clear();
            m_cap16->set("IDID", h.idid);
            m_cap16->set("RAND", ++rand);
            m_cap16->set("OBS", text.mid(at, 120));
            m_cap16->append();
            ++m_sum.mentionRows;
        }
    }
}

void Generator::writeCertificateModels()
{
    // Each type's model beside its row, as the certificate form leaves them: the carried
    // paying-agency models, and the town hall's own type made from the generic model.
    const auto fail = [](const QString& file) {
        throw std::runtime_error("cannot write the certificate model " + file.toStdString());
    };
    const char* carried[] = {"APIA", "APIAPJ"};
    for (int i = 0; i < 2; ++i) {
        // The file number is the IDADEV under which run() entered the type, so the order of the
        // names must match the order of those rows.
        const QString file = ::certificates::TypeModelFile(m_dir, QString::number(i + 1));
        if (!::certificates::SaveCarriedModel(QLatin1String(carried[i]), file))
            fail(file);
    }
    TownHall hall;
    hall.County = kCountyIndex;
    hall.Kind = 0;
    hall.Commune = QLatin1String(kCommune);
    const QString generic = m_dir + QStringLiteral("/AdvGen.rtf");
    const QString own = ::certificates::TypeModelFile(m_dir, QStringLiteral("3"));
    // The generic model is written to the folder as a working file, and the own type is built from
    // it only if that succeeded.
    const bool made = ::certificates::SaveCarriedModel(QStringLiteral("ADV"), generic)
                      && ::certificates::MakeTypeModel(generic, own, hall, 0, {1, 2, 4});
    // Removed before the result is looked at, so the working file does not stay behind when the
    // step fails.
    QFile::remove(generic);
    if (!made)
        fail(own);
}

void Generator::certificates(const Household& h)
{
    if (!m_rng.percent(12))
        return;
    for (int i = 0, k = int(m_rng.range(1, 2)); i < k; ++i) {
        // A company always gets type 2. The others get type 1 in 80 percent of cases and type 3
        // otherwise.
        const int type = h.type == 3 ? 2 : (m_rng.percent(80) ? 1 : 3);
        // Indexed by the type, hence the empty first entry. The texts repeat those of the type
        // rows written in run(), so a change must be made in both places.
        const char* names[] = {"", "A.P.I.A. - 2019", "A.P.I.A.-P.J.-2019", "Adeverinta de rol"};
        m_adevElib->clear();
        m_adevElib->set("IDADEVEL", ++m_idAdevEl);
        m_adevElib->set("IDADEV", type);
        m_adevElib->set("IDID", h.idid);
        // Not before the household's entry, and not before 2016.
        m_adevElib->set("DATAA", dateIn(std::max(h.firstYear, 2016), 2019));
        m_adevElib->set("NRA", ++m_nra);
        m_adevElib->set("BENEF", h.name);
        m_adevElib->set("TIPADEV", QLatin1String(names[type]));
        m_adevElib->set("SERVESTE", type == 3 ? QStringLiteral("Banca") : QStringLiteral("A.P.I.A."));
        m_adevElib->append();
        ++m_sum.issuedCertificates;
    }
}

// Sorts by date, with lines of the same day staying in the order they were made, and writes the
// newest ones. It must run after the last household, since each may add a line.
void Generator::writeLog()
{
    // The start-up keeps the last 8000 entries; older ones are gone, their numbers with them.
    std::stable_sort(m_logLines.begin(), m_logLines.end(),
                     [](const LogLine& x, const LogLine& y) { return x.date < y.date; });
    // Of 10,000 lines the last 7,999 are kept, so the first entry written has number 2002 and the
    // last 10000.
    const size_t kept = std::min<size_t>(m_logLines.size(), 7999);
    const size_t first = m_logLines.size() - kept;
    for (size_t i = first; i < m_logLines.size(); ++i) {
        m_log->clear();
        m_log->set("IDLOG", qlonglong(i + 1));
        m_log->set("DATAL", m_logLines[i].date);
        m_log->set("ORA", QTime(8, 0).addSecs(int(m_rng.range(0, 8 * 3600))).toString(QStringLiteral("HH:mm:ss")));
        m_log->set("ACTIUNE", m_logLines[i].text.left(120));
        m_log->set("UTILIZATOR", QStringLiteral("PRIMARIE/ADMIN"));
        m_log->append();
    }
    m_sum.logEntries = int(kept);
    // Counts the dropped lines too, so the next entry continues the numbering.
    m_logIdMax = qint64(m_logLines.size());
}

// Runs after everything else, because the counters need the final identifiers and the names come
// from the run.
void Generator::writeSettings(FolderRoles& roles)
{
    roles.WriteSetting(QStringLiteral("CONST"), QStringLiteral("COMUNA"), QLatin1String(kCommune));
    roles.WriteSettingNumber(QStringLiteral("CONST"), QStringLiteral("JUDET"), kCountyIndex);
    roles.WriteSettingNumber(QStringLiteral("CONST"), QStringLiteral("TIPLOC"), 0);
    roles.WriteSetting(QStringLiteral("CONST"), QStringLiteral("SIRUTA"), m_communeSiruta);
    roles.WriteSetting(QStringLiteral("CONST"), QStringLiteral("CFE"), QStringLiteral("2845987"));
    roles.WriteSetting(QStringLiteral("CONST"), QStringLiteral("PRIMAR"), m_mayor);
    roles.WriteSetting(QStringLiteral("CONST"), QStringLiteral("SECRETAR"), m_secretary);
    // The year is stored as a position counted from zero, here that of the last year.
    roles.WriteSettingNumber(QStringLiteral("CONST"), QStringLiteral("ANUL"), kYearCount - 1);
    // Packed and verified today, as after a start of the program: no pack at the next start
    // and no reminder to verify.
    const QDate epoch(1899, 12, 30);
    const qint64 today = epoch.daysTo(QDate::currentDate());
    // The day count is divided by seven in whole numbers, so day 45000 falls in week 6428.
    roles.WriteSettingNumber(QStringLiteral("CONST"), QStringLiteral("LASTPACK"), double(today / 7));
    roles.WriteSettingNumber(QStringLiteral("CONST"), QStringLiteral("LASTCHECK"), double(today));
    // The tables are in this build's layout.
    roles.WriteSettingNumber(QStringLiteral("INDEX"), QStringLiteral("Versiune"), 198);
    // Every counter one above the largest identifier of its table.
    roles.SetId(QStringLiteral("IDVOL"), m_sum.volumes + 1);
    roles.SetId(QStringLiteral("IDID"), m_sum.households + 1);
    // Fixed, as run() enters exactly three certificate types.
    roles.SetId(QStringLiteral("IDADEV"), 4);
    roles.SetId(QStringLiteral("IDADEVEL"), m_idAdevEl + 1);
    roles.SetId(QStringLiteral("ID15A"), m_id15a + 1);
    roles.SetId(QStringLiteral("ID15B"), m_id15b + 1);
    roles.SetId(QStringLiteral("ID12"), m_id12 + 1);
    roles.SetId(QStringLiteral("ID13"), m_id13 + 1);
    roles.SetId(QStringLiteral("ID14"), m_id14 + 1);
    roles.SetId(QStringLiteral("IDLOG"), m_logIdMax + 1);
    roles.SetId(QStringLiteral("NRADEV"), m_nra + 1);
}

} // namespace

// Reads the carried list anew and returns the villages in its order. It throws when the commune is
// not found there.
QStringList localityNames()
{
    QStringList out;
    for (const Locality& l : communeLocalities())
        out << l.name;
    return out;
}

// The Generator refers to the options without copying them, which works because it lives no longer
// than this call. progress may be empty. Errors reach the caller as exceptions.
Summary generateRegister(const Options& options, const std::function<void(int, int)>& progress)
{
    Generator g(options);
    return g.run(progress);
}

} // namespace reggen
