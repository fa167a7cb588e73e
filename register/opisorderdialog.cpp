/*
 * Asks in a modal dialog how the index is to be ordered and reports whether the operator
 * confirmed. Execute clears a flag, runs the dialog and returns the flag, which only the confirm
 * button sets. The order itself stays in the two radio buttons.
 */
#include "register/opisorderdialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TOpisOrd::TOpisOrd(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OpisOrd"));
    setWindowTitle(QStringLiteral("Opis"));
    auto* heading = new QLabel(QStringLiteral("Alegeti modul de ordonare"), this);
    Ord1 = new QRadioButton(QStringLiteral("Ordonare dupa numarul pozitiei"), this);
    Ord1->setObjectName(QStringLiteral("Ord1"));
    Ord2 = new QRadioButton(QStringLiteral("Ordonare dupa numele gospodariei"), this);
    Ord2->setObjectName(QStringLiteral("Ord2"));
    // Set once, here and not in Execute, so a reused dialog keeps the last choice, even one made
    // before cancelling.
    Ord1->setChecked(true);
    MemoBut = new QPushButton(QStringLiteral("&Am ales"), this);
    MemoBut->setObjectName(QStringLiteral("MemoBut"));
    CancelBut = new QPushButton(QStringLiteral("&Renunt"), this);
    CancelBut->setObjectName(QStringLiteral("CancelBut"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(MemoBut);
    buttons->addWidget(CancelBut);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(Ord1);
    layout->addWidget(Ord2);
    layout->addLayout(buttons);

    connect(MemoBut, &QPushButton::clicked, this, &TOpisOrd::MemoButClick);
    connect(CancelBut, &QPushButton::clicked, this, &QDialog::reject);
}

bool TOpisOrd::Execute()
{
    // Without this reset, cancelling after an earlier confirmed showing would still return true.
    m_accepted = false;
    exec();
    return m_accepted;
}

void TOpisOrd::MemoButClick()
{
    m_accepted = true;
    accept();
}
