// testsupport: small helpers shared by the test executables (folders, processes, modal windows, outside readers).
#pragma once
#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

class QProcess;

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

// Where the program registers its file types in a test: a fresh folder, or on Windows a fresh
// key of the user's registry. Removed by the destructor.
class FileTypeRoot {
public:
    FileTypeRoot();
    ~FileTypeRoot();
    FileTypeRoot(const FileTypeRoot&) = delete;
    FileTypeRoot& operator=(const FileTypeRoot&) = delete;
    QString path() const { return m_path; }
    bool isEmpty() const;   // nothing registered there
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
// after 60 s without running it.
void whenShown(QWidget* widget, std::function<void()> action);

// Runs action on the first widget for which matches is true once it is up as the active modal
// window; gives up after 60 s without running it. whenShown is this for one known widget.
void whenActiveModal(std::function<bool(QWidget*)> matches, std::function<void(QWidget*)> action);

// Does act on the dialog once it is up, then closes it (as Esc would) if still open.
template <typename W>
void whenShown(W* w, std::function<void(W&)> act)
{
    whenShown(w, std::function<void()>([w, act] {
                  act(*w);
                  if (w->isVisible())
                      w->reject();
              }));
}

// Does act on the active modal window of type W once there is one, then closes it if still open.
template <typename W>
void onModal(std::function<void(W&)> act)
{
    whenActiveModal([](QWidget* w) { return qobject_cast<W*>(w) != nullptr; },
                    [act](QWidget* w) {
                        auto* d = static_cast<W*>(w);
                        act(*d);
                        if (d->isVisible())
                            d->reject();
                    });
}

// Runs an Execute-like call `run` while act drives the dialog once it is up; a dialog still
// open after act is closed with Esc's result. Returns what run returned.
template <typename R>
R whileOpen(QDialog* dialog, std::function<void()> act, std::function<R()> run)
{
    whenShown(dialog, std::function<void()>([dialog, act] {
                  act();
                  if (dialog->isVisible())
                      dialog->reject();
              }));
    return run();
}

// Starts the child test `test` of this test program with `variable` set to `value`, and waits
// until it prints `word` (what it holds is then held); what it printed, for the failure message.
QByteArray startChildUntil(QProcess& child, const QString& test, const QString& variable, const QString& value,
                           const QByteArray& word);

// In a child process a test started: returns once that test closes the child's input
// (QProcess::closeWriteChannel), i.e. once it has looked at what the child holds, or has ended.
void waitForParent();

// Runs the event loop until condition holds and returns true. After capMs without it, fails
// the test naming what was awaited and returns false. The cap is only there so that a fault
// ends the test: a busy machine is slow, not wrong.
bool waitFor(const std::function<bool()>& condition, const char* what, int capMs = 60000);

// An outside reader's program (soffice, xmllint ...) from PATH; "" when missing. Callers fail
// the test naming it (requireReader): these checks must run, never be skipped.
QString findReader(const QString& name);
#define REQUIRE_READER(var, name)                                                                  \
    const QString var = testsupport::findReader(name);                                              \
    ASSERT_FALSE(var.isEmpty()) << "outside reader missing: " << (name) << " (tools/setup.sh installs it)"

// Converts a file with LibreOffice headless into outDir ("csv", "txt:Text" ...); a private
// profile per call lets tests run side by side. Returns soffice's exit code.
int libreOfficeConvert(const QString& soffice, const QString& file, const QString& format,
                       const QString& outDir, QByteArray* err = nullptr);

// How workbooks print: LibreOffice makes their PDFs (into outDir; one run per workbook under
// PRINT_CHECK_TIMES, which prints each one's pages and seconds), then
// tests/common/check_print.py reads each workbook and its PDF (columns on one page width, no
// "###", no cut caption). Returns 0 when all print well; report gets the faults found.
int checkPrinted(const QString& soffice, const QStringList& workbooks, const QString& outDir,
                 QByteArray* report = nullptr);

// How a text document prints: LibreOffice makes its PDF (into outDir), then
// tests/common/check_document.py reads it: no type under 7 pt, every value written found whole,
// each "header|row text" header on every later page its table goes on to. 0 when it prints
// well; report gets the faults found.
int checkDocument(const QString& soffice, const QString& document, const QStringList& values,
                  const QStringList& headers, const QString& outDir, QByteArray* report = nullptr);

// Folder for artefacts kept for review (screenshots); TEST_OUTPUT_DIR when set.
QString outputDir();

// Grabs the shown window w, saves the picture as outputDir()/name for review, and checks what
// any such picture must show: w drawn whole at its size, not one flat colour, and every visible
// control (outside scrolled areas) whole inside its parent and inside w, so none is cut off.
// Returns the picture for checks of its own.
QImage checkShot(QWidget* w, const QString& name);

} // namespace testsupport
