// A town hall's year on an empty register, through the program as shipped (WireProgram and
// RunProgram), driven as a clerk drives it: buttons and keys by control name, every question
// answered by the test. Each step checks what it did in the tables (dbfread) or in the document
// it made, not only that a window opened. This file: the first start, the settings and the
// password, then the register itself: volumes, positions, members and the population list, a
// lease and its copy, chapters 2a to 10b typed into their grids, households of register types 2
// and 4, the records of chapters 12 to 14 and 16, the identification.
#include "scenario.h"

#include "register/householdwindow.h"
#include "register/identification.h"

#include "common/date_typing.h"
#include "register/chapterpage.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QMap>
#include <QPlainTextEdit>

namespace {

// The first start on an empty register, the town hall chosen through the SIRUTA picker, the
// income norms, a password set; the next start asks for it: a wrong one is refused, the right
// one gives full rights.
TEST_F(Scenario, FirstStartSettingsPasswordAndTheLoginWithIt)
{
    const QString password = QStringLiteral("Rafov#2019");
    QString uatCode;
    int code = runProgram([&] {
        firstStart();
        uatCode = setting("CONST", "SIRUTA");
        EXPECT_EQ(uatCode, "135020");
        EXPECT_EQ(setting("CONST", "COMUNA"), "RAFOV");
        EXPECT_EQ(setting("CONST", "CFE"), "4540000");
        // The income norms and the password, from the same window.
        command("Administrare", [&] { press(form3().MButAdm); },
                {window("Form4", [&](QWidget* w) {
                    op.steps.push_back(window("VenituriF", [](QWidget* v) {
                        typeInto(v, "HCL", "HCL 12/2019");
                        typeInto(v, "TI1", "1500");
                        typeInto(v, "A1", "300");
                        press(v, "MemoBut");
                    }));
                    press(w, "Button4");
                    op.steps.push_back(message("Parola a fost schimbata", TErori::mrOk));
                    typeInto(w, "Edit1", password);
                    typeInto(w, "Edit2", password);
                    press(w, "MemoPassB");
                    press(w, "SaveBut");
                })});
        EXPECT_EQ(setting("VENIT", "HCL"), "HCL 12/2019");
        EXPECT_EQ(setting("VENIT", "TI1").toDouble(), 1500);
        EXPECT_EQ(setting("VENIT", "A1").toDouble(), 300);
        quit();
    });
    EXPECT_EQ(code, 0);
    // Stored as a digest, never as typed.
    EXPECT_TRUE(setting("INIT", "WIN").startsWith("$pbkdf2-sha256$")) << setting("INIT", "WIN").toStdString();
    EXPECT_FALSE(readFile(settingsFile()).contains(password.toUtf8()));

    code = runProgram([&] {
        TForm3& f = form3();
        // The wait after a wrong password runs on the test's clock.
        qint64 now = 0;
        f.Throttle = password::LoginThrottle([&now] { return now; });
        EXPECT_TRUE(f.MBut1->isHidden());
        command("Start wrong", [&] { press(f.MButAdm); },
                {window("Form5",
                        [](QWidget* w) {
                            typeInto(w, "Edit1", "rafov");
                            QTest::keyClick(w->findChild<QWidget*>("Edit1"), Qt::Key_Return);
                        }),
                 message("PAROLA INCORECTA", TErori::mrOk)});
        EXPECT_TRUE(f.MBut1->isHidden());
        // At once again: refused before the password is asked.
        command("Start too soon", [&] { press(f.MButAdm); },
                {message("Asteptati 1 secunda", TErori::mrOk)});
        EXPECT_TRUE(f.MBut1->isHidden());
        now += 1000;
        command("Start", [&] { press(f.MButAdm); },
                {window("Form5", [&](QWidget* w) {
                    typeInto(w, "Edit1", password);
                    QTest::keyClick(w->findChild<QWidget*>("Edit1"), Qt::Key_Return);
                })});
        EXPECT_FALSE(f.MBut1->isHidden());
        EXPECT_FALSE(f.log().ReadOnly);
        // The identity read back at this start, as stored.
        EXPECT_EQ(f.SettingsWindow()->Siruta->text(), uatCode);
        f.Throttle = password::LoginThrottle();
        quit();
    });
    EXPECT_EQ(code, 0);
}

// The register of an empty data folder filled as the clerk fills it: a volume, a second
// position, the head and his wife with their personal codes typed whole, a child without a
// code; the population list with its default filters lists all three; a renumbering closes
// the gap a position left.
TEST_F(Scenario, VolumePositionsMembersAndThePopulationList)
{
    const QString head = personalCode(1, QDate(1961, 3, 14), 12), wife = personalCode(2, QDate(1965, 11, 2), 31);
    qint64 first = -1;
    QString list;
    const int code = runProgram([&] {
        firstStart();
        const QString year = form3().Anul->currentText();
        inRegister([&](QWidget* w) {
            auto* ev = static_cast<TEvidente*>(w);
            // A volume of 50 positions: its first household comes with it.
            addVolume(ev, "RAFOV", "135039", "1", "50");
            EXPECT_EQ(storedRows(data, "Volume", {"LOCALIT", "TIPRA", "VOLUM", "NRFILE", "SIRUTA"}),
                      (QList<QStringList>{{"RAFOV", "1", "1", "50", "135039"}}));
            first = ev->CurrentIdid();
            ASSERT_GT(first, 0);
            // Positions 3 and 5 (a gap the renumbering closes later).
            addPosition(ev, "3");
            addPosition(ev, "5");
            EXPECT_EQ(storedRows(data, "Identificare", {"POZ", "ROL"}),
                      (QList<QStringList>{{"1", "0"}, {"3", "R3"}, {"5", "R5"}}));
            // The members of the first household.
            showHousehold(w, 0);
            ASSERT_EQ(ev->CurrentIdid(), first);
            press(ev, "But3");
            // The head's initial as well: typed into the dialog the helper fills.
            op.steps.push_back(window("OmAdd", [&](QWidget* d) {
                typeInto(d, "Nume", "Popescu");
                typeInto(d, "Init", "G");
                typeInto(d, "Prenume", "ion");
                typeInto(d, "CNP", head);
                press(d, "MemoBut");
            }));
            press(ev, "ModiOmB");
            typeMember(ev, "AddOmB", "Popescu", "maria", wife, "sot/sotie");
            typeMember(ev, "AddOmB", "Popescu", "andrei", QString(), "fiu/fiica");
            press(ev, "CloseBut");
        });
        ASSERT_GT(first, 0);
        QList<QStringList> members;
        for (const QStringList& r : storedRows(data, "Cap1", {"IDID", "ANUL", "RAND", "NUME", "PRENUME", "CNP", "CODSEX",
                                                                "DATAN", "COD", "DECEDAT"}))
            if (r[0] == QString::number(first) && r[1] == year)
                members << r.mid(2);
        std::sort(members.begin(), members.end());
        EXPECT_EQ(members, (QList<QStringList>{{"1", "POPESCU", "Ion", head, "1", "1961-03-14", "1", "NU"},
                                               {"2", "POPESCU", "Maria", wife, "2", "1965-11-02", "2", "NU"},
                                               {"3", "POPESCU", "Andrei", "", "", "", "3", "NU"}}));
        // The head's name went into the identification.
        EXPECT_EQ(storedRows(data, "Identificare", {"IDID", "NUME1"}).value(0),
                  (QStringList{QString::number(first), "POPESCU G. Ion"}));

        // The population list, default filters: the three of them, the child too.
        report({"Liste Persoane", "Evidenta populatiei"}, {pressIn("EviPop", "MemoBut")});
        expectOpened();
        list = desktop.opened.value(0);

        // The household window's next opening reminds of the verification, due on a register
        // never verified: put off until tomorrow. Then the renumbering of the locality closes
        // the gaps: positions 1, 2, 3.
        command("Evidenta", [&] { press(form3().MBut1); },
                {window("VerifAntetF",
                        [](QWidget* r) {
                            choose(r, "AmanaB", "las-o pe maine...");
                            press(r, "CloseBut");
                        }),
                 window("Evidente", [&](QWidget* w) {
                    op.steps.push_back(message("Doriti sa renumerotati", TErori::mrYes));
                    op.steps.push_back(message("Renumerotarea s-a facut cu bine", TErori::mrOk));
                    press(w, "RenumB");
                    press(w, "CloseBut");
                })});
        EXPECT_EQ(storedRows(data, "Identificare", {"POZ", "ROL"}),
                  (QList<QStringList>{{"1", "0"}, {"2", "R3"}, {"3", "R5"}}));
        // Due again tomorrow: stored as 90 days back.
        EXPECT_EQ(qint64(setting("CONST", "LASTCHECK").toDouble()), QDate(1899, 12, 30).daysTo(QDate::currentDate()) - 90);
        quit();
    });
    EXPECT_EQ(code, 0);
    // The list as its reader reads it: name, code and birth date of each person; the heads of
    // positions 2 and 3, not typed yet, have no name and are no persons of the list.
    QByteArray out, err;
    ASSERT_EQ(testsupport::run(testsupport::debianPython(),
                               {"-c",
                                "import sys, openpyxl\n"
                                "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                "for r in ws.iter_rows(min_row=8, values_only=True):\n"
                                "    if r[0] is None: break\n"
                                "    print('|'.join(' '.join(str(v or '').split()) for v in r[2:5]))\n",
                                list},
                               &out, &err),
              0)
        << err.constData();
    EXPECT_EQ(QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts),
              (QStringList{"POPESCU . Andrei||", "POPESCU . Maria|" + wife + "|1965-11-02 00:00:00",
                           "POPESCU G. Ion|" + head + "|1961-03-14 00:00:00"}));
}

