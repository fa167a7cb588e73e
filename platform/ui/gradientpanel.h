// GradientPanel: a panel filled with a banded colour gradient.
#pragma once
// A panel filled with a banded colour gradient: a number of colour steps from one colour to
// another, running in one direction. Child widgets sit on it as on any panel.
#include <QColor>
#include <QWidget>

class GradientPanel : public QWidget {
    Q_OBJECT
public:
    enum Direction {
        LeftToRight,
        RightToLeft,       // FromColor at the right edge
        TopToBottom,
        BottomToTop,
        HorizontalCenter,  // FromColor on the horizontal centre line, ToColor at top and bottom
    };

    explicit GradientPanel(QWidget* parent = nullptr);

    void setColors(const QColor& from, const QColor& to);
    QColor fromColor() const { return m_from; }
    QColor toColor() const { return m_to; }
    void setDirection(Direction d);
    Direction direction() const { return m_direction; }
    void setColorSteps(int steps);
    int colorSteps() const { return m_steps; }

    // Colour of band i of the current settings (0 = FromColor, colorSteps()-1 = ToColor).
    QColor bandColor(int i) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_from = Qt::white;
    QColor m_to = Qt::black;
    Direction m_direction = LeftToRight;
    int m_steps = 64;
};
