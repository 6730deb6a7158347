/*
 * Checks how the shortcut service loads, registers, changes, suspends and restores bindings, using
 * a fake hot-key service and a preferences file in a temporary directory. A test typically
 * registers first, makes a change, and then compares three places: the bindings in memory, the
 * registrations in the fake, and the stored key. Refusals by the host are scripted through the
 * fake's refuse predicate. A second service on the same preferences stands for the next start of
 * the program.
 */
#include "core/preferences/preferencekeys.h"
#include "core/preferences/preferencesservice.h"
#include "core/shortcuts/shortcuterrors.h"
#include "core/shortcuts/shortcutservice.h"
#include "await.h"
#include "fakehotkeyservice.h"
#include "shortcutprinters.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillon;

namespace {

using M = ShortcutModifier;
using A = ShortcutAction;

// 0x7000E is 458766 in decimal, the usage code that the JSON texts below contain for K.
constexpr quint64 keyK = 0x7000E, keyE = 0x70008, keyP = 0x70013;

// Members are built in declaration order: preferences takes its path from dir, and service takes
// preferences and hotKeys. Moving service up would hand it objects that do not exist yet.
class ShortcutServiceTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    PreferencesService preferences{dir.filePath(QStringLiteral("preferences.ini"))};
    test::FakeHotKeyService hotKeys;
    ShortcutService service{&preferences, hotKeys};

    // Gives an empty object both when the key is missing and when its text is not a JSON object;
    // hasStoredKey tells whether the key exists at all.
    [[nodiscard]] QJsonObject stored() const
    {
        const std::optional<QString> text = preferences.readString(PreferenceKeys::customShortcuts);
        return text ? QJsonDocument::fromJson(text->toUtf8()).object() : QJsonObject();
    }
    [[nodiscard]] bool hasStoredKey() const { return preferences.containsKey(PreferenceKeys::customShortcuts); }
};

ShortcutBinding binding(A action, quint64 usage, const char *label, QList<M> modifiers)
{
    return ShortcutBinding(action, usage, QString::fromUtf8(label), std::move(modifiers));
}

} // namespace

TEST_F(ShortcutServiceTest, FreshInstallRegistersTheDefaultsInActionOrderAndStoresNothing)
{
    test::await(service.registerAll({}));

    EXPECT_TRUE(service.isLoaded());
    EXPECT_EQ(service.bindings(), ShortcutBinding::defaults());
    // The lists are compared in order, so this also fixes the order in which the actions are
    // registered.
    EXPECT_EQ(hotKeys.identifiers(), (QStringList{QStringLiteral("quillon.openPalette"),
                                                  QStringLiteral("quillon.saveNewPrompt"),
                                                  QStringLiteral("quillon.enhanceText")}));
    EXPECT_FALSE(hasStoredKey());
}

// A bad entry costs only its own action the stored binding. With "hyper" under enhanceText, that
// action gets its default while openPalette keeps Alt+K from the same text.
TEST_F(ShortcutServiceTest, LoadFallsBackToTheDefaultPerActionOnly)
{
    struct Case
    {
        const char *name;
        const char *stored;
        ShortcutBinding::Map expected;
    };
    const ShortcutBinding customPalette = binding(A::openPalette, keyK, "K", {M::alt});
    auto withPalette = ShortcutBinding::defaults();
    withPalette.insert_or_assign(A::openPalette, customPalette);
    const Case cases[] = {
        {"missing", nullptr, ShortcutBinding::defaults()},
        {"empty text", "", ShortcutBinding::defaults()},
        {"not JSON", "{nope", ShortcutBinding::defaults()},
        {"one custom", R"({"openPalette":{"usageCode":458766,"keyLabel":"K","modifiers":["alt"]}})", withPalette},
        {"unknown modifier in another action",
         R"({"openPalette":{"usageCode":458766,"keyLabel":"K","modifiers":["alt"]},
             "enhanceText":{"usageCode":458766,"keyLabel":"K","modifiers":["hyper"]}})",
         withPalette},
        {"entry not an object",
         R"({"openPalette":{"usageCode":458766,"keyLabel":"K","modifiers":["alt"]},"saveNewPrompt":"ctrl+k"})",
         withPalette},
        {"unknown action ignored",
         R"({"openPalette":{"usageCode":458766,"keyLabel":"K","modifiers":["alt"]},"dance":{"usageCode":1}})",
         withPalette},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A null pointer removes the key, while "" stores an empty text. They are different states
        // of the preferences, and both must lead to the defaults.
        if (c.stored)
            preferences.writeString(PreferenceKeys::customShortcuts, QString::fromUtf8(c.stored));
        else
            preferences.removeKey(PreferenceKeys::customShortcuts);
        service.load();
        EXPECT_EQ(service.bindings(), c.expected);
    }
}

