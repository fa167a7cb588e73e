// A town hall's year on an empty register, through the program as shipped: the household's
// land, buildings and documents: a parcel and a house typed into their dialogs with a photo
// chosen from disk, the finance department's export of the log that lists them, the
// certificates and the income form.
#include "scenario.h"

#include "register/householdwindow.h"
#include "register/identification.h"

#include <QImage>

namespace {

// The first household's parcel and house with their photo: stored as typed, the photo's rows
// pointing at the picture, which each page's "Arata poza" opens; the finance export of the log
// lists the four changes, newest first.
TEST_F(Scenario, AParcelAndAHouseWithTheirPhotoAndTheLogsFinanceExport)
{
    // A real small picture, where the clerk keeps the parcels' photos.
    const QString photo = work.file("Poze/parcela 1.jpg");
    QDir().mkpath(work.file("Poze"));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(photo, "JPG"));
    const QString head = personalCode(1, QDate(1958, 7, 1), 44);
    qint64 first = -1;
    QString export_;
    const int code = runProgram([&] {
        onFirstVolume([&](QWidget* w) {
            auto* ev = static_cast<TEvidente*>(w);
            first = ev->CurrentIdid();
            press(w, "But3");
            typeMember(w, "ModiOmB", "Dobre", "gheorghe", head);
            press(w, "But5");
            addParcel(w, {{"NrCad", QStringLiteral("10234")},
                          {"NrTarla", QStringLiteral("7")},
                          {"Ari", QStringLiteral("35")},
                          {"VecN", QStringLiteral("drum")}});
            op.steps.push_back(chooseFile(photo));
            press(w, "AddPoza");
            // Shown at once, not only after moving to another parcel and back.
            EXPECT_TRUE(w->findChild<QPushButton*>("ArataPoza")->isEnabled());
            press(w, "ArataPoza");
            EXPECT_EQ(desktop.opened, QStringList{photo});
            // The house, built in 1980, 85 sq m, with the same picture.
            addHouse(w);
            op.steps.push_back(chooseFile(photo));
            press(w, "AddPozaCap11");
            press(w, "ShowPozaCap11");
            EXPECT_EQ(desktop.opened, (QStringList{photo, photo}));
            press(w, "CloseBut");
        });
        ASSERT_GT(first, 0);
        const QString year = form3().Anul->currentText();
        EXPECT_EQ(storedRows(data, "Cap2B", {"IDID", "ANUL", "RAND", "NRCAD", "NRTARLA", "SUPIN", "VECN", "TITULARI"}),
                  (QList<QStringList>{{QString::number(first), year, "1", "10234", "7", "3500", "DRUM", "DOBRE Gheorghe;"}}));
        EXPECT_EQ(storedRows(data, "Fisiere", {"IDID", "ANUL", "RAND", "FISIER"}),
                  (QList<QStringList>{{QString::number(first), year, "1", photo}}));
        const QList<QStringList> buildings = storedRows(data, "Cap11", {"IDID", "SUPRAF1", "ANULT1", "TIP1", "FISIER"});
        ASSERT_EQ(buildings.size(), 1);
        EXPECT_EQ(buildings[0].mid(0, 3), (QStringList{QString::number(first), "85", "1980"}));
        // The code of the lists' first type and use.
        EXPECT_EQ(buildings[0][3], "A.1.a.");
        EXPECT_EQ(buildings[0][4], photo);

        utility({"Istoricul modificarii datelor"}, {pressIn("LogView", "Button1"), pressIn("LogView", "CloseBut")});
        expectOpened();
        export_ = desktop.opened.value(0);
        quit();
    });
    EXPECT_EQ(code, 0);
    // The export as its reader reads it: the parcel's two changes, newest first.
    const QStringList rows = workbookRows(export_, " Cap.");
    ASSERT_EQ(rows.size(), 4) << rows.join("\n").toStdString();
    const auto action = [&rows](int k) {
        for (const QString& cell : rows[k].split('|'))
            if (cell.contains(" Cap."))
                return cell;
        return QString();
    };
    EXPECT_TRUE(action(0).startsWith("Alegere Poza Constructie Cap.11 ")) << rows[0].toStdString();
    EXPECT_TRUE(action(1).startsWith("Adaugare Constructie Cap.11 ")) << rows[1].toStdString();
    EXPECT_EQ(action(2), "Alegere Poza Parcela Cap.2 b) RAFOV TIP 1 Vol.1 Poz.1 Rand 1");
    EXPECT_EQ(action(3), "Adaugare Parcela Cap.2 b) RAFOV TIP 1 Vol.1 Poz.1 Rand 1");
}

