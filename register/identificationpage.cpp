/*
 * Builds a scrolling page of value labels from tables of captions and column names, and fills them
 * from the window's list query m_w.Ox. The constructor makes the panels and notes every value
 * label with its column in m_values, so that one loop in ShowTexts refreshes them. Load picks the
 * visible panels by TIPRA and then calls ShowTexts. The button leads to ModiDateIP, which runs one
 * of two dialogs on the current row and hands the accepted values to save. There the list is
 * closed, the record written and the list reopened on the same household. A negative CurrentIdid
 * means that there is no current household.
 */
#include "register/identificationpage.h"

#include "platform/ui/messagewindow.h"
#include "core/routines.h"
#include "platform/ui/dialogparts.h"
#include "register/householdwindow.h"
#include "register/identification.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// The window is the QObject parent, so it deletes this object along with itself. The widgets
// belong to Page or to widgets inside it, and the two dialogs to the window.
TIdentificationPage::TIdentificationPage(TEvidente& Window, QWidget* Page) : QObject(&Window), m_w(Window)
{
    setObjectName(QStringLiteral("IdentificationPage"));
    auto* pageLayout = new QVBoxLayout(Page);
    auto* scroll = new QScrollArea(Page);
    // Makes the body follow the width of the viewport; otherwise it would keep its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* bodyLayout = new QVBoxLayout(body);
    scroll->setWidget(body);
    pageLayout->addWidget(scroll, 1);

    // Each pair is a caption and a list column, and the column also becomes the label's object
    // name. NUME1, TipExploaS and TELEFON occur in two panels, so those names are not unique on
    // the page; both labels are still filled, as each has its own entry in m_values.
    Tabel1 = panel(body, "Tabel1", nullptr,
                   {{"Str.", "STRADA1"}, {"Nr.", "NR1"}, {"Bloc", "BLOC1"}, {"Scara", "SCARA1"}, {"Etaj", "ETAJ1"},
                    {"Apart.", "APART1"}, {"Codul exploatatiei", "CODEXPL1"}, {"Nr.unic de identificare ID:", "NUI1"},
                    {"Cod unic de identificare. (CNP-CUI-CF)", "CNP1"}, {"COD SIRUTA", "SIRUTA"},
                    {"Cap de gospodarie", "NUME1"}, {"Tipul exploatatiei", "TipExploaS"}, {"Telefon", "TELEFON"}});
    TipGosp = new QCheckBox(QStringLiteral("Tip Gospodarie"), Tabel1);
    TipGosp->setObjectName(QStringLiteral("TIPGOSP"));
    // Without mouse and focus the box cannot be changed by the user, yet it is not greyed as a
    // disabled one would be.
    TipGosp->setAttribute(Qt::WA_TransparentForMouseEvents);
    TipGosp->setFocusPolicy(Qt::NoFocus);
    // count() gives layout items, not rows: 13 fields make 26 items, so the box lands in row 26,
    // below the last field in row 12.
    static_cast<QGridLayout*>(Tabel1->layout())->addWidget(TipGosp, Tabel1->layout()->count(), 1);
    Tabel2 = panel(body, "Tabel2", "Domiciliul fiscal:",
                   {{"", "NUME1"}, {"Judetul", "JUD2"}, {"Localitatea", "LOC2"}, {"Str.", "STRADA2"}, {"Nr.", "NR2"},
                    {"Bloc", "BLOC2"}, {"Scara", "SCARA2"}, {"Etaj", "ETAJ2"}, {"Apart.", "APART2"},
                    {"COD SIRUTA", "SIRUTA2"}});
    Tabel3 = panel(body, "Tabel3", "UNITATI CU PERSONALITATE JURIDICA",
                   {{"Denumirea unitatii", "NUME3"}, {"Judetul", "JUD3"}, {"Localitatea", "LOC3"},
                    {"Cod SIRUTA", "SIRUTA3"}, {"Strada", "STRADA3"}, {"Numar", "NR3"}, {"Bloc", "BLOC3"},
                    {"Scara", "SCARA3"}, {"Etaj", "ETAJ3"}, {"Apart.", "APART3"},
                    {"Reprezentantul legal al unitatii cu pers.juridica care are teren in proprietate", nullptr},
                    {"Nume si prenume", "NUMER"}, {"Domiciliul fiscal: Localitatea", "LOCR"},
                    {"COD SIRUTA", "SIRUTAR"}, {"Str.", "STRADAR"}, {"Nr.", "NRR"}, {"Bloc", "BLOCR"},
                    {"Scara", "SCARAR"}, {"Etaj", "ETAJR"}, {"Apart.", "APARTR"},
                    {"Cod unic de identificare. (CNP-CUI-CF)", "CUIR"}, {"Nr.unic de identificare ID:", "NUIR"},
                    {"Tipul exploatatiei", "TipExploaS"}, {"Telefon", "TELEFON"}});
    // A child of Tabel3, so it can be seen only while Tabel3 is shown.
    Tabel4 = panel(Tabel3, "Tabel4", nullptr,
                   {{"Denumirea subunitatii", "NUME4"}, {"Sediul/Localitatea", "LOC4"}, {"Judetul", "JUD4"},
                    {"Str.", "STRADA4"}, {"Nr.", "NR4"}, {"Bloc", "BLOC4"}, {"Scara", "SCARA4"}, {"Etaj", "ETAJ4"},
                    {"Apart.", "APART4"}, {"Codul exploatatiei", "CODEXPL4"}});
    auto* t3 = static_cast<QGridLayout*>(Tabel3->layout());
    // The 24 entries of Tabel3 fill rows 0 to 23, so rowCount() is the first free row, 24.
    t3->addWidget(Tabel4, t3->rowCount(), 0, 1, 2);
    bodyLayout->addWidget(Tabel1);
    bodyLayout->addWidget(Tabel2);
    bodyLayout->addWidget(Tabel3);
    bodyLayout->addStretch();
    // Nothing shows until Load has chosen the panels. Tabel4 needs no call here because it goes
    // with its parent.
    for (QWidget* f : {Tabel1, Tabel2, Tabel3}) f->hide();

    // The button bar is a child of the window: read-only work hides it by its name.
    Panel5 = new QFrame(Page);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    auto* bar = new QHBoxLayout(Panel5);
    DateIdB = new QPushButton(QStringLiteral("M&odifica Datele"), Panel5);
    DateIdB->setObjectName(QStringLiteral("DateIdB"));
    bar->addWidget(DateIdB);
    bar->addStretch();
    pageLayout->addWidget(Panel5);

    ModiIdentif = new TModiIdentif(Window.Routines(), Window.Siruta, &Window);
    // A callback instead of a copied text: the dialog gets the year shown at the moment it asks.
    ModiIdentif->Year = [this] { return m_w.Anul->text(); };
    ModiIdentif2 = new TModiIdentif2(Window.Routines(), Window.Siruta, &Window);

    connect(DateIdB, &QPushButton::clicked, this, &TIdentificationPage::ModiDateIP);
}

