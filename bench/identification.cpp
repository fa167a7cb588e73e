// Identification data on a register of 10,000 households: opening the dialog of types 1 and
// 2 (its street, floor and fiscal-locality lists, the locality look-up and one look-up of a
// typed locality) and the duplicate search of a personal code among the members of the
// working year.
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

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

using Host = reggen::StartupRoles;

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
    double openFirst = 0, openRepeat = 1e9, dupFirst = 0, dupRepeat = 1e9;
    QString found, question;
    // The dialog's opening and the duplicate search, each timed.
    const auto opening = [&] {
        QElapsedTimer t;
        t.start();
        dialog.FillLists(2);
        dialog.OpenLookUp();
        dialog.SetText("Loc2", locality);
        found = dialog.Text("Siruta2");
        dialog.CloseLookUp();
        return t.nsecsElapsed() / 1e9;
    };
    const auto duplicate = [&] {
        QElapsedTimer t;
        t.start();
        question = identif::DuplicateQuestion(data, code, edited, year);
        return t.nsecsElapsed() / 1e9;
    };
    for (int r = 0; r <= rounds; ++r) {
        if (r == 0) db.reset();
        const double open = opening();
        if (r == 0) db.reset();
        const double dup = duplicate();
        if (r == 0) {
            openFirst = open;
            dupFirst = dup;
        } else {
            openRepeat = std::min(openRepeat, open);
            dupRepeat = std::min(dupRepeat, dup);
        }
    }
    // As in the program: the start-up has prepared the tables' IDID, ANUL and IDVOL indexes
    // (read from the index files beside them from the second start on) before the clerk opens
    // a dialog.
    const QStringList tables = {QStringLiteral("Cap1.dbf"), QStringLiteral("Identificare.dbf"), QStringLiteral("Volume.dbf")};
    reggen::prepareStartupIndexes(data, tables);   // writes the index files
    db.reset();
    reggen::prepareStartupIndexes(data, tables);
    const double openStarted = opening();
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
    reggen::printResult(QStringLiteral("identification dialog opening, first"), size, openFirst);
    reggen::printResult(QStringLiteral("identification dialog opening, repeat"), size, openRepeat);
    reggen::printResult(QStringLiteral("duplicate personal code check, first"), size, dupFirst);
    reggen::printResult(QStringLiteral("duplicate personal code check, repeat"), size, dupRepeat);
    reggen::printResult(QStringLiteral("identification dialog opening after the start-up's indexes, first"), size,
                        openStarted);
    reggen::printResult(QStringLiteral("duplicate personal code check after the start-up's indexes, first"), size,
                        dupStarted);
    // As the clerk meets it: the dialog's opening asks for the code's index, the clerk edits,
    // then saves.
    reggen::printLookUpBehindOpening(data, QStringLiteral("Cap1.dbf"), tables, QStringLiteral("identification dialog's opening"),
                                     QStringLiteral("duplicate personal code check"), size, [&] { opening(); }, duplicate);
    std::printf("peak memory %s: %.1f MB\n", "identification look-ups", reggen::peakMemoryMB());
    return 0;
}
