// Fills a one-sheet template with 10,000 records of 10 fields, twice: through the workbook
// layer alone, and through the template service from a query. Prints the time of each fill
// (open, fill, save) and the process's peak memory.
//   bench_workbook_fill [--data DIR] [records]
// With --data there is one record per household of the register, and the template service's
// query lists the households (name, locality, volume, position, personal code, street) from
// copies of its identification and volume tables; the numbers and dates stay made up.
#include "bench/gen/result.h"
#include "core/routines.h"
#include "platform/dbf/dbf.h"
#include "core/templates/workbookexport.h"
#include "platform/shell/shell.h"
#include "platform/sql/sql.h"
#include "platform/workbook/workbook.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Peak resident memory of this process in MB, from the kernel's status file (0 elsewhere).
long peakMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong() / 1024;
    return 0;
}

class NoShell : public shell::Shell {
public:
    bool open(const QString&, const QString&) override { return true; }
};

// The test tree's template, wherever the benchmark is started from (__FILE__ may be relative
// to the build folder).
QString templatePath()
{
    return QStringLiteral(TEST_SOURCE_DIR "/fixtures/workbook/bench.xlsx");
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The services tell and ask through the windows, as in the program.
    ui::WindowsServiceUi windowsUi;
    serviceui::setCurrent(&windowsUi);
    const QStringList args = app.arguments();
    const QString data = reggen::dataFolderArgument(args);
    QTemporaryDir dir;
    int records = 10000;
    QString size;
    if (!data.isEmpty()) {
        // Copies: the register's folder is never written, not even by a reader's lock.
        for (const char* name : {"Identificare.dbf", "Volume.dbf"}) {
            const QString from = dbf::resolveTableFile(QDir(data).absolutePath() + QLatin1Char('/') + QLatin1String(name));
            if (!dbf::tableFileExists(from) || !QFile::copy(from, dir.filePath(QLatin1String(name)))) {
                std::fprintf(stderr, "cannot copy %s of %s\n", name, qPrintable(data));
                return 1;
            }
        }
        records = reggen::householdCount(data);
        size = QString::number(records);
    } else {
        if (args.size() > 1)
            records = args[1].toInt();
        size = QStringLiteral("%1 records").arg(records);
    }
    const QString model = templatePath();
    if (!QFileInfo::exists(model)) {
        std::fprintf(stderr, "missing template %s\n", qPrintable(model));
        return 1;
    }

    // 1. The workbook layer alone: one insertion of all copies, 10 writes per record, save.
    double layerSeconds = 0;
    {
        QElapsedTimer t;
        t.start();
        wb::Workbook book;
        book.open(model);
        book.insertRowCopies(4, 1, 4, records);
        for (int i = 0; i < records; ++i) {
            const int r = 4 + i;
            book.setNumber(r, 1, i + 1);
            book.setText(r, 2, QStringLiteral("Gospodar %1").arg(i));
            book.setText(r, 3, QStringLiteral("Localitatea %1").arg(i % 17));
            book.setNumber(r, 4, i / 100 + 1);
            book.setNumber(r, 5, i % 100 + 1);
            book.setNumber(r, 6, (i % 5000) / 10000.0 + 0.1234);
            book.setNumber(r, 7, i * 1.25);
            book.setNumber(r, 8, 46000 + i % 365);
            book.setText(r, 9, QStringLiteral("1%1").arg(700101000000 + i));
            book.setText(r, 10, QStringLiteral("Strada Mare nr. %1").arg(i % 300));
            book.setText(r, 11, i % 3 ? QString() : QStringLiteral("observatie"));
        }
        book.deleteRows(4 + records, 1);
        book.save(dir.filePath("layer.xlsx"));
        layerSeconds = double(t.nsecsElapsed()) / 1e9;
        std::printf("workbook layer: %d records x 10 fields: %lld ms, file %lld KB, peak %ld MB\n",
                    records, static_cast<long long>(t.elapsed()),
                    QFileInfo(dir.filePath("layer.xlsx")).size() / 1024, peakMb());
    }

    // 2. The template service from a query (the query is built and opened before timing).
    sql::Database& db = sql::Database::instance();
    sql::Query q;
    if (!data.isEmpty()) {
        const QString ident = QLatin1Char('"') + dir.filePath(QStringLiteral("Identificare.dbf")) + QLatin1Char('"');
        const QString volume = QLatin1Char('"') + dir.filePath(QStringLiteral("Volume.dbf")) + QLatin1Char('"');
        q.SQL << QStringLiteral(
                     "SELECT i.NUME1 AS NUME, v.LOCALIT, v.VOLUM, i.POZ, (i.IDID % 5000) / 10000.0 + 0.1234 AS SUPRAFATA, "
                     "i.IDID * 1.25 AS SUMA, date('2026-01-01', '+' || (i.IDID % 365) || ' days') AS DATA, "
                     "i.CNP1 AS CNP, i.STRADA1 AS STRADA, CASE WHEN i.IDID % 3 = 0 THEN 'observatie' ELSE '' END AS OBS "
                     "FROM %1 i LEFT JOIN %2 v ON v.IDVOL = i.IDVOL ORDER BY i.IDID")
                     .arg(ident, volume);
    } else {
        db.exec("CREATE TEMP TABLE bench_lista (NUME TEXT, LOCALIT TEXT, VOLUM INTEGER, POZ INTEGER, "
                "SUPRAFATA REAL, SUMA REAL, DATA TEXT, CNP TEXT, STRADA TEXT, OBS TEXT)");
        db.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) "
                "INSERT INTO bench_lista SELECT 'Gospodar ' || i, 'Localitatea ' || (i % 17), i / 100 + 1, "
                "i % 100 + 1, (i % 5000) / 10000.0 + 0.1234, i * 1.25, date('2026-01-01', '+' || (i % 365) || ' days'), "
                "'1' || (700101000000 + i), 'Strada Mare nr. ' || (i % 300), CASE WHEN i % 3 = 0 THEN 'observatie' ELSE '' END "
                "FROM n",
                {records});
        q.SQL << "SELECT * FROM bench_lista";
    }
    q.Open();

    NoShell noShell;
    shell::setCurrent(&noShell);
    TForm1Routines owner;
    owner.ProgDir = dir.path();
    owner.TempDir = dir.filePath("Temp");
    TExportXLSModel x(owner);
    QElapsedTimer t;
    t.start();
    x.OpenTemplate(model);
    x.ReplaceText("[TITLU]", "Lista de proba");
    x.FillFromDataSet(q);
    x.SaveReport(false);
    std::printf("template service: %d records x 10 fields: %lld ms, file %lld KB, peak %ld MB\n",
                q.RecordCount(), static_cast<long long>(t.elapsed()),
                QFileInfo(x.OutputFile).size() / 1024, peakMb());
    const double serviceSeconds = double(t.nsecsElapsed()) / 1e9;
    shell::setCurrent(nullptr);
    reggen::printResult(QStringLiteral("workbook fill, 10 fields a record, workbook layer"), size, layerSeconds);
    reggen::printResult(QStringLiteral("workbook fill, 10 fields a record, template service from a query"), size,
                        serviceSeconds);
    return 0;
}
