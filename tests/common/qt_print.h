// How Qt values read in a failed comparison: as their text, not as the bytes of the object.
// Every test file gets this header first (cmake/Modules.cmake), so every comparison finds it.
#pragma once
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVariant>

#include <ostream>

namespace testsupport::print {

// Past this many bytes a value is cut: a failed comparison of two archives stays readable.
constexpr qsizetype kShown = 2000;

inline void escaped(const QByteArray& bytes, std::ostream* os)
{
    *os << '"';
    for (qsizetype i = 0; i < bytes.size() && i < kShown; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '"' || c == '\\')
            *os << '\\' << char(c);
        else if (c == '\n')
            *os << "\\n";
        else if (c == '\r')
            *os << "\\r";
        else if (c == '\t')
            *os << "\\t";
        else if (c < 0x20 || c == 0x7f)
            *os << "\\x" << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
        else
            *os << char(c);  // UTF-8 goes through as it is
    }
    *os << '"';
    if (bytes.size() > kShown)
        *os << "... (" << bytes.size() << " bytes)";
}

} // namespace testsupport::print

inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    testsupport::print::escaped(bytes, os);
}

inline void PrintTo(const QString& text, std::ostream* os)
{
    testsupport::print::escaped(text.toUtf8(), os);
}

inline void PrintTo(const QDate& date, std::ostream* os)
{
    *os << (date.isValid() ? date.toString(Qt::ISODate).toStdString() : std::string("(invalid date)"));
}

inline void PrintTo(const QVariant& value, std::ostream* os)
{
    if (!value.isValid()) {
        *os << "QVariant()";
        return;
    }
    *os << "QVariant(" << value.typeName() << ", ";
    if (value.canConvert<QString>())
        PrintTo(value.toString(), os);
    else
        *os << "?";
    *os << ')';
}
