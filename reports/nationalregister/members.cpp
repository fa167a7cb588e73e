// The members chapter CAP1: one document per household of types 1 and 2 with members in the year.
#include "reports/nationalregister/passes.h"

#include "reports/nationalregister/exportrun.h"
#include "reports/nationalregister/rantext.h"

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

void Cap1(TStatistica& s)
{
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
    q.Begin = [](pugi::xml_node household, const TStatistica::ChapterRow&) {
        return TStatistica::ChapterElement(household, QStringLiteral("CAP1"),
                                           QStringLiteral("Componenta gospodariei/exploatatiei agricole fara personalitate juridica"));
    };
    q.Row = [&s](pugi::xml_node chapter, const TStatistica::ChapterRow& row) {
        const auto add = [](pugi::xml_node parent, const char* name, const QString& value) {
            TStatistica::SetText(TStatistica::AddElement(parent, name), value);
        };
        pugi::xml_node member = TStatistica::AddElement(chapter, "membru_gospodarie");
        pugi::xml_node data = TStatistica::AddElement(member, "dateMembruGospodarie");
        QString firstName, initial;
        rantext::MemberFirstName(row.AsString(QStringLiteral("PRENUME")), row.AsString(QStringLiteral("INIT")), firstName,
                                 initial);
        add(data, "nume", rantext::TrimOrDot(row.AsString(QStringLiteral("NUME"))));
        add(data, "prenume", firstName);
        add(data, "initialaTata", initial);
        TStatistica::SetAttribute(TStatistica::AddElement(data, "cnp"), "value",
                                  ranpasses::MemberCode(s, row.AsInteger(QStringLiteral("IDID")),
                                                        row.AsInteger(QStringLiteral("RAND")),
                                                        row.AsString(QStringLiteral("CNP"))));
        const QString code = row.AsString(QStringLiteral("COD"));
        add(member, "codLegaturaRudenie", code.trimmed());
        add(member, "codRand", QString::number(row.AsInteger(QStringLiteral("RAND"))));
        add(member, "denumireLegaturaRudenie", rantext::KinshipText(code));
    };
    s.ChapterPass(QStringLiteral("CAP1"), q);
}

} // namespace ranpasses
