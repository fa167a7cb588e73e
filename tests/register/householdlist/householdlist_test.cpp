// The household list without its window: which households a volume lists, the calculated
// columns, the member lines and the volume index workbook.
#include "register/householdlist.h"

#include "core/constants.h"
#include "core/templates/workbookexport.h"
#include "platform/shell/shell.h"
#include "register/householdwindow/register_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

// Runs the household list's queries and exports against a small register built in each test, and
// compares the results with literal values. PrepareListQuery sets a query up for a year, locality,
// type and volume; the caller then opens it, and the checks read stored and calculated columns
// from it by name. The workbook tests share a fixture whose open list feeds FillOpis, and the
// saved file is read back through Python's openpyxl or printed, so the export is not checked by
// its own code.
static void initOpis()
{
    // Q_INIT_RESOURCE does not work inside a namespace, which is why this wrapper stands at global
    // scope, ahead of the anonymous one.
    Q_INIT_RESOURCE(opis);
}

namespace {

using regfix::Register;

// Walks the whole result from the first row, so it can be called repeatedly on one open query; the
// query is left at its end.
QStringList column(sql::Query& q, const char* field)
{
    QStringList out;
    for (q.First(); !q.Eof(); q.Next())
        out << q.AsString(QLatin1String(field));
    return out;
}

TEST(HouseholdList, ShowsTheVolumesHouseholdsEnteredUpToTheYearInPositionOrder)
{
    // Positions go in as 3, 1, 2, 4, so a result in insertion order would fail the check on POZ.
    Register r;
    r.volume(1, "ALFA", 1, 1);
    r.volume(2, "ALFA", 1, 2);
    r.household(10, 1, 3, "C", {{"ANULIN", 2016}});
    r.household(11, 1, 1, "A", {});                    // no year of entry: always listed
    r.household(12, 1, 2, "B", {{"ANULIN", 2018}});   // entered later: hidden
    r.household(13, 1, 4, "D", {{"ANULIN", 2017}});
    r.household(14, 2, 1, "E", {});                    // another volume

    sql::Query ox;
    lista::PrepareListQuery(ox, r.host.DataDir, "2017", "ALFA", 1, 1);
    ox.Open();
    EXPECT_EQ(column(ox, "POZ"), QStringList({"1", "3", "4"}));
    // The mark appears only where the entry year equals the year asked for: position 4 entered in
    // 2017 gets X, while 2016 and an empty year give nothing.
    EXPECT_EQ(column(ox, "POZNOUA"), QStringList({"", "", "X"}));
    EXPECT_EQ(column(ox, "NRFILE"), QStringList({"100", "100", "100"}));

    // The filter moves to volume 2 on the same query; closing and reopening it runs the selection
    // again, and household 14 is then the only row.
    lista::SetListFilter(ox, "ALFA", 1, 2);
    ox.Close();
    ox.Open();
    EXPECT_EQ(column(ox, "NUMEAF"), QStringList({"E"}));
}

TEST(HouseholdList, FilterTextWithAnApostropheIsAValue)
{
    Register r;
    // Pasted into the SQL text, the apostrophe in this name would end the string literal early.
    r.volume(1, "D'ALBA", 2, 1);
    r.household(10, 1, 1, "A", {});
    sql::Query ox;
    lista::PrepareListQuery(ox, r.host.DataDir, "2017", "D'ALBA", 2, 1);
    ox.Open();
    EXPECT_EQ(ox.RecordCount(), 1);
}

TEST(HouseholdList, CalculatedColumns)
{
    struct Case {
        int tip;
        QVariantMap fields;
        QString numeaf, adresaaf, sediuf, holding, anulats;
    };
    const QString none = QStringLiteral("* nespecificat *");
    // The volume type decides which fields are read. Type 2 takes the name from NUME1 but the
    // address from the fields ending in 2, so Mare wins over Mica; types 3 and 4 take the address
    // from the R fields and fill SEDIUF from their own; type 5 leaves all three texts empty. A
    // blank street drops its prefix too.
    const QList<Case> cases = {
        {1, {{"NUME1", "POP ION"}, {"STRADA1", "Lunga"}, {"NR1", "7"}, {"TIPEXPLOAT", 0}},
         "POP ION", "str.Lunga nr.7", "", none, ""},
        {1, {{"NUME1", "X"}, {"STRADA1", "  "}, {"BLOC1", "B2"}, {"SCARA1", "A"}, {"ETAJ1", "3"}, {"APART1", "12"},
             {"ANULAT", "DA"}, {"TIPEXPLOAT", 1}},
         "X", "bl.B2 sc.A et.3 ap.12", "", HoldingTypes[1], "X"},
        {2, {{"NUME1", "Y"}, {"JUD2", "ARGES"}, {"LOC2", "PITESTI"}, {"STRADA2", "Mare"}, {"STRADA1", "Mica"},
             {"TIPEXPLOAT", 11}},
         "Y", "jud.ARGES loc.PITESTI str.Mare", "", HoldingTypes[11], ""},
        {3, {{"NUME3", "SC Z SRL"}, {"NUME1", "nu"}, {"LOCR", "ALFA"}, {"STRADAR", "Scurta"}, {"NRR", "2"},
             {"JUD3", "OLT"}, {"LOC3", "SLATINA"}, {"NR3", "9"}, {"TIPEXPLOAT", 12}},
         "SC Z SRL", "loc.ALFA str.Scurta nr.2", "jud.OLT loc.SLATINA nr.9", none, ""},
        {4, {{"NUME4", "FILIALA"}, {"LOCR", "BETA"}, {"JUD4", "DOLJ"}, {"STRADA4", "Noua"}},
         "FILIALA", "loc.BETA", "jud.DOLJ str.Noua", none, ""},
        {5, {{"NUME1", "W"}, {"STRADA1", "Lunga"}}, "", "", "", none, ""},
    };
    Register r;
    for (int i = 0; i < cases.size(); ++i) {
        // Each case gets a volume of its own, since two cases share type 1 and the query must
        // return exactly one row.
        r.volume(i + 1, "ALFA", cases[i].tip, i + 1);
        r.household(100 + i, i + 1, 1, {}, cases[i].fields);
    }
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        sql::Query ox;
        lista::PrepareListQuery(ox, r.host.DataDir, "2017", "ALFA", cases[i].tip, i + 1);
        ox.Open();
        ASSERT_EQ(ox.RecordCount(), 1);
        EXPECT_EQ(ox.AsString("NUMEAF"), cases[i].numeaf);
        EXPECT_EQ(ox.AsString("ADRESAAF"), cases[i].adresaaf);
        EXPECT_EQ(ox.AsString("SEDIUF"), cases[i].sediuf);
        EXPECT_EQ(ox.AsString("TipExploaS"), cases[i].holding);
        EXPECT_EQ(ox.AsString("ANULATS"), cases[i].anulats);
    }
}

