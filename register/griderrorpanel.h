// TGridErrorPanel: the household window's grid error panel
#pragma once
// The household window's grid error panel: a red strip with the last message, hidden again
// 5 seconds after the first message of a run. A message shown while it counts down does not
// restart the count.
#include <QFrame>

class QLabel;
class QTimer;

class TGridErrorPanel : public QFrame {
    Q_OBJECT
public:
    explicit TGridErrorPanel(QWidget* parent = nullptr);

    void ShowGridError(const QString& Msg);  // shows, beeps, starts the count when idle
    void StopEroriTimer();                   // hides the panel and stops the count

    QLabel* EroText;
    QTimer* StopErori;
};
