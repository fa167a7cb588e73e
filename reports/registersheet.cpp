/*
 * Replaces the register's data with that of an exported sheet, row by row. ImportRegisterSheet
 * checks the settings and the file, then lets RegisterReplace run the import. Each row is led to
 * its volume and household, which are created when absent, and updates the identification; its
 * kind then decides whether members, land areas or parcels follow. SplitBarPieces and
 * NormalizePersonName leave their results in the form's fields (Pieces, Words and the three
 * flags), so these must be read before the next cell or name is split. Totals are derived after
 * the last row.
 */
#include "reports/registersheet.h"

#include "core/actionlog.h"
#include "core/constants.h"
#include "core/mainsession.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/progresswindow.h"
#include "core/registerreplace.h"
#include "core/routines.h"
#include "core/townhall.h"
#include "platform/sql/sql.h"
#include "platform/workbook/sheetsource.h"
#include "reports/nationalregister/exportrun.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHash>
#include <QLabel>
#include <QProgressBar>

namespace registersheet {

// Blank text is a valid zero. Four decimal places turn hectares into square metres: "1.25" gives
// 12500.
bool HectaresToM2(const QString& Text, qint64& M2)
{
    M2 = 0;
    const QString t = Text.trimmed();
    if (t.isEmpty())
        return true;
    // The export writes a point; a comma here is not a decimal mark we can trust.
    return !t.contains(u',') && wb::scaledDecimal(t, 4, M2);
}

// Looks for two numbers and a remark. "T 12/3 P 45 la drum" gives NrTarla "12/3", NrParc "45" and
// Mentiuni "la drum"; letters in front of either number are dropped. Text without a digit gives
// three empty fields.
Location ParseLocation(const QString& Text)
{
    const auto fromFirstDigit = [](const QString& s) {
        qsizetype i = 0;
        while (i < s.size() && !s.at(i).isDigit()) ++i;
        return s.mid(i);
    };
    Location l;
    const QString s = fromFirstDigit(Text);
    const qsizetype blank = s.indexOf(u' ');
    QString rest;
    if (blank < 0) {
        // A single number is taken as the parcel: "P 45" fills NrParc and leaves NrTarla empty.
        rest = s;
    } else {
        l.NrTarla = s.left(blank);
        rest = s.mid(blank + 1);
    }
    rest = fromFirstDigit(rest.trimmed()).trimmed();
    const qsizetype blank2 = rest.indexOf(u' ');
    if (blank2 < 0) {
        l.NrParc = rest;
    } else {
        l.NrParc = rest.left(blank2);
        l.Mentiuni = rest.mid(blank2 + 1).trimmed();
    }
    return l;
}

int CategoryCode(const QString& Name)
{
    // The names must match whole after upper-casing; other text, blank included, gets 11.
    const QString n = Name.toUpper().trimmed();
    if (n == u"ARABIL") return 1;
    if (n == u"CURTI CLADIRI") return 9;
    if (n == u"VIE") return 4;
    if (n == u"LIVADA") return 5;
    if (n == u"FANETE") return 3;
    return 11;
}

int RelationCode(const QString& Text)
{
    // The code is the letter's place in "CSFAN", counted from 1, so "fiu" gives 3. Blank text
    // counts as N, and an unknown letter, not found at -1, becomes 0 and then also 5. The result
    // is thus 1 to 5, which the import uses as an index into KinshipNames.
    const QChar letter = Text.isEmpty() ? QChar(u'N') : Text.at(0).toUpper();
    const int k = int(QStringLiteral("CSFAN").indexOf(letter)) + 1;
    return k > 0 ? k : 5;
}

QString Cut(const QString& Text, int Width)
{
    // The import calls this with the widths of the table columns; shorter text passes unchanged.
    return Text.size() > Width ? Text.left(Width) : Text;
}

} // namespace registersheet

using namespace registersheet;

