/*
 * Answers from Qt's printer list and its modal folder chooser, which gives a null string when
 * cancelled.
 */
#include "platform/ui/desktopshell.h"

#include <QFileDialog>
#include <QPrinterInfo>

namespace ui {

bool DesktopShell::hasPrinter()
{
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

QString DesktopShell::chooseFolder(const QString& title, const QString& start)
{
    return QFileDialog::getExistingDirectory(nullptr, title, start);
}

} // namespace ui
