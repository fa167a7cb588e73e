// The mentions import: "Mentiuni.xls" of a chosen folder into chapter 16 of the households
// that carry the mention's identifier in IDPOZ.
#include "reports/mentionsimport.h"

#include "common/report_register.h"
#include "common/sheet_writer.h"
#include "platform/ui/messagewindow.h"
#include "reports/nationalregister/exportrun.h"

#include <gtest/gtest.h>

namespace {

using testsupport::SheetRows;

// A desktop whose folder chooser answers with a set folder.
class FolderShell : public testsupport::RecordingShell {
public:
    // An empty folder stands for a cancelled choice.
    QString folder;
    QString title;
    QString chooseFolder(const QString& t, const QString&) override
    {
        // Kept so that a test can check which title the import gave to the chooser.
        title = t;
        return folder;
    }
};

// Households 1 (IDPOZ 10), 2 (IDPOZ 20) and 3 (no IDPOZ).
class Mentions : public testsupport::ReportRegister<Mentions> {
protected:
    // Runs once for the suite, so the tests share this register and whoever changes its structure
    // must restore it.
    static void SetUpTestSuite()
    {
        MakeRegister();
        exec(QStringLiteral("ALTER TABLE ") + table("Identificare.dbf") + QStringLiteral(" ADD IDPOZ DECIMAL(10,0)"));
        exec(QStringLiteral("INSERT INTO ") + table("Identificare.dbf") +
             QStringLiteral(" (IDID, IDVOL, POZ, IDPOZ) VALUES (1, 1, 1, 10), (2, 1, 2, 20), (3, 1, 3, NULL)"));
    }
    void SetUp() override
    {
        // The shell is set by address, so folderShell has to be a member that lives through the
        // whole import.
        shell::setCurrent(&folderShell);
        // Chapter 16 is cleared for each test because the import adds to what is there and would
        // otherwise mix in rows of an earlier test.
        exec(QStringLiteral("DELETE FROM ") + table("Cap16.dbf"));
    }

    // Writes the sheet as "Mentiuni.xls" (or Name) in a fresh folder and runs the import.
    void import(const SheetRows& rows, const QString& name = QStringLiteral("Mentiuni.xls"))
    {
        // A new folder for each call means that the import finds one sheet there, not also the one
        // from the call before.
        source = std::make_unique<testsupport::TempDir>();
        testsupport::writeSheet(source->file(name), rows);
        folderShell.folder = source->path();
        TStatistica s(*roles, *roles);
        s.ImportXlsFolder();
    }

    // IDID, RAND, OBS of every chapter 16 row, in record order.
    static QStringList stored()
    {
        // The query has no ORDER BY, so the lists compared with it follow the order in which the
        // import adds its rows.
        QStringList rows;
        for (const sql::Row& r : sql::Database::instance().select(QStringLiteral("SELECT IDID, RAND, OBS FROM ") +
                                                                  table("Cap16.dbf")))
            rows << r[0].toString() + QLatin1Char('|') + r[1].toString() + QLatin1Char('|') + r[2].toString();
        return rows;
    }

