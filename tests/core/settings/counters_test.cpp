// Identifier counters under INDEX of the data folder's settings file.
#include "core/ini.h"
#include "core/settings.h"
#include "platform/dbf/transaction.h"

#include "common/test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <memory>
#include <set>

using testsupport::TempDir;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Checks how identifier counters are taken, stored and protected against giving a number twice.
// Data joins a TempDir with settings that use it as data folder, so a test starts without a
// settings file. NextId and its relatives read the counter, return it and store the following
// number; while a HeldCounters exists for the settings, that happens in memory until Write. The
// stored function reads the file through its own IniFile and so sees what is on disk, not what is
// held. The last two tests work together: one starts this program twice to run the other.
struct Data {
    // Declared before s, so the folder exists when the constructor body uses it and outlives the
    // settings object.
    TempDir dir;
    TForm1Settings s;
    Data() { s.DataDir = dir.path(); }
    QString stored(const QString& key) const
    {
        // The default marks a missing key, which an empty default could not tell from an empty
        // value.
        return IniFile(dir.file("HOLVIK.set")).ReadString("INDEX", key, "(lipsa)");
    }
};

TEST(Counters, TakingACounterReturnsItAndStoresTheNext)
{
    // The stored number is the next one to give. A missing counter, 0 and text that is no number
    // all start at 1, while a negative value is used as it stands: -5 is given and -4 stored.
    const struct {
        const char* stored;  // nullptr: missing
        qint64 taken;
        const char* after;
    } cases[] = {
        {nullptr, 1, "2"}, {"0", 1, "2"}, {"-5", -5, "-4"}, {"12", 12, "13"}, {"abc", 1, "2"},
    };
    for (const auto& c : cases) {
        // A null pointer cannot be streamed as text, hence the substitute for the missing row.
        SCOPED_TRACE(c.stored ? c.stored : "missing");
        Data d;
        if (c.stored)
            d.s.WriteIndexText("IDVOL", c.stored);
        EXPECT_EQ(d.s.NextId("IDVOL"), c.taken);
        EXPECT_EQ(d.stored("IDVOL"), c.after);
    }
    Data d;
    EXPECT_EQ(d.s.NextIdText("IDID"), "1");
    // Keys are compared without case, so this continues the counter of the line above.
    EXPECT_EQ(d.s.NextIdText("idid"), "2");
    d.s.SetId("IDID", 12);
    // Reading the current number does not use it up: the next call still gives 12 and then stores
    // 13.
    EXPECT_EQ(d.s.CurrentIdText("IDID"), "12");
    EXPECT_EQ(d.s.NextIdText("IDID"), "12");
    EXPECT_EQ(d.stored("IDID"), "13");
}

