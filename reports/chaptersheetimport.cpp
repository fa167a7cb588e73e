// TStatistica::ImportChapterSheets: the full chapter import, its identification and chapter phases.
#include "reports/chaptersheetimport.h"

#include "core/actionlog.h"
#include "core/constants.h"
#include "core/mainsession.h"
#include "platform/ui/messagewindow.h"
#include "core/registerreplace.h"
#include "core/templates/workbookreplace.h"
#include "platform/ui/progresswindow.h"
#include "core/routines.h"
#include "core/settings.h"
#include "platform/dbf/cp1250.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/sql.h"
#include "platform/workbook/sheetsource.h"
#include "reports/nationalregister/exportrun.h"

#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QProgressBar>
#include <QLabel>
#include <QSet>

#include <algorithm>

namespace chaptersheets {

// A text that wb::scaledDecimal refuses counts as 0, so a caller cannot tell an unreadable cell
// from a written zero. Use wb::scaledDecimal itself where that difference matters.
qint64 Scaled(const QString& Text, int Decimals)
{
    qint64 value = 0;
    return wb::scaledDecimal(Text, Decimals, value) ? value : 0;
}

// Accepts an optional sign and 1 to 15 digits after trimming, nothing else: "+12" gives 12, while
// "12.5", "-" and "" are refused. The cap of 15 digits keeps the conversion inside qint64, so it
// needs no overflow check. Value is written only on success.
bool Whole(const QString& Text, qint64& Value)
{
    const QString t = Text.trimmed();
    int i = 0;
    if (i < t.size() && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+')))
        ++i;
    if (i == t.size() || t.size() - i > 15)
        return false;
    for (int k = i; k < t.size(); ++k)
        if (t.at(k).unicode() < '0' || t.at(k).unicode() > '9')
            return false;
    Value = t.toLongLong();
    return true;
}

// The fallback covers every text Whole refuses, empty ones included. The range is not checked
// here, so callers that write to narrow columns test it themselves.
qint64 WholeOr(const QString& Text, qint64 Fallback)
{
    qint64 v = 0;
    return Whole(Text, v) ? v : Fallback;
}

// Only the letters a-z change case: Romanian letters stay as the sheet wrote them.
QString ShiftAZ(const QString& Text, char16_t From, char16_t To)
{
    // Works by code distance: with From 'a' and To 'A', 'c' is 99 - 97 + 65 = 67, which is 'C'.
    // From and To must each be the first letter of a run of 26.
    QString s = Text;
    for (QChar& c : s)
        if (c.unicode() >= From && c.unicode() <= From + 25)
            c = QChar(c.unicode() - From + To);
    return s;
}

QString UpperAZ(const QString& Text)
{
    return ShiftAZ(Text, u'a', u'A');
}

QString LowerAZ(const QString& Text)
{
    return ShiftAZ(Text, u'A', u'a');
}

// Day and month may have one or two digits: "5.3.2019" becomes "05.03.2019". An empty or
// impossible date such as "31.2.2019" becomes "31.12.1899". The result is therefore always a valid
// date in dd.MM.yyyy form, which listPhase relies on when it parses the text again.
QString DateOr18991231(const QString& Text)
{
    const QDate d = QDate::fromString(Text.trimmed(), QStringLiteral("d.M.yyyy"));
    return (d.isValid() ? d : QDate(1899, 12, 31)).toString(QStringLiteral("dd.MM.yyyy"));
}

// "Morii" and "12" give "str.Morii nr.12"; without a street the result is just "nr.12". The number
// is not tested, so an empty one leaves "nr." alone.
QString BuildingAddress(const QString& Street, const QString& Number)
{
    QString a;
    if (!Street.isEmpty())
        a = QStringLiteral("str.") + Street + QLatin1Char(' ');
    return a + QStringLiteral("nr.") + Number;
}

// A text of 250 characters gives pieces of 120, 120 and 10. An empty text gives no piece at all,
// which mentions() uses to pass over rows with nothing to store.
QStringList MentionPieces(const QString& Text)
{
    QStringList pieces;
    for (qsizetype i = 0; i < Text.size(); i += 120)
        pieces << Text.mid(i, 120);
    return pieces;
}

// The result is the 1-based place in LandCategoryShortNames. The match is exact apart from the
// case of A-Z, with no trimming here, and a text found nowhere counts as category 1 instead of
// causing the row to be skipped.
int LandCategory(const QString& Text)
{
    const QString t = LowerAZ(Text);
    for (int k = 1; k <= LandCategoryShortNames.count(); ++k)
        if (LandCategoryShortNames[k] == t)
            return k;
    return 1;
}

// The order is part of the logic. Run passes the place in this list to cellPhase() and
// listPhase(), which choose the layout by number, and treats the last entry as the mentions.
// Adding, removing or moving an entry means renumbering those cases too.
const std::vector<SetFile>& Files()
{
    static const std::vector<SetFile> files{
        {"Cap1.xls", "Cap1.dbf", "Import Cap1.dbf"},
        {"Cap2.xls", "Cap2a.dbf", "Import Cap2a.dbf..."},
        {"Cap2b.xls", "Cap2b.dbf", "Import Cap2b.dbf..."},
        {"Cap3.xls", "Cap3.dbf", "Import Cap3.dbf..."},
        {"Cap4.xls", "Cap4a.dbf", "Import Cap4a.dbf..."},
        {"Cap4C.xls", "Cap4c.dbf", "Import Cap4c.dbf..."},
        {"Cap5.xls", "Cap5a.dbf", "Import Cap5A.dbf..."},
        {"Cap5B.xls", "Cap5b.dbf", "Import Cap5B.dbf..."},
        {"Cap7.xls", "Cap7.dbf", "Import Cap7.dbf..."},
        {"Cap8.xls", "Cap8.dbf", "Import Cap8.dbf..."},
        {"Cap9.xls", "Cap9.dbf", "Import Cap9.dbf..."},
        {"Cap11.xls", "Cap11.dbf", "Import Cap11.dbf..."},
        {"Mentiuni.xls", "Cap16.dbf", "Import Cap16.dbf..."},
    };
    return files;
}

QString FindSetFile(const QString& Folder, const QString& Name, const QString& ChosenSuffix)
{
    // Only the base name of the listed file counts; its extension is replaced by the candidates in
    // turn. With a chosen "xlsx", "Cap1.xls" is looked for as Cap1.xlsx, then Cap1.xls, so a
    // folder holding both formats yields the one the operator picked. An empty result means none
    // was found.
    const QString base = QFileInfo(Name).completeBaseName();
    const QStringList entries = QDir(Folder).entryList(QDir::Files);
    QStringList suffixes;
    if (!ChosenSuffix.isEmpty())
        suffixes << ChosenSuffix;
    suffixes << QStringLiteral("xls") << QStringLiteral("xlsx");
    for (const QString& suffix : suffixes)
        for (const QString& e : entries)
            if (e.compare(base + QLatin1Char('.') + suffix, Qt::CaseInsensitive) == 0)
                return QDir(Folder).filePath(e);
    return {};
}

void SkippedRows::Add(const QString& File)
{
    // A plain search is enough for the few files of a set, and appending new names keeps the
    // report in the order in which files first had a skipped row.
    for (auto& [name, count] : m_files)
        if (name == File) {
            ++count;
            return;
        }
    m_files.emplace_back(File, 1);
}

int SkippedRows::Total() const
{
    int total = 0;
    for (const auto& f : m_files)
        total += f.second;
    return total;
}

QString SkippedRows::Text() const
{
    // Lines are separated by a carriage return, as in the message texts this is joined to, and
    // take the singular for one row: "Cap1.xls: 1 rand", "Cap3.xls: 4 randuri".
    QStringList lines;
    for (const auto& [name, count] : m_files)
        lines << name + QStringLiteral(": ") + QString::number(count)
                     + (count == 1 ? QStringLiteral(" rand") : QStringLiteral(" randuri"));
    return lines.join(QLatin1Char('\r'));
}

} // namespace chaptersheets


// ---------------------------------------------------------------------------------------------

namespace chaptersheets {
namespace {

// Longest text a cell gives the row buffer.
constexpr int kCellWidth = 254;

// Removes spaces only; tabs and other white space at the end stay.
QString rightTrimmed(QString s)
{
    while (!s.isEmpty() && s.back() == QLatin1Char(' '))
        s.chop(1);
    return s;
}

// A text as a CHAR column of Width holds it: cut to the width (the other program's engine cut
// too), characters Windows-1250 cannot hold as "?", right-trimmed as it reads back.
QString fit(const QString& Text, int Width)
{
    // Windows-1250 has the Romanian s and t with a cedilla but not with a comma below, so the
    // letters are converted before the encoding test. In the other order the comma forms would end
    // up as "?".
    QString s = cp1250::toCedilla(Text.left(Width));
    for (QChar& ch : s) {
        bool ok = true;
        cp1250::encodeChar(ch, &ok);
        if (!ok)
            ch = QLatin1Char('?');
    }
    return rightTrimmed(s);
}

// How a cell phase turns a cell into a value.
enum class Kind { X10000, X100, AsWritten, WholeNumber };

// One value to write per sheet row. The target column is Prefix followed by the row number read
// from sheet column 3, and Col is the sheet column with the value. For Cap2a, row number 7 sets
// LOC7 from column 4, TOT7 from column 6 and EXTRA7 from column 4.
struct Assign {
    const char* Prefix;
    int Col;
    Kind How;
};

// Describes a sheet whose rows each fill numbered columns of one existing table row. Several
// assignments share the same row number, and all of their columns must exist for the sheet row to
// be taken.
struct CellPhase {
    int Guard;   // rows numbered from it up, or not numbered, are left out; 0: no guard
    std::vector<Assign> Assigns;
};

// The cell phase of the file at place `file` of Files(); null for the list phases.
const CellPhase* cellPhase(int file)
{
    static const CellPhase cap2a{0, {{"LOC", 4, Kind::X10000}, {"TOT", 6, Kind::X10000}, {"EXTRA", 4, Kind::X10000}}};
    static const CellPhase areas{0, {{"S", 4, Kind::X10000}}};
    static const CellPhase cap4c{28, {{"S", 4, Kind::X100}}};
    static const CellPhase cap5a{15, {{"T", 5, Kind::AsWritten}, {"R", 4, Kind::AsWritten}}};
    static const CellPhase cap5b{28, {{"N", 5, Kind::AsWritten}, {"S", 4, Kind::X100}}};
    static const CellPhase semesters{0, {{"SEMI", 4, Kind::WholeNumber}, {"SEMII", 5, Kind::WholeNumber}}};
    static const CellPhase cap9{0, {{"N", 4, Kind::WholeNumber}}};
    // The cases are places in Files(). Places 0, 2, 11 and 12 give null: the first three go to
    // listPhase and the last to mentions.
    switch (file) {
    case 1: return &cap2a;
    case 3: return &areas;   // Cap3
    case 4: return &areas;   // Cap4a
    case 5: return &cap4c;
    case 6: return &cap5a;
    case 7: return &cap5b;
    case 8: return &semesters;   // Cap7
    case 9: return &semesters;   // Cap8
    case 10: return &cap9;
    default: return nullptr;
    }
}

// "1.25" becomes 12500 as X10000 and 125 as X100, so the columns hold scaled whole numbers.
// WholeNumber is stricter than AsWritten: it goes through Whole, so any text with a decimal part
// gives 0.
qint64 cellValue(const QString& Text, Kind How)
{
    switch (How) {
    case Kind::X10000: return Scaled(Text, 4);
    case Kind::X100: return Scaled(Text, 2);
    case Kind::AsWritten: return Scaled(Text, 0);
    case Kind::WholeNumber: return WholeOr(Text, 0);
    }
    return 0;
}

// A whole number that a DECIMAL(6,0) column holds, from 1.
bool positiveWhole(const QString& Text, qint64& Value)
{
    return Whole(Text, Value) && Value >= 1 && Value <= 999999;
}

// Both limits take six characters with the sign, "-99999" and "999999". A value outside them
// becomes 0 rather than being cut, and the sheet row is still imported.
qint64 smallWholeOr0(const QString& Text)
{
    const qint64 v = WholeOr(Text, 0);
    return v >= -99999 && v <= 999999 ? v : 0;
}

} // namespace

// The base class gets the message as UTF-8 for what(); m_message keeps the QString so that it can
// be shown without converting back.
SetFileError::SetFileError(const QString& Message)
    : std::runtime_error(Message.toStdString()), m_message(Message)
{
}

// Working state of one import. One sheet is open at a time, and file, row and lastCol describe
// that sheet, so they hold only between open() and the next open(). The two hashes describe the
// tables and last for the whole import.
struct Import::Impl {
    explicit Impl(TForm1Routines& r) : sheet(r) {}

