// TStatistica::ExportRan: the national-register export run, from the SIRUTA checks to the run table.
#include "reports/nationalregister/exportrun.h"

#include "core/actionlog.h"
#include "core/mainsession.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/personalcodeedit.h"
#include "platform/ui/progresswindow.h"
#include "core/routines.h"
#include "core/townhall.h"
#include "platform/dbf/dbf.h"
#include "platform/shell/shell.h"
#include "reports/nationalregister/documentwriters.h"
#include "reports/nationalregister/rantext.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QSaveFile>
#include <QSet>

namespace {

const QString kTitle = QStringLiteral("Export R.A.N.");

quint16 say(const QString& title, const QString& text, quint8 kind, quint16 buttons)
{
    return TErori::Instance().Mesaj(title, text, kind, buttons);
}

} // namespace

std::function<TStatistica::VolumeWriter(TForm1Log&, TForm1Routines&)> TStatistica::VolAdd;

// The form is made first, because it is the Qt parent of the dialogs and of the code field. It
// owns them, so the plain pointers kept here are valid only as long as the form and are never
// deleted separately.
TStatistica::TStatistica(TForm1Log& Log, TForm1Routines& Routines)
    : m_log(Log), m_routines(Routines), m_form(std::make_unique<QWidget>())
{
    m_form->setObjectName(QStringLiteral("Statistica"));
    const auto dialog = [this](const char* name, QFileDialog::AcceptMode mode) {
        auto* d = new QFileDialog(m_form.get());
        d->setObjectName(QLatin1String(name));
        // Our own dialog: the same on every desktop, and answerable in tests.
        d->setOption(QFileDialog::DontUseNativeDialog);
        d->setAcceptMode(mode);
        return d;
    };
    Load1 = dialog("Load1", QFileDialog::AcceptOpen);
    Load1->setFileMode(QFileDialog::ExistingFile);
    Save2 = dialog("Save2", QFileDialog::AcceptSave);
    Save2->setWindowTitle(QStringLiteral("Unde punem Anexa 2?"));
    Save2->setNameFilter(QStringLiteral("Anexa 2 EXCEL (*.xlsx)"));
    // A name typed without an extension gets this one.
    Save2->setDefaultSuffix(QStringLiteral("xlsx"));
    // Replacing a file is asked through the program's message window.
    Save2->setOption(QFileDialog::DontConfirmOverwrite);
    CNP1 = new TCNPEdit(m_form.get());
    CNP1->setObjectName(QStringLiteral("CNP1"));
    CNP1->AcceptGol = false;
}

TStatistica::~TStatistica() = default;

QString TStatistica::table(const char* name) const
{
    return sql::quotedTable(m_log.DataDir + QLatin1Char('/') + QLatin1String(name));
}

// The aliases are part of the contract: A is the named table, B the identification record and C
// the volume, and callers use them in their own SELECT, WHERE and ORDER BY. The joins are inner,
// so a row without its identification record drops out, and WithVolume also drops the rows of a
// household whose volume is missing.
QStringList TStatistica::JoinedTable(const char* name, bool WithVolume) const
{
    QStringList lines{QStringLiteral("FROM ") + table(name) + QStringLiteral(" A"),
                      QStringLiteral("JOIN ") + table("Identificare.dbf") + QStringLiteral(" B"),
                      QStringLiteral(" ON A.IDID=B.IDID")};
    if (WithVolume)
        lines << QStringLiteral("JOIN ") + table("Volume.dbf") + QStringLiteral(" C") << QStringLiteral(" ON B.IDVOL=C.IDVOL");
    return lines;
}

QString TStatistica::UatCode() const
{
    return m_log.Identity.Siruta;
}

// ------------------------------------------------------------------ SIRUTA

