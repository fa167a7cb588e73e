// The settings-file format: reading files of earlier builds, rewriting them without damage.
#include "core/ini.h"

#include "common/test_support.h"
#include "platform/dbf/fileio.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using testsupport::TempDir;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// As an earlier build left it: Windows-1250, CR LF, names in several letter cases.
const QByteArray kEarlier =
    "[68]\r\n"
    "CALE=C:\\Program Files\\Registru\r\n"
    "Telefon_fax=0268 123456\r\n"
    "\r\n"
    "[CONST]\r\n"
    "comuna=Bra\xba" "ov\r\n"
    "  PRIMAR =  Ion \xaa" "tef\xe3" "nescu  \r\n"
    "; SIRUTA=1\r\n"
    "SECRETAR=\"Ana\"\r\n"
    "[69]\r\n"
    "VER=9\r\n";

TEST(IniFile, ReadsAFileOfAnEarlierBuild)
{
    TempDir dir;
    const QString path = dir.file("HOLVIK.set");
    writeFile(path, kEarlier);
    const IniFile ini(path);
    const struct {
        const char *section, *key, *value;
    } cases[] = {
        {"68", "cale", "C:\\Program Files\\Registru"},
        {"68", "TELEFON_FAX", "0268 123456"},
        {"const", "COMUNA", "Braşov"},
        {"CONST", "primar", "Ion Ştefănescu"},
        {"CONST", "SECRETAR", "Ana"},
        {"CONST", "SIRUTA", ""},   // a comment is no entry
        {"68", "VER", ""},         // another section's key
        {"69", "ver", "9"},
        {"INDEX", "IDID", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key), QString::fromUtf8(c.value))
            << c.section << "/" << c.key;
    EXPECT_EQ(IniFile(dir.file("lipsa.set")).ReadString("68", "CALE", "implicit"), "implicit");
}

