// TForm21: the backup window, over the archive operations of core/archiveservice.h.
#pragma once
// The operations and their members (MakeArchive, UnpackArchive, OpenArchive, RestoreArchive ...)
// are the service's; the window only shows them. Shown, it is the dialog
// "Salveaza / Incarca baza de date" (maintenance/backupdialog.cpp): save a copy of the data to an
// archive of the operator's choice, or replace the data by one.
#include "core/archiveservice.h"

#include <QDialog>

class GradientPanel;
class QFileDialog;
class QKeyEvent;
class QPushButton;
class TForm1Routines;

class TForm21 : public QDialog, public ArchiveService {
    Q_OBJECT
public:
    explicit TForm21(TForm1Routines& form1, QWidget* parent = nullptr);

    // The dialog. Execute shows it modally and returns RestartNeeded: true when the data were
    // replaced by an archive, and the program must end.
    bool Execute();
    void FormKeyDown(QKeyEvent* event);
    void SaveDate();   // SaveBut
    void LoadDate();   // LoadBut
    void ServButClick();
    // Empty when the archive reads whole and holds the register's own tables (VOLUME,
    // IDENTIFICARE and CAP1) and its "HOLVIK.set", names in any letter case; otherwise why it
    // is not one.
    static QString RegisterArchiveProblem(const QString& Archive);

    QPushButton* SaveBut = nullptr;
    QPushButton* LoadBut = nullptr;
    QPushButton* ServBut = nullptr;   // the remote copy window
    QFileDialog* SaveDialog1 = nullptr;
    QFileDialog* OpenDialog1 = nullptr;
    GradientPanel* GradientPanel17 = nullptr;

    using QDialog::setCursor;
    using QDialog::setEnabled;
    using QDialog::unsetCursor;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setupDialog();
};

// Gives the main window its backup dialog (one for the run, made on first use).
void ConnectBackupDialog();
