/*
 * Builds the member form and decides whether what was typed may be saved. A caller clears or fills
 * the controls first; Execute then runs Prepare, which keeps the household, the row and the state
 * of the head for the checks, and shows the dialog. The save button leads to MemoButClick, which
 * tidies the names, checks the controls, then asks Cap1.dbf about a repeated code and a second
 * living spouse, and sets Accepted only when nothing stops it. Execute returns that flag, and the
 * caller reads the controls afterwards.
 */
#include "register/memberdialog.h"
#include "platform/ui/memoedit.h"

#include "platform/ui/messagewindow.h"
#include "platform/ui/numericedit.h"
#include "platform/ui/personalcodeedit.h"
#include "core/routines.h"
#include "platform/sql/sql.h"
#include "platform/ui/dialogparts.h"
#include "register/householdlist.h"
#include "register/identification.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A relation text with its code. Several texts share a code, so a code does not lead back to one
// text: 4 belongs to both "frate/sora" and "mama/tata".
struct Relation {
    const char* text;
    int code;
};
// The order is that of the Denum list, and the checks below test list positions: 0 must stay the
// head and 1 the spouse.
const Relation RelationTable[] = {
    {"cap de gospodarie", 1}, {"sot/sotie", 2},     {"fiu/fiica", 3},         {"frate/sora", 4},
    {"ginere/nora", 4},       {"mama/tata", 4},     {"nepot/nepoata", 4},     {"socru/soacra", 4},
    {"stranepot/stranepoata", 4}, {"unchi/matusa", 4}, {"var/vara", 4},       {"alte rude", 4},
    {"concubin/concubina", 5}, {"neinrudit", 5},
};

// The length counts characters, separator included: the land fields pass 6, 4 and 11, which is six
// digits, the separator and four decimals.
TNumericF* numberEdit(QWidget* parent, const QString& name, int intDigits, int decimals, int length)
{
    auto* e = new TNumericF(parent);
    e->setObjectName(name);
    e->MaskInt = intDigits;
    e->MaskZec = decimals;
    e->setMaxLength(length);
    return e;
}

} // namespace

const std::array<const char*, TOmAdd::LandColumns> TOmAdd::LandLabels = {
    "Teren arabil (ha)", "Pasuni naturale (ha)", "Fanete naturale (ha)", "Vii (ha)",
    "Livezi (ha)", "Gradini familiale (ari)", "Paduri (ha)", "Drumuri si cai ferate (ha)",
    "Constructii (mp)", "Teren neproductiv (ha)", "Ape si balti (ha)",
};

const QStringList& TOmAdd::Relations()
{
    static const QStringList texts = [] {
        QStringList t;
        for (const Relation& r : RelationTable) t << QLatin1String(r.text);
        return t;
    }();
    return texts;
}

// The comparison is exact, case included: "ginere/nora" gives 4, while "Ginere/Nora" or a text
// outside the table gives 0.
int TOmAdd::KinshipCode(const QString& Text)
{
    for (const Relation& r : RelationTable)
        if (Text == QLatin1String(r.text)) return r.code;
    return 0;
}

