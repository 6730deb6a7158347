/*
 * Builds the application's services on demand and owns them. An accessor typically checks its
 * member, makes the object if the member is still empty, and hands back the same object on later
 * calls. The arguments come from other accessors, so one request pulls in the chain below it: the
 * enhancement strategy brings the model loader, the engine and the llama.cpp thread. What the
 * environment supplies is used first; otherwise a default or a refusing substitute takes its
 * place, or null where the build has no such service. A member is filled only after its arguments
 * are ready, so accessors must not depend on each other in a circle.
 */
#include "presentation/providers/appcontainer.h"

#include "channels/channelmessenger.h"
#include "core/auth/accesstokensource.h"
#include "core/auth/authnotifier.h"
#include "core/auth/authservice.h"
#include "core/auth/browserauthservice.h"
#include "core/enhancement/enhancementstrategy.h"
#include "core/enhancement/enhancementtexts.h"
#include "core/enhancement/fixedinstructions.h"
#include "core/inference/defaultmodelloader.h"
#include "core/inference/filesystem.h"
#include "core/inference/llamacppinferencerunner.h"
#include "core/inference/llamacppmodelengine.h"
#include "core/inference/llamathread.h"
#include "core/models/hardwareeligibility.h"
#include "core/models/modelcatalog.h"
#include "core/models/modelinstallcontroller.h"
#include "core/network/httpclient.h"
#include "core/preferences/preferencesservice.h"
#include "core/services/clipboardservice.h"
#include "core/services/contextoverlaynotifier.h"
#include "core/services/feedbackservice.h"
#include "core/services/launchatstartup.h"
#include "core/services/launchatstartupnotifier.h"
#include "core/services/textinsertionservice.h"
#include "core/shortcuts/hotkeyservice.h"
#include "core/shortcuts/shortcutservice.h"
#include "core/telemetry/telemetryservice.h"
#include "core/telemetry/telemetrysink.h"
#include "core/theme/systemcolorscheme.h"
#include "core/theme/theme.h"
#include "core/theme/themenotifier.h"
#include "core/title/localtitlestrategy.h"
#include "data/database/appdatabase.h"
#include "data/models/defaultmodeldownloadservice.h"
#include "data/models/systemprobes.h"
#include "data/repositories/promptrepository.h"
#include "data/securestore/keychainsecurestore.h"
#include "presentation/auth/qtbrowserdesktop.h"
#include "presentation/enhancement/enhancementmodals.h"
#include "presentation/importexport/desktopfilepicker.h"
#include "presentation/importexport/qtfilepicker.h"
#include "presentation/models/modelscreens.h"
#include "presentation/providers/installedmodelstate.h"
#include "presentation/providers/promptlibrarystate.h"
#include "presentation/onboarding/onboardingnotifier.h"
#include "presentation/root/approotstate.h"
#include "presentation/shortcuts/shortcutcontroller.h"
#include "presentation/toast/toast.h"
#include "presentation/updates/updateavailablenotifier.h"
#include "presentation/updates/versionupdatechecker.h"

#include <QDir>
#include <QStandardPaths>

