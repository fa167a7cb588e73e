#pragma once
// Small helpers shared by the test executables.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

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

// Runs action once widget is up as the active modal window (a window's Execute may let
// messages run before it shows itself, so a plain zero timer could fire too early). Gives up
// after 10 s without running it.
void whenShown(QWidget* widget, std::function<void()> action);

// Folder for artefacts kept for review (screenshots); TEST_OUTPUT_DIR when set.
QString outputDir();

} // namespace testsupport
