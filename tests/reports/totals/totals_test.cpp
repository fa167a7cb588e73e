// The totals per chapter on a generated register, read back by an independent reader.
#include "reports/totalcap.h"

#include "bench/gen/generator.h"
#include "common/shared_register.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/progresswindow.h"
#include "core/routines.h"
#include "core/rowtitles.h"
#include "platform/workbook/workbook.h"
#include "platform/shell/shell.h"
#include "platform/sql/sql.h"

#include "common/test_support.h"
#include "common/recording_shell.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

using testsupport::TempDir;

namespace {

using testsupport::RecordingShell;

// report() drives the totals form as a user would and hands back the saved workbook; check() gives
// that workbook and the tables to a separate Python script, which does its own sums. The expected
// numbers are thus not written here and follow whatever the register holds.
class Totals : public testsupport::SharedRegister<Totals> {
public:
    // A fixed seed keeps the generated register the same from run to run, so a failure can be
    // repeated.
    static constexpr int kHouseholds = 300, kSeed = 7;

protected:
    void SetUp() override
    {
        // The recording shell notes the files the report opens. The paths are set anew for each
        // test, so one that points owner at another folder does not affect the next.
        shell::setCurrent(&shell);
        owner.ProgDir = dir->path();
        owner.DataDir = dir->file(QStringLiteral("data"));
        owner.TempDir = dir->file(QStringLiteral("Temp/TmpRA"));
        QDir().mkpath(owner.TempDir);
    }
    // The shell is a member of the fixture and dies with it, so the global pointer must not keep
    // its address.
    void TearDown() override { shell::setCurrent(nullptr); }

    struct Filter {
        QString year;
        QString locality; // empty: "* indiferent *"
        int type = 0;     // 0: "* indiferent *"
    };

    // Runs the report; returns the saved workbook.
    QString report(const Filter& f)
    {
        // The locality box is filled by hand: index 0 is no filter and index 1 the wanted place.
        // The type box needs no filling, and f.type is used directly as its index.
        TTotalCap t(owner);
        t.Localit->addItem(QStringLiteral("* indiferent *"));
        if (!f.locality.isEmpty()) {
            t.Localit->addItem(f.locality);
            t.Localit->setCurrentIndex(1);
        }
        t.TipRA->setCurrentIndex(f.type);
        // Forgets earlier runs, so that the count below speaks of this run alone.
        shell.opened.clear();
        t.ComputeTotals(f.year);
        // The work table has to be gone after a failed run as well, since the failure test also
        // comes through here.
        EXPECT_FALSE(QFileInfo::exists(owner.ProgDir + QStringLiteral("/Total.dbf")));
        // An empty string stands for no workbook and also for more than one.
        return shell.opened.size() == 1 ? shell.opened[0] : QString();
    }

    // Checks every chapter cell, the summary, buildings and certificates against the tables.
    void check(const Filter& f, const QString& recalculated = {})
    {
        const QString saved = report(f);
        // ASSERT leaves check() only; the calling test goes on.
        ASSERT_FALSE(saved.isEmpty());
        QStringList args{QStringLiteral(TEST_SOURCE_DIR "/reports/totals/check_totals.py"), saved,
                         owner.DataDir, f.year, QStringLiteral("--titles"), titlesFile()};
        // A filter is passed on only when set. Without it the script sums over the whole register,
        // as the report does.
        if (!f.locality.isEmpty())
            args << QStringLiteral("--locality") << f.locality;
        if (f.type)
            args << QStringLiteral("--type") << QString::number(f.type);
        if (!recalculated.isEmpty())
            args << QStringLiteral("--recalculated") << recalculated;
        QByteArray out, err;
        EXPECT_EQ(testsupport::run(testsupport::debianPython(), args, &out, &err), 0)
            << out.constData() << err.constData();
    }

    void check(const QString& year, const QString& locality = {}) { check(Filter{year, locality, 0}); }

