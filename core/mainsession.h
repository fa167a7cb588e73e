// MainSession: what the main window offers the commands it runs
#pragma once
// The commands of the main window's menus live in the subsystems; each is a hook that the
// program's entry sets and the main window calls with itself as the session: the shared roles,
// the working year, the window the command's dialogs belong to. Core names no window: the
// main window implements this, and the subsystems never include it.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class RegisterReplace;
class TForm1Log;
class TForm1Routines;

class MainSession {
public:
    static constexpr int FirstYear = 2015;
    static constexpr int LastYear = 2019;

    virtual ~MainSession() = default;

    // The working year ("2015" ... "2019") and every year the operator can choose.
    virtual QString WorkingYear() const = 0;
    virtual QStringList Years() const = 0;
    // The shared routines and the action log with its settings.
    virtual TForm1Routines& routines() const = 0;
    virtual TForm1Log& log() const = 0;
    // False when the session has no action log (a bare window in a test).
    virtual bool HasLog() const = 0;
    // The window the commands' dialogs are made in and looked for among its children; W is the
    // GUI's window class.
    virtual QObject& Owner() = 0;
    template <class W> W* OwnerAs() { return qobject_cast<W*>(&Owner()); }
    // The whole-register replacement of an import run from here (core/registerreplace.h).
    virtual std::unique_ptr<RegisterReplace> Replacing() = 0;
    // The county of the town hall and the certificates' folder as the settings show them.
    virtual QString TownCounty() = 0;
    virtual QString CertificatesFolder() = 0;
    // The stored settings changed behind the settings window: it shows them again.
    virtual void SettingsChanged() = 0;

    // Opens the household window (with no household named); set by the program's entry,
    // which links the register. Without it "Evidenta" stops after the checks.
    static std::function<void(MainSession&)> OpenHousehold;
    // Opens the parcel search; set by the program's entry once that window exists. Without
    // it "Parcele" is disabled ("In curand") in work with full rights.
    static std::function<void(MainSession&)> OpenParcels;
    // The backup dialog (maintenance/), wired by the program's entry: true when the data were
    // replaced and the program must end.
    static std::function<bool(MainSession&)> OpenBackupDialog;
    // The remote copy window given an archive to upload (maintenance/), wired with the backup
    // dialog; without it the exit's backup is not offered to the server.
    static std::function<void(MainSession&, const QString&)> SendBackup;
    // The merge of a backup into the current data (maintenance/), wired by the program's entry:
    // true when a backup was merged.
    static std::function<bool(MainSession&)> MergeBackup;
    // "Totaluri pe capitole"; wired by the program's entry.
    static std::function<void(MainSession&)> OpenTotals;
    // "Tabele centralizatoare - Anexa 2" (reports/); the entry stays "In curand" without it.
    static std::function<void(MainSession&)> OpenAnnex2;
    // "Contracte de Arenda" (reports/): the D.A.J. layouts, the statistics, the double-lease check.
    static std::function<void(MainSession&)> RunLeaseDajValcea;
    static std::function<void(MainSession&)> RunLeaseDajBacau;
    static std::function<void(MainSession&)> RunLeaseStatistics;
    static std::function<void(MainSession&)> CheckDoubleLease;
    // "Tabel detinatori de pasuni si fanete", "PAID - Lista Constructiilor cu destinatia locuinta"
    // and "Raport Statistic eSOP - Cladiri anexe" (reports/).
    static std::function<void(MainSession&)> RunPastureHolders;
    static std::function<void(MainSession&)> RunPaidList;
    static std::function<void(MainSession&)> RunEsopStatistics;
    // "Borderou Acte de proprietate - Total" (reports/).
    static std::function<void(MainSession&)> RunDeedsTotal;
    // The year copy (maintenance/), wired by the program's entry: the dialog (true when accepted,
    // with the chosen years) and the copy with the dialog's choices.
    static std::function<bool(MainSession&, QString& source, QString& target)> OpenYearCopy;
    static std::function<void(MainSession&)> RunYearCopy;
    // The copies within the working year behind "Manevre diverse" (maintenance/); engine errors
    // reach the caller.
    static std::function<void(MainSession&)> CopyVineToBearing;
    static std::function<void(MainSession&)> CopyForestRows;
    static std::function<void(MainSession&)> CopyCap7SemIToSemII;
    // "La Cap.11 - stabileste zonele pe localitati": the building zones window (maintenance/).
    static std::function<void(MainSession&)> OpenZones;
    // The population list's dialog (reports/), wired by the program's entry; without it the
    // entry "Evidenta populatiei" stays disabled.
    static std::function<void(MainSession&)> OpenPopulationList;
    // The other lists of "Liste Persoane" and those of "Nomenclator stradal" (reports/), wired
    // by the program's entry; an entry without its hook stays disabled.
    static std::function<void(MainSession&)> OpenPersonsByAge;
    static std::function<void(MainSession&)> RunFamilySize;
    static std::function<void(MainSession&)> RunHouseholdComposition;
    static std::function<void(MainSession&)> RunStreetsByHousehold;
    static std::function<void(MainSession&)> RunStreetsByStreet;
    static std::function<void(MainSession&)> RunStreetsOddEven;
    // The census lists "L1 ... L4" and "LN" and the accounting reports "Terenuri", "Constructii",
    // "Cumulat" (reports/); an entry without its hook stays disabled.
    static std::function<void(MainSession&)> RunCensusL1ToL4;
    static std::function<void(MainSession&)> RunCensusLN;
    static std::function<void(MainSession&)> RunAccountsLand;
    static std::function<void(MainSession&)> RunAccountsBuildings;
    static std::function<void(MainSession&)> RunAccountsCumulated;
    // The register book dialog ("Listeaza Registrul Agricol"); the entry stays "In curand" without it.
    static std::function<void(MainSession&)> OpenRegisterBook;
    // The national-register export ("Export Date"); the entry stays "In curand" without it.
    static std::function<void(MainSession&)> OpenNationalExport;
    // "Liste dupa bunuri in proprietate" and "Repertoar Pozitii" (reports/); wired by the program's entry.
    static std::function<void(MainSession&)> OpenConditionLists;
    static std::function<void(MainSession&)> OpenPositionIndex;
    // "Verificare integritate date" (maintenance/), also in read-only work; "In curand" without it.
    static std::function<void(MainSession&)> OpenVerification;
    // "Condica de sugestii": the suggestion form (maintenance).
    static std::function<void(MainSession&)> OpenSuggestions;
    // "Istoricul modificarii datelor": the action-log viewer (maintenance/).
    static std::function<void(MainSession&)> OpenLogView;
    // "R.A.N. - Export date in R.A.N." > "Interpretare erori": the validation report reader (reports/).
    static std::function<void(MainSession&)> InterpretRanErrors;
    // What the hidden buttons Button2 ... Button9 run, in that order: the county council export
    // and the sheet imports (reports/); a button without its hook does nothing.
    static std::function<void(MainSession&)> ExportCountyXml;
    static std::function<void(MainSession&)> ImportMembersParcelsSheet;
    static std::function<void(MainSession&)> ImportRegisterSheet;
    static std::function<void(MainSession&)> ImportXlsFolder;
    static std::function<void(MainSession&)> ImportChapter1Sheet;
    static std::function<void(MainSession&)> ImportIdentificationCsv;
    static std::function<void(MainSession&)> ImportTaxRollSheet;
    static std::function<void(MainSession&)> ImportChapterSheets;
};
