// The identification and members chapters on a small hand-made register.
#include "reports/nationalregister/exportrun.h"
#include "reports/nationalregister/passes.h"
#include "reports/nationalregister/rantext.h"

#include "handmade_register.h"

#include "common/startup_roles.h"
#include "common/test_support.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

using testsupport::TempDir;

namespace {

// Checks the identification, members and parcel-owner documents that one export run of 2017
// writes. SetUpTestSuite fills the register, runs the passes that stand before CAP3 and keeps the
// refused lines; the tests then only read the files and compare them with golden documents, a
// sample or tables of expected values. Two tests also call the name and legal form rules of
// rantext directly. The households are shared by all the tests, so a changed or added row can
// alter file counts, substitute codes and refusals expected in several of them.
const QString kFixtures = QStringLiteral(TEST_FIXTURES "/nationalregister/");

// Every element in document order as "path|attributes|text".
QStringList flatten(const pugi::xml_node& node, const QString& parent = {})
{
    // Goes depth first, a parent before its children: <a><b x="1">t</b></a> gives "/a||" and then
    // "/a/b|x=1 |t". Paths carry no index, so repeated siblings share one path. Attributes keep
    // their document order, so a changed order shows up as a difference.
    QStringList out;
    for (pugi::xml_node c : node.children()) {
        if (c.type() != pugi::node_element)
            continue;
        const QString path = parent + QLatin1Char('/') + QString::fromUtf8(c.name());
        QString line = path + QLatin1Char('|');
        for (pugi::xml_attribute a : c.attributes())
            line += QString::fromUtf8(a.name()) + QLatin1Char('=') + QString::fromUtf8(a.value()) + QLatin1Char(' ');
        out << line + QLatin1Char('|') + QString::fromUtf8(c.child_value());
        out << flatten(c, path);
    }
    return out;
}

QStringList paths(const QStringList& flat)
{
    // Keeps order and duplicates; only the part before the first bar is taken, so bars in
    // attributes or text do not matter.
    QStringList p;
    for (const QString& l : flat)
        p << l.section(QLatin1Char('|'), 0, 0);
    return p;
}

class Identification : public ranfixture::HandMadeRegister<Identification> {
protected:
    // One register for every test: the passes only read it.
    static void SetUpTestSuite()
    {
        // Must come before the first insert, which takes the table folder from roles.
        MakeRegister();

        // Volumes 1 to 4 are of the register type with the same number, and the hundreds digit of
        // an IDID below follows it: 2xx stands in volume 2, 4xx in volume 4. The exception is 108,
        // which stands in volume 5, also of type 1.
        for (const auto& v : {QVariantList{1, "RAFOV", 1, "135039", 1}, QVariantList{2, "RAFOV", 2, "135048", 1},
                              QVariantList{3, "RAFOV", 3, "135039", 1}, QVariantList{4, "RAFOV", 4, "135039", 2},
                              QVariantList{5, "RAFOV", 1, "999999", 3}})
            insert("Volume.dbf", {"IDVOL", "LOCALIT", "TIPRA", "SIRUTA", "VOLUM"}, v);

        // Type 1: a full address, then the cases of empty fields and head codes.
        household(101, 1, 1, {{"STRADA1", "PRINCIPALA"}, {"NR1", "12"}, {"BLOC1", "B2"}, {"SCARA1", "A"}, {"ETAJ1", "1"},
                              {"APART1", "3"}, {"CODEXPL1", "RO77"}, {"NUI1", "123456789012"}, {"ROL", "45"},
                              {"TIPEXPLOAT", 1}});
        // 102 and 103: authorised persons or enterprises of type 1, with and without a unique code.
        household(102, 1, 2, {{"NUI1", "0"}, {"ROL", "0"}, {"TIPEXPLOAT", 2}, {"NUME1", "IONESCU ION"}, {"CUIR", "RO99"}});
        // "A1" is no number, so it must leave nrUnicIdentificare out, just as the "0" of 102 does.
        household(103, 1, 3, {{"NUI1", "A1"}, {"TIPEXPLOAT", 2}, {"NUME1", "GHEORGHE ANA I.I."}});
        // 105 has the lower position and 104 the lower IDID, so the test can tell position order
        // from IDID order when both claim one code.
        household(105, 1, 4, {});
        household(104, 1, 5, {});   // shares 105's head code but stands after it
        household(106, 1, 6, {});   // its head row is of another year
        // Has a member of 2017 below, so only the cancellation can keep its documents out.
        household(107, 1, 7, {{"ANULAT", "DA"}});
        household(108, 5, 1, {});   // a volume code the nomenclature does not hold
        // A member with 101's head code; a member with a code 101's chapter 1 already names.
        household(109, 1, 8, {});
        // 109 and 110 stand after 101 in the volume, which makes 101 the household that names the
        // shared codes first.
        household(110, 1, 9, {});
        // Type 2: a fiscal domicile elsewhere (code stored with a leading zero), then an unknown code.
        household(201, 2, 1, {{"STRADA1", "GARII"}, {"NR1", "5"}, {"STRADA2", "MOTILOR"}, {"NR2", "7"}, {"BLOC2", "C"},
                              {"SCARA2", "2"}, {"ETAJ2", "4"}, {"APART2", "14"}, {"SIRUTA2", "054984"}, {"TIPEXPLOAT", 2}});
        // No street is given either, so nothing but the unknown code feeds the fiscal domicile.
        household(202, 2, 2, {{"SIRUTA2", "999999"}});
        // Type 3 and 4: entities with their representatives.
        const QVariantMap entity{{"NUME3", "AGROMEC S.A."}, {"STRADA3", "FABRICII"}, {"NR3", "1"}, {"ETAJ3", "2"},
                                 {"SIRUTA3", "135039"}, {"NUMER", "POPESCU I. ION"}, {"STRADAR", "LUNCII"},
                                 {"NRR", "9"}, {"BLOCR", "D1"}, {"SIRUTAR", "135048"}, {"CUIR", "RO123456"},
                                 {"NUIR", "555"}, {"ROL", "8"}, {"TIPEXPLOAT", 3}};
        household(301, 3, 1, entity);
        // The name holds no legal form and the representative has no address, so both fall back to
        // their defaults.
        household(302, 3, 2, {{"NUME3", "FERMA NOUA"}, {"NUMER", "POPESCU ION"}, {"SIRUTA3", "135039"}});
        // A representative of one word and no locality code at all, unlike 302.
        household(303, 3, 3, {{"NUME3", "FERMA NOUA"}, {"NUMER", "POPESCU"}});
        QVariantMap subunit = entity;
        const QVariantMap own{{"NUME3", "FERMA NOUA"}, {"NUME4", "FERMA NOUA PUNCT DE LUCRU"}, {"STRADA4", "VIILOR"},
                              {"NR4", "3"}, {"SCARA4", "B"}, {"CODEXPL4", "012"}, {"NUMER", "IONESCU MARIA ELENA"}};
        // QVariantMap::insert replaces the value of a key already there: 401 takes its own NUME3
        // and NUMER but keeps the entity's representative address, CUIR, NUIR and ROL.
        for (auto it = own.begin(); it != own.end(); ++it)
            subunit.insert(it.key(), it.value());
        household(401, 4, 1, subunit);
        // The form S.A. stands only in NUME3, so finding SA in the document shows that the
        // entity's name was used and not the subunit's.
        household(402, 4, 2, {{"NUME3", "AGROMEC S.A."}, {"NUME4", "PUNCT DE LUCRU"}, {"CODEXPL4", "012"}});

        // Members of 2017 (101 coded 1, 3, 2; 102 the name and kinship cases), others of 2016.
        member(101, 2017, 1, {{"NUME", "POPESCU"}, {"PRENUME", "ION"}, {"INIT", "V"}, {"CNP", "1800101123450"}, {"COD", "1"}});
        // Row 2 is coded 3 and row 3 is coded 2, so sorting by code gives another order than
        // sorting by row.
        member(101, 2017, 2, {{"NUME", "POPESCU"}, {"PRENUME", "ANA"}, {"CNP", "6050202123451"}, {"COD", "3"}});
        member(101, 2017, 3, {{"NUME", "POPESCU"}, {"PRENUME", "MARIA"}, {"INIT", "G"}, {"CNP", "2820303123452"}, {"COD", "2"}});
        // The head by row number, though its kinship code is empty; the initial stands inside
        // PRENUME and there is no INIT.
        member(102, 2017, 1, {{"NUME", "IONESCU"}, {"PRENUME", "I. ION"}, {"CNP", ""}, {"COD", ""}});
        member(102, 2017, 2, {{"NUME", "IONESCU"}, {"PRENUME", "ION"}, {"INIT", "VASILE"}, {"CNP", "1900101000000"}, {"COD", "0"}});
        // Repeats the code of row 2 within the same household, which must not count as belonging
        // to another household.
        member(102, 2017, 3, {{"NUME", "IONESCU"}, {"PRENUME", "ION"}, {"CNP", "1900101000000"}, {"COD", "7"}});
        member(102, 2017, 4, {{"NUME", ""}, {"PRENUME", "ION MARIA"}, {"COD", "X"}});
        // The placeholder code, which the export treats like a missing one: 103 gets a substitute.
        member(103, 2017, 1, {{"NUME", "GHEORGHE"}, {"PRENUME", "ANA"}, {"CNP", "5050505050500"}, {"COD", "1"}});
        member(104, 2017, 1, {{"NUME", "DOI"}, {"PRENUME", "DAN"}, {"CNP", "1800101223344"}, {"COD", "1"}});
        member(105, 2017, 1, {{"NUME", "UNU"}, {"PRENUME", "DAN"}, {"CNP", "1800101223344"}, {"COD", "1"}});
        member(106, 2016, 1, {{"NUME", "VECHI"}, {"PRENUME", "VASILE"}, {"CNP", "1700101223344"}, {"COD", "1"}});
        member(108, 2017, 1, {{"NUME", "OPT"}, {"PRENUME", "ION"}, {"CNP", "1700101000001"}, {"COD", "1"}});
        member(107, 2017, 1, {{"NUME", "ANULAT"}, {"PRENUME", "ION"}, {"COD", "1"}});
        member(201, 2017, 1, {{"NUME", "MUREŞAN"}, {"PRENUME", "ŞTEFAN"}, {"CNP", "1750505123453"}, {"COD", "1"}});
        // A member of an entity: chapter 1 must write no document for 301 although this row is of
        // the year.
        member(301, 2017, 1, {{"NUME", "ENTITATE"}, {"PRENUME", "ION"}, {"COD", "1"}});
        member(109, 2017, 1, {{"NUME", "NOUA"}, {"PRENUME", "ION"}, {"CNP", "1700101000019"}, {"COD", "1"}});
        // Row 2 carries the code of 101's head, while row 1 has a code of its own, so the refusal
        // comes from an ordinary member.
        member(109, 2017, 2, {{"NUME", "POPESCU"}, {"PRENUME", "ION"}, {"CNP", "1800101123450"}, {"COD", "3"}});
        member(110, 2017, 1, {{"NUME", "ZECE"}, {"PRENUME", "DAN"}, {"CNP", "1700101000027"}, {"COD", "1"}});
        // The code of 101's second row, who is not a head: this conflict comes from the members
        // named in chapter 1 and not from the heads.
        member(110, 2017, 2, {{"NUME", "POPESCU"}, {"PRENUME", "ANA"}, {"CNP", "6050202123451"}, {"COD", "4"}});

        // A parcel of 102 held by its head, whose code this run gives.
        insert("Cap2b.dbf", {"IDID", "ANUL", "RAND", "INLOC", "TITULARI"}, {102, 2017, 1, "DA", "IONESCU ION"});

        TStatistica s(*roles, *roles);
        s.Year = QStringLiteral("2017");
        s.ExportDir = exportDir;
        s.InitDocumentIds();
        // One object runs the passes in their listed order. The later chapters are expected to
        // carry the head codes that CAP0_12 gave, so they cannot be run on their own here.
        for (const auto& p : TStatistica::Passes()) {
            if (QLatin1String(p.Code) == QLatin1String("CAP3"))
                break;
            p.Run(s);
        }
        s.FinishWrites();
        // s ends with this function, so the lines are copied to the static member for the tests.
        refused = s.RefusedLines();
    }
    static inline QStringList refused;   // the run's EroriRAN lines

