/*
 * Fills, checks and reads back the form for one building, whose six-character code is split
 * between two lists: four characters for the type, two for the destination. The item texts
 * themselves start with those code parts, so looking a code up and composing it are both plain
 * prefix work on the same strings. A caller first sets the fields, then runs Execute, which resets
 * Saved, shows the dialog and returns Saved. Only a save that passes every check in MemoButClick
 * sets that flag; the values stay in the controls for the caller to read.
 */
#include "register/buildingdialog.h"

#include "platform/ui/numericedit.h"
#include "core/routines.h"
#include "platform/ui/dialogparts.h"
#include "register/householdlist.h"

#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The first four characters of each text are the code part that TypeIndex searches for and
// BuildingCode cuts out, so rewording must leave them as they are. Texts go through QLatin1String
// and have to stay within Latin-1.
const char* const TypeTexts[] = {
    "A.1. - Cladire cu cadre din beton armat ori cu pereti exteriori de caramida arsa sau din orice alte "
    "materiale rezultate in urma unui tratament termic si/sau chimic; CU instalatii de apa, canalizare, "
    "electrice si incalzire, conditii cumulative.",
    "A.2. - Cladire cu cadre din beton armat ori cu pereti exteriori de caramida arsa sau din orice alte "
    "materiale rezultate in urma unui tratament termic si/sau chimic; FARA instalatii de apa, canalizare, "
    "electrice si incalzire.",
    "B.1. - Cladire cu pereti exteriori din lemn, din piatra naturala, din caramida nearsa, din valatuci sau "
    "din orice alte materiale nesupuse unui tratament termic si/sau chimic; CU instalatii de apa, canalizare, "
    "electrice si incalzire, conditii cumulative.",
    "B.2. - Cladire cu pereti exteriori din lemn, din piatra naturala, din caramida nearsa, din valatuci sau "
    "din orice alte materiale nesupuse unui tratament termic si/sau chimic; FARA instalatii de apa, canalizare, "
    "electrice si incalzire.",
    "C.1. - Cladire-anexa cu cadre din beton armat ori cu pereti exteriori de caramida arsa sau din orice alte "
    "materiale rezultate in urma unui tratament termic si/sau chimic; CU instalatii de apa, canalizare, "
    "electrice si incalzire, conditii cumulative.",
    "C.2. - Cladire-anexa cu cadre din beton armat ori cu pereti exteriori de caramida arsa sau din orice alte "
    "materiale rezultate in urma unui tratament termic si/sau chimic; FARA instalatii de apa, canalizare, "
    "electrice si incalzire.",
    "D.1. - Cladire-anexa cu pereti exteriori din lemn, din piatra naturala, din caramida nearsa, din valatuci "
    "sau din orice alte materiale nesupuse unui tratament termic si/sau chimic; CU instalatii de apa, "
    "canalizare, electrice si incalzire, conditii cumulative.",
    "D.2. - Cladire-anexa cu pereti exteriori din lemn, din piatra naturala, din caramida nearsa, din valatuci "
    "sau din orice alte materiale nesupuse unui tratament termic si/sau chimic; FARA instalatii de apa, "
    "canalizare, electrice si incalzire.",
};

// Here the first two characters, letter and dot, are the code part.
const char* const DestinationTexts[] = {
    "a. - Locuinta",
    "b. - Locuinta convenabila",
    "c. - Locuinta sociala",
    "d. - Locuinta de serviciu",
    "e. - Locuinta de interventie",
    "f. - Locuinta de necesitate",
    "g. - Locuinta de protocol",
    "h. - Casa de vacanta",
    "i. - Grajd",
    "j. - Patul",
    "k. - Magazie / hambar pentru cereale",
    "l. - Sura / fanarie",
    "m. - Remiza / sopron",
    "n. - Garaj",
    "o. - Cladire sociala, de invatamant, de sanatate, de cultura, de administratie",
    "p. - Cladire industriala / socio-economica",
    "q. - Alte cladiri, neprevazute la lit. a.---p.",
};

// N is deduced from the array, so a text added to a table needs no count changed here.
template <size_t N>
QStringList listOf(const char* const (&texts)[N])
{
    QStringList out;
    for (const char* t : texts) out << QLatin1String(t);
    return out;
}

// A code padded with blanks to six characters.
QString padded(const QString& Code)
{
    // The padding matters for short codes: an empty prefix would match the first item, while four
    // blanks match none. Longer codes come back uncut.
    return Code.leftJustified(6, QLatin1Char(' '));
}

