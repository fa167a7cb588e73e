/*
 * Builds the parcel form, fills its lists and default values, and checks the input before letting
 * the dialog close as accepted. Values live in the controls themselves: MemoButClick writes
 * cleaned text back into them, so the caller reads exactly what was checked. Prepare sets the
 * state of one showing, and Execute then runs the dialog and returns Accepted. FillLists and
 * ClearFields are separate steps that neither of these calls, so the caller decides what is kept
 * from the previous showing. Holders and area each have a pair of conversions between the controls
 * and a single value.
 */
#include "register/parceldialog.h"
#include "platform/ui/memoedit.h"
#include "platform/ui/distinctlists.h"

#include "core/constants.h"
#include "platform/ui/numericedit.h"
#include "core/routines.h"
#include "platform/ui/dialogparts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include "platform/ui/dateedit.h"
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

TNumericF* numberEdit(QWidget* parent, const char* name, int intDigits, int decimals, int length)
{
    auto* e = new TNumericF(parent);
    e->setObjectName(QLatin1String(name));
    e->MaskInt = intDigits;
    e->MaskZec = decimals;
    e->setMaxLength(length);
    return e;
}

QLineEdit* upperEdit(QWidget* parent, const char* name, int length)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(length);
    dialogparts::keepUpperCase(e);
    return e;
}

// An editable list that suggests values but accepts others. NoInsert keeps typed text out of the
// list when Enter is pressed.
QComboBox* upperCombo(QWidget* parent, const char* name, int length)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->lineEdit()->setMaxLength(length);
    dialogparts::keepUpperCase(c->lineEdit());
    return c;
}

// Cuts the text after each change, since QPlainTextEdit has no maximum length of its own. Setting
// the cut text fires textChanged again, but that second pass finds the length within the limit and
// stops. The cut also puts the cursor at the start and clears the undo history.
void limitLength(QPlainTextEdit* memo, int length)
{
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo, length] {
        const QString t = memo->toPlainText();
        if (t.size() > length) memo->setPlainText(t.left(length));
    });
}

} // namespace

QDate TParcelaAdd::ZeroDate()
{
    return QDate(1899, 12, 30);
}

