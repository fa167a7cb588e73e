/*
 * Builds a register on disk in the table layouts of the earlier edition and fills it with
 * predictable records. CreateTables first makes the present tables; those that differ are then
 * dropped or recreated, several from the fresh layout with columns added or left out. Only after
 * that are tables opened for appending, and one pass over the households files each in a volume
 * and writes its records. The volumes collect in a map and are written after the pass, then the
 * log, and last the settings, whose counters continue the ids used.
 */
#include "bench/gen/previousedition.h"

#include "core/ini.h"
#include "core/tablecreation.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/transaction.h"

#include <QDir>
#include <QFile>

#include <map>
#include <tuple>
#include <stdexcept>

namespace reggen {
namespace {

using dbf::Field;
using dbf::Fields;

struct Roles : TForm1Tables {
    explicit Roles(const QString& d) { DataDir = d; }
};

// For tables that already exist, to be opened or dropped; replace creates under the plain name
// instead.
QString path(const QString& dir, const QString& table)
{
    return dbf::resolveTableFile(dir + QLatin1Char('/') + table + QStringLiteral(".dbf"));
}

Fields fieldsOf(const QString& dir, const QString& table)
{
    // The fields are copied into the result before the temporary table object goes, so the table
    // is closed again when replace drops it.
    return dbf::Table::open(path(dir, table))->fields();
}

// A name that f does not have is passed over without an error.
Fields without(Fields f, const QStringList& names)
{
    std::erase_if(f, [&](const Field& x) { return names.contains(x.name); });
    return f;
}

// The columns go number by number, not prefix by prefix: prefixes R and T with count 23 give IDID,
// ANUL, R1, T1, R2, T2 up to T23, 48 columns.
Fields rows(const QStringList& prefixes, int count, int width)
{
    Fields f{Field::decimal("IDID", 10), Field::decimal("ANUL", 6)};
    for (int i = 1; i <= count; ++i)
        for (const QString& p : prefixes)
            f.push_back(Field::decimal(p + QString::number(i), width));
    return f;
}

// Any records are lost with the old table, so this must come before the appending. Callers that
// derive fields from the same table are served too: the argument is worked out before the drop.
void replace(const QString& dir, const QString& table, const Fields& fields)
{
    if (dbf::tableFileExists(dir + QLatin1Char('/') + table + QStringLiteral(".dbf")))
        dbf::drop(path(dir, table));
    dbf::create(dir + QLatin1Char('/') + table + QStringLiteral(".dbf"), fields);
}

// One table open for appending, its record filled by column name.
class Appender {
public:
    Appender(const QString& dir, const QString& table)
        : t(dbf::Table::open(path(dir, table), dbf::Table::Write)), rec(t->fields().size())
    {
    }
    // Columns not set afterwards stay null. Without this a household of type 1 written after one
    // of type 3 would keep the other's NUME3.
    void clear() { std::fill(rec.begin(), rec.end(), QVariant()); }
    void set(const QString& name, const QVariant& v)
    {
        const int i = t->fieldIndex(name);
        // A column missing from the layout stops the generation, so a layout and the code filling
        // it cannot drift apart unnoticed.
        if (i < 0)
            throw std::runtime_error(("no column " + name).toStdString());
        rec[size_t(i)] = v;
    }
    // Every numeric column but the key gets v, every text column text.
    void fillValues(qint64 v, const QString& text)
    {
        // Works from the table's own fields, so a changed layout needs no change here. RAND, like
        // the key, is left as it was: null after clear unless set.
        const Fields& f = t->fields();
        for (size_t i = 0; i < f.size(); ++i) {
            if (f[i].name == "IDID" || f[i].name == "ANUL" || f[i].name == "RAND")
                continue;
            rec[i] = f[i].type == 'N' ? QVariant(v) : QVariant(text);
        }
    }
    void append() { t->append(rec); }

private:
    // Declared before rec, because the constructor sizes rec from the fields of the opened table.
    std::unique_ptr<dbf::Table> t;
    std::vector<QVariant> rec;
};

// The tables that get one record per household and year through fillValues, so each needs IDID and
// ANUL. Cap1 and Cap2b are left out because their columns are set one by one.
const char* const kValueTables[] = {"Cap2a", "Cap3", "Cap4A", "Cap4B", "Cap4C", "Cap5A", "Cap5B", "Cap5C", "Cap5D",
                                    "Cap6",  "Cap7", "Cap8",  "Cap9",  "Cap10A", "Cap10B", "Cap11"};

} // namespace

// Household 37 in 2012 gives 373. The years 2010 to 2014 take the last digits 1 to 5, so no two
// households or years share a value and a misplaced record shows.
qint64 PreviousEditionValue(qint64 idid, int year)
{
    return idid * 10 + (year - 2009);
}

// The first half, rounded up, gets the first locality: of 5 households, 1 to 3 are in DEALU MARE
// and 4 and 5 in VALEA LUNGA.
QString PreviousEditionLocality(qint64 idid, int households)
{
    return idid <= (households + 1) / 2 ? QStringLiteral("DEALU MARE") : QStringLiteral("VALEA LUNGA");
}

// Of any 20 households in a row, two are of type 3 (10, 20), two of type 2 (5, 15), one of type 4
// (7) and fifteen of type 1.
int PreviousEditionType(qint64 idid)
{
    return idid % 10 == 0 ? 3 : idid % 10 == 5 ? 2 : idid % 20 == 7 ? 4 : 1;
}

PreviousEditionSummary generatePreviousEdition(const PreviousEditionOptions& o)
{
    PreviousEditionSummary s;
    const QString dir = o.programFolder + QStringLiteral("/Data");
    // An existing Data folder is refused, so no register is overwritten; mkpath makes the program
    // folder as well.
    if (QFileInfo::exists(dir) || !QDir().mkpath(dir))
        throw std::runtime_error(("cannot make " + dir).toStdString());
    s.dataDir = dir;
    // Must come before any fieldsOf call, which reads the layouts made here.
    Roles(dir).CreateTables();
    for (const char* t : {"Cap4A1", "Cap4B1", "Cap4B2", "Fisiere", "AdevElib", "Siruta"})
        dbf::drop(path(dir, t));
    // That edition's layouts.
    Fields volume = fieldsOf(dir, "Volume");
    volume.push_back(Field::decimal("POZSTART", 6));
    replace(dir, "Volume", volume);
    replace(dir, "Identificare", without(fieldsOf(dir, "Identificare"), {"ANULIN", "TIPGOSP", "TELEFON"}));
    QStringList sup;
    for (int i = 1; i <= 11; ++i)
        sup << "SUP" + QString::number(i);
    replace(dir, "Cap1", without(fieldsOf(dir, "Cap1"), sup));
    replace(dir, "Cap2b", without(fieldsOf(dir, "Cap2b"), {"TITULARI", "INLOC"}));
    // The holders have a table of their own here, in place of the columns just taken out of Cap2b;
    // a row carries the same IDID, ANUL and RAND as its Cap2b record.
    replace(dir, "Cap2bTitulari", {Field::decimal("IDID", 10), Field::decimal("ANUL", 6), Field::decimal("RAND", 6),
                                   Field::character("TITULAR", 68)});
    replace(dir, "Cap4A", rows({"S"}, 166, 12));
    replace(dir, "Cap4B", rows({"S"}, 15, 12));
    replace(dir, "Cap4C", rows({"S"}, 17, 12));
    replace(dir, "Cap5A", rows({"R", "T"}, 23, 9));
    replace(dir, "Cap5D", rows({"S"}, 13, 12));
    replace(dir, "Cap6", rows({"S"}, 25, 12));
    replace(dir, "Cap7", rows({"SEMI", "SEMII"}, 72, 9));
    replace(dir, "Cap8", rows({"SEMI", "SEMII"}, 79, 9));
    replace(dir, "Cap10A", rows({"S", "C"}, 8, 12));
    Fields c11 = rows({"S"}, 19, 12);
    for (int k = 1; k <= 19; ++k)
        c11.push_back(Field::character("DET" + QString::number(k), 30));
    replace(dir, "Cap11", c11);
    replace(dir, "Adeverinte", without(fieldsOf(dir, "Adeverinte"), {"OBS", "IDAUTO"}));

    // Declared before the appenders, so it outlives them: locals are destroyed in reverse order.
    dbf::FolderLock lock(dir);
    Appender ident(dir, "Identificare"), cap1(dir, "Cap1"), cap2b(dir, "Cap2b"), holders(dir, "Cap2bTitulari"),
        cap12(dir, "Cap12"), cap16(dir, "Cap16");
    std::vector<std::unique_ptr<Appender>> values;
    for (const char* t : kValueTables)
        values.push_back(std::make_unique<Appender>(dir, t));

    std::map<std::tuple<QString, int, int>, qint64> volumes; // locality, type, number -> IDVOL
    std::map<std::pair<QString, int>, int> positions;
    const int n = o.households;
    for (qint64 h = 1; h <= n; ++h) {
        const QString loc = PreviousEditionLocality(h, n);
        const int type = PreviousEditionType(h);
        // Counted from 0 within one locality and type. Position 49 becomes volume 1, POZ 50;
        // position 50 becomes volume 2, POZ 1.
        const int pos = positions[{loc, type}]++;
        const std::tuple<QString, int, int> key{loc, type, pos / 50 + 1};
        // The size is read before volumes[key] adds the entry, as the right side of an assignment
        // is evaluated first since C++17, so the ids run from 1 without gaps.
        if (!volumes.count(key))
            volumes[key] = qint64(volumes.size()) + 1;
        // With the default of 10 these are households 3, 13, 23 and so on; the test for 0 also
        // avoids a division by zero.
        const bool cancelled = o.cancelledEvery > 0 && h % o.cancelledEvery == 3;
        s.cancelled += cancelled ? 1 : 0;
        ident.clear();
        ident.set("IDID", h);
        ident.set("IDVOL", volumes[key]);
        ident.set("POZ", pos % 50 + 1);
        ident.set("ROL", QString::number(h));
        ident.set("PAG", h);
        ident.set("ANULAT", cancelled ? "DA" : "NU");
        ident.set("TIPEXPLOAT", 1);
        // Type 2 shares NUME1 with type 1, while street and number follow the type: household 5
        // fills NUME1, STRADA2 and NR2.
        ident.set(type == 3 ? "NUME3" : type == 4 ? "NUME4" : "NUME1", "POPESCU ION " + QString::number(h));
        const QString k = QString::number(type);
        ident.set("STRADA" + k, h % 3 == 0 ? "ULMILOR" : "MARE");
        ident.set("NR" + k, QString::number(h % 40 + 1) + (h % 7 == 0 ? "A" : ""));
        ident.append();

        for (int year = 2010; year <= 2014; ++year) {
            const qint64 v = PreviousEditionValue(h, year);
            for (int r = 1; r <= 2; ++r) {
                cap1.clear();
                cap1.set("IDID", h);
                cap1.set("ANUL", year);
                cap1.set("RAND", r);
                cap1.set("DECEDAT", "NU");
                cap1.set("NUME", r == 1 ? "POPESCU" : "IONESCU");
                cap1.set("PRENUME", r == 1 ? "ION" : "ANA");
                cap1.set("CNP", r == 1 ? "1800101000000" : "2800101000000");
                cap1.set("CODSEX", r == 1 ? "1" : "2");
                cap1.set("COD", QString::number(r));
                cap1.set("MENTIUNI", "m");
                cap1.append();
            }
            cap2b.clear();
            cap2b.set("IDID", h);
            cap2b.set("ANUL", year);
            cap2b.set("RAND", 1);
            cap2b.set("CATEG", 1);
            cap2b.set("SUPIN", v);
            cap2b.append();
            holders.clear();
            holders.set("IDID", h);
            holders.set("ANUL", year);
            holders.set("RAND", 1);
            holders.set("TITULAR", "POPESCU ION");
            holders.append();
            for (auto& a : values) {
                a->clear();
                a->fillValues(v, "d");
                a->set("IDID", h);
                a->set("ANUL", year);
                a->append();
            }
        }
        cap12.clear();
        cap12.set("IDID", h);
        cap12.set("ID12", h);
        cap12.append();
        cap16.clear();
        cap16.set("IDID", h);
        cap16.set("RAND", 1);
        cap16.set("OBS", "mentiune");
        cap16.append();
    }
    {
        Appender vol(dir, "Volume");
        // The map runs by locality, type and number, not by id: 100 households give the IDVOL
        // order 1, 2, 4, 3, 5, 6, 7, 8.
        for (const auto& [key, id] : volumes) {
            vol.clear();
            vol.set("IDVOL", id);
            vol.set("LOCALIT", std::get<0>(key));
            vol.set("TIPRA", std::get<1>(key));
            vol.set("SIRUTA", std::get<0>(key).startsWith('D') ? "100001" : "100002");
            vol.set("VOLUM", std::get<2>(key));
            vol.set("NRFILE", 50);
            vol.set("POZSTART", 1);
            vol.append();
        }
        Appender log(dir, "Log");
        for (int i = 1; i <= 3; ++i) {
            log.clear();
            log.set("IDLOG", i);
            log.set("ACTIUNE", "actiune veche " + QString::number(i));
            log.append();
        }
    }
    s.households = n;
    s.volumes = int(volumes.size());

    // The edition's settings file and a file the import copies unread.
    IniFile set(dir + QStringLiteral("/VORNEK.set"));
    // Each counter is one past the last id used: 100 households in 8 volumes give 101 and 9, and
    // the three log rows give 4.
    set.WriteString("INDEX", "IDID", QString::number(n + 1));
    set.WriteString("INDEX", "IDVOL", QString::number(volumes.size() + 1));
    set.WriteString("INDEX", "IDLOG", "4");
    set.WriteString("CONST", "LASTPACK", "46000");
    set.WriteString("CONST", "ANUL", "4");
    set.WriteString("INIT", "JUDET", "ALBA");
    QFile other(dir + QStringLiteral("/Model.xls"));
    if (!other.open(QIODevice::WriteOnly) || other.write("model") != 5)
        throw std::runtime_error("cannot write Model.xls");
    return s;
}

} // namespace reggen