TEST(HouseholdList, MemberLines)
{
    EXPECT_EQ(lista::MemberLine(1, "A", "B", "C"), "1. A B. C");
    // A blank initial is dropped together with its dot.
    EXPECT_EQ(lista::MemberLine(2, "A", "  ", "D"), "2. A D");

    Register r;
    r.member(7, 2017, 2, "POP", "ANA", {{"INIT", "I"}});
    r.member(7, 2017, 1, "POP", "ION");
    r.member(7, 2016, 1, "ALTUL", "AN");
    // The members were added as 2 then 1, so the lines must be sorted by number; the 2016 member
    // is left out.
    EXPECT_EQ(lista::MemberLines(r.host.DataDir, 7, "2017"), QStringList({"1. POP ION", "2. POP I. ANA"}));
}

// Stands in for the desktop shell: it records the paths it is asked to open and reports success,
// so no program starts during a test.
class NoShell : public shell::Shell {
public:
    bool open(const QString& path, const QString&) override
    {
        opened << path;
        return true;
    }
    QStringList opened;
};

// Rows of the saved workbook's first sheet, as the independent reader sees them.
QJsonArray readBack(const QString& file)
{
    // Empty cells become empty strings and whole floats become integers, so that toInt and
    // toString on the JSON values behave predictably.
    const QString script = QStringLiteral(
        "import json, sys, openpyxl\n"
        "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
        "print(json.dumps([[('' if c is None else (int(c) if isinstance(c, float) and c == int(c) else c)) "
        "for c in r] for r in ws.iter_rows(values_only=True)]))\n");
    QByteArray out, err;
    // An ASSERT needs a void function, so a failed run is only recorded here.
    EXPECT_EQ(testsupport::run(testsupport::debianPython(), {"-c", script, file}, &out, &err), 0) << err.constData();
    return QJsonDocument::fromJson(out).array();
}