    QString dataDir, chosen, year, firstYear;
    SkippedRows* skipped = nullptr;

    TExpXLSOLE sheet;       // the open file of the set
    QString file;           // the open file's name, as the closing message gives it
    QString nextFile;       // the file opened after it, opened ahead meanwhile
    QStringList row;        // the row buffer: row[k - 1] holds column k
    int lastCol = 0;        // of the open file, read once: a workbook counts it over every row
    QHash<QString, QHash<QString, int>> widths;   // table -> CHAR column -> width
    QHash<QString, QSet<QString>> columns;        // table -> every column

    QString table(const QString& name) const
    {
        return sql::quotedTable(dataDir + QLatin1Char('/') + name);
    }

    // Reads the table's structure once and keeps it, with names in upper case so that lookups
    // ignore case. A column added to a table after its first use here would not be noticed, so
    // structure changes have to come first, as the ALTER TABLE in Run does.
    void learn(const QString& tableName)
    {
        if (columns.contains(tableName))
            return;
        QHash<QString, int> w;
        QSet<QString> all;
        auto t = dbf::Table::open(dbf::resolveTableFile(dataDir + QLatin1Char('/') + tableName));
        for (const dbf::Field& f : t->fields()) {
            all.insert(f.name.toUpper());
            if (f.type == 'C')
                w.insert(f.name.toUpper(), f.width);
        }
        widths.insert(tableName, w);
        columns.insert(tableName, all);
    }

