// Chapter texts and parcel rows of a certificate on small fixture households.
#include "documents/certificates/chaptertexts.h"
#include "documents/certificates/certificatemodels.h"
#include "register/buildingdialog.h"
#include "core/rowtitles.h"
#include "core/templates/rtfreplace.h"
#include "common/startup_roles.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <utility>
#include <vector>

using certificates::ChapterTexts;

namespace {

// Checks the texts and marker values that certificate chapters produce from small households, then
// the parcel table of the APIA models. A test fills tables through Household, asks texts() for a
// ChapterTexts and calls its chapter methods. These return the chapter's text and also leave
// marker values in the household's shared rtf, where value() looks them up. The model tests go on
// to generate a document from those markers and read it back through LibreOffice. Chapter methods
// therefore have to run before Generate.
constexpr qint64 kId = 7;
constexpr int kYear = 2019;
// The two sides of the semester border: 30 June still reads the first semester's animal columns, 1
// July the second's.
const QDate kWinter(2019, 6, 30), kSummer(2019, 7, 1);

// A household in its own temporary directory, with tables, program roles and marker store. The
// database instance is shared by the whole process, so creating a second Household resets it for
// the first one too; tables are addressed by full path.
class Household {
public:
    Household()
    {
        host.ProgDir = dir.path();
        host.DataDir = dir.path() + QStringLiteral("/Data");
        host.TempDir = dir.path() + QStringLiteral("/Temp/TmpRA");
        QDir().mkpath(host.DataDir);
        QDir().mkpath(host.TempDir);
        // Reset before the tables are created, so that this household does not start on the state
        // of an earlier one.
        sql::Database::instance().reset();
        host.CreateTables();
        // A static hook, shared by all ChapterTexts; the dwelling markers of chapter 11 depend on
        // it.
        ChapterTexts::IsDwelling = &TAddCap11::IsDwelling;
    }
    // The body runs before the members are destroyed, so the database is reset while the directory
    // still exists.
    ~Household() { sql::Database::instance().reset(); }

    // One record of table Cap<code>; yearly tables get the household and the year.
    void put(const QString& code, std::vector<std::pair<QString, QVariant>> values, bool yearly = true)
    {
        // values is taken by copy, so the key columns can be put in front without touching the
        // caller's list. The order matters only in that names, marks and params are built in the
        // same loop and stay aligned.
        values.insert(values.begin(), {QStringLiteral("IDID"), kId});
        // Chapters 11, 12, 15A and 16 are stored with yearly = false and get the household key
        // alone.
        if (yearly)
            values.insert(values.begin() + 1, {QStringLiteral("ANUL"), kYear});
        QStringList names, marks;
        QVariantList params;
        for (const auto& [n, v] : values) {
            names << n;
            marks << QStringLiteral("?");
            params << v;
        }
        sql::Database::instance().exec(QStringLiteral("INSERT INTO ")
                                           + sql::quotedTable(host.DataDir + QStringLiteral("/Cap") + code + ".dbf")
                                           + " (" + names.join(',') + ") VALUES (" + marks.join(',') + ")",
                                       params);
    }
    void parcel(int i, qint64 in, qint64 ex, const QString& block = QStringLiteral("B1"), int categ = 1,
                const QString& tarla = QStringLiteral("T"))
    {
        // i serves as both row order and parcel number. The two areas are in square metres: 12345
        // is later shown as 1 ha 23,45 ari.
        put("2B", {{"RAND", i}, {"TARLA", tarla}, {"NRTARLA", "5"}, {"NRPARC", QString::number(i)},
                   {"CATEG", categ}, {"BLOCF", block}, {"SUPIN", in}, {"SUPEX", ex}});
    }
    ChapterTexts texts(QDate today = kWinter, const certificates::IncomeNorms& norms = {})
    {
        // Each call gives a fresh object, with its own YearlyIncome, over the same rtf. Markers
        // therefore outlive the object, and a second call adds to those already there.
        return ChapterTexts(rtf, host.DataDir, kId, kYear, 5, today, norms);
    }
    // The first value given for a marker, as text (the fixtures hold ASCII only).
    QString value(const QString& key) const
    {
        const int i = rtf.Keys.indexOf(TRTFReplace::RTFText(key));
        return i < 0 ? QStringLiteral("<none>") : QString::fromLatin1(rtf.Values[i]);
    }

