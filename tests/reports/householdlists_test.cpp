// The household lists, the street index and the period dialog, on a generated register with a
// few households edited into the edge cases; every list is compared with an independent
// selection from the tables (python3-dbfread) read back with python3-openpyxl.
#include "bench/gen/generator.h"
#include "platform/ui/windowsui.h"
#include "common/shared_register.h"
#include "app/shell/mainwindow.h"
#include "core/routines.h"
#include "platform/sql/sql.h"
#include "platform/workbook/workbook.h"
#include "reports/birthdateinterval.h"
#include "reports/populationlist.h"
#include "platform/ui/balloon.h"

#include "common/test_support.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QPushButton>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include <memory>

using testsupport::TempDir;

namespace {

class Session : public TForm1Routines {};

// Each test edits a few rows through setMember and setHousehold, runs a report of lists, then
// looks at the workbook in two ways: check() hands it and the tables to an outside script, and
// written() opens it for checks of single cells. The edits are not undone, so a test should set
// the rows it depends on.
class HouseholdLists : public testsupport::SharedRegister<HouseholdLists> {
public:
    static constexpr int kHouseholds = 120, kSeed = 35;

protected:
    void SetUp() override
    {
        session.DataDir = dir->file(QStringLiteral("data"));
        session.ProgDir = dir->path();
        session.TempDir = dir->file(QStringLiteral("Temp/TmpRA"));
        session.Identity.Commune = QStringLiteral("COMUNA TEST");
        QDir().mkpath(session.TempDir);
        lists = std::make_unique<TEviPop>(session);
        lists->Year = QStringLiteral("2017");
        lists->OpenReport = false;
    }

    QString data(const char* name) const
    {
        return sql::quotedTable(session.DataDir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".dbf"));
    }
    void exec(const QString& text, const QVariantList& params = {})
    {
        sql::Database::instance().exec(text, params);
    }
    // Living households of a register type, in volume and position order.
    QList<qlonglong> households(int type)
    {
        QList<qlonglong> out;
        // ANULAT<>'DA' keeps the empty mark as well as 'NU'. The fixed order matters: tests treat
        // h[0] as the first household of the list and h[2] and h[3] as neighbours.
        for (const sql::Row& r : sql::Database::instance().select(
                 QStringLiteral("SELECT I.IDID FROM ") + data("Identificare") + QStringLiteral(" I JOIN ") + data("Volume") +
                     QStringLiteral(" V ON I.IDVOL=V.IDVOL WHERE V.TIPRA=? AND I.ANULAT<>? ORDER BY V.LOCALIT, V.VOLUM, I.POZ"),
                 {type, QStringLiteral("DA")}))
            out << r.at(0).toLongLong();
        return out;
    }
    // Changes the household's first member of 2017, the one with the lowest RAND. A household
    // without members that year has no lowest RAND, and nothing is updated. idid is passed twice,
    // once for the outer condition and once for the subquery; column is pasted into the SQL, so it
    // must be a plain column name.
    void setMember(qlonglong idid, const QString& column, const QVariant& value)
    {
        exec(QStringLiteral("UPDATE ") + data("Cap1") + QStringLiteral(" SET ") + column +
                 QStringLiteral("=? WHERE IDID=? AND ANUL=2017 AND RAND=(SELECT MIN(RAND) FROM ") + data("Cap1") +
                 QStringLiteral(" WHERE IDID=? AND ANUL=2017)"),
             {value, idid, idid});
    }
    void setHousehold(qlonglong idid, const QString& column, const QVariant& value)
    {
        exec(QStringLiteral("UPDATE ") + data("Identificare") + QStringLiteral(" SET ") + column + QStringLiteral("=? WHERE IDID=?"),
             {value, idid});
    }
    // The independent reader's verdict on the list just written.
    QString check(const char* kind, const QStringList& more = {})
    {
        // Errors are appended to the normal output, so a script that breaks off leaves its message
        // in the result, and the test that expects a leading "OK " prints it.
        QByteArray out, err;
        testsupport::run(testsupport::debianPython(),
                         QStringList{QStringLiteral(TEST_SOURCE_DIR "/reports/check_lists.py"), QLatin1String(kind),
                                     lists->OutputFile, session.DataDir, QStringLiteral("2017")} + more,
                         &out, &err, 120000);
        return QString::fromUtf8(out + err).trimmed();
    }
    // Reopens the file at each call and drops the workbook opened before, so a reference from an
    // earlier call is dead once written() is called again.
    wb::Workbook& written()
    {
        book = std::make_unique<wb::Workbook>();
        book->open(lists->OutputFile);
        return *book;
    }

    Session session;
    std::unique_ptr<TEviPop> lists;
    std::unique_ptr<wb::Workbook> book;
};

