// The issue of a certificate on TAdeverintaF: its lists, its checks and the filled model.
#include "documents/certificates/certificateissue.h"
#include "platform/ui/distinctlists.h"

#include "documents/certificates/certificatemodels.h"
#include "documents/certificates/certificatetypes.h"
#include "documents/certificates/chaptertexts.h"
#include "documents/certificates/repeatedheaders.h"
#include "core/actionlog.h"
#include "platform/ui/dialogparts.h"
#include "documents/certificates/incomenorms.h"
#include "platform/ui/messagewindow.h"
#include "platform/ui/personalcodeedit.h"
#include "platform/ui/progresswindow.h"
#include "core/routines.h"
#include "core/templates/rtfreplace.h"
#include "core/townhall.h"
#include "platform/sql/sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace certificates {

namespace {

QString S(const char* t) { return QString::fromUtf8(t); }

// Appends Label + the field's value for each non-empty field.
QString parts(const HouseholdView& H, std::initializer_list<std::pair<const char*, const char*>> List)
{
    // The labels bring their own leading blanks, so the pieces join without a separator, and the
    // closing trim takes off the blank left in front when the first fields are empty. With only
    // STRADA3 "Lunga" and NR3 "5" filled, the result is "str. Lunga nr.5".
    QString out;
    for (const auto& [label, field] : List) {
        const QString v = H.Trimmed(S(field));
        if (!v.isEmpty())
            out += S(label) + v;
    }
    return out.trimmed();
}

QByteArray cutGroups(QByteArray value, const QByteArray& open)
{
    // Without the opening text the value goes back untouched, blanks at its ends included; only a
    // value that had a group cut is trimmed.
    if (!value.contains(open))
        return value;
    // After a cut the search goes on from the same position, because the text behind the group has
    // moved up to p. "Grau (cod 12) 3 ha" loses eight characters from position 5 and becomes "Grau
    // 3 ha", with the blanks on both sides of the group kept.
    qsizetype p = value.indexOf(open);
    while (p >= 0) {
        // The closing bracket is looked for behind the opening text. When there is none, five
        // characters go: "(cod" with the character after it, or exactly "cod (".
        // QByteArray::remove stops at the end of the value, so a group cut short there does no
        // harm.
        const qsizetype close = value.indexOf(')', p + open.size());
        value.remove(p, close >= 0 ? close - p + 1 : 5);
        p = value.indexOf(open, p);
    }
    return value.trimmed();
}

} // namespace

QString AddressText(const HouseholdView& H, const TownHall& Town)
{
    // A legal person's computed address is its representative's: the certificate names its seat.
    if (H.Type > 2) {
        // The seat stands alone, with no locality or commune before it. An empty one becomes a
        // single blank, so the result is never an empty text.
        const QString seat = H.Trimmed(S("SEDIUF"));
        return seat.isEmpty() ? S(" ") : seat;
    }
    QString a = H.Trimmed(S("ADRESAAF"));
    QString l;
    if (H.SelectedType == 1 || H.SelectedType == 3) {
        // The locality is put in front only for register types 1 and 3 as chosen in the list; for
        // the others l stays empty and ADRESAAF is used as it is.
        l = H.Locality;
        static const char* const kinds[] = {"satul ", "orasul ", "municipiul "};
        // A locality counts as the seat of the UAT when its name occurs in the UAT's name,
        // whatever the case. Only then does the town's kind choose the word before it; any other
        // locality is a "satul ", in a town too.
        const bool named = !l.isEmpty() && Town.Commune.contains(l, Qt::CaseInsensitive);
        // The range check must come before the index, since Kind is -1 until the town hall is
        // loaded. For a commune "Valea" (kind 0) and locality "Valea" the text grows to "satul
        // Valea" and then "comuna Valea, satul Valea".
        l = S(named && Town.Kind >= 0 && Town.Kind <= 2 ? kinds[Town.Kind] : "satul ") + l;
        if (Town.Kind == 0)
            l = S("comuna ") + Town.Commune + S(", ") + l;
    }
    // The comma is written only between two filled parts; if one is missing, the other stands
    // alone.
    a = !a.isEmpty() && !l.isEmpty() ? l + S(", ") + a : l + a;
    return a.isEmpty() ? S(" ") : a;
}

