// A town hall's year on an empty register, through the program as shipped: the maintenance
// stage. The verification the household window reminds of, run whole, repairs a fault planted
// in the tables; the previous edition's register is taken into an empty one.
#include "scenario.h"

#include "../../maintenance/remote/loopback.h"
#include "bench/gen/previousedition.h"
#include "common/sheet_writer.h"
#include "platform/dbf/dbf.h"
#include "register/householdwindow.h"

#include <QCheckBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPlainTextEdit>

namespace {

// A register of one volume and two households, verified once the household window reminds of
// it: a year's head row the tables lost is made again, the run is complete, the log viewer
// shows it and the reminder is not due any more.
TEST_F(Scenario, TheVerificationItsReminderStartsRepairsAPlantedFault)
{
    qint64 second = -1;
    QString report;
    const int code = runProgram([&] {
        onFirstVolume([&](QWidget* w) {
            addPosition(w, "2");
            second = static_cast<TEvidente*>(w)->CurrentIdid();
            press(w, "CloseBut");
        });
        ASSERT_GT(second, 0);
        const auto heads = [&] {
            int n = 0;
            for (const QStringList& r : storedRows(data, "Cap1", {"IDID", "ANUL", "RAND"}))
                n += r == QStringList{QString::number(second), "2016", "1"};
            return n;
        };
        ASSERT_EQ(heads(), 1);
        // The fault: a power cut lost the second household's 2016 head row.
        sql::Database::instance().exec("DELETE FROM " + sql::quotedTable(data + "/Cap1.dbf") + " WHERE IDID=? AND ANUL=2016",
                                       {second});
        ASSERT_EQ(heads(), 0);
        command("Evidenta", [&] { press(form3().MBut1); },
                {pressIn("VerifAntetF", "MemoBut"),
                 window("VerificareF",
                        [&](QWidget* v) {
                            auto* label = v->findChild<QLabel*>("Label1");
                            waitFor([label] { return label->text() == "Terminat."; }, "the verification to end");
                            report = v->findChild<QPlainTextEdit*>("Afis")->toPlainText();
                            press(v, "CloseBut");
                        }),
                 pressIn("Evidente", "CloseBut")});
        EXPECT_EQ(heads(), 1);
        EXPECT_TRUE(report.contains("7. Verific Cap.1 faza 2...\n >>>>   Am adaugat 1 linii.")) << report.toStdString();
        EXPECT_TRUE(report.contains("*** VERIFICARE INCHEIATA ***")) << report.toStdString();
        EXPECT_EQ(qint64(setting("CONST", "LASTCHECK").toDouble()), QDate(1899, 12, 30).daysTo(QDate::currentDate()));
        // The log viewer lists the run, newest first; the household window opens without the
        // reminder now.
        utility({"Istoricul modificarii datelor"}, {window("LogView", [](QWidget* w) {
                    auto* grid = w->findChild<QTableWidget*>("SMDBGrid3");
                    ASSERT_GT(grid->rowCount(), 0);
                    EXPECT_EQ(grid->item(0, 2)->text(), "Scanare completa.");
                    press(w, "CloseBut");
                })});
        command("Evidenta", [&] { press(form3().MBut1); }, {pressIn("Evidente", "CloseBut")});
        quit();
    });
    EXPECT_EQ(code, 0);
}

// The previous edition's register, found through the machine's settings, taken into the empty
// register the household window opens on, its volumes made anew of 50 positions: every
// household not cancelled comes over, each volume's positions run 1, 2, 3 ... and the program asks to be
// started again.
TEST_F(Scenario, ThePreviousEditionIsTakenIntoAnEmptyRegisterInNewVolumes)
{
    reggen::PreviousEditionOptions old;
    old.households = 8;
    old.programFolder = work.file("VORNEK");
    const reggen::PreviousEditionSummary made = reggen::generatePreviousEdition(old);
    sql::Database::instance().reset();
    // Where the earlier edition said it was installed, as Windows wrote it.
    IniFile(machine.file("DUV.dII")).WriteString("42", "CALE", QDir::toNativeSeparators(old.programFolder));
    const int code = runProgram([&] {
        firstStart();
        op.reset();
        op.steps.push_back(window("PreluareMod", [](QWidget* d) {
            EXPECT_TRUE(d->findChild<QCheckBox*>("CuReordonare")->isChecked());
            typeInto(d, "NrPoz", "50");
            press(d, "MemoBut");
        }));
        op.steps.push_back(message("Preluarea s-a incheiat cu succes!", TErori::mrOk));
        press(form3().MBut1);
        EXPECT_TRUE(op.steps.empty()) << op.trace.join("\n").toStdString();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(op.stray.isEmpty()) << op.stray.join(", ").toStdString();
    const QList<QStringList> households = storedRows(data, "Identificare", {"IDVOL", "POZ"});
    // The cancelled ones stay behind.
    ASSERT_GT(made.cancelled, 0);
    EXPECT_EQ(households.size(), made.households - made.cancelled);
    QMap<QString, QList<int>> positions;
    for (const QStringList& h : households)
        positions[h[0]] << h[1].toInt();
    for (const QStringList& v : storedRows(data, "Volume", {"IDVOL", "NRFILE"})) {
        EXPECT_EQ(v[1], "50");
        QList<int> p = positions.take(v[0]);
        std::sort(p.begin(), p.end());
        for (int i = 0; i < p.size(); ++i)
            EXPECT_EQ(p[i], i + 1) << "volume " << v[0].toStdString();
    }
    EXPECT_TRUE(positions.isEmpty()) << "households without a volume";
}

// The remote backup, against a TLS backup service of the test's own on this machine: the backup
// made from the menu is sent after the login, the service stores it whole. Then the suggestion
// form, sent to a web server of the test's own, arrives as typed.
TEST_F(Scenario, TheRemoteBackupAndTheSuggestionForm)
{
    TempDir web, store;
    LoopbackServer webServer(QStringLiteral("web_server.py"), {web.path()});
    LoopbackServer service(QStringLiteral("backup_service.py"), {store.path()});
    ASSERT_GT(webServer.port(), 0);
    ASSERT_GT(service.port(), 0);
    // Where the service is, as the town hall's machine settings say (with an authority file
    // alone, no address is taken from a plain-http answer).
    writeFile(store.file("accounts.json"), R"({"ana@exemplu.ro": {"pass": "PAROLA", "confirmed": true,
                                             "code": "012345", "created": "01.02.2019"}})");
    IniFile machineSettings(machine.file("DUV.dII"));
    machineSettings.WriteString("68", "ServerWeb", webServer.url("ok"));
    machineSettings.WriteString("68", "CertServer", TEST_SOURCE_DIR "/maintenance/remote/tls/ca.pem");
    machineSettings.WriteString("68", "PortServer", QString::number(service.port()));
    machineSettings.WriteString("68", "HostServer", QStringLiteral("127.0.0.1"));
    const QString archive = work.file("salvare.zqe");
    const int code = runProgram([&] {
        firstStart();
        utility({"Salvare / Incarcare baza de date"},
                {pressIn("Form21", "SaveBut"), chooseFile(archive), message("transmiteti salvarea", TErori::mrYes),
                 window("NetF", [](QWidget* w) {
                     typeInto(w, "Email", "ana@exemplu.ro");
                     typeInto(w, "Pass", "PAROLA");
                     press(w, "LoginB");
                 })});
        EXPECT_TRUE(op.trace.join('\n').contains("Salvare incheiata cu succes")) << op.trace.join('\n').toStdString();
        utility({"Condica de sugestii"}, {window("Sugestii", [](QWidget* w) {
                    typeInto(w, "nume", "Ana Pop");
                    typeInto(w, "telefon_fax", "0744123456");
                    typeInto(w, "mail", "ana@exemplu.ro");
                    QTest::mouseClick(w->findChild<QWidget*>("produs"), Qt::LeftButton);
                    QTest::keyClicks(w->findChild<QWidget*>("produs"), "Lista pe strazi, va rog");
                    press(w, "MemoBut");
                })});
        EXPECT_TRUE(lastMessage().startsWith("Transmitere Sugestie")) << lastMessage().toStdString();
        quit();
    });
    EXPECT_EQ(code, 0);
    // The copy the service stored is the backup, byte for byte.
    const QStringList copies = QDir(store.file("copies")).entryList(QDir::Files);
    ASSERT_EQ(copies.size(), 1) << copies.join(", ").toStdString();
    EXPECT_EQ(readFile(store.file("copies/" + copies[0])), readFile(archive));
    QFile suggestions(web.file("suggestions.jsonl"));
    ASSERT_TRUE(suggestions.open(QIODevice::ReadOnly));
    const QJsonObject got = QJsonDocument::fromJson(suggestions.readLine()).object();
    EXPECT_EQ(got["fields"].toObject()["nume"].toArray()[0].toString(), "Ana Pop");
    EXPECT_EQ(got["fields"].toObject()["produs"].toArray()[0].toString(), "Lista pe strazi, va rog");
    EXPECT_EQ(got["fields"].toObject()["comuna"].toArray()[0].toString(), "RAFOV / PRAHOVA");
}

// The national register's validation report, as its server sent it back for the first
// household, read from the folder the clerk chooses: the list names the household's place,
// the refused chapter and the reason.
TEST_F(Scenario, TheValidationReportReaderListsARefusalAtItsHousehold)
{
    qint64 first = -1;
    QString list;
    const int code = runProgram([&] {
        firstStart();
        inRegister([&](QWidget* w) {
            addVolume(w, "RAFOV", "135039", "4", "50");
            first = static_cast<TEvidente*>(w)->CurrentIdid();
            press(w, "CloseBut");
        });
        ASSERT_GT(first, 0);
        desktop.folder = work.file("raspuns RAN");
        QDir().mkpath(desktop.folder + "/CAP2b");
        writeFile(desktop.folder + "/CAP2b/" + QString::number(first) + "R.html",
                  "<html><body>Raport validare<br/>\r\nDenumire fisier: CAP2b/" + QByteArray::number(first) +
                      ".xml<br/>\r\nStare registru: RESPINS<br/>\r\nMotiv: Suprafata parcelei lipseste</body></html>");
        report({"R.A.N. - Export date in R.A.N.", "Interpretare erori"});
        expectOpened();
        list = desktop.opened.value(0);
        quit();
    });
    EXPECT_EQ(code, 0);
    const QStringList rows = workbookRows(list, "CAP2b");
    ASSERT_EQ(rows.size(), 1) << rows.join("\n").toStdString();
    const QString row = rows[0];
    EXPECT_TRUE(row.contains("RAFOV") && row.contains("CAP2b") && row.contains("Suprafata parcelei lipseste"))
        << row.toStdString();
    EXPECT_TRUE(row.split('|').contains("4")) << "the volume: " << row.toStdString();
}

// The national register's export of a register whose volume was typed without its locality's
// code: the run asks which locality of the town hall's unit it is, stores that code on the
// volume and writes the register's files, which xmllint reads; so are the county council's.
TEST_F(Scenario, TheExportAsksTheLocalitysCodeWithinTheUnit)
{
    REQUIRE_READER(xmllint, "xmllint");
    const int code = runProgram([&] {
        firstStart();
        inRegister([&](QWidget* w) {
            addVolume(w, "BUDA", "", "1", "50");
            press(w, "But3");
            typeMember(w, "ModiOmB", "Dobre", "gheorghe", personalCode(1, QDate(1958, 7, 1), 44));
            press(w, "CloseBut");
        });
        EXPECT_EQ(storedRows(data, "Volume", {"LOCALIT", "SIRUTA"}), (QList<QStringList>{{"BUDA", ""}}));
        desktop.folder = work.file("ran");
        QDir().mkpath(desktop.folder);
        report({"R.A.N. - Export date in R.A.N.", "Export Date"},
               {window("AddSiruta",
                       [](QWidget* d) {
                           choose(d, "Loc", "BUDA");
                           press(d, "MemoBut");
                       }),
                message("Continuam", TErori::mrYes)});
        EXPECT_TRUE(lastMessage().contains("Exportul a fost realizat")) << op.trace.join("\n").toStdString();
        // The county council's files, from the main window's hidden button as the program presses it.
        desktop.folder = work.file("judet");
        QDir().mkpath(desktop.folder);
        command("Button2", [&] { press(form3().Button2); });
        quit();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(storedRows(data, "Volume", {"LOCALIT", "SIRUTA"}), (QList<QStringList>{{"BUDA", "135066"}}));
    QStringList files;
    for (QDirIterator it(work.file("ran"), {"*.xml"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next();
    ASSERT_FALSE(files.isEmpty());
    QByteArray out, err;
    EXPECT_EQ(testsupport::run(xmllint, QStringList{"--noout"} + files, &out, &err), 0) << err.constData();
    bool named = false;
    for (const QString& f : files)
        named = named || readFile(f).contains("135066");
    EXPECT_TRUE(named) << "no file names the locality's code";
    const QString county = work.file("judet/Export_CJ");
    const QStringList countyFiles{county + "/REGISTRU.xml", county + "/MEMBRI_GOSPODARIE.xml"};
    EXPECT_EQ(testsupport::run(xmllint, QStringList{"--noout"} + countyFiles, &out, &err), 0) << err.constData();
    EXPECT_TRUE(readFile(countyFiles[0]).contains("BUDA")) << readFile(countyFiles[0]).constData();
    EXPECT_TRUE(readFile(countyFiles[1]).contains(personalCode(1, QDate(1958, 7, 1), 44).toUtf8()))
        << readFile(countyFiles[1]).constData();
}

// The year's work copied into the next year; a backup made from the menu; a position deleted
// by mistake; the backup loaded gives it back with its members and parcels.
TEST_F(Scenario, TheYearCopyABackupAndItsRestore)
{
    const QString archive = work.file("salvare.zqe");
    const auto rowsOf = [this](const char* table, const QStringList& fields) {
        QList<QStringList> rows = storedRows(data, table, fields);
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    QList<QStringList> households, members, parcels;
    const int code = runProgram([&] {
        onFirstVolume([&](QWidget* w) {
            addPosition(w, "2");
            showHousehold(w, 1);
            press(w, "But3");
            typeMember(w, "ModiOmB", "Ionescu", "petre", personalCode(1, QDate(1955, 4, 4), 7));
            press(w, "But5");
            addParcel(w, {{"NrCad", QStringLiteral("777")}, {"Ari", QStringLiteral("12")}});
            press(w, "CloseBut");
        });
        // 2015 into 2016, every chapter.
        utility({"Copie datele de pe un An pe altul"},
                {window("MutaAnF",
                        [](QWidget* w) {
                            choose(w, "DinAnul", "2015");
                            choose(w, "InAnul", "2016");
                            press(w, "MemoBut");
                        }),
                 message("Doriti sa copiati datele", TErori::mrYes)});
        EXPECT_TRUE(lastMessage().contains("Datele au fost copiate cu succes")) << lastMessage().toStdString();
        QStringList years;
        for (const QStringList& r : storedRows(data, "Cap2B", {"NRCAD", "ANUL"}))
            years << r.join(' ');
        std::sort(years.begin(), years.end());
        EXPECT_EQ(years, (QStringList{"777 2015", "777 2016"}));
        EXPECT_EQ(count(data, "Cap1.dbf", "NUME=? AND ANUL=2016", {QStringLiteral("IONESCU")}), 1);

        utility({"Salvare / Incarcare baza de date"},
                {pressIn("Form21", "SaveBut"), chooseFile(archive)});
        households = rowsOf("Identificare", {"IDID", "POZ"});
        members = rowsOf("Cap1", {"IDID", "ANUL", "NUME", "CNP"});
        parcels = rowsOf("Cap2B", {"IDID", "ANUL", "NRCAD"});
        // The second position deleted, the later ones not renumbered; the verification's
        // reminder, due on this register, put off.
        inRegister(
            [&](QWidget* w) {
                showHousehold(w, 1);
                op.steps.push_back(message("Doriti sa stergeti Pozitia 2", TErori::mrYes));
                op.steps.push_back(message("renumerotam pozitiile urmatoare", TErori::mrNo));
                press(w, "DelPozB");
                press(w, "CloseBut");
            },
            {pressIn("VerifAntetF", "CloseBut")});
        EXPECT_EQ(storedRows(data, "Identificare", {"POZ"}), (QList<QStringList>{{"1"}}));
        EXPECT_EQ(count(data, "Cap2B.dbf"), 0);
        // The load ends the program once it has replaced the register.
        op.reset();
        op.steps.push_back(pressIn("Form21", "LoadBut"));
        op.steps.push_back(message("Continuam operatiunea", TErori::mrYes));
        op.steps.push_back(chooseFile(archive));
        mainmenus::Entry(form3().PopupMenu2, {"Salvare / Incarcare baza de date"})->trigger();
        EXPECT_TRUE(lastMessage().contains("Restaurare incheiata cu succes")) << op.trace.join("\n").toStdString();
        // Closed here only so that a failed test does not hang.
        EXPECT_FALSE(form3().isVisible()) << "the program did not end after the load";
        if (form3().isVisible())
            quit();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(op.stray.isEmpty()) << op.stray.join(", ").toStdString();
    EXPECT_EQ(rowsOf("Identificare", {"IDID", "POZ"}), households);
    EXPECT_EQ(rowsOf("Cap1", {"IDID", "ANUL", "NUME", "CNP"}), members);
    EXPECT_EQ(rowsOf("Cap2B", {"IDID", "ANUL", "NRCAD"}), parcels);
}

// The special mentions another program exported into "Mentiuni.xlsx", taken into a register
// that came from that program (its households carry that program's position identifier IDPOZ):
// each mention goes to its household's chapter 16, its continuation lines joined.
TEST_F(Scenario, TheOtherProgramsMentionsGoToTheirHouseholds)
{
    QList<qint64> ids;
    int code = runProgram([&] {
        onFirstVolume([&](QWidget* w) {
            addPosition(w, "2");
            for (int k = 0; k < 2; ++k) {
                showHousehold(w, k);
                ids << static_cast<TEvidente*>(w)->CurrentIdid();
            }
            press(w, "CloseBut");
        });
        quit();
    });
    ASSERT_EQ(code, 0);
    ASSERT_EQ(ids.size(), 2);
    // The other program's identifiers, as its register carried them.
    const QString identification = dbf::resolveTableFile(data + "/Identificare.dbf");
    dbf::addFields(identification, {dbf::Field::decimal("IDPOZ", 10)});
    sql::Database::instance().reset();
    for (int k = 0; k < 2; ++k)
        sql::Database::instance().exec("UPDATE " + sql::quotedTable(identification) + " SET IDPOZ=? WHERE IDID=?",
                                       {501 + k, ids[k]});
    sql::Database::instance().reset();
    const QString folder = work.file("export");
    QDir().mkpath(folder);
    writeSheet(folder + "/Mentiuni.xlsx", {{QString("Mentiuni")},
                                           {QVariant(), 502, QString("Teren in litigiu")},
                                           {QString("dosar 12/2019"), QVariant(), QVariant()},
                                           {QVariant(), 999, QString("Fara gospodarie")}});
    code = runProgram([&] {
        startWithoutPassword();
        desktop.folder = folder;
        command("Button5", [&] { press(form3().Button5); });
        quit();
    });
    EXPECT_EQ(code, 0);
    QList<QStringList> stored;
    for (QStringList r : storedRows(data, "Cap16", {"IDID", "OBS"}))
        if (!r[1].isEmpty()) {
            r[0] = QString::number(ids.indexOf(r[0].toLongLong()) + 1);
            stored << r;
        }
    EXPECT_EQ(stored, (QList<QStringList>{{"2", "Teren in litigiu\rdosar 12/2019"}}));
}

} // namespace
