// A town hall's year on an empty register, through the program as shipped: every report of the
// "Rapoarte" menu run once on the register the scenario typed (two households of a volume, their
// members, identification, two parcels on one deed, one of them a pasture, chapters 2a and 7, a
// house and a lease), each output read by the reader a clerk has (openpyxl, LibreOffice, xmllint)
// and checked to hold the scenario's households and values where it should.
#include "scenario.h"

#include "register/householdwindow.h"

#include <QDirIterator>
#include <QMap>

#include <algorithm>

namespace {

// The text of a report's output as its reader reads it: a workbook's cells (every sheet, a row
// a line, cells joined by "|"), a document's text through LibreOffice, an XML file checked by
// xmllint and given whole.
QString readerText(QString file)
{
    if (file.startsWith("print "))
        file = file.mid(6);
    const QString suffix = QFileInfo(file).suffix().toLower();
    QByteArray out, err;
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
        return QString::fromUtf8(out);
    }
    if (suffix == "xml") {
        EXPECT_EQ(testsupport::run("xmllint", {"--noout", file}, &out, &err), 0) << file.toStdString() << ": " << err.constData();
        return QString::fromUtf8(readFile(file));
    }
    return documentText(file);
}

TEST_F(Scenario, EveryReportOnceOnTheScenariosRegister)
{
    const QString head = personalCode(1, QDate(1961, 3, 14), 12), wife = personalCode(2, QDate(1965, 11, 2), 31),
                  child = personalCode(5, QDate(2012, 5, 5), 44), lessee = personalCode(1, QDate(1970, 8, 8), 5);
    // Per report, the files it made, in the order run, and the last message it showed.
    QList<std::pair<QString, QStringList>> outputs;
    QMap<QString, QString> messages;
    QStringList menu;   // the reports menu's entries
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
            addHouse(w);
            showHousehold(w, 1);
            press(w, "But3");
            typeMember(w, "ModiOmB", "Ionescu", "petre", lessee);
            showHousehold(w, 0);
            // A lease of 15 years from the first register year on.
            addLease(w, "IONESCU", "0.2", "B7", "12", "150", "01.03.2015", "15");
            press(w, "CloseBut");
        });

        const auto run = [&](const QStringList& path, std::vector<Step> steps = {}) {
            report(path, std::move(steps));
            outputs.append({path.join(" > "), desktop.opened});
            messages[path.join(" > ")] = lastMessage();
        };
        run({"Liste Persoane", "Evidenta populatiei"}, {pressIn("EviPop", "MemoBut")});
        run({"Liste Persoane", "Lista persoane dupa varsta"}, {pressIn("DataNSel", "ListButon")});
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
                    d->findChild<QComboBox*>("Capitol")->setCurrentIndex(0);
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
        desktop.folder = work.file("recensamant");
        QDir().mkpath(desktop.folder);
        for (const char* census : {"L1 ... L4", "LN"}) {
            run({"Recensamant general agricol 2020", census});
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

    // What each output holds: lines given as their cells in order (a workbook row's cells, a
    // document's or an XML file's lines, each trimmed), among other cells.
    const QString arable = QStringLiteral("Teren arabil (incl. sere si solarii)");
    const QMap<QString, QList<QStringList>> expected = {
        {"Liste Persoane > Evidenta populatiei",
         {{"RAFOV", "POPESCU . Ion", head, "1961-03-14 00:00:00", "1", "1", "Mare", "12"},
          {"RAFOV", "POPESCU . Andrei", child}, {"RAFOV", "POPESCU . Maria", wife}, {"RAFOV", "IONESCU . Petre", lessee, "2", "1"}}},
        // Born in the last 18 years: the child.
        {"Liste Persoane > Lista persoane dupa varsta", {{"RAFOV", "1", "1", "0", "POPESCU Ion", "1"}}},
        {"Liste Persoane > Centralizator Familii - Numar membri", {{"RAFOV", "1", "1"}, {"RAFOV", "3", "1"}}},
        {"Liste Persoane > Borderou Componenta gospodariei",
         {{"POPESCU Ion", head, "POPESCU Ion", "cap de gospodarie"}, {wife, "POPESCU Maria", "sot/sotie"},
          {child, "POPESCU Andrei", "fiu/fiica"}, {"IONESCU Petre", lessee, "IONESCU Petre", "cap de gospodarie"}}},
        {"Liste Persoane > Tip gospodarie", {{"1", "POPESCU Ion", head, "RAFOV"}}},
        {"Tabele centralizatoare - Anexa 2",
         {{"Pozitii pentru gospodariile cu domiciliul in localitate - total", "01", "2"},
          {arable, "01", "2.5"}, {"Pasuni naturale", "02", "1"}, {"Fanete naturale", "03", "0.4"},
          {"TOTAL AGRICOL cod (1+2+3+4+7+9)", "10", "3.9"}, {"7/", "1", "0.35", "501", "Teren arabil", "B7"},
          {"9/P31", "2", "0.6", "Pasuni naturale"}, {"din care sub 6 luni", "04", "5", "6"}}},
        {"Totaluri pe capitole",
         {{"1", "RAFOV", "1", "1", "2"}, {arable, "01", "2.5"}, {"TOTAL AGRICOL cod (1+2+3+4+7+9)", "10", "3.9"},
          {"din care sub 6 luni", "04", "5", "6"}}},
        {"Contracte de Arenda > Situatie D.A.J. > Format Valcea",
         {{"1", "RAFOV", "PRAHOVA", "12", "2015-03-01 00:00:00", "POPESCU Ion", "IONESCU Petre", "0.2"}}},
        {"Contracte de Arenda > Situatie D.A.J. > Format Bacau", {{"1", "IONESCU Petre", "0.2"}}},
        {"Contracte de Arenda > Raport statistic", {{"RAFOV", "12", "01.03.2015 - 28.02.2030", "0.2", "Arabil", "150"}}},
        // Both parcels are on the deed, the dialog kept it for the second.
        {"Borderou Acte de proprietate - Total",
         {{"1", "RAFOV", "1", "1", "1", "POPESCU Ion", "TITLU DE PROPRIETATE", "4417", "0.95"}}},
        {"Raport Contabilitate / Curte Conturi > Terenuri",
         {{"1", "1", "1", "0", "POPESCU Ion", head, "RAFOV", "str.Mare nr.12", "2.5", "1", "0.4"},
          {"1", "2", "1", "R2", "IONESCU Petre", lessee, "RAFOV"}}},
        {"Raport Contabilitate / Curte Conturi > Constructii", {{"POPESCU Ion", head, "RAFOV", "A", "A.1.a.", "85", "1980"}}},
        {"Raport Contabilitate / Curte Conturi > Cumulat",
         {{"POPESCU Ion", head, "RAFOV", "85", "1980"}, {"POPESCU Ion", head, "RAFOV", "str.Mare nr.12", "2.5", "1.4"}}},
        {"Liste dupa bunuri in proprietate",
         {{"RAFOV", "1", "1", "1", "0", "POPESCU Ion", head, "Mare", "12", "2.5"}, {"RAFOV", "1", "1", "2", "R2", "IONESCU Petre"}}},
        {"Tabel detinatori de pasuni si fanete", {{"1", "POPESCU Ion", "RAFOV", "0.6", "9", "P31"}}},
        {"Repertoar Pozitii", {{"1", "RAFOV", "IONESCU Petre", lessee, "1", "2"}, {"1", "RAFOV", "POPESCU Ion", head, "1", "1"}}},
        {"Nomenclator stradal > Dupa gospodarii", {{"RAFOV", "POPESCU Ion", "MARE", "12", "1"}}},
        {"Nomenclator stradal > Dupa strazi", {{"RAFOV", "MARE", "1"}}},
        {"Nomenclator stradal > Dupa strazi si numere pare/impare", {{"RAFOV", "MARE", "12", "12"}}},
        {"PAID - Lista Constructiilor cu destinatia locuinta",
         {{"A", "FARA RISC SEISMIC", "RURAL CASA", "PRAHOVA", "RAFOV", "RAFOV", "STRADA", "Mare", "12", "85",
           "PERSOANA FIZICA", "POPESCU", "ION", head}}},
        // The two pages: the household's place, its members, its land and its deed.
        {"Listeaza Registrul Agricol",
         {{"Volumul", "1", "Pozitia nr.", "001", "Adresa gospodariei", "Strada", "Mare", "Nr.", "12", "CNP / CIF", head,
           "POPESCU Ion", "POPESCU Maria", "POPESCU Andrei", arable, "01", "2", "50.00", "TITLU DE PROPRIETATE nr.4417",
           "Pozitia nr.", "002", "IONESCU Petre"}}},
        // A dwelling is no annex building: none counted.
        {"Raport Statistic eSOP - Cladiri anexe", {{"Cap.3 Constructii agricole", "ANUL", "2015"}, {"1", "Grajduri", "0", "0"}}},
        {"R.A.N. - Export date in R.A.N. > Export Date",
         {{"<nume>POPESCU</nume>", "<prenume>Ion</prenume>", "<cnp value=\"" + head + "\" />"},
          {"<categorie_teren codNomenclator=\"1\" codRand=\"1\" denumire=\"" + arable + "\">", "<localARI value=\"50\" />",
           "<localHA value=\"2\" />"},
          {"<nrAct>4417</nrAct>", "<localizare codTip=\"3\" denumire=\"C.F. Nr cadastral\" valoare=\"501\" />",
           "<intravilanARI value=\"35\" />"},
          {"<anulTerminarii>1980</anulTerminarii>", "<suprafataConstruitaDesfasurataMP value=\"85\" />"},
          {"<nrContract>12</nrContract>", "<redeventaLei>150</redeventaLei>", "<suprafataMP value=\"2000\" />",
           "<nume>IONESCU</nume>", "<cnp value=\"" + lessee + "\" />"}}},
        // The holding's utilised area: 2.5 + 1 + 0.4 ha; no land left unused.
        {"Recensamant general agricol 2020 > L1 ... L4", {{"1", "POPESCU Ion", "Mare", "12", "3", "90", "X"}}},
        {"Recensamant general agricol 2020 > LN", {{"Nr. crt.", "Numele si prenumele / denumirea", "Strada", "Numarul", "Suprafata"}}},
        {"Recensamant general agricol 2020 > C1", {{"1", "RAFOV"}}},
    };
    // Whether the cells come in this order among the cells of one line (workbooks) or among the
    // lines of the text (documents, XML).
    const auto inOrder = [](const QStringList& among, const QStringList& cells) {
        qsizetype at = 0;
        for (const QString& cell : cells) {
            while (at < among.size() && among[at] != cell)
                ++at;
            if (at++ >= among.size())
                return false;
        }
        return true;
    };
    QStringList reached;
    for (const auto& [name, files] : outputs) {
        SCOPED_TRACE(name.toStdString());
        if (name == "Contracte de Arenda > Verificare parcele arendate de doua ori") {
            // Nothing leased twice: told, no list.
            EXPECT_TRUE(files.isEmpty()) << files.join("\n").toStdString();
            EXPECT_TRUE(messages.value(name).contains("Nu exista parcele date in Arenda de mai multe ori!"))
                << messages.value(name).toStdString();
            reached << name;
            continue;
        }
        ASSERT_FALSE(files.isEmpty());
        QList<QStringList> rows;   // workbook rows; a document's lines as one row
        QStringList lines;
        for (const QString& file : files) {
            if (QFileInfo(file).isDir())
                continue;
            const QString text = readerText(file);
            EXPECT_FALSE(text.contains("#DBF") || text.contains("%NRCRT")) << "a marker left in " << file.toStdString();
            const bool workbook = file.endsWith(".xlsx");
            for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
                if (workbook)
                    rows << line.split('|');
                else
                    lines << line.trimmed();
            }
        }
        if (!lines.isEmpty())
            rows << lines;
        for (const QStringList& cells : expected.value(name)) {
            const bool found = std::any_of(rows.cbegin(), rows.cend(), [&](const QStringList& r) { return inOrder(r, cells); });
            EXPECT_TRUE(found) << "not found: " << cells.join(" | ").toStdString();
        }
        EXPECT_TRUE(expected.contains(name));
        reached << name;
    }
    // Every report of the menu was run and checked.
    for (QString& path : reached)
        path = path.section(" > ", -1);
    std::sort(menu.begin(), menu.end());
    std::sort(reached.begin(), reached.end());
    EXPECT_EQ(reached, menu);
}

} // namespace
