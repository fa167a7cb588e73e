/*
 * Gives the test executables temporary places that clean up after themselves, a blocking process
 * runner, timers that act on a modal window from inside its own event loop, and checks made by
 * outside programs. The LibreOffice and Python checks all go through run. A modal helper must be
 * armed before the call that shows the window, since its timer fires only while an event loop
 * runs. startChildUntil and waitForParent are the two ends of one handshake: the child prints a
 * word, then holds until its input closes. On Windows, asking for a Linux reader throws instead of
 * returning.
 */
#include "common/test_support.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir()
{
    // The random name keeps tests that run side by side apart. Id128 writes the UUID as 32 hex
    // digits without braces or hyphens.
    m_path = QDir::tempPath() + "/regtest-" + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(m_path);
}

TempDir::~TempDir()
{
    QDir(m_path).removeRecursively();
}

// Only joins the path: nothing is created, and a subfolder in name must be made by the caller.
QString TempDir::file(const QString& name) const
{
    return m_path + "/" + name;
}

#ifdef Q_OS_WIN
namespace {
const QString kTestKeys = QStringLiteral("HKEY_CURRENT_USER\\Software");
}

// Picks a name but creates no key: the key appears once something is written under it.
FileTypeRoot::FileTypeRoot()
    : m_path(kTestKeys + QStringLiteral("\\regtest-") + QUuid::createUuid().toString(QUuid::Id128))
{
}

FileTypeRoot::~FileTypeRoot()
{
    // remove takes a key relative to the root it was opened on, so the root and its backslash are
    // cut off, leaving "regtest-...". The offset must stay exact: an empty key would remove
    // everything under the root.
    QSettings(kTestKeys, QSettings::NativeFormat).remove(m_path.mid(kTestKeys.size() + 1));
}

bool FileTypeRoot::isEmpty() const
{
    // allKeys looks through the subkeys too, but lists values: a subkey that holds none does not
    // count.
    return QSettings(m_path, QSettings::NativeFormat).allKeys().isEmpty();
}
#else
FileTypeRoot::FileTypeRoot()
    : m_path(QDir::tempPath() + "/regtest-" + QUuid::createUuid().toString(QUuid::Id128))
{
}

FileTypeRoot::~FileTypeRoot()
{
    QDir(m_path).removeRecursively();
}

bool FileTypeRoot::isEmpty() const
{
    // True also while the folder does not exist, which is the state the constructor leaves.
    return QDir(m_path).isEmpty();
}
#endif

// A missing file and an empty one both give an empty array; a test that must tell them apart has
// to check that the file exists.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

#ifdef Q_OS_WIN
namespace {
// Under Wine a Windows process cannot run the Linux readers (it starts them, but neither waits
// for them nor gets their exit code): the test stops there with this mark, and
// tools/windows/test.sh lists it apart with the reason. Thrown, so that the test does not go on
// to read what the reader did not write.
[[noreturn]] QString noOutsideReader(const QString& name)
{
    // The return type lets callers on Windows write this as their return value, though nothing is
    // returned. GoogleTest turns the exception into a failure of the running test.
    throw std::runtime_error("[outside reader] " + name.toStdString()
                             + ": a Linux program, which a Windows process under Wine cannot run");
}
} // namespace
#endif

QString debianPython()
{
#ifdef Q_OS_WIN
    return noOutsideReader(QStringLiteral("python3"));
#else
    return QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3")
                                             : QStringLiteral("python3");
#endif
}

// Blocks without running the event loop, so timers of this thread stand still meanwhile. Negative
// results are its own: -1 not started within 10 s, -2 killed at the timeout, -3 crashed. With -1
// and -2, out and err are left as they were.
int run(const QString& program, const QStringList& args, QByteArray* out, QByteArray* err,
        int timeoutMs)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return -1;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // Waits for the killed process to be gone before p is destroyed.
        p.waitForFinished();
        return -2;
    }
    if (out)
        *out = p.readAllStandardOutput();
    if (err)
        *err = p.readAllStandardError();
    // After a crash exitCode means nothing, so it is not passed on.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
}

