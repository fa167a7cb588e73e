// A sheet whose charset cannot be told, or that would flood memory, is refused by the imports
// that replace the register before anything is touched.
#include "reports/headlistimport.h"

#include "common/hostile_files.h"
#include "common/peak_memory.h"
#include "common/replacing_import.h"

namespace {

class HostileImport : public testsupport::ReplacingImport {};

TEST_F(HostileImport, UnknownCharsetOrInflatedSheetLeavesTheRegisterAsItWas)
{
    // The second case opens umflat.xls from this set; the test itself writes just the CSV.
    testsupport::writeXlsSet(dir.path(), 2);
    const QString csv = dir.file("identificare.csv");
    testsupport::writeFile(csv, testsupport::utf8WithAStrayByte(QStringLiteral("Nume;CNP\nPopescu \u015Etefan;1\n")));
    // Taken once the input files exist, so a difference can come only from an import.
    const auto before = testsupport::snapshotFolder(roles.DataDir);
    const struct {
        void (TStatistica::*import)(RegisterReplace&);
        QString file;
        const char* message;
    } cases[] = {
        {&TStatistica::ImportIdentificationCsv, csv,
         "nu este un text UTF-8 sau Windows-1250 valid: are litere scrise in UTF-8, dar si octeti care nu sunt UTF-8 "
         "(primul pe linia 3)"},
        {&TStatistica::ImportChapter1Sheet, dir.file("umflat.xls"),
         "este prea mare sau prea complicat pentru a fi citit: foile lui spun ca au 16777216 de celule"},
    };
    for (const auto& c : cases) {
        run(c.import, c.file);
        EXPECT_TRUE(messages().join('\n').contains(c.message)) << messages().join('\n').toStdString();
        EXPECT_EQ(testsupport::snapshotFolder(roles.DataDir), before);
    }
    // At even 16 bytes a cell, 16777216 cells would need 256 MiB, so staying under 200 shows that
    // the sheet was refused before its cells were allocated.
    EXPECT_LT(testsupport::peakMemoryMiB(), 200);
}

} // namespace
