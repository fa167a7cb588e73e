// The main window's menus as a whole, the refusals of read-only work, and the commands the
// window runs itself: chapter 3 recalculation on a generated register, the two lists read
// back by openpyxl, the templates and documents, and the backup dialog's restore.
#include "fixture.h"

#include "bench/gen/generator.h"
#include "app/shell/loginprompt.h"
#include "app/shell/mainmenus.h"
#include "platform/ui/messagewindow.h"
#include "core/password.h"
#include "platform/ui/progresswindow.h"
#include "platform/shell/shell.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

#include <map>

using form3test::MainWindow;
using namespace testsupport;

namespace {

// Keeps the paths the program asks to open instead of starting a viewer. It answers true, so the
// caller carries on as after a successful opening, and the tests then read the files from the
// recorded paths.
struct OpenedFiles : shell::Shell {
    QStringList opened;
    bool open(const QString& path, const QString&) override
    {
        opened << path;
        return true;
    }
};

// Makes the recorder current for as long as the scope lives. The destructor body runs before the
// member is destroyed, so the pointer is cleared while the recorder still exists. It goes back to
// null and not to an earlier shell, so these scopes must not be nested.
struct ShellScope {
    OpenedFiles shell;
    ShellScope() { shell::setCurrent(&shell); }
    ~ShellScope() { shell::setCurrent(nullptr); }
};

// Every entry as its depth and caption, depth first.
QStringList tree(QMenu* menu, int depth = 0)
{
    QStringList out;
    for (QAction* a : menu->actions()) {
        // Two spaces for each level, so an entry inside a submenu of a submenu starts with four.
        // Qt writes a literal ampersand in a caption as "&&", which is turned back into the single
        // sign that the user sees.
        out << QString(depth * 2, QLatin1Char(' ')) + a->text().replace(QLatin1String("&&"), QLatin1String("&"));
        if (a->menu())
            out << tree(a->menu(), depth + 1);
    }
    return out;
}

// Logs in with full rights or for reading only. Reading only needs a stored password first; the
// login window is then confirmed with nothing typed. Its click must be arranged before
// MButAdmClick, which brings that window up. The last check makes sure the test got the kind of
// login it asked for; a failure ends only this helper.
void login(MainWindow& m, bool readOnly)
{
    if (readOnly) {
        password::StoreAdminPassword(m.roles, QStringLiteral("Primaria1"));
        whenShown(m.form.LoginWindow(), [&m] { m.form.LoginWindow()->CheckBut->click(); });
    }
    TErori::Instance().Answer(TErori::mrOk);
    m.form.MButAdmClick();
    ASSERT_TRUE(m.roles.LoggedIn);
    ASSERT_EQ(m.roles.ReadOnly, readOnly);
}

// A generated register as the window's data folder.
void useGenerated(MainWindow& m, const QString& folder, int households)
{
    // Both folders are set alike on purpose. A DataDir that differs from the local one counts as
    // network work, as the closing tests show, and would change how the window behaves.
    reggen::Options o;
    o.households = households;
    o.folder = folder;
    reggen::generateRegister(o);
    m.roles.DataDir = m.roles.LocalDataDir = folder;
}

// Values come back by position, so r[0], r[1] and so on in the tests follow the column order of
// the SELECT they pass.
std::vector<sql::Row> rows(const QString& text, const QVariantList& params = {})
{
    return sql::Database::instance().select(text, params);
}

} // namespace

