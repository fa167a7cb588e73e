// The registers and runs the kill and power-cut tests of the merge and the replacements share.
#pragma once
#include "common/startup_roles.h"
#include "common/test_support.h"
#include "core/constants.h"
#include "core/datarepair.h"
#include "maintenance/saveadd.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QFileDialog>
#include <QLineEdit>

#include <gtest/gtest.h>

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

// What the register is: the files of the data folder, the engine's own and the index files
// (made again from the tables) left out; without the settings file when counters may differ.
using FolderFiles = QMap<QString, QByteArray>;
inline FolderFiles registerFiles(const QString& folder, bool withSettings)
{
    FolderFiles m;
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        const QString n = fi.fileName();
        if (dbf::isEngineFile(n) || n.endsWith(".index", Qt::CaseInsensitive)
            || (!withSettings && n.compare("HOLVIK.set", Qt::CaseInsensitive) == 0))
            continue;
        m.insert(n, readFile(fi.filePath()));
    }
    return m;
}

// What a restore keeps of a register: its files that hold something.
inline FolderFiles nonEmpty(FolderFiles files)
{
    files.removeIf([](const auto& f) { return f.value().isEmpty(); });
    return files;
}

// Every counter past the largest identifier of its table: no identifier can come twice.
inline void expectCountersAhead(StartupRoles& roles)
{
    const std::pair<const char*, const char*> counters[] = {{"IDVOL", "Volume"}, {"IDID", "Identificare"},
                                                             {"ID15A", "Cap15A"}, {"IDLOG", "Log"}};
    for (const auto& [key, table] : counters) {
        const qint64 max = sql::Database::instance()
                               .scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(key, quoted(roles.DataDir, table)))
                               .toLongLong();
        EXPECT_GT(roles.CurrentId(key), max) << key;
    }
}

// The start-up on the folder, then a little work: every table reads, a log line goes in. The
// start's messages are returned; notes are expected from the first repair only.
inline QStringList startOn(StartupRoles& roles, bool notesExpected = false)
{
    const QStringList notes = datarepair::RepairDataFolder(roles.DataDir, roles.ProgDir + "/DataBAK", kNow);
    if (!notesExpected)
        for (const QString& note : notes)
            ADD_FAILURE() << note.toStdString();
    roles.CreateTables();
    roles.SyncCounters(false);
    for (int i = 0; i < TableCount; ++i)
        sql::Database::instance().scalar("SELECT COUNT(*) FROM " + quoted(roles.DataDir, TableNames[i]));
    roles.AddLog("Pornire Holvikor");
    expectCountersAhead(roles);
    return notes;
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
