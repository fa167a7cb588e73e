// Two clerks on one data folder, each with the household's chapter open since before the other
// saved: both rows are kept, and a value both changed is refused to the second with a message.
// Two windows of one process, and two processes as two machines sharing the folder.
#include "register/pages/pages_fixture.h"

#include "platform/ui/messagewindow.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using pagesfix::kYear;

namespace {

constexpr int kPage2a = 4, kPage5a = 11;

// One clerk's chapter page over the shared register, in a window of its own.
struct Clerk {
    QWidget window;
    std::unique_ptr<TChapterPages> pages;
    int page;

    Clerk(pagesfix::Register& r, int page) : Clerk(r.host.DataDir, r.idid, page) {}
    Clerk(const QString& dataDir, qint64 idid, int page) : page(page)
    {
        ChapterPagesHost h;
        h.window = &window;
        h.DataDir = [dataDir] { return dataDir; };
        h.Idid = [idid] { return idid; };
        h.Year = [] { return QString::number(kYear); };
        h.LogPrefix = [] { return ChapterLogPrefix("Sat", "1", "2", "3", "45", "POP ION"); };
        pages = std::make_unique<TChapterPages>(h);
        auto* layout = new QVBoxLayout(&window);
        auto* container = new QWidget;
        pages->BuildPage(page, container);
        layout->addWidget(container, 1);
        layout->addWidget(pages->EroPanel);
        window.resize(1100, 720);
        window.show();
        pages->LoadPage(page);
    }
    void type(int col, int row, const QString& text)
    {
        ASSERT_TRUE(pagesfix::typeInto(pages->Grid(page), col, row, text));
        pagesfix::waitSave(pages->SaveTime);
    }
    QString cell(int col, int row) { return pages->Grid(page)->Model()->cell(col, row); }
};

void zero(pagesfix::Register& r, chapters::Chapter chapter, const char* table)
{
    QStringList sets;
    for (const QString& f : chapters::ChapterGridOf(chapter).fieldNames())
        sets << f + QStringLiteral("=0");
    r.exec(QStringLiteral("UPDATE %1 SET %2 WHERE IDID=? AND ANUL=?").arg(r.table(table), sets.join(u',')),
           {r.idid, kYear});
}

} // namespace

TEST(TwoClerks, DifferentRowsOfOneChapterAreBothKept)
{
    struct Case {
        chapters::Chapter chapter;
        const char* table;
        int page;
        int colA, rowA;
        const char* textA;
        int colB, rowB;
        const char* textB;
        const char* fieldA;
        qint64 valueA;
        const char* fieldB;
        qint64 valueB;
        const char* total;   // a computed field over both rows
        qint64 totalValue;
    };
    const Case cases[] = {
        {chapters::Chapter::C5a, "Cap5a", kPage5a, 2, 1, "3", 2, 3, "5", "R2", 3, "R4", 5, "R1", 8},
        // Area pairs: hectares of the Localitate pair of row 1, of the other pair of row 2; the
        // agricultural total (row 10) the second save computes holds the first clerk's row.
        {chapters::Chapter::C2a, "Cap2a", kPage2a, 4, 0, "1", 6, 1, "2", "LOC1", 10000, "ALTE2", 20000, "LOC10", 10000},
    };
    for (const Case& c : cases) {
        pagesfix::Register r;
        zero(r, c.chapter, c.table);
        Clerk a(r, c.page), b(r, c.page);
        TErori::ScriptScope script;
        a.type(c.colA, c.rowA, c.textA);
        b.type(c.colB, c.rowB, c.textB);
        EXPECT_TRUE(TErori::Instance().Shown().isEmpty()) << c.table;
        EXPECT_EQ(r.value(c.table, c.fieldA), c.valueA) << c.table;
        EXPECT_EQ(r.value(c.table, c.fieldB), c.valueB) << c.table;
        EXPECT_EQ(r.value(c.table, c.total), c.totalValue) << c.table;
        // The second clerk's grid shows the first clerk's value, as stored.
        EXPECT_EQ(b.cell(c.colA, c.rowA), c.textA) << c.table;
    }
}

TEST(TwoClerks, OneValueChangedByBothIsRefusedToTheSecond)
{
    pagesfix::Register r;
    zero(r, chapters::Chapter::C5a, "Cap5a");
    Clerk a(r, kPage5a), b(r, kPage5a);
    TErori::ScriptScope script;
    TErori::Instance().Answer(TErori::mrOk);
    a.type(2, 1, "3");
    b.type(2, 1, "7");
    ASSERT_EQ(TErori::Instance().Shown().size(), 1);
    EXPECT_EQ(TErori::Instance().Shown()[0].title, "Memorare modificari");
    EXPECT_EQ(TErori::Instance().Shown()[0].text,
              "Randul 02 a fost modificat intre timp pe alt calculator.\r"
              "Nu s-a memorat modificarea (randul 02); capitolul arata acum datele memorate.");
    EXPECT_EQ(r.value("Cap5a", "R2"), 3);
    EXPECT_EQ(r.value("Cap5a", "R1"), 3);
    EXPECT_EQ(b.cell(2, 1), "3");
    // Now level with the stored record, the second clerk's next change goes in.
    b.type(2, 2, "4");
    EXPECT_EQ(r.value("Cap5a", "R3"), 4);
    EXPECT_EQ(r.value("Cap5a", "R2"), 3);
    EXPECT_EQ(r.value("Cap5a", "R1"), 7);
}

// Run by TwoClerks.TwoProcessesSaveDifferentRows in another process only: the second machine.
// Opens chapter 5a, says so, waits for the first machine's save, then types its own row.
TEST(TwoClerksChild, SecondMachine)
{
    const QString data = qEnvironmentVariable("CLERK_CHILD_DATA");
    if (data.isEmpty())
        GTEST_SKIP() << "only in a child process";
    const QString signals_ = qEnvironmentVariable("CLERK_CHILD_SIGNALS");
    Clerk b(data, qEnvironmentVariable("CLERK_CHILD_IDID").toLongLong(), kPage5a);
    testsupport::writeFile(signals_ + "/loaded", "");
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(signals_ + "/go") && waited.elapsed() < 60000)
        QTest::qWait(20);
    ASSERT_TRUE(QFile::exists(signals_ + "/go"));
    TErori::ScriptScope script;
    b.type(2, 3, "5");
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
    EXPECT_EQ(b.cell(2, 1), "3");
}

TEST(TwoClerks, TwoProcessesSaveDifferentRows)
{
    pagesfix::Register r;
    zero(r, chapters::Chapter::C5a, "Cap5a");
    testsupport::TempDir signals_;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CLERK_CHILD_DATA", r.host.DataDir);
    env.insert("CLERK_CHILD_IDID", QString::number(r.idid));
    env.insert("CLERK_CHILD_SIGNALS", signals_.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    Clerk a(r, kPage5a);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=TwoClerksChild.SecondMachine"});
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(signals_.file("loaded")) && waited.elapsed() < 60000)
        QTest::qWait(20);
    ASSERT_TRUE(QFile::exists(signals_.file("loaded"))) << child.readAll().toStdString();
    a.type(2, 1, "3");
    testsupport::writeFile(signals_.file("go"), "");
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    EXPECT_EQ(r.value("Cap5a", "R2"), 3);
    EXPECT_EQ(r.value("Cap5a", "R4"), 5);
    EXPECT_EQ(r.value("Cap5a", "R1"), 8);
}
