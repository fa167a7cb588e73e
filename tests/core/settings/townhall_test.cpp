// The town hall's identity as a plain value: loaded from and saved to the settings file, and
// read by documents without any window.
#include "core/settings.h"
#include "core/townhall.h"

#include "common/test_support.h"

#include <QSet>
#include <gtest/gtest.h>

using testsupport::TempDir;

namespace {

struct Data {
    TempDir dir;
    TForm1Settings s;
    Data() { s.DataDir = dir.path(); }
};

} // namespace

TEST(TownHall, CertificateTextFromTheSettingsFileWithNoWindow)
{
    Data d;
    TownHall t;
    t.County = TownHall::Counties().indexOf("CLUJ");
    t.Kind = 0;
    t.Commune = "APAHIDA";
    t.Siruta = "55696";
    t.FiscalCode = " 4288  1234 ";
    t.Mayor = "Ion Ștefănescu";
    t.Secretary = "\"Ana\"";
    t.Save(d.s);

    const TownHall read = TownHall::Load(d.s);
    EXPECT_EQ(read.CountyName(), "CLUJ");
    EXPECT_EQ(read.Siruta, "55696");
    EXPECT_EQ(read.FiscalCode, "4288 1234");  // blanks trimmed and collapsed as typed text is kept
    EXPECT_EQ(read.Secretary, "\"Ana\"");     // a quoted text survives the reader's unquoting
    EXPECT_EQ(read.KindName(), "COMUNA");
    EXPECT_EQ(read.Commune, "APAHIDA");
    EXPECT_EQ(read.Mayor, "Ion Ştefănescu");  // with the cedilla, as the tables and earlier builds hold it
}

TEST(TownHall, NothingStoredReadsAsTheFirstCountyAndCommune)
{
    // As the settings window always showed an empty settings file.
    Data d;
    const TownHall t = TownHall::Load(d.s);
    EXPECT_EQ(t.CountyName(), "ALBA");
    EXPECT_EQ(t.KindName(), "COMUNA");
    EXPECT_TRUE(t.Commune.isEmpty());
    // A value not loaded names no county.
    EXPECT_EQ(TownHall().CountyName(), "");
}

TEST(TownHall, OneCountyListInTwoOrders)
{
    const QStringList& byNumber = TownHall::Counties();
    const QStringList& byName = TownHall::CountiesByName();
    ASSERT_EQ(byNumber.size(), 42);
    EXPECT_EQ(QSet<QString>(byNumber.begin(), byNumber.end()), QSet<QString>(byName.begin(), byName.end()));
    // The numbers put BRASOV before BRAILA and VASLUI before VALCEA; the names do not.
    EXPECT_EQ(byNumber.indexOf("BRASOV"), 7);
    EXPECT_EQ(byNumber.indexOf("VASLUI"), 38);
    EXPECT_EQ(byName.indexOf("BRAILA"), 7);
    EXPECT_EQ(byName.indexOf("VALCEA"), 38);
    EXPECT_EQ(byName.last(), "MUNICIPIUL BUCURESTI");
}
