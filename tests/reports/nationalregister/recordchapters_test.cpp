// The chapters with several records per household: parcels (2b), buildings (11), producer
// certificates (12) and succession notices (13), on a small hand-made register.
#include "reports/nationalregister/exportrun.h"
#include "reports/nationalregister/passes.h"
#include "reports/nationalregister/rantext.h"

#include "handmade_register.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <utility>

namespace {

// In pugixml a null node or a missing attribute reads as an empty string, so callers can chain
// lookups, but an empty result does not tell absent from blank.
QString attr(pugi::xml_node n, const char* name)
{
    return QString::fromUtf8(n.attribute(name).value());
}

QString text(pugi::xml_node n, const char* path)
{
    const pugi::xml_node c = n.first_element_by_path(path);
    return c ? QString::fromUtf8(c.child_value()) : QStringLiteral("<none>");
}

QString value(pugi::xml_node n, const char* path)
{
    return attr(n.first_element_by_path(path), "value");
}

// Keeps document order and repeats, so comparing the result checks the sequence of the elements
// and how often each occurs.
QStringList childNames(pugi::xml_node n)
{
    QStringList names;
    for (pugi::xml_node c : n.children())
        names << QString::fromUtf8(c.name());
    return names;
}

// Empty parts are kept: an empty argument gives a list of one empty string, not an empty list.
QStringList split(const char* list)
{
    return QString::fromUtf8(list).split(QLatin1Char(','));
}

// The register is built and the four passes run once for the suite; most tests then only read the
// XML files and the refusal lines left behind. A row added in the setup can therefore change the
// expected values of several tests. Tests that need another year or another state make their own
// TStatistica with a separate export folder.
class RecordChapters : public ranfixture::HandMadeRegister<RecordChapters> {
protected:
    static void SetUpTestSuite()
    {
        MakeRegister();
        // Every reading of the clock is one second later.
        roles->Clock = [] {
            // The counter is static, so it goes on counting over the whole suite, whichever run
            // reads the clock. The first reading is 09:07:03, the second 09:07:04;
            // DatesCarryTheTimeOfTheirWriting depends on this steady advance.
            static int tick = 0;
            return QDateTime(QDate(2019, 5, 15), QTime(9, 7, 3)).addSecs(tick++);
        };
        // The SIRUTA code 135039 leads to county 298 and unit 135020 in the building addresses,
        // while 999999 of volume 2 leads to neither, which household 16 shows.
        insert("Volume.dbf", {"IDVOL", "LOCALIT", "TIPRA", "SIRUTA", "VOLUM"}, {1, "RAFOV", 1, "135039", 1});
        insert("Volume.dbf", {"IDVOL", "LOCALIT", "TIPRA", "SIRUTA", "VOLUM"}, {2, "NECUNOSCUT", 1, "999999", 2});
        for (int id : {11, 12, 13, 17, 123})
            household(id, 1, "");
        // Household 14 is cancelled and still gets a row in each of the four chapters below, so a
        // pass that ignored ANULAT would add a 14.xml to the file lists the tests compare.
        household(14, 1, "DA");
        household(16, 2, "");

        // Household 11: one parcel per deed case, put in out of row order.
        const struct {
            // The rows are entered as 3, 1, 8, 2, 5, 4, 7, 6 and expected back as 1 to 8, so the
            // order in the document has to come from RAND and not from the order of entry.
            int row;
            const char* deed;
            const char* holders;
            QVariantMap more;
        } parcels[] = {
            {3, "TP 1234/1995", "POPESCU ION",
             {{"NRTARLA", "3"}, {"NRPARC", "45"}, {"TARLA", "LA VIE"}, {"NRCAD", "C123"}, {"NRACT", "77"}}},
            {1, "Contract de donatie 12/2001", "POPESCU I. ION; DINU MARIA;",
             {{"NRACT", "12"}, {"DATAELIB", QDate(2016, 5, 12)}, {"NRTARLA", "12"}, {"BLOCF", "7"}, {"SUPIN", 12345},
              {"SUPEX", 700}, {"CATEG", 3}}},
            {8, "", "  POPESCU ION  ", {}},
            {2, "C.V.C. 245/2003", "AB", {{"BLOCF", "12A"}, {"SUPEX", 5000}, {"MENTIUNI", "LANGA PADURE"}}},
            {5, "Hotarare judecatoreasca", "", {}},
            {4, "Certificat de mostenitor 7/2004", "ION;", {{"NRPARC", "8"}}},
            {7, "Contract de donaţie", "X;", {}},
            {6, "CVC", "POPESCU ION; DINU MARIA", {}},
        };
        // The table is const, so each round completes its own copy of the extra columns. The deed
        // goes through fromUtf8 because row 7 holds a letter outside ASCII.
        for (const auto& p : parcels) {
            QVariantMap c = p.more;
            c.insert(QStringLiteral("ACT"), QString::fromUtf8(p.deed));
            c.insert(QStringLiteral("TITULARI"), QString::fromUtf8(p.holders));
            parcel(11, 2017, p.row, "DA", c);
        }
        // Row 9 lies outside the unit (INLOC is "NU") and must not show up among the rows of
        // household 11.
        parcel(11, 2017, 9, "NU", {});
        // Members of household 11 in 2017: the owner POPESCU ION is its head; DINU MARIA has no
        // code in 2017 (only in 2016), MARIA DINU of household 12 is another person.
        member(11, 2017, 1, "POPESCU", "ION", "1700101123456");
        member(11, 2017, 2, "DINU", "MARIA", "");
        member(11, 2016, 2, "DINU", "MARIA", "2800202123457");
        member(12, 2017, 1, "DINU", "MARIA", "2800202123458");
        // Four parcels that must leave no trace: row 10 belongs to 2016, household 12 has only a
        // parcel outside the unit, household 13 has only one of 2016, and household 14 is
        // cancelled. Only 11.xml may come out.
        parcel(11, 2016, 10, "DA", {});
        parcel(12, 2017, 1, "NU", {});
        parcel(13, 2016, 1, "DA", {});
        parcel(14, 2017, 1, "DA", {});

        // Buildings, working year 2017 (the third column).
        building(123, 4, {{"SUPRAF3", 85.5}, {"TIP3", "A.1.a."}, {"ANULT3", 1990}, {"SUPRAF2", 100},
                          {"ADRESA", "STR. MARE 5, BL. 3, AP. 9"}, {"ZONA", "A"}});
        // Row 2 is entered after row 4 but is expected first in the document.
        building(123, 2, {{"SUPRAF3", 120}, {"TIP3", "D.2.q."}, {"ANULT3", 2005}, {"ZONA", "B"}});
        // Row 3 has an area only in the second column, which is not the one for 2017, so this
        // building is left out although its household is exported.
        building(123, 3, {{"SUPRAF2", 50}, {"TIP3", "A.1.a."}});
        // Areas on both sides of the 2017 column but none in it: household 17 gets no file at all.
        building(17, 1, {{"SUPRAF2", 50}, {"SUPRAF4", 50}});
        building(14, 1, {{"SUPRAF3", 10}});
        // A type without dots, in the volume whose SIRUTA code is unknown: destination, county and
        // administrative unit are expected empty, and the document is still written.
        building(16, 1, {{"SUPRAF3", 10}, {"TIP3", "B"}, {"ANULT3", 1980}});
        // Years of completion nobody wrote down: 0 as older builds stored it, and blank.
        building(13, 1, {{"SUPRAF3", 30}, {"TIP3", "C.1.i."}, {"ANULT3", 0}});
        building(13, 4, {{"SUPRAF3", 20}, {"TIP3", "C.2.k."}});

        // Producer certificates and succession notices, in reverse identifier order.
        insert("Cap12.dbf", {{"IDID", 11}, {"ID12", 7}, {"AVIZNR", ""}, {"AVIZDATA", QDate(2018, 3, 7)},
                             {"PROD1", "GRAU"}, {"PROD3", " PORUMB"}, {"PROD4", "grau "}, {"CARSERIA", ""},
                             {"CARDATA", QDate(2018, 4, 1)}});
        // One product in two certificates of a household.
        insert("Cap12.dbf", {{"IDID", 12}, {"ID12", 8}, {"PROD1", "CARTOFI"}, {"CARSERIA", "PH"}, {"CARNR", "1"}});
        // The spelling differs from CARTOFI in case only, and the product sits in another PROD
        // column; it still counts as the same product. The refusal line quotes this second
        // spelling.
        insert("Cap12.dbf", {{"IDID", 12}, {"ID12", 9}, {"PROD2", "Cartofi"}, {"CARSERIA", "PH"}, {"CARNR", "2"}});
        // Entered after certificate 7 but with the lower ID12, so it has to come first in the
        // document. It has no dates, which exercises the 1899-12-30 default.
        insert("Cap12.dbf", {{"IDID", 11}, {"ID12", 5}, {"AVIZNR", "12"}, {"PROD2", "LAPTE"}, {"CARSERIA", "AB"},
                             {"CARNR", " 123456"}});
        insert("Cap12.dbf", {{"IDID", 14}, {"ID12", 1}, {"AVIZNR", "1"}});
        // The spaces around 45 must be gone in the document, the "V." must become the initial V of
        // the deceased, and the blank SPN must turn into a dot.
        insert("Cap13.dbf", {{"IDID", 11}, {"ID13", 3}, {"NUMED", "POPESCU V. ION"}, {"DATAD", QDate(2017, 1, 2)},
                             {"NUMES", "POPESCU"}, {"DATAINREG", QDate(2017, 2, 3)}, {"SPN", ""}, {"NRINREG", " 45 "}});
        // Without dates or a registration number, this notice covers the defaults. Its three-word
        // heir is split after the first word: surname IONESCU, first names MARIA ELENA.
        insert("Cap13.dbf", {{"IDID", 11}, {"ID13", 2}, {"NUMED", "POPESCU ION"}, {"NUMES", "IONESCU MARIA ELENA"},
                             {"LOCS", "BRASOV"}, {"STRNR", "STR. LUNGA 1"}, {"SPN", "BIROU NOTARIAL POP"}});
        insert("Cap13.dbf", {{"IDID", 14}, {"ID13", 1}, {"NUMED", "ANULAT ION"}});

        TStatistica s(*roles, *roles);
        s.Year = QStringLiteral("2017");
        s.ExportDir = exportDir;
        // The year, the folder and the document ids are set before the first pass runs; the
        // separate run in ParcelsOfAMemberWhoseChapter1WasRefusedWait keeps the same order.
        s.InitDocumentIds();
        // The passes run in the order of the Passes() table, not in that of the filter list, and
        // the refusal lines are expected in that order too: CAP11 before CAP12.
        for (const auto& p : TStatistica::Passes())
            if (QStringList{"CAP2b", "CAP11", "CAP12", "CAP13"}.contains(QLatin1String(p.Code)))
                p.Run(s);
        // Finish the writes before the refusals are read and before a test opens a file.
        s.FinishWrites();
        refused = s.RefusedLines();
    }
    // Filled once by the setup and compared as a whole, so one more refused document anywhere in
    // the register makes that test fail.
    static inline QStringList refused;   // the run's EroriRAN lines

