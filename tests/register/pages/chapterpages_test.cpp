// The chapter pages on a generated register: loading, typing, the deferred save, the chapter
// 3 follow-up of chapter 2a, a missing record, the error panel, read-only work and failures.
#include "register/pages/pages_fixture.h"

#include "common/queued_input.h"
#include "platform/ui/messagewindow.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include <gtest/gtest.h>

using pagesfix::kYear;

namespace {

constexpr int kPage2a = 4, kPage3 = 7, kPage5a = 11, kPage6 = 15, kPage7 = 16, kPage9 = 18;

// Zeros every field of the household's record of a chapter, so that row totals are the typed values.
void clearChapter(pagesfix::Pages& p, chapters::Chapter chapter, const char* table)
{
    QStringList sets;
    for (const QString& f : chapters::ChapterGridOf(chapter).fieldNames())
        sets << f + QStringLiteral("=0");
    p.exec(QStringLiteral("UPDATE %1 SET %2 WHERE IDID=? AND ANUL=?").arg(p.table(table), sets.join(u',')),
           {p.idid, kYear});
}

void clear2a(pagesfix::Pages& p)
{
    clearChapter(p, chapters::Chapter::C2a, "Cap2a");
}

TEST(ChapterPages, StoredAreaShowsAsHectaresAndAres)
{
    pagesfix::Pages p;
    p.exec(QStringLiteral("UPDATE %1 SET TOT1=12345, LOC1=5000 WHERE IDID=? AND ANUL=?").arg(p.table("Cap2a")),
           {p.idid, kYear});
    p.show(kPage2a);
    EXPECT_EQ(p.cell(kPage2a, 2, 0), "1");
    EXPECT_EQ(p.cell(kPage2a, 3, 0), "23.45");
    EXPECT_EQ(p.cell(kPage2a, 4, 0), "");
    EXPECT_EQ(p.cell(kPage2a, 5, 0), "50.00");
    EXPECT_EQ(p.cell(kPage2a, 1, 9), "10");
    EXPECT_EQ(p.progressOpen, 0);
    EXPECT_TRUE(p.window.isEnabled());
}

TEST(ChapterPages, TypingGoesThroughTheColumnFilter)
{
    pagesfix::Pages p;
    p.show(kPage2a);
    // Hectare cell: "." and "," never reach the editor; an are cell takes ".".
    ASSERT_TRUE(p.type(kPage2a, 4, 0, "1.5,", false));
    EXPECT_EQ(p.lastEditorText, "15");
    QTest::keyClick(p.openEditor(kPage2a), Qt::Key_Escape);
    ASSERT_TRUE(p.type(kPage2a, 5, 0, "1.5", false));
    EXPECT_EQ(p.lastEditorText, "1.5");
    QTest::keyClick(p.openEditor(kPage2a), Qt::Key_Escape);
    // The Total columns take no editor at all; a computed row refuses with the panel message.
    EXPECT_FALSE(p.type(kPage2a, 2, 0, "1", false));
    const QString total = p.cell(kPage2a, 4, 9);
    ASSERT_TRUE(p.type(kPage2a, 4, 9, "7", false));
    EXPECT_EQ(p.lastEditorText, total);
    EXPECT_TRUE(p.pages->EroPanel->isVisible());
    EXPECT_EQ(p.pages->EroText->text(), "Aceasta linie/coloana se calculeaza automat !!");
    // Chapter 3's computed rows cannot even enter editing.
    p.show(kPage3);
    EXPECT_FALSE(p.type(kPage3, 2, 0, "1", false));
    EXPECT_TRUE(p.type(kPage3, 2, 2, "1", false));
}

TEST(ChapterPages, FirstKeyOnTheGridOpensTheEditorThroughTheFilter)
{
    pagesfix::Pages p;
    p.show(kPage7);
    auto* view = p.grid(kPage7);
    view->setCurrentIndex(view->model()->index(3, 2));
    QTest::keyClick(view, '.');
    auto* editor = p.openEditor(kPage7);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "");
    QTest::keyClick(editor, '5');
    EXPECT_EQ(editor->text(), "5");
}

