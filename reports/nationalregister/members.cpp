// The members chapter CAP1: one document per household of types 1 and 2 with members in the year.
#include "reports/nationalregister/passes.h"

#include "reports/nationalregister/exportrun.h"
#include "reports/nationalregister/rantext.h"

#include <QHash>

namespace ranpasses {

QString MemberCode(const TStatistica& s, qlonglong Household, qlonglong Row, const QString& Stored)
{
    if (Row == 1) {
        const auto head = s.HeadCodes.constFind(Household);
        if (head != s.HeadCodes.constEnd())
            return *head;
    }
    return Stored;
}

namespace {

// The columns a member's element takes, copied for the writer thread.
const auto kMemberColumns = std::make_shared<const QStringList>(
    QStringList{QStringLiteral("RAND"), QStringLiteral("NUME"), QStringLiteral("PRENUME"), QStringLiteral("INIT"),
                QStringLiteral("CNP"), QStringLiteral("COD")});

// A person belongs to one household: the server refuses a chapter 1 naming a code that is the
// head of another household (identification goes first) or that an earlier household's chapter
// 1 already named. Those households' chapters 1 are refused, each with the code and the other
// household.
void refuseSharedCodes(TStatistica& s)
{
    QHash<QString, qlonglong> owner;   // code -> the household that named it first
    for (auto it = s.HeadCodes.constBegin(); it != s.HeadCodes.constEnd(); ++it)
        owner.insert(*it, it.key());
    // Walked one row at a time: a large commune's members would take tens of MB held whole.
    sql::Cursor rows;
    rows.SQL = {QStringLiteral("SELECT B.IDID, A.RAND, A.NUME, A.PRENUME, A.CNP FROM ") + s.Table("Cap1.dbf") +
                    QStringLiteral(" A, ") + s.Table("Identificare.dbf") + QStringLiteral(" B, ") + s.Table("Volume.dbf") +
                    QStringLiteral(" C"),
                QStringLiteral("WHERE A.IDID=B.IDID AND B.IDVOL=C.IDVOL AND A.ANUL=? AND C.TIPRA<3 AND B.ANULAT<>?"),
                QStringLiteral("ORDER BY B.IDID, A.RAND")};
    rows.Params = {s.Year.toInt(), QStringLiteral("DA")};
    rows.Open();
    const QString placeholder = QLatin1String(rantext::PlaceholderCnp);
    QStringList codes;   // the current household's
    bool refused = false;
    qlonglong current = 0;
    const auto close = [&] {
        if (!refused)
            for (const QString& c : codes)
                if (!owner.contains(c))
                    owner.insert(c, current);
        codes.clear();
        refused = false;
    };
    for (; !rows.Eof(); rows.Next()) {
        const qlonglong household = rows.Value(0).toLongLong();
        if (household != current) {
            close();
            current = household;
        }
        const QString code = MemberCode(s, household, rows.Value(1).toLongLong(), rows.Value(4).toString().trimmed()).trimmed();
        if (code.isEmpty() || code == placeholder)
            continue;
        const auto other = owner.constFind(code);
        if (other != owner.constEnd() && *other != household) {
            s.RefuseDocument(QStringLiteral("CAP1"), household,
                             QStringLiteral("CNP ") + code + QStringLiteral(" (") +
                                 (rows.Value(2).toString().trimmed() + QLatin1Char(' ') + rows.Value(3).toString().trimmed())
                                     .trimmed() +
                                 QStringLiteral(") apartine si gospodariei IDID ") + QString::number(*other));
            refused = true;
        }
        codes << code;
    }
    close();
    rows.Close();
}

} // namespace

void Cap1(TStatistica& s)
{
    refuseSharedCodes(s);
    TStatistica::ChapterQuery q;
    q.Progress = QStringLiteral("Cap1...");
    q.SQL = QStringList{QStringLiteral("SELECT A.RAND, A.NUME, A.INIT, A.PRENUME, A.CNP, A.COD,"),
                        QStringLiteral("B.IDID, C.LOCALIT"),
                        QStringLiteral("FROM ") + s.Table("Cap1.dbf") + QStringLiteral(" A, ") + s.Table("Identificare.dbf") +
                            QStringLiteral(" B, ") + s.Table("Volume.dbf") + QStringLiteral(" C"),
                        QStringLiteral("WHERE A.IDID=B.IDID AND B.IDVOL=C.IDVOL"),
                        QStringLiteral("AND A.ANUL=? AND C.TIPRA<3 AND B.ANULAT<>?"),
                        // Members of one code keep their row order.
                        QStringLiteral("ORDER BY B.IDID, A.COD, A.RAND")};
    q.Params = {s.Year.toInt(), QStringLiteral("DA")};
    q.SeveralPerHousehold = true;
    // The run's thread copies a member's columns (and a head's code given in this run); a
    // writer thread reads them and makes the element, the household's first member the
    // chapter too.
    q.Build = [&s](const TStatistica::ChapterRow& row, const QDateTime&) -> TStatistica::HouseholdBuild {
        const qlonglong household = row.AsInteger(QStringLiteral("IDID"));
        // The head's code, when this run gave one (MemberCode): the code map stays the run's.
        const auto head = s.HeadCodes.constFind(household);
        const bool given = head != s.HeadCodes.constEnd() && row.AsInteger(QStringLiteral("RAND")) == 1;
        return [copied = row.Copy(kMemberColumns), given, headCode = given ? *head : QString()](pugi::xml_node household) {
            const qlonglong number = copied.AsInteger(QStringLiteral("RAND"));
            QString firstName, initial;
            rantext::MemberFirstName(copied.AsString(QStringLiteral("PRENUME")), copied.AsString(QStringLiteral("INIT")),
                                     firstName, initial);
            const QString surname = rantext::TrimOrDot(copied.AsString(QStringLiteral("NUME")));
            const QString cnp = given ? headCode : copied.AsString(QStringLiteral("CNP"));
            const QString code = copied.AsString(QStringLiteral("COD"));
            const auto add = [](pugi::xml_node parent, const char* name, const QString& value) {
                TStatistica::SetText(TStatistica::AddElement(parent, name), value);
            };
            pugi::xml_node chapter = household.first_child();
            if (!chapter)
                chapter = TStatistica::ChapterElement(
                    household, QStringLiteral("CAP1"),
                    QStringLiteral("Componenta gospodariei/exploatatiei agricole fara personalitate juridica"));
            pugi::xml_node member = TStatistica::AddElement(chapter, "membru_gospodarie");
            pugi::xml_node data = TStatistica::AddElement(member, "dateMembruGospodarie");
            add(data, "nume", surname);
            add(data, "prenume", firstName);
            add(data, "initialaTata", initial);
            TStatistica::SetAttribute(TStatistica::AddElement(data, "cnp"), "value", cnp);
            add(member, "codLegaturaRudenie", code.trimmed());
            add(member, "codRand", QString::number(number));
            add(member, "denumireLegaturaRudenie", rantext::KinshipText(code));
        };
    };
    s.ChapterPass(QStringLiteral("CAP1"), q);
}

} // namespace ranpasses
