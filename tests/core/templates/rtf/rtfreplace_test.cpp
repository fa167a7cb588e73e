/*
 * Fills small RTF templates and compares the written file byte for byte with what is expected.
 * Most tests write a template into a temporary folder, set RTFSursa and RTFDest, then call
 * WriteHeader, AddPair or AddRTF, Generate and Finish in that order. Where the shown text matters
 * more than the bytes, the output goes through a small RTF reader kept here, or through
 * LibreOffice. Message boxes are scripted, so a test queues its answers before the call that will
 * ask.
 */
#include "core/templates/rtfreplace.h"

#include "common/test_support.h"
#include "common/scripted_ui.h"
#include "platform/dbf/cp1250.h"
#include "platform/shell/shell.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cctype>

using testsupport::TempDir;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Plain text of an RTF document: enough of the format to tell what a reader shows.
QString rtfToText(const QByteArray& rtf)
{
    QString out;
    struct Group { bool skip; };
    // One entry per open group. The bottom entry is never popped, so last() stays valid even when
    // the input has more closing braces than opening ones.
    QList<Group> stack{{false}};
    const auto n = rtf.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = rtf[i];
        // Taken afresh for each character, because pushing or popping a group can invalidate the
        // reference. A new group starts with its parent's flag, and the closing brace brings the
        // parent's own flag back.
        bool& skip = stack.last().skip;
        if (c == '{') {
            stack.push_back({skip});
        } else if (c == '}') {
            if (stack.size() > 1)
                stack.pop_back();
        } else if (c == '\r' || c == '\n') {
        } else if (c == '\\' && i + 1 < n) {
            const char d = rtf[++i];
            if (d == '\\' || d == '{' || d == '}') {
                if (!skip)
                    out += QLatin1Char(d);
            } else if (d == '\'' && i + 2 < n) {
                // Two hex digits of a CP1250 byte: \'aa gives 170, which decodes to Ş. The index
                // stands on the quote here, so adding 2 leaves it on the second digit and the loop
                // steps past it.
                const int b = rtf.mid(i + 1, 2).toInt(nullptr, 16);
                i += 2;
                if (!skip)
                    out += cp1250::decodeChar(static_cast<unsigned char>(b));
            } else if (d == '*') {
                // Marks a destination that a reader may ignore; the rest of the group is skipped
                // up to its closing brace.
                skip = true;
            } else if (std::isalpha(static_cast<unsigned char>(d))) {
                QByteArray word(1, d);
                while (i + 1 < n && std::isalpha(static_cast<unsigned char>(rtf[i + 1])))
                    word += rtf[++i];
                // The numeric parameter is read and dropped, and one space after it belongs to the
                // control word. So "\f0 Nr." yields "Nr." without a leading space.
                while (i + 1 < n && (rtf[i + 1] == '-' || std::isdigit(static_cast<unsigned char>(rtf[i + 1]))))
                    ++i;
                if (i + 1 < n && rtf[i + 1] == ' ')
                    ++i;
                // The word was read to its last letter before this comparison, so \pard is not
                // taken for \par and adds no line break.
                if (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info")
                    skip = true;
                else if (!skip && word == "par")
                    out += QLatin1Char('\n');
                else if (!skip && word == "page")
                    out += QLatin1Char('\f');
                else if (!skip && word == "tab")
                    out += QLatin1Char('\t');
            }
            // any other control symbol ("\2", "\~" ...) shows nothing
        } else if (!skip) {
            out += QLatin1Char(c);
        }
    }
    return out;
}

struct Pair { const char* key; QString value; };

struct Golden {
    const char* name;
    QByteArray tmpl;
    QList<Pair> pairs;
    int copies;
    QByteArray expected;
};

class RTFReplaceTest : public ::testing::Test {
protected:
    ScriptedUi script;