// The argument appears twice in the expansion. The second is evaluated only on failure, when the
// message is built, so a failed check() runs the reader once more.
#define EXPECT_OK(result) EXPECT_TRUE((result).startsWith(QStringLiteral("OK "))) << (result).toStdString()

TEST_F(HouseholdLists, CompositionNamesRollsRelationsAndHolderRuns)
{
    const QList<qlonglong> h = households(1);
    ASSERT_GE(h.size(), 4);
    // h[0] and h[1] get the same name and differ in the initial: without one it must come out as
    // POP ION, with V as POP V. ION, so no stray point is left.
    setMember(h[0], QStringLiteral("NUME"), QStringLiteral("POP"));
    setMember(h[0], QStringLiteral("INIT"), QString());
    setMember(h[0], QStringLiteral("PRENUME"), QStringLiteral("ION"));
    setMember(h[1], QStringLiteral("NUME"), QStringLiteral("POP"));
    setMember(h[1], QStringLiteral("INIT"), QStringLiteral("V"));
    setMember(h[1], QStringLiteral("PRENUME"), QStringLiteral("ION"));
    setMember(h[1], QStringLiteral("COD"), QStringLiteral("7"));
    setMember(h[2], QStringLiteral("COD"), QStringLiteral("0"));
    // The roll is written as a number. 345 fits, 12A does not, and the cell of h[0] in row 5, the
    // first row of data, has to stay empty.
    setHousehold(h[0], QStringLiteral("ROL"), QStringLiteral("12A"));
    setHousehold(h[1], QStringLiteral("ROL"), QStringLiteral("345"));
    // Two consecutive households under one holder's name.
    setHousehold(h[2], QStringLiteral("NUME1"), QStringLiteral("IONESCU MARIA"));
    setHousehold(h[3], QStringLiteral("NUME1"), QStringLiteral("IONESCU MARIA"));
    lists->HouseholdCompositionReport();
    ASSERT_FALSE(lists->OutputFile.isEmpty());
    EXPECT_OK(check("composition"));

    wb::Workbook& w = written();
    QStringList names;
    int ionescu = 0;
    // Counting the holder's name over the whole sheet shows that a run of households under one
    // name prints it once: h[2] and h[3] together give 1.
    for (int r = 5; r <= w.lastRow(); ++r) {
        names << w.cellText(r, 4);
        if (w.cellText(r, 2) == QLatin1String("IONESCU MARIA"))
            ++ionescu;
        if (w.cellText(r, 4) == QLatin1String("POP V. ION")) {
            EXPECT_EQ(w.cellText(r, 5), QString()) << "relation code 7";
        }
    }
    EXPECT_TRUE(names.contains(QStringLiteral("POP ION")));
    EXPECT_TRUE(names.contains(QStringLiteral("POP V. ION")));
    EXPECT_EQ(ionescu, 1);
    EXPECT_EQ(w.cellText(5, 1), QString()) << "roll 12A is no number";
}

TEST_F(HouseholdLists, FamilySizeCountsEveryMemberOfTheYear)
{
    // value(0) gives 0 if the list is empty, and the update then matches no row. The count at the
    // end makes sure there is a deceased member, without which the reader's agreement would prove
    // nothing about them.
    setMember(households(1).value(0), QStringLiteral("DECEDAT"), QStringLiteral("DA"));
    lists->FamilySizeReport();
    ASSERT_FALSE(lists->OutputFile.isEmpty());
    EXPECT_OK(check("familysize"));
    wb::Workbook& w = written();
    EXPECT_EQ(w.cellText(3, 1), QStringLiteral("anul 2017"));
    // A deceased member still counts: the reader counts every member row of the year.
    EXPECT_GT(sql::Database::instance()
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + data("Cap1") + QStringLiteral(" WHERE ANUL=2017 AND DECEDAT=?"),
                          {QStringLiteral("DA")})
                  .toInt(),
              0);
}

TEST_F(HouseholdLists, PersonsByAgeFollowThePeriodAndTheDeceasedChoice)
{
    const QList<qlonglong> h = households(1);
    ASSERT_GE(h.size(), 2);
    // 10 and 9 sort one way as numbers and the other way as text, so the order of the list shows
    // which comparison was used.
    setHousehold(h[0], QStringLiteral("ROL"), QStringLiteral("10"));
    setHousehold(h[1], QStringLiteral("ROL"), QStringLiteral("9"));
    // A template of earlier builds is never read.
    testsupport::writeFile(session.ProgDir + QStringLiteral("/ListaPers.xls"), "old template");
    for (bool deceased : {false, true}) {
        lists->PersonsByAgeReport(deceased, QDate(1950, 1, 1), QDate(2010, 12, 31));
        ASSERT_FALSE(lists->OutputFile.isEmpty());
        EXPECT_OK(check("byage", {QStringLiteral("1950-01-01"), QStringLiteral("2010-12-31"),
                                  QString::number(int(deceased))}));
    }
    EXPECT_TRUE(QFileInfo::exists(session.ProgDir + QStringLiteral("/ListaPers.xlsx")));
    EXPECT_EQ(written().cellText(3, 1), QStringLiteral("nascute in perioada 01.01.1950 - 31.12.2010"));
}

