// The volume and position commands of the household list and the renumbering of a locality
// and register type (members of TEvidente; the writing is in register/volumecommands.h).
#include "register/householdwindow.h"
#include "platform/ui/distinctlists.h"

#include "core/actionlog.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/numericedit.h"
#include "core/routines.h"
#include "register/household.h"
#include "register/householdlist.h"
#include "register/positiondialog.h"
#include "register/volumecommands.h"
#include "register/volumedialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>

namespace {

// Only the Yes answer counts as consent. Whatever else Mesaj returns is read as a refusal, so the
// callers below can simply return on false.
bool yes(const QString& title, const QString& text, quint8 kind)
{
    return TErori::Instance().Mesaj(title, text, kind, TErori::mbYesNo) == TErori::mrYes;
}

void message(const QString& title, const QString& text, quint8 kind)
{
    TErori::Instance().Mesaj(title, text, kind, TErori::mbOK);
}

// Another machine filled the position between the dialog's check and the writing.
void positionTaken(const volumes::PositionTaken& taken)
{
    message(QStringLiteral("Verificare pozitie"), taken.message(), TErori::mtError);
}

// The texts keep the order of the combo, so AddPozP can carry the current index of LocalitC over
// to the list it gives the dialog.
QStringList items(const QComboBox* combo)
{
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}

} // namespace

// A year source set on the window takes precedence; without one the fixed register years are used.
// AddPozP passes the result on as the years to write for a new household.
QStringList TEvidente::registerYears() const
{
    return YearListSource ? YearListSource() : household::RegisterYears();
}

// Locate moves only the query, so the grid row has to follow, and then the member list, header and
// chapter page. When the identifier is not in the list, neither step runs.
void TEvidente::locateIdid(qint64 Idid)
{
    if (Ox.Active() && Ox.RecordCount() > 0 && Ox.Locate(QStringLiteral("IDID"), Idid)) {
        syncGrid();
        OxAfterScroll();
    }
}

void TEvidente::DeleteVolumeRecord(const QString& IDVOL)
{
    volumes::DeleteVolumeRecord(m_routines.DataDir, lista::NumberOf(IDVOL));
}

// Fills the dialog from the current row and the header labels, then writes the operator's choices
// as one VolumeChange. Whatever is needed from Ox is read before it is closed further down.
void TEvidente::ModiVol()
{
    if (!VolAdd) return;
    if (!Ox.Active() || Ox.RecordCount() == 0) {
        m_routines.ShowError(QStringLiteral("Nu aveti ce modifica!"), SMDBGrid3);
        return;
    }
    VolAdd->FillLocalities();
    ui::SelectComboItem(VolAdd->LocalitC, Ox.AsString(QStringLiteral("LOCALIT")));
    // Called directly because a combo sends no index change when the locality selected was already
    // the current one. The type is selected only after the handler has run.
    VolAdd->LocalitCChange(VolAdd->LocalitC->currentIndex());
    ui::SelectComboItem(VolAdd->TipRAC, Ox.AsString(QStringLiteral("TIPRA")));
    VolAdd->VolumE->setText(DBText4->text());
    VolAdd->NrFileE->setText(DBText6->text());
    const qint64 idvol = Ox.AsInteger(QStringLiteral("IDVOL"));
    if (!VolAdd->Execute(QStringLiteral("Modificare Volum"), QString::number(idvol))) return;

    volumes::VolumeChange change;
    change.IDVOL = idvol;
    change.Localit = VolAdd->LocalitC->currentText();
    change.TipRA = VolAdd->TipRAC->currentText();
    change.Volum = QString::number(qint64(VolAdd->VolumE->Value()));
    change.NrFile = qint64(VolAdd->NrFileE->Value());
    change.Siruta = VolAdd->SirutaC->currentText();
    change.Renumber = VolAdd->RenumC->isChecked();
    // The header labels still show the volume, locality and type as they were, so the log text
    // receives the old values beside the new ones in change.
    const QString text = volumes::ModifyVolumeLogText(DBText4->text(), DBText2->text(), DBText3->text(), change);
    {
        // Five is only the starting maximum: ModifyVolume reports its own number of steps through
        // the first callback, which resets the bar's range.
        ProgressScope progress(*this, 5);
        Ox.Close();
        volumes::ModifyVolume(m_log, change, text, [this](int n) { Bar->setMaximum(n); },
                              [this] { ProgressStep(); });
    }
    // The filter follows the new locality, type and volume number, since the old combination may
    // no longer exist after the change.
    SelectListFilter(change.Localit, change.TipRA, change.Volum);
}

