// The identification chapters CAP0_12 (natural persons) and CAP0_34 (legal entities, subunits).
#include "reports/nationalregister/passes.h"

#include "reports/nationalregister/exportrun.h"
#include "reports/nationalregister/rantext.h"

#include <QHash>
#include <QSet>

#include <utility>

namespace {

const QString kPlaceholderCnp = QLatin1String(rantext::PlaceholderCnp);

using Node = pugi::xml_node;

QString col(const TStatistica::ChapterRow& q, const char* name)
{
    return q.AsString(QLatin1String(name)).trimmed();
}

void text(Node parent, const char* name, const QString& value)
{
    TStatistica::SetText(TStatistica::AddElement(parent, name), value);
}

void textIfAny(Node parent, const char* name, const QString& value)
{
    if (!value.isEmpty())
        text(parent, name, value);
}

QString number(const TStatistica::ChapterRow& q, const char* name)
{
    return QString::number(q.AsInteger(QLatin1String(name)));
}

// The three codes of an address; a code not in the nomenclature gives empty codes, never
// those of another locality.
void sirutaCodes(Node address, const TStatistica::SirutaRow* row)
{
    text(address, "sirutaJudet", row ? row->CountyCode : QString());
    text(address, "sirutaLocalitate", row ? row->LocalityCode : QString());
    text(address, "sirutaUAT", row ? row->UatCode : QString());
}

void position(Node parent, const TStatistica::ChapterRow& q)
{
    Node pos = TStatistica::AddElement(parent, "pozitieGospodarie");
    text(pos, "pozitiaAnterioara", number(q, "POZ"));
    text(pos, "pozitieCurenta", number(q, "POZ"));
    text(pos, "volumul", number(q, "VOLUM"));
    if (rantext::PositiveWhole(col(q, "ROL")))
        text(pos, "rolNominalUnic", col(q, "ROL"));
}

// Both passes read the same columns; only the register types differ.
QStringList householdQuery(const TStatistica& s, const QString& types)
{
    return {QStringLiteral("SELECT A.*, B.LOCALIT, B.TIPRA, B.SIRUTA, B.VOLUM"),
            QStringLiteral("FROM ") + s.Table("Identificare.dbf") + QStringLiteral(" A, ") + s.Table("Volume.dbf") +
                QStringLiteral(" B"),
            QStringLiteral("WHERE A.IDVOL=B.IDVOL AND ") + types + QStringLiteral(" AND A.ANULAT<>?"),
            QStringLiteral("ORDER BY B.TIPRA, B.LOCALIT, B.VOLUM, A.POZ")};
}

struct Head {
    QString surname, firstName, initial, cnp;
};

// The heads (row 1 of chapter 1) of the working year by household, and the codes not yet
// given to a household of this run.
struct Heads {
    QHash<qlonglong, Head> byHousehold;
    QSet<QString> unused;

    void load(TStatistica& s)
    {
        const int year = s.Year.toInt();
        const auto codes = sql::Database::instance().select(
            QStringLiteral("SELECT DISTINCT C.CNP FROM ") + s.Table("Cap1.dbf") + QStringLiteral(" C, ") +
                s.Table("Identificare.dbf") +
                QStringLiteral(" A WHERE C.IDID=A.IDID AND C.RAND=1 AND C.ANUL=? AND A.ANULAT<>?"),
            {year, QStringLiteral("DA")});
        for (const sql::Row& r : codes) {
            const QString c = r[0].toString().trimmed();
            if (!c.isEmpty() && c != kPlaceholderCnp)
                unused.insert(c);
        }
        s.Sy.Close();
        s.Sy.SQL = QStringList{QStringLiteral("SELECT IDID, NUME, PRENUME, INIT, CNP FROM ") + s.Table("Cap1.dbf"),
                               QStringLiteral("WHERE RAND=1 AND ANUL=?"), QStringLiteral("ORDER BY IDID")};
        s.Sy.Params = {year};
        s.Sy.Open();
        for (s.Sy.First(); !s.Sy.Eof(); s.Sy.Next()) {
            const qlonglong id = s.Sy.AsInteger(QStringLiteral("IDID"));
            if (!byHousehold.contains(id))
                byHousehold.insert(id, {rantext::TrimOrDot(s.Sy.AsString(QStringLiteral("NUME"))),
                                        rantext::TrimOrDot(s.Sy.AsString(QStringLiteral("PRENUME"))),
                                        rantext::TrimOrDot(s.Sy.AsString(QStringLiteral("INIT"))),
                                        s.Sy.AsString(QStringLiteral("CNP")).trimmed()});
        }
    }

