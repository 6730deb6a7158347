#pragma once

#include "core/network/serviceendpoints.h"
#include "core/utils/clock.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

namespace quillon {

namespace channels {
class ChannelMessenger;
class MessengerEndpoint;
}

class AccessTokenSource;
class AppDatabase;
class AuthNotifier;
class AuthService;
class BrowserAuthService;
class BrowserDesktop;
struct ModelCatalog;
class ModelDownloadService;
class HardwareChecker;
template<typename T>
class Result;
class AppRootState;
class ClipboardService;
class ContextOverlayNotifier;
class DiskInfo;
class EnhancementModals;
class EnhancementStrategy;
class FeedbackService;
class FilePicker;
class Filesystem;
class HotKeyService;
class HttpClient;
class InferenceRunner;
class InstalledModelState;
class ModelInstallController;
class ModelScreens;
class OnboardingNotifier;
class LaunchAtStartup;
class LaunchAtStartupNotifier;
class LlamaThread;
class ModelEngine;
class ModelLoader;
class PreferencesService;
class PromptLibraryState;
class PromptRepository;
class SecureStore;
class ShortcutController;
class ShortcutService;
class SystemInfo;
class SystemColorScheme;
class TelemetryService;
class TelemetrySink;
class TextInsertionService;
class Theme;
class ThemeNotifier;
class TitleStrategy;
class Toast;
class UpdateAvailableNotifier;
class UpdateChecker;

/// Everything the application takes from outside. The program fills it from the user's own
/// folders; tests build one around temporary folders and fakes.
struct AppEnvironment
{
    std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
    /// Holds quillon.db and the models folder.
    QString dataDirectory;
    /// None means every setting reads as its default and nothing is stored.
    std::shared_ptr<PreferencesService> preferences;
    /// The application's end of the host channels; none where no host runs.
    channels::MessengerEndpoint *hostChannels = nullptr;
    /// Where usage events go. Without one, a build with the account service records them for
    /// upload (while the user consents) and any other build records nothing.
    std::shared_ptr<TelemetrySink> telemetry;
    /// Where telemetry and feedback take the signed-in user's access token instead of the
    /// session (tests sign a user in at the stand-in service directly).
    std::shared_ptr<AccessTokenSource> accessTokens;
    /// The system's global hot-keys, owned by the host; none where the desktop offers none.
    HotKeyService *hotKeys = nullptr;
    /// Asks for the files to import and export; none means Qt's file dialog.
    std::shared_ptr<FilePicker> filePicker;
    /// The maker's services; tests point them at a stand-in and trust its certificate.
    ServiceEndpoints endpoints = ServiceEndpoints::fromBuild();
    /// Where the session's tokens are kept; none means the desktop's Secret Service.
    std::shared_ptr<SecureStore> secureStore;
    /// Opens the browser for sign-in; none means the default browser and no window to lower.
    std::shared_ptr<BrowserDesktop> browserDesktop;
    /// The model catalogue's document text; empty means the one packaged with the application.
    QByteArray modelCatalogDocument;
    /// The machine's memory and free disk space; none means the real machine's.
    std::shared_ptr<SystemInfo> systemInfo;
    std::shared_ptr<DiskInfo> diskInfo;
    /// A PEM file of the only certificate authorities model downloads trust; empty means the
    /// system's store. Only tests set it, for their own servers.
    QString trustedCertificatesFile;
    /// Runs the model's turns; none means llama.cpp. Only tests set it, to give the replies a
    /// model may write.
    std::shared_ptr<InferenceRunner> inferenceRunner;

    /// The XDG data folder for the database and the XDG config folder for preferences.
    static AppEnvironment forCurrentUser(channels::MessengerEndpoint *hostChannels);
};

/// The one state container of the process. It owns every long-lived service and state cell;
/// each is created the first time it is asked for and lives as long as the container.
class AppContainer final : public QObject
{
    Q_OBJECT

public:
    explicit AppContainer(AppEnvironment environment, QObject *parent = nullptr);
    ~AppContainer() override;

