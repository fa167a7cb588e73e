/*
 * Loads a spreadsheet list of household heads into the register. The three TStatistica imports set
 * a title and pass their column layout to ImportHeadList, which asks for the file, finds the first
 * data row and only then starts Replace.Run, where the rows are written. For each row the volume
 * comes first, then the household in it, then the holder and head records, as the later steps need
 * the ids from the earlier ones. ConnectSheetImports places the imports in MainSession's static
 * hooks, and each call builds its own TStatistica.
 */
#include "reports/headlistimport.h"

#include "core/mainsession.h"
#include "platform/ui/progresswindow.h"
#include "core/registerreplace.h"
#include "core/routines.h"
#include "reports/importedhouseholds.h"
#include "reports/membersparcelssheet.h"
#include "reports/nationalregister/exportrun.h"
#include "reports/personnames.h"

#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>

namespace headlist {

const Layout& Chapter1()
{
    // The numbers follow the member order of Layout: name in column 1, code 2, locality 3, type 6,
    // volume 7, position 8. The static is built on the first call and kept, so the returned
    // reference stays valid.
    static const Layout l{QStringLiteral("Cap1.xls"), 1, 2, 3, 6, 7, 8, QStringLiteral("50"), 18};
    return l;
}

const Layout& Identification()
{
    static const Layout l{QStringLiteral("Identificare CSV"), 1, 2, 3, 6, 7, 8, QStringLiteral("50"), 18};
    return l;
}

const Layout& TaxRoll()
{
    // Here the locality stands before the name: column 2 against 3.
    static const Layout l{QStringLiteral("RA Impunere XLS"), 3, 4, 2, 5, 6, 7, QStringLiteral("100"), 8};
    return l;
}

int RegisterType(const QString& Cell)
{
    const qint64 type = membersparcels::WholeNumber(Cell);
    // The range is checked before the cast to int, so 4294967297 gives 0 instead of being cut down
    // to 1.
    return type >= 1 && type <= 4 ? int(type) : 0;
}

void ImportHeadList(TStatistica& Form, const Layout& L, RegisterReplace& Replace)
{
    // VolAdd is called inside Run below; when it is not set, the import ends before asking for a
    // file.
    if (!TStatistica::VolAdd)
        return;
    Form.Load1->setWindowTitle(QStringLiteral("Lista capilor de gospodarie"));
    Form.Load1->setNameFilter(QStringLiteral("Foi de calcul (*.xls *.xlsx *.csv);;Toate fisierele (*)"));
    Form.Load1->selectFile(L.ProposedFile);
    if (Form.Load1->exec() != QDialog::Accepted || Form.Load1->selectedFiles().isEmpty())
        return;
    if (!Replace.OpenSheet(Form.Load1->selectedFiles().first()))
        return;
    TExpXLSOLE& x = Replace.X;
    const auto type = [&](int row) { return RegisterType(x.GetText(row, L.Type)); };
    // A result of 0 means no data row was found, and the import then ends before Run.
    const int first = Replace.FindDataRow(1, [&](int row) { return type(row) != 0; });
    if (first == 0)
        return;
    const QString firstYear = QString::number(MainSession::FirstYear);
    Replace.Run([&] {
        ImportedHouseholds households(Form, TStatistica::VolAdd(Form.Log(), Form.Routines()), firstYear);
        TContor& contor = TContor::Instance();
        // One step is made per 100 sheet rows, so a maximum of 18 spans about 1800 rows.
        contor.Bar->setMaximum(L.BarMaximum);
        contor.Bar->setValue(0);
        contor.Descr->setText(QStringLiteral("Import..."));
        TContor::LetRun();
        const int last = x.LastRow();
        // The first row without a valid type ends the import: types 1, 1, blank, 2 load two rows.
        for (int row = first; row <= last && type(row) != 0; ++row) {
            QString locality = personnames::AsciiUpper(personnames::Trim(x.GetText(row, L.Locality)));
            if (locality.isEmpty())
                locality = QStringLiteral("XXX");
            const int registerType = type(row);
            const QString idvol = households.Volume(locality, registerType,
                                                    membersparcels::WholeNumber(x.GetText(row, L.Volume)), L.Capacity);
            const qint64 idid = households.Household(idvol, membersparcels::WholeNumber(x.GetText(row, L.Position)));
            const QString name = TForm1Routines::CleanText(x.GetText(row, L.Name));
            const QString code = x.GetText(row, L.Code);
            households.WriteHolder(idid, registerType, name, code);
            households.WriteHead(idid, MainSession::FirstYear, code, SurnameOf(name), InitialOf(name), FirstNamesOf(name));
            if (row % 100 == 0)
                contor.Step();
            TContor::LetRun();
        }
    });
}

} // namespace headlist

void TStatistica::ImportChapter1Sheet(RegisterReplace& Replace)
{
    Replace.Title = QStringLiteral("Import Cap.1");
    headlist::ImportHeadList(*this, headlist::Chapter1(), Replace);
}

void TStatistica::ImportIdentificationCsv(RegisterReplace& Replace)
{
    Replace.Title = QStringLiteral("Import Identificare");
    headlist::ImportHeadList(*this, headlist::Identification(), Replace);
}

void TStatistica::ImportTaxRollSheet(RegisterReplace& Replace)
{
    Replace.Title = QStringLiteral("Import Rol Impunere");
    headlist::ImportHeadList(*this, headlist::TaxRoll(), Replace);
}

void ConnectSheetImports()
{
    const auto replacing = [](void (TStatistica::*run)(RegisterReplace&)) {
        // The member pointer is captured by value, since the hook is called after this function
        // has returned.
        return [run](MainSession& main) {
            TStatistica form(main.log(), main.routines());
            form.Year = main.WorkingYear();
            const auto replace = main.Replacing();
            (form.*run)(*replace);
        };
    };
    MainSession::ImportMembersParcelsSheet = replacing(&TStatistica::ImportMembersParcelsSheet);
    MainSession::ImportChapter1Sheet = replacing(&TStatistica::ImportChapter1Sheet);
    MainSession::ImportIdentificationCsv = replacing(&TStatistica::ImportIdentificationCsv);
    MainSession::ImportTaxRollSheet = replacing(&TStatistica::ImportTaxRollSheet);
    MainSession::ImportXlsFolder = [](MainSession& main) {
        TStatistica form(main.log(), main.routines());
        form.ImportXlsFolder();
    };
}
