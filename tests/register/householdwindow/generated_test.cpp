// The household window and the person search on a register made by the generator tool
// (genregister, built beside the tests), checked against the register's own tables.
#include "register/householdwindow.h"

#include "platform/sql/romanian.h"
#include "register/chapterpage.h"
#include "register/chaptergridview.h"
#include "register/chaptermodel.h"
#include "register/personsearch.h"
#include "register/householdwindow/register_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QSignalBlocker>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <QLabel>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QScreen>
#include <QPushButton>
#include <QTimer>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

class Generated : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new testsupport::TempDir;
        const QString tool = QStandardPaths::findExecutable("genregister", {QCoreApplication::applicationDirPath() + "/../bin"});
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
        QCoreApplication::processEvents();   // the layout at the new size
        testsupport::checkShot(ev.get(), "evidente_generated.png");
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

// A large register's long locality names fill the list filters; the window still fits a
// 1366x768 screen.
TEST_F(Generated, LongLocalityNamesDoNotWidenTheWindow)
{
    bool ran = false;
    regfix::whenShown(ev.get(), [&] {
        ran = true;
        for (QComboBox* c : {ev->LocalitC, ev->TipRAC, ev->VolumC}) {
            const QSignalBlocker block(c);
            c->addItem(QStringLiteral("SATUL CU UN NUME FOARTE FOARTE LUNG DE LANGA DRUMUL JUDETEAN NUMARUL 123"));
        }
        ev->layout()->invalidate();
        EXPECT_LE(ev->minimumSizeHint().width(), 1366 - 20);
        ev->reject();
    });
    ev->Execute();
    EXPECT_TRUE(ran);
}

// What a clerk types into one cell that takes a value: its text (empty: Tab only) and the
// whole number the table must then hold in the cell's field.
struct TypedCell {
    int col = 0, row = 0;
    QString text;
    QString field;
    qint64 stored = 0;
};

// The cells of a chapter that take a value, in the order Tab visits them, with the values the
// test types: chapter 2a's Localitate and Alte local. pairs (the Intravilan and Extravilan pairs
// follow from them and are passed with Tab), every value of chapters 3 and 7. The values keep
// every rule of the chapter's totals, so each is stored as typed.
QList<TypedCell> chapterCells(int page)
{
    QList<TypedCell> cells;
    auto areaPair = [&](int col, int row, const char* field, qint64 ha, const QString& ari, qint64 m2) {
        const QString name = QLatin1String(field) + QString::number(row + 1);
        cells.push_back({col, row, ha ? QString::number(ha) : QString(), name, m2});
        cells.push_back({col + 1, row, ari, name, m2});
    };
    if (page == 4) {   // chapter 2a: rows 10, 17 and 18 are totals
        for (int code = 1; code <= 18; ++code) {
            if (code == 10 || code == 17 || code == 18) continue;
            const int row = code - 1;
            // Rows 4, 7 and 11 hold more than the rows under them.
            const qint64 ha = code == 9 ? 0 : (code == 4 || code == 7 || code == 11 ? 60 + code : code);
            const QString ari = code == 9 ? QStringLiteral("7.5") : QStringLiteral("%1.%2").arg(code + 10).arg(code * 7 % 100, 2, 10, QLatin1Char('0'));
            const qint64 ariM2 = code == 9 ? 750 : (code + 10) * 100 + code * 7 % 100;
            areaPair(4, row, "LOC", ha, ari, ha * 10000 + ariM2);
            // Three decimals typed: ares keep two.
            if (code == 2)
                areaPair(6, row, "ALTE", 1, QStringLiteral("35.567"), 10000 + 3556);
            else
                areaPair(6, row, "ALTE", code == 9 ? 0 : 1, QStringLiteral("0.5"), (code == 9 ? 0 : 10000) + 50);
            for (int col = 8; col <= 11; ++col)
                cells.push_back({col, row, QString(), QString(), 0});
        }
    } else if (page == 7) {   // chapter 3: rows 1, 2, 9 and 17 are computed
        for (int code = 3; code <= 16; ++code) {
            if (code == 9) continue;
            areaPair(2, code - 1, "S", code, QStringLiteral("%1.25").arg(code + 40), code * 10000 + (code + 40) * 100 + 25);
        }
    } else if (page == 16) {   // chapter 7
        const QSet<int> computed{1, 2, 8, 9, 13, 14, 19, 20, 23, 26, 30, 36, 41, 45, 49, 63, 68, 79, 80, 86, 92, 98, 104, 110, 116};
        for (int code = 1; code <= 121; ++code) {
            if (computed.contains(code)) continue;
            // Falling with the row code, row 56 above rows 57 and 58: no "at least" rule moves a value.
            const qint64 v = code == 56 ? 400 : 200 - code;
            cells.push_back({2, code - 1, QString::number(v), QStringLiteral("SEMI%1").arg(code), v});
            cells.push_back({3, code - 1, QString::number(2 * v), QStringLiteral("SEMII%1").arg(code), 2 * v});
        }
    }
    return cells;
}