    [[nodiscard]] const AppEnvironment &environment() const { return m_environment; }
    [[nodiscard]] const Clock &clock() const { return *m_environment.clock; }
    [[nodiscard]] PreferencesService *preferences() const { return m_environment.preferences.get(); }
    [[nodiscard]] TelemetrySink &telemetry() const { return *m_environment.telemetry; }
    /// The uploading telemetry, in a build with the account service unless the environment
    /// brought its own sink; else none.
    [[nodiscard]] TelemetryService *telemetryService() const { return m_telemetryService.get(); }

    /// Opens quillon.db (its folder is created when missing) on first use.
    [[nodiscard]] AppDatabase &database();
    [[nodiscard]] PromptRepository &promptRepository();
    [[nodiscard]] PromptLibraryState &library();
    [[nodiscard]] ThemeNotifier &themeNotifier();
    /// The colours every view takes, following the chosen option and the desktop's scheme.
    [[nodiscard]] Theme &theme();
    /// The host's channels, or a stand-in whose every call answers not-implemented.
    [[nodiscard]] channels::MessengerEndpoint &hostChannels();
    /// The shared HTTP client for the maker's services, trusting the endpoints' extra authorities.
    [[nodiscard]] HttpClient &httpClient();
    /// The signed-in session; none in a build without an account service.
    [[nodiscard]] AuthService *authService();
    /// The access token for the services that speak for the user; always none in a build
    /// without an account service.
    [[nodiscard]] AccessTokenSource &accessTokens();
    /// The sign-in state (authProvider). Made on first use, when it checks the stored session.
    [[nodiscard]] AuthNotifier &authNotifier();
    [[nodiscard]] ClipboardService &clipboard();
    [[nodiscard]] TextInsertionService &textInsertion();
    [[nodiscard]] LaunchAtStartup &launchAtStartup();
    /// The user's launch-at-login choice, as the views show it.
    [[nodiscard]] LaunchAtStartupNotifier &launchAtStartupNotifier();
    /// Whether the user wants the floating enhance button.
    [[nodiscard]] ContextOverlayNotifier &contextOverlayNotifier();
    [[nodiscard]] InstalledModelState &installedModel();
    /// The one place that installs, replaces and adopts models (appcontainermodels.cpp).
    [[nodiscard]] ModelInstallController &modelInstallController();
    /// What the model views show: the picker, the model section, the recovery screens.
    [[nodiscard]] ModelScreens &modelScreens();
    /// Holds the one model of the process, loading the installed model on first use.
    [[nodiscard]] ModelLoader &modelLoader();
    [[nodiscard]] InferenceRunner &inferenceRunner();
    /// The model catalogue, read and checked the first time it is asked for, then kept: the
    /// environment's document, or the one packaged with the application.
    [[nodiscard]] const Result<ModelCatalog> &modelCatalog();
    [[nodiscard]] SystemInfo &systemInfo();
    /// Takes the machine's memory once, the first time it is asked for; throws when the memory
    /// cannot be read.
    [[nodiscard]] HardwareChecker &hardwareChecker();
    [[nodiscard]] DiskInfo &diskInfo();
    /// <data directory>/models, where model files and partial downloads live. Not created here.
    [[nodiscard]] QString modelsDirectory() const;
    /// Downloads catalogue models into modelsDirectory(), one at a time.
    [[nodiscard]] ModelDownloadService &modelDownloadService();
    [[nodiscard]] EnhancementStrategy &enhancementStrategy();
    [[nodiscard]] TitleStrategy &titleStrategy();
    /// Opens enhancement views over the strategy, telemetry, clipboard and toasts.
    [[nodiscard]] const EnhancementModals &enhancementModals();
    [[nodiscard]] FilePicker &filePicker();
    /// The one toast of the window, shown by every screen.
    [[nodiscard]] Toast &toast();
    /// The hot-keys, over the environment's hot-key service (without one every registration
    /// is refused). Start-up loads it and registers the handlers.
    [[nodiscard]] ShortcutService &shortcutService();
    /// The desktop's global hot-keys, or a service that refuses every one where there are none.
    [[nodiscard]] HotKeyService &hotKeys();
    /// What the views see of the hot-keys; its state starts as the service's bindings.
    [[nodiscard]] ShortcutController &shortcutController();
    /// The cells the app root chooses its screen from.
    [[nodiscard]] AppRootState &appRootState();
    /// Where the first-run guide stands, and the try-it page's texts (onboardingProvider).
    [[nodiscard]] OnboardingNotifier &onboardingNotifier();
    /// The palette's offer of a newer version.
    [[nodiscard]] UpdateAvailableNotifier &updateAvailable();
    /// Sends feedback; none in a build without the account service.
    [[nodiscard]] FeedbackService *feedbackService();
    /// Checks the release document; none in a build without a release feed.
    [[nodiscard]] std::shared_ptr<UpdateChecker> updateChecker();

private:
    /// Model loads and turns share one thread: llama.cpp never runs two jobs at once.
    [[nodiscard]] const std::shared_ptr<LlamaThread> &llamaThread();
    // The strategies share the model services with whoever else asks for them.
    [[nodiscard]] const std::shared_ptr<Filesystem> &sharedFilesystem();
    [[nodiscard]] const std::shared_ptr<ModelEngine> &sharedModelEngine();
    [[nodiscard]] const std::shared_ptr<ModelLoader> &sharedModelLoader();
    [[nodiscard]] const std::shared_ptr<InferenceRunner> &sharedInferenceRunner();

