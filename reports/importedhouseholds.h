// ImportedHouseholds: volumes and households found or created by the sheet imports
#pragma once
// The members and parcels import and the household-head list imports walk a sheet whose rows
// name a locality, register type, volume and position. ImportedHouseholds finds the volume and
// the household a row names, creating them through the volume dialog (TStatistica::VolAdd)
// when missing, and remembers them for the rest of the run. Values travel bound.
//
//   ImportedHouseholds h(form, volumeWriter, "2015");
//   const QString idvol = h.Volume("DEALU", 1, 3, "50");
//   const qint64 idid = h.Household(idvol, 12);
//   h.WriteHead(idid, 2018, name, code, PersonSurname(name), ...);
#include "reports/nationalregister/exportrun.h"

#include <QDate>
#include <QHash>
#include <QString>

class ImportedHouseholds {
public:
    // Anulin: the year of entry of every volume and household created.
    ImportedHouseholds(const TStatistica& Form, TStatistica::VolumeWriter Writer, const QString& Anulin);

    // The volume of Locality, Type and Volume, added with Capacity positions when missing.
    QString Volume(const QString& Locality, int Type, qint64 Volume, const QString& Capacity);
    // The household at Position of volume IDVOL, created (page = position, roll "0") when missing.
    qint64 Household(const QString& IDVOL, qint64 Position);

    // The holder's name and code in the household's identification record: NUME1 and CNP1
    // for types 1 and 2, NUME3 and CUIR for types 3 and 4.
    void WriteHolder(qint64 IDID, int Type, const QString& Name, const QString& Code);
    // The head row (RAND 1) of Year: the three name parts, the code as given, the sex and
    // birth date of a valid personal code, else CODSEX "2" and the zero date.
    void WriteHead(qint64 IDID, int Year, const QString& Code, const QString& Surname,
                   const QString& Initial, const QString& FirstNames);

    // Sex code and birth date of a code as the head row takes them.
    static QString SexCode(const QString& Code);
    static QDate BirthDate(const QString& Code);
    // Text cut to a column's width (the engine refuses longer text).
    static QString Cut(const QString& Text, int Width);

private:
    const TStatistica& m_form;
    TStatistica::VolumeWriter m_writer;
    QString m_anulin;
    QHash<QString, QString> m_volumes;      // locality|type|volume -> IDVOL
    QHash<QString, qint64> m_households;    // IDVOL|position -> IDID
};
