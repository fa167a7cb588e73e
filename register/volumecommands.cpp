/*
 * Carries out the commands that delete, change, add and renumber volumes and positions of the
 * register. The commands of several statements open a dbf::Transaction, do their work and commit
 * as the last act, so an exception on the way skips the commit. Most writes go through
 * household::RunStatement, and the optional Step callback reports progress between them.
 * Renumbering a locality has three stages: ReadRenumberScope collects volumes and households,
 * AssignPositions plans the places in memory, and Renumber writes them. Rows that later steps
 * depend on are read before they are deleted.
 */
#include "register/volumecommands.h"

#include "core/actionlog.h"
#include "core/constants.h"
#include "core/settings.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"
#include "register/contractsums.h"
#include "register/household.h"

#include <QSet>

#include <algorithm>

namespace volumes {

namespace {

// The path is part of the SQL text, since a table name cannot be a bound value, and so it has to
// be quoted.
QString tablePath(const QString& dataDir, const QString& table)
{
    return sql::quotedTable(dataDir + QLatin1Char('/') + table + QStringLiteral(".dbf"));
}

QVariant number(qint64 v)
{
    return QVariant::fromValue<qlonglong>(v);
}

// Callers that show no progress may pass an empty Step.
void step(const Step& s)
{
    if (s)
        s();
}

// AddLog is not run through RunStatement, so the BeforeStatement hook, when set, is called by hand
// with the name "Log".
void addLog(TForm1Log& log, const QString& text)
{
    if (household::BeforeStatement)
        household::BeforeStatement(QStringLiteral("Log"));
    log.AddLog(text);
}

// Runs text once per slice of ids, with "%IN" replaced by "(?, ?, ...)" of the slice: a long
// list stays within the engine's count of bound values.
void forIdSlices(const QList<qint64>& ids, const std::function<void(const QString& in, const QVariantList& params)>& run)
{
    constexpr int Slice = 5000;
    // 12000 ids make three runs, of 5000, 5000 and 2000. An empty list makes no run, so "IN ()"
    // never reaches the engine.
    for (int from = 0; from < ids.size(); from += Slice) {
        const int n = std::min<int>(Slice, int(ids.size()) - from);
        QStringList marks;
        QVariantList params;
        for (int i = 0; i < n; ++i) {
            marks << QStringLiteral("?");
            params << number(ids.at(from + i));
        }
        run(QStringLiteral("(") + marks.join(QLatin1Char(',')) + QStringLiteral(")"), params);
    }
}

// Returns the values of one integer column in the order of the query; no rows give an empty list.
QList<qint64> readIds(const QString& text, const QVariantList& params, const QString& field)
{
    QList<qint64> ids;
    sql::Query q;
    q.SQL << text;
    q.Params = params;
    q.Open();
    for (q.First(); !q.Eof(); q.Next())
        ids << q.AsInteger(field);
    q.Close();
    return ids;
}

// The contracts linking the deleted households to others: their identifiers per contract
// table and the partners that keep the other row of each pair.
struct ContractLinks {
    QString table;     // "Cap15A" or "Cap15B"
    QString kind;      // "A" or "B"
    // An id appears twice when both households of a contract are being deleted, which changes
    // nothing in an IN list.
    QList<qint64> contracts;
    QList<qint64> partners;
};

// Works in two passes: the contract ids on the rows of the deleted households, then the households
// on those contracts that are not deleted themselves. If 7 is deleted and contract 30 has rows for
// 7 and 9, the result is contract 30 and partner 9. It must run before the deletion, because the
// rows that show the link are removed by it.
ContractLinks contractLinks(const QString& dataDir, const QString& table, const QString& idName,
                            const QString& kind, const QList<qint64>& deleted)
{
    ContractLinks links{table, kind, {}, {}};
    const QString from = QStringLiteral(" FROM ") + tablePath(dataDir, table);
    forIdSlices(deleted, [&](const QString& in, const QVariantList& params) {
        links.contracts += readIds(QStringLiteral("SELECT ") + idName + from + QStringLiteral(" WHERE IDID IN ") + in,
                                   params, idName);
    });
    const QSet<qint64> gone(deleted.begin(), deleted.end());
    QSet<qint64> partners;
    forIdSlices(links.contracts, [&](const QString& in, const QVariantList& params) {
        for (qint64 id : readIds(QStringLiteral("SELECT IDID") + from + QStringLiteral(" WHERE ") + idName
                                     + QStringLiteral(" IN ") + in,
                                 params, QStringLiteral("IDID")))
            if (!gone.contains(id))
                partners.insert(id);
    });
    // The set removes repeats, so a partner with several contracts is handled once per kind;
    // sorting gives a fixed order, which QSet does not.
    links.partners = QList<qint64>(partners.begin(), partners.end());
    std::sort(links.partners.begin(), links.partners.end());
    return links;
}

// Deletes the rows of the deleted households from the 28 tables (the mirror rows of their
// contracts with them), then rewrites the partners' chapter 3 for the year.
void deleteHouseholdRows(const QString& dataDir, const QList<qint64>& ids, qint64 year, const Step& stepped)
{
    // Collected before the loop below deletes the rows they are read from.
    const ContractLinks links[] = {
        contractLinks(dataDir, QStringLiteral("Cap15A"), QStringLiteral("ID15A"), QStringLiteral("A"), ids),
        contractLinks(dataDir, QStringLiteral("Cap15B"), QStringLiteral("ID15B"), QStringLiteral("B"), ids)};
    for (const QString& table : HouseholdTables()) {
        const QString del = QStringLiteral("DELETE FROM ") + tablePath(dataDir, table) + QStringLiteral("\nWHERE ");
        forIdSlices(ids, [&](const QString& in, const QVariantList& params) {
            household::RunStatement(table, del + QStringLiteral("IDID IN ") + in, params);
        });
        for (const ContractLinks& l : links) {
            // The table list uses upper-case names such as "CAP1" while the links hold "Cap15A",
            // so case is ignored.
            if (l.table.compare(table, Qt::CaseInsensitive) != 0)
                continue;
            // Kind "A" gives the column ID15A. Deleting by contract id also removes the partner's
            // row, which the delete by IDID does not reach.
            const QString idName = QStringLiteral("ID15") + l.kind;
            forIdSlices(l.contracts, [&](const QString& in, const QVariantList& params) {
                household::RunStatement(table, del + idName + QStringLiteral(" IN ") + in, params);
            });
        }
        // One step per table, as DeleteVolumeSteps and DeletePositionSteps count them, even if no
        // row was deleted.
        step(stepped);
    }
    // Comes after all the deletes, so that chapter 3 is worked out from the contracts that remain.
    // A partner in both tables is updated once for each kind.
    for (const ContractLinks& l : links)
        for (qint64 partner : l.partners) {
            if (household::BeforeStatement)
                household::BeforeStatement(QStringLiteral("Cap3"));
            contracts::UpdateCap3FromContracts(dataDir, year, partner, l.kind);
        }
}

// Spaces around the number are accepted: " 12 " gives 12. An empty text or "12a" throws an
// SqlError that names the column.
qint64 wholeNumber(const QString& column, const QString& text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw sql::SqlError(QStringLiteral("Valoare incorecta pentru %1: \"%2\" nu este un numar intreg.")
                                .arg(column, text),
                            QStringLiteral("Volume"), column);
    return v;
}

// A blank year becomes an empty QVariant and not 0; other text must be a whole number or
// wholeNumber throws.
QVariant optionalYear(const QString& text)
{
    return text.trimmed().isEmpty() ? QVariant() : number(wholeNumber(QStringLiteral("ANULIN"), text));
}

// Opens a gap at poz: with 4, 5, 6 and poz 5 the positions become 4, 6, 7. It must run before the
// new position is written, or that row would be moved as well.
void shiftFrom(const QString& dataDir, qint64 idvol, qint64 poz)
{
    household::RunStatement(QStringLiteral("Identificare"),
                            QStringLiteral("UPDATE ") + tablePath(dataDir, QStringLiteral("Identificare"))
                                + QStringLiteral("\nSET POZ=POZ+1\nWHERE IDVOL=?\nAND POZ>=?"),
                            {number(idvol), number(poz)});
}

// The dialog found the position free before the writers' lock was taken: another machine may
// have filled it since, so it is looked at again under the lock.
void requireFree(const QString& dataDir, qint64 idvol, qint64 poz, qint64 idid)
{
    // Leaving out idid lets a household keep its own place; AddPosition passes -1 because its
    // household has no id yet.
    const qint64 taken = sql::Database::instance()
                             .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + tablePath(dataDir, QStringLiteral("Identificare"))
                                         + QStringLiteral("\nWHERE IDVOL=?\nAND POZ=?\nAND IDID<>?"),
                                     {number(idvol), number(poz), number(idid)})
                             .toLongLong();
    // Thrown before the caller's commit, so the position is not written.
    if (taken > 0)
        throw PositionTaken{poz};
}

} // namespace

