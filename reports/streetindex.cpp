// The street index lists of TEviPop: by household, by street, by street with odd and even numbers.
#include "reports/populationlist.h"

#include "platform/ui/progresswindow.h"
#include "core/routines.h"
#include "core/templates/workbookexport.h"
#include "reports/listsupport.h"
#include "platform/sql/sql.h"

#include <QLabel>
#include <QProgressBar>

#include <utility>

namespace {

// Fills the work table from the non-cancelled households: types 1 and 2 by their address in
// block 1, type 3 by block 3; type 4 is left out. Then localities and streets go upper case.
void fillFromAddresses(const QString& data, const QString& work, const QString& columns, const QString& select12,
                       const QString& select3, const QString& group12 = {}, const QString& group3 = {})
{
    // Runs one INSERT ... SELECT over households joined to their volumes. The group clause, when
    // there is one, has to come last, after the WHERE condition. The bound "DA" fills the ? in
    // that condition, so households whose ANULAT is "DA" are left out. Each call advances the
    // progress window by one step, two for a whole fill.
    const auto statement = [&](const QString& select, const QString& condition, const QString& group) {
        QStringList s{QStringLiteral("INSERT INTO ") + work, columns, select,
                      QStringLiteral("FROM ") + lists::DataTable(data, "Identificare") + QStringLiteral(" I"),
                      QStringLiteral("INNER JOIN ") + lists::DataTable(data, "Volume") + QStringLiteral(" V"),
                      QStringLiteral("      ON I.IDVOL=V.IDVOL"), condition};
        if (!group.isEmpty())
            s << group;
        lists::Exec(s, {QStringLiteral("DA")});
        TContor::Instance().Step();
    };
    statement(select12, QStringLiteral("WHERE V.TIPRA<3 AND I.ANULAT<>?"), group12);
    statement(select3, QStringLiteral("WHERE V.TIPRA=3 AND I.ANULAT<>?"), group3);
    // Only the work table is changed, the source tables keep their spelling. It has to follow both
    // inserts, so that later grouping and sorting see one spelling per street.
    lists::Exec({QStringLiteral("UPDATE ") + work, QStringLiteral("SET LOCALIT = UPPER(LOCALIT),"),
          QStringLiteral("STRADA = UPPER(STRADA)")});
}

// Writes the rows of the open query into the template under the commune's name.
void writeList(TForm1Routines& routines, const QString& model, const QString& header, sql::Query& Sx, bool open,
               QString& outputFile)
{
    // Takes an already open query and leaves it closed with its SQL emptied, so the caller cannot
    // read from it afterwards. The progress window is stopped before the workbook is saved and
    // perhaps opened, and the output name is read only after saving.
    TExportXLSModel x(routines);
    lists::OpenTemplate(x, model);
    x.ReplaceText(header, routines.Identity.Commune);
    Sx.First();
    x.FillFromDataSet(Sx);
    TContor::Instance().Stop();
    x.SaveReport(open);
    outputFile = x.OutputFile;
    Sx.Close();
    Sx.SQL.clear();
}

const char* const kBuilding = "Creez Nomenclatorul...";

} // namespace

// Joins all the digits 0 to 9 of the text and ignores everything else: "12A" gives 12, "12A/3"
// gives 123. Text without digits gives 0, and so does a number too large for an int, such as
// "3000000000".
qint64 TEviPop::HouseNumberValue(const QString& Text)
{
    QString digits;
    for (QChar c : Text)
        if (c >= u'0' && c <= u'9')
            digits += c;
    bool ok = false;
    const int n = digits.toInt(&ok);
    return ok ? n : 0;
}

