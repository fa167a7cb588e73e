// Every test executable runs inside a QApplication on the offscreen platform, so windows
// can be built and driven without a display, with the services' questions and progress in
// those windows, and keeps its secrets in a keyring of its own, never the desktop's.
// An executable built with TEST_HEADLESS (the widget-free core) runs in a QCoreApplication
// instead, with no window system at all: a widget made there ends it.
#include "platform/keyring/keyring.h"

#include <gtest/gtest.h>

#ifdef TEST_HEADLESS
#include <QCoreApplication>
#else
#include "platform/ui/desktopshell.h"
#include "platform/ui/windowsui.h"

#include <QApplication>
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
#ifdef TEST_HEADLESS
    for (const char* display : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        qunsetenv(display);
    QCoreApplication app(argc, argv);
#else
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::WindowsServiceUi windows;
    serviceui::setCurrent(&windows);
    ui::DesktopShell desktop;
    shell::setDesktop(&desktop);
#endif
    keyring::MemoryKeyring testKeyring;
    keyring::setCurrent(&testKeyring);
    return RUN_ALL_TESTS();
}
