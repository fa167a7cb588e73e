/*
 * Hands the household window everything it needs to open certificates. The form receives
 * callbacks, not values, so the household, the working year and the folder are read at the moment
 * the form asks. The list works on that form, and the window starts it through its AdevExecute
 * hook. The callbacks keep references, so both windows must outlive them.
 */
#include "app/certificatewiring.h"

#include "app/shell/mainwindow.h"
#include "documents/certificates/certificatelist.h"
#include "documents/certificates/certificatetypes.h"
#include "register/householdwindow.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>

// What the certificates read of the household window's current household.
static certificates::HouseholdView currentHousehold(TEvidente& window)
{
    certificates::HouseholdView h;
    h.Id = window.CurrentIdid();
    // Past the last row there is no current record, so that case counts as closed, like an empty
    // table, and Fields stays empty.
    h.ListOpen = window.Ox.Active() && window.Ox.RecordCount() > 0 && !window.Ox.Eof();
    if (h.ListOpen)
        for (int i = 0; i < window.Ox.FieldCount(); ++i)
            h.Fields.insert(window.Ox.Field(i).name.toUpper(), window.Ox.Value(i));
    // The keys were stored in upper case. With no row the lookup gives a default value, which
    // converts to 0.
    h.Type = int(h.Fields.value(QStringLiteral("TIPRA")).toLongLong());
    h.SelectedType = window.TipRAC->currentText().trimmed().toInt();
    h.Name = window.DBText1->text();
    h.Locality = window.DBText2->text();
    h.TypeText = window.DBText3->text();
    h.Volume = window.DBText4->text();
    h.Position = window.DBText5->text();
    h.MemberLines = window.ListaMembriM->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return h;
}

// "Ade&verinta" opens the certificates of the current household.
void GiveCertificates(TEvidente& window, MainSession& main)
{
    auto* form = new TAdeverintaF(window.Log(), window.Routines(), &window);
    form->CurrentHousehold = [&window] { return currentHousehold(window); };
    form->YearSource = [&main] { return main.WorkingYear(); };
    form->CertificatesFolder = [&main] { return main.CertificatesFolder(); };
    auto* list = new TAdevTab(window.Log(), window.Routines(), *form, &window);
    window.AdevExecute = [list](const QString& caption, const QString& id) { list->Execute(caption, id); };
}