// Returns at once; a timer then looks every 5 ms. The timer and clock live on the heap because
// they outlast this call, and the last tick frees both.
void whenActiveModal(std::function<bool(QWidget*)> matches, std::function<void(QWidget*)> action)
{
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget* widget = QApplication::activeModalWidget();
        const bool modal = widget && widget->isVisible() && matches(widget);
        // Focus lands only in the active window: wait for it too, but not for ever.
        const bool up = modal && (widget->isActiveWindow() || clock->elapsed() >= 5000);
        // Keeps polling until the window is up or 60 s have passed. Giving up reports nothing, so
        // a caller who needs the action must check that it ran.
        if (!up && clock->elapsed() < 60000)
            return;
        // Stopped before the action, which may open a window with an event loop of its own: a
        // timer still running would start the action again there. The timer is deleted later
        // because this is its own signal; clock must not be used below.
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (!up)
            return;
        // An exception must not cross the event loop (on Windows it ends the program): the test
        // fails with it, and the window closes so that the test goes on to its end.
        try {
            action(widget);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            // reject ends a dialog's exec, so the blocked call in the test returns.
            if (auto* dialog = qobject_cast<QDialog*>(widget))
                dialog->reject();
            else
                widget->close();
        }
    });
    timer->start();
}

void whenShown(QWidget* widget, std::function<void()> action)
{
    // Only compares addresses, so it can be armed while the widget is still hidden.
    whenActiveModal([widget](QWidget* w) { return w == widget; }, [action](QWidget*) { action(); });
}

QByteArray startChildUntil(QProcess& child, const QString& test, const QString& variable, const QString& value,
                           const QByteArray& word)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(variable, value);
    child.setProcessEnvironment(env);
    // The child is this same executable, narrowed to one test; the variable in its environment is
    // what can tell that test it runs as the child.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test});
    QByteArray said;
    // Line ends as written on Linux: a Windows child's standard output is text, with CR LF.
    while (!said.contains(word) && child.waitForReadyRead(60000))
        said += child.readAllStandardOutput().replace("\r\n", "\n");
    // The loop also ends when the child exits or stays silent for 60 s, so the caller must check
    // that word is in the result. The child may still be running.
    return said;
}

void waitForParent()
{
    // What arrives is thrown away; only the end of input counts.
    while (std::fgetc(stdin) != EOF) {
    }
}

// The failure added here does not stop the test: a caller that cannot go on must return on false.
// Events are handled while waiting, so armed modal helpers still fire.
bool waitFor(const std::function<bool()>& condition, const char* what, int capMs)
{
    if (QTest::qWaitFor(condition, capMs))
        return true;
    ADD_FAILURE() << "waited " << capMs / 1000 << " s for " << what;
    return false;
}

QString findReader(const QString& name)
{
#ifdef Q_OS_WIN
    return noOutsideReader(name);
#else
    return QStandardPaths::findExecutable(name);
#endif
}

