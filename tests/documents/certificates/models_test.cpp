// A new type's model from the carried generic model, read back by LibreOffice as text.
#include "documents/certificates/certificatemodels.h"
#include "core/routines.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

namespace {

// The town hall behind the expected texts: ILFOV and BERCENI below come from here, so a change
// here must be repeated in kStatement and golden().
TownHall hall()
{
    TownHall h;
    // The county is held as an index into the list of counties, so it is looked up by name instead
    // of being written as a number.
    h.County = TownHall::Counties().indexOf(QStringLiteral("ILFOV"));
    h.Kind = 0;
    h.Commune = QStringLiteral("BERCENI");
    return h;
}

// The model made with fee and boxes, as LibreOffice reads it (UTF-8 text, lines trimmed,
// empty lines dropped).
QStringList modelText(double fee, const QList<int>& boxes, QByteArray* rtfBytes = nullptr)
{
    // The directory goes away on return, so the file has to be read into bytes or lines before
    // that.
    testsupport::TempDir dir;
    // Takes the same two steps as a new type: the carried generic model is saved to disk, then the
    // type's own model is made from it.
    const QString adv = dir.file("Adv.rtf");
    EXPECT_TRUE(certificates::SaveCarriedModel("ADV", adv));
    const QString out = dir.file("ModAdev7.rtf");
    EXPECT_TRUE(certificates::MakeTypeModel(adv, out, hall(), fee, boxes));
    // Callers that pass rtfBytes want the raw file, so LibreOffice is not run and the returned
    // list is empty.
    if (rtfBytes) {
        *rtfBytes = testsupport::readFile(out);
        return {};
    }
    // ASSERT cannot be used in a function that returns a value, so a missing reader is reported
    // and the code runs on.
    const QString soffice = testsupport::findReader("soffice");
    EXPECT_FALSE(soffice.isEmpty()) << "outside reader missing: soffice";
    QByteArray err;
    EXPECT_EQ(testsupport::libreOfficeConvert(soffice, out, "txt:Text (encoded):UTF8", dir.path(), &err), 0)
        << err.constData();
    QStringList lines;
    // LibreOffice names its output after the input, so ModAdev7.rtf becomes ModAdev7.txt.
    for (const QString& l : QString::fromUtf8(testsupport::readFile(dir.file("ModAdev7.txt"))).split('\n')) {
        // The byte order mark is not white space and survives trimming, so it is removed
        // separately; left in, it would spoil the comparison of the first line.
        const QString t = l.trimmed().remove(QChar(0xFEFF));
        if (!t.isEmpty())
            lines << t;
    }
    return lines;
}

// Place and county are already written in when the type is made, while holder, address, year and
// position stay as markers until a certificate is issued.
const QString kStatement = QStringLiteral(
    "Primăria [LocArt] BERCENI, judeţul ILFOV, adevereşte prin prezenta că [Titular][Titular2], "
    "cu domiciliul în [Adresa], figurează în evidenţa noastră, respectiv în Registru agricol pe anul [ANUL], "
    "în volumul [Vol], poziţia [Poz], tip [Tip], având:");

// Lists the lines in the order they have on the page. An empty fee or receipt adds no line,
// because modelText() drops blank lines as well.
QStringList golden(const QString& fee, const QString& receipt, const QStringList& chapters)
{
    QStringList g;
    if (!fee.isEmpty())
        g << fee;
    if (!receipt.isEmpty())
        g << receipt;
    g << "R O M Â N I A" << "JUDEŢUL ILFOV" << "COMUNA BERCENI" << "Nr. [Nr] din [DataAdev]"
      << "A D E V E R I N Ţ Ă," << kStatement;
    // The chapter lines take the place of [Continut]; a model made without boxes passes the marker
    // itself here.
    g << chapters;
    g << "[AlteMentiuni]" << "Eliberăm prezenta pentru a-i servi la [Serveste]."
      << "PRIMAR," << "SECRETAR," << "[PRIMAR]" << "[Secretar]" << "Întocmit" << "[Intocmit]";
    return g;
}

} // namespace