    // Header, one Generate with the pairs, Finish; the output bytes.
    QByteArray make(const QByteArray& tmpl, const QList<Pair>& pairs, int copies = 1)
    {
        // Every call reuses the same two file names, so a later case overwrites the files of the
        // one before. The checks are EXPECT because gtest's ASSERT macros need a function that
        // returns void.
        writeFile(dir.file("t.rtf"), tmpl);
        TRTFReplace r;
        r.RTFSursa = dir.file("t.rtf");
        r.RTFDest = dir.file("out.rtf");
        EXPECT_TRUE(r.WriteHeader());
        for (const Pair& p : pairs)
            r.AddPair(QString::fromUtf8(p.key), p.value);
        EXPECT_TRUE(r.Generate(copies));
        EXPECT_TRUE(r.Finish());
        return readFile(r.RTFDest);
    }

    TempDir dir;
};

TEST_F(RTFReplaceTest, GoldenOutputs)
{
    // Each expected output has CRLF line ends and one closing brace on a line of its own, whatever
    // the template had. With two copies, \page stands between them and not after the last. In the
    // case with Romanian letters, the value ends in an s with comma below, which CP1250 lacks; it
    // is written as \'ba, the byte of the cedilla form.
    const QList<Golden> cases = {
        {"header ends on the \\pard line, whose text before it closes the header",
         "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0 Arial;}}\r\n"
         "{\\colortbl;}\\viewkind4 \\pard\\plain Nume: [NUME]\\par\r\n"
         "}\r\n",
         {{"[NUME]", "Ion"}}, 1,
         "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0 Arial;}}\r\n"
         "{\\colortbl;}\\viewkind4\r\n"
         "\\pard\\plain Nume: Ion\\par\r\n"
         "}\r\n"},
        {"two copies with \\page; LF lines and no last line end",
         "{\\rtf1\\ansi\n\\pard [A]\\par\n}",
         {{"[A]", "x"}}, 2,
         "{\\rtf1\\ansi\r\n\\pard x\\par\r\n\\page\r\n\\pard x\\par\r\n}\r\n"},
        {"a marker added three times fills its line three times",
         "{\\rtf1\r\n\\pard\r\n[L]\\par\r\nfix\\par\r\n}\r\n",
         {{"[L]", "A"}, {"[L]", "B"}, {"[L]", "C"}}, 1,
         "{\\rtf1\r\n\\pard\r\nA\\par\r\nB\\par\r\nC\\par\r\nfix\\par\r\n}\r\n"},
        {"markers found without regard to case, every occurrence",
         "{\\rtf1\r\n\\pard [judet] [Judet] [JUDET]\\par\r\n}\r\n",
         {{"[JUDET]", "ALBA"}}, 1,
         "{\\rtf1\r\n\\pard ALBA ALBA ALBA\\par\r\n}\r\n"},
        {"an empty value gives ten dots",
         "{\\rtf1\r\n\\pard Nr. [NR]\\par\r\n}\r\n",
         {{"[NR]", ""}}, 1,
         "{\\rtf1\r\n\\pard Nr. ..........\\par\r\n}\r\n"},
        {"braces become parentheses, a backslash is doubled, Romanian letters as \\'hh",
         "{\\rtf1\r\n\\pard [V]\\par\r\n}\r\n",
         {{"[V]", QString::fromUtf8("{a}\\par Ştiţă ș")}}, 1,
         "{\\rtf1\r\n\\pard (a)\\\\par \\'aati\\'fe\\'e3 \\'ba\\par\r\n}\r\n"},
        {"text on the closing line is kept, its brace dropped",
         "{\\rtf1\r\n\\pard\r\n{\\b [T]}\r\nfinal [T]}\r\n",
         {{"[T]", "t"}}, 1,
         "{\\rtf1\r\n\\pard\r\n{\\b t}\r\nfinal t\r\n}\r\n"},
        {"a marker never added stays",
         "{\\rtf1\r\n\\pard [X] [Y]\\par\r\n}\r\n",
         {{"[X]", "1"}}, 1,
         "{\\rtf1\r\n\\pard 1 [Y]\\par\r\n}\r\n"},
    };
    for (const Golden& g : cases)
        EXPECT_EQ(make(g.tmpl, g.pairs, g.copies), g.expected) << g.name;
    // Counted once after the loop, so it covers all the cases: none of them may show a message.
    EXPECT_EQ(script.Shown().size(), 0);
}

