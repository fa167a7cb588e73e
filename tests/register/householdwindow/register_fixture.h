/*
 * Builds the database a test starts from and fills it through one general INSERT. The constructor
 * prepares the folders and tables; the row helpers complete a map of columns and hand it to
 * insert, which binds the values. Rows are linked by ids the caller picks, and nothing here checks
 * that a household's volume or a member's household exists. The database is a single shared
 * instance, so two registers must not be alive at once.
 */
#pragma once
// A small register in a fresh data folder: the start-up roles with their folders set, the
// tables created, and helpers that add volumes, households and members with INSERTs.
#include "core/actionlog.h"
#include "core/routines.h"
#include "core/settings.h"
#include "core/tablecreation.h"
#include "platform/sql/sql.h"
#include "common/startup_roles.h"
#include "common/test_support.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QVariantMap>

#include <functional>

namespace regfix {

// The roles of the start-up window the household window uses.
using Host = testsupport::StartupRoles;

class Register {
public:
    // The folders must be set and made before CreateTables writes into them, and the reset clears
    // what an earlier register left in the shared database.
    Register()
    {
        host.ProgDir = dir.path();
        host.DataDir = dir.path() + QStringLiteral("/Data");
        host.TempDir = dir.path() + QStringLiteral("/Temp/TmpRA");
        host.WinDir = dir.path();
        QDir().mkpath(host.DataDir);
        QDir().mkpath(host.TempDir);
        sql::Database::instance().reset();
        host.CreateTables();
    }
    // Runs before the members are destroyed, so the database is reset while its folder still
    // exists.
    ~Register() { sql::Database::instance().reset(); }

    // The table name is the full file path in double quotes, which SQL reads as an identifier.
    QString table(const char* name) const
    {
        return QLatin1Char('"') + host.DataDir + QLatin1Char('/') + QLatin1String(name)
             + QStringLiteral(".dbf\"");
    }

    void insert(const char* tableName, const QVariantMap& values)
    {
        // One loop fills all three lists, so each mark lines up with its value: IDID and POZ give
        // (IDID, POZ) VALUES (?, ?). Bound values need no quoting, even O'NEIL.
        QStringList cols, marks;
        QVariantList params;
        for (auto it = values.begin(); it != values.end(); ++it) {
            cols << it.key();
            marks << QStringLiteral("?");
            params << it.value();
        }
        sql::Database::instance().exec(QStringLiteral("INSERT INTO ") + table(tableName) + QStringLiteral(" (")
                                           + cols.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
                                           + marks.join(QStringLiteral(", ")) + QStringLiteral(")"),
                                       params);
    }

    void volume(qint64 idvol, const QString& loc, int tip, int vol, int nrfile = 100)
    {
        insert("Volume", {{"IDVOL", idvol}, {"LOCALIT", loc}, {"TIPRA", tip}, {"VOLUM", vol},
                          {"NRFILE", nrfile}, {"SIRUTA", QStringLiteral("1234")}});
    }

    // A household; extra holds any further Identificare columns.
    void household(qint64 idid, qint64 idvol, int poz, const QString& name, QVariantMap extra = {})
    {
        // Inserting replaces an equal key, so the arguments win over extra.
        extra.insert(QStringLiteral("IDID"), idid);
        extra.insert(QStringLiteral("IDVOL"), idvol);
        extra.insert(QStringLiteral("POZ"), poz);
        // If extra brings any of these name columns, the name argument is ignored.
        if (!extra.contains(QStringLiteral("NUME1")) && !extra.contains(QStringLiteral("NUME3"))
            && !extra.contains(QStringLiteral("NUME4")))
            extra.insert(QStringLiteral("NUME1"), name);
        if (!extra.contains(QStringLiteral("PAG"))) extra.insert(QStringLiteral("PAG"), poz);
        if (!extra.contains(QStringLiteral("ROL"))) extra.insert(QStringLiteral("ROL"), QString::number(idid));
        insert("Identificare", extra);
    }

    void member(qint64 idid, int year, int rand, const QString& nume, const QString& prenume,
                QVariantMap extra = {})
    {
        extra.insert(QStringLiteral("IDID"), idid);
        extra.insert(QStringLiteral("ANUL"), year);
        extra.insert(QStringLiteral("RAND"), rand);
        extra.insert(QStringLiteral("NUME"), nume);
        extra.insert(QStringLiteral("PRENUME"), prenume);
        // Row 1 gets code 1 and later rows 3, unless extra sets COD.
        if (!extra.contains(QStringLiteral("COD"))) extra.insert(QStringLiteral("COD"), rand == 1 ? "1" : "3");
        if (!extra.contains(QStringLiteral("DECEDAT"))) extra.insert(QStringLiteral("DECEDAT"), "NU");
        insert("Cap1", extra);
    }

    // Declared before host, so the folder outlives it.
    testsupport::TempDir dir;
    Host host;
};

using testsupport::whenShown;

} // namespace regfix
