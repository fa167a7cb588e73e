// The Start button: the login matrix, the rights it gives, and the window after login.
#include "fixture.h"

#include "platform/ui/messagewindow.h"
#include "app/shell/loginprompt.h"
#include "app/shell/mainmenus.h"
#include "core/password.h"
#include "app/shell/settingswindow.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QLabel>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

using form3test::MainWindow;

namespace {

const QStringList kFullRightsEntries[] = {
    {QStringLiteral("Salvare / Incarcare baza de date")},
    {QStringLiteral("Adaugare date dintr-o salvare")},
    {QStringLiteral("Modificare modele de listare")},
};

// Every entry connected, as the features would be.
void connectAll(TForm3& f)
{
    for (QMenu* m : {f.PopupMenu1, f.PopupMenu2})
        for (QAction* a : mainmenus::AllEntries(m))
            if (!a->menu())
                mainmenus::Connect(a, &f, [] {});
}

QList<QAction*> fourEntries(TForm3& f)
{
    QList<QAction*> out;
    for (const QStringList& path : kFullRightsEntries)
        out << mainmenus::Entry(f.PopupMenu2, path);
    out << mainmenus::Entry(f.PopupMenu1, {QStringLiteral("Listeaza Registrul Agricol")});
    return out;
}

// Presses Start; the login prompt, if it opens, gets `typed` and "Verifica", or "Inchide"
// when there is nothing to type.
void pressStart(TForm3& f, std::optional<QString> typed)
{
    QTimer::singleShot(0, &f, [&f, typed] {
        auto* prompt = f.findChild<TForm5*>();
        if (!prompt || !prompt->isVisible())
            return;
        if (typed) {
            QTest::keyClicks(prompt->Edit1, *typed);
            prompt->CheckBut->click();
        } else {
            prompt->CloseBut->click();
        }
    });
    f.MButAdm->click();
}

} // namespace

TEST(Form3Login, Matrix)
{
    const struct {
        const char* name;
        const char* stored;              // nullptr: no password
        std::optional<QString> typed;    // nullopt: the prompt is closed
        bool loggedIn, readOnly;
        const char* title;               // message shown, "" none
        const char* text;
    } cases[] = {
        {"no password", nullptr, std::nullopt, true, false, "Administrare", "\rATENTIE!\rNu aveti nicio parola!"},
        {"right password", "Primaria1", QStringLiteral("Primaria1"), true, false, "", ""},
        {"wrong password", "Primaria1", QStringLiteral("primaria1"), false, false, "Greseala!", "PAROLA INCORECTA !"},
        {"empty answer", "Primaria1", QStringLiteral(""), true, true, "Bine ati venit!",
         "Nu aveti dreptul sa modificati datele!"},
        {"cancel", "Primaria1", std::nullopt, false, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TErori::ScriptScope script;
        MainWindow m;
        if (c.stored)
            password::StoreAdminPassword(m.roles, QString::fromLatin1(c.stored));
        connectAll(m.form);
        TErori::Instance().Answer(TErori::mrOk);

        pressStart(m.form, c.typed);

        const auto& shown = TErori::Instance().Shown();
        if (*c.title) {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown[0].title, QString::fromLatin1(c.title));
            EXPECT_EQ(shown[0].text, QString::fromLatin1(c.text));
            EXPECT_EQ(shown[0].buttons, TErori::mbOK);
        } else {
            EXPECT_TRUE(shown.isEmpty());
        }
        EXPECT_EQ(m.roles.LoggedIn, c.loggedIn);
        EXPECT_EQ(m.roles.ReadOnly, c.readOnly);
        for (QToolButton* b : {m.form.MBut1, m.form.MButP, m.form.MBut2, m.form.MBut3})
            EXPECT_EQ(!b->isHidden(), c.loggedIn) << b->objectName().toStdString();
        // Start stays for a second try, and after a login with full rights.
        EXPECT_EQ(!m.form.MButAdm->isHidden(), !c.readOnly);
        EXPECT_EQ(m.form.MButAdm->text(),
                  c.loggedIn ? QStringLiteral("Administrare") : QStringLiteral("Start"));
        if (c.loggedIn) {
            for (QAction* a : fourEntries(m.form))
                EXPECT_EQ(a->isEnabled(), !c.readOnly) << a->text().toStdString();
        }
        // Entries that do not need full rights stay with read-only work.
        if (c.loggedIn) {
            EXPECT_TRUE(mainmenus::Entry(m.form.PopupMenu2, {QStringLiteral("Verificare integritate date")})
                            ->isEnabled());
        }
    }
}

