/*
 * Presents leading rows and ranked prompts as one flat list, with the leading rows first.
 * setRows() compares the incoming set with the stored one through sameRow(), moves the new data
 * in, and tells the views about at most one change in length at the end and one changed span.
 * Views then come back through data(), which picks the list by row number and derives the texts on
 * demand. The two lists and the folder names form one state and are replaced together, because a
 * prompt's row also shows its folder's name.
 */
#include "presentation/palette/paletterowmodel.h"

#include <QMetaEnum>

namespace quillon {

namespace {

// The prompt rows show one line of content; the rest of a long prompt is never drawn.
constexpr qsizetype subtitleLength = 200;

// The cut comes before the cleaning, so a very long prompt costs no more than a short one.
// Whitespace counts towards the limit, so the result can be shorter than it. "Fix\n\n  this"
// becomes "Fix this".
QString firstLine(const QString &content)
{
    QString line = content.left(subtitleLength);
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line.simplified();
}

// Maps by name, so the two enums need not keep the same values. With no default label, a compiler
// can warn here when a kind is added to the leading rows.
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

// The enumerator's identifier itself is the text QML receives: Kind::manualEnhance gives
// "manualEnhance". Renaming an enumerator therefore changes the model's data.
QString kindName(PaletteRowModel::Kind kind)
{
    return QString::fromLatin1(QMetaEnum::fromType<PaletteRowModel::Kind>().valueToKey(int(kind)));
}

// True when both hold the same text; the strings of one library are shared, and those are not
// compared character by character.
bool sameText(const QString &a, const QString &b) noexcept
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

} // namespace

bool PaletteRowModel::sameRow(qsizetype row, const QList<PaletteLeadingRow> &leadingA, const RankedPrompts &promptsA,
                              const QHash<qint64, QString> &namesA, const QList<PaletteLeadingRow> &leadingB,
                              const RankedPrompts &promptsB, const QHash<qint64, QString> &namesB)
{
    // A row number can fall on a leading row in one set and on a prompt in the other; that counts
    // as changed.
    const bool leadingInA = row < leadingA.size();
    if (leadingInA != (row < leadingB.size()))
        return false;
    if (leadingInA)
        return leadingA.at(row) == leadingB.at(row);
    // Each set subtracts its own number of leading rows. With 1 and 2 of them, row 3 compares
    // prompt 2 of the first set with prompt 1 of the second.
    const Prompt &a = promptsA.at(row - leadingA.size());
    const Prompt &b = promptsB.at(row - leadingB.size());
    if (a.id != b.id || a.folderId != b.folderId || !sameText(a.title, b.title) || !sameText(a.content, b.content))
        return false;
    // The folder ids are equal by now, so b has one whenever a does. A renamed folder changes the
    // row even though the prompt stayed the same.
    return !a.folderId || namesA.value(*a.folderId) == namesB.value(*b.folderId);
}

void PaletteRowModel::setRows(QList<PaletteLeadingRow> leading, RankedPrompts prompts,
                              QHash<qint64, QString> folderNames)
{
    if (leading == m_leading && prompts == m_prompts && folderNames == m_folderNames)
        return;
    const qsizetype oldCount = rowCount();
    const qsizetype newCount = leading.size() + prompts.size();
    const qsizetype common = std::min(oldCount, newCount);

    // The span of rows both sets have that shows something else now.
    qsizetype firstChanged = 0;
    // Both scans must run before the moves below, while the members still hold the old rows. Going
    // from 1 leading row and 3 prompts to 2 and the same 3, common is 4, row 0 matches, row 1
    // turns from prompt to leading row, and the span becomes 1 to 3, with row 4 inserted.
    while (firstChanged < common
           && sameRow(firstChanged, m_leading, m_prompts, m_folderNames, leading, prompts, folderNames))
        ++firstChanged;
    // If no common row differs, firstChanged equals common and lastChanged stays one below it, so
    // no dataChanged goes out. The same holds when common is 0.
    qsizetype lastChanged = common - 1;
    while (lastChanged >= firstChanged
           && sameRow(lastChanged, m_leading, m_prompts, m_folderNames, leading, prompts, folderNames))
        --lastChanged;

    // Rows leave or arrive at the end; a delegate only sees a row it shows change.
    if (newCount < oldCount) {
        // The range is inclusive and counted in the old rows: going from 7 rows to 4 removes 4 to
        // 6. The data may change only between the begin and end calls.
        beginRemoveRows({}, int(newCount), int(oldCount - 1));
        m_leading = std::move(leading);
        m_prompts = std::move(prompts);
        m_folderNames = std::move(folderNames);
        endRemoveRows();
    } else if (newCount > oldCount) {
        beginInsertRows({}, int(oldCount), int(newCount - 1));
        m_leading = std::move(leading);
        m_prompts = std::move(prompts);
        m_folderNames = std::move(folderNames);
        endInsertRows();
    } else {
        m_leading = std::move(leading);
        m_prompts = std::move(prompts);
        m_folderNames = std::move(folderNames);
    }
    // Sent once the new rows are in place, since views answer by calling data(). The span lies
    // below common, so its indexes are valid after a removal too.
    if (firstChanged <= lastChanged)
        Q_EMIT dataChanged(index(int(firstChanged)), index(int(lastChanged)));
}

int PaletteRowModel::rowCount(const QModelIndex &parent) const
{
    // A list has no children, so a valid parent has no rows.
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
        case FolderNameRole:
            // Every role a delegate reads gets a value of its type: a reused delegate keeps what
            // it showed before where a role gives nothing.
            return QString();
        default:
            return {};
        }
    }
    // The bounds check above keeps this offset inside the prompts: with 3 leading rows, row 5 is
    // prompt 2.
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
