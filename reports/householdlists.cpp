// The household lists of TEviPop: composition, family size, persons by age.
#include "reports/populationlist.h"

#include "core/constants.h"
#include "platform/ui/progresswindow.h"
#include "core/routines.h"
#include "core/templates/workbookexport.h"
#include "reports/listsupport.h"
#include "platform/sql/sql.h"


namespace {

void step()
{
    TContor::Instance().Step();
}

// The relation's name; a code that is no number counts as 5, numbers outside 1-5 have none.
QString relationName(const QString& code)
{
    bool number = false;
    const int c = code.trimmed().toInt(&number);
    // Empty text fails the conversion too, so a blank code also gets name 5.
    if (!number)
        return KinshipNames[5];
    return c >= 1 && c <= 5 ? KinshipNames[c] : QString();
}

// Surname, initial, first name: an empty initial leaves no ".", a name under 3 characters is none.
QString memberName(const QString& joined)
{
    QString name = TForm1Routines::CleanText(joined);
    // The query joins the parts as surname, blank, initial, ". " and first name, so an empty
    // initial leaves "AB . CD"; cutting the two characters at " ." gives "AB CD".
    const int dot = name.indexOf(QStringLiteral(" ."));
    if (dot >= 0)
        name.remove(dot, 2);
    return name.size() < 3 ? QString() : name;
}

} // namespace

// Builds the list in a temporary table, because names, relations and numeric rolls are worked out
// in code row by row; the finished rows are then sorted by a query into the workbook, where
// repeated holders are blanked.
void TEviPop::HouseholdCompositionReport()
{
    const QString data = m_routines.DataDir;
    lists::RunFiles files(m_routines);
    const QString model = files.Template(QStringLiteral("BordMembri"), QStringLiteral("MODEL"), QStringLiteral("BordC"));
    const QString workFile = files.Temp(QStringLiteral("BordC"), QStringLiteral(".dbf"));
    // The quoted form goes into SQL text; sql::Table below takes the bare file name.
    const QString work = sql::quotedTable(workFile);
    TContor::LetRun();
    TContorScope contor(&TContor::Instance(), QStringLiteral("Creez ..."), 5);

    lists::Exec({QStringLiteral("CREATE TABLE ") + work,
          QStringLiteral("(IDID DECIMAL(10,0), LOCALIT CHAR(40), VOLUM DECIMAL(6,0), POZ DECIMAL(6,0),"),
          QStringLiteral("ROL CHAR(9), ROLN DECIMAL(10,0),NUME1 CHAR(68), CNP1 CHAR(13), NUME CHAR(99), COD CHAR(1), GRAD CHAR(60))")});
    // GRAD starts empty and ROLN is not filled; the loop below sets both. The year is bound before
    // "DA" because B.ANUL comes before A.ANULAT in the WHERE.
    lists::Exec({QStringLiteral("INSERT INTO ") + work,
          QStringLiteral("(IDID, LOCALIT, VOLUM, POZ, ROL, NUME1, CNP1, NUME, COD, GRAD)"),
          QStringLiteral("SELECT A.IDID, C.LOCALIT, C.VOLUM, A.POZ, A.ROL, A.NUME1, B.CNP, B.NUME||' '||B.INIT||'. '||B.PRENUME, B.COD, ''"),
          QStringLiteral("FROM ") + lists::DataTable(data, "Identificare") + QStringLiteral(" A,"),
          lists::DataTable(data, "Cap1") + QStringLiteral(" B,"),
          lists::DataTable(data, "Volume") + QStringLiteral(" C"),
          QStringLiteral("WHERE A.IDID=B.IDID"), QStringLiteral("AND A.IDVOL=C.IDVOL"), QStringLiteral("AND B.ANUL=?"),
          QStringLiteral("AND C.TIPRA=1"), QStringLiteral("AND A.ANULAT<>?")},
         {Year.toInt(), QStringLiteral("DA")});
    step();

    {
        // Lives in its own block and is closed there, before the DELETE works on the same file.
        sql::Table Tx;
        Tx.TableName = workFile;
        Tx.Open();
        for (Tx.First(); !Tx.Eof(); Tx.Next()) {
            Tx.Edit();
            Tx.SetField(QStringLiteral("NUME"), memberName(Tx.FieldByName(QStringLiteral("NUME")).toString()));
            Tx.SetField(QStringLiteral("GRAD"), relationName(Tx.FieldByName(QStringLiteral("COD")).toString()));
            bool number = false;
            const qlonglong roll = Tx.FieldByName(QStringLiteral("ROL")).toString().trimmed().toLongLong(&number);
            // ROLN has ten digits, so the limit keeps the value within the column. "123" becomes
            // 123; "12A", a blank or a negative roll becomes 0.
            Tx.SetField(QStringLiteral("ROLN"), number && roll >= 0 && roll < 10000000000LL ? roll : 0);
            Tx.Post();
            TContor::LetRun();
        }
        Tx.Close();
    }
    step();
    // Removes the members whose name memberName reduced to nothing.
    lists::Exec({QStringLiteral("DELETE FROM ") + work, QStringLiteral("WHERE (NUME='') OR (NUME IS NULL)")});

    TExportXLSModel x(m_routines);
    lists::OpenTemplate(x, model);
    step();
    sql::Query Sx;
    // ROLN goes out under the name ROL. The order keeps a household's members on adjacent rows,
    // which the blanking below depends on, and sorts them by relation code.
    Sx.SQL << QStringLiteral("SELECT IDID, LOCALIT, VOLUM, POZ, ROLN AS ROL, NUME1, CNP1, NUME, COD, GRAD")
           << QStringLiteral("FROM ") + work << QStringLiteral("ORDER BY LOCALIT, VOLUM, POZ, COD");
    Sx.Open();
    step();
    Sx.First();
    x.FillFromDataSet(Sx);
    // Taken before Close, since the row loop below needs the count.
    const int n = Sx.RecordCount();
    Sx.Close();
    step();
    // Roll and holder are shown once per run of rows with the same holder's name.
    QString last = QStringLiteral("??");
    // Data start in sheet row 5, so 3 records fill rows 5 to 7, and with no records the loop does
    // not run. The variable keeps the text itself, not the cell: with holders A, A, A, B the
    // second and third rows are blanked, although the cell above the third is already empty.
    for (int r = 5; r <= n + 4; ++r) {
        const QString holder = x.XCell.cellText(r, 2);
        if (holder == last) {
            x.XCell.setEmpty(r, 1);
            x.XCell.setEmpty(r, 2);
        } else {
            last = holder;
        }
    }
    step();
    TContor::Instance().Stop();
    x.SaveReport(OpenReport);
    OutputFile = x.OutputFile;
}

