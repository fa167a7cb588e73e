#include "documents/registerbook/pagefiller.h"
#include "common/docx_parts.h"
#include "common/test_support.h"
#include "core/constants.h"
#include "core/rowtitles.h"
#include "platform/sql/sql.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace registerpage;

namespace {
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
QString templatePath() { return QStringLiteral(SHARED_DATA_DIR "/RegisterPage.docx"); }
// The page with every slot its own number, "<n>".
QStringList numberedSlots()
{
    QStringList values;
    for (int i = 1; i <= kSlotCount; ++i)
        values << PageText(QStringLiteral("<%1>").arg(i));
    return values;
}
} // namespace

TEST(PageFiller, FillsSlotsByteExact)
{
    struct Case { const char* tpl; QStringList values; const char* expected; };
    const Case cases[] = {
        {"a#b\rc#\nd#\r\ne", {"1", "2", "3"}, "a1b\rc2\nd3\r\ne"},
        {"{#}{#}", {"x"}, "{x}{#}"},               // surplus slot stays
        {"{#}", {"x", "y", "z"}, "{x}"},           // surplus values dropped
    };
    for (const Case& c : cases)
        EXPECT_EQ(FillText(c.tpl, c.values), QByteArray(c.expected)) << c.tpl;
}

TEST(PageFiller, StepsEveryHundredSlots)
{
    int steps = 0;
    const QByteArray tpl(250, '#');
    FillText(tpl, QStringList(250, QStringLiteral("v")), [&] { ++steps; });
    EXPECT_EQ(steps, 2);
}

