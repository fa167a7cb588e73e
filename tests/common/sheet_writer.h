// testsupport::writeSheet: a sheet of test rows saved as .xls, .xlsx or .csv
#pragma once
// Fixture sheets for the import tests. A cell is a QVariant: invalid for an empty cell, a
// number, a QString, or a QDate. .xls goes through python3-xlwt and .xlsx through
// python3-openpyxl (tests/common/make_sheet.py); .csv is written here, ";" separated, UTF-8,
// every text quoted.
#include "common/test_support.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QVariant>

#include <gtest/gtest.h>

#include <vector>

namespace testsupport {

using SheetRows = std::vector<std::vector<QVariant>>;

inline void writeSheet(const QString& path, const SheetRows& rows)
{
    if (path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) {
        QByteArray csv;
        for (const auto& row : rows) {
            QStringList fields;
            for (const QVariant& v : row) {
                if (!v.isValid()) fields << QString();
                else if (v.typeId() == QMetaType::QDate) fields << v.toDate().toString("dd.MM.yyyy");
                else if (v.typeId() == QMetaType::QString)
                    fields << '"' + v.toString().replace('"', "\"\"") + '"';
                else   // as a spreadsheet program exports it: 15 digits, no exponent
                    fields << QString::number(QString::number(v.toDouble(), 'g', 15).toDouble(), 'f',
                                              QLocale::FloatingPointShortest);
            }
            csv += fields.join(';').toUtf8() + "\r\n";
        }
        writeFile(path, csv);
        return;
    }
    QJsonArray jrows;
    for (const auto& row : rows) {
        QJsonArray jrow;
        for (const QVariant& v : row) {
            if (!v.isValid()) jrow.append(QJsonValue());
            else if (v.typeId() == QMetaType::QDate)
                jrow.append(QJsonObject{{"date", v.toDate().toString(Qt::ISODate)}});
            else if (v.typeId() == QMetaType::QString) jrow.append(v.toString());
            else jrow.append(v.toDouble());
        }
        jrows.append(jrow);
    }
    TempDir dir;
    const QString input = dir.file("sheet.json");
    writeFile(input, QJsonDocument(QJsonObject{{"path", path}, {"rows", jrows}}).toJson());
    QByteArray out, err;
    const int rc = run(debianPython(), {QStringLiteral(TEST_SOURCE_DIR "/common/make_sheet.py"), input},
                       &out, &err);
    ASSERT_EQ(rc, 0) << err.constData();
}

} // namespace testsupport