// Lists one row per household: the work table collects the rows, a sorted query reads them back,
// and writeList puts them in the template.
void TEviPop::StreetIndexByHousehold()
{
    const QString data = m_routines.DataDir;
    lists::RunFiles files(m_routines);
    const QString model = files.Template(QStringLiteral("NomStradal"), QStringLiteral("Model"), QStringLiteral("NomStr"));
    TContor::LetRun();
    // The four steps are the table creation, the two inserts of fillFromAddresses and the opening
    // of the query.
    TContorScope contor(&TContor::Instance(), QLatin1String(kBuilding), 4);
    const QString work = sql::quotedTable(files.Temp(QStringLiteral("Contab"), QStringLiteral(".dbf")));
    lists::Exec({QStringLiteral("CREATE TABLE ") + work,
          QStringLiteral("(LOCALIT CHAR(40), NUME CHAR(68), STRADA CHAR(32), NR CHAR(32), TIPRA DECIMAL(6,0) )")});
    TContor::Instance().Step();
    // Type 2 households are listed with type 1.
    fillFromAddresses(data, work, QStringLiteral("(NUME, STRADA, NR, TIPRA, LOCALIT)"),
                      QStringLiteral("SELECT I.NUME1, I.STRADA1, I.NR1, 1, V.LOCALIT"),
                      QStringLiteral("SELECT I.NUME3, I.STRADA3, I.NR3, 3, V.LOCALIT"));
    sql::Query Sx;
    // Sorting by TIPRA first puts the households stored as type 1 before those of type 3. NR is a
    // text column, so "10" comes before "2" within a street.
    Sx.SQL << QStringLiteral("SELECT NUME, STRADA, NR, TIPRA, LOCALIT") << QStringLiteral("FROM ") + work
           << QStringLiteral("ORDER BY TIPRA, LOCALIT, STRADA, NR, NUME");
    Sx.Open();
    TContor::LetRun();
    TContor::Instance().Step();
    writeList(m_routines, model, QStringLiteral("#LOCALITATEA"), Sx, OpenReport, OutputFile);
}

// Counts households per street in two stages: the inserts count within each address block, the
// final query adds the partial counts together.
void TEviPop::StreetIndexByStreet()
{
    const QString data = m_routines.DataDir;
    lists::RunFiles files(m_routines);
    const QString model = files.Template(QStringLiteral("NomStradal2"), QStringLiteral("Model"), QStringLiteral("NomStr2"));
    TContor::LetRun();
    TContorScope contor(&TContor::Instance(), QLatin1String(kBuilding), 4);
    const QString work = sql::quotedTable(files.Temp(QStringLiteral("NomStrad"), QStringLiteral(".dbf")));
    lists::Exec({QStringLiteral("CREATE TABLE ") + work, QStringLiteral("(LOCALIT CHAR(40), STRADA CHAR(32), NRCASE DECIMAL(10,0))")});
    TContor::Instance().Step();
    fillFromAddresses(data, work, QStringLiteral("(STRADA, LOCALIT, NRCASE)"),
                      QStringLiteral("SELECT I.STRADA1, V.LOCALIT, Count(*)"),
                      QStringLiteral("SELECT I.STRADA3, V.LOCALIT, Count(*)"),
                      QStringLiteral("GROUP BY I.STRADA1, V.LOCALIT"), QStringLiteral("GROUP BY I.STRADA3, V.LOCALIT"));
    // Counted before the upper-casing, summed after it: one street whatever its letter case.
    sql::Query Sx;
    // A street can have several partial rows, from both inserts as well as from different
    // spellings: 3 for "Lunga", 2 for "LUNGA" and 4 from type 3 households end as one row with 9.
    Sx.SQL << QStringLiteral("SELECT LOCALIT, STRADA, SUM(NRCASE) AS NRLOC") << QStringLiteral("FROM ") + work
           << QStringLiteral("GROUP BY LOCALIT, STRADA") << QStringLiteral("ORDER BY LOCALIT, STRADA");
    Sx.Open();
    TContor::LetRun();
    TContor::Instance().Step();
    writeList(m_routines, model, QStringLiteral("#LOCALITATEA"), Sx, OpenReport, OutputFile);
}

