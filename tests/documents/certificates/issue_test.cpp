// Issuing a certificate on the certificate form, offscreen with scripted answers.
#include "issue_fixture.h"
#include "platform/ui/windowsui.h"

#include "documents/certificates/certificateissue.h"
#include "platform/ui/progresswindow.h"
#include "core/townhall.h"

#include "common/date_typing.h"
#include "common/queued_input.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

using namespace issuetest;

namespace {

// A model of one "KEY=[MARKER]" line per marker of interest.
QByteArray markerModel(const QStringList& markers)
{
    // Puts each marker alone on a line ending in \par, the shape that lines() in the fixture below
    // takes apart again. A marker that was not replaced shows up as its own name in brackets.
    QByteArray m = "{\\rtf1\\ansi\\ansicpg1250\\deff0\r\n{\\fonttbl{\\f0 Times;}}\r\n\\pard\\plain\r\n";
    for (const QString& k : markers)
        m += k.toLatin1() + "=[" + k.toLatin1() + "]\\par\r\n";
    return m + "}\r\n";
}

const QStringList kMarkers = {"CHITNR", "NR", "DATAADEV", "ROL", "LOCART", "ADRESA", "SEDIU", "CUI", "NUMECAP",
                              "TITULAR", "CNP", "NRPERS", "TITULAR2", "CAP1", "CAP1L", "CAP7", "CAP2A", "VENIT"};

// Adds the type "MARKERI" to the register, so a test can compare what issuing put in place of each
// marker. Tests issue with press("MARKERI") and read the result through lines().
class Issue : public Register {
protected:
    void SetUp() override
    {
        Register::SetUp();
        addType(QStringLiteral("MARKERI"), markerModel(kMarkers));
    }
    // "KEY" -> the values of its lines in the issued document, in order.
    QMap<QString, QStringList> lines(const QString& id)
    {
        // The line "NR=40\par" loses its last four characters and is cut at the first equals sign,
        // giving key "NR" and value "40". A model line that issuing repeats, as for CAP1L, gives
        // several values under one key.
        QMap<QString, QStringList> out;
        for (QString l : document(id).split(QStringLiteral("\r\n"))) {
            const int eq = l.indexOf('=');
            // Skips the RTF header and other lines that do not come from a marker.
            if (eq < 0 || !l.endsWith(QStringLiteral("\\par")))
                continue;
            l.chop(4);
            out[l.left(eq)] << l.mid(eq + 1);
        }
        return out;
    }
    // Gives the first value of the key, or an empty string when the key or the document's lines
    // are absent.
    QString value(const QString& id, const QString& key) { return lines(id).value(key).value(0); }
};

} // namespace

// Everything is emptied first and then put right one field at a time, so each click must stop at
// the next check in the order: type, holder, second holder, purpose, author.
TEST_F(Issue, ChecksComeInOrderAsBalloonsAndKeepTheFormOpen)
{
    QStringList shown;
    const QString id = issue([&](TAdeverintaF& f) {
        // Hides the balloon after reading it, so a click that shows none is recorded as empty and
        // not as the previous text.
        auto click = [&] {
            f.ListButon->click();
            shown << balloon();
            ui::Hint1()->hide();
        };
        f.TipAdev->setCurrentIndex(-1);
        f.Titular->setEditText(QString());
        f.Serveste->clear();
        f.Intocmit->clear();
        click();
        f.TipAdev->setCurrentIndex(f.TipAdev->findText("MARKERI"));
        f.Serveste->clear();   // the type's purpose was filled in
        click();
        // Surplus blanks are squeezed out before the two holders are compared, so this counts as
        // the same person as the one typed below.
        f.Titular->setEditText(QStringLiteral("  POPESCU   V. ION "));
        f.Titular2->setEditText(QStringLiteral("POPESCU V. ION"));
        click();
        EXPECT_EQ(f.Titular->currentText(), QStringLiteral("POPESCU V. ION"));
        f.Titular2->setEditText(QString());
        // A capacity without a second holder raises no balloon: the field is cleared and the check
        // moves on to the missing purpose.
        f.Calitate->setEditText(QStringLiteral("FIU"));
        click();
        EXPECT_EQ(f.Calitate->currentText(), QString());
        f.Serveste->setText(QStringLiteral("NOTAR"));
        click();
        EXPECT_TRUE(f.isVisible());
    });
    EXPECT_EQ(shown, (QStringList{"Alegeti mai intai un Tip de Adeverinta!", "Lipseste Titularul Adeverintei!",
                                  "Individul asta apare si la Titular!", "Adeverinta asta nu serveste la nimic!",
                                  "Cum va cheama?"}));
    // A refused issue returns no id and leaves the list counter at 100.
    EXPECT_TRUE(id.isEmpty());
    EXPECT_EQ(host.CurrentId(QStringLiteral("IDADEVEL")), 100);
}

