/*
 * Shows the action log in a read-only grid and exports part of it to a workbook. Execute opens Lx,
 * copies its rows into the grid and runs the window, closing the query afterwards. Button1Click
 * uses a second query, Sx, so the export leaves the displayed cursor alone; it fills a temporary
 * copy of the template from the resources. Both run their database work inside reportguard::Run,
 * and failures in the export's own steps are thrown as workbook errors to reach it.
 */
#include "maintenance/logview.h"

#include "core/mainsession.h"
#include "core/reportguard.h"
#include "core/routines.h"
#include "core/templates/workbookexport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// Outside any namespace: the template lives in a static library.
static void initLogTemplate()
{
    // A linker may leave out resource data of a static library that nothing refers to; this
    // reference keeps it, and it must run before the template is read.
    Q_INIT_RESOURCE(logfinante);
}

namespace {

const QString kCaption = QStringLiteral("Istoric modificari date");

} // namespace

TLogView::TLogView(TForm1Routines& Routines, QWidget* parent) : QDialog(parent), m_routines(Routines)
{
    setObjectName(QStringLiteral("LogView"));
    setWindowTitle(kCaption);
    resize(820, 520);

    Label1 = new QLabel(QStringLiteral("Ultimele actiuni facute in program"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    SMDBGrid3 = new QTableWidget(0, 4, this);
    SMDBGrid3->setObjectName(QStringLiteral("SMDBGrid3"));
    SMDBGrid3->setHorizontalHeaderLabels(
        {QStringLiteral("Data"), QStringLiteral("Ora"), QStringLiteral("Actiunea"), QStringLiteral("Operator")});
    SMDBGrid3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SMDBGrid3->setSelectionBehavior(QAbstractItemView::SelectRows);
    SMDBGrid3->setSelectionMode(QAbstractItemView::SingleSelection);
    SMDBGrid3->verticalHeader()->hide();
    SMDBGrid3->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    Button1 = new QPushButton(QStringLiteral("Export Excel pentru Dep.Financiar"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    CloseBut = new QPushButton(QStringLiteral("&Inchide"), this);
    CloseBut->setObjectName(QStringLiteral("CloseBut"));

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Button1);
    bottom->addStretch();
    bottom->addWidget(CloseBut);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(SMDBGrid3, 1);
    layout->addLayout(bottom);

    connect(Button1, &QPushButton::clicked, this, &TLogView::Button1Click);
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
}

QString TLogView::logTable() const
{
    return sql::quotedTable(m_routines.DataDir + QStringLiteral("/Log.dbf"));
}

const QStringList& TLogView::FinanceChapters()
{
    // Compared with the upper-cased action text, so each entry must itself be in upper case. The
    // match is literal, spaces included, and may fall anywhere: "CAP.11" also finds "Modificare
    // cap.11 rand 3".
    static const QStringList chapters = {QStringLiteral("CAP.2 B"), QStringLiteral("CAP.2A"), QStringLiteral("CAP.15 A"),
                                         QStringLiteral("CAP.15 B"), QStringLiteral("CAP.11")};
    return chapters;
}

void TLogView::fillGrid()
{
    // Dropping to no rows first deletes the old items, so a refill cannot keep cells of an earlier
    // one.
    SMDBGrid3->setRowCount(0);
    SMDBGrid3->setRowCount(Lx.RecordCount());
    int row = 0;
    for (Lx.First(); !Lx.Eof(); Lx.Next(), ++row) {
        const QDate day = Lx.AsDate(QStringLiteral("DATAL"));
        // The order must follow the column headings set in the constructor; an invalid date shows
        // as an empty cell.
        const QStringList cells = {day.isValid() ? day.toString(QStringLiteral("dd.MM.yyyy")) : QString(),
                                   Lx.AsString(QStringLiteral("ORA")), Lx.AsString(QStringLiteral("ACTIUNE")),
                                   Lx.AsString(QStringLiteral("UTILIZATOR"))};
        for (int c = 0; c < cells.size(); ++c)
            SMDBGrid3->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
    // The loop left the cursor past the end; it returns to the record of the row selected below.
    Lx.First();
    if (row > 0)
        SMDBGrid3->selectRow(0);
}

void TLogView::Execute()
{
    const bool opened = reportguard::Run(kCaption, [&] {
        Lx.Close();
        // IDLOG decides within a day: of entries 41 and 42 of the same date, 42 stands first.
        Lx.SQL = QStringList{QStringLiteral("SELECT * FROM ") + logTable(), QStringLiteral("ORDER BY DATAL DESC, IDLOG DESC")};
        Lx.Open();
        fillGrid();
    });
    // When the log could not be read the window is not shown at all.
    if (!opened)
        return;
    exec();
    Lx.Close();
    SMDBGrid3->setRowCount(0);
}

void TLogView::Button1Click()
{
    // Declared outside the guarded block so the temporary file can be removed even when the export
    // stops halfway.
    QString model;
    reportguard::Run(kCaption, [&] {
        QStringList text = {QStringLiteral("SELECT * FROM ") + logTable()};
        QVariantList params;
        for (const QString& chapter : FinanceChapters()) {
            // The still empty parameter list marks the first chapter: it gets WHERE and the other
            // four OR, each with one placeholder. The parameter must be added after this line, as
            // "%CAP.2 B%" for the first.
            text << (params.isEmpty() ? QStringLiteral("WHERE") : QStringLiteral("OR")) + QStringLiteral(" (UPPER(ACTIUNE) LIKE ?)");
            params << QStringLiteral("%") + chapter + QStringLiteral("%");
        }
        text << QStringLiteral("ORDER BY IDLOG DESC");
        Sx.Close();
        Sx.SQL = text;
        Sx.Params = params;
        Sx.Open();

        initLogTemplate();
        // A private copy under a unique name, since the template is opened from disk and not from
        // the resources.
        model = m_routines.UniqueTempFile(QStringLiteral("FLog"), QStringLiteral(".xlsx"));
        if (model.isEmpty() || !TForm1Routines::SaveResource(QStringLiteral("LogFinante"), QStringLiteral("MODEL"), model))
            throw wb::WorkbookError(QStringLiteral("Nu pot scrie modelul raportului ") + QDir::toNativeSeparators(model));
        TExportXLSModel x(m_routines);
        if (!x.OpenTemplate(model))
            throw wb::WorkbookError(QStringLiteral("Nu pot deschide modelul raportului ") + QDir::toNativeSeparators(model));
        Sx.First();
        x.FillFromDataSet(Sx);
        x.SaveReport(true);
        // SaveReport gives no result that is used here; an empty OutputFile is the sign that no
        // report was named.
        if (x.OutputFile.isEmpty())
            throw wb::WorkbookError(QStringLiteral("Nu gasesc un nume liber pentru raport in dosarul ") +
                                    QDir::toNativeSeparators(m_routines.ReportFolder()) + QStringLiteral("!"));
    });
    // Reached after success and after a reported error alike. The export object went out of scope
    // with the block, so it no longer uses the model when that is deleted.
    Sx.Close();
    Sx.SQL.clear();
    Sx.Params.clear();
    if (!model.isEmpty())
        QFile::remove(model);
}

void ConnectLogView()
{
    MainSession::OpenLogView = [](MainSession& main) {
        // A new window for each opening, living on the stack: its queries and grid go when Execute
        // returns, and the owner serves only as parent.
        TLogView window(main.routines(), main.OwnerAs<QWidget>());
        window.Execute();
    };
}
