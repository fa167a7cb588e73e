// The validation report reader on the fixture tree tests/fixtures/ranerrors and a small
// hand-made register; the list read back with openpyxl.
#include "reports/ranerrors.h"

#include "common/report_register.h"
#include "common/peak_memory.h"
#include "common/test_support.h"
#include "app/shell/mainmenus.h"
#include "app/shell/mainwindow.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/progresswindow.h"
#include "platform/shell/shell.h"
#include "reports/nationalregister/exportrun.h"

#include <QAction>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Runs the validation report reader over folders of html files and compares the workbook it opens
// with the expected rows. The text functions are tested alone first; the fixture tests then go
// through TStatistica, with the recording shell supplying the chosen folder and keeping the opened
// workbook, which a Python script turns into text lines. The register is built once for the suite,
// and a test varies the folder instead. A test therefore sets desktop.folder before run(), and
// afterwards looks at the rows, the messages shown and the files left in the temporary folder. The
// last test compares two workbook templates with what their script produces.
const QString kDumper = QStringLiteral(TEST_SOURCE_DIR "/reports/lease/dump_lease.py");
const QString kTree = QStringLiteral(TEST_SOURCE_DIR "/fixtures/ranerrors");

// Volumes: 1 DEALU type 1 volume 1, 2 BALTA type 2 volume 3. Households: 123 at position 5
// of volume 1, 456 at position 2 of volume 2, 789 cancelled.
class RanErrors : public testsupport::ReportRegister<RanErrors> {
protected:
    // Runs once for all tests of the fixture, so the rows below are common to them.
    static void SetUpTestSuite()
    {
        MakeRegister();
        exec(QStringLiteral("INSERT INTO ") + table("Volume.dbf") +
             QStringLiteral(" (IDVOL, LOCALIT, TIPRA, VOLUM) VALUES (1, 'DEALU', 1, 1), (2, 'BALTA', 2, 3)"));
        // ANULAT comes in three forms: 'NU' and an empty text both count as a live household, and
        // only 'DA' gives the "Gospodarie anulata" line expected below.
        exec(QStringLiteral("INSERT INTO ") + table("Identificare.dbf") +
             QStringLiteral(" (IDID, IDVOL, POZ, ANULAT) VALUES (123, 1, 5, 'NU'), (456, 2, 2, ''), (789, 1, 6, 'DA')"));
    }

    // The reports' folder: a copy of the fixture tree (or an empty one).
    QString tree(bool withReports)
    {
        // The number is raised before use, giving rapoarte1, rapoarte2 and so on, so no test finds
        // the reports of another.
        const QString folder = dir->file(QStringLiteral("rapoarte%1").arg(++m_trees));
        QDir().mkpath(folder);
        if (withReports) {
            // EXPECT is used because ASSERT cannot stand in a function that returns a value.
            EXPECT_TRUE(shell::copyTree(kTree, folder));
        }
        return folder;
    }

