// A town hall's year on an empty register, through the program as shipped: the maintenance
// commands that work on many households at once. The chapter copies, the building zones, the
// recalculation from parcels, the parcel search, the merge of a backup, the imports that replace
// the register and the verification's chapter repairs, each read back from the tables as the
// clerk's outside reader (dbfread) reads them.
#include "scenario.h"

#include "platform/dbf/dbf.h"
#include "register/householdwindow.h"
#include "reports/chaptersheets/chaptersheets_set.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QPlainTextEdit>

namespace {

QString tablePath(const QString& data, const char* name)
{
    return sql::quotedTable(dbf::resolveTableFile(data + QLatin1Char('/') + QLatin1String(name)));
}

// The rows of a table whose first field is one of `ids`, that id replaced by its place in `ids`
// (1, 2, ...), sorted: rows compared cell by cell whatever identifiers the program gave.
QList<QStringList> rowsOf(const QString& data, const QString& table, QStringList fields, const QList<qint64>& ids)
{
    QList<QStringList> rows;
    for (QStringList r : storedRows(data, table, fields)) {
        const qsizetype k = ids.indexOf(r[0].toLongLong());
        if (k < 0)
            continue;
        r[0] = QString::number(k + 1);
        rows << r;
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The rows of `table` for one household and year, the first two fields (IDID, ANUL) left out.
QList<QStringList> householdRows(const QString& data, const QString& table, const QStringList& fields, qint64 idid,
                                 const QString& year)
{
    QList<QStringList> rows;
    for (const QStringList& r : storedRows(data, table, QStringList{"IDID", "ANUL"} + fields))
        if (r[0].toLongLong() == idid && r[1] == year)
            rows << r.mid(2);
    return rows;
}

// A check box clicked on its box, where a click always lands on it.
void clickBox(QCheckBox* box)
{
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Two volumes of two localities, two households in RAFOV and one in BUDA, a house each but the
// second; the working year and another year given back.
struct Register {
    QList<qint64> ids;   // RAFOV 1, RAFOV 2, BUDA 1
    QString year, otherYear;
    QStringList years;
};

} // namespace

class Commands : public Scenario {
protected:
    Register made;

    void makeRegister()
    {
        onFirstVolume([&](QWidget* w) {
            auto* ev = static_cast<TEvidente*>(w);
            made.ids << ev->CurrentIdid();
            addHouse(w);
            addPosition(w, "2");
            made.ids << ev->CurrentIdid();
            addVolume(w, "BUDA", "135066", "2", "50");
            made.ids << ev->CurrentIdid();
            addHouse(w);
            press(w, "CloseBut");
        });
        ASSERT_EQ(made.ids.size(), 3);
        made.year = form3().WorkingYear();
        made.years = form3().Years();
        for (const QString& y : form3().Years())
            if (y != made.year && made.otherYear.isEmpty())
                made.otherYear = y;
        ASSERT_FALSE(made.otherYear.isEmpty());
    }
    void exec(const QString& statement, const QVariantList& params = {})
    {
        sql::Database::instance().exec(statement, params);
    }
};

// The three copies within the working year and the zones of one locality's buildings: rows 5
// and 12 of chapter 2a and chapter 7's second semester take what the commands say for every
// household of the year, other years stay; the zone goes on the buildings of BUDA alone.
TEST_F(Commands, TheChapterCopiesAndTheBuildingZones)
{
    const QStringList land{"IDID", "ANUL", "TOT4", "TOT5", "TOT6", "LOC5", "INTRA5", "EXTRA5", "ALTE5",
                           "TOT11", "TOT12", "LOC12", "EXTRA12"};
    QList<QStringList> zonesBefore;
    const int code = runProgram([&] {
        makeRegister();
        ASSERT_FALSE(HasFailure());
        const QString cap2a = tablePath(data, "Cap2a.dbf"), cap7 = tablePath(data, "Cap7.dbf");
        // Household 1: vineyards 2 ha of which 0.5 ha hops; household 2: hops above the
        // vineyards, its row 5 kept; household 3: vineyards equal to the hops. Forests of 0.4 ha
        // with a larger row 12 for household 1. The other year holds the same.
        for (const QString& y : {made.year, made.otherYear}) {
            exec("UPDATE " + cap2a + " SET TOT4=20000, LOC4=18000, INTRA4=8000, EXTRA4=10000, ALTE4=2000,"
                 " TOT6=5000, LOC6=4000, INTRA6=1000, EXTRA6=3000, ALTE6=1000, TOT11=4000, LOC11=4000,"
                 " EXTRA11=4000, TOT12=9000, LOC12=9000, EXTRA12=9000 WHERE IDID=? AND ANUL=?",
                 {made.ids[0], y});
            exec("UPDATE " + cap2a + " SET TOT4=1000, TOT6=3000, TOT5=777, LOC5=777 WHERE IDID=? AND ANUL=?",
                 {made.ids[1], y});
            exec("UPDATE " + cap2a + " SET TOT4=3000, TOT6=3000, TOT5=100 WHERE IDID=? AND ANUL=?", {made.ids[2], y});
            exec("UPDATE " + cap7 + " SET SEMI1=3, SEMI60=8, SEMI121=5, SEMII1=9 WHERE IDID=? AND ANUL=?",
                 {made.ids[0], y});
        }
        utility({"Manevre diverse", "Cap.2 a) - Copie Total vie (04) la Vie pe rod (05)."},
                {message("Doriti sa treceti toata via", TErori::mrYes)});
        EXPECT_EQ(lastMessage(), "Copiere vie pe rod / \nVia a fost pusa toata pe rod!");
        utility({"Manevre diverse", "Cap.2 a) - Copie Paduri si alte terenuri (11) la Din care paduri (12)"},
                {message("Vegetatia forestiera", TErori::mrYes)});
        EXPECT_EQ(lastMessage(), "Copiere Paduri / \nToata vegetatia forestiera a fost pusa la paduri!");
        utility({"Manevre diverse", "Cap.7 - Copie datele din Sem.I pe Sem.II"},
                {message("Doriti sa copiem datele din Cap.7", TErori::mrYes)});
        EXPECT_TRUE(lastMessage().contains("Datele au fost copiate cu succes")) << lastMessage().toStdString();

        zonesBefore = rowsOf(data, "Cap11", {"IDID", "RAND", "ZONA"}, made.ids);
        utility({"Manevre diverse", "La Cap.11 - stabileste zonele pe localitati"},
                {window("ZonareF", [](QWidget* z) {
                    choose(z, "Localit", "BUDA");
                    choose(z, "Zona", "C");
                    press(z, "MemoBut");
                    press(z, "CloseBut");
                })});
        EXPECT_EQ(lastMessage(), "Zonare / \nConstructiile din loc.BUDA au fost trecute pe zona C.");
        quit();
    });
    EXPECT_EQ(code, 0);
    const QString y = made.year, o = made.otherYear;
    QList<QStringList> want{
        // Row 5 = row 4 - row 6 in every column; row 12 = row 11.
        {"1", y, "20000", "15000", "5000", "14000", "7000", "7000", "1000", "4000", "4000", "4000", "4000"},
        {"1", o, "20000", "0", "5000", "0", "0", "0", "0", "4000", "9000", "9000", "9000"},
        // Hops above the vineyards: row 5 stays.
        {"2", y, "1000", "777", "3000", "777", "0", "0", "0", "0", "0", "0", "0"},
        {"2", o, "1000", "777", "3000", "777", "0", "0", "0", "0", "0", "0", "0"},
        {"3", y, "3000", "0", "3000", "0", "0", "0", "0", "0", "0", "0", "0"},
        {"3", o, "3000", "100", "3000", "0", "0", "0", "0", "0", "0", "0", "0"},
    };
    std::sort(want.begin(), want.end());
    const auto inTwoYears = [&](const QList<QStringList>& rows) {
        QList<QStringList> kept;
        for (const QStringList& r : rows)
            if (r[1] == y || r[1] == o)
                kept << r;
        return kept;
    };
    EXPECT_EQ(inTwoYears(rowsOf(data, "Cap2a", land, made.ids)), want);
    QList<QStringList> sem{{"1", y, "3", "3", "8", "8", "5", "5"}, {"1", o, "3", "9", "8", "0", "5", "0"}};
    for (int k : {2, 3})
        for (const QString& year : {y, o})
            sem << QStringList{QString::number(k), year, "0", "0", "0", "0", "0", "0"};
    std::sort(sem.begin(), sem.end());
    EXPECT_EQ(inTwoYears(rowsOf(data, "Cap7",
                                {"IDID", "ANUL", "SEMI1", "SEMII1", "SEMI60", "SEMII60", "SEMI121", "SEMII121"}, made.ids)),
              sem);
    // The zone on every building row of BUDA's household, in every year; RAFOV's as they were.
    ASSERT_FALSE(zonesBefore.isEmpty());
    QList<QStringList> zones = zonesBefore;
    int zoned = 0;
    for (QStringList& r : zones) {
        ASSERT_NE(r[2], "C") << "the zone was C before";
        if (r[0] == "3") {
            r[2] = "C";
            ++zoned;
        }
    }
    EXPECT_GT(zoned, 0);
    EXPECT_LT(zoned, zones.size());
    EXPECT_EQ(rowsOf(data, "Cap11", {"IDID", "RAND", "ZONA"}, made.ids), zones);
}

// Household 1 with three parcels typed through the parcel dialog (arable land intravilan in
// the locality, vineyards extravilan, arable land in another locality), recalculated from its
// parcels page: chapter 2a's rows 1, 4, 10 and 18 and chapter 3's rows 1 and 17 are the
// parcels' sums, household 2 keeps what it held. The parcel search then narrows its grid to a
// category and sorts it by the parcel number.
TEST_F(Commands, TheRecalculationFromParcelsAndTheParcelSearch)
{
    const auto parcel = [this](QWidget* ev, const QString& number, const QString& cadastre, const QString& category,
                               const QString& kind, const QString& ares, bool inLocality) {
        op.steps.push_back(window("ParcelaAdd", [=](QWidget* d) {
            typeInto(d, "NrParc", number);
            typeInto(d, "NrCad", cadastre);
            choose(d, "Incadrare", kind);
            choose(d, "Categ", category);
            if (!inLocality)
                clickBox(d->findChild<QCheckBox*>("InLoc"));
            typeInto(d, "Ari", ares);
            press(d, "MemoBut");
        }));
        press(ev, "Addparc");
    };
    QStringList searched, sorted;
    QString total;
    const int code = runProgram([&] {
        makeRegister();
        ASSERT_FALSE(HasFailure());
        exec("UPDATE " + tablePath(data, "Cap2a.dbf") + " SET TOT1=777, LOC1=777, TOT10=777 WHERE IDID=?", {made.ids[1]});
        exec("UPDATE " + tablePath(data, "Cap3.dbf") + " SET S2=400, S9=100 WHERE IDID=?", {made.ids[0]});
        exec("UPDATE " + tablePath(data, "Cap3.dbf") + " SET S1=55, S17=66 WHERE IDID=?", {made.ids[1]});
        inRegister([&](QWidget* w) {
            // The window opens on the volume worked in last: BUDA's.
            choose(w, "LocalitC", "RAFOV");
            showHousehold(w, 0);
            ASSERT_EQ(static_cast<TEvidente*>(w)->CurrentIdid(), made.ids[0]);
            press(w, "But5");
            parcel(w, "P3", "303", "Teren arabil", "INTRAVILAN", "10", true);
            parcel(w, "P1", "301", "Vii, pepiniere viticole si hameisti", "EXTRAVILAN", "20", true);
            parcel(w, "P2", "302", "Teren arabil", "EXTRAVILAN", "5", false);
            op.steps.push_back(window("RecalcSelect", [](QWidget* d) {
                auto* others = d->findChild<QCheckBox*>("SiAlte");
                if (!others->isChecked())
                    clickBox(others);
                press(d, "MemoBut");
            }));
            op.steps.push_back(message("Recalcularea s-a incheiat cu succes!", TErori::mrOk));
            press(w, "RecalcBut");
            EXPECT_TRUE(op.steps.empty()) << op.trace.join("\n").toStdString();
            press(w, "CloseBut");
        }, {pressIn("VerifAntetF", "CloseBut")});
        command("Parcele", [&] { press(form3().MButP); },
                {window(
                    "Parcele",
                    [&](QWidget* w) {
                        auto* p = static_cast<TParcele*>(w);
                        const auto shown = [p](int column) {
                            QStringList cells;
                            for (int r = 0; r < p->SMDBGrid3->model()->rowCount(); ++r)
                                cells << p->SMDBGrid3->model()->index(r, column).data().toString().trimmed();
                            return cells;
                        };
                        choose(w, "Categ", "Teren arabil");
                        waitFor([p] { return !p->Filling() && !p->Returning(); }, "the search to narrow");
                        searched = shown(8);
                        total = p->TotalSup->text();
                        choose(w, "Categ", p->Categ->itemText(0));
                        waitFor([p] { return !p->Filling() && !p->Returning(); }, "the search to widen");
                        QHeaderView* header = p->SMDBGrid3->horizontalHeader();
                        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                                          QPoint(header->sectionViewportPosition(8) + 5, header->height() - 5));
                        waitFor([p] { return !p->Returning(); }, "the search to sort");
                        for (int r = 0; r < p->SMDBGrid3->model()->rowCount(); ++r)
                            sorted << shown(8).value(r) + ' ' + shown(14).value(r);
                        press(w, "CloseBut");
                    },
                    [] {
                        auto* p = qobject_cast<TParcele*>(QApplication::activeModalWidget());
                        return p && !p->Filling();
                    })});
        quit();
    });
    EXPECT_EQ(code, 0);
    const QString y = made.year;
    QStringList columns{"IDID", "ANUL"};
    for (int row : {1, 4, 10, 18})
        for (const char* c : {"TOT", "LOC", "INTRA", "EXTRA", "ALTE"})
            columns << QLatin1String(c) + QString::number(row);
    QList<QStringList> land;
    for (const QStringList& r : rowsOf(data, "Cap2a", columns, made.ids))
        if (r[1] == y)
            land << r;
    const QList<QStringList> wantLand{
        {"1", y, "1500", "1000", "1000", "0", "500", "2000", "2000", "0", "2000", "0", "3500", "3000", "1000", "2000",
         "500", "3500", "3000", "1000", "2000", "500"},
        {"2", y, "777", "777", "0", "0", "0", "0", "0", "0", "0", "0", "777", "0", "0", "0", "0", "0", "0", "0", "0",
         "0"},
        {"3", y, "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"},
    };
    EXPECT_EQ(land, wantLand);
    QList<QStringList> land3;
    for (const QStringList& r : rowsOf(data, "Cap3", {"IDID", "ANUL", "S1", "S17"}, made.ids))
        if (r[1] == y && r[0] != "3")
            land3 << r;
    EXPECT_EQ(land3, (QList<QStringList>{{"1", y, "3000", "3300"}, {"2", y, "55", "66"}}));
    // The arable parcels alone, 0.15 ha; then all three by parcel number, each with its cadastre.
    std::sort(searched.begin(), searched.end());
    EXPECT_EQ(searched, (QStringList{"P2", "P3"}));
    EXPECT_EQ(total, "0.1500");
    EXPECT_EQ(sorted, (QStringList{"P1 301", "P2 302", "P3 303"}));
}

// A backup of two households, then the head of the first renamed and the second position
// deleted; the merge of that backup asks about the place in use, is told to replace it, and
// gives back both households as backed up, members and parcels included, under identifiers
// above the register's own.
TEST_F(Scenario, TheMergeOfABackupReplacesThePlaceInUseAndAddsTheOther)
{
    const QString archive = work.file("salvare.zqe");
    const auto byPlace = [this] {
        // Per position: the members' rows and the parcels' rows of every year.
        QMap<QString, QString> positions;
        for (const QStringList& h : storedRows(data, "Identificare", {"IDID", "POZ", "NUME1"}))
            positions[h[0]] = h[1] + ' ' + h[2];
        QStringList rows;
        for (const QStringList& r : storedRows(data, "Cap1", {"IDID", "ANUL", "RAND", "NUME", "PRENUME", "CNP"}))
            rows << positions.value(r[0], "?") + " | " + r.mid(1).join(' ');
        for (const QStringList& r : storedRows(data, "Cap2B", {"IDID", "ANUL", "NRCAD", "SUPIN"}))
            rows << positions.value(r[0], "?") + " | parcela " + r.mid(1).join(' ');
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    QStringList backedUp, renamed;
    qint64 highest = 0;
    const int code = runProgram([&] {
        onFirstVolume([&](QWidget* w) {
            press(w, "But3");
            typeMember(w, "ModiOmB", "Dobre", "gheorghe", personalCode(1, QDate(1958, 7, 1), 44));
            addPosition(w, "2");
            press(w, "But3");
            typeMember(w, "ModiOmB", "Ionescu", "petre", personalCode(1, QDate(1955, 4, 4), 7));
            press(w, "But5");
            addParcel(w, {{"NrCad", QStringLiteral("777")}, {"Ari", QStringLiteral("12")}});
            press(w, "CloseBut");
        });
        utility({"Salvare / Incarcare baza de date"},
                {pressIn("Form21", "SaveBut"), chooseFile(archive)});
        backedUp = byPlace();
        inRegister(
            [&](QWidget* w) {
                showHousehold(w, 0);
                press(w, "But3");
                typeMember(w, "ModiOmB", "Popa", "vasile", personalCode(1, QDate(1961, 3, 3), 12));
                showHousehold(w, 1);
                op.steps.push_back(message("Doriti sa stergeti Pozitia 2", TErori::mrYes));
                press(w, "DelPozB");
                press(w, "CloseBut");
            },
            {pressIn("VerifAntetF", "CloseBut")});
        renamed = byPlace();
        for (const QStringList& h : storedRows(data, "Identificare", {"IDID"}))
            highest = std::max(highest, h[0].toLongLong());
        utility({"Adaugare date dintr-o salvare"},
                {chooseFile(archive), message("Doriti sa le adaugam", TErori::mrYes),
                 message("Doriti sa le inlocuim", TErori::mrYes)});
        EXPECT_EQ(lastMessage(), " Adaugare date din salvare / Adaugarea s-a facut cu bine!");
        quit();
    });
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(renamed.join('\n').contains("POPA")) << renamed.join('\n').toStdString();
    ASSERT_FALSE(renamed.join('\n').contains("IONESCU")) << renamed.join('\n').toStdString();
    EXPECT_EQ(byPlace(), backedUp);
    for (const QStringList& h : storedRows(data, "Identificare", {"IDID"}))
        EXPECT_GT(h[0].toLongLong(), highest);
}

namespace {

// The register as the imports leave it: each volume (locality, type, volume, capacity), each
// household at its place with its holder, and the members of `year` at their places.
struct Imported {
    QList<QStringList> volumes, households, members;
};

Imported readImported(const QString& data, const QString& year)
{
    Imported got;
    QMap<QString, QString> volumes;
    for (const QStringList& v : storedRows(data, "Volume", {"IDVOL", "LOCALIT", "TIPRA", "VOLUM", "NRFILE"})) {
        volumes[v[0]] = v[1] + '/' + v[2] + '/' + v[3];
        got.volumes << v.mid(1);
    }
    QMap<QString, QString> places;
    for (const QStringList& h : storedRows(data, "Identificare", {"IDID", "IDVOL", "POZ", "NUME1", "CNP1", "NUME3", "CUIR",
                                                                  "STRADA1", "NR1"})) {
        places[h[0]] = volumes.value(h[1], "?") + '/' + h[2];
        got.households << QStringList{places[h[0]]} + h.mid(3);
    }
    for (const QStringList& m : storedRows(data, "Cap1", {"IDID", "ANUL", "RAND", "NUME", "INIT", "PRENUME", "CNP",
                                                         "CODSEX", "COD", "DATAN"}))
        if (m[1] == year)
            got.members << QStringList{places.value(m[0], "?")} + m.mid(2);
    for (QList<QStringList>* l : {&got.volumes, &got.households, &got.members})
        std::sort(l->begin(), l->end());
    return got;
}

} // namespace

// The imports that replace the register, one after another from the main window's buttons:
// the register sheet, the members and parcels list, and the household-head list in its three
// layouts. After each the register holds what its sheet says, cell by cell.
TEST_F(Scenario, TheSheetImportsReplaceTheRegisterWithTheirHouseholds)
{
    const QString ion = personalCode(1, QDate(1980, 1, 1), 1), maria = personalCode(2, QDate(1982, 3, 2), 2),
                  ana = personalCode(2, QDate(1975, 5, 5), 3);
    Imported sheet, parcelsList;
    QList<QStringList> land, parcels;
    QList<Imported> heads;
    const int code = runProgram([&] {
        firstStart();
        const QString year = form3().WorkingYear();
        // The register sheet: the holder, its members, its land; a second household.
        const auto record = [](const QString& kind, int position, const QString& name, const QString& cnp,
                               const QStringList& cells) {
            std::vector<QVariant> row(19);
            const QString place[] = {kind, "1", QString::number(position), "0", "", name, cnp, "", "RAFOV",
                                     "135039", "Mare", QString::number(position + 4)};
            for (int c = 0; c < 12; ++c)
                if (!place[c].isEmpty())
                    row[size_t(c + 2)] = place[c];
            for (const QString& c : cells)
                row.push_back(c);
            return row;
        };
        QStringList landCells(18, "|0|");
        landCells[0] = "a|1.5|";
        landCells[8] = "x|0.57|";
        landCells[9] = "|2.07|";
        const QString registerFile = work.file("registru.csv");
        writeSheet(registerFile, {{QString("antet")},
                                  record("0", 1, "POPESCU ION", ion, {}),
                                  record("1", 1, "POPESCU ION", ion, {"POPESCU ION|" + ion + "|1|C|01.01.1980|sef|",
                                                                     "POPESCU MARIA|" + maria + "|2|S|02.03.1982||"}),
                                  record("2.1", 1, "POPESCU ION", ion, landCells),
                                  record("0", 2, "IONESCU ANA", ana, {})});
        command("Button4", [&] { press(form3().Button4); },
                {chooseFile(registerFile), message("Continuati?", TErori::mrYes)});
        EXPECT_EQ(lastMessage(), "Import registru / \nTerminat ok!");
        sheet = readImported(data, year);
        for (const QStringList& r : storedRows(data, "Cap2a", {"ANUL", "TOT1", "LOC1", "EXTRA1", "INTRA1", "TOT9",
                                                               "INTRA9", "TOT10"}))
            if (r[0] == year && r[1] != "0")
                land << r.mid(1);
        // Chapter 3 follows chapter 2a's agricultural total.
        for (const QStringList& r : storedRows(data, "Cap3", {"ANUL", "S1", "S17"}))
            if (r[0] == year && r[1] != "0")
                land << r.mid(1);

        // The members and parcels list: one household, two parcels, its members listed on each.
        const QString parcelsFile = work.file("parcele.csv");
        const auto parcel = [](const QString& kind, int area, const QString& location, const QVariant& deed,
                               const QString& category) {
            return std::vector<QVariant>{1, 1, 1, QString("RAFOV"), QVariant(), QString("POPESCU I. ION"),
                                         personalCode(1, QDate(1980, 1, 1), 1), QVariant(),
                                         QString("POPESCU I. ION %1; POPESCU MARIA %2;")
                                             .arg(personalCode(1, QDate(1980, 1, 1), 1),
                                                  personalCode(2, QDate(1982, 3, 2), 2)),
                                         kind, area, QString(" la  vale "), QString("b1"), location, deed, category};
        };
        writeSheet(parcelsFile, {{QString("LISTA PARCELELOR")},
                                 {QString("Tip"), QString("Volum"), QString("Pozitie"), QString("Localitate")},
                                 parcel("Intravilan", 1000, "T 12.1 P 3/4", 123, "7"),
                                 parcel("Extravilan", 500, "T5 P6", 0, "9")});
        command("Button3", [&] { press(form3().Button3); },
                {chooseFile(parcelsFile), message("Continuati?", TErori::mrYes)});
        // Its chapters go to 2018, whatever the working year.
        parcelsList = readImported(data, "2018");
        for (const QStringList& r : storedRows(data, "Cap2B", {"ANUL", "RAND", "ACT", "NRACT", "TARLA", "NRTARLA", "NRPARC",
                                                               "CATEG", "BLOCF", "SUPIN", "SUPEX", "TITULARI", "INLOC"}))
            if (r[0] == "2018")
                parcels << r.mid(1);
        std::sort(parcels.begin(), parcels.end());

        // The household-head lists: the same heads in each layout.
        const struct {
            const char* name;
            QPushButton* button;
            const headlist::Layout& layout;
            const char* file;
        } lists[] = {{"Button6", form3().Button6, headlist::Chapter1(), "cap1.csv"},
                     {"Button7", form3().Button7, headlist::Identification(), "identificare.csv"},
                     {"Button8", form3().Button8, headlist::TaxRoll(), "rol.csv"}};
        for (const auto& l : lists) {
            SheetRows rows;
            const auto row = [&](const QVariant& name, const QVariant& cnp, const QVariant& type, const QVariant& volume,
                                 const QVariant& pos) {
                std::vector<QVariant> r(8);
                r[size_t(l.layout.Name - 1)] = name;
                r[size_t(l.layout.Code - 1)] = cnp;
                r[size_t(l.layout.Locality - 1)] = QString("RAFOV");
                r[size_t(l.layout.Type - 1)] = type;
                r[size_t(l.layout.Volume - 1)] = volume;
                r[size_t(l.layout.Position - 1)] = pos;
                rows.push_back(r);
            };
            row(QString("Nume"), QString("CNP"), QString("Tip"), QString("Volum"), QString("Pozitie"));
            row(QString("POPESCU I. ION"), ion, 1, 1, 1);
            row(QString("IONESCU  ANA"), ana, 1, 1, 3);
            row(QString("SC AGRO SRL"), QString("RO123"), 3, 1, 1);
            const QString file = work.file(QLatin1String(l.file));
            writeSheet(file, rows);
            command(l.name, [&] { press(l.button); }, {chooseFile(file), message("Continuati?", TErori::mrYes)});
            heads << readImported(data, "2015");
        }
        quit();
    });
    EXPECT_EQ(code, 0);
    // The register sheet.
    EXPECT_EQ(sheet.volumes, (QList<QStringList>{{"RAFOV", "1", "1", "50"}}));
    EXPECT_EQ(sheet.households, (QList<QStringList>{{"RAFOV/1/1/1", "POPESCU ION", ion, "", "", "Mare", "5"},
                                                    {"RAFOV/1/1/2", "IONESCU ANA", ana, "", "", "Mare", "6"}}));
    EXPECT_EQ(sheet.members,
              (QList<QStringList>{{"RAFOV/1/1/1", "1", "POPESCU", "", "Ion", ion, "1", "1", "1980-01-01"},
                                  {"RAFOV/1/1/1", "2", "POPESCU", "", "Maria", maria, "2", "2", "1982-03-02"},
                                  // A holder's row names no member.
                                  {"RAFOV/1/1/2", "1", "", "", "", "", "1", "1", ""}}));
    EXPECT_EQ(land, (QList<QStringList>{{"15000", "15000", "15000", "0", "5700", "5700", "20700"}, {"20700", "20700"}}));
    // The members and parcels list.
    EXPECT_EQ(parcelsList.volumes, (QList<QStringList>{{"RAFOV", "1", "1", "50"}}));
    EXPECT_EQ(parcelsList.households, (QList<QStringList>{{"RAFOV/1/1/1", "POPESCU I. ION", ion, "", "", "", ""}}));
    EXPECT_EQ(parcelsList.members,
              (QList<QStringList>{{"RAFOV/1/1/1", "1", "POPESCU", "I", "Ion", ion, "1", "1", "1980-01-01"},
                                  {"RAFOV/1/1/1", "2", "POPESCU", "", "MARIA", maria, "2", "4", "1982-03-02"}}));
    EXPECT_EQ(parcels,
              (QList<QStringList>{{"1", "TITLU DE PROPRIETATE", "123", "LA VALE", "12.1", "3/4", "5", "B1", "1000", "0",
                                   "POPESCU I. ION", "DA"},
                                  {"2", "0", "", "LA VALE", "5", "6", "6", "B1", "0", "500", "POPESCU I. ION", "DA"}}));
    // The head lists: the same register whatever the layout, but the volumes' capacity.
    ASSERT_EQ(heads.size(), 3);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const QString capacity = k == 2 ? "100" : "50";
        EXPECT_EQ(heads[k].volumes, (QList<QStringList>{{"RAFOV", "1", "1", capacity}, {"RAFOV", "3", "1", capacity}}));
        EXPECT_EQ(heads[k].households,
                  (QList<QStringList>{{"RAFOV/1/1/1", "POPESCU I. ION", ion, "", "", "", ""},
                                      {"RAFOV/1/1/3", "IONESCU ANA", ana, "", "", "", ""},
                                      {"RAFOV/3/1/1", "", "", "SC AGRO SRL", "RO123", "", ""}}));
        EXPECT_EQ(heads[k].members,
                  (QList<QStringList>{{"RAFOV/1/1/1", "1", "POPESCU", "I", "Ion", ion, "1", "1", "1980-01-01"},
                                      {"RAFOV/1/1/3", "1", "IONESCU", "", "Ana", ana, "2", "1", "1975-05-05"},
                                      {"RAFOV/3/1/1", "1", "SC", "", "Srl", "RO123", "2", "1", "1899-12-30"}}));
    }
}

// The full chapter import from a set of 14 workbooks another program exported: the register is
// replaced by the set's households, and every chapter file's values land in the first
// household's chapter of the working year, each phase checked in its table.
TEST_F(Scenario, TheFullChapterImportFillsEveryChapterOfItsHouseholds)
{
    const QString set = work.file("capitole");
    QDir().mkpath(set);
    chaptersheetset::writeSet(set, QStringLiteral(".xlsx"));
    QString year;
    const int code = runProgram([&] {
        firstStart();
        year = form3().WorkingYear();
        command("Button9", [&] { press(form3().Button9); },
                {chooseFile(set + QStringLiteral("/adrROL.xlsx")), message("va fi inlocuit", TErori::mrYes),
                 message("Import finalizat cu succes", TErori::mrOk)});
        quit();
    });
    EXPECT_EQ(code, 0);
    // The households by their roll; the volumes' places.
    QMap<QString, QString> volumes;
    QStringList volumeRows;
    for (const QStringList& v : storedRows(data, "Volume", {"IDVOL", "LOCALIT", "TIPRA", "VOLUM", "NRFILE"})) {
        volumes[v[0]] = v.mid(1, 3).join('/');
        volumeRows << v.mid(1).join('/');
    }
    std::sort(volumeRows.begin(), volumeRows.end());
    EXPECT_EQ(volumeRows, (QStringList{"Deal/1/1/100", "Deal/2/1/100", "Deal/3/1/100", "Deal/4/1/100", "deal/1/1/100"}));
    QMap<QString, qint64> byRoll;
    QStringList places;
    for (const QStringList& h : storedRows(data, "Identificare", {"IDID", "IDVOL", "POZ", "IDROL", "PAG", "ROL",
                                                                  "NUME1", "CNP1", "STRADA1", "NR1", "NUME3", "CUIR"})) {
        byRoll[h[3]] = h[0].toLongLong();
        places << volumes.value(h[1]) + '/' + h.mid(2).join('|');
    }
    std::sort(places.begin(), places.end());
    const QString code1 = "1800101123456";
    EXPECT_EQ(places, (QStringList{"Deal/1/1/1|R1|7|123|POPESCU I. ION|" + code1 + "|Lunga|12 A||",
                                   "Deal/1/1/4|R6|7|123|NOU I.|" + code1 + "|Lunga|12 A||",
                                   "Deal/1/1/5|ABCDEFGHIJKLMNOPQRST|7|123|LUNG I.|" + code1 + "|Lunga|12 A||",
                                   // A volume's own first household, its sheet row elsewhere.
                                   "Deal/2/1/1||0|0||||||",
                                   "Deal/2/1/2|R2|0||ION|||||",
                                   "Deal/3/1/1|R3|7|123|||||AGRO SRL I.|" + code1,
                                   "Deal/4/1/1|R4|7|123|||||FERMA I.|" + code1,
                                   "deal/1/1/1||0|0||||||",
                                   "deal/1/1/3|R5|7|123|MIC I.|" + code1 + "|Lunga|12 A||"}))
        << places.join('\n').toStdString();
    const qint64 r1 = byRoll.value("R1");
    ASSERT_GT(r1, 0);
    // Each chapter file's phase: the first household's record of the working year.
    const struct {
        const char* table;
        QStringList fields;
        QStringList want;
    } phases[] = {
        {"Cap2a", {"LOC1", "EXTRA1", "TOT1", "LOC3", "TOT3", "LOC2", "TOT2"}, {"12300", "12300", "25000", "5700", "0", "0", "0"}},
        {"Cap3", {"S1", "S2"}, {"5000", "0"}},
        {"Cap4a", {"S181", "S2"}, {"1", "0"}},
        {"Cap4c", {"S3", "S2", "S27"}, {"123", "0", "0"}},
        {"Cap5a", {"R2", "T2", "R1", "T14"}, {"5", "7", "0", "0"}},
        {"Cap5b", {"S4", "N4", "S1"}, {"150", "12", "0"}},
        {"Cap7", {"SEMI1", "SEMII1", "SEMI2", "SEMII2", "SEMI3"}, {"3", "4", "0", "0", "0"}},
        {"Cap8", {"SEMI85", "SEMII85", "SEMI1"}, {"9", "1", "0"}},
        {"Cap9", {"N61", "N1"}, {"6", "0"}},
    };
    for (const auto& p : phases)
        EXPECT_EQ(householdRows(data, p.table, p.fields, r1, year), QList<QStringList>{p.want}) << p.table;
    // Chapter 1: one head, running numbers, the deceased marked.
    EXPECT_EQ(householdRows(data, "Cap1", {"RAND", "NUME", "PRENUME", "INIT", "CNP", "CODSEX", "COD", "DENUM", "DATAN",
                                           "DECEDAT", "MENTIUNI"}, r1, year),
              (QList<QStringList>{{"1", "POPESCU", "Ion", "I", code1, "1", "1", "cap de gospodarie", "1980-02-01", "NU", "capul"},
                                  {"2", "POPESCU", "Ana", "", "", "2", "x", "neinrudit", "1982-03-01", "DA", ""},
                                  {"3", "POPESCU", "Dan", "", "", "", "3", "fiu/fiica", "1899-12-31", "NU", ""}}));
    // Chapter 2b: the parcel in hectares made square metres, its deed and neighbours.
    EXPECT_EQ(householdRows(data, "Cap2b", {"RAND", "SUPIN", "SUPEX", "CATEG", "NRCAD", "NRTARLA", "NRPARC", "MENTIUNI",
                                            "VECN", "VECE", "VECS", "VECV", "BLOCF", "TITULARI", "ACT", "NRACT",
                                            "DATAELIB", "INLOC"}, r1, year),
              (QList<QStringList>{{"1", "12300", "5700", "4", "CAD1", "T1", "P1", "m", "n", "e", "s", "v", "BF", "Popescu",
                                   "TP", "12", "2001-05-06", "DA"},
                                  {"2", "0", "0", "5", "", "", "", "", "", "", "", "", "", "", "", "", "1899-12-31", "DA"}}));
    // Chapter 11: the building with its address, zone, type and year.
    QList<QStringList> buildings;
    for (const QStringList& r : storedRows(data, "Cap11", {"IDID", "RAND", "ADRESA", "ZONA", "SUPRAF1", "TIP1", "ANULT1"}))
        if (r[0].toLongLong() == r1)
            buildings << r.mid(1);
    EXPECT_EQ(buildings,
              (QList<QStringList>{{"1", "str.X nr.7", "A", "12.5", "A.1.a.", "1990"},
                                  {"4", "nr.7", "", "0", ".", "0"},
                                  {"7", "nr.", "", "0", ".", "0"}}));
    // The mentions: a long text in pieces of 120 characters, each piece whole.
    QString longText;
    while (longText.size() < 250)
        longText += QStringLiteral("ab\"c'de");
    longText.truncate(250);
    QList<QStringList> mentions;
    for (const QStringList& r : storedRows(data, "Cap16", {"IDID", "RAND", "OBS"}))
        if (r[0].toLongLong() == r1)
            mentions << r.mid(1);
    EXPECT_EQ(mentions, (QList<QStringList>{{"1", longText.left(120)}, {"2", longText.mid(120, 120)},
                                            {"3", longText.mid(240)}, {"1", "a doua"}}));
}

// A register whose chapter tables a crash left with faults: a year's record twice, a record of
// no household, one of a year outside the register, a household's record of a year lost and one
// with blank values. The verification run from the menu repairs each, as its report says.
TEST_F(Commands, TheVerificationRepairsThePlantedChapterFaults)
{
    QString report;
    const int code = runProgram([&] {
        makeRegister();
        ASSERT_FALSE(HasFailure());
        const QString cap2a = tablePath(data, "Cap2a.dbf"), cap11 = tablePath(data, "Cap11.dbf");
        exec("UPDATE " + cap2a + " SET TOT1=111 WHERE IDID=? AND ANUL=?", {made.ids[0], made.year});
        exec("INSERT INTO " + cap2a + " (IDID, ANUL, TOT1) VALUES (?, ?, 222)", {made.ids[0], made.year});
        exec("INSERT INTO " + cap2a + " (IDID, ANUL, TOT1) VALUES (999999, ?, 333)", {made.year});
        exec("INSERT INTO " + cap2a + " (IDID, ANUL, TOT1) VALUES (?, 1990, 444)", {made.ids[0]});
        exec("DELETE FROM " + cap2a + " WHERE IDID=? AND ANUL=?", {made.ids[1], made.year});
        exec("UPDATE " + cap2a + " SET TOT1=NULL, TOT2=NULL, LOC1=5 WHERE IDID=? AND ANUL=?",
             {made.ids[1], made.otherYear});
        exec("INSERT INTO " + cap11 + " (IDID, RAND) VALUES (999999, 1)");
        // Chapter 7 with a year's record twice and one lost; a parcel's photo recorded twice.
        const QString cap7 = tablePath(data, "Cap7.dbf"), files = tablePath(data, "Fisiere.dbf");
        exec("UPDATE " + cap7 + " SET SEMI1=7 WHERE IDID=? AND ANUL=?", {made.ids[1], made.year});
        exec("INSERT INTO " + cap7 + " (IDID, ANUL, SEMI1) VALUES (?, ?, 8)", {made.ids[1], made.year});
        exec("DELETE FROM " + cap7 + " WHERE IDID=? AND ANUL=?", {made.ids[2], made.otherYear});
        for (const char* photo : {"C:\\Poze\\vechi.jpg", "C:\\Poze\\nou.jpg"})
            exec("INSERT INTO " + files + " (IDID, ANUL, RAND, FISIER) VALUES (?, ?, 1, ?)",
                 {made.ids[0], made.year, QString::fromLatin1(photo)});
        utility({"Verificare integritate date"}, {window("VerificareF", [&](QWidget* v) {
                    auto* label = v->findChild<QLabel*>("Label1");
                    waitFor([label] { return label->text() == "Terminat."; }, "the verification to end");
                    report = v->findChild<QPlainTextEdit*>("Afis")->toPlainText();
                    press(v, "CloseBut");
                })});
        quit();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(report.contains("Cap.2a linii in plus...\n >>>>   Am sters 3 linii.")) << report.toStdString();
    EXPECT_TRUE(report.contains("Cap.2a - linii lipsa...\n >>>>   Am adaugat 1 linii.")) << report.toStdString();
    EXPECT_TRUE(report.contains("Cap.11 linii in plus...\n >>>>   Am sters 1 linii.")) << report.toStdString();
    EXPECT_TRUE(report.contains("Cap.7 linii in plus...\n >>>>   Am sters 1 linii.")) << report.toStdString();
    EXPECT_TRUE(report.contains("Cap.7 - linii lipsa...\n >>>>   Am adaugat 1 linii.")) << report.toStdString();
    EXPECT_TRUE(report.contains("Scanari dublate Cap.2b: 1 - rezolvate.")) << report.toStdString();
    EXPECT_TRUE(report.contains("*** VERIFICARE INCHEIATA ***")) << report.toStdString();
    // One record a household and year, the first of the twins kept, the lost one made with
    // zeros, the blanks zeroed and the value beside them kept; nothing of no household.
    QList<QStringList> want;
    for (int k = 1; k <= 3; ++k)
        for (const QString& y : made.years)
            want << QStringList{QString::number(k), y, "0", "0", "0"};
    for (QStringList& r : want) {
        if (r[0] == "1" && r[1] == made.year)
            r[2] = "111";
        if (r[0] == "2" && r[1] == made.otherYear)
            r[4] = "5";
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(rowsOf(data, "Cap2a", {"IDID", "ANUL", "TOT1", "TOT2", "LOC1"}, made.ids), want);
    EXPECT_EQ(storedRows(data, "Cap2a", {"IDID"}).size(), want.size());
    for (const QStringList& r : storedRows(data, "Cap11", {"IDID"}))
        EXPECT_NE(r[0], "999999");
    QList<QStringList> semesters;
    for (int k = 1; k <= 3; ++k)
        for (const QString& y : made.years)
            semesters << QStringList{QString::number(k), y, k == 2 && y == made.year ? "7" : "0"};
    std::sort(semesters.begin(), semesters.end());
    EXPECT_EQ(rowsOf(data, "Cap7", {"IDID", "ANUL", "SEMI1"}, made.ids), semesters);
    // The photo recorded last stays.
    EXPECT_EQ(rowsOf(data, "Fisiere", {"IDID", "ANUL", "RAND", "FISIER"}, made.ids),
              (QList<QStringList>{{"1", made.year, "1", "C:\\Poze\\nou.jpg"}}));
}

// A register this program typed, its members' table put back into an earlier build's layout
// (one row a member, no year) and its build number set back: the next start upgrades it after
// an archive of the folder, and every member stands in every register year again, as typed.
TEST_F(Scenario, AnEarlierBuildsMembersTableIsUpgradedIntoEveryYear)
{
    QList<qint64> ids;
    QStringList years;
    int code = runProgram([&] {
        onFirstVolume([&](QWidget* w) {
            ids << static_cast<TEvidente*>(w)->CurrentIdid();
            press(w, "But3");
            typeMember(w, "ModiOmB", "Dobre", "gheorghe", personalCode(1, QDate(1958, 7, 1), 44));
            typeMember(w, "AddOmB", "Dobre", "maria", personalCode(2, QDate(1960, 2, 2), 45), "sot/sotie");
            addPosition(w, "2");
            ids << static_cast<TEvidente*>(w)->CurrentIdid();
            press(w, "CloseBut");
        });
        years = form3().Years();
        quit();
    });
    ASSERT_EQ(code, 0);
    ASSERT_EQ(ids.size(), 2);
    ASSERT_EQ(years.size(), 5);
    const QStringList fields{"IDID", "ANUL", "RAND", "NUME", "PRENUME", "CNP", "CODSEX", "COD", "DENUM", "DATAN"};
    QList<QStringList> first;
    for (const QStringList& r : rowsOf(data, "Cap1", fields, ids))
        if (r[1] == years[0])
            first << r;
    ASSERT_EQ(first.size(), 3);
    // The earlier layout: the first year's rows alone, without their year.
    const QString members = dbf::resolveTableFile(data + "/Cap1.dbf");
    sql::Database::instance().exec("DELETE FROM " + sql::quotedTable(members) + " WHERE ANUL<>?", {years[0]});
    sql::Database::instance().reset();
    dbf::dropFields(members, {"ANUL"});
    IniFile(dbf::resolveTableFile(data + "/HOLVIK.set")).WriteString("INDEX", "Versiune", "50");
    sql::Database::instance().reset();

    code = runProgram([&] { quit(); });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(op.stray.isEmpty()) << op.stray.join(", ").toStdString();
    EXPECT_EQ(IniFile(dbf::resolveTableFile(data + "/HOLVIK.set")).ReadString("INDEX", "Versiune"), "198");
    EXPECT_EQ(QDir(prog.file("Actualizare")).entryList(QDir::Files).size(), 1);
    QList<QStringList> want;
    for (const QString& y : years)
        for (QStringList r : first) {
            r[1] = y;
            want << r;
        }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(rowsOf(data, "Cap1", fields, ids), want);
}
