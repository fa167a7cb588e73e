// Start-up to the main window on a data folder of 10,000 households, and the household window,
// in the program as shipped (its wiring, `WireProgram`, and `RunProgram`).
//   bench_startup_launch [--data DIR] [households] [starts] [pack]
// ("pack": the first start also does the weekly pack of every table)
// With --data the program folder's Data folder is a copy of that register; without it the
// Data folder is generated: the register tables (10 volumes, 10,000 households with 3 members,
// one chapter 2a record and 2 parcels each, 9,000 log lines). In both the weekly pack is
// recorded as done this week (unless "pack"), then this program starts again once per run: the
// child runs the program's entry on that folder and closes the main window as soon as it
// is painted, after the clerk's work below. Reported per start: the time from the command (the
// parent's launch of the process) to the main window painted, the whole process (start to
// exit) and the start-up pass. Then, in the same session, "Start" (no password: its message
// answered) and "Evidenta" clicked: the household window from the click to the window painted,
// the first opening of the session and the opening after it was closed ("Inchide"). The first
// start is "cold" (new machine settings, templates and documents written out, tables first
// opened); the later ones are "warm". The splash waits 1 s on its timer before the pass; the
// pass itself is reported apart. A window counts as painted once the first paint of its
// widgets has been handled (the turn of the event loop after its first paint event).
#include "bench/gen/result.h"
#include "app/programwiring.h"
#include "app/shell/startupwindow.h"
#include "platform/ui/messagewindow.h"
#include "register/householdwindow.h"
#include "app/shell/mainwindow.h"
#include "core/settings.h"
#include "core/tablecreation.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <chrono>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

using Values = std::map<QString, QVariant>;

void appendRow(dbf::Table& t, const Values& values)
{
    std::vector<QVariant> row(t.fields().size());
    for (const auto& [name, value] : values)
        row[size_t(t.fieldIndex(name))] = value;
    t.append(row);
}

std::unique_ptr<dbf::Table> openTable(const QString& data, const char* name)
{
    return dbf::Table::open(data + QLatin1Char('/') + QLatin1String(name), dbf::Table::Write);
}

void generate(const QString& data, int households, bool packDone)
{
    struct Tables : TForm1Tables {};
    Tables tables;
    tables.DataDir = data;
    tables.CreateTables();

    const int perVolume = 1000;
    const int volumes = (households + perVolume - 1) / perVolume;
    {
        auto t = openTable(data, "Volume.dbf");
        for (int v = 1; v <= volumes; ++v)
            appendRow(*t, {{"IDVOL", v}, {"LOCALIT", QStringLiteral("Sat %1").arg((v - 1) % 4 + 1)},
                           {"TIPRA", 1}, {"SIRUTA", QStringLiteral("1234%1").arg(v % 10)},
                           {"VOLUM", v}, {"NRFILE", perVolume}});
    }
    auto ident = openTable(data, "Identificare.dbf");
    auto cap1 = openTable(data, "Cap1.dbf");
    auto cap2a = openTable(data, "Cap2a.dbf");
    auto cap2b = openTable(data, "Cap2b.dbf");
    for (int h = 1; h <= households; ++h) {
        appendRow(*ident, {{"IDID", h}, {"IDVOL", (h - 1) / perVolume + 1}, {"POZ", (h - 1) % perVolume + 1},
                           {"ROL", QString::number(h)}, {"PAG", (h - 1) % perVolume + 1},
                           {"ANULIN", 2015}, {"TIPEXPLOAT", 1},
                           {"NUME1", QStringLiteral("POPESCU ION %1").arg(h)},
                           {"STRADA1", QStringLiteral("Strada Mare")}, {"NR1", QString::number(h % 300)},
                           {"CNP1", QStringLiteral("1%1").arg(h, 12, 10, QLatin1Char('0'))}});
        for (int m = 1; m <= 3; ++m)
            appendRow(*cap1, {{"IDID", h}, {"ANUL", 2019}, {"RAND", m},
                              {"NUME", QStringLiteral("POPESCU")}, {"PRENUME", QStringLiteral("ION %1").arg(m)},
                              {"COD", QString::number(m)}, {"DATAN", QDate(1960 + m * 10, 5, 1)}});
        appendRow(*cap2a, {{"IDID", h}, {"ANUL", 2019}, {"TOT1", 12000 + h % 5000}, {"LOC1", 12000 + h % 5000}});
        for (int p = 1; p <= 2; ++p)
            appendRow(*cap2b, {{"IDID", h}, {"ANUL", 2019}, {"RAND", p}, {"CATEG", p},
                               {"SUPEX", 2500 * p}, {"TARLA", QStringLiteral("T%1").arg(h % 90)}});
    }
    auto log = openTable(data, "Log.dbf");
    for (int i = 1; i <= 9000; ++i)
        appendRow(*log, {{"IDLOG", i}, {"DATAL", QDate(2019, 3, 1)}, {"ORA", QStringLiteral("10:00:00")},
                         {"ACTIUNE", QStringLiteral("Modificare capitol 2a")}, {"UTILIZATOR", QStringLiteral("PC - clerk")}});

    // This week's pack is done: the start measured is the everyday one.
    if (!packDone)
        return;
    const qint64 week = QDate(1899, 12, 30).daysTo(QDate::currentDate()) / 7;
    QFile set(data + QStringLiteral("/HOLVIK.set"));
    set.open(QIODevice::Append);
    set.write(QStringLiteral("[CONST]\r\nLASTPACK=%1\r\n").arg(week).toLatin1());
}

