// certificates::HouseholdView and the text pieces of an issued certificate.
#pragma once
// The issue reads the household window's current household through a plain value the program
// wiring makes (the certificates cannot name the household register's window).
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

struct TownHall;

namespace certificates {

struct HouseholdView {
    qint64 Id = -1;
    int Type = 0;           // TIPRA of the household
    int SelectedType = 0;   // the register type chosen in the household list
    bool ListOpen = false;
    // The header texts: name, locality, register type, volume, position.
    QString Name, Locality, TypeText, Volume, Position;
    QStringList MemberLines;            // the member memo, one "<n>. <name>" a line
    QHash<QString, QVariant> Fields;    // the household list's row by upper-case field name
    QString Field(const QString& Name) const { return Fields.value(Name.toUpper()).toString(); }
    QString Trimmed(const QString& Name) const { return Field(Name).trimmed(); }
};

// "[ADRESA]": the list's address with the locality (and the commune) before it.
QString AddressText(const HouseholdView& H, const TownHall& Town);
// "[SEDIU]" of register types 1 and 2: the fiscal domicile's parts, from the empty text.
QString FiscalDomicileText(const HouseholdView& H);
// "[PJDETALIAT]": the legal entity with its seat, subunit and representative.
QString LegalEntityText(const HouseholdView& H);
// Drops every group from Open ("(cod", "cod (") through the first ")" after it (five
// characters when none follows); the value is trimmed when a group was found.
QByteArray CutCodeReferences(QByteArray Value);

} // namespace certificates
