/*
 * Two modal prompts built in code, sharing buttonRow for their confirm and cancel buttons. Execute
 * runs the dialog and tells whether it was confirmed, and the caller then reads the text from the
 * public line edit. TSelParcela cleans its text before accepting and stays open while nothing is
 * left of it. TMutaParc accepts whatever is typed and cleans it once the dialog has closed.
 */
#include "register/parcelprompts.h"

#include "platform/ui/dialogparts.h"
#include "core/routines.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Hands both buttons back through the references; d is their parent and deletes them. Only close
// is connected here, because the confirm button checks its input in one dialog and accepts
// directly in the other.
void buttonRow(QDialog* d, QVBoxLayout* root, QPushButton*& memo, QPushButton*& close, const QString& caption)
{
    auto* row = new QHBoxLayout;
    memo = new QPushButton(caption, d);
    memo->setObjectName(QStringLiteral("MemoBut"));
    close = new QPushButton(QStringLiteral("&Renunt"), d);
    close->setObjectName(QStringLiteral("CloseBut"));
    row->addStretch();
    row->addWidget(memo);
    row->addWidget(close);
    root->addLayout(row);
    QObject::connect(close, &QPushButton::clicked, d, &QDialog::reject);
}
} // namespace

TSelParcela::TSelParcela(TForm1Routines& Routines, QWidget* parent) : QDialog(parent), m_routines(Routines)
{
    setObjectName(QStringLiteral("SelParcela"));
    setWindowTitle(QStringLiteral("Cautare Parcela"));
    auto* root = new QVBoxLayout(this);
    root->addWidget(new QLabel(QStringLiteral("Numarul Parcelei"), this));
    NrParc = new QLineEdit(this);
    NrParc->setObjectName(QStringLiteral("NrParc"));
    NrParc->setMaxLength(32);
    // Typed as the parcel dialog stores it (upper case): the search compares exactly.
    dialogparts::keepUpperCase(NrParc);
    NrParc->installEventFilter(this);
    root->addWidget(NrParc);
    buttonRow(this, root, MemoBut, CloseBut, QStringLiteral("&Cauta"));
    MemoBut->setAutoDefault(false);
    connect(MemoBut, &QPushButton::clicked, this, &TSelParcela::MemoButClick);
}

bool TSelParcela::Execute()
{
    // The dialog object is reused, so without this reset a cancel after an earlier successful
    // search would still return true.
    m_accepted = false;
    NrParc->setFocus();
    exec();
    return m_accepted;
}

void TSelParcela::MemoButClick()
{
    // The cleaned text goes back into the field because the caller reads the number from there.
    NrParc->setText(TForm1Routines::CleanText(NrParc->text()));
    if (NrParc->text().isEmpty()) {
        m_routines.ShowError(QStringLiteral("Nu ati scris nimic!"), NrParc);
        return;
    }
    m_accepted = true;
    accept();
}

bool TSelParcela::eventFilter(QObject* Watched, QEvent* Event)
{
    // Enter in the field only moves the focus to the search button. Returning true consumes the
    // key, so QDialog does not act on it too.
    if (Watched == NrParc && dialogparts::isPlainEnter(Event)) {
        MemoBut->setFocus();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

TMutaParc::TMutaParc(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MutaParc"));
    setWindowTitle(QStringLiteral("Mutare parcela"));
    auto* root = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Detalii despre transferul parcelai"), this);
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    root->addWidget(heading);
    root->addWidget(new QLabel(QStringLiteral("Detalii transfer"), this));
    Motiv = new QLineEdit(this);
    Motiv->setObjectName(QStringLiteral("Motiv"));
    Motiv->setMaxLength(200);
    Motiv->setMinimumWidth(420);
    root->addWidget(Motiv);
    buttonRow(this, root, MemoBut, CloseBut, QStringLiteral("&Muta"));
    connect(MemoBut, &QPushButton::clicked, this, &QDialog::accept);
}

bool TMutaParc::Execute(const QString& Text)
{
    Motiv->setText(Text);
    Motiv->setFocus();
    const bool ok = exec() == QDialog::Accepted;
    Motiv->setText(TForm1Routines::CleanText(Motiv->text()));
    return ok;
}
