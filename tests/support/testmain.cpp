#include <QApplication>

#include <gtest/gtest.h>

// Every test runs inside a Qt application so signals, timers and coroutines work; a widgets
// one, since the tray menu is made of widgets. The offscreen platform is the default so tests
// (and their discovery) need no display.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