// A lease between two households typed from the lessor's side (the lessee found through the
// person search, the parcel through the parcel picker, its block set on the way), then copied
// from the lessee's side to a third household: the tables hold the mirror pairs, the old pair
// ending on the day the copy begins.
TEST_F(Scenario, ALeaseBetweenTwoHouseholdsAndItsCopyToANewLessee)
{
    QList<qint64> ids;
    const QDate today = QDate::currentDate();
    const int code = runProgram([&] {
        onFirstVolume([&](QWidget* w) {
            auto* ev = static_cast<TEvidente*>(w);
            addPosition(w, "2");
            addPosition(w, "3");
            const char* names[][2] = {{"Dobre", "gheorghe"}, {"Ionescu", "petre"}, {"Marin", "vasile"}};
            for (int k = 0; k < 3; ++k) {
                showHousehold(w, k);
                ids << ev->CurrentIdid();
                press(w, "But3");
                typeMember(w, "ModiOmB", names[k][0], names[k][1], personalCode(1, QDate(1950 + k, 1, 1), k + 1));
            }
            // The lessor's parcel of 0.35 ha.
            showHousehold(w, 0);
            press(w, "But5");
            addParcel(w, {{"NrCad", QStringLiteral("501")}, {"Ari", QStringLiteral("35")}});
            // The lease, 0.2 ha of it, for 150 lei.
            addLease(w, "IONESCU", "0.2", "B7", "12", "150");
            // From the lessee's side, the contract copied to the third household.
            showHousehold(w, 1);
            press(w, "But24");
            clickRow(w, "Grid15A", 0);
            // The old contract ends today, the new one begins tomorrow.
            op.steps.push_back(window("Copy15A", [&](QWidget* d) {
                op.steps.push_back(findPerson("MARIN"));
                press(d, "SelArendasB");
                const auto date = [d](const char* name, const QDate& day) {
                    EXPECT_TRUE(testsupport::typeDateAfterClick(d->findChild<QDateEdit*>(name),
                                                                day.toString("dd.MM.yyyy")))
                        << name;
                };
                date("Per1Old", today);
                date("DataCon", today.addDays(1));
                date("Per0", today.addDays(1));
                typeInto(d, "NrCon", "13");
                press(d, "MemoBut");
            }));
            press(w, "CopyC15A");
            press(w, "CloseBut");
        });
        quit();
    });
    EXPECT_EQ(code, 0);
    ASSERT_EQ(ids.size(), 3);
    // The parcel's block, changed through the picker.
    EXPECT_EQ(storedRows(data, "Cap2B", {"IDID", "BLOCF"}), (QList<QStringList>{{QString::number(ids[0]), "B7"}}));
    QList<QStringList> pairs;
    for (QStringList r :
         storedRows(data, "Cap15A", {"IDID", "NRCON", "SUPDATA", "SUPPRIM", "BLOCF", "REDEVENTA", "PER0", "PER1"})) {
        r[0] = QString::number(ids.indexOf(r[0].toLongLong()) + 1);
        pairs << r;
    }
    std::sort(pairs.begin(), pairs.end());
    const QString begun = today.toString(Qt::ISODate), ended = today.toString(Qt::ISODate),
                  next = today.addDays(1).toString(Qt::ISODate), last = today.addDays(1).addMonths(60).toString(Qt::ISODate);
    EXPECT_EQ(pairs, (QList<QStringList>{{"1", "12", "0.2", "0", "B7", "150", begun, ended},
                                         {"1", "13", "0.2", "0", "B7", "150", next, last},
                                         {"2", "12", "0", "0.2", "B7", "150", begun, ended},
                                         {"3", "13", "0", "0.2", "B7", "150", next, last}}));
}

