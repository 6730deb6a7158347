#pragma once

#include "core/library/folder.h"
#include "core/library/prompt.h"
#include "core/search/promptranker.h"
#include "core/search/rankedprompts.h"
#include "core/utils/asyncvalue.h"
#include "data/database/databasewatch.h"

#include <QCoroTask>
#include <QFutureWatcher>
#include <QHash>
#include <QObject>

#include <memory>
#include <optional>

namespace quillon {

class AppDatabase;
class TelemetrySink;
class PromptFolderCell;

/// The prompt library as the palette sees it: the search query and active folder it sets, the
/// prompts and folders streamed from the store, and what is derived from them (the ranked
/// prompt list, the matching folders, the prompt count of every folder). Derived values are
/// recomputed whenever one of their inputs changes, and signals fire only on real changes.
///
/// Every write to the store delivers the whole library again. Making it ready for ranking takes
/// far longer than a frame at ten thousand prompts, so that happens on a worker thread; the new
/// library and its ranking then take the place of the old ones together, in one step on the UI
/// thread. A delivery that arrives while one is prepared waits for it and only the newest is
/// shown.
class PromptLibraryState final : public QObject
{
    Q_OBJECT

public:
    /// The active-folder value that stands for the prompts without a folder.
    static constexpr qint64 unfiledFolder = -1;

    PromptLibraryState(AppDatabase &database, TelemetrySink &telemetry, std::shared_ptr<const Clock> clock,
                       QObject *parent = nullptr);
    ~PromptLibraryState() override;

    [[nodiscard]] const QString &searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);

    [[nodiscard]] std::optional<qint64> activeFolder() const { return m_activeFolder; }
    void setActiveFolder(std::optional<qint64> folderId);

    /// Every prompt, most recently used first.
    [[nodiscard]] const AsyncValue<QList<Prompt>> &prompts() const { return m_prompts; }
    /// The prompts of the active folder: by frecency without a query, else by match and frecency.
    [[nodiscard]] const AsyncValue<RankedPrompts> &filteredPrompts() const { return m_filteredPrompts; }
    /// Every folder, by name.
    [[nodiscard]] const AsyncValue<QList<Folder>> &folders() const { return m_folders; }
    /// The folders whose name matches the query, best first; empty without a query.
    [[nodiscard]] const QList<Folder> &folderSearchResults() const { return m_folderSearchResults; }
    /// Prompt count per folder id; folders without prompts are absent.
    [[nodiscard]] const AsyncValue<QHash<qint64, int>> &folderCounts() const { return m_folderCounts; }

    /// Reads the prompts and folders again from the start, as after a failure to read them.
    void reload();

    /// The folder of one prompt, kept current while the returned cell lives.
    [[nodiscard]] std::unique_ptr<PromptFolderCell> promptFolder(qint64 promptId);

Q_SIGNALS:
    void searchQueryChanged();
    void activeFolderChanged();
    void promptsChanged();
    void filteredPromptsChanged();
    void foldersChanged();
    void folderSearchResultsChanged();
    void folderCountsChanged();

private:
    void startWatches();
    void onPromptsDelivered(QList<Prompt> prompts);
    void prepareNextDelivery();
    void onPrepared();
    void setPromptsFailed(QString error);
    void setFolders(AsyncValue<QList<Folder>> folders);
    /// Each returns whether its value changed; the caller emits, once every value is current.
    [[nodiscard]] bool recomputeFilteredPrompts();
    [[nodiscard]] bool recomputeFolderSearchResults();
    QCoro::Task<> refreshFolderCounts();

    AppDatabase &m_database;
    TelemetrySink &m_telemetry;
    PromptRanker m_ranker;

    QString m_searchQuery;
    std::optional<qint64> m_activeFolder;
    AsyncValue<QList<Prompt>> m_prompts = AsyncValue<QList<Prompt>>::loading();
    AsyncValue<RankedPrompts> m_filteredPrompts = AsyncValue<RankedPrompts>::loading();
    AsyncValue<QList<Folder>> m_folders = AsyncValue<QList<Folder>>::loading();
    QList<Folder> m_folderSearchResults;
    AsyncValue<QHash<qint64, int>> m_folderCounts = AsyncValue<QHash<qint64, int>>::loading();
    quint64 m_folderCountsRequest = 0;

    /// The newest delivery not yet being prepared.
    std::optional<QList<Prompt>> m_nextDelivery;
    QFutureWatcher<std::shared_ptr<const PreparedLibrary>> m_preparation;

    DatabaseWatch m_promptsWatch;
    DatabaseWatch m_foldersWatch;
};

/// The folder a prompt is filed in (none when unfiled or gone), re-read whenever the prompts
/// table or the folder list changes.
class PromptFolderCell final : public QObject
{
    Q_OBJECT

public:
    PromptFolderCell(qint64 promptId, AppDatabase &database, PromptLibraryState &library);

    [[nodiscard]] const AsyncValue<std::optional<Folder>> &folder() const { return m_folder; }

Q_SIGNALS:
    void folderChanged();

private:
    QCoro::Task<> reevaluate();

    qint64 m_promptId;
    AppDatabase &m_database;
    AsyncValue<std::optional<Folder>> m_folder = AsyncValue<std::optional<Folder>>::loading();
    quint64 m_request = 0;
    DatabaseWatch m_promptsWatch;
};

} // namespace quillon
