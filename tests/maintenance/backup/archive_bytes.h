#pragma once
// Archive bytes built by hand, independently of the writer under test.
#include <QByteArray>
#include <QtEndian>
#include <zlib.h>

namespace archivebytes {

inline QByteArray le32(qint32 v)
{
    char b[4];
    qToLittleEndian<qint32>(v, b);
    return QByteArray(b, 4);
}

inline QByteArray zlib9(const QByteArray& data)
{
    uLongf len = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(len), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(out.data()), &len,
              reinterpret_cast<const Bytef*>(data.constData()), uLong(data.size()), 9);
    out.resize(qsizetype(len));
    return out;
}

// One entry: name length, name, original size, then the zlib stream.
inline QByteArray entry(const QByteArray& name, const QByteArray& data)
{
    return le32(qint32(name.size())) + name + le32(qint32(data.size())) + zlib9(data);
}

} // namespace archivebytes
