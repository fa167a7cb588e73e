/*
 * Imports a sheet of parcels into the register, creating or finding the volume and household of
 * each row on the way. The cell rules come first as free functions without database access; the
 * import then applies them row by row inside Replace.Run. Each row goes through the same order:
 * volume, household, holder and head, members not yet known, and finally one parcel. Since rows
 * repeat their household's data, a per-household state read from Cap1 and Cap2b remembers which
 * names exist and which row numbers are taken, and it must be updated with every insert.
 */
#include "reports/membersparcelssheet.h"

#include "core/mainsession.h"
#include "platform/ui/personalcodeedit.h"
#include "platform/ui/progresswindow.h"
#include "core/registerreplace.h"
#include "core/routines.h"
#include "platform/sql/sql.h"
#include "reports/importedhouseholds.h"
#include "reports/nationalregister/exportrun.h"
#include "reports/personnames.h"

#include <QDate>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QHash>
#include <QStringList>

using personnames::AsciiUpper;
using personnames::Trim;

namespace membersparcels {

namespace {

// Accepts ASCII digits only; QChar::isDigit would also take the digits of other scripts, which do
// not belong in a code or parcel number.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The numbers after the first Letter of Text; Text then starts at the last character taken
// (at the letter when none was), trimmed.
QString takeNumber(QString& Text, QChar Letter)
{
    // Without the letter, Text stays untouched, so a location that has only a "P" part still gets
    // its parcel number.
    const int at = Text.indexOf(Letter);
    if (at < 0)
        return QString();
    QString number;
    int last = at;
    for (int i = at + 1; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c != QLatin1Char(' ') && c != QLatin1Char('.') && c != QLatin1Char('/') && !isDigit(c))
            break;
        if (c != QLatin1Char(' '))
            number += c;
        // Blanks move last forward although they are not kept. For "T 12 P 3/1" the scan stops at
        // "P" with last on the blank before it, so the number is "12" and the remaining text is "P
        // 3/1", ready for the next letter.
        last = i;
    }
    Text = Trim(Text.mid(last));
    return number;
}

} // namespace

std::vector<Member> SplitMembers(const QString& List)
{
    std::vector<Member> members;
    const QStringList entries = List.split(QLatin1Char(';'));
    for (int i = 0; i < entries.size(); ++i) {
        const QString entry = i + 1 < entries.size() ? Trim(entries.at(i)) : entries.at(i);
        int start = entry.size();
        // Scanning from the end leaves digits inside the name alone: "POP ION2 A 123" gives the
        // name "POP ION2 A" and the code "123". An entry made of digits only has an empty name and
        // is still kept.
        while (start > 0 && isDigit(entry.at(start - 1)))
            --start;
        Member m{Trim(entry.left(start)), entry.mid(start)};
        if (!m.Name.isEmpty() || !m.Code.isEmpty())
            members.push_back(m);
    }
    return members;
}

Location ParseLocation(const QString& Text)
{
    // Upper case first, because the letters are searched as capitals. "T" must be taken before
    // "P", since each call shortens the text that the next one searches.
    QString rest = Trim(AsciiUpper(Text));
    Location l;
    l.NrTarla = takeNumber(rest, QLatin1Char('T'));
    l.NrParc = takeNumber(rest, QLatin1Char('P'));
    return l;
}

int LandCategory(const QString& Cell)
{
    bool ok = false;
    // Two characters are enough for the code and its following blank: "7 abc" is cut to "7 ",
    // trimmed to 7 and mapped to 5, while "14 abc" gives 14 and then 9. Codes without a case of
    // their own pass through unchanged.
    const int code = Trim(Cell.left(2)).toInt(&ok);
    if (!ok)
        return 1;
    switch (code) {
    case 7: return 5;
    case 9: return 6;
    case 11: return 7;
    case 14: return 9;
    case 15: return 10;
    default: return code;
    }
}

Deed DeedOf(const QString& Cell)
{
    bool ok = false;
    const qint64 number = Trim(Cell).toLongLong(&ok);
    // The number is written back from its value, so "00123" is stored as "123". Text such as
    // "123/2010" does not convert as a whole and becomes the name of the deed, with no number.
    if (ok && number != 0)
        return {QStringLiteral("TITLU DE PROPRIETATE"), QString::number(number)};
    return {Cell, QString()};
}

qint64 WholeNumber(const QString& Cell)
{
    bool ok = false;
    const qint64 n = Trim(Cell).toLongLong(&ok);
    return ok ? n : 0;
}

} // namespace membersparcels

// ---------------------------------------------------------------- the import