    // The household window's row titles, for the reader to compare the sheets with.
    QString titlesFile()
    {
        QByteArray lines;
        for (const char* grid : {"Cap2aS", "Cap3S", "Cap4aS", "Cap4A1S", "Cap4b1S", "Cap4b2S", "Cap4cS",
                                 "Cap5aS", "Cap5bS", "Cap5cS", "Cap5dS", "Cap6S", "Cap7S", "Cap8S", "Cap9S",
                                 "Cap10aS", "Cap10bS"}) {
            const QStringList titles = chapters::ChapterRowTitles(QString::fromLatin1(grid));
            EXPECT_FALSE(titles.isEmpty()) << grid;
            // Rows are numbered from 1. The title is put in last, so a percent sign with a digit
            // inside it cannot be taken for a placeholder.
            for (int i = 0; i < titles.size(); ++i)
                lines += QStringLiteral("%1\t%2\t%3\n").arg(QLatin1String(grid)).arg(i + 1).arg(titles[i]).toUtf8();
        }
        const QString path = dir->file(QStringLiteral("titles.txt"));
        testsupport::writeFile(path, lines);
        return path;
    }

    QString firstLocality()
    {
        sql::Query q;
        // Any locality will do, so no order is asked for. The name is trimmed because dBase pads
        // text fields with spaces.
        q.SQL << QStringLiteral("SELECT LOCALIT FROM ") +
                     sql::quotedTable(owner.DataDir + QStringLiteral("/Volume.dbf"))
              << QStringLiteral("LIMIT 1");
        q.Open();
        return q.FieldByName(QStringLiteral("LOCALIT")).toString().trimmed();
    }

    void exec(const QString& text, const QVariantList& params = {})
    {
        sql::Query q;
        q.SQL << text;
        q.Params = params;
        q.ExecSQL();
    }

    QString data(const char* name) const
    {
        // Built from owner.DataDir at each call, so it follows a test that changes the folder.
        return sql::quotedTable(owner.DataDir + QLatin1Char('/') + QLatin1String(name));
    }

