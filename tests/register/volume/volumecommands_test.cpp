// The volume and position commands without the window: deletions with their contracts,
// volume changes, positions added and moved, and the renumbering of a locality.
#include "register/household.h"
#include "register/volumecommands.h"

#include "register/volume/volume_fixture.h"
#include "platform/dbf/transaction.h"

#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using volfix::Register;

namespace {

// The year the commands work in. Households entered in 2019 come after it and are the hidden ones
// in the tests below.
constexpr qint64 kYear = 2017;

// A household made by the program's own creation (head rows and zero records of every
// year), with a row in each of the other tables it can own.
qint64 fullHousehold(Register& r, qint64 idvol, int poz, const QString& anulin = QStringLiteral("2014"))
{
    QString id;
    household::CreateHousehold(r.host, household::RegisterYears(), QString::number(idvol), QString::number(poz),
                               "0", "0", "NU", anulin, id);
    const qint64 idid = id.toLongLong();
    // The creation leaves some tables empty, so those get a bare row with just the identifier. A
    // deletion that forgets a table then leaves a row behind for the test to find.
    for (const QString& t : volumes::HouseholdTables())
        if (r.count(t, "IDID=?", {idid}) == 0)
            r.exec("INSERT INTO " + r.table(t) + " (IDID) VALUES (?)", {idid});
    return idid;
}

// One contract is two mirrored rows with the same ID15A: the lessor's row has the area in SUPDATA,
// the lessee's has it in SUPPRIM, and each names the other household in IDID2.
void lease(Register& r, qint64 id, qint64 lessor, qint64 lessee, double ha)
{
    for (bool lessorRow : {true, false})
        r.exec("INSERT INTO " + r.table("Cap15A")
                   + " (IDID, IDID2, ID15A, PER0, PER1, SUPDATA, SUPPRIM, CATEG) VALUES (?, ?, ?, ?, ?, ?, ?, 1)",
               {lessorRow ? lessor : lessee, lessorRow ? lessee : lessor, id, QDate(2015, 1, 1), QDate(2020, 1, 1),
                lessorRow ? ha : 0.0, lessorRow ? 0.0 : ha});
}

// The list follows the household identifiers, not the positions, so an entry's place tells which
// household it belongs to and its value tells where that household stands.
QList<qint64> positions(Register& r, qint64 idvol)
{
    QList<qint64> p;
    for (const auto& row : sql::Database::instance().select(
             "SELECT POZ FROM " + r.table("Identificare") + " WHERE IDVOL=? ORDER BY IDID", {idvol}))
        p << row.at(0).toLongLong();
    return p;
}

// Reads a single year, the one given to the deletion, since that is the year whose chapter is
// checked.
qint64 cap3(Register& r, qint64 idid, const char* column)
{
    return sql::Database::instance()
        .scalar(QStringLiteral("SELECT %1 FROM ").arg(QLatin1String(column)) + r.table("Cap3")
                    + " WHERE IDID=? AND ANUL=?",
                {idid, kYear})
        .toLongLong();
}

} // namespace

TEST(DeleteVolume, RemovesItsHouseholdsEverywhereButKeepsLogAndCertificateTypes)
{
    Register r;
    r.volume(1, "X", 1, 1);
    r.volume(2, "X", 1, 2);
    // The hidden household has to go with its volume although it is not listed in 2017; the one in
    // volume 2 has to stay.
    const qint64 a = fullHousehold(r, 1, 1), hidden = fullHousehold(r, 1, 2, "2019"), other = fullHousehold(r, 2, 1);
    r.exec("INSERT INTO " + r.table("Adeverinte") + " (IDADEV) VALUES (1)");
    const qint64 logBefore = r.count("Log");

    int steps = 0;
    volumes::DeleteVolume(r.host, 1, volumes::DeleteVolumeLogText("1", "X"), kYear, [&] { ++steps; });
    // The number of steps announced to the progress display equals the number reported.
    EXPECT_EQ(steps, volumes::DeleteVolumeSteps());
    for (const QString& t : volumes::HouseholdTables() + QStringList{"IDENTIFICARE"}) {
        EXPECT_EQ(r.count(t, "IDID IN (?, ?)", {a, hidden}), 0) << qPrintable(t);
        // This also proves that the table was filled at all; without it, a zero count for the
        // deleted households would mean little.
        EXPECT_GT(r.count(t, "IDID=?", {other}), 0) << qPrintable(t);
    }
    EXPECT_EQ(r.count("Volume"), 1);
    EXPECT_EQ(r.count("Adeverinte"), 1);
    EXPECT_EQ(r.count("Log"), logBefore + 1);
    // The newest entry has the highest IDLOG, so descending order brings it first.
    EXPECT_EQ(sql::Database::instance().scalar("SELECT ACTIUNE FROM " + r.table("Log") + " ORDER BY IDLOG DESC").toString(),
              "Stergere Volumul 1 loc.X");
}

