/*
 * Builds the window for the yearly income norms and keeps its fields in step with one section of
 * the settings file. Each numeric control's object name doubles as its settings key, so loading
 * and storing are plain loops over the same list of controls. Execute runs the window modally and
 * then reloads the stored values, which drops any typing that was not saved. The save button
 * writes the fields, sets the flag that Execute returns and closes the window.
 */
#include "documents/certificates/incomenorms.h"
#include "platform/ui/dialogparts.h"

#include "platform/ui/messagewindow.h"
#include "core/ini.h"
#include "platform/ui/numericedit.h"
#include "core/settings.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kSection = QStringLiteral("VENIT");

// The name given here becomes the settings key, so renaming a control would cut it off from its
// stored value. The parent owns the control.
TNumericF* normEdit(QWidget* parent, const QString& name, int maskInt, int maskZec, int maxLength)
{
    auto* e = new TNumericF(parent);
    e->setObjectName(name);
    e->MaskInt = maskInt;
    e->MaskZec = maskZec;
    e->setMaxLength(maxLength);
    return e;
}

} // namespace

// The settings object is kept by reference and must outlive the window. No values are loaded here,
// so a caller needs LoadValues before it reads the controls or first shows them.
TVenituriF::TVenituriF(const TForm1Settings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("VenituriF"));
    setWindowTitle(QStringLiteral("Nivelul Veniturilor Anuale"));

    HCL = new QLineEdit(this);
    HCL->setObjectName(QStringLiteral("HCL"));
    // an upper-case edit: typed letters become capitals
    connect(HCL, &QLineEdit::textEdited, this, [this](const QString& t) {
        // textEdited fires for typing but not for setText, so this cannot call itself, and loaded
        // text keeps its stored case. setText moves the cursor to the end, hence the saved
        // position.
        const QString up = t.toUpper();
        if (up != t) {
            const int pos = HCL->cursorPosition();
            HCL->setText(up);
            HCL->setCursorPosition(pos);
        }
    });

    // Addresses of the member pointers, so the loops below can create the controls and assign them
    // by index. The index must match the label arrays: TI2 and TE2 belong to "Fanete".
    TNumericF** ti[5] = {&TI1, &TI2, &TI3, &TI4, &TI5};
    TNumericF** te[5] = {&TE1, &TE2, &TE3, &TE4, &TE5};
    TNumericF** an[6] = {&A1, &A2, &A3, &A4, &A5, &A6};
    const char* land[5] = {"Teren Arabil", "Fanete", "Vii pe rod", "Livezi", "Fond Forestier"};
    const char* animals[6] = {"Bovine", "Cabaline", "Ovine", "Porcine", "Pasari", "Albine"};

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Valorile sunt legiferate prin"), this));
    top->addWidget(HCL, 1);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Intravilan"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Extravilan"), this), 0, 3);
    for (int i = 0; i < 5; ++i) {
        *ti[i] = normEdit(this, QStringLiteral("TI%1").arg(i + 1), 6, 4, 10);
        *te[i] = normEdit(this, QStringLiteral("TE%1").arg(i + 1), 6, 4, 10);
        grid->addWidget(new QLabel(QString::fromLatin1(land[i]), this), i + 1, 0);
        grid->addWidget(*ti[i], i + 1, 1);
        grid->addWidget(new QLabel(QStringLiteral("lei/ha"), this), i + 1, 2);
        grid->addWidget(*te[i], i + 1, 3);
        grid->addWidget(new QLabel(QStringLiteral("lei/ha"), this), i + 1, 4);
    }
    for (int i = 0; i < 6; ++i) {
        *an[i] = normEdit(this, QStringLiteral("A%1").arg(i + 1), 7, 0, 7);
        // Land uses grid rows 1 to 5 and row 6 stays empty, so the animals run from row 7 to row
        // 12.
        const int row = 7 + i;
        grid->addWidget(new QLabel(QString::fromLatin1(animals[i]), this), row, 0);
        grid->addWidget(*an[i], row, 1);
        grid->addWidget(new QLabel(i == 5 ? QStringLiteral("lei/fam.") : QStringLiteral("lei/cap"), this),
                        row, 2);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(grid);
    dialogparts::addMemoCloseRow(this, layout, MemoBut, CloseBut, QStringLiteral("&Renunt"));
    // Buttons in a QDialog are auto-default unless told otherwise, which lets Enter press one of
    // them from a field. Here Enter moves through the fields instead.
    MemoBut->setAutoDefault(false);
    CloseBut->setAutoDefault(false);

    connect(MemoBut, &QPushButton::clicked, this, &TVenituriF::MemoButClick);
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
}

QList<TNumericF*> TVenituriF::Norms() const
{
    // Loading and storing both walk this list, so a new norm control must be added here to be kept
    // at all.
    return {TI1, TI2, TI3, TI4, TI5, TE1, TE2, TE3, TE4, TE5, A1, A2, A3, A4, A5, A6};
}

void TVenituriF::LoadValues()
{
    HCL->setText(m_settings.ReadSetting(kSection, QStringLiteral("HCL")));
    for (TNumericF* e : Norms())
        e->setText(m_settings.ReadSetting(kSection, e->objectName()));
}

bool TVenituriF::Execute()
{
    // Reset on each run, because the same window can be shown again after an earlier save.
    m_saved = false;
    HCL->setFocus();
    exec();
    LoadValues();
    return m_saved;
}

void TVenituriF::MemoButClick()
{
    // A failed write shows the message and leaves the window open with the typed values, and
    // m_saved stays false. The user can then try again or give up.
    try {
        for (TNumericF* e : Norms())
            m_settings.WriteSettingNumber(kSection, e->objectName(), e->Value());
        m_settings.WriteSetting(kSection, QStringLiteral("HCL"), HCL->text());
    } catch (const IniWriteError& err) {
        TErori::Instance().Mesaj(windowTitle(), QStringLiteral("\r") + err.Message(),
                                 TErori::mtError, TErori::mbOK);
        return;
    }
    m_saved = true;
    accept();
}

void TVenituriF::keyPressEvent(QKeyEvent* e)
{
    // The Enter key of the numeric keypad carries KeypadModifier, so that one is ignored. Enter
    // with Shift, Ctrl or Alt goes on to QDialog, as do the other keys, among them Escape, which
    // closes without saving.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        && !(e->modifiers() & ~Qt::KeypadModifier)) {
        // On a button Enter presses it; anywhere else it acts like Tab.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
            button->click();
        else
            focusNextChild();
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}
