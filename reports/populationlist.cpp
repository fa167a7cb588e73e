#include "reports/populationlist.h"

#include "core/mainwindow.h"
#include "core/messagewindow.h"
#include "core/routines.h"
#include "core/templates/workbookexport.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/sql.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

static void initPopulationTemplate()
{
    Q_INIT_RESOURCE(population);
}

namespace {

const char* const kAny = "* indiferent *";
const char* const kDate = "dd.MM.yyyy";

QString table(const QString& dataDir, const char* name)
{
    return sql::quotedTable(dataDir + QLatin1Char('/') + QLatin1String(name));
}

QDateEdit* dateEdit(QWidget* parent, const char* name, const QDate& date)
{
    auto* d = new QDateEdit(date, parent);
    d->setObjectName(QLatin1String(name));
    d->setDisplayFormat(QLatin1String(kDate));
    d->setCalendarPopup(true);
    d->setMinimumDate(QDate(1899, 12, 30));
    return d;
}

} // namespace

TEviPop::TEviPop(TForm1Routines& Routines, QWidget* parent) : QDialog(parent), m_routines(Routines)
{
    setObjectName(QStringLiteral("EviPop"));
    setWindowTitle(QStringLiteral("Evidenta Populatiei"));
    auto* grid = new QGridLayout(this);
    auto* title = new QLabel(QStringLiteral("Criterii de alegere a persoanelor"), this);
    title->setObjectName(QStringLiteral("Label2"));
    grid->addWidget(title, 0, 0, 1, 2);
    Sex = new QComboBox(this);
    Sex->setObjectName(QStringLiteral("Sex"));
    Sex->addItems({QLatin1String(kAny), QStringLiteral("masculin"), QStringLiteral("feminin")});
    Localit = new QComboBox(this);
    Localit->setObjectName(QStringLiteral("Localit"));
    // Day one of the date type, and the day the program started.
    Data0 = dateEdit(this, "Data0", QDate(1899, 12, 31));
    Data1 = dateEdit(this, "Data1", QDate::currentDate());
    grid->addWidget(new QLabel(QStringLiteral("Sex"), this), 1, 0);
    grid->addWidget(Sex, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Localitatea"), this), 2, 0);
    grid->addWidget(Localit, 2, 1);
    auto* born = new QLabel(QStringLiteral("Data nasterii"), this);
    born->setObjectName(QStringLiteral("Label4"));
    grid->addWidget(born, 3, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("incepand cu data de"), this), 4, 0);
    grid->addWidget(Data0, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("terminand cu data de"), this), 5, 0);
    grid->addWidget(Data1, 5, 1);
    MemoBut = new QPushButton(QStringLiteral("&Arata Lista"), this);
    MemoBut->setObjectName(QStringLiteral("MemoBut"));
    CloseBut = new QPushButton(QStringLiteral("&Renunt"), this);
    CloseBut->setObjectName(QStringLiteral("CloseBut"));
    grid->addWidget(MemoBut, 6, 0);
    grid->addWidget(CloseBut, 6, 1);
    connect(MemoBut, &QPushButton::clicked, this, [this] {
        m_confirmed = true;
        accept();
    });
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(sizeHint());
}

void TEviPop::keyPressEvent(QKeyEvent* event)
{
    // Enter moves on from the filters; Esc closes (QDialog's own handling).
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && focusWidget() != MemoBut &&
        focusWidget() != CloseBut) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TEviPop::Execute()
{
    m_confirmed = false;
    Localit->clear();
    Localit->addItem(QLatin1String(kAny));
    try {
        TForm1Routines::FillDistinct(Localit, m_routines.DataDir + QStringLiteral("/Volume.dbf"),
                                     QStringLiteral("LOCALIT"), QStringLiteral("TIPRA=?"), {1});
    } catch (const sql::SqlError& e) {
        TErori::Instance().Mesaj(windowTitle(), e.message(), TErori::mtError, TErori::mbOK);
        return;
    }
    Localit->setFocus();
    exec();
    if (!m_confirmed)
        return;
    QString reason;
    try {
        PopulationList();
        return;
    } catch (const sql::SqlError& e) {
        reason = e.message();
    } catch (const dbf::Error& e) {
        reason = e.message();
    } catch (const wb::WorkbookError& e) {
        reason = e.message();
    }
    TErori::Instance().Mesaj(windowTitle(), reason, TErori::mtError, TErori::mbOK);
}

