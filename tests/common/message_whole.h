// messageShownWhole: whether the message window, while shown, lets its whole text be read.
#pragma once
#include "platform/ui/messagewindow.h"

#include <QFontMetrics>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

namespace testsupport {

// Every line of the text lies inside the text label (measured by the font, not by the window's
// own sizing), and the label lies inside the visible area or its scroll bars reach the rest.
// why gets what is cut.
inline bool messageShownWhole(const TErori& w, QString* why = nullptr)
{
    const QLabel* label = w.EroText;
    const QRect need = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 1 << 20),
                                                         Qt::TextWordWrap | Qt::AlignHCenter, label->text());
    const QWidget* view = w.TextArea->viewport();
    const int hiddenRight = label->width() - view->width(), hiddenBelow = label->height() - view->height();
    QString cut;
    if (need.width() > label->width())
        cut = QStringLiteral("a line is %1 px wide in a label of %2").arg(need.width()).arg(label->width());
    else if (need.height() > label->height())
        cut = QStringLiteral("the text is %1 px high in a label of %2").arg(need.height()).arg(label->height());
    else if (hiddenRight > 0 && w.TextArea->horizontalScrollBar()->maximum() < hiddenRight)
        cut = QStringLiteral("%1 px at the right can not be reached").arg(hiddenRight);
    else if (hiddenBelow > 0 && w.TextArea->verticalScrollBar()->maximum() < hiddenBelow)
        cut = QStringLiteral("%1 px below can not be reached").arg(hiddenBelow);
    if (why)
        *why = cut;
    return cut.isEmpty();
}

} // namespace testsupport
