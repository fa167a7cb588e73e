#include "platform/ui/balloon.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRegion>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace ui {

BalloonHint::BalloonHint(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("Hint1"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Clicks go through to whatever lies under the balloon (a button, the next field).
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setWindowFlag(Qt::WindowTransparentForInput);
    // A translucent window shows black where no compositor runs: the balloon's shape is
    // cut out of an opaque window instead.

    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("BalloonIcon"));
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("BalloonTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("BalloonText"));
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    m_title->setTextFormat(Qt::PlainText);

    auto* head = new QHBoxLayout;
    head->addWidget(m_icon);
    head->addWidget(m_title, 1);
    auto* box = new QVBoxLayout(this);
    box->addLayout(head);
    box->addWidget(m_text);

    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &QWidget::hide);
}

QString BalloonHint::title() const { return m_title->text(); }
QString BalloonHint::text() const { return m_text->text(); }

void BalloonHint::showAt(QWidget* control, const QPoint& spot, Kind kind, const QString& title,
                         const QString& text)
{
    m_timer.stop();
    m_control = control;
    m_kind = kind;
    m_title->setText(title);
    m_text->setText(text);
    const QStyle::StandardPixmap sp = kind == Kind::Error     ? QStyle::SP_MessageBoxCritical
                                      : kind == Kind::Warning ? QStyle::SP_MessageBoxWarning
                                                              : QStyle::SP_MessageBoxInformation;
    m_icon->setPixmap(style()->standardIcon(sp).pixmap(16, 16));

    // The balloon stands beside its control, never over it: the tail points at the control's
    // lower edge under the spot, or at its upper edge when the body goes above.
    const QPoint target = control ? control->mapToGlobal(QPoint(spot.x(), control->height())) : spot;
    const int targetAbove = control ? control->mapToGlobal(QPoint(spot.x(), 0)).y() : spot.y();
    setFixedWidth(m_width);
    // Lay out with the tail on top first, to learn the height.
    m_tailUp = true;
    setContentsMargins(0, Tail, 0, 0);
    adjustSize();
    int h = height();

    QRect avail;
    if (QScreen* s = QGuiApplication::screenAt(target))
        avail = s->availableGeometry();
    else if (QGuiApplication::primaryScreen())
        avail = QGuiApplication::primaryScreen()->availableGeometry();

    int x = target.x() - 20;
    int y = target.y();
    if (avail.isValid() && y + h > avail.bottom()) {
        // No room below: the balloon goes above the spot with its tail at the bottom.
        m_tailUp = false;
        setContentsMargins(0, 0, 0, Tail);
        adjustSize();
        h = height();
        y = targetAbove - h;
    }
    if (avail.isValid()) {
        x = qBound(avail.left(), x, qMax(avail.left(), avail.right() - m_width));
    }
    m_tailX = qBound(Tail, target.x() - x, m_width - 2 * Tail);
    updateShape();
    move(x, y);
    show();
    update();
    if (m_hideAfter > 0)
        m_timer.start(m_hideAfter);
}

QPainterPath BalloonHint::outline() const
{
    const QRectF body = m_tailUp ? QRectF(0.5, Tail + 0.5, width() - 1, height() - Tail - 1)
                                 : QRectF(0.5, 0.5, width() - 1, height() - Tail - 1);
    QPainterPath path;
    path.addRoundedRect(body, 6, 6);
    QPolygonF tail;
    if (m_tailUp)
        tail << QPointF(m_tailX, 0.5) << QPointF(m_tailX + Tail, Tail + 1) << QPointF(m_tailX - 2, Tail + 1);
    else
        tail << QPointF(m_tailX, height() - 0.5) << QPointF(m_tailX + Tail, height() - Tail - 1)
             << QPointF(m_tailX - 2, height() - Tail - 1);
    path.addPolygon(tail);
    return path.simplified();
}

void BalloonHint::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateShape();
}

void BalloonHint::updateShape()
{
    // The outline grown by a pixel, so its antialiased edge stays inside the shape.
    QPainterPathStroker grow;
    grow.setWidth(2);
    const QPainterPath path = outline();
    setMask(QRegion(path.united(grow.createStroke(path)).toFillPolygon().toPolygon()));
}

void BalloonHint::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().color(QPalette::ToolTipBase));
    p.setPen(palette().color(QPalette::ToolTipText));
    p.setBrush(palette().color(QPalette::ToolTipBase));
    p.drawPath(outline());
}

void BalloonHint::mousePressEvent(QMouseEvent*)
{
    m_timer.stop();
    hide();
}

} // namespace ui
