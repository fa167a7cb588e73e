/*
 * Builds the two drop-down menus from tables and decides which entries can be chosen. What is
 * known of an entry is kept on its QAction as properties: the table sets the rights and the
 * refusal title, Connect marks it as having a handler, and ApplyRights combines these with
 * read-only work. The order is therefore build, connect, apply; until it is applied again, a newly
 * connected entry stays greyed out. Other code finds entries by their captions, through Entry.
 */
#include "app/shell/mainmenus.h"

#include "platform/ui/messagewindow.h"

#include <QAction>
#include <QMenu>
#include <QVariant>

#include <vector>

namespace mainmenus {

namespace {

// These names are the keys of the properties on the actions; the setters and the readers below
// share them, so that both sides always mean the same key.
const char* const kConnected = "mainmenuConnected";
const char* const kFullRights = "mainmenuFullRights";
const char* const kRefusal = "mainmenuRefusal";
const char* const kReadOnly = "mainmenuReadOnly";
const char* const kSoon = "In curand";

// One row of a menu table. The rows stand in display order, the first at depth 0, and a row may be
// at most one level deeper than the row before it.
struct Item {
    int depth;             // 0 top level, 1 inside the sub-menu above, ...
    const char* caption;
    const char* name = nullptr;
    // Greys the entry out in read-only work, whereas a refusal title keeps it choosable there and
    // answers the click with a message.
    bool fullRights = false;
    const char* refusal = nullptr;   // title of the refusal in read-only work
};

const std::vector<Item>& reportsItems()
{
    // Callers look entries up by these captions, so a changed caption has to be changed in their
    // paths as well.
    static const std::vector<Item> items = {
        {0, "Liste Persoane"},
        {1, "Evidenta populatiei"},
        {1, "Lista persoane dupa varsta"},
        {1, "Centralizator Familii - Numar membri"},
        {1, "Borderou Componenta gospodariei"},
        {1, "Tip gospodarie"},
        {0, "Tabele centralizatoare - Anexa 2"},
        {0, "Totaluri pe capitole"},
        {0, "Contracte de Arenda"},
        {1, "Verificare parcele arendate de doua ori"},
        {1, "Situatie D.A.J."},
        {2, "Format Valcea"},
        {2, "Format Bacau"},
        {1, "Raport statistic"},
        {0, "Borderou Acte de proprietate - Total"},
        {0, "Raport Contabilitate / Curte Conturi"},
        {1, "Terenuri"},
        {1, "Constructii"},
        {1, "Cumulat"},
        {0, "Liste dupa bunuri in proprietate", nullptr, false, "Liste Bunuri"},
        {0, "Tabel detinatori de pasuni si fanete"},
        {0, "Repertoar Pozitii"},
        {0, "Nomenclator stradal"},
        {1, "Dupa gospodarii"},
        {1, "Dupa strazi"},
        {1, "Dupa strazi si numere pare/impare"},
        {0, "PAID - Lista Constructiilor cu destinatia locuinta"},
        {0, "Listeaza Registrul Agricol", nullptr, true},
        {0, "Raport Statistic eSOP - Cladiri anexe"},
        {0, "R.A.N. - Export date in R.A.N."},
        {1, "Export Date"},
        {1, "Interpretare erori"},
        {0, "Recensamant general agricol 2020"},
        {1, "L1 ... L4"},
        {1, "LN"},
        {1, "C1"},
    };
    return items;
}

const std::vector<Item>& utilitiesItems()
{
    // The third value becomes the action's object name; the "Legislatie" entries use it to find
    // their document.
    static const std::vector<Item> items = {
        {0, "Salvare / Incarcare baza de date", nullptr, true},
        {0, "Adaugare date dintr-o salvare", nullptr, true},
        {0, "Copie datele de pe un An pe altul"},
        {0, "Manevre diverse"},
        {1, "Cap.2 a) - Copie Total vie (04) la Vie pe rod (05).", nullptr, false, "Copiere Vie"},
        {1, "Cap.2 a) - Copie Paduri si alte terenuri (11) la Din care paduri (12)", nullptr, false,
         "Copiere Paduri"},
        {1, "Cap.7 - Copie datele din Sem.I pe Sem.II"},
        {1, "La Cap.11 - stabileste zonele pe localitati"},
        {1, "Recalculeaza Cap.3"},
        {0, "Modificare modele de listare", nullptr, true},
        {1, "Model Opis"},
        {0, "Condica de sugestii"},
        {0, "Legislatie"},
        {1, "H.G.218 / 09.04.2015", "Pop1"},
        {1, "Norme - Ordin 734/29.04.2015 / M.O.675 / 04.09.2015", "Pop2"},
        {1, "O.G. 28 / 2008", "Pop3"},
        {1, "O.G./21.01.2014 modificare OG 28/2008", "Pop4"},
        {1, "O.A.P.289/2017 - M.O.62/2018", "Pop5"},
        {0, "Manual de utilizare"},
        {0, "Verificare integritate date"},
        {0, "Istoricul modificarii datelor"},
    };
    return items;
}

// Captions are shown as they stand: a '&' would otherwise mark a shortcut letter.
QString shown(const char* caption)
{
    // "A & B" becomes "A && B", which Qt draws with a single sign.
    return QString::fromUtf8(caption).replace(QLatin1Char('&'), QLatin1String("&&"));
}

// Undoes what shown did, so that Entry can compare with the caption as it stands in the table.
QString plain(const QString& text)
{
    QString t = text;
    return t.replace(QLatin1String("&&"), QLatin1String("&"));
}

QMenu* build(QWidget* parent, const char* name, const std::vector<Item>& items)
{
    auto* top = new QMenu(parent);
    top->setObjectName(QString::fromLatin1(name));
    top->setToolTipsVisible(true);
    // The menu at each depth entries are added to now.
    std::vector<QMenu*> open{top};
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        // Closes the sub-menus deeper than this row. After "Format Bacau" (depth 2) three menus
        // are open; "Raport statistic" (depth 1) cuts them to two, so it lands in "Contracte de
        // Arenda". A row that skipped a level would make the list grow with a null menu.
        open.resize(size_t(it.depth) + 1);
        // A row is a sub-menu exactly when the next row is deeper; the last row never is.
        const bool hasChildren = i + 1 < items.size() && items[i + 1].depth > it.depth;
        QAction* action = nullptr;
        if (hasChildren) {
            QMenu* sub = open.back()->addMenu(shown(it.caption));
            sub->setToolTipsVisible(true);
            action = sub->menuAction();
            open.push_back(sub);
        } else {
            action = open.back()->addAction(shown(it.caption));
            action->setEnabled(false);
        }
        if (it.name)
            action->setObjectName(QString::fromLatin1(it.name));
        action->setProperty(kFullRights, it.fullRights);
        if (it.refusal) {
            action->setProperty(kRefusal, QString::fromUtf8(it.refusal));
            // Connected while the menu is built, ahead of any handler from Connect. Qt calls slots
            // in the order of connection, so the refusal speaks first.
            QObject::connect(action, &QAction::triggered, action, [action] { Refuses(action); });
        }
    }
    // Nothing is connected yet, so this first pass greys out the whole menu and gives it the "In
    // curand" tooltips.
    ApplyRights(top, false);
    return top;
}

struct State {
    bool enabled = false;
    bool connected = false;
};

// Whether some entry under the menu is enabled, and whether some is connected. An entry with
// nothing behind it yet says so in its tooltip; one that refuses read-only work stays
// choosable there, so that the refusal is seen.
State apply(QMenu* menu, bool readOnly)
{
    State any;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        // For a sub-menu the mark on its own row is enough: "Modificare modele de listare" closes
        // in read-only work although "Model Opis" below it has no mark.
        const bool allowed = !(readOnly && NeedsFullRights(a));
        State own;
        if (QMenu* sub = a->menu()) {
            own = apply(sub, readOnly);
        } else {
            // Stored on the entry because Refuses and the handler made by Connect need it later,
            // at the click.
            a->setProperty(kReadOnly, readOnly);
            own.connected = Connected(a);
            // "Liste dupa bunuri in proprietate" without a handler is greyed out in normal work
            // but can be chosen in read-only work, where it shows its refusal.
            own.enabled = own.connected || (readOnly && !RefusalTitle(a).isEmpty());
        }
        own.enabled = own.enabled && allowed;
        a->setEnabled(own.enabled);
        // Depends on the connection and not on the rights, so an entry closed only by read-only
        // work does not claim to be coming soon.
        a->setToolTip(own.connected ? QString() : QString::fromLatin1(kSoon));
        any.enabled = any.enabled || own.enabled;
        any.connected = any.connected || own.connected;
    }
    return any;
}

} // namespace

