// The full chapter import of a whole-register export: a set of 14 .xls files (python3-xlwt) for
// N households (default 2,000) in volumes of 100 positions, each household with 3 members, 3
// chapter 2a rows, 2 parcels, rows of chapters 3, 4a, 4c, 5a, 5b, 7, 8 and 9, a building and
// a mention of 150 characters. Measured: the import (IDROL, identification with its volumes and
// households, the 13 chapter phases, in one data-folder transaction as the program runs it)
// against the creation of the same volumes and households through the volume dialog (TVolAdd)
// alone, in one transaction as well; the creation with one transaction each, as the dialog
// makes them one by one, is given beside. Both go through the program's wiring of TVolAdd.
// Target: within 2x.
//
//   bench_chapter_sheets [--count N] [--data DIR [--set DIR [--generate-only]] [--rounds N]]
//
// With --data the set holds as many households as that register (its size only) and the import
// runs as the program runs it (TStatistica::ImportChapterSheets: the choice of the file, the
// automatic archive, the new register built beside the old one and switched in), without the
// creation's comparison (hours at 50,000); first and best round and the peak memory (VmHWM)
// are reported. A set whose chapter 1 file would pass the 65,536 rows of an .xls sheet is
// written as .xlsx (the import takes either). --set DIR keeps the set there (made once, then
// marked by "DIR.done") for later runs; without it the set is written by a child process.
// With --data the import is compared with native SQLite inserting the same rows (those of every
// table the first round's import wrote, copied untimed into a staging file) into the same
// tables, empty, with the key indexes our start-up prepares, each row bound, in one durable
// transaction; the reading of the sheets is ours only. Both sides start cold.
#include "app/voladdwiring.h"
#include "bench/gen/nativecopy.h"
#include "bench/gen/result.h"
#include "core/archiveservice.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/progresswindow.h"
#include "core/registerreplace.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"
#include "reports/nationalregister/exportrun.h"
#include "reports/chaptersheetimport.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <optional>

