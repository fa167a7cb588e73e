// The scenario of a town hall's year on an empty register: the clerk's ways of typing and
// choosing, and the first steps every stage of the scenario begins with.
#pragma once
#include "program_run.h"

#include "app/shell/settingswindow.h"
#include "core/ini.h"
#include "common/date_typing.h"
#include "common/queued_input.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileInfo>
#include <QDate>
#include <QDateEdit>
#include <QLineEdit>

namespace scenario {

// A personal code with its control digit: the sex digit, the birth date, county 40, a serial.
inline QString personalCode(int sexDigit, const QDate& born, int serial)
{
    const QString body = QString::number(sexDigit) + born.toString(QStringLiteral("yyMMdd")) + QStringLiteral("40") +
                         QStringLiteral("%1").arg(serial, 3, 10, QLatin1Char('0'));
    static const char weights[] = "279146358279";
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += body[i].digitValue() * (weights[i] - '0');
    const int control = sum % 11 == 10 ? 1 : sum % 11;
    return body + QString::number(control);
}

// Types into a field as the clerk does: a click into it, what it held selected, the keys.
inline void typeInto(QWidget* field, const QString& text)
{
    ASSERT_NE(field, nullptr);
    QWidget* target = field;
    if (auto* combo = qobject_cast<QComboBox*>(field)) {
        if (!combo->lineEdit()) {
            // A list: the item that begins with the keys, as the list's own search finds it.
            combo->setFocus();
            QTest::keyClicks(combo, text);
            return;
        }
        target = combo->lineEdit();
    }
    QTest::mouseClick(target, Qt::LeftButton);
    if (auto* edit = qobject_cast<QLineEdit*>(target))
        edit->selectAll();
    QTest::keyClicks(target, text);
}

inline void typeInto(QWidget* window, const char* name, const QString& text)
{
    auto* field = window->findChild<QWidget*>(QLatin1String(name));
    ASSERT_NE(field, nullptr) << name;
    typeInto(field, text);
}

// A list's item chosen by its text, as a click on the list and on the item would.
inline void choose(QWidget* window, const char* name, const QString& item)
{
    auto* list = window->findChild<QComboBox*>(QLatin1String(name));
    ASSERT_NE(list, nullptr) << name;
    const int k = list->findText(item);
    ASSERT_GE(k, 0) << item.toStdString() << " not in " << name;
    list->setCurrentIndex(k);
}

class Scenario : public ProgramRun {
protected:
    QString settingsFile() const { return data + QStringLiteral("/HOLVIK.set"); }
    QString setting(const char* section, const char* key) const
    {
        return IniFile(settingsFile()).ReadString(QLatin1String(section), QLatin1String(key));
    }

    // "Start" on a register without a password: the warning, then full rights.
    void startWithoutPassword()
    {
        command("Start", [&] { press(form3().MButAdm); }, {message("Nu aveti nicio parola", TErori::mrOk)});
        ASSERT_FALSE(form3().MBut1->isHidden());
    }

    // The town hall chosen in the settings window through its SIRUTA picker, then stored.
    void chooseTownHall(const QString& county, const QString& uat, const QString& locality)
    {
        command("Administrare", [&] { press(form3().MButAdm); },
                {window("Form4",
                        [this, county, uat, locality](QWidget* w) {
                            op.steps.push_back(window("SirutaF", [county, uat, locality](QWidget* p) {
                                choose(p, "Judet", county);
                                choose(p, "UAT", uat);
                                choose(p, "Loc", locality);
                                press(p, "MemoBut");
                            }));
                            press(w, "SirSearch");
                            typeInto(w, "CFE", "4540000");
                            typeInto(w, "PrimarE", "Ionescu Vasile");
                            press(w, "SaveBut");
                        })});
    }

    // The first start of every stage: no password yet, the town hall RAFOV (PRAHOVA) chosen.
    void firstStart()
    {
        startWithoutPassword();
        chooseTownHall(QStringLiteral("PRAHOVA"), QStringLiteral("RAFOV"), QStringLiteral("RAFOV"));
    }
    // "Evidenta": the household window opened, worked in by `work` and closed by it; `before`
    // answers what shows before the window (the verification's reminder).
    void inRegister(const std::function<void(QWidget*)>& work, std::vector<Step> before = {})
    {
        before.push_back(window("Evidente", work));
        command("Evidenta", [&] { press(form3().MBut1); }, std::move(before));
    }