    static void household(int idid, int volume, int position, QVariantMap columns)
    {
        // columns is passed by value, so the map of the caller, such as entity, stays as it was.
        // The three keys added here replace any of the same name.
        columns.insert(QStringLiteral("IDID"), idid);
        columns.insert(QStringLiteral("IDVOL"), volume);
        columns.insert(QStringLiteral("POZ"), position);
        insert("Identificare.dbf", columns.keys(), columns.values());
    }
    static void member(int idid, int year, int row, QVariantMap columns)
    {
        // A column left out of the map is not named in the INSERT at all, which differs from one
        // given as "": row 4 of 102 has no CNP, row 1 an empty one.
        columns.insert(QStringLiteral("IDID"), idid);
        columns.insert(QStringLiteral("ANUL"), year);
        columns.insert(QStringLiteral("RAND"), row);
        insert("Cap1.dbf", columns.keys(), columns.values());
    }

    static QString file(const QString& chapter, int idid)
    {
        // Only builds the path and does not look at the disk, so tests can also use it to show
        // that a document is absent.
        return exportDir + QLatin1Char('/') + chapter + QLatin1Char('/') + QString::number(idid) + QStringLiteral(".xml");
    }
    // The chapter's data element ("date_identificare_..." or "capitol_1") of a household's document.
    static pugi::xml_node load(pugi::xml_document& doc, const QString& chapter, int idid)
    {
        const QString f = file(chapter, idid);
        EXPECT_TRUE(doc.load_file(f.toLocal8Bit().constData())) << f.toStdString();
        pugi::xml_node c = doc.document_element().child("BODY").child("gospodarie").first_child();
        return chapter == QLatin1String("CAP1") ? c : c.first_child();
    }
    static QString at(pugi::xml_node node, const char* path)
    {
        const pugi::xml_node n = node.first_element_by_path(path);
        return n ? QString::fromUtf8(n.child_value()) : QStringLiteral("<none>");
    }
    static QString cnp(pugi::xml_node node, const char* path)
    {
        // For codes that are written in a value attribute, cui included. Unlike at, it gives an
        // empty string both for a missing element and for an empty value.
        return QString::fromUtf8(node.first_element_by_path(path).attribute("value").value());
    }

};


TEST_F(Identification, GoldenDocumentsOfTheFourRegisterTypes)
{
    const struct {
        const char* chapter;
        int idid;
    } cases[] = {{"CAP0_12", 101}, {"CAP0_12", 201}, {"CAP0_34", 301}, {"CAP0_34", 401}, {"CAP1", 101}, {"CAP1", 201}};
    for (const auto& c : cases) {
        const QString chapter = QLatin1String(c.chapter);
        pugi::xml_document ours, golden;
        // Loaded directly and not through load, because the comparison takes in the whole document
        // with its header. ASSERT ends the test here, so a missing file is not compared as an
        // empty tree.
        ASSERT_TRUE(ours.load_file(file(chapter, c.idid).toLocal8Bit().constData()));
        const QString g = kFixtures + chapter + QLatin1Char('_') + QString::number(c.idid) + QStringLiteral(".xml");
        ASSERT_TRUE(golden.load_file(g.toLocal8Bit().constData())) << g.toStdString();
        // The identifier counts the run's documents; its form is checked with the header.
        const auto body = [](const pugi::xml_document& d) {
            QStringList lines = flatten(d);
            // The bar at the end of the prefix limits the removal to codXml itself; a longer name
            // that begins the same way stays. The lines are joined into one text so that a failure
            // shows the lines that differ.
            lines.removeIf([](const QString& l) { return l.startsWith(QStringLiteral("/DOCUMENT_RAN/HEADER/codXml|")); });
            return lines.join(QLatin1Char('\n')).toStdString();
        };
        EXPECT_EQ(body(ours), body(golden)) << g.toStdString();
    }
}

TEST_F(Identification, NaturalPersonDocumentsFollowTheSamplesOrder)
{
    pugi::xml_document sample;
    ASSERT_TRUE(sample.load_file((kFixtures + QStringLiteral("sample_CAP0_12.xml")).toLocal8Bit().constData()));
    const QStringList theirs = paths(flatten(sample));
    for (int idid : {101, 102, 201}) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(file(QStringLiteral("CAP0_12"), idid).toLocal8Bit().constData()));
        const QStringList ours = paths(flatten(doc));
        // The shared elements, each under the same parent path, come in the sample's order.
        QStringList common, sampleCommon;
        // Each list is filtered by the other, so elements found on one side only do not count.
        // Duplicates stay: a path that occurs twice here and once in the sample makes the lists
        // differ.
        for (const QString& p : ours)
            if (theirs.contains(p))
                common << p;
        for (const QString& p : theirs)
            if (ours.contains(p))
                sampleCommon << p;
        EXPECT_EQ(common, sampleCommon) << idid;
        // Without a lower bound two empty lists would be equal, and the test would pass on
        // documents that share nothing with the sample.
        EXPECT_GE(common.size(), 25) << idid;
    }
}

