#pragma once
// The backup form: writes, reads, opens and restores backup archives (maintenance/archive.h).
// It lives once for the whole run; the archive operations work whether or not the window is
// ever shown, so the start-up, the exit, the remote copy and the merge all call them here.
// Shown, it is the dialog "Salveaza / Incarca baza de date" (maintenance/backupdialog.cpp):
// save a copy of the data to an archive of the operator's choice, or replace the data by one.
#include <QDialog>
#include <QString>
#include <QStringList>

class GradientPanel;
class QFileDialog;
class QKeyEvent;
class QPushButton;
class TForm1Routines;

class TForm21 : public QDialog {
    Q_OBJECT
public:
    // form1 gives the folders (ProgDir, DataDir) and the shared routines.
    explicit TForm21(TForm1Routines& form1, QWidget* parent = nullptr);
    ~TForm21() override;

    bool RestartNeeded = false; // set by a successful RestoreArchive
    QString CopyFolder;         // temporary copy of the data folder made by the running backup
    QStringList FileList;       // full paths filled by ListFiles

    bool ListFiles(const QString& Folder);
    void ClearFolder(const QString& Folder);
    void CopyToTempFolder(const QString& Folder, QString& Copy);
    bool WriteArchive(const QString& Path);
    bool MakeArchive(const QString& Path);
    // True when the unpacking FAILED.
    bool UnpackArchive(const QString& Archive, const QString& Folder);
    // True when the archive was unpacked whole.
    bool OpenArchive(const QString& Archive, const QString& Folder);
    bool RestoreArchive(const QString& Archive);

    // The dialog. Execute shows it modally and returns RestartNeeded: true when the data were
    // replaced by an archive, and the program must end.
    bool Execute();
    void FormKeyDown(QKeyEvent* event);
    void SaveDate();   // SaveBut
    void LoadDate();   // LoadBut
    // Empty when the archive reads whole and holds the register's own tables (VOLUME,
    // IDENTIFICARE and CAP1, in any letter case); otherwise why it is not one.
    static QString RegisterArchiveProblem(const QString& Archive);

    QPushButton* SaveBut = nullptr;
    QPushButton* LoadBut = nullptr;
    QPushButton* ServBut = nullptr;   // the remote copy: not built yet ("In curand")
    QFileDialog* SaveDialog1 = nullptr;
    QFileDialog* OpenDialog1 = nullptr;
    GradientPanel* GradientPanel17 = nullptr;

    // What the last failed write or unpack ran into; empty after success.
    QString ErrorText;
    // How much of an archive is read at a time (tests make it tiny to split headers).
    qsizetype ReadBlock = 256 * 1024;

protected:
    TForm1Routines& Form1Ref;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool copyIn(const QString& Source, const QString& Dest);
    void setupDialog();
    QString m_refusal;  // why the last unpacking refused its archive before writing anything
};

// The one backup form of the program, set by whoever creates it.
extern TForm21* Form21;
