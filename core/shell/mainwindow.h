// TForm3: the main window
#pragma once
// The main window: a strip across the top of the screen with the speed buttons, the working
// year and the status bar. The operator logs in with "Start" (administrator password, or
// read-only work with an empty one), opens the household register with "Evidenta", drops
// down the two command menus (core/shell/mainmenus.h) and closes the program; Run does the exit
// work (working year, log lines, automatic backup, write-back of a worked-on archive).
//
// It works through the start-up window's roles: Log (settings, counters, action log, clock)
// and Routines (temporary files, moving, deleting, balloons), both Form1 unless a test sets
// its own. The settings window, the login prompt and the archive service are made on first use
// when not given.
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

class TForm3 : public QDialog {
    Q_OBJECT
public:
    static constexpr int FirstYear = 2015;
    static constexpr int LastYear = 2019;

    explicit TForm3(QWidget* parent = nullptr);
    ~TForm3() override;

    // Shows the window modally; returns when it has closed and its exit work is done.
    void Run();

    // The working year: the text of Anul ("2015" ... "2019").
    QString WorkingYear() const;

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

    // Opens the household window (with no household named); set by the program's entry,
    // which links the register. Without it "Evidenta" stops after the checks.
    static std::function<void(TForm3&)> OpenHousehold;
    // Opens the parcel search; set by the program's entry once that window exists. Without
    // it "Parcele" is disabled ("In curand") in work with full rights.
    static std::function<void(TForm3&)> OpenParcels;
    // The backup dialog (maintenance/), wired by the program's entry: true when the data were
    // replaced and the program must end.
    static std::function<bool(TForm3&)> OpenBackupDialog;
    // The remote copy window given an archive to upload (maintenance/), wired with the backup
    // dialog; without it the exit's backup is not offered to the server.
    static std::function<void(TForm3&, const QString&)> SendBackup;
    // The merge of a backup into the current data (maintenance/), wired by the program's entry:
    // true when a backup was merged.
    static std::function<bool(TForm3&)> MergeBackup;
    // "Totaluri pe capitole"; wired by the program's entry.
    static std::function<void(TForm3&)> OpenTotals;
    // "Tabele centralizatoare - Anexa 2" (reports/); the entry stays "In curand" without it.
    static std::function<void(TForm3&)> OpenAnnex2;
    // "Contracte de Arenda" (reports/): the D.A.J. layouts, the statistics, the double-lease check.
    static std::function<void(TForm3&)> RunLeaseDajValcea;
    static std::function<void(TForm3&)> RunLeaseDajBacau;
    static std::function<void(TForm3&)> RunLeaseStatistics;
    static std::function<void(TForm3&)> CheckDoubleLease;
    // "Tabel detinatori de pasuni si fanete", "PAID - Lista Constructiilor cu destinatia locuinta"
    // and "Raport Statistic eSOP - Cladiri anexe" (reports/).
    static std::function<void(TForm3&)> RunPastureHolders;
    static std::function<void(TForm3&)> RunPaidList;
    static std::function<void(TForm3&)> RunEsopStatistics;
    // "Borderou Acte de proprietate - Total" (reports/).
    static std::function<void(TForm3&)> RunDeedsTotal;
    // The year copy (maintenance/), wired by the program's entry: the dialog (true when accepted,
    // with the chosen years) and the copy with the dialog's choices.
    static std::function<bool(TForm3&, QString& source, QString& target)> OpenYearCopy;
    static std::function<void(TForm3&)> RunYearCopy;
    // The copies within the working year behind "Manevre diverse" (maintenance/); engine errors
    // reach the caller.
    static std::function<void(TForm3&)> CopyVineToBearing;
    static std::function<void(TForm3&)> CopyForestRows;
    static std::function<void(TForm3&)> CopyCap7SemIToSemII;
    // "La Cap.11 - stabileste zonele pe localitati": the building zones window (maintenance/).
    static std::function<void(TForm3&)> OpenZones;
    // The population list's dialog (reports/), wired by the program's entry; without it the
    // entry "Evidenta populatiei" stays disabled.
    static std::function<void(TForm3&)> OpenPopulationList;
    // The other lists of "Liste Persoane" and those of "Nomenclator stradal" (reports/), wired
    // by the program's entry; an entry without its hook stays disabled.
    static std::function<void(TForm3&)> OpenPersonsByAge;
    static std::function<void(TForm3&)> RunFamilySize;
    static std::function<void(TForm3&)> RunHouseholdComposition;
    static std::function<void(TForm3&)> RunStreetsByHousehold;
    static std::function<void(TForm3&)> RunStreetsByStreet;
    static std::function<void(TForm3&)> RunStreetsOddEven;
    // The census lists "L1 ... L4" and "LN" and the accounting reports "Terenuri", "Constructii",
    // "Cumulat" (reports/); an entry without its hook stays disabled.
    static std::function<void(TForm3&)> RunCensusL1ToL4;
    static std::function<void(TForm3&)> RunCensusLN;
    static std::function<void(TForm3&)> RunAccountsLand;
    static std::function<void(TForm3&)> RunAccountsBuildings;
    static std::function<void(TForm3&)> RunAccountsCumulated;
    // The register book dialog ("Listeaza Registrul Agricol"); the entry stays "In curand" without it.
    static std::function<void(TForm3&)> OpenRegisterBook;
    // The national-register export ("Export Date"); the entry stays "In curand" without it.
    static std::function<void(TForm3&)> OpenNationalExport;
    // "Liste dupa bunuri in proprietate" and "Repertoar Pozitii" (reports/); wired by the program's entry.
    static std::function<void(TForm3&)> OpenConditionLists;
    static std::function<void(TForm3&)> OpenPositionIndex;
    // "Verificare integritate date" (maintenance/), also in read-only work; "In curand" without it.
    static std::function<void(TForm3&)> OpenVerification;
    // "Condica de sugestii": the suggestion form (maintenance).
    static std::function<void(TForm3&)> OpenSuggestions;
    // "Istoricul modificarii datelor": the action-log viewer (maintenance/).
    static std::function<void(TForm3&)> OpenLogView;
    // "R.A.N. - Export date in R.A.N." > "Interpretare erori": the validation report reader (reports/).
    static std::function<void(TForm3&)> InterpretRanErrors;
    // What the hidden buttons Button2 ... Button9 run, in that order: the county council export
    // and the sheet imports (reports/); a button without its hook does nothing.
    static std::function<void(TForm3&)> ExportCountyXml;
    static std::function<void(TForm3&)> ImportMembersParcelsSheet;
    static std::function<void(TForm3&)> ImportRegisterSheet;
    static std::function<void(TForm3&)> ImportXlsFolder;
    static std::function<void(TForm3&)> ImportChapter1Sheet;
    static std::function<void(TForm3&)> ImportIdentificationCsv;
    static std::function<void(TForm3&)> ImportTaxRollSheet;
    static std::function<void(TForm3&)> ImportChapterSheets;

    // Commands of "Parcele" and the menus that this window runs itself (core/maincommands.cpp).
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
    ArchiveService* Archives = nullptr;  // ProgramArchives when there is one
    TForm4* SettingsWindow();
    TForm5* LoginWindow();
    ArchiveService* BackupArchives();
    // The whole-register replacement of an import run from here (core/registerreplace.h): this
    // window's roles and backup service; the settings window gives the automatic-backup folder
    // and is reloaded after the clearing.
    std::unique_ptr<RegisterReplace> Replacing();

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
    TForm1Routines& routines() const;
    // The action log and settings: the ones given, else the start-up window's.
    TForm1Log& log() const;

private:
    void enter(bool readOnly);
    void exitWork();
    void autoBackup();
    void dropDown(QToolButton* button, QMenu* menu);
    void connectCommands();
    void applyRights(bool readOnly);
    void openDocument(const QString& title, const QString& fileName);

    bool m_saveAtExit = false;
    std::unique_ptr<ArchiveService> m_ownArchives;
    bool m_ownSettings = false;
};

// The program's one main window, set by whoever creates it.
extern TForm3* Form3;
