/*
 * Turns the free text of a household into the form in which it is kept and back, and lets the
 * operator edit it in a modal dialog. Typed text goes through StoredText, then SplitPieces cuts
 * the result into pieces; ShownText goes the other way for display. The three functions share no
 * state with the dialog. The dialog neither loads nor saves: its caller fills ObsMemo before
 * Execute and reads it after a true result.
 */
#include "register/mentionseditor.h"
#include "platform/ui/memoedit.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace mentions {

QString StoredText(const QString& typed) {
    QString t = typed.trimmed();
    // CR LF is folded to LF before lone CRs are changed; the other way round, one CR LF would
    // become two line breaks. Only then is each LF widened, so mixed input ends up uniform.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return t;
}

// Joining the pieces in order gives back the text unchanged, since blanks are moved to the next
// piece and never dropped. With length 3, "ab  cd" gives "ab", "  c" and "d".
QStringList SplitPieces(const QString& text, int length) {
    QStringList pieces;
    // A length below 1 would never advance pos, and the loop would not end.
    if (length < 1)
        return pieces;
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        qsizetype len = std::min<qsizetype>(length, n - pos);
        // Only a piece with text after it is shortened; the last one keeps its end as it is.
        if (pos + len < n) {
            qsizetype keep = len;
            while (keep > 0 && text.at(pos + keep - 1) == u' ')
                --keep;
            // A run of blanks longer than a whole piece cannot be kept by the table anyway.
            if (keep > 0)
                len = keep;
        }
        pieces << text.mid(pos, len);
        pos += len;
    }
    return pieces;
}

QString ShownText(const QString& stored, QChar lineSep) {
    QStringList lines;
    QString t = stored;
    for (qsizetype i = t.indexOf(lineSep); i >= 0; i = t.indexOf(lineSep)) {
        lines << t.left(i);
        t.remove(0, i + 1);
    }
    // Text after the last separator counts as a line only when there is some: "a~b~" gives two
    // lines, while "a~~b" keeps its empty middle line.
    if (!t.isEmpty())
        lines << t;
    QString shown = lines.join(u'\n');
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(u'\r', u'\n');
    return shown;
}

} // namespace mentions

TObsEdit::TObsEdit(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ObsEdit"));
    setWindowTitle(QStringLiteral("Modifcare Mentiuni"));
    setFixedSize(643, 612);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    TitluL = new QLabel(this);
    TitluL->setObjectName(QStringLiteral("TitluL"));
    TitluL->setAlignment(Qt::AlignCenter);
    TitluL->setStyleSheet(QStringLiteral(
        "QLabel { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #004080, stop:1 #0080c0);"
        " color: white; font-weight: bold; padding: 4px; }"));

    ObsMemo = new ui::MemoEdit(this);
    ObsMemo->setObjectName(QStringLiteral("ObsMemo"));
    ObsMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ObsMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ObsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QPalette pal = ObsMemo->palette();
    pal.setColor(QPalette::Base, QColor(247, 235, 200));
    ObsMemo->setPalette(pal);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Copie1 = PopupMenu1->addAction(QStringLiteral("Copie"));
    Copie1->setObjectName(QStringLiteral("Copie1"));
    Lipeste1 = PopupMenu1->addAction(QStringLiteral("Lipeste"));
    Lipeste1->setObjectName(QStringLiteral("Lipeste1"));
    connect(Copie1, &QAction::triggered, this, &TObsEdit::Copie1Click);
    connect(Lipeste1, &QAction::triggered, this, &TObsEdit::Lipeste1Click);
    // Replaces the editor's built-in context menu with PopupMenu1, whose actions are enabled or
    // disabled just before each showing.
    ObsMemo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ObsMemo, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        PopupMenu1Popup();
        PopupMenu1->popup(ObsMemo->viewport()->mapToGlobal(p));
    });

    MemoBut = new QPushButton(QStringLiteral("&Memoreaza"), this);
    MemoBut->setObjectName(QStringLiteral("MemoBut"));
    MemoBut->setToolTip(QStringLiteral("Memoreaza modificarile si inchide."));
    MemoBut->setAutoDefault(false);
    // Execute takes only result 1 as a save; 2 here, or the 0 of closing the window by its frame,
    // counts as giving up.
    connect(MemoBut, &QPushButton::clicked, this, [this] { done(1); });
    CloseBut = new QPushButton(QStringLiteral("&Renunt"), this);
    CloseBut->setObjectName(QStringLiteral("CloseBut"));
    CloseBut->setToolTip(QStringLiteral("Nu modifica si inchide."));
    CloseBut->setAutoDefault(false);
    connect(CloseBut, &QPushButton::clicked, this, [this] { done(2); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(MemoBut);
    buttons->addWidget(CloseBut);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(TitluL);
    layout->addWidget(ObsMemo, 1);
    layout->addLayout(buttons);
}

bool TObsEdit::Execute() {
    ObsMemo->setFocus();
    return exec() == 1;
}

void TObsEdit::PopupMenu1Popup() {
    Copie1->setEnabled(ObsMemo->textCursor().hasSelection());
    Lipeste1->setEnabled(!QApplication::clipboard()->text().isEmpty());
}

void TObsEdit::Copie1Click() {
    ObsMemo->copy();
}

void TObsEdit::Lipeste1Click() {
    ObsMemo->paste();
}

// Gets the keys the focused child left unhandled. Enter is swallowed so that QDialog cannot use it
// to press a button.
void TObsEdit::keyPressEvent(QKeyEvent* event) {
    // Esc closes without saving; Enter belongs to the text.
    if (event->key() == Qt::Key_Escape) {
        done(2);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}
