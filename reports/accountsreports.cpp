// The accounting reports of TEviPop: land, buildings and both together per household.
#include "reports/populationlist.h"

#include "core/addresssql.h"
#include "platform/ui/progresswindow.h"
#include "core/routines.h"
#include "core/templates/workbookexport.h"
#include "reports/listsupport.h"
#include "platform/sql/sql.h"
#include "platform/workbook/workbook.h"

#include <QCoreApplication>
#include <QFile>

#include <utility>

// Q_INIT_RESOURCE declares an external function and so cannot be expanded inside a namespace,
// which is why this stands outside the unnamed one. It registers the embedded templates before
// writeReport asks for one.
static void initAccountTemplates()
{
    Q_INIT_RESOURCE(census);
}

namespace {

const char* const kCreating = "Creez Raportul...";
// Land pairs of the work table, in column order, with the chapter 2a row each one takes.
const std::pair<int, int> kLandPairs[] = {{1, 1}, {2, 2}, {3, 3}, {5, 4}, {8, 7}, {9, 9},
                                          {11, 11}, {12, 12}, {13, 13}, {14, 14}, {16, 16}, {15, 15}};
// The ending of each name has a meaning: "SUP" columns are areas, created with two decimals and
// summed, the others are whole numbers of which the greatest is kept. The names are also written
// out in the two INSERT statements of AccountsCumulatedReport, so a change here must be made there
// too.
const char* const kBuildingColumns[] = {"LOCBSUP", "LOCBAN", "LOCLSUP", "LOCLAN",
                                        "ANXBSUP", "ANXBAN", "ANXLSUP", "ANXLAN"};

// The address of a block: only its filled parts, the street's kind once.
QString address(const QString& block)
{
    return addresssql::address(block, false, false);
}

QString domicile(const QString& locality, const QString& block)
{
    return QStringLiteral("rtrim(") + addresssql::part("loc.", locality) + QStringLiteral("||") + address(block) +
           QLatin1Char(')');
}

// The order is INTRA then EXTRA for each pair: INTRA1, EXTRA1, INTRA2 and so on. The value lists
// built elsewhere are matched to these names by position, so they must follow the same order.
QStringList landColumns()
{
    QStringList c;
    for (const auto& [n, row] : kLandPairs)
        c << QStringLiteral("INTRA%1").arg(n) << QStringLiteral("EXTRA%1").arg(n);
    return c;
}

QString landTableText(const QString& work, bool wide)
{
    QString text = QStringLiteral("CREATE TABLE ") + work +
                   QStringLiteral(" (IDID DECIMAL(10,0), VOLUM DECIMAL(6,0), POZ DECIMAL(6,0), TIPRA DECIMAL(6,0), "
                                  "ADRESA CHAR(200), DOMICILIUL CHAR(200), LOCALIT CHAR(40), ROL CHAR(9), NUMEP CHAR(68), CNP CHAR(13)");
    // Four decimals of a hectare go down to one square metre: 1 becomes 0.0001 and 2500 becomes
    // 0.2500.
    for (const QString& c : landColumns())
        text += QStringLiteral(", ") + c + QStringLiteral(" DECIMAL(12,4)");
    if (wide)
        for (const char* c : kBuildingColumns)
            text += QStringLiteral(", ") + QLatin1String(c) +
                    (QByteArray(c).endsWith("SUP") ? QStringLiteral(" DECIMAL(9,2)") : QStringLiteral(" DECIMAL(6,0)"));
    return text + QLatin1Char(')');
}

// The work table's name: a run file when the report is written, else left for the caller.
QString workTableName(TForm1Routines& routines, lists::RunFiles& files, bool makeWorkbook, const QString& prefix)
{
    // With a workbook the table is only an intermediate step and belongs to the run's files.
    // Without one it has to outlive the calling method, so its name is not registered with files
    // and the caller must remove it.
    if (makeWorkbook)
        return files.Temp(prefix, QStringLiteral(".dbf"));
    const QString file = routines.UniqueTempFile(prefix, QStringLiteral(".dbf"));
    if (file.isEmpty())
        throw wb::WorkbookError(QStringLiteral("Nu gasesc un nume liber pentru fisierul temporar ") + prefix);
    return file;
}

// The header "[Loc]": the person type, after the locality when one was chosen.
QString locHeader(const QString& locality, const QString& type)
{
    return locality.isEmpty() ? QStringLiteral("Tip pers.: ") + type : locality + QStringLiteral(", Tip pers.: ") + type;
}

// Fills one template from Sx, which arrives with its SQL set but not yet opened. The header list
// holds placeholder and text in turn; a last item without a partner is ignored.
void writeReport(TForm1Routines& routines, lists::RunFiles& files, const QString& resource, const QString& name,
                 const QStringList& header, sql::Query& Sx, bool open, QString& output)
{
    initAccountTemplates();
    const QString model = files.Template(resource, name, QStringLiteral("CCX"));
    TExportXLSModel x(routines);
    lists::OpenTemplate(x, model);
    for (int i = 0; i + 1 < header.size(); i += 2)
        x.ReplaceText(header[i], header[i + 1]);
    Sx.Open();
    Sx.First();
    x.FillFromDataSet(Sx);
    Sx.Close();
    x.SaveReport(open);
    // Read after SaveReport, and handed back through output so the caller can keep the name of the
    // written workbook.
    output = x.OutputFile;
}

} // namespace

