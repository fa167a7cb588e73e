/*
 * Shows the certificates issued to one household and lets the user add, open, copy or delete them,
 * or fill the social aid income form. Each certificate is a row in AdevElib.dbf and a document in
 * the certificates folder, tied together by IDADEVEL. Execute sets the household before the first
 * refresh, which reloads m_rows and the table model in step, so a table row is also an index into
 * m_rows. New rows are written only after the issue form has returned an id, and the selection
 * refresh leaves behind decides which document is opened next.
 */
#include "documents/certificates/certificatelist.h"

#include "documents/certificates/certificatetypes.h"
#include "documents/certificates/incomeform.h"
#include "documents/certificates/repeatedheaders.h"
#include "core/actionlog.h"
#include "platform/ui/dialogparts.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/progresswindow.h"
#include "core/routines.h"
#include "core/templates/rtfreplace.h"
#include "core/templates/workbookexport.h"
#include "platform/sql/sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

// Outside any namespace: the template lives in a static library.
static void initIncomeTemplate()
{
    // Resources linked in from a static library are not registered by themselves; without this
    // call SaveResource could not find the form's template.
    Q_INIT_RESOURCE(venit);
}

namespace {

QString S(const char* t) { return QString::fromUtf8(t); }

QString issuedTable(const QString& dataDir) { return dialogparts::quotedTable(dataDir, "AdevElib.dbf"); }

} // namespace

// Builds the window in code and wires the buttons. The widgets and the model have this dialog as
// parent, so Qt deletes them with it.
TAdevTab::TAdevTab(TForm1Log& Log, TForm1Routines& Routines, TAdeverintaF& Form, QWidget* parent)
    : QDialog(parent), m_log(Log), m_routines(Routines), m_form(Form)
{
    setObjectName(S("AdevTab"));
    auto* root = new QVBoxLayout(this);
    TitluF = new QLabel(S("Lista Adeverintelor eliberate"), this);
    TitluF->setObjectName(S("TitluF"));
    TitluF->setAlignment(Qt::AlignCenter);
    root->addWidget(TitluF);
    auto* band = new QLabel(S("Adeverinta"), this);
    band->setAlignment(Qt::AlignCenter);
    root->addWidget(band);
    SMDBGrid3 = new QTableView(this);
    SMDBGrid3->setObjectName(S("SMDBGrid3"));
    // The five columns must stay in the order in which refresh appends its items.
    m_model = new QStandardItemModel(0, 5, this);
    m_model->setHorizontalHeaderLabels({S("Numarul"), S("Data"), S("Titular"), S("Tip"), S("Serveste la")});
    SMDBGrid3->setModel(m_model);
    SMDBGrid3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SMDBGrid3->setSelectionBehavior(QAbstractItemView::SelectRows);
    SMDBGrid3->setSelectionMode(QAbstractItemView::SingleSelection);
    SMDBGrid3->horizontalHeader()->setStretchLastSection(true);
    SMDBGrid3->setMinimumSize(760, 300);
    root->addWidget(SMDBGrid3);
    auto* buttons = new QHBoxLayout;
    auto button = [this, buttons](const char* name, const char* caption, const char* hint) {
        auto* b = new QPushButton(S(caption), this);
        b->setObjectName(S(name));
        // Push buttons in a dialog are auto-default otherwise, and Enter in the table would then
        // press one of them.
        b->setAutoDefault(false);
        if (*hint)
            b->setToolTip(S(hint));
        buttons->addWidget(b);
        return b;
    };
    AddBut = button("AddBut", "Adauga Adeverinta", "");
    ShowBut = button("ShowBut", "Arata Adeverinta", "Arata / Modifica Adeverinta");
    CopyBut = button("CopyBut", "Copie adeverinta", "Copie Adeverinta selectata");
    DelBut = button("DelBut", "Sterge Adeverinta", "");
    AjSocBut = button("AjSocBut", "Formular Venit aj.soc.",
                      "Arata formularul de calcul a venitului pentru ajutor social, conf.HG 778-2013.");
    buttons->addStretch();
    CloseBut = button("CloseBut", "&Inchide", "");
    root->addLayout(buttons);
    // The dialog keeps the size its layout asks for and cannot be resized by the user.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(ShowBut, &QPushButton::clicked, this, [this] { guarded(S("Listare Adeverinta"), [this] { ShowButClick(); }); });
    connect(AddBut, &QPushButton::clicked, this, [this] { guarded(S("Listare Adeverinta"), [this] { AddButClick(); }); });
    connect(DelBut, &QPushButton::clicked, this, [this] { guarded(S("Stergere Adeverinta"), [this] { DelButClick(); }); });
    connect(CopyBut, &QPushButton::clicked, this, [this] { guarded(S("Copiere Adeverinta"), [this] { CopyButClick(); }); });
    // This action runs without guarded because it catches its own errors and changes nothing in
    // the list.
    connect(AjSocBut, &QPushButton::clicked, this, [this] { AjSocButClick(); });
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
}

