/*
 * Writes the models carried in the program's resources out as files in the data directory, and
 * makes the model of one certificate type from the generic one. EnsureGenericModel supplies the
 * source, MakeTypeModel fills its markers through TRTFReplace, and TypeModelFile gives the path by
 * the type's id. ChapterBoxes ties box numbers to texts for both the dialog and the model maker.
 * Failure comes back as false or an empty path, which callers have to test.
 */
#include "documents/certificates/certificatemodels.h"

#include "core/routines.h"
#include "core/templates/rtfreplace.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

// Outside any namespace: the models live in a static library.
static void initCarriedModels()
{
    // Resources of a static library can be left out at link time unless something refers to them,
    // so this runs ahead of each SaveResource.
    Q_INIT_RESOURCE(certificates);
}

namespace certificates {

bool SaveCarriedModel(const QString& ResType, const QString& FileName)
{
    initCarriedModels();
    // The resource name goes with the type: "ADV" and "HelpMA", in any letter case, are asked for
    // under "MODEL", other types such as "APIA" under "Model".
    const QString name = ResType.compare(QStringLiteral("ADV"), Qt::CaseInsensitive) == 0
                                 || ResType.compare(QStringLiteral("HelpMA"), Qt::CaseInsensitive) == 0
                             ? QStringLiteral("MODEL")
                             : QStringLiteral("Model");
    return TForm1Routines::SaveResource(ResType, name, FileName);
}

// An Adv.rtf already there is returned untouched, so the user's changes to it survive. Deleting
// the file is enough to get the carried model back at the next call.
QString EnsureGenericModel(const QString& DataDir)
{
    const QString file = GenericModelFile(DataDir);
    if (QFileInfo::exists(file) || SaveCarriedModel(QStringLiteral("ADV"), file))
        return file;
    return {};
}

// A box number is a position here plus one, so a new entry in the middle renumbers the boxes after
// it. Models already written keep the text of their lines, not the numbers.
const QList<ChapterBox>& ChapterBoxes()
{
    static const QList<ChapterBox> boxes = {
        {"Cap.1 - Compnenta gospodariei", "Componenta gospodariei/exploatatiei agricole fara pesonalitate juridica", "[Cap1]"},
        {"Cap.2a) - Terenuri in proprietate", "Terenuri aflate in proprietate", "[Cap2a]"},
        {"Cap.2b) - Identificarea pe parcele", "Identificarea pe parcele a terenurilor aflate in proprietate", "[Cap2b]"},
        {"Cap.3 - Modul de utilizare a supraf.", "Modul de utilizare a suprafetelor agricole situate pe raza localitatii", "[Cap3]"},
        {"Cap.4a) - Suprafata arabila", "Suprafata arabila situata pe raza localitatii", "[Cap4a]"},
        {"Cap.4a1) - Culturi succesive in camp", "Culturi succesive in camp, culturi intercalate, culturi modificate genetic pe raza localitatii", "[Cap4a1]"},
        {"Cap.4b1) - Suprafata cultivata in sere", "Suprafata cultivata in sere pe raza localitatii", "[Cap4b1]"},
        {"Cap.4b2) - Suprafata cultivata in solarii", "Suprafata cultivata in solarii si alte spatii protejate pe raza localitatii", "[Cap4b2]"},
        {"Cap.4c) - Supraf.cu legume in gradini familiale", "Suprafata cultivata cu legume in gradinile familiale pe raza localitatii", "[Cap4c]"},
        {"Cap.5a) - Numarul pomilor razleti din localitate", "Numarul pomilor razleti pe raza localitatii", "[Cap5a]"},
        {"Cap.5b) - Suprafata plantatiilor pomicole", "Suprafata plantatiilor pomicole si numarul pomilor pe raza localitatii", "[Cap5b]"},
        {"Cap.5c) - Alte plantatii pomicole", "Alte plantatii pomicole aflate in teren agricol pe raza localitatii", "[Cap5c]"},
        {"Cap.5d) - Vii, pepiniere viticole si hameisti", "Vii, pepiniere viticole si hameisti situate pe raza localitatii", "[Cap5d]"},
        {"Cap.6 - Suprafete irigate in camp", "Suprafete efectiv irigate in camp situate pe raza localitatii", "[Cap6]"},
        {"Cap.7 - Animale domestice la inceputul sem.", "Animale domestice si/sau salbatice crescute in captivitate in conditiile legii.", "[Cap7]"},
        {"Cap.8 - Evolutia ef.de animale la incep.sem.", "Evolutia efectivelor de animale, in cursul anului, aflate in proprietate", "[Cap8]"},
        {"Cap.9 - Utilaje, instalatii pentru agricultura", "Utilaje, instalatii pentru agricultura si silvicultura, mijloace de transport cu tract.animala si mecanica", "[Cap9]"},
        {"Cap.10a) - Aplicarea ingrasamintelor", "Aplicarea ingrasamintelor, amendamentelor si pesticidelor pe suprafete situate pe raza loc.", "[Cap10a]"},
        {"Cap.10b) - Utilizarea ingrasamintelor chimice", "Utilizarea ingrasamintelor chimice (in echivalent substanta activa) la principalele culturi", "[Cap10b]"},
        {"Cap.11 - Constructii existente la inceput de an", "Constructii existente la inceputul anului pe raza localitatii", "[Cap11]"},
        {"Cap.16 - Mentiuni speciale", "Mentiuni speciale", "[Cap16]"},
        {"Alte venituri anuale", "Venit anual", "[Venit]"},
    };
    return boxes;
}

QString FeeText(double Fee)
{
    QString s = QString::number(std::round(Fee * 10000.0) / 10000.0, 'f', 4);
    // Zeros go only as far as the decimal point, which protects those of the whole part: 10 gives
    // "10.0000", then "10.", then "10", while 2.5 ends as "2,5".
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    // The certificate's decimal separator, as every number it holds.
    return s.replace(QLatin1Char('.'), QLatin1Char(','));
}

bool MakeTypeModel(const QString& Source, const QString& Dest, const TownHall& Identity, double Fee,
                   QList<int> Boxes)
{
    TRTFReplace rtf;
    rtf.RTFSursa = Source;
    rtf.RTFDest = Dest;
    if (!rtf.WriteHeader())
        return false;
    rtf.AddPair(QStringLiteral("[JUDET]"), Identity.CountyName());
    rtf.AddPair(QStringLiteral("[TIPLOC]"), Identity.KindName());
    rtf.AddPair(QStringLiteral("[LOCALITATEA]"), Identity.Commune);
    // Below half a leu there is no stamp fee to speak of.
    if (Fee >= 0.5) {
        rtf.AddPair(QStringLiteral("[TAXAT]"), QStringLiteral("Incasat taxa de timbru ") + FeeText(Fee) + QStringLiteral(" lei"));
        // The replacement brings in two further markers, which get no pair here and so stay in the
        // type's model until a certificate is issued.
        rtf.AddPair(QStringLiteral("[CHITANTA]"), QStringLiteral("cu chitanta nr. [CHITNR] / [CHITDATA]"));
    } else {
        // A space takes the place of both markers, so that a type without a fee shows no marker
        // text.
        rtf.AddPair(QStringLiteral("[TAXAT]"), QStringLiteral(" "));
        rtf.AddPair(QStringLiteral("[CHITANTA]"), QStringLiteral(" "));
    }
    // Boxes is a copy, so the caller's list keeps its order. unique drops only neighbouring
    // duplicates and needs the sort first: 3, 1, 3, 25 becomes 1, 3, 25, and 25 then falls outside
    // the 22 boxes and is skipped.
    std::sort(Boxes.begin(), Boxes.end());
    Boxes.erase(std::unique(Boxes.begin(), Boxes.end()), Boxes.end());
    const auto& boxes = ChapterBoxes();
    for (int b : Boxes)
        if (b >= 1 && b <= boxes.size())
            rtf.AddPair(QStringLiteral("[CONTINUT]"), boxes[b - 1].Line());
    return rtf.Generate(1) && rtf.Finish();
}

// The id and not the type's name goes into the path, so characters that a file name can't hold do
// no harm when a clerk types them in the name.
QString TypeModelFile(const QString& DataDir, const QString& Id)
{
    return DataDir + QStringLiteral("/ModAdev") + Id + QStringLiteral(".rtf");
}

QString GenericModelFile(const QString& DataDir)
{
    return DataDir + QStringLiteral("/Adv.rtf");
}

} // namespace certificates
