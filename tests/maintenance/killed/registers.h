// The registers and runs the kill and power-cut tests of the merge and the replacements share.
#pragma once
#include "common/startup_roles.h"
#include "common/test_support.h"
#include "core/constants.h"
#include "maintenance/saveadd.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/sql.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>

namespace testsupport {

inline const QDateTime kNow(QDate(2019, 3, 4), QTime(10, 0));

inline QString quoted(const QString& folder, const QString& table)
{
    return sql::quotedTable(dbf::resolveTableFile(folder + "/" + table + ".dbf"));
}

inline void exec(const QString& text, const QVariantList& params = {})
{
    sql::Database::instance().exec(text, params);
}

// The folders of one program run under root.
inline void place(StartupRoles& roles, const QString& root)
{
    roles.ProgDir = roles.UserDir = root + "/prog";
    roles.DataDir = root + "/prog/Data";
    roles.TempDir = root + "/prog/Temp/TmpRA";
    roles.WinDir = root + "/win";
    roles.Workstation = "PC1";
    roles.Clock = [] { return kNow; };
}

// A register of the current build: volumes (locality, number) with households at positions 1..n.
inline void makeRegister(const QString& folder, const QList<std::pair<const char*, int>>& volumes, int perVolume, qint64 firstId)
{
    StartupRoles roles;
    roles.DataDir = folder;
    roles.Clock = [] { return kNow; };
    QDir().mkpath(folder);
    roles.CreateTables();
    qint64 idvol = firstId, idid = firstId;
    for (const auto& [locality, number] : volumes) {
        exec("INSERT INTO " + quoted(folder, "Volume") + " (IDVOL, LOCALIT, TIPRA, VOLUM) VALUES (?,?,?,?)",
             {idvol, locality, 1, number});
        for (int p = 1; p <= perVolume; ++p, ++idid) {
            exec("INSERT INTO " + quoted(folder, "Identificare") + " (IDID, IDVOL, POZ) VALUES (?,?,?)", {idid, idvol, p});
            for (int i = 2; i <= 29; ++i)
                exec("INSERT INTO " + quoted(folder, TableNames[i]) + " (IDID) VALUES (?)", {idid});
        }
        ++idvol;
    }
    roles.SyncCounters();
    roles.SetId("Versiune", 198);
    roles.WriteSetting("CONST", "COMUNA", "DEALU");
    sql::Database::instance().reset();
}

// Execute of the merge with the backup chosen in its file chooser.
inline bool prepareMerge(TSaveAdd& form, const QString& archive)
{
    whenShown(form.Open1, [&] {
        form.Open1->findChild<QLineEdit*>("fileNameEdit")->setText(archive);
        static_cast<QDialog*>(form.Open1)->accept();
    });
    return form.Execute();
}

} // namespace testsupport