TEST(DeleteVolume, FailureHalfWayLeavesEveryTableAsBefore)
{
    // The comparison with the hook's argument is case-sensitive, and the deletion reports these
    // names in capitals. A name that never matched would let the deletion go through and fail the
    // EXPECT_THROW.
    for (const char* step : {"Log", "CAP4A", "CAP16", "VOLUME", "IDENTIFICARE"}) {
        SCOPED_TRACE(step);
        Register r;
        r.volume(1, "X", 1, 1);
        fullHousehold(r, 1, 1);
        fullHousehold(r, 1, 2);
        const auto before = r.snapshot();
        household::BeforeStatement = [&](const QString& t) {
            if (t == QLatin1String(step)) throw sql::SqlError("disc plin");
        };
        EXPECT_THROW(volumes::DeleteVolume(r.host, 1, "Stergere Volumul 1 loc.X", kYear), sql::SqlError);
        household::BeforeStatement = nullptr;
        EXPECT_TRUE(r.snapshot() == before);
    }
}

TEST(DeletePosition, TakesTheContractsAwayFromThePartnersAndRecomputesTheirChapter3)
{
    Register r;
    r.volume(1, "X", 1, 1);
    const qint64 a = fullHousehold(r, 1, 1), b = fullHousehold(r, 1, 2), c = fullHousehold(r, 1, 3);
    // fullHousehold put a bare row into Cap15A for each household; they are removed so that the
    // three contracts are all the table holds.
    r.exec("DELETE FROM " + r.table("Cap15A"));
    lease(r, 7, a, b, 1.5);   // b receives from a
    lease(r, 8, c, b, 0.5);   // b receives from c
    lease(r, 9, b, a, 2.0);   // b gives to a
    // These are the figures before the deletion, at 10000 to the hectare: b receives 1.5 and 0.5,
    // together 20000, and gives 2.0, also 20000.
    r.exec("UPDATE " + r.table("Cap3") + " SET S3=20000, S10=20000, S2=20000, S9=20000 WHERE IDID=?", {b});

    const auto deleted = volumes::DeletePosition(r.host, a, 1, 1, false, "Stergere Pozitie 1 Vol.1 loc.X", kYear);
    EXPECT_TRUE(deleted.CertificateIds.size() == 1);
    // What b keeps is its row of contract 8 with c, in which a has no part.
    EXPECT_EQ(r.count("Cap15A", "IDID=?", {b}), 1);
    EXPECT_EQ(r.count("Cap15A", "ID15A IN (7, 9)"), 0);
    // With contracts 7 and 9 gone, b receives just the 0.5 from c, which is 5000, and gives
    // nothing, which is 0. S2 and S9 have to follow in the same way.
    EXPECT_EQ(cap3(r, b, "S3"), 5000);
    EXPECT_EQ(cap3(r, b, "S10"), 0);
    EXPECT_EQ(cap3(r, b, "S2"), 5000);
    EXPECT_EQ(cap3(r, b, "S9"), 0);
    EXPECT_EQ(positions(r, 1), (QList<qint64>{2, 3}));   // no shift asked
}

TEST(DeletePosition, ShiftMovesTheLaterPositionsUpAndAFailureChangesNothing)
{
    Register r;
    r.volume(1, "X", 1, 1);
    qint64 ids[5];
    // The fifth household is entered in 2019 and so is hidden in 2017, but it holds a position and
    // has to move with the others.
    for (int p = 1; p <= 5; ++p)
        ids[p - 1] = fullHousehold(r, 1, p, p == 5 ? "2019" : "2014");
    const auto before = r.snapshot();
    household::BeforeStatement = [](const QString& t) {
        // This spelling belongs to the shift; the deletion of the household's own row reports the
        // name in capitals. The failure therefore comes after rows have been deleted, and those
        // have to return.
        if (t == QLatin1String("Identificare")) throw sql::SqlError("disc plin");   // the shift
    };
    EXPECT_THROW(volumes::DeletePosition(r.host, ids[2], 1, 3, true, "x", kYear), sql::SqlError);
    household::BeforeStatement = nullptr;
    EXPECT_TRUE(r.snapshot() == before);

    // The same call again, now without the hook: the failed attempt has left nothing that stands
    // in its way.
    volumes::DeletePosition(r.host, ids[2], 1, 3, true, "x", kYear);
    // Position 3 is gone, 4 has become 3 and the hidden 5 has become 4.
    EXPECT_EQ(positions(r, 1), (QList<qint64>{1, 2, 3, 4}));
}

