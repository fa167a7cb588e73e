// TStatistica::PastureHoldersReport: holders of natural pastures (category 2) and hayfields
// (category 3) of the working year, one line per holder and parcel.
#include "core/actionlog.h"
#include "platform/ui/progresswindow.h"
#include "core/routines.h"
#include "core/templates/workbookexport.h"
#include "platform/sql/sql.h"
#include "reports/census.h"
#include "reports/leasereports.h"
#include "reports/listsupport.h"
#include "reports/nationalregister/exportrun.h"
#include "reports/statisticreports.h"

#include <QComboBox>

namespace {

const QString kTitle = QStringLiteral("Tabel detinatori de pasuni si fanete");

// The pasture block of the work table, then the hayfield block.
const QStringList kPastureColumns = {QStringLiteral("SUPP"), QStringLiteral("TARLAP"), QStringLiteral("PARCP"),
                                     QStringLiteral("NRCADP"), QStringLiteral("BLOCFP")};
// The names stand in the order of the parcel values selected in the report: area, TARLA, PARC,
// NRCAD, BLOCF. INSERT pairs them by position, so both lists must keep this order and this length.
const QStringList kHayColumns = {QStringLiteral("SUPF"), QStringLiteral("TARLAF"), QStringLiteral("PARCF"),
                                 QStringLiteral("NRCADF"), QStringLiteral("BLOCFF")};

} // namespace