TEST(PageFiller, FillsOnlyTheBodyOfTheTemplatePackage)
{
    QTemporaryDir dir;
    const QString tpl = dir.filePath(QStringLiteral("t.docx"));
    ASSERT_TRUE(wb::writePackage(tpl, {{QStringLiteral("[Content_Types].xml"), "<T>#</T>"},
                                       {QStringLiteral("word/document.xml"), "<d>#|#</d>"}}));
    const QString out = dir.filePath(QStringLiteral("o.docx"));
    ASSERT_TRUE(FillSlots(readAll(tpl), {QStringLiteral("a"), QStringLiteral("b")}, out));
    std::vector<wb::PackagePart> parts = wb::readPackage(readAll(out), out);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].name, QStringLiteral("[Content_Types].xml"));
    EXPECT_EQ(parts[0].data, QByteArray("<T>#</T>"));
    EXPECT_EQ(parts[1].data, QByteArray("<d>a|b</d>"));
    // A template that is no package writes nothing.
    EXPECT_FALSE(FillSlots("<d>#</d>", {QStringLiteral("a")}, dir.filePath(QStringLiteral("x.docx"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.docx"))));
}

TEST(PageFiller, AreasAsHectaresAndAres)
{
    struct Case { double m2; const char* ha; const char* ares; };
    for (const Case& c : {Case{12345, "1", "23.45"}, Case{50, " ", "0.50"}, Case{20000, "2", " "},
                          Case{0, " ", " "}, Case{-12345, "-1", "-23.45"}})
        EXPECT_EQ(HectaresAres(c.m2), (QStringList{c.ha, c.ares})) << c.m2;
}

TEST(PageFiller, YearlyGridRunsRowByRowThenYearByYear)
{
    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("Cap10B.dbf"));
    sql::Database& db = sql::Database::instance();
    db.exec(QStringLiteral("CREATE TABLE %1 (IDID DECIMAL(10,0), ANUL DECIMAL(6,0), S1 DECIMAL(12,0), "
                           "S2 DECIMAL(12,0), C1 DECIMAL(12,0), C2 DECIMAL(12,0))").arg(sql::quotedTable(table)));
    const QString insert = QStringLiteral("INSERT INTO %1 (IDID, ANUL, S1, S2, C1, C2) VALUES (?, ?, ?, ?, ?, ?)")
                               .arg(sql::quotedTable(table));
    // Stored out of year order; another household's record is not read.
    db.exec(insert, {7, 2017, 15050, 0, 2500, 0});
    db.exec(insert, {7, 2015, 0, 0, 0, 1});
    db.exec(insert, {8, 2016, 9, 9, 9, 9});
    db.exec(insert, {7, 2016, 0, 1250, 0, 0});
    sql::Query sy;
    const QString b = QStringLiteral(" ");
    {
        QStringList values{QStringLiteral("before")};
        YearlyGrid(values, sy, table, QStringLiteral("7"), 2,
                   {{QStringLiteral("S"), CellRule::HectaresAres}, {QStringLiteral("C"), CellRule::Thousandths}});
        ASSERT_EQ(values.size(), 1 + 2 * 5 * 3);
        // Row 1: 2015, 2016, 2017 (1 ha 50.50 ari, 2.500), 2018, 2019 blank.
        EXPECT_EQ(values.mid(1, 15), (QStringList{b, b, b, b, b, b, "1", "50.50", "2.500", b, b, b, b, b, b}));
        // Row 2: 2015 quantity 0.001, 2016 12.50 ari.
        EXPECT_EQ(values.mid(16, 6), (QStringList{b, b, "0.001", b, "12.50", b}));
    }
    {
        // Two tables, 2015-2016 then 2017-2019, the records going on where the first stopped.
        QStringList values;
        YearlyGrid(values, sy, table, QStringLiteral("7"), 2,
                   {{QStringLiteral("S"), CellRule::Hundredths}, {QStringLiteral("C"), CellRule::Whole}}, {2, 3});
        ASSERT_EQ(values.size(), 20);
        EXPECT_EQ(values.mid(0, 4), (QStringList{b, b, b, b}));                   // row 1, 2015-2016
        EXPECT_EQ(values.mid(4, 4), (QStringList{b, "1", "12.50", b}));           // row 2, 2015-2016
        EXPECT_EQ(values.mid(8, 6), (QStringList{"150.50", "2500", b, b, b, b})); // row 1, 2017-2019
    }
    EXPECT_FALSE(sy.Active());
}

TEST(PageFiller, StoredTextsCannotActAsMarkup)
{
    const struct { const char* stored; const char* page; } cases[] = {
        {"a<b>&c\\d{}", "a&lt;b&gt;&amp;c\\d{}"},
        {"Ştefăneşti #1", "Ştefăneşti #1"},
        {"unu\r\ndoi\ntrei\tpatru",
         "unu</w:t><w:br/><w:t xml:space=\"preserve\">doi</w:t><w:br/><w:t xml:space=\"preserve\">trei"
         "</w:t><w:tab/><w:t xml:space=\"preserve\">patru"},
        {"a   b ", "a   b "},
        {"x\x01\x1fy", "xy"},   // no XML holds them: the page would not open
    };
    for (const auto& c : cases)
        EXPECT_EQ(PageText(QString::fromUtf8(c.stored)), QString::fromUtf8(c.page)) << c.stored;
    EXPECT_EQ(BoldPageText(QStringLiteral("ANUL <2017>")),
              QStringLiteral("</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">ANUL &lt;2017&gt;"
                             "</w:t></w:r><w:r><w:t xml:space=\"preserve\">"));
    // In a slot, every value leaves the body well formed.
    const QString slot = QStringLiteral("<w:p><w:r><w:t xml:space=\"preserve\">%1</w:t></w:r></w:p>");
    for (const QString& v : {PageText(QStringLiteral("a\tb\r\nc<&")), BoldPageText(QStringLiteral("x\ny"))}) {
        QXmlStreamReader x(QStringLiteral("<w:body xmlns:w=\"w\">") + slot.arg(v) + QStringLiteral("</w:body>"));
        while (!x.atEnd())
            x.readNext();
        EXPECT_FALSE(x.hasError()) << v.toStdString();
    }
}

namespace {
// The page's chapter headings in slot order, with the grid whose row titles the chapter prints.
struct Heading { const char* title; const char* grid; };
const Heading kHeadings[27] = {
    {"Date de identificare", nullptr}, {"Capitolul I:", nullptr},
    {"Capitolul II a)", "Cap2aS"},    {"Capitolul II b)", nullptr},
    {"Capitolul III:", "Cap3S"},      {"Capitolul IV a)", "Cap4aS"},
    {"Capitolul IV a1)", "Cap4A1S"},  {"Capitolul IV b1)", "Cap4b1S"},
    {"Capitolul IV b2)", "Cap4b2S"},  {"Capitolul IV c)", "Cap4cS"},
    {"Capitolul V a)", "Cap5aS"},     {"Capitolul V b)", "Cap5bS"},
    {"Capitolul V c)", "Cap5cS"},     {"Capitolul V d)", "Cap5dS"},
    {"Capitolul VI:", "Cap6S"},       {"Capitolul VII:", "Cap7S"},
    {"Capitolul VIII:", "Cap8S"},     {"Capitolul IX:", "Cap9S"},
    {"Capitolul X a)", "Cap10aS"},    {"Capitolul X b)", "Cap10bS"},
    {"Capitolul XI:", nullptr},       {"Capitolul XII:", nullptr},
    {"Capitolul XIII:", nullptr},     {"Capitolul XIV:", nullptr},
    {"Capitolul XV a)", nullptr},     {"Capitolul XV b)", nullptr},
    {"Capitolul XVI:", nullptr},
};
// First slot of each chapter, counted from 1, from the slot table.
std::vector<int> firstSlots()
{
    std::vector<int> first;
    int at = 1;
    for (const ChapterSlots& c : kChapters) {
        first.push_back(at);
        at += c.Count;
    }
    return first;
}
} // namespace

TEST(RegisterPageTemplate, RegeneratedByteForByteWithEverySlot)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("RA.docx"));
    QProcess p;
    p.start(testsupport::debianPython(),
            {QStringLiteral(TEST_SOURCE_DIR "/../tools/make_register_page_template.py"), out});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    EXPECT_EQ(readAll(out), readAll(templatePath()));
    // Every part well formed as xmllint reads it; the slots only in the body.
    REQUIRE_READER(xmllint, "xmllint");
    const std::vector<wb::PackagePart> parts = wb::readPackage(readAll(out), out);
    ASSERT_EQ(parts.size(), 5u);
    for (const wb::PackagePart& part : parts) {
        const QString file = dir.filePath(QStringLiteral("part.xml"));
        testsupport::writeFile(file, part.data);
        QByteArray err;
        EXPECT_EQ(testsupport::run(xmllint, {QStringLiteral("--noout"), file}, nullptr, &err), 0)
            << part.name.toStdString() << err.constData();
        if (part.name != QLatin1String("word/document.xml")) {
            EXPECT_FALSE(part.data.contains('#')) << part.name.toStdString();
        }
    }
    const QByteArray made = testsupport::docxBody(out);
    EXPECT_EQ(made.count('#'), kSlotCount);
    // Each the one text of its run, in a paragraph of its own.
    EXPECT_EQ(made.count("<w:p><w:pPr><w:pStyle w:val=\"S\"/></w:pPr><w:r><w:t xml:space=\"preserve\">#</w:t></w:r></w:p>"),
              kSlotCount);
    int total = 0;
    for (const ChapterSlots& c : kChapters)
        total += c.Count;
    EXPECT_EQ(total, kSlotCount);
    // Each chapter holds its count of slots, up to the next chapter's heading.
    std::vector<qsizetype> at;
    for (const Heading& h : kHeadings) {
        at.push_back(made.indexOf(QByteArray(h.title), at.empty() ? 0 : at.back()));
        ASSERT_GT(at.back(), 0) << h.title;
    }
    at.push_back(made.size());
    for (size_t i = 0; i < std::size(kChapters); ++i)
        EXPECT_EQ(made.mid(at[i], at[i + 1] - at[i]).count('#'), kChapters[i].Count) << kHeadings[i].title;
}

