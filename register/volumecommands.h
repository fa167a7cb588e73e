#pragma once
// The volume and position commands of the household list without the window: deleting a
// volume or a position, changing a volume, adding and changing a position, renumbering a
// volume, and renumbering a locality and register type from a volume on.
//
// Every command is one data-folder transaction, its log line included: it happens whole or
// not at all. Statements go through household::RunStatement, so household::BeforeStatement
// sees each table before it is written. Engine errors reach the caller as sql::SqlError.
//
// Deleting households (a position or a whole volume) also deletes the mirror rows of their
// lease and concession contracts held by other households, and rewrites those partners'
// chapter 3 contract rows and totals for the working year.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TForm1Log;
class TForm1Settings;

namespace volumes {

// Called after each step of a command, for a progress bar.
using Step = std::function<void()>;

// The tables holding a household's rows after its identification row, in the table list's
// order: Cap1 .. Cap16, Fisiere, AdevElib (28 tables).
QStringList HouseholdTables();

// Every household of volume IDVOL, whatever its year of entry, in position order.
QList<qint64> VolumeHouseholds(const QString& DataDir, qint64 IDVOL);

// Number of steps DeleteVolume takes.
int DeleteVolumeSteps();
// The log line of a volume's deletion.
QString DeleteVolumeLogText(const QString& Volum, const QString& Localit);
// Deletes the households of volume IDVOL (their rows in the 28 tables and their
// identification rows) and the volume's record, and writes LogText. Log and certificate
// types stay. Year is the working year (the partners' chapter 3).
void DeleteVolume(TForm1Log& Log, qint64 IDVOL, const QString& LogText, qint64 Year, const Step& Stepped = {});

// The volume's record alone.
void DeleteVolumeRecord(const QString& DataDir, qint64 IDVOL);

struct DeletedPosition {
    QStringList CertificateIds;   // IDADEVEL of the household's issued certificates
};
// Number of steps DeletePosition takes.
int DeletePositionSteps();
// The log line of a position's deletion.
QString DeletePositionLogText(const QString& Poz, const QString& Volum, const QString& Localit);
// Deletes household IDID (position POZ of volume IDVOL) from the identification table and the
// 28 tables, and, when Shift, moves the later positions of the volume up by one.
DeletedPosition DeletePosition(TForm1Log& Log, qint64 IDID, qint64 IDVOL, qint64 POZ, bool Shift,
                               const QString& LogText, qint64 Year, const Step& Stepped = {});

// What the volume dialog gives when it changes a volume.
struct VolumeChange {
    qint64 IDVOL = 0;
    QString Localit;
    QString TipRA;
    QString Volum;
    qint64 NrFile = 0;
    QString Siruta;   // empty: the locality's codes stay
    bool Renumber = false;
};
QString ModifyVolumeLogText(const QString& OldVolum, const QString& OldLocalit, const QString& OldTipRA,
                            const VolumeChange& New);
// Writes the volume's new data, gives a non-empty SIRUTA code to every volume of the new
// locality and, when asked, renumbers the volume. Counted (optional) receives the number of
// households before the renumbering steps.
void ModifyVolume(TForm1Log& Log, const VolumeChange& Change, const QString& LogText,
                  const std::function<void(int)>& Counted = {}, const Step& Stepped = {});

// Positions 1 .. n of volume IDVOL's households in the order of their old positions (equal
// positions in record order).
void RenumberVolume(const QString& DataDir, qint64 IDVOL, const Step& Stepped = {});

// Thrown by AddPosition and ModifyPosition, nothing written, when the position is held by
// another household without InsertHere: another machine took it after the dialog's check.
struct PositionTaken {
    qint64 POZ = 0;
    QString message() const;   // "Pozitia <POZ> exista deja!"
};

// A new household at position POZ of volume IDVOL; InsertHere first moves that position and
// the later ones of the volume up by one. IDID receives the new identifier.
void AddPosition(const TForm1Settings& Settings, const QStringList& Years, qint64 IDVOL, qint64 POZ,
                 bool InsertHere, const QString& PAG, const QString& ROL, const QString& ANULAT,
                 const QString& ANULIN, QString& IDID, const Step& Stepped = {});

// A household's filing after the position dialog. When it leaves volume OldIDVOL and no
// household remains there, the old volume's record goes too; true then.
struct PositionChange {
    qint64 IDID = 0;
    qint64 OldIDVOL = 0;
    qint64 IDVOL = 0;
    qint64 POZ = 0;
    qint64 PAG = 0;
    QString ROL;
    QString ANULAT;
    QString ANULIN;   // empty: none
    bool InsertHere = false;
};
bool ModifyPosition(const QString& DataDir, const PositionChange& Change, const Step& Stepped = {});

// --- renumbering of a locality and register type ---

struct Volume {
    qint64 IDVOL = 0;
    qint64 Volum = 0;
    qint64 NrFile = 0;
};
struct Placement {
    qint64 IDID = 0;
    qint64 IDVOL = 0;
    qint64 POZ = 0;
};
struct Layout {
    std::vector<Placement> Places;   // one per household, in the order given
    qint64 LastVolum = 0;            // the volume number at which the filling stopped
};
// Lays the households (already in their old order) into the volumes (ascending), each filled
// up to its capacity with positions 1, 2, 3 ... The households must fit.
Layout AssignPositions(const QList<qint64>& Households, const std::vector<Volume>& Volumes);

struct RenumberScope {
    std::vector<Volume> Volumes;   // the volumes from N on, ascending
    QList<qint64> Households;      // their households in the old order
    qint64 Capacity = 0;
    qint64 Missing() const { return qint64(Households.size()) - Capacity; }
};
// The volumes of locality Localit and type TipRA numbered N or more, with their households
// (every year of entry, cancelled or not), ordered by old volume and position.
RenumberScope ReadRenumberScope(const QString& DataDir, const QString& Localit, qint64 TipRA, qint64 N);

QString RenumberLogText(const QString& Localit, const QString& TipRA, const QString& N);
// Lays the households of Scope anew (only the rows that change are written) and drops the
// volumes after the last one used, with the log line. Scope must fit (Missing() <= 0).
void Renumber(TForm1Log& Log, const QString& Localit, qint64 TipRA, const RenumberScope& Scope,
              const QString& LogText, const Step& Stepped = {});

} // namespace volumes
