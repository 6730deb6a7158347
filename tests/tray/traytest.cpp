/*
 * Checks the tray menu entry by entry: which entries it holds, how their texts are written and
 * what a click sets off. Every test works on a TrayFixture of its own, so prompts, shortcuts, the
 * clipboard record and the call counters start fresh. The usual path is to change something
 * through the fixture, await refreshMenu() so that the menu is rebuilt, and then compare the
 * entries, written as "key: text", or the fixture's records. An entry has to be fetched again
 * after a rebuild, and clicks do their work asynchronously, so their results are awaited or polled
 * for.
 */
#include "core/shortcuts/shortcutbinding.h"
#include "trayfixture.h"

#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillon;
using test::await;

namespace {

// The end of the menu with its leading separator, so that it can be appended directly to whatever
// a test expects above it.
const QStringList commands{
    QStringLiteral("---"),
    QStringLiteral("settings: Settings"),
    QStringLiteral("about: About Quillon"),
    QStringLiteral("replay_onboarding: Replay Onboarding"),
    QStringLiteral("send_feedback: Send Feedback"),
    QStringLiteral("---"),
    QStringLiteral("quit: Quit"),
};

// These texts hold for the default combinations and an enabled overlay; a test that rebinds a key
// or flips the switch has to compare single entries instead.
const QStringList hotKeyEntries{
    QStringLiteral("show: Show Quillon  (Ctrl+Shift+P)"),
    QStringLiteral("new_prompt: New Prompt  (Ctrl+Shift+N)"),
    QStringLiteral("enhance_text: Enhance Text  (Ctrl+Shift+E)"),
    QStringLiteral("toggle_context_overlay: ✓  Show while selecting text"),
};

} // namespace

TEST(TrayMenu, HoldsItsEntriesInOrder)
{
    struct Case
    {
        const char *name;
        std::optional<QString> email;
        int prompts;
        QStringList expected;
    };
    // With seven prompts made a minute apart, only 7 down to 3 are expected: five at most, the
    // latest first. Without prompts, the header and its separator are missing too.
    const Case cases[] = {
        {"empty library, signed out", std::nullopt, 0, hotKeyEntries + commands},
        {"signed in, seven prompts: the five used last",
         QStringLiteral("ada@example.com"),
         7,
         QStringList{QStringLiteral("account_email: ada@example.com (disabled)"), QStringLiteral("---")} + hotKeyEntries
             + QStringList{QStringLiteral("---"), QStringLiteral("recent_header: Recent Prompts (disabled)"),
                           QStringLiteral("prompt_7: Prompt 7"), QStringLiteral("prompt_6: Prompt 6"),
                           QStringLiteral("prompt_5: Prompt 5"), QStringLiteral("prompt_4: Prompt 4"),
                           QStringLiteral("prompt_3: Prompt 3")}
             + commands},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TrayFixture f;
        for (int i = 1; i <= c.prompts; ++i) {
            // Moving the clock before each prompt gives each one its own time, which is what makes
            // the expected order definite.
            f.store.clock->advanceSeconds(60);
            f.createPrompt(QStringLiteral("Prompt %1").arg(i), QStringLiteral("content %1").arg(i));
        }
        f.tray.updateUserEmail(c.email);
        await(f.tray.refreshMenu());
        EXPECT_EQ(f.entries(), c.expected);
    }
}

TEST(TrayMenu, WithoutAnAccountServiceFeedbackIsNotOffered)
{
    test::TrayFixture f;
    // This second service shares the fixture's database and shortcuts but has a menu of its own,
    // so the keys are collected from that menu here. Only the feedback entry goes; the separators
    // around its group stay.
    TrayService tray{f.store.database, f.shortcuts, f.textInsertion, f.clipboard, {}, false};
    await(tray.refreshMenu());
    QStringList keys;
    for (const QAction *action : tray.menu().actions())
        keys.append(action->isSeparator() ? QStringLiteral("---") : action->objectName());
    EXPECT_EQ(keys, (QStringList{QStringLiteral("show"), QStringLiteral("new_prompt"), QStringLiteral("enhance_text"),
                                 QStringLiteral("toggle_context_overlay"), QStringLiteral("---"), QStringLiteral("settings"),
                                 QStringLiteral("about"), QStringLiteral("replay_onboarding"), QStringLiteral("---"),
                                 QStringLiteral("quit")}));
}

