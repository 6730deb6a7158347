#include "presentation/glow/glowborderpainter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace quillon;
using Glow = GlowBorderPainter::Glow;

namespace {

// A 200 × 140 glow area with a 20-pixel margin, so the outermost band (reaching 20 beyond the
// card, 8 beyond the area) is never cut by the picture's edge. The card then spans x 32–208,
// y 32–148, corners of radius 12.
constexpr int margin = 20;
constexpr qreal cardLeft = margin + 12;
constexpr qreal cardTop = margin + 12;
const QRectF area(margin, margin, 200, 140);

const QColor red(255, 0, 0);
const QColor green(0, 255, 0);
const QColor blue(0, 0, 255);
const QColor yellow(255, 255, 0);

QImage render(const Glow &glow, const QRectF &glowArea = area, qreal radius = 12)
{
    QImage image(int(glowArea.right()) + margin, int(glowArea.bottom()) + margin, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    GlowBorderPainter::paintGlow(painter, glowArea, radius, 12, glow);
    return image;
}

int alphaAt(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y).alpha();
}

bool isEmpty(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

// The opacity of bands of one colour laid over each other.
int stacked(std::initializer_list<double> opacities)
{
    double through = 1;
    for (double opacity : opacities)
        through *= 1 - opacity;
    return int(std::lround((1 - through) * 255));
}

} // namespace

TEST(GlowBorderPainter, PaintsNothingWithoutTwoColoursOrRoomForTheCard)
{
    struct Case
    {
        const char *name;
        QList<QColor> colors;
        QRectF area;
        bool painted;
    };
    const Case cases[] = {
        {"no colours", {}, area, false},
        {"one colour", {red}, area, false},
        {"24 wide", {red, blue}, QRectF(margin, margin, 24, 140), false},
        {"24 high", {red, blue}, QRectF(margin, margin, 200, 24), false},
        {"25 square", {red, blue}, QRectF(margin, margin, 25, 25), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!isEmpty(render({c.colors, 1, 0}, c.area)), c.painted);
    }
}

TEST(GlowBorderPainter, BandsReachTheirSpreadAroundTheLineOnTheEdge)
{
    // One colour twice: only the bands' coverage shows. Samples run left from the card's left
    // edge at mid-height and out along the top-left corner's diagonal; "outside" is the
    // distance of the pixel's far side from the edge.
    const int midY = int(area.center().y());
    struct Case
    {
        const char *name;
        qreal strength;
        int x, y;
        int alpha;
    };
    const Case cases[] = {
        {"line just inside the edge", 1, int(cardLeft), midY, 255},
        {"line just outside the edge", 1, int(cardLeft) - 1, midY, 255},
        {"band 1 alone, 8 inside", 1, int(cardLeft) + 7, midY, stacked({0.08})},
        {"nothing 9 inside", 1, int(cardLeft) + 8, midY, 0},
        {"bands 1-3 up to 7 outside", 1, int(cardLeft) - 7, midY, stacked({0.08, 0.16, 0.24})},
        {"bands 1-2 from 7 outside", 1, int(cardLeft) - 8, midY, stacked({0.08, 0.16})},
        {"bands 1-2 up to 13 outside", 1, int(cardLeft) - 13, midY, stacked({0.08, 0.16})},
        {"band 1 from 13 outside", 1, int(cardLeft) - 14, midY, stacked({0.08})},
        {"band 1 up to 20 outside", 1, int(cardLeft) - 20, midY, stacked({0.08})},
        {"nothing beyond 20", 1, int(cardLeft) - 21, midY, 0},
        // The corner's rings share one centre, (44, 44): along the diagonal the line lies 12
        // from it, band 2 ends 25 and band 1 32 from it.
        {"line on the rounded corner", 1, 35, 35, 255},
        {"line on the bottom edge", 1, 120, 147, 255},
        {"line on the right edge", 1, 208, 90, 255},
        {"band 1 alone round the corner", 1, 22, 22, stacked({0.08})},
        {"nothing past the rounded band", 1, 20, 20, 0},
        {"half strength line", 0.5, int(cardLeft), midY, stacked({0.04, 0.08, 0.12, 0.17, 0.5})},
        {"strength 5: band 1 at 0.4", 5, int(cardLeft) - 20, midY, stacked({0.4})},
        {"strength 5: band 2 at 0.8", 5, int(cardLeft) - 13, midY, stacked({0.4, 0.8})},
        {"strength 5: band 3 clamped", 5, int(cardLeft) - 7, midY, 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = render({{red, red}, c.strength, 0});
        EXPECT_NEAR(alphaAt(image, c.x, c.y), c.alpha, 3) << "at " << c.x << "," << c.y;
    }
}

TEST(GlowBorderPainter, TheSweepRunsClockwiseFromThreeOClockAndTurnsWithTheAngle)
{
    // Four colours at quarter turns: on the line at the top edge's middle (twelve o'clock) the
    // last colour shows at rest, the third a quarter turn on.
    const QList<QColor> colors{red, green, blue, yellow};
    const QPoint top(int(area.center().x()), int(cardTop));
    struct Case
    {
        qreal turns;
        QColor expected;
    };
    for (const Case &c : {Case{0, yellow}, Case{0.25, blue}, Case{0.5, green}, Case{1.0, yellow}}) {
        SCOPED_TRACE(c.turns);
        const QColor seen = render({colors, 1, c.turns}).pixelColor(top);
        EXPECT_NEAR(seen.red(), c.expected.red(), 40);
        EXPECT_NEAR(seen.green(), c.expected.green(), 40);
        EXPECT_NEAR(seen.blue(), c.expected.blue(), 40);
    }
}

TEST(GlowBorderPainter, TheSweepClosesOnTheFirstColour)
{
    // Just above and just below three o'clock lie the end and the start of the sweep.
    const QImage image = render({{red, green, blue, yellow}, 1, 0});
    const int x = int(area.right()) - 12;
    const int midY = int(area.center().y());
    const QColor above = image.pixelColor(x, midY - 3);
    const QColor below = image.pixelColor(x, midY + 3);
    EXPECT_GT(above.red(), 230);
    EXPECT_NEAR(above.green(), below.green(), 30);
    EXPECT_NEAR(above.blue(), below.blue(), 30);
}

TEST(GlowBorderPainter, PaintsInDevicePixelsOnAScaledPainter)
{
    // At two device pixels per logical pixel the line and the outermost band's end stay sharp.
    QImage image(2 * (int(area.right()) + margin), 2 * (int(area.bottom()) + margin),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(2, 2);
    GlowBorderPainter::paintGlow(painter, area, 12, 12, {{red, red}, 1, 0});
    painter.end();

    const int edge = 2 * int(cardLeft);
    const int midY = 2 * int(area.center().y());
    EXPECT_EQ(alphaAt(image, edge, midY), 255);
    EXPECT_EQ(alphaAt(image, edge - 1, midY), 255);
    EXPECT_NEAR(alphaAt(image, edge - 40, midY), stacked({0.08}), 3);
    EXPECT_EQ(alphaAt(image, edge - 41, midY), 0);
}
