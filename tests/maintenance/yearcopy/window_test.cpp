// The year copy and building zones windows, reached from the main window's menu, with
// scripted answers.
#include "maintenance/yearcopy.h"
#include "platform/ui/windowsui.h"
#include "bench/gen/generator.h"
#include "app/shell/mainmenus.h"
#include "platform/ui/messagewindow.h"
#include "platform/dbf/transaction.h"
#include "platform/ui/balloon.h"
#include "app/shell/mainwindow/fixture.h"
#include "common/test_support.h"
#include "yearrows.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QProcess>
#include <QPushButton>

using testsupport::TempDir;

namespace {

// A main window with the year copy wired, working on a generated register, logged in.
struct Main {
    // Declared first and so destroyed last: the message boxes stay scripted while the main window
    // is built and taken down.
    TErori::ScriptScope script;
    TempDir reg;
    std::unique_ptr<form3test::MainWindow> m;
    Main()
    {
        // Fills the static hooks of TForm3 through which the menu entries reach the year copy and
        // zones code; the destructor clears them again.
        ConnectYearCopy();
        m = std::make_unique<form3test::MainWindow>();
        reggen::Options o;
        o.households = 40;
        o.folder = reg.path();
        reggen::generateRegister(o);
        // Points the program at the generated register before the login, so that what follows
        // works on this folder.
        m->roles.DataDir = m->roles.LocalDataDir = reg.path();
        // Logging in shows one message box, which takes this answer.
        TErori::Instance().Answer(TErori::mrOk);
        m->form.MButAdmClick();
        EXPECT_TRUE(m->roles.LoggedIn);
        // Starts a new script, so Shown() no longer holds the login's box and the tests can count
        // from zero.
        TErori::Instance().BeginScript();
    }
    ~Main()
    {
        // The window goes before its hooks do. The hooks are static, and left set they would carry
        // over into the next test of the same process.
        m.reset();
        for (auto* hook : {&TForm3::RunYearCopy, &TForm3::CopyVineToBearing, &TForm3::CopyForestRows,
                           &TForm3::CopyCap7SemIToSemII, &TForm3::OpenZones})
            *hook = nullptr;
        TForm3::OpenYearCopy = nullptr;
    }
    QString t(const char* name) const { return sql::quotedTable(reg.path() + "/" + name + ".dbf"); }
    QStringList rows(const char* table, int year) { return yearRows(t(table), year); }
    QAction* entry(const QStringList& path) { return mainmenus::Entry(m->form.PopupMenu2, path); }
    // Runs the year copy entry; inside drives the dialog once it is up.
    void yearCopy(std::function<void(TMutaAnF&)> inside)
    {
        // Has to be set up before the trigger below, which does not return until the dialog is
        // closed.
        testsupport::whenActiveModal([](QWidget* w) { return w->objectName() == "MutaAnF"; },
                                     [inside](QWidget* w) {
                                         // The object name matched above is what justifies this
                                         // cast.
                                         auto& d = static_cast<TMutaAnF&>(*w);
                                         inside(d);
                                         // The dialog stays open when the copy is refused or
                                         // inside presses nothing; closing it here lets the
                                         // trigger return.
                                         if (d.isVisible())
                                             d.reject();
                                     });
        entry({"Copie datele de pe un An pe altul"})->trigger();
    }
    // The entry with the two years chosen and "&Copie" pressed.
    void copyYears(const char* source, const char* target);
};

void choose(QComboBox* c, const QString& text)
{
    const int i = c->findText(text);
    // A fatal assertion leaves only this helper. The caller goes on with the old selection, so
    // look for this failure first when later checks fail too.
    ASSERT_GE(i, 0) << text.toStdString();
    c->setCurrentIndex(i);
}

// The caller must queue the answers to the message boxes beforehand, because they come up while
// the button's click is still running.
void Main::copyYears(const char* source, const char* target)
{
    yearCopy([&](TMutaAnF& d) {
        choose(d.DinAnul, source);
        choose(d.InAnul, target);
        d.MemoBut->click();
    });
}

} // namespace

