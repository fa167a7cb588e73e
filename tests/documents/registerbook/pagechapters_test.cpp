// Chapters 11 to 16 of the register page on a household of a small generated register: slots
// checked on the value list, the annex tables read back, the building annex read with openpyxl.
#include "common/recording_shell.h"
#include "page_register.h"
#include "common/startup_roles.h"
#include "platform/ui/messagewindow.h"
#include "documents/registerbook/pagechapters.h"
#include "documents/registerbook/pagefiller.h"
#include "documents/registerbook/registerbook.h"
#include "documents/registerbook/yearlychapters.h"
#include "platform/shell/shell.h"
#include "platform/sql/sql.h"

#include "common/docx_parts.h"
#include "common/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <memory>

using namespace registerpage;

namespace {

// What a slot with nothing to show prints.
const QString d = QStringLiteral("-");

using testsupport::RecordingShell;

// The helpers add rows to the chapter tables of one household and run a single chapter's filler on
// them; the last two tests make the whole page through TSelRAL. A filler appends its values to the
// list it is given and, where it can make an annex, returns the annex path, empty when there is
// none.
class PageChapters : public pagefixture::PageRegister<PageChapters> {
public:
    // Two households, because the tests fill the one with the smallest IDID and the whole-page
    // test also needs another one that it can empty.
    static constexpr int kHouseholds = 2, kSeed = 44;

protected:
    void SetUp() override
    {
        // The base goes first: it sets idid, which the deletions below use.
        PageRegister::SetUp();
        // The rows already in these tables would take slots of the page, so each test begins with
        // the household's chapters 11 to 16 empty.
        for (const char* t : {"Cap11", "Cap12", "Cap13", "Cap14", "Cap15A", "Cap15B", "Cap16"})
            db().exec(QStringLiteral("DELETE FROM ") + table(t) + QStringLiteral(" WHERE IDID=?"), {idid});
    }
    QString id() const { return QString::number(idid); }
    // A row of the household in table t: IDID first, then the named columns.
    void add(const char* t, const QString& columns, QVariantList values)
    {
        // The identifier is put first to match the column list, and the marks are counted after
        // that: two named columns give three question marks.
        values.prepend(idid);
        QStringList marks(values.size(), QStringLiteral("?"));
        db().exec(QStringLiteral("INSERT INTO ") + table(t) + QStringLiteral(" (IDID, ") + columns +
                      QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QStringLiteral(")"),
                  values);
    }
    // The caption must be one that RecordChapterOf knows, as its result is used directly.
    QStringList list(const char* caption)
    {
        QStringList v;
        sql::Query y;
        AppendRecordChapter(v, y, roles.DataDir, id(), *RecordChapterOf(QLatin1String(caption)));
        return v;
    }
    // The last argument is called to make the annex table and give its path. A household whose
    // contracts fit on the page must leave no such file behind.
    QString contracts(QStringList& v, bool lease)
    {
        sql::Query x, y;
        return Contracts(v, x, y, roles.DataDir, id(), lease, [this, lease] {
            const QString path = roles.UniqueTempFile(lease ? QStringLiteral("Alj15a") : QStringLiteral("Alj15b"),
                                                      QStringLiteral(".dbf"));
            lease ? roles.CreateCap15ATable(path) : roles.CreateCap15BTable(path);
            return path;
        });
    }
    // The end date PER1 is stored as null and the second area as 0 in every contract; the contract
    // number is made from the identifier, so 3 gives "C3".
    void addContract(bool lease, int id, const QString& name, double given, int categ, const QVariant& rent = {})
    {
        QString cols = lease ? QStringLiteral("ID15A, NUME, NRCON, DATACON, PER0, PER1, SUPDATA, SUPPRIM, CATEG, BLOCF")
                             : QStringLiteral("ID15B, NUME, NRCON, DATACON, PER0, PER1, SUPDATA, SUPPRIM, CATEG, BLOCF");
        QVariantList p = {id, name, QStringLiteral("C%1").arg(id), QDate(2016, 3, 1), QDate(2016, 4, 1), QVariant(),
                          given, 0, categ, QStringLiteral("B7")};
        if (lease) {
            // Only leases have a rent. Its column and value are both added at the end, which keeps
            // the two lists in step.
            cols += QStringLiteral(", REDEVENTA");
            p << rent;
        }
        add(lease ? "Cap15A" : "Cap15B", cols, p);
    }
    // Only the first building of the record is filled: the second area and both second year values
    // stay 0, and the type and year may be left empty.
    void addBuilding(int rand, const QString& address, double area1, const QString& type1, int year1)
    {
        add("Cap11", QStringLiteral("RAND, ADRESA, ZONA, SUPRAF1, SUPRAF2, TIP1, ANULT1, ANULT2"),
            {rand, address, QStringLiteral("A"), area1, 0, type1, year1, 0});
    }
    QString buildings(QStringList& v)
    {
        sql::Query y;
        return Buildings(v, y, roles.DataDir, id(), roles,
                         [this] { return roles.UniqueTempFile(QStringLiteral("AljC11"), QStringLiteral(".xlsx")); });
    }

};

// A chapter without rows must still give as many values as it has slots, or the values of the
// chapters after it would move.
TEST_F(PageChapters, EmptyHouseholdPrintsDashesInEverySlot)
{
    const auto& lists = RecordChapters();
    ASSERT_EQ(lists.size(), 5u);
    // In kChapters the buildings are at 20, these three lists at 21 to 23, the leases at 24 and
    // the concessions at 25.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(lists[i].Caption, kChapters[21 + i].Caption);
        EXPECT_EQ(list(lists[i].Caption), QStringList(kChapters[21 + i].Count, d)) << lists[i].Caption;
    }
    for (bool lease : {true, false}) {
        QStringList v;
        EXPECT_TRUE(contracts(v, lease).isEmpty());
        EXPECT_EQ(v, QStringList(kChapters[lease ? 24 : 25].Count, d));
    }
    QStringList v;
    EXPECT_TRUE(buildings(v).isEmpty());
    EXPECT_EQ(v, QStringList(kChapters[20].Count, d));
    // The fillers append, so the list is emptied before the next one is tried.
    v.clear();
    sql::Query y;
    Mentions(v, y, roles.DataDir, id());
    EXPECT_EQ(v, QStringList{d});
    // No annex was needed, so none of the calls may have left a file.
    EXPECT_TRUE(QDir(roles.TempDir).entryList(QDir::Files).isEmpty());
}

