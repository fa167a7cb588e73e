// TStatistica::InterpretRanErrors: the national register's validation reports listed by
// household place and chapter.
#include "reports/ranerrors.h"

#include "core/mainsession.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/progresswindow.h"
#include "core/reportguard.h"
#include "core/routines.h"
#include "core/templates/workbookexport.h"
#include "platform/dbf/cp1250.h"
#include "platform/shell/shell.h"
#include "platform/sql/sql.h"
#include "reports/leasereports.h"
#include "reports/listsupport.h"
#include "reports/nationalregister/exportrun.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QProgressBar>
#include <QStringDecoder>

// Outside any namespace: the template lives in a static library.
static void initRanErrorTemplate()
{
    // The macro declares an outside function, which inside a namespace would be looked for under
    // the wrong name. Without the call the linker may leave the resource out of the program.
    Q_INIT_RESOURCE(ranerror);
}

namespace {

const QString kTitle = QStringLiteral("Interpretare erori");
const QString kFileMarker = QStringLiteral("Denumire fisier: ");
const QString kStateMarker = QStringLiteral("Stare registru: ");
const QString kReasonMarker = QStringLiteral("Motiv:");

// A validation report is a few kilobytes of HTML.
constexpr qint64 kMaxReport = 4 << 20;

// A plain file, not a link, a pipe or a device (opening a pipe would wait for a writer).
bool plainFile(const QFileInfo& info)
{
    return info.isFile() && !info.isSymLink();
}

// The report's lines joined with CR LF (and one after the last), as a string list gives them.
// False, text untouched, for a file that is no plain file or is larger than any report.
bool ReportText(const QString& file, QString* whole)
{
    const QFileInfo info(file);
    if (!plainFile(info) || info.size() > kMaxReport)
        return false;
    QFile f(file);
    // A plain file that cannot be opened ends the whole run, while a false result merely counts
    // the file as unread.
    if (!f.open(QIODevice::ReadOnly))
        throw sql::SqlError(QStringLiteral("Nu pot citi fisierul ") + file + QStringLiteral("!"));
    // One byte more than the limit is asked for, so a file that grew after the size test is still
    // noticed.
    const QByteArray bytes = f.read(kMaxReport + 1);
    if (bytes.size() > kMaxReport)
        return false;
    // UTF-8 is tried first because it can be checked: accented text in the Windows code page is
    // seldom valid UTF-8. After an error the same bytes are decoded again from the start.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = cp1250::decode(bytes);
    // A final line feed leaves an empty last piece, which is removed so that no extra line
    // appears: "a\nb\n" gives two lines. An empty file ends up as an empty text.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // Line ends of either kind come out alike; a CR left here would be doubled by the join.
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    *whole = lines.isEmpty() ? QString() : lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    return true;
}

// Where each household lies: locality, register type, volume, position.
struct Place {
    QString locality;
    qlonglong type = 0, volume = 0, position = 0;
};

} // namespace

namespace ranerrors {

QStringList FindReports(const QString& folder)
{
    QStringList found;
    // System makes the iterator list pipes and devices too, so that the reading can count them.
    // Links to folders are not followed, which keeps a link from leading the search in circles.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (file.endsWith(QStringLiteral(".html"), Qt::CaseInsensitive))
            found << file;
    }
    // Folder listings come in no fixed order; the list is read in one.
    found.sort();
    return found;
}

QString LeadingDigits(const QString& text)
{
    int n = 0;
    // Compared with "0" to "9" rather than with isDigit(), which also accepts digits of other
    // scripts.
    while (n < text.size() && text.at(n) >= QLatin1Char('0') && text.at(n) <= QLatin1Char('9'))
        ++n;
    return text.left(n);
}

bool IsReportName(const QString& name)
{
    const int dot = int(name.indexOf(QLatin1Char('.')));
    // A dot at place 0 has nothing before it, and -1 means no dot; both are refused before the
    // character is read. "123R.html" passes, "123.R.html" does not.
    return dot > 0 && name.at(dot - 1) == QLatin1Char('R');
}

