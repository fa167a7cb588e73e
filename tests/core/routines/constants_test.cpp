// The constant lists of the register.
#include "core/constants.h"

#include <gtest/gtest.h>

// Checks the register's constant lists by their sizes and by sampled entries. TableNames and
// ChapterTitles are indexed from 0 and both hold TableCount entries, so an index serves for
// either. The code lists count from 1 instead, and the two tried on indexes outside their range
// give an empty text. An entry inserted or moved shifts those after it, which the samples further
// down a list reveal.
TEST(Constants, TableListInItsOrder)
{
    // Fatal, because the fixed positions below can be read only if the list is long enough.
    ASSERT_EQ(TableNames.size(), TableCount);
    EXPECT_EQ(TableCount, 32);
    EXPECT_EQ(TableNames.first(), "VOLUME");
    EXPECT_EQ(TableNames.at(2), "CAP1");
    EXPECT_EQ(TableNames.at(7), "CAP4A1");
    EXPECT_EQ(TableNames.at(21), "CAP11");
    EXPECT_EQ(TableNames.at(27), "CAP16");
    EXPECT_EQ(TableNames.at(28), "FISIERE");
    EXPECT_EQ(TableNames.last(), "ADEVERINTE");
    EXPECT_FALSE(TableNames.contains("SIRUTA"));
    for (const QString& n : TableNames)
        EXPECT_EQ(n, n.toUpper());
}

TEST(Constants, ChapterTitlesParallelToTables)
{
    ASSERT_EQ(ChapterTitles.size(), TableCount);
    EXPECT_EQ(ChapterTitles.at(0), "VOLUME");
    EXPECT_EQ(ChapterTitles.at(2),
              "Componenta gospodariei/exploatatiei agricole fara pesonalitate juridica");
    EXPECT_EQ(ChapterTitles.at(18),
              "Utilaje, instalatii pentru agricultura si silvicultura, mijloace de transport cu "
              "tract.animala si mecanica");
    EXPECT_EQ(ChapterTitles.at(25), "Inregistrari privind contractele de arenda");
    EXPECT_EQ(ChapterTitles.at(29), "AdevElib");
}

TEST(Constants, CodeListsIndexedFromOne)
{
    EXPECT_EQ(KinshipNames.count(), 5);
    EXPECT_EQ(KinshipNames[1], "cap de gospodarie");
    EXPECT_EQ(KinshipNames[5], "neinrudit");
    // Five entries take the codes 1 to 5, so 0 and 6 lie just outside and must give an empty text.
    EXPECT_EQ(KinshipNames[0], "");
    EXPECT_EQ(KinshipNames[6], "");

    EXPECT_EQ(LandCategoryNames.count(), 11);
    // Equal sizes let one code serve both lists: 11 is "Ape si balti" in full and "ape" in short.
    EXPECT_EQ(LandCategoryShortNames.count(), 11);
    EXPECT_EQ(LandCategoryNames[1], "Teren arabil");
    EXPECT_EQ(LandCategoryNames[5], "Livezi de pomi, pepiniere pomicole, arbusti fructiferi");
    EXPECT_EQ(LandCategoryNames[11], "Ape si balti");
    EXPECT_EQ(LandCategoryShortNames[10], "neproductiv");
    EXPECT_EQ(LandCategoryShortNames[11], "ape");
    // items() is the plain list, from 0: its first element is the entry of code 1.
    EXPECT_EQ(LandCategoryNames.items().first(), "Teren arabil");

    EXPECT_EQ(HoldingTypes.count(), 11);
    EXPECT_EQ(HoldingTypes[2], QString::fromUtf8("Persoana fizica autorizata/Întreprindere "
                                                 "individuala/Întreprindere familiala"));
    EXPECT_EQ(HoldingTypes[11], QString::fromUtf8("Alte tipuri (asociatie, fundatie, asezamânt "
                                                  "religios, scoala etc.)"));
    EXPECT_EQ(HoldingTypes[0], "");
}

TEST(Constants, LeaseColumnsAsOneText)
{
    // Compared as one string, so spacing counts too: a space follows the first three commas and no
    // others.
    EXPECT_EQ(LeaseColumns, "IDID, IDID2, ID15A, NUME,NRCON,DATACON,PER0,PER1,SUPDATA,SUPPRIM,"
                            "CATEG,BLOCF,TARLA,NRTARLA,NRPARC,REDEVENTA,MENTIUNI");
}
