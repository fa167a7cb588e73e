// TForm1Routines: the small routines every window uses
#pragma once
// The small routines every window uses: temporary files and folders, resources written to
// disk, file moving and tree deletion, balloons at a control, text cleaning before SQL,
// lists filled from a SELECT DISTINCT, area, weight and number texts, and input checks.
// Routines that need no state are static; every window reaches them through Form1.
#include "core/sessionstate.h"

#include <QSet>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QIODevice;
class QObject;

namespace sql { class Query; }

class TForm1Routines : public virtual TForm1Base {
public:
    TForm1Routines();
    ~TForm1Routines() override;

    // Cleared only while a batch of register pages prints: UniqueTempFile then keeps the
    // existing files and takes the first free name.
    bool DeleteStaleTemp = true;

    // --- folders and files ---
    bool BrowseFolder(QString& Folder);
    QString UniqueTempFile(const QString& Prefix, const QString& Ext);
    QString NewTempFolder(const QString& Prefix);
    void ClearTempFiles();
    void ClearOldTempFolders();
    // Why (when given) says, in the clerk's words, what failed: the disk full, no right to write ...
    static bool MoveFile(const QString& Source, const QString& Dest, QString* Why = nullptr);
    static bool DeleteTree(const QString& Path, bool AllowUndo);
    static void DetachIndex(const QString& FileName);
    // A work table goes through the engine, which lets go of the file first: Windows keeps
    // the name of a file still open.
    static void DropWorkTable(const QString& FileName);
    // True when an office program holds the file open: its lock file ".~lock.NAME#" stands
    // beside it.
    static bool FileInUse(const QString& FileName);

    // The write step of MoveFile: writes len bytes and returns how many were written (-1 on
    // error). Replaced by tests to simulate a full disk; empty means the plain device write.
    using WriteStep = std::function<qint64(QIODevice&, const char*, qint64)>;
    static WriteStep MoveFileWrite;

    // --- resources carried in the program ---
    // Resource ResType / ResName is the Qt resource ":/ResType/ResName", both names matched
    // without regard to case. False when it does not exist or the file cannot be written.
    static bool SaveResource(const QString& ResType, const QString& ResName, const QString& FileName);
    static bool ResourceExists(const QString& ResType, const QString& ResName);
    // The resource's bytes; empty when it does not exist or cannot be read.
    static QByteArray ResourceBytes(const QString& ResType, const QString& ResName);
    void ExtractTemplates();
    void RegisterFileType(const QString& Ext, const QString& ExePath);
    // Where RegisterFileType writes (the user's data folder when empty); tests set it.
    QString FileTypeRoot;

    // --- shell ---
    // Shows or prints a document the program made. One made in the temporary folder, which is
    // emptied at exit, is first moved into the report folder beside the reports (KeepDocument)
    // when it is shown, or when it could not be printed and the clerk is sent to its folder.
    void ShellOpen(const QString& FileName, bool Print);
    // While set (a batch of prints), a file that could not be printed is added here instead of
    // getting its own message; the batch tells them all at once (OpenMadeFileFailed).
    QStringList* Unprinted = nullptr;
    // The document moved out of the temporary folder into the report folder under a free
    // report name ("Rap<n>" with its own extension); any other file, or one that cannot be
    // moved, stays where it is. The path the document has afterwards.
    QString KeepDocument(const QString& FileName);
    // The first "Rap<n>" + Suffix (n from 0) in Folder that no file has, no office program's
    // lock file names and this run has not handed out before: an earlier report is never
    // overwritten.
    static QString FreeReportName(const QString& Folder, const QString& Suffix);
    // Opens or prints a file the program made with the desktop's program for it; when the
    // desktop has none, the operator is told where the file is. False in that case.
    static bool OpenMadeFile(const QString& FileName, bool Print, const QString& WorkDir);
    // The message of a file that could not be shown or printed, naming its folder.
    static void OpenMadeFileFailed(const QString& FileName, bool Print);
    // One message for all the files of a batch that could not be printed; none when empty.
    static void OpenMadeFileFailed(const QStringList& Unprinted);
    static QString ComputerName();
    static QString UserName();

    // --- messages at a control ---
    // (a balloon where there are windows: platform/serviceui)
    void ShowError(const QString& Text, QObject* Control);
    void ShowWarning(const QString& Text, QObject* Control);

    // --- lists ---
    static void ResetQuery(sql::Query& Query);

    // --- texts ---
    static QString CleanText(const QString& Text);
    static QString TitleCase(const QString& Text);
    static QString CapitalizeFirst(const QString& Text);
    static QString ReplaceAll(const QString& Text, const QString& Find, const QString& Replacement);
    static QString AndJoin(const QString& Text);
    static QString ZeroAsEmpty(const QString& Text);
    static QString FormatNonZero(const QString& Blank, const QString& Format, double Value);
    static QString FormatFloat(const QString& Format, double Value);
    static QString AreaText(qint64 M2, const QString& Fallback);
    static QString WeightText(qint64 Grams, const QString& Fallback);
    static QString NumberInWords(int N);
    static QString SexCodeFromCnp(const QString& Cnp);

    // --- checks ---
    static bool CheckPhone(const QString& Text);
    static bool CheckEmail(const QString& Text);
    static bool CheckFiscalCode(QString& Code);

private:
    QSet<QString> m_given;   // temporary names handed out in this run
};
