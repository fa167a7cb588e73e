// Chapters CAP12 (producer certificates) and CAP13 (succession notices): every record, any year.
#include "reports/nationalregister/passes.h"

#include "core/routines.h"
#include "reports/nationalregister/exportrun.h"
#include "reports/nationalregister/rantext.h"

namespace {

using Node = pugi::xml_node;
using S = TStatistica;

// Both people of a notice, the deceased and the heir, get this code; neither is looked up in the
// row.
const QString kPlaceholderCnp = QLatin1String(rantext::PlaceholderCnp);
using ranpasses::RecordListPass;
using ranpasses::DateNowText;
using ranpasses::TextOr;

// The full name comes from one column and is split into surname, first name and father's initial,
// each written as its own element even when the split leaves it empty.
void person(Node parent, const char* name, const QString& fullName)
{
    QString surname, firstName, initial;
    rantext::SplitPersonName(fullName, surname, firstName, initial);
    Node p = S::AddElement(parent, name);
    S::AddText(p, "nume", surname);
    S::AddText(p, "prenume", firstName);
    S::AddText(p, "initialaTata", initial);
    S::AddValue(p, "cnp", kPlaceholderCnp);
}

// Called by RecordListPass once per row, with the chapter of the row's household. The certificates
// already in that chapter are the only record of earlier products, so the duplicate check reads
// them back from the document.
void certificate(TStatistica& s, Node chapter, const TStatistica::ChapterRow& q)
{
    // The new element joins the chapter before the search below, which therefore has to skip it
    // with other != c.
    Node c = S::AddElement(chapter, "atestat_producator");
    S::AddText(c, "dataAvizConsultativ", DateNowText(s, q, "AVIZDATA"));
    S::AddText(c, "dataEliberare", DateNowText(s, q, "CARDATA"));
    S::AddText(c, "nrAvizConsulativ", TextOr(q.AsString(QStringLiteral("AVIZNR")), "0"));
    // The server refuses a product named twice in one document: a repeat within a certificate
    // is written once, one already named by an earlier certificate of the household refuses the
    // document (neither certificate can lose it).
    const auto key = [](const QString& product) { return TForm1Routines::CleanText(product).toUpper(); };
    // Keys of the products named by the household's other certificates. The attribute holds UTF-8
    // and the text as stored, so it goes through the same key as the new product before the two
    // are compared.
    QStringList earlier;
    for (Node other : chapter.children("atestat_producator"))
        if (other != c)
            for (Node p : other.children("produs"))
                earlier << key(QString::fromUtf8(p.attribute("denumire").value()));
    // Keys already met in this certificate. With PROD1 "Mere" and PROD3 "MERE" both keys agree, so
    // one element is written, in the spelling of PROD1.
    QStringList named;
    // A blank column is skipped rather than ending the loop, so a gap in PROD2 does not hide PROD3
    // or PROD4.
    for (int i = 1; i <= 4; ++i) {
        const QString product = q.AsString(QStringLiteral("PROD") + QString::number(i));
        if (product.trimmed().isEmpty() || named.contains(key(product)))
            continue;
        named << key(product);
        if (earlier.contains(named.back()))
            s.RefuseDocument(QStringLiteral("produsul ") + product.trimmed() +
                             QStringLiteral(" apare in doua atestate de producator"));
        // The name goes out as stored; the key serves the comparison only.
        S::SetAttribute(S::AddElement(c, "produs"), "denumire", product);
    }
    // The server tells a household's certificates apart by series and number together.
    const QString series = q.AsString(QStringLiteral("CARSERIA")).trimmed();
    const QString number = q.AsString(QStringLiteral("CARNR")).trimmed();
    // Series "AB" and number "12" give "AB 12". If one of them is empty the other stands alone
    // without a space, and if both are empty the text is ".".
    S::AddText(c, "serieNumar", TextOr(series.isEmpty() || number.isEmpty() ? series + number : series + QLatin1Char(' ') + number, "."));
    Node visa = S::AddElement(c, "viza");
    // The visa repeats the certificate's own issue date, CARDATA.
    S::AddText(visa, "dataViza", DateNowText(s, q, "CARDATA"));
    S::AddText(visa, "numarViza", QStringLiteral("0"));
}

// One row holds both people: NUMED is the deceased and NUMES the heir, so a notice names exactly
// one heir.
void notice(TStatistica& s, Node chapter, const TStatistica::ChapterRow& q)
{
    Node n = S::AddElement(chapter, "cerere_sau_sesizare");
    person(n, "defunct", q.AsString(QStringLiteral("NUMED")));
    S::AddText(n, "dataDeces", DateNowText(s, q, "DATAD"));
    S::AddText(n, "dataInregistrare", DateNowText(s, q, "DATAINREG"));
    S::AddText(n, "denumireSPB_BIN", TextOr(q.AsString(QStringLiteral("SPN")), "."));
    // The registration number: the server reads it unchecked.
    S::AddText(n, "nr", TextOr(q.AsString(QStringLiteral("NRINREG")).trimmed(), "0"));
    Node heir = S::AddElement(n, "succesibil");
    person(heir, "persoana", q.AsString(QStringLiteral("NUMES")));
    Node address = S::AddElement(heir, "adresaExtern");
    S::AddText(address, "adresaText", QStringLiteral("."));
    // The register keeps no heir's country: Romania's code (the server refuses 0).
    S::AddText(address, "codTara", QLatin1String(rantext::RomaniaCountryCode));
}

} // namespace