// Shortens one copy of the text from the front, marker by marker, so each search sees only what
// follows the last cut. An early return leaves ok false, and the caller counts the report as
// skipped.
Refusal ReadReport(const QString& whole)
{
    Refusal r;
    const qsizetype file = whole.indexOf(kFileMarker);
    if (file < 0)
        return r;
    // Cut before the slash is looked for, as the markup ahead of the marker may hold slashes of
    // its own. "Denumire fisier: CAP1/7.xml" gives the chapter "CAP1".
    QString text = whole.mid(file + kFileMarker.size());
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return r;
    r.chapter = text.left(slash);
    const qsizetype state = text.indexOf(kStateMarker);
    if (state >= 0)
        text.remove(0, state);
    // Up to the first colon and the blank after it.
    text.remove(0, text.indexOf(QLatin1Char(':')) + 2);
    // Without this marker, everything after the state's colon stays as the reason.
    const qsizetype reason = text.indexOf(kReasonMarker);
    if (reason >= 0)
        text.remove(0, reason);
    // A blank takes the tag's place so that the words on both sides do not run together.
    text.replace(QStringLiteral("<br/>"), QStringLiteral(" "));
    text.remove(QStringLiteral("cvc-pattern-valid:"));
    text.remove(kReasonMarker);
    // 254 is the width of the EROARE column.
    r.reason = TForm1Routines::CleanText(text).left(254);
    r.ok = true;
    return r;
}

} // namespace ranerrors

