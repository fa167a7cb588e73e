// The register page tests' generated register: the session's folders, scripted answers and the
// first household, set up for each test.
#pragma once
#include "common/shared_register.h"
#include "common/startup_roles.h"
#include "platform/ui/messagewindow.h"
#include "platform/sql/sql.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>

namespace pagefixture {

template <class Suite>
class PageRegister : public testsupport::SharedRegister<Suite> {
protected:
    using Base = testsupport::SharedRegister<Suite>;

    void SetUp() override
    {
        roles.DataDir = Base::dataDir();
        roles.ProgDir = Base::dir->path();
        roles.TempDir = Base::dir->file(QStringLiteral("Temp/TmpRA"));
        QDir().mkpath(roles.TempDir);
        script = std::make_unique<TErori::ScriptScope>();
        idid = db().scalar(QStringLiteral("SELECT MIN(IDID) FROM ") + table("Identificare")).toLongLong();
    }
    void TearDown() override
    {
        EXPECT_EQ(TErori::Instance().Unanswered(), 0);
        script.reset();
        roles.ClearTempFiles();
    }
    static sql::Database& db() { return sql::Database::instance(); }
    QString table(const QString& name) const
    {
        return sql::quotedTable(Base::dataDir() + QLatin1Char('/') + name + QStringLiteral(".dbf"));
    }
    QString table(const char* name) const { return table(QLatin1String(name)); }

    std::unique_ptr<TErori::ScriptScope> script;
    testsupport::StartupRoles roles;
    qlonglong idid = 0;
};

} // namespace pagefixture
