/*
 * Converts text between UTF-16 and single-byte Windows-1250. Values below 0x80 pass through
 * unchanged; the rest use kHigh, by index when decoding and by a linear search when encoding, so
 * one table serves both directions. Encoding first maps comma-below letters to their cedilla
 * forms. encode and canEncode reach encodeChar, directly or through encodeInto. One UTF-16 unit
 * gives one byte, so the two lengths match.
 */
#include "platform/dbf/cp1250.h"

#include <array>

namespace cp1250 {
namespace {

// Unicode of the bytes 0x80..0xFF. The five bytes Windows leaves undefined map to the C1
// control with the same number, so that every byte survives a decode/encode round.
constexpr std::array<char16_t, 128> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

char16_t cedilla(char16_t c)
{
    switch (c) {
    case 0x0218: return 0x015E; // Ș -> Ş
    case 0x0219: return 0x015F; // ș -> ş
    case 0x021A: return 0x0162; // Ț -> Ţ
    case 0x021B: return 0x0163; // ț -> ţ
    default: return c;
    }
}

} // namespace

char encodeChar(QChar qc, bool* ok)
{
    // Mapped here so that every encoding path accepts both spellings: U+0219 becomes U+015F, which
    // sits at index 0x3A and gives byte 0xBA.
    const char16_t c = cedilla(qc.unicode());
    *ok = true;
    if (c < 0x80)
        return char(c);
    // The index found is the distance from 0x80: U+20AC at index 0 gives byte 0x80. Half of a
    // surrogate pair is not in the table and so ends in *ok false.
    for (int i = 0; i < 128; ++i)
        if (kHigh[size_t(i)] == c)
            return char(0x80 + i);
    *ok = false;
    return 0;
}

QChar decodeChar(unsigned char byte)
{
    return byte < 0x80 ? QChar(byte) : QChar(kHigh[byte - 0x80u]);
}

QString toCedilla(const QString& text)
{
    QString r = text;
    for (QChar& c : r)
        c = QChar(cedilla(c.unicode()));
    return r;
}

bool encodeInto(const QString& text, char* out, int maxBytes, int* written, QChar* badChar)
{
    const int n = int(text.size());
    // Both failures return false, and *written tells them apart: -1 for a character without a
    // byte, the text's length for one that is too long.
    if (n > maxBytes) {
        // Still report an unencodable character first: it is the more useful error.
        for (QChar c : text) {
            bool ok;
            encodeChar(c, &ok);
            if (!ok) {
                if (badChar)
                    *badChar = c;
                *written = -1;
                return false;
            }
        }
        *written = n;
        return false;
    }
    const QChar* s = text.constData();
    for (int i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (c < 0x80) {
            out[i] = char(c);
            continue;
        }
        bool ok;
        const char b = encodeChar(s[i], &ok);
        if (!ok) {
            if (badChar)
                *badChar = s[i];
            *written = -1;
            // By now out holds the bytes converted before the bad character. encode hides this by
            // working in a buffer of its own.
            return false;
        }
        out[i] = b;
    }
    *written = n;
    return true;
}

bool encode(const QString& text, QByteArray* out, QChar* badChar)
{
    QByteArray r(text.size(), Qt::Uninitialized);
    int written = 0;
    if (!encodeInto(text, r.data(), int(r.size()), &written, badChar))
        return false;
    *out = r;
    return true;
}

bool canEncode(const QString& text)
{
    for (QChar c : text) {
        bool ok;
        encodeChar(c, &ok);
        if (!ok)
            return false;
    }
    return true;
}

QString decode(const char* data, int size)
{
    QString r(size, Qt::Uninitialized);
    QChar* d = r.data();
    for (int i = 0; i < size; ++i)
        d[i] = decodeChar(static_cast<unsigned char>(data[i]));
    return r;
}

} // namespace cp1250
