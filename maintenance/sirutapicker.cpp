/*
 * Lets the clerk pick a locality through three dependent lists (county, UAT, locality) and returns
 * its SLOC code. One query, Sx, feeds the lower two lists: each change handler sets a filter on it
 * and refills the list below, so a county choice runs on through the UAT to the localities.
 * Filling or preselecting a list fires the same signals as the clerk's own choice, and Busy makes
 * the handlers ignore those. Execute runs a whole session in a fixed order: open Sx, preselect
 * from the county downwards, show the window, read the code, close Sx.
 */
#include "maintenance/sirutapicker.h"
#include "platform/ui/distinctlists.h"

#include "platform/ui/dialogparts.h"
#include "platform/ui/messagewindow.h"
#include "core/sessionstate.h"
#include "core/settings.h"
#include "core/siruta.h"
#include "core/townhall.h"
#include "core/routines.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <stdexcept>

QByteArray TSirutaF::CarriedList()
{
    return siruta::CarriedList();
}

void TSirutaF::CreateSirutaTable(const QString& Path)
{
    siruta::CreateTable(Path);
}

void TSirutaF::CreateSirutaTable(const QString& Path, const QByteArray& List)
{
    siruta::CreateTable(Path, List);
}

QString TSirutaF::SirutaTable(const QString& DataDir)
{
    return siruta::TablePath(DataDir);
}

// ---------------------------------------------------------------- the picker

const QStringList& TSirutaF::CountyNames()
{
    return TownHall::CountiesByName();
}

