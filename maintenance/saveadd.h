// TSaveAdd: brings the households of a backup archive into the current data folder.
#pragma once
// Never shown: it holds the archive chooser and runs the two steps the main window's entry
// "Adaugare date dintr-o salvare" calls. Execute unpacks, checks and upgrades the backup;
// MergeBackup adds its households above the identifiers in use, asking about households that
// stand at the same place in both. Every change to the data folder happens in one data-folder
// transaction: a failed statement leaves every table as it was.
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

class QFileDialog;
class TForm1Log;
class TForm1Routines;

class TSaveAdd : public QWidget {
    Q_OBJECT
public:
    TSaveAdd(TForm1Routines& routines, TForm1Log& log, QWidget* parent = nullptr);
    ~TSaveAdd() override;

    // True when the chosen backup is unpacked into TempFolder, whole and at this build's layout.
    bool Execute();
    // Merges TempFolder into the data folder; true when the merge was committed. Always
    // removes TempFolder and the work tables before it returns.
    bool MergeBackup();

    QString ArchivePath;
    QString TempFolder;
    QFileDialog* Open1 = nullptr;

    // Tests make the copy of a table fail through this (called before each table is copied).
    static std::function<void(const QString& table)> BeforeCopyTable;

private:
    struct Failure;
    void run(const QString& table, const QString& text, const QVariantList& params = {});
    QVariant value(const QString& table, const QString& text, const QVariantList& params = {});
    void mergeTables(bool replace, qint64 households);
    void cleanUp();

    TForm1Routines& m_routines;
    TForm1Log& m_log;
};

// Gives the main window its merge of a backup.
void ConnectSaveAdd();