// A copy of a register's folder as the program's Data folder; the weekly pack and the check
// recorded as done this week (today), or the pack as due when it is to be measured.
bool copyRegister(const QString& from, const QString& data, bool packDone)
{
    for (const QFileInfo& fi : QDir(from).entryInfoList(QDir::Files)) {
        if (fi.fileName() == QLatin1String(dbf::kLockFileName) || fi.fileName() == QLatin1String(dbf::kJournalFileName))
            continue;
        if (!QFile::copy(fi.filePath(), data + QLatin1Char('/') + fi.fileName())) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(fi.filePath()));
            return false;
        }
    }
    struct Settings : TForm1Settings {};
    Settings settings;
    settings.DataDir = data;
    const qint64 today = QDate(1899, 12, 30).daysTo(QDate::currentDate());
    settings.WriteSettingNumber(QStringLiteral("CONST"), QStringLiteral("LASTPACK"), double(today / 7 - (packDone ? 0 : 1)));
    settings.WriteSettingNumber(QStringLiteral("CONST"), QStringLiteral("LASTCHECK"), double(today));
    return true;
}

// Nanoseconds of the monotonic clock, the same in every process of the machine.
long long monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Calls painted once, on the turn of the event loop after the first paint of a window the test
// takes: the window's widgets then are painted.
class PaintWatch : public QObject {
public:
    std::function<bool(QWidget*)> takes;
    std::function<void()> painted;
    std::function<void(QObject*)> timer;   // every timer event, before its object sees it
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Timer && timer)
            timer(o);
        if (e->type() == QEvent::Paint && takes && o->isWidgetType() && takes(static_cast<QWidget*>(o)->window())) {
            takes = nullptr;
            QTimer::singleShot(0, this, [this] {
                if (painted)
                    painted();
            });
        }
        return false;
    }
};