// The household's yearly chapters 2a to 10b typed into their grids as a fast clerk types them: a
// cell clicked, the values with Tab and Enter, every key queued before any is handled, the chapter
// chosen by its page button. Each value is read back from its table together with the totals its
// chapter computes; chapter 2a's agricultural total goes on into chapter 3. Another working year
// keeps a record of its own.
TEST_F(Scenario, ChaptersTypedIntoTheirGridsWithTheirTotals)
{
    // Page, register row, grid column, the keys.
    struct Typed {
        int page, rowCode, col;
        const char* keys;
    };
    const Typed typed[] = {
        {4, 1, 4, "2\t50\t\t\t1\t20\t"},   // 2a arable land in the locality, 1 ha 20 a of it intravilan
        {4, 9, 5, "20\t"},                 // 2a family gardens: 20 ares, at most 15
        {7, 3, 2, "1\t25\t"},              // 3
        {7, 10, 3, "40\t"},
        {8, 2, 2, "1\t\t\t50\t"},          // 4a two crops, the second in ares only
        {27, 2, 3, "30\t"},                // 4a1
        {9, 2, 2, "120.5\r"},              // 4b1 square metres
        {28, 18, 2, "40\r"},               // 4b2
        {10, 2, 2, "1500\r"},              // 4c: the gardens of 2a
        {11, 2, 2, "12\t3\t"},             // 5a fruit-bearing and young trees
        {12, 3, 2, "\t50\t120\t"},         // 5b area and trees
        {13, 2, 3, "10\t"},                // 5c
        {14, 2, 2, "1\t"},                 // 5d
        {15, 2, 3, "25\t"},                // 6
        {16, 4, 2, "5\t6\t"},              // 7 semesters I and II
        {17, 1, 2, "10\r3\r\r\r2\r"},      // 8 bovines: start, an entry, an exit
        {18, 1, 2, "2\r"},                 // 9
        {19, 1, 2, "1.5\t2.125\t"},        // 10a hectares, kilograms
        {20, 3, 4, "2\t100\r"},            // 10b nitrogen fertiliser: area, quantity
    };
    // What each table holds for the household and year: square metres, hundredths of a square
    // metre (4b, 4c) or of a hectare (10), grams, heads and pieces; the computed rows among them.
    const QList<std::pair<QString, QList<std::pair<QString, qint64>>>> stored = {
        {"Cap2A", {{"LOC1", 25000}, {"INTRA1", 12000}, {"EXTRA1", 13000}, {"TOT1", 25000}, {"LOC9", 1500},
                   {"INTRA9", 1500}, {"LOC10", 26500}, {"INTRA10", 13500}, {"EXTRA10", 13000}, {"TOT18", 26500}}},
        {"Cap3", {{"S1", 26500}, {"S3", 12500}, {"S2", 12500}, {"S10", 4000}, {"S9", 4000}, {"S17", 35000}}},
        {"Cap4A", {{"S2", 10000}, {"S3", 5000}, {"S1", 15000}, {"S177", 15000}, {"S181", 15000}}},
        {"Cap4A1", {{"S2", 3000}, {"S1", 3000}}},
        {"Cap4B1", {{"S2", 12050}, {"S1", 12050}, {"S23", 12050}}},
        {"Cap4B2", {{"S18", 4000}, {"S17", 4000}, {"S23", 4000}}},
        {"Cap4C", {{"S2", 150000}, {"S1", 150000}}},
        {"Cap5A", {{"R2", 12}, {"T2", 3}, {"R1", 12}, {"T1", 3}}},
        {"Cap5B", {{"S3", 5000}, {"N3", 120}, {"S1", 5000}, {"N1", 120}}},
        {"Cap5C", {{"S2", 1000}, {"S1", 1000}}},
        {"Cap5D", {{"S2", 10000}, {"S1", 10000}}},
        {"Cap6", {{"S2", 2500}, {"S1", 2500}, {"S26", 2500}}},
        {"Cap7", {{"SEMI4", 5}, {"SEMII4", 6}, {"SEMI3", 5}, {"SEMII3", 6}, {"SEMI1", 5}, {"SEMII1", 6}}},
        {"Cap8", {{"SEMI1", 10}, {"SEMI2", 3}, {"SEMI5", 2}, {"SEMI9", 11}, {"SEMII1", 11}, {"SEMII9", 11}}},
        {"Cap9", {{"N1", 2}}},
        {"Cap10A", {{"S1", 150}, {"C1", 2125}}},
        {"Cap10B", {{"AZS3", 200}, {"AZC3", 100000}, {"TS3", 200}, {"TC3", 100000}, {"TS1", 200}, {"AZC1", 100000}}},
    };
    qint64 first = -1;
    QString year, other;
    const int code = runProgram([&] {
        firstStart();
        year = form3().Anul->currentText();
        inRegister([&](QWidget* w) {
            auto* ev = static_cast<TEvidente*>(w);
            addVolume(w, "RAFOV", "135039", "1", "50");
            first = ev->CurrentIdid();
            for (const Typed& t : typed) {
                SCOPED_TRACE(QStringLiteral("page %1 row %2").arg(t.page).arg(t.rowCode).toStdString());
                typeIntoChapter(ev, t.page, t.rowCode, t.col, QString::fromLatin1(t.keys));
            }
            // A total takes no key: the clerk is told, and it stays as computed.
            typeIntoChapter(ev, 4, 10, 4, "7\t");
            EXPECT_EQ(ev->EroText->text(), "Aceasta linie/coloana se calculeaza automat !!");
            press(w, "CloseBut");
        });
        // Another working year, chosen in the main window: its own chapter 7.
        auto* years = form3().Anul;
        other = years->itemText(years->currentIndex() == 0 ? 1 : 0);
        choose(&form3(), "Anul", other);
        inRegister(
            [&](QWidget* w) {
                typeIntoChapter(static_cast<TEvidente*>(w), 16, 4, 2, "7\t8\t");
                press(w, "CloseBut");
            },
            {window("VerifAntetF", [](QWidget* r) {
                choose(r, "AmanaB", "las-o pe maine...");
                press(r, "CloseBut");
            })});
        quit();
    });
    EXPECT_EQ(code, 0);
    ASSERT_GT(first, 0);
    const auto record = [&](const QString& table, const QString& y, const QStringList& fields) {
        for (const QStringList& r : storedRows(data, table, QStringList{"IDID", "ANUL"} + fields))
            if (r[0] == QString::number(first) && r[1] == y)
                return r.mid(2);
        return QStringList();
    };
    for (const auto& [table, fields] : stored) {
        QStringList names, values;
        for (const auto& [name, value] : fields) {
            names << name;
            values << QString::number(value);
        }
        EXPECT_EQ(record(table, year, names), values) << table.toStdString() << " " << names.join(',').toStdString();
    }
    EXPECT_EQ(record("Cap7", other, {"SEMI4", "SEMII4", "SEMI1", "SEMII1"}), (QStringList{"7", "8", "7", "8"}));
    EXPECT_EQ(record("Cap7", year, {"SEMI4", "SEMII4"}), (QStringList{"5", "6"}));
}