TEST(ModifyVolume, LogTextSirutaAndRenumberingOfTheVolume)
{
    Register r;
    r.volume(1, "X", 1, 2, 50, "111");
    r.volume(2, "Y", 1, 1, 50, "222");
    r.volume(3, "Y", 2, 1, 50, "222");
    r.household(10, 1, 7);
    r.household(11, 1, 2);
    // Entered in 2019, this household lies between the other two by position, so leaving it out of
    // the renumbering would change the result.
    r.exec("INSERT INTO " + r.table("Identificare") + " (IDID, IDVOL, POZ, ANULIN) VALUES (12, 1, 5, 2019)");

    volumes::VolumeChange c;
    c.IDVOL = 1;
    c.Localit = "Y";
    c.TipRA = "1";
    c.Volum = "3";
    c.NrFile = 50;
    EXPECT_EQ(volumes::ModifyVolumeLogText("2", "X", "1", c), "Modificare Volum 2 loc.X TIP 1 in Volum 3 / YTIP 1 pozitii 50");
    // Neither a code nor renumbering is asked for, so the codes and positions checked below have
    // to stay as they are.
    volumes::ModifyVolume(r.host, c, "l");
    // An empty code leaves every volume its own.
    EXPECT_EQ(sql::Database::instance().scalar("SELECT SIRUTA FROM " + r.table("Volume") + " WHERE IDVOL=1").toString(), "111");
    EXPECT_EQ(sql::Database::instance().scalar("SELECT VOLUM FROM " + r.table("Volume") + " WHERE IDVOL=1").toInt(), 3);
    EXPECT_EQ(positions(r, 1), (QList<qint64>{7, 2, 5}));

    c.Siruta = "333";
    c.Renumber = true;
    // Starts at -1, a value no count can have, so a callback that is not called would show.
    int counted = -1;
    volumes::ModifyVolume(r.host, c, "l", [&](int n) { counted = n; });
    EXPECT_EQ(counted, 3);
    // Volume 1 now lies in Y, which makes three volumes there, and all of them take the new code.
    EXPECT_EQ(r.count("Volume", "LOCALIT='Y' AND SIRUTA='333'"), 3);
    // By old position, household 11 comes first, then 12, then 10. Listed by identifier, 10, 11
    // and 12 therefore have 3, 1 and 2.
    EXPECT_EQ(positions(r, 1), (QList<qint64>{3, 1, 2}));   // old order 2, 5, 7, hidden one too
}

TEST(ModifyPosition, TheOldVolumeGoesOnlyWhenNoHouseholdIsLeftInIt)
{
    Register r;
    r.volume(1, "X", 1, 1);
    r.volume(2, "X", 1, 2);
    r.household(10, 1, 1);
    r.exec("INSERT INTO " + r.table("Identificare") + " (IDID, IDVOL, POZ, ANULIN) VALUES (11, 1, 2, 2019)");
    r.household(20, 2, 1);

    volumes::PositionChange c;
    c.IDID = 10;
    c.OldIDVOL = 1;
    c.IDVOL = 2;
    c.POZ = 1;
    c.ROL = "0";
    c.ANULAT = "NU";
    c.ANULIN = "2014";
    // Position 1 of volume 2 is taken by household 20; with this set, the newcomer pushes it down
    // instead of being refused.
    c.InsertHere = true;
    // The return value tells whether the old volume was removed. Household 11 is hidden but still
    // belongs to volume 1, so the volume remains.
    EXPECT_FALSE(volumes::ModifyPosition(r.host.DataDir, c));   // the hidden household stays
    EXPECT_EQ(r.count("Volume", "IDVOL=1"), 1);
    EXPECT_EQ(positions(r, 2), (QList<qint64>{1, 2}));         // 10 at 1, 20 moved to 2

    // The other fields of c stay as set above, including the old and new volume. Position 3 is
    // free, so nothing has to move.
    c.IDID = 11;
    c.POZ = 3;
    c.InsertHere = false;
    // Household 11 was the last one in volume 1, so the emptied volume is removed with this move.
    EXPECT_TRUE(volumes::ModifyPosition(r.host.DataDir, c));
    EXPECT_EQ(r.count("Volume", "IDVOL=1"), 0);
}