int firstStartingWith(const QStringList& Items, const QString& Prefix)
{
    for (int i = 0; i < Items.size(); ++i)
        if (Items[i].startsWith(Prefix)) return i;
    return -1;
}

TNumericF* numberEdit(QWidget* parent, const char* name, int intDigits, int decimals)
{
    auto* e = new TNumericF(parent);
    e->setObjectName(QLatin1String(name));
    e->MaskInt = intDigits;
    e->MaskZec = decimals;
    return e;
}

} // namespace

const QStringList& TAddCap11::Types()
{
    // Built once, on the first call, so the returned reference stays valid and the lookups don't
    // rebuild the list.
    static const QStringList items = listOf(TypeTexts);
    return items;
}

const QStringList& TAddCap11::Destinations()
{
    static const QStringList items = listOf(DestinationTexts);
    return items;
}

int TAddCap11::TypeIndex(const QString& Code)
{
    // For "B.2.k." the prefix is "B.2.", which gives index 3.
    return firstStartingWith(Types(), padded(Code).left(4));
}

int TAddCap11::DestinationIndex(const QString& Code)
{
    // For "B.2.k." the prefix is "k.", which gives index 10. A code of only four characters yields
    // two blanks and so -1.
    return firstStartingWith(Destinations(), padded(Code).mid(4, 2));
}

bool TAddCap11::IsDwelling(const QString& Code)
{
    return padded(Code).mid(4, 2).toLower() == QLatin1String("a.");
}

