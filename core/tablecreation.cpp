/*
 * Lays out the register tables of a data folder and creates those whose file is missing. Each
 * layout function returns column lines ("NAME TYPE") put together with the small builder Cols. A
 * CREATE TABLE statement is then assembled in the member CreateSql, which all creations share, and
 * run by the SQL engine: createWithColumns does this in one go, BeginCreateTable and
 * finishCreateTable in two steps. CreateTables goes through the whole set; of these tables only
 * the locality list is filled as it is made. PrepareRegisterIndexes stands apart and just hands
 * table paths and column names to the engine.
 */
#include "core/tablecreation.h"

#include "core/constants.h"
#include "core/siruta.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/sql.h"


namespace {

// These strings go into the statement unchanged. The numeric ones hold whole numbers and differ in
// digits: ten for Id, six for Small, twelve for Area, nine for Count. An Id or Area value can
// therefore exceed a 32-bit int.
const QString Id = QStringLiteral("DECIMAL(10,0)");
const QString Small = QStringLiteral("DECIMAL(6,0)");
const QString Area = QStringLiteral("DECIMAL(12,0)");
const QString Count = QStringLiteral("DECIMAL(9,0)");
const QString Date = QStringLiteral("DATE");

QString chr(int width)
{
    return QStringLiteral("CHAR(%1)").arg(width);
}

// Total digits come first, then those after the point: dec(10, 4) gives "DECIMAL(10,4)".
QString dec(int width, int decimals)
{
    return QStringLiteral("DECIMAL(%1,%2)").arg(width).arg(decimals);
}

// Collects column lines in the order of the calls, which becomes the column order of the table.
// Each method returns the object itself, so calls chain. Names must stay within the ten characters
// a dBase field name can have, the appended number or suffix included.
class Cols {
public:
    Cols& add(const QString& name, const QString& type)
    {
        m_lines << name + QLatin1Char(' ') + type;
        return *this;
    }
    // name1 .. nameN of one type.
    Cols& range(const QString& name, int from, int to, const QString& type)
    {
        // Both ends are included: from 1 to 11 with "SUP" adds SUP1 to SUP11. Nothing is added
        // when to is below from.
        for (int i = from; i <= to; ++i)
            add(name + QString::number(i), type);
        return *this;
    }
    // For i = 1..rows, the columns prefix_k + i one after the other.
    Cols& rows(const QStringList& prefixes, int rowCount, const QString& type)
    {
        // The number is the outer loop, so columns of one row stay side by side: {"R", "T"} with
        // 14 rows gives R1, T1, R2, T2 and so on to R14, T14.
        for (int i = 1; i <= rowCount; ++i)
            for (const QString& p : prefixes)
                add(p + QString::number(i), type);
        return *this;
    }
    // Adds the six street address columns, each name ending in k, so that one table can hold
    // several addresses: "R" gives STRADAR, NRR, BLOCR and so on.
    Cols& address(const QString& k)
    {
        return add(QStringLiteral("STRADA") + k, chr(32))
            .add(QStringLiteral("NR") + k, chr(32))
            .add(QStringLiteral("BLOC") + k, chr(16))
            .add(QStringLiteral("SCARA") + k, chr(10))
            .add(QStringLiteral("ETAJ") + k, chr(8))
            .add(QStringLiteral("APART") + k, chr(8));
    }
    // The key of a yearly chapter record.
    Cols& yearly()
    {
        return add(QStringLiteral("IDID"), Id).add(QStringLiteral("ANUL"), Small);
    }
    // Lets a chain end directly in a return statement. The list is copied out, so it outlives the
    // temporary Cols that the chain was built on.
    operator QStringList() const { return m_lines; }
private:
    QStringList m_lines;
};

QStringList volumeColumns()
{
    return Cols()
        .add("IDVOL", Id).add("LOCALIT", chr(40)).add("TIPRA", Small).add("SIRUTA", chr(8))
        .add("VOLUM", Small).add("NRFILE", Small);
}

QStringList identificareColumns()
{
    // Five groups of columns share one row and are told apart by the suffixes 1, 2, 3, R and 4,
    // each with its own address block. IDVOL is also a column of the volume table.
    return Cols()
        .add("IDID", Id).add("IDVOL", Id).add("POZ", Small).add("ROL", chr(9)).add("PAG", Small)
        .add("ANULAT", chr(2)).add("ANULIN", Small).add("TIPEXPLOAT", Small)
        .add("NUME1", chr(68)).address("1").add("CODEXPL1", chr(6)).add("NUI1", chr(12))
        .add("CNP1", chr(13))
        .add("JUD2", chr(24)).add("LOC2", chr(40)).address("2").add("SIRUTA2", chr(8))
        .add("NUME3", chr(68)).add("JUD3", chr(24)).add("LOC3", chr(40)).address("3")
        .add("SIRUTA3", chr(8))
        .add("NUMER", chr(68)).add("LOCR", chr(40)).add("SIRUTAR", chr(8)).address("R")
        .add("NUIR", chr(12)).add("CUIR", chr(13))
        .add("NUME4", chr(68)).add("JUD4", chr(24)).add("LOC4", chr(40)).address("4")
        .add("CODEXPL4", chr(6))
        .add("TIPGOSP", chr(1)).add("TELEFON", chr(32));
}

QStringList cap1Columns()
{
    return Cols()
        .add("IDID", Id).add("ANUL", Small).add("RAND", Small).add("DECEDAT", chr(2))
        .add("NUME", chr(32)).add("INIT", chr(32)).add("PRENUME", chr(32)).add("CNP", chr(13))
        .add("CODSEX", chr(1)).add("COD", chr(1)).add("DENUM", chr(24)).add("DATAN", Date)
        .range("SUP", 1, 11, dec(10, 4)).add("MENTIUNI", chr(240));
}

QStringList cap2BColumns()
{
    // MENTIUNI is at 254, the widest a dBase character column can be, so it can't be enlarged.
    return Cols()
        .add("IDID", Id).add("ANUL", Small).add("RAND", Small).add("MENTIUNI", chr(254))
        .add("ACT", chr(45)).add("NRACT", chr(15)).add("DATAELIB", Date).add("TARLA", chr(32))
        .add("NRTARLA", chr(16)).add("NRPARC", chr(32)).add("CATEG", Small).add("NRCAD", chr(30))
        .add("BLOCF", chr(20)).add("VECN", chr(60)).add("VECS", chr(60)).add("VECE", chr(60))
        .add("VECV", chr(60)).add("SUPIN", Area).add("SUPEX", Area).add("TITULARI", chr(240))
        .add("INLOC", chr(2));
}

QStringList fisiereColumns()
{
    return Cols().add("IDID", Id).add("ANUL", Small).add("RAND", Small).add("FISIER", chr(240));
}

QStringList cap2AColumns()
{
    // Five columns for each of 18 rows, plus the two key columns, make 92.
    return Cols().yearly().rows({"TOT", "LOC", "ALTE", "INTRA", "EXTRA"}, 18, Area);
}

// Layout shared by the chapters that hold nothing but numbered areas; only the count differs.
// sColumns(5) gives IDID, ANUL and S1 to S5.
QStringList sColumns(int count)
{
    return Cols().yearly().range("S", 1, count, Area);
}

QStringList cap5AColumns()
{
    return Cols().yearly().rows({"R", "T"}, 14, Count);
}

QStringList cap5BColumns()
{
    Cols c;
    c.yearly();
    // Written as a loop because S and N differ in type, while rows() gives one type to all its
    // columns. The pairs alternate as S1, N1, S2, N2, up to 27.
    for (int i = 1; i <= 27; ++i)
        c.add("S" + QString::number(i), Area).add("N" + QString::number(i), Count);
    return c;
}

QStringList semesterColumns(int rowCount)
{
    // SEMI and SEMII of the same row stand together: SEMI1, SEMII1, SEMI2, SEMII2. With 121 rows
    // the table has 244 columns, the key included.
    return Cols().yearly().rows({"SEMI", "SEMII"}, rowCount, Count);
}

QStringList cap9Columns()
{
    return Cols().yearly().range("N", 1, 61, Count);
}

QStringList cap10AColumns()
{
    return Cols().yearly().rows({"S", "C"}, 11, Area);
}

QStringList cap10BColumns()
{
    // Eight columns for each of 20 rows, 160 besides the key, all of them of the Area type.
    return Cols().yearly().rows({"TS", "TC", "AZS", "AZC", "FOS", "FOC", "POS", "POC"}, 20, Area);
}

QStringList cap11Columns()
{
    // Here range() keeps each kind together: SUPRAF1 to SUPRAF5, then TIP1 to TIP5, then ANULT1 to
    // ANULT5. Using rows() instead would interleave them and change the column order.
    return Cols()
        .add("IDID", Id).add("ADRESA", chr(120)).add("ZONA", chr(1)).add("RAND", Small)
        .range("SUPRAF", 1, 5, dec(9, 2)).range("TIP", 1, 5, chr(6)).range("ANULT", 1, 5, Small)
        .add("DET", chr(160)).add("FISIER", chr(240));
}

QStringList cap12Columns()
{
    return Cols()
        .add("IDID", Id).add("ID12", Id).add("AVIZNR", chr(16)).add("AVIZDATA", Date)
        .range("PROD", 1, 4, chr(50)).add("ATESTNR", chr(16)).add("ATESTDATA", Date)
        .add("CARSERIA", chr(10)).add("CARNR", chr(32)).add("CARDATA", Date);
}

QStringList cap13Columns()
{
    return Cols()
        .add("IDID", Id).add("ID13", Id).add("NUMED", chr(68)).add("DATAD", Date)
        .add("NUMES", chr(68)).add("LOCS", chr(40)).add("STRNR", chr(65)).add("NRINREG", chr(16))
        .add("DATAINREG", Date).add("SPN", chr(60));
}

QStringList cap14Columns()
{
    return Cols()
        .add("IDID", Id).add("ID14", Id).add("NRO", chr(16)).add("DATAO", Date)
        .add("SUPRAF", dec(12, 4)).add("CARTE", chr(30)).add("NRAVIZ", chr(16))
        .add("DATAAVIZ", Date).add("NRADEV", chr(16)).add("DATAADEV", Date)
        .add("NUMEC", chr(68)).add("PRET", dec(10, 2));
}

QStringList cap16Columns()
{
    return Cols().add("IDID", Id).add("RAND", Small).add("OBS", chr(120));
}

// The columns both contract chapters share, with the chapter's own identifier.
Cols contractColumns(const QString& idName)
{
    // Returned as Cols and not as a list, so that a chapter can go on adding its own columns after
    // these fifteen. CATEG, BLOCF, TARLA, NRTARLA and NRPARC have the same types as in
    // cap2BColumns.
    Cols c;
    c.add("IDID", Id).add("IDID2", Id).add(idName, Id).add("NUME", chr(240))
        .add("NRCON", chr(24)).add("DATACON", Date).add("PER0", Date).add("PER1", Date)
        .add("SUPDATA", dec(12, 4)).add("SUPPRIM", dec(12, 4)).add("CATEG", Small)
        .add("BLOCF", chr(20)).add("TARLA", chr(32)).add("NRTARLA", chr(16))
        .add("NRPARC", chr(32));
    return c;
}

QStringList cap15AColumns()
{
    // The two extra columns go at the end, so the first fifteen keep the same positions in both
    // contract tables.
    return contractColumns("ID15A").add("REDEVENTA", dec(10, 2)).add("MENTIUNI", chr(240));
}

QStringList cap15BColumns()
{
    return contractColumns("ID15B");
}

QStringList logColumns()
{
    return Cols()
        .add("IDLOG", Id).add("DATAL", Date).add("ORA", chr(12)).add("ACTIUNE", chr(120))
        .add("UTILIZATOR", chr(16));
}

QStringList adeverinteColumns()
{
    return Cols()
        .add("IDADEV", Id).add("TIPADEV", chr(50)).add("SERVESTE", chr(50)).add("OBS", chr(120))
        .add("IDAUTO", Small);
}

QStringList adevElibColumns()
{
    // TIPADEV and SERVESTE are as wide here as in adeverinteColumns; keep the widths equal, so
    // that text held in one table fits the other.
    return Cols()
        .add("IDADEVEL", Id).add("IDADEV", Id).add("IDID", Id).add("DATAA", Date)
        .add("NRA", Id).add("BENEF", chr(68)).add("TIPADEV", chr(50)).add("SERVESTE", chr(50));
}

QString createLine(const QString& path)
{
    return QStringLiteral("CREATE TABLE ") + sql::quotedTable(path);
}

} // namespace

