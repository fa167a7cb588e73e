// Certificates issued on a generated register, one household of each register type, with the
// generic model holding every chapter: every marker of the model gets its value.
#include "documents/certificates/certificatemodels.h"
#include "documents/certificates/certificatetypes.h"
#include "documents/certificates/chaptertexts.h"
#include "documents/certificates/repeatedheaders.h"
#include "register/buildingdialog.h"
#include "register/householdlist.h"
#include "platform/ui/messagewindow.h"
#include "core/templates/rtfreplace.h"
#include "core/townhall.h"
#include "platform/shell/shell.h"
#include "common/shared_register.h"
#include "common/startup_roles.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace {

// Stands in for the desktop shell, so that issuing a certificate starts no outside program: open
// reports success whatever it is given.
class NoShell : public shell::Shell {
public:
    bool open(const QString&, const QString&) override { return true; }
};

// SetUp builds the form and its callbacks anew for each test, use(type) fills view with one
// household, and issue drives the form to a document for whatever view then holds. So use has to
// run before issue.
class Generated : public testsupport::SharedRegister<Generated> {
public:
    static constexpr int kHouseholds = 40;
    static constexpr quint64 kSeed = 11;

protected:
    void SetUp() override
    {
        host.ProgDir = dir->file(QStringLiteral("prog"));
        host.DataDir = dataDir();
        host.TempDir = host.ProgDir + QStringLiteral("/Temp/TmpRA");
        host.WinDir = host.ProgDir;
        host.Workstation = QStringLiteral("PC1");
        // The clock stands still on 15 March 2019, inside the working year 2019 that YearSource
        // gives, so dates taken from it do not change from run to run.
        host.Clock = [] { return QDateTime(QDate(2019, 3, 15), QTime(10, 0)); };
        folder = host.ProgDir + QStringLiteral("/Adeverinte");
        QDir().mkpath(folder);
        QDir().mkpath(host.TempDir);
        // Load is given the host, so the folders are set first; the identity it returns is needed
        // further down by MakeTypeModel.
        host.Identity = TownHall::Load(host);
        // ChapterTexts reaches the dwelling rule of the building dialog through this static
        // pointer, which is therefore plugged in before a certificate is issued.
        certificates::ChapterTexts::IsDwelling = &TAddCap11::IsDwelling;
        shell::setCurrent(&noShell);
        script = std::make_unique<TErori::ScriptScope>();
        // Four OK answers are queued inside the script scope opened just above, more than the two
        // messages the first test allows.
        for (int i = 0; i < 4; ++i)
            TErori::Instance().Answer(TErori::mrOk);
        // The generic model with every chapter box, once per register.
        const QString name = QStringLiteral("ADEVERINTA COMPLETA");
        // The row is looked up by its name first, so a data folder that already holds the type
        // gets neither a second row nor a second model.
        if (sql::Database::instance().select(QStringLiteral("SELECT IDADEV FROM ") +
                                                 sql::quotedTable(host.DataDir + "/Adeverinte.dbf") +
                                                 QStringLiteral(" WHERE TIPADEV=?"), {name}).empty()) {
            // One id serves twice: as a number in the IDADEV column and as text for the name of
            // the model file. The two must agree, or the type would have no model.
            const QString id = host.NextIdText(QStringLiteral("IDADEV"));
            sql::Database::instance().exec(QStringLiteral("INSERT INTO ") + sql::quotedTable(host.DataDir + "/Adeverinte.dbf")
                                               + " (IDADEV, TIPADEV, SERVESTE, OBS) VALUES (?, ?, ?, ?)",
                                           {id.toLongLong(), name, QStringLiteral("NOTAR"), QStringLiteral("-")});
            QList<int> boxes;
            for (int b = 1; b <= 22; ++b)
                boxes << b;
            // A failure here ends SetUp before the form exists. GoogleTest then skips the test
            // body but still runs TearDown, where resetting an empty form does no harm.
            ASSERT_TRUE(certificates::MakeTypeModel(certificates::EnsureGenericModel(host.DataDir),
                                                    certificates::TypeModelFile(host.DataDir, id), host.Identity, 2, boxes));
        }
        form = std::make_unique<TAdeverintaF>(host, host);
        // The form gets its year, folder and household through these callbacks. CurrentHousehold
        // reads view when it is called, so a later use(type) changes what is issued without a new
        // form.
        form->YearSource = [] { return QStringLiteral("2019"); };
        form->CertificatesFolder = [this] { return folder; };
        form->CurrentHousehold = [this] { return view; };
    }
    void TearDown() override
    {
        // The form goes first, while the script, the shell and the view its callbacks reach still
        // exist. The shell pointer is cleared last, before the noShell member it points to is
        // destroyed.
        form.reset();
        script.reset();
        shell::setCurrent(nullptr);
    }
    // The household window's view of the first household of the first volume of a type, as the
    // household list computes it.
    void use(int type)
    {
        // ORDER BY makes the choice of the first volume repeatable. Column 0 is its locality and
        // column 1 its volume number, and both narrow the list query below.
        const auto volume = sql::Database::instance().select(
            QStringLiteral("SELECT LOCALIT, VOLUM FROM ") + sql::quotedTable(host.DataDir + "/Volume.dbf")
                + " WHERE TIPRA=? ORDER BY IDVOL",
            {type});
        ASSERT_FALSE(volume.empty()) << type;
        sql::Query ox;
        lista::PrepareListQuery(ox, host.DataDir, QStringLiteral("2019"), volume[0][0].toString(), type,
                                volume[0][1].toLongLong());
        ox.Open();
        ASSERT_GT(ox.RecordCount(), 0) << type;
        // view is emptied first because one test goes through several types: a field that the next
        // type's list lacks would otherwise keep the value of the household before.
        view = {};
        view.Id = ox.AsInteger(QStringLiteral("IDID"));
        view.Type = view.SelectedType = type;
        view.ListOpen = true;
        // Keys are stored in upper case, and the tests ask for them that way, as in
        // Field("NUMEAF").
        for (int i = 0; i < ox.FieldCount(); ++i)
            view.Fields.insert(ox.Field(i).name.toUpper(), ox.Value(i));
        view.Locality = ox.AsString(QStringLiteral("LOCALIT"));
        view.Volume = ox.AsString(QStringLiteral("VOLUM"));
        view.Position = ox.AsString(QStringLiteral("POZ"));
        view.TypeText = QString::number(type);
        view.MemberLines = lista::MemberLines(host.DataDir, view.Id, QStringLiteral("2019"));
    }
    // Issues a certificate of the named type for the household in use; its document's path.
    QString issue(const QString& typeName)
    {
        // The steps are queued before Execute because they have to run while Execute holds the
        // form open. The type is picked by its text; for an unknown name findText gives -1, which
        // leaves nothing selected.
        testsupport::whenShown<TAdeverintaF>(form.get(), [typeName](TAdeverintaF& f) {
            f.TipAdev->setCurrentIndex(f.TipAdev->findText(typeName));
            f.Intocmit->setText(QStringLiteral("GEO"));
            f.ListButon->click();
        });
        const QString issued = form->Execute();
        // An empty result means that nothing was issued. It is passed on as an empty path, which
        // the callers check before they read the file.
        return issued.isEmpty() ? QString() : certificates::IssuedDocument(folder, issued);
    }

