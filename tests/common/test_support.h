#pragma once
// Small helpers shared by the test executables.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace testsupport {

// A fresh empty folder under the system temp folder, removed by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    QString path() const { return m_path; }
    QString file(const QString& name) const;
private:
    QString m_path;
};

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);

// Debian's own Python (its python3-* modules live there, not in another python3 on PATH).
QString debianPython();

// Runs a program and returns its exit code; stdout and stderr are captured.
int run(const QString& program, const QStringList& args, QByteArray* out = nullptr,
        QByteArray* err = nullptr, int timeoutMs = 120000);

// Folder for artefacts kept for review (screenshots); TEST_OUTPUT_DIR when set.
QString outputDir();

} // namespace testsupport