TEST_F(RTFReplaceTest, ValuesReadBackAsTyped)
{
    const QByteArray tmpl = "{\\rtf1\\ansi\\ansicpg1250{\\fonttbl{\\f0\\fcharset238 Arial;}}\r\n"
                            "\\pard\\f0 Nr. [NR] din [LOC]\\par\r\n}\r\n";
    const QByteArray out = make(tmpl, {{"[NR]", "12\\2015"},
                                       {"[LOC]", QString::fromUtf8("Mărăşeşti {Ţara} ăîâşţ ĂÎÂŞŢ")}});
    // The backslash survives because it is doubled in the file and the reader folds the pair back
    // into one. Braces do not come back: they were written as parentheses. The final line break
    // comes from \par, since raw line ends count for nothing in RTF.
    EXPECT_EQ(rtfToText(out),
              QString::fromUtf8("Nr. 12\\2015 din Mărăşeşti (Ţara) ăîâşţ ĂÎÂŞŢ\n"));
}

TEST_F(RTFReplaceTest, ProgramFragmentGoesInAsBuilt)
{
    writeFile(dir.file("t.rtf"), "{\\rtf1\r\n\\pard [P]\r\n}\r\n");
    TRTFReplace r;
    r.RTFSursa = dir.file("t.rtf");
    r.RTFDest = dir.file("out.rtf");
    ASSERT_TRUE(r.WriteHeader());
    // AddRTF inserts its value without escaping, so \tab and \par stay control words. Text that is
    // not markup must go through RTFText first, which turns a\b into a\\b.
    r.AddRTF("[P]", "BF 12\\tab " + TRTFReplace::RTFText("a\\b") + " \\par ");
    r.Generate(1);
    r.Finish();
    EXPECT_EQ(readFile(r.RTFDest), "{\\rtf1\r\n\\pard BF 12\\tab a\\\\b \\par \r\n}\r\n");
}

TEST_F(RTFReplaceTest, TemplateWithoutPardIsRefused)
{
    writeFile(dir.file("t.rtf"), "{\\rtf1 no body}\r\n");
    // Queued before WriteHeader, which shows one error box for a template that has no \pard to
    // begin the body.
    script.Answer(ServiceUi::mrOk);
    TRTFReplace r;
    r.RTFSursa = dir.file("t.rtf");
    r.RTFDest = dir.file("out.rtf");
    EXPECT_FALSE(r.WriteHeader());
    EXPECT_FALSE(QFile::exists(r.RTFDest));
    ASSERT_EQ(script.Shown().size(), 1);
    EXPECT_EQ(script.Shown()[0].kind, ServiceUi::mtError);
}

TEST_F(RTFReplaceTest, MissingOrEmptyTemplate)
{
    TRTFReplace r;
    r.RTFDest = dir.file("out.rtf");
    // An output left from before tells the two failures apart: a missing template leaves it alone,
    // while an empty template removes it.
    writeFile(r.RTFDest, "old");
    r.RTFSursa = dir.file("none.rtf");
    EXPECT_FALSE(r.WriteHeader());
    EXPECT_EQ(readFile(r.RTFDest), "old");  // no effect

    writeFile(dir.file("empty.rtf"), "");
    r.RTFSursa = dir.file("empty.rtf");
    EXPECT_FALSE(r.WriteHeader());
    EXPECT_FALSE(QFile::exists(r.RTFDest));
}

TEST_F(RTFReplaceTest, UnwritableOutputIsReported)
{
    writeFile(dir.file("t.rtf"), "{\\rtf1\r\n\\pard x\r\n}\r\n");
    TRTFReplace r;
    r.RTFSursa = dir.file("t.rtf");
    r.RTFDest = dir.file("missing/out.rtf");
    EXPECT_FALSE(r.WriteHeader());  // the callers stop here, silently
    // Two answers for two boxes, one from Generate and one from Finish. The counts at the end
    // cover the whole test, so they also prove that WriteHeader showed nothing.
    script.Answer(ServiceUi::mrOk);
    script.Answer(ServiceUi::mrOk);
    EXPECT_FALSE(r.Generate(1));
    EXPECT_FALSE(r.Finish());
    EXPECT_EQ(script.Shown().size(), 2);
    EXPECT_EQ(script.Unanswered(), 0);
}

