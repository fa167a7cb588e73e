/*
 * Builds the position form and decides whether what the operator entered can be accepted. The
 * caller fills the lists, sets the controls and calls Execute, which resets the state of the last
 * use and blocks in exec() until the dialog closes. The save button runs checks(), which tidies
 * the fields, tests the controls first and queries the tables after, and leaves its findings in
 * IdVol and InsertHere. A failed check keeps the dialog open with the entries in place. The tables
 * are only read here; the one thing stored is the machine's next proposed position.
 */
#include "register/positiondialog.h"
#include "platform/ui/distinctlists.h"

#include "platform/ui/messagewindow.h"
#include "platform/ui/numericedit.h"
#include "core/routines.h"
#include "core/settings.h"
#include "platform/sql/sql.h"
#include "platform/ui/dialogparts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using dialogparts::quotedTable;

// Shared by the position and page fields. They start at "0", the value FillLists puts back, and
// checks() refuses that value for a position but accepts it for a page.
TNumericF* wholeNumberEdit(QWidget* parent)
{
    auto* e = new TNumericF(parent);
    e->MaskInt = 6;
    e->MaskZec = 0;
    e->setText(QStringLiteral("0"));
    return e;
}

// Key of the machine setting that holds the position to propose for the next new household.
const QString kUltimaPoz = QStringLiteral("ULTIMAPOZ");

} // namespace

// The controls are owned by the dialog through Qt's parent links, so there is no destructor to
// keep in step.
TModiROL::TModiROL(TForm1Routines& Routines, TForm1Settings& Settings, QWidget* parent)
    : QDialog(parent), m_routines(Routines), m_settings(Settings)
{
    setObjectName(QStringLiteral("ModiROL"));
    setWindowTitle(QStringLiteral("Detalii Pozitie"));
    setModal(true);

    auto* root = new QVBoxLayout(this);
    NumeL = new QLabel(QStringLiteral("Numele omului"), this);
    NumeL->setObjectName(QStringLiteral("NumeL"));
    QFont f = NumeL->font();
    f.setBold(true);
    NumeL->setFont(f);
    root->addWidget(NumeL);

    LocalitC = new QComboBox(this);
    LocalitC->setObjectName(QStringLiteral("LocalitC"));
    TipRAC = new QComboBox(this);
    TipRAC->setObjectName(QStringLiteral("TipRAC"));
    TipRAC->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    VolumC = new QComboBox(this);
    VolumC->setObjectName(QStringLiteral("VolumC"));
    PozitiaE = wholeNumberEdit(this);
    PozitiaE->setObjectName(QStringLiteral("PozitiaE"));
    PagE = wholeNumberEdit(this);
    PagE->setObjectName(QStringLiteral("PagE"));
    ROLE = new QLineEdit(this);
    ROLE->setObjectName(QStringLiteral("ROLE"));
    ROLE->setMaxLength(9);
    dialogparts::keepUpperCase(ROLE);
    Anulat = new QComboBox(this);
    Anulat->setObjectName(QStringLiteral("Anulat"));
    Anulat->addItems({QStringLiteral("NU"), QStringLiteral("DA")});
    PozNoua = new QCheckBox(QStringLiteral("Pozitie noua"), this);
    PozNoua->setObjectName(QStringLiteral("PozNoua"));

    auto* grid = new QGridLayout;
    int r = 0;
    auto row = [&](const char* label, QWidget* w) {
        grid->addWidget(new QLabel(QString::fromLatin1(label), this), r, 0);
        grid->addWidget(w, r++, 1);
    };
    row("Localitatea", LocalitC);
    row("TIP", TipRAC);
    row("Volumul", VolumC);
    row("Pozitia", PozitiaE);
    row("Pagina", PagE);
    row("Numar ROL", ROLE);
    row("Pozitie anulata", Anulat);
    // The check box carries its own caption, so it bypasses the row helper but still advances the
    // same row counter.
    grid->addWidget(PozNoua, r++, 1);
    root->addLayout(grid);

    // This call sets MemoBut and CloseBut, so it must come before the connects below.
    dialogparts::addMemoCloseRow(this, root, MemoBut, CloseBut);

    // The filter goes on the entry controls and not on the two buttons, so Enter on a button keeps
    // its usual effect.
    for (QWidget* w : {static_cast<QWidget*>(LocalitC), static_cast<QWidget*>(TipRAC),
                       static_cast<QWidget*>(VolumC), static_cast<QWidget*>(PozitiaE),
                       static_cast<QWidget*>(PagE), static_cast<QWidget*>(ROLE),
                       static_cast<QWidget*>(Anulat), static_cast<QWidget*>(PozNoua)})
        w->installEventFilter(this);

    connect(MemoBut, &QPushButton::clicked, this, &TModiROL::MemoButClick);
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
}

