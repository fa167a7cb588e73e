// chaptersheets: the full chapter import of another register program's export (a household file,
// one file per chapter, a mentions file), run by TStatistica::ImportChapterSheets.
#pragma once
// The run (reports/chaptersheetimport.cpp) replaces the register through the register-replacing
// step, adds IDROL to Identificare, creates the volumes and households of the household file
// and fills the chapters of the working year from the other files, in the order of Files().
//
// Every value taken from a cell is bound; the areas are computed from the cell's decimal text,
// never from a binary fraction. A row that cannot be placed (no such household, a register type
// or row number that names nothing) is left out and counted; the closing message names the
// files and counts.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

class TForm1Routines;
class MainSession;

namespace chaptersheets {

// The text as a whole number of 10^-Decimals units, digits beyond those cut off: "1.23" with
// 4 decimals is 12300, "-0.5" with 2 is -50. A comma stands for the point. Empty text or text
// that is not a decimal number is 0.
qint64 Scaled(const QString& Text, int Decimals);
// True with the value when Text (trimmed) is a whole number: "7", "-2", "+3"; not "7.5", "x".
bool Whole(const QString& Text, qint64& Value);
qint64 WholeOr(const QString& Text, qint64 Fallback);
// Upper- or lower-cases the letters a to z only; other letters stay as they are.
QString UpperAZ(const QString& Text);
QString LowerAZ(const QString& Text);
// A date written day.month.year ("01.02.1980", "1.2.1980"); 31.12.1899 when it is not one.
QString DateOr18991231(const QString& Text);
// The address of a building: "str.<street> nr.<number>", "nr.<number>" without a street.
QString BuildingAddress(const QString& Street, const QString& Number);
// The mention cut into pieces of 120 characters; none for an empty text.
QStringList MentionPieces(const QString& Text);
// The code (1 to 11) of the land category whose short name equals the text lower-cased; 1 for none.
int LandCategory(const QString& Text);

// One file of the set after the household file: its name, table and progress caption.
struct SetFile {
    const char* Name;      // "Cap1.xls" ...
    const char* Table;     // "Cap1.dbf" ...
    const char* Caption;
};
const std::vector<SetFile>& Files();

// The file Name of the set in Folder: the same base name with the chosen file's extension,
// else ".xls", else ".xlsx", letter case ignored. Empty when there is none.
QString FindSetFile(const QString& Folder, const QString& Name, const QString& ChosenSuffix);

// Rows left out, per file in the order they were met.
class SkippedRows {
public:
    void Add(const QString& File);
    int Total() const;
    // "" when none; otherwise one line per file: "Cap7.xls: 3 randuri".
    QString Text() const;
private:
    std::vector<std::pair<QString, int>> m_files;
};

// A file of the set that is missing or cannot be read; the text names it.
class SetFileError : public std::runtime_error {
public:
    explicit SetFileError(const QString& Message);
    QString message() const { return m_message; }
private:
    QString m_message;
};

// The import of a file set into a register whose tables were just created empty: IDROL added to
// Identificare, the household file (the chosen one), then the chapter files of Files() from the
// chosen file's folder. Volumes and households are made through AddVolume and CreateHousehold.
// Engine errors (sql::SqlError) and SetFileError end it; what was written stays for the caller
// to put back.
class Import {
public:
    Import(TForm1Routines& Routines, const QString& DataDir, const QString& ChosenFile,
           const QString& Year, const QString& FirstYear);
    ~Import();

    // Adds a volume with its household at position 1; returns its IDVOL.
    std::function<QString(const QString& Localit, const QString& TipRA, const QString& Volum,
                          const QString& AnulIn)> AddVolume;
    // Adds a household; returns its IDID.
    std::function<QString(const QString& IDVOL, const QString& POZ, const QString& PAG,
                          const QString& ROL, const QString& AnulIn)> CreateHousehold;

    void Run();
    SkippedRows Skipped;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace chaptersheets

// Makes the main window's hidden Button9 run the import with the reports form of the main window.
void ConnectChapterSheetImport();