TEST_F(HouseholdLists, StreetListsGroupOneStreetWhateverItsLetterCase)
{
    const QList<qlonglong> one = households(1), three = households(3), four = households(4);
    ASSERT_GE(one.size(), 6);
    ASSERT_FALSE(three.isEmpty());
    ASSERT_FALSE(four.isEmpty());
    struct Address {
        qlonglong idid;
        const char* street;
        const char* number;
    } addresses[] = {
        {one[0], "Strada Mare", "12"}, {one[1], "STRADA MARE", "12A"}, {one[2], "strada mare", "7-9"},
        {one[3], "\xc5\x9f" "tefan", "3"}, {one[4], "\xc5\x9e" "TEFAN", "fara numar"}, {one[5], "Ulita Impara", "5"},
    };
    // One street is spelt in three letter cases, and another begins with a letter outside ASCII,
    // once small and once capital, so folding only A to Z would split it in two.
    for (const Address& a : addresses) {
        setHousehold(a.idid, QStringLiteral("STRADA1"), QString::fromUtf8(a.street));
        setHousehold(a.idid, QStringLiteral("NR1"), QString::fromUtf8(a.number));
    }
    setHousehold(three[0], QStringLiteral("STRADA3"), QStringLiteral("Ulita Treia"));
    setHousehold(three[0], QStringLiteral("NR3"), QStringLiteral("12 bis"));
    setHousehold(four[0], QStringLiteral("STRADA1"), QStringLiteral("Strada Tip Patru"));
    // The remainder keeps the index valid when there are just the six households asserted above;
    // with seven or more it picks one[6], which got no address in the loop.
    exec(QStringLiteral("UPDATE ") + data("Identificare") + QStringLiteral(" SET STRADA1=?, ANULAT=? WHERE IDID=?"),
         {QStringLiteral("Strada Anulata"), QStringLiteral("DA"), one[6 % one.size()]});

    // One locality's households have no street at all.
    const QString bare = sql::Database::instance()
                             .scalar(QStringLiteral("SELECT MAX(LOCALIT) FROM ") + data("Volume"))
                             .toString();
    // Comes after the addresses above, since it empties both street columns for every household of
    // the locality, whatever was set before.
    exec(QStringLiteral("UPDATE ") + data("Identificare") + QStringLiteral(" SET STRADA1=?, STRADA3=? WHERE IDVOL IN (SELECT IDVOL FROM ") +
             data("Volume") + QStringLiteral(" WHERE LOCALIT=?)"),
         {QString(), QString(), bare});

    lists->StreetIndexByHousehold();
    ASSERT_FALSE(lists->OutputFile.isEmpty());
    EXPECT_OK(check("households"));
    EXPECT_EQ(written().cellText(1, 2), QStringLiteral("COMUNA TEST"));

    lists->StreetIndexByStreet();
    EXPECT_OK(check("streets"));
    {
        wb::Workbook& w = written();
        QStringList bareStreets;
        // Data starts at row 6. Households without a street must be gathered in one row with an
        // empty name, so the list holds exactly one empty string: no row at all, or two, would
        // fail.
        for (int r = 6; r <= w.lastRow(); ++r)
            if (w.cellText(r, 2) == bare.toUpper())
                bareStreets << w.cellText(r, 3);
        EXPECT_EQ(bareStreets, QStringList{QString()});
    }
    // LibreOffice's sum of the dwellings is the number of households listed.
    REQUIRE_READER(soffice, "soffice");
    const QString out = dir->file(QStringLiteral("lo"));
    QDir().mkpath(out);
    QByteArray err;
    // OutputFile still names the list by street here; the odd and even list below replaces it, so
    // the conversion has to come first.
    ASSERT_EQ(testsupport::libreOfficeConvert(soffice, lists->OutputFile, QStringLiteral("csv"), out, &err), 0) << err.constData();
    const qlonglong listed = sql::Database::instance()
                                 .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + data("Identificare") + QStringLiteral(" I JOIN ") +
                                             data("Volume") + QStringLiteral(" V ON I.IDVOL=V.IDVOL WHERE V.TIPRA<4 AND I.ANULAT<>?"),
                                         {QStringLiteral("DA")})
                                 .toLongLong();
    QString total;
    // The total is the fourth field of its line. If the line is missing, total stays empty and
    // reads as 0, which differs from the count as long as any household is listed.
    for (const QByteArray& line : testsupport::readFile(out + u'/' + QFileInfo(lists->OutputFile).completeBaseName() + QStringLiteral(".csv")).split('\n'))
        if (line.contains("TOTAL LOCUINTE"))
            total = QString::fromUtf8(line.trimmed().split(',').value(3));
    EXPECT_EQ(total.toLongLong(), listed) << total.toStdString();
    lists->StreetIndexOddEven();
    EXPECT_OK(check("oddeven"));
    wb::Workbook& w = written();
    bool mare = false, impara = false;
    for (int r = 7; r <= w.lastRow(); ++r) {
        const QString street = w.cellText(r, 3);
        EXPECT_NE(street, QStringLiteral("STRADA TIP PATRU"));
        EXPECT_NE(street, QStringLiteral("STRADA ANULATA"));
        if (street == QLatin1String("STRADA MARE") && w.cellText(r, 2) == w.cellText(7, 2)) {
            // 12 and 12A both read as 12 and land in column 4, the even side; 7-9 reads as 79, an
            // odd number, and lands in column 7. A street split by letter case would have no row
            // with both.
            mare = w.cell(r, 4).toInt() == 12 && w.cell(r, 7).toInt() == 79;
        }
        if (street == QLatin1String("ULITA IMPARA") && w.cell(r, 6).toInt() == 5) {
            impara = true;
            EXPECT_EQ(w.cellText(r, 4), QString()) << "only odd numbers";
        }
    }
    EXPECT_TRUE(mare) << "12, 12A, 7-9 on one street whatever its case";
    EXPECT_TRUE(impara);
}