    // Gives a text the form it will have when read back, which lets the same value serve for
    // storing and for comparing. A column that is missing or not of type C has no known width and
    // falls back to kCellWidth.
    QString fitTo(const QString& tableName, const QString& column, const QString& text)
    {
        learn(tableName);
        return fit(text, widths.value(tableName).value(column.toUpper(), kCellWidth));
    }

    // Besides answering for the table, this bounds the row numbers of the cell phases: a number
    // with no matching column is refused before it can enter an UPDATE.
    bool hasColumn(const QString& tableName, const QString& column)
    {
        learn(tableName);
        return columns.value(tableName).contains(column.toUpper());
    }

    // Opens a file of the set; a missing or unreadable one ends the import.
    void open(const QString& path, const QString& name)
    {
        // Set before the attempt, so that skip() counts against the right sheet from here on.
        file = name;
        bool opened = false;
        try {
            opened = !path.isEmpty() && sheet.OpenSheet(path);
        } catch (const wb::WorkbookError&) {
        }
        if (!opened)
            throw SetFileError(QStringLiteral("Fisierul ") + name
                               + QStringLiteral(" lipseste sau nu poate fi citit!"));
        // Started only once the current sheet is open. nextFile must already be set by the caller;
        // after the last file it is empty.
        wb::SheetSource::openAhead(nextFile);
        lastCol = sheet.LastCol();
    }