TEST(AddPosition, InsertingAtATakenPositionMovesTheLaterOnesHiddenOnesToo)
{
    Register r;
    r.volume(1, "X", 1, 1);
    r.household(10, 1, 1);
    r.household(11, 1, 2);
    r.exec("INSERT INTO " + r.table("Identificare") + " (IDID, IDVOL, POZ, ANULIN) VALUES (12, 1, 3, 2019)");
    QString id;
    volumes::AddPosition(r.host, household::RegisterYears(), 1, 2, true, "0", "0", "NU", "2017", id);
    // The other households were inserted with fixed identifiers, past the counter, so the new one
    // gets a lower number. The order of the list below depends on it.
    ASSERT_LT(id.toLongLong(), 10);   // listed first by identifier
    // The new household has position 2, household 10 keeps 1, and 11 and the hidden 12 move from 2
    // and 3 to 3 and 4.
    EXPECT_EQ(positions(r, 1), (QList<qint64>{2, 1, 3, 4}));
    // One record for each of the five register years.
    EXPECT_EQ(r.count("Cap4A", "IDID=?", {id.toLongLong()}), 5);
}

TEST(AssignPositions, FillsEachVolumeUpToItsCapacity)
{
    struct Case {
        int households;
        std::vector<qint64> capacities;
        std::vector<int> perVolume;
        // The number of the last volume that received a household. With 90 households and three
        // volumes of 50, the first takes 50, the second 40 and the third none, so it is 2.
        qint64 lastVolum;
    };
    const Case cases[] = {
        {90, {50, 50, 50}, {50, 40}, 2},
        {40, {50, 50}, {40}, 1},
        {100, {50, 50}, {50, 50}, 2},
        {4, {50}, {4}, 1},
    };
    for (const Case& c : cases) {
        QList<qint64> ids;
        for (int i = 0; i < c.households; ++i)
            ids << 1000 + i;
        std::vector<volumes::Volume> vols;
        // Volume number n gets the identifier 10 times n, from which the check below works out the
        // volume's index again.
        for (size_t k = 0; k < c.capacities.size(); ++k)
            vols.push_back({qint64(k + 1) * 10, qint64(k + 1), c.capacities[k]});
        const volumes::Layout l = volumes::AssignPositions(ids, vols);
        ASSERT_EQ(l.Places.size(), size_t(c.households));
        EXPECT_EQ(l.LastVolum, c.lastVolum);
        std::vector<int> per;
        for (size_t i = 0; i < l.Places.size(); ++i) {
            EXPECT_EQ(l.Places[i].IDID, ids.at(int(i)));
            const size_t v = size_t(l.Places[i].IDVOL / 10 - 1);
            if (per.size() <= v) per.resize(v + 1, 0);
            // Positions have to start at 1 in each volume and rise by one, in the order in which
            // the households were given.
            EXPECT_EQ(l.Places[i].POZ, ++per[v]);
        }
        // The list grows only as far as the last volume used, so volumes left empty do not appear
        // in it.
        EXPECT_EQ(per, c.perVolume);
    }
}

class Renumbering : public ::testing::Test {
protected:
    // Volumes 1, 2, 3 of locality X type 1 holding 50, 10 and 30 households.
    void SetUp() override
    {
        const int held[] = {50, 10, 30};
        for (int v = 1; v <= 3; ++v) {
            r.volume(v, "X", 1, v, 50);
            // The identifier tells where a household started: 3001 was the first one in volume 3.
            for (int p = 1; p <= held[v - 1]; ++p)
                r.household(v * 1000 + p, v, p);
        }
        r.volume(9, "X", 2, 1, 50);   // another type
        // Position 4 with nothing before it would become 1 if the renumbering also reached this
        // type.
        r.household(9001, 9, 4);
    }
    Register r;
};

