/*
 * Asks for a birth-date interval in a modal dialog and tells the caller whether the operator
 * confirmed it. Execute shows the dialog and returns Accepted, which ListButonClick sets once the
 * two dates are in order. The chosen dates and the option for deceased persons stay in the public
 * widgets.
 */
#include "reports/birthdateinterval.h"

#include "core/routines.h"
#include "reports/listsupport.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

TDataNSel::TDataNSel(TForm1Routines& Routines, QWidget* parent) : QDialog(parent), m_routines(Routines)
{
    setObjectName(QStringLiteral("DataNSel"));
    setWindowTitle(QStringLiteral("Lista nr.persoane dupa varsta"));
    const QDate today = QDate::currentDate();
    auto* grid = new QGridLayout(this);
    auto* heading = new QLabel(QStringLiteral("Alegeti data nasterii persoanelor"), this);
    heading->setObjectName(QStringLiteral("Label1"));
    grid->addWidget(heading, 0, 0, 1, 2);
    // 216 months are 18 years: a dialog made on 15.06.2024 starts at 15.06.2006.
    Data0 = lists::DateEdit(this, "Data0", today.addMonths(-216));
    Data1 = lists::DateEdit(this, "Data1", today);
    grid->addWidget(new QLabel(QStringLiteral("incepand cu data"), this), 1, 0);
    grid->addWidget(Data0, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("pana la data"), this), 2, 0);
    grid->addWidget(Data1, 2, 1);
    SiDecedati = new QCheckBox(QStringLiteral("Include si persoanele decedate"), this);
    SiDecedati->setObjectName(QStringLiteral("SiDecedati"));
    grid->addWidget(SiDecedati, 3, 0, 1, 2);
    ListButon = new QPushButton(QStringLiteral("&Listeaza"), this);
    ListButon->setObjectName(QStringLiteral("ListButon"));
    CloseBut = new QPushButton(QStringLiteral("&Inchide"), this);
    CloseBut->setObjectName(QStringLiteral("CloseBut"));
    grid->addWidget(ListButon, 4, 0);
    grid->addWidget(CloseBut, 4, 1);
    connect(ListButon, &QPushButton::clicked, this, &TDataNSel::ListButonClick);
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(sizeHint());
}

bool TDataNSel::Execute()
{
    // The dialog is reused, so a true left by an earlier run would otherwise survive a cancel.
    Accepted = false;
    Data0->setFocus();
    exec();
    return Accepted;
}

void TDataNSel::ListButonClick()
{
    // Equal dates pass and give an interval of one day. On refusal accept() is not reached, so the
    // dialog stays open for correction.
    if (Data1->date() < Data0->date()) {
        m_routines.ShowError(QStringLiteral("Interval de timp incorect!"), Data1);
        return;
    }
    Accepted = true;
    accept();
}
