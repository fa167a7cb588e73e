// TForm4: the settings window "Administrare program" (town hall identity, folders, administrator password).
#pragma once
// The identity is taken from the SIRUTA nomenclature and edited here; LoadSettings and
// SaveSettings keep it in Settings->Identity (core/townhall.h), where every other window reads
// it. The folder labels show the per-machine folders ("-" means a folder is off).
//
// It works through the settings files and routines of the start-up window, given as
// Settings and Routines (the same TForm1 in the program; a test passes its own).
#include <QByteArray>
#include <QDialog>
#include <QString>

#include <functional>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TForm1Routines;
class TForm1Settings;
class TVenituriF;
namespace siruta {
struct Row;
}

class TForm4 : public QDialog {
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);
    TForm4(TForm1Settings* Settings, TForm1Routines* Routines, QWidget* parent = nullptr);

    // The earlier program's scrambled form of a password (password::LegacyScramble); new
    // passwords are stored as digests (core/password.h).
    static QString CodeazaStr(const QString& Password);
    static QByteArray CodeazaBytes(const QByteArray& password);

    // The county items of JudetC, index 0 to 41 (TownHall::Counties).
    static const QStringList& CountyItems();

    // Fills the window from the settings files; a first start on this machine also sets up
    // the automatic-backup and certificates folders under the user's home folder.
    void LoadSettings();
    // Writes the identity to the data folder's settings. A write that fails shows its message
    // and returns false.
    bool SaveSettings();
    // Modal. Saves when "&Memoreaza" closed the window, otherwise shows the stored values
    // again; returns Saved.
    bool Execute();
    // Before the register opens: true when the UAT code is in the nomenclature (the identity
    // is then taken again from it and saved); otherwise says so and opens the window.
    bool CheckSiruta();

    TForm1Settings* Settings;
    TForm1Routines* Routines;
    // The income norms window; made on first use when not given.
    TVenituriF* VenituriF = nullptr;
    // The main window's administration button, named in the message of CheckSiruta.
    QAbstractButton* MButAdm = nullptr;
    // Ends the program after a change of the server folder; tests replace it.
    std::function<void()> Terminate;

    QLineEdit* ComunaE;
    QComboBox* JudetC;
    QComboBox* TipLocC;
    QLabel* Siruta;
    QLineEdit* CFE;
    QLineEdit* PrimarE;
    QLineEdit* SecretarE;
    QLabel* CaleServer;
    QLabel* CaleSalvari;
    QLabel* CaleAdev;
    // Where this copy keeps its register, its reports and shown documents, its temporary files,
    // and its settings.
    QLabel* CaleDate;
    QLabel* CaleRapoarte;
    QLabel* CaleProgram;
    QLabel* CaleSetari;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    bool Saved = false;

    QPushButton* SirSearch;
    QPushButton* SaveBut;
    QPushButton* CloseBut;
    QPushButton* MemoPassB;
    QPushButton* Button4;
    QPushButton* ModiCaleB;
    QPushButton* DelCaleB;
    QPushButton* ModiSaveB;
    QPushButton* DelSaveB;
    QPushButton* ModiAdevB;
    QPushButton* DelAdevB;

public slots:
    void SirSearchClick();
    void SaveButClick();
    void MemoPassBClick();
    void Button4Click();
    void ModiCaleBClick();
    void DelCaleBClick();
    void ModiSaveBClick();
    // The automatic backups' folder chosen again (ModiSaveBClick's choice); true when stored.
    bool ChooseBackupFolder();
    void DelSaveBClick();
    void ModiAdevBClick();
    void DelAdevBClick();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void build();
    QString dataDir() const;
    // Takes county, UAT name and kind from a row of the nomenclature.
    void takeIdentityFromRow(const siruta::Row& row);
    // A default folder under the home folder, or "-" when it cannot be made; stored when made.
    QString defaultFolder(const QString& key, const QString& name);
    // Chooses a folder and proves it writable; "" when cancelled or refused.
    QString chooseWritableFolder(QLabel* current, const QString& errorTitle);
    // Chooses a writable folder for label, stores it under key and says so; true when stored.
    bool setFolder(QLabel* label, const QString& chooseTitle, const QString& key,
                   const QString& doneTitle, const QString& doneText);
    void clearFolder(QLabel* label, const QString& key, const QString& balloon,
                     const QString& questionTitle, const QString& question,
                     const QString& doneTitle, const QString& done);
    // Runs an action that reads or writes files; a failure shows its message. False then.
    bool guarded(const std::function<void()>& action);
    void endProgram();
};
