// Chapters CAP14 (sale offers under the pre-emption right) and CAP16 (special mentions).
#include "reports/nationalregister/passes.h"

#include "platform/ui/progresswindow.h"
#include "reports/nationalregister/exportrun.h"
#include "reports/nationalregister/rantext.h"

#include <QLabel>
#include <QProgressBar>

#include <utility>

namespace {

using Node = pugi::xml_node;
using S = TStatistica;

// Appends one sale offer to the chapter from the row q. Document numbers pass through TextOr with
// "0" as the alternative, while price and area depend on the null test alone: a stored 0 is still
// written, and 1250.5 is written as 1251.
void offer(TStatistica& s, Node chapter, const TStatistica::ChapterRow& q)
{
    using ranpasses::DateNowText;
    using ranpasses::TextOr;
    Node o = S::AddElement(chapter, "oferta_vanzare");
    S::AddText(o, "dataAdeverintaVanzare", DateNowText(s, q, "DATAADEV"));
    S::AddText(o, "dataAvizMADR_DADR", DateNowText(s, q, "DATAAVIZ"));
    S::AddText(o, "dataOfertaVanzare", DateNowText(s, q, "DATAO"));
    S::AddText(o, "nrAdeverintaVanzare", TextOr(q.AsString(QStringLiteral("NRADEV")), "0"));
    S::AddText(o, "nrAvizMADR_DADR", TextOr(q.AsString(QStringLiteral("NRAVIZ")), "0"));
    S::AddText(o, "nrCarteFunciara", TextOr(q.AsString(QStringLiteral("CARTE")), "0"));
    S::AddText(o, "nrOfertaVanzare", TextOr(q.AsString(QStringLiteral("NRO")), "0"));
    // Price and area are whole numbers (lei, hectares) in value attributes for the server; one
    // not stored is left out, as the server itself leaves it.
    for (const auto& [element, column] : {std::pair{"pretRON", "PRET"}, std::pair{"suprafataHA", "SUPRAF"}})
        if (!q.IsNull(QLatin1String(column)))
            S::AddValue(o, element, rantext::RoundedText(q.AsFloat(QLatin1String(column))));
}

} // namespace

namespace ranpasses {

// Keeps null apart from zero: a null column gives an empty string, a stored 0 gives "0".
QString NumberOrEmpty(const TStatistica::ChapterRow& Row, const char* Column)
{
    const QString c = QLatin1String(Column);
    return Row.IsNull(c) ? QString() : rantext::NumberText(Row.AsFloat(c));
}

void Cap14(TStatistica& s)
{
    RecordListPass(s, QStringLiteral("CAP14"), "Cap14.dbf", "ID14",
                   QStringLiteral("Inregistrari privind exercitarea dreptului de preemtiune"), offer);
}

// Joins the OBS pieces of each household into one text and queues one document for it. The loop
// relies on the query's order: IDID keeps a household's rows together, and RAND fixes the order of
// the pieces. Without the sort on IDID, one household could be split over several documents with
// the same path.
void Cap16(TStatistica& s)
{
    const QString folder = s.ChapterFolder(QStringLiteral("CAP16"));
    s.Sx.Close();
    s.Sx.SQL = QStringList{QStringLiteral("SELECT A.*, B.ANULAT")} + s.JoinedTable("Cap16.dbf", false) +
               QStringList{QStringLiteral("WHERE B.ANULAT<>?"), QStringLiteral("ORDER BY A.IDID, A.RAND")};
    s.Sx.Params = {QStringLiteral("DA")};
    s.Sx.Open();
    TContor& progress = TContor::Instance();
    progress.Descr->setText(QStringLiteral("Cap.16..."));
    progress.Bar->setMaximum(s.Sx.RecordCount() / 100);
    progress.Start();

    s.Sx.First();
    // Holds the number of the current row, so 250 rows give a bar maximum of 2 and steps at rows
    // 100 and 200.
    int recNo = 1;
    while (!s.Sx.Eof()) {
        const qlonglong id = s.Sx.AsInteger(QStringLiteral("IDID"));
        QString text;
        // Eof is tested first so that no field is read past the last row. The household's rows are
        // used up here, so the continue below can skip it without stalling the outer loop.
        while (!s.Sx.Eof() && s.Sx.AsInteger(QStringLiteral("IDID")) == id) {
            text += s.Sx.AsString(QStringLiteral("OBS"));
            s.Sx.Next();
            if (!s.Sx.Eof() && ++recNo % 100 == 0)
                progress.Step();
        }
        // Blank before "~" becomes a blank: a text of "~" only still gets its (empty) element.
        if (rantext::TrimBlanks(text).isEmpty() || s.LeftOut.contains(id))
            continue;
        Node household = S::AddElement(s.NewDocument(), "gospodarie");
        S::SetAttribute(household, "identificator", QString::number(id));
        Node chapter = S::ChapterElement(household, QStringLiteral("CAP16"), QStringLiteral("Mentiuni speciale"));
        // Tildes are replaced before trimming, so "~grau~" comes out as "grau" with no blanks at
        // its ends.
        S::AddText(chapter, "mentiuni_speciale", rantext::TrimBlanks(text.replace(QLatin1Char('~'), QLatin1Char(' '))));
        s.QueueXml(folder + QLatin1Char('/') + QString::number(id) + QStringLiteral(".xml"));
    }
    s.FinishWrites();
    s.Sx.Close();
    progress.Stop();
}

} // namespace ranpasses
