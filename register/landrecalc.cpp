/*
 * Turns parcel sums into chapter 2a figures: Recalculate does the arithmetic in memory, and Run
 * feeds it from the tables and stores the result. CountHouseholds and Run share scopedFrom, so
 * both select by the same conditions. Run reads all the stored records first, then the grouped
 * parcel sums, and only then writes household by household, passing the LOC figure of row 10 on to
 * UpdateCap3Owned. It neither opens nor ends a transaction, so after an exception the households
 * already written depend on the caller's rollback.
 */
#include "register/landrecalc.h"

#include "platform/sql/sql.h"
#include "register/contractsums.h"

#include <QHash>

#include <algorithm>

namespace landrecalc {

// With a row number appended these name the table's columns: INTRA and 7 give INTRA7. Run uses
// them both to find the stored values and to build its UPDATE.
const std::array<const char*, ColumnCount> Prefixes = {"TOT", "LOC", "ALTE", "INTRA", "EXTRA"};

namespace {

constexpr Column AllColumns[ColumnCount] = {Tot, Loc, Alte, Intra, Extra};

// The double quotes make the whole path a single table name in the SQL text, even with spaces in
// the folder.
QString tablePath(const QString& dataDir, const char* table)
{
    return QLatin1Char('"') + dataDir + QLatin1Char('/') + QLatin1String(table) + QStringLiteral(".dbf\"");
}

void copyRow(Chapter2a& a, int to, int from)
{
    a.Rows[size_t(to)] = a.Rows[size_t(from)];
}

// "FROM Cap2A A LEFT JOIN Identificare I ... WHERE A.ANUL=? AND <scope>", its parameters.
QString scopedFrom(const QString& dataDir, int year, const Scope& where, QVariantList& params)
{
    QString text = QStringLiteral("FROM %1 A\nLEFT JOIN %2 I ON A.IDID=I.IDID\nLEFT JOIN %3 V ON I.IDVOL=V.IDVOL\n"
                                  "WHERE A.ANUL=?")
                       .arg(tablePath(dataDir, "Cap2A"), tablePath(dataDir, "Identificare"),
                            tablePath(dataDir, "Volume"));
    // The year comes first because its marker does. Each condition then adds its marker and its
    // value together, which keeps the two in step.
    params = {year};
    auto condition = [&](const QString& value, const char* column, bool number) {
        if (value.isEmpty()) return;
        text += QStringLiteral("\nAND ") + QLatin1String(column) + QStringLiteral("=?");
        // A text that is not a number converts to 0, so it is searched for as 0 rather than
        // rejected.
        params << (number ? QVariant(value.toLongLong()) : QVariant(value));
    };
    condition(where.Localit, "V.LOCALIT", false);
    condition(where.Tip, "V.TIPRA", true);
    condition(where.Volum, "V.VOLUM", true);
    condition(where.Poz, "I.POZ", true);
    return text;
}

} // namespace

// Each step tests the value already shifted, so the order of the tests matters. Categories 1 to 4
// keep their number, 5 gives 7, 6 gives 9 (8, then 9), 7 gives 11 and 8 to 11 give 13 to 16. No
// category leads to rows 5, 6, 8, 10, 12, 17 or 18.
int RowOfCategory(int Categ)
{
    if (Categ < 1 || Categ > 11) return 0;
    int r = Categ;
    if (r > 4) r += 2;
    if (r > 7) r += 1;
    if (r > 9) r += 1;
    if (r > 11) r += 1;
    return r;
}

Chapter2a Recalculate(const Chapter2a& Stored, const std::vector<ParcelSum>& Sums, bool OtherLocalities,
                      std::vector<int>* Skipped)
{
    // Starts with zeros, so a row whose category has no parcels ends as 0 instead of keeping its
    // old figure.
    Chapter2a a;
    // No parcel category feeds these "of which" rows, so their stored figures are carried over.
    // Their ALTE is kept only by the next step, when OtherLocalities is false.
    for (int r : {5, 6, 8, 12})
        for (Column c : {Loc, Intra, Extra}) a.at(r, c) = Stored.at(r, c);
    if (!OtherLocalities)
        for (int r = 1; r <= RowCount; ++r) a.at(r, Alte) = Stored.at(r, Alte);

    for (const ParcelSum& s : Sums) {
        // Tested before the category, so an ignored parcel sum is not reported in Skipped either.
        if (!s.InLocality && !OtherLocalities) continue;
        const int r = RowOfCategory(s.Categ);
        if (r == 0) {
            if (Skipped) Skipped->push_back(s.Categ);
            continue;
        }
        if (s.InLocality) {
            a.at(r, Loc) += s.SupIn + s.SupEx;
            a.at(r, Intra) += s.SupIn;
            a.at(r, Extra) += s.SupEx;
        } else {
            a.at(r, Alte) += s.SupIn + s.SupEx;
        }
    }
    // Must come before the comparisons below, which use TOT. The values it gives rows 10, 17 and
    // 18 are replaced at the end.
    for (int r = 1; r <= RowCount; ++r) a.at(r, Tot) = a.at(r, Loc) + a.at(r, Alte);

    // An "of which" row larger than its parent takes the parent's five columns, so that
    // LOC = INTRA + EXTRA and TOT = LOC + ALTE hold on it too.
    if (a.at(5, Tot) + a.at(6, Tot) > a.at(4, Tot)) {
        // Rows 5 and 6 share parent row 4. With totals of 60 and 50 against 100, row 5 becomes a
        // copy of row 4 and row 6 becomes 0; with 60 and 40 both stay.
        copyRow(a, 5, 4);
        a.Rows[6] = {};
    }
    if (a.at(8, Tot) > a.at(7, Tot)) copyRow(a, 8, 7);
    if (a.at(12, Tot) > a.at(11, Tot)) copyRow(a, 12, 11);

    // Rows 5, 6, 8 and 12 are left out of the sums because rows 4, 7 and 11 already contain them.
    // Row 18 needs rows 10 and 17 finished first.
    for (Column c : AllColumns) {
        a.at(10, c) = a.at(1, c) + a.at(2, c) + a.at(3, c) + a.at(4, c) + a.at(7, c) + a.at(9, c);
        a.at(17, c) = a.at(11, c) + a.at(13, c) + a.at(14, c) + a.at(15, c) + a.at(16, c);
        a.at(18, c) = a.at(10, c) + a.at(17, c);
    }
    return a;
}

int CountHouseholds(const QString& DataDir, int Year, const Scope& Where)
{
    QVariantList params;
    const QString from = scopedFrom(DataDir, Year, Where, params);
    return int(sql::Database::instance().scalar(QStringLiteral("SELECT COUNT(*)\n") + from, params).toLongLong());
}

Outcome Run(const QString& DataDir, int Year, const Scope& Where, bool OtherLocalities,
            const std::function<void()>& Step)
{
    sql::Database& db = sql::Database::instance();
    QVariantList params;
    const QString from = scopedFrom(DataDir, Year, Where, params);
    // The households' stored rows walked once into compact records before anything is written
    // (a whole register's year of the table held as values took several times the memory).
    struct Household {
        qint64 idid = 0;
        Chapter2a stored;
        sql::RowCopy place;   // locality, register type, volume, position: for the skipped list
    };
    std::vector<Household> households;
    {
        // The enclosing block ends the cursor's life before the first UPDATE of the same table.
        sql::Cursor rows;
        rows.SQL << QStringLiteral("SELECT A.*, V.LOCALIT AS V_LOCALIT, V.TIPRA AS V_TIPRA, V.VOLUM AS V_VOLUM, I.POZ AS I_POZ")
                 << from << QStringLiteral("ORDER BY A.IDID");
        rows.Params = params;
        rows.Open();
        // The column numbers of the stored record in the result.
        std::array<std::array<int, ColumnCount>, RowCount + 1> at{};
        int ididAt = -1, extra = -1;
        // Column positions are found by name once, so the row loop can read by number.
        for (int i = 0; i < rows.FieldCount(); ++i) {
            const QString name = rows.Field(i).name.toUpper();
            if (name == QLatin1String("IDID")) ididAt = i;
            if (name == QLatin1String("V_LOCALIT")) extra = i;   // V_TIPRA, V_VOLUM, I_POZ follow
            for (int c = 0; c < ColumnCount; ++c)
                for (int r = 1; r <= RowCount; ++r)
                    if (name == QLatin1String(Prefixes[size_t(c)]) + QString::number(r)) at[size_t(r)][size_t(c)] = i;
        }
        // Relies on the four added columns standing side by side in the SELECT, beginning with
        // V_LOCALIT.
        const std::vector<int> placeColumns{extra, extra + 1, extra + 2, extra + 3};
        for (; !rows.Eof(); rows.Next()) {
            Household h;
            h.idid = rows.Value(ididAt).toLongLong();
            for (int r = 1; r <= RowCount; ++r)
                for (int c = 0; c < ColumnCount; ++c)
                    h.stored.Rows[size_t(r)][size_t(c)] = rows.Value(at[size_t(r)][size_t(c)]).toLongLong();
            h.place = rows.Copy(placeColumns);
            households.push_back(std::move(h));
        }
    }
    Outcome out;
    if (households.empty()) return out;

    // The parcels of the year, read once and grouped per household.
    QString sumsText = QStringLiteral("SELECT IDID, CATEG, INLOC, SUM(SUPIN), SUM(SUPEX)\nFROM %1\nWHERE ANUL=?")
                           .arg(tablePath(DataDir, "Cap2B"));
    QVariantList sumsParams{Year};
    if (!OtherLocalities) sumsText += QStringLiteral("\nAND INLOC='DA'");
    // A single household needs only its own parcels. For several, the result may also hold sums of
    // households outside the scope, which are never looked up.
    if (households.size() == 1) {
        sumsText += QStringLiteral("\nAND IDID=?");
        sumsParams << households.front().idid;
    }
    sumsText += QStringLiteral("\nGROUP BY IDID, CATEG, INLOC");
    QHash<qint64, std::vector<ParcelSum>> sums;
    // Grouping by INLOC can yield a category more than once; Recalculate adds such entries up. Any
    // value other than "DA" after trimming counts as outside the locality.
    for (const sql::Row& s : db.select(sumsText, sumsParams))
        sums[s[0].toLongLong()].push_back({int(s[1].toLongLong()), s[2].toString().trimmed() == QLatin1String("DA"),
                                           s[3].toLongLong(), s[4].toLongLong()});

    // One UPDATE text for every household: the columns of each row, ALTE only when rebuilt.
    QStringList sets;
    // The loop that fills the values must follow this same order. It makes 18 x 5 = 90 markers, or
    // 72 without ALTE.
    for (int r = 1; r <= RowCount; ++r)
        for (Column c : {Tot, Loc, Intra, Extra, Alte})
            if (c != Alte || OtherLocalities) sets << QLatin1String(Prefixes[c]) + QString::number(r) + QStringLiteral("=?");
    const QString update = QStringLiteral("UPDATE %1\nSET %2\nWHERE IDID=?\nAND ANUL=?")
                               .arg(tablePath(DataDir, "Cap2A"), sets.join(QStringLiteral("\n, ")));

    for (const Household& h : households) {
        const qint64 idid = h.idid;
        std::vector<int> skipped;
        // A household without parcels gets an empty list here, so its parcel rows are written as
        // 0.
        const Chapter2a a = Recalculate(h.stored, sums.value(idid), OtherLocalities, &skipped);
        for (int categ : skipped)
            out.Skipped << QStringLiteral("loc.%1 TIP %2 Vol.%3 Poz.%4 categoria %5")
                               .arg(h.place.Value(0).toString(), h.place.Value(1).toString(), h.place.Value(2).toString(),
                                    h.place.Value(3).toString())
                               .arg(categ);
        QVariantList values;
        for (int r = 1; r <= RowCount; ++r)
            for (Column c : {Tot, Loc, Intra, Extra, Alte})
                if (c != Alte || OtherLocalities) values << QVariant::fromValue<qlonglong>(a.at(r, c));
        // These two belong to the WHERE markers and therefore come last, IDID before ANUL.
        values << QVariant::fromValue<qlonglong>(idid) << Year;
        db.exec(update, values);
        contracts::UpdateCap3Owned(DataDir, Year, idid, a.at(10, Loc));
        ++out.Households;
        // Called after both writes of the household; an exception from it ends the run with that
        // household already written.
        if (Step) Step();
    }
    return out;
}

} // namespace landrecalc
