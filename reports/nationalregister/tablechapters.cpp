// The table chapters 2a and 3 to 10b: one pass, driven by the chapter's row layout.
#include "reports/nationalregister/passes.h"

#include "core/rowtitles.h"
#include "reports/nationalregister/exportrun.h"
#include "reports/nationalregister/rantext.h"

#include <QDateTime>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The server types every quantity but the ares as a whole number: counts are truncated as
// stored, the other quantities rounded in the unit the server names (square metres, hectares,
// kilograms) from the stored hundredths or thousandths.
enum class Conversion { Area, Rounded, Whole };

struct Value {
    const char* Element;    // the ares element for an area pair
    const char* Element2;   // the hectares element of an area pair
    const char* Column;     // column prefix; empty: SEMI or SEMII by the semester
    Conversion How;
    double Divisor = 1;     // stored units per written unit (Rounded)
};

// The written values of a rounded chapter, by register row (from 1) and value element (from 0).
class Written {
public:
    Written(std::vector<qlonglong>& cells, size_t perRow) : m_cells(cells), m_perRow(perRow) {}
    qlonglong& at(int row, size_t value = 0) { return m_cells[size_t(row - 1) * m_perRow + value]; }
    qlonglong sum(int from, int to, size_t value = 0)
    {
        qlonglong s = 0;
        for (int k = from; k <= to; ++k)
            s += at(k, value);
        return s;
    }
    size_t values() const { return m_perRow; }

private:
    std::vector<qlonglong>& m_cells;
    size_t m_perRow;
};

// The server sums the rows it receives and refuses a total that differs: in the chapters whose
// quantities are rounded on the way out, the totals are the sums of the rounded rows written
// (the register's own rules), and an "of which" row never exceeds its parent. 10a's rows are
// "of which" rows only, which the server does not check (its own samples break them).
void protectedTotals(Written w)
{
    w.at(9) = std::max(w.at(9), w.at(10));
    w.at(1) = w.sum(2, 16) - w.at(10);
    w.at(17) = w.sum(18, 22);
    w.at(23) = w.at(1) + w.at(17);
}

void gardenTotals(Written w)
{
    w.at(6) = std::max(w.at(6), w.at(7));
    w.at(1) = w.sum(2, 23) - w.at(7);
    w.at(24) = w.sum(25, 27);
}

// Values: nitrogen, phosphate, potash hectares, the same kilograms, total hectares, total kg.
void activeSubstanceTotals(Written w)
{
    for (int k = 1; k <= 20; ++k) {
        w.at(k, 6) = w.at(k, 0) + w.at(k, 1) + w.at(k, 2);
        w.at(k, 7) = w.at(k, 3) + w.at(k, 4) + w.at(k, 5);
    }
    for (size_t j = 0; j < w.values(); ++j) {
        w.at(2, j) = w.sum(3, 14, j);
        w.at(15, j) = w.sum(16, 20, j);
        w.at(1, j) = w.at(2, j) + w.at(15, j);
    }
}

struct TableChapter {
    const char* Code;
    const char* File;
    const char* Title;
    const char* RowElement;
    int Rows;
    const char* Grid;
    std::vector<Value> Values;
    // The row's code in the server's crop nomenclature, which 4a, 4a1 and 4c share: the row
    // number after this many codes.
    int NomenclatorBase = 0;
    // The totals of a chapter whose values are rounded, set from the rounded rows.
    void (*Totals)(Written) = nullptr;
};

using C = Conversion;


