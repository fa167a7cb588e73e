// A small register of one household per register type, the certificate form and the list on it.
#pragma once
#include "documents/certificates/certificatelist.h"
#include "platform/ui/windowsui.h"
#include "documents/certificates/certificatemodels.h"
#include "documents/certificates/certificatetypes.h"
#include "documents/certificates/chaptertexts.h"
#include "register/buildingdialog.h"
#include "platform/ui/messagewindow.h"
#include "platform/shell/shell.h"
#include "platform/sql/sql.h"
#include "platform/ui/balloon.h"
#include "common/recording_shell.h"
#include "common/startup_roles.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <utility>
#include <vector>

namespace issuetest {

using testsupport::RecordingShell;

using Values = std::vector<std::pair<QString, QVariant>>;

// Keeps a whole register in a temporary directory: SetUp fills the tables, makes the form and ends
// with use(1), which sets view to household 1. The form fetches view through a callback, so a test
// changes household by calling use() before issue(). issue() runs the form and returns the new
// certificate's id, and document() reads the file written under that id.
class Register : public ::testing::Test {
protected:
    // Chapter rows are written with this year, the form takes it as its year and the clock stands
    // in it. member() and chapter() cannot write rows of another year.
    static constexpr int kYear = 2019;

    void SetUp() override
    {
        host.ProgDir = dir.path();
        host.DataDir = dir.path() + QStringLiteral("/Data");
        host.TempDir = dir.path() + QStringLiteral("/Temp/TmpRA");
        host.WinDir = dir.path();
        host.Workstation = QStringLiteral("PC1");
        host.Identity.County = 0;
        host.Identity.Kind = 0;
        host.Identity.Commune = QStringLiteral("BERCENI");
        host.Identity.Mayor = QStringLiteral("ION PRIMARU");
        host.Identity.Secretary = QStringLiteral("ANA SECRETARU");
        // Reads now at call time, so changing the member moves the clock. As it stands, DATAADEV
        // prints 15.03.2019.
        host.Clock = [this] { return now; };
        folder = dir.path() + QStringLiteral("/Adeverinte");
        QDir().mkpath(host.DataDir);
        QDir().mkpath(host.TempDir);
        QDir().mkpath(folder);
        // The database is one shared instance, so it is reset before tables are made in this
        // test's own directory.
        sql::Database::instance().reset();
        host.CreateTables();
        certificates::ChapterTexts::IsDwelling = &TAddCap11::IsDwelling;
        shell::setCurrent(&recorder);

        insert("Volume", {{"IDVOL", 1}, {"LOCALIT", "BERCENI"}, {"TIPRA", 1}, {"VOLUM", 1}, {"NRFILE", 100}});
        // The field suffix follows the register type: household 1 fills NUME1 and STRADA1,
        // household 2 LOC2 and STRADA2, household 4 NUME4 and LOC4.
        insert("Identificare", {{"IDID", 1}, {"IDVOL", 1}, {"POZ", 5}, {"ROL", "R15"}, {"NUME1", "POPESCU ION"},
                                {"STRADA1", "MORII"}, {"NR1", "12"}, {"CNP1", "1800101400011"}, {"NUI1", "N1"}});
        // The initial is stored without its dot, and "V" comes out as "POPESCU V. ION". MARIA has
        // none, which covers the name without an initial.
        member(1, 1, "POPESCU", "V", "ION", "1800101400011", "CAP DE GOSPODARIE");
        member(1, 2, "POPESCU", "", "MARIA", "2820202400022", "SOTIE");
        insert("Identificare", {{"IDID", 2}, {"IDVOL", 1}, {"POZ", 6}, {"NUME1", "IONESCU DAN"}, {"LOC2", "PLOIESTI"},
                                {"STRADA2", "LUNGA"}, {"NR2", "3"}});
        member(2, 1, "IONESCU", "", "DAN", "1750505400033", "CAP DE GOSPODARIE");
        // The seat LOC3 and the representative's locality LOCR differ on purpose, so a test can
        // tell which one was printed.
        insert("Identificare", {{"IDID", 3}, {"IDVOL", 1}, {"POZ", 7}, {"NUME3", "AGRO SRL"}, {"LOC3", "BERCENI"},
                                {"CUIR", "RO123"}, {"NUMER", "VASILE POP"}, {"LOCR", "PLOIESTI"}});
        insert("Identificare", {{"IDID", 4}, {"IDVOL", 1}, {"POZ", 8}, {"NUME3", "FERMA SA"}, {"NUME4", "FERMA 2"},
                                {"LOC4", "CATUNU"}, {"CODEXPL4", "X9"}});
        // The total agrees with its parts: 5000 + 20000 = 25000.
        chapter("2A", 1, {{"LOC1", 25000}, {"INTRA1", 5000}, {"EXTRA1", 20000}});
        chapter("7", 1, {{"SEMI1", 3}});
        chapter("4A", 3, {{"S2", 25000}});
        chapter("9", 4, {{"N1", 2}});

        // The first certificate issued prints number 40 and gets id 100. Tests compare both
        // counters with these values to see whether a number was used up.
        host.SetId(QStringLiteral("NRADEV"), 40);
        host.SetId(QStringLiteral("IDADEVEL"), 100);
        form = std::make_unique<TAdeverintaF>(host, host);
        form->YearSource = [] { return QString::number(kYear); };
        form->CertificatesFolder = [this] { return folder; };
        form->CurrentHousehold = [this] { return view; };
        // The two OK answers are queued before EnsureDefaultTypes, so message boxes raised there
        // do not wait for a user.
        TErori::Instance().BeginScript();
        TErori::Instance().Answer(TErori::mrOk);
        TErori::Instance().Answer(TErori::mrOk);
        form->EnsureDefaultTypes();
        TErori::Instance().EndScript();
        // Comes after EnsureDefaultTypes and leaves typeId pointing at "ADEV TEST", whose model
        // holds the chapter boxes 1 to 22.
        typeId = addType(QStringLiteral("ADEV TEST"));
        use(1);
    }
    void TearDown() override
    {
        // The shell is unhooked while recorder still exists. The form goes next, before the
        // database is reset.
        shell::setCurrent(nullptr);
        form.reset();
        sql::Database::instance().reset();
    }

