/*
 * Draws a glowing, turning border by splitting the work into a costly part done once and a cheap
 * part done per frame. GlowRing rasterises the bands once in white and stores each covered pixel's
 * position, direction and alpha. Painting then only looks up a colour per stored pixel, writes it
 * into a reused image and draws the strips around the empty middle. GlowBorderPainter holds the
 * properties and one cached ring, which it replaces when geometry, strength or scale no longer
 * match.
 */
#include "presentation/glow/glowborderpainter.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace quillon {

namespace {

// Painted areas this size or smaller (wide or high) stay empty.
constexpr qreal minimumArea = 24;

// One ring along the card's edge, measured in logical pixels; half its thickness always lies
// inside the edge.
struct Band
{
    qreal opacity;
    /// How far the band reaches beyond the card's edge, on top of half its thickness.
    qreal spread;
    qreal thickness;
};

// Soft bands from the widest and faintest inwards, then the crisp line on the edge.
constexpr std::array<Band, 5> bands{{
    {0.08, 12, 16},
    {0.16, 8, 10},
    {0.24, 4, 6},
    {0.34, 1.5, 3.5},
    {1, 0, 2.5},
}};

// The area between two rounded rectangles. For the first band (thickness 16, spread 12) and a
// radius of 12, the outer one lies 20 outside the card with radius 32, the inner one 8 inside with
// radius 4, so the curves stay concentric.
QPainterPath ring(const QRectF &card, qreal radius, const Band &band)
{
    const qreal outside = band.thickness / 2 + band.spread;
    const qreal inside = band.thickness / 2;
    const QRectF outer = card.adjusted(-outside, -outside, outside, outside);
    const QRectF inner = card.adjusted(inside, inside, -inside, -inside);
    const qreal outerRadius = std::max<qreal>(0, radius + outside);
    const qreal innerRadius = std::max<qreal>(0, radius - inside);

    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRoundedRect(outer, outerRadius, outerRadius);
    // On a card thinner than the band the inner rectangle turns inside out; leaving it away fills
    // the shape whole.
    if (inner.isValid())
        path.addRoundedRect(inner, innerRadius, innerRadius);
    return path;
}

// How far the widest band reaches outside and inside the card's edge.
qreal reachOutside()
{
    // The first band decides: 16 / 2 + 12 = 20.
    qreal reach = 0;
    for (const Band &band : bands)
        reach = std::max(reach, band.thickness / 2 + band.spread);
    return reach;
}

qreal reachInside()
{
    // Again the first band decides, with 16 / 2 = 8.
    qreal reach = 0;
    for (const Band &band : bands)
        reach = std::max(reach, band.thickness / 2);
    return reach;
}

// One turn of the sweep, clockwise from three o'clock, closing on the first colour.
std::vector<QRgb> sweepTable(const QList<QColor> &colors, quint32 size)
{
    std::vector<QRgb> table(size);
    const auto count = colors.size();
    for (quint32 i = 0; i < size; ++i) {
        // With 4 colours and 2048 entries, entry 512 gives 1.0, exactly the second colour, and
        // entry 1792 gives 3.5, halfway between the fourth and the first. The list must not be
        // empty, as the modulo below divides by its size.
        const double along = double(i) / double(size) * double(count);
        const auto from = qsizetype(along);
        const double t = along - double(from);
        const QColor &a = colors.at(from);
        const QColor &b = colors.at((from + 1) % count);
        const auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
        table[i] = qRgb(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
    }
    return table;
}

} // namespace

GlowRing::GlowRing(const QRectF &area, qreal radius, qreal glowWidth, qreal strength, qreal scale)
    : m_area(area)
    , m_radius(radius)
    , m_glowWidth(glowWidth)
    , m_strength(strength)
    , m_scale(scale)
{
    // The arguments are already stored, so isFor() still matches and a too small area is not tried
    // again every frame; without pixels paint() draws nothing.
    if (area.width() <= minimumArea || area.height() <= minimumArea)
        return;
    const QRectF card = area.adjusted(glowWidth, glowWidth, -glowWidth, -glowWidth);
    const qreal outside = reachOutside();
    // The image covers the card plus the widest band's reach, and m_origin remembers where its
    // corner lies in the item's coordinates.
    const QRectF bounds = card.adjusted(-outside, -outside, outside, outside);
    m_origin = bounds.topLeft();
    m_frame = QImage(int(std::ceil(bounds.width() * scale)), int(std::ceil(bounds.height() * scale)),
                     QImage::Format_ARGB32_Premultiplied);
    m_frame.fill(Qt::transparent);

    // The bands in white: each pixel's alpha is what the stacked bands of one colour leave.
    QImage coverage(m_frame.size(), QImage::Format_ARGB32_Premultiplied);
    coverage.fill(Qt::transparent);
    {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        painter.translate(-m_origin);
        for (const Band &band : bands) {
            QColor white(Qt::white);
            // A strength above 1 could push the opacity out of the range a colour takes.
            white.setAlphaF(float(std::clamp<qreal>(band.opacity * strength, 0, 1)));
            painter.fillPath(ring(card, radius, band), white);
        }
    }

    const QPointF centre = (card.center() - m_origin) * scale;
    // Row length in pixels rather than bytes, at four bytes each, so that one offset addresses a
    // pixel in the whole image.
    const auto stride = quint32(m_frame.bytesPerLine() / 4);
    for (int y = 0; y < coverage.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(coverage.constScanLine(y));
        for (int x = 0; x < coverage.width(); ++x) {
            const int alpha = qAlpha(line[x]);
            if (alpha == 0)
                continue;
            // Screen y grows downwards, so a positive angle is clockwise.
            double along = std::atan2(y + 0.5 - centre.y(), x + 0.5 - centre.x()) / (2 * std::numbers::pi);
            // atan2 gives the upper half as negative: twelve o'clock comes out as -0.25 and
            // becomes 0.75 of a turn.
            if (along < 0)
                along += 1;
            // Rounding can reach 2048, which the mask wraps to 0. This works only while directions
            // is a power of two.
            const auto direction = quint32(std::lround(along * directions)) & (directions - 1);
            m_pixels.push_back({quint32(y) * stride + quint32(x), quint16(direction), quint8(alpha)});
        }
    }

    // Everything but the hole inside the innermost band (less its rounded corners and a pixel
    // of antialiasing) holds ring pixels.
    const qreal inside = reachInside();
    // With a radius of 12 the hole's corner radius is 12 - 8 = 4, which puts the hole 8 + 4 + 1 =
    // 13 inside the card's edge.
    const qreal holeRadius = std::max<qreal>(0, radius - inside);
    const qreal holeInset = inside + holeRadius + 1;
    const QRectF hole = card.adjusted(holeInset, holeInset, -holeInset, -holeInset).translated(-m_origin);
    const int width = m_frame.width();
    const int height = m_frame.height();
    // Rounding inwards on all four sides keeps partly covered rows and columns in the strips.
    const int top = int(std::ceil(hole.top() * scale));
    const int bottom = int(std::floor(hole.bottom() * scale));
    const int left = int(std::ceil(hole.left() * scale));
    const int right = int(std::floor(hole.right() * scale));
    // A card too small for a hole is drawn as one strip holding the whole image. Otherwise the
    // strips meet without overlapping, since a translucent pixel drawn twice would come out
    // denser.
    if (top >= bottom || left >= right)
        m_strips = {QRect(0, 0, width, height), {}, {}, {}};
    else
        m_strips = {QRect(0, 0, width, top), QRect(0, bottom, width, height - bottom),
                    QRect(0, top, left, bottom - top), QRect(right, top, width - right, bottom - top)};
}

// Colours and turns are left out because paint() takes them anew each time. Exact comparison is
// enough, as the ring stores the very values it was built from.
bool GlowRing::isFor(const QRectF &area, qreal radius, qreal glowWidth, qreal strength, qreal scale) const
{
    return area == m_area && radius == m_radius && glowWidth == m_glowWidth && strength == m_strength
        && scale == m_scale;
}

void GlowRing::paint(QPainter &painter, const QList<QColor> &colors, qreal turns)
{
    if (colors.size() < 2 || m_pixels.empty())
        return;
    const std::vector<QRgb> sweep = sweepTable(colors, directions);
    // Turning the sweep clockwise brings the colours from further back to each direction.
    const auto shift = quint32(std::lround((turns - std::floor(turns)) * directions));
    // No clearing is needed: the same pixels are overwritten each time, and the others stay
    // transparent from the constructor.
    auto *bits = reinterpret_cast<QRgb *>(m_frame.bits());
    for (const Pixel &pixel : m_pixels) {
        // A quarter turn shifts by 512, so the pixel at six o'clock (512) reads entry 0, the
        // colour first seen at three o'clock. Direction 10 wraps below zero and the mask brings it
        // to 1546.
        const QRgb color = sweep[(pixel.direction - shift) & (directions - 1)];
        // The table's colours are opaque; their alpha is replaced by the pixel's own before
        // premultiplying for the image format.
        bits[pixel.offset] = qPremultiply((color & RGB_MASK) | (QRgb(pixel.alpha) << 24));
    }
    for (const QRect &strip : m_strips) {
        if (strip.isEmpty())
            continue;
        // Dividing by the scale returns to logical coordinates, which the painter scales up again
        // to one image pixel per device pixel.
        const QRectF target(m_origin + QPointF(strip.topLeft()) / m_scale, QSizeF(strip.size()) / m_scale);
        painter.drawImage(target, m_frame, strip);
    }
}

GlowBorderPainter::GlowBorderPainter(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
}

// A glow width of 12 leaves 20 - 12 = 8 to reach over; from 20 upwards nothing does.
qreal GlowBorderPainter::overhangFor(qreal glowWidth)
{
    return std::max<qreal>(0, reachOutside() - glowWidth);
}

// Builds a ring for this one call, so the full cost is paid each time; the item's own paint()
// keeps its ring instead.
void GlowBorderPainter::paintGlow(QPainter &painter, const QRectF &area, qreal radius, qreal glowWidth,
                                  const Glow &glow)
{
    GlowRing(area, radius, glowWidth, glow.strength, painter.deviceTransform().m11())
        .paint(painter, glow.colors, glow.turns);
}

void GlowBorderPainter::paint(QPainter *painter)
{
    const qreal margin = overhang();
    // Takes the overhang off again, as the item is laid out larger than the area it glows around.
    const QRectF area = boundingRect().adjusted(margin, margin, -margin, -margin);
    const qreal scale = painter->deviceTransform().m11();
    if (!m_ring.isFor(area, m_radius, m_glowWidth, m_glow.strength, scale))
        m_ring = GlowRing(area, m_radius, m_glowWidth, m_glow.strength, scale);
    m_ring.paint(*painter, m_glow.colors, m_glow.turns);
}

void GlowBorderPainter::itemChange(ItemChange change, const ItemChangeData &value)
{
    // The glow shows only while enhancing; an idle tray app should not hold its pixels.
    if (change == ItemVisibleHasChanged && !value.boolValue)
        m_ring = {};
    QQuickPaintedItem::itemChange(change, value);
}

// Turning leaves the cached ring valid, so an animation step costs only the recolouring.
void GlowBorderPainter::setTurns(qreal turns)
{
    if (m_glow.turns == turns)
        return;
    m_glow.turns = turns;
    emit turnsChanged();
    update();
}

void GlowBorderPainter::setRadius(qreal radius)
{
    if (m_radius == radius)
        return;
    m_radius = radius;
    emit radiusChanged();
    update();
}

// The overhang follows from this width and shares its change signal.
void GlowBorderPainter::setGlowWidth(qreal width)
{
    if (m_glowWidth == width)
        return;
    m_glowWidth = width;
    emit glowWidthChanged();
    update();
}

QVariantList GlowBorderPainter::colors() const
{
    QVariantList list;
    for (const QColor &color : m_glow.colors)
        list.append(color);
    return list;
}

void GlowBorderPainter::setColors(const QVariantList &colors)
{
    // A value that is no colour becomes an invalid QColor but still takes its place in the sweep.
    QList<QColor> list;
    for (const QVariant &color : colors)
        list.append(color.value<QColor>());
    if (list == m_glow.colors)
        return;
    m_glow.colors = list;
    emit colorsChanged();
    update();
}

void GlowBorderPainter::setStrength(qreal strength)
{
    if (m_glow.strength == strength)
        return;
    m_glow.strength = strength;
    emit strengthChanged();
    update();
}

} // namespace quillon
