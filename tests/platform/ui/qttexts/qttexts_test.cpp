// Qt's own texts read in Romanian once the program installed its translations.
#include "platform/ui/qttexts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

TEST(QtTexts, StandardButtonsAndTheEditMenuAreRomanian)
{
    // Installed before any widget is built, because Qt looks up the text of a standard button when
    // it creates the button.
    qttexts::Install(*qApp);
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                         QDialogButtonBox::No);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Renunt"));
    EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text(), QStringLiteral("&Da"));
    EXPECT_EQ(box.button(QDialogButtonBox::No)->text(), QStringLiteral("&Nu"));
    QMessageBox question(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("?"),
                         QMessageBox::Save | QMessageBox::Close);
    EXPECT_EQ(question.button(QMessageBox::Save)->text(), QStringLiteral("Salveaza"));
    EXPECT_EQ(question.button(QMessageBox::Close)->text(), QStringLiteral("Inchide"));

    QLineEdit edit(QStringLiteral("abc"));
    // Qt hands the ownership of this menu to whoever asked for it, so the unique_ptr deletes it.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator()) texts << a->text().section(QLatin1Char('\t'), 0, 0);
    // On failure the whole menu is printed, joined with bars, which shows whether a text is
    // missing or just worded otherwise.
    EXPECT_TRUE(texts.contains(QStringLiteral("&Copiaza"))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("&Lipeste")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Selecteaza tot")));
}
