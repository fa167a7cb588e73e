/*
 * Totals the working year's chapter tables over all households, or those of one locality and
 * register type, and writes the sums into a workbook template. The hook set by ConnectTotalCap
 * finds or makes the dialog and calls Execute, which refills the locality list and, once the
 * dialog is accepted, runs ComputeTotals. That method fills the sheets in order: a heading with a
 * list of volumes, seventeen sheets driven by the chapters() table, then Cap11 and Cap12. When a
 * filter is set, the chosen household ids first go into the work table Total.dbf, which the
 * chapter and Cap11 queries use as a subquery.
 */
#include "reports/totalcap.h"
#include "platform/ui/distinctlists.h"

#include "core/mainsession.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/progresswindow.h"
#include "core/routines.h"
#include "core/templates/workbookexport.h"
#include "reports/listsupport.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/sql.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <cmath>
#include <vector>

namespace {

// Entry 0 of both lists. ComputeTotals tests the index and not this text, so a current index above
// 0 means a real choice.
const char* const kAny = "* indiferent *";

// One family of numbered columns in a chapter table: prefix "LOC" with 18 rows stands for the
// columns LOC1 to LOC18.
struct Column {
    const char* prefix;
    // The sum is divided by this before it is written: a stored total of 25000 with divisor 10000
    // is shown as 2.5. It must not be 0.
    double divisor;
};

// Describes one sheet. Query columns, aliases and placeholders are all built from it, so the
// table's columns and the template's marks must both agree with it.
struct Chapter {
    const char* table;
    // The highest column number summed, counting from 1; each prefix of the chapter must have
    // columns up to it.
    int rows;
    std::vector<Column> columns;
};

// Sheets 2 to 18 in order: the summed columns and the divisors that turn stored units into shown ones.
const std::vector<Chapter>& chapters()
{
    // Position decides the sheet: Cap2A is filled on sheet 2 and Cap10B on sheet 18. An entry
    // added or moved shifts the ones after it, and the fixed sheet numbers 19 and 20 in
    // ComputeTotals follow on from the last entry here.
    static const std::vector<Chapter> c = {
        {"Cap2A", 18, {{"LOC", 10000}, {"INTRA", 10000}, {"EXTRA", 10000}}},
        {"Cap3", 17, {{"S", 10000}}},
        {"Cap4A", 181, {{"S", 10000}}},
        {"Cap4A1", 25, {{"S", 10000}}},
        {"Cap4B1", 23, {{"S", 100}}},
        {"Cap4B2", 24, {{"S", 100}}},
        {"Cap4C", 27, {{"S", 100}}},
        {"Cap5A", 14, {{"T", 1}, {"R", 1}}},
        {"Cap5B", 27, {{"S", 10000}, {"N", 1}}},
        {"Cap5C", 5, {{"S", 10000}}},
        {"Cap5D", 14, {{"S", 10000}}},
        {"Cap6", 26, {{"S", 10000}}},
        {"Cap7", 121, {{"SEMI", 1}, {"SEMII", 1}}},
        {"Cap8", 85, {{"SEMI", 1}, {"SEMII", 1}}},
        {"Cap9", 61, {{"N", 1}}},
        {"Cap10A", 11, {{"S", 100}, {"C", 1000}}},
        {"Cap10B", 20, {{"TS", 100}, {"TC", 1000}, {"AZS", 100}, {"AZC", 1000},
                        {"FOS", 100}, {"FOC", 1000}, {"POS", 100}, {"POC", 1000}}},
    };
    return c;
}

// Gives a table name ready to be placed in SQL text: folder and "Cap3" become the quoted path
// ending in "/Cap3.dbf".
QString table(const QString& folder, const QString& name)
{
    return sql::quotedTable(folder + QLatin1Char('/') + name + QStringLiteral(".dbf"));
}

} // namespace

