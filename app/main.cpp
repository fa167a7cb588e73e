// The program's entry: the windows' hooks are wired, then the start-up window takes over.
#include "app/programwiring.h"
#include "app/shell/startupwindow.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    WireProgram();
    TProgramOptions options;
    options.Arguments = app.arguments().mid(1);
    return RunProgram(app, options);
}