TEST(TrayMenu, AnAmpersandInACombinationIsShownNotTakenAsAMnemonic)
{
    test::TrayFixture f;
    await(f.shortcuts.rebind(ShortcutAction::enhanceText,
                             ShortcutBinding(ShortcutAction::enhanceText, 0x70024, QStringLiteral("&"),
                                             {ShortcutModifier::control, ShortcutModifier::shift})));
    await(f.tray.refreshMenu());
    // Qt takes a single ampersand in an action's text as the mark of a mnemonic and shows a double
    // one as "&", so the combination has to end in "&&)".
    EXPECT_TRUE(f.entry(QStringLiteral("enhance_text"))->text().endsWith(QStringLiteral("&&)")))
        << f.entry(QStringLiteral("enhance_text"))->text().toStdString();
}

TEST(TrayMenu, SigningOutRemovesTheAccountEntryAndItsSeparator)
{
    test::TrayFixture f;
    f.tray.updateUserEmail(QStringLiteral("R&D@example.com"));
    await(f.tray.refreshMenu());
    EXPECT_EQ(f.entries().first(), QStringLiteral("account_email: R&&D@example.com (disabled)"));

    f.tray.updateUserEmail(std::nullopt);
    await(f.tray.refreshMenu());
    // Comparing the whole list also proves that the separator below the address went with it,
    // which a look at the first entry alone would not.
    EXPECT_EQ(f.entries(), hotKeyEntries + commands);
}

