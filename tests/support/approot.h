#pragma once

#include "presentation/mainwindow.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace quillon::test {

/// Draws the application's root view in the window as the program does, once the engine has
/// everything exposed, and waits until the window is on screen.
inline bool showAppRoot(QQmlEngine &engine, MainWindow &window, std::unique_ptr<QQuickItem> &root)
{
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Quillon/QuillonApp.qml")));
    auto *item = qobject_cast<QQuickItem *>(component.beginCreate(engine.rootContext()));
    if (!item) {
        ADD_FAILURE() << qPrintable(component.errorString());
        return false;
    }
    item->setParentItem(window.contentItem());
    component.completeCreate();
    root.reset(item);
    window.showCentred();
    return QTest::qWaitForWindowExposed(&window);
}

} // namespace quillon::test
