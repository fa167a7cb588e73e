/*
 * Passes typed characters, pastes and input-method text one character at a time through a single
 * filter, so entry by hand follows one set of rules. The text, caret and selection are copied into
 * a TNumericState, Filter edits that copy and Apply writes it back to the widget. Typing applies
 * the copy even after a refusal; a paste applies it only when the whole figure passed. The two
 * subclasses supply the bounds and a few rule switches through virtual methods.
 */
#include "platform/ui/numericedit.h"

#include "platform/serviceui/serviceui.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <cmath>

namespace {

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

const QChar kBackspace(8);
const QChar kMinus('-');

// Keys that only move the caret or the selection, or belong to the window (Esc, Tab).
bool isNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
    case Qt::Key_Home: case Qt::Key_End: case Qt::Key_PageUp: case Qt::Key_PageDown:
    case Qt::Key_Escape: case Qt::Key_Tab: case Qt::Key_Backtab:
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_Meta:
    case Qt::Key_AltGr: case Qt::Key_CapsLock: case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

} // namespace

TNumericBase::TNumericBase(QWidget* parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setText(QStringLiteral("0"));
    // Dropped text would skip the keystroke filter.
    setAcceptDrops(false);
}

double TNumericBase::ValueOf(const QString& text)
{
    QString t = text;
    if (t.startsWith(Sep))
        t.prepend(QLatin1Char('0'));
    else if (t.size() >= 2 && t[0] == kMinus && t[1] == Sep)
        t.insert(1, QLatin1Char('0'));
    QLocale c = QLocale::c();
    // With grouping rejected, "1,234" does not convert and reads as 0 instead of 1234.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(t, &ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

double TNumericBase::Value() const { return ValueOf(text()); }

// Checks the shape only, with a leading minus left out; which characters may occur is Filter's
// matter. With 7 integer digits and 3 decimals, "1234567.891" passes (separator at 7, three
// characters after it), while "12345678" fails on its eight digits.
bool TNumericBase::Validate(const QString& candidate) const
{
    if (candidate.isEmpty())
        return true;
    QString t = candidate;
    if (t.startsWith(kMinus))
        t.remove(0, 1);
    if (t.startsWith(QLatin1String("00")))
        return false;
    if (Unbounded())
        return true;
    const int p = t.indexOf(Sep);  // 0-based
    if (p >= 0)
        return p + 1 <= IntDigits() + 1 && t.size() - p - 1 <= Decimals();
    return t.size() <= IntDigits();
}

bool TNumericBase::Filter(TNumericState& s, QChar key) const
{
    const bool isBack = key == kBackspace;
    // 1. only Backspace, the sign, digits and the separator
    if (!isBack && key != kMinus && key != Sep && !isDigit(key))
        return false;
    // 2. the selection goes first (the twin keeps it for the edit to replace)
    int selLength = s.selLength;
    // The deletion stands even if the key is refused further down: with the "2" of "123" selected
    // and a minus that is forbidden, the state ends as "13" and the result is false. TypeChar
    // applies it and beeps.
    if (DeleteSelectionFirst() && selLength > 0) {
        s.text.remove(s.caret, selLength);
        s.selLength = selLength = 0;
    }
    const QString& text = s.text;
    const int caret = s.caret;
    // 3.
    if (key == Sep && SepNeedsDecimals() && Decimals() == 0)
        return false;
    // 4.
    if ((key == Sep || key == kMinus) && text.contains(key))
        return false;
    // 5.
    if (key == kMinus && MinusForbidden())
        return false;
    // 6.
    if (key == kMinus && caret != 0) {
        // Right after a leading zero the minus replaces the whole text, so "0" with the caret at
        // its end becomes "-".
        if (caret == 1 && text.startsWith(QLatin1Char('0'))) {
            s.text = QString(kMinus);
            s.caret = 1;
            s.selLength = 0;
            return true;
        }
        return false;
    }
    // 7.
    if (text == QLatin1String("0") && (key == kMinus || isDigit(key))) {
        // A lone 0 stands for no entry: typing 5 gives "5", not "05" or "50", wherever the caret
        // is. The separator is left out of this case, so "0" can grow into "0.".
        s.text = QString(key);
        s.caret = 1;
        s.selLength = 0;
        return true;
    }
    // 8.
    if (caret == 0 && text.contains(kMinus))
        return false;
    // 9. no leading zero
    if (key == QLatin1Char('0') && caret < text.size() && (caret == 0 || caret == 1)) {
        // A zero is refused in front of the 5 in "5" or "-5", but not inside "15", which may
        // become "105", nor before the separator of ".5".
        const int sepAt = text.indexOf(Sep);
        const bool sepBefore = sepAt >= 0 && sepAt <= caret;
        const QChar next = text[caret];
        if (!sepBefore && next >= QLatin1Char('1') && next <= QLatin1Char('9')
            && (caret == 0 || text.startsWith(kMinus)))
            return false;
    }
    // 10.
    if (isDigit(key)) {
        QString candidate = text;
        candidate.insert(caret, key);
        if (!Validate(candidate))
            return false;
    }
    // 11.
    if (isBack && caret > 0) {
        // Removing a character can break the bounds too: with 7 integer digits, taking the
        // separator out of "1234567.89" would leave nine digits, so that Backspace is refused.
        QString candidate = text;
        candidate.remove(caret - 1, 1);
        if (candidate.startsWith(kMinus))
            candidate.remove(0, 1);
        if (!Validate(candidate))
            return false;
        // Backspace on the only character puts 0 back instead of leaving the field empty. The
        // result is false, so TypeChar beeps although the text may have changed.
        if (text.size() == 1 && caret == 1) {
            s.text = QStringLiteral("0");
            s.caret = 1;
            s.selLength = 0;
            return false;
        }
    }
    // 12. the edit applies the key
    if (isBack) {
        if (selLength > 0)
            s.text.remove(caret, selLength);
        else if (caret > 0) {
            s.text.remove(caret - 1, 1);
            s.caret = caret - 1;
        }
    } else {
        if (selLength > 0)
            s.text.remove(caret, selLength);
        if (s.text.size() < maxLength()) {
            s.text.insert(caret, key);
            s.caret = caret + 1;
        }
    }
    s.selLength = 0;
    return true;
}

void TNumericBase::Beep()
{
    QApplication::beep();
    emit beeped();
}

void TNumericBase::Apply(const TNumericState& s)
{
    // setText drops the selection and moves the caret to the end, so both are set after it. It
    // emits textChanged but not textEdited, which matters to whoever listens for edits.
    if (s.text != text())
        setText(s.text);
    if (s.selLength > 0)
        setSelection(s.caret, s.selLength);
    else
        setCursorPosition(s.caret);
}

static TNumericState currentState(const QLineEdit* e)
{
    TNumericState s;
    s.text = e->text();
    // With a selection the caret field holds its left end, since the cursor may stand at either
    // end.
    if (e->hasSelectedText()) {
        s.caret = e->selectionStart();
        s.selLength = static_cast<int>(e->selectedText().size());
    } else {
        s.caret = e->cursorPosition();
    }
    return s;
}

void TNumericBase::TypeChar(QChar key)
{
    TNumericState s = currentState(this);
    const bool accepted = Filter(s, key);
    Apply(s);
    if (!accepted)
        Beep();
}

// A paste goes through the keystroke filter one character at a time; when any character
// is refused, nothing of it is taken, and a hint at the field says why (a beep alone would
// not tell the clerk whether the figure went in). A figure copied from a sheet comes with
// its line end and blanks: they are dropped; several figures are refused, the field takes one.
void TNumericBase::PasteFiltered(const QString& pasted)
{
    if (isReadOnly())
        return;
    QStringList lines = pasted.split(QRegularExpression(QStringLiteral("\\r\\n|\\n|\\r")));
    // Digit groups are joined, so "1 234" becomes "1234", also with a no-break space. Lines left
    // empty are then removed, so "125" with its line end is still one value.
    for (QString& line : lines)
        line = line.trimmed().remove(u' ').remove(QChar(0xA0));
    lines.removeAll(QString());
    if (lines.isEmpty())
        return;
    const auto refuse = [this](const QString& why) {
        Beep();
        serviceui::current().hint(this, serviceui::ServiceUi::Hint::Error, QStringLiteral("Lipire"), why);
    };
    if (lines.size() > 1 || lines.front().contains(u'\t')) {
        refuse(QStringLiteral("Ati copiat mai multe valori: rubrica primeste una singura. Nu s-a lipit nimic."));
        return;
    }
    // The filter works on this copy, and the widget's text changes only in Apply after the last
    // character, so a refusal midway leaves text, caret and selection as they were.
    TNumericState s = currentState(this);
    for (const QChar c : lines.front()) {
        // Filter would obey a Backspace inside the pasted text and delete with it, so it is
        // refused here first.
        if (c == kBackspace || !Filter(s, c)) {
            refuse(Unbounded() ? QStringLiteral("Valoarea copiata \"%1\" nu este un numar: nu s-a lipit.").arg(lines.front())
                               : QStringLiteral("Valoarea copiata \"%1\" nu incape in rubrica (un numar de cel mult %2"
                                                " cifre intregi si %3 zecimale): nu s-a lipit.")
                                     .arg(lines.front())
                                     .arg(IntDigits())
                                     .arg(Decimals()));
            return;
        }
    }
    Apply(s);
}

void TNumericBase::keyPressEvent(QKeyEvent* e)
{
    const int key = e->key();
    if (key == Qt::Key_Delete) {  // inert, whatever the modifiers
        e->accept();
        return;
    }
    if (key == Qt::Key_Backspace) {
        e->accept();
        TypeChar(kBackspace);
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // refused as a character; the window still gets the key to move the focus on
        Beep();
        QLineEdit::keyPressEvent(e);
        return;
    }
    // Tested before the key's text is read: Esc and Tab carry control characters, which the filter
    // would refuse with a beep.
    if (isNavigationKey(key)) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    // Ctrl+V and Shift+Insert paste through the filter.
    if (e->matches(QKeySequence::Paste)) {
        e->accept();
        if (const QClipboard* cb = QApplication::clipboard())
            PasteFiltered(cb->text());
        return;
    }
    // AltGr is reported as Ctrl+Alt on Windows, so that pair must still be able to type a
    // character.
    const bool ctrl = (e->modifiers() & Qt::ControlModifier) && !(e->modifiers() & Qt::AltModifier);
    if (ctrl) {  // Ctrl+C, Ctrl+X ... are control characters: refused
        e->accept();
        Beep();
        return;
    }
    const QString t = e->text();
    if (t.isEmpty()) {
        e->ignore();
        return;
    }
    e->accept();
    for (const QChar c : t)
        TypeChar(c);
}

void TNumericBase::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    // Coming back from another window or a closed menu keeps the caret and selection, which mark
    // where a paste goes; other ways in select the whole figure.
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
        selectAll();
}