// The chosen locality and person type narrow two INSERTs into a temporary work table. One grouped
// SELECT over that table, held in Sx, then feeds the workbook made from the TABPAS template.
void TStatistica::PastureHoldersReport()
{
    TSelLocalit chooser(m_routines, m_form.get());
    // A cancelled choice returns here, before a work table or template copy is made.
    if (!chooser.Execute())
        return;
    // Index 0 of either list means no restriction. The index decides whether a condition is added,
    // and the text serves as the bound locality and in the heading.
    const int localityIndex = chooser.LocalitC->currentIndex();
    const QString locality = chooser.LocalitC->currentText();
    const int personIndex = chooser.TipC->currentIndex();
    const QString person = chooser.TipC->currentText();

    // Declared outside the guarded block so that it outlives the block and the last Sx.Close().
    lists::RunFiles files(m_routines);
    lists::Guarded(kTitle, [&] {
        const QString work = sql::quotedTable(files.Temp(QStringLiteral("TabTmp"), QStringLiteral(".dbf")));
        lists::Exec({QStringLiteral("CREATE TABLE ") + work,
                     QStringLiteral("(IDID DECIMAL(10,0), TIPRA DECIMAL(6,0), NUME CHAR(68), NUME3 CHAR(68), LOCALIT CHAR(40),"),
                     QStringLiteral("SUPP DECIMAL(12,0), TARLAP CHAR(16), PARCP CHAR(32), NRCADP CHAR(30), BLOCFP CHAR(20),"),
                     QStringLiteral("SUPF DECIMAL(12,0), TARLAF CHAR(16), PARCF CHAR(32), NRCADF CHAR(30), BLOCFF CHAR(20))")});
        // Two steps, one for each call of fill below.
        TContorScope progress(&TContor::Instance(), QStringLiteral("Creez tabelul..."), 2);

        // One INSERT per land category: the parcel fills its own block, the other stays empty.
        const auto fill = [&](int category, const QStringList& own, const QStringList& other) {
            // Columns and values match by position: five holder fields, the five of own, then a
            // zero and four empty texts for other. A null SUPIN or SUPEX counts as 0, since a
            // plain sum with a null would be null and lose the other part.
            QStringList text = {
                QStringLiteral("INSERT INTO ") + work,
                QStringLiteral("(IDID, NUME, NUME3, TIPRA, LOCALIT, ") + own.join(QStringLiteral(", ")) + QStringLiteral(", ") +
                    other.join(QStringLiteral(", ")) + QLatin1Char(')'),
                // A legal entity's name is in block 3, a subunit's (type 4) in block 4.
                QStringLiteral("SELECT I.IDID, I.NUME1, CASE WHEN V.TIPRA=4 THEN I.NUME4 ELSE I.NUME3 END, V.TIPRA, V.LOCALIT,"),
                QStringLiteral("IFNULL(P.SUPIN,0)+IFNULL(P.SUPEX,0), P.NRTARLA, P.NRPARC, P.NRCAD, P.BLOCF,"),
                QStringLiteral("0, '', '', '', ''"),
                QStringLiteral("FROM ") + table("Identificare.dbf") + QStringLiteral(" I"),
                QStringLiteral("JOIN ") + table("Volume.dbf") + QStringLiteral(" V ON I.IDVOL=V.IDVOL"),
                QStringLiteral("JOIN ") + table("Cap2b.dbf") + QStringLiteral(" P ON P.IDID=I.IDID"),
                QStringLiteral("WHERE I.ANULAT<>?")};
            // Values are bound in the order of the question marks: "DA", the locality if chosen,
            // the year, the category. A new condition with a parameter must add its value at the
            // same place in this list.
            QVariantList params = {QStringLiteral("DA")};
            if (localityIndex > 0) {
                text << QStringLiteral("AND V.LOCALIT=?");
                params << locality;
            }
            // The type limits are literals and bind nothing, so they do not shift the parameters
            // that follow.
            if (personIndex == 1)
                text << QStringLiteral("AND V.TIPRA<3");
            else if (personIndex == 2)
                text << QStringLiteral("AND V.TIPRA>2");
            text << QStringLiteral("AND P.ANUL=? AND P.CATEG=?");
            params << Year.toInt() << category;
            lists::Exec(text, params);
            TContor::Instance().Step();
        };
        // A category 3 parcel with SUPIN 1200 and SUPEX 300 gets SUPF 1500 and SUPP 0, which the
        // SELECT below divides by 10000 and gives as 0.15.
        fill(2, kPastureColumns, kHayColumns);
        fill(3, kHayColumns, kPastureColumns);
        const QString model = statreports::TemplateCopy(files, QStringLiteral("TABPAS"), QStringLiteral("TabPas"));
        // Types 3 and 4 are listed under the name of their own block.
        lists::Exec({QStringLiteral("UPDATE ") + work + QStringLiteral(" SET NUME=NUME3 WHERE TIPRA>2")});

        // Sx is a member that outlives this call, so its former result and filter are dropped
        // before the new statement is set.
        Sx.Close();
        Sx.ClearFilter();
        // Equal parcels of one holder make one line; pasture lines (no hayfield area) first.
        Sx.SQL = QStringList{
            QStringLiteral("SELECT IDID, NUME, LOCALIT, SUM(SUPP)/10000.0 AS SUPP, TARLAP, PARCP,"),
            QStringLiteral("SUM(SUPF)/10000.0 AS SUPF, TARLAF, PARCF, NRCADP, BLOCFP, NRCADF, BLOCFF"),
            QStringLiteral("FROM ") + work,
            QStringLiteral("GROUP BY IDID, NUME, LOCALIT, TARLAP, PARCP, TARLAF, PARCF, NRCADP, BLOCFP, NRCADF, BLOCFF"),
            QStringLiteral("ORDER BY IDID, SUPF")};
        // The statement has no question marks, so values left from an earlier use must not stay
        // bound.
        Sx.Params.clear();
        Sx.Open();
        TContor::Instance().Stop();

        TExportXLSModel x(m_routines);
        lists::OpenTemplate(x, model);
        x.ReplaceText(QStringLiteral("[JUD]"), m_log.Identity.CountyName());
        x.ReplaceText(QStringLiteral("[UAT]"), m_log.Identity.Commune);
        // Without a chosen locality a single space takes the marker's place, so that "[LOCALIT]"
        // does not show in the heading; the person type below does the same.
        x.ReplaceText(QStringLiteral("[LOCALIT]"),
                      localityIndex > 0 ? QStringLiteral("Localitatea : ") + locality : QStringLiteral(" "));
        x.ReplaceText(QStringLiteral("[TIPP]"), personIndex > 0 ? QStringLiteral("Persoane : ") + person : QStringLiteral(" "));
        // The rows come from Sx, so it stays open until the report is written.
        lease::WriteReport(x, Sx, m_routines.ReportFolder());
        Sx.Close();
    });
    // An engine error may leave the query open; the work table and template copy go after it.
    Sx.Close();
}
