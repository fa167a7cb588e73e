// The export's documents and text routines: identifiers, header, saved bytes, names and words.
#include "reports/nationalregister/exportrun.h"
#include "reports/nationalregister/rantext.h"

#include "common/startup_roles.h"
#include "common/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <set>

using testsupport::TempDir;

namespace {

// Checks how export documents get their identifiers, header and bytes, and that the several ways
// of writing one give the same file. The fixture offers a fresh data folder, a fixed clock and one
// TStatistica whose XML1 holds the current document. The usual path is InitDocumentIds,
// NewDocument, filling the body, then SaveXml, or one of the Queue calls followed by FinishWrites.
// The tests without the fixture cover the byte mending and the text routines.
class Document : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is new for each test, so the identifier counter kept in it starts afresh and
        // the first id ends in 1.
        roles.DataDir = dir.path();
        roles.Identity.County = 6;
        roles.Identity.Siruta = QStringLiteral("36000");
        roles.Clock = [] { return QDateTime(QDate(2019, 5, 15), QTime(12, 0, 0)); };
    }
    // Declared first so that it is destroyed last: the roles and the run that use the folder are
    // gone before it is.
    TempDir dir;
    testsupport::StartupRoles roles;
    // Built before SetUp fills the roles it refers to, so the county, code and clock must be read
    // later, when a method needs them.
    TStatistica s{roles, roles};
};

