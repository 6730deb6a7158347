// Measures the glow around the palette card: what one frame of the painter costs, and what the
// whole process spends while the real overlay turns in a palette-sized window, against the same
// window animating a plain rectangle at the same frame rate. Prints figures from one run; build in
// Release to quote them.

#include "core/theme/systemcolorscheme.h"
#include "core/theme/theme.h"
#include "core/theme/themenotifier.h"
#include "presentation/glow/glowborderpainter.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QConicalGradient>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

// Generated with the QML module.
void qml_register_types_Quillon();

using namespace quillon;

namespace {

constexpr QSize cardSize{680, 420};
constexpr qreal glowWidth = 12;
constexpr qreal radius = 12;

double cpuMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

void require(bool done, const char *what)
{
    if (!done) {
        std::fprintf(stderr, "failed: %s\n", what);
        std::exit(1);
    }
}

/// Milliseconds of CPU per frame painted as the item paints: into a texture-sized image
/// cleared first, from rings built once.
void measurePainter(const GlowBorderPainter::Glow &glow)
{
    const qreal overhang = GlowBorderPainter::overhangFor(glowWidth);
    const QRectF area(overhang, overhang, cardSize.width() + 2 * glowWidth, cardSize.height() + 2 * glowWidth);
    QImage texture(int(area.width() + 2 * overhang), int(area.height() + 2 * overhang),
                   QImage::Format_ARGB32_Premultiplied);

    double start = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    GlowRing ring(area, radius, glowWidth, glow.strength, 1);
    const double building = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - start;

    // What a sweep gradient would cost: one conical fill over the ring's whole area, where the
    // glow has five bands.
    QPainterPath ringArea;
    ringArea.setFillRule(Qt::OddEvenFill);
    const QRectF card = area.adjusted(glowWidth, glowWidth, -glowWidth, -glowWidth);
    ringArea.addRoundedRect(card.adjusted(-20, -20, 20, 20), radius + 20, radius + 20);
    ringArea.addRoundedRect(card.adjusted(8, 8, -8, -8), radius - 8, radius - 8);

    constexpr int frames = 300;
    std::vector<double> painting;
    std::vector<double> gradient;
    for (int i = 0; i < frames; ++i) {
        start = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        texture.fill(Qt::transparent);
        QPainter painter(&texture);
        ring.paint(painter, glow.colors, double(i) / 180.0);
        painter.end();
        painting.push_back(cpuMs(CLOCK_PROCESS_CPUTIME_ID) - start);

        start = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        texture.fill(Qt::transparent);
        painter.begin(&texture);
        painter.setRenderHint(QPainter::Antialiasing);
        QConicalGradient sweep(area.center(), -i * 2.0);
        for (qsizetype c = 0; c <= glow.colors.size(); ++c)
            sweep.setColorAt(double(c) / double(glow.colors.size()), glow.colors.at(c % glow.colors.size()));
        painter.fillPath(ringArea, sweep);
        painter.end();
        gradient.push_back(cpuMs(CLOCK_PROCESS_CPUTIME_ID) - start);
    }
    std::printf("painter, %dx%d texture (card %dx%d + glow + overhang):\n", texture.width(), texture.height(),
                cardSize.width(), cardSize.height());
    std::printf("  one frame, clearing included:   %6.2f ms CPU median of %d (%.1f%% of a core at 60 fps)\n",
                median(painting), frames, median(painting) * 60 / 10);
    std::printf("  reference, one conical gradient fill of the ring's area: %.2f ms (%.1fx the glow's frame)\n",
                median(gradient), median(gradient) / median(painting));
    std::printf("  building the rings (on resize): %6.2f ms CPU\n", building);
}

// One engine for every scene: a singleton registered as an instance serves only one engine.
QQmlEngine &engine()
{
    static QQmlEngine *shared = new QQmlEngine;
    return *shared;
}

struct Scene
{
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;

    explicit Scene(const QByteArray &qml)
    {
        QQmlComponent component(&engine());
        component.setData(qml, QUrl(QStringLiteral("qrc:/bench/glow.qml")));
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root)
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        require(root != nullptr, "creating the scene");
        window.setColor(Qt::transparent);
        window.resize(cardSize);
        root->setParentItem(window.contentItem());
        root->setSize(cardSize);
        window.show();
        require(QTest::qWaitForWindowExposed(&window), "showing the window");
    }

    struct Figures
    {
        double corePercent;
        double fps;
    };

    /// Process CPU and frames over the given time, with the event loop running as in the app.
    Figures run(int ms)
    {
        int frames = 0;
        const auto connection = QObject::connect(&window, &QQuickWindow::afterRendering, [&frames] { ++frames; });
        QElapsedTimer wall;
        wall.start();
        const double cpuStart = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        const double cpu = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
        const double elapsed = double(wall.elapsed());
        QObject::disconnect(connection);
        return {cpu / elapsed * 100, frames * 1000.0 / elapsed};
    }
};

const QByteArray header = R"(
import QtQuick
import Quillon
import "qrc:/Quillon"

Item {
    property alias glowActive: glow.active
    PaletteCard {
        id: card
        anchors.fill: parent
        borderless: true
    }
)";

void measureOverlay()
{
    Scene glow(header + R"(
    GlowBorderOverlay {
        id: glow
        anchors.fill: parent
        anchors.margins: card.shadowSpread - glowWidth
    }
}
)");
    glow.root->setProperty("glowActive", true);
    glow.run(500); // faded in
    const Scene::Figures turning = glow.run(3000);
    glow.root->setProperty("glowActive", false);
    glow.run(500); // faded out
    const Scene::Figures idle = glow.run(2000);

    // The same window, animating a small rectangle instead: what any 60 fps frame costs here.
    Scene reference(header + R"(
    QtObject { id: glow; property bool active }
    Rectangle {
        width: 10; height: 10; color: "red"
        NumberAnimation on x { from: 0; to: 600; duration: 3000; loops: Animation.Infinite }
    }
}
)");
    const Scene::Figures plain = reference.run(3000);

    const bool software = glow.window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    std::printf("offscreen window %dx%d (%s scene graph), process CPU as %% of one core:\n", cardSize.width(),
                cardSize.height(), software ? "software" : "hardware");
    std::printf("  glow turning, 3 s:              %6.1f%% at %5.1f fps\n", turning.corePercent, turning.fps);
    std::printf("  small rectangle moving, 3 s:    %6.1f%% at %5.1f fps (reference)\n", plain.corePercent, plain.fps);
    std::printf("  glow faded out, 2 s:            %6.2f%% at %5.1f fps (goal 0 frames)\n", idle.corePercent, idle.fps);
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    qml_register_types_Quillon();

    ThemeNotifier themeNotifier{nullptr};
    SystemColorScheme colorScheme{SystemColorScheme::Source::paletteOnly};
    Theme theme{&themeNotifier, &colorScheme};
    qmlRegisterSingletonInstance("Quillon", 1, 0, "Theme", &theme);

    GlowBorderPainter::Glow glow;
    for (const QVariant &color : theme.glowColors())
        glow.colors.append(color.value<QColor>());
    glow.strength = theme.glowOpacity();

    measurePainter(glow);
    measureOverlay();
    return 0;
}
