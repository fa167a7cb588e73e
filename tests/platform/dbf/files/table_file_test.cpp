// Table files: layouts, values, text, pack, restructure, damaged files, concurrent appends.
#include "../layouts.h"
#include "common/test_support.h"
#include "platform/dbf/cp1250.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fileio.h"
#include "platform/dbf/transaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

using namespace dbf;
using testsupport::TempDir;
using testsupport::readFile;

namespace {

using Rows = std::vector<std::vector<QVariant>>;

// Appends count random records and returns them in the order written, so rows[r] is what record r
// must hold. The values depend on the seed alone, which lets a failing run be repeated. The table
// is closed again on return, and callers read it through a handle of their own.
Rows fillRandom(const QString& path, const Fields& fields, int count, quint32 seed)
{
    QRandomGenerator rng(seed);
    auto t = Table::open(path, Table::Write);
    Rows rows;
    for (int r = 0; r < count; ++r) {
        std::vector<QVariant> row;
        for (const Field& f : fields)
            row.push_back(dbftest::randomValue(f, rng));
        t->append(row);
        rows.push_back(row);
    }
    return rows;
}

// Compares a value given to a table with the value read back, choosing the comparison by the
// expected side. A missing value must come back as null. Doubles may differ by 1e-6, since they
// pass through decimal text in the file. The rest is compared as text, so an int 5 equals a
// qlonglong 5 although the variants have different types.
void expectSame(const QVariant& expected, const QVariant& got, const QString& where)
{
    if (!expected.isValid() || expected.isNull()) {
        EXPECT_TRUE(got.isNull()) << where.toStdString();
        return;
    }
    if (expected.typeId() == QMetaType::Double)
        EXPECT_NEAR(expected.toDouble(), got.toDouble(), 1e-6) << where.toStdString();
    else
        EXPECT_EQ(expected.toString(), got.toString()) << where.toStdString();
}

// Every record as Debian's own dBase reader sees it, as JSON lists.
QJsonArray readWithDbfread(const QString& path)
{
    // The script fails on undecodable text and on an encoding other than cp1250, so it also checks
    // the language driver byte that dbfread picks the encoding from. Dates become ISO text because
    // JSON has no date type. Each record becomes a plain list in field order, which lets the
    // caller match columns by index.
    const QString script = QStringLiteral(
        "import sys, json, datetime\n"
        "from dbfread import DBF\n"
        "t = DBF(sys.argv[1], char_decode_errors='strict')\n"
        "assert t.encoding == 'cp1250', t.encoding\n"
        "rows = [[v.isoformat() if isinstance(v, datetime.date) else v for v in r.values()] for r in t]\n"
        "json.dump({'fields': t.field_names, 'rows': rows}, sys.stdout)\n");
    QByteArray out, err;
    const int rc = testsupport::run(testsupport::debianPython(), {QStringLiteral("-c"), script, path}, &out, &err);
    // A failed script is reported here, with its error output. The array returned is then empty,
    // so the caller's size check stops before any row is indexed.
    EXPECT_EQ(rc, 0) << err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(out).object();
    return o.value(QStringLiteral("rows")).toArray();
}

// Brings a JSON value back to the type the field calls for, since JSON knows neither dates nor
// whole numbers as types of their own. Null is handled first because it means no value in a field
// of whatever type.
QVariant fromJson(const QJsonValue& v, const Field& f)
{
    if (v.isNull())
        return QVariant();
    if (f.type == 'D')
        return QDate::fromString(v.toString(), Qt::ISODate);
    if (f.type == 'C')
        return v.toString();
    // JSON numbers arrive as doubles. Without this step the whole number 42 would be compared as a
    // double, by tolerance instead of by its text.
    if (f.decimals == 0)
        return qlonglong(v.toDouble());
    return v.toDouble();
}

} // namespace

TEST(Cp1250, RomanianLettersRoundTripAndCommaBelowBecomesCedilla)
{
    struct Case { const char* in; const char* back; };
    // The code page has no letters with a comma below, so those come back with a cedilla. The
    // letters that already have the cedilla come back as they were, as do the quotes, the dash and
    // the Hungarian vowels.
    const Case cases[] = {
        {"ĂÂÎŞŢăâîşţ", "ĂÂÎŞŢăâîşţ"},
        {"șț", "şţ"},
        {"ȘȚ", "ŞŢ"},
        {"€ „x” – ő ű", "€ „x” – ő ű"},
    };
    for (const Case& c : cases) {
        QByteArray bytes;
        ASSERT_TRUE(cp1250::encode(QString::fromUtf8(c.in), &bytes)) << c.in;
        EXPECT_EQ(cp1250::decode(bytes), QString::fromUtf8(c.back)) << c.in;
    }
    // Pins the bytes themselves: 0xBA is s with cedilla and 0xFE is t with cedilla in
    // Windows-1250. A round trip alone would also pass if both directions used the same wrong
    // byte.
    EXPECT_EQ(QByteArray("\xBA\xFE"), [] { QByteArray b; cp1250::encode(QString::fromUtf8("șț"), &b); return b; }());
    // Every byte survives decode and encode.
    QByteArray all;
    // Runs through all 256 values, including the few to which Windows-1250 assigns no character;
    // those must survive too, or rewriting a text would alter its bytes.
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    QByteArray back;
    ASSERT_TRUE(cp1250::encode(cp1250::decode(all), &back));
    EXPECT_EQ(back, all);
}

