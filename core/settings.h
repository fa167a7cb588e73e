// TForm1Settings: the three settings files and the identifier counters
#pragma once
// The three settings files and the identifier counters.
//   "DUV.dII"    in WinDir   section "68" only            this machine
//   "HOLVIK.set" in DataDir  CONST, INDEX, INIT, VENIT, "68"  every machine on the data folder
//   "Local.set"  in ProgDir  CONST                         this installation
// Every routine opens, reads or writes one key and closes the file (core/ini.h), with the
// paths taken from the folders at each call. A write that fails throws IniWriteError.
//
// Numbers are written as the shortest decimal text of the value (up to 15 significant digits,
// "." as separator: 198, 1.0198, 3.5) and read back rounded to four decimals; a missing key or
// a text that is not a number reads as 0.
//
// Identifier counters live under INDEX of "HOLVIK.set". Taking, setting and resynchronising
// a counter holds the data folder's writers' lock, so machines and processes sharing one data
// folder never receive the same identifier. A counter of a table's identifiers taken after
// this run's start raised them (local data) is written in place without a disk sync
// (CountersRaised); one no table holds always waits for the disk.
#include "core/sessionstate.h"

#include <QString>

class TForm1Settings : public virtual TForm1Base {
public:
    // "DUV.dII" [68] Key; "" when missing.
    QString ReadMachineSetting(const QString& Key) const;
    void WriteMachineSetting(const QString& Key, const QString& Value) const;
    // A folder named under "DUV.dII" [68] Key, as the system spells it. Earlier builds stored s
    // and t with the comma below as the cedilla forms: a folder missing under the stored name
    // that exists with those letters in the other form is that folder, and its exact name is
    // stored in place of the old one.
    QString ReadMachineFolder(const QString& Key) const;
    // Whether a remote backup service is set on this machine (its host, or the web server that
    // names it).
    bool RemoteBackupSet() const;

    // The temporary name under which earlier builds wrote "HOLVIK.set" whole where the system
    // has no unnamed temporary files (Windows): left by a write cut short, or by one under way on
    // a machine still running such a build. Not part of the folder's data.
    static bool IsDataSettingsWriteFile(const QString& FileName);
    // "HOLVIK.set" [Section] Key; "" when missing.
    QString ReadSetting(const QString& Section, const QString& Key) const;
    void WriteSetting(const QString& Section, const QString& Key, const QString& Value) const;
    // Rounded to four decimals; 0 when missing or not a number.
    double ReadSettingNumber(const QString& Section, const QString& Key) const;
    void WriteSettingNumber(const QString& Section, const QString& Key, double Value) const;

    // "Local.set" [Section] Key; "" when missing.
    QString ReadLocalSetting(const QString& Section, const QString& Key) const;
    void WriteLocalSetting(const QString& Section, const QString& Key, const QString& Value) const;

    // Takes a counter: returns INDEX/Key (1 when it reads as 0) and stores that + 1.
    qint64 NextId(const QString& Key) const;
    // Takes Count identifiers at once: returns the first and stores the one after the last.
    qint64 NextIds(const QString& Key, qint64 Count) const;
    QString NextIdText(const QString& Key) const;
    // INDEX/Key (1 when it reads as 0); writes nothing.
    qint64 CurrentId(const QString& Key) const;
    QString CurrentIdText(const QString& Key) const;
    void SetId(const QString& Key, qint64 Value) const;
    // A text under INDEX (the keys that are not counters; "1" to put a counter back).
    void WriteIndexText(const QString& Key, const QString& Text) const;

    // Raises each counter to the largest identifier of its table + 1. A counter is never
    // lowered: an identifier may live on outside its table (a certificate file is named by
    // it), so a freed one must not be handed out again. Engine errors (a missing or locked
    // table) propagate as sql::SqlError.
    // With Unsynced (local data, where every start raises them) a counter taken afterwards is
    // written without waiting for the disk.
    void SyncCounters(bool Unsynced = true) const;
    // True once SyncCounters(true) ran on Folder in this process. From then on a counter of a
    // table's identifiers is written without waiting for the disk: a write lost to a power cut
    // leaves the counter behind, and the next start raises it past the identifiers stored
    // again, so none is handed out twice.
    static bool CountersRaised(const QString& Folder);

    // While it lives, the counters of one data folder stay in this process's memory: NextId
    // and CurrentId read each counter from the file once, then give out the same numbers in
    // the same order without a file write each; Write() stores the counters taken. Only for
    // a folder no other process takes counters in: a register built beside the one in use,
    // whose power cut loses that folder whole, counters and all. SetId, WriteIndexText and
    // SyncCounters still write the file, and the counters they set are read from it again.
    class HeldCounters {
    public:
        explicit HeldCounters(const TForm1Settings& Settings);
        ~HeldCounters();   // lets go without writing (the folder is given up)
        HeldCounters(const HeldCounters&) = delete;
        HeldCounters& operator=(const HeldCounters&) = delete;
        // Writes the counters taken into the settings file. Throws IniWriteError.
        void Write();

    private:
        const TForm1Settings& m_settings;
    };

    // Paths of the three files, from the folders as they are now.
    QString MachineSettingsFile() const;
    QString DataSettingsFile() const;
    QString LocalSettingsFile() const;

    // Number <-> settings text, as the files hold them.
    static QString NumberText(double value);
    static double ParseNumber(const QString& text);
};