namespace {

using Host = reggen::StartupRoles;
using Rows = QJsonArray;

QJsonArray row(std::initializer_list<std::pair<int, QJsonValue>> cells)
{
    QJsonArray r;
    for (const auto& [col, v] : cells) {
        while (r.size() < col)
            r.append(QJsonValue());
        r[col - 1] = v;
    }
    return r;
}

// The set's rows; household h (from 0) is volume h / 100 + 1, position h % 100 + 1.
std::map<QString, Rows> fileSet(int count)
{
    std::map<QString, Rows> set;
    const char* names[] = {"adrROL", "Cap1", "Cap2", "Cap2b", "Cap3", "Cap4", "Cap4C", "Cap5", "Cap5B",
                           "Cap7", "Cap8", "Cap9", "Cap11", "Mentiuni"};
    for (const char* n : names)
        set[QLatin1String(n)].append(row({{1, "ROL"}, {2, "antet"}}));
    const QString mention = QString(150, QLatin1Char('m'));
    for (int h = 0; h < count; ++h) {
        const QString roll = QStringLiteral("R%1").arg(h + 1);
        set["adrROL"].append(row({{1, roll}, {2, 1}, {3, h / 100 + 1}, {4, h % 100 + 1}, {5, "DEALU"},
                                  {7, "Lunga"}, {8, "POPESCU"}, {9, "ION"}, {11, "I."}, {12, "1800101123456"},
                                  {13, h + 1}, {19, h / 10 + 1}, {23, QString::number(h + 1)}}));
        for (int m = 0; m < 3; ++m)
            set["Cap1"].append(row({{1, roll}, {3, "1800101123456"}, {4, "01.02.1980"}, {5, "popescu"},
                                    {6, "Ion"}, {8, 1}, {9, m == 0 ? 1 : 3}}));
        for (int r : {1, 2, 10})
            set["Cap2"].append(row({{1, roll}, {3, r}, {4, "1.23"}, {6, 0.57}}));
        for (int p = 0; p < 2; ++p)
            set["Cap2b"].append(row({{1, roll}, {2, "0.25"}, {3, 1.5}, {5, "CAD"}, {6, "arabil"}, {7, "T1"},
                                     {8, "P2"}, {14, "B"}, {16, "Popescu Ion"}, {23, "01.02.2001"}}));
        for (int r : {1, 17})
            set["Cap3"].append(row({{1, roll}, {3, r}, {4, "0.5"}}));
        for (int r : {1, 2, 3})
            set["Cap4"].append(row({{1, roll}, {3, r}, {4, "0.1"}}));
        set["Cap4C"].append(row({{1, roll}, {3, 3}, {4, "1.23"}}));
        set["Cap5"].append(row({{1, roll}, {3, 2}, {4, 5}, {5, 7}}));
        set["Cap5B"].append(row({{1, roll}, {3, 4}, {4, "1.5"}, {5, 12}}));
        for (int r : {1, 5})
            set["Cap7"].append(row({{1, roll}, {3, r}, {4, 3}, {5, 4}}));
        set["Cap8"].append(row({{1, roll}, {3, 1}, {4, 9}, {5, 1}}));
        set["Cap9"].append(row({{1, roll}, {3, 61}, {4, 6}}));
        set["Cap11"].append(row({{1, roll}, {6, "Lunga"}, {7, h + 1}, {12, "A"}, {13, "A.1.a"}, {15, 1990}, {16, "80.5"}}));
        set["Mentiuni"].append(row({{1, roll}, {2, mention}}));
    }
    return set;
}

// .xls while chapter 1's rows fit an .xls sheet, else .xlsx.
QString setSuffix(int count)
{
    return 3 * count + 1 <= 65536 ? QStringLiteral(".xls") : QStringLiteral(".xlsx");
}

void writeSet(const QString& folder, int count)
{
    for (const auto& [name, rows] : fileSet(count)) {
        const QString json = folder + QStringLiteral("/sheet.json");
        QFile f(json);
        if (!f.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the sheet description");
        f.write(QJsonDocument(QJsonObject{{"path", folder + QLatin1Char('/') + name + setSuffix(count)},
                                          {"rows", rows}})
                    .toJson(QJsonDocument::Compact));
        f.close();
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TEST_SOURCE_DIR "/common/make_sheet.py"), json});
        if (!p.waitForFinished(300000) || p.exitCode() != 0)
            throw std::runtime_error(("writing the sheet failed: " + p.readAllStandardError()).toStdString());
    }
}

void makeHost(Host& host, const QString& root)
{
    host.ProgDir = root + QStringLiteral("/prog");
    host.DataDir = root + QStringLiteral("/Data");
    host.TempDir = root + QStringLiteral("/prog/Temp/TmpRA");
    host.WinDir = root;
    host.Workstation = QStringLiteral("BENCH");
    for (const QString& d : {host.ProgDir, host.DataDir, host.TempDir})
        QDir().mkpath(d);
    host.CreateTables();
}

QString stringArgument(const QStringList& arguments, const QString& name)
{
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : QString();
}

