// siruta: the SIRUTA locality nomenclature as the table "Siruta.dbf" of a data folder, and look-ups in it.
#pragma once
// The national list of counties, administrative units (UAT) and localities with their codes is
// carried in the program and laid out once per data folder. Its columns:
//   CODJUD DECIMAL(6,0), JUDET CHAR(32), TIPLOC CHAR(1), SJUD CHAR(3), UAT CHAR(40),
//   SUAT CHAR(6), LOC CHAR(40), SLOC CHAR(6)
// The picker window over it is TSirutaF (maintenance/sirutapicker.h).
#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QObject;
class TForm1Base;

namespace siruta {

// Opens the picker over a window (owner), positioned by a code, on the folders and town hall of
// base; the chosen locality's code, "" when none was chosen. Set by ConnectSirutaPicker
// (maintenance/sirutapicker.h); unset, nothing is chosen.
extern std::function<QString(QObject& owner, TForm1Base* base, const QString& code)> ChooseSiruta;

// One row of the table.
struct Row {
    QString County;        // JUDET
    QString Kind;          // TIPLOC: "C", "O" or "M"
    QString Uat;           // UAT
    QString UatCode;       // SUAT
    QString Locality;      // LOC
    QString LocalityCode;  // SLOC
};

// The carried list as it is stored in the program.
QByteArray CarriedList();

// Creates the table file at path and fills it from the list (the carried one when not given),
// one row per non-empty line, in list order. Errors propagate; a partly built file is removed
// so that the next call builds it anew.
void CreateTable(const QString& path);
void CreateTable(const QString& path, const QByteArray& list);

// The table file "<dataDir>/Siruta.dbf" as found on disk, built from the carried list first
// when missing.
QString TablePath(const QString& dataDir);

// The first row, in the order JUDET, UAT, LOC, whose column ("SUAT", "SLOC" ...) equals code.
// Engine errors propagate as sql::SqlError.
std::optional<Row> Find(const QString& dataDir, const QString& column, const QString& code);
inline std::optional<Row> FindUat(const QString& dataDir, const QString& code)
{
    return Find(dataDir, QStringLiteral("SUAT"), code);
}
inline std::optional<Row> FindLocality(const QString& dataDir, const QString& code)
{
    return Find(dataDir, QStringLiteral("SLOC"), code);
}

} // namespace siruta