    AppEnvironment m_environment;
    std::shared_ptr<TelemetryService> m_telemetryService;
    std::unique_ptr<FeedbackService> m_feedbackService;
    std::shared_ptr<UpdateChecker> m_updateChecker;
    std::unique_ptr<channels::ChannelMessenger> m_missingHost;
    std::unique_ptr<HttpClient> m_httpClient;
    std::unique_ptr<AccessTokenSource> m_noAccessTokens;
    std::unique_ptr<AuthService> m_authService;
    std::unique_ptr<BrowserAuthService> m_browserAuth;
    std::unique_ptr<AuthNotifier> m_authNotifier;
    std::unique_ptr<ClipboardService> m_clipboard;
    std::unique_ptr<TextInsertionService> m_textInsertion;
    std::unique_ptr<LaunchAtStartup> m_launchAtStartup;
    std::unique_ptr<LaunchAtStartupNotifier> m_launchAtStartupNotifier;
    std::unique_ptr<ContextOverlayNotifier> m_contextOverlayNotifier;
    std::unique_ptr<InstalledModelState> m_installedModel;
    std::unique_ptr<ModelInstallController> m_modelInstallController;
    std::unique_ptr<ModelScreens> m_modelScreens;
    // The model services, declared so that users go before what they use and the llama.cpp
    // thread stops last (a turn still running there sees it stopping and ends).
    std::shared_ptr<LlamaThread> m_llamaThread;
    std::shared_ptr<Filesystem> m_filesystem;
    std::shared_ptr<ModelEngine> m_modelEngine;
    std::shared_ptr<ModelLoader> m_modelLoader;
    std::shared_ptr<InferenceRunner> m_inferenceRunner;
    std::unique_ptr<Result<ModelCatalog>> m_modelCatalog;
    std::unique_ptr<HardwareChecker> m_hardwareChecker;
    std::unique_ptr<ModelDownloadService> m_modelDownloadService;
    std::unique_ptr<EnhancementStrategy> m_enhancementStrategy;
    std::unique_ptr<TitleStrategy> m_titleStrategy;
    std::unique_ptr<EnhancementModals> m_enhancementModals;
    std::unique_ptr<Toast> m_toast;
    std::unique_ptr<HotKeyService> m_missingHotKeys;
    std::unique_ptr<ShortcutService> m_shortcutService;
    std::unique_ptr<ShortcutController> m_shortcutController;
    std::unique_ptr<OnboardingNotifier> m_onboardingNotifier;
    std::unique_ptr<AppRootState> m_appRootState;
    std::unique_ptr<UpdateAvailableNotifier> m_updateAvailable;
    // Declared in dependency order, so they are destroyed users first.
    std::unique_ptr<AppDatabase> m_database;
    std::unique_ptr<PromptRepository> m_promptRepository;
    std::unique_ptr<ThemeNotifier> m_themeNotifier;
    std::unique_ptr<SystemColorScheme> m_systemColorScheme;
    std::unique_ptr<Theme> m_theme;
    std::unique_ptr<PromptLibraryState> m_library;
};

} // namespace quillon
