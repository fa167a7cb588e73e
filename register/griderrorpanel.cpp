#include "register/griderrorpanel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

TGridErrorPanel::TGridErrorPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("EroPanel"));
    setMinimumHeight(41);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral(
        "#EroPanel { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #ff0000, stop:1 #800000); }"));
    EroText = new QLabel(this);
    EroText->setObjectName(QStringLiteral("EroText"));
    EroText->setAlignment(Qt::AlignCenter);
    // A long refusal wraps and the panel grows down: on one line it widened the window past
    // the screen and moved its buttons from under the clerk's pointer.
    EroText->setWordWrap(true);
    EroText->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 19px;"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(EroText);
    hide();
    StopErori = new QTimer(this);
    StopErori->setObjectName(QStringLiteral("StopErori"));
    StopErori->setInterval(5000);
    StopErori->setSingleShot(true);
    // The default coarse timer may fire a quarter of a second early.
    StopErori->setTimerType(Qt::PreciseTimer);
    connect(StopErori, &QTimer::timeout, this, &TGridErrorPanel::StopEroriTimer);
}

void TGridErrorPanel::ShowGridError(const QString& Msg)
{
    EroText->setText(Msg);
    show();
    // No event loop here: this runs inside a key's handling or a save; the panel paints once
    // they return, and the save timer cannot fire in the middle of them.
    QApplication::beep();
    QApplication::beep();
    QApplication::beep();
    if (!StopErori->isActive())
        StopErori->start();
}

void TGridErrorPanel::StopEroriTimer()
{
    StopErori->stop();
    hide();
}
