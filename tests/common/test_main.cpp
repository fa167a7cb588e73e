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
#ifdef Q_OS_WIN
#include <QFont>
#endif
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
#ifdef Q_OS_WIN
    // Wine hands no QT_ variable to a Windows program: the offscreen platform's font folder
    // comes under another name.
    if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR") && !qEnvironmentVariableIsEmpty("TEST_FONT_DIR"))
        qputenv("QT_QPA_FONTDIR", qgetenv("TEST_FONT_DIR"));
#endif
    QApplication app(argc, argv);
#ifdef Q_OS_WIN
    // Under Wine the offscreen platform reads fonts only from QT_QPA_FONTDIR and knows no
    // aliases: the families and default font fontconfig gives the Linux run are named here,
    // so the windows measure the same text the same way on both systems.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
        for (const char* family : {"Arial Black", "Sans Serif", "MS Shell Dlg 2"})
            QFont::insertSubstitution(QString::fromLatin1(family), QStringLiteral("DejaVu Sans"));
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    }
#endif
    ui::WindowsServiceUi windows;
    serviceui::setCurrent(&windows);
    ui::DesktopShell desktop;
    shell::setDesktop(&desktop);
#endif
    keyring::MemoryKeyring testKeyring;
    keyring::setCurrent(&testKeyring);
    return RUN_ALL_TESTS();
}
