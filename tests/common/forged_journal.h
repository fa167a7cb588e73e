#pragma once
// A rollback journal as a hostile archive or a hand could plant it: one before-image entry
// meant for the file `name` (which the engine must refuse unless it is a table of the folder).
#include <QByteArray>
#include <QString>

namespace testsupport {

inline QByteArray forgedJournal(const QString& name, qint64 offset, const QByteArray& bytes)
{
    auto put = [](QByteArray& b, quint64 v, int n) {
        for (int i = 0; i < n; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    QByteArray payload;
    const QByteArray n = name.toUtf8();
    put(payload, quint64(n.size()), 2);
    payload.append(n);
    put(payload, quint64(offset), 8);
    put(payload, quint64(bytes.size()), 4);
    payload.append(bytes);
    QByteArray entry;
    entry.append('R');
    put(entry, quint64(payload.size()), 4);
    entry.append(payload);
    quint32 h = 2166136261u;
    for (char c : entry) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    put(entry, h, 4);
    QByteArray journal("DBFJRNL1");
    put(journal, 0x1234567u, 8);
    return journal + entry;
}

} // namespace testsupport