TEST(YearCopyWindow, ListsBoxesAndTheSameYearTwice)
{
    Main w;
    // Filled while the dialog is up and compared after it has closed.
    QStringList captions, balloons;
    bool stayed = false;
    w.yearCopy([&](TMutaAnF& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Muta datele de pe un An pe altul"));
        EXPECT_EQ(d.DinAnul->count(), 5);
        EXPECT_EQ(d.InAnul->currentText(), QStringLiteral("2015"));
        EXPECT_EQ(d.Localit->itemText(0), QStringLiteral("* toate *"));
        EXPECT_GT(d.Localit->count(), 1);
        EXPECT_EQ(d.TipRA->count(), 5);
        // The box numbers have a gap: 19 names are tried and 18 captions expected, so a name
        // without a box is passed over.
        for (int k = 1; k <= 19; ++k)
            if (auto* b = d.findChild<QCheckBox*>(QStringLiteral("CheckBox%1").arg(k))) {
                captions << b->text();
                EXPECT_TRUE(b->isChecked());
            }
        // Picking the same year twice is the refused combination; a balloon explains it and the
        // dialog stays open.
        choose(d.DinAnul, "2016");
        choose(d.InAnul, "2016");
        d.MemoBut->click();
        // The balloon is a shared widget that may be hidden, so its text counts only while it is
        // visible. Otherwise an empty string is noted and the comparison below fails.
        balloons << (ui::Hint1()->isVisible() ? ui::Hint1()->text() : QString());
        stayed = d.isVisible();
    });
    EXPECT_EQ(captions, (QStringList{
                            "Cap.1 - Compnenta gospodariei", "Cap.2a) - Terenuri in proprietate",
                            "Cap.2b) - Identificarea pe parcele", "Cap.3 - Modul de utilizare a supraf.",
                            "Cap.4a) - Suprafata arabila", "Cap.4b) - Suprafata cultivata in sere",
                            "Cap.4c) - Supraf.cu legume in gradini familiale",
                            "Cap.5a) - Numarul pomilor razleti din localitate", "Cap.5b) - Suprafata plantatiilor pomicole",
                            "Cap.5c) - Alte plantatii pomicole", "Cap.5d) - Vii, pepiniere viticole si hameisti",
                            "Cap.6 - Suprafete irigate in camp", "Cap.7 - Animale domestice la inceputul sem.",
                            "Cap.8 - Evolutia ef.de animale la incep.sem.",
                            "Cap.9 - Utilaje, instalatii pentru agricultura", "Cap.10a) - Aplicarea ingrasamintelor",
                            "Cap.10b) - Utilizarea ingrasamintelor chimice",
                            "Cap.11 - Constructii existente la inceput de an"}));
    EXPECT_EQ(balloons, QStringList{"Combinatia asta de ani este incorecta!"});
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
}

TEST(YearCopyWindow, ForwardCopyAfterTheQuestionBackwardsAsksFirst)
{
    Main w;
    // Any value but 0 would do: a successful copy sets LASTPACK to 0, and the check at the end can
    // see the change.
    w.m->roles.WriteSettingNumber("CONST", "LASTPACK", 5);
    // Taken before any copy. The later checks compare 2017 with these rows, so the source year
    // must come through the refused copy unchanged.
    const QStringList cap1 = w.rows("Cap1", 2016), cap2a = w.rows("Cap2a", 2016);

    // 2018 into 2016: the dialog's own question, then the main window's; "Nu" changes nothing.
    const QStringList before = w.rows("Cap1", 2016);
    // Answers are used up in the order of the questions: Yes to the dialog, No to the main window.
    // The second question appears because 2018 into 2016 goes backwards.
    TErori::Instance().Answer(TErori::mrYes);
    TErori::Instance().Answer(TErori::mrNo);
    w.copyYears("2018", "2016");
    auto shown = TErori::Instance().Shown();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].title, QStringLiteral("Copiere date"));
    EXPECT_EQ(shown[0].text, QStringLiteral("Sigur copiem datele din anul 2018 in anul 2016?"));
    EXPECT_EQ(shown[0].kind, TErori::mtWarning);
    EXPECT_EQ(shown[1].title, QStringLiteral("Copiere An"));
    EXPECT_EQ(shown[1].text, QStringLiteral("Atentie!! Datele din Anul 2016 se pierd!\rDoriti sa copiati datele din anul 2018 in anul 2016?"));
    EXPECT_EQ(w.rows("Cap1", 2016), before);

    // 2016 into 2017, every box, no filter.
    TErori::Instance().BeginScript();
    // 2016 into 2017 goes forward, so there is one question; the second answer closes the message
    // of success.
    TErori::Instance().Answer(TErori::mrYes);
    TErori::Instance().Answer(TErori::mrOk);
    w.copyYears("2016", "2017");
    shown = TErori::Instance().Shown();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].title, QStringLiteral("Copiere Date din 2016 pe 2017"));
    EXPECT_EQ(shown[1].text, QStringLiteral("\rDatele au fost copiate cu succes!"));
    EXPECT_EQ(w.rows("Cap1", 2017), cap1);
    EXPECT_EQ(w.rows("Cap2a", 2017), cap2a);
    EXPECT_EQ(w.m->roles.ReadSettingNumber("CONST", "LASTPACK"), 0);
    // The refused copy from 2018 must have left no entry, so the log holds just this one.
    EXPECT_EQ(w.m->logLines().filter(QStringLiteral("Copiere date din anul")),
              QStringList{"Copiere date din anul 2016 in anul 2017"});
}