TEST_F(PageChapters, CertificatesNoticesAndOffers)
{
    // Prints as nothing, unlike d: an empty value within a group that is present, where the dash
    // marks a group that is absent.
    const QString e;
    // The second record is entered first, so that the order on the page must come from ID12.
    add("Cap12", QStringLiteral("ID12, AVIZNR, AVIZDATA, PROD1, PROD2, PROD3, PROD4, ATESTNR, CARSERIA, CARNR"),
        {2, QStringLiteral("A2"), QDate(2017, 5, 6), QStringLiteral("mere"), QStringLiteral("pere"),
         QStringLiteral("prune"), QStringLiteral("nuci"), QStringLiteral("   "), QString(), QStringLiteral("77")});
    add("Cap12", QStringLiteral("ID12, AVIZNR, ATESTNR, ATESTDATA, CARSERIA, CARNR, CARDATA"),
        {1, QStringLiteral("A1"), QStringLiteral(" T9 "), QDate(2017, 1, 2), QStringLiteral("CJ"), QString(),
         QDate(2017, 2, 3)});
    const QStringList c12 = list("Cap.12...");
    // Eleven slots a record: notice number and date, four products, then number and date of the
    // certificate, then series, number and date of the card. The blanks around T9 are trimmed.
    EXPECT_EQ(c12.mid(0, 11), (QStringList{"A1", e, e, e, e, e, "T9", "02.01.2017", "CJ", e, "03.02.2017"}));
    // The certificate number is only blanks, so it and its date print dashes. The card has no
    // series, so all three of its slots print dashes, even though its number 77 is stored.
    EXPECT_EQ(c12.mid(11, 11), (QStringList{"A2", "06.05.2017", "mere", "pere", "prune", "nuci", d, d, d, d, d}));
    // The chapter has 14 rows, so two records leave twelve rows of eleven dashes.
    EXPECT_EQ(c12.mid(22), QStringList(12 * 11, d));

    // Twenty records entered from last to first, more than the 14 rows of the page.
    for (int i = 20; i >= 1; --i)
        add("Cap13", QStringLiteral("ID13, NUMED, DATAD"), {i, QStringLiteral("D%1").arg(i), QDate(2016, 1, i)});
    const QStringList c13 = list("Cap.13...");
    // 14 rows of 8 slots.
    ASSERT_EQ(c13.size(), 112);
    for (int r = 0; r < 14; ++r)
        EXPECT_EQ(c13[8 * r], QStringLiteral("D%1").arg(r + 1));
    EXPECT_EQ(c13.mid(1, 7), (QStringList{"01.01.2016", e, e, e, e, e, e}));
    // This chapter has no annex: what follows the fourteenth record is left off the page.
    EXPECT_FALSE(c13.contains(QStringLiteral("D15")));

    add("Cap14", QStringLiteral("ID14, NRO, SUPRAF, NRAVIZ, DATAAVIZ, NRADEV, DATAADEV, NUMEC, PRET"),
        {1, QStringLiteral("O1"), 1.5, QString(), QDate(2017, 1, 1), QStringLiteral("AD"), QDate(2017, 3, 4),
         QStringLiteral("Ion \"Mic\""), 2500.50});
    add("Cap14", QStringLiteral("ID14, NRO, SUPRAF, NRAVIZ, PRET"), {2, QStringLiteral("O2"), 0.25, QStringLiteral("N1"), 1500});
    add("Cap14", QStringLiteral("ID14, NRO"), {3, QStringLiteral("O3")});
    const QStringList c14 = list("Cap.14...");
    // The date of a notice without a number prints a dash even when one is stored, as here
    // 01.01.2017. Areas always have four decimals, while the price drops its trailing zero, so
    // 2500.50 gives 2500.5.
    EXPECT_EQ(c14.mid(0, 10), (QStringList{"O1", e, "1.5000", e, e, d, "AD", "04.03.2017", "Ion \"Mic\"", "2500.5"}));
    // The other way round: the notice N1 has a number but no date, so its date slot is empty and
    // not a dash.
    EXPECT_EQ(c14.mid(10, 10), (QStringList{"O2", e, "0.2500", e, "N1", e, e, d, e, "1500"}));
    // An area that was never entered prints as 0.0000, an absent price as nothing.
    EXPECT_EQ(c14.mid(20, 10), (QStringList{"O3", e, "0.0000", e, e, d, e, d, e, e}));

    // Pieces joined exactly as read, "~" a blank; markup characters cannot escape.
    add("Cap16", QStringLiteral("RAND, OBS"), {2, QStringLiteral("mai</w:t>")});
    add("Cap16", QStringLiteral("RAND, OBS"), {1, QStringLiteral("unu~doi ~trei")});
    QStringList v;
    sql::Query y;
    Mentions(v, y, roles.DataDir, id());
    // RAND decides the order, so "unu" comes first. The blank and the "~" before "trei" give two
    // blanks, and nothing is put between the rows, hence "treimai". The value goes into the
    // document's XML, where an unescaped tag would end the text.
    EXPECT_EQ(v, QStringList{QStringLiteral("unu doi  treimai&lt;/w:t&gt;")});
}

