// testsupport::FolderSnapshot: the files of a folder with their bytes, to compare before and after
#pragma once
// Files directly in the folder (not its subfolders), by name. Without engine files the
// transactions' lock file and journal are left out: they come and go with any write.
#include "common/test_support.h"
#include "platform/dbf/transaction.h"

#include <QDir>
#include <QMap>

namespace testsupport {

using FolderSnapshot = QMap<QString, QByteArray>;

inline FolderSnapshot snapshotFolder(const QString& folder, bool withEngineFiles = true)
{
    FolderSnapshot files;
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!withEngineFiles && dbf::isEngineFile(fi.fileName())) continue;
        files.insert(fi.fileName(), readFile(fi.filePath()));
    }
    return files;
}

// The names whose bytes differ, or that only one side has; empty when the two are the same.
inline QStringList snapshotDifferences(const FolderSnapshot& a, const FolderSnapshot& b)
{
    QStringList names;
    for (auto it = a.begin(); it != a.end(); ++it)
        if (!b.contains(it.key()) || b.value(it.key()) != it.value()) names << it.key();
    for (auto it = b.begin(); it != b.end(); ++it)
        if (!a.contains(it.key())) names << it.key();
    return names;
}

} // namespace testsupport
