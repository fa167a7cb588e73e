// The program's entry: only wiring. The start-up window takes over from here.
#include "core/form1.h"
#include "core/form3.h"
#include "register/evidente.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);

    // "Evidenta" of the main window opens the household window, made once, on the working year.
    TForm3::OpenHousehold = [](TForm3& main) {
        auto* window = main.findChild<TEvidente*>(QString(), Qt::FindDirectChildrenOnly);
        if (!window) {
            window = new TEvidente(*Form1, *Form1, &main);
            window->YearSource = [&main] { return main.WorkingYear(); };
        }
        window->Execute();
    };

    TProgramOptions options;
    options.Arguments = app.arguments().mid(1);
    return RunProgram(app, options);
}
