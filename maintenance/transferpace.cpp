/*
 * Watches one transfer with two timers: a single-shot deadline and a repeating window that must
 * collect a minimum of bytes. Start arms the deadline, Flowing runs the windows and Count feeds
 * them. A breach stops both timers, keeps its message and emits Broken.
 */
#include "maintenance/transferpace.h"

#include <QTimer>

TransferPace::TransferPace(QObject* parent)
    : QObject(parent), m_deadline(new QTimer(this)), m_window(new QTimer(this))
{
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("Transferul nu s-a incheiat in timpul maxim permis (%1) si a fost oprit!")
                 .arg(Duration(Limits.DeadlineMs)));
    });
    connect(m_window, &QTimer::timeout, this, &TransferPace::windowEnded);
}

QString TransferPace::Duration(int Ms)
{
    // Durations are rounded up: 120001 ms gives 3 minutes, while 90000 ms is below the limit and
    // reads as 90 seconds.
    if (Ms >= 120000)
        return QStringLiteral("%1 minute").arg((Ms + 59999) / 60000);
    if (Ms >= 1000)
        return QStringLiteral("%1 secunde").arg((Ms + 999) / 1000);
    return QStringLiteral("%1 milisecunde").arg(Ms);
}

void TransferPace::Start()
{
    Stop();
    m_message.clear();
    m_deadline->start(Limits.DeadlineMs);
}

void TransferPace::Flowing(bool On)
{
    if (!On) {
        m_window->stop();
    } else if (!m_window->isActive() && m_message.isEmpty() && m_deadline->isActive()) {
        // Reached only between Start and Stop; a repeated Flowing(true) leaves the running window
        // and its count alone.
        m_counted = 0;
        m_window->start(Limits.WindowMs);
    }
}

void TransferPace::Count(qint64 Bytes)
{
    m_counted += Bytes;
}

void TransferPace::Stop()
{
    m_deadline->stop();
    m_window->stop();
    m_counted = 0;
}

void TransferPace::windowEnded()
{
    if (m_counted < Limits.MinBytes) {
        fail(QStringLiteral("Serverul trimite prea incet (sub %1 octeti in %2) si transferul a fost oprit!")
                 .arg(Limits.MinBytes)
                 .arg(Duration(Limits.WindowMs)));
        return;
    }
    m_counted = 0;
}

void TransferPace::fail(const QString& Message)
{
    // Both timers stop before the signal, so neither can fire while slots react to Broken.
    Stop();
    if (m_message.isEmpty())
        m_message = Message;
    emit Broken();
}
