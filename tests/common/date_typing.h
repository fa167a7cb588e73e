// Types a whole date into a date field as the clerk does: a real click inside the field, on a
// part other than the day, then the keys.
#pragma once
#include <QDateEdit>
#include <QLineEdit>
#include <QTest>
#include <QWindow>

namespace testsupport {

// Clicks the year part of `d` through its window (the click lands on whatever widget is there)
// and types `text`; false when the field did not take the focus.
inline bool typeDateAfterClick(QDateEdit* d, const QString& text)
{
    auto* e = d->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    const int keep = e->cursorPosition();
    e->setCursorPosition(8);   // inside the year of "dd.MM.yyyy"
    const QRect caret = e->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    e->setCursorPosition(keep);
    QWidget* top = d->window();
    if (!top->isActiveWindow()) {
        top->activateWindow();
        if (!QTest::qWaitForWindowActive(top))
            return false;
    }
    const QPoint at = e->mapTo(top, QPoint(caret.center().x() + 2, caret.center().y()));
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, at);
    if (!d->hasFocus())
        return false;
    QTest::keyClicks(d, text);
    return true;
}

} // namespace testsupport
