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
    // The run's thread reads a building and its locality's codes (the nomenclature is its own);
    // a writer thread makes the element, the household's first building the chapter too.
    q.Build = [&s, area, type, built](const TStatistica::ChapterRow& row, const QDateTime&) -> TStatistica::HouseholdBuild {
        const qlonglong number = row.AsInteger(QStringLiteral("RAND"));
        // The server takes no building without its year of completion (neither 0 nor empty):
        // the household's document waits until the year is filled in.
        const bool noYear = row.IsNull(built);
        const double year = row.AsFloat(built);
        if (noYear || year < 1)
            s.RefuseDocument(QStringLiteral("cladirea ") + QString::number(number) + QStringLiteral(" nu are anul terminarii"));
        // A code the nomenclature lacks gives empty codes, never those of another locality.
        const QString code = row.AsString(QStringLiteral("SIRUTA")).trimmed();
        const TStatistica::SirutaRow* locality = s.Locality(code);
        return [registerYear = s.Year, code, county = locality ? locality->CountyCode : QString(),
                unit = locality ? locality->UatCode : QString(), street = row.AsString(QStringLiteral("ADRESA")),
                completed = noYear ? QString() : rantext::NumberText(year), buildingCode = row.AsString(type),
                id = QString::number(row.AsInteger(QStringLiteral("IDID"))) + QString::number(number),
                // The server takes the areas as whole square metres.
                surface = rantext::RoundedText(row.AsFloat(area)), zone = row.AsString(QStringLiteral("ZONA"))](Node household) {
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
            S::AddText(address, "strada", street);
            S::AddText(building, "anulTerminarii", completed);
            S::AddText(building, "codDestinatieCladire", buildingCode.mid(4, 1));
            S::AddText(building, "codTipCladire", buildingCode.left(3));
            S::AddText(building, "identificator", id);
            S::AddText(building, "identificatorCadastralElectronic", QStringLiteral("0"));
            S::AddValue(building, "suprafataConstruitaDesfasurataMP", surface);
            S::AddValue(building, "suprafataConstruitaLaSolMP", surface);
            S::AddText(building, "zona", zone);
        };
    };
    s.OpenSiruta();
    s.ChapterPass(QStringLiteral("CAP11"), q);
    s.CloseSiruta();
}

} // namespace ranpasses