    // The prologue of most stages: the first start, then in the household window the first
    // volume (RAFOV, 50 positions, of the register type given) with its first household shown;
    // `work` goes on from there and closes the window.
    void onFirstVolume(const QString& registerType, const std::function<void(QWidget*)>& work)
    {
        firstStart();
        inRegister([&](QWidget* w) {
            addVolume(w, "RAFOV", "135039", "1", "50", registerType);
            work(w);
        });
    }
    void onFirstVolume(const std::function<void(QWidget*)>& work) { onFirstVolume(QStringLiteral("1"), work); }

    // In the household window: a volume added through its dialog (its first household comes
    // with it), then positions through the position dialog, each with its tax roll "R<pos>".
    void addVolume(QWidget* ev, const QString& locality, const QString& siruta, const QString& volume,
                   const QString& capacity, const QString& registerType = QStringLiteral("1"))
    {
        op.steps.push_back(window("VolAdd", [=](QWidget* d) {
            typeInto(d, "LocalitC", locality);
            typeInto(d, "SirutaC", siruta);
            choose(d, "TipRAC", registerType);
            typeInto(d, "VolumE", volume);
            typeInto(d, "NrFileE", capacity);
            press(d, "MemoBut");
        }));
        op.steps.push_back(message("Volumul a fost adaugat", TErori::mrOk));
        press(ev, "AddVolB");
    }
    void addPosition(QWidget* ev, const QString& position)
    {
        op.steps.push_back(window("ModiROL", [=](QWidget* d) {
            typeInto(d, "PozitiaE", position);
            typeInto(d, "ROLE", QStringLiteral("R") + position);
            press(d, "MemoBut");
        }));
        press(ev, "AddPozB");
    }
    // On the parcels page of the household shown: a parcel typed into the parcel dialog, field
    // by field.
    void addParcel(QWidget* ev, const QList<std::pair<const char*, QString>>& fields)
    {
        op.steps.push_back(window("ParcelaAdd", [fields](QWidget* d) {
            for (const auto& [name, text] : fields)
                typeInto(d, name, text);
            press(d, "MemoBut");
        }));
        press(ev, "Addparc");
    }
    // On the lease contracts page of the household shown: a lease typed into the contract
    // dialog, the lessee found through the person search, part of the household's first parcel
    // chosen through the parcel picker with its block changed on the way; signed and begun on
    // `from` for `years` years when given, else today for the dialog's own term.
    // `again`: the parcel is leased already, on this block: the clerk goes on when told.
    void addLease(QWidget* ev, const QString& lessee, const QString& area, const QString& block, const QString& number,
                  const QString& rent, const QString& from = {}, const QString& years = {}, bool again = false)
    {
        press(ev, "But24");
        op.steps.push_back(window("AddContract", [=, this](QWidget* d) {
            if (!from.isEmpty()) {
                for (const char* date : {"DataCon", "Per0"})
                    EXPECT_TRUE(testsupport::typeDateAfterClick(d->findChild<QDateEdit*>(date), from)) << date;
                typeInto(d, "NrAni", years);
            }
            op.steps.push_back(findPerson(lessee));
            press(d, "ArendasB");
            op.steps.push_back(window("SelParc", [this, area, block, again](QWidget* p) {
                op.steps.push_back(again ? message("Continuam asa?", TErori::mrYes)
                                         : message("Doriti sa modificati Blocul fizic?", TErori::mrYes));
                clickRow(p, "Grid", 0);
                typeInto(p, "Supraf", area);
                typeInto(p, "BlocFE", block);
                press(p, "AlegeBut");
            }));
            press(d, "ParcelaB");
            typeInto(d, "NrCon", number);
            typeInto(d, "Redeventa", rent);
            press(d, "MemoBut");
        }));
        press(ev, "AddPC15A");
    }
    // On the identification page of the household shown: the identification dialog opened
    // (`dialog`: "ModiIdentif" for register types 1 and 2, "ModiIdentif2" for 3 and 4) and, once
    // its lists are in, filled by `fill`.
    void editIdentification(QWidget* ev, const QString& dialog, const std::function<void(QWidget*)>& fill)
    {
        press(ev, "But2");
        op.steps.push_back(window(dialog, [fill](QWidget* d) {
            auto* identif = static_cast<TIdentifDialogBase*>(d);
            waitFor([identif] { return !identif->Filling(); }, "the identification dialog's lists");
            fill(d);
        }));
        press(ev, "DateIdB");
    }
    // On the buildings page of the household shown: a house of 85 sq m built in 1980 (the
    // lists' first building type and use) typed into the building dialog.
    void addHouse(QWidget* ev) { addBuilding(ev, "85", 0, 0, "1980"); }
    // A building of the type and use at those places of the dialog's lists.
    void addBuilding(QWidget* ev, const QString& area, int type, int use, const QString& year)
    {
        press(ev, "But21");
        op.steps.push_back(window("AddCap11", [=](QWidget* d) {
            typeInto(d, "Supraf", area);
            choose(d, "Tip1", d->findChild<QComboBox*>("Tip1")->itemText(type));
            choose(d, "Tip2", d->findChild<QComboBox*>("Tip2")->itemText(use));
            typeInto(d, "AnulT", year);
            press(d, "MemoBut");
        }));
        press(ev, "AddConB");
    }
    static void typeDate(QWidget* d, const char* name, const QString& day)
    {
        EXPECT_TRUE(testsupport::typeDateAfterClick(d->findChild<QDateEdit*>(name), day)) << name;
    }
    // Chapter 12 of the household shown: a producer's certificate for tomatoes, its notice 17
    // of 03.04.2019, certificate A-22.
    void addProducerCertificate(QWidget* ev)
    {
        press(ev, "But6");
        op.steps.push_back(window("AddAtestat", [](QWidget* d) {
            typeInto(d, "AvizNr", "17");
            typeDate(d, "AvizData", "03.04.2019");
            typeInto(d, "Prod1", "rosii");
            typeInto(d, "AtestNr", "A-22");
            press(d, "MemoBut");
        }));
        press(ev, "AddAtestB");
    }
    // Chapter 13 of the household shown: the succession of its only deceased member, who died
    // on 12.01.2019, registered under 311 for `heir`.
    void addSuccession(QWidget* ev, const QString& deceasedName, const QString& heir)
    {
        press(ev, "But22");
        op.steps.push_back(window("AddCap13", [=](QWidget* d) {
            auto* deceased = d->findChild<QComboBox*>("NumeD");
            ASSERT_EQ(deceased->count(), 1);
            EXPECT_TRUE(deceased->itemText(0).startsWith(deceasedName)) << deceased->itemText(0).toStdString();
            choose(d, "NumeD", deceased->itemText(0));
            typeDate(d, "DataD", "12.01.2019");
            typeInto(d, "NumeS", heir);
            typeInto(d, "NrInreg", "311");
            press(d, "MemoBut");
        }));
        press(ev, "AddPC13");
    }
    // Chapter 14 of the household shown: offer 5, 1.25 ha for 30000 lei to Enache Dan.
    void addPreemption(QWidget* ev)
    {
        press(ev, "But26");
        op.steps.push_back(window("AddCap14", [](QWidget* d) {
            typeInto(d, "NrO", "5");
            typeInto(d, "Supraf", "1.25");
            typeInto(d, "NumeC", "Enache Dan");
            typeInto(d, "Pret", "30000");
            press(d, "MemoBut");
        }));
        press(ev, "AddC14");
    }
    // Chapter 16 of the household shown: the mentions typed into their editor.
    void writeMentions(QWidget* ev, const QString& mentions)
    {
        press(ev, "But23");
        op.steps.push_back(window("ObsEdit", [mentions](QWidget* d) {
            auto* memo = d->findChild<QWidget*>("ObsMemo");
            QTest::mouseClick(memo, Qt::LeftButton);
            QTest::keyClicks(memo, mentions);
            press(d, "MemoBut");
        }));
        press(ev, "Cap16But");
    }
    // A row of a grid clicked, as the clerk picks a household, a person or a parcel.
    static void clickRow(QWidget* window, const char* grid, int row)
    {
        auto* view = window->findChild<QAbstractItemView*>(QLatin1String(grid));
        ASSERT_NE(view, nullptr) << grid;
        ASSERT_LT(row, view->model()->rowCount()) << grid;
        const QModelIndex cell = view->model()->index(row, 0);
        view->scrollTo(cell);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    }
    // The household of list row `row` shown, as a click on the household list does.
    static void showHousehold(QWidget* ev, int row)
    {
        press(ev, "But1");
        clickRow(ev, "SMDBGrid3", row);
    }
    // On chapter page `page` (its button pressed when another page is shown): the cell of
    // register row `rowCode` and grid column `col` clicked, then `keys` typed as a fast clerk
    // types them, every key queued before any is handled; back when the chapter is saved.
    static void typeIntoChapter(TEvidente* ev, int page, int rowCode, int col, const QString& keys)
    {
        if (!ev->isActiveWindow()) {
            ev->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(ev));
        }
        if (ev->CurrentPage != page)
            press(ev->But[page]);
        ASSERT_EQ(ev->CurrentPage, page);
        auto* grid = ev->ChapterPages->Grid(page);
        ASSERT_NE(grid, nullptr) << page;
        const QModelIndex cell = grid->model()->index(rowCode - 1, col);
        grid->scrollTo(cell);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        ASSERT_EQ(grid->currentIndex(), cell) << grid->objectName().toStdString() << " " << rowCode << "/" << col;
        ASSERT_TRUE(testsupport::typeQueued(keys)) << keys.toStdString();
        waitFor([ev] { return !ev->SaveTime->isActive() && ev->isEnabled(); }, "the chapter's save");
    }
    // The person search: the name typed, the first person found chosen.
    static Step findPerson(const QString& name)
    {
        return window("OmFind", [name](QWidget* f) {
            typeInto(f, "NumeP", name);
            clickRow(f, "SMDBGrid3", 0);
            press(f, "MemoBut");
        });
    }

