/*
 * Appends a household's identification, members, owned land and parcels to Values, each part with
 * a fixed number of cells whatever the tables hold. Slots are filled by position, so the functions
 * have to run in page order: Identification, Members, LandOwned, Parcels. Short lists are padded;
 * surplus rows show in the count Members returns and in the work table Parcels hands back. The
 * queries passed in are closed before they get new SQL, so a result the caller still had open in
 * them is lost.
 */
#include "documents/registerbook/pagehousehold.h"
#include "platform/ui/progresswindow.h"
#include "documents/registerbook/pagefiller.h"

#include "core/constants.h"
#include "core/routines.h"
#include "platform/sql/sql.h"

#include <QFile>

#include <cmath>

namespace registerpage {

namespace {
const QString kBlank = QStringLiteral(" ");
const QString kDash = QStringLiteral("-");
constexpr int kMemberRows = 20;
constexpr int kParcelRows = 22;

QString tableOf(const QString& DataDir, const char* name)
{
    return sql::quotedTable(DataDir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".dbf"));
}
} // namespace

// Appends 62 values, the count kChapters gives the first part: 23 up to the first two holding
// boxes, then 30 texts and 9 more boxes. Household has to stand on the right row already, as
// nothing here opens or moves it.
void Identification(QStringList& Values, const sql::Query& Household, const QString& County,
                    const QString& Commune, const QString& Year)
{
    const auto text = [&Household](const char* column) {
        return PageText(Household.AsString(QLatin1String(column)));
    };
    const auto texts = [&](std::initializer_list<const char*> columns) {
        for (const char* c : columns)
            Values << text(c);
    };
    Values << PageText(County) << PageText(Commune);
    const auto number = [&Household](const char* column) {
        return QString::number(Household.AsInteger(QLatin1String(column)));
    };
    Values << text("LOCALIT") << text("SIRUTA") << number("TIPRA") << number("VOLUM");
    // Padded to at least three digits: 7 prints as 007, while 1234 stays as it is.
    QString position = number("POZ");
    while (position.size() < 3)
        position.prepend(QLatin1Char('0'));
    if (QString::number(Household.AsInteger(QStringLiteral("ANULIN"))) == Year)
        position += QStringLiteral(" - Pozitie noua");
    Values << PageText(position);
    const QString roll = Household.AsString(QStringLiteral("ROL")).trimmed();
    // A blank roll number and a stored "0" both count as none and print as a dotted line.
    Values << (roll.isEmpty() || roll == QLatin1String("0") ? QStringLiteral(".........") : PageText(roll));
    texts({"STRADA1", "NR1", "BLOC1", "SCARA1", "ETAJ1", "APART1", "CODEXPL1", "NUI1", "CNP1"});
    // The whole address is one slot, and its labels stay even where a column is empty.
    Values << QStringLiteral("str.") + text("STRADA2") + QStringLiteral(" nr.") + text("NR2") +
                  QStringLiteral(" bl.") + text("BLOC2") + QStringLiteral(" sc.") + text("SCARA2") +
                  QStringLiteral(" et.") + text("ETAJ2") + QStringLiteral(" ap.") + text("APART2") +
                  QStringLiteral(" SIRUTA ") + text("SIRUTA2");
    texts({"JUD2", "LOC2", "SIRUTA2"});
    bool ok = false;
    int holding = Household.FieldByName(QStringLiteral("TIPEXPLOAT")).toInt(&ok);
    // A type that is no number becomes 0, which matches none of the codes 1 to 11 and so ticks no
    // box.
    if (!ok)
        holding = 0;
    Values << (holding == 1 ? QStringLiteral("X") : kBlank) << (holding == 2 ? QStringLiteral("X") : kBlank);
    texts({"NUME3", "JUD3", "LOC3", "SIRUTA3", "STRADA3", "NR3", "BLOC3", "SCARA3", "ETAJ3", "APART3",
           "NUMER", "LOCR", "SIRUTAR", "STRADAR", "NRR", "BLOCR", "SCARAR", "ETAJR", "APARTR",
           "NUME4", "LOC4", "STRADA4", "NR4", "BLOC4", "SCARA4", "ETAJ4", "APART4", "CODEXPL4", "NUIR", "CUIR"});
    for (int code = 3; code <= 11; ++code)
        Values << (holding == code ? QStringLiteral("X") : QStringLiteral("  "));
}