TEST_F(Identification, HeadCodesAndSubstitutes)
{
    // Substitutes are counted in position order over 102, 103, 104 and 106; 105 keeps its stored
    // code and uses up no number. After 111111111 come three digits of the counter and the CNP
    // check digit. With the weights 279146358279 the nine ones sum to 45; counter 001 adds 9, and
    // 54 modulo 11 is 10, written as 1. Counter 002 adds 18, and 63 modulo 11 is 8, which gives
    // 1111111110028.
    const struct {
        int idid;
        const char* code;
        const char* surname;
    } cases[] = {
        {101, "1800101123450", "POPESCU"},
        {102, "1111111110011", "IONESCU"},   // empty code
        {103, "1111111110028", "GHEORGHE"},  // placeholder code
        {105, "1800101223344", "UNU"},       // first of a shared code in position order
        {104, "1111111110036", "DOI"},
        {106, "1111111110044", "."},         // no head row of the year
        {201, "1750505123453", "MUREŞAN"},
    };
    for (const auto& c : cases) {
        pugi::xml_document doc;
        const pugi::xml_node d = load(doc, QStringLiteral("CAP0_12"), c.idid);
        EXPECT_EQ(cnp(d, "gospodar/cnp"), QLatin1String(c.code)) << c.idid;
        EXPECT_EQ(at(d, "gospodar/nume"), QString::fromUtf8(c.surname)) << c.idid;
        // 106 has a member of 2016 only: its name must not be taken over, so each part of the
        // head's name is a dot.
        if (c.idid == 106) {
            EXPECT_EQ(at(d, "gospodar/prenume"), QStringLiteral("."));
            EXPECT_EQ(at(d, "gospodar/initialaTata"), QStringLiteral("."));
        }
    }
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("CAP0_12"), 107)));
    // Nine of the ten type 1 households, without the cancelled 107, and both of type 2. 109 and
    // 110 count, since they lose chapter 1 only.
    EXPECT_EQ(QDir(exportDir + QStringLiteral("/CAP0_12")).entryList(QDir::Files).size(), 11);
}