QString PositionTaken::message() const
{
    return QStringLiteral("Pozitia %1 exista deja!").arg(POZ);
}

QStringList HouseholdTables()
{
    // The table list from Cap1 to AdevElib.
    const int first = int(TableNames.indexOf(QStringLiteral("CAP1")));
    const int last = int(TableNames.indexOf(QStringLiteral("ADEVELIB")));
    // Both ends are included, hence the + 1. The range rests on the order of TableNames: a table
    // placed between the two names is cleared with each deleted household and counted as a step.
    return TableNames.mid(first, last - first + 1);
}

// The order matters to the renumbering, which keeps it. rowid decides between households that
// share a position.
QList<qint64> VolumeHouseholds(const QString& DataDir, qint64 IDVOL)
{
    return readIds(QStringLiteral("SELECT IDID FROM ") + tablePath(DataDir, QStringLiteral("Identificare"))
                       + QStringLiteral("\nWHERE IDVOL=?\nORDER BY POZ, rowid"),
                   {number(IDVOL)}, QStringLiteral("IDID"));
}

int DeleteVolumeSteps()
{
    // The two extra steps are the VOLUME and IDENTIFICARE deletes at the end of DeleteVolume.
    return int(HouseholdTables().size()) + 2;
}

QString DeleteVolumeLogText(const QString& Volum, const QString& Localit)
{
    return QStringLiteral("Stergere Volumul ") + Volum + QStringLiteral(" loc.") + Localit;
}

