#pragma once
// A data folder made fresh for each test, with small register-shaped tables.
#include "common/test_support.h"
#include "platform/dbf/dbf.h"
#include "platform/sql/sql.h"

#include <QDir>
#include <gtest/gtest.h>

class SqlTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    sql::Database& db = sql::Database::instance();

    QString t(const QString& file) const { return dir.file(file); }
    // The table's path as a statement names it.
    QString q(const QString& file) const { return u'"' + t(file) + u'"'; }

    int exec(const QString& text, const QVariantList& params = {}) { return db.exec(text, params); }
    std::vector<sql::Row> rows(const QString& text, const QVariantList& params = {})
    {
        return db.select(text, params);
    }
    // One column of every row, as text ("NULL" for NULL), for compact expectations.
    QStringList column(const QString& text, const QVariantList& params = {}, int col = 0)
    {
        QStringList out;
        for (const sql::Row& r : rows(text, params))
            out << (r[size_t(col)].isNull() ? QStringLiteral("NULL") : r[size_t(col)].toString());
        return out;
    }
};