TEST_F(PageChapters, ContractsWithoutAnAnnexTableAreCounted)
{
    for (int i = 1; i <= 17; ++i)
        addContract(true, i, QStringLiteral("A%1").arg(i), 1, 1, QVariant());
    QStringList v;
    sql::Query x, y;
    // Starts at -1, so a count that is never written cannot pass for a result.
    int leftOut = -1;
    // The callback returns an empty path, as when the annex table cannot be made. The page is
    // still filled with 14 contracts, and the other 3 of the 17 are counted instead of being
    // dropped in silence.
    EXPECT_TRUE(Contracts(v, x, y, roles.DataDir, id(), true, [] { return QString(); }, &leftOut).isEmpty());
    EXPECT_EQ(v.size(), 126);
    EXPECT_EQ(leftOut, 3);
}

TEST_F(PageChapters, ContractsPastTheFourteenthGoToTheAnnexTable)
{
    // 14 leases just fill the page and 15 are the first to need an annex. Concessions never pass
    // 14 here, so their annex must stay empty even when the leases have one.
    const struct { int leases, concessions, leaseAnnex, concessionAnnex; } cases[] = {
        {14, 0, 0, 0}, {15, 1, 1, 0}, {20, 3, 6, 0},
    };
    for (const auto& c : cases) {
        // The cases share one household, so the contracts of the previous case are removed.
        db().exec(QStringLiteral("DELETE FROM ") + table("Cap15A") + QStringLiteral(" WHERE IDID=?"), {idid});
        db().exec(QStringLiteral("DELETE FROM ") + table("Cap15B") + QStringLiteral(" WHERE IDID=?"), {idid});
        // Entered out of identifier order: the page follows the identifiers.
        for (int i = c.leases; i >= 1; --i)
            addContract(true, i, i == 16 ? QStringLiteral("Pop \"Ion\" d'Arc") : QStringLiteral("A%1").arg(i),
                        i == 1 ? 1.25 : 2, i == 2 ? 12 : 1, i == 1 ? QVariant(300.0) : i == 16 ? QVariant(12.5) : QVariant());
        for (int i = 1; i <= c.concessions; ++i)
            addContract(false, i, QStringLiteral("B%1").arg(i), 3, 3);
        QStringList a, b;
        const QString leaseAnnex = contracts(a, true), concessionAnnex = contracts(b, false);
        // 14 rows of 9 slots for leases; concessions have no rent slot, so 14 rows of 8.
        ASSERT_EQ(a.size(), 126);
        ASSERT_EQ(b.size(), 112);
        // The fifth slot is the end date, which is null. The area has four decimals and the rent
        // none, as 300.0 is whole.
        EXPECT_EQ(a.mid(0, 9), (QStringList{"A1", "C1", "01.03.2016", "01.04.2016", "", "1.2500", "Teren arabil", "B7", "300"}));
        // Category 12 has no name to print, so its slot is empty; the contract itself is kept, and
        // its absent rent prints as nothing.
        EXPECT_EQ(a.mid(9, 9), (QStringList{"A2", "C2", "01.03.2016", "01.04.2016", "", "2.0000", "", "B7", ""}));
        EXPECT_EQ(a[13 * 9], QStringLiteral("A14"));
        // The rows after the last concession are dashes: 3 concessions use 24 slots and leave 88.
        EXPECT_EQ(b.mid(8 * c.concessions), QStringList(8 * (14 - c.concessions), d));
        EXPECT_TRUE(concessionAnnex.isEmpty());
        EXPECT_EQ(leaseAnnex.isEmpty(), c.leaseAnnex == 0);
        if (leaseAnnex.isEmpty())
            continue;
        const auto rows = db().select(QStringLiteral("SELECT NRC, NUME, SUPRAF, CATEGS, REDEVENTA, DATACON, PER1 FROM ") +
                                      sql::quotedTable(leaseAnnex) + QStringLiteral(" ORDER BY NRC"));
        ASSERT_EQ(int(rows.size()), c.leaseAnnex);
        // The annex numbers its rows from where the page stops, so the first is 15.
        for (int i = 0; i < c.leaseAnnex; ++i)
            EXPECT_EQ(rows[size_t(i)][0].toInt(), 15 + i);
        EXPECT_DOUBLE_EQ(rows[0][2].toDouble(), 2);
        EXPECT_EQ(rows[0][3].toString(), QStringLiteral("Teren arabil"));
        EXPECT_TRUE(rows[0][4].isNull());   // no rent: an empty cell
        EXPECT_EQ(rows[0][5].toString(), QStringLiteral("2016-03-01"));
        EXPECT_TRUE(rows[0][6].isNull());
        // Contract 16 is the second annex row and exists only in the case of 20 leases; its name
        // holds both kinds of quotes, which must reach the annex table unchanged.
        if (c.leaseAnnex > 1) {
            EXPECT_EQ(rows[1][1].toString(), QStringLiteral("Pop \"Ion\" d'Arc"));
            EXPECT_DOUBLE_EQ(rows[1][4].toDouble(), 12.5);
        }
    }
}

