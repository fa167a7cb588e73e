// The household-head list imports: the same list through the three layouts, as .xls, .csv and
// .xlsx.
#include "reports/headlistimport.h"

#include "app/shell/mainwindow.h"
#include "platform/ui/personalcodeedit.h"
#include "common/replacing_import.h"

namespace {

using testsupport::SheetRows;

// Builds a full personal code from its first twelve digits: the 0 only fills the thirteenth place
// while ControlDigit works out the digit, which then takes that place in the result.
QString cnp(const QString& twelve)
{
    return twelve + QString::number(TCNPEdit::ControlDigit(twelve + QLatin1Char('0')));
}

// One head: name, code, locality, type, volume, position.
struct Head {
    QVariant name, code, locality, type, volume, position;
};

// States the heads once and lets sheet() spread them over any layout's columns, so a difference
// between two layouts' results comes from the import and not from the data.
class HeadListImport : public testsupport::ReplacingImport {
protected:
    // The heads placed in the layout's columns.
    static SheetRows sheet(const headlist::Layout& l, const std::vector<Head>& heads)
    {
        SheetRows rows;
        for (const Head& h : heads) {
            // The layout's column numbers count from 1, so each must lie in 1 to 8 or the writes
            // below leave the row. Cells that no field claims stay empty.
            std::vector<QVariant> row(8);
            row[size_t(l.Name - 1)] = h.name;
            row[size_t(l.Code - 1)] = h.code;
            row[size_t(l.Locality - 1)] = h.locality;
            row[size_t(l.Type - 1)] = h.type;
            row[size_t(l.Volume - 1)] = h.volume;
            row[size_t(l.Position - 1)] = h.position;
            rows.push_back(row);
        }
        return rows;
    }
};

TEST_F(HeadListImport, EveryLayoutBuildsTheSameRegister)
{
    struct Case {
        const char* what;
        void (TStatistica::*import)(RegisterReplace&);
        const headlist::Layout& layout;
        QString file;
        QString proposed;
        QString capacity;
        QString title;
    };
    // The capacity is the value expected in Volume.NRFILE: 100 for the tax roll, 50 for the other
    // two.
    const Case cases[] = {
        {"chapter 1 list", &TStatistica::ImportChapter1Sheet, headlist::Chapter1(), "cap1.xls", "Cap1.xls", "50", "Import Cap.1"},
        {"identification export", &TStatistica::ImportIdentificationCsv, headlist::Identification(), "identificare.csv",
         "Identificare CSV", "50", "Import Identificare"},
        {"tax roll", &TStatistica::ImportTaxRollSheet, headlist::TaxRoll(), "rol.xlsx", "RA Impunere XLS", "100",
         "Import Rol Impunere"},
    };
    const QString ion = cnp("180010140001"), vasile = cnp("159012340002");
    const QVariant e;
    // The title and header rows have no type from 1 to 4 and are passed over. The two POPESCU rows
    // share type, volume and position, so the later one wins. Volume "2" and position "1" count as
    // numbers although they are text. The empty row ends the reading, which leaves DUPA GOL out.
    const std::vector<Head> heads = {
        {"LISTA CAPILOR DE GOSPODARIE", e, e, e, e, e},
        {"Nume", "CNP", "Localitate", "Tip", "Volum", "Pozitie"},
        {"POPESCU I. ION", ion, "Dealu", 1, 1, 1},
        {"IONESCU  MARIA", "123", " dealu ", 1, 1, 2},
        {"POPESCU I. ION-VASILE", vasile, "DEALU", 1, 1, 1},
        {"SC AGRO SRL", "RO123", "Dealu", 3, 1, 3},
        {"SC FERMA SRL", "RO456", e, 4, "2", "1"},
        {e, e, e, e, e, e},
        {"DUPA GOL", "", "Dealu", 1, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each import replaces what the layout before it stored, so the same expectations hold in
        // every round.
        run(c.import, writeRows(sheet(c.layout, heads), c.file));
        EXPECT_EQ(proposed, c.proposed);
        ASSERT_EQ(messages().size(), 1);
        EXPECT_TRUE(messages()[0].startsWith(c.title + " / \rTot registrul")) << messages()[0].toStdString();

        // "Dealu", " dealu " and "DEALU" fall into one volume because localities are trimmed and
        // put in upper case; the missing one becomes XXX.
        EXPECT_EQ(lines("SELECT LOCALIT, TIPRA, VOLUM, NRFILE FROM " + table("Volume.dbf") + " ORDER BY TIPRA"),
                  QStringList({"DEALU/1/1/" + c.capacity, "DEALU/3/1/" + c.capacity, "XXX/4/2/" + c.capacity}));
        // Type 1 fills NUME1 and CNP1, types 3 and 4 fill NUME3 and CUIR. The type 3 volume starts
        // at position 3 and still gets an empty household 1, but none at 2. PAG is 0 at position 1
        // and equals the position elsewhere.
        EXPECT_EQ(lines("SELECT I.POZ, I.PAG, I.ANULIN, I.NUME1, I.CNP1, I.NUME3, I.CUIR, I.NUME4 FROM " +
                        table("Identificare.dbf") + " I JOIN " + table("Volume.dbf") +
                        " V ON V.IDVOL = I.IDVOL ORDER BY V.TIPRA, I.POZ"),
                  QStringList({"1/0/2015/POPESCU I. ION-VASILE/" + vasile + "///", "2/2/2015/IONESCU MARIA/123///",
                               "1/0/2015/////", "3/3/2015///SC AGRO SRL/RO123/", "1/0/2015///SC FERMA SRL/RO456/"}));
        // A code starting 1590123 gives sex 1 and the date 1959-01-23; "123" and "RO123" give sex
        // 2 and 1899-12-30, the value kept when there is no date.
        EXPECT_EQ(lines("SELECT C.NUME, C.INIT, C.PRENUME, C.CNP, C.CODSEX, C.DATAN FROM " + table("Cap1.dbf") +
                        " C JOIN " + table("Identificare.dbf") + " I ON I.IDID = C.IDID JOIN " + table("Volume.dbf") +
                        " V ON V.IDVOL = I.IDVOL WHERE C.ANUL = 2015 AND C.RAND = 1 ORDER BY V.TIPRA, I.POZ"),
                  QStringList({"POPESCU/I/Ion-Vasile/" + vasile + "/1/1959-01-23", "IONESCU//Maria/123/2/1899-12-30",
                               "////1/", "SC//Srl/RO123/2/1899-12-30", "SC//Srl/RO456/2/1899-12-30"}));
        // The later years keep the creation's head rows.
        EXPECT_EQ(lines("SELECT DISTINCT NUME, CNP, CODSEX FROM " + table("Cap1.dbf") + " WHERE ANUL > 2015"),
                  QStringList({"//1"}));
        EXPECT_EQ(household("DEALU", 1, 1, 5), 0);
    }
}

TEST_F(HeadListImport, SheetWithoutAHeadChangesNothing)
{
    const auto before = testsupport::snapshotFolder(roles.DataDir);
    // Neither row counts as a head: the first has the text "Tip" as its type, the second has type
    // 5.
    run(&TStatistica::ImportChapter1Sheet,
        writeRows(sheet(headlist::Chapter1(), {{"Nume", "CNP", "Loc", "Tip", 1, 1}, {"A B", "", "X", 5, 1, 1}}), "gol.xls"));
    // The lack of data is found before the question about replacing the register, so this is the
    // sole message.
    EXPECT_EQ(messages(), QStringList({"Import Cap.1 / \rFisierul nu contine date de importat!"}));
    EXPECT_EQ(testsupport::snapshotFolder(roles.DataDir), before);
}

} // namespace