int libreOfficeConvert(const QString& soffice, const QString& file, const QString& format,
                       const QString& outDir, QByteArray* err)
{
    const QString profile = QDir(outDir).filePath(QStringLiteral("lo-profile-") +
                                                  QUuid::createUuid().toString(QUuid::WithoutBraces));
    const int code = run(soffice,
                         {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                          QStringLiteral("-env:UserInstallation=file://") + profile,
                          QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"), outDir, file},
                         nullptr, err, 180000);
    QDir(profile).removeRecursively();
    return code;
}

// Workbooks in one call need different base names, because a.xls and a.xlsx would share a.pdf. The
// first failed conversion ends the check, and report then holds LibreOffice's errors instead of
// the script's findings.
int checkPrinted(const QString& soffice, const QStringList& workbooks, const QString& outDir, QByteArray* report)
{
    // A test's books go to LibreOffice in one run (one start-up), capped by their number; the
    // tool run (PRINT_CHECK_TIMES) gives each book a run and a cap of its own, PRINT_CHECK_SECONDS,
    // and reports its pages and seconds: a big register's books together outlast any one cap.
    const QString profile = QDir(outDir).filePath(QStringLiteral("lo-profile-") +
                                                  QUuid::createUuid().toString(QUuid::WithoutBraces));
    const bool each = qEnvironmentVariableIsSet("PRINT_CHECK_TIMES");
    // Unset, zero, negative or unreadable values all give 300 s.
    const int capSeconds = qEnvironmentVariableIntValue("PRINT_CHECK_SECONDS") > 0
                               ? qEnvironmentVariableIntValue("PRINT_CHECK_SECONDS")
                               : 300;
    const QList<QStringList> runs = [&] {
        QList<QStringList> r;
        if (!each)
            r << workbooks;
        else
            for (const QString& w : workbooks)
                r << QStringList{w};
        return r;
    }();
    for (const QStringList& books : runs) {
        QByteArray err;
        QElapsedTimer clock;
        clock.start();
        // Under coreutils' timeout: at the cap it ends LibreOffice's whole process group, where
        // killing the launcher alone would leave the office process converting on.
        const qint64 cap = qint64(capSeconds) * books.size();
        // The inner timeout must act first. Three books at 300 s give a cap of 900 s, a forced
        // kill 30 s later and 960 s for run. The milliseconds are worked out in 64 bits, then held
        // to what an int can take.
        const int code = run(QStringLiteral("timeout"),
                             QStringList{QStringLiteral("-k"), QStringLiteral("30"), QString::number(cap), soffice,
                                         QStringLiteral("--headless"), QStringLiteral("--norestore"),
                                         QStringLiteral("-env:UserInstallation=file://") + profile,
                                         QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"),
                                         outDir} + books,
                             nullptr, &err, int(std::min<qint64>((cap + 60) * 1000, INT_MAX)));
        const auto pdf = [&outDir](const QString& w) {
            return QDir(outDir).filePath(QFileInfo(w).completeBaseName() + QStringLiteral(".pdf"));
        };
        if (each) {
            QByteArray info;
            run(QStringLiteral("pdfinfo"), {pdf(books[0])}, &info, nullptr);
            // "Pages:" is six characters long, so "Pages:   12" gives "12". Without pdfinfo the
            // output is empty and "?" is printed.
            const qsizetype at = info.indexOf("Pages:");
            const QByteArray pages = at < 0 ? QByteArray("?") : info.mid(at + 6).split('\n').value(0).trimmed();
            std::printf("%s: %s pages, %.0f s\n", qPrintable(QFileInfo(books[0]).fileName()), pages.constData(),
                        double(clock.elapsed()) / 1000);
            // Shows each book's line at once, even when the output goes to a pipe.
            std::fflush(stdout);
        }
        // Exit code 0 is not taken as proof: every book must have its PDF, and a missing one turns
        // 0 into 1 below.
        const auto missing = std::find_if(books.begin(), books.end(),
                                          [&pdf](const QString& w) { return !QFileInfo::exists(pdf(w)); });
        if (code != 0 || missing != books.end()) {
            QDir(profile).removeRecursively();
            if (report)
                *report = "soffice (" + (missing != books.end() ? QFileInfo(*missing).fileName().toUtf8() : QByteArray()) +
                          ", " + QByteArray::number(clock.elapsed() / 1000) + " s): " + err;
            return code != 0 ? code : 1;
        }
    }
    QDir(profile).removeRecursively();
    QByteArray err;
    // The script gets its arguments in pairs, each workbook followed by its PDF.
    QStringList args{QStringLiteral(TEST_SOURCE_DIR "/common/check_print.py")};
    for (const QString& w : workbooks)
        args << w << QDir(outDir).filePath(QFileInfo(w).completeBaseName() + QStringLiteral(".pdf"));
    QByteArray out;
    // Reading a PDF of thousands of pages takes as long as a big conversion may.
    const int checked = run(debianPython(), args, &out, &err, std::max(600, capSeconds) * 1000);
    if (report)
        *report = out + err;
    return checked;
}

int checkDocument(const QString& soffice, const QString& document, const QStringList& values,
                  const QStringList& headers, const QString& outDir, QByteArray* report)
{
    QByteArray err;
    const int code = libreOfficeConvert(soffice, document, QStringLiteral("pdf"), outDir, &err);
    if (code != 0) {
        if (report)
            *report = "soffice: " + err;
        return code;
    }
    // The values go through a file, one to a line, so a value must not contain a line break; the
    // headers go as arguments.
    const QString list = QDir(outDir).filePath(QFileInfo(document).completeBaseName() + QStringLiteral(".values"));
    writeFile(list, values.join(QLatin1Char('\n')).toUtf8());
    QStringList args{QStringLiteral(TEST_SOURCE_DIR "/common/check_document.py"),
                     QDir(outDir).filePath(QFileInfo(document).completeBaseName() + QStringLiteral(".pdf")), list};
    QByteArray out;
    const int checked = run(debianPython(), args + headers, &out, &err, 600000);
    if (report)
        *report = out + err;
    return checked;
}

// Uses EXPECT checks throughout, so one call reports every fault it finds and still saves the
// picture.
QImage checkShot(QWidget* w, const QString& name)
{
    EXPECT_TRUE(w->isVisible()) << name.toStdString();
    const QImage shot = w->grab().toImage();
    // The picture is in device pixels: at a ratio of 2, a 400 wide window gives 800.
    EXPECT_EQ(shot.size() / shot.devicePixelRatio(), w->size()) << name.toStdString();
    // Compares every third pixel each way with the corner one. A null picture skips the loop,
    // stays flat and fails.
    bool flat = true;
    const QRgb first = shot.isNull() ? 0 : shot.pixel(0, 0);
    for (int y = 0; flat && y < shot.height(); y += 3)
        for (int x = 0; flat && x < shot.width(); x += 3)
            flat = shot.pixel(x, y) == first;
    EXPECT_FALSE(flat) << name.toStdString() << ": one flat colour";
    const QRect whole = w->rect();
    for (QWidget* c : w->findChildren<QWidget*>()) {
        // Controls on a hidden page are passed over, and so are child windows, which have their
        // own place on the screen.
        if (!c->isVisibleTo(w) || c->isWindow())
            continue;
        // Content of a scroll area may rightly reach past its view. The climb starts at the
        // parent, so the area itself is still checked.
        bool scrolled = false;
        for (QWidget* p = c->parentWidget(); p && p != w && !scrolled; p = p->parentWidget())
            scrolled = qobject_cast<QAbstractScrollArea*>(p) != nullptr;
        if (scrolled)
            continue;
        const QString control = c->objectName().isEmpty() ? QString::fromLatin1(c->metaObject()->className()) : c->objectName();
        // geometry is in the parent's coordinates: a control at x 90, 20 wide, in a parent 100
        // wide is cut.
        EXPECT_TRUE(c->parentWidget()->rect().contains(c->geometry()))
            << name.toStdString() << ": " << control.toStdString() << " cut by its parent";
        EXPECT_TRUE(whole.contains(QRect(c->mapTo(w, QPoint(0, 0)), c->size())))
            << name.toStdString() << ": " << control.toStdString() << " outside the window";
    }
    // The picture's format follows from the suffix of name.
    EXPECT_TRUE(shot.save(outputDir() + QLatin1Char('/') + name)) << name.toStdString();
    return shot;
}

// Never removed, and the default folder is shared by all runs: a picture of the same name replaces
// the earlier one.
QString outputDir()
{
    QString dir = qEnvironmentVariable("TEST_OUTPUT_DIR");
    if (dir.isEmpty())
        dir = QDir::tempPath() + "/regtest-output";
    QDir().mkpath(dir);
    return dir;
}

} // namespace testsupport
