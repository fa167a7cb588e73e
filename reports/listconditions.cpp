/*
 * Keeps the register's chapters as a fixed table and turns conditions on their cells into SQL.
 * ChapterOf finds an entry by its code, and both the dialog and the SQL functions go through it.
 * ValueExpression gives the expression for one condition's cell, and ConditionLines the WHERE that
 * bounds these values under the names VAL1, VAL2 and so on, so the caller's statement has to name
 * them in the order of the conditions. TFiltruAdd lets the user pick a chapter, row, column and
 * bounds. Conditions count rows and columns from 1, the combo boxes from 0.
 */
#include "reports/listconditions.h"

#include "platform/ui/numericedit.h"
#include "core/rowtitles.h"
#include "core/routines.h"
#include "platform/sql/sql.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace condlists {

namespace {

using C = ChapterColumn;

// The order is fixed: it pairs each title with the prefix at the same place below, and
// IsWholeCount and IsTextRow rely on the year being row 2 and the type row 3.
const char* const kBuildingRows[] = {"Suprafata construita desfasurata -mp-", "Anul terminarii constructiei",
                                     "Tip constructie"};
const char* const kBuildingPrefixes[] = {"SUPRAF", "ANULT", "TIP"};

// One join level: the conditions from..to-1 as a balanced tree of "(left) op (right)".
QString joined(const QStringList& parts, int from, int to, const QString& op)
{
    // The range must hold at least one part. An empty one would recurse without end, which is why
    // ConditionLines returns before calling with no parts.
    if (to - from == 1)
        return parts[from];
    // Halving keeps the nesting shallow: 1000 conditions go about 10 levels deep instead of nearly
    // 1000. Five parts split at 2 and give ((p0 op p1) op (p2 op (p3 op p4))).
    const int mid = from + (to - from) / 2;
    return QStringLiteral("(") + joined(parts, from, mid, op) + op + joined(parts, mid, to, op) + QStringLiteral(")");
}

} // namespace

// An entry holds the caption, the grid name, the unit and the columns; a column holds its caption,
// field prefix and divisor. The caption's text before the first hyphen is the chapter's code, so
// it must stay unique. An empty grid name marks the buildings chapter, which has no column list
// and takes a separate path in the functions below.
const std::vector<ChapterItem>& Chapters()
{
    // Built once and never changed, so the pointers that ChapterOf returns stay valid until the
    // program ends.
    static const std::vector<ChapterItem> items = {
        {"2A  - Terenuri aflate in proprietate", "Cap2aS", "HA",
         {C{"Total", "TOT", 10000}, C{"Situat in localitate", "LOC", 10000},
          C{"Situat in Alte localitati", "ALTE", 10000}, C{"Intravilan", "INTRA", 10000},
          C{"Extravilan", "EXTRA", 10000}}},
        {"3    - Modul de utilizare a suprafetelor agricole situate pe raza localitatii", "Cap3S", "HA",
         {C{"Suprafata", "S", 10000}}},
        {"4a  - Suprafata arabila situata pe raza localitatii", "Cap4aS", "HA", {C{"Suprafata", "S", 10000}}},
        {"4a1- Culturi succesive in camp, culturi intercalate, culturi modificate genetic pe raza localitatii",
         "Cap4A1S", "HA", {C{"Suprafata", "S", 10000}}},
        {"4b1- Suprafata cultivata in sere pe raza localitatii", "Cap4b1S", "MP", {C{"Suprafata", "S", 100}}},
        {"4b2- Suprafata cultivata in solarii si alte spatii protejate pe raza localitatii", "Cap4b2S", "MP",
         {C{"Suprafata", "S", 100}}},
        {"4c  - Suprafata cultivata cu legume in gradinile familiale pe raza localitatii", "Cap4cS", "MP",
         {C{"Suprafata", "S", 100}}},
        {"5a  - Numarul pomilor razleti pe raza localitatii", "Cap5aS", "BUC",
         {C{"Pomi pe rod", "R", 1}, C{"Pomi tineri", "T", 1}}},
        {"5b  - Suprafata plantatiilor pomicole si numarul pomilor pe raza localitatii", "Cap5bS", "HA / BUC",
         {C{"Suprafata", "S", 10000}, C{"Nr.pomi", "N", 1}}},
        {"5c  - Alte plantatii pomicole aflate in teren agricol pe raza localitatii", "Cap5cS", "HA",
         {C{"Suprafata", "S", 10000}}},
        {"5d  - Vii, pepiniere viticole si hameisti situate pe raza localitatii", "Cap5dS", "HA",
         {C{"Suprafata", "S", 10000}}},
        {"6     - Suprafete efectiv irigate in camp situate pe raza localitatii", "Cap6S", "HA",
         {C{"Suprafata", "S", 10000}}},
        {"7     - Animale domestice si/sau salbatice crescute in captivitate in conditiile legii", "Cap7S", "capete",
         {C{"Semestrul I", "SEMI", 1}, C{"Semestrul II", "SEMII", 1}}},
        {"8     - Evolutia efectivelor de animale, in cursul anului, aflate in prop.gospodariilor/exploatatiilor "
         "agricole fara pers.juridica, cu domiciliul stabil in localitate si/sau in prop.unitatilor cu "
         "pers.juridica",
         "Cap8S", "capete", {C{"Semestrul I", "SEMI", 1}, C{"Semestrul II", "SEMII", 1}}},
        {"9     - Utilaje, instalatii pentru agricultura si silvicultura, mijloace de transport cu tract.animala "
         "si mecanica",
         "Cap9S", "BUC", {C{"Bucati", "N", 1}}},
        {"10A - Aplicarea ingrasamintelor, amendamentelor si pesticidelor pe suprafete situate pe raza loc.",
         "Cap10aS", "HA / KG", {C{"Suprafata", "S", 100}, C{"Cantitatea", "C", 1000}}},
        {"10B - Utilizarea ingrasamintelor chimice (in echivalent substanta activa) la principalele culturi",
         "Cap10bS", "HA / KG",
         {C{"Total - Suprafata", "TS", 100}, C{"Total - Cantitate", "TC", 1000},
          C{"Azotoase  - Suprafata", "AZS", 100}, C{"Azotoase  - Cantitate", "AZC", 1000},
          C{"Fosfatice - Suprafata", "FOS", 100}, C{"Fosfatice - Cantitate", "FOC", 1000},
          C{"Potasice  - Suprafata", "POS", 100}, C{"Potasice  - Cantitate", "POC", 1000}}},
        {"11   - Constructii existente la inceputul anului pe raza localitatii", "", "", {}},
    };
    return items;
}

