// The verification run on a register with one anomaly per step, on a clean generated register,
// stopped between steps and failing inside a step.
#include "maintenance/verification.h"
#include "bench/gen/generator.h"
#include "platform/ui/messagewindow.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/sql.h"
#include "common/startup_roles.h"
#include "common/test_support.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using testsupport::TempDir;

namespace {

const QDateTime kNow(QDate(2026, 3, 10), QTime(9, 0));
// The value LASTCHECK must hold after a complete run: 46091 for kNow, with no time of day.
const qint64 kToday = QDate(1899, 12, 30).daysTo(kNow.date());

// Table name suffixes in the order the run visits them. The expected step numbers are counted
// along this list, so its order matters as much as its content.
const QStringList kYearly = {"2a", "3", "4a", "4a1", "4b1", "4b2", "4c", "5A", "5B", "5C", "5D", "6", "7", "8", "9", "10A", "10B"};

struct Data {
    TempDir dir;
    testsupport::StartupRoles roles;
    Data()
    {
        roles.DataDir = roles.ProgDir = roles.LocalDataDir = dir.path();
        roles.Clock = [] { return kNow; };
    }
    QString path(const QString& table) const { return dir.path() + "/" + table + ".dbf"; }
    // The file name is resolved at each call, and the result is quoted for use straight after FROM
    // or in a join.
    QString t(const QString& table) const { return sql::quotedTable(dbf::resolveTableFile(path(table))); }
    QVariant scalar(const QString& s, const QVariantList& p = {}) { return sql::Database::instance().scalar(s, p); }
    std::vector<sql::Row> select(const QString& s, const QVariantList& p = {})
    {
        return sql::Database::instance().select(s, p);
    }
    // Appends a record given by column; numeric columns not named are 0 unless blank is set.
    void add(const QString& table, const QVariantMap& values, bool blank = false)
    {
        // Writes through dbf::Table rather than SQL, so the fixture can store rows that break the
        // register's rules, such as duplicates and empty keys.
        auto tb = dbf::Table::open(path(table), dbf::Table::Write);
        // The values start as invalid QVariants, which stand for empty columns until something is
        // assigned.
        std::vector<QVariant> rec(tb->fields().size());
        for (std::size_t f = 0; f < rec.size(); ++f) {
            const dbf::Field& fd = tb->fields()[f];
            // The loop goes over the table's fields, not over values, so a key that names no
            // column is dropped without an error.
            if (values.contains(fd.name))
                rec[f] = values.value(fd.name);
            else if (fd.type == 'N' && !blank)
                rec[f] = 0;
        }
        tb->append(rec);
    }
    QString lastLog()
    {
        // The highest IDLOG is the newest entry; an empty log gives an empty string.
        return scalar("SELECT ACTIUNE FROM " + t("Log") + " ORDER BY IDLOG DESC LIMIT 1").toString();
    }
};

QStringList report(const TVerificareF& w)
{
    return w.Afis->toPlainText().split('\n');
}

// The register of one anomaly per step.
struct Anomalies : Data {
    Anomalies()
    {
        // The tables must exist before add can open them.
        roles.CreateTables();
        auto vol = [&](qint64 id, const QString& loc, int tip, int nr, int files) {
            add("Volume", {{"IDVOL", id}, {"LOCALIT", loc}, {"TIPRA", tip}, {"VOLUM", nr}, {"NRFILE", files}});
        };
        vol(1, "Alba", 1, 1, 50);
        vol(2, "Alba", 1, 2, 50);   // holds no household
        vol(3, "Alba", 1, 3, 50);   // one IDVOL twice: the last stays
        vol(3, "Alba", 1, 3, 60);
        vol(4, "Sat'ul \"Mare\"", 2, 1, 50);   // one locality, type and number twice
        vol(5, "Sat'ul \"Mare\"", 2, 1, 50);
        // Passes blank, so that a null IDID or IDVOL stays empty in the file instead of turning
        // into 0, which is a separate case here.
        auto id = [&](const QVariant& idid, const QVariant& idvol, int poz) {
            add("Identificare", {{"IDID", idid}, {"IDVOL", idvol}, {"POZ", poz}}, true);
        };
        id(10, 1, 1);
        id(11, 3, 1);
        id(12, 4, 1);
        id(13, 5, 1);
        id(20, QVariant(), 2);   // empty IDVOL
        id(21, 0, 3);            // IDVOL 0
        id(22, 99, 4);           // unknown volume
        id(QVariant(), 1, 5);    // empty IDID
        id(-1, 1, 6);
        id(10, 1, 7);            // IDID 10 again: the first stays
        // Four households over five years need 20 heads. Three are left out for household 11 and
        // one is doubled for household 10, so 18 rows are written.
        for (int h : {10, 11, 12, 13})
            for (int y = 2015; y <= 2019; ++y) {
                if (h == 11 && y > 2016) continue;   // heads missing for 2017-2019
                add("Cap1", {{"IDID", h}, {"ANUL", y}, {"RAND", 1}, {"NUME", "UNU"}});
                if (h == 10 && y == 2016)
                    add("Cap1", {{"IDID", h}, {"ANUL", y}, {"RAND", 1}, {"NUME", "DOI"}});
            }
        // 2014 lies before the years 2015 to 2019 that the run keeps, so this row goes in step 6
        // although its household exists.
        add("Cap1", {{"IDID", 12}, {"ANUL", 2014}, {"RAND", 2}});
        add("Cap1", {{"IDID", 12}, {"RAND", 2}}, true);   // empty year
        // Household 22 sits in an unknown volume and is gone from Identificare by step 6, which
        // makes this head surplus. With the doubled head, the 2014 row and the row without a year
        // it makes the four lines step 6 deletes.
        add("Cap1", {{"IDID", 22}, {"ANUL", 2015}, {"RAND", 1}});
        for (const QString& c : kYearly)
            for (int h : {10, 11, 12, 13})
                for (int y = 2015; y <= 2019; ++y) {
                    // The one gap among the yearly tables: Cap3 lacks household 13 in 2017, and
                    // the step for missing lines has to add it.
                    if (c == "3" && h == 13 && y == 2017) continue;
                    // Only S2 has a value and the other S columns stay empty, so the test can see
                    // that the run fills empty numbers with 0 and keeps the 5.
                    if (c == "6" && h == 12 && y == 2018)
                        add("Cap6", {{"IDID", h}, {"ANUL", y}, {"S2", 5}}, true);
                    else
                        add("Cap" + c, {{"IDID", h}, {"ANUL", y}});
                    // A second row for the same household and year. The 99 marks it, so the test
                    // can tell which of the two was kept.
                    if (c == "2a" && h == 10 && y == 2017)
                        add("Cap2a", {{"IDID", h}, {"ANUL", y}, {"TOT2", 99}});
                }
        // A year past 2019 makes this row surplus, although household 10 is valid.
        add("Cap4a", {{"IDID", 10}, {"ANUL", 2020}});
        // One row of a household that goes, then two identical rows of household 10. The step
        // removes the first and leaves the twins, since this table may hold several rows for a
        // household and year.
        add("Cap2b", {{"IDID", 22}, {"ANUL", 2015}, {"RAND", 1}});
        add("Cap2b", {{"IDID", 10}, {"ANUL", 2015}, {"RAND", 1}});
        add("Cap2b", {{"IDID", 10}, {"ANUL", 2015}, {"RAND", 1}});
        // Three scans of the same household, year and row. Two are removed and the last one
        // written, c, stays.
        for (const char* f : {"a", "b", "c"})
            add("Fisiere", {{"IDID", 10}, {"ANUL", 2015}, {"RAND", 1}, {"FISIER", f}});
        add("Cap16", {{"IDID", 22}});
        // The rows were written outside the SQL layer, so it is reset before the run and the
        // checks read them through it.
        sql::Database::instance().reset();
    }
};

} // namespace

