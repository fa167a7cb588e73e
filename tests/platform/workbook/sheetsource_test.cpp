// The sheet source reads a .xls, a .xlsx and a .csv of the same sheet identically.
#include "platform/workbook/sheetsource.h"

#include "common/sheet_writer.h"
#include "common/peak_memory.h"
#include "common/test_support.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <tuple>

using namespace wb;
using testsupport::TempDir;

namespace {

// Flattens the used range into one list, row after row, with indices that start at 1. The
// dimensions are not in the list: a 2 by 3 sheet and a 3 by 2 sheet with the same texts in order
// give equal lists, so a test that cares about the shape must check lastRow and lastCol too. A
// source whose lastRow is 0 gives an empty list.
QStringList grid(const SheetSource& s)
{
    QStringList cells;
    for (int r = 1; r <= s.lastRow(); ++r)
        for (int c = 1; c <= s.lastCol(); ++c) cells << s.text(r, c);
    return cells;
}

} // namespace

TEST(SheetSource, TheThreeKindsReadTheSameText)
{
    TempDir dir;
    // Row 1 sets the width of seven columns, and row 2 is empty but lies inside the used range, so
    // it still counts towards the three rows. Row 3 starts with an empty cell, so its number
    // 12345678901, too large for 32 bits, must come back in column 2.
    const testsupport::SheetRows rows = {
        {QString("Nume"), 5, 1.5, QDate(2019, 2, 1), QVariant(), QString("Ştefan; \"Ţ\""), 0.57},
        {},
        {QVariant(), 12345678901.0, 0.00001, -3, 0.1 + 0.2},
    };
    // Holds the grid of the first kind read, xls, and the later kinds are compared with it. The
    // grid has 3 x 7 = 21 entries, empty cells included, so isEmpty() is true on the first pass
    // alone.
    QStringList first;
    for (const QString ext : {"xls", "xlsx", "csv"}) {
        SCOPED_TRACE(ext.toStdString());
        const QString file = dir.file("foaie." + ext);
        testsupport::writeSheet(file, rows);
        SheetSource s;
        s.open(file);
        EXPECT_EQ(s.lastRow(), 3);
        EXPECT_EQ(s.lastCol(), 7);
        EXPECT_EQ(s.text(1, 2), "5");
        EXPECT_EQ(s.text(1, 3), "1.5");
        EXPECT_EQ(s.text(1, 4), "01.02.2019");
        EXPECT_EQ(s.text(1, 5), "");
        // The text holds both a semicolon and quotes, so in the csv it comes back whole only if
        // the field was quoted and its inner quotes doubled, then undone on reading.
        EXPECT_EQ(s.text(1, 6), "Ştefan; \"Ţ\"");
        EXPECT_EQ(s.text(3, 2), "12345678901");
        EXPECT_EQ(s.text(3, 3), "0.00001");
        // As a double, 0.1 + 0.2 is 0.30000000000000004. The text shows the rounded number, not
        // all the digits of the stored one.
        EXPECT_EQ(s.text(3, 5), "0.3");
        // A cell outside the used range reads as empty text; it is not an error.
        EXPECT_EQ(s.text(9, 9), "");
        if (first.isEmpty()) first = grid(s);
        else EXPECT_EQ(grid(s), first);
    }
}

// The reader of each kind gets the name in the encoding it takes, whatever the folder's letters.
TEST(SheetSource, EveryKindReadsFromAFolderNamedWithRomanianLetters)
{
    TempDir dir;
    const QString folder = dir.file(QStringLiteral("Mădălina/Şcoală"));
    // Both levels of the folder have to exist before writeSheet can put a file there. The
    // assertion ends the test at once, since each later check would fail for the same reason.
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString ext : {"xls", "xlsx", "csv"}) {
        SCOPED_TRACE(ext.toStdString());
        const QString file = folder + QStringLiteral("/foaie ţară.") + ext;
        testsupport::writeSheet(file, {{QStringLiteral("Ştefan"), 7}});
        SheetSource s;
        s.open(file);
        EXPECT_EQ(s.text(1, 1), QStringLiteral("Ştefan"));
        EXPECT_EQ(s.text(1, 2), "7");
    }
}

