#pragma once

#include "core/preferences/preferencesservice.h"
#include "data/database/appdatabase.h"
#include "fakeclock.h"
#include "fakehost.h"
#include "presentation/palette/palettecontroller.h"
#include "presentation/providers/appcontainer.h"
#include "presentation/providers/promptlibrarystate.h"
#include "presentation/window/windowcontrol.h"
#include "recordingtelemetrysink.h"
#include "scriptedpicker.h"
#include "await.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace quillon::test {

/// Counts what the palette asks of the window.
class RecordingWindow final : public QObject, public WindowControl
{
    Q_OBJECT
public:
    QCoro::Task<void> show() override
    {
        ++shows;
        onScreen = true;
        Q_EMIT changed();
        co_return;
    }
    QCoro::Task<void> hide() override
    {
        ++hides;
        onScreen = false;
        Q_EMIT changed();
        co_return;
    }
    [[nodiscard]] bool isOnScreen() const override { return onScreen; }
    int shows = 0;
    int hides = 0;
    bool onScreen = true;
Q_SIGNALS:
    void changed();
};

/// A container on a fresh prompt store and preference file, with the host faked at its channel.
struct AppFixture
{
    QTemporaryDir dir;
    FakeHost host;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<RecordingTelemetrySink> telemetry = std::make_shared<RecordingTelemetrySink>();
    /// Answers the import and export dialogs' file questions; cancels until told a path.
    std::shared_ptr<ScriptedPicker> filePicker = std::make_shared<ScriptedPicker>();
    std::unique_ptr<AppContainer> container;

    /// prepareData runs on the empty data folder before anything opens it; configure may change
    /// the environment last (the maker's services, for one).
    explicit AppFixture(const std::function<void(const QString &dataDirectory)> &prepareData = {},
                        const std::function<void(AppEnvironment &)> &configure = {})
    {
        AppEnvironment environment;
        environment.clock = clock;
        environment.dataDirectory = dir.filePath(QStringLiteral("data"));
        if (prepareData) {
            QDir().mkpath(environment.dataDirectory);
            prepareData(environment.dataDirectory);
        }
        environment.preferences = std::make_shared<PreferencesService>(dir.filePath(QStringLiteral("preferences.ini")));
        environment.hostChannels = &host.appSide();
        environment.telemetry = telemetry;
        environment.filePicker = filePicker;
        if (configure)
            configure(environment);
        container = std::make_unique<AppContainer>(std::move(environment));
    }

    AppDatabase &database() { return container->database(); }
    PromptLibraryState &library() { return container->library(); }

    qint64 addFolder(const QString &name) { return await(database().getOrCreateFolder(name))->id; }

    /// Each later prompt is used a minute later, so without a query the last added comes first.
    qint64 addPrompt(const QString &title, const QString &content, std::optional<qint64> folder = std::nullopt)
    {
        clock->advanceSeconds(60);
        return await(database().createPrompt(content, folder, title));
    }

    /// Waits until the library shows every prompt and folder now in the store.
    [[nodiscard]] bool settle()
    {
        const auto prompts = await(database().getAllPrompts()).size();
        const auto folders = await(database().getAllFolders()).size();
        const auto counts = await(database().getPromptCountsByFolder());
        return QTest::qWaitFor([&] {
            const PromptLibraryState &l = library();
            return l.prompts().hasValue() && l.prompts().value().size() == prompts && l.folders().hasValue()
                && l.folders().value().size() == folders && l.folderCounts().hasValue()
                && l.folderCounts().value() == counts;
        }, 5000);
    }
};

} // namespace quillon::test
