/*
 * Reads an .xlsx package into memory, edits its sheets through a model of rows and cells, and
 * writes a new package that takes unchanged entries from the opened one. A sheet is parsed on
 * first use: its rows and merged ranges move into the model and the rest stays in its XML
 * document. Edits mark the sheet dirty, and saving joins the two halves again. RowStream writes
 * copies of a row block straight to deflated XML that is slotted between the model's rows.
 * SheetRows walks the first sheet's text forward, one row at a time, using the same row and value
 * readers.
 */
#include "platform/workbook/workbook.h"

#include "platform/workbook/partdeflate.h"
#include "platform/workbook/textwidth.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <set>

namespace wb {

// The base class gets the message as UTF-8 for what(), while m_message keeps the QString
// unconverted.
WorkbookError::WorkbookError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

namespace {

// Day 0 of the 1900 date system. Counted from here serial 61 is 1 March 1900 and 45292 is 1
// January 2024, which agrees with spreadsheet serials from March 1900 on.
const QDate kEpoch(1899, 12, 30);
// Day 0 when the workbook's properties set date1904; the same serial then means a day 1462 days
// later than with kEpoch.
const QDate kEpoch1904(1904, 1, 1);
const char* const kSheetDataMark = "@@sheet-rows@@";
const char* const kMergesMark = "@@sheet-merges@@";
// Parts larger than this are deflated on every core (partdeflate.h).
constexpr size_t kParallelDeflate = size_t(1) << 20;
// Given to a cell that receives a date while its own style shows no date.
const char* const kDateFormatCode = "dd.mm.yyyy";

// ---------------------------------------------------------------- text helpers

const char* localName(const char* name)
{
    // The result points into name itself, so it lives no longer than the string passed in. Both
    // "x:row" and "row" give "row".
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

// Matches elements by local name, whatever namespace prefix the writing program chose; text,
// comments and declarations never match.
bool isNamed(const pugi::xml_node& n, const char* local)
{
    return n.type() == pugi::node_element && std::strcmp(localName(n.name()), local) == 0;
}

// Gives the first match, or an empty node. pugixml lets an empty node be asked for children and
// attributes and answers with nothing, which is why callers chain calls without testing.
pugi::xml_node childNamed(const pugi::xml_node& parent, const char* local)
{
    for (pugi::xml_node c : parent.children())
        if (isNamed(c, local)) return c;
    return {};
}

// Used on relationship types, which are long URIs that begin differently in the transitional and
// the strict form of the format; comparing the end accepts both.
bool endsWith(const std::string& s, const char* suffix)
{
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// A quote is escaped just for attribute values, since every attribute here is written between
// double quotes; in element text it can stand as it is.
void appendEscaped(std::string& out, const std::string& s, bool attribute)
{
    for (char ch : s) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"':
            if (attribute) out += "&quot;";
            else out += ch;
            break;
        default: out += ch;
        }
    }
}

// True when four hex digits start at i; false rather than reading past the end when fewer
// characters are left.
bool isHex4(const std::string& s, size_t i)
{
    if (i + 4 > s.size()) return false;
    // The cast matters: isxdigit is undefined for a negative char, which any byte of a multi-byte
    // UTF-8 character may be.
    for (size_t k = i; k < i + 4; ++k)
        if (!std::isxdigit(static_cast<unsigned char>(s[k]))) return false;
    return true;
}

// Cell text is stored with control characters as _xHHHH_ and a literal "_xHHHH_" escaped.
std::string decodeText(const std::string& s)
{
    // A text without the mark returns at once, unscanned by the loop below.
    if (s.find("_x") == std::string::npos) return s;
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        // An escape is seven characters, with the closing underscore at i + 6. It is consumed
        // whole and its result is not looked at again, so "_x005F_x000D_" gives the literal text
        // "_x000D_" and not a carriage return.
        if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && isHex4(s, i + 2) && s[i + 6] == '_') {
            unsigned code = std::stoul(s.substr(i + 2, 4), nullptr, 16);
            // A code of 80 hex or more takes several bytes in UTF-8, so it goes through QString
            // instead of being appended as one char.
            QString ch(QChar(static_cast<char16_t>(code)));
            out += ch.toUtf8().toStdString();
            i += 7;
        } else {
            out += s[i++];
        }
    }
    return out;
}

// The reverse of decodeText, used when an inline string is written, so that a text survives being
// saved and read back.
std::string encodeText(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char ch = static_cast<unsigned char>(s[i]);
        // Just the underscore is replaced, and the rest of the lookalike is copied by the next
        // turns of the loop: "_x000D_" becomes "_x005F_x000D_".
        if (ch == '_' && i + 6 < s.size() && s[i + 1] == 'x' && isHex4(s, i + 2) && s[i + 6] == '_') {
            out += "_x005F_";
        } else if (ch < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') {
            // Most control characters may not appear in XML 1.0 at all, so they are written as
            // escapes: character 1 becomes "_x0001_". Seven characters and the terminator fill the
            // buffer exactly.
            char buf[8];
            std::snprintf(buf, sizeof buf, "_x%04X_", ch);
            out += buf;
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out;
}

// to_chars gives the shortest text that reads back as the same double, and always with a point
// whatever the locale: 0.1 is "0.1".
std::string numberText(double v)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

// The whole string has to be a number, so "" and "12abc" return false; the latter still leaves 12
// in v, so v means nothing unless the result is true.
bool parseNumber(const std::string& s, double& v)
{
    const char* b = s.data();
    const char* e = b + s.size();
    while (b < e && *b == ' ') ++b;
    // from_chars skips no blanks and takes no plus sign, so both are stepped over by hand.
    if (b < e && *b == '+') ++b;
    auto res = std::from_chars(b, e, v);
    return res.ec == std::errc() && res.ptr == e;
}

// pugixml hands its output over in pieces, so each call appends to what is already there.
struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override
    {
        out.append(static_cast<const char*>(data), size);
    }
};

// Raw formatting adds no indentation or line breaks, so a kept element goes back into a cell
// without new white space in its text.
std::string nodeXml(const pugi::xml_node& n)
{
    StringWriter w;
    n.print(w, "", pugi::format_raw);
    return w.out;
}

// Prints the document with its declaration in UTF-8, whatever encoding the part was read in;
// parse() sees to it that a declaration exists.
std::string docXml(const pugi::xml_document& doc)
{
    StringWriter w;
    doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
    return w.out;
}

// Text of a string item (<si> or <is>): its <t> elements, phonetic runs left out.
void collectText(const pugi::xml_node& n, std::string& out)
{
    for (pugi::xml_node c : n.children()) {
        if (c.type() != pugi::node_element) continue;
        const char* ln = localName(c.name());
        // Runs are entered recursively and other children are passed over: a run with "ab"
        // followed by a phonetic run with "x" gives "ab". The depth limit checked in parse()
        // bounds the recursion.
        if (std::strcmp(ln, "t") == 0) out += c.child_value();
        else if (std::strcmp(ln, "r") == 0) collectText(c, out);
    }
}

// Number format ids that mean a date or time without a code being stored in the styles part. The
// codes of 27 to 36 and 50 to 58 depend on the locale, so builtinFormatCode has no entry for them.
bool builtinDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

// Looks for a date or time letter that is really part of the format. Quoted text, escaped
// characters and bracketed colours or locales are stepped over, so neither 0 "days" nor [Red]0
// counts as a date, although both contain a d.
bool codeIsDate(const std::string& code)
{
    std::string section = code;
    bool inQuote = false;
    for (size_t i = 0; i < code.size(); ++i) {
        char ch = code[i];
        if (ch == '"') { inQuote = !inQuote; continue; }
        if (inQuote) continue;
        // Each of these takes the next character as a literal, a width or a fill, so that
        // character is skipped along with it.
        if (ch == '\\' || ch == '_' || ch == '*') { ++i; continue; }
        // Sections for negative numbers, zero and text follow the semicolon; the first one
        // decides.
        if (ch == ';') break;
        if (ch == '[') {
            size_t e = code.find(']', i);
            if (e == std::string::npos) break;
            // For "[h]:mm" the bracket starts with a time letter and settles the matter;
            // "[$-409]d" has its bracket skipped and is recognised by the d after it.
            std::string inner = code.substr(i + 1, e - i - 1);
            if (!inner.empty() && std::strchr("hHmMsS", inner[0])) return true;  // elapsed time
            i = e;
            continue;
        }
        if (std::strchr("dDmMyYhHsS", ch)) return true;
    }
    return false;
}

// Codes of the ids that files use without spelling them out; an id not listed here is shown as
// General.
const char* builtinFormatCode(int id)
{
    switch (id) {
    case 0: return "General";
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# ?\?/??";
    case 14: return "mm-dd-yy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "m/d/yy h:mm";
    case 37: return "#,##0 ;(#,##0)";
    case 38: return "#,##0 ;[Red](#,##0)";
    case 39: return "#,##0.00;(#,##0.00)";
    case 40: return "#,##0.00;[Red](#,##0.00)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mmss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default: return "General";
    }
}

// Turns a relationship's target into a package entry name, relative to the folder of the part that
// holds the relationship: from "xl/workbook.xml" the target "worksheets/sheet1.xml" gives
// "xl/worksheets/sheet1.xml". A target with a leading slash counts from the package root, and the
// slash goes because entry names have none.
std::string resolveTarget(const std::string& sourcePart, const std::string& target)
{
    if (!target.empty() && target[0] == '/') return target.substr(1);
    std::string base;
    size_t slash = sourcePart.rfind('/');
    if (slash != std::string::npos) base = sourcePart.substr(0, slash + 1);
    std::string joined = base + target;
    std::vector<std::string> parts;
    size_t i = 0;
    // The last piece ends at joined.size(), after which i is one past it and the loop stops.
    while (i <= joined.size()) {
        size_t e = joined.find('/', i);
        if (e == std::string::npos) e = joined.size();
        std::string p = joined.substr(i, e - i);
        // A ".." beyond the package root is ignored, so the result never climbs out of the
        // package.
        if (p == "..") { if (!parts.empty()) parts.pop_back(); }
        else if (!p.empty() && p != ".") parts.push_back(p);
        i = e + 1;
    }
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and the empty name, which stands for the
// package itself, gives "_rels/.rels".
std::string relsPartFor(const std::string& part)
{
    size_t slash = part.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? part : part.substr(slash + 1);
    return dir + "_rels/" + name + ".rels";
}

// The message for anything that cannot be read as a workbook; it names the file without its
// folder.
QString damaged(const QString& file)
{
    return QStringLiteral("Fisierul \"%1\" nu este un registru de calcul .xlsx sau este deteriorat.")
        .arg(QFileInfo(file).fileName());
}

// Bounds on what a package may make us hold: a part's unpacked size, its packing ratio (a zip
// bomb packs a gigabyte into a megabyte; workbooks pack 5 to 30 times), the nesting of its XML
// (the text of a string item is gathered recursively) and the cells of one sheet.
constexpr zip_uint64_t kMaxPartSize = zip_uint64_t(256) << 20;
// Parts up to this size skip the ratio check, as a small and very repetitive part can pack tightly
// without costing much memory.
constexpr zip_uint64_t kRatioCheckedFrom = zip_uint64_t(4) << 20;
constexpr zip_uint64_t kMaxPackingRatio = 100;
constexpr int kMaxDepth = 256;
// Counted over a whole sheet by readRow, both when a sheet is loaded and when it is read forward.
constexpr size_t kMaxCells = 4000000;
// Attribute values keep their line breaks (prompts, titles).
constexpr unsigned kParseOptions = (pugi::parse_default & ~pugi::parse_wconv_attribute) | pugi::parse_declaration
                                 | pugi::parse_ws_pcdata_single;

// Tells a package that breaks one of the bounds above apart from one that is damaged.
QString tooLarge(const QString& file)
{
    return QStringLiteral("Fisierul \"%1\" este prea mare sau prea complicat pentru a fi citit.")
        .arg(QFileInfo(file).fileName());
}

// The deepest nesting of elements under doc, walked without recursion.
int nesting(const pugi::xml_document& doc)
{
    // Nodes directly under the document count as level 0 and text nodes count like elements, so an
    // element holding just another empty element gives 1.
    int depth = 0, deepest = 0;
    pugi::xml_node n = doc.first_child();
    while (n) {
        if (pugi::xml_node child = n.first_child()) {
            n = child;
            deepest = std::max(deepest, ++depth);
            continue;
        }
        // Climbs to the nearest ancestor that has a next sibling. From the last top-level node
        // this passes the document itself and reaches an empty node, which ends both loops.
        while (n && !n.next_sibling()) {
            n = n.parent();
            --depth;
        }
        if (n) n = n.next_sibling();
    }
    return deepest;
}

// ---------------------------------------------------------------- model

// What few cells carry besides a value: a rich inline string, an array formula's type and
// range, a shared formula while loading, other attributes and child elements, as they were.
struct CellRare {
    std::string isXml;    // a rich inline string, as it was
    std::string fType, fRef, fAttrs;  // array formulas keep their type and range
    std::string fSi;      // while loading: the shared formula this cell takes
    std::string attrs;    // other attributes, ready to write
    std::string extra;    // other child elements, as they were
};

// Held apart so that a plain cell stays small (a list of 100,000 rows has a million cells);
// copied whole with its cell.
class RarePart {
public:
    RarePart() = default;
    // A deep copy: changing the formula range of a copied row's cell must not reach the cell it
    // came from.
    RarePart(const RarePart& o) : m_p(o.m_p ? std::make_unique<CellRare>(*o.m_p) : nullptr) {}
    RarePart& operator=(const RarePart& o)
    {
        m_p = o.m_p ? std::make_unique<CellRare>(*o.m_p) : nullptr;
        return *this;
    }
    // Being noexcept, these let a vector of cells move its elements when it grows instead of
    // copying each one with its rare part.
    RarePart(RarePart&&) noexcept = default;
    RarePart& operator=(RarePart&&) noexcept = default;

    // Reading allocates nothing: a cell without rare parts answers with one shared empty object.
    // Use this for tests and edit() for changes.
    const CellRare& get() const
    {
        static const CellRare none;
        return m_p ? *m_p : none;
    }
    // Creates the rare part on first use, so calling it merely to look would give a plain cell the
    // very allocation this class avoids.
    CellRare& edit()
    {
        if (!m_p) m_p = std::make_unique<CellRare>();
        return *m_p;
    }

private:
    std::unique_ptr<CellRare> m_p;
};

// One cell as stored in the file. The type decides where the content is: "inlineStr" uses text (or
// the rich XML), "s" has a shared string's index in v, and an empty type has a number in v.
struct Cell {
    // Column counted from 1. The row number is kept in Row alone, so moving a row means changing
    // one number.
    int col = 0;
    int s = -1;           // style index, -1 when the cell names none
    bool hasF = false;
    std::string t;        // type attribute as stored
    std::string v;        // stored value
    std::string text;     // inline string text, when the rich form is empty
    std::string f;        // formula without '='
    RarePart rare;

    // After its formula changes, the stored result no longer holds, nor a type that only
    // described that result.
    void dropResult()
    {
        // Without a stored value the cell reads as empty until a spreadsheet program calculates
        // it; save() asks for that calculation.
        v.clear();
        if (t == "str" || t == "b" || t == "e") t.clear();
    }
};

// One row that exists in the file, which may have attributes and no cells. Cells are kept in
// column order, which cellPos relies on.
struct Row {
    int r = 0;
    // Attributes in file order, the height among them as "ht"; readRow leaves out "r" and "spans".
    std::vector<std::pair<std::string, std::string>> attrs;
    std::vector<Cell> cells;
};

// A sheet of the workbook. After loading, the content is split: rows and merges hold what edits
// change most, and doc keeps everything else with an emptied sheetData. sheetFrame brings the two
// together.
struct Sheet {
    QString name;
    std::string nameUtf8;
    // The package entry name, spelled as in the archive; empty when the relationship leads to no
    // entry.
    std::string part;
    // False for a chart sheet or a sheet whose part is missing: it stays in the list so that sheet
    // numbers hold, but it has no cells to read or write.
    bool worksheet = true;
    bool loaded = false;
    bool dirty = false;
    std::set<std::string> checkedFor;   // sheet names this unloaded sheet was searched for
    pugi::xml_document doc;
    // A handle into doc, not a copy; it is good for as long as doc keeps its nodes.
    pugi::xml_node sheetData;
    // The namespace prefix of the sheet's root with its colon, such as "x:", or empty. It goes
    // before every element name written for the sheet.
    std::string prefix;
    // In row order without the missing rows; rowPos searches it by halves.
    std::vector<Row> rows;
    std::vector<CellRange> merges;
    // Rows written by a RowStream, already as deflated XML, in row order; the model holds no
    // row among them.
    struct Segment {
        // Row and column numbers counted from 1; col1 stays 0 when no streamed row held a cell,
        // and sheetFrame then leaves the segment out of the sheet's extent.
        int first = 0, last = 0, col1 = 0, col2 = 0;
        DeflatedPart xml;
    };
    // In ascending order, since a stream is refused when its block starts at or above the last
    // streamed row.
    std::vector<Segment> segments;
    // Set while a RowStream holds a block taken out of rows; saving and structural changes are
    // refused for that time, because the model is incomplete.
    bool streaming = false;

    bool inSegment(int r) const
    {
        for (const Segment& g : segments)
            if (r >= g.first && r <= g.last) return true;
        return false;
    }
    // The last row that has already become XML. Structural changes are possible just below it.
    int streamedUpTo() const { return segments.empty() ? 0 : segments.back().last; }
};

// A shared formula's first cell, which gives the others their formula.
struct FormulaMaster {
    int row, col;
    std::string f;
};

// The face most templates name, its size when a font gives none, and a column's default width.
constexpr double kDefaultFontSize = 10;
constexpr double kDefaultColumnWidth = 8.43;
constexpr double kDefaultRowPoints = 12.8;   // a row of Arial 10 as LibreOffice prints it

// Raised when a cell, a structural change or a save would touch streamed rows or interrupt an open
// stream.
const char* const kStreamedRowsFixed = "Randurile scrise direct in foaia de calcul nu mai pot fi schimbate.";

void writeText(Cell& c, const QString& text)
{
    // Everything but the column and the style is reset, so a formula, a stored result or rich text
    // from before cannot linger beside the new content.
    int col = c.col, s = c.s;
    c = Cell{};
    c.col = col;
    c.s = s;
    // An empty text leaves a blank cell that keeps its style, borders included; the other setters
    // call it this way to clear a cell first.
    if (text.isEmpty()) return;
    // Written inline, so the shared strings part never has to change and indices held by other
    // cells stay right.
    c.t = "inlineStr";
    c.text = text.toStdString();
}

void writeNumber(Cell& c, double value)
{
    writeText(c, QString());
    // An empty type means a number. Infinity and NaN have no form in a cell, so they leave it
    // blank.
    if (std::isfinite(value)) c.v = numberText(value);
}

} // namespace

