// A town hall's year on an empty register, through the program as shipped (WireProgram and
// RunProgram), driven as a clerk drives it: buttons and keys by control name, every question
// answered by the test. Each step checks what it did in the tables (dbfread) or in the document
// it made, not only that a window opened. This file: the first start, the settings and the
// password, then the register itself (volumes, positions, members, the population list).
#include "scenario.h"

#include "maintenance/sirutapicker.h"
#include "platform/ui/numericedit.h"
#include "platform/workbook/workbook.h"
#include "register/householdwindow.h"
#include "register/memberdialog.h"
#include "register/positiondialog.h"
#include "register/volumedialog.h"
#include "reports/populationlist.h"

#include <QCheckBox>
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
        startWithoutPassword();
        chooseTownHall(QStringLiteral("PRAHOVA"), QStringLiteral("RAFOV"), QStringLiteral("RAFOV"));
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
        EXPECT_TRUE(f.MBut1->isHidden());
        command("Start wrong", [&] { press(f.MButAdm); },
                {window("Form5",
                        [](QWidget* w) {
                            typeInto(w, "Edit1", "rafov");
                            QTest::keyClick(w->findChild<QWidget*>("Edit1"), Qt::Key_Return);
                        }),
                 message("PAROLA INCORECTA", TErori::mrOk)});
        EXPECT_TRUE(f.MBut1->isHidden());
        command("Start", [&] { press(f.MButAdm); },
                {window("Form5", [&](QWidget* w) {
                    typeInto(w, "Edit1", password);
                    QTest::keyClick(w->findChild<QWidget*>("Edit1"), Qt::Key_Return);
                })});
        EXPECT_FALSE(f.MBut1->isHidden());
        EXPECT_FALSE(f.log().ReadOnly);
        // The identity read back at this start, as stored.
        EXPECT_EQ(f.SettingsWindow()->Siruta->text(), uatCode);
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
        startWithoutPassword();
        chooseTownHall(QStringLiteral("PRAHOVA"), QStringLiteral("RAFOV"), QStringLiteral("RAFOV"));
        const QString year = form3().Anul->currentText();
        command("Evidenta", [&] { press(form3().MBut1); },
                {window("Evidente", [&](QWidget* w) {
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
                    ASSERT_TRUE(ev->Ox.Locate("IDID", first));
                    ev->OxAfterScroll();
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
                })});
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
    // positions 2 and 3, not typed yet, are listed as the household's unknown head.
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
              (QStringList{".||", ".||", "POPESCU . Andrei||", "POPESCU . Maria|" + wife + "|1965-11-02 00:00:00",
                           "POPESCU G. Ion|" + head + "|1961-03-14 00:00:00"}));
}

} // namespace