    testsupport::TempDir dir;
    testsupport::StartupRoles host;
    TRTFReplace rtf;
};

} // namespace

TEST(ChapterTexts, AreaChaptersAndTheirCompanions)
{
    Household h;
    h.put("2A", {{"LOC14", 350}, {"INTRA14", 350}, {"INTRA18", 12500}, {"EXTRA18", 5000}});
    h.put("3", {{"S1", 12345}, {"S2", 2548}, {"S3", 750}});
    h.put("4A", {{"S11", 12345}});
    auto t = h.texts();
    // 350 square metres are 3,50 ari. Row 18 feeds just the summary marker below, where 12500
    // becomes 1,25 ha and 5000 becomes 0,50 ha.
    EXPECT_EQ(t.Cap2aText("2A"), "Constructii: 3,50 ari, din care: intravilan 350 mp si extravilan 0 mp; ");
    EXPECT_EQ(h.value("[CAP2AREZUMAT]"), "1,25 ha intravilan, din care 350 mp constructii, teren extravilan 0,50 ha.");
    // 12345 splits into 1 ha and 2345 square metres, or 23,45 ari. Below one hectare the hectare
    // part is left out, as with 2548. The text keeps two decimals (7,50), while the markers drop
    // the trailing zero (7,5).
    EXPECT_EQ(t.AreaChapterText("3"),
              "Suprafata agricola in proprietate: 1 ha 23,45 ari;Suprafata agricola primita: 25,48 ari;"
              "A) in arenda: 7,50 ari;");
    const std::pair<const char*, const char*> companions[] = {
        {"[CAP3CR1HA]", "1"}, {"[CAP3CR1ARI]", "23,45"}, {"[CAP3CR2ARI]", "25,48"}, {"[CAP3CR3ARI]", "7,5"},
        {"[CAP3CR4HA]", "0"}, {"[CAP3CR4ARI]", "0"}};
    for (const auto& [k, v] : companions)
        EXPECT_EQ(h.value(k), v) << k;
    t.AreaChapterText("4A");
    // Chapter 4A markers are hectares with four decimals, and a row with no value still gets
    // 0,0000.
    EXPECT_EQ(h.value("[CAP4AC11]"), "1,2345");
    EXPECT_EQ(h.value("[CAP4AC12]"), "0,0000");
}

TEST(ChapterTexts, HouseholdWithNothingGetsEachChaptersOwnText)
{
    Household h;
    auto t = h.texts();
    // The wordings differ in leading space and closing punctuation from chapter to chapter, so
    // they are compared exactly. Marker handling differs too: the 2A summary is not given at all,
    // while the first animal marker is given empty.
    EXPECT_EQ(t.Cap2aText("2A"), " - nu detine.");
    EXPECT_EQ(h.value("[CAP2AREZUMAT]"), "<none>");
    EXPECT_EQ(t.YearlyIncome, 0);
    EXPECT_EQ(t.Cap2bText(), " - nu detine.");
    for (const char* c : {"3", "4A", "4A1", "5C", "5D", "6"})
        EXPECT_EQ(t.AreaChapterText(c), " - nu detine.") << c;
    for (const char* c : {"4B1", "4B2", "4C"})
        EXPECT_EQ(t.SquareMetreChapterText(c), "- nu detine.") << c;
    EXPECT_EQ(t.Cap5aText("5A"), "- nu detine;");
    EXPECT_EQ(t.Cap5bText("5B"), "- nu detine;");
    EXPECT_EQ(t.AnimalChapterText("7"), "- nu detine;");
    EXPECT_EQ(h.value("[CAP7C1]"), "");
    EXPECT_EQ(t.AnimalChapterText("8"), "- nu detine;");
    EXPECT_EQ(t.Cap9Text("9"), "- nu detine;");
    EXPECT_EQ(t.Cap10aText("10A"), "- nu detine;");
    EXPECT_EQ(t.Cap10bText("10B"), "- nu utilizeaza;");
    EXPECT_EQ(t.Cap11Text(), "nu detine");
    EXPECT_EQ(t.Cap16Text(), "nu prezinta.");
}

