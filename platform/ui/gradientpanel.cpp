/*
 * Paints a widget as solid bands that step from one colour to another. The setters store a setting
 * and request a repaint; paintEvent then takes each band's colour from bandColor and its edges
 * from integer division, so neighbouring bands meet without gaps.
 */
#include "platform/ui/gradientpanel.h"

#include <QPainter>

#include <algorithm>

GradientPanel::GradientPanel(QWidget* parent) : QWidget(parent)
{
    // Qt skips erasing the background, so the bands must cover the whole panel.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GradientPanel::setColors(const QColor& from, const QColor& to)
{
    m_from = from;
    m_to = to;
    update();
}

void GradientPanel::setDirection(Direction d)
{
    m_direction = d;
    update();
}

void GradientPanel::setColorSteps(int steps)
{
    // At least 1, since paintEvent divides by it.
    m_steps = std::max(1, steps);
    update();
}

QColor GradientPanel::bandColor(int i) const
{
    if (m_steps <= 1)
        return m_from;
    // Dividing by m_steps - 1 makes the last band exactly m_to: from 0 to 255 in 64 steps, band 32
    // gives 129 and band 63 gives 255.
    auto mix = [&](int a, int b) { return a + (b - a) * i / (m_steps - 1); };
    return QColor(mix(m_from.red(), m_to.red()), mix(m_from.green(), m_to.green()),
                  mix(m_from.blue(), m_to.blue()));
}

void GradientPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width(), h = height();
    // Band i covers [start(i), start(i+1)) of a run of length len.
    auto start = [&](int i, int len) { return len * i / m_steps; };
    for (int i = 0; i < m_steps; ++i) {
        const QColor c = bandColor(i);
        switch (m_direction) {
        case LeftToRight:
            p.fillRect(QRect(QPoint(start(i, w), 0), QPoint(start(i + 1, w) - 1, h - 1)), c);
            break;
        case RightToLeft:
            p.fillRect(QRect(QPoint(w - start(i + 1, w), 0), QPoint(w - start(i, w) - 1, h - 1)), c);
            break;
        case TopToBottom:
            p.fillRect(QRect(QPoint(0, start(i, h)), QPoint(w - 1, start(i + 1, h) - 1)), c);
            break;
        case BottomToTop:
            p.fillRect(QRect(QPoint(0, h - start(i + 1, h)), QPoint(w - 1, h - start(i, h) - 1)), c);
            break;
        case HorizontalCenter: {
            // Rounded up so that an odd height is covered: at h = 5 the lower half fills rows 2 to
            // 4, and the upper runs from row 1 to -1, clipped at the edge.
            const int half = (h + 1) / 2;
            const int a = start(i, half), b = start(i + 1, half);
            p.fillRect(QRect(QPoint(0, h / 2 - b), QPoint(w - 1, h / 2 - a - 1)), c);
            p.fillRect(QRect(QPoint(0, h / 2 + a), QPoint(w - 1, h / 2 + b - 1)), c);
            break;
        }
        }
    }
}
