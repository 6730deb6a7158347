/*
 * Decides which of two version texts is newer. compareVersions() has parse() split each text into
 * three core numbers and an optional pre-release, lets the first differing core number settle the
 * order, and turns to the pre-release parts only when the cores are equal. comparePreRelease()
 * then goes identifier by identifier, with compareNumeric() where both are digits. The parts are
 * views into the callers' texts, which must outlive the call.
 */
#include "core/updates/versioncomparison.h"

#include <QList>

#include <array>
#include <optional>

namespace quillon {

namespace {

struct ParsedVersion
{
    std::array<qlonglong, 3> core{};
    // Set but empty for "1.0.0-", which still ranks as a pre-release; unset only when there is no
    // dash.
    std::optional<QStringView> preRelease;
};

ParsedVersion parse(QStringView text)
{
    // Build metadata goes first: in "1.0.0+build-7" the dash would otherwise start a pre-release.
    if (const qsizetype plus = text.indexOf(u'+'); plus >= 0)
        text = text.first(plus);
    // Release documents and tags commonly write "v1.2.0"; read as a number, that "v1" would be
    // 0 and the version would never count as newer than a "v0..." build.
    if (text.startsWith(u'v') || text.startsWith(u'V'))
        text = text.sliced(1);

    ParsedVersion parsed;
    QStringView core = text;
    if (const qsizetype dash = text.indexOf(u'-'); dash >= 0) {
        core = text.first(dash);
        parsed.preRelease = text.sliced(dash + 1);
    }
    const QList<QStringView> components = core.split(u'.');
    for (qsizetype i = 0; i < components.size() && i < qsizetype(parsed.core.size()); ++i) {
        bool ok = false;
        const qlonglong value = components[i].toLongLong(&ok);
        parsed.core[size_t(i)] = ok ? value : 0;
    }
    return parsed;
}

bool isNumeric(QStringView identifier)
{
    if (identifier.isEmpty())
        return false;
    for (QChar c : identifier) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

int sign(qsizetype value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// Numeric identifiers of any length, compared without overflowing.
int compareNumeric(QStringView a, QStringView b)
{
    const auto stripZeros = [](QStringView digits) {
        qsizetype first = 0;
        // Stops before the last digit, so "000" becomes "0" and not an empty view.
        while (first < digits.size() - 1 && digits[first] == u'0')
            ++first;
        return digits.sliced(first);
    };
    a = stripZeros(a);
    b = stripZeros(b);
    // Without leading zeros the longer number is the larger: "31" beats "4", although as text "4"
    // sorts later.
    if (a.size() != b.size())
        return sign(a.size() - b.size());
    return sign(a.compare(b));
}

int comparePreRelease(QStringView a, QStringView b)
{
    const QList<QStringView> left = a.split(u'.');
    const QList<QStringView> right = b.split(u'.');
    for (qsizetype i = 0; i < left.size() && i < right.size(); ++i) {
        const bool leftNumeric = isNumeric(left[i]);
        const bool rightNumeric = isNumeric(right[i]);
        int order = 0;
        if (leftNumeric && rightNumeric)
            order = compareNumeric(left[i], right[i]);
        else if (leftNumeric != rightNumeric)
            order = leftNumeric ? -1 : 1;
        else
            order = sign(left[i].compare(right[i]));
        if (order != 0)
            return order;
    }
    // The shared identifiers are all equal, so the longer list is newer: "preview.31.1" follows
    // "preview.31".
    return sign(left.size() - right.size());
}

} // namespace

int compareVersions(QStringView a, QStringView b)
{
    const ParsedVersion left = parse(a);
    const ParsedVersion right = parse(b);
    for (size_t i = 0; i < left.core.size(); ++i) {
        if (left.core[i] != right.core[i])
            return left.core[i] < right.core[i] ? -1 : 1;
    }
    if (left.preRelease && right.preRelease)
        return comparePreRelease(*left.preRelease, *right.preRelease);
    if (left.preRelease || right.preRelease)
        return left.preRelease ? -1 : 1;
    return 0;
}

} // namespace quillon