TEST(TrayMenu, CutsLongTitlesAndShowsThemAsWritten)
{
    struct Case
    {
        QString title;
        QString shown;
    };
    const QString forty(40, QLatin1Char('a'));
    // The limit is 40 characters, dots included: 41 letters become 37 and three dots. In the third
    // case 36 letters, the emoji and "xyzw" make 41 characters, so 37 are kept, the emoji being
    // the last. The fourth has 40 characters in 45 UTF-16 units and stays whole.
    const Case cases[] = {
        {forty, forty},
        {forty + QLatin1Char('b'), QString(37, QLatin1Char('a')) + QStringLiteral("...")},
        // Counted in characters: the emoji (two UTF-16 units) is one, and is never split.
        {QString(36, QLatin1Char('a')) + QStringLiteral("😀xyzw"), QString(36, QLatin1Char('a')) + QStringLiteral("😀...")},
        {QString(35, QLatin1Char('a')) + QStringLiteral("😀😀😀😀😀"), QString(35, QLatin1Char('a')) + QStringLiteral("😀😀😀😀😀")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(TrayService::menuTitle(c.title), c.shown);
    }

    test::TrayFixture f;
    const qint64 id = f.createPrompt(QStringLiteral("Q&A checklist"), QStringLiteral("x"));
    await(f.tray.refreshMenu());
    EXPECT_EQ(f.entry(QStringLiteral("prompt_%1").arg(id))->text(), QStringLiteral("Q&&A checklist"));
}

TEST(TrayMenu, ClicksCallTheCallbacksAndEmitTheirEvents)
{
    struct Case
    {
        const char *key;
        int showWindow;
        int newPrompt;
        int quit;
        QList<TrayAction> events;
    };
    // The keys go straight to the click handler, without a menu, so keys that no enabled entry
    // would send can be tried too: the disabled address and a prompt key without a number must
    // have no effect. Settings, about and onboarding both show the window and emit an event.
    const Case cases[] = {
        {"show", 1, 0, 0, {}},
        {"new_prompt", 0, 1, 0, {}},
        {"enhance_text", 0, 0, 0, {TrayAction::enhanceText}},
        {"quit", 0, 0, 1, {}},
        {"toggle_context_overlay", 0, 0, 0, {TrayAction::toggleContextOverlay}},
        {"settings", 1, 0, 0, {TrayAction::showSettings}},
        {"about", 1, 0, 0, {TrayAction::showAbout}},
        {"replay_onboarding", 1, 0, 0, {TrayAction::replayOnboarding}},
        {"send_feedback", 0, 0, 0, {TrayAction::sendFeedback}},
        {"account_email", 0, 0, 0, {}},
        {"prompt_abc", 0, 0, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        test::TrayFixture f;
        f.tray.onTrayMenuItemClick(QString::fromLatin1(c.key));
        EXPECT_EQ(f.showWindowCalls, c.showWindow);
        EXPECT_EQ(f.newPromptCalls, c.newPrompt);
        EXPECT_EQ(f.quitCalls, c.quit);
        EXPECT_EQ(f.events, c.events);
    }
}

TEST(TrayMenu, TheOverlaySwitchFlipsItsCheckMarkWithOneEventPerClick)
{
    test::TrayFixture f;
    await(f.tray.refreshMenu());

    f.entry(QStringLiteral("toggle_context_overlay"))->trigger();
    // The rebuild writes the new state into the text: four spaces take the place of the check mark
    // and its gap.
    await(f.tray.refreshMenu());
    EXPECT_EQ(f.entry(QStringLiteral("toggle_context_overlay"))->text(), QStringLiteral("    Show while selecting text"));
    EXPECT_EQ(f.events, QList<TrayAction>{TrayAction::toggleContextOverlay});
    EXPECT_FALSE(f.tray.isContextOverlayEnabled());

    f.entry(QStringLiteral("toggle_context_overlay"))->trigger();
    await(f.tray.refreshMenu());
    EXPECT_EQ(f.entry(QStringLiteral("toggle_context_overlay"))->text(), QStringLiteral("✓  Show while selecting text"));
    EXPECT_EQ(f.events.size(), 2);

    // Set from outside (settings, start-up): no event.
    f.tray.updateContextOverlayEnabled(false);
    await(f.tray.refreshMenu());
    EXPECT_EQ(f.entry(QStringLiteral("toggle_context_overlay"))->text(), QStringLiteral("    Show while selecting text"));
    EXPECT_EQ(f.events.size(), 2);
}

TEST(TrayMenu, ChoosingARecentPromptCopiesItCountsTheUseAndMovesItToTheTop)
{
    test::TrayFixture f;
    const qint64 older = f.createPrompt(QStringLiteral("Older"), QStringLiteral("older content"));
    f.store.clock->advanceSeconds(60);
    f.createPrompt(QStringLiteral("Newer"), QStringLiteral("newer content"));
    await(f.tray.refreshMenu());
    // Index 6 is the first recent prompt: four hot key entries (0 to 3), a separator (4) and the
    // header (5) come before it.
    ASSERT_EQ(f.entries().at(6), QStringLiteral("prompt_2: Newer"));

    const int usesBefore = await(f.store.database.getPrompt(older))->usageCount;
    // The use must be later than the creation of "Newer", or the older prompt would have no reason
    // to move up.
    f.store.clock->advanceSeconds(60);
    f.entry(QStringLiteral("prompt_%1").arg(older))->trigger();

    // trigger() returns before the prompt is looked up and counted, so the new order is polled
    // for; the checks below rely on the click being finished by then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.entries().at(6) == QStringLiteral("prompt_1: Older"); }));
    EXPECT_EQ(f.clipboard.copied, QStringList{QStringLiteral("older content")});
    EXPECT_EQ(f.promptContents, QStringList{QStringLiteral("older content")});
    EXPECT_EQ(await(f.store.database.getPrompt(older))->usageCount, usesBefore + 1);
}

TEST(TrayMenu, ChoosingAPromptDeletedMeanwhileDoesNothing)
{
    test::TrayFixture f;
    const qint64 id = f.createPrompt(QStringLiteral("Gone"), QStringLiteral("gone content"));
    await(f.tray.refreshMenu());
    // Taken before the deletion, so the click carries the id of a prompt that the database no
    // longer has.
    QAction *stale = f.entry(QStringLiteral("prompt_%1").arg(id));
    await(f.store.database.deletePrompt(id));

    stale->trigger();
    await(f.tray.refreshMenu()); // runs after the click's look-up on the store's one worker

    EXPECT_TRUE(f.clipboard.copied.isEmpty());
    EXPECT_TRUE(f.promptContents.isEmpty());
}

TEST(TrayMenu, ARebuildShowsARebindsNewCombination)
{
    test::TrayFixture f;
    await(f.shortcuts.registerAll({}));
    // The modifiers are given with meta first but shown as "Alt+Super": the text has an order of
    // its own.
    await(f.shortcuts.rebind(ShortcutAction::openPalette,
                             ShortcutBinding(ShortcutAction::openPalette, 0x7000E, QStringLiteral("K"),
                                             {ShortcutModifier::meta, ShortcutModifier::alt})));
    await(f.tray.refreshMenu());
    EXPECT_EQ(f.entry(QStringLiteral("show"))->text(), QStringLiteral("Show Quillon  (Alt+Super+K)"));
}

TEST(TrayService, WithoutATrayInitSucceedsAndTheMenuFollowsThePrompts)
{
    test::TrayFixture f;
    // A precondition: on a platform with a system tray this test stops here instead of checking
    // the wrong case.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());

    f.tray.init();
    ASSERT_NE(f.tray.icon(), nullptr);
    EXPECT_EQ(f.tray.icon()->toolTip(), QStringLiteral("Quillon"));
    EXPECT_FALSE(f.tray.icon()->icon().isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.entry(QStringLiteral("show")) != nullptr; }));

    // No refreshMenu() here: after init() the service itself has to notice the new prompt and
    // rebuild the menu.
    const qint64 id = f.createPrompt(QStringLiteral("Fresh"), QStringLiteral("fresh content"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.entry(QStringLiteral("prompt_%1").arg(id)) != nullptr; }));
}
