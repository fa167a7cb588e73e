// The chapter pages of one household: switching through the 17 grid pages (each switch reads
// the household's yearly record and fills the grid) and saving chapter 2a (log line, totals,
// the record and the two chapter 3 rows, in one transaction), on a register of 10,000
// households.
//
//   bench_pages_switch [--data DIR] [--rounds N]
//
// Without --data a register of 10,000 households is generated in a temporary folder. The
// tables a save writes (chapters 2a and 3, the log, the settings) are copied into a work
// folder; the other tables are linked there, since nothing writes them.
#include "bench/gen/generator.h"
#include "bench/gen/result.h"
#include "core/actionlog.h"
#include "core/routines.h"
#include "core/settings.h"
#include "core/tablecreation.h"
#include "platform/sql/sql.h"
#include "register/chapterpage.h"
#include "platform/dbf/transaction.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

using Host = reggen::StartupRoles;

void result(const char* operation, const QString& size, double seconds)
{
    reggen::printResult(QString::fromUtf8(operation), size, seconds);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The services tell and ask through the windows, as in the program.
    ui::WindowsServiceUi windowsUi;
    serviceui::setCurrent(&windowsUi);
    const QStringList args = app.arguments();
    const int rounds = reggen::countArgument(args, QStringLiteral("--rounds"), 5);

    QTemporaryDir tmp;
    const QString data = reggen::givenOrGenerated(reggen::dataFolderArgument(args), tmp.path(), 10000);
    const QString work = tmp.path() + QStringLiteral("/work");
    QDir().mkpath(work + QStringLiteral("/Temp/TmpRA"));
    const QStringList written{"cap2a.dbf", "cap3.dbf", "log.dbf", "holvik.set"};
    for (const QString& f : QDir(data).entryList(QDir::Files)) {
        // The work folder keeps its own lock and journal: a save must not write the register's.
        if (dbf::isEngineFile(f))
            continue;
        const QString from = QDir(data).absoluteFilePath(f);
        const QString to = work + QLatin1Char('/') + f;
        const bool ok = written.contains(f.toLower()) ? QFile::copy(from, to) : QFile::link(from, to);
        if (!ok) {
            std::fprintf(stderr, "cannot prepare %s\n", qPrintable(to));
            return 1;
        }
    }

    Host host;
    host.ProgDir = work;
    host.DataDir = work;
    host.TempDir = work + QStringLiteral("/Temp/TmpRA");
    host.WinDir = work;
    host.Workstation = QStringLiteral("BENCH");
    sql::Database& db = sql::Database::instance();
    const int households = db.scalar(QStringLiteral("SELECT COUNT(*) FROM \"%1/Identificare.dbf\"").arg(work)).toInt();
    // A household from the middle of the register.
    const qint64 idid = db.scalar(QStringLiteral("SELECT IDID FROM \"%1/Identificare.dbf\" ORDER BY IDID LIMIT 1 OFFSET ?")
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
    auto* stack = new QStackedWidget(&window);
    layout->addWidget(stack);
    layout->addWidget(pages.EroPanel);
    std::map<int, QWidget*> containers;
    QList<int> gridPages;
    for (const chapters::ChapterGrid& g : chapters::ChapterGrids()) {
        auto* c = new QWidget;
        pages.BuildPage(g.page, c);
        stack->addWidget(c);
        containers[g.page] = c;
        gridPages << g.page;
    }
    window.resize(1100, 720);
    window.show();
    QCoreApplication::processEvents();

    auto switchTo = [&](int page) {
        pages.ClosePage();
        pages.LoadPage(page);
        stack->setCurrentWidget(containers[page]);
        window.repaint();
        QCoreApplication::processEvents();
    };

    // First visit of each page: the engine binds the table and indexes its identifiers.
    QElapsedTimer t;
    t.start();
    for (int page : gridPages) switchTo(page);
    result("chapter page switch, first visit (per page)", size, t.nsecsElapsed() / 1e9 / gridPages.size());

    // The same 1 s after the folder was opened, as the start-up opens it: the identifiers'
    // indexes are built meanwhile on other threads.
    // At every start but the first on a folder the indexes come from the files the first
    // start left beside the tables (the copied tables dated back as an earlier session left
    // them: a table written in the last seconds gets no such file).
    for (const QString& f : written) {
        QFile file(work + QLatin1Char('/') + f);
        for (const QString& real : QDir(work).entryList({f}, QDir::Files))
            file.setFileName(work + QLatin1Char('/') + real);
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime);
    }
    db.reset();
    t.restart();
    reggen::preparedAsAtStartup(work);
    result("index build ahead of every register table at the first start (all)", size, t.nsecsElapsed() / 1e9);
    db.reset();
    t.restart();
    reggen::preparedAsAtStartup(work);
    result("index build ahead of every register table from the files beside them (all)", size, t.nsecsElapsed() / 1e9);
    db.reset();
    PrepareRegisterIndexes(work);
    QThread::msleep(1000);
    double slowest = 0;
    t.restart();
    for (int page : gridPages) {
        QElapsedTimer one;
        one.start();
        switchTo(page);
        slowest = std::max(slowest, one.nsecsElapsed() / 1e9);
    }
    result("chapter page switch, first visit 1 s after the folder was opened (per page)", size,
           t.nsecsElapsed() / 1e9 / gridPages.size());
    result("chapter page switch, slowest first visit 1 s after the folder was opened", size, slowest);

    double best = 1e9, worst = 0;
    for (int r = 0; r < rounds; ++r) {
        for (int page : gridPages) {
            t.restart();
            switchTo(page);
            const double s = t.nsecsElapsed() / 1e9;
            best = std::min(best, s);
            worst = std::max(worst, s);
        }
    }
    t.restart();
    for (int r = 0; r < rounds; ++r)
        for (int page : gridPages) switchTo(page);
    result("chapter page switch (per page)", size, t.nsecsElapsed() / 1e9 / (rounds * gridPages.size()));
    std::fprintf(stderr, "single switch: best %.4f s, worst %.4f s\n", best, worst);

    // Saves of chapter 2a: a value typed into row 1, Localitate ares.
    switchTo(4);
    auto* model = pages.Grid(4)->Model();
    double total = 0, worstSave = 0;
    for (int r = 0; r < rounds; ++r) {
        model->setCell(5, 0, QString::number(10 + r) + QStringLiteral(".00"));
        pages.EditCol = 5;
        pages.EditRow = 0;
        t.restart();
        pages.SalvareGrila();
        const double s = t.nsecsElapsed() / 1e9;
        total += s;
        worstSave = std::max(worstSave, s);
    }
    const qint64 stored = db.scalar(QStringLiteral("SELECT LOC1 FROM \"%1/Cap2a.dbf\" WHERE IDID=? AND ANUL=?").arg(work),
                                    {idid, year}).toLongLong();
    if (stored != chapters::ReadHaAri(model->cells(), 4, 0)) {
        std::fprintf(stderr, "the save did not store the grid (LOC1 %lld)\n", stored);
        return 1;
    }
    result("chapter 2a save with chapter 3 (per save)", size, total / rounds);
    std::fprintf(stderr, "worst save %.4f s\n", worstSave);
    return 0;
}