// The server matches a household's head on its code: chapter 1's head carries the code CAP0_12
// gave it (a substitute where the stored one is missing, the placeholder or already given).
TEST_F(Identification, HeadsOfChapter1CarryTheCodeOfTheirIdentification)
{
    // Only households with both documents: 106 and 202 have an identification but no member of
    // 2017.
    for (int idid : {101, 102, 103, 104, 105, 201}) {
        pugi::xml_document identification, members;
        const QString head = cnp(load(identification, QStringLiteral("CAP0_12"), idid), "gospodar/cnp");
        // The head is found by row number, since the kinship code of 102's head is empty. Without
        // a row 1 this stays empty and the comparison fails.
        QString row1;
        for (pugi::xml_node m : load(members, QStringLiteral("CAP1"), idid).children("membru_gospodarie"))
            if (at(m, "codRand") == QLatin1String("1"))
                row1 = cnp(m, "dateMembruGospodarie/cnp");
        EXPECT_EQ(row1, head) << idid;
    }
}

// The parcels' owners are matched with the members as chapter 1 writes them: a head carries
// the code this run's identification gave it.
TEST_F(Identification, ParcelOwnersCarryTheCodeTheirHeadWasGiven)
{
    pugi::xml_document identification, parcels;
    const QString head = cnp(load(identification, QStringLiteral("CAP0_12"), 102), "gospodar/cnp");
    // This check also keeps the comparison of the owner from passing on two empty strings.
    EXPECT_TRUE(head.startsWith(QLatin1String("1111111"))) << head.toStdString();   // a substitute: none stored
    ASSERT_TRUE(parcels.load_file(file(QStringLiteral("CAP2b"), 102).toLocal8Bit().constData()));
    // Searches the whole document and takes the first owner; the register holds one parcel.
    const pugi::xml_node owner = parcels.select_node("//identificare_teren/proprietar").node();
    // Rows 1, 2 and 3 of 102 all come out as IONESCU ION, and rows 2 and 3 have the stored code
    // 1900101000000. The owner must therefore be matched with row 1, the head, to carry the
    // substitute.
    EXPECT_EQ(cnp(owner, "cnp"), head);
    EXPECT_EQ(at(owner, "nume"), QStringLiteral("IONESCU"));
}