namespace {

const QString Title = QStringLiteral("Import registru");

// Upper and lower case of the letters A to Z only.
QString upperAZ(QString s)
{
    for (QChar& c : s)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
    return s;
}
QString lowerAZ(QString s)
{
    for (QChar& c : s)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    return s;
}

bool blankRow(const TExpXLSOLE& x, int row, int lastCol)
{
    // Sheet columns count from 1.
    for (int c = 1; c <= lastCol; ++c)
        if (!x.GetText(row, c).trimmed().isEmpty()) return false;
    return true;
}

// A whole number written in a cell, as the volume and position columns hold it.
bool wholeNumber(const QString& text, qint64& value)
{
    bool ok = false;
    // Blank text and forms such as "12.0" are refused, not rounded; the import then reports the
    // row.
    value = text.trimmed().toLongLong(&ok);
    return ok;
}

// The statement keeps its question marks and the values follow on their own line, in the same
// order, so that a failed update can be repeated by hand.
QString statementText(const QString& text, const QVariantList& params)
{
    QStringList values;
    for (const QVariant& v : params) values << (v.isNull() ? QStringLiteral("NULL") : v.toString());
    return text + QStringLiteral("\r\n  valori: ") + values.join(QStringLiteral(" | ")) + QStringLiteral("\r\n");
}

} // namespace

bool TStatistica::SplitBarPieces(const QString& Text)
{
    // Cleared before the test, so after a false result Piece() gives empty texts and not those of
    // the previous cell. The loop over the land areas relies on this.
    Pieces.clear();
    const QString s = TForm1Routines::CleanText(Text);
    if (!s.contains(u'|')) return false;
    Pieces = s.split(u'|');
    // "a|b|c" leaves "a" and "b"; a lone piece needs its closing bar, as in "a|".
    Pieces.removeLast();   // the text after the last "|"
    for (QString& p : Pieces) p = p.trimmed();
    return true;
}

QString TStatistica::Piece(int k) const
{
    // Counts from 1 and gives an empty text outside the range, so cells with fewer pieces need no
    // test by the caller.
    return k >= 1 && k <= Pieces.size() ? Pieces.at(k - 1) : QString();
}

// "MOST POP A. ion-vasile" sets Heir and Initial and leaves the words "POP", "A" and "Ion-Vasile".
// False means that nothing was left after cleaning; the flags and words are then reset all the
// same.
bool TStatistica::NormalizePersonName(const QString& Name)
{
    Words.clear();
    Deceased = Heir = Initial = false;
    QString s = Name;
    // Points and commas become blanks first, so "DEF." is recognised and "A.Ion" falls into two
    // words.
    s.replace(u'.', u' ').replace(u',', u' ');
    s = TForm1Routines::CleanText(s);
    if (s.isEmpty()) return false;
    QStringList words = s.split(u' ', Qt::SkipEmptyParts);
    if (words.first() == u"DEF" || words.first() == u"MOST") {
        (words.first() == u"DEF" ? Deceased : Heir) = true;
        // Removed before the loop, so that index 0 is the surname. A name of just this word leaves
        // Words empty and still returns true.
        words.removeFirst();
    }
    for (qsizetype i = 0; i < words.size(); ++i) {
        QString w = words.at(i);
        if (i == 0) {
            w = upperAZ(w);
        } else if (w.size() < 3) {
            w = upperAZ(w);
            Initial = true;
        } else {
            const QString lower = lowerAZ(w);
            w = lower;
            // Neighbours are compared in the unchanged copy: w already holds capitals, and a
            // raised "I" would look like a separator and raise the "o" of "Ion" as well.
            for (qsizetype j = 0; j < w.size(); ++j) {
                const bool afterOther = j == 0 || !(lower.at(j - 1) >= u'a' && lower.at(j - 1) <= u'z');
                if (afterOther && lower.at(j) >= u'a' && lower.at(j) <= u'z') w[j] = QChar(lower.at(j).unicode() - 32);
            }
        }
        Words << w;
    }
    return true;
}