    void insert(const QString& table, Values values)
    {
        // Names and question marks grow in step with the bound values: two pairs give "(IDID,ANUL)
        // VALUES (?,?)". Table and column names go into the SQL as text, so they must come from
        // the test itself.
        QStringList names, marks;
        QVariantList params;
        for (const auto& [n, v] : values) {
            names << n;
            marks << QStringLiteral("?");
            params << v;
        }
        sql::Database::instance().exec(QStringLiteral("INSERT INTO ") + sql::quotedTable(host.DataDir + "/" + table + ".dbf")
                                           + " (" + names.join(',') + ") VALUES (" + marks.join(',') + ")",
                                       params);
    }
    void member(int id, int rand, const char* nume, const char* init, const char* prenume, const char* cnp,
                const char* denum)
    {
        insert("Cap1", {{"IDID", id}, {"ANUL", kYear}, {"RAND", rand}, {"NUME", nume}, {"INIT", init},
                        {"PRENUME", prenume}, {"CNP", cnp}, {"DENUM", denum}});
    }
    void chapter(const QString& code, int id, Values values)
    {
        // values is the method's own copy, so the two key columns can be put in front without
        // touching the caller's list. Code "2A" writes to table Cap2A.
        values.insert(values.begin(), {{"IDID", id}, {"ANUL", kYear}});
        insert("Cap" + code, values);
    }
    // A type whose model is Model, or the generic model with every chapter box.
    QString addType(const QString& name, const QByteArray& model = {})
    {
        // The same id goes into the type's row and into the name of its model file, and this is
        // how the two are matched.
        const QString id = host.NextIdText(QStringLiteral("IDADEV"));
        // SERVESTE is the purpose the form fills in when the type is chosen, so a test that wants
        // it empty must clear it after choosing.
        insert("Adeverinte", {{"IDADEV", id.toLongLong()}, {"TIPADEV", name}, {"SERVESTE", "NOTAR"}, {"OBS", "-"}});
        const QString file = certificates::TypeModelFile(host.DataDir, id);
        if (model.isEmpty()) {
            QList<int> boxes;
            for (int b = 1; b <= 22; ++b)
                boxes << b;
            EXPECT_TRUE(certificates::MakeTypeModel(certificates::EnsureGenericModel(host.DataDir), file, host.Identity,
                                                    2, boxes));
        } else {
            testsupport::writeFile(file, model);
        }
        return id;
    }
    // The household window's view of household id, as the program's wiring makes it.
    void use(int id)
    {
        std::vector<sql::FieldInfo> fields;
        const auto all = sql::Database::instance().select(
            QStringLiteral("SELECT * FROM ") + sql::quotedTable(host.DataDir + "/Identificare.dbf") + " WHERE IDID=?",
            {id}, &fields);
        // Starts from an empty view, because MemberLines is appended to below and would otherwise
        // keep the previous household's members. Changes a test makes to view must therefore
        // follow use().
        view = {};
        view.Id = id;
        view.ListOpen = true;
        // Needs an existing household, since the first row is read without a check. Names are
        // upper-cased for lookups such as Field("NUME4").
        for (size_t i = 0; i < fields.size(); ++i)
            view.Fields.insert(fields[i].name.toUpper(), all[0][i]);
        // This equality limits id to 1 to 4: the address and seat arrays below are indexed with
        // type - 1.
        const int type = id;   // household k has register type k
        view.Type = view.SelectedType = type;
        view.Fields.insert("TIPRA", type);
        // Types 1 and 2 take NUME1, type 3 NUME3 and type 4 NUME4, so household 4 is called "FERMA
        // 2" and not "FERMA SA".
        const QString name = type > 2 ? (type == 4 ? view.Field("NUME4") : view.Field("NUME3")) : view.Field("NUME1");
        view.Fields.insert("NUMEAF", name);
        const char* const addresses[] = {"str.MORII nr.12", "loc.PLOIESTI str.LUNGA nr.3", "loc.PLOIESTI", ""};
        view.Fields.insert("ADRESAAF", QString::fromLatin1(addresses[type - 1]));
        // As the household list computes them: a legal person's ADRESAAF is its representative's.
        const char* const seats[] = {"", "", "loc.BERCENI", "loc.CATUNU"};
        view.Fields.insert("SEDIUF", QString::fromLatin1(seats[type - 1]));
        view.Name = name;
        view.Locality = QStringLiteral("BERCENI");
        view.TypeText = QString::number(type);
        view.Volume = QStringLiteral("1");
        view.Position = view.Field("POZ");
        const auto members = sql::Database::instance().select(
            QStringLiteral("SELECT RAND, NUME, INIT, PRENUME FROM ") + sql::quotedTable(host.DataDir + "/Cap1.dbf")
                + " WHERE IDID=? AND ANUL=? ORDER BY RAND",
            {id, kYear});
        // Builds lines such as "1. POPESCU V. ION" and "2. POPESCU MARIA"; the dot after the
        // initial is added only when there is one.
        for (const auto& m : members)
            view.MemberLines << m[0].toString() + ". " + m[1].toString()
                                    + (m[2].toString().isEmpty() ? QString() : " " + m[2].toString() + ".") + " "
                                    + m[3].toString();
    }

