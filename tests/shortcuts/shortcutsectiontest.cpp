#include "core/shortcuts/shortcutservice.h"
#include "core/theme/systemcolorscheme.h"
#include "core/theme/theme.h"
#include "core/theme/themenotifier.h"
#include "presentation/shortcuts/shortcutcontroller.h"
#include "presentation/toast/toast.h"
#include "fakehotkeyservice.h"
#include "screenshots.h"

#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

void qml_register_types_Quillon();

using namespace quillon;

namespace {

// Repeater's rows are not QObject children of the section: walk the item tree instead.
QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name)
            found.append(child);
        found += itemsNamed(child, name);
    }
    return found;
}

// The shortcuts section in a window, over a hot-key service in memory.
struct SectionWindow
{
    test::FakeHotKeyService hotKeys;
    ShortcutService service{nullptr, hotKeys};
    ShortcutController controller{&service};
    Toast toast;
    ThemeNotifier themeNotifier{nullptr};
    SystemColorScheme colorScheme{SystemColorScheme::Source::paletteOnly};
    Theme theme{&themeNotifier, &colorScheme};
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> section;

    SectionWindow()
    {
        qml_register_types_Quillon();
        qmlRegisterSingletonInstance("Quillon", 1, 0, "Theme", &theme);
        QCoro::waitFor(service.registerAll({}));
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
        section->setParentItem(window.contentItem());
        section->setPosition({20, 20});
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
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
        QQuickItem *chip = itemsNamed(section.get(), QStringLiteral("shortcutChip")).at(row);
        QTest::mouseClick(&window, Qt::LeftButton, {}, chip->mapToScene(QPointF(chip->width() / 2, chip->height() / 2)).toPoint());
    }

    void press(quint32 keysym, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_unknown, modifiers, 0, keysym, 0);
        QCoreApplication::sendEvent(&window, &event);
    }
};

} // namespace

TEST(ShortcutsSection, RecordsANewCombinationFromTheWindowsKeysAndRestoresTheDefaults)
{
    SectionWindow view;
    ASSERT_NE(view.section, nullptr);
    EXPECT_EQ(view.chipTexts(), (QStringList{QStringLiteral("⌃⇧P"), QStringLiteral("⌃⇧N"), QStringLiteral("⌃⇧E")}));

    view.clickChip(2);
    EXPECT_EQ(view.chipTexts().at(2), QStringLiteral("Press keys…"));
    EXPECT_TRUE(view.hotKeys.registered.isEmpty());
    test::saveScreenshot(view.window, QStringLiteral("shortcuts-section-recording"));

    view.press(0xffe9, Qt::AltModifier); // Alt alone keeps recording
    EXPECT_EQ(view.chipTexts().at(2), QStringLiteral("Press keys…"));
    view.press('K', Qt::MetaModifier | Qt::ShiftModifier);

    EXPECT_TRUE(QTest::qWaitFor([&] { return view.chipTexts().at(2) == QStringLiteral("⌘⇧K"); }))
        << view.chipTexts().at(2).toStdString();
    EXPECT_EQ(view.hotKeys.identifiers().size(), 3);
    EXPECT_FALSE(view.toast.isVisible());
    test::saveScreenshot(view.window, QStringLiteral("shortcuts-section"));

    QQuickItem *restore = itemsNamed(view.section.get(), QStringLiteral("restoreDefaultsButton")).value(0);
    ASSERT_NE(restore, nullptr);
    QTest::mouseClick(&view.window, Qt::LeftButton, {},
                      restore->mapToScene(QPointF(restore->width() / 2, restore->height() / 2)).toPoint());
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.chipTexts().at(2) == QStringLiteral("⌃⇧E"); }));
}
