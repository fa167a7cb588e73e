// The locality chooser, the census lists L1-L4 and LN and the accounting reports, on a small
// generated register with a few households edited into the edge cases.
#include "bench/gen/generator.h"
#include "app/shell/mainwindow.h"
#include "platform/ui/messagewindow.h"
#include "core/routines.h"
#include "platform/shell/shell.h"
#include "platform/sql/sql.h"
#include "platform/workbook/workbook.h"
#include "reports/census.h"
#include "reports/populationlist.h"

#include "common/shared_register.h"
#include "common/test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QMap>
#include <QSet>
#include <gtest/gtest.h>

#include <memory>

using testsupport::TempDir;

namespace {

// Edits chosen households of a generated register through SQL, runs the census lists and
// accounting reports on them, and reads the resulting workbooks back cell by cell. The Census
// fixture gives each of its tests a session, a locality chooser for 2017 and a fake shell that
// answers the folder question and notes what is opened. The edits must come before the report
// call, since the checks read the finished files. Two reports also go through LibreOffice, whose
// computed totals are compared with sums taken from the cells. The last test uses no register and
// checks the menu hooks.
class Session : public TForm1Routines {};

// Chooses a fixed folder and records what the program opened.
class FakeShell : public shell::Shell {
public:
    // Returned for every folder question, so a run never waits for a user. A test reads its output
    // below this path.
    QString folder;
    QStringList opened;
    QString chooseFolder(const QString&, const QString&) override { return folder; }
    bool open(const QString& path, const QString&) override
    {
        // Paths are kept in call order; returning true tells the caller that the opening
        // succeeded.
        opened << path;
        return true;
    }
};

// The register's folder, dir, comes from the base. The session, the fake shell and the chooser
// belong to the fixture object, so each test gets new ones.
class Census : public testsupport::SharedRegister<Census> {
public:
    // A change of size or seed must still yield at least six living households of type 1 and one
    // of type 2, or the ASSERT guards at the head of the tests stop them.
    static constexpr int kHouseholds = 60, kSeed = 48;

protected:
    void SetUp() override
    {
        session.DataDir = dir->file(QStringLiteral("data"));
        session.ProgDir = dir->path();
        session.TempDir = dir->file(QStringLiteral("Temp/TmpRA"));
        session.Identity.Commune = QStringLiteral("COMUNA TEST");
        QDir().mkpath(session.TempDir);
        chooser = std::make_unique<TSelLocalit>(session);
        // Must agree with the ANUL=2017 in the tests' SQL: edits made to another year's records
        // would not reach the lists.
        chooser->Year = QStringLiteral("2017");
        fake.folder = dir->file(QStringLiteral("out"));
        QDir().mkpath(fake.folder);
        // The shell keeps the address of a fixture member, so TearDown has to clear it before the
        // fixture is destroyed.
        shell::setCurrent(&fake);
    }
    void TearDown() override { shell::setCurrent(nullptr); }

    // Gives the quoted path of a .dbf table for pasting into SQL text. A table name cannot be
    // bound to a ? as the values are.
    QString data(const char* name) const
    {
        return sql::quotedTable(session.DataDir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".dbf"));
    }
    void exec(const QString& text, const QVariantList& params = {}) { sql::Database::instance().exec(text, params); }
    // Living households of a register type: IDID and locality.
    QList<std::pair<qlonglong, QString>> households(int type)
    {
        // Ordering by IDID makes h[0], h[1] and so on the same households at each call, which lets
        // a test edit by index and look up the locality by the same index.
        QList<std::pair<qlonglong, QString>> out;
        for (const sql::Row& r : sql::Database::instance().select(
                 QStringLiteral("SELECT I.IDID, V.LOCALIT FROM ") + data("Identificare") + QStringLiteral(" I JOIN ") +
                     data("Volume") + QStringLiteral(" V ON I.IDVOL=V.IDVOL WHERE V.TIPRA=? AND I.ANULAT<>? ORDER BY I.IDID"),
                 {type, QStringLiteral("DA")}))
            out.append({r.at(0).toLongLong(), r.at(1).toString().trimmed()});
        return out;
    }
    // Puts one household into a known state for 2017: holder's name, area in S17 and animal count
    // in SEMII30. It only updates, so a household without a Cap3 or Cap7 record of that year does
    // not gain one.
    void setCase(qlonglong idid, const QString& name, int area, int animals)
    {
        exec(QStringLiteral("UPDATE ") + data("Identificare") + QStringLiteral(" SET NUME1=? WHERE IDID=?"), {name, idid});
        exec(QStringLiteral("UPDATE ") + data("Cap3") + QStringLiteral(" SET S17=? WHERE IDID=? AND ANUL=2017"), {area, idid});
        // The generator may have given the household animals. Clearing these columns leaves the
        // count passed in as the deciding one. Each piece ends in a comma because the SEMII30
        // assignment follows directly.
        QString zero;
        for (int r : {1, 30, 36, 41, 56, 59, 60, 61, 63, 68, 77, 78, 79})
            zero += QStringLiteral("SEMII%1=0,").arg(r);
        exec(QStringLiteral("UPDATE ") + data("Cap7") + QStringLiteral(" SET ") + zero +
                 QStringLiteral("SEMII30=? WHERE IDID=? AND ANUL=2017"),
             {animals, idid});
    }
    // The detail row of the named holder in a list workbook: SHA, SARI, CUANIM; empty when absent.
    static QStringList rowOf(const QString& file, const QString& name)
    {
        // No file name is treated like a list without the holder, so callers compare both with an
        // empty QStringList.
        if (file.isEmpty())
            return {};
        wb::Workbook w;
        w.open(file);
        for (int r = 1; r <= w.lastRow(); ++r)
            if (w.cellText(r, 2).trimmed() == name)
                return {QString::number(w.cell(r, 6).toInt()), QString::number(w.cell(r, 7).toInt()), w.cellText(r, 8)};
        return {};
    }