void TStatistica::OpenSiruta()
{
    // Emptied first, so that opening twice neither doubles the rows nor leaves index entries from
    // the earlier load.
    CloseSiruta();
    const auto rows = sql::Database::instance().select(
        QStringLiteral("SELECT JUDET, TIPLOC, UAT, SUAT, LOC, SLOC, SJUD FROM ") +
        sql::quotedTable(siruta::TablePath(m_log.DataDir)) + QStringLiteral(" ORDER BY JUDET, UAT, LOC"));
    m_siruta.reserve(rows.size());
    for (const sql::Row& r : rows) {
        // Values are matched to members by position, not by name: changing the order of the SELECT
        // means changing this line too.
        m_siruta.push_back({{r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString(),
                             r[5].toString()},
                            r[6].toString()});
    }
    // Walked backwards, so that the first row of a code in the order is the one kept.
    for (int i = int(m_siruta.size()) - 1; i >= 0; --i)
        m_byLocality.insert(m_siruta[size_t(i)].LocalityCode, i);
}

// Locality, LocalityByText and Uat return pointers into m_siruta, so none of them may be used
// after this call. Code that needs the values later has to copy them out, as Cap11 does for its
// writer threads.
void TStatistica::CloseSiruta()
{
    m_siruta.clear();
    m_byLocality.clear();
}

// Looks for the code exactly as given. Locality puts it through SirutaKey first, so the two can
// differ on the same input: the volumes' codes are checked with this one, the households'
// addresses with the other.
const TStatistica::SirutaRow* TStatistica::LocalityByText(const QString& Code) const
{
    const auto it = m_byLocality.constFind(Code);
    // The map holds positions in m_siruta, not pointers; a code that is not there gives null,
    // which callers must test.
    return it == m_byLocality.constEnd() ? nullptr : &m_siruta[size_t(*it)];
}

const TStatistica::SirutaRow* TStatistica::Locality(const QString& Code) const
{
    return LocalityByText(rantext::SirutaKey(Code));
}

// A unit has a row for each of its localities, and the first in the query's order is returned.
// That is enough for what the unit's rows share, but its locality fields are those of that one
// row.
const TStatistica::SirutaRow* TStatistica::Uat(const QString& Code) const
{
    for (const SirutaRow& r : m_siruta)
        if (r.UatCode == Code)
            return &r;
    return nullptr;
}

// Each call gives a new code: seven ones, the counter, then the control digit of those digits. The
// counter is not padded, so its size decides the length: 12345 gives 111111112345 plus the control
// digit, 13 digits in all.
QString TStatistica::SubstituteCnp()
{
    ++SubstituteCounter;
    const QString s = QStringLiteral("1111111") + QString::number(SubstituteCounter);
    return s + QString::number(TCNPEdit::ControlDigit(s));
}

// ------------------------------------------------------------------ the run

void TStatistica::ExportRan()
{
    QString reason;
    try {
        // An ordinary return covers success, a check that failed with its own message and a user
        // who said no. Only exceptions go on to the cleanup and the error message below.
        run();
        return;
    } catch (const ExportError& e) {
        reason = e.message();
    } catch (const sql::SqlError& e) {
        reason = e.message();
        // The table is added only when the message does not name it already, so that the path is
        // not shown twice.
        if (!e.table().isEmpty() && !reason.contains(e.table()))
            reason += QStringLiteral("\r(") + QDir::toNativeSeparators(e.table()) + QLatin1Char(')');
    } catch (const dbf::Error& e) {
        reason = e.message();
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    }
    // A failure can come at any step, with documents queued, a query half read, the nomenclature
    // loaded or the progress window running. These are released before the message, which waits
    // for the user.
    AbandonWrites();
    ChapterRows.Close();
    Sx.Close();
    Sy.Close();
    CloseSiruta();
    TContor::Instance().Stop();
    say(kTitle, QStringLiteral("\r") + reason, TErori::mtError, TErori::mbOK);
}

