// The household's list of issued certificates, offscreen with scripted answers.
#include "issue_fixture.h"

#include "common/date_typing.h"

#include <QDir>
#include <QFileInfo>
#include <QTableView>

using namespace issuetest;

namespace {

// Drives the certificate list the way a user would and checks the rows, button states, messages,
// log lines and files that result. A test stores records with issued(), queues the answers to
// message boxes, then calls open(), which runs its lambda while the list is on screen. Values the
// lambda copies out are compared after open() has returned. The fixture's folder and clock are
// shared between test and list, so a test sets them before the click that depends on them.
class List : public ListRegister {
protected:
    // Runs the list of household 1; act works on it once shown.
    void open(const std::function<void()>& act)
    {
        // Registered before Execute, because Execute holds the test until the list closes and act
        // would otherwise get no turn.
        testsupport::whenShown(list.get(), std::function<void()>([this, act] {
                                   act();
                                   // act may have closed the list itself; if it did not, reject()
                                   // ends it so that Execute can return.
                                   if (list->isVisible())
                                       list->reject();
                               }));
        list->Execute(QStringLiteral("POPESCU ION"), QStringLiteral("1"));
    }
    void issued(qint64 id, const QDate& date, int number, const QByteArray& document = {})
    {
        insert("AdevElib", {{"IDADEVEL", id}, {"IDADEV", typeId.toLongLong()}, {"IDID", 1}, {"DATAA", date},
                            {"NRA", number}, {"BENEF", "POPESCU ION"}, {"TIPADEV", "ADEV TEST"}, {"SERVESTE", "NOTAR"}});
        // The document is found by record id, so id 7 becomes 7.rtf in folder. Left empty, the
        // record stands without a file, which the missing-document test relies on.
        if (!document.isEmpty())
            testsupport::writeFile(folder + "/" + QString::number(id) + ".rtf", document);
    }
    std::vector<bool> enabled() const
    {
        // Tests compare this vector by position, so a button added or moved here changes the
        // expected values in each of them.
        return {list->AddBut->isEnabled(), list->ShowBut->isEnabled(), list->CopyBut->isEnabled(),
                list->DelBut->isEnabled(), list->AjSocBut->isEnabled(), list->CloseBut->isEnabled()};
    }
};

} // namespace

TEST_F(List, EmptyListEnablesOnlyAddTheIncomeFormAndClose)
{
    std::vector<bool> state;
    open([&] { state = enabled(); });
    EXPECT_EQ(state, (std::vector<bool>{true, false, false, false, true, true}));
    EXPECT_EQ(list->windowTitle(), QStringLiteral("POPESCU ION"));
}

TEST_F(List, OrderedByDateThenNumberOnItsLastRow)
{
    // Stored out of order on purpose: sorting by id would give 5, 6, 7 and by number alone 7, 5,
    // 6. Date first puts 6 ahead, then number 3 (id 7) precedes number 9 (id 5).
    issued(5, QDate(2019, 2, 1), 9);
    issued(6, QDate(2018, 5, 1), 30);
    issued(7, QDate(2019, 2, 1), 3);
    std::vector<qint64> order;
    int current = -1;
    open([&] {
        for (const auto& r : list->Rows())
            order.push_back(r.IdAdevEl);
        current = list->Current();
    });
    EXPECT_EQ(order, (std::vector<qint64>{6, 7, 5}));
    EXPECT_EQ(current, 2);
}

TEST_F(List, AddRecordsTheIssuedCertificateAndOpensIt)
{
    std::vector<TAdevTab::Row> rows;
    open([&] {
        // The type as the list shows it, in another letter case than stored.
        testsupport::whenShown<TAdeverintaF>(form.get(), [](TAdeverintaF& f) {
            const int i = f.TipAdev->findText(QStringLiteral("ADEV TEST"));
            f.TipAdev->setItemText(i, QStringLiteral("Adev Test"));
            f.TipAdev->setCurrentIndex(i);
            // 11 characters plus 69 make 80, more than the 68 the stored row is expected to keep.
            // The apostrophe has to reach the record unchanged as well.
            f.Titular->setEditText(QStringLiteral("O'NEIL ANA ") + QString(69, 'X'));
            f.Intocmit->setText(QStringLiteral("GEO"));
            f.ListButon->click();
        });
        // The callback for the form is already waiting, so this click returns with the certificate
        // issued and Rows() can be read at once.
        list->AddBut->click();
        rows = list->Rows();
    });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].IdAdevEl, 100);
    EXPECT_EQ(QString::number(rows[0].IdAdev), typeId);
    EXPECT_EQ(rows[0].Nra, 40);
    EXPECT_EQ(rows[0].Data, QDate(2019, 3, 15));
    EXPECT_EQ(rows[0].Benef, (QStringLiteral("O'NEIL ANA ") + QString(69, 'X')).left(68));
    EXPECT_EQ(rows[0].Serveste, QStringLiteral("NOTAR"));
    EXPECT_EQ(recorder.opened, QStringList{folder + "/100.rtf"});
}