TEST(Form3Commands, MenusHoldEveryEntryInOrderAndOnlyBuiltOnesAreOn)
{
    TErori::ScriptScope script;
    MainWindow m;
    // The whole tree is compared, so a missing, added or moved entry fails as well as a changed
    // caption. "    Format Valcea", for example, has to stand under "  Situatie D.A.J.", itself
    // under "Contracte de Arenda".
    EXPECT_EQ(tree(m.form.PopupMenu1),
              (QStringList{"Liste Persoane", "  Evidenta populatiei", "  Lista persoane dupa varsta",
                           "  Centralizator Familii - Numar membri", "  Borderou Componenta gospodariei",
                           "  Tip gospodarie", "Tabele centralizatoare - Anexa 2", "Totaluri pe capitole",
                           "Contracte de Arenda", "  Verificare parcele arendate de doua ori", "  Situatie D.A.J.",
                           "    Format Valcea", "    Format Bacau", "  Raport statistic",
                           "Borderou Acte de proprietate - Total", "Raport Contabilitate / Curte Conturi",
                           "  Terenuri", "  Constructii", "  Cumulat", "Liste dupa bunuri in proprietate",
                           "Tabel detinatori de pasuni si fanete", "Repertoar Pozitii", "Nomenclator stradal",
                           "  Dupa gospodarii", "  Dupa strazi", "  Dupa strazi si numere pare/impare",
                           "PAID - Lista Constructiilor cu destinatia locuinta", "Listeaza Registrul Agricol",
                           "Raport Statistic eSOP - Cladiri anexe", "R.A.N. - Export date in R.A.N.",
                           "  Export Date", "  Interpretare erori", "Recensamant general agricol 2020",
                           "  L1 ... L4", "  LN", "  C1"}));
    EXPECT_EQ(tree(m.form.PopupMenu2),
              (QStringList{"Salvare / Incarcare baza de date", "Adaugare date dintr-o salvare",
                           "Copie datele de pe un An pe altul", "Manevre diverse",
                           "  Cap.2 a) - Copie Total vie (04) la Vie pe rod (05).",
                           "  Cap.2 a) - Copie Paduri si alte terenuri (11) la Din care paduri (12)",
                           "  Cap.7 - Copie datele din Sem.I pe Sem.II", "  La Cap.11 - stabileste zonele pe localitati",
                           "  Recalculeaza Cap.3", "Modificare modele de listare", "  Model Opis",
                           "Condica de sugestii", "Legislatie", "  H.G.218 / 09.04.2015",
                           "  Norme - Ordin 734/29.04.2015 / M.O.675 / 04.09.2015", "  O.G. 28 / 2008",
                           "  O.G./21.01.2014 modificare OG 28/2008", "  O.A.P.289/2017 - M.O.62/2018",
                           "Manual de utilizare", "Verificare integritate date", "Istoricul modificarii datelor"}));

    // The kind of login matters for what is enabled: "Parcele" is off after this full login but on
    // in read-only work, as the next test shows.
    login(m, false);
    QStringList on;
    for (QMenu* menu : {m.form.PopupMenu1, m.form.PopupMenu2})
        for (QAction* a : mainmenus::AllEntries(menu)) {
            // Entries that only open a submenu run nothing themselves, so they are left out of
            // both checks.
            if (a->menu())
                continue;
            if (a->isEnabled())
                on << a->text();
            else
                EXPECT_EQ(a->toolTip(), QStringLiteral("In curand")) << a->text().toStdString();
        }
    // In menu order, first PopupMenu1 and then PopupMenu2. Entries served by the static hooks of
    // TForm3, such as "Dupa strazi" or the merge, are absent because no hook is set here. Tests
    // that set those hooks must therefore clear them again, or this list would change with the
    // order in which tests run.
    EXPECT_EQ(on, (QStringList{"Tip gospodarie", "C1", "Salvare / Incarcare baza de date", "Recalculeaza Cap.3",
                               "Model Opis", "H.G.218 / 09.04.2015",
                               "Norme - Ordin 734/29.04.2015 / M.O.675 / 04.09.2015", "O.G. 28 / 2008",
                               "O.G./21.01.2014 modificare OG 28/2008", "O.A.P.289/2017 - M.O.62/2018",
                               "Manual de utilizare"}));
    // Nothing behind "Parcele" yet.
    EXPECT_FALSE(m.form.MButP->isEnabled());
    EXPECT_EQ(m.form.MButP->toolTip(), QStringLiteral("In curand"));
}