TEST(RegisterPageTemplate, HeadersRepeatOnEveryPageAndStayWithTheirRows)
{
    REQUIRE_READER(soffice, "soffice");
    REQUIRE_READER(pdftotext, "pdftotext");
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("POZ0.docx"));
    ASSERT_TRUE(FillSlots(readAll(templatePath()), numberedSlots(), page));
    // Each table starts with its header rows: 18 year tables, 8 lists; no row splits.
    const QByteArray xml = testsupport::docxBody(page);
    int headed = 0;
    for (const QByteArray& table : QByteArray(xml).replace("<w:tbl>", "\x01").split('\x01').mid(1))
        headed += table.mid(table.indexOf("</w:tblGrid>")).startsWith("</w:tblGrid>\r\n<w:tr><w:trPr><w:cantSplit/><w:tblHeader/>");
    EXPECT_EQ(headed, 18 + 8);
    EXPECT_EQ(xml.count("<w:tr>"), xml.count("<w:tr><w:trPr><w:cantSplit/>"));
    ASSERT_EQ(testsupport::libreOfficeConvert(soffice, page, QStringLiteral("pdf"), dir.path()), 0);
    // What the page's tables print above their rows; a page whose first slot continues a
    // chapter from the page before shows its chapter's header again, above that slot.
    const std::vector<int> first = firstSlots();
    const auto headerOf = [](size_t chapter) -> QString {
        switch (chapter) {
        case 0: return {};                                    // identification: no header rows
        case 3: return QStringLiteral("Denumirea");
        case 20: return QStringLiteral("Adresa");
        case 26: return {};                                   // one cell
        default: return chapter == 1 || chapter > 20 ? QStringLiteral("crt.") : QStringLiteral("Denumire");
        }
    };
    static const QRegularExpression slot(QStringLiteral("<(\\d+)>"));
    static const QRegularExpression lastLine(
        QStringLiteral("^(Capitolul|Anii|Date de|Nr\\.|crt\\.|Denumire|Cod|ha|2015|Adresa|Suprafata \\(ha\\))"));
    int pages = 0, continued = 0;
    for (int p = 1;; ++p) {
        QByteArray out;
        if (testsupport::run(pdftotext, {QStringLiteral("-f"), QString::number(p), QStringLiteral("-l"), QString::number(p),
                                         QStringLiteral("-layout"), dir.filePath(QStringLiteral("POZ0.pdf")), QStringLiteral("-")},
                             &out) != 0)
            break;
        const QString text = QString::fromUtf8(out);
        QStringList lines;
        for (const QString& l : text.split(QLatin1Char('\n')))
            if (!l.trimmed().isEmpty())
                lines << l.trimmed();
        ASSERT_LT(p, 80);
        if (lines.isEmpty())
            break;
        pages = p;
        // No page ends on a chapter heading or a header row: they go over with their first rows.
        EXPECT_FALSE(lastLine.match(lines.last()).hasMatch()) << "page " << p << " ends with: " << lines.last().toStdString();
        const QRegularExpressionMatch m = slot.match(text);
        if (!m.hasMatch())
            continue;
        const int firstSlot = m.captured(1).toInt();
        size_t chapter = 0;
        while (chapter + 1 < first.size() && first[chapter + 1] <= firstSlot)
            ++chapter;
        const QString above = text.left(m.capturedStart());
        if (firstSlot == first[chapter] || above.contains(QLatin1String("Capitolul")) || headerOf(chapter).isEmpty())
            continue;
        ++continued;
        EXPECT_TRUE(above.contains(headerOf(chapter)))
            << "page " << p << " continues chapter " << chapter << " without its header:\n" << above.toStdString();
    }
    EXPECT_GT(pages, 10);
    EXPECT_GT(continued, 5);   // tables do run over pages
}