namespace {

// The state query and both inserts use this same year. If they differed, members already stored
// would not be recognised and row numbers would be counted from the wrong rows.
constexpr int kChapterYear = 2018;

// What a household holds in the chapter year, read once when the run first meets it.
struct HouseholdState {
    int memberRows = 0;
    QHash<qint64, QString> members;   // RAND -> NUME + "|" + PRENUME as stored
    int parcels = 0;
    bool has(const QString& key) const
    {
        // The map is keyed by row number, so a name has to be searched among the values. The key
        // must be built by memberKey to match what the database returns.
        for (const QString& k : members)
            if (k == key)
                return true;
        return false;
    }
};

// A text as its CHAR column keeps it: cut to the width, trailing blanks gone.
QString stored(const QString& text, int width)
{
    // The cut comes before the trimming, because cutting at the width can itself leave a blank at
    // the end. Without this, a long name from the sheet would never equal its stored form and
    // would be added again.
    QString s = ImportedHouseholds::Cut(text, width);
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s;
}

QString memberKey(const QString& surname, const QString& firstNames)
{
    return stored(surname, 32) + QLatin1Char('|') + stored(firstNames, 32);
}

// Square metres of an area cell; empty is 0. False when it is not a number.
bool areaOf(const QString& cell, qint64& m2)
{
    const QString t = Trim(cell);
    if (t.isEmpty()) {
        m2 = 0;
        return true;
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || v > 9e11 || v < -9e10)
        return false;
    m2 = qRound64(v);
    return true;
}

// A member's sex code by the first digit of the code, valid or not; "2" without a code.
QString memberSex(const QString& code)
{
    return !code.isEmpty() && QStringLiteral("1579").contains(code.at(0)) ? QStringLiteral("1") : QStringLiteral("2");
}

// The birth date the code holds, valid or not; the zero date when it holds none.
QDate memberBirth(const QString& code)
{
    const QDate born = TCNPEdit::BirthDateOf(code);
    return born.isValid() ? born : QDate(1899, 12, 30);
}

} // namespace

