#include "presentation/providers/promptlibrarystate.h"

#include "core/errors/appexception.h"
#include "core/errors/detachedtask.h"
#include "core/search/folderranking.h"
#include "core/telemetry/telemetrysink.h"
#include "data/database/appdatabase.h"

#include <QElapsedTimer>
#include <QPointer>

namespace quillon {

PromptLibraryState::PromptLibraryState(AppDatabase &database, TelemetrySink &telemetry,
                                       std::shared_ptr<const Clock> clock, QObject *parent)
    : QObject(parent)
    , m_database(database)
    , m_telemetry(telemetry)
    , m_ranker(std::move(clock))
{
    startWatches();
}

PromptLibraryState::~PromptLibraryState() = default;

void PromptLibraryState::startWatches()
{
    m_promptsWatch = m_database.watchAllPrompts(
        this,
        [this](const QList<Prompt> &prompts) {
            setPrompts(AsyncValue<QList<Prompt>>::data(prompts));
            startDetached(refreshFolderCounts());
        },
        [this](std::exception_ptr error) { setPrompts(AsyncValue<QList<Prompt>>::error(describeError(error))); });
    m_foldersWatch = m_database.watchAllFolders(
        this, [this](const QList<Folder> &folders) { setFolders(AsyncValue<QList<Folder>>::data(folders)); },
        [this](std::exception_ptr error) { setFolders(AsyncValue<QList<Folder>>::error(describeError(error))); });
}

void PromptLibraryState::reload()
{
    m_promptsWatch.reset();
    m_foldersWatch.reset();
    setPrompts(AsyncValue<QList<Prompt>>::loading());
    setFolders(AsyncValue<QList<Folder>>::loading());
    startWatches();
}

void PromptLibraryState::setSearchQuery(const QString &query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    Q_EMIT searchQueryChanged();
    recomputeFilteredPrompts();
    recomputeFolderSearchResults();
}

void PromptLibraryState::setActiveFolder(std::optional<qint64> folderId)
{
    if (folderId == m_activeFolder)
        return;
    m_activeFolder = folderId;
    Q_EMIT activeFolderChanged();
    recomputeFilteredPrompts();
}

std::unique_ptr<PromptFolderCell> PromptLibraryState::promptFolder(qint64 promptId)
{
    return std::make_unique<PromptFolderCell>(promptId, m_database, *this);
}

void PromptLibraryState::setPrompts(AsyncValue<QList<Prompt>> prompts)
{
    if (prompts.hasValue())
        m_ranker.setPrompts(prompts.value());
    m_prompts = std::move(prompts);
    Q_EMIT promptsChanged();
    recomputeFilteredPrompts();
}

void PromptLibraryState::setFolders(AsyncValue<QList<Folder>> folders)
{
    if (folders == m_folders)
        return;
    m_folders = std::move(folders);
    Q_EMIT foldersChanged();
    recomputeFolderSearchResults();
}

void PromptLibraryState::recomputeFilteredPrompts()
{
    AsyncValue<QList<Prompt>> filtered = m_prompts.map<QList<Prompt>>([](const QList<Prompt> &) { return QList<Prompt>(); });
    if (m_prompts.hasValue()) {
        const bool searching = !m_searchQuery.trimmed().isEmpty();
        QElapsedTimer stopwatch;
        stopwatch.start();
        filtered = AsyncValue<QList<Prompt>>::data(m_ranker.rank(m_searchQuery, m_activeFolder));
        // Every ranking of a real query is reported, also when the library changed under it.
        if (searching) {
            m_telemetry.track(SearchTimingRecorded(stopwatch.elapsed()));
            m_telemetry.track(PromptSearched());
        }
    }
    if (filtered == m_filteredPrompts)
        return;
    m_filteredPrompts = std::move(filtered);
    Q_EMIT filteredPromptsChanged();
}

void PromptLibraryState::recomputeFolderSearchResults()
{
    QList<Folder> results = rankFolders(m_searchQuery, m_folders.valueOr({}));
    if (results == m_folderSearchResults)
        return;
    m_folderSearchResults = std::move(results);
    Q_EMIT folderSearchResultsChanged();
}

QCoro::Task<> PromptLibraryState::refreshFolderCounts()
{
    QPointer<PromptLibraryState> self(this);
    const quint64 request = ++m_folderCountsRequest;
    AsyncValue<QHash<qint64, int>> counts = AsyncValue<QHash<qint64, int>>::loading();
    try {
        counts = AsyncValue<QHash<qint64, int>>::data(co_await m_database.getPromptCountsByFolder());
    } catch (...) {
        counts = AsyncValue<QHash<qint64, int>>::error(describeError(std::current_exception()));
    }
    // A newer request (a later change of the prompts) owns the value now.
    if (!self || request != m_folderCountsRequest || counts == m_folderCounts)
        co_return;
    m_folderCounts = std::move(counts);
    Q_EMIT folderCountsChanged();
}

PromptFolderCell::PromptFolderCell(qint64 promptId, AppDatabase &database, PromptLibraryState &library)
    : m_promptId(promptId)
    , m_database(database)
{
    // The store's unfiled-prompts query is a change signal for the prompts table.
    m_promptsWatch = m_database.watchPromptsInFolder(this, [this](const QList<Prompt> &) { startDetached(reevaluate()); });
    connect(&library, &PromptLibraryState::foldersChanged, this, [this] { startDetached(reevaluate()); });
}

QCoro::Task<> PromptFolderCell::reevaluate()
{
    QPointer<PromptFolderCell> self(this);
    const quint64 request = ++m_request;
    AsyncValue<std::optional<Folder>> folder = AsyncValue<std::optional<Folder>>::loading();
    try {
        std::optional<Folder> found;
        if (const auto prompt = co_await m_database.getPrompt(m_promptId); prompt && prompt->folderId)
            found = co_await m_database.getFolder(*prompt->folderId);
        folder = AsyncValue<std::optional<Folder>>::data(found);
    } catch (...) {
        folder = AsyncValue<std::optional<Folder>>::error(describeError(std::current_exception()));
    }
    if (!self || request != m_request || folder == m_folder)
        co_return;
    m_folder = std::move(folder);
    Q_EMIT folderChanged();
}

} // namespace quillon