// Builds one row of land areas per chapter 2a row of the chosen year, then writes the workbook if
// asked. TypeChoice 1 takes register types 1 and 2, a value of 2 or more takes types 3 and 4, and
// 0 takes all four. WorkTable is set before the table is created, so a caller that catches an
// error knows which file to remove.
void TEviPop::AccountsLandReport(bool MakeWorkbook, int TypeChoice, QString& WorkTable)
{
    const QString data = m_routines.DataDir;
    lists::RunFiles files(m_routines);
    WorkTable = workTableName(m_routines, files, MakeWorkbook, QStringLiteral("CCT"));
    const QString work = sql::quotedTable(WorkTable);
    {
        TContorScope contor(&TContor::Instance(), QLatin1String(kCreating), 3);
        lists::Exec({landTableText(work, false)});
        QStringList values;
        // Walks the pairs in the order of landColumns, so each value lands in its own column.
        // Column 5, for example, takes chapter row 4. Column 1 adds rows 1 and 9: 2500 and 500
        // give 0.3000. Row 9 also fills its own pair. IFNULL keeps one missing area from turning
        // the whole sum into null.
        for (const auto& [n, row] : kLandPairs)
            for (const char* side : {"INTRA", "EXTRA"}) {
                const QString s = QLatin1String(side);
                // Arable land and family gardens together; areas in hectares as real numbers.
                values << (n == 1 ? QStringLiteral("(IFNULL(T.") + s + QStringLiteral("1,0)+IFNULL(T.") + s + QStringLiteral("9,0))/10000.0")
                                  : QStringLiteral("IFNULL(T.") + s + QString::number(row) + QStringLiteral(",0)/10000.0"));
            }
        struct Kind {
            int type;
            QString address, domicile, name, code;
        };
        // Each register type keeps its holder in other columns, so each needs its own SELECT.
        // Types 2 and 4 also have a domicile, while 1 and 3 store an empty text. The personal or
        // company code goes into the same CNP column in all four cases.
        const Kind kinds[] = {
            {1, address(QStringLiteral("1")), QStringLiteral("''"), QStringLiteral("I.NUME1"), QStringLiteral("I.CNP1")},
            {2, address(QStringLiteral("1")), domicile(QStringLiteral("LOC2"), QStringLiteral("2")), QStringLiteral("I.NUME1"),
             QStringLiteral("I.CNP1")},
            {3, address(QStringLiteral("3")), QStringLiteral("''"), QStringLiteral("I.NUME3"), QStringLiteral("I.CUIR")},
            {4, address(QStringLiteral("4")), domicile(QStringLiteral("LOC4"), QStringLiteral("4")), QStringLiteral("I.NUME4"),
             QStringLiteral("I.CUIR")},
        };
        for (const Kind& k : kinds) {
            // Types 1 and 2 are skipped from choice 2 upwards, types 3 and 4 only for choice 1.
            if (k.type <= 2 ? TypeChoice >= 2 : TypeChoice == 1)
                continue;
            // The condition on T.ANUL is in WHERE, so despite the LEFT JOIN a household with no
            // chapter 2a row for the year yields no row.
            QStringList s{QStringLiteral("INSERT INTO ") + work,
                          QStringLiteral("(IDID, VOLUM, POZ, TIPRA, ADRESA, DOMICILIUL, LOCALIT, ROL, NUMEP, CNP, ") +
                              landColumns().join(QStringLiteral(", ")) + QLatin1Char(')'),
                          QStringLiteral("SELECT I.IDID, V.VOLUM, I.POZ, V.TIPRA,"), k.address + QLatin1Char(','),
                          k.domicile + QLatin1Char(','),
                          QStringLiteral("V.LOCALIT, I.ROL, ") + k.name + QStringLiteral(", ") + k.code + QLatin1Char(','),
                          values.join(QStringLiteral(", ")),
                          QStringLiteral("FROM ") + lists::DataTable(data, "Identificare") + QStringLiteral(" I"),
                          QStringLiteral("LEFT JOIN ") + lists::DataTable(data, "Volume") + QStringLiteral(" V ON I.IDVOL=V.IDVOL"),
                          QStringLiteral("LEFT JOIN ") + lists::DataTable(data, "Cap2a") + QStringLiteral(" T ON I.IDID=T.IDID"),
                          QStringLiteral("WHERE I.ANULAT<>? AND T.ANUL=? AND V.TIPRA=?")};
            // The values follow the order of the question marks; the locality is added last
            // because its condition is appended last.
            QVariantList p{QStringLiteral("DA"), Year.toInt(), k.type};
            if (!AccountsLocality.isEmpty()) {
                s << QStringLiteral("AND V.LOCALIT=?");
                p << AccountsLocality;
            }
            lists::Exec(s, p);
            // Four statements share three steps, so the first type passes without one.
            if (k.type > 1)
                TContor::Instance().Step();
        }
    }
    if (!MakeWorkbook)
        return;
    sql::Query Sx;
    Sx.SQL << QStringLiteral("SELECT D.* FROM ") + work + QStringLiteral(" D") << QStringLiteral("ORDER BY D.LOCALIT, D.TIPRA, D.VOLUM, D.POZ");
    writeReport(m_routines, files, QStringLiteral("CCT"), QStringLiteral("Model"),
                {QStringLiteral("[Loc]"), locHeader(AccountsLocality, AccountsTypeText)}, Sx, OpenReport, OutputFile);
}

