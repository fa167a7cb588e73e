#pragma once
// The SIRUTA locality nomenclature: the national list of counties, administrative units (UAT)
// and localities with their codes, carried in the program and laid out once per data folder
// as the table "Siruta.dbf".
#include <QByteArray>
#include <QString>

class TSirutaF {
public:
    virtual ~TSirutaF() = default;

    // Creates the table file at Path and fills it from the carried list, one row per
    // non-empty line, in list order. Errors propagate; a partly built file is removed so
    // that the next call builds it anew.
    static void CreateSirutaTable(const QString& Path);
    // The same from a list given as text (lines separated by CR LF or LF).
    static void CreateSirutaTable(const QString& Path, const QByteArray& List);

    // The carried list as it is stored in the program.
    static QByteArray CarriedList();
};