void TStatistica::run()
{
    m_refused.clear();
    m_refusedAt.clear();
    m_places.clear();
    // The order matters. checkUat loads the nomenclature that the next two checks read,
    // checkHouseholds closes it and counts the households used for the id reservation, and the
    // folder comes last so that an existing export is not deleted for a run the checks would stop.
    if (!checkUat() || !checkLocalities() || !checkHouseholds() || !prepareFolder())
        return;
    InitDocumentIds();
    const auto& passes = Passes();
    // A pass writes one document per household at most: the run's ids are taken in one write
    // of the counter, before its files fill the disk's cache (a pass that needs more takes them).
    ReserveDocumentIds(m_households * qint64(passes.size()));
    // Tolerates an index past the end, so the loop can ask for the pass after the last one. Passes
    // without a table of their own are skipped.
    const auto readAhead = [&](size_t i) {
        if (i < passes.size() && passes[i].Table)
            dbf::readAhead(m_log.DataDir + QLatin1Char('/') + QLatin1String(passes[i].Table));
    };
    readAhead(0);
    // Nothing is asked and nothing is stopped until the loop reaches the first pass after the
    // identification ones.
    m_ask = nullptr;
    m_stopped = false;
    for (size_t i = 0; i < passes.size(); ++i) {
        readAhead(i + 1);
        // The identification documents are written before the question; the others are
        // still being written while the next pass reads its rows.
        if (int(i) == IdentificationPasses) {
            // The question is only stored here; GoOn asks it, at the latest in the call that
            // follows this pass.
            m_ask = [this] {
                FinishWrites();
                return say(kTitle, QStringLiteral("\rAm exportat capitolele Identificare.\rContinuam ?"),
                           TErori::mtConfirmation, TErori::mbYesNo) == TErori::mrYes;
            };
        }
        if (passes[i].Run)
            passes[i].Run(*this);
        // Checked before the folder of a pass without Run is made. A refusal ends the run here,
        // without a log entry, a run table or a closing message.
        if (!GoOn())
            return;
        // A pass without Run has no documents to write; it contributes only its chapter's folder.
        if (!passes[i].Run)
            ChapterFolder(QLatin1String(passes[i].Code));
        TContor::LetRun();
    }
    // The writers may still be busy when the last pass returns. Waiting comes before the log entry
    // and the run table, as both stand for a finished export.
    FinishWrites();
    m_log.AddLog(QStringLiteral("Creare raport RAN"));
    writeRunTable();
    if (m_leftOutLines.isEmpty() && m_refused.empty()) {
        say(kTitle, QStringLiteral("\rExportul a fost realizat cu succes!"), TErori::mtInformation, TErori::mbOK);
        return;
    }
    // Never a success over a document the server would refuse: it is counted and listed.
    showProblems(QStringLiteral("EroriRAN"), m_leftOutLines + RefusedLines());
    const QString withoutVolume = QStringLiteral("fara gospodariile din lista (nu au volum)!");
    QString text;
    if (m_refused.empty()) {
        text = QStringLiteral("\rExportul a fost realizat, ") + withoutVolume;
    } else {
        // The count picks singular or plural: 1 gives "1 document neexportat", 3 gives "3
        // documente neexportate". Households without a volume, if there are some too, get a second
        // sentence.
        const int n = RefusedCount();
        text = QStringLiteral("\rExportul a fost realizat: ") + QString::number(n) +
               (n == 1 ? QStringLiteral(" document neexportat") : QStringLiteral(" documente neexportate")) +
               QStringLiteral(", vezi EroriRAN!");
        if (!m_leftOutLines.isEmpty())
            text += QStringLiteral("\rExportul s-a facut ") + withoutVolume;
    }
    say(kTitle, text, TErori::mtWarning, TErori::mbOK);
}

bool TStatistica::GoOn()
{
    if (m_ask) {
        // The question is taken out and cleared before it is asked, so it is put once even if GoOn
        // is called again while the message window is open.
        const auto ask = std::move(m_ask);
        m_ask = nullptr;
        m_stopped = !ask();
    }
    // After a no, m_stopped stays set, so every later call in the same run also answers false.
    return !m_stopped;
}