// A person belongs to one household: the server refuses a chapter 1 naming another household's
// head or a member an earlier household's chapter 1 named. That chapter 1 is left out and listed
// with the code and the other household; the other documents of both households go.
TEST_F(Identification, MembersOfAnotherHouseholdLeaveTheirChapter1Out)
{
    for (int idid : {109, 110}) {
        EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("CAP1"), idid))) << idid;
        EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("CAP0_12"), idid))) << idid;
    }
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("CAP1"), 101)));
    // The whole list is compared, so no other line may appear. In particular 104, whose head
    // shares the stored code of 105, is not refused: its head was given a substitute, and chapter
    // 1 names that one. The code repeated inside 102 gives no line either.
    EXPECT_EQ(refused,
              (QStringList{QStringLiteral("Loc.: RAFOV TIP: 1 Vol.: 1 Poz.: 8 IDID: 109 CAP1: CNP 1800101123450 (POPESCU ION) "
                                          "apartine si gospodariei IDID 101 - document neexportat!"),
                           QStringLiteral("Loc.: RAFOV TIP: 1 Vol.: 1 Poz.: 9 IDID: 110 CAP1: CNP 6050202123451 (POPESCU ANA) "
                                          "apartine si gospodariei IDID 101 - document neexportat!")}));
}

