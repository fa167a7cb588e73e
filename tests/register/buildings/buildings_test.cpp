// Chapter 11 in the household window on a generated register: the building dialog's codes and
// checks, add / modify / delete of buildings by working year, the photo commands with the
// folder redirection, and the chapter print read back by an independent reader.
#include "register/pages/pages_fixture.h"
#include "platform/ui/windowsui.h"

#include "platform/ui/messagewindow.h"
#include "platform/ui/numericedit.h"
#include "platform/shell/shell.h"
#include "platform/ui/balloon.h"
#include "register/buildingdialog.h"
#include "register/buildingspage.h"
#include "register/householdwindow.h"

#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// One building as a Cap11 record. The arrays are indexed by year column: index 0 is 2015 and index
// 4 is 2019, so 2017 sits at index 2. A building takes three consecutive row numbers on the page
// (area, type, year finished) and rand is the first of them, which is why the tests number
// buildings 1, 4, 7.
struct Building {
    int rand = 0;
    std::array<double, 5> area{};
    std::array<QString, 5> code;
    std::array<int, 5> year{};
    QString adresa, zona, det, fisier;
};

// Takes the place of the desktop while a test runs: it records the path it was asked to open and
// reports success, so no outside program starts and the tests can check which file was meant.
class OpenedFiles : public shell::Shell {
public:
    bool open(const QString& path, const QString&) override
    {
        opened << path;
        return true;
    }
    QStringList opened;
};

// Shared ground of the window tests. A test usually calls run(), and inside its body fills the
// database with store(), calls page->Load() so the page sees those rows, acts on the widgets, and
// compares stored(), Rows() and lastLog() with what it expects.
class Buildings : public ::testing::Test {
protected:
    pagesfix::Register r;
    // Built from r.host, so r has to stay declared above it: members are constructed in the order
    // of declaration.
    TEvidente ev{r.host, r.host};
    // This one and the two pointers below get their values in run(); a test that does not open the
    // window must use r.idid instead.
    qint64 idid = -1;
    TBuildingsPage* page = nullptr;
    TAddCap11* dlg = nullptr;
    sql::Database& db = sql::Database::instance();
    OpenedFiles shell;

    void SetUp() override
    {
        shell::setCurrent(&shell);
        // Every household listed in every working year.
        db.exec("UPDATE " + r.table("Identificare") + " SET ANULIN=''");
    }
    // The shell is a member of the fixture, so its registration is withdrawn before the object is
    // destroyed.
    void TearDown() override { shell::setCurrent(nullptr); }

    // Runs body with the window shown in Year on its first household and page 21 chosen.
    void run(int Year, const std::function<void()>& body)
    {
        // Set before Execute, so that the window already finds the wanted working year when it
        // comes up. Year is captured by value because the function stays in the window after run()
        // has returned.
        ev.YearSource = [Year] { return QString::number(Year); };
        page = ev.Buildings;
        dlg = page->AddCap11;
        // The checks live in a callback; if the window never appeared they would be skipped
        // without a sound. The flag turns that into a failure.
        bool ran = false;
        // Registered ahead of Execute, because the body has to run while the window is open.
        testsupport::whenShown(&ev, [&] {
            ran = true;
            // Closes the window however the callback ends. A failed ASSERT returns from the lambda
            // alone, so without this guard the window would stay open and Execute would not come
            // back.
            struct Close {
                TEvidente& ev;
                ~Close() { if (ev.isVisible()) ev.reject(); }
            } close{ev};
            // Known only once the window stands on a household, so tests store their buildings
            // inside the body, after this line.
            idid = ev.CurrentIdid();
            ASSERT_GE(idid, 0);
            ASSERT_TRUE(ev.But[21]->isEnabled());
            ev.But[21]->click();
            ASSERT_EQ(ev.CurrentPage, 21);
            body();
        });
        ev.Execute();
        EXPECT_TRUE(ran);
    }

