// A new type's model from the carried generic model, read back by LibreOffice as text.
#include "documents/certificates/certificatemodels.h"
#include "core/routines.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

TownHall hall()
{
    TownHall h;
    h.County = TownHall::Counties().indexOf(QStringLiteral("ILFOV"));
    h.Kind = 0;
    h.Commune = QStringLiteral("BERCENI");
    return h;
}

// The model made with fee and boxes, as LibreOffice reads it (UTF-8 text, lines trimmed,
// empty lines dropped).
QStringList modelText(double fee, const QList<int>& boxes, QByteArray* rtfBytes = nullptr)
{
    testsupport::TempDir dir;
    const QString adv = dir.file("Adv.rtf");
    EXPECT_TRUE(certificates::SaveCarriedModel("ADV", adv));
    const QString out = dir.file("ModAdev7.rtf");
    EXPECT_TRUE(certificates::MakeTypeModel(adv, out, hall(), fee, boxes));
    if (rtfBytes) {
        *rtfBytes = testsupport::readFile(out);
        return {};
    }
    const QString soffice = testsupport::findReader("soffice");
    EXPECT_FALSE(soffice.isEmpty()) << "outside reader missing: soffice";
    QByteArray err;
    EXPECT_EQ(testsupport::libreOfficeConvert(soffice, out, "txt:Text (encoded):UTF8", dir.path(), &err), 0)
        << err.constData();
    QStringList lines;
    for (const QString& l : QString::fromUtf8(testsupport::readFile(dir.file("ModAdev7.txt"))).split('\n')) {
        const QString t = l.trimmed().remove(QChar(0xFEFF));
        if (!t.isEmpty())
            lines << t;
    }
    return lines;
}

const QString kStatement = QStringLiteral(
    "Primăria [LocArt] BERCENI, judeţul ILFOV, adevereşte prin prezenta că [Titular][Titular2], "
    "cu domiciliul în [Adresa], figurează în evidenţa noastră, respectiv în Registru agricol pe anul [ANUL], "
    "în volumul [Vol], poziţia [Poz], tip [Tip], având:");

QStringList golden(const QString& fee, const QString& receipt, const QStringList& chapters)
{
    QStringList g;
    if (!fee.isEmpty())
        g << fee;
    if (!receipt.isEmpty())
        g << receipt;
    g << "R O M Â N I A" << "JUDEŢUL ILFOV" << "COMUNA BERCENI" << "Nr. [Nr] din [DataAdev]"
      << "A D E V E R I N Ţ Ă," << kStatement;
    g << chapters;
    g << "[AlteMentiuni]" << "Eliberăm prezenta pentru a-i servi la [Serveste]."
      << "PRIMAR," << "SECRETAR," << "[PRIMAR]" << "[Secretar]" << "Întocmit" << "[Intocmit]";
    return g;
}

} // namespace

TEST(CertificateModel, FeeReceiptAndChaptersAsLibreOfficeReadsThem)
{
    // Box 20 ticked before box 2: the lines still come in box order.
    EXPECT_EQ(modelText(2.50, {20, 2}).join('\n').toStdString(),
              golden("Incasat taxa de timbru 2.5 lei", "cu chitanta nr. [CHITNR] / [CHITDATA]",
                     {"Terenuri aflate in proprietate: [Cap2a]",
                      "Constructii existente la inceputul anului pe raza localitatii: [Cap11]"})
                  .join('\n').toStdString());
    // Below half a leu both sentences are one blank; no box leaves the marker.
    EXPECT_EQ(modelText(0.40, {}).join('\n').toStdString(), golden({}, {}, {"[Continut]"}).join('\n').toStdString());
    QByteArray zero, belowHalf;
    modelText(0, {}, &zero);
    modelText(0.40, {}, &belowHalf);
    EXPECT_EQ(zero, belowHalf);
}

TEST(CertificateModel, FeeText)
{
    const struct { double fee; const char* text; } cases[] = {{2, "2"}, {2.5, "2.5"}, {0.1234, "0.1234"}, {10.25, "10.25"}};
    for (const auto& c : cases)
        EXPECT_EQ(certificates::FeeText(c.fee), QString::fromLatin1(c.text));
}
