// The parcels chapter CAP2b: one "identificare_teren" per parcel of the working year in the unit.
#include "reports/nationalregister/passes.h"

#include "reports/nationalregister/exportrun.h"
#include "core/routines.h"
#include "reports/nationalregister/rantext.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

namespace {

using Node = pugi::xml_node;
using S = TStatistica;

const QString kPlaceholderCnp = QLatin1String(rantext::PlaceholderCnp);

// The deed's kind, read from its free text: the first row with a keyword found wins.
struct DeedKind {
    const char* Code;
    std::initializer_list<const char*> Keywords;
};

const DeedKind kDeedKinds[] = {
    {"CP", {"CVC", "CV"}},           {"CD", {"donatie", "cd"}},          {"CM", {"CM", "mostenire"}},
    {"AV", {"AV", "adeverinta"}},    {"TP", {"TP"}},                     {"DP", {"DP"}},
    {"OP", {"OP"}},                  {"APV", {"AP", "partaj"}},          {"ADD", {"dezlipire", "dezmembrare"}},
    {"HJ", {"HJ", "judecatoreasca"}}, {"AAC", {"alipire", "comasare"}}, {"CMO", {"certificat", "CMO"}},
};

QString deedCode(const QString& deed)
{
    const rantext::WordText text(deed);
    for (const DeedKind& k : kDeedKinds)
        for (const char* word : k.Keywords)
            if (text.Contains(QLatin1String(word)))
                return QLatin1String(k.Code);
    return QStringLiteral("ALT");
}

QString trimmed(const TStatistica::CopiedRow& q, const char* column)
{
    return q.AsString(QLatin1String(column)).trimmed();
}

QString orZero(const QString& text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("0") : text;
}

// The members of each household in the working year by name, as chapter 1 writes them: the
// server takes as owners only members of the household, matched on their code and father's
// initial together.
struct Member {
    QString key, surname, firstName, initial, code;
};
// A household's few members in a short list: a hash per household would cost kilobytes each.
using Members = QList<Member>;
using MemberCodes = QHash<qlonglong, Members>;

const Member* findMember(const Members& members, const QString& key)
{
    for (const Member& m : members)
        if (m.key == key)
            return &m;
    return nullptr;
}

QString nameKey(const QString& surname, const QString& firstName)
{
    const auto part = [](const QString& t) {
        const QString c = TForm1Routines::CleanText(t).toUpper();
        return c == QLatin1String(".") ? QString() : c;
    };
    return part(surname) + QLatin1Char('\n') + part(firstName);
}

// Chapter 1's rows of the year read straight from the table (no statement, nor its copy of
// every row's values), grouped by household as they come and ordered per household by row as
// SQL orders them (a blank first). A household's first member of a name is the one kept.
MemberCodes memberCodes(TStatistica& s)
{
    struct Candidate {
        std::pair<bool, double> household, row;   // as SQL orders them: a blank first
        quint32 read;                             // file order, for rows SQL would not tell apart
        Member member;
    };
    QHash<qlonglong, std::vector<Candidate>> read;
    const int year = s.Year.toInt();
    sql::TableWalk walk(s.Table("Cap1.dbf"), {QStringLiteral("ANUL"), QStringLiteral("IDID"), QStringLiteral("RAND"),
                                              QStringLiteral("NUME"), QStringLiteral("PRENUME"), QStringLiteral("INIT"),
                                              QStringLiteral("CNP")});
    // A number as SQL orders it and as the row's value gives it (NULL as 0).
    const auto number = [&walk](int at, std::pair<bool, double>* key) {
        const sql::Cursor::Number n = walk.NumberAt(at);
        *key = {!walk.IsNull(at), n.whole ? double(n.integer) : n.real};
        return n.whole ? n.integer : QVariant(n.real).toLongLong();
    };
    for (quint32 k = 0; walk.Next(); ++k) {
        std::pair<bool, double> yearKey;
        number(0, &yearKey);
        if (yearKey != std::make_pair(true, double(year)))
            continue;
        Candidate c;
        const qlonglong household = number(1, &c.household);
        const qlonglong row = number(2, &c.row);
        c.member.code = ranpasses::MemberCode(s, household, row, walk.TextAt(6).trimmed());
        if (c.member.code.isEmpty())
            continue;
        c.read = k;
        const QString surname = walk.TextAt(3);
        rantext::MemberFirstName(walk.TextAt(4), walk.TextAt(5), c.member.firstName, c.member.initial);
        c.member.key = nameKey(surname, c.member.firstName);
        c.member.surname = rantext::TrimOrDot(surname);
        read[household].push_back(std::move(c));
    }
    MemberCodes codes;
    codes.reserve(read.size());
    for (auto it = read.begin(); it != read.end(); ++it) {
        std::vector<Candidate>& rows = it.value();
        std::sort(rows.begin(), rows.end(), [](const Candidate& a, const Candidate& b) {
            return std::tie(a.household, a.row, a.read) < std::tie(b.household, b.row, b.read);
        });
        Members& members = codes[it.key()];
        for (Candidate& c : rows)
            if (!findMember(members, c.member.key))
                members.append(std::move(c.member));
        rows = {};
    }
    return codes;
}

void owner(Node parcel, const QString& surname, const QString& firstName, const QString& initial, const QString& cnp)
{
    Node o = S::AddElement(parcel, "proprietar");
    S::AddText(o, "nume", surname);
    S::AddText(o, "prenume", firstName);
    S::AddText(o, "initialaTata", initial.isEmpty() ? QStringLiteral(".") : initial);
    S::AddValue(o, "cnp", cnp);
}

// A holder named in a parcel's holder list: the name as written, split, and the household's
// member of that name, if any.
struct Holder {
    QString name, surname, firstName, initial;
    const Member* member = nullptr;
};

// The holders a parcel's list names; a text too short to name anyone names nobody.
std::vector<Holder> holders(const QString& list, const Members& members)
{
    const QString text = list.trimmed();
    std::vector<Holder> named;
    if (text.size() < 3)
        return named;
    for (const QString& name : rantext::HolderNames(text)) {
        Holder h{name, {}, {}, {}, nullptr};
        rantext::SplitPersonName(name, h.surname, h.firstName, h.initial);
        h.member = findMember(members, nameKey(h.surname, h.firstName));
        named.push_back(std::move(h));
    }
    return named;
}

// One owner per holder: the household's member of that name as chapter 1 writes it (code and
// initial of one person), or the name with the placeholder code; a list naming nobody, or of
// separators only, gives the placeholder owner, so that no parcel goes out without one.
void owners(Node parcel, const QString& list, const Members& members)
{
    const std::vector<Holder> named = holders(list, members);
    for (const Holder& h : named) {
        if (h.member)
            owner(parcel, h.member->surname, h.member->firstName, h.member->initial, h.member->code);
        else
            owner(parcel, h.surname, h.firstName, h.initial, kPlaceholderCnp);
    }
    if (named.empty())
        owner(parcel, QStringLiteral("."), QStringLiteral("."), QStringLiteral("."), QStringLiteral("0"));
}

// In a household whose chapter 1 was refused, a member's code names nobody the server knows:
// the document waits with it.
void refuseUnknownOwners(TStatistica& s, const QString& list, const Members& members)
{
    for (const Holder& h : holders(list, members))
        if (h.member)
            s.RefuseDocument(QStringLiteral("proprietarul ") + h.name.trimmed() +
                             QStringLiteral(" este membru al gospodariei, dar capitolul 1 nu a fost exportat"));
}

void location(Node parcel, const char* kind, const char* title, const QString& value)
{
    if (value.isEmpty())
        return;
    Node l = S::AddElement(parcel, "localizare");
    S::SetAttribute(l, "codTip", QLatin1String(kind));
    S::SetAttribute(l, "denumire", QString::fromUtf8(title));
    S::SetAttribute(l, "valoare", value);
}

// What a parcel's element is made of, read on a writer thread from the columns the run's
// thread copied.
struct Parcel {
    qlonglong row = 0, use = 0;
    QString place, deed, deedNumber, holders, plotNumber, parcelNumber, cadastre, notes, block;
    QDate issued;
    double inside = 0, outside = 0;
};

const auto kParcelColumns = std::make_shared<const QStringList>(
    QStringList{QStringLiteral("RAND"), QStringLiteral("CATEG"), QStringLiteral("TARLA"), QStringLiteral("ACT"),
                QStringLiteral("NRACT"), QStringLiteral("TITULARI"), QStringLiteral("NRTARLA"), QStringLiteral("NRPARC"),
                QStringLiteral("NRCAD"), QStringLiteral("MENTIUNI"), QStringLiteral("BLOCF"), QStringLiteral("DATAELIB"),
                QStringLiteral("SUPIN"), QStringLiteral("SUPEX")});

Parcel readParcel(const TStatistica::CopiedRow& q)
{
    Parcel p;
    p.row = q.AsInteger(QStringLiteral("RAND"));
    p.use = q.AsInteger(QStringLiteral("CATEG"));
    p.place = q.AsString(QStringLiteral("TARLA"));
    p.deed = q.AsString(QStringLiteral("ACT"));
    p.deedNumber = q.AsString(QStringLiteral("NRACT"));
    p.holders = q.AsString(QStringLiteral("TITULARI"));
    p.plotNumber = trimmed(q, "NRTARLA");
    p.parcelNumber = trimmed(q, "NRPARC");
    p.cadastre = trimmed(q, "NRCAD");
    p.notes = q.AsString(QStringLiteral("MENTIUNI"));
    p.block = q.AsString(QStringLiteral("BLOCF"));
    p.issued = q.AsDate(QStringLiteral("DATAELIB"));
    p.inside = q.AsFloat(QStringLiteral("SUPIN"));
    p.outside = q.AsFloat(QStringLiteral("SUPEX"));
    return p;
}

void parcelElement(Node chapter, const Parcel& p, const Members& members)
{
    Node parcel = S::AddElement(chapter, "identificare_teren");
    S::SetAttribute(parcel, "codRand", QString::number(p.row));
    S::SetAttribute(parcel, "denumire", p.place);

    Node deed = S::AddElement(parcel, "act_detinere");
    S::AddText(deed, "codTip", deedCode(p.deed));
    S::AddText(deed, "dataAct", rantext::DateTimeText(p.issued, QTime(0, 0)));
    S::AddText(deed, "emitent", QStringLiteral("Notar"));
    S::AddText(deed, "nrAct", orZero(p.deedNumber));

    owners(parcel, p.holders, members);
    S::AddText(parcel, "codCatFolosinta", QString::number(p.use));
    S::AddText(parcel, "codModalitateDetinere", QStringLiteral("CP"));

    QString numbers;
    if (!p.plotNumber.isEmpty())
        numbers = QStringLiteral("T.") + p.plotNumber + QLatin1Char(' ');
    if (!p.parcelNumber.isEmpty())
        numbers += QStringLiteral("P.") + p.parcelNumber;
    location(parcel, "1", "Nr. topografic al parcelei/tarlalei/solei", numbers.trimmed());
    location(parcel, "2", "Denumirea locului, potrivit toponimiei/denumirii specifice zonei respective",
             p.place.trimmed());
    location(parcel, "3", "C.F. Nr cadastral", p.cadastre);

    S::AddText(parcel, "mentiuni", p.notes.trimmed().isEmpty() ? QStringLiteral("nu exista mentiuni") : p.notes);
    S::AddText(parcel, "nrBlocFizic", rantext::IntText(p.block));

    const double inside = std::trunc(p.inside);
    const bool intra = inside > 0;
    const double area = intra ? inside : std::trunc(p.outside);
    Node zone = S::AddElement(parcel, intra ? "intravilan" : "extravilan");
    S::AddValue(zone, intra ? "intravilanARI" : "extravilanARI", rantext::AresText(area));
    S::AddValue(zone, intra ? "intravilanHA" : "extravilanHA", rantext::HectaresText(area));

    Node shape = S::AddElement(parcel, "geometrieParcelaTeren");
    S::AddText(shape, "referintaGeoXml", QStringLiteral("[]"));
    S::AddText(shape, "isFolosinta", QStringLiteral("false"));
}

} // namespace