// Covers the usual case on household 1, with the proposed holder kept and a second one picked from
// the list.
TEST_F(Issue, HolderFromTheListMembersNumbersAndMarkers)
{
    const QString id = issue(press("MARKERI", [](TAdeverintaF& f) {
        // Index 1 is the second entry, POPESCU MARIA; her code comes from the register and the
        // capacity is typed.
        f.Titular2->setCurrentIndex(1);
        f.Calitate->setEditText(QStringLiteral("SOTIE"));
    }));
    ASSERT_EQ(id, QStringLiteral("100"));
    const auto v = lines(id);
    // An empty receipt number prints a line to be filled in by hand.
    EXPECT_EQ(v["CHITNR"], QStringList{"____________"});
    EXPECT_EQ(v["NR"], QStringList{"40"});
    EXPECT_EQ(v["DATAADEV"], QStringList{"15.03.2019"});
    EXPECT_EQ(v["ROL"], QStringList{"R15"});
    EXPECT_EQ(v["LOCART"], QStringList{"comunei"});
    EXPECT_EQ(v["NUMECAP"], QStringList{"POPESCU V. ION"});
    EXPECT_EQ(v["TITULAR"], QStringList{"POPESCU V. ION CNP 1800101400011"});
    EXPECT_EQ(v["CNP"], QStringList{"1800101400011"});
    EXPECT_EQ(v["NRPERS"], QStringList{"2 (doi)"});
    // The value brings its own leading blank and "si", because models place this marker directly
    // after the first holder's.
    EXPECT_EQ(v["TITULAR2"], QStringList{" si POPESCU MARIA CNP 2820202400022 in calitate de SOTIE"});
    // CAP1 joins the members in one sentence, while CAP1L repeats its model line for each member,
    // hence two values. The sex printed agrees with the first digit of the CNP, 1 for ION and 2
    // for MARIA.
    EXPECT_EQ(v["CAP1"], QStringList{"POPESCU V. ION CNP 1800101400011 in calitate de CAP DE GOSPODARIE, "
                                     "POPESCU MARIA CNP 2820202400022 in calitate de SOTIE;"});
    EXPECT_EQ(v["CAP1L"], (QStringList{"POPESCU V. ION CNP 1800101400011, sex masculin, in calitate de CAP DE GOSPODARIE",
                                       "POPESCU MARIA CNP 2820202400022, sex feminin, in calitate de SOTIE"}));
    // The code reference of the caption is cut from the value.
    EXPECT_EQ(v["CAP7"], QStringList{"Bovine total : 3 capete;"});
    EXPECT_EQ(v["ADRESA"], QStringList{"comuna BERCENI, satul BERCENI, str.MORII nr.12"});
    // Only the ending is checked, so the amount itself is not pinned down here.
    EXPECT_TRUE(v["VENIT"].value(0).endsWith(" lei;"));
    EXPECT_TRUE(logLines().contains(QStringLiteral("Eliberare Adeverinta POPESCU V. ION.")));
    // The progress window must be gone once the document is written.
    EXPECT_FALSE(TContor::Instance().isVisible());
}

