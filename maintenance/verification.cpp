/*
 * Checks the register's dbf tables and repairs them in numbered steps: volumes first, then
 * identification records, then the rows of each chapter. Execute starts a timer whose handler runs
 * the steps while the modal dialog reports progress. Step 5 builds the household list and its
 * index, which the later steps look up. A pass that removes surplus rows marks the years it found
 * in YearFlags, and the pass that adds missing rows reads those marks, so their order matters.
 * Repairs run in transactions, and during the run the close button only asks for a stop, which is
 * honoured between steps.
 */
#include "maintenance/verification.h"
#include "platform/ui/progresswindow.h"

#include "core/actionlog.h"
#include "core/mainsession.h"
#include "platform/ui/messagewindow.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <map>
#include <tuple>
#include <vector>

namespace {

// The steps run on the interface thread, so a click on the close button has to be handled while
// the run gives way here.
void pump()
{
    TContor::LetRun();
}

// A field's value as the run compares it: "" for a blank field.
QString text(const QVariant& v)
{
    // Trimming makes values padded to the width of a column equal to the same value without
    // padding.
    return v.isNull() ? QString() : v.toString().trimmed();
}

// The value as a whole number; fallback when blank or not one.
qint64 whole(const QVariant& v, qint64 fallback, bool* ok = nullptr)
{
    bool good = false;
    qint64 n = 0;
    if (!v.isNull()) {
        // A floating value counts only when it has no fraction: 3.0 gives 3, 3.5 gives the
        // fallback. Text must be a number as a whole, so "12 " is 12 and "12a" is refused.
        if (v.typeId() == QMetaType::Double) {
            const double d = v.toDouble();
            good = d == double(qint64(d));
            n = qint64(d);
        } else {
            n = v.toString().trimmed().toLongLong(&good);
        }
    }
    if (ok) *ok = good;
    return good ? n : fallback;
}

// A sort key that puts a blank first, as a grouped query orders NULL.
std::pair<bool, qint64> numberKey(const QVariant& v)
{
    // False sorts before true, so blanks and values that are not whole numbers come first and
    // share the key {false, 0}, which stays apart from a real 0, {true, 0}.
    bool ok = false;
    const qint64 n = whole(v, 0, &ok);
    return {ok, n};
}

// Throwing on a missing column keeps -1 from being used as an index, and ends the run before the
// step's transaction is committed.
int field(const dbf::Table& t, const char* name)
{
    const int f = t.fieldIndex(QLatin1String(name));
    if (f < 0)
        throw dbf::Error(dbf::Error::Structure, QStringLiteral("Tabela nu are coloana ") + QLatin1String(name),
                         t.path(), QLatin1String(name));
    return f;
}

// A yearly chapter: its name, its value columns (prefixes in table order, indexes 1..count)
// and the column whose blank marks an incomplete record.
struct ChapterSpec {
    // The name is also part of the file name and of the step's label, so changing it changes which
    // table is opened.
    const char* name;
    QStringList prefixes;   // empty: a chapter of listed rows
    int count;
    const char* test;
};

// The order here is the order of the run and sets the step numbers. Prefixes and count span the
// columns: "2a" has 5 prefixes with 18 indexes each, TOT1 to EXTRA18, so 90 columns. The list is
// static, so the pointers findChapter returns stay valid.
const std::vector<ChapterSpec>& chapters()
{
    static const std::vector<ChapterSpec> list = {
        {"2a", {"TOT", "LOC", "ALTE", "INTRA", "EXTRA"}, 18, "TOT1"},
        {"2b", {}, 0, nullptr},
        {"Fisiere", {}, 0, nullptr},
        {"3", {"S"}, 17, "S1"},
        {"4a", {"S"}, 181, "S1"},
        {"4a1", {"S"}, 25, "S1"},
        {"4b1", {"S"}, 23, "S1"},
        {"4b2", {"S"}, 24, "S1"},
        {"4c", {"S"}, 27, "S1"},
        {"5A", {"R", "T"}, 14, "T1"},
        {"5B", {"S", "N"}, 27, "S1"},
        {"5C", {"S"}, 5, "S1"},
        {"5D", {"S"}, 14, "S1"},
        {"6", {"S"}, 26, "S1"},
        {"7", {"SEMI", "SEMII"}, 121, "SEMI1"},
        {"8", {"SEMI", "SEMII"}, 85, "SEMI1"},
        {"9", {"N"}, 61, "N1"},
        {"10A", {"S", "C"}, 11, "S1"},
        {"10B", {"TS", "TC", "AZS", "AZC", "FOS", "FOC", "POS", "POC"}, 20, "TS1"},
        {"11", {}, 0, nullptr},
        {"12", {}, 0, nullptr},
        {"13", {}, 0, nullptr},
        {"14", {}, 0, nullptr},
        {"15A", {}, 0, nullptr},
        {"15B", {}, 0, nullptr},
        {"16", {}, 0, nullptr},
    };
    return list;
}

const ChapterSpec* findChapter(const QString& name)
{
    for (const ChapterSpec& c : chapters())
        if (name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

} // namespace

TVerificareF::TVerificareF(TForm1Log& Log, QWidget* parent)
    : QDialog(parent), m_log(Log)
{
    setObjectName(QStringLiteral("VerificareF"));
    setWindowTitle(QStringLiteral("Registru Agricol"));
    // A fixed dialog without title-bar buttons: the run is stopped with "&Inchide" only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    auto* root = new QVBoxLayout(this);
    root->setSizeConstraint(QLayout::SetFixedSize);   // a fixed dialog border
    TitluF = new QLabel(QStringLiteral("Verificare integritate date"), this);
    TitluF->setObjectName(QStringLiteral("TitluF"));
    QFont f = TitluF->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    TitluF->setFont(f);
    TitluF->setStyleSheet(QStringLiteral("background:#1f3f7f;color:white;padding:6px"));
    root->addWidget(TitluF);

    Afis = new QPlainTextEdit(this);
    Afis->setObjectName(QStringLiteral("Afis"));
    Afis->setReadOnly(true);
    Afis->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Afis->setFixedSize(560, 340);
    root->addWidget(Afis);

    Label1 = new QLabel(QStringLiteral("Start"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    root->addWidget(Label1);

    Bar1 = new QProgressBar(this);
    Bar1->setObjectName(QStringLiteral("Bar1"));
    Bar1->setTextVisible(false);
    Bar1->setValue(0);
    root->addWidget(Bar1);
    B2 = new QProgressBar(this);
    B2->setObjectName(QStringLiteral("B2"));
    B2->setTextVisible(false);
    // The second bar shows the rows within one step and stays hidden until SubBarStart.
    B2->hide();
    root->addWidget(B2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    CloseBut = new QPushButton(QStringLiteral("&Inchide"), this);
    CloseBut->setObjectName(QStringLiteral("CloseBut"));
    // Without this, Enter could press the button and so ask for a stop in the middle of a run.
    CloseBut->setAutoDefault(false);
    buttons->addWidget(CloseBut);
    root->addLayout(buttons);
    connect(CloseBut, &QPushButton::clicked, this, &TVerificareF::CloseButClick);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TVerificareF::Timer1Timer);
}

qint64 TVerificareF::Today(const TForm1Log& Log)
{
    // Days are counted from 30 December 1899 as day 0, so 1 January 1900 is 2. The date comes from
    // the log's clock, not directly from the system's.
    return QDate(1899, 12, 30).daysTo(Log.Now().date());
}

QStringList TVerificareF::years() const
{
    // Without a source, or with one that gives an empty list, the session's fixed range of years
    // is used.
    QStringList y = YearSource ? YearSource() : QStringList();
    if (y.isEmpty())
        for (int i = MainSession::FirstYear; i <= MainSession::LastYear; ++i)
            y << QString::number(i);
    return y;
}

int TVerificareF::Execute()
{
    // The same window object may serve several runs, so the state left by the previous one is
    // reset: an enabled button means no stop is asked for, and m_closes false makes a click ask
    // for one.
    CloseBut->setEnabled(true);
    m_closes = false;
    Label1->setText(QStringLiteral("Start..."));
    Afis->clear();
    Bar1->setValue(0);
    B2->hide();
    // The timer fires inside the event loop of exec(), a second later, so the window is open
    // before the work begins.
    Timer1->start();
    return exec();
}

// QDialog answers Esc with reject(), which would end exec() while the steps are still working
// underneath.
void TVerificareF::keyPressEvent(QKeyEvent* event)
{
    // Esc does not close this window.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TVerificareF::CloseButClick()
{
    // The button has two roles: after the run it closes the window, during the run it only asks
    // for a stop.
    if (m_closes) {
        reject();
        return;
    }
    Label1->setText(QStringLiteral("Oprire fortata..."));
    // The disabled state is itself the stop request that stopRequested reads. Enabling the button
    // during a run would withdraw the request.
    CloseBut->setEnabled(false);
    pump();
}

bool TVerificareF::stopRequested() const
{
    return !CloseBut->isEnabled();
}

void TVerificareF::line(const QString& Text)
{
    Afis->appendPlainText(Text);
    pump();
}

void TVerificareF::AppendToLastLine(const QString& Text)
{
    // Writes behind the last paragraph, so "1. Volume goale..." and its result share one line; a
    // call of line() in between would move the result elsewhere. A read-only editor refuses the
    // user's typing, not changes through a cursor.
    QTextCursor c(Afis->document());
    c.movePosition(QTextCursor::End);
    c.insertText(Text);
    pump();
}

void TVerificareF::SubBarStart(int RowCount)
{
    B2->setValue(0);
    m_rows = 0;
    // One bar step stands for 50 rows: 1234 rows give a maximum of 24. Fewer than 50 give 0, which
    // QProgressBar shows as a busy bar.
    B2->setMaximum(RowCount / 50);
    B2->show();
    pump();
}

void TVerificareF::SubBarStep()
{
    ++m_rows;
    // The window is refreshed every 50 rows instead of on each one, which keeps long tables quick
    // and still lets a click through.
    if (m_rows % 50 == 0) {
        B2->setValue(std::min(B2->value() + 1, B2->maximum()));
        pump();
    }
}

void TVerificareF::SubBarHide()
{
    B2->hide();
    pump();
}

void TVerificareF::ResetYearFlags()
{
    // One string of five marks per household, at the same index as in Households. Mark k - 1
    // belongs to year slot k: "01000" means that only the second year was found.
    YearFlags = QStringList();
    YearFlags.reserve(Households.size());
    for (qsizetype i = 0; i < Households.size(); ++i)
        YearFlags << QStringLiteral("00000");
}

int TVerificareF::positionOf(const QString& idid) const
{
    // The key is the plain decimal text that step 5 stores; -1 means that the household was not
    // kept or never existed.
    return m_position.value(idid, -1);
}

int TVerificareF::yearSlot(const QVariant& anul) const
{
    // Slots 1 to 5 are the valid years. With FirstYear 2020, 2020 gives 1, 2024 gives 5 and 2025
    // gives 6, which callers treat as outside. A blank year is taken as 2000, here slot -19.
    return int(whole(anul, 2000) - FirstYear + 1);
}

QString TVerificareF::ChapterFile(const QString& Chapter) const
{
    // Names that begin with a digit get the "Cap" prefix: "3" is Cap3.dbf, while "Fisiere" is
    // Fisiere.dbf.
    const bool digit = !Chapter.isEmpty() && Chapter.at(0).isDigit();
    return m_log.DataDir + (digit ? QStringLiteral("/Cap") : QStringLiteral("/")) + Chapter + QStringLiteral(".dbf");
}

QString TVerificareF::ZeroStatement(const QString& Chapter) const
{
    const ChapterSpec* c = findChapter(Chapter);
    // An unknown chapter or one of listed rows has no columns to fill; the empty result tells
    // ZeroNullColumns to do nothing.
    if (!c || c->prefixes.isEmpty())
        return {};
    // A value another column of the record holds is kept: only blanks become 0.
    QStringList sets;
    // For "5C" this gives S1=COALESCE(S1,0) up to S5=COALESCE(S5,0), applied where S1 is blank. A
    // record whose S1 holds a value is not touched, even if S3 is blank.
    for (int i = 1; i <= c->count; ++i)
        for (const QString& p : c->prefixes) {
            const QString col = p + QString::number(i);
            sets << col + QStringLiteral("=COALESCE(") + col + QStringLiteral(",0)");
        }
    return QStringLiteral("UPDATE ") + sql::quotedTable(dbf::resolveTableFile(ChapterFile(Chapter))) +
           QStringLiteral("\nSET ") + sets.join(QStringLiteral(", ")) + QStringLiteral("\nWHERE ") +
           QLatin1String(c->test) + QStringLiteral(" IS NULL");
}

void TVerificareF::inTransaction(const std::function<void()>& work)
{
    // An exception from the work skips the commit. A plain return inside the work does not: it
    // leaves the lambda only, and what was changed until then is committed.
    dbf::Transaction tx(m_log.DataDir);
    work();
    tx.commit();
}

void TVerificareF::begin(int number, const QString& label, const QString& reportLine)
{
    // Step is set before any work, because an interrupted run writes it to the log. An empty label
    // leaves the previous one on show.
    Step = number;
    if (!label.isEmpty())
        Label1->setText(label);
    line(reportLine);
    if (StepBegun) StepBegun(number);
}

void TVerificareF::beginChapterStep(const QString& label)
{
    Label1->setText(label);
    line(QString::number(Step) + QStringLiteral(". ") + label);
    // Step moves on to the next number before the work starts, so the callback is given the saved
    // one.
    const int number = Step;
    ++Step;
    pump();
    if (StepBegun) StepBegun(number);
}

// Step 1: identification records without a volume go silently; volumes holding no household go.
void TVerificareF::step1()
{
    begin(1, QStringLiteral("Volume goale..."), QStringLiteral("1. Volume goale..."));
    inTransaction([this] {
        QSet<QString> used;
        {
            // Identification is read to its end first: the set of volumes in use must be complete
            // before any volume can be judged empty.
            auto id = dbf::Table::open(m_log.DataDir + QStringLiteral("/Identificare.dbf"), dbf::Table::Write);
            const int fVol = field(*id, "IDVOL"), fId = field(*id, "IDID");
            for (quint32 i = 0; i < id->recordCount(); ++i) {
                if (id->isDeleted(i)) continue;
                const QVariant vol = id->value(i, fVol);
                // Besides blanks this covers 0, negative numbers and text that is no number, which
                // converts to 0.
                if (vol.isNull() || vol.toDouble() < 1) {
                    id->setDeleted(i, true);
                    continue;
                }
                // A record without an IDID does not count as a household, so a volume that holds
                // only such records is treated as empty.
                if (!id->value(i, fId).isNull())
                    used.insert(text(vol));
            }
        }
        auto vol = dbf::Table::open(m_log.DataDir + QStringLiteral("/Volume.dbf"), dbf::Table::Write);
        const int fVol = field(*vol, "IDVOL");
        // The first row of each empty volume identifier.
        std::map<std::pair<bool, qint64>, quint32> empty;
        for (quint32 i = 0; i < vol->recordCount(); ++i) {
            if (vol->isDeleted(i)) continue;
            const QVariant v = vol->value(i, fVol);
            if (!used.contains(text(v)))
                empty.emplace(numberKey(v), i);
        }
        if (empty.empty()) {
            AppendToLastLine(QStringLiteral("Ok! Nu exista!"));
            // The transaction is still committed, and with it the identification records deleted
            // above.
            return;
        }
        AppendToLastLine(QString::number(empty.size()) + QStringLiteral(" linii. Reparam..."));
        for (const auto& [key, index] : empty)
            vol->setDeleted(index, true);
        line(QStringLiteral(" * Reparat *"));
    });
}

// Step 2: of several volume rows with one identifier the last stays.
void TVerificareF::step2()
{
    begin(2, QStringLiteral("Volume dublate..."), QStringLiteral("2. Volume dublate..."));
    inTransaction([this] {
        auto vol = dbf::Table::open(m_log.DataDir + QStringLiteral("/Volume.dbf"), dbf::Table::Write);
        const int fVol = field(*vol, "IDVOL");
        // Row numbers are collected in table order, so the last entry of a group is the row
        // nearest the end of the table.
        std::map<std::pair<bool, qint64>, std::vector<quint32>> groups;
        for (quint32 i = 0; i < vol->recordCount(); ++i)
            if (!vol->isDeleted(i))
                groups[numberKey(vol->value(i, fVol))].push_back(i);
        int count = 0;
        // Groups are counted, not rows: rows 3, 7 and 9 with one identifier add 1 to the count,
        // though two of them will be deleted.
        for (const auto& [key, rows] : groups)
            count += rows.size() > 1 ? 1 : 0;
        if (count == 0) {
            AppendToLastLine(QStringLiteral("Ok! Nu exista!"));
            return;
        }
        AppendToLastLine(QString::number(count) + QStringLiteral(" linii. Reparam..."));
        for (const auto& [key, rows] : groups) {
            if (rows.size() < 2) continue;
            // The bound k + 1 leaves out the last entry: of rows 3, 7 and 9 the first two are
            // deleted.
            for (std::size_t k = 0; k + 1 < rows.size(); ++k)
                vol->setDeleted(rows[k], true);
            pump();
        }
        line(QStringLiteral(" * Reparat *"));
    });
}

// Step 3: volumes sharing locality, register type and number; the later ones take the
// highest number + 1. Values are compared as values, so any locality name works.
void TVerificareF::step3()
{
    begin(3, QStringLiteral("Volume cu acelasi numar, tip, loc...."), QStringLiteral("3. Volume cu acelasi numar, tip, loc..."));
    inTransaction([this] {
        auto vol = dbf::Table::open(m_log.DataDir + QStringLiteral("/Volume.dbf"), dbf::Table::Write);
        const int fLoc = field(*vol, "LOCALIT"), fTip = field(*vol, "TIPRA"), fNr = field(*vol, "VOLUM");
        qint64 highest = 0;
        using Key = std::tuple<QString, std::pair<bool, qint64>, std::pair<bool, qint64>>;
        std::map<Key, std::vector<quint32>> groups;
        for (quint32 i = 0; i < vol->recordCount(); ++i) {
            if (vol->isDeleted(i)) continue;
            const QVariant nr = vol->value(i, fNr);
            // The highest number is taken over all volumes, whatever their locality or type, so a
            // number above it is free everywhere. Blanks count as 0.
            highest = std::max(highest, whole(nr, 0));
            groups[Key(text(vol->value(i, fLoc)), numberKey(vol->value(i, fTip)), numberKey(nr))].push_back(i);
        }
        int count = 0;
        for (const auto& [key, rows] : groups)
            count += rows.size() > 1 ? 1 : 0;
        if (count == 0) {
            AppendToLastLine(QStringLiteral("Ok! Nu exista!"));
        } else {
            AppendToLastLine(QString::number(count) + QStringLiteral(" cazuri. Reparam..."));
            for (const auto& [key, rows] : groups) {
                if (rows.size() < 2) continue;
                // Runs from the last row down to index 1, so the first row keeps its number. With
                // a highest number of 12 and rows 2, 5 and 8, row 8 gets 13 and row 5 gets 14.
                for (std::size_t k = rows.size() - 1; k >= 1; --k) {
                    const quint32 r = rows[k];
                    ++highest;
                    // The message reads the old number from the table, so it has to come before
                    // the update.
                    line(QStringLiteral(" * AM SCHIMBAT : Loc.") + text(vol->value(r, fLoc)) + QStringLiteral(", TIP ") +
                         text(vol->value(r, fTip)) + QStringLiteral(", VOLUM ") + text(vol->value(r, fNr)) +
                         QStringLiteral(" in Volum: ") + QString::number(highest) + QStringLiteral(" !! *"));
                    vol->update(r, {{fNr, highest}});
                    pump();
                }
                pump();
            }
            line(QStringLiteral(" * Reparat *"));
        }
    });
    Bar1->setValue(Bar1->value() + 1);
}

// Step 4: identification records whose volume does not exist.
void TVerificareF::step4()
{
    begin(4, QStringLiteral("Identificari fara volum...."), QStringLiteral("4. Identificari fara volum...."));
    // Counted outside the work so that the result is reported after the transaction has been
    // committed.
    int deleted = 0;
    inTransaction([this, &deleted] {
        // Both sides go through text(), so the two tables' identifiers are compared in the same
        // trimmed form.
        QSet<QString> volumes;
        {
            auto vol = dbf::Table::open(m_log.DataDir + QStringLiteral("/Volume.dbf"));
            const int fVol = field(*vol, "IDVOL");
            for (quint32 i = 0; i < vol->recordCount(); ++i)
                if (!vol->isDeleted(i))
                    volumes.insert(text(vol->value(i, fVol)));
        }
        auto id = dbf::Table::open(m_log.DataDir + QStringLiteral("/Identificare.dbf"), dbf::Table::Write);
        const int fVol = field(*id, "IDVOL");
        SubBarStart(int(id->recordCount()));
        for (quint32 i = 0; i < id->recordCount(); ++i) {
            if (id->isDeleted(i)) continue;
            if (!volumes.contains(text(id->value(i, fVol)))) {
                id->setDeleted(i, true);
                ++deleted;
            }
            SubBarStep();
        }
    });
    SubBarHide();
    if (deleted == 0)
        AppendToLastLine(QStringLiteral("Ok! Nu exista!"));
    else
        line(QStringLiteral(" * Am sters ") + QString::number(deleted) + QStringLiteral(" linii."));
    Bar1->setValue(Bar1->value() + 1);
    // The list of an earlier run must not survive here; step 5 fills it again from the records
    // that remain.
    Households.clear();
    YearFlags.clear();
    m_position.clear();
}

// Step 5: of several records with one IDID the first stays; an IDID that is not a whole
// number or is -1 goes. The households kept make the list the chapter steps look up.
void TVerificareF::step5()
{
    begin(5, QStringLiteral("IDID dublat sau null in Identificare...."), QStringLiteral("5. Identificari cu IDID dublat sau nul...."));
    int deleted = 0;
    QStringList kept;
    QHash<QString, int> position;
    inTransaction([&] {
        auto id = dbf::Table::open(m_log.DataDir + QStringLiteral("/Identificare.dbf"), dbf::Table::Write);
        const int fId = field(*id, "IDID");
        SubBarStart(int(id->recordCount()));
        for (quint32 i = 0; i < id->recordCount(); ++i) {
            if (id->isDeleted(i)) continue;
            const QVariant v = id->value(i, fId);
            bool ok = false;
            const qint64 n = whole(v, 0, &ok);
            // Writing the number back as text gives equal identifiers one form: "007" and 7 both
            // become "7" and count as duplicates.
            const QString t = ok ? QString::number(n) : QString();
            if (!ok || n == -1 || position.contains(t)) {
                id->setDeleted(i, true);
                ++deleted;
            } else {
                // The position is taken before the append, so it equals the index in the kept
                // list: the first household gets 0.
                position.insert(t, int(kept.size()));
                kept << t;
            }
            SubBarStep();
        }
    });
    // The list is taken over after the commit; if the step throws, it stays empty.
    Households = kept;
    m_position = position;
    SubBarHide();
    if (deleted == 0)
        AppendToLastLine(QStringLiteral("Ok! Nu exista!"));
    else
        line(QStringLiteral(" * Am sters ") + QString::number(deleted) + QStringLiteral(" linii."));
    Bar1->setValue(Bar1->value() + 1);
}

// Step 6: chapter 1 rows of unknown households or years; a second head row of a year.
void TVerificareF::step6()
{
    begin(6, QStringLiteral("Cap.1 faza 1/2..."), QStringLiteral("6. Verific Cap.1 faza 1..."));
    ResetYearFlags();
    // The marks are set in a copy, which replaces YearFlags once the transaction has been
    // committed.
    QStringList flags = YearFlags;
    int deleted = 0;
    inTransaction([&] {
        auto t = dbf::Table::open(m_log.DataDir + QStringLiteral("/Cap1.dbf"), dbf::Table::Write);
        const int fId = field(*t, "IDID"), fYear = field(*t, "ANUL"), fRand = field(*t, "RAND");
        SubBarStart(int(t->recordCount()));
        for (quint32 r = 0; r < t->recordCount(); ++r) {
            if (t->isDeleted(r)) continue;
            bool drop = false;
            const int i = positionOf(text(t->value(r, fId)));
            if (i < 0) {
                drop = true;
            } else {
                const int y = yearSlot(t->value(r, fYear));
                // The range must be checked before the marks are read or written at y - 1, since a
                // string holds only five of them.
                if (y < 1 || y > 5)
                    drop = true;
                else if (whole(t->value(r, fRand), 0) == 1) {
                    // Only rows with RAND 1 are marked and tested for duplicates; the first in
                    // table order stays. Other rows of a valid household and year are left alone.
                    if (flags[i].at(y - 1) == QLatin1Char('1'))
                        drop = true;
                    else
                        flags[i][y - 1] = QLatin1Char('1');
                }
            }
            if (drop) {
                t->setDeleted(r, true);
                ++deleted;
            }
            SubBarStep();
        }
    });
    YearFlags = flags;
    if (deleted == 0)
        AppendToLastLine(QStringLiteral("Toate bune!"));
    else
        line(QStringLiteral(" >>>>   Am sters ") + QString::number(deleted) + QStringLiteral(" linii."));
    SubBarHide();
    Bar1->setValue(Bar1->value() + 1);
}

// Step 7: the head row a new household gets, for each year that has none.
void TVerificareF::step7()
{
    // The empty label keeps the one of step 6, since both steps are phases of the same check.
    begin(7, QString(), QStringLiteral("7. Verific Cap.1 faza 2..."));
    const QStringList y = years();
    int added = 0;
    inTransaction([&] {
        auto t = dbf::Table::open(m_log.DataDir + QStringLiteral("/Cap1.dbf"), dbf::Table::Write);
        const int n = int(t->fields().size());
        const int fId = field(*t, "IDID"), fYear = field(*t, "ANUL"), fRand = field(*t, "RAND"),
                  fDec = field(*t, "DECEDAT"), fSex = field(*t, "CODSEX"), fCod = field(*t, "COD"),
                  fDen = field(*t, "DENUM");
        SubBarStart(int(Households.size()));
        for (qsizetype i = 0; i < Households.size(); ++i) {
            SubBarStep();
            if (YearFlags[i] == QLatin1String("11111")) continue;
            for (int k = 1; k <= 5; ++k) {
                // A household marked "10111" gets one new row, for the second year.
                if (YearFlags[i].at(k - 1) != QLatin1Char('0')) continue;
                // Fields not set below stay as empty variants. RAND 1 is the value step 6 looks
                // for, so the next run finds this row as the year's head row.
                std::vector<QVariant> rec(n);
                rec[fId] = Households[i].toLongLong();
                rec[fYear] = y.value(k - 1).toLongLong();
                rec[fRand] = 1;
                rec[fDec] = QStringLiteral("NU");
                rec[fSex] = QStringLiteral("1");
                rec[fCod] = QStringLiteral("1");
                rec[fDen] = QStringLiteral("cap de gospodarie");
                t->append(rec);
                ++added;
                pump();
            }
        }
    });
    if (added == 0)
        AppendToLastLine(QStringLiteral("Toate bune!"));
    else
        line(QStringLiteral(" >>>>   Am adaugat ") + QString::number(added) + QStringLiteral(" linii."));
    SubBarHide();
    Bar1->setValue(Bar1->value() + 1);
}

// With DuplicateCheck on, YearFlags afterwards holds the years each household has, as
// AddMissingYearRows expects. With it off the marks all stay "0", so that method must not follow:
// it would add a row for every year.
void TVerificareF::RemoveSurplusRows(const QString& Chapter, bool DuplicateCheck)
{
    beginChapterStep(QStringLiteral("Cap.") + Chapter + QStringLiteral(" linii in plus..."));
    ResetYearFlags();
    QStringList flags = YearFlags;
    int deleted = 0;
    inTransaction([&] {
        auto t = dbf::Table::open(ChapterFile(Chapter), dbf::Table::Write);
        pump();
        // The year column is looked up without field(), because it may be absent: rows are then
        // tested only for a known household.
        const int fId = field(*t, "IDID"), fYear = t->fieldIndex(QStringLiteral("ANUL"));
        SubBarStart(int(t->recordCount()));
        for (quint32 r = 0; r < t->recordCount(); ++r) {
            if (t->isDeleted(r)) continue;
            bool drop = false;
            const int i = positionOf(text(t->value(r, fId)));
            if (i < 0) {
                drop = true;
            } else if (fYear >= 0) {
                const int y = yearSlot(t->value(r, fYear));
                if (y < 1 || y > 5)
                    drop = true;
                else if (DuplicateCheck) {
                    // Of several rows for one household and year, the first in table order stays
                    // and the later ones go.
                    if (flags[i].at(y - 1) == QLatin1Char('1'))
                        drop = true;
                    else
                        flags[i][y - 1] = QLatin1Char('1');
                }
            }
            if (drop) {
                t->setDeleted(r, true);
                ++deleted;
            }
            SubBarStep();
        }
    });
    YearFlags = flags;
    if (deleted > 0)
        line(QStringLiteral(" >>>>   Am sters ") + QString::number(deleted) + QStringLiteral(" linii."));
    else
        AppendToLastLine(QStringLiteral("Toate bune!"));
    SubBarHide();
    Bar1->setValue(Bar1->value() + 1);
    pump();
}

// Relies on the marks RemoveSurplusRows has just left for the same chapter; with those of another
// chapter it would add rows that exist or miss ones that do not.
void TVerificareF::AddMissingYearRows(const QString& Chapter)
{
    int added = 0;
    beginChapterStep(QStringLiteral("Cap.") + Chapter + QStringLiteral(" - linii lipsa..."));
    const QStringList y = years();
    // The rows added and their zeroing are one change: no record stays half made.
    inTransaction([&] {
        {
            // The inner block ends the life of the table object before the UPDATE at the end works
            // on the same file.
            auto t = dbf::Table::open(ChapterFile(Chapter), dbf::Table::Write);
            const int n = int(t->fields().size());
            const int fId = field(*t, "IDID"), fYear = field(*t, "ANUL");
            SubBarStart(int(Households.size()));
            for (qsizetype i = 0; i < Households.size(); ++i) {
                SubBarStep();
                if (YearFlags[i] == QLatin1String("11111")) continue;
                for (int k = 1; k <= 5; ++k) {
                    if (YearFlags[i].at(k - 1) != QLatin1Char('0')) continue;
                    // Only household and year are filled in. The test column stays blank, and that
                    // is what makes the zeroing statement pick up the new rows.
                    std::vector<QVariant> rec(n);
                    rec[fId] = Households[i].toLongLong();
                    rec[fYear] = y.value(k - 1).toLongLong();
                    t->append(rec);
                    ++added;
                    pump();
                }
            }
        }
        if (added > 0)
            line(QStringLiteral(" >>>>   Am adaugat ") + QString::number(added) + QStringLiteral(" linii."));
        else
            AppendToLastLine(QStringLiteral("Toate bune!"));
        SubBarHide();
        Bar1->setValue(Bar1->value() + 1);
        pump();
        // Called even when no row was added, so older rows with a blank test column get their
        // zeros as well.
        ZeroNullColumns(Chapter);
    });
}

void TVerificareF::ZeroNullColumns(const QString& Chapter)
{
    const QString statement = ZeroStatement(Chapter);
    if (statement.isEmpty()) return;
    sql::Database::instance().exec(statement);
    pump();
}

void TVerificareF::RemoveDuplicateScans(const QString& Path)
{
    int count = 0;
    inTransaction([&] {
        auto t = dbf::Table::open(Path, dbf::Table::Write);
        const int fId = field(*t, "IDID"), fYear = field(*t, "ANUL"), fRand = field(*t, "RAND");
        using Key = std::tuple<std::pair<bool, qint64>, std::pair<bool, qint64>, std::pair<bool, qint64>>;
        // A scan is identified by household, year and row number together; the same row number in
        // another year is no duplicate.
        std::map<Key, std::vector<quint32>> groups;
        for (quint32 r = 0; r < t->recordCount(); ++r)
            if (!t->isDeleted(r))
                groups[Key(numberKey(t->value(r, fId)), numberKey(t->value(r, fYear)), numberKey(t->value(r, fRand)))]
                    .push_back(r);
        for (const auto& [key, rows] : groups) {
            if (rows.size() < 2) continue;
            // Groups are read in order until one whose year is blank or 0.
            const auto& year = std::get<1>(key);
            if (!year.first || year.second == 0) break;
            // The last row of a group stays, unlike in the chapter checks, where the first one
            // does.
            for (std::size_t k = 0; k + 1 < rows.size(); ++k) {
                t->setDeleted(rows[k], true);
                ++count;
            }
        }
    });
    // Starts a new report line in both cases, because the line of the surplus-row step before it
    // already carries its own result.
    if (count > 0)
        line(QStringLiteral("Scanari dublate Cap.2b: ") + QString::number(count) + QStringLiteral(" - rezolvate."));
    else
        line(QStringLiteral("Scanari dublate Cap.2b: - nu exista."));
}

void TVerificareF::Timer1Timer()
{
    Timer1->stop();
    // Steps 1 and 2 do not move the bar; steps 3 to 7 move it by 5. The 17 chapters with value
    // columns take two steps each and the 9 listed ones take one, which makes 34 + 9 = 43, and 48
    // in all. A chapter added to the list changes this sum.
    Bar1->setMaximum(48);
    pump();
    // Must be set before step 6, because yearSlot counts from it. If the first entry is not a
    // whole number, the session's first year is used.
    FirstYear = int(whole(years().value(0), MainSession::FirstYear));
    Complete = false;
    QString failure;
    try {
        // The steps sit in a lambda that is called at once, so a return on a stop request leaves
        // only them and ending() still runs.
        [&] {
            step1();
            step2();
            step3();
            // The first point where a stop is honoured: the three volume steps run through
            // together.
            if (stopRequested()) return;
            for (auto step : {&TVerificareF::step4, &TVerificareF::step5, &TVerificareF::step6, &TVerificareF::step7}) {
                (this->*step)();
                if (stopRequested()) return;
            }
            // The chapter steps count on from here by themselves, 43 of them, so they carry the
            // numbers 8 to 50.
            Step = 8;
            const auto& list = chapters();
            for (std::size_t c = 0; c < list.size(); ++c) {
                const ChapterSpec& ch = list[c];
                const QString name = QLatin1String(ch.name);
                const bool last = c + 1 == list.size();
                if (!ch.prefixes.isEmpty()) {
                    RemoveSurplusRows(name, true);
                    if (stopRequested()) return;
                    // Uses the marks of the call above, so no other step may come between the two.
                    AddMissingYearRows(name);
                } else {
                    RemoveSurplusRows(name, false);
                    if (name == QLatin1String("Fisiere"))
                        RemoveDuplicateScans(ChapterFile(name));
                }
                // After the last chapter a stop request no longer matters, since all the work is
                // done and the run counts as complete.
                if (!last && stopRequested()) return;
            }
            Complete = true;
        }();
    } catch (const dbf::Error& e) {
        // After an error Complete is still false, so ending() treats the run as interrupted and
        // shows this text in addition.
        failure = e.message();
    } catch (const sql::SqlError& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    ending(failure);
}

void TVerificareF::ending(const QString& failure)
{
    // The household data serves one run only and is released however the run ended.
    Households.clear();
    YearFlags.clear();
    m_position.clear();
    SubBarHide();
    // From here a click on the button closes the window instead of asking for a stop.
    m_closes = true;
    const QString title = QStringLiteral("Verificare integritate");
    try {
        if (Complete) {
            // The date of the last check is written after a complete run only; an interrupted one
            // leaves the earlier date in place.
            m_log.WriteSettingNumber(QStringLiteral("CONST"), QStringLiteral("LASTCHECK"), double(Today(m_log)));
            line(QStringLiteral(" *** VERIFICARE INCHEIATA ***"));
            Label1->setText(QStringLiteral("Terminat."));
            // A stop asked for during the last chapter left the button disabled. The window stays
            // open so that the report can be read, and needs the button to close.
            CloseBut->setEnabled(true);
            m_log.AddLog(QStringLiteral("Scanare completa."));
            return;
        }
        m_log.AddLog(QStringLiteral("Scanare intrerupta la pasul ") + QString::number(Step) + QStringLiteral("."));
    } catch (const std::exception& e) {
        // The run's own record could not be written: say so rather than stay silent.
        reject();
        TErori::Instance().Mesaj(title, QStringLiteral("\r") + QString::fromUtf8(e.what()), TErori::mtError,
                                 TErori::mbOK);
        return;
    }
    // The window is closed before the messages appear. A stop by the operator and an error both
    // get the first message; the error's own text follows as a second one.
    reject();
    TErori::Instance().Mesaj(title,
                             QStringLiteral("\rVerificarea a fost intrerupta fortat.\rPuteti porni din nou verificarea "
                                            "cand aveti 15 min. pauza."),
                             TErori::mtWarning, TErori::mbOK);
    if (!failure.isEmpty())
        TErori::Instance().Mesaj(title, QStringLiteral("\r") + failure, TErori::mtError, TErori::mbOK);
}

TVerificareF* VerificationWindow(MainSession& main)
{
    // The name searched for is the one the constructor sets. The window is a child of the owner,
    // which deletes it, so later calls find and reuse it instead of building another.
    auto* w = main.Owner().findChild<TVerificareF*>(QStringLiteral("VerificareF"), Qt::FindDirectChildrenOnly);
    if (!w) {
        w = new TVerificareF(main.log(), main.OwnerAs<QWidget>());
        // The session is captured by reference, so it has to outlive the window's use of
        // YearSource.
        w->YearSource = [&main] { return main.Years(); };
    }
    return w;
}

void ConnectVerification()
{
    MainSession::OpenVerification = [](MainSession& main) { VerificationWindow(main)->Execute(); };
}