QString ChapterCode(const QString& itemText)
{
    // "4a1- Culturi succesive..." gives "4A1". A text without a hyphen is taken whole, so a bare
    // code comes back as itself.
    return itemText.section(QLatin1Char('-'), 0, 0).trimmed().toUpper();
}

const ChapterItem* ChapterOf(const QString& code)
{
    // The loop must bind by reference: the address returned has to be that of the table's entry,
    // not of a copy. Case and outer blanks in the code do not matter, and an empty code matches no
    // chapter.
    for (const ChapterItem& item : Chapters())
        if (ChapterCode(QString::fromLatin1(item.caption)) == code.trimmed().toUpper())
            return &item;
    return nullptr;
}

QStringList ChapterRows(const ChapterItem& item)
{
    // Looks at the first character of the name, so an empty name falls through to the building
    // titles.
    if (*item.grid)
        return chapters::ChapterRowTitles(QString::fromLatin1(item.grid));
    QStringList rows;
    for (const char* r : kBuildingRows)
        rows << QString::fromLatin1(r);
    return rows;
}

bool IsTextRow(const QString& code, int row)
{
    return code.trimmed() == QLatin1String("11") && row == 3;
}

// Builds the text for one stored cell, with a null cell counting as 0. Field names cannot be bound
// as parameters, so the prefix comes from the chapter table and the numbers are checked first; a
// cell outside the chapter throws SqlError.
QString ValueExpression(const Condition& c, const QString& alias, int yearSlot)
{
    const ChapterItem* item = ChapterOf(c.Cap);
    const auto unknown = [&] {
        return sql::SqlError(QStringLiteral("Conditie necunoscuta: Cap.%1, randul %2, coloana %3")
                                 .arg(c.Cap).arg(c.Row).arg(c.Column));
    };
    // The row limit comes from the chapter's titles, which also keeps the index into
    // kBuildingPrefixes within its three entries.
    if (!item || c.Row < 1 || c.Row > ChapterRows(*item).size())
        throw unknown();
    if (!*item->grid) {
        // Buildings have one field for each of five year slots, and the condition's Column is not
        // read. Row 2 with slot 3 and alias B gives COALESCE(B.ANULT3,0).
        if (IsTextRow(c.Cap, c.Row) || yearSlot < 1 || yearSlot > 5)
            throw unknown();
        return QStringLiteral("COALESCE(%1.%2%3,0)").arg(alias, QLatin1String(kBuildingPrefixes[c.Row - 1])).arg(yearSlot);
    }
    if (c.Column < 1 || c.Column > int(item->columns.size()))
        throw unknown();
    const ChapterColumn& col = item->columns[size_t(c.Column - 1)];
    // Chapter 3, row 2, column 1 with alias A gives COALESCE(A.S2,0)/10000.0, so a stored 12345 is
    // compared as 1.2345.
    QString e = QStringLiteral("COALESCE(%1.%2%3,0)").arg(alias, QLatin1String(col.prefix)).arg(c.Row);
    // Real division: the stored whole number becomes hectares, units, kilograms.
    if (col.divisor != 1)
        e += QStringLiteral("/%1.0").arg(col.divisor);
    return e;
}