// Steps 1 to 4: the unit's code. Its kind and name are stored only once the code is known
// and lies in the town hall's county.
bool TStatistica::checkUat()
{
    const TownHall& town = m_log.Identity;
    if (town.Siruta.size() < 4) {
        say(kTitle, QStringLiteral("\rCompletati codul SIRTUTA al U.A.T. la Administrare!"), TErori::mtError,
            TErori::mbOK);
        return false;
    }
    // Stays loaded when this check succeeds, because checkLocalities and checkHouseholds use it;
    // the failing branch below closes it.
    OpenSiruta();
    const siruta::Row* uat = Uat(town.Siruta);
    if (!uat || uat->County != town.CountyName()) {
        say(QStringLiteral("Verificare SIRUTA U.A.T."),
            QStringLiteral("\rSiruta U.A.T. de la Administrare nu exista in Judetul ") + town.CountyName() +
                QStringLiteral("!\rVa rog sa corectati!"),
            TErori::mtError, TErori::mbOK);
        CloseSiruta();
        return false;
    }
    // An empty kind counts as "C" and "R" counts as "M", giving 0 for C, 1 for O and 2 for M. Any
    // other letter leaves the stored kind as it was.
    QString kind = uat->Kind.trimmed();
    if (kind.isEmpty())
        kind = QStringLiteral("C");
    else if (kind == QLatin1String("R"))
        kind = QStringLiteral("M");
    // A copy, so that only the kind and the name change and every other setting is saved back as
    // it was.
    TownHall changed = town;
    if (kind == QLatin1String("C"))
        changed.Kind = 0;
    else if (kind == QLatin1String("O"))
        changed.Kind = 1;
    else if (kind == QLatin1String("M"))
        changed.Kind = 2;
    changed.Commune = uat->Uat;
    changed.Save(m_log);
    // Read back after saving, so that the rest of the run works with the identity as stored. The
    // variable town is a reference to it and shows the new values from here on.
    m_log.Identity = TownHall::Load(m_log);
    if (SettingsChanged)
        SettingsChanged();
    return true;
}

// Step 5: every locality of the volumes carries a code of the town hall's unit.
bool TStatistica::checkLocalities()
{
    const QString uatCode = m_log.Identity.Siruta;
    const auto rows = sql::Database::instance().select(QStringLiteral("SELECT LOCALIT, SIRUTA FROM ") + table("Volume.dbf") +
                                                       QStringLiteral(" GROUP BY LOCALIT, SIRUTA ORDER BY LOCALIT"));
    // Localities given a code in this loop. The rows were read beforehand as pairs of locality and
    // code, so a locality with two codes comes twice; the UPDATE sets all its volumes at once, and
    // its second pair is out of date and must not ask again.
    QSet<QString> coded;
    for (const sql::Row& r : rows) {
        const QString locality = r[0].toString();
        if (coded.contains(locality))
            continue;
        const QString code = r[1].toString().trimmed();
        const siruta::Row* found = code.isEmpty() || code.size() > 6 ? nullptr : LocalityByText(code);
        // Being in the nomenclature is not enough: the locality must belong to the town hall's own
        // unit.
        if (found && found->UatCode == uatCode)
            continue;
        QString chosen;
        // Without a chooser, or when the user gives up, the export stops. Codes stored for earlier
        // localities are not undone here.
        if (!ChooseLocalityCode || !ChooseLocalityCode(locality, chosen)) {
            CloseSiruta();
            return false;
        }
        sql::Database::instance().exec(QStringLiteral("UPDATE ") + table("Volume.dbf") +
                                           QStringLiteral(" SET SIRUTA=? WHERE LOCALIT=?"),
                                       {chosen, locality});
        coded.insert(locality);
        TContor::LetRun();
    }
    return true;
}

