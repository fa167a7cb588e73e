/*
 * Gathers the data of one register volume, checks it and passes it to the household routines that
 * write it. Execute blocks until MemoButClick has passed its checks and accepted, or the dialog is
 * dismissed. The controls themselves carry the result, so AddVolume reads them afterwards and must
 * run before they are refilled. The locality and SIRUTA lists are parallel: one index means the
 * same row in both, and LocalitCChange relies on it. The volume id kept by Execute tells the
 * duplicate check whether a volume is new or being changed.
 */
#include "register/volumedialog.h"

#include "core/actionlog.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/numericedit.h"
#include "core/routines.h"
#include "platform/sql/sql.h"
#include "platform/ui/dialogparts.h"
#include "register/household.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using dialogparts::quotedTable;

// An editable list whose typed text is kept in upper case and within maxLength characters.
QComboBox* upperCaseCombo(QWidget* parent, int maxLength)
{
    auto* c = new QComboBox(parent);
    c->setEditable(true);
    // Typed text must not become an item: an extra entry in one list would shift it against the
    // other and pair localities with the wrong codes.
    c->setInsertPolicy(QComboBox::NoInsert);
    // Without this, the combo's built-in completer would finish a new name with an existing one
    // while it is being typed.
    c->setCompleter(nullptr);
    QLineEdit* e = c->lineEdit();
    e->setMaxLength(maxLength);
    dialogparts::keepUpperCase(e);
    return c;
}

// Starts at 0, which MemoButClick refuses for both edits made here, so a field nobody filled
// cannot be saved.
TNumericF* wholeNumberEdit(QWidget* parent)
{
    auto* e = new TNumericF(parent);
    e->MaskInt = 6;
    e->MaskZec = 0;
    e->setMaxLength(6);
    e->setText(QStringLiteral("0"));
    return e;
}

} // namespace