// Nothing tells open() which separator or encoding a file has, so both must come from the bytes.
// The first case separates with commas and quotes one of them, the second separates with tabs
// while a bare semicolon stays part of a field, and the last two use semicolons.
TEST(SheetSource, CsvSeparatorQuotesAndCodePage)
{
    // The bytes are a plain C string, which ends at its first zero byte, so a case here cannot
    // contain one. The encoding test further down keeps its bytes in a QByteArray for that reason.
    struct Case { const char* bytes; QStringList row1; QStringList row2; };
    // In the second case a quoted field runs over a line break, and "q""" reads as q followed by
    // one quote. In the third, 0xBA begins a field although no UTF-8 sequence can begin with that
    // byte, so the file can only be taken as Windows-1250.
    const Case cases[] = {
        {"a,\"b,c\",d\r\n1,2\r\n", {"a", "b,c", "d"}, {"1", "2"}},
        {"a\tb;c\td\n\"x\ny\"\t\"q\"\"\"\n", {"a", "b;c", "d"}, {"x\ny", "q\""}},
        {"nume;loc\n\xBA" "tefan;Bac\xE3u\n", {"nume", "loc"}, {"\u015Ftefan", "Bac\u0103u"}},   // Windows-1250
        {"\xEF\xBB\xBFnume;loc\n\xC8\x99;x;\n", {"nume", "loc"}, {"\u0219", "x"}},               // UTF-8 with BOM
    };
    TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        // The extension is in capitals, so the kind must be recognised whatever the case of its
        // letters. The counter gives each case its own file and also labels the failures.
        const QString file = dir.file(QString("t%1.CSV").arg(++n));
        testsupport::writeFile(file, c.bytes);
        SheetSource s;
        s.open(file);
        // The second case has three line ends but two rows, because the one inside quotes belongs
        // to its field. The test stops here on a mismatch, as the row comparisons below would mean
        // nothing.
        ASSERT_EQ(s.lastRow(), 2) << n;
        QStringList r1, r2;
        // As many columns are read as the case expects, so the empty field after the last
        // separator of the fourth case is not compared.
        for (int col = 1; col <= c.row1.size(); ++col) r1 << s.text(1, col);
        for (int col = 1; col <= c.row2.size(); ++col) r2 << s.text(2, col);
        EXPECT_EQ(r1, c.row1) << n;
        EXPECT_EQ(r2, c.row2) << n;
    }
}

// Empty lines and trailing empty fields do not count as used, as in a workbook; a quoted
// empty field is a field.
TEST(SheetSource, CsvUsedRangeSkipsTrailingEmptiesButKeepsEmptyLinesInside)
{
    TempDir dir;
    testsupport::writeFile(dir.file("t.csv"), "a;;\n\n\"\";\"\"\"\";\n;;c;;\r\n\n;;\n");
    SheetSource s;
    s.open(dir.file("t.csv"));
    EXPECT_EQ(s.lastRow(), 4);
    EXPECT_EQ(s.lastCol(), 3);
    // The fifth row lies past lastRow and is read on purpose: it must give empty texts like the
    // empty row 2 inside the range.
    const QStringList expected[] = {{"a", "", ""}, {"", "", ""}, {"", "\"", ""}, {"", "", "c"}, {"", "", ""}};
    for (int r = 1; r <= 5; ++r) {
        QStringList row;
        for (int col = 1; col <= 3; ++col) row << s.text(r, col);
        EXPECT_EQ(row, expected[r - 1]) << r;
    }
}

