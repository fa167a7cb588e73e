// The register sheet import: its conversions alone, then whole runs on small fixture sheets with
// the volume dialog wired as the program wires it.
#include "reports/registersheet.h"

#include "app/voladdwiring.h"
#include "core/archiveservice.h"
#include "app/shell/mainwindow.h"
#include "platform/ui/messagewindow.h"
#include "core/registerreplace.h"
#include "platform/sql/sql.h"
#include "reports/nationalregister/exportrun.h"

#include "common/folder_snapshot.h"
#include "common/replacing_import.h"
#include "common/sheet_writer.h"
#include "common/startup_roles.h"
#include "common/test_support.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>

#include <gtest/gtest.h>

using testsupport::TempDir;

// Checks how a register sheet is turned into register rows, first the conversions of single cells,
// then whole imports. The import tests build rows as Rec values, sheetRow() puts them in their
// columns, writeRecords() saves the sheet and run() sends it through
// TStatistica::ImportRegisterSheet with the answers prepared. Results are then read back from the
// tables with SQL, and the last message is compared. Three outcomes are kept apart: a finished
// run, a run that stops and puts the old register back, and a run that counts a failed update and
// goes on.
TEST(RegisterSheet, BarPiecesAndNames)
{
    testsupport::StartupRoles roles;
    TStatistica s(roles, roles);
    struct Split { const char* text; bool bar; QStringList pieces; };
    // A piece is the text that ends in a bar, so in "a|b" the b is lost and only "a" remains.
    // Pieces are trimmed and inner blanks reduced to one. Without a bar the result is false and
    // there are no pieces.
    const Split splits[] = {
        {"a|b|", true, {"a", "b"}},
        {"a|b", true, {"a"}},
        {" x |  y  z |", true, {"x", "y z"}},
        {"fara bara", false, {}},
        {"", false, {}},
    };
    // The same object takes all cases, so each call has to replace the Pieces of the one before.
    for (const Split& c : splits) {
        EXPECT_EQ(s.SplitBarPieces(c.text), c.bar) << c.text;
        EXPECT_EQ(s.Pieces, c.pieces) << c.text;
        // Asking past the last piece gives an empty text, so a cell with fewer bars than expected
        // reads as having blank fields.
        EXPECT_EQ(s.Piece(c.pieces.size() + 1), "") << c.text;
    }

    struct Name { const char* text; QStringList words; bool deceased, heir, initial; };
    // The first word becomes the surname in capitals, the others get a capital first letter, also
    // after a hyphen. DEF and MOST are taken off as marks for deceased and heir only when they are
    // whole words, so DEFUNCT stays a name. Dots and commas separate words, and a single letter
    // between the names sets Initial.
    const Name names[] = {
        {"DEF POPESCU ION", {"POPESCU", "Ion"}, true, false, false},
        {"MOST popescu ion", {"POPESCU", "Ion"}, false, true, false},
        {"POPESCU I. ION", {"POPESCU", "I", "Ion"}, false, false, true},
        {"POPESCU ION-MARIUS", {"POPESCU", "Ion-Marius"}, false, false, false},
        {"  IONESCU,ANA  MARIA ", {"IONESCU", "Ana", "Maria"}, false, false, false},
        {"DEFUNCT ION", {"DEFUNCT", "Ion"}, false, false, false},
    };
    for (const Name& c : names) {
        EXPECT_TRUE(s.NormalizePersonName(c.text)) << c.text;
        EXPECT_EQ(s.Words, c.words) << c.text;
        EXPECT_EQ(s.Deceased, c.deceased) << c.text;
        EXPECT_EQ(s.Heir, c.heir) << c.text;
        EXPECT_EQ(s.Initial, c.initial) << c.text;
    }
    // Only separators leave no word at all. The call then fails and must also clear the words of
    // the previous name.
    EXPECT_FALSE(s.NormalizePersonName(" . , "));
    EXPECT_TRUE(s.Words.isEmpty());
    EXPECT_FALSE(s.Deceased || s.Heir || s.Initial);
}

