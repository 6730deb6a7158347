#pragma once

#include "core/library/folder.h"
#include "core/library/prompt.h"
#include "core/search/rankedprompts.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include <optional>

namespace quillon {

/// One row of the palette list above the prompts: the enhancement lead row, "All Folders" or a folder.
struct PaletteLeadingRow
{
    enum class Kind { selection, manualEnhance, allFolders, folder };
    Kind kind = Kind::folder;
    /// The captured text for a selection row, the folder's name for a folder row.
    QString text;
    /// -1 for "Uncategorised".
    qint64 folderId = 0;
    /// Absent when the folder holds no prompts.
    std::optional<int> promptCount;

    friend bool operator==(const PaletteLeadingRow &, const PaletteLeadingRow &) = default;
};

/// The palette's rows as the list view reads them: leading rows, then the ranked prompts.
///
/// Prompt rows are read from the ranked list on demand. A new set of rows is announced as what
/// it changed: rows added or taken away at the end, and one span of rows whose content changed.
/// The list keeps its delegates, and only those on screen read their rows again; a reset would
/// rebuild every delegate on each keystroke.
class PaletteRowModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        TitleRole,
        SubtitleRole,
        PromptCountRole,
        FolderIdRole,
        FolderNameRole,
        PromptIdRole,
    };
    Q_ENUM(Role)

    /// What QML sees in the kind role.
    enum class Kind { selection, manualEnhance, allFolders, folder, prompt };
    Q_ENUM(Kind)

    using QAbstractListModel::QAbstractListModel;

    /// Replaces every row; emits nothing when nothing changed.
    void setRows(QList<PaletteLeadingRow> leading, RankedPrompts prompts, QHash<qint64, QString> folderNames);

    [[nodiscard]] const QList<PaletteLeadingRow> &leadingRows() const { return m_leading; }
    [[nodiscard]] const RankedPrompts &prompts() const { return m_prompts; }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    /// Whether row shows the same in both row sets.
    [[nodiscard]] static bool sameRow(qsizetype row, const QList<PaletteLeadingRow> &leadingA, const RankedPrompts &promptsA,
                                      const QHash<qint64, QString> &namesA, const QList<PaletteLeadingRow> &leadingB,
                                      const RankedPrompts &promptsB, const QHash<qint64, QString> &namesB);

    QList<PaletteLeadingRow> m_leading;
    RankedPrompts m_prompts;
    QHash<qint64, QString> m_folderNames;
};

} // namespace quillon