QString MemberAreas(const sql::Query& Member)
{
    QString text;
    for (int i = 1; i <= 11; ++i) {
        const double area = Member.AsFloat(QStringLiteral("SUP%1").arg(i));
        if (area <= 0)
            continue;
        const bool ares = i == 6, metres = i == 9;
        text += QStringLiteral(", ") + QString::number(area, 'f', ares || metres ? 2 : 4) +
                (ares ? QStringLiteral(" ari ") : metres ? QStringLiteral(" mp ") : QStringLiteral(" ha ")) +
                LandCategoryShortNames[i];
    }
    return text.isEmpty() ? kDash : text.mid(2);
}

// Prints the first 20 persons in RAND order and fills the rows left with dashes, 100 cells in all.
// The count returned stops at 21: k is raised before the test, so 21 says that there are more than
// 20 members, not how many. With Persons false no record is printed, all rows get dashes and 0 is
// returned.
int Members(QStringList& Values, sql::Query& Sx, const QString& DataDir, const QString& Idid,
            const QString& Year, bool Persons)
{
    Sx.Close();
    Sx.SQL = {QStringLiteral("SELECT * FROM ") + tableOf(DataDir, "Cap1"),
              QStringLiteral("WHERE IDID=? AND ANUL=?"), QStringLiteral("ORDER BY RAND")};
    Sx.Params = {Idid.toLongLong(), Year.toInt()};
    Sx.Open();
    TContor::LetRun();
    Sx.First();
    int k = 0;
    while (Persons && !Sx.Eof()) {
        if (++k > kMemberRows)
            break;
        QString name = Sx.AsString(QStringLiteral("NUME")) + QLatin1Char(' ');
        const QString initial = Sx.AsString(QStringLiteral("INIT"));
        if (!initial.isEmpty())
            name += initial.left(1) + QStringLiteral(". ");
        name += Sx.AsString(QStringLiteral("PRENUME"));
        const QString code = Sx.AsString(QStringLiteral("COD"));
        Values << PageText(name) << PageText(Sx.AsString(QStringLiteral("CNP")))
               << (code.trimmed() == QLatin1String("1")
                       ? QStringLiteral("Cap gospodarie/Cap exploatatie agricola fara personalitate juridica")
                       : PageText(Sx.AsString(QStringLiteral("DENUM"))))
               << PageText(code) << PageText(MemberAreas(Sx));
        Sx.Next();
    }
    Sx.Close();
    for (int r = k + 1; r <= kMemberRows; ++r)
        for (int i = 0; i < 5; ++i)
            Values << kDash;
    return k;
}

// 18 rows x 5 years x 3 areas of two cells each make the 540 slots of Cap.2a).
void LandOwned(QStringList& Values, sql::Query& Sy, const QString& DataDir, const QString& Idid)
{
    YearlyGrid(Values, Sy, DataDir + QStringLiteral("/Cap2a.dbf"), Idid, 18,
               {{QStringLiteral("TOT"), CellRule::HectaresAres},
                {QStringLiteral("LOC"), CellRule::HectaresAres},
                {QStringLiteral("ALTE"), CellRule::HectaresAres}});
}