QMenu* BuildReports(QWidget* parent)
{
    return build(parent, "PopupMenu1", reportsItems());
}

QMenu* BuildUtilities(QWidget* parent)
{
    return build(parent, "PopupMenu2", utilitiesItems());
}

// Goes down one menu level per caption and takes the first match on each. An unknown caption, a
// path that continues below a plain entry and an empty path all give null.
QAction* Entry(QMenu* menu, const QStringList& captions)
{
    QAction* found = nullptr;
    for (const QString& caption : captions) {
        if (!menu)
            return nullptr;
        found = nullptr;
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && plain(a->text()) == caption) {
                found = a;
                break;
            }
        if (!found)
            return nullptr;
        menu = found->menu();
    }
    return found;
}

// Only marks the entry and adds the handler; enabling it is left to ApplyRights. The connection
// ends with context, and a second call for the same entry adds a second handler beside the first.
void Connect(QAction* entry, QObject* context, std::function<void()> handler)
{
    if (!entry)
        return;
    entry->setProperty(kConnected, true);
    QObject::connect(entry, &QAction::triggered, context, [entry, handler = std::move(handler)] {
        // The entry's own refusal (connected when the menu was built) has spoken already.
        if (handler && !(entry->property(kReadOnly).toBool() && !RefusalTitle(entry).isEmpty()))
            handler();
    });
}

bool Connected(const QAction* entry)
{
    return entry && entry->property(kConnected).toBool();
}

bool NeedsFullRights(const QAction* entry)
{
    return entry && entry->property(kFullRights).toBool();
}

QString RefusalTitle(const QAction* entry)
{
    return entry ? entry->property(kRefusal).toString() : QString();
}

// Speaks only if the entry has a refusal title and the last ApplyRights was for read-only work;
// the result tells whether it spoke.
bool Refuses(const QAction* entry)
{
    const QString title = RefusalTitle(entry);
    if (title.isEmpty() || !entry->property(kReadOnly).toBool())
        return false;
    Refusal(title);
    return true;
}

void Refusal(const QString& title)
{
    TErori::Instance().Mesaj(title, QStringLiteral("\rNu puteti umbla aici fara parola!"), TErori::mtError,
                             TErori::mbOK);
}

void ApplyRights(QMenu* menu, bool readOnly)
{
    if (menu)
        apply(menu, readOnly);
}

// Lists a sub-menu's own action before the entries inside it, at every depth and without
// separators. A null menu gives an empty list.
QList<QAction*> AllEntries(QMenu* menu)
{
    QList<QAction*> out;
    if (!menu)
        return out;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        out << a;
        if (QMenu* sub = a->menu())
            out << AllEntries(sub);
    }
    return out;
}

} // namespace mainmenus