// Writes one row per building, with the columns ending in C for main buildings and those ending in
// A for annexes. TypeChoice works as in AccountsLandReport, and WorkTable is likewise set before
// the table exists.
void TEviPop::AccountsBuildingsReport(bool MakeWorkbook, int TypeChoice, QString& WorkTable)
{
    const QString data = m_routines.DataDir;
    lists::RunFiles files(m_routines);
    WorkTable = workTableName(m_routines, files, MakeWorkbook, QStringLiteral("CCC"));
    const QString work = sql::quotedTable(WorkTable);
    // Chapter 11 keeps each year in its own numbered columns, counted from 2015: the year 2016
    // gives 2 and reads TIP2, SUPRAF2 and ANULT2.
    const int k = Year.toInt() - 2014;
    {
        TContorScope contor(&TContor::Instance(), QLatin1String(kCreating), 4);
        lists::Exec({QStringLiteral("CREATE TABLE ") + work,
                     QStringLiteral("(IDID DECIMAL(10,0), VOLUM DECIMAL(6,0), POZ DECIMAL(6,0), TIPRA DECIMAL(6,0),"),
                     QStringLiteral("ROL CHAR(9), NUMEP CHAR(68), CNP CHAR(13), LOCALIT CHAR(40),"),
                     QStringLiteral("ADRESA CHAR(120), ZONA CHAR(1), TIP CHAR(6),"),
                     QStringLiteral("SUPRAFC DECIMAL(9,2), ANULTC DECIMAL(6,0),"),
                     QStringLiteral("SUPRAFA DECIMAL(9,2), ANULTA DECIMAL(6,0))")});
        struct Kind {
            QString condition, holder;
            bool run;
        };
        const Kind kinds[] = {
            {QStringLiteral("V.TIPRA<3"), QStringLiteral("I.NUME1, I.CNP1"), TypeChoice < 2},
            {QStringLiteral("V.TIPRA=3"), QStringLiteral("I.NUME3, I.CUIR"), TypeChoice != 1},
            {QStringLiteral("V.TIPRA=4"), QStringLiteral("I.NUME4, I.CUIR"), TypeChoice != 1},
        };
        // arg replaces every %1 in the text, so both columns get the same year number.
        const QString own = QStringLiteral("C.SUPRAF%1, C.ANULT%1").arg(k);
        for (const Kind& kind : kinds) {
            // A type code before "C" is a building, any other an annex building.
            for (const bool annex : {false, true}) {
                if (!kind.run)
                    continue;
                QStringList s{QStringLiteral("INSERT INTO ") + work,
                              QStringLiteral("(IDID, VOLUM, POZ, TIPRA, ROL, NUMEP, CNP, LOCALIT, ADRESA, ZONA, TIP, SUPRAFC, ANULTC, SUPRAFA, ANULTA)"),
                              QStringLiteral("SELECT I.IDID, V.VOLUM, I.POZ, V.TIPRA, I.ROL, ") + kind.holder + QLatin1Char(','),
                              QStringLiteral("V.LOCALIT, C.ADRESA, C.ZONA, C.TIP%1,").arg(k),
                              annex ? QStringLiteral("0, 0, ") + own : own + QStringLiteral(", 0, 0"),
                              QStringLiteral("FROM ") + lists::DataTable(data, "Identificare") + QStringLiteral(" I"),
                              QStringLiteral("LEFT JOIN ") + lists::DataTable(data, "Volume") + QStringLiteral(" V ON I.IDVOL=V.IDVOL"),
                              QStringLiteral("LEFT JOIN ") + lists::DataTable(data, "Cap11") + QStringLiteral(" C ON I.IDID=C.IDID"),
                              QStringLiteral("WHERE I.ANULAT<>? AND ") + kind.condition,
                              QStringLiteral("AND C.TIP%1").arg(k) + (annex ? QStringLiteral(">=?") : QStringLiteral("<?"))};
                QVariantList p{QStringLiteral("DA"), QStringLiteral("C")};
                if (!AccountsLocality.isEmpty()) {
                    s << QStringLiteral("AND V.LOCALIT=?");
                    p << AccountsLocality;
                }
                lists::Exec(s, p);
            }
            // Counted for kinds that were not run as well, so the progress does not depend on
            // TypeChoice.
            TContor::Instance().Step();
        }
    }
    if (!MakeWorkbook)
        return;
    sql::Query Sx;
    Sx.SQL << QStringLiteral("SELECT D.* FROM ") + work + QStringLiteral(" D")
           << QStringLiteral("ORDER BY D.LOCALIT, D.TIPRA, D.VOLUM, D.POZ, D.TIP");
    writeReport(m_routines, files, QStringLiteral("CCC"), QStringLiteral("Model"),
                {QStringLiteral("[Loc]"), locHeader(AccountsLocality, AccountsTypeText)}, Sx, OpenReport, OutputFile);
}

