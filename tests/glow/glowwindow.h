#pragma once

#include "core/theme/systemcolorscheme.h"
#include "core/theme/theme.h"
#include "core/theme/themenotifier.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// Generated with the QML module.
void qml_register_types_Quillon();

namespace quillon::test {

/// The palette's borderless card (size as the palette window's) with the glow laid over it as the
/// palette lays it: the card inset by the shadow's 6 pixels, the glow 12 beyond the card. A
/// padding widens the window around it, to see what the palette's own window edge cuts.
struct GlowWindow
{
    ThemeNotifier themeNotifier{nullptr};
    SystemColorScheme colorScheme{SystemColorScheme::Source::paletteOnly};
    Theme theme{&themeNotifier, &colorScheme};
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    QQuickItem *overlay = nullptr;

    explicit GlowWindow(QSize size = {680, 420}, int padding = 0)
    {
        static const bool registered = [] {
            qml_register_types_Quillon();
            return true;
        }();
        (void)registered;
        qmlRegisterSingletonInstance("Quillon", 1, 0, "Theme", &theme);
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
import Quillon
import "qrc:/Quillon"

Item {
    PaletteCard {
        id: card
        anchors.fill: parent
        borderless: true
    }
    GlowBorderOverlay {
        objectName: "glow"
        anchors.fill: parent
        anchors.margins: card.shadowSpread - glowWidth
    }
}
)",
                          QUrl(QStringLiteral("qrc:/test/glowwindow.qml")));
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        overlay = root->findChild<QQuickItem *>(QStringLiteral("glow"));
        window.setColor(Qt::transparent);
        window.resize(size + QSize(2 * padding, 2 * padding));
        root->setParentItem(window.contentItem());
        root->setPosition(QPointF(padding, padding));
        root->setSize(size);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    [[nodiscard]] QObject *painter() const
    {
        return overlay->findChild<QObject *>(QStringLiteral("glowBorderPainter"));
    }
};

} // namespace quillon::test