    // A household without a head row gets "." names and a substitute code, never the head of
    // another household.
    Head take(TStatistica& s, qlonglong household)
    {
        const auto it = byHousehold.constFind(household);
        Head h = it == byHousehold.constEnd() ? Head{QStringLiteral("."), QStringLiteral("."), QStringLiteral("."), QString()}
                                              : *it;
        // The first household of the run keeps a shared code; missing, placeholder and
        // repeated codes get substitutes.
        if (h.cnp.isEmpty() || h.cnp == kPlaceholderCnp || !unused.remove(h.cnp))
            h.cnp = s.SubstituteCnp();
        return h;
    }
};

void writePF(TStatistica& s, Heads& heads, Node chapter, const TStatistica::ChapterRow& q)
{
    const int type = int(q.AsInteger(QStringLiteral("TIPRA")));
    const QString volumeCode = col(q, "SIRUTA");
    const TStatistica::SirutaRow* volumeRow = s.Locality(volumeCode);
    Node data = TStatistica::AddElement(chapter, "date_identificare_gospodarie_PF");

    Node address = TStatistica::AddElement(data, "adresaGospodarie");
    textIfAny(address, "apartament", col(q, "APART1"));
    textIfAny(address, "bloc", col(q, "BLOC1"));
    textIfAny(address, "etaj", col(q, "ETAJ1"));
    text(address, "numar", rantext::TrimOrDot(col(q, "NR1")));
    textIfAny(address, "scara", col(q, "SCARA1"));
    text(address, "sirutaJudet", volumeRow ? volumeRow->CountyCode : QString());
    text(address, "sirutaLocalitate", volumeCode);
    text(address, "sirutaUAT", volumeRow ? volumeRow->UatCode : QString());
    text(address, "strada", rantext::TrimOrDot(col(q, "STRADA1")));

    textIfAny(data, "codExploatatie", col(q, "CODEXPL1"));

    Node fiscal = TStatistica::AddElement(data, "domiciliuFiscalRo");
    if (type == 2) {
        textIfAny(fiscal, "apartament", col(q, "APART2"));
        textIfAny(fiscal, "bloc", col(q, "BLOC2"));
        textIfAny(fiscal, "etaj", col(q, "ETAJ2"));
        textIfAny(fiscal, "numar", col(q, "NR2"));
        textIfAny(fiscal, "scara", col(q, "SCARA2"));
        sirutaCodes(fiscal, s.Locality(col(q, "SIRUTA2")));
        text(fiscal, "strada", rantext::TrimOrDot(col(q, "STRADA2")));
    } else {
        const QString uatCode = s.UatCode();
        const TStatistica::SirutaRow* county = volumeRow ? volumeRow : s.Uat(uatCode);
        text(fiscal, "sirutaJudet", county ? county->CountyCode : QString());
        text(fiscal, "sirutaLocalitate", volumeCode);
        text(fiscal, "sirutaUAT", uatCode);
        text(fiscal, "strada", rantext::TrimOrDot(col(q, "STRADA1")));
    }

    if (rantext::PositiveWhole(col(q, "NUI1")))
        text(data, "nrUnicIdentificare", col(q, "NUI1"));
    position(data, q);
    text(data, "tipDetinator", QString::number(type));
    text(data, "tipExploatatie", number(q, "TIPEXPLOAT"));

    const qlonglong household = q.AsInteger(QStringLiteral("IDID"));
    const Head head = heads.take(s, household);
    s.HeadCodes.insert(household, head.cnp);
    // A holder of type 1 registered as an authorised person or an individual or family
    // enterprise is a legal person too for the server, which wants its legal elements (and
    // refuses them for any other holder). Its code is the stored unique code, else the head's.
    if (type == 1 && q.AsInteger(QStringLiteral("TIPEXPLOAT")) == 2) {
        const QString name = col(q, "NUME1");
        Node legal = TStatistica::AddElement(data, "elementeJuridice");
        const QString code = col(q, "CUIR");
        TStatistica::SetAttribute(TStatistica::AddElement(legal, "cui"), "value", code.isEmpty() ? head.cnp : code);
        text(legal, "denumire", rantext::TrimOrDot(name));
        text(legal, "formaOrganizareRC", rantext::PersonLegalForm(name));
    }
    Node holder = TStatistica::AddElement(data, "gospodar");
    text(holder, "nume", head.surname);
    text(holder, "prenume", head.firstName);
    text(holder, "initialaTata", head.initial);
    TStatistica::SetAttribute(TStatistica::AddElement(holder, "cnp"), "value", head.cnp);
}

void writePJ(TStatistica& s, Node chapter, const TStatistica::ChapterRow& q)
{
    const int type = int(q.AsInteger(QStringLiteral("TIPRA")));
    // Type 3 keeps the entity's block, type 4 the subunit's.
    const auto own = [&](const char* stem) { return col(q, (QByteArray(stem) + (type == 4 ? "4" : "3")).constData()); };
    Node data = TStatistica::AddElement(chapter, "date_identificare_gospodarie_PJ");

    Node address = TStatistica::AddElement(data, "adresaGospodarie");
    text(address, "numar", rantext::TrimOrDot(col(q, "NR3")));
    sirutaCodes(address, s.Locality(col(q, "SIRUTA")));
    text(address, "strada", rantext::TrimOrDot(col(q, "STRADA3")));

    const QString farmCode = col(q, "CODEXPL4");
    text(data, "codExploatatie", type == 4 && !farmCode.isEmpty() ? rantext::IntText(farmCode) : QStringLiteral("0"));

    Node fiscal = TStatistica::AddElement(data, "domiciliuFiscalRo");
    static const std::pair<const char*, const char*> parts[] = {
        {"APART", "apartament"}, {"BLOC", "bloc"}, {"ETAJ", "etaj"}, {"NR", "numar"}, {"SCARA", "scara"}};
    for (const auto& [stem, name] : parts)
        textIfAny(fiscal, name, own(stem));
    sirutaCodes(fiscal, s.Locality(col(q, "SIRUTA3")));
    textIfAny(fiscal, "strada", own("STRADA"));

    textIfAny(data, "nrUnicIdentificare", col(q, "NUIR"));
    position(data, q);
    text(data, "tipDetinator", QString::number(type));
    text(data, "tipExploatatie", number(q, "TIPEXPLOAT"));

    Node repAddress = TStatistica::AddElement(data, "adresaReprezentantLegal");
    text(repAddress, "apartament", rantext::TrimOrDot(col(q, "APARTR")));
    text(repAddress, "bloc", rantext::TrimOrDot(col(q, "BLOCR")));
    text(repAddress, "etaj", rantext::TrimOrDot(col(q, "ETAJR")));
    text(repAddress, "numar", rantext::TrimOrDot(col(q, "NRR")));
    text(repAddress, "scara", rantext::TrimOrDot(col(q, "SCARAR")));
    sirutaCodes(repAddress, s.Locality(col(q, "SIRUTAR")));
    text(repAddress, "strada", rantext::TrimOrDot(col(q, "STRADAR")));

    Node entity = TStatistica::AddElement(data, "persoanaJuridica");
    TStatistica::SetAttribute(TStatistica::AddElement(entity, "cui"), "value", q.AsString(QStringLiteral("CUIR")));
    text(entity, "denumire", rantext::TrimOrDot(own("NUME")));
    text(entity, "formaOrganizareRC", rantext::LegalForm(col(q, "NUME3")));

    QString surname, firstName, initial;
    rantext::RepresentativeName(q.AsString(QStringLiteral("NUMER")), surname, firstName, initial);
    Node rep = TStatistica::AddElement(data, "reprezentantLegal");
    text(rep, "nume", surname);
    text(rep, "prenume", firstName);
    text(rep, "initialaTata", initial);
    TStatistica::SetAttribute(TStatistica::AddElement(rep, "cnp"), "value", kPlaceholderCnp);
}

} // namespace

