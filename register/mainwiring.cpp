/*
 * Finds or makes the one household window that hangs directly under a main window. Both ways of
 * opening it go through the same helper, so they share that window and its set-up.
 */
#include "register/mainwiring.h"

#include "core/mainsession.h"
#include "register/householdwindow.h"
#include "register/volumedialog.h"


TEvidente* HouseholdWindow(MainSession& Main)
{
    return Main.Owner().findChild<TEvidente*>(QString(), Qt::FindDirectChildrenOnly);
}

namespace {

// What the program's entry gives a new household window.
std::function<void(TEvidente&, MainSession&)>& configuration()
{
    static std::function<void(TEvidente&, MainSession&)> configure;
    return configure;
}

TEvidente& householdWindow(MainSession& main)
{
    TEvidente* window = HouseholdWindow(main);
    // The parent given here is what lets HouseholdWindow find the window next time. The two
    // lambdas read the year and the county at each call. A configuration set after this point does
    // not reach a window already made.
    if (!window) {
        TForm1Routines& routines = main.routines();
        TForm1Log& log = main.log();
        window = new TEvidente(routines, log, main.OwnerAs<QWidget>());
        window->YearSource = [&main] { return main.WorkingYear(); };
        window->SetVolumeDialog(new TVolAdd(routines, log, window));
        window->TownCounty = [&main] { return main.TownCounty(); };
        if (configuration()) configuration()(*window, main);
    }
    return *window;
}

} // namespace

void ConnectHouseholdWindow(std::function<void(TEvidente&, MainSession&)> Configure)
{
    configuration() = std::move(Configure);
    MainSession::OpenHousehold = [](MainSession& main) { householdWindow(main).Execute(); };
}

void OpenHouseholdAt(MainSession& Main, const QString& Localit, const QString& TipRA, const QString& Volum,
                     const QString& Poz)
{
    householdWindow(Main).Execute(Localit, TipRA, Volum, Poz);
}
