// The whole program on a private X server, with its accessibility services set up a second time
// as finishing a replayed onboarding does, and a real editor as the application the user works in.
#include "await.h"

#include "appmain.h"
#include "hostprogram.h"
#include "hotkeys/x11hotkeyservice.h"
#include "presentation/enhancement/enhancementmodalcontroller.h"
#include "presentation/palette/palettecontroller.h"
#include "presentation/startup/appshell.h"
#include "wholeprogram.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace quillon;
using namespace quillon::host;

namespace {

// Brings the program up with a tiny model, repeats the accessibility set-up on the running shell,
// then works like a user: an editor in front, a selection made by keys and a pointer click on the
// floating button. The repeat comes before the editor starts, so the button and its click depend
// on the services as they stand after the second set-up. The click counts only once the palette
// holds an enhancement whose original prompt is the selected text.
const QString selectedText = QStringLiteral("summarise the meeting notes for the design review");

class OverlaySetupDesktopTest : public test::WholeProgramTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startProgram(QStringLiteral(QUILLON_TINY_MODELS_DIR "/tiny-qwen2.gguf")));
    }

    QTemporaryDir directory;
};

} // namespace

TEST_F(OverlaySetupDesktopTest, TheFloatingButtonStillEnhancesAfterTheServicesAreSetUpAgain)
{
    test::await(app->shell().initAccessibilityServices());

    ASSERT_TRUE(startInFront(QStringLiteral(QUILLON_TEST_EDITOR), {directory.filePath(QStringLiteral("editor.txt")), selectedText}))
        << "the editor never became active";
    key(QStringLiteral("ctrl+End"));
    key(QStringLiteral("ctrl+shift+Home"));

    ASSERT_NO_FATAL_FAILURE(clickTheFloatingButton());
    PaletteController &palette = app->shell().palette();
    ASSERT_TRUE(QTest::qWaitFor([&] { return palette.enhancement() != nullptr; }, 10000))
        << "the click no longer reaches the application";
    EXPECT_EQ(palette.enhancement()->conversation().originalPrompt(), selectedText);
}
