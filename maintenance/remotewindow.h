// TNetF: the remote copy window over TNetFBase's requests; TEditPassF asks for a new password.
#pragma once
// The remembered login: data settings CONST/MEMOPASS, "Local.set" CONST/EM (decimal codes) and
// the password in the desktop keyring under PasswordKey(); never in a file. A CONST/PS left in
// "Local.set" by earlier builds is moved to the keyring and erased on opening.
#include "maintenance/remotebackup.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QWidget;

class TEditPassF : public QDialog {
    Q_OBJECT
public:
    explicit TEditPassF(TForm1Routines& Routines, QWidget* parent = nullptr);
    bool Execute();
    void MemoButClick();
    QLineEdit* PassN = nullptr;
    QLineEdit* PassN2 = nullptr;   // the same password again
    QPushButton* MemoBut = nullptr;
    QPushButton* CloseBut = nullptr;

private:
    TForm1Routines& m_routines;
    bool m_result = false;
};

class TNetF : public QDialog, public TNetFBase {
    Q_OBJECT
public:
    TNetF(TForm1Settings& Settings, TForm1Routines& Routines, QWidget* parent = nullptr);

    // Shows the window modally; given an archive, a successful login uploads it and closes.
    // True when a stored copy replaced the data (the program must end).
    bool Execute(const QString& ArchivePath = {});
    void ShowPanels(const QString& Mask);
    static QString ToDecimalCodes(const QString& Text);
    static QString FromDecimalCodes(const QString& Text);
    // The keyring entry of the remembered password.
    QString PasswordKey() const;

    void LoginBClick();
    void CheckCodBClick();
    void SendPassBClick();
    void PassChangeBClick();
    void SaveButClick();
    void LoadButClick();
    void BackButClick();
    void DelSBClick();
    void LoadSBClick();

    QString Archive;
    bool RestartNeeded = false;

    QWidget *Panel1, *Panel2, *Panel3, *Panel4, *Panel5, *Panel6;
    QLineEdit *Email, *Pass, *CodConf;
    QCheckBox* MemoCheck;
    QPushButton *LoginB, *SendPassB, *CheckCodB, *PassChangeB, *SaveBut, *LoadBut, *LoadSB, *DelSB, *BackBut;
    QLabel *EmailL, *DataInL, *Descr;
    QProgressBar* Bar1;
    QTableWidget* SMDBGrid3;  // S1: IDSTOC, DATAS, ORAS, OBS of the local "Stoc.dbf"
    TEditPassF* EditPassF;

protected:
    void ShowProgressPanel(bool Shown) override;
    void SetCaption(const QString& Text) override;
    void SetBar(qint64 Position, qint64 Maximum) override;
    void ShowPassButton() override;
    void ShowCodeButton(bool Shown) override;
    void ShowCreationDate(const QString& Date) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool request(const QStringList& Lines, QWidget* Disabled, const QStringList& Files = {});
    QString stocFile() const;
    bool openS1();
    void closeS1();
    QString selectedId() const;
    bool m_codeShown = false;
    bool m_passShown = false;
};

// Opens TNetF over the program's settings for routines (archive: uploaded once logged in).
// True when a stored copy replaced the data.
bool OpenRemoteWindow(TForm1Routines& Routines, const QString& Archive, QWidget* Parent);