TEST(Cp1250, RefusesCharactersOutsideTheCodePage)
{
    // Two of the texts mix letters the code page has with one it lacks, so a single bad character
    // must refuse the whole text.
    for (const char* s : {"ñ", "中", "ł😀", "Ą ß ø"}) {
        QByteArray out("unchanged");
        QChar bad;
        const bool ok = cp1250::encode(QString::fromUtf8(s), &out, &bad);
        if (QString::fromUtf8(s) == QString::fromUtf8("Ą ß ø")) {
            EXPECT_FALSE(ok);
            // The character reported is the one that failed, not the first of the text: the two
            // letters before it exist in the code page.
            EXPECT_EQ(bad, QChar(0x00F8));
            continue;
        }
        EXPECT_FALSE(ok) << s;
        // A refused text leaves the output as it was, so a caller never sees a half-encoded
        // result.
        EXPECT_EQ(out, QByteArray("unchanged"));
    }
}

TEST(TableFile, RegisterLayoutsRoundTripAndReadEqualByDbfread)
{
    TempDir dir;
    struct Layout { const char* file; Fields fields; int expectedCount; };
    // The field counts are pinned beside the layouts, so a field lost from a layout is noticed
    // before the files are compared.
    const Layout layouts[] = {{"Cap7.DBF", dbftest::cap7Fields(), 244}, {"Identificare.DBF", dbftest::identificareFields(), 60}};
    quint32 seed = 7;
    for (const Layout& l : layouts) {
        ASSERT_EQ(int(l.fields.size()), l.expectedCount);
        const QString path = dir.file(QString::fromLatin1(l.file));
        create(path, l.fields);
        // Each layout takes the next seed, 7 and then 8, so the two tables get different but
        // repeatable values.
        const Rows rows = fillRandom(path, l.fields, 60, seed++);

        auto t = Table::open(path);
        EXPECT_EQ(t->fields(), l.fields);
        // Must hold before the loop, which uses the record number as an index into rows.
        ASSERT_EQ(t->recordCount(), quint32(rows.size()));
        for (quint32 r = 0; r < t->recordCount(); ++r)
            for (size_t c = 0; c < l.fields.size(); ++c)
                expectSame(rows[r][c], t->value(r, int(c)), QStringLiteral("%1 row %2 col %3").arg(l.file).arg(r).arg(l.fields[c].name));

        // The same file read by an independent reader. An error made alike in writing and reading
        // would pass the loop above but not this one.
        const QJsonArray other = readWithDbfread(path);
        ASSERT_EQ(other.size(), qsizetype(rows.size()));
        for (size_t r = 0; r < rows.size(); ++r) {
            const QJsonArray row = other[qsizetype(r)].toArray();
            ASSERT_EQ(row.size(), qsizetype(l.fields.size()));
            for (size_t c = 0; c < l.fields.size(); ++c)
                expectSame(rows[r][c], fromJson(row[qsizetype(c)], l.fields[c]),
                           QStringLiteral("dbfread %1 row %2 col %3").arg(l.file).arg(r).arg(l.fields[c].name));
        }
    }
}

TEST(TableFile, ValuesOnDiskAndBack)
{
    TempDir dir;
    const QString path = dir.file("T.dbf");
    // A record is 36 bytes long: 1 for the deletion mark, then 10 + 10 + 6 + 8 + 1 for the fields.
    create(path, {Field::character("NUME", 10), Field::decimal("SUP", 10, 4), Field::decimal("NR", 6), Field::date("DATAN"),
                  Field::logical("OK")});
    auto t = Table::open(path, Table::Write);
    t->append({QStringLiteral("  Ana"), 3.5, 42, QDate(2017, 3, 9), true});
    // A record given no values at all is accepted, and its fields are left blank.
    t->append({});
    // Numbers and dates may also be given as text. With 4 decimals, -0.00001 rounds to zero, and
    // the file must then show 0.0000 without a minus sign.
    t->append({QString(), QStringLiteral("-0.00001"), QStringLiteral("7"), QStringLiteral("2019-12-31")});

    // The handle is still open here, so the appends must have reached the file without waiting for
    // it to close.
    const QByteArray bytes = readFile(path);
    const int data = t->header().headerLength;
    // The first blank is the deletion mark of a live record. Text is padded on the right, numbers
    // on the left, the date is written as yyyymmdd and true as T.
    EXPECT_EQ(bytes.mid(data, t->recordLength()), QByteArray("   Ana         3.5000    4220170309T"));
    // The records are followed by one end-of-file byte, 0x1A, which the size checks further down
    // count as the extra 1.
    EXPECT_EQ(bytes.at(bytes.size() - 1), char(0x1A));
    EXPECT_EQ(t->header().languageDriver, kLanguageDriver1250);

    EXPECT_EQ(t->value(0, 0).toString(), QStringLiteral("  Ana"));  // leading blanks kept
    // A numeric field with decimals is read as a double and one without as a qlonglong, whatever
    // type was given when writing.
    EXPECT_EQ(t->value(0, 1).typeId(), QMetaType::Double);
    EXPECT_EQ(t->value(0, 2), QVariant(qlonglong(42)));
    EXPECT_EQ(t->value(0, 3).toDate(), QDate(2017, 3, 9));
    for (int f : {1, 2, 3, 4})
        EXPECT_TRUE(t->value(1, f).isNull()) << f;  // blank numbers and dates: no value
    // Text is the exception: a blank character field reads as an empty string, since the file
    // cannot tell an empty text from a missing one.
    EXPECT_EQ(t->value(1, 0), QVariant(QString()));
    EXPECT_EQ(t->value(2, 1).toDouble(), 0.0);
    // The 11 bytes skipped are the deletion mark and the 10 of NUME, which leads to SUP in the
    // third record.
    EXPECT_EQ(bytes.mid(data + 2 * t->recordLength() + 11, 10), QByteArray("    0.0000"));
    EXPECT_EQ(t->value(2, 3).toDate(), QDate(2019, 12, 31));
}

