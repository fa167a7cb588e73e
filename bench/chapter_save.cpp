// A chapter 2a save with its chapter 3 rows, as the household window makes it after an edit:
// the log line (its IDLOG counter taken), the chapter's totals, the UPDATE of the yearly record
// and of chapter 3 rows 1 and 17 in one durable data-folder transaction. 200 saves (--saves N)
// of one household; the median and the 95th percentile of a save. Beside that hot median, the
// clerk's first save after opening a household: the page loaded for each of 10 other households
// after the folder's files were dropped from the page cache (as the next morning's session
// finds them, the start-up's indexes held), one value changed and the save timed; the first of
// them (the session's first save) and their median.
//
//   bench_chapter_save [--data DIR] [--saves N]
//
// First the saves with the IDLOG counter written through the synced temporary file (as before
// a start raised the counters), then the counters are raised past their tables as the start-up
// does on local data and the saves are timed again, the counter written as a running program
// writes it. Without --data a register of 10,000
// households is generated. The tables a save writes (chapters 2a and 3, the log, the settings)
// are copied into a work folder, the others linked.
#include "bench/gen/generator.h"
#include "bench/gen/nativecopy.h"
#include "bench/gen/result.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"
#include "register/chapterpage.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The services tell and ask through the windows, as in the program.
    ui::WindowsServiceUi windowsUi;
    serviceui::setCurrent(&windowsUi);
    const QStringList args = app.arguments();
    const int saves = reggen::countArgument(args, QStringLiteral("--saves"), 200);

    QTemporaryDir tmp;
    const QString data = reggen::givenOrGenerated(reggen::dataFolderArgument(args), tmp.path(), 10000);
    const QString work = tmp.path() + QStringLiteral("/work");
    QDir().mkpath(work + QStringLiteral("/Temp/TmpRA"));
    const QStringList written{"cap2a.dbf", "cap3.dbf", "log.dbf", "holvik.set"};
    for (const QString& f : QDir(data).entryList(QDir::Files)) {
        if (dbf::isEngineFile(f))
            continue;
        const QString from = QDir(data).absoluteFilePath(f);
        const QString to = work + QLatin1Char('/') + f;
        if (!(written.contains(f.toLower()) ? QFile::copy(from, to) : QFile::link(from, to))) {
            std::fprintf(stderr, "cannot prepare %s\n", qPrintable(to));
            return 1;
        }
    }

    reggen::StartupRoles host;
    host.ProgDir = work;
    host.DataDir = work;
    host.TempDir = work + QStringLiteral("/Temp/TmpRA");
    host.WinDir = work;
    host.Workstation = QStringLiteral("BENCH");
    sql::Database& db = sql::Database::instance();
    const int households = db.scalar(QStringLiteral("SELECT COUNT(*) FROM \"%1/Identificare.dbf\"").arg(work)).toInt();
    qint64 idid = db.scalar(QStringLiteral("SELECT IDID FROM \"%1/Identificare.dbf\" ORDER BY IDID LIMIT 1 OFFSET ?")
                                      .arg(work), {households / 2}).toLongLong();
    const int year = reggen::kFirstYear + reggen::kYearCount - 1;
    const QString size = QString::number(households);

    QWidget window;
    ChapterPagesHost h;
    h.window = &window;
    h.DataDir = [&] { return host.DataDir; };
    h.Idid = [&] { return idid; };
    h.Year = [&] { return QString::number(year); };
    h.LogPrefix = [] { return ChapterLogPrefix("Sat", "1", "1", "1", "1", "BENCH"); };
    h.AddLog = [&](const QString& t) { host.AddLog(t); };
    h.ProgressBegin = [&](int) { window.setEnabled(false); };
    h.ProgressStep = [] { QCoreApplication::processEvents(); };
    h.ProgressEnd = [&] { window.setEnabled(true); };
    TChapterPages pages(h);
    auto* layout = new QVBoxLayout(&window);
    auto* page = new QWidget;
    pages.BuildPage(4, page);
    layout->addWidget(page);
    layout->addWidget(pages.EroPanel);
    window.resize(1100, 720);
    window.show();
    QCoreApplication::processEvents();
    pages.LoadPage(4);
    QCoreApplication::processEvents();

    auto* model = pages.Grid(4)->Model();
    // One value typed into row 0 and the save that follows it, timed (seconds).
    auto timedSave = [&](int value) {
        model->setCell(5, 0, QString::number(value) + QStringLiteral(".00"));
        pages.EditCol = 5;
        pages.EditRow = 0;
        QElapsedTimer t;
        t.start();
        pages.SalvareGrila();
        return double(t.nsecsElapsed()) / 1e9;
    };
    auto run = [&] {
        std::vector<double> times;
        times.reserve(size_t(saves));
        for (int r = 0; r < saves; ++r)
            times.push_back(timedSave(10 + r % 50));
        std::sort(times.begin(), times.end());
        return times;
    };
    // The same saves with the counter written through the synced temporary file, as every
    // counter was before a start raised them, for comparison.
    const std::vector<double> synced = run();
    host.SyncCounters();   // what the start-up does on local data
    const std::vector<double> times = run();
    const qint64 stored = db.scalar(QStringLiteral("SELECT LOC1 FROM \"%1/Cap2a.dbf\" WHERE IDID=? AND ANUL=?").arg(work),
                                    {idid, year}).toLongLong();
    if (stored != chapters::ReadHaAri(model->cells(), 4, 0)) {
        std::fprintf(stderr, "the save did not store the grid (LOC1 %lld)\n", stored);
        return 1;
    }
    // The first save after opening a household, for households the saves above did not touch.
    const qint64 hot = idid;
    reggen::preparedAsAtStartup(work);
    nativecopy::evict(work);
    std::vector<double> firsts;
    for (int k = 1; k <= 10; ++k) {
        idid = db.scalar(QStringLiteral("SELECT IDID FROM \"%1/Identificare.dbf\" ORDER BY IDID LIMIT 1 OFFSET ?").arg(work),
                         {qint64(households) * k / 11}).toLongLong();
        if (idid == hot)
            continue;
        pages.LoadPage(4);
        QCoreApplication::processEvents();
        firsts.push_back(timedSave(20 + k));
    }
    const double sessionFirst = firsts.front();
    std::sort(firsts.begin(), firsts.end());
    const auto median = [](const std::vector<double>& t) { return t[t.size() / 2]; };
    const auto p95 = [](const std::vector<double>& t) { return t[std::min(t.size() - 1, size_t(double(t.size()) * 0.95))]; };
    std::fprintf(stderr, "%d saves: fastest %.4f s, median %.4f s, 95th percentile %.4f s, slowest %.4f s\n",
                 saves, times.front(), median(times), p95(times), times.back());
    std::fprintf(stderr, "counter synced: fastest %.4f s, median %.4f s, 95th percentile %.4f s, slowest %.4f s\n",
                 synced.front(), median(synced), p95(synced), synced.back());
    reggen::printResult(QStringLiteral("chapter 2a save with chapter 3, durable, median of %1 (vs counter synced)").arg(saves), size,
                        median(times), median(synced));
    reggen::printResult(QStringLiteral("chapter 2a save with chapter 3, durable, 95th percentile of %1 (vs counter synced)").arg(saves),
                        size, p95(times), p95(synced));
    std::fprintf(stderr, "first saves after opening a household, files evicted: session's first %.4f s, median %.4f s, slowest %.4f s\n",
                 sessionFirst, median(firsts), firsts.back());
    reggen::printResult(QStringLiteral("chapter 2a save, the session's first after opening a household, files evicted (vs hot median)"),
                        size, sessionFirst, median(times));
    reggen::printResult(QStringLiteral("chapter 2a save, first after opening a household, median of %1 households (vs hot median)")
                            .arg(firsts.size()),
                        size, median(firsts), median(times));
    return 0;
}