TEST(ChapterTexts, TreesAnimalsBySemesterAndFertilisers)
{
    Household h;
    // Row 1 has bearing trees alone and row 2 has young ones as well, which shows that the second
    // part appears only when there is something to count.
    h.put("5A", {{"R1", 3}, {"R2", 3}, {"T2", 2}});
    // One value for each unit wording: 1 cap, 2 capete, 1 familie and 4 mil.buc. The 5 in the
    // second semester must not be picked up in June.
    h.put("7", {{"SEMI1", 1}, {"SEMI2", 2}, {"SEMI78", 1}, {"SEMI82", 4}, {"SEMII1", 5}});
    // Here the area is in ari, not square metres, so 150 reads 1 ha 50,00 ari. Quantities are in
    // grams: 10250 gives 10 Kg 250 gr.
    h.put("10A", {{"S1", 150}, {"C1", 10250}});
    h.put("10B", {{"TS1", 150}, {"AZC1", 2500}});
    auto t = h.texts(kWinter);
    const QString a5 = t.Cap5aText("5A");
    EXPECT_TRUE(a5.contains(": pomi pe rod: 3 buc.; ")) << a5.toStdString();
    EXPECT_TRUE(a5.endsWith(": pomi pe rod: 3 buc., pomi tineri: 2 buc.; ")) << a5.toStdString();
    const QString first = t.AnimalChapterText("7");
    for (const char* part : {": 1 cap; ", ": 2 capete; ", ": 1 familie; ", ": 4 mil.buc."})
        EXPECT_TRUE(first.contains(part)) << part << " in " << first.toStdString();
    EXPECT_EQ(h.value("[CAP7C1]"), "1");
    // 1 July: the second semester, whatever the working year.
    Household h2;
    h2.put("7", {{"SEMI1", 1}, {"SEMII1", 5}});
    auto t2 = h2.texts(QDate(2025, 7, 1));
    EXPECT_TRUE(t2.AnimalChapterText("7").endsWith(": 5 capete; "));
    EXPECT_EQ(h2.value("[CAP7C1]"), "5");
    // t is used again after h2 has reset the shared database, so its reads must still reach h's
    // own tables.
    const QString a10 = t.Cap10aText("10A");
    EXPECT_TRUE(a10.endsWith(": suprafata 1 ha 50,00 ari, cantitatea 10 Kg 250 gr.; ")) << a10.toStdString();
    const QString b10 = t.Cap10bText("10B");
    EXPECT_TRUE(b10.endsWith(": total suprafata 1 ha 50,00 ari din care: Azotoase: cantitate 2 Kg 500 gr.;"))
        << b10.toStdString();
}

TEST(ChapterTexts, YearlyIncomeFromLandAndAnimalNorms)
{
    Household h;
    // LOC1 repeats the sum of the two areas beside it and must not earn income a second time.
    h.put("2A", {{"LOC1", 30000}, {"INTRA1", 10000}, {"EXTRA1", 20000}, {"INTRA11", 5000}});
    h.put("7", {{"SEMII1", 2}, {"SEMII78", 3}});
    certificates::IncomeNorms n;
    n.TI[0] = 100;
    n.TE[0] = 10;
    n.TI[4] = 40;
    n.A[0] = 7;
    n.A[5] = 1000;
    // The summer date is needed because the animals below are stored in the second semester's
    // columns.
    auto t = h.texts(kSummer, n);
    t.Cap2aText("2A");
    // 1 ha at 100, 2 ha at 10 and 0,5 ha at 40 make 140. Row 11 takes the norm at index 4, so rows
    // and norm indexes do not run in parallel.
    EXPECT_DOUBLE_EQ(t.YearlyIncome, 1 * 100 + 2 * 10 + 0.5 * 40);
    t.AnimalChapterText("7");
    // Income adds up on the same object: 140 from the land, then 14 and 3000 for the animals, 3154
    // in all. A new ChapterTexts would start again from 0.
    EXPECT_DOUBLE_EQ(t.YearlyIncome, 140 + 2 * 7 + 3 * 1000);
}