namespace ranpasses {

void Cap2b(TStatistica& s)
{
    TStatistica::ChapterQuery q;
    q.Progress = QStringLiteral("Cap2b...");
    q.SQL = QStringList{QStringLiteral("SELECT A.*, C.LOCALIT")} + s.JoinedTable("Cap2b.dbf", true) +
            QStringList{QStringLiteral("WHERE A.ANUL=?"), QStringLiteral("AND A.INLOC=?"), QStringLiteral("AND B.ANULAT<>?"),
                        QStringLiteral("ORDER BY B.IDID, A.RAND")};
    q.Params = {s.Year.toInt(), QStringLiteral("DA"), QStringLiteral("DA")};
    q.SeveralPerHousehold = true;
    // The run's thread copies a parcel's values; a writer thread makes its element, the
    // household's first parcel the chapter too. The members' names are the writers' as well.
    const auto members = std::make_shared<const MemberCodes>(memberCodes(s));
    q.Build = [&s, members, year = s.Year](const TStatistica::ChapterRow& row, const QDateTime&) -> TStatistica::HouseholdBuild {
        const qlonglong household = row.AsInteger(QStringLiteral("IDID"));
        if (s.Refused(QStringLiteral("CAP1"), household))
            refuseUnknownOwners(s, row.AsString(QStringLiteral("TITULARI")), members->value(household));
        return [members, year, household, copied = row.Copy(kParcelColumns)](Node element) {
            Node chapter = element.last_child().last_child();
            if (!chapter)
                chapter = TStatistica::ChapterElement(
                    TStatistica::YearElement(element, year), QStringLiteral("CAP2b"),
                    QStringLiteral("Identificarea pe parcele a terenurilor aflate în proprietate"));
            parcelElement(chapter, readParcel(copied), members->value(household));
        };
    };
    s.ChapterPass(QStringLiteral("CAP2b"), q);
}

} // namespace ranpasses
