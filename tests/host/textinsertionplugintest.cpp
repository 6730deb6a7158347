/*
 * Drives the text insertion plugin over its method channel, with fakes for windows, keys,
 * selections, accessibility and processes. A test calls on the application's side of a messenger,
 * the host's side hands the call to the plugin, and the answer comes back the same way. Usually a
 * window is first remembered through savePreviousApp, and then a paste, a copy, an activation or
 * the selected text is asked for. The checks read the answer together with the posted chords, the
 * selections and a journal that shows in which order things happened.
 */
#include "fakedesktop.h"
#include "hostcall.h"
#include "textinsertionplugin.h"

#include <QTest>

#include <X11/keysym.h>

#include <gtest/gtest.h>

using namespace quillon::host;
using namespace quillon::host::test;
using quillon::channels::ChannelMessenger;
using quillon::channels::EncodableValue;
using quillon::channels::MethodChannel;
using quillon::channels::MethodResult;

namespace {

// The plugin is told that this is its own process id, and palette carries it, so palette in front
// stands for Quillon itself being active.
constexpr qint64 ownPid = 4242;

// Window ids and process ids must differ from one another: PRIMARY's owner is named by window id,
// while terminals and accessible selections are looked up by process id.
const WindowInfo editor{0x200001, QStringLiteral("mousepad"), QStringLiteral("Mousepad"), 3100};
const WindowInfo xterm{0x300001, QStringLiteral("xterm"), QStringLiteral("XTerm"), 3200};
const WindowInfo kitty{0x400001, QStringLiteral("kitty"), QStringLiteral("kitty"), 3300};
const WindowInfo palette{0x500001, QStringLiteral("quillon"), QStringLiteral("quillon"), ownPid};
const WindowInfo emacs{0x600001, QStringLiteral("emacs"), QStringLiteral("Emacs"), 3600};
const WindowInfo gvim{0x610001, QStringLiteral("gvim"), QStringLiteral("Gvim"), 3610};
const WindowInfo konsole{0x620001, QStringLiteral("konsole"), QStringLiteral("konsole"), 3620};
const WindowInfo lxterminal{0x630001, QStringLiteral("lxterminal"), QStringLiteral("Lxterminal"), 3630};
const WindowInfo unknownTerminal{0x700001, QStringLiteral("coolterm"), QStringLiteral("CoolTerm"), 3700};
const WindowInfo ide{0x800001, QStringLiteral("code"), QStringLiteral("Code"), 3800};
const WindowInfo browser{0x900001, QStringLiteral("Navigator"), QStringLiteral("firefox"), 3900};

// Chords are X11 keysyms, the modifiers first and then the key they modify.
const KeyChord ctrlV{{XK_Control_L, XK_v}};
const KeyChord ctrlC{{XK_Control_L, XK_c}};
const KeyChord ctrlShiftV{{XK_Control_L, XK_Shift_L, XK_v}};
const KeyChord shiftInsert{{XK_Shift_L, XK_Insert}};
const KeyChord deleteKey{{XK_Delete}};

/// The arguments of a paste that is to take the place of text.
EncodableValue replacing(const QString &text)
{
    // The plugin compares this text with what PRIMARY holds before it deletes anything, so a test
    // has to pass the very text it expects to be replaced.
    return quillon::channels::EncodableMap{{QStringLiteral("replacing"), text}};
}

// Member order matters here. The journal comes before the fakes built on it, the fakes before the
// plugin that uses them, and the channels last, so that they are destroyed first and the handler
// cannot outlive the plugin it calls.
class TextInsertionPluginTest : public ::testing::Test
{
protected:
    TextInsertionPluginTest()
    {
        // Taking a window out of this list later plays an application that has quit.
        windows.existing = {editor, xterm, kitty, konsole, lxterminal, palette, emacs, gvim, unknownTerminal, ide, browser};
        // Each runs a shell in a pseudo-terminal of its own (the IDE in its terminal pane).
        processes.runningTerminals = {*xterm.pid, *kitty.pid, *konsole.pid, *lxterminal.pid, *unknownTerminal.pid, *ide.pid};
        // The plugin may answer long after handle returns, for instance once the modifiers are
        // released, so the reply is moved into it and not touched here again.
        host.setMethodCallHandler([this](const auto &call, auto reply) { plugin.handle(call, std::move(reply)); });
    }

