// Closing the main window: the question asked in each data mode, the answers, what Run
// stores and logs, the automatic backups and the write-back of a worked-on archive.
#include "fixture.h"

#include "platform/ui/messagewindow.h"
#include "core/closing.h"
#include "common/recording_shell.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using form3test::MainWindow;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Clears the one message the login shows, so a caller that does not call BeginScript afterwards
// finds that message first in Shown(). The answer has to be queued before the click that brings
// the message up. A failing ASSERT here ends only this helper, and the calling test carries on.
void logIn(MainWindow& m)
{
    TErori::Instance().Answer(TErori::mrOk);  // "Nu aveti nicio parola!"
    m.form.MButAdmClick();
    ASSERT_TRUE(m.roles.LoggedIn);
}

} // namespace

TEST(Form3Closing, NotLoggedInAsksNothingAndStillStoresTheYearAndLogs)
{
    // Declared before the window and so destroyed after it, which keeps the script in place for
    // the window's whole life.
    TErori::ScriptScope script;
    MainWindow m;
    m.settings.CaleSalvari->setText(m.backups.path());
    // ANUL holds a position in the year box, not the year itself: 2 comes up as 2017, and picking
    // position 1 must leave 1 in the settings once the window has closed.
    m.roles.WriteSettingNumber(QStringLiteral("CONST"), QStringLiteral("ANUL"), 2);
    const bool closed = m.run([&] {
        EXPECT_EQ(m.form.WorkingYear(), QStringLiteral("2017"));
        m.form.Anul->setCurrentIndex(1);
        // Escape goes to the year box rather than to the window, so the key has to work while a
        // child control has the focus. No answer is queued, because without a login nothing may be
        // asked.
        QTest::keyClick(m.form.Anul, Qt::Key_Escape);
    });
    EXPECT_TRUE(closed);
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
    EXPECT_EQ(m.roles.ReadSettingNumber(QStringLiteral("CONST"), QStringLiteral("ANUL")), 1);
    EXPECT_EQ(m.logLines(), (QStringList{QStringLiteral("Pornire Holvikor"), QStringLiteral("Inchidere program Holvikor")}));
    // A backup folder is set above, so the missing archive comes from nobody having logged in and
    // not from backups being off.
    EXPECT_FALSE(m.form.SaveAtExit());
    EXPECT_TRUE(QDir(m.backups.path()).isEmpty());
}

TEST(Form3Closing, NoToTheBackupClosesWithoutOne)
{
    TErori::ScriptScope script;
    MainWindow m;
    m.settings.CaleSalvari->setText(m.backups.path());
    logIn(m);
    // Answers are used in the order they are queued, so this one must come after the login's own.
    TErori::Instance().Answer(TErori::mrNo);
    EXPECT_TRUE(m.run([&] { m.form.OutBut->click(); }));
    EXPECT_TRUE(QDir(m.backups.path()).isEmpty());
    // The login message and the backup question. A third entry would mean that a refused backup
    // still reported something.
    EXPECT_EQ(TErori::Instance().Shown().size(), 2);
}

