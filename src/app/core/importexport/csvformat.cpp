/*
 * Turns CSV text into prompts in two passes: readRecords splits the text into rows of fields, one
 * character at a time, then readCsv finds its columns in the first row and makes each later row a
 * prompt or a reason for leaving it out. A quote still open at the end of the text is handed from
 * the first pass to the second as a line number, since its row otherwise looks like any other.
 * parseRecords and parseCsv run the same code but return just the rows or the prompts.
 */
#include "core/importexport/csvformat.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace quillon::csv {

namespace {

// The order of names counts before the order of columns: the header "Name,Title" searched for
// title, act, name gives 1, because "title" is tried against every column first.
[[nodiscard]] std::optional<qsizetype> findColumn(const QStringList &header, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        for (qsizetype i = 0; i < header.size(); ++i) {
            if (header.at(i).trimmed().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return i;
        }
    }
    return std::nullopt;
}

// Titles and folder names are one line; a quoted field may hold line breaks.
[[nodiscard]] QString oneLine(QString text)
{
    // CRLF is replaced first so that it becomes one space, not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
    return text.trimmed();
}

// Blank entries are passed over: " , work, home" gives "work", and a list of nothing but blanks
// gives none.
[[nodiscard]] std::optional<QString> firstName(const QString &names)
{
    for (const QString &name : names.split(QLatin1Char(','))) {
        if (!name.trimmed().isEmpty())
            return name.trimmed();
    }
    return std::nullopt;
}

struct Records
{
    QList<QStringList> rows;
    /// The line (from 1) where a quoted field opened that the text never closes; that field
    /// holds the rest of the text and ends the last row.
    std::optional<int> unterminatedQuoteLine;
};

[[nodiscard]] Records readRecords(const QString &text)
{
    QList<QStringList> records;
    int line = 1;
    int quoteLine = 0;
    QStringList record;
    QString field;
    bool atFieldStart = true;
    bool inQuotes = false;
    // A line that is empty holds no record; a line with a comma or quotes holds one.
    bool recordBegun = false;
    const auto endField = [&] {
        record.append(std::exchange(field, QString()));
        atFieldStart = true;
    };
    const auto endRecord = [&] {
        // An empty last field still counts once a comma or quote was seen: "a," gives "a" and "",
        // while an empty line adds nothing.
        if (recordBegun || !field.isEmpty())
            endField();
        if (!record.isEmpty())
            records.append(std::exchange(record, QStringList()));
        recordBegun = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool crBeforeLf = c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n';
        // CRLF counts once, at its line feed. Breaks inside quotes count too, so quoteLine is a
        // line of the text, not a row number.
        if (c == u'\n' || (c == u'\r' && !crBeforeLf))
            ++line;
        if (inQuotes) {
            if (c != u'"') {
                field += c;
            } else if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                // A doubled quote adds one quote, and the second is skipped so that it cannot
                // close the field.
                field += c;
                ++i;
            } else {
                inQuotes = false;
            }
        } else if (c == u'"' && atFieldStart) {
            inQuotes = true;
            quoteLine = line;
            // This stays false after the closing quote, so text that follows it joins the same
            // field: "a"b reads as ab.
            atFieldStart = false;
            recordBegun = true;
        } else if (c == u',') {
            endField();
            recordBegun = true;
        } else if (crBeforeLf) {
            // The line feed that follows ends the record.
        } else if (c == u'\n' || c == u'\r') {
            endRecord();
        } else {
            field += c;
            atFieldStart = false;
        }
    }
    // The last record may lack a line break; after a final one, this call adds nothing.
    endRecord();
    Records result{std::move(records), std::nullopt};
    if (inQuotes)
        result.unterminatedQuoteLine = quoteLine;
    return result;
}

} // namespace

QList<QStringList> parseRecords(const QString &text)
{
    return readRecords(text).rows;
}

QList<ParsedPrompt> parseCsv(const QString &text)
{
    return readCsv(text).prompts;
}

ParsedFile readCsv(const QString &text)
{
    QString body = text;
    // A byte order mark would stick to the first header name and keep it from matching.
    if (body.startsWith(QChar(0xFEFF)))
        body.remove(0, 1);
    Records read = readRecords(body);
    QList<QStringList> &records = read.rows;
    if (records.isEmpty())
        return {};
    const QStringList &header = records.first();
    const std::optional<qsizetype> titleColumn = findColumn(header, {"title", "act", "name"});
    const std::optional<qsizetype> contentColumn = findColumn(header, {"prompt", "content", "text", "body"});
    const std::optional<qsizetype> folderColumn = findColumn(header, {"folder", "category", "group", "tags"});
    if (!titleColumn || !contentColumn)
        return {};
    ParsedFile file;
    // A quote never closed swallowed the rest of the text into its row: that row is no prompt.
    if (read.unterminatedQuoteLine && records.size() > 1) {
        records.removeLast();
        file.notImported.append(notImportedBecause::unterminatedQuote(*read.unterminatedQuoteLine));
    }
    // The folder column is not counted: with title at 0, content at 1 and folder at 2, a row of
    // two fields still gives a prompt, without a folder.
    const qsizetype fieldsNeeded = std::max(*titleColumn, *contentColumn) + 1;
    for (qsizetype row = 1; row < records.size(); ++row) {
        const QStringList &record = records.at(row);
        // value() gives an empty string past the end of the row, so the fields can be read before
        // the length test.
        const QString title = oneLine(record.value(*titleColumn));
        const QString content = record.value(*contentColumn);
        if (record.size() < fieldsNeeded) {
            file.notImported.append(notImportedBecause::tooFewFields);
            continue;
        }
        if (title.isEmpty()) {
            file.notImported.append(notImportedBecause::noTitle);
            continue;
        }
        if (content.trimmed().isEmpty()) {
            file.notImported.append(notImportedBecause::noContent);
            continue;
        }
        std::optional<QString> folder;
        if (folderColumn)
            folder = firstName(oneLine(record.value(*folderColumn)));
        file.prompts.append(ParsedPrompt{title, content, folder});
    }
    return file;
}

} // namespace quillon::csv
