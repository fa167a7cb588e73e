// The member dialog's confirm on a register of 10,000 households: its checks end with the
// look-up of the same personal code in a non-head row of another household of the year (three
// tables joined). Measured for a code that is there (the question is answered Yes) and for
// one that is nowhere; target under 100 ms per confirm.
//
//   bench_member_code_check [--data DIR] [--rounds N]
//
// Without --data a register of 10,000 households is generated in a temporary folder. The
// confirm writes nothing; the tables are linked into a temporary folder, which receives the
// index files of the start-up's preparation (a first confirm is measured on a fresh connection
// and again after that preparation, as in the program) and of the code's index the dialog
// prepares as it opens.
#include "bench/gen/generator.h"
#include "bench/gen/result.h"
#include "core/actionlog.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/personalcodeedit.h"
#include "core/routines.h"
#include "core/settings.h"
#include "core/tablecreation.h"
#include "platform/sql/sql.h"
#include "register/memberdialog.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>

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
    const int rounds = reggen::countArgument(args, QStringLiteral("--rounds"), 20);

    QTemporaryDir tmp;
    const QString data = tmp.path() + QStringLiteral("/reg");
    reggen::linkedTables(reggen::givenOrGenerated(reggen::dataFolderArgument(args), tmp.path(), 10000), data);
    Host host;
    host.ProgDir = tmp.path();
    host.DataDir = data;
    host.TempDir = tmp.path();
    sql::Database& db = sql::Database::instance();
    const int year = reggen::kFirstYear + reggen::kYearCount - 1;
    const QString size = QString::number(reggen::householdCount(data));

    // A member with a code from the middle of the register, seen from another household.
    const QString cap1 = QStringLiteral("\"%1/Cap1.dbf\"").arg(data);
    const int rows = db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ANUL=? AND RAND>1 AND CNP<>''").arg(cap1),
                               {year}).toInt();
    const auto found = db.select(QStringLiteral("SELECT CNP, IDID FROM %1 WHERE ANUL=? AND RAND>1 AND CNP<>'' "
                                                "LIMIT 1 OFFSET ?").arg(cap1), {year, rows / 2});
    if (found.empty()) {
        std::fprintf(stderr, "no member with a code in %d\n", year);
        return 1;
    }
    const QString taken = found[0][0].toString();
    const qint64 other = found[0][1].toLongLong() + 1;
    const QString first12 = QStringLiteral("299123199999");
    const QString unknown = first12 + QString::number(TCNPEdit::ControlDigit(first12 + QLatin1Char('0')));

    TOmAdd dialog(host);
    dialog.YearSource = [year] { return QString::number(year); };
    TErori::ScriptScope script;
    auto once = [&](const QString& cnp, bool asks) {
        dialog.ClearFields();
        dialog.Nume->setText(QStringLiteral("POPESCU"));
        dialog.Prenume->setText(QStringLiteral("Ion"));
        dialog.CNP->setText(cnp);
        dialog.Denum->setCurrentIndex(2);
        if (asks) TErori::Instance().Answer(TErori::mrYes);
        QElapsedTimer t;
        t.start();
        dialog.MemoButClick();
        return t.nsecsElapsed() / 1e9;
    };
    dialog.Prepare(QStringLiteral("Adaugare persoana"), QString::number(other), false, QStringLiteral("3"));

    const double first = once(taken, true);   // first use: the engine binds the three tables
    const int questions = int(TErori::Instance().Shown().size());
    double withQuestion = 0, without = 0;
    for (int r = 0; r < rounds; ++r) withQuestion += once(taken, true);
    for (int r = 0; r < rounds; ++r) without += once(unknown, false);
    // As in the program: a fresh connection whose IDID, ANUL and IDVOL indexes the start-up
    // prepared (the first preparation writes the index files beside the linked tables).
    const QStringList tables = {QStringLiteral("Cap1.dbf"), QStringLiteral("Identificare.dbf"), QStringLiteral("Volume.dbf")};
    // The code's index asked for by the dialog's opening is in the file beside Cap1 first (the
    // confirms above no longer wait for it): otherwise the start-up's build of that table may
    // write the file after it, without the code.
    db.waitForPreparedIndexes();
    reggen::prepareStartupIndexes(data, tables);
    db.reset();
    reggen::prepareStartupIndexes(data, tables);
    const double firstStarted = once(taken, true);
    if (questions != 1 || int(TErori::Instance().Shown().size()) != rounds + 2) {
        std::fprintf(stderr, "the duplicate-code question was not asked as expected\n");
        return 1;
    }
    reggen::printResult(QStringLiteral("member confirm, first run (tables bound)"), size, first);
    reggen::printResult(QStringLiteral("member confirm after the start-up's indexes, first run"), size, firstStarted);
    // As the clerk meets it: the dialog asks for the code's index as it opens, the clerk types,
    // then confirms.
    reggen::printLookUpBehindOpening(
        data, QStringLiteral("Cap1.dbf"), tables, QStringLiteral("member dialog's opening"),
        QStringLiteral("member confirm, first look-up"), size,
        [&] { dialog.Prepare(QStringLiteral("Adaugare persoana"), QString::number(other), false, QStringLiteral("3")); },
        [&] { return once(taken, true); });
    if (int(TErori::Instance().Shown().size()) != rounds + 6) {
        std::fprintf(stderr, "the duplicate-code question was not asked as expected\n");
        return 1;
    }
    reggen::printResult(QStringLiteral("member confirm, code found in another household"), size, withQuestion / rounds);
    reggen::printResult(QStringLiteral("member confirm, code not found"), size, without / rounds);
    std::printf("peak memory %s: %.1f MB\n", "member confirm", reggen::peakMemoryMB());
    return 0;
}