// Keys go through the window to the control that has the focus, as the keyboard sends them.
TEST(ChapterPages, EnterGoesDownAndTabOnToTheNextCellThatTakesAValue)
{
    pagesfix::Pages p;
    clearChapter(p, chapters::Chapter::C3, "Cap3");
    p.show(kPage3);
    p.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p.window));
    auto* view = p.grid(kPage3);
    const auto at = [view](int row, int col) { return view->model()->index(row, col); };
    // Hectares of row code 8: Enter takes the value over and goes down, past computed row 9.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(at(7, 2)).center());
    QTest::keyClicks(nullptr, "12\r34\r56\r");
    EXPECT_EQ(view->currentIndex(), at(11, 2));
    // Tab from a row's last value goes to the next row's first value (never a title or a
    // computed row), and typing there replaces what the cell held.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(at(7, 3)).center());
    QTest::keyClicks(nullptr, "5\t7\t");
    EXPECT_EQ(view->currentIndex(), at(9, 3));
    QTest::keyClick(static_cast<QWindow*>(nullptr), Qt::Key_Backtab);
    EXPECT_EQ(view->currentIndex(), at(9, 2));
    QTest::keyClick(static_cast<QWindow*>(nullptr), Qt::Key_Escape);
    p.waitSave();
    EXPECT_EQ(p.value("Cap3", "S8"), 12 * 10000 + 500);
    EXPECT_EQ(p.value("Cap3", "S10"), 7 * 10000);
    EXPECT_EQ(p.value("Cap3", "S11"), 56 * 10000);
}

TEST(ChapterPages, GardensAresAreCutTo15WithTheMessage)
{
    pagesfix::Pages p;
    clear2a(p);
    p.show(kPage2a);
    ASSERT_TRUE(p.type(kPage2a, 5, 8, "20"));
    EXPECT_EQ(p.cell(kPage2a, 5, 8), "15.00");
    EXPECT_TRUE(p.pages->EroPanel->isVisible());
    EXPECT_EQ(p.pages->EroText->text(), "Gradinile familiale au maxim 15 ari !");
    p.waitSave();
    EXPECT_EQ(p.value("Cap2a", "LOC9"), 1500);
}

TEST(ChapterPages, TwoTakeOversOfOneRowWithin50msSaveOnce)
{
    pagesfix::Pages p;
    p.show(kPage5a);
    // Both values typed faster than the timer: queued, then handled in one pass.
    p.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p.window));
    auto* view = p.grid(kPage5a);
    view->setFocus();
    view->setCurrentIndex(view->model()->index(2, 2));
    testsupport::queueText("3\t4.7\r");
    testsupport::runQueue();
    EXPECT_TRUE(p.pages->SaveTime->isActive());
    p.waitSave();
    ASSERT_EQ(p.logged.size(), 1);
    EXPECT_EQ(p.logged[0], "Modificare la loc.Sat TIP 1 Vol.2 Poz.3 ROL 45 : POP ION CAP.5a, randul 2");
    EXPECT_EQ(p.pages->EditCol, 3);
    EXPECT_EQ(p.pages->EditRow, 2);
    EXPECT_EQ(p.value("Cap5a", "R3"), 3);
    EXPECT_EQ(p.value("Cap5a", "T3"), 4);
    // Row 1 is the sum of rows 2..13, as the grid shows it after the save.
    EXPECT_EQ(p.value("Cap5a", "R1"), p.cell(kPage5a, 2, 0).toLongLong());
    // The line reached the action log.
    EXPECT_EQ(sql::Database::instance()
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ACTIUNE=?").arg(p.table("LOG")), {p.logged[0]})
                  .toInt(),
              1);
    EXPECT_TRUE(p.window.isEnabled());
}

// A save recomputes the row last taken over: one of another row still waiting is saved first,
// and both values are kept.
TEST(ChapterPages, TakeOverInAnotherRowSavesTheOneWaitingFirst)
{
    pagesfix::Pages p;
    p.show(kPage5a);
    ASSERT_TRUE(p.type(kPage5a, 2, 1, "3"));
    ASSERT_TRUE(p.type(kPage5a, 3, 2, "4.7"));
    p.waitSave();
    ASSERT_EQ(p.logged.size(), 2);
    EXPECT_EQ(p.value("Cap5a", "R2"), 3);
    EXPECT_EQ(p.value("Cap5a", "T3"), 4);
    EXPECT_EQ(p.value("Cap5a", "R1"), p.cell(kPage5a, 2, 0).toLongLong());
}