// Works in three passes: the reports go into a work table, the households' places are added to it,
// and the sorted table is written through the template. Choosing no folder ends it silently.
void TStatistica::InterpretRanErrors()
{
    const QString chosen = shell::current().chooseFolder(QStringLiteral("Alegeti Directorul cu html-uri"), QString());
    if (chosen.isEmpty())
        return;
    const QStringList found = ranerrors::FindReports(chosen);
    if (found.isEmpty()) {
        TErori::Instance().Mesaj(kTitle, QStringLiteral("\rNu exista niciun fisier html!"), TErori::mtError, TErori::mbOK);
        return;
    }

    // Declared outside the run, because the warnings after it need the counts.
    int skipped = 0, unread = 0;
    // Lives until the method returns, so the closing of Sx and Tx at the end comes before the work
    // table is removed.
    lists::RunFiles files(m_routines);
    const bool done = reportguard::Run(kTitle, [&] {
        const QString workFile = files.Temp(QStringLiteral("RANErr"), QStringLiteral(".dbf"));
        const QString work = sql::quotedTable(workFile);
        lists::Exec({QStringLiteral("CREATE TABLE ") + work,
                     QStringLiteral("(IDID DECIMAL(10,0), LOCALIT CHAR(40), TIPRA DECIMAL(6,0), VOLUM DECIMAL(6,0),"),
                     QStringLiteral("POZ DECIMAL(6,0), CAP CHAR(8), EROARE CHAR(254))")});
        // One statement is reused for each report. The place columns start as '' and 0 and are
        // filled in the second pass.
        sql::Query insert;
        insert.SQL = QStringList{QStringLiteral("INSERT INTO ") + work,
                                 QStringLiteral("(LOCALIT, TIPRA, VOLUM, POZ, IDID, CAP, EROARE)"),
                                 QStringLiteral("VALUES ('', 0, 0, 0, ?, ?, ?)")};

        TContor& progress = TContor::Instance();
        progress.Descr->setText(QStringLiteral("Scanez fisierele..."));
        progress.Bar->setMaximum(int(found.size() / 100));
        progress.Start();
        for (int i = 0; i < found.size(); ++i) {
            const QFileInfo info(found[i]);
            QString text;
            if (!ranerrors::IsReportName(info.fileName()) || !info.exists()) {
                // not a report
            } else if (!ReportText(found[i], &text)) {
                // Files whose names are no report names were passed over before this and are not
                // counted.
                ++unread;
            } else {
                const QString id = ranerrors::LeadingDigits(info.fileName());
                const ranerrors::Refusal r = ranerrors::ReadReport(text);
                // No household or no chapter: nothing the list could show it under.
                if (id.isEmpty() || id.size() > 10 || !r.ok) {
                    // More than ten digits would not fit IDID, a DECIMAL(10,0).
                    ++skipped;
                } else {
                    // In the order of the marks: IDID, CAP, EROARE. The chapter is cut to the
                    // eight characters of its column.
                    insert.Params = {id.toLongLong(), r.chapter.left(8), r.reason};
                    insert.ExecSQL();
                }
            }
            if (i % 100 == 0) {
                progress.Step();
            }
        }

        progress.Descr->setText(QStringLiteral("Identific pozitiile..."));
        progress.Bar->setValue(0);
        // Sx is used for two queries in this run, so the state left from earlier use is cleared
        // before each text is set.
        Sx.Close();
        Sx.ClearFilter();
        Sx.SQL = QStringList{QStringLiteral("SELECT V.LOCALIT, V.TIPRA, V.VOLUM, I.POZ, I.IDID"),
                             QStringLiteral("FROM ") + table("Volume.dbf") + QStringLiteral(" V"),
                             QStringLiteral("JOIN ") + table("Identificare.dbf") + QStringLiteral(" I ON V.IDVOL=I.IDVOL"),
                             QStringLiteral("WHERE I.ANULAT<>?"), QStringLiteral("ORDER BY I.IDID")};
        Sx.Params = {QStringLiteral("DA")};
        Sx.Open();
        // Read once; the first row of an identifier counts, as a locate would find it.
        QHash<qlonglong, Place> places;
        // All places are read into memory first, so the second pass needs one lookup per report
        // instead of a query.
        for (Sx.First(); !Sx.Eof(); Sx.Next()) {
            const qlonglong id = Sx.AsInteger(QStringLiteral("IDID"));
            if (!places.contains(id))
                places.insert(id, {Sx.AsString(QStringLiteral("LOCALIT")), Sx.AsInteger(QStringLiteral("TIPRA")),
                                   Sx.AsInteger(QStringLiteral("VOLUM")), Sx.AsInteger(QStringLiteral("POZ"))});
        }
        Sx.Close();
        Sx.Params.clear();

        Tx.TableName = workFile;
        Tx.Open();
        progress.Bar->setMaximum(Tx.RecordCount());
        for (Tx.First(); !Tx.Eof(); Tx.Next()) {
            const auto p = places.constFind(Tx.FieldByName(QStringLiteral("IDID")).toLongLong());
            // A household not found, or cancelled, keeps the empty locality and zeros, so its
            // reports sort ahead of the placed ones.
            if (p != places.cend()) {
                Tx.Edit();
                Tx.SetField(QStringLiteral("LOCALIT"), p->locality);
                Tx.SetField(QStringLiteral("TIPRA"), p->type);
                Tx.SetField(QStringLiteral("VOLUM"), p->volume);
                Tx.SetField(QStringLiteral("POZ"), p->position);
                Tx.Post();
            }
            progress.Step();
        }
        // Closed before the query below reads the same file.
        Tx.Close();
        Tx.TableName.clear();
        progress.Stop();

        // Must come before TemplateCopy, which takes the template from this resource.
        initRanErrorTemplate();
        const QString model = lease::TemplateCopy(files, QStringLiteral("RANERROR"), QStringLiteral("RAN"));
        Sx.SQL = QStringList{QStringLiteral("SELECT * FROM ") + work, QStringLiteral("ORDER BY LOCALIT, TIPRA, VOLUM, POZ, CAP")};
        TExportXLSModel x(m_routines);
        lists::OpenTemplate(x, model);
        Sx.Open();
        lease::WriteReport(x, Sx, m_routines.ReportFolder());
        Sx.Close();
        TContor::LetRun();
    });
    // An error may leave them open; the work table goes with the run's files.
    Sx.Close();
    Sx.Params.clear();
    Tx.Close();
    Tx.TableName.clear();
    const auto warn = [&](int count, const QString& what) {
        // After a failed run the counts are incomplete, so no warning is shown.
        if (done && count > 0)
            TErori::Instance().Mesaj(kTitle, QStringLiteral("\r") + QString::number(count) + what, TErori::mtWarning,
                                     TErori::mbOK);
    };
    warn(skipped, QStringLiteral(" fisiere html fara numarul gospodariei in nume sau fara capitol nu au fost "
                                 "trecute in lista!"));
    warn(unread, QStringLiteral(" fisiere html prea mari sau care nu sunt fisiere obisnuite nu au fost citite!"));
}

void ConnectRanErrors()
{
    MainSession::InterpretRanErrors = [](MainSession& main) {
        // Each call gets its own form, which is gone when the run ends.
        TStatistica form(main.log(), main.routines());
        form.Year = main.WorkingYear();
        form.InterpretRanErrors();
    };
}