TEST(ChapterTexts, BuildingsAndDwellings)
{
    Household h;
    h.put("11", {{"RAND", 1}, {"SUPRAF5", 20.5}, {"TIP5", "B"}}, false);
    h.put("11", {{"RAND", 2}, {"SUPRAF5", 30}, {"TIP5", "C"}, {"ANULT5", 1990}}, false);
    auto t = h.texts();
    // The year is mentioned only for the building that has one. An empty last part still leaves
    // its "; " behind.
    EXPECT_EQ(t.Cap11Text(),
              "Constructia 1: Tip B, cu suprafata construita desfasurata de 20,50 mp; ; "
              "Constructia 2: Tip C, cu suprafata construita desfasurata de 30,00 mp, din anul 1990; ; ");
    // Types B and C are not dwellings, so the markers are given the "nu detine" text instead of
    // staying unfilled.
    for (const char* m : {"[CASA1]", "[CASA1FaraAn]", "[CAP11DET]"})
        EXPECT_EQ(h.value(m), "nu detine") << m;

    Household d;
    // The type is stored with leading spaces and a full stop, and has to be recognised as a
    // dwelling in that form.
    d.put("11", {{"RAND", 1}, {"SUPRAF5", 85.25}, {"TIP5", "    A."}, {"ANULT5", 2001}, {"ADRESA", "Str. Mare 3"}},
          false);
    d.put("11", {{"RAND", 2}, {"SUPRAF4", 10}, {"TIP4", "    A."}}, false);   // another year's column
    // The returned text is dropped; the markers stay in d.rtf after the temporary object is gone.
    d.texts().Cap11Text();
    const QString c = "locuinta cu suprafata construita desfasurata de 85,25 mp, situata la adresa Str. Mare 3";
    EXPECT_EQ(d.value("[CASA1FaraAn]"), c);
    EXPECT_EQ(d.value("[CASA1]"), c + ", din anul 2001");
}

TEST(ChapterTexts, ListChaptersPaddedAndNotesJoined)
{
    Household h;
    for (int i = 1; i <= 3; ++i)
        h.put("12", {{"ID12", i}, {"AVIZNR", QString("A%1").arg(i)}, {"AVIZDATA", QDate(2019, 1, i)}}, false);
    h.put("15A", {{"ID15A", 1}, {"NUME", "Ion"}, {"SUPDATA", 1.5}, {"SUPPRIM", 0.25}, {"CATEG", 99}}, false);
    // Stored in reverse, so the joined note proves the order by RAND. Outer spaces go, double
    // quotes become single ones and "~" becomes a space.
    h.put("16", {{"RAND", 2}, {"OBS", "ter~en"}}, false);
    h.put("16", {{"RAND", 1}, {"OBS", "  Are \"un\" pe"}}, false);
    auto t = h.texts();
    t.AddCap12Rows();
    t.AddCap15aRows();
    t.AddCap15bRows();
    // Three cases are told apart: a field left empty in an existing record gives "", a row past
    // the last record gives "-", and a row past the padding is not given. Padding runs to row 50
    // for chapter 12 and to row 200 for 15A and 15B. The area 1,7500 is the sum of 1.5 and 0.25.
    const std::pair<const char*, const char*> cases[] = {
        {".AVN3.", "A3"}, {".AVD1.", "01.01.2019"}, {".ATD1.", ""}, {".CARN4.", "-"}, {".AVN50.", "-"},
        {".AVN51.", "<none>"}, {".15AN1.", "Ion"}, {".15AS1.", "1,7500"}, {".15AF1.", ""}, {".15AD1.", ""},
        {".15AP1.", " - "}, {".15AR2.", "-"}, {".15AN200.", "-"}, {".15BN1.", "-"}, {".15BB200.", "-"},
        {".15BR1.", "<none>"}};
    for (const auto& [k, v] : cases)
        EXPECT_EQ(h.value(k), v) << k;
    EXPECT_EQ(t.Cap16Text(), "Are 'un' pe ter en");
}

