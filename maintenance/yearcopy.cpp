/*
 * Copies register data from one year to another, overwriting what the target year held for the
 * chosen households, and sets one building zone for a whole locality. The dialogs gather choices,
 * and static methods taking a data folder do the SQL work, so these can run without a window.
 * ConnectYearCopy hands the commands to MainSession as callbacks. The year copy takes two calls:
 * OpenYearCopy shows the dialog and returns the two years, then RunYearCopy finds the same dialog
 * again and copies from the choices its controls still hold. Multi-statement changes run in a
 * dbf::Transaction that commits as its last step.
 */
#include "maintenance/yearcopy.h"
#include "platform/ui/distinctlists.h"

#include "core/actionlog.h"
#include "core/mainsession.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/progresswindow.h"
#include "core/routines.h"
#include "core/tablecreation.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Empty unless someone sets it, and calling an empty std::function throws, which is why
// CopyChapters tests it before each call.
std::function<void(const QString&)> TMutaAnF::BeforeCopyChapter;

namespace {

// First entry of the filter lists. Choice recognises it by its index 0 and not by this text, so it
// has to stay first.
const QString kAll = QStringLiteral("* toate *");

QString table(const QString& dataDir, const QString& file)
{
    return sql::quotedTable(dataDir + QLatin1Char('/') + file + QStringLiteral(".dbf"));
}

// A chapter's table file: "Cap" + code, except Fisiere.
QString chapterFile(const QString& code)
{
    return code.front().isDigit() ? QStringLiteral("Cap") + code : code;
}

// One check box of the dialog and the tables it copies. The number serves as the index into
// CheckBox, as the suffix of the control's object name and as the value stored in
// YearCopyChoice::Boxes, so it must stay below 20, the size of that array.
struct Box {
    int number;
    const char* caption;
    QStringList codes;  // empty for chapter 11, copied column to column
};

// The order here is both the order of copying and the order of the boxes on screen. A box may
// stand for several tables: number 3 copies Cap2B and then Fisiere.
const std::vector<Box>& boxes()
{
    static const std::vector<Box> list = {
        {1, "Cap.1 - Compnenta gospodariei", {"1"}},
        {2, "Cap.2a) - Terenuri in proprietate", {"2A"}},
        {3, "Cap.2b) - Identificarea pe parcele", {"2B", "Fisiere"}},
        {5, "Cap.3 - Modul de utilizare a supraf.", {"3"}},
        {6, "Cap.4a) - Suprafata arabila", {"4A", "4A1"}},
        {7, "Cap.4b) - Suprafata cultivata in sere", {"4B1", "4B2"}},
        {8, "Cap.4c) - Supraf.cu legume in gradini familiale", {"4C"}},
        {9, "Cap.5a) - Numarul pomilor razleti din localitate", {"5A"}},
        {10, "Cap.5b) - Suprafata plantatiilor pomicole", {"5B"}},
        {11, "Cap.5c) - Alte plantatii pomicole", {"5C"}},
        {12, "Cap.5d) - Vii, pepiniere viticole si hameisti", {"5D"}},
        {13, "Cap.6 - Suprafete irigate in camp", {"6"}},
        {14, "Cap.7 - Animale domestice la inceputul sem.", {"7"}},
        {15, "Cap.8 - Evolutia ef.de animale la incep.sem.", {"8"}},
        {16, "Cap.9 - Utilaje, instalatii pentru agricultura", {"9"}},
        {17, "Cap.10a) - Aplicarea ingrasamintelor", {"10A"}},
        {18, "Cap.10b) - Utilizarea ingrasamintelor chimice", {"10B"}},
        {19, "Cap.11 - Constructii existente la inceput de an", {}},
    };
    return list;
}

// Chapter 7 carried into a new year: the first semester starts from the second's figures.
QString cap7Carry()
{
    // All right-hand sides of an UPDATE see the record as it was before the statement, and SEMII
    // is left alone. A record with SEMI5=3 and SEMII5=7 ends with 7 in both.
    QStringList set;
    for (int k = 1; k <= 121; ++k)
        set << QStringLiteral("SEMI%1=SEMII%1").arg(k);
    return QStringLiteral("SET ") + set.join(QStringLiteral(", "));
}

// Chapter 8 carried: each group starts from its end-of-year stock; movements start at 0.
QString cap8Carry()
{
    // First and last row of each group. The groups follow on without a gap from 1 to 85; a row
    // left out would carry its old figures into the new year unchanged.
    static const int groups[][2] = {{1, 9},   {10, 17}, {18, 26}, {27, 35}, {36, 44},
                                    {45, 53}, {54, 62}, {63, 71}, {72, 79}, {80, 85}};
    QStringList set;
    for (const auto& g : groups) {
        // For the group 1-9 this gives SEMI1=SEMII9, SEMII1=SEMII9, SEMI9=SEMII9, while SEMII9
        // keeps its value. The loop below then clears rows 2 to 8 in both semesters. The closing
        // stock thus stands in the first and last row of both semesters with no movement between
        // them.
        set << QStringLiteral("SEMI%1=SEMII%2, SEMII%1=SEMII%2, SEMI%2=SEMII%2").arg(g[0]).arg(g[1]);
        for (int k = g[0] + 1; k < g[1]; ++k)
            set << QStringLiteral("SEMI%1=0, SEMII%1=0").arg(k);
    }
    return QStringLiteral("SET ") + set.join(QStringLiteral(", "));
}

void message(const QString& title, const QString& text, quint8 kind)
{
    TErori::Instance().Mesaj(title, text, kind, TErori::mbOK);
}

// Runs a data-folder change under the progress window. A failure stops the window and is shown
// under title (a writer holding the folder as "Cineva utilizeaza"); false then.
template <typename F>
bool reported(const QString& title, const QString& description, int steps, F&& change)
{
    TContor& contor = TContor::Instance();
    QString text;
    try {
        // Declared inside the try, so on an exception the scope is destroyed before a handler
        // builds the text and before Stop and the message box follow.
        TContorScope scope(&contor, description, steps);
        change();
        return true;
    } catch (const dbf::Error& e) {
        text = e.kind() == dbf::Error::Locked ? QStringLiteral("Cineva utilizeaza baza de date!\rIncercati mai tarziu!")
                                              : QStringLiteral("\r") + e.message();
    } catch (const sql::SqlError& e) {
        text = QStringLiteral("\r") + e.message();
    }
    contor.Stop();
    // Only the two exception types above end up here. Any other exception passes through to the
    // caller without a message.
    message(title, text, TErori::mtError);
    return false;
}

} // namespace