    // On the members page of the household shown: a spouse who died, without a personal code.
    void addDeceasedSpouse(QWidget* ev, const QString& surname, const QString& first)
    {
        op.steps.push_back(window("OmAdd", [=](QWidget* d) {
            typeInto(d, "Nume", surname);
            typeInto(d, "Prenume", first);
            choose(d, "Denum", "sot/sotie");
            choose(d, "Decedat", "DA");
            press(d, "MemoBut");
        }));
        press(ev, "AddOmB");
    }
    // On the members page of the household shown: a member typed into the member dialog
    // (opened by "AddOmB", or "ModiOmB" for the selected row).
    void typeMember(QWidget* ev, const char* button, const QString& surname, const QString& first,
                    const QString& code, const QString& relation = {})
    {
        op.steps.push_back(window("OmAdd", [=](QWidget* d) {
            typeInto(d, "Nume", surname);
            typeInto(d, "Prenume", first);
            if (!code.isEmpty())
                typeInto(d, "CNP", code);
            if (!relation.isEmpty())
                choose(d, "Denum", relation);
            press(d, "MemoBut");
        }));
        press(ev, button);
    }
};

// The rows of a workbook's first sheet as python3-openpyxl reads them, each row's cells
// (blanks collapsed) joined by "|", only the rows holding `having`.
inline QStringList workbookRows(const QString& file, const QString& having)
{
    QByteArray out, err;
    const int rc = testsupport::run(testsupport::debianPython(),
                                    {"-c",
                                     "import sys, openpyxl\n"
                                     "for r in openpyxl.load_workbook(sys.argv[1]).active.iter_rows(values_only=True):\n"
                                     "    t = [' '.join(str(v).split()) for v in r if v is not None]\n"
                                     "    if any(sys.argv[2] in v for v in t): print('|'.join(t))\n",
                                     file, having},
                                    &out, &err);
    EXPECT_EQ(rc, 0) << err.constData();
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A document's text as LibreOffice reads it.
inline QString documentText(const QString& document)
{
    const QString soffice = testsupport::findReader(QStringLiteral("soffice"));
    EXPECT_FALSE(soffice.isEmpty()) << "outside reader missing: soffice (tools/setup.sh installs it)";
    TempDir out;
    EXPECT_EQ(testsupport::libreOfficeConvert(soffice, document, QStringLiteral("txt:Text"), out.path()), 0);
    return QString::fromUtf8(readFile(out.file(QFileInfo(document).completeBaseName() + QStringLiteral(".txt"))));
}

} // namespace scenario

using namespace scenario;