TEST(SheetSource, UnreadableFilesAreRefusedWithAMessage)
{
    TempDir dir;
    testsupport::writeFile(dir.file("rau.xls"), "nu este o foaie");
    testsupport::writeFile(dir.file("rau.txt"), "a;b");
    // Three different causes: text under a workbook's extension, an extension that is not one of
    // the kinds, and a file that was not created.
    for (const QString name : {"rau.xls", "rau.txt", "lipsa.csv"}) {
        SheetSource s;
        try {
            s.open(dir.file(name));
            // Reached only when open() returns normally. Without it, a file that was wrongly
            // accepted would skip the catch block and its checks unnoticed.
            ADD_FAILURE() << name.toStdString();
        } catch (const WorkbookError& e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
        // A failed open leaves the source closed and with no rows, so a caller that goes on after
        // the error finds no half-read sheet.
        EXPECT_FALSE(s.isOpen());
        EXPECT_EQ(s.lastRow(), 0);
    }
}

TEST(SheetSource, CsvInAnEncodingItCannotReadIsRefusedWithAMessage)
{
    TempDir dir;
    const QString text = QStringLiteral("nume;loc\n\u015Etefan;Bac\u0103u\n");
    QByteArray utf16 = QByteArray("\xFF\xFE", 2);
    // Appends the two bytes of each character in the machine's own order. They agree with the FF
    // FE mark put in front only where the low byte comes first; on a big-endian machine the mark
    // would contradict the text.
    for (QChar ch : text) utf16 += QByteArray(reinterpret_cast<const char*>(&ch), 2);   // little-endian here
    const QByteArray utf8 = text.toUtf8();
    struct Case {
        const char* what;
        QByteArray bytes;
        bool read;   // read, and its second row is Ştefan, Bacău; else refused
    };
    // Without its mark, the UTF-16 text consists of bytes below 0x80, many of them zero, which
    // formally passes as UTF-8, so a check of UTF-8 validity is not enough to refuse it. In the
    // third case 0xFF cannot occur in UTF-8, and the text does not fit Windows-1250 either: ă is
    // C4 83 in UTF-8, and Windows-1250 assigns no letter to 0x83.
    const Case cases[] = {
        {"UTF-16 with its mark", utf16, true},
        {"UTF-16 without its mark", utf16.mid(2), false},
        {"UTF-8 with one bad byte", utf8 + "\xFF;x\n", false},
        // Î then Ş form a UTF-8 sequence by chance; the other letters do not.
        {"Windows-1250", "nume;loc\n\xAAtefan;Bac\xE3u\n\xCE\xAAI;x\n", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString file = dir.file(QString("e%1.csv").arg(++n));
        testsupport::writeFile(file, c.bytes);
        SheetSource s;
        try {
            s.open(file);
            // Both outcomes test the flag: a normal return needs it true and the catch block needs
            // it false. A case therefore fails whichever way it goes wrong, and no ADD_FAILURE is
            // needed after open().
            EXPECT_TRUE(c.read) << c.what;
            EXPECT_EQ(s.text(2, 1), QStringLiteral("\u015Etefan")) << c.what;
            EXPECT_EQ(s.text(2, 2), QStringLiteral("Bac\u0103u")) << c.what;
        } catch (const WorkbookError& e) {
            EXPECT_FALSE(c.read) << c.what;
            EXPECT_TRUE(e.message().contains("nu este un text UTF-8 sau Windows-1250 valid")) << e.message().toStdString();
        }
    }
}

TEST(SheetSource, HostileWorkbooksAreRefusedWithAMessageInBoundedMemory)
{
    TempDir dir;
    // An ordinary workbook supplies every other part of the package, so the sheet part is the only
    // thing that can cause the refusal.
    testsupport::writeSheet(dir.file("model.xlsx"), {{QString("a"), 1}});
    // The model's sheet part replaced: by an inline string nested 200,000 deep (7 KB packed),
    // and by 128 MiB of blanks packed a thousand times (a 1 MB bomb of 1 GiB stops at the same
    // check; this one is quicker to make).
    const char* script = R"(
import sys, zipfile
model, nested, bomb = sys.argv[1:4]
def rewrite(target, write_sheet):
    with zipfile.ZipFile(model) as src, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as out:
        for info in src.infolist():
            if info.filename == "xl/worksheets/sheet1.xml":
                write_sheet(out, info.filename)
            else:
                out.writestr(info, src.read(info.filename))
def deep(out, name):
    n = 200000
    out.writestr(name, '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
                 '<row r="1"><c r="A1" t="inlineStr"><is>' + "<r>" * n + "</r>" * n + '</is></c></row>'
                 '</sheetData></worksheet>')
def blanks(out, name):
    with out.open(name, "w", force_zip64=True) as f:
        f.write(b'<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>')
        block = b" " * (1 << 20)
        for _ in range(128):
            f.write(block)
        f.write(b"</sheetData></worksheet>")
rewrite(nested, deep)
rewrite(bomb, blanks)
)";
    QByteArray err;
    // With -c, Python puts "-c" itself in sys.argv[0], so the three paths arrive as argv[1] to
    // argv[3], in the order the script unpacks them: model, nested, bomb.
    ASSERT_EQ(testsupport::run(testsupport::debianPython(),
                               {"-c", script, dir.file("model.xlsx"), dir.file("adanc.xlsx"), dir.file("bomba.xlsx")},
                               nullptr, &err),
              0)
        << err.constData();
    // These limits confirm that the files really are small on disk. A check of the file's size
    // alone would let both through, so the refusal has to come from what they unpack to.
    EXPECT_LT(QFileInfo(dir.file("adanc.xlsx")).size(), 16 * 1024);
    EXPECT_LT(QFileInfo(dir.file("bomba.xlsx")).size(), 1 << 20);
    for (const char* name : {"adanc.xlsx", "bomba.xlsx"}) {
        SheetSource s;
        try {
            s.open(dir.file(name));
            ADD_FAILURE() << name;
        } catch (const WorkbookError& e) {
            EXPECT_TRUE(e.message().contains("este prea mare sau prea complicat")) << e.message().toStdString();
        }
        EXPECT_FALSE(s.isOpen());
    }
    // Measured once, after both files. The 128 MiB of blanks held as UTF-16 text would take 256
    // MiB by themselves, so the limit of 200 fails if the sheet is ever unpacked whole into a
    // QString.
    EXPECT_LT(testsupport::peakMemoryMiB(), 200);
}

namespace {

// The model's sheet part replaced by `xml` ({D} stands for the model's date style), shared
// strings "comun" and "bogat" (in two runs) added; `damaged`: the part's packed data spoilt.
void writeSheetPart(const QString& model, const QString& target, const QString& xml, bool damaged = false)
{
    // The script takes the date style from cell B1 of the model, so the model must hold a date
    // there; without a match Python stops with an error. The shared strings are also entered in
    // the workbook's relationships and in the content types, which is how a reader finds that part
    // and knows its kind.
    TempDir dir;
    const QString part = dir.file("sheet.xml");
    testsupport::writeFile(part, xml.toUtf8());
    const char* script = R"py(
import re, sys, zipfile
model, target, part, damaged = sys.argv[1:5]
sst = ('<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="2" uniqueCount="2">'
       '<si><t>comun</t></si><si><r><t>bo</t></r><r><rPr><b/></rPr><t>gat</t></r></si></sst>')
with zipfile.ZipFile(model) as src:
    sheet = src.read("xl/worksheets/sheet1.xml").decode()
    style = re.search(r'<c r="B1"[^>]* s="(\d+)"', sheet).group(1)
    xml = open(part, encoding="utf-8").read().replace("{D}", style).encode()
    with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as out:
        for info in src.infolist():
            data = src.read(info.filename)
            if info.filename == "xl/worksheets/sheet1.xml":
                data = xml
            elif info.filename == "xl/_rels/workbook.xml.rels":
                data = data.replace(b"</Relationships>", b'<Relationship Type="http://schemas.openxmlformats.org/'
                                    b'officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml" '
                                    b'Id="rId9"/></Relationships>')
            elif info.filename == "[Content_Types].xml":
                data = data.replace(b"</Types>", b'<Override PartName="/xl/sharedStrings.xml" ContentType="application/'
                                    b'vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
            out.writestr(info.filename, data)
        out.writestr("xl/sharedStrings.xml", sst)
if damaged == "1":
    with zipfile.ZipFile(target) as z:
        info = z.getinfo("xl/worksheets/sheet1.xml")
    data = bytearray(open(target, "rb").read())
    at = info.header_offset + 30 + int.from_bytes(data[info.header_offset + 26:info.header_offset + 28], "little") \
         + int.from_bytes(data[info.header_offset + 28:info.header_offset + 30], "little")
    data[at:at + 16] = b"\xff" * 16   # a block of a kind deflate does not have
    open(target, "wb").write(bytes(data))
)py";
    QByteArray err;
    // To spoil the data, the script finds the entry's local header, skips its 30 fixed bytes plus
    // the name and extra field whose lengths stand at offsets 26 and 28, and overwrites 16 bytes.
    // The archive's directory stays intact, so the file still opens as a zip and fails only when
    // the sheet is unpacked. A failed assertion leaves this helper, not the calling test.
    ASSERT_EQ(testsupport::run(testsupport::debianPython(), {"-c", script, model, target, part, damaged ? "1" : "0"},
                               nullptr, &err),
              0)
        << err.constData();
}

// Every cell to one past the used range, row by row, as a reader of kind Sheet reads it, or
// its error.
template <class Sheet, class Text>
QStringList readGrid(const QString& file, Text text)
{
    // A good read gives the row count, the column count and then the cells, at least three entries
    // even for an empty sheet. A failed one gives the message alone, so the size of the list tells
    // the two apart.
    try {
        Sheet s;
        s.open(file);
        // Putting the dimensions first makes grids of different shapes differ even when their
        // texts run in the same order.
        QStringList cells{QString::number(s.lastRow()), QString::number(s.lastCol())};
        for (int r = 1; r <= s.lastRow() + 1; ++r)
            for (int c = 1; c <= s.lastCol() + 1; ++c) cells << text(s, r, c);
        return cells;
    } catch (const WorkbookError& e) {
        return {e.message()};
    }
}

QStringList workbookGrid(const QString& file)
{
    // The workbook returns typed values, so valueText turns them into the text that the sheet
    // source gives directly; only then can the two lists be compared.
    return readGrid<Workbook>(file, [](const Workbook& w, int r, int c) { return valueText(w.cell(r, c)); });
}

QStringList sourceGrid(const QString& file)
{
    return readGrid<SheetSource>(file, [](const SheetSource& s, int r, int c) { return s.text(r, c); });
}

} // namespace

// An .xlsx is read a row at a time from its package; what it reads, and the message it gives
// for a damaged sheet, are those of the workbook read whole.
TEST(SheetSource, XlsxReadForwardReadsAsTheWholeWorkbook)
{
    TempDir dir;
    const QString model = dir.file("model.xlsx");
    // The date in B1 is required: writeSheetPart reads its style number to fill in {D}.
    testsupport::writeSheet(model, {{QString("comun"), QDate(2019, 2, 1)}});
    const QString ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    // The row without a number follows row 5 and so becomes row 6, and its cells without names
    // take columns 1 and 2. F5 stands before E5 and sets the width of six columns. Serial 43497 is
    // 1 February 2019, and the .5 in D9 adds twelve hours. The text inside rPh is a reading aid
    // and must not join the cell's text.
    const QString plain =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet " + ns
        + "><dimension ref=\"A1:B1\"/><sheetData>\n"
          "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"{D}\"><v>43497</v></c><c r=\"C1\"><v>1.50</v></c>"
          "<c r=\"D1\" t=\"inlineStr\"><is><r><t>\u015Ete</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">fan &amp; \"co\" </t></r>"
          "<rPh><t>x</t></rPh></is></c></row>\n"
          "<row r=\"2\"><c r=\"B2\" s=\"1\"/><c r=\"C2\" t=\"inlineStr\"><is><t>a&lt;b&gt;</t></is></c></row>\n"
          "<row r=\"5\" spans=\"1:6\"><c r=\"A5\" t=\"str\"><f>A1</f><v>comun</v></c><c r=\"F5\" t=\"b\"><v>1</v></c>"
          "<c r=\"E5\"><v>0.1</v></c></row>\n"
          "<row><c t=\"inlineStr\"><is><t>fara numar</t></is></c><c><v>12345678901</v></c></row>\n"
          "<row r=\"8\"/>\n"
          "<row r=\"9\"><c r=\"C9\" t=\"e\"><v>#N/A</v></c><c r=\"D9\" s=\"{D}\"><v>43497.5</v></c><c r=\"E9\" t=\"s\"><v>1</v></c></row>\n"
          "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"A1:B1\"/></mergeCells></worksheet>";
    // Row tags appear here inside a comment, a CDATA section and a processing instruction, and an
    // attribute holds ">". A reader that merely searched for the tags would end row 2 early or
    // find a row 3 that does not exist.
    const QString prefixed =
        "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<!-- <row r=\"3\"><c><v>9</v></c></row> --><x:sheetData>"
        "<x:row r=\"2\" x:ht=\"a>b\"><x:c r=\"A2\" t=\"inlineStr\"><x:is><x:t><![CDATA[</x:row> <b>]]></x:t></x:is></x:c>"
        "<!-- </x:row> --><x:c r=\"B2\"><x:v>7</x:v></x:c></x:row><?pi </x:row> ?>"
        "<x:row r=\"4\"><x:c r=\"C4\" t=\"s\"><x:v>0</x:v></x:c></x:row></x:sheetData></x:worksheet>";
    const auto sheet = [&](const QString& rows) { return "<worksheet " + ns + "><sheetData>" + rows + "</sheetData></worksheet>"; };
    struct Case {
        const char* what;
        QString xml;
        bool spoilt;    // the packed data
        // Whether the read must end in the error message. It is separate from the flag above
        // because malformed XML counts as damage even when its packed data is intact.
        bool damaged;
    };
    // Rows out of order and a repeated column are not damage: both readers must accept them and
    // agree on the result. The first two cases are opened again below as f1.xlsx and f2.xlsx, so
    // new cases belong after them.
    const Case cases[] = {
        {"shared and inline strings, empty cells, gaps, numbers and dates", plain, false, false},
        {"prefixed names, markup in comments and CDATA", prefixed, false, false},
        {"rows out of order", sheet("<row r=\"3\"><c r=\"A3\"><v>3</v></c></row><row r=\"2\"><c r=\"B2\"><v>2</v></c></row>"), false, false},
        {"a column twice", sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"A1\"><v>2</v></c></row>"), false, false},
        {"a row not closed", sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c><row r=\"2\"><c r=\"A2\"><v>2</v></c></row>"), false, true},
        {"a cell not closed", sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></row>"), false, true},
        {"a bad cell name", sheet("<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>"), false, true},
        {"no sheet data", "<worksheet " + ns + "><cols/></worksheet>", false, true},
        {"cut short after the rows", "<worksheet " + ns + "><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", false, true},
        {"packed data spoilt", plain, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = dir.file(QString("f%1.xlsx").arg(++n));
        writeSheetPart(model, file, c.xml, c.spoilt);
        const QStringList streamed = sourceGrid(file);
        EXPECT_EQ(streamed.join('|').toStdString(), workbookGrid(file).join('|').toStdString());
        if (c.damaged) {
            // Must be fatal, because the next line takes the first element.
            ASSERT_EQ(streamed.size(), 1);
            EXPECT_EQ(streamed[0], QString("Fisierul \"f%1.xlsx\" nu este un registru de calcul .xlsx sau este deteriorat.").arg(n));
        } else {
            EXPECT_GT(streamed.size(), 1);
        }
    }

    SheetSource s;
    s.open(dir.file("f1.xlsx"));
    EXPECT_EQ(s.lastRow(), 9);
    EXPECT_EQ(s.lastCol(), 6);
    // Read upwards too: the rows read before come back.
    const std::vector<std::tuple<int, int, QString>> expected = {
        {9, 4, "01.02.2019 12:00:00"}, {1, 1, "comun"}, {1, 2, "01.02.2019"}, {1, 3, "1.5"},
        {1, 4, "\u015Etefan & \"co\" "}, {2, 2, ""}, {2, 3, "a<b>"}, {5, 1, "comun"}, {5, 5, "0.1"}, {5, 6, "TRUE"},
        {6, 1, "fara numar"}, {6, 2, "12345678901"}, {3, 1, ""}, {8, 1, ""}, {9, 3, "#N/A"}, {9, 5, "bogat"}, {2, 3, "a<b>"}};
    // The list starts at row 9, goes back to row 1 and ends with a cell already read, so rows that
    // were passed must be available again. Rows 3 and 8 are empty: the first is absent from the
    // XML, the second is there without cells.
    for (const auto& [r, col, text] : expected) EXPECT_EQ(s.text(r, col).toStdString(), text.toStdString()) << r << "," << col;
    SheetSource p;
    p.open(dir.file("f2.xlsx"));
    EXPECT_EQ(p.text(2, 1), "</x:row> <b>");
    EXPECT_EQ(p.text(2, 2), "7");
    EXPECT_EQ(p.text(3, 1), "");
    EXPECT_EQ(p.text(4, 3).toStdString(), "comun");
}

// A sheet of 200,000 rows is read without holding it.
TEST(SheetSource, XlsxOfManyRowsIsReadInBoundedMemory)
{
    TempDir dir;
    const QString file = dir.file("mare.xlsx");
    testsupport::writeSheet(dir.file("model.xlsx"), {{QString("a"), QDate(2019, 2, 1)}});
    const char* script = R"py(
import sys, zipfile
model, target = sys.argv[1:3]
with zipfile.ZipFile(model) as src, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as out:
    for info in src.infolist():
        if info.filename == "xl/worksheets/sheet1.xml":
            with out.open(info.filename, "w") as f:
                f.write(b'<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>')
                for r in range(1, 200001):
                    f.write(('<row r="%d"><c r="A%d" t="inlineStr"><is><t>R%d</t></is></c><c r="B%d" t="inlineStr"><is><t>popescu</t></is></c>'
                             '<c r="C%d" t="inlineStr"><is><t>1800101123456</t></is></c><c r="D%d"><v>%d</v></c><c r="E%d"><v>1.25</v></c></row>'
                             % (r, r, r, r, r, r, r, r)).encode())
                f.write(b"</sheetData></worksheet>")
        else:
            out.writestr(info, src.read(info.filename))
)py";
    QByteArray err;
    ASSERT_EQ(testsupport::run(testsupport::debianPython(), {"-c", script, dir.file("model.xlsx"), file}, nullptr, &err), 0)
        << err.constData();
    SheetSource s;
    s.open(file);
    // Fatal, because the loop below runs to lastRow and its sum has meaning only for the full
    // count.
    ASSERT_EQ(s.lastRow(), 200000);
    ASSERT_EQ(s.lastCol(), 5);
    qint64 sum = 0;
    // Column 4 of each row holds the row's own number, so the sum must be 200000 x 200001 / 2 =
    // 20,000,100,000. That is beyond 32 bits, hence qint64. A row lost, or a cell read as
    // something other than a number, which counts as 0, changes the sum.
    for (int r = 1; r <= s.lastRow(); ++r) sum += s.text(r, 4).toLongLong();
    EXPECT_EQ(sum, qint64(200000) * 200001 / 2);
    EXPECT_EQ(s.text(200000, 1), "R200000");
    EXPECT_EQ(s.text(200000, 5), "1.25");
    EXPECT_LT(testsupport::peakMemoryMiB(), 120);
}

