#pragma once

#include "core/theme/theme.h"
#include "presentation/dialogs/dialogs.h"
#include "presentation/toast/toast.h"
#include "dialogtestsupport.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace quillon::test {

/// Types text into whatever has the focus, one key at a time (Qt Test has keyClicks only for
/// widgets).
inline void typeText(QWindow &window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(&window, c.toLatin1());
}

/// One environment and one engine for the whole test program (a singleton registered as an
/// instance serves only the first engine that asks for it), made when a test first needs them.
/// They go once the last test has run and while the application still exists: the engine first,
/// since its singletons point into the environment, then the environment, whose temporary
/// folder holds the test's database.
class SharedDialogScene final : public ::testing::Environment
{
public:
    DialogEnvironment &environment()
    {
        if (!m_environment) {
            QQuickStyle::setStyle(QStringLiteral("Basic"));
            m_environment = std::make_unique<DialogEnvironment>();
            qmlRegisterSingletonInstance("Quillon", 1, 0, "Theme", &m_environment->container.theme());
            qmlRegisterSingletonInstance("Quillon", 1, 0, "Toast", &m_environment->container.toast());
            registerDialogTypes();
            exposeDialogs(engine(), m_environment->services());
        }
        return *m_environment;
    }

    QQmlEngine &engine()
    {
        if (!m_engine)
            m_engine = std::make_unique<QQmlEngine>();
        return *m_engine;
    }

    void TearDown() override
    {
        // Views deleted later may still hold the store; they go before it does.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_engine.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_environment.reset();
    }

private:
    std::unique_ptr<DialogEnvironment> m_environment;
    std::unique_ptr<QQmlEngine> m_engine;
};

// gtest owns the scene and tears it down after the last test.
inline SharedDialogScene &sharedDialogScene =
    *static_cast<SharedDialogScene *>(::testing::AddGlobalTestEnvironment(new SharedDialogScene));

inline DialogEnvironment &sharedEnvironment()
{
    return sharedDialogScene.environment();
}

inline QQmlEngine &sharedEngine()
{
    return sharedDialogScene.engine();
}

/// A window like the palette's: a 680 × 420 frameless, translucent window holding a rounded
/// card, the dialog in the card and the toast overlay on top.
class DialogHarness
{
public:
    DialogHarness()
    {
        sharedEnvironment();
        QQmlComponent component(&sharedEngine());
        component.setData(R"(
import QtQuick
import QtQuick.Window
import Quillon
import "qrc:/Quillon"

Window {
    id: window
    width: 680
    height: 420
    color: "transparent"
    flags: Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    property alias dialog: loader.item

    function show(source, properties) {
        loader.setSource(source, properties)
    }

    Rectangle {
        id: card
        anchors.fill: parent
        radius: 12
        color: Theme.surface
        border.width: 1
        border.color: Theme.border
        clip: true
        Loader {
            id: loader
            anchors.fill: parent
            anchors.margins: 1
            focus: true
        }
    }
    ToastOverlay {
        anchors.fill: parent
    }
}
)", QUrl(QStringLiteral("qrc:/test/harness.qml")));
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        if (!m_window)
            ADD_FAILURE() << qPrintable(component.errorString());
    }

    QQuickWindow &window() { return *m_window; }

    /// Shows one dialog (its file name under qrc:/Quillon) with the given properties.
    QQuickItem *show(const QString &dialog, const QVariantMap &properties = {})
    {
        if (!m_window)
            return nullptr;
        m_window->show();
        m_window->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        QMetaObject::invokeMethod(m_window.get(), "show",
                                  Q_ARG(QVariant, QStringLiteral("qrc:/Quillon/") + dialog),
                                  Q_ARG(QVariant, properties));
        auto *item = m_window->property("dialog").value<QQuickItem *>();
        EXPECT_NE(item, nullptr);
        // Focus is taken after the first frame.
        QTest::qWait(50);
        return item;
    }

    template<typename T = QQuickItem>
    T *find(const char *objectName)
    {
        return m_window->contentItem()->findChild<T *>(QString::fromLatin1(objectName));
    }

private:
    std::unique_ptr<QQuickWindow> m_window;
};

} // namespace quillon::test
