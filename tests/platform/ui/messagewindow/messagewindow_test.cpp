// The message window: kinds, button layout, results, scripting.
#include "platform/ui/messagewindow.h"
#include "platform/ui/gradientpanel.h"

#include "common/message_whole.h"
#include "common/queued_input.h"
#include "common/test_support.h"
#include "platform/ui/keyfence.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(Erori, ButtonSetsStandWhereTheLayoutPutsThem)
{
    struct Case {
        quint16 set;
        std::vector<std::pair<const char*, int>> lefts;
    };
    const Case cases[] = {
        {TErori::mbOK, {{"BE4", 134}}},
        {TErori::mbYesNo, {{"BE1", 65}, {"BE2", 203}}},
        {TErori::mbYes | TErori::mbNo | TErori::mbCancel, {{"BE1", 30}, {"BE2", 133}, {"BE3", 236}}},
        {15, {{"BE1", 10}, {"BE2", 93}, {"BE3", 176}, {"BE4", 259}}},
        {TErori::mbOK | TErori::mbCancel, {{"BE3", 65}, {"BE4", 203}}},
    };
    TErori& w = TErori::Instance();
    TErori::ScriptScope script;
    EXPECT_EQ(w.width(), 339);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        std::map<QString, int> seen;
        w.Answer([&](TErori& dlg) {
            for (const char* name : {"BE1", "BE2", "BE3", "BE4"}) {
                auto* b = dlg.findChild<QPushButton*>(name);
                if (b->isVisible()) {
                    seen[name] = b->x();
                    EXPECT_EQ(b->geometry(), QRect(b->x(), 138, 72, 25));
                }
            }
        });
        w.Mesaj("T", "x", TErori::mtInformation, c.set);
        std::map<QString, int> expected;
        for (const auto& [name, left] : c.lefts)
            expected[name] = left;
        EXPECT_EQ(seen, expected);
    }
}

TEST(Erori, EachButtonAndEscGiveTheirResults)
{
    struct Case {
        const char* button;  // nullptr: Esc
        quint16 set;
        quint16 result;
    };
    const Case cases[] = {
        {"BE1", TErori::mbYesNo, 6},
        {"BE2", TErori::mbYesNo, 7},
        {nullptr, TErori::mbYesNo, 2},
        {"BE4", TErori::mbOK, 1},
        {nullptr, TErori::mbOK, 2},
        {"BE3", TErori::mbOK | TErori::mbCancel, 2},
    };
    TErori& w = TErori::Instance();
    TErori::ScriptScope script;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button ? c.button : "Esc");
        w.Answer([&](TErori& dlg) {
            if (c.button)
                QTest::mouseClick(dlg.findChild<QPushButton*>(c.button), Qt::LeftButton);
            else
                QTest::keyClick(&dlg, Qt::Key_Escape);
        });
        EXPECT_EQ(w.Mesaj("Intrebare", "Continuati?", TErori::mtConfirmation, c.set), c.result);
        EXPECT_FALSE(w.isVisible());
    }
    w.Answer([](TErori& dlg) { dlg.close(); });
    EXPECT_EQ(w.Mesaj("Intrebare", "Continuati?", TErori::mtConfirmation, TErori::mbYesNo), 2);
    EXPECT_EQ(w.Unanswered(), 0);
}

TEST(Erori, KindsSetCaptionIconColoursAndBeep)
{
    struct Case {
        quint8 kind;
        const char* caption;
        const char* icon;
        QColor from, to;
        bool beep;
    };
    const Case cases[] = {
        {0, "Atentie !", "Image4", QColor(183, 177, 138), QColor(56, 54, 35), false},
        {1, "Eroare", "Image5", QColor(255, 213, 213), QColor(255, 0, 0), true},
        {2, "Informatie", "Image2", QColor(225, 222, 250), QColor(0, 0, 187), false},
        {3, "Confirmare", "Image3", QColor(129, 162, 211), QColor(54, 95, 156), false},
        {7, "Eroare", "Image5", QColor(255, 213, 213), QColor(255, 0, 0), true},
    };
    TErori& w = TErori::Instance();
    TErori::ScriptScope script;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        w.Answer(TErori::mrOk);
        w.Mesaj("Titlu", "Text", c.kind, TErori::mbOK);
        EXPECT_EQ(w.windowTitle(), c.caption);
        for (GradientPanel* g : {w.GradientPanel1, w.GradientPanel2}) {
            EXPECT_EQ(g->fromColor(), c.from);
            EXPECT_EQ(g->toColor(), c.to);
        }
        EXPECT_EQ(w.Image1->pixmap().toImage(),
                  w.findChild<QLabel*>(c.icon)->pixmap().toImage());
        EXPECT_EQ(w.Shown().back().beep, c.beep);
        EXPECT_EQ(w.Shown().back().caption, c.caption);
    }
    // The four icons differ, so the check above tells them apart.
    EXPECT_NE(w.Image2->pixmap().toImage(), w.Image5->pixmap().toImage());
}