// A stored digest is worked out only with an iteration count up to five times the default: a
// count planted or damaged beyond it (ten million held each login for 16 s) is told as damage at
// once, without a wait for the next try; the clerk may still enter to look.
TEST(Form3Login, DigestWithAnOversizedCountIsDamageNotAWait)
{
    const QString fast = password::MakeDigest(QStringLiteral("abc"), 1000);
    const QString damage = QStringLiteral("\rParola de administrator pastrata in setarile datelor (HOLVIK.set, "
                                          "INIT/WIN) este deteriorata si nu poate fi verificata.\rPuteti intra doar "
                                          "pentru consultare (fara parola). Aduceti fisierul de setari dintr-o "
                                          "salvare sau cereti ajutorul administratorului.");
    const struct {
        const char* count;
        bool loggedIn;
    } cases[] = {{"1000", true}, {"10000000", false}, {"1000001", false}, {"0", false}, {"-5", false}, {"x", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        TErori::ScriptScope script;
        MainWindow m;
        QString stored = fast;
        stored.replace("$1000$", QStringLiteral("$%1$").arg(c.count));
        m.roles.WriteSetting("INIT", "WIN", stored);
        TErori::Instance().Answer(TErori::mrOk);
        pressStart(m.form, QStringLiteral("abc"));
        EXPECT_EQ(m.roles.LoggedIn, c.loggedIn);
        const auto& shown = TErori::Instance().Shown();
        if (c.loggedIn) {
            EXPECT_TRUE(shown.isEmpty());
            continue;
        }
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].text, damage);
        // No wait is counted against the clerk: the prompt opens again at once.
        EXPECT_EQ(m.form.Throttle.SecondsLeft(), 0);
        // Entering to look is still possible.
        pressStart(m.form, QStringLiteral(""));
        EXPECT_TRUE(m.roles.LoggedIn);
        EXPECT_TRUE(m.roles.ReadOnly);
    }
}

// A main window with the password "abc", whose login waits run on the test's clock.
struct ClockedWindow : MainWindow {
    qint64 now = 0;
    ClockedWindow()
    {
        form.Throttle = password::LoginThrottle([this] { return now; });
        password::StoreAdminPassword(roles, QStringLiteral("abc"));
    }
};

TEST(Form3Login, WrongPasswordThenRightOne)
{
    TErori::ScriptScope script;
    ClockedWindow m;
    TErori::Instance().Answer(TErori::mrOk);
    pressStart(m.form, QStringLiteral("abd"));
    EXPECT_FALSE(m.roles.LoggedIn);
    m.now += 1000;
    pressStart(m.form, QStringLiteral("abc"));
    EXPECT_TRUE(m.roles.LoggedIn);
    EXPECT_FALSE(m.roles.ReadOnly);
    EXPECT_EQ(TErori::Instance().Shown().size(), 1);
    EXPECT_EQ(TErori::Instance().Unanswered(), 0);
}

// Three wrong passwords: the prompt opens again only after 1, then 2, then 4 seconds; the
// clock is the test's, nothing sleeps.
TEST(Form3Login, WrongPasswordsWaitLongerEachTime)
{
    TErori::ScriptScope script;
    ClockedWindow m;
    const auto& shown = TErori::Instance().Shown();
    const auto refused = [&](const QString& text) {
        TErori::Instance().Answer(TErori::mrOk);
        m.form.MButAdm->click();
        EXPECT_FALSE(m.form.LoginWin->isVisible());
        EXPECT_EQ(shown.last().title, "Greseala!");
        EXPECT_EQ(shown.last().text, text + " inainte de a incerca din nou parola.");
    };
    for (int wait : {1, 2, 4}) {
        SCOPED_TRACE(wait);
        TErori::Instance().Answer(TErori::mrOk);
        pressStart(m.form, QStringLiteral("abd"));
        ASSERT_EQ(shown.last().text, "PAROLA INCORECTA !");
        // Too early: refused before the prompt opens, with the time left.
        refused(wait == 1 ? QStringLiteral("Asteptati 1 secunda") : QStringLiteral("Asteptati %1 secunde").arg(wait));
        m.now += wait * 1000 - 1;
        refused("Asteptati 1 secunda");
        m.now += 1;
    }
    EXPECT_FALSE(m.roles.LoggedIn);
    pressStart(m.form, QStringLiteral("abc"));
    EXPECT_TRUE(m.roles.LoggedIn);
    EXPECT_EQ(TErori::Instance().Unanswered(), 0);
}

