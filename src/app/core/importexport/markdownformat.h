#pragma once

#include "core/importexport/importformat.h"
#include "core/library/folder.h"
#include "core/library/prompt.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillon {

/// The library as one Markdown file: per prompt a "# " title line, an optional "Folder: " line,
/// an empty line and the content, blocks parted by a line "---" between empty lines. Readers
/// also accept the older "Tags: a, b" line in place of the folder line (its first name counts).
///
/// That plain form cannot carry every prompt: a content line "---" splits the prompt in two,
/// and the reader trims white space around titles and at the end of contents. A library holding
/// such a prompt is written in the exact form instead: the plain form behind a first line
/// exactFormMarker, where a content line of only backslashes and "---" gains one backslash, and
/// titles and contents read back exactly as written. Files without the marker read as they
/// always did, so files written before keep their meaning.
namespace markdown {

inline const QString exactFormMarker = QStringLiteral("<!-- Quillon export: exact form -->");

/// Every prompt of the file, in file order, and why each block with text but without a title
/// or content was left out. Lines may end in LF, CRLF or CR.
[[nodiscard]] ParsedFile readMarkdown(const QString &text);
/// The prompts of readMarkdown.
[[nodiscard]] QList<ParsedPrompt> parseMarkdown(const QString &text);
/// One block of the plain form (the text between two separators), if it holds a prompt.
[[nodiscard]] std::optional<ParsedPrompt> parsePromptSection(const QString &section);

/// The prompts as they are to be written: folder names looked up by id.
[[nodiscard]] QList<ParsedPrompt> exportedPrompts(const QList<Prompt> &prompts, const QList<Folder> &folders);
/// The file for these prompts, in the plain form when it carries them all, else the exact form.
/// No prompt gives an empty text.
[[nodiscard]] QString buildMarkdownExport(const QList<ParsedPrompt> &prompts);

} // namespace markdown

} // namespace quillon