// Enter in a field moves to the next control. Returning true swallows the key; passed on, QDialog
// could press its default button and save too early.
bool TModiROL::eventFilter(QObject* Watched, QEvent* Event)
{
    if (dialogparts::isPlainEnter(Event)) {
        focusNextChild();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

void TModiROL::FillLists(const QStringList& Localities)
{
    LocalitC->clear();
    LocalitC->addItems(Localities);
    // Index -1 means no choice, which checks() later reports as a missing locality; the volume
    // list below follows the same rule.
    LocalitC->setCurrentIndex(Localities.isEmpty() ? -1 : 0);
    TipRAC->setCurrentIndex(0);

    VolumC->clear();
    // The combo box is filled once only to collect the distinct values, then emptied and filled
    // again in sorted order.
    ui::FillDistinct(VolumC, m_settings.DataDir + QStringLiteral("/Volume.dbf"),
                                 QStringLiteral("VOLUM"));
    // The volumes are listed as texts: "1", "10", "2".
    QStringList volumes;
    for (int i = 0; i < VolumC->count(); ++i)
        volumes << VolumC->itemText(i);
    std::sort(volumes.begin(), volumes.end());
    VolumC->clear();
    VolumC->addItems(volumes);
    VolumC->setCurrentIndex(volumes.isEmpty() ? -1 : 0);

    PozitiaE->setText(QStringLiteral("0"));
    ROLE->setText(QStringLiteral("0"));
    PagE->setText(QStringLiteral("0"));
    Anulat->setCurrentIndex(0);
}

// The result comes from m_saved, which only MemoButClick sets, so closing the dialog in another
// way returns false. For an existing household the controls show what the caller put there; for a
// new one the position is replaced by the machine's proposal.
bool TModiROL::Execute(const QString& Title, const QString& IDID, const QString& IDVOL,
                       bool Locked, int Capacity)
{
    m_saved = false;
    m_busy = false;
    m_idid = IDID;
    IdVol = IDVOL;
    InsertHere = false;
    m_capacity = Capacity;
    setWindowTitle(Title);

    // Set on each call and not only when Locked, because the dialog can be reused and would
    // otherwise keep the locks of the last use.
    LocalitC->setEnabled(!Locked);
    TipRAC->setEnabled(!Locked);
    VolumC->setEnabled(!Locked);
    const bool isNew = IDID == QLatin1String("-1");
    if (isNew) {
        PozitiaE->setText(m_settings.ReadMachineSetting(kUltimaPoz));
        PozNoua->setChecked(false);
    }
    // A disabled control cannot take the focus, so with the lists locked the cursor starts at the
    // position.
    if (Locked)
        PozitiaE->setFocus();
    else
        LocalitC->setFocus();

    exec();

    if (isNew && m_saved) {
        // The next position added on this machine is proposed after this one.
        m_settings.WriteMachineSetting(kUltimaPoz, QString::number(qlonglong(PozitiaE->Value()) + 1));
    }
    return m_saved;
}

// The checks open message boxes that run their own event loop, so a second click could arrive
// while the first is still being handled; m_busy drops it. An exception is shown here and not let
// out into Qt's event handling, and ok stays false, so the dialog stays open.
void TModiROL::MemoButClick()
{
    if (m_busy)
        return;
    m_busy = true;
    bool ok = false;
    try {
        ok = checks();
    } catch (const std::exception& e) {
        TErori::Instance().Mesaj(windowTitle(), dialogparts::errorText(e), TErori::mtError, TErori::mbOK);
    }
    m_busy = false;
    if (ok) {
        m_saved = true;
        accept();
    }
}

// Stops at the first failed check. The normalised texts are written back to the controls, because
// the caller reads its values from there.
bool TModiROL::checks()
{
    const QString title = QStringLiteral("Verificare Pozitie");
    QString rol = TForm1Routines::CleanText(ROLE->text());
    // "0" stands for no roll number and skips the uniqueness query below, so any number of
    // households may have it.
    if (rol.isEmpty())
        rol = QStringLiteral("0");
    ROLE->setText(rol);
    PagE->setText(QString::number(qlonglong(PagE->Value())));

    const QString localit = LocalitC->currentText();
    if (LocalitC->currentIndex() < 0 || localit.isEmpty()) {
        TErori::Instance().Mesaj(title, QStringLiteral("Nu ati ales Localitatea!!"), TErori::mtError, TErori::mbOK);
        return false;
    }
    const QString volum = VolumC->currentText();
    if (VolumC->currentIndex() < 0 || volum.isEmpty()) {
        TErori::Instance().Mesaj(title, QStringLiteral("Nu ati ales Volumul!!"), TErori::mtError, TErori::mbOK);
        return false;
    }
    if (PozitiaE->text().trimmed().isEmpty())
        PozitiaE->setText(QStringLiteral("0"));
    const qlonglong poz = qlonglong(PozitiaE->Value());
    if (poz < 1) {
        m_routines.ShowError(QStringLiteral("Nu ati scris nicio pozitie!"), PozitiaE);
        return false;
    }
    // Exceeding the capacity is a question and not a refusal: with a capacity of 50, position 51
    // is accepted if the operator answers yes.
    if (poz > m_capacity
        && TErori::Instance().Mesaj(QStringLiteral("Adaugare Pozitie"),
                                    QStringLiteral("\rNumarul de pozitie depaseste %1 !\rContinuam asa?")
                                        .arg(m_capacity),
                                    TErori::mtWarning, TErori::mbYesNo)
               != TErori::mrYes)
        return false;

    // The queries leave out this IDID, so an existing household does not clash with its own row.
    // For a new one the value is -1.
    const qlonglong idid = m_idid.toLongLong();
    const QString d = m_settings.DataDir;
    if (rol != QLatin1String("0")) {
        sql::Query q;
        // IDENTIFICARE is joined to VOLUME because the locality is a condition on the volume; the
        // same roll number in another locality is no clash.
        q.SQL << QStringLiteral("SELECT I.POZ, V.TIPRA, V.VOLUM")
              << QStringLiteral("FROM ") + quotedTable(d, "IDENTIFICARE.dbf") + QStringLiteral(" I,")
              << quotedTable(d, "VOLUME.dbf") + QStringLiteral(" V")
              << QStringLiteral("WHERE V.IDVOL=I.IDVOL")
              << QStringLiteral("AND I.ROL=?")
              << QStringLiteral("AND V.LOCALIT=?")
              << QStringLiteral("AND I.IDID<>?");
        q.Params = {rol, localit, idid};
        q.Open();
        if (q.RecordCount() > 0) {
            q.First();
            m_routines.ShowError(QStringLiteral("ROLUL %1 exista in %2 la Volumul %3\n pozitia %4 TIP %5!")
                                     .arg(rol, localit, q.AsString(QStringLiteral("VOLUM")),
                                          q.AsString(QStringLiteral("POZ")), q.AsString(QStringLiteral("TIPRA"))),
                                 ROLE);
            return false;
        }
    }

    const QString tip = TipRAC->currentText();
    // An existing household may move to another volume, so the id is looked up from the three
    // chosen values. A new one keeps the IDVOL passed to Execute.
    if (m_idid != QLatin1String("-1")) {
        sql::Query q;
        q.SQL << QStringLiteral("SELECT TIPRA, IDVOL, VOLUM, LOCALIT")
              << QStringLiteral("FROM ") + quotedTable(d, "VOLUME.dbf")
              << QStringLiteral("WHERE LOCALIT=?")
              << QStringLiteral("AND TIPRA=?")
              << QStringLiteral("AND VOLUM=?");
        q.Params = {localit, tip.toLongLong(), volum.toLongLong()};
        q.Open();
        if (q.RecordCount() == 0) {
            // Cleared so that no id from an earlier choice remains beside a volume that was not
            // found.
            IdVol.clear();
            m_routines.ShowError(QStringLiteral("Volumul %1 loc.%2 TIP %3 nu exista!").arg(volum, localit, tip),
                                 VolumC);
            return false;
        }
        q.First();
        IdVol = q.AsString(QStringLiteral("IDVOL"));
    }

    InsertHere = false;
    sql::Query q;
    q.SQL << QStringLiteral("SELECT NUME1")
          << QStringLiteral("FROM ") + quotedTable(d, "IDENTIFICARE.dbf")
          << QStringLiteral("WHERE IDVOL=?")
          << QStringLiteral("AND POZ=?")
          << QStringLiteral("AND IDID<>?");
    // This needs the IdVol settled above, so the lookup must stay before it.
    q.Params = {IdVol.toLongLong(), poz, idid};
    q.Open();
    if (q.RecordCount() > 0) {
        // Answering no returns to the dialog to choose another position. Yes only records the
        // agreement in InsertHere; no row is moved here.
        if (TErori::Instance().Mesaj(QStringLiteral("Verificare pozitie"),
                                     QStringLiteral("Pozitia %1 exista deja!\rDoriti sa inseram pozitia in acel loc ?")
                                         .arg(PozitiaE->text()),
                                     TErori::mtWarning, TErori::mbYesNo)
            != TErori::mrYes)
            return false;
        InsertHere = true;
    }
    return true;
}