TOmAdd::TOmAdd(TForm1Routines& Routines, QWidget* parent) : QDialog(parent), m_routines(Routines)
{
    setObjectName(QStringLiteral("OmAdd"));
    setWindowTitle(QStringLiteral("Componenta gospodariei"));
    setModal(true);

    auto* root = new QVBoxLayout(this);
    TitleL = new QLabel(this);
    TitleL->setObjectName(QStringLiteral("TitleL"));
    QFont f = TitleL->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    TitleL->setFont(f);
    root->addWidget(TitleL);

    NrRand = numberEdit(this, QStringLiteral("NrRand"), 2, 0, 2);
    auto line = [this](const char* name, bool upper) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(32);
        if (upper) dialogparts::keepUpperCase(e);
        return e;
    };
    Nume = line("Nume", true);
    Init = line("Init", true);
    // The first name is not forced to capitals while typing, because MemoButClick puts it in title
    // case.
    Prenume = line("Prenume", false);
    CNP = new TCNPEdit(this);
    CNP->setObjectName(QStringLiteral("CNP"));
    Denum = new QComboBox(this);
    Denum->setObjectName(QStringLiteral("Denum"));
    Denum->addItems(Relations());
    Denum->setMaxVisibleItems(12);
    Decedat = new QComboBox(this);
    Decedat->setObjectName(QStringLiteral("Decedat"));
    Decedat->addItems({QStringLiteral("NU"), QStringLiteral("DA")});

    auto* grid = new QGridLayout;
    int r = 0;
    auto row = [&](const char* label, QWidget* w) {
        grid->addWidget(new QLabel(QLatin1String(label), this), r, 0);
        grid->addWidget(w, r++, 1);
    };
    row("Numar Rand", NrRand);
    row("Nume", Nume);
    row("Initiala/Nume tata", Init);
    row("Prenume", Prenume);
    row("CNP", CNP);
    row("Grad de rudenie", Denum);
    row("Decedat", Decedat);
    root->addLayout(grid);

    auto* land = new QGroupBox(QStringLiteral("Mentiuni (coloanele 6 si 7)"), this);
    auto* landGrid = new QGridLayout(land);
    // Two blocks of at most six rows, each with a label and a field column. For example i = 7
    // (SUP8) lands in row 1, with its label in column 2 and its field in column 3.
    for (int i = 0; i < LandColumns; ++i) {
        SUP[size_t(i)] = numberEdit(land, QStringLiteral("SUP%1").arg(i + 1), 6, 4, 11);
        landGrid->addWidget(new QLabel(QLatin1String(LandLabels[size_t(i)]), land), i % 6, (i / 6) * 2);
        landGrid->addWidget(SUP[size_t(i)], i % 6, (i / 6) * 2 + 1);
    }
    root->addWidget(land);

    Mentiuni = new ui::MemoEdit(this);
    Mentiuni->setObjectName(QStringLiteral("Mentiuni"));
    Mentiuni->setFixedHeight(60);
    // QPlainTextEdit has no length limit of its own, so longer text is cut here. Setting the cut
    // text fires textChanged again, but by then the size is exactly MentionsLength and the second
    // pass changes nothing.
    connect(Mentiuni, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = Mentiuni->toPlainText();
        if (t.size() > MentionsLength) Mentiuni->setPlainText(t.left(MentionsLength));
    });
    root->addWidget(new QLabel(QStringLiteral("Mentiuni"), this));
    root->addWidget(Mentiuni);

    dialogparts::addMemoCloseRow(this, root, MemoBut, CloseBut);
    // Without this, QDialog would let Enter press a button while the operator is still moving
    // through the fields.
    MemoBut->setAutoDefault(false);
    CloseBut->setAutoDefault(false);

    QList<QWidget*> order = {NrRand, Nume, Init, Prenume, CNP, Denum, Decedat};
    for (TNumericF* e : SUP) order << e;
    order << Mentiuni << MemoBut << CloseBut;
    for (int i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
    // The memo is left out so that Enter still starts a new line in it, and the buttons keep their
    // own key handling.
    for (QWidget* w : order)
        if (w != Mentiuni && w != MemoBut && w != CloseBut) w->installEventFilter(this);

    connect(MemoBut, &QPushButton::clicked, this, &TOmAdd::MemoButClick);
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
}