// First lists the chosen households in a temporary table, then handles the checked boxes one by
// one against that list. In each chapter table the target year's records of those households are
// deleted before the source year's are inserted, so a household with no source records ends with
// none in the target year. Chapter 11 has no such records per year here: its years are numbered
// columns of one record.
void TMutaAnF::CopyChapters(const QString& dataDir, const YearCopyChoice& c)
{
    auto& db = sql::Database::instance();
    TContor& contor = TContor::Instance();
    // Every change below or none: the writers' lock is held from here to the commit.
    dbf::Transaction tr(dataDir);
    // Clears a table of this name left on the connection, on which the CREATE below would fail.
    db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.TIDID"));
    QString ids = QStringLiteral("CREATE TEMP TABLE TIDID AS SELECT I.IDID AS IDID FROM ") +
                  table(dataDir, QStringLiteral("Identificare")) + QStringLiteral(" I, ") +
                  table(dataDir, QStringLiteral("Volume")) + QStringLiteral(" V WHERE I.IDVOL=V.IDVOL");
    // Values are bound in the order in which their question marks are added to the text, so each
    // condition and its parameter must be appended together.
    QVariantList params;
    // An empty value means no restriction and adds nothing. With all four filters empty the list
    // holds every household whose volume exists in Volume, cancelled ones included, since ANULAT
    // is not looked at.
    const auto filter = [&](const QString& value, const char* column) {
        if (value.isEmpty())
            return;
        ids += QStringLiteral(" AND ") + QLatin1String(column) + QStringLiteral("=?");
        params << value;
    };
    // Types, volumes and positions are numbers: compared as numbers.
    if (!c.TipRA.isEmpty()) { ids += QStringLiteral(" AND V.TIPRA=?"); params << c.TipRA.toLongLong(); }
    filter(c.Localit, "V.LOCALIT");
    if (!c.Volum.isEmpty()) { ids += QStringLiteral(" AND V.VOLUM=?"); params << c.Volum.toLongLong(); }
    if (!c.Poz.isEmpty()) { ids += QStringLiteral(" AND I.POZ=?"); params << c.Poz.toLongLong(); }
    db.exec(ids, params);

    // Starts with AND, so it can only follow an existing WHERE condition. It reads temp.TIDID,
    // which therefore has to live until the last chapter is done.
    const QString chosen = QStringLiteral(" AND IDID IN (SELECT IDID FROM temp.TIDID)");
    const int source = c.Source.toInt(), target = c.Target.toInt();
    for (const Box& box : boxes()) {
        if (c.Boxes.contains(box.number)) {
            for (const QString& code : box.codes) {
                contor.Descr->setText(QStringLiteral("Copii Cap.") + code + QStringLiteral("..."));
                if (BeforeCopyChapter)
                    BeforeCopyChapter(code);
                const QString t = table(dataDir, chapterFile(code));
                // Chapters 7 and 8 need their columns changed on the way, so they take the longer
                // path through TCOPY. So does a copy of a year onto itself: here the DELETE would
                // remove the very records the INSERT is to read.
                if (code != QLatin1String("7") && code != QLatin1String("8") && source != target) {
                    // Copied as the file holds the records, only the year written anew: no
                    // field decoded and encoded again. The source year is not the one deleted.
                    db.exec(QStringLiteral("DELETE FROM ") + t + QStringLiteral(" WHERE ANUL=?") + chosen, {target});
                    // The arg call applies to this literal alone, before the table name is joined
                    // on, so a percent sign in the folder's path is not taken for a placeholder.
                    db.exec(QStringLiteral("INSERT INTO ") + t + QStringLiteral("(%1, ANUL) SELECT %1, ? FROM ").arg(QLatin1String(sql::kRecordColumn)) +
                                t + QStringLiteral(" WHERE ANUL=?") + chosen,
                            {target, source});
                    continue;
                }
                // The source records are set aside with all their columns, then given the new year
                // and the carried figures. Only after that are the target's records deleted, so
                // source and target may be the same year.
                db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.TCOPY"));
                db.exec(QStringLiteral("CREATE TEMP TABLE TCOPY AS SELECT * FROM ") + t +
                            QStringLiteral(" WHERE ANUL=?") + chosen,
                        {source});
                db.exec(QStringLiteral("UPDATE temp.TCOPY SET ANUL=?"), {target});
                if (code == QLatin1String("7"))
                    db.exec(QStringLiteral("UPDATE temp.TCOPY ") + cap7Carry());
                else if (code == QLatin1String("8"))
                    db.exec(QStringLiteral("UPDATE temp.TCOPY ") + cap8Carry());
                db.exec(QStringLiteral("DELETE FROM ") + t + QStringLiteral(" WHERE ANUL=?") + chosen, {target});
                // Relies on TCOPY having the table's columns in the table's own order, which the
                // SELECT * that made it provides.
                db.exec(QStringLiteral("INSERT INTO ") + t + QStringLiteral(" SELECT * FROM temp.TCOPY"));
                db.exec(QStringLiteral("DROP TABLE temp.TCOPY"));
            }
            if (box.codes.isEmpty()) {
                contor.Descr->setText(QStringLiteral("Copii Cap.11..."));
                if (BeforeCopyChapter)
                    BeforeCopyChapter(QStringLiteral("11"));
                // Slots are 1-5; checked here since they are put into the column names.
                if (c.SourceSlot < 1 || c.SourceSlot > 5 || c.TargetSlot < 1 || c.TargetSlot > 5)
                    throw sql::SqlError(QStringLiteral("An necunoscut"));
                // Copying slot 1 to slot 2 gives SUPRAF2=SUPRAF1, ANULT2=ANULT1 and TIP2=TIP1 in
                // the chosen households' records. The WHERE 1=1 is there because the household
                // condition begins with AND.
                db.exec(QStringLiteral("UPDATE ") + table(dataDir, QStringLiteral("Cap11")) +
                        QStringLiteral(" SET SUPRAF%1=SUPRAF%2, ANULT%1=ANULT%2, TIP%1=TIP%2 WHERE 1=1")
                            .arg(c.TargetSlot)
                            .arg(c.SourceSlot) +
                        chosen);
            }
        }
        // Outside the test for a checked box, so skipped chapters move the progress on as well.
        contor.Step();
    }
    db.exec(QStringLiteral("DROP TABLE temp.TIDID"));
    tr.commit();
}

