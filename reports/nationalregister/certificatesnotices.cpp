// Chapters CAP12 (producer certificates) and CAP13 (succession notices): every record, any year.
#include "reports/nationalregister/passes.h"

#include "reports/nationalregister/exportrun.h"
#include "reports/nationalregister/rantext.h"

namespace {

using Node = pugi::xml_node;
using S = TStatistica;

const QString kPlaceholderCnp = QLatin1String(rantext::PlaceholderCnp);

// Both chapters: the household's records in the order of their identifiers, no year element.
void listPass(TStatistica& s, const QString& code, const char* file, const char* id, const QString& title,
              std::function<void(TStatistica&, Node, const sql::Query&)> row)
{
    TStatistica::ChapterQuery q;
    q.Progress = QStringLiteral("Cap.") + code.mid(3) + QStringLiteral("...");
    q.SQL = QStringList{QStringLiteral("SELECT A.*, B.ANULAT")} + s.JoinedTable(file, false) +
            QStringList{QStringLiteral("WHERE B.ANULAT<>?"), QStringLiteral("ORDER BY A.IDID, A.") + QLatin1String(id)};
    q.Params = {QStringLiteral("DA")};
    q.SeveralPerHousehold = true;
    q.Begin = [code, title](Node household, const sql::Query&) { return S::ChapterElement(household, code, title); };
    q.Row = [&s, row](Node chapter, const sql::Query& r) { row(s, chapter, r); };
    s.ChapterPass(code, q);
}

// A stored date with the time of day at which it is written.
QString dateNow(TStatistica& s, const sql::Query& q, const char* column)
{
    return rantext::DateTimeText(q.AsDate(QLatin1String(column)), s.Now().time());
}

QString orText(const QString& stored, const char* empty)
{
    return stored.trimmed().isEmpty() ? QLatin1String(empty) : stored;
}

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

void certificate(TStatistica& s, Node chapter, const sql::Query& q)
{
    Node c = S::AddElement(chapter, "atestat_producator");
    S::AddText(c, "dataAvizConsultativ", dateNow(s, q, "AVIZDATA"));
    S::AddText(c, "dataEliberare", dateNow(s, q, "CARDATA"));
    S::AddText(c, "nrAvizConsulativ", orText(q.AsString(QStringLiteral("AVIZNR")), "0"));
    for (int i = 1; i <= 4; ++i) {
        const QString product = q.AsString(QStringLiteral("PROD") + QString::number(i));
        if (!product.trimmed().isEmpty())
            S::SetAttribute(S::AddElement(c, "produs"), "denumire", product);
    }
    S::AddText(c, "serieNumar", orText(q.AsString(QStringLiteral("CARSERIA")), "."));
    Node visa = S::AddElement(c, "viza");
    S::AddText(visa, "dataViza", dateNow(s, q, "CARDATA"));
    S::AddText(visa, "numarViza", QStringLiteral("0"));
}

void notice(TStatistica& s, Node chapter, const sql::Query& q)
{
    Node n = S::AddElement(chapter, "cerere_sau_sesizare");
    person(n, "defunct", q.AsString(QStringLiteral("NUMED")));
    S::AddText(n, "dataDeces", dateNow(s, q, "DATAD"));
    S::AddText(n, "dataInregistrare", dateNow(s, q, "DATAINREG"));
    S::AddText(n, "denumireSPB_BIN", orText(q.AsString(QStringLiteral("SPN")), "."));
    Node heir = S::AddElement(n, "succesibil");
    person(heir, "persoana", q.AsString(QStringLiteral("NUMES")));
    Node address = S::AddElement(heir, "adresaExtern");
    S::AddText(address, "adresaText", QStringLiteral("."));
    S::AddText(address, "codTara", QStringLiteral("0"));
}

} // namespace

namespace ranpasses {

void Cap12(TStatistica& s)
{
    listPass(s, QStringLiteral("CAP12"), "Cap12.dbf", "ID12",
             QStringLiteral("Atestatele de producator si carnetele de comercializare eliberate/vizate"), certificate);
}

void Cap13(TStatistica& s)
{
    listPass(s, QStringLiteral("CAP13"), "Cap13.dbf", "ID13",
             QStringLiteral("Mentiuni cu privire la sesizarile/cererile pentru deschiderea procedurilor succesorale "
                            "inaintate notarilor publici"),
             notice);
}

} // namespace ranpasses