bool IsWholeCount(const Condition& c)
{
    const ChapterItem* item = ChapterOf(c.Cap);
    if (!item)
        return false;
    // Among the building rows only the year counts as whole.
    if (!*item->grid)
        return c.Row == 2;
    // Divisor 1 means the number is stored as it is: in 5b the tree count passes and the area does
    // not. A column out of range gives false here, where ValueExpression throws.
    return c.Column >= 1 && c.Column <= int(item->columns.size()) && item->columns[size_t(c.Column - 1)].divisor == 1;
}

QString ConditionLines(const std::vector<Condition>& conditions, bool allRequired, QVariantList& params)
{
    QStringList parts;
    for (size_t i = 0; i < conditions.size(); ++i) {
        const Condition& c = conditions[i];
        // The number follows the condition's place in the list, even when an earlier condition
        // adds nothing, so VAL3 always belongs to the third one.
        const QString val = QStringLiteral("VAL%1").arg(i + 1);
        QStringList bounds;
        // Zero means no bound. Values are appended in the order of their question marks, after
        // whatever params already holds. With all required, bounds 2 to 5, then none, then at most
        // 3 give WHERE ((VAL1>=? AND VAL1<=?) AND (VAL3<=?)) and the values 2, 5, 3.
        if (c.Minimum != 0) {
            bounds << val + QStringLiteral(">=?");
            params << c.Minimum;
        }
        if (c.Maximum != 0) {
            bounds << val + QStringLiteral("<=?");
            params << c.Maximum;
        }
        if (!bounds.isEmpty())
            parts << QStringLiteral("(") + bounds.join(QStringLiteral(" AND ")) + QStringLiteral(")");
    }
    // With no bound at all the result is empty, without even the word WHERE, so the statement
    // stays unfiltered.
    if (parts.isEmpty())
        return {};
    const QString op = allRequired ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
    QString tree = joined(parts, 0, int(parts.size()), op);
    // One condition alone still gets the outer pair.
    if (parts.size() == 1)
        tree = QStringLiteral("(") + tree + QStringLiteral(")");
    return QStringLiteral("WHERE ") + tree;
}

} // namespace condlists

