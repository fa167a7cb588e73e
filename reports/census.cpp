/*
 * Writes census lists as workbooks into a folder the operator picks, and asks for a person type
 * and a locality in a dialog. CensusL1ToL4 and CensusLN share one path: PrepareFolder gives an
 * empty target folder, a query on Volume gives the groups, a builder fills a template for each
 * group, and moveInto carries the result to the folder. Failed moves are gathered and named in the
 * closing message. OutputFolder is cleared at the start and set after the loop, so it stays empty
 * when a run stops early.
 */
#include "reports/census.h"
#include "platform/ui/distinctlists.h"

#include "platform/ui/messagewindow.h"
#include "platform/ui/progresswindow.h"
#include "core/routines.h"
#include "core/templates/workbookreplace.h"
#include "reports/listsupport.h"
#include "platform/shell/shell.h"
#include "platform/sql/sql.h"
#include "platform/workbook/workbook.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <cmath>

// Stays outside the unnamed namespace because Q_INIT_RESOURCE cannot be used inside a namespace.
static void initCensusTemplates()
{
    Q_INIT_RESOURCE(census);
}

namespace {

const char* const kTitle = "Recensamant";

// The 13 animal rows of chapter 7, second half-year; an empty one counts as none.
QString animalSum()
{
    // Builds the text IFNULL(D.SEMII1,0)+IFNULL(D.SEMII30,0)+... for the INSERT in CensusListFile,
    // where D must remain the alias of Cap7. Without IFNULL a single NULL column would turn the
    // whole sum into NULL.
    static const int rows[] = {1, 30, 36, 41, 56, 59, 60, 61, 63, 68, 77, 78, 79};
    QStringList parts;
    for (int r : rows)
        parts << QStringLiteral("IFNULL(D.SEMII%1,0)").arg(r);
    return parts.join(QLatin1Char('+'));
}

} // namespace

TSelLocalit::TSelLocalit(TForm1Routines& Routines, QWidget* parent) : QDialog(parent), m_routines(Routines)
{
    setObjectName(QStringLiteral("SelLocalit"));
    setWindowTitle(QStringLiteral("Selectati"));
    auto* grid = new QGridLayout(this);
    TipC = new QComboBox(this);
    TipC->setObjectName(QStringLiteral("TipC"));
    TipC->addItems({QStringLiteral("- indiferent *"), QStringLiteral("Fizica"), QStringLiteral("Juridica")});
    LocalitC = new QComboBox(this);
    LocalitC->setObjectName(QStringLiteral("LocalitC"));
    auto* nameL = new QLabel(QStringLiteral("Alegeti localitatea"), this);
    nameL->setObjectName(QStringLiteral("NumeL"));
    grid->addWidget(new QLabel(QStringLiteral("Alegeti tip persoana"), this), 0, 0);
    grid->addWidget(TipC, 0, 1);
    grid->addWidget(nameL, 1, 0);
    grid->addWidget(LocalitC, 1, 1);
    MemoBut = new QPushButton(QStringLiteral("Am ales"), this);
    MemoBut->setObjectName(QStringLiteral("MemoBut"));
    CloseBut = new QPushButton(QStringLiteral("&Renunt"), this);
    CloseBut->setObjectName(QStringLiteral("CloseBut"));
    grid->addWidget(MemoBut, 2, 0);
    grid->addWidget(CloseBut, 2, 1);
    // The flag is what Execute returns; closing the dialog in another way leaves it false.
    connect(MemoBut, &QPushButton::clicked, this, [this] {
        m_confirmed = true;
        accept();
    });
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
}