const TableChapter kChapters[] = {
    {"2a", "Cap2a.dbf", "Terenuri aflate în proprietate", "categorie_teren", 18, "Cap2aS",
     {{"altelocARI", "altelocHA", "ALTE", C::Area}, {"localARI", "localHA", "LOC", C::Area},
      {"totalARI", "totalHA", "TOT", C::Area}}},
    {"3", "Cap3.dbf", "Modul de utilizare a suprafetelor agricole situate pe raza localitatii",
     "mod_utilizare_suprafete_agricole", 17, "Cap3S", {{"nrARI", "nrHA", "S", C::Area}}},
    {"4a", "Cap4a.dbf", "Suprafata arabila situata pe raza localitatii - culturi în camp", "cultura_in_camp", 181,
     "Cap4aS", {{"nrARI", "nrHA", "S", C::Area}}},
    {"4a1", "Cap4a1.dbf",
     "Culturi succesive in camp, culturi intercalate, culturi modificate genetic pe raza localitatii",
     "cultura_speciala_in_camp", 25, "Cap4A1S", {{"nrARI", "nrHA", "S", C::Area}}, 181},
    {"4b1", "Cap4b1.dbf", "Suprafata cultivata în sere pe raza localitatii", "cultura_in_sere", 23, "Cap4b1S",
     {{"nrMP", nullptr, "S", C::Rounded, 100}}, 0, protectedTotals},
    {"4b2", "Cap4b2.dbf", "Suprafata cultivata în solarii si alte spatii protejate pe raza localitatii",
     "cultura_in_spatiu_protejat", 24, "Cap4b2S", {{"nrMP", nullptr, "S", C::Rounded, 100}}, 0, protectedTotals},
    {"4c", "Cap4c.dbf", "Suprafata cultivata cu legume si cartofi în gradinile familiale pe raza localitatii",
     "cultura_in_gradini", 27, "Cap4cS", {{"nrMP", nullptr, "S", C::Rounded, 100}}, 254, gardenTotals},
    {"5a", "Cap5a.dbf", "Numarul pomilor razleti pe raza localitatii", "pom_razlet", 14, "Cap5aS",
     {{"nrPomiPeRod", nullptr, "R", C::Rounded}, {"nrPomiTineri", nullptr, "T", C::Rounded}}},
    {"5b", "Cap5b.dbf", "Suprafata plantatiilor pomicole si numarul pomilor pe raza localitatii",
     "pom_plantatii_pomicole", 27, "Cap5bS", {{"nrARI", "nrHA", "S", C::Area}, {"nrPomiPeRod", nullptr, "N", C::Rounded}}},
    {"5c", "Cap5c.dbf", "Alte plantatii pomicole aflate în teren agricol, pe raza localitatii",
     "pom_alte_plantatii_pomicole", 5, "Cap5cS", {{"nrARI", "nrHA", "S", C::Area}}},
    {"5d", "Cap5d.dbf", "Vii, pepiniere viticole si hameisti situate pe raza localitatii", "vii_hamei", 14, "Cap5dS",
     {{"nrARI", "nrHA", "S", C::Area}}},
    // Row 26 is the total of the others: the server wants the totals of the rows it receives.
    {"6", "Cap6.dbf", "Suprafetele efectiv irigate în câmp, situate pe raza localitatii", "cultura_irigata", 26, "Cap6S",
     {{"nrARI", "nrHA", "S", C::Area}}},
    {"7", "Cap7.dbf",
     "Animale domestice si/sau animale salbatice crescute în captivitate, în conditiile legii - Situatia la "
     "începutul semestrului",
     "categorie_animale", 121, "Cap7S", {{"nrCapete", nullptr, "", C::Whole}}},
    {"8", "Cap8.dbf", "Evolutia efectivelor de animale, în cursul anului, aflate în proprietate",
     "categorie_animale_evolutie_efectiva", 85, "Cap8S", {{"nrCapete", nullptr, "", C::Whole}}},
    {"9", "Cap9.dbf",
     "Utilaje, instalatii pentru agricultura, mijloace de transport cu tractiune animala si mecanica existente la "
     "începutul anului",
     "sistem_tehnic_agricol", 61, "Cap9S", {{"nrBucati", nullptr, "N", C::Whole}}},
    {"10a", "Cap10a.dbf",
     "Aplicarea îngrasamintelor, amendamentelor si a pesticidelor pe suprafete situate pe raza localitatii",
     "substanta_chimica_agricola", 11, "Cap10aS",
     {{"nrHA", nullptr, "S", C::Rounded, 100}, {"nrKG", nullptr, "C", C::Rounded, 1000}}},
    {"10b", "Cap10b.dbf", "Utilizarea îngrasamintelor chimice (în echivalent substanta activa) la principalele culturi",
     "culturi_ingrasaminte_chimice", 20, "Cap10bS",
     {{"nrHAazotoase", nullptr, "AZS", C::Rounded, 100}, {"nrHAfosfatice", nullptr, "FOS", C::Rounded, 100},
      {"nrHApotasice", nullptr, "POS", C::Rounded, 100}, {"nrKGazotoase", nullptr, "AZC", C::Rounded, 1000},
      {"nrKGfosfatice", nullptr, "FOC", C::Rounded, 1000}, {"nrKGpotasice", nullptr, "POC", C::Rounded, 1000},
      {"totalHA", nullptr, "TS", C::Rounded, 100}, {"totalKG", nullptr, "TC", C::Rounded, 1000}}, 0,
     activeSubstanceTotals},
};