// A type 1 holder registered as an authorised person or an individual or family enterprise
// carries its legal elements, before the head; no other holder does.
TEST_F(Identification, LegalElementsOfPersonsRegisteredAsEnterprises)
{
    // TIPEXPLOAT is 2 for 102, 103 and 201, and 1 for 101, so 201 differs from the first two by
    // its register type. The name of 103 contains "I.I." and gives II; the name of 102 has no such
    // mark and gives PFA.
    const struct {
        int idid;
        const char* elements;   // cui|denumire|formaOrganizareRC, empty: none
    } cases[] = {
        {102, "RO99|IONESCU ION|PFA"},
        {103, "1111111110028|GHEORGHE ANA I.I.|II"},   // no unique code stored: the head's
        {101, ""},
        {201, ""},   // type 2: the server refuses them
    };
    for (const auto& c : cases) {
        pugi::xml_document doc;
        const pugi::xml_node d = load(doc, QStringLiteral("CAP0_12"), c.idid);
        const pugi::xml_node legal = d.child("elementeJuridice");
        // An element that is present always gives at least the two bars, so an empty one cannot be
        // taken for an absent one.
        const QString got = legal ? QStringList{cnp(legal, "cui"), at(legal, "denumire"), at(legal, "formaOrganizareRC")}.join(
                                        QLatin1Char('|'))
                                  : QString();
        EXPECT_EQ(got, QLatin1String(c.elements)) << c.idid;
        if (legal) {
            EXPECT_STREQ(legal.next_sibling().name(), "gospodar");
            EXPECT_STREQ(legal.previous_sibling().name(), "tipExploatatie");
        }
    }
    // Two forms that no type 1 holder of the register has: a family enterprise, and a company
    // form, which is not accepted for a person and falls back to PFA.
    EXPECT_EQ(rantext::PersonLegalForm(QStringLiteral("POP I.F.")), QStringLiteral("IF"));
    EXPECT_EQ(rantext::PersonLegalForm(QStringLiteral("POP SA")), QStringLiteral("PFA"));
}

TEST_F(Identification, EmptyFieldsAndCodesOfNaturalPersons)
{
    // Empty fields end in one of three ways. A missing street or number of the address is written
    // as a dot; a missing block, staircase, floor, flat, code or roll number has no element; an
    // unknown locality code leaves its elements empty. The address of 108 still shows the stored
    // 999999, but no county and no commune for it. Codes are written as numbers, so the stored
    // "054984" becomes 54984. Without a fiscal domicile of its own, 101 gets the codes of its
    // volume and commune.
    const struct {
        int idid;
        const char* path;
        const char* value;   // "<none>": no element
    } cases[] = {
        {101, "domiciliuFiscalRo/sirutaJudet", "298"},
        {101, "domiciliuFiscalRo/sirutaLocalitate", "135039"},
        {101, "domiciliuFiscalRo/sirutaUAT", "135020"},
        {101, "domiciliuFiscalRo/strada", "PRINCIPALA"},
        {101, "domiciliuFiscalRo/numar", "<none>"},
        {101, "nrUnicIdentificare", "123456789012"},
        {102, "adresaGospodarie/strada", "."},
        {102, "adresaGospodarie/numar", "."},
        {102, "adresaGospodarie/bloc", "<none>"},
        {102, "adresaGospodarie/scara", "<none>"},
        {102, "adresaGospodarie/apartament", "<none>"},
        {102, "adresaGospodarie/etaj", "<none>"},
        {101, "adresaGospodarie/etaj", "1"},
        {201, "domiciliuFiscalRo/etaj", "4"},
        {102, "codExploatatie", "<none>"},
        {102, "nrUnicIdentificare", "<none>"},
        {102, "pozitieGospodarie/rolNominalUnic", "<none>"},
        {102, "domiciliuFiscalRo/strada", "."},
        {103, "nrUnicIdentificare", "<none>"},
        {201, "domiciliuFiscalRo/sirutaJudet", "127"},
        {201, "domiciliuFiscalRo/sirutaLocalitate", "54984"},
        {201, "domiciliuFiscalRo/sirutaUAT", "54975"},
        {202, "domiciliuFiscalRo/sirutaJudet", ""},   // unknown code: no other locality's codes
        {202, "domiciliuFiscalRo/sirutaLocalitate", ""},
        {202, "domiciliuFiscalRo/sirutaUAT", ""},
        {202, "domiciliuFiscalRo/bloc", "<none>"},
        {108, "adresaGospodarie/sirutaJudet", ""},
        {108, "adresaGospodarie/sirutaLocalitate", "999999"},
        {108, "adresaGospodarie/sirutaUAT", ""},
        {108, "domiciliuFiscalRo/sirutaJudet", "298"},   // the county of the town hall's unit
        {108, "domiciliuFiscalRo/sirutaUAT", "135020"},
    };
    // Each case loads its document anew, so cases can be added in any order; the IDID and path in
    // the message tell which one failed.
    for (const auto& c : cases) {
        pugi::xml_document doc;
        const pugi::xml_node d = load(doc, QStringLiteral("CAP0_12"), c.idid);
        EXPECT_EQ(at(d, c.path), QLatin1String(c.value)) << c.idid << " " << c.path;
    }
}