    // Runs the event loop until the answer is there, so whatever the plugin does after a wait of
    // its own has happened by the time this returns.
    MethodResult call(const QString &method) { return callHost(app, method); }

    /// The user worked in window, then the palette came up and saved it.
    void rememberFromPalette(const WindowInfo &window)
    {
        // The window has to be in front before the call, because the call remembers what is active
        // at that moment.
        windows.active = window;
        // A failed assertion here leaves only this helper; the calling test goes on.
        ASSERT_EQ(call(QStringLiteral("savePreviousApp")), MethodResult::success());
        windows.active = palette;
    }

    // Shared by windows, keys and selections, so their entries form one sequence and a test can
    // tell that PRIMARY was taken before a key went out.
    Journal journal;
    FakeWindows windows{journal};
    FakeKeys keys{journal};
    FakeSelections selections{journal};
    FakeAccessibility accessibility;
    FakeAccessibleText accessibleText;
    FakeProcesses processes;
    // With waits this short, the cases where a window never comes to the front or a modifier is
    // never released end well within the 20 seconds callHost allows.
    TextInsertionPlugin plugin{{windows, keys, selections, accessibility, accessibleText, processes},
                               ownPid,
                               {std::chrono::milliseconds(200), std::chrono::milliseconds(200), std::chrono::milliseconds(1)}};
    ChannelMessenger messenger;
    // Both channels need the same name, since that is what brings a call from the application's
    // side to this handler.
    MethodChannel host{messenger.hostSide(), QStringLiteral("com.quillon/text_insertion")};
    MethodChannel app{messenger.appSide(), QStringLiteral("com.quillon/text_insertion")};
};

} // namespace

// Quillon's own window in front and no active window at all both leave the remembered one alone;
// only another application's window replaces it.
TEST_F(TextInsertionPluginTest, RemembersTheActiveWindowButNeverQuillonsOwn)
{
    rememberFromPalette(editor);
    // The palette is in front now; saving again must keep the editor.
    EXPECT_EQ(call(QStringLiteral("savePreviousApp")), MethodResult::success());
    EXPECT_EQ(plugin.previousApp(), editor);

    windows.active.reset(); // the root has focus
    EXPECT_EQ(call(QStringLiteral("savePreviousApp")), MethodResult::success());
    EXPECT_EQ(plugin.previousApp(), editor);

    // A later save does replace the editor, so it was not kept merely for being the first.
    rememberFromPalette(xterm);
    EXPECT_EQ(plugin.previousApp(), xterm);
}

TEST_F(TextInsertionPluginTest, SavingWhileOnlyQuillonWasActiveRemembersNothing)
{
    windows.active = palette;
    EXPECT_EQ(call(QStringLiteral("savePreviousApp")), MethodResult::success());
    EXPECT_EQ(plugin.previousApp(), std::nullopt);
    // Having nothing to activate is an ordinary answer of false, not an error.
    EXPECT_EQ(call(QStringLiteral("activatePreviousApp")), MethodResult::success(false));
}

TEST_F(TextInsertionPluginTest, ActivatingBeforeAnySaveAnswersFalseAndAsksNothing)
{
    EXPECT_EQ(call(QStringLiteral("activatePreviousApp")), MethodResult::success(false));
    // The empty journal shows that no window was asked to come forward; if there are entries, the
    // message lists them.
    EXPECT_TRUE(journal.entries.isEmpty()) << journal.entries.join(u", ").toStdString();
}

TEST_F(TextInsertionPluginTest, ActivationAnswersWhetherTheWindowCameToTheFront)
{
    rememberFromPalette(editor);
    windows.activationLag = 3; // the window manager takes a few looks
    EXPECT_EQ(call(QStringLiteral("activatePreviousApp")), MethodResult::success(true));
    EXPECT_EQ(windows.active, editor);
    // There is one entry although the window took several looks to arrive: the request goes out
    // once, and after that the plugin only watches the active window.
    EXPECT_EQ(journal.entries, QStringList{QStringLiteral("activate %1").arg(editor.id)});
}

