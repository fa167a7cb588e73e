// Chapter 16: the pieces of a stored text, its lines on the page, and the editor's save.
#include "register/pages/pages_fixture.h"

#include "platform/ui/messagewindow.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Checks how a chapter 16 text is cut into pieces, shown and saved. The first tests call the
// mentions functions directly. The fixture tests drive the real page: a button opens the editor, a
// scripted action fills and closes it, and the outcome is read from the Cap16 rows, the action log
// and the page's text box. Each fixture test shows the page before it edits or compares.
constexpr int kPage = TChapterPages::MentionsPage;

// The offset continues the alphabet from a later position, so letters(120, 120) equals characters
// 120 to 239 of letters(250) and can stand for its second piece.
QString letters(int n, int offset = 0)
{
    QString s;
    for (int i = 0; i < n; ++i) s += QChar(u'a' + (i + offset) % 26);
    return s;
}

TEST(MentionPieces, LengthsAndBoundaries)
{
    struct Case {
        QString text;
        QList<int> lengths;
    };
    // The blank is character 120, so it moves to the next piece: 119, then 1 + 30 = 31.
    const QString blankAt120 = letters(119) + " " + letters(30);      // piece 1 would end in a blank
    // All five blanks move on together, as cutting among them would leave a piece ending in a
    // blank: 117, then 5 + 10 = 15.
    const QString blanksAcross = letters(117) + "     " + letters(10);
    const Case cases[] = {
        {letters(250), {120, 120, 10}},
        {letters(120), {120}},
        {QString(), {}},
        {blankAt120, {119, 31}},
        {blanksAcross, {117, 15}},
    };
    for (const Case& c : cases) {
        const QStringList pieces = mentions::SplitPieces(c.text);
        QList<int> lengths;
        for (const QString& p : pieces) {
            lengths << int(p.size());
            // Compares addresses, not texts, to exempt just the last piece, which may end in a
            // blank.
            if (&p != &pieces.last()) {
                EXPECT_FALSE(p.endsWith(u' ')) << p.toStdString();
            }
        }
        EXPECT_EQ(lengths, c.lengths) << c.text.toStdString();
        EXPECT_EQ(pieces.join(QString()), c.text);
    }
}

TEST(MentionPieces, ShownLines)
{
    EXPECT_EQ(mentions::ShownText("unu~doi"), "unu\ndoi");
    EXPECT_EQ(mentions::ShownText("unu~"), "unu");
    EXPECT_EQ(mentions::ShownText("unu\r\ndoi~trei"), "unu\ndoi\ntrei");
    EXPECT_EQ(mentions::StoredText("  \n unu\ndoi \n\n"), "unu\r\ndoi");
}

class Mentions : public ::testing::Test {
protected:
    // Opens the editor from the page's button, puts text in it and closes it with button
    // (Esc when none).
    void edit(const QString& text, const char* button)
    {
        TObsEdit* e = p.pages->ObsEdit;
        // Set up before the click below, so the action is ready when the editor appears.
        pagesfix::whenShown(e, [=] {
            e->ObsMemo->setPlainText(text);
            if (button)
                e->findChild<QPushButton*>(QLatin1String(button))->click();
            else
                QTest::keyClick(e->ObsMemo, Qt::Key_Escape);
        });
        p.pages->Cap16But->click();
    }
    QStringList stored()
    {
        QStringList rows;
        const auto all = sql::Database::instance().select(
            QStringLiteral("SELECT RAND, OBS FROM %1 WHERE IDID=? ORDER BY RAND").arg(p.table("Cap16")), {p.idid});
        for (const auto& r : all) rows << r[0].toString() + ":" + r[1].toString();
        return rows;
    }

    pagesfix::Pages p;
};

TEST_F(Mentions, SaveStoresPiecesOf120AndLogsOnce)
{
    p.show(kPage);
    edit(letters(250), "MemoBut");
    const QStringList rows = stored();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], "1:" + letters(120));
    EXPECT_EQ(rows[1], "2:" + letters(120, 120));
    EXPECT_EQ(rows[2], "3:" + letters(10, 240));
    ASSERT_EQ(p.logged.size(), 1);
    EXPECT_EQ(p.logged[0], "Modificare la loc.Sat TIP 1 Vol.2 Poz.3 ROL 45 : POP ION CAP.16.");
    EXPECT_EQ(p.pages->Cap13R->toPlainText(), letters(250));
    EXPECT_EQ(p.progressOpen, 0);
}

TEST_F(Mentions, QuotesLineBreaksAndBlanksAtABoundaryRoundTrip)
{
    p.show(kPage);
    // The opening words take 25 characters and the x's 94, so the blank is character 120, right at
    // the cut.
    const QString text = QStringLiteral("Mostenitor \"Ion\" si d'Ana") + QString(94, u'x') + " " + "capat\ndoua";
    edit(text, "MemoBut");
    p.pages->ClosePage();
    // Empties the box so that the text compared below must come from the stored rows.
    p.pages->Cap13R->clear();
    p.show(kPage);
    EXPECT_EQ(p.pages->Cap13R->toPlainText(), text);
}

TEST_F(Mentions, TildeSplitsStoredLines)
{
    p.exec(QStringLiteral("DELETE FROM %1 WHERE IDID=?").arg(p.table("Cap16")), {p.idid});
    // The rows join without a separator into "prima~a doua~"; the inner tilde breaks the line and
    // the closing one adds none.
    p.exec(QStringLiteral("INSERT INTO %1 (IDID, RAND, OBS) VALUES (?, 1, 'prima~a do'), (?, 2, 'ua~')").arg(p.table("Cap16")),
           {p.idid, p.idid});
    p.show(kPage);
    EXPECT_EQ(p.pages->Cap13R->toPlainText(), "prima\na doua");
}

TEST_F(Mentions, RenuntAndEscWriteNothing)
{
    p.show(kPage);
    const QStringList before = stored();
    const QString shown = p.pages->Cap13R->toPlainText();
    edit("alt text", "CloseBut");
    EXPECT_FALSE(p.pages->ObsEdit->isVisible());
    edit("alt text", nullptr);
    EXPECT_FALSE(p.pages->ObsEdit->isVisible());
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(p.logged.isEmpty());
    EXPECT_EQ(p.pages->Cap13R->toPlainText(), shown);
    EXPECT_EQ(p.pages->ObsEdit->TitluL->text(), "Cap. 16 - Mentiuni speciale");
}

TEST_F(Mentions, EmptyTextDeletesTheRows)
{
    p.show(kPage);
    edit("de sters", "MemoBut");
    // Proves a row exists first, so the empty result below can come only from the second save.
    ASSERT_EQ(stored().size(), 1);
    edit("  \n ", "MemoBut");
    EXPECT_TRUE(stored().isEmpty());
}

} // namespace