// Counts in two stages: members per household into the work table, then households per member
// count. Households of 2, 2 and 4 members in one locality give two rows: size 2 with 2 households
// and size 4 with 1. The inner join leaves out a household with no member row for the year.
void TEviPop::FamilySizeReport()
{
    const QString data = m_routines.DataDir;
    lists::RunFiles files(m_routines);
    const QString model = files.Template(QStringLiteral("NrMem"), QStringLiteral("Model"), QStringLiteral("NrMem"));
    TContor::LetRun();
    const QString work = sql::quotedTable(files.Temp(QStringLiteral("NM"), QStringLiteral(".dbf")));
    lists::Exec({QStringLiteral("CREATE TABLE ") + work, QStringLiteral("(LOCALIT CHAR(40), IDID DECIMAL(10,0), NRM DECIMAL(6,0) )")});
    // The column list names IDID first, unlike the table, and must match the order of the SELECT.
    lists::Exec({QStringLiteral("INSERT INTO ") + work, QStringLiteral("(IDID, LOCALIT, NRM)"),
          QStringLiteral("SELECT A.IDID, B.LOCALIT, COUNT(C.IDID)"),
          QStringLiteral("FROM ") + lists::DataTable(data, "Identificare") + QStringLiteral(" A"),
          QStringLiteral("JOIN ") + lists::DataTable(data, "Volume") + QStringLiteral(" B"), QStringLiteral("ON A.IDVOL=B.IDVOL"),
          QStringLiteral("JOIN ") + lists::DataTable(data, "Cap1") + QStringLiteral(" C"), QStringLiteral("ON A.IDID=C.IDID"),
          QStringLiteral("WHERE C.ANUL=?"), QStringLiteral("AND B.TIPRA=1"), QStringLiteral("GROUP BY A.IDID, B.LOCALIT")},
         {Year.toInt()});
    sql::Query Sx;
    Sx.SQL << QStringLiteral("SELECT LOCALIT, NRM, COUNT(IDID) AS NRFAM FROM ") + work
           << QStringLiteral("GROUP BY LOCALIT, NRM") << QStringLiteral("ORDER BY LOCALIT, NRM");
    Sx.Open();
    TExportXLSModel x(m_routines);
    lists::OpenTemplate(x, model);
    x.ReplaceText(QStringLiteral("#ANULX"), QStringLiteral("anul ") + Year);
    Sx.First();
    x.FillFromDataSet(Sx);
    Sx.Close();
    TContor::LetRun();
    x.SaveReport(OpenReport);
    OutputFile = x.OutputFile;
}

