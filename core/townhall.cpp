#include "core/townhall.h"

#include "core/settings.h"
#include "platform/dbf/cp1250.h"

#include <algorithm>

namespace {

const QString kConst = QStringLiteral("CONST");

} // namespace

const QStringList& TownHall::Counties()
{
    // The counties by number: the settings file stores the index, and the data folders and
    // exports written earlier use it as the county's number, so the order never changes
    // (BRASOV before BRAILA, VASLUI before VALCEA, as the counties were numbered). Lists that
    // show the names to choose from take CountiesByName().
    static const QStringList items = {
        "ALBA", "ARAD", "ARGES", "BACAU", "BIHOR", "BISTRITA-NASAUD", "BOTOSANI", "BRASOV",
        "BRAILA", "BUZAU", "CALARASI", "CARAS-SEVERIN", "CLUJ", "CONSTANTA", "COVASNA",
        "DAMBOVITA", "DOLJ", "GALATI", "GIURGIU", "GORJ", "HARGHITA", "HUNEDOARA", "IALOMITA",
        "IASI", "ILFOV", "MARAMURES", "MEHEDINTI", "MURES", "NEAMT", "OLT", "PRAHOVA", "SALAJ",
        "SATU MARE", "SIBIU", "SUCEAVA", "TELEORMAN", "TIMIS", "TULCEA", "VASLUI", "VALCEA",
        "VRANCEA", "MUNICIPIUL BUCURESTI"};
    return items;
}

const QStringList& TownHall::CountiesByName()
{
    // The same names as the SIRUTA list spells them, alphabetically, the capital last.
    static const QStringList names = [] {
        QStringList n = Counties();
        const QString capital = n.takeLast();
        std::sort(n.begin(), n.end());
        n << capital;
        return n;
    }();
    return names;
}

const QStringList& TownHall::Kinds()
{
    static const QStringList kinds = {QStringLiteral("COMUNA"), QStringLiteral("ORASUL"),
                                      QStringLiteral("MUNICIPIUL")};
    return kinds;
}

int TownHall::KindOfLetter(const QString& letter)
{
    return letter == QLatin1String("C") ? 0 : letter == QLatin1String("O") ? 1 : 2;
}

QString TownHall::CountyName() const
{
    return Counties().value(County);
}

QString TownHall::KindName() const
{
    return Kinds().value(Kind);
}

TownHall TownHall::Load(const TForm1Settings& settings)
{
    TownHall t;
    t.Kind = int(settings.ReadSettingNumber(kConst, QStringLiteral("TIPLOC")));
    t.County = int(settings.ReadSettingNumber(kConst, QStringLiteral("JUDET")));
    t.Commune = settings.ReadSetting(kConst, QStringLiteral("COMUNA"));
    t.FiscalCode = settings.ReadSetting(kConst, QStringLiteral("CFE"));
    t.Mayor = settings.ReadSetting(kConst, QStringLiteral("PRIMAR"));
    t.Secretary = settings.ReadSetting(kConst, QStringLiteral("SECRETAR"));
    t.Siruta = settings.ReadSetting(kConst, QStringLiteral("SIRUTA"));
    return t;
}

void TownHall::Save(const TForm1Settings& settings) const
{
    settings.WriteSettingNumber(kConst, QStringLiteral("TIPLOC"), Kind);
    settings.WriteSettingNumber(kConst, QStringLiteral("JUDET"), County);
    settings.WriteSetting(kConst, QStringLiteral("COMUNA"), StoredText(Commune));
    settings.WriteSetting(kConst, QStringLiteral("CFE"), StoredText(FiscalCode));
    settings.WriteSetting(kConst, QStringLiteral("PRIMAR"), StoredText(Mayor));
    settings.WriteSetting(kConst, QStringLiteral("SECRETAR"), StoredText(Secretary));
    settings.WriteSetting(kConst, QStringLiteral("SIRUTA"), Siruta);
}

QString TownHall::StoredText(const QString& typed)
{
    QString t;
    for (const QChar c : typed) {
        if (c == QLatin1Char(' ') && t.endsWith(QLatin1Char(' ')))
            continue;
        t += c;
    }
    // With the cedilla forms, as the tables hold them: earlier builds on other machines of the
    // data folder read these texts, and documents set them beside the tables' values.
    t = cp1250::toCedilla(t.trimmed());
    if (t.size() >= 2 && (t.front() == QLatin1Char('"') || t.front() == QLatin1Char('\'')) &&
        t.back() == t.front())
        t = QLatin1Char('"') + t + QLatin1Char('"');
    return t;
}
