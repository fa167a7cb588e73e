/*
 * Copies a lease contract to another lessee through a modal dialog that works on a temporary
 * table. Execute fills the table with the old contract's pairs, open lists them in the grid, and
 * the button handlers change the work table, the dialog fields or the Copied flag. When the dialog
 * closes with Copied set, copy rewrites the work rows for the new lessee, then ends the old pairs
 * and inserts the new ones in Cap15A. The grid, m_rows and the table model share one row order,
 * which current and the handlers rely on. InstallContractCopy connects the dialog to the window
 * and reloads the contract list afterwards.
 */
#include "register/contractcopy.h"

#include "core/actionlog.h"
#include "core/constants.h"
#include "platform/ui/dialogparts.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/progresswindow.h"
#include "core/routines.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"
#include "register/contractdialog.h"
#include "register/contractspage.h"
#include "register/householdwindow.h"
#include "register/personsearch.h"

#include <QCoreApplication>

#include <QDateEdit>
#include "platform/ui/dateedit.h"
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The work table lives in the engine's temporary store: nothing is left in a folder when the
// program stops halfway.
const QString WorkTable = QStringLiteral("temp.CopyTmp");

QDateEdit* datePicker(QWidget* parent, const char* name)
{
    auto* d = new ui::DateEdit(parent);
    d->setObjectName(QLatin1String(name));
    return d;
}

// An invalid date gives an empty string, so a missing date shows as a blank label.
QString dateText(const QDate& d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

} // namespace

// Builds the widgets once; Execute fills them on each run. The object names are set next to the
// widgets because they can differ from the member name, as with CopieBut, which is named MemoBut.
TCopy15A::TCopy15A(TForm1Routines& Routines, TForm1Log& Log, QWidget* parent)
    : QDialog(parent), m_routines(Routines), m_log(Log)
{
    setObjectName(QStringLiteral("Copy15A"));
    setWindowTitle(QStringLiteral("Copiere contract la alt Arendas"));
    auto* root = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Contract de arenda"), this);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    root->addWidget(title);

    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto* blocks = new QHBoxLayout;
    auto* oldBox = new QGroupBox(QStringLiteral("Contract vechi"), this);
    auto* oldForm = new QFormLayout(oldBox);
    NrOld = label("NrOld");
    DataOld = label("DataOld");
    Per0Old = label("Per0Old");
    Per1Old = datePicker(this, "Per1Old");
    NumeOld = label("NumeOld");
    oldForm->addRow(QStringLiteral("Numarul"), NrOld);
    oldForm->addRow(QStringLiteral("Data incheierii"), DataOld);
    oldForm->addRow(QStringLiteral("Valabil de la"), Per0Old);
    oldForm->addRow(QStringLiteral("pana la"), Per1Old);
    oldForm->addRow(QStringLiteral("Arendas:"), NumeOld);
    auto* newBox = new QGroupBox(QStringLiteral("Contract nou"), this);
    auto* newForm = new QFormLayout(newBox);
    NrCon = new QLineEdit(this);
    NrCon->setObjectName(QStringLiteral("NrCon"));
    NrCon->setMaxLength(24);
    dialogparts::keepUpperCase(NrCon);
    DataCon = datePicker(this, "DataCon");
    Per0 = datePicker(this, "Per0");
    Per1 = datePicker(this, "Per1");
    NumeNew = label("NumeNew");
    SelArendasB = new QPushButton(QStringLiteral("Alege Arendas"), this);
    SelArendasB->setObjectName(QStringLiteral("SelArendasB"));
    SelArendasB->setAutoDefault(false);
    newForm->addRow(QStringLiteral("Numarul"), NrCon);
    newForm->addRow(QStringLiteral("Data incheierii"), DataCon);
    newForm->addRow(QStringLiteral("Valabil de la"), Per0);
    newForm->addRow(QStringLiteral("pana la"), Per1);
    newForm->addRow(QStringLiteral("Arendas:"), NumeNew);
    newForm->addRow(QString(), SelArendasB);
    blocks->addWidget(oldBox);
    blocks->addWidget(newBox);
    root->addLayout(blocks);

    m_model = new contracts::TextRowsModel(
        {QStringLiteral("Nume si prenume arendator"), QStringLiteral("Suprafata primita -ha-"),
         QStringLiteral("Identificarea parcelei\nNr. bloc fizic"), QStringLiteral("Identificarea parcelei\nDenumire Tarla"),
         QStringLiteral("Identificarea parcelei\nNumar Tarla"), QStringLiteral("Identificarea parcelei\nNumar Parcela"),
         QStringLiteral("Redeventa (lei)")},
        this);
    Grid = new QTableView(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setModel(m_model);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->verticalHeader()->hide();
    Grid->setColumnWidth(0, 220);
    // Has to come after setModel, because a view gets a new selection model with its model and a
    // connection to the earlier one would be lost.
    connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { afterMove(); });
    root->addWidget(Grid, 1);
    root->addWidget(new QLabel(QStringLiteral("Observatii"), this));
    Observatii = new QPlainTextEdit(this);
    Observatii->setObjectName(QStringLiteral("Observatii"));
    Observatii->setReadOnly(true);
    Observatii->setMaximumHeight(48);
    root->addWidget(Observatii);

    auto* buttons = new QHBoxLayout;
    StergeBut = new QPushButton(QStringLiteral("Sterge parcela"), this);
    StergeBut->setObjectName(QStringLiteral("StergeBut"));
    CopieBut = new QPushButton(QStringLiteral("&Copie Contractul"), this);
    CopieBut->setObjectName(QStringLiteral("MemoBut"));
    CloseBut = new QPushButton(QStringLiteral("&Renunt"), this);
    CloseBut->setObjectName(QStringLiteral("CloseBut"));
    // Without this, Enter in a field of the dialog would press one of the buttons.
    for (QPushButton* b : {StergeBut, CopieBut, CloseBut}) b->setAutoDefault(false);
    buttons->addWidget(StergeBut);
    buttons->addStretch();
    buttons->addWidget(CopieBut);
    buttons->addWidget(CloseBut);
    root->addLayout(buttons);

    connect(SelArendasB, &QPushButton::clicked, this, [this] { SelArendasBClick(); });
    connect(StergeBut, &QPushButton::clicked, this, [this] { StergeParcelaClick(); });
    connect(CopieBut, &QPushButton::clicked, this, [this] { CopieClick(); });
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
    // A new contract date proposes the whole period: 01.04.2025 gives Per0 01.04.2025 and Per1
    // 01.04.2030, 60 months later. The operator can still change both. Execute raises m_setting to
    // keep this handler quiet while it loads the fields.
    connect(DataCon, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (m_setting) return;
        Per0->setDate(d);
        Per1->setDate(d.addMonths(60));
    });
}

