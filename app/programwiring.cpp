/*
 * Joins the program's windows and subsystems by storing callbacks, so that none of them has to
 * know the others' classes. WireProgram runs once through the Connect functions, and those that
 * need something from this side are given a function to call later. The household window has the
 * largest share: configureHousehold fills its hooks for the locality nomenclature, the previous
 * import, the certificates, the verification reminder and the printed page. The dialogs that these
 * hooks reuse are children of that window and go with it.
 */
#include "app/programwiring.h"

#include "app/shell/mainwindow.h"
#include "platform/ui/numericedit.h"
#include "core/routines.h"
#include "app/shell/settingswindow.h"
#include "app/certificatewiring.h"
#include "app/voladdwiring.h"
#include "documents/certificates/chaptertexts.h"
#include "documents/registerbook/registerbook.h"
#include "maintenance/backupwindow.h"
#include "maintenance/localitycheck.h"
#include "maintenance/logview.h"
#include "maintenance/previousimport.h"
#include "maintenance/saveadd.h"
#include "maintenance/sirutapicker.h"
#include "maintenance/suggestions.h"
#include "maintenance/verification.h"
#include "maintenance/verificationreminder.h"
#include "maintenance/yearcopy.h"
#include "platform/sql/sql.h"
#include "register/buildingdialog.h"
#include "register/householdwindow.h"
#include "reports/registersheet.h"
#include "reports/annex2report.h"
#include "register/previousimportdialog.h"
#include "reports/leasereports.h"
#include "reports/statisticreports.h"
#include "reports/totalcap.h"
#include "reports/populationlist.h"
#include "reports/nationalregister/exportrun.h"
#include "reports/conditionlists.h"
#include "reports/countyxml.h"
#include "reports/ranerrors.h"
#include "reports/headlistimport.h"
#include "reports/chaptersheetimport.h"
#include "reports/parcelsearch.h"
#include "register/mainwiring.h"

#include <QCheckBox>
#include <QComboBox>

// The household window's identification dialogs reach the SIRUTA nomenclature through here.
static void giveSiruta(TEvidente& window, MainSession&)
{
    // One picker serves the window's later Pick calls and is destroyed with the window, its
    // parent.
    auto* picker = new TSirutaF(&window.Routines(), &window);
    window.Siruta.Counties = [] { return TSirutaF::CountyNames(); };
    // The chosen code is the return value; judet and loc are overwritten from the picker's two
    // lists whatever Execute returned.
    window.Siruta.Pick = [picker](const QString& code, QString& judet, QString& loc) {
        const QString chosen = picker->Execute(code);
        judet = picker->Judet->currentText();
        loc = picker->Loc->currentText();
        return chosen;
    };
    // The table's path is worked out at each call, so it follows the data folder in force then.
    // The code is bound as a parameter, and a code present twice (count 2) still simply exists.
    window.Siruta.Exists = [&window](const QString& code) {
        const QString table = TSirutaF::SirutaTable(window.Routines().DataDir);
        return sql::Database::instance()
                   .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + sql::quotedTable(table) + QStringLiteral(" WHERE SLOC=?"), {code})
                   .toLongLong()
             > 0;
    };
}

// The national-register export asks the locality question through the maintenance dialog.
static bool chooseLocalityCode(MainSession& main, const QString& locality, QString& code)
{
    // The dialog lives for one question only. When it is refused the function returns false and
    // code keeps its old value.
    TAddSiruta dialog(&main.routines(), main.OwnerAs<QWidget>());
    if (!dialog.Execute(locality))
        return false;
    code = dialog.Siruta->currentText();
    return true;
}

// An empty register offers the previous edition's import, with the household register's dialog.
static void givePreviousImport(TEvidente& window)
{
    auto* dialog = new TPreluareMod(window.Routines(), &window);
    // The dialog is kept between calls, while the import object is made anew for each one and asks
    // for its options through AskChoice.
    window.ImportPreviousRegister = [&window, dialog] {
        TPreviousImport import(window.Routines(), window.Log());
        import.AskChoice = [dialog](PreviousImportChoice& choice) {
            // A refusal returns before choice is touched.
            if (!dialog->Execute())
                return false;
            choice.Reorder = dialog->CuReordonare->isChecked();
            choice.Order = dialog->Criteriu->currentIndex();
            choice.PositionsPerVolume = int(dialog->NrPoz->Value());
            return true;
        };
        return import.ImportPreviousRegister();
    };
}

// The household window's "Listeaza Pozitie" opens the page through the register book dialog;
// its opening may remind of the data verification.
static void configureHousehold(TEvidente& window, MainSession& main)
{
    giveSiruta(window, main);
    givePreviousImport(window);
    GiveCertificates(window, main);
    window.VerificationReminder = VerificationReminder(main);
    window.ListPosition = [&main](const QString& locality, const QString& type, const QString& volume,
                                  const QString& position) {
        // The RegisterBook object is a temporary that lasts just for this call, so main is all it
        // needs from here.
        RegisterBook(main).ListPosition(locality, type, volume, position);
    };
}

void WireProgram()
{
    // The function is passed on, not called here, so no household window has to exist yet.
    ConnectHouseholdWindow(configureHousehold);
    ConnectSirutaPicker();
    ConnectBackupDialog();
    ConnectSaveAdd();
    ConnectTotalCap();
    ConnectAnnex2();
    ConnectLeaseReports();
    ConnectStatisticReports();
    ConnectYearCopy();
    ConnectPopulationList();
    ConnectNationalExport(chooseLocalityCode);
    ConnectVolAdd();
    ConnectRegisterSheetImport();
    ConnectConditionLists();
    ConnectSheetImports();
    ConnectParcelSearch(OpenHouseholdAt);
    ConnectRegisterBook();
    ConnectVerification();
    ConnectSuggestions();
    ConnectLogView();
    ConnectRanErrors();
    ConnectCountyXml();
    ConnectChapterSheetImport();
    // The chapter texts borrow TAddCap11's own test, so that both tell a dwelling by one rule.
    certificates::ChapterTexts::IsDwelling = &TAddCap11::IsDwelling;
}
