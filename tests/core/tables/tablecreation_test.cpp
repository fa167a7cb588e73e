// Creation of the register tables of a data folder, checked against the layouts listed in
// tests/fixtures/tables/columns.txt.
#include "core/tablecreation.h"
#include "platform/sql/sql.h"
#include "common/test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>

using testsupport::TempDir;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// "NAME T W D" per column, read from the table file's own header.
struct Layout {
    QStringList columns;
    // Stays 0 for a file too short to read; the empty column list is what tells that from an empty
    // table.
    quint32 records = 0;
};

// Parses the bytes directly instead of asking the engine that wrote them, so a mistake shared by
// its writer and reader cannot hide.
Layout readLayout(const QString& path)
{
    Layout l;
    const QByteArray b = readFile(path);
    // A 32-byte header and at least one byte after it are needed before the fixed offsets below
    // may be read.
    if (b.size() < 33)
        return l;
    l.records = qFromLittleEndian<quint32>(b.constData() + 4);
    const int headerLength = qFromLittleEndian<quint16>(b.constData() + 8);
    // Column descriptors take 32 bytes each, from offset 32 up to a 0x0D byte. With a header
    // length of 97, those at 32 and 64 are read; the next would end at 128, past the header, and
    // the loop stops.
    for (int at = 32; at + 32 <= headerLength && at < b.size() && b[at] != '\x0D'; at += 32) {
        // The name field is padded with zero bytes; cutting at the first one drops the padding and
        // whatever follows it.
        const QByteArray name = b.mid(at, 11).split('\0').first();
        // Width and decimals go through quint8 because char may be signed: a width of 200 would
        // otherwise print as a negative number.
        l.columns << QStringLiteral("%1 %2 %3 %4")
                         .arg(QString::fromLatin1(name))
                         .arg(QChar(b[at + 11]))
                         .arg(quint8(b[at + 16]))
                         .arg(quint8(b[at + 17]));
    }
    return l;
}

// File name as listed -> its columns, in the order of the listing.
struct Golden {
    // Kept beside the map because the map sorts its keys and loses the order of the listing.
    QStringList files;
    QMap<QString, QStringList> columns;
};

Golden golden()
{
    Golden g;
    const QStringList lines =
        QString::fromLatin1(readFile(QStringLiteral(TEST_FIXTURES "/tables/columns.txt")))
            .split('\n', Qt::SkipEmptyParts);
    QString current;
    for (const QString& line : lines) {
        if (line.startsWith('[')) {
            // Drops both brackets: "[Cap1.DBF]" has 10 characters, and the 8 from position 1 give
            // "Cap1.DBF". The lines that follow belong to this file until the next bracketed one.
            current = line.mid(1, line.size() - 2);
            g.files << current;
        } else {
            g.columns[current] << line;
        }
    }
    return g;
}

QMap<QString, QByteArray> folderDigest(const QString& folder)
{
    QMap<QString, QByteArray> m;
    // The modification time is part of the digest, so a file rewritten with identical bytes still
    // counts as changed.
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        m[fi.fileName()] = QCryptographicHash::hash(readFile(fi.filePath()), QCryptographicHash::Sha1) +
                           QByteArray::number(fi.lastModified().toMSecsSinceEpoch());
    return m;
}

// CreateTables takes no path and works in DataDir, so the folder is set on construction, before a
// call can be made.
struct Tables : TForm1Tables {
    explicit Tables(const QString& data) { DataDir = data; }
};

using Creator = void (TForm1Tables::*)(const QString&);
struct CreatorCase {
    Creator creator;
    const char* layout;  // the listed file whose layout it makes
};
// Layout names are looked up with letter case respected, so they must be spelled as in the
// listing, "Cap13.dbf" but "Cap12.DBF". A misspelled one yields an empty column list and fails the
// comparison.
const CreatorCase creators[] = {
    {&TForm1Tables::CreateCap1Table, "Cap1.DBF"},
    {&TForm1Tables::CreateCap2ATable, "Cap2a.DBF"},
    {&TForm1Tables::CreateCap4ATable, "Cap4A.DBF"},
    {&TForm1Tables::CreateCap4A1Table, "Cap4A1.DBF"},
    {&TForm1Tables::CreateCap4B1Table, "Cap4B1.DBF"},
    {&TForm1Tables::CreateCap4B2Table, "Cap4B2.DBF"},
    {&TForm1Tables::CreateCap4CTable, "Cap4C.DBF"},
    {&TForm1Tables::CreateCap12Table, "Cap12.DBF"},
    {&TForm1Tables::CreateCap13Table, "Cap13.dbf"},
    {&TForm1Tables::CreateCap14Table, "Cap14.dbf"},
    {&TForm1Tables::CreateCap15ATable, "Cap15A.DBF"},
    {&TForm1Tables::CreateCap15BTable, "Cap15B.DBF"},
    {&TForm1Tables::CreateCap2BTable, "Cap2b.DBF"},
    {&TForm1Tables::CreateFisiereTable, "Fisiere.DBF"},
    {&TForm1Tables::CreateCap11Table, "Cap11.DBF"},
    {&TForm1Tables::CreateAdeverinteTable, "ADEVERINTE.DBF"},
    {&TForm1Tables::CreateAdevElibTable, "ADEVELIB.DBF"},
};

} // namespace