// Compares whole pages as one string, so a line that is missing, extra or out of order fails the
// test. The fee 2.50 prints as "2,5".
TEST(CertificateModel, FeeReceiptAndChaptersAsLibreOfficeReadsThem)
{
    // Box 20 ticked before box 2: the lines still come in box order.
    EXPECT_EQ(modelText(2.50, {20, 2}).join('\n').toStdString(),
              golden("Incasat taxa de timbru 2,5 lei", "cu chitanta nr. [CHITNR] / [CHITDATA]",
                     {"Terenuri aflate in proprietate: [Cap2a]",
                      "Constructii existente la inceputul anului pe raza localitatii: [Cap11]"})
                  .join('\n').toStdString());
    // Below half a leu both sentences are one blank; no box leaves the marker.
    EXPECT_EQ(modelText(0.40, {}).join('\n').toStdString(), golden({}, {}, {"[Continut]"}).join('\n').toStdString());
    // The text comparison drops blank lines and could hide a difference there, so the two files
    // are compared byte for byte: a fee of 0.40 must give the same model as no fee.
    QByteArray zero, belowHalf;
    modelText(0, {}, &zero);
    modelText(0.40, {}, &belowHalf);
    EXPECT_EQ(zero, belowHalf);
}

TEST(CertificateModel, FeeText)
{
    // The fee has a decimal comma, no trailing zeros and up to four decimals in these cases.
    const struct { double fee; const char* text; } cases[] = {{2, "2"}, {2.5, "2,5"}, {0.1234, "0,1234"}, {10.25, "10,25"}};
    for (const auto& c : cases)
        EXPECT_EQ(certificates::FeeText(c.fee), QString::fromLatin1(c.text));
}

namespace {

QStringList markers(std::initializer_list<const char*> fixed)
{
    // The strings are read as UTF-8 because some of them hold Romanian letters, as in "Întocmit".
    QStringList m;
    for (const char* f : fixed)
        m << QString::fromUtf8(f);
    return m;
}

// What LibreOffice reads out of an RTF file as UTF-8 text.
QString officeText(const QString& soffice, const QString& file, const QString& outDir)
{
    // Returns the text of outDir/<base name>.txt. A failed conversion is reported with the
    // reader's own error output, and the caller goes on with whatever was read.
    QByteArray err;
    EXPECT_EQ(testsupport::libreOfficeConvert(soffice, file, "txt:Text (encoded):UTF8", outDir, &err), 0)
        << err.constData();
    return QString::fromUtf8(testsupport::readFile(outDir + "/" + QFileInfo(file).completeBaseName() + ".txt"));
}

} // namespace

