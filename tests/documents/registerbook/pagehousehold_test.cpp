// The register page's identification, members, land owned and parcels of a household of a
// small generated register, checked on the value list; the parcel annex read with openpyxl.
#include "bench/gen/generator.h"
#include "platform/ui/messagewindow.h"
#include "core/routines.h"
#include "documents/registerbook/pagefiller.h"
#include "documents/registerbook/pagehousehold.h"
#include "documents/registerbook/registerbook.h"
#include "platform/shell/shell.h"
#include "platform/sql/sql.h"

#include "common/recording_shell.h"
#include "common/shared_register.h"
#include "common/docx_parts.h"
#include "common/test_support.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <memory>

using testsupport::TempDir;

namespace {

// Checks how a household's stored rows become the flat list of texts that fills its register page.
// The fixture picks one household, empties its member and parcel tables, and gives helpers that
// insert known rows for it. The first tests call the registerpage functions directly and compare
// entries by index, so the order of the list is itself under test. The last two go through
// TSelRAL::ListPosition with a recording shell in place of the real one, then open the files
// handed to that shell. Database changes are not undone by TearDown, so a test must set each value
// it depends on.
class Session : public TForm1Routines {};

using testsupport::RecordingShell;

class PageHousehold : public testsupport::SharedRegister<PageHousehold> {
public:
    static constexpr int kHouseholds = 4, kSeed = 35;

protected:
    void SetUp() override
    {
        // The session's folders all lie under the suite's directory. The temporary folder is
        // created here because Parcels is given a work table path inside it.
        session.DataDir = dir->file(QStringLiteral("data"));
        session.ProgDir = dir->path();
        session.TempDir = dir->file(QStringLiteral("Temp/TmpRA"));
        QDir().mkpath(session.TempDir);
        // The scope has to exist before a test queues an answer with TErori::Answer, and it lasts
        // until TearDown has counted the answers left over.
        script = std::make_unique<TErori::ScriptScope>();
        // Taking the lowest identifier gives each test the same household. The helpers bind this
        // value into their statements.
        idid = db().scalar(QStringLiteral("SELECT MIN(IDID) FROM ") + table("Identificare")).toLongLong();
        // The generated members and parcels are removed so that row counts and page positions
        // follow from what a test inserts. Cap2a is left alone, because the land test updates a
        // generated row there.
        db().exec(QStringLiteral("DELETE FROM ") + table("Cap1") + QStringLiteral(" WHERE IDID=?"), {idid});
        db().exec(QStringLiteral("DELETE FROM ") + table("Cap2b") + QStringLiteral(" WHERE IDID=?"), {idid});
    }
    void TearDown() override
    {
        // An answer still queued means that a message the test expected never came. The count is
        // read before the scope is reset.
        EXPECT_EQ(TErori::Instance().Unanswered(), 0);
        script.reset();
        session.ClearTempFiles();
    }
    static sql::Database& db() { return sql::Database::instance(); }
    QString table(const char* name) const
    {
        // A table is addressed by the full path of its .dbf file, so the statements reach the
        // session's data folder whatever the current directory is.
        return sql::quotedTable(session.DataDir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".dbf"));
    }
    QString id() const { return QString::number(idid); }
    // The household's locality, register type, volume and position.
    auto place()
    {
        // Callers read the row by index: 0 is the locality, 1 the register type, 2 the volume and
        // 3 the position. A change to the column order must be carried into both tests that use
        // it.
        return db().select(QStringLiteral("SELECT V.LOCALIT, V.TIPRA, V.VOLUM, I.POZ FROM ") + table("Identificare") +
                               QStringLiteral(" I, ") + table("Volume") +
                               QStringLiteral(" V WHERE I.IDVOL=V.IDVOL AND I.IDID=?"), {idid});
    }
    void setHousehold(const QString& columns, const QVariantList& values)
    {
        // The columns text must hold one question mark for each value, in the same order. The
        // identifier is appended last because the WHERE clause has the last mark.
        QVariantList p = values;
        p << idid;
        db().exec(QStringLiteral("UPDATE ") + table("Identificare") + QStringLiteral(" SET ") + columns +
                      QStringLiteral(" WHERE IDID=?"), p);
    }
    QStringList identification()
    {
        // The page needs fields of the household and of its volume, so both come in one joined
        // row. The year passed to Identification is fixed at 2017, and the cases compare ANULIN
        // with it.
        sql::Query q;
        q.SQL = {QStringLiteral("SELECT I.*, V.LOCALIT, V.TIPRA, V.SIRUTA, V.VOLUM FROM ") + table("Identificare") +
                     QStringLiteral(" I, ") + table("Volume") + QStringLiteral(" V WHERE I.IDVOL=V.IDVOL AND I.IDID=?")};
        q.Params = {idid};
        q.Open();
        q.First();
        QStringList v;
        registerpage::Identification(v, q, QStringLiteral("Cluj"), QStringLiteral("Feleacu"), QStringLiteral("2017"));
        return v;
    }
    void addMember(int year, int row, const QString& cod, const QString& denum, const QVariantList& areas = {})
    {
        // The areas argument is a flat list of pairs, a SUP column number followed by its value,
        // so its length must be even. For {1, 1.5, 6, 12, 9, 250} the loop adds SUP1=1.5, SUP6=12
        // and SUP9=250. Column names, question marks and values grow together, which keeps them
        // aligned in the INSERT.
        QString cols = QStringLiteral("IDID, ANUL, RAND, NUME, INIT, PRENUME, CNP, COD, DENUM");
        QString marks = QStringLiteral("?, ?, ?, ?, ?, ?, ?, ?, ?");
        // Row 1 is the one member with an initial, so it prints as "Pop I. Ana1" while row 2
        // prints as "Pop Ana2".
        QVariantList p = {idid, year, row, QStringLiteral("Pop"), row == 1 ? QStringLiteral("Ion") : QString(),
                          QStringLiteral("Ana%1").arg(row), QStringLiteral("2900101123456"), cod, denum};
        for (int i = 0; i < areas.size(); i += 2) {
            cols += QStringLiteral(", SUP%1").arg(areas[i].toInt());
            marks += QStringLiteral(", ?");
            p << areas[i + 1];
        }
        db().exec(QStringLiteral("INSERT INTO ") + table("Cap1") + QStringLiteral(" (") + cols +
                      QStringLiteral(") VALUES (") + marks + QStringLiteral(")"), p);
    }
    void addParcel(int year, int row, const QString& name = QStringLiteral("Vale"), const QVariantList& more = {})
    {
        // more: ACT, NRACT, DATAELIB, NRTARLA, NRPARC, CATEG, SUPIN, SUPEX
        QVariantList m = more.isEmpty() ? QVariantList{QString(), QString(), QVariant(), QString(), QString(), 1, 0, 0}
                                        : more;
        // The statement has twelve marks: four values are set here and the other eight come from
        // the list. A caller that passes the last argument must therefore give all eight. The
        // default is a parcel without deed or location, with category 1 and zero areas.
        QVariantList p = {idid, year, row, name};
        p << m;
        db().exec(QStringLiteral("INSERT INTO ") + table("Cap2b") +
                      QStringLiteral(" (IDID, ANUL, RAND, TARLA, ACT, NRACT, DATAELIB, NRTARLA, NRPARC, CATEG, SUPIN, SUPEX)"
                                     " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"), p);
    }
    QString parcels(QStringList& v)
    {
        // The result is the path of the annex table, or an empty string when the parcels fit on
        // the page. The page texts themselves go into the list passed in.
        sql::Query x, y;
        return registerpage::Parcels(v, x, y, session.DataDir, id(),
                                     session.UniqueTempFile(QStringLiteral("Alonja"), QStringLiteral(".dbf")));
    }

