/*
 * Holds the fixed texts the program looks up by number: table names, chapter titles, code lists
 * and one column list. Two kinds of numbering live side by side. The QStringList tables are
 * indexed from 0, while a CodeList is indexed from 1 and answers an unknown code with an empty
 * text. The position of an entry is its number, so inserting or reordering entries changes what
 * existing numbers mean.
 */
#include "core/constants.h"

// The texts are decoded as UTF-8, which the accented letters in HoldingTypes depend on; this
// source file must therefore stay saved as UTF-8.
CodeList::CodeList(std::initializer_list<const char*> texts)
{
    for (const char* t : texts)
        m_items << QString::fromUtf8(t);
}

// Codes run from 1 to the number of items. In KinshipNames, 1 gives "cap de gospodarie" and 5
// gives "neinrudit", while 0, 6 and negative codes give an empty text, so callers need no range
// check of their own.
QString CodeList::operator[](int code) const
{
    if (code < 1 || code > m_items.size())
        return {};
    return m_items.at(code - 1);
}

// Runs parallel to ChapterTitles, 32 entries each: index 25 is "CAP15A" here and the title on
// lease contracts (arenda) there. A table added to one list needs an entry at the same index in
// the other. Unlike CodeList, at() and operator[] on these lists do not accept an index out of
// range.
const QStringList TableNames = {
    QStringLiteral("VOLUME"), QStringLiteral("IDENTIFICARE"), QStringLiteral("CAP1"),
    QStringLiteral("CAP2A"),  QStringLiteral("CAP2B"),        QStringLiteral("CAP3"),
    QStringLiteral("CAP4A"),  QStringLiteral("CAP4A1"),       QStringLiteral("CAP4B1"),
    QStringLiteral("CAP4B2"), QStringLiteral("CAP4C"),        QStringLiteral("CAP5A"),
    QStringLiteral("CAP5B"),  QStringLiteral("CAP5C"),        QStringLiteral("CAP5D"),
    QStringLiteral("CAP6"),   QStringLiteral("CAP7"),         QStringLiteral("CAP8"),
    QStringLiteral("CAP9"),   QStringLiteral("CAP10A"),       QStringLiteral("CAP10B"),
    QStringLiteral("CAP11"),  QStringLiteral("CAP12"),        QStringLiteral("CAP13"),
    QStringLiteral("CAP14"),  QStringLiteral("CAP15A"),       QStringLiteral("CAP15B"),
    QStringLiteral("CAP16"),  QStringLiteral("FISIERE"),      QStringLiteral("ADEVELIB"),
    QStringLiteral("LOG"),    QStringLiteral("ADEVERINTE"),
};