TEST_F(Document, IdentifierIsCountyUatDayAndCounterInGroups)
{
    s.InitDocumentIds();
    // The day is counted from 30 December 1899, which makes 15 May 2019 day 43600.
    EXPECT_EQ(s.DocDay, 43600);
    // The groups cut across the parts. Read without dashes and from the right: ten digits of
    // counter (0000000001), the day 43600, the code 36000, the county 6 + 1 as 07, then zeros up
    // to 32 digits.
    EXPECT_EQ(s.NewDocumentId(), QStringLiteral("00000000-0007-3600-0436-000000000001"));
    EXPECT_EQ(s.DocCounter, 1);

    // First county, six-digit code, ten-digit counter: still 32 digits in 8-4-4-4-12.
    roles.Identity.County = 0;
    // A six-digit code takes one of the leading zeros, so the length stays 32: nine zeros, 01,
    // 179132, 43600, 1999999999.
    roles.Identity.Siruta = QStringLiteral("179132");
    // NewDocumentId raises the counter before using it, so the id carries 1999999999.
    s.DocCounter = 1999999998;
    const QString id = s.NewDocumentId();
    EXPECT_EQ(id, QStringLiteral("00000000-0011-7913-2436-001999999999"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{8}-\\d{4}-\\d{4}-\\d{4}-\\d{12}$")).match(id).hasMatch()) << id.toStdString();

    // The set drops duplicates, so a size of 1000 proves that no id came twice, here with the
    // counter beyond two thousand million.
    std::set<QString> ids;
    for (int i = 0; i < 1000; ++i)
        ids.insert(s.NewDocumentId());
    EXPECT_EQ(ids.size(), 1000u);
}

// The counter is the data folder's, taken a block at a time: a second run of the same day, on
// this machine or another one sharing the folder, goes on after the first one's ids, also
// past the ids a run took ahead for its passes (more than one block).
TEST_F(Document, IdentifiersOfTwoRunsOfOneDayNeverMeet)
{
    std::set<QString> first;
    s.InitDocumentIds();
    // Takes the 6000 ids ahead, as a run does before its passes.
    s.ReserveDocumentIds(6000);
    for (int i = 0; i < 6000; ++i)
        first.insert(s.NewDocumentId());
    ASSERT_EQ(first.size(), 6000u);
    // The first run is still alive, so the second can't depend on it giving anything back; it
    // shares only the roles and their data folder.
    TStatistica again(roles, roles);
    again.InitDocumentIds();
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(first.count(again.NewDocumentId()), 0u) << i;
    EXPECT_GE(roles.CurrentId(QLatin1String(TStatistica::DocumentCounterKey)), 10001);
    // The counter has to be in the settings file of the data folder, as that is what another
    // machine sharing the folder reads.
    EXPECT_TRUE(testsupport::readFile(roles.DataSettingsFile()).contains(TStatistica::DocumentCounterKey));
}

TEST_F(Document, HeaderHoldsItsFourChildrenInOrder)
{
    s.InitDocumentIds();
    // NewDocument returns the BODY to fill, while the whole tree stays in s.XML1.
    pugi::xml_node body = s.NewDocument();
    EXPECT_STREQ(body.name(), "BODY");
    pugi::xml_node root = s.XML1.document_element();
    EXPECT_STREQ(root.name(), "DOCUMENT_RAN");
    std::vector<std::string> names;
    for (pugi::xml_node n : root.child("HEADER").children())
        names.push_back(n.name());
    // The names are compared as a list, so a change of order fails as well as a missing child.
    EXPECT_EQ(names, (std::vector<std::string>{"codXml", "dataExport", "indicativ", "sirutaUAT"}));
    EXPECT_STREQ(root.child("HEADER").child("codXml").attribute("value").value(), "00000000-0007-3600-0436-000000000001");
    EXPECT_STREQ(root.child("HEADER").child_value("dataExport"), "2019-05-15T12:00:00");
    EXPECT_STREQ(root.child("HEADER").child_value("indicativ"), "ADAUGA_SI_INLOCUIESTE");
    EXPECT_STREQ(root.child("HEADER").child_value("sirutaUAT"), "36000");
    // BODY comes straight after HEADER, with nothing between them.
    EXPECT_EQ(root.first_child().next_sibling(), body);
    // A second document is a fresh one.
    s.NewDocument();
    EXPECT_STREQ(s.XML1.document_element().child("HEADER").child("codXml").attribute("value").value(),
                 "00000000-0007-3600-0436-000000000002");
    // A second root would make three. The tree is replaced by the new document, so nodes taken
    // from the earlier one must not be used any more.
    EXPECT_EQ(std::distance(s.XML1.children().begin(), s.XML1.children().end()), 2);   // declaration, root
}

TEST_F(Document, SavedDocumentIsValidUtf8WithRomanianLetters)
{
    REQUIRE_READER(xmllint, "xmllint");
    REQUIRE_READER(iconv, "iconv");
    s.InitDocumentIds();
    pugi::xml_node household = TStatistica::AddElement(s.NewDocument(), "gospodarie");
    TStatistica::SetAttribute(household, "identificator", QStringLiteral("1234"));
    // No year is passed here, so the year element comes out with an empty an attribute, as checked
    // below.
    pugi::xml_node chapter = TStatistica::ChapterElement(s.YearElement(household), QStringLiteral("CAP2a"),
                                                         QStringLiteral("Terenuri aflate în folosinţă"));
    // Letters of both code pages, a mend source pair, markup characters and a stray control byte.
    TStatistica::SetText(TStatistica::AddElement(chapter, "nume"),
                         QStringLiteral("ă ş Ţ î â Ş ţ Ă | ª º Þ þ Ã ã | <&> \"x\"\x01"));
    const QString file = dir.file(QStringLiteral("1234.xml"));
    s.SaveXml(file);
    const QByteArray bytes = testsupport::readFile(file);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>")) << bytes.left(60).constData();
    // Saving turns ª º Þ þ Ã ã into Ş ş Ţ ţ Ă ă; the letters before the bar are already right and
    // must come through unchanged.
    EXPECT_TRUE(bytes.contains(QStringLiteral("ă ş Ţ î â Ş ţ Ă | Ş ş Ţ ţ Ă ă").toUtf8())) << bytes.constData();
    // The element's name is made from the chapter code: CAP2a gives capitol_2a.
    EXPECT_TRUE(bytes.contains("<capitol_2a codCapitol=\"CAP2a\""));
    EXPECT_TRUE(bytes.contains("<anRaportare an=\"\">") || bytes.contains("<anRaportare an=\"\""));
    EXPECT_TRUE(bytes.contains("\n    <HEADER>"));

    QByteArray out, err;
    // Converting from UTF-8 to UTF-8 changes nothing but fails on an invalid sequence, such as one
    // that a wrong mend would leave.
    EXPECT_EQ(testsupport::run(iconv, {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"),
                                       QStringLiteral("UTF-8"), file}, &out, &err), 0) << err.constData();
    // XML 1.0 allows the character \x01 neither raw nor as a reference, so this passes only if
    // saving has taken it out.
    EXPECT_EQ(testsupport::run(xmllint, {QStringLiteral("--noout"), file}, &out, &err), 0) << err.constData();
    // Saved again over the same name: replaced.
    s.NewDocument();
    s.SaveXml(file);
    // The second document has an empty body, so any trace of the household would mean the old
    // bytes were still there.
    EXPECT_FALSE(testsupport::readFile(file).contains("gospodarie"));
}

TEST_F(Document, SavingIntoAMissingFolderNamesTheFile)
{
    s.NewDocument();
    const QString file = dir.file(QStringLiteral("nu/exista/1.xml"));
    // Caught by hand because the message is examined; FAIL() covers the case where nothing is
    // thrown.
    try {
        s.SaveXml(file);
        FAIL() << "saved";
    } catch (const TStatistica::ExportError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("1.xml"))) << e.message().toStdString();
    }
}

