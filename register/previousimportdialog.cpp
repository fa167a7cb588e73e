/*
 * Builds the import options form and lets it close as accepted only with a volume size in range.
 * Execute clears m_accepted, shows the dialog and returns the flag; MemoButClick sets it after
 * checking NrPoz, and the cancel button goes straight to reject. The chosen values stay in the
 * controls for the caller to read.
 */
#include "register/previousimportdialog.h"

#include "platform/ui/numericedit.h"
#include "core/routines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TPreluareMod::TPreluareMod(TForm1Routines& Routines, QWidget* parent) : QDialog(parent), m_routines(Routines)
{
    setObjectName(QStringLiteral("PreluareMod"));
    setWindowTitle(QStringLiteral("Preluare date din VORNEK-2014"));
    setModal(true);

    auto* heading = new QLabel(QStringLiteral("Alegeti modul de ordonare la preluare al gospodariilor"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);

    Criteriu = new QComboBox(this);
    Criteriu->setObjectName(QStringLiteral("Criteriu"));
    Criteriu->addItems({QStringLiteral("Localitate, TIP, volum, pozitie 2014"),
                        QStringLiteral("Localitate, TIP, strada, numar 2014")});
    // The defaults are set once, here and not in Execute, so a second use shows the last choices.
    Criteriu->setCurrentIndex(0);
    NrPoz = new TNumericF(this);
    NrPoz->setObjectName(QStringLiteral("NrPoz"));
    NrPoz->MaskInt = 3;
    NrPoz->MaskZec = 0;
    // Three characters are enough for the upper limit of 100.
    NrPoz->setMaxLength(3);
    NrPoz->setText(QStringLiteral("50"));
    CuReordonare = new QCheckBox(QStringLiteral("Se vor reordona pozitiile"), this);
    CuReordonare->setObjectName(QStringLiteral("CuReordonare"));
    CuReordonare->setChecked(true);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Criteriul de ordonare"), this), 0, 0);
    grid->addWidget(Criteriu, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Noile volume vor avea cate"), this), 1, 0);
    grid->addWidget(NrPoz, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("pozitii"), this), 1, 2);
    grid->addWidget(CuReordonare, 2, 0, 1, 3);

    auto* warning = new QLabel(QStringLiteral("ATENTIE!"), this);
    warning->setFont(bold);
    auto* warningText = new QLabel(QStringLiteral("Se vor prelua datele de pe anul 2014 !"), this);

    MemoBut = new QPushButton(QStringLiteral("&Preia"), this);
    MemoBut->setObjectName(QStringLiteral("MemoBut"));
    // QDialog makes its push buttons auto-default, so without this Enter in a field could start or
    // cancel the import.
    MemoBut->setAutoDefault(false);
    CancelBut = new QPushButton(QStringLiteral("&Renunt"), this);
    CancelBut->setObjectName(QStringLiteral("CancelBut"));
    CancelBut->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(MemoBut);
    buttons->addWidget(CancelBut);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(grid);
    layout->addWidget(warning);
    layout->addWidget(warningText);
    layout->addLayout(buttons);

    connect(MemoBut, &QPushButton::clicked, this, &TPreluareMod::MemoButClick);
    connect(CancelBut, &QPushButton::clicked, this, &QDialog::reject);
}

bool TPreluareMod::Execute()
{
    // Reset before showing, or a cancelled dialog would return true after an earlier accepted one.
    m_accepted = false;
    Criteriu->setFocus();
    exec();
    return m_accepted;
}

void TPreluareMod::MemoButClick()
{
    const double n = NrPoz->Value();
    // Both limits are allowed: 50 and 100 pass, 49 and 101 show the error and leave the dialog
    // open with m_accepted still false.
    if (n < 50 || n > 100) {
        m_routines.ShowError(QStringLiteral("Numar de pozitii dintr-un volum incorect!"), NrPoz);
        return;
    }
    m_accepted = true;
    accept();
}
