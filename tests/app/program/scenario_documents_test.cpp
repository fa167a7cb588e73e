// A town hall's year on an empty register, through the program as shipped: the household's
// land and what the register makes of it. A parcel typed into its dialog with a photo chosen
// from disk, the photo shown, and the finance department's export of the log that lists them.
#include "scenario.h"

#include "register/householdwindow.h"

#include <QImage>

namespace {

// The first household's parcel with its photo: stored as typed, the photo's row pointing at
// the picture, which "Arata poza" opens; the finance export of the log lists both changes.
TEST_F(Scenario, AParcelWithItsPhotoAndTheLogsFinanceExport)
{
    // A real small picture, where the clerk keeps the parcels' photos.
    const QString photo = work.file("Poze/parcela 1.jpg");
    QDir().mkpath(work.file("Poze"));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(photo, "JPG"));
    const QString head = personalCode(1, QDate(1958, 7, 1), 44);
    qint64 first = -1;
    QString export_;
    const int code = runProgram([&] {
        startWithoutPassword();
        chooseTownHall(QStringLiteral("PRAHOVA"), QStringLiteral("RAFOV"), QStringLiteral("RAFOV"));
        command("Evidenta", [&] { press(form3().MBut1); },
                {window("Evidente", [&](QWidget* w) {
                    auto* ev = static_cast<TEvidente*>(w);
                    addVolume(w, "RAFOV", "135039", "1", "50");
                    first = ev->CurrentIdid();
                    press(w, "But3");
                    typeMember(w, "ModiOmB", "Dobre", "gheorghe", head);
                    press(w, "But5");
                    op.steps.push_back(window("ParcelaAdd", [](QWidget* d) {
                        typeInto(d, "NrCad", "10234");
                        typeInto(d, "NrTarla", "7");
                        typeInto(d, "Ari", "35");
                        typeInto(d, "VecN", "drum");
                        press(d, "MemoBut");
                    }));
                    press(w, "Addparc");
                    op.steps.push_back(chooseFile(photo));
                    press(w, "AddPoza");
                    // Shown at once, not only after moving to another parcel and back.
                    EXPECT_TRUE(w->findChild<QPushButton*>("ArataPoza")->isEnabled());
                    press(w, "ArataPoza");
                    EXPECT_EQ(desktop.opened, QStringList{photo});
                    press(w, "CloseBut");
                })});
        ASSERT_GT(first, 0);
        const QString year = form3().Anul->currentText();
        EXPECT_EQ(storedRows(data, "Cap2B", {"IDID", "ANUL", "RAND", "NRCAD", "NRTARLA", "SUPIN", "VECN", "TITULARI"}),
                  (QList<QStringList>{{QString::number(first), year, "1", "10234", "7", "3500", "DRUM", "DOBRE Gheorghe;"}}));
        EXPECT_EQ(storedRows(data, "Fisiere", {"IDID", "ANUL", "RAND", "FISIER"}),
                  (QList<QStringList>{{QString::number(first), year, "1", photo}}));

        utility({"Istoricul modificarii datelor"}, {pressIn("LogView", "Button1"), pressIn("LogView", "CloseBut")});
        expectOpened();
        export_ = desktop.opened.value(0);
        quit();
    });
    EXPECT_EQ(code, 0);
    // The export as its reader reads it: the parcel's two changes, newest first.
    QByteArray out, err;
    ASSERT_EQ(testsupport::run(testsupport::debianPython(),
                               {"-c",
                                "import sys, openpyxl\n"
                                "for r in openpyxl.load_workbook(sys.argv[1]).active.iter_rows(values_only=True):\n"
                                "    for v in r:\n"
                                "        if isinstance(v, str) and 'Cap.2 b)' in v: print(' '.join(v.split()))\n",
                                export_},
                               &out, &err),
              0)
        << err.constData();
    const QStringList lines = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << out.constData();
    EXPECT_EQ(lines[0], "Alegere Poza Parcela Cap.2 b) RAFOV TIP 1 Vol.1 Poz.1 Rand 1");
    EXPECT_EQ(lines[1], "Adaugare Parcela Cap.2 b) RAFOV TIP 1 Vol.1 Poz.1 Rand 1");
}

} // namespace
