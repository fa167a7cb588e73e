// The balloon shown at a control by the validation messages.
#include "core/routines.h"
#include "platform/ui/windowsui.h"
#include "platform/ui/balloon.h"
#include "common/test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using testsupport::waitFor;

namespace {
// Notes when its widget is hidden: the moment it happens, however late the test looks.
class HideClock : public QObject {
public:
    HideClock(QWidget* w, const QElapsedTimer& clock) : m_clock(clock) { w->installEventFilter(this); }
    qint64 hiddenAt = -1;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Hide && hiddenAt < 0)
            hiddenAt = m_clock.elapsed();
        return false;
    }

private:
    const QElapsedTimer& m_clock;
};
} // namespace

TEST(ShowError, BalloonAtTheControlHidesAfterFiveSeconds)
{
    QWidget window;
    auto* edit = new QLineEdit(&window);
    edit->setObjectName("NumeE");
    edit->move(40, 30);
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));

    TForm1Routines r;
    QElapsedTimer clock;
    clock.start();
    r.ShowError("Numele lipseste!", edit);
    ui::BalloonHint* b = ui::Hint1();
    ASSERT_TRUE(b->isVisible());
    EXPECT_EQ(b->kind(), ui::BalloonHint::Kind::Error);
    EXPECT_EQ(b->title(), "Problema !");
    EXPECT_EQ(b->text(), "Numele lipseste!");
    EXPECT_EQ(b->control(), edit);
    EXPECT_EQ(b->width(), 300);
    // Its tail points at the control's lower edge under (10, 10): the control stays in view,
    // and clicks on whatever the balloon covers reach it.
    const QPoint spot = edit->mapToGlobal(QPoint(10, edit->height()));
    EXPECT_TRUE(b->geometry().adjusted(-1, -1, 1, 1).contains(spot));
    EXPECT_FALSE(b->geometry().intersects(QRect(edit->mapToGlobal(QPoint(0, 0)), edit->size())));
    EXPECT_TRUE(b->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(b->windowFlags() & Qt::WindowTransparentForInput);
    // An opaque window cut to the balloon's shape: no black corners without a compositor.
    EXPECT_FALSE(b->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_FALSE(b->mask().isEmpty());
    EXPECT_FALSE(b->mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(b->mask().contains(QPoint(b->width() - 1, b->height() - 1)));
    EXPECT_TRUE(b->mask().contains(QPoint(b->width() / 2, b->height() / 2)));
    const QImage shot = b->grab().toImage();
    // Below the text, inside the border: whatever the style's margins and the font.
    EXPECT_EQ(shot.pixelColor(b->width() / 2, b->height() - 4).rgb() & 0xffffff,
              b->palette().color(QPalette::ToolTipBase).rgb() & 0xffffff);

    HideClock hide(b, clock);
    waitFor([b] { return !b->isVisible(); }, "the balloon to hide");
    EXPECT_GE(hide.hiddenAt, 4990);
}

TEST(ShowWarning, WarningBalloonTitledAtentie)
{
    QLineEdit edit;
    edit.show();
    TForm1Routines r;
    ui::Hint1()->setHideAfter(100);
    r.ShowWarning("Verificati!", &edit);
    EXPECT_TRUE(ui::Hint1()->isVisible());
    EXPECT_EQ(ui::Hint1()->kind(), ui::BalloonHint::Kind::Warning);
    EXPECT_EQ(ui::Hint1()->title(), "Atentie!");
    waitFor([&r] { return !ui::Hint1()->isVisible(); }, "the warning balloon to hide");
}