// The form typed end to end as a clerk does, every key queued first, Tab between the fields and
// the dates typed whole: the mentions keep their own text (Tab and Shift+Tab leave them), and
// the purpose and the author land in their own markers.
TEST_F(Issue, TypedEndToEndWithTabEveryValueLandsInItsMarker)
{
    // A model with just the fields typed here, so a value landing in the wrong field shows at
    // once.
    addType(QStringLiteral("TASTE"), markerModel({"DATAADEV", "CHITNR", "CHITDATA", "ALTEMENTIUNI", "SERVESTE", "INTOCMIT"}));
    const QString id = issue([](TAdeverintaF& f) {
        f.TipAdev->setCurrentIndex(f.TipAdev->findText("TASTE"));
        f.activateWindow();
        // Queued keys need an active window. A failed ASSERT leaves only this lambda, not the
        // test; the form is then not submitted and the check on id below fails.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        // Differs from the clock's 15.03.2019, so the result proves the typed date was used and
        // not the proposed one.
        ASSERT_TRUE(testsupport::typeDateAfterClick(f.DataAdev, "14.03.2019"));
        // After "BANCA" the focus goes two fields back and three forward, ending one past the
        // purpose, on the author. On the way it crosses the mentions again, which must not gain a
        // tab character or lose text.
        EXPECT_TRUE(testsupport::typeQueued("\t7\t13.03.2019\t\t\t\tteren arabil\tBANCA\b\b\t\t\tGEO\t"));
        EXPECT_TRUE(f.AlteMentiuni->toPlainText() == "teren arabil");
        f.ListButon->click();
    });
    ASSERT_FALSE(id.isEmpty());
    const auto v = lines(id);
    EXPECT_EQ(v["DATAADEV"], QStringList{"14.03.2019"});
    EXPECT_EQ(v["CHITNR"], QStringList{"7"});
    EXPECT_EQ(v["CHITDATA"], QStringList{"13.03.2019"});
    EXPECT_EQ(v["ALTEMENTIUNI"], QStringList{"teren arabil"});
    EXPECT_EQ(v["SERVESTE"], QStringList{"BANCA"});
    EXPECT_EQ(v["INTOCMIT"], QStringList{"GEO"});
}

// A name that is not in the register has no code to print, so [CNP] stays in the document as it
// was. With no second holder, TITULAR2 becomes a single blank.
TEST_F(Issue, HolderTypedByHandLeavesTheCodeMarkerAndReceiptNumberPrints)
{
    const QString id = issue(press("MARKERI", [](TAdeverintaF& f) {
        f.Titular->setEditText(QStringLiteral("VECIN ALTUL"));
        f.NrChit->setText(QStringLiteral("77"));
    }));
    const auto v = lines(id);
    EXPECT_EQ(v["TITULAR"], QStringList{"VECIN ALTUL"});
    EXPECT_EQ(v["CNP"], QStringList{"[CNP]"});
    EXPECT_EQ(v["CHITNR"], QStringList{"77"});
    EXPECT_EQ(v["TITULAR2"], QStringList{" "});
}

TEST_F(Issue, LegalEntitiesIssueWithoutHolder)
{
    for (int type : {3, 4}) {
        // Household 3 has type 3 and household 4 type 4, so one number chooses both the data and
        // the expected texts.
        use(type);
        // Clearing the holder would stop a natural person's certificate; for these types the
        // entity itself takes the holder's place.
        const QString id = issue(press("MARKERI", [](TAdeverintaF& f) { f.Titular->setEditText(QString()); }));
        ASSERT_FALSE(id.isEmpty()) << type;
        const auto v = lines(id);
        // The name with its codes, the seat rather than the representative's domicile.
        EXPECT_EQ(v["TITULAR"], QStringList{type == 3 ? "AGRO SRL CUI RO123" : "FERMA 2"});
        EXPECT_EQ(v["SEDIU"], QStringList{type == 3 ? "loc.BERCENI" : "loc.CATUNU"});
        // For a legal entity the address marker gives the seat too. Household 3 shows the
        // difference, since its ADRESAAF is "loc.PLOIESTI".
        EXPECT_EQ(v["ADRESA"], v["SEDIU"]);
        // The CNP marker carries a description of the entity here. Only its beginning is compared.
        EXPECT_TRUE(v["CNP"].value(0).startsWith(type == 3 ? "AGRO SRL cu sediul localitatea BERCENI"
                                                           : "FERMA SA subunitatea FERMA 2 situata in localitatea CATUNU"))
            << v["CNP"].value(0).toStdString();
        EXPECT_EQ(v["CAP1"], QStringList{" gospodarie fara membri;"});
    }
}

TEST_F(Issue, AHeadWithoutNameIsAHouseholdWithoutMembers)
{
    // Written before use(4), which reads the members while building the view.
    member(4, 1, "", "", "", "", "CAP DE GOSPODARIE");
    use(4);
    // Set after use(), which would overwrite it. The household is now treated as a natural
    // person's, although its row is a legal entity's.
    view.Type = view.SelectedType = 1;
    const QString id = issue(press("MARKERI", [](TAdeverintaF& f) { f.Titular->setEditText(QStringLiteral("X")); }));
    const auto v = lines(id);
    EXPECT_EQ(v["CAP1"], QStringList{"gospodarie fara membri;"});
    // With no named member there is no line to repeat, so the marker stays. NRPERS still counts
    // the nameless row and prints one person.
    EXPECT_EQ(v["CAP1L"], QStringList{"[CAP1L]"});
    EXPECT_EQ(v["NRPERS"], QStringList{"1 (unu)"});
}

