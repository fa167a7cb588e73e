// What a driver of the whole program does with a window none of its steps is for: a message is
// answered with its safe button (OK, else Nu, else Renunt), any other window is closed. Shared by
// the whole-program test and the Windows smoke driver (no test framework here).
#pragma once
#include "platform/ui/messagewindow.h"

#include <QDialog>
#include <QPushButton>

namespace testsupport {

inline QPushButton* safeAnswer(const TErori& message)
{
    for (QPushButton* b : {message.BE4, message.BE2, message.BE3})
        if (!b->isHidden())
            return b;
    return nullptr;
}

inline void dismiss(QWidget* window)
{
    if (auto* d = qobject_cast<QDialog*>(window))
        d->reject();
    else if (window)
        window->close();
}

} // namespace testsupport