TEST(ChapterTexts, ParcelRowMarkers)
{
    Household h;
    // Block "0" and an empty block are different values: the first is shown as 0, the second stays
    // blank.
    h.parcel(1, 12345, 0, "0");
    h.parcel(2, 2500, 0, "", 42);
    h.parcel(3, 0, 5000);
    auto t = h.texts();
    const QByteArray text = t.Cap2bText();
    // Two breaks for three parcels: they separate the entries and do not follow the last one.
    EXPECT_EQ(text.count(" \\par "), 2);
    // The total covers both kinds of area: 12345 + 2500 + 5000 = 19845 square metres, or 1,98 ha.
    // Unused rows up to 50 get a space, so that their markers vanish from the document.
    const std::pair<const char*, const char*> cases[] = {
        {".H1.", "1"}, {".A1.", "23,45"}, {".B1.", "0"}, {".B2.", ""}, {".C2.", ""}, {".I1.", "12345"},
        {".E3.", "5000"}, {".TOTAL.", "1,98"}, {".H4.", " "}, {".E50.", " "}, {".H51.", "<none>"}};
    for (const auto& [k, v] : cases)
        EXPECT_EQ(h.value(k), v) << k;
    EXPECT_TRUE(h.value("[APIACAP2B]").startsWith(" BF   0\\tab 1,23 ha;"));
    EXPECT_TRUE(text.startsWith("Tarlaua T nr.5 Parcela nr.1Categoria: ")) << text.constData();
}

namespace {

// Fills the model, given a chapter 2b paragraph and the total, with the household's parcel
// markers; the document as LibreOffice reads it.
QString filledText(Household& h, const QString& model)
{
    QByteArray rtf = testsupport::readFile(model);
    // The model file is rewritten in place, so the placeholder has to be replaced before the
    // generator is pointed at it.
    rtf.replace("[NumeCap]", "[CAP2B] TOTAL .TOTAL.");
    testsupport::writeFile(model, rtf);
    h.rtf.RTFSursa = model;
    h.rtf.RTFDest = h.dir.file("out.rtf");
    // EXPECT rather than ASSERT throughout, since an ASSERT can't be used in a function that
    // returns a value.
    EXPECT_TRUE(h.rtf.WriteHeader());
    // One call does both jobs: Cap2bText files the parcel row markers in h.rtf while it builds the
    // paragraph passed to AddRTF.
    h.rtf.AddRTF("[CAP2B]", h.texts().Cap2bText());
    EXPECT_TRUE(h.rtf.Generate(1));
    EXPECT_TRUE(h.rtf.Finish());
    const QString soffice = testsupport::findReader("soffice");
    EXPECT_FALSE(soffice.isEmpty()) << "outside reader missing: soffice";
    QByteArray err;
    EXPECT_EQ(testsupport::libreOfficeConvert(soffice, h.rtf.RTFDest, "txt:Text (encoded):UTF8", h.dir.path(), &err),
              0)
        << err.constData();
    return QString::fromUtf8(testsupport::readFile(h.dir.file("out.txt")));
}

} // namespace

