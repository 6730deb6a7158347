/*
 * Pins down how a shortcut binding turns into display text, JSON and a hot-key, and how it is
 * built back from the last two. The later tests check the key table underneath, which maps usages
 * to X keysyms and back. The tests share only constants and a JSON helper, so they can run in any
 * order. Several are tables of cases, each traced by its name, label or JSON text so that a
 * failure tells which row broke.
 */
#include "core/shortcuts/physicalkeys.h"
#include "core/shortcuts/shortcutbinding.h"
#include "shortcutprinters.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace quillon;

namespace {

using M = ShortcutModifier;

// In decimal these are 458771 and 458766, the form in which usage codes appear in the JSON and in
// the defaults test.
constexpr quint64 keyP = 0x70013;
constexpr quint64 keyK = 0x7000E;

// Text that does not parse gives an empty object, which looks like a binding without a usage code.
// A typo in a case that expects rejection would therefore still pass, so check the syntax of new
// ones.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

TEST(ShortcutBinding, DefaultsReadAsControlShiftAndTheirLetters)
{
    EXPECT_EQ(ShortcutBinding::defaultFor(ShortcutAction::openPalette).displayString(), QStringLiteral("Ctrl+Shift+P"));
    EXPECT_EQ(ShortcutBinding::defaultFor(ShortcutAction::saveNewPrompt).displayString(), QStringLiteral("Ctrl+Shift+N"));
    EXPECT_EQ(ShortcutBinding::defaultFor(ShortcutAction::enhanceText).displayString(), QStringLiteral("Ctrl+Shift+E"));
    // The codes follow the alphabet: E is 458760, N nine letters on is 458769, and P two more is
    // 458771.
    EXPECT_EQ(ShortcutBinding::defaultFor(ShortcutAction::openPalette).usageCode(), 458771u);
    EXPECT_EQ(ShortcutBinding::defaultFor(ShortcutAction::saveNewPrompt).usageCode(), 458769u);
    EXPECT_EQ(ShortcutBinding::defaultFor(ShortcutAction::enhanceText).usageCode(), 458760u);
}

TEST(ShortcutBinding, DisplayStringNamesEveryModifierInTheDesktopsOrderWhateverTheRecordedOrder)
{
    // The list is deliberately scrambled and holds all the modifiers the text can name here; meta
    // is shown as "Super".
    const ShortcutBinding all(ShortcutAction::enhanceText, keyK, QStringLiteral("K"),
                              {M::shift, M::meta, M::fn, M::control, M::capsLock, M::alt});
    EXPECT_EQ(all.displayString(), QStringLiteral("Ctrl+Alt+Shift+Super+Caps Lock+Fn+K"));
    // The label "J" on the usage of K shows that the text comes from the stored label and not from
    // the key code.
    const ShortcutBinding altFirst(ShortcutAction::enhanceText, keyK, QStringLiteral("J"), {M::alt, M::control});
    EXPECT_EQ(altFirst.displayString(), QStringLiteral("Ctrl+Alt+J"));
}

TEST(ShortcutBinding, SameCombinationComparesKeyAndModifierSetOnly)
{
    const ShortcutBinding base(ShortcutAction::openPalette, keyP, QStringLiteral("P"), {M::control, M::shift});
    struct Case
    {
        const char *name;
        ShortcutBinding other;
        bool same;
    };
    // Modifiers compare as a set: order and repeats do not count, so control, shift, shift equals
    // control, shift. Label and action are ignored too, which lets a clash between two different
    // actions be found.
    const Case cases[] = {
        {"other order, label and action", {ShortcutAction::saveNewPrompt, keyP, QStringLiteral("x"), {M::shift, M::control}}, true},
        {"a modifier repeated", {ShortcutAction::openPalette, keyP, QStringLiteral("P"), {M::control, M::shift, M::shift}}, true},
        {"other key", {ShortcutAction::openPalette, keyK, QStringLiteral("P"), {M::control, M::shift}}, false},
        {"one modifier fewer", {ShortcutAction::openPalette, keyP, QStringLiteral("P"), {M::control}}, false},
        {"one modifier more", {ShortcutAction::openPalette, keyP, QStringLiteral("P"), {M::control, M::shift, M::alt}}, false},
        {"other modifier", {ShortcutAction::openPalette, keyP, QStringLiteral("P"), {M::control, M::meta}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(base.sameCombination(c.other), c.same);
        // Checked both ways round, since a mere subset test would accept control against control,
        // shift in one direction.
        EXPECT_EQ(c.other.sameCombination(base), c.same);
    }
}

TEST(ShortcutBinding, JsonRoundTripUsesStoredNamesInListOrder)
{
    const ShortcutBinding binding(ShortcutAction::enhanceText, keyK, QStringLiteral("K"), {M::meta, M::shift});
    const QJsonObject stored = binding.toJson();
    // QJsonObject keeps its keys sorted, so the exact bytes are stable. The modifiers stay in list
    // order, meta before shift, although the display text would put Shift first.
    EXPECT_EQ(QJsonDocument(stored).toJson(QJsonDocument::Compact),
              QByteArray(R"({"keyLabel":"K","modifiers":["meta","shift"],"usageCode":458766})"));
    // The action is not part of the JSON, so the reader has to supply it.
    EXPECT_EQ(ShortcutBinding::fromJson(ShortcutAction::enhanceText, stored), binding);
}

TEST(ShortcutBinding, FromJsonAcceptsMissingPartsAndRejectsBrokenOnes)
{
    struct Case
    {
        const char *json;
        // Empty means that the JSON must be rejected as a whole.
        std::optional<ShortcutBinding> expected;
    };
    const auto binding = [](QString label, QList<M> modifiers) {
        return ShortcutBinding(ShortcutAction::openPalette, keyK, std::move(label), std::move(modifiers));
    };
    // Only the usage code is required: a missing label reads as empty and missing modifiers as
    // none. The code must be a whole, non-negative number, so 458766.0 passes but 458766.5 does
    // not. One unknown modifier rejects the entire binding instead of being dropped, and names are
    // case-sensitive.
    const Case cases[] = {
        {R"({"usageCode":458766,"keyLabel":"K","modifiers":["alt","capsLock","fn"]})",
         binding(QStringLiteral("K"), {M::alt, M::capsLock, M::fn})},
        {R"({"usageCode":458766,"keyLabel":"K"})", binding(QStringLiteral("K"), {})},
        {R"({"usageCode":458766,"modifiers":["control"]})", binding(QString(), {M::control})},
        {R"({"usageCode":458766.0,"keyLabel":"K"})", binding(QStringLiteral("K"), {})},
        {R"({"keyLabel":"K","modifiers":["control"]})", std::nullopt},
        {R"({"usageCode":"458766","modifiers":["control"]})", std::nullopt},
        {R"({"usageCode":458766.5,"modifiers":["control"]})", std::nullopt},
        {R"({"usageCode":-1,"modifiers":["control"]})", std::nullopt},
        {R"({"usageCode":458766,"modifiers":["control","hyper"]})", std::nullopt},
        {R"({"usageCode":458766,"modifiers":["Control"]})", std::nullopt},
        {R"({"usageCode":458766,"modifiers":[3]})", std::nullopt},
        {R"({"usageCode":458766,"modifiers":"control"})", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(ShortcutBinding::fromJson(ShortcutAction::openPalette, json(c.json)), c.expected);
    }
}

TEST(ShortcutBinding, FromHotKeyLabelsTheKeyAndCopiesTheModifiers)
{
    struct Case
    {
        quint64 usage;
        const char *label;
    };
    // A usage built on keysymUsageBase carries the keysym in its low bits, and its label is the
    // typed character in upper case: 0xe9 is "é" and gives "É". For 0x1000416 the part above
    // 0x1000000 is the code point U+0416, "Ж". "Key" is the fallback when no name or character is
    // found.
    const Case cases[] = {
        {keyP, "P"},                      // "Key P"
        {0x7001E, "1"},                   // "Digit 1"
        {0x70027, "0"},                   // "Digit 0"
        {0x7003E, "F5"},
        {0x70052, "↑"},
        {0x70036, ","},
        {0x70059, "Num 1"},               // keypad keys keep their prefix
        {0x700FF, "Key"},                 // a usage the table does not know
        {keysymUsageBase | 0x21, "!"},    // keys outside the table show the character they type
        {keysymUsageBase | 0xe9, "É"},
        {keysymUsageBase | 0x1000416, "Ж"},
        {keysymUsageBase | 0x1008ff14, "Key"}, // a media key types nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The identifier is empty because the action is passed separately. Shift comes first to
        // show that the recorded order is kept.
        const HotKey recorded{QString(), c.usage, {M::shift, M::control}, true};
        const ShortcutBinding binding = ShortcutBinding::fromHotKey(ShortcutAction::saveNewPrompt, recorded);
        EXPECT_EQ(binding.keyLabel(), QString::fromUtf8(c.label));
        EXPECT_EQ(binding.usageCode(), c.usage);
        EXPECT_EQ(binding.modifiers(), (QList<M>{M::shift, M::control}));
        EXPECT_EQ(binding.action(), ShortcutAction::saveNewPrompt);
    }
}

TEST(ShortcutBinding, ToHotKeyNamesTheActionAndIsSystemWide)
{
    const HotKey hotKey = ShortcutBinding::defaultFor(ShortcutAction::openPalette).toHotKey();
    // The identifier is "quillon." followed by the action's name.
    EXPECT_EQ(hotKey, (HotKey{QStringLiteral("quillon.openPalette"), keyP, {M::control, M::shift}, true}));
}

TEST(PhysicalKeys, EveryKeysymOfTheTableLeadsBackToItsKey)
{
    int keys = 0;
    for (quint64 usage = 0x70000; usage <= 0x700FF; ++usage) {
        const PhysicalKey *key = physicalKeyForUsage(usage);
        if (!key)
            continue;
        ++keys;
        SCOPED_TRACE(key->name.toStdString());
        // A key may list several keysyms; the first is the one given back for its usage.
        EXPECT_EQ(keysymForUsage(usage), key->keysyms.first());
        // Every listed keysym must lead to this usage, so the same keysym under two keys of the
        // table would fail here.
        for (const quint32 keysym : key->keysyms)
            EXPECT_EQ(usageForKeysym(keysym), usage);
    }
    // Guards against an empty pass: usages without a key are skipped above, so a lookup that found
    // nothing would otherwise succeed. At least 64 keys are expected.
    EXPECT_GE(keys, 26 + 10 + 24 + 4);
}

TEST(PhysicalKeys, ShiftedKeysymsAndUnknownKeysym)
{
    EXPECT_EQ(usageForKeysym('p'), keyP);
    EXPECT_EQ(usageForKeysym('P'), keyP);
    EXPECT_EQ(usageForKeysym(0xfe20), 0x7002Bu); // Shift+Tab
    // Shifted symbols depend on the layout: "!" is kept as itself, and grabbed as itself.
    EXPECT_EQ(usageForKeysym('!'), keysymUsageBase | '!');
    EXPECT_EQ(keysymForUsage(keysymUsageBase | '!'), quint32('!'));
    // A media key: kept by its keysym, and grabbed by it again.
    EXPECT_EQ(usageForKeysym(0x1008ff14), keysymUsageBase | 0x1008ff14);
    EXPECT_EQ(keysymForUsage(keysymUsageBase | 0x1008ff14), 0x1008ff14u);
    // A usage that is neither in the table nor built on keysymUsageBase has no keysym, so callers
    // must handle the empty result.
    EXPECT_EQ(keysymForUsage(0x700FF), std::nullopt);
}
