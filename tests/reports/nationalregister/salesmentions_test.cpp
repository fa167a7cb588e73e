// The sale offers (14) and the special mentions (16), on a small hand-made register.
#include "reports/nationalregister/exportrun.h"
#include "reports/nationalregister/passes.h"

#include "handmade_register.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

QString text(pugi::xml_node n, const char* path)
{
    const pugi::xml_node c = n.first_element_by_path(path);
    return c ? QString::fromUtf8(c.child_value()) : QStringLiteral("<none>");
}

// One export is made before the first test, and the tests read its files without touching the
// register.
class SalesMentions : public ranfixture::HandMadeRegister<SalesMentions> {
protected:
    static void SetUpTestSuite()
    {
        MakeRegister();
        // Every reading of the clock is one second later.
        roles->Clock = [] {
            // The counter lives on between calls: the first reading is 09:07:03, the next
            // 09:07:04. The date checks in SaleOffersInTheirOrder need this to tell in which order
            // the elements were stamped.
            static int tick = 0;
            return QDateTime(QDate(2019, 5, 15), QTime(9, 7, 3)).addSecs(tick++);
        };
        // Households 26 and 27 get neither offers nor mentions, so the expected file lists also
        // show that an identification row alone makes no file.
        for (int id : {21, 22, 23, 24, 25, 26, 27})
            insert("Identificare.dbf", {{"IDID", id}, {"IDVOL", 1}, {"POZ", id}, {"ANULAT", ""}});
        // Cancelled, but given an offer and a mention below: 29.xml must appear in neither folder.
        insert("Identificare.dbf", {{"IDID", 29}, {"IDVOL", 1}, {"POZ", 29}, {"ANULAT", "DA"}});

        // Sale offers of 21 put in against their identifier order; 22 follows directly.
        insert("Cap14.dbf", {{"IDID", 21}, {"ID14", 9}, {"NRO", "  7"}, {"SUPRAF", 0.05}, {"PRET", 2500.5},
                             {"DATAO", QDate(2018, 2, 3)}, {"CARTE", "CF 100"}});
        // The empty NRO is expected as 0, and the area of 1.25 as 1.
        insert("Cap14.dbf", {{"IDID", 21}, {"ID14", 3}, {"NRO", ""}, {"SUPRAF", 1.25}, {"PRET", 1500},
                             {"NRAVIZ", "A1"}, {"DATAAVIZ", QDate(2018, 1, 2)}, {"NRADEV", "AD5"},
                             {"DATAADEV", QDate(2018, 4, 5)}});
        // PRET is left unset here, so this offer must come out without a pretRON element.
        insert("Cap14.dbf", {{"IDID", 21}, {"ID14", 5}, {"NRO", "12"}, {"SUPRAF", 2}});
        // Identifier 4 lies between the 3 and 5 of household 21, so sorting by ID14 alone would
        // mix the two households.
        insert("Cap14.dbf", {{"IDID", 22}, {"ID14", 4}, {"NRO", "1"}});
        insert("Cap14.dbf", {{"IDID", 29}, {"ID14", 1}, {"NRO", "1"}});

        const QString a(120, QLatin1Char('a')), b(120, QLatin1Char('b')), c(35, QLatin1Char('c'));
        mention(21, 3, c);   // pieces out of order
        mention(21, 1, a);
        mention(21, 2, b);
        // Each tilde is expected as a blank, and the one at the end must leave nothing behind.
        mention(22, 1, QStringLiteral("PRIMA LINIE~A DOUA LINIE~"));
        // Two pieces of nothing but blanks: household 23 must get no file.
        mention(23, 1, QStringLiteral("   "));
        mention(23, 2, QStringLiteral(" "));
        // Unlike blanks, a lone tilde counts as content: household 24 gets a file, though its
        // mention comes out empty.
        mention(24, 1, QStringLiteral("~"));
        mention(25, 1, QStringLiteral("  INCEPE CU BLANCURI"));
        mention(29, 1, QStringLiteral("ANULATA"));

        TStatistica s(*roles, *roles);
        s.Year = QStringLiteral("2017");
        s.ExportDir = exportDir;
        s.InitDocumentIds();
        for (const auto& p : TStatistica::Passes())
            if (QStringList{"CAP14", "CAP16"}.contains(QLatin1String(p.Code)))
                p.Run(s);
        // The documents are written by other threads, so the writes must be finished before a test
        // reads the folder.
        s.FinishWrites();
    }
    static void mention(int idid, int row, const QString& piece)
    {
        insert("Cap16.dbf", {{"IDID", idid}, {"RAND", row}, {"OBS", piece}});
    }
};

