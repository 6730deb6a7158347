/*
 * Gives the dialog tests an application container over a temporary folder, plus fakes for titles,
 * clipboard, clock and telemetry that the test can steer or read. A title request goes into
 * ControlledTitleStrategy, waits on a promise, and resumes once the test answers or fails it by
 * index. DialogEnvironment bundles the container's services with those fakes for a dialog or its
 * controller.
 */
#pragma once

#include "core/inference/inferenceerrors.h"
#include "core/services/clipboardservice.h"
#include "core/title/titlestrategy.h"
#include "presentation/dialogs/dialogservices.h"
#include "presentation/enhancement/enhancementmodals.h"
#include "presentation/providers/appcontainer.h"
#include "presentation/providers/installedmodelstate.h"
#include "fakeclock.h"
#include "recordingtelemetrysink.h"

#include <QFuture>
#include <QTest>
#include <QPromise>
#include <QTemporaryDir>
#include <QCoroFuture>

#include <memory>
#include <vector>

/// Waits, up to five seconds, until the condition holds; fails the test otherwise. (Qt Test's
/// QTRY_ macros report to Qt Test, which GoogleTest never hears from.)
#define WAIT_UNTIL(condition) ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); })) << #condition

namespace quillon::test {

/// Title requests that wait until the test answers them, one by one, in any order.
class ControlledTitleStrategy final : public TitleStrategy
{
public:
    QCoro::Task<QString> generateTitle(QString content) override
    {
        // A QCoro task runs at once until it first suspends, so the request is on record when the
        // call returns. Tests check requests.size() straight after asking and rely on this.
        requests.push_back(content);
        // QPromise can't be copied, hence the shared pointer. The copy in m_pending keeps an
        // unanswered request alive, as destroying an unfinished promise would cancel its future.
        auto promise = std::make_shared<QPromise<QString>>();
        promise->start();
        m_pending.push_back(promise);
        const QFuture<QString> future = promise->future();
        co_return co_await future;
    }

    void answer(size_t request, const QString &title)
    {
        m_pending.at(request)->addResult(title);
        m_pending.at(request)->finish();
    }

    void fail(size_t request, std::exception_ptr error)
    {
        // The exception is thrown again at the co_await in generateTitle and so reaches the
        // caller.
        m_pending.at(request)->setException(error);
        m_pending.at(request)->finish();
    }

    std::vector<QString> requests;

private:
    // Runs parallel to requests: request n waits on promise n. Answered entries stay, so later
    // indexes don't shift.
    std::vector<std::shared_ptr<QPromise<QString>>> m_pending;
};

class RecordingClipboard final : public ClipboardService
{
public:
    void copyToClipboard(const QString &text) override { copied.append(text); }
    std::optional<QString> getFromClipboard() const override
    {
        return copied.isEmpty() ? std::nullopt : std::optional<QString>(copied.last());
    }

    QStringList copied;
};

/// A container over a temporary folder, with the title strategy and clipboard replaced by ones
/// the test controls.
struct DialogEnvironment
{
    DialogEnvironment()
        : telemetry(std::make_shared<RecordingTelemetrySink>())
        , container(makeEnvironment(dir, telemetry))
    {
    }

    // Static because it runs while the constructor is still building the members.
    static AppEnvironment makeEnvironment(const QTemporaryDir &dir, std::shared_ptr<RecordingTelemetrySink> sink)
    {
        AppEnvironment environment;
        environment.clock = std::make_shared<FakeClock>();
        environment.dataDirectory = dir.path();
        environment.telemetry = std::move(sink);
        return environment;
    }

    DialogServices services()
    {
        return DialogServices{
            .repository = container.promptRepository(),
            .database = container.database(),
            .library = container.library(),
            .clipboard = clipboard,
            .toast = container.toast(),
            .titleStrategy = titles,
            .installedModel = container.installedModel(),
            .telemetry = *telemetry,
            .enhancement = container.enhancementModals(),
            .clock = container.clock(),
            .filePicker = container.filePicker(),
            .feedback = container.feedbackService(),
        };
    }

    // Only marks a model as installed; no file is written at the path.
    void installModel()
    {
        InstalledModel model;
        model.modelId = QStringLiteral("tiny");
        model.installPath = dir.filePath(QStringLiteral("models/tiny.gguf"));
        model.bytes = 1;
        container.installedModel().set(model);
    }

    // Must stay above telemetry and container: members are built in this order, and the folder has
    // to outlast the container that uses it.
    QTemporaryDir dir;
    std::shared_ptr<RecordingTelemetrySink> telemetry;
    AppContainer container;
    ControlledTitleStrategy titles;
    RecordingClipboard clipboard;
};

} // namespace quillon::test
