// The social-aid income form of a household, read back by openpyxl after LibreOffice recalculates it.
#include "issue_fixture.h"

#include "documents/certificates/incomeform.h"
#include "platform/ui/progresswindow.h"

#include <QFileInfo>
#include <QMap>

using namespace issuetest;

namespace {

class IncomeForm : public ListRegister {
protected:
    // Presses the income form's button on the list of household 1; the report opened, if any.
    QString run()
    {
        // Queued before Execute, which shows the list. The button is pressed first and then the
        // list is closed, so that Execute can return.
        testsupport::whenShown(list.get(), std::function<void()>([this] {
                                   list->AjSocBut->click();
                                   list->reject();
                               }));
        list->Execute(QStringLiteral("POPESCU ION"), QStringLiteral("1"));
        // value(0) gives an empty string when no report was opened, where plain indexing would be
        // out of range.
        return recorder.opened.value(0);
    }
};

// Cell -> value as openpyxl reads the recalculated workbook ("" for an empty cell).
QMap<QString, QString> recalculated(const QString& file, const QString& outDir, const QStringList& cells)
{
    // openpyxl computes no formulas and, with data_only, reads the results stored in the file, so
    // LibreOffice converts the workbook first to store fresh ones. The converted file keeps its
    // name, so outDir must not be the report's own folder. A failed conversion gives an empty map.
    QMap<QString, QString> out;
    const QString soffice = testsupport::findReader(QStringLiteral("soffice"));
    QByteArray err;
    if (testsupport::libreOfficeConvert(soffice, file, QStringLiteral("xlsx"), outDir, &err) != 0)
        return out;
    // repr keeps text and numbers apart: a text cell comes back in quotes, as 'Volumul : 3', and a
    // number without them.
    const QString script = QStringLiteral(
        "import sys, openpyxl\n"
        "ws = openpyxl.load_workbook(sys.argv[1], data_only=True)['UDE']\n"
        "for c in sys.argv[2:]:\n"
        "    v = ws[c].value\n"
        "    print(c + '=' + ('' if v is None else repr(v)))\n");
    QByteArray text;
    testsupport::run(testsupport::debianPython(),
                     QStringList{QStringLiteral("-c"), script, outDir + '/' + QFileInfo(file).fileName()} + cells, &text,
                     &err);
    // Only the first equals sign divides cell from value, so a value holding one stays whole.
    for (const QString& line : QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts))
        out.insert(line.section('=', 0, 0), line.section('=', 1));
    return out;
}

} // namespace

// 1 July still belongs to the first semester and 2 July opens the second. Once the working year is
// over the second holds whatever the month, as in February 2019 for 2016.
TEST(IncomeFormSemester, AfterTheFirstOfJulyOfTheWorkingYearTakesTheSecondSemester)
{
    const struct {
        QDate today;
        int year;
        const char* semester;
    } cases[] = {{QDate(2018, 3, 15), 2018, "SEMI"},
                 {QDate(2018, 7, 1), 2018, "SEMI"},
                 {QDate(2018, 7, 2), 2018, "SEMII"},
                 {QDate(2019, 2, 1), 2016, "SEMII"}};
    for (const auto& c : cases)
        EXPECT_EQ(certificates::IncomeSemester(c.today, c.year), QLatin1String(c.semester)) << c.today.toString().toStdString();
}

