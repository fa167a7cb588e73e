/*
 * Adds the households of a chosen backup archive to the current data. Execute picks the archive,
 * unpacks it into a temporary folder, checks its tables and brings them to the current layout.
 * MergeBackup, to be called only after Execute returned true, finds the households present on both
 * sides, asks the user what to do and hands over to mergeTables. That step renumbers the unpacked
 * copy above the identifiers in use and copies it in one transaction. TempFolder links the stages,
 * and MergeBackup deletes it whatever the outcome.
 */
#include "maintenance/saveadd.h"

#include "core/actionlog.h"
#include "core/archiveservice.h"
#include "core/constants.h"
#include "core/dbupgrade.h"
#include "core/ini.h"
#include "core/mainsession.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/progresswindow.h"
#include "core/routines.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QSet>

#include <algorithm>

// Called with the table name just before that table is copied, inside the open transaction. An
// SqlError thrown by it ends the merge like a failed copy. Left empty, it is skipped.
std::function<void(const QString&)> TSaveAdd::BeforeCopyTable;

namespace {

const QString kTitle = QStringLiteral("Adaugare date din salvare");
// The tables the merge reads and writes: VOLUME to ADEVELIB (the log and the certificate
// types stay the data folder's own).
constexpr int kLastTable = 29;

void error(const QString& text)
{
    TErori::Instance().Mesaj(kTitle, text, TErori::mtError, TErori::mbOK);
}

QString file(const QString& folder, const QString& name)
{
    return dbf::resolveTableFile(folder + QLatin1Char('/') + name + QStringLiteral(".dbf"));
}

QString quoted(const QString& folder, const QString& name)
{
    return sql::quotedTable(file(folder, name));
}

// Identifiers numbered by a counter of their own, renumbered like the households.
struct OwnId {
    const char* table;
    const char* column;
};
constexpr OwnId kOwnIds[] = {
    {"CAP12", "ID12"},   {"CAP13", "ID13"},   {"CAP14", "ID14"},
    {"CAP15A", "ID15A"}, {"CAP15B", "ID15B"}, {"ADEVELIB", "IDADEVEL"},
};

// Describes how one kind of identifier moves: new = old - from + to. With from 100 and to 501,
// identifier 103 becomes 504. Gaps between the backup's numbers are kept, so the order and
// distances stay the same. "any" remains false when the backup has no such identifier, and then
// from and next have no meaning.
struct Shift {
    QString counter;
    qint64 from = 0;   // the backup's smallest identifier
    qint64 to = 0;     // what it becomes
    qint64 next = 0;   // the counter afterwards
    bool any = false;
};

// Run before the merge, to clear what an interrupted one left on the connection, and after it. The
// temp prefix keeps it away from tables of the same name elsewhere.
void dropWorkTables()
{
    auto& db = sql::Database::instance();
    for (const char* t : {"BazaOld", "BazaImp", "BazaComuna"})
        db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.") + QLatin1String(t));
}

} // namespace

// What run() and value() throw in place of the engine's own errors. The table and the reason go
// into the message for the user, the statement text into the error file.
struct TSaveAdd::Failure {
    QString table, text, reason;
};

// The widget itself stays hidden; it serves as the parent of the file dialog and as the holder of
// the merge state between Execute and MergeBackup.
TSaveAdd::TSaveAdd(TForm1Routines& routines, TForm1Log& log, QWidget* parent)
    : QWidget(parent), m_routines(routines), m_log(log)
{
    setObjectName(QStringLiteral("SaveAdd"));
    setWindowTitle(QStringLiteral("Invizibila"));
    hide();
    Open1 = new QFileDialog(this, QStringLiteral("Indicati salvarea de preluat"));
    Open1->setObjectName(QStringLiteral("Open1"));
    // Our own dialog: the same on every desktop, and answerable in tests.
    Open1->setOption(QFileDialog::DontUseNativeDialog);
    Open1->setAcceptMode(QFileDialog::AcceptOpen);
    Open1->setFileMode(QFileDialog::ExistingFile);
    Open1->setNameFilter(QStringLiteral("Salvare HOL VIK (*.zqe)"));
    Open1->setDefaultSuffix(QStringLiteral("zqe"));
}

