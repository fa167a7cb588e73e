// Our SQL engine over dBase files beside native SQLite tables holding the same rows.
// With --data, copies the register's Identificare, Cap1, Cap2a, Cap3 and Cap4A tables into a
// temporary folder and loads their rows into native tables; without it, generates 10,000
// households x 5 years of those tables with their register layouts. Then times, in one run,
// on both:
//   (a0), (a1) the first household right after a fresh start: each side in a fresh process,
//       its files evicted from the page cache, the same five SELECTs (median of five such
//       processes a side, alternately); ours after the start's
//       own preparation of every register table's indexes (`PrepareRegisterIndexes`), begun
//       just before, so with --data the register's other tables are linked beside the five;
//   (a) opening one household: one SELECT per table by IDID (and ANUL);
//   (b) an UPDATE of one yearly record (every value column of Cap2A);
//   (c) one UPDATE of Cap3 per household, as the chapter 3 recalculation does (one record a
//       statement: neither side syncs the file);
//   (e) one UPDATE of Cap3 over every household's year: ours writes it as one durable
//       transaction (journal of the before-images, synced), so native SQLite runs it with
//       synchronous=FULL and its rollback journal on disk;
//   (d) SUM of every Cap4A column grouped by year.
// Usage: bench_sql_engine [--data DIR]
//        bench_sql_engine [work folder] [households]   (default: a temporary folder, 10000)
#include "bench/gen/nativecopy.h"
#include "bench/gen/result.h"
#include "core/tablecreation.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kFirstYear = 2015;
constexpr int kYears = 5;

struct Layout {
    QString file;
    bool yearly = true;
    std::vector<dbf::Field> fields;
};

std::vector<dbf::Field> keyFields(bool yearly)
{
    std::vector<dbf::Field> f{dbf::Field::decimal("IDID", 10)};
    if (yearly)
        f.push_back(dbf::Field::decimal("ANUL", 6));
    return f;
}

std::vector<Layout> layouts()
{
    std::vector<Layout> out;
    {
        Layout l{"Identificare.dbf", false, keyFields(false)};
        auto add = [&](dbf::Field f) { l.fields.push_back(f); };
        auto block = [&](const QString& k) {
            add(dbf::Field::character("STRADA" + k, 32)); add(dbf::Field::character("NR" + k, 32));
            add(dbf::Field::character("BLOC" + k, 16)); add(dbf::Field::character("SCARA" + k, 10));
            add(dbf::Field::character("ETAJ" + k, 8)); add(dbf::Field::character("APART" + k, 8));
        };
        add(dbf::Field::decimal("IDVOL", 10)); add(dbf::Field::decimal("POZ", 6)); add(dbf::Field::character("ROL", 9));
        add(dbf::Field::decimal("PAG", 6)); add(dbf::Field::character("ANULAT", 2)); add(dbf::Field::decimal("ANULIN", 6));
        add(dbf::Field::decimal("TIPEXPLOAT", 6));
        add(dbf::Field::character("NUME1", 68)); block("1"); add(dbf::Field::character("CODEXPL1", 6));
        add(dbf::Field::character("NUI1", 12)); add(dbf::Field::character("CNP1", 13));
        add(dbf::Field::character("JUD2", 24)); add(dbf::Field::character("LOC2", 40)); block("2");
        add(dbf::Field::character("SIRUTA2", 8));
        add(dbf::Field::character("NUME3", 68)); add(dbf::Field::character("JUD3", 24)); add(dbf::Field::character("LOC3", 40));
        block("3"); add(dbf::Field::character("SIRUTA3", 8));
        add(dbf::Field::character("NUMER", 68)); add(dbf::Field::character("LOCR", 40)); add(dbf::Field::character("SIRUTAR", 8));
        block("R"); add(dbf::Field::character("NUIR", 12)); add(dbf::Field::character("CUIR", 13));
        add(dbf::Field::character("NUME4", 68)); add(dbf::Field::character("JUD4", 24)); add(dbf::Field::character("LOC4", 40));
        block("4"); add(dbf::Field::character("CODEXPL4", 6));
        add(dbf::Field::character("TIPGOSP", 1)); add(dbf::Field::character("TELEFON", 32));
        out.push_back(l);
    }
    {
        Layout l{"Cap1.dbf", true, keyFields(true)};
        l.fields.push_back(dbf::Field::decimal("RAND", 6));
        l.fields.push_back(dbf::Field::character("DECEDAT", 2));
        for (const char* n : {"NUME", "INIT", "PRENUME"})
            l.fields.push_back(dbf::Field::character(n, 32));
        l.fields.push_back(dbf::Field::character("CNP", 13));
        l.fields.push_back(dbf::Field::character("CODSEX", 1));
        l.fields.push_back(dbf::Field::character("COD", 1));
        l.fields.push_back(dbf::Field::character("DENUM", 24));
        l.fields.push_back(dbf::Field::date("DATAN"));
        for (int i = 1; i <= 11; ++i)
            l.fields.push_back(dbf::Field::decimal(QString("SUP%1").arg(i), 10, 4));
        l.fields.push_back(dbf::Field::character("MENTIUNI", 240));
        out.push_back(l);
    }
    {
        Layout l{"Cap2a.dbf", true, keyFields(true)};
        for (int r = 1; r <= 18; ++r)
            for (const char* p : {"TOT", "LOC", "ALTE", "INTRA", "EXTRA"})
                l.fields.push_back(dbf::Field::decimal(QString("%1%2").arg(p).arg(r), 12));
        out.push_back(l);
    }
    {
        Layout l{"Cap3.dbf", true, keyFields(true)};
        for (int i = 1; i <= 17; ++i)
            l.fields.push_back(dbf::Field::decimal(QString("S%1").arg(i), 12));
        out.push_back(l);
    }
    {
        Layout l{"Cap4A.dbf", true, keyFields(true)};
        for (int i = 1; i <= 181; ++i)
            l.fields.push_back(dbf::Field::decimal(QString("S%1").arg(i), 12));
        out.push_back(l);
    }
    return out;
}