TEST(ChapterPages, Chapter2aSaveRewritesChapter3Rows1And17)
{
    pagesfix::Pages p;
    clear2a(p);
    p.exec(QStringLiteral("UPDATE %1 SET S1=0, S2=500, S9=200, S17=0 WHERE IDID=? AND ANUL=?").arg(p.table("Cap3")),
           {p.idid, kYear});
    const qint64 otherS1 = p.value("Cap3", "S1", p.idid + 1);
    p.show(kPage2a);
    ASSERT_TRUE(p.type(kPage2a, 4, 0, "1"));
    ASSERT_TRUE(p.type(kPage2a, 5, 0, "23.45"));
    p.waitSave();
    EXPECT_EQ(p.cell(kPage2a, 4, 9), "1");
    EXPECT_EQ(p.cell(kPage2a, 5, 9), "23.45");
    EXPECT_EQ(p.value("Cap2a", "LOC10"), 12345);
    EXPECT_EQ(p.value("Cap2a", "TOT1"), 12345);
    EXPECT_EQ(p.value("Cap3", "S1"), 12345);
    EXPECT_EQ(p.value("Cap3", "S17"), 12345 + 500 - 200);
    EXPECT_EQ(p.value("Cap3", "S1", p.idid + 1), otherS1);
    // One save or two, as the save timer fell between the take-overs: each tells of row 0.
    ASSERT_FALSE(p.logged.isEmpty());
    for (const QString& line : std::as_const(p.logged))
        EXPECT_EQ(line, "Modificare la loc.Sat TIP 1 Vol.2 Poz.3 ROL 45 : POP ION CAP.2A, randul 0");
}

TEST(ChapterPages, SaveWithoutARecordOfTheYearCreatesIt)
{
    pagesfix::Pages p;
    p.exec(QStringLiteral("DELETE FROM %1 WHERE IDID=? AND ANUL=?").arg(p.table("Cap6")), {p.idid, kYear});
    p.show(kPage6);
    ASSERT_TRUE(p.type(kPage6, 2, 1, "3"));
    p.waitSave();
    EXPECT_EQ(sql::Database::instance()
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE IDID=? AND ANUL=?").arg(p.table("Cap6")),
                          {p.idid, kYear})
                  .toInt(),
              1);
    EXPECT_EQ(p.value("Cap6", "S2"), 30000);
    EXPECT_EQ(p.value("Cap6", "S1"), 30000);
    EXPECT_EQ(p.value("Cap6", "S26"), 30000);
    EXPECT_EQ(p.value("Cap6", "S3"), 0);
}

TEST(ChapterPages, LeavingThePageSavesForTheHouseholdThatWasEdited)
{
    pagesfix::Pages p;
    const qint64 edited = p.idid;
    p.show(kPage9);
    ASSERT_TRUE(p.type(kPage9, 2, 5, "8"));
    // The list moves to another household before the deferred save ran.
    p.idid = edited + 1;
    const qint64 otherBefore = p.value("Cap9", "N6", edited + 1);
    p.pages->ClosePage();
    EXPECT_FALSE(p.pages->SaveTime->isActive());
    EXPECT_EQ(p.value("Cap9", "N6", edited), 8);
    EXPECT_EQ(p.value("Cap9", "N6", edited + 1), otherBefore);
    EXPECT_EQ(p.logged.size(), 1);
}

TEST(ChapterPages, DirectSaveWritesTheHouseholdShown)
{
    pagesfix::Pages p;
    p.show(kPage9);
    p.grid(kPage9)->Model()->setCell(2, 6, "4");
    p.pages->SalvareGrila();
    EXPECT_EQ(p.value("Cap9", "N7"), 4);
    EXPECT_EQ(p.logged.size(), 1);
}

TEST(ChapterPages, ErrorPanelHidesFiveSecondsAfterTheFirstMessage)
{
    pagesfix::Pages p;
    p.pages->ShowGridError("unu");
    EXPECT_EQ(p.pages->StopErori->interval(), 5000);
    EXPECT_TRUE(p.pages->StopErori->isActive());
    // A second message while the count runs shows its text and does not restart the count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.pages->StopErori->remainingTime() < 4900; }, 10000));
    const int before = p.pages->StopErori->remainingTime();
    p.pages->ShowGridError("doi");
    EXPECT_EQ(p.pages->EroText->text(), "doi");
    EXPECT_LE(p.pages->StopErori->remainingTime(), before);
    EXPECT_TRUE(p.pages->EroPanel->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.pages->EroPanel->isVisible(); }, 20000));
}