bool TOmAdd::eventFilter(QObject* Watched, QEvent* Event)
{
    // A letter typed in the row number starts the name: the clerk who types a name at once
    // finds it in "Nume", not refused.
    if (Watched == NrRand && Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        // Ctrl and Alt combinations are let through, so shortcuts pressed in the row number do not
        // jump to the name.
        if (!key->text().isEmpty() && key->text().at(0).isLetter()
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            Nume->setFocus(Qt::TabFocusReason);
            // With the old name selected, the letter sent next replaces it instead of being added
            // to it.
            Nume->selectAll();
            // The event being filtered belongs to NrRand, so Nume gets a copy. The copy passes
            // through this filter too, and goes on because Nume is not NrRand and a letter is not
            // Enter.
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
            QCoreApplication::sendEvent(Nume, &copy);
            return true;
        }
        return QDialog::eventFilter(Watched, Event);
    }
    if (Watched != NrRand && dialogparts::isPlainEnter(Event)) {
        focusNextChild();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

// Gives the state for a new person: relation "sot/sotie" (position 1), not deceased, no land. The
// row number is left alone, since Prepare sets it. Call this before filling the controls for a
// modification, or values of the previous person can remain.
void TOmAdd::ClearFields()
{
    Nume->clear();
    Init->clear();
    Prenume->clear();
    CNP->clear();
    Denum->setCurrentIndex(1);
    Decedat->setCurrentIndex(0);
    Mentiuni->clear();
    for (TNumericF* e : SUP) e->setText(QStringLiteral("0"));
}

bool TOmAdd::Execute(const QString& Title, const QString& Household, bool HeadIsDeceased, const QString& Row)
{
    Prepare(Title, Household, HeadIsDeceased, Row);
    exec();
    // This is the class's own flag, which hides QDialog::Accepted. Prepare clears it and only
    // MemoButClick sets it, so closing the dialog in another way returns false.
    return Accepted;
}

void TOmAdd::Prepare(const QString& Title, const QString& Household, bool HeadIsDeceased, const QString& Row)
{
    identif::PrepareCodeLookup(m_routines.DataDir);
    Accepted = false;
    TitleL->setText(Title);
    HouseholdId = Household;
    HeadDeceased = HeadIsDeceased;
    // The row as it was at opening. The checks use this and not NrRand, which the operator may
    // change.
    RowText = Row;
    NrRand->setText(Row);
    // The field is enabled or locked before the focus is given, because a disabled widget cannot
    // take it; for row 1 the focus goes to the name.
    NrRand->setEnabled(Row != QLatin1String("1"));
    if (NrRand->isEnabled())
        NrRand->setFocus();
    else
        Nume->setFocus();
}

QString TOmAdd::dataFile(const char* Table) const
{
    return dialogparts::quotedTable(m_routines.DataDir, Table);
}

// Returns true when the save may go on: no other household lists the code in this year, or the
// operator agrees to continue. One row is enough, as the message names a single household.
bool TOmAdd::duplicateCodeAccepted()
{
    // Heads of other households are not searched: a person heads one household and may be
    // listed as a member of another. The members holding the code lead (CROSS JOIN keeps that
    // order), found through the code's index: the code comes first among the conditions, so
    // that the year's index (a fifth of the table) is not chosen while neither is built yet.
    const QString text = QStringLiteral("SELECT C.NUME, C.INIT, C.PRENUME, I.POZ, V.LOCALIT, V.TIPRA, V.VOLUM\n"
                                        "FROM %1 C CROSS JOIN %2 I CROSS JOIN %3 V\n"
                                        "WHERE C.CNP=? AND C.ANUL=? AND C.IDID<>? AND C.RAND<>1\n"
                                        "AND I.IDID=C.IDID AND V.IDVOL=I.IDVOL AND COALESCE(I.ANULAT,'')<>'DA'\n"
                                        "LIMIT 1")
                             .arg(dataFile("Cap1.dbf"), dataFile("Identificare.dbf"), dataFile("Volume.dbf"));
    const auto rows = sql::Database::instance().select(
        text, {CNP->text(), lista::NumberOf(YearSource ? YearSource() : QString()), lista::NumberOf(HouseholdId)});
    if (rows.empty()) return true;
    const auto& f = rows.front();
    // The indexes follow the SELECT: 0 to 2 are the name parts, 3 the position, 4 the locality, 5
    // the register type and 6 the volume.
    auto s = [&f](size_t i) { return i < f.size() ? f[i].toString().trimmed() : QString(); };
    // Without a locality the message could not say where the code was found, so the question is
    // not asked.
    if (s(4).isEmpty()) return true;
    const QString msg = QStringLiteral("CNP-ul deja exista loc.") + s(4) + QStringLiteral(" TIP ") + s(5)
                      + QStringLiteral(" Vol. ") + s(6) + QStringLiteral(" Poz. ") + s(3) + QStringLiteral(", ")
                      + s(0) + QLatin1Char(' ') + s(1) + QStringLiteral(". ") + s(2)
                      + QStringLiteral("\rContinuam asa ?");
    return TErori::Instance().Mesaj(QStringLiteral("Adaugare membru"), msg, TErori::mtWarning, TErori::mbYesNo)
        == TErori::mrYes;
}

// Counts the living spouses already stored for this household and year, and asks the operator only
// when there is one.
bool TOmAdd::spouseAccepted()
{
    QString text = QStringLiteral("SELECT COUNT(*) FROM %1\nWHERE IDID=? AND ANUL=? AND COD='2' AND DECEDAT='NU'")
                       .arg(dataFile("Cap1.dbf"));
    QVariantList params = {lista::NumberOf(HouseholdId), lista::NumberOf(YearSource ? YearSource() : QString())};
    // Leaves out the row being edited, so a spouse is not counted against herself. The row at
    // opening is used: moving row 2 to row 3 still excludes row 2. When adding, the row offered is
    // one past the member count.
    if (!RowText.isEmpty()) {
        text += QStringLiteral(" AND RAND<>?");
        params << lista::NumberOf(RowText);
    }
    if (sql::Database::instance().scalar(text, params).toLongLong() == 0) return true;
    return TErori::Instance().Mesaj(QStringLiteral("Verificare persoana"),
                                    QStringLiteral("Legile Romaniei nu permit mai multe sotii vii!!\r"
                                                   "Sunteti sigur ca e bine asa?"),
                                    TErori::mtWarning, TErori::mbYesNo)
        == TErori::mrYes;
}

void TOmAdd::MemoButClick()
{
    // The names are cleaned first, so the length checks below see the text that the caller will
    // store.
    Nume->setText(TForm1Routines::CleanText(Nume->text()));
    Init->setText(TForm1Routines::CleanText(Init->text()));
    Prenume->setText(TForm1Routines::TitleCase(Prenume->text()));

    const bool firstRow = RowText == QLatin1String("1");
    if (NrRand->Value() < 1) {
        m_routines.ShowError(QStringLiteral("Numar rand incorect!"), NrRand);
        return;
    }
    if (NrRand->isEnabled() && NrRand->text().trimmed() == QLatin1String("1")) {
        m_routines.ShowError(QStringLiteral("Nu puteti inlocui linia 1!"), NrRand);
        return;
    }
    if (Nume->text().size() < 3) {
        m_routines.ShowError(QStringLiteral("Nume incorect!"), Nume);
        return;
    }
    if (Prenume->text().size() < 3) {
        m_routines.ShowError(QStringLiteral("Prenume incorect!"), Prenume);
        return;
    }
    // An empty code is allowed; only a typed one must be correct.
    if (!CNP->text().isEmpty() && !CNP->Corect()) {
        m_routines.ShowError(QStringLiteral("CNP incorect!"), CNP);
        return;
    }
    // A second head is accepted only when the present one is deceased. Row 1 is exempt because it
    // is the head's own row.
    if (Denum->currentIndex() == 0 && !firstRow && !HeadDeceased) {
        m_routines.ShowError(QStringLiteral("Exista deja un cap de gospodarie in viata!"), Denum);
        return;
    }
    if (firstRow && Denum->currentIndex() != 0) {
        m_routines.ShowError(QStringLiteral("Nu puteti lasa gospodaria fara cap!\rV-am corectat eu..."), Denum);
        // The relation is put right, but the save stops here, so the operator sees the change and
        // must press the button again.
        Denum->setCurrentIndex(0);
        return;
    }
    // Row 1 skips this search, since the head may also be listed as a member elsewhere. The checks
    // that query the tables come after those on the controls, so no question is asked about a form
    // that would be refused anyway.
    if (TCNPEdit::CodeValid(CNP->text()) && !firstRow && !duplicateCodeAccepted()) return;
    if (Denum->currentIndex() == 1 && Decedat->currentText() == QLatin1String("NU") && !spouseAccepted()) return;
    // Rewrites each area as a plain number without trailing zeros: 2.5000 becomes 2.5. The
    // smallest value with four decimals, 0.0001, still prints without an exponent in this format.
    for (TNumericF* e : SUP) e->setText(QString::number(e->Value(), 'g', 15));
    // Set before accept(), because Execute reads it as soon as exec() returns.
    Accepted = true;
    accept();
}