TVolAdd::TVolAdd(TForm1Routines& Routines, TForm1Log& Log, QWidget* parent)
    : QDialog(parent), m_routines(Routines), m_log(Log)
{
    setObjectName(QStringLiteral("VolAdd"));
    setWindowTitle(QStringLiteral("Volume"));
    setModal(true);

    auto* root = new QVBoxLayout(this);
    TitleL = new QLabel(QStringLiteral("Adaugare Volum"), this);
    TitleL->setObjectName(QStringLiteral("TitleL"));
    QFont f = TitleL->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    TitleL->setFont(f);
    root->addWidget(TitleL);

    auto* grid = new QGridLayout;
    LocalitC = upperCaseCombo(this, 40);
    LocalitC->setObjectName(QStringLiteral("LocalitC"));
    TipRAC = new QComboBox(this);
    TipRAC->setObjectName(QStringLiteral("TipRAC"));
    // The list is not editable, so its text is one of these four numbers and converts directly to
    // TIPRA in the duplicate check.
    TipRAC->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    TipRAC->setCurrentIndex(0);
    SirutaC = upperCaseCombo(this, 6);
    SirutaC->setObjectName(QStringLiteral("SirutaC"));
    // A SIRUTA code is a number.
    SirutaC->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), SirutaC));
    VolumE = wholeNumberEdit(this);
    VolumE->setObjectName(QStringLiteral("VolumE"));
    NrFileE = wholeNumberEdit(this);
    NrFileE->setObjectName(QStringLiteral("NrFileE"));

    int r = 0;
    grid->addWidget(new QLabel(QStringLiteral("Localitatea"), this), r, 0);
    grid->addWidget(LocalitC, r++, 1);
    grid->addWidget(new QLabel(QStringLiteral("TIP"), this), r, 0);
    grid->addWidget(TipRAC, r++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Cod SIRUTA"), this), r, 0);
    grid->addWidget(SirutaC, r++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Volumul"), this), r, 0);
    grid->addWidget(VolumE, r++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Numar pozitii fizice"), this), r, 0);
    grid->addWidget(NrFileE, r++, 1);
    root->addLayout(grid);

    RenumP = new QFrame(this);
    RenumP->setObjectName(QStringLiteral("RenumP"));
    RenumP->setFrameShape(QFrame::StyledPanel);
    auto* rl = new QHBoxLayout(RenumP);
    RenumC = new QCheckBox(QStringLiteral("Renumeroteaza Volumul"), RenumP);
    RenumC->setObjectName(QStringLiteral("RenumC"));
    rl->addWidget(RenumC);
    root->addWidget(RenumP);
    RenumP->hide();

    dialogparts::addMemoCloseRow(this, root, MemoBut, CloseBut);

    // An editable combo and its line edit are separate widgets with their own events, so both need
    // the filter for Enter to move on from them.
    for (QWidget* w : {static_cast<QWidget*>(LocalitC), static_cast<QWidget*>(LocalitC->lineEdit()),
                       static_cast<QWidget*>(TipRAC), static_cast<QWidget*>(SirutaC),
                       static_cast<QWidget*>(SirutaC->lineEdit()), static_cast<QWidget*>(VolumE),
                       static_cast<QWidget*>(NrFileE)})
        w->installEventFilter(this);

    connect(MemoBut, &QPushButton::clicked, this, &TVolAdd::MemoButClick);
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
    // Neither activated nor textEdited fires for changes made by code, so a caller can fill the
    // controls without the SIRUTA code being replaced. Only the user's own choice or typing
    // reaches LocalitCChange.
    connect(LocalitC, &QComboBox::activated, this, &TVolAdd::LocalitCChange);
    connect(LocalitC->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& t) {
        // The flags together ask for a whole-text match with exact case, hence the toUpper. Text
        // that matches no item gives -1, which clears the code.
        LocalitCChange(LocalitC->findText(t.toUpper(), Qt::MatchFixedString | Qt::MatchCaseSensitive));
    });
}

// Enter moves to the next control and is consumed here; passed on, it could press the dialog's
// default button and save halfway through the entry.
bool TVolAdd::eventFilter(QObject* Watched, QEvent* Event)
{
    if (dialogparts::isPlainEnter(Event)) {
        focusNextChild();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

QStringList TVolAdd::years() const
{
    return YearSource ? YearSource() : household::RegisterYears();
}

void TVolAdd::FillLocalities()
{
    LocalitC->clear();
    SirutaC->clear();
    sql::Query q;
    // Grouping by both columns gives a locality stored with two codes two items. Picking one from
    // the list brings its own code, while typing the name finds the first.
    q.SQL << QStringLiteral("SELECT LOCALIT, SIRUTA")
          << QStringLiteral("FROM ") + quotedTable(m_log.DataDir, "Volume.dbf")
          << QStringLiteral("GROUP BY LOCALIT, SIRUTA")
          << QStringLiteral("ORDER BY LOCALIT");
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        LocalitC->addItem(q.AsString(QStringLiteral("LOCALIT")));
        SirutaC->addItem(q.AsString(QStringLiteral("SIRUTA")));
    }
    q.Close();
    LocalitC->setCurrentIndex(LocalitC->count() > 0 ? 0 : -1);
    SirutaC->setCurrentIndex(SirutaC->count() > 0 ? 0 : -1);
}

void TVolAdd::LocalitCChange(int Index)
{
    if (Index >= SirutaC->count())
        return;
    SirutaC->setCurrentIndex(Index);
    // Needed even after the index is set to -1: if it was already -1, nothing changes and an old
    // code would stay in the edit. A new locality's code therefore has to be typed after its name.
    if (Index < 0)
        SirutaC->setEditText(QString());
}

bool TVolAdd::Execute(const QString& Title, const QString& IDVOL)
{
    // The dialog can be run again, so an acceptance from an earlier run must not survive into one
    // that is cancelled.
    m_accepted = false;
    TitleL->setText(Title);
    m_idvol = IDVOL;
    RenumP->setVisible(!IDVOL.isEmpty());
    LocalitC->setFocus();
    m_busy = false;
    exec();
    return m_accepted;
}

void TVolAdd::MemoButClick()
{
    // The cleaned texts go back into the controls first, so that the checks, the query and a later
    // AddVolume all see the same values.
    LocalitC->setEditText(TForm1Routines::CleanText(LocalitC->currentText()));
    SirutaC->setEditText(TForm1Routines::CleanText(SirutaC->currentText()));

    if (VolumE->Value() < 1) {
        m_routines.ShowError(QStringLiteral("Lipseste numarul volumului!"), VolumE);
        return;
    }
    if (NrFileE->Value() < 1) {
        m_routines.ShowError(QStringLiteral("Lipseste numarul de pozitii!"), NrFileE);
        return;
    }
    const QString localit = LocalitC->currentText();
    if (localit.size() < 2) {
        m_routines.ShowError(QStringLiteral("Numele localitatii este incomplet!"), LocalitC);
        return;
    }
    // Ignores a second click that arrives while the query of the first is still running.
    if (m_busy)
        return;
    m_busy = true;
    bool exists = false;
    try {
        sql::Query q;
        q.SQL << QStringLiteral("SELECT * FROM ") + quotedTable(m_log.DataDir, "Volume.dbf")
              << QStringLiteral("WHERE LOCALIT=? AND TIPRA=? AND VOLUM=?");
        q.Params = {localit, TipRAC->currentText().toLongLong(), qlonglong(VolumE->Value())};
        // A volume being changed is left out of the search; otherwise saving it with its number
        // unchanged would find its own record and report a duplicate.
        if (!m_idvol.isEmpty()) {
            q.SQL << QStringLiteral("AND IDVOL <> ?");
            q.Params << m_idvol.toLongLong();
        }
        q.Open();
        exists = q.RecordCount() > 0;
    } catch (const std::exception& e) {
        // The flag is released on failure too, so the dialog stays open and the user can try
        // again.
        m_busy = false;
        TErori::Instance().Mesaj(windowTitle(), dialogparts::errorText(e), TErori::mtError, TErori::mbOK);
        return;
    }
    m_busy = false;
    if (exists) {
        m_routines.ShowError(QStringLiteral("Volumul exista deja !!"), VolumE);
        return;
    }
    m_accepted = true;
    accept();
}

void TVolAdd::AddVolume(const QString& ANULIN)
{
    household::VolumeData v;
    v.Localit = LocalitC->currentText();
    v.TipRA = TipRAC->currentText();
    v.Siruta = SirutaC->currentText();
    v.Volum = VolumE->text().trimmed();
    v.NrFile = qint64(NrFileE->Value());
    if (ProgressBegin)
        ProgressBegin(2);
    // The progress panel ends whatever way the creation ends: a failure must not leave the
    // household window disabled.
    struct End {
        // Refers to the ProgressEnd member, which outlives this local. The destructor also runs
        // while an exception from household::AddVolume is on its way to the caller.
        const std::function<void()>& f;
        ~End() { if (f) f(); }
    } end{ProgressEnd};
    household::AddVolume(m_log, years(), v, ANULIN, ProgressStep);
}

void TVolAdd::CreateHousehold(const QString& IDVOL, const QString& POZ, const QString& PAG,
                              const QString& ROL, const QString& ANULAT, const QString& ANULIN,
                              QString& IDID)
{
    household::CreateHousehold(m_log, years(), IDVOL, POZ, PAG, ROL, ANULAT, ANULIN, IDID);
}