TEST_F(ShortcutServiceTest, OnlyBindingsThatDifferFromTheirDefaultAreStored)
{
    test::await(service.registerAll({}));

    test::await(service.rebind(A::enhanceText, binding(A::enhanceText, keyK, "K", {M::meta, M::shift})));
    // QJsonObject keeps its keys sorted, so the compact text is stable and can be compared whole.
    // The modifiers are an array and stay in the order in which they were recorded.
    EXPECT_EQ(QJsonDocument(stored()).toJson(QJsonDocument::Compact),
              QByteArray(R"({"enhanceText":{"keyLabel":"K","modifiers":["meta","shift"],"usageCode":458766}})"));
    EXPECT_EQ(hotKeys.find(QStringLiteral("quillon.enhanceText"))->hotKey.usageCode, keyK);

    // Back to Control+Shift+E, recorded in the other order: nothing differs any more.
    test::await(service.rebind(A::enhanceText, binding(A::enhanceText, keyE, "E", {M::shift, M::control})));
    // Modifier order does not count when a binding is compared with its default: Shift+Control+E
    // equals Control+Shift+E. With no difference left the key itself is removed, not replaced by
    // an empty object.
    EXPECT_FALSE(hasStoredKey());

    // What was stored is what the next start loads; the rest are the defaults.
    test::await(service.rebind(A::openPalette, binding(A::openPalette, keyK, "K", {M::alt})));
    ShortcutService restarted(&preferences, hotKeys);
    // Loading is enough to read the stored bindings; the second service registers nothing here.
    restarted.load();
    auto expected = ShortcutBinding::defaults();
    expected.insert_or_assign(A::openPalette, binding(A::openPalette, keyK, "K", {M::alt}));
    EXPECT_EQ(restarted.bindings(), expected);
}

