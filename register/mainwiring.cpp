#include "register/mainwiring.h"

#include "core/startupwindow.h"
#include "core/mainwindow.h"
#include "core/settingswindow.h"
#include "register/householdwindow.h"
#include "register/volumedialog.h"

#include <QComboBox>

TEvidente* HouseholdWindow(TForm3& Main)
{
    return Main.findChild<TEvidente*>(QString(), Qt::FindDirectChildrenOnly);
}

void ConnectHouseholdWindow(std::function<void(TEvidente&, TForm3&)> Configure)
{
    TForm3::OpenHousehold = [Configure](TForm3& main) {
        TEvidente* window = HouseholdWindow(main);
        if (!window) {
            TForm1Routines& routines = main.Routines ? *main.Routines : *Form1;
            TForm1Log& log = main.log();
            window = new TEvidente(routines, log, &main);
            window->YearSource = [&main] { return main.WorkingYear(); };
            window->SetVolumeDialog(new TVolAdd(routines, log, window));
            window->TownCounty = [&main] { return main.SettingsWindow()->JudetC->currentText(); };
            if (Configure) Configure(*window, main);
        }
        window->Execute();
    };
}