    Session session;
    FakeShell fake;
    std::unique_ptr<TSelLocalit> chooser;
};

// Checks the split of an area into hectares and ares and the choice of list. 12345 gives 1 ha and
// 23 ares, the last 45 being dropped; 1499 gives 14 ares and goes to the small list, while 1500 is
// enough for the main one. Three animals without land also lead to the main list, marked X.
TEST_F(Census, HectaresAresAndTheTwoLists)
{
    const auto h = households(1);
    ASSERT_GE(h.size(), 6);
    const struct {
        const char* name;
        int area, animals;
        const char* list;   // "main", "small" or "none"
        const char* sha;
        const char* sari;
        const char* mark;
    } cases[] = {
        {"CAZ A", 12345, 0, "main", "1", "23", ""}, {"CAZ B", 1499, 0, "small", "0", "14", ""},
        {"CAZ C", 1500, 0, "main", "0", "15", ""},  {"CAZ D", 11500, 0, "main", "1", "15", ""},
        {"CAZ E", 0, 3, "main", "0", "0", "X"},     {"CAZ F", 0, 0, "none", "", "", ""},
    };
    // All six households are edited before any list is made, since several may share a locality
    // and so a file.
    for (int i = 0; i < 6; ++i)
        setCase(h[i].first, QLatin1String(cases[i].name), cases[i].area, cases[i].animals);
    for (int i = 0; i < 6; ++i) {
        const auto& c = cases[i];
        const QString name = QLatin1String(c.name);
        // The last argument picks the list: false for the main one, true for the small one. Both
        // are read for each case, so a holding that appears in the wrong list, or in both, fails.
        const QStringList main = rowOf(chooser->CensusListFile(1, h[i].second, false), name);
        const QStringList small = rowOf(chooser->CensusListFile(1, h[i].second, true), name);
        const QStringList expected{QLatin1String(c.sha), QLatin1String(c.sari), QLatin1String(c.mark)};
        EXPECT_EQ(main, QLatin1String(c.list) == QLatin1String("main") ? expected : QStringList()) << c.name;
        EXPECT_EQ(small, QLatin1String(c.list) == QLatin1String("small") ? expected : QStringList()) << c.name;
    }
    // Without its chapter 7 record of the year the holding is in no list.
    exec(QStringLiteral("DELETE FROM ") + data("Cap7") + QStringLiteral(" WHERE IDID=? AND ANUL=2017"), {h[0].first});
    // The area of 12345 that put CAZ A in the main list above is unchanged, so its absence now
    // comes from the deleted record.
    EXPECT_TRUE(rowOf(chooser->CensusListFile(1, h[0].second, false), QStringLiteral("CAZ A")).isEmpty());
}