TEST_F(List, DatesTypedAfterAClickAreTheOnesIssued)
{
    std::vector<TAdevTab::Row> rows;
    bool typed[2] = {};
    QDate receipt;
    open([&] {
        testsupport::whenShown<TAdeverintaF>(form.get(), [&](TAdeverintaF& f) {
            f.TipAdev->setCurrentIndex(f.TipAdev->findText(QStringLiteral("ADEV TEST")));
            f.Titular->setEditText(QStringLiteral("POPESCU ION"));
            f.Intocmit->setText(QStringLiteral("GEO"));
            typed[0] = testsupport::typeDateAfterClick(f.DataAdev, QStringLiteral("10.01.2019"));
            typed[1] = testsupport::typeDateAfterClick(f.DataChit, QStringLiteral("05.02.2019"));
            // Read while the form is still up, since the row checks below cover the certificate's
            // date but not this one.
            receipt = f.DataChit->date();
            f.ListButon->click();
        });
        list->AddBut->click();
        rows = list->Rows();
    });
    EXPECT_TRUE(typed[0] && typed[1]);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Data, QDate(2019, 1, 10));
    EXPECT_EQ(receipt, QDate(2019, 2, 5));
}

TEST_F(List, CopiesTakeTodayTheNextNumbersAndTheSameDocument)
{
    now = QDateTime(QDate(2019, 10, 15), QTime(9, 0));
    // The escaped letter and the CRLF line ends make any re-encoding or newline conversion show up
    // in the byte comparison with the copies.
    const QByteArray document = "{\\rtf1 certificat \\'ee\r\n}\r\n";
    issued(7, QDate(2018, 3, 3), 12, document);
    TErori::ScriptScope script;
    // One answer for each of the two clicks on CopyBut.
    TErori::Instance().Answer(TErori::mrYes);
    TErori::Instance().Answer(TErori::mrYes);
    std::vector<TAdevTab::Row> rows;
    open([&] {
        list->CopyBut->click();
        list->CopyBut->click();
        rows = list->Rows();
    });
    ASSERT_EQ(rows.size(), 3u);
    // The original is dated 2018, so both copies sort after it. They take ids 100 and 101 and
    // numbers 40 and 41. Whichever row the second click copies, beneficiary, type and document are
    // expected to be the same.
    for (int k : {1, 2}) {
        EXPECT_EQ(rows[size_t(k)].Data, QDate(2019, 10, 15));
        EXPECT_EQ(rows[size_t(k)].IdAdevEl, 99 + k);
        EXPECT_EQ(rows[size_t(k)].Nra, 39 + k);
        EXPECT_EQ(rows[size_t(k)].Benef, rows[0].Benef);
        EXPECT_EQ(rows[size_t(k)].TipAdev, rows[0].TipAdev);
        EXPECT_EQ(testsupport::readFile(folder + "/" + QString::number(99 + k) + ".rtf"), document);
    }
    EXPECT_EQ(TErori::Instance().Shown()[0].text, QStringLiteral("\rDoriti sa copiati Adeerinta selectata cu data de azi?"));
    EXPECT_TRUE(logLines().contains(QStringLiteral("Copiere Adeverinta POPESCU ION nr.41")));
    EXPECT_EQ(recorder.opened.size(), 2);
}

TEST_F(List, DeletingTheOnlyCertificateRemovesItsFileAndDisablesItsButtons)
{
    issued(7, QDate(2019, 1, 3), 12, "{\\rtf1 x\r\n}\r\n");
    TErori::ScriptScope script;
    TErori::Instance().Answer(TErori::mrYes);
    std::vector<bool> state;
    open([&] {
        list->DelBut->click();
        state = enabled();
    });
    // Same states as for a list that was empty from the start, taken before open() closes it.
    EXPECT_EQ(state, (std::vector<bool>{true, false, false, false, true, true}));
    EXPECT_FALSE(QFileInfo::exists(folder + "/7.rtf"));
    EXPECT_TRUE(logLines().contains(QStringLiteral("Stergere Adeverinta POPESCU ION - 12")));
}

TEST_F(List, AnUnusableFolderStopsShowAndAddAndAMissingDocumentIsNamed)
{
    issued(7, QDate(2019, 1, 3), 12);
    TErori::ScriptScope script;
    // Three messages are expected: one for the missing document, then one each from Show and Add
    // with the folder unusable.
    for (int i = 0; i < 3; ++i)
        TErori::Instance().Answer(TErori::mrOk);
    open([&] {
        list->ShowBut->click();
        const QString kept = folder;
        folder = QStringLiteral("-");
        list->ShowBut->click();
        list->AddBut->click();
        // Put back before the checks, because the expected text of the first message is built from
        // folder.
        folder = kept;
    });
    const auto& shown = TErori::Instance().Shown();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].text, "\rAdeverinta " + QDir::toNativeSeparators(folder + "/7.rtf") + " nu a fost salvata!");
    for (int i : {1, 2}) {
        EXPECT_EQ(shown[i].title, QStringLiteral("Listare Adeverinta"));
        EXPECT_EQ(shown[i].text, QStringLiteral("\rStabiliti mai intai de la Setari > Cale Adeverinte!"));
    }
    EXPECT_TRUE(recorder.opened.isEmpty());
}
