// The two command menus: their entries in order, finding an entry by its captions, and the
// buttons that drop them down.
#include "fixture.h"

#include "platform/ui/messagewindow.h"
#include "app/shell/mainmenus.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Reads only the menu's own level: a sub-menu counts as one caption, its title. In an action's
// text "&&" stands for a literal ampersand and a single "&" marks the shortcut letter, so only the
// pair is reduced here. A stray shortcut mark stays in the result and makes the comparison fail.
QStringList captions(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out << a->text().replace(QLatin1String("&&"), QLatin1String("&"));
    return out;
}

} // namespace

TEST(MainMenus, EntriesInOrder)
{
    QWidget parent;
    // Both menus are declared after parent and so are destroyed before it. In the other order, a
    // menu that is a child of parent would be deleted twice.
    std::unique_ptr<QMenu> reports(mainmenus::BuildReports(&parent));
    std::unique_ptr<QMenu> utilities(mainmenus::BuildUtilities(&parent));
    EXPECT_EQ(reports->objectName(), QStringLiteral("PopupMenu1"));
    EXPECT_EQ(utilities->objectName(), QStringLiteral("PopupMenu2"));
    EXPECT_EQ(captions(reports.get()),
              (QStringList{"Liste Persoane", "Tabele centralizatoare - Anexa 2", "Totaluri pe capitole",
                           "Contracte de Arenda", "Borderou Acte de proprietate - Total",
                           "Raport Contabilitate / Curte Conturi", "Liste dupa bunuri in proprietate",
                           "Tabel detinatori de pasuni si fanete", "Repertoar Pozitii", "Nomenclator stradal",
                           "PAID - Lista Constructiilor cu destinatia locuinta", "Listeaza Registrul Agricol",
                           "Raport Statistic eSOP - Cladiri anexe", "R.A.N. - Export date in R.A.N.",
                           "Recensamant general agricol 2020"}));
    EXPECT_EQ(captions(utilities.get()),
              (QStringList{"Salvare / Incarcare baza de date", "Adaugare date dintr-o salvare",
                           "Copie datele de pe un An pe altul", "Manevre diverse", "Modificare modele de listare",
                           "Condica de sugestii", "Legislatie", "Manual de utilizare",
                           "Verificare integritate date", "Istoricul modificarii datelor"}));
    // Sub-menus three deep, and the legal texts by their names.
    QAction* bacau = mainmenus::Entry(reports.get(), {"Contracte de Arenda", "Situatie D.A.J.", "Format Bacau"});
    // Has to be an ASSERT: the next line dereferences the pointer.
    ASSERT_TRUE(bacau);
    EXPECT_FALSE(bacau->menu());
    EXPECT_EQ(captions(mainmenus::Entry(reports.get(), {"Recensamant general agricol 2020"})->menu()),
              (QStringList{"L1 ... L4", "LN", "C1"}));
    EXPECT_EQ(mainmenus::Entry(utilities.get(), {"Legislatie", "O.G. 28 / 2008"})->objectName(),
              QStringLiteral("Pop3"));
    EXPECT_EQ(mainmenus::Entry(utilities.get(), {"Modificare modele de listare", "Model Opis"})->text(),
              QStringLiteral("Model Opis"));
    // The first caption matches and the second does not: the result is null, not the deepest entry
    // found.
    EXPECT_EQ(mainmenus::Entry(utilities.get(), {"Legislatie", "Nimic"}), nullptr);
    // The lists above hold 15 and 10 captions, so these totals also count entries inside
    // sub-menus. Adding an entry to a sub-menu changes them too.
    EXPECT_EQ(mainmenus::AllEntries(reports.get()).size(), 36);
    EXPECT_EQ(mainmenus::AllEntries(utilities.get()).size(), 21);
}

TEST(MainMenus, ConnectedEntryRunsAndEnablesItsSubMenu)
{
    QWidget parent;
    std::unique_ptr<QMenu> utilities(mainmenus::BuildUtilities(&parent));
    QAction* sub = mainmenus::Entry(utilities.get(), {"Modificare modele de listare"});
    QAction* opis = mainmenus::Entry(utilities.get(), {"Modificare modele de listare", "Model Opis"});
    int runs = 0;
    mainmenus::Connect(opis, &parent, [&runs] { ++runs; });
    // The flag is the read-only one: false gives full rights, true below takes them away.
    mainmenus::ApplyRights(utilities.get(), false);
    EXPECT_TRUE(sub->isEnabled());
    EXPECT_TRUE(opis->isEnabled());
    // trigger() does nothing on a disabled action, so the count of 1 also proves that the entry
    // was really usable.
    opis->trigger();
    EXPECT_EQ(runs, 1);
    mainmenus::ApplyRights(utilities.get(), true);
    EXPECT_FALSE(sub->isEnabled());
    // Other sub-menus without a connected entry stay off.
    EXPECT_FALSE(mainmenus::Entry(utilities.get(), {"Legislatie"})->isEnabled());
}

TEST(MainMenus, ButtonsDropTheirMenuBelowThem)
{
    TErori::ScriptScope script;
    form3test::MainWindow m;
    // These buttons stay hidden until a login, so they are shown by hand and the test needs no
    // password step.
    m.form.MBut2->show();
    m.form.MBut3->show();
    m.form.show();
    QCoreApplication::processEvents();
    // Key_unknown marks a button for which no shortcut is tried.
    const struct { QToolButton* button; QMenu* menu; Qt::Key key; } cases[] = {
        {m.form.MBut2, m.form.PopupMenu1, Qt::Key_F2},
        {m.form.MBut3, m.form.PopupMenu2, Qt::Key_unknown},
    };
    for (const auto& c : cases) {
        c.button->click();
        EXPECT_TRUE(c.menu->isVisible());
        // The menu's top left corner meets the button's bottom left one: a button 40 high at
        // screen position (100, 50) puts the menu at (100, 90).
        EXPECT_EQ(c.menu->pos(), c.button->mapToGlobal(QPoint(0, c.button->height())));
        // Closed again so that the check after the key press cannot pass on the menu the click
        // opened.
        c.menu->hide();
        if (c.key != Qt::Key_unknown) {
            // The key goes to the year box, not to the window, so the shortcut must work while a
            // child control has the input.
            QTest::keyClick(m.form.Anul, c.key);
            EXPECT_TRUE(c.menu->isVisible());
            c.menu->hide();
        }
    }
    m.form.hide();
}