QString FiscalDomicileText(const HouseholdView& H)
{
    // Started empty: a domicile without county must not repeat the household's address.
    QString out;
    const std::pair<const char*, const char*> list[] = {{"jud.", "JUD2"},    {"loc.", "LOC2"},   {"str.", "STRADA2"},
                                                        {"nr.", "NR2"},      {"bl.", "BLOC2"},   {"sc.", "SCARA2"},
                                                        {"et.", "ETAJ2"},    {"ap.", "APART2"}};
    // Empty fields drop out together with their label. Each part ends in a blank, the last one
    // too, so "jud.Alba str.Lunga nr.5 " is returned with its trailing blank.
    for (const auto& [label, field] : list) {
        const QString v = H.Trimmed(S(field));
        if (!v.isEmpty())
            out += S(label) + v + S(" ");
    }
    return out;
}

QString LegalEntityText(const HouseholdView& H)
{
    // The sentence grows in a fixed order: name, seat, subunit, representative. Each clause brings
    // its own leading blank and linking words, so a skipped clause leaves no gap. The names are
    // taken untrimmed through Field, while the address pieces come trimmed from parts().
    QString p = H.Field(S("NUME3"));
    const QString s3 = parts(H, {{"localitatea ", "LOC3"}, {" str. ", "STRADA3"}, {" nr.", "NR3"}, {" bl.", "BLOC3"},
                                 {" sc.", "SCARA3"}, {" ap.", "APART3"}, {" jud.", "JUD3"}, {" cod SIRUTA ", "SIRUTA3"}});
    if (!s3.isEmpty())
        p += S(" cu sediul ") + s3;
    // Only type 4 has a subunit. Its address pieces are used only when NUME4 is filled, since
    // without a name there is nothing for "situata in" to refer to.
    if (H.Type == 4) {
        const QString s4 = parts(H, {{"localitatea ", "LOC4"}, {" str. ", "STRADA4"}, {" nr.", "NR4"}, {" bl.", "BLOC4"},
                                     {" sc.", "SCARA4"}, {" ap.", "APART4"}, {" jud.", "JUD4"},
                                     {" cod exploatatie ", "CODEXPL4"}});
        if (!H.Trimmed(S("NUME4")).isEmpty()) {
            p += S(" subunitatea ") + H.Field(S("NUME4"));
            if (!s4.isEmpty())
                p += S(" situata in ") + s4;
        }
    }
    // The address and codes are collected first but printed only behind the representative's name;
    // with NUMER blank the whole clause is left out.
    const QString sr = parts(H, {{"localitatea ", "LOCR"}, {" str. ", "STRADAR"}, {" nr.", "NRR"}, {" bl.", "BLOCR"},
                                 {" sc.", "SCARAR"}, {" ap.", "APARTR"}, {" cod SIRUTA ", "SIRUTAR"},
                                 {" N.U.I. ", "NUIR"}, {" C.U.I./C.N.P. ", "CUIR"}});
    if (!H.Trimmed(S("NUMER")).isEmpty()) {
        p += S(" reprezentata legal prin dl/dna ") + H.Field(S("NUMER"));
        if (!sr.isEmpty())
            p += S(" cu domiciliul ") + sr;
    }
    return p;
}

QByteArray CutCodeReferences(QByteArray Value)
{
    // The order matters for nested text: the first pass removes groups whose bracket stands before
    // the word, as in "(cod 12)", and the second takes what is left with the bracket after it, as
    // in "cod (12)".
    return cutGroups(cutGroups(std::move(Value), "(cod"), "cod (");
}

} // namespace certificates

using certificates::HouseholdView;

namespace {
// The helper of the same name above is local to the certificates namespace and is not visible to
// the TAdeverintaF methods below.
QString S(const char* t) { return QString::fromUtf8(t); }
const QString kTitle = QStringLiteral("Listare Adeverinta");
} // namespace

// Gives 0 when no source is wired or its text is not a number. The member query, the "[ANUL]"
// marker and the chapter texts all use this one value.
int TAdeverintaF::year() const
{
    return YearSource ? YearSource().trimmed().toInt() : 0;
}