TEST_F(Renumbering, FromTheFirstVolumeFillsVolumesInOrderAndDropsTheEmptyOnes)
{
    const auto scope = volumes::ReadRenumberScope(r.host.DataDir, "X", 1, 1);
    EXPECT_EQ(scope.Capacity, 150);
    // Households less places: 90 minus 150 is -60, and a negative result means there is room to
    // spare.
    EXPECT_EQ(scope.Missing(), 90 - 150);
    volumes::Renumber(r.host, "X", 1, scope, volumes::RenumberLogText("X", "1", "1"));
    EXPECT_EQ(r.count("Identificare", "IDVOL=1"), 50);
    EXPECT_EQ(r.count("Identificare", "IDVOL=2"), 40);
    EXPECT_EQ(r.count("Volume", "IDVOL=3"), 0);
    EXPECT_EQ(r.count("Volume", "IDVOL=9"), 1);
    // Volume 2: its own 10 then the 30 of volume 3, positions 1 .. 40.
    EXPECT_EQ(sql::Database::instance().scalar("SELECT POZ FROM " + r.table("Identificare") + " WHERE IDID=3001").toInt(), 11);
    EXPECT_EQ(sql::Database::instance().scalar("SELECT MAX(POZ) FROM " + r.table("Identificare") + " WHERE IDVOL=2").toInt(), 40);
    EXPECT_EQ(sql::Database::instance().scalar("SELECT POZ FROM " + r.table("Identificare") + " WHERE IDID=9001").toInt(), 4);
    EXPECT_EQ(sql::Database::instance().scalar("SELECT ACTIUNE FROM " + r.table("Log")).toString(),
              "Renumerotare localitate X TIP 1, incepand cu volumul 1.");
}

TEST_F(Renumbering, FromTheSecondVolumeLeavesTheFirstAlone)
{
    // The positions of volume 1 are moved to 101 and up, so that any renumbering of it would be
    // seen.
    r.exec("UPDATE " + r.table("Identificare") + " SET POZ=POZ+100 WHERE IDVOL=1");
    volumes::Renumber(r.host, "X", 1, volumes::ReadRenumberScope(r.host.DataDir, "X", 1, 2), "l");
    EXPECT_EQ(sql::Database::instance().scalar("SELECT MIN(POZ) FROM " + r.table("Identificare") + " WHERE IDVOL=1").toInt(), 101);
    EXPECT_EQ(r.count("Identificare", "IDVOL=2"), 40);
    // Volumes 2 and 3 hold 40 households, which fit into volume 2, so volume 3 is dropped and two
    // remain.
    EXPECT_EQ(r.count("Volume", "LOCALIT='X' AND TIPRA=1"), 2);
}

TEST_F(Renumbering, GapsCloseAndACancelledPositionKeepsItsPlace)
{
    r.volume(20, "Z", 1, 1, 50);
    const int old[] = {9, 1, 5, 2};
    for (int i = 0; i < 4; ++i)
        r.household(200 + i, 20, old[i]);
    // Household 202, at old position 5, is cancelled but still counts in the order.
    r.exec("UPDATE " + r.table("Identificare") + " SET ANULAT='DA' WHERE IDID=202");
    volumes::Renumber(r.host, "Z", 1, volumes::ReadRenumberScope(r.host.DataDir, "Z", 1, 1), "l");
    // The old positions 9, 1, 5 and 2 are replaced by their rank, which gives 4, 1, 3 and 2.
    EXPECT_EQ(positions(r, 20), (QList<qint64>{4, 1, 3, 2}));
}

TEST_F(Renumbering, TooManyHouseholdsForTheVolumesChangesNothing)
{
    r.exec("UPDATE " + r.table("Volume") + " SET NRFILE=25 WHERE LOCALIT='X' AND TIPRA=1");
    const auto before = r.snapshot();
    const auto scope = volumes::ReadRenumberScope(r.host.DataDir, "X", 1, 1);
    // Three volumes of 25 offer 75 places for 90 households, so 15 are without one.
    EXPECT_EQ(scope.Missing(), 15);
    // With households left over, the call returns without an exception and without writing; a
    // caller has to look at Missing() to know.
    volumes::Renumber(r.host, "X", 1, scope, "l");
    EXPECT_TRUE(r.snapshot() == before);
}

TEST_F(Renumbering, AFailureHalfWayLeavesEveryHouseholdWhereItWas)
{
    const auto before = r.snapshot();
    int n = 0;
    household::BeforeStatement = [&](const QString&) {
        // The twentieth statement is picked by count, whatever its table, so nineteen have already
        // been let through and have to be undone.
        if (++n == 20) throw sql::SqlError("disc plin");
    };
    EXPECT_THROW(volumes::Renumber(r.host, "X", 1, volumes::ReadRenumberScope(r.host.DataDir, "X", 1, 1), "l"),
                 sql::SqlError);
    household::BeforeStatement = nullptr;
    EXPECT_TRUE(r.snapshot() == before);
}