void TForm1Tables::runCreateSql()
{
    // The parts are joined with line ends into a single statement. CreateSql keeps its text
    // afterwards, until the next creation clears it.
    sql::Database::instance().exec(CreateSql.join(QLatin1Char('\n')));
}

void TForm1Tables::createWithColumns(const QString& Path, const QStringList& columns)
{
    if (dbf::tableFileExists(Path))
        return;
    CreateSql.clear();
    CreateSql << createLine(Path);
    // The brackets are attached to the column lines: columns A and B become "(A," and "B)", a
    // single one "(A)". The list must not be empty, since the brackets would then be absent.
    for (int i = 0; i < columns.size(); ++i) {
        QString line = columns.at(i);
        if (i == 0)
            line.prepend(QLatin1Char('('));
        line += i + 1 < columns.size() ? QStringLiteral(",") : QStringLiteral(")");
        CreateSql << line;
    }
    runCreateSql();
}

bool TForm1Tables::BeginCreateTable(const QString& Path)
{
    if (dbf::tableFileExists(Path))
        return false;
    // Clears what an earlier creation left, then opens the bracket on a line of its own. The
    // caller adds the columns and the closing bracket before the statement can run.
    CreateSql.clear();
    CreateSql << createLine(Path) << QStringLiteral("(");
    return true;
}

