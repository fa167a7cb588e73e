// TPreviousImport: the one-time import of the previous edition's register (years 2010-2014) into
// an empty data folder, with the rebuild of its volumes.
#pragma once
// The work is done on a copy in a temporary folder: the old files are copied there, every
// statement and the rebuild run there, and only at the end are the data folder's files moved
// aside (into "<ProgDir>/DataBAK", as a restore does) and the converted ones put in. Any
// failure leaves the data folder as it was and says why. The old-layout tables are left for
// the next start's upgrade to convert.
#include <QString>
#include <QStringList>

#include <functional>

class TForm1Log;
class TForm1Routines;
class TForm1Settings;

// The operator's choices from the import dialog.
struct PreviousImportChoice {
    bool Reorder = true;          // renumber the positions and rebuild the volumes
    int Order = 0;                // 0: locality, type, volume, position; 1: locality, type, street, number
    int PositionsPerVolume = 50;  // 50 to 100
};

// An import step that cannot go on; the text says why, in Romanian.
struct PreviousImportError {
    QString Text;
};

class TPreviousImport {
public:
    TPreviousImport(TForm1Routines& routines, TForm1Log& log);

    // The import dialog: fills the choice and returns true when the operator accepted.
    std::function<bool(PreviousImportChoice&)> AskChoice;

    // True when the register was imported and the program must be started again; false
    // when no previous edition was found, the operator declined or the import failed (the
    // data folder then stays as it was).
    bool ImportPreviousRegister();

    // The previous edition's data folder named by the machine settings (section "43", else
    // "42"), or "" when none exists or it lacks one of the four first tables.
    QString PreviousDataDir() const;

    // The steps, each on the folder given (the staged copy).
    static void ChangeYears(const QString& folder, const QString& table);
    static void DropCancelled(const QString& folder);
    static void EmptyLaterYears(const QString& folder);
    static void ShiftCap7Semester(const QString& folder);
    // Files the households again into new volumes; returns how many households had no
    // volume (they are left with IDVOL 0). counters are the staged folder's settings.
    static int RebuildVolumes(const QString& folder, const TForm1Settings& counters,
                              const PreviousImportChoice& choice);
    // The house number as a whole number: the digits of the text joined, 0 when none.
    static qint64 HouseNumber(const QString& text);

    // The 19 tables kept per year in the previous edition.
    static const QStringList YearlyTables;

    // Copies one file of the old folder; tests make it fail.
    static std::function<bool(const QString& from, const QString& to)> CopyFile;

private:
    TForm1Routines& m_routines;
    TForm1Log& m_log;
    int m_withoutVolume = 0;

    void stage(const QString& oldDir, const QString& staging, const PreviousImportChoice& choice);
};

