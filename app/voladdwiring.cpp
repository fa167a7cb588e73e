/*
 * Installs a factory that builds one dialog per call and returns a writer whose two functions both
 * drive that dialog, so volumes and households written through one writer share its state.
 */
#include "app/voladdwiring.h"
#include "platform/ui/distinctlists.h"

#include "platform/ui/numericedit.h"
#include "core/routines.h"
#include "register/volumedialog.h"
#include "reports/nationalregister/exportrun.h"

#include <QCheckBox>
#include <QComboBox>

#include <memory>

void ConnectVolAdd()
{
    TStatistica::VolAdd = [](TForm1Log& log, TForm1Routines& routines) {
        // Both lambdas below hold a copy of this pointer, which keeps the dialog alive after the
        // factory returns, until the last of them is destroyed.
        auto dialog = std::make_shared<TVolAdd>(routines, log);
        TStatistica::VolumeWriter writer;
        writer.AddVolume = [dialog](const QString& locality, const QString& type, const QString& siruta,
                                    const QString& volume, const QString& capacity, const QString& anulin) {
            // The dialog is reused between calls, so these controls are set again before
            // dialog->AddVolume, which gets only anulin as an argument.
            dialog->LocalitC->setEditText(locality);
            ui::SelectComboItem(dialog->TipRAC, type);
            dialog->SirutaC->setEditText(siruta);
            dialog->VolumE->setText(volume);
            dialog->NrFileE->setText(capacity);
            dialog->RenumC->setChecked(false);
            dialog->AddVolume(anulin);
        };
        writer.CreateHousehold = [dialog](const QString& idvol, const QString& poz, const QString& pag,
                                          const QString& rol, const QString& anulat, const QString& anulin,
                                          QString& idid) {
            // idid is passed on by reference, so a value the dialog assigns to it reaches the
            // importer's own variable.
            dialog->CreateHousehold(idvol, poz, pag, rol, anulat, anulin, idid);
        };
        return writer;
    };
}
