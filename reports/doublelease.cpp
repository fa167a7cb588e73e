/*
 * Asks the operator for a period and lists the parcels that occur in more than one lease row
 * overlapping it. Execute runs the dialog modally and returns the flag that ListButonClick sets
 * once the two dates are in order; DoubleLeaseReport then reads the dates straight from Data0 and
 * Data1, so it counts on a confirmed Execute before it. The report copies the matching lease rows
 * into a temporary table, groups them through the member query Sx, and either fills a workbook or
 * shows a message. Sx outlives each run, so the report resets it at the end.
 */
#include "reports/doublelease.h"

#include "core/actionlog.h"
#include "platform/ui/dialogparts.h"
#include "platform/ui/messagewindow.h"
#include "core/routines.h"
#include "core/templates/workbookexport.h"
#include "reports/leasereports.h"
#include "reports/listsupport.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

// Serves both as the select list and as the GROUP BY, so the two cannot drift apart. Two leases
// count as the same parcel only when all ten columns agree: entries alike but for BLOCF form two
// groups of one and stay out of the report.
const char* const kGroup = "LOCALIT, TIPRA, VOLUM, POZ, NUME, CATEG, BLOCF, TARLA, NRTARLA, NRPARC";

QString dayText(const QDate& d)
{
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

TSelPer::TSelPer(TForm1Log& Log, TForm1Routines& Routines, QWidget* parent)
    : QDialog(parent), m_log(Log), m_routines(Routines)
{
    setObjectName(QStringLiteral("SelPer"));
    setWindowTitle(QStringLiteral("Raport"));
    const QDate today = m_log.Now().date();
    auto* grid = new QGridLayout(this);
    Label1 = new QLabel(QStringLiteral("Contracte de arenda active in perioada"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    grid->addWidget(Label1, 0, 0, 1, 2);
    Label2 = new QLabel(QStringLiteral("incepand cu data"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3 = new QLabel(QStringLiteral("pana la data"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    // addMonths keeps to real days: 29.02.2024 less twelve months gives 28.02.2023.
    Data0 = lists::DateEdit(this, "Data0", today.addMonths(-12));
    Data1 = lists::DateEdit(this, "Data1", today);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Data0, 1, 1);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(Data1, 2, 1);
    ListButon = new QPushButton(QStringLiteral("&Am ales"), this);
    ListButon->setObjectName(QStringLiteral("ListButon"));
    CloseBut = new QPushButton(QStringLiteral("&Renunt"), this);
    CloseBut->setObjectName(QStringLiteral("CloseBut"));
    grid->addWidget(ListButon, 3, 0);
    grid->addWidget(CloseBut, 3, 1);
    connect(ListButon, &QPushButton::clicked, this, &TSelPer::ListButonClick);
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
    for (QDateEdit* d : {Data0, Data1})
        d->installEventFilter(this);
    // Comes after the grid is filled, because the size hint is computed from its widgets.
    setFixedSize(sizeHint());
}

bool TSelPer::Execute(const QString& Title)
{
    // The same dialog can be shown many times, so an earlier confirmation must not survive a later
    // cancel.
    m_confirmed = false;
    Label1->setText(Title);
    Data0->setFocus();
    exec();
    return m_confirmed;
}

void TSelPer::ListButonClick()
{
    // QDate holds whole days: a time of day plays no part.
    if (Data1->date() < Data0->date()) {
        // Equal dates pass as a period of one day; a reversed pair leaves the dialog open for
        // correction.
        m_routines.ShowError(QStringLiteral("Interval de timp incorect!"), Data1);
        return;
    }
    m_confirmed = true;
    accept();
}

void TSelPer::keyPressEvent(QKeyEvent* event)
{
    // The period picker stays open on Esc; "&Renunt" or the close box cancel it.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TSelPer::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == Data0 || watched == Data1) && dialogparts::isPlainEnter(event)) {
        // Returning true below swallows the key; otherwise Enter would go on to the dialog and
        // could press its default button.
        focusNextChild();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// A lease overlaps the period when it starts by Data1 and ends on or after Data0, which is why the
// later date is bound first. For 01.03.2023 - 31.12.2023, a lease ending on 01.03.2023 still
// counts and one ending the day before does not.
void TSelPer::DoubleLeaseReport()
{
    const QString data = m_routines.DataDir;
    lists::RunFiles files(m_routines);
    lists::Guarded(QStringLiteral("Parcele"), [&] {
        const QString work = sql::quotedTable(files.Temp(QStringLiteral("CAD"), QStringLiteral(".dbf")));
        lists::Exec({QStringLiteral("CREATE TABLE ") + work,
                     QStringLiteral("(VOLUM DECIMAL(6,0), POZ DECIMAL(6,0), TIPRA DECIMAL(6,0), LOCALIT CHAR(40),"),
                     QStringLiteral("NUME CHAR(204), CATEG DECIMAL(6,0), BLOCF CHAR(20), TARLA CHAR(32),"),
                     QStringLiteral("NRTARLA CHAR(16), NRPARC CHAR(32))")});
        // Cancelled households count too: their double entries need mending as well.
        lists::Exec({QStringLiteral("INSERT INTO ") + work,
                     QStringLiteral("(VOLUM, POZ, TIPRA, LOCALIT, NUME, CATEG, BLOCF, TARLA, NRTARLA, NRPARC)"),
                     QStringLiteral("SELECT V.VOLUM, I.POZ, V.TIPRA, V.LOCALIT, ") + lease::HolderName(QStringLiteral("I")) +
                         QStringLiteral(","),
                     QStringLiteral("C.CATEG, C.BLOCF, C.TARLA, C.NRTARLA, C.NRPARC"),
                     QStringLiteral("FROM ") + lists::DataTable(data, "Cap15A") + QStringLiteral(" C"),
                     QStringLiteral("JOIN ") + lists::DataTable(data, "Identificare") + QStringLiteral(" I ON C.IDID=I.IDID"),
                     QStringLiteral("JOIN ") + lists::DataTable(data, "Volume") + QStringLiteral(" V ON I.IDVOL=V.IDVOL"),
                     QStringLiteral("WHERE C.PER0<=? AND C.PER1>=? AND C.SUPDATA>0")},
                    {Data1->date(), Data0->date()});
        Sx.Close();
        Sx.SQL = QStringList{QStringLiteral("SELECT ") + QLatin1String(kGroup) + QStringLiteral(", COUNT(*) AS NRA"),
                             QStringLiteral("FROM ") + work, QStringLiteral("GROUP BY ") + QLatin1String(kGroup),
                             QStringLiteral("ORDER BY LOCALIT COLLATE RO, TIPRA, VOLUM, POZ")};
        Sx.Params.clear();
        Sx.Open();
        // NRA is the number of lease rows in the group, so 1 is dropped and 2 or more stay. The
        // RecordCount test below relies on this filter being in place.
        Sx.SetFilter([](const sql::Query& q) { return q.AsInteger(QStringLiteral("NRA")) > 1; });
        if (Sx.RecordCount() == 0) {
            TErori::Instance().Mesaj(QStringLiteral("Parcele"),
                                     QStringLiteral("\rNu exista parcele date in Arenda de mai multe ori!"),
                                     TErori::mtInformation, TErori::mbOK);
            // Leaves only the lambda, so the reset of Sx after it still runs.
            return;
        }
        const QString model = lease::TemplateCopy(files, QStringLiteral("DUBARENDA"), QStringLiteral("Dubluri"));
        TExportXLSModel x(m_routines);
        lists::OpenTemplate(x, model);
        x.ReplaceText(QStringLiteral("[perioada]"), QStringLiteral("in perioada ") + dayText(Data0->date()) +
                                                         QStringLiteral(" - ") + dayText(Data1->date()));
        lease::WriteReport(x, Sx, m_routines.ReportFolder());
    });
    Sx.Close();
    Sx.ClearFilter();
    Sx.Params.clear();
}
