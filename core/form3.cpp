/*
 * Builds a dialog holding just a status bar with two label panels, and runs it modally.
 */
#include "core/form3.h"

#include <QLabel>
#include <QStatusBar>
#include <QVBoxLayout>

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form3"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Takes up the spare height, which keeps the status bar at the bottom edge.
    layout->addStretch(1);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    Panel1 = new QLabel(StatusBar1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel2 = new QLabel(StatusBar1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    StatusBar1->addPermanentWidget(Panel1, 0);
    // Stretch 1 against 0 gives this panel the spare width.
    StatusBar1->addPermanentWidget(Panel2, 1);
    layout->addWidget(StatusBar1);
}

void TForm3::Run()
{
    exec();
}
