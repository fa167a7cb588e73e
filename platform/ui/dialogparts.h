// dialogparts: pieces the small edit dialogs build alike (quoted table, upper-case fields, Enter, the "&Memoreaza" / "&Inchide" row).
#pragma once
// Used by the edit dialogs of every subsystem; in core so that every subsystem can use it.
#include "platform/sql/sql.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <exception>

namespace dialogparts {

// A table file of the data folder, quoted for a statement's FROM.
inline QString quotedTable(const QString& dataDir, const char* file)
{
    return sql::quotedTable(dataDir + QLatin1Char('/') + QLatin1String(file));
}

// Text typed into the field is turned to upper case where it stands.
inline void keepUpperCase(QLineEdit* e)
{
    QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
        const QString up = t.toUpper();
        if (up != t) {
            const int pos = e->cursorPosition();
            e->setText(up);
            e->setCursorPosition(pos);
        }
    });
}

// Enter without modifiers: in these dialogs it moves on to the next field.
inline bool isPlainEnter(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* k = static_cast<const QKeyEvent*>(event);
    return (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier;
}

// What a failed look-up says: the engine's own message, or the exception's text.
inline QString errorText(const std::exception& e)
{
    const auto* s = dynamic_cast<const sql::SqlError*>(&e);
    return s ? s->message() : QString::fromUtf8(e.what());
}

// The row of the confirming and closing buttons at the right, under root (objectNames MemoBut
// and CloseBut, as every such dialog names them).
inline void addButtonRow(QWidget* dialog, QBoxLayout* root, QPushButton*& memo, const QString& memoCaption,
                         QPushButton*& close, const QString& closeCaption)
{
    auto* buttons = new QHBoxLayout;
    memo = new QPushButton(memoCaption, dialog);
    memo->setObjectName(QStringLiteral("MemoBut"));
    close = new QPushButton(closeCaption, dialog);
    close->setObjectName(QStringLiteral("CloseBut"));
    buttons->addStretch();
    buttons->addWidget(memo);
    buttons->addWidget(close);
    root->addLayout(buttons);
}

// The row "&Memoreaza" / close. The close button says "&Inchide", or "&Renunt" in the dialogs
// where closing drops what was typed.
inline void addMemoCloseRow(QWidget* dialog, QBoxLayout* root, QPushButton*& memo, QPushButton*& close,
                            const QString& closeCaption = QStringLiteral("&Inchide"))
{
    addButtonRow(dialog, root, memo, QStringLiteral("&Memoreaza"), close, closeCaption);
}

} // namespace dialogparts
