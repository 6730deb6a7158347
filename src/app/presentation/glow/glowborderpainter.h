#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <vector>

namespace quillon {

/// The unchanging part of the glow for one geometry and strength: which pixels its bands cover,
/// how opaque they are there, and in which direction from the centre each pixel lies. Building
/// one takes some 20 ms on the palette, once per size; a frame then only looks each pixel's
/// colour up by direction, where a sweep gradient takes an arc tangent per pixel per band.
class GlowRing
{
public:
    GlowRing() = default;
    /// The rings around the card lying glowWidth inside area, at scale device pixels per
    /// logical pixel. Empty when area is 24 pixels or less wide or high.
    GlowRing(const QRectF &area, qreal radius, qreal glowWidth, qreal strength, qreal scale);

    [[nodiscard]] bool isFor(const QRectF &area, qreal radius, qreal glowWidth, qreal strength, qreal scale) const;

    /// Paints the bands in the sweep over colors (clockwise from three o'clock, closing on the
    /// first colour) turned clockwise by turns. Nothing with fewer than two colours.
    void paint(QPainter &painter, const QList<QColor> &colors, qreal turns);

private:
    static constexpr quint32 directions = 2048;

    struct Pixel
    {
        quint32 offset;
        quint16 direction;
        quint8 alpha;
    };

    QRectF m_area;
    qreal m_radius = 0;
    qreal m_glowWidth = 0;
    qreal m_strength = 0;
    qreal m_scale = 0;

    QImage m_frame;
    QPointF m_origin;
    std::vector<Pixel> m_pixels;
    // The parts of m_frame the rings lie in; the card's middle is never drawn.
    std::array<QRect, 4> m_strips;
};

/// The colours of the ring around the palette card while it enhances: four soft bands and a
/// crisp line on the card's edge, all one sweep gradient turned by `turns`.
///
/// The item is larger than the area it glows around by `overhang` on each side, because the
/// outermost soft band reaches further than the glow width; QML anchors it with negative margins.
class GlowBorderPainter : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    /// The rotation in full turns (0 to 1 is one turn clockwise).
    Q_PROPERTY(qreal turns READ turns WRITE setTurns NOTIFY turnsChanged)
    /// The card's corner radius.
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    /// How far the glow area reaches beyond the card on each side.
    Q_PROPERTY(qreal glowWidth READ glowWidth WRITE setGlowWidth NOTIFY glowWidthChanged)
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY colorsChanged)
    /// Multiplies every band's opacity.
    Q_PROPERTY(qreal strength READ strength WRITE setStrength NOTIFY strengthChanged)
    Q_PROPERTY(qreal overhang READ overhang NOTIFY glowWidthChanged)

public:
    struct Glow
    {
        QList<QColor> colors;
        qreal strength = 1;
        qreal turns = 0;
    };

    explicit GlowBorderPainter(QQuickItem *parent = nullptr);

    /// Paints the glow for the card lying glowWidth inside area, reaching up to
    /// overhangFor(glowWidth) beyond area.
    static void paintGlow(QPainter &painter, const QRectF &area, qreal radius, qreal glowWidth, const Glow &glow);
    [[nodiscard]] static qreal overhangFor(qreal glowWidth);

    void paint(QPainter *painter) override;
    [[nodiscard]] qreal turns() const { return m_glow.turns; }
    void setTurns(qreal turns);
    [[nodiscard]] qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    [[nodiscard]] qreal glowWidth() const { return m_glowWidth; }
    void setGlowWidth(qreal width);
    [[nodiscard]] QVariantList colors() const;
    void setColors(const QVariantList &colors);
    [[nodiscard]] qreal strength() const { return m_glow.strength; }
    void setStrength(qreal strength);
    [[nodiscard]] qreal overhang() const { return overhangFor(m_glowWidth); }

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

signals:
    void turnsChanged();
    void radiusChanged();
    void glowWidthChanged();
    void colorsChanged();
    void strengthChanged();

private:
    Glow m_glow;
    qreal m_radius = 12;
    qreal m_glowWidth = 12;
    GlowRing m_ring;
};

} // namespace quillon
