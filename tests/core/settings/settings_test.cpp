// Settings routines of the start-up window: files, sections, numbers.
#include "core/ini.h"
#include "core/pathletters.h"
#include "core/settings.h"

#include "common/test_support.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using testsupport::TempDir;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Runs the settings routines against throwaway folders standing for the machine, data and program
// locations, and checks the bytes left on disk as well as the values read back. Some tests write a
// file by hand, as an earlier build would have left it, and read it through the routines; others
// write through the routines and compare the whole file. The folder fixture points the settings
// object at three separate folders, so a value stored in the wrong file shows up. The path test
// needs no settings object and matches names on disk directly. Number tests cover the text form,
// the rounding on reading and what counts as no number.
struct Folders {
    TempDir win, data, prog;
    TForm1Settings s;
    Folders()
    {
        s.WinDir = win.path();
        s.DataDir = data.path();
        s.ProgDir = prog.path();
    }
};

// Earlier builds stored s and t with the comma below as the cedilla forms: the folder on disk
// is found all the same, and its exact name stored in place of the old one.
TEST(Settings, AFolderStoredWithTheCedillaLettersIsTheOneOnDisk)
{
    // The stored spelling wins when it exists: with both "Ştefan" and "Ștefan" on disk, the first
    // is kept. With no match in either form the stored text comes back unchanged. Only the comma
    // and cedilla forms count as equal, so a folder "Stefan" does not answer for "Ştefan".
    const struct {
        const char* name;
        const char* onDisk;   // folders made, "|" between them
        const char* stored;   // as the earlier build wrote it (cedilla)
        const char* read;
    } cases[] = {
        {"comma on disk", "Ștefan Țurcanu/Salvări", "Ştefan Ţurcanu/Salvări", "Ștefan Țurcanu/Salvări"},
        {"mixed on disk", "Ştefan/Școală", "Ştefan/Şcoală", "Ştefan/Școală"},
        {"as stored on disk", "Ştefan|Ștefan", "Ştefan", "Ştefan"},
        {"missing either way", "Alt", "Ştefan", "Ştefan"},
        {"other letters differ", "Stefan", "Ştefan", "Ştefan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New folders for each case, or a directory made for an earlier one could satisfy a later
        // lookup.
        Folders f;
        for (const QString& d : QString::fromUtf8(c.onDisk).split('|'))
            ASSERT_TRUE(QDir().mkpath(f.prog.file(d)));
        const QString stored = f.prog.file(QString::fromUtf8(c.stored));
        // Written by hand so that the file holds the cedilla spelling before the routine under
        // test first sees it.
        writeFile(f.win.file("DUV.dII"), "[68]\r\nCALESALVARI=" + IniFile::encode(stored) + "\r\n");
        const QString read = f.prog.file(QString::fromUtf8(c.read));
        EXPECT_EQ(f.s.ReadMachineFolder("CALESALVARI"), read);
        // Order matters: this read comes after the folder lookup and expects the name the lookup
        // found, now held by the file.
        EXPECT_EQ(f.s.ReadMachineSetting("CALESALVARI"), read);
    }
}

// A photo path kept in a table (cedilla forms) finds the file named with the comma below.
TEST(PathLetters, AFileNamedWithEitherFormIsFound)
{
    // The folder has the comma below and the file in it the cedilla, so no single conversion of
    // the whole path fits; the parts have to be matched separately.
    TempDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.file("Poze Școală")));
    writeFile(dir.file("Poze Școală/casă ţesut.jpg"), "x");
    // A path is corrected as a whole or not at all: when "casa" finds no file, the folder part
    // also keeps its stored "Ş", though that folder exists in the other form. Native separators
    // stay native.
    const struct {
        QString stored, found;
    } cases[] = {
        {dir.file("Poze Şcoală/casă ţesut.jpg"), dir.file("Poze Școală/casă ţesut.jpg")},
        {dir.file("Poze Şcoală/casă țesut.jpg"), dir.file("Poze Școală/casă ţesut.jpg")},
        {QDir::toNativeSeparators(dir.file("Poze Școală/casă ţesut.jpg")),
         QDir::toNativeSeparators(dir.file("Poze Școală/casă ţesut.jpg"))},
        {dir.file("Poze Şcoală/casa ţesut.jpg"), dir.file("Poze Şcoală/casa ţesut.jpg")},   // another file
        {dir.file("Poze Scoala/casă ţesut.jpg"), dir.file("Poze Scoala/casă ţesut.jpg")},   // other letters
    };
    for (const auto& c : cases)
        EXPECT_EQ(pathletters::OnDisk(c.stored), c.found) << c.stored.toStdString();
}

TEST(Settings, EachRoutineUsesItsOwnFile)
{
    Folders f;
    f.s.WriteMachineSetting("SERVER", "/srv/date");
    f.s.WriteSetting("CONST", "COMUNA", "Sadu");
    f.s.WriteLocalSetting("CONST", "EM", "097");
    // Whole files are compared, so an entry that strayed into another routine's file would fail
    // here. The machine routine takes no section and writes under [68].
    EXPECT_EQ(readFile(f.win.file("DUV.dII")), "[68]\r\nSERVER=/srv/date\r\n");
    EXPECT_EQ(readFile(f.data.file("HOLVIK.set")), "[CONST]\r\nCOMUNA=Sadu\r\n");
    EXPECT_EQ(readFile(f.prog.file("Local.set")), "[CONST]\r\nEM=097\r\n");
    EXPECT_EQ(f.s.ReadMachineSetting("server"), "/srv/date");
    EXPECT_EQ(f.s.ReadSetting("const", "comuna"), "Sadu");
    EXPECT_EQ(f.s.ReadLocalSetting("CONST", "em"), "097");
    EXPECT_EQ(f.s.ReadSetting("CONST", "SERVER"), "");
}