TEST(Form3Closing, QuestionMatrix)
{
    // What the window asks depends on the data it works on. With BackupFile set it asks whether to
    // keep the changes. On local data it offers a backup, unless the folder is "-". On a data
    // folder other than the local one it asks only whether to quit.
    enum Mode { Archive, LocalWithFolder, LocalMissingFolder, LocalWithoutFolder, Network };
    const struct {
        const char* name;
        Mode mode;
        quint16 answer;
        const char* title;
        const char* text;
        // Two separate results, because "Nu" changes meaning with the question: it closes without
        // saving when a save was offered, but keeps the window open when the question was whether
        // to quit.
        bool closes, saves;
    } cases[] = {
        {"archive, Da", Archive, TErori::mrYes, "Salvare modificari", "Doriti sa pastrati modificarile facute?", true, true},
        {"archive, Nu", Archive, TErori::mrNo, "Salvare modificari", "Doriti sa pastrati modificarile facute?", true, false},
        {"archive, Esc", Archive, TErori::mrCancel, "Salvare modificari", "Doriti sa pastrati modificarile facute?", false, false},
        {"local, Da", LocalWithFolder, TErori::mrYes, "Salvare Automata", "\rDoriti sa facem o copie la datele de azi?", true, true},
        {"local, Nu", LocalWithFolder, TErori::mrNo, "Salvare Automata", "\rDoriti sa facem o copie la datele de azi?", true, false},
        {"local, Esc", LocalWithFolder, TErori::mrCancel, "Salvare Automata", "\rDoriti sa facem o copie la datele de azi?", false, false},
        // A folder set but missing (the backup then makes it, or says why it cannot).
        {"local, folder missing, Da", LocalMissingFolder, TErori::mrYes, "Salvare Automata", "\rDoriti sa facem o copie la datele de azi?", true, true},
        {"local, folder off, Da", LocalWithoutFolder, TErori::mrYes, "Inchidere program", "\rDoriti sa inchideti programul?", true, false},
        {"local, folder off, Nu", LocalWithoutFolder, TErori::mrNo, "Inchidere program", "\rDoriti sa inchideti programul?", false, false},
        {"network, Da", Network, TErori::mrYes, "Inchidere program", "\rDoriti sa inchideti programul?", true, false},
        {"network, Esc", Network, TErori::mrCancel, "Inchidere program", "\rDoriti sa inchideti programul?", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TErori::ScriptScope script;
        MainWindow m;
        // "-" turns backups off and leads to the plain quitting question. The folder "lipsa" is
        // set but not created, and still has to lead to the backup question.
        m.settings.CaleSalvari->setText(c.mode == LocalWithoutFolder   ? QStringLiteral("-")
                                        : c.mode == LocalMissingFolder ? m.backups.file(QStringLiteral("lipsa"))
                                                                       : m.backups.path());
        if (c.mode == Archive)
            m.roles.BackupFile = m.prog.file(QStringLiteral("copie.zqe"));
        if (c.mode == Network)
            m.roles.DataDir = m.backups.path();  // any folder but the local one
        logIn(m);
        // Starts the list of shown messages afresh, so the login message is not counted and the
        // single closing question is shown[0].
        TErori::Instance().BeginScript();
        TErori::Instance().Answer(c.answer);
        // The window is shown directly instead of through run, so a refused closing just leaves it
        // visible for the checks below.
        m.form.show();
        QTest::keyClick(&m.form, Qt::Key_Escape);
        const auto& shown = TErori::Instance().Shown();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].title, QString::fromLatin1(c.title));
        EXPECT_EQ(shown[0].text, QString::fromLatin1(c.text));
        EXPECT_EQ(shown[0].kind, TErori::mtConfirmation);
        EXPECT_EQ(shown[0].buttons, TErori::mbYesNo);
        EXPECT_EQ(!m.form.isVisible(), c.closes);
        // Only the decision to save is checked in this table; the tests further down look at the
        // archives themselves.
        EXPECT_EQ(m.form.SaveAtExit(), c.saves);
        // Refused cases leave the window open. Hiding it sends no close event, so no second
        // question comes up with no answer queued.
        m.form.hide();
    }
}

TEST(Form3Closing, EveryWayOfClosingAsks)
{
    // Two keys, one of them pressed in a child control, the exit button, and a direct close() have
    // to lead to the same question, so that none of them slips past it.
    const std::function<void(TForm3&)> ways[] = {
        [](TForm3& f) { QTest::keyClick(&f, Qt::Key_Escape); },
        [](TForm3& f) { QTest::keyClick(f.Anul, Qt::Key_F12); },
        [](TForm3& f) { f.OutBut->click(); },
        [](TForm3& f) { f.close(); },
    };
    for (const auto& way : ways) {
        TErori::ScriptScope script;
        MainWindow m;
        logIn(m);
        m.form.show();
        // Refusing first and accepting second on the same window shows that a cancelled closing
        // leaves nothing behind that would skip the question next time.
        TErori::Instance().Answer(TErori::mrCancel);
        way(m.form);
        EXPECT_TRUE(m.form.isVisible());
        TErori::Instance().Answer(TErori::mrYes);
        way(m.form);
        EXPECT_FALSE(m.form.isVisible());
        EXPECT_EQ(TErori::Instance().Shown().size(), 3);  // login, then the question twice
        EXPECT_EQ(TErori::Instance().Shown()[2].title, QStringLiteral("Inchidere program"));
    }
}

