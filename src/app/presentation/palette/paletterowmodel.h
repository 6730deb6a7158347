#pragma once

#include "data/database/folder.h"
#include "data/database/prompt.h"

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
/// Prompt rows are read from the ranked list on demand, so a new ranking of a large library
/// costs one reset and no per-row copies.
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
    void setRows(QList<PaletteLeadingRow> leading, QList<Prompt> prompts, QHash<qint64, QString> folderNames);

    [[nodiscard]] const QList<PaletteLeadingRow> &leadingRows() const { return m_leading; }
    [[nodiscard]] const QList<Prompt> &prompts() const { return m_prompts; }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    QList<PaletteLeadingRow> m_leading;
    QList<Prompt> m_prompts;
    QHash<qint64, QString> m_folderNames;
};

} // namespace quillon