void TSelLocalit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Shows the dialog with both boxes back on their first entry and returns true after "Am ames" was
// not cancelled, that is, when MemoBut closed it. The locality list is rebuilt on each call, so it
// follows the current data.
bool TSelLocalit::Execute()
{
    m_confirmed = false;
    // Without this, each further call would append the localities again to those already listed.
    LocalitC->clear();
    LocalitC->addItem(QStringLiteral(" toate localitatile"));
    try {
        ui::FillDistinct(LocalitC, m_routines.DataDir + QStringLiteral("/Volume.dbf"), QStringLiteral("LOCALIT"));
    } catch (const sql::SqlError& e) {
        // A failed read ends like a cancel for the caller: false, with the dialog never shown.
        TErori::Instance().Mesaj(windowTitle(), QStringLiteral("\r") + e.message(), TErori::mtError, TErori::mbOK);
        return false;
    }
    LocalitC->setCurrentIndex(0);
    TipC->setCurrentIndex(0);
    TipC->setFocus();
    exec();
    return m_confirmed;
}

// Makes a locality usable as part of a file name by turning slashes, backslashes, colons and
// control characters into underscores: "A/B: C" becomes "A_B_ C".
QString TSelLocalit::SafeFileName(const QString& Name)
{
    QString safe = Name.trimmed();
    for (QChar& c : safe)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    // An empty name, or one that stands for a directory itself, becomes a single underscore.
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe = QStringLiteral("_");
    return safe;
}

// Returns the path of a newly made folder, or an empty string when the operator cancels, declines
// the deletion, or the folder cannot be removed or created. Callers must stop on the empty string.
// An existing folder is deleted with its contents after a yes, so files of an earlier run don't
// mix with the new ones.
QString TSelLocalit::PrepareFolder(const QString& Name, const QString& Title)
{
    const QString chosen = shell::current().chooseFolder(QStringLiteral("Unde punem Fisierele?"), QString());
    if (chosen.isEmpty())
        return {};
    const QString folder = QDir::cleanPath(chosen) + QLatin1Char('/') + Name;
    if (QFileInfo::exists(folder)) {
        if (TErori::Instance().Mesaj(QLatin1String(kTitle), QStringLiteral("\rDirectorul ") + folder + QStringLiteral(" exista!\rIl stergem?"),
                                     TErori::mtWarning, TErori::mbYesNo) != TErori::mrYes)
            return {};
        TForm1Routines::DeleteTree(folder, false);
        TContor::LetRun();
        // Success of the deletion is judged by whether the folder is still there.
        if (QFileInfo::exists(folder)) {
            TErori::Instance().Mesaj(Title, QStringLiteral("\rDirectorul ") + folder + QStringLiteral(" NU poate fi sters!"),
                                     TErori::mtError, TErori::mbOK);
            return {};
        }
    }
    if (!QDir().mkpath(folder)) {
        TErori::Instance().Mesaj(Title, QStringLiteral("\rNu pot crea directorul ") + folder + QLatin1Char('!'),
                                 TErori::mtError, TErori::mbOK);
        return {};
    }
    return folder;
}