TTotalCap::TTotalCap(TForm1Routines& Owner, QWidget* parent) : QDialog(parent), m_owner(Owner)
{
    setObjectName(QStringLiteral("TotalCap"));
    setWindowTitle(QStringLiteral("Totaluri pe capitole"));
    Label3 = new QLabel(QStringLiteral("Alegeti gospodariile de totalizat"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Localit = new QComboBox(this);
    Localit->setObjectName(QStringLiteral("Localit"));
    TipRA = new QComboBox(this);
    TipRA->setObjectName(QStringLiteral("TipRA"));
    TipRA->addItems({QString::fromLatin1(kAny), QStringLiteral("1"), QStringLiteral("2"),
                     QStringLiteral("3"), QStringLiteral("4")});
    MemoBut = new QPushButton(QStringLiteral("&Totalizeaza"), this);
    MemoBut->setObjectName(QStringLiteral("MemoBut"));
    CloseBut = new QPushButton(QStringLiteral("&Renunt"), this);
    CloseBut->setObjectName(QStringLiteral("CloseBut"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(Label3, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Localitatea"), this), 1, 0);
    grid->addWidget(Localit, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("TIP"), this), 2, 0);
    grid->addWidget(TipRA, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(MemoBut);
    buttons->addWidget(CloseBut);
    grid->addLayout(buttons, 3, 0, 1, 2);
    // Comes after the layout is filled, since the size hint is worked out from the widgets in it.
    setFixedSize(sizeHint());
    // The buttons only end the dialog with a result; Execute starts the work after exec has
    // returned.
    connect(MemoBut, &QPushButton::clicked, this, &QDialog::accept);
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
}

void TTotalCap::keyPressEvent(QKeyEvent* e)
{
    // Enter on a list moves on, as in the program's other dialogs.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
        (focusWidget() == Localit || focusWidget() == TipRA)) {
        // Passed on to QDialog, Enter would press the default button and so start the totals from
        // a list.
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Year is passed through unchanged. The locality list is rebuilt at each call from the Volume
// table, while TipRA is left alone and keeps its last choice.
void TTotalCap::Execute(const QString& Year)
{
    Localit->setFocus();
    Localit->clear();
    // Has to go in before the localities, because index 0 is read as no filter.
    Localit->addItem(QString::fromLatin1(kAny));
    ui::FillDistinct(Localit, m_owner.DataDir + QStringLiteral("/Volume.dbf"),
                                 QStringLiteral("LOCALIT"));
    if (exec() == QDialog::Accepted)
        ComputeTotals(Year);
}

// Works from the current state of the two lists, so Execute must have filled Localit first. The
// statements share one query object, whose text and parameters are renewed between runs.
void TTotalCap::ComputeTotals(const QString& Year)
{
    const QString title = QStringLiteral("Totalizare");
    const QString data = m_owner.DataDir;
    const QString workFile = m_owner.ProgDir + QStringLiteral("/Total.dbf");
    // A Total.dbf left from an earlier run would stand in the way of the CREATE TABLE below. If it
    // is in use or cannot be deleted, the run ends here with a message, before the template is
    // opened.
    if (QFileInfo::exists(workFile) &&
        (TForm1Routines::FileInUse(workFile) || !QFile::remove(workFile))) {
        TErori::Instance().Mesaj(title,
            QStringLiteral("Fisierul Total.dbf este in utilizare!\rRestartati calculatorul si mai incercati odata!"),
            TErori::mtError, TErori::mbOK);
        return;
    }
    const bool byLocality = Localit->currentIndex() > 0;
    const bool byType = TipRA->currentIndex() > 0;
    const bool filtered = byLocality || byType;
    const QString locality = Localit->currentText();
    // The "* indiferent *" entry converts to 0, which does no harm because type is used only under
    // byType.
    const int type = TipRA->currentText().toInt();
    const int year = Year.toInt();
    const QString work = sql::quotedTable(workFile);

    lists::Guarded(title, [&] {
        // The work table goes whether the run ended well or not.
        lists::RunFiles files(m_owner);
        // Registered before the table is created, so a failure at any later step is covered too.
        // Since files is declared ahead of the workbook and the queries, it is destroyed after
        // them.
        files.Own(workFile);
        m_owner.ExtractTemplates();
        TExportXLSModel x(m_owner);
        if (!x.OpenTemplate(data + QStringLiteral("/ModelTotal.xlsx")))
            throw wb::WorkbookError(QStringLiteral("Nu pot deschide modelul ModelTotal.xlsx."));
        x.SelectSheet(1);
        x.ReplaceText(QStringLiteral("[Primaria]"), m_owner.Identity.Commune);
        x.ReplaceText(QStringLiteral("[Judetul]"), QStringLiteral("JUDETUL ") + m_owner.Identity.CountyName());
        x.ReplaceText(QStringLiteral("[ANUL]"), Year);
        // Without a filter the mark is replaced by a single space, so that it does not stay in the
        // printed heading.
        x.ReplaceText(QStringLiteral("[LOCALITATEA]"),
                      byLocality ? QStringLiteral("Localitatea ") + locality : QStringLiteral(" "));
        x.ReplaceText(QStringLiteral("[TIPRA]"), byType ? QStringLiteral("TIP ") + TipRA->currentText()
                                                        : QStringLiteral(" "));
        TContorScope contor(&TContor::Instance(), QStringLiteral("Calculez Rezumatul ..."), 15);

        sql::Query Sx;
        // Gives one row per locality, type and volume with the number of its households not marked
        // "DA" in ANULAT. It is an inner join, so a volume without such households has no row.
        Sx.SQL << QStringLiteral("SELECT V.LOCALIT, V.TIPRA, V.VOLUM, Count(I.POZ) AS NRPOZ")
               << QStringLiteral("FROM ") + table(data, QStringLiteral("Volume")) + QStringLiteral(" V,")
               << table(data, QStringLiteral("Identificare")) + QStringLiteral(" I")
               << QStringLiteral("WHERE I.IDVOL=V.IDVOL AND I.ANULAT<>?");
        // Parameters are matched to the question marks by position, so each is added in the same
        // order as its condition: "DA", then locality, then type.
        Sx.Params << QStringLiteral("DA");
        if (byLocality) {
            Sx.SQL << QStringLiteral("AND V.LOCALIT=?");
            Sx.Params << locality;
        }
        if (byType) {
            Sx.SQL << QStringLiteral("AND V.TIPRA=?");
            Sx.Params << type;
        }
        Sx.SQL << QStringLiteral("GROUP BY V.LOCALIT, V.TIPRA, V.VOLUM");
        Sx.Open();
        TContor::LetRun();
        Sx.First();
        x.FillFromDataSet(Sx);
        Sx.Close();
        TContor::Instance().Step();

        // The chosen households; with no filter every household counts and no list is needed.
        if (filtered) {
            sql::Query Sw;
            Sw.SQL << QStringLiteral("CREATE TABLE ") + work << QStringLiteral("(IDID DECIMAL(10,0))");
            Sw.ExecSQL();
            Sw.SQL.clear();
            // The subquery's bracket is opened here and closed after the optional conditions, so
            // these apply to the volumes and not to the outer SELECT.
            Sw.SQL << QStringLiteral("INSERT INTO ") + work << QStringLiteral("SELECT I.IDID")
                   << QStringLiteral("FROM ") + table(data, QStringLiteral("Identificare")) + QStringLiteral(" I")
                   << QStringLiteral("WHERE I.IDVOL IN")
                   << QStringLiteral("(SELECT V.IDVOL FROM ") + table(data, QStringLiteral("Volume")) + QStringLiteral(" V");
            if (byLocality) {
                Sw.SQL << QStringLiteral("WHERE V.LOCALIT=?");
                Sw.Params << locality;
            }
            if (byType) {
                // With both filters the type continues the locality's WHERE; with the type alone
                // it has to open its own.
                Sw.SQL << (byLocality ? QStringLiteral("AND ") : QStringLiteral("WHERE ")) + QStringLiteral("V.TIPRA=?");
                Sw.Params << type;
            }
            Sw.SQL << QStringLiteral(")");
            Sw.ExecSQL();
            TContor::LetRun();
        }
        // Begins with AND, so it can only follow a statement that already has a WHERE. It is used
        // only when filtered, as the work table does not exist otherwise.
        const QString chosen = QStringLiteral("AND IDID IN (SELECT IDID FROM ") + work + QStringLiteral(")");

        // Raised before each use, so the first chapter lands on sheet 2.
        int sheet = 1;
        for (const Chapter& c : chapters()) {
            Sx.SQL.clear();
            // The parameters go together with the text; otherwise the previous chapter's year
            // would still be bound ahead of the new one.
            Sx.Params.clear();
            // Builds one SELECT with a sum for each column. For Cap5A, row 1 adds "SELECT SUM(T1)
            // AS TT1, SUM(R1) AS RT1" and row 2 adds ", SUM(T2) AS TT2, SUM(R2) AS RT2".
            for (int i = 1; i <= c.rows; ++i) {
                QStringList items;
                for (const Column& col : c.columns)
                    items << QStringLiteral("SUM(%1%2) AS %1T%2").arg(QLatin1String(col.prefix)).arg(i);
                Sx.SQL << (i == 1 ? QStringLiteral("SELECT ") : QStringLiteral(", ")) + items.join(QStringLiteral(", "));
            }
            Sx.SQL << QStringLiteral("FROM ") + table(data, QLatin1String(c.table)) << QStringLiteral("WHERE ANUL=?");
            Sx.Params << year;
            if (filtered)
                Sx.SQL << chosen;
            // Sums without GROUP BY give exactly one row, even when no record matches, so the
            // values are read below without a loop over records.
            Sx.Open();
            TContor::LetRun();
            x.SelectSheet(++sheet);
            for (int i = 1; i <= c.rows; ++i)
                for (const Column& col : c.columns) {
                    // The alias doubles as the template's mark: LOC in row 3 is read from LOCT3
                    // and replaces "#LOCT3".
                    const QString alias = QStringLiteral("%1T%2").arg(QLatin1String(col.prefix)).arg(i);
                    // Sums are kept to four decimals; an empty sum is a blank like 0.
                    const double sum = std::round(Sx.FieldByName(alias).toDouble() * 10000) / 10000;
                    // The test comes after rounding, so a remainder such as 0.00003 also becomes a
                    // blank. Other sums are divided and rounded again: 1234567 with divisor 10000
                    // gives 123.4567.
                    if (sum == 0)
                        x.ReplaceText(u'#' + alias, QStringLiteral(" "));
                    else
                        x.ReplaceAmount(u'#' + alias, std::round(sum / col.divisor * 10000) / 10000);
                }
            if (sheet != 2)
                x.ReplaceText(QStringLiteral("[ANUL]"), Year);
            Sx.Close();
            TContor::Instance().Step();
        }

        TContor::Instance().Descr->setText(QStringLiteral("Finalizare total..."));
        TContor::Instance().Bar->setMaximum(2);
        TContor::LetRun();
        // Cap11 holds the years side by side in numbered columns instead of in an ANUL field: 2015
        // gives 1 and 2019 gives 5, so 2017 reads TIP3 and SUPRAF3.
        const QString k = QString::number(year - 2014);
        Sx.SQL.clear();
        Sx.Params.clear();
        // One row per type, with the count and the summed area of the records whose area for that
        // year is above 0.
        Sx.SQL << QStringLiteral("SELECT TIP%1 AS TIP, Count(*) AS T1, SUM(SUPRAF%1) AS S1").arg(k)
               << QStringLiteral("FROM ") + table(data, QStringLiteral("Cap11"))
               << QStringLiteral("WHERE SUPRAF%1>0").arg(k);
        if (filtered)
            Sx.SQL << chosen;
        Sx.SQL << QStringLiteral("GROUP BY TIP%1").arg(k) << QStringLiteral("ORDER BY TIP%1").arg(k);
        Sx.Open();
        TContor::LetRun();
        x.SelectSheet(19);
        Sx.First();
        x.FillFromDataSet(Sx);
        Sx.Close();
        TContor::Instance().Step();

        // Params needs no clearing here, since the Cap11 statement bound none. This list takes the
        // whole table, whatever the year or the chosen households.
        Sx.SQL.clear();
        Sx.SQL << QStringLiteral("SELECT *") << QStringLiteral("FROM ") + table(data, QStringLiteral("Cap12"))
               << QStringLiteral("ORDER BY ATESTDATA, ATESTNR");
        Sx.Open();
        TContor::LetRun();
        TContor::Instance().Step();
        x.SelectSheet(20);
        Sx.First();
        x.FillFromDataSet(Sx);
        Sx.Close();

        x.SelectSheet(1);
        TContor::Instance().Stop();
        x.SaveReport(true);
    });
}

void ConnectTotalCap()
{
    // The lambda captures nothing and gets the session at each call, so it can be set once at
    // start.
    MainSession::OpenTotals = [](MainSession& main) {
        // One dialog for the program's life: the type chosen stays for the next run.
        auto* dialog = main.Owner().findChild<TTotalCap*>(QString(), Qt::FindDirectChildrenOnly);
        if (!dialog)
            dialog = new TTotalCap(main.routines(), main.OwnerAs<QWidget>());
        // Runs for a found dialog and a new one alike. A new one is given a parent, which owns it
        // and through which later calls can find it again.
        dialog->Execute(main.WorkingYear());
    };
}