    testsupport::StartupRoles host;
    QString folder;
    NoShell noShell;
    std::unique_ptr<TErori::ScriptScope> script;
    std::unique_ptr<TAdeverintaF> form;
    certificates::HouseholdView view;
};

} // namespace

TEST_F(Generated, EachRegisterTypeIssuesWithEveryMarkerFilled)
{
    for (int type = 1; type <= 4; ++type) {
        use(type);
        const QString issued = issue(QStringLiteral("ADEVERINTA COMPLETA"));
        ASSERT_FALSE(issued.isEmpty()) << type;
        const QByteArray bytes = testsupport::readFile(issued);
        // For types 1 and 2 the holder is the name chosen in the form, still readable after the
        // form has closed; for types 3 and 4 it is the NUMEAF field of the list.
        const QString holder = type <= 2 ? form->Titular->currentText() : view.Field(QStringLiteral("NUMEAF"));
        EXPECT_FALSE(holder.isEmpty()) << type;
        // The name is compared in the form RTFText gives it, since RTF escapes letters outside
        // ASCII and the plain name might not be found in the bytes.
        EXPECT_TRUE(bytes.contains(TRTFReplace::RTFText(holder))) << type;
        // Latin-1 turns each byte into one character, so the decoding cannot fail and the pattern
        // sees the file as it is written.
        const QString text = QString::fromLatin1(bytes);
        // A marker is letters and digits in square brackets: a leftover [Cap3CR17ari] would match,
        // while brackets around text with a space would not.
        const auto left = QRegularExpression(QStringLiteral("\\[[A-Za-z0-9]+\\]")).match(text);
        EXPECT_FALSE(left.hasMatch()) << "type " << type << ": " << left.captured().toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("(cod"))) << type;
    }
    EXPECT_TRUE(TErori::Instance().Shown().size() <= 2);   // at most the paying-agency types' notes
}

