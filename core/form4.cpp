/*
 * Scrambles a password repeatably: its text becomes Windows-1250 bytes, whose sum seeds a
 * generator that picks the characters to insert and the swaps that follow.
 */
#include "core/form4.h"

#include "platform/dbf/cp1250.h"

TForm4::TForm4(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Administrare program"));
}

QByteArray TForm4::CodeazaBytes(const QByteArray& password)
{
    // the earlier program's generator: linear congruential, 32-bit state
    quint32 state = 0;
    for (const char c : password)
        state += static_cast<unsigned char>(c);
    auto draw = [&state](quint32 n) -> int {
        state = state * 134775813u + 1u;
        // The high half of the product scales the state to 0..n-1; n = 0 gives 0, so an empty
        // password works too.
        return static_cast<int>((static_cast<quint64>(state) * n) >> 32);
    };
    QByteArray s = password;
    // Between 6 and 35 characters are inserted.
    const int k = draw(30) + 6;
    for (int n = 0; n < k; ++n) {
        const int p = draw(static_cast<quint32>(s.size())) + 1;  // drawn before the character
        const char c = static_cast<char>(draw(150) + 32);
        s.insert(p - 1, c);
    }
    const int m = draw(50) + 50;
    // Byte 0 is the swaps' scratch slot; it stays in the result, holding the last byte saved
    // there.
    s.prepend(' ');
    for (int n = 0; n < m; ++n) {
        const int i = draw(static_cast<quint32>(s.size() - 2)) + 2;
        const int j = draw(static_cast<quint32>(s.size() - 2)) + 2;
        s[0] = s[i - 1];
        s[i - 1] = s[j - 1];
        s[j - 1] = s[0];
    }
    return s;
}

QString TForm4::CodeazaStr(const QString& Password)
{
    QByteArray bytes;
    for (const QChar c : cp1250::toCedilla(Password)) {
        bool ok = false;
        const char b = cp1250::encodeChar(c, &ok);
        bytes += ok ? b : '?';
    }
    return cp1250::decode(CodeazaBytes(bytes));
}