TEST_F(TextInsertionPluginTest, ActivationFailsWhenTheWindowIsGoneOrStaysBehind)
{
    rememberFromPalette(editor);
    // The editor still exists but stays behind, so the plugin waits in vain and answers false.
    windows.honoursRequests = false;
    EXPECT_EQ(call(QStringLiteral("activatePreviousApp")), MethodResult::success(false));

    windows.existing.removeOne(editor); // the editor quit
    // With requests honoured again, the missing window is the only reason left for the second
    // false.
    windows.honoursRequests = true;
    EXPECT_EQ(call(QStringLiteral("activatePreviousApp")), MethodResult::success(false));
    EXPECT_EQ(windows.active, palette);
}

// A remembered window and the keys it must get. An empty copy means that simulateCopy posts
// nothing and answers false. With pastesPrimary the paste key inserts PRIMARY, so the plugin has
// to put the clipboard's text there as well.
struct ChordCase
{
    const char *name;
    std::optional<WindowInfo> previous;
    KeyChord paste;
    std::optional<KeyChord> copy;
    bool pastesPrimary;
};
// Has to stay in the namespace of ChordCase, where gtest finds it by argument-dependent lookup; a
// failure then shows the case's name instead of its bytes.
void PrintTo(const ChordCase &c, std::ostream *os) { *os << c.name; }

// The fixture derives from the plain gtest Test class, so the parameter comes in through a second
// base.
class InsertionChords : public TextInsertionPluginTest, public ::testing::WithParamInterface<ChordCase>
{
};

TEST_P(InsertionChords, PasteAndCopySpeakTheRememberedApplicationsKeys)
{
    const ChordCase &c = GetParam();
    if (c.previous)
        rememberFromPalette(*c.previous);
    // The two texts differ so that a PRIMARY the plugin took over can be told from one it left
    // alone.
    selections.clipboard = QStringLiteral("the prompt");
    selections.primary = QStringLiteral("the user's selection");

    EXPECT_EQ(call(QStringLiteral("simulatePaste")), MethodResult::success(true));
    // Must stop the test on an empty list, because takeFirst needs an element.
    ASSERT_EQ(keys.posted.size(), 1);
    // Taking the chord out leaves the list empty, so the check at the end sees only what the copy
    // posts.
    EXPECT_EQ(keys.posted.takeFirst(), c.paste);
    if (c.pastesPrimary) {
        EXPECT_EQ(selections.primary, QStringLiteral("the prompt"));
        // The application reads PRIMARY when the key reaches it, so the prompt has to be there
        // before the key is posted.
        EXPECT_LT(journal.entries.indexOf(QStringLiteral("own primary")), journal.entries.indexOf(QStringLiteral("post")));
    } else {
        EXPECT_EQ(selections.primary, QStringLiteral("the user's selection"));
    }

    EXPECT_EQ(call(QStringLiteral("simulateCopy")), MethodResult::success(c.copy.has_value()));
    // An empty list turns into no chord, so cases with and without a copy key share this
    // comparison.
    EXPECT_EQ(keys.posted.isEmpty() ? std::nullopt : std::optional(keys.posted.first()), c.copy);
}

// The editor gets Ctrl+C because its process id, 3100, is not among those running a terminal; the
// unknown terminal's 3700 is, so its copy answers false. The GNOME terminal's window and process
// ids of 7 are in none of the fixture's lists, so its names alone must give it Ctrl+Shift+V.
INSTANTIATE_TEST_SUITE_P(
    TextInsertionPluginTest, InsertionChords,
    ::testing::Values(ChordCase{"Editor", editor, ctrlV, ctrlC, false},
                      // Nobody to copy from: a copy key would land wherever the keyboard is.
                      ChordCase{"NothingRemembered", std::nullopt, ctrlV, std::nullopt, false},
                      // No terminal gets a copy key: Konsole passes Ctrl+Shift+C on as an interrupt
                      // when nothing is selected. Their selection is read from PRIMARY.
                      ChordCase{"Terminal", kitty, ctrlShiftV, std::nullopt, false},
                      ChordCase{"Konsole", konsole, ctrlShiftV, std::nullopt, false},
                      ChordCase{"LXTerminal", lxterminal, ctrlShiftV, std::nullopt, false},
                      ChordCase{"GnomeTerminalByInstance",
                                WindowInfo{7, QStringLiteral("gnome-terminal-server"), QStringLiteral("Gnome-terminal"), 7},
                                ctrlShiftV, std::nullopt, false},
                      // Ctrl+C would interrupt the shell: xterm copies by selecting, so nothing is posted.
                      ChordCase{"XTerm", xterm, shiftInsert, std::nullopt, true},
                      // Ctrl+V scrolls there and Ctrl+C starts a C-c command; Shift+Insert yanks.
                      ChordCase{"Emacs", emacs, shiftInsert, std::nullopt, false},
                      // Ctrl+V starts a block selection or quotes the next key; Shift+Insert pastes
                      // PRIMARY in Debian's gvim.
                      ChordCase{"Gvim", gvim, shiftInsert, std::nullopt, true},
                      // Known by its pseudo-terminal only; its copy chord is anyone's guess.
                      ChordCase{"UnknownTerminal", unknownTerminal, ctrlV, std::nullopt, false},
                      // The terminal pane may be what has the keyboard.
                      ChordCase{"IdeWithATerminalPane", ide, ctrlV, std::nullopt, false}),
    [](const auto &testParam) { return std::string(testParam.param.name); });