TAddCap11::TAddCap11(TForm1Routines& Routines, QWidget* parent) : QDialog(parent), m_routines(Routines)
{
    setObjectName(QStringLiteral("AddCap11"));
    setWindowTitle(QStringLiteral("Cap.11 - Constructii existente"));
    setModal(true);

    auto* root = new QVBoxLayout(this);
    TitluF = new QLabel(this);
    TitluF->setObjectName(QStringLiteral("TitluF"));
    QFont f = TitluF->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    TitluF->setFont(f);
    root->addWidget(TitluF);

    Adresa = new QComboBox(this);
    Adresa->setObjectName(QStringLiteral("Adresa"));
    // Must come before the next line: a combo box has a line edit only while it is editable.
    Adresa->setEditable(true);
    Adresa->lineEdit()->setMaxLength(120);
    Zona = new QComboBox(this);
    Zona->setObjectName(QStringLiteral("Zona"));
    Zona->addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
    Supraf = numberEdit(this, "Supraf", 8, 2);
    Tip1 = new QComboBox(this);
    Tip1->setObjectName(QStringLiteral("Tip1"));
    Tip1->addItems(Types());
    Tip1->setMinimumContentsLength(40);
    // The type texts run to some 200 characters; this policy sizes the box for 40 instead of the
    // longest item, and Tip1L below shows the whole text wrapped.
    Tip1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Tip1L = new QLabel(this);
    Tip1L->setObjectName(QStringLiteral("Tip1L"));
    Tip1L->setWordWrap(true);
    Tip2 = new QComboBox(this);
    Tip2->setObjectName(QStringLiteral("Tip2"));
    Tip2->addItems(Destinations());
    Tip2->setMaxVisibleItems(17);
    AnulT = numberEdit(this, "AnulT", 4, 0);
    Det = new QLineEdit(this);
    Det->setObjectName(QStringLiteral("Det"));
    Det->setMaxLength(160);

    auto* grid = new QGridLayout;
    int r = 0;
    // The counter r is captured by reference and moves on only after the second widget, so label
    // and field share a grid row.
    auto row = [&](const char* label, QWidget* w) {
        grid->addWidget(new QLabel(QLatin1String(label), this), r, 0);
        grid->addWidget(w, r++, 1);
    };
    row("Adresa cladirii", Adresa);
    row("Zona", Zona);
    row("Suprafata construita desfasurata (mp)", Supraf);
    row("Codul cladirii", Tip1);
    grid->addWidget(Tip1L, r++, 1);
    row("Destinatia cladirii", Tip2);
    row("Anul terminarii", AnulT);
    row("Observatii", Det);
    root->addLayout(grid);

    // MemoBut and CloseBut are set by this call; the lines below already use them.
    dialogparts::addMemoCloseRow(this, root, MemoBut, CloseBut, QStringLiteral("&Renunt"));
    MemoBut->setAutoDefault(false);
    CloseBut->setAutoDefault(false);

    const QList<QWidget*> order = {Adresa, Zona, Supraf, Tip1, Tip2, AnulT, Det, MemoBut, CloseBut};
    for (int i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
    // The two buttons are left out, otherwise Enter on them would only move the focus.
    for (QWidget* w : order)
        if (w != MemoBut && w != CloseBut) w->installEventFilter(this);
    // An event filter sees only the object it is installed on, and the editable combo's line edit
    // is an object of its own.
    Adresa->lineEdit()->installEventFilter(this);

    // Connected after the items were added, so the first selection made by addItems doesn't reach
    // Tip1Change; Tip1L stays empty until ClearFields, SelectCode or a choice fills it.
    connect(Tip1, &QComboBox::currentIndexChanged, this, &TAddCap11::Tip1Change);
    connect(MemoBut, &QPushButton::clicked, this, &TAddCap11::MemoButClick);
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
}

bool TAddCap11::eventFilter(QObject* Watched, QEvent* Event)
{
    if (dialogparts::isPlainEnter(Event)) {
        focusNextChild();
        // Returning true swallows the key, so neither the field nor the dialog handles it as well.
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

void TAddCap11::Tip1Change()
{
    if (Tip1->currentIndex() >= 0) Tip1L->setText(Tip1->currentText());
}

void TAddCap11::ClearFields()
{
    // This removes the list's items too, so addresses to choose from have to be added after
    // ClearFields.
    Adresa->clear();
    Adresa->setEditText(QString());
    Zona->setCurrentIndex(0);
    // MemoButClick refuses an area of 0, so a new building can't be saved until one is typed.
    Supraf->setText(QStringLiteral("0"));
    Tip1->setCurrentIndex(0);
    // Set directly because selecting index 0 sends no signal when it is already current.
    Tip1L->setText(Tip1->itemText(0));
    Tip2->setCurrentIndex(0);
    AnulT->clear();
    Det->clear();
}

bool TAddCap11::Execute(const QString& Title)
{
    // Without this reset, a dialog cancelled after an earlier save would still return true.
    Prepare(Title);
    exec();
    return Saved;
}

void TAddCap11::Prepare(const QString& Title)
{
    Saved = false;
    TitluF->setText(Title);
    Adresa->setFocus();
}

void TAddCap11::SelectCode(const QString& Code)
{
    // An unknown type leaves the label with the text it had.
    const int type = TypeIndex(Code);
    {
        // Keeps Tip1Change out while the index changes; the label is set below, which also covers
        // an unchanged index, where no signal would come.
        const QSignalBlocker block(Tip1);
        Tip1->setCurrentIndex(type);
    }
    if (type >= 0) Tip1L->setText(Types()[type]);
    Tip2->setCurrentIndex(DestinationIndex(Code));
}

QString TAddCap11::BuildingCode() const
{
    // Items 3 and 10 give "B.2." and "k.", hence "B.2.k.", the code SelectCode would take to
    // select them again. A list with no selection adds nothing.
    return Tip1->currentText().left(4) + Tip2->currentText().left(2);
}

void TAddCap11::MemoButClick()
{
    // The parsed number is written back, so the text a caller reads is the value checked here:
    // 120.50 becomes 120.5.
    Supraf->setText(QString::number(Supraf->Value(), 'g', 15));
    if (Supraf->Value() == 0) {
        m_routines.ShowError(QStringLiteral("Suprafata incorecta!"), Supraf);
        return;
    }
    if (Tip1->currentIndex() < 0) {
        m_routines.ShowError(QStringLiteral("Nu ati ales Codul cladirii!"), Tip1);
        return;
    }
    if (Tip2->currentIndex() < 0) {
        m_routines.ShowError(QStringLiteral("Nu ati ales Destinatia cladirii!"), Tip2);
        return;
    }
    const qint64 year = qint64(AnulT->Value());
    AnulT->setText(QString::number(year));
    // The working year itself passes: with 2020, a building of 2020 is accepted and one of 2021
    // refused. The test on YearSource is needed because calling an empty std::function throws.
    if (year > qint64(lista::NumberOf(YearSource ? YearSource() : QString()))) {
        m_routines.ShowError(QStringLiteral("Anul terminarii este incorect!"), AnulT);
        return;
    }
    Det->setText(TForm1Routines::CleanText(Det->text()));
    // Set before accept, which ends exec and lets Execute return the flag.
    Saved = true;
    accept();
}