// Markers of two runs on one line would start both runs again at every pass.
TEST_F(RTFReplaceTest, LineWithTwoRunsEnds)
{
    // The line is written once, with the first value of each run; x2 and y2 do not reach the
    // output.
    const QByteArray out = make("{\\rtf1\r\n\\pard\r\n[X] [Y]\\par\r\n}\r\n",
                                {{"[X]", "x1"}, {"[X]", "x2"}, {"[Y]", "y1"}, {"[Y]", "y2"}});
    EXPECT_EQ(out, "{\\rtf1\r\n\\pard\r\nx1 y1\\par\r\n}\r\n");
}

TEST_F(RTFReplaceTest, ListsEmptiedAfterGenerate)
{
    writeFile(dir.file("t.rtf"), "{\\rtf1\r\n\\pard [A]\\par\r\n}\r\n");
    TRTFReplace r;
    r.RTFSursa = dir.file("t.rtf");
    r.RTFDest = dir.file("out.rtf");
    ASSERT_TRUE(r.WriteHeader());
    r.AddPair("[A]", "1");
    r.AddPair("[A]", "2");
    r.Generate(1);
    // Generate uses up the pairs, so the second call finds none and leaves [A] in place. Separate
    // calls add their bodies one after another with no \page between them, and Finish closes the
    // document once.
    EXPECT_TRUE(r.Keys.isEmpty());
    EXPECT_EQ(r.RunNext, -1);
    r.Generate(1);
    r.Finish();
    EXPECT_EQ(readFile(r.RTFDest), "{\\rtf1\r\n\\pard 1\\par\r\n\\pard 2\\par\r\n\\pard [A]\\par\r\n}\r\n");
}

// Records each request as "path|folder" and reports success, so nothing is really opened.
class RecordingShell : public shell::Shell {
public:
    bool open(const QString& path, const QString& workDir) override
    {
        opened << path + QLatin1Char('|') + workDir;
        return true;
    }
    QStringList opened;
};

TEST_F(RTFReplaceTest, ShowDocumentOpensOnlyAnExistingFile)
{
    RecordingShell fake;
    // The shell is a local object held by pointer, so it must be unset before the test returns.
    // Only EXPECT checks are used in between, so that last line is always reached.
    shell::setCurrent(&fake);
    TRTFReplace r;
    r.RTFDest = dir.file("out.rtf");
    r.ShowDocument();  // missing
    r.RTFDest = QString();
    r.ShowDocument();
    r.RTFDest = QStringLiteral("out.rtf");  // no folder part
    r.ShowDocument();
    EXPECT_TRUE(fake.opened.isEmpty());
    writeFile(dir.file("out.rtf"), "{}");
    r.RTFDest = dir.file("out.rtf");
    r.ShowDocument();
    EXPECT_EQ(fake.opened, QStringList{dir.file("out.rtf") + QLatin1Char('|') + dir.path()});
    shell::setCurrent(nullptr);
}

} // namespace

TEST(RTFReplace, LibreOfficeReadsTheRomanianLettersOfAValue)
{
    REQUIRE_READER(soffice, "soffice");
    TempDir dir;
    writeFile(dir.file("model.rtf"), "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0 Arial;}}\n"
                                     "\\pard Titular: [NUME]\\par\n}");
    TRTFReplace r;
    r.RTFSursa = dir.file("model.rtf");
    r.RTFDest = dir.file("adeverinta.rtf");
    ASSERT_TRUE(r.WriteHeader());
    r.AddPair("[NUME]", QString::fromUtf8("Ştefan Ţăranu din Băile Râşnov, Înşir"));
    ASSERT_TRUE(r.Generate(1));
    ASSERT_TRUE(r.Finish());
    QByteArray err;
    ASSERT_EQ(testsupport::libreOfficeConvert(soffice, dir.file("adeverinta.rtf"), "txt:Text (encoded):UTF8",
                                              dir.path(), &err),
              0)
        << err.constData();
    // The filter named above writes UTF-8 under the same base name with a .txt extension. Looking
    // for the sentence inside the text keeps line ends out of the comparison.
    const QString text = QString::fromUtf8(readFile(dir.file("adeverinta.txt")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Titular: Ştefan Ţăranu din Băile Râşnov, Înşir"))) << text.toStdString();
}
