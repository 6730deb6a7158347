/*
 * Saves pictures of the glow in each colour set, at fixed angles: the helper themes the window,
 * makes the overlay opaque and turns it before the shot.
 */
#include "glowwindow.h"
#include "screenshots.h"

#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::test;

namespace {

/// The glow held still at a given angle, fully faded in.
class GlowPicture : public ::testing::TestWithParam<AppThemeOption>
{
protected:
    void shoot(GlowWindow &glow, qreal turns, const QString &name)
    {
        glow.themeNotifier.setTheme(GetParam());
        // Null when the QML failed to load. The assertion leaves just this helper, not the test.
        ASSERT_NE(glow.overlay, nullptr);
        glow.overlay->setOpacity(1);
        glow.painter()->setProperty("turns", turns);
        saveScreenshot(glow.window, QStringLiteral("glow-%1-%2").arg(name, GetParam().id()));
    }
};

TEST_P(GlowPicture, InThePaletteWindow)
{
    GlowWindow glow;
    shoot(glow, 0, QStringLiteral("start"));
    shoot(glow, 0.125, QStringLiteral("eighth-turn"));
}

TEST_P(GlowPicture, WithRoomAroundTheWindow)
{
    // The padding makes the window 712 by 452 around the same card.
    GlowWindow glow({680, 420}, 16);
    shoot(glow, 0.3, QStringLiteral("with-room"));
}

INSTANTIATE_TEST_SUITE_P(ColourSets, GlowPicture, ::testing::ValuesIn(colourSets),
                         [](const auto &set) { return set.param.id().toStdString(); });

} // namespace