// The rows read ahead on their own thread come out in order whatever the reader does: going
// back to the top, jumping over rows and gaps, closing or opening another file halfway.
TEST(SheetSource, XlsxRowsReadAheadComeOutInOrderWhateverTheReading)
{
    TempDir dir;
    std::vector<std::vector<QVariant>> rows;
    // Each seventh row is left empty to make gaps. Row 1500 is not one of them, since 7 x 214 =
    // 1498, so the used range still ends at 1500.
    for (int r = 1; r <= 1500; ++r)
        rows.push_back(r % 7 == 0 ? std::vector<QVariant>{} : std::vector<QVariant>{QString("R%1").arg(r), double(r)});
    testsupport::writeSheet(dir.file("randuri.xlsx"), rows);
    const auto expected = [](int r, int c) {
        return r % 7 == 0 || r > 1500 || c > 2 ? QString() : c == 1 ? QString("R%1").arg(r) : QString::number(r);
    };
    // Mixes steps forward, long jumps and returns to earlier rows. Rows 700, 1400 and 7 are empty
    // ones, and 1501 lies past the end; all of these must read as empty text.
    const std::vector<int> order{1, 2, 3, 700, 701, 1, 64, 65, 513, 514, 1499, 1500, 1501, 1400, 7, 8, 1500};
    // The same reads are repeated because the timing between the reader and the thread that reads
    // ahead differs from one round to the next.
    for (int round = 0; round < 20; ++round) {
        SheetSource s;
        s.open(dir.file("randuri.xlsx"));
        ASSERT_EQ(s.lastRow(), 1500);
        for (int r : order)
            for (int c = 1; c <= 3; ++c)
                ASSERT_EQ(s.text(r, c), expected(r, c)) << "row " << r << " col " << c;
        // Left while its rows are read ahead: closed, opened again, then given up whole.
        s.close();
        s.open(dir.file("randuri.xlsx"));
        EXPECT_EQ(s.text(2, 1), "R2");
        // Opened again without a close, while the previous reading may still be running. The
        // source is then destroyed at the end of the round with most of its rows unread.
        s.open(dir.file("randuri.xlsx"));
        EXPECT_EQ(s.text(3, 2), "3");
    }
}

