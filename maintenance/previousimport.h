// TPreviousImport: the one-time import of the previous edition's register (years 2010-2014) into
// an empty data folder, with the rebuild of its volumes.
#pragma once
// The work is done in the folder switch's staging folder beside the tables: the old files are
// copied there (the changed tables converted on the way), the rebuild runs there, and only at
// the end are the data folder's files moved aside (into "<ProgDir>/DataBAK", as a restore
// does) and the converted ones put in. Any
// failure leaves the data folder as it was and says why. The old-layout tables are left for
// the next start's upgrade to convert.
#include <QSet>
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

    // Copies the table file from (of the old folder) to to, converted on the way as the import
    // converts it: the action log emptied; the years of a yearly table changed (2014 -> 2015,
    // 2010-2013 -> +6) and 2016-2019 emptied (zeros, empty texts, only the heads of Cap1, no
    // parcels); chapter 7 of 2015 one semester on; the households in cancelled left out of
    // IDENTIFICARE to CAP15B. Records marked deleted are copied as they are. Throws dbf::Error
    // and PreviousImportError (a column the conversion needs is missing).
    static void ConvertTable(const QString& from, const QString& to, const QSet<qint64>& cancelled);
    // True when the file is a table that ConvertTable changes (by name, any letter case).
    static bool Converted(const QString& fileName);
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

