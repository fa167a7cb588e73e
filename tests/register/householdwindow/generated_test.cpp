// The household window and the person search on a register made by the generator tool
// (genregister, built beside the tests), checked against the register's own tables.
#include "register/householdwindow.h"

#include "platform/sql/romanian.h"
#include "register/chapterpage.h"
#include "register/chaptergridview.h"
#include "register/personsearch.h"
#include "register/householdwindow/register_fixture.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <QLabel>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

class Generated : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new testsupport::TempDir;
        const QString tool = QCoreApplication::applicationDirPath() + "/../bin/genregister";
        ASSERT_TRUE(QFileInfo::exists(tool)) << "build the genregister tool first";
        QByteArray out, err;
        ASSERT_EQ(testsupport::run(tool, {"--households", "40", "--seed", "3", "--out", folder->path() + "/Data"},
                                   &out, &err),
                  0)
            << err.constData();
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }

    void SetUp() override
    {
        host.ProgDir = folder->path();
        host.DataDir = folder->path() + "/Data";
        host.TempDir = folder->path() + "/Temp/TmpRA";
        QDir().mkpath(host.TempDir);
        sql::Database::instance().reset();
        ev = std::make_unique<TEvidente>(host, host);
        ev->YearSource = [] { return QStringLiteral("2017"); };
    }

    QString table(const char* name) const { return '"' + host.DataDir + '/' + name + ".dbf\""; }

    static testsupport::TempDir* folder;
    regfix::Host host;
    std::unique_ptr<TEvidente> ev;
};

testsupport::TempDir* Generated::folder = nullptr;

TEST_F(Generated, OpensOnTheFirstHouseholdOfTheWorkingYearAndShowsIt)
{
    auto& db = sql::Database::instance();
    // The first locality, its lowest type and that type's lowest volume, and the lowest
    // position there among the households listed in 2017.
    QStringList localities;
    for (const auto& row : db.select("SELECT DISTINCT LOCALIT FROM " + table("Volume") + " WHERE LOCALIT<>''"))
        localities << row[0].toString();
    std::sort(localities.begin(), localities.end(),
              [](const QString& a, const QString& b) { return sql::compareRomanian(a, b) < 0; });
    const QString loc = localities.value(0);
    const qint64 tip = db.scalar("SELECT MIN(TIPRA) FROM " + table("Volume") + " WHERE LOCALIT=?", {loc}).toLongLong();
    const qint64 vol =
        db.scalar("SELECT MIN(VOLUM) FROM " + table("Volume") + " WHERE LOCALIT=? AND TIPRA=?", {loc, tip}).toLongLong();
    const auto rows = db.select("SELECT I.POZ, I.IDID FROM " + table("Identificare") + " I, " + table("Volume")
                                    + " V WHERE V.IDVOL=I.IDVOL AND V.LOCALIT=? AND V.TIPRA=? AND V.VOLUM=? "
                                      "AND (I.ANULIN<=2017 OR I.ANULIN IS NULL) ORDER BY I.POZ",
                                {loc, tip, vol});
    ASSERT_FALSE(rows.empty());
    const qint64 members =
        db.scalar("SELECT COUNT(*) FROM " + table("Cap1") + " WHERE IDID=? AND ANUL=2017", {rows[0][1]}).toLongLong();

    bool ran = false;
    regfix::whenShown(ev.get(), [&] {
        ran = true;
        EXPECT_EQ(ev->DBText2->text(), loc);
        EXPECT_EQ(ev->DBText3->text(), QString::number(tip));
        EXPECT_EQ(ev->DBText4->text(), QString::number(vol));
        EXPECT_EQ(ev->DBText5->text(), rows[0][0].toString());
        EXPECT_EQ(ev->PozAfis->text(), QString::number(rows.size()));
        EXPECT_EQ(ev->ListaMembriM->toPlainText().split('\n', Qt::SkipEmptyParts).size(), members);
        ev->resize(1280, 800);
        QTest::qWait(50);
        EXPECT_TRUE(ev->grab().save(testsupport::outputDir() + "/evidente_generated.png"));
        ev->reject();
    });
    ev->Execute();
    EXPECT_TRUE(ran);

    // Named: the last listed position of that volume.
    ran = false;
    regfix::whenShown(ev.get(), [&] {
        ran = true;
        EXPECT_EQ(ev->DBText5->text(), rows.back()[0].toString());
        ev->reject();
    });
    ev->Execute(loc, QString::number(tip), QString::number(vol), rows.back()[0].toString());
    EXPECT_TRUE(ran);
}