// Lays out one grid row per entry and appends the value labels to m_values. The pointers kept
// there are valid only as long as the panel exists.
QWidget* TIdentificationPage::panel(QWidget* parent, const char* name, const char* title,
                                   std::initializer_list<std::pair<const char*, const char*>> fields)
{
    auto* box = new QGroupBox(title ? QString::fromUtf8(title) : QString(), parent);
    box->setObjectName(QLatin1String(name));
    auto* grid = new QGridLayout(box);
    int row = 0;
    for (const auto& [label, column] : fields) {
        auto* caption = new QLabel(QString::fromUtf8(label), box);
        // An entry without a column is a bold heading across both grid columns. It gets no entry
        // in m_values, so ShowTexts leaves it alone.
        if (!column) {
            QFont f = caption->font();
            f.setBold(true);
            caption->setFont(f);
            grid->addWidget(caption, row++, 0, 1, 2);
            continue;
        }
        auto* value = new QLabel(box);
        value->setObjectName(QLatin1String(column));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont f = value->font();
        f.setBold(true);
        value->setFont(f);
        grid->addWidget(caption, row, 0);
        grid->addWidget(value, row++, 1);
        // These two columns are displayed with a prefix, so a stored 123 reads RO123; the record
        // itself is not changed.
        const bool unique = qstrcmp(column, "NUI1") == 0 || qstrcmp(column, "NUIR") == 0;
        m_values.push_back({value, QLatin1String(column), unique ? QStringLiteral("RO") : QString()});
    }
    grid->setColumnStretch(1, 1);
    return box;
}

