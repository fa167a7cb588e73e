// A hand-made register for report tests: fresh tables of the commune DEALU (county 29) kept for
// the whole suite, and a shell that records the workbooks a report opens instead of showing them.
#pragma once
#include "common/recording_shell.h"
#include "common/startup_roles.h"
#include "common/test_support.h"
#include "platform/shell/shell.h"
#include "platform/sql/sql.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

template <class Suite>
class ReportRegister : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MakeRegister(); }
    static void MakeRegister()
    {
        dir = std::make_unique<TempDir>();
        roles = std::make_unique<StartupRoles>();
        roles->ProgDir = dir->file(QStringLiteral("prog"));
        roles->DataDir = dir->file(QStringLiteral("data"));
        roles->TempDir = dir->file(QStringLiteral("Temp/TmpRA"));
        for (const QString& d : {roles->ProgDir, roles->DataDir, roles->TempDir})
            QDir().mkpath(d);
        roles->CreateTables();
        roles->Identity.County = 29;
        roles->Identity.Commune = QStringLiteral("DEALU");
    }
    static void TearDownTestSuite()
    {
        sql::Database::instance().reset();
        roles.reset();
        dir.reset();
    }
    void SetUp() override { shell::setCurrent(&desktop); }
    void TearDown() override { shell::setCurrent(nullptr); }

    static QString table(const char* name)
    {
        return sql::quotedTable(roles->DataDir + QLatin1Char('/') + QLatin1String(name));
    }
    static void exec(const QString& text, const QVariantList& params = {})
    {
        sql::Database::instance().exec(text, params);
    }

    static inline std::unique_ptr<TempDir> dir;
    static inline std::unique_ptr<StartupRoles> roles;
    RecordingShell desktop;
};

} // namespace testsupport