namespace ranpasses {

void Cap0_12(TStatistica& s)
{
    Heads heads;
    heads.load(s);
    s.SubstituteCounter = 11000;
    if (!s.SirutaOpen())
        s.OpenSiruta();
    TStatistica::ChapterQuery q;
    q.Progress = QStringLiteral("Cap0_12...");
    q.SQL = householdQuery(s, QStringLiteral("B.TIPRA IN (1,2)"));
    q.Params = {QStringLiteral("DA")};
    q.Begin = [&](Node household, const TStatistica::ChapterRow& row) {
        const Node chapter = TStatistica::ChapterElement(household, QStringLiteral("CAP0_12"),
                                                         QStringLiteral("Date de identificare a gospodariei detinute de persoana fizica"));
        writePF(s, heads, chapter, row);
        return chapter;
    };
    s.ChapterPass(QStringLiteral("CAP0_12"), q);
}

void Cap0_34(TStatistica& s)
{
    if (!s.SirutaOpen())
        s.OpenSiruta();
    TStatistica::ChapterQuery q;
    q.Progress = QStringLiteral("Cap0_34...");
    q.SQL = householdQuery(s, QStringLiteral("B.TIPRA>2"));
    q.Params = {QStringLiteral("DA")};
    q.Begin = [&](Node household, const TStatistica::ChapterRow& row) {
        const Node chapter = TStatistica::ChapterElement(household, QStringLiteral("CAP0_34"),
                                                         QStringLiteral("Date de identificare a gospodariei detinute de persoana juridica"));
        writePJ(s, chapter, row);
        return chapter;
    };
    s.ChapterPass(QStringLiteral("CAP0_34"), q);
    s.CloseSiruta();
}

} // namespace ranpasses
