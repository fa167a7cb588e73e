/*
 * Lets the operator narrow a recalculation by locality, type, volume and position, and remembers
 * one option between runs. FillLists loads the lists from the tables; Execute calls Prepare, shows
 * the dialog and stores the SiAlte choice only after acceptance. The caller then reads each list
 * through Chosen, which turns the first item into an empty text.
 */
#include "register/recalcselect.h"
#include "platform/ui/distinctlists.h"

#include "core/actionlog.h"
#include "core/routines.h"
#include "platform/ui/dialogparts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Must stay the first item of each list, because Chosen recognises it by its index and not by its
// text.
const char* const TRecalcSelect::Any = "* indiferent *";

TRecalcSelect::TRecalcSelect(TForm1Routines& Routines, TForm1Log& Settings, QWidget* parent)
    : QDialog(parent), m_routines(Routines), m_settings(Settings)
{
    setObjectName(QStringLiteral("RecalcSelect"));
    setWindowTitle(QStringLiteral("Registru Agricol"));
    setModal(true);
    auto* root = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Recalculare Cap.2a) si.3 dupa Cap.2b)"), this);
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    root->addWidget(heading);

    auto* group = new QGroupBox(QStringLiteral("Alegeti gospodariile la care recalculam"), this);
    auto* grid = new QGridLayout(group);
    int r = 0;
    // Creates one labelled list and advances the row, so the order of the calls is the order on
    // screen.
    auto combo = [&](const char* name, const char* label) {
        auto* c = new QComboBox(group);
        c->setObjectName(QLatin1String(name));
        grid->addWidget(new QLabel(QLatin1String(label), group), r, 0);
        grid->addWidget(c, r++, 1);
        return c;
    };
    Localit = combo("Localit", "Localitatea");
    Tip = combo("Tip", "TIP");
    Volum = combo("Volum", "Volumul");
    Poz = combo("Poz", "Pozitia");
    Tip->addItems({QLatin1String(Any), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    root->addWidget(group);
    SiAlte = new QCheckBox(QStringLiteral("Recalculeaza si terenurile din alte localitati"), this);
    SiAlte->setObjectName(QStringLiteral("SiAlte"));
    root->addWidget(SiAlte);
    dialogparts::addMemoCloseRow(this, root, MemoBut, CloseBut);
    MemoBut->setText(QStringLiteral("&Recalculeaza"));
    connect(MemoBut, &QPushButton::clicked, this, &TRecalcSelect::MemoButClick);
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
}

void TRecalcSelect::FillLists()
{
    // Any goes in before the table's values so that it gets index 0, which is also the choice set
    // afterwards.
    auto fill = [this](QComboBox* c, const char* table, const char* field) {
        c->clear();
        c->addItem(QLatin1String(Any));
        ui::FillDistinct(c, m_routines.DataDir + QLatin1Char('/') + QLatin1String(table), QLatin1String(field));
        c->setCurrentIndex(0);
    };
    fill(Localit, "Volume.dbf", "LOCALIT");
    fill(Volum, "Volume.dbf", "VOLUM");
    fill(Poz, "Identificare.dbf", "POZ");
    // Tip has fixed items from the constructor, so only its choice is reset.
    Tip->setCurrentIndex(0);
}

void TRecalcSelect::Prepare()
{
    m_accepted = false;
    // Only "DA" ticks the box; a missing or different value leaves it clear. Reading it on each
    // run also drops a tick left by a cancelled dialog.
    SiAlte->setChecked(m_settings.ReadSetting(QStringLiteral("CONST"), QStringLiteral("SiAlte")) == QLatin1String("DA"));
    MemoBut->setFocus();
}

bool TRecalcSelect::Execute()
{
    Prepare();
    exec();
    // Cancelling leaves the stored setting as it was.
    if (!m_accepted) return false;
    m_settings.WriteSetting(QStringLiteral("CONST"), QStringLiteral("SiAlte"),
                            SiAlte->isChecked() ? QStringLiteral("DA") : QStringLiteral("NU"));
    return true;
}

void TRecalcSelect::MemoButClick()
{
    m_accepted = true;
    accept();
}

// Index 0 is Any and -1 is no selection, and both give an empty text, meaning no condition.
QString TRecalcSelect::Chosen(const QComboBox* Combo)
{
    return Combo->currentIndex() <= 0 ? QString() : Combo->currentText();
}