TEST(Form3Closing, TwoAutomaticBackupsOnOneDayAreNumberedAndBothRestore)
{
    TErori::ScriptScope script;
    MainWindow m;
    m.settings.CaleSalvari->setText(m.backups.path());
    // A file inside the data folder travels with each archive, so its text tells which backup the
    // folder was restored from.
    const QString mark = m.roles.DataDir + QStringLiteral("/Semn.txt");
    logIn(m);

    writeFile(mark, "intai");
    TErori::Instance().Answer(TErori::mrYes);
    EXPECT_TRUE(m.run([&] { m.form.OutBut->click(); }));
    writeFile(mark, "apoi");
    TErori::Instance().Answer(TErori::mrYes);
    EXPECT_TRUE(m.run([&] { m.form.OutBut->click(); }));

    // The name is the day, 05032016 for 5 March 2016, then a counter from 0 that moves on when the
    // name is taken. The first archive holds "intai" and the second "apoi".
    const QString first = m.backups.file(QStringLiteral("05032016_0.zqe"));
    const QString second = m.backups.file(QStringLiteral("05032016_1.zqe"));
    ASSERT_TRUE(QFileInfo::exists(first));
    ASSERT_TRUE(QFileInfo::exists(second));
    EXPECT_EQ(QDir(m.backups.path()).entryList(QDir::Files).size(), 2);
    // Only the questions and the login were shown: no error.
    for (const auto& s : TErori::Instance().Shown())
        EXPECT_NE(s.kind, TErori::mtError) << s.text.toStdString();

    // The older archive goes first, while the folder still holds "apoi". Reading "intai"
    // afterwards proves that the restore replaced the file, and the second pass brings "apoi"
    // back.
    const struct { QString archive; QByteArray mark; } restores[] = {{first, "intai"}, {second, "apoi"}};
    for (const auto& r : restores) {
        TErori::Instance().Answer(TErori::mrOk);  // "Restaurare incheiata cu succes !"
        ASSERT_TRUE(m.backup.RestoreArchive(r.archive));
        EXPECT_EQ(readFile(mark), r.mark);
        // The log of the restored data holds the lines written before that backup.
        EXPECT_TRUE(m.logLines().contains(QStringLiteral("Inchidere program Holvikor")));
    }
}

