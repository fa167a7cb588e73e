// TStatistica::Annex2Report: the Annex 2 workbook, its sheet 1 and the finishing steps.
#include "reports/annex2report.h"

#include "core/actionlog.h"
#include "core/mainsession.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/progresswindow.h"
#include "core/reportguard.h"
#include "core/routines.h"
#include "core/templates/workbookexport.h"
#include "reports/listsupport.h"
#include "reports/nationalregister/exportrun.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>

// Outside any namespace: the template lives in a static library.
static void initAnnex2Template()
{
    Q_INIT_RESOURCE(annex2);
}

namespace {

const QString kTitle = QStringLiteral("Anexa 2");

QString yearMarker(int year, int line)
{
    return QStringLiteral("#A%1_%2").arg(year).arg(line);
}

// The five markers of a sheet 1 line take the sums AN1 to AN5 of the query's current row as
// numbers (aligned as the localities' rows of the fill are); without a row or a sum they are
// emptied.
void replaceYears(TExportXLSModel& x, const sql::Query& q, int line)
{
    for (int k = 1; k <= 5; ++k) {
        // A sum over no rows is empty: no value for the reader.
        const QString sum = q.Eof() ? QString() : q.AsString(QStringLiteral("AN%1").arg(k));
        if (sum.isEmpty())
            x.ReplaceText(yearMarker(k, line), QString());
        else
            x.ReplaceNumber(yearMarker(k, line), sum.toDouble());
    }
}

const char* const kSums = "SELECT SUM(AN1) AS AN1, SUM(AN2) AS AN2, SUM(AN3) AS AN3, SUM(AN4) AS AN4, SUM(AN5) AS AN5";
const char* const kYearColumns = "(IDID DECIMAL(10,0), AN1 DECIMAL(6,0), AN2 DECIMAL(6,0), AN3 DECIMAL(6,0),";

} // namespace

namespace annex2 {

void WriteAmountCell(TExportXLSModel& x, int Row, int Col, double Value)
{
    WriteAmountCell(x.XCell, Row, Col, Value);
}

} // namespace annex2

void TStatistica::Annex2Report()
{
    initAnnex2Template();
    TExportXLSModel x(m_routines);
    // A copy of the template with the county and the unit.
    const bool opened = reportguard::Run(kTitle, [&] {
        const QString model = m_routines.UniqueTempFile(QStringLiteral("Anx2"), QStringLiteral(".xlsx"));
        if (model.isEmpty() || !TForm1Routines::SaveResource(QStringLiteral("ANEXA2"), QStringLiteral("MODEL"), model))
            throw wb::WorkbookError(QStringLiteral("Nu pot scrie modelul Anexei 2 in dosarul temporar!"));
        TContor::LetRun();
        lists::OpenTemplate(x, model);
        x.ReplaceText(QStringLiteral("#JUDET"), m_log.Identity.CountyName());
        x.ReplaceText(QStringLiteral("[LOCALIT]"), m_log.Identity.Commune);
    });
    if (!opened)
        return;

    TContor& progress = TContor::Instance();
    progress.Descr->setText(QStringLiteral("Creez Anexa 2..."));
    progress.Bar->setMaximum(100);
    progress.Start();
    // The SIRUTA code, sheet 1 and the chapter sheets; whatever stops them, the workbook made
    // so far is saved and offered.
    reportguard::Run(kTitle, [&] {
        Sx.Close();
        Sx.Params.clear();
        Sx.SQL = QStringList{QStringLiteral("SELECT * FROM ") + table("Volume.dbf"), QStringLiteral("WHERE LOCALIT=?"),
                             QStringLiteral("AND SIRUTA<>?")};
        Sx.Params = {m_log.Identity.Commune, QString()};
        Sx.Open();
        Sx.First();
        x.ReplaceText(QStringLiteral("#SIRUTA"),
                      Sx.Eof() ? QStringLiteral("........") : Sx.AsString(QStringLiteral("SIRUTA")));
        Sx.Close();
        Sx.Params.clear();
        if (annex2Positions(x))
            annex2::ChapterSheets(*this, x);
    });
    Sx.Close();
    Sx.ClearFilter();
    Sx.Params.clear();

    // Saved in the program folder, then moved where the operator says and opened.
    progress.Stop();
    const bool saved = reportguard::Run(kTitle, [&] {
        x.SelectSheet(1);
        x.SaveReport(false);
        if (x.OutputFile.isEmpty())
            throw wb::WorkbookError(QStringLiteral("Nu gasesc un nume liber pentru raport in dosarul ") +
                                    QDir::toNativeSeparators(m_routines.ReportFolder()) + QStringLiteral("!"));
    });
    TContor::LetRun();
    if (!saved)
        return;
    if (Save2->exec() == QDialog::Accepted && !Save2->selectedFiles().isEmpty())
        moveAnnex2(x, Save2->selectedFiles().constFirst());
    x.OpenLastReport();
}