TEST(ChapterPages, ReadOnlyGridsTakeNoInput)
{
    pagesfix::Pages p;
    p.pages->SetReadOnly(true);
    p.show(kPage9);
    const QString before = p.cell(kPage9, 2, 0);
    EXPECT_FALSE(p.type(kPage9, 2, 0, "5"));
    auto* view = p.grid(kPage9);
    view->setCurrentIndex(view->model()->index(0, 2));
    QTest::keyClick(view, '5');
    EXPECT_EQ(p.openEditor(kPage9), nullptr);
    EXPECT_EQ(p.cell(kPage9, 2, 0), before);
    EXPECT_FALSE(p.pages->SaveTime->isActive());
    EXPECT_FALSE(p.pages->Cap16But->isEnabled());
    p.pages->SetReadOnly(false);
    EXPECT_TRUE(p.type(kPage9, 2, 0, "5"));
}

TEST(ChapterPages, FailedSaveShowsOneMessageAndGivesTheWindowBack)
{
    pagesfix::Pages p;
    p.show(kPage9);
    ASSERT_TRUE(QFile::remove(p.host.DataDir + "/Cap9.DBF") || QFile::remove(p.host.DataDir + "/Cap9.dbf"));
    sql::Database::instance().reset();
    TErori::ScriptScope script;
    TErori::Instance().Answer(TErori::mrOk);
    ASSERT_TRUE(p.type(kPage9, 2, 4, "2"));
    p.waitSave();
    ASSERT_EQ(TErori::Instance().Shown().size(), 1);
    EXPECT_EQ(TErori::Instance().Shown()[0].title, "Memorare modificari");
    // The cause is named between the two lines.
    EXPECT_EQ(TErori::Instance().Shown()[0].text, "Eroare la memorarea datelor!\rTabela " + p.host.DataDir
                                                      + "/Cap9.dbf nu exista\rNu s-a memorat modificarea.");
    EXPECT_EQ(TErori::Instance().Shown()[0].kind, TErori::mtError);
    EXPECT_EQ(p.cell(kPage9, 2, 4), "2");
    EXPECT_EQ(p.logged.size(), 1);   // written before the statement, it stays
    EXPECT_EQ(p.progressOpen, 0);
    EXPECT_TRUE(p.window.isEnabled());
}

TEST(ChapterPages, Chapter2aSaveWhoseChapter3UpdateFailsStoresNeither)
{
    pagesfix::Pages p;
    clear2a(p);
    p.show(kPage2a);
    ASSERT_TRUE(QFile::remove(p.host.DataDir + "/Cap3.DBF") || QFile::remove(p.host.DataDir + "/Cap3.dbf"));
    sql::Database::instance().reset();
    TErori::ScriptScope script;
    TErori::Instance().Answer(TErori::mrOk);
    ASSERT_TRUE(p.type(kPage2a, 4, 0, "1"));
    p.waitSave();
    ASSERT_EQ(TErori::Instance().Shown().size(), 1);
    EXPECT_EQ(TErori::Instance().Shown()[0].title, "Memorare modificari");
    // The chapter 2a record and its chapter 3 follow-up are one write: neither is stored.
    EXPECT_EQ(p.value("Cap2a", "LOC1"), 0);
    EXPECT_EQ(p.value("Cap2a", "TOT1"), 0);
    EXPECT_EQ(p.cell(kPage2a, 4, 0), "1");
    EXPECT_EQ(p.progressOpen, 0);
    EXPECT_TRUE(p.window.isEnabled());
}

TEST(ChapterPages, Screenshots)
{
    pagesfix::Pages p;
    for (int page : {kPage2a, kPage7}) {
        p.show(page);
        const QString name = page == kPage2a ? "chapter2a.png" : "chapter7.png";
        QDir().mkpath(testsupport::outputDir());
        EXPECT_TRUE(p.containers[page]->grab().save(testsupport::outputDir() + "/" + name));
    }
    // A narrow window scrolls the values under the fixed title and code columns.
    p.show(kPage2a);
    p.window.resize(760, 500);
    auto* view = p.grid(kPage2a);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->viewport()->width() < 760; }, 10000));
    view->scrollTo(view->model()->index(17, 11));
    EXPECT_GT(view->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(view->findChild<QTableView*>("Cap2aSFixed")->geometry().width(),
              view->columnWidth(0) + view->columnWidth(1));
    EXPECT_TRUE(p.containers[kPage2a]->grab().save(testsupport::outputDir() + "/chapter2a-scrolled.png"));
}

} // namespace