// A document written element by element is byte for byte the one SaveXml writes of the whole
// tree (no declaration, letters mended), with no element or with several; one not finished is
// not left behind.
TEST_F(Document, StreamedDocumentIsTheWholeTreeSaved)
{
    // With 0 the root has no children and is written in its short form, which the streaming writer
    // has to match too.
    for (int count : {0, 1, 3}) {
        // Started from an empty tree and not through NewDocument, so there is no declaration and
        // no header, as in the streamed file.
        s.XML1.reset();
        pugi::xml_node root = TStatistica::AddElement(s.XML1, "membri");
        const QString streamed = dir.file(QStringLiteral("streamed%1.xml").arg(count));
        {
            // The block ends the writer's life before the file is read and compared.
            TStatistica::XmlFile file(streamed, "membri");
            // The same calls fill an element of the tree and one of the stream, so a difference in
            // the bytes can come only from the writing.
            for (int i = 0; i < count; ++i)
                for (pugi::xml_node parent : {TStatistica::AddElement(root, "membru"), file.Element("membru")}) {
                    TStatistica::AddText(parent, "nume", QStringLiteral("ª º Þ þ Ã ã ţ <&> %1").arg(i));
                    TStatistica::AddText(parent, "gol", QString());
                    TStatistica::SetAttribute(TStatistica::AddElement(parent, "rand"), "cod", QString::number(i));
                }
            // Marks the document as complete; without it the destructor removes the file, as the
            // case after the loop shows.
            file.Finish();
        }
        const QString whole = dir.file(QStringLiteral("whole%1.xml").arg(count));
        s.SaveXml(whole);
        EXPECT_EQ(testsupport::readFile(streamed), testsupport::readFile(whole)) << count;
    }
    const QString left = dir.file(QStringLiteral("left.xml"));
    {
        // Left without Finish() on purpose: the writer goes out of scope as it would when an
        // exception ends a run.
        TStatistica::XmlFile file(left, "membri");
        TStatistica::AddText(file.Element("membru"), "nume", QStringLiteral("x"));
    }
    EXPECT_FALSE(QFileInfo::exists(left));
    // The missing folder is noticed when the writer is created, before any element is built.
    EXPECT_THROW(TStatistica::XmlFile(dir.file(QStringLiteral("nu/exista/m.xml")), "membri"), TStatistica::ExportError);
}

// Documents handed to the writer threads are saved as SaveXml saves them, in any number; a
// save that fails ends the pass with its file named, once.
TEST_F(Document, QueuedDocumentsAreSavedAsSaveXmlSavesThem)
{
    s.InitDocumentIds();
    const auto fill = [this](int i) {
        pugi::xml_node household = TStatistica::AddElement(s.NewDocument(), "gospodarie");
        TStatistica::SetAttribute(household, "identificator", QString::number(i));
        TStatistica::SetText(TStatistica::AddElement(household, "nume"), QStringLiteral("ª º Þ þ Ã ã ţ %1").arg(i));
    };
    QList<QByteArray> expected;
    // Enough documents to have many waiting at once; fill() replaces the tree each time, so a
    // queued document must not depend on s.XML1 staying as it was.
    for (int i = 0; i < 300; ++i) {
        fill(i);
        // DocumentBytes gives the text before mending, so the expected copy is mended separately
        // below.
        expected << s.DocumentBytes();
        s.QueueXml(dir.file(QStringLiteral("%1.xml").arg(i)));
    }
    // The files may be read only after this call, which waits for the writers.
    s.FinishWrites();
    for (int i = 0; i < 300; ++i) {
        QByteArray mended = expected[i];
        TStatistica::MendBytes(mended);
        ASSERT_EQ(testsupport::readFile(dir.file(QStringLiteral("%1.xml").arg(i))), mended) << i;
    }

    fill(1);
    s.QueueXml(dir.file(QStringLiteral("nu/exista/1.xml")));
    try {
        // A writer's failure can't be thrown on its own thread to the caller, so it is kept and
        // comes out here and not at QueueXml.
        s.FinishWrites();
        FAIL() << "saved";
    } catch (const TStatistica::ExportError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Nu pot scrie fisierul "))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("1.xml"))) << e.message().toStdString();
    }
    // A document after the one that failed, in the same hand-over, is not written.
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("blocat.xml"))));
    // A folder already has this document's file name, so the save fails; document 4 is queued
    // after it in the same hand-over.
    fill(3);
    s.QueueXml(dir.file(QStringLiteral("blocat.xml")));
    fill(4);
    s.QueueXml(dir.file(QStringLiteral("dupa.xml")));
    EXPECT_THROW(s.FinishWrites(), TStatistica::ExportError);
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("dupa.xml"))));
    // Reported once: the next pass writes again.
    fill(2);
    // The error was cleared when it was thrown, so this pass succeeds with the same object.
    s.QueueXml(dir.file(QStringLiteral("2b.xml")));
    EXPECT_NO_THROW(s.FinishWrites());
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("2b.xml"))));
}