void TEvidente::DelVol()
{
    if (!Ox.Active() || Ox.RecordCount() == 0) {
        m_routines.ShowError(QStringLiteral("Nu aveti ce sterge!"), SMDBGrid3);
        return;
    }
    const QString title = QStringLiteral("Stergere volum");
    // The second question appears only after a Yes to the first, because the condition stops at
    // the first refusal. Nothing has been closed or written up to this point.
    if (!yes(title,
             QStringLiteral("Doriti sa stergeti Volumul ") + VolumC->currentText() + QStringLiteral(" din ")
                 + Ox.AsString(QStringLiteral("LOCALIT")) + QStringLiteral(" ??"),
             TErori::mtWarning)
        || !yes(title, QStringLiteral("ATENTIE !\rIl stergem de tot de tot !!\rSigur continuam ?"), TErori::mtWarning))
        return;
    {
        ProgressScope progress(*this, volumes::DeleteVolumeSteps());
        // The identifier and the log text come from the current row, so both are taken before Ox
        // is closed.
        const qint64 idvol = Ox.AsInteger(QStringLiteral("IDVOL"));
        const QString text = volumes::DeleteVolumeLogText(Ox.AsString(QStringLiteral("VOLUM")),
                                                          Ox.AsString(QStringLiteral("LOCALIT")));
        Ox.Close();
        volumes::DeleteVolume(m_log, idvol, text, lista::NumberOf(Anul->text()), [this] { ProgressStep(); });
        // The volume may have been the last one of its locality, so the locality list is read
        // again. This selects its first entry without sending signals.
        refillLocalities();
    }
    // The type and volume combos still hold the entries of the old selection; starting from the
    // locality refills both and opens the list again.
    FiltruCombo(LocalitC);
}

void TEvidente::AddPozP()
{
    if (VolumC->currentText().trimmed().isEmpty()) {
        m_routines.ShowError(QStringLiteral("Adaugati mai intai un volum!"), AddVolB);
        return;
    }
    // The volume shown; read from the volumes so that a volume whose households are all
    // hidden by their year of entry takes positions too.
    sql::Query v;
    v.SQL << QStringLiteral("SELECT IDVOL, NRFILE FROM ") + sql::quotedTable(m_routines.DataDir + QStringLiteral("/Volume.dbf"))
          << QStringLiteral("WHERE LOCALIT=? AND TIPRA=? AND VOLUM=?");
    // The values are bound in the order of the question marks: locality as text, then type and
    // volume as numbers.
    v.Params = {LocalitC->currentText(), lista::NumberOf(TipRAC->currentText()), lista::NumberOf(VolumC->currentText())};
    v.Open();
    v.First();
    if (v.Eof()) return;
    const qint64 idvol = v.AsInteger(QStringLiteral("IDVOL"));
    const int capacity = int(v.AsInteger(QStringLiteral("NRFILE")));
    v.Close();

    ModiROL->FillLists(items(LocalitC));
    ModiROL->LocalitC->setCurrentIndex(LocalitC->currentIndex());
    ui::SelectComboItem(ModiROL->TipRAC, TipRAC->currentText());
    ui::SelectComboItem(ModiROL->VolumC, VolumC->currentText());
    ModiROL->NumeL->clear();
    // The household does not exist yet, so the dialog gets "-1" as its identifier, together with
    // the volume's identifier and its number of positions.
    if (!ModiROL->Execute(QStringLiteral("Adaugare pozitie"), QStringLiteral("-1"), QString::number(idvol), true,
                          capacity))
        return;
    QString idid;
    try {
        ProgressScope progress(*this, 2);
        Ox.Close();
        // With PozNoua checked the year of entry is the working year; otherwise it is the year
        // before the first register year, for example 2014 when the register starts in 2015.
        volumes::AddPosition(m_log, registerYears(), idvol, qint64(ModiROL->PozitiaE->Value()), ModiROL->InsertHere,
                             ModiROL->PagE->text(), ModiROL->ROLE->text(), ModiROL->Anulat->currentText(),
                             YearOfEntry(Anul->text(), ModiROL->PozNoua->isChecked()), idid,
                             [this] { ProgressStep(); });
    } catch (const volumes::PositionTaken& taken) {
        positionTaken(taken);
    }
    // This also runs after a taken position, because Ox was closed before the attempt. If idid is
    // still empty it converts to 0, which is then looked for like any other identifier.
    ApplyListFilter();
    locateIdid(idid.toLongLong());
}

