// The chapter pages inside the household window: chosen by their buttons, saved for the
// household in the header, with the header's texts in the log line.
#include "register/pages/pages_fixture.h"

#include "register/householdwindow.h"
#include "register/pages/household_run.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QHeaderView>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Closes the window however the check inside it ends.
struct CloseAtEnd {
    TEvidente& ev;
    // A failed ASSERT returns from the lambda at once; this destructor still rejects the window,
    // so Execute() is not left waiting for it.
    ~CloseAtEnd() { if (ev.isVisible()) ev.reject(); }
};

TEST(HouseholdWindowPages, EditOnChapter2aIsSavedAndLoggedWithTheHeader)
{
    pagesfix::Register r;
    TEvidente ev(r.host, r.host);
    ev.YearSource = [] { return QString::number(pagesfix::kYear); };
    // The checks sit in a callback, so the flag proves at the end that they took place at all.
    bool ran = false;
    // Registered before Execute(), which shows the window the callback waits for.
    pagesfix::whenShown(&ev, [&] {
        ran = true;
        CloseAtEnd close{ev};
        const qint64 idid = ev.CurrentIdid();
        ASSERT_GE(idid, 0);
        ASSERT_TRUE(ev.But[4]->isEnabled());
        ev.But[4]->click();
        EXPECT_EQ(ev.CurrentPage, 4);
        auto* grid = ev.findChild<chapters::TChapterGridView*>("Cap2aS");
        ASSERT_NE(grid, nullptr);
        // Column 4 shows just the whole hectares of the stored LOC1; the ares have column 5.
        EXPECT_EQ(grid->Model()->cell(4, 0), chapters::HaAriTexts(chapters::FixedFromInt(r.value("Cap2a", "LOC1", idid))).ha);
        // 0.99 ares typed into the Localitate ares of row 1.
        const QString ha = grid->Model()->cell(4, 0);
        ASSERT_TRUE(pagesfix::typeInto(grid, 5, 0, "0.99"));
        pagesfix::waitSave(ev.SaveTime);
        // A hectare is stored as 10000 and an are as 100, so 2 ha with 0.99 ares typed beside it
        // gives 2 * 10000 + 99 = 20099.
        EXPECT_EQ(r.value("Cap2a", "LOC1", idid), ha.toLongLong() * 10000 + 99);
        // The save of chapter 2a also carries its agricultural total over to chapter 3.
        EXPECT_EQ(r.value("Cap3", "S1", idid), r.value("Cap2a", "LOC10", idid));
        // The highest IDLOG is the newest line, the one this save wrote.
        const QString line = sql::Database::instance()
                                 .scalar(QStringLiteral("SELECT ACTIUNE FROM %1 ORDER BY IDLOG DESC LIMIT 1").arg(r.table("LOG")))
                                 .toString();
        const QString expected = ChapterLogPrefix(ev.DBText2->text(), ev.DBText3->text(), ev.DBText4->text(),
                                                  ev.DBText5->text(), ev.Ox.AsString("ROL"), ev.DBText1->text())
                               + " CAP.2A, randul 0";
        // The log keeps 120 characters at most, so a long header may cut off the chapter and row
        // at the end.
        EXPECT_EQ(line, expected.left(120));
        EXPECT_TRUE(ev.isEnabled());

        ev.But[23]->click();
        EXPECT_EQ(ev.CurrentPage, 23);
        auto* button = ev.findChild<QPushButton*>("Cap16But");
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible());
    });
    ev.Execute();
    EXPECT_TRUE(ran);
}

TEST(HouseholdWindowPages, ReadOnlyWorkLocksTheGridsAndTheMentionsButton)
{
    pagesfix::Register r;
    // Set before the window is built from this host, so the window is read-only from its start.
    r.host.ReadOnly = true;
    TEvidente ev(r.host, r.host);
    ev.YearSource = [] { return QString::number(pagesfix::kYear); };
    pagesfix::whenShown(&ev, [&] {
        CloseAtEnd close{ev};
        ev.But[16]->click();
        auto* grid = ev.findChild<chapters::TChapterGridView*>("Cap7S");
        ASSERT_NE(grid, nullptr);
        // typeInto() reports false when the grid does not take the text, so no save is waited for
        // here.
        EXPECT_FALSE(pagesfix::typeInto(grid, 2, 3, "5"));
        EXPECT_FALSE(ev.findChild<QPushButton*>("Cap16But")->isEnabled());
    });
    ev.Execute();
}

} // namespace

namespace {

// Every list page's column titles show whole: each line of a title fits its column.
TEST(HouseholdWindowPages, ListTitlesAreNotCut)
{
    pagesfix::Register r;
    TEvidente ev(r.host, r.host);
    pagesfix::RunWindow(ev, r, pagesfix::kYear, [&] {
        // Page numbers, which index the buttons, with the object name of the grid on each page.
        const struct {
            int page;
            const char* grid;
        } lists[] = {{5, "SMDBGrid2"}, {22, "Grid13"}, {26, "Grid14"}, {24, "Grid15A"}, {25, "Grid15B"}};
        for (const auto& l : lists) {
            ev.But[l.page]->click();
            auto* grid = ev.findChild<QTableView*>(l.grid);
            ASSERT_NE(grid, nullptr) << l.grid;
            // Measured with the header's own font, as the cells may use another.
            const QFontMetrics fm(grid->horizontalHeader()->font());
            for (int c = 0; c < grid->model()->columnCount(); ++c) {
                const QString title = grid->model()->headerData(c, Qt::Horizontal).toString();
                // A title may hold line breaks, so its lines are measured one by one:
                // "Nr.\nparcela" needs the width of its wider line, not of both together. The
                // column must be strictly wider than the text.
                for (const QString& line : title.split('\n'))
                    EXPECT_GT(grid->columnWidth(c), fm.horizontalAdvance(line)) << l.grid << " " << line.toStdString();
            }
        }
    });
}

} // namespace