// Four parcels typed with the codes 2, 4, 6, 8: renumbered 1 to 4 and printed, one found by its
// number, then moved to another household through the person search with the reason of the move.
TEST_F(Scenario, ParcelsRenumberedSearchedAndMovedToAnotherHousehold)
{
    QList<qint64> ids;
    QString printed;
    const int code = runProgram([&] {
        onFirstVolume([&](QWidget* w) {
            auto* ev = static_cast<TEvidente*>(w);
            addPosition(w, "2");
            for (int k = 0; k < 2; ++k) {
                showHousehold(w, k);
                ids << ev->CurrentIdid();
                press(w, "But3");
                typeMember(w, "ModiOmB", k ? "Ionescu" : "Dobre", k ? "petre" : "gheorghe",
                           personalCode(1, QDate(1960 + k, 2, 2), k + 1));
            }
            showHousehold(w, 0);
            press(w, "But5");
            for (int rand : {2, 4, 6, 8}) {
                addParcel(w, {{"Rand", QString::number(rand)},
                              {"NrParc", QStringLiteral("p%1").arg(rand)},
                              {"Ari", QString::number(10 * rand)}});
            }
            op.steps.push_back(message("Doriti sa renumerotam Cod rand?", TErori::mrYes));
            press(w, "Renum");
            // The chapter's print: the workbook of the four parcels.
            press(w, "Button2");
            ASSERT_EQ(desktop.opened.size(), 1);
            printed = desktop.opened[0];
            op.steps.push_back(window("SelParcela", [](QWidget* d) {
                typeInto(d, "NrParc", "p6");
                press(d, "MemoBut");
            }));
            press(w, "Search2b");
            // Typed as it was into the parcel dialog, which stored it in upper case.
            EXPECT_EQ(ev->Px.AsString("NRPARC"), "P6");
            op.steps.push_back(message("Alegeti pozitia la care ducem parcela!", TErori::mrOk));
            op.steps.push_back(findPerson("IONESCU"));
            // The reason after the text the prompt proposes.
            op.steps.push_back(window("MutaParc", [](QWidget* d) {
                auto* reason = d->findChild<QLineEdit*>("Motiv");
                QTest::mouseClick(reason, Qt::LeftButton);
                QTest::keyClick(reason, Qt::Key_End);
                QTest::keyClicks(reason, " vanzare 2019");
                press(d, "MemoBut");
            }));
            press(w, "MoveParc");
            press(w, "CloseBut");
        });
        quit();
    });
    EXPECT_EQ(code, 0);
    ASSERT_EQ(ids.size(), 2);
    QList<QStringList> parcels;
    for (QStringList r : storedRows(data, "Cap2B", {"IDID", "RAND", "NRPARC", "SUPIN", "MENTIUNI"})) {
        r[0] = QString::number(ids.indexOf(r[0].toLongLong()) + 1);
        parcels << r;
    }
    std::sort(parcels.begin(), parcels.end());
    EXPECT_EQ(parcels, (QList<QStringList>{{"1", "1", "P2", "2000", ""},
                                           {"1", "2", "P4", "4000", ""},
                                           {"1", "4", "P8", "8000", ""},
                                           {"2", "1", "P6", "6000", "Mutat de la Tip 1 Vol.1 Poz.1-DOBRE Gheorghe vanzare 2019"}}));
    // The print as its reader reads it, one row a parcel, in code order.
    QStringList listed;
    for (const QString& row : workbookRows(printed, "P"))
        for (const QString& cell : row.split('|'))
            if (cell.size() == 2 && cell.startsWith('P') && cell[1].isDigit())
                listed << cell;
    EXPECT_EQ(listed, (QStringList{"P2", "P4", "P6", "P8"}));
}

