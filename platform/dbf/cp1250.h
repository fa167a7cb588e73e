// cp1250: Windows-1250 (Central European) text on disk, QString in memory.
#pragma once
// Windows-1250 (Central European) text on disk, QString in memory. Our own table: Qt 6's
// converters do not carry this code page on every build.
#include <QByteArray>
#include <QString>

namespace cp1250 {

// Replaces s/t with comma below (what Linux keyboards type) by the cedilla forms that
// Windows-1250 holds: ș ț Ș Ț -> ş ţ Ş Ţ.
QString toCedilla(const QString& text);

// Encodes text (after toCedilla). Returns false when a character has no Windows-1250 byte;
// then *out is untouched and *badChar (when given) receives the first such character.
bool encode(const QString& text, QByteArray* out, QChar* badChar = nullptr);

// Same, appending to *out at most maxBytes bytes. Used by the record writer.
bool encodeInto(const QString& text, char* out, int maxBytes, int* written, QChar* badChar = nullptr);

// True when every character of text (after toCedilla) can be held.
bool canEncode(const QString& text);

QString decode(const char* data, int size);
inline QString decode(const QByteArray& bytes) { return decode(bytes.constData(), int(bytes.size())); }

// One byte, or 0 with *ok false when the character cannot be held (NUL itself encodes as 0).
char encodeChar(QChar c, bool* ok);
QChar decodeChar(unsigned char byte);

} // namespace cp1250