// Compares the whole report line by line first, then the tables. The report shows what each step
// claims, the queries what it really left behind.
TEST(Verification, EachAnomalyIsReportedAndRepaired)
{
    Anomalies d;
    // Message boxes are recorded instead of waiting for a user, and Shown() lists them for the
    // checks below.
    TErori::ScriptScope script;
    TVerificareF w(d.roles);
    w.show();
    // Calls the timer's handler directly. The whole run happens inside this call, so the report is
    // complete when it returns.
    w.Timer1Timer();

    QStringList expected = {
        "1. Volume goale...1 linii. Reparam...",
        " * Reparat *",
        "2. Volume dublate...1 linii. Reparam...",
        " * Reparat *",
        "3. Volume cu acelasi numar, tip, loc...1 cazuri. Reparam...",
        " * AM SCHIMBAT : Loc.Sat'ul \"Mare\", TIP 2, VOLUM 1 in Volum: 4 !! *",
        " * Reparat *",
        "4. Identificari fara volum....",
        " * Am sters 1 linii.",
        "5. Identificari cu IDID dublat sau nul....",
        " * Am sters 3 linii.",
        "6. Verific Cap.1 faza 1...",
        " >>>>   Am sters 4 linii.",
        "7. Verific Cap.1 faza 2...",
        " >>>>   Am adaugat 3 linii.",
    };
    // Steps 1 to 7 are written out above; from here the numbers are counted. 17 yearly tables with
    // two steps each, two more after 2a and six plain tables take 8 to 49, which leaves 50 for
    // Cap.16.
    int step = 8;
    auto ok = [&](const QString& label) { expected << QString::number(step++) + ". " + label + "Toate bune!"; };
    for (const QString& c : kYearly) {
        const QString surplus = "Cap." + c + " linii in plus...", missing = "Cap." + c + " - linii lipsa...";
        if (c == "2a" || c == "4a") {
            expected << QString::number(step++) + ". " + surplus << " >>>>   Am sters 1 linii.";
        } else {
            ok(surplus);
        }
        if (c == "3")
            expected << QString::number(step++) + ". " + missing << " >>>>   Am adaugat 1 linii.";
        else
            ok(missing);
        // The steps for Cap2b and Fisiere follow directly after those of Cap2a. The line on
        // doubled scans carries no step number, so step stays as it is.
        if (c == "2a") {
            expected << QString::number(step++) + ". Cap.2b linii in plus..." << " >>>>   Am sters 1 linii.";
            ok("Cap.Fisiere linii in plus...");
            expected << "Scanari dublate Cap.2b: 2 - rezolvate.";
        }
    }
    for (const char* c : {"11", "12", "13", "14", "15A", "15B"})
        ok(QString("Cap.") + c + " linii in plus...");
    expected << "50. Cap.16 linii in plus..." << " >>>>   Am sters 1 linii." << " *** VERIFICARE INCHEIATA ***";
    EXPECT_EQ(report(w), expected);
    EXPECT_EQ(w.Label1->text(), "Terminat.");
    EXPECT_EQ(w.Bar1->value(), 48);

    // Volumes: 2 gone, the last row of 3 kept, the later of 4/5 renumbered.
    EXPECT_EQ(d.scalar("SELECT group_concat(IDVOL || ':' || VOLUM || ':' || NRFILE, ' ') FROM " + d.t("Volume")).toString(),
              "1:1:50 3:3:60 4:1:50 5:4:50");
    EXPECT_EQ(d.scalar("SELECT group_concat(IDID || ':' || POZ, ' ') FROM " + d.t("Identificare")).toString(),
              "10:1 11:1 12:1 13:1");
    // The 17 single heads that were valid from the start plus the 3 added ones give four
    // households times five years.
    EXPECT_EQ(d.scalar("SELECT COUNT(*) FROM " + d.t("Cap1") + " WHERE RAND=1").toInt(), 20);
    EXPECT_EQ(d.scalar("SELECT NUME FROM " + d.t("Cap1") + " WHERE IDID=10 AND ANUL=2016").toString(), "UNU");
    // The added heads carry default values, not just their key.
    EXPECT_EQ(d.scalar("SELECT COUNT(*) FROM " + d.t("Cap1") + " WHERE IDID=11 AND ANUL>2016 AND DENUM='cap de gospodarie'"
                       " AND DECEDAT='NU' AND CODSEX='1' AND COD='1'").toInt(), 3);
    // NOT BETWEEN yields NULL for an empty year and would not count it, hence the separate IS
    // NULL.
    EXPECT_EQ(d.scalar("SELECT COUNT(*) FROM " + d.t("Cap1") + " WHERE IDID NOT IN (10,11,12,13) OR ANUL NOT BETWEEN 2015 AND 2019"
                       " OR ANUL IS NULL").toInt(), 0);
    // With both rows still there this would give two values; a lone 0 shows that the first row
    // stayed and the one with 99 went.
    EXPECT_EQ(d.scalar("SELECT group_concat(TOT2) FROM " + d.t("Cap2a") + " WHERE IDID=10 AND ANUL=2017").toString(), "0");
    const auto cap3 = d.select("SELECT * FROM " + d.t("Cap3") + " WHERE IDID=13 AND ANUL=2017");
    ASSERT_EQ(cap3.size(), 1u);
    // Columns 0 and 1 are the household and the year, so column f is S(f-1): column 2 is S1.
    for (std::size_t f = 2; f < cap3[0].size(); ++f)
        EXPECT_EQ(cap3[0][f].toLongLong(), 0) << "S" << f - 1;
    // In SQL one NULL makes the whole concatenation NULL, so this also fails if one of these
    // columns was left empty.
    EXPECT_EQ(d.scalar("SELECT S1 || ',' || S2 || ',' || S3 || ',' || S26 FROM " + d.t("Cap6") + " WHERE IDID=12 AND ANUL=2018")
                  .toString(),
              "0,5,0,0");
    EXPECT_EQ(d.scalar("SELECT COUNT(*) FROM " + d.t("Cap4a") + " WHERE ANUL=2020").toInt(), 0);
    EXPECT_EQ(d.scalar("SELECT group_concat(IDID) FROM " + d.t("Cap2b")).toString(), "10,10");
    EXPECT_EQ(d.scalar("SELECT group_concat(FISIER) FROM " + d.t("Fisiere")).toString(), "c");
    EXPECT_EQ(d.scalar("SELECT COUNT(*) FROM " + d.t("Cap16")).toInt(), 0);
    EXPECT_EQ(d.roles.ReadSettingNumber("CONST", "LASTCHECK"), double(kToday));
    EXPECT_EQ(d.lastLog(), "Scanare completa.");
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
}