// A household of register type 2 (its holder's fiscal domicile elsewhere) and one of type 4 (a
// legal entity's subunit), each in a volume of its own: type 2 is refused without the fiscal
// domicile's locality; type 4's subunit is filled from the entity at the first "Memoreaza", then
// typed; the head typed among the members becomes type 4's representative.
TEST_F(Scenario, HouseholdsOfRegisterTypes2And4)
{
    const QString representative = personalCode(1, QDate(1972, 6, 9), 77);
    qint64 type2 = -1, type4 = -1;
    QString header4;
    const int code = runProgram([&] {
        onFirstVolume("2", [&](QWidget* w) {
            auto* ev = static_cast<TEvidente*>(w);
            type2 = ev->CurrentIdid();
            editIdentification(w, "ModiIdentif", [&](QWidget* d) {
                typeInto(d, "Nume1", "Marinescu Dan");
                typeInto(d, "Strada1", "Garii");
                typeInto(d, "Nr1", "7");
                choose(d, "TipExploat", d->findChild<QComboBox*>("TipExploat")->itemText(0));
                press(d, "MemoBut");
                EXPECT_TRUE(d->isVisible()) << "stored without the fiscal domicile's locality";
                typeInto(d, "Loc2", "PLOIESTI");
                choose(d, "Jud2", "PRAHOVA");
                typeInto(d, "Siruta2", "130534");
                typeInto(d, "Strada2", "Independentei");
                press(d, "MemoBut");
            });

            addVolume(w, "RAFOV", "135039", "1", "50", "4");
            type4 = ev->CurrentIdid();
            press(w, "But3");
            typeMember(w, "ModiOmB", "Stan", "ion", representative);
            editIdentification(w, "ModiIdentif2", [&](QWidget* d) {
                typeInto(d, "Nume3", "Agrofam SA");
                typeInto(d, "Siruta3", "135039");
                choose(d, "TipExploat", d->findChild<QComboBox*>("TipExploat")->itemText(0));
                typeInto(d, "SirutaR", "135039");
                press(d, "MemoBut");
                ASSERT_TRUE(d->isVisible()) << "stored without the subunit";
                EXPECT_EQ(d->findChild<QLineEdit*>("Nume4")->text(), "AGROFAM SA");
                typeInto(d, "Nume4", "Ferma Rafov");
                typeInto(d, "Loc4", "RAFOV");
                typeInto(d, "CodExpl4", "F12");
                press(d, "MemoBut");
            });
            header4 = ev->DBText1->text();
            press(w, "CloseBut");
        });
        quit();
    });
    EXPECT_EQ(code, 0);
    ASSERT_GT(type2, 0);
    ASSERT_GT(type4, 0);
    QList<QStringList> volumes = storedRows(data, "Volume", {"LOCALIT", "TIPRA", "VOLUM", "NRFILE"});
    EXPECT_EQ(volumes, (QList<QStringList>{{"RAFOV", "2", "1", "50"}, {"RAFOV", "4", "1", "50"}}));
    QMap<QString, QStringList> identified;
    for (const QStringList& r :
         storedRows(data, "Identificare", {"IDID", "NUME1", "STRADA1", "NR1", "LOC2", "JUD2", "SIRUTA2", "STRADA2",
                                           "TIPEXPLOAT", "NUME3", "SIRUTA3", "NUMER", "CUIR", "SIRUTAR", "NUME4",
                                           "LOC4", "CODEXPL4"}))
        identified[r[0]] = r.mid(1);
    EXPECT_EQ(identified.value(QString::number(type2)),
              (QStringList{"MARINESCU DAN", "Garii", "7", "PLOIESTI", "PRAHOVA", "130534", "Independentei", "1", "",
                           "", "", "", "", "", "", ""}));
    EXPECT_EQ(identified.value(QString::number(type4)),
              (QStringList{"", "", "", "", "", "", "", "3", "AGROFAM SA", "135039", "STAN Ion", representative,
                           "135039", "FERMA RAFOV", "RAFOV", "F12"}));
    // The household's name in the window's header is the subunit's.
    EXPECT_EQ(header4, "FERMA RAFOV");
}