TEST(RegisterSheet, AreasLocationsAndCodes)
{
    struct Area { const char* text; bool ok; qint64 m2; };
    // One hectare is 10000 square metres, and what lies below a metre is cut, not rounded:
    // 0.123456 is 1234.56 and gives 1234. An empty cell is a valid zero, a leading dot and a minus
    // are accepted, and a decimal comma is refused.
    const Area areas[] = {
        {"1.5", true, 15000}, {"0.57", true, 5700}, {"2", true, 20000}, {"0.123456", true, 1234},
        {"", true, 0}, {".5", true, 5000}, {"-0.25", true, -2500}, {"1,5", false, 0}, {"abc", false, 0},
    };
    for (const Area& c : areas) {
        // Starts at -1 so that a conversion which reports success without setting the value is
        // caught, even where 0 is expected.
        qint64 m2 = -1;
        EXPECT_EQ(registersheet::HectaresToM2(c.text, m2), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(m2, c.m2) << c.text;
        }
    }
    struct Loc { const char* text; const char* tarla; const char* parc; const char* rest; };
    // Two numbers fill NrTarla and NrParc in that order, but a single one goes to NrParc, even
    // after a T. What follows the second number is kept as the remark.
    const Loc locs[] = {
        {"T12 P34 rest", "12", "34", "rest"},
        {"T12", "", "12", ""},
        {"T 7 P 8 la drum", "7", "8", "la drum"},
        {"fara cifre", "", "", ""},
    };
    for (const Loc& c : locs) {
        const auto l = registersheet::ParseLocation(c.text);
        EXPECT_EQ(l.NrTarla, c.tarla) << c.text;
        EXPECT_EQ(l.NrParc, c.parc) << c.text;
        EXPECT_EQ(l.Mentiuni, c.rest) << c.text;
    }
    // Blanks around the name and the letter case make no difference.
    EXPECT_EQ(registersheet::CategoryCode(" arabil "), 1);
    EXPECT_EQ(registersheet::CategoryCode("Curti cladiri"), 9);
    EXPECT_EQ(registersheet::CategoryCode("VIE"), 4);
    EXPECT_EQ(registersheet::CategoryCode("livada"), 5);
    EXPECT_EQ(registersheet::CategoryCode("FANETE"), 3);
    EXPECT_EQ(registersheet::CategoryCode("PADURE"), 11);
    EXPECT_EQ(registersheet::RelationCode("Cap"), 1);
    EXPECT_EQ(registersheet::RelationCode("sotie"), 2);
    // An empty or unknown relation falls back to 5.
    EXPECT_EQ(registersheet::RelationCode(""), 5);
    EXPECT_EQ(registersheet::RelationCode("X"), 5);
}

namespace {

// One sheet row: the identification columns and the record cells from column 20.
struct Rec {
    // The tests fill these by position and all are text, so two swapped values would compile and
    // only show as wrong results.
    QString kind, volume, position, holder, name, code, county, locality, siruta, street, number;
    QStringList cells;
};

std::vector<QVariant> sheetRow(const Rec& r)
{
    // 19 blank cells, so the first record cell appended below lands in column 20.
    std::vector<QVariant> row(19);
    // Takes column numbers counted from 1 as in the sheet, so column 3 is index 2. Empty values
    // are left as unset cells.
    const auto put = [&](int col, const QString& v) { if (!v.isEmpty()) row[size_t(col - 1)] = v; };
    put(3, r.kind); put(4, r.volume); put(5, r.position); put(6, r.holder); put(8, r.name); put(9, r.code);
    put(10, r.county); put(11, r.locality); put(12, r.siruta); put(13, r.street); put(14, r.number);
    // An empty cell is still appended, otherwise those after it would move one column to the left.
    for (const QString& c : r.cells) row.push_back(c.isEmpty() ? QVariant() : QVariant(c));
    return row;
}

class RegisterSheetImport : public testsupport::ReplacingImport {
protected:
    void SetUp() override
    {
        // The base class has to be set up first, as the setting below is written through its
        // roles.
        ReplacingImport::SetUp();
        // Rows whose locality matches this name, in any letter case, belong to the own commune;
        // the import refuses to run when it is empty.
        roles.WriteSetting("CONST", "COMUNA", "Dealu");
    }

