// VolumeData, NewVolume: the creation of register data
#pragma once
// The creation of register data: a volume with its first household, and one household with
// its identification row, its head of household for every register year and a record of
// zeros in every yearly chapter table for every register year. No window is needed: the
// volume dialog, the position commands of the household list and the imports call these.
//
// Each creation is one data-folder transaction: it happens whole or not at all. The
// identifier counters are taken before anything is written and are not given back when the
// creation fails, so a failure leaves a gap in the identifiers, never a half household.
// Engine errors and refused values reach the caller as sql::SqlError.
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class TForm1Log;
class TForm1Settings;

namespace household {

// The register years, in order: "2015" .. "2019".
QStringList RegisterYears();

// Called before each statement of a creation with the name of the table it writes
// ("Volume", "Identificare", "Cap1", "Cap2A" ... "Cap10B", "Log"). Empty in the program;
// tests throw from it to break a creation half-way.
extern std::function<void(const QString& table)> BeforeStatement;

// One statement of a register change on table: BeforeStatement first, pending messages after.
void RunStatement(const QString& table, const QString& text, const QVariantList& params);

// Creates one household in the volume IDVOL at position POZ with page PAG, roll number ROL,
// cancelled mark ANULAT ("NU" or "DA") and year of entry ANULIN (empty: none). IDVOL, POZ,
// PAG and ANULIN are whole numbers in plain decimal. IDID receives the new identifier as soon
// as it is taken, also when the creation then fails. Years are the register years to write.
void CreateHousehold(const TForm1Settings& Settings, const QStringList& Years,
                     const QString& IDVOL, const QString& POZ, const QString& PAG,
                     const QString& ROL, const QString& ANULAT, const QString& ANULIN,
                     QString& IDID);

// What a new volume is made of.
struct VolumeData {
    QString Localit;
    QString TipRA;    // "1" .. "4"
    QString Siruta;   // may be empty
    QString Volum;
    qint64 NrFile = 0;
};

struct NewVolume {
    QString IDVOL;
    QString IDID;    // the household at position 1
};

// Adds the volume, its household at position 1 (page "0", roll number "0", not cancelled,
// year of entry ANULIN) and the log line "Adaugare volum <volume> tip <type> loc.<locality>,
// <capacity> pozitii.". A non-empty SIRUTA code is then given to every volume of the
// locality; an empty one leaves the other volumes' codes as they are. Step (optional) runs
// after the volume row and after the household, for a progress bar.
NewVolume AddVolume(TForm1Log& Log, const QStringList& Years, const VolumeData& Volume,
                    const QString& ANULIN, const std::function<void()>& Step = {});

// The log line of a new volume.
QString AddVolumeLogText(const VolumeData& Volume);

} // namespace household
