#include "app/shell/settingswindow.h"
#include "core/ini.h"
#include "core/password.h"
#include "core/settings.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

using testsupport::TempDir;

namespace {

constexpr int kFast = 1000;  // iterations for tests that do not look at the count

TEST(Legacy, KnownForms)
{
    // forms worked out apart from this code, from the generator's description
    const QList<std::pair<QByteArray, QByteArray>> cases = {
        {"parola", QByteArray::fromHex("6c6d2a294e612f6f296c4a707261")},
        {"a", QByteArray::fromHex("962e968b733bb4ae61")},
        {"Admin123", QByteArray::fromHex("2a326d69294a2f296d642a4e31416e33")},
    };
    for (const auto& [pw, form] : cases)
        EXPECT_EQ(TForm4::CodeazaBytes(pw), form) << pw.constData();
}

TEST(Legacy, Properties)
{
    EXPECT_EQ(TForm4::CodeazaStr("parola"), TForm4::CodeazaStr("parola"));
    for (int c = 1; c < 256; ++c) {
        const QByteArray form = TForm4::CodeazaBytes(QByteArray(1, char(c)));
        EXPECT_GE(form.size(), 8) << c;
        EXPECT_LE(form.size(), 1 + 36);
    }
    // same length and byte sum: same insertions and exchanges, only their own letters differ
    const QList<std::pair<QByteArray, QByteArray>> twins = {{"ab", "ba"}, {"ad", "bc"}, {"x1z9", "z1x9"}};
    for (const auto& [a, b] : twins) {
        const QByteArray fa = TForm4::CodeazaBytes(a), fb = TForm4::CodeazaBytes(b);
        ASSERT_EQ(fa.size(), fb.size());
        int differ = 0;
        for (qsizetype i = 0; i < fa.size(); ++i) {
            if (fa[i] == fb[i])
                continue;
            ++differ;
            EXPECT_TRUE(a.contains(fa[i]) && b.contains(fb[i])) << a.constData() << " @" << i;
        }
        EXPECT_LE(differ, 2 * a.size());
    }
    EXPECT_NE(TForm4::CodeazaStr("ab"), TForm4::CodeazaStr("ba"));
}

TEST(Digest, VerifiesOnlyTheRightPassword)
{
    const QString d = password::MakeDigest("Primaria#2016", kFast);
    EXPECT_TRUE(password::IsDigest(d));
    EXPECT_TRUE(d.startsWith("$pbkdf2-sha256$1000$"));
    EXPECT_FALSE(d.contains("Primaria"));
    EXPECT_TRUE(password::VerifyDigest(d, "Primaria#2016"));
    EXPECT_FALSE(password::VerifyDigest(d, "primaria#2016"));
    EXPECT_FALSE(password::VerifyDigest(d, ""));
    EXPECT_NE(password::MakeDigest("Primaria#2016", kFast), d);  // salted
    QString other = d;
    other.replace("$1000$", "$1001$");
    EXPECT_FALSE(password::VerifyDigest(other, "Primaria#2016"));
    EXPECT_TRUE(password::MakeDigest("").isEmpty());
    EXPECT_FALSE(password::IsDigest(TForm4::CodeazaStr("x")));
    EXPECT_FALSE(password::IsDigest("$pbkdf2-sha256$abc$AAAA$AAAA"));
}

TEST(Digest, DefaultCount)
{
    const QString d = password::MakeDigest("ș");
    EXPECT_TRUE(d.startsWith(QStringLiteral("$pbkdf2-sha256$%1$").arg(password::DefaultIterations)));
    EXPECT_TRUE(password::VerifyDigest(d, "ş"));  // one letter to the clerks' keyboards
}

struct Folder {
    TempDir data;
    TForm1Settings s;
    Folder() { s.DataDir = data.path(); }
    QString win() const { return s.ReadSetting("INIT", "WIN"); }
};

// The legacy form lets its password in only to be changed; it stays until a new one is stored.
TEST(AdminLogin, LegacyFormMustBeChangedThenIsADigest)
{
    Folder f;
    const QString legacy = TForm4::CodeazaStr("parola");
    f.s.WriteSetting("INIT", "WIN", legacy);

    EXPECT_EQ(password::CheckAdminPassword(f.s, "gresit"), password::LoginCheck::Refused);
    EXPECT_EQ(password::CheckAdminPassword(f.s, ""), password::LoginCheck::Refused);
    EXPECT_EQ(password::CheckAdminPassword(f.s, "parola"), password::LoginCheck::MustChange);
    EXPECT_EQ(f.win(), legacy);

    password::StoreAdminPassword(f.s, "alta parola");
    EXPECT_TRUE(password::IsDigest(f.win()));
    EXPECT_EQ(password::CheckAdminPassword(f.s, "alta parola"), password::LoginCheck::Accepted);
    EXPECT_EQ(password::CheckAdminPassword(f.s, "parola"), password::LoginCheck::Refused);
}

// The earlier program stored its form through the profile-file rules, which trim a value
// when read: a password ending in a blank (its form ends with it) must still be recognised.
TEST(AdminLogin, LegacyFormWithBlankAtTheEnd)
{
    Folder f;
    ASSERT_TRUE(TForm4::CodeazaStr("parola ").endsWith(' '));
    f.s.WriteSetting("INIT", "WIN", TForm4::CodeazaStr("parola "));
    EXPECT_EQ(password::CheckAdminPassword(f.s, "parola "), password::LoginCheck::MustChange);
}

// Each wrong password doubles the wait before the next try, up to 30 s; a right one ends it.
TEST(AdminLogin, WrongPasswordsWaitLongerEachTime)
{
    qint64 now = 5000;
    password::LoginThrottle throttle([&] { return now; });
    EXPECT_EQ(throttle.SecondsLeft(), 0);
    const int waits[] = {1, 2, 4, 8, 16, 30, 30};
    for (int wait : waits) {
        throttle.Failed();
        EXPECT_EQ(throttle.SecondsLeft(), wait);
        now += wait * 1000 - 1;
        EXPECT_EQ(throttle.SecondsLeft(), 1);
        now += 1;
        EXPECT_EQ(throttle.SecondsLeft(), 0);
    }
    throttle.Succeeded();
    throttle.Failed();
    EXPECT_EQ(throttle.SecondsLeft(), 1);
}

// The kept state comes back as it was; a deadline beyond the last failure's wait (a machine
// restarted, its steady clock begun again) is cut to that wait; anything unreadable is none.
TEST(AdminLogin, KeptWaitComesBackBounded)
{
    qint64 now = 5000;
    password::LoginThrottle before([&] { return now; });
    for (int i = 0; i < 3; ++i)
        before.Failed();
    const struct {
        QString state;
        int secondsLeft;   // right after taking it back
        int afterFailure;  // the wait after one more failure
    } cases[] = {
        {before.State(), 4, 8},
        {"3 999999999999", 4, 8},
        {"9 999999999999", 30, 30},
        {"2 100", 0, 4},
        {"", 0, 1},
        {"0 9000", 0, 1},
        {"-3 9000", 0, 1},
        {"x 9000", 0, 1},
        {"3", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state.toStdString());
        password::LoginThrottle after([&] { return now; });
        after.Restore(c.state);
        EXPECT_EQ(after.SecondsLeft(), c.secondsLeft);
        after.Failed();
        EXPECT_EQ(after.SecondsLeft(), c.afterFailure);
    }
}

TEST(AdminLogin, NoPasswordAndChange)
{
    Folder f;
    EXPECT_EQ(password::CheckAdminPassword(f.s, "orice"), password::LoginCheck::NoPassword);
    password::StoreAdminPassword(f.s, "nou");
    EXPECT_TRUE(password::IsDigest(f.win()));
    EXPECT_FALSE(testsupport::readFile(f.data.file("HOLVIK.set")).contains("nou"));
    EXPECT_EQ(password::CheckAdminPassword(f.s, "nou"), password::LoginCheck::Accepted);
    password::StoreAdminPassword(f.s, "");
    EXPECT_EQ(f.win(), "");
    EXPECT_EQ(password::CheckAdminPassword(f.s, "nou"), password::LoginCheck::NoPassword);
}

} // namespace