class Opis : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell::setCurrent(&shell);
        r.volume(1, "ALFA", 1, 5, 50);
        // Names run against the positions so the two orders differ; position 7 has a long name
        // and address.
        for (int p = 1; p <= 50; ++p) {
            // Position 1 is NUME 99 and position 50 is NUME 50. All the numbers have two digits,
            // so text order is exactly the reverse of position order.
            QVariantMap f{{"NUME1", QStringLiteral("NUME %1").arg(100 - p)}, {"STRADA1", "Lunga"},
                          {"NR1", QString::number(p)}};
            // The name has 50 characters and the composed address 75 (36 for the street, 5 for the
            // number, 20 for the block, 14 for the staircase), beyond the 40 and 60 kept when
            // ordering by name.
            if (p == 7) {
                f["NUME1"] = QString(50, QLatin1Char('Z'));
                f["STRADA1"] = QString(32, QLatin1Char('S'));
                f["BLOC1"] = QString(16, QLatin1Char('B'));
                f["SCARA1"] = QString(10, QLatin1Char('C'));
            }
            r.household(p, 1, p, {}, f);
        }
        // The resource has to be registered before the template can be saved from it.
        initOpis();
        ASSERT_TRUE(TForm1Routines::SaveResource("Opis", "Model", templ()));
        lista::PrepareListQuery(ox, r.host.DataDir, "2017", "ALFA", 1, 5);
        ox.Open();
        // Any row but the first will do: make() checks that filling the workbook returns the list
        // to it.
        ox.SetRecNo(10);
    }
    // Clears the global pointer while the fixture's shell member still exists; it would dangle
    // otherwise.
    void TearDown() override { shell::setCurrent(nullptr); }
    QString templ() const { return r.host.DataDir + "/ModelOpis.xlsx"; }

    QJsonArray make(lista::OpisOrder order)
    {
        TExportXLSModel x(r.host);
        EXPECT_TRUE(x.OpenTemplate(templ()));
        EXPECT_TRUE(lista::FillOpis(x, ox, order, r.host, "ALFA", "1", "5"));
        x.SaveReport(true);
        EXPECT_EQ(shell.opened.value(0), x.OutputFile);
        EXPECT_EQ(ox.RecNo(), 10);   // the list stays on its household
        return readBack(x.OutputFile);
    }

    // Members are destroyed in reverse order, so the query goes before the register it reads.
    Register r;
    NoShell shell;
    sql::Query ox;
};

TEST_F(Opis, ByPositionOneRowPerPositionUncut)
{
    const QJsonArray rows = make(lista::OpisOrder::ByPosition);
    // Five rows precede the data, so position p is at index 4 + p.
    ASSERT_EQ(rows.size(), 5 + 50);
    EXPECT_EQ(rows[2].toArray()[1].toString(), "ALFA");
    EXPECT_EQ(rows[2].toArray()[3].toVariant().toString(), "1");
    EXPECT_EQ(rows[2].toArray()[5].toVariant().toString(), "5");
    for (int p = 1; p <= 50; ++p) {
        const QJsonArray row = rows[4 + p].toArray();
        EXPECT_EQ(row[0].toInt(), p);
        EXPECT_EQ(row[1].toInt(), p);
        // toString gives an empty string for a JSON number, so this cell must hold text.
        EXPECT_EQ(row[3].toString(), QString::number(p));
    }
    EXPECT_EQ(rows[4 + 7].toArray()[2].toString(), QString(50, 'Z'));
    EXPECT_GT(rows[4 + 7].toArray()[4].toString().size(), 60);
    EXPECT_EQ(rows[4 + 1].toArray()[4].toString(), "str.Lunga nr.1");
    EXPECT_EQ(rows[4 + 1].toArray()[5].toString(), "");   // the row marker is emptied
}

TEST_F(Opis, ByNameOneRowPerPositionCut)
{
    const QJsonArray rows = make(lista::OpisOrder::ByName);
    ASSERT_EQ(rows.size(), 5 + 50);
    // "NUME 50" (position 50) first, the long name of position 7 last.
    EXPECT_EQ(rows[5].toArray()[0].toInt(), 50);
    EXPECT_EQ(rows[5].toArray()[2].toString(), "NUME 50");
    // Index 54 is the fiftieth data row, 5 + 49.
    const QJsonArray last = rows[54].toArray();
    EXPECT_EQ(last[0].toInt(), 7);
    EXPECT_EQ(last[2].toString(), QString(40, 'Z'));
    EXPECT_EQ(last[4].toString().size(), 60);
    // Work table gone.
    EXPECT_TRUE(QDir(r.host.TempDir).entryList({"Opis*"}, QDir::Files).isEmpty());
}

TEST_F(Opis, BothOrdersPrintReadably)
{
    REQUIRE_READER(soffice, "soffice");
    REQUIRE_READER(pdftotext, "pdftotext");
    QStringList books;
    // Both workbooks are filled from the same open query, one after the other.
    for (const lista::OpisOrder order : {lista::OpisOrder::ByPosition, lista::OpisOrder::ByName}) {
        TExportXLSModel x(r.host);
        ASSERT_TRUE(x.OpenTemplate(templ()));
        ASSERT_TRUE(lista::FillOpis(x, ox, order, r.host, "ALFA", "1", "5"));
        x.SaveReport(false);
        books << x.OutputFile;
    }
    QByteArray report;
    EXPECT_EQ(testsupport::checkPrinted(soffice, books, r.host.ProgDir + "/printed", &report), 0) << report.constData();
}

} // namespace
