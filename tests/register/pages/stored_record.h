#pragma once
// A record of a chapter table as the clerk's outside reader (dbfread) reads it from the file.
#include "common/test_support.h"

#include <QDir>
#include <QHash>
#include <QString>

namespace pagesfix {

// The numeric fields of the record (Idid, Year) of table (any case of its file name);
// empty when the file or the record is missing.
inline QHash<QString, qint64> storedRecord(const QString& dataDir, const QString& table, qint64 Idid, int Year)
{
    const QStringList files = QDir(dataDir).entryList({table + QStringLiteral(".dbf")}, QDir::Files);
    if (files.isEmpty())
        return {};
    const char* script =
        "import sys, dbfread\n"
        "path, idid, anul = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])\n"
        "for rec in dbfread.DBF(path, load=False, char_decode_errors='replace'):\n"
        "    if int(rec['IDID'] or 0) == idid and int(rec['ANUL'] or 0) == anul:\n"
        "        for k, v in rec.items():\n"
        "            if isinstance(v, (int, float)):\n"
        "                print('%s=%d' % (k.upper(), round(v)))\n"
        "        break\n";
    QByteArray out, err;
    const int rc = testsupport::run(testsupport::debianPython(),
                                    {QStringLiteral("-c"), QString::fromLatin1(script),
                                     QDir(dataDir).filePath(files.first()), QString::number(Idid), QString::number(Year)},
                                    &out, &err);
    QHash<QString, qint64> record;
    if (rc != 0)
        return record;
    for (const QByteArray& line : out.split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            record.insert(QString::fromLatin1(line.left(eq)), line.mid(eq + 1).toLongLong());
    }
    return record;
}

} // namespace pagesfix