TEST_F(Generated, EachModelPrintsWholeReadableAndUnderItsHeaders)
{
    REQUIRE_READER(soffice, "soffice");
    REQUIRE_READER(pdftotext, "pdftotext");
    const struct {
        int type;
        const char* model;
        QStringList headers;   // "header|row text" of the model's tables
    } cases[] = {
        {1, "ADEVERINTA COMPLETA", {}},
        {3, "ADEVERINTA COMPLETA", {}},
        {1, "A.P.I.A. - 2019", {QString::fromUtf8("Blocul fizic|BF7788|3"), QStringLiteral("Denumire|in arenda")}},
        {3, "A.P.I.A.-P.J.-2019", {QString::fromUtf8("Blocul fizic|BF7788|3"), QStringLiteral("Denumire|in arenda")}},
    };
    for (const auto& c : cases) {
        use(c.type);
        // Parcels enough that the parcel table runs from page one over two more pages, and
        // that chapter III ends near a page foot, where a closing kept apart would split.
        const bool agency = QLatin1String(c.model).startsWith(QLatin1String("A.P.I.A."));
        if (agency) {
            // Rows 900 to 1015 go to the household in use, for the same year as YearSource, with
            // areas from 1234 to 1349. All carry block BF7788, which the page checks search for.
            // They have to be in the table before issue reads it.
            for (int r = 0; r < 116; ++r)
                sql::Database::instance().exec(
                    QStringLiteral("INSERT INTO ") + sql::quotedTable(host.DataDir + "/Cap2b.dbf") +
                        QStringLiteral(" (IDID, ANUL, RAND, TARLA, CATEG, SUPIN, SUPEX, BLOCF) VALUES (?, 2019, ?, ?, 1, ?, 0, ?)"),
                    {view.Id, 900 + r, QStringLiteral("Tarla %1").arg(r), 1234 + r, QStringLiteral("BF7788")});
        }
        const QString document = issue(QLatin1String(c.model));
        ASSERT_FALSE(document.isEmpty()) << c.model;
        // Only a model with header rows is made again as .docx, whose header rows repeat.
        EXPECT_EQ(QFileInfo(document).suffix(), agency ? QStringLiteral("docx") : QStringLiteral("rtf")) << c.model;
        // The values a certificate names the holder by: its name, codes, seat or address.
        QStringList values{view.Field(QStringLiteral("NUMEAF")).simplified(), view.Position, view.Volume};
        if (c.type > 2)
            values << view.Field(QStringLiteral("CUIR")).simplified() << view.Field(QStringLiteral("SEDIUF")).simplified();
        else
            values << view.Field(QStringLiteral("ADRESAAF")).simplified();
        const QString out = dir->file(QStringLiteral("pdf%1").arg(QFileInfo(document).completeBaseName()));
        QByteArray report;
        EXPECT_EQ(testsupport::checkDocument(soffice, document, values, c.headers, out, &report), 0)
            << c.model << " type " << c.type << ":\n" << report.constData();
        // checkDocument is expected to have left the PDF in out, under the base name of the
        // document; the text and page checks below read that same file.
        const QString pdf = out + QLatin1Char('/') + QFileInfo(document).completeBaseName() + QStringLiteral(".pdf");
        QByteArray text;
        // With -layout the columns of a table row stay on one line, and "-" sends the text to
        // standard output, where it is collected.
        ASSERT_EQ(testsupport::run(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, &text), 0);
        // One decimal separator in the whole document, the Romanian comma (a date keeps its dots).
        static const QRegularExpression decimal(QStringLiteral("(?<![\\d.,])\\d+([.,])\\d+(?![\\d]|[.,]\\d)"));
        QStringList dotted;
        int commas = 0;
        for (auto m = decimal.globalMatch(QString::fromUtf8(text)); m.hasNext();) {
            const QRegularExpressionMatch d = m.next();
            if (d.captured(1) == QLatin1String(","))
                ++commas;
            else
                dotted << d.captured();
        }
        EXPECT_TRUE(dotted.isEmpty()) << c.model << " type " << c.type << ": " << dotted.join(QLatin1Char(' ')).toStdString();
        if (!agency)
            continue;
        // Finding no dotted number would also be true of a text without decimals, so more comma
        // numbers are asked for than there are added parcels.
        EXPECT_GT(commas, 116) << c.model;
        // The parcel table starts on page 1 under its heading, which no page holds alone: the
        // 116 rows are no chain kept with the next, which no page could hold.
        const QString kept = testsupport::outputDir() + QStringLiteral("/certificate_parcels_type%1.pdf").arg(c.type);
        // QFile::copy does not overwrite, so the PDF of an earlier run is removed first.
        QFile::remove(kept);
        QFile::copy(pdf, kept);
        // pdftotext puts a form feed after each page, so pages[0] is page 1. The empty piece after
        // the last feed matches none of the searches below.
        const QStringList pages = QString::fromUtf8(text).split(QLatin1Char('\f'));
        ASSERT_GE(pages.size(), 3) << c.model;
        EXPECT_TRUE(pages[0].contains(QStringLiteral("Capitolul II b)")) && pages[0].contains(QStringLiteral("BF7788")))
            << c.model << ": page 1\n" << pages[0].toStdString();
        // The closing sentence and both signatures stand on one page with the table's last row.
        const auto closing = std::find_if(pages.begin(), pages.end(), [](const QString& p) {
            return p.contains(QString::fromUtf8("Prezenta adeverinţă s-a eliberat"));
        });
        // This has to stop the test when the sentence is not found, because closing is
        // dereferenced next.
        ASSERT_NE(closing, pages.end()) << c.model;
        for (const QString& with : {QStringLiteral("Suprafata agricola utilizata"), QStringLiteral("PRIMARUL"),
                                    QStringLiteral("SECRETARUL")})
            EXPECT_TRUE(closing->contains(with)) << c.model << ": " << with.toStdString() << " not beside the closing\n"
                                                 << closing->toStdString();
        // The heading may stand on several pages, but each page that has it must also show at
        // least one parcel.
        for (int p = 0; p < pages.size(); ++p) {
            if (pages[p].contains(QStringLiteral("Capitolul II b)"))) {
                EXPECT_TRUE(pages[p].contains(QStringLiteral("BF7788"))) << c.model << ": page " << p + 1 << " holds the heading alone";
            }
        }
    }
}

