// The full chapter import on a set of 14 small workbooks (python3-xlwt): identification,
// the cell phases, the list phases and the mentions, written for the working year 2019.
#include "reports/chaptersheetimport.h"

#include "chaptersheets_set.h"
#include "common/startup_roles.h"
#include "common/test_support.h"
#include "platform/ui/progresswindow.h"
#include "platform/sql/sql.h"
#include "register/household.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testsupport::StartupRoles;
using testsupport::TempDir;

// A fresh register folder with its tables and the roles the import needs.
struct Register {
    // Declared before roles, so it is destroyed after them; the paths in roles point into this
    // folder.
    TempDir dir;
    StartupRoles roles;
    Register()
    {
        // The three paths are set and their folders made before CreateTables runs, since the
        // tables go into them.
        roles.ProgDir = dir.file(QStringLiteral("prog"));
        roles.DataDir = dir.file(QStringLiteral("data"));
        roles.TempDir = dir.file(QStringLiteral("prog/Temp/TmpRA"));
        for (const QString& d : {roles.ProgDir, roles.DataDir, roles.TempDir})
            QDir().mkpath(d);
        roles.CreateTables();
    }
    // Tables are named by their full path, which lets two registers be read through the one shared
    // database.
    QString table(const char* name) const
    {
        return sql::quotedTable(roles.DataDir + QLatin1Char('/') + QLatin1String(name));
    }
    // Queries go through the process-wide database instance, not a connection owned by this
    // register, so the text must name its tables with table().
    std::vector<sql::Row> rows(const QString& text, const QVariantList& params = {}) const
    {
        return sql::Database::instance().select(text, params);
    }
    QVariant value(const QString& text, const QVariantList& params = {}) const
    {
        return sql::Database::instance().scalar(text, params);
    }
};

// The fixture set, written once per run of the tests (python takes its time).
QString xlsSet()
{
    // Both statics live until the program ends. The initialiser of written runs on the first call
    // only, so later calls just return the path. Callers share this folder and must not change it;
    // a test that needs a missing or damaged file works on a copy from copySet.
    static TempDir files;
    static const bool written = [] {
        chaptersheetset::writeSet(files.path(), QStringLiteral(".xls"));
        return true;
    }();
    (void)written;
    return files.path();
}

// A copy of the .xls set without the files named.
void copySet(const QString& to, const QStringList& without)
{
    // Names in without carry no extension: "Cap7" leaves out Cap7.xls. The comparison is
    // case-sensitive, so a name spelled differently would leave its file in the copy.
    for (const QString& f : QDir(xlsSet()).entryList(QDir::Files))
        if (!without.contains(QFileInfo(f).completeBaseName()))
            QFile::copy(xlsSet() + QLatin1Char('/') + f, to + QLatin1Char('/') + f);
}

// Runs the import of the set in folder (chosen file adrROL<extension>) into reg.
chaptersheets::SkippedRows runImport(Register& reg, const QString& folder, const QString& extension)
{
    // 2019 is the working year, the one under which the tests look for the imported values.
    chaptersheets::Import import(reg.roles, reg.roles.DataDir, folder + QStringLiteral("/adrROL") + extension,
                                 QStringLiteral("2019"), QStringLiteral("2015"));
    // Both callbacks pass the same list of years, so a household created for the import also has
    // records for years other than 2019; CellPhases reads one of them for 2018.
    const QStringList years = household::RegisterYears();
    import.AddVolume = [&](const QString& loc, const QString& tip, const QString& vol, const QString& anulin) {
        // The 100 is what VolumesAndPositions later finds in NRFILE for each volume.
        household::VolumeData v{loc, tip, QString(), vol, 100};
        return household::AddVolume(reg.roles, years, v, anulin).IDVOL;
    };
    import.CreateHousehold = [&](const QString& idvol, const QString& poz, const QString& pag, const QString& rol,
                                 const QString& anulin) {
        // CreateHousehold hands the new identifier back through its last argument; the callback
        // turns that into its return value.
        QString idid;
        household::CreateHousehold(reg.roles, years, idvol, poz, pag, rol, QStringLiteral("NU"), anulin, idid);
        return idid;
    };
    // The progress scope is opened before Run and ends with this function, also when Run throws
    // SetFileError.
    TContorScope progress(&TContor::Instance(), QStringLiteral("Pregatesc locul..."), 100);
    import.Run();
    // Reached only when Run finishes. An exception passes straight to the caller, which is what
    // MissingOrDamagedFileNamed catches.
    return import.Skipped;
}