void DeleteVolume(TForm1Log& Log, qint64 IDVOL, const QString& LogText, qint64 Year, const Step& Stepped)
{
    const QString& d = Log.DataDir;
    dbf::Transaction tr(d);
    addLog(Log, LogText);
    // Read first, because the IDENTIFICARE rows that tie households to the volume are deleted
    // further down.
    const QList<qint64> ids = VolumeHouseholds(d, IDVOL);
    deleteHouseholdRows(d, ids, Year, Stepped);
    for (const char* table : {"VOLUME", "IDENTIFICARE"}) {
        household::RunStatement(QLatin1String(table),
                                QStringLiteral("DELETE FROM ") + tablePath(d, QLatin1String(table))
                                    + QStringLiteral("\nWHERE IDVOL=?"),
                                {number(IDVOL)});
        step(Stepped);
    }
    tr.commit();
}

// Removes the volume's record and nothing else, so the caller must make sure that no household
// still refers to it. It opens no transaction; ModifyPosition calls it inside its own.
void DeleteVolumeRecord(const QString& DataDir, qint64 IDVOL)
{
    household::RunStatement(QStringLiteral("Volume"),
                            QStringLiteral("DELETE FROM ") + tablePath(DataDir, QStringLiteral("Volume"))
                                + QStringLiteral("\nWHERE IDVOL=?"),
                            {number(IDVOL)});
}

int DeletePositionSteps()
{
    // The two extra steps are the IDENTIFICARE delete and the closing of the gap, which is
    // reported only when Shift is set.
    return int(HouseholdTables().size()) + 2;
}

QString DeletePositionLogText(const QString& Poz, const QString& Volum, const QString& Localit)
{
    return QStringLiteral("Stergere Pozitie ") + Poz + QStringLiteral(" Vol.") + Volum + QStringLiteral(" loc.")
         + Localit;
}

