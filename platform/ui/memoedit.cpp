/*
 * Pasted or dropped text is changed in a copy and inserted as plain text; content without text is
 * left to the base class.
 */
#include "platform/ui/memoedit.h"

#include <QMimeData>

namespace ui {

MemoEdit::MemoEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
}

void MemoEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QString text = source->text();
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    insertPlainText(text);
}

} // namespace ui
