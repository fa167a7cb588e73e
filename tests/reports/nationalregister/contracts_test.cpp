// The lease (15a) and concession (15b) contracts with their parties, on a small hand-made register.
#include "reports/nationalregister/exportrun.h"
#include "reports/nationalregister/passes.h"

#include "handmade_register.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Exports lease and concession contracts to XML once for the suite and then only reads the result.
// SetUpTestSuite writes households and contract rows, runs the two passes, waits for the writes
// and keeps the refused lines; the tests compare the files through contracts(), which flattens a
// contract element into one text line. The contracts cover a plain pair, a cancelled party, a
// party that is gone, one without a personal code and a row with no area.
class Contracts : public ranfixture::HandMadeRegister<Contracts> {
protected:
    static void SetUpTestSuite()
    {
        MakeRegister();
        // Volumes of natural persons (type 2) and legal entities (types 3 and 4).
        for (int v : {2, 3, 4})
            insert("Volume.dbf", {"IDVOL", "LOCALIT", "TIPRA", "SIRUTA", "VOLUM"}, {v, "RAFOV", v, "135039", v});
        // The second argument is the volume, whose id and type are the same number here: 2 holds
        // persons with NUME1 and CNP1, 3 and 4 hold entities with NUME3 and CUIR.
        household(31, 2, {{"NUME1", "POPESCU I ION"}, {"CNP1", "1800101123456"}});
        household(32, 2, {{"NUME1", "IONESCU"}, {"CNP1", "1850505123458"}});
        household(33, 3, {{"NUME3", "AGRO SCA"}, {"CUIR", "RO123"}});
        household(34, 4, {{"NUME3", "FERMA VERDE"}, {"CUIR", "456"}});
        household(35, 2, {{"NUME1", "DINU ION"}, {"CNP1", "1750303123451"}, {"ANULAT", "DA"}});
        household(36, 2, {{"NUME1", "MARIN ANA"}, {"CNP1", "2900202123456"}});
        household(37, 2, {{"NUME1", "VASILE DAN"}, {"CNP1", "0"}});

        // Each contract as its two mirror rows: the giver's area in SUPDATA, the receiver's in SUPPRIM.
        lease(1, 31, 32, 0.35, {{"NRCON", "L1"}, {"CATEG", 3}, {"REDEVENTA", 350}});
        // The smallest area of four decimals: 0.0001 ha is exported as 1 square metre, so rounding
        // to fewer decimals would lose it.
        lease(2, 32, 33, 0.0001, {{"NRCON", "L2"}, {"REDEVENTA", 120.5}});
        lease(3, 36, 35, 1.2345, {{"NRCON", "L3"}});   // the lessee cancelled since
        // FERMA VERDE has no legal form in its name, and the export then writes SRL.
        lease(4, 36, 34, 2, {{"NRCON", "L4"}, {"CATEG", 11}});
        // A single row with neither area nor number. With SUPDATA at 0 its owner counts as the
        // receiver, so the file of 36 names MARIN ANA herself as the lessee, and 31 gets nothing
        // from it.
        insert("Cap15A.dbf", {{"IDID", 36}, {"IDID2", 31}, {"ID15A", 5}, {"SUPDATA", 0}, {"SUPPRIM", 0}});
        // The lessee deleted since: only the lessor's row is left.
        insert("Cap15A.dbf", {{"IDID", 34}, {"IDID2", 99}, {"ID15A", 6}, {"SUPDATA", 0.1}, {"NRCON", "L6"}});
        // The code "0" counts as none. The contract stands in two documents, so both 33 and 37 are
        // left out.
        lease(8, 33, 37, 0.2, {{"NRCON", "L8"}});   // a lessee without a personal code
        insert("Cap15B.dbf", {{"IDID", 31}, {"IDID2", 36}, {"ID15B", 7}, {"SUPDATA", 0.5}, {"SUPPRIM", 0},
                              {"NRCON", "C7"}});
        insert("Cap15B.dbf", {{"IDID", 36}, {"IDID2", 31}, {"ID15B", 7}, {"SUPDATA", 0}, {"SUPPRIM", 0.5},
                              {"NRCON", "C7"}});

        // The year and folder are set before the passes run. FinishWrites must come before any
        // file is read, and the refused lines are copied out because this object ends with the
        // function.
        TStatistica s(*roles, *roles);
        s.Year = QStringLiteral("2017");
        s.ExportDir = exportDir;
        s.InitDocumentIds();
        // Runs just the two contract passes, in the order Passes() gives them.
        for (const auto& p : TStatistica::Passes())
            if (QStringList{"CAP15a", "CAP15b"}.contains(QLatin1String(p.Code)))
                p.Run(s);
        s.FinishWrites();
        refused = s.RefusedLines();
    }
    // Static because it is filled once for the suite, and the tests run on separate fixture
    // objects.
    static inline QStringList refused;   // the run's EroriRAN lines
    static void household(int idid, int volume, QVariantMap columns)
    {
        // POZ repeats the id, which is why the refused lines show the same number after Poz. and
        // IDID.
        columns.insert(QStringLiteral("IDID"), idid);
        columns.insert(QStringLiteral("IDVOL"), volume);
        columns.insert(QStringLiteral("POZ"), idid);
        // A household not marked as cancelled gets an empty text here, so the column is always
        // given a value.
        if (!columns.contains(QStringLiteral("ANULAT")))
            columns.insert(QStringLiteral("ANULAT"), QString());
        insert("Identificare.dbf", columns);
    }
    static void lease(int id, int giver, int receiver, double area, QVariantMap columns)
    {
        columns.insert(QStringLiteral("ID15A"), id);
        columns.insert(QStringLiteral("DATACON"), QDate(2016, 3, 1));
        // Copied after the shared columns and before those of one side, so the two rows agree on
        // the contract and differ only in the parties and in which area is filled.
        QVariantMap mirror = columns;
        columns.insert(QStringLiteral("IDID"), giver);
        columns.insert(QStringLiteral("IDID2"), receiver);
        columns.insert(QStringLiteral("SUPDATA"), area);
        columns.insert(QStringLiteral("SUPPRIM"), 0);
        mirror.insert(QStringLiteral("IDID"), receiver);
        mirror.insert(QStringLiteral("IDID2"), giver);
        mirror.insert(QStringLiteral("SUPDATA"), 0);
        mirror.insert(QStringLiteral("SUPPRIM"), area);
        insert("Cap15A.dbf", columns);
        insert("Cap15A.dbf", mirror);
    }
    // One contract element in a line: its children's texts and values, the party's after its name.
    static QString line(pugi::xml_node k)
    {
        QStringList parts;
        for (pugi::xml_node c : k.children()) {
            const QString name = QString::fromUtf8(c.name());
            // The dates are left out of the line and have a test of their own.
            if (name.startsWith(QLatin1String("data")))
                continue;
            // A child that itself holds elements is the party, and its parts are joined by
            // slashes. An empty child has no first node, so it goes the other way and gives an
            // empty field.
            if (c.first_child().type() == pugi::node_element) {
                QStringList p{name};
                // A value attribute is preferred and the element's text is used when there is
                // none, since the format has both kinds.
                for (pugi::xml_node f : c.children())
                    p << QString::fromUtf8(f.attribute("value") ? f.attribute("value").value() : f.child_value());
                parts << p.join(QLatin1Char('/'));
            } else {
                parts << QString::fromUtf8(c.attribute("value") ? c.attribute("value").value() : c.child_value());
            }
        }
        return parts.join(QLatin1Char('|'));
    }
    static QStringList contracts(const char* code, int idid)
    {
        pugi::xml_document doc;
        const QString f = exportDir + QLatin1Char('/') + QLatin1String(code) + QLatin1Char('/') + QString::number(idid) +
                          QStringLiteral(".xml");
        EXPECT_TRUE(doc.load_file(f.toLocal8Bit().constData())) << f.toStdString();
        // pugixml returns empty nodes for a missing path, so a wrong structure shows up as a
        // failed codCapitol check and not as a crash.
        const pugi::xml_node cap = doc.document_element().child("BODY").child("gospodarie").first_child();
        EXPECT_STREQ(cap.attribute("codCapitol").value(), code);
        QStringList lines;
        for (pugi::xml_node k : cap.children())
            lines << QString::fromUtf8(k.name()) + QLatin1Char(':') + line(k);
        return lines;
    }
};