// Sets the form up for a new certificate from m_household, which Execute must have taken before
// this call. The items of Titular and Titular2 keep the order of MemberLines, and addPersons
// relies on it when it uses an item's index as a row number in Cap1.
void TAdeverintaF::FillLists()
{
    FillTypes();
    Calitate->clear();
    ui::FillDistinct(Calitate, m_log.DataDir + S("/Cap1.dbf"), S("DENUM"));
    NrAdev->setText(m_log.CurrentIdText(S("NRADEV")));
    const QDate today = m_log.Now().date();
    DataAdev->setDate(today);
    NrChit->clear();
    DataChit->setDate(today);
    Titular->clear();
    Titular2->clear();
    for (const QString& line : m_household.MemberLines) {
        // Only the first dot ends the number: "3. Popa I. Ana" gives "Popa I. Ana". A line without
        // a dot gives -1, so mid(0) takes the whole line.
        const int dot = line.indexOf(QLatin1Char('.'));
        const QString name = line.mid(dot + 1).trimmed();
        Titular->addItem(name);
        Titular2->addItem(name);
    }
    if (Titular->count() > 0)
        Titular->setCurrentIndex(0);
    else
        Titular->setEditText(QString());
    // A second holder is optional, so nothing is preselected, whereas the first holder starts as
    // the first member.
    Titular2->setCurrentIndex(-1);
    Titular2->setEditText(QString());
    Intocmit->setText(m_log.ReadMachineSetting(S("RAIntocmit")));
}

// Runs the dialog once and returns the id of the issued certificate, or an empty text when it was
// cancelled or failed. The household is copied before the lists are filled, so the checks and the
// markers work on that same copy until the dialog closes.
QString TAdeverintaF::Execute()
{
    IssuedId.clear();
    TipAdev->setFocus();
    m_household = CurrentHousehold ? CurrentHousehold() : HouseholdView{};
    EnsureDefaultTypes();
    FillLists();
    TipAdevChange();
    Issued = 0;
    YearlyIncome = 0;
    HouseholdId = QString::number(m_household.Id);
    exec();
    try {
        // The name of the person who drew up the certificate is kept even when nothing was issued,
        // so that FillLists can offer it next time.
        m_log.WriteMachineSetting(S("RAIntocmit"), TForm1Routines::CleanText(Intocmit->text()));
        // The number moves on only after an issue, and from what stands in the field: with 57
        // typed, the next certificate is offered 58. An error here is shown, yet the id is still
        // returned, because the document already exists.
        if (Issued)
            m_log.SetId(S("NRADEV"), NrAdev->text().toLongLong() + 1);
    } catch (const std::exception& e) {
        TErori::Instance().Mesaj(kTitle, dialogparts::errorText(e), TErori::mtError, TErori::mbOK);
    }
    return IssuedId;
}