namespace ranpasses {

// The shared frame of CAP12 and CAP13: it builds the query, and the caller's function writes one
// element per row. The id column orders the rows within a household, while ordering by IDID first
// keeps a household's rows together, as one chapter per household requires.
void RecordListPass(TStatistica& s, const QString& code, const char* file, const char* id, const QString& title,
                    std::function<void(TStatistica&, pugi::xml_node, const TStatistica::ChapterRow&)> row)
{
    TStatistica::ChapterQuery q;
    // The code loses its first three letters: "CAP12" shows as "Cap.12...".
    q.Progress = QStringLiteral("Cap.") + code.mid(3) + QStringLiteral("...");
    q.SQL = QStringList{QStringLiteral("SELECT A.*, B.ANULAT")} + s.JoinedTable(file, false) +
            QStringList{QStringLiteral("WHERE B.ANULAT<>?"), QStringLiteral("ORDER BY A.IDID, A.") + QLatin1String(id)};
    // Bound to the one placeholder of the WHERE clause: records of cancelled households are not
    // exported.
    q.Params = {QStringLiteral("DA")};
    q.SeveralPerHousehold = true;
    // Code and title are captured by value, because the parameters are references that may name
    // the caller's temporaries.
    q.Begin = [code, title](pugi::xml_node household, const TStatistica::ChapterRow&) {
        return TStatistica::ChapterElement(household, code, title);
    };
    q.Row = [&s, row](pugi::xml_node chapter, const TStatistica::ChapterRow& r) { row(s, chapter, r); };
    s.ChapterPass(code, q);
}

// The register's column gives the day and the run's clock the time of day.
QString DateNowText(TStatistica& s, const TStatistica::ChapterRow& q, const char* column)
{
    return rantext::DateTimeText(q.AsDate(QLatin1String(column)), s.Now().time());
}

// Only the test trims. Text of blanks alone becomes the replacement, but " 12 " comes back with
// its blanks, so a caller that wants them gone trims first.
QString TextOr(const QString& stored, const char* empty)
{
    return stored.trimmed().isEmpty() ? QLatin1String(empty) : stored;
}

void Cap12(TStatistica& s)
{
    RecordListPass(s, QStringLiteral("CAP12"), "Cap12.dbf", "ID12",
             QStringLiteral("Atestatele de producator si carnetele de comercializare eliberate/vizate"), certificate);
}

void Cap13(TStatistica& s)
{
    RecordListPass(s, QStringLiteral("CAP13"), "Cap13.dbf", "ID13",
             QStringLiteral("Mentiuni cu privire la sesizarile/cererile pentru deschiderea procedurilor succesorale "
                            "inaintate notarilor publici"),
             notice);
}

} // namespace ranpasses