namespace quillon {

namespace {

/// The token source of a build without an account service.
class NoAccessTokens final : public AccessTokenSource
{
public:
    // The co_return makes this a coroutine, so callers await it like any other token source and
    // simply receive an empty optional.
    QCoro::Task<std::optional<QString>> getAccessToken() override { co_return std::nullopt; }
};

} // namespace

// Fills only the folders, the preferences and the host pointer. The other fields keep their
// defaults, which the container's constructor and accessors later replace where needed. The host
// endpoint is borrowed, so it must outlive the container.
AppEnvironment AppEnvironment::forCurrentUser(channels::MessengerEndpoint *hostChannels)
{
    AppEnvironment environment;
    // Qt builds both locations from the application's name, so that name must be set before this
    // call or the paths will differ.
    environment.dataDirectory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString configDirectory = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    environment.preferences = std::make_shared<PreferencesService>(configDirectory + QStringLiteral("/preferences.ini"));
    environment.hostChannels = hostChannels;
    return environment;
}

AppContainer::AppContainer(AppEnvironment environment, QObject *parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
    // Defaults are filled in before telemetry is set up, because accessTokens() below may create
    // the AuthService, which dereferences secureStore at once.
    if (!m_environment.secureStore)
        m_environment.secureStore = std::make_shared<KeychainSecureStore>();
    if (!m_environment.browserDesktop)
        m_environment.browserDesktop = std::make_shared<QtBrowserDesktop>();
    // A sink from the environment wins, even in a build with an account service. Without one, this
    // branch creates the HTTP client and, unless the environment brought its own token source, the
    // AuthService already during construction.
    if (!m_environment.telemetry && m_environment.endpoints.hasAccountService()) {
        m_telemetryService = std::make_shared<TelemetryService>(
            preferences(), httpClient(), m_environment.endpoints.accountUrl(QStringLiteral("/api/telemetry")),
            accessTokens(), m_environment.clock);
        // The same object is held twice: as the general sink behind telemetry() and by its
        // concrete type, which telemetryService() returns and the destructor needs for dispose().
        m_environment.telemetry = m_telemetryService;
    }
    // From here on the sink is set, which lets telemetry() dereference it without a check.
    if (!m_environment.telemetry)
        m_environment.telemetry = std::make_shared<NullTelemetrySink>();
}

AppContainer::~AppContainer()
{
    // Runs in the destructor's body, while the HTTP client and the token source handed to the
    // service still exist. Members are destroyed afterwards in reverse order of declaration, and
    // m_environment, which also holds the service, goes last.
    if (m_telemetryService)
        m_telemetryService->dispose();
}

// Without an account service the member stays empty and get() returns null, so callers must check
// the pointer before using it.
FeedbackService *AppContainer::feedbackService()
{
    if (!m_feedbackService && m_environment.endpoints.hasAccountService()) {
        m_feedbackService = std::make_unique<FeedbackService>(
            httpClient(), m_environment.endpoints.accountUrl(QStringLiteral("/api/feedback")), accessTokens());
    }
    return m_feedbackService.get();
}

// Returns the shared pointer by value, so a caller can keep the checker alive on its own. The
// pointer is empty when the build has no release feed.
std::shared_ptr<UpdateChecker> AppContainer::updateChecker()
{
    if (!m_updateChecker && m_environment.endpoints.hasReleaseFeed()) {
        m_updateChecker = std::make_shared<VersionUpdateChecker>(
            VersionService(m_environment.endpoints.releaseDocumentUrl(), m_environment.endpoints.extraCaCertificates));
    }
    return m_updateChecker;
}

AppDatabase &AppContainer::database()
{
    if (!m_database) {
        // The folder comes first because the database file lies inside it. mkpath also creates
        // missing parent folders and accepts a folder that already exists.
        QDir().mkpath(m_environment.dataDirectory);
        m_database = std::make_unique<AppDatabase>(m_environment.dataDirectory + QStringLiteral("/quillon.db"),
                                                   m_environment.clock);
    }
    return *m_database;
}

PromptRepository &AppContainer::promptRepository()
{
    if (!m_promptRepository)
        m_promptRepository = std::make_unique<PromptRepository>(database());
    return *m_promptRepository;
}

// Built directly on the database rather than on promptRepository(), so asking for the library does
// not create that repository.
PromptLibraryState &AppContainer::library()
{
    if (!m_library)
        m_library = std::make_unique<PromptLibraryState>(database(), telemetry(), m_environment.clock);
    return *m_library;
}

ThemeNotifier &AppContainer::themeNotifier()
{
    if (!m_themeNotifier)
        m_themeNotifier = std::make_unique<ThemeNotifier>(preferences());
    return *m_themeNotifier;
}

Theme &AppContainer::theme()
{
    if (!m_theme) {
        // Theme receives plain pointers to the notifier and the colour scheme, so the container
        // has to keep both alive. They are declared before m_theme in the class and are therefore
        // destroyed after it.
        m_systemColorScheme = std::make_unique<SystemColorScheme>();
        m_theme = std::make_unique<Theme>(&themeNotifier(), m_systemColorScheme.get());
    }
    return *m_theme;
}


// The environment's endpoint is used when there is one, and is not owned here. Otherwise a private
// messenger is made once, and the application's side of it stands in for the host, so callers
// always get a valid reference.
channels::MessengerEndpoint &AppContainer::hostChannels()
{
    if (m_environment.hostChannels)
        return *m_environment.hostChannels;
    if (!m_missingHost)
        m_missingHost = std::make_unique<channels::ChannelMessenger>();
    return m_missingHost->appSide();
}

HttpClient &AppContainer::httpClient()
{
    if (!m_httpClient)
        m_httpClient = std::make_unique<HttpClient>(m_environment.endpoints.extraCaCertificates);
    return *m_httpClient;
}

// Returns null without an account service, and accessTokens() and authNotifier() both rely on that
// to choose their path. The secure store can be dereferenced here because the constructor has
// filled it.
AuthService *AppContainer::authService()
{
    if (!m_authService && m_environment.endpoints.hasAccountService()) {
        m_authService = std::make_unique<AuthService>(httpClient(), m_environment.endpoints, *m_environment.secureStore,
                                                      preferences(), m_environment.clock);
    }
    return m_authService.get();
}

// Chooses in a fixed order: the environment's source, then the signed-in session, then a source
// that never has a token. The environment's source wins even where a session could be made, and in
// that case this call does not create the AuthService.
AccessTokenSource &AppContainer::accessTokens()
{
    if (m_environment.accessTokens)
        return *m_environment.accessTokens;
    if (AuthService *auth = authService())
        return *auth;
    if (!m_noAccessTokens)
        m_noAccessTokens = std::make_unique<NoAccessTokens>();
    return *m_noAccessTokens;
}

AuthNotifier &AppContainer::authNotifier()
{
    if (!m_authNotifier) {
        // This call also fills m_authService, which the notifier's constructor reads below.
        // Without an account service, both that pointer and m_browserAuth stay null, and the
        // notifier is still created with two null pointers.
        if (AuthService *auth = authService()) {
            m_browserAuth = std::make_unique<BrowserAuthService>(*auth, m_environment.endpoints,
                                                                 *m_environment.browserDesktop);
        }
        m_authNotifier = std::make_unique<AuthNotifier>(m_authService.get(), m_browserAuth.get());
        // Told once, wherever the user is: the window shows the toast when it next shows.
        connect(m_authNotifier.get(), &AuthNotifier::sessionNotRemembered, this, [this] {
            toast().showWarning(AuthNotifier::notRememberedText());
        });
        // The lambdas call toast() only when a signal arrives, so making the notifier does not
        // create the toast. Passing this as the context object ties both connections to the
        // container's lifetime.
        connect(m_authNotifier.get(), &AuthNotifier::signOutNotCleared, this, [this] {
            toast().showWarning(AuthNotifier::signOutNotClearedText());
        });
    }
    return *m_authNotifier;
}

ClipboardService &AppContainer::clipboard()
{
    if (!m_clipboard)
        m_clipboard = std::make_unique<ClipboardService>();
    return *m_clipboard;
}

// Uses the same clipboard object that clipboard() hands out, so inserting text and copying
// elsewhere go through one service.
TextInsertionService &AppContainer::textInsertion()
{
    if (!m_textInsertion)
        m_textInsertion = std::make_unique<TextInsertionService>(hostChannels(), clipboard());
    return *m_textInsertion;
}

LaunchAtStartup &AppContainer::launchAtStartup()
{
    if (!m_launchAtStartup)
        m_launchAtStartup = std::make_unique<LaunchAtStartup>(hostChannels());
    return *m_launchAtStartup;
}

// Joins the stored preference with the host-side service. Asking for the notifier therefore also
// creates LaunchAtStartup and, where no host runs, the substitute messenger.
LaunchAtStartupNotifier &AppContainer::launchAtStartupNotifier()
{
    if (!m_launchAtStartupNotifier)
        m_launchAtStartupNotifier = std::make_unique<LaunchAtStartupNotifier>(preferences(), launchAtStartup());
    return *m_launchAtStartupNotifier;
}

ContextOverlayNotifier &AppContainer::contextOverlayNotifier()
{
    if (!m_contextOverlayNotifier)
        m_contextOverlayNotifier = std::make_unique<ContextOverlayNotifier>(preferences());
    return *m_contextOverlayNotifier;
}

InstalledModelState &AppContainer::installedModel()
{
    if (!m_installedModel)
        m_installedModel = std::make_unique<InstalledModelState>(preferences());
    return *m_installedModel;
}

// The default is stored in the environment itself, not in a member of its own, so later calls and
// readers of environment() see the same picker. systemInfo() and diskInfo() work the same way.
FilePicker &AppContainer::filePicker()
{
    if (!m_environment.filePicker)
        m_environment.filePicker = std::make_shared<DesktopFilePicker>(std::make_shared<QtFilePicker>());
    return *m_environment.filePicker;
}

Toast &AppContainer::toast()
{
    if (!m_toast)
        m_toast = std::make_unique<Toast>();
    return *m_toast;
}

ShortcutService &AppContainer::shortcutService()
{
    if (!m_shortcutService)
        m_shortcutService = std::make_unique<ShortcutService>(preferences(), hotKeys());
    return *m_shortcutService;
}

// The environment's service belongs to the host and is only borrowed. The substitute is kept in a
// separate owning member, so the container never deletes an object it did not create.
HotKeyService &AppContainer::hotKeys()
{
    if (m_environment.hotKeys)
        return *m_environment.hotKeys;
    if (!m_missingHotKeys)
        m_missingHotKeys = std::make_unique<UnavailableHotKeyService>();
    return *m_missingHotKeys;
}

// The controller gets a plain pointer to the service. It is declared after the service in the
// class, so it is destroyed first.
ShortcutController &AppContainer::shortcutController()
{
    if (!m_shortcutController)
        m_shortcutController = std::make_unique<ShortcutController>(&shortcutService());
    return *m_shortcutController;
}

// Shares the one OnboardingNotifier with other callers, so progress in the guide and the choice of
// screen rest on the same state.
AppRootState &AppContainer::appRootState()
{
    if (!m_appRootState)
        m_appRootState = std::make_unique<AppRootState>(onboardingNotifier());
    return *m_appRootState;
}

OnboardingNotifier &AppContainer::onboardingNotifier()
{
    if (!m_onboardingNotifier)
        m_onboardingNotifier = std::make_unique<OnboardingNotifier>(preferences());
    return *m_onboardingNotifier;
}

UpdateAvailableNotifier &AppContainer::updateAvailable()
{
    if (!m_updateAvailable)
        m_updateAvailable = std::make_unique<UpdateAvailableNotifier>();
    return *m_updateAvailable;
}

// The engine and the llama.cpp runner must both be given this one thread. A second LlamaThread
// would let a model load and a turn run at the same time.
const std::shared_ptr<LlamaThread> &AppContainer::llamaThread()
{
    if (!m_llamaThread)
        m_llamaThread = std::make_shared<LlamaThread>();
    return m_llamaThread;
}

// Gives a plain reference to the object the strategies share, so a load through this accessor and
// one through a strategy reach the same loader.
ModelLoader &AppContainer::modelLoader()
{
    return *sharedModelLoader();
}

InferenceRunner &AppContainer::inferenceRunner()
{
    return *sharedInferenceRunner();
}

const std::shared_ptr<Filesystem> &AppContainer::sharedFilesystem()
{
    if (!m_filesystem)
        m_filesystem = std::make_shared<DefaultFilesystem>();
    return m_filesystem;
}

const std::shared_ptr<ModelEngine> &AppContainer::sharedModelEngine()
{
    if (!m_modelEngine) {
        // Enhancements and titles keep their processed instruction, saved beside the database.
        InstructionPrefixOptions prefixes;
        prefixes.instructions = fixedModelInstructions();
        // With an empty data directory the option keeps its default. Appending to an empty string
        // would give "/instruction-prefixes", a folder at the root of the file system.
        if (!m_environment.dataDirectory.isEmpty())
            prefixes.directory = m_environment.dataDirectory + QStringLiteral("/instruction-prefixes");
        m_modelEngine = std::make_shared<LlamaCppModelEngine>(llamaThread(), 0, std::move(prefixes));
    }
    return m_modelEngine;
}

const std::shared_ptr<ModelLoader> &AppContainer::sharedModelLoader()
{
    if (!m_modelLoader) {
        // The pointer stays valid for the loader because m_installedModel is declared earlier in
        // the class, is never replaced once made, and is destroyed after m_modelLoader.
        InstalledModelState *installed = &installedModel();
        // Read at the moment of each load, so a model installed since start-up is the one loaded.
        auto readInstalled = [installed]() -> QCoro::Task<std::optional<InstalledModel>> {
            // Nothing is awaited here, and a QCoro task starts running as soon as it is called, so
            // the captured pointer is read before the call returns.
            std::optional<InstalledModel> current = installed->current();
            co_return current;
        };
        m_modelLoader
            = std::make_shared<DefaultModelLoader>(std::move(readInstalled), sharedFilesystem(), sharedModelEngine());
    }
    return m_modelLoader;
}

// A runner from the environment replaces only the turns. The loader still goes through the
// llama.cpp engine, so supplying a runner does not by itself avoid loading a model.
const std::shared_ptr<InferenceRunner> &AppContainer::sharedInferenceRunner()
{
    if (!m_inferenceRunner)
        m_inferenceRunner = m_environment.inferenceRunner ? m_environment.inferenceRunner
                                                          : std::make_shared<LlamaCppInferenceRunner>(llamaThread());
    return m_inferenceRunner;
}

// Takes the same loader and runner as titleStrategy(), so enhancements and titles work with one
// loaded model instead of two. Only the strategy class and the time limit differ.
EnhancementStrategy &AppContainer::enhancementStrategy()
{
    if (!m_enhancementStrategy)
        m_enhancementStrategy = std::make_unique<LocalEnhancementStrategy>(sharedModelLoader(), sharedInferenceRunner(),
                                                                           enhancementTimeout);
    return *m_enhancementStrategy;
}

TitleStrategy &AppContainer::titleStrategy()
{
    if (!m_titleStrategy)
        m_titleStrategy
            = std::make_unique<LocalTitleStrategy>(sharedModelLoader(), sharedInferenceRunner(), titleTimeout);
    return *m_titleStrategy;
}

// fromContainer() calls back into this container while m_enhancementModals is still empty. It must
// not ask for enhancementModals() itself, or the two would call each other without end.
const EnhancementModals &AppContainer::enhancementModals()
{
    if (!m_enhancementModals)
        m_enhancementModals = std::make_unique<EnhancementModals>(EnhancementModals::fromContainer(*this));
    return *m_enhancementModals;
}

// The result is kept whether it succeeded or failed, so a document that cannot be parsed gives the
// same error on every call and is not read again. Callers must check isSuccess() before taking the
// value.
const Result<ModelCatalog> &AppContainer::modelCatalog()
{
    if (!m_modelCatalog) {
        m_modelCatalog = std::make_unique<Result<ModelCatalog>>(
            m_environment.modelCatalogDocument.isEmpty() ? ModelCatalog::loadBundled()
                                                         : ModelCatalog::parse(m_environment.modelCatalogDocument));
    }
    return *m_modelCatalog;
}

SystemInfo &AppContainer::systemInfo()
{
    if (!m_environment.systemInfo)
        m_environment.systemInfo = std::make_shared<LinuxSystemInfo>();
    return *m_environment.systemInfo;
}

HardwareChecker &AppContainer::hardwareChecker()
{
    // The memory is read before the checker is made. If that throws, the member stays empty and
    // the next call tries again; after a success the figure is fixed for the life of the
    // container.
    if (!m_hardwareChecker)
        m_hardwareChecker = std::make_unique<DefaultHardwareChecker>(systemInfo().totalRamGb());
    return *m_hardwareChecker;
}

DiskInfo &AppContainer::diskInfo()
{
    if (!m_environment.diskInfo)
        m_environment.diskInfo = std::make_shared<DefaultDiskInfo>();
    return *m_environment.diskInfo;
}

// Only joins the path: a data directory of "/home/u/data" gives "/home/u/data/models". The folder
// itself is created by the install controller's directory callback.
QString AppContainer::modelsDirectory() const
{
    return m_environment.dataDirectory + QStringLiteral("/models");
}

ModelDownloadService &AppContainer::modelDownloadService()
{
    if (!m_modelDownloadService) {
        // The service below takes the shared pointer straight from the environment, and that
        // pointer would still be null if diskInfo() had not filled it first.
        static_cast<void>(diskInfo()); // made on first use, and shared with the service
        DownloadSettings settings;
        settings.trustedCertificatesFile = m_environment.trustedCertificatesFile;
        // The callback holds its own copy of the path, so it does not reach back into the
        // container when the service asks for the folder.
        m_modelDownloadService = std::make_unique<DefaultModelDownloadService>(
            m_environment.diskInfo, [directory = modelsDirectory()] { return std::optional<QString>(directory); },
            m_environment.clock, std::move(settings));
    }
    return *m_modelDownloadService;
}

} // namespace quillon
