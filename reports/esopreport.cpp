// TStatistica::EsopReport: agricultural annex buildings of the working year, counted and
// summed by kind (destination letters "i" to "m") and holder group (register types 1, 2, 3-4).
#include "platform/ui/progresswindow.h"
#include "core/routines.h"
#include "core/templates/workbookreplace.h"
#include "platform/sql/sql.h"
#include "reports/listsupport.h"
#include "reports/nationalregister/exportrun.h"
#include "reports/statisticreports.h"

#include <QProgressBar>

#include <cmath>

namespace {

const QString kTitle = QStringLiteral("Raport Statistic eSOP - Cladiri anexe");
// The bar moves once per this many records and its maximum is the record count divided by it: 250
// records give a maximum of 2, with steps at records 100 and 200.
constexpr int kStepRecords = 100;
constexpr int kGroups = 3;
constexpr int kKinds = 5;

// The annex kind (1-5) of a building type code, 0 when none: its fifth character, any case.
int annexKind(QString code)
{
    // Padding gives even an empty code a fifth character, so at(4) stays in range; the blank then
    // matches no letter.
    if (code.size() < 5)
        code += QStringLiteral("     ");
    // indexOf gives -1 for a character not in the list, which the +1 turns into 0; a fifth
    // character "K" has index 2 and gives kind 3.
    return QStringLiteral("ijklm").indexOf(code.at(4).toLower()) + 1;
}

} // namespace

void TStatistica::EsopReport()
{
    lists::RunFiles files(m_routines);
    lists::Guarded(kTitle, [&] {
        // Selects the working year's column pair: an index of 2 reads TIP2 and SUPRAF2.
        const int k = statreports::YearIndex(Year);
        const QString model = statreports::TemplateCopy(files, QStringLiteral("ESOP"), QStringLiteral("eSOP"));
        // Zeroed at the start, so a group and kind without buildings is written as 0 instead of
        // being left undefined.
        double count[kGroups][kKinds] = {};
        double area[kGroups][kKinds] = {};
        {
            TContorScope progress(&TContor::Instance(), QStringLiteral("Calculez..."), 0);
            Sx.Close();
            Sx.ClearFilter();
            Sx.SQL = QStringList{
                QStringLiteral("SELECT A.TIP%1 AS TIPC, A.SUPRAF%1 AS SUPRAFC, I.IDVOL, V.TIPRA").arg(k),
                QStringLiteral("FROM ") + table("Cap11.dbf") + QStringLiteral(" A"),
                QStringLiteral("JOIN ") + table("Identificare.dbf") + QStringLiteral(" I ON A.IDID=I.IDID"),
                QStringLiteral("JOIN ") + table("Volume.dbf") + QStringLiteral(" V ON I.IDVOL=V.IDVOL"),
                QStringLiteral("WHERE A.SUPRAF%1>0 AND I.ANULAT<>?").arg(k)};
            Sx.Params = {QStringLiteral("DA")};
            Sx.Open();
            TContor::Instance().Bar->setMaximum(Sx.RecordCount() / kStepRecords);
            for (Sx.First(); !Sx.Eof(); Sx.Next()) {
                const int kind = annexKind(Sx.AsString(QStringLiteral("TIPC")));
                const int type = int(Sx.AsInteger(QStringLiteral("TIPRA")));
                // Row 0 takes type 1, row 1 takes type 2, and everything else, so types 3 and 4,
                // falls into row 2.
                const int group = type == 1 ? 0 : type == 2 ? 1 : 2;
                if (kind > 0) {
                    count[group][kind - 1] += 1;
                    area[group][kind - 1] += Sx.AsFloat(QStringLiteral("SUPRAFC"));
                }
                if (Sx.RecNo() % kStepRecords == 0)
                    TContor::Instance().Step();
            }
            Sx.Close();
        }

        TExpXLSOLE x(m_routines);
        if (!x.OpenTemplate(model, true))
            throw wb::WorkbookError(QStringLiteral("Nu pot deschide modelul raportului ") + model);
        x.Replace(QStringLiteral("#ANUL"), Year);
        for (int g = 0; g < kGroups; ++g)
            for (int t = 0; t < kKinds; ++t) {
                // Marks count from 1, group first: g = 1 and t = 2 give "23", so #23 takes the
                // count and #S23 the area. The S keeps one mark from matching inside the other.
                const QString cell = QString::number(g + 1) + QString::number(t + 1);
                x.Replace(QLatin1Char('#') + cell, count[g][t]);
                TContor::LetRun();
                // Areas in square metres with two decimals.
                x.Replace(QStringLiteral("#S") + cell, std::round(area[g][t] * 100) / 100);
                TContor::LetRun();
            }
        x.SaveAndClose(true);
    });
    Sx.Close();
    Sx.Params.clear();
}