// A document a writer thread builds (QueueDocument) is the one the run's thread would have
// built and saved: same header, household and content, in any number and order of threads.
TEST_F(Document, DocumentsBuiltOnTheWriterThreadsAreTheOnesBuiltHere)
{
    // Captures nothing, so it can run on several threads at once; what it needs comes in as
    // arguments.
    const auto content = [](pugi::xml_node household, int i) {
        TStatistica::SetText(TStatistica::AddElement(TStatistica::YearElement(household, QStringLiteral("2017")), "nume"),
                             QStringLiteral("ª Þ ţ <&> %1").arg(i));
    };
    s.InitDocumentIds();
    QList<QByteArray> expected;
    // The first loop's ids are kept and given to the second build, since new ones would make the
    // headers differ.
    QStringList ids;
    for (int i = 0; i < 300; ++i) {
        pugi::xml_node household = TStatistica::AddElement(s.NewDocument(), "gospodarie");
        ids << QString::fromUtf8(s.XML1.document_element().child("HEADER").child("codXml").attribute("value").value());
        // Shifted by 5 so that the household numbers run from -5 to 294 and include negative ones
        // and zero.
        TStatistica::SetAttribute(household, "identificator", QString::number(i - 5));
        content(household, i);
        expected << s.DocumentBytes();
        TStatistica::MendBytes(expected.back());
    }
    for (int i = 0; i < 300; ++i) {
        const QString id = ids.at(i);
        // The function runs later on another thread, so content and i are captured by value; a
        // reference to the loop variable would have changed or gone by then.
        s.QueueDocument(dir.file(QStringLiteral("b%1.xml").arg(i)), id, s.Now(), i - 5,
                        [content, i](pugi::xml_node household) { content(household, i); });
    }
    s.FinishWrites();
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(testsupport::readFile(dir.file(QStringLiteral("b%1.xml").arg(i))), expected[i]) << i;
}