TEST(TableFile, ValueThatDoesNotFitIsAnErrorNamingTableAndColumn)
{
    TempDir dir;
    const QString path = dir.file("Cap1.dbf");
    create(path, {Field::character("NUME", 5), Field::decimal("SUP", 6, 2), Field::decimal("NR", 3)});
    Table::open(path, Table::Write)->append({QStringLiteral("a"), 1, 1});
    const QByteArray before = readFile(path);
    struct Case { int field; QVariant value; const char* column; };
    // The reasons for refusal differ: text too long, a letter outside the code page, a number
    // wider than its column once formatted (-100 takes 4 places of 3), and text that is no number.
    const Case cases[] = {
        {0, QStringLiteral("abcdef"), "NUME"},
        {0, QString::fromUtf8("ñ"), "NUME"},
        {1, 1000.0, "SUP"},   // "1000.00" is 7 wide
        {2, -100, "NR"},
        {2, QStringLiteral("x"), "NR"},
    };
    auto t = Table::open(path, Table::Write);
    for (const Case& c : cases) {
        // The other two values stay unset, so the refusal can come from no column but the one
        // under test.
        std::vector<QVariant> row(3);
        row[size_t(c.field)] = c.value;
        // Runs each value through append and then through update, because both must refuse it in
        // the same way.
        for (int how = 0; how < 2; ++how) {
            try {
                if (how == 0)
                    t->append(row);
                else
                    t->update(0, {{c.field, c.value}});
                ADD_FAILURE() << "accepted " << c.value.toString().toStdString();
            } catch (const Error& e) {
                EXPECT_EQ(e.kind(), Error::Value);
                EXPECT_EQ(e.column(), QString::fromLatin1(c.column));
                EXPECT_TRUE(e.message().contains(QStringLiteral("Cap1.dbf"))) << e.message().toStdString();
            }
        }
    }
    // Compared after all the refusals, so neither a partly written record nor a raised record
    // count may be left behind.
    EXPECT_EQ(readFile(path), before);
    // The widest values that still fit: 999.99 fills the 6 places of SUP and -99 the 3 of NR.
    Table::open(path, Table::Write)->update(0, {{1, 999.99}, {2, -99}});
    EXPECT_EQ(Table::open(path)->value(0, 1).toDouble(), 999.99);
}

TEST(TableFile, DeleteMarkThenPackKeepsTheOthersInOrder)
{
    TempDir dir;
    const QString path = dir.file("Cap16.DBF");
    create(path, {Field::decimal("IDID", 10), Field::character("OBS", 20)});
    {
        auto t = Table::open(path, Table::Write);
        for (int i = 0; i < 10; ++i)
            t->append({i, QStringLiteral("rand %1").arg(i)});
        // Marks 2, 5, 7 and 9, then takes the mark off 9 again, so pack must keep the last record
        // and drop three.
        for (quint32 i : {2u, 5u, 7u, 9u})
            t->setDeleted(i, true);
        t->setDeleted(9, false);
        EXPECT_TRUE(t->isDeleted(5));
    }
    // Called after the block above has closed its handle. Pack rewrites the file without the
    // marked records, and the record numbers close up: the old record 3 becomes number 2.
    pack(path);
    const Rows rows = readAll(path);
    QList<int> ids;
    for (const auto& r : rows)
        ids << r[0].toInt();
    EXPECT_EQ(ids, QList<int>({0, 1, 3, 4, 6, 8, 9}));
    EXPECT_EQ(rows[2][1].toString(), QStringLiteral("rand 3"));
    auto t = Table::open(path);
    EXPECT_EQ(t->recordCount(), 7u);
    // The file must shrink to its exact length: the header, 7 records and the end-of-file byte.
    EXPECT_EQ(readFile(path).size(), t->header().headerLength + 7 * t->recordLength() + 1);
    EXPECT_FALSE(t->isDeleted(0));
    // Hidden files are listed too, so a leftover working copy under a dotted name would also be
    // found.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".tmp")).size(), 0);
}

// The backup copies a table while its writers go on: a pack replaces the file under the open
// reading, which goes on reading the table as it was.
TEST(TableFile, PackReplacesATableOpenForACopy)
{
    TempDir dir;
    const QString path = dir.file("Cap16.DBF");
    create(path, {Field::decimal("IDID", 10)});
    {
        auto t = Table::open(path, Table::Write);
        for (int i = 0; i < 5; ++i)
            t->append({i});
        t->setDeleted(1, true);
    }
    const QByteArray before = readFile(path);
    QFile reading;
    ASSERT_TRUE(fileio::openForReading(reading, path));
    pack(path);
    EXPECT_EQ(readAll(path).size(), 4u);
    // Nothing was read before the pack, so these bytes all come from the open file after its name
    // had gone to the new one.
    EXPECT_EQ(reading.readAll(), before);
}