// The same value for both engines: a small deterministic mix of the coordinates.
qlonglong number(int idid, int year, int col)
{
    const quint32 h = quint32(idid) * 2654435761u ^ quint32(year * 40503) ^ quint32(col * 97);
    return (h % 7 == 0) ? 0 : qlonglong(h % 50000);
}

QVariant valueFor(const dbf::Field& f, int idid, int year, int col, int member)
{
    switch (f.type) {
    case 'C':
        if (f.name.startsWith("NUME"))
            return QString("POPESCU %1 %2").arg(idid).arg(member);
        if (f.name == "CNP")
            return QString("1%1").arg(700101000000LL + idid);
        return f.width > 4 ? QString("T%1").arg(number(idid, year, col) % 1000) : QString("X");
    case 'D':
        return QDate(1950, 1, 1).addDays(number(idid, 0, col) % 20000);
    default:
        if (f.decimals > 0)
            return double(number(idid, year, col) % 1000) / 100.0;
        return number(idid, year, col);
    }
}

// Every record a table holds: key values first.
void forEachRecord(const Layout& l, int households, const std::function<void(const std::vector<QVariant>&)>& fn)
{
    std::vector<QVariant> rec(l.fields.size());
    const int years = l.yearly ? kYears : 1;
    for (int h = 1; h <= households; ++h) {
        for (int y = 0; y < years; ++y) {
            const int members = l.file == "Cap1.dbf" ? 1 + h % 5 : 1;
            for (int m = 1; m <= members; ++m) {
                for (size_t c = 0; c < l.fields.size(); ++c)
                    rec[c] = valueFor(l.fields[c], h, kFirstYear + y, int(c), m);
                rec[0] = h;
                if (l.yearly)
                    rec[1] = kFirstYear + y;
                if (l.file == "Cap1.dbf")
                    rec[2] = m;
                else if (l.file == "Identificare.dbf")
                    rec[1] = 1 + h / 500;
                fn(rec);
            }
        }
    }
}

QString tableName(const Layout& l) { return QFileInfo(l.file).completeBaseName(); }

using nativecopy::check;

nativecopy::Table nativeTable(const Layout& l) { return {tableName(l), l.yearly, l.fields}; }

