// Certificates issued on a generated register, one household of each register type, with the
// generic model holding every chapter: every marker of the model gets its value.
#include "documents/certificates/certificatemodels.h"
#include "documents/certificates/certificatetypes.h"
#include "documents/certificates/chaptertexts.h"
#include "register/buildingdialog.h"
#include "register/householdlist.h"
#include "core/messagewindow.h"
#include "core/templates/rtfreplace.h"
#include "core/townhall.h"
#include "platform/shell/shell.h"
#include "common/shared_register.h"
#include "common/startup_roles.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

class NoShell : public shell::Shell {
public:
    bool open(const QString&, const QString&) override { return true; }
};

class Generated : public testsupport::SharedRegister<Generated> {
public:
    static constexpr int kHouseholds = 40;
    static constexpr quint64 kSeed = 11;
};

} // namespace

TEST_F(Generated, EachRegisterTypeIssuesWithEveryMarkerFilled)
{
    testsupport::StartupRoles host;
    host.ProgDir = dir->file(QStringLiteral("prog"));
    host.DataDir = dataDir();
    host.TempDir = host.ProgDir + QStringLiteral("/Temp/TmpRA");
    host.WinDir = host.ProgDir;
    host.Workstation = QStringLiteral("PC1");
    host.Clock = [] { return QDateTime(QDate(2019, 3, 15), QTime(10, 0)); };
    const QString folder = host.ProgDir + QStringLiteral("/Adeverinte");
    QDir().mkpath(folder);
    QDir().mkpath(host.TempDir);
    host.Identity = TownHall::Load(host);
    certificates::ChapterTexts::IsDwelling = &TAddCap11::IsDwelling;
    NoShell noShell;
    shell::setCurrent(&noShell);
    TErori::ScriptScope script;
    for (int i = 0; i < 4; ++i)
        TErori::Instance().Answer(TErori::mrOk);

    const QString id = host.NextIdText(QStringLiteral("IDADEV"));
    sql::Database::instance().exec(QStringLiteral("INSERT INTO ") + sql::quotedTable(host.DataDir + "/Adeverinte.dbf")
                                       + " (IDADEV, TIPADEV, SERVESTE, OBS) VALUES (?, ?, ?, ?)",
                                   {id.toLongLong(), QStringLiteral("ADEVERINTA COMPLETA"), QStringLiteral("NOTAR"),
                                    QStringLiteral("-")});
    QList<int> boxes;
    for (int b = 1; b <= 22; ++b)
        boxes << b;
    ASSERT_TRUE(certificates::MakeTypeModel(certificates::EnsureGenericModel(host.DataDir),
                                            certificates::TypeModelFile(host.DataDir, id), host.Identity, 2, boxes));

    TAdeverintaF form(host, host);
    certificates::HouseholdView view;
    form.YearSource = [] { return QStringLiteral("2019"); };
    form.CertificatesFolder = [&] { return folder; };
    form.CurrentHousehold = [&] { return view; };
    for (int type = 1; type <= 4; ++type) {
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
        view = {};
        view.Id = ox.AsInteger(QStringLiteral("IDID"));
        view.Type = view.SelectedType = type;
        view.ListOpen = true;
        for (int i = 0; i < ox.FieldCount(); ++i)
            view.Fields.insert(ox.Field(i).name.toUpper(), ox.Value(i));
        view.Locality = ox.AsString(QStringLiteral("LOCALIT"));
        view.Volume = ox.AsString(QStringLiteral("VOLUM"));
        view.Position = ox.AsString(QStringLiteral("POZ"));
        view.TypeText = QString::number(type);
        view.MemberLines = lista::MemberLines(host.DataDir, view.Id, QStringLiteral("2019"));
        testsupport::whenShown<TAdeverintaF>(&form, [](TAdeverintaF& f) {
            f.TipAdev->setCurrentIndex(f.TipAdev->findText(QStringLiteral("ADEVERINTA COMPLETA")));
            f.Intocmit->setText(QStringLiteral("GEO"));
            f.ListButon->click();
        });
        const QString issued = form.Execute();
        ASSERT_FALSE(issued.isEmpty()) << type;
        const QByteArray bytes = testsupport::readFile(folder + "/" + issued + ".rtf");
        const QString holder = type <= 2 ? form.Titular->currentText() : view.Field(QStringLiteral("NUMEAF"));
        EXPECT_FALSE(holder.isEmpty()) << type;
        EXPECT_TRUE(bytes.contains(TRTFReplace::RTFText(holder))) << type;
        const QString text = QString::fromLatin1(bytes);
        const auto left = QRegularExpression(QStringLiteral("\\[[A-Za-z0-9]+\\]")).match(text);
        EXPECT_FALSE(left.hasMatch()) << "type " << type << ": " << left.captured().toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("(cod"))) << type;
    }
    EXPECT_TRUE(TErori::Instance().Shown().size() <= 2);   // at most the paying-agency types' notes
    shell::setCurrent(nullptr);
}

TEST_F(Generated, EveryCertificateTypeHasItsModel)
{
    // The form refuses a type whose model is missing ("Modelul ... nu exista!").
    const auto types = sql::Database::instance().select(QStringLiteral("SELECT IDADEV, TIPADEV FROM ") +
                                                        sql::quotedTable(dataDir() + QStringLiteral("/Adeverinte.dbf")));
    ASSERT_GE(types.size(), 3u);
    for (const auto& t : types) {
        const QString file = certificates::TypeModelFile(dataDir(), QString::number(t[0].toLongLong()));
        EXPECT_TRUE(QFileInfo::exists(file)) << t[1].toString().toStdString();
        const QByteArray model = testsupport::readFile(file);
        if (t[1].toString().startsWith(QStringLiteral("A.P.I.A.")))
            EXPECT_TRUE(model.contains("[Cap3CR17ari]")) << t[1].toString().toStdString();
        else
            EXPECT_TRUE(model.contains("RAFOV")) << t[1].toString().toStdString();
    }
}
