/*
 * Builds the SQL behind the household list and turns its rows into text and spreadsheet output.
 * PrepareListQuery writes the query text and binds its parameters; SetListFilter later swaps the
 * last three, so another volume can be shown without rebuilding the text. FillOpis walks the same
 * open query, either straight into the template or through a temporary table that a second query
 * sorts by name. The query and the export model belong to the caller.
 */
#include "register/householdlist.h"

#include "core/addresssql.h"
#include "core/constants.h"
#include "core/routines.h"
#include "core/templates/workbookexport.h"
#include "platform/sql/sql.h"

#include <QFile>

namespace lista {

namespace {

QString quoted(const QString& path)
{
    return sql::quotedTable(path);
}

using addresssql::address;

// The calculated columns, in one line of the select list. Holding-type names are bound.
QString calculatedColumns()
{
    const QString rep = address(QStringLiteral("R"), false, true);
    // Builds "CASE I.TIPEXPLOAT WHEN 1 THEN ? WHEN 2 THEN ? ..." with one placeholder per holding
    // type, counted from 1. These question marks come first in the whole query, so their names
    // must also be bound first.
    QString holding = QStringLiteral("CASE I.TIPEXPLOAT");
    for (int k = 1; k <= HoldingTypes.count(); ++k)
        holding += QStringLiteral(" WHEN %1 THEN ?").arg(k);
    holding += QStringLiteral(" ELSE '* nespecificat *' END AS TipExploaS");
    // Giving arg several values at once replaces the markers in one pass, so text inside an
    // address expression is not taken for another marker.
    return QStringLiteral(
               "CASE V.TIPRA WHEN 1 THEN I.NUME1 WHEN 2 THEN I.NUME1 WHEN 3 THEN I.NUME3 "
               "WHEN 4 THEN I.NUME4 ELSE '' END AS NUMEAF, ")
        + QStringLiteral("CASE V.TIPRA WHEN 1 THEN %1 WHEN 2 THEN %2 WHEN 3 THEN %3 WHEN 4 THEN %3 "
                         "ELSE '' END AS ADRESAAF, ")
              .arg(address(QStringLiteral("1"), false, false), address(QStringLiteral("2"), true, true),
                   rep)
        + QStringLiteral("CASE V.TIPRA WHEN 3 THEN %1 WHEN 4 THEN %2 ELSE '' END AS SEDIUF, ")
              .arg(address(QStringLiteral("3"), true, true), address(QStringLiteral("4"), true, true))
        + holding + QStringLiteral(", ")
        + QStringLiteral("CASE WHEN I.ANULIN=? THEN 'X' ELSE '' END AS POZNOUA, "
                         "CASE WHEN I.ANULAT='DA' THEN 'X' ELSE '' END AS ANULATS");
}

} // namespace

qint64 NumberOf(const QString& Text)
{
    bool ok = false;
    const qint64 v = Text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

void PrepareListQuery(sql::Query& Ox, const QString& DataDir, const QString& Year,
                      const QString& Localit, qint64 TipRA, qint64 Volum)
{
    Ox.Close();
    Ox.SQL.clear();
    // Each << adds one line of text. LocalityLine (6) and VolumeLine (7) in the header count on
    // this layout, so a line added or split before them shifts both.
    Ox.SQL << QStringLiteral("SELECT I.*,")
           << QStringLiteral("V.LOCALIT, V.TIPRA, V.SIRUTA,")
           << QStringLiteral("V.VOLUM, V.NRFILE, ") + calculatedColumns()
           << QStringLiteral("FROM ") + quoted(DataDir + QStringLiteral("/Identificare.dbf")) + QStringLiteral(" I,")
           << quoted(DataDir + QStringLiteral("/Volume.dbf")) + QStringLiteral(" V")
           << QStringLiteral("WHERE V.IDVOL=I.IDVOL AND (I.ANULIN<=? OR (I.ANULIN IS NULL))")
           << QStringLiteral("AND V.LOCALIT=?")
           << QStringLiteral("AND V.TIPRA=? AND V.VOLUM=?")
           << QStringLiteral("ORDER BY I.POZ");
    const qint64 year = NumberOf(Year);
    Ox.Params.clear();
    for (int k = 1; k <= HoldingTypes.count(); ++k)
        Ox.Params << HoldingTypes[k];
    // The first year marks new positions in POZNOUA, the second hides households entered later.
    // Locality, type and volume must stay last: with 11 holding types they are parameters 13, 14
    // and 15 of 16, counted from 0.
    Ox.Params << year << year << Localit << TipRA << Volum;
}

void SetListFilter(sql::Query& Ox, const QString& Localit, qint64 TipRA, qint64 Volum)
{
    const int n = Ox.Params.size();
    // A query that PrepareListQuery has not filled is left alone. Otherwise the filter is found by
    // counting back from the end, whatever the number of holding types.
    if (n < 3) return;
    Ox.Params[n - 3] = Localit;
    Ox.Params[n - 2] = TipRA;
    Ox.Params[n - 1] = Volum;
}

QString MemberLine(qint64 Rand, const QString& Nume, const QString& Init, const QString& Prenume)
{
    QString line = QString::number(Rand) + QStringLiteral(". ") + Nume;
    // An initial made only of spaces is treated as absent, so no lone full stop appears between
    // the two names.
    if (!Init.trimmed().isEmpty())
        line += QLatin1Char(' ') + Init + QLatin1Char('.');
    return line + QLatin1Char(' ') + Prenume;
}

QStringList MemberLines(const QString& DataDir, qint64 Idid, const QString& Year)
{
    QStringList lines;
    try {
        sql::Query lx;
        lx.SQL << QStringLiteral("SELECT RAND, NUME, INIT, PRENUME")
               << QStringLiteral("FROM ") + quoted(DataDir + QStringLiteral("/Cap1.dbf"))
               << QStringLiteral("WHERE IDID=?")
               << QStringLiteral("AND ANUL=?")
               << QStringLiteral("ORDER BY RAND");
        lx.Params << Idid << NumberOf(Year);
        lx.Open();
        for (lx.First(); !lx.Eof(); lx.Next())
            lines << MemberLine(lx.AsInteger(QStringLiteral("RAND")), lx.AsString(QStringLiteral("NUME")),
                                lx.AsString(QStringLiteral("INIT")), lx.AsString(QStringLiteral("PRENUME")));
    } catch (const std::exception&) {
        // The header shows what could be read.
    }
    return lines;
}

bool FillOpis(TExportXLSModel& X, sql::Query& Ox, OpisOrder Order, TForm1Routines& Routines,
              const QString& Localit, const QString& TipRA, const QString& Volum)
{
    X.ReplaceText(QStringLiteral("#LOCALIT"), Localit);
    X.ReplaceText(QStringLiteral("#TIP"), TipRA);
    X.ReplaceText(QStringLiteral("#VOLUM"), Volum);

    const int mark = Ox.RecNo();
    struct Back {
        // The destructor puts the caller's query back on its row on every way out, exceptions
        // included. A mark of 0 or a query closed meanwhile is left as it is.
        sql::Query& q;
        int mark;
        ~Back() { if (mark > 0 && q.Active()) q.SetRecNo(mark); }
    } back{Ox, mark};

    Ox.First();
    if (Order == OpisOrder::ByPosition) {
        X.FillFromDataSet(Ox);
        return true;
    }

    const QString file = Routines.UniqueTempFile(QStringLiteral("Opis"), QStringLiteral(".dbf"));
    if (file.isEmpty()) return false;
    // Declared before the table and the sorting query, so it is destroyed after them and the file
    // is already closed when it is deleted.
    struct Remove {
        QString file;
        ~Remove() { QFile::remove(file); }
    } remove{file};

    sql::Database::instance().exec(
        QStringLiteral("CREATE TABLE ") + quoted(file)
        + QStringLiteral(" (POZ DECIMAL(6,0), PAG DECIMAL(6,0), NUMEAF CHAR(40), ROL CHAR(9), ADRESAAF CHAR(60) )"));
    {
        sql::Table tx;
        tx.TableName = file;
        tx.Open();
        for (Ox.First(); !Ox.Eof(); Ox.Next()) {
            tx.Append();
            tx.SetField(QStringLiteral("POZ"), Ox.AsInteger(QStringLiteral("POZ")));
            tx.SetField(QStringLiteral("PAG"), Ox.AsInteger(QStringLiteral("PAG")));
            // The cuts at 40, 9 and 60 characters match the column widths in the CREATE TABLE
            // above; a change to one side needs the same change on the other.
            tx.SetField(QStringLiteral("NUMEAF"), Ox.AsString(QStringLiteral("NUMEAF")).left(40));
            tx.SetField(QStringLiteral("ROL"), Ox.AsString(QStringLiteral("ROL")).left(9));
            tx.SetField(QStringLiteral("ADRESAAF"), Ox.AsString(QStringLiteral("ADRESAAF")).left(60));
            tx.Post();
        }
        tx.Close();
    }
    sql::Query byName;
    // Sorting uses the name as cut in the work table, so names that differ only after character 40
    // count as equal and their order is not fixed.
    byName.SQL << QStringLiteral("SELECT * FROM ") + quoted(file) << QStringLiteral("ORDER BY NUMEAF");
    byName.Open();
    byName.First();
    X.FillFromDataSet(byName);
    byName.Close();
    return true;
}

} // namespace lista
