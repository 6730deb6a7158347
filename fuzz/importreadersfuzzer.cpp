// libFuzzer target for the import readers: arbitrary files must never crash the Markdown or CSV
// reader, what they read must follow the format's rules, and whatever the Markdown reader can
// read the writer must be able to write so that it reads back the same.

#include "core/importexport/csvformat.h"
#include "core/importexport/markdownformat.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace quillon;

namespace {

// libFuzzer treats an abort as a crash and saves the input, so a broken rule is caught like any
// other crash.
[[noreturn]] void violated(const char *what, const QString &input)
{
    std::fprintf(stderr, "import reader invariant violated: %s\ninput (UTF-8): %s\n", what, input.toUtf8().constData());
    std::abort();
}

void require(bool holds, const char *what, const QString &input)
{
    if (!holds)
        violated(what, input);
}

// Also refuses a lone carriage return, which the shared title check lets through.
bool isSingleLine(const QString &text)
{
    return !text.contains(u'\n') && !text.contains(u'\r');
}

// Rules common to both readers; the caller adds those of one format. A prompt may lack a folder,
// but a folder name that is present must be non-empty, trimmed and free of newlines.
void checkPrompts(const QList<ParsedPrompt> &prompts, const QString &input)
{
    for (const ParsedPrompt &prompt : prompts) {
        require(!prompt.content.isEmpty(), "a prompt without content", input);
        require(!prompt.title.contains(u'\n'), "a title across lines", input);
        if (prompt.folderName) {
            require(!prompt.folderName->isEmpty(), "an empty folder name", input);
            require(*prompt.folderName == prompt.folderName->trimmed(), "an untrimmed folder name", input);
            require(!prompt.folderName->contains(u'\n'), "a folder name across lines", input);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    const QList<ParsedPrompt> markdown = markdown::parseMarkdown(input);
    checkPrompts(markdown, input);
    // Whatever its line endings, a file that opens with the marker line is read in the exact form.
    const bool exactForm = input.startsWith(markdown::exactFormMarker + u'\n')
        || input.startsWith(markdown::exactFormMarker + u'\r');
    for (const ParsedPrompt &prompt : markdown) {
        if (!exactForm) {
            require(!prompt.title.isEmpty(), "an empty title in the plain form", input);
            require(!prompt.content.back().isSpace(), "trailing white space kept in the plain form", input);
        }
    }
    require(markdown::parseMarkdown(markdown::buildMarkdownExport(markdown)) == markdown,
            "what was read does not survive being written and read again", input);

    const QList<ParsedPrompt> csv = csv::parseCsv(input);
    checkPrompts(csv, input);
    for (const ParsedPrompt &prompt : csv) {
        require(!prompt.title.isEmpty() && isSingleLine(prompt.title), "a CSV title empty or across lines", input);
        require(!prompt.content.trimmed().isEmpty(), "a blank CSV content", input);
    }
    require(markdown::parseMarkdown(markdown::buildMarkdownExport(csv)) == csv,
            "a CSV import does not survive an export", input);
    return 0;
}