// Not a test in its own right: the next test starts it in a second process, because the lock has
// to be held by another writer.
TEST(YearCopyChild, HoldLock)
{
    // The parent sets this variable for the child; in an ordinary run it is empty and the test is
    // skipped.
    const QString folder = qEnvironmentVariable("YEARCOPY_TEST_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by AnotherWriterHoldingTheFolder";
    // Held until the test body returns, that is, until the parent lets the child go on.
    dbf::FolderLock lock(folder);
    // The parent waits for this word before it tries the copy. Without the flush it could sit in
    // the buffer of the pipe while both sides wait.
    std::printf("held\n");
    std::fflush(stdout);
    testsupport::waitForParent();
}

TEST(YearCopyWindow, AnotherWriterHoldingTheFolderChangesNothing)
{
    Main w;
    const QStringList cap1 = w.rows("Cap1", 2017);
    QProcess child;
    const QByteArray out = testsupport::startChildUntil(child, "YearCopyChild.HoldLock", "YEARCOPY_TEST_FOLDER", w.reg.path(), "held");
    ASSERT_TRUE(out.contains("held")) << out.constData();
    // The timeout applies to the whole process, so the old value is kept and put back right after
    // the copy, ahead of the assertions that may leave the test early.
    const int saved = dbf::lockTimeout();
    dbf::setLockTimeout(300);
    // Yes to the dialog's question, OK to the message that the database is in use.
    TErori::Instance().Answer(TErori::mrYes);
    TErori::Instance().Answer(TErori::mrOk);
    w.copyYears("2016", "2017");
    dbf::setLockTimeout(saved);
    // Closing the channel is the child's signal to end, which releases the lock.
    child.closeWriteChannel();
    EXPECT_TRUE(child.waitForFinished(60000));
    const auto& shown = TErori::Instance().Shown();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].title, QStringLiteral("Copiere An"));
    EXPECT_EQ(shown[1].text, QStringLiteral("Cineva utilizeaza baza de date!\rIncercati mai tarziu!"));
    // The copy gives up before it changes a row, and the log check below shows that it is not
    // recorded either.
    EXPECT_EQ(w.rows("Cap1", 2017), cap1);
    EXPECT_TRUE(w.m->logLines().filter(QStringLiteral("Copiere date")).isEmpty());
}