TEST(Form3Commands, ReadOnlyWorkIsRefusedWithEachEntrysTitle)
{
    TErori::ScriptScope script;
    MainWindow m;
    login(m, true);
    const struct {
        QStringList path;   // empty: the button "Parcele"
        const char* title;
    } cases[] = {
        {{}, "Parcele"},
        {{"Liste dupa bunuri in proprietate"}, "Liste Bunuri"},
        {{"Manevre diverse", "Cap.2 a) - Copie Total vie (04) la Vie pe rod (05)."}, "Copiere Vie"},
        {{"Manevre diverse", "Cap.2 a) - Copie Paduri si alte terenuri (11) la Din care paduri (12)"},
         "Copiere Paduri"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // A fresh script for each case keeps the count of shown messages at one.
        TErori::Instance().BeginScript();
        TErori::Instance().Answer(TErori::mrOk);
        if (c.path.isEmpty()) {
            // The button must be enabled for the refusal to appear at all, because a click on a
            // disabled button does nothing.
            ASSERT_TRUE(m.form.MButP->isEnabled());
            m.form.MButP->click();
        } else {
            // The length of the path picks the menu, which holds only for these rows: the one-step
            // entry is in PopupMenu1 and the two-step ones are in PopupMenu2. A row for a submenu
            // of PopupMenu1 would need another way to choose.
            QAction* a = mainmenus::Entry(c.path.size() == 1 ? m.form.PopupMenu1 : m.form.PopupMenu2, c.path);
            ASSERT_TRUE(a);
            ASSERT_TRUE(a->isEnabled());
            a->trigger();
        }
        const auto& shown = TErori::Instance().Shown();
        ASSERT_EQ(shown.size(), 1);
        // Only the title differs from entry to entry; text, kind and button are the same in all
        // four refusals.
        EXPECT_EQ(shown[0].title, QString::fromLatin1(c.title));
        EXPECT_EQ(shown[0].text, QStringLiteral("\rNu puteti umbla aici fara parola!"));
        EXPECT_EQ(shown[0].kind, TErori::mtError);
        EXPECT_EQ(shown[0].buttons, TErori::mbOK);
    }
    // Read-only work still reaches what needs no password.
    EXPECT_TRUE(mainmenus::Entry(m.form.PopupMenu2, {"Manevre diverse", "Recalculeaza Cap.3"})->isEnabled());
}

TEST(Form3Commands, RecalculationFollowsChapter2aForEveryHouseholdOfTheYear)
{
    TErori::ScriptScope script;
    MainWindow m;
    TempDir reg;
    useGenerated(m, reg.path(), 250);
    m.form.Anul->setCurrentIndex(1);   // 2016
    // The double quotes make the full path of the file a single table name in the SQL text.
    const QString cap2a = '"' + reg.path() + "/Cap2a.DBF\"", cap3 = '"' + reg.path() + "/Cap3.dbf\"";
    auto& db = sql::Database::instance();
    ASSERT_EQ(db.scalar("SELECT COUNT(*) FROM " + cap2a + " WHERE ANUL=2016").toInt(), 250);
    // Stale figures to be recalculated, and one household without an area.
    db.exec("UPDATE " + cap3 + " SET S1=7, S17=7 WHERE ANUL=2016");
    // The household with the lowest IDID loses its area. It has to end with 0 in S1, neither
    // keeping the stale 7 nor becoming empty.
    const qint64 blank = db.scalar("SELECT MIN(IDID) FROM " + cap2a + " WHERE ANUL=2016").toLongLong();
    db.exec("UPDATE " + cap2a + " SET LOC10=NULL WHERE IDID=? AND ANUL=2016", {blank});
    const QString other = "SELECT IDID, S1, S17 FROM " + cap3 + " WHERE ANUL=2017 ORDER BY IDID";
    // A fixed order lets the 2017 rows be compared as a whole with the same query after the run.
    const auto before2017 = rows(other);
    // What the rule gives, from chapter 2a's area and chapter 3's own rows 2 and 9.
    std::map<qint64, std::pair<qint64, qint64>> expected;
    // S1 becomes the area LOC10, and S17 becomes S2 - S9 + LOC10, with empty values taken as 0.
    // With LOC10=30, S2=10 and S9=4 that gives S1=30 and S17=36. The figures are worked out before
    // the command runs, so they do not lean on its results.
    for (const auto& r : rows("SELECT C.IDID, IFNULL(A.LOC10, 0), IFNULL(C.S2, 0) - IFNULL(C.S9, 0) + IFNULL(A.LOC10, 0) FROM " +
                              cap3 + " C JOIN " + cap2a + " A ON A.IDID=C.IDID AND A.ANUL=C.ANUL WHERE C.ANUL=2016"))
        expected[r[0].toLongLong()] = {r[1].toLongLong(), r[2].toLongLong()};
    ASSERT_EQ(expected.size(), 250u);

    TErori::Instance().Answer(TErori::mrOk);
    mainmenus::Entry(m.form.PopupMenu2, {"Manevre diverse", "Recalculeaza Cap.3"})->trigger();

    // The bar counts two steps for the whole recalculation, not one for each of the 250
    // households, and must be full and out of sight at the end.
    EXPECT_EQ(TContor::Instance().Bar->maximum(), 2);
    EXPECT_EQ(TContor::Instance().Bar->value(), 2);
    EXPECT_FALSE(TContor::Instance().isVisible());
    const auto& shown = TErori::Instance().Shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].title, QStringLiteral("Recalculare Cap.3"));
    EXPECT_EQ(shown[0].text, QStringLiteral("\rCapitolul III a fost recalculat."));
    EXPECT_EQ(shown[0].kind, TErori::mtInformation);
    int checked = 0;
    for (const auto& r : rows("SELECT IDID, S1, S17 FROM " + cap3 + " WHERE ANUL=2016")) {
        // at() throws for a household that was not in the expected set, so an unexpected row
        // cannot pass unnoticed.
        const auto& e = expected.at(r[0].toLongLong());
        EXPECT_EQ(r[1].toLongLong(), e.first) << r[0].toLongLong();
        EXPECT_EQ(r[2].toLongLong(), e.second) << r[0].toLongLong();
        ++checked;
    }
    // Guards against an empty result, with which the loop above would check nothing and still
    // pass.
    EXPECT_EQ(checked, 250);
    EXPECT_EQ(expected.at(blank).first, 0);
    // Only the year chosen in the window may change.
    EXPECT_EQ(rows(other), before2017);
    EXPECT_EQ(m.logLines().last(), QStringLiteral("Recalculare Cap.III"));
}