// Three copies of each model must agree: the one the script makes now, the one kept under
// resources and the one carried in the program. A model is therefore changed in the script, and
// the other two are brought up to date from it.
TEST(CarriedModels, RegenerateByteForByteAndHoldTheirMarkers)
{
    REQUIRE_READER(soffice, "soffice");
    testsupport::TempDir dir;
    // Everything below reads files the script writes into dir, so the test ends here if it fails.
    ASSERT_EQ(testsupport::run(testsupport::debianPython(),
                               {QStringLiteral(TEST_SOURCE_DIR "/../tools/make_certificate_models.py"), dir.path()}),
              0);
    // Markers common to the two APIA forms: 16 general ones, 34 for land use and 40 for parcels.
    // What sets the forms apart is added in the table below.
    const QStringList agency = [] {
        QStringList m = markers({"[JUDET]", "[LOCALITATEA]", "[Localitatea]", "[LOCART]", "[NR]", "[DataAdev]", "[ROL]",
                                 "[VOL]", "[POZ]", "[TIP]", "[ANUL]", "[Adresa]", "[NumeCap]", "[PRIMAR]", "[SECRETAR]",
                                 "[Intocmit]"});
        // Rows 1 to 17 have two markers, one for hectares and one for ares, such as [Cap3CR1ha]
        // and [Cap3CR1ari].
        for (int n = 1; n <= 17; ++n)
            m << QStringLiteral("[Cap3CR%1ha]").arg(n) << QStringLiteral("[Cap3CR%1ari]").arg(n);
        // Parcel markers stand between dots, so searching for ".h1." does not also find ".h10.".
        for (int n = 1; n <= 10; ++n)
            for (const char* p : {".h%1.", ".a%1.", ".c%1.", ".b%1."})
                m << QString::fromLatin1(p).arg(n);
        return m;
    }();
    // hasNot keeps the two APIA forms apart: the one with [CNP] must not ask for [CUI] or [NUI],
    // and the other must not ask for [CNP].
    const struct {
        const char* resource;
        const char* file;
        QStringList has, hasNot;
    } cases[] = {
        {"ADV", "Adv.rtf",
         markers({"[TaxaT]", "[Chitanta]", "[JUDET]", "[TIPLOC]", "[LOCALITATEA]", "[Nr]", "[DataAdev]", "[LocArt]",
                  "[Localitatea]", "[Judet]", "[Titular]", "[Titular2]", "[Adresa]", "[ANUL]", "[Vol]", "[Poz]",
                  "[Tip]", "[Continut]", "[AlteMentiuni]", "[Serveste]", "[PRIMAR]", "[Secretar]", "[Intocmit]",
                  "R O M Â N I A", "A D E V E R I N Ţ Ă,", "Întocmit"}),
         {}},
        {"APIA", "APIA.rtf", agency + markers({"[CNP]", "Anexa nr. 1", "(Anexa nr. 1 la Ordinul nr. 619/2015)"}),
         markers({"[CUI]", "[NUI]"})},
        {"APIAPJ", "APIAPJ.rtf", agency + markers({"[CUI]", "[NUI]", "Anexa nr. 1"}), markers({"[CNP]"})},
        {"HelpMA", "HelpMA.rtf",
         // Every marker issuing fills is listed, the ones of the household form's own data too.
         markers({"[JUDET]", "[CHITNR]", "[Cap3CR<n>ha]", ".h10.", ".b10.", ".AVN1.", ".CARD3.",
                  ".15AR1.", ".15BB3.", "ILFOV", "[SEDIU]", "[SOCIETATE]", "[PJDETALIAT]", "[NRPERS]", "[CAP1L]",
                  "[CASA1]", "[CASA1FaraAn]", "[CAP11DET]", "[CAP2AREZUMAT]", "[CAP2AINTRAV]", "[CAP2AR<n>]",
                  "[CAP4AR2+10+11+12]", "[CAP4AC<n>]", "[CAP5BC1HA]", "[CAP5DC1]", "[CAP7C<n>]", "[CAP7C30+36]",
                  "[APIACAP2B]", "[VENITLUNAR]", "[TITULAR2FARACNP]", "[STR1]", "[SAT]", ".TOTAL.", ".CD<n>.",
                  ".ACT<n>."}),
         {}},
    };
    for (const auto& c : cases) {
        // Adds the file name to failures inside the loop, which would otherwise not say which
        // model they concern.
        SCOPED_TRACE(c.file);
        const QByteArray made = testsupport::readFile(dir.file(c.file));
        EXPECT_EQ(made, testsupport::readFile(QStringLiteral(TEST_SOURCE_DIR "/../resources/certificates/") + c.file));
        // The prefix keeps the carried copy from overwriting the script's file in the same
        // directory.
        const QString carried = dir.file(QStringLiteral("carried_") + c.file);
        ASSERT_TRUE(certificates::SaveCarriedModel(QString::fromLatin1(c.resource), carried));
        EXPECT_EQ(testsupport::readFile(carried), made);
        // Searches the text as LibreOffice shows it, not the RTF source, so accented letters can
        // be compared as they are written.
        const QString text = officeText(soffice, dir.file(c.file), dir.path());
        for (const QString& m : c.has)
            EXPECT_TRUE(text.contains(m)) << m.toStdString();
        for (const QString& m : c.hasNot)
            EXPECT_FALSE(text.contains(m)) << m.toStdString();
    }

    // The chapter line the program repeats is a text line of its own.
    EXPECT_TRUE(QString::fromLatin1(testsupport::readFile(dir.file("Adv.rtf"))).split('\n').contains("\\par [Continut]"));
    // Parcel rows as issuing a certificate clones them: the first "\trowd \irow10" closes row 9, the only
    // "\trowd \irow11" closes row 10, and row 10 lies between them.
    for (const char* file : {"APIA.rtf", "APIAPJ.rtf"}) {
        SCOPED_TRACE(file);
        const QByteArray rtf = testsupport::readFile(dir.file(file));
        const qsizetype close9 = rtf.indexOf("\\trowd \\irow10"), close10 = rtf.indexOf("\\trowd \\irow11");
        // A missing row 10 would give -1 and make the position checks below meaningless. For the
        // row after it, the count of exactly one already proves that close10 was found.
        ASSERT_GE(close9, 0);
        EXPECT_EQ(rtf.count("\\trowd \\irow11"), 1);
        EXPECT_LT(rtf.indexOf(".b9."), close9);
        // Searches backwards from close9 for the start of row 9. Together with the check before
        // it, this places the markers of parcel 9 between the start and the close of their own
        // row.
        EXPECT_GT(rtf.lastIndexOf(".b9."), rtf.lastIndexOf("\\trowd \\irow9", close9));
        // Each marker of parcel 10 must occur exactly once, between the two closes. A copy outside
        // that stretch would be missed when the row is cloned.
        for (const char* m : {".h10.", ".a10.", ".c10.", ".b10."}) {
            EXPECT_GT(rtf.indexOf(m), close9) << m;
            EXPECT_LT(rtf.indexOf(m), close10) << m;
            EXPECT_EQ(rtf.count(m), 1) << m;
        }
    }
}