    // Rows as column name -> value.
    static std::vector<QVariantMap> select(const QString& text, const QVariantList& params = {})
    {
        std::vector<sql::FieldInfo> fields;
        std::vector<QVariantMap> rows;
        for (const sql::Row& r : sql::Database::instance().select(text, params, &fields)) {
            QVariantMap m;
            // Field list and row share their order, so the index pairs each name with its value.
            for (size_t i = 0; i < fields.size(); ++i) m.insert(fields[i].name, r[i]);
            rows.push_back(m);
        }
        return rows;
    }
    QString writeRecords(const std::vector<Rec>& recs, const QString& name = "registru.csv")
    {
        // The heading takes sheet row 1, so recs[0] is sheet row 2 and recs[i] is row i + 2.
        testsupport::SheetRows rows{{QString("antet")}};
        for (const Rec& r : recs) rows.push_back(sheetRow(r));
        const QString file = dir.file(name);
        testsupport::writeSheet(file, rows);
        return file;
    }

    // Runs the import choosing file (empty: cancels Load1), answering the confirmation.
    void run(const QString& file, bool confirm = true)
    {
        // The import is passed as a member pointer; choosing the file and answering the question
        // are left to the base class.
        ReplacingImport::run(&TStatistica::ImportRegisterSheet, file, confirm);
    }
    // Only the newest message, as "title / text", or an empty text when none was shown.
    QString lastMessage() const
    {
        const auto& shown = TErori::Instance().Shown();
        return shown.isEmpty() ? QString() : shown.last().title + " / " + shown.last().text;
    }
    // Finds a household by what the sheet knows: volume type, volume number and position. It gives
    // 0 when there is none, which the tests use to show that a row was left out.
    qint64 household(int type, int volume, int position) const
    {
        return scalar("SELECT I.IDID FROM " + table("Identificare.dbf") + " I JOIN " + table("Volume.dbf") +
                          " V ON V.IDVOL = I.IDVOL WHERE V.TIPRA = ? AND V.VOLUM = ? AND I.POZ = ?",
                      {type, volume, position}).toLongLong();
    }
    // An unknown id gives an empty map, whose fields all read as empty text, so a missing
    // household fails the comparison instead of stopping the test.
    QVariantMap identification(qint64 idid) const
    {
        const auto rows = select("SELECT * FROM " + table("Identificare.dbf") + " WHERE IDID = ?", {idid});
        return rows.empty() ? QVariantMap{} : rows.front();
    }
};

QString field(const QVariantMap& row, const char* name)
{
    return row.value(QLatin1String(name)).toString();
}

} // namespace