// Runs a button's work and turns an exception into a message under Title. The list is read again
// afterwards, since the work may have changed the table before it stopped.
void TAdevTab::guarded(const QString& Title, const std::function<void()>& Work)
{
    try {
        Work();
    } catch (const std::exception& e) {
        TErori::Instance().Mesaj(Title, dialogparts::errorText(e), TErori::mtError, TErori::mbOK);
        refresh();
    }
}

// Gives the selected row as an index into m_rows, or -1 when nothing is selected; callers must
// test for -1 before indexing.
int TAdevTab::Current() const
{
    const QModelIndex i = SMDBGrid3->currentIndex();
    return i.isValid() && i.row() < int(m_rows.size()) ? i.row() : -1;
}

// Reloads the household's certificates and selects the one with the given id. With id 0, or one
// that is not found, the last row is selected, which is the latest by date and number.
void TAdevTab::refresh(qint64 IdAdevEl)
{
    // The buttons go off first, so if the query throws none of them can act on a list that is half
    // loaded.
    for (QPushButton* b : {AddBut, ShowBut, CopyBut, DelBut, AjSocBut})
        b->setEnabled(false);
    m_rows.clear();
    m_model->removeRows(0, m_model->rowCount());
    const auto rows = sql::Database::instance().select(
        S("SELECT IDADEVEL, IDADEV, NRA, DATAA, BENEF, TIPADEV, SERVESTE FROM ") + issuedTable(m_log.DataDir)
            + S("\nWHERE IDID=?\nORDER BY DATAA, NRA"),
        {m_household.toLongLong()});
    int select = -1;
    for (const auto& r : rows) {
        Row row;
        row.IdAdevEl = r[0].toLongLong();
        row.IdAdev = r[1].toLongLong();
        row.Nra = r[2].toLongLong();
        // Only the first ten characters are read, so "2024-05-17T00:00:00" gives 17 May 2024
        // whether or not the column delivers a time.
        row.Data = QDate::fromString(r[3].toString().left(10), Qt::ISODate);
        row.Benef = r[4].toString();
        row.TipAdev = r[5].toString();
        row.Serveste = r[6].toString();
        // Taken before push_back, the size is exactly the index this row is about to get.
        if (IdAdevEl != 0 && row.IdAdevEl == IdAdevEl)
            select = int(m_rows.size());
        m_rows.push_back(row);
        QList<QStandardItem*> items;
        for (const QString& t : {QString::number(row.Nra), row.Data.toString(S("dd.MM.yyyy")), row.Benef, row.TipAdev,
                                 row.Serveste})
            items << new QStandardItem(t);
        m_model->appendRow(items);
    }
    // For an empty list this gives -1 again and nothing is selected.
    if (select < 0)
        select = int(m_rows.size()) - 1;
    if (select >= 0)
        SMDBGrid3->selectRow(select);
    // Showing, deleting and copying need a row; adding and the income form work on an empty list
    // too.
    const bool any = !m_rows.empty();
    ShowBut->setEnabled(any);
    DelBut->setEnabled(any);
    CopyBut->setEnabled(any);
    AddBut->setEnabled(true);
    AjSocBut->setEnabled(true);
}

void TAdevTab::Execute(const QString& Caption, const QString& HouseholdId)
{
    setWindowTitle(Caption);
    // Must be set before refresh, which filters by it; insertRow and the income form use the same
    // id.
    m_household = HouseholdId;
    guarded(S("Lista Adeverintelor eliberate"), [this] { refresh(); });
    exec();
}

QString TAdevTab::folderText() const
{
    return m_form.CertificatesFolder ? m_form.CertificatesFolder() : QString();
}

