#pragma once

#include "uiharness.h"
#include "quickitems.h"

#include "presentation/startup/startupservices.h"

#include <QStringList>

#include <memory>

namespace quillon::test {

/// The tray as the palette sees it: what it was last told about the overlay.
struct RecordingTray final : TrayIcon
{
    QCoro::Task<void> initialise() override { co_return; }
    void setUserEmail(const std::optional<QString> &) override {}
    void setContextOverlayEnabled(bool enabled) override { overlayEntries.append(enabled); }
    QList<bool> overlayEntries;
};

/// The host's floating button as the palette sees it: what it was told, in order.
struct RecordingOverlay final : ContextOverlay
{
    QCoro::Task<void> init(bool enabled) override
    {
        calls.append(enabled ? QStringLiteral("init on") : QStringLiteral("init off"));
        co_return;
    }
    QCoro::Task<void> setTheme(QString theme) override
    {
        calls.append(QStringLiteral("theme ") + theme);
        co_return;
    }
    QCoro::Task<void> toggle() override
    {
        calls.append(QStringLiteral("toggle"));
        co_return;
    }
    QStringList calls;
};

/// The real palette in the real window, with a tray and an overlay that record what they are
/// told, and helpers to reach the screen the palette shows in the list's place.
struct ScreenUi
{
    explicit ScreenUi(const std::function<void(AppEnvironment &)> &configure = {})
        : ui({}, configure)
    {
        ui.services.tray = tray;
        ui.services.makeContextOverlay = [this](std::function<void(QString)>) { return overlay; };
    }

    /// Draws the palette and starts the overlay as a returning user's start-up does.
    [[nodiscard]] bool load()
    {
        if (!ui.load())
            return false;
        await(ui.shell->initAccessibilityServices());
        overlay->calls.clear();
        tray->overlayEntries.clear();
        return true;
    }

    [[nodiscard]] QString dialog() { return ui.palette().visibleDialogName(); }
    [[nodiscard]] QQuickItem *screen() const { return ui.find("paletteDialog")->property("item").value<QQuickItem *>(); }
    [[nodiscard]] QQuickItem *item(const char *objectName) const
    {
        return itemsNamed(screen(), QLatin1String(objectName)).value(0);
    }
    /// Waits until the palette draws the named screen and it holds the keyboard.
    [[nodiscard]] bool waitForScreen(const char *name)
    {
        return QTest::qWaitFor([&] { return dialog() == QLatin1String(name) && screen() && screen()->hasActiveFocus(); },
                               5000);
    }
    /// Clicks the item's centre, scrolling the page to it first as the user would.
    void click(QQuickItem *target)
    {
        ASSERT_TRUE(target);
        scrollIntoView(target);
        test::click(target);
    }
    void click(const char *objectName) { click(item(objectName)); }

    std::shared_ptr<RecordingTray> tray = std::make_shared<RecordingTray>();
    std::shared_ptr<RecordingOverlay> overlay = std::make_shared<RecordingOverlay>();
    UiHarness ui;
};

} // namespace quillon::test