// Puts land and buildings into one wide table, as rows filled on one side and zero on the other,
// and lets the final GROUP BY fold them into one line per holder and address. Both source tables
// come from the other two reports, run without a workbook.
void TEviPop::AccountsCumulatedReport()
{
    lists::RunFiles files(m_routines);
    QString land;
    QString buildings;
    try {
        AccountsLandReport(false, AccountsTypeChoice, land);
        // From here the run's files take charge of the table, which the land report left to its
        // caller.
        files.Own(land);
        AccountsBuildingsReport(false, AccountsTypeChoice, buildings);
        files.Own(buildings);
    } catch (...) {
        // A name is empty if the failure came before it was chosen; otherwise the file may exist
        // already, even half filled, and is removed before the error goes on.
        if (!land.isEmpty())
            QFile::remove(land);
        if (!buildings.isEmpty())
            QFile::remove(buildings);
        throw;
    }
    // The engine alters no dBase table: the land rows go into a wider copy.
    const QString wideFile = files.Temp(QStringLiteral("CCT"), QStringLiteral(".dbf"));
    const QString wide = sql::quotedTable(wideFile);
    const QString L = sql::quotedTable(land);
    const QString B = sql::quotedTable(buildings);
    lists::Exec({landTableText(wide, true)});
    const QString identity = QStringLiteral("IDID, VOLUM, POZ, TIPRA, ADRESA, LOCALIT, ROL, NUMEP, CNP");
    // Starts as the plain column names and becomes the SELECT list, so each expression must stay
    // at the position of the column it fills.
    QStringList landCopy = landColumns();
    // Pastures and hayfields are shown together in the pastures' pair.
    landCopy.replaceInStrings(QStringLiteral("INTRA2"), QStringLiteral("INTRA2+INTRA3"));
    // The replacement works on any part of a name, which is harmless only while no pair has a
    // number from 20 to 29. Pair 3 is still copied to its own columns as well: with 0.5 in pair 2
    // and 0.2 in pair 3, the wide row holds 0.7 and 0.2.
    landCopy.replaceInStrings(QStringLiteral("EXTRA2"), QStringLiteral("EXTRA2+EXTRA3"));
    lists::Exec({QStringLiteral("INSERT INTO ") + wide,
                 QStringLiteral("(") + identity + QStringLiteral(", DOMICILIUL, ") + landColumns().join(QStringLiteral(", ")) +
                     QStringLiteral(", LOCBSUP, LOCBAN, LOCLSUP, LOCLAN, ANXBSUP, ANXBAN, ANXLSUP, ANXLAN)"),
                 QStringLiteral("SELECT ") + identity + QStringLiteral(", DOMICILIUL, ") + landCopy.join(QStringLiteral(", ")) +
                     QStringLiteral(", 0, 0, 0, 0, 0, 0, 0, 0 FROM ") + L});
    // Building rows carry no land, so each land column gets a 0, which leaves the later sums
    // unchanged.
    QStringList zeros;
    for (int i = 0; i < landColumns().size(); ++i)
        zeros << QStringLiteral("0");
    // The first two characters of the type code give the material: "A." dwelling and "C." annex
    // of concrete or brick, "B." and "D." of wood or adobe.
    const auto appendBuildings = [&](const QString& target, const QString& dwelling, const QString& annex) {
        // The target lists eight values in the order of the building columns. Both type patterns
        // can share it because a source row has zeros on the side it does not use: a dwelling has
        // 0 in SUPRAFA, an annex has 0 in SUPRAFC. DOMICILIUL is not named here and stays null.
        lists::Exec({QStringLiteral("INSERT INTO ") + wide,
                     QStringLiteral("(") + identity + QStringLiteral(", ") + landColumns().join(QStringLiteral(", ")) +
                         QStringLiteral(", LOCBSUP, LOCBAN, LOCLSUP, LOCLAN, ANXBSUP, ANXBAN, ANXLSUP, ANXLAN)"),
                     QStringLiteral("SELECT ") + identity + QStringLiteral(", ") + zeros.join(QStringLiteral(", ")) + QStringLiteral(", ") + target,
                     QStringLiteral("FROM ") + B, QStringLiteral("WHERE (TIP LIKE ?) OR (TIP LIKE ?)")},
                    {dwelling, annex});
    };
    // Types A and C fill the first pair of each group. A dwelling "A." with 80 in SUPRAFC puts 80
    // in LOCBSUP and 0 in the other area columns.
    appendBuildings(QStringLiteral("SUPRAFC, ANULTC, 0, 0, SUPRAFA, ANULTA, 0, 0"), QStringLiteral("A.%"), QStringLiteral("C.%"));
    // Types B and D take the second pair of each group, so the two calls never read the same
    // source row.
    appendBuildings(QStringLiteral("0, 0, SUPRAFC, ANULTC, 0, 0, SUPRAFA, ANULTA"), QStringLiteral("B.%"), QStringLiteral("D.%"));

    QStringList sums;
    // INTRA14 alone is turned back from hectares to square metres: 0.0250 is shown as 250. The
    // other land columns stay in hectares.
    for (const QString& c : landColumns())
        sums << (c == QLatin1String("INTRA14") ? QStringLiteral("SUM(INTRA14)*10000 AS INTRA14")
                                                : QStringLiteral("SUM(%1) AS %1").arg(c));
    // Areas add up, but the AN columns would make no sense as a sum. Two dwellings with 80 and
    // 1990, and 20 and 2005, give 100 and 2005.
    for (const char* c : kBuildingColumns)
        sums << (QByteArray(c).endsWith("SUP") ? QStringLiteral("SUM(%1) AS %1") : QStringLiteral("MAX(%1) AS %1")).arg(QLatin1String(c));
    sql::Query Sx;
    // DOMICILIUL stays out of the grouping because building rows have none and would split off
    // from their land row. MAX passes over the nulls and returns the land row's text.
    Sx.SQL << QStringLiteral("SELECT VOLUM, POZ, TIPRA, ROL, NUMEP, CNP, LOCALIT, ADRESA, MAX(DOMICILIUL) AS DOMICILIUL,")
           << sums.join(QStringLiteral(", ")) << QStringLiteral("FROM ") + wide
           << QStringLiteral("GROUP BY VOLUM, POZ, TIPRA, ROL, NUMEP, CNP, LOCALIT, ADRESA")
           << QStringLiteral("ORDER BY LOCALIT, TIPRA, VOLUM, POZ");
    writeReport(m_routines, files, QStringLiteral("CCTC"), QStringLiteral("MODEL"),
                {QStringLiteral("[ANUL]"), Year, QStringLiteral("[Loc]"), locHeader(AccountsLocality, AccountsTypeText)}, Sx,
                OpenReport, OutputFile);
}
