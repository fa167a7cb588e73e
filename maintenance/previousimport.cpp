#include "maintenance/previousimport.h"

#include "core/actionlog.h"
#include "core/archiveservice.h"
#include "core/constants.h"
#include "core/ini.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/progresswindow.h"
#include "core/routines.h"
#include "core/tablecreation.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/folderswitch.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace {

const QString kTitle = QStringLiteral("Preluare date 2014");

void pump()
{
    TContor::LetRun();
}

TContor& contor()
{
    return TContor::Instance();
}

void describe(const QString& text, int maximum = -1)
{
    contor().Descr->setText(text);
    if (maximum >= 0) {
        contor().Bar->setMaximum(std::max(1, maximum));
        contor().Bar->setValue(0);
    }
    pump();
}

void step()
{
    contor().Step();
    pump();
}

// A table of the folder, found in any letter case; its absence stops the import.
QString tablePath(const QString& folder, const QString& table)
{
    const QString path = folder + QLatin1Char('/') + table + QStringLiteral(".dbf");
    if (!dbf::tableFileExists(path))
        throw PreviousImportError{QStringLiteral("Lipseste tabela %1.dbf din datele din 2014.").arg(table)};
    return dbf::resolveTableFile(path);
}

QString quoted(const QString& folder, const QString& table)
{
    return sql::quotedTable(tablePath(folder, table));
}

int run(const QString& text, const QVariantList& params = {})
{
    const int n = sql::Database::instance().exec(text, params);
    pump();
    return n;
}

// Every staged file's settings, counters and log line.
struct FolderRoles : TForm1Log, TForm1Tables {
    FolderRoles(const QString& folder, const TForm1Log& from)
    {
        DataDir = folder;
        Workstation = from.Workstation;
        Clock = from.Clock;
    }
};

// The value columns of the previous edition's chapters that the later years lose.
struct ValueColumns {
    const char* table;
    QStringList prefixes;
    int rows;
};

const std::vector<ValueColumns>& emptiedChapters()
{
    static const std::vector<ValueColumns> list = {
        {"Cap3", {"S"}, 17},
        {"Cap4A", {"S"}, 166},
        {"Cap4B", {"S"}, 15},
        {"Cap4C", {"S"}, 17},
        {"Cap5A", {"T", "R"}, 23},
        {"Cap5B", {"S", "N"}, 27},
        {"Cap5C", {"S"}, 5},
        {"Cap5D", {"S"}, 13},
        {"Cap6", {"S"}, 25},
        {"Cap7", {"SEMI", "SEMII"}, 72},
        {"Cap8", {"SEMI", "SEMII"}, 79},
        {"Cap9", {"N"}, 61},
        {"Cap10A", {"S", "C"}, 8},
        {"Cap10B", {"TS", "TC", "AZS", "AZC", "FOS", "FOC", "POS", "POC"}, 20},
        {"Cap11", {"S"}, 19},
    };
    return list;
}

QString windowsPath(QString path)
{
    path = path.trimmed();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path.isEmpty() ? path : QDir::cleanPath(path);
}

QString canonical(const QString& folder)
{
    const QString c = QFileInfo(folder).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : c;
}

} // namespace

const QStringList TPreviousImport::YearlyTables = {
    QStringLiteral("Cap1"),  QStringLiteral("Cap2a"), QStringLiteral("Cap2b"),  QStringLiteral("Cap2bTitulari"),
    QStringLiteral("Cap3"),  QStringLiteral("Cap4a"), QStringLiteral("Cap4b"),  QStringLiteral("Cap4c"),
    QStringLiteral("Cap5a"), QStringLiteral("Cap5b"), QStringLiteral("Cap5c"),  QStringLiteral("Cap5d"),
    QStringLiteral("Cap6"),  QStringLiteral("Cap7"),  QStringLiteral("Cap8"),   QStringLiteral("Cap9"),
    QStringLiteral("Cap10a"), QStringLiteral("Cap10b"), QStringLiteral("Cap11"),
};

