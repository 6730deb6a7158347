#include <QApplication>

#include <gtest/gtest.h>

// The tray's icon and menu are widgets, so these tests run in a widget application. As
// everywhere else, the offscreen platform is the default.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