TEST_F(Generated, EveryCertificateTypeHasItsModel)
{
    // The form refuses a type whose model is missing ("Modelul ... nu exista!").
    const auto types = sql::Database::instance().select(QStringLiteral("SELECT IDADEV, TIPADEV FROM ") +
                                                        sql::quotedTable(dataDir() + QStringLiteral("/Adeverinte.dbf")));
    // Without a least number of rows, an empty table would let the loop below pass without
    // checking anything.
    ASSERT_GE(types.size(), 3u);
    for (const auto& t : types) {
        // The file is found from the IDADEV number alone, the way SetUp names the model it adds,
        // so that added type is checked here too.
        const QString file = certificates::TypeModelFile(dataDir(), QString::number(t[0].toLongLong()));
        EXPECT_TRUE(QFileInfo::exists(file)) << t[1].toString().toStdString();
        const QByteArray model = testsupport::readFile(file);
        // Models are read unfilled, so their markers are still in them: the agency models are
        // known by a chapter III marker, the others by RAFOV.
        if (t[1].toString().startsWith(QStringLiteral("A.P.I.A.")))
            EXPECT_TRUE(model.contains("[Cap3CR17ari]")) << t[1].toString().toStdString();
        else
            EXPECT_TRUE(model.contains("RAFOV")) << t[1].toString().toStdString();
    }
}