TEST(AddPosition, APositionTakenSinceTheDialogsCheckIsRefusedWithNothingWritten)
{
    Register r;
    r.volume(1, "X", 1, 1);
    r.household(10, 1, 1);
    r.household(11, 1, 2);
    const auto before = r.snapshot();
    QString id;
    // Caught by hand instead of with EXPECT_THROW, because the message is checked too.
    try {
        // The position is passed without permission to insert, so a household already standing
        // there means refusal and not a shift.
        volumes::AddPosition(r.host, household::RegisterYears(), 1, 2, false, "0", "0", "NU", "2017", id);
        ADD_FAILURE() << "a second household at position 2";
    } catch (const volumes::PositionTaken& taken) {
        EXPECT_EQ(taken.message(), "Pozitia 2 exista deja!");
    }
    EXPECT_EQ(r.snapshot(), before);

    volumes::PositionChange c;
    c.IDID = 10;
    // The household stays in its volume and merely asks for the place that household 11 holds.
    c.OldIDVOL = c.IDVOL = 1;
    c.POZ = 2;
    c.ROL = "0";
    c.ANULAT = "NU";
    EXPECT_THROW(volumes::ModifyPosition(r.host.DataDir, c), volumes::PositionTaken);
    EXPECT_EQ(r.snapshot(), before);
    c.POZ = 1;   // its own position stays free for it
    EXPECT_NO_THROW(volumes::ModifyPosition(r.host.DataDir, c));
}

// Run by PositionsCreatedByTwoProcessesAtOnce in other processes only: adds positions 1..20 of
// volume 1 one after the other, as a clerk whose dialog found each free.
TEST(PositionChild, AddPositions)
{
    const QString data = qEnvironmentVariable("POSITION_CHILD_DATA");
    if (data.isEmpty())
        GTEST_SKIP() << "only in a child process";
    // The tables are not created here: they belong to the parent process, which made them before
    // starting this one.
    volfix::Host host;
    host.ProgDir = host.WinDir = QFileInfo(data).absolutePath();
    host.DataDir = data;
    host.Workstation = qEnvironmentVariable("POSITION_CHILD_NAME");
    // On a busy machine the other process may hold the writers' lock longer than the default.
    dbf::setLockTimeout(120000);
    // A refusal is an expected outcome, so it is counted and the loop goes on to the next
    // position.
    int taken = 0;
    for (int poz = 1; poz <= 20; ++poz) {
        QString id;
        try {
            volumes::AddPosition(host, household::RegisterYears(), 1, poz, false, "0", "0", "NU", "2017", id);
        } catch (const volumes::PositionTaken&) {
            ++taken;
        }
    }
    std::printf("taken %d\n", taken);
}

TEST(AddPosition, PositionsCreatedByTwoProcessesAtOnceAreNeverDoubled)
{
    Register r;
    r.volume(1, "X", 1, 1);
    std::vector<std::unique_ptr<QProcess>> children;
    // Both children try the same twenty positions of the same volume, so each position is asked
    // for twice.
    for (int c = 0; c < 2; ++c) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("POSITION_CHILD_DATA", r.host.DataDir);
        env.insert("POSITION_CHILD_NAME", QStringLiteral("PC%1").arg(c + 2));
        p->setProcessEnvironment(env);
        // The running test program is started again, limited to the one test that does the adding.
        p->start(QCoreApplication::applicationFilePath(), {"--gtest_filter=PositionChild.AddPositions"});
        children.push_back(std::move(p));
    }
    // Both were started before the first wait, so they run side by side.
    for (auto& p : children) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardOutput().toStdString();
    }
    // The rows were written by other processes, so the database object is reset before this one
    // reads the files.
    sql::Database::instance().reset();
    // Of forty attempts, twenty succeed. The distinct counts that follow show that no position was
    // given twice and that the two processes never drew the same identifier.
    EXPECT_EQ(r.count("Identificare", "IDVOL=1"), 20);
    EXPECT_EQ(sql::Database::instance()
                  .scalar("SELECT COUNT(DISTINCT POZ) FROM " + r.table("Identificare") + " WHERE IDVOL=1")
                  .toLongLong(),
              20);
    EXPECT_EQ(sql::Database::instance()
                  .scalar("SELECT COUNT(DISTINCT IDID) FROM " + r.table("Identificare"))
                  .toLongLong(),
              20);
}
