/*
 * Runs SQL over table files by showing each one to an in-memory SQLite connection as a virtual
 * table of the dbf module. The calls that run a statement to its end meet in Impl::run: it carries
 * out table-file DDL itself, and for the rest binds the named tables, prepares the text, steps it
 * and then writes the pending changes to the files. Cursors take a path of their own: they may
 * only read, are not cached, and are stepped by the caller. Both paths share the bound names, the
 * open files and the `schema` counter, which tells when a cached statement has grown stale. Errors
 * raised inside the virtual tables travel beside SQLite through lastErrorDetail(), so it is
 * cleared before stepping starts.
 */
#include "platform/sql/sql.h"

#include "platform/dbf/transaction.h"
#include "platform/sql/engine.h"
#include "platform/sql/romanian.h"
#include "platform/sql/statement_text.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <optional>

namespace sql {

// The base class gets the message as UTF-8 for what(), while the QString stays for Qt callers.
// Table and column are kept apart from the text, and are empty when the failure cannot be tied to
// one.
SqlError::SqlError(const QString& message, const QString& table, const QString& column)
    : std::runtime_error(message.toStdString()), m_message(message), m_table(table), m_column(column)
{
}

namespace {

// SQLite compares table names without regard to ASCII case only; the bindings do the same.
QString asciiLower(const QString& s)
{
    // Only A to Z are folded: "TARĂ" gives "tarĂ". QString::toLower would fold Ă as well and make
    // one key of two names that SQLite keeps apart.
    QString out = s;
    for (QChar& c : out)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    return out;
}

// Table names here are file names, with slashes and dots in them, so they reach SQLite only in
// quotes. A quote inside is doubled: a"b becomes "a""b".
QByteArray quoteIdentifier(const QString& name)
{
    QByteArray n = name.toUtf8();
    n.replace("\"", "\"\"");
    return '"' + n + '"';
}


// Only statements that begin with these words can be table-file DDL.
bool mayBeDdl(const QString& text)
{
    // A cheap filter, not a proof: text opening with a comment passes because DDL may follow it,
    // and parseTableDdl then decides. openCursor refuses whatever passes here, so a cursor's text
    // must not open with a comment.
    const QString t = text.trimmed();
    return t.startsWith(u"--") || t.startsWith(u"/*") || t.startsWith(u"CREATE", Qt::CaseInsensitive)
           || t.startsWith(u"ALTER", Qt::CaseInsensitive) || t.startsWith(u"DROP", Qt::CaseInsensitive);
}

} // namespace

// The connection with everything known of the tables behind it. Names lead to files in two steps,
// name to resolved path and path to TableFile, so several names for one file share a single
// TableFile.
struct Database::Impl {
    // Ties one SQLite table name to its file. `generation` is the file's generation when the
    // virtual table was made; once the two differ, bind() drops the table and makes it again.
    struct Binding {
        std::shared_ptr<TableFile> file;
        int generation = -1;
        QString sqlName;
    };
    // What is kept for one statement text. The names are parsed once, while `stmt` is null until
    // run() prepares it and again after the schema has moved on.
    struct Prepared {
        sqlite3_stmt* stmt = nullptr;
        QStringList tables;
        // The table the statement writes to, empty when it only reads. run() takes the folder lock
        // by it, and error messages name it first.
        QString written;
        QString writtenFolder;
        quint64 schema = 0;   // the schema generation it was prepared against
    };

    sqlite3* db = nullptr;
    // The function holds this Impl's address and the module is given the address of the function
    // itself, so an Impl must stay where it was made. Database keeps it behind a unique_ptr.
    TableLookup lookup;
    QHash<QString, Binding> bound;                          // by asciiLower(name)
    QHash<QString, std::shared_ptr<TableFile>> files;       // by resolved path
    QHash<QString, QString> resolvedByName;                 // statement name -> resolved path
    QHash<QString, Prepared> statements;                    // by statement text
    quint64 schema = 0;     // grows whenever a virtual table is made or dropped
    QSet<QString> orderedByIndexes;                         // resolved paths (orderByIndexes)