TEST(Form3Commands, RecalculationErrorChangesNoHousehold)
{
    TErori::ScriptScope script;
    MainWindow m;
    TempDir reg;
    useGenerated(m, reg.path(), 120);
    m.form.Anul->setCurrentIndex(1);
    const QString cap2a = '"' + reg.path() + "/Cap2a.DBF\"", cap3 = '"' + reg.path() + "/Cap3.dbf\"";
    auto& db = sql::Database::instance();
    db.exec("UPDATE " + cap3 + " SET S1=7 WHERE ANUL=2016");
    // The last household's utilised area would not fit its column.
    const qint64 last = db.scalar("SELECT MAX(IDID) FROM " + cap2a + " WHERE ANUL=2016").toLongLong();
    // With S9=0 and the area 5 set on the next line, S17 would be 999999999999 - 0 + 5 =
    // 1000000000004, thirteen digits instead of twelve. Choosing the highest IDID means that other
    // households may already have been worked through when the error comes.
    db.exec("UPDATE " + cap3 + " SET S2=999999999999, S9=0 WHERE IDID=? AND ANUL=2016", {last});
    db.exec("UPDATE " + cap2a + " SET LOC10=5 WHERE IDID=? AND ANUL=2016", {last});
    const int logged = m.logLines().size();

    TErori::Instance().Answer(TErori::mrOk);
    m.form.RecalculeazaCap3Click();

    const auto& shown = TErori::Instance().Shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].title, QStringLiteral("Recalculare Cap.3"));
    EXPECT_EQ(shown[0].kind, TErori::mtError);
    // The progress window must go away after an error too.
    EXPECT_FALSE(TContor::Instance().isVisible());
    // All 2016 rows were set to 7 before the run, so a row with another value would have kept part
    // of the failed recalculation. The last household alone would show it, its area being 5.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + cap3 + " WHERE ANUL=2016 AND S1<>7").toInt(), 0);
    // A failed run adds no line to the log, unlike the successful one above.
    EXPECT_EQ(m.logLines().size(), logged);
}

