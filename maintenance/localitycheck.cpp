/*
 * Lets the operator replace an unknown locality name by one from the SIRUTA table. Execute fills
 * two combo boxes from one query, tries to preselect the given name and runs the dialog modally.
 * The boxes are parallel lists: row n of Siruta is the code of row n of Loc, and LocChange keeps
 * their indexes equal. The caller reads both texts after Execute returns true.
 */
#include "maintenance/localitycheck.h"
#include "platform/ui/distinctlists.h"

#include "platform/ui/dialogparts.h"
#include "platform/ui/messagewindow.h"
#include "core/routines.h"
#include "maintenance/sirutapicker.h"
#include "platform/sql/sql.h"
#include "core/siruta.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TAddSiruta::TAddSiruta(TForm1Routines* Routines_, QWidget* parent) : QDialog(parent), Routines(Routines_)
{
    setObjectName(QStringLiteral("AddSiruta"));
    setWindowTitle(QStringLiteral("Verificare"));

    auto* heading = new QLabel(QStringLiteral("Corectare cod SIRUTA"), this);
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    LocOld = new QLabel(this);
    LocOld->setObjectName(QStringLiteral("LocOld"));
    Loc = new QComboBox(this);
    Loc->setObjectName(QStringLiteral("Loc"));
    Loc->setMinimumWidth(260);
    Siruta = new QComboBox(this);
    Siruta->setObjectName(QStringLiteral("Siruta"));
    // Disabled because the code only follows the locality; choosing it by hand would break the
    // pairing.
    Siruta->setEnabled(false);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Localitate necunoscuta : "), this), 0, 0);
    grid->addWidget(LocOld, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Alegeti localitatea corecta"), this), 1, 0);
    grid->addWidget(Loc, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Cod SIRUTA"), this), 2, 0);
    grid->addWidget(Siruta, 2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(grid);
    dialogparts::addButtonRow(this, layout, MemoBut, QStringLiteral("&Corecteaza"), CloseBut, QStringLiteral("&Renunt"));
    // An auto-default button would be pressed by Enter, while here Enter in a combo box moves the
    // focus on.
    for (QPushButton* b : {MemoBut, CloseBut})
        b->setAutoDefault(false);

    connect(Loc, &QComboBox::currentIndexChanged, this, &TAddSiruta::LocChange);
    connect(MemoBut, &QPushButton::clicked, this, &TAddSiruta::MemoButClick);
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
}

void TAddSiruta::FillLocalities()
{
    // The first item added to an empty combo box becomes current and would call LocChange in the
    // middle of the fill, with Siruta still a row behind.
    const QSignalBlocker block(Loc);
    Loc->clear();
    Siruta->clear();
    const QString table = siruta::TablePath(Routines ? Routines->DataDir : QString());
    Sx.Close();
    Sx.ClearFilter();
    Sx.SQL = QStringList{QStringLiteral("SELECT LOC, SLOC FROM ") + sql::quotedTable(table),
                         QStringLiteral("WHERE SUAT = ?"), QStringLiteral("ORDER BY LOC")};
    // Bound as a parameter, so the code needs no quoting; without Routines it is an empty text.
    Sx.Params = QVariantList{Routines ? Routines->Identity.Siruta : QString()};
    Sx.Open();
    for (Sx.First(); !Sx.Eof(); Sx.Next()) {
        Loc->addItem(Sx.AsString(QStringLiteral("LOC")));
        Siruta->addItem(Sx.AsString(QStringLiteral("SLOC")));
    }
    Sx.Close();
    // Undoes the automatic choice of the first row, so that nothing counts as chosen until a name
    // matches or the operator picks one.
    Loc->setCurrentIndex(-1);
    Siruta->setCurrentIndex(-1);
}

bool TAddSiruta::Execute(const QString& Name)
{
    // The dialog object can be used again, so an earlier confirmation must not survive a cancel or
    // a failed fill.
    Chosen = false;
    try {
        FillLocalities();
    } catch (const sql::SqlError& e) {
        TErori::Instance().Mesaj(windowTitle(), QStringLiteral("\r") + e.message(), TErori::mtError,
                                 TErori::mbOK);
        return false;
    } catch (const std::exception& e) {
        TErori::Instance().Mesaj(windowTitle(), QStringLiteral("\r") + QString::fromUtf8(e.what()),
                                 TErori::mtError, TErori::mbOK);
        return false;
    }
    LocOld->setText(Name);
    Loc->setFocus();
    {
        const QSignalBlocker block(Loc);
        ui::SelectComboItem(Loc, Name);
    }
    // Called by hand because the signal was blocked; it also runs when the index did not move, so
    // both boxes agree before the dialog shows.
    LocChange();
    exec();
    return Chosen;
}

void TAddSiruta::LocChange()
{
    // Index -1 passes through as well and clears the code.
    Siruta->setCurrentIndex(Loc->currentIndex());
}

void TAddSiruta::MemoButClick()
{
    // The dialog stays open without a locality, so a true result always comes with a name.
    if (Loc->currentText().isEmpty()) {
        if (Routines)
            Routines->ShowError(QStringLiteral("Nu ati ales Localitatea!"), Loc);
        return;
    }
    Chosen = true;
    accept();
}

void TAddSiruta::keyPressEvent(QKeyEvent* e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
        qobject_cast<QComboBox*>(focusWidget())) {
        // Handled here and not passed to QDialog, so Enter steps from the list to the next control
        // instead of reaching the dialog's own handling.
        focusNextChild();
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}