TEST_F(PageChapters, BuildingsInRandOrderWithTheAnnexFromTheEighth)
{
    const QString python = testsupport::debianPython();
    ASSERT_FALSE(python.isEmpty());
    // Printed for an area or a year that is not filled; an unfilled type prints nothing at all.
    const QString b = QStringLiteral(" ");
    // Seven buildings fill the page, eight are the first to need the annex, and ten show that its
    // rows follow one another.
    for (int count : {7, 8, 10}) {
        db().exec(QStringLiteral("DELETE FROM ") + table("Cap11") + QStringLiteral(" WHERE IDID=?"), {idid});
        // Entered last first.
        for (int k = count; k >= 1; --k)
            addBuilding(3 * k - 2, QStringLiteral("Str. %1").arg(k), k == 1 ? 85.5 : k == 2 ? 120 : 12.25,
                        k == 1 ? QStringLiteral("CLOCLO") : QString(), k == 1 ? 1990 : 0);
        QStringList v;
        const QString annex = buildings(v);
        // Seven buildings of 17 slots.
        ASSERT_EQ(v.size(), 119);
        // Address and zone, then five areas, five types and five years, of which only the first in
        // each group is filled.
        EXPECT_EQ(v.mid(0, 17), (QStringList{"Str. 1", "A", "85.5", b, b, b, b, "CLOCLO", "", "", "", "",
                                             "1990", b, b, b, b}));
        EXPECT_EQ(v[17 + 2], QStringLiteral("120"));
        EXPECT_EQ(v[17 * 6], QStringLiteral("Str. 7"));
        EXPECT_EQ(v[17 * 6 + 2], QStringLiteral("12.25"));
        EXPECT_EQ(annex.isEmpty(), count == 7) << count;
        if (annex.isEmpty())
            continue;
        QByteArray out, err;
        // Prints the sheet's title, the cells A2 and A3 and its last row on one line, then nine
        // columns of each row from the eighth on, where the buildings begin.
        ASSERT_EQ(testsupport::run(python, {QStringLiteral("-c"), QStringLiteral(
            "import openpyxl,sys\n"
            "ws=openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
            "print(ws.title, ws['A2'].value, ws['A3'].value, ws.max_row)\n"
            "for r in range(8, ws.max_row + 1):\n"
            "    print('|'.join('' if c.value is None else str(c.value) for c in ws[r][:9]))\n"), annex},
            &out, &err), 0) << err.constData();
        // Each building takes three rows after the seventh, so 8 buildings end at row 10 and 10
        // buildings at row 16. A3 still shows "#Descriere", because the household's description is
        // filled in by the dialog and not by Buildings.
        QStringList wanted = {QStringLiteral("Alonja_Cap.11 Alonja la Cap.XI - Constructii existente pe raza localitatii "
                                             "#Descriere %1").arg(7 + 3 * (count - 7))};
        for (int k = 8; k <= count; ++k) {
            // Buildings were entered with RAND 1, 4, 7 and so on, since each one uses three
            // numbers: one for the area, one for the type and one for the year. The eighth has 22,
            // 23 and 24.
            const int rand = 3 * k - 2;
            wanted << QStringLiteral("Str. %1|A|Suprafata construita desfasurata -mp|%2|12.25|0|0|0|0").arg(k).arg(rand)
                   << QStringLiteral("||Tipul cladirii|%1|||||").arg(rand + 1)
                   << QStringLiteral("||Anul terminarii|%1|0|0|0|0|0").arg(rand + 2);
        }
        EXPECT_EQ(QString::fromUtf8(out).trimmed(), wanted.join(QLatin1Char('\n'))) << count;
    }
}