TEST_F(ShortcutServiceTest, RebindRefusesInvalidCombinationsAndChangesNothing)
{
    test::await(service.registerAll({}));
    struct Case
    {
        const char *name;
        ShortcutBinding binding;
        const char *message;
    };
    const Case cases[] = {
        {"no modifier", binding(A::enhanceText, keyK, "K", {}),
         "Add at least one modifier key (e.g. Ctrl, Cmd or Shift)."},
        {"the palette's combination in another order", binding(A::saveNewPrompt, keyP, "P", {M::shift, M::control}),
         "That combination is already used by \"Open Command Palette\"."},
        {"the enhance combination", binding(A::openPalette, keyE, "E", {M::control, M::shift}),
         "That combination is already used by \"Enhance Text\"."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the attempt, because a rebind that released the hot-keys and registered the
        // same ones again would leave the bindings equal but raise this count. An unchanged count
        // shows that validation comes before any registration.
        const int registrations = hotKeys.registerCalls;
        // Written as try and catch because the message is checked as well as the type. An accepted
        // binding reaches ADD_FAILURE, and an exception of another type ends the test as a
        // failure.
        try {
            test::await(service.rebind(c.binding.action(), c.binding));
            ADD_FAILURE() << "accepted";
        } catch (const ShortcutValidationException &e) {
            EXPECT_EQ(e.userMessage(), QString::fromUtf8(c.message));
        }
        EXPECT_EQ(service.bindings(), ShortcutBinding::defaults());
        EXPECT_EQ(hotKeys.registerCalls, registrations);
        EXPECT_FALSE(hasStoredKey());
    }
}

// The search for duplicates has to skip the action being rebound, or its own current combination
// would be reported as taken. The new modifier order is kept in memory, yet nothing is stored
// because the binding still equals the default.
TEST_F(ShortcutServiceTest, RebindingToItsOwnCombinationIsAccepted)
{
    test::await(service.registerAll({}));
    test::await(service.rebind(A::openPalette, binding(A::openPalette, keyP, "P", {M::shift, M::control})));
    EXPECT_EQ(service.bindingFor(A::openPalette).modifiers(), (QList<M>{M::shift, M::control}));
    EXPECT_FALSE(hasStoredKey());
}

TEST_F(ShortcutServiceTest, RefusedRegistrationPutsThePreviousBindingsBackAndStoresNothing)
{
    int palettePresses = 0;
    test::await(service.registerAll({{A::openPalette, [&] { ++palettePresses; }}}));
    // Set only after the first registration, so the defaults are in place and just the new
    // combination is turned down.
    hotKeys.refuse = [](const HotKey &hotKey) { return hotKey.usageCode == keyK; };

    EXPECT_THROW(test::await(service.rebind(A::saveNewPrompt, binding(A::saveNewPrompt, keyK, "K", {M::alt}))),
                 ShortcutRegistrationException);

    EXPECT_EQ(service.bindings(), ShortcutBinding::defaults());
    EXPECT_EQ(hotKeys.identifiers().size(), 3);
    // The old usage code is back under the same identifier, so the failed rebind left no gap among
    // the three registrations.
    EXPECT_EQ(hotKeys.find(QStringLiteral("quillon.saveNewPrompt"))->hotKey.usageCode, 0x70011u);
    // Pressing the palette's hot-key shows that its handler also survived the rollback, not merely
    // its registration.
    EXPECT_TRUE(hotKeys.press(QStringLiteral("quillon.openPalette")));
    EXPECT_EQ(palettePresses, 1);
    EXPECT_FALSE(hasStoredKey());
}

TEST_F(ShortcutServiceTest, ActionsWithoutHandlerHoldTheirCombinationButDoNothing)
{
    int enhancePresses = 0;
    test::await(service.registerAll({{A::enhanceText, [&] { ++enhancePresses; }}}));

    EXPECT_NE(hotKeys.find(QStringLiteral("quillon.openPalette")), nullptr);
    // The fake's press answers false for a combination that is registered without a handler; the
    // find above shows that the registration is there.
    EXPECT_FALSE(hotKeys.press(QStringLiteral("quillon.openPalette")));
    EXPECT_TRUE(hotKeys.press(QStringLiteral("quillon.enhanceText")));
    EXPECT_EQ(enhancePresses, 1);

    // A second registerAll replaces the handler table.
    int palettePresses = 0;
    test::await(service.registerAll({{A::openPalette, [&] { ++palettePresses; }}}));
    EXPECT_TRUE(hotKeys.press(QStringLiteral("quillon.openPalette")));
    // The enhance handler from the first call is gone because the new table does not name it.
    // Tables are replaced, not merged.
    EXPECT_FALSE(hotKeys.press(QStringLiteral("quillon.enhanceText")));
    EXPECT_EQ(palettePresses, 1);
}

// The refused action lies between the other two in registration order, so finding enhanceText
// registered shows that the loop went on after the refusal. The host's HotKeyRefusedException
// comes out here, whereas a failed rebind throws ShortcutRegistrationException.
TEST_F(ShortcutServiceTest, ARefusedDefaultIsThrownAfterTheOthersAreRegistered)
{
    hotKeys.refuse = [](const HotKey &hotKey) { return hotKey.identifier == QLatin1String("quillon.saveNewPrompt"); };
    EXPECT_THROW(test::await(service.registerAll({})), HotKeyRefusedException);
    EXPECT_EQ(hotKeys.identifiers(), (QStringList{QStringLiteral("quillon.openPalette"), QStringLiteral("quillon.enhanceText")}));
}

TEST_F(ShortcutServiceTest, AStoredCombinationTakenByAnotherProgramFallsBackToItsDefault)
{
    test::await(service.registerAll({}));
    test::await(service.rebind(A::openPalette, binding(A::openPalette, keyK, "K", {M::alt})));
    // Next start: another program grabbed Alt+K meanwhile.
    ShortcutService restarted{&preferences, hotKeys};
    hotKeys.refuse = [](const HotKey &hotKey) { return hotKey.usageCode == keyK; };

    // No load() comes before this, so registerAll has to read the stored bindings itself. Alt+K is
    // then refused and the palette's default is registered in its place, without an exception.
    test::await(restarted.registerAll({}));

    EXPECT_EQ(restarted.bindings(), ShortcutBinding::defaults());
    EXPECT_EQ(hotKeys.identifiers().size(), 3);
    EXPECT_EQ(hotKeys.find(QStringLiteral("quillon.openPalette"))->hotKey.usageCode, keyP);
    // The fallback lives in memory only. Writing it back would drop the stored Alt+K, and a later
    // start could not try it again.
    EXPECT_TRUE(hasStoredKey()) << "the user's choice is kept for when it is free again";
}

TEST_F(ShortcutServiceTest, SuspendReleasesEverythingAndResumeTakesTheSameBack)
{
    int palettePresses = 0;
    test::await(service.registerAll({{A::openPalette, [&] { ++palettePresses; }}}));

    test::await(service.suspend());
    // Suspending empties the host's registrations but leaves the bindings alone; resume needs
    // them, and the handler table, to register the same again.
    EXPECT_TRUE(hotKeys.registered.isEmpty());
    EXPECT_EQ(service.bindings(), ShortcutBinding::defaults());

    test::await(service.resume());
    EXPECT_EQ(hotKeys.identifiers().size(), 3);
    EXPECT_TRUE(hotKeys.press(QStringLiteral("quillon.openPalette")));
    EXPECT_EQ(palettePresses, 1);
}

TEST_F(ShortcutServiceTest, RestoreDefaultsRegistersThemAndRemovesTheStoredChanges)
{
    test::await(service.registerAll({}));
    test::await(service.rebind(A::openPalette, binding(A::openPalette, keyK, "K", {M::alt})));
    // Without a stored key at this point, the last check would pass even if restoring removed
    // nothing.
    ASSERT_TRUE(hasStoredKey());

    test::await(service.restoreDefaults());

    EXPECT_EQ(service.bindings(), ShortcutBinding::defaults());
    EXPECT_EQ(hotKeys.find(QStringLiteral("quillon.openPalette"))->hotKey.usageCode, keyP);
    EXPECT_FALSE(hasStoredKey());
}

TEST_F(ShortcutServiceTest, ARefusedRestoreKeepsWhatIsRegistered)
{
    test::await(service.registerAll({}));
    test::await(service.rebind(A::openPalette, binding(A::openPalette, keyK, "K", {M::alt})));
    // Refuses the palette's default from now on. Alt+K is already registered and has a different
    // usage code, so it can be put back after the failed restore.
    hotKeys.refuse = [](const HotKey &hotKey) { return hotKey.usageCode == keyP; };

    EXPECT_THROW(test::await(service.restoreDefaults()), ShortcutRegistrationException);

    EXPECT_EQ(service.bindingFor(A::openPalette).keyLabel(), QStringLiteral("K"));
    EXPECT_EQ(hotKeys.identifiers().size(), 3);
    EXPECT_EQ(hotKeys.find(QStringLiteral("quillon.openPalette"))->hotKey.usageCode, keyK);
    // The stored change may go only once the defaults are registered; otherwise the next start
    // would differ from what is active now.
    EXPECT_TRUE(hasStoredKey());
}

TEST(ShortcutServiceWithoutPreferences, WorksWithTheDefaultsAndKeepsChangesInMemory)
{
    test::FakeHotKeyService hotKeys;
    // The preferences pointer may be null. The service then starts from the defaults, and a rebind
    // succeeds without being stored.
    ShortcutService service(nullptr, hotKeys);
    test::await(service.registerAll({}));
    test::await(service.rebind(A::openPalette, binding(A::openPalette, keyK, "K", {M::alt})));
    EXPECT_EQ(service.bindingFor(A::openPalette).usageCode(), keyK);
}