TEST_F(Identification, EntitiesAndTheirRepresentatives)
{
    // The empty-field rules differ from those of natural persons. A missing street of the entity
    // has no element, while the representative's address writes a dot even for block, staircase
    // and flat. The exploitation code is a number: "012" becomes 12 and a missing one 0. A name
    // without a legal form gives SRL. For a representative of a single word, the word goes to the
    // first name and the surname is a dot, as in 303.
    const struct {
        int idid;
        const char* path;
        const char* value;
    } cases[] = {
        {301, "codExploatatie", "0"},
        {401, "codExploatatie", "12"},
        {402, "codExploatatie", "12"},
        {301, "persoanaJuridica/formaOrganizareRC", "SA"},
        {302, "persoanaJuridica/formaOrganizareRC", "SRL"},
        {401, "persoanaJuridica/formaOrganizareRC", "SRL"},   // from the entity, not the subunit
        {402, "persoanaJuridica/formaOrganizareRC", "SA"},
        {401, "persoanaJuridica/denumire", "FERMA NOUA PUNCT DE LUCRU"},
        {301, "reprezentantLegal/nume", "POPESCU"},
        {301, "reprezentantLegal/prenume", "ION"},
        {301, "reprezentantLegal/initialaTata", "I"},
        {302, "reprezentantLegal/nume", "POPESCU"},
        {302, "reprezentantLegal/prenume", "ION"},
        {302, "reprezentantLegal/initialaTata", "."},
        {303, "reprezentantLegal/nume", "."},
        {303, "reprezentantLegal/prenume", "POPESCU"},
        {303, "reprezentantLegal/initialaTata", "."},
        {302, "adresaReprezentantLegal/bloc", "."},
        {302, "adresaReprezentantLegal/scara", "."},
        {302, "adresaReprezentantLegal/apartament", "."},
        {302, "adresaReprezentantLegal/strada", "."},
        {303, "adresaReprezentantLegal/sirutaJudet", ""},   // no code stored
        {303, "domiciliuFiscalRo/sirutaLocalitate", ""},
        {302, "domiciliuFiscalRo/strada", "<none>"},
        {302, "domiciliuFiscalRo/etaj", "<none>"},
        {302, "nrUnicIdentificare", "<none>"},
        {302, "pozitieGospodarie/rolNominalUnic", "<none>"},
    };
    for (const auto& c : cases) {
        pugi::xml_document doc;
        const pugi::xml_node d = load(doc, QStringLiteral("CAP0_34"), c.idid);
        EXPECT_EQ(at(d, c.path), QLatin1String(c.value)) << c.idid << " " << c.path;
        // The register gives representatives no personal code, so the placeholder is expected for
        // each of them.
        EXPECT_EQ(cnp(d, "reprezentantLegal/cnp"), QStringLiteral("5050505050500"));
    }
    // Three entities of type 3 and two subunits of type 4.
    EXPECT_EQ(QDir(exportDir + QStringLiteral("/CAP0_34")).entryList(QDir::Files).size(), 5);
}