TEST_F(RegisterSheetImport, FixtureSheetFillsTheRegister)
{
    // Cell i belongs to land row i + 1, and the area is its second piece: land[0] "a|1.5|" becomes
    // 15000 in TOT1. land[1] has no bar and has to come out as 0.
    QStringList land(18, "|0|");
    land[0] = "a|1.5|";
    land[1] = "un singur";
    land[8] = "x|0.57|";
    land[9] = "|3|";
    land[13] = "|2|";
    // The first column selects what the record cells hold: 0 has none, 1 brings members, 2.1 land
    // and 2.2 parcels. The short rows after them each test one decision: a cancelled name, another
    // locality, a holder of kind 1, an unknown kind, a blank row, and a volume that begins at
    // position 3.
    const QString file = writeRecords({
        {"0", "1", "1", "0", "POPESCU ION", "1800101123456", "", "Dealu", "1234", "Mare", "5", {}},
        {"1", "1", "1", "0", "POPESCU ION", "", "", "DEALU", "1234", "Mare", "5", {
             "POPESCU ION|1800101123456|1|C|01.01.1980|sef|",
             "DEF POPESCU MARIA|2800101123456|2|S|02.03.1950||",
             "MOST IONESCU I. ION-MARIUS|||f|xx|bun|",
             "|gol||",
             "VASILE GHEORGHE|||Cap||nou|",
             "fara bara",
             "NUCITIT|||A|||"}},
        {"2.1", "1", "1", "0", "POPESCU ION", "", "", "Dealu", "", "Mare", "5", land},
        {"2.2", "1", "1", "0", "POPESCU ION", "", "", "Dealu", "", "Mare", "5", {
             "T12 P34 rest|0.5|0.25| Ion |123|ARABIL|Maria|",
             "0|1|1|||||",
             "T12|1||-x Ana||vie||"}},
        {"2.2", "1", "1", "0", "POPESCU ION", "", "", "Dealu", "", "Mare", "5", {"T5 P6|1|0|||livada||"}},
        {"0", "9", "1", "0", "ANULAT IONESCU", "", "", "Dealu", "", "", "", {}},
        {"0", "1", "2", "0", "STRAIN DAN", "1900101123456", "Bacau", "Satu Nou", "9999", "Lunga", "7", {}},
        {"0", "1", "3", "1", "SC FERMA SRL", "RO123", "Iasi", "Podu Mare", "8888", "Larga", "9", {}},
        {"0", "1", "4", "3", "TIP GRESIT", "", "", "Dealu", "", "", "", {}},
        {},
        {"0", "2", "3", "0", "VOLUM DOI", "", "", "dealu", "1234", "", "", {}},
    });
    run(file);
    // Only the row with holder kind 3 is counted as skipped; the cancelled row and the blank one
    // are passed over without a mention.
    EXPECT_EQ(lastMessage(), "Import registru / \rTerminat ok!\r1 randuri au fost sarite: tipul detinatorului "
                             "(coloana 6) nu este 0 sau 1.");

    // Volumes: the own locality's, SIRUTA code kept; none for the cancelled row; old ones gone.
    const auto volumes = select("SELECT LOCALIT, TIPRA, VOLUM, SIRUTA, NRFILE FROM " + table("Volume.dbf") +
                                " ORDER BY TIPRA, VOLUM");
    // Spellings such as "Dealu" and "dealu" meet in one locality. Types 2 and 4 also carry the own
    // code 1234, although their sheet rows say 9999 and 8888, and volume 9 is absent because its
    // only row is cancelled.
    ASSERT_EQ(volumes.size(), 4u);
    const QStringList expected = {"DEALU 1 1 1234 50", "DEALU 1 2 1234 50", "DEALU 2 1 1234 50", "DEALU 4 1 1234 50"};
    for (size_t i = 0; i < volumes.size(); ++i) {
        const QVariantMap& v = volumes[i];
        EXPECT_EQ(QStringList({field(v, "LOCALIT"), field(v, "TIPRA"), field(v, "VOLUM"), field(v, "SIRUTA"),
                               field(v, "NRFILE")}).join(' '),
                  expected[int(i)]);
    }

    // The volume's first row at position 1 filled its household.
    const qint64 h = household(1, 1, 1);
    // Everything read below hangs on this id, so the test ends here if the household is missing.
    ASSERT_GT(h, 0);
    const QVariantMap id1 = identification(h);
    EXPECT_EQ(field(id1, "NUME1"), "POPESCU ION");
    EXPECT_EQ(field(id1, "STRADA1"), "Mare");
    EXPECT_EQ(field(id1, "NR1"), "5");
    EXPECT_EQ(field(id1, "TIPEXPLOAT"), "1");

    // Another locality: type 2 under the own locality, the real place in block 2.
    const QVariantMap id2 = identification(household(2, 1, 2));
    EXPECT_EQ(field(id2, "NUME1"), "STRAIN DAN");
    EXPECT_EQ(field(id2, "LOC2"), "Satu Nou");
    EXPECT_EQ(field(id2, "JUD2"), "Bacau");
    EXPECT_EQ(field(id2, "SIRUTA2"), "9999");
    EXPECT_EQ(field(id2, "STRADA2"), "Lunga");
    EXPECT_EQ(field(id2, "NR2"), "7");

    // Holder kind 1: type 4.
    const QVariantMap id4 = identification(household(4, 1, 3));
    EXPECT_EQ(field(id4, "NUME3"), "SC FERMA SRL");
    EXPECT_EQ(field(id4, "CUIR"), "RO123");
    EXPECT_EQ(field(id4, "LOC3"), "DEALU");
    EXPECT_EQ(field(id4, "TIPEXPLOAT"), "2");
    EXPECT_EQ(field(id4, "NUME4"), "SC FERMA SRL");
    EXPECT_EQ(field(id4, "LOC4"), "Podu Mare");
    EXPECT_EQ(field(id4, "JUD4"), "Iasi");
    EXPECT_EQ(field(id4, "STRADA4"), "Larga");
    EXPECT_EQ(field(id4, "NR4"), "9");
    EXPECT_EQ(field(id4, "SIRUTAR"), "8888");

    // A volume whose rows start at position 3 keeps its empty household at position 1.
    EXPECT_GT(household(1, 2, 1), 0);
    EXPECT_EQ(field(identification(household(1, 2, 3)), "NUME1"), "VOLUM DOI");
    EXPECT_EQ(household(1, 1, 4), 0);   // the skipped holder kind

    // Members: two "C", the later wins; the deceased, the heir with an initial.
    const auto members = select("SELECT RAND, DECEDAT, NUME, INIT, PRENUME, CNP, CODSEX, COD, DENUM, DATAN, MENTIUNI, SUP3 FROM " +
                                    table("Cap1.dbf") + " WHERE IDID = ? AND ANUL = 2019 ORDER BY RAND",
                                {h});
    // Seven cells give three rows. The cell with a blank name, the one without a bar and the one
    // after it add no member. Both heads of household have relation 1, so VASILE, who comes later,
    // replaces POPESCU ION in row 1.
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(field(members[0], "NUME"), "VASILE");
    EXPECT_EQ(field(members[0], "PRENUME"), "Gheorghe");
    EXPECT_EQ(field(members[0], "MENTIUNI"), "nou");
    EXPECT_EQ(field(members[0], "COD"), "1");
    EXPECT_EQ(field(members[1], "DECEDAT"), "DA");
    EXPECT_EQ(field(members[1], "NUME"), "POPESCU");
    EXPECT_EQ(field(members[1], "PRENUME"), "Maria");
    EXPECT_EQ(field(members[1], "CODSEX"), "2");
    EXPECT_EQ(field(members[1], "COD"), "2");
    // Dates in the sheet are written day first: 02.03.1950 is the second of March.
    EXPECT_EQ(members[1].value("DATAN").toString(), "1950-03-02");
    EXPECT_EQ(field(members[2], "DECEDAT"), "NU");
    EXPECT_EQ(field(members[2], "NUME"), "IONESCU");
    EXPECT_EQ(field(members[2], "INIT"), "I");
    EXPECT_EQ(field(members[2], "PRENUME"), "Ion-Marius");
    // The heir mark is put before the remark of the cell.
    EXPECT_EQ(field(members[2], "MENTIUNI"), "MOSTENITOR; bun");
    // This cell leaves the sex empty, and 1 is filled in.
    EXPECT_EQ(field(members[2], "CODSEX"), "1");
    EXPECT_EQ(field(members[2], "COD"), "3");
    // The cell says "xx", which is no date; such a value is stored as this fixed day.
    EXPECT_EQ(members[2].value("DATAN").toString(), "1899-12-30");
    EXPECT_EQ(members[2].value("SUP3").toInt(), 0);

    // Land: exact square metres, INTRA for rows 9 and 14.
    const auto land2a = select("SELECT * FROM " + table("Cap2a.dbf") + " WHERE IDID = ? AND ANUL = 2019", {h});
    // One wide row holds all land rows of the year, as numbered columns.
    ASSERT_EQ(land2a.size(), 1u);
    const QVariantMap& a = land2a.front();
    const auto area = [&](const char* col) { return a.value(QLatin1String(col)).toLongLong(); };
    EXPECT_EQ(area("TOT1"), 15000);
    EXPECT_EQ(area("LOC1"), 15000);
    EXPECT_EQ(area("EXTRA1"), 15000);
    EXPECT_EQ(area("INTRA1"), 0);
    // The cell without a bar is stored as zero and does not stop the cells after it.
    EXPECT_EQ(area("TOT2"), 0);
    EXPECT_EQ(area("TOT9"), 5700);
    EXPECT_EQ(area("INTRA9"), 5700);
    EXPECT_EQ(area("EXTRA9"), 0);
    EXPECT_EQ(area("INTRA14"), 20000);
    EXPECT_EQ(area("EXTRA14"), 0);
    EXPECT_EQ(area("TOT10"), 30000);

    // Parcels: numbered per row, the second "2.2" row from 1 again.
    const auto parcels = select("SELECT RAND, NRTARLA, NRPARC, MENTIUNI, CATEG, SUPIN, SUPEX, TITULARI, ACT, NRCAD, INLOC, DATAELIB FROM " +
                                    table("Cap2b.dbf") + " WHERE IDID = ? AND ANUL = 2019",
                                {h});
    // Five cells were expected to yield fewer rows: the one whose location is "0" is dropped in
    // spite of its areas, and uses up no number, so the next parcel is 2.
    ASSERT_EQ(parcels.size(), 3u);
    QStringList got;
    for (const QVariantMap& p : parcels) {
        QStringList f;
        for (const char* c : {"RAND", "NRTARLA", "NRPARC", "MENTIUNI", "CATEG", "SUPIN", "SUPEX", "TITULARI", "ACT", "NRCAD", "INLOC", "DATAELIB"})
            f << field(p, c);
        got << f.join('/');
    }
    // In the first parcel 0.5 and 0.25 hectares become 5000 and 2500, and the holders of the
    // fourth and seventh piece are joined as they are, giving "IonMaria". In the second, "-x Ana"
    // is reduced to "Ana", and the lone number of "T12" stands as the parcel.
    EXPECT_EQ(got, QStringList({"1/12/34/rest/1/5000/2500/IonMaria/T.P./123/DA/1900-01-01",
                                "2//12//4/10000/0/Ana/T.P.//DA/1900-01-01",
                                "1/5/6//5/10000/0//T.P.//DA/1900-01-01"}));

    // Chapter 3 follows chapter 2a.
    const auto cap3 = select("SELECT ANUL, S1, S2, S9, S17 FROM " + table("Cap3.dbf") + " WHERE IDID = ?", {h});
    // Without this the loop below would pass on an empty result.
    ASSERT_FALSE(cap3.empty());
    for (const QVariantMap& r : cap3) {
        if (r.value("ANUL").toInt() == 2019) {
            // The 30000 is the area that TOT10 received from land[9], "|3|".
            EXPECT_EQ(r.value("S1").toLongLong(), 30000);
        }
        // The balance S17 = S1 + S2 - S9 has to hold for the rows of every year, not just the
        // imported one.
        EXPECT_EQ(r.value("S17").toLongLong(),
                  r.value("S1").toLongLong() + r.value("S2").toLongLong() - r.value("S9").toLongLong());
    }
}

