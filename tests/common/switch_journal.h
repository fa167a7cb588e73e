// A folder switch journal as earlier builds wrote it: what a start may find left in a data folder.
#pragma once
#include <QByteArray>
#include <QStringList>

namespace testsupport {

// Its layout: the magic, the outgoing names, the incoming ones (each a 32-bit little-endian
// count, then length and UTF-8 bytes of each name), a checksum of all of it.
inline QByteArray switchJournalOfEarlierBuild(const QStringList& outgoing, const QStringList& incoming)
{
    QByteArray b("DBFSWCH1");
    const auto put = [&b](quint32 v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    for (const QStringList* list : {&outgoing, &incoming}) {
        put(quint32(list->size()));
        for (const QString& n : *list) {
            put(quint32(n.toUtf8().size()));
            b.append(n.toUtf8());
        }
    }
    quint32 h = 2166136261u;
    for (char c : b) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    put(h);
    return b;
}

} // namespace testsupport