TCopy15A::~TCopy15A() = default;

// Runs one copy from start to end and returns false when nothing matches or the operator gives up.
// The dialog object is reused between runs, so the results of the previous run are reset first. An
// exception from the queries or from copy goes on to the caller.
bool TCopy15A::Execute(qint64 Household, const QString& OldLesseeName, const QString& OldNrCon, const QDate& OldDataCon)
{
    Copied = false;
    NewLessee = -1;
    sql::Database& db = sql::Database::instance();
    TempTable = WorkTable;
    // Removes the work table on every way out of Execute, including the early return and an
    // exception. The destructor swallows its own errors, since a second exception during unwinding
    // would end the program.
    struct Drop {
        QString table;
        ~Drop()
        {
            try {
                sql::Database::instance().exec(QStringLiteral("DROP TABLE IF EXISTS ") + table);
            } catch (...) {
            }
        }
    } drop{TempTable};
    db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + TempTable);
    // The old contract: the pairs in which this household is the lessee under that number and
    // date; other households' contracts that happen to share them are not part of it.
    const QString cap15a = dialogparts::quotedTable(m_routines.DataDir, "Cap15A.dbf");
    // The inner query finds the pairs through the lessee's row, and the outer one takes all rows
    // with those ID15A values, so the lessor's row of each pair comes along.
    db.exec(QStringLiteral("CREATE TEMP TABLE CopyTmp AS SELECT %1 FROM %2 WHERE ID15A IN "
                           "(SELECT ID15A FROM %2 WHERE IDID=? AND SUPPRIM>0 AND NRCON=? AND DATACON=?)")
                .arg(LeaseColumns, cap15a),
            {Household, OldNrCon, OldDataCon});
    open(false);
    if (m_rows.empty()) return false;

    // The contract data are the same question for each listed pair, so the first one answers for
    // the heading. It has a row here because open listed it from this table with the same SUPPRIM
    // condition.
    const auto first = db.select(QStringLiteral("SELECT NRCON, DATACON, PER0, PER1 FROM %1 WHERE ID15A=? AND SUPPRIM>0")
                                     .arg(TempTable),
                                 {m_rows.front().id});
    // Accepts a real date value or ISO text; the first ten characters cut off a time part, so
    // 2024-03-15T00:00:00 is read as 2024-03-15.
    auto asDate = [](const QVariant& v) {
        return v.typeId() == QMetaType::QDate ? v.toDate() : QDate::fromString(v.toString().left(10), Qt::ISODate);
    };
    NrOld->setText(first[0][0].toString());
    DataOld->setText(dateText(asDate(first[0][1])));
    Per0Old->setText(dateText(asDate(first[0][2])));
    const QDate today = QDate::currentDate();
    // Per0 and Per1 are set here explicitly because dateChanged is not emitted when DataCon
    // already shows today, and the two could still hold dates edited in an earlier run. An old
    // contract without a valid last day starts with today in Per1Old.
    m_setting = true;
    Per1Old->setDate(asDate(first[0][3]).isValid() ? asDate(first[0][3]) : today);
    NrCon->clear();
    DataCon->setDate(today);
    Per0->setDate(today);
    Per1->setDate(today.addMonths(60));
    m_setting = false;
    NumeOld->setText(OldLesseeName);
    NumeNew->clear();
    Per1Old->setFocus();
    exec();
    // Runs after the dialog has closed but still inside Execute, because the Drop guard removes
    // the work table as soon as Execute ends.
    if (Copied) copy();
    return Copied;
}