TEST(CreateTables, EmptyFolderGetsEveryTableWithItsLayout)
{
    TempDir dir;
    Tables t(dir.path());
    t.CreateTables();

    const Golden g = golden();
    // Stops here if the listing was not read in full; an empty one would leave the loop below with
    // nothing to check.
    ASSERT_EQ(g.files.size(), 33);
    QStringList made = QDir(dir.path()).entryList({"*.dbf", "*.DBF"}, QDir::Files);
    // Sorting ignores case only to line up the two lists; the comparison still requires the exact
    // spelling of the names.
    made.sort(Qt::CaseInsensitive);
    QStringList expected = g.files;
    expected.sort(Qt::CaseInsensitive);
    EXPECT_EQ(made, expected);
    for (const QString& file : g.files) {
        const Layout l = readLayout(dir.file(file));
        EXPECT_EQ(l.columns, g.columns.value(file)) << file.toStdString();
        // Siruta.dbf is the one table created with rows; its count is checked after the loop.
        if (file != "Siruta.dbf") {
            EXPECT_EQ(l.records, 0u) << file.toStdString();
        }
    }
    EXPECT_EQ(readLayout(dir.file("Siruta.dbf")).records, 13755u);
}

TEST(CreateTables, SecondRunWritesNothingAndOtherLayoutsStay)
{
    TempDir dir;
    // An older Cap1 without ANUL, under another spelling of its name.
    const QByteArray old = [] {
        // Built by the engine in a folder of its own, so it is a real table with just two columns.
        // The folder goes when the lambda ends; the bytes returned outlive it.
        TempDir other;
        sql::Database::instance().exec(
            "CREATE TABLE \"" + other.file("x.dbf") + "\" (IDID DECIMAL(10,0), NUME CHAR(32))");
        return readFile(other.file("x.dbf"));
    }();
    writeFile(dir.file("cap1.dbf"), old);

    Tables t(dir.path());
    t.CreateTables();
    EXPECT_EQ(readFile(dir.file("cap1.dbf")), old);
    // Where file names are case-sensitive, a second Cap1 could appear beside the old one; the old
    // spelling has to count as the table being present.
    EXPECT_FALSE(QDir(dir.path()).entryList(QDir::Files).contains("Cap1.DBF"));

    // Taken after the first run, so it covers the tables that run added and the old Cap1.
    const auto before = folderDigest(dir.path());
    t.CreateTables();
    EXPECT_EQ(folderDigest(dir.path()), before);

    // A deleted table comes back alone, empty.
    QFile::remove(dir.file("Cap7.DBF"));
    t.CreateTables();
    EXPECT_EQ(readLayout(dir.file("Cap7.DBF")).columns, golden().columns.value("Cap7.DBF"));
    auto after = folderDigest(dir.path());
    // The recreated file has a new time, so it is left out of both sides; the others must match in
    // content and time.
    after.remove("Cap7.DBF");
    auto expected = before;
    expected.remove("Cap7.DBF");
    EXPECT_EQ(after, expected);
}

TEST(TableCreators, MakeTheirLayoutAndLeaveAnExistingFile)
{
    TempDir dir;
    const Golden g = golden();
    Tables t(dir.path());
    int n = 0;
    for (const CreatorCase& c : creators) {
        // A new name for each creator: they leave an existing file alone, so a reused name would
        // show the layout of the first one.
        const QString work = dir.file(QStringLiteral("Tmp%1.dbf").arg(n++));
        (t.*c.creator)(work);
        EXPECT_EQ(readLayout(work).columns, g.columns.value(c.layout)) << c.layout;

        const QString taken = dir.file(QStringLiteral("taken.dbf"));
        // Not even a valid table, so the creator must go by the file's presence alone, neither
        // failing on its content nor replacing it.
        writeFile(taken, "not a table");
        (t.*c.creator)(taken);
        EXPECT_EQ(readFile(taken), "not a table") << c.layout;
    }
}

TEST(TableCreators, ConcessionsHaveNoRentOrMentions)
{
    TempDir dir;
    Tables t(dir.path());
    t.CreateCap15BTable(dir.file("Cap15B.DBF"));
    auto& db = sql::Database::instance();
    // Shows that the table opens and answers a query, so the two errors below come from the absent
    // columns and not from the file.
    EXPECT_NO_THROW(db.select("SELECT NRPARC FROM \"" + dir.file("Cap15B.DBF") + "\""));
    EXPECT_THROW(db.select("SELECT REDEVENTA FROM \"" + dir.file("Cap15B.DBF") + "\""), sql::SqlError);
    EXPECT_THROW(db.select("SELECT MENTIUNI FROM \"" + dir.file("Cap15B.DBF") + "\""), sql::SqlError);
}