// The set of count households: in shared (made there and marked when its mark is missing) or
// in scratch.
QString setFolder(const QString& shared, const QString& scratch, int count)
{
    const QString folder = shared.isEmpty() ? scratch : QDir(shared).absolutePath();
    if (!shared.isEmpty() && QFileInfo::exists(folder + QStringLiteral(".done")))
        return folder;
    if (!shared.isEmpty() && QFileInfo::exists(folder))
        throw std::runtime_error(folder.toStdString() + " exists without its mark: remove it or wait for its writing");
    QDir().mkpath(folder);
    QElapsedTimer t;
    t.start();
    std::fprintf(stderr, "writing the set of %d households (%s)...\n", count, qPrintable(setSuffix(count)));
    writeSet(folder, count);
    std::fprintf(stderr, "set written in %.1f s\n", t.nsecsElapsed() / 1e9);
    if (!shared.isEmpty()) {
        QFile done(folder + QStringLiteral(".done"));
        if (!done.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot mark the set");
    }
    return folder;
}

// The import as the main window's command runs it, into a fresh data folder; its seconds, and
// when it started through started.
double importAsTheProgram(const QString& root, const QString& chosen, int count, QDateTime* started)
{
    Host host;
    makeHost(host, root);
    host.UserDir = host.ProgDir;
    ArchiveService archives(host);
    TStatistica s(host, host);
    s.Year = QStringLiteral("2019");
    RegisterReplace replace(host, host, host, archives);
    replace.BackupFolderText = QStringLiteral("-");
    TErori::ScriptScope script;
    TErori::Instance().Answer(TErori::mrYes);
    TErori::Instance().Answer(TErori::mrOk);
    reggen::chooseFileWhenShown(s.Load1, chosen);
    reggen::resetPeakMemory();
    *started = QDateTime::currentDateTime();
    QElapsedTimer t;
    t.start();
    s.ImportChapterSheets(replace);
    const double seconds = t.nsecsElapsed() / 1e9;
    const auto& shown = TErori::Instance().Shown();
    const QString last = shown.isEmpty() ? QString() : shown.last().text;
    const int made = reggen::householdCount(host.DataDir);
    const int parcels = sql::Database::instance()
                            .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + sql::quotedTable(host.DataDir + QStringLiteral("/Cap2b.dbf")))
                            .toInt();
    if (!last.contains(QStringLiteral("Import finalizat cu succes!")) || last.contains(QStringLiteral("neimportate"))
        || made != count || parcels != 2 * count)
        throw std::runtime_error(QStringLiteral("wrong result: %1 households, %2 parcels, message %3")
                                     .arg(made).arg(parcels).arg(QString(last).replace(QLatin1Char('\r'), QLatin1Char(' ')))
                                     .toStdString());
    std::fprintf(stderr, "import %.2f s: %d households, %d parcels; peak memory (VmHWM) %.1f MB\n", seconds, made, parcels,
                 reggen::peakMemoryMB());
    sql::Database::instance().reset();
    return seconds;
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
    ConnectVolAdd();
    const QString given = reggen::dataFolderArgument(app.arguments());
    const int count = given.isEmpty() ? reggen::countArgument(app.arguments(), QStringLiteral("--count"), 2000)
                                      : reggen::householdCount(given);
    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    try {
        if (!given.isEmpty()) {
            QString shared = stringArgument(app.arguments(), QStringLiteral("--set"));
            if (shared.isEmpty()) {
                // Written by a process of its own: the memory the writing leaves held in this one
                // would count in the import's peak.
                shared = work.path() + QStringLiteral("/files");
                const int code = QProcess::execute(QCoreApplication::applicationFilePath(),
                                                   {QStringLiteral("--data"), given, QStringLiteral("--set"), shared,
                                                    QStringLiteral("--generate-only")});
                if (code != 0)
                    throw std::runtime_error("the set could not be written");
            }
            const QString set = setFolder(shared, work.path() + QStringLiteral("/files"), count);
            if (app.arguments().contains(QStringLiteral("--generate-only")))
                return 0;
            const QString chosen = set + QStringLiteral("/adrROL") + setSuffix(count);
            std::vector<double> rounds;
            const QString staging = work.path() + QStringLiteral("/staging.sqlite"), native = work.path() + QStringLiteral("/native.sqlite");
            std::vector<nativecopy::Table> written;
            reggen::Comparison comparison;
            nativecopy::evict(set);
            for (int r = 0; r < reggen::countArgument(app.arguments(), QStringLiteral("--rounds"), 1); ++r) {
                const QString root = work.path() + QStringLiteral("/round%1").arg(r);
                QDateTime started;
                rounds.push_back(importAsTheProgram(root, chosen, count, &started));
                comparison.peakMB = reggen::peakMemoryMB();
                // The rows the import wrote, for the comparison.
                if (r == 0) {
                    written = nativecopy::loadWrittenTables(root + QStringLiteral("/Data"), staging, started);
                    nativecopy::createEmpty(written, native);
                }
                QDir(root).removeRecursively();
            }
            qint64 rows = 0;
            comparison.first = comparison.best = nativecopy::timedInsert(staging, native, written, &rows);
            std::printf("native SQLite: %lld rows into %zu tables in %.3f s (%s)\n", rows, written.size(), comparison.first,
                        qPrintable(nativecopy::rowCounts(staging, written)));
            reggen::printFirstAndBest(QStringLiteral("full chapter import, %1 set").arg(setSuffix(count)),
                                      QString::number(count), rounds, comparison);
            return 0;
        }
        const QString files = work.path() + QStringLiteral("/files");
        QDir().mkpath(files);
        std::fprintf(stderr, "writing the set of %d households...\n", count);
        writeSet(files, count);

        // Creation alone: one transaction each, as the volume dialog makes them, and all in one
        // transaction, as the import makes them.
        QElapsedTimer t;
        const auto create = [&](const QString& folder, bool oneTransaction) {
            Host plain;
            makeHost(plain, folder);
            const TStatistica::VolumeWriter w = TStatistica::VolAdd(plain, plain);
            t.restart();
            std::optional<dbf::Transaction> tr;
            if (oneTransaction)
                tr.emplace(plain.DataDir);
            for (int h = 0; h < count; ++h) {
                const int v = h / 100 + 1;
                if (h % 100 == 0) {
                    w.AddVolume(QStringLiteral("DEALU"), QStringLiteral("1"), QString(), QString::number(v),
                                QStringLiteral("100"), QStringLiteral("2015"));
                    continue;
                }
                QString idid;
                w.CreateHousehold(QString::number(v), QString::number(h % 100 + 1), QString::number(h / 10 + 1),
                                  QString::number(h + 1), QStringLiteral("NU"), QStringLiteral("2015"), idid);
            }
            if (tr)
                tr->commit();
            return t.nsecsElapsed() / 1e9;
        };
        const double eachAlone = create(work.path() + QStringLiteral("/each"), false);
        const double creation = create(work.path() + QStringLiteral("/plain"), true);

        // The import.
        Host host;
        makeHost(host, work.path() + QStringLiteral("/import"));
        chaptersheets::Import import(host, host.DataDir, files + QStringLiteral("/adrROL.xls"), QStringLiteral("2019"),
                                     QStringLiteral("2015"));
        const TStatistica::VolumeWriter w = TStatistica::VolAdd(host, host);
        import.AddVolume = [&](const QString& loc, const QString& tip, const QString& vol, const QString& anulin) {
            const QString idvol = host.CurrentIdText(QStringLiteral("IDVOL"));
            w.AddVolume(loc, tip, QString(), vol, QStringLiteral("100"), anulin);
            return idvol;
        };
        import.CreateHousehold = [&](const QString& idvol, const QString& poz, const QString& pag, const QString& rol,
                                     const QString& anulin) {
            QString idid;
            w.CreateHousehold(idvol, poz, pag, rol, QStringLiteral("NU"), anulin, idid);
            return idid;
        };
        TContorScope progress(&TContor::Instance(), QStringLiteral("Pregatesc locul..."), 100);
        t.restart();
        {
            dbf::Transaction tr(host.DataDir);
            import.Run();
            tr.commit();
        }
        const double imported = t.nsecsElapsed() / 1e9;

        const int made = reggen::householdCount(host.DataDir);
        const int parcels = sql::Database::instance()
                                .scalar(QStringLiteral("SELECT COUNT(*) FROM ") + sql::quotedTable(host.DataDir + QStringLiteral("/Cap2b.dbf")))
                                .toInt();
        if (made != count || parcels != 2 * count || import.Skipped.Total() != 0) {
            std::fprintf(stderr, "wrong result: %d households, %d parcels, %d rows skipped\n", made, parcels,
                         import.Skipped.Total());
            return 1;
        }
        std::fprintf(stderr, "import %.2f s; creation alone in one transaction %.2f s (%.2fx), one transaction each %.2f s\n",
                     imported, creation, imported / creation, eachAlone);
        reggen::printResult(QStringLiteral("full chapter import"), QString::number(count), imported, creation);
        reggen::printResult(QStringLiteral("creation alone, one transaction each"), QString::number(count), eachAlone);
    } catch (const sql::SqlError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
