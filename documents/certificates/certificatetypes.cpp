/*
 * Runs the certificate form and, inside it, the dialog that defines a new certificate type. A type
 * lives in two places tied by IDADEV: a row of Adeverinte.dbf and a model file in the data
 * directory, and adding or deleting a type touches both. The form's combo box holds only names, so
 * each action goes back to the row through findType. Code that refills the combo does so with its
 * signals blocked and then calls TipAdevChange once. TDefAdev only collects and checks the input;
 * TAdeverintaF reads its fields after it closes and does the writing.
 */
#include "documents/certificates/certificatetypes.h"
#include "platform/ui/memoedit.h"
#include "platform/ui/distinctlists.h"

#include "documents/certificates/certificatemodels.h"
#include "core/actionlog.h"
#include "platform/ui/dialogparts.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/numericedit.h"
#include "core/routines.h"
#include "core/templates/rtfreplace.h"
#include "platform/sql/sql.h"
#include "platform/ui/dateedit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

QString S(const char* t) { return QString::fromUtf8(t); }

// Only the target file is set, since nothing is generated here: the template service is used just
// to show a document that already exists.
void openDocument(const QString& file)
{
    TRTFReplace rtf;
    rtf.RTFDest = file;
    rtf.ShowDocument();
}

// A type that EnsureDefaultTypes adds when the list lacks it. Name is what gets compared and
// stored as TIPADEV, Resource picks the carried model, Obs is stored as the description, and Title
// only heads the message to the user.
struct DefaultType {
    const char* Name;
    const char* Resource;
    const char* Obs;
    const char* Title;
};
const DefaultType kDefaults[] = {
    {"A.P.I.A. - 2019", "APIA", "Adeverinta A.P.I.A.-2019", "Adeverinta A.P.I.A. - 2019"},
    {"A.P.I.A.-P.J.-2019", "APIAPJ", "Adeverinta A.P.I.A.-P.J.-2019", "Adeverinta A.P.I.A.-P.J.-2019"},
};

} // namespace

// ---------------------------------------------------------------- TDefAdev