TEST(RegisterSheet, HiddenButton4RunsTheImport)
{
    // Cleared first, so that a hook found afterwards can only come from the connecting call.
    TForm3::ImportRegisterSheet = nullptr;
    ConnectRegisterSheetImport();
    EXPECT_TRUE(bool(TForm3::ImportRegisterSheet));
    TForm3::ImportRegisterSheet = nullptr;
}

TEST_F(RegisterSheetImport, CancellingLeavesTheFolderAsItWas)
{
    const QString file = writeRecords({{"0", "1", "1", "0", "POPESCU ION", "", "", "Dealu", "", "", "", {}}});
    const auto before = testsupport::snapshotFolder(roles.DataDir);
    // The two ways out are tried in turn: no file chosen, then a file chosen but the question
    // refused. Neither may change a byte in the data folder.
    run(QString());
    EXPECT_EQ(testsupport::snapshotFolder(roles.DataDir), before);
    run(file, false);
    EXPECT_EQ(testsupport::snapshotFolder(roles.DataDir), before);
    // No archive of the register may be left either, since nothing was going to be replaced.
    EXPECT_TRUE(QDir(roles.ProgDir).entryList({"*.zqe"}).isEmpty());

    roles.WriteSetting("CONST", "COMUNA", "");
    // A new snapshot, so that only what the import does is compared and not the setting just
    // written.
    const auto withoutCommune = testsupport::snapshotFolder(roles.DataDir);
    run(file);
    EXPECT_TRUE(lastMessage().contains("numele comunei")) << lastMessage().toStdString();
    EXPECT_EQ(testsupport::snapshotFolder(roles.DataDir), withoutCommune);
}