// The household's records of chapters 12 (a producer's certificate), 13 (a succession notice)
// and 14 (a pre-emption offer) and its chapter 16 mentions, each typed into its dialog: the
// tables hold them as typed, the mentions in pieces of 120 characters.
TEST_F(Scenario, RecordsOfChapters12To14AndTheMentions)
{
    qint64 first = -1;
    const QString mentions = QStringLiteral("Teren in litigiu pe rolul Judecatoriei Ploiesti, dosar 1234/281/2019; "
                                            "vecinul de la nord contesta hotarul \"de la drum\" din 2018.");
    const int code = runProgram([&] {
        onFirstVolume([&](QWidget* w) {
            first = static_cast<TEvidente*>(w)->CurrentIdid();
            addProducerCertificate(w);
            // The succession of the head's husband, marked deceased among the members.
            press(w, "But3");
            typeMember(w, "ModiOmB", "Popa", "maria", personalCode(2, QDate(1948, 5, 5), 9));
            addDeceasedSpouse(w, "Popa", "ion");
            addSuccession(w, "POPA", "Popa Maria");
            addPreemption(w);
            writeMentions(w, mentions);
            press(w, "CloseBut");
        });
        quit();
    });
    EXPECT_EQ(code, 0);
    ASSERT_GT(first, 0);
    const QString id = QString::number(first);
    EXPECT_EQ(storedRows(data, "Cap12", {"IDID", "AVIZNR", "AVIZDATA", "PROD1", "ATESTNR"}),
              (QList<QStringList>{{id, "17", "2019-04-03", "ROSII", "A-22"}}));
    EXPECT_EQ(storedRows(data, "Cap13", {"IDID", "NUMED", "DATAD", "NUMES", "NRINREG"}),
              (QList<QStringList>{{id, "POPA Ion", "2019-01-12", "POPA Maria", "311"}}));
    EXPECT_EQ(storedRows(data, "Cap14", {"IDID", "NRO", "SUPRAF", "NUMEC", "PRET"}),
              (QList<QStringList>{{id, "5", "1.25", "ENACHE DAN", "30000"}}));
    // The text cut after its 120th character, the pieces numbered from 1.
    ASSERT_EQ(mentions.size(), 128);
    EXPECT_EQ(storedRows(data, "Cap16", {"IDID", "RAND", "OBS"}),
              (QList<QStringList>{{id, "1", mentions.left(120)}, {id, "2", mentions.mid(120)}}));
}