// The checks come before Replace.Run, so a missing commune name, a cancelled file choice or a
// sheet without data rows ends the import before its own writing starts.
void TStatistica::ImportRegisterSheet(RegisterReplace& Replace)
{
    TErori& erori = TErori::Instance();
    Replace.Title = Title;
    // The clearing below empties the settings: the commune's name is read first.
    const QString own = TownHall::Load(m_log).Commune.trimmed().toUpper();
    if (own.isEmpty()) {
        erori.Mesaj(Title, QStringLiteral("\rCompletati numele comunei in fereastra de setari inainte de import!"),
                    TErori::mtError, TErori::mbOK);
        return;
    }
    // VolAdd supplies the writer that creates volumes and households; without it the import does
    // not begin.
    if (!VolAdd) return;

    Load1->setWindowTitle(QStringLiteral("Registrul agricol exportat"));
    Load1->setNameFilter(QStringLiteral("Foi de calcul (*.xls *.xlsx *.csv)"));
    if (Load1->exec() != QDialog::Accepted || Load1->selectedFiles().isEmpty()) return;
    const QString file = Load1->selectedFiles().first();
    if (!Replace.OpenSheet(file)) return;
    TExpXLSOLE& x = Replace.X;
    // A data row names its volume and position.
    if (Replace.FindDataRow(2, [&](int r) {
            return !x.GetText(r, 4).trimmed().isEmpty() && !x.GetText(r, 5).trimmed().isEmpty();
        }) == 0) {
        // The sheet is open by now and has to be closed on this way out too.
        x.SaveAndClose(false);
        return;
    }

    // Kept outside the run for the closing message.
    int skippedKind = 0;
    QStringList failedUpdates;
    const bool done = Replace.Run([&] {
        const VolumeWriter volumes = VolAdd(m_log, m_routines);
        sql::Database& db = sql::Database::instance();
        const QString volumeT = table("Volume.dbf"), identT = table("Identificare.dbf"),
                      cap1T = table("Cap1.dbf"), cap2aT = table("Cap2a.dbf"), cap2bT = table("Cap2b.dbf"),
                      cap3T = table("Cap3.dbf");
        const int year = Year.toInt();
        const int last = x.LastRow(), lastCol = x.LastCol();
        TContor& contor = TContor::Instance();
        contor.Bar->setMaximum(last / 500);
        contor.Descr->setText(QStringLiteral("Import..."));
        contor.Bar->setValue(0);
        TContor::LetRun();

        // Several rows can belong to one household, one per chapter, so found and created numbers
        // are remembered instead of being queried again. The bars in the keys keep the parts
        // apart: type 1 with volume 12 must differ from type 11 with volume 2.
        QHash<QString, QString> volumeIds;      // locality|type|volume -> IDVOL
        QHash<QString, QString> householdIds;   // IDVOL|position -> IDID
        QString ownSiruta;                      // the own locality's code, once a volume has one

        // Row 1 holds the headings.
        for (int row = 2; row <= last; ++row) {
            if (row % 500 == 0) {
                contor.Step();
            }
            if (blankRow(x, row, lastCol)) continue;
            // A cancelled household is marked in its name column and brings nothing in.
            if (x.GetText(row, 8).trimmed().contains(QStringLiteral("ANULAT"))) continue;

            // Register type and locality.
            const QString L = x.GetText(row, 11).trimmed().toUpper();
            bool numeric = false;
            const qint64 k = x.GetText(row, 6).trimmed().toLongLong(&numeric);
            int type = 0;
            // Column 6 blank, not a number or 0 is a holder of type 1 when the locality is the own
            // commune and of type 2 otherwise; 1 gives type 4. Other values are counted and
            // skipped before a volume is created for them.
            if (!numeric || k == 0) type = L.compare(own, Qt::CaseInsensitive) == 0 ? 1 : 2;
            else if (k == 1) type = 4;
            else {
                ++skippedKind;
                continue;
            }
            // Types 2 and 4 are filed under the own commune, whatever locality the row names; that
            // one goes into the identification below.
            const QString locality = type == 1 ? L : own;

            // Volume.
            const QString volumeText = x.GetText(row, 4), positionText = x.GetText(row, 5);
            qint64 volume = 0, position = 0;
            if (!wholeNumber(volumeText, volume))
                RegisterReplace::Fail(QStringLiteral("Randul %1: volumul \"%2\" nu este un numar intreg.").arg(row).arg(volumeText));
            if (!wholeNumber(positionText, position))
                RegisterReplace::Fail(QStringLiteral("Randul %1: pozitia \"%2\" nu este un numar intreg.").arg(row).arg(positionText));
            const QString volumeKey = locality + u'|' + QString::number(type) + u'|' + QString::number(volume);
            QString idvol = volumeIds.value(volumeKey);
            // Used twice, since AddVolume's own result is not used: the new number is read back
            // from the table.
            const auto findVolume = [&] {
                return db.scalar(QStringLiteral("SELECT IDVOL FROM ") + volumeT +
                                     QStringLiteral(" WHERE LOCALIT = ? AND TIPRA = ? AND VOLUM = ?"),
                                 {Cut(locality, 40), type, volume});
            };
            if (idvol.isEmpty()) {
                QVariant found = findVolume();
                // A volume may already stand in the table without being in the cache yet, so one
                // is added only when the query finds none.
                if (found.isNull()) {
                    // A holder of elsewhere brings another locality's code: the own volumes keep theirs.
                    if (type == 1 && !x.GetText(row, 12).trimmed().isEmpty()) ownSiruta = x.GetText(row, 12).trimmed();
                    const QString siruta = type == 1 ? x.GetText(row, 12) : ownSiruta;
                    volumes.AddVolume(locality, QString::number(type), siruta, volumeText.trimmed(),
                                      QStringLiteral("50"), Year);
                    found = findVolume();
                    if (found.isNull())
                        RegisterReplace::Fail(QStringLiteral("Randul %1: volumul %2 nu a putut fi adaugat.").arg(row).arg(volume));
                }
                idvol = QString::number(found.toLongLong());
                volumeIds.insert(volumeKey, idvol);
            }

            // Household.
            const QString householdKey = idvol + u'|' + QString::number(position);
            QString idid = householdIds.value(householdKey);
            if (idid.isEmpty()) {
                const QVariant found = db.scalar(QStringLiteral("SELECT IDID FROM ") + identT +
                                                     QStringLiteral(" WHERE IDVOL = ? AND POZ = ?"),
                                                 {idvol.toLongLong(), position});
                if (found.isNull()) {
                    const QString pos = QString::number(position);
                    // The new household's number comes back through idid, the last argument.
                    volumes.CreateHousehold(idvol, pos, pos, QStringLiteral("0"), QStringLiteral("NU"), Year, idid);
                } else {
                    idid = QString::number(found.toLongLong());
                }
                householdIds.insert(householdKey, idid);
            }
            const qint64 id = idid.toLongLong();

            // Identification.
            const auto clean = [&](int col) { return TForm1Routines::CleanText(x.GetText(row, col)); };
            const QString name = clean(8), code = clean(9), county = clean(10), place = clean(11),
                          siruta = clean(12), street = clean(13), number = clean(14);
            // Each type fills its own set of columns. The values must follow the order of the
            // marks, with the household's number last for the WHERE.
            QString text;
            QVariantList params;
            if (type == 1) {
                text = QStringLiteral("UPDATE %1 SET NUME1 = ?, CNP1 = ?, STRADA1 = ?, NR1 = ?, TIPEXPLOAT = 1 WHERE IDID = ?");
                params = {Cut(name, 68), Cut(code, 13), Cut(street, 32), Cut(number, 32), id};
            } else if (type == 2) {
                text = QStringLiteral("UPDATE %1 SET NUME1 = ?, CNP1 = ?, TIPEXPLOAT = 1, JUD2 = ?, LOC2 = ?, "
                                      "STRADA2 = ?, NR2 = ?, SIRUTA2 = ? WHERE IDID = ?");
                params = {Cut(name, 68), Cut(code, 13), Cut(county, 24), Cut(place, 40), Cut(street, 32),
                          Cut(number, 32), Cut(siruta, 8), id};
            } else {
                // The name goes into both NUME3 and NUME4, and LOC3 takes the own commune while
                // LOC4 takes the row's locality.
                text = QStringLiteral("UPDATE %1 SET NUME3 = ?, CUIR = ?, LOC3 = ?, TIPEXPLOAT = 2, NUME4 = ?, "
                                      "LOC4 = ?, JUD4 = ?, STRADA4 = ?, NR4 = ?, SIRUTAR = ? WHERE IDID = ?");
                params = {Cut(name, 68), Cut(code, 13), Cut(own, 40), Cut(name, 68), Cut(place, 40),
                          Cut(county, 24), Cut(street, 32), Cut(number, 32), Cut(siruta, 8), id};
            }
            // Filled in last and just with the table name: the values are bound separately, so a
            // "%1" inside a name is not touched.
            text = text.arg(identT);
            try {
                db.exec(text, params);
            } catch (const sql::SqlError& e) {
                // A refused identification does not stop the import. The statement is kept for the
                // file written at the end, and the row's chapter data are still imported. Database
                // errors elsewhere in the loop are not caught here.
                failedUpdates << QStringLiteral("-- randul %1: %2\r\n").arg(row).arg(e.message()) +
                                     statementText(text, params);
            }

            // Column 3 names the chapter. A row of another kind has done its work with the
            // identification.
            const QString kind = x.GetText(row, 3).trimmed();
            if (kind == u"1") {
                // The cells from column 20 on hold one person each, and the first one without a
                // bar ends the row. An empty first piece is passed over without ending it.
                for (int col = 20; SplitBarPieces(x.GetText(row, col)); ++col) {
                    if (Piece(1).isEmpty()) continue;
                    // Must come before the flags are read below. It returns false for a name of
                    // points alone, for instance, and the name columns are then left out.
                    const bool named = NormalizePersonName(Piece(1));
                    const int relation = RelationCode(Piece(4));
                    // "05.03.1980" fits the first form and "5.3.1980" the second. Without a valid
                    // date the day 30.12.1899 is stored, so the column does not stay empty.
                    QDate born = QDate::fromString(Piece(5), QStringLiteral("dd.MM.yyyy"));
                    if (!born.isValid()) born = QDate::fromString(Piece(5), QStringLiteral("d.M.yyyy"));
                    if (!born.isValid()) born = QDate(1899, 12, 30);
                    QString mentions = (Heir ? QStringLiteral("MOSTENITOR; ") : QString()) + Piece(6);
                    // Columns and values grow side by side and must stay in step: both the update
                    // and the insert pair them by position.
                    QStringList columns = {QStringLiteral("DECEDAT"), QStringLiteral("CNP"), QStringLiteral("CODSEX"),
                                           QStringLiteral("COD"), QStringLiteral("DENUM"), QStringLiteral("DATAN"),
                                           QStringLiteral("MENTIUNI")};
                    QVariantList values = {Deceased ? QStringLiteral("DA") : QStringLiteral("NU"), Cut(Piece(2), 13),
                                           Cut(Piece(3).isEmpty() ? QStringLiteral("1") : Piece(3), 1),
                                           QString::number(relation), Cut(KinshipNames[relation], 24), born,
                                           Cut(mentions, 240)};
                    for (int s = 1; s <= 11; ++s) {
                        columns << QStringLiteral("SUP%1").arg(s);
                        values << 0;
                    }
                    if (named) {
                        // With the words "POP", "A", "Ion", "Vasile" the initial is "A" and the
                        // first names start at index 2, giving "Ion-Vasile". Without an initial
                        // they start at index 1.
                        const int first = Initial ? 2 : 1;
                        columns << QStringLiteral("NUME") << QStringLiteral("INIT") << QStringLiteral("PRENUME");
                        values << Cut(Words.value(0), 32) << Cut(Initial ? Words.value(1) : QString(), 32)
                               << Cut(Words.mid(first).join(u'-'), 32);
                    }
                    int rand = 1;
                    if (relation == 1) {
                        QStringList sets;
                        for (const QString& c : columns) sets << c + QStringLiteral(" = ?");
                        // A copy, because the insert may still need the values without these two
                        // additions.
                        QVariantList p = values;
                        p << id << year;
                        if (db.exec(QStringLiteral("UPDATE ") + cap1T + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
                                        QStringLiteral(" WHERE IDID = ? AND ANUL = ? AND RAND = 1"),
                                    p) > 0)
                            continue;
                    } else {
                        // Others go after the lines already there: with two lines stored, the next
                        // is 3.
                        rand = db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + cap1T +
                                             QStringLiteral(" WHERE IDID = ? AND ANUL = ?"),
                                         {id, year}).toInt() + 1;
                    }
                    columns << QStringLiteral("IDID") << QStringLiteral("ANUL") << QStringLiteral("RAND");
                    values << id << year << rand;
                    db.exec(QStringLiteral("INSERT INTO ") + cap1T + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) +
                                QStringLiteral(") VALUES (") + QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")) +
                                QStringLiteral(")"),
                            values);
                }
            } else if (kind == u"2.1") {
                QStringList sets;
                QVariantList p;
                for (int r = 1; r <= 18; ++r) {
                    SplitBarPieces(x.GetText(row, 19 + r));
                    qint64 a = 0;
                    // A cell without a bar leaves Piece(2) empty, which counts as zero and not as
                    // an error.
                    if (!HectaresToM2(Piece(2), a))
                        RegisterReplace::Fail(QStringLiteral("Randul %1, coloana %2: suprafata \"%3\" nu este un numar.")
                                                  .arg(row).arg(19 + r).arg(Piece(2)));
                    const bool inside = r == 9 || r == 14;
                    sets << QStringLiteral("TOT%1 = ?, LOC%1 = ?, INTRA%1 = ?, EXTRA%1 = ?").arg(r);
                    p << a << a << (inside ? a : 0) << (inside ? 0 : a);
                }
                p << id << year;
                db.exec(QStringLiteral("UPDATE ") + cap2aT + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
                            QStringLiteral(" WHERE IDID = ? AND ANUL = ?"),
                        p);
            } else if (kind == u"2.2") {
                // Counts the parcels taken, not the columns, so a skipped cell leaves no gap in
                // RAND.
                int number = 0;
                for (int col = 20; SplitBarPieces(x.GetText(row, col)); ++col) {
                    // Compared as text: this drops an empty piece, "0" and entries such as "-",
                    // whose first character sorts before "0".
                    if (Piece(1).compare(QStringLiteral("0")) <= 0) continue;
                    ++number;
                    const Location l = ParseLocation(Piece(1));
                    qint64 in = 0, out = 0;
                    // For the message the first area is tested again, to quote the one that
                    // failed.
                    if (!HectaresToM2(Piece(2), in) || !HectaresToM2(Piece(3), out))
                        RegisterReplace::Fail(QStringLiteral("Randul %1, coloana %2: suprafata \"%3\" nu este un numar.")
                                                  .arg(row).arg(col).arg(HectaresToM2(Piece(2), in) ? Piece(3) : Piece(2)));
                    // The two pieces are joined and then cut up to the first capital A to Z, so
                    // "12. POP ION" becomes "POP ION". Without a capital the holders stay empty.
                    QString holders = Piece(4).trimmed() + Piece(7).trimmed();
                    qsizetype i = 0;
                    while (i < holders.size() && !(holders.at(i) >= u'A' && holders.at(i) <= u'Z')) ++i;
                    holders = holders.mid(i);
                    // The 13 marks take the values in this order; the remaining columns are
                    // written as fixed texts in the statement itself.
                    db.exec(QStringLiteral("INSERT INTO ") + cap2bT +
                                QStringLiteral(" (IDID, ANUL, RAND, MENTIUNI, ACT, NRACT, DATAELIB, TARLA, NRTARLA, NRPARC, "
                                               "CATEG, NRCAD, BLOCF, VECN, VECS, VECE, VECV, SUPIN, SUPEX, TITULARI, INLOC) "
                                               "VALUES (?, ?, ?, ?, ?, '', ?, '', ?, ?, ?, ?, '', '', '', '', '', ?, ?, ?, 'DA')"),
                            {id, year, number, Cut(l.Mentiuni, 254), QStringLiteral("T.P."), QDate(1900, 1, 1),
                             Cut(l.NrTarla, 16), Cut(l.NrParc, 32), CategoryCode(Piece(6)), Cut(Piece(5).trimmed(), 30),
                             in, out, Cut(holders, 240)});
                }
            }
        }

        // Chapter 3 follows chapter 2a.
        db.exec(QStringLiteral("UPDATE %1 SET S1 = COALESCE((SELECT B.TOT10 FROM %2 B WHERE B.IDID = %1.IDID AND B.ANUL = ?), S1) "
                               "WHERE ANUL = ?")
                    .arg(cap3T, cap2aT),
                {year, year});
        // Needs the S1 just taken over, so it must come second. With S1 500, S2 100 and S9 50 the
        // result is 550; an empty column counts as 0.
        db.exec(QStringLiteral("UPDATE %1 SET S17 = COALESCE(S1, 0) + COALESCE(S2, 0) - COALESCE(S9, 0)").arg(cap3T));
    });
    // Reached after a failed run as well, so the sheet does not stay open.
    x.SaveAndClose(false);
    // The closing messages speak of a finished import and are left out after a failure.
    if (!done) return;

    QString skipped;
    if (skippedKind > 0)
        skipped = QStringLiteral("\r%1 randuri au fost sarite: tipul detinatorului (coloana 6) nu este 0 sau 1.").arg(skippedKind);
    if (failedUpdates.isEmpty()) {
        erori.Mesaj(Title, QStringLiteral("\rTerminat ok!") + skipped, TErori::mtInformation, TErori::mbOK);
        return;
    }
    // The program's folder serves when no user folder is set.
    const QString folder = (m_log.UserDir.isEmpty() ? m_log.ProgDir : m_log.UserDir) + QStringLiteral("/Log");
    const QString sqlFile = folder + QStringLiteral("/SQL.txt");
    QFile f(sqlFile);
    // The steps run in order and stop at the first failure: folder, file, text. Truncate drops the
    // statements of an earlier import. The result chooses between naming the file and saying that
    // it could not be written.
    const bool written = QDir().mkpath(folder) && f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         f.write(failedUpdates.join(QString()).toUtf8()) >= 0;
    f.close();
    erori.Mesaj(Title,
                QStringLiteral("\rImport terminat, dar %1 actualizari ale identificarii nu au reusit.\r").arg(failedUpdates.size()) +
                    (written ? QStringLiteral("Instructiunile sunt in fisierul\r") + QDir::toNativeSeparators(sqlFile)
                             : QStringLiteral("Fisierul %1 nu a putut fi scris.").arg(QDir::toNativeSeparators(sqlFile))) +
                    skipped,
                TErori::mtWarning, TErori::mbOK);
}

void ConnectRegisterSheetImport()
{
    MainSession::ImportRegisterSheet = [](MainSession& main) {
        TStatistica s(main.log(), main.routines());
        // Set before the import, which uses the year for new volumes and households and to pick
        // the chapter rows it updates.
        s.Year = main.WorkingYear();
        // Held in a local so that it lasts until the import, which gets it by reference, has
        // returned.
        const auto replace = main.Replacing();
        s.ImportRegisterSheet(*replace);
    };
}
