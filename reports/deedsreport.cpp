// TStatistica::DeedsTotalReport: the ownership deeds of the working year's parcels, one line
// per deed and household, with the intravilan and extravilan land the deed covers in hectares.
#include "platform/ui/progresswindow.h"
#include "core/routines.h"
#include "core/templates/workbookexport.h"
#include "platform/sql/sql.h"
#include "reports/leasereports.h"
#include "reports/listsupport.h"
#include "reports/nationalregister/exportrun.h"
#include "reports/statisticreports.h"

#include <QDir>

namespace {

const QString kTitle = QStringLiteral("Borderou Acte de proprietate - Total");

} // namespace

void TStatistica::DeedsTotalReport()
{
    lists::RunFiles files(m_routines);
    lists::Guarded(kTitle, [&] {
        const QString model = statreports::TemplateCopy(files, QStringLiteral("BORDTIT"), QStringLiteral("BordTit"));
        TContorScope progress(&TContor::Instance(), QStringLiteral("Prelucrez..."), 2);
        TContor::Instance().Step();
        // One selection per holder name column; cancelled households stay in, a deed without
        // intravilan land goes out.
        const auto selection = [&](const char* name, const char* types) {
            return QStringList{
                QStringLiteral("SELECT A.ACT, A.NRACT, A.DATAELIB, SUM(A.SUPIN)/10000.0 AS SUPIN, SUM(A.SUPEX)/10000.0 AS SUPEX,"),
                QStringLiteral(" B.POZ, B.") + QLatin1String(name) + QStringLiteral(" AS NUME, C.LOCALIT, C.TIPRA, C.VOLUM"),
                QStringLiteral("FROM ") + table("Cap2b.dbf") + QStringLiteral(" A"),
                QStringLiteral("JOIN ") + table("Identificare.dbf") + QStringLiteral(" B ON A.IDID=B.IDID"),
                QStringLiteral("JOIN ") + table("Volume.dbf") + QStringLiteral(" C ON B.IDVOL=C.IDVOL"),
                QStringLiteral("WHERE A.ANUL=? AND ") + QLatin1String(types),
                QStringLiteral("GROUP BY A.ACT, A.NRACT, A.DATAELIB, B.POZ, B.") + QLatin1String(name) +
                    QStringLiteral(", C.LOCALIT, C.TIPRA, C.VOLUM"),
                QStringLiteral("HAVING SUM(A.SUPIN) > 0")};
        };
        Sx.Close();
        Sx.ClearFilter();
        // The union is ordered from outside: a collation in a compound's own ORDER BY trips the engine.
        Sx.SQL = QStringList{QStringLiteral("SELECT * FROM (")} + selection("NUME1", "C.TIPRA IN (1,2)") +
                 QStringList{QStringLiteral("UNION")} + selection("NUME3", "C.TIPRA=3") +
                 QStringList{QStringLiteral("UNION")} + selection("NUME4", "C.TIPRA=4") +
                 QStringList{QStringLiteral(")"),
                             QStringLiteral("ORDER BY TIPRA, LOCALIT COLLATE RO, NUME COLLATE RO, ACT, NRACT")};
        const int year = Year.trimmed().toInt();
        Sx.Params = {year, year, year};
        Sx.Open();

        TExportXLSModel x(m_routines);
        lists::OpenTemplate(x, model);
        TContor::Instance().Step();
        Sx.First();
        x.FillFromDataSet(Sx);
        TContor::Instance().Stop();
        x.SaveReport(true);
        if (x.OutputFile.isEmpty())
            throw wb::WorkbookError(QStringLiteral("Nu gasesc un nume liber pentru raport in dosarul ") +
                                    QDir::toNativeSeparators(m_routines.ReportFolder()) + QStringLiteral("!"));
        Sx.Close();
    });
    Sx.Close();
    Sx.Params.clear();
    TContor::LetRun();
}