    std::unique_ptr<TErori::ScriptScope> script;
    Session session;
    qlonglong idid = 0;
};

TEST_F(PageHousehold, IdentificationSlots)
{
    // The position is padded to three digits, so 7 gives "007" and 1234 stays as it is. An ANULIN
    // equal to the page's year adds "Pozitie noua". A roll of "0" or an empty one prints as nine
    // dots. Holding type 2 puts its X in slot 23 and type 5 in slot 56, while 0 and null mark
    // nothing.
    const struct {
        int poz, anulin;
        QVariant rol, tip;
        QString position, roll;
        QStringList holding;   // slots 22, 23, 54 to 62
    } cases[] = {
        {7, 2016, QStringLiteral("0"), 2, "007", ".........",
         {" ", "X", "  ", "  ", "  ", "  ", "  ", "  ", "  ", "  ", "  "}},
        {7, 2017, QString(), 5, "007 - Pozitie noua", ".........",
         {" ", " ", "  ", "  ", "X", "  ", "  ", "  ", "  ", "  ", "  "}},
        {1234, 2015, QStringLiteral("R12"), 0, "1234", "R12",
         {" ", " ", "  ", "  ", "  ", "  ", "  ", "  ", "  ", "  ", "  "}},
        {12, 2015, QStringLiteral("5"), QVariant(), "012", "5",
         {" ", " ", "  ", "  ", "  ", "  ", "  ", "  ", "  ", "  ", "  "}},
    };
    for (const auto& c : cases) {
        // The second address is emptied, so entry 17 must show its bare labels with no value
        // between them. With generated values in these columns the expected text would not be
        // constant.
        setHousehold(QStringLiteral("POZ=?, ANULIN=?, ROL=?, TIPEXPLOAT=?, STRADA2=?, NR2=?, BLOC2=?, SCARA2=?, "
                                    "ETAJ2=?, APART2=?, SIRUTA2=?"),
                     {c.poz, c.anulin, c.rol, c.tip, QString(), QString(), QString(), QString(), QString(), QString(),
                      QString()});
        const QStringList v = identification();
        // Slots are counted from 1 and list entries from 0, so slot 7, the position, is v[6].
        ASSERT_EQ(v.size(), 62);
        EXPECT_EQ(v[0], QStringLiteral("Cluj"));
        EXPECT_EQ(v[1], QStringLiteral("Feleacu"));
        EXPECT_EQ(v[6], c.position);
        EXPECT_EQ(v[7], c.roll);
        EXPECT_EQ(v[17], QStringLiteral("str. nr. bl. sc. et. ap. SIRUTA "));
        // Slots 22 and 23 are entries 21 and 22, and slots 54 to 62 are the nine entries from 53.
        // An unmarked box is one space in the first two and two spaces in the others, so the width
        // is compared too.
        QStringList holding = {v[21], v[22]};
        holding << v.mid(53, 9);
        EXPECT_EQ(holding, c.holding) << c.poz;
    }
}