    RecordingShell shell;
    TForm1Routines owner;
};


TEST_F(Totals, EveryChapterCellIsTheSumOfTheTablesWithoutFilter)
{
    check(QStringLiteral("2017"));
}

TEST_F(Totals, ALocalityNarrowsTheSumsToItsHouseholds)
{
    check(QStringLiteral("2019"), firstLocality());
}

TEST_F(Totals, TypeAloneAndTypeWithLocalityNarrowTheSums)
{
    const QString locality = firstLocality();
    for (const Filter& f : {Filter{QStringLiteral("2018"), {}, 1}, Filter{QStringLiteral("2016"), locality, 1}}) {
        // Names the filter in a failure message, which would otherwise look the same for both
        // passes.
        SCOPED_TRACE(f.locality.toStdString() + " " + std::to_string(f.type));
        check(f);
    }
    // A quote in the locality is a value like any other.
    const QString quoted = QStringLiteral("Valea lui O'Neill");
    // Values are bound, so the quote needs no escaping here; the report is what has to cope with
    // it. The rename stays in the shared register, and later tests are unharmed because
    // firstLocality() reads the name afresh.
    exec(QStringLiteral("UPDATE ") + data("Volume.dbf") + QStringLiteral(" SET LOCALIT=? WHERE LOCALIT=?"),
         {quoted, locality});
    check(Filter{QStringLiteral("2015"), quoted, 0});
}

TEST_F(Totals, StoredUnitsBecomeShownUnits)
{
    // One household holds all of 2a row 1 and of 10a row 1's quantity in 2017.
    exec(QStringLiteral("UPDATE ") + data("Cap2A.dbf") + QStringLiteral(" SET LOC1=0 WHERE ANUL=2017"));
    // Clearing the column first leaves one household's value as the whole sum. These changes stay
    // in the register, but the other tests compare with the tables as they then are.
    exec(QStringLiteral("UPDATE ") + data("Cap10A.dbf") + QStringLiteral(" SET C1=0 WHERE ANUL=2017"));
    // The lowest household number is taken over the whole table, not just 2017, so that household
    // must have rows in 2017 for the value to land.
    exec(QStringLiteral("UPDATE ") + data("Cap2A.dbf") +
             QStringLiteral(" SET LOC1=12345 WHERE ANUL=2017 AND IDID=(SELECT MIN(IDID) FROM ") + data("Cap2A.dbf") + u')');
    exec(QStringLiteral("UPDATE ") + data("Cap10A.dbf") +
             QStringLiteral(" SET C1=1500 WHERE ANUL=2017 AND IDID=(SELECT MIN(IDID) FROM ") + data("Cap10A.dbf") + u')');
    const QString saved = report(Filter{QStringLiteral("2017"), {}, 0});
    ASSERT_FALSE(saved.isEmpty());
    wb::Workbook book;
    book.open(saved);
    book.setActiveSheet(book.sheetIndex(QStringLiteral("Cap.2a)")));
    // 12345 square metres are 1.2345 hectares. In chapter 10a, below, the divisor is 1000: 1500
    // becomes 1.5.
    EXPECT_DOUBLE_EQ(book.cell(5, 3).toDouble(), 1.2345);
    book.setActiveSheet(book.sheetIndex(QStringLiteral("Cap.10a)")));
    EXPECT_DOUBLE_EQ(book.cell(5, 4).toDouble(), 1.5);
}

TEST_F(Totals, AFailureMidwayStopsRemovesTheWorkTableAndSaysWhy)
{
    // A chapter table that cannot be read, met after the work table was made; broken in a copy
    // of the register, so the suite's other tests find the shared one whole.
    const QString copy = dir->file(QStringLiteral("broken"));
    QDir().mkpath(copy);
    QString cap9;
    for (const QFileInfo& f : QDir(owner.DataDir).entryInfoList(QDir::Files)) {
        ASSERT_TRUE(QFile::copy(f.absoluteFilePath(), copy + u'/' + f.fileName()));
        // The name is compared without case, as the file on disk may be spelled differently.
        if (f.fileName().compare(QStringLiteral("Cap9.dbf"), Qt::CaseInsensitive) == 0)
            cap9 = copy + u'/' + f.fileName();
    }
    ASSERT_FALSE(cap9.isEmpty());
    testsupport::writeFile(cap9, "not a table");
    owner.DataDir = copy;
    // Lets go of tables opened from the shared folder, so the report reads the copy.
    sql::Database::instance().reset();
    // Resets once more on each way out, a failed ASSERT included, so no later test works with what
    // was opened from the broken copy.
    struct Whole {
        ~Whole() { sql::Database::instance().reset(); }
    } whole;
    TErori::ScriptScope script;
    TErori::Instance().Answer(TErori::mrOk);
    // firstLocality() already reads from the copy here, whose Volume table is intact.
    EXPECT_TRUE(report(Filter{QStringLiteral("2017"), firstLocality(), 0}).isEmpty());
    ASSERT_EQ(TErori::Instance().Shown().size(), 1);
    EXPECT_EQ(TErori::Instance().Shown()[0].title, QStringLiteral("Totalizare"));
    EXPECT_EQ(TErori::Instance().Shown()[0].kind, TErori::mtError);
    EXPECT_FALSE(TContor::Instance().isVisible());
}

TEST_F(Totals, LibreOfficeRecalculatesThePositionsAndKeepsTheCharts)
{
    REQUIRE_READER(soffice, "soffice");
    const QString saved = report(Filter{QStringLiteral("2017"), {}, 0});
    ASSERT_FALSE(saved.isEmpty());
    const QString out = dir->file(QStringLiteral("lo"));
    QDir().mkpath(out);
    QByteArray err;
    ASSERT_EQ(testsupport::libreOfficeConvert(soffice, saved, QStringLiteral("xlsx"), out, &err), 0) << err.constData();
    // The result has the same file name as the original, so it needs a folder of its own.
    const QString recalculated = out + u'/' + QFileInfo(saved).fileName();
    ASSERT_TRUE(QFileInfo::exists(recalculated)) << err.constData();
    // check() is not used because it would run the report again, and the recalculated file has to
    // be compared with the very workbook it was converted from.
    QStringList args{QStringLiteral(TEST_SOURCE_DIR "/reports/totals/check_totals.py"), saved, owner.DataDir,
                     QStringLiteral("2017"), QStringLiteral("--recalculated"), recalculated};
    QByteArray stdoutText;
    EXPECT_EQ(testsupport::run(testsupport::debianPython(), args, &stdoutText, &err), 0)
        << stdoutText.constData() << err.constData();
}

TEST_F(Totals, PrintsEverySheetOnOnePageWidthWithItsDatesAndCaptions)
{
    REQUIRE_READER(soffice, "soffice");
    const QString saved = report(Filter{QStringLiteral("2017"), {}, 0});
    ASSERT_FALSE(saved.isEmpty());
    const QString out = dir->file(QStringLiteral("pdf"));
    QDir().mkpath(out);
    // From here on the name hides the fixture's report(), which is why the workbook is made first.
    QByteArray report;
    EXPECT_EQ(testsupport::checkPrinted(soffice, {saved}, out, &report), 0) << report.constData();
}

} // namespace
