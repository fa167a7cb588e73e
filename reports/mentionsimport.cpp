/*
 * Brings mentions from a spreadsheet into Cap16, attached to households through their position
 * identifiers. The command finds the file, builds the map from identifier to household, collects
 * all mentions in memory and only then stores them in one transaction. Because storing is the last
 * step, an error in reading or checking leaves the table as it was. Errors of the steps end up as
 * one text, shown after the progress window has stopped.
 */
#include "reports/mentionsimport.h"

#include "platform/ui/messagewindow.h"
#include "platform/ui/progresswindow.h"
#include "core/routines.h"
#include "core/templates/workbookreplace.h"
#include "platform/dbf/transaction.h"
#include "platform/shell/shell.h"
#include "platform/sql/sql.h"
#include "reports/nationalregister/exportrun.h"
#include "reports/personnames.h"

#include <QLabel>
#include <QProgressBar>

#include <QDir>

namespace mentions {

// The base class gets a UTF-8 copy for what(); the QString is kept as well, so the operator's
// message needs no conversion back.
ImportError::ImportError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

QString SourceFile(const QString& Folder)
{
    const QStringList files = QDir(Folder).entryList(QDir::Files);
    // The wanted names form the outer loop, so "Mentiuni.xls" wins even when the folder lists
    // "Mentiuni.xlsx" first.
    for (const char* wanted : {"Mentiuni.xls", "Mentiuni.xlsx"})
        for (const QString& f : files)
            if (f.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0)
                return QDir(Folder).filePath(f);
    return QString();
}

QHash<qint64, qint64> HouseholdsByPosition(const QString& DataDir)
{
    const QString table = sql::quotedTable(DataDir + QStringLiteral("/Identificare.dbf"));
    sql::Query q;
    // This query is opened for its columns, not its rows: HasField can then tell about IDPOZ
    // before the real SELECT names it, and the operator gets a clear message instead of an SQL
    // error.
    q.SQL << QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE IDID IS NULL");
    q.Open();
    if (!q.HasField(QStringLiteral("IDPOZ")))
        throw ImportError(QStringLiteral("Tabela Identificare nu are coloana IDPOZ, in care se afla"
                                         " identificatorul pozitiei din celalalt program!\r"
                                         "Nu s-a preluat nicio mentiune."));
    q.Close();
    QHash<qint64, qint64> households;
    for (const sql::Row& r : sql::Database::instance().select(
             QStringLiteral("SELECT IDPOZ, IDID FROM ") + table +
             QStringLiteral(" WHERE IDPOZ IS NOT NULL ORDER BY IDPOZ")))
    {
        bool ok = false;
        const qint64 position = r[0].toLongLong(&ok);
        // Only the first household met for an identifier is kept; a later duplicate does not
        // overwrite it. Values that do not convert to a whole number are left out.
        if (ok && !households.contains(position))
            households.insert(position, r[1].toLongLong());
    }
    return households;
}

std::vector<Mention> Collect(int LastRow, const std::function<QString(int, int)>& Cell,
                             const QHash<qint64, qint64>& Households,
                             const std::function<void(int)>& Step)
{
    std::vector<Mention> found;
    for (int row = 2; row <= LastRow; ++row) {
        if (Step)
            Step(row);
        const QString idText = personnames::Trim(Cell(row, 2));
        bool ok = idText.isEmpty();
        const qint64 id = ok ? 0 : idText.toLongLong(&ok);
        if (!ok)
            throw ImportError(QStringLiteral("Randul %1 din Mentiuni are in coloana 2 \"%2\", care nu"
                                             " este un numar intreg!\rNu s-a preluat nicio mentiune.")
                                  .arg(row)
                                  .arg(idText));
        const auto household = Households.constFind(id);
        // Continuation rows of a skipped mention come round as beginnings. Their blank identifier
        // reads 0, so they are skipped too unless some household has position 0.
        if (household == Households.constEnd())
            continue;
        QString text = Cell(row, 3);
        // Moves the outer loop's own counter, so swallowed rows are not read twice. If row 5
        // begins a mention and column 3 is empty in rows 6 and 7, the text is column 3 of row 5
        // plus column 1 of rows 6 and 7, and the walk resumes at row 8.
        while (row < LastRow && personnames::Trim(Cell(row + 1, 3)).isEmpty()) {
            ++row;
            if (Step)
                Step(row);
            text += QLatin1Char('\r') + Cell(row, 1);
        }
        found.push_back({household.value(), TForm1Routines::CleanText(text)});
    }
    return found;
}

QStringList Pieces(const QString& Text)
{
    QStringList pieces;
    // A text of 250 characters gives pieces of 120, 120 and 10. An empty text gives none, so Store
    // adds no row for it.
    for (int at = 0; at < Text.size(); at += 120)
        pieces << Text.mid(at, 120);
    return pieces;
}

int Store(const QString& DataDir, const std::vector<Mention>& Mentions)
{
    const QString insert = QStringLiteral("INSERT INTO ") +
                           sql::quotedTable(DataDir + QStringLiteral("/Cap16.dbf")) +
                           QStringLiteral(" (IDID, RAND, OBS) VALUES (?, ?, ?)");
    int added = 0;
    dbf::Transaction transaction(DataDir);
    for (const Mention& m : Mentions) {
        int rand = 0;
        for (const QString& piece : Pieces(m.Text)) {
            sql::Database::instance().exec(insert, {m.IDID, ++rand, piece});
            ++added;
        }
        TContor::LetRun();
    }
    // Reached only when every insert has succeeded; an exception leaves the function before the
    // commit.
    transaction.commit();
    return added;
}

} // namespace mentions

