#pragma once
// A rollback journal as a hostile archive or a hand could plant it: one before-image entry
// meant for the file `name` (which the engine must refuse unless it is a table of the folder).
// Its parts serve to write a journal of any size entry by entry.
#include <QByteArray>
#include <QString>

namespace testsupport {

inline void putLittle(QByteArray& b, quint64 v, int n)
{
    for (int i = 0; i < n; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// The journal's first bytes: its magic and a transaction id.
inline QByteArray journalHeader()
{
    QByteArray journal("DBFJRNL1");
    putLittle(journal, 0x1234567u, 8);
    return journal;
}

// A before-image entry ('R'): the bytes the file `name` had at offset.
inline QByteArray beforeImageEntry(const QString& name, qint64 offset, const QByteArray& bytes)
{
    QByteArray payload;
    const QByteArray n = name.toUtf8();
    putLittle(payload, quint64(n.size()), 2);
    payload.append(n);
    putLittle(payload, quint64(offset), 8);
    putLittle(payload, quint64(bytes.size()), 4);
    payload.append(bytes);
    QByteArray entry;
    entry.append('R');
    putLittle(entry, quint64(payload.size()), 4);
    entry.append(payload);
    quint32 h = 2166136261u;
    for (char c : entry) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    putLittle(entry, h, 4);
    return entry;
}

inline QByteArray forgedJournal(const QString& name, qint64 offset, const QByteArray& bytes)
{
    return journalHeader() + beforeImageEntry(name, offset, bytes);
}

} // namespace testsupport