TEST_F(PageHousehold, MembersOfTheWorkingYear)
{
    // Each case gives the members stored, whether persons are to be printed, and the rows expected
    // to be filled. The 21 members against 20 shown test the page limit. With the flag false the
    // table keeps its size but holds dashes.
    const struct { int count; bool persons; int shown; } cases[] = {
        {3, true, 3}, {20, true, 20}, {21, true, 20}, {3, false, 0},
    };
    for (const auto& c : cases) {
        // The cases insert the same row numbers for the same year, so the members of the previous
        // case are removed first.
        db().exec(QStringLiteral("DELETE FROM ") + table("Cap1") + QStringLiteral(" WHERE IDID=?"), {idid});
        addMember(2017, 1, QStringLiteral("1"), QStringLiteral("sotie"),
                  {1, 1.5, 6, 12, 9, 250});
        for (int r = 2; r <= c.count; ++r)
            addMember(2017, r, QStringLiteral("3"), QStringLiteral("fiica"));
        // This member belongs to another year. Its text must appear nowhere in the list, which
        // shows that the year filters the rows.
        addMember(2016, 1, QStringLiteral("2"), QStringLiteral("alt an"));
        QStringList v;
        sql::Query x;
        const int read = registerpage::Members(v, x, session.DataDir, id(), QStringLiteral("2017"), c.persons);
        ASSERT_EQ(v.size(), 100) << c.count;
        // The return value tells the caller whether members were left out. The test compares it
        // with the limit of 20 and does not require an exact count.
        EXPECT_EQ(read > 20, c.count > 20);
        EXPECT_FALSE(v.contains(QStringLiteral("alt an")));
        for (int r = 0; r < 20; ++r) {
            // The 100 entries are 20 rows of 5 columns, so row r, counted from 0, starts at entry
            // 5*r.
            const QStringList row = v.mid(5 * r, 5);
            if (r >= c.shown) {
                EXPECT_EQ(row, QStringList(5, QStringLiteral("-"))) << c.count << " row " << r + 1;
            } else if (r == 0) {
                // Code 1 prints the fixed head of household wording in place of the stored
                // "sotie", while code 3 prints its stored text. The areas keep their own units and
                // decimals: 1.5 becomes "1.5000 ha", 12 becomes "12.00 ari" and 250 becomes
                // "250.00 mp".
                EXPECT_EQ(row, (QStringList{"Pop I. Ana1", "2900101123456",
                                            "Cap gospodarie/Cap exploatatie agricola fara personalitate juridica", "1",
                                            "1.5000 ha arabil, 12.00 ari gradini, 250.00 mp constructii"}));
            } else {
                EXPECT_EQ(row, (QStringList{QStringLiteral("Pop Ana%1").arg(r + 1), "2900101123456", "fiica", "3", "-"}));
            }
        }
    }
}