// ---------------------------------------------------------------- the command

void TStatistica::ImportXlsFolder()
{
    const QString folder = shell::current().chooseFolder(QStringLiteral("Directorul Sursa XLS"), QDir::homePath());
    if (folder.isEmpty())
        return;
    const QString title = QStringLiteral("Import Mentiuni");
    TContor& contor = TContor::Instance();
    contor.Descr->setText(QStringLiteral("Pregatesc locul..."));
    contor.Start();
    QString failure;
    try {
        contor.Descr->setText(QStringLiteral("Preiau Mentiuni..."));
        TContor::LetRun();
        const QString file = mentions::SourceFile(folder);
        if (file.isEmpty())
            throw mentions::ImportError(QStringLiteral("Nu gasesc fisierul \"Mentiuni.xls\" in directorul\r") +
                                        QDir::toNativeSeparators(folder));
        TExpXLSOLE x(m_routines);
        if (!x.OpenSheet(file))
            throw mentions::ImportError(QStringLiteral("Nu pot deschide fisierul\r") + QDir::toNativeSeparators(file));
        const int lastRow = x.LastRow();
        // Matches the step taken every 200 rows: 1000 rows give a maximum of 5 and 5 steps. The
        // lower limit of 1 matters for short sheets, as a QProgressBar with a range of 0 to 0
        // shows a busy indicator.
        contor.Bar->setMaximum(std::max(1, lastRow / 200));
        contor.Bar->setValue(0);
        const auto households = mentions::HouseholdsByPosition(m_routines.DataDir);
        const auto found = mentions::Collect(
            lastRow, [&x](int row, int col) { return x.GetText(row, col); }, households,
            [&contor](int row) {
                if (row % 200 == 0)
                    contor.Step();
            });
        x.Sheet.close();
        mentions::Store(m_routines.DataDir, found);
    } catch (const mentions::ImportError& e) {
        failure = e.message();
    } catch (const wb::WorkbookError& e) {
        failure = e.message();
    } catch (const sql::SqlError& e) {
        // The added sentence holds because Store is the only step that writes, and it commits
        // everything or nothing.
        failure = e.message() + QStringLiteral("\rNu s-a preluat nicio mentiune.");
    } catch (const dbf::Error& e) {
        failure = e.message() + QStringLiteral("\rNu s-a preluat nicio mentiune.");
    }
    contor.Stop();
    if (!failure.isEmpty())
        TErori::Instance().Mesaj(title, QStringLiteral("\r") + failure, TErori::mtError, TErori::mbOK);
}
