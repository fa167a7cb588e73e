/*
 * Makes the register pages of a range of households, one Word document per position, with
 * workbooks as annexes. Execute takes the range from the dialog and loops: OpenPositions finds the
 * lowest position left, PrintPosition makes its page, the countdown offers to stop, and the start
 * of the range moves past it. PrintPosition gathers the page's values in one list, chapter by
 * chapter, and fills the template's slots in that order, so a chapter that adds one value too many
 * shifts all that follow. The steps share the queries Sx and Sy, so a row must be read before the
 * next step reuses its query.
 */
#include "documents/registerbook/registerbook.h"
#include "platform/ui/distinctlists.h"
#include "documents/registerbook/pagechapters.h"
#include "documents/registerbook/pagefiller.h"
#include "documents/registerbook/pagehousehold.h"
#include "documents/registerbook/yearlychapters.h"

#include "core/actionlog.h"
#include "core/mainsession.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/numericedit.h"
#include "platform/ui/progresswindow.h"
#include "core/routines.h"
#include "core/tablecreation.h"
#include "core/townhall.h"
#include "core/templates/workbookexport.h"
#include "core/templates/workbookreplace.h"
#include "platform/sql/sql.h"
#include "platform/ui/keyfence.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

// The page and annex templates live in a static library's resources, kept only when referenced.
static void initPageTemplate()
{
    // The macro declares a function at global scope, so it cannot be moved into a namespace. The
    // TSelRAL constructor runs this before PrintPosition asks for the template.
    Q_INIT_RESOURCE(registerpage);
    Q_INIT_RESOURCE(alonja);
    Q_INIT_RESOURCE(alonja15);
}

// ------------------------------------------------------------------ TSelStop

TSelStop::TSelStop(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SelStop"));
    setWindowTitle(QStringLiteral("Listare pozitii"));
    auto* label = new QLabel(QStringLiteral("Doriti sa opriti listarea?"), this);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    StopBut = new QPushButton(this);
    StopBut->setObjectName(QStringLiteral("StopBut"));
    // Enter is not an answer here (see keyPressEvent).
    StopBut->setAutoDefault(false);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(label);
    lay->addWidget(StopBut);
    connect(StopBut, &QPushButton::clicked, this, &TSelStop::StopButClick);
    connect(Timer1, &QTimer::timeout, this, &TSelStop::Timer1Timer);
    setFixedSize(sizeHint());
    // A space or Alt+O typed before the countdown showed does not stop the batch.
    ui::FenceEarlyKeys(this);
}

// Returns true when the button was pressed, false after a timeout or Escape. The full count is
// shown first and 0 gets its own second, so Seconds = 9 closes the window at the tenth tick, after
// about ten seconds.
bool TSelStop::Execute(int Seconds)
{
    Stopped = false;
    StopBut->setFocus();
    Counter = Seconds;
    ShowCount();
    Timer1->start();
    exec();
    Timer1->stop();
    return Stopped;
}

void TSelStop::ShowCount()
{
    StopBut->setText(QStringLiteral("&Opreste listarea (%1)").arg(Counter));
}

void TSelStop::Timer1Timer()
{
    // The timer rests while the tick is handled and starts afresh below, so a slow repaint cannot
    // make ticks pile up.
    Timer1->stop();
    if (Counter == 0) {
        reject();
        return;
    }
    --Counter;
    ShowCount();
    Timer1->start();
}

void TSelStop::StopButClick()
{
    // Execute returns this flag, not the dialog's result code, so it is set before accept ends the
    // loop.
    Stopped = true;
    accept();
}

void TSelStop::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();   // the batch goes on at once
        return;
    }
    // An Enter here is the one that closed the message before the countdown, pressed twice
    // or still in the queue: it must not stop the batch. Stopping takes the button itself.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ------------------------------------------------------------------ TSelRAL

