// A fresh data folder per test for the imports that replace the register, with the volume
// dialog wired as the program wires it and the operator's answers scripted.
#pragma once
#include "app/voladdwiring.h"
#include "core/archiveservice.h"
#include "platform/ui/messagewindow.h"
#include "core/registerreplace.h"
#include "platform/sql/sql.h"
#include "reports/nationalregister/exportrun.h"

#include "common/folder_snapshot.h"
#include "common/sheet_writer.h"
#include "common/startup_roles.h"
#include "common/test_support.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Lists of texts print as their lines in failures.
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << "{\n  \"" << list.join("\"\n  \"").toStdString() << "\"\n}";
}

namespace testsupport {

class ReplacingImport : public ::testing::Test {
protected:
    TempDir dir;
    StartupRoles roles;
    std::unique_ptr<ArchiveService> archives;
    TErori::ScriptScope script;

    void SetUp() override
    {
        roles.ProgDir = dir.file("prog");
        roles.UserDir = roles.ProgDir;
        roles.DataDir = dir.file("data");
        roles.TempDir = dir.file("prog/Temp/TmpRA");
        roles.WinDir = dir.file("win");
        for (const QString& d : {roles.ProgDir, roles.DataDir, roles.TempDir, roles.WinDir})
            QDir().mkpath(d);
        roles.Clock = [] { return QDateTime(QDate(2019, 3, 4), QTime(10, 0)); };
        roles.CreateTables();
        // A register that the import replaces.
        exec("INSERT INTO " + table("Volume.dbf") + " (IDVOL, LOCALIT, TIPRA, VOLUM) VALUES (?, ?, ?, ?)",
             {40, "VECHI", 1, 7});
        archives = std::make_unique<ArchiveService>(roles);
        ConnectVolAdd();
    }
    void TearDown() override { sql::Database::instance().reset(); }

    QString table(const char* name) const { return sql::quotedTable(roles.DataDir + '/' + QLatin1String(name)); }
    static void exec(const QString& text, const QVariantList& params = {})
    {
        sql::Database::instance().exec(text, params);
    }
    // One line a row: the columns' values joined by "/".
    static QStringList lines(const QString& text, const QVariantList& params = {})
    {
        QStringList out;
        for (const sql::Row& r : sql::Database::instance().select(text, params)) {
            QStringList f;
            for (const QVariant& v : r)
                f << v.toString();
            out << f.join('/');
        }
        return out;
    }
    static QVariant scalar(const QString& text, const QVariantList& params = {})
    {
        return sql::Database::instance().scalar(text, params);
    }
    // The household of a volume (locality, type, number) at a position; 0 when there is none.
    qint64 household(const QString& locality, int type, int volume, int position) const
    {
        return scalar("SELECT I.IDID FROM " + table("Identificare.dbf") + " I JOIN " + table("Volume.dbf") +
                          " V ON V.IDVOL = I.IDVOL WHERE V.LOCALIT = ? AND V.TIPRA = ? AND V.VOLUM = ? AND I.POZ = ?",
                      {locality, type, volume, position})
            .toLongLong();
    }

    QString writeRows(const SheetRows& rows, const QString& name)
    {
        const QString file = dir.file(name);
        writeSheet(file, rows);
        return file;
    }

    // Runs an import with file chosen in Load1 (empty: cancelled), answering the confirmation.
    void run(void (TStatistica::*import)(RegisterReplace&), const QString& file, bool confirm = true)
    {
        TStatistica s(roles, roles);
        s.Year = "2019";
        RegisterReplace replace(roles, roles, roles, *archives);
        replace.BackupFolderText = "-";
        TErori::Instance().BeginScript();
        TErori::Instance().Answer(confirm ? TErori::mrYes : TErori::mrNo);
        TErori::Instance().Answer(TErori::mrOk);
        whenShown(s.Load1, [&] {
            proposed = s.Load1->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            if (file.isEmpty()) {
                s.Load1->reject();
                return;
            }
            s.Load1->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(file);
            static_cast<QDialog*>(s.Load1)->accept();
        });
        (s.*import)(replace);
    }
    // The messages shown by the last run, title and text.
    static QStringList messages()
    {
        QStringList m;
        for (const auto& s : TErori::Instance().Shown())
            m << s.title + " / " + s.text;
        return m;
    }

    QString proposed;   // the file name Load1 proposed
};

} // namespace testsupport
