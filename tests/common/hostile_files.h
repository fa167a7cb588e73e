// Files made to harm a reader: each shows one fault of the readers it is given to.
#pragma once
#include "common/test_support.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace testsupport {

// An .xls of two rows (mic.xls), one of `rows` rows (lung.xls), and the first one again with its
// DIMENSIONS record claiming 65536 rows of 256 columns (umflat.xls), in folder.
inline void writeXlsSet(const QString& folder, int rows)
{
    const char* script = R"py(
import struct, sys, xlwt
folder, rows = sys.argv[1], int(sys.argv[2])
def save(name, count):
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Foaie1")
    for r in range(count):
        sheet.write(r, 0, "r%d" % (r + 1))
        sheet.write(r, 1, r + 1)
    book.save(folder + "/" + name)
save("mic.xls", 2)
save("lung.xls", rows)
data = bytearray(open(folder + "/mic.xls", "rb").read())
at = data.find(b"\x00\x02\x0e\x00")
assert at > 0
struct.pack_into("<IIHH", data, at + 4, 0, 65536, 0, 256)
open(folder + "/umflat.xls", "wb").write(data)
)py";
    QByteArray err;
    ASSERT_EQ(run(debianPython(), {"-c", script, folder, QString::number(rows)}, nullptr, &err, 300000), 0)
        << err.constData();
}

// UTF-8 text with one stray byte on its last line: read as Windows-1250 it would garble every
// diacritic.
inline QByteArray utf8WithAStrayByte(const QString& text)
{
    return text.toUtf8() + "Ana;Ia\xFEi\n";
}

} // namespace testsupport
