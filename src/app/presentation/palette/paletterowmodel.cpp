#include "presentation/palette/paletterowmodel.h"

#include <QMetaEnum>

namespace quillon {

namespace {

// The prompt rows show one line of content; the rest of a long prompt is never drawn.
constexpr qsizetype subtitleLength = 200;

QString firstLine(const QString &content)
{
    QString line = content.left(subtitleLength);
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line.simplified();
}

PaletteRowModel::Kind kindOf(PaletteLeadingRow::Kind kind)
{
    switch (kind) {
    case PaletteLeadingRow::Kind::selection:
        return PaletteRowModel::Kind::selection;
    case PaletteLeadingRow::Kind::manualEnhance:
        return PaletteRowModel::Kind::manualEnhance;
    case PaletteLeadingRow::Kind::allFolders:
        return PaletteRowModel::Kind::allFolders;
    case PaletteLeadingRow::Kind::folder:
        break;
    }
    return PaletteRowModel::Kind::folder;
}

QString kindName(PaletteRowModel::Kind kind)
{
    return QString::fromLatin1(QMetaEnum::fromType<PaletteRowModel::Kind>().valueToKey(int(kind)));
}

} // namespace

void PaletteRowModel::setRows(QList<PaletteLeadingRow> leading, QList<Prompt> prompts,
                              QHash<qint64, QString> folderNames)
{
    if (leading == m_leading && prompts == m_prompts && folderNames == m_folderNames)
        return;
    beginResetModel();
    m_leading = std::move(leading);
    m_prompts = std::move(prompts);
    m_folderNames = std::move(folderNames);
    endResetModel();
}

int PaletteRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_leading.size() + m_prompts.size());
}

QVariant PaletteRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const qsizetype row = index.row();
    if (row < m_leading.size()) {
        const PaletteLeadingRow &leading = m_leading.at(row);
        switch (role) {
        case KindRole:
            return kindName(kindOf(leading.kind));
        case TitleRole:
            return leading.kind == PaletteLeadingRow::Kind::folder ? leading.text : QString();
        case SubtitleRole:
            return leading.kind == PaletteLeadingRow::Kind::selection ? firstLine(leading.text) : QString();
        case PromptCountRole:
            return leading.promptCount ? QVariant(*leading.promptCount) : QVariant();
        case FolderIdRole:
            return leading.folderId;
        default:
            return {};
        }
    }
    const Prompt &prompt = m_prompts.at(row - m_leading.size());
    switch (role) {
    case KindRole:
        return kindName(Kind::prompt);
    case TitleRole:
        return prompt.title;
    case SubtitleRole:
        return firstLine(prompt.content);
    case FolderIdRole:
        return prompt.folderId ? QVariant(*prompt.folderId) : QVariant();
    case FolderNameRole:
        return prompt.folderId ? m_folderNames.value(*prompt.folderId) : QString();
    case PromptIdRole:
        return prompt.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> PaletteRowModel::roleNames() const
{
    return {{KindRole, "kind"},           {TitleRole, "title"},           {SubtitleRole, "subtitle"},
            {PromptCountRole, "promptCount"}, {FolderIdRole, "folderId"}, {FolderNameRole, "folderName"},
            {PromptIdRole, "promptId"}};
}

} // namespace quillon