std::function<bool(const QString&, const QString&)> TPreviousImport::CopyFile =
    [](const QString& from, const QString& to) { return QFile::copy(from, to); };

TPreviousImport::TPreviousImport(TForm1Routines& routines, TForm1Log& log) : m_routines(routines), m_log(log) {}

QString TPreviousImport::PreviousDataDir() const
{
    const IniFile machine(m_log.MachineSettingsFile());
    QString program;
    for (const char* section : {"43", "42"}) {
        const QString folder = windowsPath(machine.ReadString(QLatin1String(section), QStringLiteral("CALE")));
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
            program = folder;
            break;
        }
    }
    if (program.isEmpty())
        return {};
    const QString data = program + QStringLiteral("/Data");
    for (int i = 0; i < 4; ++i)
        if (!dbf::tableFileExists(data + QLatin1Char('/') + TableNames.at(i) + QStringLiteral(".dbf")))
            return {};
    return data;
}

namespace {

// A field of a table of the old folder; its absence stops the import, as the statement that
// names it would have.
int fieldOf(const dbf::Table& t, const QString& name)
{
    const int k = t.fieldIndex(name);
    if (k < 0)
        throw PreviousImportError{QStringLiteral("Lipseste coloana %1 din tabela %2 din datele din 2014.").arg(name, t.tableName())};
    return k;
}

// A number as the statements compared it: NULL (a blank field) matches nothing; a text that
// is not a number is a value other than every year.
std::optional<double> numberIn(const dbf::Table& t, int field, const char* record)
{
    const QVariant v = t.decode(field, record);
    if (v.isNull())
        return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : std::numeric_limits<double>::quiet_NaN();
}

QByteArray encoded(const dbf::Table& t, int field, const QVariant& value)
{
    QByteArray bytes(t.fields()[size_t(field)].width, ' ');
    t.encode(field, value, bytes.data());
    return bytes;
}

// One table's conversion, done while it is copied: the year change, the cancelled households
// dropped, the years 2016-2019 emptied and chapter 7 of 2015 moved on, each as the import's
// statements did it (the new year read by the later steps), on records not deleted.
struct Conversion {
    const dbf::Table* table = nullptr;
    bool emptied = false;              // every record leaves (the action log)
    int year = -1;                     // ANUL of a yearly table
    int idid = -1;                     // IDID, when the cancelled households leave
    const QSet<qint64>* cancelled = nullptr;
    bool laterYearsLeave = false;      // Cap2b, Cap2bTitulari
    int rand = -1;                     // Cap1: only the head stays in the later years
    std::vector<std::pair<int, QByteArray>> later;   // offset, bytes written in the later years
    struct Move { int to, from; };
    std::vector<Move> semesters;       // Cap7 of 2015: SEMIk from SEMIIk ...
    std::vector<std::pair<int, QByteArray>> semestersAfter;   // ... then SEMIIk = 0

    void set(const QString& column, const QVariant& value, std::vector<std::pair<int, QByteArray>>& into)
    {
        const int k = fieldOf(*table, column);
        into.emplace_back(table->fieldOffset(k), encoded(*table, k, value));
    }

    void zero(const QStringList& prefixes, int rows)
    {
        for (const QString& p : prefixes)
            for (int i = 1; i <= rows; ++i)
                set(p + QString::number(i), qlonglong(0), later);
    }