TEST_F(PageHousehold, LandOwnedInHectaresAndAres)
{
    // The years are laid out from the household's first one, with six entries for each year of a
    // row. The year 2016 is at entries 6 to 11 because 2015 takes 0 to 5, so the first year is
    // asserted before the indexes are used.
    const qlonglong first = db().scalar(QStringLiteral("SELECT MIN(ANUL) FROM ") + table("Cap2a") +
                                        QStringLiteral(" WHERE IDID=?"), {idid}).toLongLong();
    ASSERT_EQ(first, 2015);
    db().exec(QStringLiteral("UPDATE ") + table("Cap2a") +
                  QStringLiteral(" SET TOT1=?, LOC1=?, ALTE1=?, INTRA1=?, EXTRA1=? WHERE IDID=? AND ANUL=2016"),
              {12345, 50, 20000, 777777, 888888, idid});
    QStringList v;
    sql::Query y;
    registerpage::LandOwned(v, y, session.DataDir, id());
    ASSERT_EQ(v.size(), 540);
    // Row 1, year 2016: entries 6 to 11.
    EXPECT_EQ(v.mid(6, 6), (QStringList{"1", "23.45", " ", "0.50", "2", " "}));
    // INTRA1 was filled so that it would be noticed if printed: 777777 would show as 77 hectares
    // or, in ares alone, as 7777.77. The list's contains compares whole entries, so a longer text
    // with 77 inside does not count.
    EXPECT_FALSE(v.contains(QStringLiteral("77")));
    EXPECT_FALSE(v.contains(QStringLiteral("7777.77")));
}

TEST_F(PageHousehold, ParcelRowsWithYearHeaders)
{
    // The name carries double quotes and an apostrophe, which must reach the page unchanged.
    for (int r = 1; r <= 3; ++r)
        addParcel(2016, r, QStringLiteral("La \"Moara\" lui Ion's"));
    addParcel(2017, 1, QStringLiteral("Deal"),
              {QStringLiteral("TP"), QStringLiteral("123"), QDate(2005, 2, 1), QStringLiteral("12"),
               QStringLiteral("34"), 5, 12345, 0});
    addParcel(2017, 2, QStringLiteral("Lunca"),
              {QStringLiteral("TP"), QString(), QVariant(), QString(), QStringLiteral("34"), 12, 0, 20050});
    // Texts as wide as their stored columns print whole: a 30-character cadastral number and a
    // location of a 16-character tarla and a 32-character parcel.
    db().exec(QStringLiteral("UPDATE ") + table("Cap2b") +
                  QStringLiteral(" SET NRCAD=?, NRTARLA=? WHERE IDID=? AND ANUL=2017 AND RAND=2"),
              {QStringLiteral("123456789012345678901234567890"), QStringLiteral("1234567890123456"), idid});
    db().exec(QStringLiteral("UPDATE ") + table("Cap2b") + QStringLiteral(" SET NRPARC=? WHERE IDID=? AND ANUL=2017 AND RAND=2"),
              {QStringLiteral("12345678901234567890123456789012"), idid});
    QStringList v;
    EXPECT_TRUE(parcels(v).isEmpty());
    ASSERT_EQ(v.size(), 264);
    // The page has 22 rows of 12 cells, 264 entries in all. The row argument counts from 1 and the
    // cell argument from 0.
    const auto cell = [&v](int row, int c) { return v[12 * (row - 1) + c]; };
    EXPECT_EQ(cell(1, 0), registerpage::BoldPageText(QStringLiteral("ANUL 2016")));
    EXPECT_EQ(cell(1, 1), QString());
    EXPECT_EQ(cell(2, 0), QStringLiteral("La \"Moara\" lui Ion's"));
    // A year header uses up a page row, so the third parcel is on row 4. Its number is the stored
    // RAND padded to two digits.
    EXPECT_EQ(cell(4, 1), QStringLiteral("03"));
    EXPECT_EQ(cell(5, 0), registerpage::BoldPageText(QStringLiteral("ANUL 2017")));
    // Row 6 is the first parcel of 2017. SUPIN 12345 splits into 1 and 23.45, and the zero SUPEX
    // leaves two blanks. The deed joins its kind, number and date as day, month, year.
    EXPECT_EQ(v.mid(12 * 5, 12),
              (QStringList{"Deal", "01", "1", "23.45", " ", " ", "T.12 P.34", "", "Livezi de pomi, pepiniere pomicole, arbusti fructiferi", "",
                           "TP nr.123/01.02.2005", ""}));
    // Here the deed has neither number nor date, so its kind stands alone. SUPEX 20050 gives 2
    // hectares and 0.50 ares, and category 12 has an empty text on the page.
    EXPECT_EQ(v.mid(12 * 6, 12),
              (QStringList{"Lunca", "02", " ", " ", "2", "0.50", "T.1234567890123456 P.12345678901234567890123456789012",
                           "123456789012345678901234567890", "", "", "TP", ""}));
    // Unused rows are filled with single spaces so that the list keeps its 264 entries, whereas
    // the cell beside a year header is an empty string.
    for (int row = 8; row <= 22; ++row)
        EXPECT_EQ(v.mid(12 * (row - 1), 12), QStringList(12, QStringLiteral(" "))) << row;
    EXPECT_EQ(registerpage::CategoryText(5), QStringLiteral("Livezi de pomi, pepiniere pomicole, arbusti fructiferi"));
    EXPECT_EQ(registerpage::CategoryText(0), QString());
    EXPECT_EQ(registerpage::DeedText(QString(), QString(), QDate()), QStringLiteral(" "));
    EXPECT_EQ(registerpage::LocationText(QString(), QString()), QStringLiteral(" "));
}