TEST(Erori, EmptyButtonSetReturns2WithoutShowing)
{
    TErori& w = TErori::Instance();
    TErori::ScriptScope script;
    w.Answer([](TErori&) { ADD_FAILURE() << "the window was shown"; });
    EXPECT_EQ(w.Mesaj("Eroare", "x", TErori::mtError, 0), 2);
    ASSERT_EQ(w.Shown().size(), 1);
    EXPECT_TRUE(w.Shown()[0].beep);
    EXPECT_EQ(w.Shown()[0].buttons, 0);
}

TEST(Erori, ScriptRecordsWhatWasShownAndNeverBlocks)
{
    TErori& w = TErori::Instance();
    TErori::ScriptScope script;
    w.Answer(TErori::mrYes);
    EXPECT_EQ(w.Mesaj("Stergere", "Stergeti?", TErori::mtConfirmation, TErori::mbYesNo), 6);
    EXPECT_EQ(w.Mesaj("Memorare", "\rNu puteti umbla aici fara parola!", TErori::mtWarning,
                      TErori::mbOK), 2);  // queue empty: answered as Esc
    ASSERT_EQ(w.Shown().size(), 2);
    EXPECT_EQ(w.Shown()[0].title, "Stergere");
    EXPECT_EQ(w.Shown()[0].text, "Stergeti?");
    EXPECT_EQ(w.Shown()[0].kind, TErori::mtConfirmation);
    EXPECT_EQ(w.Shown()[0].buttons, TErori::mbYesNo);
    EXPECT_EQ(w.Shown()[0].result, 6);
    EXPECT_EQ(w.Unanswered(), 1);
    // A leading line break puts the text on the second line; nothing is read as markup.
    EXPECT_EQ(w.EroText->text(), "\nNu puteti umbla aici fara parola!");
    EXPECT_EQ(w.EroText->textFormat(), Qt::PlainText);
}

TEST(Erori, KeysTypedBeforeTheMessageShowedNeitherAnswerItNorLandBehindIt)
{
    struct Case {
        const char* early;   // queued while the operation that raises the message runs
        quint16 buttons;
        const char* late;    // typed once the message shows
        quint16 result;
    };
    const Case cases[] = {
        {"7\r\r", TErori::mbOK, "\r", TErori::mrOk},
        {"\x1b\t\r", TErori::mbYesNo, "\r", TErori::mrYes},
        {"\r", TErori::mbYesNo, "\t\r", TErori::mrNo},
    };
    TErori& w = TErori::Instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.early);
        QLineEdit grid;
        grid.setObjectName("Grid");
        grid.show();
        grid.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
        grid.setFocus();
        TErori::ScriptScope script;
        // Typed while the save that fails runs, before the message shows.
        const quint64 typedAt = ui::InputClockNow();
        ASSERT_GT(typedAt, 0u);
        bool upAfterEarly = false;
        w.Answer([&](TErori& dlg) {
            // As under X: the window that has the keyboard when they are read gets them.
            testsupport::waitFor([&] { return QApplication::activeWindow() == &dlg; }, "the message to take the keyboard");
            testsupport::queueText(QString::fromLatin1(c.early), nullptr, typedAt);
            testsupport::waitFor(testsupport::queueEmpty, "the early keys to be handled");
            upAfterEarly = dlg.isVisible();
            const quint64 shown = ui::InputClockNow();
            testsupport::waitFor([&] { return ui::InputClockNow() > shown; }, "the input clock to pass the show");
            // Pressed by the clerk who has read the message.
            testsupport::queueText(QString::fromLatin1(c.late), nullptr, shown + ui::kSettleMs + 1);
            testsupport::waitFor([&] { return !dlg.isVisible(); }, "the late key to answer");
        });
        const quint16 result = w.Mesaj("Salvare", "Eroare la memorarea datelor!", TErori::mtError, c.buttons);
        EXPECT_TRUE(upAfterEarly);
        EXPECT_EQ(result, c.result);
        testsupport::runQueue();
        EXPECT_EQ(grid.text(), "");
    }
}

