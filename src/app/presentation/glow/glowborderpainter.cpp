#include "presentation/glow/glowborderpainter.h"

#include <QConicalGradient>
#include <QPainter>

#include <algorithm>
#include <array>

namespace quillon {

namespace {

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
    if (inner.isValid())
        path.addRoundedRect(inner, innerRadius, innerRadius);
    return path;
}

// Qt's conical gradient runs counter-clockwise; the glow runs clockwise from three o'clock, so
// the stops are laid out backwards. The first colour closes the sweep.
QConicalGradient sweep(QPointF centre, const GlowBorderPainter::Glow &glow, qreal alpha)
{
    QConicalGradient gradient(centre, -glow.turns * 360.0);
    const auto count = glow.colors.size();
    for (qsizetype i = 0; i <= count; ++i) {
        QColor color = glow.colors.at(i % count);
        color.setAlphaF(float(alpha));
        gradient.setColorAt(1.0 - qreal(i) / qreal(count), color);
    }
    return gradient;
}

} // namespace

GlowBorderPainter::GlowBorderPainter(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

qreal GlowBorderPainter::overhangFor(qreal glowWidth)
{
    qreal reach = 0;
    for (const Band &band : bands)
        reach = std::max(reach, band.thickness / 2 + band.spread);
    return std::max<qreal>(0, reach - glowWidth);
}

QList<QPainterPath> GlowBorderPainter::bandPaths(const QRectF &area, qreal radius, qreal glowWidth)
{
    if (area.width() <= minimumArea || area.height() <= minimumArea)
        return {};
    const QRectF card = area.adjusted(glowWidth, glowWidth, -glowWidth, -glowWidth);
    QList<QPainterPath> rings;
    for (const Band &band : bands)
        rings.append(ring(card, radius, band));
    return rings;
}

void GlowBorderPainter::paintBands(QPainter &painter, const QList<QPainterPath> &rings, QPointF centre,
                                   const Glow &glow)
{
    if (glow.colors.size() < 2)
        return;
    painter.setPen(Qt::NoPen);
    for (qsizetype i = 0; i < rings.size(); ++i) {
        const qreal alpha = std::clamp<qreal>(bands.at(std::size_t(i)).opacity * glow.strength, 0, 1);
        painter.fillPath(rings.at(i), sweep(centre, glow, alpha));
    }
}

void GlowBorderPainter::paintGlow(QPainter &painter, const QRectF &area, qreal radius, qreal glowWidth,
                                  const Glow &glow)
{
    paintBands(painter, bandPaths(area, radius, glowWidth), area.center(), glow);
}

void GlowBorderPainter::paint(QPainter *painter)
{
    const qreal margin = overhang();
    const QRectF area = boundingRect().adjusted(margin, margin, -margin, -margin);
    if (area != m_ringsArea || m_radius != m_ringsRadius) {
        m_rings = bandPaths(area, m_radius, m_glowWidth);
        m_ringsArea = area;
        m_ringsRadius = m_radius;
    }
    paintBands(*painter, m_rings, area.center(), m_glow);
}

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

void GlowBorderPainter::setGlowWidth(qreal width)
{
    if (m_glowWidth == width)
        return;
    m_glowWidth = width;
    m_ringsArea = {};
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
