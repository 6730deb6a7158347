/*
 * Checks the glow overlay's life in a real window: it fades in while its painter turns, keeps
 * turning through the fade-out, then rests at zero without drawing frames. Both tests switch the
 * active property and poll opacity and turns, which change over time.
 */
#include "glowwindow.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

// ASSERT_TRUE returns from the enclosing function, so this works only in functions returning void.
#define WAIT_UNTIL(condition) ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); })) << #condition

using namespace quillon;
using namespace quillon::test;

TEST(GlowBorderOverlay, FadesInTurningAndStopsAtTheStartOnceFadedOut)
{
    GlowWindow glow;
    ASSERT_NE(glow.overlay, nullptr);
    QQuickItem &overlay = *glow.overlay;
    QObject &painter = *glow.painter();
    EXPECT_FALSE(overlay.isVisible());

    overlay.setProperty("active", true);
    WAIT_UNTIL(overlay.opacity() == 1.0);
    EXPECT_TRUE(overlay.isVisible());
    const qreal turns = painter.property("turns").toReal();
    // Compares for a difference, not an increase, so it also holds if the angle wraps round.
    WAIT_UNTIL(painter.property("turns").toReal() != turns);

    overlay.setProperty("active", false);
    WAIT_UNTIL(overlay.opacity() < 1.0);
    EXPECT_GT(overlay.opacity(), 0.0) << "fades out rather than vanishing";
    EXPECT_GT(painter.property("turns").toReal(), 0.0) << "keeps turning while it fades";
    WAIT_UNTIL(overlay.opacity() == 0.0);
    WAIT_UNTIL(painter.property("turns").toReal() == 0.0);

    // Once the last frame is drawn, nothing may wake the window: no rotation, no frames.
    QTest::qWait(100);
    // The spies are created after the pause, so they don't count the fade's own last frames.
    QSignalSpy turned(&painter, SIGNAL(turnsChanged()));
    QSignalSpy frames(&glow.window, &QQuickWindow::afterRendering);
    QTest::qWait(500);
    EXPECT_EQ(turned.count(), 0);
    EXPECT_EQ(frames.count(), 0);
    EXPECT_FALSE(overlay.isVisible());
}

TEST(GlowBorderOverlay, BecomingActiveDuringTheFadeOutKeepsTurning)
{
    GlowWindow glow;
    ASSERT_NE(glow.overlay, nullptr);
    QQuickItem &overlay = *glow.overlay;
    QObject &painter = *glow.painter();

    overlay.setProperty("active", true);
    WAIT_UNTIL(overlay.opacity() == 1.0);
    overlay.setProperty("active", false);
    WAIT_UNTIL(overlay.opacity() < 1.0);
    overlay.setProperty("active", true);
    WAIT_UNTIL(overlay.opacity() == 1.0);
    // Gives a stop left over from the interrupted fade-out time to strike before opacity and
    // rotation are checked again.
    QTest::qWait(400);
    EXPECT_EQ(overlay.opacity(), 1.0);
    const qreal turns = painter.property("turns").toReal();
    WAIT_UNTIL(painter.property("turns").toReal() != turns);
}