// A start: the program's entry on the generated folder; once the main window is painted, the
// household window opened twice, then the main window closed.
int child(QApplication& app, const QString& prog, const QString& machine, const QString& key)
{
    QElapsedTimer sinceEntry;
    sinceEntry.start();
    qint64 mainShownMs = -1;
    qint64 passStartMs = -1;
    long long mainPaintedNs = -1;
    double household[2] = {-1, -1};
    PaintWatch watch;
    app.installEventFilter(&watch);
    QElapsedTimer click;
    int opening = 0;
    // The household window: painted, its time taken, closed with its own button.
    auto openHousehold = [&] {
        click.start();
        watch.takes = [](QWidget* w) { return qobject_cast<TEvidente*>(w) != nullptr; };
        Form3->MBut1->click();   // returns once the window was closed
    };
    watch.painted = [&] {
        if (mainPaintedNs < 0) {
            mainPaintedNs = monotonicNs();
            QTimer::singleShot(0, [&] {
                // "Start": no administrator password, its message answered OK.
                TErori::Instance().BeginScript();
                TErori::Instance().Answer(TErori::mrOk);
                Form3->MButAdm->click();
                for (opening = 0; opening < 2; ++opening)
                    openHousehold();
                TErori::Instance().EndScript();
                // The memory run lets the indexes the start-up builds ahead finish first.
                if (qEnvironmentVariableIsSet("BENCH_WHOLE_START"))
                    sql::Database::instance().waitForPreparedIndexes();
                Form3->done(0);
            });
            return;
        }
        household[opening] = double(click.nsecsElapsed()) / 1e9;
        auto* window = qobject_cast<TEvidente*>(QApplication::activeModalWidget());
        if (window)
            window->CloseBut->click();
    };
    watch.takes = [](QWidget* w) { return qobject_cast<TForm3*>(w) != nullptr; };
    // The pass runs in the splash timer's slot: its start is that timer's event.
    watch.timer = [&](QObject* o) {
        if (passStartMs < 0 && Form1 && o == Form1->Timer1)
            passStartMs = sinceEntry.elapsed();
    };
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, &closer, [&] {
        if (Form3 && Form3->isVisible() && mainShownMs < 0) {
            mainShownMs = sinceEntry.elapsed();
            closer.stop();
        }
    });
    closer.start(2);
    WireProgram();
    TProgramOptions options;
    options.InstanceKey = key;
    options.ProgramFolder = prog;
    options.MachineFolder = machine;
    const int code = RunProgram(app, options);
    // Peak resident memory of the whole start (VmHWM), in KiB.
    long long peakKb = 0;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                peakKb = line.mid(6).trimmed().split(' ').first().toLongLong();
    std::printf("%lld %lld %lld %lld %.6f %.6f\n", static_cast<long long>(mainShownMs),
                static_cast<long long>(mainShownMs - passStartMs), peakKb, mainPaintedNs, household[0], household[1]);
    return code;
}