TEST(Erori, OnlyAKeyPressedAfterTheClerkCouldSeeTheMessageAnswersItAndHeldValuesAreNamed)
{
    // Stamps are milliseconds on the input clock from the moment the message showed.
    constexpr qint64 none = std::numeric_limits<qint64>::min();   // a key with no stamp
    struct Case {
        const char* name;
        const char* burst;     // queued while the message is up, typed at `step` ms per key
        qint64 burstFrom;      // the first key's stamp
        quint64 step;
        qint64 answerAt;       // the Enter that answers: its stamp after the burst's last key
        QString followUp;      // the second message's text, empty when none
        // Addressed to the window worked in, which the message blocks: an X server hands a
        // burst read before the message took the keyboard to the window that had it.
        bool toBlocked = false;
    };
    const QString told = "Nu s-au memorat valorile tastate in timp ce se afisa mesajul: %1.";
    const Case cases[] = {
        // A keypad's burst, all of it typed before the message showed, an Enter in it.
        {"0 ms", "950\t940\t900\t890\t\r700\t", -100, 0, none, told.arg("950, 940, 900, 890, 700")},
        {"0 ms, to the window worked in", "950\t940\t900\t890\t\r700\t", -100, 0, none,
         told.arg("950, 940, 900, 890, 700"), true},
        // A fast clerk at 60 ms per key, typing on from the paper: the Enters typed as data
        // come 0.78 s and 1.74 s after the show.
        {"60 ms", "950\t940\t900\t890\t\r700\t690\t650\t640\r", -180, 60, 60 + qint64(ui::kSettleMs),
         told.arg("950, 940, 900, 890, 700, 690, 650, 640")},
        // The clerk who reads and then presses Enter, and a key made inside the program.
        {"read, then Enter", "", 0, 0, qint64(ui::kSettleMs) + 100, {}},
        {"no stamp", "", 0, 0, none, {}},
    };
    TErori& w = TErori::Instance();
    // Room on the input clock for stamps before the show.
    testsupport::waitFor([] { return ui::InputClockNow() > 1000; }, "the input clock to pass 1 s");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLineEdit grid;
        grid.show();
        grid.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
        grid.setFocus();
        TErori::ScriptScope script;
        bool upAfterBurst = false;
        w.Answer([&](TErori& dlg) {
            testsupport::waitFor([&] { return QApplication::activeWindow() == &dlg; }, "the message to take the keyboard");
            const quint64 shown = ui::InputClockNow();
            quint64 last = shown;
            if (*c.burst) {
                const auto keys = testsupport::keysOf(QString::fromLatin1(c.burst));
                testsupport::queueKeys(keys, c.toBlocked ? grid.windowHandle() : nullptr,
                                       quint64(qint64(shown) + c.burstFrom), c.step);
                last = quint64(qint64(shown) + c.burstFrom) + c.step * (keys.size() - 1);
                testsupport::waitFor(testsupport::queueEmpty, "the burst to be handled");
            }
            upAfterBurst = dlg.isVisible();
            if (c.answerAt == none)
                QTest::keyClick(dlg.focusWidget(), Qt::Key_Return);   // no stamp
            else
                testsupport::queueText("\r", nullptr, quint64(qint64(last) + c.answerAt));
            testsupport::waitFor([&] { return !dlg.isVisible(); }, "the Enter to answer");
        });
        // The second message is fenced as well: a key typed before it showed does not answer it,
        // and its value is named in turn.
        bool followUpUpAfterEarly = false;
        w.Answer([&](TErori& dlg) {
            testsupport::waitFor([&] { return QApplication::activeWindow() == &dlg; }, "the second message to take the keyboard");
            testsupport::queueText("8\r", nullptr, ui::InputClockNow());
            testsupport::waitFor(testsupport::queueEmpty, "the early keys to be handled");
            followUpUpAfterEarly = dlg.isVisible();
            QTest::keyClick(dlg.focusWidget(), Qt::Key_Return);
            testsupport::waitFor([&] { return !dlg.isVisible(); }, "the Enter to answer");
        });
        w.Answer(TErori::mrOk);
        EXPECT_EQ(w.Mesaj("Salvare", "Randul 03 a fost modificat intre timp pe alt calculator.", TErori::mtWarning,
                          TErori::mbOK),
                  TErori::mrOk);
        EXPECT_TRUE(upAfterBurst);
        const auto& shown = w.Shown();
        if (c.followUp.isEmpty()) {
            EXPECT_EQ(shown.size(), 1);
            continue;
        }
        ASSERT_EQ(shown.size(), 3);
        EXPECT_EQ(shown[1].text, c.followUp);
        EXPECT_EQ(shown[1].result, TErori::mrOk);
        EXPECT_TRUE(followUpUpAfterEarly);
        EXPECT_EQ(shown[2].text, told.arg("8"));
        testsupport::runQueue();
        EXPECT_EQ(grid.text(), "");
    }
}

