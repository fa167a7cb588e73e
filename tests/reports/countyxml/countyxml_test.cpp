// The county council's XML files on a small hand-made register, read by xmllint and compared
// with the golden files of tests/fixtures/countyxml.
#include "reports/countyxml.h"

#include "common/report_register.h"
#include "common/test_support.h"
#include "app/shell/mainwindow.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/progresswindow.h"
#include "reports/nationalregister/exportrun.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

const QString kGolden = QStringLiteral(TEST_SOURCE_DIR "/fixtures/countyxml/");

// Volumes (IDVOL, locality, type, volume): 1 DEALU 1/1, 2 DEALU 2/1, 3 BALTA 3/1, 4 BALTA 4/2,
// 5 ANULATE 1/9 whose households are all cancelled. Members of 2016, and a few of other years.
class CountyXml : public testsupport::ReportRegister<CountyXml> {
protected:
    // Runs once for the whole suite, so the tests share these rows and write only below their own
    // desktop.folder; a test that changed a table would change what the later ones export.
    static void SetUpTestSuite()
    {
        MakeRegister();
        exec(QStringLiteral("INSERT INTO ") + table("Volume.dbf") +
             QStringLiteral(" (IDVOL, LOCALIT, TIPRA, SIRUTA, VOLUM) VALUES (1, 'DEALU', 1, '100001', 1),"
                            " (2, 'DEALU', 2, '100001', 1), (3, 'BALTA', 3, '100002', 1), (4, 'BALTA', 4, '100002', 2),"
                            " (5, 'ANULATE', 1, '100003', 9)"));
        // Household 10 is marked 'NU' and 11 is left empty, so both ways of not being cancelled
        // occur. Household 12 is cancelled beside living ones in the same volume.
        exec(QStringLiteral("INSERT INTO ") + table("Identificare.dbf") +
             QStringLiteral(" (IDID, IDVOL, POZ, ANULAT) VALUES (10, 1, 1, 'NU'), (11, 1, 2, ''), (12, 1, 3, 'DA'),"
                            " (20, 2, 1, ''), (30, 3, 1, ''), (40, 4, 1, ''), (50, 5, 1, 'DA'), (51, 5, 2, 'DA')"));
        // The rows marked 'alt an' repeat persons of 2016 under 2015 and 2017, so a slip in the
        // year filter would add a member to households 10 and 20. The three question marks belong
        // to one row, RAND 3 of household 10, and are filled in order with NUME, PRENUME and
        // MENTIUNI, all with letters outside ASCII.
        exec(QStringLiteral("INSERT INTO ") + table("Cap1.dbf") +
             QStringLiteral(" (IDID, ANUL, RAND, NUME, INIT, PRENUME, CNP, COD, MENTIUNI) VALUES"
                            " (10, 2016, 1, 'POP', 'I', 'ION', '1800101400011', '1', ''),"
                            " (10, 2016, 2, 'POP', '', 'ANA', '', '3', ''),"
                            " (10, 2016, 3, ?, '', ?, '2850101400012', '2', ?),"
                            " (11, 2016, 1, 'VASILE', 'V', 'DAN', '1700101400013', '1', ''),"
                            " (12, 2016, 1, 'ANULAT', '', 'X', '', '1', ''),"
                            " (20, 2016, 1, 'ION', '', 'MARIA', '1600101400014', '1', ''),"
                            " (30, 2016, 1, 'AGRO SRL', '', '', '', '1', 'firma'),"
                            " (40, 2016, 1, 'FERMA', '', '', '', '1', ''),"
                            " (50, 2016, 1, 'ZETA', '', 'Z', '', '1', ''),"
                            " (10, 2017, 1, 'POP', 'I', 'ION', '1800101400011', '1', 'alt an'),"
                            " (20, 2015, 1, 'ION', '', 'MARIA', '1600101400014', '1', 'alt an')"),
             {QStringLiteral("ŞTEFĂNESCU"), QStringLiteral("ŢUŢĂ"), QStringLiteral("soţie, şi ăla")});
    }

    // Each run builds a fresh TStatistica, so what one export left in the object cannot reach the
    // next.
    void run()
    {
        TStatistica s(*roles, *roles);
        s.Year = QStringLiteral("2016");
        s.ExportCountyXml();
    }

    // The document as xmllint reads it, without the blanks between elements.
    static QString parsed(const QString& file)
    {
        const QString xmllint = testsupport::findReader(QStringLiteral("xmllint"));
        QByteArray out, err;
        // EXPECT rather than ASSERT, since ASSERT needs a function that returns void. A file
        // xmllint refuses is reported here with its error text, and whatever it printed still goes
        // to the comparison.
        EXPECT_EQ(testsupport::run(xmllint, {QStringLiteral("--noblanks"), file}, &out, &err), 0)
            << file.toStdString() << ": " << err.constData();
        return QString::fromUtf8(out);
    }

    QString output() const { return desktop.folder + QStringLiteral("/Export_CJ"); }
};