DeletedPosition DeletePosition(TForm1Log& Log, qint64 IDID, qint64 IDVOL, qint64 POZ, bool Shift,
                               const QString& LogText, qint64 Year, const Step& Stepped)
{
    const QString& d = Log.DataDir;
    DeletedPosition deleted;
    dbf::Transaction tr(d);
    addLog(Log, LogText);
    // Read before deleteHouseholdRows empties AdevElib, since the ids are returned to the caller.
    for (qint64 id : readIds(QStringLiteral("SELECT IDADEVEL FROM ") + tablePath(d, QStringLiteral("AdevElib"))
                                 + QStringLiteral("\nWHERE IDID=?"),
                             {number(IDID)}, QStringLiteral("IDADEVEL")))
        deleted.CertificateIds << QString::number(id);
    household::RunStatement(QStringLiteral("IDENTIFICARE"),
                            QStringLiteral("DELETE FROM ") + tablePath(d, QStringLiteral("IDENTIFICARE"))
                                + QStringLiteral("\nWHERE IDID=?"),
                            {number(IDID)});
    step(Stepped);
    deleteHouseholdRows(d, {IDID}, Year, Stepped);
    // Closes the gap left by the deleted household: after 5 is removed from 4, 5, 6, position 6
    // becomes 5. IDVOL keeps other volumes out of it.
    if (Shift) {
        household::RunStatement(QStringLiteral("Identificare"),
                                QStringLiteral("UPDATE ") + tablePath(d, QStringLiteral("Identificare"))
                                    + QStringLiteral("\nSET POZ=POZ-1\nWHERE IDVOL=?\nAND POZ>?"),
                                {number(IDVOL), number(POZ)});
        step(Stepped);
    }
    tr.commit();
    return deleted;
}

QString ModifyVolumeLogText(const QString& OldVolum, const QString& OldLocalit, const QString& OldTipRA,
                            const VolumeChange& New)
{
    return QStringLiteral("Modificare Volum ") + OldVolum + QStringLiteral(" loc.") + OldLocalit + QStringLiteral(" TIP ")
         + OldTipRA + QStringLiteral(" in Volum ") + New.Volum + QStringLiteral(" / ") + New.Localit
         + QStringLiteral("TIP ") + New.TipRA + QStringLiteral(" pozitii ") + QString::number(New.NrFile);
}

void ModifyVolume(TForm1Log& Log, const VolumeChange& Change, const QString& LogText,
                  const std::function<void(int)>& Counted, const Step& Stepped)
{
    const QString& d = Log.DataDir;
    // Both texts are converted before the transaction opens, so a wrong one throws with nothing
    // logged or written.
    const qint64 tip = wholeNumber(QStringLiteral("TIPRA"), Change.TipRA);
    const qint64 volum = wholeNumber(QStringLiteral("VOLUM"), Change.Volum);
    dbf::Transaction tr(d);
    addLog(Log, LogText);
    household::RunStatement(QStringLiteral("Volume"),
                            QStringLiteral("UPDATE ") + tablePath(d, QStringLiteral("Volume"))
                                + QStringLiteral("\nSET LOCALIT=?,\nTIPRA=?,\nVOLUM=?,\nNRFILE=?\nWHERE IDVOL=?"),
                            {Change.Localit, number(tip), number(volum), number(Change.NrFile), number(Change.IDVOL)});
    // The code belongs to the locality, so it is set on all volumes with that LOCALIT. This volume
    // is among them because its new locality was written just above.
    if (!Change.Siruta.isEmpty())
        household::RunStatement(QStringLiteral("Volume"),
                                QStringLiteral("UPDATE ") + tablePath(d, QStringLiteral("Volume"))
                                    + QStringLiteral("\nSET SIRUTA=?\nWHERE LOCALIT=?"),
                                {Change.Siruta, Change.Localit});
    if (Change.Renumber) {
        // Gives the caller the number of steps to expect before the first one is reported.
        if (Counted)
            Counted(int(VolumeHouseholds(d, Change.IDVOL).size()));
        // RenumberVolume opens a transaction inside this one, so dbf::Transaction has to allow
        // nesting.
        RenumberVolume(d, Change.IDVOL, Stepped);
    }
    tr.commit();
}