TEST(ApiaModel, CopyGrowsOneRowPerParcel)
{
    // The carried model has ten parcel rows. Ten therefore fits it as it is, eleven is the first
    // count that needs a longer copy, and sixty goes beyond the fifty rows padded for small
    // households.
    for (const int parcels : {10, 11, 60}) {
        Household h;
        const QString model = h.dir.file("APIA.rtf");
        ASSERT_TRUE(certificates::SaveCarriedModel("APIA", model));
        // Parcel 2 carries a piece of RTF syntax in its name; it must come out as plain text and
        // not as a paragraph break.
        for (int i = 1; i <= parcels; ++i)
            h.parcel(i, 10000 + i, 0, QString("BF%1").arg(i), 1, i == 2 ? "a\\par b" : "T");
        QString error;
        const QString file = certificates::PrepareApiaModel(model, h.host.DataDir, kId, kYear, h.host, &error);
        ASSERT_FALSE(file.isEmpty()) << error.toStdString();
        // With ten parcels the model's own path is returned and no copy is made.
        EXPECT_EQ(file == model, parcels == 10) << parcels;
        const QByteArray rtf = testsupport::readFile(file);
        EXPECT_EQ(rtf.contains(QString(".h%1.").arg(parcels).toLatin1()), true) << parcels;
        EXPECT_FALSE(rtf.contains(QString(".h%1.").arg(parcels + 1).toLatin1())) << parcels;
        if (parcels == 60) {
            const QRegularExpression irow(QStringLiteral("\\\\trowd \\\\irow(\\d+)"));
            QList<int> indexes;
            for (auto it = irow.globalMatch(QString::fromLatin1(rtf)); it.hasNext();)
                indexes << it.next().captured(1).toInt();
            // Parcel k sits in table row k + 1, so sixty parcels fill rows 2 to 61. A repeated or
            // skipped index would leave one of these missing.
            for (int k = 2; k <= 61; ++k)
                EXPECT_TRUE(indexes.contains(k)) << k;
            EXPECT_FALSE(indexes.contains(62));
            const QString text = filledText(h, file);
            // The areas add up to 601830 square metres, hence a total starting with 60 hectares.
            for (const char* shown : {"BF60", "BF11", "Tarlaua a\\par b nr.5", "TOTAL 60,"})
                EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown;
            EXPECT_FALSE(text.contains(".h")) << text.toStdString();
        }
    }
}

TEST(ApiaModel, FewParcelsLeaveBlankRows)
{
    Household h;
    const QString model = h.dir.file("APIA.rtf");
    ASSERT_TRUE(certificates::SaveCarriedModel("APIA", model));
    h.parcel(1, 15000, 0, "0");
    h.parcel(2, 2500, 0, "");
    h.parcel(3, 0, 0, "BF3");
    const QString text = filledText(h, model);
    // 15000 + 2500 + 0 = 17500 square metres, shown as 1,75.
    EXPECT_TRUE(text.contains("TOTAL 1,75")) << text.toStdString();
    EXPECT_FALSE(text.contains(".h4.")) << text.toStdString();
    EXPECT_FALSE(text.contains(".b10.")) << text.toStdString();
}

