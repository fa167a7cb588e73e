// Text building and input checks of the shared routines.
#include "core/routines.h"

#include <gtest/gtest.h>

using R = TForm1Routines;

namespace {
// Checks the text and input helpers of TForm1Routines through tables of inputs with their expected
// results. The helpers are static and are called without an object, so the rows do not depend on
// each other or on their order. Pair holds source text as UTF-8, which the loops convert with
// fromUtf8 to keep the Romanian letters whole, and each loop adds the row's input to a failure
// message.
struct Pair {
    const char* in;
    const char* out;
};
}

TEST(CleanText, TrimsCollapsesBlanksAndTurnsQuotes)
{
    // Tabs and line ends count as blanks when trimming. In the first row the outer blanks go, the
    // inner two become one, and the double quotes become apostrophes.
    const Pair cases[] = {
        {"  Ion  \"Vasile\"   ", "Ion 'Vasile'"},
        {"a    b  c", "a b c"},
        {"\t\r\nx y\r\n", "x y"},
        {"", ""},
        {"   ", ""},
        {"Şandru  Ţuţu", "Şandru Ţuţu"},
    };
    for (const Pair& c : cases)
        EXPECT_EQ(R::CleanText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(TitleCase, UpperCasesEveryWordStart)
{
    // A hyphen or an apostrophe starts a new word, a digit does not: "o'neil" gives "O'Neil" but
    // "ana2b" gives "Ana2b". Other letters are lowered, and blanks are trimmed and collapsed as in
    // CleanText.
    const Pair cases[] = {
        {"ION-POPESCU ana", "Ion-Popescu Ana"},
        {"  maria   ioana ", "Maria Ioana"},
        {"o'neil", "O'Neil"},
        {"ana2b maria", "Ana2b Maria"},
        {"IONIŢĂ ŞTEFAN", "Ioniţă Ştefan"},
        {"", ""},
    };
    for (const Pair& c : cases)
        EXPECT_EQ(R::TitleCase(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(CapitalizeFirst, FirstUpperRestLower)
{
    // Blanks are trimmed before the first letter is chosen; otherwise the leading blank would be
    // the one capitalised. Text of blanks alone ends up empty.
    EXPECT_EQ(R::CapitalizeFirst("  mARIA "), "Maria");
    EXPECT_EQ(R::CapitalizeFirst("   "), "");
}

TEST(AndJoin, JoinsBracketedConditions)
{
    // AND goes between a closing and an opening bracket that touch. A single condition is returned
    // unchanged, so the result can be used without counting conditions.
    EXPECT_EQ(R::AndJoin(" (a)(b)(c) "), "(a) AND (b) AND (c)");
    EXPECT_EQ(R::AndJoin("(ANUL=2015)"), "(ANUL=2015)");
    EXPECT_EQ(R::AndJoin(""), "");
}

// Two ways of working are covered. Normally the search restarts after each replacement: "aab"
// becomes "ab", which matches again and becomes "b". When the replacement contains the searched
// text, that would never finish, so one pass is made.
TEST(ReplaceAll, ReplacesUntilNoneIsLeft)
{
    EXPECT_EQ(R::ReplaceAll("a,b,,c", ",", ";"), "a;b;;c");
    // The search starts again at the beginning: a replacement can make a new occurrence.
    EXPECT_EQ(R::ReplaceAll("aab", "ab", "b"), "b");
    // An empty search text would match at every position, so the input comes back unchanged.
    EXPECT_EQ(R::ReplaceAll("abc", "", "x"), "abc");
    // A replacement holding the searched text ends (one pass) instead of running forever.
    EXPECT_EQ(R::ReplaceAll("a.b.c", ".", ".."), "a..b..c");
}

TEST(AreaText, HectaresAndAres)
{
    // 10000 square metres make a hectare and 100 an are: 15050 is 1 ha with 5050 left, written
    // 50.50. Below a hectare the first part is dropped, but zero ares are still written. Zero and
    // negative areas give the caller's own text.
    struct C { qint64 m2; const char* out; } cases[] = {
        {15050, "1 ha 50.50 ari"}, {1250, "12.50 ari"}, {10000, "1 ha 0.00 ari"},
        {50, "0.50 ari"}, {0, "-"}, {-3, "-"}, {1234567, "123 ha 45.67 ari"},
    };
    for (const C& c : cases)
        EXPECT_EQ(R::AreaText(c.m2, "-"), c.out) << c.m2;
}

TEST(WeightText, KilogramsAndGrams)
{
    // A part that is zero is left out. Whole kilograms therefore keep the blank after "Kg", as in
    // "1 Kg ", which matters when comparing or joining the result.
    struct C { qint64 g; const char* out; } cases[] = {
        {1250, "1 Kg 250 gr."}, {1000, "1 Kg "}, {250, "250 gr."}, {0, "nimic"}, {-1, "nimic"},
    };
    for (const C& c : cases)
        EXPECT_EQ(R::WeightText(c.g, "nimic"), c.out) << c.g;
}

TEST(NumberInWords, RomanianWords)
{
    // Words exist for 0 to 99; values on either side, -1 included, give the same fallback text.
    // Compounds are joined without blanks: 21 is "douazeci", "si", "unu".
    struct C { int n; const char* out; } cases[] = {
        {0, "zero"}, {1, "unu"}, {10, "zece"}, {11, "unsprezece"}, {12, "doisprezece"},
        {14, "patrusprezece"}, {16, "sasesprezece"}, {19, "nouasprezece"}, {20, "douazeci"},
        {21, "douazecisiunu"}, {29, "douazecisinoua"}, {30, "treizeci"}, {45, "patruzecisicinci"},
        {60, "sasezeci"}, {99, "nouazecisinoua"}, {100, "peste o suta"}, {-1, "peste o suta"},
    };
    for (const C& c : cases)
        EXPECT_EQ(R::NumberInWords(c.n), c.out) << c.n;
}

TEST(ZeroAsEmpty, ZeroAndNonNumbersGiveEmpty)
{
    EXPECT_EQ(R::ZeroAsEmpty("0"), "");
    // The numeric value decides, not the spelling, so "0.00" is blank too. A number other than
    // zero comes back as it was written.
    EXPECT_EQ(R::ZeroAsEmpty("0.00"), "");
    EXPECT_EQ(R::ZeroAsEmpty("abc"), "");
    EXPECT_EQ(R::ZeroAsEmpty(""), "");
    EXPECT_EQ(R::ZeroAsEmpty("12.5"), "12.5");
}

TEST(FormatNonZero, BlankForZeroElseFormatted)
{
    EXPECT_EQ(R::FormatNonZero("", "0.00", 0), "");
    EXPECT_EQ(R::FormatNonZero("-", "0.00", 1.5), "1.50");
    // "#" shows a digit when there is one, "0" always does: 2.1 stays "2.1" under "0.###", 0.5
    // loses its leading zero under "#.##", and 7 becomes "007" under "000".
    EXPECT_EQ(R::FormatNonZero("", "0.###", 2.1256), "2.126");
    EXPECT_EQ(R::FormatNonZero("", "0.###", 2.1), "2.1");
    EXPECT_EQ(R::FormatNonZero("", "#.##", 0.5), ".5");
    // Halves are rounded away from zero, here 2.5 to 3 and below -1.25 to -1.3. Both values are
    // exact in binary, so these are true ties; rounding half to even would give 2 and -1.2.
    EXPECT_EQ(R::FormatNonZero("", "0", 2.5), "3");
    EXPECT_EQ(R::FormatNonZero("", "0.0", -1.25), "-1.3");
    EXPECT_EQ(R::FormatNonZero("", "000", 7), "007");
}

TEST(SexCodeFromCnp, MenAndEmptyGiveOne)
{
    EXPECT_EQ(R::SexCodeFromCnp(""), "1");
    // The first digit decides: 1 and 5 give "1", 2 and 6 give "2". No length or control digit is
    // needed for the empty text, which also gives "1".
    EXPECT_EQ(R::SexCodeFromCnp("1800101123456"), "1");
    EXPECT_EQ(R::SexCodeFromCnp("5010101123456"), "1");
    EXPECT_EQ(R::SexCodeFromCnp("2800101123456"), "2");
    EXPECT_EQ(R::SexCodeFromCnp("6010101123456"), "2");
}

TEST(CheckPhone, TenDigitsWithKnownPrefix)
{
    // Blanks and hyphens are dropped before the ten digits are counted. The prefixes 07, 02 and 03
    // pass; 00 and 04 fail despite the right length.
    EXPECT_TRUE(R::CheckPhone("0722 123 456"));
    EXPECT_TRUE(R::CheckPhone("0212-345-678"));
    EXPECT_TRUE(R::CheckPhone("0312345678"));
    EXPECT_FALSE(R::CheckPhone("0012345678"));
    EXPECT_FALSE(R::CheckPhone("0412345678"));
    EXPECT_FALSE(R::CheckPhone("072212345"));
    EXPECT_FALSE(R::CheckPhone("07221234567"));
}

TEST(CheckEmail, ShapeOfAnAddress)
{
    // Lengths include the dot: "x.ro" has 4 characters and fails, "mail.ro" has 7. Endings of two
    // and three characters pass.
    struct C { const char* in; bool ok; } cases[] = {
        {"ion@mail.ro", true},
        {"ion.pop@yahoo.com", true},
        {"i_o-n@sub-d.ro", true},
        {"io@mail.ro", false},        // local part shorter than 3
        {"ion@x.ro", false},          // domain shorter than 5
        {"ion@mailro", false},        // no dot in the domain
        {"ion@mail.info", false},     // 4 characters after the dot
        {"ion@mail.co.uk", false},    // a second dot after the first
        {"i on@mail.ro", false},
        {"ion@ma@il.ro", false},
        {"", false},
    };
    for (const C& c : cases)
        EXPECT_EQ(R::CheckEmail(c.in), c.ok) << c.in;
}

TEST(CheckFiscalCode, ControlDigitAndCleaning)
{
    // The last digit checks the others: for 159, 1*3 + 5*2 = 13, and 130 mod 11 leaves 9. The
    // accepted rows also cover a leading RO or R and blanks inside the code.
    struct C { const char* in; bool ok; const char* cleaned; } cases[] = {
        {"RO 1854 7290", true, "18547290"},
        {"R18547290", true, "18547290"},
        {" 14399840 ", true, "14399840"},
        {"159", true, "159"},
        {"18547291", false, "18547291"},
        {"12", false, "12"},
        {"RO12345678901", false, "12345678901"},
        {"ABC", false, "ABC"},
        {"", false, ""},
    };
    for (const C& c : cases) {
        // A fresh copy for each row, because CheckFiscalCode takes the text by reference and
        // cleans it in place.
        QString code = QString::fromLatin1(c.in);
        EXPECT_EQ(R::CheckFiscalCode(code), c.ok) << c.in;
        // The cleaning remains even when the code is refused: "RO12345678901" loses its prefix and
        // still fails. A caller that wants the typed text must keep a copy.
        EXPECT_EQ(code, QString::fromLatin1(c.cleaned)) << c.in;
    }
}
