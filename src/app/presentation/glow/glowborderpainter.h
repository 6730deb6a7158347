#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quillon {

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
    /// Painted areas this size or smaller (wide or high) stay empty.
    static constexpr qreal minimumArea = 24;

    struct Glow
    {
        QList<QColor> colors;
        qreal strength = 1;
        qreal turns = 0;
    };

    explicit GlowBorderPainter(QQuickItem *parent = nullptr);

    /// Paints the glow for the card lying glowWidth inside area. Paints up to
    /// overhangFor(glowWidth) beyond area.
    static void paintGlow(QPainter &painter, const QRectF &area, qreal radius, qreal glowWidth, const Glow &glow);
    /// The ring of each band, innermost last; none when area is too small.
    [[nodiscard]] static QList<QPainterPath> bandPaths(const QRectF &area, qreal radius, qreal glowWidth);
    /// Fills rings from bandPaths with the sweep gradient turning around centre.
    static void paintBands(QPainter &painter, const QList<QPainterPath> &rings, QPointF centre, const Glow &glow);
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

    // The rings depend only on the geometry; each frame only repaints the gradient.
    QList<QPainterPath> m_rings;
    QRectF m_ringsArea;
    qreal m_ringsRadius = -1;
};

} // namespace quillon