// Reads the work table again and rebuilds m_rows and the grid texts in the same loop, so a grid
// row number is also an index into m_rows. The condition SUPPRIM>0 keeps the lessee's row of each
// pair, giving one line per parcel. Last selects the final line instead of the first.
void TCopy15A::open(bool Last)
{
    sql::Database& db = sql::Database::instance();
    const auto rows = db.select(QStringLiteral("SELECT ID15A, IDID, IDID2, NUME, SUPPRIM, BLOCF, TARLA, NRTARLA, NRPARC, "
                                               "REDEVENTA, MENTIUNI FROM %1 WHERE SUPPRIM>0 ORDER BY CATEG, ID15A")
                                    .arg(TempTable));
    m_rows.clear();
    std::vector<QStringList> texts;
    for (const auto& r : rows) {
        m_rows.push_back({r[0].toLongLong(), r[1].toLongLong(), r[2].toLongLong(), r[10].toString()});
        // The area goes through whole ten-thousandths before formatting: 1.25 becomes 12500 and
        // then 1.2500.
        texts.push_back({r[3].toString(), contracts::AreaText(qRound64(r[4].toDouble() * 10000.0)), r[5].toString(),
                         r[6].toString(), r[7].toString(), r[8].toString(),
                         QString::number(r[9].toDouble(), 'f', 2)});
    }
    m_model->reset(std::move(texts));
    if (!m_rows.empty()) Grid->selectRow(Last ? int(m_rows.size()) - 1 : 0);
    // Called directly so that the remarks are also refreshed when the selection sends no change,
    // for instance with an empty list.
    afterMove();
}

// Gives the index of the current grid row. Without a current row it falls back to 0, and the range
// check turns that into -1 when the list is empty, so callers need to test only for a negative
// value.
int TCopy15A::current() const
{
    const int row = Grid->currentIndex().isValid() ? Grid->currentIndex().row() : 0;
    return row >= 0 && row < int(m_rows.size()) ? row : -1;
}

void TCopy15A::afterMove()
{
    const int at = current();
    Observatii->setPlainText(at >= 0 ? m_rows[size_t(at)].remarks : QString());
}

std::vector<qint64> TCopy15A::ListedIds() const
{
    std::vector<qint64> ids;
    for (const Listed& r : m_rows) ids.push_back(r.id);
    return ids;
}

