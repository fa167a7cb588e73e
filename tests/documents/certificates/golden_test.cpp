// An issued certificate of each register type, as LibreOffice reads it, against its golden text.
#include "issue_fixture.h"

#include <QFileInfo>

using namespace issuetest;

namespace {

// Adds nothing to Register; it only gives these tests a suite name of their own.
class Golden : public Register {};

} // namespace

TEST_F(Golden, EachRegisterTypeReadsAsItsGoldenText)
{
    REQUIRE_READER(soffice, "soffice");
    for (int type = 1; type <= 4; ++type) {
        use(type);
        // Both texts are fixed, so they read the same in the golden file of each type.
        const QString id = issue(press("ADEV TEST", [](TAdeverintaF& f) {
            f.NrChit->setText(QStringLiteral("15"));
            f.AlteMentiuni->setPlainText(QStringLiteral("Mentiune"));
        }));
        ASSERT_FALSE(id.isEmpty()) << type;
        const QString out = dir.path() + QStringLiteral("/txt");
        QDir().mkpath(out);
        QByteArray err;
        // The filter names UTF-8 outright, so the text does not depend on the locale of the
        // machine.
        ASSERT_EQ(testsupport::libreOfficeConvert(soffice, folder + "/" + id + ".rtf", "txt:Text (encoded):UTF8", out,
                                                  &err),
                  0)
            << err.constData();
        const QByteArray text = testsupport::readFile(out + "/" + id + ".txt");
        const QString golden = QStringLiteral(TEST_SOURCE_DIR "/documents/certificates/golden/type%1.txt").arg(type);
        // With no golden file yet, the text is left in the output folder under the name the golden
        // file would have. The comparison below still runs.
        if (!QFileInfo::exists(golden))
            testsupport::writeFile(testsupport::outputDir() + QStringLiteral("/type%1.txt").arg(type), text);
        EXPECT_EQ(QString::fromUtf8(text), QString::fromUtf8(testsupport::readFile(golden))) << "register type " << type;
    }
}