TEST_F(PageHousehold, RowsPastThePageGoToTheAnnex)
{
    // 21 parcels and their header fill the page exactly.
    for (int r = 1; r <= 21; ++r)
        addParcel(2016, r);
    QStringList v;
    EXPECT_TRUE(parcels(v).isEmpty());
    // When nothing passes the page, no work table may be left in the temporary folder.
    EXPECT_TRUE(QDir(session.TempDir).entryList({QStringLiteral("Alonja*")}, QDir::Files).isEmpty());
    // One more year header makes row 23, written plain into the annex table.
    addParcel(2017, 1, QStringLiteral("Deal"));
    // The list is emptied so that the size check below measures the second call alone. The page
    // part must still be its full 264 entries when rows go to the annex.
    v.clear();
    const QString annex = parcels(v);
    ASSERT_FALSE(annex.isEmpty());
    EXPECT_EQ(v.size(), 264);
    // NRCRT carries on the row numbering of the page, so the annex starts at 23 with the header
    // and the parcel follows it.
    const auto rows = db().select(QStringLiteral("SELECT NRCRT, TARLA, RAND FROM ") + sql::quotedTable(annex) +
                                  QStringLiteral(" ORDER BY NRCRT"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].toInt(), 23);
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("ANUL 2017"));
    EXPECT_EQ(rows[1][1].toString(), QStringLiteral("Deal"));
}