// Follows one output folder through three runs: a first L1-L4 run, a second one refused at the
// question, and an LN run. The order matters, because the second run asks about the files the
// first one left.
TEST_F(Census, RunWritesSafeNamesAsksBeforeDeletingAndNumbersLn)
{
    const auto one = households(1);
    const auto two = households(2);
    ASSERT_FALSE(one.isEmpty());
    ASSERT_FALSE(two.isEmpty());
    // Types 1 and 2 in one locality whose name holds a separator: two files under a safe name.
    for (const auto& [idid, name] : {std::pair{one.last().first, "CAZ UNU"}, std::pair{two.last().first, "CAZ DOI"}}) {
        // The locality belongs to the volume, so every household in the same volume moves to
        // Sat/Nou with the chosen one.
        exec(QStringLiteral("UPDATE ") + data("Volume") + QStringLiteral(" SET LOCALIT=? WHERE IDVOL=(SELECT IDVOL FROM ") +
                 data("Identificare") + QStringLiteral(" WHERE IDID=?)"),
             {QStringLiteral("Sat/Nou"), idid});
        setCase(idid, QLatin1String(name), 20000, 0);
    }
    TErori::ScriptScope script;
    // The answer is queued before the run because the messages appear while CensusL1ToL4 is
    // working.
    TErori::Instance().Answer(TErori::mrOk);
    chooser->CensusL1ToL4();
    const QString folder = fake.folder + QStringLiteral("/Recensamant2020_") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(chooser->OutputFolder, folder);
    // 20000 is 2 hectares and 0 ares. The slash of Sat/Nou has become an underscore, as it would
    // otherwise name a subfolder.
    EXPECT_EQ(rowOf(folder + QStringLiteral("/L.1_Sat_Nou.xlsx"), QStringLiteral("CAZ UNU")), (QStringList{"2", "0", ""}));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/L.2_Sat_Nou.xlsx")));
    EXPECT_EQ(fake.opened, QStringList{folder});
    // Remembered for the comparison after the refused run. It covers file names, not contents.
    const QStringList made = QDir(folder).entryList(QDir::Files);
    ASSERT_FALSE(TErori::Instance().Shown().isEmpty());
    EXPECT_EQ(TErori::Instance().Shown().last().text, QStringLiteral("\rRaportul L1-L4 a fost facut."));

    // A second run on the day asks; "Nu" leaves the first run's files.
    TErori::Instance().BeginScript();
    TErori::Instance().Answer(TErori::mrNo);
    chooser->CensusL1ToL4();
    // Just the question may have been shown: a closing message would mean the run went on after
    // the refusal. The assertion also protects the index 0 below.
    ASSERT_EQ(TErori::Instance().Shown().size(), 1);
    EXPECT_TRUE(TErori::Instance().Shown()[0].text.endsWith(QStringLiteral("Il stergem?")));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), made);

    TErori::Instance().BeginScript();
    TErori::Instance().Answer(TErori::mrOk);
    chooser->CensusLN();
    const QStringList ln = QDir(fake.folder + QStringLiteral("/Recensamant2020LN")).entryList(QDir::Files, QDir::Name);
    const auto localities = sql::Database::instance().select(QStringLiteral("SELECT COUNT(DISTINCT LOCALIT) FROM ") + data("Volume"));
    // One LN file is expected per distinct locality in Volume, whatever the register type. The
    // files carry numbers from 1 to that count instead of locality names, so Sat/Nou needs no
    // replacing here.
    ASSERT_EQ(ln.size(), localities.at(0).at(0).toInt());
    EXPECT_TRUE(ln.contains(QStringLiteral("LN_1.xlsx")));
    EXPECT_TRUE(ln.contains(QStringLiteral("LN_%1.xlsx").arg(ln.size())));
}

// Closes the chooser both ways and checks that a new Execute starts from the first entries.
TEST_F(Census, ChooserReturnsFalseOnEscAndTrueWhenConfirmed)
{
    // The action is set up before Execute because it has to happen while the chooser is showing.
    // sendEvent delivers at once and does not take ownership, so the key event can live on the
    // stack.
    testsupport::whenShown(chooser.get(), std::function<void()>([&] {
                               QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                               QApplication::sendEvent(chooser.get(), &esc);
                           }));
    EXPECT_FALSE(chooser->Execute());
    // A choice other than 0 is set on purpose: finding 0 after the next Execute then proves that
    // it was reset.
    chooser->TipC->setCurrentIndex(2);
    testsupport::whenShown(chooser.get(), std::function<void()>([&] { chooser->MemoBut->click(); }));
    EXPECT_TRUE(chooser->Execute());
    EXPECT_EQ(chooser->TipC->currentIndex(), 0);
    EXPECT_EQ(chooser->LocalitC->currentIndex(), 0);
    EXPECT_GT(chooser->LocalitC->count(), 1);
}

