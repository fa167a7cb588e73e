// The action-log viewer and its finance export on a small log; the export read by openpyxl.
#include "maintenance/logview.h"

#include "common/report_register.h"
#include "common/test_support.h"
#include "app/shell/mainmenus.h"
#include "app/shell/mainwindow.h"
#include "platform/ui/messagewindow.h"

#include <QAction>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

// Run with the workbook's path as its one argument; exported() reads the tab-separated rows it
// prints.
const QString kDumper = QStringLiteral(TEST_SOURCE_DIR "/reports/lease/dump_lease.py");

// The tests drive the viewer over the Log table through its own buttons. An export leaves the path
// of its workbook in desktop.opened, where exported() and the print test pick it up after the
// viewer has closed.
class LogView : public testsupport::ReportRegister<LogView> {
protected:
    void TearDown() override
    {
        // Two tests insert rows starting at IDLOG 1 and one needs an empty log, so the rows go
        // while the base fixture is still up.
        exec(QStringLiteral("DELETE FROM ") + table("Log.dbf"));
        ReportRegister::TearDown();
    }

    // The rows vary the case of "cap.", the space in "CAP.2 A" and the chapter, and their
    // identifiers do not follow the clock: entry 5 is from 08:30, entry 2 from 11:00 of the same
    // day. Order by time and order by identifier therefore give different results.
    static void fill()
    {
        exec(QStringLiteral("INSERT INTO ") + table("Log.dbf") +
             QStringLiteral(" (IDLOG, DATAL, ORA, ACTIUNE, UTILIZATOR) VALUES"
                            " (1, '2017-03-01', '10:00:00', 'Modificare Cap.2a, DEALU 1/1/5', 'PC1 - ana'),"
                            " (2, '2017-03-01', '11:00:00', 'modificare cap.2a, DEALU 1/1/6', 'PC1 - ana'),"
                            " (3, '2017-03-02', '09:00:00', 'Modificare CAP.2 A, DEALU 1/1/7', 'PC2 - ion'),"
                            " (4, '2017-02-01', '08:00:00', 'Adaugare Cap.11, DEALU 1/1/8', 'PC2 - ion'),"
                            " (5, '2017-03-01', '08:30:00', 'Stergere Cap.15 a, BALTA 3/1/1', 'PC1 - ana'),"
                            " (6, '2017-03-01', '12:00:00', 'Modificare Cap.1, DEALU 1/1/5', 'PC1 - ana')"));
    }

    // Opens the viewer, runs act on it, closes it.
    void open(std::function<void(TLogView&)> act)
    {
        TLogView view(*roles);
        // Registered before Execute, which does not return until the viewer is closed.
        testsupport::whenShown<TLogView>(&view, act);
        view.Execute();
    }

    // The rows of the one workbook opened, "merged" left out.
    QStringList exported()
    {
        EXPECT_EQ(desktop.opened.size(), 1);
        // EXPECT_EQ does not stop the function, and ASSERT_EQ cannot be used in one that returns a
        // value, so the count is tested again before takeFirst, which needs a non-empty list.
        if (desktop.opened.size() != 1)
            return {};
        QByteArray out, err;
        EXPECT_EQ(testsupport::run(testsupport::debianPython(), {kDumper, desktop.opened.takeFirst()}, &out, &err), 0)
            << err.constData();
        // The first line is the "merged" one; the empty piece after the last line break is
        // skipped.
        return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1);
    }
};

// The leading number is the row in the sheet. The headings take row 1, so the first entry begins
// with "2", then its own running number "1".
const QString kHeads = QStringLiteral("1\tNr. crt.\tData\tOra\tActiunea\tOperator");