void TEvidente::ModiPozP()
{
    if (CurrentPage != 1) return;
    if (!Ox.Active() || Ox.RecordCount() == 0) {
        m_routines.ShowError(QStringLiteral("Alegeti mai intai o pozitie!"), SMDBGrid3);
        return;
    }
    ModiROL->FillLists(items(LocalitC));
    ModiROL->NumeL->setText(Ox.AsString(QStringLiteral("NUMEAF")));
    ui::SelectComboItem(ModiROL->LocalitC, Ox.AsString(QStringLiteral("LOCALIT")));
    ui::SelectComboItem(ModiROL->VolumC, Ox.AsString(QStringLiteral("VOLUM")));
    ui::SelectComboItem(ModiROL->TipRAC, Ox.AsString(QStringLiteral("TIPRA")));
    ui::SelectComboItem(ModiROL->Anulat, Ox.AsString(QStringLiteral("ANULAT")));
    // The box is derived from the stored year of entry: it is checked only when that year has the
    // same text as the working year in the header.
    ModiROL->PozNoua->setChecked(Ox.AsString(QStringLiteral("ANULIN")) == Anul->text());
    ModiROL->PozitiaE->setText(Ox.AsString(QStringLiteral("POZ")));
    ModiROL->ROLE->setText(Ox.AsString(QStringLiteral("ROL")));
    ModiROL->PagE->setText(Ox.AsString(QStringLiteral("PAG")));
    const qint64 idid = Ox.AsInteger(QStringLiteral("IDID"));
    const qint64 oldIdvol = Ox.AsInteger(QStringLiteral("IDVOL"));
    if (!ModiROL->Execute(QStringLiteral("Modificare pozitie"), QString::number(idid), QString::number(oldIdvol), false,
                          int(Ox.AsInteger(QStringLiteral("NRFILE")))))
        return;

    // The old and the new volume are both passed on, because the dialog can move a household to
    // another volume as well as to another position.
    volumes::PositionChange change;
    change.IDID = idid;
    change.OldIDVOL = oldIdvol;
    change.IDVOL = lista::NumberOf(ModiROL->IdVol);
    change.POZ = qint64(ModiROL->PozitiaE->Value());
    change.PAG = qint64(ModiROL->PagE->Value());
    change.ROL = ModiROL->ROLE->text();
    change.ANULAT = ModiROL->Anulat->currentText();
    change.ANULIN = YearOfEntry(Anul->text(), ModiROL->PozNoua->isChecked());
    change.InsertHere = ModiROL->InsertHere;
    try {
        ProgressScope progress(*this, 2);
        Ox.Close();
        volumes::ModifyPosition(m_routines.DataDir, change, [this] { ProgressStep(); });
    } catch (const volumes::PositionTaken& taken) {
        positionTaken(taken);
    }
    // The list goes to the volume chosen in the dialog, and the household is then looked for by
    // its identifier, which does not depend on its position number.
    SelectListFilter(ModiROL->LocalitC->currentText(), ModiROL->TipRAC->currentText(), ModiROL->VolumC->currentText());
    locateIdid(idid);
}

