// The population list on a generated register, checked against an independent selection from
// the tables (python3-dbfread) and read back with python3-openpyxl.
#include "bench/gen/generator.h"
#include "common/shared_register.h"
#include "core/routines.h"
#include "platform/sql/sql.h"
#include "platform/workbook/workbook.h"
#include "reports/populationlist.h"

#include "common/date_typing.h"
#include "common/queued_input.h"
#include "common/test_support.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

using testsupport::TempDir;

namespace {

class Session : public TForm1Routines {};

class PopulationList : public testsupport::SharedRegister<PopulationList> {
public:
    static constexpr int kHouseholds = 150, kSeed = 47;

protected:
    // Each test gets a new dialog, so filters never carry over from one test to the next, while
    // the data directory comes from the shared fixture base.
    void SetUp() override
    {
        session.DataDir = dir->file(QStringLiteral("data"));
        session.ProgDir = dir->path();
        QDir().mkpath(session.ProgDir + QStringLiteral("/Temp"));
        dialog = std::make_unique<TEviPop>(session);
        dialog->Year = QStringLiteral("2017");
        dialog->OpenReport = false;
    }
    // Runs the dialog through "&Arata Lista" after set() chose the filters.
    void run(const std::function<void(TEviPop&)>& set)
    {
        // The callback must be registered before Execute() is called, since it is what fills in
        // the filters and presses the button once the dialog is up. set is captured by value, but
        // whatever it refers to must outlive this call.
        testsupport::whenShown(dialog.get(), std::function<void()>([this, set] {
                                   set(*dialog);
                                   dialog->MemoBut->click();
                               }));
        dialog->Execute();
    }
    // An invalid from is passed on as an empty string, meaning no lower bound. The upper date is
    // not a parameter: it is read from Data1, so the script uses whatever the dialog holds after
    // the run.
    QString check(const QString& locality, int sex, const QDate& from)
    {
        QByteArray out, err;
        testsupport::run(testsupport::debianPython(),
                         {QStringLiteral(TEST_SOURCE_DIR "/reports/check_population.py"), session.DataDir,
                          dialog->OutputFile, QStringLiteral("2017"), locality, QString::number(sex),
                          from.isValid() ? from.toString(Qt::ISODate) : QString(),
                          dialog->Data1->date().toString(Qt::ISODate)},
                         &out, &err, 120000);
        // Error output is appended so that a script failure shows up in the test message. Trimming
        // matters because callers compare the whole reply with "OK 0".
        return QString::fromUtf8(out + err).trimmed();
    }

    Session session;
    std::unique_ptr<TEviPop> dialog;
};

TEST_F(PopulationList, DefaultsListEveryLivingResidentUpToToday)
{
    run([](TEviPop&) {});
    // Stops here without a file, because everything below opens it.
    ASSERT_FALSE(dialog->OutputFile.isEmpty());
    wb::Workbook book;
    book.open(dialog->OutputFile);
    EXPECT_EQ(book.cellText(1, 3), QStringLiteral("* indiferent *"));
    EXPECT_EQ(book.cellText(2, 3), QStringLiteral("* indiferent *"));
    EXPECT_TRUE(check(QString(), 0, QDate()).startsWith(QStringLiteral("OK "))) << check(QString(), 0, QDate()).toStdString();
    REQUIRE_READER(soffice, "soffice");
    testsupport::TempDir pdf;
    QByteArray report;
    EXPECT_EQ(testsupport::checkPrinted(soffice, {dialog->OutputFile}, pdf.path(), &report), 0) << report.constData();
}

TEST_F(PopulationList, FiltersMatchAnIndependentSelection)
{
    struct Case {
        int locality;   // item of Localit
        int sex;
        QDate from;
    } cases[] = {{1, 0, QDate(1900, 1, 10)}, {0, 2, QDate(1900, 1, 9)}, {2, 1, QDate(1960, 5, 1)}};
    // One dialog serves all three runs, so each case sets all three filters, even those it leaves
    // at index 0.
    for (const Case& c : cases) {
        QString locality;
        run([&](TEviPop& d) {
            d.Localit->setCurrentIndex(c.locality);
            // Index 0 becomes an empty string, which tells the check not to filter by locality.
            locality = c.locality ? d.Localit->currentText() : QString();
            d.Sex->setCurrentIndex(c.sex);
            EXPECT_TRUE(testsupport::typeDateAfterClick(d.Data0, c.from.toString(u"dd.MM.yyyy")));
        });
        // 09.01.1900 adds no lower bound, 10.01.1900 does.
        const QDate bound = QDate(1899, 12, 30).daysTo(c.from) > 10 ? c.from : QDate();
        const QString result = check(locality, c.sex, bound);
        EXPECT_TRUE(result.startsWith(QStringLiteral("OK ")) && result != QStringLiteral("OK 0"))
            << result.toStdString();
    }
}

// Both dates typed whole with a Tab between them and after them, every key queued first, as a
// clerk types the range: the list holds the residents born in it.
TEST_F(PopulationList, ARangeTypedWithTabBetweenItsDatesBoundsTheList)
{
    run([](TEviPop& d) {
        // A failed ASSERT leaves only this lambda; run() still clicks the button and the check
        // below still executes.
        ASSERT_TRUE(testsupport::typeDateAfterClick(d.Data0, "01.05.1960"));
        // The first Tab leaves Data0 and the last one leaves Data1, which should put the focus on
        // MemoBut.
        EXPECT_TRUE(testsupport::typeQueued("\t31.12.1990\t"));
        EXPECT_TRUE(d.MemoBut->hasFocus());
        EXPECT_EQ(d.Data0->date(), QDate(1960, 5, 1));
        EXPECT_EQ(d.Data1->date(), QDate(1990, 12, 31));
    });
    // Only the lower date is given; 31.12.1990 reaches the script through Data1.
    const QString result = check(QString(), 0, QDate(1960, 5, 1));
    EXPECT_TRUE(result.startsWith(QStringLiteral("OK ")) && result != QStringLiteral("OK 0")) << result.toStdString();
}

} // namespace