const TableChapter* find(const QString& code)
{
    for (const TableChapter& c : kChapters)
        if (code == QLatin1String(c.Code))
            return &c;
    return nullptr;
}

QString converted(const Value& how, double v)
{
    switch (how.How) {
    case C::Area:
        return rantext::AresText(v);
    case C::Rounded:
        return rantext::RoundedText(v / how.Divisor);
    case C::Whole:
        return rantext::WholeText(v);
    }
    return QString();
}

// What every household's document repeats, made once per pass: the rows' codes and titles as
// written, each value's text for zero (most cells of a record) and the columns of the query,
// looked up by name at its first row rather than per cell. The run's thread reads a record's
// numbers; a writer thread writes its document.
struct Layout {
    struct Row {
        QByteArray nomenclator, number, title;
    };
    std::vector<Row> rows;
    std::vector<QByteArray> zero;   // per value
    QByteArray zeroHectares;
    QStringList names[2];         // per cell (row by value); [1]: the second semester's columns
};

// A household's chapter with Slot for every value: the shape its documents share.
void chapterTree(const TableChapter& c, const QString& code, bool semester, bool second, const QString& year,
                 const Layout& layout, pugi::xml_node household)
{
    pugi::xml_node chapter =
        TStatistica::ChapterElement(TStatistica::YearElement(household, year), code, QString::fromUtf8(c.Title));
    if (semester)
        chapter.prepend_attribute("semestru") = second ? "2" : "1";
    for (const Layout::Row& r : layout.rows) {
        pugi::xml_node row = TStatistica::AddElement(chapter, c.RowElement);
        row.append_attribute("codNomenclator") = r.nomenclator.constData();
        row.append_attribute("codRand") = r.number.constData();
        row.append_attribute("denumire") = r.title.constData();
        for (const Value& v : c.Values) {
            TStatistica::AddValue(row, v.Element, TStatistica::DocumentShape::Slot);
            if (v.Element2)
                TStatistica::AddValue(row, v.Element2, TStatistica::DocumentShape::Slot);
        }
    }
}

} // namespace

