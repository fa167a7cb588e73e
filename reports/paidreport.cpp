// TStatistica::PaidReport: every dwelling of chapter 11 in the working year, one row per
// building in the layout of the address and owner import sheet "Adrese".
#include "core/actionlog.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/progresswindow.h"
#include "core/routines.h"
#include "core/templates/workbookexport.h"
#include "platform/sql/sql.h"
#include "reports/listsupport.h"
#include "reports/nationalregister/exportrun.h"
#include "reports/statisticreports.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressBar>

#include <cmath>

namespace {

const QString kTitle = QStringLiteral("Raport PAID");

// Columns of sheet "Adrese".
enum Col {
    NrCrt = 1, TipCladire, Risc, TipAdresa, Judet, Localitate, Sublocalitate, TipStrada,
    Strada, Numar, Bloc, Scara, Etaj, Apartament, Suprafata, CodPostal, TipPersoana, Nume, Prenume, Cnp,
    Cota, JudetDom, LocalitateDom, SublocalitateDom, TipStradaDom, StradaDom
};

// The six fields of an address block, in the order of the sheet's address columns.
const char* const kAddress[] = {"STRADA", "NR", "BLOC", "SCARA", "ETAJ", "APART"};

struct Owner {
    QString name, firstName;
};

// A person's NUME1 as surname and first name: an initial with its dot and the blank after it
// goes, the first word is the surname, the rest the first name in upper case.
Owner splitPerson(QString name)
{
    name = name.trimmed();
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot > 0)
        name.remove(dot - 1, 3);
    const int blank = name.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return {name.toUpper(), QString()};
    return {name.left(blank), name.mid(blank + 1).toUpper()};
}

} // namespace

