// TransferPace: the total deadline and the minimum rate that every network transfer keeps.
#pragma once
// A peer that sends one byte now and then would keep an idle timer from ever firing: the
// transfer as a whole has a deadline, and while a stream moves, every window of WindowMs must
// bring at least MinBytes. Breaking either stops the transfer with a message for the operator.
#include <QObject>
#include <QString>

class QTimer;

struct TransferLimits {
    int DeadlineMs = 0;
    qint64 MinBytes = 0;
    int WindowMs = 0;
};

class TransferPace : public QObject {
    Q_OBJECT
public:
    explicit TransferPace(QObject* parent = nullptr);

    TransferLimits Limits;

    // The deadline runs from here; no window is counted until Flowing.
    void Start();
    // Windows are counted only while a stream moves (not while the peer thinks over a request).
    void Flowing(bool On);
    void Count(qint64 Bytes);
    void Stop();
    // Why the transfer was stopped; empty while the pace was kept.
    QString Message() const { return m_message; }

    static QString Duration(int Ms);

signals:
    void Broken();

private:
    void windowEnded();
    void fail(const QString& Message);

    QTimer* m_deadline;
    QTimer* m_window;
    qint64 m_counted = 0;
    QString m_message;
};
