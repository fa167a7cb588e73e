// TStatistica::LeaseDajReport and LeaseStatisticsReport; the menu hooks of "Contracte de Arenda".
#include "reports/leasereports.h"

#include "core/actionlog.h"
#include "core/mainsession.h"
#include "platform/ui/progresswindow.h"
#include "core/routines.h"
#include "core/templates/workbookexport.h"
#include "reports/doublelease.h"
#include "reports/listsupport.h"
#include "reports/nationalregister/exportrun.h"

#include <QDate>
#include <QDir>
#include <QProgressBar>

// Outside any namespace: the templates live in a static library.
static void initLeaseTemplates()
{
    // Static libraries do not register their Qt resources by themselves, and the macro declares an
    // external function that would get the wrong name inside a namespace.
    Q_INIT_RESOURCE(lease);
}

namespace {

const QString kDajTitle = QStringLiteral("Situatie D.A.J.");
const QString kStatTitle = QStringLiteral("Raport statistic");
// Records between two steps of the progress window.
constexpr int kStepRecords = 200;

QString dayText(const QVariant& isoDate)
{
    // Ten characters hold the ISO date and drop a time part: "2018-03-05T00:00:00" becomes
    // "05.03.2018". An empty or unreadable value gives an empty text, since an invalid QDate
    // prints as nothing.
    return QDate::fromString(isoDate.toString().left(10), Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

namespace lease {

QString HolderName(const QString& alias)
{
    QStringList parts;
    for (const char* column : {"NUME1", "NUME3", "NUME4"})
        parts << QStringLiteral("TRIM(IFNULL(%1.%2,''))").arg(alias, QLatin1String(column));
    return parts.join(QStringLiteral("||"));
}

// Fills the template's detail row from the open query and shows the report; throws when no
// report name is free, so that a run never ends silently without its workbook.
void WriteReport(TExportXLSModel& x, sql::Query& q, const QString& folder)
{
    // The query must already be open; it is set back to its first record before the rows are
    // taken.
    q.First();
    x.FillFromDataSet(q);
    x.SaveReport(true);
    // An empty OutputFile after saving is the sign of failure. The folder argument serves only
    // this message and does not steer where SaveReport writes.
    if (x.OutputFile.isEmpty())
        throw wb::WorkbookError(QStringLiteral("Nu gasesc un nume liber pentru raport in dosarul ") +
                                QDir::toNativeSeparators(folder) + QStringLiteral("!"));
}

QString TemplateCopy(lists::RunFiles& files, const QString& resource, const QString& prefix)
{
    // The registration has to come before SaveResource looks the template up.
    initLeaseTemplates();
    const QString model = files.Temp(prefix, QStringLiteral(".xlsx"));
    if (!TForm1Routines::SaveResource(resource, QStringLiteral("MODEL"), model))
        throw wb::WorkbookError(QStringLiteral("Nu pot scrie modelul raportului ") + model);
    TContor::LetRun();
    return model;
}

} // namespace lease

void TStatistica::LeaseDajReport(int Layout)
{
    // Declared outside the guarded block, so it is destroyed after the workbook model inside the
    // block and after Sx is closed at the end.
    lists::RunFiles files(m_routines);
    lists::Guarded(kDajTitle, [&] {
        const QString model = lease::TemplateCopy(files, Layout == 1 ? QStringLiteral("ARENDA1") : QStringLiteral("ARENDA2"),
                                                  QStringLiteral("RapDAJ"));
        const QDate today = m_log.Now().date();
        // Sx is a member that both lease reports use, so an earlier result and filter are dropped
        // before the new statement is set.
        Sx.Close();
        Sx.ClearFilter();
        // Layout 1 lists contracts with both parties, the other one only sums the area by NUME.
        // Subquery B is grouped to one row per ID15A, with MIN picking the name, because the join
        // must not multiply the giver's rows: two matching rows would turn an area of 1.5 into a
        // sum of 3.
        if (Layout == 1) {
            // The lessor's name is on the receiver's row of the same contract; a contract
            // stored without that row names the lessor household's holder instead.
            Sx.SQL = QStringList{
                QStringLiteral("SELECT ? AS UAT, ? AS JUDET, A.NRCON, A.DATACON, ROUND(SUM(A.SUPDATA), 4) AS SUP, A.NUME AS ARENDAS,"),
                QStringLiteral("COALESCE(B.NUME, ") + lease::HolderName(QStringLiteral("I")) + QStringLiteral(") AS ARENDATOR"),
                QStringLiteral("FROM ") + table("Cap15A.dbf") + QStringLiteral(" A"),
                QStringLiteral("LEFT JOIN (SELECT ID15A, MIN(NUME) AS NUME FROM ") + table("Cap15A.dbf"),
                QStringLiteral("  WHERE IFNULL(SUPDATA,0)<=0 GROUP BY ID15A) B ON B.ID15A=A.ID15A"),
                QStringLiteral("LEFT JOIN ") + table("Identificare.dbf") + QStringLiteral(" I ON I.IDID=A.IDID"),
                QStringLiteral("WHERE A.SUPDATA>0 AND A.PER1>=?"),
                QStringLiteral("GROUP BY ARENDATOR, A.NRCON, A.DATACON, ARENDAS"),
                QStringLiteral("ORDER BY ARENDAS COLLATE RO, A.NRCON")};
            // The values follow the question marks: the two heading texts in the SELECT, then the
            // date compared with PER1. A contract that ends today still counts.
            Sx.Params = {m_log.Identity.Commune, m_log.Identity.CountyName(), today};
        } else {
            // Areas are kept to the ten-thousandth of a hectare; so is their sum.
            Sx.SQL = QStringList{QStringLiteral("SELECT NUME, ROUND(SUM(SUPDATA), 4) AS SUP"),
                                 QStringLiteral("FROM ") + table("Cap15A.dbf"),
                                 QStringLiteral("WHERE SUPDATA>0 AND PER1>=?"), QStringLiteral("GROUP BY NUME"),
                                 QStringLiteral("ORDER BY NUME COLLATE RO")};
            // This statement has a single question mark, so the list is replaced whole.
            Sx.Params = {today};
        }
        TExportXLSModel x(m_routines);
        lists::OpenTemplate(x, model);
        Sx.Open();
        lease::WriteReport(x, Sx, m_routines.ReportFolder());
    });
    // Reached after a failed run too, so Sx is left closed and without parameters that a later
    // statement could inherit.
    Sx.Close();
    Sx.Params.clear();
    TContor::LetRun();
}

// Works in two stages. The leases that touch the year are copied into a work table, where Tx fills
// two text columns record by record; Sx then reads that table sorted into the template.
void TStatistica::LeaseStatisticsReport()
{
    lists::RunFiles files(m_routines);
    lists::Guarded(kStatTitle, [&] {
        const QString file = files.Temp(QStringLiteral("ArendaTmp"), QStringLiteral(".dbf"));
        const QString work = sql::quotedTable(file);
        // Year must hold a number before the call, as the menu hook in ConnectLeaseReports sees
        // to.
        const int year = Year.toInt();
        {
            // The inner braces end the progress scope before the template is prepared.
            TContorScope progress(&TContor::Instance(), QStringLiteral("Aleg Contractele..."), 0);
            lists::Exec({QStringLiteral("CREATE TABLE ") + work,
                         QStringLiteral("(LOCALIT CHAR(40), NUME CHAR(240), NRCON CHAR(24), PER0 DATE, PER1 DATE,"),
                         QStringLiteral("CATEG DECIMAL(6,0), SUPDATA DECIMAL(12,4), REDEVENTA DECIMAL(10,2),"),
                         QStringLiteral("PERIOADA CHAR(24), CATEGS CHAR(12))")});
            // The two date tests keep each lease that overlaps the year. For 2018, one that ends
            // on 1 January 2018 stays and one that starts on 1 January 2019 does not. PERIOADA and
            // CATEGS are not inserted; the loop below fills them.
            lists::Exec({QStringLiteral("INSERT INTO ") + work,
                         QStringLiteral("(LOCALIT, NUME, NRCON, PER0, PER1, CATEG, SUPDATA, REDEVENTA)"),
                         QStringLiteral("SELECT V.LOCALIT, C.NUME, C.NRCON, C.PER0, C.PER1, C.CATEG, C.SUPDATA, C.REDEVENTA"),
                         QStringLiteral("FROM ") + table("Cap15A.dbf") + QStringLiteral(" C"),
                         QStringLiteral("JOIN ") + table("Identificare.dbf") + QStringLiteral(" I ON C.IDID=I.IDID"),
                         QStringLiteral("JOIN ") + table("Volume.dbf") + QStringLiteral(" V ON I.IDVOL=V.IDVOL"),
                         QStringLiteral("WHERE C.SUPDATA>0 AND C.PER0<=? AND C.PER1>=? AND C.CATEG<3 AND I.ANULAT<>?")},
                        {QDate(year, 12, 31), QDate(year, 1, 1), QStringLiteral("DA")});
            Tx.TableName = file;
            Tx.Open();
            // The bar counts steps, not records: 1000 records give a maximum of 5, matching one
            // Step at each record number divisible by 200.
            TContor::Instance().Bar->setMaximum(Tx.RecordCount() / kStepRecords);
            for (Tx.First(); !Tx.Eof(); Tx.Next()) {
                if (Tx.RecNo() % kStepRecords == 0)
                    TContor::Instance().Step();
                Tx.Edit();
                Tx.SetField(QStringLiteral("CATEGS"), Tx.FieldByName(QStringLiteral("CATEG")).toInt() == 1
                                                          ? QStringLiteral("Arabil")
                                                          : QStringLiteral("Pasune"));
                // Two ten-character dates and the " - " between them make 23 characters, which
                // fits the CHAR(24) column.
                Tx.SetField(QStringLiteral("PERIOADA"), dayText(Tx.FieldByName(QStringLiteral("PER0"))) +
                                                            QStringLiteral(" - ") +
                                                            dayText(Tx.FieldByName(QStringLiteral("PER1"))));
                Tx.Post();
                TContor::LetRun();
            }
            // Tx lets go of the work table before Sx opens the same file.
            Tx.Close();
            Tx.TableName.clear();
        }
        const QString model = lease::TemplateCopy(files, QStringLiteral("ARENDASTAT"), QStringLiteral("ArendaS"));
        Sx.Close();
        Sx.ClearFilter();
        Sx.SQL = QStringList{QStringLiteral("SELECT * FROM ") + work, QStringLiteral("ORDER BY LOCALIT COLLATE RO, NRCON")};
        Sx.Params.clear();
        TExportXLSModel x(m_routines);
        lists::OpenTemplate(x, model);
        Sx.Open();
        lease::WriteReport(x, Sx, m_routines.ReportFolder());
        Sx.Close();
    });
    // An engine error may leave them open; the run's files go after them.
    Tx.Close();
    Tx.TableName.clear();
    Sx.Close();
}

void ConnectLeaseReports()
{
    // The outer lambda fixes the layout and the returned one keeps its own copy, so the hooks stay
    // valid after this function returns. A run builds its own TStatistica, which is gone when the
    // report ends.
    const auto daj = [](int layout) {
        return [layout](MainSession& main) {
            TStatistica form(main.log(), main.routines());
            form.LeaseDajReport(layout);
        };
    };
    MainSession::RunLeaseDajValcea = daj(1);
    MainSession::RunLeaseDajBacau = daj(2);
    MainSession::RunLeaseStatistics = [](MainSession& main) {
        TStatistica form(main.log(), main.routines());
        // The statistics report selects by this year, while the D.A.J. reports go by today's date.
        form.Year = main.WorkingYear();
        form.LeaseStatisticsReport();
    };
    MainSession::CheckDoubleLease = [](MainSession& main) {
        // One dialog for the main window's life: the period chosen stays for the next check.
        auto* dialog = main.Owner().findChild<TSelPer*>(QString(), Qt::FindDirectChildrenOnly);
        // The first check creates the dialog; later ones find it by its type among the owner's
        // direct children.
        if (!dialog)
            dialog = new TSelPer(main.log(), main.routines(), main.OwnerAs<QWidget>());
        if (dialog->Execute(QStringLiteral("Contracte de arenda active in perioada")))
            dialog->DoubleLeaseReport();
    };
}