    Impl()
    {
        // The connection, like the tables around it here, is used by one thread at a time: SQLite
        // need not lock it at every call (a lock and an unlock per column value read).
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            throw SqlError(QStringLiteral("Motorul de date nu poate porni"));
        // Answers null for a name that is not bound, so a name must be in `bound` before SQLite
        // asks the module about it.
        lookup = [this](const QString& name) -> std::shared_ptr<TableFile> {
            auto it = bound.find(asciiLower(name));
            return it == bound.end() ? nullptr : it->file;
        };
        registerRomanian(db);
        // LIKE compares with case, as every other text comparison does.
        sqlite3_exec(db, "PRAGMA case_sensitive_like=ON", nullptr, nullptr, nullptr);
        registerDbfModule(db, &lookup);
    }

    ~Impl()
    {
        // Statements go first: with one still open, sqlite3_close_v2 would keep the connection
        // alive past the life of `lookup`.
        finalizeStatements();
        sqlite3_close_v2(db);
    }

    // After this, a Prepared reference obtained earlier points at nothing.
    void finalizeStatements()
    {
        for (Prepared& p : statements)
            sqlite3_finalize(p.stmt);
        statements.clear();
    }

    void execPlain(const QByteArray& text)
    {
        char* err = nullptr;
        if (sqlite3_exec(db, text.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            // The text is copied before it is freed, since SQLite allocated it. When it gave none,
            // the connection's last message serves.
            const QString msg = QString::fromUtf8(err ? err : sqlite3_errmsg(db));
            sqlite3_free(err);
            throw SqlError(msg);
        }
    }

    // Drops the virtual table of one name; the file itself is untouched. `key` is the lower-cased
    // name, and an unknown one is ignored.
    void unbind(const QString& key)
    {
        auto it = bound.find(key);
        if (it == bound.end())
            return;
        // Copied out because the erase destroys the binding, and the DROP needs the name as it was
        // given at creation, not the lower-cased key.
        const QString sqlName = it->sqlName;
        bound.erase(it);
        ++schema;
        // Statements keep their tables locked while they are open.
        for (Prepared& p : statements)
            sqlite3_reset(p.stmt);
        execPlain("DROP TABLE IF EXISTS " + quoteIdentifier(sqlName));
    }

    // Forgets what is known of one file after its layout was changed or it was dropped.
    void forgetFile(const QString& resolved)
    {
        // The keys are gathered first because unbind() erases from `bound`, which would break the
        // loop's iterator. More than one name may lead to the same file.
        QStringList keys;
        for (auto it = bound.begin(); it != bound.end(); ++it)
            if (it->file && it->file->path == resolved)
                keys << it.key();
        for (const QString& k : keys)
            unbind(k);
        // Entries in resolvedByName may stay: bind() finds no file behind them and resolves the
        // name anew.
        files.remove(resolved);
    }

    // Makes the name a virtual table over the file it names, as the file is now; true when
    // the virtual table was made anew.
    bool bind(const QString& name)
    {
        // The lower-cased key finds the virtual table, but the path is remembered under the name
        // exactly as written, so two spellings are resolved separately and still share one table.
        const QString key = asciiLower(name);
        std::shared_ptr<TableFile> file;
        auto known = resolvedByName.constFind(name);
        if (known != resolvedByName.constEnd()) {
            // The usual case: a name seen before, its file checked for changes.
            const QString resolved = *known;
            if (auto f = files.value(resolved)) {
                try {
                    f->refresh();
                    file = f;
                } catch (const dbf::Error&) {
                    files.remove(resolved);   // gone or damaged: resolve the name again
                }
            }
            if (!file)
                resolvedByName.remove(name);
        }
        if (!file) {
            bool exists = false;
            const QString resolved = dbf::resolveTableFile(name, &exists);
            if (!exists) {
                // A table left from before is dropped, so the name cannot go on answering from a
                // file that is gone.
                if (bound.contains(key))
                    unbind(key);
                throw SqlError(QStringLiteral("Tabela %1 nu exista").arg(name), name);
            }
            // The slot may already be filled when another name led to the same path; then that
            // TableFile is shared and keeps the first name for its messages. A slot whose refresh
            // fails is removed, so no unreadable file stays in the map.
            std::shared_ptr<TableFile>& slot = files[resolved];
            if (!slot) {
                slot = std::make_shared<TableFile>(resolved);
                slot->displayName = name;
                slot->ordersByIndexes = orderedByIndexes.contains(resolved);
            }
            try {
                slot->refresh();
            } catch (const dbf::Error& e) {
                files.remove(resolved);
                if (bound.contains(key))
                    unbind(key);
                throw toSqlError(e, name);
            }
            file = slot;
            resolvedByName.insert(name, resolved);
        }
        // Same file and same generation: the virtual table still fits and cached statements stay
        // valid. Otherwise it is dropped and made again, for example when it was made at
        // generation 3 and the file now stands at 4.
        auto it = bound.find(key);
        if (it != bound.end() && it->file == file && it->generation == file->generation)
            return false;
        if (it != bound.end())
            unbind(key);
        Binding b;
        b.file = file;
        b.generation = file->generation;
        b.sqlName = name;
        // The binding goes in before CREATE VIRTUAL TABLE, because `lookup`, which the module was
        // given, answers from `bound`. If the creation fails it is taken out again, so `bound`
        // names only tables that exist.
        bound.insert(key, b);
        ++schema;
        try {
            execPlain("CREATE VIRTUAL TABLE " + quoteIdentifier(name) + " USING dbf");
        } catch (...) {
            bound.remove(key);
            throw;
        }
        return true;
    }

    // Finds or makes the cache entry without calling SQLite: the tables must be bound before the
    // text can be compiled, and run() does both afterwards.
    Prepared& prepare(const QString& text)
    {
        auto it = statements.find(text);
        if (it != statements.end())
            return *it;
        // The cache is emptied whole rather than trimmed. With 257 texts held, the next new one
        // finalizes them all and starts again with one entry.
        if (statements.size() > 256)
            finalizeStatements();
        Prepared p;
        p.tables = dbfTableNames(text);
        p.written = writtenTableName(text);
        if (!p.written.isEmpty())
            p.writtenFolder = QFileInfo(p.written).absolutePath();
        return *statements.insert(text, p);
    }

    // Turns SQLite's message into one for the user, with table and column set apart where they are
    // known. The table is the written one, or else the only one read; with two tables read, none
    // is named.
    SqlError prepareError(const QString& text, const Prepared& p, const QString& message)
    {
        QString table = p.written;
        if (table.isEmpty() && p.tables.size() == 1)
            table = p.tables.first();
        static const QRegularExpression noColumn(QStringLiteral("^no such column: (.+)$"));
        static const QRegularExpression hasNoColumn(QStringLiteral("^table (.+) has no column named (.+)$"));
        auto m = noColumn.match(message);
        if (m.hasMatch()) {
            // The message keeps the column as SQLite gave it, while the error's column field takes
            // only the part after the last dot: "t.SUMA" is reported as such, with SUMA as the
            // column.
            const QString col = m.captured(1);
            return SqlError(table.isEmpty()
                                ? QStringLiteral("Coloana %1 nu exista").arg(col)
                                : QStringLiteral("Coloana %1 nu exista in tabela %2").arg(col, table),
                            table, col.section(u'.', -1));
        }
        m = hasNoColumn.match(message);
        if (m.hasMatch())
            return SqlError(QStringLiteral("Coloana %1 nu exista in tabela %2").arg(m.captured(2), m.captured(1)),
                            m.captured(1), m.captured(2));
        Q_UNUSED(text);
        return SqlError(QStringLiteral("Eroare SQL: %1").arg(message), table);
    }

    void bindParams(sqlite3_stmt* stmt, const QVariantList& params, const Prepared& p)
    {
        // SQLite refuses to bind to a statement that has been stepped and not reset, and a reset
        // alone keeps the old values, so both are cleared.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        // This is the highest parameter number, not the count of question marks: a text using ?1
        // twice asks for one value.
        const int expected = sqlite3_bind_parameter_count(stmt);
        if (expected != params.size())
            throw SqlError(QStringLiteral("Comanda cere %1 parametri, s-au dat %2").arg(expected).arg(params.size()),
                           p.written);
        for (int i = 0; i < params.size(); ++i) {
            const QVariant& v = params[i];
            const int n = i + 1;
            if (v.isNull() || !v.isValid()) {
                sqlite3_bind_null(stmt, n);
                continue;
            }
            switch (v.typeId()) {
            case QMetaType::Bool:
                sqlite3_bind_int(stmt, n, v.toBool() ? 1 : 0);
                break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::LongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::ULong:
            case QMetaType::ULongLong:
                sqlite3_bind_int64(stmt, n, v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                sqlite3_bind_double(stmt, n, v.toDouble());
                break;
            // Dates travel as ISO text, such as 2024-03-05, which also sorts in date order. An
            // invalid date becomes NULL rather than empty text.
            case QMetaType::QDate: {
                const QDate d = v.toDate();
                if (!d.isValid()) {
                    sqlite3_bind_null(stmt, n);
                } else {
                    const QByteArray t = d.toString(Qt::ISODate).toUtf8();
                    // SQLITE_TRANSIENT makes SQLite copy the bytes at once; `t` is gone at the end
                    // of the block, long before the statement is stepped.
                    sqlite3_bind_text(stmt, n, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                }
                break;
            }
            case QMetaType::QDateTime: {
                // The time of day is dropped: 2024-03-05 14:30 is bound as 2024-03-05.
                const QByteArray t = v.toDateTime().date().toString(Qt::ISODate).toUtf8();
                sqlite3_bind_text(stmt, n, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray t = v.toString().toUtf8();
                sqlite3_bind_text(stmt, n, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            }
        }
    }

    // Describes a result column by the table field behind it. The origin name sees through an
    // alias: SUMA AS S is named S but has the type and width of SUMA. A computed column such as
    // SUM(SUMA) has no origin and keeps the type '?'.
    FieldInfo fieldInfo(sqlite3_stmt* stmt, int i)
    {
        FieldInfo fi;
        fi.name = QString::fromUtf8(sqlite3_column_name(stmt, i));
        fi.type = '?';
        const char* table = sqlite3_column_table_name(stmt, i);
        const char* origin = sqlite3_column_origin_name(stmt, i);
        if (table && origin) {
            auto it = bound.find(asciiLower(QString::fromUtf8(table)));
            if (it != bound.end() && it->file) {
                const QString col = QString::fromUtf8(origin);
                for (const dbf::Field& f : it->file->fields) {
                    if (f.name.compare(col, Qt::CaseInsensitive) == 0) {
                        fi.type = f.type;
                        fi.width = f.width;
                        fi.decimals = f.decimals;
                        break;
                    }
                }
            }
        }
        return fi;
    }

    // Text and blobs are copied, since SQLite's pointers last only until the next step. SQL NULL
    // becomes an invalid QVariant.
    static QVariant columnValue(sqlite3_stmt* stmt, int i)
    {
        switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(stmt, i)));
        case SQLITE_FLOAT: return QVariant(sqlite3_column_double(stmt, i));
        case SQLITE_TEXT:
            return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                              sqlite3_column_bytes(stmt, i)));
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)),
                                       sqlite3_column_bytes(stmt, i)));
        default: return QVariant();
        }
    }

    void discardPending()
    {
        for (auto& f : files)
            f->discardPending();
    }

    int runDdl(const DdlStatement& ddl)
    {
        // Covers both clauses with one comparison: CREATE stops when the file exists (true ==
        // true), DROP when it does not (false == false).
        if (ddl.ifClause && dbf::tableFileExists(ddl.path) == (ddl.kind == DdlStatement::Create))
            return 0;   // already there, or already gone
        try {
            switch (ddl.kind) {
            case DdlStatement::Create: {
                dbf::Fields fields;
                for (const ColumnDef& c : ddl.columns)
                    fields.push_back(dbf::Field{c.name, c.type, c.width, c.decimals});
                // Bindings and the TableFile of that path go before the file is made, so the next
                // statement opens the new one.
                forgetFile(dbf::resolveTableFile(ddl.path));
                dbf::create(ddl.path, fields);
                break;
            }
            case DdlStatement::Alter: {
                if (!dbf::tableFileExists(ddl.path))
                    throw SqlError(QStringLiteral("Tabela %1 nu exista").arg(ddl.path), ddl.path);
                const QString resolved = dbf::resolveTableFile(ddl.path);
                // Each entry pairs a field of the new layout with the name of the old column its
                // values come from; an added column has an empty name there.
                std::vector<dbf::Column> layout;
                {
                    auto t = dbf::Table::open(resolved, dbf::Table::Read);
                    for (const dbf::Field& f : t->fields())
                        layout.push_back({f, f.name});
                }
                auto find = [&](const QString& name) {
                    for (size_t i = 0; i < layout.size(); ++i)
                        if (layout[i].field.name.compare(name, Qt::CaseInsensitive) == 0)
                            return int(i);
                    return -1;
                };
                // Changes are applied in the order written, each seeing the result of those
                // before. DROP A, ADD A therefore gives a new column without the old values, while
                // ADD A, DROP A fails if A exists. The file is not touched until all have passed.
                for (const auto& [add, i] : ddl.order) {
                    if (add) {
                        const ColumnDef& c = ddl.columns[size_t(i)];
                        if (find(c.name) >= 0)
                            throw SqlError(QStringLiteral("Coloana %1 exista deja in tabela %2").arg(c.name, ddl.path),
                                           ddl.path, c.name);
                        layout.push_back({dbf::Field{c.name, c.type, c.width, c.decimals}, QString()});
                    } else {
                        const QString& name = ddl.drops[i];
                        const int at = find(name);
                        if (at < 0)
                            throw SqlError(QStringLiteral("Coloana %1 nu exista in tabela %2").arg(name, ddl.path),
                                           ddl.path, name);
                        layout.erase(layout.begin() + at);
                    }
                }
                if (layout.empty())
                    throw SqlError(QStringLiteral("Tabela %1 nu poate ramane fara coloane").arg(ddl.path), ddl.path);
                forgetFile(resolved);
                dbf::restructure(resolved, layout);
                break;
            }
            case DdlStatement::Drop: {
                if (!dbf::tableFileExists(ddl.path))
                    throw SqlError(QStringLiteral("Tabela %1 nu exista").arg(ddl.path), ddl.path);
                const QString resolved = dbf::resolveTableFile(ddl.path);
                forgetFile(resolved);
                dbf::drop(resolved);
                QFile::remove(indexFilePath(resolved));   // its indexes go with it
                break;
            }
            }
        } catch (const dbf::Error& e) {
            throw toSqlError(e, ddl.path);
        }
        return 0;
    }

    // Runs one statement; rows are collected when asked for.
    int run(const QString& text, const QVariantList& params, std::vector<Row>* rows,
            std::vector<FieldInfo>* fields)
    {
        if (mayBeDdl(text)) {
            // DDL for SQLite's own work tables is not recognised here and goes on to SQLite like
            // any other statement.
            if (auto ddl = parseTableDdl(text))
                return runDdl(*ddl);
        }

        Prepared& p = prepare(text);
        // Declared at this level so that the lock lasts until run() returns or throws, past the
        // flush at the end. A written name with no table file behind it, such as a work table,
        // takes no lock.
        std::optional<dbf::FolderLock> lock;
        try {
            // A write holds the data folder's writers' lock from the reading of the rows to
            // the writing of the file.
            if (!p.written.isEmpty()
                && (resolvedByName.contains(p.written) || dbf::tableFileExists(p.written)))
                lock.emplace(p.writtenFolder);
        } catch (const dbf::Error& e) {
            throw toSqlError(e, p.written);
        }
        // Binding comes before the stale check and the compilation: it may raise `schema`, and
        // SQLite must find every table when it compiles the text.
        for (const QString& name : p.tables)
            bind(name);
        if (p.stmt && p.schema != schema) {
            // Prepared against an older layout of a table: prepare it again.
            sqlite3_finalize(p.stmt);
            p.stmt = nullptr;
        }

        if (!p.stmt) {
            const QByteArray utf8 = text.toUtf8();
            const char* tail = nullptr;
            p.schema = schema;
            if (sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                                   &p.stmt, &tail) != SQLITE_OK) {
                const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
                p.stmt = nullptr;
                // The entry is copied because removing it from the cache destroys `p`, and
                // prepareError still needs its table names.
                const Prepared copy = p;
                statements.remove(text);
                throw prepareError(text, copy, msg);
            }
            // What SQLite left unread may hold only blanks and semicolons: "SELECT 1;;" passes,
            // "SELECT 1; SELECT 2" is refused before anything runs.
            if (tail && QByteArray(tail).trimmed().replace(";", "").size() > 0) {
                sqlite3_finalize(p.stmt);
                p.stmt = nullptr;
                statements.remove(text);
                throw SqlError(QStringLiteral("Se poate executa o singura comanda odata"));
            }
            if (!p.stmt) {   // only a comment or blanks
                statements.remove(text);
                return 0;
            }
        }
        sqlite3_stmt* stmt = p.stmt;
        const Prepared info = p;   // p may move when the cache changes
        bindParams(stmt, params, info);

        const int nCols = sqlite3_column_count(stmt);
        // Filled before the first step, so a result without rows still describes its columns.
        if (fields) {
            fields->clear();
            for (int i = 0; i < nCols; ++i)
                fields->push_back(fieldInfo(stmt, i));
        }
        // A detail left by an earlier statement would otherwise be reported as the cause of this
        // one's failure.
        lastErrorDetail().clear();
        int rc;
        // Stepped to the end even when no rows are wanted, because a writing statement does its
        // work in these steps.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (rows) {
                Row r(static_cast<size_t>(nCols));
                for (int i = 0; i < nCols; ++i)
                    r[size_t(i)] = columnValue(stmt, i);
                rows->push_back(std::move(r));
            }
        }
        if (rc != SQLITE_DONE) {
            const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_reset(stmt);
            discardPending();
            // The detail set by the table layer names the real table and column, so it goes before
            // SQLite's general message. It is copied into the error before being cleared.
            ErrorDetail& d = lastErrorDetail();
            if (d.set) {
                const SqlError e(d.message, d.table, d.column);
                d.clear();
                throw e;
            }
            throw prepareError(text, info, msg);
        }
        const int changed = sqlite3_changes(db);
        sqlite3_reset(stmt);
        if (mayBeDdl(text))
            ++schema;   // a work table of SQLite's own was made or dropped
        // Changes gathered while stepping reach the files only here, after the whole statement has
        // succeeded. Files with nothing pending and no statement state are passed over.
        for (auto& f : files) {
            if (f->pending.empty() && !f->statementTx && !f->statementMark)
                continue;
            try {
                f->flush();
                f->endStatement();
            } catch (const dbf::Error& e) {
                discardPending();
                throw toSqlError(e, f->displayName);
            } catch (...) {
                // Nothing of a failed statement may stay pending for the next one.
                discardPending();
                throw;
            }
        }
        // A statement with result columns gives the number of rows collected; otherwise SQLite's
        // count of changed rows is returned.
        return nCols > 0 && rows ? int(rows->size()) : changed;
    }
};

