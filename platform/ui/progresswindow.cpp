#include "platform/ui/progresswindow.h"

#include "platform/ui/gradientpanel.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

TContor* Contor = nullptr;

TContor::TContor(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Contor"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(331, 73);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    setCursor(Qt::WaitCursor);

    GP1 = new GradientPanel(this);
    GP1->setObjectName(QStringLiteral("GP1"));
    GP1->setGeometry(rect());
    GP1->setColors(Qt::white, QColor(39, 21, 40));
    GP1->setColorSteps(32);
    GP1->setDirection(GradientPanel::HorizontalCenter);

    Descr = new QLabel(GP1);
    Descr->setObjectName(QStringLiteral("Descr"));
    Descr->setTextFormat(Qt::PlainText);
    QFont bold = Descr->font();
    bold.setBold(true);
    Descr->setFont(bold);
    Descr->setGeometry(16, 20, 331 - 16 - 8, 15);

    Bar = new QProgressBar(GP1);
    Bar->setObjectName(QStringLiteral("Bar"));
    Bar->setGeometry(14, 36, 300, 24);
    Bar->setRange(0, 100);
    Bar->setValue(0);

    Renunta = new QPushButton(QStringLiteral("Renunta"), GP1);
    Renunta->setObjectName(QStringLiteral("Renunta"));
    Renunta->setGeometry(236, 36, 80, 24);
    Renunta->setCursor(Qt::ArrowCursor);
    Renunta->hide();
}

TContor& TContor::Instance()
{
    if (!Contor)
        Contor = new TContor;
    return *Contor;
}

void TContor::LetRun()
{
    if (Contor)
        Contor->Turn();
}

void TContor::Turn()
{
    if (!isVisible())
        return;
    // User input waits for the end of the work, unless the window offers its cancel.
    QCoreApplication::processEvents(Renunta->isVisible() ? QEventLoop::AllEvents
                                                         : QEventLoop::ExcludeUserInputEvents);
}

void TContor::Start()
{
    Bar->setValue(0);
    if (isVisible()) {
        LetRun();
        return;
    }
    m_form = QApplication::activeWindow();
    m_focus = m_form ? m_form->focusWidget() : nullptr;
    if (m_form) {
        m_form->setEnabled(false);
        m_form->setCursor(Qt::WaitCursor);
    }
    if (const QScreen* s = m_form ? m_form->screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    // The keys held during the work belong to the window behind, which keeps the focus; a
    // window that offers "Renunta" takes it.
    setAttribute(Qt::WA_ShowWithoutActivating, Renunta->isHidden());
    show();
    LetRun();
}

void TContor::Step()
{
    if (Bar->value() < Bar->maximum()) {
        Bar->setValue(Bar->value() + 1);
        LetRun();
    }
}

void TContor::Stop()
{
    if (!isVisible())
        return;
    hide();
    if (m_form) {
        m_form->setEnabled(true);
        m_form->unsetCursor();
        if (m_form->isVisible()) {
            m_form->activateWindow();
            if (m_focus && m_focus->window() == m_form && m_focus->isVisible() && m_focus->isEnabled())
                m_focus->setFocus();
            else
                m_form->setFocus();
        }
    }
    m_form = nullptr;
    m_focus = nullptr;
}

TContorScope::TContorScope(TContor* contor, const QString& description, int maximum)
    : m_contor(contor)
{
    m_contor->Descr->setText(description);
    m_contor->Bar->setMaximum(maximum);
    m_contor->Start();
}

TContorScope::~TContorScope()
{
    m_contor->Stop();
}
