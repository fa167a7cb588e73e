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

// One entry of kind ('R', 'T', ...) with its payload and checksum.
inline QByteArray journalEntry(char kind, const QByteArray& payload)
{
    QByteArray entry;
    entry.append(kind);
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

inline QByteArray namePayload(const QString& name)
{
    QByteArray payload;
    const QByteArray n = name.toUtf8();
    putLittle(payload, quint64(n.size()), 2);
    payload.append(n);
    return payload;
}

// A before-image entry ('R'): the bytes the file `name` had at offset.
inline QByteArray beforeImageEntry(const QString& name, qint64 offset, const QByteArray& bytes)
{
    QByteArray payload = namePayload(name);
    putLittle(payload, quint64(offset), 8);
    putLittle(payload, quint64(bytes.size()), 4);
    payload.append(bytes);
    return journalEntry('R', payload);
}

// A table's old end ('T'): its size and header when the transaction began, and its bytes
// after the records (tail, from tailAt).
inline QByteArray tableEndEntry(const QString& name, qint64 size, const QByteArray& header, qint64 tailAt,
                                const QByteArray& tail)
{
    QByteArray payload = namePayload(name);
    putLittle(payload, quint64(size), 8);
    putLittle(payload, quint64(header.size()), 4);
    payload.append(header);
    putLittle(payload, quint64(tailAt), 8);
    putLittle(payload, quint64(tail.size()), 4);
    payload.append(tail);
    return journalEntry('T', payload);
}

inline QByteArray forgedJournal(const QString& name, qint64 offset, const QByteArray& bytes)
{
    return journalHeader() + beforeImageEntry(name, offset, bytes);
}

} // namespace testsupport