TEST_F(Issue, TheNumberUsedIsProposedPlusOneAndCancellingKeepsTheCounter)
{
    // Closing the form without issuing must use up neither the certificate number nor the list id.
    issue([](TAdeverintaF& f) { f.reject(); });
    EXPECT_EQ(host.CurrentId(QStringLiteral("NRADEV")), 40);
    EXPECT_EQ(host.CurrentId(QStringLiteral("IDADEVEL")), 100);
    // The next number follows the one really used: 57 typed over the proposed 40 moves the counter
    // to 58, not to 41.
    ASSERT_FALSE(issue(press("MARKERI", [](TAdeverintaF& f) { f.NrAdev->setText(QStringLiteral("57")); })).isEmpty());
    EXPECT_EQ(host.CurrentId(QStringLiteral("NRADEV")), 58);
    QString proposed;
    issue([&](TAdeverintaF& f) { proposed = f.NrAdev->text(); });
    EXPECT_EQ(proposed, QStringLiteral("58"));
    // The author that press() typed is remembered as a setting of the machine.
    EXPECT_EQ(host.ReadMachineSetting(QStringLiteral("RAIntocmit")), QStringLiteral("GEO"));
}

TEST_F(Issue, AMissingModelIsNamedWithItsFullPath)
{
    // The type stays in the table while its model file is removed, so the failure comes up only
    // when issuing.
    const QString model = certificates::TypeModelFile(host.DataDir, typeId);
    QFile::remove(model);
    TErori::ScriptScope script;
    TErori::Instance().Answer(TErori::mrOk);
    bool open = false;
    const QString id = issue([&](TAdeverintaF& f) {
        press("ADEV TEST")(f);
        // Visibility is read inside the callback, since the form is no longer running once issue()
        // returns.
        open = f.isVisible();
    });
    EXPECT_TRUE(id.isEmpty());
    EXPECT_TRUE(open);
    // Stops the test here if no message was shown, because the next check reads the first one.
    ASSERT_EQ(TErori::Instance().Shown().size(), 1);
    EXPECT_EQ(TErori::Instance().Shown()[0].text,
              "\rModelul " + model + " nu exista!\rStergeti Adeverinta si creati-o din nou!");
    EXPECT_EQ(host.CurrentId(QStringLiteral("IDADEVEL")), 100);
}

TEST_F(Issue, AFolderThatCannotBeWrittenIsNamedAndTheFormKeepsWhatWasTyped)
{
    // Written over by a file, the folder takes no documents (also for a privileged user).
    QDir(folder).removeRecursively();
    // The directory had to go first, as a file cannot take its path while it exists.
    testsupport::writeFile(folder, "not a folder");
    TErori::ScriptScope script;
    TErori::Instance().Answer(TErori::mrOk);
    bool open = false;
    QString mentions;
    const QString id = issue([&](TAdeverintaF& f) {
        // press() is called inside the callback so that the form can still be looked at after the
        // failed click.
        press("MARKERI", [](TAdeverintaF& g) { g.AlteMentiuni->setPlainText(QStringLiteral("de pastrat")); })(f);
        open = f.isVisible();
        mentions = f.AlteMentiuni->toPlainText();
    });
    EXPECT_TRUE(id.isEmpty());
    EXPECT_TRUE(open);
    EXPECT_EQ(mentions, QStringLiteral("de pastrat"));
    ASSERT_EQ(TErori::Instance().Shown().size(), 1);
    EXPECT_TRUE(TErori::Instance().Shown()[0].text.contains(QDir::toNativeSeparators(folder)));
    // The failure gets a log line of its own, and the certificate number stays at 40 for the next
    // attempt.
    EXPECT_TRUE(logLines().contains(QStringLiteral("Eroare la eliberare Adeverinta POPESCU V. ION.")));
    EXPECT_EQ(host.CurrentId(QStringLiteral("NRADEV")), 40);
}