    // POZ repeats the identifier, which is why the expected refusal lines show the same number
    // after "Poz.:" and "IDID:".
    static void household(int idid, int volume, const char* cancelled)
    {
        insert("Identificare.dbf", {{"IDID", idid}, {"IDVOL", volume}, {"POZ", idid}, {"ANULAT", cancelled}});
    }
    // The map is taken by value, so the key columns go into a private copy. They are inserted last
    // and replace entries of the same name given by the caller.
    static void parcel(int idid, int year, int row, const char* inUnit, QVariantMap columns)
    {
        columns.insert(QStringLiteral("IDID"), idid);
        columns.insert(QStringLiteral("ANUL"), year);
        columns.insert(QStringLiteral("RAND"), row);
        columns.insert(QStringLiteral("INLOC"), inUnit);
        insert("Cap2b.dbf", columns);
    }
    static void member(int idid, int year, int row, const char* surname, const char* firstName, const char* cnp)
    {
        insert("Cap1.dbf", {{"IDID", idid}, {"ANUL", year}, {"RAND", row}, {"NUME", surname}, {"PRENUME", firstName},
                            {"CNP", cnp}});
    }
    // There is no ANUL here: a Cap11 row holds several years side by side in numbered columns such
    // as SUPRAF2 and SUPRAF3, and the year of the run picks the column.
    static void building(int idid, int row, QVariantMap columns)
    {
        columns.insert(QStringLiteral("IDID"), idid);
        columns.insert(QStringLiteral("RAND"), row);
        insert("Cap11.dbf", columns);
    }

};

TEST_F(RecordChapters, ParcelsOfTheYearInTheUnit)
{
    EXPECT_EQ(files("CAP2b"), QStringList{QStringLiteral("11.xml")});
    pugi::xml_document doc;
    const pugi::xml_node year = chapter(doc, "CAP2b", 11);
    EXPECT_EQ(attr(year, "an"), QStringLiteral("2017"));
    const pugi::xml_node cap = year.child("capitol_2b");
    EXPECT_EQ(attr(cap, "codCapitol"), QStringLiteral("CAP2b"));
    QStringList rows;
    // The rows are collected in document order, so the comparison checks the sorting as well as
    // the absence of rows 9 and 10.
    for (pugi::xml_node p : cap.children("identificare_teren"))
        rows << attr(p, "codRand");
    EXPECT_EQ(rows, split("1,2,3,4,5,6,7,8"));

    // Per parcel: deed, owners, locations, notes, block, area.
    const struct {
        const char* row;
        // The type comes from the wording of ACT, the date from DATAELIB and the number from
        // NRACT. Row 2 reads "C.V.C. 245/2003" but has no NRACT, so CP with number 0 is expected;
        // 245 is not taken from the text.
        const char* deed;          // codTip|dataAct|nrAct
        // A name found among the 2017 members gets that member's code; a usable name without one
        // gets 5050505050500, as ION in row 4 does. An empty list, "AB" and "X;" give the short
        // form "././.", which is expanded below.
        const char* owners;        // nume/prenume/initiala/cnp, ...
        // Type 1 joins NRTARLA and NRPARC, type 2 is TARLA and type 3 is NRCAD; a part without
        // data is dropped. Row 3 has all of them, row 4 only "P.8".
        const char* locations;     // codTip:valoare, ...
        // The area is split into whole hectares and remaining ares: SUPIN 12345 is 1 hectare and
        // 2345 square metres, so 23.45/1. Row 1 also has SUPEX 700, but intravilan is expected.
        // With neither column the result is extravilan 0/0. A block that is not a plain number,
        // like "12A", gives 0.
        const char* rest;          // mentiuni|nrBlocFizic|area element:ares/hectares
    } cases[] = {
        // The holder list names the head with an initial chapter 1 does not hold: the owner is the
        // member as chapter 1 writes him, code and initial of one person.
        {"1", "CD|2016-05-12T00:00:00|12", "POPESCU/ION/./1700101123456,DINU/MARIA/./5050505050500", "1:T.12",
         "nu exista mentiuni|7|intravilan:23.45/1"},
        {"2", "CP|1899-12-30T00:00:00|0", "././.", "", "LANGA PADURE|0|extravilan:50/0"},
        {"3", "TP|1899-12-30T00:00:00|77", "POPESCU/ION/./1700101123456", "1:T.3 P.45,2:LA VIE,3:C123",
         "nu exista mentiuni|0|extravilan:0/0"},
        {"4", "CMO|1899-12-30T00:00:00|0", "ION//./5050505050500", "1:P.8", "nu exista mentiuni|0|extravilan:0/0"},
        {"5", "HJ|1899-12-30T00:00:00|0", "././.", "", "nu exista mentiuni|0|extravilan:0/0"},
        {"6", "CP|1899-12-30T00:00:00|0", "POPESCU/ION/./1700101123456,DINU/MARIA/./5050505050500", "",
         "nu exista mentiuni|0|extravilan:0/0"},
        {"7", "ALT|1899-12-30T00:00:00|0", "././.", "", "nu exista mentiuni|0|extravilan:0/0"},
        {"8", "ALT|1899-12-30T00:00:00|0", "POPESCU/ION/./1700101123456", "", "nu exista mentiuni|0|extravilan:0/0"},
    };
    for (const auto& c : cases) {
        const pugi::xml_node p = cap.find_child_by_attribute("identificare_teren", "codRand", c.row);
        // Fatal on purpose: without the parcel, every comparison below would fail with a
        // misleading message.
        ASSERT_TRUE(p) << c.row;
        const pugi::xml_node deed = p.child("act_detinere");
        EXPECT_EQ(QStringList({text(deed, "codTip"), text(deed, "dataAct"), text(deed, "nrAct")}).join(QLatin1Char('|')),
                  QString::fromUtf8(c.deed))
            << c.row;
        EXPECT_EQ(text(deed, "emitent"), QStringLiteral("Notar"));
        QStringList owners;
        for (pugi::xml_node o : p.children("proprietar"))
            owners << QStringList{text(o, "nume"), text(o, "prenume"), text(o, "initialaTata"), value(o, "cnp")}.join(
                          QLatin1Char('/'));
        const QString placeholder = QStringLiteral("././.");
        QString want = QString::fromUtf8(c.owners);
        // For a nameless owner the code is 0 and not 5050505050500, so the short form stands for a
        // dot in each of the three name fields and "0" as the code.
        if (want == placeholder)
            want = QStringLiteral("./././0");
        EXPECT_EQ(owners.join(QLatin1Char(',')), want) << c.row;
        QStringList locations;
        for (pugi::xml_node l : p.children("localizare"))
            locations << attr(l, "codTip") + QLatin1Char(':') + attr(l, "valoare");
        EXPECT_EQ(locations.join(QLatin1Char(',')), QString::fromUtf8(c.locations)) << c.row;
        // The element's name depends on the kind of area, so it is found by its place just before
        // geometrieParcelaTeren. Its first child holds the ares and its last the hectares, an
        // order ParcelElementsInTheirOrder checks.
        const pugi::xml_node area = p.child("geometrieParcelaTeren").previous_sibling();
        const QString zone = QString::fromUtf8(area.name());
        EXPECT_EQ(QStringList({text(p, "mentiuni"), text(p, "nrBlocFizic"),
                               zone + QLatin1Char(':') + attr(area.first_child(), "value") + QLatin1Char('/') +
                                   attr(area.last_child(), "value")})
                      .join(QLatin1Char('|')),
                  QString::fromUtf8(c.rest))
            << c.row;
    }
}

// Row 3 is used because it has all three kinds of location, so localizare must appear three times
// in a row between the holding mode and the notes.
TEST_F(RecordChapters, ParcelElementsInTheirOrder)
{
    pugi::xml_document doc;
    const pugi::xml_node p =
        chapter(doc, "CAP2b", 11).child("capitol_2b").find_child_by_attribute("identificare_teren", "codRand", "3");
    EXPECT_EQ(childNames(p), split("act_detinere,proprietar,codCatFolosinta,codModalitateDetinere,localizare,localizare,"
                                   "localizare,mentiuni,nrBlocFizic,extravilan,geometrieParcelaTeren"));
    EXPECT_EQ(attr(p, "denumire"), QStringLiteral("LA VIE"));
    EXPECT_EQ(childNames(p.child("act_detinere")), split("codTip,dataAct,emitent,nrAct"));
    EXPECT_EQ(childNames(p.child("proprietar")), split("nume,prenume,initialaTata,cnp"));
    EXPECT_EQ(childNames(p.child("extravilan")), split("extravilanARI,extravilanHA"));
    EXPECT_EQ(text(p, "geometrieParcelaTeren/referintaGeoXml"), QStringLiteral("[]"));
    EXPECT_EQ(text(p, "geometrieParcelaTeren/isFolosinta"), QStringLiteral("false"));
    EXPECT_EQ(text(p, "codModalitateDetinere"), QStringLiteral("CP"));
    // The first parcel is row 1, the one with an area inside the built-up limits and a CATEG.
    const pugi::xml_node first = p.parent().first_child();
    EXPECT_EQ(childNames(first.child("intravilan")), split("intravilanARI,intravilanHA"));
    EXPECT_EQ(text(first, "codCatFolosinta"), QStringLiteral("3"));
}

TEST_F(RecordChapters, BuildingsOfTheYearsColumn)
{
    // The names are in text order, so 123.xml precedes 16.xml. Household 13 is refused, 14 is
    // cancelled and 17 has no area for 2017.
    EXPECT_EQ(files("CAP11"), (QStringList{QStringLiteral("123.xml"), QStringLiteral("16.xml")}));
    pugi::xml_document doc;
    const pugi::xml_node year = chapter(doc, "CAP11", 123);
    EXPECT_EQ(attr(year, "an"), QStringLiteral("2017"));
    const pugi::xml_node cap = year.child("capitol_11");
    EXPECT_EQ(attr(cap, "codCapitol"), QStringLiteral("CAP11"));
    const pugi::xml_node b = cap.first_child();
    EXPECT_EQ(childNames(b), split("adresa,anulTerminarii,codDestinatieCladire,codTipCladire,identificator,"
                                   "identificatorCadastralElectronic,suprafataConstruitaDesfasurataMP,"
                                   "suprafataConstruitaLaSolMP,zona"));
    EXPECT_EQ(childNames(b.child("adresa")),
              split("apartament,bloc,etaj,numar,scara,sirutaJudet,sirutaLocalitate,sirutaUAT,strada"));

    // A second document is needed because nodes are only handles into the document they came from:
    // loading household 16 into doc would invalidate b, which the table still uses.
    pugi::xml_document unknown;
    const struct {
        pugi::xml_node building;
        // "D.2.q." is cut into type D.2 and destination q. The identifier is household and row
        // written together: 123 and 2 give 1232. Both areas come from SUPRAF3, where 85.5 is
        // written as 86.
        const char* values;   // anul|destinatie|tip|identificator|desfasurata|la sol|zona|judet|localitate|uat|strada
    } cases[] = {
        {b, "2005|q|D.2|1232|120|120|B|298|135039|135020|"},
        {b.next_sibling(), "1990|a|A.1|1234|86|86|A|298|135039|135020|STR. MARE 5, BL. 3, AP. 9"},
        {chapter(unknown, "CAP11", 16).first_child().first_child(), "1980||B|161|10|10|||999999||"},
    };
    for (const auto& c : cases) {
        const pugi::xml_node n = c.building;
        EXPECT_EQ(QStringList({text(n, "anulTerminarii"), text(n, "codDestinatieCladire"), text(n, "codTipCladire"),
                               text(n, "identificator"), value(n, "suprafataConstruitaDesfasurataMP"),
                               value(n, "suprafataConstruitaLaSolMP"), text(n, "zona"), text(n, "adresa/sirutaJudet"),
                               text(n, "adresa/sirutaLocalitate"), text(n, "adresa/sirutaUAT"), text(n, "adresa/strada")})
                      .join(QLatin1Char('|')),
                  QString::fromUtf8(c.values));
        // The address is not taken apart: "BL. 3, AP. 9" stays in the street text, and these
        // fields keep their fillers even for that building.
        EXPECT_EQ(QStringList({text(n, "adresa/apartament"), text(n, "adresa/bloc"), text(n, "adresa/etaj"),
                               text(n, "adresa/numar"), text(n, "adresa/scara"), text(n, "identificatorCadastralElectronic")}),
                  split("0,.,.,0,.,0"));
    }
    // Row 3, which has no area for 2017, must not follow as a third building.
    EXPECT_FALSE(b.next_sibling().next_sibling());
}

// The server refuses a building without its year of completion and a product named twice in one
// document: such a document is left out, and listed with its household's place and the reasons;
// a product repeated within one certificate is written once.
TEST_F(RecordChapters, DocumentsTheServerWouldRefuseAreListedNotWritten)
{
    EXPECT_FALSE(QFileInfo::exists(exportDir + QStringLiteral("/CAP11/13.xml")));
    EXPECT_FALSE(QFileInfo::exists(exportDir + QStringLiteral("/CAP12/12.xml")));
    // One line per document, with its reasons joined by "; " and the buildings named by their
    // RAND. Household 11, which repeats GRAU inside a single certificate, must not be listed.
    EXPECT_EQ(refused,
              (QStringList{QStringLiteral("Loc.: RAFOV TIP: 1 Vol.: 1 Poz.: 13 IDID: 13 CAP11: cladirea 1 nu are anul "
                                          "terminarii; cladirea 4 nu are anul terminarii - document neexportat!"),
                           QStringLiteral("Loc.: RAFOV TIP: 1 Vol.: 1 Poz.: 12 IDID: 12 CAP12: produsul Cartofi apare in "
                                          "doua atestate de producator - document neexportat!")}));
}

// A parcel owner who is a member of the household names, by his code, a person the server
// knows only from chapter 1: with chapter 1 refused, the household's parcels wait too.
TEST_F(RecordChapters, ParcelsOfAMemberWhoseChapter1WasRefusedWait)
{
    TStatistica s(*roles, *roles);
    s.Year = QStringLiteral("2017");
    // A folder of its own keeps this run away from the files the other tests read.
    s.ExportDir = dir->file(QStringLiteral("refused1"));
    s.InitDocumentIds();
    // The refusal has to be recorded before Cap2b runs, since the pass decides by it whether the
    // parcels may be written.
    s.RefuseDocument(QStringLiteral("CAP1"), 11, QStringLiteral("cod gresit"));
    ranpasses::Cap2b(s);
    s.FinishWrites();
    EXPECT_TRUE(QDir(s.ExportDir + QStringLiteral("/CAP2b")).entryList(QDir::Files).isEmpty());
    const QStringList lines = s.RefusedLines();
    // One line is for the refused chapter 1 and one for the parcels. The check is fatal because
    // lines[1] is read below.
    ASSERT_EQ(lines.size(), 2);
    const auto member = [](const char* name) {
        return QStringLiteral("proprietarul ") + QLatin1String(name) +
               QStringLiteral(" este membru al gospodariei, dar capitolul 1 nu a fost exportat");
    };
    // DINU MARIA has no code in 2017: she is written with the placeholder, naming nobody.
    const QStringList reasons{member("POPESCU I. ION"), member("POPESCU ION")};
    EXPECT_EQ(lines[1], QStringLiteral("Loc.: RAFOV TIP: 1 Vol.: 1 Poz.: 11 IDID: 11 CAP2b: ") +
                            reasons.join(QStringLiteral("; ")) + QStringLiteral(" - document neexportat!"));
}

TEST_F(RecordChapters, BuildingsOfAYearOutsideTheRegisterStopThePass)
{
    // 2017 uses the third column, so 2014 falls before the first one; 2020 must be rejected as
    // well, and so must "X", which is no number.
    for (const char* year : {"2014", "2020", "X"}) {
        TStatistica s(*roles, *roles);
        s.Year = QLatin1String(year);
        s.ExportDir = dir->file(QStringLiteral("other"));
        EXPECT_THROW(ranpasses::Cap11(s), TStatistica::ExportError) << year;
    }
}

TEST_F(RecordChapters, ProducerCertificates)
{
    EXPECT_EQ(files("CAP12"), QStringList{QStringLiteral("11.xml")});
    pugi::xml_document doc;
    const pugi::xml_node cap = chapter(doc, "CAP12", 11);
    EXPECT_EQ(QString::fromUtf8(cap.name()), QStringLiteral("capitol_12"));   // no year element
    EXPECT_EQ(attr(cap, "codCapitol"), QStringLiteral("CAP12"));
    const pugi::xml_node first = cap.first_child(), second = first.next_sibling();
    EXPECT_EQ(childNames(first), split("dataAvizConsultativ,dataEliberare,nrAvizConsulativ,produs,serieNumar,viza"));
    // Certificate 7 has three products stored but two expected: "grau " equals GRAU once case and
    // outer spaces are ignored.
    EXPECT_EQ(childNames(second),
              split("dataAvizConsultativ,dataEliberare,nrAvizConsulativ,produs,produs,serieNumar,viza"));
    EXPECT_EQ(childNames(second.child("viza")), split("dataViza,numarViza"));
    EXPECT_FALSE(second.next_sibling());

    // Joins the names unchanged, so the leading space of " PORUMB" stays visible in the expected
    // text.
    const auto products = [](pugi::xml_node n) {
        QStringList p;
        for (pugi::xml_node c : n.children("produs"))
            p << attr(c, "denumire");
        return p.join(QLatin1Char('+'));
    };
    // ID12 5 first: its number, its one product, its series.
    EXPECT_EQ(QStringList({text(first, "nrAvizConsulativ"), products(first), text(first, "serieNumar"),
                           text(first, "viza/numarViza"), text(first, "dataEliberare").left(11)}),
              split("12,LAPTE,AB 123456,0,1899-12-30T"));
    // left(11) keeps the date and the "T" and drops the time, which depends on the clock. CARDATA
    // is expected twice, as the issue date and as the visa date; a blank number becomes 0 and a
    // blank series a dot.
    EXPECT_EQ(QStringList({text(second, "nrAvizConsulativ"), products(second), text(second, "serieNumar"),
                           text(second, "viza/numarViza"), text(second, "dataAvizConsultativ").left(11),
                           text(second, "dataEliberare").left(11), text(second, "viza/dataViza").left(11)}),
              split("0,GRAU+ PORUMB,.,0,2018-03-07T,2018-04-01T,2018-04-01T"));
}

TEST_F(RecordChapters, SuccessionNotices)
{
    EXPECT_EQ(files("CAP13"), QStringList{QStringLiteral("11.xml")});
    pugi::xml_document doc;
    const pugi::xml_node cap = chapter(doc, "CAP13", 11);
    EXPECT_EQ(QString::fromUtf8(cap.name()), QStringLiteral("capitol_13"));
    // ID13 2 comes first although it was entered after 3.
    const pugi::xml_node first = cap.first_child(), second = first.next_sibling();
    EXPECT_EQ(childNames(first), split("defunct,dataDeces,dataInregistrare,denumireSPB_BIN,nr,succesibil"));
    // The registration number, "0" when none is stored.
    EXPECT_EQ(text(first, "nr"), QStringLiteral("0"));
    EXPECT_EQ(text(second, "nr"), QStringLiteral("45"));
    EXPECT_EQ(childNames(first.child("defunct")), split("nume,prenume,initialaTata,cnp"));
    EXPECT_EQ(childNames(first.child("succesibil")), split("persoana,adresaExtern"));
    EXPECT_EQ(childNames(first.first_element_by_path("succesibil/persoana")), split("nume,prenume,initialaTata,cnp"));
    EXPECT_EQ(childNames(first.first_element_by_path("succesibil/adresaExtern")), split("adresaText,codTara"));
    EXPECT_FALSE(second.next_sibling());

    const struct {
        pugi::xml_node notice;
        // Here the names come from the notice alone: the deceased POPESCU ION has a code in
        // chapter 1, yet the placeholder code is expected. A missing initial is empty here, not a
        // dot as for parcel owners.
        const char* values;   // deceased, heir (nume/prenume/initiala), office, date days
    } cases[] = {
        {first, "POPESCU/ION//5050505050500|IONESCU/MARIA ELENA//5050505050500|BIROU NOTARIAL POP|1899-12-30T|1899-12-30T"},
        {second, "POPESCU/ION/V/5050505050500|POPESCU///5050505050500|.|2017-01-02T|2017-02-03T"},
    };
    for (const auto& c : cases) {
        const auto person = [](pugi::xml_node p) {
            return QStringList{text(p, "nume"), text(p, "prenume"), text(p, "initialaTata"), value(p, "cnp")}.join(
                QLatin1Char('/'));
        };
        const pugi::xml_node n = c.notice;
        EXPECT_EQ(QStringList({person(n.child("defunct")), person(n.first_element_by_path("succesibil/persoana")),
                               text(n, "denumireSPB_BIN"), text(n, "dataDeces").left(11),
                               text(n, "dataInregistrare").left(11)})
                      .join(QLatin1Char('|')),
                  QString::fromUtf8(c.values));
        EXPECT_EQ(text(n, "succesibil/adresaExtern/adresaText"), QStringLiteral("."));
        // The register keeps no heir's country: Romania's code, never 0.
        EXPECT_EQ(text(n, "succesibil/adresaExtern/codTara"), QStringLiteral("642"));
    }
}

TEST_F(RecordChapters, DatesCarryTheTimeOfTheirWriting)
{
    // The clock moves on at every reading: each date element of a document is later than the
    // document's own moment and than the date before it.
    for (const auto& [code, count] : {std::pair{"CAP12", 6}, std::pair{"CAP13", 4}}) {
        pugi::xml_document doc;
        chapter(doc, code, 11);
        // mid(11) skips "2019-05-15T" and leaves the time. Zero-padded times compare correctly as
        // text as long as the run stays within one day, and the clock starts just after nine.
        QString last = text(doc.document_element(), "HEADER/dataExport").mid(11);
        int dates = 0;
        for (pugi::xpath_node n : doc.select_nodes("//*[starts-with(name(), 'data')]")) {
            // dataExport also begins with "data"; it is the starting value, so comparing it with
            // itself would fail.
            if (QLatin1String(n.node().name()) == QLatin1String("dataExport"))
                continue;
            const QString time = QString::fromUtf8(n.node().child_value()).mid(11);
            // Missing dates are included: the day is 1899-12-30 but the time still moves on. Deed
            // dates in CAP2b are different and keep 00:00:00.
            EXPECT_GT(time, last) << code << " " << n.node().name();
            last = time;
            ++dates;
        }
        // Without the count, a document with no date elements would pass the loop unchecked.
        EXPECT_EQ(dates, count) << code;
    }
}

// Names are separated by semicolons; empty parts disappear and runs of spaces shrink to one, so
// "DINU  MARIA" can match the member's name.
TEST_F(RecordChapters, HolderNamesAndDates)
{
    const struct {
        const char* holders;
        const char* names;
    } cases[] = {
        {"POPESCU I. ION; DINU MARIA;", "POPESCU I. ION|DINU MARIA"},
        {"POPESCU ION; DINU  MARIA", "POPESCU ION|DINU MARIA"},
        {"POPESCU ION", "POPESCU ION"},
        {" ; ;", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rantext::HolderNames(QString::fromUtf8(c.holders)).join(QLatin1Char('|')), QString::fromUtf8(c.names))
            << c.holders;
    EXPECT_EQ(rantext::DateTimeText(QDate(2018, 3, 7), QTime(14, 5, 9)), QStringLiteral("2018-03-07T14:05:09"));
    // An invalid date is replaced by 1899-12-30, the value the chapters show wherever the register
    // has no date.
    EXPECT_EQ(rantext::DateTimeText(QDate(), QTime(0, 0)), QStringLiteral("1899-12-30T00:00:00"));
}

TEST_F(RecordChapters, EveryFileIsWellFormedUtf8)
{
    REQUIRE_READER(xmllint, "xmllint");
    // The five files are one each for CAP2b, CAP12 and CAP13 and two for CAP11; the refused
    // documents add none.
    EXPECT_EQ(WellFormedFiles(xmllint, {QStringLiteral("CAP2b"), QStringLiteral("CAP11"), QStringLiteral("CAP12"),
                                        QStringLiteral("CAP13")}),
              5);
}

} // namespace