TParcelaAdd::TParcelaAdd(TForm1Routines& Routines, QWidget* parent) : QDialog(parent), m_routines(Routines)
{
    setObjectName(QStringLiteral("ParcelaAdd"));
    setWindowTitle(QStringLiteral("Identificarea pe parcele"));
    setModal(true);
    resize(644, 589);

    auto* root = new QVBoxLayout(this);
    TitleL = new QLabel(QStringLiteral("Adauga / Modifica parcela"), this);
    TitleL->setObjectName(QStringLiteral("TitleL"));
    QFont f = TitleL->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    TitleL->setFont(f);
    root->addWidget(TitleL);

    Rand = numberEdit(this, "Rand", 6, 0, 6);
    Act = upperCombo(this, "Act", 45);
    NrAct = upperEdit(this, "NrAct", 15);
    DataElib = new ui::DateEdit(this);
    DataElib->setObjectName(QStringLiteral("DataElib"));
    // The picker's minimum lies before ZeroDate, so earlier dates can be entered here and it is
    // MemoButClick that refuses them.
    DataElib->setMinimumDate(QDate(1752, 9, 14));
    Titulari = new ui::MemoEdit(this);
    Titulari->setObjectName(QStringLiteral("Titulari"));
    Titulari->setFixedHeight(70);
    Mentiuni = new ui::MemoEdit(this);
    Mentiuni->setObjectName(QStringLiteral("Mentiuni"));
    Mentiuni->setFixedHeight(50);
    limitLength(Mentiuni, MentionsLength);
    Tarla = upperCombo(this, "Tarla", 32);
    NrTarla = upperEdit(this, "NrTarla", 16);
    NrParc = upperEdit(this, "NrParc", 32);
    NrCad = upperEdit(this, "NrCad", 30);
    BlocF = upperEdit(this, "BlocF", 20);
    Incadrare = new QComboBox(this);
    Incadrare->setObjectName(QStringLiteral("Incadrare"));
    Incadrare->addItems({QStringLiteral("INTRAVILAN"), QStringLiteral("EXTRAVILAN")});
    // Has no items until FillLists runs; until then its index is -1 and MemoButClick refuses to
    // accept the form.
    Categ = new QComboBox(this);
    Categ->setObjectName(QStringLiteral("Categ"));
    InLoc = new QCheckBox(QStringLiteral("Situat in localitate"), this);
    InLoc->setObjectName(QStringLiteral("InLoc"));
    InLoc->setChecked(true);
    Ha = numberEdit(this, "Ha", 6, 4, 10);
    Ari = numberEdit(this, "Ari", 8, 2, 10);
    mp = numberEdit(this, "mp", 10, 0, 10);
    VecN = upperEdit(this, "VecN", 60);
    VecE = upperEdit(this, "VecE", 60);
    VecS = upperEdit(this, "VecS", 60);
    VecV = upperEdit(this, "VecV", 60);

    auto* grid = new QGridLayout;
    int r = 0;
    // Puts one labelled control on the next grid row. The label goes in first because placing the
    // control advances r.
    auto row = [&](const QString& label, QWidget* w) {
        grid->addWidget(new QLabel(label, this), r, 0);
        grid->addWidget(w, r++, 1, 1, 3);
    };
    row(QStringLiteral("Cod rand"), Rand);
    row(QStringLiteral("Act doveditor"), Act);
    row(QStringLiteral("Nr. act"), NrAct);
    row(QStringLiteral("Din data"), DataElib);
    row(QStringLiteral("Titulari\n( * scrieti persoanele unele sub altele)"), Titulari);
    row(QStringLiteral("Adresa / mentiuni"), Mentiuni);
    row(QStringLiteral("Denumire tarla"), Tarla);
    row(QStringLiteral("Numar tarla"), NrTarla);
    row(QStringLiteral("Numar parcela"), NrParc);
    row(QStringLiteral("Numar cadastral"), NrCad);
    row(QStringLiteral("Numar bloc fizic"), BlocF);
    row(QStringLiteral("Incadrare"), Incadrare);
    row(QStringLiteral("Categoria de folosinta"), Categ);
    grid->addWidget(InLoc, r++, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Suprafata"), this), r, 0);
    auto* area = new QHBoxLayout;
    for (auto [e, label] : {std::pair{Ha, "- ha -"}, {Ari, "- ari -"}, {mp, "- mp -"}}) {
        area->addWidget(e);
        area->addWidget(new QLabel(QLatin1String(label), this));
    }
    grid->addLayout(area, r++, 1, 1, 3);
    root->addLayout(grid);

    auto* neighbours = new QGroupBox(QStringLiteral("Vecinatati"), this);
    auto* ng = new QGridLayout(neighbours);
    ng->addWidget(new QLabel(QStringLiteral("Nord"), neighbours), 0, 0);
    ng->addWidget(VecN, 0, 1);
    ng->addWidget(new QLabel(QStringLiteral("Est"), neighbours), 0, 2);
    ng->addWidget(VecE, 0, 3);
    ng->addWidget(new QLabel(QStringLiteral("Sud"), neighbours), 1, 0);
    ng->addWidget(VecS, 1, 1);
    ng->addWidget(new QLabel(QStringLiteral("Vest"), neighbours), 1, 2);
    ng->addWidget(VecV, 1, 3);
    root->addWidget(neighbours);

    auto* buttons = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("&Goleste casutele"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    buttons->addWidget(Button1);
    root->addLayout(buttons);
    dialogparts::addMemoCloseRow(this, buttons, MemoBut, CloseBut);
    for (QPushButton* b : {MemoBut, Button1, CloseBut}) b->setAutoDefault(false);

    // This one list sets both the tab order and the fields where Enter moves on, so a new control
    // has to be added here to get either.
    const QList<QWidget*> order = {Rand, Act, NrAct, DataElib, Titulari, Mentiuni, Tarla, NrTarla, NrParc, NrCad,
                                   BlocF, Incadrare, Categ, InLoc, Ha, Ari, mp, VecN, VecE, VecS, VecV,
                                   MemoBut, Button1, CloseBut};
    for (int i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
    for (QWidget* w : order) {
        // In the two memos Enter must start a new line, and on buttons it keeps its usual
        // handling.
        if (w == Titulari || w == Mentiuni || qobject_cast<QPushButton*>(w)) continue;
        w->installEventFilter(this);
        // An editable combo box contains a line edit of its own, which needs the filter too. The
        // fixed lists have none, hence the null check.
        if (auto* c = qobject_cast<QComboBox*>(w); c && c->lineEdit()) c->lineEdit()->installEventFilter(this);
    }

    connect(MemoBut, &QPushButton::clicked, this, &TParcelaAdd::MemoButClick);
    connect(Button1, &QPushButton::clicked, this, &TParcelaAdd::Button1Click);
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
}

// Makes plain Enter act like Tab in the watched fields. Returning true consumes the key, so
// neither the field nor the dialog reacts to it as well.
bool TParcelaAdd::eventFilter(QObject* Watched, QEvent* Event)
{
    if (dialogparts::isPlainEnter(Event)) {
        focusNextChild();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

// Reloads the suggestions for the working year and rebuilds the categories. Without a YearSource
// the year is an empty string, which converts to 0. The category is reset to the first one, so a
// parcel's own category must be selected after this call.
void TParcelaAdd::FillLists()
{
    const QString year = YearSource ? YearSource() : QString();
    for (QComboBox* c : {Act, Tarla}) {
        // Clearing an editable combo box also empties its text, so the typed value is saved first
        // and put back after the fill.
        const QString text = c->currentText();
        c->clear();
        ui::FillDistinct(c, m_routines.DataDir + QStringLiteral("/Cap2B.dbf"),
                                     c == Act ? QStringLiteral("ACT") : QStringLiteral("TARLA"),
                                     QStringLiteral("ANUL=?"), {year.toLongLong()});
        c->setCurrentText(text);
    }
    Categ->clear();
    // The names are taken from index 1, so item 0 of the list is category 1: the category number
    // is currentIndex() + 1.
    for (int i = 1; i <= 11; ++i) Categ->addItem(LandCategoryNames[i]);
    Categ->setCurrentIndex(0);
}

// Keep leaves the deed, holders, mentions, tarla and neighbours for another parcel of the same
// household, and resets just the row code, the parcel's own numbers, the area and InLoc. Incadrare
// and Categ are left alone in both cases.
void TParcelaAdd::ClearFields(bool Keep)
{
    Rand->setText(QStringLiteral("1"));
    NrParc->clear();
    NrCad->clear();
    BlocF->clear();
    Ha->setText(QStringLiteral("0"));
    Ari->setText(QStringLiteral("0"));
    mp->setText(QStringLiteral("0"));
    InLoc->setChecked(true);
    if (Keep) return;
    Act->setCurrentText(QString());
    NrAct->clear();
    DataElib->setDate(ZeroDate());
    Mentiuni->clear();
    Tarla->setCurrentText(QString());
    NrTarla->clear();
    for (QLineEdit* e : {VecN, VecS, VecE, VecV}) e->clear();
    Titulari->clear();
}

// Replaces the holders with the household's members, one a line, or with nothing when MemberLines
// is not set.
void TParcelaAdd::FillHoldersFromMembers()
{
    QStringList holders;
    for (const QString& line : MemberLines ? MemberLines() : QStringList()) {
        // Drops the leading number up to the first dot; a line without a dot gives -1 and is taken
        // whole. An empty initial leaves a lone dot, so "1. POPESCU . Ion" becomes "POPESCU Ion",
        // while "1. POPESCU I. Ion" keeps its initial.
        const int dot = line.indexOf(QLatin1Char('.'));
        QString h = line.mid(dot + 1).trimmed();
        const int gap = h.indexOf(QStringLiteral(" . "));
        if (gap >= 0) h.replace(gap, 3, QStringLiteral(" "));
        holders << h;
    }
    Titulari->setPlainText(holders.join(QLatin1Char('\n')));
}

// Codes lists the row codes that may not be used, each followed by ';', as in "1;2;5;". The check
// is the same in both modes, so when a parcel is modified its own code must be left out of the
// list or it could not be saved unchanged.
void TParcelaAdd::Prepare(bool Adding, qint64 Household, const QString& Codes)
{
    Accepted = false;
    AddMode = Adding;
    HouseholdId = Household;
    RowCodes = Codes;
    if (Adding) {
        TitleL->setText(QStringLiteral("Adaugare parcela"));
        // Members are offered only when the field is blank, so holders kept from the last parcel
        // are not overwritten.
        if (Titulari->toPlainText().trimmed().isEmpty()) FillHoldersFromMembers();
    } else {
        TitleL->setText(QStringLiteral("Modificare parcela"));
    }
    Act->setFocus();
}

bool TParcelaAdd::Execute(bool Adding, qint64 Household, const QString&, const QString& Codes)
{
    Prepare(Adding, Household, Codes);
    exec();
    return Accepted;
}

// A line that cleans to nothing still adds its ';', which is why MemoButClick removes such lines
// before it measures the text.
QString TParcelaAdd::HoldersOf(const QStringList& Lines)
{
    QString text;
    for (const QString& line : Lines) text += QLatin1Char(' ') + TForm1Routines::CleanText(line) + QLatin1Char(';');
    return text.trimmed();
}

QString TParcelaAdd::HoldersText() const
{
    return HoldersOf(Titulari->toPlainText().split(QLatin1Char('\n')));
}

// "A; B;" splits into "A", " B" and an empty tail, and the tail is dropped. Even an empty text
// splits into one empty piece, so removeLast has something to remove.
QStringList TParcelaAdd::HolderLines(const QString& Text)
{
    QStringList pieces = Text.split(QLatin1Char(';'));
    pieces.removeLast();
    for (QString& p : pieces) p = p.trimmed();
    return pieces;
}

// Rounding absorbs the binary error of the decimal fractions; plain truncation could lose a square
// metre. With 1 ha, 23 ari and 45 mp the sum is 10000 + 2300 + 45 = 12345.
qint64 TParcelaAdd::Area() const
{
    // Hectares carry four decimals and ares two: the sum is whole square metres.
    return std::llround(Ha->Value() * 10000 + Ari->Value() * 100 + mp->Value());
}

// Splits the area into whole units, so it may look different from what was typed: 0.5 ha is 5000
// square metres and is shown as 0 ha, 50 ari, 0 mp.
void TParcelaAdd::SetArea(qint64 SquareMetres)
{
    Ha->setText(QString::number(SquareMetres / 10000));
    Ari->setText(QString::number(SquareMetres % 10000 / 100));
    mp->setText(QString::number(SquareMetres % 100));
}

// The fields are cleared first, because ClearFields(false) also empties the holders that the
// second call fills in.
void TParcelaAdd::Button1Click()
{
    ClearFields(false);
    FillHoldersFromMembers();
}

// Checks the fields one after another and stops at the first refusal, which leaves the dialog open
// with Accepted still false. Texts cleaned before that point stay cleaned in their fields.
void TParcelaAdd::MemoButClick()
{
    // The field the balloon names takes the focus: the clerk's next keys mend it, not the
    // field that happened to have the focus.
    auto refuse = [this](const QString& text, QWidget* field) {
        m_routines.ShowError(text, field);
        field->setFocus(Qt::OtherFocusReason);
    };
    if (DataElib->date() < ZeroDate()) {
        refuse(QStringLiteral("Data aiurita!"), DataElib);
        return;
    }
    if (Rand->Value() < 1) {
        refuse(QStringLiteral("Codul Rand lipseste!"), Rand);
        return;
    }
    QStringList lines = Titulari->toPlainText().split(QLatin1Char('\n'));
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const QString& l) { return TForm1Routines::CleanText(l).isEmpty(); }),
                lines.end());
    // The memo is rewritten only when a blank line was removed, since setting its text loses the
    // cursor position and undo history.
    if (lines.join(QLatin1Char('\n')) != Titulari->toPlainText()) Titulari->setPlainText(lines.join(QLatin1Char('\n')));
    // The column holds 240 characters: a longer text is refused, not cut.
    if (HoldersText().size() > HoldersLength) {
        refuse(QStringLiteral("Lista titularilor depaseste %1 de caractere!").arg(HoldersLength), Titulari);
        return;
    }
    Act->setCurrentText(TForm1Routines::CleanText(Act->currentText()));
    Tarla->setCurrentText(TForm1Routines::CleanText(Tarla->currentText()));
    NrTarla->setText(TForm1Routines::CleanText(NrTarla->text()));
    if (Area() < 1) {
        refuse(QStringLiteral("Nu ati scris suprafata!"), Ari);
        return;
    }
    // A parcel stored with a category outside the list must get one before it is saved again.
    if (Categ->currentIndex() < 0) {
        refuse(QStringLiteral("Alegeti categoria de folosinta!"), Categ);
        return;
    }
    for (QLineEdit* e : {VecN, VecS, VecE, VecV}) e->setText(TForm1Routines::CleanText(e->text()));
    // Rewrites the code as a plain whole number, so that 007 becomes 7; the next check compares
    // text, not values.
    Rand->setText(QString::number(qint64(Rand->Value())));
    // A ';' on both sides makes the search match whole codes: with "12;3;" the code 2 is free,
    // because ";12;3;" does not contain ";2;".
    if ((QLatin1Char(';') + RowCodes).contains(QLatin1Char(';') + Rand->text() + QLatin1Char(';'))) {
        refuse(QStringLiteral("Acest Cod Rand exista deja !"), Rand);
        return;
    }
    Accepted = true;
    accept();
}
