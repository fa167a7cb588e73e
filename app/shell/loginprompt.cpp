/*
 * Asks for a password in a small modal window that can be used again and again. The widgets are
 * made once, and InputQuery2 resets the caption, the edit and Confirmed before it runs the dialog.
 * Confirmed carries the answer, so closing by any way but CheckBut leaves it false. The text is
 * not judged here; the caller does that.
 */
#include "app/shell/loginprompt.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TForm5::TForm5(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("Autentificare"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);

    Label1 = new QLabel(QStringLiteral("Introduceti parola"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    CheckBut = new QPushButton(QStringLiteral("&Verifica"), this);
    CheckBut->setObjectName(QStringLiteral("CheckBut"));
    CheckBut->setDefault(true);  // Enter in the edit
    CloseBut = new QPushButton(QStringLiteral("&Inchide"), this);
    CloseBut->setObjectName(QStringLiteral("CloseBut"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CheckBut);
    buttons->addWidget(CloseBut);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Edit1);
    layout->addLayout(buttons);

    connect(CheckBut, &QPushButton::clicked, this, [this] {
        // Must be set before accept, which lets exec return in InputQuery2.
        Confirmed = true;
        accept();
    });
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
}

bool TForm5::InputQuery2(QString& Text, const QString& Prompt)
{
    // An empty prompt puts the standard caption back after a call that had its own.
    Label1->setText(Prompt.isEmpty() ? QStringLiteral("Introduceti parola") : Prompt);
    Edit1->clear();
    Confirmed = false;
    // The window takes its new size first, because the centring below uses rect().
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Edit1->setFocus();
    exec();
    if (!Confirmed)
        return false;
    Text = Edit1->text();
    return true;
}
