// TForm5: the login prompt "Autentificare"
#pragma once
// The login prompt "Autentificare": one password edit, "&Verifica" and "&Inchide".
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

class TForm5 : public QDialog {
    Q_OBJECT
public:
    explicit TForm5(QWidget* parent = nullptr);

    // Empties the edit and asks modally. True, with Text set to what was typed (possibly
    // empty), when "&Verifica" or Enter closed the prompt; false, Text unchanged, otherwise.
    // Prompt, when given, stands in for "Introduceti parola" during this call.
    bool InputQuery2(QString& Text, const QString& Prompt = QString());

    QLabel* Label1;
    QLineEdit* Edit1;
    QPushButton* CheckBut;
    QPushButton* CloseBut;

private:
    bool Confirmed = false;
};