TEST_F(CountyXml, FilesMatchTheGoldenDocuments)
{
    REQUIRE_READER(xmllint, "xmllint");
    TErori::ScriptScope script;
    // The trailing slash tests a chosen folder that already ends in a separator; output() then has
    // two in a row, which the file system reads as one.
    desktop.folder = dir->file(QStringLiteral("cj1/"));
    QDir().mkpath(desktop.folder);
    run();
    EXPECT_EQ(desktop.folderTitles, QStringList{QStringLiteral("Unde punem XML-urile?")});
    for (const char* name : {"REGISTRU.xml", "MEMBRI_GOSPODARIE.xml"}) {
        const QString ours = output() + QLatin1Char('/') + QLatin1String(name);
        ASSERT_TRUE(QFileInfo::exists(ours)) << name;
        // No declaration: UTF-8 as XML reads a document without one.
        EXPECT_TRUE(testsupport::readFile(ours).startsWith("<" + QByteArray(name[0] == 'R' ? "registru" : "membri")));
        EXPECT_EQ(parsed(ours), parsed(kGolden + QLatin1String(name))) << name;
    }
    // Searched in the raw bytes, since the comparison above sees only xmllint's rendering. This
    // member has no INIT, which leaves the lone point between the names.
    EXPECT_TRUE(testsupport::readFile(output() + QStringLiteral("/MEMBRI_GOSPODARIE.xml"))
                    .contains(QStringLiteral("<denumire>ŞTEFĂNESCU . ŢUŢĂ</denumire>").toUtf8()));
    const auto& shown = TErori::Instance().Shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].title, QStringLiteral("Export XML C.J."));
    EXPECT_EQ(shown[0].text, QStringLiteral("\rTerminat!"));
    EXPECT_EQ(shown[0].kind, TErori::mtInformation);
    EXPECT_FALSE(TContor::Instance().isVisible());
}

// Refusal, consent and a cancelled chooser follow one another in one script, so the list of shown
// messages keeps growing and the later checks take its last entry or its length.
TEST_F(CountyXml, ExistingFolderReplacedOnlyAfterDa)
{
    TErori::ScriptScope script;
    desktop.folder = dir->file(QStringLiteral("cj2"));
    QDir().mkpath(output() + QStringLiteral("/vechi"));
    testsupport::writeFile(output() + QStringLiteral("/vechi/nota.txt"), "de pastrat");
    TErori::Instance().Answer(TErori::mrNo);
    run();
    // Exactly one message: after No the export ends without its closing "Terminat!".
    ASSERT_EQ(TErori::Instance().Shown().size(), 1);
    const auto& question = TErori::Instance().Shown()[0];
    EXPECT_EQ(question.title, QStringLiteral("Export CJ"));
    EXPECT_EQ(question.text, QStringLiteral("\rDirectorul ") + QDir::toNativeSeparators(output()) +
                                 QStringLiteral(" exista!\rIl inlocuim?"));
    EXPECT_EQ(question.kind, TErori::mtWarning);
    EXPECT_EQ(question.buttons, TErori::mbYesNo);
    EXPECT_EQ(QDir(output()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("vechi")});
    EXPECT_EQ(testsupport::readFile(output() + QStringLiteral("/vechi/nota.txt")), "de pastrat");

    TErori::Instance().Answer(TErori::mrYes);
    run();
    EXPECT_EQ(QDir(output()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("MEMBRI_GOSPODARIE.xml"), QStringLiteral("REGISTRU.xml")}));
    EXPECT_EQ(TErori::Instance().Shown().last().text, QStringLiteral("\rTerminat!"));

    // A cancelled chooser: nothing asked, nothing written.
    desktop.folder.clear();
    const int before = int(TErori::Instance().Shown().size());
    run();
    EXPECT_EQ(TErori::Instance().Shown().size(), before);
}

TEST_F(CountyXml, HiddenButtonRunsTheExport)
{
    ConnectCountyXml();
    {
        TErori::ScriptScope script;
        TForm3 main;
        main.Log = roles.get();
        main.Routines = roles.get();
        auto* button = main.findChild<QPushButton*>(QStringLiteral("Button2"));
        ASSERT_NE(button, nullptr);
        // isHidden tells a button hidden on purpose from one merely not on screen: main is never
        // shown, so isVisible would be false for every button in it.
        EXPECT_TRUE(button->isHidden());
        desktop.folder = dir->file(QStringLiteral("cj3"));
        QDir().mkpath(desktop.folder);
        button->click();
        EXPECT_TRUE(QFileInfo::exists(output() + QStringLiteral("/REGISTRU.xml")));
        // value(0) gives an empty entry when nothing was shown, so the test fails on the text and
        // does not index past the end.
        EXPECT_EQ(TErori::Instance().Shown().value(0).text, QStringLiteral("\rTerminat!"));
    }
    // The hook is static and would outlive this test, so it is cleared once the form that used it
    // is gone.
    TForm3::ExportCountyXml = nullptr;
}

} // namespace