// Our own menu: the standard one's undo, cut, delete and paste would change the text past the
// keystroke filter.
void TNumericBase::contextMenuEvent(QContextMenuEvent* e)
{
    auto* menu = new QMenu(this);
    // popup() returns at once, so the menu outlives this call and has to delete itself when
    // closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copyAction = menu->addAction(QStringLiteral("&Copiaza"), this, &QLineEdit::copy);
    copyAction->setObjectName(QStringLiteral("edit-copy"));
    copyAction->setEnabled(hasSelectedText());
    QAction* pasteAction = menu->addAction(QStringLiteral("&Lipeste"), this, [this] {
        if (const QClipboard* cb = QApplication::clipboard())
            PasteFiltered(cb->text());
    });
    pasteAction->setObjectName(QStringLiteral("edit-paste"));
    const QClipboard* cb = QApplication::clipboard();
    pasteAction->setEnabled(!isReadOnly() && cb && !cb->text().isEmpty());
    menu->addSeparator();
    QAction* all = menu->addAction(QStringLiteral("&Selecteaza tot"), this, &QLineEdit::selectAll);
    all->setObjectName(QStringLiteral("select-all"));
    menu->popup(e->globalPos());
}

void TNumericBase::mouseReleaseEvent(QMouseEvent* e)
{
    // The base class would insert the text directly, so the release stops here and the paste meets
    // the filter. Where the platform has no such selection, nothing is pasted.
    if (e->button() == Qt::MiddleButton) {  // the X11 selection paste
        const QClipboard* cb = QApplication::clipboard();
        if (cb && cb->supportsSelection())
            PasteFiltered(cb->text(QClipboard::Selection));
        e->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(e);
}

void TNumericBase::inputMethodEvent(QInputMethodEvent* e)
{
    // Only committed text is taken; the base class is not called, so text still being composed
    // does not appear in the field.
    const QString commit = e->commitString();
    e->accept();
    for (const QChar c : commit)
        TypeChar(c);
}

TNumericF::TNumericF(QWidget* parent) : TNumericBase(parent)
{
    setMaxLength(10);
}

TNumeric::TNumeric(QWidget* parent) : TNumericBase(parent)
{
    setMaxLength(16);
}

void TNumeric::SetMask(double mask)
{
    // Kept as whole ten-thousandths, so 7.3 becomes 73000. Rounding guards against a product that
    // falls just under the whole number and would be cut to 72999.
    m_mask = std::llround(mask * 10000.0);
}

int TNumeric::IntDigits() const
{
    return static_cast<int>((m_mask < 0 ? -m_mask : m_mask) / 10000);
}

int TNumeric::Decimals() const
{
    // The sign serves only MinusForbidden, so the magnitude is used. For 6.04 the mask is 60400
    // and the remainder 400 shrinks to 40, then to 4 decimals. The f != 0 test is what ends the
    // loop for a mask without decimals, since 0 % 10 stays 0.
    qint64 f = (m_mask < 0 ? -m_mask : m_mask) % 10000;
    while (f != 0 && f % 10 == 0)
        f /= 10;
    return static_cast<int>(f);
}