TEST(Verification, ACleanGeneratedRegisterIsAllGoodAndTheFirstCloseEndsTheWindow)
{
    Data d;
    // The generated register fills the test's folder, so no CreateTables is needed here.
    reggen::Options o;
    o.households = 30;
    o.folder = d.dir.path();
    reggen::generateRegister(o);
    sql::Database::instance().reset();
    // Counted before the run and compared at the end: a run that finds nothing wrong must not add
    // or remove rows.
    const qint64 cap4a = d.scalar("SELECT COUNT(*) FROM " + d.t("Cap4a")).toLongLong();
    TErori::ScriptScope script;
    TVerificareF w(d.roles);
    // Execute blocks until the window closes; a zero interval lets its event loop start the run
    // without the usual wait.
    w.Timer1->setInterval(0);
    QTimer closer;
    int presses = 0;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // The same button stops a run in progress, so the press waits for the final label. It is
        // sent once, because one press must be enough to close the window.
        if (w.isVisible() && w.Label1->text() == "Terminat." && presses == 0) {
            ++presses;
            w.CloseBut->click();
        }
    });
    closer.start(20);
    w.Execute();
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(w.isVisible());

    const QStringList lines = report(w);
    // 50 numbered steps, the line on doubled scans and the closing line.
    ASSERT_EQ(lines.size(), 52);
    for (int s = 1; s <= 50; ++s) {
        const QString& l = lines[s <= 11 ? s - 1 : s];
        EXPECT_TRUE(l.startsWith(QString::number(s) + ". ")) << l.toStdString();
        EXPECT_TRUE(l.endsWith(s <= 5 ? "Ok! Nu exista!" : "Toate bune!")) << l.toStdString();
    }
    EXPECT_EQ(lines[11], "Scanari dublate Cap.2b: - nu exista.");
    EXPECT_EQ(lines.last(), " *** VERIFICARE INCHEIATA ***");
    EXPECT_EQ(d.roles.ReadSettingNumber("CONST", "LASTCHECK"), double(kToday));
    EXPECT_EQ(d.lastLog(), "Scanare completa.");
    EXPECT_EQ(d.scalar("SELECT COUNT(*) FROM " + d.t("Cap4a")).toLongLong(), cap4a);
}

