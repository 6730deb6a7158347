#include "core/shortcuts/shortcutservice.h"
#include "x11hotkeyservice.h"
#include "await.h"
#include "sectionwindow.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace quillon;

namespace {

bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

} // namespace

// The capture row on a real X server: while it records, the hot-keys are released, so the
// palette's own chord reaches the window as keys instead of opening the palette.
TEST(ShortcutCaptureOnX11, RecordsChordsThatAreHotKeysAndGivesThemBackAfterwards)
{
    host::X11HotKeyService hotKeys;
    test::SectionWindow view(hotKeys);
    ASSERT_NE(view.section, nullptr);
    int palettePresses = 0;
    int enhancePresses = 0;
    int savePresses = 0;
    test::await(view.service.registerAll({{ShortcutAction::openPalette, [&] { ++palettePresses; }},
                                          {ShortcutAction::saveNewPrompt, [&] { ++savePresses; }},
                                          {ShortcutAction::enhanceText, [&] { ++enhancePresses; }}}));

    // The palette's chord recorded for "Save New Prompt": refused, nothing fired.
    view.clickChip(1);
    ASSERT_EQ(view.chipTexts().at(1), QStringLiteral("Press keys…"));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+p")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.toast.isVisible(); }));
    EXPECT_EQ(view.toast.message(), QStringLiteral("That combination is already used by \"Open Command Palette\"."));
    EXPECT_EQ(view.chipTexts().at(1), QStringLiteral("Ctrl+Shift+N"));
    EXPECT_EQ(palettePresses, 0);

    // Ctrl+Alt+K recorded for "Enhance Text" becomes its hot-key.
    view.clickChip(2);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.chipTexts().at(2) == QStringLiteral("Ctrl+Alt+K"); }))
        << view.chipTexts().at(2).toStdString();

    // Ctrl+Shift+1 types "!" on this keyboard: recorded as that symbol, grabbed by it.
    view.clickChip(1);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+1")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.chipTexts().at(1) == QStringLiteral("Ctrl+Shift+!"); }))
        << view.chipTexts().at(1).toStdString();

    // The hot-keys work again, two of them on their new chords.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+p"), QStringLiteral("ctrl+alt+k"),
                         QStringLiteral("ctrl+shift+1")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return palettePresses == 1 && enhancePresses == 1 && savePresses == 1; }))
        << palettePresses << enhancePresses << savePresses;
}