double median(std::vector<double> t)
{
    std::sort(t.begin(), t.end());
    return t.empty() ? -1 : t[t.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The services tell and ask through the windows, as in the program.
    ui::WindowsServiceUi windowsUi;
    serviceui::setCurrent(&windowsUi);
    const QStringList args = app.arguments();
    if (args.size() >= 5 && args[1] == QLatin1String("--child"))
        return child(app, args[2], args[3], args[4]);

    const QString data = reggen::dataFolderArgument(args);
    QStringList positional;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--data"))
            ++i;
        else if (args[i] != QLatin1String("pack"))
            positional << args[i];
    }
    const bool packDone = !args.contains(QLatin1String("pack"));
    int households = positional.size() > 0 ? positional[0].toInt() : 10000;
    const int starts = positional.size() > 1 ? positional[1].toInt() : 6;
    QTemporaryDir scratch;
    const QString prog = scratch.filePath(QStringLiteral("prog"));
    const QString machine = scratch.filePath(QStringLiteral("machine"));
    const QString desktop = scratch.filePath(QStringLiteral("desktop"));
    QDir().mkpath(prog + QStringLiteral("/Data"));
    QDir().mkpath(machine);
    QDir().mkpath(desktop);

    QElapsedTimer timer;
    timer.start();
    if (!data.isEmpty()) {
        households = reggen::householdCount(data);
        if (!copyRegister(data, prog + QStringLiteral("/Data"), packDone))
            return 1;
        std::printf("copied the register of %d households in %.2f s\n", households, double(timer.elapsed()) / 1000);
    } else {
        generate(prog + QStringLiteral("/Data"), households, packDone);
        std::printf("generated %d households in %.2f s\n", households, double(timer.elapsed()) / 1000);
    }
    const QString size = QString::number(households);

    const QString key = QStringLiteral("holvik-bench-") + QUuid::createUuid().toString(QUuid::Id128);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), desktop);   // the file type goes here
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), desktop);
    std::vector<double> warm, warmPass, warmPainted, firstOpen, openAgain;
    double peakMb = 0;
    bool failed = false;
    for (int i = 0; i < starts; ++i) {
        QProcess p;
        p.setProcessEnvironment(env);
        timer.restart();
        const long long launchNs = monotonicNs();
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), prog, machine, key});
        p.waitForFinished(120000);
        const double whole = double(timer.nsecsElapsed()) / 1e9;
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
        const QStringList last = out.section(QLatin1Char('\n'), -1).split(QLatin1Char(' '));
        const double shown = last.value(0).toDouble() / 1000, pass = last.value(1).toDouble() / 1000;
        const double painted = (last.value(3).toLongLong() - launchNs) / 1e9;
        const double open1 = last.value(4).toDouble(), open2 = last.value(5).toDouble();
        peakMb = std::max(peakMb, last.value(2).toDouble() / 1024);
        std::printf("%s start %d: command to main window painted %.3f s, whole process %.3f s, entry to main window %.3f s, "
                    "start-up pass %.3f s, household window %.3f s, again %.3f s, exit code %d\n",
                    i == 0 ? "cold" : "warm", i + 1, painted, whole, shown, pass, open1, open2, p.exitCode());
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || shown <= 0 || painted <= 0 || open1 <= 0 || open2 <= 0) {
            failed = true;
            continue;
        }
        if (i == 0) {
            reggen::printResult(QStringLiteral("start to the main window painted, from the command, cold"), size, painted);
            reggen::printResult(QStringLiteral("start-up to the main window, cold, whole process"), size, whole);
            reggen::printResult(QStringLiteral("start-up pass, cold"), size, pass);
        } else {
            warm.push_back(whole);
            warmPass.push_back(pass);
            warmPainted.push_back(painted);
        }
        firstOpen.push_back(open1);
        openAgain.push_back(open2);
    }
    if (!warm.empty()) {
        std::printf("warm whole process: median %.3f s\n", median(warm));
        reggen::printResult(QStringLiteral("start to the main window painted, from the command, warm (median)"), size, median(warmPainted));
        reggen::printResult(QStringLiteral("start-up to the main window, warm, whole process (median)"), size, median(warm));
        reggen::printResult(QStringLiteral("start-up pass, warm (median)"), size, median(warmPass));
    }
    if (!firstOpen.empty()) {
        reggen::printResult(QStringLiteral("household window, first opening in a session, click to painted (median of %1 starts)")
                                .arg(firstOpen.size()),
                            size, median(firstOpen));
        reggen::printResult(QStringLiteral("household window, opened again, click to painted (median of %1 starts)").arg(openAgain.size()),
                            size, median(openAgain));
    }
    std::printf("peak resident memory of a start: %.1f MB\n", peakMb);
    // Once more, not timed: the main window stays until the identifiers' indexes that the start
    // builds ahead on other threads are all built, so that the peak holds them.
    {
        QProcess p;
        env.insert(QStringLiteral("BENCH_WHOLE_START"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), prog, machine, key});
        p.waitForFinished(300000);
        const QStringList last = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed().section(QLatin1Char('\n'), -1).split(QLatin1Char(' '));
        std::printf("peak resident memory of a start with every index built ahead: %.1f MB\n", last.value(2).toDouble() / 1024);
    }
    return failed ? 1 : 0;
}
