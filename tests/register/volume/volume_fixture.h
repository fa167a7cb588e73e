/*
 * Gives each test its own data folder and its own set of tables. Constructing Register points the
 * start-up roles at a temporary folder, makes the subfolders, resets the process-wide database
 * object and then creates the tables, so the paths are in place before any table is made. The
 * helpers turn a table name into a quoted file path and go through that same database object,
 * which lets tests insert, count and read rows without the code under test.
 */
#pragma once
// A fresh data folder with every register table, the start-up roles the volume and position
// dialogs use, and a runner for a modal dialog driven by a test.
#include "core/actionlog.h"
#include "core/constants.h"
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
#include <map>

namespace volfix {

using Host = testsupport::StartupRoles;

class Register {
public:
    Register()
    {
        host.ProgDir = dir.path();
        host.DataDir = dir.path() + QStringLiteral("/Data");
        host.TempDir = dir.path() + QStringLiteral("/Temp/TmpRA");
        host.WinDir = dir.path();
        host.Workstation = QStringLiteral("PC1");
        QDir().mkpath(host.DataDir);
        QDir().mkpath(host.TempDir);
        sql::Database::instance().reset();
        host.CreateTables();
    }
    // The reset runs before the members are destroyed, so the database object lets go of the
    // folder while dir still exists.
    ~Register() { sql::Database::instance().reset(); }

    QString table(const QString& name) const
    {
        return QLatin1Char('"') + host.DataDir + QLatin1Char('/') + name + QStringLiteral(".dbf\"");
    }
    std::vector<sql::Row> rows(const QString& name, const QString& tail = {}, const QVariantList& params = {}) const
    {
        return sql::Database::instance().select(QStringLiteral("SELECT * FROM ") + table(name) + QLatin1Char(' ') + tail,
                                                params);
    }
    // Here the condition is passed without its keyword, as in "IDVOL=1"; rows() takes a whole
    // tail, such as "WHERE IDID=? ORDER BY ANUL".
    qint64 count(const QString& name, const QString& where = {}, const QVariantList& params = {}) const
    {
        return sql::Database::instance()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table(name)
                        + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where),
                    params)
            .toLongLong();
    }
    void exec(const QString& text, const QVariantList& params = {})
    {
        sql::Database::instance().exec(text, params);
    }
    void volume(qint64 idvol, const QString& loc, int tip, int vol, int nrfile = 50,
                const QString& siruta = QStringLiteral("1234"))
    {
        exec(QStringLiteral("INSERT INTO ") + table(QStringLiteral("Volume"))
                 + QStringLiteral(" (IDVOL, LOCALIT, TIPRA, VOLUM, NRFILE, SIRUTA) VALUES (?, ?, ?, ?, ?, ?)"),
             {idvol, loc, tip, vol, nrfile, siruta});
    }
    // PAG is given the same number as POZ, and ANULIN and ANULAT are not set; a test that needs
    // them writes its own INSERT or UPDATE.
    void household(qint64 idid, qint64 idvol, int poz, const QString& rol = QStringLiteral("0"))
    {
        exec(QStringLiteral("INSERT INTO ") + table(QStringLiteral("Identificare"))
                 + QStringLiteral(" (IDID, IDVOL, POZ, ROL, PAG, NUME1) VALUES (?, ?, ?, ?, ?, ?)"),
             {idid, idvol, poz, rol, poz, QStringLiteral("OM %1").arg(idid)});
    }

    // Every row of every register table, for comparing a whole folder before and after.
    std::map<QString, std::vector<sql::Row>> snapshot() const
    {
        std::map<QString, std::vector<sql::Row>> all;
        for (const QString& t : TableNames)
            all[t] = rows(t);
        return all;
    }

    testsupport::TempDir dir;
    Host host;
};

using testsupport::whileOpen;

} // namespace volfix