// A handle's records read ahead carry its own writes: reads after them, with or without a
// transaction, show what another handle reads from the file.
TEST(TableFile, LookUpsSteppingBackAmongNeighboursReadTheRightRecords)
{
    // One statement per household and year: each reads that year's record and its neighbours
    // in no fixed order, forward through the table, writing as it goes.
    TempDir dir;
    const QString path = dir.file("Cap2a.DBF");
    create(path, {Field::decimal("IDID", 10), Field::decimal("ANUL", 4), Field::decimal("S1", 8)});
    {
        auto t = Table::open(path, Table::Write);
        // Record i belongs to household i / 5 and year 2015 + i % 5, with i itself in S1, so a
        // value read shows which record it came from.
        for (int i = 0; i < 300; ++i)
            t->append({i / 5, 2015 + i % 5, i});
    }
    for (bool inTransaction : {false, true}) {
        // Kept in an optional so that the transaction lives on after the if. It is declared before
        // the table, so the table closes first at the end of a pass.
        std::optional<Transaction> tx;
        if (inTransaction)
            tx.emplace(dir.path());
        auto t = Table::open(path, Table::Write);
        // Both offsets are whole thousands, so S1 modulo 1000 still gives the record number after
        // the first pass has changed some values.
        const int k = inTransaction ? 2000 : 1000;
        // Households 0 and 59 are left out, so the records at both ends of the table keep their
        // first values.
        for (quint32 h = 1; h < 59; ++h) {
            // The household's 2017 record: for h = 1 it is 7, and the reads below move about
            // between 5 and 9.
            const quint32 mine = h * 5 + 2;
            for (quint32 i : {mine + 1, mine + 2, mine, mine - 2, mine - 1, mine + 1, mine})
                ASSERT_EQ(t->value(i, 2).toInt() % 1000, int(i)) << i;
            // Writes in the middle of the neighbourhood just read; the next two reads must show
            // the new value and an unharmed record beside it.
            t->update(mine, {{2, k + int(mine)}});
            ASSERT_EQ(t->value(mine, 2).toInt(), k + int(mine));
            ASSERT_EQ(t->value(mine - 1, 0).toInt(), int(h));
        }
        if (tx)
            tx->commit();
    }
    const Rows rows = readAll(path);
    ASSERT_EQ(rows.size(), 300u);
    // The second pass wrote last, so the 2017 records hold 2000 + i. The bounds leave out record 2
    // of household 0 and record 297 of household 59, which were never updated.
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(rows[size_t(i)][2].toInt(), (i % 5 == 2 && i > 5 && i < 295) ? 2000 + i : i) << i;
}

TEST(TableFile, ReadsOfAHandleShowItsOwnWrites)
{
    TempDir dir;
    const QString path = dir.file("Cap3.DBF");
    create(path, {Field::decimal("IDID", 10), Field::character("OBS", 20), Field::decimal("S1", 8)});
    {
        auto t = Table::open(path, Table::Write);
        for (int i = 0; i < 40; ++i)
            t->append({i, QStringLiteral("rand %1").arg(i), i});
    }
    for (bool inTransaction : {false, true}) {
        std::optional<Transaction> tx;
        if (inTransaction)
            tx.emplace(dir.path());
        auto t = Table::open(path, Table::Write);
        // The second pass writes values 100 higher, so a value left from the first pass cannot be
        // taken for a new one.
        const int k = inTransaction ? 100 : 0;
        // Without these reads the handle would hold no earlier copy of the records, and the writes
        // below would have nothing stale to correct.
        for (quint32 i = 0; i < 40; ++i)
            t->value(i, 0);   // every record read ahead
        t->update(3, {{2, 300 + k}});
        t->update(4, {{1, QStringLiteral("patru")}, {2, 400 + k}});
        t->setDeleted(5, true);
        // The record number comes from append: 40 in the first pass and 41 in the second, because
        // the first record stays in the table.
        const quint32 added = t->append({99, QStringLiteral("nou"), 990 + k});
        t->update(added, {{2, 991 + k}});
        // Takes the mark off again, so the table ends with no deleted record and the count of 42
        // at the end holds.
        t->setDeleted(5, false);
        // Opened after the writes but before the commit, so a second handle in the same process
        // must see what the open transaction has written.
        const auto other = Table::open(path, Table::Write);
        for (Table* reader : {t.get(), other.get()}) {
            EXPECT_EQ(reader->value(3, 2).toInt(), 300 + k);
            EXPECT_EQ(reader->value(4, 1).toString(), QStringLiteral("patru"));
            EXPECT_EQ(reader->value(4, 2).toInt(), 400 + k);
            EXPECT_FALSE(reader->isDeleted(5));
            EXPECT_EQ(reader->recordCount(), 41u + (inTransaction ? 1 : 0));
            EXPECT_EQ(reader->value(added, 2).toInt(), 991 + k);
            // Record 6 was never written; it shows that the changes to its neighbours did not
            // spill over.
            EXPECT_EQ(reader->value(6, 2).toInt(), 6);
        }
        if (tx)
            tx->commit();
    }
    const Rows rows = readAll(path);
    ASSERT_EQ(rows.size(), 42u);
    EXPECT_EQ(rows[3][2].toInt(), 400);
    EXPECT_EQ(rows[41][2].toInt(), 1091);
}