Database& Database::instance()
{
    // Made at the first call. If the engine cannot start, SqlError leaves from here and the next
    // call tries again.
    static Database db;
    return db;
}

Database::Database() : d(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, since the unique_ptr must be able to delete it.
Database::~Database() = default;

sqlite3* Database::handle() { return d->db; }

int Database::exec(const QString& sqlText, const QVariantList& params)
{
    return d->run(sqlText, params, nullptr, nullptr);
}

// An invalid QVariant means either no row or a NULL in the first column. All rows are read before
// the first is returned, so a query with many is better limited in its text.
QVariant Database::scalar(const QString& sqlText, const QVariantList& params)
{
    std::vector<Row> rows;
    d->run(sqlText, params, &rows, nullptr);
    if (rows.empty() || rows.front().empty())
        return QVariant();
    return rows.front().front();
}

std::vector<Row> Database::select(const QString& sqlText, const QVariantList& params,
                                  std::vector<FieldInfo>* fields)
{
    std::vector<Row> rows;
    d->run(sqlText, params, &rows, fields);
    return rows;
}

// The caller owns the returned statement and must finalize it. It is kept out of the cache because
// running the same text again would reset it in the middle of its rows.
sqlite3_stmt* Database::openCursor(const QString& sqlText, const QVariantList& params,
                                   std::vector<FieldInfo>& fields)
{
    Impl::Prepared p;
    p.tables = dbfTableNames(sqlText);
    p.written = writtenTableName(sqlText);
    if (!p.written.isEmpty() || mayBeDdl(sqlText))
        throw SqlError(QStringLiteral("Un cursor poate doar citi randurile unei selectii"), p.written);
    for (const QString& name : p.tables)
        d->bind(name);
    const QByteArray utf8 = sqlText.toUtf8();
    const char* tail = nullptr;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(d->db, utf8.constData(), int(utf8.size()), &stmt, &tail) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(d->db));
        sqlite3_finalize(stmt);
        throw d->prepareError(sqlText, p, msg);
    }
    if (!stmt || (tail && QByteArray(tail).trimmed().replace(";", "").size() > 0)) {
        sqlite3_finalize(stmt);
        throw SqlError(QStringLiteral("Se poate executa o singura comanda odata"));
    }
    // From here on the statement exists, so a wrong parameter count must finalize it before the
    // error goes on.
    try {
        d->bindParams(stmt, params, p);
    } catch (...) {
        sqlite3_finalize(stmt);
        throw;
    }
    fields.clear();
    for (int i = 0; i < sqlite3_column_count(stmt); ++i)
        fields.push_back(d->fieldInfo(stmt, i));
    lastErrorDetail().clear();
    return stmt;
}

