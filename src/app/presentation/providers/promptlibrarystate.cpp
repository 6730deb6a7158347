#include "presentation/providers/promptlibrarystate.h"

#include "core/errors/appexception.h"
#include "core/errors/detachedtask.h"
#include "core/search/folderranking.h"
#include "core/telemetry/telemetrysink.h"
#include "core/utils/offthread.h"
#include "data/database/appdatabase.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QThreadPool>

namespace quillon {

PromptLibraryState::PromptLibraryState(AppDatabase &database, TelemetrySink &telemetry,
                                       std::shared_ptr<const Clock> clock, QObject *parent)
    : QObject(parent)
    , m_database(database)
    , m_telemetry(telemetry)
    , m_ranker(std::move(clock))
{
    connect(&m_preparation, &QFutureWatcherBase::finished, this, &PromptLibraryState::onPrepared);
    startWatches();
}

PromptLibraryState::~PromptLibraryState() = default;

void PromptLibraryState::startWatches()
{
    m_promptsWatch = m_database.watchAllPrompts(
        this,
        [this](const QList<Prompt> &prompts) {
            onPromptsDelivered(prompts);
            startDetached(refreshFolderCounts());
        },
        [this](std::exception_ptr error) { setPromptsFailed(describeError(error)); });
    m_foldersWatch = m_database.watchAllFolders(
        this, [this](const QList<Folder> &folders) { setFolders(AsyncValue<QList<Folder>>::data(folders)); },
        [this](std::exception_ptr error) { setFolders(AsyncValue<QList<Folder>>::error(describeError(error))); });
}

void PromptLibraryState::reload()
{
    m_promptsWatch.reset();
    m_foldersWatch.reset();
    m_nextDelivery.reset();
    // A preparation under way belongs to the old watch; watching an empty future drops it.
    m_preparation.setFuture(QFuture<std::shared_ptr<const PreparedLibrary>>());
    m_prompts = AsyncValue<QList<Prompt>>::loading();
    Q_EMIT promptsChanged();
    if (recomputeFilteredPrompts())
        Q_EMIT filteredPromptsChanged();
    setFolders(AsyncValue<QList<Folder>>::loading());
    startWatches();
}

void PromptLibraryState::setSearchQuery(const QString &query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    // Everything the query decides is current before anyone hears of it, so whoever rebuilds on
    // these signals does so once, on the final state.
    const bool filteredChanged = recomputeFilteredPrompts();
    const bool foldersChanged = recomputeFolderSearchResults();
    Q_EMIT searchQueryChanged();
    if (filteredChanged)
        Q_EMIT filteredPromptsChanged();
    if (foldersChanged)
        Q_EMIT folderSearchResultsChanged();
}

void PromptLibraryState::setActiveFolder(std::optional<qint64> folderId)
{
    if (folderId == m_activeFolder)
        return;
    m_activeFolder = folderId;
    const bool filteredChanged = recomputeFilteredPrompts();
    Q_EMIT activeFolderChanged();
    if (filteredChanged)
        Q_EMIT filteredPromptsChanged();
}

std::unique_ptr<PromptFolderCell> PromptLibraryState::promptFolder(qint64 promptId)
{
    return std::make_unique<PromptFolderCell>(promptId, m_database, *this);
}

void PromptLibraryState::onPromptsDelivered(QList<Prompt> prompts)
{
    m_nextDelivery = std::move(prompts);
    if (!m_preparation.isRunning())
        prepareNextDelivery();
}

void PromptLibraryState::prepareNextDelivery()
{
    QList<Prompt> prompts = std::move(*m_nextDelivery);
    m_nextDelivery.reset();
    // Prepared against what the ranker holds, so its kept keystrokes carry over.
    m_preparation.setFuture(offThread([prompts = std::move(prompts), basis = m_ranker.library()]() mutable {
        return PreparedLibrary::prepare(std::move(prompts), basis);
    }));
}

void PromptLibraryState::onPrepared()
{
    const QFuture<std::shared_ptr<const PreparedLibrary>> future = m_preparation.future();
    if (future.resultCount() == 0)
        return;
    if (m_nextDelivery) {
        // Already out of date: the newer list is prepared instead, against the same basis.
        prepareNextDelivery();
        return;
    }
    std::shared_ptr<const PreparedLibrary> previous = m_ranker.library();
    m_ranker.setLibrary(future.result());
    m_prompts = AsyncValue<QList<Prompt>>::data(m_ranker.prompts());
    Q_EMIT promptsChanged();
    if (recomputeFilteredPrompts())
        Q_EMIT filteredPromptsChanged();
    // Everything here has moved on to the new library. Letting go of the old one touches each of
    // its strings, most of them shared with the new one: a worker does that, not the frame.
    QThreadPool::globalInstance()->start([previous = std::move(previous)]() mutable { previous.reset(); });
}

void PromptLibraryState::setPromptsFailed(QString error)
{
    m_nextDelivery.reset();
    m_prompts = AsyncValue<QList<Prompt>>::error(std::move(error));
    Q_EMIT promptsChanged();
    if (recomputeFilteredPrompts())
        Q_EMIT filteredPromptsChanged();
}

void PromptLibraryState::setFolders(AsyncValue<QList<Folder>> folders)
{
    if (folders == m_folders)
        return;
    m_folders = std::move(folders);
    const bool resultsChanged = recomputeFolderSearchResults();
    Q_EMIT foldersChanged();
    if (resultsChanged)
        Q_EMIT folderSearchResultsChanged();
}

bool PromptLibraryState::recomputeFilteredPrompts()
{
    AsyncValue<RankedPrompts> filtered = m_prompts.map<RankedPrompts>([](const QList<Prompt> &) { return RankedPrompts(); });
    if (m_prompts.hasValue()) {
        const bool searching = !m_searchQuery.trimmed().isEmpty();
        QElapsedTimer stopwatch;
        stopwatch.start();
        // Positions, not copies: the palette reads only the rows it draws.
        filtered = AsyncValue<RankedPrompts>::data(
            RankedPrompts(m_ranker.library(), m_ranker.rankPositions(m_searchQuery, m_activeFolder)));
        // Every ranking of a real query is reported, also when the library changed under it.
        if (searching) {
            m_telemetry.track(SearchTimingRecorded(stopwatch.elapsed()));
            m_telemetry.track(PromptSearched());
        }
    }
    if (filtered == m_filteredPrompts)
        return false;
    m_filteredPrompts = std::move(filtered);
    return true;
}

bool PromptLibraryState::recomputeFolderSearchResults()
{
    QList<Folder> results = rankFolders(m_searchQuery, m_folders.valueOr({}));
    if (results == m_folderSearchResults)
        return false;
    m_folderSearchResults = std::move(results);
    return true;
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