TEST(Verification, AStopIsSeenAfterTheStepThatWasRunning)
{
    struct Case {
        int pressedIn;
        QString log;
    };
    // The logged step can be later than the one in which the button was pressed: 9 is logged as
    // 10, while 5 is logged as 5. A press in step 50 comes too late, and the run counts as
    // complete.
    for (const Case& c : {Case{5, "Scanare intrerupta la pasul 5."}, Case{9, "Scanare intrerupta la pasul 10."},
                          Case{50, "Scanare completa."}}) {
        // Each case needs a fresh register, since the run before has already repaired the
        // anomalies.
        Anomalies d;
        TErori::ScriptScope script;
        TVerificareF w(d.roles);
        // StepBegun gets the number of the step that is starting, which lets the test press the
        // button at an exact point of a run that does not return until it ends.
        w.StepBegun = [&](int s) {
            if (s == c.pressedIn) w.CloseBut->click();
        };
        w.show();
        w.Timer1Timer();
        EXPECT_EQ(d.lastLog(), c.log) << c.pressedIn;
        const bool complete = c.pressedIn == 50;
        // An interrupted run closes its window by itself; a complete one leaves it open with the
        // report.
        EXPECT_EQ(w.isVisible(), complete) << c.pressedIn;
        EXPECT_EQ(d.roles.ReadSettingNumber("CONST", "LASTCHECK"), complete ? double(kToday) : 0.0);
        const auto& shown = TErori::Instance().Shown();
        if (complete) {
            EXPECT_TRUE(shown.isEmpty());
            // The stop pressed too late does not leave the window without a way to close.
            EXPECT_TRUE(w.CloseBut->isEnabled());
            w.CloseBut->click();
            EXPECT_FALSE(w.isVisible());
        } else {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown[0].title, "Verificare integritate");
            EXPECT_EQ(shown[0].text, "\rVerificarea a fost intrerupta fortat.\rPuteti porni din nou verificarea cand aveti 15 min. pauza.");
            EXPECT_EQ(shown[0].kind, TErori::mtWarning);
        }
        // Steps run before the stop stay done.
        EXPECT_EQ(d.scalar("SELECT COUNT(*) FROM " + d.t("Volume") + " WHERE IDVOL=2").toInt(), 0);
        // The doubled Cap2a row goes in step 8. A stop at 5 comes before that and leaves 2 rows;
        // the later ones leave 1.
        EXPECT_EQ(d.scalar("SELECT COUNT(*) FROM " + d.t("Cap2a") + " WHERE IDID=10 AND ANUL=2017").toInt(),
                  c.pressedIn >= 9 ? 1 : 2);
    }
}