TSaveAdd::~TSaveAdd() = default;

// Prepares the backup and leaves the data folder alone. On true, TempFolder holds the unpacked
// tables in the current layout, and MergeBackup has to follow to use and delete them. On false,
// there is nothing left to clean up, as TempFolder is empty again.
bool TSaveAdd::Execute()
{
    TempFolder.clear();
    if (Open1->exec() != QDialog::Accepted || Open1->selectedFiles().isEmpty())
        return false;
    ArchivePath = Open1->selectedFiles().constFirst();
    // The name filter does not stop a user from typing another name, so the suffix is tested as
    // well. The comparison is case-sensitive: "copy.ZQE" is refused.
    if (QFileInfo(ArchivePath).suffix() != QLatin1String("zqe")) {
        error(QStringLiteral("Fisierul ") + ArchivePath + QStringLiteral(" nu are extensia .zqe!\r") +
              QStringLiteral("Deci nu este salvare HOL VIK!"));
        return false;
    }
    TempFolder = m_routines.NewTempFolder(QStringLiteral("DUV"));
    if (TempFolder.isEmpty()) {
        error(QStringLiteral("Nu am permisiunea sa scriu in Windows\\Temp!"));
        return false;
    }
    // Used by each failure from here on, so that a refused archive leaves no folder behind.
    const auto drop = [this] {
        TForm1Routines::DeleteTree(TempFolder, false);
        TempFolder.clear();
    };
    ArchiveService archives(m_routines);
    // UnpackArchive returns true when it failed, the opposite of most calls here.
    if (archives.UnpackArchive(ArchivePath, TempFolder)) {
        // A refusal (no room, a name that may not be written) says why; a damaged archive as ever.
        error(archives.Refusal().isEmpty() ? QStringLiteral("Salvarea indicata este defecta!")
                                           : archives.Refusal());
        drop();
        return false;
    }
    // The range includes kLastTable, so 30 tables are looked for. Doing it before the upgrade lets
    // the message name the exact table that is absent.
    for (int i = 0; i <= kLastTable; ++i) {
        if (!dbf::tableFileExists(TempFolder + QLatin1Char('/') + TableNames[i] + QStringLiteral(".dbf"))) {
            error(QStringLiteral("Lipseste fisierul ") + TableNames[i] + QStringLiteral(".dbf din salvarea indicata!"));
            drop();
            return false;
        }
    }
    // The backup's own settings say its build; an older one is brought to this layout. The
    // archive itself is the copy kept of what was there before.
    dbupgrade::Options o;
    // Both folders point to the unpacked copy, so the upgrade works on that and not on the data
    // folder.
    o.dataDir = TempFolder;
    o.keepDir = TempFolder;
    o.backup = [this](QString*) { return ArchivePath; };
    const dbupgrade::Result r = dbupgrade::run(o);
    // The upgrade may have rewritten the tables, so the SQL engine has to forget what it knew of
    // them before the merge reads them. It comes before the outcome test, so it also happens ahead
    // of deleting the folder.
    sql::Database::instance().reset();
    if (r.outcome == dbupgrade::Result::Refused || r.outcome == dbupgrade::Result::Failed) {
        error(r.message);
        drop();
        return false;
    }
    return true;
}

// Executes one statement and turns both kinds of engine error into Failure, adding the table and
// the text so the caller can report where the merge stopped. An empty table name means a step that
// belongs to no single table.
void TSaveAdd::run(const QString& table, const QString& text, const QVariantList& params)
{
    try {
        sql::Database::instance().exec(text, params);
    } catch (const sql::SqlError& e) {
        throw Failure{table, text, e.message()};
    } catch (const dbf::Error& e) {
        throw Failure{table, text, e.message()};
    }
}

// The same for a query with a single result. Callers turn a NULL into 0 through toLongLong.
QVariant TSaveAdd::value(const QString& table, const QString& text, const QVariantList& params)
{
    try {
        return sql::Database::instance().scalar(text, params);
    } catch (const sql::SqlError& e) {
        throw Failure{table, text, e.message()};
    } catch (const dbf::Error& e) {
        throw Failure{table, text, e.message()};
    }
}