// The five tables of a register copied into folder under the layouts' names, their rows loaded
// into native tables; returns the layouts as the register has them and its household ids.
std::vector<Layout> loadRegister(const QString& register_, const QString& folder, sqlite3* native, std::vector<int>& ids)
{
    std::vector<Layout> out;
    check(sqlite3_exec(native, "BEGIN", nullptr, nullptr, nullptr), native, "begin");
    for (const Layout& wanted : layouts()) {
        const QString from = dbf::resolveTableFile(register_ + "/" + wanted.file);
        const QString to = folder + "/" + wanted.file;
        if (!dbf::tableFileExists(from) || !QFile::copy(from, to)) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(from));
            std::exit(1);
        }
        const nativecopy::Table t = nativecopy::loadTable(native, to, [&](const std::vector<QVariant>& rec) {
            if (!wanted.yearly)
                ids.push_back(rec[0].toInt());
        });
        out.push_back(Layout{wanted.file, t.yearly, t.fields});
    }
    check(sqlite3_exec(native, "COMMIT", nullptr, nullptr, nullptr), native, "commit");
    // The other tables, linked: the start-up prepares their indexes too.
    for (const QFileInfo& fi : QDir(register_).entryInfoList({"*.dbf", "*.DBF"}, QDir::Files)) {
        const QString to = folder + "/" + fi.fileName();
        if (!dbf::tableFileExists(to) && !QFile::link(fi.absoluteFilePath(), to))
            std::fprintf(stderr, "cannot link %s\n", qPrintable(fi.absoluteFilePath()));
    }
    return out;
}

void generate(const QString& folder, sqlite3* native, int households)
{
    dbf::FolderLock lock(folder);
    check(sqlite3_exec(native, "BEGIN", nullptr, nullptr, nullptr), native, "begin");
    for (const Layout& l : layouts()) {
        const QString path = folder + "/" + l.file;
        dbf::create(path, l.fields);
        auto w = dbf::Table::open(path, dbf::Table::Write);
        sqlite3_stmt* st = nativecopy::createNative(native, nativeTable(l));
        forEachRecord(l, households, [&](const std::vector<QVariant>& rec) {
            w->append(rec);
            nativecopy::insertNative(native, st, rec);
        });
        sqlite3_finalize(st);
        nativecopy::indexNative(native, nativeTable(l));
    }
    check(sqlite3_exec(native, "COMMIT", nullptr, nullptr, nullptr), native, "commit");
}

// Native statements run the way our engine is used: prepared once, values bound, rows read
// into QVariants.
class Native {
public:
    explicit Native(sqlite3* db) : m_db(db) {}
    ~Native()
    {
        for (auto& [k, s] : m_cache)
            sqlite3_finalize(s);
    }
    int run(const QString& text, const QVariantList& params, std::vector<sql::Row>* rows = nullptr)
    {
        sqlite3_stmt*& st = m_cache[text];
        if (!st)
            check(sqlite3_prepare_v2(m_db, text.toUtf8().constData(), -1, &st, nullptr), m_db, "prepare");
        sqlite3_reset(st);
        for (int i = 0; i < params.size(); ++i)
            sqlite3_bind_int64(st, i + 1, params[i].toLongLong());
        int rc;
        const int n = sqlite3_column_count(st);
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (!rows)
                continue;
            sql::Row r(static_cast<size_t>(n));
            for (int c = 0; c < n; ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER: r[size_t(c)] = qlonglong(sqlite3_column_int64(st, c)); break;
                case SQLITE_FLOAT: r[size_t(c)] = sqlite3_column_double(st, c); break;
                case SQLITE_TEXT:
                    r[size_t(c)] = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                                     sqlite3_column_bytes(st, c));
                    break;
                default: break;
                }
            }
            rows->push_back(std::move(r));
        }
        check(rc, m_db, "step");
        return sqlite3_changes(m_db);
    }
private:
    sqlite3* m_db;
    std::map<QString, sqlite3_stmt*> m_cache;
};

struct Figure {
    const char* what;
    double ours = 0, native = 0;   // milliseconds
    int count = 1;
};

void print(const Figure& f)
{
    std::printf("| %s | %d | %.3f | %.3f | %.2f |\n", f.what, f.count, f.ours / f.count, f.native / f.count,
                f.native > 0 ? f.ours / f.native : 0.0);
}