TEST_F(PageHousehold, PageOpensWithTheParcelAnnexWorkbook)
{
    const QString python = testsupport::debianPython();
    ASSERT_FALSE(python.isEmpty());
    // The annex is built from a template workbook in the data folder, so the built-in resource is
    // written there before the page is listed.
    ASSERT_TRUE(TForm1Routines::SaveResource(QStringLiteral("Alonja"), QStringLiteral("Model"),
                                             session.DataDir + QStringLiteral("/Alonja.xlsx")));
    // The header and 22 parcels make 23 rows, one more than the page holds. Parcel 22 is thus the
    // one row of the annex. Its 10000 square metres print as 1 hectare with no ares.
    for (int r = 1; r <= 22; ++r)
        addParcel(2017, r, QStringLiteral("Vale"),
                  {QStringLiteral("TP"), QStringLiteral("9"), QVariant(), QString(), QString(), 12, 10000, 0});
    // The old position is read before the update below, because it is written back after the
    // listing.
    const auto hh = place();
    ASSERT_EQ(hh.size(), 1u);
    db().exec(QStringLiteral("UPDATE ") + table("Identificare") + QStringLiteral(" SET POZ=? WHERE IDID=?"), {9999, idid});
    // 21 members: the page warns and goes on with 20.
    for (int r = 1; r <= 21; ++r)
        addMember(2017, r, QStringLiteral("3"), QStringLiteral("fiica"));
    // The answer is queued before ListPosition runs, since the warning comes up during that call.
    TErori::Instance().Answer(TErori::mrOk);
    RecordingShell sh;
    shell::setCurrent(&sh);
    session.Identity.Commune = QStringLiteral("Feleacu");
    // ANULIN is set to the dialog's year, which is why the page is expected to say "9999 - Pozitie
    // noua".
    setHousehold(QStringLiteral("ANULIN=?"), {2017});
    TSelRAL dialog(session);
    dialog.Year = QStringLiteral("2017");
    const QString locality = hh[0][0].toString().trimmed();
    dialog.ListPosition(locality, QString::number(hh[0][1].toLongLong()), QString::number(hh[0][2].toLongLong()),
                        QStringLiteral("9999"));
    // The current shell points at a local object, so it is cleared before the assertions, which
    // may leave the test early. The stored position is put back here for the same reason.
    shell::setCurrent(nullptr);
    db().exec(QStringLiteral("UPDATE ") + table("Identificare") + QStringLiteral(" SET POZ=? WHERE IDID=?"),
              {hh[0][3], idid});
    ASSERT_EQ(TErori::Instance().Shown().size(), 1);
    EXPECT_EQ(TErori::Instance().Shown()[0].title, QStringLiteral("Listare Pozitie"));
    EXPECT_EQ(TErori::Instance().Shown()[0].text,
              QStringLiteral("La Cap.1 - Componenta gospodariei\rNU incap decat 20 de persoane in tabel!"));
    EXPECT_EQ(TErori::Instance().Shown()[0].kind, TErori::mtWarning);
    // The annex workbook is opened first and the page second, and the indexes below rely on that
    // order.
    ASSERT_EQ(sh.opened.size(), 2);
    EXPECT_TRUE(sh.opened[1].endsWith(QStringLiteral(".docx")));
    QByteArray out, err;
    // Row 7 is read whole, with empty cells as empty strings, so a value in a wrong column shows
    // up. The maximum row of 7 proves that no second parcel was written.
    ASSERT_EQ(testsupport::run(python, {QStringLiteral("-c"), QStringLiteral(
        "import openpyxl,sys\n"
        "ws=openpyxl.load_workbook(sys.argv[1])['Cap2b']\n"
        "print(ws['A2'].value); print(ws['A3'].value)\n"
        "print('|'.join('' if c.value is None else str(c.value) for c in ws[7]))\n"
        "print(ws.max_row)\n"), sh.opened[0]}, &out, &err), 0) << err.constData();
    EXPECT_EQ(QString::fromUtf8(out).trimmed(),
              QStringLiteral("- continuare -\nlocalitatea : %1, tip %2, vol.%3, poz.9999, anul 2017\n"
                             "Vale|22|1||||||||TP nr.9||\n7")
                  .arg(locality, QString::number(hh[0][1].toLongLong()), QString::number(hh[0][2].toLongLong())));
    // The page as a word processor reads it: legal wording and values of the first chapters.
    REQUIRE_READER(soffice, "soffice");
    const QString text = dir->file(QStringLiteral("text"));
    // The converted text takes the page's base name with a .txt ending, which is how the file is
    // found again below.
    ASSERT_EQ(testsupport::libreOfficeConvert(soffice, sh.opened[1], QStringLiteral("txt:Text"), text, &err), 0)
        << err.constData();
    const QString page = QString::fromUtf8(
        testsupport::readFile(text + QLatin1Char('/') + QFileInfo(sh.opened[1]).completeBaseName() + QStringLiteral(".txt")));
    for (const QString& wanted : {QStringLiteral("Date de identificare"), QStringLiteral("Feleacu"),
                                  QStringLiteral("9999 - Pozitie noua"),
                                  QStringLiteral("Capitolul I: Componenta gospodariei"),
                                  QStringLiteral("Capitolul II a): Terenuri aflate in proprietate"),
                                  QStringLiteral("Capitolul II b): Identificarea pe parcele"),
                                  QStringLiteral("ANUL 2017"), QStringLiteral("TP nr.9"), QStringLiteral("Pop Ana20")})
        EXPECT_TRUE(page.contains(wanted)) << wanted.toStdString();
    EXPECT_FALSE(page.contains(QStringLiteral("w:t"))) << "markup printed as text";
    // "Pop Ana20" is the last member that fits, and the twenty-first must be absent, in agreement
    // with the warning.
    EXPECT_FALSE(page.contains(QStringLiteral("Pop Ana21")));
}

