// TOpisOrd: the order choice of the volume index ("Opis")
#pragma once
// The order choice of the volume index ("Opis"): by position or by household name. The
// choice stays as the operator left it for the next use.
#include <QDialog>

class QRadioButton;
class QPushButton;

class TOpisOrd : public QDialog {
    Q_OBJECT
public:
    explicit TOpisOrd(QWidget* parent = nullptr);

    // Shows the dialog modally; true when "&Am ales" closed it. The caller then reads Ord1.
    bool Execute();
    void MemoButClick();

    QRadioButton* Ord1;   // by position
    QRadioButton* Ord2;   // by name
    QPushButton* MemoBut;
    QPushButton* CancelBut;

private:
    bool m_accepted = false;
};