// Works on all households of the year, in a single statement. With TOT4=10 and TOT6=4, TOT5
// becomes 6; with TOT4=3 and TOT6=4 the record is left as it was. Only the totals are compared,
// and an empty (NULL) total fails the comparison, so that record is skipped too. Errors go to the
// caller as exceptions.
void TMutaAnF::CopyVineToBearing(const QString& dataDir, const QString& year)
{
    sql::Database::instance().exec(
        QStringLiteral("UPDATE ") + table(dataDir, QStringLiteral("Cap2a")) +
            QStringLiteral(" SET TOT5=TOT4-TOT6, LOC5=LOC4-LOC6, ALTE5=ALTE4-ALTE6, INTRA5=INTRA4-INTRA6, "
                           "EXTRA5=EXTRA4-EXTRA6 WHERE ANUL=? AND TOT4>=TOT6"),
        {year.toInt()});
}

// Unlike the vine copy this has no condition besides the year, so row 12 is overwritten in all of
// that year's records, whatever it held.
void TMutaAnF::CopyForestRows(const QString& dataDir, const QString& year)
{
    sql::Database::instance().exec(
        QStringLiteral("UPDATE ") + table(dataDir, QStringLiteral("Cap2a")) +
            QStringLiteral(" SET TOT12=TOT11, LOC12=LOC11, ALTE12=ALTE11, INTRA12=INTRA11, EXTRA12=EXTRA11 "
                           "WHERE ANUL=?"),
        {year.toInt()});
}

