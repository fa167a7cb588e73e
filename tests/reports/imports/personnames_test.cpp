// The name splits of the members and parcels import and of the household-head list imports.
#include "reports/personnames.h"

#include <gtest/gtest.h>

namespace {

// One name with the results of both sets of functions: surname and initial must agree between
// them, while the first names may differ.
struct NameCase {
    const char* name;
    const char* surname;
    const char* initial;
    const char* firstNames;         // FirstNamesOf
    const char* personFirstNames;   // PersonFirstNames
};

// A middle word of one or two letters is the initial, so AL is one, while VASILE in the middle is
// left out. FirstNamesOf drops digits and marks around the names and starts the part after a
// hyphen with a capital; PersonFirstNames keeps "12ion" and gives "Ion-vasile". PersonFirstNames
// also leaves a two-word name's ION in upper case.
const NameCase kNames[] = {
    {"POPESCU I. ION", "POPESCU", "I", "Ion", "Ion"},
    {"POPESCU ION", "POPESCU", "", "Ion", "ION"},
    {"POPESCU VASILE ION", "POPESCU", "", "Ion", "Ion"},
    {"POPESCU I. ION-VASILE", "POPESCU", "I", "Ion-Vasile", "Ion-vasile"},
    {"POPESCU I. ION VASILE GHEORGHE", "POPESCU", "I", "Ion Vasile gheorghe", "Ion vasile gheorghe"},
    {"  popescu   i. ion  ", "POPESCU", "I", "Ion", "Ion"},
    {"POPESCU", "POPESCU", "", "", ""},
    {"", "", "", "", ""},
    {"POPESCU I. ION-", "POPESCU", "I", "Ion", "Ion-"},
    {"POPESCU I. 12ION", "POPESCU", "I", "Ion", "12ion"},
    {"POPESCU I. .ion", "POPESCU", "I", "Ion", ".ion"},
    {"POPESCU I. 12", "POPESCU", "I", "", "12"},
    {"POPESCU AL ION", "POPESCU", "AL", "Ion", "Ion"},
    {"ŞERBAN I. ŞTEFAN", "ŞERBAN", "I", "Ştefan", "Ştefan"},
};

TEST(PersonNames, SplitsByTheTable)
{
    for (const NameCase& c : kNames) {
        // The table holds UTF-8 bytes, which must be decoded for Ş to count as one letter.
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SurnameOf(name), QString::fromUtf8(c.surname));
        EXPECT_EQ(PersonSurname(name), QString::fromUtf8(c.surname));
        EXPECT_EQ(InitialOf(name), QString::fromUtf8(c.initial));
        EXPECT_EQ(PersonInitial(name), QString::fromUtf8(c.initial));
        EXPECT_EQ(FirstNamesOf(name), QString::fromUtf8(c.firstNames));
        EXPECT_EQ(PersonFirstNames(name), QString::fromUtf8(c.personFirstNames));
    }
}

TEST(PersonNames, FirstNamesStopAt120Characters)
{
    // The limit is for the first names alone: 150 letters follow the surname and initial, and 120
    // of them remain.
    const QString name = QStringLiteral("POPESCU I. ") + QString(150, QLatin1Char('A'));
    EXPECT_EQ(FirstNamesOf(name).size(), 120);
    EXPECT_EQ(PersonFirstNames(name).size(), 120);
}

} // namespace