// Called from a destructor in MergeBackup, on success, refusal and error alike. An SqlError
// leaving it while another exception is on its way would end the program, so it is caught here.
void TSaveAdd::cleanUp()
{
    TContor::Instance().Stop();
    if (!TempFolder.isEmpty())
        TForm1Routines::DeleteTree(TempFolder, false);
    TempFolder.clear();
    try {
        dropWorkTables();
    } catch (const sql::SqlError&) {
        // Temporary tables end with the connection anyway.
    }
}

// Compares the backup with the data, asks for confirmation and runs the merge. False means that
// nothing was added, whether through an error, an empty or contradictory backup, or the user's No.
// TempFolder has to be filled by a successful Execute.
bool TSaveAdd::MergeBackup()
{
    // Ties the cleaning up to leaving the method, so each early return below is covered without a
    // call of its own.
    struct Cleanup {
        TSaveAdd* self;
        ~Cleanup() { self->cleanUp(); }
    } cleanup{this};
    const QString data = m_routines.DataDir, backup = TempFolder;
    auto& db = sql::Database::instance();
    TContor& contor = TContor::Instance();
    qint64 n = 0, shared = 0;
    QVariant twice;
    try {
        // The five steps are one for creating the tables, two for filling them, one for matching
        // and one for counting.
        TContorScope scope(&contor, QStringLiteral("Verific datele de importat..."), 5);
        dropWorkTables();
        // A household is recognised by where it is written: locality, volume type, volume number
        // and position. Identifiers cannot serve, since the two data sets numbered theirs
        // independently.
        const QString columns = QStringLiteral("(LOCALIT TEXT, TIPRA INTEGER, VOLUM INTEGER, POZ INTEGER, IDID INTEGER)");
        run(QString(), QStringLiteral("CREATE TEMP TABLE BazaOld ") + columns);
        run(QString(), QStringLiteral("CREATE TEMP TABLE BazaImp ") + columns);
        run(QString(), QStringLiteral("CREATE TEMP TABLE BazaComuna (IDIDO INTEGER, IDIDI INTEGER)"));
        contor.Step();
        // The same query fills BazaOld from the data folder and BazaImp from the backup. Because
        // it joins the volumes, a household whose volume does not exist appears in neither table
        // and is not counted.
        for (const auto& [work, folder] : {std::pair{QStringLiteral("BazaOld"), data}, {QStringLiteral("BazaImp"), backup}}) {
            run(QStringLiteral("IDENTIFICARE"),
                QStringLiteral("INSERT INTO temp.") + work +
                    QStringLiteral(" (LOCALIT, TIPRA, VOLUM, POZ, IDID)\nSELECT V.LOCALIT, V.TIPRA, V.VOLUM, I.POZ, I.IDID\nFROM ") +
                    quoted(folder, QStringLiteral("Identificare")) + QStringLiteral(" I, ") +
                    quoted(folder, QStringLiteral("Volume")) + QStringLiteral(" V\nWHERE V.IDVOL=I.IDVOL"));
            contor.Step();
        }
        n = value(QString(), QStringLiteral("SELECT COUNT(*) AS NX FROM temp.BazaImp")).toLongLong();
        // One identifier on two households would merge both under one new identifier.
        twice = value(QStringLiteral("IDENTIFICARE"),
                      QStringLiteral("SELECT IDID FROM ") + quoted(backup, QStringLiteral("Identificare")) +
                          QStringLiteral(" WHERE IDID IS NOT NULL GROUP BY IDID HAVING COUNT(*) > 1 LIMIT 1"));
        // Pairs the identifiers of households found at the same place. One numbered 40 here and 7
        // in the backup gives the row IDIDO 40, IDIDI 7. A NULL in one of the four fields equals
        // nothing, so such a household is not paired.
        run(QString(), QStringLiteral("INSERT INTO temp.BazaComuna (IDIDO, IDIDI)\nSELECT O.IDID, I.IDID\n"
                                      "FROM temp.BazaImp I, temp.BazaOld O\nWHERE O.LOCALIT=I.LOCALIT AND "
                                      "O.TIPRA=I.TIPRA AND O.VOLUM=I.VOLUM AND O.POZ=I.POZ"));
        // A pair without both identifiers cannot lead to its records, yet it would raise the
        // number of shared positions shown to the user.
        run(QString(), QStringLiteral("DELETE FROM temp.BazaComuna WHERE IDIDO IS NULL OR IDIDI IS NULL"));
        contor.Step();
        shared = value(QString(), QStringLiteral("SELECT COUNT(*) FROM temp.BazaComuna")).toLongLong();
        contor.Step();
    } catch (const Failure& f) {
        error(QStringLiteral("\r") + f.reason);
        return false;
    } catch (const sql::SqlError& e) {
        error(QStringLiteral("\r") + e.message());
        return false;
    }
    // The progress window is stopped before the messages and questions that follow.
    contor.Stop();
    if (n == 0) {
        error(QStringLiteral("Salvarea indicata este goala!"));
        return false;
    }
    // No row in the duplicate query means no duplicate, which shows here as an invalid or null
    // value. Otherwise the message names one of the identifiers concerned.
    if (twice.isValid() && !twice.isNull()) {
        error(QStringLiteral("Salvarea indicata contine de doua ori gospodaria cu identificatorul %1!\r"
                             "Nu poate fi adaugata.").arg(twice.toLongLong()));
        return false;
    }
    if (TErori::Instance().Mesaj(kTitle,
                                 QStringLiteral("Salvarea indicata contine %1 pozitii.\r").arg(n) +
                                     QStringLiteral("Doriti sa le adaugam la cele existente?"),
                                 TErori::mtConfirmation, TErori::mbYesNo) != TErori::mrYes)
        return false;
    // No to this question does not cancel the merge. It keeps the current households and leaves
    // out the backup's versions of them, while the other households are still added.
    bool replace = false;
    if (shared > 0)
        replace = TErori::Instance().Mesaj(kTitle,
                                           QStringLiteral("Salvarea indicata contine %1 pozitii care exista deja!\r").arg(shared) +
                                               QStringLiteral("Doriti sa le inlocuim pe cele existente?"),
                                           TErori::mtConfirmation, TErori::mbYesNo) == TErori::mrYes;
    try {
        mergeTables(replace, n);
    } catch (const Failure& f) {
        // The transaction has rolled back: the engine forgets the files it saw meanwhile.
        db.reset();
        contor.Stop();
        const QString where = m_routines.UserDir.isEmpty() ? m_routines.ProgDir : m_routines.UserDir;
        // Holds the failed statement, for looking into the error later. Each failure overwrites
        // the file, and it is empty when the step had no statement. If it cannot be opened, the
        // message below still appears.
        QFile out(where + QStringLiteral("/HlvkError.txt"));
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(f.text.toUtf8());
        error(QStringLiteral("Adaugarea datelor nu s-a putut face") +
              (f.table.isEmpty() ? QString() : QStringLiteral(" (tabela ") + f.table + QLatin1Char(')')) +
              QStringLiteral(":\r") + f.reason + QStringLiteral("\rDatele existente au ramas neschimbate."));
        return false;
    } catch (const dbf::Error& e) {
        db.reset();
        contor.Stop();
        // A dbf::Error arriving here was not turned into Failure by run() or value(): for instance
        // the folder lock that could not be had, which gets its own message, or a commit that
        // failed.
        error(e.kind() == dbf::Error::Locked ? QStringLiteral("Cineva utilizeaza baza de date!\rIncercati mai tarziu!")
                                              : QStringLiteral("\r") + e.message());
        return false;
    }
    return true;
}