// One import of the .xls set serves all tests of this suite, because creating the tables and
// importing takes time. The tests therefore only read the register and do not depend on each
// other's order; a test that needs to change something should build its own Register, as the later
// suites do.
class ChapterSheetImport : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The register has to exist first, because the import writes into it; the skipped rows are
        // kept for SkippedRowsCountedPerFile.
        reg = std::make_unique<Register>();
        skipped = runImport(*reg, xlsSet(), QStringLiteral(".xls"));
    }
    static void TearDownTestSuite()
    {
        // The shared database is reset before the register's folder goes, so that it does not hold
        // on to tables that are being removed.
        sql::Database::instance().reset();
        reg.reset();
    }
    // The household whose roll identifier is roll.
    static qlonglong idid(const char* roll)
    {
        // Tests name households by roll, since the IDID is handed out during the import and is not
        // known beforehand.
        return reg->value(QStringLiteral("SELECT IDID FROM ") + reg->table("Identificare.dbf") + QStringLiteral(" WHERE IDROL=?"),
                          {QString::fromUtf8(roll)})
            .toLongLong();
    }
    // Reads one cell of a chapter table for one household and one year. Table and column names
    // cannot be bound as parameters, so they are joined into the text, while the household and the
    // year are bound.
    static QVariant chapter(const char* tableName, const char* column, const char* roll, int year = 2019)
    {
        return reg->value(QStringLiteral("SELECT ") + QLatin1String(column) + QStringLiteral(" FROM ")
                              + reg->table(tableName) + QStringLiteral(" WHERE IDID=? AND ANUL=?"),
                          {idid(roll), year});
    }

    // Static because GoogleTest makes a new fixture object for each test, while the imported
    // register must outlast them all.
    static inline std::unique_ptr<Register> reg;
    static inline chaptersheets::SkippedRows skipped;
};