const QStringList ChapterTitles = {
    QStringLiteral("VOLUME"),
    QStringLiteral("Identificare - adresa"),
    QStringLiteral("Componenta gospodariei/exploatatiei agricole fara pesonalitate juridica"),
    QStringLiteral("Terenuri aflate in proprietate"),
    QStringLiteral("Identificarea pe parcele a terenurilor aflate in proprietate"),
    QStringLiteral("Modul de utilizare a suprafetelor agricole situate pe raza localitatii"),
    QStringLiteral("Suprafata arabila situata pe raza localitatii"),
    QStringLiteral("Culturi succesive in camp, culturi intercalate, culturi modificate genetic pe raza localitatii"),
    QStringLiteral("Suprafata cultivata in sere pe raza localitatii"),
    QStringLiteral("Suprafata cultivata in solarii si alte spatii protejate pe raza localitatii"),
    QStringLiteral("Suprafata cultivata cu legume in gradinile familiale pe raza localitatii"),
    QStringLiteral("Numarul pomilor razleti pe raza localitatii"),
    QStringLiteral("Suprafata plantatiilor pomicole si numarul pomilor pe raza localitatii"),
    QStringLiteral("Alte plantatii pomicole aflate in teren agricol pe raza localitatii"),
    QStringLiteral("Vii, pepiniere viticole si hameisti situate pe raza localitatii"),
    QStringLiteral("Suprafete efectiv irigate in camp situate pe raza localitatii"),
    QStringLiteral("Animale domestice si/sau salbatice crescute in captivitate in conditiile legii."),
    QStringLiteral("Evolutia efectivelor de animale, in cursul anului, aflate in proprietate"),
    QStringLiteral("Utilaje, instalatii pentru agricultura si silvicultura, mijloace de transport cu tract.animala si mecanica"),
    QStringLiteral("Aplicarea ingrasamintelor, amendamentelor si pesticidelor pe suprafete situate pe raza loc."),
    QStringLiteral("Utilizarea ingrasamintelor chimice (in echivalent substanta activa) la principalele culturi"),
    QStringLiteral("Constructii existente la inceputul anului pe raza localitatii"),
    QStringLiteral("Atestate de producator si carnete de comercializare eliberate / vizate"),
    QStringLiteral("Mentiuni cu privire la sesizarile/cererile pentru deschiderea procedurilor succesorale inaintate notarilor publici"),
    QStringLiteral("Inregistrari privind exercitarea dreptului de preemptiune"),
    QStringLiteral("Inregistrari privind contractele de arenda"),
    QStringLiteral("Inregistrari privind contractele de concesiune"),
    QStringLiteral("Mentiuni speciale"),
    QStringLiteral("FISIERE"),
    QStringLiteral("AdevElib"),
    QStringLiteral("LOG"),
    QStringLiteral("ADEVERINTE"),
};

const CodeList KinshipNames = {
    "cap de gospodarie", "sot/sotie", "fiu/fiica", "alte rude", "neinrudit",
};

const CodeList LandCategoryNames = {
    "Teren arabil",
    "Pasuni naturale",
    "Fanete naturale",
    "Vii, pepiniere viticole si hameisti",
    "Livezi de pomi, pepiniere pomicole, arbusti fructiferi",
    "Gradini familiale",
    "Paduri si alte terenuri cu vegetatie forestiera",
    "Drumuri si cai ferate",
    "Constructii",
    "Terenuri degradate si neproductive",
    "Ape si balti",
};

// Same codes and order as LandCategoryNames, 11 entries each: code 10 is "neproductiv" here and
// "Terenuri degradate si neproductive" there. Change both lists together.
const CodeList LandCategoryShortNames = {
    "arabil", "pasuni", "fanete", "vii", "livezi", "gradini",
    "paduri", "drumuri", "constructii", "neproductiv", "ape",
};

// New kinds belong at the end, even though the last entry is the catch-all: placing one before it
// would move "Alte tipuri" from code 11 to 12.
const CodeList HoldingTypes = {
    "Gospodarie/Exploatatie agricola individuala",
    "Persoana fizica autorizata/Întreprindere individuala/Întreprindere familiala",
    "Regie autonoma",
    "Societate/asociatie agricola (Legea nr. 36/1991)",
    "Societate comerciala cu capital majoritar privat (Legea nr. 31/1990)",
    "Societate comerciala cu capital majoritar de stat (Legea nr. 31/1990)",
    "Institut / statiune de cercetare",
    "Unitate/ subdiviziune administrativ teritoriala",
    "Alte institutii publice centrale sau locale",
    "Unitate cooperatista",
    "Alte tipuri (asociatie, fundatie, asezamânt religios, scoala etc.)",
};

// The two literals join into one text of 17 column names, so the comma closing the first piece is
// what separates TARLA from NRTARLA. The blanks after the first three commas are part of the text:
// splitting it at commas without trimming would yield " IDID2" and not "IDID2".
const QString LeaseColumns = QStringLiteral(
    "IDID, IDID2, ID15A, NUME,NRCON,DATACON,PER0,PER1,SUPDATA,SUPPRIM,CATEG,BLOCF,TARLA,"
    "NRTARLA,NRPARC,REDEVENTA,MENTIUNI");
