// QuotedToken, ColumnDef, DdlStatement: reading a statement's text before SQLite sees it
#pragma once
// Reading a statement's text before SQLite sees it: the table files it names (double-quoted
// tokens ending in .dbf) and the table-file DDL, which is carried out on the file itself.
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace sql {

// Double-quoted tokens of the text that name a .dbf file, in order of appearance, each once.
// Text in single quotes and comments is skipped.
QStringList dbfTableNames(const QString& sqlText);

// Every double-quoted token (for naming the table a statement writes).
struct QuotedToken {
    QString text;
    int position = 0;   // offset of the opening quote
};
std::vector<QuotedToken> quotedTokens(const QString& sqlText);

// The table a write statement changes (INSERT INTO / UPDATE / DELETE FROM "x.dbf"), else "".
QString writtenTableName(const QString& sqlText);

struct ColumnDef {
    QString name;
    char type = 'C';    // C, N, F, D, L
    int width = 0;
    int decimals = 0;
};

struct DdlStatement {
    enum Kind { Create, Alter, Drop } kind = Create;
    QString path;                   // the quoted table name, as written
    bool ifClause = false;          // CREATE ... IF NOT EXISTS, DROP ... IF EXISTS
    std::vector<ColumnDef> columns; // Create: the columns; Alter: the columns to add
    QStringList drops;              // Alter: the columns to drop, in order
    // Alter: the clauses in the order written (true = add, index into columns / drops).
    std::vector<std::pair<bool, int>> order;
};

// A CREATE / ALTER / DROP TABLE statement on a quoted .dbf name; nullopt for any other text.
// A malformed one raises SqlError naming the table and, when known, the column.
std::optional<DdlStatement> parseTableDdl(const QString& sqlText);

} // namespace sql