// Fills the placeholders both kinds of workbook share. The builders call it between OpenTemplate
// and SaveAndClose, while the workbook is open.
void TSelLocalit::FillHeader(TExpXLSOLE& x, const QString& Locality)
{
    x.Replace(QStringLiteral("[JUDET]"), m_routines.Identity.CountyName());
    x.Replace(QStringLiteral("[COMUNA]"), m_routines.Identity.Commune);
    x.Replace(QStringLiteral("[SAT]"), Locality);
    x.Replace(QStringLiteral("[DATA]"), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
}

// Builds one list for a person type and a locality and returns the path of the workbook, or an
// empty string when no holder qualifies. Rows are first copied into a temporary table, then an
// UPDATE turns the raw area and animal count into the printed columns, and the final SELECT picks
// the large or the small holdings from it.
QString TSelLocalit::CensusListFile(int Type, const QString& Locality, bool SmallHoldings)
{
    initCensusTemplates();
    const QString data = m_routines.DataDir;
    lists::RunFiles files(m_routines);
    const QString model = files.Template(QStringLiteral("L%1").arg(Type), QStringLiteral("MODEL"), QStringLiteral("L"));
    const QString workFile = files.Temp(QStringLiteral("RecDBF"), QStringLiteral(".dbf"));
    const QString work = sql::quotedTable(workFile);
    lists::Exec({QStringLiteral("CREATE TABLE ") + work,
                 QStringLiteral("(VOLUM DECIMAL(6,0), POZ DECIMAL(6,0), JUD CHAR(24), LOC CHAR(40),  NUME CHAR(68), STRADA CHAR(32), NR CHAR(32), NUI1 CHAR(12),"),
                 QStringLiteral("SARI DECIMAL(12,2), NRANIM DECIMAL(9,0), SHA DECIMAL(10,0), CUANIM CHAR(1))")});
    // One column set per type, picked with Type - 1. Types 1 and 3 leave JUD and LOC blank, while
    // 2 and 4 take them from the record. The order must match the first eight columns of the
    // INSERT, and the trailing comma lets the area and the animal sum follow.
    static const char* const holders[] = {
        "SELECT B.VOLUM, A.POZ, '', '', A.NUME1, A.STRADA1, A.NR1, A.NUI1,",
        "SELECT B.VOLUM, A.POZ, A.JUD2, A.LOC2, A.NUME1, A.STRADA2, A.NR2, A.NUI1,",
        "SELECT B.VOLUM, A.POZ, '', '', A.NUME3, A.STRADA3, A.NR3, A.NUIR,",
        "SELECT B.VOLUM, A.POZ, A.JUD4, A.LOC4, A.NUME4, A.STRADA4, A.NR4, A.NUIR,",
    };
    // Keeps the index into holders within 0 to 3; another type gives an empty result, as if there
    // were no rows.
    if (Type < 1 || Type > 4)
        return {};
    // SARI holds the raw S17 area until the UPDATE below; SHA and CUANIM get placeholders. The
    // joins are inner, so a holder needs a row for the year in both Cap3 and Cap7 to be listed.
    // The bound values must keep the order of the question marks.
    lists::Exec({QStringLiteral("INSERT INTO ") + work,
                 QStringLiteral("(VOLUM, POZ, JUD, LOC, NUME, STRADA, NR, NUI1, SARI, NRANIM, SHA, CUANIM)"),
                 QLatin1String(holders[Type - 1]), QStringLiteral("IFNULL(C.S17,0), ") + animalSum() + QStringLiteral(", 0, ''"),
                 QStringLiteral("FROM ") + lists::DataTable(data, "Identificare") + QStringLiteral(" A"),
                 QStringLiteral("JOIN ") + lists::DataTable(data, "Volume") + QStringLiteral(" B ON A.IDVOL=B.IDVOL"),
                 QStringLiteral("JOIN ") + lists::DataTable(data, "Cap3") + QStringLiteral(" C ON A.IDID=C.IDID"),
                 QStringLiteral("JOIN ") + lists::DataTable(data, "Cap7") + QStringLiteral(" D ON A.IDID=D.IDID"),
                 QStringLiteral("WHERE B.LOCALIT=? AND B.TIPRA=? AND A.ANULAT<>? AND C.ANUL=? AND D.ANUL=?")},
                {Locality, Type, QStringLiteral("DA"), Year.toInt(), Year.toInt()});
    // One statement edits every row (each SET reads the row as it was): the animals' mark;
    // whole hectares and the whole ares left over, the square metres under an are dropped; "-"
    // for a blank street or number.
    const QString m2 = QStringLiteral("(CAST(IFNULL(SARI,0) AS INTEGER) - (IFNULL(SARI,0) < CAST(IFNULL(SARI,0) AS INTEGER)))");
    // Text made up of just spaces, tabs or line breaks counts as blank too.
    const QString blank = QStringLiteral("TRIM(%1, char(32,9,10,11,12,13)) = ''");
    // With SARI at 12345.67, m2 is 12345, so SHA becomes 12345 / 10000 = 1 and SARI becomes 2345 /
    // 100 = 23. Both are integer divisions that drop the remainder.
    lists::Exec({QStringLiteral("UPDATE ") + work,
                 QStringLiteral("SET CUANIM = CASE WHEN NRANIM > 0 THEN 'X' ELSE '' END,"),
                 QStringLiteral("SHA = ") + m2 + QStringLiteral(" / 10000,"),
                 QStringLiteral("SARI = (") + m2 + QStringLiteral(" % 10000) / 100,"),
                 QStringLiteral("STRADA = CASE WHEN ") + blank.arg(QStringLiteral("STRADA")) + QStringLiteral(" THEN '-' ELSE STRADA END,"),
                 QStringLiteral("NR = CASE WHEN ") + blank.arg(QStringLiteral("NR")) + QStringLiteral(" THEN '-' ELSE NR END")});
    sql::Query Rx;
    Rx.SQL << QStringLiteral("SELECT * FROM ") + work;
    // SHA*100+SARI is the area in whole ares. Without animals, 900 square metres give 9 and go to
    // the small list, while 1500 give 15 and go to the main one. Animals put a holder on the main
    // list whatever the area. No row meets both conditions, and one with neither animals nor a
    // whole are meets neither.
    if (SmallHoldings)
        Rx.SQL << QStringLiteral("WHERE IFNULL(CUANIM,'')<>'X' AND SHA+SARI>0 AND SHA*100+SARI<15");
    else
        Rx.SQL << QStringLiteral("WHERE CUANIM='X' OR SHA*100+SARI>=15");
    Rx.SQL << QStringLiteral("ORDER BY VOLUM, POZ");
    Rx.Open();
    // Leaves before a workbook is opened; moveInto skips the empty path, so an empty list produces
    // no file.
    if (Rx.RecordCount() == 0) {
        Rx.Close();
        return {};
    }
    Rx.First();
    TExpXLSOLE x(m_routines);
    // The exception is not caught in the census loops, so a template that can't be opened ends the
    // whole run instead of skipping one list.
    if (!x.OpenTemplate(model, false))
        throw wb::WorkbookError(QStringLiteral("Nu pot deschide modelul listei ") + model);
    FillHeader(x, Locality);
    x.FillFromDataSet(Rx);
    x.SaveAndClose(false);
    Rx.Close();
    return x.WorkFile;
}

// Makes the LN form for one locality: the template with its header filled in and no data rows.
// Unlike CensusListFile it has no empty result, so each locality gets a form.
QString TSelLocalit::CensusLNFile(const QString& Locality)
{
    initCensusTemplates();
    lists::RunFiles files(m_routines);
    const QString model = files.Template(QStringLiteral("LN"), QStringLiteral("MODEL"), QStringLiteral("LN"));
    TExpXLSOLE x(m_routines);
    if (!x.OpenTemplate(model, false))
        throw wb::WorkbookError(QStringLiteral("Nu pot deschide modelul listei ") + model);
    FillHeader(x, Locality);
    x.SaveAndClose(false);
    return x.WorkFile;
}

namespace {

// Moves a made workbook into the census folder; a failure is remembered for the closing message.
void moveInto(const QString& made, const QString& target, QStringList& failed)
{
    // An empty path means the list had no rows, which is not a failure.
    if (made.isEmpty())
        return;
    QFile::remove(target);
    // The bare file name is enough, since the closing message already gives the folder.
    if (!TForm1Routines::MoveFile(made, target))
        failed << QFileInfo(target).fileName();
}

} // namespace

// Makes two workbooks for each pair of person type and locality found in Volume, the main list and
// the one under 15 ares, leaving out those with no rows.
void TSelLocalit::CensusL1ToL4()
{
    OutputFolder.clear();
    // The date in the name gives each day its own folder, so the question about deleting comes up
    // when the run is repeated on the same day in the same place.
    const QString folder = PrepareFolder(QStringLiteral("Recensamant2020_") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")),
                                         QLatin1String(kTitle));
    if (folder.isEmpty())
        return;
    sql::Query Lx;
    Lx.SQL << QStringLiteral("SELECT TIPRA, LOCALIT") << QStringLiteral("FROM ") + lists::DataTable(m_routines.DataDir, "Volume")
           << QStringLiteral("GROUP BY TIPRA, LOCALIT");
    Lx.Open();
    QStringList failed;
    {
        // The inner braces end the progress scope before the closing message is shown.
        TContorScope contor(&TContor::Instance(), QStringLiteral("Calculez..."), Lx.RecordCount());
        for (Lx.First(); !Lx.Eof(); Lx.Next()) {
            const int type = Lx.FieldByName(QStringLiteral("TIPRA")).toInt();
            const QString locality = Lx.FieldByName(QStringLiteral("LOCALIT")).toString().trimmed();
            // The cleaned name serves the file names, while the query and the header get the
            // locality itself. Type 2 and "Sat" give L.2_Sat.xlsx and L.2_Sub15ari_Sat.xlsx.
            const QString safe = SafeFileName(locality);
            moveInto(CensusListFile(type, locality, false),
                     folder + QStringLiteral("/L.%1_").arg(type) + safe + QStringLiteral(".xlsx"), failed);
            moveInto(CensusListFile(type, locality, true),
                     folder + QStringLiteral("/L.%1_Sub15ari_").arg(type) + safe + QStringLiteral(".xlsx"), failed);
            TContor::Instance().Step();
        }
        Lx.Close();
    }
    // Set even when some moves failed, because the other workbooks are in the folder.
    OutputFolder = folder;
    if (failed.isEmpty())
        TErori::Instance().Mesaj(QLatin1String(kTitle), QStringLiteral("\rRaportul L1-L4 a fost facut."), TErori::mtInformation,
                                 TErori::mbOK);
    else
        TErori::Instance().Mesaj(QLatin1String(kTitle),
                                 QStringLiteral("\rRaportul L1-L4 NU a fost facut complet. Nu am putut scrie in ") + folder +
                                     QStringLiteral(":\r") + failed.join(QStringLiteral("\r")),
                                 TErori::mtError, TErori::mbOK);
    if (OpenFolder)
        shell::current().open(folder, folder);
}

// Makes one LN form per locality, whatever the person types in it. The folder name has no date, so
// a later run in the same place finds the earlier folder and asks before deleting it.
void TSelLocalit::CensusLN()
{
    OutputFolder.clear();
    const QString folder = PrepareFolder(QStringLiteral("Recensamant2020LN"), QStringLiteral("Recensamant LN"));
    if (folder.isEmpty())
        return;
    sql::Query Lx;
    Lx.SQL << QStringLiteral("SELECT LOCALIT") << QStringLiteral("FROM ") + lists::DataTable(m_routines.DataDir, "Volume")
           << QStringLiteral("GROUP BY LOCALIT");
    Lx.Open();
    QStringList failed;
    {
        TContorScope contor(&TContor::Instance(), QStringLiteral("Calculez..."), Lx.RecordCount());
        int n = 0;
        for (Lx.First(); !Lx.Eof(); Lx.Next()) {
            const QString locality = Lx.FieldByName(QStringLiteral("LOCALIT")).toString().trimmed();
            // Files are numbered from LN_1.xlsx in the order the query returns the localities; the
            // locality itself appears inside the workbook. A failed move still uses up its number.
            moveInto(CensusLNFile(locality), folder + QStringLiteral("/LN_%1.xlsx").arg(++n), failed);
            TContor::Instance().Step();
        }
        Lx.Close();
    }
    OutputFolder = folder;
    if (failed.isEmpty())
        TErori::Instance().Mesaj(QLatin1String(kTitle), QStringLiteral("\rRaportul LN a fost facut."), TErori::mtInformation,
                                 TErori::mbOK);
    else
        TErori::Instance().Mesaj(QLatin1String(kTitle),
                                 QStringLiteral("\rRaportul LN NU a fost facut complet. Nu am putut scrie in ") + folder +
                                     QStringLiteral(":\r") + failed.join(QStringLiteral("\r")),
                                 TErori::mtError, TErori::mbOK);
    // The folder is opened after an incomplete run as well, so the operator can see what was
    // written.
    if (OpenFolder)
        shell::current().open(folder, folder);
}