// The program started again keeps the wait of the run before: its first Start is refused with
// the time left, and the next wrong password waits longer, not 1 s again.
TEST(Form3Login, ARestartKeepsTheWait)
{
    TErori::ScriptScope script;
    ClockedWindow m;
    const auto& shown = TErori::Instance().Shown();
    for (int i = 0; i < 2; ++i) {
        TErori::Instance().Answer(TErori::mrOk);
        pressStart(m.form, QStringLiteral("abd"));
        m.now += 1000;
    }
    ASSERT_EQ(shown.last().text, "PAROLA INCORECTA !");
    // The wait after the second failure (2 s) has 1 s left.
    TForm3 again;
    again.Log = &m.roles;
    again.Routines = &m.roles;
    again.SettingsWin = &m.settings;
    again.Throttle = password::LoginThrottle([&m] { return m.now; });
    // A prompt that opens (no wait kept) is closed, and the message below is not the wait's.
    TErori::Instance().Answer(TErori::mrOk);
    const auto count = shown.size();
    pressStart(again, std::nullopt);
    // The closer queued for a prompt that did not open runs now, finding none.
    QCoreApplication::processEvents();
    ASSERT_EQ(shown.size(), count + 1);
    EXPECT_EQ(shown.last().text, "Asteptati 1 secunda inainte de a incerca din nou parola.");
    m.now += 1000;
    TErori::Instance().Answer(TErori::mrOk);
    pressStart(again, QStringLiteral("abd"));
    ASSERT_EQ(shown.last().text, "PAROLA INCORECTA !");
    TErori::Instance().Answer(TErori::mrOk);
    pressStart(again, std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.last().text, "Asteptati 4 secunde inainte de a incerca din nou parola.");
    m.now += 4000;
    pressStart(again, QStringLiteral("abc"));
    EXPECT_TRUE(m.roles.LoggedIn);
    EXPECT_EQ(TErori::Instance().Unanswered(), 0);
}

// Answers the login prompts that open one after another: each gets its text and "Verifica",
// or "Inchide" for a null text; the prompt's label is kept in labels.
void answerPrompts(QStringList answers, std::shared_ptr<QStringList> labels)
{
    if (answers.isEmpty())
        return;
    testsupport::onModal<TForm5>([answers, labels](TForm5& p) mutable {
        labels->append(p.Label1->text());
        const QString typed = answers.takeFirst();
        answerPrompts(answers, labels);
        if (typed.isNull()) {
            p.CloseBut->click();
            return;
        }
        QTest::keyClicks(p.Edit1, typed);
        p.CheckBut->click();
    });
}

