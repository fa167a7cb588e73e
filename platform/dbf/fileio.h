#pragma once
// Every change the table engine makes to the files of a data folder (writes, size changes,
// syncs, renames, removals) passes through one place; a test can watch it to rebuild what a
// power cut would leave on disk.
#include <QByteArray>
#include <QString>

class QFile;

namespace dbf::fileio {

class Recorder {
public:
    virtual ~Recorder() = default;
    virtual void wrote(const QString& path, qint64 offset, const QByteArray& bytes) = 0;
    virtual void truncated(const QString& path, qint64 size) = 0;
    // A file's data, or a folder's entries, are on disk.
    virtual void synced(const QString& path) = 0;
    virtual void renamed(const QString& from, const QString& to) = 0;
    virtual void removed(const QString& path) = 0;
    // A second name for the file at from; by default told as a copy of its contents.
    virtual void linked(const QString& from, const QString& to, const QByteArray& contents)
    {
        Q_UNUSED(from);
        truncated(to, 0);
        wrote(to, 0, contents);
    }
};

// Null: nothing is recorded. The recorder must outlive its use.
void setRecorder(Recorder* recorder);

// How much of its table writes (in 4 KiB pages' worth of bytes written, a small cost per run
// of bytes counted in) a transaction keeps in memory before it writes them out early (after
// syncing its journal). Default 16,384 (64 MiB).
void setCachePages(int pages);

// Opens an existing file for reading as the engine opens its tables: its writers may still
// replace (rename over) or remove it meanwhile. A plain QFile forbids that on Windows.
bool openForReading(QFile& file, const QString& path);
// The same, for reading and writing in place.
bool openForUpdate(QFile& file, const QString& path);

} // namespace dbf::fileio