// Moves the saved report to the operator's choice; a file there is replaced only when the
// operator agrees, and a failed move says where the report stayed.
void TStatistica::moveAnnex2(TExportXLSModel& x, const QString& chosen)
{
    const QString target = QFileInfo(chosen).absoluteFilePath();
    const QFileInfo existing(target);
    if (existing.exists() && existing.canonicalFilePath() == QFileInfo(x.OutputFile).canonicalFilePath())
        return;
    if (existing.exists() &&
        TErori::Instance().Mesaj(kTitle,
                                 QStringLiteral("\rFisierul ") + QDir::toNativeSeparators(target) +
                                     QStringLiteral(" exista!\rIl inlocuim?"),
                                 TErori::mtConfirmation, TErori::mbYesNo) != TErori::mrYes)
        return;
    QString why;
    if (existing.isDir() || !TForm1Routines::MoveFile(x.OutputFile, target, &why)) {
        TErori::Instance().Mesaj(kTitle,
                                 QStringLiteral("\rNu pot muta Anexa 2 in ") + QDir::toNativeSeparators(target) +
                                     QStringLiteral("!\r") + (why.isEmpty() ? QString() : why + QLatin1Char('\r')) + QStringLiteral("Raportul a ramas in ") + QDir::toNativeSeparators(x.OutputFile) +
                                     QStringLiteral("."),
                                 TErori::mtError, TErori::mbOK);
        return;
    }
    x.OutputFile = target;
}