// A password still in the earlier program's form: the login goes on only once a new one,
// typed twice, is stored; the clerk is told that older backups hold the old form.
TEST(Form3Login, OldFormPasswordIsChangedAtTheFirstLogin)
{
    const struct {
        const char* name;
        QStringList typed;   // the password, the new one, its repetition
        bool loggedIn;
        const char* last;    // the last message
    } cases[] = {
        {"changed", {"veche", "Noua#1", "Noua#1"}, true, "Parola a fost schimbata cu succes!"},
        {"repetition differs", {"veche", "Noua#1", "Noua#2"}, false, "Nu ati scris parola noua la fel de doua ori !"},
        {"same as the old one", {"veche", "veche"}, false, "Parola noua trebuie sa fie alta decat cea veche!"},
        {"no new one", {"veche", ""}, false, "Nu ati scris nicio parola!"},
        {"closed", {"veche", QString()}, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TErori::ScriptScope script;
        MainWindow m;
        const QString legacy = TForm4::CodeazaStr("veche");
        m.roles.WriteSetting("INIT", "WIN", legacy);
        TErori::Instance().Answer(TErori::mrOk);
        TErori::Instance().Answer(TErori::mrOk);
        auto labels = std::make_shared<QStringList>();
        answerPrompts(c.typed, labels);
        m.form.MButAdm->click();

        const auto& shown = TErori::Instance().Shown();
        ASSERT_GE(shown.size(), 1);
        EXPECT_EQ(shown[0].title, "Parola noua");
        EXPECT_TRUE(shown[0].text.contains("Salvarile facute pana acum pastreaza parola veche"));
        EXPECT_EQ(shown.size(), c.last ? 2 : 1);
        if (c.last) {
            EXPECT_EQ(shown.last().text, c.last);
        }
        EXPECT_EQ(*labels, (QStringList{"Introduceti parola", "Parola noua", "Repetati parola noua"}.mid(0, c.typed.size())));
        EXPECT_EQ(m.roles.LoggedIn, c.loggedIn);
        const QString stored = m.roles.ReadSetting("INIT", "WIN");
        if (c.loggedIn) {
            EXPECT_TRUE(password::VerifyDigest(stored, "Noua#1"));
            EXPECT_FALSE(m.roles.ReadOnly);
        } else {
            EXPECT_EQ(stored, legacy);
        }
    }
}

TEST(Form3Login, StartAfterLoginOpensTheSettingsWindowOnlyWithFullRights)
{
    for (bool readOnly : {false, true}) {
        TErori::ScriptScope script;
        MainWindow m;
        m.roles.LoggedIn = true;
        m.roles.ReadOnly = readOnly;
        bool looked = false;
        bool opened = false;
        QTimer::singleShot(0, &m.settings, [&] {
            looked = true;
            opened = m.settings.isVisible();
            m.settings.reject();
        });
        m.form.MButAdmClick();
        // Without a window the look comes after the click.
        testsupport::waitFor([&] { return looked; }, "the look at the settings window");
        EXPECT_EQ(opened, !readOnly);
    }
}

TEST(Form3Login, EntriesNotConnectedStayDisabledWithFullRights)
{
    TErori::ScriptScope script;
    MainWindow m;
    TErori::Instance().Answer(TErori::mrOk);
    pressStart(m.form, std::nullopt);
    ASSERT_TRUE(m.roles.LoggedIn);
    for (QMenu* menu : {m.form.PopupMenu1, m.form.PopupMenu2})
        for (QAction* a : mainmenus::AllEntries(menu))
            if (!a->menu() && !mainmenus::Connected(a)) {
                EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
                EXPECT_EQ(a->toolTip(), QStringLiteral("In curand")) << a->text().toStdString();
            }
}

TEST(Form3Window, LayoutAndScreenshotAfterLogin)
{
    TErori::ScriptScope script;
    MainWindow m;
    m.form.setWindowTitle(QStringLiteral("H.O.LVIK  ver.1.0198"));
    m.form.Panel2->setText(QStringLiteral("Lucru local."));
    EXPECT_EQ(m.form.Panel1->text(), QStringLiteral("ESC - Iesire din program"));
    EXPECT_EQ(m.form.Anul->count(), 5);
    EXPECT_EQ(m.form.Anul->itemText(0), QStringLiteral("2015"));
    EXPECT_EQ(m.form.Anul->itemText(4), QStringLiteral("2019"));
    EXPECT_EQ(m.form.height(), 78);

    QImage shot;
    QPoint order[6];
    m.run([&] {
        TErori::Instance().Answer(TErori::mrOk);
        m.form.MButAdmClick();
        QCoreApplication::processEvents();
        const QToolButton* buttons[] = {m.form.MBut1, m.form.MButP, m.form.MBut2,
                                        m.form.MBut3, m.form.MButAdm, m.form.OutBut};
        for (int i = 0; i < 6; ++i)
            order[i] = buttons[i]->pos();
        shot = m.form.grab().toImage();
        // The status bar's texts are whole inside the bar, the bar inside the window.
        for (const QLabel* panel : {m.form.Panel1, m.form.Panel2}) {
            const QRect r(panel->mapTo(&m.form, QPoint(0, 0)), panel->size());
            EXPECT_GE(r.height(), panel->fontMetrics().height());
            EXPECT_LE(r.bottom(), m.form.height() - 1);
        }
    });
    // The buttons stand left to right in their order, without gaps.
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(order[i].x(), order[i - 1].x() + 80) << i;
    ASSERT_FALSE(shot.isNull());
    QDir().mkpath(testsupport::outputDir());
    EXPECT_TRUE(shot.save(testsupport::outputDir() + QStringLiteral("/form3_main_window.png")));
}