TEST(TableFile, RestructureAddsDropsAndWidensKeepingEveryOtherValue)
{
    TempDir dir;
    const QString path = dir.file("Cap1.DBF");
    Fields fields{Field::decimal("IDID", 10), Field::character("NUME", 12), Field::date("DATAN")};
    // Every third added field is text and the others are numbers, so the fields dropped and kept
    // below are of both types. With the three above, that makes 30 fields.
    for (int i = 1; i <= 27; ++i)
        fields.push_back(i % 3 ? Field::decimal(QStringLiteral("SUP%1").arg(i), 10, 4) : Field::character(QStringLiteral("TXT%1").arg(i), 15));
    create(path, fields);
    Rows rows = fillRandom(path, fields, 40, 99);
    // The deletion mark must come through all three changes of layout, and the record must keep
    // its place as number 3.
    Table::open(path, Table::Write)->setDeleted(3, true);

    Fields added;
    for (int i = 1; i <= 98; ++i)
        added.push_back(i % 2 ? Field::decimal(QStringLiteral("NOU%1").arg(i), 12) : Field::character(QStringLiteral("NC%1").arg(i), 8));
    addFields(path, added);
    QStringList dropped;
    for (int i = 1; i <= 18; ++i)
        dropped << fields[size_t(i + 2)].name;
    dropFields(path, dropped);
    changeField(path, QStringLiteral("NUME"), Field::character("NUME", 40));

    auto t = Table::open(path);
    EXPECT_EQ(int(t->fields().size()), 30 + 98 - 18);
    EXPECT_EQ(t->fields()[1], Field::character("NUME", 40));
    ASSERT_EQ(t->recordCount(), 40u);
    EXPECT_TRUE(t->isDeleted(3));
    for (quint32 r = 0; r < 40; ++r) {
        for (size_t c = 0; c < fields.size(); ++c) {
            // Looked up by name because the dropped fields shift the positions of those after
            // them. A dropped name gives -1.
            const int at = t->fieldIndex(fields[c].name);
            if (dropped.contains(fields[c].name)) {
                EXPECT_EQ(at, -1);
                continue;
            }
            ASSERT_GE(at, 0);
            expectSame(rows[r][c], t->value(r, at), QStringLiteral("row %1 %2").arg(r).arg(fields[c].name));
        }
        EXPECT_TRUE(t->value(r, t->fieldIndex(QStringLiteral("NOU1"))).isNull());
    }
    // A change that does not fit leaves the table as it was.
    const QByteArray before = readFile(path);
    // 123456 fits the present width of 10 but not the width of 3 asked for below, so the narrowing
    // has a value to fail on.
    Table::open(path, Table::Write)->update(0, {{0, 123456}});
    const QByteArray withValue = readFile(path);
    EXPECT_THROW(changeField(path, QStringLiteral("IDID"), Field::decimal("IDID", 3)), Error);
    EXPECT_EQ(readFile(path), withValue);
    // Shows that the update really changed the file, so the comparison above was made with the new
    // value in place.
    EXPECT_NE(before, withValue);
}

TEST(TableFile, ARestructureWithAnEditWritesEachPassAndLeavesDeletedRecordsOut)
{
    TempDir dir;
    const QString path = dir.file("Cap1.DBF");
    create(path, {Field::decimal("IDID", 10), Field::character("NUME", 12), Field::decimal("SUP", 10, 4)});
    {
        auto t = Table::open(path, Table::Write);
        const char* names[] = {"Ana", "Barbu", "Costin", "Bogdan", "Dan"};
        for (int i = 0; i < 5; ++i)
            t->append({i + 1, QString::fromLatin1(names[i]), 1.5 * i});
        t->setDeleted(2, true);
    }
    // A value stored otherwise than this program writes it: a copied column keeps its bytes.
    QByteArray bytes = readFile(path);
    // The header length is a 16-bit number with the low byte first, at offset 8. The bytes pass
    // through quint8 because a negative char would spoil the sum.
    const int headerLength = int(quint8(bytes[8])) | int(quint8(bytes[9])) << 8;
    // Skips the deletion mark, IDID and NUME to reach SUP in the first record. The number is set
    // to the left, where this program would set it to the right with 4 decimals.
    std::memcpy(bytes.data() + headerLength + 1 + 10 + 12, "7.5       ", 10);
    testsupport::writeFile(path, bytes);
    const QByteArray oldSup = bytes.mid(headerLength + 1 + 10 + 12, 10);

    // Each column names the old field it is filled from, with letter case ignored. ANUL and INLOC
    // have no source: INLOC takes the constant DA in each record, and ANUL is left for the edit to
    // fill.
    std::vector<Column> layout{{Field::decimal("IDID", 10), QStringLiteral("idid")},
                               {Field::decimal("ANUL", 6), QString()},
                               {Field::character("NUME", 20), QStringLiteral("NUME")},
                               {Field::character("INLOC", 2), QString(), QStringLiteral("DA")},
                               {Field::decimal("SUP", 10, 4), QStringLiteral("SUP")}};
    RestructureOptions o;
    o.dropDeleted = true;
    // The live records are written once per pass, one whole pass after the other: 4 records in 2
    // passes give 8.
    o.passes = 2;
    // Reading and writing count fields differently: value(1) is NUME in the old layout, while
    // set(1) is ANUL and set(2) is NUME in the new one.
    o.edit = [](RecordEdit& r) {
        r.set(1, 2015 + r.pass());
        // The index is the record's number in the old table, deleted records counted, so Bogdan
        // becomes BOGDAN3 although he is the third record kept.
        if (r.value(1).toString().startsWith(QLatin1Char('B')))
            r.set(2, r.value(1).toString().toUpper() + QString::number(r.index()));
    };
    restructure(path, layout, o);

    auto t = Table::open(path);
    ASSERT_EQ(t->recordCount(), 8u);
    const QStringList names{"Ana", "BARBU1", "BOGDAN3", "Dan"};
    const QList<int> ids{1, 2, 4, 5};
    for (quint32 r = 0; r < 8; ++r) {
        const QString row = QStringLiteral("row %1").arg(r);
        EXPECT_FALSE(t->isDeleted(r)) << qPrintable(row);
        // The remainder gives the record within its pass and the quotient the pass: row 5 is the
        // second record of pass 1, so BARBU1 in 2016.
        EXPECT_EQ(t->value(r, 0).toLongLong(), ids[int(r % 4)]) << qPrintable(row);
        EXPECT_EQ(t->value(r, 1).toLongLong(), 2015 + int(r / 4)) << qPrintable(row);
        EXPECT_EQ(t->value(r, 2).toString(), names[int(r % 4)]) << qPrintable(row);
        EXPECT_EQ(t->value(r, 3).toString(), QStringLiteral("DA")) << qPrintable(row);
    }
    // Compared as raw bytes, since reading the value as a number would hide a reformatting.
    // Records 0 and 4 are the same old record in the two passes.
    EXPECT_EQ(QByteArray(t->rawRecord(0) + t->fieldOffset(4), 10), oldSup);
    EXPECT_EQ(QByteArray(t->rawRecord(4) + t->fieldOffset(4), 10), oldSup);
    // Unlike the patched first record, Dan keeps the value he was given, 1.5 * 4.
    EXPECT_DOUBLE_EQ(t->value(3, 4).toDouble(), 6.0);

    // A value the edit gives that does not fit leaves the table as it was.
    const QByteArray before = readFile(path);
    o.passes = 1;
    // Eight digits do not fit the 6 places of ANUL.
    o.edit = [](RecordEdit& r) { r.set(1, 12345678); };
    EXPECT_THROW(restructure(path, layout, o), Error);
    EXPECT_EQ(readFile(path), before);
}