// Checks the form, writes the document and closes the dialog. A failed check or preparation
// returns early and leaves the form open for correction; once the generation has run, the dialog
// closes even if it failed, and the empty IssuedId tells the caller so.
void TAdeverintaF::ListButonClick()
{
    const int t = m_household.Type;
    if (TipAdev->currentText().isEmpty()) {
        m_routines.ShowError(S("Alegeti mai intai un Tip de Adeverinta!"), TipAdev);
        return;
    }
    // Both names are cleaned before they are compared and looked up, so a stray blank can hide
    // neither an empty name nor the same person entered twice.
    Titular->setEditText(TForm1Routines::CleanText(Titular->currentText()));
    Titular2->setEditText(TForm1Routines::CleanText(Titular2->currentText()));
    if (Titular2->currentText().isEmpty())
        Calitate->setEditText(QString());
    // Only types 1 and 2 need a holder chosen here; for types above 2 addPersons takes the name
    // from the household's NUMEAF.
    if (t < 3 && Titular->currentText().isEmpty()) {
        m_routines.ShowError(S("Lipseste Titularul Adeverintei!"), Titular);
        return;
    }
    if (t < 3 && Titular->currentText() == Titular2->currentText()) {
        m_routines.ShowError(S("Individul asta apare si la Titular!"), Titular2);
        return;
    }
    Serveste->setText(TForm1Routines::CleanText(Serveste->text()));
    if (Serveste->text().isEmpty()) {
        m_routines.ShowError(S("Adeverinta asta nu serveste la nimic!"), Serveste);
        return;
    }
    Intocmit->setText(TForm1Routines::CleanText(Intocmit->text()));
    if (Intocmit->text().isEmpty()) {
        m_routines.ShowError(S("Cum va cheama?"), Intocmit);
        return;
    }
    TypeRow type = findType(TipAdev->currentText());
    // A typed name that matches no type falls back to the first one by TIPADEV.
    // TAdevTab::AddButClick falls back in the same order when it writes the row.
    if (type.Id.isEmpty()) {
        const auto first = sql::Database::instance().select(S("SELECT IDADEV FROM ") + table() + S("\nORDER BY TIPADEV"));
        if (!first.empty())
            type.Id = first[0][0].toString();
    }
    TRTFReplace rtf;
    rtf.RTFSursa = certificates::TypeModelFile(m_log.DataDir, type.Id);
    // The model is checked before an id is requested and before a file is created, so this exit
    // has nothing to undo.
    if (!QFileInfo::exists(rtf.RTFSursa)) {
        TErori::Instance().Mesaj(kTitle,
                                 S("\rModelul ") + rtf.RTFSursa
                                     + S(" nu exista!\rStergeti Adeverinta si creati-o din nou!"),
                                 TErori::mtError, TErori::mbOK);
        return;
    }
    const QString holder = Titular->currentText();
    const QString folder = CertificatesFolder ? CertificatesFolder() : QString();
    // Undoes the state of a started issue: an empty IssuedId keeps the caller from adding a row,
    // and Issued at 0 keeps Execute from moving the certificate number on. Removing the file is
    // left to each exit, as the probe may not have created one.
    auto failed = [&] {
        m_log.AddLog(S("Eroare la eliberare Adeverinta ") + holder + S("."));
        IssuedId.clear();
        Issued = 0;
    };
    // The id names the file and is also the IDADEVEL of the row the caller inserts, which is how
    // the list finds the document again: id 812 is written as "812.rtf".
    IssuedId = m_log.NextIdText(S("IDADEVEL"));
    rtf.RTFDest = folder + QLatin1Char('/') + IssuedId + S(".rtf");
    {
        // Said before anything is collected, with the form still open on what was typed.
        QFile probe(rtf.RTFDest);
        // Opening for writing creates the file, so every later failure has to remove it. The
        // enclosing block closes the probe before the generator turns to the same path.
        if (!probe.open(QIODevice::WriteOnly)) {
            TErori::Instance().Mesaj(kTitle,
                                     S("\rAdeverinta nu poate fi scrisa in folderul\r") + QDir::toNativeSeparators(folder)
                                         + S("\r") + probe.errorString(),
                                     TErori::mtError, TErori::mbOK);
            failed();
            return;
        }
    }
    const QString name = TipAdev->currentText();
    // These types need a model prepared for the household and year. The names are compared
    // exactly, so a renamed type is filled from its plain model. The swap has to come before
    // WriteHeader, the first call to work with the chosen source.
    if (name == S("A.P.I.A. - 2019") || name == S("A.P.I.A.-P.J.-2019") || name == S("A.P.I.A. - 2018")
        || name == S("A.P.I.A.-P.J.-2018")) {
        QString why;
        const QString model = certificates::PrepareApiaModel(rtf.RTFSursa, m_log.DataDir, m_household.Id, year(),
                                                             m_routines, &why);
        if (model.isEmpty()) {
            QFile::remove(rtf.RTFDest);
            TErori::Instance().Mesaj(kTitle, why, TErori::mtError, TErori::mbOK);
            failed();
            return;
        }
        rtf.RTFSursa = model;
    }
    bool ok = rtf.WriteHeader();
    if (ok) {
        try {
            TContorScope progress(&TContor::Instance(), S("Caut datele..."), 20);
            collectValues(rtf);
        } catch (const std::exception& e) {
            QFile::remove(rtf.RTFDest);
            TErori::Instance().Mesaj(kTitle, dialogparts::errorText(e), TErori::mtError, TErori::mbOK);
            failed();
            return;
        }
        // The cut runs over the collected values in one place, after the last marker and before
        // Generate uses them, so the chapter builders need not care about code references.
        for (QByteArray& v : rtf.Values)
            v = certificates::CutCodeReferences(v);
        // Finish is skipped when Generate fails; the file is then removed in the else branch
        // below, as it is when WriteHeader fails.
        ok = rtf.Generate(1) && rtf.Finish();
    }
    Issued = ok ? 1 : 0;
    if (ok) {
        QString why;
        // An empty result alone is not an error. It is logged only when a reason comes with it,
        // and the certificate counts as issued either way.
        if (certificates::RepeatHeaderRows(rtf.RTFDest, m_routines.TempDir, &why).isEmpty() && !why.isEmpty())
            // The RTF stays: a whole certificate, only its table headers are not repeated.
            m_log.AddLog(S("Adeverinta ") + holder + S(" ramane RTF, fara capul de tabel repetat: ") + why);
        m_log.AddLog(S("Eliberare Adeverinta ") + holder + S("."));
    } else {
        QFile::remove(rtf.RTFDest);
        failed();
    }
    accept();
}