    // The rows of the one workbook opened, "merged ..." left out.
    QStringList opened()
    {
        EXPECT_EQ(desktop.opened.size(), 1);
        // EXPECT does not stop the function, so this return keeps takeFirst away from an empty
        // list.
        if (desktop.opened.size() != 1)
            return {};
        QByteArray out, err;
        // takeFirst also removes the workbook, so the list is empty again for whatever the test
        // does next. The script's error output becomes the failure message.
        EXPECT_EQ(testsupport::run(testsupport::debianPython(), {kDumper, desktop.opened.takeFirst()}, &out, &err), 0)
            << err.constData();
        return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // A new TStatistica for each run, so that nothing held in the object carries over to a second
    // run in the same test.
    void run()
    {
        TStatistica s(*roles, *roles);
        s.Year = QStringLiteral("2017");
        s.InterpretRanErrors();
    }

    // Work tables of the reader that are still in the temporary folder. The tests expect none,
    // whether the run succeeded, was cancelled or failed.
    static QStringList leftovers()
    {
        return QDir(roles->TempDir).entryList({QStringLiteral("RANErr*")}, QDir::Files);
    }

    // Static because gtest builds a new fixture object for each test; an ordinary member would
    // start again at 1 and reuse a folder name.
    static inline int m_trees = 0;
};

// Builds one expected line: the row number, then the cells, with a tab before each. Empty cells
// keep their tabs. For a row without cells this would still add one tab, so the blank row 2 is
// compared with a plain "2".
QString row(int n, const QStringList& cells)
{
    return QString::number(n) + QLatin1Char('\t') + cells.join(QLatin1Char('\t'));
}

TEST(RanErrorsText, NamesAndLeadingDigits)
{
    // A report name has a capital R right before its first dot: "0042R.x.html" passes, "12.R.html"
    // does not, as a 2 stands there. The digits are taken independently of that, up to the first
    // other character, and stay text, so 0042 keeps its zeros.
    const struct {
        const char* name;
        bool report;
        const char* digits;
    } cases[] = {{"123R.html", true, "123"}, {"123r.html", false, "123"}, {"12.R.html", false, "12"},
                 {"123_1R.html", true, "123"}, {"abR.html", true, ""},   {"R.html", true, ""},
                 {"0042R.x.html", true, "0042"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ranerrors::IsReportName(QLatin1String(c.name)), c.report) << c.name;
        EXPECT_EQ(ranerrors::LeadingDigits(QLatin1String(c.name)), QLatin1String(c.digits)) << c.name;
    }
}

TEST(RanErrorsText, ReasonIsCleanedAndCut)
{
    const QString head = QStringLiteral("x<br/>\r\nDenumire fisier: CAP2b/1.xml<br/>\r\nStare registru: RESPINS<br/>\r\n");
    // 300 letters, so that the cut to 254 shows.
    const QString longReason = QString(300, QLatin1Char('a'));
    // In the first case the text up to "cvc-pattern-valid: " is dropped, double quotes become
    // single ones, and each run of blanks and br tags becomes one blank, with none left at the
    // end. The last two cases are refused: one has no file name, the other no slash to end the
    // chapter.
    const struct {
        QString text, chapter, reason;
        bool ok;
    } cases[] = {
        {head + QStringLiteral("Motiv: cvc-pattern-valid: Valoarea \"12a\"  nu<br/>respecta<br/><br/>modelul\r\n"),
         QStringLiteral("CAP2b"), QStringLiteral("Valoarea '12a' nu respecta modelul"), true},
        // The file's own line breaks stay.
        {head + QStringLiteral("Motiv: rand 1\r\nrand 2\r\n"), QStringLiteral("CAP2b"), QStringLiteral("rand 1\r\nrand 2"), true},
        {head + QStringLiteral("Motiv: ") + longReason, QStringLiteral("CAP2b"), longReason.left(254), true},
        // Without a register state: the text after the first colon and its blank.
        {QStringLiteral("Denumire fisier: CAP1/9.xml nota: Motiv: lipsa"), QStringLiteral("CAP1"), QStringLiteral("lipsa"), true},
        {QStringLiteral("Stare registru: RESPINS\r\nMotiv: lipsa"), QString(), QString(), false},
        {QStringLiteral("Denumire fisier: CAP1.xml\r\nMotiv: lipsa"), QString(), QString(), false},
    };
    for (const auto& c : cases) {
        const ranerrors::Refusal r = ranerrors::ReadReport(c.text);
        EXPECT_EQ(r.ok, c.ok) << c.text.toStdString();
        // Chapter and reason are compared only for accepted reports; a refused one promises
        // nothing about them.
        if (c.ok) {
            EXPECT_EQ(r.chapter, c.chapter) << c.text.toStdString();
            EXPECT_EQ(r.reason, c.reason) << c.text.toStdString();
        }
    }
}

TEST_F(RanErrors, ReportsOfTheTreeListedByPlaceAndChapter)
{
    TErori::ScriptScope script;
    desktop.folder = tree(true);
    run();
    EXPECT_EQ(desktop.folderTitles, QStringList{QStringLiteral("Alegeti Directorul cu html-uri")});
    const QStringList rows = opened();
    // One line for the merged range, the title, the blank row 2, the column heads and five
    // refusals. ASSERT, because the fixed indexes below need them all.
    ASSERT_EQ(rows.size(), 9) << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rows[0], QStringLiteral("merged\tA1:H1"));
    EXPECT_EQ(rows[1], row(1, {"Probleme de raportare R.A.N."}));
    EXPECT_EQ(rows[2], QStringLiteral("2"));
    EXPECT_EQ(rows[3], row(3, {"Nr. crt.", "Fisier", "Localitatea", "Tip", "Vol.", "Poz.", "Cap.", "Problema"}));
    QString cut;
    // Each turn adds ten characters, "cuvant000 " first, 400 in all. The cut at 254 leaves 25
    // whole words and "cuva" of the next.
    for (int i = 0; i < 40; ++i)
        cut += QStringLiteral("cuvant%1 ").arg(i, 3, 10, QLatin1Char('0'));
    cut = cut.left(254);
    // A cancelled and an unknown household first, with empty place cells; one household's two
    // chapters next to each other.
    EXPECT_EQ(rows.mid(4), (QStringList{
                               row(4, {"1", "789", "", "", "", "", "CAP3", "Gospodarie anulata"}),
                               row(5, {"2", "999", "", "", "", "", "CAP5a", "Gospodarie necunoscuta"}),
                               row(6, {"3", "456", "BALTA", "2", "3", "2", "CAP0_12", cut}),
                               row(7, {"4", "123", "DEALU", "1", "1", "5", "CAP1", "Membru fara CNP"}),
                               row(8, {"5", "123", "DEALU", "1", "1", "5", "CAP2b", "Valoarea '12a' nu respecta modelul"}),
                           }))
        << rows.join(QLatin1Char('\n')).toStdString();
    // abR.html, a report without "Denumire fisier: " and one without the chapter's "/".
    const auto& shown = TErori::Instance().Shown();
    // Reports that cannot be used are summed up in one message instead of one each.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].title, QStringLiteral("Interpretare erori"));
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("\r3 fisiere html"))) << shown[0].text.toStdString();
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_FALSE(TContor::Instance().isVisible());
}

