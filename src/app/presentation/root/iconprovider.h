#pragma once

#include <QQuickImageProvider>

namespace quillon {

/// Draws the program's line icons in any colour, so icons follow the theme like text does.
/// Views ask for "image://icon/<name>/<colour>", e.g. "image://icon/search/#ff757575".
class IconProvider final : public QQuickImageProvider
{
public:
    IconProvider();

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    /// The icon names there are.
    [[nodiscard]] static QStringList names();
};

} // namespace quillon