// Takes the new lessee from the person search. NewLessee and NumeNew change together at the end,
// so a cancelled or refused choice keeps the earlier one.
void TCopy15A::SelArendasBClick()
{
    if (!ChooseLessee) return;
    qint64 id = -1;
    QString name;
    SelArendasB->setEnabled(false);
    bool chosen = false;
    {
        // The button stays disabled while the search is open, and the destructor enables it again
        // even if the search throws.
        struct Enable {
            QPushButton* b;
            ~Enable() { b->setEnabled(true); }
        } enable{SelArendasB};
        chosen = ChooseLessee(id, name);
    }
    if (!chosen) return;
    const int at = current();
    if (at < 0) return;
    const QString title = QStringLiteral("Alegere Arendas");
    if (id == m_rows[size_t(at)].lessee) {
        TErori::Instance().Mesaj(title, QStringLiteral("\rAti ales tot Arendasul vechi!"), TErori::mtError, TErori::mbOK);
        return;
    }
    if (id == m_rows[size_t(at)].lessor) {
        TErori::Instance().Mesaj(title, QStringLiteral("\rAti ales din greseala Arendatorul!"), TErori::mtError,
                                 TErori::mbOK);
        return;
    }
    NewLessee = id;
    NumeNew->setText(name);
}

// Removes the current pair from the work table; Cap15A is not touched. Since copy takes its
// identifiers from the work table, a parcel removed here is neither ended in the old contract nor
// inserted in the new one. The last remaining pair is refused, so a confirmed copy has at least
// one parcel.
void TCopy15A::StergeParcelaClick()
{
    const QString title = QStringLiteral("Stergere parcela");
    TErori& msg = TErori::Instance();
    if (m_rows.size() <= 1) {
        msg.Mesaj(title, QStringLiteral("\rNu puteti stergeti toate parcelele!"), TErori::mtError, TErori::mbOK);
        return;
    }
    const int at = current();
    if (at < 0) return;
    if (msg.Mesaj(title, QStringLiteral("\rDoriti sa stergeti parcela selectata?"), TErori::mtConfirmation,
                  TErori::mbYesNo)
        != TErori::mrYes)
        return;
    Grid->setEnabled(false);
    struct Enable {
        QTableView* g;
        ~Enable() { g->setEnabled(true); }
    } enable{Grid};
    // Deleting by ID15A takes out both rows of the pair, the lessor's and the lessee's.
    sql::Database::instance().exec(QStringLiteral("DELETE FROM %1 WHERE ID15A=?").arg(TempTable), {m_rows[size_t(at)].id});
    open(true);
}

// Checks the input in order and stops at the first failure with the focus on the field concerned.
// Copied is set after the last check, and Execute starts the copy on that flag.
void TCopy15A::CopieClick()
{
    // Execute clears this label and SelArendasBClick fills it together with NewLessee, so an empty
    // text means that no lessee was chosen.
    if (NumeNew->text().isEmpty()) {
        m_routines.ShowError(QStringLiteral("Alegeti noul Arendas!"), SelArendasB);
        return;
    }
    // The new contract must begin after the old one's last day: with Per1Old at 31.03.2025, a
    // contract date of 31.03.2025 is refused and 01.04.2025 passes.
    if (DataCon->date() <= Per1Old->date()) {
        m_routines.ShowError(QStringLiteral("Trebuie oprit vechiul contract inainte de a incepe altul nou!"), Per1Old);
        return;
    }
    // The cleaned number is put back in the field before the test, so a number that cleaning
    // empties is refused and copy stores the cleaned text.
    NrCon->setText(TForm1Routines::CleanText(NrCon->text()));
    if (NrCon->text().isEmpty()) {
        m_routines.ShowError(QStringLiteral("Lipseste Numarul contractului!"), NrCon);
        return;
    }
    if (Per0->date() < DataCon->date()) {
        m_routines.ShowError(QStringLiteral("Valabilitatea nu poate incepe inaintea datei contractului!"), Per0);
        return;
    }
    if (Per1->date() <= Per0->date()) {
        m_routines.ShowError(QStringLiteral("Perioada incorecta!"), Per1);
        return;
    }
    Copied = true;
    accept();
}