    // False: the record leaves the table.
    bool apply(char* r)
    {
        if (r[0] == '*')
            return true;
        if (emptied)
            return false;
        if (idid >= 0 && cancelled) {
            const auto id = numberIn(*table, idid, r);
            if (id && *id == std::floor(*id) && cancelled->contains(qint64(*id)))
                return false;
        }
        if (year < 0)
            return true;
        auto y = numberIn(*table, year, r);
        if (!y)
            return true;
        if (*y == 2014 || (*y >= 2010 && *y <= 2013)) {
            y = *y == 2014 ? 2015.0 : *y + 6;
            const QByteArray bytes = encoded(*table, year, qlonglong(*y));
            std::memcpy(r + table->fieldOffset(year), bytes.constData(), size_t(bytes.size()));
        }
        if (*y == 2015) {
            for (const Move& m : semesters) {
                const QVariant v = table->decode(m.from, r);
                table->encode(m.to, v, r + table->fieldOffset(m.to));
            }
            for (const auto& [offset, bytes] : semestersAfter)
                std::memcpy(r + offset, bytes.constData(), size_t(bytes.size()));
            return true;
        }
        if (laterYearsLeave)
            return false;
        if (rand >= 0) {
            const auto n = numberIn(*table, rand, r);
            if (!n)
                return true;
            if (*n != 1)
                return false;
        }
        for (const auto& [offset, bytes] : later)
            std::memcpy(r + offset, bytes.constData(), size_t(bytes.size()));
        return true;
    }
};

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The conversion of the table t (named name, without extension); none when it keeps its records.
Conversion conversionOf(const dbf::Table& t, const QString& name, const QSet<qint64>& cancelled)
{
    Conversion c;
    c.table = &t;
    if (sameName(name, QStringLiteral("Log"))) {
        c.emptied = true;
        return c;
    }
    // IDENTIFICARE to CAP15B of the table list; one without IDID keeps its rows.
    for (int i = 1; i <= 26; ++i)
        if (sameName(name, TableNames.at(i)) && t.fieldIndex(QStringLiteral("IDID")) >= 0) {
            c.idid = t.fieldIndex(QStringLiteral("IDID"));
            c.cancelled = &cancelled;
        }
    if (!std::any_of(TPreviousImport::YearlyTables.begin(), TPreviousImport::YearlyTables.end(),
                     [&](const QString& y) { return sameName(name, y); }))
        return c;
    c.year = fieldOf(t, QStringLiteral("ANUL"));
    if (sameName(name, QStringLiteral("Cap1"))) {
        c.rand = fieldOf(t, QStringLiteral("RAND"));
        c.set(QStringLiteral("DECEDAT"), QStringLiteral("NU"), c.later);
        for (const char* column : {"NUME", "INIT", "PRENUME", "CNP", "MENTIUNI"})
            c.set(QLatin1String(column), QString(), c.later);
        c.set(QStringLiteral("CODSEX"), QStringLiteral("1"), c.later);
        c.set(QStringLiteral("COD"), QStringLiteral("1"), c.later);
    } else if (sameName(name, QStringLiteral("Cap2a"))) {
        c.zero({"TOT", "LOC", "ALTE", "INTRA", "EXTRA"}, 18);
    } else if (sameName(name, QStringLiteral("Cap2b")) || sameName(name, QStringLiteral("Cap2bTitulari"))) {
        c.laterYearsLeave = true;
    }
    for (const ValueColumns& v : emptiedChapters())
        if (sameName(name, QLatin1String(v.table))) {
            c.zero(v.prefixes, v.rows);
            if (sameName(name, QStringLiteral("Cap11")))
                for (int i = 1; i <= 19; ++i)
                    c.set(QStringLiteral("DET%1").arg(i), QString(), c.later);
        }
    if (sameName(name, QStringLiteral("Cap7")))
        for (int i = 1; i <= 72; ++i) {
            c.semesters.push_back({fieldOf(t, QStringLiteral("SEMI%1").arg(i)), fieldOf(t, QStringLiteral("SEMII%1").arg(i))});
            c.set(QStringLiteral("SEMII%1").arg(i), qlonglong(0), c.semestersAfter);
        }
    return c;
}

// The IDIDs of the cancelled households (ANULAT "DA").
QSet<qint64> cancelledHouseholds(const QString& oldDir)
{
    auto t = dbf::Table::open(tablePath(oldDir, QStringLiteral("Identificare")));
    const int idid = fieldOf(*t, QStringLiteral("IDID")), anulat = fieldOf(*t, QStringLiteral("ANULAT"));
    QSet<qint64> ids;
    for (quint32 i = 0; i < t->recordCount(); ++i) {
        const char* r = t->rawRecord(i);
        if (r[0] == '*' || t->decode(anulat, r).toString() != QLatin1String("DA"))
            continue;
        const auto id = numberIn(*t, idid, r);
        if (id && *id == std::floor(*id))
            ids.insert(qint64(*id));
    }
    return ids;
}

} // namespace

