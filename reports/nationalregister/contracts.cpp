// Chapters CAP15a (leases) and CAP15b (concessions): one contract element per row of a household,
// each naming one party of the contract from the register's identification records.
#include "reports/nationalregister/passes.h"

#include "reports/nationalregister/exportrun.h"
#include "reports/nationalregister/rantext.h"

#include <QHash>

#include <memory>

namespace {

using Node = pugi::xml_node;
using S = TStatistica;

struct ContractChapter {
    const char* code;
    const char* file;
    const char* id;
    const char* title;
    const char* element;
    const char* partyArea;   // the area column whose value > 0 makes IDID2 the party
    const char* person;
    const char* entity;
    bool lease;
};

const ContractChapter kLease{"CAP15a", "Cap15A.dbf", "ID15A", "Inregistrari privind contractele de arendare",
                             "contract_arendare", "SUPDATA", "arendasPF", "arendasRC", true};
const ContractChapter kConcession{"CAP15b", "Cap15B.dbf", "ID15B", "Inregistrari privind contractele de concesiune",
                                  "contract_concesiune", "SUPPRIM", "concesionarPF", "concesionarRC", false};

// The party query's row of each household, so that a party is found by a keyed look-up rather
// than a walk over the whole register per contract.
QHash<qlonglong, int>& partyRows()
{
    static QHash<qlonglong, int> rows;
    return rows;
}

// The party query, opened by the lease pass and kept open for the concession pass; it holds the
// cancelled households too, so that a party cancelled after its contract is still found.
void openParties(TStatistica& s)
{
    if (s.Sz.Active())
        return;
    s.Sz.SQL = QStringList{QStringLiteral("SELECT A.IDID, A.ANULAT, A.CUIR, A.NUME1, A.NUME3, A.CNP1, B.TIPRA")} +
               QStringList{QStringLiteral("FROM ") + s.Table("Identificare.dbf") + QStringLiteral(" A"),
                           QStringLiteral("JOIN ") + s.Table("Volume.dbf") + QStringLiteral(" B"),
                           QStringLiteral("  ON A.IDVOL=B.IDVOL"), QStringLiteral("ORDER BY A.IDID")};
    s.Sz.Params.clear();
    s.Sz.Open();
    QHash<qlonglong, int>& rows = partyRows();
    rows.clear();
    const int id = s.Sz.FieldIndex(QStringLiteral("IDID"));
    for (int r = s.Sz.RecordCount(); r >= 1; --r)   // the first row of an IDID is kept
        rows.insert(s.Sz.ValueAt(r, id).toLongLong(), r);
}

// The party as its identification record holds it, also when its position was cancelled after
// the contract: the server takes no party without its code, so a party the register no longer
// holds, or one without a personal or fiscal code, refuses the document.
void party(TStatistica& s, const ContractChapter& c, Node contract, qlonglong household, const QString& number)
{
    sql::Query& p = s.Sz;
    const auto at = partyRows().constFind(household);
    const bool found = at != partyRows().constEnd();
    if (found)
        p.SetRecNo(*at);
    const QString contractText = QStringLiteral("partea contractului ") + number.trimmed();
    if (!found)
        s.RefuseDocument(contractText + QStringLiteral(" (gospodaria ") + QString::number(household) +
                         QStringLiteral(") nu mai exista in registru"));
    if (found && p.AsInteger(QStringLiteral("TIPRA")) >= 3) {
        Node rc = S::AddElement(contract, c.entity);
        const QString code = p.AsString(QStringLiteral("CUIR")).trimmed();
        const QString name = p.AsString(QStringLiteral("NUME3"));
        if (code.isEmpty() || code == QLatin1String("0"))
            s.RefuseDocument(contractText + QStringLiteral(" (") + name.trimmed() + QStringLiteral(") nu are CUI"));
        S::AddValue(rc, "cui", p.AsString(QStringLiteral("CUIR")));
        S::AddText(rc, "denumire", name);
        S::AddText(rc, "formaOrganizareRC", rantext::LegalForm(name));
        return;
    }
    Node pf = S::AddElement(contract, c.person);
    QString surname = QStringLiteral("."), firstName = QStringLiteral("."), initial;
    const QString name = found ? p.AsString(QStringLiteral("NUME1")) : QString();
    if (found)
        rantext::SplitPersonName(name, surname, firstName, initial);
    const QString code = found ? p.AsString(QStringLiteral("CNP1")).trimmed() : QString();
    if (found && !rantext::PersonalCodeShape(code))
        s.RefuseDocument(contractText + QStringLiteral(" (") + name.trimmed() + QStringLiteral(") nu are CNP"));
    S::AddText(pf, "nume", surname);
    S::AddText(pf, "prenume", firstName);
    S::AddText(pf, "initialaTata", initial.trimmed().isEmpty() ? QStringLiteral(".") : initial);
    S::AddValue(pf, "cnp", code);
}

void contractPass(TStatistica& s, const ContractChapter& c)
{
    using ranpasses::DateNowText;
    using ranpasses::NumberOrEmpty;
    openParties(s);
    auto running = std::make_shared<int>(0);
    TStatistica::ChapterQuery q;
    q.Progress = QStringLiteral("Cap.") + QLatin1String(c.code).mid(3) + QStringLiteral("...");
    q.SQL = QStringList{QStringLiteral("SELECT A.*, B.ANULAT")} + s.JoinedTable(c.file, false) +
            QStringList{QStringLiteral("WHERE B.ANULAT<>?"), QStringLiteral("ORDER BY A.IDID, A.") + QLatin1String(c.id)};
    q.Params = {QStringLiteral("DA")};
    q.SeveralPerHousehold = true;
    q.Begin = [c, running](Node household, const TStatistica::ChapterRow&) {
        *running = 0;
        return S::ChapterElement(household, QLatin1String(c.code), QLatin1String(c.title));
    };
    q.Row = [&s, c, running](Node chapter, const TStatistica::ChapterRow& r) {
        Node k = S::AddElement(chapter, c.element);
        S::AddText(k, "codCategFolosinta", NumberOrEmpty(r, "CATEG"));
        S::AddText(k, "dataContract", DateNowText(s, r, "DATACON"));
        S::AddText(k, "dataStart", DateNowText(s, r, "PER0"));
        S::AddText(k, "dataStop", DateNowText(s, r, "PER1"));
        S::AddText(k, "nrContract", r.AsString(QStringLiteral("NRCON")));
        S::AddText(k, "nrCrt", QString::number(++*running));
        S::AddText(k, "redeventaLei", c.lease ? NumberOrEmpty(r, "REDEVENTA") : QStringLiteral("0"));
        const double given = r.AsFloat(QStringLiteral("SUPDATA"));
        S::AddValue(k, "suprafataMP",
                    rantext::RoundedText((given > 0 ? given : r.AsFloat(QStringLiteral("SUPPRIM"))) * 10000));
        if (c.lease)
            S::AddText(k, "arendaInProduse", QStringLiteral("0"));
        const bool other = r.AsFloat(QLatin1String(c.partyArea)) > 0;
        party(s, c, k, r.AsInteger(other ? QStringLiteral("IDID2") : QStringLiteral("IDID")),
              r.AsString(QStringLiteral("NRCON")));
    };
    s.ChapterPass(QLatin1String(c.code), q);
}

} // namespace

namespace ranpasses {

void Cap15a(TStatistica& s)
{
    contractPass(s, kLease);
}

void Cap15b(TStatistica& s)
{
    contractPass(s, kConcession);
    s.Sz.Close();
}

} // namespace ranpasses
