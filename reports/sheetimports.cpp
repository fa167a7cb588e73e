/*
 * Wraps a TStatistica import method in a function the main window can call: each run builds a
 * fresh form on that window's log, routines and working year, then lets Configure adjust it before
 * the import starts.
 */
#include "reports/sheetimports.h"

#include "core/mainwindow.h"
#include "reports/nationalregister/exportrun.h"

void ConnectSheetImports(std::function<void(TStatistica&, TForm3&)> Configure)
{
    // Configure is captured by value because the stored function outlives this call.
    const auto command = [Configure](void (TStatistica::*run)()) {
        return [Configure, run](TForm3& main) {
            TStatistica form(main.log(), main.routines());
            form.Year = main.WorkingYear();
            if (Configure)
                Configure(form, main);
            (form.*run)();
        };
    };
    TForm3::ImportXlsFolder = command(&TStatistica::ImportXlsFolder);
}