TEST_F(RanErrors, LinksPipesDevicesAndHugeFilesAreNotReadButCounted)
{
    TErori::ScriptScope script;
    desktop.folder = tree(true);
    const QString report = QStringLiteral("Denumire fisier: CAP9/1.xml<br/>Motiv: strain");
    // The text is a valid report, so a link that was followed would add a row and be noticed.
    testsupport::writeFile(dir->file("afara.html"), report.toUtf8());
    // Opening a pipe nobody writes to blocks, so a reader that tried would hang here.
    ASSERT_EQ(testsupport::run(testsupport::findReader(QStringLiteral("mkfifo")), {desktop.folder + "/321R.html"}), 0);
    ASSERT_TRUE(QFile::link(dir->file("afara.html"), desktop.folder + "/654R.html"));
    // The device never reaches an end, so its content cannot be read whole.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), desktop.folder + "/judet/777R.html"));
    // A valid report followed by 5 MiB of blanks: only its size speaks against it, and reading
    // just its beginning would add a row.
    testsupport::writeFile(desktop.folder + "/888R.html", report.toUtf8() + QByteArray(5 << 20, ' '));
    run();
    // The list is the tree's own; nothing of the four came in.
    EXPECT_EQ(opened().size(), 9);
    const auto& shown = TErori::Instance().Shown();
    // The tree's own three unusable reports and the four files added here are counted in separate
    // messages.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("\r3 fisiere html"))) << shown[0].text.toStdString();
    EXPECT_EQ(shown[1].text,
              QStringLiteral("\r4 fisiere html prea mari sau care nu sunt fisiere obisnuite nu au fost citite!"));
    EXPECT_EQ(shown[1].kind, TErori::mtWarning);
    // Reading the device or several whole huge files into memory would show in this peak.
    EXPECT_LT(testsupport::peakMemoryMiB(), 200);
}

