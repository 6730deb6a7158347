#pragma once

#include "approot.h"
#include "palettefixture.h"

#include "presentation/mainwindow.h"
#include "presentation/root/qmlexposure.h"
#include "presentation/startup/appshell.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>

#include <gtest/gtest.h>

namespace quillon::test {

/// The real app root in the real main window, offscreen, over an AppFixture's container.
struct UiHarness
{
    explicit UiHarness(const std::function<void(const QString &)> &prepareData = {},
                       const std::function<void(AppEnvironment &)> &configure = {})
        : app(prepareData, configure)
    {
    }

    AppFixture app;
    /// What the shell is built with.
    StartupServices services;
    MainWindow window;
    std::unique_ptr<AppShell> shell;
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> root;

    /// Builds the view once the library has been filled.
    [[nodiscard]] bool load()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        shell = std::make_unique<AppShell>(*app.container, window, services);
        exposeToQml(engine, *app.container, *shell);
        return test::showAppRoot(engine, window, root)
            && QTest::qWaitFor([&] { return searchField() && searchField()->hasActiveFocus(); }, 5000);
    }

    [[nodiscard]] PaletteController &palette() { return shell->palette(); }

    template<typename T = QQuickItem>
    [[nodiscard]] T *find(const char *objectName) const
    {
        return root ? root->findChild<T *>(QLatin1String(objectName)) : nullptr;
    }
    [[nodiscard]] QQuickItem *searchField() const { return find("searchField"); }
    [[nodiscard]] QString searchText() const { return searchField()->property("text").toString(); }

    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(&window, c.toLatin1());
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(&window, key, modifiers); }
    /// A press the keyboard repeats because the key is held.
    void heldKey(Qt::Key key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(&window, &press);
    }
};

} // namespace quillon::test