// The household's identification typed into its dialog (the address, the holding's type), the
// street index that lists it, and the household's page of the register book.
TEST_F(Scenario, IdentificationTheStreetIndexAndTheRegisterPage)
{
    QString streets;
    QStringList page;
    const int code = runProgram([&] {
        onFirstVolume([&](QWidget* w) {
            editIdentification(w, "ModiIdentif", [&](QWidget* d) {
                typeInto(d, "Nume1", "Vlad Mihai");
                typeInto(d, "Strada1", "Mare");
                typeInto(d, "Nr1", "12a");
                choose(d, "TipExploat", d->findChild<QComboBox*>("TipExploat")->itemText(0));
                press(d, "MemoBut");
            });
            press(w, "Button4");
            page = desktop.opened;
            press(w, "CloseBut");
        });
        EXPECT_EQ(storedRows(data, "Identificare", {"NUME1", "STRADA1", "NR1", "TIPEXPLOAT"}),
                  (QList<QStringList>{{"VLAD MIHAI", "Mare", "12A", "1"}}));
        report({"Nomenclator stradal", "Dupa gospodarii"});
        expectOpened();
        streets = desktop.opened.value(0);
        quit();
    });
    EXPECT_EQ(code, 0);
    // The page as LibreOffice reads it: the household's place and address.
    ASSERT_EQ(page.size(), 1);
    const QString text = documentText(page[0]);
    EXPECT_TRUE(text.contains("135039") && text.contains("Strada\nMare\nNr.\n12A")) << text.toStdString();
    const QStringList rows = workbookRows(streets, "VLAD");
    ASSERT_EQ(rows.size(), 1) << rows.join("\n").toStdString();
    const QString row = rows[0];
    EXPECT_TRUE(row.contains("Mare", Qt::CaseInsensitive) && row.contains("12A")) << row.toStdString();
}

} // namespace