TDefAdev::TDefAdev(TForm1Log& Log, TForm1Routines& Routines, TAdeverintaF& Form, QWidget* parent)
    : QDialog(parent), m_log(Log), m_routines(Routines), m_form(Form)
{
    setObjectName(S("DefAdev"));
    setWindowTitle(S("Definire Adeverinta Noua"));
    auto* root = new QVBoxLayout(this);
    auto* fields = new QGridLayout;
    TipAdev = new QLineEdit(this);
    TipAdev->setObjectName(S("TipAdev"));
    TipAdev->setMaxLength(50);
    dialogparts::keepUpperCase(TipAdev);
    TaxaT = new TNumericF(this);
    TaxaT->setObjectName(S("TaxaT"));
    TaxaT->MaskInt = 6;
    TaxaT->MaskZec = 2;
    TaxaT->setMaxLength(7);
    TaxaT->setText(S("0"));
    Serveste = new QLineEdit(this);
    Serveste->setObjectName(S("Serveste"));
    Serveste->setMaxLength(50);
    Obs = new QLineEdit(this);
    Obs->setObjectName(S("Obs"));
    Obs->setMaxLength(120);
    fields->addWidget(new QLabel(S("Denumirea adeverintei"), this), 0, 0);
    fields->addWidget(TipAdev, 0, 1, 1, 2);
    fields->addWidget(new QLabel(S("Taxe de timbru"), this), 1, 0);
    fields->addWidget(TaxaT, 1, 1);
    fields->addWidget(new QLabel(S("lei."), this), 1, 2);
    fields->addWidget(new QLabel(S("Prezenta serveste la"), this), 2, 0);
    fields->addWidget(Serveste, 2, 1, 1, 2);
    fields->addWidget(new QLabel(S("Observatii"), this), 3, 0);
    fields->addWidget(Obs, 3, 1, 1, 2);
    root->addLayout(fields);
    // The cast gives all the list's elements one type, without which the loop over the braces
    // would not compile. The filter makes Enter move on to the next field.
    for (QLineEdit* e : {TipAdev, static_cast<QLineEdit*>(TaxaT), Serveste, Obs})
        e->installEventFilter(this);

    auto* group = new QGroupBox(S("Capitole incluse in Adeverinta"), this);
    auto* grid = new QGridLayout(group);
    const auto& boxes = certificates::ChapterBoxes();
    // The boxes are made in table order, so CheckBoxes[k] stands for box k + 1, and
    // AddModelButClick relies on that. They fill two columns of 11: box 11 (k = 10) is at row 10,
    // column 0, and box 12 (k = 11) at row 0, column 1.
    for (int k = 0; k < boxes.size(); ++k) {
        auto* c = new QCheckBox(boxes[k].Caption, group);
        c->setObjectName(S("CheckBox") + QString::number(k + 1));
        grid->addWidget(c, k % 11, k / 11);
        CheckBoxes << c;
    }
    root->addWidget(group);

    auto* buttons = new QHBoxLayout;
    Button3 = new QPushButton(S("&Editeaza Matrita"), this);
    Button3->setObjectName(S("Button3"));
    Button1 = new QPushButton(S("&Refa Matrita initiala"), this);
    Button1->setObjectName(S("Button1"));
    MemoBut = new QPushButton(S("&Memoreaza"), this);
    MemoBut->setObjectName(S("MemoBut"));
    CloseBut = new QPushButton(S("&Renunt"), this);
    CloseBut->setObjectName(S("CloseBut"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // one of them while the user is still filling in the dialog.
    for (QPushButton* b : {Button3, Button1, MemoBut, CloseBut})
        b->setAutoDefault(false);
    buttons->addWidget(Button3);
    buttons->addWidget(Button1);
    buttons->addStretch();
    buttons->addWidget(MemoBut);
    buttons->addWidget(CloseBut);
    root->addLayout(buttons);
    connect(MemoBut, &QPushButton::clicked, this, &TDefAdev::MemoButClick);
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button3, &QPushButton::clicked, this, &TDefAdev::Button3Click);
    connect(Button1, &QPushButton::clicked, this, &TDefAdev::Button1Click);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// Runs the dialog modally and tells whether the input was accepted. Confirmed starts at 0 and only
// MemoButClick sets it, so Escape, the cancel button and closing the window all give false. The
// object outlives exec(), which lets the caller read the fields afterwards.
bool TDefAdev::Execute()
{
    Confirmed = 0;
    TipAdev->clear();
    Serveste->clear();
    TaxaT->setText(S("0"));
    for (QCheckBox* c : CheckBoxes)
        c->setChecked(false);
    TipAdev->setFocus();
    exec();
    return Confirmed != 0;
}

// Stops at the first failed check and leaves the dialog open, with the message tied to the field
// at fault. The texts are cleaned before they are tested, so a name that cleaning leaves empty is
// refused, and the cleaned texts remain in the fields for the caller to store.
void TDefAdev::MemoButClick()
{
    TipAdev->setText(TForm1Routines::CleanText(TipAdev->text()));
    Obs->setText(TForm1Routines::CleanText(Obs->text()));
    if (TipAdev->text().isEmpty()) {
        m_routines.ShowError(S("Nu ati scris Denumirea Adeverintei!"), TipAdev);
        return;
    }
    // Names must differ regardless of letter case, because the form finds a type's row, and
    // deletes it, by its upper-cased name.
    if (m_form.HasType(TipAdev->text())) {
        m_routines.ShowError(S("Acesta Denumire exista deja!"), TipAdev);
        return;
    }
    Serveste->setText(TForm1Routines::CleanText(Serveste->text()));
    if (Serveste->text().isEmpty()) {
        m_routines.ShowError(S("Adeverinta asta nu serveste la nimic!"), Serveste);
        return;
    }
    Confirmed = 1;
    accept();
}

// Opens the generic model that later types are made from. Types that already exist have their own
// files and do not change with it.
void TDefAdev::Button3Click()
{
    const QString file = certificates::EnsureGenericModel(m_log.DataDir);
    if (!file.isEmpty())
        openDocument(file);
}

// Restoring the original means deleting Adv.rtf: nothing is written here, and EnsureGenericModel
// puts the carried model back when it is next needed. That is why a missing file is reported as
// being the original already.
void TDefAdev::Button1Click()
{
    const QString title = S("Refacere Matrita initiala");
    const QString file = certificates::GenericModelFile(m_log.DataDir);
    auto& erori = TErori::Instance();
    if (!QFileInfo::exists(file)) {
        erori.Mesaj(title, S("Matrita este deja cea originala!"), TErori::mtError, TErori::mbOK);
        return;
    }
    if (erori.Mesaj(title, S("Doriti sa stergem matrita existenta?"), TErori::mtWarning, TErori::mbYesNo)
        != TErori::mrYes)
        return;
    // An office program that holds the model open keeps its lock file beside it.
    if (!TForm1Routines::FileInUse(file) && QFile::remove(file))
        erori.Mesaj(title, S("Matrita a fost inlocuita cu cea originala!"), TErori::mtInformation, TErori::mbOK);
    else
        erori.Mesaj(title, S("Matrita nu poate fi inlocuita!\rDaca e deschisa, va rog sa o inchideti si reincercati!"),
                    TErori::mtError, TErori::mbOK);
}

// Leaves through reject(), so Confirmed stays 0 and Execute returns false.
void TDefAdev::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Returning true ends the key's handling here, so the dialog never sees the Enter and can't act on
// it.
bool TDefAdev::eventFilter(QObject* o, QEvent* e)
{
    if (dialogparts::isPlainEnter(e)) {
        focusNextChild();
        return true;
    }
    return QDialog::eventFilter(o, e);
}

// ---------------------------------------------------------------- TAdeverintaF

TAdeverintaF::TAdeverintaF(TForm1Log& Log, TForm1Routines& Routines, QWidget* parent)
    : QDialog(parent), m_log(Log), m_routines(Routines)
{
    setObjectName(S("AdeverintaF"));
    setWindowTitle(S("Adeverinte"));
    auto* root = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    TipAdev = new QComboBox(this);
    TipAdev->setObjectName(S("TipAdev"));
    Obs = new QLabel(S("-"), this);
    Obs->setObjectName(S("Obs"));
    ObsLabel = new QLabel(S("Descriere"), this);
    ObsLabel->setObjectName(S("ObsLabel"));
    // QLabel has no clicked signal, so the description and its caption are watched through
    // eventFilter, which opens the editor for them.
    Obs->installEventFilter(this);
    ObsLabel->installEventFilter(this);
    NrAdev = new QLineEdit(this);
    NrAdev->setObjectName(S("NrAdev"));
    NrAdev->setMaxLength(10);
    DataAdev = new ui::DateEdit(this);
    DataAdev->setObjectName(S("DataAdev"));
    NrChit = new QLineEdit(this);
    NrChit->setObjectName(S("NrChit"));
    NrChit->setMaxLength(10);
    // Digits only, ten at most; the pattern accepts an empty field too. Each validator is owned by
    // its field and goes away with it.
    for (QLineEdit* e : {NrAdev, NrChit})
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(S("[0-9]{0,10}")), e));
    DataChit = new ui::DateEdit(this);
    DataChit->setObjectName(S("DataChit"));
    auto editable = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(S(name));
        c->setEditable(true);
        c->lineEdit()->setMaxLength(80);
        return c;
    };
    Titular = editable("Titular");
    Titular2 = editable("Titular2");
    Calitate = editable("Calitate");
    AlteMentiuni = new ui::MemoEdit(this);
    AlteMentiuni->setObjectName(S("AlteMentiuni"));
    Serveste = new QLineEdit(this);
    Serveste->setObjectName(S("Serveste"));
    Serveste->setMaxLength(50);
    Intocmit = new QLineEdit(this);
    Intocmit->setObjectName(S("Intocmit"));
    // r is the current grid row. The last widget placed in a row advances it with r++, so a field
    // added to a row has to come before that one.
    int r = 0;
    grid->addWidget(new QLabel(S("Tip Adeverinta"), this), r, 0);
    grid->addWidget(TipAdev, r++, 1, 1, 3);
    grid->addWidget(ObsLabel, r, 0);
    grid->addWidget(Obs, r++, 1, 1, 3);
    grid->addWidget(new QLabel(S("Nr."), this), r, 0);
    grid->addWidget(NrAdev, r, 1);
    grid->addWidget(new QLabel(S("din"), this), r, 2);
    grid->addWidget(DataAdev, r++, 3);
    grid->addWidget(new QLabel(S("achitata cu Chitanta Nr."), this), r, 0);
    grid->addWidget(NrChit, r, 1);
    grid->addWidget(new QLabel(S("din"), this), r, 2);
    grid->addWidget(DataChit, r++, 3);
    grid->addWidget(new QLabel(S("Titularul adeverintei"), this), r, 0);
    grid->addWidget(Titular, r++, 1, 1, 3);
    grid->addWidget(new QLabel(S("si"), this), r, 0);
    grid->addWidget(Titular2, r++, 1, 1, 3);
    grid->addWidget(new QLabel(S("in calitate de"), this), r, 0);
    grid->addWidget(Calitate, r++, 1, 1, 3);
    grid->addWidget(new QLabel(S("Alte Mentiuni"), this), r, 0);
    grid->addWidget(AlteMentiuni, r++, 1, 1, 3);
    grid->addWidget(new QLabel(S("Prezenta serveste la"), this), r, 0);
    grid->addWidget(Serveste, r++, 1, 1, 3);
    grid->addWidget(new QLabel(S("Intocmit"), this), r, 0);
    grid->addWidget(Intocmit, r++, 1, 1, 3);
    root->addLayout(grid);

    auto* models = new QHBoxLayout;
    auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(S(caption), this);
        b->setObjectName(S(name));
        b->setAutoDefault(false);
        return b;
    };
    AddModelBut = button("AddModelBut", "&Adauga Model Nou");
    Button3 = button("Button3", "&Aranjeaza Modelul");
    Button2 = button("Button2", "&Sterge Modelul ales");
    BitBtn1 = button("BitBtn1", "A&jutor");
    BitBtn1->setToolTip(S("Explicatii si imbunatatiri ale modelului de adeverinta."));
    ListButon = button("ListButon", "&Memoreaza");
    CloseBut = button("CloseBut", "&Renunt");
    for (QPushButton* b : {AddModelBut, Button3, Button2, BitBtn1})
        models->addWidget(b);
    models->addStretch();
    models->addWidget(ListButon);
    models->addWidget(CloseBut);
    root->addLayout(models);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // This signal also fires when code changes the combo, not only when the user does, hence the
    // QSignalBlocker wherever the list is rebuilt.
    connect(TipAdev, &QComboBox::currentTextChanged, this, &TAdeverintaF::TipAdevChange);
    connect(AddModelBut, &QPushButton::clicked, this, &TAdeverintaF::AddModelButClick);
    connect(Button2, &QPushButton::clicked, this, &TAdeverintaF::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TAdeverintaF::Button3Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TAdeverintaF::BitBtn1Click);
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
    // Qt does not support exceptions that leave a slot, so those derived from std::exception are
    // caught here and shown, and the form stays open.
    connect(ListButon, &QPushButton::clicked, this, [this] {
        try {
            ListButonClick();
        } catch (const std::exception& e) {
            TErori::Instance().Mesaj(S("Listare Adeverinta"), dialogparts::errorText(e), TErori::mtError, TErori::mbOK);
        }
    });
    // The form is both the reference used for HasType and the Qt parent, so the dialog is deleted
    // together with it.
    DefAdev = new TDefAdev(Log, Routines, *this, this);
}

