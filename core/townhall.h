// TownHall: the town hall's identity (county, UAT, kind, SIRUTA code, fiscal code, mayor, secretary).
#pragma once
// A plain value, kept under CONST of the data folder's settings file. The settings window edits
// it; every other user (picker, locality check, register book, certificates, reports) reads it
// from the session state (TForm1Base::Identity) without any window.
#include <QString>
#include <QStringList>

class TForm1Settings;

struct TownHall {
    // -1 until loaded: no county, no kind.
    int County = -1;       // JUDET: index into Counties(), the county's number
    int Kind = -1;         // TIPLOC: 0 COMUNA, 1 ORASUL, 2 MUNICIPIUL
    QString Commune;       // COMUNA: the UAT's name
    QString Siruta;        // SIRUTA: the UAT's code
    QString FiscalCode;    // CFE
    QString Mayor;         // PRIMAR
    QString Secretary;     // SECRETAR

    // The county's name ("" when the number is out of range) and the kind's word.
    QString CountyName() const;
    QString KindName() const;

    // Reads the value from the settings file; missing keys read as empty or 0.
    static TownHall Load(const TForm1Settings& settings);
    // Writes every field; the texts as the settings file keeps typed text (see StoredText).
    // A write that fails throws IniWriteError.
    void Save(const TForm1Settings& settings) const;

    // The 42 counties in the order of their numbers (see the note in townhall.cpp).
    static const QStringList& Counties();
    // The names in the order the pickers show them.
    static const QStringList& CountiesByName();
    static const QStringList& Kinds();
    // A SIRUTA TIPLOC letter ("C", "O", "M") as a kind number.
    static int KindOfLetter(const QString& letter);

    // A typed text as the settings file keeps it: blanks trimmed and doubled ones collapsed, s
    // and t with the comma below as the cedilla forms.
    // A text enclosed in a pair of quotes gets one more pair, which the reader takes off again.
    static QString StoredText(const QString& typed);

    bool operator==(const TownHall&) const = default;
};
