#include "maintenance/previousimport.h"

#include "core/actionlog.h"
#include "core/archiveservice.h"
#include "core/constants.h"
#include "core/ini.h"
#include "core/messagewindow.h"
#include "core/progresswindow.h"
#include "core/routines.h"
#include "core/tablecreation.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>

#include <optional>

namespace {

const QString kTitle = QStringLiteral("Preluare date 2014");

void pump()
{
    QCoreApplication::processEvents();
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

// "SET A1=0" then ",A2=0" ... one column group a line.
QStringList zeroLines(const QStringList& prefixes, int rows)
{
    QStringList lines;
    for (const QString& p : prefixes) {
        QStringList group;
        for (int i = 1; i <= rows; ++i)
            group << p + QString::number(i) + QStringLiteral("=0");
        lines << (lines.isEmpty() ? QStringLiteral("SET ") : QStringLiteral(",")) + group.join(QLatin1Char(','));
    }
    return lines;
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

void TPreviousImport::ChangeYears(const QString& folder, const QString& table)
{
    describe(QStringLiteral("Schimb anii in ") + table);
    const QString t = quoted(folder, table);
    run(QStringLiteral("UPDATE ") + t + QStringLiteral("\nSET ANUL=?\nWHERE ANUL=?"), {2015, 2014});
    // Only the four earlier years move: a row of another year would land on a year in use.
    run(QStringLiteral("UPDATE ") + t + QStringLiteral("\nSET ANUL=ANUL+6\nWHERE ANUL>=? AND ANUL<=?"), {2010, 2013});
}

void TPreviousImport::DropCancelled(const QString& folder)
{
    describe(QStringLiteral("Sterg pozitiile anulate..."), 26);
    auto& db = sql::Database::instance();
    db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.PrelAnulate"));
    db.exec(QStringLiteral("CREATE TEMP TABLE PrelAnulate AS SELECT IDID FROM ") + quoted(folder, "Identificare") +
                QStringLiteral(" WHERE ANULAT=?"),
            {QStringLiteral("DA")});
    // IDENTIFICARE to CAP15B of the table list.
    for (int i = 1; i <= 26; ++i) {
        const QString path = folder + QLatin1Char('/') + TableNames.at(i) + QStringLiteral(".dbf");
        if (dbf::tableFileExists(path)) {
            try {
                run(QStringLiteral("DELETE FROM ") + sql::quotedTable(dbf::resolveTableFile(path)) +
                    QStringLiteral("\nWHERE IDID IN (SELECT IDID FROM temp.PrelAnulate)"));
            } catch (const sql::SqlError&) {
                // A table that cannot take the deletion keeps its rows; a failed statement changed nothing.
            }
        }
        step();
    }
    db.exec(QStringLiteral("DROP TABLE temp.PrelAnulate"));
}

void TPreviousImport::EmptyLaterYears(const QString& folder)
{
    describe(QStringLiteral("Sterg anii 2016..2019"), 5 + int(emptiedChapters().size()));
    const QString cap1 = quoted(folder, "Cap1");
    run(QStringLiteral("DELETE FROM ") + cap1 + QStringLiteral("\nWHERE ANUL<>? AND RAND<>1"), {2015});
    run(QStringLiteral("UPDATE ") + cap1 +
            QStringLiteral("\nSET DECEDAT=?, NUME='', INIT='', PRENUME='', CNP='', MENTIUNI='', CODSEX=?, COD=?"
                           "\nWHERE ANUL<>? AND RAND=1"),
        {QStringLiteral("NU"), QStringLiteral("1"), QStringLiteral("1"), 2015});
    step();
    step();
    run(QStringLiteral("UPDATE ") + quoted(folder, "Cap2a") + QLatin1Char('\n') +
            zeroLines({"TOT", "LOC", "ALTE", "INTRA", "EXTRA"}, 18).join(QLatin1Char('\n')) +
            QStringLiteral("\nWHERE ANUL<>?"),
        {2015});
    step();
    for (const char* t : {"Cap2b", "Cap2bTitulari"}) {
        run(QStringLiteral("DELETE FROM ") + quoted(folder, t) + QStringLiteral("\nWHERE ANUL<>?"), {2015});
        step();
    }
    for (const ValueColumns& c : emptiedChapters()) {
        QStringList lines = zeroLines(c.prefixes, c.rows);
        if (QLatin1String(c.table) == QLatin1String("Cap11")) {
            QStringList texts;
            for (int i = 1; i <= 19; ++i)
                texts << QStringLiteral("DET%1=''").arg(i);
            lines << QStringLiteral(",") + texts.join(QLatin1Char(','));
        }
        run(QStringLiteral("UPDATE ") + quoted(folder, c.table) + QLatin1Char('\n') + lines.join(QLatin1Char('\n')) +
                QStringLiteral("\nWHERE ANUL<>?"),
            {2015});
        step();
    }
}

void TPreviousImport::ShiftCap7Semester(const QString& folder)
{
    QStringList set;
    for (int i = 1; i <= 72; ++i)
        set << QStringLiteral("SEMI%1=SEMII%1, SEMII%1=0").arg(i);
    // Every right-hand side reads the row as it was, so one statement moves and clears.
    run(QStringLiteral("UPDATE ") + quoted(folder, "Cap7") + QStringLiteral("\nSET ") + set.join(QStringLiteral(",\n")) +
            QStringLiteral("\nWHERE ANUL=?"),
        {2015});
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
    // Copies of every file; the previous edition's settings file takes this edition's name.
    const QFileInfoList files = QDir(oldDir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    describe(QStringLiteral("Copii..."), int(files.size()));
    const QString inside = canonical(oldDir) + QLatin1Char('/');
    for (const QFileInfo& fi : files) {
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
        if (!CopyFile(fi.absoluteFilePath(), target))
            throw PreviousImportError{QStringLiteral("Nu pot copia fisierul %1.").arg(QDir::toNativeSeparators(fi.absoluteFilePath()))};
        step();
    }

    FolderRoles roles(staging, m_log);
    // The copy is thrown away on any failure; the transactions only spare the disk a sync
    // per statement. The deletions of the cancelled households run apart: one that fails
    // is passed over, and would roll back a transaction it joined.
    std::optional<dbf::Transaction> tr(std::in_place, staging);
    // The previous edition's action log is not kept.
    if (dbf::tableFileExists(staging + QStringLiteral("/Log.dbf")))
        run(QStringLiteral("DELETE FROM ") + quoted(staging, "Log"));

    describe(QStringLiteral("Schimb anii..."), int(YearlyTables.size()));
    for (const QString& t : YearlyTables) {
        ChangeYears(staging, t);
        step();
    }
    tr->commit();
    tr.reset();
    DropCancelled(staging);
    tr.emplace(staging);
    EmptyLaterYears(staging);
    m_withoutVolume = choice.Reorder ? RebuildVolumes(staging, roles, choice) : 0;
    ShiftCap7Semester(staging);

    roles.WriteSettingNumber(QStringLiteral("CONST"), QStringLiteral("LASTPACK"), 0);
    roles.WriteSetting(QStringLiteral("CONST"), QStringLiteral("ANUL"), QStringLiteral("0"));
    // The log line needs its table; the next start would make a missing one all the same.
    if (!dbf::tableFileExists(staging + QStringLiteral("/Log.dbf")))
        roles.CreateTables();
    roles.AddLog(QStringLiteral("S-au importat datele din 2014."));
    tr->commit();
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

    const QString staging = m_routines.NewTempFolder(QStringLiteral("Preluare"));
    QString failure;
    bool kept = true;
    if (staging.isEmpty()) {
        failure = QStringLiteral("Nu pot crea un dosar temporar.");
    } else {
        contor().Bar->setValue(0);
        describe(QStringLiteral("Copii..."));
        contor().Start();
        try {
            // Bindings of an earlier run on a folder of the same name are stale.
            sql::Database::instance().reset();
            stage(oldDir, staging, choice);
            sql::Database::instance().reset();

            describe(QStringLiteral("Sterg datele curente..."), 0);
            dbf::FolderLock lock(dataDir);
            if (QFileInfo(dataDir + QLatin1Char('/') + QString::fromLatin1(dbf::kJournalFileName)).size() > 16)
                throw PreviousImportError{QStringLiteral("Baza de date este folosita de alt calculator!")};
            ArchiveService archives(m_routines);
            if (!archives.ListFiles(staging))
                throw PreviousImportError{QStringLiteral("Nu s-a pregatit niciun fisier.")};
            bool undone = true;
            if (!archives.ReplaceDataFiles(archives.FileList, undone)) {
                kept = undone;
                throw PreviousImportError{
                    undone ? QStringLiteral("Nu pot inlocui fisierele din dosarul de date.")
                           : QStringLiteral("Nu pot inlocui fisierele din dosarul de date.\rDatele anterioare se afla in ") +
                                 QDir::toNativeSeparators(m_routines.ProgDir + QStringLiteral("/DataBAK"))};
            }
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
        TForm1Routines::DeleteTree(staging, false);
    }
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
    TErori::Instance().Mesaj(kTitle, text, TErori::mtInformation, TErori::mbOK);
    return true;
}
