// The shared routines and the personal-code edit read the sex from a code alike.
#include "core/routines.h"
#include "platform/ui/personalcodeedit.h"

#include <gtest/gtest.h>

using R = TForm1Routines;

TEST(SexCodeFromCnp, AgreesWithTheCodeEditForEveryFirstDigit)
{
    for (char first = '1'; first <= '9'; ++first) {
        const QString cnp = QLatin1Char(first) + QStringLiteral("800101123456");
        EXPECT_EQ(R::SexCodeFromCnp(cnp), TCNPEdit::SexOf(cnp) == "masculin" ? "1" : "2") << first;
    }
    EXPECT_EQ(R::SexCodeFromCnp("7800101123456"), "1");
}