TEST_F(TextInsertionPluginTest, KeysWaitUntilTheUserLetsGoOfTheModifiers)
{
    rememberFromPalette(editor);
    // Three looks find the modifiers held and the fourth finds them released, which gives the four
    // entries before the post below.
    keys.heldForLooks = 3;
    EXPECT_EQ(call(QStringLiteral("simulateCopy")), MethodResult::success(true));
    EXPECT_EQ(journal.entries,
              (QStringList{QStringLiteral("modifiers held"), QStringLiteral("modifiers held"),
                           QStringLiteral("modifiers held"), QStringLiteral("modifiers released"),
                           QStringLiteral("post")}));
}

TEST_F(TextInsertionPluginTest, WhenTheModifiersStayDownThePasteGoesOutButNoCopy)
{
    // Ctrl+C with Shift still down is Ctrl+Shift+C: a browser's inspector.
    rememberFromPalette(browser);
    // Keeps the modifiers down however often the plugin looks, so its wait runs out.
    keys.heldForLooks = -1;
    EXPECT_EQ(call(QStringLiteral("simulateCopy")), MethodResult::success(false));
    // Has to come before the paste, whose own chord fills the list.
    EXPECT_TRUE(keys.posted.isEmpty());
    EXPECT_EQ(call(QStringLiteral("simulatePaste")), MethodResult::success(true));
    EXPECT_EQ(keys.posted, QList<KeyChord>{ctrlV});
}

TEST_F(TextInsertionPluginTest, APluginGoneWhileItWaitsSendsNothingAndLeavesTheCallUnanswered)
{
    // Held by pointer so that it can be destroyed in the middle of a call, which the fixture's own
    // plugin cannot be.
    auto doomed = std::make_unique<TextInsertionPlugin>(
        TextInsertionPlugin::Desktop{windows, keys, selections, accessibility, accessibleText, processes}, ownPid,
        TextInsertionPlugin::Waits{std::chrono::milliseconds(200), std::chrono::milliseconds(200), std::chrono::milliseconds(1)});
    // Takes the place of the fixture's handler. The saving below has to come after this, or the
    // window would be remembered by the other plugin.
    host.setMethodCallHandler([&doomed](const auto &call, auto reply) { doomed->handle(call, std::move(reply)); });
    rememberFromPalette(editor);
    keys.heldForLooks = -1;
    std::optional<MethodResult> answer;
    // callHost would not return before the answer, and the plugin has to go while the call is
    // still open, so the call is started directly and its task kept.
    const QCoro::Task<void> copying = detail::callInto(app, QStringLiteral("simulateCopy"), {}, answer);
    // The first look at the modifiers proves that the plugin has reached its wait; destroyed
    // earlier, it would not have been tested while waiting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal.entries.contains(QStringLiteral("modifiers held")); }, 2000));

    doomed.reset();
    // The handler refers to doomed, which is now empty, so it has to go before another call could
    // reach it.
    host.setMethodCallHandler({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 2000));
    // The caller is not left hanging: when the reply is dropped unused, the channel reports an
    // error with this code.
    EXPECT_EQ(answer->error().code, quillon::channels::MethodReply::noReplyCode);
    EXPECT_TRUE(keys.posted.isEmpty());
}