void TIdentificationPage::Load()
{
    // TIPRA is read only when there is a household. Otherwise the type is 0, which falls on the
    // Tabel3 side, shown with empty texts.
    const int tip = m_w.CurrentIdid() >= 0 ? int(m_w.Ox.AsInteger(QStringLiteral("TIPRA"))) : 0;
    const bool persons = tip == 1 || tip == 2;
    Tabel1->setVisible(persons);
    Tabel2->setVisible(persons);
    Tabel3->setVisible(!persons);
    Tabel4->setVisible(tip == 4);
    ShowTexts();
}

void TIdentificationPage::ShowTexts()
{
    const bool row = m_w.CurrentIdid() >= 0;
    for (const Value& v : m_values) {
        const QString text = row ? m_w.Ox.AsString(v.column) : QString();
        // An empty value stays empty instead of showing a lone prefix.
        v.label->setText(text.isEmpty() ? text : v.prefix + text);
    }
    TipGosp->setChecked(row && m_w.Ox.AsString(QStringLiteral("TIPGOSP")) == QLatin1String("X"));
}

void TIdentificationPage::ModiDateIP()
{
    const qint64 idid = m_w.CurrentIdid();
    if (idid < 0) return;
    const int tip = int(m_w.Ox.AsInteger(QStringLiteral("TIPRA")));
    // Reads the list's current row at the time of the call, so it may be used only while Ox is
    // open, that is before save.
    const auto record = [this](const char* column) { return m_w.Ox.AsString(QLatin1String(column)); };
    identif::ColumnValues values;
    try {
        if (tip == 1 || tip == 2) {
            ModiIdentif->FillLists(tip);
            QString name = record("NUME1").trimmed();
            // A record with a blank NUME1 takes the name that HeadName finds for this household
            // and the displayed year.
            if (name.isEmpty()) name = identif::HeadName(m_w.Routines().DataDir, idid, m_w.Anul->text());
            ModiIdentif->Load(record, name);
            // When the dialog is not accepted, the method ends before save, so the list stays open
            // and the record untouched.
            if (!ModiIdentif->Execute(QString::number(idid), tip)) return;
            values = ModiIdentif->Values();
        } else {
            ModiIdentif2->FillLists(tip);
            ModiIdentif2->Load(record);
            // These defaults are set after Load and only in the dialog's fields; they can reach
            // the record only if Execute returns true.
            if (tip == 3) {
                // The town hall's county only for an entity without one: a seat elsewhere stays.
                if (record("JUD3").trimmed().isEmpty() && m_w.TownCounty)
                    ModiIdentif2->SetText("Jud3", m_w.TownCounty());
                if (ModiIdentif2->Text("Loc3").isEmpty()) ModiIdentif2->SetText("Loc3", m_w.DBText2->text());
                if (record("SIRUTA3").trimmed().isEmpty()) ModiIdentif2->SetText("Siruta3", record("SIRUTA"));
            }
            if (!ModiIdentif2->Execute(tip)) return;
            values = ModiIdentif2->Values();
        }
    } catch (const std::exception& e) {
        // A failure while preparing or running a dialog ends here, before the list is closed or
        // anything written.
        TErori::Instance().Mesaj(m_w.windowTitle(), dialogparts::errorText(e), TErori::mtError, TErori::mbOK);
        return;
    }
    save(idid, values);
}

void TIdentificationPage::save(qint64 Idid, const identif::ColumnValues& Values)
{
    // The list is read again after the write, failed or not, and stays on the household.
    QString failure;
    // From here until ReopenListOn returns, Ox has no row to read.
    m_w.Ox.Close();
    try {
        identif::Save(m_w.Routines().DataDir, Idid, Values);
    } catch (const std::exception& e) {
        failure = dialogparts::errorText(e);
    }
    // A separate try, so that the list is reopened even when the write has failed.
    try {
        m_w.ReopenListOn(Idid);
    } catch (const std::exception& e) {
        // The write error takes precedence, since it came first; at most one message appears.
        if (failure.isEmpty()) failure = dialogparts::errorText(e);
    }
    if (!failure.isEmpty())
        TErori::Instance().Mesaj(m_w.windowTitle(), failure, TErori::mtError, TErori::mbOK);
}
