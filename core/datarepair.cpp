/*
 * Mends a data folder at start and returns the messages for the operator. Control enters at
 * RepairDataFolder(), which first moves links and a refused journal out of the way without the
 * lock. It then takes the folder lock and, under it, settles an interrupted switch, collects
 * rollback notes, sweeps temporary files, cuts table tails and tests the action log. The order
 * matters, because taking the lock already touches the journal, and the switch decides which
 * tables the later steps see. The steps share the two folder paths and one time stamp, which names
 * the places for what is set aside.
 */
#include "core/datarepair.h"

#include "core/settings.h"

#include "platform/dbf/dbf.h"
#include "platform/dbf/filetree.h"
#include "platform/dbf/folderswitch.h"
#include "platform/dbf/transaction.h"
#include "platform/sql/sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace datarepair {

namespace {

// Left by a process that died while it wrote them; none is in use while the lock is held (the
// engine makes its temporary tables under the lock, the settings are written under it).
void sweep(const QString& dataDir)
{
    // The name must begin with a dot and end in two numbers and .tmp: ".cap1.1234.7.tmp" matches,
    // while "cap1.tmp" and ".cap1.7.tmp" do not.
    static const QRegularExpression engineTemp(QStringLiteral("^\\..+\\.\\d+\\.\\d+\\.tmp$"),
                                               QRegularExpression::CaseInsensitiveOption);
    // Hidden has to be in the filter: on Unix a name that begins with a dot counts as hidden and
    // would not be listed.
    for (const QFileInfo& fi : QDir(dataDir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        if (engineTemp.match(fi.fileName()).hasMatch() || TForm1Settings::IsDataSettingsWriteFile(fi.fileName()))
            QFile::remove(fi.filePath());
}

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// Padding or debris past a table's records: cut, what is not zeros kept in keepIn first.
QStringList cutTails(const QString& dataDir, const QString& keepIn)
{
    QStringList notes;
    for (const QFileInfo& fi : QDir(dataDir).entryInfoList({QStringLiteral("*.dbf")}, QDir::Files | QDir::Hidden | QDir::System)) {
        if (filetree::isLink(fi.filePath()))
            continue;
        QString aside;
        // The callback makes the folder only when cutTail asks for a place to keep the bytes, so a
        // run that has nothing to keep leaves no empty folder behind. It also fills aside, which
        // the note below uses when keptAside is set.
        const dbf::TailCut cut = dbf::cutTail(fi.filePath(), [&] {
            // The link test comes before mkpath, which would accept an existing link to a folder
            // as the folder itself. The last test confirms that what now stands there is a real
            // folder.
            if (filetree::isLink(keepIn) || !QDir().mkpath(keepIn) || !filetree::isRealFolder(keepIn))
                throw dbf::Error(dbf::Error::Io, QStringLiteral("Nu pot crea dosarul ") + native(keepIn), keepIn);
            return aside = keepIn + QLatin1Char('/') + fi.fileName() + QStringLiteral(".dupa_inregistrari");
        });
        if (cut.bytes == 0)
            continue;
        // Adding half a megabyte before the shift rounds to the nearest MB: 1572864 bytes (1.5 MB)
        // are shown as 2, and less than half a megabyte is shown as 0.
        QString note = QStringLiteral("Tabela %1 avea dupa ultima ei inregistrare %2 MB care nu sunt inregistrari.\r")
                           .arg(native(fi.filePath()))
                           .arg((cut.bytes + (1 << 19)) >> 20);
        note += cut.keptAside ? QStringLiteral("Au fost taiati din tabela si pusi deoparte, asa cum erau, in\r%1\r").arg(native(aside))
                              : QStringLiteral("Erau numai zerouri si au fost taiati din tabela.\r");
        notes << note + QStringLiteral("Inregistrarile tabelei au ramas cum erau.");
    }
    return notes;
}

// A switch that could be neither completed nor undone by its journal: what the salvage did,
// and where each part of the registers is.
QString salvaged(const QString& dataDir, const QString& bakDir, const QDateTime& now, const QString& found)
{
    // Built from the same time stamp and pattern as the folder cutTails() gets, so what one run
    // sets aside lands in one place. It lies beside BakDir, not inside it, and so is not touched
    // when BakDir is emptied.
    const QString keepIn = bakDir + now.toString(QStringLiteral("_ddMMyyyy_HHmmss"));
    const dbf::SwitchSalvage s = dbf::salvageSwitch(dataDir, keepIn);
    QString note = QStringLiteral("La pornire s-a gasit o inlocuire a registrului din %1 care nu a putut fi nici incheiata, "
                                  "nici anulata dupa jurnalul ei:\r%2\r")
                       .arg(native(dataDir), found);
    if (!s.restored.isEmpty())
        note += QStringLiteral("Fisierele registrului anterior (%1) au fost puse la loc in %2.\r")
                    .arg(s.restored.size())
                    .arg(native(dataDir));
    if (!s.kept.isEmpty())
        note += QStringLiteral("Fisierele aduse de operatie au fost pastrate in %1.\r").arg(native(keepIn));
    if (!s.left.isEmpty())
        note += QStringLiteral("Nu au putut fi mutate (au ramas unde erau; la urmatoarea pornire se incearca din nou):\r") +
                s.left.join(QLatin1Char('\r')) + QLatin1Char('\r');
    return note + QStringLiteral("Nu s-a sters niciun fisier. Verificati datele; daca lipsesc, restaurati o salvare.");
}

// What a switch cut short became, and where the register it set aside is.
QStringList settleSwitch(const QString& dataDir, const QString& bakDir, const QDateTime& now)
{
    // recoverSwitch settles the switch first; only then is the register it set aside moved to
    // bakDir. An error other than Locked goes to salvaged() and ends the work here, because
    // keepAside must not take that register for the leftover of a finished switch.
    QStringList notes;
    dbf::SwitchRecovery r;
    try {
        r = dbf::recoverSwitch(dataDir);
    } catch (const dbf::Error& e) {
        // Without the lock nothing can be said about the switch, so this error goes up and stops
        // the repair instead of becoming a note.
        if (e.kind() == dbf::Error::Locked)
            throw;
        // The register aside is not the one of a completed switch: it is not moved to DataBAK.
        notes << salvaged(dataDir, bakDir, now,
                          e.kind() == dbf::Error::Damaged
                              ? QStringLiteral("jurnalul ei (%1) este deteriorat si nu poate fi citit.")
                                    .arg(QLatin1String(dbf::kSwitchFileName))
                              : e.message());
        return notes;
    }
    const QString what = r.what.isEmpty() ? QStringLiteral("inlocuirea registrului") : r.what;
    if (r.outcome == dbf::SwitchRecovery::Undone)
        notes << QStringLiteral("Programul a fost oprit in timpul operatiei: %1.\rEa nu a putut fi incheiata la pornire:\r%2\r"
                                "Operatia a fost anulata: registrul din %3 este cel de dinainte de ea.")
                     .arg(what, r.reason, native(dataDir));
    // Stays empty when there was no register to move, which on an ordinary start means no note at
    // all. A failed move becomes text for the operator and does not stop the start.
    QString kept;
    try {
        if (dbf::keepAside(dataDir, bakDir))
            kept = QStringLiteral("Registrul anterior se afla in ") + native(bakDir) + QLatin1Char('.');
    } catch (const dbf::Error& e) {
        kept = e.message();
    }
    if (r.outcome == dbf::SwitchRecovery::Completed)
        notes << QStringLiteral("Programul a fost oprit in timpul operatiei: %1.\rOperatia s-a incheiat acum, la pornire.\r")
                         .arg(what) + kept;
    else if (!kept.isEmpty())
        notes << QStringLiteral("O inlocuire a registrului din %1 a fost intrerupta dupa ce se incheiase.\r").arg(native(dataDir)) +
                     kept;
    return notes;
}

} // namespace

// Collects the links first and moves them afterwards, each by a rename into one dated folder
// beside BakDir. That folder's path does not run through BakDir, so it can be used even when
// BakDir is itself one of the links. A link that cannot be moved is listed in the note with its
// target and the start goes on.
QStringList SetAsideLinks(const QString& DataDir, const QString& BakDir, const QDateTime& Now)
{
    QStringList links;
    const QDir data(DataDir);
    // System makes Qt list links whose target no longer exists as well; without it a dangling link
    // under a reserved name would be missed.
    for (const QString& n : data.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        if (dbf::isEngineFile(n) && filetree::isLink(data.filePath(n)))
            links << data.filePath(n);
    if (filetree::isLink(BakDir))
        links << BakDir;
    if (links.isEmpty())
        return {};
    const QString keepIn = BakDir + Now.toString(QStringLiteral("_ddMMyyyy_HHmmss"));
    QStringList moved, left;
    const bool keepOk = !filetree::isLink(keepIn) && QDir().mkpath(keepIn) && filetree::isRealFolder(keepIn);
    for (const QString& link : std::as_const(links)) {
        const QString name = QFileInfo(link).fileName();
        // The target is read before the rename, while the link still stands at its old path.
        const QString line = native(link) + QStringLiteral(" -> ") + native(filetree::linkTarget(link));
        // The link itself moves (a rename never follows it); what it points to stays as it is.
        if (keepOk && !filetree::exists(keepIn + QLatin1Char('/') + name) && QDir().rename(link, keepIn + QLatin1Char('/') + name))
            moved << line;
        else
            left << line;
    }
    QString note = QStringLiteral("In %1 se aflau legaturi catre alte locuri sub nume pe care programul le foloseste pentru "
                                  "lucrul sau.\rProgramul nu le urmeaza: nimic din locurile catre care arata nu a fost "
                                  "citit, mutat sau sters.\r")
                       .arg(native(DataDir));
    if (!moved.isEmpty())
        note += QStringLiteral("Legaturile au fost mutate, asa cum sunt, in %1:\r").arg(native(keepIn)) +
                moved.join(QLatin1Char('\r')) + QLatin1Char('\r');
    if (!left.isEmpty())
        note += QStringLiteral("Nu au putut fi mutate in %1 (stergeti-le; pana atunci datele nu pot fi modificate):\r")
                    .arg(native(keepIn)) +
                left.join(QLatin1Char('\r')) + QLatin1Char('\r');
    // Both lists end with a line break and at least one of them is present, so cutting one
    // character removes just the last break.
    return {note.chopped(1)};
}

QStringList SetAsideRefusedJournal(const QString& DataDir, const QDateTime& Now)
{
    // Inside the data folder: on its disk, so the journal moves whole by a rename; a backup
    // takes only the files lying directly in it.
    const QString aside = DataDir + QStringLiteral("/JurnalDeteriorat_") + Now.toString(QStringLiteral("ddMMyyyy_HHmmss"));
    // An empty answer means that no journal was set aside. The text itself is not shown; the note
    // below uses fixed wording.
    const QString why = dbf::setAsideRefusedJournal(DataDir, aside);
    if (why.isEmpty())
        return {};
    return {QStringLiteral("La pornire s-a gasit jurnalul unei salvari intrerupte,\r%1,\r"
                           "dar este deteriorat si nu poate fi folosit pentru a anula salvarea.\r"
                           "Nu s-a aplicat nimic din el; a fost pus deoparte, asa cum era, in\r%2\r"
                           "Tabelele sunt cum le-a lasat intreruperea: verificati ultimele date introduse inainte de "
                           "intrerupere si, daca lipsesc sau sunt gresite, restaurati ultima salvare.")
                .arg(native(DataDir + QLatin1Char('/') + QString::fromLatin1(dbf::kJournalFileName)), native(aside))};
}

// The notes are returned in the order of the steps. An error thrown by a step leaves the function,
// and the notes gathered up to then are lost with it.
QStringList RepairDataFolder(const QString& DataDir, const QString& BakDir, const QDateTime& Now)
{
    // Before the lock: its own file may be such a link.
    QStringList notes = SetAsideLinks(DataDir, BakDir, Now);
    // Before the lock too: taking it applies the journal, or stops at one it refuses.
    notes += SetAsideRefusedJournal(DataDir, Now);
    // Held until the function returns, so the steps below run without another writer in the
    // folder.
    const dbf::FolderLock lock(DataDir);
    notes += settleSwitch(DataDir, BakDir, Now);
    QStringList damaged;
    const QStringList failed = dbf::takeRollbackNotes(DataDir, &damaged);
    for (const QString& d : std::as_const(damaged))
        notes << QStringLiteral("La pornire s-a gasit jurnalul unei salvari intrerupte:\r") + d +
                     QStringLiteral("\rVerificati ultimele date introduse inainte de intrerupere.");
    if (!failed.isEmpty())
        notes << QStringLiteral("La o rulare anterioara, anularea unor modificari nu a putut fi scrisa:\r") +
                     failed.join(QLatin1Char('\r')) +
                     QStringLiteral("\rAnularea s-a reluat si s-a incheiat: datele sunt cele de dinaintea modificarilor anulate.");
    sweep(DataDir);
    // Comes after settleSwitch(), which may put other table files into the folder; the tails have
    // to be looked for in the tables that stay.
    notes += cutTails(DataDir, BakDir + Now.toString(QStringLiteral("_ddMMyyyy_HHmmss")));
    const QString log = DataDir + QStringLiteral("/Log.dbf");
    if (!dbf::tableFileExists(log))
        return notes;
    const QString file = dbf::resolveTableFile(log);
    try {
        // Opened just to learn whether the log can be read; the table is let go at once. Only a
        // Damaged error sets it aside, others go up, since a log that is merely out of reach must
        // not be replaced by a new one.
        dbf::Table::open(file);
    } catch (const dbf::Error& e) {
        if (e.kind() != dbf::Error::Damaged)
            throw;
        const QString aside = DataDir + QStringLiteral("/LogDeteriorat_") + Now.toString(QStringLiteral("ddMMyyyy_HHmmss")) +
                              QStringLiteral(".dbf");
        // The engine has to let go of the files it knows before the rename, as Windows refuses to
        // rename a file that is still open.
        sql::Database::instance().reset();
        if (!QFile::rename(file, aside))
            throw dbf::Error(dbf::Error::Io,
                             e.message() + QStringLiteral("\rNu il pot pune deoparte in ") + QDir::toNativeSeparators(aside),
                             file);
        notes << e.message() + QStringLiteral("\rIstoricul modificarilor a fost pus deoparte in\r") +
                     QDir::toNativeSeparators(aside) + QStringLiteral("\rsi se incepe unul nou.");
    }
    return notes;
}

} // namespace datarepair