// Lists households, not persons: each line carries NRP, the number of the household's members born
// from DateFrom to DateTo, both days included.
void TEviPop::PersonsByAgeReport(bool IncludeDeceased, const QDate& DateFrom, const QDate& DateTo)
{
    const QString data = m_routines.DataDir;
    // An edited template in the program folder is used as it stands; an outdated copy is refreshed.
    const QString model = m_routines.ProgDir + QStringLiteral("/ListaPers.xlsx");
    lists::CarriedTemplate(QStringLiteral("ListaPers"), QStringLiteral("Model"), model);
    TContor::LetRun();
    sql::Query Sx;
    Sx.SQL << QStringLiteral("SELECT I.POZ, I.NUME1, I.ROL, V.LOCALIT, V.VOLUM, Count(*) AS NRP")
           << QStringLiteral("FROM ") + lists::DataTable(data, "Identificare") + QStringLiteral(" I")
           << QStringLiteral("JOIN ") + lists::DataTable(data, "Volume") + QStringLiteral(" V")
           << QStringLiteral("      ON I.IDVOL=V.IDVOL")
           << QStringLiteral("JOIN ") + lists::DataTable(data, "CAP1") + QStringLiteral(" C")
           << QStringLiteral("      ON I.IDID=C.IDID") << QStringLiteral("WHERE V.TIPRA=1 AND I.ANULAT<>?")
           << QStringLiteral("AND C.ANUL=?");
    // Values are bound by position, so each must be appended in the order its ? enters the text:
    // "DA", the year, the optional "DA", then the two dates.
    Sx.Params << QStringLiteral("DA") << Year.toInt();
    // The condition and its value are added together and before the dates; adding only one of them
    // would shift the later values.
    if (!IncludeDeceased) {
        Sx.SQL << QStringLiteral("AND C.DECEDAT<>?");
        Sx.Params << QStringLiteral("DA");
    }
    // Bound dates compare as dates.
    Sx.SQL << QStringLiteral("AND %1>=? AND %1<=?").arg(lists::BirthDateOf("C"))
           << QStringLiteral("GROUP BY I.POZ, I.NUME1, I.ROL, V.LOCALIT, V.VOLUM")
           << QStringLiteral("ORDER BY V.LOCALIT, I.ROL");
    Sx.Params << DateFrom << DateTo;
    Sx.Open();
    TContor::LetRun();
    TExportXLSModel x(m_routines);
    lists::OpenTemplate(x, model);
    const QString format = QStringLiteral("dd.MM.yyyy");
    x.ReplaceText(QStringLiteral("#NASCUTE"), QStringLiteral("nascute in perioada ") + DateFrom.toString(format) +
                                                  QStringLiteral(" - ") + DateTo.toString(format));
    Sx.First();
    x.FillFromDataSet(Sx);
    Sx.Close();
    TContor::LetRun();
    x.SaveReport(OpenReport);
    OutputFile = x.OutputFile;
}