TEST_F(IncomeForm, QuantitiesHeadingsAndTheSumAfterRecalculation)
{
    REQUIRE_READER(soffice, "soffice");
    // The areas come out divided by 10000: 25000 in S2 gives 2.5 in D2, and S4 with S5, 15000
    // together, gives 1.5 in D3. The 35000 of chapter 4C gives 0.035 in D29.
    chapter("4A", 1, {{"S2", 25000}, {"S4", 10000}, {"S5", 5000}});
    chapter("4C", 1, {{"S1", 35000}});
    // The semesters hold different numbers, so D53 shows which was read: on 2 July, the date set
    // below, it must be 5 and not 2.
    sql::Database::instance().exec("UPDATE " + sql::quotedTable(host.DataDir + "/Cap7.dbf")
                                       + " SET SEMI56=2, SEMII56=5 WHERE IDID=1",
                                   {});
    view.Volume = QStringLiteral("3");
    view.Position = QStringLiteral("5");
    now = QDateTime(QDate(2019, 7, 2), QTime(9, 0));
    const QString report = run();
    ASSERT_TRUE(report.endsWith(QStringLiteral(".xlsx"))) << report.toStdString();
    EXPECT_EQ(QFileInfo(report).absolutePath(), QFileInfo(host.ProgDir).absoluteFilePath());
    const QString out = dir.path() + QStringLiteral("/lo");
    QDir().mkpath(out);
    const auto v = recalculated(report, out, {"D2", "H2", "D3", "D29", "H29", "D53", "D8", "H8", "E15", "E16", "E17",
                                              "E18", "F7"});
    EXPECT_EQ(v.value("D2"), "2.5");
    EXPECT_EQ(v.value("H2"), "425");
    EXPECT_EQ(v.value("D3"), "1.5");
    EXPECT_EQ(v.value("D29"), "0.035");
    EXPECT_EQ(v.value("D53"), "5");   // second semester
    // A quantity the household does not have leaves its cell empty and not 0.
    EXPECT_EQ(v.value("D8"), "");
    EXPECT_EQ(v.value("E15"), "'Localitatea : BERCENI'");
    EXPECT_EQ(v.value("E16"), "'Volumul : 3'");
    EXPECT_EQ(v.value("E17"), "'Pozitia : 5'");
    EXPECT_EQ(v.value("E18"), "'Titular : POPESCU ION'");
    // 425 + 1.5 * 74 + 0.035 * 1353 + 5 * 57
    EXPECT_NEAR(v.value("F7").toDouble(), 425 + 111 + 47.355 + 285, 1e-9) << v.value("F7").toStdString();
    QByteArray printed;
    EXPECT_EQ(testsupport::checkPrinted(soffice, {report}, dir.path() + QStringLiteral("/pdf"), &printed), 0)
        << printed.constData();
}

TEST_F(IncomeForm, AChapterThatCannotBeReadShowsAMessageAndNoForm)
{
    QString cap5d;
    // The name is matched without regard to case, since the file may be spelled otherwise on disk
    // and a file system can tell the cases apart.
    for (const QString& f : QDir(host.DataDir).entryList(QDir::Files))
        if (f.compare(QStringLiteral("Cap5D.dbf"), Qt::CaseInsensitive) == 0)
            cap5d = host.DataDir + '/' + f;
    testsupport::writeFile(cap5d, "not a table");
    sql::Database::instance().reset();
    TErori::ScriptScope script;
    // The answer has to be waiting before run, because the message appears while the list is still
    // open.
    TErori::Instance().Answer(TErori::mrOk);
    EXPECT_TRUE(run().isEmpty());
    ASSERT_EQ(TErori::Instance().Shown().size(), 1);
    EXPECT_EQ(TErori::Instance().Shown()[0].title, QStringLiteral("Formular Venit aj.soc."));
    // A failure must also clean up: the progress window is gone and no report file stays in the
    // program folder.
    EXPECT_FALSE(TContor::Instance().isVisible());
    EXPECT_TRUE(QDir(host.ProgDir).entryList({QStringLiteral("Rap*")}).isEmpty());
}

TEST(IncomeFormTemplate, TheCarriedTemplateIsWhatItsScriptMakes)
{
    testsupport::TempDir out;
    const QString made = out.file(QStringLiteral("Venit.xlsx"));
    QByteArray text, err;
    ASSERT_EQ(testsupport::run(testsupport::debianPython(),
                               {QStringLiteral(TEST_SOURCE_DIR "/../tools/make_venit_template.py"), made}, &text, &err),
              0)
        << err.constData();
    // The files are compared byte for byte, so the script must give the same bytes on each run,
    // and a change to it needs the carried template made again.
    EXPECT_EQ(testsupport::readFile(made), testsupport::readFile(QStringLiteral(SHARED_DATA_DIR "/Venit.xlsx")));
}