TEST(Form3Commands, HouseholdTypeAndCensusListsReadBackByOpenpyxl)
{
    TErori::ScriptScope script;
    // Current before the window is built and still alive when it is destroyed, so no opening in
    // between reaches the desktop.
    ShellScope shell;
    MainWindow m;
    TempDir reg;
    useGenerated(m, reg.path(), 150);
    m.settings.ComunaE->setText(QStringLiteral("Comuna Test"));
    m.settings.JudetC->setCurrentIndex(3);
    const QString ident = '"' + reg.path() + "/Identificare.dbf\"", vol = '"' + reg.path() + "/Volume.dbf\"";
    auto& db = sql::Database::instance();
    // A third of the IDIDs get type X. How many of them belong in the list also depends on
    // cancelled entries and the kind of volume, so the expected rows come from a query and not
    // from a fixed number.
    db.exec("UPDATE " + ident + " SET TIPGOSP='X' WHERE IDID % 3 = 0");
    QStringList names;
    // The filter and the order expected of the list. COLLATE RO is applied to both locality and
    // name, since a plain comparison of character codes could place names with Romanian letters
    // elsewhere.
    for (const auto& r : rows("SELECT A.NUME1, A.CNP1, B.LOCALIT FROM " + ident + " A JOIN " + vol +
                              " B ON A.IDVOL=B.IDVOL WHERE A.ANULAT<>'DA' AND A.TIPGOSP='X' AND B.TIPRA IN (1,2) "
                              "ORDER BY B.LOCALIT COLLATE RO, A.NUME1 COLLATE RO"))
        names << r[0].toString() + "|" + r[1].toString() + "|" + r[2].toString();
    // With too few names the order of the rows would hardly be tested.
    ASSERT_GT(names.size(), 3);
    QStringList localities;
    for (const auto& r : rows("SELECT DISTINCT LOCALIT FROM " + vol + " ORDER BY LOCALIT COLLATE RO"))
        localities << r[0].toString();

    // Rows of the first sheet, cells joined by "|", empty rows left out.
    const QString dump = QStringLiteral(
        "import sys, openpyxl\n"
        "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
        "for row in ws.iter_rows(values_only=True):\n"
        "    cells = ['' if v is None else str(v) for v in row]\n"
        "    if any(cells): print('|'.join(cells).rstrip('|'))\n");
    // Turns the first sheet into one string per filled row. Empty cells inside a row keep their
    // place and those at the end are dropped: 1, empty, B, empty becomes "1||B". Blank rows are
    // skipped, so the indexes below are not row numbers of the sheet. A reader that fails reports
    // its error output.
    auto sheet = [&](const QString& file) {
        QByteArray out, err;
        EXPECT_EQ(run(debianPython(), {"-c", dump, file}, &out, &err), 0) << err.toStdString();
        return QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    };

    mainmenus::Entry(m.form.PopupMenu1, {"Liste Persoane", "Tip gospodarie"})->trigger();
    ASSERT_EQ(shell.shell.opened.size(), 1);
    QStringList got = sheet(shell.shell.opened[0]);
    // Three heading lines come before the names, so name i is in got[3 + i] and carries the number
    // i + 1. More lines may follow the names.
    ASSERT_GE(got.size(), 3 + names.size());
    EXPECT_EQ(got[0], QStringLiteral("U.A.T. Comuna Test"));
    EXPECT_EQ(got[2], QStringLiteral("Nr. crt.|Nume si prenume|CNP|Localitatea"));
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(got[3 + i], QString::number(i + 1) + "|" + names[i]);

    mainmenus::Entry(m.form.PopupMenu1, {"Recensamant general agricol 2020", "C1"})->trigger();
    ASSERT_EQ(shell.shell.opened.size(), 2);
    got = sheet(shell.shell.opened[1]);
    // Four heading lines, one line for each locality and a closing date line. With 3 localities
    // that makes 8 lines: the localities in got[4] to got[6] and the date in got[7].
    ASSERT_EQ(got.size(), 5 + localities.size());
    EXPECT_EQ(got[0], "Judetul|" + m.settings.JudetC->currentText());
    EXPECT_EQ(got[1], QStringLiteral("Comuna|Comuna Test"));
    for (int i = 0; i < localities.size(); ++i)
        EXPECT_EQ(got[4 + i], QString::number(i + 1) + "|" + localities[i]);
    EXPECT_EQ(got.last(), QStringLiteral("Data: 05.03.2016"));
    // Both lists are kept beside the reports, out of the temporary folder the exit empties.
    for (const QString& file : shell.shell.opened) {
        EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(m.roles.ProgDir).absoluteFilePath()) << file.toStdString();
        EXPECT_TRUE(QFileInfo(file).fileName().startsWith("Rap")) << file.toStdString();
        EXPECT_TRUE(QFileInfo::exists(file));
    }
    // Printed by LibreOffice: the household type list runs over two pages.
    REQUIRE_READER(soffice, "soffice");
    REQUIRE_READER(pdftotext, "pdftotext");
    QByteArray report;
    EXPECT_EQ(checkPrinted(soffice, shell.shell.opened, reg.path() + "/printed", &report), 0) << report.constData();
}