TEST_F(SalesMentions, SaleOffersInTheirOrder)
{
    EXPECT_EQ(files("CAP14"), (QStringList{QStringLiteral("21.xml"), QStringLiteral("22.xml")}));
    pugi::xml_document doc;
    const pugi::xml_node cap = chapter(doc, "CAP14", 21);
    EXPECT_STREQ(cap.name(), "capitol_14");
    EXPECT_STREQ(cap.attribute("codCapitol").value(), "CAP14");
    EXPECT_FALSE(doc.document_element().first_element_by_path("BODY/gospodarie/anRaportare"));

    const QStringList order{"dataAdeverintaVanzare", "dataAvizMADR_DADR", "dataOfertaVanzare",
                            "nrAdeverintaVanzare", "nrAvizMADR_DADR", "nrCarteFunciara",
                            "nrOfertaVanzare", "pretRON", "suprafataHA"};
    // Per offer in ID14 order: the texts after the dates, then price and area as whole numbers
    // in value attributes (lei, hectares), each left out when not stored.
    const char* expected[] = {"AD5|A1|0|0|=1500|=1", "0|0|0|12|=2", "0|0|CF 100|  7|=2501|=0"};
    int i = 0;
    for (pugi::xml_node o : cap.children()) {
        // Stops the test before a fourth offer could index past the three expected texts.
        ASSERT_LT(i, 3);
        EXPECT_STREQ(o.name(), "oferta_vanzare");
        QStringList names, values;
        for (pugi::xml_node c : o.children()) {
            names << QString::fromUtf8(c.name());
            // The name has already been added, so collecting starts with the fourth element. The
            // three dates before it carry the time of the clock and are checked separately below.
            if (names.size() > 3)
                values << (c.attribute("value") ? QStringLiteral("=") + QString::fromUtf8(c.attribute("value").value())
                                                 : QString::fromUtf8(c.child_value()));
        }
        QStringList present = order;
        if (i == 1)
            present.removeAll(QStringLiteral("pretRON"));
        EXPECT_EQ(names, present) << i;
        // For the offer with ID14 9, the price 2500.5 gives 2501, the area 0.05 gives 0, and the
        // number keeps its two leading blanks.
        EXPECT_EQ(values.join(QLatin1Char('|')), QString::fromUtf8(expected[i])) << i;
        ++i;
    }
    EXPECT_EQ(i, 3);

    // Stored dates keep their day, an empty one is the zero date; each carries its own time.
    const pugi::xml_node first = cap.first_child();
    EXPECT_TRUE(text(first, "dataAdeverintaVanzare").startsWith(QStringLiteral("2018-04-05T")));
    EXPECT_TRUE(text(first, "dataAvizMADR_DADR").startsWith(QStringLiteral("2018-01-02T")));
    EXPECT_TRUE(text(first, "dataOfertaVanzare").startsWith(QStringLiteral("1899-12-30T")));
    // The date and the T take 11 characters, so mid(11) leaves the time, which sorts correctly as
    // text within one day.
    EXPECT_LT(text(first, "dataAdeverintaVanzare").mid(11), text(first, "dataAvizMADR_DADR").mid(11));
    EXPECT_LT(text(first, "dataAvizMADR_DADR").mid(11), text(first, "dataOfertaVanzare").mid(11));

    // A second document, because loading into doc again would invalidate the nodes taken from it.
    pugi::xml_document other;
    EXPECT_EQ(text(chapter(other, "CAP14", 22), "oferta_vanzare/nrOfertaVanzare"), QStringLiteral("1"));
    EXPECT_EQ(chapter(other, "CAP14", 22).select_nodes("oferta_vanzare").size(), 1u);
}

TEST_F(SalesMentions, MentionsJoinedInPieceOrder)
{
    EXPECT_EQ(files("CAP16"), (QStringList{QStringLiteral("21.xml"), QStringLiteral("22.xml"), QStringLiteral("24.xml"),
                                           QStringLiteral("25.xml")}));
    const struct {
        int idid;
        QString mention;
    } cases[] = {
        {21, QString(120, QLatin1Char('a')) + QString(120, QLatin1Char('b')) + QString(35, QLatin1Char('c'))},
        {22, QStringLiteral("PRIMA LINIE A DOUA LINIE")},
        {24, QString()},
        {25, QStringLiteral("INCEPE CU BLANCURI")},
    };
    for (const auto& c : cases) {
        pugi::xml_document doc;
        const pugi::xml_node cap = chapter(doc, "CAP16", c.idid);
        EXPECT_STREQ(cap.name(), "capitol_16");
        EXPECT_STREQ(cap.attribute("denumire").value(), "Mentiuni speciale");
        EXPECT_EQ(cap.select_nodes("*").size(), 1u) << c.idid;
        EXPECT_EQ(text(cap, "mentiuni_speciale"), c.mention) << c.idid;
    }
}

TEST_F(SalesMentions, EveryFileIsWellFormedUtf8)
{
    REQUIRE_READER(xmllint, "xmllint");
    // Two files of chapter 14 and four of chapter 16.
    EXPECT_EQ(WellFormedFiles(xmllint, {QStringLiteral("CAP14"), QStringLiteral("CAP16")}), 6);
}

} // namespace