// Three type 1 households take the edge cases: h[1] has land and no address, h[0] a partly filled
// address, and h[2] no Cap2a record, which must keep it out of the report. The report is then made
// for each person-type choice.
TEST_F(Census, LandReportHectaresEmptyAddressAndPersonTypes)
{
    const auto h = households(1);
    ASSERT_GE(h.size(), 3);
    const qlonglong idid = h[1].first;
    exec(QStringLiteral("UPDATE ") + data("Identificare") +
             QStringLiteral(" SET NUME1=?, STRADA1='', NR1='', BLOC1='', SCARA1='', ETAJ1='', APART1='' WHERE IDID=?"),
         {QStringLiteral("CAZ TEREN"), idid});
    // In square metres: column 10 should show (5000 + 1000) / 10000 = 0.6 ha, because arable land
    // includes the gardens of INTRA9, and column 20 the gardens alone, 0.1 ha.
    exec(QStringLiteral("UPDATE ") + data("Cap2a") + QStringLiteral(" SET INTRA1=5000, INTRA9=1000 WHERE IDID=? AND ANUL=2017"), {idid});
    exec(QStringLiteral("UPDATE ") + data("Identificare") + QStringLiteral(" SET NUME1=? WHERE IDID=?"),
         {QStringLiteral("CAZ FARA 2A"), h[2].first});
    // Only the filled parts of an address, the street's kind once.
    exec(QStringLiteral("UPDATE ") + data("Identificare") +
             QStringLiteral(" SET NUME1=?, STRADA1='STR. TEIULUI', NR1='55', BLOC1='', SCARA1=' ', ETAJ1='', APART1='' WHERE IDID=?"),
         {QStringLiteral("CAZ STRADA"), h[0].first});
    exec(QStringLiteral("UPDATE ") + data("Cap2a") + QStringLiteral(" SET INTRA1=5000 WHERE IDID=? AND ANUL=2017"), {h[0].first});
    exec(QStringLiteral("DELETE FROM ") + data("Cap2a") + QStringLiteral(" WHERE IDID=? AND ANUL=2017"), {h[2].first});
    TEviPop lists(session);
    lists.Year = QStringLiteral("2017");
    lists.OpenReport = false;
    lists.AccountsTypeText = QStringLiteral("Fizica");
    // Per person-type choice, the register types the report may hold.
    const struct {
        int choice;
        QList<int> types;
    } cases[] = {{0, {1, 2, 3, 4}}, {1, {1, 2}}, {2, {3, 4}}};
    for (const auto& c : cases) {
        QString work;
        lists.AccountsLandReport(true, c.choice, work);
        // The report hands back the name of its working file through the last argument and must
        // have removed that file by the time it returns.
        EXPECT_FALSE(QFileInfo::exists(work));
        wb::Workbook w;
        w.open(lists.OutputFile);
        QSet<int> seen;
        bool found = false;
        // Holdings start at row 6. The loop stops at TOTAL so that the sums are not read as one
        // more holding with a register type.
        for (int r = 6; r <= w.lastRow(); ++r) {
            if (w.cellText(r, 5) == QLatin1String("TOTAL"))
                break;
            seen << w.cell(r, 3).toInt();
            EXPECT_NE(w.cellText(r, 5).trimmed(), QStringLiteral("CAZ FARA 2A"));
            if (w.cellText(r, 5).trimmed() == QLatin1String("CAZ TEREN")) {
                found = true;
                EXPECT_DOUBLE_EQ(w.cell(r, 10).toDouble(), 0.6);
                EXPECT_DOUBLE_EQ(w.cell(r, 20).toDouble(), 0.1);
                EXPECT_EQ(w.cellText(r, 8), QString());
            }
            if (w.cellText(r, 5).trimmed() == QLatin1String("CAZ STRADA")) {
                EXPECT_EQ(w.cellText(r, 8), QStringLiteral("STR. TEIULUI nr.55"));
            }
        }
        // CAZ TEREN is of type 1, so it belongs in the report for choices 0 and 1 and must be
        // missing for choice 2, which holds types 3 and 4.
        EXPECT_EQ(found, c.choice < 2) << c.choice;
        if (c.choice == 0) {
            // LibreOffice's TOTAL row is the sum of each land column.
            double arable = 0, gardens = 0;
            for (int r = 6; r <= w.lastRow() && w.cellText(r, 5) != QLatin1String("TOTAL"); ++r) {
                arable += w.cell(r, 10).toDouble();
                gardens += w.cell(r, 20).toDouble();
            }
            REQUIRE_READER(soffice, "soffice");
            const QString out = dir->file(QStringLiteral("lo"));
            QDir().mkpath(out);
            QByteArray err;
            ASSERT_EQ(testsupport::libreOfficeConvert(soffice, lists.OutputFile, QStringLiteral("csv"), out, &err), 0)
                << err.constData();
            QList<QByteArray> total;
            // List indexes start at 0, so value(4) is column 5, and columns 10 and 20 become 9 and
            // 19 below. value() gives an empty array past the end, which lets short lines pass
            // without a match.
            for (const QByteArray& line :
                 testsupport::readFile(out + u'/' + QFileInfo(lists.OutputFile).completeBaseName() + QStringLiteral(".csv")).split('\n'))
                if (line.split(',').value(4) == "TOTAL")
                    total = line.trimmed().split(',');
            ASSERT_FALSE(total.isEmpty());
            // CAZ TEREN alone brings 0.6, so this rules out an agreement between two empty sums.
            EXPECT_GT(arable, 0.5);
            EXPECT_NEAR(total.value(9).toDouble(), arable, 1e-3);
            EXPECT_NEAR(total.value(19).toDouble(), gardens, 1e-3);
        }
        for (int t : seen)
            EXPECT_TRUE(c.types.contains(t)) << c.choice << " " << t;
        // The loop above would also pass for a report without rows; this demands at least one
        // holding of the first allowed type.
        EXPECT_TRUE(seen.contains(c.types.first())) << c.choice;
    }
}

