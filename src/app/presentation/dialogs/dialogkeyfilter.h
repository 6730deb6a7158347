#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>

namespace quillon {

/// A dialog's own keys, decided in its controller so the rules can be tested without a window.
class DialogKeyHandler
{
public:
    virtual ~DialogKeyHandler() = default;

    /// Whether the key belongs to the dialog. A dialog key is acted on only when it goes down,
    /// but its auto-repeats are swallowed too, so a held Ctrl+Enter never reaches a text field.
    virtual bool handleKey(int key, Qt::KeyboardModifiers modifiers, bool isAutoRepeat) = 0;
};

/// Hands every key press to a dialog's controller before the focused field sees it, while the
/// keyboard focus is anywhere inside the dialog. Text fields take Enter for themselves, so the
/// dialog's shortcuts have to be looked at on the window, ahead of them.
class DialogKeyFilter : public QObject
{
    Q_OBJECT
    /// The dialog's root item; the filter acts while the focus is inside it.
    Q_PROPERTY(QQuickItem *scope READ scope WRITE setScope NOTIFY scopeChanged)
    /// A controller that is a DialogKeyHandler.
    Q_PROPERTY(QObject *handler READ handler WRITE setHandler NOTIFY handlerChanged)

public:
    explicit DialogKeyFilter(QObject *parent = nullptr);

    [[nodiscard]] QQuickItem *scope() const { return m_scope; }
    void setScope(QQuickItem *scope);
    [[nodiscard]] QObject *handler() const { return m_handler; }
    void setHandler(QObject *handler);

Q_SIGNALS:
    void scopeChanged();
    void handlerChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow(QQuickWindow *window);

    QPointer<QQuickItem> m_scope;
    QPointer<QObject> m_handler;
    QPointer<QQuickWindow> m_window;
};

} // namespace quillon
