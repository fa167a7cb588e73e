// The program as shipped: the program's own wiring (WireProgram) and start (RunProgram) on a
// generated register, and every entry of both menus, every button of the main window (the
// hidden ones pressed as the program presses them) and the household window's buttons driven
// as a clerk would, each modal question and file chooser answered from the test's script.
// After each command the program is still running, the command ended as it should (a file
// written and opened, a table changed, a message shown) and every message was shown whole.
#include "app/programwiring.h"
#include "bench/gen/generator.h"
#include "core/archiveservice.h"
#include "core/ini.h"
#include "app/shell/mainmenus.h"
#include "app/shell/mainwindow.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/lockwait.h"
#include "platform/ui/progresswindow.h"
#include "app/shell/startupwindow.h"
#include "platform/dbf/transaction.h"
#include "platform/shell/shell.h"
#include "platform/sql/sql.h"
#include "register/chaptergridview.h"
#include "register/chapterpage.h"
#include "register/householdwindow.h"
#include "register/identification.h"
#include "reports/headlistimport.h"
#include "reports/parcelsearch.h"

#include "program_run.h"
#include "common/queued_input.h"

#include "common/folder_snapshot.h"
#include "common/message_whole.h"
#include "common/recording_shell.h"
#include "common/sheet_writer.h"
#include "common/startup_roles.h"
#include "common/test_support.h"
#include "reports/chaptersheets/chaptersheets_set.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <QGuiApplication>
#include <QLabel>
#include <QDirIterator>
#include <QLineEdit>
#include <QTableWidget>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdio>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif
#include <deque>
#include <functional>

using namespace testsupport;

namespace {

class Program : public ProgramRun {
protected:
    QString otherArchive;

    void SetUp() override
    {
        ProgramRun::SetUp();
        reggen::Options o;
        // A small register keeps the run short; HOLVIK_PROGRAM_HOUSEHOLDS asks for a larger one.
        o.households = qEnvironmentVariableIntValue("HOLVIK_PROGRAM_HOUSEHOLDS");
        if (o.households <= 0)
            o.households = 40;
        o.folder = prog.file("Data");
        reggen::generateRegister(o);
        data = o.folder;
        // Another town hall's register, saved: what the merge brings in.
        StartupRoles other;
        reggen::Options b;
        b.households = 12;
        b.seed = 7;
        b.folder = work.file("other/Data");
        reggen::generateRegister(b);
        // Both registers come from one generator, so the other one's households stand at places
        // this one fills too once it is large: all but its first move to places no register of
        // this test reaches, and the merge adds them and asks about that one at any size.
        auto& db = sql::Database::instance();
        const auto table = [](const QString& folder, const char* name) {
            return sql::quotedTable(dbf::resolveTableFile(folder + "/" + name + ".dbf"));
        };
        const QString ident = table(b.folder, "Identificare");
        db.exec("UPDATE " + ident + " SET POZ=POZ+5000 WHERE IDID>(SELECT MIN(IDID) FROM " + ident + ")");
        ASSERT_EQ(db.scalar("SELECT COUNT(*) FROM " + ident + " I, " + table(b.folder, "Volume") + " V, " +
                            table(o.folder, "Identificare") + " J, " + table(o.folder, "Volume") + " W\n"
                            "WHERE V.IDVOL=I.IDVOL AND W.IDVOL=J.IDVOL AND V.LOCALIT=W.LOCALIT AND V.TIPRA=W.TIPRA\n"
                            "AND V.VOLUM=W.VOLUM AND I.POZ=J.POZ")
                      .toInt(),
                  1);
        other.ProgDir = work.file("other");
        other.DataDir = other.LocalDataDir = b.folder;
        other.TempDir = work.file("other/Temp");
        QDir().mkpath(other.TempDir);
        otherArchive = work.file("alta.zqe");
        ArchiveService archives(other);
        ASSERT_TRUE(archives.MakeArchive(otherArchive)) << archives.ErrorText.toStdString();
        sql::Database::instance().reset();
    }
};

} // namespace

