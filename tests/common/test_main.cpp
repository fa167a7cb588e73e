// Every test executable runs inside a QApplication on the offscreen platform, so windows
// can be built and driven without a display, and keeps its secrets in a keyring of its own,
// never the desktop's.
#include "platform/keyring/keyring.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    keyring::MemoryKeyring testKeyring;
    keyring::setCurrent(&testKeyring);
    return RUN_ALL_TESTS();
}