    // The row buffer: every used column, each cell cut, cleaned and cut again.
    void readRow(int r)
    {
        // The first cut limits what CleanText has to work on, the second holds the limit whatever
        // length it returns. The buffer is resized and refilled for each row, so no cell of the
        // previous row can remain.
        row.resize(std::max(lastCol, 0));
        for (int k = 1; k <= lastCol; ++k)
            row[k - 1] = TForm1Routines::CleanText(sheet.GetText(r, k).left(kCellWidth)).left(kCellWidth);
    }

    // Column numbers start at 1. A column beyond the last used one reads as empty, so a sheet
    // narrower than expected needs no special handling in the phases.
    QString c(int col) const { return col >= 1 && col <= row.size() ? row.at(col - 1) : QString(); }

    void skip() { skipped->Add(file); }

    void begin(const QString& caption, int maximum)
    {
        // A QProgressBar with both limits at 0 shows a busy indicator instead of progress. A sheet
        // of 30 rows gives 30 / 50 = 0 steps, which is raised to 1 here.
        Contor->Bar->setMaximum(std::max(maximum, 1));
        Contor->Bar->setValue(0);
        Contor->Descr->setText(caption);
        TContor::LetRun();
    }

    // The roll identifier as IDROL holds it.
    static QString rollKey(const QString& text) { return fit(text, 20); }

    // IDROL -> IDID: the first household in volume and position order.
    QHash<QString, qlonglong> households()
    {
        // When several households carry the same roll identifier, the first in the query's order
        // wins and the rest get no chapter rows. The keys match rollKey() of a sheet cell because
        // identification stored IDROL through rollKey() as well.
        QHash<QString, qlonglong> byRoll;
        const auto rows = sql::Database::instance().select(
            QStringLiteral("SELECT IDROL, IDID FROM ") + table(QStringLiteral("Identificare.dbf"))
            + QStringLiteral("\nORDER BY IDVOL, POZ"));
        for (const auto& r : rows) {
            const QString roll = r.at(0).toString();
            if (!roll.isEmpty() && !byRoll.contains(roll))
                byRoll.insert(roll, r.at(1).toLongLong());
        }
        return byRoll;
    }

