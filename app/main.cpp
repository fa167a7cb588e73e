// The program's entry: only wiring. The start-up window takes over from here.
#include "core/mainwindow.h"
#include "core/settingswindow.h"
#include "core/startupwindow.h"
#include "maintenance/backupwindow.h"
#include "maintenance/saveadd.h"
#include "maintenance/sirutapicker.h"
#include "maintenance/yearcopy.h"
#include "platform/sql/sql.h"
#include "register/householdwindow.h"
#include "reports/totalcap.h"
#include "reports/populationlist.h"
#include "register/mainwiring.h"

#include <QApplication>
#include <QComboBox>

// The household window's identification dialogs reach the SIRUTA nomenclature through here.
static void giveSiruta(TEvidente& window, TForm3&)
{
    auto* picker = new TSirutaF(&window.Routines(), &window);
    window.Siruta.Counties = [] { return TSirutaF::CountyNames(); };
    window.Siruta.Pick = [picker](const QString& code, QString& judet, QString& loc) {
        const QString chosen = picker->Execute(code);
        judet = picker->Judet->currentText();
        loc = picker->Loc->currentText();
        return chosen;
    };
    window.Siruta.Exists = [&window](const QString& code) {
        const QString table = TSirutaF::SirutaTable(window.Routines().DataDir);
        return sql::Database::instance()
                   .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + sql::quotedTable(table) + QStringLiteral(" WHERE SLOC=?"), {code})
                   .toLongLong()
             > 0;
    };
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ConnectHouseholdWindow(giveSiruta);
    ConnectSirutaPicker();
    ConnectBackupDialog();
    ConnectSaveAdd();
    ConnectTotalCap();
    ConnectYearCopy();
    ConnectPopulationList();

    TProgramOptions options;
    options.Arguments = app.arguments().mid(1);
    return RunProgram(app, options);
}
