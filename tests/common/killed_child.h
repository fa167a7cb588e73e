// Kill tests: a child process (a "Child." test of the same executable) that kills itself at its
// n-th file change through the engine's I/O seam, as kill -9 would at that moment.
#pragma once
#include "platform/dbf/fileio.h"

#include <QCoreApplication>
#include <QMap>
#include <QProcess>
#include <QString>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace testsupport {

// Windows has no SIGKILL: the child ends at once with this code, its open files left as they
// are, which is what a kill leaves there.
constexpr int kKilledExitCode = 137;

[[noreturn]] inline void killSelf()
{
#ifdef SIGKILL
    std::raise(SIGKILL);
#endif
    std::_Exit(kKilledExitCode);
}

// In the child: counts the engine's file changes and dies at change killAt (0: never).
class KillAtChange : public dbf::fileio::Recorder {
public:
    explicit KillAtChange(int killAt) : m_killAt(killAt) { dbf::fileio::setRecorder(this); }
    ~KillAtChange() override { dbf::fileio::setRecorder(nullptr); }
    KillAtChange(const KillAtChange&) = delete;
    KillAtChange& operator=(const KillAtChange&) = delete;
    int changes() const { return m_count; }
    // Tells the parent how many changes a whole run made.
    void report() const
    {
        std::printf("changes %d\n", m_count.load());
        std::fflush(stdout);
    }

    void wrote(const QString&, qint64, const QByteArray&) override { tick(); }
    void truncated(const QString&, qint64) override { tick(); }
    void synced(const QString&) override { tick(); }
    void renamed(const QString&, const QString&) override { tick(); }
    void removed(const QString&) override { tick(); }

private:
    void tick()
    {
        if (++m_count == m_killAt)
            killSelf();
    }
    const int m_killAt;
    std::atomic<int> m_count{0};
};

struct ChildRun {
    bool killed = false;   // ended by the signal
    int changes = -1;      // what a whole run reported
    QByteArray output;
};

// Runs the test Child.<test> of this executable with the environment variables added.
inline ChildRun runChild(const QString& test, const QMap<QString, QString>& vars)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = vars.begin(); it != vars.end(); ++it)
        env.insert(it.key(), it.value());
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=Child.") + test});
    p.waitForFinished(120000);
    ChildRun r;
    r.output = p.readAll();
    r.killed = p.exitStatus() == QProcess::CrashExit || p.exitCode() == kKilledExitCode;
    for (const QByteArray& line : r.output.split('\n'))
        if (line.startsWith("changes "))
            r.changes = line.mid(8).trimmed().toInt();
    return r;
}

// Kill points spread over a run of total changes: about count of them, the first and the last
// changes among them.
inline QList<int> killPoints(int total, int count)
{
    QList<int> points;
    const int step = std::max(1, total / std::max(1, count));
    for (int k = 1; k <= total; k += step)
        points << k;
    for (int k = std::max(1, total - 3); k <= total; ++k)
        if (!points.contains(k))
            points << k;
    return points;
}

} // namespace testsupport
