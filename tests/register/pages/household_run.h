#pragma once
// The household window shown over a generated register whose households all stand in the
// first household's volume, so that the window lists them together.
#include "register/pages/pages_fixture.h"

#include "register/householdwindow.h"

#include <gtest/gtest.h>

namespace pagesfix {

inline void InOneVolume(Register& r)
{
    sql::Database& db = sql::Database::instance();
    db.exec("UPDATE " + r.table("Identificare") + " SET ANULIN=''");
    const QVariant volume = db.scalar("SELECT IDVOL FROM " + r.table("Identificare") + " WHERE IDID=?", {r.idid});
    db.exec("UPDATE " + r.table("Identificare") + " SET IDVOL=?, POZ=IDID", {volume});
}

// Runs body while the window is shown in Year on its first household; the window is closed after.
inline void RunWindow(TEvidente& ev, Register& r, int Year, const std::function<void()>& body)
{
    sql::Database& db = sql::Database::instance();
    ev.YearSource = [Year] { return QString::number(Year); };
    bool ran = false;
    testsupport::whenShown(&ev, [&] {
        ran = true;
        struct Close {
            TEvidente& ev;
            ~Close() { if (ev.isVisible()) ev.reject(); }
        } close{ev};
        body();
    });
    const auto v = db.select("SELECT V.LOCALIT, V.TIPRA, V.VOLUM FROM " + r.table("Volume") + " V, "
                             + r.table("Identificare") + " I WHERE V.IDVOL=I.IDVOL AND I.IDID=?",
                             {r.idid});
    ASSERT_EQ(v.size(), 1u);
    ev.Execute(v[0][0].toString(), v[0][1].toString(), v[0][2].toString());
    EXPECT_TRUE(ran);
}

} // namespace pagesfix