namespace ranpasses {

void TableChapterPass(TStatistica& s, const QString& Code)
{
    const TableChapter* c = find(Code);
    if (!c)
        throw TStatistica::ExportError(QStringLiteral("Capitolul ") + Code + QStringLiteral(" nu are export!"));
    const QString code = QStringLiteral("CAP") + QLatin1String(c->Code);
    const QStringList titles = chapters::ChapterRowTitles(QString::fromLatin1(c->Grid));
    if (titles.size() < c->Rows)
        throw TStatistica::ExportError(QStringLiteral("Lipsesc denumirile randurilor la capitolul ") + Code +
                                       QStringLiteral("!"));

    auto layout = std::make_shared<Layout>();
    for (int i = 1; i <= c->Rows; ++i)
        layout->rows.push_back({TStatistica::XmlText(QString::number(c->NomenclatorBase + i)),
                                TStatistica::XmlText(QString::number(i)),
                                TStatistica::XmlText(rantext::TrimBlanks(titles[i - 1]))});
    for (const Value& v : c->Values)
        layout->zero.push_back(TStatistica::XmlText(converted(v, 0)));
    layout->zeroHectares = TStatistica::XmlText(rantext::HectaresText(0));
    const bool semester = QLatin1String(c->Values.front().Column).isEmpty();
    for (int k = 0; k < (semester ? 2 : 1); ++k)
        for (int i = 1; i <= c->Rows; ++i)
            for (const Value& v : c->Values) {
                const QString prefix = *v.Column ? QLatin1String(v.Column) : QLatin1String(k == 0 ? "SEMI" : "SEMII");
                layout->names[k] << prefix + QString::number(i);
            }
    std::vector<int> columns[2];   // resolved at the first row of each semester

    TStatistica::ChapterQuery q;
    q.Progress = QStringLiteral("Cap.") + Code + QStringLiteral("...");
    q.SQL = QStringList{QStringLiteral("SELECT A.*, B.ANULAT"),
                        QStringLiteral("FROM ") + s.Table(c->File) + QStringLiteral(" A"),
                        QStringLiteral("JOIN ") + s.Table("Identificare.dbf") + QStringLiteral(" B"),
                        QStringLiteral(" ON A.IDID=B.IDID"),
                        QStringLiteral("WHERE A.ANUL=? AND B.ANULAT<>?"),
                        QStringLiteral("ORDER BY A.IDID")};
    q.Params = {s.Year.toInt(), QStringLiteral("DA")};
    // The semester columns are chosen per household, by the month of the day of the export.
    std::shared_ptr<const TStatistica::DocumentShape> shapes[2];   // per semester, made at its first household
    q.Shaped = [&s, c, code, semester, layout, &columns, &shapes, year = s.Year](
                   const TStatistica::ChapterRow& record, const QDateTime& time) -> TStatistica::ShapedBuild {
        const bool second = semester && time.date().month() > 6;
        const QStringList& names = layout->names[second ? 1 : 0];
        std::vector<int>& resolved = columns[second ? 1 : 0];
        if (resolved.empty())
            resolved = record.FieldIndexes(names);
        std::vector<double> values(resolved.size());
        for (size_t cell = 0; cell < resolved.size(); ++cell) {
            const sql::Cursor::Number n = record.Rows().NumberAt(resolved[cell]);
            values[cell] = n.whole ? double(n.integer) : n.real;
        }
        if (c->Totals) {
            // Every value of these chapters is rounded: the rows as written, the totals from them.
            std::vector<qlonglong> written(values.size());
            for (size_t cell = 0; cell < values.size(); ++cell)
                written[cell] = rantext::Rounded(values[cell] / c->Values[cell % c->Values.size()].Divisor);
            c->Totals(Written(written, c->Values.size()));
            for (size_t cell = 0; cell < values.size(); ++cell)
                values[cell] = double(written[cell]) * c->Values[cell % c->Values.size()].Divisor;
        }
        std::shared_ptr<const TStatistica::DocumentShape>& shape = shapes[second ? 1 : 0];
        if (!shape)
            shape = std::make_shared<const TStatistica::DocumentShape>(
                s.UatCode(), [&](pugi::xml_node household) { chapterTree(*c, code, semester, second, year, *layout, household); });
        return [c, layout, shape, values = std::move(values)](std::vector<QByteArray>& texts) -> const TStatistica::DocumentShape& {
            texts.reserve(texts.size() + values.size() * 2);
            for (size_t cell = 0; cell < values.size(); ++cell) {
                const size_t j = cell % c->Values.size();
                const Value& v = c->Values[j];
                const double value = values[cell];
                texts.push_back(value == 0 ? layout->zero[j] : TStatistica::XmlText(converted(v, value)));
                if (v.Element2)
                    texts.push_back(value == 0 ? layout->zeroHectares : TStatistica::XmlText(rantext::HectaresText(value)));
            }
            return *shape;
        };
    };
    s.ChapterPass(code, q);
}

} // namespace ranpasses