TAdeverintaF::~TAdeverintaF() = default;

QString TAdeverintaF::table() const
{
    return dialogparts::quotedTable(m_log.DataDir, "Adeverinte.dbf");
}

// Without the blocker, clearing and refilling would run TipAdevChange along the way, with a table
// query each time and the other mentions wiped. Callers that need the fields to match the new list
// call TipAdevChange themselves.
void TAdeverintaF::FillTypes()
{
    const QSignalBlocker block(TipAdev);
    TipAdev->clear();
    ui::FillDistinct(TipAdev, m_log.DataDir + S("/Adeverinte.dbf"), S("TIPADEV"));
}

// Looks in the combo and not in the table, so the answer is only as fresh as the last FillTypes.
// Letter case is ignored: "Teren" is found when the list holds "TEREN".
bool TAdeverintaF::HasType(const QString& Name) const
{
    const QString up = Name.toUpper();
    for (int i = 0; i < TipAdev->count(); ++i)
        if (TipAdev->itemText(i).toUpper() == up)
            return true;
    return false;
}

// Returns a TypeRow with an empty Id when no row has the name, and callers test that before going
// on. If several rows match, the first one returned by the query is used. The name is a bound
// parameter, so a quote in it can't break the statement.
TAdeverintaF::TypeRow TAdeverintaF::findType(const QString& Name) const
{
    const auto rows = sql::Database::instance().select(
        S("SELECT IDADEV, SERVESTE, OBS\nFROM ") + table() + S("\nWHERE UPPER(TIPADEV)=?"), {Name.toUpper()});
    if (rows.empty())
        return {};
    return {rows[0][0].toString(), rows[0][1].toString(), rows[0][2].toString()};
}