TEST(SheetSource, NumbersReadAsASpreadsheetShowsThem)
{
    // The text keeps 15 significant digits and fills up with zeros, so 123456789012345678 becomes
    // 123456789012346000. Very large and very small numbers are written out without an exponent,
    // and negative zero loses its sign.
    const std::vector<std::pair<double, const char*>> cases{
        {5, "5"}, {-7, "-7"}, {0, "0"}, {-0.0, "0"}, {1.5, "1.5"}, {0.1 + 0.2, "0.3"}, {0.00001, "0.00001"},
        {999999999999999.0, "999999999999999"}, {-999999999999999.0, "-999999999999999"},
        {1e15, "1000000000000000"}, {123456789012345678.0, "123456789012346000"}, {2.5e-7, "0.00000025"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(numberText(value), QString(text)) << value;
}

// A file opened ahead reads as one opened in place; one changed, missing or damaged since is
// opened in place, its failure worded by the open.
TEST(SheetSource, AFileOpenedAheadReadsAsOneOpenedInPlace)
{
    TempDir dir;
    for (const char* ext : {"xlsx", "xls", "csv"}) {
        SCOPED_TRACE(ext);
        const QString a = dir.file(QString("a.%1").arg(ext)), b = dir.file(QString("b.%1").arg(ext));
        testsupport::writeSheet(a, {{QString("unu"), 1.0}, {QString("doi"), 2.5}});
        testsupport::writeSheet(b, {{QString("trei")}});
        SheetSource s;
        // openAhead is static and gets only the path; the open() of the same path on any source is
        // what follows it up.
        SheetSource::openAhead(a);
        s.open(a);
        EXPECT_EQ(grid(s), QStringList({"unu", "1", "doi", "2.5"}));

        // Another file opened meanwhile; then the one opened ahead changed before its open.
        SheetSource::openAhead(a);
        // What was opened ahead belongs to the other file, so this open must return the content of
        // b and not that of a.
        s.open(b);
        EXPECT_EQ(grid(s), QStringList({"trei"}));
        SheetSource::openAhead(b);
        testsupport::writeSheet(b, {{QString("patru"), 4.0}, {QString("cinci"), 5.0}, {QString("sase")}});
        s.open(b);
        // The new content has three rows where the old had one, so a stale reading would show at
        // once. The last row has a single cell, and the width of two columns adds the empty text
        // at the end.
        EXPECT_EQ(grid(s), QStringList({"patru", "4", "cinci", "5", "sase", ""}));
    }
    const QString missing = dir.file("lipsa.xlsx"), damaged = dir.file("stricat.xlsx");
    // Starts with the signature of a zip entry but continues as plain text, so a look at the first
    // four bytes is not enough to find the damage.
    testsupport::writeFile(damaged, QByteArray("PK\x03\x04 nu este o arhiva"));
    for (const QString& file : {missing, damaged}) {
        // The first open sets the reference message and the second must repeat it. If neither open
        // threw, both strings would be empty and equal, so the check that inPlace is not empty is
        // needed as well.
        QString inPlace, ahead;
        SheetSource s;
        try {
            s.open(file);
        } catch (const WorkbookError& e) {
            inPlace = e.message();
        }
        SheetSource::openAhead(file);
        try {
            s.open(file);
        } catch (const WorkbookError& e) {
            ahead = e.message();
        }
        EXPECT_FALSE(inPlace.isEmpty());
        EXPECT_EQ(ahead, inPlace);
        EXPECT_FALSE(s.isOpen());
    }
    // An empty path must be accepted quietly: an exception here would fail the test.
    SheetSource::openAhead({});
}
