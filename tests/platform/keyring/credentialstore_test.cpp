// The Windows credential store: the test programs keep their secrets in memory (test_main.cpp),
// so the store itself is driven here, under a key of its own.
#include "platform/keyring/desktopkeyring.h"

#ifdef _WIN32

#include <QUuid>

#include <gtest/gtest.h>

TEST(CredentialStore, KeepsGivesBackAndForgetsASecret)
{
    keyring::Keyring& store = keyring::desktopKeyring();
    const QString key = QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString secret = QStringLiteral("parolă ȘȚ 123 ");
    EXPECT_FALSE(store.read(key).has_value());
    ASSERT_TRUE(store.write(key, secret));
    EXPECT_EQ(store.read(key).value_or(QString()), secret);
    ASSERT_TRUE(store.write(key, QStringLiteral("alta")));
    EXPECT_EQ(store.read(key).value_or(QString()), QStringLiteral("alta"));
    EXPECT_TRUE(store.remove(key));
    EXPECT_FALSE(store.read(key).has_value());
    // Forgetting what is not kept is no failure.
    EXPECT_TRUE(store.remove(key));
}

#endif