TEST(TableFile, FileNamesResolveIgnoringCase)
{
    TempDir dir;
    create(dir.file("Cap2a.DBF"), {Field::decimal("IDID", 10)});
    // A name may come without its extension and in whatever case; the answer is the name as it
    // stands on disk.
    for (const char* name : {"CAP2A", "Cap2a.dbf", "cap2a.dbf", "CAP2A.DBF", "Cap2a.DBF"})
        EXPECT_EQ(resolveTableFile(dir.file(QString::fromLatin1(name))), dir.file("Cap2a.DBF")) << name;
    // Where no file matches, the name comes back just as it was asked for.
    EXPECT_EQ(resolveTableFile(dir.file("Cap3.dbf")), dir.file("Cap3.dbf"));
    EXPECT_FALSE(tableFileExists(dir.file("Cap3")));
    // A name that differs from an existing table's only in case counts as taken, even where the
    // file system would allow both.
    EXPECT_THROW(create(dir.file("CAP2A.dbf"), {Field::decimal("IDID", 10)}), Error);
    EXPECT_EQ(Table::open(dir.file("cap2a"))->tableName(), QStringLiteral("Cap2a.DBF"));
    // The folder's names are kept from the first look; files made, renamed or removed since
    // are still found as they are now.
    create(dir.file("CAP3.DBF"), {Field::decimal("IDID", 10)});
    EXPECT_EQ(resolveTableFile(dir.file("Cap3.dbf")), dir.file("CAP3.DBF"));
    // Through another name: Wine leaves a rename that changes only the case undone.
    ASSERT_TRUE(QFile::rename(dir.file("Cap2a.DBF"), dir.file("other.dbf")));
    ASSERT_TRUE(QFile::rename(dir.file("other.dbf"), dir.file("cap2A.dbf")));
    EXPECT_EQ(resolveTableFile(dir.file("Cap2a.dbf")), dir.file("cap2A.dbf"));
    ASSERT_TRUE(QFile::remove(dir.file("CAP3.DBF")));
    bool found = true;
    // The path alone cannot tell a missing table from one found under that very name, so the flag
    // has to say it.
    EXPECT_EQ(resolveTableFile(dir.file("Cap3.dbf"), &found), dir.file("Cap3.dbf"));
    EXPECT_FALSE(found);
}

TEST(TableFile, IndexFlagAndChangeStamp)
{
    TempDir dir;
    const QString path = dir.file("A.DBF");
    create(path, {Field::decimal("IDID", 10)});
    const ChangeStamp s0 = changeStamp(path);
    setIndexFlag(path, 1);
    EXPECT_EQ(readFile(path).at(28), char(1));
    EXPECT_EQ(Table::open(path)->header().indexFlag, 1);
    setIndexFlag(path, 0);
    EXPECT_EQ(readFile(path).at(28), char(0));
    const ChangeStamp s1 = changeStamp(path);
    // The flag is back at 0, yet the two writes in between must still show in the stamp.
    EXPECT_NE(s0, s1);
    // Asking for the stamp must not alter it, or an unchanged table would always look changed.
    EXPECT_EQ(s1, changeStamp(path));
    Table::open(path, Table::Write)->append({1});
    const ChangeStamp s2 = changeStamp(path);
    EXPECT_NE(s1, s2);
    pack(path);   // nothing deleted: the file stays as it is
    EXPECT_EQ(s2, changeStamp(path));
    Table::open(path, Table::Write)->setDeleted(0, true);
    const ChangeStamp s3 = changeStamp(path);
    pack(path);
    // This time there was a record to remove, so the file was rewritten and the stamp has to move.
    EXPECT_NE(s3, changeStamp(path));
    EXPECT_EQ(Table::open(path)->recordCount(), 0u);
}

