// The members and parcels import: cell rules alone, then a fixture sheet through the whole run.
#include "reports/membersparcelssheet.h"

#include "platform/ui/personalcodeedit.h"
#include "common/replacing_import.h"

namespace {

using testsupport::SheetRows;

// A valid personal code from its first twelve digits.
QString cnp(const QString& twelve)
{
    // The 0 holds the place of the control digit during the calculation and is not part of the
    // result.
    return twelve + QString::number(TCNPEdit::ControlDigit(twelve + QLatin1Char('0')));
}

TEST(MembersParcels, MemberListsLocationsDeedsAndCategories)
{
    struct Split { const char* list; QStringList members; };
    // Entries end at a semicolon and empty ones are dropped. The digits at the very end of an
    // entry are the code, the rest is the name, so "789" is a code without a name. In "B 2 " the
    // closing space hides the 2, which stays in the name.
    const Split splits[] = {
        {"POPESCU ION 123; IONESCU ANA 456;", {"POPESCU ION=123", "IONESCU ANA=456"}},
        {" POPESCU ION  ;ANA", {"POPESCU ION=", "ANA="}},
        {"A 1;B 2 ", {"A=1", "B 2="}},   // the last entry is not trimmed before its digits
        {"", {}},
        {";;", {}},
        {"789", {"=789"}},
    };
    for (const Split& c : splits) {
        QStringList got;
        for (const auto& m : membersparcels::SplitMembers(c.list))
            got << m.Name + '=' + m.Code;
        EXPECT_EQ(got, c.members) << c.list;
    }

    struct Loc { const char* text; const char* tarla; const char* parc; };
    // The letters T and P count in either case, with or without a space before the number, and
    // each may be missing. The spelled-out words give nothing, not even their numbers.
    const Loc locs[] = {
        {"T 12.1 P 3/4", "12.1", "3/4"}, {"t5 p6", "5", "6"}, {"P7", "", "7"},
        {"T3", "3", ""}, {"TARLA 4 PARCELA 5", "", ""}, {"", "", ""},
    };
    for (const Loc& c : locs) {
        const auto l = membersparcels::ParseLocation(c.text);
        EXPECT_EQ(l.NrTarla, c.tarla) << c.text;
        EXPECT_EQ(l.NrParc, c.parc) << c.text;
    }

    struct Category { const char* cell; int code; };
    // The number at the start of the cell decides and the text after it is ignored: "07" is read
    // as 7 and gives 5, "12x" gives 12. A cell that starts with no number falls back to 1.
    const Category categories[] = {
        {"1", 1}, {"7", 5}, {"9", 6}, {"11", 7}, {"14", 9}, {"15", 10}, {"3 fanete", 3},
        {"07", 5}, {"12x", 12}, {"ab", 1}, {"", 1},
    };
    for (const Category& c : categories)
        EXPECT_EQ(membersparcels::LandCategory(c.cell), c.code) << c.cell;

    struct DeedCase { const char* cell; const char* act; const char* nr; };
    // A number other than 0 is taken as the number of a title deed. Any other text becomes the act
    // itself with no number, and so does "0".
    const DeedCase deeds[] = {
        {"123", "TITLU DE PROPRIETATE", "123"}, {"0", "0", ""}, {"Contract", "Contract", ""}, {"", "", ""},
    };
    for (const DeedCase& c : deeds) {
        const auto d = membersparcels::DeedOf(c.cell);
        EXPECT_EQ(d.Act, c.act) << c.cell;
        EXPECT_EQ(d.NrAct, c.nr) << c.cell;
    }
}

class MembersParcelsImport : public testsupport::ReplacingImport {
protected:
    // One parcel row: type, volume, position, locality, holder, code, members, area kind, area,
    // block name, physical block, location, deed, category (columns 1-4, 6, 7, 9-16).
    static std::vector<QVariant> parcel(const QVariant& type, int volume, int position, const QString& locality,
                                        const QString& holder, const QString& code, const QString& members,
                                        const QString& kind, int area, const QString& block, const QString& physical,
                                        const QString& location, const QVariant& deed, const QVariant& category)
    {
        // Columns 5 and 8 are left empty but must be present, since the import finds its values by
        // position. The area is column 11, index 10 in the row.
        return {type, volume, position, locality, {}, holder, code, {}, members, kind, area, block, physical,
                location, deed, category};
    }
    // An empty file name stands for a cancelled file choice.
    void import(const QString& file) { run(&TStatistica::ImportMembersParcelsSheet, file); }
};

TEST_F(MembersParcelsImport, FixtureSheetBuildsHouseholdsMembersAndParcels)
{
    // The leading digits carry sex and birth date: 1800101 is sex 1, 1980-01-01, and 2850202 below
    // is sex 2, 1985-02-02. The checks on Cap1 rely on both.
    const QString head = cnp("180010140001");
    const QString maria = cnp("285020240002");
    const QVariant e;
    const SheetRows rows = {
        {"LISTA PARCELELOR"},
        {"Tip", "Volum", "Pozitie", "Localitate"},
        parcel(1, 1, 1, "Dealu", "POPESCU I. ION", head, "POPESCU I. ION " + head + "; POPESCU MARIA " + maria + ";",
               "Intravilan", 1000, " la  vale ", "b1", "T 12.1 P 3/4", 123, "7"),
        parcel(1, 1, 1, "Dealu", "POPESCU I. ION", head, "POPESCU MARIA " + maria + ";IONESCU VASILE", "Extravilan",
               500, "", "", "T5 P6", 0, "9"),
        parcel(2, 1, 2, "", "O'BRIEN \"X\" ION", "123", "", "", 70, "", "", "", "Contract", "11"),
        parcel(3, 2, 1, "Sat \"Nou\" d'Est", "SC AGRO SRL", "RO123", "", "", 1, "", "", "", e, "14"),
        parcel(4, 2, 1, " dealu ", "SC FERMA SRL", "RO456", "", "", 2, "", "", "", e, "15 ape"),
        {},
        parcel(1, 9, 9, "Dealu", "NU SE CITESTE", "", "", "", 3, "", "", "", e, "1"),
    };
    import(writeRows(rows, "parcele.xls"));
    // Only the confirmation: the import ends without a message.
    ASSERT_EQ(messages().size(), 1);
    // The title is followed by the question whether the whole register may be replaced.
    EXPECT_TRUE(messages()[0].startsWith("Import membri si parcele / \rTot registrul")) << messages()[0].toStdString();

    // Four type and volume pairs give four volumes. Localities are stored trimmed and in upper
    // case, with their quotes kept.
    EXPECT_EQ(lines("SELECT LOCALIT, TIPRA, VOLUM, NRFILE FROM " + table("Volume.dbf") + " ORDER BY TIPRA"),
              QStringList({"DEALU/1/1/50", "XXX/2/1/50", "SAT \"NOU\" D'EST/3/2/50", "DEALU/4/2/50"}));

    // The first row at position 1 filled the volume's household; the members came once.
    const qint64 h = household("DEALU", 1, 1, 1);
    // Stops here if the household is missing, as the queries below would then compare rows of IDID
    // 0.
    ASSERT_GT(h, 0);
    EXPECT_EQ(lines("SELECT POZ, NUME1, CNP1 FROM " + table("Identificare.dbf") + " WHERE IDID = ?", {h}),
              QStringList({"1/POPESCU I. ION/" + head}));
    // The head is named in the first row's member list and MARIA in both lists, yet each has one
    // row. The head gets code 1, the others code 4. VASILE has no personal code, so he gets sex 2
    // and the empty date 1899-12-30.
    EXPECT_EQ(lines("SELECT RAND, DECEDAT, NUME, INIT, PRENUME, CNP, CODSEX, COD, DENUM, DATAN, SUP5 FROM " +
                        table("Cap1.dbf") + " WHERE IDID = ? AND ANUL = 2018 ORDER BY RAND",
                    {h}),
              QStringList({"1/NU/POPESCU/I/Ion/" + head + "/1/1/cap de gospodarie/1980-01-01/",
                           "2/NU/POPESCU//MARIA/" + maria + "/2/4/alte rude/1985-02-02/0",
                           "3/NU/IONESCU//VASILE//2/4/alte rude/1899-12-30/0"}));
    // Names go into 2018 alone; the household's four rows of other years stay blank.
    EXPECT_EQ(lines("SELECT NUME FROM " + table("Cap1.dbf") + " WHERE IDID = ? AND ANUL <> 2018", {h}),
              QStringList(4, QString()));

    const QString parcels = "SELECT RAND, ACT, NRACT, DATAELIB, TARLA, NRTARLA, NRPARC, CATEG, BLOCF, SUPIN, SUPEX,"
                            " TITULARI, INLOC, MENTIUNI, NRCAD FROM " + table("Cap2b.dbf") +
                            " WHERE IDID = ? AND ANUL = 2018 ORDER BY RAND";
    // The slash inside parcel number 3/4 looks like a column break in the joined text.
    // "Intravilan" puts 1000 into SUPIN and "Extravilan" puts 500 into SUPEX, with 0 in the other
    // column. Categories 7 and 9 become 5 and 6, and " la  vale " is stored as LA VALE.
    EXPECT_EQ(lines(parcels, {h}),
              QStringList({"1/TITLU DE PROPRIETATE/123/1900-01-01/LA VALE/12.1/3/4/5/B1/1000/0/POPESCU I. ION/DA//",
                           "2/0//1900-01-01//5/6/6//0/500/POPESCU I. ION/DA//"}));

    // An empty locality: "XXX"; a volume starting at position 2 keeps its empty household 1;
    // quotes in a name stay as written.
    const qint64 x = household("XXX", 2, 1, 2);
    EXPECT_EQ(lines("SELECT NUME1, CNP1 FROM " + table("Identificare.dbf") + " WHERE IDID = ?", {x}),
              QStringList({"O'BRIEN \"X\" ION/123"}));
    // With no initial after the surname, the quoted "X" is left out and the last word becomes the
    // first name.
    EXPECT_EQ(lines("SELECT NUME, PRENUME, CODSEX, DATAN FROM " + table("Cap1.dbf") + " WHERE IDID = ? AND ANUL = 2018", {x}),
              QStringList({"O'BRIEN/Ion/2/1899-12-30"}));
    // An area without a kind counts as SUPIN. The query names no year, so it also shows that the
    // parcel is stored once.
    EXPECT_EQ(lines("SELECT ACT, NRACT, CATEG, SUPIN FROM " + table("Cap2b.dbf") + " WHERE IDID = ?", {x}),
              QStringList({"Contract//7/70"}));
    EXPECT_GT(household("XXX", 2, 1, 1), 0);

    // Legal entities: NUME3 and CUIR, NUME4 empty; a locality with quotes is looked up as written.
    for (const auto& [locality, type, name, code, categ] :
         {std::tuple{"SAT \"NOU\" D'EST", 3, "SC AGRO SRL", "RO123", 9}, {"DEALU", 4, "SC FERMA SRL", "RO456", 10}}) {
        const qint64 l = household(locality, type, 2, 1);
        ASSERT_GT(l, 0);
        // The expected text opens with a slash because NUME1 is empty for a legal entity, and ends
        // with one because NUME4 is empty too.
        EXPECT_EQ(lines("SELECT NUME1, NUME3, CUIR, NUME4 FROM " + table("Identificare.dbf") + " WHERE IDID = ?", {l}),
                  QStringList({QString("/") + name + "/" + code + "/"}));
        EXPECT_EQ(scalar("SELECT CATEG FROM " + table("Cap2b.dbf") + " WHERE IDID = ?", {l}).toInt(), categ);
    }
    // This row stands after the empty row, where reading has already stopped.
    EXPECT_EQ(household("DEALU", 1, 9, 9), 0);
    // Two parcels of the first household and one for each of the other three: empty households and
    // other years add none.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + table("Cap2b.dbf")).toInt(), 5);
}

TEST_F(MembersParcelsImport, NoDataRowOrACancelChangesNothing)
{
    const auto before = testsupport::snapshotFolder(roles.DataDir);
    import(writeRows({{"Tip", "Volum"}, {"x", 1, 1, "Dealu"}, {5, 1, 1, "Dealu"}}, "fara.xls"));
    // No confirmation is asked for, because rows with type "x" or 5 are not data rows.
    EXPECT_EQ(messages(), QStringList({"Import membri si parcele / \rFisierul nu contine date de importat!"}));
    EXPECT_EQ(testsupport::snapshotFolder(roles.DataDir), before);
    import(QString());
    EXPECT_EQ(testsupport::snapshotFolder(roles.DataDir), before);
    // Covers both runs above: neither the refused nor the cancelled one may leave such a file in
    // the program folder.
    EXPECT_TRUE(QDir(roles.ProgDir).entryList({"*.zqe"}).isEmpty());
}

TEST_F(MembersParcelsImport, AnAreaThatIsNoNumberPutsTheRegisterBack)
{
    const auto before = testsupport::snapshotFolder(roles.DataDir, false);
    SheetRows rows;
    // Five households of one volume, each valid until the next statement spoils one of them.
    for (int i = 1; i <= 5; ++i)
        rows.push_back(parcel(1, 1, i, "Dealu", "NUME " + QString::number(i), "", "", "", 10, "", "", "", 1, "1"));
    // Index 3 is the fourth row, and with no header row it is also row 4 in the message. Three
    // good rows come before it, so the import cannot pass by checking the first row alone.
    rows[3][10] = QString("zece");
    import(writeRows(rows, "parcele.csv"));
    // An empty list means that the data folder matches its state before the run.
    EXPECT_EQ(testsupport::snapshotDifferences(testsupport::snapshotFolder(roles.DataDir, false), before), QStringList());
    EXPECT_TRUE(messages().join('\n').contains("Randul 4: suprafata \"zece\"")) << messages().join('\n').toStdString();
}

} // namespace