// Deletes the current household and leaves the list on a neighbouring one. An inactive or empty
// list also ends in DelVol, which shows the message that there is nothing to delete.
void TEvidente::DelPozP()
{
    if (!Ox.Active() || Ox.RecordCount() < 2) {
        // The last position listed goes with its volume.
        DelVol();
        return;
    }
    const QString title = QStringLiteral("Stergere pozitie");
    const QString poz = Ox.AsString(QStringLiteral("POZ"));
    if (!yes(title,
             QStringLiteral("Doriti sa stergeti Pozitia ") + poz + QStringLiteral(" din Volumul ") + VolumC->currentText()
                 + QStringLiteral(" loc.") + Ox.AsString(QStringLiteral("LOCALIT")) + QStringLiteral(" ??"),
             TErori::mtConfirmation))
        return;
    // Answering No here does not cancel the deletion. It only leaves the numbers of the following
    // positions unchanged, with a gap where the household was.
    const bool shift = yes(title, QStringLiteral("Dupa stergere, renumerotam pozitiile urmatoare?"), TErori::mtConfirmation);

    volumes::DeletedPosition deleted;
    qint64 neighbour = -1;
    {
        ProgressScope progress(*this, volumes::DeletePositionSteps());
        const qint64 idid = Ox.AsInteger(QStringLiteral("IDID"));
        const qint64 idvol = Ox.AsInteger(QStringLiteral("IDVOL"));
        const int rec = Ox.RecNo();
        // The next row is taken, or the previous one when the last is being deleted: from row 3 of
        // 5 it is row 4, from row 5 of 5 it is row 4 too. At least two rows are certain here, so a
        // neighbour exists.
        Ox.SetRecNo(rec < Ox.RecordCount() ? rec + 1 : rec - 1);
        neighbour = Ox.AsInteger(QStringLiteral("IDID"));
        // Back to the household being deleted, because the log text below reads its volume and
        // locality from the current row.
        Ox.SetRecNo(rec);
        const QString text = volumes::DeletePositionLogText(poz, Ox.AsString(QStringLiteral("VOLUM")),
                                                            Ox.AsString(QStringLiteral("LOCALIT")));
        Ox.Close();
        deleted = volumes::DeletePosition(m_log, idid, idvol, lista::NumberOf(poz), shift, text,
                                          lista::NumberOf(Anul->text()), [this] { ProgressStep(); });
    }
    // The certificates issued go once the rows are gone; a file that cannot be deleted stays.
    const QString certificates = m_log.ReadMachineFolder(QStringLiteral("CALEADEV"));
    // An empty folder name is skipped because QDir would take it as the working directory and the
    // deletions would then be tried there.
    if (!certificates.isEmpty())
        for (const QString& id : deleted.CertificateIds)
            for (const char* form : {".rtf", ".docx", ".fodt"})
                QFile::remove(QDir(certificates).filePath(id + QLatin1String(form)));
    ApplyListFilter();
    locateIdid(neighbour);
}

void TEvidente::RenumBClick()
{
    const QString title = QStringLiteral("Renumerotare");
    const QString l = LocalitC->currentText(), t = TipRAC->currentText(), n = VolumC->currentText();
    if (!yes(title,
             QStringLiteral("Doriti sa renumerotati localitatea ") + l + QStringLiteral(" TIP ") + t
                 + QStringLiteral("\rincepand cu volumul ") + n + QStringLiteral("?"),
             TErori::mtWarning))
        return;
    if (!Ox.Active() || Ox.RecordCount() == 0) {
        message(title, QStringLiteral("Nu aveti ce renumerota!"), TErori::mtError);
        return;
    }
    // The scope is read before anything is written. If the volumes offer too few positions, the
    // operator is told how many are missing and the numbering stays untouched.
    const volumes::RenumberScope scope =
        volumes::ReadRenumberScope(m_routines.DataDir, l, lista::NumberOf(t), lista::NumberOf(n));
    if (scope.Missing() > 0) {
        message(title,
                QStringLiteral("Nu aveti pozitii sufiecente in volume pentru renumerotare!\rMai adaugati volume pentru ")
                    + QString::number(scope.Missing()) + QStringLiteral(" pozitii!"),
                TErori::mtError);
        return;
    }
    {
        // The bar gets one step for each household in the scope, not for each volume.
        ProgressScope progress(*this, int(scope.Households.size()));
        Ox.Close();
        volumes::Renumber(m_log, l, lista::NumberOf(t), scope, volumes::RenumberLogText(l, t, n),
                          [this] { ProgressStep(); });
    }
    ApplyListFilter();
    // The list opens on its first row; moving to the last one shows the end of the renumbered
    // volume.
    if (Ox.Active() && Ox.RecordCount() > 0) OxMoveTo(Ox.RecordCount());
    message(title, QStringLiteral("Renumerotarea s-a facut cu bine!"), TErori::mtInformation);
}