TEST(TableFile, DamagedFilesAreRefusedAndLeftUnchanged)
{
    TempDir dir;
    const QString good = dir.file("good.dbf");
    create(good, {Field::character("NUME", 10), Field::decimal("NR", 5)});
    {
        auto t = Table::open(good, Table::Write);
        for (int i = 0; i < 5; ++i)
            t->append({QStringLiteral("x"), i});
    }
    const QByteArray ok = readFile(good);
    // Overwrites bytes in place without changing the length, so each of these cases differs from
    // the good file in one spot.
    auto with = [&](int at, QByteArray bytes) { QByteArray b = ok; b.replace(at, bytes.size(), bytes); return b; };
    struct Case { const char* name; QByteArray bytes; };
    // A record is 16 bytes: 1 + 10 + 5. Cutting 30 bytes off thus reaches into the last two
    // records, a count of 9 promises four records that are not there, and a record length of 5
    // contradicts the field list. Offset 32 + 11 is the type of the first field, and 32 + 64 the
    // byte that ends the list of two.
    const Case cases[] = {
        {"short header", ok.left(40)},
        {"cut records", ok.left(ok.size() - 30)},
        {"count too high", with(4, QByteArray("\x09\x00\x00\x00", 4))},
        {"unknown type", with(32 + 11, "X")},
        {"header length too big", with(8, QByteArray("\xFF\x7F", 2))},
        {"no field terminator", with(32 + 64, "A")},
        {"record length wrong", with(10, QByteArray("\x05\x00", 2))},
        {"empty", QByteArray()},
    };
    for (const Case& c : cases) {
        const QString path = dir.file(QStringLiteral("bad.dbf"));
        testsupport::writeFile(path, c.bytes);
        // Passes only if the call throws, the error is of the kind Damaged, and the message names
        // the file.
        auto refused = [&](const std::function<void()>& f) {
            try {
                f();
                ADD_FAILURE() << c.name << ": accepted";
            } catch (const Error& e) {
                EXPECT_EQ(e.kind(), Error::Damaged) << c.name << ": " << e.message().toStdString();
                EXPECT_TRUE(e.message().contains(QStringLiteral("bad.dbf")));
            }
        };
        refused([&] { Table::open(path); });
        // Writers are tried as well as readers, because a write based on wrong lengths would
        // destroy records that could still be recovered.
        refused([&] { Table::open(path, Table::Write)->append({}); });
        refused([&] { pack(path); });
        refused([&] { addFields(path, {Field::decimal("NOU", 3)}); });
        refused([&] { setIndexFlag(path, 1); });
        EXPECT_EQ(readFile(path), c.bytes) << c.name;
        QFile::remove(path);
    }
}

TEST(TableFile, RecordsHiddenBeyondTheCountAreRefusedOneCutAppendIsNot)
{
    TempDir dir;
    const QString path = dir.file("Cap1.dbf");
    create(path, {Field::character("NUME", 10), Field::decimal("NR", 5)});
    {
        auto t = Table::open(path, Table::Write);
        for (int i = 0; i < 11; ++i)
            t->append({QStringLiteral("r%1").arg(i), i});
    }
    const QByteArray eleven = readFile(path);
    // The record count starts at byte 4 with its lowest byte first, so one byte is enough for
    // counts below 256.
    auto counting = [&](quint8 n) { QByteArray b = eleven; b[4] = char(n); return b; };

    // Three whole records lie beyond a count of 8, too many for one interrupted append. Accepting
    // the file would let the next append write over the first of them.
    testsupport::writeFile(path, counting(8));
    for (const auto& attempt : std::vector<std::function<void()>>{
             [&] { Table::open(path); },
             [&] { Table::open(path, Table::Write)->append({QStringLiteral("nou"), 99}); },
             [&] { readAll(path); }}) {
        try {
            attempt();
            ADD_FAILURE() << "a table hiding three records was accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), Error::Damaged);
            EXPECT_TRUE(e.message().contains(QStringLiteral("Cap1.dbf este deteriorata"))) << e.message().toStdString();
        }
    }
    EXPECT_EQ(readFile(path), counting(8));

    // What an append cut short between its record and the count leaves: read as 10, and the
    // next append takes the place of the uncounted record.
    testsupport::writeFile(path, counting(10));
    EXPECT_EQ(Table::open(path)->recordCount(), 10u);
    Table::open(path, Table::Write)->append({QStringLiteral("nou"), 99});
    // Still 11 records, the last being the new one: r10, which the count had left out, is
    // overwritten and not kept beside it.
    EXPECT_EQ(readAll(path).back()[0].toString(), QStringLiteral("nou"));
    EXPECT_EQ(readAll(path).size(), 11u);
}

// Child of the test below: appends 1,000 records tagged with its own number.
TEST(TableFile, ChildAppender)
{
    const QByteArray target = qgetenv("DBF_TEST_APPEND_TARGET");
    // In an ordinary run of the program the variable is not set and the test skips itself, so it
    // does its work only when the parent starts it.
    if (target.isEmpty())
        GTEST_SKIP() << "run by ConcurrentAppendsLoseNothing";
    const int who = qEnvironmentVariableIntValue("DBF_TEST_APPEND_WHO");
    auto t = Table::open(QString::fromLocal8Bit(target), Table::Write);
    // The text repeats the writer and the number, so the parent can tell a record mixed from two
    // writers by its own content.
    for (int i = 0; i < 1000; ++i)
        t->append({who, i, QStringLiteral("proces %1 rand %2 ăîşţ").arg(who).arg(i)});
}