TEST(RegisterPageTemplate, LibreOfficeReadsSlotsUnderTheirHeadingsAndRows)
{
    REQUIRE_READER(soffice, "soffice");
    QTemporaryDir dir;
    QStringList values = numberedSlots();
    values[2] = PageText(QString::fromUtf8("Ştefăneşti"));     // locality
    values[8] = PageText(QStringLiteral("a}b{c\\d<&"));          // street
    const QString page = dir.filePath(QStringLiteral("POZ0.docx"));
    ASSERT_TRUE(FillSlots(readAll(templatePath()), values, page));
    // Its body well formed as xmllint reads it.
    REQUIRE_READER(xmllint, "xmllint");
    const QString body = dir.filePath(QStringLiteral("document.xml"));
    testsupport::writeFile(body, testsupport::docxBody(page));
    QByteArray err;
    EXPECT_EQ(testsupport::run(xmllint, {QStringLiteral("--noout"), body}, nullptr, &err), 0) << err.constData();
    ASSERT_EQ(testsupport::libreOfficeConvert(soffice, page, QStringLiteral("txt:Text"), dir.path()), 0);
    QString text = QString::fromUtf8(readAll(dir.filePath(QStringLiteral("POZ0.txt"))));
    text.remove(QChar(0xFEFF));
    EXPECT_TRUE(text.contains(QStringLiteral("\na}b{c\\d<&\n")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("\nŞtefăneşti\n")));
    EXPECT_FALSE(text.contains(QLatin1Char('#')));

    // Every other slot reads back once, in slot order.
    const QStringList lines = text.split(QLatin1Char('\n'));
    std::vector<int> order;
    std::vector<int> lineOfSlot(kSlotCount + 1, -1);
    static const QRegularExpression token(QStringLiteral("^<(\\d+)>$"));
    for (int l = 0; l < lines.size(); ++l) {
        const QRegularExpressionMatch m = token.match(lines[l].trimmed());
        if (!m.hasMatch())
            continue;
        order.push_back(m.captured(1).toInt());
        lineOfSlot[size_t(order.back())] = l;
    }
    std::vector<int> expected;
    for (int i = 1; i <= kSlotCount; ++i)
        if (i != 3 && i != 9)
            expected.push_back(i);
    EXPECT_EQ(order, expected);

    // The legal entity's unique number and fiscal code (slots 52, 53) carry its own labels, in a
    // group of their own after the subunit's.
    EXPECT_EQ(lines[lineOfSlot[52] - 1].trimmed(), QStringLiteral("Numar unic de identificare al persoanei juridice"));
    EXPECT_EQ(lines[lineOfSlot[53] - 1].trimmed(), QStringLiteral("Cod fiscal al persoanei juridice"));
    int group = lineOfSlot[52];
    while (group > 0 && !lines[group].startsWith(QLatin1String("Persoana juridica")) &&
           !lines[group].startsWith(QLatin1String("Subunitatea")))
        --group;
    EXPECT_TRUE(lines[group].startsWith(QLatin1String("Persoana juridica"))) << lines[group].toStdString();

    // Each heading is followed by its chapter's first slot (163 under 2a, 7837 under 11, 8600
    // last); a yearly chapter's rows carry their title and code before their first slot.
    const std::vector<int> first = firstSlots();
    for (size_t i = 0; i < std::size(kHeadings); ++i) {
        const Heading& h = kHeadings[i];
        int l = 0;
        while (l < lines.size() && !lines[l].startsWith(QLatin1String(h.title)))
            ++l;
        ASSERT_LT(l, lines.size()) << h.title;
        // Each chapter under the legal title the household window shows (ChapterTitles follows
        // the table list: volumes, identification, then chapter 1 on).
        if (i > 0) {
            EXPECT_TRUE(lines[l].trimmed().endsWith(QStringLiteral(": ") + ChapterTitles[qsizetype(i) + 1]))
                << lines[l].toStdString();
        }
        int next = l + 1;
        while (next < lines.size() && !token.match(lines[next].trimmed()).hasMatch())
            ++next;
        ASSERT_LT(next, lines.size());
        EXPECT_EQ(lines[next].trimmed(), QStringLiteral("<%1>").arg(first[i])) << h.title;
        if (!h.grid)
            continue;
        const QStringList titles = chapters::ChapterRowTitles(QString::fromLatin1(h.grid));
        ASSERT_FALSE(titles.isEmpty()) << h.grid;
        // Chapter 10b prints 2015-2016 first: two years of eight cells a row.
        const int perRow = i == 19 ? 16 : kChapters[i].Count / int(titles.size());
        for (int r = 0; r < titles.size(); ++r) {
            const int at = lineOfSlot[size_t(first[i] + r * perRow)];
            ASSERT_GE(at, 2);
            EXPECT_EQ(lines[at - 1].trimmed(), QStringLiteral("%1").arg(r + 1, 2, 10, QLatin1Char('0')));
            // The reader may turn a run of blanks into other space characters.
            EXPECT_EQ(lines[at - 2].simplified(), titles[r].simplified()) << h.grid << " row " << r + 1;
        }
    }
}
