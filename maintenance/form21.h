#pragma once
// The backup form: writes, reads, opens and restores backup archives (maintenance/archive.h).
// It lives once for the whole run; the archive operations work whether or not the window is
// ever shown, so the start-up, the exit, the remote copy and the merge all call them here.
#include <QDialog>
#include <QString>
#include <QStringList>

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

    // What the last failed write or unpack ran into; empty after success.
    QString ErrorText;
    // How much of an archive is read at a time (tests make it tiny to split headers).
    qsizetype ReadBlock = 256 * 1024;

protected:
    TForm1Routines& Form1Ref;

private:
    bool copyIn(const QString& Source, const QString& Dest);
    QString m_refusal;  // why the last unpacking refused its archive before writing anything
};

// The one backup form of the program, set by whoever creates it.
extern TForm21* Form21;
