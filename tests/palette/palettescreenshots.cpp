/*
 * Renders the palette in a real window, once for each pairing of screen and theme, and saves a
 * picture under both names. Each run prepares the data folder, sets the theme, fills the library
 * and loads the interface, then brings the palette into the state its screen name asks for. No
 * picture is compared with an earlier one: a run fails when a state is not reached in time, and
 * the result is for a person to judge.
 */
#include "uiharness.h"

#include "core/theme/theme.h"
#include "data/database/sqliteconnection.h"
#include "screenshots.h"


#include <gtest/gtest.h>

using namespace quillon;

namespace {

// Every palette screen in each colour set, for looking at.
using test::Shot;

// Covers the kinds of row worth seeing: folders with two, one and no prompts, and two prompts
// without a folder. The prompt added last comes first in the list, so SQL query from a question is
// at the top.
void fillRealisticLibrary(test::AppFixture &app)
{
    const qint64 writing = app.addFolder(QStringLiteral("Writing"));
    const qint64 code = app.addFolder(QStringLiteral("Code review"));
    const qint64 research = app.addFolder(QStringLiteral("Research"));
    // Its id is not kept because no prompt goes in, which leaves one folder row without a count.
    app.addFolder(QStringLiteral("Marketing"));
    app.addPrompt(QStringLiteral("Literature review outline"),
                  QStringLiteral("Draft an outline for a literature review on the topic below, grouping sources by "
                                 "method and noting where they disagree."),
                  research);
    app.addPrompt(QStringLiteral("Tighten this paragraph"),
                  QStringLiteral("Rewrite the paragraph below so it is 30% shorter without losing any claim."),
                  writing);
    app.addPrompt(QStringLiteral("Explain like I'm new to the codebase"),
                  QStringLiteral("Walk me through what this module does, which functions matter most and what "
                                 "would break if I changed them."),
                  code);
    app.addPrompt(QStringLiteral("Meeting notes to action items"),
                  QStringLiteral("Turn these meeting notes into a list of action items with an owner and a due "
                                 "date for each."));
    app.addPrompt(QStringLiteral("Review this pull request"),
                  QStringLiteral("Review the diff below for correctness, naming and missing tests. Be specific and "
                                 "quote the lines you mean."),
                  code);
    app.addPrompt(QStringLiteral("Friendly follow-up email"),
                  QStringLiteral("Write a short, warm follow-up email to a client who has not answered in a week."),
                  writing);
    app.addPrompt(QStringLiteral("SQL query from a question"),
                  QStringLiteral("Given the schema below, write one SQL query that answers the question and explain "
                                 "each join."));
}

struct PaletteScreenshots : ::testing::TestWithParam<Shot>
{
};

TEST_P(PaletteScreenshots, Render)
{
    const Shot shot = GetParam();
    const QString screen = QLatin1String(shot.screen);
    // Stays empty except for the error screen, which needs its file in place before the store is
    // first opened.
    std::function<void(const QString &)> prepare;
    if (screen == QLatin1String("error")) {
        // Another program's database where the library belongs: the list cannot be read. (A
        // damaged file gets a screen of its own instead of the palette.)
        prepare = [](const QString &dataDirectory) {
            // The connection is a temporary that ends with this statement, before the container is
            // made.
            SqliteConnection(dataDirectory + QStringLiteral("/quillon.db")).exec("CREATE TABLE notes (body TEXT)");
        };
    }
    test::UiHarness ui(prepare);
    ui.app.container->theme().setOption(shot.theme.id());
    // The empty screen needs a library with nothing in it, and on the error screen the store
    // cannot take prompts, so neither is filled.
    if (screen != QLatin1String("empty") && screen != QLatin1String("error")) {
        fillRealisticLibrary(ui.app);
        ASSERT_TRUE(ui.app.settle());
    }
    ASSERT_TRUE(ui.load());

    PaletteController &palette = ui.palette();
    if (screen == QLatin1String("browse")) {
        palette.enterFolderBrowse();
    } else if (screen == QLatin1String("folder")) {
        palette.enterFolderBrowse();
        // Folders are listed by name: Code review 0, Marketing 1, Research 2, Writing 3. Adding a
        // folder to the library above can shift this index.
        palette.activateRow(3); // Writing
        // The point is in fixed window pixels, so a change to the layout or row height can put the
        // pointer over another row.
        QTest::mouseMove(&ui.window, QPoint(300, 190)); // hovering the second prompt
    } else if (screen == QLatin1String("search")) {
        ui.type(QStringLiteral("re"));
    } else if (screen == QLatin1String("selection")) {
        palette.setSelectedText(QStringLiteral("make this email sound less stiff and more like me"));
    } else if (screen == QLatin1String("manual") || screen == QLatin1String("manualError")) {
        palette.showManualEnhanceEntry();
        palette.showManualEnhanceInput();
        // Both screens share the input dialog; the error one submits it empty to bring up the
        // complaint.
        if (screen == QLatin1String("manual"))
            palette.setManualInputText(QStringLiteral("turn my meeting notes into a summary for the team"));
        else
            palette.submitManualEnhancement();
    } else if (screen == QLatin1String("error")) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return palette.listState() == PaletteController::ListState::failed; }, 5000));
    } else if (screen == QLatin1String("import") || screen == QLatin1String("export")) {
        palette.showDialog(screen == QLatin1String("import") ? PaletteController::Dialog::import
                                                             : PaletteController::Dialog::export_);
        // The dialog's content is loaded after the request, so the picture waits until the item
        // exists.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ui.find("paletteDialog")->property("item").value<QQuickItem *>(); }, 5000));
    }
    test::saveScreenshot(ui.window, QStringLiteral("palette-%1-%2").arg(screen, shot.theme.id()));
}

// Names without a branch in Render, library and empty, show the palette just as it loads. A new
// screen needs its name here and, if it differs from that, a branch there.
const std::vector<Shot> shots = test::shotsOf({
    "library", "browse", "folder", "search", "selection", "empty", "error", "manual", "manualError",
    "import", "export"});

INSTANTIATE_TEST_SUITE_P(Palette, PaletteScreenshots, ::testing::ValuesIn(shots), test::shotName);

} // namespace