TEST_F(Generated, PersonSearchHasOneRowPerMemberOfTheYear)
{
    auto& db = sql::Database::instance();
    const qint64 members = db.scalar("SELECT COUNT(*) FROM " + table("Cap1") + " C, " + table("Identificare")
                                     + " I WHERE C.IDID=I.IDID AND C.ANUL=2017")
                               .toLongLong();
    TOmFind& find = *ev->OmFind;
    find.YearSource = [] { return QStringLiteral("2017"); };
    bool ran = false;
    regfix::whenShown(&find, [&] {
        ran = true;
        find.SiDecedati->click();
        EXPECT_EQ(find.LiniiAfisate->text().toLongLong(), members);
        // No title or value is cut.
        const QAbstractItemModel* m = find.SMDBGrid3->model();
        const QFontMetrics fm = find.SMDBGrid3->fontMetrics();
        auto* header = find.SMDBGrid3->horizontalHeader();
        for (int c = 0; c < m->columnCount(); ++c) {
            const int width = header->sectionSize(c);
            EXPECT_GE(width, header->fontMetrics().horizontalAdvance(m->headerData(c, Qt::Horizontal).toString()))
                << c;
            for (int r = 0; r < m->rowCount(); ++r)
                EXPECT_GT(width, fm.horizontalAdvance(m->index(r, c).data().toString())) << c << " " << r;
        }
        find.SMDBGrid3->grab().save(testsupport::outputDir() + "/person_search.png");
        find.SiDecedati->click();
        find.reject();
    });
    EXPECT_FALSE(find.Execute());
    EXPECT_TRUE(ran);
}

// Keys as the keyboard sends them: each to the control that has the focus at that moment.
void typeKeys(QWidget* window, const QString& keys)
{
    for (QChar ch : keys) {
        QWidget* target = QApplication::focusWidget();
        if (!target) target = window;   // a window without a focused control takes the key itself
        if (ch == '\t')
            QTest::keyClick(target, Qt::Key_Tab);
        else
            QTest::keyClick(target, ch.toLatin1());
    }
}

TEST_F(Generated, TypingInChapter2aGoesOnAcrossTheAutomaticSaves)
{
    auto& db = sql::Database::instance();
    qint64 idid = -1;
    bool ran = false;
    auto typing = [&] {
        idid = ev->CurrentIdid();
        ev->But[4]->click();
        auto* grid = ev->ChapterPages->Grid(4);
        ASSERT_NE(grid, nullptr);
        grid->setCurrentIndex(grid->model()->index(0, 4));   // Localitate, ha, first row
        QApplication::setActiveWindow(ev.get());
        grid->setFocus();
        QTest::qWait(20);
        ASSERT_EQ(QApplication::focusWidget(), grid);

        // A fast typist: the next value and its Tab arrive while the first save keeps the
        // window disabled.
        int saves = 0;
        struct Filter : QObject {
            std::function<void()> onDisabled;
            QWidget* window = nullptr;
            bool eventFilter(QObject* o, QEvent* e) override
            {
                if (o == window && e->type() == QEvent::EnabledChange && !window->isEnabled()) onDisabled();
                return false;
            }
        } filter;
        filter.window = ev.get();
        filter.onDisabled = [&] {
            if (++saves == 1) QTimer::singleShot(0, ev.get(), [&] { typeKeys(ev.get(), "35.567\t"); });
        };
        ev->installEventFilter(&filter);
        typeKeys(ev.get(), "2\t");
        QElapsedTimer t;
        t.start();
        while ((saves < 2 || ev->SaveTime->isActive() || !ev->isEnabled()) && t.elapsed() < 5000) QTest::qWait(10);
        EXPECT_GE(saves, 2);
        // A typist who waited for the save: the keys go on into the grid.
        QTest::qWait(100);
        ASSERT_EQ(QApplication::focusWidget(), grid);
        typeKeys(ev.get(), "4\t");
        t.restart();
        const int before = saves;
        while ((saves == before || ev->SaveTime->isActive() || !ev->isEnabled()) && t.elapsed() < 5000) QTest::qWait(10);
        ev->removeEventFilter(&filter);
        EXPECT_EQ(grid->currentIndex().column(), 7);
        EXPECT_EQ(QApplication::focusWidget(), grid);
    };
    regfix::whenShown(ev.get(), [&] {
        ran = true;
        typing();
        ev->reject();
    });
    ev->Execute();
    ASSERT_TRUE(ran);
    const auto rows = db.select("SELECT LOC1, ALTE1 FROM " + table("Cap2a") + " WHERE IDID=? AND ANUL=2017", {idid});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toLongLong(), 2 * 10000 + 3556);   // 2 ha 35.56 ari: ares keep two decimals
    EXPECT_EQ(rows[0][1].toLongLong(), 4 * 10000);
}

} // namespace

