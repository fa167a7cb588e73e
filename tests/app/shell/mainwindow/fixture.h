#pragma once
// A main window on its own program folder: local data with the register tables, a fixed
// clock, its own settings and backup windows.
#include "core/actionlog.h"
#include "app/shell/mainwindow.h"
#include "app/shell/settingswindow.h"
#include "core/routines.h"
#include "core/tablecreation.h"
#include "core/archiveservice.h"
#include "maintenance/backupwindow.h"
#include "platform/sql/sql.h"

#include "common/startup_roles.h"
#include "common/test_support.h"

#include <QDir>
#include <QLabel>
#include <QTimer>

#include <functional>

namespace form3test {

using Roles = testsupport::StartupRoles;

struct MainWindow {
    testsupport::TempDir prog, backups;
    Roles roles;
    TForm4 settings{&roles, &roles};
    TForm21 backup{roles};
    TForm3 form;
    QDateTime now{QDate(2016, 3, 5), QTime(10, 0)};

    MainWindow()
    {
        useFolder(prog.path());
        roles.WinDir = prog.path() + QStringLiteral("/Win");
        QDir().mkpath(roles.WinDir);
        roles.Workstation = QStringLiteral("PC - test");
        roles.Clock = [this] { return now; };
        form.Log = &roles;
        form.Routines = &roles;
        form.SettingsWin = &settings;
        form.Archives = &backup;
        TForm3::OpenBackupDialog = [this](MainSession&) { return backup.Execute(); };
        settings.CaleSalvari->setText(QStringLiteral("-"));
    }
    ~MainWindow() { TForm3::OpenBackupDialog = nullptr; }
    // Local data under folder (the program folder, or an archive's work folder).
    void useFolder(const QString& folder)
    {
        roles.ProgDir = folder;
        roles.DataDir = roles.LocalDataDir = folder + QStringLiteral("/Data");
        roles.TempDir = prog.path() + QStringLiteral("/Temp/TmpRA");
        QDir().mkpath(roles.DataDir);
        roles.CreateTables();
    }
    // Runs the window; `inside` runs once it is shown, and the window is closed (without a
    // question) if still open afterwards. Returns whether `inside` closed it.
    bool run(const std::function<void()>& inside = {})
    {
        bool closedInside = false;
        bool done = false;
        // Run lets messages run before it shows the window: wait until it is shown.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &form, [&] {
            if (done || !form.isVisible())
                return;
            done = true;
            if (inside)
                inside();
            closedInside = !form.isVisible();
            if (form.isVisible())
                form.done(0);
        });
        poll.start(1);
        form.Run();
        return closedInside;
    }
    QStringList logLines() const
    {
        QStringList out;
        for (const auto& r : sql::Database::instance().select(
                 QStringLiteral("SELECT ACTIUNE FROM \"%1/Log.dbf\"").arg(roles.DataDir)))
            out << r[0].toString();
        return out;
    }
};

} // namespace form3test
