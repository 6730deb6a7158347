/*
 * Reads and writes prompts as Markdown sections parted by "---" lines, in a plain form for people
 * and an exact form that begins with a marker. buildMarkdownExport writes the plain form, reads it
 * back, and falls back to the exact form when the prompts do not come back equal. Reading chooses
 * the form from the start of the text, splits it at the separators and gives each piece to
 * parseSection. buildText and parseSection must change together, since the blank lines, final line
 * feeds and backslashes one adds are what the other removes.
 */
#include "core/importexport/markdownformat.h"

#include <QHash>
#include <QStringList>

#include <variant>

namespace quillon::markdown {

namespace {

const QString kSeparator = QStringLiteral("\n---\n");
const QString kTitlePrefix = QStringLiteral("# ");
const QString kFolderPrefix = QStringLiteral("Folder: ");
const QString kTagsPrefix = QStringLiteral("Tags: ");

// plain trims titles and the ends of contents as it reads; exact keeps them and escapes content
// lines that would look like a separator.
enum class Form { plain, exact };

// Only the end is cut; leading white space may be indentation that belongs to the content.
[[nodiscard]] QString trimmedEnd(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

// A line of backslashes followed by "---": the exact form's stand-in for a content line "---".
[[nodiscard]] bool isEscapedRule(QStringView line, qsizetype minimumBackslashes)
{
    // Zero backslashes also pass when the minimum is 0. "----" does not match, because what
    // remains before its last three dashes is a dash, not a backslash.
    if (!line.endsWith(u"---"))
        return false;
    const QStringView backslashes = line.chopped(3);
    if (backslashes.size() < minimumBackslashes)
        return false;
    return std::all_of(backslashes.begin(), backslashes.end(), [](QChar c) { return c == u'\\'; });
}

// Lines that already have backslashes get one more, so that reading can always take one off: "---"
// is written as "\---", and "\---" as "\\---".
[[nodiscard]] QString escapeContentLine(const QString &line)
{
    return isEscapedRule(line, 0) ? QLatin1Char('\\') + line : line;
}

// The minimum of 1 leaves a bare "---" alone, as it has no backslash to remove.
[[nodiscard]] QString unescapeContentLine(const QString &line)
{
    return isEscapedRule(line, 1) ? line.mid(1) : line;
}

[[nodiscard]] std::optional<QString> firstTag(QStringView names)
{
    for (QStringView name : names.split(u',')) {
        name = name.trimmed();
        if (!name.isEmpty())
            return name.toString();
    }
    return std::nullopt;
}

// Files edited or copied on other systems end lines with CRLF or CR.
[[nodiscard]] QString withLineFeeds(QString text)
{
    // CRLF goes first; otherwise each one would turn into two line feeds.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}

// The section's prompt or, when it holds none, why (a notImportedBecause reason).
[[nodiscard]] std::variant<ParsedPrompt, QString> parseSection(const QString &section, Form form)
{
    const bool exact = form == Form::exact;
    bool titleFound = false;
    bool bodyStarted = false;
    ParsedPrompt prompt;
    QStringList body;
    for (const QString &line : section.split(QLatin1Char('\n'))) {
        // Lines ahead of the title are dropped, including the blank line the writer puts after a
        // separator.
        if (!titleFound) {
            if (line.startsWith(kTitlePrefix)) {
                const QString rest = line.mid(kTitlePrefix.size());
                prompt.title = exact ? rest : rest.trimmed();
                titleFound = true;
            }
            continue;
        }
        if (!bodyStarted) {
            // A Folder line replaces a name taken from an earlier Tags line; an empty one is
            // skipped and changes nothing.
            if (line.startsWith(kFolderPrefix)) {
                const QString name = line.mid(kFolderPrefix.size()).trimmed();
                if (!name.isEmpty())
                    prompt.folderName = name;
                continue;
            }
            if (!prompt.folderName && line.startsWith(kTagsPrefix)) {
                prompt.folderName = firstTag(QStringView(line).mid(kTagsPrefix.size()));
                continue;
            }
            // The first line that is not such a header starts the body for good, so a "Folder: "
            // line further down is content. If that first line is blank it is the writer's divider
            // and is dropped, but only that one: further blank lines belong to the content.
            bodyStarted = true;
            if (line.trimmed().isEmpty())
                continue;
        }
        body.append(exact ? unescapeContentLine(line) : line);
    }
    QString content = body.join(QLatin1Char('\n'));
    // Content "a\n" is written as "a\n\n"; taking off one line feed gives back "a\n".
    if (exact) {
        // The writer ends every content with one line feed of its own.
        if (content.endsWith(QLatin1Char('\n')))
            content.chop(1);
    } else {
        content = trimmedEnd(content);
    }
    // The exact form keeps an empty title: the store allows one and the writer wrote it.
    const bool hasTitle = exact ? titleFound : !prompt.title.isEmpty();
    if (!hasTitle)
        return notImportedBecause::noTitle;
    // In the exact form, content of spaces alone passes this test, since it was not trimmed.
    if (content.isEmpty())
        return notImportedBecause::noContent;
    prompt.content = std::move(content);
    return prompt;
}

[[nodiscard]] QString buildText(const QList<ParsedPrompt> &prompts, Form form)
{
    QString text;
    if (form == Form::exact)
        text += exactFormMarker + QLatin1Char('\n');
    for (qsizetype i = 0; i < prompts.size(); ++i) {
        const ParsedPrompt &prompt = prompts.at(i);
        // The previous prompt already ended in a line feed, so this leaves a blank line on both
        // sides of the rule. Splitting at kSeparator leaves that earlier line feed on the piece
        // before it, where parseSection expects it.
        if (i > 0)
            text += u"\n---\n\n";
        text += kTitlePrefix + prompt.title + QLatin1Char('\n');
        if (prompt.folderName && !prompt.folderName->isEmpty())
            text += kFolderPrefix + *prompt.folderName + QLatin1Char('\n');
        text += QLatin1Char('\n');
        if (form == Form::exact) {
            // Escaping works line by line, so no content line can be a bare "---" that the reader
            // would split at.
            QStringList lines = prompt.content.split(QLatin1Char('\n'));
            for (QString &line : lines)
                line = escapeContentLine(line);
            text += lines.join(QLatin1Char('\n'));
        } else {
            text += prompt.content;
        }
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace

ParsedFile readMarkdown(const QString &fileText)
{
    // An exact-form file that still has the writer's line feeds keeps every carriage return in
    // its contents; any other file is read with its line endings made line feeds.
    const bool exactAsWritten = fileText.startsWith(exactFormMarker + QLatin1Char('\n'));
    const QString text = exactAsWritten ? fileText : withLineFeeds(fileText);
    // The marker is tested again after conversion, so an exact file whose line ends became CRLF is
    // still read as exact.
    const Form form = text.startsWith(exactFormMarker + QLatin1Char('\n')) ? Form::exact : Form::plain;
    ParsedFile file;
    for (const QString &piece : text.split(kSeparator)) {
        // The exact form keeps the end of a piece: it is the end of the content.
        const QString section = form == Form::exact ? piece : piece.trimmed();
        // Blank pieces, such as the one after a trailing separator, are no entries and get no
        // reason.
        if (section.trimmed().isEmpty())
            continue;
        std::variant<ParsedPrompt, QString> parsed = parseSection(section, form);
        if (auto *prompt = std::get_if<ParsedPrompt>(&parsed))
            file.prompts.append(std::move(*prompt));
        else
            file.notImported.append(std::get<QString>(parsed));
    }
    return file;
}

QList<ParsedPrompt> parseMarkdown(const QString &text)
{
    return readMarkdown(text).prompts;
}

// Takes the section as one plain piece: separators inside it are not split, and its line endings
// are not converted.
std::optional<ParsedPrompt> parsePromptSection(const QString &section)
{
    std::variant<ParsedPrompt, QString> parsed = parseSection(section, Form::plain);
    if (auto *prompt = std::get_if<ParsedPrompt>(&parsed))
        return std::move(*prompt);
    return std::nullopt;
}

QList<ParsedPrompt> exportedPrompts(const QList<Prompt> &prompts, const QList<Folder> &folders)
{
    QHash<qint64, QString> folderNames;
    for (const Folder &folder : folders)
        folderNames.insert(folder.id, folder.name);
    QList<ParsedPrompt> exported;
    exported.reserve(prompts.size());
    for (const Prompt &prompt : prompts) {
        std::optional<QString> folderName;
        if (prompt.folderId) {
            // An id with no matching folder gives an empty name, and the prompt is then exported
            // without a folder.
            const QString name = folderNames.value(*prompt.folderId);
            if (!name.isEmpty())
                folderName = name;
        }
        exported.append(ParsedPrompt{prompt.title, prompt.content, folderName});
    }
    return exported;
}

QString buildMarkdownExport(const QList<ParsedPrompt> &prompts)
{
    QString plain = buildText(prompts, Form::plain);
    // The comparison covers title, content and folder. Content with a "---" line, trailing spaces
    // or a carriage return comes back different from the plain form and so leads to the exact one.
    if (parseMarkdown(plain) == prompts)
        return plain;
    return buildText(prompts, Form::exact);
}

} // namespace quillon::markdown