// A document written from a shape (QueueShaped) is its tree saved: each value escaped and
// mended as the tree writes it, in an attribute or as an element's text, the documents of two
// folders written at once. A value short is an error of the run, not a document cut short.
TEST_F(Document, ShapedDocumentsAreTheirTreesSaved)
{
    // One value goes into an attribute and the other into an element's text, which are escaped
    // differently: a quote or a line break matters only in the attribute.
    const auto content = [](pugi::xml_node household, const QString& value, const QString& text) {
        pugi::xml_node year = TStatistica::YearElement(household, QStringLiteral("2017"));
        TStatistica::AddValue(year, "valoare", value);
        TStatistica::AddText(year, "nume", text);
    };
    // The tree is built once with Slot in the two places that vary, and the documents then differ
    // only in what fills them. The shape is const and shared, so the threads only read it.
    const auto shape = std::make_shared<const TStatistica::DocumentShape>(s.UatCode(), [&](pugi::xml_node household) {
        content(household, TStatistica::DocumentShape::Slot, TStatistica::DocumentShape::Slot);
    });
    // Numbers, markup, both quotes, letters to mend, tab, line feed, a control byte, blanks and an
    // empty text. Each is tried in both places against the others, 9 x 9 = 81 documents.
    const QStringList values{QStringLiteral("0"),       QStringLiteral("-12.50"),     QStringLiteral("a & b"),
                             QStringLiteral("<x>"),     QStringLiteral("\"q\" 'a'"), QStringLiteral("ª Þ ţ ă"),
                             QStringLiteral("t\tn\nc\x01"), QStringLiteral("  "),        QString()};
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("A")) && QDir(dir.path()).mkpath(QStringLiteral("B")));
    s.InitDocumentIds();
    QList<QByteArray> expected;
    int n = 0;
    for (const QString& value : values)
        for (const QString& text : values) {
            pugi::xml_node household = TStatistica::AddElement(s.NewDocument(), "gospodarie");
            const QString id =
                QString::fromUtf8(s.XML1.document_element().child("HEADER").child("codXml").attribute("value").value());
            TStatistica::SetAttribute(household, "identificator", QString::number(n));
            content(household, value, text);
            expected << s.DocumentBytes();
            TStatistica::MendBytes(expected.back());
            // Odd documents go to A and even ones to B, so files of both folders are in the queue
            // together.
            s.QueueShaped(dir.file(QStringLiteral("%1/%2.xml").arg(n % 2 ? "A" : "B").arg(n)), id, s.Now(), n,
                          [shape, value, text](std::vector<QByteArray>& v) -> const TStatistica::DocumentShape& {
                              // The values must be pushed in the order of the slots in the shape:
                              // the attribute first, then the text.
                              v.push_back(value.toUtf8());
                              v.push_back(text.toUtf8());
                              // The lambda holds its own shared pointer, which keeps the shape
                              // alive for as long as the returned reference is used.
                              return *shape;
                          });
            ++n;
        }
    s.FinishWrites();
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(testsupport::readFile(dir.file(QStringLiteral("%1/%2.xml").arg(i % 2 ? "A" : "B").arg(i))), expected[i])
            << i;

    // One value for two slots. The error comes out of FinishWrites like a failed save, and no file
    // is left.
    s.QueueShaped(dir.file(QStringLiteral("A/short.xml")), QStringLiteral("1"), s.Now(), 1,
                  [shape](std::vector<QByteArray>& v) -> const TStatistica::DocumentShape& {
                      v.push_back("1");
                      return *shape;
                  });
    EXPECT_THROW(s.FinishWrites(), TStatistica::ExportError);
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("A/short.xml"))));
}

TEST(ExportBytes, MendLeavesTheLastTwoBytes)
{
    // The literals are split after \xAA and \xA3 because a hex escape runs on through any hex
    // digit, and the b that follows is one.
    const struct {
        // A pair is mended only when at least two bytes follow it: \xC3\x83 before "xy" is
        // changed, but \xC2\xAA at the very end is not, with or without a letter before it.
        QByteArray in, out;
    } cases[] = {
        {"a\xC2\xAA" "b\xC3\xA3>\n", "a\xC5\x9E" "b\xC4\x83>\n"},
        {"\xC2\xBA\xC3\x9E\xC3\xBE\xC3\x83xy", "\xC5\x9F\xC5\xA2\xC5\xA3\xC4\x82xy"},
        {"\xC2\xAA", "\xC2\xAA"},
        {"x\xC2\xAA", "x\xC2\xAA"},
        {"\xC3\xAE\xC3\xA2..", "\xC3\xAE\xC3\xA2.."},   // î â stay
    };
    for (const auto& c : cases) {
        // MendBytes changes its argument in place; each pair becomes another of two bytes, so the
        // length stays the same.
        QByteArray b = c.in;
        TStatistica::MendBytes(b);
        EXPECT_EQ(b, c.out) << c.in.toHex().constData();
    }
}