// The household's record of the year in a table, read by python3-dbfread: field -> value.
QMap<QString, qint64> storedRecord(const QString& file, qint64 idid, int year)
{
    QByteArray out, err;
    const int rc = testsupport::run(
        testsupport::debianPython(),
        {QStringLiteral("-c"),
         QStringLiteral("import dbfread,sys\n"
                        "for r in dbfread.DBF(sys.argv[1]):\n"
                        "    if int(r['IDID'])==int(sys.argv[2]) and int(r['ANUL'])==int(sys.argv[3]):\n"
                        "        for k,v in r.items(): print(k, int(v or 0))\n"),
         file, QString::number(idid), QString::number(year)},
        &out, &err);
    EXPECT_EQ(rc, 0) << err.constData();
    QMap<QString, qint64> record;
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 2) record.insert(QString::fromLatin1(parts[0]), parts[1].toLongLong());
    }
    return record;
}

// The keys of a stretch of cells: each value, then Tab.
QString keysOf(const QList<TypedCell>& cells)
{
    QString keys;
    for (const TypedCell& c : cells) keys += c.text + QLatin1Char('\t');
    return keys;
}

// Keys as the keyboard sends them, through the window that has the focus to the control
// that has it at that moment; with a pause before each key.
void typeKeys(const QString& keys, int delay)
{
    if (delay == 0) {
        QTest::keyClicks(nullptr, keys);
        return;
    }
    for (QChar ch : keys) {
        QTest::qWait(delay);
        QTest::keyClick(static_cast<QWindow*>(nullptr), ch.toLatin1());
    }
}

// A clerk typing whole chapters at a given pace (milliseconds between key events; 0: as
// fast as the keys come). At every pace the automatic saves fall somewhere between keys: after
// a Tab, inside the next value, or not before the page changes.
class Typing : public Generated, public ::testing::WithParamInterface<int> {};

TEST_P(Typing, EveryValueTypedIsStoredExactly)
{
    // Below zero: as fast as keys come, and the save timer never runs out while typing.
    const int delay = qMax(GetParam(), 0);
    const bool savesHeldBack = GetParam() < 0;
    const struct {
        int page;
        const char* table;
    } chapters[] = {{4, "Cap2a"}, {7, "Cap3"}, {16, "Cap7"}};
    auto& db = sql::Database::instance();
    qint64 idid = -1;
    QMap<int, QList<TypedCell>> typed;
    bool ran = false;
    regfix::whenShown(ev.get(), [&] {
        ran = true;
        struct Close {
            TEvidente* ev;
            ~Close() { if (ev->isVisible()) ev->reject(); }
        } close{ev.get()};
        idid = ev->CurrentIdid();
        if (savesHeldBack)
            ev->SaveTime->setInterval(600000);
        ev->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(ev.get(), 60000));
        for (const auto& chapter : chapters) {
            // The values the household had are cleared first: the totals' rules read them.
            const chapters::ChapterGrid* layout = chapters::ChapterGridForPage(chapter.page);
            ASSERT_NE(layout, nullptr);
            db.exec("UPDATE " + table(chapter.table) + " SET " + layout->fieldNames().join("=0, ") + "=0 WHERE IDID=? AND ANUL=2017",
                    {idid});
            ev->But[chapter.page]->click();
            auto* grid = ev->ChapterPages->Grid(chapter.page);
            ASSERT_NE(grid, nullptr);
            QList<TypedCell> cells = chapterCells(chapter.page);
            // At a slow pace a part of the chapter says as much and keeps the test short.
            if (delay > 0) cells = cells.mid(0, chapter.page == 4 ? 40 : 24);
            typed[chapter.page] = cells;
            const QModelIndex first = grid->model()->index(cells[0].row, cells[0].col);
            grid->scrollTo(first);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(first).center());
            ASSERT_EQ(grid->currentIndex(), first);
            typeKeys(keysOf(cells), delay);
            // Every Tab went to the next cell that takes a value.
            const QModelIndex last = grid->NextEditable(grid->model()->index(cells.back().row, cells.back().col),
                                                        chapters::TChapterGridView::Step::Next);
            EXPECT_EQ(grid->currentIndex(), last) << chapter.table;
        }
        if (savesHeldBack)
            ev->SaveTime->setInterval(50);
        testsupport::waitFor([&] { return !ev->SaveTime->isActive(); }, "the last automatic save");
    });
    ev->Execute();
    ASSERT_TRUE(ran);
    for (const auto& chapter : chapters) {
        // The table's file, whatever the letter case of its name.
        const QStringList files = QDir(host.DataDir).entryList({QString(chapter.table) + ".dbf"}, QDir::Files);
        ASSERT_EQ(files.size(), 1) << chapter.table;
        const QMap<QString, qint64> record = storedRecord(host.DataDir + "/" + files[0], idid, 2017);
        ASSERT_FALSE(record.isEmpty()) << chapter.table;
        for (const TypedCell& c : typed[chapter.page]) {
            if (c.field.isEmpty()) continue;
            EXPECT_EQ(record.value(c.field, -1), c.stored) << chapter.table << " " << c.field.toStdString();
        }
    }
}

// As fast as keys come; a key every 12 or 20 ms (a save falls inside the next value); every
// 60 ms (a save falls between a Tab and the next value); as fast as keys come on a machine so
// busy that no save's timer runs out before the next value is taken over.
INSTANTIATE_TEST_SUITE_P(Paces, Typing, ::testing::Values(0, 12, 20, 60, -1));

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
            testsupport::waitFor([&] { return grid->height() < gridHeight; }, "the grid to give the error panel its room");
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
    // Named from the child's folder: the platform's options are split at colons, a drive's too.
    env.insert("QT_QPA_PLATFORM", "offscreen:configfile=screen.json");
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(dir.path());
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=Generated.FitsTheScreenWithTheErrorPanelShownChild"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

} // namespace