TEST(ZonesWindow, EveryBuildingOfTheLocalityTakesTheZoneTheWindowStaysOpen)
{
    Main w;
    auto& db = sql::Database::instance();
    // Checked before use, since a changed menu label would leave no entry to trigger.
    QAction* a = w.entry({"Manevre diverse", "La Cap.11 - stabileste zonele pe localitati"});
    ASSERT_TRUE(a && a->isEnabled());
    const QString x = db.scalar("SELECT MIN(LOCALIT) FROM " + w.t("Volume")).toString();
    // Ends a condition on IDID and takes the locality as a bound parameter, so each query built
    // with it must pass x.
    const QString inX = " IN (SELECT I.IDID FROM " + w.t("Identificare") + " I, " + w.t("Volume") +
                        " V WHERE I.IDVOL=V.IDVOL AND V.LOCALIT=?)";
    // Cancels one household of the locality that has a building. inside still counts it, so the
    // test fails if cancelled households are passed over.
    db.exec("UPDATE " + w.t("Identificare") + " SET ANULAT='DA' WHERE IDID IN (SELECT MIN(IDID) FROM " +
                w.t("Cap11") + " WHERE IDID" + inX + ")",
            {x});
    // One common starting zone, so a building that was changed can be told from one that was not.
    db.exec("UPDATE " + w.t("Cap11") + " SET ZONA='A'");
    const int inside = db.scalar("SELECT COUNT(*) FROM " + w.t("Cap11") + " WHERE IDID" + inX, {x}).toInt();
    ASSERT_GT(inside, 0);
    // Without buildings in other localities, the later check that they kept zone A would prove
    // nothing.
    ASSERT_GT(db.scalar("SELECT COUNT(*) FROM " + w.t("Cap11") + " WHERE NOT IDID" + inX, {x}).toInt(), 0);

    QStringList stayedOpen;
    // One answer for each of the two presses below, B and C.
    TErori::Instance().Answer(TErori::mrOk);
    TErori::Instance().Answer(TErori::mrOk);
    testsupport::whenActiveModal([](QWidget* d) { return d->objectName() == "ZonareF"; },
                                 [&](QWidget* d) {
                                     auto& z = static_cast<TZonareF&>(*d);
                                     EXPECT_EQ(z.windowTitle(), QStringLiteral("Zonare constructii"));
                                     EXPECT_EQ(z.Localit->currentIndex(), 0);
                                     choose(z.Localit, x);
                                     // Two zones in one opening: the second press shows that the
                                     // window not only stays visible but still works.
                                     for (const char* zone : {"B", "C"}) {
                                         choose(z.Zona, zone);
                                         z.MemoBut->click();
                                         if (z.isVisible())
                                             stayedOpen << zone;
                                     }
                                     z.CloseBut->click();
                                 });
    a->trigger();
    EXPECT_EQ(stayedOpen, (QStringList{"B", "C"}));
    // The last zone wins, and the number must equal the count taken before, cancelled household
    // included.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + w.t("Cap11") + " WHERE ZONA='C' AND IDID" + inX, {x}).toInt(), inside);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + w.t("Cap11") + " WHERE ZONA<>'A' AND NOT IDID" + inX, {x}).toInt(), 0);
    const auto& shown = TErori::Instance().Shown();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].title, QStringLiteral("Zonare"));
    EXPECT_EQ(shown[0].text, "\rConstructiile din loc." + x + " au fost trecute pe zona B.");
    EXPECT_EQ(w.m->logLines().filter(QStringLiteral("Zonare:")),
              (QStringList{"Zonare: localitatea " + x + " - zona B", "Zonare: localitatea " + x + " - zona C"}));
}

TEST(ZonesWindow, NoLocalityGivesTheBalloon)
{
    TErori::ScriptScope script;
    TempDir dir;
    testsupport::StartupRoles host;
    host.ProgDir = dir.path();
    host.DataDir = dir.path() + "/Data";
    host.TempDir = dir.path() + "/Temp/TmpRA";
    // Only the data folder is created here, since CreateTables writes its files into it.
    QDir().mkpath(host.DataDir);
    // Drops what the SQL layer holds from an earlier test's folder before the new tables are made.
    sql::Database::instance().reset();
    host.CreateTables();
    // The same object serves for both arguments, as the test roles fill both parts.
    TZonareF z(host, host);
    QString balloon;
    // Set up before Execute, which blocks until the reject at the end of this function.
    testsupport::whenShown(&z, std::function<void()>([&] {
                               // Nothing was chosen in the locality list, so the press must be
                               // refused with a balloon and without a message box.
                               z.MemoBut->click();
                               balloon = ui::Hint1()->isVisible() ? ui::Hint1()->text() : QString();
                               z.reject();
                           }));
    z.Execute();
    EXPECT_EQ(balloon, QStringLiteral("Nu ati ales Localitatea!"));
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
}

