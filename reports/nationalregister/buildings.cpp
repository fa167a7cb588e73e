// The buildings chapter CAP11: one "cladire" per building with an area in the working year's column.
#include "reports/nationalregister/passes.h"

#include "reports/nationalregister/exportrun.h"
#include "reports/nationalregister/rantext.h"

namespace {

using Node = pugi::xml_node;
using S = TStatistica;

// The year's column of a building record: 1 for 2015 up to 5 for 2019.
int yearColumn(const QString& year)
{
    bool ok = false;
    const int k = year.trimmed().toInt(&ok) - 2014;
    if (!ok || k < 1 || k > 5)
        throw TStatistica::ExportError(QStringLiteral("Anul ") + year + QStringLiteral(" nu este un an al registrului!"));
    return k;
}

} // namespace

namespace ranpasses {

void Cap11(TStatistica& s)
{
    const QString k = QString::number(yearColumn(s.Year));
    const QString area = QStringLiteral("SUPRAF") + k, type = QStringLiteral("TIP") + k, built = QStringLiteral("ANULT") + k;

    TStatistica::ChapterQuery q;
    q.Progress = QStringLiteral("Cap.11...");
    q.SQL = QStringList{QStringLiteral("SELECT A.*, B.ANULAT, C.SIRUTA")} + s.JoinedTable("Cap11.dbf", true) +
            QStringList{QStringLiteral("WHERE B.ANULAT<>?"), QStringLiteral("AND A.") + area + QStringLiteral(">0"),
                        QStringLiteral("ORDER BY A.IDID, A.RAND")};
    q.Params = {QStringLiteral("DA")};
    q.SeveralPerHousehold = true;
    // The run's thread reads what the refusal and the locality's codes need (the nomenclature
    // is its own) and copies the building's columns; a writer thread makes the element, the
    // household's first building the chapter too.
    const auto columns = std::make_shared<const QStringList>(QStringList{
        QStringLiteral("IDID"), QStringLiteral("RAND"), QStringLiteral("ADRESA"), QStringLiteral("ZONA"), area, type, built});
    q.Build = [&s, area, type, built, columns](const TStatistica::ChapterRow& row,
                                               const QDateTime&) -> TStatistica::HouseholdBuild {
        // The server takes no building without its year of completion (neither 0 nor empty):
        // the household's document waits until the year is filled in.
        if (row.IsNull(built) || row.AsFloat(built) < 1)
            s.RefuseDocument(QStringLiteral("cladirea ") + QString::number(row.AsInteger(QStringLiteral("RAND"))) +
                             QStringLiteral(" nu are anul terminarii"));
        // A code the nomenclature lacks gives empty codes, never those of another locality.
        const QString code = row.AsString(QStringLiteral("SIRUTA")).trimmed();
        const TStatistica::SirutaRow* locality = s.Locality(code);
        return [registerYear = s.Year, code, county = locality ? locality->CountyCode : QString(),
                unit = locality ? locality->UatCode : QString(), area, type, built,
                copied = row.Copy(columns)](Node household) {
            const QString completed = copied.FieldByName(built).isNull() ? QString() : rantext::NumberText(copied.AsFloat(built));
            const QString buildingCode = copied.AsString(type);
            const QString id = QString::number(copied.AsInteger(QStringLiteral("IDID"))) +
                               QString::number(copied.AsInteger(QStringLiteral("RAND")));
            // The server takes the areas as whole square metres.
            const QString surface = rantext::RoundedText(copied.AsFloat(area));
            Node chapter = household.last_child().last_child();
            if (!chapter)
                chapter = TStatistica::ChapterElement(TStatistica::YearElement(household, registerYear), QStringLiteral("CAP11"),
                                                      QStringLiteral("Cladiri existente la începutul anului pe raza localitatii"));
            Node building = S::AddElement(chapter, "cladire");
            Node address = S::AddElement(building, "adresa");
            S::AddText(address, "apartament", QStringLiteral("0"));
            S::AddText(address, "bloc", QStringLiteral("."));
            S::AddText(address, "etaj", QStringLiteral("."));
            S::AddText(address, "numar", QStringLiteral("0"));
            S::AddText(address, "scara", QStringLiteral("."));
            S::AddText(address, "sirutaJudet", county);
            S::AddText(address, "sirutaLocalitate", code);
            S::AddText(address, "sirutaUAT", unit);
            S::AddText(address, "strada", copied.AsString(QStringLiteral("ADRESA")));
            S::AddText(building, "anulTerminarii", completed);
            S::AddText(building, "codDestinatieCladire", buildingCode.mid(4, 1));
            S::AddText(building, "codTipCladire", buildingCode.left(3));
            S::AddText(building, "identificator", id);
            S::AddText(building, "identificatorCadastralElectronic", QStringLiteral("0"));
            S::AddValue(building, "suprafataConstruitaDesfasurataMP", surface);
            S::AddValue(building, "suprafataConstruitaLaSolMP", surface);
            S::AddText(building, "zona", copied.AsString(QStringLiteral("ZONA")));
        };
    };
    s.OpenSiruta();
    s.ChapterPass(QStringLiteral("CAP11"), q);
    s.CloseSiruta();
}

} // namespace ranpasses