TEST_F(RanErrors, NoHtmlFileOrCancelledChooser)
{
    TErori::ScriptScope script;
    desktop.folder = tree(false);
    // The content would make a report, but the ending is not html, so the folder counts as having
    // none.
    testsupport::writeFile(desktop.folder + QStringLiteral("/123R.txt"), "Denumire fisier: CAP1/1.xml");
    run();
    ASSERT_EQ(TErori::Instance().Shown().size(), 1);
    EXPECT_EQ(TErori::Instance().Shown()[0].text, QStringLiteral("\rNu exista niciun fisier html!"));
    EXPECT_EQ(TErori::Instance().Shown()[0].kind, TErori::mtError);
    // An empty folder name stands for a cancelled chooser. That run has to stay silent, so the
    // message count remains 1.
    desktop.folder.clear();
    run();
    EXPECT_EQ(TErori::Instance().Shown().size(), 1);
    EXPECT_TRUE(desktop.opened.isEmpty());
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(RanErrors, EngineErrorStopsProgressAndRemovesTheWorkTable)
{
    TErori::ScriptScope script;
    desktop.folder = tree(false);
    // A letter the table's code page cannot hold fails the INSERT.
    testsupport::writeFile(desktop.folder + QStringLiteral("/5R.html"),
                           QStringLiteral("Denumire fisier: CAP1/5.xml\nMotiv: \u6f22").toUtf8());
    // The failure comes in the middle of the work, with the table made and the progress window in
    // use. Both have to be cleared away on this path too, and no workbook may open.
    run();
    ASSERT_EQ(TErori::Instance().Shown().size(), 1);
    EXPECT_EQ(TErori::Instance().Shown()[0].title, QStringLiteral("Interpretare erori"));
    EXPECT_EQ(TErori::Instance().Shown()[0].kind, TErori::mtError);
    EXPECT_FALSE(TContor::Instance().isVisible());
    EXPECT_TRUE(desktop.opened.isEmpty());
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(RanErrors, MenuEntryRunsTheReader)
{
    // Sets the static hook of TForm3 before the window is built; the menu entry is expected to be
    // connected and enabled through it.
    ConnectRanErrors();
    {
        TErori::ScriptScope script;
        TForm3 main;
        main.Log = roles.get();
        main.Routines = roles.get();
        QAction* entry = mainmenus::Entry(main.PopupMenu1, {QStringLiteral("R.A.N. - Export date in R.A.N."),
                                                            QStringLiteral("Interpretare erori")});
        // ASSERT, since the entry is used through its pointer from here on.
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(mainmenus::Connected(entry));
        EXPECT_TRUE(entry->isEnabled());
        desktop.folder = tree(true);
        entry->trigger();
        EXPECT_EQ(opened().size(), 9);
    }
    // The hook is static and would outlast this test. The block above has already ended, so the
    // window is gone before the hook is cleared.
    TForm3::InterpretRanErrors = nullptr;
}

} // namespace

namespace {

TEST(RanErrorTemplates, ScriptMakesTheCarriedTemplates)
{
    testsupport::TempDir out;
    QByteArray err;
    ASSERT_EQ(testsupport::run(testsupport::debianPython(),
                               {QStringLiteral(TEST_SOURCE_DIR "/../tools/make_ran_error_and_log_templates.py"), out.path()},
                               nullptr, &err),
              0)
        << err.toStdString();
    // The script's files have to match the carried ones exactly, so a template changed by hand
    // without its script fails here, and so does a script whose output varies from run to run.
    for (const char* name : {"RanError.xlsx", "LogFinante.xlsx"})
        EXPECT_EQ(testsupport::readFile(out.file(QLatin1String(name))),
                  testsupport::readFile(QStringLiteral(TEST_SOURCE_DIR "/../resources/") + QLatin1String(name)))
            << name;
}

} // namespace