TEST(Form3Commands, TemplatesManualAndLegalTexts)
{
    TErori::ScriptScope script;
    ShellScope shell;
    MainWindow m;
    const QString prog = m.roles.ProgDir;

    mainmenus::Entry(m.form.PopupMenu2, {"Modificare modele de listare", "Model Opis"})->trigger();
    // The list template is opened from the data folder, while the legal texts and the manual below
    // come from the program folder.
    ASSERT_EQ(shell.shell.opened, QStringList{m.roles.DataDir + "/ModelOpis.xlsx"});
    EXPECT_TRUE(QFileInfo(shell.shell.opened[0]).size() > 0);

    // A legal text not put in the program folder: the operator is told where it goes.
    TErori::Instance().Answer(TErori::mrOk);
    mainmenus::Entry(m.form.PopupMenu2, {"Legislatie", "O.G. 28 / 2008"})->trigger();
    ASSERT_EQ(TErori::Instance().Shown().size(), 1);
    EXPECT_EQ(TErori::Instance().Shown()[0].title, QStringLiteral("Legislatie"));
    EXPECT_TRUE(TErori::Instance().Shown()[0].text.contains("Pop3.pdf"));
    EXPECT_TRUE(TErori::Instance().Shown()[0].text.contains(QDir::toNativeSeparators(prog)));
    // Still only the template: for a missing file the message takes the place of an attempt to
    // open it.
    EXPECT_EQ(shell.shell.opened.size(), 1);
    // A bare PDF header is enough, since the recorder notes the path without reading the file. The
    // same entry must now find it without the window being built again.
    writeFile(prog + "/Pop3.pdf", "%PDF-1.4");
    mainmenus::Entry(m.form.PopupMenu2, {"Legislatie", "O.G. 28 / 2008"})->trigger();
    EXPECT_EQ(shell.shell.opened.last(), prog + "/Pop3.pdf");

    // The manual is written out when missing, and is a PDF of several pages with its sections.
    QFile::remove(prog + "/Manual.pdf");
    // The manual was removed just above, so the file that pdftotext reads below must have been
    // written by this command.
    mainmenus::Entry(m.form.PopupMenu2, {"Manual de utilizare"})->trigger();
    EXPECT_EQ(shell.shell.opened.last(), prog + "/Manual.pdf");
    QByteArray text, err;
    ASSERT_EQ(run(testsupport::findReader("pdftotext"), {prog + "/Manual.pdf", "-"}, &text, &err), 0) << err.toStdString();
    // Fonts may join "fi" and "fl" into one character, and pdftotext can hand that character back.
    // Without this replacement a title such as "Unde se afla fisierele" would not be found.
    const QString plain = QString::fromUtf8(text).replace(QChar(0xFB01), "fi").replace(QChar(0xFB02), "fl");
    // pdftotext puts a form feed at the end of each page, so five of them mean at least five
    // pages.
    EXPECT_GE(plain.count(QChar('\f')), 5);
    for (const char* title : {"Prima pornire", "SIRUTA si setarile programului", "Volume si pozitii",
                              "Capitolele registrului", "Salvare si restaurare", "Unde se afla fisierele"})
        EXPECT_TRUE(plain.contains(QLatin1String(title))) << title;
}