// The reverse direction of cap7Carry, within one year and for all households: what stood in the
// second semester is lost. With SEMI5=3 and SEMII5=7 both end as 3.
void TZonareF::CopyCap7SemIToSemII(const QString& dataDir, const QString& year)
{
    QStringList set;
    for (int k = 1; k <= 121; ++k)
        set << QStringLiteral("SEMII%1=SEMI%1").arg(k);
    sql::Database::instance().exec(QStringLiteral("UPDATE ") + table(dataDir, QStringLiteral("Cap7")) +
                                       QStringLiteral(" SET ") + set.join(QStringLiteral(", ")) +
                                       QStringLiteral(" WHERE ANUL=?"),
                                   {year.toInt()});
}

// ---------------------------------------------------------------- the dialog

TMutaAnF::TMutaAnF(TForm1Routines& routines, TForm1Log& log, QWidget* parent)
    : QDialog(parent), m_routines(routines), m_log(log)
{
    setObjectName(QStringLiteral("MutaAnF"));
    setWindowTitle(QStringLiteral("Muta datele de pe un An pe altul"));
    auto combo = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    DinAnul = combo("DinAnul");
    InAnul = combo("InAnul");
    TipRA = combo("TipRA");
    Localit = combo("Localit");
    Volum = combo("Volum");
    Poz = combo("Poz");
    // Filled here once and not touched by FillLists, so the chosen type, like the check boxes,
    // survives from one opening of the dialog to the next.
    TipRA->addItems({kAll, QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});

    auto* years = new QHBoxLayout;
    years->addWidget(new QLabel(QStringLiteral("Copie datele din anul"), this));
    years->addWidget(DinAnul);
    years->addWidget(new QLabel(QStringLiteral("in anul"), this));
    years->addWidget(InAnul);

    auto* filters = new QGroupBox(QStringLiteral("Alegeti ce pozitii sa copiem"), this);
    auto* fl = new QGridLayout(filters);
    int col = 0;
    for (auto [label, c] : {std::pair{"TIP", TipRA}, {"Localitatea", Localit}, {"Volumul", Volum}, {"Pozitia", Poz}}) {
        fl->addWidget(new QLabel(QLatin1String(label), filters), 0, col);
        fl->addWidget(c, 1, col++);
    }

    auto* chapters = new QGroupBox(QStringLiteral("Alegeti ce capitole sa copiem"), this);
    auto* cl = new QGridLayout(chapters);
    int i = 0;
    for (const Box& box : boxes()) {
        auto* b = new QCheckBox(QString::fromUtf8(box.caption), chapters);
        b->setObjectName(QStringLiteral("CheckBox%1").arg(box.number));
        b->setChecked(true);
        CheckBox[box.number] = b;
        // Nine boxes to a column: the tenth entry, number 11, has i = 9 and goes to row 0 of the
        // second column. The position comes from i and not from the box number, which skips 4.
        cl->addWidget(b, i % 9, i / 9);
        ++i;
    }

    MemoBut = new QPushButton(QStringLiteral("&Copie"), this);
    MemoBut->setObjectName(QStringLiteral("MemoBut"));
    CloseBut = new QPushButton(QStringLiteral("&Renunt"), this);
    CloseBut->setObjectName(QStringLiteral("CloseBut"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(MemoBut);
    buttons->addWidget(CloseBut);

    auto* all = new QVBoxLayout(this);
    all->addLayout(years);
    all->addWidget(filters);
    all->addWidget(chapters);
    all->addLayout(buttons);
    connect(MemoBut, &QPushButton::clicked, this, &TMutaAnF::MemoButClick);
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
}

// Both year lists get the same entries in the same order, because Choice turns a list position
// into a chapter 11 slot. Both start on the first year, a pair MemoButClick refuses, so at least
// one of them has to be changed before a copy can start.
void TMutaAnF::FillLists(const QStringList& years)
{
    const QString data = m_routines.DataDir;
    for (QComboBox* c : {DinAnul, InAnul}) {
        c->clear();
        c->addItems(years);
        c->setCurrentIndex(0);
    }
    for (auto [c, file, field] : {std::tuple{Localit, "Volume", "LOCALIT"}, {Volum, "Volume", "VOLUM"}}) {
        c->clear();
        c->addItem(kAll);
        ui::FillDistinct(c, data + QLatin1Char('/') + QLatin1String(file) + QStringLiteral(".dbf"),
                                     QLatin1String(field));
        c->setCurrentIndex(0);
    }
    Poz->clear();
    Poz->addItem(kAll);
    // Positions of cancelled households are not offered. This limits the list only, not what
    // CopyChapters copies when no position is chosen.
    ui::FillDistinct(Poz, data + QStringLiteral("/Identificare.dbf"), QStringLiteral("POZ"),
                                 QStringLiteral("ANULAT<>?"), {QStringLiteral("DA")});
    Poz->setCurrentIndex(0);
}

bool TMutaAnF::Execute(const QStringList& years)
{
    Accepted = false;
    FillLists(years);
    DinAnul->setFocus();
    exec();
    return Accepted;
}

void TMutaAnF::MemoButClick()
{
    const QString s = DinAnul->currentText(), t = InAnul->currentText();
    if (s == t) {
        m_routines.ShowError(QStringLiteral("Combinatia asta de ani este incorecta!"), InAnul);
        return;
    }
    // The question is asked only when copying backwards, as from 2021 to 2020; from 2020 to 2021
    // the left side is false and the dialog closes at once. Any answer but yes keeps it open.
    if (s.toInt() > t.toInt() &&
        TErori::Instance().Mesaj(QStringLiteral("Copiere date"),
                                 QStringLiteral("Sigur copiem datele din anul ") + s + QStringLiteral(" in anul ") +
                                     t + QStringLiteral("?"),
                                 TErori::mtWarning, TErori::mbYesNo) != TErori::mrYes)
        return;
    Accepted = true;
    accept();
}

YearCopyChoice TMutaAnF::Choice() const
{
    YearCopyChoice c;
    c.Source = DinAnul->currentText();
    c.Target = InAnul->currentText();
    // Slots count from 1, list positions from 0: the third year in the list is slot 3. An empty
    // list has position -1 and gives slot 0, which CopyChapters rejects for chapter 11.
    c.SourceSlot = DinAnul->currentIndex() + 1;
    c.TargetSlot = InAnul->currentIndex() + 1;
    // Index 0 is the entry for all values and -1 means nothing selected; both become the empty
    // string that CopyChapters reads as no filter.
    const auto value = [](QComboBox* b) { return b->currentIndex() <= 0 ? QString() : b->currentText(); };
    c.TipRA = value(TipRA);
    c.Localit = value(Localit);
    c.Volum = value(Volum);
    c.Poz = value(Poz);
    // Goes through the box list and not through the array, whose entries 0 and 4 are null.
    for (const Box& box : boxes())
        if (CheckBox[box.number]->isChecked())
            c.Boxes << box.number;
    return c;
}

void TMutaAnF::CopyYear()
{
    // Read once, so the copy, the log line and the closing message all name the same years.
    const YearCopyChoice c = Choice();
    const QString title = QStringLiteral("Copiere An");
    const bool done = reported(title, QStringLiteral("Copii datele in ") + c.Target, 17, [&] {
        TContor::LetRun();
        CopyChapters(m_routines.DataDir, c);
    });
    if (!done)
        return;
    // The copy replaced a year of every chapter table, which drops those tables' indexes: they
    // are built again behind, as at the start, before the operator opens a household.
    PrepareRegisterIndexes(m_routines.DataDir);
    m_log.WriteSettingNumber(QStringLiteral("CONST"), QStringLiteral("LASTPACK"), 0);
    m_log.AddLog(QStringLiteral("Copiere date din anul ") + c.Source + QStringLiteral(" in anul ") + c.Target);
    message(QStringLiteral("Copiere Date din ") + c.Source + QStringLiteral(" pe ") + c.Target,
            QStringLiteral("\rDatele au fost copiate cu succes!"), TErori::mtInformation);
}

// ---------------------------------------------------------------- building zones

TZonareF::TZonareF(TForm1Routines& routines, TForm1Log& log, QWidget* parent)
    : QDialog(parent), m_routines(routines), m_log(log)
{
    setObjectName(QStringLiteral("ZonareF"));
    setWindowTitle(QStringLiteral("Zonare constructii"));
    auto* title = new QLabel(QStringLiteral("Selectati localitatea si zona"), this);
    title->setObjectName(QStringLiteral("TitluF"));
    Localit = new QComboBox(this);
    Localit->setObjectName(QStringLiteral("Localit"));
    Zona = new QComboBox(this);
    Zona->setObjectName(QStringLiteral("Zona"));
    Zona->addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
    MemoBut = new QPushButton(QStringLiteral("&Schimba zona"), this);
    MemoBut->setObjectName(QStringLiteral("MemoBut"));
    CloseBut = new QPushButton(QStringLiteral("&Inchide"), this);
    CloseBut->setObjectName(QStringLiteral("CloseBut"));
    // A push button in a QDialog is otherwise an automatic default, and Enter pressed in one of
    // the lists would click it and change the zone.
    for (QPushButton* b : {MemoBut, CloseBut})
        b->setAutoDefault(false);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Localitatea"), this), 0, 0);
    fields->addWidget(Localit, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("este in zona"), this), 1, 0);
    fields->addWidget(Zona, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(MemoBut);
    buttons->addWidget(CloseBut);
    auto* all = new QVBoxLayout(this);
    all->addWidget(title);
    all->addLayout(fields);
    all->addLayout(buttons);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connect(MemoBut, &QPushButton::clicked, this, &TZonareF::MemoButClick);
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
}

// There is no entry for all localities here: a zone is set for one locality at a time. With no
// volumes the list is empty, and MemoButClick refuses the empty text.
void TZonareF::FillLists()
{
    Localit->clear();
    ui::FillDistinct(Localit, m_routines.DataDir + QStringLiteral("/Volume.dbf"), QStringLiteral("LOCALIT"));
    Localit->setCurrentIndex(0);
}

void TZonareF::Execute()
{
    FillLists();
    Localit->setFocus();
    exec();
}

// Collects the locality's households through their volumes, then writes the zone into all their
// Cap11 records. The two Step calls match the two steps MemoButClick announces to the progress
// window, so a further step here needs that number raised.
void TZonareF::SetZone(const QString& dataDir, const QString& locality, const QString& zone)
{
    auto& db = sql::Database::instance();
    dbf::Transaction tr(dataDir);
    db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.Zonare"));
    db.exec(QStringLiteral("CREATE TEMP TABLE Zonare AS SELECT A.IDID AS IDID FROM ") +
                table(dataDir, QStringLiteral("Identificare")) + QStringLiteral(" A, ") +
                table(dataDir, QStringLiteral("Volume")) + QStringLiteral(" B WHERE A.IDVOL=B.IDVOL AND B.LOCALIT=?"),
            {locality});
    TContor::Instance().Step();
    db.exec(QStringLiteral("UPDATE ") + table(dataDir, QStringLiteral("Cap11")) +
                QStringLiteral(" SET ZONA=? WHERE IDID IN (SELECT IDID FROM temp.Zonare)"),
            {zone});
    TContor::Instance().Step();
    db.exec(QStringLiteral("DROP TABLE temp.Zonare"));
    tr.commit();
}

void TZonareF::MemoButClick()
{
    const QString locality = Localit->currentText().trimmed();
    if (locality.isEmpty()) {
        m_routines.ShowError(QStringLiteral("Nu ati ales Localitatea!"), Localit);
        return;
    }
    const QString zone = Zona->currentText();
    const QString title = QStringLiteral("Zonare");
    // The locality is passed on as the list shows it, since it is compared with the stored
    // LOCALIT; the trimmed copy serves the empty check and the texts.
    const bool done = reported(title, QStringLiteral("Pun ") + locality + QStringLiteral(" pe zona ") + zone +
                                          QStringLiteral("..."),
                               2, [&] { SetZone(m_routines.DataDir, Localit->currentText(), zone); });
    if (!done)
        return;
    m_log.AddLog(QStringLiteral("Zonare: localitatea ") + locality + QStringLiteral(" - zona ") + zone);
    message(title,
            QStringLiteral("\rConstructiile din loc.") + locality + QStringLiteral(" au fost trecute pe zona ") + zone +
                QStringLiteral("."),
            TErori::mtInformation);
}

// The main window's year copy dialog, made on first use and kept for the run.
static TMutaAnF* yearCopyDialog(MainSession& main)
{
    // Found by the object name the constructor sets, so the two names must agree. The search is
    // for QDialog because TMutaAnF has no Q_OBJECT and so no type of its own for findChild; the
    // cast then gives the real type, or null when there is no dialog yet.
    return dynamic_cast<TMutaAnF*>(
        main.Owner().findChild<QDialog*>(QStringLiteral("MutaAnF"), Qt::FindDirectChildrenOnly));
}

// Has to run before the main window uses any of these commands. The callbacks capture nothing and
// get the session on each call, so one set serves any number of sessions.
void ConnectYearCopy()
{
    MainSession::OpenYearCopy = [](MainSession& main, QString& source, QString& target) {
        auto* dialog = yearCopyDialog(main);
        // The new dialog becomes a child of the owner that yearCopyDialog searches; under another
        // parent it would not be found again, and RunYearCopy would do nothing.
        if (!dialog)
            dialog = new TMutaAnF(main.routines(), main.log(), main.OwnerAs<QWidget>());
        // On a cancelled dialog the caller's source and target stay as they were.
        if (!dialog->Execute(main.Years()))
            return false;
        source = dialog->DinAnul->currentText();
        target = dialog->InAnul->currentText();
        return true;
    };
    // Takes no years: CopyYear reads them from the dialog's controls, so the selection must not be
    // refilled between OpenYearCopy and this call.
    MainSession::RunYearCopy = [](MainSession& main) {
        if (auto* dialog = yearCopyDialog(main))
            dialog->CopyYear();
    };
    MainSession::CopyVineToBearing = [](MainSession& main) {
        TMutaAnF::CopyVineToBearing(main.log().DataDir, main.WorkingYear());
    };
    MainSession::CopyForestRows = [](MainSession& main) {
        TMutaAnF::CopyForestRows(main.log().DataDir, main.WorkingYear());
    };
    MainSession::CopyCap7SemIToSemII = [](MainSession& main) {
        TZonareF::CopyCap7SemIToSemII(main.log().DataDir, main.WorkingYear());
    };
    MainSession::OpenZones = [](MainSession& main) {
        auto* dialog = dynamic_cast<TZonareF*>(
            main.Owner().findChild<QDialog*>(QStringLiteral("ZonareF"), Qt::FindDirectChildrenOnly));
        if (!dialog)
            dialog = new TZonareF(main.routines(), main.log(), main.OwnerAs<QWidget>());
        dialog->Execute();
    };
}