// To be called only after BeginCreateTable returned true; otherwise the columns would be added to
// the statement of an earlier table. Columns A and B give the lines "A,", "B" and ")".
void TForm1Tables::finishCreateTable(const QStringList& columns)
{
    for (int i = 0; i < columns.size(); ++i)
        CreateSql << columns.at(i) + (i + 1 < columns.size() ? QStringLiteral(",") : QString());
    CreateSql << QStringLiteral(")");
    runCreateSql();
}

void TForm1Tables::CreateCap1Table(const QString& Path) { createWithColumns(Path, cap1Columns()); }
void TForm1Tables::CreateCap2ATable(const QString& Path) { createWithColumns(Path, cap2AColumns()); }
// 181 areas and the two key columns make 183 columns.
void TForm1Tables::CreateCap4ATable(const QString& Path) { createWithColumns(Path, sColumns(181)); }
void TForm1Tables::CreateCap4A1Table(const QString& Path) { createWithColumns(Path, sColumns(25)); }
void TForm1Tables::CreateCap4B1Table(const QString& Path) { createWithColumns(Path, sColumns(23)); }
void TForm1Tables::CreateCap4B2Table(const QString& Path) { createWithColumns(Path, sColumns(24)); }
void TForm1Tables::CreateCap4CTable(const QString& Path) { createWithColumns(Path, sColumns(27)); }
void TForm1Tables::CreateCap12Table(const QString& Path) { createWithColumns(Path, cap12Columns()); }
void TForm1Tables::CreateCap13Table(const QString& Path) { createWithColumns(Path, cap13Columns()); }
void TForm1Tables::CreateCap14Table(const QString& Path) { createWithColumns(Path, cap14Columns()); }
void TForm1Tables::CreateCap15ATable(const QString& Path) { createWithColumns(Path, cap15AColumns()); }
void TForm1Tables::CreateCap15BTable(const QString& Path) { createWithColumns(Path, cap15BColumns()); }
void TForm1Tables::CreateCap2BTable(const QString& Path) { createWithColumns(Path, cap2BColumns()); }
void TForm1Tables::CreateFisiereTable(const QString& Path) { createWithColumns(Path, fisiereColumns()); }
void TForm1Tables::CreateCap11Table(const QString& Path) { createWithColumns(Path, cap11Columns()); }
void TForm1Tables::CreateAdeverinteTable(const QString& Path) { createWithColumns(Path, adeverinteColumns()); }
void TForm1Tables::CreateAdevElibTable(const QString& Path) { createWithColumns(Path, adevElibColumns()); }