TEST_F(RegisterSheetImport, AFailureAtRow50PutsTheRegisterBack)
{
    std::vector<Rec> recs;
    // Sixty good rows, so that many are already stored when the bad one is met and there is
    // something to undo.
    for (int i = 1; i <= 60; ++i)
        recs.push_back({"0", "1", QString::number(i), "0", "NUME " + QString::number(i), "", "", "Dealu", "", "", "", {}});
    recs[48].volume = "x1";   // sheet row 50
    const QString file = writeRecords(recs, "registru.xlsx");
    // Taken after the sheet is written and before the run; it is the state the restored register
    // has to equal.
    const auto before = testsupport::snapshotFolder(roles.DataDir, false);
    run(file);
    // Comparing the list of differences with an empty one makes a failure name the files
    // concerned.
    EXPECT_EQ(testsupport::snapshotDifferences(testsupport::snapshotFolder(roles.DataDir, false), before), QStringList());
    const QString m = lastMessage();
    // The user is told both where the sheet is wrong and which archive holds the old register.
    EXPECT_TRUE(m.contains("Randul 50")) << m.toStdString();
    EXPECT_TRUE(m.contains(QDir::toNativeSeparators(roles.ProgDir + "/04032019_0.zqe"))) << m.toStdString();
    // One volume again, the one from before the run, and not those the sheet had begun to fill.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + table("Volume.dbf")).toInt(), 1);
}