TEST_F(PageHousehold, PrintedPageKeepsEveryValueWholeAndReadable)
{
    // A full household: 20 members, a page of parcels with the widest texts the register stores.
    for (int r = 1; r <= 20; ++r)
        addMember(2017, r, QStringLiteral("3"), QStringLiteral("fiica"));
    // The 21 parcels and their year header take exactly 22 rows, and 20 members is the limit of
    // the other table. No message or annex is expected, so one opened file is enough. The areas
    // differ by row, while SUPEX 1234567 prints as 123 hectares and 45.67 ares.
    for (int r = 1; r <= 21; ++r)
        addParcel(2017, r, QStringLiteral("La Moara lui Ion %1").arg(r),
                  {QStringLiteral("TP"), QStringLiteral("12345/%1").arg(r), QDate(2005, 2, 1), QStringLiteral("1234567890123456"),
                   QStringLiteral("12345678901234567890123456789012"), 5, 99999 + r * 7, 1234567});
    db().exec(QStringLiteral("UPDATE ") + table("Cap2b") + QStringLiteral(" SET NRCAD=?, BLOCF=? WHERE IDID=?"),
              {QStringLiteral("123456789012345678901234567890"), QStringLiteral("12345678901234567890"), idid});
    const auto hh = place();
    ASSERT_EQ(hh.size(), 1u);
    RecordingShell sh;
    shell::setCurrent(&sh);
    session.Identity.Commune = QStringLiteral("Feleacu");
    TSelRAL dialog(session);
    dialog.Year = QStringLiteral("2017");
    dialog.ListPosition(hh[0][0].toString().trimmed(), QString::number(hh[0][1].toLongLong()),
                        QString::number(hh[0][2].toLongLong()), QString::number(hh[0][3].toLongLong()));
    shell::setCurrent(nullptr);
    ASSERT_EQ(sh.opened.size(), 1);
    const QString page = sh.opened[0];
    // The values as the page holds them, one per slot.
    QStringList values;
    // A slot is a paragraph of style S. The lazy group ends at the first closing paragraph tag, so
    // two neighbouring slots are not taken as one.
    static const QRegularExpression slot(QStringLiteral("<w:p><w:pPr><w:pStyle w:val=\"S\"/></w:pPr>(.*?)</w:p>"));
    static const QRegularExpression markup(QStringLiteral("<[^>]*>"));
    const QString xml = QString::fromUtf8(testsupport::docxBody(page));
    // Tags are stripped before the entities are decoded, otherwise a decoded "<" could be taken
    // for markup. The ampersand is decoded last: "&amp;lt;" must become "&lt;", not "<".
    for (auto m = slot.globalMatch(xml); m.hasNext();)
        values << m.next().captured(1).remove(markup).replace(QLatin1String("&lt;"), QLatin1String("<"))
                      .replace(QLatin1String("&gt;"), QLatin1String(">")).replace(QLatin1String("&amp;"), QLatin1String("&"));
    // Empty slots count as well, so a missing or extra paragraph fails here before the layout is
    // examined.
    ASSERT_EQ(values.size(), registerpage::kSlotCount);
    EXPECT_TRUE(values.contains(QStringLiteral("123456789012345678901234567890")));
    REQUIRE_READER(soffice, "soffice");
    REQUIRE_READER(pdftotext, "pdftotext");
    QByteArray report;
    // Each extra string joins a table heading and a text from that table with a bar. The report is
    // printed when the result is not 0.
    EXPECT_EQ(testsupport::checkDocument(soffice, page, values,
                                         {QStringLiteral("Denumirea parcelei|La Moara lui Ion"),
                                          QStringLiteral("Numele si prenumele|fiica")},
                                         dir->file(QStringLiteral("pdf")), &report), 0)
        << report.constData();
}

} // namespace
