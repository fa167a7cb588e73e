/*
 * Turns the stored chapters of one household into the wording and marker values that fill a
 * certificate model. The chapter methods query the Cap*.dbf tables of the data folder, wrap the
 * rows in Record, and either return a Romanian sentence, add marker pairs to the RTF replacer, or
 * do both. YearlyIncome is shared between them: Cap2aText resets it and adds the land income, and
 * AnimalChapterText adds the animals for chapter 7, so Cap2aText has to run first.
 * PrepareApiaModel works on the model file itself, giving it one table row per parcel, so it
 * belongs before the markers are replaced.
 */
#include "documents/certificates/chaptertexts.h"

#include "core/constants.h"
#include "documents/certificates/incomenorms.h"
#include "platform/ui/numericedit.h"
#include "core/routines.h"
#include "core/rowtitles.h"
#include "core/templates/rtfreplace.h"
#include "platform/sql/sql.h"

#include <QFile>
#include <QHash>

namespace certificates {

// Static, so one assignment serves all ChapterTexts objects. While it is unset Cap11Text counts no
// building as a dwelling, and [CASA1] then reads "nu detine".
std::function<bool(const QString&)> ChapterTexts::IsDwelling;

namespace {

using R = TForm1Routines;

// One record's fields by upper-case name; a missing record reads as zero everywhere.
class Record {
public:
    Record() = default;
    // Names are stored in upper case and each getter upper-cases its argument, so lookups ignore
    // the case of the column names. The loop stops at the shorter of the two lists.
    Record(const sql::Row& row, const std::vector<sql::FieldInfo>& fields)
    {
        for (size_t i = 0; i < fields.size() && i < row.size(); ++i)
            m_values.insert(fields[i].name.toUpper(), row[i]);
    }
    // A default Record and a row without columns both count as missing. Callers that must tell "no
    // record" from "a record of zeros" have to ask here, since num() gives 0 for both.
    bool exists() const { return !m_values.isEmpty(); }
    // Reads through double and rounds to the nearest whole number, so a stored 1499.9999 becomes
    // 1500 and not 1499. A null, absent or non-numeric value gives 0.
    qint64 num(const QString& name) const { return qRound64(m_values.value(name.toUpper()).toDouble()); }
    double real(const QString& name) const { return m_values.value(name.toUpper()).toDouble(); }
    qint64 num(const char* prefix, int n) const { return num(QLatin1String(prefix) + QString::number(n)); }
    // Trimmed for printing and for emptiness tests; raw() keeps the blanks for values where they
    // matter, as the building type in Cap11Text.
    QString text(const QString& name) const { return raw(name).trimmed(); }
    QString raw(const QString& name) const { return m_values.value(name.toUpper()).toString(); }
    QString date(const QString& name) const
    {
        // The first ten characters are the date part of an ISO date or date-time:
        // "2019-03-05T00:00:00" gives "05.03.2019". A value that does not parse gives an empty
        // string, so no bogus date is printed.
        const QDate d = QDate::fromString(m_values.value(name.toUpper()).toString().left(10), Qt::ISODate);
        return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
    }
    QDate rawDate(const QString& name) const
    {
        return QDate::fromString(m_values.value(name.toUpper()).toString().left(10), Qt::ISODate);
    }

private:
    QHash<QString, QVariant> m_values;
};

// Runs the query with bound parameters and pairs each row with the column list that the same
// select call fills in. No match gives an empty vector.
std::vector<Record> records(const QString& sqlText, const QVariantList& params)
{
    std::vector<sql::FieldInfo> fields;
    const auto rows = sql::Database::instance().select(sqlText, params, &fields);
    std::vector<Record> out;
    out.reserve(rows.size());
    for (const auto& r : rows)
        out.emplace_back(r, fields);
    return out;
}

// Cuts at the first occurrence of the token and drops the token as well; a text without it comes
// back unchanged.
QString cutBefore(QString text, const QString& token, Qt::CaseSensitivity cs)
{
    const int i = text.indexOf(token, 0, cs);
    if (i >= 0)
        text.truncate(i);
    return text;
}

// The caption cut before its " COD" and " CAP." references.
QString cutRefs(const QString& caption)
{
    // The inner cut already removes everything after " COD", so "Grau COD 12 CAP. 3" ends as
    // "Grau". The outer cut matters for captions where " CAP." stands first or alone.
    return cutBefore(cutBefore(caption, QStringLiteral(" COD"), Qt::CaseInsensitive), QStringLiteral(" CAP."),
                     Qt::CaseInsensitive);
}

// A certificate writes every decimal number with the Romanian comma, so that one document
// never shows two separators; dates keep their dots.
QString comma(QString s)
{
    // Replaces the first dot only, which is enough for a single number. Do not pass it a date or a
    // sentence: only its first dot would change.
    const int i = s.indexOf(QLatin1Char('.'));
    if (i >= 0)
        s[i] = QLatin1Char(',');
    return s;
}
QString areaText(qint64 m2, const QString& fallback) { return comma(R::AreaText(m2, fallback)); }
QString area(qint64 m2) { return areaText(m2, QStringLiteral("nu detine")); }
QString weight(qint64 g) { return R::WeightText(g, QStringLiteral("nespecificata")); }
// QString::number formats in the C locale without thousands separators, so the one dot present is
// the decimal one that comma() turns.
QString fixed(double v, int decimals) { return comma(QString::number(v, 'f', decimals)); }
// Takes square metres and prints hectares with two decimals: 12345 gives "1,23". Anything under 50
// square metres prints as "0,00".
QString ha(qint64 m2) { return fixed(double(m2) / 10000.0, 2); }
// Builds the key under which the row count and row captions of a chapter are looked up, for
// example "Cap2AS" for code "2A".
QString grid(const QString& code) { return QStringLiteral("Cap") + code + QStringLiteral("S"); }

// Joins act, number and issue date, for example "Contract nr.12/05.03.2001". Without an act name
// the result is empty even if a number or date is stored, and callers use that emptiness to leave
// the part out.
QString propertyAct(const Record& p)
{
    if (p.text(QStringLiteral("ACT")).isEmpty())
        return {};
    QString act = p.text(QStringLiteral("ACT")) + QLatin1Char(' ');
    if (!p.text(QStringLiteral("NRACT")).isEmpty())
        act += QStringLiteral("nr.") + p.text(QStringLiteral("NRACT"));
    const QDate d = p.rawDate(QStringLiteral("DATAELIB"));
    // Only dates after 1 January 1950 are printed; an earlier or unreadable one is dropped while
    // the act and its number stay.
    if (d.isValid() && d > QDate(1950, 1, 1))
        act += QLatin1Char('/') + d.toString(QStringLiteral("dd.MM.yyyy"));
    return act.trimmed();
}

// The order must match the values array in Cap2bText, which is paired with this one by index.
// Adding a marker means extending both arrays and the loop bound of 11.
const char* const kParcelMarkers[] = {".H", ".A", ".C", ".B", ".CD", ".P", ".T", ".N", ".ACT", ".I", ".E"};

} // namespace

// Copies the numbers out of the window once, so later edits there do not reach a certificate
// already being built. The indexes shift by one: TI1 lands in TI[0] and A6 in A[5].
IncomeNorms IncomeNorms::FromWindow(const TVenituriF& Norms)
{
    IncomeNorms n;
    const TNumericF* ti[] = {Norms.TI1, Norms.TI2, Norms.TI3, Norms.TI4, Norms.TI5};
    const TNumericF* te[] = {Norms.TE1, Norms.TE2, Norms.TE3, Norms.TE4, Norms.TE5};
    const TNumericF* a[] = {Norms.A1, Norms.A2, Norms.A3, Norms.A4, Norms.A5, Norms.A6};
    for (int i = 0; i < 5; ++i) {
        n.TI[i] = ti[i]->Value();
        n.TE[i] = te[i]->Value();
    }
    for (int i = 0; i < 6; ++i)
        n.A[i] = a[i]->Value();
    return n;
}

ChapterTexts::ChapterTexts(TRTFReplace& Rtf, const QString& DataDir, qint64 HouseholdId, int Year, int YearColumn,
                           QDate Today, const IncomeNorms& Norms)
    : m_rtf(Rtf), m_dataDir(DataDir), m_id(HouseholdId), m_year(Year), m_yearColumn(YearColumn), m_today(Today),
      m_norms(Norms)
{
}

QString ChapterTexts::CategoryName(qint64 Code)
{
    // A code outside 1..count() gives an empty name. A parcel or contract without a category reads
    // as code 0 and so prints nothing instead of indexing outside the list.
    return (Code >= 1 && Code <= LandCategoryNames.count()) ? LandCategoryNames[int(Code)] : QString();
}

QString ChapterTexts::table(const QString& Code) const
{
    return sql::quotedTable(m_dataDir + QStringLiteral("/Cap") + Code + QStringLiteral(".dbf"));
}

QString ChapterTexts::semester() const
{
    // The half-year comes from the month of the date given to the constructor, not from m_year: 30
    // June selects the SEMI columns, 1 July the SEMII ones.
    return m_today.month() <= 6 ? QStringLiteral("SEMI") : QStringLiteral("SEMII");
}

namespace {
Record yearly(const QString& tbl, qint64 id, int year)
{
    // The yearly chapters are read as one record per household and year. If the query returns
    // more, the first is used, and no order is set; if it returns none, an empty Record reads as
    // zeros.
    auto r = records(QStringLiteral("SELECT * FROM ") + tbl + QStringLiteral(" WHERE IDID=? AND ANUL=?"), {id, year});
    return r.empty() ? Record() : r.front();
}
} // namespace

QString ChapterTexts::Cap2aText(const QString& Code)
{
    // Reset before the early return, so a household without a land record starts the income at 0
    // and keeps nothing from an earlier call. It also erases any animal income already added,
    // hence the order of the calls.
    YearlyIncome = 0;
    const Record r = yearly(table(Code), m_id, m_year);
    if (!r.exists())
        return QStringLiteral(" - nu detine.");
    QString text;
    const int rows = chapters::ChapterRowCount(grid(Code));
    for (int k = 0; k < rows; ++k) {
        const int n = k + 1;
        // The LOC column alone decides whether a row is listed; INTRA and EXTRA only supply the
        // split printed after it.
        if (r.num("LOC", n) <= 0)
            continue;
        QString caption = chapters::ChapterRowTitle(grid(Code), k);
        caption = R::CapitalizeFirst(cutBefore(cutBefore(caption, QStringLiteral("("), Qt::CaseSensitive),
                                               QStringLiteral(" cod"), Qt::CaseSensitive));
        text += caption + QStringLiteral(": ") + area(r.num("LOC", n)) + QStringLiteral(", din care:");
        // Row 14 prints its split as plain square metres, matching the "mp constructii" figure
        // taken from the same row further down. The other rows go through area().
        if (n == 14)
            text += QStringLiteral(" intravilan ") + QString::number(r.num("INTRA", n)) + QStringLiteral(" mp")
                    + QStringLiteral(" si extravilan ") + QString::number(r.num("EXTRA", n)) + QStringLiteral(" mp");
        else
            text += QStringLiteral(" intravilan ") + area(r.num("INTRA", n)) + QStringLiteral(" si extravilan ")
                    + area(r.num("EXTRA", n));
        text += QStringLiteral("; ");
    }
    // Pairs these rows with the norms by position: row 1 uses TI[0] and TE[0], row 11 uses TI[4]
    // and TE[4]. The norms are per hectare, so 5000 square metres intravilan at a norm of 1000 add
    // 0.5 * 1000 = 500.
    const int incomeRows[] = {1, 3, 5, 8, 11};
    for (int i = 0; i < 5; ++i)
        YearlyIncome += double(r.num("INTRA", incomeRows[i])) / 10000.0 * m_norms.TI[i]
                        + double(r.num("EXTRA", incomeRows[i])) / 10000.0 * m_norms.TE[i];
    const QString intra = ha(r.num("INTRA", 18)) + QStringLiteral(" ha intravilan, din care ")
                          + QString::number(r.num("INTRA", 14)) + QStringLiteral(" mp constructii");
    m_rtf.AddPair(QStringLiteral("[CAP2AREZUMAT]"),
                  intra + QStringLiteral(", teren extravilan ") + ha(r.num("EXTRA", 18)) + QStringLiteral(" ha."));
    m_rtf.AddPair(QStringLiteral("[CAP2AINTRAV]"), intra);
    // The areas are summed in square metres and rounded once by ha(), so the printed sum does not
    // pile up the rounding of three separate figures.
    m_rtf.AddPair(QStringLiteral("[CAP2A1+2+3]"),
                  ha(r.num("LOC", 1) + r.num("LOC", 2) + r.num("LOC", 3)) + QStringLiteral(" ha"));
    m_rtf.AddPair(QStringLiteral("[CAP2A10]"), ha(r.num("LOC", 10)) + QStringLiteral(" ha"));
    m_rtf.AddPair(QStringLiteral("[CAP2A11]"), ha(r.num("LOC", 11)) + QStringLiteral(" ha"));
    m_rtf.AddPair(QStringLiteral("[CAP2A4+7+9]"),
                  ha(r.num("LOC", 4) + r.num("LOC", 7) + r.num("LOC", 9)) + QStringLiteral(" ha"));
    for (int n : {1, 2, 3, 4, 5, 7, 8, 12})
        m_rtf.AddPair(QStringLiteral("[CAP2AR%1]").arg(n), ha(r.num("TOT", n)) + QStringLiteral(" ha"));
    return text.isEmpty() ? QStringLiteral(" - nu detine.") : text;
}

// Returns RTF bytes, not plain text: each parcel is escaped by RTFText on its own, and the " \par
// " between parcels is added afterwards so that it stays a control word. Do not escape the result
// again.
QByteArray ChapterTexts::Cap2bText()
{
    const auto parcels = records(QStringLiteral("SELECT * FROM ") + table(QStringLiteral("2B"))
                                     + QStringLiteral(" WHERE IDID=? AND ANUL=?"),
                                 {m_id, m_year});
    QByteArray text;
    double total = 0;
    int n = 0;
    for (const Record& p : parcels) {
        ++n;
        QString t = QStringLiteral("Tarlaua ") + p.text(QStringLiteral("TARLA")) + QStringLiteral(" nr.")
                    + p.text(QStringLiteral("NRTARLA")) + QStringLiteral(" Parcela nr.")
                    + p.text(QStringLiteral("NRPARC"));
        if (!p.text(QStringLiteral("NRCAD")).isEmpty())
            t += QStringLiteral("Nr.cadastral: ") + p.text(QStringLiteral("NRCAD")) + QLatin1Char(' ');
        // A physical block of "0" is left out of the sentence like an empty one, yet the marker
        // values and the APIA line below still receive it as stored.
        const QString block = p.text(QStringLiteral("BLOCF"));
        if (!block.isEmpty() && block != QLatin1String("0"))
            t += QStringLiteral("Bloc fizic: ") + block + QLatin1Char(' ');
        const QString category = CategoryName(p.num(QStringLiteral("CATEG")));
        t += QStringLiteral("Categoria: ") + category + QLatin1Char(' ');
        const qint64 in = p.num(QStringLiteral("SUPIN")), ex = p.num(QStringLiteral("SUPEX"));
        if (in > 0)
            t += QStringLiteral("intravilan: ") + area(in) + QLatin1Char(';');
        if (ex > 0)
            t += QStringLiteral("extravilan: ") + area(ex) + QLatin1Char(';');
        const QString act = propertyAct(p);
        if (!act.isEmpty())
            t += QLatin1Char(' ') + act + QLatin1Char(';');
        if (n > 1)
            text += " \\par ";
        text += TRTFReplace::RTFText(t);

        const qint64 m2 = in + ex;
        // Adds up unrounded hectares and rounds only at .TOTAL.: three parcels of 40 square metres
        // each show "0,00 ha" on their own line but total "0,01".
        total += double(m2) / 10000.0;
        QByteArray apia = TRTFReplace::RTFText(QStringLiteral(" BF   ") + block);
        apia += "\\tab ";
        apia += TRTFReplace::RTFText(ha(m2) + QStringLiteral(" ha;  categorie de folosinta: ") + category);
        // Uses the same unnumbered key for each parcel, and AddRTF because the line carries a \tab
        // control word that must not be escaped.
        m_rtf.AddRTF(QStringLiteral("[APIACAP2B]"), apia);
        // The first two values split the area into whole hectares and the rest in ares: 12345
        // square metres give "1" and "23,45". The order follows kParcelMarkers.
        const QString values[] = {QString::number(m2 / 10000),
                                  fixed(double(m2 % 10000) / 100.0, 2),
                                  category,
                                  block,
                                  p.text(QStringLiteral("NRCAD")),
                                  p.text(QStringLiteral("NRPARC")),
                                  p.text(QStringLiteral("TARLA")),
                                  p.text(QStringLiteral("NRTARLA")),
                                  act,
                                  QString::number(in),
                                  QString::number(ex)};
        // The closing dot is part of the key: it keeps ".H1." from matching inside ".H10.".
        for (int i = 0; i < 11; ++i)
            m_rtf.AddPair(QLatin1String(kParcelMarkers[i]) + QString::number(n) + QLatin1Char('.'), values[i]);
    }
    m_rtf.AddPair(QStringLiteral(".TOTAL."), fixed(total, 2));
    // Blanks the markers of unused numbers up to 50 so that they do not show in the finished
    // certificate. With more than 50 parcels the loop does not run, as each number already has its
    // values.
    for (int k = n + 1; k <= 50; ++k)
        for (const char* m : kParcelMarkers)
            m_rtf.AddPair(QLatin1String(m) + QString::number(k) + QLatin1Char('.'), QStringLiteral(" "));
    return n == 0 ? QByteArray(" - nu detine.") : text;
}

// Serves the chapters with one S column per row, stored in square metres. Marker pairs are added
// even without a record, as zeros, while the returned sentence lists only rows above zero.
QString ChapterTexts::AreaChapterText(const QString& Code)
{
    const Record r = yearly(table(Code), m_id, m_year);
    // The upper-case copy is for comparisons and marker names; the table and the captions are
    // still looked up with Code as the caller wrote it.
    const QString code = Code.toUpper();
    const int rows = chapters::ChapterRowCount(grid(Code));
    auto s = [&r](int n) { return r.num("S", n); };
    if (code == QLatin1String("4A")) {
        m_rtf.AddPair(QStringLiteral("[CAP4AR2+10+11+12]"), ha(s(2) + s(10) + s(11) + s(12)));
        for (int n : {2, 3, 9, 10})
            m_rtf.AddPair(QStringLiteral("[CAP4AC%1]").arg(n), ha(s(n)));
    }
    QString text;
    for (int k = 0; k < rows; ++k) {
        const int n = k + 1;
        if (code == QLatin1String("3")) {
            m_rtf.AddPair(QStringLiteral("[CAP3CR%1HA]").arg(n), QString::number(s(n) / 10000));
            // Format 'g' drops trailing zeros, unlike fixed(): 12350 square metres give 1 hectare
            // and "23,5" ares, and 12300 give "23".
            m_rtf.AddPair(QStringLiteral("[CAP3CR%1ARI]").arg(n),
                          comma(QString::number(double(s(n) % 10000) / 100.0, 'g', 15)));
        }
        // These rows get a marker of their own with four decimals, which keeps the single square
        // metre visible: 1234 becomes "0,1234".
        if ((code == QLatin1String("4A") && (n == 11 || n == 12 || n == 39 || n == 62 || n == 97 || n == 98))
            || (code == QLatin1String("5D") && n == 1))
            m_rtf.AddPair(QStringLiteral("[CAP%1C%2]").arg(code).arg(n), fixed(double(s(n)) / 10000.0, 4));
        if (s(n) > 0)
            text += R::CapitalizeFirst(cutRefs(chapters::ChapterRowTitle(grid(Code), k))) + QStringLiteral(": ")
                    + area(s(n)) + QLatin1Char(';');
    }
    return text.isEmpty() ? QStringLiteral(" - nu detine.") : text;
}

QString ChapterTexts::SquareMetreChapterText(const QString& Code)
{
    const Record r = yearly(table(Code), m_id, m_year);
    QString text;
    const int rows = chapters::ChapterRowCount(grid(Code));
    for (int k = 0; k < rows; ++k) {
        const qint64 v = r.num("S", k + 1);
        // S counts hundredths of a square metre here, not whole ones as in AreaChapterText: 12550
        // prints as "125,50 mp".
        if (v > 0)
            text += R::CapitalizeFirst(cutRefs(chapters::ChapterRowTitle(grid(Code), k))) + QStringLiteral(": ")
                    + fixed(double(v) / 100.0, 2) + QStringLiteral(" mp;");
    }
    return text.isEmpty() ? QStringLiteral("- nu detine.") : text;
}

namespace {
// "caption: a, b; " with the two optional parts of a row.
QString pairEntry(const QString& caption, const QString& a, const QString& b, const QString& end)
{
    QString t = caption + QStringLiteral(": ") + a;
    // The comma appears only when both parts are present, so callers pass an empty string for a
    // part that is zero.
    if (!a.isEmpty() && !b.isEmpty())
        t += QStringLiteral(", ");
    return t + b + end;
}
} // namespace

QString ChapterTexts::Cap5aText(const QString& Code)
{
    const Record r = yearly(table(Code), m_id, m_year);
    QString text;
    const int rows = chapters::ChapterRowCount(grid(Code));
    for (int k = 0; k < rows; ++k) {
        const qint64 y = r.num("R", k + 1), t = r.num("T", k + 1);
        // A row is listed when the two counts together are above zero; pairEntry then leaves out
        // the one that is zero.
        if (y + t <= 0)
            continue;
        text += pairEntry(cutRefs(chapters::ChapterRowTitle(grid(Code), k)).trimmed(),
                          y > 0 ? QStringLiteral("pomi pe rod: %1 buc.").arg(y) : QString(),
                          t > 0 ? QStringLiteral("pomi tineri: %1 buc.").arg(t) : QString(), QStringLiteral("; "));
    }
    return text.isEmpty() ? QStringLiteral("- nu detine;") : text;
}

QString ChapterTexts::Cap5bText(const QString& Code)
{
    const Record r = yearly(table(Code), m_id, m_year);
    // Added before the rows are walked, so the marker gets "0,0000" when there is no record for
    // the year.
    m_rtf.AddPair(QStringLiteral("[CAP5BC1HA]"), fixed(double(r.num("S", 1)) / 10000.0, 4));
    QString text;
    const int rows = chapters::ChapterRowCount(grid(Code));
    for (int k = 0; k < rows; ++k) {
        const qint64 s = r.num("S", k + 1), n = r.num("N", k + 1);
        if (s + n <= 0)
            continue;
        text += pairEntry(cutRefs(chapters::ChapterRowTitle(grid(Code), k)).trimmed(),
                          s > 0 ? QStringLiteral("suprafata: ") + area(s) : QString(),
                          n > 0 ? QStringLiteral("nr.pomi: %1 buc.").arg(n) : QString(), QStringLiteral("; "));
    }
    return text.isEmpty() ? QStringLiteral("- nu detine;") : text;
}

namespace {
// Picks the unit by row number, because the rows of an animal chapter mix heads, bee families and
// fish by weight. Inserting or moving a row in the chapter means changing these limits too.
QString animalUnit(bool cap7, int n, qint64 v)
{
    const bool one = v == 1;
    const QString head = one ? QStringLiteral(" cap; ") : QStringLiteral(" capete; ");
    const QString bees = one ? QStringLiteral(" familie; ") : QStringLiteral(" familii; ");
    const QString fish = one ? QStringLiteral(" tona; ") : QStringLiteral(" tone; ");
    if (cap7) {
        if (n <= 77)
            return head;
        if (n == 78)
            return bees;
        // Matches every sixth row: 82, 88, 94, 100, 106, 112 and 118 are counted in thousands of
        // pieces, and the rows between them in tonnes.
        if (n >= 82 && n <= 118 && (n - 82) % 6 == 0)
            return QStringLiteral(" mil.buc.");
        return fish;
    }
    // Outside chapter 7 the limits differ: rows up to 71 are heads, 72 to 79 bee families, and the
    // rest tonnes.
    return n <= 71 ? head : n <= 79 ? bees : fish;
}
} // namespace

QString ChapterTexts::AnimalChapterText(const QString& Code)
{
    const Record r = yearly(table(Code), m_id, m_year);
    const bool cap7 = Code == QLatin1String("7");
    const QString sem = semester();
    // Builds the column name from half-year and row, for example "SEMII41", so all figures below
    // come from the same half of the year.
    auto v = [&](int n) { return r.num(sem + QString::number(n)); };
    QString text;
    const int rows = chapters::ChapterRowCount(grid(Code));
    for (int k = 0; k < rows; ++k) {
        const qint64 value = v(k + 1);
        if (value > 0)
            text += cutBefore(chapters::ChapterRowTitle(grid(Code), k), QStringLiteral(" CAP."), Qt::CaseInsensitive)
                        .trimmed()
                    + QStringLiteral(": ") + QString::number(value) + animalUnit(cap7, k + 1, value);
    }
    if (cap7) {
        // Without a record these markers become empty, while a record holding zero prints "0". The
        // combined marker for rows 30 and 36 prints "0" in both cases.
        for (int n : {1, 41, 56, 68, 78})
            m_rtf.AddPair(QStringLiteral("[CAP7C%1]").arg(n), r.exists() ? QString::number(v(n)) : QString());
        m_rtf.AddPair(QStringLiteral("[CAP7C30+36]"), QString::number(v(30) + v(36)));
        // The order follows the norms, not the row numbers: A[1] belongs to row 56 and A[2] to row
        // 30. Two animals in row 56 at a norm of 300 add 600 to the income left by Cap2aText.
        const int rowsOfNorms[] = {1, 56, 30, 41, 68, 78};
        for (int i = 0; i < 6; ++i)
            YearlyIncome += double(v(rowsOfNorms[i])) * m_norms.A[i];
    }
    return text.isEmpty() ? QStringLiteral("- nu detine;") : text;
}

QString ChapterTexts::Cap9Text(const QString& Code)
{
    const Record r = yearly(table(Code), m_id, m_year);
    QString text;
    const int rows = chapters::ChapterRowCount(grid(Code));
    for (int k = 0; k < rows; ++k) {
        const qint64 n = r.num("N", k + 1);
        if (n > 0)
            text += cutBefore(chapters::ChapterRowTitle(grid(Code), k), QStringLiteral(" CAP."), Qt::CaseInsensitive)
                        .trimmed()
                    + QStringLiteral(": ") + QString::number(n) + QStringLiteral(" buc.; ");
    }
    return text.isEmpty() ? QStringLiteral("- nu detine;") : text;
}

QString ChapterTexts::Cap10aText(const QString& Code)
{
    const Record r = yearly(table(Code), m_id, m_year);
    QString text;
    const int rows = chapters::ChapterRowCount(grid(Code));
    for (int k = 0; k < rows; ++k) {
        const qint64 s = r.num("S", k + 1), c = r.num("C", k + 1);
        // The area is stored in units of 100 square metres, so S = 25 is passed on as 2500. A row
        // is listed when either its area or its quantity is filled in.
        if (s * 100 + c <= 0)
            continue;
        text += pairEntry(R::CapitalizeFirst(cutRefs(chapters::ChapterRowTitle(grid(Code), k))),
                          s > 0 ? QStringLiteral("suprafata ") + areaText(s * 100, QStringLiteral("nespecificata"))
                                : QString(),
                          c > 0 ? QStringLiteral("cantitatea ") + weight(c) : QString(), QStringLiteral("; "));
    }
    return text.isEmpty() ? QStringLiteral("- nu detine;") : text;
}

QString ChapterTexts::Cap10bText(const QString& Code)
{
    const Record r = yearly(table(Code), m_id, m_year);
    QString text;
    const int rows = chapters::ChapterRowCount(grid(Code));
    // Same unit as in Cap10aText: the stored figure times 100 gives the square metres areaText
    // expects, and a zero would read "nespecificata".
    auto surface = [](qint64 s) { return areaText(s * 100, QStringLiteral("nespecificata")); };
    for (int k = 0; k < rows; ++k) {
        const int n = k + 1;
        const QString caption = R::CapitalizeFirst(cutRefs(chapters::ChapterRowTitle(grid(Code), k))) + QLatin1Char(' ');
        const qint64 ts = r.num("TS", n), tc = r.num("TC", n);
        if (ts * 100 + tc > 0)
            text += pairEntry(caption, ts > 0 ? QStringLiteral("total suprafata ") + surface(ts) : QString(),
                              tc > 0 ? QStringLiteral("total cantitate ") + weight(tc) : QString(), QString());
        const struct { const char *s, *c; QString heading; } groups[] = {
            {"AZS", "AZC", QStringLiteral(" din care: Azotoase: ")},
            {"FOS", "FOC", QStringLiteral(" Fosfatice: ")},
            {"POS", "POC", QStringLiteral(" Potasice: ")}};
        // Each fertiliser group is tested on its own figures, independent of the totals before it.
        // AZS = 5 with AZC = 0 writes the nitrogen heading, the area of 500 square metres and a
        // semicolon, with no comma.
        for (const auto& g : groups) {
            const qint64 s = r.num(g.s, n), c = r.num(g.c, n);
            if (s * 100 + c <= 0)
                continue;
            text += g.heading;
            if (s > 0)
                text += QStringLiteral("suprafata ") + surface(s);
            if (s > 0 && c > 0)
                text += QStringLiteral(", ");
            if (c > 0)
                text += QStringLiteral("cantitate ") + weight(c);
            text += QLatin1Char(';');
        }
    }
    return text.isEmpty() ? QStringLiteral("- nu utilizeaza;") : text;
}

QString ChapterTexts::Cap11Text()
{
    // The surface, type and building year have one column per year, told apart by this suffix. A
    // column name cannot be a bound parameter, so the number goes into the SQL text; the household
    // id stays bound.
    const QString y = QString::number(m_yearColumn);
    const auto buildings = records(QStringLiteral("SELECT * FROM ") + table(QStringLiteral("11"))
                                       + QStringLiteral(" WHERE IDID=? AND SUPRAF") + y
                                       + QStringLiteral(">0 ORDER BY RAND"),
                                   {m_id});
    QString text, details;
    int dwellings = 0, p = 0;
    for (const Record& b : buildings) {
        // Numbers the buildings in the order of the query, so those without a surface in the
        // chosen year take no number.
        ++p;
        const QString tip = b.raw(QStringLiteral("TIP") + y);   // the code's blanks are part of it
        const QString s = fixed(b.real(QStringLiteral("SUPRAF") + y), 2);
        const QString adr = b.text(QStringLiteral("ADRESA"));
        const qint64 year = b.num(QStringLiteral("ANULT") + y);
        // The first test keeps an unset hook from being called, which would throw. The counter
        // rises for each dwelling, but only the first one fills the [CASA1] markers.
        if (IsDwelling && IsDwelling(tip) && ++dwellings == 1) {
            QString c = QStringLiteral("locuinta cu suprafata construita desfasurata de ") + s + QStringLiteral(" mp");
            if (!adr.isEmpty())
                c += QStringLiteral(", situata la adresa ") + adr;
            m_rtf.AddPair(QStringLiteral("[CASA1FaraAn]"), c);
            m_rtf.AddPair(QStringLiteral("[CASA1]"), year > 0 ? c + QStringLiteral(", din anul %1").arg(year) : c);
        }
        QString line = QStringLiteral("Constructia %1: Tip ").arg(p) + tip
                       + QStringLiteral(", cu suprafata construita desfasurata de ") + s + QStringLiteral(" mp");
        if (year > 0)
            line += QStringLiteral(", din anul %1").arg(year);
        if (!adr.isEmpty())
            line += QStringLiteral(", situata in ") + adr;
        text += line + QStringLiteral("; ; ");
        details += (line + QLatin1Char(' ') + b.text(QStringLiteral("DET"))).trimmed() + QStringLiteral("; ");
    }
    // Decided by dwellings, not by buildings: without a dwelling all three markers read "nu
    // detine", while the returned text still lists the other buildings.
    if (dwellings == 0) {
        for (const char* m : {"[CASA1]", "[CASA1FaraAn]", "[CAP11DET]"})
            m_rtf.AddPair(QLatin1String(m), QStringLiteral("nu detine"));
    } else {
        m_rtf.AddPair(QStringLiteral("[CAP11DET]"), details.trimmed());
    }
    return text.isEmpty() ? QStringLiteral("nu detine") : text;
}

void ChapterTexts::AddCap12Rows()
{
    const auto rows = records(QStringLiteral("SELECT * FROM ") + table(QStringLiteral("12"))
                                  + QStringLiteral(" WHERE IDID=? ORDER BY ID12"),
                              {m_id});
    // Paired by index with the values array in the loop below, so the two must keep the same order
    // and length.
    const char* const markers[] = {".AVN", ".AVD", ".PROD1", ".PROD2", ".PROD3", ".PROD4",
                                   ".ATN", ".ATD", ".CARS", ".CARN", ".CARD"};
    int n = 0;
    for (const Record& r : rows) {
        ++n;
        const QString values[] = {r.text(QStringLiteral("AVIZNR")),  r.date(QStringLiteral("AVIZDATA")),
                                  r.text(QStringLiteral("PROD1")),   r.text(QStringLiteral("PROD2")),
                                  r.text(QStringLiteral("PROD3")),   r.text(QStringLiteral("PROD4")),
                                  r.text(QStringLiteral("ATESTNR")), r.date(QStringLiteral("ATESTDATA")),
                                  r.text(QStringLiteral("CARSERIA")), r.text(QStringLiteral("CARNR")),
                                  r.date(QStringLiteral("CARDATA"))};
        for (int i = 0; i < 11; ++i)
            m_rtf.AddPair(QLatin1String(markers[i]) + QString::number(n) + QLatin1Char('.'), values[i]);
    }
    // Unused numbers up to 50 get a dash, unlike the parcel markers, which get a blank.
    for (int k = n + 1; k <= 50; ++k)
        for (const char* m : markers)
            m_rtf.AddPair(QLatin1String(m) + QString::number(k) + QLatin1Char('.'), QStringLiteral("-"));
}

QString ChapterTexts::Cap16Text()
{
    const auto rows = records(QStringLiteral("SELECT * FROM ") + table(QStringLiteral("16"))
                                  + QStringLiteral(" WHERE IDID=? ORDER BY RAND"),
                              {m_id});
    QString text;
    for (const Record& r : rows)
        text += r.text(QStringLiteral("OBS")) + QLatin1Char(' ');
    // The tildes become spaces before CleanText runs. Joining adds a space after each note, so the
    // emptiness test below relies on the text having been cleaned first.
    text = R::CleanText(text.replace(QLatin1Char('~'), QLatin1Char(' ')));
    return text.isEmpty() ? QStringLiteral("nu prezinta.") : text;
}

// Fills the numbered markers of a contract chapter, for example ".15AN1." for the name on the
// first 15A contract. The rows are selected by household alone, without a year.
void ChapterTexts::addContractRows(const QString& Code, bool Fee)
{
    const auto rows = records(QStringLiteral("SELECT * FROM ") + table(Code) + QStringLiteral(" WHERE IDID=?"), {m_id});
    const QString prefix = QStringLiteral(".") + Code.toUpper();
    // "R", the fee, comes last on purpose of the indexing: leaving it out shortens the list
    // without shifting the other kinds against the values array.
    const QStringList kinds = Fee ? QStringList{"N", "C", "D", "P", "S", "F", "B", "R"}
                                  : QStringList{"N", "C", "D", "P", "S", "F", "B"};
    auto marker = [&prefix](const QString& kind, int n) { return prefix + kind + QString::number(n) + QLatin1Char('.'); };
    int n = 0;
    for (const Record& r : rows) {
        ++n;
        const QString values[] = {r.text(QStringLiteral("NUME")),
                                  r.text(QStringLiteral("NRCON")),
                                  r.date(QStringLiteral("DATACON")),
                                  r.date(QStringLiteral("PER0")) + QStringLiteral(" - ") + r.date(QStringLiteral("PER1")),
                                  fixed(r.real(QStringLiteral("SUPDATA")) + r.real(QStringLiteral("SUPPRIM")), 4),
                                  CategoryName(r.num(QStringLiteral("CATEG"))),
                                  r.text(QStringLiteral("BLOCF")),
                                  comma(QString::number(r.real(QStringLiteral("REDEVENTA"))))};
        for (int i = 0; i < kinds.size(); ++i)
            m_rtf.AddPair(marker(kinds[i], n), values[i]);
    }
    // The dash fill goes up to number 200 here, so the model may hold up to 200 contract rows
    // without leftover markers.
    for (int k = n + 1; k <= 200; ++k)
        for (const QString& kind : kinds)
            m_rtf.AddPair(marker(kind, k), QStringLiteral("-"));
}

void ChapterTexts::AddCap15aRows() { addContractRows(QStringLiteral("15A"), true); }
void ChapterTexts::AddCap15bRows() { addContractRows(QStringLiteral("15B"), false); }

// Returns Model itself for up to ten parcels and the path of a temporary copy for more, so a
// caller that deletes the result must first check that it is not Model. An empty result means
// failure, with the reason in Error when that pointer is given.
QString PrepareApiaModel(const QString& Model, const QString& DataDir, qint64 HouseholdId, int Year,
                         TForm1Routines& Routines, QString* Error)
{
    // Same household and year condition as in Cap2bText, so the number of table rows agrees with
    // the number of parcels whose markers get values.
    const qint64 n = sql::Database::instance()
                         .scalar(QStringLiteral("SELECT Count(*) AS NRX FROM ")
                                     + sql::quotedTable(DataDir + QStringLiteral("/Cap2b.dbf"))
                                     + QStringLiteral(" WHERE IDID=? AND ANUL=?"),
                                 {HouseholdId, Year})
                         .toLongLong();
    if (n < 11)
        return Model;
    auto fail = [&](const QString& why) {
        if (Error)
            *Error = QStringLiteral("Adeverinta nu poate fi emisa: ") + why;
        return QString();
    };
    QFile in(Model);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("matrita \"%1\" nu poate fi citita.").arg(Model));
    QByteArray text = in.readAll();
    // Brings all line ends to CRLF whatever the file came with: going to LF first keeps an
    // existing CRLF from turning into CR CR LF.
    text.replace("\r\n", "\n");
    if (text.endsWith('\n'))
        text.chop(1);
    text.replace("\n", "\r\n");
    const QByteArray last = "\\trowd \\irow11", before = "\\trowd \\irow10";
    const qsizetype p = text.indexOf(last), q = text.indexOf(before);
    // Row 10 serves as the pattern and row 11 marks where the new rows go in, so both must exist
    // and in that order; otherwise the cuts below would take the wrong bytes.
    if (p < 0 || q < 0 || q >= p)
        // Restoring the generic model changes no type's model: the carried model comes back only
        // when the type is deleted and the form adds it again.
        return fail(QStringLiteral("matrita \"%1\" nu mai are randurile tabelului de parcele "
                                   "(a fost modificata). Stergeti tipul de adeverinta cu \"Sterge Modelul ales\" "
                                   "si deschideti din nou fereastra \"Adeverinte\": tipurile A.P.I.A. - 2019 si "
                                   "A.P.I.A.-P.J.-2019 se adauga din nou cu matrita originala.")
                        .arg(Model));
    const QString result = Routines.UniqueTempFile(QStringLiteral("ApiaTmp"), QStringLiteral(".rtf"));
    if (result.isEmpty())
        return fail(QStringLiteral("nu mai este liber niciun nume de fisier temporar pentru copia matritei \"%1\".")
                        .arg(Model));
    // Overwrites the "11" at the end of the match with n + 1: with 14 parcels the row after the
    // table's parcels becomes \irow15, following the added rows 11 to 14. The edit lies behind p,
    // so p and q stay valid.
    text.replace(p + last.size() - 2, 2, QByteArray::number(n + 1));
    const QByteArray block = text.mid(q, p - q - 1);
    QByteArray out = text.left(p) + "\r\n";
    // The added rows keep with no next row: a chain of kept rows longer than a page cannot be
    // kept, and the word processor would then break before the heading and again before the
    // table. The header rows repeat on every page the table runs onto instead.
    QByteArray loose = block;
    loose.replace("\\keepn", "");
    for (qint64 k = 11; k <= n; ++k) {
        QByteArray b = loose;
        const QByteArray ks = QByteArray::number(k);
        // The closing backslash limits the match to exactly row 10, leaving a number such as 100
        // alone. All occurrences in the row are changed, since a row may repeat its definition.
        b.replace("\\irow10\\", "\\irow" + ks + "\\");
        // Renumbers the four markers of the copied row, so ".h10." becomes ".h12." in row 12. The
        // match is case-sensitive, so it finds them only in lower case.
        for (const char* m : {".h", ".a", ".c", ".b"})
            b.replace(QByteArray(m) + "10.", QByteArray(m) + ks + ".");
        out += b + "\r\n";
    }
    out += text.mid(p) + "\r\n";
    QFile f(result);
    // QFile buffers its output, so a full disk may show only at flush(); checking the written size
    // alone could report success for an incomplete copy.
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.flush())
        return fail(QStringLiteral("copia matritei nu poate fi scrisa in \"%1\".").arg(result));
    return result;
}

} // namespace certificates