// Collects the marker and value pairs in Rtf: form and town hall first, then household, persons
// and chapters. It writes no file and lets exceptions through to ListButonClick, which removes the
// started document.
void TAdeverintaF::collectValues(TRTFReplace& Rtf)
{
    const HouseholdView& h = m_household;
    const TownHall& town = m_log.Identity;
    const int t = h.Type;
    const QString date = S("dd.MM.yyyy");
    // A receipt number that is 0, empty or not a whole number leaves a line to be filled in by
    // hand.
    Rtf.AddPair(S("[CHITNR]"), NrChit->text().toLongLong() > 0 ? NrChit->text() : S("____________"));
    Rtf.AddPair(S("[CHITDATA]"), DataChit->date().toString(date));
    Rtf.AddPair(S("[NR]"), NrAdev->text());
    Rtf.AddPair(S("[DATAADEV]"), DataAdev->date().toString(date));
    Rtf.AddPair(S("[JUDET]"), town.CountyName());
    Rtf.AddPair(S("[LOCALITATEA]"), town.Commune);
    Rtf.AddPair(S("[ROL]"), h.ListOpen ? h.Field(S("ROL")) : S(" ____"));
    static const char* const articles[] = {"comunei", "orasului", "municipiului"};
    // Outside 0 to 2 there is no article to choose, so no pair is added for this marker.
    if (town.Kind >= 0 && town.Kind <= 2)
        Rtf.AddPair(S("[LOCART]"), S(articles[town.Kind]));
    const QString other = AlteMentiuni->toPlainText().trimmed();
    Rtf.AddPair(S("[ALTEMENTIUNI]"), other.isEmpty() ? S(" ") : other);
    Rtf.AddPair(S("[SERVESTE]"), Serveste->text());
    Rtf.AddPair(S("[INTOCMIT]"), Intocmit->text());
    Rtf.AddPair(S("[PRIMAR]"), town.Mayor);
    Rtf.AddPair(S("[SECRETAR]"), town.Secretary);
    Rtf.AddPair(S("[ADRESA]"), certificates::AddressText(h, town));
    Rtf.AddPair(S("[STR1]"), h.Field(S("STRADA1")));
    Rtf.AddPair(S("[NR1]"), h.Field(S("NR1")));
    Rtf.AddPair(S("[POZ]"), h.Position);
    Rtf.AddPair(S("[TIP]"), h.TypeText);
    Rtf.AddPair(S("[VOL]"), h.Volume);
    Rtf.AddPair(S("[SAT]"), h.Locality);
    Rtf.AddPair(S("[ANUL]"), QString::number(year()));
    Rtf.AddPair(S("[SOCIETATE]"), h.Field(S("NUMEAF")));
    Rtf.AddPair(S("[SEDIU]"), t > 2 ? h.Field(S("SEDIUF")) : certificates::FiscalDomicileText(h));
    // Above type 2 the codes come from the representative fields CUIR and NUIR, otherwise from the
    // first person's CNP1 and NUI1.
    const QString cui = h.Field(t > 2 ? S("CUIR") : S("CNP1"));
    Rtf.AddPair(S("[CUI]"), cui.isEmpty() ? S(" ") : cui);
    Rtf.AddPair(S("[NUI]"), h.Field(t > 2 ? S("NUIR") : S("NUI1")));
    QString detailed;
    if (t > 2) {
        detailed = certificates::LegalEntityText(h);
        Rtf.AddPair(S("[PJDETALIAT]"), detailed);
    }
    // The text stays empty for types 1 and 2, where addPersons does not read it.
    addPersons(Rtf, detailed);

    // The norms window serves only as a reader here: it is created, loaded and handed to the
    // chapter texts without being shown. LoadValues must run before FromWindow takes the values.
    TVenituriF norms(m_log);
    norms.LoadValues();
    const QDate today = m_log.Now().date();
    // The fourth number is the year's place counted from 2015, held between 1 and 5: 2017 gives 3,
    // 2014 gives 0 and is raised to 1, and 2023 gives 9 and is lowered to 5.
    certificates::ChapterTexts c(Rtf, m_log.DataDir, h.Id, year(), qBound(1, year() - 2014, 5), today,
                                 certificates::IncomeNorms::FromWindow(norms));
    auto step = [] { TContor::Instance().Step(); };
    auto add = [&](const char* marker, const QString& value) {
        Rtf.AddPair(S(marker), value);
    };
    step(); add("[CAP2A]", c.Cap2aText(S("2A")));
    step(); Rtf.AddRTF(S("[CAP2B]"), c.Cap2bText());
    step(); add("[CAP3]", c.AreaChapterText(S("3")));
    step(); add("[CAP4A]", c.AreaChapterText(S("4A")));
    step(); add("[CAP4A1]", c.AreaChapterText(S("4A1")));
    step(); add("[CAP4B1]", c.SquareMetreChapterText(S("4B1")));
    step(); add("[CAP4B2]", c.SquareMetreChapterText(S("4B2")));
    step(); add("[CAP4C]", c.SquareMetreChapterText(S("4C")));
    step(); add("[CAP5A]", c.Cap5aText(S("5A")));
    step(); add("[CAP5B]", c.Cap5bText(S("5B")));
    step(); add("[CAP5C]", c.AreaChapterText(S("5C")));
    step(); add("[CAP5D]", c.AreaChapterText(S("5D")));
    step(); add("[CAP6]", c.AreaChapterText(S("6")));
    step(); add("[CAP7]", c.AnimalChapterText(S("7")));
    step(); add("[CAP8]", c.AnimalChapterText(S("8")));
    step(); add("[CAP9]", c.Cap9Text(S("9")));
    step(); add("[CAP10A]", c.Cap10aText(S("10A")));
    step(); add("[CAP10B]", c.Cap10bText(S("10B")));
    step(); add("[CAP11]", c.Cap11Text());
    // This call and the two for chapter 15 return no text to add; c received Rtf in its
    // constructor and puts the rows there itself.
    c.AddCap12Rows();
    step(); add("[CAP16]", c.Cap16Text());
    step(); c.AddCap15aRows();
    step(); c.AddCap15bRows();
    // Copied only after the last chapter call on c; both income markers are rounded from this
    // value.
    YearlyIncome = c.YearlyIncome;
    // Halves go to the even neighbour (the default rounding mode).
    add("[VENIT]", QString::number(qint64(std::nearbyint(YearlyIncome))) + S(" lei;"));
    // The monthly figure divides the unrounded yearly one. With 41.6 the year prints 42 and the
    // month 3.47 becomes 3, whereas dividing the printed 42 would give 3.5 and print 4.
    add("[VENITLUNAR]", QString::number(qint64(std::nearbyint(YearlyIncome / 12.0))) + S(" lei;"));
}