TEST_F(LogView, NewestFirstAndTheFinanceChaptersExported)
{
    TErori::ScriptScope script;
    fill();
    // Copied out as text, because the viewer and its cells are gone once open() returns.
    QStringList grid;
    open([&](TLogView& v) {
        EXPECT_EQ(v.windowTitle(), QStringLiteral("Istoric modificari date"));
        for (int r = 0; r < v.SMDBGrid3->rowCount(); ++r)
            grid << v.SMDBGrid3->item(r, 0)->text() + QLatin1Char(' ') + v.SMDBGrid3->item(r, 1)->text();
        v.Button1->click();
    });
    // One day's entries with the larger identifier first.
    EXPECT_EQ(grid, (QStringList{"02.03.2017 09:00:00", "01.03.2017 12:00:00", "01.03.2017 08:30:00",
                                 "01.03.2017 11:00:00", "01.03.2017 10:00:00", "01.02.2017 08:00:00"}));
    // Lower-case "cap.2a" is in, "CAP.2 A" and chapter 1 are not; newest identifier first.
    EXPECT_EQ(exported(), (QStringList{
                              kHeads,
                              "2\t1\t01.03.2017\t08:30:00\tStergere Cap.15 a, BALTA 3/1/1\tPC1 - ana",
                              "3\t2\t01.02.2017\t08:00:00\tAdaugare Cap.11, DEALU 1/1/8\tPC2 - ion",
                              "4\t3\t01.03.2017\t11:00:00\tmodificare cap.2a, DEALU 1/1/6\tPC1 - ana",
                              "5\t4\t01.03.2017\t10:00:00\tModificare Cap.2a, DEALU 1/1/5\tPC1 - ana",
                          }));
    // Neither opening the viewer nor exporting raised a message.
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
}

TEST_F(LogView, EmptyLogGivesTheHeadingsOnly)
{
    TErori::ScriptScope script;
    // Starts at -1 so that a callback that never ran is not taken for an empty table.
    int rows = -1;
    open([&](TLogView& v) {
        rows = v.SMDBGrid3->rowCount();
        v.Button1->click();
    });
    EXPECT_EQ(rows, 0);
    // An empty log still produces and opens a workbook.
    EXPECT_EQ(exported(), QStringList{kHeads});
}

TEST_F(LogView, UtilitiesEntryOpensTheViewer)
{
    // Links the menu entry to the viewer; the static TForm3::OpenLogView is cleared at the end of
    // the test so that the link does not carry over to later ones.
    ConnectLogView();
    {
        TErori::ScriptScope script;
        TForm3 main;
        // The form gets plain pointers to the fixture's roles, which stay owned by the fixture.
        main.Log = roles.get();
        main.Routines = roles.get();
        QAction* entry = mainmenus::Entry(main.PopupMenu2, {QStringLiteral("Istoricul modificarii datelor")});
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(mainmenus::Connected(entry));
        EXPECT_TRUE(entry->isEnabled());
        bool shown = false;
        // Set up before trigger(), which opens the viewer as a modal window. Matching the object
        // name is what justifies the static_cast in the callback, and the click on CloseBut lets
        // trigger() return.
        testsupport::whenActiveModal([](QWidget* w) { return w->objectName() == QLatin1String("LogView"); },
                                     [&](QWidget* w) {
                                         shown = true;
                                         static_cast<TLogView*>(w)->CloseBut->click();
                                     });
        entry->trigger();
        // Fails if the entry was triggered but no window of that name came up.
        EXPECT_TRUE(shown);
    }
    TForm3::OpenLogView = nullptr;
}

TEST_F(LogView, TheFinanceExportPrintsReadably)
{
    REQUIRE_READER(soffice, "soffice");
    REQUIRE_READER(pdftotext, "pdftotext");
    TErori::ScriptScope script;
    // Enough entries for two pages, with the longest action and operator texts.
    for (int i = 1; i <= 70; ++i)
        exec(QStringLiteral("INSERT INTO ") + table("Log.dbf") +
                 QStringLiteral(" (IDLOG, DATAL, ORA, ACTIUNE, UTILIZATOR) VALUES (?, '2017-03-01', '10:00:00', ?, ?)"),
             {i, QStringLiteral("Modificare Cap.2a, DEALU DE SUS LANGA PADURE %1/1/%2 suprafata arabila").arg(i).arg(i),
              QStringLiteral("PC%1 - ana-maria").arg(i, 2, 10, QLatin1Char('0'))});
    open([&](TLogView& v) { v.Button1->click(); });
    // Stops here if nothing was exported, as the print check needs a workbook to work on.
    ASSERT_EQ(desktop.opened.size(), 1);
    QByteArray report;
    EXPECT_EQ(testsupport::checkPrinted(soffice, desktop.opened, dir->file(QStringLiteral("printed")), &report), 0)
        << report.constData();
    // This test does not go through exported(), which would have taken the path off the list.
    desktop.opened.clear();
}

} // namespace