// The last identifier a counter holds is given once; past it the counter refuses, with the
// file as it was, instead of wrapping to numbers given before.
TEST(Counters, ACounterAtItsLastIdentifierRefusesInsteadOfWrapping)
{
    // The number after the last one given must still fit in 64 bits. From ...805 two can be taken,
    // 805 and 806, leaving 807; from ...806 two cannot, and nothing is taken. Values too large to
    // read are refused, not restarted at 1 like other text. 9007199254740993 is 2^53 + 1, which a
    // double cannot hold, so it shows that the arithmetic stays in integers.
    const struct {
        const char* stored;
        qint64 count;      // taken at once
        // The first number of the block; the caller owns count numbers from there on.
        qint64 taken;      // 0: refused
        const char* after;
    } cases[] = {
        {"9223372036854775806", 1, 9223372036854775806, "9223372036854775807"},
        {"9223372036854775807", 1, 0, "9223372036854775807"},
        {"9223372036854775805", 2, 9223372036854775805, "9223372036854775807"},
        {"9223372036854775806", 2, 0, "9223372036854775806"},
        {"9223372036854775808", 1, 0, "9223372036854775808"},
        {"1e30", 1, 0, "1e30"},
        {"9007199254740993", 1, 9007199254740993, "9007199254740994"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // The limit must hold both when the file is updated directly and when the counter is held
        // in memory.
        for (const bool held : {false, true}) {
            Data d;
            d.s.WriteIndexText("IDID", c.stored);
            std::unique_ptr<TForm1Settings::HeldCounters> counters;
            if (held)
                counters = std::make_unique<TForm1Settings::HeldCounters>(d.s);
            if (c.taken) {
                EXPECT_EQ(d.s.NextIds("IDID", c.count), c.taken);
            } else {
                // Caught by hand so that the message can be checked as well as the type.
                try {
                    d.s.NextIds("IDID", c.count);
                    ADD_FAILURE() << "an identifier was given";
                } catch (const dbf::Error& e) {
                    EXPECT_TRUE(e.message().startsWith("Contorul de identificatori IDID a ajuns la ")) << e.message().toStdString();
                }
            }
            // Written after a refusal too: the held copy must not have moved, or the file would
            // change here.
            if (counters)
                counters->Write();
            EXPECT_EQ(d.stored("IDID"), c.after);
        }
    }
}

TEST(Counters, CurrentIdOfAMissingCounterIsOneAndWritesNothing)
{
    Data d;
    // A missing counter reads as 1, the number NextId would give, but asking must not create the
    // settings file.
    EXPECT_EQ(d.s.CurrentId("IDLOG"), 1);
    EXPECT_FALSE(QFile::exists(d.dir.file("HOLVIK.set")));
}

TEST(Counters, HeldCountersGiveTheSameNumbersAndAreWrittenOnce)
{
    // plain takes its numbers straight from the file and serves as the model for held; other shows
    // that holding is tied to one data folder.
    Data plain, held, other;
    for (Data* d : {&plain, &held})
        d->s.WriteIndexText("IDID", "41");
    other.s.WriteIndexText("IDID", "7");
    // Keys repeat and differ in case on purpose. IDID is taken three times from 41, giving 41, 42
    // and 43, so the held counter then stands at 44.
    const QStringList keys{"IDVOL", "IDID", "idid", "IDLOG", "IDID", "IDVOL"};
    QList<qint64> expected;
    for (const QString& k : keys)
        expected << plain.s.NextId(k);
    {
        TForm1Settings::HeldCounters counters(held.s);
        QList<qint64> taken;
        for (const QString& k : keys)
            taken << held.s.NextId(k);
        EXPECT_EQ(taken, expected);
        EXPECT_EQ(held.s.CurrentId("IDID"), 44);
        // Nothing written yet; another folder takes its counters from its file.
        EXPECT_EQ(held.stored("IDID"), "41");
        EXPECT_EQ(held.stored("IDVOL"), "(lipsa)");
        // This object is not held, so its counter goes to its own file at once even while counters
        // exists.
        EXPECT_EQ(other.s.NextId("IDID"), 7);
        EXPECT_EQ(other.stored("IDID"), "8");
        counters.Write();
        // The same file, new keys in the order they were first taken.
        EXPECT_EQ(readFile(held.dir.file("HOLVIK.set")), readFile(plain.dir.file("HOLVIK.set")));
        // A counter set while held is read from the file again.
        held.s.SetId("IDLOG", 20);
        // SetId goes past the held value, which must then be dropped; IDID stays held and goes on
        // from 44.
        EXPECT_EQ(held.s.NextId("IDLOG"), 20);
        EXPECT_EQ(held.s.NextId("IDID"), 44);
        // Write can be called again in the same scope, and has to be: the two numbers just taken
        // are not in the file yet.
        counters.Write();
    }
    EXPECT_EQ(held.stored("IDLOG"), "21");
    EXPECT_EQ(held.stored("IDID"), "45");

    // Given up without Write: the file keeps what it held.
    {
        TForm1Settings::HeldCounters counters(held.s);
        // Without Write this number is not used up, and the same 45 is given again after the
        // block. Numbers taken while held count once they are written.
        EXPECT_EQ(held.s.NextId("IDID"), 45);
    }
    EXPECT_EQ(held.stored("IDID"), "45");
    EXPECT_EQ(held.s.NextId("IDID"), 45);
}

// Run by the test below in a separate process: takes 1000 identifiers and prints them.
TEST(Counters, ChildTakesIdentifiers)
{
    // Set by the parent test below; in an ordinary run it is empty and the test is skipped.
    const QString folder = qEnvironmentVariable("REG_COUNTER_CHILD_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by TwoProcessesNeverShareAnIdentifier";
    // The lock is polled, not queued: under a loaded machine one child may wait long for it.
    dbf::setLockTimeout(300000);
    TForm1Settings s;
    s.DataDir = folder;
    QByteArray out;
    for (int i = 0; i < 1000; ++i)
        out += QByteArray::number(s.NextId("IDID")) + '\n';
    // The process id in the name keeps the two children apart and lets the parent find each file.
    QFile f(folder + "/ids-" + QByteArray::number(QCoreApplication::applicationPid()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(out);
}

TEST(Counters, TwoProcessesNeverShareAnIdentifier)
{
    Data d;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("REG_COUNTER_CHILD_DIR", d.dir.path());
    QProcess a, b;
    std::vector<qint64> pids;
    for (QProcess* p : {&a, &b}) {
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        // Both children are started before either is waited for, so that they compete for the same
        // counter.
        p->start(QCoreApplication::applicationFilePath(),
                 {"--gtest_filter=Counters.ChildTakesIdentifiers"});
        ASSERT_TRUE(p->waitForStarted());
        // Read while the child runs, because QProcess gives 0 once it has finished.
        pids.push_back(p->processId());
    }
    for (QProcess* p : {&a, &b}) {
        ASSERT_TRUE(p->waitForFinished(300000));
        // A failed check in the child gives a non-zero exit code; with the channels merged,
        // readAll shows its whole output.
        ASSERT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
    }
    std::set<qint64> ids;
    int count = 0;
    for (qint64 pid : pids) {
        const QByteArray out = readFile(d.dir.file("ids-" + QString::number(pid)));
        for (const QByteArray& line : out.split('\n')) {
            // The text ends with a line break, so split yields an empty last piece that would
            // count as identifier 0.
            if (line.isEmpty())
                continue;
            ids.insert(line.toLongLong());
            ++count;
        }
    }
    // The count shows that nothing is missing, the set that nothing was given twice. Starting at
    // 1, 2000 numbers leave 2001 as the next.
    EXPECT_EQ(count, 2000);
    EXPECT_EQ(ids.size(), 2000u);
    EXPECT_EQ(d.stored("IDID"), "2001");
}

} // namespace