TEST(Form3Closing, AutomaticBackupIsOfferedToTheServerOnlyOnDaWhereOneIsSet)
{
    TErori::ScriptScope script;
    MainWindow m;
    m.settings.CaleSalvari->setText(m.backups.path());
    QStringList sent;
    // Records the archive paths instead of sending them. The list is shared by all the rows and is
    // not emptied between them.
    TForm3::SendBackup = [&](MainSession&, const QString& archive) { sent << archive; };
    logIn(m);
    const struct {
        const char *key, *server;
        quint16 answer;
        bool asked;
        // A running total over the rows, not a count for one row: 0, 1, 1, 1, 2.
        int sends;
    } cases[] = {
        {"HostServer", "", TErori::mrYes, false, 0},   // no server: no question
        {"HostServer", "copii.example.ro", TErori::mrYes, true, 1},
        {"HostServer", "copii.example.ro", TErori::mrNo, true, 1},
        {"HostServer", "", TErori::mrYes, false, 1},
        {"ServerWeb", "https://example.ro", TErori::mrYes, true, 2},  // names the server
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.server);
        // One window serves all the rows, so a setting written here stays in force until a later
        // row overwrites it.
        m.roles.WriteMachineSetting(QString::fromLatin1(c.key), QString::fromLatin1(c.server));
        TErori::Instance().BeginScript();
        TErori::Instance().Answer(TErori::mrYes);
        // Queued even when no second question is expected, so the first row leaves it unused.
        // BeginScript has to drop such leftovers, otherwise the "Nu" of the third row would arrive
        // one question late and its archive would be sent.
        TErori::Instance().Answer(c.answer);
        EXPECT_TRUE(m.run([&] { m.form.OutBut->click(); }));
        const auto& shown = TErori::Instance().Shown();
        ASSERT_EQ(shown.size(), c.asked ? 2 : 1);
        if (c.asked) {
            EXPECT_EQ(shown.last().text, "\rDoriti sa transmiteti salvarea si pe Server?");
        }
        EXPECT_EQ(sent.size(), c.sends);
    }
    // The hook is static and refers to this test's local list, so it must be emptied before that
    // list goes out of scope.
    TForm3::SendBackup = {};
    // Each of the five closings makes an archive, numbered 0 to 4, and only the second and fifth
    // rows send theirs. Hence _1 and _4, while _0 below shows that the local copy does not depend
    // on a server.
    EXPECT_EQ(sent, (QStringList{m.backups.file(QStringLiteral("05032016_1.zqe")),
                                 m.backups.file(QStringLiteral("05032016_4.zqe"))}));
    EXPECT_TRUE(QFileInfo::exists(m.backups.file(QStringLiteral("05032016_0.zqe"))));
}