// Numbers the households from 1 without gaps in their present order: 2, 5, 5, 9 become 1, 2, 3, 4.
void RenumberVolume(const QString& DataDir, qint64 IDVOL, const Step& Stepped)
{
    const QList<qint64> ids = VolumeHouseholds(DataDir, IDVOL);
    dbf::Transaction tr(DataDir);
    const QString text = QStringLiteral("UPDATE ") + tablePath(DataDir, QStringLiteral("Identificare"))
                       + QStringLiteral("\nSET POZ=?\nWHERE IDID=?");
    for (int i = 0; i < ids.size(); ++i) {
        household::RunStatement(QStringLiteral("Identificare"), text, {number(i + 1), number(ids.at(i))});
        step(Stepped);
    }
    tr.commit();
}

// Either makes room at POZ or insists that it is free, and only then creates the household;
// created first, it would be shifted with the rest. IDID is handed on to CreateHousehold by
// reference.
void AddPosition(const TForm1Settings& Settings, const QStringList& Years, qint64 IDVOL, qint64 POZ,
                 bool InsertHere, const QString& PAG, const QString& ROL, const QString& ANULAT,
                 const QString& ANULIN, QString& IDID, const Step& Stepped)
{
    dbf::Transaction tr(Settings.DataDir);
    if (InsertHere)
        shiftFrom(Settings.DataDir, IDVOL, POZ);
    else
        requireFree(Settings.DataDir, IDVOL, POZ, -1);
    step(Stepped);
    household::CreateHousehold(Settings, Years, QString::number(IDVOL), QString::number(POZ), PAG, ROL, ANULAT,
                               ANULIN, IDID);
    tr.commit();
}

// Returns true when the move left the old volume without households and its record was deleted.
bool ModifyPosition(const QString& DataDir, const PositionChange& Change, const Step& Stepped)
{
    // Converted before the transaction, so a wrong year stops the change before any row is
    // touched.
    const QVariant anulin = optionalYear(Change.ANULIN);
    dbf::Transaction tr(DataDir);
    // The shift can move this household too, if it is already in the volume at or after POZ. That
    // does no harm, because the UPDATE below sets its position outright: moving from 8 to 5 it
    // first becomes 9, then 5.
    if (Change.InsertHere)
        shiftFrom(DataDir, Change.IDVOL, Change.POZ);
    else
        requireFree(DataDir, Change.IDVOL, Change.POZ, Change.IDID);
    step(Stepped);
    household::RunStatement(QStringLiteral("IDENTIFICARE"),
                            QStringLiteral("UPDATE ") + tablePath(DataDir, QStringLiteral("IDENTIFICARE"))
                                + QStringLiteral("\nSET ROL=?,\nPOZ=?,\nPAG=?,\nIDVOL=?,\nANULAT=?,\nANULIN=?"
                                                 "\nWHERE IDID=?"),
                            {Change.ROL, number(Change.POZ), number(Change.PAG), number(Change.IDVOL), Change.ANULAT,
                             anulin, number(Change.IDID)});
    // The old volume goes only when no household, shown or hidden by its year of entry, is left.
    bool dropped = false;
    // Tested after the UPDATE, because until then the household itself still counts in the old
    // volume.
    if (Change.OldIDVOL != Change.IDVOL && VolumeHouseholds(DataDir, Change.OldIDVOL).isEmpty()) {
        DeleteVolumeRecord(DataDir, Change.OldIDVOL);
        dropped = true;
    }
    tr.commit();
    return dropped;
}

// Fills the volumes in the order given, each from position 1 up to its NrFile, and touches no
// table. Five households and two volumes of 3 give places 1 to 3 and then 1 and 2. Households
// beyond the total capacity get no place, which is why Renumber checks Missing() first.
Layout AssignPositions(const QList<qint64>& Households, const std::vector<Volume>& Volumes)
{
    Layout layout;
    layout.Places.reserve(size_t(Households.size()));
    int next = 0;
    for (const Volume& v : Volumes) {
        // Set before the volume is filled, so with no households at all the first volume still
        // counts as the last one to keep.
        layout.LastVolum = v.Volum;
        for (qint64 i = 1; i <= v.NrFile && next < Households.size(); ++i)
            layout.Places.push_back({Households.at(next++), v.IDVOL, i});
        // Stops as soon as the last household is placed, so a volume that would stay empty does
        // not become LastVolum.
        if (next >= Households.size())
            break;
    }
    return layout;
}