    void identification(Import& o);
    void cellPhase(const CellPhase& phase, const QString& tableName);
    void listPhase(int file, const QString& tableName);
    void mentions(const QString& tableName);
};

// Builds the volumes and households that all later phases look up. For each sheet row it finds or
// makes the volume, finds or makes the household at that position, then fills the household's
// columns with one UPDATE.
void Import::Impl::identification(Import& o)
{
    open(chosen, QFileInfo(chosen).fileName());
    const int last = sheet.LastRow();
    begin(QStringLiteral("Import Identificare.dbf"), last / 10);
    const QString ident = QStringLiteral("Identificare.dbf");
    const QString volumes = table(QStringLiteral("Volume.dbf"));
    const QString households = table(ident);
    auto& db = sql::Database::instance();
    for (int r = 2; r <= last; ++r) {
        readRow(r);
        if (r % 10 == 0)
            Contor->Step();
        qint64 tip = 0, volum = 0, poz = 0;
        const QString roll = rollKey(c(1));
        // Type, volume, position and roll identifier are the keys of the register, so a row
        // without a valid one is left out and counted. The type must be 1 to 4; volume and
        // position 1 to 999999.
        if (!Whole(c(2), tip) || tip < 1 || tip > 4 || !positiveWhole(c(3), volum)
            || !positiveWhole(c(4), poz) || roll.isEmpty()) {
            skip();
            continue;
        }
        // The page is not a key: a missing or out-of-range value becomes 0 and the row is still
        // imported.
        qint64 pag = WholeOr(c(19), 0);
        if (pag < 0 || pag > 999999)
            pag = 0;
        // Fitted to the column before the search. An unfitted longer name would never equal the
        // stored one, and each of its rows would start another volume.
        const QString localit = fitTo(QStringLiteral("Volume.dbf"), QStringLiteral("LOCALIT"), c(5));

        QVariant idvol = db.scalar(QStringLiteral("SELECT IDVOL FROM ") + volumes
                                       + QStringLiteral("\nWHERE TIPRA=? AND VOLUM=? AND LOCALIT=?"
                                                        "\nORDER BY LOCALIT, TIPRA, VOLUM"),
                                   {tip, volum, localit});
        if (idvol.isNull()) {
            idvol = o.AddVolume(localit, QString::number(tip), QString::number(volum), firstYear);
            TContor::LetRun();
        }
        const QString rol = fitTo(ident, QStringLiteral("ROL"), c(23));
        QVariant idid = db.scalar(QStringLiteral("SELECT IDID FROM ") + households
                                      + QStringLiteral("\nWHERE IDVOL=? AND POZ=?\nORDER BY IDVOL, POZ"),
                                  {idvol.toLongLong(), poz});
        // Only a missing household is created. If two sheet rows name the same volume and
        // position, the later one overwrites the identification data of the earlier one through
        // the UPDATE below.
        if (idid.isNull())
            idid = o.CreateHousehold(idvol.toString(), QString::number(poz), QString::number(pag), rol, firstYear);

        QStringList set{QStringLiteral("IDROL=?"), QStringLiteral("PAG=?"), QStringLiteral("ROL=?")};
        QVariantList params{roll, pag, rol};
        // Adds the column and its value together, so that the question marks and the parameters
        // stay in the same order. Literal assignments such as TIPEXPLOAT=1 go straight into set
        // because they take no parameter.
        const auto put = [&](const QString& column, const QString& value) {
            set << column + QStringLiteral("=?");
            params << fitTo(ident, column, value);
        };
        const QString name = TForm1Routines::CleanText(c(8) + QLatin1Char(' ') + c(11) + QLatin1Char(' ') + c(9));
        const QString number = TForm1Routines::CleanText(c(13) + QLatin1Char(' ') + c(14));
        QStringList blocks;
        // Types 1 and 2 fill the columns ending in 1. Type 3 fills those ending in 3, and type 4
        // writes the same name and address to both the 3 and the 4 columns. Sheet columns 12 and
        // 26 go to CNP1 and NUI1 or to CUIR and NUIR accordingly.
        if (tip <= 2) {
            blocks << QStringLiteral("1");
            put(QStringLiteral("CNP1"), c(12));
            put(QStringLiteral("NUI1"), c(26));
            set << QStringLiteral("TIPEXPLOAT=1") << QStringLiteral("TIPGOSP='X'");
        } else {
            blocks << QStringLiteral("3");
            if (tip == 4)
                blocks << QStringLiteral("4");
            put(QStringLiteral("CUIR"), c(12));
            put(QStringLiteral("NUIR"), c(26));
        }
        for (const QString& k : blocks) {
            put(QStringLiteral("NUME") + k, name);
            put(QStringLiteral("STRADA") + k, c(7));
            put(QStringLiteral("NR") + k, number);
            put(QStringLiteral("BLOC") + k, c(15));
            put(QStringLiteral("SCARA") + k, c(16));
            put(QStringLiteral("APART") + k, c(17));
            if (k != QLatin1String("1"))
                put(QStringLiteral("JUD") + k, c(18));
        }
        // Must be appended last, since its question mark stands in the WHERE clause after all
        // those of SET.
        params << idid.toLongLong();
        db.exec(QStringLiteral("UPDATE ") + households + QStringLiteral("\nSET ") + set.join(QStringLiteral(", "))
                    + QStringLiteral("\nWHERE IDID=?"),
                params);
    }
    sheet.SaveAndClose(false);
}

// Only updates: the table must already hold the row of the household for the working year, because
// an UPDATE that matches nothing adds none. Reading the households here picks up those the
// identification phase has just made.
void Import::Impl::cellPhase(const CellPhase& phase, const QString& tableName)
{
    const QHash<QString, qlonglong> byRoll = households();
    const qlonglong anul = year.toLongLong();
    const QString t = table(tableName);
    auto& db = sql::Database::instance();
    const int last = sheet.LastRow();
    for (int r = 2; r <= last; ++r) {
        readRow(r);
        if (r % 50 == 0)
            Contor->Step();
        qint64 n = 0;
        // The number is read as a double so that "28.0" is recognised too. With a guard of 28,
        // rows up to 27 go on and the others are passed over without being counted as skipped.
        if (phase.Guard) {
            bool number = false;
            const double read = c(3).toDouble(&number);
            if (!number || read >= phase.Guard)
                continue;   // the other program's total rows
        }
        // Column names come from the parsed number, not from the cell text, so "07" addresses S7.
        // Once one check fails, the remaining columns are not looked up.
        bool named = Whole(c(3), n);
        for (const Assign& a : phase.Assigns)
            named = named && hasColumn(tableName, QLatin1String(a.Prefix) + QString::number(n));
        const QString roll = rollKey(c(1));
        if (!named || roll.isEmpty() || !byRoll.contains(roll)) {
            skip();
            continue;
        }
        QStringList set;
        QVariantList params;
        for (const Assign& a : phase.Assigns) {
            set << QLatin1String(a.Prefix) + QString::number(n) + QStringLiteral("=?");
            params << cellValue(c(a.Col), a.How);
        }
        params << byRoll.value(roll) << anul;
        db.exec(QStringLiteral("UPDATE ") + t + QStringLiteral("\nSET ") + set.join(QStringLiteral(", "))
                    + QStringLiteral("\nWHERE IDID=? AND ANUL=?"),
                params);
    }
}

// Handles the sheets whose rows become table rows of their own: place 0 is Cap1, place 2 is Cap2b,
// and the remaining branch is Cap11. Each has its own sheet layout, while finding the household
// and numbering the rows is shared.
void Import::Impl::listPhase(int file, const QString& tableName)
{
    const QHash<QString, qlonglong> byRoll = households();
    const qlonglong anul = year.toLongLong();
    const QString t = table(tableName);
    auto& db = sql::Database::instance();
    const auto text = [&](const char* column, const QString& value) {
        return fitTo(tableName, QLatin1String(column), value);
    };
    // Rows are numbered per household over the whole file, so that a household whose rows
    // stand in two groups keeps one head and distinct row numbers.
    QHash<qlonglong, int> counters;
    QString previous;   // a phase starts with no household
    qlonglong idid = 0;
    const int last = sheet.LastRow();
    for (int r = 2; r <= last; ++r) {
        readRow(r);
        if (r % 50 == 0)
            Contor->Step();
        const QString roll = rollKey(c(1));
        // The lookup is repeated only when the identifier changes. An idid of 0 stands for an
        // empty or unknown identifier; it is kept for the whole group, so each of its rows is
        // counted as skipped.
        if (roll != previous) {
            previous = roll;
            idid = roll.isEmpty() ? 0 : byRoll.value(roll, 0);
        }
        if (idid == 0) {
            skip();
            continue;
        }
        // A reference into the hash, starting at 0 for a new household. It stays valid because
        // nothing is inserted into counters before the next row.
        int& n = counters[idid];
        // Done once per household, before its first insert: the existing row 1 of the year gives
        // way to the sheet's first person, who is then written as RAND 1. Households absent from
        // the sheet keep theirs.
        if (file == 0 && n == 0)
            db.exec(QStringLiteral("DELETE FROM ") + t + QStringLiteral("\nWHERE IDID=? AND ANUL=? AND RAND=1"),
                    {idid, anul});
        ++n;
        if (file == 0) {
            QString decedat = UpperAZ(c(11));
            if (decedat.isEmpty())
                decedat = QStringLiteral("NU");
            // An unreadable or unknown kinship code is named as code 5 in DENUM, which also keeps
            // the index into KinshipNames in range. COD itself receives the sheet's text.
            qint64 code = WholeOr(c(9), 5);
            if (code < 1 || code > KinshipNames.count())
                code = 5;
            db.exec(QStringLiteral("INSERT INTO ") + t
                        + QStringLiteral("\n(IDID, ANUL, RAND, DECEDAT, NUME, INIT, PRENUME, CNP, CODSEX, COD, DENUM, DATAN,"
                                         "\n SUP1, SUP2, SUP3, SUP4, SUP5, SUP6, SUP7, SUP8, SUP9, SUP10, SUP11, MENTIUNI)"
                                         "\nVALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ?)"),
                    {idid, anul, n, text("DECEDAT", decedat), text("NUME", UpperAZ(c(5))),
                     text("INIT", UpperAZ(c(7))), text("PRENUME", c(6)), text("CNP", c(3)),
                     text("CODSEX", c(8)), text("COD", c(9)), KinshipNames[int(code)],
                     QDate::fromString(DateOr18991231(c(4)), QStringLiteral("dd.MM.yyyy")),
                     text("MENTIUNI", c(10))});
        } else if (file == 2) {
            // The two areas are stored multiplied by 10000. TARLA is left empty and INLOC is set
            // to 'DA' for every row, since neither is taken from the sheet.
            db.exec(QStringLiteral("INSERT INTO ") + t
                        + QStringLiteral("\n(IDID, ANUL, RAND, MENTIUNI, ACT, NRACT, DATAELIB, TARLA, NRTARLA, NRPARC,"
                                         "\n CATEG, NRCAD, BLOCF, VECN, VECS, VECE, VECV, SUPIN, SUPEX, TITULARI, INLOC)"
                                         "\nVALUES (?, ?, ?, ?, ?, ?, ?, '', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'DA')"),
                    {idid, anul, n, text("MENTIUNI", c(9)), text("ACT", c(21)), text("NRACT", c(22)),
                     QDate::fromString(DateOr18991231(c(23)), QStringLiteral("dd.MM.yyyy")),
                     text("NRTARLA", c(7)), text("NRPARC", c(8)), LandCategory(c(6)), text("NRCAD", c(5)),
                     text("BLOCF", c(14)), text("VECN", c(10)), text("VECS", c(12)), text("VECE", c(11)),
                     text("VECV", c(13)), Scaled(c(2), 4), Scaled(c(3), 4), text("TITULARI", c(16))});
        } else {
            // Going through Scaled limits the area to two decimals, and an unreadable one becomes
            // 0. Area, type and built value are then repeated in all five column groups. RAND is 3
            // * n - 2, so a household's rows are numbered 1, 4, 7 and so on.
            const double area = double(Scaled(c(16), 2)) / 100.0;
            const QString type = text("TIP1", c(13) + QLatin1Char('.'));
            const qint64 built = smallWholeOr0(c(15));
            db.exec(QStringLiteral("INSERT INTO ") + t
                        + QStringLiteral("\n(IDID, ADRESA, ZONA, RAND, SUPRAF1, SUPRAF2, SUPRAF3, SUPRAF4, SUPRAF5,"
                                         "\n TIP1, TIP2, TIP3, TIP4, TIP5, ANULT1, ANULT2, ANULT3, ANULT4, ANULT5, DET, FISIER)"
                                         "\nVALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '', '')"),
                    {idid, text("ADRESA", BuildingAddress(c(6), c(7))), text("ZONA", c(12)), 3 * n - 2,
                     area, area, area, area, area, type, type, type, type, type, built, built, built, built, built});
        }
    }
}

void Import::Impl::mentions(const QString& tableName)
{
    const QHash<QString, qlonglong> byRoll = households();
    const QString insert = QStringLiteral("INSERT INTO ") + table(tableName)
                         + QStringLiteral("\n(IDID, RAND, OBS)\nVALUES (?, ?, ?)");
    auto& db = sql::Database::instance();
    const int last = sheet.LastRow();
    for (int r = 2; r <= last; ++r) {
        readRow(r);
        if (r % 50 == 0)
            Contor->Step();
        // Read whole from the cell: neither cut nor cleaned; bound, so quotes stay as written.
        const QStringList pieces = MentionPieces(sheet.GetText(r, 2));
        if (pieces.isEmpty())
            continue;
        const QString roll = rollKey(c(1));
        if (roll.isEmpty() || !byRoll.contains(roll)) {
            skip();
            continue;
        }
        // RAND carries the order of the pieces, from 1, so that the text can be put together
        // again: 250 characters give rows 1, 2 and 3.
        for (int n = 0; n < pieces.size(); ++n) {
            db.exec(insert, {byRoll.value(roll), n + 1, fitTo(tableName, QStringLiteral("OBS"), pieces.at(n))});
            TContor::LetRun();
        }
    }
}

// Year is the year whose chapter rows are written; FirstYear goes to the volumes and households as
// they are made. Impl keeps a pointer to this object's Skipped, so the counts can be read from
// here after Run.
Import::Import(TForm1Routines& Routines, const QString& DataDir, const QString& ChosenFile,
               const QString& Year, const QString& FirstYear)
    : d(std::make_unique<Impl>(Routines))
{
    d->dataDir = DataDir;
    d->chosen = ChosenFile;
    d->year = Year;
    d->firstYear = FirstYear;
    d->skipped = &Skipped;
}

// Defined here, where Impl is a complete type, because the unique_ptr needs that to delete it.
Import::~Import() = default;

// AddVolume and CreateHousehold must be assigned before the call, as identification uses them. A
// file that cannot be opened ends the run with SetFileError, leaving what was already written in
// the tables.
void Import::Run()
{
    // Must come before identification, which fills IDROL, and before households(), which reads it.
    // The column is added without checking for it, so the table must not have it yet.
    sql::Database::instance().exec(QStringLiteral("ALTER TABLE ") + d->table(QStringLiteral("Identificare.dbf"))
                                   + QStringLiteral(" ADD IDROL CHAR(20)"));

    const QFileInfo chosen(d->chosen);
    const QString folder = chosen.absolutePath();
    const auto& files = Files();
    // Each file of the set is opened on another thread while the one before is imported.
    const auto path = [&](int i) {
        return i < int(files.size()) ? FindSetFile(folder, QLatin1String(files[size_t(i)].Name), chosen.suffix())
                                     : QString();
    };
    // Set before identification because open() inside it starts reading the next file as soon as
    // the chosen one is open.
    d->nextFile = path(0);
    d->identification(*this);

    // The chapters depend on the identification phase but not on each other's rows. Within a turn,
    // nextFile has to be set before open(), and the sheet is closed before the next turn opens
    // another.
    for (int i = 0; i < int(files.size()); ++i) {
        const SetFile& f = files[size_t(i)];
        d->nextFile = path(i + 1);
        d->open(path(i), QLatin1String(f.Name));
        d->begin(QLatin1String(f.Caption), d->sheet.LastRow() / 50);
        const QString tableName = QLatin1String(f.Table);
        // Sheets with a cell description update existing rows; of the others, the last file holds
        // the mentions and the rest are lists.
        if (const CellPhase* phase = cellPhase(i))
            d->cellPhase(*phase, tableName);
        else if (i == int(files.size()) - 1)
            d->mentions(tableName);
        else
            d->listPhase(i, tableName);
        d->sheet.SaveAndClose(false);
    }
}

} // namespace chaptersheets

// ---------------------------------------------------------------------------------------------

void TStatistica::ImportChapterSheets(RegisterReplace& Replace)
{
    using namespace chaptersheets;
    const QString title = QStringLiteral("Import capitole");
    Replace.Title = title;
    // Without the volume writer neither volumes nor households could be made, so nothing is asked
    // of the operator.
    if (!VolAdd)
        return;

    Load1->setWindowTitle(QStringLiteral("Fisierul cu gospodariile"));
    Load1->setNameFilter(QStringLiteral("Foi de calcul (*.xls *.xlsx)"));
    Load1->selectFile(QStringLiteral("adrROL.xls"));
    if (Load1->exec() != QDialog::Accepted || Load1->selectedFiles().isEmpty())
        return;
    const QString chosen = Load1->selectedFiles().first();
    const QFileInfo info(chosen);

    // Every file of the set must be there before the register is touched.
    for (const SetFile& f : Files())
        if (FindSetFile(info.absolutePath(), QLatin1String(f.Name), info.suffix()).isEmpty()) {
            TErori::Instance().Mesaj(title,
                                     QStringLiteral("\rLipseste fisierul ") + QLatin1String(f.Name)
                                         + QStringLiteral(" din folderul\r") + QDir::toNativeSeparators(info.absolutePath())
                                         + QStringLiteral("\rRegistrul a ramas neschimbat."),
                                     TErori::mtError, TErori::mbOK);
            return;
        }
    if (!Replace.OpenSheet(chosen))
        return;
    // A data row names its household by its roll identifier.
    const int first = Replace.FindDataRow(2, [&](int r) { return !Replace.X.GetText(r, 1).trimmed().isEmpty(); });
    // This opening only checks that the sheet has at least one usable row; the import opens the
    // file again itself. A result of 0 means no row was found, and the register is not replaced.
    Replace.X.SaveAndClose(false);
    if (first == 0)
        return;

    SkippedRows skipped;
    // Read while the register is archived and its new folder made.
    wb::SheetSource::openAhead(chosen);
    const QString firstYear = QString::number(MainSession::FirstYear);
    // The work runs inside Replace, which decides when it is called. m_log.DataDir is therefore
    // read within the function and not before it.
    const bool done = Replace.Run([&] {
        const VolumeWriter volumes = VolAdd(m_log, m_routines);
        Import import(m_routines, m_log.DataDir, chosen, Year, firstYear);
        import.AddVolume = [&](const QString& localit, const QString& tip, const QString& volum, const QString& anulin) {
            // The identifier the volume receives, as the counter stands before it is made.
            const QString idvol = m_log.CurrentIdText(QStringLiteral("IDVOL"));
            // The identifier has to be taken before this call: afterwards the counter may already
            // stand at the next volume, and the households would be attached to the wrong one.
            volumes.AddVolume(localit, tip, QString(), volum, QStringLiteral("100"), anulin);
            return idvol;
        };
        import.CreateHousehold = [&](const QString& idvol, const QString& poz, const QString& pag, const QString& rol,
                                     const QString& anulin) {
            QString idid;
            // The new identifier comes back through idid, the last argument, and is what
            // identification then uses in its UPDATE.
            volumes.CreateHousehold(idvol, poz, pag, rol, QStringLiteral("NU"), anulin, idid);
            return idid;
        };
        // The register is built in a folder of its own: its counters are written once, at the end.
        TForm1Settings::HeldCounters counters(m_log);
        import.Run();
        // Reached only when Run returns normally; an exception passes it by. The counts are copied
        // out next because import ends with this function.
        counters.Write();
        skipped = import.Skipped;
    });
    // Placed before the test of done so that the file name given for opening ahead is replaced by
    // an empty one after a failed run as well.
    wb::SheetSource::openAhead({});
    if (!done)
        return;
    // Skipped rows do not make the import fail: the register is kept, and the warning lists the
    // number left out for each file.
    if (skipped.Total() == 0) {
        TErori::Instance().Mesaj(title, QStringLiteral("\rImport finalizat cu succes!"), TErori::mtInformation,
                                 TErori::mbOK);
        return;
    }
    TErori::Instance().Mesaj(title,
                             QStringLiteral("\rImport finalizat cu succes!\r\rRanduri neimportate (fara gospodarie "
                                            "cunoscuta, ori cu tip, volum, pozitie sau rand nevalid):\r")
                                 + skipped.Text(),
                             TErori::mtWarning, TErori::mbOK);
}

void ConnectChapterSheetImport()
{
    // The replacement object is held in a local variable so that it outlives the whole import,
    // which receives it only by reference.
    MainSession::ImportChapterSheets = [](MainSession& main) {
        TStatistica s(main.log(), main.routines());
        s.Year = main.WorkingYear();
        const auto replace = main.Replacing();
        s.ImportChapterSheets(*replace);
    };
}