// Runs each entry twice, first answered No and then Yes, and uses one count of unchanged rows to
// tell whether the copy took place.
TEST(YearCopyWindow, CopiesWithinTheYearAskFirstThenReport)
{
    Main w;
    auto& db = sql::Database::instance();
    // These entries show no year list of their own; they work on the year chosen in the main
    // window.
    w.m->form.Anul->setCurrentIndex(w.m->form.Anul->findText("2017"));
    // The target columns start with wrong values, so there is work to do. TOT5 must become 20000 -
    // 5000 = 15000, what TOT6 holds being left out, and TOT12 must go from 9 to the 7 of TOT11.
    db.exec("UPDATE " + w.t("Cap2a") + " SET TOT4=20000, TOT6=5000, TOT5=1, TOT11=7, TOT12=9 WHERE ANUL=2017");
    // SEMII3 must go from 8 to the 4 of SEMI3.
    db.exec("UPDATE " + w.t("Cap7") + " SET SEMI3=4, SEMII3=8 WHERE ANUL=2017");
    const struct {
        const char* entry;
        const char* question;
        const char* questionText;
        quint8 kind;
        const char* doneTitle;
        const char* doneText;
        const char* table;
        const char* pending;   // rows of 2017 the copy has still to change
    } cases[] = {
        {"Cap.2 a) - Copie Total vie (04) la Vie pe rod (05).", "Copie Cap.2a) Rand 04 pe 05",
         "Doriti sa treceti toata via pe rod pe anul 2017 ?", TErori::mtConfirmation, "Copiere vie pe rod",
         "\rVia a fost pusa toata pe rod!", "Cap2a", "TOT5<>15000"},
        {"Cap.2 a) - Copie Paduri si alte terenuri (11) la Din care paduri (12)", "Copie Cap.2a) Rand 11 pe 12",
         "\rDoriti sa treceti Vegetatia forestiera pe Paduri pe anul 2017 ?", TErori::mtConfirmation, "Copiere Paduri",
         "\rToata vegetatia forestiera a fost pusa la paduri!", "Cap2a", "TOT12<>7"},
        {"Cap.7 - Copie datele din Sem.I pe Sem.II", "Cap.7 - Copiere Sem.I pe Sem.II",
         "\rDoriti sa copiem datele din Cap.7, anul 2017,\rde pe Sem.I pe Sem.II ?", TErori::mtWarning,
         "Cap.7 - copiere Sem.I pe Sem.II", "\rDatele au fost copiate cu succes!", "Cap7", "SEMII3<>4"},
    };
    for (const auto& c : cases) {
        // Adds the entry to the failure messages, since the three cases share the same assertions.
        SCOPED_TRACE(c.entry);
        // Counts the rows still to change: above 0 after No, and 0 after Yes.
        const QString left = "SELECT COUNT(*) FROM " + w.t(c.table) + " WHERE ANUL=2017 AND " + c.pending;
        // "Nu" changes nothing.
        TErori::Instance().BeginScript();
        TErori::Instance().Answer(TErori::mrNo);
        w.entry({"Manevre diverse", c.entry})->trigger();
        EXPECT_GT(db.scalar(left).toInt(), 0);
        // Starts over, so that the refused question is not counted among the two boxes expected
        // next.
        TErori::Instance().BeginScript();
        TErori::Instance().Answer(TErori::mrYes);
        TErori::Instance().Answer(TErori::mrOk);
        w.entry({"Manevre diverse", c.entry})->trigger();
        const auto& shown = TErori::Instance().Shown();
        ASSERT_EQ(shown.size(), 2);
        EXPECT_EQ(shown[0].title, QString::fromLatin1(c.question));
        EXPECT_EQ(shown[0].text, QString::fromLatin1(c.questionText));
        EXPECT_EQ(shown[0].kind, c.kind);
        EXPECT_EQ(shown[1].title, QString::fromLatin1(c.doneTitle));
        EXPECT_EQ(shown[1].text, QString::fromLatin1(c.doneText));
        EXPECT_EQ(db.scalar(left).toInt(), 0);
    }
    // One entry for the two passes: the copy answered with No was not logged.
    EXPECT_EQ(w.m->logLines().filter(QStringLiteral("Cap.7 - Copiere")),
              QStringList{"Cap.7 - Copiere date de pe sem.I pe sem.II, anul 2017"});
}