TEST_F(RegisterSheetImport, AFailedIdentificationIsCountedAndWrittenDown)
{
    // The name holds a letter the table cannot store, so the update of the first row fails. Unlike
    // the bad volume number above, this does not stop the import.
    const QString file = writeRecords({
        {"0", "1", "1", "0", QString::fromUtf8("POPESCU \xE6\xBC\xA2"), "", "", "Dealu", "", "", "", {}},
        {"2.1", "1", "1", "0", "POPESCU", "", "", "Dealu", "", "", "", {"|2|"}},
    }, "registru.xls");
    run(file);
    const QString m = lastMessage();
    EXPECT_TRUE(m.contains("1 actualizari")) << m.toStdString();
    const QString sqlFile = roles.UserDir + "/Log/SQL.txt";
    // The message leads to the file where the failed statement is kept, so it can be looked up
    // afterwards.
    EXPECT_TRUE(m.contains(QDir::toNativeSeparators(sqlFile))) << m.toStdString();
    EXPECT_TRUE(testsupport::readFile(sqlFile).contains("UPDATE"));
    // The row's chapter step and the next row went on.
    const qint64 h = household(1, 1, 1);
    // The second row is for the same household, and its "|2|" is stored as 20000 square metres.
    EXPECT_EQ(scalar("SELECT TOT1 FROM " + table("Cap2a.dbf") + " WHERE IDID = ? AND ANUL = 2019", {h}).toLongLong(), 20000);
    // The name is the one from the second row, as that of the first could not be written.
    EXPECT_EQ(field(identification(h), "NUME1"), "POPESCU");
}