// Works in a fixed order, as each step relies on the identifiers the one before left: choose the
// new starting numbers, drop one side of the shared households, measure the backup's ranges,
// repair partner links, renumber, join equal volumes, copy, raise the counters, commit. Until the
// copy, the data folder loses just what a replacement removes and has its partner links adjusted.
// Leaving by an exception undoes the changes to the data folder.
void TSaveAdd::mergeTables(bool replace, qint64 households)
{
    const QString data = m_routines.DataDir, backup = TempFolder;
    TContor& contor = TContor::Instance();
    const auto D = [&](const QString& name) { return quoted(data, name); };
    const auto B = [&](const QString& name) { return quoted(backup, name); };
    const auto num = [&](const QString& table, const QString& text) { return value(table, text).toLongLong(); };

    TContorScope scope(&contor, QStringLiteral("Adaugare pozitii..."), 2 * kLastTable + 10);
    // The counters are raised inside the transaction, and put back after its rollback while the
    // writers' lock is still held: no machine takes an identifier between the two.
    const dbf::FolderLock held(data);
    // The order of declaration matters. Locals are destroyed in reverse, so on failure the
    // transaction declared below rolls back first, then this destructor puts the counters back,
    // and the folder lock goes last. Moving one of the three would let another machine in between.
    struct Counters {
        TForm1Log& log;
        std::vector<std::pair<QString, QString>> before;   // counter, text stored before
        bool kept = false;
        ~Counters()
        {
            if (kept)
                return;
            for (const auto& [key, text] : before) {
                // Tried separately for each counter, so that one failed write does not keep the
                // others from being restored; an exception must not leave the destructor either.
                try {
                    log.WriteIndexText(key, text);
                } catch (const IniWriteError&) {
                    // A counter left ahead only skips identifiers.
                }
            }
        }
    } counters{m_log, {}};
    // Every change to the data folder below, or none; the writers' lock is held to the end.
    dbf::Transaction tr(data);

    // Where the imported identifiers start: above the counter and above every one in use, so
    // that none is handed out twice even when a counter was left behind.
    const auto base = [&](const QString& table, const QString& column, const QString& counter) {
        // MAX over an empty table is NULL and reads as 0, so numbering starts at 1 or at the
        // counter. With the counter at 50 but 57 already used, the result is 58.
        const qint64 used = num(table, QStringLiteral("SELECT MAX(") + column + QStringLiteral(") FROM ") + D(table));
        return std::max(m_log.CurrentId(counter), used + 1);
    };
    Shift vol{QStringLiteral("IDVOL")}, hh{QStringLiteral("IDID")};
    // The starting numbers are taken before a replacement deletes anything, so the identifiers of
    // the removed households are not given to the imported ones.
    vol.to = base(QStringLiteral("VOLUME"), QStringLiteral("IDVOL"), vol.counter);
    hh.to = base(QStringLiteral("IDENTIFICARE"), QStringLiteral("IDID"), hh.counter);
    std::vector<std::pair<OwnId, Shift>> own;
    for (const OwnId& id : kOwnIds) {
        Shift s{QLatin1String(id.column)};
        s.to = base(QLatin1String(id.table), s.counter, s.counter);
        own.emplace_back(id, s);
    }

    // The households present in both: the current copies go (replace) or the backup's do.
    const QString sharedIds = replace ? QStringLiteral("IDIDO") : QStringLiteral("IDIDI");
    // These volumes have to be noted while their households still exist; after the deletion
    // nothing tells which volumes were emptied now and which were empty before.
    if (replace)
        run(QStringLiteral("VOLUME"), QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS EmptiedVol (IDVOL INTEGER)"));
    if (replace) {
        // A failed earlier merge may have left the table with rows on the same connection, hence
        // IF NOT EXISTS above and the emptying here.
        run(QStringLiteral("IDENTIFICARE"), QStringLiteral("DELETE FROM temp.EmptiedVol"));
        run(QStringLiteral("IDENTIFICARE"),
            QStringLiteral("INSERT INTO temp.EmptiedVol SELECT DISTINCT IDVOL FROM ") + D(QStringLiteral("Identificare")) +
                QStringLiteral(" WHERE IDID IN (SELECT IDIDO FROM temp.BazaComuna)"));
    }
    // Starts at 1 because table 0, the volumes, has no household identifier and is handled
    // separately below. The household goes together with its rows in the chapter tables.
    for (int i = 1; i <= kLastTable; ++i) {
        const QString t = TableNames[i];
        run(t, QStringLiteral("DELETE FROM ") + (replace ? D(t) : B(t)) +
                   QStringLiteral("\nWHERE IDID IN (SELECT ") + sharedIds + QStringLiteral(" FROM temp.BazaComuna)"));
        contor.Step();
    }
    // Volumes left without a household: with replace only those just emptied.
    if (replace) {
        // Volumes from the list that still hold other households stay.
        run(QStringLiteral("VOLUME"),
            QStringLiteral("DELETE FROM ") + D(QStringLiteral("Volume")) +
                QStringLiteral("\nWHERE IDVOL IN (SELECT IDVOL FROM temp.EmptiedVol) AND NOT (IDVOL IN (SELECT DISTINCT IDVOL FROM ") +
                D(QStringLiteral("Identificare")) + QStringLiteral("))"));
        run(QStringLiteral("VOLUME"), QStringLiteral("DROP TABLE temp.EmptiedVol"));
    } else {
        // The backup's volumes need no such list: one without a household would bring nothing into
        // the data, so it is dropped from the temporary copy.
        run(QStringLiteral("VOLUME"),
            QStringLiteral("DELETE FROM ") + B(QStringLiteral("Volume")) +
                QStringLiteral("\nWHERE NOT (IDVOL IN (SELECT DISTINCT IDVOL FROM ") + B(QStringLiteral("Identificare")) +
                QStringLiteral("))"));
    }
    contor.Step();

    // The backup's ranges, after its skipped households went.
    const auto range = [&](Shift& s, const QString& table, const QString& column) {
        const auto rows = sql::Database::instance().select(QStringLiteral("SELECT MIN(") + column + QStringLiteral("), MAX(") +
                                                           column + QStringLiteral(") FROM ") + B(table));
        // No records, or none with an identifier. The shift stays marked as unused, so its counter
        // is not touched at the end.
        if (rows.empty() || rows[0][0].isNull())
            return;
        s.any = true;
        s.from = rows[0][0].toLongLong();
        // The first number free after the import. With the backup running from 100 to 120 and to
        // at 501, the last one becomes 521 and next is 522.
        s.next = s.to + rows[0][1].toLongLong() - s.from + 1;
    };
    // select() is called directly here and not through run() or value(), so its errors have to be
    // turned into Failure on the spot.
    try {
        range(vol, QStringLiteral("VOLUME"), QStringLiteral("IDVOL"));
        range(hh, QStringLiteral("IDENTIFICARE"), QStringLiteral("IDID"));
        for (auto& [id, s] : own)
            range(s, QLatin1String(id.table), s.counter);
    } catch (const sql::SqlError& e) {
        throw Failure{QString(), QString(), e.message()};
    } catch (const dbf::Error& e) {
        throw Failure{QString(), QString(), e.message()};
    }
    contor.Step();

    // The partner of a lease or concession: an imported household takes its new id, one kept
    // at a shared place the current household's; one found nowhere is cleared.
    for (const QString& t : {QStringLiteral("CAP15A"), QStringLiteral("CAP15B")}) {
        // Households that stay in the data may name a replaced one as partner. They are pointed to
        // the imported version under its future number: if 40 is replaced by the backup's 7, with
        // from 5 and to 301, IDID2 changes from 40 to 303.
        if (replace)
            run(t, QStringLiteral("UPDATE ") + D(t) +
                       QStringLiteral(" SET IDID2=(SELECT C.IDIDI FROM temp.BazaComuna C WHERE C.IDIDO=IDID2)-?+?\n"
                                      "WHERE IDID2 IN (SELECT IDIDO FROM temp.BazaComuna)"),
                {hh.from, hh.to});
        // Compares with the backup's old identifiers, so it has to run before the renumbering
        // below. The second case applies when the shared households were left out of the backup:
        // the partner is then the current household, whose number is not shifted.
        run(t, QStringLiteral("UPDATE ") + B(t) + QStringLiteral(" SET IDID2=CASE\n WHEN IDID2 IN (SELECT IDID FROM ") +
                   B(QStringLiteral("Identificare")) +
                   QStringLiteral(") THEN IDID2-?+?\n WHEN IDID2 IN (SELECT IDIDI FROM temp.BazaComuna)"
                                  " THEN (SELECT C.IDIDO FROM temp.BazaComuna C WHERE C.IDIDI=IDID2)\n ELSE NULL END\n"
                                  "WHERE IDID2 IS NOT NULL"),
            {hh.from, hh.to});
        contor.Step();
    }

    // Renumber the backup above everything in use.
    const QVariantList volShift{vol.from, vol.to}, hhShift{hh.from, hh.to};
    // Parameters are bound in the order from, to. The same shift is applied to IDVOL in both
    // tables, which keeps each household in its volume.
    run(QStringLiteral("VOLUME"), QStringLiteral("UPDATE ") + B(QStringLiteral("Volume")) + QStringLiteral(" SET IDVOL=IDVOL-?+?"),
        volShift);
    // Two shifts in one statement, so the parameter lists are joined in the order the columns
    // appear: the volume's first, then the household's. The chapter tables still carry the old
    // household number after this.
    run(QStringLiteral("IDENTIFICARE"),
        QStringLiteral("UPDATE ") + B(QStringLiteral("Identificare")) + QStringLiteral(" SET IDVOL=IDVOL-?+?, IDID=IDID-?+?"),
        volShift + hhShift);
    contor.Step();
    // Nothing else is updated along with these columns; each is shifted within its own table, and
    // tables without records are passed over.
    for (auto& [id, s] : own)
        if (s.any)
            run(QLatin1String(id.table),
                QStringLiteral("UPDATE ") + B(QLatin1String(id.table)) + QStringLiteral(" SET ") + s.counter +
                    QStringLiteral("=") + s.counter + QStringLiteral("-?+?"),
                {s.from, s.to});
    contor.Step();

    // A backup volume equal to a current one joins it.
    contor.Descr->setText(QStringLiteral("Injectare date..."));
    // BazaComuna is reused, from here on for pairs of volumes: IDIDO the current one, IDIDI the
    // backup's. The household pairs are lost at this point, so the partner links must be done by
    // now.
    run(QStringLiteral("VOLUME"), QStringLiteral("DELETE FROM temp.BazaComuna"));
    // Reads the backup's volumes after renumbering, so the pairs hold their new numbers. If the
    // backup's volume, now 88, is the same as the current 12, its record is deleted and its
    // households move from 88 to 12 in the next two statements.
    run(QStringLiteral("VOLUME"),
        QStringLiteral("INSERT INTO temp.BazaComuna (IDIDO, IDIDI)\nSELECT O.IDVOL, I.IDVOL\nFROM ") + D(QStringLiteral("Volume")) +
            QStringLiteral(" O, ") + B(QStringLiteral("Volume")) +
            QStringLiteral(" I\nWHERE I.LOCALIT=O.LOCALIT AND I.TIPRA=O.TIPRA AND I.VOLUM=O.VOLUM"));
    run(QStringLiteral("VOLUME"), QStringLiteral("DELETE FROM ") + B(QStringLiteral("Volume")) +
                                      QStringLiteral("\nWHERE IDVOL IN (SELECT IDIDI FROM temp.BazaComuna)"));
    run(QStringLiteral("IDENTIFICARE"),
        QStringLiteral("UPDATE ") + B(QStringLiteral("Identificare")) +
            QStringLiteral(" SET IDVOL=(SELECT C.IDIDO FROM temp.BazaComuna C WHERE C.IDIDI=IDVOL)\n"
                           "WHERE IDVOL IN (SELECT IDIDI FROM temp.BazaComuna)"));
    contor.Step();

    // The copy: the columns both tables have.
    for (int i = 0; i <= kLastTable; ++i) {
        const QString t = TableNames[i];
        QStringList columns, values;
        try {
            // Field names are compared in capitals, so a difference in case alone does not make a
            // column look absent.
            QSet<QString> current;
            const auto target = dbf::Table::open(file(data, t));
            for (const dbf::Field& f : target->fields())
                current.insert(f.name.toUpper());
            const auto source = dbf::Table::open(file(backup, t));
            // Of one layout: the records are copied as the file holds them, the chapter rows'
            // household written anew (a blank one stays blank).
            const bool sameLayout = source->fields() == target->fields();
            if (sameLayout) {
                // The whole record is named as one column. The household number is still listed
                // separately in the loop below for the chapter tables, since the record as stored
                // carries the old one.
                columns << QLatin1String(sql::kRecordColumn);
                values << QLatin1String(sql::kRecordColumn);
            }
            for (const dbf::Field& f : source->fields()) {
                // Tables 0 and 1 are excluded: the household table was renumbered above, and a
                // second shift would give its records wrong numbers.
                const bool renumbered = i >= 2 && f.name.toUpper() == QLatin1String("IDID");
                if (current.contains(f.name.toUpper()) && (!sameLayout || renumbered)) {
                    columns << f.name;
                    // The chapter rows take their household's new id as they are copied.
                    values << (renumbered ? QStringLiteral("IDID-?+?") : f.name);
                }
            }
        } catch (const dbf::Error& e) {
            throw Failure{t, QString(), e.message()};
        }
        const QString copy = QStringLiteral("INSERT INTO ") + D(t) + QStringLiteral(" (\n") +
                             columns.join(QStringLiteral(",\n")) + QStringLiteral(")\nSELECT\n") +
                             values.join(QStringLiteral(",\n")) + QStringLiteral("\nFROM ") + B(t);
        try {
            if (BeforeCopyTable)
                BeforeCopyTable(t);
        } catch (const sql::SqlError& e) {
            throw Failure{t, copy, e.message()};
        }
        // The parameters are passed only when the statement has their placeholders; a table
        // without a household column to renumber gets an empty list.
        run(t, copy, values.contains(QStringLiteral("IDID-?+?")) ? hhShift : QVariantList());
        contor.Step();
    }

    // The counters past the last identifier the backup brought, and the log line, before the
    // commit.
    std::vector<const Shift*> shifts{&vol, &hh};
    // Bound by reference, so the stored pointers lead to the elements of "own", which does not
    // grow any more and therefore keeps them in place.
    for (const auto& [id, s] : own)
        shifts.push_back(&s);
    try {
        for (const Shift* s : shifts) {
            if (!s->any)
                continue;
            // The old text is recorded before the counter is changed. In the other order, a
            // failure between the two would leave the counter with nothing to restore it from.
            counters.before.emplace_back(s->counter, m_log.ReadSetting(QStringLiteral("INDEX"), s->counter));
            // Taking the larger value means a counter is not moved backwards.
            m_log.SetId(s->counter, std::max(m_log.CurrentId(s->counter), s->next));
        }
    } catch (const IniWriteError& e) {
        throw Failure{QString(), QString(), e.Message()};
    }
    try {
        // A log line that cannot be written stops the merge: the Failure leaves before the commit
        // and the copied records are rolled back.
        m_log.AddLog(QStringLiteral("Adaugare date din salvare: %1 pozitii.").arg(households));
    } catch (const sql::SqlError& e) {
        throw Failure{QStringLiteral("LOG"), QString(), e.message()};
    }
    tr.commit();
    // Set after the commit has returned. If the commit throws, the flag is still false and the
    // counters go back with the data.
    counters.kept = true;
}

// ---------------------------------------------------------------- the main window's entry

void ConnectSaveAdd()
{
    // Installs the merge as the action the main session calls. The form is looked up among the
    // direct children of the main window and created on first use, so later calls reuse it. The
    // merge runs only when the preparation succeeded, which is the order the two methods require.
    MainSession::MergeBackup = [](MainSession& main) {
        auto* form = main.Owner().findChild<TSaveAdd*>(QString(), Qt::FindDirectChildrenOnly);
        if (!form)
            form = new TSaveAdd(main.routines(), main.log(), main.OwnerAs<QWidget>());
        return form->Execute() && form->MergeBackup();
    };
}
