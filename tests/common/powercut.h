// A power-cut simulator over the engine's file I/O seam: every file change is recorded, and the
// disk is rebuilt as a cut at some point would leave it (what a file had when last synced is
// kept; later writes of it are kept, dropped or torn at a sector boundary, at random).
#pragma once
#include "common/test_support.h"
#include "platform/dbf/fileio.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstring>
#include <map>
#include <vector>

namespace testsupport {

using Files = std::map<QString, QByteArray>;  // bare name -> contents

struct Op {
    enum Kind { Write, Truncate, Sync, Rename, Remove, Link } kind;
    QString path, to;
    qint64 offset = 0;
    QByteArray bytes;
};

class Recording : public dbf::fileio::Recorder {
public:
    std::vector<Op> ops;
    void wrote(const QString& p, qint64 o, const QByteArray& b) override { ops.push_back({Op::Write, p, {}, o, b}); }
    void truncated(const QString& p, qint64 s) override { ops.push_back({Op::Truncate, p, {}, s, {}}); }
    void synced(const QString& p) override { ops.push_back({Op::Sync, p, {}, 0, {}}); }
    void renamed(const QString& f, const QString& t) override { ops.push_back({Op::Rename, f, t, 0, {}}); }
    void removed(const QString& p) override { ops.push_back({Op::Remove, p, {}, 0, {}}); }
    void linked(const QString& f, const QString& t, const QByteArray&) override { ops.push_back({Op::Link, f, t, 0, {}}); }
};

inline Files snapshot(const QString& folder)
{
    Files out;
    for (const QString& n : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        out[n] = readFile(folder + QLatin1Char('/') + n);
    return out;
}

inline Files tablesOf(const Files& all)
{
    Files out;
    for (const auto& [name, bytes] : all)
        if (name.endsWith(QLatin1String(".DBF"), Qt::CaseInsensitive))
            out[name] = bytes;
    return out;
}

inline void applyWrite(QByteArray& file, qint64 offset, const QByteArray& bytes)
{
    if (file.size() < offset + bytes.size())
        file.resize(offset + bytes.size(), '\0');
    std::memcpy(file.data() + offset, bytes.constData(), size_t(bytes.size()));
}

// The disk after a power cut before ops[cut]: folder is the canonical folder of the recording.
inline Files afterCut(const Files& before, const std::vector<Op>& ops, size_t cut, const QString& folder, QRandomGenerator& rng)
{
    const auto name = [&](const QString& p) { return QFileInfo(p).fileName(); };
    // A sync makes durable what was written to the file, under whatever name it had then: each
    // op is keyed by the file it changes (0 for the folder), which a rename carries along.
    std::map<QString, int> fileOf;
    int files = 0;
    const auto fileNamed = [&](const QString& n) {
        auto it = fileOf.find(n);
        return it != fileOf.end() ? it->second : (fileOf[n] = ++files);
    };
    std::vector<int> key(cut);
    std::map<int, size_t> lastSync;
    for (size_t i = 0; i < cut; ++i) {
        const Op& op = ops[i];
        if (op.kind == Op::Link) {
            fileOf[name(op.to)] = fileNamed(name(op.path));
        } else if (op.kind == Op::Rename) {
            fileOf[name(op.to)] = fileNamed(name(op.path));
            fileOf.erase(name(op.path));
        } else if (op.kind == Op::Remove) {
            fileOf.erase(name(op.path));
        } else {
            key[i] = op.kind == Op::Sync && op.path == folder ? 0 : fileNamed(name(op.path));
        }
        if (op.kind == Op::Sync)
            lastSync[key[i]] = i + 1;
    }
    Files disk = before;
    for (size_t i = 0; i < cut; ++i) {
        const Op& op = ops[i];
        const bool durable = i < (lastSync.count(key[i]) ? lastSync[key[i]] : 0);
        const int fate = durable ? 1 : int(rng.bounded(3));  // 0 dropped, 1 whole, 2 torn
        if (fate == 0 || op.kind == Op::Sync)
            continue;
        QByteArray& file = disk[name(op.path)];
        switch (op.kind) {
        case Op::Write: {
            QByteArray bytes = op.bytes;
            if (fate == 2) {
                // Only the sectors before a boundary inside the write reached the disk.
                const qint64 first = (op.offset / 512 + 1) * 512, end = op.offset + bytes.size();
                if (first < end) {
                    const qint64 boundary = first + 512 * qint64(rng.bounded(int((end - first + 511) / 512)));
                    bytes.truncate(boundary - op.offset);
                }
            }
            applyWrite(file, op.offset, bytes);
            break;
        }
        case Op::Truncate:
            file.resize(op.offset, '\0');
            break;
        case Op::Rename:
            disk[name(op.to)] = disk[name(op.path)];
            disk.erase(name(op.path));
            break;
        case Op::Remove:
            disk.erase(name(op.path));
            break;
        case Op::Link:
            // The same data under a second name: a sync of either covers it.
            disk[name(op.to)] = disk[name(op.path)];
            break;
        case Op::Sync:
            break;
        }
    }
    return disk;
}

// Writes the files of a rebuilt disk into folder.
inline void writeDisk(const QString& folder, const Files& disk)
{
    for (const auto& [n, bytes] : disk)
        writeFile(folder + QLatin1Char('/') + n, bytes);
}

} // namespace testsupport