TEST_F(TextInsertionPluginTest, KeysThatCannotBePostedAnswerFalse)
{
    rememberFromPalette(editor);
    // The window is remembered and no modifier is held, so the refused post alone makes both
    // answers false.
    keys.accepts = false;
    EXPECT_EQ(call(QStringLiteral("simulatePaste")), MethodResult::success(false));
    EXPECT_EQ(call(QStringLiteral("simulateCopy")), MethodResult::success(false));
}

// A paste asked to replace a text, with the state of PRIMARY that decides whether Delete goes out
// before the paste key.
struct OverSelectionCase
{
    const char *name;
    WindowInfo previous;
    /// What holds PRIMARY, and with which text, when the paste goes out.
    std::optional<WindowInfo> primaryOwner;
    QString primary;
    /// The keys of a paste that is to replace "the user's selection".
    QList<KeyChord> posted;
};
void PrintTo(const OverSelectionCase &c, std::ostream *os) { *os << c.name; }

class PasteOverASelection : public TextInsertionPluginTest, public ::testing::WithParamInterface<OverSelectionCase>
{
};

// Delete is posted only when three things hold: the application's paste key inserts beside a
// selection, the remembered application holds PRIMARY, and PRIMARY's text is the text to be
// replaced. Otherwise the paste key goes out alone.
TEST_P(PasteOverASelection, DeletesItFirstWhereThePasteKeyWouldInsertBesideIt)
{
    const OverSelectionCase &c = GetParam();
    rememberFromPalette(c.previous);
    selections.primary = c.primary;
    if (c.primaryOwner)
        selections.primaryOwner = c.primaryOwner->id;
    selections.clipboard = QStringLiteral("the prompt");

    EXPECT_EQ(callHost(app, QStringLiteral("simulatePaste"), replacing(QStringLiteral("the user's selection"))), MethodResult::success(true));
    // Compares the whole list, so the order counts too: Delete after the paste key would fail.
    EXPECT_EQ(keys.posted, c.posted);
}

// In EmacsWithAnotherSelection, Emacs holds PRIMARY but its text is not the one to be replaced, so
// only Shift+Insert goes out. In EmacsAfterAnotherApplicationsSelection the text matches but the
// browser holds it, with the same result.
INSTANTIATE_TEST_SUITE_P(
    TextInsertionPluginTest, PasteOverASelection,
    ::testing::Values(OverSelectionCase{"Editor", editor, editor, QStringLiteral("the user's selection"), {ctrlV}},
                      // Yanking inserts beside the region; Delete removes it without touching the clipboard.
                      OverSelectionCase{"Emacs", emacs, emacs, QStringLiteral("the user's selection"), {deleteKey, shiftInsert}},
                      OverSelectionCase{"Gvim", gvim, gvim, QStringLiteral("the user's selection"), {deleteKey, shiftInsert}},
                      // The user has selected something else since: Delete would take a character.
                      OverSelectionCase{"EmacsWithAnotherSelection", emacs, emacs, QStringLiteral("a later selection"), {shiftInsert}},
                      // Selected since in another application.
                      OverSelectionCase{"EmacsAfterAnotherApplicationsSelection", emacs, browser,
                                        QStringLiteral("the user's selection"), {shiftInsert}}),
    [](const auto &testParam) { return std::string(testParam.param.name); });

TEST_F(TextInsertionPluginTest, APasteWithoutAReplacedTextGoesInAtTheCursor)
{
    rememberFromPalette(emacs);
    selections.primary = QStringLiteral("the user's selection");
    // Owner and text would both allow a Delete; what keeps it back is that the call names no text
    // to replace.
    selections.primaryOwner = emacs.id;
    EXPECT_EQ(call(QStringLiteral("simulatePaste")), MethodResult::success(true));
    EXPECT_EQ(keys.posted, QList<KeyChord>{shiftInsert});
}

TEST_F(TextInsertionPluginTest, GvimsDeletedSelectionDoesNotTakeThePlaceOfThePrompt)
{
    rememberFromPalette(gvim);
    selections.primary = QStringLiteral("the Visual selection");
    selections.primaryOwner = gvim.id;
    selections.clipboard = QStringLiteral("the prompt");
    // Deleting a Visual selection puts it into PRIMARY, which its paste key inserts.
    keys.onPost = [&](const KeyChord &chord) {
        // Plays gvim's answer to Delete, at the moment the key is posted: it takes PRIMARY back
        // with the deleted text.
        if (chord == deleteKey) {
            selections.primary = QStringLiteral("the Visual selection");
            selections.primaryOwner = gvim.id;
        }
    };

    EXPECT_EQ(callHost(app, QStringLiteral("simulatePaste"), replacing(QStringLiteral("the Visual selection"))), MethodResult::success(true));
    EXPECT_EQ(keys.posted, (QList<KeyChord>{deleteKey, shiftInsert}));
    // Holds only if the plugin fills PRIMARY after posting Delete; a prompt put there earlier
    // would have been overwritten by the hook above.
    EXPECT_EQ(selections.primary, QStringLiteral("the prompt"));
}