namespace {

const char* const kSmallScreenChild = "REGTEST_SCREEN_1366x768";

// The household window on a 1366x768 screen: runs as a child started by the test below, on
// an offscreen screen of that size.
TEST_F(Generated, FitsTheScreenWithTheErrorPanelShownChild)
{
    if (qEnvironmentVariableIsEmpty(kSmallScreenChild))
        GTEST_SKIP() << "started only by SmallScreen.TheHouseholdWindowFits";
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1366, 768));
    bool ran = false;
    regfix::whenShown(ev.get(), [&] {
        ran = true;
        EXPECT_LE(ev->frameGeometry().height(), avail.height());
        EXPECT_LE(ev->frameGeometry().width(), avail.width());
        const QSize before = ev->size();
        // Every chapter's caption is whole, also in bold as the chosen one.
        for (int n = 1; n <= TEvidente::PageCount; ++n) {
            QFont bold = ev->But[n]->font();
            bold.setBold(true);
            EXPECT_GE(ev->But[n]->width(), QFontMetrics(bold).horizontalAdvance(ev->But[n]->text()) + 8) << n;
        }
        const struct {
            int page;
            const char* file;
        } pages[] = {{4, "evidente_1366x768_cap2a.png"}, {20, "evidente_1366x768_cap10b.png"}};
        for (const auto& p : pages) {
            ev->But[p.page]->click();
            auto* grid = ev->ChapterPages->Grid(p.page);
            ASSERT_NE(grid, nullptr);
            const int gridHeight = grid->height();
            ev->ShowGridError(QStringLiteral("Aceasta linie/coloana se calculeaza automat !!"));
            QTest::qWait(100);
            EXPECT_TRUE(ev->EroPanel->isVisible());
            // The panel takes its room from the grid, never from the screen.
            EXPECT_EQ(ev->size(), before) << p.file;
            EXPECT_LE(ev->frameGeometry().height(), avail.height()) << p.file;
            EXPECT_LT(grid->height(), gridHeight) << p.file;
            // Nothing is squeezed below the room it needs; the grid scrolls its columns.
            EXPECT_GE(ev->height(), ev->minimumSizeHint().height()) << p.file;
            EXPECT_GE(grid->height(), 120) << p.file;
            EXPECT_TRUE(ev->grab().save(testsupport::outputDir() + "/" + p.file));
            ev->StopEroriTimer();
        }
        ev->reject();
    });
    ev->Execute();
    EXPECT_TRUE(ran);
}

TEST(SmallScreen, TheHouseholdWindowFits)
{
    testsupport::TempDir dir;
    const QString config = dir.file("screen.json");
    testsupport::writeFile(config, R"({"windowFrameMargins": true, "screens": [{"name": "s", "x": 0, "y": 0, "width": 1366, "height": 768,
                                      "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kSmallScreenChild), "1");
    env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=Generated.FitsTheScreenWithTheErrorPanelShownChild"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

} // namespace
