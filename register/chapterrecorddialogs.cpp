/*
 * Builds the modal dialogs that collect or edit one record of chapters 12, 13 and 14, on a shared
 * base that holds the title, the form layout, the two buttons and the Enter handling. A caller
 * either runs Execute with Add true, which resets the fields, or calls Load and then Execute with
 * Add false, which shows them as they are. Execute returns true once check() has accepted the
 * input; the widgets outlive the closed window, so Columns() and Values() can be read afterwards.
 * Chapter 13 also needs FillLists before Load, because its names come from Cap1.dbf.
 */
#include "register/chapterrecorddialogs.h"
#include "platform/ui/distinctlists.h"

#include "platform/ui/dialogparts.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/numericedit.h"
#include "core/routines.h"
#include "platform/sql/sql.h"

#include <QComboBox>
#include <QDateEdit>
#include "platform/ui/dateedit.h"
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace records {

QString MemberName(const QString& Nume, const QString& Init, const QString& Prenume)
{
    QString name = Nume.trimmed() + QLatin1Char(' ') + Init.trimmed() + QStringLiteral(". ") + Prenume.trimmed();
    // An empty initial leaves a stray " ." behind: "POP", "" and "ION" join to "POP . ION", which
    // becomes "POP ION", while "POP", "A", "ION" stays "POP A. ION". The last trim matters when
    // the first name is empty too: "POP . " shrinks to "POP".
    return name.remove(QStringLiteral(" .")).trimmed();
}

} // namespace records

namespace {

// Turns a combo into a free-text field with suggestions. setEditable must run first, because a
// combo that is not editable has no line edit and lineEdit() would return null. NoInsert keeps
// typed text from being added to the list when Enter is pressed.
void setUpperCombo(QComboBox* c, int MaxLength)
{
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->lineEdit()->setMaxLength(MaxLength);
    dialogparts::keepUpperCase(c->lineEdit());
}

// Returns the cleaned text of a combo, and writes it back only where the user can type. For a
// pick-only list such as NumeD the shown entry stays untouched, so there the result serves just
// for the test on empty.
QString cleanCombo(QComboBox* c)
{
    const QString t = TForm1Routines::CleanText(c->currentText());
    if (c->isEditable())
        c->setEditText(t);
    return t;
}

} // namespace

// ---------------------------------------------------------------- shared

TRecordDialog::TRecordDialog(TForm1Routines& Routines, const QString& Caption, QWidget* parent)
    : QDialog(parent), m_routines(Routines)
{
    setWindowTitle(Caption);
    auto* root = new QVBoxLayout(this);
    TitluF = new QLabel(this);
    TitluF->setObjectName(QStringLiteral("TitluF"));
    QFont f = TitluF->font();
    f.setBold(true);
    TitluF->setFont(f);
    root->addWidget(TitluF);
    // The form starts empty here; each derived constructor adds its own rows to it, above the
    // button row.
    m_form = new QFormLayout;
    root->addLayout(m_form);
    dialogparts::addMemoCloseRow(this, root, MemoBut, CloseBut, QStringLiteral("&Renunt"));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then press one
    // of them. Here Enter has to move between fields instead.
    MemoBut->setAutoDefault(false);
    CloseBut->setAutoDefault(false);
    connect(MemoBut, &QPushButton::clicked, this, [this] { MemoButClick(); });
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
}

// Shows the dialog modally and reports through Saved, not through the result of exec(). The flag
// is cleared first because the same dialog object can be run many times, and a true left from an
// earlier run would make a cancelled one look saved.
bool TRecordDialog::run(const QString& Title, QWidget* First)
{
    Saved = false;
    TitluF->setText(Title);
    First->setFocus();
    exec();
    return Saved;
}

// Calls the derived class's check(). When that fails the dialog stays open with Saved still false,
// so the user can correct the field and try again.
void TRecordDialog::MemoButClick()
{
    if (!check()) return;
    Saved = true;
    accept();
}