void TStatistica::PaidReport()
{
    lists::RunFiles files(m_routines);
    lists::Guarded(kTitle, [&] {
        const int k = statreports::YearIndex(Year);
        // A free name is always taken: a leftover copy that cannot be deleted is passed over.
        const QString copy = statreports::TemplateCopy(files, QStringLiteral("PAID"), QStringLiteral("PaidT"));
        TExportXLSModel x(m_routines);
        lists::OpenTemplate(x, copy);
        TContorScope progress(&TContor::Instance(), QStringLiteral("Generez raport PAID ..."), 0);

        Sx.Close();
        Sx.ClearFilter();
        const QString n = QString::number(k);
        Sx.SQL = QStringList{
            QStringLiteral("SELECT A.SUPRAF%1 AS S, A.TIP%1 AS T,").arg(n),
            QStringLiteral("I.*, V.LOCALIT, V.TIPRA, V.SIRUTA"),
            QStringLiteral("FROM ") + table("Cap11.dbf") + QStringLiteral(" A, ") + table("Identificare.dbf") +
                QStringLiteral(" I, ") + table("Volume.dbf") + QStringLiteral(" V"),
            QStringLiteral("WHERE A.IDID=I.IDID AND I.IDVOL=V.IDVOL AND A.SUPRAF%1>0").arg(n),
            QStringLiteral("AND SUBSTR(A.TIP%1,5,1) IN (?,?,?,?,?,?,?,?)").arg(n),
            // Within a type and locality, by household and building, the same on every run.
            QStringLiteral("ORDER BY V.TIPRA, V.LOCALIT, I.IDID, A.RAND")};
        Sx.Params = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                     QStringLiteral("e"), QStringLiteral("f"), QStringLiteral("g"), QStringLiteral("h")};
        Sx.Open();
        const int count = Sx.RecordCount();
        TContor::Instance().Bar->setMaximum(count);

        wb::Workbook& w = x.XCell;
        // One copy of the row pattern per building, all at once: the pattern ends as the last row.
        w.insertRowCopies(2, 1, 2, count);
        const auto put = [&w](int row, int col, const QString& text) {
            if (text.isEmpty())
                w.setEmpty(row, col);
            else
                w.setText(row, col, text);
        };
        const TownHall& hall = m_log.Identity;
        const QString county = hall.CountyName().toUpper();
        const QString area = hall.Kind == 1 || hall.Kind == 2 ? QStringLiteral("URBAN ") : QStringLiteral("RURAL ");
        int row = 1;
        for (Sx.First(); !Sx.Eof(); Sx.Next()) {
            ++row;
            TContor::Instance().Step();
            const int type = int(Sx.AsInteger(QStringLiteral("TIPRA")));
            // The building stands at the household's own address: block 1 for persons, 3 for a
            // legal entity, 4 for a subunit.
            const QString block = QString::number(type < 3 ? 1 : type);
            const auto field = [&](const char* name, const QString& blockNo) {
                return Sx.AsString(QLatin1String(name) + blockNo);
            };
            w.setNumber(row, NrCrt, row - 1);
            put(row, TipCladire, Sx.AsString(QStringLiteral("T")).left(1));
            put(row, Risc, QStringLiteral("FARA RISC SEISMIC"));
            put(row, TipAdresa, area + (field("BLOC", block).trimmed().isEmpty() ? QStringLiteral("CASA") : QStringLiteral("BLOC")));
            put(row, Judet, county);
            put(row, Localitate, hall.Commune);
            put(row, Sublocalitate, Sx.AsString(QStringLiteral("LOCALIT")));
            put(row, TipStrada, QStringLiteral("STRADA"));
            for (int i = 0; i < 6; ++i)
                put(row, Strada + i, field(kAddress[i], block));
            w.setNumber(row, Suprafata, std::round(Sx.AsFloat(QStringLiteral("S")) * 100) / 100);
            put(row, TipPersoana, type < 3 ? QStringLiteral("PERSOANA FIZICA") : QStringLiteral("PERSOANA JURIDICA"));
            if (type == 1 || type == 2) {
                const Owner owner = splitPerson(Sx.AsString(QStringLiteral("NUME1")));
                put(row, Nume, owner.name);
                put(row, Prenume, owner.firstName);
                put(row, Cnp, Sx.AsString(QStringLiteral("CNP1")));
            } else if (type == 3 || type == 4) {
                put(row, Nume, field("NUME", QString::number(type)));
                put(row, Cnp, Sx.AsString(QStringLiteral("NUIR")));
            }
            // The owner's domicile: the household's own block for types 1 to 4 (type 1 has no
            // county and locality of its own: the town hall's).
            if (type >= 1 && type <= 4) {
                const QString own = QString::number(type);
                put(row, JudetDom, type == 1 ? county : field("JUD", own));
                put(row, LocalitateDom, type == 1 ? hall.Commune : field("LOC", own));
                if (type == 1 || type == 3)
                    put(row, SublocalitateDom, Sx.AsString(QStringLiteral("LOCALIT")));
                if (!field("STRADA", own).isEmpty())
                    put(row, TipStradaDom, QStringLiteral("STRADA"));
                for (int i = 0; i < 6; ++i)
                    put(row, StradaDom + i, field(kAddress[i], own));
            }
            TContor::LetRun();
        }
        Sx.Close();
        TContor::LetRun();
        TContor::Instance().Stop();
        x.SaveReport(false);
        if (x.OutputFile.isEmpty())
            throw wb::WorkbookError(QStringLiteral("Nu gasesc un nume liber pentru raport in dosarul ") +
                                    QDir::toNativeSeparators(m_routines.ReportFolder()) + QStringLiteral("!"));
        // The message names the file where it stays: whether a spreadsheet program opens it
        // is known only afterwards.
        const QFileInfo report(x.OutputFile);
        TErori::Instance().Mesaj(kTitle,
                                 QStringLiteral("Fisierul de Raportat este ") + report.fileName() +
                                     QStringLiteral("\rdin dosarul ") + QDir::toNativeSeparators(report.absolutePath()) +
                                     QStringLiteral(".\rCopiati-l de acolo unde vreti.\r"
                                                    "Modificarile pe care le faceti in el, NU se memoreaza in program!"),
                                 TErori::mtInformation, TErori::mbOK);
        x.OpenLastReport();
    });
    Sx.Close();
    Sx.Params.clear();
}
