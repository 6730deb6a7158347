/*
 * Renders named outline icons in a requested colour and size. The id is split at its first slash
 * into a name and a colour; the name picks an SVG fragment from a static table, which is wrapped
 * in an svg element carrying the stroke style and then decoded by Qt's image reader. names() reads
 * the same table, so a new entry is both listed and drawable. An unknown name yields a null image.
 */
#include "presentation/root/iconprovider.h"

#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QImageReader>

namespace quillon {

namespace {

// Outline shapes on a 24-unit grid, drawn with round 2-unit strokes.
const QHash<QString, QString> &shapes()
{
    // The fragments set no stroke or fill, leaving both to the wrapper in requestImage. Tiny
    // segments such as h.01 show as dots because of its round line caps.
    static const QHash<QString, QString> all{
        {QStringLiteral("search"), QStringLiteral(R"(<circle cx="11" cy="11" r="7"/><path d="M20 20l-4-4"/>)")},
        {QStringLiteral("folder"),
         QStringLiteral(R"(<path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z"/>)")},
        {QStringLiteral("folders"),
         QStringLiteral(R"(<path d="M7 8a2 2 0 0 1 2-2h3l2 2h5a2 2 0 0 1 2 2v6a2 2 0 0 1-2 2H9a2 2 0 0 1-2-2z"/>)"
                        R"(<path d="M3 10v8a2 2 0 0 0 2 2h11"/>)")},
        {QStringLiteral("chevron-right"), QStringLiteral(R"(<path d="M9 6l6 6-6 6"/>)")},
        {QStringLiteral("arrow-left"), QStringLiteral(R"(<path d="M19 12H5M11 18l-6-6 6-6"/>)")},
        {QStringLiteral("copy"),
         QStringLiteral(R"(<rect x="9" y="9" width="11" height="11" rx="2"/>)"
                        R"(<path d="M5 15H4a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1h10a1 1 0 0 1 1 1v1"/>)")},
        {QStringLiteral("prompt"),
         QStringLiteral(R"(<path d="M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z"/>)"
                        R"(<path d="M14 3v5h5M9 13h6M9 17h4"/>)")},
        {QStringLiteral("new-prompt"),
         QStringLiteral(R"(<path d="M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z"/>)"
                        R"(<path d="M14 3v5h5M12 11v6M9 14h6"/>)")},
        {QStringLiteral("settings"),
         QStringLiteral(R"(<path d="M4 6h9M17 6h3M4 12h3M11 12h9M4 18h11M19 18h1"/>)"
                        R"(<circle cx="15" cy="6" r="2"/><circle cx="9" cy="12" r="2"/><circle cx="17" cy="18" r="2"/>)")},
        {QStringLiteral("sparkles"),
         QStringLiteral(R"(<path d="M11 3l1.9 5.1L18 10l-5.1 1.9L11 17l-1.9-5.1L4 10l5.1-1.9z"/>)"
                        R"(<path d="M19 15l.7 1.8 1.8.7-1.8.7L19 20l-.7-1.8-1.8-.7 1.8-.7z"/>)")},
        {QStringLiteral("pencil"), QStringLiteral(R"(<path d="M16.5 3.5a2.1 2.1 0 0 1 3 3L8 18l-4 1 1-4z"/>)")},
        {QStringLiteral("trash"),
         QStringLiteral(R"(<path d="M4 7h16M10 11v6M14 11v6M6 7l1 12a2 2 0 0 0 2 2h6a2 2 0 0 0 2-2l1-12M9 7V4h6v3"/>)")},
        {QStringLiteral("alert"),
         QStringLiteral(R"(<circle cx="12" cy="12" r="9"/><path d="M12 7.5v5.5M12 16.5v.01"/>)")},
        {QStringLiteral("keyboard"),
         QStringLiteral(R"(<rect x="3" y="6" width="18" height="12" rx="2"/><path d="M7 10h.01M11 10h.01M15 10h.01M8 14h8"/>)")},
        {QStringLiteral("tray"),
         QStringLiteral(R"(<path d="M4 13l2.5-7h11L20 13v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1z"/><path d="M4 13h4l1.5 2.5h5L16 13h4"/>)")},
        {QStringLiteral("shield"),
         QStringLiteral(R"(<path d="M12 3l7 3v5.5c0 4.5-3 8-7 9.5-4-1.5-7-5-7-9.5V6z"/>)")},
        {QStringLiteral("check-circle"),
         QStringLiteral(R"(<circle cx="12" cy="12" r="9"/><path d="M8 12.5l2.5 2.5L16 9.5"/>)")},
        {QStringLiteral("chart"), QStringLiteral(R"(<path d="M4 20h16M7 16v-4M12 16V7M17 16v-7"/>)")},
        {QStringLiteral("quill"),
         QStringLiteral(R"(<path d="M20 3.5C12.5 4 7.5 8.5 6 15.5L4 20.5"/>)"
                        R"(<path d="M20 3.5c-.5 7-5 11.5-12.5 12.5M9.5 12.5h5"/>)")},
    };
    return all;
}

} // namespace

IconProvider::IconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QStringList IconProvider::names()
{
    // The order is that of a hash, so callers must not rely on it.
    return shapes().keys();
}

QImage IconProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    // For "folder/red" the slash is at 6, giving the name "folder" and the colour "red". Without a
    // slash indexOf returns -1, left(-1) keeps the whole id, and the icon is black.
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    const QString name = id.left(slash);
    const QColor colour(slash < 0 ? QStringLiteral("#000000") : id.mid(slash + 1));
    const QString shape = shapes().value(name);
    if (shape.isEmpty())
        return {};

    // HexRgb drops the alpha, so it travels separately: #80ff0000 becomes stroke #ff0000 with an
    // opacity of about 0.5.
    const QString svg = QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" )"
                                       R"(stroke="%1" stroke-opacity="%2" stroke-width="2" stroke-linecap="round" )"
                                       R"(stroke-linejoin="round">%3</svg>)")
                            .arg(colour.name(QColor::HexRgb))
                            .arg(colour.alphaF())
                            .arg(shape);
    // The buffer works on this array in place and the reader on the buffer, so both must live
    // until read() returns.
    QByteArray bytes = svg.toUtf8();
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "svg");
    // A size with either side at zero or below falls back to 24 by 24, the size of the viewBox.
    const QSize target = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(24, 24);
    // Set before reading, so the shape is rasterised at the target size instead of being scaled as
    // pixels afterwards.
    reader.setScaledSize(target);
    const QImage image = reader.read();
    if (size)
        *size = image.size();
    return image;
}

} // namespace quillon
