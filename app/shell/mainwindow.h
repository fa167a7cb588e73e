// TForm3: the main window
#pragma once
// The main window: a strip across the top of the screen with the speed buttons, the working
// year and the status bar. The operator logs in with "Start" (administrator password, or
// read-only work with an empty one), opens the household register with "Evidenta", drops
// down the two command menus (app/shell/mainmenus.h) and closes the program; Run does the exit
// work (working year, log lines, automatic backup, write-back of a worked-on archive).
//
// It works through the start-up window's roles: Log (settings, counters, action log, clock)
// and Routines (temporary files, moving, deleting, balloons), both Form1 unless a test sets
// its own. The settings window, the login prompt and the archive service are made on first use
// when not given.
#include "core/mainsession.h"
#include "core/password.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class ArchiveService;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QToolButton;
class RegisterReplace;
class TForm1Log;
class TForm1Routines;
class TForm4;
class TForm5;

class TForm3 : public QDialog, public MainSession {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);
    ~TForm3() override;

    // Shows the window modally; returns when it has closed and its exit work is done.
    void Run();

    // The working year: the text of Anul ("2015" ... "2019").
    QString WorkingYear() const override;
    QStringList Years() const override;

    // Handlers.
    // Decides whether the window may close now (asks the closing question); true to close.
    bool FormClose();
    void FormKeyDown(QKeyEvent* event);
    void OutButClick();
    void MButAdmClick();
    void MBut1Click();
    void AnulChange();

    // Closes the window the way Esc, F12, "Iesire" and the close box do (with the question).
    void CloseWindow();

    // Commands of "Parcele" and the menus that this window runs itself (app/shell/maincommands.cpp).
    void MButPClick();
    void SalvareIncarcareClick();
    void AddSaveBClick();
    void CopiedateledepeunAnpealtan1Click();
    void Copie04pe05Click();
    void Cap2aCopie1Click();
    void Cap7CopiereSemIIClick();   // the backup dialog; after a restore the program ends
    void TipGospodarieClick();
    void RecensamantC1Click();
    void RecalculeazaCap3Click();
    void ModelOpisClick();
    void LegislatieClick(const QString& Name);   // "Pop1" ... "Pop5"
    void ManualClick();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();

    // The start-up window's roles; Form1 when null.
    TForm1Log* Log = nullptr;
    TForm1Routines* Routines = nullptr;
    // Made on first use when null (the settings window then loads the stored settings).
    TForm4* SettingsWin = nullptr;
    TForm5* LoginWin = nullptr;
    // The wait after wrong administrator passwords; tests give it their own clock.
    password::LoginThrottle Throttle;
    ArchiveService* Archives = nullptr;  // ProgramArchives when there is one
    TForm4* SettingsWindow();
    TForm5* LoginWindow();
    ArchiveService* BackupArchives();
    // The whole-register replacement of an import run from here (core/registerreplace.h): this
    // window's roles and backup service; the settings window gives the automatic-backup folder
    // and is reloaded after the clearing.
    std::unique_ptr<RegisterReplace> Replacing() override;
    QObject& Owner() override { return *this; }
    bool HasLog() const override;
    // The county and the certificates' folder of the settings window.
    QString TownCounty() override;
    QString CertificatesFolder() override;
    // Reloads the settings window when it was made.
    void SettingsChanged() override;

    QToolButton* MBut1;
    QToolButton* MButP;
    QToolButton* MBut2;
    QToolButton* MBut3;
    QToolButton* MButAdm;
    QToolButton* OutBut;
    // Kept hidden by design; reached only by their objectNames.
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* Button5;
    QPushButton* Button6;
    QPushButton* Button7;
    QPushButton* Button8;
    QPushButton* Button9;
    QComboBox* Anul;
    QLabel* LabelX;
    QLabel* Image1;   // the glyph MButAdm takes after login
    QLabel* Image2;
    QMenu* PopupMenu1;  // "Rapoarte"
    QMenu* PopupMenu2;  // "Utilitare"

    QStatusBar* StatusBar1;
    // The status bar's two panels; the second says which data the program works on.
    QLabel* Panel1;
    QLabel* Panel2;

    // Set by the closing question when the operator asked for a backup or for keeping the
    // changes of a worked-on archive; Run reads it after the window has closed.
    bool SaveAtExit() const { return m_saveAtExit; }

public slots:
    void reject() override;   // Esc and the close box go through the closing question

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

public:
    // The shared routines: the ones given, else the start-up window's.
    TForm1Routines& routines() const override;
    // The action log and settings: the ones given, else the start-up window's.
    TForm1Log& log() const override;

private:
    // The wait kept by an earlier run is taken back once, at the first login.
    bool m_throttleRestored = false;
    void keepThrottle();
    void enter(bool readOnly);
    // A password still in the earlier program's form: the new one, typed twice, is stored
    // before the login goes on. False when it was not.
    bool replaceOldPassword(const QString& Old);
    void exitWork();
    void autoBackup();
    // The automatic backup into folder: false, with why said in words, when it cannot be made.
    bool autoBackupInto(const QString& folder, QString* target, QString* why);
    // The work folder of an opened archive, deleted with what is left in it.
    void deleteWorkFolder();
    void dropDown(QToolButton* button, QMenu* menu);
    void connectCommands();
    void applyRights(bool readOnly);
    void openDocument(const QString& title, const QString& fileName);

    bool m_saveAtExit = false;
    bool m_dropWork = false;   // the changes to an opened archive were declined
    std::unique_ptr<ArchiveService> m_ownArchives;
    bool m_ownSettings = false;
};

// The program's one main window, set by whoever creates it.
extern TForm3* Form3;
