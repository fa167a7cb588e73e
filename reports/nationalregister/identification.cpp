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

// A row of the walk (ChapterRow) or its copy (CopiedRow).
template <typename Row>
QString col(const Row& q, const char* name)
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

template <typename Row>
QString number(const Row& q, const char* name)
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
        // One walk of the heads. Every code a head of this pass holds is among them; so is that
        // of a cancelled household's head, which no household of the pass asks for.
        sql::Cursor rows;
        rows.SQL = {QStringLiteral("SELECT IDID, NUME, PRENUME, INIT, CNP FROM ") + s.Table("Cap1.dbf"),
                    QStringLiteral("WHERE RAND=1 AND ANUL=?"), QStringLiteral("ORDER BY IDID")};
        rows.Params = {s.Year.toInt()};
        rows.Open();
        for (; !rows.Eof(); rows.Next()) {
            const QString code = rows.Value(4).toString().trimmed();
            if (!code.isEmpty() && code != kPlaceholderCnp)
                unused.insert(code);
            const qlonglong id = rows.Value(0).toLongLong();
            if (!byHousehold.contains(id))
                byHousehold.insert(id, {rantext::TrimOrDot(rows.Value(1).toString()), rantext::TrimOrDot(rows.Value(2).toString()),
                                        rantext::TrimOrDot(rows.Value(3).toString()), code});
        }
        rows.Close();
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

// What a natural person's identification is made of, for a writer thread that builds the
// element.
struct PersonHousehold {
    struct Address {   // a part not given is empty and left out
        QString apartment, block, floor, number, stair, county, locality, unit, street;
    };
    int type = 0;
    qlonglong farming = 0;
    Address home, fiscal;
    QString farmCode, uniqueNumber, position, volume, roll, legalName, legalCode;
    Head head;
};

// What the run's thread gives a household's identification: the head's code, given in the
// households' order, and the codes read from the nomenclature, which is the run's thread's.
struct PersonCodes {
    Head head;
    QString homeCounty, homeUnit;                          // of the volume's locality
    QString fiscalCounty, fiscalLocality, fiscalUnit;      // type 2: of the fiscal address's
};

const auto kPersonColumns = std::make_shared<const QStringList>(QStringList{
    QStringLiteral("TIPRA"),   QStringLiteral("SIRUTA"),     QStringLiteral("APART1"),  QStringLiteral("BLOC1"),
    QStringLiteral("ETAJ1"),   QStringLiteral("NR1"),        QStringLiteral("SCARA1"),  QStringLiteral("STRADA1"),
    QStringLiteral("CODEXPL1"), QStringLiteral("APART2"),    QStringLiteral("BLOC2"),   QStringLiteral("ETAJ2"),
    QStringLiteral("NR2"),     QStringLiteral("SCARA2"),     QStringLiteral("STRADA2"), QStringLiteral("NUI1"),
    QStringLiteral("POZ"),     QStringLiteral("VOLUM"),      QStringLiteral("ROL"),     QStringLiteral("TIPEXPLOAT"),
    QStringLiteral("NUME1"),   QStringLiteral("CUIR")});

PersonCodes readCodes(TStatistica& s, Heads& heads, const TStatistica::SirutaRow* unitRow, const TStatistica::ChapterRow& q)
{
    PersonCodes c;
    const qlonglong household = q.AsInteger(QStringLiteral("IDID"));
    c.head = heads.take(s, household);
    s.HeadCodes.insert(household, c.head.cnp);
    const TStatistica::SirutaRow* volumeRow = s.Locality(col(q, "SIRUTA"));
    if (volumeRow) {
        c.homeCounty = volumeRow->CountyCode;
        c.homeUnit = volumeRow->UatCode;
    }
    if (q.AsInteger(QStringLiteral("TIPRA")) == 2) {
        if (const TStatistica::SirutaRow* fiscalRow = s.Locality(col(q, "SIRUTA2"))) {
            c.fiscalCounty = fiscalRow->CountyCode;
            c.fiscalLocality = fiscalRow->LocalityCode;
            c.fiscalUnit = fiscalRow->UatCode;
        }
    } else {
        const TStatistica::SirutaRow* county = volumeRow ? volumeRow : unitRow;
        c.fiscalCounty = county ? county->CountyCode : QString();
        c.fiscalUnit = s.UatCode();
    }
    return c;
}

