/*
 * Puts the shortcuts section on screen over a real shortcut service, controller and toast, so a
 * test can click its chips, send it keys and read back the chip texts. The caller supplies only
 * the hot-key service. Construction loads the QML, shows the window and waits until it is active.
 * If loading fails, it records a test failure and leaves the section null, so check that before
 * using the other methods.
 */
#pragma once

#include "core/shortcuts/shortcutservice.h"
#include "core/theme/systemcolorscheme.h"
#include "core/theme/theme.h"
#include "core/theme/themenotifier.h"
#include "presentation/shortcuts/shortcutcontroller.h"
#include "presentation/toast/toast.h"
#include "quickitems.h"

#include <QKeyEvent>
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

/// The shortcuts section in a window of its own, over the given hot-key service.
struct SectionWindow
{
    // Order matters: members are destroyed in reverse, so the section goes before its window and
    // engine, and those before the theme, toast and controller.
    ShortcutService service;
    ShortcutController controller{&service};
    Toast toast;
    ThemeNotifier themeNotifier{nullptr};
    SystemColorScheme colorScheme{SystemColorScheme::Source::paletteOnly};
    Theme theme{&themeNotifier, &colorScheme};
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> section;

    explicit SectionWindow(HotKeyService &hotKeys)
        : service(nullptr, hotKeys)
    {
        qml_register_types_Quillon();
        qmlRegisterSingletonInstance("Quillon", 1, 0, "Theme", &theme);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Quillon/ShortcutsSection.qml")));
        if (!component.isReady()) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        section.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue(&controller)},
             {QStringLiteral("toast"), QVariant::fromValue(&toast)}})));
        if (!section) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        window.setColor(theme.surface());
        window.resize(520, 260);
        // This sets only the visual parent; the unique_ptr keeps ownership.
        section->setParentItem(window.contentItem());
        section->setPosition({20, 20});
        window.show();
        window.requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    [[nodiscard]] QStringList chipTexts() const
    {
        QStringList texts;
        for (QQuickItem *item : itemsNamed(section.get(), QStringLiteral("shortcutChipText")))
            texts.append(item->property("text").toString());
        return texts;
    }

    void clickChip(int row)
    {
        click(itemsNamed(section.get(), QStringLiteral("shortcutChip")).at(row));
    }

    void press(quint32 keysym, Qt::KeyboardModifiers modifiers)
    {
        // The keysym travels as the native virtual key while the Qt key stays unknown, so the
        // receiver must identify the key by it. sendEvent is synchronous: the press has been
        // delivered when this returns.
        QKeyEvent event(QEvent::KeyPress, Qt::Key_unknown, modifiers, 0, keysym, 0);
        QCoreApplication::sendEvent(&window, &event);
    }
};

} // namespace quillon::test