// Covers the volumes of one locality and type from number N upwards; those before N are left
// alone. Capacity is the sum of their NRFILE values.
RenumberScope ReadRenumberScope(const QString& DataDir, const QString& Localit, qint64 TipRA, qint64 N)
{
    RenumberScope scope;
    sql::Query q;
    q.SQL << QStringLiteral("SELECT IDVOL, VOLUM, NRFILE FROM ") + tablePath(DataDir, QStringLiteral("Volume"))
          << QStringLiteral("WHERE LOCALIT=?") << QStringLiteral("AND TIPRA=? AND VOLUM>=?")
          << QStringLiteral("ORDER BY VOLUM");
    q.Params = {Localit, number(TipRA), number(N)};
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        const Volume v{q.AsInteger(QStringLiteral("IDVOL")), q.AsInteger(QStringLiteral("VOLUM")),
                       q.AsInteger(QStringLiteral("NRFILE"))};
        scope.Volumes.push_back(v);
        scope.Capacity += v.NrFile;
    }
    q.Close();
    // Joined in volume order and, within a volume, in position order, so renumbering keeps the
    // sequence of the households.
    for (const Volume& v : scope.Volumes)
        scope.Households += VolumeHouseholds(DataDir, v.IDVOL);
    return scope;
}

QString RenumberLogText(const QString& Localit, const QString& TipRA, const QString& N)
{
    return QStringLiteral("Renumerotare localitate ") + Localit + QStringLiteral(" TIP ") + TipRA
         + QStringLiteral(", incepand cu volumul ") + N + QStringLiteral(".");
}

void Renumber(TForm1Log& Log, const QString& Localit, qint64 TipRA, const RenumberScope& Scope,
              const QString& LogText, const Step& Stepped)
{
    const QString& d = Log.DataDir;
    // With no volumes or too little room it returns without a log entry or any change.
    if (Scope.Volumes.empty() || Scope.Missing() > 0)
        return;
    // Where each household is now, so that a household already in its place is not written.
    QHash<qint64, std::pair<qint64, qint64>> now;
    for (const Volume& v : Scope.Volumes) {
        sql::Query q;
        q.SQL << QStringLiteral("SELECT IDID, POZ FROM ") + tablePath(d, QStringLiteral("Identificare"))
              << QStringLiteral("WHERE IDVOL=?");
        q.Params = {number(v.IDVOL)};
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            now.insert(q.AsInteger(QStringLiteral("IDID")), {v.IDVOL, q.AsInteger(QStringLiteral("POZ"))});
    }
    const Layout layout = AssignPositions(Scope.Households, Scope.Volumes);

    dbf::Transaction tr(d);
    addLog(Log, LogText);
    const QString text = QStringLiteral("UPDATE ") + tablePath(d, QStringLiteral("Identificare"))
                       + QStringLiteral("\nSET IDVOL=?, POZ=?\nWHERE IDID=?");
    for (const Placement& p : layout.Places) {
        // A household not found in the map compares as (0, 0) and is therefore written. The step
        // below is reported for unmoved households too, so the total is the number of places.
        if (now.value(p.IDID) != std::pair<qint64, qint64>(p.IDVOL, p.POZ))
            household::RunStatement(QStringLiteral("Identificare"), text,
                                    {number(p.IDVOL), number(p.POZ), number(p.IDID)});
        step(Stepped);
    }
    // Runs after the moves, when the households of the scope are all in LastVolum or before it.
    // With volumes 3, 4 and 5 and the last household placed in 4, volume 5 is deleted.
    household::RunStatement(QStringLiteral("Volume"),
                            QStringLiteral("DELETE FROM ") + tablePath(d, QStringLiteral("Volume"))
                                + QStringLiteral("\nWHERE LOCALIT=?\nAND TIPRA=? AND VOLUM>?"),
                            {Localit, number(TipRA), number(layout.LastVolum)});
    tr.commit();
}

} // namespace volumes