TSirutaF::TSirutaF(TForm1Base* Base_, QWidget* parent) : QDialog(parent), Base(Base_)
{
    setObjectName(QStringLiteral("SirutaF"));
    setWindowTitle(QStringLiteral("Coduri Siruta"));

    auto list = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(false);
        c->setMinimumWidth(260);
        return c;
    };
    Judet = list("Judet");
    UAT = list("UAT");
    Loc = list("Loc");
    Judet->addItems(CountyNames());
    // Adding items to an empty combo box selects the first one, so this undoes it. The change
    // signals are connected further down, so no handler runs while Sx is still closed.
    Judet->setCurrentIndex(-1);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Judetul"), this), 0, 0);
    grid->addWidget(Judet, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("U.A.T."), this), 1, 0);
    grid->addWidget(UAT, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Localitatea"), this), 2, 0);
    grid->addWidget(Loc, 2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    dialogparts::addButtonRow(this, layout, MemoBut, QStringLiteral("&Am ales"), CloseBut, QStringLiteral("&Inchide"));
    // A QDialog makes its push buttons auto-default, which lets Enter press one. With that off,
    // Enter is free to step through the lists, as keyPressEvent does.
    for (QPushButton* b : {MemoBut, CloseBut})
        b->setAutoDefault(false);

    connect(Judet, &QComboBox::currentIndexChanged, this, [this] { JudetChange(); });
    connect(UAT, &QComboBox::currentIndexChanged, this, [this] { UATChange(); });
    connect(MemoBut, &QPushButton::clicked, this, [this] {
        if (Loc->currentIndex() < 0) {
            // Nothing to return: the clerk is told, the picker stays open.
            TErori::Instance().Mesaj(QStringLiteral("Coduri Siruta"), QStringLiteral("\rNu ati ales Localitatea!"),
                                     TErori::mtError, TErori::mbOK);
            return;
        }
        accept();
    });
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
}

void TSirutaF::OpenSiruta()
{
    TablePath = SirutaTable(Base ? Base->DataDir : QString());
    Sx.Close();
    Sx.ClearFilter();
    Sx.Params.clear();
    Sx.SQL = QStringList{QStringLiteral("SELECT * FROM ") + sql::quotedTable(TablePath),
                         QStringLiteral("ORDER BY JUDET, UAT, LOC")};
    Sx.Open();
}

void TSirutaF::CloseSiruta()
{
    Sx.Close();
    Sx.ClearFilter();
}

void TSirutaF::fillFromSx(QComboBox* list, const QString& column)
{
    list->clear();
    // Several rows share one value, so only its first occurrence is added: rows A, A, B give the
    // list A, B. Row order is kept, which leaves the list sorted by the query's ORDER BY.
    QSet<QString> seen;
    if (Sx.Active())
        for (Sx.First(); !Sx.Eof(); Sx.Next()) {
            const QString v = Sx.AsString(column);
            if (!seen.contains(v)) {
                seen.insert(v);
                list->addItem(v);
            }
        }
    list->setCurrentIndex(list->count() > 0 ? 0 : -1);
}

void TSirutaF::JudetChange()
{
    if (Busy)
        return;
    // Refilling UAT changes its current index and would start UATChange in the middle of the fill.
    // Busy holds that back, and the explicit call at the end runs it once on the finished list.
    Busy = true;
    const QString county = Judet->currentText();
    if (Sx.Active())
        Sx.SetFilter([county](const sql::Query& q) { return q.AsString(QStringLiteral("JUDET")) == county; });
    fillFromSx(UAT, QStringLiteral("UAT"));
    // No event loop here: the keys of a name typed fast wait, and each filters in its turn.
    Busy = false;
    UATChange();
}

void TSirutaF::UATChange()
{
    if (Busy)
        return;
    Busy = true;
    // The filter repeats the county condition because UATs of the same name may stand in different
    // counties.
    const QString county = Judet->currentText();
    const QString uat = UAT->currentText();
    if (Sx.Active())
        Sx.SetFilter([county, uat](const sql::Query& q) {
            return q.AsString(QStringLiteral("JUDET")) == county &&
                   q.AsString(QStringLiteral("UAT")) == uat;
        });
    fillFromSx(Loc, QStringLiteral("LOC"));
    Busy = false;
}

// Callers read the row Sx is left on, so the result depends on the filter in force. SLOC is tried
// before SUAT, and an empty code is rejected without a search.
bool TSirutaF::locateCode(const QString& code)
{
    return !code.isEmpty() &&
           (Sx.Locate(QStringLiteral("SLOC"), code) || Sx.Locate(QStringLiteral("SUAT"), code));
}

QString TSirutaF::Execute(const QString& Code)
{
    Judet->setFocus();
    OpenSiruta();
    Busy = true;
    // A code of 2 or 7 characters becomes empty here, and the preselection then falls back on the
    // town hall's own county and UAT.
    const QString code = Code.size() >= 3 && Code.size() <= 6 ? Code : QString();

    if (locateCode(code))
        ui::SelectComboItem(Judet, Sx.AsString(QStringLiteral("JUDET")));
    else
        ui::SelectComboItem(Judet, Base ? Base->Identity.CountyName() : QString());
    Busy = false;
    // Called directly because the selection above was muted, and because an unchanged index gives
    // no signal at all when the picker is used again: the UAT list must still be rebuilt from the
    // newly opened Sx.
    JudetChange();
    Busy = true;
    const QString county = Judet->currentText();
    // JudetChange ended in UATChange, which narrowed Sx to the first UAT. The filter is widened to
    // the whole county again so that the code can be found under any of its UATs.
    Sx.SetFilter([county](const sql::Query& q) { return q.AsString(QStringLiteral("JUDET")) == county; });

    if (locateCode(code))
        ui::SelectComboItem(UAT, Sx.AsString(QStringLiteral("UAT")));
    else if (Base && !Base->Identity.Commune.trimmed().isEmpty())
        ui::SelectComboItem(UAT, Base->Identity.Commune);
    // Covers a UAT name that left the list without a selection; a county with rows then still
    // shows localities.
    if (UAT->currentIndex() < 0 && UAT->count() > 0)
        UAT->setCurrentIndex(0);
    Busy = false;
    UATChange();
    Busy = true;

    // A UAT code leaves the first locality selected.
    if (!code.isEmpty() && Sx.Locate(QStringLiteral("SLOC"), code))
        ui::SelectComboItem(Loc, Sx.AsString(QStringLiteral("LOC")));
    Busy = false;

    QString result;
    if (exec() == QDialog::Accepted) {
        const QString uat = UAT->currentText(), loc = Loc->currentText();
        // The names on screen are turned back into a row, and the first match supplies the code.
        // The result stays empty when no row matches or the window was left without a choice.
        Sx.SetFilter([county = Judet->currentText(), uat, loc](const sql::Query& q) {
            return q.AsString(QStringLiteral("JUDET")) == county &&
                   q.AsString(QStringLiteral("UAT")) == uat && q.AsString(QStringLiteral("LOC")) == loc;
        });
        if (Sx.RecordCount() > 0) {
            Sx.First();
            result = Sx.AsString(QStringLiteral("SLOC"));
        }
    }
    CloseSiruta();
    return result;
}

void TSirutaF::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        // Esc does not close the picker: only its buttons and the close box do.
        e->accept();
        return;
    }
    // Enter on a list moves to the next control instead of reaching QDialog, so the clerk can go
    // through the choices from the keyboard.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
        qobject_cast<QComboBox*>(focusWidget())) {
        focusNextChild();
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void ConnectSirutaPicker()
{
    siruta::ChooseSiruta = [](QObject& owner, TForm1Base* base, const QString& code) {
        // One picker per window, kept for the next choice.
        auto* picker = owner.findChild<TSirutaF*>(QString(), Qt::FindDirectChildrenOnly);
        if (!picker)
            picker = new TSirutaF(base, qobject_cast<QWidget*>(&owner));
        // A picker that already has a Base keeps it; the one passed in only fills a gap.
        if (!picker->Base)
            picker->Base = base;
        return picker->Execute(code);
    };

}
