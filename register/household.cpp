/*
 * Creates households and volumes in the data folder's tables. CreateHousehold and AddVolume both
 * check their numbers and take new identifiers first, then open a transaction and hand over to
 * writeHousehold, which inserts the Identificare row, the Cap1 rows and the zero records of the
 * chapter tables. Statements pass through one helper that first calls the BeforeStatement hook.
 * The commit comes last, so an exception on the way leaves before it is reached.
 */
#include "register/household.h"

#include "core/actionlog.h"
#include "core/constants.h"
#include "core/settings.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"
#include "register/chaptermodel.h"

#include <QCoreApplication>

namespace household {

// May be left empty. When set, it receives the table's name before the statement runs, and an
// exception thrown from it keeps that statement from being executed.
std::function<void(const QString& table)> BeforeStatement;

namespace {

QString tablePath(const QString& dataDir, const QString& fileName)
{
    return sql::quotedTable(dataDir + QLatin1Char('/') + fileName);
}

void statement(const QString& table, const QString& text, const QVariantList& params)
{
    if (BeforeStatement)
        BeforeStatement(table);
    sql::Database::instance().exec(text, params);
}

void run(const QString& table, const QString& text, const QVariantList& params)
{
    statement(table, text, params);
}

// A whole number written in plain decimal; anything else is refused before a row is written.
qlonglong wholeNumber(const QString& column, const QString& text)
{
    // Surrounding spaces are accepted, so " 12 " gives 12, while an empty text, "12.5" or a number
    // beyond 64 bits leaves ok false and throws.
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw sql::SqlError(QStringLiteral("Valoare incorecta pentru %1: \"%2\" nu este un numar intreg.")
                                .arg(column, text),
                            QStringLiteral("Identificare"), column);
    return v;
}

// INSERT of the zero records of one chapter table for yearCount years: IDID and ANUL bound,
// the column list one line per register row. One statement per table rather than one per
// year: each statement costs a pass through the table layer's locks and checks.
QString zeroRecordStatement(const QString& dataDir, const chapters::ChapterGrid& grid, int yearCount)
{
    // The column names and the zeros grow in the same loop, so their counts match. Only IDID and
    // ANUL are placeholders, which lets one parameter list serve the statement of every chapter
    // table.
    QStringList lines;
    lines << QStringLiteral("INSERT INTO ") + tablePath(dataDir, grid.fileName)
          << QStringLiteral("(IDID, ANUL");
    // The names are expected row after row, perRow of them for each: with three values per row,
    // row 2 and k 1 pick entry 7.
    const QStringList fields = grid.fieldNames();
    const int perRow = int(grid.values.size());
    QString zeros;
    for (int row = 0; row < grid.rowCount; ++row) {
        QString names;
        for (int k = 0; k < perRow; ++k) {
            names += QLatin1Char(',') + fields.at(row * perRow + k);
            zeros += QStringLiteral(",0");
        }
        lines << names;
    }
    lines << QStringLiteral(")");
    QStringList records;
    // Two years give two value groups, each taking its own IDID and ANUL pair in order.
    for (int y = 0; y < yearCount; ++y)
        records << QStringLiteral("(?, ?") + zeros + QStringLiteral(")");
    lines << QStringLiteral("VALUES ") + records.join(QStringLiteral(",\n"));
    return lines.join(QLatin1Char('\n'));
}

// The returned reference points to the cached list, which a call with another folder or year count
// refills, so use it before making such a call.
const QStringList& zeroRecordStatements(const QString& dataDir, int yearCount)
{
    // Built once per data folder and year count: 17 texts of a few thousand characters each.
    static QString builtFor;
    // No list of years has this size, so the first call builds the texts.
    static int builtYears = -1;
    static QStringList texts;
    if (builtFor != dataDir || builtYears != yearCount || texts.isEmpty()) {
        texts.clear();
        for (const chapters::ChapterGrid& g : chapters::ChapterGrids())
            texts << zeroRecordStatement(dataDir, g, yearCount);
        builtFor = dataDir;
        builtYears = yearCount;
    }
    return texts;
}

// Opens no transaction: the caller must hold one around the call, because the rows of one
// household are spread over many statements.
void writeHousehold(const QString& dataDir, const QStringList& years, qlonglong idid,
                    qlonglong idvol, qlonglong poz, qlonglong pag, const QString& rol,
                    const QString& anulat, const QVariant& anulin)
{
    statement(QStringLiteral("Identificare"),
        QStringLiteral("INSERT INTO ") + tablePath(dataDir, QStringLiteral("Identificare.dbf"))
            + QStringLiteral("\n(IDID, IDVOL, POZ, PAG, ROL, ANULAT, ANULIN, TIPEXPLOAT)"
                             "\nVALUES (?, ?, ?, ?, ?, ?, ?, 0)"),
        {idid, idvol, poz, pag, rol, anulat, anulin});
    // Without years the VALUES lists below would be empty and the statements malformed, so only
    // the Identificare row is written.
    if (years.isEmpty())
        return;

    // One record per year, in the order of the years; bound as (IDID, ANUL) pairs.
    QVariantList pairs;
    // Household 7 with the years 2015 and 2016 gives 7, 2015, 7, 2016. A year that is not a number
    // throws here, after the Identificare insert, and the caller then never reaches its commit.
    for (const QString& year : years)
        pairs << idid << wholeNumber(QStringLiteral("ANUL"), year);

    QStringList heads;
    QVariantList headParams;
    const QString headName = KinshipNames[1];
    // For y = 1 the identifier and the year are entries 2 and 3 of the pairs. The name is added as
    // the third parameter, in the order of the placeholders.
    for (int y = 0; y < years.size(); ++y) {
        heads << QStringLiteral("(?, ?, 1, 'NU', '1', '1', ?)");
        headParams << pairs.at(2 * y) << pairs.at(2 * y + 1) << headName;
    }
    statement(QStringLiteral("Cap1"),
        QStringLiteral("INSERT INTO ") + tablePath(dataDir, QStringLiteral("Cap1.dbf"))
            + QStringLiteral("\n(IDID, ANUL, RAND, DECEDAT, CODSEX, COD, DENUM)\nVALUES ")
            + heads.join(QStringLiteral(",\n")),
        headParams);

    // The texts were built by walking ChapterGrids in order, so entry i belongs to grid i. The
    // year count must equal the number of pairs, or placeholders and parameters would not match.
    const QStringList& texts = zeroRecordStatements(dataDir, int(years.size()));
    const auto& grids = chapters::ChapterGrids();
    for (int i = 0; i < grids.size(); ++i)
        statement(grids.at(i).table, texts.at(i), pairs);
}

} // namespace

// Gives callers outside this namespace's helpers the same hook as the inserts here; it neither
// opens nor commits a transaction.
void RunStatement(const QString& table, const QString& text, const QVariantList& params)
{
    run(table, text, params);
}

QStringList RegisterYears()
{
    return {QStringLiteral("2015"), QStringLiteral("2016"), QStringLiteral("2017"),
            QStringLiteral("2018"), QStringLiteral("2019")};
}

void CreateHousehold(const TForm1Settings& Settings, const QStringList& Years,
                     const QString& IDVOL, const QString& POZ, const QString& PAG,
                     const QString& ROL, const QString& ANULAT, const QString& ANULIN,
                     QString& IDID)
{
    // The output IDID is set before the checks below, so it names an existing household only once
    // the function has returned without throwing.
    const qlonglong idid = Settings.NextId(QStringLiteral("IDID"));
    IDID = QString::number(idid);
    // Checked before the transaction: a value that is not a number writes nothing at all.
    const qlonglong idvol = wholeNumber(QStringLiteral("IDVOL"), IDVOL);
    const qlonglong poz = wholeNumber(QStringLiteral("POZ"), POZ);
    const qlonglong pag = wholeNumber(QStringLiteral("PAG"), PAG);
    // A blank text stays an empty QVariant, which keeps "no year" distinct from the number 0.
    const QVariant anulin = ANULIN.trimmed().isEmpty()
                                ? QVariant()
                                : QVariant(wholeNumber(QStringLiteral("ANULIN"), ANULIN));
    dbf::Transaction tr(Settings.DataDir);
    writeHousehold(Settings.DataDir, Years, idid, idvol, poz, pag, ROL, ANULAT, anulin);
    tr.commit();
}

// Volume "3" of type "1" in "Sat" with 120 files gives "Adaugare volum 3 tip 1 loc.Sat, 120
// pozitii."
QString AddVolumeLogText(const VolumeData& Volume)
{
    return QStringLiteral("Adaugare volum ") + Volume.Volum + QStringLiteral(" tip ") + Volume.TipRA
         + QStringLiteral(" loc.") + Volume.Localit + QStringLiteral(", ")
         + QString::number(Volume.NrFile) + QStringLiteral(" pozitii.");
}

// Adds a volume together with its first household and returns both identifiers. Step, when given,
// runs after the volume insert and again after the household's rows; both calls lie inside the
// transaction, so an exception from it skips the commit.
NewVolume AddVolume(TForm1Log& Log, const QStringList& Years, const VolumeData& Volume,
                    const QString& ANULIN, const std::function<void()>& Step)
{
    const QString& d = Log.DataDir;
    const qlonglong tip = wholeNumber(QStringLiteral("TIPRA"), Volume.TipRA);
    const qlonglong volum = wholeNumber(QStringLiteral("VOLUM"), Volume.Volum);
    const QVariant anulin = ANULIN.trimmed().isEmpty()
                                ? QVariant()
                                : QVariant(wholeNumber(QStringLiteral("ANULIN"), ANULIN));

    NewVolume made;
    const qlonglong idvol = Log.NextId(QStringLiteral("IDVOL"));
    made.IDVOL = QString::number(idvol);
    const qlonglong idid = Log.NextId(QStringLiteral("IDID"));
    made.IDID = QString::number(idid);

    dbf::Transaction tr(d);
    run(QStringLiteral("Volume"),
        QStringLiteral("INSERT INTO ") + tablePath(d, QStringLiteral("VOLUME.dbf"))
            + QStringLiteral("\n(IDVOL, LOCALIT, TIPRA, SIRUTA, VOLUM, NRFILE)\nVALUES (?, ?, ?, ?, ?, ?)"),
        {idvol, Volume.Localit, tip, Volume.Siruta, volum, Volume.NrFile});
    if (Step)
        Step();
    // The first household takes position 1, page 0 and roll "0", and is linked to the volume by
    // the idvol inserted above.
    writeHousehold(d, Years, idid, idvol, 1, 0, QStringLiteral("0"), QStringLiteral("NU"), anulin);
    if (Step)
        Step();
    // AddLog does not go through the statement helper, so the hook is called by hand to announce
    // this write too.
    if (BeforeStatement)
        BeforeStatement(QStringLiteral("Log"));
    Log.AddLog(AddVolumeLogText(Volume));
    // An empty code would wipe the code the locality's other volumes already carry.
    if (!Volume.Siruta.isEmpty())
        run(QStringLiteral("Volume"),
            QStringLiteral("UPDATE ") + tablePath(d, QStringLiteral("VOLUME.dbf"))
                + QStringLiteral("\nSET SIRUTA=?\nWHERE LOCALIT=?"),
            {Volume.Siruta, Volume.Localit});
    // Kept after the SIRUTA update, so that the locality's other volumes change together with the
    // new one.
    tr.commit();
    return made;
}

} // namespace household