    FolderShell folderShell;
    std::unique_ptr<testsupport::TempDir> source;
};

// 250 characters, with a new letter at each multiple of 120, so a cut in the wrong place shows up
// as a row with mixed letters.
const QString k250 = QString(120, QLatin1Char('a')) + QString(120, QLatin1Char('b')) + QString(10, QLatin1Char('c'));

SheetRows mentionSheet()
{
    const QVariant e;
    // A row with an identifier starts a mention; a row with text in the first column alone
    // continues the one above it. Identifier 99 belongs to no household, so its mention and the
    // continuation are both dropped.
    return {
        {"Continuare", "IDPOZ", "Mentiune"},
        {e, 10, "Prima linie"},
        {"a doua linie", e, e},
        {"a treia linie", e, e},
        {e, 20, k250},
        {e, 10, "Alta \"mentiune\""},
        {e, 99, "Necunoscut"},
        {"continuarea necunoscutului", e, e},
        {e, 20, "Ultima"},
    };
}

TEST_F(Mentions, MentionsJoinAndCutIntoRowsAndASecondRunAddsThemAgain)
{
    TErori::ScriptScope script;
    // Joined lines are parted by \r and double quotes become single ones. The 250 characters give
    // rows 1, 2 and 3 of 120, 120 and 10. RAND starts again at 1 for each mention, even when the
    // household already has rows.
    const QStringList expected = {
        "1|1|Prima linie\ra doua linie\ra treia linie",
        "2|1|" + QString(120, 'a'),
        "2|2|" + QString(120, 'b'),
        "2|3|" + QString(10, 'c'),
        "1|1|Alta 'mentiune'",
        "2|1|Ultima",
    };
    import(mentionSheet());
    EXPECT_EQ(folderShell.title, QStringLiteral("Directorul Sursa XLS"));
    EXPECT_EQ(stored(), expected);
    // The unknown identifier 99 is passed over without a message.
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());

    import(mentionSheet(), QStringLiteral("mentiuni.XLSX"));
    // The file is found in spite of its lower-case name and .XLSX ending, and its rows are added
    // after those of the first run.
    EXPECT_EQ(stored(), expected + expected);
}

TEST_F(Mentions, BadInputAddsNothingAndSaysWhy)
{
    struct Case {
        const char* what;
        SheetRows rows;
        QString file;
        bool dropIdpoz;
        const char* message;   // a part of the message
    };
    const QVariant e;
    // In the first case a good row comes before the bad one and must not be stored either. The
    // message counts the header, so "12a" is in row 3.
    const std::vector<Case> cases = {
        {"identifier not a whole number", {{"h"}, {e, 10, "Buna"}, {e, "12a", "Rea"}}, "Mentiuni.xls", false,
         "Randul 3 din Mentiuni are in coloana 2 \"12a\""},
        {"no Mentiuni file", {{"h"}, {e, 10, "Buna"}}, "Alte.xls", false, "Nu gasesc fisierul \"Mentiuni.xls\""},
        {"no IDPOZ column", {{"h"}, {e, 10, "Buna"}}, "Mentiuni.xls", true, "nu are coloana IDPOZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TErori::ScriptScope script;
        if (c.dropIdpoz)
            exec(QStringLiteral("ALTER TABLE ") + table("Identificare.dbf") + QStringLiteral(" DROP IDPOZ"));
        import(c.rows, c.file);
        // The column is put back before the checks, since a failed ASSERT leaves the test at once
        // and the other tests need it.
        if (c.dropIdpoz) {
            exec(QStringLiteral("ALTER TABLE ") + table("Identificare.dbf") + QStringLiteral(" ADD IDPOZ DECIMAL(10,0)"));
            // Restores the values of the suite's setup: households 1 and 2 get 10 and 20,
            // household 3 keeps NULL.
            exec(QStringLiteral("UPDATE ") + table("Identificare.dbf") + QStringLiteral(" SET IDPOZ=IDID*10 WHERE IDID<3"));
        }
        EXPECT_TRUE(stored().isEmpty());
        ASSERT_EQ(TErori::Instance().Shown().size(), 1);
        EXPECT_EQ(TErori::Instance().Shown()[0].title, QStringLiteral("Import Mentiuni"));
        EXPECT_TRUE(TErori::Instance().Shown()[0].text.contains(QString::fromUtf8(c.message)))
            << TErori::Instance().Shown()[0].text.toStdString();
    }
}

TEST_F(Mentions, CancelledFolderChoiceDoesNothing)
{
    TErori::ScriptScope script;
    // The import() helper would set a folder, so this test starts the run itself.
    folderShell.folder.clear();
    TStatistica s(*roles, *roles);
    s.ImportXlsFolder();
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_TRUE(TErori::Instance().Shown().isEmpty());
}

} // namespace
