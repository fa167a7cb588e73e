#pragma once
// Brings the tables of a data folder written by an older build to this build's layout.
//
// The stored build (INDEX/Versiune of the folder's "HOLVIK.set") is read under the folder's
// writers' lock, which the whole run keeps, so two programs on one folder convert it once. The
// table tests are made once, before any step; when a step is due, a backup archive is written
// first, then every step runs inside one data-folder transaction: any failure rolls every table
// back. The build, the identifier counter of the moved leases and the templates are written
// only after the commit. GUI-free: the caller gives the archive, the progress display and the
// template writing as hooks.
#include <QString>
#include <QStringList>

#include <functional>

namespace dbupgrade {

inline constexpr int kBuild = 198;

struct Options {
    QString dataDir;
    // Where the copies of the rows a step does not carry over go ("Cap11old.dbf" and the like).
    QString keepDir;
    QStringList years = {"2015", "2016", "2017", "2018", "2019"};
    // Writes a backup archive of the data folder and returns its path; an empty path or an
    // exception stops the run before anything changed (why says the reason).
    std::function<QString(QString* why)> backup;
    // Progress of a long step; an empty text puts the caller's display back.
    std::function<void(const QString& text, int position, int maximum)> progress;
    // Writes the templates missing from the data folder (after old ones were deleted).
    std::function<void()> extractTemplates;
    // How long to wait for another writer of the folder (the other may be upgrading it).
    int lockTimeoutMs = 10 * 60 * 1000;
    // Tests: thrown from inside the step of that number, after it began.
    int failAtStep = 0;
};

struct Result {
    enum Outcome { UpToDate, Stored, Upgraded, Refused, Failed };
    Outcome outcome = UpToDate;
    int storedBuild = 1;     // as read before the run
    QList<int> steps;        // the steps that ran, in order
    QString archive;         // the backup written before the steps
    QString message;         // Romanian text for the operator (Refused, Failed)
    QStringList notes;       // things the operator should know after a good run
};

// Runs the upgrade on options.dataDir. Never throws for table or settings errors: they come
// back as Failed with every table as it was.
Result run(const Options& options);

} // namespace dbupgrade