// Everything behind an open workbook: the package, the parsed parts and the sheets. SheetRows has
// one of its own, of which it uses the reading half.
struct Workbook::Impl {
    QString fileName;
    // The package file in memory. libzip reads straight from this buffer without a copy, so it may
    // neither change nor go while zip is open.
    QByteArray bytes;
    zip_t* zip = nullptr;
    // In archive order, so that an index here is also libzip's index; save() counts on this when
    // it copies entries.
    std::vector<std::string> entries;
    std::set<std::string> removed;

    // Entry names found through the relationships; empty when the package has no such part.
    std::string workbookPart, workbookRels, stylesPart, sstPart, calcChainPart;
    pugi::xml_document workbookDoc;
    bool workbookDirty = false;
    bool date1904 = false;

    bool stylesLoaded = false, stylesDirty = false;
    pugi::xml_document stylesDoc;
    // This and the next vectors run in parallel, indexed by a cell's style number, which is the
    // position of its xf in cellXfs. formatStyleFor has to extend all of them together.
    std::vector<int> xfNumFmt;
    std::vector<char> xfWraps;           // the style wraps its text
    std::vector<double> xfFontSize;      // in points
    std::vector<char> xfBold;            // the style's font is bold
    // Custom formats by id. They are looked up before the built-in ids, so a file may give a
    // built-in id its own code.
    std::map<int, std::string> numFmts;
    std::vector<signed char> dateStyle;   // -1 unknown, 0 no, 1 yes
    // Remembers the style made for a style and format code, so filling a column of dates adds one
    // style and not one per cell.
    std::map<std::pair<int, std::string>, int> formatStyleOf;

    bool sstLoaded = false;
    // Shared strings, already decoded, by index; read when the first cell asks for one.
    std::vector<std::string> sst;

    std::vector<std::unique_ptr<Sheet>> sheets;
    // Counted from 0 here, from 1 in the public functions.
    int active = 0;

    // Defined further down, where RowStream::State is complete, because it has to reach into an
    // open stream.
    ~Impl();

    void closeZip()
    {
        // Discarding never writes; the archive was opened for reading.
        if (zip) zip_discard(zip);
        zip = nullptr;
    }

    bool hasEntry(const std::string& name) const
    {
        return std::find(entries.begin(), entries.end(), name) != entries.end();
    }