// The first household of a fresh process: ours starts the index preparation a start-up does
// and runs the five SELECTs at once; native SQLite opens its file and runs the same five.
// Prints "first <ms> <rows>".
int firstOpen(const QString& side, const QString& folder, int household)
{
    const std::vector<Layout> ls = layouts();
    QElapsedTimer t;
    t.start();
    size_t rows = 0;
    if (side == QLatin1String("ours")) {
        sql::Database& db = sql::Database::instance();
        PrepareRegisterIndexes(folder);   // as the start-up, every register table
        for (const Layout& l : ls) {
            QVariantList params{household};
            if (l.yearly)
                params << 2017;
            rows += db.select(QString(l.yearly ? "SELECT * FROM %1 WHERE IDID=? AND ANUL=?" : "SELECT * FROM %1 WHERE IDID=?")
                                  .arg("\"" + folder + "/" + l.file + "\""),
                              params)
                        .size();
        }
    } else {
        sqlite3* native = nullptr;
        if (sqlite3_open_v2((folder + "/native.sqlite").toUtf8().constData(), &native, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            return 1;
        {
            Native nat(native);
            for (const Layout& l : ls) {
                QVariantList params{household};
                if (l.yearly)
                    params << 2017;
                std::vector<sql::Row> r;
                nat.run(QString(l.yearly ? "SELECT * FROM %1 WHERE IDID=? AND ANUL=?" : "SELECT * FROM %1 WHERE IDID=?")
                            .arg(tableName(l)),
                        params, &r);
                rows += r.size();
            }
        }
        sqlite3_close(native);
    }
    std::printf("first %.3f %zu\n", t.nsecsElapsed() / 1e6, rows);
    return 0;
}

// firstOpen in a fresh process after the folder's files were evicted; ms, rows through rows.
double firstInFreshProcess(const QString& side, const QString& folder, int household, size_t* rows)
{
    nativecopy::evict(folder);
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--first", side, folder, QString::number(household)});
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return -1;
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
    if (words.size() != 3 || words[0] != "first")
        return -1;
    *rows = size_t(words[2].toULongLong());
    return words[1].toDouble();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && QByteArray(argv[1]) == "--first")
        return firstOpen(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]));
    const QString register_ = reggen::dataFolderArgument(app.arguments());
    QTemporaryDir tmp;
    const bool own = register_.isEmpty();
    const QString folder = own && argc > 1 ? QDir(argv[1]).absolutePath() : tmp.path();
    QDir().mkpath(folder);
    const QString nativeFile = folder + "/native.sqlite";
    QFile::remove(nativeFile);
    for (const Layout& l : layouts())
        QFile::remove(folder + "/" + l.file);

    sqlite3* native = nullptr;
    sqlite3_open(nativeFile.toUtf8().constData(), &native);
    // No flush to disk on either side: the table files are not synced after each write.
    sqlite3_exec(native, "PRAGMA synchronous=OFF; PRAGMA journal_mode=MEMORY;", nullptr, nullptr, nullptr);

    QElapsedTimer timer;
    timer.start();
    std::vector<int> ids;
    std::vector<Layout> ls;
    QString size;
    if (own) {
        const int households = argc > 2 ? std::atoi(argv[2]) : 10000;
        generate(folder, native, households);
        ls = layouts();
        for (int h = 1; h <= households; ++h)
            ids.push_back(h);
        size = QString::number(households);
        std::printf("generated %d households x %d years in %.1f s (%s)\n", households, kYears,
                    timer.elapsed() / 1000.0, qPrintable(folder));
    } else {
        ls = loadRegister(QDir(register_).absolutePath(), folder, native, ids);
        size = QString::number(ids.size());
        std::printf("copied and loaded the register's tables (%zu households) in %.1f s\n", ids.size(),
                    timer.elapsed() / 1000.0);
    }
    if (ids.empty()) {
        std::fprintf(stderr, "no households\n");
        return 1;
    }

    sql::Database& db = sql::Database::instance();
    Native nat(native);
    auto p = [&](const char* file) { return "\"" + folder + "/" + file + "\""; };
    const QStringList openSql = {
        "SELECT * FROM %1 WHERE IDID=?",
        "SELECT * FROM %1 WHERE IDID=? AND ANUL=?",
        "SELECT * FROM %1 WHERE IDID=? AND ANUL=?",
        "SELECT * FROM %1 WHERE IDID=? AND ANUL=?",
        "SELECT * FROM %1 WHERE IDID=? AND ANUL=?",
    };
    QRandomGenerator rnd(42);
    std::vector<int> sample(1000);
    for (int& h : sample)
        h = ids[rnd.bounded(quint32(ids.size()))];

    auto openHousehold = [&](bool ours, int h) {
        size_t rowsSeen = 0;
        for (size_t t = 0; t < ls.size(); ++t) {
            QVariantList params{h};
            if (ls[t].yearly)
                params << 2017;
            if (ours) {
                rowsSeen += db.select(openSql[int(t)].arg(p(ls[t].file.toUtf8().constData())), params).size();
            } else {
                std::vector<sql::Row> r;
                nat.run(openSql[int(t)].arg(tableName(ls[t])), params, &r);
                rowsSeen += r.size();
            }
        }
        return rowsSeen;
    };

    std::printf("\n| measure | count | ours ms (each) | native ms (each) | ours/native |\n|---|---|---|---|---|\n");

    // The indexes built ahead as a start-up has them built: first from the tables, then from
    // the files that build left beside them. The tables are as an earlier session left them,
    // written minutes ago (a table written in the last seconds gets no such file).
    db.reset();
    QStringList tables;
    const QStringList columns{"IDID", "ANUL", "IDVOL"};
    for (const Layout& l : ls) {
        tables << folder + "/" + l.file;
        QFile f(tables.last());
        if (!f.open(QIODevice::ReadWrite)
            || !f.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime))
            std::fprintf(stderr, "cannot date %s back\n", qPrintable(tables.last()));
        QFile::remove(tables.last() + ".index");
    }
    timer.restart();
    db.prepareIndexes(tables, columns);
    db.waitForPreparedIndexes();
    const double buildFromTables = timer.nsecsElapsed() / 1e9;
    db.reset();
    timer.restart();
    db.prepareIndexes(tables, columns);
    db.waitForPreparedIndexes();
    const double buildFromFiles = timer.nsecsElapsed() / 1e9;
    std::printf("indexes of the five tables built ahead: %.1f ms from the tables, %.1f ms from the files beside them\n",
                buildFromTables * 1e3, buildFromFiles * 1e3);
    // The index files an earlier session left beside every other table too (not timed).
    PrepareRegisterIndexes(folder);
    db.waitForPreparedIndexes();

    // The first household right after a fresh start, both sides in a fresh process with their
    // files evicted, the same five SELECTs: ours with the index files the last start left
    // beside the tables, then as at the first start on the folder (no index files yet).
    db.reset();
    // Each side a few times, alternately, a household of the sample each round: the median of
    // each side, as one fresh process is at the mercy of the machine's other work.
    auto firstFresh = [&](const char* what, bool indexFiles, size_t from) {
        constexpr int rounds = 5;
        std::vector<double> oursMs, nativeMs;
        for (int round = 0; round < rounds; ++round) {
            if (!indexFiles)
                for (const QString& f : QDir(folder).entryList({"*.index"}, QDir::Files))
                    QFile::remove(folder + "/" + f);
            const int household = sample[(from + size_t(round)) % sample.size()];
            size_t ours = 0, theirs = 0;
            const double o = firstInFreshProcess("ours", folder, household, &ours);
            const double n = firstInFreshProcess("native", folder, household, &theirs);
            if (ours != theirs || o < 0 || n < 0) {
                std::printf("first household: rows differ or a side failed (%zu / %zu)\n", ours, theirs);
                continue;
            }
            oursMs.push_back(o);
            nativeMs.push_back(n);
        }
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v.empty() ? -1.0 : v[v.size() / 2];
        };
        Figure f{what};
        f.ours = median(oursMs);
        f.native = median(nativeMs);
        print(f);
        return f;
    };
    const Figure firstPrepared = firstFresh("(a1) first household after a fresh start, files evicted, median of 5", true, 1);
    const Figure first = firstFresh("(a0) the same at the first start on the folder, no index files yet, median of 5", false, 11);
    db.reset();

    Figure a{"(a) open one household: 5 SELECTs by IDID, ANUL", 0, 0, int(sample.size())};
    timer.restart();
    for (int h : sample)
        openHousehold(true, h);
    a.ours = timer.nsecsElapsed() / 1e6;
    timer.restart();
    for (int h : sample)
        openHousehold(false, h);
    a.native = timer.nsecsElapsed() / 1e6;
    print(a);

    // (b) the chapter save: every value column of one Cap2A record.
    QString set;
    for (size_t c = 2; c < ls[2].fields.size(); ++c)
        set += (c > 2 ? ", " : "") + ls[2].fields[c].name + "=?";
    const QString upd = "UPDATE %1 SET " + set + " WHERE IDID=? AND ANUL=?";
    auto updParams = [&](int h, int k) {
        QVariantList v;
        for (size_t c = 2; c < ls[2].fields.size(); ++c)
            v << qlonglong(number(h, k, int(c)) + k);
        v << h << 2017;
        return v;
    };
    Figure b{"(b) UPDATE of one yearly record (Cap2A, 90 columns)", 0, 0, int(sample.size())};
    timer.restart();
    for (size_t i = 0; i < sample.size(); ++i)
        db.exec(upd.arg(p("Cap2a.dbf")), updParams(sample[i], int(i)));
    b.ours = timer.nsecsElapsed() / 1e6;
    timer.restart();
    for (size_t i = 0; i < sample.size(); ++i)
        nat.run(upd.arg("Cap2a"), updParams(sample[i], int(i)));
    b.native = timer.nsecsElapsed() / 1e6;
    print(b);

    // (c) chapter 3 recalculation: rows 1 and 17 of every household's working year.
    const QString c3 = "UPDATE %1 SET S1=?, S17=? + S2 - S9 WHERE IDID=? AND ANUL=?";
    Figure c{"(c) UPDATEs of Cap3, one per household (total ms)", 0, 0, 1};
    timer.restart();
    for (int h : ids)
        db.exec(c3.arg(p("Cap3.dbf")), {h, h, h, 2019});
    c.ours = timer.nsecsElapsed() / 1e6;
    timer.restart();
    for (int h : ids)
        nat.run(c3.arg("Cap3"), {h, h, h, 2019});
    c.native = timer.nsecsElapsed() / 1e6;
    print(c);

    // (e) a whole-register update: rows 17 of every household's working year in one statement.
    const QString e3 = "UPDATE %1 SET S17 = S2 - S9 + ? WHERE ANUL=?";
    // Ours commits a statement of many records as a durable transaction: the native side is
    // made as durable for it, then put back.
    Figure e{"(e) one UPDATE of Cap3 over every household's year (total ms)", 0, 0, 1};
    timer.restart();
    db.exec(e3.arg(p("Cap3.dbf")), {1, 2019});
    e.ours = timer.nsecsElapsed() / 1e6;
    sqlite3_exec(native, "PRAGMA synchronous=FULL; PRAGMA journal_mode=DELETE;", nullptr, nullptr, nullptr);
    timer.restart();
    nat.run(e3.arg("Cap3"), {1, 2019});
    e.native = timer.nsecsElapsed() / 1e6;
    sqlite3_exec(native, "PRAGMA synchronous=OFF; PRAGMA journal_mode=MEMORY;", nullptr, nullptr, nullptr);
    print(e);

    // (d) totals of chapter 4a per year: every column summed.
    QString sums;
    for (int i = 1; i <= 181; ++i)
        sums += QString(", SUM(S%1)").arg(i);
    const QString sumSql = "SELECT ANUL" + sums + " FROM %1 GROUP BY ANUL";
    Figure d{"(d) SUM of every Cap4A column GROUP BY ANUL", 0, 0, 1};
    timer.restart();
    const auto ro = db.select(sumSql.arg(p("Cap4A.dbf")));
    d.ours = timer.nsecsElapsed() / 1e6;
    timer.restart();
    std::vector<sql::Row> rn;
    nat.run(sumSql.arg("Cap4A"), {}, &rn);
    d.native = timer.nsecsElapsed() / 1e6;
    if (ro != rn)
        std::printf("sums differ\n");
    print(d);

    sqlite3_close(native);
    // Totals over each group: a figure of a tenth of a millisecond would keep too few digits.
    auto result = [&](const QString& what, const Figure& f) {
        reggen::printResult(what, size, f.ours / 1000, f.native / 1000);
    };
    result(QStringLiteral("sql (a1) first household after a fresh start, every table prepared, 5 SELECTs, files evicted, fresh process each side, median of 5 (vs native SQLite)"), firstPrepared);
    result(QStringLiteral("sql (a0) the same at the first start on the folder, no index files yet, median of 5 (vs native SQLite)"), first);
    reggen::printResult(QStringLiteral("sql index build ahead of the five tables, from the tables"), size, buildFromTables);
    reggen::printResult(QStringLiteral("sql index build ahead of the five tables, from the files beside them"), size, buildFromFiles);
    result(QStringLiteral("sql (a) open 1000 households, 5 SELECTs each, total (vs native SQLite)"), a);
    result(QStringLiteral("sql (b) 1000 UPDATEs of a Cap2a yearly record, all value columns, total (vs native SQLite)"), b);
    result(QStringLiteral("sql (c) one Cap3 UPDATE per household, total (vs native SQLite)"), c);
    result(QStringLiteral("sql (e) one Cap3 UPDATE over every household's year, durable, total (vs native SQLite, FULL)"), e);
    result(QStringLiteral("sql (d) SUM of every Cap4A column GROUP BY ANUL (vs native SQLite)"), d);
    return 0;
}
