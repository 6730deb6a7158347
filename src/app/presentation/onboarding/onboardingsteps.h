#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

namespace quillon {

class ModelInstallController;
class ModelScreens;
class OnboardingNotifier;
class TextInsertionService;

/// The accessibility page: asks the text-insertion channel whether reading other applications'
/// text is allowed, switches it on when asked, and from then on asks again every 1.5 s until
/// it is. The polling lives exactly as long as the page.
class PermissionsStepController final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool granted READ isGranted NOTIFY changed)
    Q_PROPERTY(bool requested READ isRequested NOTIFY changed)

public:
    static constexpr std::chrono::milliseconds pollInterval{1500};

    /// setAlwaysOnTop lowers the window while the user may be in the desktop's settings and
    /// raises it again once allowed. Checks once at creation.
    PermissionsStepController(TextInsertionService &textInsertion, std::function<void(bool)> setAlwaysOnTop,
                              QObject *parent = nullptr);

    [[nodiscard]] bool isGranted() const { return m_granted; }
    [[nodiscard]] bool isRequested() const { return m_requested; }
    [[nodiscard]] bool isPolling() const { return m_poll.isActive(); }

    /// "Grant Permission".
    Q_INVOKABLE void grant();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> check();
    QCoro::Task<void> request();

    TextInsertionService &m_textInsertion;
    std::function<void(bool)> m_setAlwaysOnTop;
    QTimer m_poll;
    bool m_granted = false;
    bool m_requested = false;
};

/// The model page's way forward: once the catalogue is there it adopts a good model file
/// already in the model folder, and it moves on whenever a model is installed. A file of the
/// user's own, chosen on the page, is named as loaded first, and the user goes on from there.
class ModelStepController final : public QObject
{
    Q_OBJECT
    /// The user's own model file, once chosen here and loaded; else empty.
    Q_PROPERTY(QString loadedFileName READ loadedFileName NOTIFY loadedFileNameChanged)

public:
    ModelStepController(ModelInstallController &controller, ModelScreens &screens, QObject *parent = nullptr);

    [[nodiscard]] const QString &loadedFileName() const { return m_loadedFileName; }
    /// The loaded page's "Continue".
    Q_INVOKABLE void proceed();

Q_SIGNALS:
    /// Sent after the frame that showed the page, so it is seen before it goes.
    void advance();
    void loadedFileNameChanged();

private:
    void look();
    QCoro::Task<void> adopt();

    ModelInstallController &m_controller;
    ModelScreens &m_screens;
    bool m_adoptionTried = false;
    bool m_advanced = false;
    bool m_ownFileChosenHere = false;
    QString m_loadedFileName;
};

/// The try-it page's field: a sample to start from, every edit handed to the enhance hot-key,
/// and the enhanced text put back in place when the dialog returns it.
class TryItStepController final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY textReplaced)

public:
    static inline const QString sampleText =
        QStringLiteral("Help me write a professional email to my team about the upcoming project deadline");

    explicit TryItStepController(OnboardingNotifier &onboarding, QObject *parent = nullptr);

    [[nodiscard]] const QString &text() const { return m_text; }
    /// The user typed in the field.
    Q_INVOKABLE void edit(const QString &text);

Q_SIGNALS:
    /// The field gets this text, with the caret at its end; it is not an edit.
    void textReplaced(const QString &text);

private:
    void takeEnhancedResult();

    OnboardingNotifier &m_onboarding;
    QString m_text = sampleText;
};

} // namespace quillon
