// RecordingShell: a desktop shell for tests that records the files it is asked to open or print
// (a print is recorded as "print <path>"), so no test starts a real office program; a folder
// chooser records its caption and answers with `folder` ("" as a cancel).
#pragma once
#include "platform/shell/shell.h"

#include <QStringList>

namespace testsupport {

class RecordingShell : public shell::Shell {
public:
    QStringList opened;
    bool open(const QString& path, const QString&) override
    {
        opened << path;
        return true;
    }
    bool print(const QString& path, const QString&) override
    {
        opened << QStringLiteral("print ") + path;
        return true;
    }
    QStringList folderTitles;
    QString folder;
    QString chooseFolder(const QString& title, const QString&) override
    {
        folderTitles << title;
        return folder;
    }
};

} // namespace testsupport