// Adds the markers for the holder, the second holder and the members. Member data comes from Cap1
// for the same household and year; Detailed is used only for types above 2, where it fills
// "[CNP]".
void TAdeverintaF::addPersons(TRTFReplace& Rtf, const QString& Detailed)
{
    const HouseholdView& h = m_household;
    std::vector<sql::FieldInfo> fields;
    const auto rows = sql::Database::instance().select(
        S("SELECT NUME, INIT, PRENUME, CNP, DENUM, DECEDAT FROM ")
            + dialogparts::quotedTable(m_log.DataDir, "Cap1.dbf") + S("\nWHERE IDID=? AND ANUL=?\nORDER BY RAND"),
        {h.Id, year()}, &fields);
    auto col = [&](size_t r, int c) { return rows[r][size_t(c)].toString(); };
    // The names number the columns of the SELECT above, so a change in its field list must be
    // repeated here in the same order.
    enum { Nume, Init, Prenume, Cnp, Denum, Decedat };
    const int n = int(rows.size());
    // Takes a position in the holder lists as a row number, which holds because both follow the
    // order of the members. A position without a row gives an empty code.
    auto codeOf = [&](int k) { return k >= 0 && k < n ? col(size_t(k), Cnp).trimmed() : QString(); };
    if (h.Type > 2) {
        Rtf.AddPair(S("[NUMECAP]"), h.Field(S("NUMEAF")));
        // As a person's name carries the CNP, a legal person's carries its codes.
        QString holder = h.Field(S("NUMEAF"));
        for (const auto& [label, field] : {std::pair{"CUI", "CUIR"}, std::pair{"NUI", "NUIR"}}) {
            const QString code = h.Trimmed(S(field));
            if (!code.isEmpty())
                holder += S(" ") + S(label) + S(" ") + code;
        }
        Rtf.AddPair(S("[TITULAR]"), holder);
        Rtf.AddPair(S("[CNP]"), Detailed);
    } else {
        QString holder = Titular->currentText();
        Rtf.AddPair(S("[NUMECAP]"), holder);
        Rtf.AddPair(S("[NRPERS]"), QString::number(n) + S(" (") + TForm1Routines::NumberInWords(n) + S(")"));
        // The lookup uses the plain name, so it must come before the CNP is appended. A holder
        // typed by hand who is not in the list gives -1: the name is printed without a code and no
        // "[CNP]" pair is added.
        const int k = Titular->findText(holder, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (k >= 0) {
            const QString code = codeOf(k);
            if (!code.isEmpty())
                holder += S(" CNP ") + code;
            Rtf.AddPair(S("[CNP]"), code);
        }
        Rtf.AddPair(S("[TITULAR]"), holder);
    }
    QString second = Titular2->currentText();
    if (!second.trimmed().isEmpty())
        Rtf.AddPair(S("[TITULAR2FARACNP]"), second);
    // Only a second holder found among the members gets a code and a capacity; a typed stranger
    // appears by name alone.
    const int k2 = second.isEmpty() ? -1 : Titular2->findText(second, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (k2 >= 0) {
        const QString code = codeOf(k2);
        if (!code.isEmpty())
            second += S(" CNP ") + code;
        if (!Calitate->currentText().trimmed().isEmpty())
            second += S(" in calitate de ") + Calitate->currentText();
    }
    // The joining " si " belongs to the value, so a model can put this marker directly behind
    // "[TITULAR]" and show just a blank when there is no second holder.
    Rtf.AddPair(S("[TITULAR2]"), second.isEmpty() ? S(" ") : S(" si ") + second);

    // Builds all members as one running text. Each entry ends in a comma, and the last comma is
    // turned into a semicolon below, so two members read "..., ...;".
    QString members;
    for (int r = 0; r < n; ++r) {
        if (r > 0)
            members += QLatin1Char(' ');
        members += col(size_t(r), Nume) + QLatin1Char(' ');
        if (!col(size_t(r), Init).trimmed().isEmpty())
            members += col(size_t(r), Init) + S(". ");
        members += col(size_t(r), Prenume);
        if (!codeOf(r).isEmpty())
            members += S(" CNP ") + col(size_t(r), Cnp);
        members += S(" in calitate de ") + col(size_t(r), Denum);
        if (col(size_t(r), Decedat) == S("DA"))
            members += S(" decedat");
        members += QLatin1Char(',');
    }
    // A single row with a blank name stands for a household without members, just like no row at
    // all. In the last branch at least one entry was written, so the index of the final character
    // is valid.
    if (n == 0)
        members = S(" gospodarie fara membri;");
    else if (n == 1 && col(0, Nume).trimmed().isEmpty())
        members = S("gospodarie fara membri;");
    else
        members[members.size() - 1] = QLatin1Char(';');
    Rtf.AddPair(S("[CAP1]"), members);
    // Here each named member becomes a pair of its own under the same marker. Unlike the running
    // text above, the initial is cut to one letter and the sex, worked out from the CNP, is added.
    for (int r = 0; r < n; ++r) {
        if (col(size_t(r), Nume).trimmed().isEmpty())
            continue;
        QString line = col(size_t(r), Nume).trimmed() + QLatin1Char(' ');
        if (!col(size_t(r), Init).trimmed().isEmpty())
            line += col(size_t(r), Init).left(1) + S(". ");
        line += col(size_t(r), Prenume) + S(" CNP ") + col(size_t(r), Cnp) + S(", sex ")
                + TCNPEdit::SexOf(col(size_t(r), Cnp).trimmed()) + S(",") + S(" in calitate de ") + col(size_t(r), Denum);
        if (col(size_t(r), Decedat) == S("DA"))
            line += S(" decedat");
        Rtf.AddPair(S("[CAP1L]"), line);
    }
}