// Another machine's writer for the year copy's wait: holds the data folder's lock until its
// input is closed.
TEST(Child, HoldsTheFolderLock)
{
    const QString folder = qEnvironmentVariable("HOLVIK_HOLD_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by Program.EveryEntryAndButtonRunsThroughTheProgramsWiring";
    const dbf::FolderLock lock(folder);
    std::printf("held\n");
    std::fflush(stdout);
    waitForParent();
}

TEST_F(Program, EveryEntryAndButtonRunsThroughTheProgramsWiring)
{
    // The legal text the town hall put beside the program.
    writeFile(prog.file("Pop3.pdf"), "%PDF-1.4 primaria");
    // A backup service set, so that a backup offers the copy on it.
    IniFile(machine.file("DUV.dII")).WriteString("68", "HostServer", "127.0.0.1");

    const int code = runProgram([&] {
        TForm3& f = form3();
        // "Start": no administrator password yet, so full rights after the warning.
        command("Start", [&] { press(f.MButAdm); }, {message("Administrare", TErori::mrOk)});
        ASSERT_FALSE(f.MBut1->isHidden());

        QStringList all = leaves(f.PopupMenu1) + leaves(f.PopupMenu2);

        // ---------------------------------------------------------------- Rapoarte
        report({"Liste Persoane", "Evidenta populatiei"}, {pressIn("EviPop", "MemoBut")});
        expectOpened();
        report({"Liste Persoane", "Lista persoane dupa varsta"}, {pressIn("DataNSel", "ListButon")});
        expectOpened();
        report({"Liste Persoane", "Centralizator Familii - Numar membri"});
        expectOpened();
        report({"Liste Persoane", "Borderou Componenta gospodariei"});
        expectOpened();
        report({"Liste Persoane", "Tip gospodarie"});
        expectOpened();
        report({"Tabele centralizatoare - Anexa 2"}, {chooseFile(work.file("Anexa2.xlsx"))});
        expectOpened();
        report({"Totaluri pe capitole"}, {pressIn("TotalCap", "MemoBut")});
        expectOpened();
        // Reports go where the clerk finds them, whatever the folder's letters.
        EXPECT_TRUE(desktop.opened.value(0).startsWith(documents() + QStringLiteral("/HOLVIK-C/Rap")))
            << desktop.opened.join("\n").toStdString();
        report({"Contracte de Arenda", "Verificare parcele arendate de doua ori"}, {pressIn("SelPer", "ListButon")});
        report({"Contracte de Arenda", "Situatie D.A.J.", "Format Valcea"});
        expectOpened();
        report({"Contracte de Arenda", "Situatie D.A.J.", "Format Bacau"});
        expectOpened();
        report({"Contracte de Arenda", "Raport statistic"});
        expectOpened();
        report({"Borderou Acte de proprietate - Total"});
        expectOpened();
        for (const char* accounts : {"Terenuri", "Constructii", "Cumulat"}) {
            report({"Raport Contabilitate / Curte Conturi", accounts}, {pressIn("SelLocalit", "MemoBut")});
            expectOpened();
        }
        // A condition added through its dialog (chapter 2a, at most 5), then "Arata Lista".
        report({"Liste dupa bunuri in proprietate"},
               {window("Liste", [&](QWidget* w) {
                   op.steps.push_back(window("FiltruAdd", [](QWidget* d) {
                       d->findChild<QComboBox*>("Capitol")->setCurrentIndex(0);
                       auto* most = d->findChild<QLineEdit*>("Maxim");
                       most->selectAll();
                       QTest::keyClicks(most, "5");
                       press(d, "MemoBut");
                   }));
                   press(w, "Button1");
                   QCoreApplication::processEvents();
                   EXPECT_EQ(w->findChild<QTableWidget*>("SMDBGrid3")->rowCount(), 1);
                   press(w, "MemoBut");
                   press(w, "CloseBut");
               })});
        expectOpened();
        report({"Tabel detinatori de pasuni si fanete"}, {pressIn("SelLocalit", "MemoBut")});
        expectOpened();
        report({"Repertoar Pozitii"});
        expectOpened();
        for (const char* streets : {"Dupa gospodarii", "Dupa strazi", "Dupa strazi si numere pare/impare"}) {
            report({"Nomenclator stradal", streets});
            expectOpened();
        }
        report({"PAID - Lista Constructiilor cu destinatia locuinta"});
        expectOpened();
        // The register book from the first position on: the first page goes to the printer,
        // then the batch is stopped; the position's work tables leave the temporary folder.
        report({"Listeaza Registrul Agricol"},
               {window("SelRAL",
                       [](QWidget* w) {
                           auto* last = w->findChild<QLineEdit*>("PanaLaPoz");
                           last->selectAll();
                           QTest::keyClicks(last, "99999");
                           press(w, "MemoBut");
                       }),
                pressIn("SelStop", "StopBut")});
        ASSERT_FALSE(desktop.opened.isEmpty());
        EXPECT_TRUE(desktop.opened.first().startsWith("print ")) << desktop.opened.join("\n").toStdString();
        QDirIterator workTables(prog.path(), {"Alonja*.dbf", "Alj15*.dbf"}, QDir::Files, QDirIterator::Subdirectories);
        EXPECT_FALSE(workTables.hasNext()) << workTables.next().toStdString();
        report({"Raport Statistic eSOP - Cladiri anexe"});
        expectOpened();
        // The national export, whole: the generator leaves the entities' address codes empty,
        // which the run refuses, so they get one of the commune first.
        sql::Database::instance().exec("UPDATE " + sql::quotedTable(dbf::resolveTableFile(data + "/Identificare.dbf")) +
                                           " SET SIRUTA3=?, SIRUTAR=?",
                                       {QStringLiteral("135039"), QStringLiteral("135039")});
        desktop.folder = work.file("ran");
        QDir().mkpath(desktop.folder);
        report({"R.A.N. - Export date in R.A.N.", "Export Date"}, {message("Continuam", TErori::mrYes)});
        EXPECT_TRUE(lastMessage().contains("Exportul a fost realizat")) << lastMessage().toStdString();
        const QStringList ranFolders = QDir(desktop.folder).entryList({"RAN_*"}, QDir::Dirs);
        ASSERT_EQ(ranFolders.size(), 1);
        const QDir ran(desktop.folder + "/" + ranFolders[0]);
        EXPECT_EQ(ran.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 28);
        for (const char* chapter : {"CAP0_12", "CAP1", "CAP2b", "CAP4a"})
            EXPECT_FALSE(QDir(ran.filePath(chapter)).entryList({"*.xml"}, QDir::Files).isEmpty()) << chapter;
        // The validation report's folder chooser is cancelled: nothing is read.
        desktop.folder.clear();
        report({"R.A.N. - Export date in R.A.N.", "Interpretare erori"});
        desktop.folder = work.file("recensamant");
        QDir().mkpath(desktop.folder);
        report({"Recensamant general agricol 2020", "L1 ... L4"});
        EXPECT_TRUE(lastMessage().contains("Raportul L1-L4 a fost facut")) << lastMessage().toStdString();
        report({"Recensamant general agricol 2020", "LN"});
        EXPECT_TRUE(lastMessage().contains("Raportul LN a fost facut")) << lastMessage().toStdString();
        EXPECT_FALSE(QDir(desktop.folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        report({"Recensamant general agricol 2020", "C1"});
        expectOpened();

        // ---------------------------------------------------------------- Utilitare
        const QString archive = work.file("salvare.zqe");
        utility({"Salvare / Incarcare baza de date"},
                {pressIn("Form21", "SaveBut"), chooseFile(archive), message("transmiteti salvarea", TErori::mrYes),
                 window("NetF",
                        [](QWidget* w) {
                            EXPECT_FALSE(w->findChild<QWidget*>("SendPassB")->isVisible());
                            static_cast<QDialog*>(w)->reject();
                        })});
        EXPECT_GT(QFileInfo(archive).size(), 0);

        // The merge of another register's backup adds its households, but the one at a place
        // in use, which is kept as it is.
        const qint64 before = count(data, "Identificare.dbf");
        utility({"Adaugare date dintr-o salvare"},
                {chooseFile(otherArchive), message("Doriti sa le adaugam", TErori::mrYes),
                 message("Doriti sa le inlocuim", TErori::mrNo)});
        EXPECT_EQ(count(data, "Identificare.dbf"), before + 11);
        EXPECT_EQ(lastMessage(), " Adaugare date din salvare / Adaugarea s-a facut cu bine!");

        // The year copy into the last year, confirmed.
        const std::vector<Step> copyToLastYear{
            window("MutaAnF",
                   [](QWidget* w) {
                       auto* target = w->findChild<QComboBox*>("InAnul");
                       target->setCurrentIndex(target->count() - 1);
                       press(w, "MemoBut");
                   }),
            message("Doriti sa copiati datele", TErori::mrYes)};
        // The year copy waits for another machine's writer; "Renunta" stops it, nothing changes.
        {
            // Another copy of the program's table layer, in a process of its own, holds the lock.
            QProcess holder;
            const QByteArray said = startChildUntil(holder, "Child.HoldsTheFolderLock", "HOLVIK_HOLD_FOLDER", data, "held\n");
            ASSERT_TRUE(said.contains("held\n")) << said.constData();
            const FolderSnapshot held = snapshotFolder(data, false);
            QTimer letGo;   // a press that never arrives ends the wait after a while
            letGo.setSingleShot(true);
            QObject::connect(&letGo, &QTimer::timeout, [&] {
                holder.write("\n");
                holder.closeWriteChannel();
            });
            letGo.start(8000);
            // The wait's window stands over the window worked in without taking its keyboard
            // (not a modal step): Renunta is clicked once it shows.
            bool clicked = false;
            QTimer renunta;
            QObject::connect(&renunta, &QTimer::timeout, [&] {
                TContor* c = lockwait::ShownWindow();
                if (!c || clicked)
                    return;
                clicked = true;
                QTest::mouseClick(c->windowHandle(), Qt::LeftButton, {},
                                  c->Renunta->mapTo(c, c->Renunta->rect().center()));
            });
            renunta.start(50);
            utility({"Copie datele de pe un An pe altul"}, {copyToLastYear[0], copyToLastYear[1]});
            renunta.stop();
            EXPECT_TRUE(clicked);
            EXPECT_TRUE(letGo.isActive()) << "Renunta did not stop the wait";
            EXPECT_TRUE(lastMessage().contains("Cineva utilizeaza baza de date")) << lastMessage().toStdString();
            EXPECT_EQ(snapshotDifferences(held, snapshotFolder(data, false)), QStringList());
            holder.write("\n");
            holder.closeWriteChannel();
            holder.waitForFinished(10000);
        }
        // Once the other machine has let go, the copy runs.
        utility({"Copie datele de pe un An pe altul"}, copyToLastYear);
        EXPECT_TRUE(lastMessage().contains("Datele au fost copiate cu succes")) << lastMessage().toStdString();

        utility({"Manevre diverse", "Cap.2 a) - Copie Total vie (04) la Vie pe rod (05)."},
                {message("Doriti sa treceti toata via", TErori::mrYes)});
        EXPECT_TRUE(lastMessage().contains("Via a fost pusa toata pe rod")) << lastMessage().toStdString();
        utility({"Manevre diverse", "Cap.2 a) - Copie Paduri si alte terenuri (11) la Din care paduri (12)"},
                {message("Vegetatia forestiera", TErori::mrYes)});
        EXPECT_TRUE(lastMessage().contains("a fost pusa la paduri")) << lastMessage().toStdString();
        utility({"Manevre diverse", "Cap.7 - Copie datele din Sem.I pe Sem.II"},
                {message("Doriti sa copiem datele din Cap.7", TErori::mrYes)});
        EXPECT_TRUE(lastMessage().contains("Datele au fost copiate cu succes")) << lastMessage().toStdString();
        utility({"Manevre diverse", "La Cap.11 - stabileste zonele pe localitati"},
                {pressIn("ZonareF", "MemoBut"),
                 pressIn("ZonareF", "CloseBut", [&] { return op.trace.join('\n').contains("au fost trecute pe zona"); })});
        utility({"Manevre diverse", "Recalculeaza Cap.3"});
        EXPECT_TRUE(lastMessage().contains("Capitolul III a fost recalculat")) << lastMessage().toStdString();
        utility({"Modificare modele de listare", "Model Opis"});
        expectOpened();
        utility({"Condica de sugestii"}, {window("Sugestii", [](QWidget* w) { static_cast<QDialog*>(w)->reject(); })});
        for (const char* law : {"H.G.218 / 09.04.2015", "Norme - Ordin 734/29.04.2015 / M.O.675 / 04.09.2015",
                                "O.G. 28 / 2008", "O.G./21.01.2014 modificare OG 28/2008",
                                "O.A.P.289/2017 - M.O.62/2018"}) {
            utility({"Legislatie", law});
            // The one the town hall put beside the program opens; the others are asked for.
            if (QLatin1String(law) == QLatin1String("O.G. 28 / 2008"))
                EXPECT_EQ(desktop.opened, QStringList{prog.file("Pop3.pdf")});
            else
                EXPECT_TRUE(lastMessage().contains("Nu gasesc fisierul")) << lastMessage().toStdString();
        }
        utility({"Manual de utilizare"});
        expectOpened();
        utility({"Verificare integritate date"}, {pressIn("VerificareF", "CloseBut")});
        utility({"Istoricul modificarii datelor"}, {pressIn("LogView", "CloseBut")});

        // ---------------------------------------------------------------- buttons
        const qint64 householdsBefore = count(data, "Identificare.dbf");
        // The parcel search fills behind its window; a title click sorts the grid by that column.
        command("Parcele", [&] { press(f.MButP); },
                {window("Parcele", [](QWidget* w) {
                    auto* p = static_cast<TParcele*>(w);
                    testsupport::waitFor([p] { return !p->Filling(); }, "the parcel search to fill");
                    EXPECT_GT(p->SMDBGrid3->model()->rowCount(), 0);
                    // The holders' column as the grid shows it.
                    const int column = 5;
                    const auto shown = [p, column] {
                        QStringList cells;
                        for (int r = 0; r < p->SMDBGrid3->model()->rowCount(); ++r)
                            cells << p->SMDBGrid3->model()->index(r, column).data().toString();
                        return cells;
                    };
                    const QStringList before = shown();
                    QHeaderView* header = p->SMDBGrid3->horizontalHeader();
                    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                                      QPoint(header->sectionViewportPosition(column) + 5, header->height() - 5));
                    testsupport::waitFor([p] { return !p->Returning(); }, "the parcel search to sort");
                    const QStringList after = shown();
                    QStringList ordered = after;
                    std::sort(ordered.begin(), ordered.end());
                    EXPECT_EQ(after, ordered) << "the grid is not in the holders' order";
                    // Every parcel shown still, when the grid holds them all.
                    if (p->LiniiAfis->text().toInt() == before.size()) {
                        QStringList all = before;
                        std::sort(all.begin(), all.end());
                        EXPECT_EQ(after, all);
                        EXPECT_NE(before, all) << "the register's order is the holders' already: the sort shows nothing";
                    }
                    press(w, "CloseBut");
                },
                // Taken once the fill is over, not from within the first filtering's own turn of
                // the event loop, which ends the fill only as it returns.
                [] {
                    auto* p = qobject_cast<TParcele*>(QApplication::activeModalWidget());
                    return p && !p->Filling();
                })});
        command("Administrare", [&] { press(f.MButAdm); },
                {window("Form4", [](QWidget* w) { static_cast<QDialog*>(w)->reject(); })});
        command("Button2", [&] { press(f.Button2); });
        command("Button5", [&] { press(f.Button5); });
        // The full chapter import asks for its 13 chapter files: the chooser is cancelled, nothing changes.
        command("Button9", [&] { press(f.Button9); }, {chooseFile(QString())});
        EXPECT_EQ(count(data, "Identificare.dbf"), householdsBefore);

        // "Evidenta": the household window and its buttons.
        command("Evidenta", [&] { press(f.MBut1); },
                {window("Evidente", [&](QWidget* ev) {
                    for (int n = 1; n <= 28; ++n) {
                        auto* b = ev->findChild<QPushButton*>(QStringLiteral("But%1").arg(n));
                        if (b && b->isVisible() && b->isEnabled())
                            press(b);
                    }
                    // Each button with the window it opens, closed again ("" for a question, answered Nu).
                    const std::pair<const char*, const char*> buttons[] = {
                        {"AdevBut", "AdevTab"}, {"ExportB", ""},   {"Button4", ""},   {"SearchB", "OmFind"},
                        {"AddPozB", "ModiROL"}, {"ModiPozB", ""}, {"AddVolB", "VolAdd"},
                        {"ModiVolB", "VolAdd"}, {"DelPozB", ""},   {"DelVolB", ""},   {"RenumB", ""}};
                    for (const auto& [button, opens] : buttons) {
                        op.trace << QStringLiteral("press ") + QLatin1String(button);
                        op.steps.clear();
                        if (*opens)
                            op.steps.push_back(window(QLatin1String(opens),
                                                      [](QWidget* w) { static_cast<QDialog*>(w)->reject(); }));
                        press(ev, button);
                        QCoreApplication::processEvents();
                        EXPECT_TRUE(op.steps.empty()) << button << " did not open " << opens;
                        op.steps.clear();
                        driven << QStringLiteral("Evidenta > ") + QLatin1String(button);
                    }
                    // The members page's "Adauga persoana" and the identification page's "Modifica
                    // Datele": each dialog opens, its lists filled behind, and is closed unsaved.
                    op.steps.clear();
                    op.steps.push_back(window("OmAdd", [](QWidget* w) {
                        QTest::keyClicks(w->findChild<QWidget*>("CNP"), "1");
                        press(w, "CloseBut");
                    }));
                    press(ev, "But3");
                    press(ev, "AddOmB");
                    QCoreApplication::processEvents();
                    EXPECT_TRUE(op.steps.empty()) << "AddOmB did not open OmAdd";
                    op.steps.clear();
                    op.steps.push_back({"identification dialog",
                                        [](QWidget* w) { return w->objectName().startsWith("ModiIdentif"); },
                                        [](QWidget* w) {
                                            auto* d = static_cast<TIdentifDialogBase*>(w);
                                            testsupport::waitFor([d] { return !d->Filling(); }, "the identification dialog to fill its lists");
                                            int filled = 0;
                                            for (QComboBox* c : d->findChildren<QComboBox*>())
                                                filled += c->count() > 1;
                                            EXPECT_GT(filled, 0) << "no list of the dialog was filled";
                                            press(w, "CloseBut");
                                        }});
                    press(ev, "But2");
                    press(ev, "DateIdB");
                    QCoreApplication::processEvents();
                    EXPECT_TRUE(op.steps.empty()) << "DateIdB did not open the identification dialog";
                    op.steps.clear();
                    driven << QStringLiteral("Evidenta > AddOmB") << QStringLiteral("Evidenta > DateIdB");
                    // The parcels page's "Recalculeaza Cap.2a) si 3" for the household shown.
                    op.steps.clear();
                    op.steps.push_back(pressIn("RecalcSelect", "MemoBut"));
                    op.steps.push_back(message("Recalcularea s-a incheiat cu succes!", TErori::mrOk));
                    press(ev, "But5");
                    press(ev, "RecalcBut");
                    QCoreApplication::processEvents();
                    EXPECT_TRUE(op.steps.empty()) << "RecalcBut did not run the recalculation";
                    op.steps.clear();
                    driven << QStringLiteral("Evidenta > RecalcBut");
                    press(ev, "CloseBut");
                })});
        EXPECT_EQ(count(data, "Identificare.dbf"), householdsBefore);

        // The register sheet import replaces the register.
        const QString sheet = work.file("registru.csv");
        SheetRows rows{{QString("antet")}};
        for (int pos = 1; pos <= 3; ++pos)
            rows.push_back({QVariant(), QVariant(), QString("0"), QString("1"), QString::number(pos), QString("0"),
                            QVariant(), QString("POPESCU ION %1").arg(pos), QVariant(), QVariant(), QString("RAFOV"),
                            QVariant(), QString("Mare"), QString::number(pos)});
        writeSheet(sheet, rows);
        command("Button4", [&] { press(f.Button4); }, {chooseFile(sheet), message("Continuati?", TErori::mrYes)});
        EXPECT_EQ(count(data, "Identificare.dbf"), 3);
        EXPECT_TRUE(lastMessage().contains("Terminat ok")) << lastMessage().toStdString();

        // The other imports that replace the register, each on a sheet of its own.
        // Members and parcels: two households of one volume.
        {
            const QString file = work.file("parcele.csv");
            writeSheet(file, {{QString("LISTA PARCELELOR")},
                              {QString("Tip"), QString("Volum"), QString("Pozitie"), QString("Localitate")},
                              {1, 1, 1, QString("RAFOV"), QVariant(), QString("POPESCU ION"), QVariant(), QVariant(),
                               QVariant(), QString("Intravilan"), 1000},
                              {1, 1, 2, QString("RAFOV"), QVariant(), QString("IONESCU ANA"), QVariant(), QVariant(),
                               QVariant(), QString("Extravilan"), 500}});
            command("Button3", [&] { press(f.Button3); }, {chooseFile(file), message("Continuati?", TErori::mrYes)});
            EXPECT_EQ(count(data, "Identificare.dbf"), 2);
        }
        // The three household-head lists.
        const struct {
            const char* name;
            QPushButton* button;
            const headlist::Layout& layout;
            const char* file;
            int heads;
        } lists[] = {{"Button6", f.Button6, headlist::Chapter1(), "cap1.csv", 3},
                     {"Button7", f.Button7, headlist::Identification(), "identificare.csv", 4},
                     {"Button8", f.Button8, headlist::TaxRoll(), "rol.csv", 5}};
        for (const auto& l : lists) {
            SheetRows rows;
            const auto row = [&](const QVariant& name, const QVariant& type, const QVariant& volume, const QVariant& pos) {
                std::vector<QVariant> r(8);
                r[size_t(l.layout.Name - 1)] = name;
                r[size_t(l.layout.Locality - 1)] = QString("RAFOV");
                r[size_t(l.layout.Type - 1)] = type;
                r[size_t(l.layout.Volume - 1)] = volume;
                r[size_t(l.layout.Position - 1)] = pos;
                rows.push_back(r);
            };
            row(QString("Nume"), QString("Tip"), QString("Volum"), QString("Pozitie"));
            for (int pos = 1; pos <= l.heads; ++pos)
                row(QString("CAP %1").arg(pos), 1, 1, pos);
            const QString file = work.file(QLatin1String(l.file));
            writeSheet(file, rows);
            command(l.name, [&] { press(l.button); }, {chooseFile(file), message("Continuati?", TErori::mrYes)});
            EXPECT_EQ(count(data, "Identificare.dbf"), l.heads);
        }
        // The full chapter import from an .xlsx set: the register is replaced by the set's households.
        const QString set = work.file("capitole");
        QDir().mkpath(set);
        chaptersheetset::writeSet(set, QStringLiteral(".xlsx"));
        command("Button9", [&] { press(f.Button9); },
                {chooseFile(set + QStringLiteral("/adrROL.xlsx")), message("va fi inlocuit", TErori::mrYes),
                 message("Import finalizat cu succes", TErori::mrOk)});
        EXPECT_EQ(count(data, "Identificare.dbf"), 9);


        // Everything driven, counted against the menus.
        QStringList missing;
        for (const QString& e : all)
            if (!driven.contains(e))
                missing << e;
        std::cout << "[ program ] entries and buttons driven: " << driven.size() << "; menu entries: " << all.size()
                  << ", not driven: " << missing.size() << std::endl;
        EXPECT_TRUE(missing.isEmpty()) << missing.join("\n").toStdString();

        quit();
        driven << "Iesire";
    });
    EXPECT_EQ(code, 0);
    // The town hall's legal text outlives the run.
    EXPECT_EQ(readFile(prog.file("Pop3.pdf")), QByteArray("%PDF-1.4 primaria"));
}

namespace {

// Where a backup goes from one build of the program to another (HOLVIK_EXCHANGE_DIR, set by
// tools/windows/exchange.sh): Register/ the register a build starts from, salvare.zqe the
// backup it makes and Data/ its data folder as backed up, which the other build's load must
// give back byte for byte. Unset: each test makes what it needs itself.
QString exchangeDir() { return qEnvironmentVariable("HOLVIK_EXCHANGE_DIR"); }

// The register's files as a backup carries them: the tables' index files are made again from
// the tables, the engine's lock and journal belong to the folder.
FolderSnapshot registerFiles(const QString& folder)
{
    FolderSnapshot files = snapshotFolder(folder, false);
    for (auto it = files.begin(); it != files.end();)
        it = it.value().isEmpty() || sql::Database::isIndexFile(it.key()) ? files.erase(it) : std::next(it);
    return files;
}

void copyFiles(const FolderSnapshot& files, const QString& folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (auto it = files.begin(); it != files.end(); ++it)
        writeFile(folder + QLatin1Char('/') + it.key(), it.value());
}

// The household's chapter 7 value of the first row that takes one (SEMI3) in the year.
qint64 chapter7Value(const QString& dataDir, qint64 idid, const QString& year)
{
    return sql::Database::instance()
        .scalar("SELECT SEMI3 FROM " + sql::quotedTable(dbf::resolveTableFile(dataDir + "/Cap7.dbf")) +
                    " WHERE IDID=? AND ANUL=?",
                {idid, year})
        .toLongLong();
}

} // namespace

// A clerk's day on a register: a chapter value typed and saved in the household window, then
// a backup made from the menu; the archive unpacks to the folder as it was backed up.
TEST_F(Program, ChapterSavedThenBackupMade)
{
    const QString exchange = exchangeDir();
    if (!exchange.isEmpty() && QFileInfo::exists(exchange + "/Register")) {
        sql::Database::instance().reset();
        copyFiles(snapshotFolder(exchange + "/Register"), data);
    }
    const QString archive = work.file("salvare.zqe");
    FolderSnapshot backedUp;
    qint64 idid = -1, typed = 0;
    QString year;
    const int code = runProgram([&] {
        TForm3& f = form3();
        command("Start", [&] { press(f.MButAdm); }, {message("Administrare", TErori::mrOk)});
        command("Evidenta", [&] { press(f.MBut1); },
                {window("Evidente", [&](QWidget* w) {
                    auto* ev = static_cast<TEvidente*>(w);
                    idid = ev->CurrentIdid();
                    year = ev->YearSource();
                    // Chapter 7, the first row that takes a value: one more than it held.
                    const int page = 16;
                    typed = chapter7Value(data, idid, year) + 1;
                    press(ev->But[page]);
                    auto* grid = ev->ChapterPages->Grid(page);
                    ASSERT_NE(grid, nullptr);
                    const QModelIndex cell = grid->model()->index(2, 2);
                    grid->scrollTo(cell);
                    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
                    ASSERT_EQ(grid->currentIndex(), cell);
                    QTest::keyClicks(grid->viewport(), QString::number(typed) + QLatin1Char('\t'));
                    waitFor([ev] { return !ev->SaveTime->isActive(); }, "the chapter's save");
                    press(ev, "CloseBut");
                })});
        ASSERT_GE(idid, 0);
        EXPECT_EQ(chapter7Value(data, idid, year), typed);
        utility({"Salvare / Incarcare baza de date"},
                {pressIn("Form21", "SaveBut"), chooseFile(archive)});
        EXPECT_TRUE(op.trace.join('\n').contains("Salvare incheiata cu succes")) << op.trace.join('\n').toStdString();
        // No backup service set: no copy on it offered.
        EXPECT_FALSE(op.trace.join('\n').contains("transmiteti")) << op.trace.join('\n').toStdString();
        backedUp = registerFiles(data);
        quit();
    });
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(QFileInfo(archive).size() > 0);
    StartupRoles roles;
    roles.ProgDir = work.file("check");
    roles.DataDir = roles.LocalDataDir = work.file("check/Data");
    roles.TempDir = work.file("check/Temp");
    QDir().mkpath(roles.TempDir);
    ArchiveService archives(roles);
    QDir().mkpath(work.file("unpacked"));
    ASSERT_TRUE(archives.OpenArchive(archive, work.file("unpacked"))) << archives.ErrorText.toStdString();
    EXPECT_EQ(snapshotDifferences(backedUp, registerFiles(work.file("unpacked"))), QStringList());
    if (!exchange.isEmpty()) {
        QFile::remove(exchange + "/salvare.zqe");
        ASSERT_TRUE(QFile::copy(archive, exchange + "/salvare.zqe"));
        copyFiles(backedUp, exchange + "/Data");
    }
}

// A data folder an earlier build left, its parcels still in the old layout (holders in a table
// of their own, a lease marked on the parcel, a photo column): the program's start upgrades it
// after an archive, and the main window opens on the register in this build's layout.
TEST_F(Program, AnEarlierBuildsDataFolderIsUpgradedAtTheStart)
{
    const QString parcels = dbf::resolveTableFile(data + "/Cap2B.dbf");
    QStringList before;   // every parcel row's key and its own columns, as the old layout holds them
    {
        dbf::dropFields(parcels, {"TITULARI", "INLOC"});
        dbf::addFields(parcels, {dbf::Field::decimal("IDCINEL", 10), dbf::Field::character("FISIER", 240)});
        auto t = dbf::Table::open(parcels, dbf::Table::Write);
        const int idid = t->fieldIndex("IDID"), year = t->fieldIndex("ANUL"), row = t->fieldIndex("RAND"),
                  cad = t->fieldIndex("NRCAD"), lease = t->fieldIndex("IDCINEL"), photo = t->fieldIndex("FISIER");
        // The first 2015 parcel is leased to another household and has a photo.
        quint32 leased = t->recordCount();
        for (quint32 i = 0; i < t->recordCount() && leased == t->recordCount(); ++i)
            if (!t->isDeleted(i) && t->value(i, year).toInt() == 2015)
                leased = i;
        ASSERT_LT(leased, t->recordCount());
        const qint64 owner = t->value(leased, idid).toLongLong();
        qint64 other = -1;
        for (quint32 i = 0; i < t->recordCount() && other < 0; ++i)
            if (t->value(i, idid).toLongLong() != owner)
                other = t->value(i, idid).toLongLong();
        ASSERT_GT(other, 0);
        t->update(leased, {{lease, other}, {photo, QStringLiteral("C:\\Poze\\p1.jpg")}});
        for (quint32 i = 0; i < t->recordCount(); ++i)
            if (!t->isDeleted(i))
                before << QStringList{t->value(i, idid).toString(), t->value(i, year).toString(),
                                      t->value(i, row).toString(), t->value(i, cad).toString()}.join('|');
        const QString holders = data + "/Cap2BTitulari.dbf";
        dbf::create(holders, {dbf::Field::decimal("IDID", 10), dbf::Field::decimal("ANUL", 6),
                              dbf::Field::decimal("RAND", 6), dbf::Field::character("TITULAR", 60)});
        dbf::Table::open(holders, dbf::Table::Write)
            ->append({owner, 2015, t->value(leased, row), QStringLiteral("Popescu Ion")});
    }
    IniFile(dbf::resolveTableFile(data + "/HOLVIK.set")).WriteString("INDEX", "Versiune", "150");
    sql::Database::instance().reset();

    const int code = runProgram([&] {
        EXPECT_TRUE(form3().isVisible());
        quit();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(op.stray.isEmpty()) << op.stray.join(", ").toStdString();
    EXPECT_EQ(IniFile(dbf::resolveTableFile(data + "/HOLVIK.set")).ReadString("INDEX", "Versiune"), "198");
    EXPECT_EQ(QDir(prog.file("Actualizare")).entryList(QDir::Files).size(), 1);
    EXPECT_FALSE(dbf::tableFileExists(data + "/Cap2BTitulari.dbf"));

    // This build's layout, every parcel kept, the holders and the lease carried over.
    TempDir fresh;
    StartupRoles roles;
    roles.DataDir = fresh.path();
    roles.CreateTables();
    auto t = dbf::Table::open(parcels);
    EXPECT_TRUE(t->fields() == dbf::Table::open(dbf::resolveTableFile(fresh.path() + "/Cap2B.dbf"))->fields());
    QStringList after, holders;
    for (quint32 i = 0; i < t->recordCount(); ++i) {
        ASSERT_FALSE(t->isDeleted(i));
        after << QStringList{t->value(i, t->fieldIndex("IDID")).toString(), t->value(i, t->fieldIndex("ANUL")).toString(),
                             t->value(i, t->fieldIndex("RAND")).toString(), t->value(i, t->fieldIndex("NRCAD")).toString()}
                     .join('|');
        const QString h = t->value(i, t->fieldIndex("TITULARI")).toString();
        if (!h.isEmpty())
            holders << h;
        EXPECT_EQ(t->value(i, t->fieldIndex("INLOC")).toString(), "DA");
    }
    EXPECT_EQ(after, before);
    EXPECT_EQ(holders, QStringList{"Popescu Ion;"});
    const auto photos = sql::Database::instance().select(
        "SELECT FISIER FROM " + sql::quotedTable(dbf::resolveTableFile(data + "/Fisiere.dbf")) + " WHERE FISIER LIKE ?",
        {QStringLiteral("%p1.jpg")});
    EXPECT_FALSE(photos.empty());
    const auto contracts = sql::Database::instance().select(
        "SELECT COUNT(*) FROM " + sql::quotedTable(dbf::resolveTableFile(data + "/Cap15A.dbf")) + " WHERE NUME=?",
        {QStringLiteral("Popescu Ion;")});
    EXPECT_EQ(contracts.at(0).at(0).toInt(), 1);
}

// A first start under the usual umask 022: what the program makes for itself (its folders,
// the register, its settings, the temporary files) is its user's alone.
TEST_F(Program, AFirstStartKeepsItsFilesToItsUser)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "the user's profile folders are private on Windows";
#else
    ASSERT_TRUE(QDir(data).removeRecursively());
    const mode_t previous = ::umask(022);
    const int code = runProgram([&] { quit(); });
    EXPECT_EQ(::umask(previous), mode_t(022));
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(dbf::tableFileExists(data + "/Identificare.dbf"));
    int folders = 0, files = 0;
    for (const QString& root : {prog.path(), machine.path(), documents()}) {
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo fi(it.next());
            struct stat st {};
            ASSERT_EQ(::lstat(QFile::encodeName(fi.filePath()).constData(), &st), 0);
            if (S_ISLNK(st.st_mode))
                continue;
            ++(S_ISDIR(st.st_mode) ? folders : files);
            EXPECT_EQ(st.st_mode & 0777, S_ISDIR(st.st_mode) ? 0700u : 0600u) << fi.filePath().toStdString();
        }
    }
    EXPECT_GE(folders, 3);   // Data, Temp, the certificates
    EXPECT_GT(files, 10);
#endif
}

// A backup loaded from the menu replaces the register with the folder as it was backed up.
TEST_F(Program, BackupLoadedGivesBackTheFolderBackedUp)
{
    QString archive = exchangeDir() + "/salvare.zqe";
    FolderSnapshot expected;
    if (!exchangeDir().isEmpty()) {
        ASSERT_TRUE(QFileInfo::exists(archive)) << archive.toStdString();
        expected = snapshotFolder(exchangeDir() + "/Data");
    } else {
        // The other register of the fixture, backed up at its start.
        archive = otherArchive;
        expected = registerFiles(work.file("other/Data"));
    }
    ASSERT_FALSE(expected.isEmpty());
    FolderSnapshot loaded;
    const int code = runProgram([&] {
        TForm3& f = form3();
        command("Start", [&] { press(f.MButAdm); }, {message("Administrare", TErori::mrOk)});
        op.reset();
        op.steps.push_back(pressIn("Form21", "LoadBut"));
        op.steps.push_back(message("Continuam operatiunea", TErori::mrYes));
        op.steps.push_back(chooseFile(archive));
        mainmenus::Entry(f.PopupMenu2, {"Salvare / Incarcare baza de date"})->trigger();
        // Taken before the program's closing adds its line to the log.
        loaded = registerFiles(data);
        EXPECT_TRUE(lastMessage().contains("Restaurare incheiata cu succes")) << op.trace.join("\n").toStdString();
        // The load ends the program by itself; a window still up is closed here only so that
        // the failed test does not hang.
        EXPECT_FALSE(f.isVisible()) << "the program did not end after the load";
        if (f.isVisible())
            quit();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(op.stray.isEmpty()) << op.stray.join(", ").toStdString();
    EXPECT_EQ(snapshotDifferences(expected, loaded), QStringList());
}

// A register opened from an archive named on the command line, its changes kept at closing:
// the archive is written back and the work folder it was unpacked into goes.
TEST_F(Program, ArchiveOpenedFromTheCommandLineIsWrittenBackAndItsWorkFolderGoes)
{
    const QString archive = work.file("lucru.zqe");
    ASSERT_TRUE(QFile::copy(otherArchive, archive));
    const QByteArray before = readFile(archive);
    QString opened;
    const int code = runProgram(
        [&] {
            TForm3& f = form3();
            command("Start", [&] { press(f.MButAdm); }, {message("Administrare", TErori::mrOk)});
            opened = f.log().DataDir;
            op.reset();
            op.steps.push_back(message("Doriti sa pastrati modificarile", TErori::mrYes));
            press(f.OutBut);
        },
        {archive});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(op.stray.isEmpty()) << op.stray.join(", ").toStdString();
    EXPECT_TRUE(opened.startsWith(prog.path() + "/TmpReg/")) << opened.toStdString();
    EXPECT_FALSE(QFileInfo::exists(opened));
    // The run's log lines went into the archive.
    EXPECT_NE(readFile(archive), before);
    EXPECT_TRUE(op.trace.join('\n').contains("pastrati modificarile")) << op.trace.join('\n').toStdString();
}

// Folders named with every Romanian letter (s and t with the comma below and with the cedilla):
// chosen in the settings, read back after a restart as the same folders, the certificate made
// there and the backup at closing made there and opened again.
TEST_F(Program, FoldersOfEveryRomanianLetterHoldTheCertificateAndTheBackupAfterARestart)
{
    const QString backups = work.file(QStringLiteral("Salvări ăâîșț ĂÂÎȘȚ şţŞŢ"));
    const QString certificates = work.file(QStringLiteral("Adeverințe Școală Țară"));
    // A folder that differs only in the form of s and t must not be taken for the one chosen.
    const QString twin = work.file(QStringLiteral("Salvări ăâîşţ ĂÂÎŞŢ şţŞŢ"));
    for (const QString& folder : {backups, certificates, twin})
        ASSERT_TRUE(QDir().mkpath(folder));
    const QString clerk = QStringLiteral("Ștefan Țurcanu");

    int code = runProgram([&] {
        TForm3& f = form3();
        command("Start", [&] { press(f.MButAdm); }, {message("Administrare", TErori::mrOk)});
        command("Administrare", [&] { press(f.MButAdm); },
                {window("Form4", [&](QWidget* w) {
                    op.steps.push_back(message("Salvari automate", TErori::mrOk));
                    desktop.folder = backups;
                    press(w, "ModiSaveB");
                    op.steps.push_back(message("Cale Adeverinte", TErori::mrOk));
                    desktop.folder = certificates;
                    press(w, "ModiAdevB");
                    press(w, "CloseBut");
                })});
        quit();
    });
    ASSERT_EQ(code, 0);
    IniFile settings(machine.file("DUV.dII"));
    EXPECT_EQ(settings.ReadString("68", "CALESALVARI"), backups);
    EXPECT_EQ(settings.ReadString("68", "CALEADEV"), certificates);

    QString shownBackups, shownCertificates, certificate;
    code = runProgram([&] {
        TForm3& f = form3();
        command("Start", [&] { press(f.MButAdm); }, {message("Administrare", TErori::mrOk)});
        command("Administrare", [&] { press(f.MButAdm); },
                {window("Form4", [&](QWidget* w) {
                    shownBackups = w->findChild<QLabel*>("CaleSalvari")->text();
                    shownCertificates = w->findChild<QLabel*>("CaleAdev")->text();
                    press(w, "CloseBut");
                })});
        command("Evidenta", [&] { press(f.MBut1); },
                {window("Evidente", [&](QWidget* w) {
                    op.steps.push_back(window("AdevTab", [&](QWidget* list) {
                        op.steps.push_back(window("AdeverintaF", [&](QWidget* d) {
                            auto* type = d->findChild<QComboBox*>("TipAdev");
                            ASSERT_NE(type, nullptr);
                            const int k = type->findText("A.P.I.A. - 2019");
                            ASSERT_GE(k, 0);
                            type->setCurrentIndex(k);
                            auto* by = d->findChild<QLineEdit*>("Intocmit");
                            QTest::mouseClick(by, Qt::LeftButton);
                            by->selectAll();
                            ASSERT_TRUE(testsupport::typeQueued(clerk));
                            EXPECT_EQ(by->text(), clerk);
                            press(d, "ListButon");
                        }));
                        press(list, "AddBut");
                        certificate = desktop.opened.value(desktop.opened.size() - 1);
                        press(list, "CloseBut");
                    }));
                    press(w, "AdevBut");
                    press(w, "CloseBut");
                })});
        op.reset();
        op.steps.push_back(message("Doriti sa facem o copie la datele de azi", TErori::mrYes));
        press(f.OutBut);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(shownBackups, backups);
    EXPECT_EQ(shownCertificates, certificates);
    EXPECT_EQ(QFileInfo(certificate).absolutePath(), certificates) << certificate.toStdString();
    EXPECT_GT(QFileInfo(certificate).size(), 0);
    EXPECT_EQ(settings.ReadString("68", "RAIntocmit"), clerk);
    // Made without an error, and no copy on a server offered where none is set.
    EXPECT_FALSE(op.trace.join('\n').contains("nu s-a putut face")) << op.trace.join('\n').toStdString();
    EXPECT_FALSE(op.trace.join('\n').contains("transmiteti")) << op.trace.join('\n').toStdString();
    const QStringList made = QDir(backups).entryList({"*.zqe"}, QDir::Files);
    ASSERT_EQ(made.size(), 1) << op.trace.join('\n').toStdString();
    EXPECT_TRUE(QDir(twin).isEmpty());

    // The backup opens whole.
    StartupRoles roles;
    roles.ProgDir = work.file("check");
    roles.DataDir = roles.LocalDataDir = work.file("check/Data");
    roles.TempDir = work.file("check/Temp");
    QDir().mkpath(roles.TempDir);
    ArchiveService archives(roles);
    QDir().mkpath(work.file("unpacked"));
    ASSERT_TRUE(archives.OpenArchive(QDir(backups).filePath(made[0]), work.file("unpacked")))
        << archives.ErrorText.toStdString();
    // The register as the program left it, closing's log line and all.
    EXPECT_EQ(snapshotDifferences(registerFiles(data), registerFiles(work.file("unpacked"))), QStringList());
}