// Returns the certificates folder if it exists, otherwise tells the user where to set it and
// returns an empty text. The length test refuses a bare "C:" but lets "C:/" through.
QString TAdevTab::usableFolder(const QString& Title)
{
    const QString folder = folderText();
    if (folder.size() >= 3 && QFileInfo(folder).isDir())
        return folder;
    TErori::Instance().Mesaj(Title, S("\rStabiliti mai intai de la Setari > Cale Adeverinte!"), TErori::mtError,
                             TErori::mbOK);
    return {};
}

void TAdevTab::ShowButClick()
{
    const int k = Current();
    if (k < 0)
        return;
    const QString folder = usableFolder(S("Listare Adeverinta"));
    if (folder.isEmpty())
        return;
    // The path is worked out from the row's id rather than stored in the table, so the file may be
    // missing although the row exists; that case is reported instead of opened.
    const QString file = certificates::IssuedDocument(folder, QString::number(m_rows[size_t(k)].IdAdevEl));
    if (!QFileInfo::exists(file)) {
        TErori::Instance().Mesaj(S("Listare Adeverinta"),
                                 S("\rAdeverinta ") + QDir::toNativeSeparators(file) + S(" nu a fost salvata!"),
                                 TErori::mtError, TErori::mbOK);
        return;
    }
    TRTFReplace rtf;
    rtf.RTFDest = file;
    rtf.ShowDocument();
}

// Adds one row for the current household. The ids and the number arrive as text and are stored as
// numbers, and the three texts are cut to 68, 50 and 50 characters, so an 80 character name loses
// its last 12.
void TAdevTab::insertRow(const QString& IdAdevEl, const QString& IdAdev, const QDate& Data, const QString& Nra,
                         const QString& Benef, const QString& TipAdev, const QString& Serveste)
{
    sql::Database::instance().exec(
        S("INSERT INTO ") + issuedTable(m_log.DataDir)
            + S("\n(IDADEVEL, IDADEV, IDID, DATAA, NRA, BENEF, TIPADEV, SERVESTE)\nVALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {IdAdevEl.toLongLong(), IdAdev.toLongLong(), m_household.toLongLong(), Data, Nra.toLongLong(),
         // The document keeps the whole name; the row keeps what its column holds.
         Benef.left(68), TipAdev.left(50), Serveste.left(50)});
}

void TAdevTab::AddButClick()
{
    // The folder is tested before the form opens, so the user does not fill it in for a document
    // that has nowhere to go.
    if (usableFolder(S("Listare Adeverinta")).isEmpty())
        return;
    // An empty id means the form was cancelled or the issue failed, and then no row is written.
    // When an id comes back, the document is already in the folder.
    const QString id = m_form.Execute();
    if (id.isEmpty())
        return;
    // The form object outlives its dialog run, so its fields still hold what was issued.
    const QString name = m_form.TipAdev->currentText();
    const auto types = sql::Database::instance().select(
        S("SELECT IDADEV, TIPADEV FROM ") + dialogparts::quotedTable(m_log.DataDir, "Adeverinte.dbf")
        + S("\nORDER BY TIPADEV"));
    QString type;
    // The id is looked up by name without regard to case. If no name matches, the first type in
    // name order is taken, so the row has a type whenever one exists.
    for (const auto& t : types)
        if (t[1].toString().compare(name, Qt::CaseInsensitive) == 0) {
            type = t[0].toString();
            break;
        }
    if (type.isEmpty() && !types.empty())
        type = types[0][0].toString();
    insertRow(id, type, m_form.DataAdev->date(), m_form.NrAdev->text(), m_form.Titular->currentText(), name,
              m_form.Serveste->text());
    // The order counts: refresh selects the new row, and ShowButClick opens whatever is selected.
    refresh(id.toLongLong());
    ShowButClick();
}

void TAdevTab::DelButClick()
{
    const int k = Current();
    if (k < 0)
        return;
    if (TErori::Instance().Mesaj(S("Stergere Adeverinta"), S("\rStergem Adeverinta selectata?"),
                                 TErori::mtConfirmation, TErori::mbYesNo)
        != TErori::mrYes)
        return;
    // A copy, not a reference: refresh empties m_rows while the id is still needed for the files.
    const Row row = m_rows[size_t(k)];
    m_log.AddLog(S("Stergere Adeverinta ") + windowTitle() + S(" - ") + QString::number(row.Nra));
    // The row goes before the files. If the statement throws, guarded reports it and the documents
    // are still there for the row that remains.
    sql::Database::instance().exec(S("DELETE FROM ") + issuedTable(m_log.DataDir) + S("\nWHERE IDADEVEL=?"),
                                   {row.IdAdevEl});
    refresh();
    const QString folder = folderText();
    // The folder is tested quietly here, because the row is already gone and a missing folder only
    // means there is nothing to remove. IssuedForms can give several files for one id, and each is
    // deleted.
    if (folder.size() >= 3 && QFileInfo(folder).isDir())
        for (const QString& file : certificates::IssuedForms(folder, QString::number(row.IdAdevEl)))
            QFile::remove(file);
}