TSelRAL::TSelRAL(TForm1Routines& Routines, QWidget* parent)
    : QDialog(parent), Sx(std::make_unique<sql::Query>()), Sy(std::make_unique<sql::Query>()),
      m_routines(Routines)
{
    initPageTemplate();
    setObjectName(QStringLiteral("SelRAL"));
    setWindowTitle(QStringLiteral("Listare Registru Agricol"));
    auto* numeL = new QLabel(QStringLiteral("Ce listam ?"), this);
    numeL->setObjectName(QStringLiteral("NumeL"));
    QFont f = numeL->font();
    f.setBold(true);
    numeL->setFont(f);
    auto combo = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    LocalitC = combo("LocalitC");
    TipRAC = combo("TipRAC");
    TipRAC->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    VolumC = combo("VolumC");
    auto edit = [this](const char* name) {
        auto* e = new TNumericF(this);
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(5);
        e->setText(QStringLiteral("0"));
        return e;
    };
    DeLaPoz = edit("DeLaPoz");
    PanaLaPoz = edit("PanaLaPoz");
    MemoBut = new QPushButton(QStringLiteral("&Listeaza"), this);
    MemoBut->setObjectName(QStringLiteral("MemoBut"));
    CloseBut = new QPushButton(QStringLiteral("&Renunt"), this);
    CloseBut->setObjectName(QStringLiteral("CloseBut"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Localitatea"), LocalitC);
    form->addRow(QStringLiteral("TIP"), TipRAC);
    form->addRow(QStringLiteral("Volumul"), VolumC);
    form->addRow(QStringLiteral("Incepand cu pozitia"), DeLaPoz);
    form->addRow(QStringLiteral("terminand cu pozitia"), PanaLaPoz);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(MemoBut);
    buttons->addWidget(CloseBut);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(numeL);
    lay->addLayout(form);
    lay->addLayout(buttons);
    connect(MemoBut, &QPushButton::clicked, this, &TSelRAL::MemoButClick);
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
    SelStop = new TSelStop(this);
}

// Defined here because the header only declares sql::Query, and unique_ptr needs the full type to
// delete Sx and Sy.
TSelRAL::~TSelRAL() = default;

// Enter works as Tab in the input fields, in the order the constructor made them. On the two
// buttons it goes to QDialog, which presses the focused one.
void TSelRAL::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QWidget* w = focusWidget();
        if (w && w != MemoBut && w != CloseBut) {
            focusNextChild();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void TSelRAL::FillCombos()
{
    LocalitC->clear();
    VolumC->clear();
    const QString table = m_routines.DataDir + QStringLiteral("/Volume.dbf");
    ui::FillDistinct(LocalitC, table, QStringLiteral("LOCALIT"));
    ui::FillDistinct(VolumC, table, QStringLiteral("VOLUM"));
    LocalitC->model()->sort(0);
    VolumC->model()->sort(0);
    // Sorting can leave another item current, so the first one is chosen explicitly. With an empty
    // list the index is -1 and currentText gives an empty string.
    LocalitC->setCurrentIndex(LocalitC->count() ? 0 : -1);
    VolumC->setCurrentIndex(VolumC->count() ? 0 : -1);
}

// Opens Sx on the households of the chosen locality, type and volume between the two positions.
// The order by POZ matters: Execute and PrintPosition both take the first row as the next
// household. Callers close Sx when they are done with the row.
void TSelRAL::OpenPositions()
{
    Sx->Close();
    bool ok = false;
    // A volume text that is not a whole number is searched as volume 0.
    const int volume = VolumC->currentText().toInt(&ok);
    Sx->SQL = {
        QStringLiteral("SELECT I.*, V.LOCALIT, V.TIPRA, V.SIRUTA, V.VOLUM"),
        QStringLiteral("FROM %1 I,").arg(sql::quotedTable(m_routines.DataDir + QStringLiteral("/Identificare.dbf"))),
        QStringLiteral("%1 V").arg(sql::quotedTable(m_routines.DataDir + QStringLiteral("/Volume.dbf"))),
        QStringLiteral("WHERE I.POZ>=?"),
        QStringLiteral("AND I.POZ<=?"),
        QStringLiteral("AND I.IDVOL=V.IDVOL"),
        QStringLiteral("AND V.LOCALIT=?"),
        QStringLiteral("AND V.TIPRA=?"),
        QStringLiteral("AND VOLUM=?"),
        QStringLiteral("ORDER BY I.POZ"),
    };
    // The values stand in the order of the question marks in the SQL: from, to, locality, type,
    // volume.
    Sx->Params = {qlonglong(DeLaPoz->Value()), qlonglong(PanaLaPoz->Value()), LocalitC->currentText(),
                  TipRAC->currentText().toInt(), ok ? volume : 0};
    Sx->Open();
    TContor::LetRun();
}

void TSelRAL::MemoButClick()
{
    MemoBut->setEnabled(false);
    // The guard enables the button again on each way out, also when the query throws.
    struct Enable { QPushButton* b; ~Enable() { b->setEnabled(true); } } enable{MemoBut};
    if (qlonglong(PanaLaPoz->Value()) < qlonglong(DeLaPoz->Value())) {
        m_routines.ShowError(QStringLiteral("Interval ales incorect!"), PanaLaPoz);
        return;
    }
    OpenPositions();
    // The range is only counted here. Execute queries it again for each page, and the count also
    // becomes the progress bar's maximum in PrintPosition.
    PositionCount = Sx->RecordCount();
    Sx->Close();
    TContor::LetRun();
    if (PositionCount == 0) {
        m_routines.ShowError(QStringLiteral("Nu exista Pozitii in intervalul ales!"), PanaLaPoz);
        return;
    }
    Confirmed = true;
    accept();
}

// Shows the dialog, then prints the range one household at a time until it runs out or the
// operator stops it. An error thrown by a page ends the whole batch and goes to the caller.
void TSelRAL::Execute()
{
    FillCombos();
    Confirmed = false;
    LocalitC->setFocus();
    exec();
    TContor::LetRun();
    if (!Confirmed)
        return;
    m_routines.ClearTempFiles();
    m_routines.DeleteStaleTemp = false;
    // Pages and annexes that could not be printed are told once, when the batch ends.
    QStringList unprinted;
    // The routines hold a pointer to this local list. It is declared before the guard, so the
    // guard is destroyed first and clears the pointer while the list still exists.
    m_routines.Unprinted = &unprinted;
    struct Restore {
        TForm1Routines& r;
        QStringList& unprinted;
        ~Restore()
        {
            r.DeleteStaleTemp = true;
            r.Unprinted = nullptr;
            TForm1Routines::OpenMadeFileFailed(unprinted);
        }
    } restore{m_routines, unprinted};
    // Gaps in the numbering cost no extra turns. For the range 10 to 20 with households at 10, 14
    // and 20, the start goes from 10 to 11, then 15, then 21, where the loop ends.
    while (qlonglong(PanaLaPoz->Value()) >= qlonglong(DeLaPoz->Value())) {
        OpenPositions();
        if (Sx->RecordCount() == 0) {
            Sx->Close();
            break;
        }
        Sx->First();
        // The position is copied out before Sx closes, because PrintPosition opens Sx again and
        // runs other queries on it.
        const qlonglong p = Sx->AsInteger(QStringLiteral("POZ"));
        Sx->Close();
        PrintPosition(true);
        // The countdown follows the last page too. Letting it run out means going on.
        if (SelStop->Execute(StopSeconds))
            break;
        DeLaPoz->setText(QString::number(p + 1));
    }
}

// Makes one page in this order: copy the template to disk, collect the values, fill the slots,
// export the annexes, hand the page to the shell. A failure before the page is written gives up
// the page and its annexes, and each early return after the copy is made removes it.
void TSelRAL::PrintPosition(bool Print)
{
    const auto cannotWrite = [] {
        TErori::Instance().Mesaj(QStringLiteral("Listare Pozitie"), QStringLiteral("\rNu pot scrie pe harddisk!"),
                     TErori::mtError, TErori::mbOK);
    };
    const QString model = m_routines.UniqueTempFile(QStringLiteral("RAModel"), QStringLiteral(".docx"));
    if (model.isEmpty() || !TForm1Routines::SaveResource(QStringLiteral("RA"), QStringLiteral("MODEL"), model)) {
        cannotWrite();
        return;
    }
    // The annex names are members and outlive a page. Without this, a failure or an empty chapter
    // could leave the last household's annex to be exported with this one.
    ParcelAnnex.clear();
    LeaseAnnex.clear();
    ConcessionAnnex.clear();
    BuildingAnnex.clear();
    TContor& contor = TContor::Instance();
    contor.Descr->setText(QStringLiteral("Pregatesc datele..."));
    contor.Bar->setMaximum(PositionCount);
    contor.Start();
    QString output;
    {
        // Stops the progress window and closes Sx on each way out of the block, exceptions
        // included. The block ends before the last ShellOpen, so the page is handed over with the
        // window already stopped.
        struct Closing {
            TSelRAL* d;
            ~Closing() { TContor::Instance().Stop(); d->Sx->Close(); }
        } closing{this};
        OpenPositions();
        if (Sx->RecordCount() == 0) {
            QFile::remove(model);
            return;
        }
        Sx->First();
        // Taken while Sx still stands on the household row. The annexes that need the text are
        // exported long after that row is gone.
        const QString description = AnnexDescription(*Sx, Year);
        QStringList values;
        values.reserve(registerpage::kSlotCount);
        contor.Step();
        const TownHall& hall = m_routines.Identity;
        registerpage::Identification(values, *Sx, hall.CountyName(), hall.Commune, Year);
        const QString idid = Sx->AsString(QStringLiteral("IDID"));
        Sx->Close();
        const QString& dataDir = m_routines.DataDir;
        // Entry 0 is the identification, already added above. The order of kChapters is the order
        // of the slots in the template, so the entries cannot be moved on their own.
        for (size_t chapter = 1; chapter < std::size(registerpage::kChapters); ++chapter) {
            const registerpage::ChapterSlots& c = registerpage::kChapters[chapter];
            contor.Descr->setText(QLatin1String(c.Caption));
            TContor::LetRun();
            switch (chapter) {
            // The first two list entries are types 1 and 2, so an index of 0 or 1 means a
            // household of persons.
            case 1:
                // Types 3 and 4 are legal entities: no member rows.
                if (registerpage::Members(values, *Sx, dataDir, idid, Year, TipRAC->currentIndex() <= 1) > 20)
                    TErori::Instance().Mesaj(QStringLiteral("Listare Pozitie"),
                                             QStringLiteral("La Cap.1 - Componenta gospodariei\rNU incap decat 20 de persoane in tabel!"),
                                             TErori::mtWarning, TErori::mbOK);
                break;
            case 2:
                registerpage::LandOwned(values, *Sy, dataDir, idid);
                break;
            case 3:
                // The name of a new work table goes in, and it comes back only when parcels were
                // left over for the annex.
                ParcelAnnex = registerpage::Parcels(values, *Sx, *Sy, dataDir, idid,
                                                    m_routines.UniqueTempFile(QStringLiteral("Alonja"), QStringLiteral(".dbf")));
                break;
            default:
                // The remaining chapters are found by caption: yearly grids first, then record
                // lists, then chapter 11. Whatever matches none of them is treated as the
                // mentions, so a caption changed in one table and not in the other would put the
                // wrong values on the page.
                if (const registerpage::YearlyChapter* yearly = registerpage::YearlyChapterOf(QLatin1String(c.Caption))) {
                    registerpage::AppendYearlyChapter(values, *Sy, dataDir, idid, *yearly, Year,
                                                      Log ? Log->Now().date() : QDate::currentDate());
                    break;
                }
                if (const registerpage::RecordChapter* list = registerpage::RecordChapterOf(QLatin1String(c.Caption))) {
                    // The two contract chapters are recognised by their place in the list, 3 for
                    // leases and 4 for concessions. An entry inserted before them would send
                    // another chapter down this branch.
                    if (list == &registerpage::RecordChapters()[3] || list == &registerpage::RecordChapters()[4]) {
                        const bool lease = list == &registerpage::RecordChapters()[3];
                        int leftOut = 0;
                        // The annex table is made through a callback, so Contracts decides whether
                        // and when one is created.
                        const QString annex = registerpage::Contracts(values, *Sx, *Sy, dataDir, idid, lease,
                                                                      [this, lease] { return NewContractTable(lease); },
                                                                      &leftOut);
                        (lease ? LeaseAnnex : ConcessionAnnex) = annex;
                        if (leftOut > 0)
                            TErori::Instance().Mesaj(
                                QStringLiteral("Listare Pozitie"),
                                QStringLiteral("La %1\r%2 contracte nu incap in tabel si anexa lor nu poate fi "
                                               "scrisa: nu mai este liber niciun nume de fisier temporar!")
                                    .arg(lease ? QStringLiteral("Cap.15 a) - Contracte de arendare")
                                               : QStringLiteral("Cap.15 b) - Contracte de concesiune"))
                                    .arg(leftOut),
                                TErori::mtWarning, TErori::mbOK);
                    } else {
                        registerpage::AppendRecordChapter(values, *Sy, dataDir, idid, *list);
                    }
                    break;
                }
                if (QLatin1String(c.Caption) == QLatin1String("Cap.11...")) {
                    BuildingAnnex = registerpage::Buildings(values, *Sy, dataDir, idid, m_routines, [this] {
                        return m_routines.UniqueTempFile(QStringLiteral("AljC11"), QStringLiteral(".xlsx"));
                    });
                    break;
                }
                registerpage::Mentions(values, *Sy, dataDir, idid);
            }
        }
        PageValueCount = values.size();
        output = m_routines.UniqueTempFile(QStringLiteral("POZ"), QStringLiteral(".docx"));
        // No free temporary name is treated as a disk failure. The progress window is stopped
        // before the message, and the guard's second Stop follows on return.
        if (output.isEmpty()) {
            contor.Stop();
            cannotWrite();
            QFile::remove(model);
            return;
        }
        contor.Descr->setText(QStringLiteral("Completez documentul..."));
        contor.Bar->setValue(0);
        // The bar counts hundreds of values: a list of 5450 gives a maximum of 54.
        contor.Bar->setMaximum(int(values.size() / 100));
        QFile in(model);
        QByteArray text;
        if (in.open(QIODevice::ReadOnly))
            text = in.readAll();
        in.close();
        // The template is in memory by now, so its copy on disk can go before the page is written.
        QFile::remove(model);
        const bool written = registerpage::FillSlots(text, values, output, [&contor] { contor.Step(); });
        contor.Stop();
        if (!written) {
            // A page the disk refused is not handed to the shell as if it were whole.
            QFile::remove(output);
            cannotWrite();
            return;
        }
        // Annexes follow only once the page is written. An empty table name makes the call do
        // nothing, so all three are called for each household.
        const QString folder = dataDir + QLatin1Char('/');
        ExportAnnexWorkbook(ParcelAnnex, folder + QStringLiteral("Alonja.xlsx"), description, Print);
        ExportAnnexWorkbook(LeaseAnnex, folder + QStringLiteral("Alonja15a.xlsx"), description, Print);
        ExportAnnexWorkbook(ConcessionAnnex, folder + QStringLiteral("Alonja15b.xlsx"), description, Print);
        FinishBuildingAnnex(description, Print);
    }
    m_routines.ShellOpen(output, Print);
}

// Needs a row from OpenPositions, which joins in the volume's columns. The five values go into one
// arg call, so a percent sign with a digit in a locality name is not taken for a placeholder. A
// result looks like "localitatea : Satul, tip 1, vol.2, poz.15, anul 2016".
QString TSelRAL::AnnexDescription(const sql::Query& Household, const QString& Year)
{
    const auto number = [&Household](const char* column) {
        return QString::number(Household.AsInteger(QLatin1String(column)));
    };
    return QStringLiteral("localitatea : %1, tip %2, vol.%3, poz.%4, anul %5")
        .arg(Household.AsString(QStringLiteral("LOCALIT")).trimmed(), number("TIPRA"), number("VOLUM"),
             number("POZ"), Year);
}

bool TSelRAL::ExportAnnexWorkbook(const QString& TablePath, const QString& TemplatePath,
                                  const QString& Description, bool Print)
{
    if (TablePath.isEmpty() || !QFileInfo::exists(TablePath))
        return false;
    TExpXLSOLE x(m_routines);
    // Without the template the operator is told, and the work table stays on disk.
    if (!x.OpenTemplate(TemplatePath, true)) {
        TErori::Instance().Mesaj(QStringLiteral("Listare Pozitie"),
                     QStringLiteral("\rLipseste modelul anexei:\r") + QDir::toNativeSeparators(TemplatePath),
                     TErori::mtError, TErori::mbOK);
        return false;
    }
    // Leaves Sx without SQL or parameters that refer to the annex table, also when the export
    // throws.
    struct Closing {
        sql::Query& q;
        ~Closing() { q.Close(); q.SQL.clear(); q.Params.clear(); TContor::LetRun(); }
    } closing{*Sx};
    Sx->Close();
    Sx->SQL = {QStringLiteral("SELECT * FROM %1").arg(sql::quotedTable(TablePath))};
    Sx->Params.clear();
    Sx->Open();
    TContor::LetRun();
    Sx->First();
    x.Replace(QStringLiteral("#Descriere"), Description);
    x.FillFromDataSet(*Sx);
    // The flag is the reverse of Print: either the save opens the workbook for viewing, or the
    // line below sends it to the printer.
    x.SaveAndClose(!Print);
    if (Print)
        m_routines.ShellOpen(x.WorkFile, true);
    // The query lets go of the table before it is deleted. The guard's own Close runs after that
    // and would be too late.
    Sx->Close();
    TForm1Routines::DropWorkTable(TablePath);
    return true;
}

QString TSelRAL::NewContractTable(bool Lease)
{
    const QString path = m_routines.UniqueTempFile(Lease ? QStringLiteral("Alj15a") : QStringLiteral("Alj15b"),
                                                   QStringLiteral(".dbf"));
    // An empty path tells the caller that no temporary name was free, and no table is made.
    if (path.isEmpty())
        return path;
    // The session owns the table layouts; a bare one serves when it is not at hand.
    struct Layouts : TForm1Tables {} bare;
    // A cast across classes: it succeeds when the object behind m_routines is also a TForm1Tables.
    TForm1Tables* tables = dynamic_cast<TForm1Tables*>(&m_routines);
    if (!tables)
        tables = &bare;
    if (Lease)
        tables->CreateCap15ATable(path);
    else
        tables->CreateCap15BTable(path);
    return path;
}

// Chapter 11 leaves a filled workbook, not a table, so just the description is still to be
// written. Without an annex, or when the workbook does not open, it returns without a message.
void TSelRAL::FinishBuildingAnnex(const QString& Description, bool Print)
{
    if (BuildingAnnex.isEmpty() || !QFileInfo::exists(BuildingAnnex))
        return;
    TExportXLSModel x(m_routines);
    if (!x.OpenTemplate(BuildingAnnex))
        return;
    x.ReplaceText(QStringLiteral("#Descriere"), Description);
    x.SaveReport(!Print);
    // No free report name: nothing was saved, so nothing goes to the printer.
    if (Print && !x.OutputFile.isEmpty())
        m_routines.ShellOpen(x.OutputFile, true);
}

// PrintPosition reads its household from the dialog's fields, so each list is cut down to the one
// wanted value and both ends of the range are set to the same position. The lists stay that way
// until Execute fills them again.
void TSelRAL::ListPosition(const QString& Locality, const QString& Type, const QString& Volume,
                           const QString& Position)
{
    LocalitC->clear();
    LocalitC->addItem(Locality);
    LocalitC->setCurrentIndex(0);
    TipRAC->setCurrentIndex(TipRAC->findText(Type));
    VolumC->clear();
    VolumC->addItem(Volume);
    VolumC->setCurrentIndex(0);
    DeLaPoz->setText(Position);
    PanaLaPoz->setText(Position);
    PrintPosition(false);
}

TSelRAL& RegisterBook(MainSession& Main)
{
    // The dialog is found by its type among the owner's direct children. Made with the owner as
    // parent, it is found again at the next call and deleted along with it.
    auto* dialog = Main.Owner().findChild<TSelRAL*>(QString(), Qt::FindDirectChildrenOnly);
    if (!dialog)
        dialog = new TSelRAL(Main.routines(), Main.OwnerAs<QWidget>());
    if (Main.HasLog())
        dialog->Log = &Main.log();
    // Set at each call, since the dialog outlives a change of the working year.
    dialog->Year = Main.WorkingYear();
    return *dialog;
}

void ConnectRegisterBook()
{
    // By the time an error is caught here, Execute's guard has already put the routines' settings
    // back and passed on the list of unprinted files.
    MainSession::OpenRegisterBook = [](MainSession& main) {
        try {
            RegisterBook(main).Execute();
        } catch (const std::runtime_error& e) {
            // A damaged table or workbook ends the batch; the operator is told why.
            TContor::Instance().Stop();
            TErori::Instance().Mesaj(QStringLiteral("Listare Registru Agricol"),
                                     QStringLiteral("\r") + QString::fromStdString(e.what()), TErori::mtError,
                                     TErori::mbOK);
        }
    };
}