// Gives one household known land and three buildings, then reads them from the buildings report
// and from the cumulated register, which lay the same figures out in different columns.
TEST_F(Census, BuildingsByTypeCodeAndTheCumulatedRegister)
{
    const auto h = households(1);
    ASSERT_GE(h.size(), 4);
    const qlonglong idid = h[3].first;
    exec(QStringLiteral("UPDATE ") + data("Identificare") + QStringLiteral(" SET NUME1=? WHERE IDID=?"),
         {QStringLiteral("CAZ CLADIRI"), idid});
    exec(QStringLiteral("UPDATE ") + data("Cap2a") +
             QStringLiteral(" SET INTRA1=1000, INTRA9=500, INTRA2=3000, INTRA3=2000, INTRA14=400 WHERE IDID=? AND ANUL=2017"),
         {idid});
    // Removes the generated buildings of the household, so that the rows found later are the three
    // inserted below.
    exec(QStringLiteral("DELETE FROM ") + data("Cap11") + QStringLiteral(" WHERE IDID=?"), {idid});
    // 2017 is the third year: TIP3, SUPRAF3, ANULT3.
    const struct {
        const char* tip;
        int area, year;
    } buildings[] = {{"A.1", 80, 1975}, {"B.2", 50, 2000}, {"D.3", 20, 1990}};
    int rand = 1;
    for (const auto& b : buildings)
        exec(QStringLiteral("INSERT INTO ") + data("Cap11") +
                 QStringLiteral(" (IDID, ADRESA, ZONA, RAND, TIP3, SUPRAF3, ANULT3) VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {idid, QStringLiteral("ADRESA CLADIRE"), QStringLiteral("A"), rand++, QLatin1String(b.tip), b.area, b.year});
    TEviPop lists(session);
    lists.Year = QStringLiteral("2017");
    lists.OpenReport = false;
    QString work;
    lists.AccountsBuildingsReport(true, 1, work);
    {
        // The block ends this workbook before the next report is made and frees the name w for the
        // second one.
        wb::Workbook w;
        w.open(lists.OutputFile);
        // Per type code: building surface and year, annex surface and year.
        QMap<QString, QList<int>> seen;
        for (int r = 6; r <= w.lastRow(); ++r)
            if (w.cellText(r, 5).trimmed() == QLatin1String("CAZ CLADIRI"))
                seen[w.cellText(r, 10).trimmed()] = {w.cell(r, 11).toInt(), w.cell(r, 12).toInt(), w.cell(r, 13).toInt(),
                                                     w.cell(r, 14).toInt()};
        EXPECT_EQ(seen.value(QStringLiteral("A.1")), (QList<int>{80, 1975, 0, 0}));
        EXPECT_EQ(seen.value(QStringLiteral("D.3")), (QList<int>{0, 0, 20, 1990}));
    }
    // AccountsCumulatedReport takes no arguments, so the person-type choice is passed through this
    // member.
    lists.AccountsTypeChoice = 1;
    lists.AccountsCumulatedReport();
    wb::Workbook w;
    w.open(lists.OutputFile);
    bool land = false;
    bool built = false;
    double landTotal = 0;
    for (int r = 6; r <= w.lastRow(); ++r) {
        if (w.cellText(r, 2).trimmed() != QLatin1String("CAZ CLADIRI"))
            continue;
        // The holder has separate rows for land and for buildings, both with the name in column 2.
        // The building address in column 5 tells them apart.
        if (w.cellText(r, 5).trimmed() == QLatin1String("ADRESA CLADIRE")) {
            built = true;
            // Dwellings of brick, of wood; annexes of brick, of wood.
            EXPECT_EQ(w.cell(r, 7).toInt(), 80);
            EXPECT_EQ(w.cell(r, 8).toInt(), 1975);
            EXPECT_EQ(w.cell(r, 9).toInt(), 50);
            EXPECT_EQ(w.cell(r, 10).toInt(), 2000);
            EXPECT_EQ(w.cell(r, 11).toInt(), 0);
            EXPECT_EQ(w.cell(r, 13).toInt(), 20);
        } else {
            land = true;
            EXPECT_DOUBLE_EQ(w.cell(r, 15).toDouble(), 400) << "constructions intravilan in m2";
            // INTRA2 and INTRA3 share a column: (3000 + 2000) / 10000 = 0.5 ha.
            EXPECT_DOUBLE_EQ(w.cell(r, 20).toDouble(), 0.5) << "pastures and hayfields together";
            // The total in hectares: constructions turned from m2, gardens counted once (the
            // arable column holds them).
            landTotal = w.cell(r, 15).toDouble() / 10000;
            // Starts at 17 to leave out the gardens of column 16. The edited values give 0.04 +
            // 0.15 + 0.5 = 0.69 ha, plus whatever the generator put in the other columns.
            for (int c = 17; c <= 29; ++c)
                landTotal += w.cell(r, c).toDouble();
            // Gardens are 500 / 10000 = 0.05 ha, and the arable column is (1000 + 500) / 10000 =
            // 0.15 ha.
            EXPECT_DOUBLE_EQ(w.cell(r, 16).toDouble(), 0.05);
            EXPECT_DOUBLE_EQ(w.cell(r, 17).toDouble(), 0.15);
        }
    }
    // The checks in the loop run only for rows that were found, so both kinds of row must have
    // been met.
    EXPECT_TRUE(land);
    EXPECT_TRUE(built);
    w.close();
    // LibreOffice's total of the land row, and the register printed on one page width.
    REQUIRE_READER(soffice, "soffice");
    const QString out = dir->file(QStringLiteral("lo-cumulated"));
    QDir().mkpath(out);
    QByteArray err;
    ASSERT_EQ(testsupport::libreOfficeConvert(soffice, lists.OutputFile, QStringLiteral("csv"), out, &err), 0)
        << err.constData();
    bool totalled = false;
    for (const QByteArray& line :
         testsupport::readFile(out + u'/' + QFileInfo(lists.OutputFile).completeBaseName() + QStringLiteral(".csv")).split('\n')) {
        const QList<QByteArray> cells = line.trimmed().split(',');
        // Picks the land row by the same two columns as above, counted from 0 here. Its total, in
        // column 30, is value(29).
        if (cells.value(1) == "CAZ CLADIRI" && cells.value(4) != "ADRESA CLADIRE") {
            totalled = true;
            EXPECT_NEAR(cells.value(29).toDouble(), landTotal, 1e-4) << line.constData();
        }
    }
    EXPECT_TRUE(totalled);
    QByteArray report;
    EXPECT_EQ(testsupport::checkPrinted(soffice, {lists.OutputFile}, out, &report), 0) << report.constData();
}

// Only asks whether each hook is set after ConnectPopulationList; none is called, so no session or
// register is needed. A new menu entry is covered once its hook is added to the list.
TEST(CensusEntries, MenuEntriesAreWired)
{
    ConnectPopulationList();
    for (const auto* hook : {&TForm3::RunCensusL1ToL4, &TForm3::RunCensusLN, &TForm3::RunAccountsLand,
                             &TForm3::RunAccountsBuildings, &TForm3::RunAccountsCumulated})
        EXPECT_TRUE(bool(*hook));
}

} // namespace
