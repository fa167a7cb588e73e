// The templates the program copies beside the data for the clerk to edit: an untouched copy of
// an earlier template follows this build's, an edited one is kept.
#include "core/carriedcopies.h"
#include "core/routines.h"
#include "reports/listsupport.h"

#include "common/test_support.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

QByteArray carriedEviPop()
{
    return TForm1Routines::ResourceBytes(QStringLiteral("EviPop"), QStringLiteral("Model"));
}

} // namespace

TEST(CarriedTemplates, UntouchedCopiesFollowTheCarriedTemplateEditedOnesStay)
{
    TempDir dir;
    const QString file = dir.file("EviPop.xlsx");
    // A folder made before the birth-date fix: no record, the earlier template's bytes.
    const QByteArray earlier = readFile(QStringLiteral(TEST_FIXTURES "/workbook/EviPopEarlier.xlsx"));
    lists::CarriedTemplate("EviPop", "Model", file);   // loads the templates' resources
    ASSERT_FALSE(carriedEviPop().isEmpty());
    ASSERT_NE(earlier, carriedEviPop());

    const struct {
        const char* what;
        QByteArray before;         // empty: no file
        QByteArray recorded;       // what the record says was copied last
        bool open;                 // an office program holds it
        carried::CopyResult result;
        bool followsCarried;       // the file holds the carried template afterwards
    } cases[] = {
        {"missing", {}, {}, false, carried::CopyResult::Written, true},
        {"earlier template", earlier, {}, false, carried::CopyResult::Written, true},
        {"earlier template, open", earlier, {}, true, carried::CopyResult::Kept, false},
        {"recorded copy", "copied by an earlier build", "copied by an earlier build", false,
         carried::CopyResult::Written, true},
        {"edited copy", "edited by the clerk", "copied by an earlier build", false, carried::CopyResult::Kept, false},
        {"current", carriedEviPop(), {}, false, carried::CopyResult::Current, true},
    };
    for (const auto& c : cases) {
        QFile::remove(file);
        QFile::remove(carried::RecordFile(dir.path()));
        QFile::remove(dir.file(".~lock.EviPop.xlsx#"));
        if (!c.before.isEmpty())
            writeFile(file, c.before);
        if (!c.recorded.isEmpty()) {
            QSettings record(carried::RecordFile(dir.path()), QSettings::IniFormat);
            record.setValue("Copii/evipop.xlsx",
                            QString::fromLatin1(QCryptographicHash::hash(c.recorded, QCryptographicHash::Sha256).toHex()));
        }
        if (c.open)
            writeFile(dir.file(".~lock.EviPop.xlsx#"), "x");
        EXPECT_EQ(carried::RefreshCopy("EviPop", "Model", file), c.result) << c.what;
        EXPECT_EQ(readFile(file), c.followsCarried ? carriedEviPop() : c.before) << c.what;
        // What was copied is recorded, so a later template replaces it in turn.
        const QSettings record(carried::RecordFile(dir.path()), QSettings::IniFormat);
        if (c.followsCarried) {
            EXPECT_EQ(record.value("Copii/evipop.xlsx").toString().toLatin1(),
                      QCryptographicHash::hash(carriedEviPop(), QCryptographicHash::Sha256).toHex())
                << c.what;
        }
    }
    // A missing template that cannot be written is a clear error, not an empty list.
    EXPECT_THROW(lists::CarriedTemplate("EviPop", "Model", dir.file("no/such/EviPop.xlsx")), std::exception);
}