TEST(Verification, AFailureInsideAStepLeavesThatStepsTableAsItWas)
{
    Data d;
    d.roles.CreateTables();
    // A number taken by renumbering is one above the highest in the whole table, whatever the
    // locality, so this row in Alba pushes the volumes of Bran to the limit.
    d.add("Volume", {{"IDVOL", 1}, {"LOCALIT", "Alba"}, {"TIPRA", 1}, {"VOLUM", 999998}});
    d.add("Volume", {{"IDVOL", 2}, {"LOCALIT", "Alba"}, {"TIPRA", 1}, {"VOLUM", 7}});   // empty: goes in step 1
    for (int v = 3; v <= 5; ++v)
        d.add("Volume", {{"IDVOL", v}, {"LOCALIT", "Bran"}, {"TIPRA", 1}, {"VOLUM", 1}});
    // Volumes 1, 3, 4 and 5 get a household, so step 1 has only volume 2 to remove.
    for (int v : {1, 3, 4, 5})
        d.add("Identificare", {{"IDID", v * 10}, {"IDVOL", v}}, true);
    sql::Database::instance().reset();
    TErori::ScriptScope script;
    TVerificareF w(d.roles);
    w.show();
    w.Timer1Timer();
    // The second renumbered volume would need 1000000, wider than its column.
    EXPECT_EQ(d.scalar("SELECT group_concat(IDVOL || ':' || VOLUM, ' ') FROM " + d.t("Volume")).toString(),
              "1:999998 3:1 4:1 5:1");
    EXPECT_EQ(d.lastLog(), "Scanare intrerupta la pasul 3.");
    EXPECT_FALSE(w.isVisible());
    const auto& shown = TErori::Instance().Shown();
    // The usual warning about the interruption comes first, then the error with its own text.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].kind, TErori::mtWarning);
    EXPECT_EQ(shown[1].kind, TErori::mtError);
    EXPECT_FALSE(shown[1].text.trimmed().isEmpty());
    // A failed run must not count as a check, or the reminder would stay quiet for 91 days.
    EXPECT_EQ(d.roles.ReadSettingNumber("CONST", "LASTCHECK"), 0.0);
}

TEST(Verification, EscDoesNotCloseTheWindow)
{
    Data d;
    TVerificareF w(d.roles);
    w.show();
    // A plain QDialog closes on this key. sendEvent delivers it at once, so the result can be
    // checked without an event loop.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &esc);
    EXPECT_TRUE(w.isVisible());
}