    // Entry names of a package are matched without regard to case.
    std::string entryName(const std::string& name) const
    {
        for (const auto& e : entries)
            if (QString::fromStdString(e).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
                return e;
        return {};
    }

    // A part opened for reading, within the bounds above; size is its unpacked size.
    zip_file_t* openEntry(const std::string& name, zip_uint64_t& size) const
    {
        // The name must match an entry exactly; callers pass one that came from entryName.
        zip_int64_t idx = zip_name_locate(zip, name.c_str(), 0);
        if (idx < 0) throw WorkbookError(damaged(fileName));
        zip_stat_t st;
        zip_stat_init(&st);
        // The unpacked size has to be known, since callers size their buffer by it and treat less
        // data as damage.
        if (zip_stat_index(zip, idx, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            throw WorkbookError(damaged(fileName));
        // Both bounds are checked before anything is inflated. A part of 50 MB packed into 400 KB
        // is refused, as 52428800 / 100 = 524288 is more than 409600. Dividing the size avoids the
        // overflow that multiplying the packed size could bring.
        if (st.size > kMaxPartSize
            || (st.size > kRatioCheckedFrom
                && (!(st.valid & ZIP_STAT_COMP_SIZE) || st.size / kMaxPackingRatio > st.comp_size)))
            throw WorkbookError(tooLarge(fileName));
        // The caller owns the opened entry and closes it.
        zip_file_t* zf = zip_fopen_index(zip, idx, 0);
        if (!zf) throw WorkbookError(damaged(fileName));
        size = st.size;
        return zf;
    }

    // A whole part as a string. Fewer bytes than the directory promised means a damaged package,
    // never a shortened result.
    std::string read(const std::string& name) const
    {
        zip_uint64_t size = 0;
        zip_file_t* zf = openEntry(name, size);
        std::string data;
        data.resize(size);
        zip_int64_t got = size ? zip_fread(zf, data.data(), size) : 0;
        zip_fclose(zf);
        if (got < 0 || static_cast<zip_uint64_t>(got) != size) throw WorkbookError(damaged(fileName));
        return data;
    }

    void parse(pugi::xml_document& doc, const std::string& data) const
    {
        // pugixml works on its own copy of the data, so passing the temporary from read() is fine.
        auto res = doc.load_buffer(data.data(), data.size(), kParseOptions, pugi::encoding_auto);
        if (!res) throw WorkbookError(damaged(fileName));
        // Checked right after parsing, before anything recursive such as collectText runs over the
        // tree.
        if (nesting(doc) > kMaxDepth) throw WorkbookError(tooLarge(fileName));
        if (doc.first_child().type() != pugi::node_declaration) {
            // Written back with the declaration spreadsheet programs write.
            pugi::xml_node decl = doc.prepend_child(pugi::node_declaration);
            decl.append_attribute("version") = "1.0";
            decl.append_attribute("encoding") = "UTF-8";
            decl.append_attribute("standalone") = "yes";
        }
    }

    // Relationships of a part: id -> (type, resolved target).
    std::map<std::string, std::pair<std::string, std::string>> rels(const std::string& part) const
    {
        // A part without a relationships entry gives an empty map, which is normal and no error.
        // An empty part name asks for the relationships of the package itself.
        std::map<std::string, std::pair<std::string, std::string>> out;
        std::string relsName = entryName(relsPartFor(part));
        if (relsName.empty()) return out;
        pugi::xml_document doc;
        parse(doc, read(relsName));
        for (pugi::xml_node r : doc.document_element().children()) {
            if (!isNamed(r, "Relationship")) continue;
            // An external target is an address outside the package, not an entry name, so it must
            // not be resolved as one.
            if (std::string(r.attribute("TargetMode").value()) == "External") continue;
            out[r.attribute("Id").value()] = {r.attribute("Type").value(),
                                             resolveTarget(part, r.attribute("Target").value())};
        }
        return out;
    }

    void openFile(const QString& file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw WorkbookError(QStringLiteral("Nu pot deschide fisierul \"%1\".").arg(file));
        // The file is read whole and released at the end of this function, so save() may overwrite
        // it while unchanged entries still come from memory.
        bytes = f.readAll();
        fileName = file;
        zip_error_t err;
        zip_error_init(&err);
        // The 0 leaves ownership of the buffer with bytes; libzip neither copies nor frees it.
        zip_source_t* src = zip_source_buffer_create(bytes.constData(), bytes.size(), 0, &err);
        if (src) {
            zip = zip_open_from_source(src, ZIP_RDONLY, &err);
            // The archive takes over the source just when opening succeeds; otherwise it has to be
            // freed here.
            if (!zip) zip_source_free(src);
        }
        zip_error_fini(&err);
        if (!zip) throw WorkbookError(damaged(file));
        zip_int64_t n = zip_get_num_entries(zip, 0);
        for (zip_int64_t i = 0; i < n; ++i) {
            // Names are taken as raw bytes. An unreadable one is stored as an empty string instead
            // of being skipped, so that the following indices still agree with libzip's.
            const char* name = zip_get_name(zip, i, ZIP_FL_ENC_RAW);
            entries.push_back(name ? name : "");
        }

        // The usual place first; the package's own officeDocument relationship, if there is one,
        // then overrides it.
        workbookPart = entryName("xl/workbook.xml");
        for (const auto& [id, rel] : rels("")) {
            if (endsWith(rel.first, "/officeDocument")) workbookPart = entryName(rel.second);
        }
        if (workbookPart.empty()) throw WorkbookError(damaged(file));
        parse(workbookDoc, read(workbookPart));
        pugi::xml_node root = workbookDoc.document_element();
        pugi::xml_node pr = childNamed(root, "workbookPr");
        // A boolean in this format may be written either way, and wrapText in loadStyles is tested
        // alike.
        std::string d1904 = pr.attribute("date1904").value();
        date1904 = d1904 == "1" || d1904 == "true";

        auto wbRels = rels(workbookPart);
        workbookRels = entryName(relsPartFor(workbookPart));
        // Parts are found by relationship type, since their names are up to the program that wrote
        // the file.
        for (const auto& [id, rel] : wbRels) {
            if (endsWith(rel.first, "/styles")) stylesPart = entryName(rel.second);
            else if (endsWith(rel.first, "/sharedStrings")) sstPart = entryName(rel.second);
            else if (endsWith(rel.first, "/calcChain")) calcChainPart = entryName(rel.second);
        }
        for (pugi::xml_node s : childNamed(root, "sheets").children()) {
            if (!isNamed(s, "sheet")) continue;
            auto sh = std::make_unique<Sheet>();
            sh->nameUtf8 = s.attribute("name").value();
            sh->name = QString::fromStdString(sh->nameUtf8);
            std::string rid;
            // The relationship id is the attribute "id" with a prefix, usually "r:id"; requiring
            // the colon keeps a plain "id" from being taken for it.
            for (pugi::xml_attribute a : s.attributes())
                if (std::strcmp(localName(a.name()), "id") == 0 && std::strchr(a.name(), ':'))
                    rid = a.value();
            auto it = wbRels.find(rid);
            if (it != wbRels.end()) {
                sh->part = entryName(it->second.second);
                sh->worksheet = endsWith(it->second.first, "/worksheet");
            }
            // The sheet is still added below, so the numbering follows the workbook's tabs.
            if (sh->part.empty()) sh->worksheet = false;
            sheets.push_back(std::move(sh));
        }
        if (sheets.empty()) throw WorkbookError(damaged(file));
    }

    // ------------------------------------------------------------ styles and strings

    void loadStyles()
    {
        if (stylesLoaded) return;
        // Set before the work, so the vectors cannot be filled twice. Without a styles part they
        // stay empty and each style lookup falls back to its default.
        stylesLoaded = true;
        if (stylesPart.empty()) return;
        parse(stylesDoc, read(stylesPart));
        pugi::xml_node root = stylesDoc.document_element();
        // Must be read before any date test, which looks for a custom code first.
        for (pugi::xml_node n : childNamed(root, "numFmts").children())
            if (isNamed(n, "numFmt"))
                numFmts[n.attribute("numFmtId").as_int()] = n.attribute("formatCode").value();
        std::vector<double> fontSizes;
        std::vector<char> fontBold;
        for (pugi::xml_node f : childNamed(root, "fonts").children())
            if (isNamed(f, "font")) {
                const pugi::xml_node sz = childNamed(f, "sz");
                // Every font adds an entry to both vectors, even one without a size, because an xf
                // refers to fonts by position.
                fontSizes.push_back(sz ? sz.attribute("val").as_double(kDefaultFontSize) : kDefaultFontSize);
                const pugi::xml_node b = childNamed(f, "b");
                // A bare b element means bold and one with val="0" means not bold, hence the
                // default of true.
                fontBold.push_back(b && b.attribute("val").as_bool(true));
            }
        for (pugi::xml_node xf : childNamed(root, "cellXfs").children())
            if (isNamed(xf, "xf")) {
                // One entry per xf in document order, which makes the position equal to the cell's
                // style number.
                xfNumFmt.push_back(xf.attribute("numFmtId").as_int());
                const pugi::xml_node a = childNamed(xf, "alignment");
                const std::string wrap = a ? a.attribute("wrapText").value() : "";
                xfWraps.push_back(wrap == "1" || wrap == "true");
                const int font = xf.attribute("fontId").as_int();
                // A font id outside the list is answered with the default size and, in the next
                // line, with not bold.
                xfFontSize.push_back(font >= 0 && font < int(fontSizes.size()) ? fontSizes[size_t(font)] : kDefaultFontSize);
                xfBold.push_back(font >= 0 && font < int(fontBold.size()) && fontBold[size_t(font)]);
            }
        // Decided style by style when first asked, as scanning a code is wasted on styles no cell
        // uses.
        dateStyle.assign(xfNumFmt.size(), -1);
    }

    bool isDateStyle(int s)
    {
        loadStyles();
        // A cell without a style (-1) or with one beyond the list is no date; this also guards the
        // indexing below.
        if (s < 0 || s >= static_cast<int>(xfNumFmt.size())) return false;
        if (dateStyle[s] < 0) {
            int id = xfNumFmt[s];
            auto it = numFmts.find(id);
            // A custom code decides by its letters; an id without one falls back to the known date
            // ids.
            bool date = it != numFmts.end() ? codeIsDate(it->second) : builtinDateFormat(id);
            dateStyle[s] = date ? 1 : 0;
        }
        return dateStyle[s] == 1;
    }

    std::string formatCode(int s)
    {
        loadStyles();
        // A cell without a style shows its value in the General format.
        if (s < 0 || s >= static_cast<int>(xfNumFmt.size())) return "General";
        int id = xfNumFmt[s];
        auto it = numFmts.find(id);
        return it != numFmts.end() ? it->second : builtinFormatCode(id);
    }

    // The style to give a date written into a cell of style s.
    int dateStyleFor(int s)
    {
        // A cell whose format already shows dates keeps it; any other gets a copy of its style
        // with the default date code.
        if (isDateStyle(s)) return s;
        return formatStyleFor(s, kDateFormatCode);
    }

    // Style s with the number format code: a copy made once per style and code.
    int formatStyleFor(int s, const std::string& code)
    {
        // formatCode loads the styles as a side effect, so stylesDoc is filled from here on.
        // Asking for the code a style already has changes nothing.
        if (formatCode(s) == code) return s;
        auto known = formatStyleOf.find({s, code});
        if (known != formatStyleOf.end()) return known->second;
        pugi::xml_node root = stylesDoc.document_element();
        pugi::xml_node xfs = childNamed(root, "cellXfs");
        // Without a cellXfs list there is nowhere to add a style, so the cell keeps the one it
        // has.
        if (!root || !xfs) return s;
        // A format with the same code is reused before a new id is made.
        int fmtId = -1;
        for (const auto& [id, c] : numFmts)
            if (c == code) fmtId = id;
        if (fmtId < 0) {
            // Custom formats start at 164, as the ids below are reserved for built-in ones. With
            // 164 and 170 in use the new id is 171.
            fmtId = 164;
            for (const auto& [id, c] : numFmts) fmtId = std::max(fmtId, id + 1);
            pugi::xml_node fmts = childNamed(root, "numFmts");
            if (!fmts) {
                std::string p = root.name();
                size_t colon = p.find(':');
                p = colon == std::string::npos ? "" : p.substr(0, colon + 1);
                // numFmts must be the first child of the style sheet, so it is put in front; its
                // name takes the root's prefix.
                fmts = root.prepend_child((p + "numFmts").c_str());
            }
            std::string p = fmts.name();
            size_t colon = p.find(':');
            p = colon == std::string::npos ? "" : p.substr(0, colon + 1);
            pugi::xml_node nf = fmts.append_child((p + "numFmt").c_str());
            nf.append_attribute("numFmtId") = fmtId;
            nf.append_attribute("formatCode") = code.c_str();
            numFmts[fmtId] = code;
            // Counted afresh from the elements themselves, without relying on the stored count.
            int count = 0;
            for (pugi::xml_node c : fmts.children()) if (isNamed(c, "numFmt")) ++count;
            if (fmts.attribute("count")) fmts.attribute("count") = count;
            else fmts.append_attribute("count") = count;
        }
        pugi::xml_node source;
        int i = 0;
        pugi::xml_node first;
        for (pugi::xml_node xf : xfs.children()) {
            if (!isNamed(xf, "xf")) continue;
            if (!first) first = xf;
            // Counts xf elements alone, the way loadStyles did, so the element found is the one
            // style s stands for.
            if (i++ == s) source = xf;
        }
        // A cell without a style (-1) copies the first xf, the default style.
        if (!source) source = first;
        // If the list is empty a bare xf is made; cutting the 7 letters of "cellXfs" off the
        // element's name leaves just its prefix.
        pugi::xml_node copy = source ? xfs.append_copy(source)
                                     : xfs.append_child((std::string(xfs.name()).substr(0, std::string(xfs.name()).size() - 7) + "xf").c_str());
        if (copy.attribute("numFmtId")) copy.attribute("numFmtId") = fmtId;
        else copy.append_attribute("numFmtId") = fmtId;
        if (copy.attribute("applyNumberFormat")) copy.attribute("applyNumberFormat") = "1";
        else copy.append_attribute("applyNumberFormat") = "1";
        // The copy was appended last, so its style number is the count before this push. All
        // parallel vectors grow by one below to stay in step.
        int index = static_cast<int>(xfNumFmt.size());
        xfNumFmt.push_back(fmtId);
        xfWraps.push_back(s >= 0 && s < int(xfWraps.size()) ? xfWraps[size_t(s)] : 0);
        xfFontSize.push_back(s >= 0 && s < int(xfFontSize.size()) ? xfFontSize[size_t(s)] : kDefaultFontSize);
        xfBold.push_back(s >= 0 && s < int(xfBold.size()) ? xfBold[size_t(s)] : 0);
        // Left undecided; isDateStyle works it out from the new format id when asked.
        dateStyle.push_back(-1);
        if (xfs.attribute("count")) xfs.attribute("count") = index + 1;
        stylesDirty = true;
        // The key holds the original style, so the next cell of style s finds this copy without a
        // search.
        formatStyleOf[{s, code}] = index;
        return index;
    }

    // LibreOffice keeps the stored height of every row of a workbook it opens, so a row whose
    // wrapped texts (or lines of their own) need more room than one line would print them over
    // the rows below: such a row gets the height of its longest text, its lines reckoned from
    // the face's widths and the column's (textwidth.h). A row that needs one line keeps its
    // height: a row twice as tall as its text reads as two.
    static std::vector<double> columnWidths(const Sheet& sh)
    {
        std::vector<double> widths;
        pugi::xml_node root = sh.doc.document_element();
        double fallback = kDefaultColumnWidth;
        if (pugi::xml_node fmt = childNamed(root, "sheetFormatPr"))
            fallback = fmt.attribute("defaultColWidth").as_double(kDefaultColumnWidth);
        // Indexed by column number from 1, so slot 0 is never a column. Columns no col element
        // mentions keep the sheet's default width.
        widths.assign(MaxCols + 1, fallback);
        for (pugi::xml_node c : childNamed(root, "cols").children()) {
            if (!isNamed(c, "col") || !c.attribute("width")) continue;
            // The range is clamped to the sheet, as the file's numbers are used as indices right
            // after: min 2 and max 4 set columns 2, 3 and 4.
            const int lo = std::max(1, c.attribute("min").as_int()), hi = std::min(MaxCols, c.attribute("max").as_int());
            for (int k = lo; k <= hi; ++k) widths[size_t(k)] = c.attribute("width").as_double(fallback);
        }
        return widths;
    }

    // merged: the merged ranges that cover the row (a range's first cell takes its columns'
    // widths, its other cells are left out; a range over several rows is left to its author).
    // Points the wrapped text of cell c takes across `width` units, 0 when it does not wrap or
    // fits one line.
    double wrappedPoints(const Cell& c, double width)
    {
        // The callers load the styles first. Past this test c.s is a valid index for the size and
        // bold vectors too.
        if (c.s < 0 || c.s >= int(xfWraps.size()) || !xfWraps[size_t(c.s)]) return 0;
        // A number or a formula's result leaves text empty here, so it asks for no height.
        const std::string& text = c.t == "inlineStr" ? c.text
                                  : c.t == "s"       ? sharedString(std::atoi(c.v.c_str()))
                                                     : c.text;
        if (text.empty()) return 0;
        const double size = xfFontSize[size_t(c.s)];
        const int lines = wrappedLines(QString::fromStdString(text).trimmed(), width, size, xfBold[size_t(c.s)] != 0);
        // Each line takes 1.3 times the font size, plus 3 points for the row: three lines of size
        // 10 need 3 * 10 * 1.3 + 3 = 42 points.
        return lines > 1 ? lines * size * 1.3 + 3 : 0;
    }

    // In points; 0 when the row has no height of its own.
    static double storedHeight(const Row& row)
    {
        double have = 0;
        for (const auto& [n, v] : row.attrs)
            if (n == "ht") parseNumber(v, have);
        return have;
    }

    static void setHeight(Row& row, double points)
    {
        // Rounded up to whole points, so the last line is never cut: 29.4 becomes 30.
        const std::string ht = numberText(std::ceil(points));
        bool setHt = false, setCustom = false;
        for (auto& [n, v] : row.attrs) {
            if (n == "ht") { v = ht; setHt = true; }
            // Marks the height as set on purpose, so that a program does not fit the row by its
            // own rules.
            if (n == "customHeight") { v = "1"; setCustom = true; }
        }
        if (!setHt) row.attrs.emplace_back("ht", ht);
        if (!setCustom) row.attrs.emplace_back("customHeight", "1");
    }

    // merged: the merged ranges that cover the row (a range's first cell takes its columns'
    // widths, its other cells are left out; a range over several rows is fitted by
    // fitMergedHeight once all its rows are known).
    void fitRowHeight(Row& row, const std::vector<double>& widths, const std::vector<CellRange>& merged = {})
    {
        loadStyles();
        double need = 0;
        for (const Cell& c : row.cells) {
            // Starts from the cell's own column; for the first cell of a merged range the other
            // columns are added below.
            double width = widths[size_t(c.col)];
            bool inRange = false, tall = false;
            for (const CellRange& m : merged) {
                if (row.r < m.row1 || row.r > m.row2 || c.col < m.col1 || c.col > m.col2) continue;
                inRange = true;
                // True for a cell that is not the range's first, whose content is hidden, and for
                // any range over several rows, which fitMergedHeight handles.
                tall = m.row1 != m.row2 || c.col != m.col1 || row.r != m.row1;
                for (int k = m.col1 + 1; k <= m.col2; ++k) width += widths[size_t(k)];
                break;
            }
            if (inRange && tall) continue;
            need = std::max(need, wrappedPoints(c, width));
        }
        // A row is only ever made taller. Fitting it again gives the same height, so repeated
        // calls do no harm.
        if (need > storedHeight(row)) setHeight(row, need);
    }

    // A wrapped text merged over several rows (an address beside a block's rows) gets room in
    // the range's last row when the rows together are too short for its lines: the first rows
    // keep one line each and stay beside their own values. rows: the range's rows, in order.
    void fitMergedHeight(const CellRange& m, const std::vector<Row*>& rows, const std::vector<double>& widths)
    {
        // The text sits in the range's first cell, so without the first row there is nothing to
        // measure.
        if (m.row1 == m.row2 || rows.empty() || rows.front()->r != m.row1) return;
        loadStyles();
        const auto first = std::find_if(rows.front()->cells.begin(), rows.front()->cells.end(),
                                        [&m](const Cell& c) { return c.col == m.col1; });
        if (first == rows.front()->cells.end()) return;
        double width = 0;
        for (int k = m.col1; k <= m.col2; ++k) width += widths[size_t(k)];
        const double need = wrappedPoints(*first, width);
        double have = 0;
        for (const Row* r : rows) {
            const double h = storedHeight(*r);
            // A row without a stored height counts as one line of the default face.
            have += h > 0 ? h : kDefaultRowPoints;
        }
        if (need > have) {
            Row& last = *rows.back();
            const double h = storedHeight(last);
            // The last row gets its own height plus what is missing. Text of 4 lines at size 10
            // needs 55 points; three plain rows have 38.4, so the last becomes 12.8 + 16.6 = 29.4,
            // stored as 30.
            setHeight(last, (h > 0 ? h : kDefaultRowPoints) + need - have);
        }
    }

    void fitRowHeights(Sheet& sh)
    {
        const std::vector<double> widths = columnWidths(sh);
        // Ranges listed under each row they cover, so a row is tested against its own ranges and
        // not against the whole sheet's.
        std::map<int, std::vector<CellRange>> mergedAt;
        for (const CellRange& m : sh.merges)
            for (int r = m.row1; r <= m.row2; ++r) mergedAt[r].push_back(m);
        static const std::vector<CellRange> none;
        // Pointers into sh.rows; they hold because no row is added or removed before this function
        // ends.
        std::map<int, Row*> byNumber;
        for (Row& row : sh.rows) {
            const auto at = mergedAt.find(row.r);
            fitRowHeight(row, widths, at == mergedAt.end() ? none : at->second);
            byNumber[row.r] = &row;
        }
        // A second pass, because the height a tall range still needs depends on what its rows got
        // by themselves.
        for (const CellRange& m : sh.merges) {
            if (m.row1 == m.row2) continue;
            std::vector<Row*> rows;
            for (int r = m.row1; r <= m.row2; ++r)
                if (const auto it = byNumber.find(r); it != byNumber.end()) rows.push_back(it->second);
            // A range with a row missing from the model, such as one never written, is left as it
            // is.
            if (rows.size() == size_t(m.row2 - m.row1 + 1)) fitMergedHeight(m, rows, widths);
        }
    }

    const std::string& sharedString(int i)
    {
        static const std::string empty;
        if (!sstLoaded) {
            // Set first, so a workbook without the part does not look for it again at every cell.
            sstLoaded = true;
            if (!sstPart.empty()) {
                pugi::xml_document doc;
                parse(doc, read(sstPart));
                // The position among the si elements is the index cells store, so nothing but
                // foreign elements may be skipped; an empty string still takes its place.
                for (pugi::xml_node si : doc.document_element().children()) {
                    if (!isNamed(si, "si")) continue;
                    std::string t;
                    collectText(si, t);
                    sst.push_back(decodeText(t));
                }
            }
        }
        // An index outside the list reads as an empty text. The reference stays good, as the list
        // does not change once it is filled.
        if (i < 0 || i >= static_cast<int>(sst.size())) return empty;
        return sst[i];
    }

    // ------------------------------------------------------------ sheets

    Sheet* activeSheet() const
    {
        if (active < 0 || active >= static_cast<int>(sheets.size())) return nullptr;
        return sheets[active].get();
    }

    // A <row> element as the model holds it, its cells in column order; lastR is the row before
    // it (a row without a number follows it), cells counts the sheet's cells so far, masters
    // takes the shared formulas it starts.
    Row readRow(const pugi::xml_node& rn, int& lastR, size_t& cells, std::map<std::string, FormulaMaster>& masters) const
    {
        Row row;
        // Row numbers are optional: after row 7 an unnumbered row is 8.
        row.r = rn.attribute("r") ? rn.attribute("r").as_int() : lastR + 1;
        if (row.r < 1 || row.r > MaxRows) throw WorkbookError(damaged(fileName));
        lastR = row.r;
        for (pugi::xml_attribute a : rn.attributes()) {
            // The number is kept in row.r. "spans" is an optional hint about the columns used and
            // would no longer hold after an edit.
            if (std::strcmp(a.name(), "r") == 0 || std::strcmp(a.name(), "spans") == 0) continue;
            row.attrs.emplace_back(a.name(), a.value());
        }
        int lastC = 0;
        for (pugi::xml_node cn : rn.children()) {
            if (!isNamed(cn, "c")) continue;
            // Counted in the caller's variable, so the limit applies to the sheet and not to one
            // row, and is met before the memory is spent.
            if (++cells > kMaxCells) throw WorkbookError(tooLarge(fileName));
            Cell c;
            // A cell without an address follows the one before it. From an address just the column
            // is used; the cell belongs to the row element it stands in.
            int rr = row.r, cc = lastC + 1;
            if (cn.attribute("r") && !parseCell(cn.attribute("r").value(), rr, cc))
                throw WorkbookError(damaged(fileName));
            c.col = cc;
            lastC = cc;
            for (pugi::xml_attribute a : cn.attributes()) {
                const char* an = a.name();
                if (std::strcmp(an, "r") == 0) continue;
                if (std::strcmp(an, "s") == 0) c.s = a.as_int(-1);
                else if (std::strcmp(an, "t") == 0) c.t = a.value();
                else {
                    // Escaped here once and kept as ready text, so writeCell can append it as it
                    // is.
                    std::string& attrs = c.rare.edit().attrs;
                    attrs += ' ';
                    attrs += an;
                    attrs += "=\"";
                    appendEscaped(attrs, a.value(), true);
                    attrs += '"';
                }
            }
            for (pugi::xml_node ch : cn.children()) {
                if (ch.type() != pugi::node_element) continue;
                const char* ln = localName(ch.name());
                if (std::strcmp(ln, "v") == 0) {
                    c.v = ch.child_value();
                } else if (std::strcmp(ln, "f") == 0) {
                    c.hasF = true;
                    c.f = ch.child_value();
                    std::string si, fType, fRef, fAttrs;
                    for (pugi::xml_attribute a : ch.attributes()) {
                        const char* an = a.name();
                        if (std::strcmp(an, "t") == 0) fType = a.value();
                        else if (std::strcmp(an, "ref") == 0) fRef = a.value();
                        else if (std::strcmp(an, "si") == 0) si = a.value();
                        else {
                            fAttrs += ' ';
                            fAttrs += an;
                            fAttrs += "=\"";
                            appendEscaped(fAttrs, a.value(), true);
                            fAttrs += '"';
                        }
                    }
                    if (fType == "shared") {
                        // Shared formulas are written out cell by cell, so rows can move.
                        fType.clear();
                        fRef.clear();
                        // The cell with the formula's text becomes the master; the others have
                        // just its index and wait for load() to fill them in, when all masters are
                        // known.
                        if (!c.f.empty()) masters[si] = {row.r, cc, c.f};
                        else c.rare.edit().fSi = si;
                    }
                    // Mostly an array formula's type and range. Nothing is allocated for an
                    // ordinary formula.
                    if (!fType.empty() || !fRef.empty() || !fAttrs.empty()) {
                        CellRare& rare = c.rare.edit();
                        rare.fType = std::move(fType);
                        rare.fRef = std::move(fRef);
                        rare.fAttrs = std::move(fAttrs);
                    }
                } else if (std::strcmp(ln, "is") == 0) {
                    std::string t;
                    collectText(ch, t);
                    // The plain text is always kept for reading the value, even when the rich form
                    // is kept below for writing.
                    c.text = decodeText(t);
                    int kids = 0;
                    bool plain = true;
                    for (pugi::xml_node k : ch.children()) {
                        ++kids;
                        if (!isNamed(k, "t")) plain = false;
                    }
                    // Anything but a single t element is saved as XML, so formatted runs are
                    // written back unchanged. Setting a new text resets the cell and drops it.
                    if (!plain || kids != 1) c.rare.edit().isXml = nodeXml(ch);
                } else {
                    // Unknown children, such as extensions, are collected in order and written
                    // after the value.
                    c.rare.edit().extra += nodeXml(ch);
                }
            }
            row.cells.push_back(std::move(c));
        }
        // Files normally have the cells in order, but cellPos needs it guaranteed. Being stable,
        // the sort keeps cells of the same column in file order.
        std::stable_sort(row.cells.begin(), row.cells.end(),
                         [](const Cell& a, const Cell& b) { return a.col < b.col; });
        return row;
    }

    void load(Sheet& sh)
    {
        if (sh.loaded) return;
        // From here on the sheet counts as loaded, a chart sheet included, which simply has no
        // rows.
        sh.loaded = true;
        if (!sh.worksheet) return;
        parse(sh.doc, read(sh.part));
        pugi::xml_node root = sh.doc.document_element();
        std::string rootName = root.name();
        size_t colon = rootName.find(':');
        // Taken from the root's name: "x:worksheet" gives "x:" and "worksheet" gives nothing.
        sh.prefix = colon == std::string::npos ? "" : rootName.substr(0, colon + 1);
        sh.sheetData = childNamed(root, "sheetData");
        if (!sh.sheetData) throw WorkbookError(damaged(fileName));

        std::map<std::string, FormulaMaster> masters;

        int lastR = 0;
        size_t cells = 0;
        for (pugi::xml_node rn : sh.sheetData.children()) {
            if (!isNamed(rn, "row")) continue;
            Row row = readRow(rn, lastR, cells, masters);
            sh.rows.push_back(std::move(row));
        }
        // The row number decides and not the place in the file, as the searches in rowPos need
        // ascending rows.
        std::stable_sort(sh.rows.begin(), sh.rows.end(),
                         [](const Row& a, const Row& b) { return a.r < b.r; });
        // The model is now the one holder of the rows; keeping the nodes too would hold a large
        // sheet twice.
        sh.sheetData.remove_children();

        // Done after all rows are read, since a dependent cell may come before its master.
        for (Row& row : sh.rows)
            for (Cell& c : row.cells) {
                if (c.rare.get().fSi.empty()) continue;
                auto m = masters.find(c.rare.get().fSi);
                c.rare.edit().fSi.clear();
                // Without a master the cell keeps its stored result and an empty formula.
                if (m == masters.end()) continue;
                c.f = m->second.f;
                RefOp op;
                op.kind = RefOp::Translate;
                // How far the cell lies from its master: with "A2*B2" in C2, the cell C5 is 3 rows
                // down and gets "A5*B5".
                op.dr = row.r - m->second.row;
                op.dc = c.col - m->second.col;
                applyToFormula(c.f, op, true, {});
            }

        // The ranges move into the model, and sheetFrame writes the element anew from there. A
        // reference that cannot be read is left out.
        if (pugi::xml_node mc = childNamed(root, "mergeCells")) {
            for (pugi::xml_node m : mc.children()) {
                CellRange r;
                if (isNamed(m, "mergeCell") && parseRange(m.attribute("ref").value(), r))
                    sh.merges.push_back(r);
            }
        }
    }

    // The active sheet, loaded if need be; null when it is no worksheet, which callers treat as a
    // sheet without cells.
    Sheet* sheet()
    {
        Sheet* sh = activeSheet();
        if (!sh) return nullptr;
        load(*sh);
        return sh->worksheet ? sh : nullptr;
    }

    // ------------------------------------------------------------ cells

    static std::vector<Row>::iterator rowPos(Sheet& sh, int r)
    {
        return std::lower_bound(sh.rows.begin(), sh.rows.end(), r,
                                [](const Row& a, int v) { return a.r < v; });
    }

    static std::vector<Cell>::iterator cellPos(Row& row, int c)
    {
        return std::lower_bound(row.cells.begin(), row.cells.end(), c,
                                [](const Cell& a, int v) { return a.col < v; });
    }

    // Looks without creating, so reading never changes the sheet. The pointer is good until a row
    // or cell is inserted.
    Cell* findCell(int r, int c)
    {
        Sheet* sh = sheet();
        if (!sh) return nullptr;
        auto rit = rowPos(*sh, r);
        if (rit == sh->rows.end() || rit->r != r) return nullptr;
        auto cit = cellPos(*rit, c);
        if (cit == rit->cells.end() || cit->col != c) return nullptr;
        return &*cit;
    }

    // Finds or creates the cell for writing. Coordinates outside the sheet give null, and the
    // setters then do nothing.
    Cell* cellFor(int r, int c)
    {
        Sheet* sh = sheet();
        if (!sh || r < 1 || r > MaxRows || c < 1 || c > MaxCols) return nullptr;
        // A streamed row exists just as deflated XML; adding the same row to the model would put
        // it into the file twice.
        if (sh->inSegment(r)) throw WorkbookError(QString::fromUtf8(kStreamedRowsFixed));
        sh->dirty = true;
        auto rit = rowPos(*sh, r);
        if (rit == sh->rows.end() || rit->r != r) {
            Row row;
            row.r = r;
            // Inserted at the place found, so the order holds without sorting. Both insertions
            // here invalidate cell pointers handed out before.
            rit = sh->rows.insert(rit, std::move(row));
        }
        auto cit = cellPos(*rit, c);
        if (cit == rit->cells.end() || cit->col != c) {
            Cell cell;
            cell.col = c;
            cit = rit->cells.insert(cit, std::move(cell));
        }
        return &*cit;
    }

    QVariant serialValue(double x)
    {
        QDate base = date1904 ? kEpoch1904 : kEpoch;
        // The whole part counts days and the fraction is the time: 45292.5 is noon on 1 January
        // 2024.
        double days = std::floor(x);
        QDate date = base.addDays(static_cast<qint64>(days));
        qint64 ms = std::llround((x - days) * 86400000.0);
        // No time of day gives a plain date, so callers can tell a date from a moment by the
        // variant's type.
        if (ms <= 0) return date;
        // A fraction just below 1 can round up to a full day, which QTime cannot hold; it becomes
        // midnight of the next day.
        if (ms >= 86400000) return date.addDays(1);
        return QDateTime(date, QTime(0, 0).addMSecs(static_cast<int>(ms)));
    }

    QVariant value(const Cell& c)
    {
        // Must come before the test for an empty v, because an inline string has its text
        // elsewhere.
        if (c.t == "inlineStr") return c.text.empty() ? QVariant() : QVariant(QString::fromStdString(c.text));
        if (c.v.empty()) return {};
        if (c.t == "s") {
            double i = 0;
            // For a shared string v is an index, not the text. An empty shared string below reads
            // as an empty cell, just like an empty inline one.
            if (!parseNumber(c.v, i)) return {};
            const std::string& s = sharedString(static_cast<int>(i));
            return s.empty() ? QVariant() : QVariant(QString::fromStdString(s));
        }
        // A formula's text result or an error such as "#N/A", both returned as text.
        if (c.t == "str" || c.t == "e") return QString::fromStdString(decodeText(c.v));
        if (c.t == "b") return c.v == "1" || c.v == "true";
        // An ISO 8601 date stored as text. With a time of midnight it is returned as a plain date,
        // the same as for serial numbers.
        if (c.t == "d") {
            QDateTime dt = QDateTime::fromString(QString::fromStdString(c.v), Qt::ISODate);
            if (!dt.isValid()) {
                QDate d = QDate::fromString(QString::fromStdString(c.v), Qt::ISODate);
                return d.isValid() ? QVariant(d) : QVariant();
            }
            return dt.time() == QTime(0, 0) ? QVariant(dt.date()) : QVariant(dt);
        }
        double x = 0;
        // Content that is no number is shown as it is instead of being lost.
        if (!parseNumber(c.v, x)) return QString::fromStdString(c.v);
        // The file stores dates as ordinary numbers; just the style's format tells them apart.
        if (isDateStyle(c.s)) return serialValue(x);
        return x;
    }

    // ------------------------------------------------------------ writing a sheet

    static void writeCell(std::string& out, const std::string& p, int r, const Cell& c)
    {
        out += '<';
        out += p;
        out += "c r=\"";
        out += cellName(r, c.col);
        out += '"';
        if (c.s >= 0) {
            out += " s=\"";
            out += std::to_string(c.s);
            out += '"';
        }
        if (!c.t.empty()) {
            out += " t=\"";
            appendEscaped(out, c.t, true);
            out += '"';
        }
        const CellRare& rare = c.rare.get();
        // Already escaped by readRow, like fAttrs and extra below; escaping them again would spoil
        // them.
        out += rare.attrs;
        bool inlineStr = c.t == "inlineStr";
        // A cell with nothing but a style becomes an empty element, which keeps borders and fills
        // of blank cells.
        if (!c.hasF && c.v.empty() && !inlineStr && rare.extra.empty()) {
            out += "/>";
            return;
        }
        out += '>';
        if (c.hasF) {
            out += '<';
            out += p;
            out += 'f';
            if (!rare.fType.empty()) {
                out += " t=\"";
                appendEscaped(out, rare.fType, true);
                out += '"';
            }
            if (!rare.fRef.empty()) {
                out += " ref=\"";
                appendEscaped(out, rare.fRef, true);
                out += '"';
            }
            out += rare.fAttrs;
            // A formula may have attributes and no text; it is still written so the attributes
            // survive.
            if (c.f.empty()) {
                out += "/>";
            } else {
                out += '>';
                appendEscaped(out, c.f, false);
                out += "</";
                out += p;
                out += "f>";
            }
        }
        if (inlineStr) {
            // Rich text goes back as it was read, with its own prefixes and runs.
            if (!rare.isXml.empty()) {
                out += rare.isXml;
            } else {
                out += '<';
                out += p;
                out += "is><";
                out += p;
                // Without xml:space a reader may drop leading and trailing blanks.
                out += "t xml:space=\"preserve\">";
                appendEscaped(out, encodeText(c.text), false);
                out += "</";
                out += p;
                out += "t></";
                out += p;
                out += "is>";
            }
        } else if (!c.v.empty()) {
            out += '<';
            out += p;
            out += "v>";
            appendEscaped(out, c.v, false);
            out += "</";
            out += p;
            out += "v>";
        }
        out += rare.extra;
        out += "</";
        out += p;
        out += "c>";
    }

    static void appendRowXml(std::string& out, const std::string& p, const Row& row)
    {
        out += '<';
        out += p;
        out += "row r=\"";
        out += std::to_string(row.r);
        out += '"';
        for (const auto& [n, v] : row.attrs) {
            out += ' ';
            out += n;
            out += "=\"";
            appendEscaped(out, v, true);
            out += '"';
        }
        if (row.cells.empty()) {
            // The row is written even without cells, as it may have a height or a style.
            out += "/>";
            return;
        }
        out += '>';
        for (const Cell& c : row.cells) writeCell(out, p, row.r, c);
        out += "</";
        out += p;
        out += "row>";
    }

    static void appendRowsXml(std::string& out, const Sheet& sh)
    {
        for (const Row& row : sh.rows) appendRowXml(out, sh.prefix, row);
    }

    static pugi::xml_node insertAfterLast(pugi::xml_node root, const std::string& name,
                                          std::initializer_list<const char*> after)
    {
        // Children of these roots must come in a fixed order, so the new element goes after the
        // last one present that has to precede it. The caller's list names those; with none of
        // them present it goes to the end.
        pugi::xml_node anchor;
        for (pugi::xml_node c : root.children())
            for (const char* a : after)
                if (isNamed(c, a)) anchor = c;
        return anchor ? root.insert_child_after(name.c_str(), anchor) : root.append_child(name.c_str());
    }

    // The sheet's XML around its rows: what comes before the first row and after the last.
    static std::pair<std::string, std::string> sheetFrame(Sheet& sh)
    {
        pugi::xml_node root = sh.doc.document_element();
        // The used range is brought up to date if the sheet states one; none is added otherwise.
        if (pugi::xml_node dim = childNamed(root, "dimension")) {
            int r1 = 0, r2 = 0, c1 = 0, c2 = 0;
            const auto cover = [&](int ra, int rb, int ca, int cb) {
                // Zero marks a bound not set yet, which works because rows and columns count from
                // 1.
                r1 = r1 ? std::min(r1, ra) : ra;
                r2 = std::max(r2, rb);
                c1 = c1 ? std::min(c1, ca) : ca;
                c2 = std::max(c2, cb);
            };
            for (const Row& row : sh.rows)
                if (!row.cells.empty()) cover(row.r, row.r, row.cells.front().col, row.cells.back().col);
            for (const Sheet::Segment& g : sh.segments)
                if (g.col1) cover(g.first, g.last, g.col1, g.col2);
            std::string ref = r1 ? rangeName({r1, c1, r2, c2}) : "A1";
            if (dim.attribute("ref")) dim.attribute("ref") = ref.c_str();
            else dim.append_attribute("ref") = ref.c_str();
        }
        pugi::xml_node mc = childNamed(root, "mergeCells");
        if (sh.merges.empty()) {
            // An empty mergeCells element is not valid, so it goes when the last range does.
            if (mc) root.remove_child(mc);
        } else {
            if (!mc)
                mc = insertAfterLast(root, sh.prefix + "mergeCells",
                                     {"sheetData", "sheetCalcPr", "sheetProtection", "protectedRanges",
                                      "scenarios", "autoFilter", "sortState", "dataConsolidate",
                                      "customSheetViews"});
            mc.remove_children();
            mc.remove_attributes();
            mc.append_attribute("count") = static_cast<int>(sh.merges.size());
            std::sort(sh.merges.begin(), sh.merges.end(), [](const CellRange& a, const CellRange& b) {
                return a.row1 != b.row1 ? a.row1 < b.row1 : a.col1 < b.col1;
            });
        }
        // The merged ranges go in as text where the mark stands: as nodes of the sheet's document,
        // a list's tens of thousands took tens of MB and stayed there after the save.
        pugi::xml_node mergesMark;
        if (mc && !sh.merges.empty()) {
            mergesMark = mc.append_child(pugi::node_pcdata);
            mergesMark.set_value(kMergesMark);
        }
        // Also turns the emptied sheetData into an element with separate start and end tags,
        // between which the rows will stand.
        pugi::xml_node mark = sh.sheetData.append_child(pugi::node_pcdata);
        mark.set_value(kSheetDataMark);
        std::string xml = docXml(sh.doc);
        // Both marks are taken out again, so the document is as before and can be saved another
        // time.
        sh.sheetData.remove_child(mark);
        if (mergesMark) mc.remove_child(mergesMark);
        size_t pos = xml.find(kSheetDataMark);
        if (pos == std::string::npos) return {xml, {}};
        std::string tail;
        const size_t after = pos + std::strlen(kSheetDataMark);
        // Searched for after the rows' mark, since mergeCells follows sheetData in a sheet.
        const size_t at = mergesMark ? xml.find(kMergesMark, after) : std::string::npos;
        if (at == std::string::npos) {
            tail = xml.substr(after);
        } else {
            const std::string open = '<' + sh.prefix + "mergeCell ref=\"";
            // An estimate that lets tens of thousands of ranges be appended without the string
            // growing again and again.
            tail.reserve(xml.size() - after + sh.merges.size() * (open.size() + 16));
            tail.append(xml, after, at - after);
            for (const CellRange& m : sh.merges) {
                tail += open;
                tail += rangeName(m);
                tail += "\"/>";
            }
            tail.append(xml, at + std::strlen(kMergesMark));
        }
        // Cut at the mark: what is left is the head, and the rows are written between it and the
        // tail.
        xml.resize(pos);
        return {std::move(xml), std::move(tail)};
    }

    static std::string serializeSheet(Sheet& sh)
    {
        auto [head, tail] = sheetFrame(sh);
        // The rows go straight into the one string of the part: a large sheet is held once.
        size_t cells = 0;
        for (const Row& row : sh.rows) cells += row.cells.size();
        std::string out;
        // A rough guess of the bytes per row and per cell; a wrong one costs a reallocation and
        // nothing else.
        out.reserve(head.size() + tail.size() + sh.rows.size() * 48 + cells * 64);
        out += head;
        appendRowsXml(out, sh);
        out += tail;
        return out;
    }

    // A sheet with streamed rows: its text deflated piece by piece around the streamed parts.
    static DeflatedPart deflateStreamedSheet(Sheet& sh)
    {
        auto [head, tail] = sheetFrame(sh);
        DeflateStream out;
        std::string text = std::move(head);
        auto row = sh.rows.cbegin();
        // Merges two ascending lists: the model's rows before a segment are written, then the
        // segment itself. The file needs its rows in order.
        for (Sheet::Segment& g : sh.segments) {
            for (; row != sh.rows.cend() && row->r < g.first; ++row) {
                appendRowXml(text, sh.prefix, *row);
                // Handed over about a megabyte at a time, so the sheet's text is never held whole.
                if (text.size() >= kParallelDeflate) {
                    out.write(text);
                    text.clear();
                }
            }
            // What has gathered must go out before the segment is appended, or the rows would
            // change places.
            out.write(text);
            text.clear();
            out.append(g.xml);   // kept: a second save writes it again
        }
        for (; row != sh.rows.cend(); ++row) {
            appendRowXml(text, sh.prefix, *row);
            if (text.size() >= kParallelDeflate) {
                out.write(text);
                text.clear();
            }
        }
        text += tail;
        out.write(text);
        return out.finish();
    }

    // ------------------------------------------------------------ structural changes

    static void shiftCols(pugi::xml_node cols, const RefOp& op)
    {
        // Collected first, because splitting an element adds new siblings that must not be visited
        // as well.
        std::vector<pugi::xml_node> list;
        for (pugi::xml_node c : cols.children()) if (isNamed(c, "col")) list.push_back(c);
        for (pugi::xml_node c : list) {
            int mn = c.attribute("min").as_int(), mx = c.attribute("max").as_int();
            if (mn >= op.at) {
                mn += op.count;
                mx += op.count;
            } else if (mx >= op.at) {
                // The insertion falls inside the element's columns, so it is split. Inserting 2
                // columns at 4 into columns 2 to 6 leaves 2 to 3 here and 6 to 8 in the copy, and
                // the new columns stay without a definition.
                pugi::xml_node tail = cols.insert_copy_after(c, c);
                tail.attribute("min") = op.at + op.count;
                tail.attribute("max") = std::min(mx + op.count, MaxCols);
                mx = op.at - 1;
            }
            // Pushed past the last column of the sheet.
            if (mn > MaxCols) {
                cols.remove_child(c);
                continue;
            }
            c.attribute("min") = mn;
            c.attribute("max") = std::min(mx, MaxCols);
        }
    }

    static void shiftFormulaText(pugi::xml_node n, const RefOp& op)
    {
        std::string t = n.child_value();
        // The text is replaced just when a reference really moved. The true says that the formula
        // stands on the changed sheet, so references without a sheet name are meant.
        if (applyToFormula(t, op, true, {})) n.text().set(t.c_str());
    }

    // Moves the references of a sheet's own elements other than cells and merged ranges.
    static void shiftElements(Sheet& sh, const RefOp& op)
    {
        pugi::xml_node root = sh.doc.document_element();
        bool rowsOp = op.kind == RefOp::InsertRows || op.kind == RefOp::DeleteRows;
        // Moves the ranges in an attribute and tells whether the element has lost all its cells;
        // the caller then removes it, since an empty range list is not valid.
        auto sqrefGone = [&](pugi::xml_node n, const char* attr) {
            pugi::xml_attribute a = n.attribute(attr);
            if (!a) return false;
            std::string s = a.value();
            if (!applyToSqref(s, op)) return false;
            if (s.empty()) return true;
            a = s.c_str();
            return false;
        };
        // A copy of the list, because elements are removed from the root while it is walked.
        std::vector<pugi::xml_node> children;
        for (pugi::xml_node c : root.children()) children.push_back(c);
        for (pugi::xml_node c : children) {
            if (c.type() != pugi::node_element) continue;
            const char* ln = localName(c.name());
            if (std::strcmp(ln, "conditionalFormatting") == 0) {
                if (sqrefGone(c, "sqref")) {
                    root.remove_child(c);
                    continue;
                }
                for (pugi::xml_node rule : c.children())
                    for (pugi::xml_node f : rule.children())
                        if (isNamed(f, "formula")) shiftFormulaText(f, op);
            } else if (std::strcmp(ln, "dataValidations") == 0) {
                std::vector<pugi::xml_node> dvs;
                for (pugi::xml_node dv : c.children()) if (isNamed(dv, "dataValidation")) dvs.push_back(dv);
                // The container has a count and may not be empty, so what survives is counted and
                // the container goes with its last entry.
                int count = 0;
                for (pugi::xml_node dv : dvs) {
                    if (sqrefGone(dv, "sqref")) {
                        c.remove_child(dv);
                        continue;
                    }
                    ++count;
                    for (pugi::xml_node f : dv.children())
                        if (isNamed(f, "formula1") || isNamed(f, "formula2")) shiftFormulaText(f, op);
                }
                if (count == 0) root.remove_child(c);
                else if (c.attribute("count")) c.attribute("count") = count;
            } else if (std::strcmp(ln, "hyperlinks") == 0 || std::strcmp(ln, "ignoredErrors") == 0) {
                // Both hold a list of entries tied to cells and differ in the attribute that names
                // them.
                const char* attr = std::strcmp(ln, "hyperlinks") == 0 ? "ref" : "sqref";
                std::vector<pugi::xml_node> items;
                for (pugi::xml_node h : c.children()) if (h.type() == pugi::node_element) items.push_back(h);
                int left = 0;
                for (pugi::xml_node h : items) {
                    if (sqrefGone(h, attr)) c.remove_child(h);
                    else ++left;
                }
                if (left == 0) root.remove_child(c);
            } else if (std::strcmp(ln, "autoFilter") == 0) {
                if (sqrefGone(c, "ref")) root.remove_child(c);
            } else if (std::strcmp(ln, "rowBreaks") == 0 && rowsOp) {
                for (pugi::xml_node b : c.children()) {
                    int id = b.attribute("id").as_int();
                    // With 3 rows inserted at 10, a break at 12 moves to 15 and one at 9 stays.
                    if (op.kind == RefOp::InsertRows && id >= op.at) b.attribute("id") = id + op.count;
                    if (op.kind == RefOp::DeleteRows && id >= op.at + op.count) b.attribute("id") = id - op.count;
                }
            } else if (std::strcmp(ln, "colBreaks") == 0 && op.kind == RefOp::InsertCols) {
                for (pugi::xml_node b : c.children()) {
                    int id = b.attribute("id").as_int();
                    if (id >= op.at) b.attribute("id") = id + op.count;
                }
            } else if (std::strcmp(ln, "cols") == 0 && op.kind == RefOp::InsertCols) {
                shiftCols(c, op);
            }
        }
    }

    // home tells that sh is the sheet being changed; on other sheets just references that name
    // target are meant.
    void shiftFormulas(Sheet& sh, const RefOp& op, bool home, const std::string& target)
    {
        bool changed = false;
        for (Row& row : sh.rows)
            for (Cell& c : row.cells) {
                if (!c.hasF) continue;
                // A formula that was not touched keeps its stored result; a changed one drops it
                // and is calculated on opening.
                if (applyToFormula(c.f, op, home, target)) {
                    changed = true;
                    c.dropResult();
                }
                // An array formula's own range lies on its sheet, so it moves just when that sheet
                // is the one changed.
                if (home && !c.rare.get().fRef.empty()) {
                    CellRange r;
                    if (parseRange(c.rare.get().fRef, r) && applyToRange(r, op)) c.rare.edit().fRef = rangeName(r);
                }
            }
        if (changed) sh.dirty = true;
    }

    // applyOp below, for an insertion or deletion given by its parts.
    void applyOp(Sheet& target, RefOp::Kind kind, int at, int count)
    {
        RefOp op;
        op.kind = kind;
        op.at = at;
        op.count = count;
        applyOp(target, op);
    }

    // Applies a row or column insertion or deletion to the sheet and to everything that refers
    // to it.
    void applyOp(Sheet& target, const RefOp& op)
    {
        // Moves the model's rows and cells first, then whatever refers to them. Streamed segments
        // are not renumbered here, so callers have to make sure the change starts below them.
        switch (op.kind) {
        case RefOp::InsertRows:
            // All later rows shift by the same number, so the order is kept without sorting.
            // Column insertion below works the same way inside each row.
            for (auto it = rowPos(target, op.at); it != target.rows.end(); ++it) it->r += op.count;
            break;
        case RefOp::DeleteRows: {
            auto b = rowPos(target, op.at);
            auto e = rowPos(target, op.at + op.count);
            auto next = target.rows.erase(b, e);
            // erase returns the row after the gap, and everything from there moves up by the rows
            // deleted.
            for (auto it = next; it != target.rows.end(); ++it) it->r -= op.count;
            break;
        }
        case RefOp::InsertCols:
            for (Row& row : target.rows)
                for (auto it = cellPos(row, op.at); it != row.cells.end(); ++it) it->col += op.count;
            break;
        case RefOp::Translate:
            break;
        }
        std::vector<CellRange> kept;
        kept.reserve(target.merges.size());
        for (CellRange m : target.merges) {
            // A range that is gone is dropped, and so is one shrunk to a single cell, which is no
            // merge any more.
            if (applyToRange(m, op) && !(m.row1 == m.row2 && m.col1 == m.col2)) kept.push_back(m);
        }
        target.merges.swap(kept);
        shiftElements(target, op);
        target.dirty = true;

        for (auto& other : sheets) {
            Sheet& x = *other;
            if (!x.worksheet) continue;
            bool home = &x == &target;
            // Loading every sheet for each change would be slow, so an unloaded one is first
            // searched as text for the changed sheet's name and loaded just if the name occurs.
            if (!home && !x.loaded) {
                if (x.checkedFor.count(target.nameUtf8)) continue;
                if (!mentionsSheet(read(x.part), target.nameUtf8)) {
                    // The answer can be kept, since a sheet that was never loaded cannot change.
                    x.checkedFor.insert(target.nameUtf8);
                    continue;
                }
                load(x);
            }
            shiftFormulas(x, op, home, target.nameUtf8);
        }

        pugi::xml_node names = childNamed(workbookDoc.document_element(), "definedNames");
        for (pugi::xml_node n : names.children()) {
            if (!isNamed(n, "definedName")) continue;
            std::string t = n.child_value();
            // Defined names belong to the workbook and not to a sheet, so just references that
            // name the changed sheet move.
            if (applyToFormula(t, op, false, target.nameUtf8)) {
                n.text().set(t.c_str());
                workbookDirty = true;
            }
        }
    }

    // Conditional formats and validations that cover the source rows (columns) cover the copies.
    static void extendSqrefs(Sheet& sh, bool rows, int src, int srcCount, int at, int copies)
    {
        // src counts after the insertion, so the source may already have moved. With 3 source rows
        // from 10 and 2 copies at 13, a range over rows 10 to 12 also gets 13 to 18, and one on
        // row 11 gets 14 and 17.
        int srcLast = src + srcCount - 1;
        auto extend = [&](pugi::xml_node n) {
            pugi::xml_attribute a = n.attribute("sqref");
            if (!a) return;
            std::string s = a.value();
            std::string add;
            size_t i = 0;
            while (i < s.size()) {
                size_t e = s.find(' ', i);
                if (e == std::string::npos) e = s.size();
                CellRange r;
                if (parseRange(s.substr(i, e - i), r)) {
                    std::vector<CellRange> more;
                    int lo = rows ? r.row1 : r.col1, hi = rows ? r.row2 : r.col2;
                    // Just ranges wholly inside the source are extended; one reaching beyond it
                    // belongs to more than the copied block.
                    if (lo >= src && hi <= srcLast) {
                        std::vector<std::pair<int, int>> spans;
                        // A range over the full block continues without gaps, so one span covers
                        // all copies and the list stays short.
                        if (lo == src && hi == srcLast)
                            spans.push_back({at, at + srcCount * copies - 1});
                        else
                            for (int j = 0; j < copies; ++j)
                                spans.push_back({at + j * srcCount + lo - src, at + j * srcCount + hi - src});
                        for (auto [l, h] : spans)
                            more.push_back(rows ? CellRange{l, r.col1, h, r.col2} : CellRange{r.row1, l, r.row2, h});
                    }
                    for (const CellRange& m : more) {
                        add += ' ';
                        add += rangeName(m);
                    }
                }
                i = e + 1;
            }
            // Each addition begins with a blank, so it can be joined to the old list directly.
            if (!add.empty()) a = (s + add).c_str();
        };
        pugi::xml_node root = sh.doc.document_element();
        for (pugi::xml_node c : root.children()) {
            if (isNamed(c, "conditionalFormatting")) extend(c);
            else if (isNamed(c, "dataValidations"))
                for (pugi::xml_node dv : c.children())
                    if (isNamed(dv, "dataValidation")) extend(dv);
        }
    }

    // Rows with attributes alone do not count. Streamed rows may lie below the model's last row or
    // be the only ones, hence the comparison.
    static int lastRowOf(const Sheet& sh)
    {
        for (auto it = sh.rows.rbegin(); it != sh.rows.rend(); ++it)
            if (!it->cells.empty()) return std::max(it->r, sh.streamedUpTo());
        return sh.streamedUpTo();
    }

    static int lastColOf(const Sheet& sh)
    {
        int c = 0;
        // Cells are in column order, so the last one is enough.
        for (const Row& row : sh.rows)
            if (!row.cells.empty()) c = std::max(c, row.cells.back().col);
        for (const Sheet::Segment& g : sh.segments) c = std::max(c, g.col2);
        return c;
    }

    // Structural changes may not move streamed rows, nor any row while a stream is open.
    static void refuseMovingStreamed(const Sheet& sh, int fromRow)
    {
        // A change starting below all streamed rows leaves them where they are and is allowed once
        // the stream is finished.
        if (sh.streaming || (!sh.segments.empty() && fromRow <= sh.streamedUpTo()))
            throw WorkbookError(QString::fromUtf8(kStreamedRowsFixed));
    }

    void insertRowCopies(int first, int rowCount, int at, int copies)
    {
        // Opens a gap with applyOp first, which adjusts all references, and then fills it with
        // translated copies of the source rows, their merged cells and their formats.
        Sheet* sh = sheet();
        if (!sh || copies < 1 || rowCount < 1 || first < 1 || at < 1) return;
        int last = first + rowCount - 1;
        if (at > first && at <= last) return;   // inside the rows being copied: not meaningful
        refuseMovingStreamed(*sh, std::min(at, first));
        long long k64 = static_cast<long long>(rowCount) * copies;
        // Rows without cells count too, as they are pushed down along with the others and have to
        // stay within the sheet.
        int lastUsed = std::max(lastRowOf(*sh), sh->rows.empty() ? 0 : sh->rows.back().r);
        // The product is computed in 64 bits, so a huge number of copies is refused here and
        // cannot overflow.
        if (k64 + std::max(lastUsed, std::max(at, last)) > MaxRows)
            throw WorkbookError(QStringLiteral("Foaia de calcul nu mai are loc pentru %1 randuri.").arg(k64));
        int k = static_cast<int>(k64);
        applyOp(*sh, RefOp::InsertRows, at, k);

        // When the gap opens at or above the source, the source itself has moved down: copying
        // rows 5 and 6 twice to row 3 makes k = 4 and src = 9.
        int src = first >= at ? first + k : first;
        auto lo = rowPos(*sh, src);
        auto hi = rowPos(*sh, src + rowCount);
        // Real copies, because inserting into sh->rows below invalidates the iterators.
        std::vector<Row> source(lo, hi);
        std::vector<Row> made;
        made.reserve(source.size() * static_cast<size_t>(copies));
        RefOp tr;
        tr.kind = RefOp::Translate;
        for (int j = 0; j < copies; ++j) {
            for (const Row& sr : source) {
                Row nr = sr;
                // Keeps the row's distance from the start of the block, so rows missing in the
                // source are missing in the copies too.
                nr.r = at + j * rowCount + (sr.r - src);
                // Relative references move by as much as the row does.
                tr.dr = nr.r - sr.r;
                for (Cell& c : nr.cells) {
                    if (!c.hasF) continue;
                    applyToFormula(c.f, tr, true, {});
                    c.dropResult();
                    CellRange r;
                    if (!c.rare.get().fRef.empty() && parseRange(c.rare.get().fRef, r) && applyToRange(r, tr))
                        c.rare.edit().fRef = rangeName(r);
                }
                made.push_back(std::move(nr));
            }
        }
        auto pos = rowPos(*sh, at);
        // The gap has no rows in the model, so the whole run can go in at one place and the order
        // holds.
        sh->rows.insert(pos, std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));

        // Fixed before the loop, so ranges added for the copies are not copied in turn. m is taken
        // by value because push_back may move the vector.
        size_t n = sh->merges.size();
        for (size_t i = 0; i < n; ++i) {
            CellRange m = sh->merges[i];
            // A range that reaches out of the source block is not repeated.
            if (m.row1 < src || m.row2 > src + rowCount - 1) continue;
            for (int j = 0; j < copies; ++j) {
                int d = at + j * rowCount - src;
                sh->merges.push_back({m.row1 + d, m.col1, m.row2 + d, m.col2});
            }
        }
        extendSqrefs(*sh, true, src, rowCount, at, copies);
        sh->dirty = true;
    }

    void insertColumnCopies(int first, int colCount, int at, int copies)
    {
        Sheet* sh = sheet();
        if (!sh || copies < 1 || colCount < 1 || first < 1 || at < 1 || at > MaxCols || first > MaxCols) return;
        int last = first + colCount - 1;
        if (at > first && at <= last) return;   // inside the columns being copied
        // Every streamed row would have to change, so any streamed row on the sheet rules this
        // out.
        refuseMovingStreamed(*sh, 1);
        long long k64 = static_cast<long long>(colCount) * copies;
        if (std::max(lastColOf(*sh), std::max(last, at)) + k64 > MaxCols)
            throw WorkbookError(QStringLiteral("Foaia de calcul nu mai are loc pentru %1 coloane.").arg(k64));
        int k = static_cast<int>(k64);
        applyOp(*sh, RefOp::InsertCols, at, k);
        // As for rows: a source at or right of the insertion has moved right by k.
        int src = first >= at ? first + k : first;

        RefOp tr;
        tr.kind = RefOp::Translate;
        for (Row& row : sh->rows) {
            auto lo = cellPos(row, src);
            auto hi = cellPos(row, src + colCount);
            if (lo == hi) continue;
            // Copied out before the insertion into the same vector, which may move its contents.
            std::vector<Cell> source(lo, hi);
            std::vector<Cell> made;
            made.reserve(source.size() * static_cast<size_t>(copies));
            for (int j = 0; j < copies; ++j)
                for (const Cell& base : source) {
                    Cell c = base;
                    c.col = at + j * colCount + (base.col - src);
                    if (c.hasF) {
                        tr.dc = c.col - base.col;
                        applyToFormula(c.f, tr, true, {});
                        c.dropResult();
                    }
                    made.push_back(std::move(c));
                }
            auto pos = cellPos(row, at);
            row.cells.insert(pos, std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
        }

        pugi::xml_node root = sh->doc.document_element();
        if (pugi::xml_node cols = childNamed(root, "cols")) {
            // The definition that covers each copied column, looked up after applyOp has moved
            // them; it stays empty for a column with the default width.
            std::vector<pugi::xml_node> source(static_cast<size_t>(colCount));
            pugi::xml_node before;
            for (pugi::xml_node c : cols.children()) {
                if (!isNamed(c, "col")) continue;
                int mn = c.attribute("min").as_int(), mx = c.attribute("max").as_int();
                for (int i = 0; i < colCount; ++i)
                    if (mn <= src + i && src + i <= mx) source[size_t(i)] = c;
                // The first definition right of the insertion. Copies go in front of it one after
                // another, which keeps the list in column order.
                if (!before && mn >= at) before = c;
            }
            for (int j = 0; j < copies; ++j)
                for (int i = 0; i < colCount; ++i) {
                    pugi::xml_node s = source[size_t(i)];
                    if (!s) continue;
                    pugi::xml_node copy = before ? cols.insert_copy_before(s, before) : cols.append_copy(s);
                    // The source element may span several columns, but each copy describes exactly
                    // one.
                    copy.attribute("min") = at + j * colCount + i;
                    copy.attribute("max") = at + j * colCount + i;
                }
        }

        size_t n = sh->merges.size();
        for (size_t i = 0; i < n; ++i) {
            CellRange m = sh->merges[i];
            if (m.col1 < src || m.col2 > src + colCount - 1) continue;
            for (int j = 0; j < copies; ++j) {
                int d = at + j * colCount - src;
                sh->merges.push_back({m.row1, m.col1 + d, m.row2, m.col2 + d});
            }
        }
        extendSqrefs(*sh, false, src, colCount, at, copies);
        sh->dirty = true;
    }

    void deleteRows(int first, int count)
    {
        Sheet* sh = sheet();
        if (!sh || count < 1 || first < 1 || first > MaxRows) return;
        refuseMovingStreamed(*sh, first);
        // The count is cut at the end of the sheet, so first + count cannot overflow or pass
        // MaxRows.
        applyOp(*sh, RefOp::DeleteRows, first, std::min(count, MaxRows - first + 1));
    }

    // ------------------------------------------------------------ streamed row copies

    // A copy of the block written as XML gives what insertRowCopies gives only when its
    // formulas move with the copy alone: references to rows at or below the block relative and
    // inside the block, references above it absolute, none to another sheet or an array.
    static bool copiesAlone(const Sheet& sh, int first, int n)
    {
        // The three operations act as a test on each formula. Growing by a row at the block and
        // stepping back by one must restore it: with a block at row 5, A5 goes to A6 and back,
        // $A$5 stays at $A$6 and A2 ends as A1, so the last two are refused.
        RefOp grow;
        grow.kind = RefOp::InsertRows;
        grow.at = first;
        grow.count = 1;
        RefOp back;
        back.kind = RefOp::Translate;
        back.dr = -1;
        RefOp below;
        // An insertion right below the block must change nothing, or the formula refers to rows
        // under it, which move as copies are added.
        below.kind = RefOp::InsertRows;
        below.at = first + n;
        below.count = 1;
        // rowPos wants a modifiable sheet; the const_cast serves that alone, and nothing is
        // written through it.
        for (auto it = rowPos(const_cast<Sheet&>(sh), first); it != sh.rows.end() && it->r < first + n; ++it)
            for (const Cell& c : it->cells) {
                if (!c.hasF) continue;
                const CellRare& rare = c.rare.get();
                if (!rare.fRef.empty() || !rare.fType.empty() || c.f.find('!') != std::string::npos) return false;
                std::string moved = c.f;
                applyToFormula(moved, grow, true, {});
                applyToFormula(moved, back, true, {});
                std::string lower = c.f;
                applyToFormula(lower, below, true, {});
                if (moved != c.f || lower != c.f) return false;
            }
        return true;
    }

    // Not owned; null when no stream is open. One stream at a time is allowed per workbook.
    RowStream::State* openStream = nullptr;

    // ------------------------------------------------------------ saving

    void markFullCalc()
    {
        // Changed formulas have lost their stored results, so the program that opens the file is
        // told to calculate everything.
        pugi::xml_node root = workbookDoc.document_element();
        pugi::xml_node calc = childNamed(root, "calcPr");
        if (!calc) {
            std::string p = root.name();
            size_t colon = p.find(':');
            p = colon == std::string::npos ? "" : p.substr(0, colon + 1);
            calc = insertAfterLast(root, p + "calcPr",
                                   {"fileVersion", "fileSharing", "workbookPr", "workbookProtection",
                                    "bookViews", "sheets", "functionGroups", "externalReferences",
                                    "definedNames"});
        }
        if (calc.attribute("fullCalcOnLoad")) calc.attribute("fullCalcOnLoad") = "1";
        else calc.append_attribute("fullCalcOnLoad") = "1";
        workbookDirty = true;
    }

    // Writes a complete new package. The dirty flags stay set, so saving once more, perhaps under
    // another name, writes the same edits again.
    void save(const QString& target, bool overwrite)
    {
        if (!zip) throw WorkbookError(QStringLiteral("Nu este deschis niciun registru de calcul."));
        if (QFileInfo::exists(target) && !overwrite)
            throw WorkbookError(QStringLiteral("Fisierul \"%1\" exista deja.").arg(target));

        // Replacement texts by entry name. libzip reads them without copying, and not before
        // zip_close, so this map has to outlive the archive.
        std::map<std::string, std::string> changed;
        std::map<std::string, DeflatedPart> deflated;
        bool anyDirty = false;
        for (auto& sh : sheets) {
            if (!sh->dirty) continue;
            // The block being copied is out of the model while a stream is open, and the file
            // would lack it.
            if (sh->streaming) throw WorkbookError(QString::fromUtf8(kStreamedRowsFixed));
            fitRowHeights(*sh);
            if (!sh->segments.empty()) {
                deflated[sh->part] = deflateStreamedSheet(*sh);
                anyDirty = true;
                continue;
            }
            std::string xml = serializeSheet(*sh);
            // A large sheet is deflated on every core at once, its text let go before the next.
            if (xml.size() > kParallelDeflate) deflated[sh->part] = deflatePart(xml);
            else changed[sh->part] = std::move(xml);
            anyDirty = true;
        }
        if (stylesDirty) changed[stylesPart] = docXml(stylesDoc);
        // Any changed sheet drops the chain, as the cells with formulas may no longer be the ones
        // listed.
        bool dropCalcChain = anyDirty && !calcChainPart.empty();
        // Has to come before the workbook part is printed in the next line, since it changes that
        // document.
        if (anyDirty) markFullCalc();
        if (workbookDirty) changed[workbookPart] = docXml(workbookDoc);
        if (dropCalcChain) {
            // The calculation order lists formula cells by address; it is optional and would
            // no longer match the moved cells.
            if (!workbookRels.empty()) {
                pugi::xml_document rd;
                parse(rd, read(workbookRels));
                // Removed after the walk, as taking a node out during it would break the
                // iteration.
                std::vector<pugi::xml_node> gone;
                for (pugi::xml_node r : rd.document_element().children())
                    if (isNamed(r, "Relationship") && endsWith(r.attribute("Type").value(), "/calcChain"))
                        gone.push_back(r);
                for (pugi::xml_node r : gone) rd.document_element().remove_child(r);
                changed[workbookRels] = docXml(rd);
            }
            // The content type list names the removed part as well; an entry for a missing part
            // would make the package invalid.
            std::string ct = entryName("[Content_Types].xml");
            if (!ct.empty()) {
                pugi::xml_document cd;
                parse(cd, read(ct));
                std::vector<pugi::xml_node> gone;
                QString part = QStringLiteral("/") + QString::fromStdString(calcChainPart);
                for (pugi::xml_node o : cd.document_element().children())
                    if (isNamed(o, "Override") &&
                        part.compare(QString::fromUtf8(o.attribute("PartName").value()), Qt::CaseInsensitive) == 0)
                        gone.push_back(o);
                for (pugi::xml_node o : gone) cd.document_element().remove_child(o);
                changed[ct] = docXml(cd);
            }
        }

        // libzip takes file names in UTF-8 on every system (on Windows it opens them as wide
        // names); the ANSI code page would lose an account's or a folder's Romanian letters.
        const QByteArray path = target.toUtf8();
        int err = 0;
        // With ZIP_EXCL libzip refuses a file that has appeared since the check above;
        // ZIP_TRUNCATE ignores the old content.
        zip_t* out = zip_open(path.constData(), ZIP_CREATE | (overwrite ? ZIP_TRUNCATE : ZIP_EXCL), &err);
        const QString failed = QStringLiteral("Nu pot salva fisierul \"%1\".").arg(target);
        if (!out) throw WorkbookError(failed);
        // Entries are written in the order they had, so that i is also the index in the opened
        // archive.
        for (size_t i = 0; i < entries.size(); ++i) {
            const std::string& name = entries[i];
            if (dropCalcChain && name == calcChainPart) continue;
            // Names ending in a slash are folders and have no data to copy.
            if (!name.empty() && name.back() == '/') {
                if (zip_dir_add(out, name.c_str(), 0) < 0) {
                    zip_discard(out);
                    throw WorkbookError(failed);
                }
                continue;
            }
            auto it = changed.find(name);
            auto big = deflated.find(name);
            zip_int64_t added = -1;
            if (big != deflated.end()) {
                added = addDeflatedPart(out, name, std::move(big->second));
            } else {
                // A changed part comes from the map, any other whole from the opened package.
                zip_source_t* src = it != changed.end() ? zip_source_buffer(out, it->second.data(), it->second.size(), 0)
                                                        : zip_source_zip(out, zip, i, 0, 0, -1);
                added = src ? zip_file_add(out, name.c_str(), src, 0) : -1;
                // The archive takes over the source just when adding succeeds.
                if (src && added < 0) zip_source_free(src);
            }
            if (added < 0) {
                zip_discard(out);
                throw WorkbookError(failed);
            }
        }
        // The data is read and written only now, so errors such as a full disk show up here. A
        // failed close leaves the archive open, and it has to be discarded.
        if (zip_close(out) != 0) {
            zip_discard(out);
            throw WorkbookError(failed);
        }
    }
};

// -------------------------------------------------------------------- row streams

struct RowStream::State {
    Workbook::Impl* impl = nullptr;   // null once the workbook is closed
    Sheet* sheet = nullptr;
    int first = 0, n = 0;
    Workbook::Place place = Workbook::Place::Replace;
    // Needed to tell early whether the rows under the block would still fit after another copy.
    int lastBelow = 0;               // rows of the sheet below the block
    // The rows keep their sheet numbers; next() subtracts first to find their place in a copy.
    std::vector<Row> block;          // the template rows (r relative to first), then a copy
    std::vector<bool> present;       // template rows present in the sheet
    std::vector<Row> copy;
    std::vector<CellRange> merges;   // the block's own merged cells
    int copies = 0;
    // The columns used by any copy so far, 0 while no cell has been written; they become the
    // segment's extent.
    int col1 = 0, col2 = 0;
    // Put back when the stream ends without a copy and the sheet is as it was.
    bool wasDirty = false;
    std::string text;
    DeflateStream out;
    std::vector<double> widths;   // the sheet's column widths, for the rows' heights

    // The first row of the current copy: with first 10 and n 3 the third copy starts at 16. Before
    // the first copy it is simply first.
    int row() const { return first + (copies > 0 ? copies - 1 : 0) * n; }

    // The current copy goes into the text.
    void writeCopy(Workbook::Impl& owner)
    {
        // Computed once, which is enough because column insertions are refused while the stream is
        // open.
        if (widths.empty()) widths = Workbook::Impl::columnWidths(*sheet);
        const int shift = row() - first;
        std::vector<CellRange> shifted;
        // The block's ranges are held at the template's rows and are moved to the current copy.
        for (CellRange m : merges) {
            m.row1 += shift;
            m.row2 += shift;
            shifted.push_back(m);
        }
        for (const CellRange& m : shifted) {
            if (m.row1 == m.row2) continue;
            // copy has a Row for each of the n rows, so the range's rows are all found, even ones
            // missing in the template.
            std::vector<Row*> rows;
            for (Row& r : copy)
                if (r.r >= m.row1 && r.r <= m.row2) rows.push_back(&r);
            // The range's own rows are fitted first: the last takes what the text still needs.
            for (Row* r : rows) owner.fitRowHeight(*r, widths, shifted);
            if (rows.size() == size_t(m.row2 - m.row1 + 1)) owner.fitMergedHeight(m, rows, widths);
        }
        for (Row& r : copy) {
            // A row that was not in the template and got no cells is not written. One that was
            // there is, for the sake of its attributes.
            if (r.cells.empty() && !present[size_t(r.r - row())]) continue;
            owner.fitRowHeight(r, widths, shifted);
            Workbook::Impl::appendRowXml(text, sheet->prefix, r);
            if (!r.cells.empty()) {
                col1 = col1 ? std::min(col1, r.cells.front().col) : r.cells.front().col;
                col2 = std::max(col2, r.cells.back().col);
            }
        }
        copy.clear();
        // Finished text is deflated about a megabyte at a time, so memory does not grow with the
        // number of copies.
        if (text.size() >= kParallelDeflate) {
            out.write(text);
            text.clear();
        }
    }

    Cell* cellFor(int r, int c)
    {
        const int offset = r - row();
        // Just rows of the current copy can be reached; earlier ones are written already. Null
        // makes the setters ignore the call.
        if (copies == 0 || offset < 0 || offset >= n || c < 1 || c > MaxCols) return nullptr;
        Row& target = copy[size_t(offset)];
        auto it = Workbook::Impl::cellPos(target, c);
        if (it == target.cells.end() || it->col != c) {
            Cell cell;
            cell.col = c;
            it = target.cells.insert(it, std::move(cell));
        }
        return &*it;
    }
};

std::unique_ptr<RowStream> Workbook::streamRowCopies(int firstRow, int rowCount, Place place)
{
    // Takes the block out of the sheet and hands it to a stream. A null result means that this
    // block cannot be streamed, and nothing has been changed.
    Sheet* sh = d ? d->sheet() : nullptr;
    // The block must start below all rows streamed before, which keeps the segments in ascending
    // order.
    if (!sh || d->openStream || sh->streaming || rowCount < 1 || firstRow < 1 ||
        firstRow + rowCount - 1 > MaxRows || firstRow <= sh->streamedUpTo() ||
        !Impl::copiesAlone(*sh, firstRow, rowCount))
        return nullptr;
    auto state = std::make_unique<RowStream::State>();
    state->impl = d.get();
    state->sheet = sh;
    state->first = firstRow;
    state->n = rowCount;
    state->place = place;
    // Measured before the block leaves the rows.
    state->lastBelow = std::max(0, Impl::lastRowOf(*sh) - (firstRow + rowCount - 1));
    state->present.assign(size_t(rowCount), false);
    // The block leaves the sheet's rows while the copies are written; the merged cells inside it
    // go with it.
    auto lo = Impl::rowPos(*sh, firstRow), hi = Impl::rowPos(*sh, firstRow + rowCount);
    for (auto it = lo; it != hi; ++it) state->present[size_t(it->r - firstRow)] = true;
    // Moved and not copied; if no copy is made, finish() moves the rows back.
    state->block.assign(std::make_move_iterator(lo), std::make_move_iterator(hi));
    sh->rows.erase(lo, hi);
    std::vector<CellRange> kept;
    for (const CellRange& m : sh->merges) {
        // A range that reaches beyond the block stays with the sheet.
        if (m.row1 >= firstRow && m.row2 < firstRow + rowCount) state->merges.push_back(m);
        else kept.push_back(m);
    }
    sh->merges.swap(kept);
    sh->streaming = true;
    state->wasDirty = sh->dirty;
    sh->dirty = true;
    // Lets ~Impl tell the stream when the workbook goes first.
    d->openStream = state.get();
    return std::unique_ptr<RowStream>(new RowStream(std::move(state)));
}

RowStream::RowStream(std::unique_ptr<State> state) : s(std::move(state)) {}

RowStream::~RowStream()
{
    // A stream that is dropped without finish() still puts its rows into the sheet. A destructor
    // must not throw, hence the catch.
    try {
        finish();
    } catch (const WorkbookError&) {
        // Only a full sheet fails here; the caller that finishes sees it.
    }
}

int RowStream::row() const { return s->row(); }
int RowStream::copies() const { return s->copies; }

void RowStream::next()
{
    if (!s->impl) return;
    // The previous copy becomes XML at this point, so its values have to be set before next() is
    // called again.
    if (s->copies > 0) s->writeCopy(*s->impl);
    // Checks that the new copy and all rows below the block still fit, in 64 bits because the
    // product grows with the copies.
    if (s->first + static_cast<long long>(s->copies + 1) * s->n - 1 + s->lastBelow > MaxRows)
        throw WorkbookError(QStringLiteral("Foaia de calcul nu mai are loc pentru %1 randuri.").arg(s->n));
    ++s->copies;
    const int at = s->row();
    RefOp tr;
    tr.kind = RefOp::Translate;
    tr.dr = at - s->first;
    s->copy.clear();
    // All n rows are made, also those missing in the template, so that cellFor can index by
    // offset.
    for (int i = 0; i < s->n; ++i) {
        Row r;
        r.r = at + i;
        s->copy.push_back(std::move(r));
    }
    for (const Row& t : s->block) {
        Row& r = s->copy[size_t(t.r - s->first)];
        r.attrs = t.attrs;
        r.cells = t.cells;
        // When extending, the first copy is the original block in its own place, so its formulas
        // keep their stored results.
        if (s->place == Workbook::Place::Extend && tr.dr == 0) continue;   // the block itself
        for (Cell& c : r.cells)
            if (c.hasF) {
                applyToFormula(c.f, tr, true, {});
                c.dropResult();
            }
    }
}

void RowStream::setText(int row, int col, const QString& text)
{
    // After finish() or once the workbook is closed impl is null, and the call does nothing.
    if (Cell* c = s->impl ? s->cellFor(row, col) : nullptr) writeText(*c, text);
}

void RowStream::setNumber(int row, int col, double value)
{
    if (Cell* c = s->impl ? s->cellFor(row, col) : nullptr) writeNumber(*c, value);
}

void RowStream::finish()
{
    Workbook::Impl* impl = s->impl;
    // A second call, such as the one from the destructor after an explicit finish, ends here.
    if (!impl) return;
    s->impl = nullptr;
    impl->openStream = nullptr;
    Sheet& sh = *s->sheet;
    // Cleared before the structural changes below, so the sheet is an ordinary one again.
    sh.streaming = false;
    const int first = s->first, n = s->n, k = s->copies;
    if (k == 0 && s->place == Workbook::Place::Extend) {
        // No copy: the block stays as it was.
        sh.rows.insert(Workbook::Impl::rowPos(sh, first), std::make_move_iterator(s->block.begin()),
                       std::make_move_iterator(s->block.end()));
        sh.merges.insert(sh.merges.end(), s->merges.begin(), s->merges.end());
        sh.dirty = s->wasDirty;
        return;
    }
    if (k > 0) s->writeCopy(*impl);
    s->out.write(s->text);
    s->text.clear();
    // Rows first to first + k * n - 1. It is kept aside for now, because applyOp would not move
    // it.
    Sheet::Segment segment{first, first + k * n - 1, s->col1, s->col2, s->out.finishPiece()};
    // The rest of the sheet moves as the copies made as cells move it.
    if (s->place == Workbook::Place::Replace) {
        if (k > 0) {
            // The copies exist as XML, so the model just opens the room for them. With first 10, n
            // 3 and k 4, 12 rows are inserted at 10, the template's place moves to 22 and its
            // formats are extended back over 10 to 21; then rows 22 to 24 are deleted.
            impl->applyOp(sh, RefOp::InsertRows, first, k * n);
            Workbook::Impl::extendSqrefs(sh, true, first + k * n, n, first, k);
        }
        impl->applyOp(sh, RefOp::DeleteRows, first + k * n, n);
    } else if (k > 1) {
        // The first copy takes the block's own place, so just the other k - 1 need room below it:
        // with the same numbers 9 rows at 13.
        impl->applyOp(sh, RefOp::InsertRows, first + n, (k - 1) * n);
        Workbook::Impl::extendSqrefs(sh, true, first, n, first + n, k - 1);
    }
    // The block's ranges left the model when the stream began, so they are added for every copy,
    // the first included.
    for (int j = 0; j < k; ++j)
        for (const CellRange& m : s->merges)
            sh.merges.push_back({m.row1 + j * n, m.col1, m.row2 + j * n, m.col2});
    if (k > 0) sh.segments.push_back(std::move(segment));
    sh.dirty = true;
}

// -------------------------------------------------------------------- public

Workbook::Impl::~Impl()
{
    // A stream may outlive its workbook; with impl null all its functions turn into no-ops.
    if (openStream) openStream->impl = nullptr;
    closeZip();
}

double dateToSerial(const QDate& date)
{
    // Counts from the 1900 epoch and knows no workbook; for a cell of a 1904 workbook setDate
    // takes the right one.
    return static_cast<double>(kEpoch.daysTo(date));
}

QDate serialToDate(double serial)
{
    // The time of day is dropped, also for negative serials, where floor and not truncation gives
    // the right day.
    return kEpoch.addDays(static_cast<qint64>(std::floor(serial)));
}

Workbook::Workbook() = default;
Workbook::~Workbook() = default;

void Workbook::open(const QString& fileName)
{
    // The old workbook goes first, so after a failed open none is open. The new one is installed
    // when everything has been read.
    close();
    auto impl = std::make_unique<Impl>();
    impl->openFile(fileName);
    impl->sheet();   // a damaged first sheet fails here, not at the first cell read
    d = std::move(impl);
}

void Workbook::close()
{
    // Edits that were not saved are lost.
    d.reset();
}

bool Workbook::isOpen() const { return d != nullptr; }
QString Workbook::fileName() const { return d ? d->fileName : QString(); }
int Workbook::sheetCount() const { return d ? static_cast<int>(d->sheets.size()) : 0; }

QString Workbook::sheetName(int sheet) const
{
    // Sheets count from 1 in the public functions; a number outside the range gives an empty name.
    if (!d || sheet < 1 || sheet > sheetCount()) return {};
    return d->sheets[sheet - 1]->name;
}

int Workbook::sheetIndex(const QString& name) const
{
    // Names are compared without regard to case, as spreadsheet programs treat them; 0 means not
    // found.
    for (int i = 1; i <= sheetCount(); ++i)
        if (d->sheets[i - 1]->name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return 0;
}

int Workbook::activeSheet() const { return d ? d->active + 1 : 0; }

void Workbook::setActiveSheet(int sheet)
{
    // A number outside the workbook is ignored and the active sheet stays.
    if (d && sheet >= 1 && sheet <= sheetCount()) d->active = sheet - 1;
}

int Workbook::lastRow() const
{
    Sheet* sh = d ? d->sheet() : nullptr;
    return sh ? Impl::lastRowOf(*sh) : 0;
}

int Workbook::lastCol() const
{
    Sheet* sh = d ? d->sheet() : nullptr;
    return sh ? Impl::lastColOf(*sh) : 0;
}

QVariant Workbook::cell(int row, int col) const
{
    if (!d) return {};
    Cell* c = d->findCell(row, col);
    return c ? d->value(*c) : QVariant();
}

QString Workbook::cellText(int row, int col) const
{
    QVariant v = cell(row, col);
    switch (v.typeId()) {
    case QMetaType::UnknownType: return {};
    // Fifteen digits hide the noise of binary fractions: 0.1 + 0.2 shows as 0.3.
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    default: return v.toString();
    }
}

QString Workbook::cellFormula(int row, int col) const
{
    if (!d) return {};
    Cell* c = d->findCell(row, col);
    return c && c->hasF ? QString::fromStdString(c->f) : QString();
}

QString Workbook::cellFormat(int row, int col) const
{
    if (!d) return {};
    Cell* c = d->findCell(row, col);
    // A cell that does not exist is asked for as style -1 and so answers General.
    return QString::fromStdString(d->formatCode(c ? c->s : -1));
}

bool Workbook::isDateCell(int row, int col) const
{
    if (!d) return false;
    Cell* c = d->findCell(row, col);
    return c && d->isDateStyle(c->s);
}

void Workbook::setText(int row, int col, const QString& text)
{
    Cell* c = d ? d->cellFor(row, col) : nullptr;
    if (c) writeText(*c, text);
}

void Workbook::setNumber(int row, int col, double value)
{
    Cell* c = d ? d->cellFor(row, col) : nullptr;
    if (c) writeNumber(*c, value);
}

void Workbook::setDate(int row, int col, const QDate& date)
{
    Cell* c = d ? d->cellFor(row, col) : nullptr;
    if (!c) return;
    // Clears the old content but keeps the style, so an invalid date leaves a formatted blank
    // cell.
    writeText(*c, QString());
    if (!date.isValid()) return;
    c->s = d->dateStyleFor(c->s);
    // The serial has to be counted from the epoch this workbook uses, or the date would read back
    // 1462 days off.
    QDate base = d->date1904 ? kEpoch1904 : kEpoch;
    c->v = numberText(static_cast<double>(base.daysTo(date)));
}

void Workbook::setNumberFormat(int row, int col, const QString& code)
{
    Cell* c = d ? d->cellFor(row, col) : nullptr;
    // The cell is created if it is missing; its value stays as it is.
    if (c) c->s = d->formatStyleFor(c->s, code.toStdString());
}

void Workbook::setEmpty(int row, int col)
{
    if (!d) return;
    // Looks without creating, so emptying an unused place adds nothing to the sheet. The style is
    // kept.
    if (Cell* c = d->findCell(row, col)) {
        writeText(*c, QString());
        d->sheet()->dirty = true;
    }
}

void Workbook::setValue(int row, int col, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        setEmpty(row, col);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::QString: setText(row, col, value.toString()); break;
    case QMetaType::QDate: setDate(row, col, value.toDate()); break;
    // A moment is stored as its date; the time of day is not written.
    case QMetaType::QDateTime: setDate(row, col, value.toDateTime().date()); break;
    case QMetaType::Bool: setNumber(row, col, value.toBool() ? 1 : 0); break;
    default: {
        bool ok = false;
        // Whatever converts to a number is stored as one, the rest as text. Strings have been
        // handled above, so the text "12" stays text.
        double x = value.toDouble(&ok);
        if (ok) setNumber(row, col, x);
        else setText(row, col, value.toString());
    }
    }
}

void Workbook::insertRowCopies(int firstRow, int rowCount, int atRow, int copies)
{
    if (d) d->insertRowCopies(firstRow, rowCount, atRow, copies);
}

void Workbook::insertColumnCopies(int firstCol, int colCount, int atCol, int copies)
{
    if (d) d->insertColumnCopies(firstCol, colCount, atCol, copies);
}

void Workbook::deleteRows(int firstRow, int count)
{
    if (d) d->deleteRows(firstRow, count);
}

void Workbook::setColumnBreaks(const std::vector<int>& afterColumns)
{
    Sheet* sh = d ? d->sheet() : nullptr;
    if (!sh) return;
    pugi::xml_node root = sh->doc.document_element();
    // The list given replaces all the breaks there were; an empty list just removes them.
    if (pugi::xml_node old = childNamed(root, "colBreaks")) root.remove_child(old);
    if (!afterColumns.empty()) {
        // Its place among the sheet's parts: after the page setup and the row breaks.
        pugi::xml_node breaks = Impl::insertAfterLast(
            root, sh->prefix + "colBreaks",
            {"sheetData", "sheetCalcPr", "sheetProtection", "protectedRanges", "scenarios", "autoFilter", "sortState",
             "dataConsolidate", "customSheetViews", "mergeCells", "phoneticPr", "conditionalFormatting",
             "dataValidations", "hyperlinks", "printOptions", "pageMargins", "pageSetup", "headerFooter", "rowBreaks"});
        breaks.append_attribute("count") = int(afterColumns.size());
        breaks.append_attribute("manualBreakCount") = int(afterColumns.size());
        for (int col : afterColumns) {
            // A break's id is the 0-based column it stands left of: the 1-based column it follows.
            pugi::xml_node b = breaks.append_child((sh->prefix + "brk").c_str());
            b.append_attribute("id") = col;
            b.append_attribute("max") = 16383;
            // Marks the break as set by hand, in line with manualBreakCount above.
            b.append_attribute("man") = 1;
        }
    }
    sh->dirty = true;
}

std::vector<CellRange> Workbook::mergedRanges() const
{
    Sheet* sh = d ? d->sheet() : nullptr;
    return sh ? sh->merges : std::vector<CellRange>{};
}

double Workbook::rowHeight(int row) const
{
    Sheet* sh = d ? d->sheet() : nullptr;
    if (!sh) return 0;
    auto it = Impl::rowPos(*sh, row);
    if (it == sh->rows.end() || it->r != row) return 0;
    // The stored height in points, or 0 if the row has none. Heights that save() fits to wrapped
    // text show here just after saving.
    for (const auto& [n, v] : it->attrs)
        if (n == "ht") {
            double h = 0;
            return parseNumber(v, h) ? h : 0;
        }
    return 0;
}

void Workbook::save(const QString& fileName, bool overwrite)
{
    if (!d) throw WorkbookError(QStringLiteral("Nu este deschis niciun registru de calcul."));
    d->save(fileName, overwrite);
}

// ---------------------------------------------------------------- a sheet read forward

namespace {

// Inflated a piece at a time; text taken is dropped once this much of it gathers.
constexpr size_t kRowChunk = size_t(64) << 10;

// The four characters XML counts as white space, independent of the locale.
bool xmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

// The reader works on a window of inflated text. Rows are cut out and parsed one by one, and
// everything else is collected in skeleton, so a sheet of any length needs little memory.
struct SheetRows::State {
    Workbook::Impl book;
    const Sheet* sheet = nullptr;   // the first sheet, when it is a worksheet
    bool readable = true;
    zip_file_t* zf = nullptr;
    // Set by openEntry and counted down by fill(); the part has ended when it reaches 0.
    zip_uint64_t left = 0;  // of the part's unpacked size, not read yet
    zip_uint64_t partSize = 0;
    std::string buf;        // inflated text from pos on not yet taken
    size_t pos = 0;
    // eof means that no more text can be inflated, though buf may still hold some; ended means
    // that next() has nothing left to give.
    bool eof = false, ended = false;
    std::string skeleton;   // the part without its rows: parsed whole at its end
    bool inData = false;    // inside sheetData
    int lastR = 0;
    size_t cellCount = 0;
    // Filled because readRow expects it. Dependent formulas are not resolved here, as just values
    // are handed out.
    std::map<std::string, FormulaMaster> masters;
    // Parsed inside buf, so its nodes are good just until the text there moves; readRow copies
    // what is kept.
    pugi::xml_document rowDoc;
    Row current;
    std::vector<int> columns;
    bool valued = false;   // cells holds current's values
    std::vector<std::pair<int, QVariant>> cells;

    ~State() { closeEntry(); }

    void closeEntry()
    {
        if (zf) zip_fclose(zf);
        zf = nullptr;
    }

    [[noreturn]] void damagedPart() const { throw WorkbookError(damaged(book.fileName)); }

    void start()
    {
        // Also serves rewind(), so every part of the position is reset, the row and cell counts
        // included.
        closeEntry();
        buf.clear();
        pos = 0;
        eof = ended = inData = false;
        skeleton.clear();
        lastR = 0;
        cellCount = 0;
        masters.clear();
        current = Row{};
        columns.clear();
        cells.clear();
        // There is no row yet, and the empty list is the right answer for that.
        valued = true;
        if (!sheet) {
            eof = ended = true;
            return;
        }
        zf = book.openEntry(sheet->part, left);
        partSize = left;
        fill();
        // Rows are cut out of the text by their UTF-8 markup; a part in another encoding is
        // left to the workbook.
        if (buf.compare(0, 3, "\xEF\xBB\xBF") == 0) buf.erase(0, 3);
        const size_t first = buf.find_first_not_of(" \t\r\n");
        // XML in UTF-8 starts with '<' and has no zero bytes; UTF-16 text shows them in its first
        // piece.
        if (first != std::string::npos && (buf[first] != '<' || buf.find('\0') != std::string::npos))
            readable = false;
        if (buf.compare(0, 5, "<?xml") == 0) {
            const size_t end = find("?>", 0);
            // The encoding is looked for in the declaration alone; a match after its end is
            // disregarded.
            const size_t at = end == std::string::npos ? end : buf.find("encoding", 0);
            if (at != std::string::npos && at < end) {
                // Takes the name between whichever quotes are used. If it cannot be cut out, the
                // name stays empty and the part counts as not readable.
                size_t q = buf.find_first_of("\"'", at);
                const size_t qe = q == std::string::npos ? q : buf.find(buf[q], q + 1);
                const QString name = qe == std::string::npos || qe > end
                                         ? QString()
                                         : QString::fromLatin1(buf.data() + q + 1, qsizetype(qe - q - 1));
                readable = name.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0
                        || name.compare(QLatin1String("utf8"), Qt::CaseInsensitive) == 0;
            }
        }
        if (!readable) {
            closeEntry();
            eof = ended = true;
        }
    }

    // More of the part; false at its end. Read as the workbook reads a part: its size and no
    // further.
    bool fill()
    {
        if (eof) return false;
        if (left == 0) {
            eof = true;
            closeEntry();
            return false;
        }
        // Never asks for more than the size stated in the package, in pieces of at most kRowChunk.
        const size_t at = buf.size(), want = size_t(std::min<zip_uint64_t>(left, kRowChunk));
        buf.resize(at + want);
        const zip_int64_t got = zip_fread(zf, buf.data() + at, want);
        buf.resize(at + size_t(std::max<zip_int64_t>(got, 0)));
        // The stated size has not been reached, so running out of data here is damage and not the
        // end.
        if (got <= 0) damagedPart();
        left -= zip_uint64_t(got);
        return true;
    }

    // Where text stands from `from` on, reading on as needed; npos when the part ends first.
    size_t find(const char* text, size_t from)
    {
        const size_t n = std::strlen(text);
        for (;;) {
            const size_t at = buf.find(text, from, n);
            if (at != std::string::npos) return at;
            // A match may lie across two pieces, so the search resumes n - 1 characters before the
            // old end: after 100 characters, "-->" is looked for again from 98.
            if (buf.size() >= n) from = std::max(from, buf.size() - n + 1);
            if (!fill()) return std::string::npos;
        }
    }

    size_t endOf(const char* text, size_t from)
    {
        // For constructs that must be closed; reaching the end of the part first means damage.
        const size_t at = find(text, from);
        if (at == std::string::npos) damagedPart();
        return at + std::strlen(text);
    }

    // One past the markup at lt when it is no element's tag (comment, CDATA section,
    // processing instruction, declaration); 0 for a tag.
    size_t other(size_t lt)
    {
        // Nine characters are what the longest opening, that of a CDATA section, takes to compare.
        // The part may end sooner.
        while (buf.size() < lt + 9 && fill()) {}
        if (lt + 1 < buf.size() && buf[lt + 1] != '!' && buf[lt + 1] != '?') return 0;
        const auto at = [&](const char* t) { return buf.compare(lt, std::strlen(t), t) == 0; };
        // The search starts behind the opening, so its own dashes are not taken for the end.
        if (at("<!--")) return endOf("-->", lt + 4);
        if (at("<![CDATA[")) return endOf("]]>", lt + 9);
        if (at("<?")) return endOf("?>", lt + 2);
        if (!at("<!")) return 0;
        int depth = 0;   // a document type's internal subset lies in brackets
        for (size_t i = lt + 2;; ++i) {
            if (i >= buf.size() && !fill()) damagedPart();
            if (buf[i] == '[') ++depth;
            else if (buf[i] == ']') --depth;
            else if (buf[i] == '>' && depth <= 0) return i + 1;
        }
    }

    // The '>' that ends the tag at lt (attribute values may hold one).
    size_t tagEnd(size_t lt)
    {
        // Returns an index and not a pointer, because fill() may move the buffer; text is just
        // appended at its end, so positions stay right.
        char quote = 0;
        for (size_t i = lt + 1;; ++i) {
            if (i >= buf.size() && !fill()) damagedPart();
            const char c = buf[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                return i;
            }
        }
    }

    // The local name of the tag at lt, ending at e.
    std::string tagName(size_t lt, size_t e) const
    {
        // Gives "row" for a start tag, an end tag and an empty one alike, with any prefix removed.
        size_t from = lt + 1 + (buf[lt + 1] == '/' ? 1 : 0), to = from;
        while (to < e && !xmlSpace(buf[to]) && buf[to] != '/' && buf[to] != '>') ++to;
        return localName(buf.substr(from, to - from).c_str());
    }

    // One past the end tag of the row whose start tag ends at from.
    size_t rowEnd(size_t from)
    {
        for (size_t i = from;;) {
            const size_t lt = find("<", i);
            if (lt == std::string::npos) damagedPart();
            // Comments and CDATA sections are stepped over whole, so an end tag quoted inside one
            // does not end the row.
            if (const size_t end = other(lt)) {
                i = end;
                continue;
            }
            // Only end tags matter: no '<' stands inside a start tag.
            if (buf.size() < lt + 2 && !fill()) damagedPart();
            if (buf[lt + 1] != '/') {
                i = lt + 1;
                continue;
            }
            const size_t e = tagEnd(lt);
            // The end tag has to be a row's; those of cells and values inside are passed.
            if (tagName(lt, e) == "row") return e + 1;
            i = e + 1;
        }
    }

    // The row element in [from, to) as the workbook reads it; false when it holds no cell.
    bool take(size_t from, size_t to)
    {
        // Parsed where it lies: the text is not read again.
        if (!rowDoc.load_buffer_inplace(buf.data() + from, to - from, kParseOptions, pugi::encoding_utf8))
            damagedPart();
        // The row was cut out of its parents, so the levels of the sheet's root and sheetData are
        // added to compare with the same limit.
        if (nesting(rowDoc) + 2 > kMaxDepth) throw WorkbookError(tooLarge(book.fileName));
        // lastR and cellCount run on from row to row, as in load(), so unnumbered rows and the
        // cell limit work alike.
        Row r = book.readRow(rowDoc.first_child(), lastR, cellCount, masters);
        if (r.cells.empty()) return false;
        current = std::move(r);
        columns.clear();
        for (const Cell& c : current.cells) columns.push_back(c.col);
        // Values are converted when asked for; a caller that looks at the columns alone saves the
        // work.
        valued = false;
        return true;
    }

    const std::vector<std::pair<int, QVariant>>& values()
    {
        // Converted once per row and then kept, so repeated calls return the same list.
        if (!valued) {
            cells.clear();
            for (const Cell& c : current.cells) cells.emplace_back(c.col, book.value(c));
            valued = true;
        }
        return cells;
    }

    // The part's text without its rows, checked as the workbook checks the whole.
    void finish()
    {
        ended = true;
        pugi::xml_document doc;
        // Run at the end so that damage outside the rows is noticed too: the text left over has to
        // be a well-formed sheet with its sheetData.
        book.parse(doc, skeleton);
        if (!childNamed(doc.document_element(), "sheetData")) damagedPart();
        skeleton.clear();
        skeleton.shrink_to_fit();
    }
};

SheetRows::SheetRows(const QString& fileName) : s(std::make_unique<State>())
{
    s->book.openFile(fileName);
    Sheet* first = s->book.sheets.front().get();
    // A first sheet without cells, such as a chart, is read as one with no rows.
    s->sheet = first->worksheet ? first : nullptr;
    s->start();
}

SheetRows::~SheetRows() = default;

bool SheetRows::readable() const { return s->readable; }
qint64 SheetRows::partSize() const { return qint64(s->partSize); }
// 0 before the first call of next().
int SheetRows::row() const { return s->current.r; }
const std::vector<int>& SheetRows::columns() const { return s->columns; }
// The list belongs to the reader and is replaced by the next row or a rewind.
const std::vector<std::pair<int, QVariant>>& SheetRows::cells() const { return s->values(); }

void SheetRows::rewind()
{
    // Inflates the part again from its start; the package and its shared strings stay loaded.
    s->start();
}

bool SheetRows::next()
{
    State& d = *s;
    if (d.ended) return false;
    for (;;) {
        // The one place where used text is dropped. Positions found later in a turn stay valid
        // because fill() just appends.
        if (d.pos >= kRowChunk) {
            d.buf.erase(0, d.pos);
            d.pos = 0;
        }
        const size_t lt = d.buf.find('<', d.pos);
        if (lt == std::string::npos) {
            // Text without a tag still belongs to the part and goes to the skeleton before more is
            // read.
            d.skeleton.append(d.buf, d.pos);
            d.pos = d.buf.size();
            if (!d.fill()) {
                d.finish();
                return false;
            }
            continue;
        }
        d.skeleton.append(d.buf, d.pos, lt - d.pos);
        if (const size_t end = d.other(lt)) {
            d.skeleton.append(d.buf, lt, end - lt);
            d.pos = end;
            continue;
        }
        const size_t e = d.tagEnd(lt);
        const bool closing = d.buf[lt + 1] == '/', empty = d.buf[e - 1] == '/';
        const std::string name = d.tagName(lt, e);
        // Just inside sheetData is an element of this name a row of cells; elsewhere it goes to
        // the skeleton like any other.
        if (d.inData && !closing && name == "row") {
            const size_t end = empty ? e + 1 : d.rowEnd(e + 1);
            // Moved past the row before it is parsed, since parsing in place overwrites that
            // stretch of the buffer.
            d.pos = end;
            // A row without cells is passed over and the search goes on.
            if (d.take(lt, end)) return true;
            continue;
        }
        // An empty sheetData has no end tag, so it must not switch the state on.
        if (name == "sheetData" && !empty) d.inData = !closing;
        d.skeleton.append(d.buf, lt, e + 1 - lt);
        d.pos = e + 1;
    }
}

} // namespace wb