// Prepares the new rows completely in the work table and touches Cap15A only inside the
// transaction at the end. The four Step calls match the 4 given to the progress window.
void TCopy15A::copy()
{
    sql::Database& db = sql::Database::instance();
    TContorScope progress(&TContor::Instance(), QStringLiteral("Copii Contractul..."), 4);
    // The new lessee stands in two places of a pair: as IDID in the lessee's own row, found by
    // SUPPRIM>0, and as IDID2 with the name in the lessor's row, found by SUPDATA>0.
    db.exec(QStringLiteral("UPDATE %1 SET IDID=? WHERE SUPPRIM>0").arg(TempTable), {NewLessee});
    db.exec(QStringLiteral("UPDATE %1 SET IDID2=?, NUME=? WHERE SUPDATA>0").arg(TempTable), {NewLessee, NumeNew->text()});
    Contor->Step();
    db.exec(QStringLiteral("UPDATE %1 SET NRCON=?, DATACON=?, PER0=?, PER1=?").arg(TempTable),
            {NrCon->text(), DataCon->date(), Per0->date(), Per1->date()});
    // The old identifiers are collected before the renumbering, as they are needed again below to
    // find the old pairs in Cap15A.
    std::vector<qint64> ids;
    for (const auto& r : db.select(QStringLiteral("SELECT DISTINCT ID15A FROM %1 ORDER BY ID15A").arg(TempTable)))
        ids.push_back(r[0].toLongLong());
    Contor->Step();
    // The new identifiers are taken first: the counters are not part of the transaction.
    std::vector<qint64> fresh;
    for (size_t i = 0; i < ids.size(); ++i) fresh.push_back(m_log.NextId(QStringLiteral("ID15A")));
    // Both rows of a pair get the same new identifier. With ids 12 and 15 and fresh values 40 and
    // 41, the rows of 12 become 40 and those of 15 become 41.
    for (size_t i = 0; i < ids.size(); ++i)
        db.exec(QStringLiteral("UPDATE %1 SET ID15A=? WHERE ID15A=?").arg(TempTable), {fresh[i], ids[i]});
    const QString cap15a = dialogparts::quotedTable(m_routines.DataDir, "Cap15A.dbf");
    dbf::Transaction transaction(m_routines.DataDir);
    // Sets the chosen last day on both rows of each old pair. The work rows already carry the new
    // period, so this date does not reach the new contract.
    for (qint64 id : ids)
        db.exec(QStringLiteral("UPDATE %1 SET PER1=? WHERE ID15A=?").arg(cap15a), {Per1Old->date(), id});
    Contor->Step();
    if (BeforeInsert) BeforeInsert();
    // The same column list on both sides keeps the values in their columns whatever the order in
    // the file.
    db.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3").arg(cap15a, LeaseColumns, TempTable));
    transaction.commit();
    Contor->Step();
}

// The dialog is a child of Window, which deletes it, so the captured window pointer stays valid as
// long as the dialog.
TCopy15A* contracts::InstallContractCopy(TEvidente& Window)
{
    auto* dlg = new TCopy15A(Window.Routines(), Window.Log(), &Window);
    TEvidente* ev = &Window;
    dlg->ChooseLessee = [ev](qint64& Idid, QString& Household) {
        if (!ev->OmFind->Execute()) return false;
        Idid = ev->OmFind->FoundIdid;
        Household = ev->OmFind->FoundHousehold;
        return true;
    };
    TContractsPage* page = Window.Contracts15A;
    page->CopyContract = [ev, dlg, page] {
        sql::Query& q = ev->S15A;
        if (!q.Active() || q.RecordCount() == 0 || q.Eof()) return;
        // Number and date are read into locals before the dialog runs, because the query is
        // reloaded afterwards.
        const QString nr = q.AsString(QStringLiteral("NRCON"));
        const QDate date = q.AsDate(QStringLiteral("DATACON"));
        bool copied = false;
        try {
            copied = dlg->Execute(ev->CurrentIdid(), ev->DBText1->text(), nr, date);
        } catch (...) {
            // The list shows the stored rows again before the window shows the failure.
            try {
                page->Close();
                page->Load();
            } catch (...) {
            }
            throw;
        }
        // A cancelled copy changed nothing in Cap15A, so the list keeps its place without a
        // reload.
        if (!copied) return;
        page->Close();
        page->Load();
    };
    return dlg;
}
