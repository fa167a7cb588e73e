// peakMemoryMiB: the most memory the test process has held at once.
#pragma once
#include <QByteArray>
#include <QFile>

namespace testsupport {

// VmHWM in MiB (-1 when unknown); each test runs in a process of its own under CTest, so a test
// measures its own peak.
inline qint64 peakMemoryMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
    return -1;
}

} // namespace testsupport