// Finds the lowest and highest even and odd house number of each street. The numbers table gets
// one row per household, a scan writes the numeric value into PAR or IMPAR, and the ranges table
// then collects the minimum and maximum of each half for the final query to merge.
void TEviPop::StreetIndexOddEven()
{
    const QString data = m_routines.DataDir;
    lists::RunFiles files(m_routines);
    const QString model = files.Template(QStringLiteral("NomStradal3"), QStringLiteral("Model"), QStringLiteral("NomStr3"));
    TContorScope contor(&TContor::Instance(), QLatin1String(kBuilding), 3);
    // The plain file name is kept beside the quoted one because sql::Table is given the former and
    // the SQL statements the latter.
    const QString numbersFile = files.Temp(QStringLiteral("NomStrad"), QStringLiteral(".dbf"));
    const QString numbers = sql::quotedTable(numbersFile);
    lists::Exec({QStringLiteral("CREATE TABLE ") + numbers,
          QStringLiteral("(LOCALIT CHAR(40), STRADA CHAR(32), NR CHAR(32), PAR DECIMAL(12,0), IMPAR DECIMAL(12,0))")});
    fillFromAddresses(data, numbers, QStringLiteral("(STRADA, LOCALIT, NR, PAR, IMPAR)"),
                      QStringLiteral("SELECT I.STRADA1, V.LOCALIT, I.NR1, 0, 0"),
                      QStringLiteral("SELECT I.STRADA3, V.LOCALIT, I.NR3, 0, 0"));

    {
        // The block closes and destroys the table before the statements below read the same file.
        sql::Table Tx;
        Tx.TableName = numbersFile;
        Tx.Open();
        TContor& contorWindow = TContor::Instance();
        contorWindow.Bar->setValue(0);
        // The bar now counts hundreds of records instead of statements: 1250 records give a
        // maximum of 12, matching the one step per hundred in the loop.
        contorWindow.Bar->setMaximum(Tx.RecordCount() / 100);
        contorWindow.Descr->setText(QStringLiteral("Caut numerele..."));
        // The loop header has no advance step because Next is called in the body, after Post has
        // stored the edited record.
        for (Tx.First(); !Tx.Eof();) {
            const qint64 n = HouseNumberValue(Tx.FieldByName(QStringLiteral("NR")).toString());
            Tx.Edit();
            // "12A" sets PAR to 12 and leaves IMPAR at the 0 it was inserted with. A value of 0
            // counts as even and goes to PAR, where the PAR>0 condition below filters it out.
            Tx.SetField(n % 2 == 0 ? QStringLiteral("PAR") : QStringLiteral("IMPAR"), n);
            Tx.Post();
            Tx.Next();
            if (Tx.RecNo() % 100 == 0) {
                contorWindow.Step();
            }
        }
        Tx.Close();
        contorWindow.Stop();
    }

    const QString ranges = sql::quotedTable(files.Temp(QStringLiteral("NomStrT"), QStringLiteral(".dbf")));
    lists::Exec({QStringLiteral("CREATE TABLE ") + ranges,
          QStringLiteral("(LOCALIT CHAR(40), STRADA CHAR(32), PMIN DECIMAL(12,0), PMAX DECIMAL(12,0),"),
          QStringLiteral("IMIN DECIMAL(12,0), IMAX DECIMAL(12,0))")});
    // Only numbers above 0: a house without digits is never a street's lowest number.
    const std::pair<const char*, const char*> halves[] = {
        {"SELECT LOCALIT, STRADA, MIN(PAR), MAX(PAR), 0,0", "AND PAR>0"},
        {"SELECT LOCALIT, STRADA, 0,0, MIN(IMPAR), MAX(IMPAR)", "AND IMPAR>0"},
    };
    // Each pass adds at most one row per street and fills the other half with 0. A street with
    // only odd numbers gets a row from the second pass alone, and one without any number above 0
    // gets none and is missing from the list. Rows with a null street are skipped.
    for (const auto& [select, condition] : halves)
        lists::Exec({QStringLiteral("INSERT INTO ") + ranges, QStringLiteral("(LOCALIT, STRADA, PMIN, PMAX, IMIN, IMAX)"),
              QLatin1String(select), QStringLiteral("FROM ") + numbers,
              QStringLiteral("WHERE ((NOT (STRADA IS NULL)) OR STRADA='')"), QLatin1String(condition),
              QStringLiteral("GROUP BY LOCALIT, STRADA")});
    sql::Query Sx;
    // MAX merges the two rows of a street, even for the minimum columns, because the unused half
    // holds 0 and real numbers are above 0: (2, 18, 0, 0) and (0, 0, 1, 21) become 2, 18, 1, 21.
    // MIN would return the filler 0 instead. A half without numbers stays 0.
    Sx.SQL << QStringLiteral("SELECT LOCALIT, STRADA, MAX(PMIN) AS PMIN, MAX(PMAX) AS PMAX,")
           << QStringLiteral("MAX(IMIN) AS IMIN, MAX(IMAX) AS IMAX") << QStringLiteral("FROM ") + ranges
           << QStringLiteral("GROUP BY LOCALIT, STRADA") << QStringLiteral("ORDER BY LOCALIT, STRADA");
    Sx.Open();
    TContor::LetRun();
    // This template marks the place of the commune's name with [UAT], unlike the other two lists,
    // so text and template must change together.
    writeList(m_routines, model, QStringLiteral("[UAT]"), Sx, OpenReport, OutputFile);
}