TEST(Erori, LongTextsAreShownWholeAndShortOnesKeepTheWindow)
{
    const QString archive =
        "/home/primaria/.local/share/HOLVIK-C/Salvari_HOLVIK/Automate/15122026_0_inainte_de_import.zqe";
    QString skipped = "Import terminat.\r";
    for (int i = 1; i <= 13; ++i)
        skipped += QString("Cap%1.xls: %2 randuri fara gospodarie, %3 cu tip de registru gresit\r").arg(i).arg(i * 7).arg(i);
    struct Case {
        QString text;
        bool usualSize;
    };
    const Case cases[] = {
        {"\rDoriti sa stergeti gospodaria?", true},
        {"Baza de date /srv/registru\rNU este accesibila sau este incompleta!\r"
         "Verificati conexiunea si baza si reporniti programul!", true},
        {"Datele din dosarul\r/home/primaria/.local/share/HOLVIK-C/Data\rvor fi inlocuite cu cele din fisierul "
         "ales.\rInainte se face o salvare automata a datelor de acum.\rContinuati?", false},
        {"\rImportul nu s-a facut si datele au fost puse la loc din arhiva\r" + archive, false},
        {"Eroare la pregatirea bazei de date:\rTabela /home/primaria/.local/share/HOLVIK-C/Data/Cap2a.dbf este "
         "deteriorata: antetul declara 1200 inregistrari, fisierul are 1187.\rProgramul se inchide.", false},
        {skipped, false},
        {skipped.repeated(6), false},   // taller than the screen: it scrolls
    };
    TErori& w = TErori::Instance();
    TErori::ScriptScope script;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(40).toStdString());
        QString why;
        bool whole = false, inScreen = false;
        QSize size;
        w.Answer([&](TErori& dlg) {
            whole = testsupport::messageShownWhole(dlg, &why);
            size = dlg.size();
            inScreen = dlg.screen()->availableGeometry().contains(dlg.geometry());
            // The buttons stay in the strip at the bottom.
            EXPECT_EQ(dlg.BE1->y(), dlg.height() - 33);
            EXPECT_EQ(dlg.GradientPanel2->geometry().bottom(), dlg.height() - 1);
        });
        w.Mesaj("Import", c.text, TErori::mtConfirmation, TErori::mbYesNo);
        EXPECT_TRUE(whole) << why.toStdString();
        EXPECT_TRUE(inScreen);
        if (c.usualSize)
            EXPECT_EQ(size, QSize(339, 171));
        else
            EXPECT_NE(size, QSize(339, 171));
    }
}

TEST(Erori, ScreenshotOfTheErrorKind)
{
    TErori& w = TErori::Instance();
    TErori::ScriptScope script;
    QImage shot;
    w.Answer([&](TErori& dlg) { shot = dlg.grab().toImage(); });
    w.Mesaj("Conectare server",
            "Baza de date /srv/registru\rNU este accesibila sau este incompleta!\r"
            "Verificati conexiunea si baza si reporniti programul!",
            TErori::mtError, TErori::mbOK);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size() / shot.devicePixelRatio(), QSize(339, 171));
    const QString file = testsupport::outputDir() + "/erori-eroare.png";
    EXPECT_TRUE(shot.save(file)) << file.toStdString();
}

} // namespace
