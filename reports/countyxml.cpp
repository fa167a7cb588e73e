// TStatistica::ExportCountyXml: the register's volumes and household members for a county council.
#include "reports/countyxml.h"

#include "core/mainsession.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/progresswindow.h"
#include "core/reportguard.h"
#include "core/routines.h"
#include "platform/shell/shell.h"
#include "platform/sql/sql.h"
#include "reports/nationalregister/exportrun.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>

namespace {

const QString kTitle = QStringLiteral("Export CJ");

// A value as the database gives it: numbers without decimals when they have none, NULL as "".
QString text(const sql::Query& q, const char* name)
{
    return q.FieldByName(QLatin1String(name)).toString();
}

void add(pugi::xml_node parent, const char* name, const QString& value)
{
    TStatistica::AddText(parent, name, value);
}

} // namespace

// Writes two files into Export_CJ under the chosen folder: REGISTRU.xml, built as a tree in XML1,
// then MEMBRI_GOSPODARIE.xml, written member by member. The folder is settled first, and each
// early return there leaves before the register is read. A failure later on may leave the folder
// with part of the export.
void TStatistica::ExportCountyXml()
{
    const QString chosen = shell::current().chooseFolder(QStringLiteral("Unde punem XML-urile?"), QString());
    if (chosen.isEmpty())
        return;
    QString base = QDir::fromNativeSeparators(chosen);
    // "C:\Date\" becomes "C:/Date" and then "C:/Date/Export_CJ". The size test stops the loop from
    // emptying a path that is just "/".
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QString folder = base + QStringLiteral("/Export_CJ");
    if (QFileInfo::exists(folder)) {
        // Any answer but yes ends the export with the existing folder untouched.
        if (TErori::Instance().Mesaj(kTitle,
                                     QStringLiteral("\rDirectorul ") + QDir::toNativeSeparators(folder) +
                                         QStringLiteral(" exista!") + QStringLiteral("\r") + QStringLiteral("Il inlocuim?"),
                                     TErori::mtWarning, TErori::mbYesNo) != TErori::mrYes)
            return;
        // A folder only partly deleted would be taken for a fresh export.
        if (!TForm1Routines::DeleteTree(folder, false)) {
            TErori::Instance().Mesaj(kTitle, QStringLiteral("\rNu pot sterge directorul ") + QDir::toNativeSeparators(folder) +
                                                 QStringLiteral("!"),
                                     TErori::mtError, TErori::mbOK);
            return;
        }
        TContor::LetRun();
    }
    if (!QDir().mkpath(folder)) {
        TErori::Instance().Mesaj(kTitle, QStringLiteral("\rNu pot crea directorul ") + QDir::toNativeSeparators(folder) +
                                             QStringLiteral("!"),
                                 TErori::mtError, TErori::mbOK);
        return;
    }
    TContor::LetRun();

    // A fresh document in XML1, without a declaration; returns it to add the root to.
    const auto NewDocument = [this] {
        // XML1 is a member and may still hold an earlier document; a second root added to it would
        // spoil the file.
        XML1.reset();
        return pugi::xml_node(XML1);
    };
    // Stays false when an error ended the export, so the closing message appears after a complete
    // run only.
    const bool done = reportguard::Run(kTitle, [&] {
        try {
            TContor& progress = TContor::Instance();
            pugi::xml_node root = AddElement(NewDocument(), "registru");
            SetAttribute(root, "an", Year);
            // Sx is the form's shared query: a filter left on it would silently leave volumes out.
            Sx.Close();
            Sx.ClearFilter();
            // NRPOZ counts the households not cancelled: a volume with ten, three of them marked
            // "DA", gives 7. The inner join leaves out a volume that has none.
            Sx.SQL = QStringList{
                QStringLiteral("SELECT V.IDVOL, V.LOCALIT, V.TIPRA, V.VOLUM, V.SIRUTA, COUNT(I.IDID) AS NRPOZ"),
                QStringLiteral("FROM ") + table("Volume.dbf") + QStringLiteral(" V"),
                QStringLiteral("JOIN ") + table("Identificare.dbf") + QStringLiteral(" I ON V.IDVOL=I.IDVOL"),
                QStringLiteral("WHERE I.ANULAT<>?"),
                QStringLiteral("GROUP BY V.IDVOL, V.LOCALIT, V.TIPRA, V.VOLUM, V.SIRUTA"),
                QStringLiteral("ORDER BY V.LOCALIT, V.TIPRA, V.VOLUM")};
            Sx.Params = {QStringLiteral("DA")};
            Sx.Open();
            progress.Descr->setText(QStringLiteral("Volume..."));
            progress.Bar->setMaximum(Sx.RecordCount());
            progress.Start();
            for (Sx.First(); !Sx.Eof(); Sx.Next()) {
                pugi::xml_node v = AddElement(root, "volum");
                add(v, "tip", text(Sx, "TIPRA"));
                add(v, "numar", text(Sx, "VOLUM"));
                add(v, "numarIntern", text(Sx, "IDVOL"));
                add(v, "tipGrup", text(Sx, "SIRUTA"));
                add(v, "grup", text(Sx, "LOCALIT"));
                add(v, "numarPozitii", text(Sx, "NRPOZ"));
                progress.Step();
            }
            Sx.Close();
            SaveXml(folder + QStringLiteral("/REGISTRU.xml"));
            progress.Stop();

            // Members are walked one row at a time and written as they come: a large commune's
            // members, as rows or as one tree, would take hundreds of MB.
            const QStringList members{
                QStringLiteral("SELECT C.RAND, C.NUME, C.INIT, C.PRENUME, C.CNP, C.COD, C.MENTIUNI, I.POZ, V.IDVOL, V.TIPRA"),
                QStringLiteral("FROM ") + table("Cap1.dbf") + QStringLiteral(" C"),
                QStringLiteral("JOIN ") + table("Identificare.dbf") + QStringLiteral(" I ON C.IDID=I.IDID"),
                QStringLiteral("JOIN ") + table("Volume.dbf") + QStringLiteral(" V ON I.IDVOL=V.IDVOL"),
                QStringLiteral("WHERE C.ANUL=? AND I.ANULAT<>?")};
            const QVariantList params{Year.toInt(), QStringLiteral("DA")};
            // The cursor walks the rows without knowing their number, so the progress needs this
            // separate count.
            const int count = sql::Database::instance()
                                  .scalar(QStringLiteral("SELECT COUNT(*)\n") + members.mid(1).join(u'\n'), params)
                                  .toInt();
            // Members of one relation code keep their row order.
            sql::Cursor rows;
            rows.SQL = members;
            // Added to the cursor's text but not to the count, which needs no order. It keeps the
            // members of a household together, volume by volume.
            rows.SQL << QStringLiteral("ORDER BY V.IDVOL, I.POZ, C.COD, C.RAND");
            rows.Params = params;
            rows.Open();
            const ChapterRow row(rows);
            // Hides the file's own text(), which reads a Query; from here on the name means the
            // cursor's current row.
            const auto text = [&row](const char* name) { return row.FieldByName(QLatin1String(name)).toString(); };
            XmlFile file(folder + QStringLiteral("/MEMBRI_GOSPODARIE.xml"), "membri");
            progress.Descr->setText(QStringLiteral("Membri..."));
            // One step per hundred members: 1250 members give a maximum of 12, reached at member
            // 1200.
            progress.Bar->setMaximum(count / 100);
            progress.Start();
            // The export gives the first day of the working year as the declaration date:
            // "01-01-2017" for 2017.
            const QString declared = QStringLiteral("01-01-") + Year;
            // The cursor stands on the first row after Open, so the loop starts without First.
            // With no members the body is skipped and the file is just finished.
            for (int recNo = 1; !rows.Eof(); ++recNo) {
                pugi::xml_node m = file.Element("membru");
                // Read once and used twice, since each member is also written as the declarant of
                // the record.
                const QString nume = text("NUME"), prenume = text("PRENUME"), cnp = text("CNP");
                add(m, "an", Year);
                add(m, "volum", text("IDVOL"));
                add(m, "pozitie", text("POZ"));
                add(m, "dataDeclaratie", declared);
                add(m, "cnpDeclarant", cnp);
                add(m, "numeDeclarant", nume);
                add(m, "prenumeDeclarant", prenume);
                add(m, "codFermier", QStringLiteral("0"));
                // Register types 1 and 2 give "PF", types 3 and up "PJ".
                add(m, "tipPersoana", row.AsInteger(QStringLiteral("TIPRA")) < 3 ? QStringLiteral("PF") : QStringLiteral("PJ"));
                add(m, "codRand", text("RAND"));
                add(m, "nume", nume);
                add(m, "prenume", prenume);
                add(m, "cnp", cnp);
                // Surname, initial with a point, first name: A, B and C give "A B. C".
                add(m, "denumire", nume + QLatin1Char(' ') + text("INIT") + QStringLiteral(". ") + prenume);
                add(m, "cif", QStringLiteral("0"));
                add(m, "tipMembru", text("COD"));
                add(m, "mentiuni", text("MENTIUNI"));
                // Moves on only after the last field of the member is read, because text() reads
                // whatever row the cursor is on.
                rows.Next();
                if (recNo % 100 == 0)
                    progress.Step();
            }
            rows.Close();
            file.Finish();
            progress.Stop();
        } catch (const ExportError& e) {
            // Turned into the engine's error type, so that a file that cannot be written and a
            // failed query leave the guarded block in the same way.
            throw sql::SqlError(e.message());
        }
    });
    // Runs after success and failure alike: parameters left on the shared query would be bound to
    // the next statement, and XML1 would keep the tree in memory.
    Sx.Close();
    Sx.Params.clear();
    XML1.reset();
    if (done)
        TErori::Instance().Mesaj(QStringLiteral("Export XML C.J."), QStringLiteral("\rTerminat!"), TErori::mtInformation,
                                 TErori::mbOK);
}

void ConnectCountyXml()
{
    MainSession::ExportCountyXml = [](MainSession& main) {
        // A form made for this one export and gone with it, so no query, filter or document is
        // shared with another report.
        TStatistica form(main.log(), main.routines());
        form.Year = main.WorkingYear();
        form.ExportCountyXml();
    };
}