TEST_F(TextInsertionPluginTest, AfterReplacingAnEmacsRegionQuillonHoldsPrimary)
{
    // Emacs would keep the deleted region in PRIMARY, a selection nobody has any more.
    rememberFromPalette(emacs);
    selections.primary = QStringLiteral("the region");
    selections.primaryOwner = emacs.id;
    selections.clipboard = QStringLiteral("the prompt");
    EXPECT_EQ(callHost(app, QStringLiteral("simulatePaste"), replacing(QStringLiteral("the region"))), MethodResult::success(true));
    EXPECT_TRUE(selections.ownPrimary);
    // Two chords are posted here and indexOf finds the first, so Quillon must hold PRIMARY before
    // the Delete, not just before the paste key.
    EXPECT_LT(journal.entries.indexOf(QStringLiteral("own primary")), journal.entries.indexOf(QStringLiteral("post")));
}

// What the remembered application exposes and who holds PRIMARY, with the selection that must be
// answered. An empty expected value means that no selection is reported.
struct SelectionCase
{
    const char *name;
    std::optional<WindowInfo> previous;
    /// What the remembered application's focused element has selected, as its accessibility
    /// interface tells; none when it exposes nothing.
    std::optional<QString> accessible;
    QString primary;
    /// Which application holds PRIMARY, by one of its windows; none for nobody, or Quillon.
    std::optional<WindowInfo> primaryOwner;
    EncodableValue expected;
};
void PrintTo(const SelectionCase &c, std::ostream *os) { *os << c.name; }

// Adds the case to the fixture, so the fakes start afresh for each one.
class SelectionWithoutKeys : public TextInsertionPluginTest, public ::testing::WithParamInterface<SelectionCase>
{
};

TEST_P(SelectionWithoutKeys, IsTheFocusedElementsSelectionElsePrimaryHeldByTheWindow)
{
    const SelectionCase &c = GetParam();
    if (c.previous)
        rememberFromPalette(*c.previous);
    // A case with an accessible text needs a remembered window too, because the text is filed
    // under that window's process id.
    if (c.accessible)
        accessibleText.selections.insert(*c.previous->pid, *c.accessible);
    selections.primary = c.primary;
    if (c.primaryOwner)
        selections.primaryOwner = c.primaryOwner->id;
    EXPECT_EQ(call(QStringLiteral("getSelectedTextFromTerminal")), MethodResult::success(c.expected));
    // Asking for the selection must stay free of side effects in the application, so not even a
    // copy key may be sent.
    EXPECT_TRUE(keys.posted.isEmpty());
}

// An empty accessible selection does not end the search. For kitty it leads on to PRIMARY, which
// kitty holds, and gives "héllo ✓"; for the editor PRIMARY belongs to xterm, so nothing is
// answered. A text the application does expose wins over PRIMARY: kitty's "pwd" is answered, not
// xterm's "ls".
INSTANTIATE_TEST_SUITE_P(
    TextInsertionPluginTest, SelectionWithoutKeys,
    ::testing::Values(
        SelectionCase{"NothingRemembered", std::nullopt, {}, QStringLiteral("ls -la"), xterm, {}},
        SelectionCase{"EditorSelection", editor, QStringLiteral("a draft"), QStringLiteral("ls -la"), xterm, "a draft"},
        SelectionCase{"EditorWithoutAccessibilityHoldingPrimary", editor, {}, QStringLiteral("a draft"), editor, "a draft"},
        // Selected earlier in another application: not the editor's.
        SelectionCase{"EditorWithoutAccessibility", editor, {}, QStringLiteral("ls -la"), xterm, {}},
        SelectionCase{"EditorWithEmptySelection", editor, QString(), QStringLiteral("ls -la"), xterm, {}},
        SelectionCase{"TerminalExposingItsSelection", kitty, QStringLiteral("pwd"), QStringLiteral("ls"), xterm, "pwd"},
        SelectionCase{"TerminalWithEmptyAccessibleSelection", kitty, QString(), QStringLiteral("héllo ✓"), kitty, "héllo ✓"},
        SelectionCase{"XTerm", xterm, {}, QStringLiteral("ls -la"), xterm, "ls -la"},
        SelectionCase{"XTermWithABrowsersSelection", xterm, {}, QStringLiteral("selected in a browser"), browser, {}},
        // Quillon's own paste into xterm left its text in PRIMARY.
        SelectionCase{"XTermAfterQuillonsPaste", xterm, {}, QStringLiteral("the pasted prompt"), std::nullopt, {}},
        SelectionCase{"TerminalWithoutSelection", xterm, {}, QString(), xterm, {}}),
    [](const auto &testParam) { return std::string(testParam.param.name); });

