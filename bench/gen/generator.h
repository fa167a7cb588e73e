#pragma once
// A synthetic register: a complete data folder of N households, written through the
// program's own table creators, table layer and settings routines, so that the folder is
// one the program could have written itself. The same seed gives the same register.
//
// What a folder holds: the 33 tables (the locality table filled), volumes per locality and
// register type of one commune, households of types 1-4 with their identification records,
// members with valid personal codes, the yearly record of every chapter for each of the five
// register years (zeros before a household's year of entry), parcels with a few photos,
// buildings with their five year slots, lease and concession contracts as mirror pairs,
// records of chapters 12-14, mentions, a log, certificate types and issued certificates, and
// "HOLVIK.set" with the town hall's identity and every counter above the identifiers used.
// Parcels name their holders as the parcel dialog stores them ("NAME; SPOUSE;"), some with a
// father's initial chapter 1 does not hold; a few members carry another household's head's
// code, a few buildings have no year of completion (blank or 0) and a few contracts name a
// household cancelled since (a stream of their own, so that the rest of a seed stays as it was).
#include <QString>
#include <QStringList>

#include <functional>

namespace reggen {

// The five register years.
constexpr int kFirstYear = 2015;
constexpr int kYearCount = 5;

struct Options {
    int households = 1000;
    quint64 seed = 1;
    QString folder;  // made when missing; must hold no register table yet
};

struct Summary {
    int households = 0;
    int volumes = 0;
    int cancelled = 0;
    int enteredLater = 0;    // year of entry after the first register year
    int members = 0;         // member rows over all years
    int parcels = 0;         // parcel rows over all years
    int photos = 0;
    int buildings = 0;
    int leaseContracts = 0;  // each one a pair of rows
    int concessionContracts = 0;
    int producerCertificates = 0;
    int successions = 0;
    int preemptions = 0;
    int mentionRows = 0;
    int logEntries = 0;
    int issuedCertificates = 0;
    double seconds = 0;
};

// Writes the register into options.folder. progress (optional) is called now and then
// with the households written so far. Throws std::runtime_error (or the table layer's
// dbf::Error) when the folder cannot be written or already holds register tables.
Summary generateRegister(const Options& options,
                         const std::function<void(int done, int total)>& progress = {});

// The locality names and SIRUTA codes the generator files households under (one commune).
QStringList localityNames();

} // namespace reggen