TEST_F(Contracts, LeasesNameTheLesseeInBothFiles)
{
    // 33, 34 and 37 have a contract whose party can't be named, and the cancelled 35 gets no file
    // and no refused line.
    EXPECT_EQ(files("CAP15a"), QString("31.xml,32.xml,36.xml").split(QLatin1Char(',')));
    // categ|nrContract|nrCrt|redeventa|suprafataMP|arendaInProduse|party
    const QString ionescu = QStringLiteral("arendasPF/IONESCU//./1850505123458"), sca = QStringLiteral("arendasRC/RO123/AGRO SCA/SCA");
    // L1 reads the same in the files of both parties: 0.35 ha is 3500 square metres and the lessee
    // is named even in his own file. IONESCU has no first name, so that field is empty and the
    // missing initial is a dot.
    const struct {
        int idid;
        QStringList lines;
    } cases[] = {
        {31, {"contract_arendare:3|L1|1|350|3500|0|" + ionescu}},
        {32, {"contract_arendare:3|L1|1|350|3500|0|" + ionescu, "contract_arendare:|L2|2|120.5|1|0|" + sca}},
        // The lessee's position was cancelled after the contract: the person is still its party.
        {36,
         {"contract_arendare:|L3|1||12345|0|arendasPF/DINU/ION/./1750303123451",
          "contract_arendare:11|L4|2||20000|0|arendasRC/456/FERMA VERDE/SRL",
          "contract_arendare:||3||0|0|arendasPF/MARIN/ANA/./2900202123456"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(contracts("CAP15a", c.idid).join(QLatin1Char('\n')).toStdString(),
                  c.lines.join(QLatin1Char('\n')).toStdString())
            << c.idid;
}

// The server takes no party without its code: a document naming a party the register no longer
// holds, or one without a personal code, is left out and listed with the contract.
TEST_F(Contracts, PartiesWithoutACodeLeaveTheirDocumentOut)
{
    // L8 is listed twice, once for each party's document. For L6 the party is no longer in the
    // register, so its number, 99, stands for the name. The refused 34 also loses L4, which is
    // still exported in the file of 36.
    EXPECT_EQ(refused,
              (QStringList{QStringLiteral("Loc.: RAFOV TIP: 3 Vol.: 3 Poz.: 33 IDID: 33 CAP15a: partea contractului L8 "
                                          "(VASILE DAN) nu are CNP - document neexportat!"),
                           QStringLiteral("Loc.: RAFOV TIP: 4 Vol.: 4 Poz.: 34 IDID: 34 CAP15a: partea contractului L6 "
                                          "(gospodaria 99) nu mai exista in registru - document neexportat!"),
                           QStringLiteral("Loc.: RAFOV TIP: 2 Vol.: 2 Poz.: 37 IDID: 37 CAP15a: partea contractului L8 "
                                          "(VASILE DAN) nu are CNP - document neexportat!")}));
}

TEST_F(Contracts, ConcessionsNameTheGrantorInBothFiles)
{
    // Here the giver is the party named, the reverse of the leases. 0.5 ha becomes 5000, and the
    // rent that was not entered is 0.
    EXPECT_EQ(files("CAP15b"), QString("31.xml,36.xml").split(QLatin1Char(',')));
    const QStringList expected{"contract_concesiune:|C7|1|0|5000|concesionarPF/POPESCU/ION/I/1800101123456"};
    EXPECT_EQ(contracts("CAP15b", 31), expected);
    EXPECT_EQ(contracts("CAP15b", 36), expected);
}

TEST_F(Contracts, DatesAndWellFormedFiles)
{
    pugi::xml_document doc;
    // An ASSERT, because without the loaded document the checks below would only compare empty
    // texts.
    ASSERT_TRUE(doc.load_file((exportDir + QStringLiteral("/CAP15a/31.xml")).toLocal8Bit().constData()));
    const pugi::xml_node k = doc.document_element().first_element_by_path("BODY/gospodarie/capitol_15a/contract_arendare");
    EXPECT_EQ(QString::fromUtf8(k.child_value("dataContract")), QStringLiteral("2016-03-01T09:07:03"));
    // The lease was stored without an end date, and the export writes day zero of the OLE date
    // count, 30 December 1899, with the same time of day as the contract date.
    EXPECT_EQ(QString::fromUtf8(k.child_value("dataStop")), QStringLiteral("1899-12-30T09:07:03"));
    REQUIRE_READER(xmllint, "xmllint");
    // Three lease files and two concession files.
    EXPECT_EQ(WellFormedFiles(xmllint, {QStringLiteral("CAP15a"), QStringLiteral("CAP15b")}), 5);
}

} // namespace