// The register type decides which numbered columns receive the holder. Types 1 and 2 fill those
// ending in 1, and type 3 fills those ending in 3. Type 4 fills both the 3 and the 4 columns with
// the same name and address. For types 3 and 4 the cases also check that NUME1 and CNP1 stay
// empty, so data put into the wrong group is noticed.
TEST_F(ChapterSheetImport, IdentificationByRegisterType)
{
    // The join is needed because TIPRA and LOCALIT are kept with the volume. Columns carry the
    // prefix I. or V., and each value is compared as text, numbers included.
    const auto field = [&](const char* roll, const char* column) {
        return reg->value(QStringLiteral("SELECT ") + QLatin1String(column) + QStringLiteral(" FROM ")
                              + reg->table("Identificare.dbf") + QStringLiteral(" I JOIN ") + reg->table("Volume.dbf")
                              + QStringLiteral(" V ON I.IDVOL=V.IDVOL WHERE I.IDROL=?"),
                          {QString::fromUtf8(roll)})
            .toString();
    };
    const struct {
        const char* roll;
        const char* column;
        const char* want;
    } cases[] = {
        {"R1", "V.TIPRA", "1"}, {"R1", "I.POZ", "1"}, {"R1", "I.PAG", "7"}, {"R1", "I.ROL", "123"},
        {"R1", "I.TIPEXPLOAT", "1"}, {"R1", "I.TIPGOSP", "X"}, {"R1", "I.NUME1", "POPESCU I. ION"},
        {"R1", "I.CNP1", "1800101123456"}, {"R1", "I.STRADA1", "Lunga"}, {"R1", "I.NR1", "12 A"},
        {"R1", "I.BLOC1", "B1"}, {"R1", "I.SCARA1", "S2"}, {"R1", "I.APART1", "5"}, {"R1", "I.NUI1", "NUI9"},
        {"R1", "I.NUME3", ""}, {"R1", "I.JUD3", ""},
        {"R2", "V.TIPRA", "2"}, {"R2", "I.TIPEXPLOAT", "1"}, {"R2", "I.TIPGOSP", "X"}, {"R2", "I.NUME1", "ION"},
        {"R2", "I.PAG", "0"},   // "x7" is not a number
        {"R3", "V.TIPRA", "3"}, {"R3", "I.NUME3", "AGRO SRL I."}, {"R3", "I.CUIR", "1800101123456"},
        {"R3", "I.STRADA3", "Lunga"}, {"R3", "I.JUD3", "ALBA"}, {"R3", "I.NUIR", "NUI9"}, {"R3", "I.NUME1", ""},
        {"R3", "I.CNP1", ""}, {"R3", "I.NUME4", ""}, {"R3", "I.TIPEXPLOAT", "0"}, {"R3", "I.TIPGOSP", ""},
        {"R4", "V.TIPRA", "4"}, {"R4", "I.NUME3", "FERMA I."}, {"R4", "I.NUME4", "FERMA I."},
        {"R4", "I.STRADA4", "Lunga"}, {"R4", "I.NR3", "12 A"}, {"R4", "I.NR4", "12 A"}, {"R4", "I.JUD3", "ALBA"},
        {"R4", "I.JUD4", "ALBA"}, {"R4", "I.APART4", "5"}, {"R4", "I.CUIR", "1800101123456"},
        {"R4", "I.NUME1", ""}, {"R4", "I.CNP1", ""},
        {"R5", "V.LOCALIT", "deal"}, {"R6", "I.NUME1", "NOU I."}, {"R6", "I.POZ", "4"},
        {"ABCDEFGHIJKLMNOPQRST", "I.NUME1", "LUNG I."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(field(c.roll, c.column), QString::fromUtf8(c.want)) << c.roll << " " << c.column;
}

TEST_F(ChapterSheetImport, VolumesAndPositions)
{
    // One volume per locality, type and number: "deal" differs from "Deal".
    const auto volumes = reg->rows(QStringLiteral("SELECT LOCALIT, TIPRA, VOLUM, NRFILE FROM ") + reg->table("Volume.dbf")
                                   + QStringLiteral(" ORDER BY IDVOL"));
    // Each volume becomes one "locality/type/number/files" text, so a missing, extra or doubled
    // volume shows up in a single comparison. IDVOL order is creation order, and the queries below
    // rely on it when they ask for volumes 1 and 2.
    QStringList got;
    for (const auto& v : volumes)
        got << v[0].toString() + QLatin1Char('/') + v[1].toString() + QLatin1Char('/') + v[2].toString()
                   + QLatin1Char('/') + v[3].toString();
    EXPECT_EQ(got, (QStringList{"Deal/1/1/100", "Deal/2/1/100", "Deal/3/1/100", "Deal/4/1/100", "deal/1/1/100"}));
    // Positions of Deal type 1: 1 (R1 in the volume's own first household), 4 (R6 over R6OLD), 5.
    const auto positions = reg->rows(QStringLiteral("SELECT POZ, IDROL FROM ") + reg->table("Identificare.dbf")
                                     + QStringLiteral(" WHERE IDVOL=1 ORDER BY POZ"));
    QStringList pos;
    for (const auto& p : positions)
        pos << p[0].toString() + QLatin1Char('=') + p[1].toString();
    // The gaps at 2 and 3 are expected: positions come from the sheet and are not renumbered.
    EXPECT_EQ(pos, (QStringList{"1=R1", "4=R6", "5=ABCDEFGHIJKLMNOPQRST"}));
    // Row 1 (position 9) and the skipped rows made nothing.
    EXPECT_EQ(reg->value(QStringLiteral("SELECT COUNT(*) FROM ") + reg->table("Identificare.dbf")
                         + QStringLiteral(" WHERE POZ>5 OR IDROL IN ('R9', 'R7', 'R8')")).toInt(), 0);
    // Type 2 is its own volume: R2 sits at position 2 there, after the volume's position 1.
    EXPECT_EQ(reg->value(QStringLiteral("SELECT COUNT(*) FROM ") + reg->table("Identificare.dbf")
                         + QStringLiteral(" WHERE IDVOL=2")).toInt(), 2);
}

TEST_F(ChapterSheetImport, CellPhases)
{
    // Stored integers carry the scale of their table: 12300 in Cap2a is 1.23 with four decimals,
    // while 123 in Cap4c is 1.23 with two. TOT1 is stored as read and not added up, since LOC1 and
    // EXTRA1 alone would give 24600, not 25000. The expected zeros in neighbouring columns show
    // that a value landed in its own row and column and nowhere else.
    const struct {
        const char* table;
        const char* column;
        qlonglong want;
    } cases[] = {
        {"Cap2a.dbf", "LOC1", 12300}, {"Cap2a.dbf", "EXTRA1", 12300}, {"Cap2a.dbf", "TOT1", 25000},
        {"Cap2a.dbf", "LOC3", 5700}, {"Cap2a.dbf", "TOT3", 0},        // "abc" counts as 0
        {"Cap2a.dbf", "LOC2", 0}, {"Cap2a.dbf", "TOT2", 0},           // row 1 of the file
        {"Cap3.dbf", "S1", 5000}, {"Cap3.dbf", "S2", 0},
        {"Cap4a.dbf", "S181", 1}, {"Cap4a.dbf", "S2", 0},
        {"Cap4c.dbf", "S3", 123}, {"Cap4c.dbf", "S2", 0}, {"Cap4c.dbf", "S27", 0},
        {"Cap5a.dbf", "R2", 5}, {"Cap5a.dbf", "T2", 7}, {"Cap5a.dbf", "R1", 0}, {"Cap5a.dbf", "T14", 0},
        {"Cap5b.dbf", "S4", 150}, {"Cap5b.dbf", "N4", 12}, {"Cap5b.dbf", "S1", 0},
        {"Cap7.dbf", "SEMI1", 3}, {"Cap7.dbf", "SEMII1", 4}, {"Cap7.dbf", "SEMI2", 0}, {"Cap7.dbf", "SEMII2", 0},
        {"Cap7.dbf", "SEMI3", 0},
        {"Cap8.dbf", "SEMI85", 9}, {"Cap8.dbf", "SEMII85", 1}, {"Cap8.dbf", "SEMI1", 0},
        {"Cap9.dbf", "N61", 6}, {"Cap9.dbf", "N1", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chapter(c.table, c.column, "R1").toLongLong(), c.want) << c.table << " " << c.column;
    // Other years keep the zeros of the household's creation.
    EXPECT_EQ(chapter("Cap2a.dbf", "LOC1", "R1", 2018).toLongLong(), 0);
}

// Members are numbered 1, 2, 3 within the household, and just one of them is the head, with code
// 1. The expected texts follow the column order of the SELECT, so a change to one needs the same
// change in the other. A missing birth date is stored as 1899-12-31, the same value as an
// impossible one.
TEST_F(ChapterSheetImport, MembersOneHeadAndRunningNumbers)
{
    const auto members = reg->rows(QStringLiteral("SELECT RAND, NUME, PRENUME, INIT, CNP, CODSEX, COD, DENUM, DATAN,"
                                                  " DECEDAT, MENTIUNI, SUP1, SUP11 FROM ")
                                   + reg->table("Cap1.dbf") + QStringLiteral(" WHERE IDID=? AND ANUL=2019 ORDER BY RAND"),
                                   {idid("R1")});
    // The lines below index three members, so a wrong count has to end the test here.
    ASSERT_EQ(members.size(), 3u);
    // Joining all columns compares a member in one step; a null and an empty text look the same in
    // the result.
    const auto text = [](const sql::Row& r) {
        QStringList l;
        for (const QVariant& v : r)
            l << v.toString();
        return l.join(QLatin1Char('|'));
    };
    EXPECT_EQ(text(members[0]).toStdString(), "1|POPESCU|Ion|I|1800101123456|1|1|cap de gospodarie|1980-02-01|NU|capul|0|0");
    EXPECT_EQ(text(members[1]).toStdString(), "2|POPESCU|Ana|||2|x|neinrudit|1982-03-01|DA||0|0");
    EXPECT_EQ(text(members[2]).toStdString(), "3|POPESCU|Dan||||3|fiu/fiica|1899-12-31|NU||0|0");
    const auto r2 = reg->rows(QStringLiteral("SELECT RAND, DATAN, DENUM FROM ") + reg->table("Cap1.dbf")
                              + QStringLiteral(" WHERE IDID=? AND ANUL=2019"), {idid("R2")});
    // R2 still has a single member row for 2019, so its imported member did not come on top of the
    // head made with the household.
    ASSERT_EQ(r2.size(), 1u);
    EXPECT_EQ(r2[0][1].toString(), "1899-12-31");   // 31.02.1990 is no date
    // Other years keep the creation's head; no row of an unknown household anywhere.
    EXPECT_EQ(reg->value(QStringLiteral("SELECT COUNT(*) FROM ") + reg->table("Cap1.dbf")
                         + QStringLiteral(" WHERE IDID=? AND ANUL=2018"), {idid("R1")}).toInt(), 1);
    // A row with IDID 0 would mean that a sheet row was written although its household was not
    // found.
    for (const char* t : {"Cap1.dbf", "Cap2b.dbf", "Cap11.dbf", "Cap16.dbf"})
        EXPECT_EQ(reg->value(QStringLiteral("SELECT COUNT(*) FROM ") + reg->table(t) + QStringLiteral(" WHERE IDID=0")).toInt(), 0) << t;
}

// Covers the three list phases of one household. The numeric indexes used on parcels are positions
// in the SELECT: 1 is SUPIN, 3 is CATEG and 16 is DATAELIB.
TEST_F(ChapterSheetImport, ParcelsBuildingsAndMentions)
{
    const auto parcels = reg->rows(QStringLiteral("SELECT RAND, SUPIN, SUPEX, CATEG, NRCAD, NRTARLA, NRPARC, MENTIUNI,"
                                                  " VECN, VECE, VECS, VECV, BLOCF, TITULARI, ACT, NRACT, DATAELIB, TARLA, INLOC FROM ")
                                   + reg->table("Cap2b.dbf") + QStringLiteral(" WHERE IDID=? AND ANUL=2019 ORDER BY RAND"),
                                   {idid("R1")});
    ASSERT_EQ(parcels.size(), 2u);
    QStringList first;
    for (const QVariant& v : parcels[0])
        first << v.toString();
    // 12300 and 5700 are 1.23 and 0.57 with four decimals, and 4 is the category code that
    // LandCategory gives for "VII". The empty place before DA is TARLA.
    EXPECT_EQ(first.join('|'), "1|12300|5700|4|CAD1|T1|P1|m|n|e|s|v|BF|Popescu|TP|12|2001-05-06||DA");
    EXPECT_EQ(parcels[1][1].toLongLong(), 0);   // "x" hectares
    EXPECT_EQ(parcels[1][3].toLongLong(), 5);   // "Livezi"
    // A parcel without a usable issue date gets the same 1899-12-31 as a member without a birth
    // date.
    EXPECT_EQ(parcels[1][16].toString(), "1899-12-31");
    EXPECT_EQ(reg->value(QStringLiteral("SELECT CATEG FROM ") + reg->table("Cap2b.dbf") + QStringLiteral(" WHERE IDID=?"),
                         {idid("R2")}).toLongLong(), 1);   // "padure" is no short name

    // Building rows are numbered 1, 4, 7, in steps of three, unlike members and parcels. Areas are
    // stored as plain decimals, 12.5 and not a scaled integer. The first and fifth year columns
    // are both read to show that a building's values are repeated across them.
    const auto buildings = reg->rows(QStringLiteral("SELECT RAND, ADRESA, ZONA, SUPRAF1, SUPRAF5, TIP1, TIP5, ANULT1, ANULT5, DET FROM ")
                                     + reg->table("Cap11.dbf") + QStringLiteral(" WHERE IDID=? ORDER BY RAND"), {idid("R1")});
    ASSERT_EQ(buildings.size(), 3u);
    QStringList b;
    for (const auto& r : buildings) {
        QStringList l;
        for (const QVariant& v : r)
            l << v.toString();
        b << l.join('|');
    }
    EXPECT_EQ(b, (QStringList{"1|str.X nr.7|A|12.5|12.5|A.1.a.|A.1.a.|1990|1990|", "4|nr.7||0|0|.|.|0|0|",
                              "7|nr.||0|0|.|.|0|0|"}));

    // Rebuilds the long mention: the piece has 7 characters, so 36 repeats give 252, cut to 250.
    // Its double and single quotes check that both survive the way into the table.
    QString longText;
    while (longText.size() < 250)
        longText += QStringLiteral("ab\"c'de");
    longText.truncate(250);
    // The query has no ORDER BY, because RAND starts again at 1 for the second mention and could
    // not order the rows. The checks rely on the rows coming back as they were written.
    const auto mentions = reg->rows(QStringLiteral("SELECT RAND, OBS FROM ") + reg->table("Cap16.dbf")
                                    + QStringLiteral(" WHERE IDID=?"), {idid("R1")});
    ASSERT_EQ(mentions.size(), 4u);   // 120 + 120 + 10, then the next sheet row from 1
    EXPECT_EQ(mentions[0][0].toInt(), 1);
    EXPECT_EQ(mentions[0][1].toString(), longText.left(120));
    EXPECT_EQ(mentions[1][0].toInt(), 2);
    EXPECT_EQ(mentions[1][1].toString(), longText.mid(120, 120));
    EXPECT_EQ(mentions[2][0].toInt(), 3);
    EXPECT_EQ(mentions[2][1].toString(), longText.mid(240));
    EXPECT_EQ(mentions[3][0].toInt(), 1);
    EXPECT_EQ(mentions[3][1].toString(), "  a doua");   // read raw: leading blanks stay
    EXPECT_EQ(reg->value(QStringLiteral("SELECT COUNT(*) FROM ") + reg->table("Cap16.dbf") + QStringLiteral(" WHERE IDID=?"),
                         {idid("R2")}).toInt(), 0);
}

// Only rows that are left out as a whole are counted. A single unreadable cell, such as "abc" in
// Cap2 or "x" hectares in Cap2b, is stored as 0 and adds nothing here.
TEST_F(ChapterSheetImport, SkippedRowsCountedPerFile)
{
    // adrROL: type 5, volume "x", no roll; Cap1: unknown and empty roll; Cap2: rows 19, "x" and
    // the unknown roll; Cap2b and Mentiuni: the unknown roll.
    EXPECT_EQ(skipped.Text(), QStringLiteral("adrROL.xls: 3 randuri\rCap1.xls: 2 randuri\rCap2.xls: 3 randuri\r"
                                             "Cap2b.xls: 1 rand\rMentiuni.xls: 1 rand"));
}

TEST_F(ChapterSheetImport, IdrolStaysInTheTableFile)
{
    // The table is read next by another process, so the program's own database is reset first.
    sql::Database::instance().reset();
    const QString python = testsupport::debianPython();
    QByteArray out, err;
    const int rc = testsupport::run(
        python,
        {QStringLiteral("-c"),
         QStringLiteral("import dbfread,sys\n"
                        "t=dbfread.DBF(sys.argv[1])\n"
                        "f=[x for x in t.fields if x.name=='IDROL'][0]\n"
                        "print(f.type, f.length, sorted(r['IDROL'] for r in t))"),
         reg->roles.DataDir + QStringLiteral("/Identificare.dbf")},
        &out, &err);
    // Without a clean exit the output means nothing, so the script's error text is shown instead.
    ASSERT_EQ(rc, 0) << err.constData();
    // The longest roll has exactly 20 letters and fills the field, so a narrower column would cut
    // it. The two empty rolls belong to households without a roll of their own, such as position 1
    // of volume 2, which was made with the volume.
    EXPECT_EQ(QString::fromUtf8(out).trimmed().toStdString(),
              "C 20 ['', '', 'ABCDEFGHIJKLMNOPQRST', 'R1', 'R2', 'R3', 'R4', 'R5', 'R6']");
}

// The same set saved as .xlsx imports to the same register.
TEST(ChapterSheetImportXlsx, SameRegisterAsTheXlsSet)
{
    TempDir xlsx;
    chaptersheetset::writeSet(xlsx.path(), QStringLiteral(".xlsx"));
    // Turns the main tables of a register into lines that begin with the table's name, so equal
    // rows of two tables cannot be mixed up. Without an ORDER BY, the order in which rows come
    // back is compared as well.
    const auto dump = [](const Register& reg) {
        QStringList lines;
        for (const char* t : {"Volume.dbf", "Identificare.dbf", "Cap1.dbf", "Cap2a.dbf", "Cap2b.dbf", "Cap4c.dbf",
                              "Cap5b.dbf", "Cap7.dbf", "Cap11.dbf", "Cap16.dbf"})
            for (const auto& r : reg.rows(QStringLiteral("SELECT * FROM ") + reg.table(t))) {
                QStringList l{QLatin1String(t)};
                for (const QVariant& v : r)
                    l << v.toString();
                lines << l.join('|');
            }
        return lines;
    };
    // Both registers are filled and read through the same database instance; their differing
    // folders keep the tables apart.
    Register a, b;
    const auto skippedA = runImport(a, xlsSet(), QStringLiteral(".xls"));
    const auto skippedB = runImport(b, xlsx.path(), QStringLiteral(".xlsx"));
    EXPECT_EQ(skippedA.Total(), skippedB.Total());
    const QStringList da = dump(a), db = dump(b);
    // Guards against two empty dumps that would compare as equal.
    EXPECT_GT(da.size(), 50);
    EXPECT_EQ(da, db);
    // Done while the registers still exist, because their folders go at the end of the test.
    sql::Database::instance().reset();
}

// A file of the set that is missing or damaged ends the import naming it.
TEST(ChapterSheetImportFiles, MissingOrDamagedFileNamed)
{
    // The first round leaves Cap7.xls out, the second puts plain text in its place. Both must end
    // in the same message.
    for (const bool damaged : {false, true}) {
        TempDir files;
        copySet(files.path(), {QStringLiteral("Cap7")});
        if (damaged)
            testsupport::writeFile(files.file(QStringLiteral("Cap7.xls")), "not a workbook");
        Register reg;
        try {
            runImport(reg, files.path(), QStringLiteral(".xls"));
            // Reached only if the import returns normally, which would be the mistake; an
            // exception of another type is not caught here and fails the test too.
            ADD_FAILURE() << "no error";
        } catch (const chaptersheets::SetFileError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Fisierul Cap7.xls lipseste sau nu poate fi citit!"));
        }
        // The phases before it ran.
        EXPECT_EQ(reg.value(QStringLiteral("SELECT COUNT(*) FROM ") + reg.table("Cap16.dbf")).toInt(), 0);
        // Parcels are in and mentions are not, so the import stops in the middle and leaves a
        // partly filled register. Import does not undo its work itself; ChapterSheetRun covers the
        // run that puts the former register back.
        EXPECT_GT(reg.value(QStringLiteral("SELECT COUNT(*) FROM ") + reg.table("Cap2b.dbf")).toInt(), 0);
        sql::Database::instance().reset();
    }
}

} // namespace