TEST_F(PageChapters, WholePageTakesOneValuePerSlot)
{
    const QString python = testsupport::debianPython();
    ASSERT_FALSE(python.isEmpty());
    REQUIRE_READER(soffice, "soffice");
    // The models of the two contract annexes are put in the data folder before the page is made.
    for (const char* annex : {"Alonja15a", "Alonja15b"})
        ASSERT_TRUE(TForm1Routines::SaveResource(QLatin1String(annex), QStringLiteral("Model"),
                                                 roles.DataDir + QLatin1Char('/') + QLatin1String(annex) + QStringLiteral(".xlsx")));
    // The first household filled in every chapter, past the page where an annex takes the rest.
    for (int k = 1; k <= 9; ++k)
        addBuilding(3 * k - 2, QStringLiteral("Str. %1").arg(k), 50 + k, QStringLiteral("CLOCLO"), 2000 + k);
    // Two leases more than the page holds, while the single concession needs no annex.
    for (int i = 1; i <= 16; ++i)
        addContract(true, i, QStringLiteral("Arendas %1").arg(i), 1, 1, 100);
    addContract(false, 1, QStringLiteral("Concesionar 1"), 2, 2);
    // Fourteen records fill every row of these three chapters, so the last one proves that the
    // final row is printed.
    for (int i = 1; i <= 14; ++i) {
        add("Cap12", QStringLiteral("ID12, AVIZNR, AVIZDATA, PROD1, ATESTNR, ATESTDATA, CARSERIA, CARNR, CARDATA"),
            {i, QStringLiteral("AV%1").arg(i), QDate(2017, 1, 2), QStringLiteral("mere"), QStringLiteral("AT%1").arg(i),
             QDate(2017, 1, 3), QStringLiteral("CJ"), QStringLiteral("N%1").arg(i), QDate(2017, 1, 4)});
        add("Cap13", QStringLiteral("ID13, NUMED, DATAD, NUMES"), {i, QStringLiteral("Defunct %1").arg(i), QDate(2016, 2, 1),
                                                              QStringLiteral("Urmas %1").arg(i)});
        add("Cap14", QStringLiteral("ID14, NRO, DATAO, SUPRAF, NUMEC, PRET"),
            {i, QStringLiteral("OF%1").arg(i), QDate(2018, 5, 6), 0.5, QStringLiteral("Cumparator %1").arg(i), 999.9});
    }
    add("Cap16", QStringLiteral("RAND, OBS"), {1, QStringLiteral("Mentiune~speciala")});
    // The second household has nothing in any chapter.
    const qlonglong empty = db().scalar(QStringLiteral("SELECT MAX(IDID) FROM ") + table("Identificare")).toLongLong();
    // Emptying the household filled above would make the test meaningless.
    ASSERT_NE(empty, idid);
    QStringList files = {QStringLiteral("Cap1"), QStringLiteral("Cap2a"), QStringLiteral("Cap2b")};
    // The yearly tables are taken from the program's own list, so a chapter added there is emptied
    // here as well.
    for (const YearlyChapter& c : YearlyChapters())
        files << QLatin1String(c.File);
    for (const char* t : {"Cap11", "Cap12", "Cap13", "Cap14", "Cap15A", "Cap15B", "Cap16"})
        files << QLatin1String(t);
    for (const QString& f : files)
        db().exec(QStringLiteral("DELETE FROM ") +
                      sql::quotedTable(dataDir() + QLatin1Char('/') + f + QStringLiteral(".dbf")) +
                      QStringLiteral(" WHERE IDID=?"), {empty});

    // The same checks run on a page with nothing in its chapters and on a full one, as both must
    // give the same number of values.
    for (const qlonglong household : {empty, idid}) {
        const auto hh = db().select(QStringLiteral("SELECT V.LOCALIT, V.TIPRA, V.VOLUM, I.POZ FROM ") + table("Identificare") +
                                    QStringLiteral(" I, ") + table("Volume") +
                                    QStringLiteral(" V WHERE I.IDVOL=V.IDVOL AND I.IDID=?"), {household});
        ASSERT_EQ(hh.size(), 1u);
        RecordingShell sh;
        shell::setCurrent(&sh);
        // A fixed moment within the listed year, so the result does not depend on the day the test
        // runs.
        roles.Clock = [] { return QDateTime(QDate(2019, 9, 15), QTime(10, 0)); };
        TSelRAL dialog(roles);
        dialog.Year = QStringLiteral("2019");
        dialog.Log = &roles;
        dialog.ListPosition(hh[0][0].toString().trimmed(), QString::number(hh[0][1].toLongLong()),
                            QString::number(hh[0][2].toLongLong()), QString::number(hh[0][3].toLongLong()));
        // Chapters add their values one after another, so one too many or too few would push all
        // the later ones into wrong slots.
        EXPECT_EQ(dialog.PageValueCount, kSlotCount);
        ASSERT_FALSE(sh.opened.isEmpty());
        // The annexes are opened before the page, which therefore comes last.
        const QString page = sh.opened.last();
        ASSERT_TRUE(page.endsWith(QStringLiteral(".docx")));
        const QByteArray body = testsupport::docxBody(page);
        EXPECT_GT(body.size(), 100000) << household;
        EXPECT_FALSE(body.contains('#')) << household;
        const QString text = dir->file(QStringLiteral("text"));
        QByteArray err;
        // The page is converted to plain text, so the words are looked for as a reader sees them
        // and not among the markup.
        ASSERT_EQ(testsupport::libreOfficeConvert(soffice, page, QStringLiteral("txt:Text"), text, &err), 0) << err.constData();
        const QString words = QString::fromUtf8(
            testsupport::readFile(text + QLatin1Char('/') + QFileInfo(page).completeBaseName() + QStringLiteral(".txt")));
        EXPECT_TRUE(words.contains(QStringLiteral("Capitolul XVI: Mentiuni")));
        if (household == empty) {
            EXPECT_EQ(sh.opened.size(), 1);   // no annex
            // The recorder ends with this pass of the loop, so the shell is cleared on this way
            // out too.
            shell::setCurrent(nullptr);
            continue;
        }
        // The last entry that fits in each chapter, and the mention with its "~" turned into a
        // blank.
        for (const QString& wanted : {QStringLiteral("Str. 7"), QStringLiteral("AV14"), QStringLiteral("Defunct 14"),
                                      QStringLiteral("Cumparator 14"), QStringLiteral("999.9"), QStringLiteral("Arendas 14"),
                                      QStringLiteral("Concesionar 1"), QStringLiteral("Mentiune speciala")})
            EXPECT_TRUE(words.contains(wanted)) << wanted.toStdString();
        // The first building and the first lease that belong to an annex must not be on the page
        // as well.
        for (const QString& absent : {QStringLiteral("Str. 8"), QStringLiteral("Arendas 15")})
            EXPECT_FALSE(words.contains(absent)) << absent.toStdString();
        ASSERT_EQ(testsupport::libreOfficeConvert(soffice, page, QStringLiteral("pdf"), testsupport::outputDir(), &err), 0)
            << err.constData();
        const QString review = testsupport::outputDir() + QStringLiteral("/register_page_whole.pdf");
        // QFile::rename does not replace an existing file, so the result of an earlier run is
        // removed first.
        QFile::remove(review);
        ASSERT_TRUE(QFile::rename(testsupport::outputDir() + QLatin1Char('/') + QFileInfo(page).completeBaseName() +
                                      QStringLiteral(".pdf"), review));
        // Shown: the lease annex and the building annex, each with the household's description.
        ASSERT_EQ(sh.opened.size(), 3) << sh.opened.join(QLatin1Char(' ')).toStdString();
        QByteArray out;
        ASSERT_EQ(testsupport::run(python, {QStringLiteral("-c"), QStringLiteral(
            "import openpyxl,sys\n"
            "for f in sys.argv[1:]:\n"
            "    ws=openpyxl.load_workbook(f).worksheets[0]\n"
            "    print(ws.title, '|', ws['A3'].value, '|', ws.max_row)\n"), sh.opened[0], sh.opened[1]}, &out, &err), 0)
            << err.constData();
        // Here the dialog has filled A3, with the same village, type, volume and position by which
        // the page was asked for.
        const QString description = QStringLiteral("localitatea : %1, tip %2, vol.%3, poz.%4, anul 2019")
                                        .arg(hh[0][0].toString().trimmed(), QString::number(hh[0][1].toLongLong()),
                                             QString::number(hh[0][2].toLongLong()), QString::number(hh[0][3].toLongLong()));
        // Two leases and two buildings are past the page. The building annex ends at 7 + 3 * 2 =
        // 13, the lease annex at row 7.
        EXPECT_EQ(QString::fromUtf8(out).trimmed(),
                  QStringLiteral("Alonja_Cap.15a | %1 | 7\nAlonja_Cap.11 | %1 | 13").arg(description));
        // Printed: the annexes go to the printer, the building annex as its report.
        sh.opened.clear();
        // Printing uses the dialog that has just made the page, with the recorder emptied so that
        // only the print requests are counted.
        dialog.PrintPosition(true);
        shell::setCurrent(nullptr);
        ASSERT_EQ(sh.opened.size(), 3);
        // The building annex is printed from a report file in the program's folder, while the
        // workbook itself was what the user was shown.
        EXPECT_TRUE(sh.opened[1].startsWith(QStringLiteral("print ") + roles.ProgDir + QStringLiteral("/Rap"))) << sh.opened[1].toStdString();
        EXPECT_TRUE(sh.opened[1].endsWith(QStringLiteral(".xlsx")));
        EXPECT_TRUE(sh.opened[2].startsWith(QStringLiteral("print ")));
    }
}

