// DesktopShell: the desktop shell with the system's printer list and folder chooser
#pragma once
// The bare shell of platform/shell needs no widget; what does (the modal folder chooser, the
// print system's printer list) is here. The program's entry sets it as the desktop's shell.
#include "platform/shell/shell.h"

namespace ui {

class DesktopShell : public shell::Shell {
public:
    bool hasPrinter() override;
    QString chooseFolder(const QString& title, const QString& start) override;
};

} // namespace ui
