// BalloonHint: a balloon hint, a small frameless window with a tail pointing at a control.
#pragma once
// A balloon hint: a small frameless window with an icon, a bold title and a text, whose tail
// points at a spot of a control. It hides itself after a timeout and never takes the focus.
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPainterPath;

namespace ui {

class BalloonHint : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Info, Warning, Error };

    explicit BalloonHint(QWidget* parent = nullptr);

    // Shows the balloon with its tail under `spot` (control coordinates) at the control's lower
    // edge, or at its upper edge when there is no room below: the control stays visible. A
    // balloon already shown is replaced; the hide timer starts again. Clicks pass through it.
    void showAt(QWidget* control, const QPoint& spot, Kind kind, const QString& title,
                const QString& text);

    void setHideAfter(int ms) { m_hideAfter = ms; }
    int hideAfter() const { return m_hideAfter; }
    void setBalloonWidth(int px) { m_width = px; }
    int balloonWidth() const { return m_width; }

    Kind kind() const { return m_kind; }
    QString title() const;
    QString text() const;
    QWidget* control() const { return m_control; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QPainterPath outline() const;
    void updateShape();
    static constexpr int Tail = 12;   // height of the pointer triangle
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_text;
    QTimer m_timer;
    QPointer<QWidget> m_control;
    Kind m_kind = Kind::Info;
    int m_hideAfter = 5000;
    int m_width = 300;
    bool m_tailUp = true;  // tail on top edge (balloon below the spot)
    int m_tailX = 20;
};

} // namespace ui