TEST(Form3Commands, RestoreFromTheBackupDialogEndsTheProgramWithoutTheClosingQuestion)
{
    TErori::ScriptScope script;
    MainWindow m;
    // An archive of the window's own data, made by the backup form; a register's folder always
    // holds its settings file.
    m.roles.WriteSetting("CONST", "MEMOPASS", "NU");
    const QString archive = m.backups.file("copie.zqe");
    // Made before the login, so the login runs on the same data that the archive holds.
    ASSERT_TRUE(m.backup.MakeArchive(archive));
    login(m, false);
    // Leaves the login message out of the titles compared at the end.
    TErori::Instance().BeginScript();
    TErori::Instance().Answer(TErori::mrYes);   // "Incarcare date"
    TErori::Instance().Answer(TErori::mrOk);    // restored
    bool ended = m.run([&] {
        // Each handler must be in place before the step that brings its window up. The menu entry
        // shows the backup form, whose handler first prepares the file dialog's and then clicks
        // LoadBut; the file dialog's handler types the path and accepts.
        whenShown(&m.backup, [&] {
            whenShown(m.backup.OpenDialog1, [&] {
                // "fileNameEdit" is the name that Qt's own file dialog gives its input line; a
                // native dialog of the platform has no such child.
                m.backup.OpenDialog1->findChild<QLineEdit*>("fileNameEdit")->setText(archive);
                // accept() is protected in QFileDialog but public in QDialog. The call is virtual,
                // so the file dialog's own version still runs.
                static_cast<QDialog*>(m.backup.OpenDialog1)->accept();
            });
            m.backup.LoadBut->click();
        });
        mainmenus::Entry(m.form.PopupMenu2, {"Salvare / Incarcare baza de date"})->trigger();
    });
    EXPECT_TRUE(ended);
    QStringList titles;
    for (const auto& s : TErori::Instance().Shown())
        titles << s.title;
    // Exactly the two messages of the restore. A closing question would add a third title, and no
    // answer is queued for one.
    EXPECT_EQ(titles, (QStringList{"Incarcare date", "Informatie"}));
    EXPECT_TRUE(m.form.MBut1->isHidden());
}

TEST(Form3Commands, WiredListEntriesAreOnAndRunTheirLists)
{
    // The hooks are static members, so their addresses are enough to set, run and clear them from
    // one table. Each stands beside the menu path that must run it.
    const std::pair<std::function<void(MainSession&)>*, QStringList> lists[] = {
        {&TForm3::OpenPersonsByAge, {"Liste Persoane", "Lista persoane dupa varsta"}},
        {&TForm3::RunFamilySize, {"Liste Persoane", "Centralizator Familii - Numar membri"}},
        {&TForm3::RunHouseholdComposition, {"Liste Persoane", "Borderou Componenta gospodariei"}},
        {&TForm3::RunStreetsByHousehold, {"Nomenclator stradal", "Dupa gospodarii"}},
        {&TForm3::RunStreetsByStreet, {"Nomenclator stradal", "Dupa strazi"}},
        {&TForm3::RunStreetsOddEven, {"Nomenclator stradal", "Dupa strazi si numere pare/impare"}},
    };
    // Clears the hooks however the test ends, also when an ASSERT returns early, since they would
    // otherwise stay set for later tests and point to a list that is gone. The reference is to an
    // array of exactly six, so a row added to the table needs this number changed too.
    struct Unwire {
        const std::pair<std::function<void(MainSession&)>*, QStringList> (&hooks)[6];
        ~Unwire()
        {
            for (const auto& h : hooks)
                *h.first = nullptr;
        }
    } unwire{lists};
    QStringList ran;
    // Set before the window is built, so the hooks are in place whenever it looks at them. The
    // caption is copied into the function, while the list of runs is shared.
    for (const auto& [hook, path] : lists)
        *hook = [&ran, name = path.last()](MainSession&) { ran << name; };

    TErori::ScriptScope script;
    MainWindow m;
    login(m, false);
    QStringList expected;
    for (const auto& [hook, path] : lists) {
        QAction* a = mainmenus::Entry(m.form.PopupMenu1, path);
        ASSERT_NE(a, nullptr) << path.last().toStdString();
        EXPECT_TRUE(a->isEnabled()) << path.last().toStdString();
        EXPECT_NE(a->toolTip(), QStringLiteral("In curand"));
        a->trigger();
        expected << path.last();
    }
    // Each hook writes down its own caption, so two entries wired the wrong way round, or one
    // running twice, would show here.
    EXPECT_EQ(ran, expected);
}