// The id arrives as text because the model's file name needs it in that form too; the column gets
// it as a number. Callers pass the same id to TypeModelFile, which is all that links the row with
// its file.
void TAdeverintaF::insertType(const QString& Id, const QString& Name, const QString& Serveste,
                              const QString& Obs)
{
    sql::Database::instance().exec(S("INSERT INTO ") + table() + S("\n(IDADEV, TIPADEV, SERVESTE, OBS, IDAUTO)\nVALUES (?, ?, ?, ?, 0)"),
                                   {Id.toLongLong(), Name, Serveste, Obs});
}

// Refills the list and picks Name with a single update of the fields at the end. FillTypes has a
// blocker of its own, but a QSignalBlocker restores the state it found, so signals stay off until
// the outer one goes out of scope.
void TAdeverintaF::selectType(const QString& Name)
{
    {
        const QSignalBlocker block(TipAdev);
        FillTypes();
        ui::SelectComboItem(TipAdev, Name);
    }
    // Called directly and not left to the signal, so the fields are read again even if the
    // selected text is the same as before.
    TipAdevChange();
}

// Fills the list, then adds each default type whose name is not in it, with its row, its model
// file and a message. Types already present are left alone, so repeated calls add nothing more.
// HasType reads the combo, which is why FillTypes has to come first.
void TAdeverintaF::EnsureDefaultTypes()
{
    FillTypes();
    for (const DefaultType& d : kDefaults) {
        const QString name = S(d.Name);
        if (HasType(name))
            continue;
        // One new id serves both the row and the model's file name, so it is taken before either
        // is written.
        const QString id = m_log.NextIdText(S("IDADEV"));
        insertType(id, name, S("A.P.I.A."), S(d.Obs));
        certificates::SaveCarriedModel(S(d.Resource), certificates::TypeModelFile(m_log.DataDir, id));
        // Brings the type just added into the list before the next default is checked.
        FillTypes();
        TErori::Instance().Mesaj(S(d.Title),
                                 S("Am adaugat in lista Adeverinta ") + name
                                     + S("\rAnexa 1 la Ord. 619/06.04.2015.\rPuteti sterge adeverintele pe care nu le folositi!"),
                                 TErori::mtInformation, TErori::mbOK);
    }
    TipAdevChange();
}