// A backup at closing that cannot be made is never skipped unseen: the clerk is told why and
// where, and the folder chosen instead gets it and is kept for the next times.
TEST(Form3Closing, ABackupThatCannotBeMadeSaysWhyAndTakesAnotherFolder)
{
    // Missing is a folder that cannot be created; Full is a folder that exists but takes only part
    // of what is written.
    enum Fault { Missing, Full };
    const struct {
        const char* name;
        Fault fault;
        bool chooseAnother;
    } cases[] = {
        {"folder cannot be made, another chosen", Missing, true},
        {"folder cannot be made, none chosen", Missing, false},
        {"disk full, another chosen", Full, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TErori::ScriptScope script;
        testsupport::RecordingShell desk;
        shell::setCurrent(&desk);
        MainWindow m;
        testsupport::TempDir other;
        // Romanian letters and spaces in the chosen folder must survive both the making of the
        // archive and the storing of the path in CALESALVARI.
        desk.folder = other.path() + QStringLiteral("/Arhivă Școală Țară");
        QDir().mkpath(desk.folder);
        // A plain file stands where a folder would be needed, so "fisier/Salvari" cannot be
        // created under it.
        writeFile(m.backups.file(QStringLiteral("fisier")), "nu e director");
        const QString broken = c.fault == Missing ? m.backups.file(QStringLiteral("fisier/Salvari"))
                                                  : m.backups.path();
        m.roles.WriteMachineSetting(QStringLiteral("CALESALVARI"), broken);
        m.settings.CaleSalvari->setText(broken);
        logIn(m);
        TErori::Instance().BeginScript();
        if (c.fault == Full)
            TForm1Routines::MoveFileWrite = [&](QIODevice& d, const char* p, qint64 n) -> qint64 {
                auto* f = qobject_cast<QFileDevice*>(&d);
                // Half of each block reaches files under the backup folder: of 1000 bytes 500 are
                // written and 500 reported, a short write and not an error code. Other files are
                // written whole, so the newly chosen folder can succeed.
                const bool full = f && f->fileName().startsWith(m.backups.path());  // that disk only
                return d.write(p, full ? n / 2 : n);
            };
        TErori::Instance().Answer(TErori::mrYes);                               // "Salvare Automata"
        TErori::Instance().Answer(c.chooseAnother ? TErori::mrYes : TErori::mrNo);  // another folder?
        TErori::Instance().Answer(TErori::mrOk);                                // the new folder, said
        EXPECT_TRUE(m.run([&] { m.form.OutBut->click(); }));
        // Both pointers lead to objects of this pass, the window and the recording shell, and must
        // be cleared before those are destroyed. The restore below also needs normal writes.
        TForm1Routines::MoveFileWrite = nullptr;
        shell::setCurrent(nullptr);

        const auto& shown = TErori::Instance().Shown();
        ASSERT_GE(shown.size(), 2);
        EXPECT_EQ(shown[0].title, QStringLiteral("Salvare Automata"));
        EXPECT_EQ(shown[1].title, QStringLiteral("Salvare automata"));
        EXPECT_EQ(shown[1].kind, TErori::mtError);
        EXPECT_EQ(shown[1].buttons, TErori::mbYesNo);
        EXPECT_TRUE(shown[1].text.startsWith(QStringLiteral("\rSalvarea automata nu s-a putut face in\r") +
                                             QDir::toNativeSeparators(broken) + QStringLiteral("\r")))
            << shown[1].text.toStdString();
        EXPECT_TRUE(shown[1].text.endsWith(QStringLiteral("\rDoriti sa alegeti alt director pentru salvari?")));
        if (c.fault == Missing) {
            EXPECT_TRUE(shown[1].text.contains(QStringLiteral("Directorul nu exista si nu poate fi creat.")));
        }
        const QString made = QDir(desk.folder).filePath(QStringLiteral("05032016_0.zqe"));
        EXPECT_EQ(QFileInfo::exists(made), c.chooseAnother);
        // The setting changes only when another folder was chosen. After "Nu" the broken path
        // stays, so a refusal does not turn backups off.
        EXPECT_EQ(m.roles.ReadMachineSetting(QStringLiteral("CALESALVARI")),
                  c.chooseAnother ? desk.folder : broken);
        EXPECT_EQ(shown.size(), c.chooseAnother ? 3 : 2);
        // No half archive in the full folder.
        EXPECT_FALSE(QFileInfo::exists(m.backups.file(QStringLiteral("05032016_0.zqe"))));
        if (c.chooseAnother) {
            // The archive made there opens whole.
            TErori::Instance().Answer(TErori::mrOk);
            EXPECT_TRUE(m.backup.RestoreArchive(made));
        }
    }
}

TEST(Form3Closing, FailedAutomaticBackupLeavesEarlierOnesAndSaysSo)
{
    TErori::ScriptScope script;
    MainWindow m;
    m.settings.CaleSalvari->setText(m.backups.path());
    const QString earlier = m.backups.file(QStringLiteral("05032016_0.zqe"));
    // Plain text is enough, since only the name matters: it takes number 0, so a new archive must
    // not reuse that name.
    writeFile(earlier, "salvarea de ieri");
    logIn(m);

    // Each write reports an outright error, unlike the short writes of the test above.
    TForm1Routines::MoveFileWrite = [](QIODevice&, const char*, qint64) -> qint64 { return -1; };
    TErori::Instance().Answer(TErori::mrYes);
    TErori::Instance().Answer(TErori::mrNo);   // no other folder
    m.run([&] { m.form.OutBut->click(); });
    TForm1Routines::MoveFileWrite = nullptr;

    EXPECT_EQ(readFile(earlier), QByteArray("salvarea de ieri"));
    // The exact list shows that no partly written 05032016_1.zqe stayed behind.
    EXPECT_EQ(QDir(m.backups.path()).entryList(QDir::Files), QStringList{QStringLiteral("05032016_0.zqe")});
    const auto& shown = TErori::Instance().Shown();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last().title, QStringLiteral("Salvare automata"));
    EXPECT_TRUE(shown.last().text.startsWith(QStringLiteral("\rSalvarea automata nu s-a putut face in\r") +
                                             QDir::toNativeSeparators(m.backups.path())));
    EXPECT_EQ(shown.last().kind, TErori::mtError);
    // Nothing is left in the temporary folder.
    EXPECT_TRUE(QDir(m.roles.TempDir).entryList(QDir::Files).isEmpty());
}
