// The reports form's shared parts: the save dialog of the Annex 2 workbook and the personal-code edit.
#include "reports/nationalregister/exportrun.h"

#include "common/startup_roles.h"
#include "platform/ui/personalcodeedit.h"

#include <QFileDialog>

#include <gtest/gtest.h>

// One object serves both halves of the test, and no export is started. The empty code edit has to
// be checked before a code is typed, because the later text would hide that case.
TEST(ReportsForm, SaveDialogAsksForAnExcelWorkbookAndTheCodeEditRefusesAnEmptyCode)
{
    testsupport::StartupRoles roles;
    TStatistica s(roles, roles);
    ASSERT_NE(s.Save2, nullptr);
    EXPECT_EQ(s.Save2->objectName(), QStringLiteral("Save2"));
    EXPECT_EQ(s.Save2->windowTitle(), QStringLiteral("Unde punem Anexa 2?"));
    EXPECT_EQ(s.Save2->nameFilters(), QStringList{QStringLiteral("Anexa 2 EXCEL (*.xlsx)")});
    EXPECT_EQ(s.Save2->defaultSuffix(), QStringLiteral("xlsx"));
    EXPECT_EQ(s.Save2->acceptMode(), QFileDialog::AcceptSave);
    ASSERT_NE(s.Load1, nullptr);
    EXPECT_EQ(s.Load1->acceptMode(), QFileDialog::AcceptOpen);

    ASSERT_NE(s.CNP1, nullptr);
    EXPECT_FALSE(s.CNP1->Corect());
    // The leading 1 marks a man born in 1900 to 1999 and 850101 gives 1 January 1985; the weighted
    // sum of the first twelve digits is 139, and 139 mod 11 = 7 matches the last digit.
    s.CNP1->setText(QStringLiteral("1850101400017"));
    EXPECT_TRUE(s.CNP1->Corect());
    EXPECT_EQ(s.CNP1->NascutLa(), QDate(1985, 1, 1));
    EXPECT_EQ(s.CNP1->Sex(), QStringLiteral("masculin"));
}