TEST(Form3Commands, MergeEntryReportsAMergeThatSucceededAndRefusesReadOnlyWork)
{
    TErori::ScriptScope script;
    int calls = 0;
    bool merged = true;
    // Returns whatever the loop below last put in merged, so a single hook plays both a merge that
    // succeeded and one that did not.
    TForm3::MergeBackup = [&](MainSession&) {
        ++calls;
        return merged;
    };
    {
        MainWindow m;
        login(m, false);
        QAction* a = mainmenus::Entry(m.form.PopupMenu2, {"Adaugare date dintr-o salvare"});
        ASSERT_TRUE(a->isEnabled());
        for (bool ok : {true, false}) {
            TErori::Instance().BeginScript();
            merged = ok;
            a->trigger();
            const auto& shown = TErori::Instance().Shown();
            // The window itself speaks only when the merge returns true; after false it adds no
            // message.
            ASSERT_EQ(shown.size(), ok ? 1 : 0);
            if (ok) {
                // The leading space belongs to the expected title.
                EXPECT_EQ(shown[0].title, " Adaugare date din salvare");
                EXPECT_EQ(shown[0].text, "Adaugarea s-a facut cu bine!");
                EXPECT_EQ(shown[0].kind, TErori::mtInformation);
            }
        }
        EXPECT_EQ(calls, 2);
    }
    {
        MainWindow m;
        login(m, true);
        EXPECT_FALSE(mainmenus::Entry(m.form.PopupMenu2, {"Adaugare date dintr-o salvare"})->isEnabled());
        TErori::Instance().BeginScript();
        // A disabled entry cannot be triggered, so the handler is called directly: it has to
        // refuse read-only work by itself, whatever state the menu is in.
        m.form.AddSaveBClick();
        ASSERT_EQ(TErori::Instance().Shown().size(), 1);
        EXPECT_EQ(TErori::Instance().Shown()[0].title, "Adaugare Date");
        // Still the two calls of the first window, so the refusal came before the hook.
        EXPECT_EQ(calls, 2);
    }
    // The hook refers to locals of this test and has to go before they do.
    TForm3::MergeBackup = nullptr;
}

TEST(Form3Commands, HiddenButtonsRunTheirHooksInOrder)
{
    MainWindow m;
    // The order matters: position i belongs to the button numbered i + 2, so the first hook,
    // ExportCountyXml, belongs to Button2 and the last, ImportChapterSheets, to Button9.
    std::function<void(MainSession&)>* hooks[] = {
        &TForm3::ExportCountyXml,    &TForm3::ImportMembersParcelsSheet, &TForm3::ImportRegisterSheet,
        &TForm3::ImportXlsFolder,    &TForm3::ImportChapter1Sheet,       &TForm3::ImportIdentificationCsv,
        &TForm3::ImportTaxRollSheet, &TForm3::ImportChapterSheets};
    QStringList ran;
    for (int i = 0; i < 8; ++i)
        *hooks[i] = [&ran, i](MainSession&) { ran << QString::number(i + 2); };
    for (int i = 2; i <= 9; ++i) {
        auto* b = m.form.findChild<QPushButton*>(QStringLiteral("Button%1").arg(i));
        ASSERT_NE(b, nullptr) << i;
        EXPECT_TRUE(b->isHidden()) << i;
        // click() works on a hidden button as long as it is enabled, so the buttons can be run
        // here without being shown.
        b->click();
    }
    // Cleared before the list they write to goes away, and also for the last click: calling an
    // empty std::function throws, so the button must check for a hook before running it.
    for (auto* h : hooks)
        *h = nullptr;
    EXPECT_EQ(ran, QStringList({"2", "3", "4", "5", "6", "7", "8", "9"}));
    // Without a hook a click does nothing.
    m.form.findChild<QPushButton*>(QStringLiteral("Button4"))->click();
}
