/*
 * Brings a data folder written by an earlier build to the layout of this one. run() reads the
 * stored build number, tests the columns present to list the steps that are due, has a backup
 * made, and carries out the steps in ascending order inside one transaction, so a failure leaves
 * the tables as they were. The steps mostly describe a new column list and hand it to remap(),
 * while column drops wait in a shared map for the next rewrite. At the end each table is matched
 * to layouts taken from freshly created tables, and the build number is stored after the commit.
 */
#include "core/dbupgrade.h"

#include "core/ini.h"
#include "core/routines.h"
#include "core/settings.h"
#include "core/tablecreation.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <optional>

namespace dbupgrade {
namespace {

using dbf::Field;
using dbf::Fields;
using Values = std::vector<QVariant>;

// A step that cannot go on; the text names what is missing or wrong.
struct StepError {
    QString text;
};

// The settings, counters and table creators of a folder other than the program's own.
struct FolderRoles : TForm1Settings, TForm1Tables {
    // The base classes work on the folder in DataDir, so setting it here is what points them
    // elsewhere. It is used twice: on the folder being upgraded, for its counters, and on a
    // temporary folder, to create empty tables.
    explicit FolderRoles(const QString& folder) { DataDir = folder; }
};

// These two overloads let indexOf() search both a table's fields and a new layout. They must stand
// above the template, since a plain lookup from inside it sees only what is declared before it.
const QString& nameOf(const Field& f) { return f.name; }
const QString& nameOf(const dbf::Column& c) { return c.field.name; }

// A column's place among a table's fields or in a new layout, ignoring case; -1 when absent.
template <typename Columns>
int indexOf(const Columns& columns, const QString& name)
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (nameOf(columns[i]).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

bool has(const Fields& fields, const QString& name) { return indexOf(fields, name) >= 0; }

// A column's value in record i; NULL when the table has no such column.
QVariant get(dbf::Table& t, quint32 i, const QString& name)
{
    // Lets a step read columns that may be absent in older tables: the NULL turns into 0 or an
    // empty text when it is converted.
    const int k = t.fieldIndex(name);
    return k < 0 ? QVariant() : t.value(i, k);
}

// Declared width of a column, -1 when it is missing.
int widthOf(const Fields& fields, const QString& name)
{
    const int i = indexOf(fields, name);
    return i < 0 ? -1 : fields[size_t(i)].width;
}

QString num(int i) { return QString::number(i); }

// One source of a new column: an old column (source), a fixed value, or blank.
using Src = dbf::Column;

// The columns named left out of a layout.
void leaveOut(const QStringList& names, std::vector<Src>& layout)
{
    std::erase_if(layout, [&](const Src& s) { return names.contains(s.field.name, Qt::CaseInsensitive); });
}

// One object serves one run. The private members are the tools shared by the steps, then the steps
// themselves with their numbers; run() decides which are called and owns the lock and the
// transaction around them.
class Upgrade {
public:
    explicit Upgrade(const Options& o) : opt(o), roles(o.dataDir) {}

    Result run();

private:
    // A reference, not a copy: the options must live as long as this object.
    const Options& opt;
    FolderRoles roles;
    Result res;
    // The step being worked on, named in the failure message; 0 until the first one starts.
    int step = 0;
    // Keeps this default when opt.years is empty; otherwise run() replaces it with the first
    // entry.
    int firstYear = 2015;
    std::map<QString, Fields> fresh;   // this build's layouts, by upper-case table name
    // Empty unless step 6 has run, which is how run() knows whether the counter needs raising.
    std::optional<qint64> nextLeaseId; // the counter raised before the commit

    QString path(const QString& table) const
    {
        return dbf::resolveTableFile(opt.dataDir + QLatin1Char('/') + table + QStringLiteral(".dbf"));
    }
    bool exists(const QString& table) const
    {
        return dbf::tableFileExists(opt.dataDir + QLatin1Char('/') + table + QStringLiteral(".dbf"));
    }
    // Opens the table anew at each call, so the answer follows the steps already done. Columns
    // marked by dropColumns() are still in it until a rewrite removes them.
    Fields fieldsOf(const QString& table) const
    {
        if (!exists(table))
            throw StepError{QStringLiteral("lipseste tabela %1.dbf").arg(table)};
        return dbf::Table::open(path(table))->fields();
    }
    // The column must exist in this build's layout, since its index is used without a test. An
    // unknown table makes at() throw, which run() turns into a failed upgrade.
    const Field& freshField(const QString& table, const QString& name) const
    {
        const Fields& f = fresh.at(table.toUpper());
        return f[size_t(indexOf(f, name))];
    }
    void progress(const QString& text, int position, int maximum) const
    {
        if (opt.progress)
            opt.progress(text, position, maximum);
    }
    // The number is recorded before the requested stop is tested, so the failure message names the
    // step that was asked to fail.
    void checkpoint(int stepNumber)
    {
        step = stepNumber;
        res.steps << stepNumber;
        if (opt.failAtStep == stepNumber)
            throw StepError{QStringLiteral("oprire ceruta")};
    }

    void loadFreshLayouts();
    // A step's input columns, checked before it changes anything.
    void need(const QString& table, const QStringList& columns) const
    {
        const Fields f = fieldsOf(table);
        for (const QString& c : columns)
            if (!has(f, c))
                throw StepError{QStringLiteral("tabela %1 nu are coloana %2").arg(table, c)};
    }
    Result failed(const QString& why);
    // Rewrites a table: the old columns named in layout keep their values (by name), others
    // take their fixed value; then edit may change each record. Records marked deleted are
    // left out. With passes, the records are written that many times, one pass after the other.
    // The columns dropped since the table was last rewritten go with this rewrite; a layout
    // given with an edit comes from kept(), so that the edit's column numbers hold.
    void remap(const QString& table, std::vector<Src> layout,
               const std::function<void(dbf::RecordEdit&)>& edit = {}, int passes = 1);
    // The columns of a table as they are, less those dropped and not yet rewritten.
    std::vector<Src> kept(const QString& table) const;
    // Rewrites a table with its kept columns, the one named set in each record to what value
    // gives (nothing: it stays). value reads the old record by the table's fields as they are.
    void setEach(const QString& table, const QString& name,
                 const std::function<std::optional<QVariant>(const dbf::RecordEdit&)>& value);
    // The old columns as they are, then the given ones with a value in every row.
    void addColumns(const QString& table, const std::vector<Src>& added);
    // Checked now, dropped with the table's next rewrite (or the last one, of every layout):
    // a table several steps change is written once for a drop and the change after it.
    void dropColumns(const QString& table, const QStringList& names);
    void dropPendingColumns();
    std::map<QString, QStringList> dropped;   // by upper-case table name
    void widen(const QString& table, const QString& name, int width);
    // Walks the live records of a table.
    void forEach(const QString& table, const std::function<void(dbf::Table&, quint32)>& fn) const;
    // Appends rows given by column name.
    void appendRows(const QString& table, const std::vector<QHash<QString, QVariant>>& rows);
    // Copies a table file beside the kept copies, overwriting an older copy.
    void keepCopy(const QString& table, const QString& copyName);

    void membersIntoYears();         // 2
    void leasesToContracts();        // 6
    void replaceOldCap12();          // 7
    void oldCap13ToCap16();          // 8
    void holdersIntoColumn();        // 11
    void rebuildCap4A();             // 13
    void splitCap4B();               // 14
    void moveRows(int stepNumber);   // 15 to 21
    void buildingsToFiveYears();     // 22
    void contractPeriods(const QString& table); // 24
    void sexFromCnp();               // 27
    void householdTypeMark();        // 29
    void parcelFilesToTable();       // 30
    void filesInto2019();            // 32
    void normaliseLayouts();
};

// Creates this build's tables in a temporary folder and reads their fields back, so the target
// layouts come from the same code that creates a new register and cannot drift from it. The folder
// is deleted when dir goes out of scope.
void Upgrade::loadFreshLayouts()
{
    QTemporaryDir dir;
    if (!dir.isValid())
        throw StepError{QStringLiteral("nu pot crea un dosar temporar")};
    FolderRoles maker(dir.path());
    maker.CreateTables();
    // Keys are in upper case because the steps look them up that way, as in fresh.at("CAP4A1").
    for (const QFileInfo& fi : QDir(dir.path()).entryInfoList({"*.dbf", "*.DBF"}, QDir::Files))
        fresh[fi.completeBaseName().toUpper()] = dbf::Table::open(fi.absoluteFilePath())->fields();
}

// The number passed to fn is the record's position in the file, deleted records counted in, so it
// can be used directly with value().
void Upgrade::forEach(const QString& table, const std::function<void(dbf::Table&, quint32)>& fn) const
{
    auto t = dbf::Table::open(path(table));
    for (quint32 i = 0; i < t->recordCount(); ++i)
        if (!t->isDeleted(i))
            fn(*t, i);
}

void Upgrade::remap(const QString& table, std::vector<Src> layout,
                    const std::function<void(dbf::RecordEdit&)>& edit, int passes)
{
    // A layout without an edit has the pending drops removed here. With an edit it is used as
    // given, because the edit holds column numbers that a removal at this point would shift.
    QStringList& gone = dropped[table.toUpper()];
    if (!edit)
        leaveOut(gone, layout);
    const QString p = path(table);
    const Fields old = dbf::Table::open(p)->fields();
    // Checked before the rewrite: a source column that is missing ends the upgrade with a message
    // instead of a column without its values.
    for (const Src& s : layout)
        if (!s.source.isEmpty() && !has(old, s.source))
            throw StepError{QStringLiteral("tabela %1 nu are coloana %2").arg(table, s.source)};
    dbf::RestructureOptions o;
    o.dropDeleted = true;
    o.passes = passes;
    o.edit = edit;
    dbf::restructure(p, layout, o);
    // What the layout still carried stays to be dropped.
    gone.removeIf([&](const QString& n) { return indexOf(layout, n) < 0; });
}

// Each column names itself as its source, which is what makes its values survive the rewrite.
std::vector<Src> keepAll(const Fields& fields)
{
    std::vector<Src> l;
    for (const Field& f : fields)
        l.push_back({f, f.name, {}});
    return l;
}

// Positions in this list can differ from those in the file. After step 6 IDCINEL is marked in
// Cap2B but still stored, so the columns behind it stand one place earlier here. Hence numbers for
// RecordEdit::set come from this list, and numbers for RecordEdit::value from fieldsOf().
std::vector<Src> Upgrade::kept(const QString& table) const
{
    std::vector<Src> l = keepAll(fieldsOf(table));
    const auto gone = dropped.find(table.toUpper());
    if (gone != dropped.end())
        leaveOut(gone->second, l);
    return l;
}

// Does nothing when the column is missing or marked for dropping. Otherwise the whole table is
// written again, with any pending drops carried out on the way.
void Upgrade::setEach(const QString& table, const QString& name,
                      const std::function<std::optional<QVariant>(const dbf::RecordEdit&)>& value)
{
    const std::vector<Src> l = kept(table);
    const int to = indexOf(l, name);
    if (to < 0)
        return;
    remap(table, l, [&](dbf::RecordEdit& r) {
        if (const std::optional<QVariant> v = value(r))
            r.set(to, *v);
    });
}

// The new columns go to the end; normaliseLayouts() puts them in their final order later.
void Upgrade::addColumns(const QString& table, const std::vector<Src>& added)
{
    std::vector<Src> l = kept(table);
    l.insert(l.end(), added.begin(), added.end());
    remap(table, l);
}

// Checks the whole list of names before marking the first, so a missing column leaves the map
// unchanged. The data stays readable until the next rewrite.
void Upgrade::dropColumns(const QString& table, const QStringList& names)
{
    const Fields f = fieldsOf(table);
    for (const QString& n : names)
        if (!has(f, n))
            throw StepError{QStringLiteral("tabela %1 nu are coloana %2").arg(table, n)};
    dropped[table.toUpper()] << names;
}

// Runs after normaliseLayouts(), which has already carried out the drops for tables that have a
// fresh layout. What can remain are tables outside that set; one dropped as a whole in the
// meantime is skipped.
void Upgrade::dropPendingColumns()
{
    for (auto& [table, names] : dropped) {
        if (!names.isEmpty() && exists(table))
            dbf::dropFields(path(table), names);
        names.clear();
    }
}

// Can only make a column wider. A missing column, or one already wide enough, is left alone, so
// callers need no test of their own. Type and decimals are taken over from the old column.
void Upgrade::widen(const QString& table, const QString& name, int width)
{
    const Fields f = fieldsOf(table);
    const int i = indexOf(f, name);
    if (i < 0 || f[size_t(i)].width >= width)
        return;
    Field changed = f[size_t(i)];
    changed.width = width;
    dbf::changeField(path(table), f[size_t(i)].name, changed);
}

// Columns a row does not name are passed as empty values, and names the table does not have are
// skipped. A step can therefore give the same row whichever variant of the table it meets.
void Upgrade::appendRows(const QString& table, const std::vector<QHash<QString, QVariant>>& rows)
{
    if (rows.empty())
        return;
    auto t = dbf::Table::open(path(table), dbf::Table::Write);
    const Fields& f = t->fields();
    for (const auto& row : rows) {
        Values v(f.size());
        for (auto it = row.begin(); it != row.end(); ++it) {
            const int k = indexOf(f, it.key());
            if (k >= 0)
                v[size_t(k)] = it.value();
        }
        t->append(v);
    }
}

// A missing table is no error, there is just nothing to keep. The older copy is removed first
// because QFile::copy does not overwrite; a failed copy stops the upgrade before the step changes
// the table.
void Upgrade::keepCopy(const QString& table, const QString& copyName)
{
    if (!exists(table))
        return;
    QDir().mkpath(opt.keepDir);
    const QString target = opt.keepDir + QLatin1Char('/') + copyName;
    QFile::remove(target);
    if (!QFile::copy(path(table), target))
        throw StepError{QStringLiteral("nu pot pastra o copie a tabelei %1 in %2")
                            .arg(table, QDir::toNativeSeparators(target))};
}

// ------------------------------------------------------------------------- conversions

void Upgrade::membersIntoYears()
{
    // The old table has one record per member and no year. With the years 2015 to 2019 the table
    // is written five times over, so 3 members become 15 records, the first 3 with ANUL 2015, the
    // next 3 with 2016 and so on.
    std::vector<Src> l = kept("Cap1");
    l.push_back({freshField("Cap1", "ANUL"), {}, {}});
    // ANUL was just added at the end, so its number in the new layout is the last one.
    const int year = int(l.size()) - 1;
    remap("Cap1", l, [&](dbf::RecordEdit& r) { r.set(year, opt.years.at(r.pass()).toLongLong()); },
          int(opt.years.size()));
}

// Turns each parcel row of the first year that has a receiver in IDCINEL into contract rows of
// Cap15A: one for the owner and, when the receiver is a household of the register, a mirror row
// for it. Must run before step 11, which drops Cap2BTitulari, and before step 24, which converts
// the periods. Needs opt.years not to be empty.
void Upgrade::leasesToContracts()
{
    need("Cap2BTitulari", {"IDID", "ANUL", "RAND", "TITULAR"});
    need("Cap2B", {"IDID", "ANUL", "RAND", "IDCINEL"});
    need("Identificare", {"IDID", "IDVOL"});
    need("Volume", {"IDVOL", "TIPRA"});
    need("Cap15A", {"IDID", "IDID2", "ID15A"});
    const QString first = opt.years.first();
    progress(QStringLiteral("Transfer contractele de arenda..."), 0, 0);

    // Holders of each 2015 parcel row, in the order they were recorded.
    QHash<QPair<qint64, qint64>, QStringList> holders;
    forEach("Cap2BTitulari", [&](dbf::Table& t, quint32 i) {
        if (get(t, i, "ANUL").toLongLong() == first.toLongLong())
            holders[{get(t, i, "IDID").toLongLong(), get(t, i, "RAND").toLongLong()}] << get(t, i, "TITULAR").toString();
    });
    // The volume's type decides which name column of a household is used: 3 takes NUME3, 4 takes
    // NUME4, and other types, or a volume that is not found, take NUME1. Volumes are therefore
    // read before households.
    QHash<qint64, int> volumeType;
    forEach("Volume", [&](dbf::Table& t, quint32 i) {
        volumeType[get(t, i, "IDVOL").toLongLong()] = int(get(t, i, "TIPRA").toLongLong());
    });
    // Holds an entry for each live household, even one with an empty name, because contains()
    // below also serves as the test that the receiver exists.
    QHash<qint64, QString> names;
    forEach("Identificare", [&](dbf::Table& t, quint32 i) {
        const int type = volumeType.value(get(t, i, "IDVOL").toLongLong());
        const char* col = type == 3 ? "NUME3" : type == 4 ? "NUME4" : "NUME1";
        names[get(t, i, "IDID").toLongLong()] = get(t, i, col).toString();
    });

    // The next free contract identifier: the counter, above every identifier in use.
    qint64 id = roles.CurrentId("ID15A");
    forEach("Cap15A", [&](dbf::Table& t, quint32 i) {
        id = std::max(id, get(t, i, "ID15A").toLongLong() + 1);
    });

    // An older Cap15A still has PERIOADA in place of PER0 and PER1. Both ways lead to the same
    // dates: PERIOADA 1 is turned by step 24 into 1900-01-01 plus 365 days, which is the end date
    // written directly here.
    const bool periods = has(fieldsOf("Cap15A"), "PER0");
    const QDate start(1900, 1, 1);
    std::vector<QHash<QString, QVariant>> rows;
    forEach("Cap2B", [&](dbf::Table& t, quint32 i) {
        auto val = [&](const char* c) {
            const int k = t.fieldIndex(c);
            return k < 0 ? QVariant() : t.value(i, k);
        };
        // Rows of other years and rows without a positive receiver number give no contract.
        if (val("ANUL").toLongLong() != first.toLongLong() || val("IDCINEL").toLongLong() <= 0)
            return;
        const qint64 owner = val("IDID").toLongLong();
        qint64 receiver = val("IDCINEL").toLongLong();
        const bool found = names.contains(receiver);
        QString holderText;
        for (const QString& h : holders.value({owner, val("RAND").toLongLong()}))
            holderText += h + QStringLiteral("; ");
        // The two parts are added as whole numbers and then scaled: 12500 and 2500 give 1.5.
        const double area = double(val("SUPIN").toLongLong() + val("SUPEX").toLongLong()) / 10000.0;
        QHash<QString, QVariant> row{
            {"DATACON", start}, {"CATEG", val("CATEG")}, {"BLOCF", val("BLOCF")},
            {"TARLA", val("TARLA")}, {"NRTARLA", val("NRTARLA")}, {"NRPARC", val("NRPARC")},
            {"REDEVENTA", 0}, {"MENTIUNI", val("MENTIUNI")}, {"ID15A", id}, {"NRCON", QString()}};
        if (periods) {
            row["PER0"] = start;
            row["PER1"] = start.addDays(365);
        } else {
            row["PERIOADA"] = 1;
        }
        // -1 marks a receiver that is not in the register. The name lookup below then finds
        // nothing and NUME stays empty.
        if (!found)
            receiver = -1;
        // The two rows mirror each other: the owner's has the area in SUPDATA and the receiver's
        // in SUPPRIM, with the other field 0. IDID and IDID2 change places, and both carry the
        // same ID15A.
        QHash<QString, QVariant> lessor = row;
        lessor["IDID"] = owner;
        lessor["IDID2"] = receiver;
        lessor["NUME"] = names.value(receiver);
        lessor["SUPDATA"] = area;
        lessor["SUPPRIM"] = 0;
        rows.push_back(lessor);
        if (found) {
            QHash<QString, QVariant> mirror = row;
            mirror["IDID"] = receiver;
            mirror["IDID2"] = owner;
            // Trimming takes off the blank after the last separator, so "A; B; " becomes "A; B;".
            // The text is then cut to 240 characters.
            mirror["NUME"] = holderText.trimmed().left(240);
            mirror["SUPDATA"] = 0;
            mirror["SUPPRIM"] = area;
            rows.push_back(mirror);
        }
        // Raised once per parcel, after both rows, so that the pair shares a number and the next
        // contract gets a new one.
        ++id;
    });
    appendRows("Cap15A", rows);
    // Only remembered here. run() writes the counter shortly before the commit.
    nextLeaseId = id;
    // IDCINEL has been read for the last time, but it leaves the file only with the next rewrite
    // of Cap2B.
    dropColumns("Cap2B", {"IDCINEL"});
    progress(QString(), 0, 0);
}

// The old contents are not converted. Both tables are copied to the keep folder first, then Cap12
// is written with the new layout and no rows, and Cap2c is removed if it exists.
void Upgrade::replaceOldCap12()
{
    keepCopy("Cap12", "Cap12old.dbf");
    keepCopy("Cap2c", "Cap2cold.dbf");
    // The callback supplies one record per call until it returns false; returning false at once
    // leaves the table empty.
    dbf::replaceRecords(path("Cap12"), fresh.at("CAP12"), [](Values&) { return false; });
    if (exists("Cap2c"))
        dbf::drop(path("Cap2c"));
}

void Upgrade::oldCap13ToCap16()
{
    // The old chapter 13 held the mentions; rows already in Cap16 stay before them.
    const Fields f = fieldsOf("Cap13");
    // The rows are gathered in memory first because Cap16 is both a source and the table written.
    // They are held in the column order of the old Cap13, which becomes the layout of Cap16, so a
    // value is carried over when Cap13 has a column of that name.
    std::vector<Values> rows;
    for (const QString& table : {QStringLiteral("Cap16"), QStringLiteral("Cap13")}) {
        forEach(table, [&](dbf::Table& t, quint32 i) {
            Values v(f.size());
            for (size_t k = 0; k < f.size(); ++k) {
                const int s = t.fieldIndex(f[k].name);
                if (s >= 0)
                    v[k] = t.value(i, s);
            }
            rows.push_back(std::move(v));
        });
    }
    size_t n = 0;
    dbf::replaceRecords(path("Cap16"), f, [&](Values& v) {
        if (n >= rows.size())
            return false;
        v = rows[n++];
        return true;
    });
    // Done last, when the old rows are already in Cap16; this writes the new Cap13 without
    // records.
    dbf::replaceRecords(path("Cap13"), fresh.at("CAP13"), [](Values&) { return false; });
}

// Joins the holders of each first-year parcel into one text, each name followed by a semicolon,
// and stores it in the new TITULARI column. Rows of other years get the column but leave it blank.
// The holder table is dropped afterwards, so steps that read it must come earlier.
void Upgrade::holdersIntoColumn()
{
    need("Cap2BTitulari", {"IDID", "ANUL", "RAND", "TITULAR"});
    need("Cap2B", {"IDID", "ANUL", "RAND"});
    const qint64 first = opt.years.first().toLongLong();
    QHash<QPair<qint64, qint64>, QString> text;
    forEach("Cap2BTitulari", [&](dbf::Table& t, quint32 i) {
        if (get(t, i, "ANUL").toLongLong() == first)
            text[{get(t, i, "IDID").toLongLong(), get(t, i, "RAND").toLongLong()}] +=
                get(t, i, "TITULAR").toString() + QLatin1Char(';');
    });
    progress(QStringLiteral("Actualizare Cap.2B Titulari..."), 0, 0);
    std::vector<Src> l = kept("Cap2B");
    l.push_back({freshField("Cap2B", "TITULARI"), {}, {}});
    const Fields f = fieldsOf("Cap2B");
    // These numbers read the old record and come from the file's fields, while holders writes the
    // new one and comes from the layout. They must not be swapped: with IDCINEL marked for
    // dropping the two lists differ.
    const int a = indexOf(f, "ANUL"), d = indexOf(f, "IDID"), r = indexOf(f, "RAND");
    const int holders = int(l.size()) - 1, width = l.back().field.width;
    remap("Cap2B", l, [&](dbf::RecordEdit& e) {
        // The joined text is cut to the width of the column; a parcel without holders gets an
        // empty text.
        if (e.value(a).toLongLong() == first)
            e.set(holders, text.value({e.value(d).toLongLong(), e.value(r).toLongLong()}).left(width));
    });
    dbf::drop(path("Cap2BTitulari"));
    progress(QString(), 0, 0);
}

// Old 4a row of each new row 1..181 (0: none).
std::vector<int> cap4AOrigins()
{
    // One entry more than there are rows, so that the row number is the index and entry 0 is not
    // used.
    std::vector<int> o(182, 0);
    // Maps a block of consecutive rows: run(19, 22, 17) makes new rows 19 to 22 take old rows 17
    // to 20. Rows no call reaches, such as 17 and 18, keep 0 and are filled with zeros.
    auto run = [&](int from, int to, int oldFrom) {
        for (int i = from; i <= to; ++i)
            o[size_t(i)] = oldFrom + (i - from);
    };
    run(1, 16, 1);
    run(19, 22, 17);
    run(26, 31, 21);
    o[32] = 26;
    run(35, 43, 27);
    run(47, 50, 36);
    run(54, 57, 40);
    run(61, 98, 44);
    run(105, 130, 82);
    run(132, 173, 108);
    o[175] = 154;
    run(177, 178, 150);
    run(180, 181, 152);
    return o;
}

// Moves the columns of Cap4A to their new numbers and hands some of them to Cap4A1. Cap4A1 is
// filled first, because after the rewrite of Cap4A the old row numbers no longer hold.
void Upgrade::rebuildCap4A()
{
    const Fields old = fieldsOf("Cap4A");
    // Picks the old column S<row> when there is such a row and the table has it; otherwise the new
    // column is set to 0.
    auto source = [&](int oldRow, const Field& f) -> Src {
        const QString name = "S" + num(oldRow);
        return oldRow > 0 && has(old, name) ? Src{f, name, {}} : Src{f, {}, 0};
    };
    // Rows 155 to 166 of the old form went to chapter 4a1: rows 1-9 and 23-25.
    std::vector<Src> to4A1;
    for (const Field& f : fresh.at("CAP4A1")) {
        if (f.name == "IDID" || f.name == "ANUL") {
            to4A1.push_back({f, f.name, {}});
            continue;
        }
        const int row = f.name.mid(1).toInt();
        // Row 1 takes old row 155 and row 9 takes 163; row 23 takes 164 and row 25 takes 166. Rows
        // 10 to 22 have no source and become 0.
        to4A1.push_back(source(row <= 9 ? 154 + row : row >= 23 ? 164 + row - 23 : 0, f));
    }
    {
        // The block closes both tables before Cap4A is rewritten below.
        const QString p4a1 = path("Cap4A1");
        auto a1 = dbf::Table::open(p4a1);
        auto a = dbf::Table::open(path("Cap4A"));
        // For each column of Cap4A1, its position in Cap4A1 itself and in Cap4A. -1 in the second
        // list means there is no source, and 0 is written.
        std::vector<int> fromA1, fromA;
        const Fields f = a1->fields();
        for (const Field& x : f)
            fromA1.push_back(a1->fieldIndex(x.name));
        for (const Field& x : f) {
            int k = -1;
            for (const Src& s : to4A1)
                if (s.field.name == x.name && !s.source.isEmpty())
                    k = a->fieldIndex(s.source);
            fromA.push_back(k);
        }
        // Two cursors feed one output: first the live rows Cap4A1 already has, then one new row
        // for each live record of Cap4A.
        quint32 i = 0, j = 0;
        dbf::replaceRecords(p4a1, f, [&](Values& v) {
            while (i < a1->recordCount() && a1->isDeleted(i))
                ++i;
            if (i < a1->recordCount()) {
                for (size_t k = 0; k < f.size(); ++k)
                    v[k] = a1->value(i, fromA1[k]);
                ++i;
                return true;
            }
            while (j < a->recordCount() && a->isDeleted(j))
                ++j;
            if (j >= a->recordCount())
                return false;
            for (size_t k = 0; k < f.size(); ++k)
                v[k] = fromA[k] >= 0 ? a->value(j, fromA[k]) : QVariant(0);
            ++j;
            return true;
        });
    }
    // The column's number leads to its old row: S19 looks up entry 19, finds 17 and takes its
    // values from the old S17.
    const std::vector<int> origin = cap4AOrigins();
    std::vector<Src> l;
    for (const Field& f : fresh.at("CAP4A")) {
        if (f.name == "IDID" || f.name == "ANUL")
            l.push_back({f, f.name, {}});
        else
            l.push_back(source(origin[size_t(f.name.mid(1).toInt())], f));
    }
    remap("Cap4A", l);
}

// Gives Cap4B1 and Cap4B2 a row for each household and year found in Cap4B. The figures are not
// carried over, the S columns start at 0; the old ones remain in the copy Cap4Bold.dbf.
void Upgrade::splitCap4B()
{
    need("Cap4B", {"IDID", "ANUL"});
    keepCopy("Cap4B", "Cap4Bold.dbf");
    QList<QPair<qint64, qint64>> keys;
    forEach("Cap4B", [&](dbf::Table& t, quint32 i) {
        keys << QPair<qint64, qint64>{get(t, i, "IDID").toLongLong(),
                                      get(t, i, "ANUL").toLongLong()};
    });
    for (const QString& table : {QStringLiteral("Cap4B1"), QStringLiteral("Cap4B2")}) {
        // Starts with the pairs already in the table and grows with each row added, so neither an
        // existing row nor a pair repeated in Cap4B gives a duplicate.
        QSet<QPair<qint64, qint64>> present;
        forEach(table, [&](dbf::Table& t, quint32 i) {
            present.insert({get(t, i, "IDID").toLongLong(), get(t, i, "ANUL").toLongLong()});
        });
        std::vector<QHash<QString, QVariant>> rows;
        for (const auto& k : std::as_const(keys)) {
            if (present.contains(k))
                continue;
            present.insert(k);
            QHash<QString, QVariant> row{{"IDID", k.first}, {"ANUL", k.second}};
            for (const Field& f : fresh.at(table.toUpper()))
                if (f.name.startsWith('S'))
                    row[f.name] = 0;
            rows.push_back(row);
        }
        appendRows(table, rows);
    }
    dbf::drop(path("Cap4B"));
}

// The row moves of the fixed-row chapters: for each row of the new form, the old row whose
// values it takes (0: set to zero).
void Upgrade::moveRows(int s)
{
    // Each case describes one table: its column prefixes, the number of rows in the new form and
    // the function that gives the old row. The shared code below turns this into a layout, so one
    // rewrite moves the columns without touching single records.
    QString table;
    QStringList prefixes;
    int rows = 0;
    std::function<int(int)> origin;
    switch (s) {
    case 15:
        table = "Cap4C"; prefixes = {"S"}; rows = 27;
        // Row 14 takes old row 13 and row 20 takes old 15; row 13, for one, is new and gets 0.
        origin = [](int i) { return i <= 12 ? i : i == 14 ? 13 : i == 15 ? 14 : i == 20 ? 15 : i == 21 ? 16 : 0; };
        break;
    case 16:
        table = "Cap5A"; prefixes = {"R", "T"}; rows = 14;
        // Rows 1 and 2 stay, row 3 takes old row 8, and from row 4 on nine is added: 4 takes 13
        // and 14 takes 23.
        origin = [](int i) { return i <= 2 ? i : i == 3 ? 8 : i + 9; };
        break;
    case 17:
        table = "Cap5D"; prefixes = {"S"}; rows = 14;
        // Row 2 takes old row 4, row 4 takes 2, row 6 takes 3, and from row 7 on each takes the
        // one before it, so 14 takes 13. Row 3 is new.
        origin = [](int i) { return i == 1 || i == 5 ? i : i == 2 ? 4 : i == 4 ? 2 : i == 3 ? 0 : i == 6 ? 3 : i - 1; };
        break;
    case 18:
        table = "Cap6"; prefixes = {"S"}; rows = 26;
        origin = [](int i) { return i <= 24 ? i : i == 26 ? 25 : 0; };
        break;
    case 19:
        table = "Cap7"; prefixes = {"SEMI", "SEMII"}; rows = 121;
        origin = [](int i) {
            if (i <= 9) return i;
            if (i == 10) return 9;
            if (i == 12) return 10;
            if (i >= 13 && i <= 20) return i - 2;
            if (i == 21) return 18;
            if (i >= 23 && i <= 51) return i - 4;
            if (i >= 54 && i <= 78) return i - 6;
            return 0;
        };
        break;
    case 20:
        table = "Cap8"; prefixes = {"SEMI", "SEMII"}; rows = 85;
        origin = [](int i) { return i <= 79 ? i : 0; };
        break;
    case 21:
        table = "Cap10A"; prefixes = {"S", "C"}; rows = 11;
        // Rows 2 to 4 are new, so the old rows from 2 on move down by three: 5 takes 2 and 11
        // takes 8.
        origin = [](int i) { return i == 1 ? 1 : i <= 4 ? 0 : i - 3; };
        break;
    }
    const Fields old = fieldsOf(table);
    std::vector<Src> l;
    QStringList used;
    for (const Field& f : fresh.at(table.toUpper())) {
        int row = 0;
        QString prefix;
        // Trying the prefixes in turn is unambiguous although SEMI begins SEMII too: for "SEMII5"
        // the rest after SEMI is "I5", which is not a number, so only SEMII fits.
        for (const QString& p : prefixes) {
            bool ok = false;
            const int r = f.name.startsWith(p) ? f.name.mid(p.size()).toInt(&ok) : 0;
            if (ok && r >= 1 && r <= rows) {
                row = r;
                prefix = p;
            }
        }
        // A column that is not a numbered row, such as IDID, keeps its values by name, or starts
        // blank when the old table lacks it.
        if (row == 0) {
            l.push_back({f, has(old, f.name) ? f.name : QString(), {}});
            continue;
        }
        const QString from = prefix + num(origin(row));
        if (origin(row) > 0 && has(old, from))
            l.push_back({f, from, {}});
        else
            l.push_back({f, {}, 0});
    }
    // Columns of the old table that this build has no place for stay, at the end.
    for (const Field& f : old) {
        // Compares without regard to case, so a column that is merely spelled differently is not
        // added a second time.
        bool known = false;
        for (const Field& n : fresh.at(table.toUpper()))
            known = known || n.name.compare(f.name, Qt::CaseInsensitive) == 0;
        bool rowColumn = false;
        for (const QString& p : prefixes) {
            bool ok = false;
            const int r = f.name.startsWith(p) ? f.name.mid(p.size()).toInt(&ok) : 0;
            rowColumn = rowColumn || (ok && r >= 1);
        }
        // Rows 15 to 23 of the old chapter 5a have moved up; they are the only ones dropped.
        if (!known && !(s == 16 && rowColumn))
            l.push_back({f, f.name, {}});
    }
    remap(table, l);
}

// Turns the old yearly records, with a numbered column per kind of building, into one record per
// building holding five years side by side. The data is gathered in memory, then the table is
// replaced. Old records outside the five years remain in the copy made here.
void Upgrade::buildingsToFiveYears()
{
    need("Cap11", {"IDID", "ANUL"});
    keepCopy("Cap11", "Cap11old.dbf");
    struct Building {
        double area[5] = {};
        QString type[5];
        qint64 built[5] = {};
        QString det, file;
    };
    // The key is household and code. The map's order puts a household's buildings together and
    // sorted by code, which the row numbering at the end relies on.
    std::map<std::pair<qint64, int>, Building> buildings;
    // Codes 1, 4, 7 and 10 each begin a group of three columns: area, type and year built. From 13
    // on a single column holds the area, and the type follows from the code through otherTypes,
    // where 13 is entry 0.
    static const int codes[] = {1, 4, 7, 10, 13, 14, 15, 16, 17, 18, 19};
    static const char* const otherTypes[] = {"D.2.i.", "D.2.j.", "D.2.k.", "D.2.l.", "D.2.m.", "D.2.n.", "D.2.q."};
    int outside = 0;
    auto t = dbf::Table::open(path("Cap11"));
    const quint32 count = t->recordCount();
    progress(QStringLiteral("Transform Cap.11..."), 0, int(count / 50));
    const int cId = t->fieldIndex("IDID"), cYear = t->fieldIndex("ANUL"), cFile = t->fieldIndex("FISIER");
    // Indexed by column number from 1, so entry 0 is not used. A column the table lacks gives -1,
    // which the two readers below turn into 0 or an empty text.
    int cS[20], cD[20];
    for (int k = 1; k <= 19; ++k) {
        cS[k] = t->fieldIndex("S" + num(k));
        cD[k] = t->fieldIndex("DET" + num(k));
    }
    auto number = [&](quint32 i, int k) { return k <= 19 && cS[k] >= 0 ? t->value(i, cS[k]).toDouble() : 0.0; };
    auto text = [&](quint32 i, int k) { return k <= 19 && cD[k] >= 0 ? t->value(i, cD[k]).toString() : QString(); };
    for (quint32 i = 0; i < count; ++i) {
        if (i % 50 == 0)
            progress(QStringLiteral("Transform Cap.11..."), int(i / 50), int(count / 50));
        if (t->isDeleted(i))
            continue;
        const qint64 id = t->value(i, cId).toLongLong();
        // Years count from 0: with a first year of 2015, 2017 is 2 and ends up in SUPRAF3, TIP3
        // and ANULT3.
        const int y = int(t->value(i, cYear).toLongLong()) - firstYear;
        bool any = false;
        for (int k : codes) {
            const double s = number(i, k);
            if (s <= 0)
                continue;
            // A record outside the five years counts once for the note, however many of its
            // columns hold an area; records without an area are not counted.
            if (y < 0 || y >= 5) {
                any = true;
                continue;
            }
            Building& b = buildings[{id, k}];
            // Several old records can meet in the same building and year. The larger value wins
            // for each field, so the result does not depend on record order. The area is scaled
            // too: 12050 becomes 120.5.
            b.area[y] = std::max(b.area[y], s / 100.0);
            if (k < 12)
                b.built[y] = std::max(b.built[y], qint64(number(i, k + 2)));
            // A type value below 3, which includes a missing one, gives the first text; 3 and
            // above give the second.
            const QString type = k < 12 ? (number(i, k + 1) < 3 ? "A.2.a." : "B.2.a.") : otherTypes[k - 13];
            b.type[y] = std::max(b.type[y], QString(type));
            QString d = TForm1Routines::CleanText(text(i, k));
            if (k < 12)
                d += TForm1Routines::CleanText(text(i, k + 1) + text(i, k + 2));
            // There is one description and one file for the five years. Of the differing texts the
            // one that sorts last is kept, so a filled text wins over an empty one.
            b.det = std::max(b.det, d.left(160));
            const QString f = cFile >= 0 ? t->value(i, cFile).toString() : QString();
            if (!f.trimmed().isEmpty())
                b.file = std::max(b.file, f);
        }
        outside += any ? 1 : 0;
    }
    if (outside > 0)
        res.notes << QStringLiteral("%1 randuri din capitolul 11 vechi au ani din afara perioadei %2-%3; "
                                    "au ramas in copia %4.")
                         .arg(outside).arg(firstYear).arg(firstYear + 4)
                         .arg(QDir::toNativeSeparators(opt.keepDir + QStringLiteral("/Cap11old.dbf")));
    progress(QStringLiteral("Renumerotez Cap.11..."), 0, 0);
    const Fields& f = fresh.at("CAP11");
    auto it = buildings.begin();
    qint64 household = -1;
    int row = 0;
    // Closes the old table before its file is replaced.
    t.reset();
    dbf::replaceRecords(path("Cap11"), f, [&](Values& v) {
        if (it == buildings.end())
            return false;
        const Building& b = it->second;
        // Numbers restart at 1 for each household and go up by three: its buildings get RAND 1, 4,
        // 7.
        row = it->first.first == household ? row + 3 : 1;
        household = it->first.first;
        // The names must exist in this build's Cap11 layout, as the position is used without a
        // test.
        auto set = [&](const QString& name, const QVariant& value) { v[size_t(indexOf(f, name))] = value; };
        set("IDID", household);
        set("ZONA", "A");
        set("RAND", row);
        for (int y = 0; y < 5; ++y) {
            set("SUPRAF" + num(y + 1), b.area[y]);
            set("TIP" + num(y + 1), b.type[y]);
            set("ANULT" + num(y + 1), b.built[y]);
        }
        set("DET", b.det);
        set("FISIER", b.file);
        set("ADRESA", QString());
        ++it;
        return true;
    });
    progress(QString(), 0, 0);
}

// Replaces the length in years with a start and an end date. A table that already has PER0 is left
// alone, which matters because step 24 handles two tables and either of them may be converted
// already.
void Upgrade::contractPeriods(const QString& table)
{
    const Fields old = fieldsOf(table);
    if (has(old, "PER0"))
        return;
    std::vector<Src> l = kept(table);
    leaveOut({QStringLiteral("PERIOADA")}, l);
    l.push_back({freshField(table, "PER0"), {}, {}});
    l.push_back({freshField(table, "PER1"), {}, {}});
    // Positions in the old table, for reading; per0 and per1 below are positions in the new
    // layout, for writing. PERIOADA can still be read although the new layout leaves it out.
    const int cDate = indexOf(old, "DATACON"), cYears = indexOf(old, "PERIOADA");
    const int per0 = int(l.size()) - 2, per1 = int(l.size()) - 1;
    remap(table, l, [&](dbf::RecordEdit& r) {
        const QDate d = cDate >= 0 ? r.value(cDate).toDate() : QDate();
        // Without a valid contract date both new dates stay blank.
        if (d.isValid()) {
            r.set(per0, d);
            const double years = cYears >= 0 ? r.value(cYears).toDouble() : 0.0;
            // The days are cut to a whole number: 2 years give 730.5, so 730 days, and a contract
            // of 2015-03-01 ends on 2017-02-28.
            r.set(per1, d.addDays(qint64(years * 365.25)));
        }
    });
}

void Upgrade::sexFromCnp()
{
    need("Cap1", {"CNP", "CODSEX"});
    const int cCnp = indexOf(fieldsOf("Cap1"), "CNP");
    setEach("Cap1", "CODSEX", [&](const dbf::RecordEdit& r) -> std::optional<QVariant> {
        // The personal code's first digit: 1, 5, 7 and 9 are men. Without a code the mark stays.
        const QString cnp = r.value(cCnp).toString().trimmed();
        if (cnp.isEmpty())
            return std::nullopt;
        // A code that starts with another character, digit or not, gives "2".
        return QStringLiteral("1579").contains(cnp.at(0)) ? QStringLiteral("1") : QStringLiteral("2");
    });
}

void Upgrade::householdTypeMark()
{
    addColumns("Identificare", {{freshField("Identificare", "TIPGOSP"), {}, {}},
                                {freshField("Identificare", "TELEFON"), {}, {}}});
    // Read again after the columns were added, so that the positions fit the rewritten table.
    const Fields f = fieldsOf("Identificare");
    const int cName = indexOf(f, "NUME1"), cLoc = indexOf(f, "LOC2");
    setEach("Identificare", "TIPGOSP", [&](const dbf::RecordEdit& r) -> std::optional<QVariant> {
        // A household is marked when NUME1 is filled and LOC2 is empty. If the table has no LOC2
        // it counts as empty; if it has no NUME1 nothing is marked.
        const bool person = cName >= 0 && !r.value(cName).toString().isEmpty() &&
                            (cLoc < 0 || r.value(cLoc).toString().isEmpty());
        return person ? QStringLiteral("X") : QString();
    });
}

// Copies each filled file entry of a parcel to Fisiere under the parcel's household, year and row,
// then marks the old column for dropping. Must come before step 32, which looks for these rows in
// Fisiere.
void Upgrade::parcelFilesToTable()
{
    std::vector<QHash<QString, QVariant>> rows;
    forEach("Cap2B", [&](dbf::Table& t, quint32 i) {
        const QString file = get(t, i, "FISIER").toString();
        if (!file.isEmpty())
            rows.push_back({{"IDID", get(t, i, "IDID")}, {"ANUL", get(t, i, "ANUL")},
                            {"RAND", get(t, i, "RAND")}, {"FISIER", file}});
    });
    appendRows("Fisiere", rows);
    dropColumns("Cap2B", {"FISIER"});
}

// Repeats the file rows of the fourth year in the fifth, for parcels that exist in the fifth year
// and have no files there. With fewer than five years there is nothing to carry. Running it again
// adds nothing, since such parcels then have files.
void Upgrade::filesInto2019()
{
    need("Cap2B", {"IDID", "ANUL", "RAND"});
    need("Fisiere", {"IDID", "ANUL", "RAND", "FISIER"});
    if (opt.years.size() < 5)
        return;
    const qint64 from = opt.years.at(3).toLongLong(), to = opt.years.at(4).toLongLong();
    using Key = QPair<qint64, qint64>;
    QSet<Key> parcels;
    forEach("Cap2B", [&](dbf::Table& t, quint32 i) {
        if (get(t, i, "ANUL").toLongLong() == to)
            parcels.insert({get(t, i, "IDID").toLongLong(), get(t, i, "RAND").toLongLong()});
    });
    QSet<Key> hasFiles;
    std::vector<QHash<QString, QVariant>> carried;
    forEach("Fisiere", [&](dbf::Table& t, quint32 i) {
        const Key k{get(t, i, "IDID").toLongLong(), get(t, i, "RAND").toLongLong()};
        const qint64 year = get(t, i, "ANUL").toLongLong();
        if (year == to)
            hasFiles.insert(k);
        else if (year == from && parcels.contains(k))
            carried.push_back({{"IDID", k.first}, {"ANUL", to}, {"RAND", k.second},
                               {"FISIER", get(t, i, "FISIER")}});
    });
    // Filtered after the walk, because a fifth-year row may stand in the table behind the
    // fourth-year row it rules out.
    std::erase_if(carried, [&](const QHash<QString, QVariant>& r) {
        return hasFiles.contains({r["IDID"].toLongLong(), r["RAND"].toLongLong()});
    });
    appendRows("Fisiere", carried);
}

// Every table ends with the columns, order, types and widths of a fresh one. Columns the
// conversions have no place for stay at the end; a wider column keeps its width.
void Upgrade::normaliseLayouts()
{
    for (const auto& [name, layout] : fresh) {
        if (!exists(name))
            continue;
        const Fields old = fieldsOf(name);
        const QStringList& gone = dropped[name];
        // A table that already fits and has no pending drop is not rewritten.
        if (old == layout && gone.isEmpty())
            continue;
        std::vector<Src> l;
        for (const Field& f : layout) {
            const int k = indexOf(old, f.name);
            Field target = f;
            // Applies only while the type is the same: a text column of 40 meeting a fresh width
            // of 32 stays at 40. A column of another type takes the fresh definition.
            if (k >= 0 && old[size_t(k)].type == f.type && old[size_t(k)].width > f.width) {
                target.width = old[size_t(k)].width;
                target.decimals = std::max(old[size_t(k)].decimals, f.decimals);
            }
            l.push_back({target, k >= 0 ? old[size_t(k)].name : QString(), {}});
        }
        for (const Field& f : old)
            if (!has(layout, f.name))
                l.push_back({f, f.name, {}});
        leaveOut(gone, l);
        Fields now;
        for (const Src& s : l)
            now.push_back(s.field);
        // Pending drops count as a difference too, because the dropped columns are still among the
        // old fields.
        if (now != old)
            remap(name, l);
    }
}

// What the tables looked like before the first step. The numbers in the names are not step
// numbers: t4 starts step 21 and t10 starts step 13.
struct Tests {
    bool t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11, titulari, cap4b, t13noId, t13carnr, t14;
    bool nrparc, nrcad, idcinel, noInloc, t16;
    bool noPag, noTipExpl, noTipGosp, noAnulIn, noAnul, noSup1;
};

QString stepText(int s)
{
    switch (s) {
    case 2: return QStringLiteral("membrii pe ani");
    case 6: return QStringLiteral("contractele de arenda");
    case 11: return QStringLiteral("titularii parcelelor");
    case 13: return QStringLiteral("capitolul 4a");
    case 22: return QStringLiteral("capitolul 11");
    case 34: return QStringLiteral("structura tabelelor");
    default: return QString();
    }
}

Result Upgrade::failed(const QString& why)
{
    // The transaction has rolled back by now; the engine forgets the files it saw meanwhile.
    sql::Database::instance().reset();
    progress(QString(), 0, 0);
    const QString what = stepText(step);
    res.outcome = Result::Failed;
    res.message = QStringLiteral("Actualizarea bazei de date a esuat la pasul %1%2:\r%3\r"
                                 "Toate tabelele au ramas cum erau.\rCopia de siguranta a datelor: %4")
                      .arg(step)
                      .arg(what.isEmpty() ? QString() : QStringLiteral(" (") + what + QLatin1Char(')'))
                      .arg(why, QDir::toNativeSeparators(res.archive));
    return res;
}

// Works in four stages: compare the build numbers, find the due steps from the columns, make the
// backup and convert inside the transaction, then store the build. The stages before the
// transaction change no table, so their refusals can return directly.
Result Upgrade::run()
{
    // Held to the end, so no other writer comes between the tests, the backup and the conversion.
    dbf::FolderLock lock(opt.dataDir, opt.lockTimeoutMs);
    const double stored = roles.ReadSettingNumber("INDEX", "Versiune");
    // No stored number counts as build 1, which keeps the steps that depend on a known build from
    // running.
    const int s = stored == 0 ? 1 : int(stored);
    res.storedBuild = s;
    if (s == kBuild)
        return res;
    if (s > kBuild) {
        res.outcome = Result::Refused;
        res.message = QStringLiteral("Datele din %1 au fost scrise de versiunea %2 a programului,\r"
                                     "mai noua decat aceasta (%3).\rInstalati versiunea noua a programului!")
                          .arg(QDir::toNativeSeparators(opt.dataDir)).arg(s).arg(kBuild);
        return res;
    }
    if (!opt.years.isEmpty())
        firstYear = opt.years.first().toInt();

    // The tests, once, before any step.
    Tests t{};
    // Filled in ascending order from the list below, and the steps run in that order; several rely
    // on it, such as 6 before 11 and 30 before 32.
    QList<int> due;
    try {
        auto f = [&](const char* table) { return fieldsOf(table); };
        const Fields adev = f("Adeverinte"), c15a = f("Cap15A"), c11 = f("Cap11"), c10a = f("Cap10A"),
                     c8 = f("Cap8"), c7 = f("Cap7"), c6 = f("Cap6"), c5d = f("Cap5D"), c5a = f("Cap5A"),
                     c4a = f("Cap4A"), c4c = f("Cap4C"), c12 = f("Cap12"), c13 = f("Cap13"), c2b = f("Cap2B"),
                     id = f("Identificare"), c1 = f("Cap1");
        t.t1 = !has(adev, "OBS");
        // Step 24 is also made due by IDCINEL, though it leaves tables that have PER0 alone.
        t.t2 = !has(c15a, "PER0");
        t.t3 = !has(c11, "DET") || widthOf(c11, "DET") < 160;
        const bool noAnulT1 = !has(c11, "ANULT1");
        t.t4 = !has(c10a, "S11");
        t.t5 = !has(c8, "SEMI85");
        t.t6 = !has(c7, "SEMI121");
        t.t7 = !has(c6, "S26");
        t.t8 = !has(c5d, "S14");
        t.t9 = has(c5a, "R23");
        t.t10 = !has(c4a, "S181");
        t.t11 = !has(c4c, "S27");
        t.titulari = exists("Cap2BTitulari");
        t.cap4b = exists("Cap4B");
        t.t13noId = !has(c12, "ID12");
        t.t13carnr = has(c12, "ID12") && has(c12, "CARNR") && widthOf(c12, "CARNR") < 32;
        t.t14 = !has(c13, "ID13");
        t.nrparc = has(c2b, "NRPARC") && widthOf(c2b, "NRPARC") < 32;
        t.nrcad = has(c2b, "NRCAD") && widthOf(c2b, "NRCAD") < 30;
        t.idcinel = has(c2b, "IDCINEL");
        t.noInloc = !has(c2b, "INLOC");
        t.t16 = !has(c11, "FISIER");
        t.noPag = !has(id, "PAG");
        t.noTipExpl = !has(id, "TIPEXPLOAT");
        t.noTipGosp = !has(id, "TIPGOSP");
        t.noAnulIn = !has(id, "ANULIN");
        t.noAnul = !has(c1, "ANUL");
        t.noSup1 = !has(c1, "SUP1");
        // The build-gated steps run only where a build was stored.
        const bool known = s > 1;
        const std::pair<int, bool> steps[] = {
            {1, t.nrparc}, {2, t.noAnul}, {3, t.noPag}, {4, t.t16}, {5, t.nrcad}, {6, t.idcinel},
            {7, t.t13noId}, {8, t.t14}, {9, t.t13carnr}, {10, t.noTipExpl}, {11, t.titulari},
            {12, t.noInloc}, {13, t.t10}, {14, t.cap4b}, {15, t.t11}, {16, t.t9}, {17, t.t8},
            {18, t.t7}, {19, t.t6}, {20, t.t5}, {21, t.t4}, {22, noAnulT1}, {23, t.noSup1},
            {24, t.t2 || t.idcinel}, {25, known && s < 87}, {26, t.t3}, {27, known && s < 114},
            {28, t.t1}, {29, t.noTipGosp}, {30, has(c2b, "FISIER")}, {31, t.noAnulIn},
            {32, known && s < 158}, {33, s < 161}};
        for (const auto& [n, run] : steps)
            if (run)
                due << n;
        // Step 6 needs the holders, so their absence is reported here, before the backup and the
        // first change.
        if (t.idcinel && !t.titulari)
            throw StepError{QStringLiteral("lipseste tabela Cap2BTitulari.dbf, cu titularii parcelelor arendate")};
    } catch (const StepError& e) {
        res.outcome = Result::Failed;
        res.message = QStringLiteral("Baza de date din %1 nu poate fi actualizata: %2.\rNu s-a modificat nimic.")
                          .arg(QDir::toNativeSeparators(opt.dataDir), e.text);
        return res;
    } catch (const dbf::Error& e) {
        res.outcome = Result::Failed;
        res.message = QStringLiteral("Baza de date din %1 nu poate fi actualizata: %2\rNu s-a modificat nimic.")
                          .arg(QDir::toNativeSeparators(opt.dataDir), e.message());
        return res;
    }

    // Templates of the earlier builds' spreadsheets, replaced by this build's.
    QStringList oldTemplates;
    // Chosen by the stored build alone: at 100 the Alonja files and EviPop.xls are listed but
    // ModelOpis.xls is not. They are deleted only after a successful commit.
    if (s > 1 && s < 79)
        oldTemplates << "ModelOpis.xls";
    if (s > 1 && s < 156)
        oldTemplates << "Alonja.xls" << "Alonja11.xls" << "Alonja15a.xls" << "Alonja15b.xls";
    if (s > 1 && s < 114)
        oldTemplates << "EviPop.xls";

    // Step 33 alone on a folder without households changes nothing: no archive for it.
    bool anyRows = false;
    forEach("Identificare", [&](dbf::Table&, quint32) { anyRows = true; });
    if (due == QList<int>{33} && !anyRows)
        due.clear();

    if (!due.isEmpty()) {
        QString why;
        try {
            // An empty path means failure, also when no backup function was given or it threw.
            // Without an archive the conversion does not begin.
            res.archive = opt.backup ? opt.backup(&why) : QString();
        } catch (const std::exception& e) {
            res.archive.clear();
            why = QString::fromUtf8(e.what());
        }
        if (res.archive.isEmpty()) {
            res.outcome = Result::Failed;
            res.message = QStringLiteral("Nu pot face copia de siguranta a datelor inainte de actualizare%1.\r"
                                         "Baza de date nu a fost actualizata.")
                              .arg(why.isEmpty() ? QString() : QStringLiteral(": ") + why);
            return res;
        }
        try {
            // Lives inside the try block, so an error destroys it, and with it the uncommitted
            // changes, before a handler calls failed().
            dbf::Transaction tr(opt.dataDir);
            loadFreshLayouts();
            for (int n : std::as_const(due)) {
                checkpoint(n);
                switch (n) {
                case 1: widen("Cap2B", "NRPARC", 32); break;
                case 2: membersIntoYears(); break;
                case 3: addColumns("Identificare", {{freshField("Identificare", "PAG"), {}, 0}}); break;
                case 4: addColumns("Cap11", {{Field::character("FISIER", 240), {}, {}}}); break;
                case 5: widen("Cap2B", "NRCAD", 30); break;
                case 6: leasesToContracts(); break;
                case 7: replaceOldCap12(); break;
                case 8: oldCap13ToCap16(); break;
                case 9: widen("Cap12", "CARNR", 32); break;
                case 10: addColumns("Identificare", {{freshField("Identificare", "TIPEXPLOAT"), {}, 1}}); break;
                case 11: holdersIntoColumn(); break;
                case 12: addColumns("Cap2B", {{freshField("Cap2B", "INLOC"), {}, QStringLiteral("DA")}}); break;
                case 13: rebuildCap4A(); break;
                case 14: splitCap4B(); break;
                case 22: buildingsToFiveYears(); break;
                case 23: {
                    std::vector<Src> l;
                    for (int i = 1; i <= 11; ++i)
                        l.push_back({freshField("Cap1", "SUP" + num(i)), {}, 0});
                    addColumns("Cap1", l);
                    break;
                }
                case 24: contractPeriods("Cap15A"); contractPeriods("Cap15B"); break;
                case 25: {
                    need("Identificare", {"NUME1"});
                    const int c = indexOf(fieldsOf("Identificare"), "NUME1");
                    setEach("Identificare", "NUME1", [&](const dbf::RecordEdit& r) -> std::optional<QVariant> {
                        return r.value(c).toString().toUpper();
                    });
                    break;
                }
                case 26:
                    // dropColumns() treats a missing column as an error, so this optional one is
                    // tested first. The widen() calls need no such test.
                    if (has(fieldsOf("Volume"), "POZSTART"))
                        dropColumns("Volume", {"POZSTART"});
                    widen("Cap1", "INIT", 32);
                    widen("Cap2B", "MENTIUNI", 254);
                    widen("Cap11", "DET", 160);
                    break;
                case 27: sexFromCnp(); break;
                case 28:
                    addColumns("Adeverinte", {{freshField("Adeverinte", "OBS"), {}, QString()},
                                              {freshField("Adeverinte", "IDAUTO"), {}, 0}});
                    break;
                case 29: householdTypeMark(); break;
                case 30: parcelFilesToTable(); break;
                // Households already recorded get the year before the first one: 2014 for a first
                // year of 2015.
                case 31: addColumns("Identificare", {{freshField("Identificare", "ANULIN"), {}, firstYear - 1}}); break;
                case 32: filesInto2019(); break;
                case 33: {
                    const int c = indexOf(fieldsOf("Identificare"), "ANULIN");
                    if (c < 0)
                        break;
                    setEach("Identificare", "ANULIN", [&](const dbf::RecordEdit& r) -> std::optional<QVariant> {
                        // Only blank entries are filled, so a year that is already there is kept.
                        if (!r.value(c).isNull())
                            return std::nullopt;
                        return firstYear - 1;
                    });
                    break;
                }
                // Steps 15 to 21 end up here; each of the other numbers has its own case.
                default: moveRows(n); break;
                }
            }
            // Set directly, not through checkpoint(), so a failure in the final layout work is
            // named in the message while the list of steps does not show it.
            step = 34;
            // Comes before dropPendingColumns(), so a table that needs both a new order and a drop
            // is written once.
            normaliseLayouts();
            dropPendingColumns();
            // Raised before the commit, under the lock the transaction holds: no machine can
            // take an identifier between the converted rows reaching the disk and the counter.
            if (nextLeaseId) {
                try {
                    // The counter is read again and only ever raised. If it cannot be written, the
                    // operator gets a note and the converted data is still committed.
                    roles.SetId("ID15A", std::max(roles.CurrentId("ID15A"), *nextLeaseId));
                } catch (const IniWriteError& e) {
                    res.notes << e.Message();
                }
            }
            tr.commit();
        } catch (const StepError& e) {
            return failed(e.text);
        } catch (const dbf::Error& e) {
            return failed(e.message());
        } catch (const sql::SqlError& e) {
            return failed(e.message());
        } catch (const std::exception& e) {
            return failed(QString::fromUtf8(e.what()));
        }
        // Makes the engine forget the old layouts before the tables are used again.
        sql::Database::instance().reset();
    }

    // After the commit: the build, the templates.
    try {
        // Stored even when no step was due, so the next start stops at the comparison of build
        // numbers. If the program ends between the commit and this line, the next run tests the
        // tables again; steps 25, 27, 32 and 33 can then repeat without changing the result.
        roles.SetId("Versiune", kBuild);
    } catch (const IniWriteError& e) {
        res.notes << e.Message();
    }
    for (const QString& name : std::as_const(oldTemplates))
        QFile::remove(opt.dataDir + QLatin1Char('/') + name);
    if (!oldTemplates.isEmpty() && opt.extractTemplates)
        opt.extractTemplates();
    res.outcome = due.isEmpty() ? Result::Stored : Result::Upgraded;
    return res;
}

} // namespace

// Catches what Upgrade::run() does not handle itself, such as a folder lock that cannot be taken,
// and turns it into a failed result, so the caller receives a message instead of a dbf::Error.
Result run(const Options& options)
{
    try {
        return Upgrade(options).run();
    } catch (const dbf::Error& e) {
        Result r;
        r.outcome = Result::Failed;
        r.message = QStringLiteral("Baza de date din %1 nu poate fi actualizata: %2")
                        .arg(QDir::toNativeSeparators(options.dataDir), e.message());
        return r;
    }
}

} // namespace dbupgrade