TEST(Settings, AFileNamedInOtherLetterCaseIsTheSameFile)
{
    Folders f;
    writeFile(f.data.file("holvik.SET"), "[CONST]\r\nCOMUNA=Sadu\r\n");
    EXPECT_EQ(f.s.ReadSetting("CONST", "COMUNA"), "Sadu");
    f.s.WriteSetting("CONST", "JUDET", "5");
    EXPECT_EQ(readFile(f.data.file("holvik.SET")), "[CONST]\r\nCOMUNA=Sadu\r\nJUDET=5\r\n");
    // The name filter ignores letter case, so a second HOLVIK.set made beside the first would be
    // listed too.
    EXPECT_EQ(QDir(f.data.path()).entryList({"*.set"}, QDir::Files), QStringList{"holvik.SET"});
}

TEST(Settings, MachineFileReadsOnlyThisProductsSection)
{
    Folders f;
    // SERVER stands only under [67], so finding it would mean the section was ignored.
    writeFile(f.win.file("DUV.dII"), "[67]\r\nSERVER=/alt\r\nCALE=/alt\r\n[68]\r\nCALE=/prog\r\n");
    EXPECT_EQ(f.s.ReadMachineSetting("SERVER"), "");
    EXPECT_EQ(f.s.ReadMachineSetting("CALE"), "/prog");
    // Written in another letter case, the same key.
    f.s.WriteMachineSetting("Telefon_fax", "0268");
    // The key keeps the spelling of its first write; only the value on that line changes.
    f.s.WriteMachineSetting("telefon_fax", "0269");
    EXPECT_EQ(f.s.ReadMachineSetting("TELEFON_FAX"), "0269");
    EXPECT_EQ(readFile(f.win.file("DUV.dII")),
              "[67]\r\nSERVER=/alt\r\nCALE=/alt\r\n[68]\r\nCALE=/prog\r\nTelefon_fax=0269\r\n");
}

TEST(Settings, NumbersAreWrittenAsShortestDecimalText)
{
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 gives 0.3, and 2/3 ends in a rounded
    // 7. 1e14 still fits in plain digits, while 1e20 takes an exponent, written without a plus
    // sign.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {198, "198"},     {1.0198, "1.0198"}, {3.5, "3.5"},     {-4, "-4"},
        {0, "0"},         {0.1 + 0.2, "0.3"}, {2.0 / 3, "0.666666666666667"},
        {123456789012.5, "123456789012.5"},   {0.00001, "0.00001"}, {1.5e-7, "1.5E-7"},
        {1e20, "1E20"},   {100000000000000, "100000000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TForm1Settings::NumberText(c.value), c.text) << c.text;

    Folders f;
    f.s.WriteSettingNumber("INDEX", "Versiune", 198);
    f.s.WriteSettingNumber("68", "VER", 1.0198);
    EXPECT_EQ(readFile(f.data.file("HOLVIK.set")), "[INDEX]\r\nVersiune=198\r\n[68]\r\nVER=1.0198\r\n");
}

TEST(Settings, NumbersReadBackToFourDecimals)
{
    // Rounding is to the nearest ten-thousandth: 0.12346 is 1234.6 of them, so 1235 and 0.1235.
    // Text that is not a number to its last character gives 0, as do a decimal comma, infinities
    // and 1e300.
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"3.5", 3.5},  {"0.12346", 0.1235}, {"0.12344", 0.1234}, {"abc", 0},  {"", 0},
        {"198", 198},  {"-4", -4},          {"1E3", 1000},       {"1,5", 0},  {"inf", 0},
        {"nan", 0},    {"12abc", 0},        {"1e300", 0},
    };
    Folders f;
    for (const auto& c : cases) {
        f.s.WriteSetting("VENIT", "TI1", c.text);
        EXPECT_DOUBLE_EQ(f.s.ReadSettingNumber("VENIT", "TI1"), c.value) << c.text;
    }
    // A key that was never written reads as 0, like the empty value stored in the loop.
    EXPECT_EQ(f.s.ReadSettingNumber("VENIT", "LIPSA"), 0);
}

TEST(Settings, AWriteIntoAnUnreachableFolderNamesTheFile)
{
    Folders f;
    // This folder is never created, so the write has nowhere to put its file.
    f.s.DataDir = f.data.file("server-lipsa");
    try {
        f.s.WriteSetting("CONST", "COMUNA", "x");
        FAIL() << "no error";
    } catch (const IniWriteError& e) {
        EXPECT_EQ(e.FileName(), f.s.DataDir + "/HOLVIK.set");
    }
    // Handing out an identifier means storing the next one, so the same failure must surface
    // instead of a number that was not recorded.
    EXPECT_THROW(f.s.NextId("IDID"), IniWriteError);
}

} // namespace