// "Act", "12" and 4 May 2001 give "Act nr.12/04.05.2001". A date up to and including 18 March 1908
// counts as no date and is left out. With nothing to print the result is one blank, not an empty
// text.
QString DeedText(const QString& Act, const QString& Number, const QDate& Issued)
{
    QString text = Act.trimmed();
    if (!Number.trimmed().isEmpty())
        text += QStringLiteral(" nr.") + Number.trimmed();
    if (Issued.isValid() && Issued > QDate(1908, 3, 18))
        text += QLatin1Char('/') + Issued.toString(QStringLiteral("dd.MM.yyyy"));
    return text.isEmpty() ? kBlank : text;
}

QString LocationText(const QString& Tarla, const QString& Parcel)
{
    QString text;
    if (!Tarla.trimmed().isEmpty())
        text = QStringLiteral("T.") + Tarla.trimmed();
    if (!Parcel.trimmed().isEmpty())
        text += QStringLiteral(" P.") + Parcel.trimmed();
    return text.isEmpty() ? kBlank : text;
}

QString CategoryText(int Code)
{
    // CodeList gives "" for a code it does not hold. The whole name: the page's box wraps it.
    return LandCategoryNames[Code];
}

// Copies the parcels into WorkTable as numbered page rows with a header row before each year, then
// prints rows 1 to 22 from there. It takes two queries, as Sx inserts while Sy is still walking
// through Cap2b. Two years of 12 parcels make 26 rows: the headers are 1 and 14, and rows 23 to 26
// stay in the table, whose path is returned. With 22 rows or fewer the table is dropped and the
// result is empty. WorkTable must not exist beforehand, since CREATE TABLE makes it.
QString Parcels(QStringList& Values, sql::Query& Sx, sql::Query& Sy, const QString& DataDir,
                const QString& Idid, const QString& WorkTable)
{
    Sy.Close();
    Sy.SQL = {QStringLiteral("SELECT * FROM ") + tableOf(DataDir, "Cap2b"), QStringLiteral("WHERE IDID=?"),
              QStringLiteral("ORDER BY ANUL, RAND")};
    Sy.Params = {Idid.toLongLong()};
    Sy.Open();
    TContor::LetRun();
    const QString work = sql::quotedTable(WorkTable);
    Sx.Close();
    Sx.SQL = {QStringLiteral("CREATE TABLE ") + work,
              QStringLiteral("(NRCRT DECIMAL(6,0), TARLA CHAR(40),  RAND CHAR(4),     BHI DECIMAL(6,0),  BAI DECIMAL(6,2),"),
              // As wide as the texts the register stores, so nothing is cut on the page: the
              // location is "T." + 16 + " P." + 32 characters, the cadastral number 30.
              QStringLiteral("BHE DECIMAL(6,0), BAE DECIMAL(6,2), NRTARLA CHAR(60),"),
              QStringLiteral("NRCAD CHAR(30),   CATEG CHAR(60),   BLOCF CHAR(20),  MENTIUNI CHAR(100), TITULARI CHAR(240) )")};
    Sx.Params.clear();
    Sx.ExecSQL();
    TContor::LetRun();
    Sy.First();
    int n = 0, k = 0;
    QString previousYear;
    while (!Sy.Eof()) {
        const QString year = QString::number(Sy.AsInteger(QStringLiteral("ANUL")));
        // This relies on the records coming in ANUL order. previousYear starts empty, so the first
        // record gets a header too.
        if (year != previousYear) {
            previousYear = year;
            ++n;
            // Plain in the work table: the page prints it in bold, the annex as it is.
            const QString header = QStringLiteral("ANUL ") + year;
            Sx.SQL = {QStringLiteral("INSERT INTO ") + work, QStringLiteral("(NRCRT, TARLA)"),
                      QStringLiteral("VALUES (?, ?)")};
            Sx.Params = {n, header};
            Sx.ExecSQL();
            k = 0;
        }
        // n numbers all rows of the work table, headers included, and sets the print order; k
        // numbers the parcels within their year.
        ++n;
        ++k;
        const double in = Sy.AsFloat(QStringLiteral("SUPIN")), ex = Sy.AsFloat(QStringLiteral("SUPEX"));
        const double hi = std::trunc(in / 10000), he = std::trunc(ex / 10000);
        Sx.SQL = {QStringLiteral("INSERT INTO ") + work,
                  QStringLiteral("(NRCRT, TARLA, RAND, BHI, BAI, BHE, BAE, NRTARLA,"),
                  QStringLiteral("NRCAD, CATEG, BLOCF, MENTIUNI, TITULARI)"),
                  QStringLiteral("VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")};
        // The columns hold every stored text whole; the cut only guards a wider column of an
        // upgraded table.
        const auto fit = [](const QString& text, int width) { return text.left(width); };
        Sx.Params = {n,
                     fit(Sy.AsString(QStringLiteral("TARLA")), 40),
                     QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0')),
                     hi,
                     (in - hi * 10000) / 100,
                     he,
                     (ex - he * 10000) / 100,
                     fit(LocationText(Sy.AsString(QStringLiteral("NRTARLA")), Sy.AsString(QStringLiteral("NRPARC"))), 60),
                     fit(Sy.AsString(QStringLiteral("NRCAD")), 30),
                     CategoryText(int(Sy.AsInteger(QStringLiteral("CATEG")))),
                     fit(Sy.AsString(QStringLiteral("BLOCF")), 20),
                     fit(DeedText(Sy.AsString(QStringLiteral("ACT")), Sy.AsString(QStringLiteral("NRACT")),
                                  Sy.AsDate(QStringLiteral("DATAELIB"))), 100),
                     fit(Sy.AsString(QStringLiteral("TITULARI")), 240)};
        Sx.ExecSQL();
        TContor::LetRun();
        Sy.Next();
    }
    Sy.Close();
    Sx.SQL.clear();
    Sx.Params.clear();

    Sy.SQL = {QStringLiteral("SELECT * FROM ") + work, QStringLiteral("ORDER BY NRCRT")};
    Sy.Params.clear();
    Sy.Open();
    Sy.First();
    int rows = 0;
    while (!Sy.Eof() && Sy.AsInteger(QStringLiteral("NRCRT")) <= kParcelRows) {
        // Headers are inserted without RAND, while a parcel has at least two digits there, so the
        // empty column tells them apart.
        const bool header = Sy.AsString(QStringLiteral("RAND")).isEmpty();
        const QString tarla = Sy.AsString(QStringLiteral("TARLA"));
        Values << (header ? BoldPageText(tarla) : PageText(tarla)) << PageText(Sy.AsString(QStringLiteral("RAND")));
        const auto number = [&Sy](const char* column, const char* format) {
            return TForm1Routines::FormatNonZero(kBlank, QLatin1String(format), Sy.AsFloat(QLatin1String(column)));
        };
        Values << number("BHI", "0") << number("BAI", "0.00") << number("BHE", "0") << number("BAE", "0.00");
        for (const char* c : {"NRTARLA", "NRCAD", "CATEG", "BLOCF", "MENTIUNI", "TITULARI"})
            Values << PageText(Sy.AsString(QLatin1String(c)));
        ++rows;
        Sy.Next();
    }
    Sy.Close();
    // Padding to 22 rows of 12 cells keeps the 264 slots of Cap.2b) filled, also for a household
    // without parcels.
    for (int r = rows + 1; r <= kParcelRows; ++r)
        for (int i = 0; i < 12; ++i)
            Values << kBlank;
    if (n <= kParcelRows) {
        TForm1Routines::DropWorkTable(WorkTable);
        return {};
    }
    // Takes the printed rows out, so that the table holds just the surplus. The 23 is kParcelRows
    // + 1 and has to change with it.
    Sy.SQL = {QStringLiteral("DELETE FROM ") + work, QStringLiteral("WHERE NRCRT<23")};
    Sy.ExecSQL();
    Sy.SQL.clear();
    TContor::LetRun();
    return WorkTable;
}

} // namespace registerpage
