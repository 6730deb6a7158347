/*
 * Translates between HID usages, X keysyms and key names through one table, built on first use and
 * only read afterwards. Lookups try the table first. A keysym it lacks is packed into a code above
 * keysymUsageBase, and keysymForUsage unpacks the same number, so the round trip loses nothing.
 * physicalKeyName builds on both: it takes the table's name, or else derives a character from the
 * unpacked keysym.
 */
#include "core/shortcuts/physicalkeys.h"

#include <QHash>

#include <vector>

namespace quillon {

namespace {

// Or-ed with the short usages below: 0x70000 | 0x04 gives 0x70004 for A.
constexpr quint64 keyboardPage = 0x70000;

// The order of keysyms within an entry matters, since keysymForUsage returns the first. A keysym
// must stand under one key only: the reverse index keeps a single usage for each, and a later
// entry would replace an earlier one.
std::vector<PhysicalKey> buildTable()
{
    std::vector<PhysicalKey> keys;
    const auto add = [&keys](quint64 usage, QString name, QList<quint32> keysyms) {
        keys.push_back({keyboardPage | usage, std::move(name), std::move(keysyms)});
    };

    for (quint32 i = 0; i < 26; ++i) // a–z: usages 0x04–0x1D, keysyms 'a' and 'A'
        add(0x04 + i, QStringLiteral("Key ") + QChar(char16_t(u'A' + i)), {0x61 + i, 0x41 + i});
    // 1–9 then 0. What Shift gives on these keys and on the punctuation keys below differs
    // from layout to layout ("!" is Shift+1 in the US, "1" is Shift+& in France), so shifted
    // symbols are not taken for these keys: they are kept by their own keysym.
    for (quint32 i = 0; i < 10; ++i) {
        // i = 0 gives digit 1 (usage 0x1E, keysym 0x31); i = 9 gives digit 0 (usage 0x27, keysym
        // 0x30).
        const quint32 digit = i == 9 ? 0 : i + 1;
        add(0x1E + i, QStringLiteral("Digit ") + QString::number(digit), {0x30 + digit});
    }

    add(0x28, QStringLiteral("↵"), {0xff0d});
    add(0x29, QStringLiteral("Esc"), {0xff1b});
    add(0x2A, QStringLiteral("⌫"), {0xff08});
    add(0x2B, QStringLiteral("Tab"), {0xff09, 0xfe20}); // Shift+Tab gives ISO_Left_Tab
    add(0x2C, QStringLiteral("Space"), {0x20});
    add(0x2D, QStringLiteral("-"), {0x2d});
    add(0x2E, QStringLiteral("="), {0x3d});
    add(0x2F, QStringLiteral("["), {0x5b});
    add(0x30, QStringLiteral("]"), {0x5d});
    add(0x31, QStringLiteral("\\"), {0x5c});
    add(0x33, QStringLiteral(";"), {0x3b});
    add(0x34, QStringLiteral("'"), {0x27});
    add(0x35, QStringLiteral("`"), {0x60});
    add(0x36, QStringLiteral(","), {0x2c});
    add(0x37, QStringLiteral("."), {0x2e});
    add(0x38, QStringLiteral("/"), {0x2f});
    add(0x39, QStringLiteral("Caps Lock"), {0xffe5});

    for (quint32 i = 0; i < 12; ++i) // F1–F12: usages 0x3A–0x45, keysyms 0xffbe–0xffc9
        add(0x3A + i, QStringLiteral("F") + QString::number(i + 1), {0xffbe + i});
    for (quint32 i = 0; i < 12; ++i) // F13–F24: usages 0x68–0x73, keysyms 0xffca–0xffd5
        add(0x68 + i, QStringLiteral("F") + QString::number(i + 13), {0xffca + i});

    add(0x46, QStringLiteral("Print"), {0xff61});
    add(0x47, QStringLiteral("Scroll Lock"), {0xff14});
    add(0x48, QStringLiteral("Pause"), {0xff13});
    add(0x49, QStringLiteral("Insert"), {0xff63});
    add(0x4A, QStringLiteral("Home"), {0xff50});
    add(0x4B, QStringLiteral("Page Up"), {0xff55});
    add(0x4C, QStringLiteral("Delete"), {0xffff});
    add(0x4D, QStringLiteral("End"), {0xff57});
    add(0x4E, QStringLiteral("Page Down"), {0xff56});
    add(0x4F, QStringLiteral("→"), {0xff53});
    add(0x50, QStringLiteral("←"), {0xff51});
    add(0x51, QStringLiteral("↓"), {0xff54});
    add(0x52, QStringLiteral("↑"), {0xff52});
    add(0x53, QStringLiteral("Num Lock"), {0xff7f});
    add(0x54, QStringLiteral("Num /"), {0xffaf});
    add(0x55, QStringLiteral("Num *"), {0xffaa});
    add(0x56, QStringLiteral("Num -"), {0xffad});
    add(0x57, QStringLiteral("Num +"), {0xffab});
    add(0x58, QStringLiteral("Num ↵"), {0xff8d});
    // Keypad 1–9 and 0, with Num Lock on and off (KP_End, KP_Down, … KP_Insert).
    const QList<quint32> keypadWithoutNumLock{0xff9c, 0xff99, 0xff9b, 0xff96, 0xff9d,
                                              0xff98, 0xff95, 0xff97, 0xff9a, 0xff9e};
    // The list above runs 1–9 then 0, so it is indexed by i, not by digit: i = 9 is "Num 0", usage
    // 0x62, with keysyms 0xffb0 and 0xff9e.
    for (quint32 i = 0; i < 10; ++i) {
        const quint32 digit = i == 9 ? 0 : i + 1;
        add(0x59 + i, QStringLiteral("Num ") + QString::number(digit), {0xffb0 + digit, keypadWithoutNumLock[i]});
    }
    add(0x63, QStringLiteral("Num ."), {0xffae, 0xff9f});
    add(0x65, QStringLiteral("Menu"), {0xff67});

    add(0xE0, QStringLiteral("Control Left"), {0xffe3});
    add(0xE1, QStringLiteral("Shift Left"), {0xffe1});
    add(0xE2, QStringLiteral("Alt Left"), {0xffe9, 0xffe7});  // Alt_L, Meta_L (Shift+Alt)
    add(0xE3, QStringLiteral("Super Left"), {0xffeb});
    add(0xE4, QStringLiteral("Control Right"), {0xffe4});
    add(0xE5, QStringLiteral("Shift Right"), {0xffe2});
    add(0xE6, QStringLiteral("Alt Right"), {0xffea, 0xffe8, 0xfe03}); // AltGr gives ISO_Level3_Shift
    add(0xE7, QStringLiteral("Super Right"), {0xffec});
    return keys;
}

// byUsage points into keys, so the vector must not change once the constructor has run, and a
// copied KeyTable would still point into the original.
struct KeyTable
{
    std::vector<PhysicalKey> keys = buildTable();
    QHash<quint64, const PhysicalKey *> byUsage;
    QHash<quint32, quint64> usageByKeysym;