PersonHousehold readPF(const TStatistica::CopiedRow& q, PersonCodes c)
{
    PersonHousehold p;
    p.type = int(q.AsInteger(QStringLiteral("TIPRA")));
    const QString volumeCode = col(q, "SIRUTA");
    p.home = {col(q, "APART1"),
              col(q, "BLOC1"),
              col(q, "ETAJ1"),
              rantext::TrimOrDot(col(q, "NR1")),
              col(q, "SCARA1"),
              c.homeCounty,
              volumeCode,
              c.homeUnit,
              rantext::TrimOrDot(col(q, "STRADA1"))};
    p.farmCode = col(q, "CODEXPL1");
    if (p.type == 2) {
        p.fiscal = {col(q, "APART2"),
                    col(q, "BLOC2"),
                    col(q, "ETAJ2"),
                    col(q, "NR2"),
                    col(q, "SCARA2"),
                    c.fiscalCounty,
                    c.fiscalLocality,
                    c.fiscalUnit,
                    rantext::TrimOrDot(col(q, "STRADA2"))};
    } else {
        p.fiscal.county = c.fiscalCounty;
        p.fiscal.locality = volumeCode;
        p.fiscal.unit = c.fiscalUnit;
        p.fiscal.street = p.home.street;
    }
    if (rantext::PositiveWhole(col(q, "NUI1")))
        p.uniqueNumber = col(q, "NUI1");
    p.position = number(q, "POZ");
    p.volume = number(q, "VOLUM");
    if (rantext::PositiveWhole(col(q, "ROL")))
        p.roll = col(q, "ROL");
    p.farming = q.AsInteger(QStringLiteral("TIPEXPLOAT"));
    p.head = std::move(c.head);
    // A holder of type 1 registered as an authorised person or an individual or family
    // enterprise is a legal person too for the server, which wants its legal elements (and
    // refuses them for any other holder). Its code is the stored unique code, else the head's.
    if (p.type == 1 && p.farming == 2) {
        p.legalName = col(q, "NUME1");
        const QString code = col(q, "CUIR");
        p.legalCode = code.isEmpty() ? p.head.cnp : code;
    }
    return p;
}

// The parts given (the household's number is never empty: "." stands for none), then the
// codes and the street.
void writeAddress(Node address, const PersonHousehold::Address& a)
{
    textIfAny(address, "apartament", a.apartment);
    textIfAny(address, "bloc", a.block);
    textIfAny(address, "etaj", a.floor);
    textIfAny(address, "numar", a.number);
    textIfAny(address, "scara", a.stair);
    text(address, "sirutaJudet", a.county);
    text(address, "sirutaLocalitate", a.locality);
    text(address, "sirutaUAT", a.unit);
    text(address, "strada", a.street);
}

void writePF(Node chapter, const PersonHousehold& p)
{
    Node data = TStatistica::AddElement(chapter, "date_identificare_gospodarie_PF");

    writeAddress(TStatistica::AddElement(data, "adresaGospodarie"), p.home);

    textIfAny(data, "codExploatatie", p.farmCode);

    writeAddress(TStatistica::AddElement(data, "domiciliuFiscalRo"), p.fiscal);

    textIfAny(data, "nrUnicIdentificare", p.uniqueNumber);
    Node pos = TStatistica::AddElement(data, "pozitieGospodarie");
    text(pos, "pozitiaAnterioara", p.position);
    text(pos, "pozitieCurenta", p.position);
    text(pos, "volumul", p.volume);
    textIfAny(pos, "rolNominalUnic", p.roll);
    text(data, "tipDetinator", QString::number(p.type));
    text(data, "tipExploatatie", QString::number(p.farming));

    if (p.type == 1 && p.farming == 2) {
        Node legal = TStatistica::AddElement(data, "elementeJuridice");
        TStatistica::SetAttribute(TStatistica::AddElement(legal, "cui"), "value", p.legalCode);
        text(legal, "denumire", rantext::TrimOrDot(p.legalName));
        text(legal, "formaOrganizareRC", rantext::PersonLegalForm(p.legalName));
    }
    Node holder = TStatistica::AddElement(data, "gospodar");
    text(holder, "nume", p.head.surname);
    text(holder, "prenume", p.head.firstName);
    text(holder, "initialaTata", p.head.initial);
    TStatistica::SetAttribute(TStatistica::AddElement(holder, "cnp"), "value", p.head.cnp);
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
    // The nomenclature is the run's thread's: a writer gets the codes read from it.
    const TStatistica::SirutaRow* unitRow = s.Uat(s.UatCode());
    q.Build = [&s, &heads, unitRow](const TStatistica::ChapterRow& row, const QDateTime&) -> TStatistica::HouseholdBuild {
        return [codes = readCodes(s, heads, unitRow, row), copied = row.Copy(kPersonColumns)](Node household) {
            writePF(TStatistica::ChapterElement(household, QStringLiteral("CAP0_12"),
                                                QStringLiteral("Date de identificare a gospodariei detinute de persoana fizica")),
                    readPF(copied, codes));
        };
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