// An application that does not answer its accessibility interface must not hold up Quillon's
// event loop while the palette asks for its selection.
TEST_F(TextInsertionPluginTest, TheSelectionIsReadAsideAndAnsweredWhenTheApplicationAnswers)
{
    rememberFromPalette(editor);
    accessibleText.selections.insert(*editor.pid, QStringLiteral("a draft"));
    // Keeps the reading of the selection pending until runHeld, like an application that is slow
    // to answer.
    accessibleText.hold = true;

    std::optional<MethodResult> answer;
    // Sent with a callback because callHost would wait for an answer that cannot come before
    // runHeld. The callback writes into answer, which must live until then.
    app.invokeMethod(QStringLiteral("getSelectedTextFromTerminal"), {}, [&](const MethodResult &result) { answer = result; });
    // That this wait can go on at all shows that the event loop is free while the read is pending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return accessibleText.held.size() == 1; }, 2000));
    EXPECT_FALSE(answer) << "answered before the application did";

    accessibleText.runHeld();
    // The result still has to travel back to the event loop, so it is waited for and not expected
    // at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 2000));
    EXPECT_EQ(*answer, MethodResult::success(QStringLiteral("a draft")));
}

TEST_F(TextInsertionPluginTest, AfterPastingIntoXTermItsSelectionIsNotThePastedText)
{
    rememberFromPalette(xterm);
    selections.clipboard = QStringLiteral("the pasted prompt");
    selections.primary = QStringLiteral("ls -la");
    selections.primaryOwner = xterm.id;
    // Shows first that xterm's selection can be read, so that the empty answer at the end comes
    // from the paste and not from the setup.
    ASSERT_EQ(call(QStringLiteral("getSelectedTextFromTerminal")), MethodResult::success(QStringLiteral("ls -la")));

    ASSERT_EQ(call(QStringLiteral("simulatePaste")), MethodResult::success(true));
    // The paste made Quillon the holder of PRIMARY. Its text is therefore no longer taken for
    // xterm's selection, although xterm is still the remembered window.
    EXPECT_EQ(call(QStringLiteral("getSelectedTextFromTerminal")), MethodResult::success());
}

TEST_F(TextInsertionPluginTest, AccessibilityIsTheDesktopsAnswerAndARequestAnswersNull)
{
    EXPECT_EQ(call(QStringLiteral("checkAccessibility")), MethodResult::success(true));
    accessibility.trusted = false;
    EXPECT_EQ(call(QStringLiteral("checkAccessibility")), MethodResult::success(false));
    // The answer carries no value, so it does not tell whether access was granted;
    // checkAccessibility does.
    EXPECT_EQ(call(QStringLiteral("requestAccessibility")), MethodResult::success());
    // Counts exactly one, so the two checks before it did not ask for access themselves.
    EXPECT_EQ(accessibility.requests, 1);
}

TEST_F(TextInsertionPluginTest, UnknownMethodsAreNotImplemented)
{
    EXPECT_EQ(call(QStringLiteral("pasteEverything")), MethodResult::notImplemented());
    // Differs from a known method only in its first letter: names are matched with their case.
    EXPECT_EQ(call(QStringLiteral("SimulatePaste")), MethodResult::notImplemented());
    // A name that is not known must not set off a paste on the way to its answer.
    EXPECT_TRUE(keys.posted.isEmpty());
}