TFiltruAdd::TFiltruAdd(TForm1Routines& Routines, QWidget* parent) : QDialog(parent), m_routines(Routines)
{
    setObjectName(QStringLiteral("FiltruAdd"));
    setWindowTitle(QStringLiteral("Adaugare Conditie"));
    Capitol = new QComboBox(this);
    Capitol->setObjectName(QStringLiteral("Capitol"));
    for (const condlists::ChapterItem& item : condlists::Chapters())
        Capitol->addItem(QString::fromLatin1(item.caption));
    // Adding the first item to an empty combo box selects it; this undoes that, so the user has to
    // choose a chapter.
    Capitol->setCurrentIndex(-1);
    Capitol->setMinimumWidth(520);
    Rand = new QComboBox(this);
    Rand->setObjectName(QStringLiteral("Rand"));
    Rand->setMinimumWidth(520);
    Coloana = new QComboBox(this);
    Coloana->setObjectName(QStringLiteral("Coloana"));
    Minim = new TNumericF(this);
    Minim->setObjectName(QStringLiteral("Minim"));
    Maxim = new TNumericF(this);
    Maxim->setObjectName(QStringLiteral("Maxim"));
    for (TNumericF* e : {Minim, Maxim}) {
        e->MaskInt = 12;
        e->MaskZec = 4;
        e->setText(QStringLiteral("0"));
    }
    UM1 = new QLabel(this);
    UM1->setObjectName(QStringLiteral("UM1"));
    UM2 = new QLabel(this);
    UM2->setObjectName(QStringLiteral("UM2"));
    MemoBut = new QPushButton(QStringLiteral("&Am ales"), this);
    MemoBut->setObjectName(QStringLiteral("MemoBut"));
    CloseBut = new QPushButton(QStringLiteral("&Renunt"), this);
    CloseBut->setObjectName(QStringLiteral("CloseBut"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("La Capitolul"), this), 0, 0);
    grid->addWidget(Capitol, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Randul"), this), 1, 0);
    grid->addWidget(Rand, 1, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Coloana"), this), 2, 0);
    grid->addWidget(Coloana, 2, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("sa aiba minim"), this), 3, 0);
    grid->addWidget(Minim, 3, 1);
    grid->addWidget(UM1, 3, 2);
    grid->addWidget(new QLabel(QStringLiteral("si maxim"), this), 4, 0);
    grid->addWidget(Maxim, 4, 1);
    grid->addWidget(UM2, 4, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(MemoBut);
    buttons->addWidget(CloseBut);
    grid->addLayout(buttons, 5, 0, 1, 4);

    // Connected last, when the widgets that CapitolChange touches exist and filling the chapter
    // list can no longer trigger it.
    connect(Capitol, &QComboBox::currentIndexChanged, this, [this] { CapitolChange(); });
    connect(MemoBut, &QPushButton::clicked, this, &TFiltruAdd::MemoButClick);
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
}

void TFiltruAdd::keyPressEvent(QKeyEvent* event)
{
    // Enter moves on from the choices and bounds, as in the program's other dialogs.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && focusWidget() != MemoBut &&
        focusWidget() != CloseBut) {
        focusNextChild();
        // The key stops here because QDialog would answer Enter by pressing its default button. On
        // the two buttons it goes through, so Enter still works there.
        return;
    }
    QDialog::keyPressEvent(event);
}

QString TFiltruAdd::ChapterCodeChosen() const
{
    // With nothing selected the code is empty, so ChapterOf finds no entry and CapitolChange only
    // clears the fields.
    return Capitol->currentIndex() < 0 ? QString() : condlists::ChapterCode(Capitol->currentText());
}

bool TFiltruAdd::Execute()
{
    Accepted = false;
    // Called directly because reopening the dialog with the same chapter selected sends no change
    // signal. It resets the bounds and rebuilds the rows and columns, including the year shown for
    // chapter 11, so Year must be set before Execute.
    CapitolChange();
    Capitol->setFocus();
    exec();
    return Accepted;
}

void TFiltruAdd::CapitolChange()
{
    // Everything that depends on the chapter is emptied first, so no row, bound or unit of the
    // previous chapter survives when none is found.
    Rand->clear();
    Coloana->clear();
    Minim->setText(QStringLiteral("0"));
    Maxim->setText(QStringLiteral("0"));
    UM1->clear();
    UM2->clear();
    const condlists::ChapterItem* item = condlists::ChapterOf(ChapterCodeChosen());
    if (!item)
        return;
    Rand->addItems(condlists::ChapterRows(*item));
    if (*item->grid) {
        for (const condlists::ChapterColumn& c : item->columns)
            Coloana->addItem(QString::fromLatin1(c.caption));
    } else {
        // Chapter 11 has no columns of its own; the year stands in as the single entry, which also
        // satisfies the column check in MemoButClick.
        Coloana->addItem(Year);
    }
    UM1->setText(QString::fromLatin1(item->unit));
    UM2->setText(QString::fromLatin1(item->unit));
    Coloana->setCurrentIndex(0);
    Rand->setCurrentIndex(0);
}

// The checks run in order, and the first that fails shows its message for the field concerned and
// leaves the dialog open.
void TFiltruAdd::MemoButClick()
{
    const auto whole = [](double v) { return v == std::trunc(v); };
    const QString code = ChapterCodeChosen();
    if (code.isEmpty() || Rand->currentIndex() < 0 || Coloana->currentIndex() < 0) {
        m_routines.ShowError(QStringLiteral("Alegeti capitolul!"), Capitol);
        return;
    }
    // The index counts from 0 and IsTextRow from 1. ValueExpression would throw on this row, so it
    // is refused here.
    if (condlists::IsTextRow(code, Rand->currentIndex() + 1)) {
        m_routines.ShowError(QStringLiteral("Tipul constructiei este un cod, nu o valoare!\nAlegeti alt rand."),
                             Rand);
        return;
    }
    // One bound is enough: minimum 0 with maximum 5 passes. Two zeros would make a condition that
    // ConditionLines leaves out.
    if (Minim->Value() + Maxim->Value() == 0) {
        m_routines.ShowError(QStringLiteral("Nu ati specificat nicio valoare!"), Minim);
        return;
    }
    // The unit must be exactly BUC, as in chapters 5a and 9. There 3 passes and 3.5 is refused.
    if (UM1->text() == QLatin1String("BUC") && !whole(Minim->Value())) {
        m_routines.ShowError(QStringLiteral("Aici trebuie o valoare intreaga!"), Minim);
        return;
    }
    if (UM2->text() == QLatin1String("BUC") && !whole(Maxim->Value())) {
        m_routines.ShowError(QStringLiteral("Aici trebuie o valoare intreaga!"), Maxim);
        return;
    }
    // Set only once every check has passed, so Execute returns false when the dialog is closed in
    // another way.
    Accepted = true;
    accept();
}
