/*
 * Checks how AppContainer wires shortcuts from its AppEnvironment: the stored preferences supply
 * the bindings and the hotKeys pointer supplies the place to register them. The environment is
 * filled first and moved into the container, and load comes before registerAll so that the stored
 * combination is the one registered.
 */
#include "core/preferences/preferencesservice.h"
#include "core/shortcuts/shortcutservice.h"
#include "presentation/providers/appcontainer.h"
#include "presentation/shortcuts/shortcutcontroller.h"
#include "await.h"
#include "fakehotkeyservice.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillon;

TEST(ShortcutsInTheContainer, UseTheHostsHotKeysAndTheStoredBindings)
{
    QTemporaryDir dir;
    test::FakeHotKeyService hotKeys;
    AppEnvironment environment;
    environment.dataDirectory = dir.path();
    environment.preferences = std::make_shared<PreferencesService>(dir.filePath(QStringLiteral("preferences.ini")));
    environment.preferences->setCustomShortcuts(QJsonObject{
        {QStringLiteral("openPalette"),
         QJsonObject{{QStringLiteral("usageCode"), 458766}, {QStringLiteral("keyLabel"), QStringLiteral("K")},
                     {QStringLiteral("modifiers"), QJsonArray{QStringLiteral("alt")}}}}});
    environment.hotKeys = &hotKeys;
    AppContainer container(std::move(environment));

    ShortcutService &service = container.shortcutService();
    // Two calls must give the same object, since the controller read below has to show what was
    // loaded and registered through this one.
    EXPECT_EQ(&service, &container.shortcutService());
    service.load();
    test::await(service.registerAll({}));

    EXPECT_EQ(hotKeys.find(QStringLiteral("quillon.openPalette"))->hotKey.usageCode, 458766u);
    EXPECT_EQ(container.shortcutController().bindingFor(ShortcutAction::openPalette).displayString(), QStringLiteral("Alt+K"));
}

TEST(ShortcutsInTheContainer, WithoutHotKeyServiceEveryRegistrationIsRefused)
{
    QTemporaryDir dir;
    AppEnvironment environment;
    environment.dataDirectory = dir.path();
    AppContainer container(std::move(environment));

    // No hotKeys pointer is set here, and the empty callback map does not avoid the refusal,
    // because actions are registered without callbacks too.
    EXPECT_THROW(test::await(container.shortcutService().registerAll({})), HotKeyRefusedException);
    EXPECT_EQ(container.shortcutController().state(), ShortcutBinding::defaults());
}