// Steps 6 and 7: the addresses' codes of every household that is not cancelled.
bool TStatistica::checkHouseholds()
{
    TContor& progress = TContor::Instance();
    const QString described = QStringLiteral("Verific SIRUTA...");
    progress.Descr->setText(described);
    progress.Bar->setValue(0);
    progress.Start();
    Sx.Close();
    Sx.SQL = QStringList{QStringLiteral("SELECT A.SIRUTA2, A.SIRUTA3, A.SIRUTAR, A.POZ, B.TIPRA, B.LOCALIT, B.VOLUM"),
                         QStringLiteral("FROM ") + table("Identificare.dbf") + QStringLiteral(" A, ") + table("Volume.dbf") +
                             QStringLiteral(" B"),
                         QStringLiteral("WHERE A.IDVOL=B.IDVOL AND A.ANULAT<>?"),
                         QStringLiteral("ORDER BY B.LOCALIT, B.TIPRA, B.VOLUM, A.POZ")};
    Sx.Params = {QStringLiteral("DA")};
    Sx.Open();
    // Counts the households that are not cancelled and have a volume, since the query joins the
    // two tables. ExportRan's run multiplies it by the number of passes to reserve document ids.
    m_households = Sx.RecordCount();
    progress.Bar->setMaximum(int(m_households / 100));
    QStringList problems;
    // Adds a line to the list instead of stopping, so the user gets all wrong codes at once. The
    // length is tested on the trimmed code, while the line shows the code as stored.
    const auto check = [&](const QString& column, const QString& label) {
        const QString code = Sx.AsString(column);
        if (code.trimmed().size() <= 6 && Locality(code))
            return;
        problems << QStringLiteral("Loc.: ") + Sx.AsString(QStringLiteral("LOCALIT")) + QStringLiteral(" TIP: ") +
                        Sx.AsString(QStringLiteral("TIPRA")) + QStringLiteral(" Vol.: ") + Sx.AsString(QStringLiteral("VOLUM")) +
                        QStringLiteral(" Poz.: ") + Sx.AsString(QStringLiteral("POZ")) + label + code +
                        QStringLiteral(" - incorecta!");
    };
    const QString plain = QStringLiteral(":  SIRUTA= ");
    Sx.First();
    for (int recNo = 1; !Sx.Eof(); ++recNo) {
        // The volume's type decides which codes count: type 2 has one address code, types 3 and 4
        // have their own and the legal representative's. Other types have none checked.
        switch (Sx.AsInteger(QStringLiteral("TIPRA"))) {
        case 2:
            check(QStringLiteral("SIRUTA2"), plain);
            break;
        case 3:
        case 4:
            check(QStringLiteral("SIRUTA3"), plain);
            check(QStringLiteral("SIRUTAR"), QStringLiteral(":  SIRUTA REPREZENTANT LEGAL= "));
            break;
        default:
            break;
        }
        Sx.Next();
        // After Next the current record is recNo + 1, so the bar moves on records 100, 200 and so
        // on. With 250 households its maximum is 250 / 100 = 2, and it steps twice.
        if (!Sx.Eof() && (recNo + 1) % 100 == 0) {
            progress.Descr->setText(described + QStringLiteral(" Probleme: ") + QString::number(problems.size()));
            progress.Step();
        }
    }
    Sx.Close();
    progress.Stop();
    // Closed whether or not problems were found; a pass that needs the nomenclature, such as
    // Cap11, loads it again.
    CloseSiruta();
    if (problems.isEmpty()) {
        leaveOutHouseholdsWithoutVolume();
        return true;
    }
    showProblems(QStringLiteral("EroriSiruta"), problems);
    return false;
}

// A household whose volume is missing has no place, type or locality the server could take:
// it is left out of every pass and listed when the run ends.
void TStatistica::leaveOutHouseholdsWithoutVolume()
{
    LeftOut.clear();
    m_leftOutLines.clear();
    // The left join keeps households whose IDVOL matches no volume, exactly those the inner join
    // in checkHouseholds passes over. Chapter queries that do not join the volumes can still
    // return their rows, so the ids are kept in LeftOut.
    const auto rows = sql::Database::instance().select(
        QStringLiteral("SELECT A.IDID, A.POZ, A.IDVOL FROM ") + table("Identificare.dbf") + QStringLiteral(" A LEFT JOIN ") +
            table("Volume.dbf") + QStringLiteral(" B ON A.IDVOL=B.IDVOL WHERE A.ANULAT<>? AND B.IDVOL IS NULL ORDER BY A.IDID"),
        {QStringLiteral("DA")});
    for (const sql::Row& r : rows) {
        LeftOut.insert(r[0].toLongLong());
        m_leftOutLines << QStringLiteral("IDID: ") + r[0].toString() + QStringLiteral(" Poz.: ") + r[1].toString() +
                              QStringLiteral(":  VOLUM= ") + r[2].toString() +
                              QStringLiteral(" inexistent - gospodaria nu a fost exportata!");
    }
}