void TEviPop::PopulationList()
{
    const QString data = m_routines.DataDir;
    sql::Query Sx;
    Sx.SQL << QStringLiteral("SELECT C.NUME||' '||C.INIT||'. '||C.PRENUME AS NUMEP,")
           << QStringLiteral("C.CNP, C.DATAN, I.POZ, I.STRADA1, I.NR1, I.BLOC1, I.SCARA1, I.ETAJ1, I.APART1,")
           << QStringLiteral("V.VOLUM, V.LOCALIT") << QStringLiteral("FROM ") + table(data, "CAP1.DBF") + QStringLiteral(" C")
           << QStringLiteral("JOIN ") + table(data, "IDENTIFICARE.DBF") + QStringLiteral(" I")
           << QStringLiteral("  ON C.IDID=I.IDID") << QStringLiteral("JOIN ") + table(data, "VOLUME.DBF") + QStringLiteral(" V")
           << QStringLiteral("  ON I.IDVOL=V.IDVOL") << QStringLiteral("WHERE C.DECEDAT<>? AND C.ANUL=?")
           << QStringLiteral("AND V.TIPRA=1") << QStringLiteral("AND I.ANULAT<>?");
    Sx.Params << QStringLiteral("DA") << Year.toInt() << QStringLiteral("DA");
    if (Localit->currentIndex() > 0) {
        Sx.SQL << QStringLiteral("AND V.LOCALIT=?");
        Sx.Params << Localit->currentText();
    }
    if (Sex->currentIndex() > 0) {
        Sx.SQL << QStringLiteral("AND C.CODSEX=?");
        Sx.Params << QString::number(Sex->currentIndex());
    }
    // Day numbers count from 30.12.1899: above 10 is a date after 09.01.1900.
    if (QDate(1899, 12, 30).daysTo(Data0->date()) > 10) {
        Sx.SQL << QStringLiteral("AND C.DATAN>=?");
        Sx.Params << Data0->date();
    }
    Sx.SQL << QStringLiteral("AND C.DATAN<=?") << QStringLiteral("ORDER BY V.LOCALIT COLLATE RO, NUMEP COLLATE RO");
    Sx.Params << Data1->date();
    Sx.Open();
    QCoreApplication::processEvents();
    Sx.First();

    const QString model = data + QStringLiteral("/EviPop.xlsx");
    initPopulationTemplate();
    // An edited template is kept; a missing one is written again.
    if (!QFileInfo::exists(model) && !TForm1Routines::SaveResource(QStringLiteral("EviPop"), QStringLiteral("Model"), model))
        throw wb::WorkbookError(QStringLiteral("Nu pot scrie modelul listei ") + model);
    TExportXLSModel x(m_routines);
    if (!x.OpenTemplate(model))
        throw wb::WorkbookError(QStringLiteral("Nu pot deschide modelul listei ") + model);
    x.ReplaceText(QStringLiteral("#LOCALITATEA"), Localit->currentText());
    x.ReplaceText(QStringLiteral("#SEX"), Sex->currentText());
    x.ReplaceText(QStringLiteral("#DATANASTERII"), Data0->date().toString(QLatin1String(kDate)) + QStringLiteral(" - ") +
                                                       Data1->date().toString(QLatin1String(kDate)));
    x.FillFromDataSet(Sx);
    x.SaveReport(OpenReport);
    OutputFile = x.OutputFile;
    Sx.Close();
    QCoreApplication::processEvents();
}

void ConnectPopulationList()
{
    TForm3::OpenPopulationList = [](TForm3& main) {
        auto* dialog = main.findChild<TEviPop*>(QString(), Qt::FindDirectChildrenOnly);
        if (!dialog)
            dialog = new TEviPop(main.routines(), &main);
        dialog->Year = main.WorkingYear();
        dialog->Execute();
    };
}