    KeyTable()
    {
        // By reference, so that the stored address is that of the vector's element and not of a
        // loop copy.
        for (const PhysicalKey &key : keys) {
            byUsage.insert(key.usageCode, &key);
            for (const quint32 keysym : key.keysyms)
                usageByKeysym.insert(keysym, key.usageCode);
        }
    }
};

// The static local is built once, even when threads race for the first call, and lives until the
// program exits. Pointers handed out by physicalKeyForUsage therefore stay valid.
const KeyTable &table()
{
    static const KeyTable instance;
    return instance;
}

} // namespace

const PhysicalKey *physicalKeyForUsage(quint64 usageCode)
{
    return table().byUsage.value(usageCode, nullptr);
}

std::optional<QString> physicalKeyName(quint64 usageCode)
{
    if (const PhysicalKey *key = physicalKeyForUsage(usageCode))
        return key->name;
    // Reached only for codes outside the table, so a result here is a keysym kept above
    // keysymUsageBase.
    const std::optional<quint32> keysym = keysymForUsage(usageCode);
    if (!keysym)
        return std::nullopt;
    // Latin-1 keysyms are their character; other characters are 0x01000000 plus the code point.
    char32_t character = 0;
    // The gaps leave out control codes and both kinds of space, which would give an invisible
    // label. 0x010020ac becomes U+20AC; a keysym outside both ranges leaves character at 0,
    // meaning no name.
    if ((*keysym >= 0x21 && *keysym <= 0x7e) || (*keysym >= 0xa1 && *keysym <= 0xff))
        character = *keysym;
    else if (*keysym >= 0x01000100 && *keysym <= 0x0110ffff)
        character = *keysym - 0x01000000;
    if (character == 0)
        return std::nullopt;
    // Upper case can be longer than one character: "ß" becomes "SS".
    return QString::fromUcs4(&character, 1).toUpper();
}

// Both keysyms of a letter lead to one key: 0x61 and 0x41 give 0x70004. "!" (0x21) is not in the
// table and gives 0x100000021.
quint64 usageForKeysym(quint32 keysym)
{
    return table().usageByKeysym.value(keysym, keysymUsageBase | keysym);
}

std::optional<quint32> keysymForUsage(quint64 usageCode)
{
    if (const PhysicalKey *key = physicalKeyForUsage(usageCode))
        return key->keysyms.first();
    // The lower bound excludes keysym 0; the upper one ensures that the cast to 32 bits cuts
    // nothing off. 0x100000021 gives 0x21 back.
    if (usageCode > keysymUsageBase && usageCode <= (keysymUsageBase | 0xffffffffu))
        return quint32(usageCode - keysymUsageBase);
    return std::nullopt;
}

} // namespace quillon
