// One register page of a household of the register: the queries of every chapter, the 8,600
// slots filled into the page document, and the annex work (ten buildings and twenty leases
// give the building annex and the lease annex table, both exported to their workbooks).
//
//   bench_register_page [--data DIR] [--rounds N]
//
// Without --data a register of 10,000 households is generated in a temporary folder. The
// tables are linked into a work folder; the two chapter tables that get the extra rows are
// copied there first, so the given folder is never written.
#include "bench/gen/generator.h"
#include "bench/gen/result.h"
#include "platform/ui/messagewindow.h"
#include "documents/registerbook/registerbook.h"
#include "platform/shell/shell.h"
#include "platform/sql/sql.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Pages and annexes are saved, never opened.
class CountingShell : public shell::Shell {
public:
    int opened = 0;
    bool open(const QString&, const QString&) override
    {
        ++opened;
        return true;
    }
};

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
    reggen::linkedTables(data, work);
    for (const QFileInfo& fi : QDir(work).entryInfoList(QDir::Files | QDir::System)) {
        const QString name = fi.completeBaseName().toLower();
        if (name == QLatin1String("cap11") || name == QLatin1String("cap15a")) {
            QFile::remove(fi.absoluteFilePath());
            if (!QFile::copy(data + QLatin1Char('/') + fi.fileName(), fi.absoluteFilePath())) {
                std::fprintf(stderr, "cannot copy %s\n", qPrintable(fi.fileName()));
                return 1;
            }
        }
    }
    QDir().mkpath(work + QStringLiteral("/Temp/TmpRA"));
    CountingShell shell;
    shell::setCurrent(&shell);
    TErori::ScriptScope quiet;
    TErori::Instance().Answer(TErori::mrOk);

    reggen::StartupRoles host;
    host.ProgDir = work;
    host.DataDir = work;
    host.TempDir = work + QStringLiteral("/Temp/TmpRA");
    for (const char* annex : {"Alonja15a", "Alonja15b"})
        TForm1Routines::SaveResource(QLatin1String(annex), QStringLiteral("Model"),
                                     work + QLatin1Char('/') + QLatin1String(annex) + QStringLiteral(".xlsx"));
    sql::Database& db = sql::Database::instance();
    const auto table = [&work](const char* name) {
        return sql::quotedTable(work + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".dbf"));
    };
    const auto hh = db.select(QStringLiteral("SELECT I.IDID, V.LOCALIT, V.TIPRA, V.VOLUM, I.POZ FROM ") +
                              table("Identificare") + QStringLiteral(" I, ") + table("Volume") +
                              QStringLiteral(" V WHERE I.IDVOL=V.IDVOL ORDER BY I.IDID"));
    if (hh.empty()) {
        std::fprintf(stderr, "no household\n");
        return 1;
    }
    const qlonglong idid = hh[0][0].toLongLong();
    db.exec(QStringLiteral("DELETE FROM ") + table("Cap11") + QStringLiteral(" WHERE IDID=?"), {idid});
    db.exec(QStringLiteral("DELETE FROM ") + table("Cap15A") + QStringLiteral(" WHERE IDID=?"), {idid});
    for (int k = 1; k <= 10; ++k)
        db.exec(QStringLiteral("INSERT INTO ") + table("Cap11") +
                    QStringLiteral(" (IDID, RAND, ADRESA, ZONA, SUPRAF1, TIP1, ANULT1) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {idid, 3 * k - 2, QStringLiteral("Str. Mare %1").arg(k), QStringLiteral("A"), 80.5, QStringLiteral("CLOCLO"), 1990});
    for (int i = 1; i <= 20; ++i)
        db.exec(QStringLiteral("INSERT INTO ") + table("Cap15A") +
                    QStringLiteral(" (IDID, ID15A, NUME, NRCON, DATACON, SUPDATA, CATEG, REDEVENTA) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                {idid, 900000 + i, QStringLiteral("Arendas %1").arg(i), QStringLiteral("C%1").arg(i), QDate(2017, 1, 1), 1.5, 1, 300});

    TSelRAL dialog(host);
    dialog.Year = QStringLiteral("2019");
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        const int before = shell.opened;
        QElapsedTimer t;
        t.start();
        dialog.ListPosition(hh[0][1].toString().trimmed(), QString::number(hh[0][2].toLongLong()),
                            QString::number(hh[0][3].toLongLong()), QString::number(hh[0][4].toLongLong()));
        best = std::min(best, t.nsecsElapsed() / 1e9);
        host.ClearTempFiles();
        // The page, the lease annex and the building annex.
        if (shell.opened != before + 3 || dialog.PageValueCount != 8600) {
            std::fprintf(stderr, "the page or an annex was not made (%d shown, %lld values)\n", shell.opened - before,
                         qlonglong(dialog.PageValueCount));
            return 1;
        }
        for (const QFileInfo& fi : QDir(work).entryInfoList({QStringLiteral("Rap*")}, QDir::Files))
            QFile::remove(fi.absoluteFilePath());
    }
    reggen::printResult(QStringLiteral("register page of one household, annexes included"),
                        QString::number(reggen::householdCount(data)), best);
    shell::setCurrent(nullptr);
    return 0;
}