// The counting steps of sheet 1. False when no sums came back for the households of the
// locality: the run then goes straight to its finishing step.
bool TStatistica::annex2Positions(TExportXLSModel& x)
{
    // A work table of the temporary folder, quoted for SQL.
    const auto workTable = [this](const QString& prefix) {
        const QString file = m_routines.UniqueTempFile(prefix, QStringLiteral(".dbf"));
        if (file.isEmpty())
            throw wb::WorkbookError(QStringLiteral("Nu gasesc un nume liber pentru tabela temporara ") + prefix +
                                    QStringLiteral(".dbf!"));
        return sql::quotedTable(file);
    };
    const QString presenceTable = workTable(QStringLiteral("Tmp1"));
    lists::Exec({QStringLiteral("CREATE TABLE ") + presenceTable, QLatin1String(kYearColumns),
                 QStringLiteral("AN4 DECIMAL(6,0), AN5 DECIMAL(6,0))")});
    // A household counts in a year when its head of that year has a name. The five years'
    // rows in one statement that reads chapter 1 once in file order (the unary plus keeps the
    // engine from looking records up by year or row: nearly all are wanted, and a year's
    // records lie scattered between the other years').
    QStringList flags;
    QVariantList years;
    for (int k = 1; k <= 5; ++k) {
        flags << QStringLiteral("CASE WHEN ANUL=?%1 THEN 1 ELSE 0 END").arg(k);
        years << MainSession::FirstYear + k - 1;
    }
    lists::Exec({QStringLiteral("INSERT INTO ") + presenceTable, QStringLiteral("(IDID, AN1, AN2, AN3, AN4, AN5)"),
                 QStringLiteral("SELECT IDID, ") + flags.join(QStringLiteral(", ")),
                 QStringLiteral("FROM ") + table("Cap1.dbf"), QStringLiteral("WHERE +ANUL IN (?1, ?2, ?3, ?4, ?5)"),
                 QStringLiteral("AND +RAND=1 AND NUME>?6")},
                years << QStringLiteral("A"));

    const QString yearsTable = workTable(QStringLiteral("Tmp2"));
    lists::Exec({QStringLiteral("CREATE TABLE ") + yearsTable, QLatin1String(kYearColumns),
                 QStringLiteral("AN4 DECIMAL(6,0), AN5 DECIMAL(6,0))")});
    lists::Exec({QStringLiteral("INSERT INTO ") + yearsTable, QStringLiteral("(IDID, AN1, AN2, AN3, AN4, AN5)"),
                 QStringLiteral("SELECT IDID, SUM(AN1), SUM(AN2), SUM(AN3), SUM(AN4), SUM(AN5)"),
                 QStringLiteral("FROM ") + presenceTable, QStringLiteral("GROUP BY IDID")});
    lists::Exec({QStringLiteral("DROP TABLE ") + presenceTable});

    // One row per household with its place; the legal entities as one row per locality.
    const QString placesTable = workTable(QStringLiteral("Tmp1"));
    lists::Exec({QStringLiteral("CREATE TABLE ") + placesTable, QLatin1String(kYearColumns),
                 QStringLiteral("AN4 DECIMAL(6,0), AN5 DECIMAL(6,0),"),
                 QStringLiteral("IDVOL DECIMAL(10,0), LOCALIT CHAR(40), TIPRA DECIMAL(6,0))")});
    lists::Exec({QStringLiteral("INSERT INTO ") + placesTable,
                 QStringLiteral("(IDID, AN1, AN2, AN3, AN4, AN5, IDVOL, LOCALIT, TIPRA)"),
                 QStringLiteral("SELECT A.IDID, SUM(A.AN1), SUM(A.AN2), SUM(A.AN3),"), QStringLiteral("SUM(A.AN4), SUM(A.AN5),"),
                 QStringLiteral("B.IDVOL,"), QStringLiteral("C.LOCALIT, C.TIPRA"),
                 QStringLiteral("FROM ") + yearsTable + QStringLiteral(" A,"), table("Identificare.dbf") + QStringLiteral(" B,"),
                 table("Volume.dbf") + QStringLiteral(" C"), QStringLiteral("WHERE A.IDID=B.IDID AND B.IDVOL=C.IDVOL"),
                 QStringLiteral("GROUP BY A.IDID, B.IDVOL, C.LOCALIT, C.TIPRA")});
    lists::Exec({QStringLiteral("DROP TABLE ") + yearsTable});
    lists::Exec({QStringLiteral("DELETE FROM ") + placesTable, QStringLiteral("WHERE TIPRA > 2")});
    lists::Exec({QStringLiteral("INSERT INTO ") + placesTable, QStringLiteral("(LOCALIT, TIPRA, AN1, AN2, AN3, AN4, AN5)"),
                 QStringLiteral("SELECT A.LOCALIT, 3, Count(B.IDID), Count(B.IDID), Count(B.IDID), Count(B.IDID), Count(B.IDID)"),
                 QStringLiteral("FROM ") + table("Volume.dbf") + QStringLiteral(" A,"), table("Identificare.dbf") + QStringLiteral(" B"),
                 QStringLiteral("WHERE A.IDVOL=B.IDVOL"), QStringLiteral("AND B.ANULAT<>? AND A.TIPRA>2"),
                 QStringLiteral("GROUP BY A.LOCALIT")},
                {QStringLiteral("DA")});

    // Row 17: the households of the locality.
    Sx.SQL = QStringList{QLatin1String(kSums), QStringLiteral("FROM ") + placesTable, QStringLiteral("WHERE TIPRA=1")};
    Sx.Open();
    TContor::LetRun();
    Sx.First();
    if (Sx.Eof()) {
        for (int k = 1; k <= 5; ++k)
            x.ReplaceNumber(yearMarker(k, 1), 0);
        Sx.Close();
        return false;
    }
    replaceYears(x, Sx, 1);
    Sx.Close();

    // Row 18: the residence village, the locality with the largest five-year total (the first
    // of equal totals by name); rows from 19: the other localities.
    Sx.SQL = QStringList{QStringLiteral("SELECT LOCALIT, SUM(AN1) AS AN1, SUM(AN2) AS AN2, SUM(AN3) AS AN3, "
                                        "SUM(AN4) AS AN4, SUM(AN5) AS AN5"),
                         QStringLiteral("FROM ") + placesTable, QStringLiteral("WHERE TIPRA=1"),
                         QStringLiteral("GROUP BY LOCALIT"), QStringLiteral("ORDER BY LOCALIT")};
    Sx.Open();
    TContor::LetRun();
    QString village;
    qlonglong best = 0;
    for (Sx.First(); !Sx.Eof(); Sx.Next()) {
        qlonglong total = 0;
        for (int k = 1; k <= 5; ++k)
            total += Sx.AsInteger(QStringLiteral("AN%1").arg(k));
        if (total > best) {
            best = total;
            village = Sx.AsString(QStringLiteral("LOCALIT"));
        }
    }
    Sx.First();
    // Without a village the cursor stays on the first locality, which is then listed too.
    Sx.Locate(QStringLiteral("LOCALIT"), village);
    replaceYears(x, Sx, 2);
    Sx.SetFilter([village](const sql::Query& q) { return q.AsString(QStringLiteral("LOCALIT")) != village; });
    Sx.First();
    TContor::LetRun();
    x.FillFromDataSet(Sx);
    // The listed localities and the two lines after them are coded from "03" on.
    const int listed = Sx.RecordCount();
    for (int i = 3; i <= listed + 4; ++i)
        x.XCell.setText(i + 16, 2, QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')));
    Sx.Close();
    Sx.ClearFilter();

    // Rows 20 and 21: persons domiciled elsewhere, legal entities.
    const std::pair<const char*, int> rest[] = {{"WHERE TIPRA=2", 4}, {"WHERE TIPRA>2", 5}};
    for (const auto& [where, line] : rest) {
        Sx.SQL = QStringList{QLatin1String(kSums), QStringLiteral("FROM ") + placesTable, QLatin1String(where)};
        Sx.Open();
        TContor::LetRun();
        Sx.First();
        replaceYears(x, Sx, line);
        Sx.Close();
    }
    TContor::LetRun();
    return true;
}

void ConnectAnnex2()
{
    MainSession::OpenAnnex2 = [](MainSession& main) {
        // One reports form for the main window's life: Save2 keeps the last choice.
        struct Holder : QObject {
            std::unique_ptr<TStatistica> form;
        };
        auto* holder = main.Owner().findChild<QObject*>(QStringLiteral("ReportsForm"), Qt::FindDirectChildrenOnly);
        if (!holder) {
            auto* made = new Holder;
            made->setObjectName(QStringLiteral("ReportsForm"));
            made->setParent(main.OwnerAs<QWidget>());
            made->form = std::make_unique<TStatistica>(main.log(), main.routines());
            holder = made;
        }
        auto& form = *static_cast<Holder*>(holder)->form;
        form.Year = main.WorkingYear();
        form.Annex2Report();
    };
}