void TPreviousImport::ConvertTable(const QString& from, const QString& to, const QSet<qint64>& cancelled)
{
    auto t = dbf::Table::open(from);
    Conversion c = conversionOf(*t, QFileInfo(from).completeBaseName(), cancelled);
    quint32 done = 0;
    dbf::copyTable(from, to, [&](char* record) {
        // The progress window stays alive through a long table.
        if (++done % 8192 == 0)
            pump();
        return c.apply(record);
    });
}

bool TPreviousImport::Converted(const QString& fileName)
{
    const QFileInfo fi(fileName);
    if (!sameName(fi.suffix(), QStringLiteral("dbf")))
        return false;
    const QString name = fi.completeBaseName();
    if (sameName(name, QStringLiteral("Log")))
        return true;
    for (int i = 1; i <= 26; ++i)
        if (sameName(name, TableNames.at(i)))
            return true;
    return std::any_of(YearlyTables.begin(), YearlyTables.end(), [&](const QString& y) { return sameName(name, y); });
}

qint64 TPreviousImport::HouseNumber(const QString& text)
{
    QString digits;
    for (const QChar ch : text)
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
            digits += ch;
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    return ok ? n : 0;
}

int TPreviousImport::RebuildVolumes(const QString& folder, const TForm1Settings& counters,
                                    const PreviousImportChoice& choice)
{
    auto& db = sql::Database::instance();
    describe(QStringLiteral("Ordonez pozitiile..."), 0);
    const QString ident = quoted(folder, "Identificare"), volume = quoted(folder, "Volume");
    db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.TMP"));
    db.exec(QStringLiteral("CREATE TEMP TABLE TMP (LOCALIT TEXT, TIPRA INTEGER, SIRUTA TEXT, VOLUM INTEGER, "
                           "IDID INTEGER, POZ INTEGER, STRADA1 TEXT, NR1 TEXT, STRADA2 TEXT, NR2 TEXT, "
                           "STRADA3 TEXT, NR3 TEXT, STRADA4 TEXT, NR4 TEXT, STRADA TEXT, NR INTEGER, NRC TEXT)"));
    run(QStringLiteral("INSERT INTO temp.TMP (LOCALIT, TIPRA, SIRUTA, VOLUM, IDID, POZ, STRADA1, NR1, STRADA2, NR2, "
                       "STRADA3, NR3, STRADA4, NR4)\n"
                       "SELECT A.LOCALIT, A.TIPRA, A.SIRUTA, A.VOLUM, B.IDID, B.POZ, B.STRADA1, B.NR1, B.STRADA2, "
                       "B.NR2, B.STRADA3, B.NR3, B.STRADA4, B.NR4\n"
                       "FROM ") + ident + QStringLiteral(" B, ") + volume + QStringLiteral(" A\nWHERE B.IDVOL=A.IDVOL"));

    // The address block of the register type gives the street and the house number.
    const auto rows = db.select(QStringLiteral("SELECT rowid, TIPRA, STRADA1, NR1, STRADA2, NR2, STRADA3, NR3, "
                                               "STRADA4, NR4 FROM temp.TMP"));
    contor().Bar->setMaximum(std::max<int>(1, int(rows.size())));
    for (const sql::Row& r : rows) {
        const int type = int(r[1].toLongLong());
        const int k = type >= 1 && type <= 4 ? type : 1;
        const QString street = r[size_t(2 * k)].toString(), number = r[size_t(2 * k + 1)].toString();
        db.exec(QStringLiteral("UPDATE temp.TMP SET STRADA=?, NR=?, NRC=? WHERE rowid=?"),
                {street, HouseNumber(number), number, r[0]});
        step();
    }
    const int withoutVolume = db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + ident +
                                        QStringLiteral(" WHERE IDID NOT IN (SELECT IDID FROM temp.TMP)"))
                                  .toInt();

    run(QStringLiteral("DELETE FROM ") + volume);
    counters.SetId(QStringLiteral("IDVOL"), 1);

    const QString order = choice.Order == 0 ? QStringLiteral("ORDER BY LOCALIT, TIPRA, VOLUM, POZ")
                                            : QStringLiteral("ORDER BY LOCALIT, TIPRA, STRADA, NR, NRC");
    const auto sorted = db.select(QStringLiteral("SELECT IDID, POZ, LOCALIT, TIPRA, VOLUM, SIRUTA, STRADA, NR, NRC "
                                                 "FROM temp.TMP\n") + order);
    describe(QStringLiteral("Refac volumele..."), int(sorted.size()));

    QString locality;
    qint64 type = -1, volumeId = 0;
    int number = 0, count = 0;
    std::vector<std::pair<qint64, std::pair<qint64, int>>> placed; // IDID -> (IDVOL, POZ)
    placed.reserve(sorted.size());
    for (const sql::Row& r : sorted) {
        const QString rowLocality = r[2].toString();
        const qint64 rowType = r[3].toLongLong();
        if (rowLocality != locality || rowType != type || count == choice.PositionsPerVolume) {
            number = rowLocality == locality && rowType == type ? number + 1 : 1;
            volumeId = counters.NextId(QStringLiteral("IDVOL"));
            locality = rowLocality;
            type = rowType;
            count = 0;
            run(QStringLiteral("INSERT INTO ") + volume +
                    QStringLiteral(" (IDVOL, LOCALIT, TIPRA, SIRUTA, VOLUM, NRFILE)\nVALUES (?, ?, ?, ?, ?, ?)"),
                {volumeId, locality, type, r[5].toString(), number, choice.PositionsPerVolume});
        }
        ++count;
        placed.push_back({r[0].toLongLong(), {volumeId, count}});
        step();
    }

    // The places go in with one statement; a household without a volume gets none.
    db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.PrelPoz"));
    db.exec(QStringLiteral("CREATE TEMP TABLE PrelPoz (IDID INTEGER PRIMARY KEY, IDVOL INTEGER, POZ INTEGER)"));
    constexpr size_t batch = 300;
    for (size_t i = 0; i < placed.size(); i += batch) {
        QStringList values;
        QVariantList params;
        for (size_t j = i; j < std::min(placed.size(), i + batch); ++j) {
            values << QStringLiteral("(?, ?, ?)");
            params << placed[j].first << placed[j].second.first << placed[j].second.second;
        }
        db.exec(QStringLiteral("INSERT OR REPLACE INTO temp.PrelPoz (IDID, IDVOL, POZ) VALUES ") +
                    values.join(QLatin1Char(',')),
                params);
    }
    run(QStringLiteral("UPDATE ") + ident + QStringLiteral(" AS B\n"
                       "SET IDVOL=COALESCE((SELECT P.IDVOL FROM temp.PrelPoz P WHERE P.IDID=B.IDID), 0),\n"
                       "POZ=COALESCE((SELECT P.POZ FROM temp.PrelPoz P WHERE P.IDID=B.IDID), B.POZ)"));
    db.exec(QStringLiteral("DROP TABLE temp.PrelPoz"));
    db.exec(QStringLiteral("DROP TABLE temp.TMP"));
    return withoutVolume;
}

