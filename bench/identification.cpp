// Identification data on a register of 10,000 households: opening the dialog of types 1 and
// 2 (usable once its lists' pass has begun and the look-up is open; its street, floor and
// fiscal-locality lists and the locality codes complete after the pass's steps, each a wait
// for input; then one look-up of a typed locality) and the duplicate search of a personal
// code among the members of the working year.
//
//   bench_identification [--data DIR] [--rounds N]
//
// Without --data a register of 10,000 households is generated in a temporary folder. The tables
// are linked into a temporary folder and only read. The first round of each figure runs on a
// fresh connection (the engine's per-table indexes are built then); the repeat is the best of
// the later rounds; "after the start-up's indexes" is a first look-up on a fresh connection
// whose IDID, ANUL and IDVOL indexes the start-up prepared (from the index files beside the
// linked tables), as in the program.
#include "bench/gen/generator.h"
#include "bench/gen/result.h"
#include "core/actionlog.h"
#include "core/routines.h"
#include "core/settings.h"
#include "core/tablecreation.h"
#include "platform/sql/sql.h"
#include "register/identification.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using Host = reggen::StartupRoles;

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
    const QString data = tmp.path() + QStringLiteral("/reg");
    reggen::linkedTables(reggen::givenOrGenerated(reggen::dataFolderArgument(args), tmp.path(), 10000), data);
    Host host;
    host.ProgDir = tmp.path();
    host.DataDir = data;
    const QString size = QString::number(reggen::householdCount(data));
    const QString year = QStringLiteral("2019");
    auto& db = sql::Database::instance();
    const QString cap1 = QLatin1Char('"') + data + QStringLiteral("/Cap1.dbf\"");
    const QString ident = QLatin1Char('"') + data + QStringLiteral("/Identificare.dbf\"");
    // A code held by a member of another household than the one edited, and a locality
    // recorded for a fiscal domicile.
    const auto member = db.select(QStringLiteral("SELECT CNP, IDID FROM ") + cap1
                                      + QStringLiteral(" WHERE ANUL=2019 AND RAND=2 AND CNP<>'' ORDER BY IDID DESC LIMIT 1"));
    const QString locality =
        db.scalar(QStringLiteral("SELECT MAX(LOC2) FROM ") + ident + QStringLiteral(" WHERE LOC2<>''")).toString();
    if (member.empty()) {
        std::fprintf(stderr, "no member code in %s\n", qPrintable(data));
        return 1;
    }
    const QString code = member[0][0].toString();
    const qint64 edited = db.scalar(QStringLiteral("SELECT MIN(IDID) FROM ") + ident).toLongLong();

    TSirutaHooks siruta;
    TModiIdentif dialog(host, siruta);
    std::vector<double> usable, complete, longest, dups;
    QString found, question;
    // The dialog's opening (usable, lists complete, the longest wait for input meanwhile:
    // the opening itself or a step of the pass) and the duplicate search, each timed.
    const auto opening = [&] {
        QElapsedTimer t;
        t.start();
        dialog.FillLists(2);
        dialog.OpenLookUp();
        usable.push_back(t.nsecsElapsed() / 1e9);
        double wait = usable.back();
        while (dialog.Filling()) {
            QElapsedTimer step;
            step.start();
            QCoreApplication::processEvents();
            wait = std::max(wait, step.nsecsElapsed() / 1e9);
        }
        complete.push_back(t.nsecsElapsed() / 1e9);
        longest.push_back(wait);
        dialog.SetText("Loc2", locality);
        found = dialog.Text("Siruta2");
        dialog.CloseLookUp();
    };
    const auto duplicate = [&] {
        QElapsedTimer t;
        t.start();
        question = identif::DuplicateQuestion(data, code, edited, year);
        return t.nsecsElapsed() / 1e9;
    };
    for (int r = 0; r <= rounds; ++r) {
        if (r == 0) db.reset();
        opening();
        if (r == 0) db.reset();
        dups.push_back(duplicate());
    }
    // The repeat: the best of the rounds after the first.
    const auto best = [rounds](const std::vector<double>& v) {
        return *std::min_element(v.begin() + 1, v.begin() + 1 + rounds);
    };
    // As in the program: the start-up has prepared the tables' IDID, ANUL and IDVOL indexes
    // (read from the index files beside them from the second start on) before the clerk opens
    // a dialog.
    const QStringList tables = {QStringLiteral("Cap1.dbf"), QStringLiteral("Identificare.dbf"), QStringLiteral("Volume.dbf")};
    reggen::prepareStartupIndexes(data, tables);   // writes the index files
    db.reset();
    reggen::prepareStartupIndexes(data, tables);
    opening();
    db.reset();
    reggen::prepareStartupIndexes(data, tables);
    const double dupStarted = duplicate();
    if (question.isEmpty() || (!locality.isEmpty() && found.isEmpty())) {
        std::fprintf(stderr, "the look-ups found nothing (code %s, locality %s)\n", qPrintable(code),
                     qPrintable(locality));
        return 1;
    }
    std::fprintf(stderr, "%d streets, %d fiscal localities listed\n",
                 dialog.findChild<QComboBox*>(QStringLiteral("Strada1"))->count(),
                 dialog.findChild<QComboBox*>(QStringLiteral("Loc2"))->count());
    reggen::printResult(QStringLiteral("identification dialog usable, first"), size, usable[0]);
    reggen::printResult(QStringLiteral("identification dialog usable, repeat"), size, best(usable));
    reggen::printResult(QStringLiteral("identification dialog's lists complete, first"), size, complete[0]);
    reggen::printResult(QStringLiteral("identification dialog's lists complete, repeat"), size, best(complete));
    reggen::printResult(QStringLiteral("identification dialog, longest wait for input while it fills, first"), size,
                        longest[0]);
    reggen::printResult(QStringLiteral("identification dialog, longest wait for input while it fills, repeat"), size,
                        best(longest));
    reggen::printResult(QStringLiteral("duplicate personal code check, first"), size, dups[0]);
    reggen::printResult(QStringLiteral("duplicate personal code check, repeat"), size, best(dups));
    reggen::printResult(QStringLiteral("identification dialog usable after the start-up's indexes, first"), size,
                        usable[size_t(rounds) + 1]);
    reggen::printResult(QStringLiteral("identification dialog's lists complete after the start-up's indexes, first"),
                        size, complete[size_t(rounds) + 1]);
    reggen::printResult(QStringLiteral("duplicate personal code check after the start-up's indexes, first"), size,
                        dupStarted);
    // As the clerk meets it: the dialog's opening asks for the code's index, the clerk edits,
    // then saves.
    reggen::printLookUpBehindOpening(data, QStringLiteral("Cap1.dbf"), tables, QStringLiteral("identification dialog's opening"),
                                     QStringLiteral("duplicate personal code check"), size, [&] { opening(); }, duplicate);
    std::printf("peak memory %s: %.1f MB\n", "identification look-ups", reggen::peakMemoryMB());
    return 0;
}
