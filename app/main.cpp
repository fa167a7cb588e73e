// The program's entry: only wiring. The start-up window takes over from here.
#include "core/startupwindow.h"
#include "maintenance/sirutapicker.h"
#include "register/mainwiring.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ConnectHouseholdWindow();
    ConnectSirutaPicker();

    TProgramOptions options;
    options.Arguments = app.arguments().mid(1);
    return RunProgram(app, options);
}
