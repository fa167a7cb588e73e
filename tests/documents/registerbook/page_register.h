// The register page tests' generated register: the session's folders, scripted answers and the
// first household, set up for each test.
#pragma once
#include "common/recording_shell.h"
#include "common/shared_register.h"
#include "common/startup_roles.h"
#include "documents/registerbook/registerbook.h"
#include "platform/shell/shell.h"
#include "platform/ui/messagewindow.h"
#include "platform/sql/sql.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>

namespace pagefixture {

// Suite is the test class itself, handed on to SharedRegister. Members of that base are named
// through Base:: because the compiler does not look into a base that depends on a template
// parameter for plain names.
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
        // The scope is opened before a test can show a message and closed in TearDown, so no
        // answer passes from one test to the next.
        script = std::make_unique<TErori::ScriptScope>();
        idid = db().scalar(QStringLiteral("SELECT MIN(IDID) FROM ") + table("Identificare")).toLongLong();
    }
    void TearDown() override
    {
        // Checked while the script is still open: an answer left over means that an expected
        // message never came.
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
    // The household's register page as "Listare Pozitie" makes it for Year: the files it shows.
    QStringList listPage(const QString& Year)
    {
        const auto hh = db().select(QStringLiteral("SELECT V.LOCALIT, V.TIPRA, V.VOLUM, I.POZ FROM ") + table("Identificare") +
                                    QStringLiteral(" I, ") + table("Volume") +
                                    QStringLiteral(" V WHERE I.IDVOL=V.IDVOL AND I.IDID=?"), {idid});
        // ASSERT_EQ cannot be used in a function that returns a value, so the count is tested
        // again to leave before hh[0] is read.
        EXPECT_EQ(hh.size(), 1u);
        if (hh.size() != 1)
            return {};
        testsupport::RecordingShell sh;
        // The recorder is a local object, so the shell is cleared before returning.
        shell::setCurrent(&sh);
        TSelRAL dialog(roles);
        dialog.Year = Year;
        dialog.Log = &roles;
        dialog.ListPosition(hh[0][0].toString().trimmed(), QString::number(hh[0][1].toLongLong()),
                            QString::number(hh[0][2].toLongLong()), QString::number(hh[0][3].toLongLong()));
        shell::setCurrent(nullptr);
        return sh.opened;
    }

    std::unique_ptr<TErori::ScriptScope> script;
    testsupport::StartupRoles roles;
    qlonglong idid = 0;
};

} // namespace pagefixture