// The household's certificates: one of each paying-agency type, listing its two parcels, and one
// of a type the town hall adds with its fee, each written and opened, read back by LibreOffice
// with the head's name and code; a copy of one under today's date, deleted again; the social-aid
// income form with the wheat's and the pasture's areas.
TEST_F(Scenario, CertificatesOfEveryTypeACopyDeletedAndTheIncomeForm)
{
    const QString head = personalCode(2, QDate(1970, 2, 20), 5);
    QStringList documents;
    QString incomeForm;
    const int code = runProgram([&] {
        onFirstVolume([&](QWidget* w) {
            auto* ev = static_cast<TEvidente*>(w);
            press(w, "But3");
            typeMember(w, "ModiOmB", "Stan", "elena", head);
            // Two parcels, arable land with wheat and a pasture.
            press(w, "But5");
            addParcel(w, {{"NrCad", QStringLiteral("812")}, {"NrTarla", QStringLiteral("4")}, {"BlocF", QStringLiteral("B12")},
                          {"Ha", QStringLiteral("1")}, {"Ari", QStringLiteral("50")}});
            addParcel(w, {{"Categ", QStringLiteral("Pasuni")}, {"NrParc", QStringLiteral("p9")}, {"Ari", QStringLiteral("60")}});
            typeIntoChapter(ev, 4, 1, 4, "1\t50\t");
            typeIntoChapter(ev, 4, 2, 4, "0\t60\t");
            typeIntoChapter(ev, 8, 2, 2, "1\t50\t");
            op.steps.push_back(window("AdevTab", [&](QWidget* list) {
                const auto issue = [&](const QString& type) {
                    op.steps.push_back(window("AdeverintaF", [type](QWidget* f) {
                        choose(f, "TipAdev", type);
                        typeInto(f, "Intocmit", "Ionescu Ana");
                        press(f, "ListButon");
                    }));
                    press(list, "AddBut");
                    documents << desktop.opened.value(desktop.opened.size() - 1);
                };
                issue("A.P.I.A. - 2019");
                issue("A.P.I.A.-P.J.-2019");
                // A type of the town hall's own, with its fee and the members' chapter.
                op.steps.push_back(window("AdeverintaF", [&](QWidget* f) {
                    op.steps.push_back(window("DefAdev", [](QWidget* d) {
                        typeInto(d, "TipAdev", "Adeverinta de domiciliu");
                        typeInto(d, "TaxaT", "5");
                        typeInto(d, "Serveste", "banca");
                        press(d, "CheckBox1");
                        press(d, "MemoBut");
                    }));
                    press(f, "AddModelBut");
                    EXPECT_EQ(f->findChild<QComboBox*>("TipAdev")->currentText(), "ADEVERINTA DE DOMICILIU");
                    typeInto(f, "Intocmit", "Ionescu Ana");
                    press(f, "ListButon");
                }));
                press(list, "AddBut");
                documents << desktop.opened.value(desktop.opened.size() - 1);
                // The last one copied under today's date.
                op.steps.push_back(message("Doriti sa copiati", TErori::mrYes));
                press(list, "CopyBut");
                documents << desktop.opened.value(desktop.opened.size() - 1);
                // The copy, issued by mistake, deleted again (the current row).
                op.steps.push_back(message("Stergem Adeverinta selectata?", TErori::mrYes));
                press(list, "DelBut");
                press(list, "AjSocBut");
                incomeForm = desktop.opened.value(desktop.opened.size() - 1);
                press(list, "CloseBut");
            }));
            press(w, "AdevBut");
            press(w, "CloseBut");
        });
        quit();
    });
    EXPECT_EQ(code, 0);
    const QList<QStringList> issued = storedRows(data, "AdevElib", {"IDADEVEL", "TIPADEV", "BENEF", "SERVESTE"});
    ASSERT_EQ(issued.size(), 3);
    EXPECT_EQ(issued[0].mid(1), (QStringList{"A.P.I.A. - 2019", "STAN Elena", "A.P.I.A."}));
    EXPECT_EQ(issued[1].mid(1), (QStringList{"A.P.I.A.-P.J.-2019", "STAN Elena", "A.P.I.A."}));
    EXPECT_EQ(issued[2].mid(1), (QStringList{"ADEVERINTA DE DOMICILIU", "STAN Elena", "banca"}));
    QList<QStringList> types;
    for (const QStringList& t : storedRows(data, "Adeverinte", {"TIPADEV", "SERVESTE"}))
        if (t[0] == "ADEVERINTA DE DOMICILIU")
            types << t;
    EXPECT_EQ(types, (QList<QStringList>{{"ADEVERINTA DE DOMICILIU", "banca"}}));
    // The copy's document went with its row; each other one as LibreOffice reads it.
    ASSERT_EQ(documents.size(), 4);
    EXPECT_TRUE(QFileInfo::exists(documents[2]));
    EXPECT_FALSE(QFileInfo::exists(documents.takeLast()));
    for (const QString& document : documents) {
        SCOPED_TRACE(document.toStdString());
        const QString text = documentText(document);
        EXPECT_TRUE(text.contains("STAN")) << text.toStdString();
        EXPECT_TRUE(text.contains(head)) << text.toStdString();
        EXPECT_FALSE(text.contains('[')) << "a marker left: " << text.toStdString();
        if (document != documents[0] && document != documents[1]) {
            EXPECT_TRUE(text.contains("Incasat taxa de timbru 5 lei")) << text.toStdString();
            EXPECT_TRUE(text.contains("Eliberăm prezenta pentru a-i servi la banca.")) << text.toStdString();
            continue;
        }
        // The paying agency's: a table row a parcel (hectares, ares, use, block), the rows left
        // unused dotted; chapter 3's owned and used area, 1.5 + 0.6 ha.
        QStringList lines;
        for (const QString& line : text.split('\n'))
            if (!line.trimmed().isEmpty())
                lines << line.trimmed();
        const QStringList parcels = {"ha", "ari", "1", "50,00", "Teren arabil", "B12", "0", "60,00", "Pasuni naturale",
                                     "..........", "Perioada de păşunat: ................................"};
        const qsizetype at = lines.indexOf("ari");
        EXPECT_EQ(lines.mid(at - 1, parcels.size()), parcels);
        for (const QStringList& row : {QStringList{"Suprafata agricola in proprietate Cap.2a, cod 10", "01", "2", "10"},
                                       QStringList{"Suprafata agricola utilizata cod (1+2-9)", "17", "2", "10"}})
            EXPECT_EQ(lines.mid(lines.indexOf(row[0]), 4), row);
    }
    ASSERT_TRUE(incomeForm.endsWith(".xlsx")) << incomeForm.toStdString();
    // The income form: the wheat's and the pasture's hectares against their coefficients, the
    // household's heading beside them, the net income's sum.
    const QStringList income = workbookRows(incomeForm, "");
    for (const QString& row : QStringList{"Grupa|Cod|Denumire|SUPRAFATA sau NUMAR ANIMALE|Coeficient (euro)|Venit (euro)",
                               "P1|120|Grau comun|1.5|170|=D2*G2", "P1|121|Grau dur|0|74|=D3*G3",
                               "P1|124|Ovaz|0|VENITUL NET (EURO)|=SUM(H2:H76)|90|=D7*G7",
                               "P1|130|Cartofi|0|Localitatea : RAFOV|1051|=D15*G15",
                               "P1|131|Sfecla de zahar - fara seminceri|0|Volumul : 1|720|=D16*G16",
                               "P1|331|Rapita|0|Pozitia : 1|195|=D17*G17",
                               "P1|332|Floarea soarelui|0|Titular : STAN Elena|173|=D18*G18",
                               "P4|150|Pajisti si pasuni permanente|0.6|80|=D42*G42"})
        EXPECT_TRUE(income.contains(row)) << row.toStdString() << "\n" << income.join("\n").toStdString();
}