void TForm1Tables::CreateTables()
{
    const QString d = DataDir + QLatin1Char('/');
    // Serves the tables that have no Create method of their own. The file test is made per table,
    // so a second run after an error goes on with those still missing.
    auto own = [this, &d](const char* file, const QStringList& columns) {
        if (BeginCreateTable(d + QLatin1String(file)))
            finishCreateTable(columns);
    };
    own("Volume.DBF", volumeColumns());
    own("Identificare.DBF", identificareColumns());
    CreateCap1Table(d + QStringLiteral("Cap1.DBF"));
    CreateCap2ATable(d + QStringLiteral("Cap2a.DBF"));
    CreateCap2BTable(d + QStringLiteral("Cap2b.DBF"));
    CreateFisiereTable(d + QStringLiteral("Fisiere.DBF"));
    own("Cap3.DBF", sColumns(17));
    CreateCap4ATable(d + QStringLiteral("Cap4A.DBF"));
    CreateCap4A1Table(d + QStringLiteral("Cap4A1.DBF"));
    CreateCap4B1Table(d + QStringLiteral("Cap4B1.DBF"));
    CreateCap4B2Table(d + QStringLiteral("Cap4B2.DBF"));
    CreateCap4CTable(d + QStringLiteral("Cap4C.DBF"));
    own("Cap5a.DBF", cap5AColumns());
    own("Cap5b.DBF", cap5BColumns());
    own("Cap5c.DBF", sColumns(5));
    own("Cap5d.DBF", sColumns(14));
    own("Cap6.DBF", sColumns(26));
    own("Cap7.DBF", semesterColumns(121));
    own("Cap8.DBF", semesterColumns(85));
    own("Cap9.DBF", cap9Columns());
    own("Cap10a.DBF", cap10AColumns());
    own("Cap10b.DBF", cap10BColumns());
    CreateCap11Table(d + QStringLiteral("Cap11.DBF"));
    CreateCap12Table(d + QStringLiteral("Cap12.DBF"));
    CreateCap13Table(d + QStringLiteral("Cap13.dbf"));
    CreateCap14Table(d + QStringLiteral("Cap14.dbf"));
    own("Cap16.DBF", cap16Columns());
    CreateCap15ATable(d + QStringLiteral("Cap15A.DBF"));
    CreateCap15BTable(d + QStringLiteral("Cap15B.DBF"));
    // siruta::CreateTable makes no test for an existing file, unlike the other routines used here,
    // so the test stands before the call. It also loads the carried list into the new table.
    if (!dbf::tableFileExists(d + QStringLiteral("SIRUTA.DBF")))
        siruta::CreateTable(d + QStringLiteral("Siruta.dbf"));
    own("LOG.DBF", logColumns());
    CreateAdeverinteTable(d + QStringLiteral("ADEVERINTE.DBF"));
    CreateAdevElibTable(d + QStringLiteral("ADEVELIB.DBF"));
}

void PrepareRegisterIndexes(const QString& dataDir)
{
    QStringList tables;
    for (const QString& name : TableNames)
        if (name != QLatin1String("LOG"))
            tables << dataDir + QLatin1Char('/') + name + QStringLiteral(".dbf");
    sql::Database::instance().prepareIndexes(tables, {QStringLiteral("IDID"), QStringLiteral("ANUL"), QStringLiteral("IDVOL")});
}