void TStatistica::ImportMembersParcelsSheet(RegisterReplace& Replace)
{
    using namespace membersparcels;
    Replace.Title = QStringLiteral("Import membri si parcele");
    // VolAdd is called inside the run to supply what ImportedHouseholds needs, so the command ends
    // here, before asking for a file, when it is not set.
    if (!VolAdd)
        return;
    Load1->setWindowTitle(QStringLiteral("Membri si parcele"));
    Load1->setNameFilter(QStringLiteral("Foi de calcul (*.xls *.xlsx *.csv);;Toate fisierele (*)"));
    if (Load1->exec() != QDialog::Accepted || Load1->selectedFiles().isEmpty())
        return;
    if (!Replace.OpenSheet(Load1->selectedFiles().first()))
        return;
    TExpXLSOLE& x = Replace.X;
    // Returns 0 for anything but 1 to 4, which makes it the test for a data row as well: it finds
    // the first one below the headings and ends the import at the first row that fails it.
    const auto type = [&](int row) {
        const qint64 t = WholeNumber(x.GetText(row, 1));
        return t >= 1 && t <= 4 ? int(t) : 0;
    };
    const int first = Replace.FindDataRow(1, [&](int row) { return type(row) != 0; });
    if (first == 0)
        return;

    Replace.Run([&] {
        sql::Database& db = sql::Database::instance();
        ImportedHouseholds households(*this, VolAdd(m_log, m_routines), QString::number(MainSession::FirstYear));
        const QString cap1 = table("Cap1.dbf"), cap2b = table("Cap2b.dbf");
        QHash<qint64, HouseholdState> states;
        // Loads a household on first use and afterwards answers from the map, so later rows see
        // the members and parcels added by earlier ones. The returned reference is used only
        // within one sheet row, because a later insert into the map may move its entries.
        const auto stateOf = [&](qint64 idid) -> HouseholdState& {
            auto it = states.find(idid);
            if (it != states.end())
                return it.value();
            HouseholdState s;
            for (const sql::Row& r : db.select(QStringLiteral("SELECT RAND, NUME, PRENUME FROM ") + cap1 +
                                                   QStringLiteral(" WHERE IDID = ? AND ANUL = ?"),
                                               {idid, kChapterYear}))
            {
                ++s.memberRows;
                s.members.insert(r[0].toLongLong(), r[1].toString() + QLatin1Char('|') + r[2].toString());
            }
            s.parcels = db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + cap2b +
                                      QStringLiteral(" WHERE IDID = ? AND ANUL = ?"),
                                  {idid, kChapterYear})
                            .toInt();
            return states.insert(idid, s).value();
        };

        TContor& contor = TContor::Instance();
        contor.Bar->setMaximum(69);
        contor.Bar->setValue(0);
        contor.Descr->setText(QStringLiteral("Import..."));
        TContor::LetRun();
        const int last = x.LastRow();
        for (int row = first; row <= last && type(row) != 0; ++row) {
            if (row % 100 == 0)
                contor.Step();
            const int registerType = type(row);
            QString locality = AsciiUpper(Trim(x.GetText(row, 4)));
            // Rows without a locality all share this name, so they are looked up under the same
            // one.
            if (locality.isEmpty())
                locality = QStringLiteral("XXX");
            const QString idvol =
                households.Volume(locality, registerType, WholeNumber(x.GetText(row, 2)), QStringLiteral("50"));
            const qint64 idid = households.Household(idvol, WholeNumber(x.GetText(row, 3)));
            HouseholdState& state = stateOf(idid);

            // Holder and head.
            const QString holder = x.GetText(row, 6);
            const QString code = x.GetText(row, 7);
            households.WriteHolder(idid, registerType, holder, code);
            households.WriteHead(idid, kChapterYear, code, PersonSurname(holder), PersonInitial(holder),
                                 PersonFirstNames(holder));
            // Puts the head's current name at row 1 of the state, replacing the name read earlier.
            // The head is often repeated in the member list, and the check below then skips that
            // entry.
            state.members.insert(1, memberKey(PersonSurname(holder), PersonFirstNames(holder)));

            // Members, each once.
            for (const Member& m : SplitMembers(x.GetText(row, 9))) {
                const QString surname = PersonSurname(m.Name), firstNames = PersonFirstNames(m.Name);
                const QString key = memberKey(surname, firstNames);
                if (state.has(key))
                    continue;
                // Fixed values fill the relationship, and the eleven SUP columns start at 0. Sex
                // and birth date are worked out from the full code, while CNP keeps only its first
                // 13 characters.
                db.exec(QStringLiteral("INSERT INTO ") + cap1 +
                            QStringLiteral(" (IDID, ANUL, RAND, DECEDAT, NUME, INIT, PRENUME, CNP, CODSEX, COD, DENUM,"
                                           " DATAN, SUP1, SUP2, SUP3, SUP4, SUP5, SUP6, SUP7, SUP8, SUP9, SUP10, SUP11,"
                                           " MENTIUNI) VALUES (?, ?, ?, 'NU', ?, ?, ?, ?, ?, '4', 'alte rude', ?,"
                                           " 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '')"),
                        {idid, kChapterYear, state.memberRows + 1, ImportedHouseholds::Cut(surname, 32),
                         ImportedHouseholds::Cut(PersonInitial(m.Name), 32), ImportedHouseholds::Cut(firstNames, 32),
                         ImportedHouseholds::Cut(m.Code, 13), memberSex(m.Code), memberBirth(m.Code)});
                // Raises the count only after the insert, which used memberRows + 1: with 3 rows
                // present the new member gets RAND 4 and is remembered under 4. The key also stops
                // a second entry of the same name in this list.
                state.members.insert(++state.memberRows, key);
            }

            // The parcel.
            qint64 area = 0;
            if (!areaOf(x.GetText(row, 11), area))
                RegisterReplace::Fail(QStringLiteral("Randul %1: suprafata \"%2\" (coloana 11) nu este un numar.")
                                          .arg(row)
                                          .arg(x.GetText(row, 11)));
            // The match is exact after trimming; any other text, blank included, books the area as
            // SUPIN. An area of 1500 marked "Extravilan" gives SUPIN 0 and SUPEX 1500.
            const bool outside = Trim(x.GetText(row, 10)) == QLatin1String("Extravilan");
            const Location location = ParseLocation(x.GetText(row, 14));
            const Deed deed = DeedOf(x.GetText(row, 15));
            // Every sheet row appends one parcel, numbered on from the count read for the
            // household: after 2 stored parcels the next gets RAND 3. The values must follow the
            // order of the question marks, as the literals in between take no parameter.
            db.exec(QStringLiteral("INSERT INTO ") + cap2b +
                        QStringLiteral(" (IDID, ANUL, RAND, MENTIUNI, ACT, NRACT, DATAELIB, TARLA, NRTARLA, NRPARC, CATEG,"
                                       " NRCAD, BLOCF, VECN, VECS, VECE, VECV, SUPIN, SUPEX, TITULARI, INLOC)"
                                       " VALUES (?, ?, ?, '', ?, ?, ?, ?, ?, ?, ?, '', ?, '', '', '', '', ?, ?, ?, 'DA')"),
                    {idid, kChapterYear, ++state.parcels, ImportedHouseholds::Cut(deed.Act, 45),
                     ImportedHouseholds::Cut(deed.NrAct, 15), QDate(1900, 1, 1),
                     ImportedHouseholds::Cut(AsciiUpper(TForm1Routines::CleanText(x.GetText(row, 12))), 32),
                     ImportedHouseholds::Cut(location.NrTarla, 16), ImportedHouseholds::Cut(location.NrParc, 32),
                     LandCategory(x.GetText(row, 16)),
                     ImportedHouseholds::Cut(AsciiUpper(Trim(x.GetText(row, 13))), 20), outside ? 0 : area,
                     outside ? area : 0, ImportedHouseholds::Cut(Trim(holder), 240)});
            TContor::LetRun();
        }
    });
}