void TPreviousImport::stage(const QString& oldDir, const QString& staging, const PreviousImportChoice& choice)
{
    // Every yearly table must be there before anything is written.
    for (const QString& t : YearlyTables)
        tablePath(oldDir, t);
    const QSet<qint64> cancelled = cancelledHouseholds(oldDir);

    // Copies of every file; the previous edition's settings file takes this edition's name.
    // The tables the import changes are converted on the way, each in one pass (the records
    // read once and written once): the log emptied, the years changed, the cancelled
    // households dropped, 2016-2019 emptied, chapter 7 of 2015 moved on.
    const QFileInfoList files = QDir(oldDir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    describe(QStringLiteral("Copii..."), int(files.size()));
    const QString inside = canonical(oldDir) + QLatin1Char('/');
    for (const QFileInfo& fi : files) {
        // The switch that puts the new register in place works under these names: a file of
        // the old folder bearing one would stop it half-way.
        if (fi.fileName().startsWith(QLatin1String("dbf-switch."), Qt::CaseInsensitive))
            throw PreviousImportError{QStringLiteral("Dosarul %1 contine fisierul %2, al carui nume este rezervat programului. "
                                                     "Preluarea nu se face.")
                                          .arg(QDir::toNativeSeparators(oldDir), fi.fileName())};
        // The lock and journal of the engine, had it written there, belong to that folder.
        if (dbf::isEngineFile(fi.fileName()))
            continue;
        // A link may lead anywhere on the machine: only one to a file of the same folder is copied.
        if (fi.isSymLink() && !fi.canonicalFilePath().startsWith(inside))
            throw PreviousImportError{QStringLiteral("Fisierul %1 este o legatura catre un fisier din afara dosarului %2. "
                                                     "Preluarea nu se face.")
                                          .arg(QDir::toNativeSeparators(fi.absoluteFilePath()),
                                               QDir::toNativeSeparators(oldDir))};
        describe(QStringLiteral("Copii ") + fi.fileName());
        const QString name = fi.fileName() == QLatin1String("VORNEK.set") ? QStringLiteral("HOLVIK.set") : fi.fileName();
        const QString target = staging + QLatin1Char('/') + name;
        QFile::remove(target);
        bool copied = false;
        if (Converted(fi.fileName())) {
            try {
                ConvertTable(fi.absoluteFilePath(), target, cancelled);
                copied = true;
            } catch (const dbf::Error& e) {
                // A table that only loses the cancelled households keeps them when it cannot be
                // read through, as the deletion that failed did; the others stop the import.
                const QString base = fi.completeBaseName();
                const bool yearly = sameName(base, QStringLiteral("Log")) ||
                                    std::any_of(YearlyTables.begin(), YearlyTables.end(),
                                                [&](const QString& y) { return sameName(base, y); });
                if (yearly)
                    throw PreviousImportError{QStringLiteral("Nu pot copia fisierul %1.\r%2")
                                                  .arg(QDir::toNativeSeparators(fi.absoluteFilePath()), e.message())};
                QFile::remove(target);
            }
        }
        if (!copied && !CopyFile(fi.absoluteFilePath(), target))
            throw PreviousImportError{QStringLiteral("Nu pot copia fisierul %1.").arg(QDir::toNativeSeparators(fi.absoluteFilePath()))};
        step();
    }

    FolderRoles roles(staging, m_log);
    // The staged files are thrown away on any failure; the transaction only spares the disk a
    // sync per statement.
    dbf::Transaction tr(staging);
    m_withoutVolume = choice.Reorder ? RebuildVolumes(staging, roles, choice) : 0;

    roles.WriteSettingNumber(QStringLiteral("CONST"), QStringLiteral("LASTPACK"), 0);
    roles.WriteSetting(QStringLiteral("CONST"), QStringLiteral("ANUL"), QStringLiteral("0"));
    // The log line needs its table; the next start would make a missing one all the same.
    if (!dbf::tableFileExists(staging + QStringLiteral("/Log.dbf")))
        roles.CreateTables();
    roles.AddLog(QStringLiteral("S-au importat datele din 2014."));
    tr.commit();
}

bool TPreviousImport::ImportPreviousRegister()
{
    const QString oldDir = PreviousDataDir();
    if (oldDir.isEmpty())
        return false;
    const QString dataDir = m_routines.DataDir;
    if (canonical(oldDir) == canonical(dataDir)) {
        TErori::Instance().Mesaj(kTitle,
                                 QStringLiteral("Datele din 2014 se afla chiar in dosarul de date curent:\r%1\r"
                                                "Nu se pot prelua peste ele.")
                                     .arg(QDir::toNativeSeparators(dataDir)),
                                 TErori::mtError, TErori::mbOK);
        return false;
    }
    PreviousImportChoice choice;
    if (!AskChoice || !AskChoice(choice))
        return false;

    QString failure, notice;
    bool kept = true;
    contor().Bar->setValue(0);
    describe(QStringLiteral("Copii..."));
    contor().Start();
    try {
        // The new register is made beside the tables, in the folder switch's staging folder
        // (the same disk: each file moves in by a rename), while the data folder is kept
        // from other writers.
        dbf::FolderLock lock(dataDir);
        if (QFileInfo(dataDir + QLatin1Char('/') + QString::fromLatin1(dbf::kJournalFileName)).size() > 16)
            throw PreviousImportError{QStringLiteral("Baza de date este folosita de alt calculator!")};
        ArchiveService archives(m_routines);
        const QString staging = archives.StageDataFiles();
        if (staging.isEmpty())
            throw PreviousImportError{QStringLiteral("Nu pot crea un dosar temporar.\r") + archives.ErrorText};
        try {
            // Bindings of an earlier run on a folder of the same name are stale.
            sql::Database::instance().reset();
            stage(oldDir, staging, choice);
            sql::Database::instance().reset();
            if (!archives.ListFiles(staging))
                throw PreviousImportError{QStringLiteral("Nu s-a pregatit niciun fisier.")};
        } catch (...) {
            sql::Database::instance().reset();
            dbf::discardSwitch(dataDir);
            throw;
        }
        describe(QStringLiteral("Sterg datele curente..."), 0);
        bool undone = true;
        if (!archives.SwitchDataFiles(true, undone, QStringLiteral("preluarea datelor din 2014"))) {
            kept = undone;
            throw PreviousImportError{
                QStringLiteral("Nu pot inlocui fisierele din dosarul de date.\r") + archives.ErrorText +
                (undone ? QString() : QStringLiteral("\rInlocuirea se va incheia la urmatoarea pornire a programului."))};
        }
        notice = archives.Notice;
    } catch (const PreviousImportError& e) {
        failure = e.Text;
    } catch (const sql::SqlError& e) {
        failure = e.message();
    } catch (const dbf::Error& e) {
        failure = e.message();
    } catch (const IniWriteError& e) {
        failure = e.Message();
    }
    sql::Database::instance().reset();
    contor().Stop();
    if (!failure.isEmpty()) {
        TErori::Instance().Mesaj(kTitle,
                                 QStringLiteral("Preluarea datelor din 2014 a esuat:\r") + failure +
                                     (kept ? QStringLiteral("\rDatele curente au ramas neschimbate.") : QString()),
                                 TErori::mtError, TErori::mbOK);
        return false;
    }
    QString text = QStringLiteral("Preluarea s-a incheiat cu succes!\rReporniti programul!");
    if (m_withoutVolume > 0)
        text += QStringLiteral("\r%1 pozitii nu aveau volum in datele din 2014 si au ramas fara volum.").arg(m_withoutVolume);
    if (!notice.isEmpty())
        text += QStringLiteral("\r") + notice;
    TErori::Instance().Mesaj(kTitle, text, notice.isEmpty() ? TErori::mtInformation : TErori::mtWarning, TErori::mbOK);
    return true;
}
