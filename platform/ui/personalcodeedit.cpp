/*
 * Edits a 13-digit personal code and reads the birth date and sex out of it. The widget is
 * read-only to its base class and keyPressEvent makes the edits itself through setText, so letters
 * and pastes do not get in. The code is not judged while it is typed: static methods check or
 * decode a code given to them, and Corect, Sex and NascutLa apply them to the current text.
 */
#include "platform/ui/personalcodeedit.h"

#include <QKeyEvent>

namespace {

bool allDigits(const QString& s)
{
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return !s.isEmpty();
}

// Year, month and day of characters 1-7; century by the first digit.
QDate dateOf(const QString& code)
{
    if (code.size() < 7)
        return {};
    const QString yy = code.mid(1, 2), mm = code.mid(3, 2), dd = code.mid(5, 2);
    if (!allDigits(yy) || !allDigits(mm) || !allDigits(dd))
        return {};
    const QChar first = code[0];
    // First digits 5 and 6 select the 2000s, anything else the 1900s: "5010203" gives 3 February
    // 2001. A day that does not exist gives an invalid QDate, which CodeValid refuses.
    const int century = first == QLatin1Char('5') || first == QLatin1Char('6') ? 2000 : 1900;
    return QDate(century + yy.toInt(), mm.toInt(), dd.toInt());
}

} // namespace

TCNPEdit::TCNPEdit(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
}

bool TCNPEdit::CodeValid(const QString& code)
{
    // Length and digits come first, because the tests below index characters 0 and 12 and do
    // arithmetic on them.
    if (code.size() != 13 || !allDigits(code))
        return false;
    if (!QStringLiteral("1256789").contains(code[0]))
        return false;
    if (!dateOf(code).isValid())
        return false;
    return code[12].unicode() - '0' == ControlDigit(code);
}

int TCNPEdit::ControlDigit(const QString& code)
{
    static const int weights[12] = {2, 7, 9, 1, 4, 6, 3, 5, 8, 2, 7, 9};
    int sum = 0;
    for (int i = 0; i < 12 && i < code.size(); ++i)
        sum += (code[i].unicode() - '0') * weights[i];
    // A remainder of 10 is not a single digit and becomes 1: "500000000000" sums to 5 * 2 = 10 and
    // gives 1, while "200000000000" sums to 4 and gives 4.
    const int control = sum % 11;
    return control == 10 ? 1 : control;
}

QString TCNPEdit::SexOf(const QString& code)
{
    if (code.isEmpty())
        return {};
    return QStringLiteral("1579").contains(code[0]) ? QStringLiteral("masculin")
                                                     : QStringLiteral("feminin");
}

QDate TCNPEdit::BirthDateOf(const QString& code)
{
    return dateOf(code);
}

bool TCNPEdit::Corect() const
{
    const QString t = text();
    if (t.isEmpty())
        return AcceptGol;
    return CodeValid(t);
}

QString TCNPEdit::Sex() const { return SexOf(text()); }

QDate TCNPEdit::NascutLa() const { return BirthDateOf(text()); }

bool TCNPEdit::DeleteSelection()
{
    if (!hasSelectedText())
        return false;
    // Read before setText, which clears the selection and sends the cursor to the end.
    const int start = selectionStart();
    QString t = text();
    t.remove(start, static_cast<int>(selectedText().size()));
    setText(t);
    setCursorPosition(start);
    return true;
}

void TCNPEdit::keyPressEvent(QKeyEvent* e)
{
    int key = e->key();
    // keypad digits arrive with the same key codes and the keypad modifier
    const bool ctrl = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (key == Qt::Key_Backspace) {
        if (!DeleteSelection() && cursorPosition() > 0) {
            const int c = cursorPosition();
            QString t = text();
            t.remove(c - 1, 1);
            setText(t);
            setCursorPosition(c - 1);
        }
        e->accept();
        return;
    }
    if (key == Qt::Key_Delete) {
        if (!DeleteSelection() && cursorPosition() < text().size()) {
            const int c = cursorPosition();
            QString t = text();
            t.remove(c, 1);
            setText(t);
            setCursorPosition(c);
        }
        e->accept();
        return;
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9 && !ctrl) {
        DeleteSelection();
        QString t = text();
        int c = cursorPosition();
        // A lone 0 is replaced by the typed digit, not extended.
        if (t == QLatin1String("0")) {
            t.clear();
            c = 0;
        }
        if (t.size() < MaxLength && !(c < t.size() && t[c] == QLatin1Char('-'))) {
            t.insert(c, QChar(u'0' + (key - Qt::Key_0)));
            ++c;
        }
        setText(t);
        setCursorPosition(c);
        e->accept();
        return;
    }
    // Being read-only, the base class can still move the caret and copy, but inserts nothing.
    QLineEdit::keyPressEvent(e);
}
