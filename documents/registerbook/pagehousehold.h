// Register page: identification, chapter 1 (members), chapter 2a (land owned), chapter 2b (parcels).
#pragma once
#include <QDate>
#include <QString>
#include <QStringList>

namespace sql { class Query; }

namespace registerpage {

// The 62 identification values of the household row (a row of the household range query).
void Identification(QStringList& Values, const sql::Query& Household, const QString& County,
                    const QString& Commune, const QString& Year);

// The 100 values of chapter 1: the first 20 members of the working year, "-" in the rows
// left. Persons is false for legal entities (types 3 and 4), whose rows are all "-".
// Returns the member count read, up to 21; more than 20 means some were left off.
int Members(QStringList& Values, sql::Query& Sx, const QString& DataDir, const QString& Idid,
            const QString& Year, bool Persons);

// Chapter 1's mentions: the member's areas by land category, "-" when it has none.
QString MemberAreas(const sql::Query& Member);

// The 540 values of chapter 2a.
void LandOwned(QStringList& Values, sql::Query& Sy, const QString& DataDir, const QString& Idid);

// The 264 values of chapter 2b: 22 page rows, year headers included. The rows past the page
// stay in the work table WorkTable for the annex; returns WorkTable then, else "" (the table
// is deleted).
QString Parcels(QStringList& Values, sql::Query& Sx, sql::Query& Sy, const QString& DataDir,
                const QString& Idid, const QString& WorkTable);

// The pieces of a parcel row as the page and the annex print them.
QString DeedText(const QString& Act, const QString& Number, const QDate& Issued);
QString LocationText(const QString& Tarla, const QString& Parcel);
QString CategoryText(int Code);

} // namespace registerpage
