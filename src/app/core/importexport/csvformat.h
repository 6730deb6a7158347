#pragma once

#include "core/importexport/importformat.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quillon::csv {

/// The records of RFC 4180 text: fields parted by commas, records by CRLF or LF; a quoted field
/// may hold commas, line breaks and doubled quotes. A stray quote inside an unquoted field is
/// kept as it is, and an unterminated quoted field runs to the end of the text.
[[nodiscard]] QList<QStringList> parseRecords(const QString &text);

/// Prompts from a table whose header row names a title column ("title", "act", "name"), a
/// content column ("prompt", "content", "text", "body") and optionally a folder column
/// ("folder", "category", "group", "tags"; a list of tags gives its first), in any letter case.
/// Line breaks in a title or folder become spaces. Rows with too few fields, without a title or
/// without content are left out with their reason, as is a row whose quote is never closed (it
/// holds the rest of the text); no such columns, no prompts.
[[nodiscard]] ParsedFile readCsv(const QString &text);
/// The prompts of readCsv.
[[nodiscard]] QList<ParsedPrompt> parseCsv(const QString &text);

} // namespace quillon::csv