TEST(ListEntries, EveryListOfTheMenusIsWired)
{
    ConnectPopulationList();
    // The hooks are static members, so their addresses are plain pointers that one loop can
    // follow. Each is only tested for being set; none is called.
    for (const auto* hook : {&TForm3::OpenPopulationList, &TForm3::OpenPersonsByAge, &TForm3::RunFamilySize,
                             &TForm3::RunHouseholdComposition, &TForm3::RunStreetsByHousehold,
                             &TForm3::RunStreetsByStreet, &TForm3::RunStreetsOddEven})
        EXPECT_TRUE(bool(*hook));
}

TEST(HouseNumberValue, DigitsInOrder)
{
    // All digits are joined in order and the rest is dropped, so 7-9 becomes 79. Text without
    // digits gives 0. The last case would fit in qint64 and still has to give 0, so the limit lies
    // below the range of the return type.
    const struct {
        const char* text;
        qint64 value;
    } cases[] = {{"12", 12}, {"12A", 12}, {"12 bis", 12}, {"7-9", 79}, {"", 0}, {"fara", 0}, {"99999999999", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(TEviPop::HouseNumberValue(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(DataNSel, AcceptsTheSameDayRefusesOneDayBackAndEscReturnsFalse)
{
    Session session;
    TDataNSel d(session);
    const QDate today = QDate::currentDate();
    // 216 months are 18 years, so the period starts out as the last 18 years up to today.
    EXPECT_EQ(d.Data0->date(), today.addMonths(-216));
    EXPECT_EQ(d.Data1->date(), today);

    d.Data0->setDate(QDate(2000, 5, 10));
    d.Data1->setDate(QDate(2000, 5, 9));
    QString balloon;
    bool stayed = false;
    // Execute() does not return while the dialog is open, so the clicks are arranged beforehand
    // and run from inside it. The first click has the end one day before the start and must leave
    // the dialog open; the second has both on 10 May 2000 and closes it with true. The balloon's
    // text is copied before it is hidden.
    testsupport::whenShown(&d, std::function<void()>([&] {
                               d.ListButon->click();
                               balloon = ui::Hint1()->text();
                               stayed = d.isVisible();
                               ui::Hint1()->hide();
                               d.Data1->setDate(QDate(2000, 5, 10));
                               d.ListButon->click();
                           }));
    EXPECT_TRUE(d.Execute());
    EXPECT_EQ(balloon, QStringLiteral("Interval de timp incorect!"));
    EXPECT_TRUE(stayed);

    testsupport::whenShown(&d, std::function<void()>([&] {
                               QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                               QApplication::sendEvent(&d, &esc);
                           }));
    EXPECT_FALSE(d.Execute());
    // The choice stays for the next use.
    EXPECT_EQ(d.Data0->date(), QDate(2000, 5, 10));
}

} // namespace