// Loads the purpose and description of the selected type. With no matching row, as when the list
// is empty, the purpose is cleared and the description becomes "-". The other mentions belong to
// the certificate being written and not to the type, so they are emptied either way.
void TAdeverintaF::TipAdevChange()
{
    const TypeRow row = findType(TipAdev->currentText());
    if (!row.Id.isEmpty()) {
        Serveste->setText(row.Serveste);
        Obs->setText(row.Obs);
    } else {
        Serveste->clear();
        Obs->setText(S("-"));
    }
    AlteMentiuni->clear();
}

// Adds a type from the dialog's input: first the row, then the selection in the list, then the
// model file. If the insert fails, its message is shown and the method ends there, so neither a
// model file nor a log entry is made for a type that has no row.
void TAdeverintaF::AddModelButClick()
{
    if (!DefAdev->Execute())
        return;
    const QString name = DefAdev->TipAdev->text().toUpper();
    const QString id = m_log.NextIdText(S("IDADEV"));
    try {
        insertType(id, name, DefAdev->Serveste->text(), DefAdev->Obs->text());
    } catch (const std::exception& e) {
        TErori::Instance().Mesaj(S("Adaugare model"), dialogparts::errorText(e), TErori::mtError, TErori::mbOK);
        return;
    }
    selectType(name);
    m_routines.ShowWarning(S("Puteti aranja putin modelul de aici!"), Button3);
    QList<int> boxes;
    // MakeTypeModel counts boxes from 1: ticks at indexes 0 and 2 are passed on as 1 and 3.
    for (int k = 0; k < DefAdev->CheckBoxes.size(); ++k)
        if (DefAdev->CheckBoxes[k]->isChecked())
            boxes << k + 1;
    const QString source = certificates::EnsureGenericModel(m_log.DataDir);
    if (!source.isEmpty())
        certificates::MakeTypeModel(source, certificates::TypeModelFile(m_log.DataDir, id), m_log.Identity,
                                    DefAdev->TaxaT->Value(), boxes);
    m_log.AddLog(S("Adaugare model de adeverinta ") + name);
}