    // Runs the form; act fills it once shown and presses "&Memoreaza" itself.
    QString issue(const std::function<void(TAdeverintaF&)>& act)
    {
        // act has to be registered first, because Execute returns only when the form is done. The
        // result is empty when nothing was issued.
        testsupport::whenShown<TAdeverintaF>(form.get(), act);
        return form->Execute();
    }
    // Chooses the type and presses "&Memoreaza".
    std::function<void(TAdeverintaF&)> press(const QString& type, const std::function<void(TAdeverintaF&)>& fill = {})
    {
        // type and fill are captured by value, since the returned function runs after press() has
        // ended. fill comes last before the click, so it can override the type's defaults and the
        // author.
        return [type, fill](TAdeverintaF& f) {
            f.TipAdev->setCurrentIndex(f.TipAdev->findText(type));
            f.Intocmit->setText(QStringLiteral("GEO"));
            if (fill)
                fill(f);
            f.ListButon->click();
        };
    }
    QString document(const QString& id) const
    {
        // Latin-1 maps each byte to one character, so the RTF text can be split and compared
        // without decoding its code page.
        return QString::fromLatin1(testsupport::readFile(folder + "/" + id + ".rtf"));
    }
    QString balloon() { return ui::Hint1()->isVisible() ? ui::Hint1()->text() : QString(); }
    QStringList logLines()
    {
        // The query sets no order, so tests should look for a line and not rely on its position.
        QStringList out;
        for (const auto& r : sql::Database::instance().select(QStringLiteral("SELECT ACTIUNE FROM ")
                                                              + sql::quotedTable(host.DataDir + "/Log.dbf")))
            out << r[0].toString();
        return out;
    }

    // Declared first and so destroyed last, after the members that work with paths inside it.
    testsupport::TempDir dir;
    testsupport::StartupRoles host;
    RecordingShell recorder;
    QString folder, typeId;
    QDateTime now{QDate(2019, 3, 15), QTime(10, 0)};
    certificates::HouseholdView view;
    std::unique_ptr<TAdeverintaF> form;
};

// The register with the certificate list of the form's household made for each test.
class ListRegister : public Register {
protected:
    void SetUp() override
    {
        // The base must run first, because the list is built on the form it creates.
        Register::SetUp();
        list = std::make_unique<TAdevTab>(host, host, *form);
    }
    void TearDown() override
    {
        // The list holds on to the form, so it is released before the base destroys the form.
        list.reset();
        Register::TearDown();
    }

    std::unique_ptr<TAdevTab> list;
};

} // namespace issuetest