// True while there is a row to read, false at the end. The text is used only to word an error, and
// the statement stays open in every case, for the caller to finalize.
bool Database::stepCursor(sqlite3_stmt* stmt, const QString& sqlText)
{
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const QString msg = QString::fromUtf8(sqlite3_errmsg(d->db));
    ErrorDetail& e = lastErrorDetail();
    if (e.set) {
        const SqlError error(e.message, e.table, e.column);
        e.clear();
        throw error;
    }
    Impl::Prepared p;
    p.tables = dbfTableNames(sqlText);
    throw d->prepareError(sqlText, p, msg);
}

// Reads the row the last stepCursor() reached, so it has a meaning only after that returned true.
// Indexes count from 0.
QVariant Database::cursorValue(sqlite3_stmt* stmt, int index)
{
    return Impl::columnValue(stmt, index);
}

void Database::prepareIndexes(const QStringList& tablePaths, const QStringList& columns)
{
    for (const QString& path : tablePaths) {
        // Looked up once: the caller's thread does this for every table of the folder.
        bool found = false;
        const QString resolved = dbf::resolveTableFile(path, &found);
        if (!found)
            continue;
        // A column this connection already holds for the file as it is now is not built again.
        QStringList wanted = columns;
        // Only a file this connection has open can shorten the list. With COD and DATA asked for
        // and COD already indexed, only DATA is started; a column the table lacks stays in the
        // list.
        if (const std::shared_ptr<TableFile> file = d->files.value(resolved)) {
            try {
                file->refresh();
                wanted.removeIf([&](const QString& column) {
                    const int field = file->reader->fieldIndex(column);
                    return field >= 0 && file->indexes.count(field) > 0;
                });
            } catch (const dbf::Error&) {
                // Gone or damaged: the statement that needs it will say so.
            }
        }
        if (!wanted.isEmpty())
            PreparedIndexes::instance().start(QFileInfo(resolved).absoluteFilePath(), wanted,
                                              d->orderedByIndexes.contains(resolved));
    }
}