TEST(ExportText, WholeWords)
{
    // Letters standing alone, divided by dots or blanks, are read as one word, so "S.R.L." and "S
    // R L" are SRL. In "S AGRO" the S does not join the A of the next word. An empty word is found
    // in any text, and no real word in an empty one.
    const struct {
        const char* word;
        const char* text;
        bool found;
    } cases[] = {
        {"SRL", "AGRO S.R.L.", true}, {"SRL", "AGRO S R L", true}, {"SRL", "AGRO SRL", true},
        {"SRL", "AGRO FARM SRL", true}, {"SRL", "SRLX", false},    {"SRL", "XSRL", false},
        {"SA", "ASA", false},           {"SA", "SA", true},        {"SA", "FERMA S.A.", true},
        {"SA", "S AGRO", false},        {"II", "I.I. POPESCU", true}, {"srl", "agro s.r.l.", true},
        {"SRLX", "SRL", false},         {"", "ORICE", true},       {"SA", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rantext::ContainsWord(QString::fromUtf8(c.word), QString::fromUtf8(c.text)), c.found)
            << c.word << " in " << c.text;
}

TEST(ExportText, LegalForms)
{
    // Without a recognised form the answer is SRL, here for an empty name. The form may stand at
    // either end, and of two forms in one name SNC is taken before SA.
    const struct {
        const char* name;
        const char* form;
    } cases[] = {
        {"", "SRL"}, {"FERMA S.A.", "SA"}, {"AGRO SA SNC", "SNC"}, {"POPESCU ION P.F.A.", "PFA"},
        {"I.I. POPESCU", "II"}, {"AGRO FARM SRL", "SRL"}, {"SCA VIITORUL", "SCA"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rantext::LegalForm(QString::fromUtf8(c.name)), QString::fromUtf8(c.form)) << c.name;
}

TEST(ExportText, PersonNames)
{
    // A second word of one or two letters is the father's initial, cut to one letter and without
    // its dot: "IO" gives "I". A longer one belongs to the first names, so "ION VASILE" stays
    // whole, with the blanks between reduced to one.
    const struct {
        const char* name;
        const char *surname, *first, *initial;
    } cases[] = {
        {"POPESCU ION", "POPESCU", "ION", ""},       {"POPESCU I. ION", "POPESCU", "ION", "I"},
        {"POPESCU I ION", "POPESCU", "ION", "I"},    {"POPESCU IO ION", "POPESCU", "ION", "I"},
        {"  POPESCU   ION  VASILE ", "POPESCU", "ION VASILE", ""}, {"POPESCU", "POPESCU", "", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        // Filled beforehand to show that the parts a name lacks are emptied and not left as they
        // were.
        QString surname = QStringLiteral("x"), first = QStringLiteral("x"), initial = QStringLiteral("x");
        rantext::SplitPersonName(QString::fromUtf8(c.name), surname, first, initial);
        EXPECT_EQ(surname, QString::fromUtf8(c.surname)) << c.name;
        EXPECT_EQ(first, QString::fromUtf8(c.first)) << c.name;
        EXPECT_EQ(initial, QString::fromUtf8(c.initial)) << c.name;
    }
}

TEST(ExportText, NumbersAndCodes)
{
    // Text that is not wholly a number gives "0", as does one too large for 32 bits, such as
    // 99999999999. Leading zeros and blanks go, and the minus sign stays.
    const struct {
        const char* text;
        const char* number;
    } ints[] = {{"12", "12"}, {"012", "12"}, {"1A", "0"}, {"", "0"}, {" 54975", "54975"},
                {"-7", "-7"}, {"99999999999", "0"}, {"+", "0"}};
    for (const auto& c : ints)
        EXPECT_EQ(rantext::IntText(QString::fromUtf8(c.text)), QString::fromUtf8(c.number)) << c.text;
    // Without the leading zero, a code typed as 054975 and one typed as 54975 give the same key.
    EXPECT_EQ(rantext::SirutaKey(QStringLiteral("054975")), QStringLiteral("54975"));

    // No trailing zeros or point are written, so 7300 / 100.0 gives "73", and negative zero loses
    // its sign. Four decimals are kept, as areas in hectares need.
    const struct {
        double value;
        const char* text;
    } numbers[] = {{85.5, "85.5"}, {120, "120"}, {0.07, "0.07"}, {0, "0"}, {-0.0, "0"}, {(7300 % 10000) / 100.0, "73"},
                   {1234.5678, "1234.5678"}};
    for (const auto& c : numbers)
        EXPECT_EQ(rantext::NumberText(c.value), QString::fromUtf8(c.text)) << c.value;

    // A text of nothing but white space becomes a dot, so the result is not empty.
    EXPECT_EQ(rantext::TrimOrDot(QStringLiteral(" \t\r\n ")), QStringLiteral("."));
    EXPECT_EQ(rantext::TrimOrDot(QStringLiteral(" STR. MARE \r\n")), QStringLiteral("STR. MARE"));
}

} // namespace