// Makes a second certificate out of the selected one, with a new id, the next number and today's
// date; type, holder and purpose are taken over from the row.
void TAdevTab::CopyButClick()
{
    const int k = Current();
    if (k < 0)
        return;
    if (TErori::Instance().Mesaj(S("Copiere Adeverinta"), S("\rDoriti sa copiati Adeerinta selectata cu data de azi?"),
                                 TErori::mtConfirmation, TErori::mbYesNo)
        != TErori::mrYes)
        return;
    const Row row = m_rows[size_t(k)];
    const QString id = m_log.NextIdText(S("IDADEVEL"));
    const QString number = m_log.NextIdText(S("NRADEV"));
    m_log.AddLog(S("Copiere Adeverinta ") + windowTitle() + S(" nr.") + number);
    const QString folder = folderText();
    const QString source = certificates::IssuedDocument(folder, QString::number(row.IdAdevEl));
    // The ending is taken from the source, since an issued document need not be an RTF: "812.rtf"
    // copied under id 900 becomes "900.rtf".
    const QString dest = folder + QLatin1Char('/') + id + QLatin1Char('.') + QFileInfo(source).suffix();
    if (folder.size() >= 3 && QFileInfo::exists(source)) {
        // QFile::copy refuses to overwrite, so a file left under the new id would otherwise block
        // the copy.
        QFile::remove(dest);
        QFile::copy(source, dest);
    }
    insertRow(id, QString::number(row.IdAdev), m_log.Now().date(), number, row.Benef, row.TipAdev, row.Serveste);
    refresh(id.toLongLong());
    ShowButClick();
}

// Fills the income form from a template copied to the temporary folder and presents it. It needs
// no selected certificate, only the household and the year.
void TAdevTab::AjSocButClick()
{
    const QString title = S("Formular Venit aj.soc.");
    initIncomeTemplate();
    // Each run works on its own file, so a form still open from an earlier run is not overwritten.
    // An empty name means none could be had, and the resource is then not written.
    const QString work = m_routines.UniqueTempFile(S("TmpVenit"), S(".xlsx"));
    if (work.isEmpty() || !TForm1Routines::SaveResource(S("Venit"), S("MODEL"), work)) {
        TErori::Instance().Mesaj(title, S("\rNu pot scrie formularul in folderul temporar!"), TErori::mtError,
                                 TErori::mbOK);
        return;
    }
    TExportXLSModel report(m_routines);
    try {
        // Thrown so that a template that cannot be opened ends in the same message as an error
        // while filling it.
        if (!report.OpenTemplate(work))
            throw wb::WorkbookError(S("Formularul ") + work + S(" nu poate fi deschis."));
        // The view supplies only the heading texts; the figures are looked up by m_household.
        // Without a wired source the headings stay empty.
        const certificates::HouseholdView h = m_form.CurrentHousehold ? m_form.CurrentHousehold()
                                                                      : certificates::HouseholdView{};
        const int year = m_form.YearSource ? m_form.YearSource().trimmed().toInt() : 0;
        {
            TContorScope progress(&TContor::Instance(), S("Caut datele..."), 7);
            // Runs inside the progress scope and calls back once for each step it reports.
            certificates::FillIncomeForm(report.XCell, m_log.DataDir, m_household.toLongLong(), year,
                                         m_log.Now().date(), {h.Locality, h.Volume, h.Position, windowTitle()},
                                         [] { TContor::Instance().Step(); });
        }
        // A form filled only in part would understate the income: it is not presented.
        report.SaveReport(true);
    } catch (const wb::WorkbookError& e) {
        TErori::Instance().Mesaj(title, e.message(), TErori::mtError, TErori::mbOK);
    } catch (const std::exception& e) {
        TErori::Instance().Mesaj(title, dialogparts::errorText(e), TErori::mtError, TErori::mbOK);
    }
}

void TAdevTab::keyPressEvent(QKeyEvent* e)
{
    // Escape closes the window here and goes no further, so the base class does not handle the
    // same key again.
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}