void TAdeverintaF::Button2Click()
{
    if (TipAdev->count() == 0) {
        m_routines.ShowError(S("Nu mai aveti ce sterge!"), TipAdev);
        return;
    }
    const QString name = TipAdev->currentText();
    if (TErori::Instance().Mesaj(S("Stergere Adeverinta"), S("Doriti sa stergeti adeverinta ") + name + S(" ?"),
                                 TErori::mtConfirmation, TErori::mbYesNo)
        != TErori::mrYes)
        return;
    m_log.AddLog(S("Stergere model de adeverinta ") + name);
    // The row has to be read before it is deleted, since its id is the only way to the name of the
    // model file.
    const TypeRow row = findType(name);
    if (row.Id.isEmpty())
        return;
    QFile::remove(certificates::TypeModelFile(m_log.DataDir, row.Id));
    sql::Database::instance().exec(S("DELETE FROM ") + table() + S("\nWHERE UPPER(TIPADEV)=?"), {name.toUpper()});
    {
        // Removing the current item would itself select another and fire the signal, so both steps
        // are silent and TipAdevChange runs once below. When the last type goes, index 0 selects
        // nothing and the fields fall back to their empty state.
        const QSignalBlocker block(TipAdev);
        TipAdev->removeItem(TipAdev->currentIndex());
        TipAdev->setCurrentIndex(0);
    }
    TipAdevChange();
}

// Opens the selected type's own model, unlike the button of the same name in TDefAdev, which opens
// the generic one. A missing file is reported with its path and not created.
void TAdeverintaF::Button3Click()
{
    if (TipAdev->count() == 0) {
        m_routines.ShowError(S("Nu aveti niciun model definit!"), TipAdev);
        return;
    }
    const TypeRow row = findType(TipAdev->currentText());
    if (row.Id.isEmpty())
        return;
    const QString file = certificates::TypeModelFile(m_log.DataDir, row.Id);
    if (QFileInfo::exists(file))
        openDocument(file);
    else
        TErori::Instance().Mesaj(S("Aranjare Model"), S("Fisierul ") + file + S(" nu exista!"), TErori::mtError,
                                 TErori::mbOK);
}

// Lets the user change the description of the selected type. An empty list, a name without a row
// or a cancelled input box ends it with nothing written.
void TAdeverintaF::ObsClick()
{
    if (TipAdev->count() == 0)
        return;
    const TypeRow row = findType(TipAdev->currentText());
    if (row.Id.isEmpty())
        return;
    QInputDialog box(this);
    box.setObjectName(S("ObsInput"));
    box.setWindowTitle(TipAdev->currentText());
    box.setLabelText(S("Descriere"));
    box.setTextValue(Obs->text());
    if (box.exec() != QDialog::Accepted)
        return;
    const QString text = TForm1Routines::CleanText(box.textValue());
    // The update goes by id, so it reaches just the row that was read above. The label changes
    // after the table does and so shows the text that was stored.
    sql::Database::instance().exec(S("UPDATE ") + table() + S("\nSET OBS=?\nWHERE IDADEV=?"), {text, row.Id.toLongLong()});
    Obs->setText(text);
}

void TAdeverintaF::BitBtn1Click()
{
    // Beside the program, not in the temporary folder: that one is emptied at exit while the
    // clerk may still be reading the help. One copy, rewritten unless it is open.
    const QString file = QDir(m_routines.ProgDir).filePath(S("HelpModel.rtf"));
    // A lock file alone doesn't count as open. If one is left behind while the help file itself is
    // gone, open is false and the file is written again.
    const bool open = TForm1Routines::FileInUse(file) && QFileInfo::exists(file);
    // The tests run from left to right: an empty program folder stops before anything is saved,
    // and an open copy skips the save and is simply shown again.
    if (m_routines.ProgDir.isEmpty() || (!open && !certificates::SaveCarriedModel(S("HelpMA"), file))) {
        m_routines.ShowError(S("Nu pot scrie in Windows\\Temp !!"), BitBtn1);
        return;
    }
    openDocument(file);
}

// Acts on the button's release, so the modal input box doesn't start while the mouse button is
// still down. Both handled cases return true, which ends the event here.
bool TAdeverintaF::eventFilter(QObject* o, QEvent* e)
{
    if ((o == Obs || o == ObsLabel) && e->type() == QEvent::MouseButtonRelease) {
        ObsClick();
        return true;
    }
    if (dialogparts::isPlainEnter(e)) {
        focusNextChild();
        return true;
    }
    return QDialog::eventFilter(o, e);
}