// A list of problems saved among the temporary files and opened.
void TStatistica::showProblems(const QString& Prefix, const QStringList& Lines)
{
    const QString file = m_routines.UniqueTempFile(Prefix, QStringLiteral(".txt"));
    if (file.isEmpty())
        throw ExportError(QStringLiteral("Nu pot face un fisier temporar pentru lista problemelor!"));
    const QByteArray text = (Lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    // QSaveFile puts the file in place only at commit, so a failed write leaves no partial list
    // under this name.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit())
        throw ExportError(QStringLiteral("Nu pot scrie fisierul ") + QDir::toNativeSeparators(file) + QStringLiteral("!"));
    TForm1Routines::OpenMadeFile(file, false, QFileInfo(file).absolutePath());
}

// Steps 8 and 9: the dated export folder, empty.
bool TStatistica::prepareFolder()
{
    const QString chosen = shell::current().chooseFolder(QStringLiteral("Unde punem XML-urile?"), QString());
    // Closing the folder dialog ends the run without a message.
    if (chosen.isEmpty())
        return false;
    // The name changes only with the day, so a second export to the same place on one day meets
    // the first one's folder and asks before replacing it.
    ExportDir = QDir::cleanPath(chosen) + QStringLiteral("/RAN_") + m_log.Now().date().toString(QStringLiteral("ddMMyyyy"));
    if (QFileInfo::exists(ExportDir)) {
        if (say(QStringLiteral("Export RAN"),
                QStringLiteral("\rDirectorul ") + QDir::toNativeSeparators(ExportDir) + QStringLiteral(" exista!\rIl inlocuim?"),
                TErori::mtWarning, TErori::mbYesNo) != TErori::mrYes)
            return false;
        // The old folder goes entirely, so documents of an earlier run cannot mix with the new
        // ones. A failure throws, and ExportRan shows it.
        if (!TForm1Routines::DeleteTree(ExportDir, false))
            throw ExportError(QStringLiteral("Nu pot sterge dosarul ") + QDir::toNativeSeparators(ExportDir) +
                              QStringLiteral("!"));
        TContor::LetRun();
    }
    if (!QDir().mkpath(ExportDir))
        throw ExportError(QStringLiteral("Nu pot crea dosarul ") + QDir::toNativeSeparators(ExportDir) + QStringLiteral("!"));
    TContor::LetRun();
    return true;
}

// Step 13: the households of the export, one row each, in "RaportRAN<ddMMyyyy>.dbf".
void TStatistica::writeRunTable()
{
    const QString path = m_log.DataDir + QStringLiteral("/RaportRAN") +
                         m_log.Now().date().toString(QStringLiteral("ddMMyyyy")) + QStringLiteral(".dbf");
    sql::Database& db = sql::Database::instance();
    // The name carries only the day, so a second export that day replaces the table instead of
    // adding to it.
    if (dbf::tableFileExists(path))
        db.exec(QStringLiteral("DROP TABLE ") + sql::quotedTable(dbf::resolveTableFile(path)));
    TContor::LetRun();
    db.exec(QStringLiteral("CREATE TABLE ") + sql::quotedTable(path) + QStringLiteral(" (IDID DECIMAL(10,0))"));
    // Households left out of the export are not listed as exported.
    db.exec(QStringLiteral("INSERT INTO ") + sql::quotedTable(path) + QStringLiteral(" (IDID) SELECT A.IDID FROM ") +
                table("Identificare.dbf") + QStringLiteral(" A JOIN ") + table("Volume.dbf") +
                QStringLiteral(" B ON A.IDVOL=B.IDVOL WHERE A.ANULAT<>?"),
            {QStringLiteral("DA")});
}

// ------------------------------------------------------------------ wiring

void ConnectNationalExport(std::function<bool(MainSession&, const QString&, QString&)> chooseLocality)
{
    // Installs the handler the main session calls. Each call makes its own TStatistica, so no
    // lists or counters held in the object pass from one export to the next, and the callbacks'
    // references to main are used only while ExportRan runs.
    MainSession::OpenNationalExport = [chooseLocality](MainSession& main) {
        TForm1Log& log = main.log();
        TStatistica run(log, main.routines());
        run.Year = main.WorkingYear();
        run.ChooseLocalityCode = [&main, chooseLocality](const QString& locality, QString& code) {
            // An empty chooser answers false, which checkLocalities takes as the user giving up.
            return chooseLocality && chooseLocality(main, locality, code);
        };
        run.SettingsChanged = [&main] { main.SettingsChanged(); };
        run.ExportRan();
    };
}