TEST_F(Identification, MembersInCodeOrderWithNamesAndKinship)
{
    pugi::xml_document doc;
    const pugi::xml_node chapter = load(doc, QStringLiteral("CAP1"), 102);
    QStringList got;
    for (pugi::xml_node m : chapter.children("membru_gospodarie"))
        got << QStringList{at(m, "dateMembruGospodarie/nume"), at(m, "dateMembruGospodarie/prenume"),
                           at(m, "dateMembruGospodarie/initialaTata"), cnp(m, "dateMembruGospodarie/cnp"),
                           at(m, "codLegaturaRudenie"), at(m, "codRand"), at(m, "denumireLegaturaRudenie")}
                   .join(QLatin1Char('|'));
    // Codes are written as stored, in the order empty, 0, 7, X. The empty code and X are named
    // Neînrudit, while 0 and 7 keep an element without text. The initial comes from PRENUME in row
    // 1 ("I. ION" gives I), from INIT in row 2 (VASILE gives V) and is a dot where neither has
    // one. Row 4 has no surname and no personal code: a dot for the first, an empty value for the
    // second.
    EXPECT_EQ(got, (QStringList{
                       QStringLiteral("IONESCU|ION|I|1111111110011||1|Neînrudit"),   // the head's code of CAP0_12
                       QStringLiteral("IONESCU|ION|V|1900101000000|0|2|"),
                       QStringLiteral("IONESCU|ION|.|1900101000000|7|3|"),
                       QStringLiteral(".|ION MARIA|.||X|4|Neînrudit"),
                   }));

    pugi::xml_document first;
    QStringList codes;
    for (pugi::xml_node m : load(first, QStringLiteral("CAP1"), 101).children("membru_gospodarie"))
        codes << at(m, "codLegaturaRudenie") + QLatin1Char(':') + at(m, "denumireLegaturaRudenie");
    // The rows were stored with the codes 1, 3, 2, so this order shows that the members are sorted
    // by code.
    EXPECT_EQ(codes, (QStringList{QStringLiteral("1:Cap gospodarie/Cap exploatatie agricola fara personalitate juridica"),
                                  QStringLiteral("2:Sot/sotie"), QStringLiteral("3:Fiu/fiica")}));

    // Only households of types 1 and 2 with members of the year, not cancelled.
    QStringList files = QDir(exportDir + QStringLiteral("/CAP1")).entryList(QDir::Files);
    files.sort();
    // Left out are 106 with a member of 2016 only, the cancelled 107, the refused 109 and 110, 202
    // without members, and 301, which has a member but is of type 3.
    EXPECT_EQ(files, (QStringList{QStringLiteral("101.xml"), QStringLiteral("102.xml"), QStringLiteral("103.xml"),
                                  QStringLiteral("104.xml"), QStringLiteral("105.xml"), QStringLiteral("108.xml"), QStringLiteral("201.xml")}));
}

TEST_F(Identification, NameRules)
{
    // A single letter in second place, with or without a full stop, is the initial and leaves the
    // first name. With one word only there is no surname, and that word becomes the first name.
    // Double spaces shrink to one, and each part that stays empty is a dot.
    const struct {
        const char* name;
        const char* surname;
        const char* first;
        const char* initial;
    } representatives[] = {
        {"POPESCU I. ION", "POPESCU", "ION", "I"},
        {"POPESCU I ION", "POPESCU", "ION", "I"},
        {"POPESCU ION", "POPESCU", "ION", "."},
        {"POPESCU", ".", "POPESCU", "."},
        {"", ".", ".", "."},
        {"IONESCU MARIA  ELENA", "IONESCU", "MARIA ELENA", "."},
    };
    for (const auto& r : representatives) {
        QString s, f, i;
        rantext::RepresentativeName(QString::fromUtf8(r.name), s, f, i);
        // The three parts are compared as one list, so a failure shows them together.
        EXPECT_EQ(QStringList({s, f, i}), QStringList({QString::fromUtf8(r.surname), QString::fromUtf8(r.first),
                                                       QString::fromUtf8(r.initial)}))
            << r.name;
    }
    // INIT goes before an initial written in the first name, which is still cut off: "G. ION" with
    // "V" gives ION and V. Only the first letter of INIT counts, and "ION MARIA" stays whole,
    // because its first word is longer than one letter.
    const struct {
        const char* first;
        const char* init;
        const char* name;
        const char* initial;
    } members[] = {
        {"I. ION", "", "ION", "I"}, {"ION", "VASILE", "ION", "V"}, {"ION", "", "ION", "."},
        {"ION MARIA", "", "ION MARIA", "."}, {"", "", ".", "."}, {"G. ION", "V", "ION", "V"},
    };
    for (const auto& m : members) {
        QString f, i;
        rantext::MemberFirstName(QString::fromUtf8(m.first), QString::fromUtf8(m.init), f, i);
        EXPECT_EQ(QStringList({f, i}), QStringList({QString::fromUtf8(m.name), QString::fromUtf8(m.initial)})) << m.first;
    }
}

TEST_F(Identification, EveryFileIsWellFormedUtf8)
{
    REQUIRE_READER(xmllint, "xmllint");
    // Eleven files of CAP0_12, five of CAP0_34 and seven of CAP1; a new household in the register
    // changes this sum as well as the counts in the tests above.
    EXPECT_EQ(WellFormedFiles(xmllint, {QStringLiteral("CAP0_12"), QStringLiteral("CAP0_34"), QStringLiteral("CAP1")}), 23);
    // Looks at the raw bytes: Ş must stand in the file as UTF-8 itself. A character reference
    // would be well formed too, and the tests that go through the parser would not notice it.
    EXPECT_TRUE(testsupport::readFile(file(QStringLiteral("CAP1"), 201)).contains("MUREŞAN"));
}

} // namespace