TEST(IniFile, WritingChangesOnlyThatLine)
{
    struct Case {
        const char *section, *key, *value;
        QByteArray before, after;
    };
    const Case cases[] = {
        // An existing key in another letter case keeps its line and its spelling.
        {"const", "COMUNA", "Sibiu", kEarlier, QByteArray(kEarlier).replace("comuna=Bra\xba" "ov", "comuna=Sibiu")},
        // The value already stored: the file stays byte for byte.
        {"68", "telefon_fax", "0268 123456", kEarlier, kEarlier},
        // A new key goes after the last entry of its section.
        {"68", "VER", "1.0198", kEarlier,
         QByteArray(kEarlier).replace("123456\r\n", "123456\r\nVER=1.0198\r\n")},
        // A new section goes at the end.
        {"INDEX", "IDID", "5", kEarlier, kEarlier + "[INDEX]\r\nIDID=5\r\n"},
        // Lines ending otherwise stay as they are; a last line gets its end before the new one.
        {"A", "Y", "2", "[A]\nX=1", "[A]\nX=1\r\nY=2\r\n"},
        {"B", "Y", "2", "[A]\nX=1", "[A]\nX=1\r\n[B]\r\nY=2\r\n"},
        {"A", "X", "3", "[A]\nX=1\n[a]\nX=4\n", "[A]\nX=3\n[a]\nX=4\n"},
        // The cedilla letters are Windows-1250's own.
        {"CONST", "COMUNA", "Ştefăneşti", "", "[CONST]\r\nCOMUNA=\xaa" "tef\xe3" "ne\xba" "ti\r\n"},
        // Comma-below letters, which Windows-1250 would turn into the cedilla ones: exact form.
        {"68", "CALE", "C:\\Ștefan 100%", "", "[68]\r\nCALE=@UTF8:C:\\%C8%98tefan 100%25\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after.toStdString());
        TempDir dir;
        const QString path = dir.file("x.set");
        if (!c.before.isEmpty())
            writeFile(path, c.before);
        IniFile(path).WriteString(c.section, c.key, QString::fromUtf8(c.value));
        EXPECT_EQ(readFile(path), c.after);
        EXPECT_EQ(IniFile(path).ReadString(c.section, c.key), QString::fromUtf8(c.value));

        // A replacement writes the same bytes and gives what was stored before.
        const QString replaced = dir.file("y.set");
        if (!c.before.isEmpty())
            writeFile(replaced, c.before);
        const QString old = IniFile(replaced).ReadString(c.section, c.key);
        QString seen = QStringLiteral("(neapelat)");
        EXPECT_EQ(IniFile(replaced).ReplaceString(c.section, c.key,
                                                  [&](const QString& stored) {
                                                      seen = stored;
                                                      return QString::fromUtf8(c.value);
                                                  }),
                  old);
        EXPECT_EQ(seen, old);
        EXPECT_EQ(readFile(replaced), c.after);
    }
}

// A folder is read back as the one chosen, whatever its letters; what Windows-1250 carries
// stays in it, as earlier builds read it.
TEST(IniFile, AValueReadsBackExactlyWhateverItsLetters)
{
    const struct {
        const char* value;
        bool plain;  // stored as Windows-1250 text
    } cases[] = {
        {"/home/Ștefan Țurcanu/Arhivă Școală", false},
        {"ăâîĂÂÎșțȘȚşţŞŢ", false},
        {"C:\\Users\\Ştefan Ţurcanu\\Mădălina", true},
        {"D:\\Salvări 100%", true},
        {"C:\\Ωmega", false},                 // a letter Windows-1250 lacks
        {"@UTF8:C%3A", false},                 // the mark itself, typed
        {"@utf8:x", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        TempDir dir;
        IniFile ini(dir.file("DUV.dII"));
        const QString value = QString::fromUtf8(c.value);
        ini.WriteString("68", "CALESALVARI", value);
        EXPECT_EQ(ini.ReadString("68", "CALESALVARI"), value);
        const QByteArray stored = readFile(ini.FileName());
        EXPECT_EQ(stored.contains("=@UTF8:"), !c.plain);
        if (c.plain) {
            EXPECT_EQ(stored, "[68]\r\nCALESALVARI=" + IniFile::encode(value) + "\r\n");
        }
    }
    // A stored text that only looks like the form is read as it stands.
    TempDir dir;
    writeFile(dir.file("x.set"), "[68]\r\nA=@UTF8:%FF\r\n");
    EXPECT_EQ(IniFile(dir.file("x.set")).ReadString("68", "A"), "@UTF8:%FF");
}

TEST(IniFile, ALineBreakInAValueStartsNoEntry)
{
    TempDir dir;
    IniFile ini(dir.file("x.set"));
    ini.WriteString("CONST", "HCL", "12\r\n[INIT]\r\nWIN=");
    EXPECT_EQ(ini.ReadString("CONST", "HCL"), "12 [INIT] WIN=");
    EXPECT_EQ(readFile(ini.FileName()).count("\r\n"), 2);
}

// A backup's copy on another machine reads the file as the tables are read: the write replaces
// it all the same (on Windows too), and the reader goes on in the old file.
TEST(IniFile, AWriteReplacesTheFileWhileABackupReadsIt)
{
    TempDir dir;
    const QString path = dir.file("HOLVIK.set");
    writeFile(path, kEarlier);
    QFile reader;
    ASSERT_TRUE(dbf::fileio::openForReading(reader, path));
    IniFile(path).WriteString("CONST", "COMUNA", "Sibiu si inca ceva");   // another length: a new file
    EXPECT_EQ(reader.readAll(), kEarlier);
    EXPECT_EQ(IniFile(path).ReadString("CONST", "COMUNA"), "Sibiu si inca ceva");
    reader.close();   // where the old file had to be set aside, it goes with its last reader
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"HOLVIK.set"});
}

TEST(IniFile, AFailedWriteNamesTheFile)
{
    TempDir dir;
    const QString path = dir.file("lipsa/HOLVIK.set");
    try {
        IniFile(path).WriteString("CONST", "COMUNA", "x");
        FAIL() << "no error";
    } catch (const IniWriteError& e) {
        EXPECT_EQ(e.FileName(), path);
        EXPECT_TRUE(e.Message().contains(QDir::toNativeSeparators(path)));
        // Why, in words, not the system's text.
        EXPECT_TRUE(e.Message().endsWith(": Dosarul " + QDir::toNativeSeparators(dir.file("lipsa")) + " nu exista."))
            << e.Message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