TEST(ApiaModel, EditedModelWithManyParcelsGivesAMessageAndNoDocument)
{
    Household h;
    const QString model = h.dir.file("ModAdev9.rtf");
    ASSERT_TRUE(certificates::SaveCarriedModel("APIA", model));
    QByteArray rtf = testsupport::readFile(model);
    // Renumbering one row is enough to make the table differ from the layout that can be extended.
    rtf.replace("\\trowd \\irow11", "\\trowd \\irow12");
    testsupport::writeFile(model, rtf);
    // Twelve parcels exceed the ten rows, so the copy is really attempted.
    for (int i = 1; i <= 12; ++i)
        h.parcel(i, 100, 0);
    QString error;
    EXPECT_EQ(certificates::PrepareApiaModel(model, h.host.DataDir, kId, kYear, h.host, &error), QString());
    EXPECT_TRUE(error.contains(model)) << error.toStdString();
    // The remedy named is one that brings the carried model back, not the generic model's.
    EXPECT_TRUE(error.contains(QStringLiteral("Sterge Modelul ales"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("refaceti matrita initiala"))) << error.toStdString();
    // A refused model must not leave a half-made copy behind.
    EXPECT_TRUE(QDir(h.host.TempDir).entryList(QDir::Files).isEmpty());
}

TEST(ApiaModel, NoFreeTemporaryNameGivesAMessageAndNoDocument)
{
    Household h;
    const QString model = h.dir.file("APIA.rtf");
    ASSERT_TRUE(certificates::SaveCarriedModel("APIA", model));
    for (int i = 1; i <= 11; ++i)
        h.parcel(i, 100, 0);
    // Otherwise the files created next could be cleared as leftovers and a name would be free
    // again.
    h.host.DeleteStaleTemp = false;
    // Takes every number from 0 to 9999; eleven parcels then force the search for a free name.
    for (int n = 0; n <= 9999; ++n)
        testsupport::writeFile(h.host.TempDir + QString("/ApiaTmp%1.rtf").arg(n), {});
    QString error;
    EXPECT_EQ(certificates::PrepareApiaModel(model, h.host.DataDir, kId, kYear, h.host, &error), QString());
    EXPECT_TRUE(error.contains(model)) << error.toStdString();
}

TEST(ApiaModel, ChapterThreeValuesBesideTheirOwnRowTitles)
{
    const QString soffice = testsupport::findReader("soffice");
    ASSERT_FALSE(soffice.isEmpty()) << "outside reader missing: soffice";
    for (const char* name : {"APIA", "APIAPJ"}) {
        Household h;
        // 20050 tests small remainders: 2 ha and 50 square metres, which is 0,5 ari. Row 9 has no
        // value and shows 0 in both columns.
        h.put("3", {{"S1", 12345}, {"S2", 20050}, {"S17", 32395}});
        const QString model = h.dir.file(QString::fromLatin1(name) + ".rtf");
        ASSERT_TRUE(certificates::SaveCarriedModel(name, model));
        h.rtf.RTFSursa = model;
        h.rtf.RTFDest = h.dir.file("out.rtf");
        ASSERT_TRUE(h.rtf.WriteHeader());
        // Run for its markers alone, after the header and before Generate, which fills them in.
        h.texts().AreaChapterText("3");
        ASSERT_TRUE(h.rtf.Generate(1));
        ASSERT_TRUE(h.rtf.Finish());
        QByteArray err;
        ASSERT_EQ(testsupport::libreOfficeConvert(soffice, h.rtf.RTFDest, "txt:Text (encoded):UTF8", h.dir.path(), &err), 0)
            << err.constData();
        QStringList lines;
        for (const QString& l : QString::fromUtf8(testsupport::readFile(h.dir.file("out.txt"))).split('\n'))
            lines << l.simplified();
        // Each table row reads as caption, code, hectares, ares; the caption is chapter III's own.
        const struct { int row; const char* ha; const char* ari; } cases[] = {
            {1, "1", "23,45"}, {2, "2", "0,5"}, {9, "0", "0"}, {17, "3", "23,95"}};
        for (const auto& c : cases) {
            // Two digits, so row 1 is looked up as "01" and can't be mistaken for a hectare cell
            // holding "1".
            const QString code = QStringLiteral("%1").arg(c.row, 2, 10, QLatin1Char('0'));
            const qsizetype at = lines.indexOf(code);
            // Rules out both a code that was not found (-1) and one on the first line, where no
            // caption could stand before it.
            ASSERT_GT(at, 0) << name << " row " << c.row;
            ASSERT_LT(at + 2, lines.size());
            // Titles are counted from 0 and rows from 1, hence the minus one.
            EXPECT_EQ(lines[at - 1], chapters::ChapterRowTitle(QStringLiteral("Cap3S"), c.row - 1).simplified())
                << name << " row " << c.row;
            EXPECT_EQ(lines[at + 1], QString::fromLatin1(c.ha)) << name << " row " << c.row;
            EXPECT_EQ(lines[at + 2], QString::fromLatin1(c.ari)) << name << " row " << c.row;
        }
    }
}