TEST_F(PageChapters, AnnexesPrintReadably)
{
    REQUIRE_READER(soffice, "soffice");
    REQUIRE_READER(pdftotext, "pdftotext");
    for (const char* annex : {"Alonja", "Alonja15a", "Alonja15b"})
        ASSERT_TRUE(TForm1Routines::SaveResource(QLatin1String(annex), QStringLiteral("Model"),
                                                 roles.DataDir + QLatin1Char('/') + QLatin1String(annex) + QStringLiteral(".xlsx")));
    // Enough of each for annexes of two pages, with the widest texts the register holds.
    db().exec(QStringLiteral("DELETE FROM ") + table("Cap2b") + QStringLiteral(" WHERE IDID=?"), {idid});
    // The years run through 2015, 2016 and 2017. The numbers are padded with zeros to full width,
    // so "T" with 15 digits makes 16 characters, to try the columns with their longest contents.
    for (int i = 1; i <= 70; ++i)
        add("Cap2b", QStringLiteral("ANUL, RAND, TARLA, NRTARLA, NRPARC, NRCAD, CATEG, BLOCF, SUPIN, SUPEX, ACT, NRACT, "
                                    "DATAELIB, TITULARI"),
            {2015 + i % 3, i, QStringLiteral("TARLA LUNGA DE LANGA PADURE %1").arg(i), QStringLiteral("T%1").arg(i, 15, 10, QLatin1Char('0')),
             QStringLiteral("P%1").arg(i, 31, 10, QLatin1Char('0')), QStringLiteral("CAD-%1").arg(i, 26, 10, QLatin1Char('0')),
             1 + i % 9, QStringLiteral("B%1").arg(i, 19, 10, QLatin1Char('0')), 12345.67 * i, 1000.5,
             QStringLiteral("Titlu de proprietate"), QStringLiteral("TP%1").arg(i), QDate(2001, 2, 3),
             QStringLiteral("POPESCU ION; POPESCU MARIA-ELENA; IONESCU VASILE;")});
    // 33 of the 40 buildings go to the annex, three rows each.
    for (int k = 1; k <= 40; ++k)
        addBuilding(3 * k - 2, QStringLiteral("Strada Mihail Kogalniceanu nr. %1").arg(k), 50.25 * k,
                    QStringLiteral("CLOCLO"), 1950 + k);
    // 36 of each kind are past the page. The category 1 + i % 9 goes through 1 to 9, so each name
    // is printed.
    for (int i = 1; i <= 50; ++i) {
        addContract(true, i, QStringLiteral("SOCIETATEA AGRICOLA DEALUL MARE SRL %1").arg(i), 1.2345 * i, 1 + i % 9,
                    1234.5 * i);
        addContract(false, i, QStringLiteral("ASOCIATIA CRESCATORILOR DE ANIMALE %1").arg(i), 2.5 * i, 1 + i % 9);
    }
    const auto hh = db().select(QStringLiteral("SELECT V.LOCALIT, V.TIPRA, V.VOLUM, I.POZ FROM ") + table("Identificare") +
                                QStringLiteral(" I, ") + table("Volume") +
                                QStringLiteral(" V WHERE I.IDVOL=V.IDVOL AND I.IDID=?"), {idid});
    ASSERT_EQ(hh.size(), 1u);
    RecordingShell sh;
    shell::setCurrent(&sh);
    TSelRAL dialog(roles);
    // The last of the three years given to the Cap2b rows.
    dialog.Year = QStringLiteral("2017");
    dialog.ListPosition(hh[0][0].toString().trimmed(), QString::number(hh[0][1].toLongLong()),
                        QString::number(hh[0][2].toLongLong()), QString::number(hh[0][3].toLongLong()));
    shell::setCurrent(nullptr);
    QStringList books;
    // The page itself is a .docx and is left out; only the annex workbooks are checked.
    for (const QString& f : sh.opened)
        if (f.endsWith(QStringLiteral(".xlsx")))
            books << f;
    // One each for the Cap2b rows, the buildings, the leases and the concessions.
    ASSERT_EQ(books.size(), 4) << sh.opened.join(QLatin1Char(' ')).toStdString();
    QByteArray report;
    // The report is printed with a failure, so it tells what could not be read in which annex.
    EXPECT_EQ(testsupport::checkPrinted(soffice, books, dir->file(QStringLiteral("annexes")), &report), 0)
        << report.constData();
}

} // namespace
