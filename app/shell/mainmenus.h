// mainmenus: the main window's two command menus, "Rapoarte" (PopupMenu1) and "Utilitare"
#pragma once
// The main window's two command menus, "Rapoarte" (PopupMenu1) and "Utilitare" (PopupMenu2),
// with every entry and sub-menu in its order.
//
// An entry does nothing until the code of its feature connects it (Connect); an entry that is
// not connected stays disabled. Four entries need full rights ("Salvare / Incarcare baza de
// date", "Adaugare date dintr-o salvare", "Modificare modele de listare", "Listeaza Registrul
// Agricol"): ApplyRights disables them in read-only work whether connected or not. Three
// refuse read-only work with a message titled for the entry ("Liste Bunuri", "Copiere Vie",
// "Copiere Paduri"): there they stay enabled and show the refusal instead of their handler.
// An entry not connected says "In curand" in its tooltip. A sub-menu is enabled while one of
// its entries is.
//
//   QAction* a = mainmenus::Entry(form3->PopupMenu2, {"Verificare integritate date"});
//   mainmenus::Connect(a, form3, [] { ... });
//   mainmenus::ApplyRights(form3->PopupMenu2, Form1->ReadOnly);
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QMenu;
class QObject;
class QWidget;

namespace mainmenus {

QMenu* BuildReports(QWidget* parent);    // objectName "PopupMenu1"
QMenu* BuildUtilities(QWidget* parent);  // objectName "PopupMenu2"

// The entry reached through the captions from the top of the menu (a sub-menu's own entry
// when the path ends at one); nullptr when there is none.
QAction* Entry(QMenu* menu, const QStringList& captions);

// Runs handler (in context's lifetime) when the entry is chosen, and counts the entry as
// connected from now on.
void Connect(QAction* entry, QObject* context, std::function<void()> handler);
bool Connected(const QAction* entry);

// Whether the entry is one of the four that need full rights.
bool NeedsFullRights(const QAction* entry);

// The title of the entry's refusal in read-only work; empty when it has none.
QString RefusalTitle(const QAction* entry);
// Shows the entry's refusal when it has one and the menu is in read-only work; true then.
bool Refuses(const QAction* entry);
// The refusal of work that needs the password, under the given title.
void Refusal(const QString& title);

// Enables the connected entries, except the full-rights ones in read-only work, and the
// sub-menus that hold an enabled entry.
void ApplyRights(QMenu* menu, bool readOnly);

// Every entry of the menu and its sub-menus, depth first, in order (sub-menus' own entries
// included, separators left out).
QList<QAction*> AllEntries(QMenu* menu);

} // namespace mainmenus
