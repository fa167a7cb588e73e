// A town hall's year on an empty register, through the program as shipped: every report of the
// "Rapoarte" menu run once on the register the scenario typed (two households of a volume, their
// members, a deceased one among them, identification, two parcels on one deed, one of them a
// pasture, chapters 2a, 6, 7 and 10a, a house and a stable, a certificate, a succession, a
// pre-emption offer and mentions, a parcel leased twice), each output read by the reader a clerk
// has (openpyxl, LibreOffice, xmllint) and compared row by row with what it should hold.
#include "scenario.h"

#include "register/householdwindow.h"

#include <QDirIterator>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>

namespace {

// A report's output file as its reader reads it: a workbook's rows (every sheet), each its
// cells without the empty ones; a document's text through LibreOffice or an XML file checked
// by xmllint, as one row of its lines, each trimmed. No marker of a template is left.
QList<QStringList> readerRows(QString file)
{
    if (file.startsWith("print "))
        file = file.mid(6);
    const QString suffix = QFileInfo(file).suffix().toLower();
    QByteArray out, err;
    QString text;
    QList<QStringList> rows;
    if (suffix == "xlsx" || suffix == "xlsm") {
        const int rc = testsupport::run(testsupport::debianPython(),
                                        {"-c",
                                         "import sys, openpyxl\n"
                                         "for ws in openpyxl.load_workbook(sys.argv[1]).worksheets:\n"
                                         "    for r in ws.iter_rows(values_only=True):\n"
                                         "        t = [' '.join(str(v).split()) for v in r if v is not None]\n"
                                         "        if t: print('|'.join(t))\n",
                                         file},
                                        &out, &err);
        EXPECT_EQ(rc, 0) << file.toStdString() << ": " << err.constData();
        text = QString::fromUtf8(out);
        for (const QString& line : text.split('\n', Qt::SkipEmptyParts))
            rows << line.split('|');
    } else {
        if (suffix == "xml") {
            EXPECT_EQ(testsupport::run("xmllint", {"--noout", file}, &out, &err), 0) << file.toStdString() << ": " << err.constData();
            // A date element carries the time of day it was written at.
            text = QString::fromUtf8(readFile(file)).replace(QRegularExpression("T\\d\\d:\\d\\d:\\d\\d<"), "Thh:mm:ss<");
        } else {
            text = documentText(file);
        }
        QStringList lines;
        for (const QString& line : text.split('\n'))
            if (!line.trimmed().isEmpty())
                lines << line.trimmed();
        rows << lines;
    }
    EXPECT_FALSE(text.contains("#DBF") || text.contains("%NRCRT")) << "a marker left in " << file.toStdString();
    return rows;
}

// Whether `cells` is one of a workbook's rows, cell for cell, or runs line for line in a
// document's or XML file's lines (its one row).
bool holds(const QString& file, const QList<QStringList>& rows, const QStringList& cells)
{
    if (file.endsWith(".xlsx"))
        return rows.contains(cells);
    const QStringList& lines = rows.value(0);
    for (qsizetype at = lines.indexOf(cells.value(0)); at >= 0; at = lines.indexOf(cells.value(0), at + 1))
        if (lines.mid(at, cells.size()) == cells)
            return true;
    return false;
}

TEST_F(Scenario, EveryReportOnceOnTheScenariosRegister)
{
    const QString head = personalCode(1, QDate(1961, 3, 14), 12), wife = personalCode(2, QDate(1965, 11, 2), 31),
                  child = personalCode(5, QDate(2012, 5, 5), 44), lessee = personalCode(1, QDate(1970, 8, 8), 5);
    // Per report, the files it made, in the order run.
    QList<std::pair<QString, QStringList>> outputs;
    QStringList menu;   // the reports menu's entries
    qint64 second = -1;   // the second household
    // Longer than one stored piece of 120 characters.
    const QString mentions = QStringLiteral("Teren in litigiu pe rolul Judecatoriei Ploiesti, dosar 1234/281/2019; "
                                            "vecinul de la nord contesta hotarul de la drum din anul 2018.");
    const int code = runProgram([&] {
        onFirstVolume([&](QWidget* w) {
            auto* ev = static_cast<TEvidente*>(w);
            addPosition(w, "2");
            showHousehold(w, 0);
            press(w, "But3");
            typeMember(w, "ModiOmB", "Popescu", "ion", head);
            typeMember(w, "AddOmB", "Popescu", "maria", wife, "sot/sotie");
            typeMember(w, "AddOmB", "Popescu", "andrei", child, "fiu/fiica");
            // The household marked of the town hall's own type.
            editIdentification(w, "ModiIdentif", [](QWidget* d) {
                typeInto(d, "Strada1", "Mare");
                typeInto(d, "Nr1", "12");
                press(d, "TipGosp");
                choose(d, "TipExploat", d->findChild<QComboBox*>("TipExploat")->itemText(0));
                press(d, "MemoBut");
            });
            press(w, "But5");
            addParcel(w, {{"Act", QStringLiteral("Titlu de proprietate")},
                          {"NrAct", QStringLiteral("4417")},
                          {"NrCad", QStringLiteral("501")},
                          {"NrTarla", QStringLiteral("7")},
                          {"Ari", QStringLiteral("35")}});
            addParcel(w, {{"Categ", QStringLiteral("Pasuni")},
                          {"NrTarla", QStringLiteral("9")},
                          {"NrParc", QStringLiteral("p31")},
                          {"Ari", QStringLiteral("60")}});
            // Arable land, pasture and hayfield in the locality; cows.
            typeIntoChapter(ev, 4, 1, 4, "2\t50\t");
            typeIntoChapter(ev, 4, 2, 4, "1\t");
            typeIntoChapter(ev, 4, 3, 5, "40\t");
            typeIntoChapter(ev, 16, 4, 2, "5\t6\t");
            // Irrigated arable land (1 ha 23 a) and fertilisers on 1.5 ha, 2.125 kg: unit totals.
            typeIntoChapter(ev, 15, 2, 2, "1\t23\t");
            typeIntoChapter(ev, 19, 1, 2, "1.5\t2.125\t");
            addHouse(w);
            showHousehold(w, 1);
            second = ev->CurrentIdid();
            press(w, "But3");
            typeMember(w, "ModiOmB", "Ionescu", "petre", lessee);
            // The second household: a stable of 30.5 sq m, its certificate, the succession of
            // the late wife, a pre-emption offer and its mentions.
            addDeceasedSpouse(w, "Ionescu", "elena");
            addBuilding(w, "30.5", 5, 8, "1990");
            addProducerCertificate(w);
            addSuccession(w, "IONESCU", "Ionescu Petre");
            addPreemption(w);
            writeMentions(w, mentions);
            showHousehold(w, 0);
            // A lease of 15 years from the first register year on, and the same parcel leased
            // again from 2016 by mistake.
            addLease(w, "IONESCU", "0.2", "B7", "12", "150", "01.03.2015", "15");
            addLease(w, "IONESCU", "0.1", "B7", "13", "80", "01.03.2016", "15", true);
            press(w, "CloseBut");
        });

        const auto run = [&](const QStringList& path, std::vector<Step> steps = {}) {
            report(path, std::move(steps));
            outputs.append({path.join(" > "), desktop.opened});
        };
        run({"Liste Persoane", "Evidenta populatiei"}, {pressIn("EviPop", "MemoBut")});
        // Born 1960 to 1966: the head and his wife, not the child nor the other head.
        run({"Liste Persoane", "Lista persoane dupa varsta"}, {window("DataNSel", [](QWidget* d) {
                typeDate(d, "Data0", "01.01.1960");
                typeDate(d, "Data1", "31.12.1966");
                press(d, "ListButon");
            })});
        run({"Liste Persoane", "Centralizator Familii - Numar membri"});
        run({"Liste Persoane", "Borderou Componenta gospodariei"});
        run({"Liste Persoane", "Tip gospodarie"});
        run({"Tabele centralizatoare - Anexa 2"}, {chooseFile(work.file("Anexa2.xlsx"))});
        run({"Totaluri pe capitole"}, {pressIn("TotalCap", "MemoBut")});
        run({"Contracte de Arenda", "Verificare parcele arendate de doua ori"}, {pressIn("SelPer", "ListButon")});
        run({"Contracte de Arenda", "Situatie D.A.J.", "Format Valcea"});
        run({"Contracte de Arenda", "Situatie D.A.J.", "Format Bacau"});
        run({"Contracte de Arenda", "Raport statistic"});
        run({"Borderou Acte de proprietate - Total"});
        for (const char* accounts : {"Terenuri", "Constructii", "Cumulat"})
            run({"Raport Contabilitate / Curte Conturi", accounts}, {pressIn("SelLocalit", "MemoBut")});
        run({"Liste dupa bunuri in proprietate"}, {window("Liste", [&](QWidget* w) {
                op.steps.push_back(window("FiltruAdd", [](QWidget* d) {
                    // Chapter 2a's arable land, at least 1 ha: the second household has none.
                    d->findChild<QComboBox*>("Capitol")->setCurrentIndex(0);
                    typeInto(d, "Minim", "1");
                    typeInto(d, "Maxim", "5");
                    press(d, "MemoBut");
                }));
                press(w, "Button1");
                press(w, "MemoBut");
                press(w, "CloseBut");
            })});
        run({"Tabel detinatori de pasuni si fanete"}, {pressIn("SelLocalit", "MemoBut")});
        run({"Repertoar Pozitii"});
        for (const char* streets : {"Dupa gospodarii", "Dupa strazi", "Dupa strazi si numere pare/impare"})
            run({"Nomenclator stradal", streets});
        run({"PAID - Lista Constructiilor cu destinatia locuinta"});
        // The register book, both positions: each page is kept while the countdown before the
        // next shows, then the batch goes on (Esc).
        QStringList pages;
        const auto nextPage = [&](QWidget* stop) {
            const QString printed = desktop.opened.value(desktop.opened.size() - 1).mid(6);
            const QString kept = work.file(QStringLiteral("pagina%1.docx").arg(pages.size() + 1));
            EXPECT_TRUE(QFile::copy(printed, kept)) << printed.toStdString();
            pages << kept;
            QTest::keyClick(stop, Qt::Key_Escape);
        };
        run({"Listeaza Registrul Agricol"}, {window("SelRAL",
                                                    [](QWidget* w) {
                                                        typeInto(w, "PanaLaPoz", "2");
                                                        press(w, "MemoBut");
                                                    }),
                                             window("SelStop", nextPage), window("SelStop", nextPage)});
        outputs.last().second = pages;
        run({"Raport Statistic eSOP - Cladiri anexe"});
        desktop.folder = work.file("ran");
        QDir().mkpath(desktop.folder);
        run({"R.A.N. - Export date in R.A.N.", "Export Date"}, {message("Continuam", TErori::mrYes)});
        outputs.last().second.clear();
        for (QDirIterator it(desktop.folder, {"*.xml"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            outputs.last().second << it.next();
        for (const char* census : {"L1 ... L4", "LN"}) {
            desktop.folder = work.file(QStringLiteral("recensamant ") + census);
            QDir().mkpath(desktop.folder);
            run({"Recensamant general agricol 2020", census});
            outputs.last().second.clear();
            for (QDirIterator it(desktop.folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
                outputs.last().second << it.next();
        }
        run({"Recensamant general agricol 2020", "C1"});
        // The validation report's reader reads a report of the national register, not this
        // register (its own stage runs it on a sample report).
        menu = leaves(form3().PopupMenu1);
        menu.removeAll("Interpretare erori");
        quit();
    });
    EXPECT_EQ(code, 0);

    // What each output holds: rows of its workbook, cell for cell (blank cells left out), or
    // runs of consecutive lines of one document or XML file (export times read "hh:mm:ss").
    const QString arable = QStringLiteral("Teren arabil (incl. sere si solarii)");
    const QString today = QDate::currentDate().toString("dd.MM.yyyy");
    const QString notice = QStringLiteral("<gospodarie identificator=\"%1\">").arg(second);
    const QMap<QString, QList<QStringList>> expected = {
        {"Liste Persoane > Evidenta populatiei",
         {{"1", "RAFOV", "IONESCU . Petre", lessee, "1970-08-08 00:00:00", "2", "1"},
          {"2", "RAFOV", "POPESCU . Andrei", child, "2012-05-05 00:00:00", "1", "1", "Mare", "12"},
          {"3", "RAFOV", "POPESCU . Ion", head, "1961-03-14 00:00:00", "1", "1", "Mare", "12"},
          {"4", "RAFOV", "POPESCU . Maria", wife, "1965-11-02 00:00:00", "1", "1", "Mare", "12"}}},
        // Deceased members count in the household's size and composition.
        {"Liste Persoane > Centralizator Familii - Numar membri", {{"1", "RAFOV", "2", "1"}, {"2", "RAFOV", "3", "1"}}},
        {"Liste Persoane > Borderou Componenta gospodariei",
         {{"POPESCU Ion", head, "POPESCU Ion", "cap de gospodarie"}, {wife, "POPESCU Maria", "sot/sotie"},
          {child, "POPESCU Andrei", "fiu/fiica"}, {"IONESCU Petre", lessee, "IONESCU Petre", "cap de gospodarie"},
          {"IONESCU Elena", "sot/sotie"}}},
        {"Liste Persoane > Tip gospodarie", {{"1", "POPESCU Ion", head, "RAFOV"}}},
        // The households' sheets, the parcel list and the unit totals: irrigated wheat in
        // hectares and ares, the fertiliser's area and kilograms, the buildings by type.
        {"Tabele centralizatoare - Anexa 2",
         {{"Pozitii pentru gospodariile cu domiciliul in localitate - total", "01", "2", "0", "0", "0", "0"},
          {arable, "01", "=SUM(D6:F6)", "2.5", "=SUM(H6:J6)", "=SUM(L6:N6)", "=SUM(P6:R6)", "=SUM(T6:V6)"},
          {"TOTAL AGRICOL cod (1+2+3+4+7+9)", "10", "=SUM(D15:F15)", "3.9", "=SUM(H15:J15)", "=SUM(L15:N15)",
           "=SUM(P15:R15)", "=SUM(T15:V15)"},
          {"7/", "1", "0.35", "501", "Teren arabil", "B7"}, {"9/P31", "2", "0.6", "Pasuni naturale"},
          {"Teren arabil total cod (02+...+19)", "01", "1", "23"}, {"- grau", "02", "1", "23"},
          {"Ingrasaminte chimice - total", "01", "1.5", "2.125"},
          {"Tipul cladirii", "2", "A.1.a.", "A.1.a."}, {"Tipul cladirii", "5", "C.2.i.", "C.2.i."}}},
        {"Totaluri pe capitole",
         {{"1", "RAFOV", "1", "1", "2"}, {arable, "01", "2.5", "", "2.5", "=IF(ISNUMBER(C5),C5,0)"},
          {"TOTAL AGRICOL cod (1+2+3+4+7+9)", "10", "3.9", "", "3.9", "=IF(ISNUMBER(C14),C14,0)"},
          {"din care sub 6 luni", "04", "5", "6", "=IF(ISNUMBER(C8),C8,0)"}, {"Ingrasaminte chimice - total", "01", "1.5", "2.125"},
          {"A.1.a.", "1", "85"}, {"C.2.i.", "1", "30.5"},
          {"1", "17", "2019-04-03 00:00:00", "ROSII", "A-22", QDate::currentDate().toString("yyyy-MM-dd 00:00:00"),
           QDate::currentDate().toString("yyyy-MM-dd 00:00:00")}}},
        {"Contracte de Arenda > Situatie D.A.J. > Format Valcea",
         {{"1", "RAFOV", "PRAHOVA", "12", "2015-03-01 00:00:00", "POPESCU Ion", "IONESCU Petre", "0.2"},
          {"2", "RAFOV", "PRAHOVA", "13", "2016-03-01 00:00:00", "POPESCU Ion", "IONESCU Petre", "0.1"}}},
        {"Contracte de Arenda > Situatie D.A.J. > Format Bacau", {{"1", "IONESCU Petre", "0.3"}}},
        // The second contract begins after the working year.
        {"Contracte de Arenda > Raport statistic", {{"RAFOV", "12", "01.03.2015 - 28.02.2030", "0.2", "Arabil", "150"}}},
        // Both parcels are on the deed, the dialog kept it for the second.
        {"Borderou Acte de proprietate - Total",
         {{"1", "RAFOV", "1", "1", "1", "POPESCU Ion", "TITLU DE PROPRIETATE", "4417", "0.95"}}},
        {"Raport Contabilitate / Curte Conturi > Terenuri",
         {{"1", "1", "1", "0", "POPESCU Ion", head, "RAFOV", "str.Mare nr.12", "2.5", "1", "0.4"},
          {"1", "2", "1", "R2", "IONESCU Petre", lessee, "RAFOV"}}},
        {"Raport Contabilitate / Curte Conturi > Constructii",
         {{"1", "1", "1", "0", "POPESCU Ion", head, "RAFOV", "A", "A.1.a.", "85", "1980"},
          {"1", "2", "1", "R2", "IONESCU Petre", lessee, "RAFOV", "A", "C.2.i.", "30.5", "1990"}}},
        {"Raport Contabilitate / Curte Conturi > Cumulat",
         {{"0", "POPESCU Ion", head, "RAFOV", "85", "1980", "=O6/10000+SUM(Q6:AC6)"},
          {"0", "POPESCU Ion", head, "RAFOV", "str.Mare nr.12", "2.5", "1.4", "=O7/10000+SUM(Q7:AC7)"},
          {"R2", "IONESCU Petre", lessee, "RAFOV", "30.5", "1990", "=O8/10000+SUM(Q8:AC8)"}}},
        {"Tabel detinatori de pasuni si fanete", {{"1", "POPESCU Ion", "RAFOV", "0.6", "9", "P31"}}},
        {"Repertoar Pozitii",
         {{"1", "1", "RAFOV", "IONESCU Petre", lessee, "1", "2"}, {"2", "1", "RAFOV", "POPESCU Ion", head, "1", "1"}}},
        {"Nomenclator stradal > Dupa gospodarii",
         {{"1", "RAFOV", "IONESCU Petre", "1"}, {"2", "RAFOV", "POPESCU Ion", "MARE", "12", "1"}}},
        {"Nomenclator stradal > Dupa strazi", {{"1", "RAFOV", "1"}, {"2", "RAFOV", "MARE", "1"}}},
        {"Nomenclator stradal > Dupa strazi si numere pare/impare", {{"1", "RAFOV", "MARE", "12", "12"}}},
        // The house only: a stable is no dwelling.
        {"PAID - Lista Constructiilor cu destinatia locuinta",
         {{"1", "A", "FARA RISC SEISMIC", "RURAL CASA", "PRAHOVA", "RAFOV", "RAFOV", "STRADA", "Mare", "12", "85",
           "PERSOANA FIZICA", "POPESCU", "ION", head, "100", "PRAHOVA", "RAFOV", "RAFOV", "STRADA", "Mare", "12"}}},
        // The two pages read chapter by chapter: the place, the members, the land and its
        // parcels, the animals, the buildings, certificates, successions, offers, leases and
        // mentions.
        {"Listeaza Registrul Agricol",
         {{"Volumul", "1", "Pozitia nr.", "001", "Rol nominal unic", ".........", "Adresa gospodariei", "Strada", "Mare",
           "Nr.", "12"},
          {"1", "POPESCU Ion", head, "Cap gospodarie/Cap exploatatie agricola fara personalitate juridica", "1", "-", "2",
           "POPESCU Maria", wife, "sot/sotie", "2", "-", "3", "POPESCU Andrei", child, "fiu/fiica", "3", "-", "4", "-"},
          {arable, "01", "2", "50.00", "2", "50.00", "Pasuni naturale", "02"},
          {"ANUL 2015", "01", "35.00", "T.7", "501", "Teren arabil", "B7", "TITLU DE PROPRIETATE nr.4417",
           "POPESCU Ion; POPESCU Maria; POPESCU Andrei;", "02", "60.00", "T.9 P.P31", "Pasuni naturale",
           "TITLU DE PROPRIETATE nr.4417", "POPESCU Ion; POPESCU Maria; POPESCU Andrei;"},
          {"Suprafata agricola utilizata cod (1+2-9)", "17", "3", "90.00"},
          {"Teren arabil total cod (02+...+19)", "01", "1", "23.00", "- grau", "02", "1", "23.00", "- secara"},
          {"Bovine total (cod 2+8+13+26)", "01", "5", "6", "Bovine sub 1 an - total (cod 3+5)", "02", "5", "6",
           "- Bovine femele sub 1 an", "03", "5", "6", "din care sub 6 luni", "04", "5", "6", "- Bovine masculi sub 1 an"},
          {"Ingrasaminte chimice - total", "01", "1.50", "2.125", "a) Azotoase"},
          {"A", "Suprafata construita desfasurata (mp)", "01", "85", "Tipul cladirii", "02", "A.1.a.",
           "Anul terminarii constructiei", "03", "1980", "-"},
          {"Redeventa", "1", "IONESCU Petre", "12", "01.03.2015", "01.03.2015", "28.02.2030", "0.2000", "Teren arabil",
           "B7", "150", "2", "IONESCU Petre", "13", "01.03.2016", "01.03.2016", "28.02.2031", "0.1000", "Teren arabil",
           "B7", "80", "3", "-"},
          {"Pozitia nr.", "002", "Rol nominal unic", "R2"},
          {"1", "IONESCU Petre", lessee, "Cap gospodarie/Cap exploatatie agricola fara personalitate juridica", "1", "-",
           "2", "IONESCU Elena", "sot/sotie", "2", "-", "3", "-"},
          {"A", "Suprafata construita desfasurata (mp)", "01", "30.5", "Tipul cladirii", "02", "C.2.i.",
           "Anul terminarii constructiei", "03", "1990", "-"},
          {"Data carnet", "1", "17", "03.04.2019", "ROSII", "A-22", today, "-", "-", "-", "2", "-"},
          {"Biroul notarial", "1", "IONESCU Elena", "12.01.2019", "IONESCU Petre", "311", today, "2", "-"},
          {"Pret (lei)", "1", "5", today, "1.2500", "-", "-", "ENACHE DAN", "30000", "2", "-"},
          {"Capitolul XVI: Mentiuni speciale", mentions}}},
        {"R.A.N. - Export date in R.A.N. > Export Date",
         {{"<nume>POPESCU</nume>", "<prenume>Ion</prenume>", "<initialaTata>.</initialaTata>", "<cnp value=\"" + head + "\" />"},
          {"<categorie_teren codNomenclator=\"1\" codRand=\"1\" denumire=\"" + arable + "\">", "<altelocARI value=\"0\" />",
           "<altelocHA value=\"0\" />", "<localARI value=\"50\" />", "<localHA value=\"2\" />", "<totalARI value=\"50\" />",
           "<totalHA value=\"2\" />", "</categorie_teren>"},
          {"<emitent>Notar</emitent>", "<nrAct>4417</nrAct>", "</act_detinere>", "<proprietar>", "<nume>POPESCU</nume>"},
          {"<anulTerminarii>1980</anulTerminarii>", "<codDestinatieCladire>a</codDestinatieCladire>",
           "<codTipCladire>A.1</codTipCladire>"},
          {"<anulTerminarii>1990</anulTerminarii>", "<codDestinatieCladire>i</codDestinatieCladire>",
           "<codTipCladire>C.2</codTipCladire>"},
          {"<dataContract>2015-03-01Thh:mm:ss</dataContract>", "<dataStart>2015-03-01Thh:mm:ss</dataStart>",
           "<dataStop>2030-02-28Thh:mm:ss</dataStop>", "<nrContract>12</nrContract>", "<nrCrt>1</nrCrt>",
           "<redeventaLei>150</redeventaLei>", "<suprafataMP value=\"2000\" />", "<arendaInProduse>0</arendaInProduse>",
           "<arendasPF>", "<nume>IONESCU</nume>", "<prenume>Petre</prenume>", "<initialaTata>.</initialaTata>",
           "<cnp value=\"" + lessee + "\" />", "</arendasPF>"},
          {"<nrContract>13</nrContract>", "<nrCrt>2</nrCrt>", "<redeventaLei>80</redeventaLei>", "<suprafataMP value=\"1000\" />"},
          // The second household's certificate, succession, offer and mentions.
          {notice, "<capitol_12 codCapitol=\"CAP12\" denumire=\"Atestatele de producator si carnetele de comercializare eliberate/vizate\">",
           "<atestat_producator>", "<dataAvizConsultativ>2019-04-03Thh:mm:ss</dataAvizConsultativ>"},
          {"<nrAvizConsulativ>17</nrAvizConsulativ>", "<produs denumire=\"ROSII\" />", "<serieNumar>.</serieNumar>"},
          {notice, "<capitol_13 codCapitol=\"CAP13\" denumire=\"Mentiuni cu privire la sesizarile/cererile pentru deschiderea procedurilor succesorale inaintate notarilor publici\">",
           "<cerere_sau_sesizare>", "<defunct>", "<nume>IONESCU</nume>", "<prenume>Elena</prenume>",
           "<initialaTata></initialaTata>", "<cnp value=\"5050505050500\" />", "</defunct>",
           "<dataDeces>2019-01-12Thh:mm:ss</dataDeces>"},
          {"<nr>311</nr>", "<succesibil>", "<persoana>", "<nume>IONESCU</nume>", "<prenume>Petre</prenume>"},
          // The server takes whole hectares.
          {"<nrOfertaVanzare>5</nrOfertaVanzare>", "<pretRON value=\"30000\" />", "<suprafataHA value=\"1\" />",
           "</oferta_vanzare>"},
          {notice, "<capitol_16 codCapitol=\"CAP16\" denumire=\"Mentiuni speciale\">",
           "<mentiuni_speciale>" + mentions + "</mentiuni_speciale>", "</capitol_16>"}}},
        // The holding's utilised area: 2.5 + 1 + 0.4 ha, the cows; the second household, without
        // land or animals, in no list.
        {"Recensamant general agricol 2020 > L1 ... L4", {{"1", "POPESCU Ion", "Mare", "12", "3", "90", "X"}}},
    };
    // Outputs compared whole: every row of their one file.
    const QMap<QString, QList<QStringList>> whole = {
        // Born 1960 to 1966: the head and his wife, not the child nor the other head.
        {"Liste Persoane > Lista persoane dupa varsta",
         {{"LISTA NUMARULUI DE PERSOANE PE GOSPODARIE"},
          {"nascute in perioada 01.01.1960 - 31.12.1966"},
          {"Nr. crt.", "Localitatea", "Volum", "Pozitia", "ROL", "Denumire gospodarie", "Nr. persoane"},
          {"1", "RAFOV", "1", "1", "0", "POPESCU Ion", "2"}}},
        // The one parcel leased by both contracts, from the check's default period: the last
        // twelve months.
        {"Contracte de Arenda > Verificare parcele arendate de doua ori",
         {{"Lista parcelelor date in arenda de mai multe ori"},
          {"in perioada " + QDate::currentDate().addMonths(-12).toString("dd.MM.yyyy") + " - " + today},
          {"Nr. crt.", "Localitatea", "TIP", "Volum", "Pozitia", "Denumire gospodarie", "Bloc fizic", "Denumire tarla",
           "Numar tarla", "Parcela", "Numar arendari"},
          {"1", "RAFOV", "1", "1", "1", "POPESCU Ion", "B7", "7", "2"}}},
        // At least 1 ha of arable land: the first household only.
        {"Liste dupa bunuri in proprietate",
         {{"TABEL NOMINAL"},
          {"Nr. crt.", "Localitatea", "TIP", "Volum", "Pozitia", "ROL", "Denumire gospodarie", "CNP", "Strada", "Nr.",
           "Bloc", "Scara", "Etaj", "Ap.", arable},
          {"1", "RAFOV", "1", "1", "1", "0", "POPESCU Ion", head, "Mare", "12", "2.5"}}},
        // The stable of a household of the locality; every other cell 0.
        {"Raport Statistic eSOP - Cladiri anexe",
         {{"Cap.3 Constructii agricole", "ANUL", "2015"},
          {"Nr. crt.", "Gospodarii/exploatatii agricole fara personalitate juridica cu domiciliul in localitate",
           "Persoane cu domiciliul in alte localitati",
           "Unitati cu personalitate juridica care au activitate pe raza localitatii"},
          {"Bucati", "Suprafata (mp)", "Bucati", "Suprafata (mp)", "Bucati", "Suprafata (mp)"},
          {"1", "Grajduri", "1", "30.5", "0", "0", "0", "0"},
          {"2", "Patule", "0", "0", "0", "0", "0", "0"},
          {"3", "Magazii, hambare pentru cereale", "0", "0", "0", "0", "0", "0"},
          {"4", "Sura, fanar", "0", "0", "0", "0", "0", "0"},
          {"5", "Remize, soproane", "0", "0", "0", "0", "0", "0"}}},
        // A blank form with the unit's and the day's header.
        {"Recensamant general agricol 2020 > LN",
         {{"ROMÂNIA", "Formularul N"},
          {"RECENSĂMÂNTUL GENERAL AGRICOL 2020"},
          {"Judetul", "PRAHOVA"},
          {"Comuna", "RAFOV"},
          {"Localitatea", "RAFOV"},
          {"Data completarii", today},
          {"LISTA"},
          {"exploatatiilor care detin teren agricol pe care nu il utilizeaza si nu il dau in folosinta"},
          {"Nr. crt.", "Numele si prenumele / denumirea", "Strada", "Numarul", "Suprafata"}}},
        // The unit's one locality.
        {"Recensamant general agricol 2020 > C1",
         {{"Judetul", "PRAHOVA"},
          {"Comuna", "RAFOV"},
          {"RECENSAMANTUL GENERAL AGRICOL 2020 - LISTA LOCALITATILOR (C1)"},
          {"Nr. crt.", "Localitatea componenta", "Observatii"},
          {"1", "RAFOV", ""},
          {"Data: " + today}}},
    };
    QStringList reached;
    for (const auto& [name, files] : outputs) {
        SCOPED_TRACE(name.toStdString());
        reached << name;
        EXPECT_TRUE(expected.contains(name) || whole.contains(name));
        EXPECT_FALSE(files.isEmpty()) << "no output";
        // Each expected row is one file's: a workbook row with exactly these cells, or a run of
        // exactly these consecutive lines of a document or an XML file.
        QList<QList<QStringList>> read;
        for (const QString& file : files)
            read << readerRows(file);
        for (const QStringList& cells : expected.value(name)) {
            bool found = false;
            for (qsizetype k = 0; k < files.size() && !found; ++k)
                found = holds(files[k], read[k], cells);
            EXPECT_TRUE(found) << "not found: " << cells.join(" | ").toStdString();
        }
        // The outputs given whole: their one file's rows, all of them.
        if (whole.contains(name)) {
            EXPECT_EQ(read.size(), 1);
            EXPECT_EQ(read.value(0), whole.value(name));
        }
    }
    // Every report of the menu was run and checked.
    for (QString& path : reached)
        path = path.section(" > ", -1);
    std::sort(menu.begin(), menu.end());
    std::sort(reached.begin(), reached.end());
    EXPECT_EQ(reached, menu);
}

} // namespace
