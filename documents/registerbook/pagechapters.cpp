/*
 * Reads a household's register chapters and appends them to one flat list of page texts. Every
 * function adds a fixed number of values however many records exist, padding with dashes, so the
 * positions of later values do not shift. The record chapters are described by a static table of
 * cell functions, and one routine runs that table against an open query. What does not fit on the
 * page goes elsewhere: contracts into an annex table through a second query, buildings into an
 * annex workbook. The callers supply the functions that name those annexes.
 */
#include "documents/registerbook/pagechapters.h"
#include "platform/ui/progresswindow.h"
#include "documents/registerbook/pagefiller.h"

#include "core/constants.h"
#include "core/routines.h"
#include "core/templates/workbookexport.h"
#include "platform/sql/sql.h"

#include <QDate>
#include <QFile>

// The annex template lives in a static library's resources, kept only when referenced.
static void initBuildingAnnexTemplate()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, which is why this small function stands
    // outside registerpage.
    Q_INIT_RESOURCE(alonja11);
}

namespace registerpage {

namespace {
const QString kBlank = QStringLiteral(" ");
const QString kDash = QStringLiteral("-");

QString tableOf(const QString& DataDir, const char* name)
{
    return sql::quotedTable(DataDir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".dbf"));
}

// Day zero is an empty date: it prints as empty text, never as 30.12.1899.
QString dateText(const QDate& d)
{
    return d.isValid() && d > QDate(1899, 12, 30) ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// The cell keeps a view of the column name, not a copy, so the name must be a string literal or
// live as long as the cell. The same holds for the other cell makers here.
RecordCell text(const char* column)
{
    return [c = QLatin1String(column)](const sql::Query& q) { return PageText(q.AsString(c)); };
}
RecordCell date(const char* column)
{
    return [c = QLatin1String(column)](const sql::Query& q) { return dateText(q.AsDate(c)); };
}
bool emptyText(const sql::Query& q, const char* column)
{
    return q.AsString(QLatin1String(column)).trimmed().isEmpty();
}
// Cell stands for "-" when Key is empty after trimming.
RecordCell unlessEmpty(const char* key, RecordCell cell)
{
    // Used for values that mean nothing without their key, such as the date of a certificate that
    // has no number.
    return [key, cell](const sql::Query& q) { return emptyText(q, key) ? kDash : cell(q); };
}
RecordCell trimmedOrDash(const char* column)
{
    return [c = QLatin1String(column)](const sql::Query& q) {
        const QString t = q.AsString(c).trimmed();
        return t.isEmpty() ? kDash : PageText(t);
    };
}
RecordCell hectares(std::vector<const char*> columns)
{
    // Adds the listed columns of one record and prints four decimals; 0.5 and 0.25 make three
    // quarters of a hectare in a single cell.
    return [columns](const sql::Query& q) {
        double sum = 0;
        for (const char* c : columns)
            sum += q.AsFloat(QLatin1String(c));
        return TForm1Routines::FormatFloat(QStringLiteral("0.0000"), sum);
    };
}
RecordCell amount(const char* column)
{
    return [c = QLatin1String(column)](const sql::Query& q) {
        // A missing amount prints as empty text, while a stored zero prints as 0.
        return q.IsNull(c) ? QString() : GeneralNumber(q.AsFloat(c));
    };
}
RecordCell category()
{
    return [](const sql::Query& q) { return PageText(CategoryName(q.AsInteger(QStringLiteral("CATEG")))); };
}

// Eight cells, and a ninth for the rent when lease is true. Their order is the order of the values
// on the page.
std::vector<RecordCell> contractCells(bool lease)
{
    std::vector<RecordCell> cells = {text("NUME"), text("NRCON"), date("DATACON"), date("PER0"), date("PER1"),
                                     hectares({"SUPDATA", "SUPPRIM"}), category(), text("BLOCF")};
    if (lease)
        cells.push_back(amount("REDEVENTA"));
    return cells;
}
} // namespace

QString CategoryName(qlonglong Code)
{
    // The range is tested before the code is narrowed to int and used as an index, so 0, 12 or a
    // huge value gives empty text.
    return Code >= 1 && Code <= 11 ? LandCategoryNames[int(Code)] : QString();
}

// Prints up to ten decimals and drops trailing zeros, so a whole number shows no decimal part.
QString GeneralNumber(double Value)
{
    return TForm1Routines::FormatFloat(QStringLiteral("0.##########"), Value);
}

const std::vector<RecordChapter>& RecordChapters()
{
    // Built on the first call and kept for the program's life. Positions matter: Contracts takes
    // entries 3 and 4 by index, so a new chapter belongs at the end.
    static const std::vector<RecordChapter> chapters = {
        {"Cap.12...", "Cap12", "ID12",
         {text("AVIZNR"), date("AVIZDATA"), text("PROD1"), text("PROD2"), text("PROD3"), text("PROD4"),
          trimmedOrDash("ATESTNR"), unlessEmpty("ATESTNR", date("ATESTDATA")), trimmedOrDash("CARSERIA"),
          unlessEmpty("CARSERIA", text("CARNR")), unlessEmpty("CARSERIA", date("CARDATA"))}},
        {"Cap.13...", "Cap13", "ID13",
         {text("NUMED"), date("DATAD"), text("NUMES"), text("LOCS"), text("STRNR"), text("NRINREG"),
          date("DATAINREG"), text("SPN")}},
        {"Cap.14...", "Cap14", "ID14",
         {text("NRO"), date("DATAO"), hectares({"SUPRAF"}), text("CARTE"), text("NRAVIZ"),
          unlessEmpty("NRAVIZ", date("DATAAVIZ")), text("NRADEV"), unlessEmpty("NRADEV", date("DATAADEV")),
          text("NUMEC"), amount("PRET")}},
        {"Cap.15 a)...", "Cap15A", "ID15A", contractCells(true)},
        {"Cap.15 b)...", "Cap15B", "ID15B", contractCells(false)},
    };
    return chapters;
}

// The caption must match exactly. The pointer refers to the static list and stays valid; nullptr
// means the caption is not a record chapter.
const RecordChapter* RecordChapterOf(const QString& Caption)
{
    for (const RecordChapter& c : RecordChapters())
        if (Caption == QLatin1String(c.Caption))
            return &c;
    return nullptr;
}

// Without Past the reading stops at kListRows, and the result is at most that number. With Past
// the rest is read too and the result is the full count. Sy is closed on return.
int AppendRecordChapter(QStringList& Values, sql::Query& Sy, const QString& DataDir, const QString& Idid,
                        const RecordChapter& Chapter, const std::function<void(const sql::Query&, int)>& Past)
{
    Sy.Close();
    // The table name and the sort column cannot be bound as parameters; the sort column comes from
    // the static chapter table, and the household number is bound.
    Sy.SQL = {QStringLiteral("SELECT * FROM ") + tableOf(DataDir, Chapter.File), QStringLiteral("WHERE IDID=?"),
              QStringLiteral("ORDER BY ") + QLatin1String(Chapter.Order)};
    Sy.Params = {Idid.toLongLong()};
    Sy.Open();
    TContor::LetRun();
    int n = 0;
    for (Sy.First(); !Sy.Eof() && (n < kListRows || Past); Sy.Next()) {
        ++n;
        if (n <= kListRows) {
            for (const RecordCell& cell : Chapter.Cells)
                Values << cell(Sy);
        } else {
            // n keeps counting across the page limit, so the first record handed over has number
            // kListRows + 1.
            Past(Sy, n);
        }
        TContor::LetRun();
    }
    Sy.Close();
    // Fills the unused rows with one dash per cell. With kListRows records or more the loop does
    // not run.
    for (int r = n; r < kListRows; ++r)
        for (size_t i = 0; i < Chapter.Cells.size(); ++i)
            Values << kDash;
    return n;
}

// Sx and Sy must be two different queries, because Sx writes annex rows while Sy is still walking
// the chapter. The result is the annex table's name, empty when all contracts fit or no table
// could be had.
QString Contracts(QStringList& Values, sql::Query& Sx, sql::Query& Sy, const QString& DataDir,
                  const QString& Idid, bool Lease, const std::function<QString()>& NewTable, int* LeftOut)
{
    const RecordChapter& chapter = RecordChapters()[Lease ? 3 : 4];
    QString annex;
    QString insert;
    bool noTable = false;
    if (LeftOut)
        *LeftOut = 0;
    const auto past = [&](const sql::Query& q, int n) {
        // The annex is asked for at the first contract beyond the page, so a household whose
        // contracts fit never creates one. noTable keeps a failed request from being repeated for
        // each further contract.
        if (insert.isEmpty() && !noTable) {
            annex = NewTable();
            noTable = annex.isEmpty();
        }
        if (noTable) {
            // No free temporary name: the page goes out without the annex, and the caller says so.
            if (LeftOut)
                ++*LeftOut;
            return;
        }
        // Done once per annex: a filled insert text is also the sign that the table has its extra
        // columns. NUME, NRCON and the other columns named in the INSERT must already exist in the
        // table from NewTable.
        if (insert.isEmpty()) {
            const QString table = sql::quotedTable(annex);
            Sx.Close();
            Sx.SQL = {QStringLiteral("ALTER TABLE ") + table,
                      QStringLiteral("ADD NRC DECIMAL(6,0), ADD SUPRAF DECIMAL(12,4), ADD CATEGS CHAR(60)")};
            // ALTER TABLE has no placeholders, so values left from an earlier statement have to
            // go.
            Sx.Params.clear();
            Sx.ExecSQL();
            TContor::LetRun();
            insert = QStringLiteral("INSERT INTO ") + table +
                     (Lease ? QStringLiteral(" (NRC, NUME, NRCON, DATACON, PER0, PER1, SUPRAF, CATEGS, BLOCF, REDEVENTA)"
                                             " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                            : QStringLiteral(" (NRC, NUME, NRCON, DATACON, PER0, PER1, SUPRAF, CATEGS, BLOCF)"
                                             " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        }
        // Bound values: a name with quotes is stored as typed, a missing rent stays empty.
        const auto day = [&q](const char* c) {
            // An empty date is stored as NULL, not as day zero.
            const QDate d = q.AsDate(QLatin1String(c));
            return d.isValid() && d > QDate(1899, 12, 30) ? QVariant(d) : QVariant();
        };
        Sx.SQL = {insert};
        Sx.Params = {n,
                     q.AsString(QStringLiteral("NUME")),
                     q.AsString(QStringLiteral("NRCON")),
                     day("DATACON"),
                     day("PER0"),
                     day("PER1"),
                     q.AsFloat(QStringLiteral("SUPDATA")) + q.AsFloat(QStringLiteral("SUPPRIM")),
                     CategoryName(q.AsInteger(QStringLiteral("CATEG"))),
                     q.AsString(QStringLiteral("BLOCF"))};
        // The lease statement has ten placeholders and the other nine, so the rent must be added
        // exactly when Lease is set.
        if (Lease)
            Sx.Params << (q.IsNull(QStringLiteral("REDEVENTA")) ? QVariant() : QVariant(q.AsFloat(QStringLiteral("REDEVENTA"))));
        Sx.ExecSQL();
    };
    AppendRecordChapter(Values, Sy, DataDir, Idid, chapter, past);
    // Leaves no annex statement or contract data behind in the caller's query.
    Sx.SQL.clear();
    Sx.Params.clear();
    return annex;
}

void Mentions(QStringList& Values, sql::Query& Sy, const QString& DataDir, const QString& Idid)
{
    Sy.Close();
    Sy.SQL = {QStringLiteral("SELECT RAND, OBS FROM ") + tableOf(DataDir, "Cap16"), QStringLiteral("WHERE IDID=?"),
              QStringLiteral("ORDER BY RAND")};
    Sy.Params = {Idid.toLongLong()};
    Sy.Open();
    TContor::LetRun();
    QString joined;
    // The pieces are joined in RAND order with nothing between them, so a text split over several
    // records reads on without a break.
    for (Sy.First(); !Sy.Eof(); Sy.Next())
        joined += Sy.AsString(QStringLiteral("OBS"));
    Sy.Close();
    joined.replace(QLatin1Char('~'), QLatin1Char(' '));
    // Adds exactly one value, a dash when there are no mentions.
    Values << (joined.isEmpty() ? kDash : PageText(joined));
}

// Returns the annex file's name, or empty text when all buildings fit on the page or the annex
// could not be made. The page values are filled in either case.
QString Buildings(QStringList& Values, sql::Query& Sy, const QString& DataDir, const QString& Idid,
                  TForm1Routines& Routines, const std::function<QString()>& AnnexFile)
{
    const qsizetype base = Values.size();
    // All slots are reserved as dashes first and then overwritten by index, so missing buildings
    // need no padding afterwards.
    for (int i = 0; i < kBuildingBlocks * kBuildingSlots; ++i)
        Values << kDash;
    Sy.Close();
    Sy.SQL = {QStringLiteral("SELECT * FROM ") + tableOf(DataDir, "Cap11"), QStringLiteral("WHERE IDID=?"),
              QStringLiteral("ORDER BY RAND")};
    Sy.Params = {Idid.toLongLong()};
    Sy.Open();
    TContor::LetRun();
    const auto column = [](const char* prefix, int year) { return QLatin1String(prefix) + QString::number(year); };
    Sy.First();
    // Stops with the cursor on the first building that did not fit; the annex loop below carries
    // on from there, so Sy must stay open and unmoved.
    for (int k = 0; k < kBuildingBlocks && !Sy.Eof(); ++k, Sy.Next()) {
        // A block is address, zone, then five areas, five types and five years, seventeen values
        // in that order.
        qsizetype at = base + qsizetype(k) * kBuildingSlots;
        Values[at++] = PageText(Sy.AsString(QStringLiteral("ADRESA")));
        Values[at++] = PageText(Sy.AsString(QStringLiteral("ZONA")));
        for (int y = 1; y <= 5; ++y)
            Values[at++] = TForm1Routines::FormatNonZero(kBlank, QStringLiteral("0.##"), Sy.AsFloat(column("SUPRAF", y)));
        for (int y = 1; y <= 5; ++y)
            Values[at++] = PageText(Sy.AsString(column("TIP", y)));
        for (int y = 1; y <= 5; ++y)
            Values[at++] = TForm1Routines::FormatNonZero(kBlank, QStringLiteral("0"), double(Sy.AsInteger(column("ANULT", y))));
        TContor::LetRun();
    }
    QString annex;
    const int count = Sy.RecordCount();
    if (count > kBuildingBlocks) {
        // Closes the query on every way out of this branch, including the early return and an
        // exception.
        struct Closing { sql::Query& q; ~Closing() { q.Close(); } } closing{Sy};
        annex = AnnexFile();
        initBuildingAnnexTemplate();
        TExportXLSModel x(Routines);
        if (annex.isEmpty() || !TForm1Routines::SaveResource(QStringLiteral("Alonja11"), QStringLiteral("MODEL"), annex)
            || !x.OpenTemplate(annex))
            return {};
        wb::Workbook& book = x.XCell;
        book.insertRowCopies(8, 3, 8, count - 8);
        // Each building takes three rows, areas, types and years, so the first starts at row 8 and
        // the second at row 11.
        for (int r = 8; !Sy.Eof(); r += 3, Sy.Next()) {
            const qlonglong rand = Sy.AsInteger(QStringLiteral("RAND"));
            book.setText(r, 1, Sy.AsString(QStringLiteral("ADRESA")));
            book.setText(r, 2, Sy.AsString(QStringLiteral("ZONA")));
            // Column 4 numbers the three rows in sequence: a RAND of 25 gives 25, 26 and 27.
            for (int i = 0; i < 3; ++i)
                book.setNumber(r + i, 4, double(rand + i));
            for (int y = 1; y <= 5; ++y) {
                // Years 1 to 5 go to columns 5 to 9.
                book.setNumber(r, 4 + y, Sy.AsFloat(column("SUPRAF", y)));
                book.setText(r + 1, 4 + y, Sy.AsString(column("TIP", y)));
                book.setNumber(r + 2, 4 + y, double(Sy.AsInteger(column("ANULT", y))));
            }
        }
        // Saved straight under the work file's name; the page's finishing step names the report.
        book.save(annex, true);
        book.close();
        // The book was closed directly and not through x, so the flag is brought in line by hand.
        x.Opened = false;
    }
    Sy.Close();
    return annex;
}

} // namespace registerpage
