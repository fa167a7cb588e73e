#include "register/mainwiring.h"

#include "core/shell/startupwindow.h"
#include "core/shell/mainwindow.h"
#include "core/shell/settingswindow.h"
#include "register/householdwindow.h"
#include "register/volumedialog.h"

#include <QComboBox>

TEvidente* HouseholdWindow(TForm3& Main)
{
    return Main.findChild<TEvidente*>(QString(), Qt::FindDirectChildrenOnly);
}

namespace {

// What the program's entry gives a new household window.
std::function<void(TEvidente&, TForm3&)>& configuration()
{
    static std::function<void(TEvidente&, TForm3&)> configure;
    return configure;
}

TEvidente& householdWindow(TForm3& main)
{
    TEvidente* window = HouseholdWindow(main);
    if (!window) {
        TForm1Routines& routines = main.Routines ? *main.Routines : *Form1;
        TForm1Log& log = main.log();
        window = new TEvidente(routines, log, &main);
        window->YearSource = [&main] { return main.WorkingYear(); };
        window->SetVolumeDialog(new TVolAdd(routines, log, window));
        window->TownCounty = [&main] { return main.SettingsWindow()->JudetC->currentText(); };
        if (configuration()) configuration()(*window, main);
    }
    return *window;
}

} // namespace

void ConnectHouseholdWindow(std::function<void(TEvidente&, TForm3&)> Configure)
{
    configuration() = std::move(Configure);
    TForm3::OpenHousehold = [](TForm3& main) { householdWindow(main).Execute(); };
}

void OpenHouseholdAt(TForm3& Main, const QString& Localit, const QString& TipRA, const QString& Volum,
                     const QString& Poz)
{
    householdWindow(Main).Execute(Localit, TipRA, Volum, Poz);
}