    // Replaces all buildings of the household with the list, writing straight to the table. The
    // page knows nothing of it until Load() is called.
    void store(qint64 household, const std::vector<Building>& list)
    {
        db.exec("DELETE FROM " + r.table("Cap11") + " WHERE IDID=?", {household});
        for (const Building& b : list) {
            // The bound values must follow the column list below: household, row number and four
            // texts make 6, then five areas, five codes and five years make 21, one for each
            // placeholder.
            QVariantList v{household, b.rand, b.adresa, b.zona, b.det, b.fisier};
            for (double a : b.area) v << a;
            for (const QString& c : b.code) v << c;
            for (int y : b.year) v << y;
            db.exec("INSERT INTO " + r.table("Cap11")
                        + " (IDID, RAND, ADRESA, ZONA, DET, FISIER, SUPRAF1, SUPRAF2, SUPRAF3, SUPRAF4, SUPRAF5, TIP1, "
                          "TIP2, TIP3, TIP4, TIP5, ANULT1, ANULT2, ANULT3, ANULT4, ANULT5) "
                          "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                    v);
        }
    }
    // Reads the household's buildings back in row number order, so index 0 is the lowest rand.
    // Texts come back trimmed, and a null year reads as 0; a test that must tell null from 0 has
    // to query the table itself.
    std::vector<Building> stored(qint64 household)
    {
        std::vector<Building> out;
        for (const auto& x : db.select("SELECT RAND, ADRESA, ZONA, DET, FISIER, SUPRAF1, SUPRAF2, SUPRAF3, SUPRAF4, "
                                       "SUPRAF5, TIP1, TIP2, TIP3, TIP4, TIP5, ANULT1, ANULT2, ANULT3, ANULT4, ANULT5 "
                                       "FROM " + r.table("Cap11") + " WHERE IDID=? ORDER BY RAND",
                                       {household})) {
            Building b;
            b.rand = int(x[0].toLongLong());
            b.adresa = x[1].toString().trimmed();
            b.zona = x[2].toString().trimmed();
            b.det = x[3].toString().trimmed();
            b.fisier = x[4].toString().trimmed();
            // The select puts areas at 5 to 9, codes at 10 to 14 and years at 15 to 19. For k = 2,
            // the 2017 column, that is x[7], x[12] and x[17].
            for (size_t k = 0; k < 5; ++k) {
                b.area[k] = x[5 + k].toDouble();
                b.code[k] = x[10 + k].toString().trimmed();
                b.year[k] = int(x[15 + k].toLongLong());
            }
            out.push_back(b);
        }
        return out;
    }
    // A building with data in the year columns given (1 to 5).
    static Building building(int rand, const std::vector<int>& columns, double area = 50, QString det = {})
    {
        Building b;
        b.rand = rand;
        b.adresa = QString("Strada %1").arg(rand);
        b.zona = "B";
        b.det = det;
        // Columns are counted from 1 here but the arrays from 0: building(4, {1, 3}, 70) has the
        // areas 70, 0, 70, 0, 0, with code and year filled at the same two places.
        for (int c : columns) {
            b.area[size_t(c - 1)] = area;
            b.code[size_t(c - 1)] = "A.1.a.";
            b.year[size_t(c - 1)] = 1990;
        }
        return b;
    }
    // The row numbers as the page lists them, three per building; after a deletion they show
    // whether the numbering has closed up.
    std::vector<int> displayRands()
    {
        std::vector<int> out;
        for (const auto& d : page->Rows()) out.push_back(d.rand);
        return out;
    }
    // Turns a row number into the grid's row index, or -1 when the page does not list it. The grid
    // selects by index, while the table and the log speak of row numbers.
    int rowOf(int rand)
    {
        for (size_t i = 0; i < page->Rows().size(); ++i)
            if (page->Rows()[i].rand == rand) return int(i);
        return -1;
    }
    // Newest entry by IDLOG, so call it right after the command under test, before another one
    // writes to the log.
    QString lastLog()
    {
        return db.scalar("SELECT ACTIUNE FROM " + r.table("LOG") + " ORDER BY IDLOG DESC LIMIT 1").toString();
    }
    // The text counts only while the balloon is visible; otherwise the words of an earlier refusal
    // could pass for a new one.
    QString balloon() { return ui::Hint1()->isVisible() ? ui::Hint1()->text() : QString(); }

    // Answers the building dialog: fill, then Memoreaza; a refusal's balloon is returned and
    // the dialog closed.
    void answer(std::function<void(TAddCap11&)> fill, QString* refused = nullptr)
    {
        // Only arms the answer, so call it before the click that opens the dialog. fill is copied
        // because the callback runs after answer() has returned; whatever refused points to must
        // still exist when the dialog opens.
        testsupport::whenShown(dlg, [this, fill, refused] {
            // Hides a balloon left from an earlier attempt, so that the text read below belongs to
            // this one.
            ui::Hint1()->hide();
            fill(*dlg);
            dlg->MemoBut->click();
            // Still visible after the button means the input was refused. The dialog is then
            // closed by hand, or the click that opened it would not return. With no refused
            // pointer the refusal shows up only in the later checks on the stored rows.
            if (dlg->isVisible()) {
                if (refused) *refused = balloon();
                dlg->reject();
            }
        });
    }
    static void fill(TAddCap11& d, const QString& area, const QString& code, const QString& year)
    {
        d.Adresa->setEditText("Strada Noua 1");
        d.Zona->setCurrentText("C");
        d.Supraf->setText(area);
        d.SelectCode(code);
        d.AnulT->setText(year);
        // The double space is deliberate: the adding test expects the remark to be stored with a
        // single one.
        d.Det->setText("cu  autorizatie");
    }
};

TEST(BuildingTexts, DwellingHintsAndPaths)
{
    // The code needs all three parts: "A.1." and "a." are not dwellings. The case of the last
    // letter does not matter, as "D.2.A." shows, and other letters such as b or h give false.
    const std::pair<const char*, bool> dwelling[] = {{"A.1.a.", true}, {"D.2.A.", true}, {"A.1.b.", false},
                                                     {"A.1.", false},  {"a.", false},    {"", false},
                                                     {"A.1.h.", false}};
    for (const auto& [c, yes] : dwelling) EXPECT_EQ(TAddCap11::IsDwelling(c), yes) << c;
    EXPECT_EQ(TAddCap11::Types().size(), 8);
    EXPECT_EQ(TAddCap11::Destinations().size(), 17);
    // The first line of the hint explains the last letter of the code, the rest explains its
    // leading part. An empty code still gives the line break between two empty halves.
    const QString hint = buildings::CodeHint("B.2.k.");
    EXPECT_EQ(hint.section('\n', 0, 0), "k. - Magazie / hambar pentru cereale");
    EXPECT_TRUE(hint.section('\n', 1).startsWith("B.2. - Cladire cu pereti exteriori din lemn")) << hint.toStdString();
    EXPECT_EQ(buildings::CodeHint(""), "\n");

    // The folder keeps its closing separator, so folder and file name joined give the path again.
    // Both kinds of slash end a folder, and so does a bare drive colon; a plain file name has an
    // empty folder.
    EXPECT_EQ(buildings::FolderOf("C:\\Poze\\2016\\c1.jpg"), "C:\\Poze\\2016\\");
    EXPECT_EQ(buildings::FileOf("C:\\Poze\\2016\\c1.jpg"), "c1.jpg");
    EXPECT_EQ(buildings::FolderOf("C:c1.jpg"), "C:");
    EXPECT_EQ(buildings::FolderOf("/home/a/c1.jpg"), "/home/a/");
    EXPECT_EQ(buildings::FolderOf("c1.jpg"), "");
    // Each entry is path, old folder, new folder, expected result. The old folder matches
    // regardless of case, and the separators in the remainder follow the new folder: 2016\c1.jpg
    // becomes 2016/c1.jpg under /mnt/poze/. An empty result means the path is not to be moved,
    // which includes an empty path or an empty old folder.
    const std::tuple<const char*, const char*, const char*, const char*> moves[] = {
        {"C:\\Poze\\2016\\c1.jpg", "C:\\Poze\\", "/mnt/poze/", "/mnt/poze/2016/c1.jpg"},
        {"c:\\poze\\c2.jpg", "C:\\Poze\\", "D:\\Foto\\", "D:\\Foto\\c2.jpg"},
        {"C:\\Alte\\c3.jpg", "C:\\Poze\\", "/mnt/poze/", ""},
        {"", "C:\\Poze\\", "/mnt/poze/", ""},
        {"C:\\Poze\\c1.jpg", "", "/mnt/poze/", ""},
    };
    for (const auto& [path, from, to, expected] : moves)
        EXPECT_EQ(buildings::Redirected(path, from, to), expected) << path;
    // The new folder's 3 characters and the 300 that follow make 303; the result is cut to 240.
    EXPECT_EQ(buildings::Redirected("C:\\Poze\\" + QString(300, 'x'), "C:\\Poze\\", "/p/").size(), 240);
}

// The whole table in one statement gives each stored path what Redirected gives it.
TEST_F(Buildings, RedirectingEverywhereMatchesThePathRule)
{
    const QString from = "C:\\Poze\\";
    // Chosen for the places where a statement in the database could part from the C++ rule: other
    // case, leading blanks, mixed separators, a path shorter than the folder, letters outside
    // ASCII, and length. The last path has 8 + 230 = 238 characters; under the 14 characters of
    // "/mnt/poze nou/" it would grow to 244 and must be cut, under "D:\Foto\" it stays at 238.
    const QStringList paths = {"C:\\Poze\\c1.jpg", "c:\\poze\\2016\\c2.jpg", "  C:\\Poze\\c3.jpg",
                               "C:\\Poze\\sub/dir\\c4.jpg", "C:\\Alte\\c5.jpg", "", "C:\\Poz",
                               "C:\\Poze\\Şură ţarc.jpg", "C:\\Poze\\" + QString(230, 'x')};
    for (const QString& to : {QString("/mnt/poze nou/"), QString("D:\\Foto\\")}) {
        std::vector<Building> list;
        for (int k = 0; k < paths.size(); ++k) {
            // Row numbers run 1, 2, 3 here, not in threes, as the page is not involved; they
            // merely keep the order, so that after[k] belongs to paths[k].
            list.push_back(building(k + 1, {5}));
            list.back().fisier = paths[k];
        }
        store(r.idid, list);
        const int moved = buildings::RedirectPhotos(r.host.DataDir, from, to);
        const auto after = stored(r.idid);
        ASSERT_EQ(after.size(), size_t(paths.size()));
        int expected = 0;
        for (int k = 0; k < paths.size(); ++k) {
            // Redirected itself is the yardstick. An empty answer means the stored path must be
            // unchanged, compared trimmed because stored() trims as well.
            const QString want = buildings::Redirected(paths[k], from, to);
            expected += want.isEmpty() ? 0 : 1;
            EXPECT_EQ(after[size_t(k)].fisier, want.isEmpty() ? paths[k].trimmed() : want) << paths[k].toStdString();
        }
        EXPECT_EQ(moved, expected);
    }
    // An empty old folder is a prefix of every path, so it must move nothing at all.
    EXPECT_EQ(buildings::RedirectPhotos(r.host.DataDir, "", "/p/"), 0);
}

TEST_F(Buildings, AddingWritesTheWorkingYearOnlyAndChecksTheDialog)
{
    run(2017, [&] {
        store(idid, {});
        page->Load();
        TErori::ScriptScope script;
        // With no building there is nothing to edit or to give a photo to, so these commands are
        // off.
        EXPECT_FALSE(page->EditConB->isEnabled());
        EXPECT_FALSE(page->AddPozaCap11->isEnabled());
        struct Case {
            QString area, year, balloon;
        };
        // Zero and an empty field are both refused as area. The year 2018 is refused because it
        // lies after the working year 2017.
        for (const Case& c : {Case{"0", "1990", "Suprafata incorecta!"}, Case{"", "1990", "Suprafata incorecta!"},
                              Case{"10", "2018", "Anul terminarii este incorect!"}}) {
            QString refused;
            answer([&](TAddCap11& d) { fill(d, c.area, "A.1.a.", c.year); }, &refused);
            page->AddConB->click();
            EXPECT_EQ(refused, c.balloon) << c.area.toStdString() << " " << c.year.toStdString();
        }
        EXPECT_TRUE(stored(idid).empty());

        QString offered;
        // Looks at what the dialog offers before fill() overwrites it: the address starts empty,
        // with suggestions in the list.
        answer([&](TAddCap11& d) {
            offered = d.Adresa->itemText(0);
            EXPECT_EQ(d.Adresa->currentText(), "");
            fill(d, "125.50", "B.2.k.", "0");   // no year given passes
        });
        page->AddConB->click();
        EXPECT_TRUE(offered.startsWith(ev.DBText2->text())) << offered.toStdString();
        auto b = stored(idid);
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(b[0].rand, 1);
        EXPECT_EQ(b[0].adresa, "Strada Noua 1");
        EXPECT_EQ(b[0].zona, "C");
        EXPECT_EQ(b[0].det, "cu autorizatie");
        // The working year 2017 is index 2, so the other four columns must stay empty.
        EXPECT_EQ(b[0].area, (std::array<double, 5>{0, 0, 125.5, 0, 0}));
        EXPECT_EQ(b[0].code, (std::array<QString, 5>{"", "", "B.2.k.", "", ""}));
        // stored() reads a null as 0, so this line cannot tell a blank year from a stored zero;
        // the query below can.
        EXPECT_EQ(b[0].year, (std::array<int, 5>{0, 0, 0, 0, 0}));
        // A year not given is stored blank, never as the year 0.
        const auto years = db.select("SELECT ANULT1, ANULT2, ANULT3, ANULT4, ANULT5 FROM " + r.table("Cap11") +
                                     " WHERE IDID=?", {idid});
        ASSERT_EQ(years.size(), 1u);
        for (const QVariant& y : years[0])
            EXPECT_TRUE(y.isNull()) << y.toString().toStdString();
        // One building makes three rows, numbered on from its rand.
        EXPECT_EQ(displayRands(), (std::vector<int>{1, 2, 3}));
        const auto& rows = page->Rows();
        // The page holds its values as text: 125.50 appears as 125.5, and missing areas and years
        // as 0, while missing codes stay empty.
        EXPECT_EQ(rows[0].valoare, (std::array<QString, 5>{"0", "0", "125.5", "0", "0"}));
        EXPECT_EQ(rows[1].valoare, (std::array<QString, 5>{"", "", "B.2.k.", "", ""}));
        EXPECT_EQ(rows[2].valoare, (std::array<QString, 5>{"0", "0", "0", "0", "0"}));
        EXPECT_EQ(rows[1].titlu, "Tipul cladirii");
        // The type row's hint decodes the working year's code; the column is coloured.
        const QAbstractItemModel* m = page->Grid11->model();
        // Row 1 is the type row and column 6 the working year's; column 5 is a neighbouring year
        // and must have another background.
        EXPECT_TRUE(m->index(1, 6).data(Qt::ToolTipRole).toString().startsWith("k. - Magazie"));
        EXPECT_TRUE(m->index(0, 6).data(Qt::ToolTipRole).isNull());
        EXPECT_NE(m->index(0, 6).data(Qt::BackgroundRole), m->index(0, 5).data(Qt::BackgroundRole));
        EXPECT_EQ(lastLog(), "Adaugare Constructie Cap.11 " + ev.DBText2->text() + " TIP " + ev.DBText3->text()
                                 + " Vol." + ev.DBText4->text() + " Poz." + ev.DBText5->text() + " Cod rand 1 ROL: "
                                 + ev.Ox.AsString("ROL"));

        // The year 2017 equals the working year, the latest one that is accepted.
        answer([&](TAddCap11& d) { fill(d, "20", "D.2.i.", "2017"); });
        page->AddConB->click();
        b = stored(idid);
        ASSERT_EQ(b.size(), 2u);
        // The next building starts after the three rows of the first one: 1 + 3 = 4.
        EXPECT_EQ(b[1].rand, 4);
        EXPECT_EQ(b[1].year[2], 2017);
        EXPECT_EQ(page->Rows()[size_t(page->CurrentRow())].rand, 4);
        EXPECT_TRUE(ev.isEnabled());
        // Neither the refusals, which use the balloon, nor a successful adding may bring up a
        // message window.
        EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
    });
}

TEST_F(Buildings, EditingFromAnyRowOfABuildingChangesItsWorkingYear)
{
    run(2016, [&] {
        Building second = building(4, {1, 2, 3}, 70, "vechi");
        store(idid, {building(1, {1, 2}), second});
        page->Load();
        // Rows 5 and 6 are the second and third row of the building with rand 4. The second pass
        // must find what the first one saved, so the area goes 70, 80.25, 81.
        for (int shown : {5, 6}) {
            page->Grid11->selectRow(rowOf(shown));
            QString area, code, year, det;
            // The offered values are copied out before fill() replaces them; they are compared
            // after the dialog has closed.
            answer([&](TAddCap11& d) {
                area = d.Supraf->text();
                code = d.BuildingCode();
                year = d.AnulT->text();
                det = d.Det->text();
                EXPECT_TRUE(d.Tip1L->text().startsWith(code.left(4) + " - "));
                fill(d, shown == 5 ? "80.25" : "81", "C.2.n.", "2001");
                // Set after fill(), which writes its own remark.
                d.Det->setText(shown == 5 ? "nou" : "nou2");
            });
            // Raises the grid's signal directly, which opens the same dialog on the current row.
            page->Grid11->doubleClicked(page->Grid11->currentIndex());
            EXPECT_EQ(code, shown == 5 ? "A.1.a." : "C.2.n.");
            EXPECT_EQ(area, shown == 5 ? "70" : "80.25");
            EXPECT_EQ(year, shown == 5 ? "1990" : "2001");
            EXPECT_EQ(det, shown == 5 ? "vechi" : "nou");
        }
        const auto b = stored(idid);
        ASSERT_EQ(b.size(), 2u);
        EXPECT_EQ(b[0].area, (std::array<double, 5>{50, 50, 0, 0, 0}));
        // Working year 2016 is index 1. The columns on both sides keep 70, while address, zone and
        // remark exist once per building and so change for all years.
        EXPECT_EQ(b[1].area, (std::array<double, 5>{70, 81, 70, 0, 0}));
        EXPECT_EQ(b[1].code, (std::array<QString, 5>{"A.1.a.", "C.2.n.", "A.1.a.", "", ""}));
        EXPECT_EQ(b[1].year, (std::array<int, 5>{1990, 2001, 1990, 0, 0}));
        EXPECT_EQ(b[1].adresa, "Strada Noua 1");
        EXPECT_EQ(b[1].zona, "C");
        EXPECT_EQ(b[1].det, "nou2");
        // The edit began on row 6, but the selection returns to the building's first row; the log
        // names that row number too.
        EXPECT_EQ(page->Rows()[size_t(page->CurrentRow())].rand, 4);
        EXPECT_TRUE(lastLog().startsWith("Modificare Constructie Cap.11 ")) << lastLog().toStdString();
        EXPECT_TRUE(lastLog().contains(" Cod rand 4 ROL: "));
    });
}

TEST_F(Buildings, DeletingInTheFirstYearRenumbersTheFollowers)
{
    run(2015, [&] {
        // The data lies only in the 2015 column, so deleting in 2015 leaves nothing of the
        // building and the whole record goes.
        store(idid, {building(1, {1}), building(4, {1}), building(7, {1}, 33, "al treilea")});
        page->Load();
        TErori::ScriptScope script;
        // Row 6 is the last row of the middle building, which occupies 4 to 6.
        page->Grid11->selectRow(rowOf(6));
        TErori::Instance().Answer(TErori::mrNo);
        page->DelConB->click();
        EXPECT_EQ(stored(idid).size(), 3u);
        // Answers are used up in order: Yes to the question, then OK to the notice that the
        // building was deleted.
        TErori::Instance().Answer(TErori::mrYes);
        TErori::Instance().Answer(TErori::mrOk);
        page->DelConB->click();
        const auto b = stored(idid);
        ASSERT_EQ(b.size(), 2u);
        EXPECT_EQ(b[0].rand, 1);
        // The third building moves from 7 to 4 to close the gap; its remark proves that it is that
        // one and not the deleted one.
        EXPECT_EQ(b[1].rand, 4);
        EXPECT_EQ(b[1].det, "al treilea");
        EXPECT_EQ(displayRands(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(page->CurrentRow(), 5);
        const auto& shown = TErori::Instance().Shown();
        // The refused question, the accepted question and the closing notice.
        ASSERT_EQ(shown.size(), 3);
        EXPECT_EQ(shown[1].text, "Doriti sa stergeti constructia selectata?");
        EXPECT_EQ(shown[2].text, "Constructia a fost stearsa!");
        EXPECT_EQ(shown[2].title, "Stergere Constructie");
        EXPECT_TRUE(lastLog().startsWith("Stergere Constructie Cap.11 ")) << lastLog().toStdString();
        EXPECT_TRUE(lastLog().contains(" Cod rand 4 ROL: "));
        EXPECT_TRUE(ev.isEnabled());
    });
}

TEST_F(Buildings, AFailedDeletionRollsBackReloadsAndIsShown)
{
    run(2015, [&] {
        store(idid, {building(1, {1}), building(4, {1}), building(7, {1})});
        page->Load();
        // Counted beforehand, since a deletion that failed must leave no entry in the log either.
        const qint64 logs = db.scalar("SELECT COUNT(*) FROM " + r.table("LOG")).toLongLong();
        TErori::ScriptScope script;
        TErori::Instance().Answer(TErori::mrYes);
        TErori::Instance().Answer(TErori::mrOk);
        int statements = 0;
        // Throws once the first statement has already been carried out, so there is a change in
        // the database for the rollback to undo.
        page->AfterStatement = [&] {
            if (++statements == 1) throw std::runtime_error("disc plin");
        };
        page->Grid11->selectRow(rowOf(4));
        page->DelConB->click();
        // The function refers to the local counter and the page outlives this body, so it is taken
        // out again.
        page->AfterStatement = nullptr;
        // Still 1: after the failure no further statement was run.
        EXPECT_EQ(statements, 1);
        const auto b = stored(idid);
        ASSERT_EQ(b.size(), 3u);
        EXPECT_EQ(b[2].rand, 7);
        // Reloaded from the table, the page shows all nine rows with their former numbers.
        EXPECT_EQ(displayRands(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + r.table("LOG")).toLongLong(), logs);
        const auto& shown = TErori::Instance().Shown();
        ASSERT_EQ(shown.size(), 2);
        EXPECT_EQ(shown[1].text, "disc plin");   // no "deleted" after a failure
        // The window must be usable again after the failure, not just after a successful deletion.
        EXPECT_TRUE(ev.isEnabled());
        EXPECT_FALSE(ev.Panel9->isVisible());
    });
}

TEST_F(Buildings, ReadOnlyWorkHidesTheCommands)
{
    // Set before the window is shown, so that the page comes up in this state; the grid itself
    // stays visible.
    r.host.ReadOnly = true;
    run(2019, [&] {
        EXPECT_FALSE(page->Panel14->isVisible());
        EXPECT_FALSE(page->AddConB->isVisible());
        EXPECT_TRUE(page->Grid11->isVisible());
    });
}

TEST_F(Buildings, DeletingABuildingOfOtherYearsEmptiesTheWorkingYearOnly)
{
    // 2017 with a 2016 area, and 2015 (the first year) with 2017 data: the working year goes,
    // the other years and the remarks stay.
    const std::vector<std::pair<int, std::vector<int>>> cases = {{2017, {2, 3}}, {2015, {1, 3}}};
    for (const auto& [year, columns] : cases) {
        SCOPED_TRACE(year);
        run(year, [&] {
            store(idid, {building(1, columns, 125.5, "de pastrat")});
            page->Load();
            TErori::ScriptScope script;
            // One answer is enough: this path asks its question but shows no closing notice, which
            // the count of shown messages confirms.
            TErori::Instance().Answer(TErori::mrYes);
            page->Grid11->selectRow(2);
            page->DelConB->click();
            const auto b = stored(idid);
            ASSERT_EQ(b.size(), 1u);
            const size_t n = size_t(year - 2015);
            for (size_t k = 0; k < 5; ++k) {
                // For 2017 with columns 2 and 3, n is 2: k = 1 is kept and k = 2 emptied. For 2015
                // with columns 1 and 3, n is 0: k = 0 is emptied and k = 2 kept.
                const bool kept = k != n && std::find(columns.begin(), columns.end(), int(k + 1)) != columns.end();
                EXPECT_EQ(b[0].area[k], kept ? 125.5 : 0) << k;
                EXPECT_EQ(b[0].code[k], kept ? "A.1.a." : "") << k;
                EXPECT_EQ(b[0].year[k], kept ? 1990 : 0) << k;
            }
            EXPECT_EQ(b[0].det, "de pastrat");
            EXPECT_EQ(page->Rows()[0].valoare[n], "0");
            EXPECT_EQ(TErori::Instance().Shown().size(), 1);
            // The log uses another word here than for a building removed entirely.
            EXPECT_TRUE(lastLog().startsWith("Anulare Constructie Cap.11 ")) << lastLog().toStdString();
        });
    }
}

TEST_F(Buildings, PhotosAttachRemoveShowAndRedirect)
{
    QDir().mkpath(r.dir.path() + "/Poze/2016");
    const QString moved = r.dir.path() + "/Poze/";
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::green);
    // Real files are needed, because the page checks that a photo exists before attaching or
    // showing it.
    ASSERT_TRUE(image.save(moved + "2016/c1.jpg", "JPEG"));
    ASSERT_TRUE(image.save(moved + "c0.jpg", "JPEG"));
    // A second household, to show that redirecting reaches beyond the one in the window. It must
    // not be the household the window opens on, or the store() in the body would wipe these two
    // rows.
    const qint64 other =
        db.scalar("SELECT MAX(IDID) FROM " + r.table("Identificare")).toLongLong();
    Building far = building(1, {5});
    far.fisier = "C:\\Poze\\2016\\c1.jpg";
    Building elsewhere = building(4, {5});
    elsewhere.fisier = "C:\\Alte\\c9.jpg";
    store(other, {far, elsewhere});

    run(2019, [&] {
        store(idid, {building(1, {5}), building(4, {5})});
        page->Load();
        TErori::ScriptScope script;
        EXPECT_FALSE(page->ShowPozaCap11->isEnabled());
        EXPECT_EQ(page->Cap11Fis->toolTip(), "Nu exista fisier atasat.");
        // Answers in place of the file chooser, so no dialog has to be operated.
        page->ChooseFile = [&](const QString& title, const QString&) {
            EXPECT_EQ(title, "Alegeti o poza");
            return moved + "c0.jpg";
        };
        // Row 5 belongs to the second building, so the photo must land on rand 4 and leave the
        // first building without one. Unlike after an edit, the selection stays on row 5.
        page->Grid11->selectRow(rowOf(5));
        page->AddPozaCap11->click();
        EXPECT_EQ(stored(idid)[1].fisier, moved + "c0.jpg");
        EXPECT_EQ(stored(idid)[0].fisier, "");
        EXPECT_EQ(page->Rows()[size_t(page->CurrentRow())].rand, 5);
        EXPECT_TRUE(page->ShowPozaCap11->isEnabled());
        EXPECT_TRUE(lastLog().startsWith("Alegere Poza Constructie Cap.11 ")) << lastLog().toStdString();

        // The register comes from another computer: the folder of its path is missing here.
        const int attached = stored(idid)[1].rand;
        // Written past the page, hence the Load() and the new selection that follow.
        db.exec("UPDATE " + r.table("Cap11") + " SET FISIER=? WHERE IDID=? AND RAND=?", {"C:\\Poze\\c0.jpg", idid, attached});
        page->Load();
        page->Grid11->selectRow(rowOf(5));

        // The folder is gone: another file name is refused, the same one redirects everywhere.
        QString preset;
        // The chooser is handed the old file name; returning c1.jpg for c0.jpg is another photo,
        // so the stored path must stay as it was.
        page->ChooseFile = [&](const QString&, const QString& file) {
            preset = file;
            return moved + "c1.jpg";
        };
        TErori::Instance().Answer(TErori::mrYes);
        TErori::Instance().Answer(TErori::mrOk);
        page->ShowPozaCap11->click();
        EXPECT_EQ(preset, "c0.jpg");
        EXPECT_EQ(stored(idid)[1].fisier, "C:\\Poze\\c0.jpg");

        // The same name in other case is accepted. Only the folder is replaced, so the stored path
        // ends in c0.jpg as before, not in C0.JPG.
        page->ChooseFile = [&](const QString&, const QString&) { return moved + "C0.JPG"; };
        TErori::Instance().Answer(TErori::mrYes);   // show it?
        TErori::Instance().Answer(TErori::mrYes);   // everywhere
        TErori::Instance().Answer(TErori::mrOk);
        page->Cap11Fis->setFocus();
        // Clicking the path label must do the same as the show button used above.
        QTest::mouseClick(page->Cap11Fis, Qt::LeftButton);
        const auto& shown = TErori::Instance().Shown();
        // Two messages from the refused attempt and three from this one; shown[2] is the question
        // about the missing folder again.
        ASSERT_EQ(shown.size(), 5);
        EXPECT_EQ(shown[0].text, "\rNu exista directorul C:\\Poze\\!\rMi-l aratati dumneavoastra?");
        EXPECT_EQ(shown[1].text, "Mi-ati aratat alta poza!\rMa cam aburiti...");
        EXPECT_EQ(shown[3].text, "Doriti sa schimbam Directorul C:\\Poze\\ peste tot?");
        EXPECT_EQ(shown[4].text, "Fisierele au fost redirectionate.");
        EXPECT_EQ(stored(idid)[1].fisier, moved + "c0.jpg");
        // The subfolder 2016 survives the move, and c9.jpg, which lies under another folder, is
        // left alone.
        EXPECT_EQ(stored(other)[0].fisier, moved + "2016/c1.jpg");
        EXPECT_EQ(stored(other)[1].fisier, "C:\\Alte\\c9.jpg");
        EXPECT_EQ(page->Cap11Fis->text(), moved + "c0.jpg");

        // Shown now with the desktop's program; removing keeps the file.
        page->ShowPozaCap11->click();
        // Comparing the whole list also proves that neither of the two earlier attempts opened
        // anything.
        EXPECT_EQ(shell.opened, QStringList{moved + "c0.jpg"});
        TErori::Instance().Answer(TErori::mrYes);
        page->DelPozaCap11->click();
        EXPECT_EQ(stored(idid)[1].fisier, "");
        EXPECT_TRUE(QFileInfo::exists(moved + "c0.jpg"));
        EXPECT_FALSE(page->ShowPozaCap11->isEnabled());
        EXPECT_TRUE(lastLog().startsWith("Stergere Poza Cap.11 ")) << lastLog().toStdString();

        // A path the column cannot hold is refused.
        page->ChooseFile = [&](const QString&, const QString&) { return "/" + QString(250, 'p') + ".jpg"; };
        TErori::Instance().Answer(TErori::mrOk);
        page->AddPozaCap11->click();
        EXPECT_TRUE(TErori::Instance().Shown().back().text.startsWith("Calea pozei are mai mult de 240"));
        EXPECT_EQ(stored(idid)[1].fisier, "");

        // A missing file is not attached; one in a folder that exists is only reported.
        page->ChooseFile = [&](const QString&, const QString&) { return moved + "lipsa.jpg"; };
        TErori::Instance().Answer(TErori::mrOk);
        page->AddPozaCap11->click();
        EXPECT_TRUE(TErori::Instance().Shown().back().text.startsWith("Fisierul " + QDir::toNativeSeparators(moved + "lipsa.jpg")));
        EXPECT_EQ(stored(idid)[1].fisier, "");
        // Attaching refuses a missing file, so the path is put into the table directly. Its folder
        // does exist, therefore no redirection is offered and exactly one message appears.
        db.exec("UPDATE " + r.table("Cap11") + " SET FISIER=? WHERE IDID=? AND RAND=?", {moved + "lipsa.jpg", idid, attached});
        page->Load();
        page->Grid11->selectRow(rowOf(5));
        const int before = int(TErori::Instance().Shown().size());
        TErori::Instance().Answer(TErori::mrOk);
        page->ShowPozaCap11->click();
        ASSERT_EQ(TErori::Instance().Shown().size(), before + 1);
        EXPECT_EQ(TErori::Instance().Shown().back().text, "\rNu exista fisierul cu poza!");
        // Every prepared answer was asked for; one left over would mean that an expected question
        // never came.
        EXPECT_EQ(TErori::Instance().Unanswered(), 0);
    });
}

// Rows of the saved workbook's first sheet, as the independent reader sees them.
QJsonArray readBack(const QString& file)
{
    // Empty cells become empty strings, while numbers and texts keep their JSON type, so the
    // caller can tell a numeric cell from one that only looks like a number.
    const QString script = QStringLiteral(
        "import json, sys, openpyxl\n"
        "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
        "print(json.dumps([[('' if c is None else c) for c in r] for r in ws.iter_rows(values_only=True)]))\n");
    QByteArray out, err;
    // EXPECT and not ASSERT, since the function returns a value. If the script fails and prints
    // nothing, the array is empty and the caller's check on the number of rows stops the test.
    EXPECT_EQ(testsupport::run(testsupport::debianPython(), {"-c", script, file}, &out, &err), 0) << err.constData();
    return QJsonDocument::fromJson(out).array();
}

TEST_F(Buildings, PrintRepeatsTheBlockPerBuilding)
{
    run(2018, [&] {
        // With no buildings there is a message and no workbook to open.
        store(idid, {});
        page->Load();
        TErori::ScriptScope script;
        TErori::Instance().Answer(TErori::mrOk);
        page->Button3->click();
        ASSERT_EQ(TErori::Instance().Shown().size(), 1);
        EXPECT_EQ(TErori::Instance().Shown()[0].text, "Nu aveti nicio constructie!");
        EXPECT_TRUE(shell.opened.isEmpty());

        // The three differ in which years are filled, so a value printed in the wrong column or
        // block cannot go unnoticed.
        Building a = building(1, {1, 2}, 125.5, "prima");
        Building b = building(4, {4});
        b.code[3] = "D.2.k.";
        Building c = building(7, {5}, 9);
        store(idid, {a, b, c});
        page->Load();
        page->Button3->click();
        ASSERT_EQ(shell.opened.size(), 1);
        const QJsonArray rows = readBack(shell.opened[0]);
        // Seven rows come before the blocks, and three buildings take three rows each: 7 + 9 = 16.
        ASSERT_GE(rows.size(), 16);
        EXPECT_EQ(rows[1].toArray()[0].toString(), "Cap.XI - Constructii existente pe raza localitatii");
        EXPECT_EQ(rows[2].toArray()[0].toString(), ev.DBText1->text() + ", loc." + ev.DBText2->text() + ", TIP "
                                                       + ev.DBText3->text() + ", vol." + ev.DBText4->text()
                                                       + ", Poz." + ev.DBText5->text());
        const Building* all[] = {&a, &b, &c};
        for (int i = 0; i < 3; ++i) {
            const Building& w = *all[i];
            // Block i starts at row 7 + 3i: the second building has its area in row 10, its type
            // in 11 and its year in 12. Within a row, 0 and 1 are address and zone, 2 the caption,
            // 3 the row number, 4 to 8 the years 2015 to 2019, and 9 the remark.
            const QJsonArray area = rows[7 + 3 * i].toArray(), code = rows[8 + 3 * i].toArray(),
                             year = rows[9 + 3 * i].toArray();
            EXPECT_EQ(area[0].toString(), w.adresa);
            EXPECT_EQ(area[1].toString(), w.zona);
            EXPECT_EQ(area[2].toString(), "Suprafata construita desfasurata -mp");
            EXPECT_EQ(code[2].toString(), "Tipul cladirii");
            EXPECT_EQ(area[3].toDouble(), w.rand);
            EXPECT_EQ(code[3].toDouble(), w.rand + 1);
            EXPECT_EQ(year[3].toDouble(), w.rand + 2);
            EXPECT_EQ(area[9].toString(), w.det);
            for (int k = 0; k < 5; ++k) {
                EXPECT_TRUE(area[4 + k].isDouble());
                EXPECT_EQ(area[4 + k].toDouble(), w.area[size_t(k)]);
                EXPECT_EQ(code[4 + k].toString(), w.code[size_t(k)]);
                EXPECT_TRUE(year[4 + k].isDouble());
                EXPECT_EQ(year[4 + k].toDouble(), w.year[size_t(k)]);
            }
        }
        // Still the one message from the empty attempt; a successful print adds none.
        EXPECT_EQ(TErori::Instance().Shown().size(), 1);
    });
}

TEST_F(Buildings, Screenshots)
{
    run(2017, [&] {
        Building a = building(1, {1, 2, 3}, 125.5, "cu autorizatie");
        a.fisier = "C:\\Poze\\c1.jpg";
        Building b = building(4, {3}, 20);
        b.code[2] = "D.2.k.";
        store(idid, {a, b});
        page->Load();
        // Selects the type row, the second of the first building.
        page->Grid11->selectRow(1);
        testsupport::checkShot(&ev, "chapter11.png");
        // The chosen building's rows lie in the grid's view.
        const QModelIndex chosen = page->Grid11->currentIndex();
        EXPECT_EQ(chosen.row(), 1);
        EXPECT_TRUE(page->Grid11->viewport()->rect().contains(page->Grid11->visualRect(chosen)));
        bool shown = false;
        // The dialog is captured and then rejected, so nothing is saved; the flag makes sure it
        // really opened.
        testsupport::whenShown(dlg, [&] {
            shown = true;
            testsupport::checkShot(dlg, "building-dialog.png");
            dlg->reject();
        });
        page->EditConB->click();
        EXPECT_TRUE(shown);
    });
}

} // namespace