void Database::orderByIndexes(const QString& tablePath)
{
    const QString resolved = dbf::resolveTableFile(tablePath);
    // Remembered by path as well as set on an open file, so bind() can pass it on to a file that
    // is opened later.
    d->orderedByIndexes.insert(resolved);
    if (const std::shared_ptr<TableFile> file = d->files.value(resolved))
        file->ordersByIndexes = true;
    ++d->schema;   // statements prepared before plan again
}

bool Database::indexesBuilt(const QString& tablePath, const QStringList& columns, int waitMs)
{
    return PreparedIndexes::instance().builtWithin(tablePath, columns, waitMs);
}

void Database::waitForPreparedIndexes()
{
    PreparedIndexes::instance().wait();
}

void Database::closeFolder(const QString& folder)
{
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (PreparedIndexes::instance().buildingUnder(root))
        PreparedIndexes::instance().wait();   // a build under way reads its file
    // The paths are gathered first because forgetFile() removes from `files`. The added slash
    // keeps a neighbour out: closing /data/a leaves /data/ab/x.dbf alone.
    QStringList under;
    for (auto it = d->files.cbegin(); it != d->files.cend(); ++it)
        if (it.key().startsWith(root + QLatin1Char('/'), Qt::CaseInsensitive))
            under << it.key();
    for (const QString& f : under)
        d->forgetFile(f);
    dbf::closeFolder(root);
}

// Forgets the files, names, statements and index orders, but keeps the connection with any work
// tables of SQLite's own. orderByIndexes() must be called again for the tables that need it.
void Database::reset()
{
    PreparedIndexes::instance().clear();
    // A copy of the keys, since unbind() removes each from `bound`.
    const QStringList keys = d->bound.keys();
    for (const QString& k : keys)
        d->unbind(k);
    d->finalizeStatements();
    d->files.clear();
    d->resolvedByName.clear();
    d->orderedByIndexes.clear();
}

} // namespace sql