bool TRecordDialog::clean(QLineEdit* Edit)
{
    Edit->setText(TForm1Routines::CleanText(Edit->text()));
    return !Edit->text().isEmpty();
}

// Creates a text field owned by the dialog. The length limit applies while typing, and the event
// filter is what lets Enter move on from this field; a field created without this helper has to
// install the filter itself.
QLineEdit* TRecordDialog::edit(const char* Name, int MaxLength)
{
    auto* e = new QLineEdit(this);
    e->setObjectName(QLatin1String(Name));
    e->setMaxLength(MaxLength);
    dialogparts::keepUpperCase(e);
    e->installEventFilter(this);
    return e;
}

QDateEdit* TRecordDialog::date(const char* Name)
{
    auto* d = new ui::DateEdit(this);
    d->setObjectName(QLatin1String(Name));
    d->installEventFilter(this);
    return d;
}

// Handles Enter for the widgets that have installed this filter. Returning true swallows the key,
// so neither the field nor the dialog's own key handling sees it. Other events pass on to QDialog.
bool TRecordDialog::eventFilter(QObject* Watched, QEvent* Event)
{
    if (dialogparts::isPlainEnter(Event)) {
        focusNextChild();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------- chapter 12

TAddAtestat::TAddAtestat(TForm1Routines& Routines, QWidget* parent)
    : TRecordDialog(Routines, QStringLiteral("Atestate de producator"), parent)
{
    setObjectName(QStringLiteral("AddAtestat"));
    // Qt's default tab order follows the order in which widgets are created, and Enter uses that
    // order through focusNextChild. Keep the creation order equal to the order of the rows below,
    // or the focus will jump around the form.
    AvizNr = edit("AvizNr", 16);
    AvizData = date("AvizData");
    Prod1 = edit("Prod1", 50);
    Prod2 = edit("Prod2", 50);
    Prod3 = edit("Prod3", 50);
    Prod4 = edit("Prod4", 50);
    AtestNr = edit("AtestNr", 16);
    AtestData = date("AtestData");
    CARSeria = edit("CARSeria", 10);
    CARNr = edit("CARNr", 32);
    CARData = date("CARData");
    m_form->addRow(QStringLiteral("Aviz - Numar"), AvizNr);
    m_form->addRow(QStringLiteral("Aviz - Data"), AvizData);
    m_form->addRow(QStringLiteral("Produse 1"), Prod1);
    m_form->addRow(QStringLiteral("Produse 2"), Prod2);
    m_form->addRow(QStringLiteral("Produse 3"), Prod3);
    m_form->addRow(QStringLiteral("Produse 4"), Prod4);
    m_form->addRow(QStringLiteral("Atestat - Numar"), AtestNr);
    m_form->addRow(QStringLiteral("Atestat - Data"), AtestData);
    m_form->addRow(QStringLiteral("Carnet - Seria"), CARSeria);
    m_form->addRow(QStringLiteral("Carnet - Numar"), CARNr);
    m_form->addRow(QStringLiteral("Carnet - Data"), CARData);
}

// Resets the dates to today along with emptying the texts. Load relies on this too, so that
// nothing of a previously shown record remains.
void TAddAtestat::ClearFields()
{
    for (QLineEdit* e : {AvizNr, Prod1, Prod2, Prod3, Prod4, AtestNr, CARSeria, CARNr}) e->clear();
    for (QDateEdit* d : {AvizData, AtestData, CARData}) d->setDate(QDate::currentDate());
}

// With Add false the fields are left alone, so Load must have filled them beforehand.
bool TAddAtestat::Execute(bool Add, const QString& Title)
{
    if (Add) ClearFields();
    return run(Title, AvizNr);
}

QStringList TAddAtestat::Columns() const
{
    return {QStringLiteral("AVIZNR"), QStringLiteral("AVIZDATA"), QStringLiteral("PROD1"), QStringLiteral("PROD2"),
            QStringLiteral("PROD3"), QStringLiteral("PROD4"), QStringLiteral("ATESTNR"), QStringLiteral("ATESTDATA"),
            QStringLiteral("CARSERIA"), QStringLiteral("CARNR"), QStringLiteral("CARDATA")};
}

QVariantList TAddAtestat::Values() const
{
    return {AvizNr->text(), AvizData->date(), Prod1->text(), Prod2->text(), Prod3->text(), Prod4->text(),
            AtestNr->text(), AtestData->date(), CARSeria->text(), CARNr->text(), CARData->date()};
}

// Fills the dialog from the current record of Row. An invalid stored date is skipped, and the
// field then shows today's date from ClearFields instead of the date of the record edited before.
void TAddAtestat::Load(const sql::Query& Row)
{
    ClearFields();
    const QStringList cols = Columns();
    // This array runs parallel to Columns(): entry i is the widget of column i, with 11 entries on
    // both sides. A column added to Columns() must be added here and in Values() at the same
    // position, otherwise the loop reads past the array or fills the wrong field.
    QWidget* const fields[] = {AvizNr, AvizData, Prod1, Prod2, Prod3, Prod4, AtestNr, AtestData, CARSeria, CARNr, CARData};
    for (int i = 0; i < cols.size(); ++i) {
        // The widget's own type decides how the column is read: as trimmed text for a line edit,
        // as a date for a date edit.
        if (auto* e = qobject_cast<QLineEdit*>(fields[i])) e->setText(Row.AsString(cols[i]).trimmed());
        else if (auto* d = qobject_cast<QDateEdit*>(fields[i]); d && Row.AsDate(cols[i]).isValid())
            d->setDate(Row.AsDate(cols[i]));
    }
}

// Only the number of the aviz is required.
bool TAddAtestat::check()
{
    if (!clean(AvizNr)) {
        m_routines.ShowError(QStringLiteral("Nu ati scris Numarul avizului!"), AvizNr);
        return false;
    }
    // The result of clean() is ignored on purpose of these being optional: the call just
    // normalises the text before Values() reads it, and an empty field is accepted.
    for (QLineEdit* e : {Prod1, Prod2, Prod3, Prod4, AtestNr, CARSeria, CARNr}) clean(e);
    return true;
}

// ---------------------------------------------------------------- chapter 13

TAddCap13::TAddCap13(TForm1Routines& Routines, QWidget* parent)
    : TRecordDialog(Routines, QStringLiteral("Cap.13 - Mentiuni proceduri succesorale"), parent)
{
    setObjectName(QStringLiteral("AddCap13"));
    // NumeD is not made editable, so the deceased can only be picked from the names that FillLists
    // offers, while NumeS and SPN also accept typed text.
    NumeD = new QComboBox(this);
    NumeD->setObjectName(QStringLiteral("NumeD"));
    DataD = date("DataD");
    NumeS = new QComboBox(this);
    NumeS->setObjectName(QStringLiteral("NumeS"));
    setUpperCombo(NumeS, 68);
    LocS = edit("LocS", 40);
    StrNr = edit("StrNr", 65);
    NrInreg = edit("NrInreg", 16);
    DataInreg = date("DataInreg");
    SPN = new QComboBox(this);
    SPN->setObjectName(QStringLiteral("SPN"));
    // The column holds 60 characters: a longer name would be cut when stored.
    setUpperCombo(SPN, 60);
    // The combos are not created through edit() or date(), so they need the filter installed here
    // for Enter to move on from them.
    for (QWidget* w : {static_cast<QWidget*>(NumeD), static_cast<QWidget*>(NumeS), static_cast<QWidget*>(SPN)})
        w->installEventFilter(this);
    m_form->addRow(QStringLiteral("Numele si prenumele defunctului"), NumeD);
    m_form->addRow(QStringLiteral("Data decesului"), DataD);
    m_form->addRow(QStringLiteral("Succesibil - Nume si prenume"), NumeS);
    m_form->addRow(QStringLiteral("Localitatea"), LocS);
    m_form->addRow(QStringLiteral("Str./Nr."), StrNr);
    m_form->addRow(QStringLiteral("Inregistrare - Numar"), NrInreg);
    m_form->addRow(QStringLiteral("Inregistrare - Data"), DataInreg);
    m_form->addRow(QStringLiteral("SPN/BIN catre care se transmite"), SPN);
}

// Prepares the dialog for the household Idid: loads the deceased and the other members for the
// year given by YearSource, and resets the remaining fields. Returns false, with a message and
// with all fields untouched, when the household has no deceased member for that year.
bool TAddCap13::FillLists(qint64 Idid)
{
    const QString cap1 = dialogparts::quotedTable(m_routines.DataDir, "Cap1.dbf");
    const QVariant year = YearSource ? QVariant(YearSource().toInt()) : QVariant();
    // Runs one query per condition and returns the composed names. Each condition carries its own
    // "?", which takes the third bound value, "DA", after the household and the year. Members
    // whose composed names are identical appear once, at the place of the first.
    auto names = [&](const char* condition) {
        QStringList out;
        for (const auto& r : sql::Database::instance().select(
                 QStringLiteral("SELECT NUME, INIT, PRENUME FROM %1 WHERE IDID=? AND ANUL=? AND %2 ORDER BY RAND")
                     .arg(cap1, QLatin1String(condition)),
                 {Idid, year, QStringLiteral("DA")})) {
            const QString n = records::MemberName(r[0].toString(), r[1].toString(), r[2].toString());
            if (!out.contains(n)) out << n;
        }
        return out;
    };
    const QStringList dead = names("DECEDAT=?");
    if (dead.isEmpty()) {
        TErori::Instance().Mesaj(QStringLiteral("Mentiuni succesorale"),
                                 QStringLiteral("Nu este nimeni decedat la aceasta gospodarie!\rMergeti la Cap.1 si marcati decedatul!"),
                                 TErori::mtError, TErori::mbOK);
        return false;
    }
    NumeD->clear();
    NumeD->addItems(dead);
    NumeD->setCurrentIndex(0);
    // Yesterday is the latest date that check() accepts, so the proposed value passes without
    // being changed.
    DataD->setDate(QDate::currentDate().addDays(-1));
    NumeS->clear();
    // The IS NULL branch is needed because in SQL a comparison with NULL is not true: with "<>"
    // alone, members whose DECEDAT was never filled would be missing from the list.
    NumeS->addItems(names("(DECEDAT IS NULL OR DECEDAT<>?)"));
    // Filling an empty combo selects its first entry. Clearing the text makes the user choose a
    // successor, since otherwise the first name would pass check() unnoticed.
    NumeS->setEditText(QString());
    for (QLineEdit* e : {LocS, StrNr, NrInreg}) e->clear();
    DataInreg->setDate(QDate::currentDate());
    SPN->clear();
    ui::FillDistinct(SPN, m_routines.DataDir + QStringLiteral("/Cap13.dbf"), QStringLiteral("SPN"));
    SPN->setEditText(QString());
    return true;
}

// False means either that FillLists refused or that the user cancelled. With Add false the lists
// are not filled here, so the caller runs FillLists and Load first.
bool TAddCap13::Execute(bool Add, qint64 Idid, const QString& Title)
{
    if (Add && !FillLists(Idid)) return false;
    return run(Title, NumeD);
}

QStringList TAddCap13::Columns() const
{
    return {QStringLiteral("NUMED"), QStringLiteral("DATAD"), QStringLiteral("NUMES"), QStringLiteral("LOCS"),
            QStringLiteral("STRNR"), QStringLiteral("NRINREG"), QStringLiteral("DATAINREG"), QStringLiteral("SPN")};
}

QVariantList TAddCap13::Values() const
{
    return {NumeD->currentText(), DataD->date(), NumeS->currentText(), LocS->text(), StrNr->text(), NrInreg->text(),
            DataInreg->date(), SPN->currentText()};
}

void TAddCap13::Load(const sql::Query& Row)
{
    // findText looks for an exact, case-sensitive match and gives -1 when there is none. Index -1
    // leaves the combo without a selection, and check() then stops on the empty name. The list
    // must therefore be filled before this call.
    NumeD->setCurrentIndex(NumeD->findText(Row.AsString(QStringLiteral("NUMED")).trimmed()));
    // A date that is missing in the record leaves the value set by FillLists in place.
    if (Row.AsDate(QStringLiteral("DATAD")).isValid()) DataD->setDate(Row.AsDate(QStringLiteral("DATAD")));
    NumeS->setEditText(Row.AsString(QStringLiteral("NUMES")).trimmed());
    LocS->setText(Row.AsString(QStringLiteral("LOCS")).trimmed());
    StrNr->setText(Row.AsString(QStringLiteral("STRNR")).trimmed());
    NrInreg->setText(Row.AsString(QStringLiteral("NRINREG")).trimmed());
    if (Row.AsDate(QStringLiteral("DATAINREG")).isValid()) DataInreg->setDate(Row.AsDate(QStringLiteral("DATAINREG")));
    SPN->setEditText(Row.AsString(QStringLiteral("SPN")).trimmed());
}

// Tests the fields from top to bottom and stops at the first failure. The names of the deceased
// and of the successor and the registration number are required; LocS, StrNr and SPN are only
// cleaned and may be empty.
bool TAddCap13::check()
{
    if (cleanCombo(NumeD).isEmpty()) {
        m_routines.ShowError(QStringLiteral("Lipseste Numele defunctului!"), NumeD);
        return false;
    }
    // Today is refused as well as the future: on the 10th of a month, the 9th is the latest date
    // accepted.
    if (DataD->date() >= QDate::currentDate()) {
        m_routines.ShowError(QStringLiteral("Asta inca n-a murit!"), DataD);
        return false;
    }
    if (cleanCombo(NumeS).isEmpty()) {
        m_routines.ShowError(QStringLiteral("Lipseste Numele succesibilului!"), NumeS);
        return false;
    }
    clean(LocS);
    clean(StrNr);
    if (!clean(NrInreg)) {
        m_routines.ShowError(QStringLiteral("Lipseste Numarul de inregistrare!"), NrInreg);
        return false;
    }
    cleanCombo(SPN);
    return true;
}

// ---------------------------------------------------------------- chapter 14

TAddCap14::TAddCap14(TForm1Routines& Routines, QWidget* parent)
    : TRecordDialog(Routines, QStringLiteral("Cap.14 - Inregistrari privind preemptiunile"), parent)
{
    setObjectName(QStringLiteral("AddCap14"));
    // Creates a numeric field with its digit limits. The length leaves room for the decimal
    // separator: 8 + 1 + 4 = 13 for Supraf and 8 + 1 + 2 = 11 for Pret, so a change of the digits
    // needs a matching change of the length.
    auto number = [this](const char* name, int ints, int decimals, int length) {
        auto* n = new TNumericF(this);
        n->setObjectName(QLatin1String(name));
        n->MaskInt = ints;
        n->MaskZec = decimals;
        n->setMaxLength(length);
        n->installEventFilter(this);
        return n;
    };
    NrO = edit("NrO", 16);
    DataO = date("DataO");
    Supraf = number("Supraf", 8, 4, 13);
    Carte = edit("Carte", 30);
    NrAviz = edit("NrAviz", 16);
    DataAviz = date("DataAviz");
    NrAdev = edit("NrAdev", 16);
    DataAdev = date("DataAdev");
    NumeC = edit("NumeC", 68);
    Pret = number("Pret", 8, 2, 11);
    m_form->addRow(QStringLiteral("Oferta de vanzare - Numar"), NrO);
    m_form->addRow(QStringLiteral("Oferta de vanzare - Data"), DataO);
    m_form->addRow(QStringLiteral("Suprafata (ha)"), Supraf);
    m_form->addRow(QStringLiteral("Numarul de carte funciara"), Carte);
    m_form->addRow(QStringLiteral("Aviz final - Numar"), NrAviz);
    m_form->addRow(QStringLiteral("Aviz final - Data"), DataAviz);
    m_form->addRow(QStringLiteral("Adeverinta - Numar"), NrAdev);
    m_form->addRow(QStringLiteral("Adeverinta - Data"), DataAdev);
    m_form->addRow(QStringLiteral("Cumparator - Numele si prenumele"), NumeC);
    m_form->addRow(QStringLiteral("Pretul (lei)"), Pret);
}

void TAddCap14::ClearFields()
{
    for (QLineEdit* e : {NrO, Carte, NrAviz, NrAdev, NumeC}) e->clear();
    // The numeric fields start from "0" and not from empty text; check() then refuses an area left
    // at zero.
    Supraf->setText(QStringLiteral("0"));
    Pret->setText(QStringLiteral("0"));
    for (QDateEdit* d : {DataO, DataAviz, DataAdev}) d->setDate(QDate::currentDate());
}

bool TAddCap14::Execute(bool Add, const QString& Title)
{
    if (Add) ClearFields();
    return run(Title, NrO);
}

QStringList TAddCap14::Columns() const
{
    return {QStringLiteral("NRO"), QStringLiteral("DATAO"), QStringLiteral("SUPRAF"), QStringLiteral("CARTE"),
            QStringLiteral("NRAVIZ"), QStringLiteral("DATAAVIZ"), QStringLiteral("NRADEV"), QStringLiteral("DATAADEV"),
            QStringLiteral("NUMEC"), QStringLiteral("PRET")};
}

// The two numeric fields are handed over through Value(), not as the text on screen.
QVariantList TAddCap14::Values() const
{
    return {NrO->text(), DataO->date(), Supraf->Value(), Carte->text(), NrAviz->text(), DataAviz->date(),
            NrAdev->text(), DataAdev->date(), NumeC->text(), Pret->Value()};
}

void TAddCap14::Load(const sql::Query& Row)
{
    ClearFields();
    NrO->setText(Row.AsString(QStringLiteral("NRO")).trimmed());
    Carte->setText(Row.AsString(QStringLiteral("CARTE")).trimmed());
    NrAviz->setText(Row.AsString(QStringLiteral("NRAVIZ")).trimmed());
    NrAdev->setText(Row.AsString(QStringLiteral("NRADEV")).trimmed());
    NumeC->setText(Row.AsString(QStringLiteral("NUMEC")).trimmed());
    // Fifteen significant digits keep the stored number intact. The default of six would turn
    // 123456.78 into "123457", and saving would then write the rounded value back.
    Supraf->setText(QString::number(Row.AsFloat(QStringLiteral("SUPRAF")), 'g', 15));
    Pret->setText(QString::number(Row.AsFloat(QStringLiteral("PRET")), 'g', 15));
    for (auto [d, col] : {std::pair{DataO, "DATAO"}, {DataAviz, "DATAAVIZ"}, {DataAdev, "DATAADEV"}})
        if (Row.AsDate(QLatin1String(col)).isValid()) d->setDate(Row.AsDate(QLatin1String(col)));
}

// The offer number, a non-zero Supraf and the buyer are required. Carte, NrAviz and NrAdev are
// cleaned but may stay empty, and Pret is not tested.
bool TAddCap14::check()
{
    // Writes the parsed numbers back before any test, so that even after a refusal the user sees
    // the values that would be stored.
    Supraf->setText(QString::number(Supraf->Value(), 'g', 15));
    Pret->setText(QString::number(Pret->Value(), 'g', 15));
    if (!clean(NrO)) {
        m_routines.ShowError(QStringLiteral("Lipseste Numarul ofertei!"), NrO);
        return false;
    }
    if (Supraf->Value() == 0) {
        m_routines.ShowError(QStringLiteral("Lipseste Valoarea Contractului!"), Supraf);
        return false;
    }
    clean(Carte);
    clean(NrAviz);
    clean(NrAdev);
    if (!clean(NumeC)) {
        m_routines.ShowError(QStringLiteral("Lipseste Cumparatorul!"), NumeC);
        return false;
    }
    return true;
}
