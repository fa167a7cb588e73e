// The export tests' small hand-made register: fresh tables, rows put in by the suite, one
// export run over them that every test of the suite reads.
#pragma once
#include "reports/nationalregister/exportrun.h"

#include "common/startup_roles.h"
#include "common/test_support.h"
#include "platform/sql/sql.h"

#include <QDir>
#include <QStringList>
#include <QStringDecoder>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <memory>

namespace ranfixture {

// Gives a test suite one register on disk and the means to fill it and to read its export back.
// The suite calls MakeRegister first, since insert needs the roles and the readers need exportDir;
// it then adds its rows, runs the export into exportDir itself and reads the documents. The state
// is static, so it lasts through the whole suite, and each Suite argument gets a separate copy of
// it.
template <class Suite>
class HandMadeRegister : public ::testing::Test {
protected:
    // Empty tables of the commune 135020 (county 29), the clock at 15.05.2019 09:07:03.
    static void MakeRegister()
    {
        dir = std::make_unique<testsupport::TempDir>();
        roles = std::make_unique<testsupport::StartupRoles>();
        roles->DataDir = dir->file(QStringLiteral("data"));
        // The folder is new under the temporary directory, so it is made before the tables are
        // created in it.
        QDir().mkpath(roles->DataDir);
        roles->CreateTables();
        roles->Identity.County = 29;
        roles->Identity.Siruta = QStringLiteral("135020");
        roles->Clock = [] { return QDateTime(QDate(2019, 5, 15), QTime(9, 7, 3)); };
        exportDir = dir->file(QStringLiteral("out"));
    }
    static void TearDownTestSuite()
    {
        // Taken apart in the reverse order: the directory goes last, after the database and the
        // roles that work on its tables.
        sql::Database::instance().reset();
        roles.reset();
        dir.reset();
    }
    static void insert(const char* table, const QStringList& columns, const QVariantList& values)
    {
        // One mark per column, so two columns give "VALUES (?,?)"; values must have the length and
        // the order of columns.
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        sql::Database::instance().exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                           .arg(sql::quotedTable(roles->DataDir + QLatin1Char('/') + QLatin1String(table)),
                                                columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                                       values);
    }
    static void insert(const char* table, const QVariantMap& columns)
    {
        // A QVariantMap gives its keys and its values in the same key order, so the two lists
        // still pair up.
        insert(table, columns.keys(), columns.values());
    }
    // The file names of one chapter's folder, sorted.
    static QStringList files(const char* chapter)
    {
        QStringList f = QDir(exportDir + QLatin1Char('/') + QLatin1String(chapter)).entryList(QDir::Files);
        f.sort();
        return f;
    }
    // The chapter element of a household's document.
    static pugi::xml_node chapter(pugi::xml_document& doc, const char* code, int idid)
    {
        const QString f = exportDir + QLatin1Char('/') + QLatin1String(code) + QLatin1Char('/') + QString::number(idid) +
                          QStringLiteral(".xml");
        // A failed load does not end the test: the chain below then yields a null node. The node
        // points into doc, which must outlive it.
        EXPECT_TRUE(doc.load_file(f.toLocal8Bit().constData())) << f.toStdString();
        return doc.document_element().child("BODY").child("gospodarie").first_child();
    }
    // Every file of the export's sub-folders is UTF-8 and xmllint reads it; gives their number.
    static qsizetype WellFormedFiles(const QString& xmllint, const QStringList& folders)
    {
        QStringList all;
        for (const QString& folder : folders) {
            const QDir d(exportDir + QLatin1Char('/') + folder);
            for (const QString& f : d.entryList(QDir::Files)) {
                all << d.filePath(f);
                // The decoder works only when its result becomes a QString, so hasError means
                // something only after that conversion.
                QStringDecoder utf8(QStringDecoder::Utf8);
                (void)QString(utf8(testsupport::readFile(d.filePath(f))));
                EXPECT_FALSE(utf8.hasError()) << f.toStdString();
            }
        }
        QByteArray out, err;
        EXPECT_EQ(testsupport::run(xmllint, QStringList{QStringLiteral("--noout")} + all, &out, &err), 0)
            << err.constData();
        return all.size();
    }

    static inline std::unique_ptr<testsupport::TempDir> dir;
    static inline std::unique_ptr<testsupport::StartupRoles> roles;
    static inline QString exportDir;
};

} // namespace ranfixture