// A legal entity's household (register type 3): its identification typed into the entity's
// dialog, then its paying-agency certificate names the entity and its representative.
TEST_F(Scenario, ALegalEntitysIdentificationAndItsCertificate)
{
    QString document;
    const int code = runProgram([&] {
        onFirstVolume("3", [&](QWidget* w) {
            editIdentification(w, "ModiIdentif2", [&](QWidget* d) {
                typeInto(d, "Nume3", "Agro Rafov SRL");
                typeInto(d, "Siruta3", "135039");
                choose(d, "TipExploat", d->findChild<QComboBox*>("TipExploat")->itemText(0));
                typeInto(d, "NumeR", "Popescu Ion");
                typeInto(d, "SirutaR", "135039");
                press(d, "MemoBut");
            });
            op.steps.push_back(window("AdevTab", [&](QWidget* list) {
                op.steps.push_back(window("AdeverintaF", [](QWidget* f) {
                    choose(f, "TipAdev", "A.P.I.A.-P.J.-2019");
                    typeInto(f, "Intocmit", "Ionescu Ana");
                    press(f, "ListButon");
                }));
                press(list, "AddBut");
                document = desktop.opened.value(desktop.opened.size() - 1);
                press(list, "CloseBut");
            }));
            press(w, "AdevBut");
            press(w, "CloseBut");
        });
        EXPECT_EQ(storedRows(data, "Identificare", {"NUME3", "SIRUTA3", "NUMER", "SIRUTAR"}),
                  (QList<QStringList>{{"AGRO RAFOV SRL", "135039", "Popescu Ion", "135039"}}));
        quit();
    });
    EXPECT_EQ(code, 0);
    ASSERT_FALSE(document.isEmpty());
    const QString text = documentText(document);
    EXPECT_TRUE(text.contains("AGRO RAFOV SRL")) << text.toStdString();
    EXPECT_FALSE(text.contains('[')) << "a marker left: " << text.toStdString();
}

} // namespace