TEST(TableFile, ConcurrentAppendsLoseNothing)
{
    TempDir dir;
    const QString path = dir.file("Log.dbf");
    create(path, {Field::decimal("WHO", 2), Field::decimal("SEQ", 6), Field::character("TEXT", 40)});
    std::vector<std::unique_ptr<QProcess>> kids;
    // Both children are started before either is waited for, so that their appends overlap.
    for (int who = 1; who <= 2; ++who) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBF_TEST_APPEND_TARGET"), path);
        env.insert(QStringLiteral("DBF_TEST_APPEND_WHO"), QString::number(who));
        p->setProcessEnvironment(env);
        // Starts this same test program again, with the filter narrowed to the child test.
        p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TableFile.ChildAppender")});
        kids.push_back(std::move(p));
    }
    for (auto& p : kids) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardOutput().toStdString();
    }
    auto t = Table::open(path);
    ASSERT_EQ(t->recordCount(), 2000u);
    // The length leaves no room for a stray or half-written record beyond the 2000 counted.
    EXPECT_EQ(readFile(path).size(), t->header().headerLength + 2000 * t->recordLength() + 1);
    QSet<QString> seen;
    for (quint32 r = 0; r < 2000; ++r) {
        const auto row = t->record(r);
        // A record whose numbers and text came from different appends fails here.
        EXPECT_EQ(row[2].toString(), QStringLiteral("proces %1 rand %2 ăîşţ").arg(row[0].toInt()).arg(row[1].toInt())) << r;
        seen.insert(QStringLiteral("%1/%2").arg(row[0].toInt()).arg(row[1].toInt()));
    }
    // With 2000 records, 2000 distinct pairs mean that no append was lost, written twice or
    // overwritten.
    EXPECT_EQ(seen.size(), 2000);
}

TEST(TableFile, FieldListLimits)
{
    TempDir dir;
    Fields wide;
    for (int i = 1; i <= 255; ++i)
        wide.push_back(Field::decimal(QStringLiteral("N%1").arg(i), 12, 2));
    // 255 fields are the most a table may have; the first case below adds one more and is refused.
    create(dir.file("Wide.dbf"), wide);
    // One value is enough for a record of 255 fields; those not given stay blank.
    Table::open(dir.file("Wide.dbf"), Table::Write)->append({1.25});
    EXPECT_EQ(Table::open(dir.file("Wide.dbf"))->fields().size(), 255u);
    EXPECT_EQ(Table::open(dir.file("Wide.dbf"))->value(0, 0).toDouble(), 1.25);

    struct Case { const char* why; Fields fields; };
    Fields tooMany = wide;
    tooMany.push_back(Field::decimal("N256", 3));
    // Field names are compared without regard to case, so NUME and nume clash. Three decimals need
    // at least 5 places, as in 0.000, so a width of 4 is refused.
    const Case cases[] = {
        {"256 fields", tooMany},
        {"no fields", {}},
        {"name too long", {Field::character("NUMEFOARTELUNG", 3)}},
        {"same name twice", {Field::character("NUME", 3), Field::character("nume", 3)}},
        {"text too wide", {Field::character("NUME", 255)}},
        {"decimals leave no room", {Field::decimal("SUP", 4, 3)}},
        {"unknown type", {Field{"X", 'M', 10, 0}}},
    };
    for (const Case& c : cases) {
        try {
            create(dir.file("Bad.dbf"), c.fields);
            ADD_FAILURE() << c.why << ": accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), Error::Structure) << c.why;
        }
        // The field list must be refused before a file appears, or a table without a valid layout
        // would be left in the folder.
        EXPECT_FALSE(QFile::exists(dir.file("Bad.dbf"))) << c.why;
    }
}

#ifndef _WIN32
// A link in a table's place may lead anywhere: every write through it is refused, alone or in a
// transaction, and the file it leads to stays as it is; reading it is left as it was.
TEST(TableFile, ATableThatIsALinkIsNeverWrittenThrough)
{
    TempDir dir;
    QDir().mkpath(dir.file("Data"));
    QDir().mkpath(dir.file("outside"));
    // The link lies in the data folder under a table's name, while the file it leads to is in a
    // folder outside it.
    const QString target = dir.file("outside/Cap1.DBF"), link = dir.file("Data/Cap1.DBF");
    create(target, {Field::decimal("IDID", 10)});
    Table::open(target, Table::Write)->append({5});
    const QByteArray bytes = readFile(target);
    ASSERT_TRUE(QFile::link(target, link));
    const struct {
        const char* what;
        std::function<void()> write;
    } cases[] = {
        {"an append", [&] { Table::open(link, Table::Write)->append({6}); }},
        {"an update", [&] { Table::open(link, Table::Write)->update(0, {{0, 7}}); }},
        {"a deletion mark", [&] { Table::open(link, Table::Write)->setDeleted(0, true); }},
        {"the index flag", [&] { setIndexFlag(link, 1); }},
        {"an append in a transaction", [&] {
             // The transaction covers the folder of the link, not that of its target. The append
             // throws before the commit, so the transaction ends without one.
             Transaction t(dir.file("Data"));
             Table::open(link, Table::Write)->append({6});
             t.commit();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.write();
            ADD_FAILURE() << "written through the link";
        } catch (const Error& e) {
            // The kind is Io and not Damaged: the table behind the link is sound, and it is the
            // place that is refused.
            EXPECT_EQ(e.kind(), Error::Io);
            EXPECT_EQ(e.message(), "Tabela " + link + " este o legatura catre alt loc, nu un fisier al dosarului de date; "
                                   "programul nu scrie prin ea.");
        }
        // Checked after each case, so a write that got through is blamed on the operation that
        // made it.
        EXPECT_EQ(readFile(target), bytes);
    }
    // Reading through the link still works and shows the one record written directly to the
    // target.
    EXPECT_EQ(readAll(link), Rows({{qlonglong(5)}}));
}
#endif