TEST_F(Issue, AChapterThatCannotBeReadStopsTheIssueAndSaysWhy)
{
    QString cap9;
    // The name on disk may differ in case from "Cap9.dbf", so the directory is searched without
    // regard to case.
    for (const QString& f : QDir(host.DataDir).entryList(QDir::Files))
        if (f.compare(QStringLiteral("Cap9.dbf"), Qt::CaseInsensitive) == 0)
            cap9 = host.DataDir + '/' + f;
    testsupport::writeFile(cap9, "not a table");
    // Reset after the file is overwritten, so that the next read meets the damaged table.
    sql::Database::instance().reset();
    TErori::ScriptScope script;
    TErori::Instance().Answer(TErori::mrOk);
    // Household 1 has no chapter 9 row and the model has no marker for it, yet the unreadable
    // table must still stop the issue.
    const QString id = issue(press("MARKERI"));
    EXPECT_TRUE(id.isEmpty());
    ASSERT_EQ(TErori::Instance().Shown().size(), 1);
    EXPECT_EQ(TErori::Instance().Shown()[0].kind, TErori::mtError);
    EXPECT_FALSE(TContor::Instance().isVisible());
    // No document may be left under the id that would have been given.
    EXPECT_FALSE(QFileInfo::exists(folder + "/100.rtf"));
}

// These functions work on plain values, so the test needs neither the register nor the form.
TEST(CertificateTexts, AddressDomicileAndCodeReferences)
{
    TownHall commune;
    commune.Kind = 0;
    commune.Commune = QStringLiteral("BERCENI");
    TownHall town = commune;
    town.Kind = 1;
    town.Commune = QStringLiteral("MIZIL");
    certificates::HouseholdView h;
    h.SelectedType = 1;
    h.Fields.insert("ADRESAAF", "str.MORII nr.12");
    // A commune is named together with the village, even when both have the same name. A town is
    // named alone when the locality is the town itself; any other locality appears as a village
    // without the town.
    const struct {
        const TownHall* town;
        const char* locality;
        const char* address;
    } cases[] = {
        {&commune, "CATUNU", "comuna BERCENI, satul CATUNU, str.MORII nr.12"},
        {&commune, "BERCENI", "comuna BERCENI, satul BERCENI, str.MORII nr.12"},
        {&town, "MIZIL", "orasul MIZIL, str.MORII nr.12"},
        {&town, "FEFELEI", "satul FEFELEI, str.MORII nr.12"},
    };
    for (const auto& c : cases) {
        h.Locality = QString::fromLatin1(c.locality);
        EXPECT_EQ(certificates::AddressText(h, *c.town), QString::fromLatin1(c.address));
    }
    // For type 2 the address is taken as it stands, without commune or village in front.
    h.SelectedType = 2;
    EXPECT_EQ(certificates::AddressText(h, commune), "str.MORII nr.12");
    h.Fields.insert("ADRESAAF", "");
    // An empty address gives one blank, not an empty string.
    EXPECT_EQ(certificates::AddressText(h, commune), " ");

    // A domicile without county starts at its locality, never from the address.
    h.Fields.insert("LOC2", "PLOIESTI");
    // The parts keep their trailing blank, and the county goes in front once JUD2 is filled.
    h.Fields.insert("NR2", "3");
    EXPECT_EQ(certificates::FiscalDomicileText(h), "loc.PLOIESTI nr.3 ");
    h.Fields.insert("JUD2", "PRAHOVA");
    EXPECT_EQ(certificates::FiscalDomicileText(h), "jud.PRAHOVA loc.PLOIESTI nr.3 ");

    // A code reference is cut up to its closing bracket, or to the end when it is not closed. The
    // blanks around it stay, so "A (cod 1) B" keeps two. The ends are trimmed only when something
    // was cut, which is why the last text comes back unchanged.
    const std::pair<const char*, const char*> cuts[] = {
        {"Bovine total (cod 2+8+13+26): 3 capete; ", "Bovine total : 3 capete;"},
        {"A (cod 1) B (cod 2) ", "A  B"},
        {"TOTAL cod (1+2): 5 ", "TOTAL : 5"},
        {"fara (cod", "fara"},
        {"  fara referinte  ", "  fara referinte  "},
    };
    for (const auto& [in, out] : cuts)
        EXPECT_EQ(certificates::CutCodeReferences(in), QByteArray(out)) << in;
}
