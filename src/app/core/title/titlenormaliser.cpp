/*
 * Cleans a model's reply line by line until one line yields a title, then limits its length.
 * normaliseTitle() sends candidate lines through cleanLine() and passes the first non-empty result
 * to limitLength(). The order of steps in cleanLine() matters, since one removal can expose the
 * next pattern at the start or end of the line.
 */
#include "core/title/titlenormaliser.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

namespace quillon {

namespace {

// Unicode properties make \s match the same white space as QString::trimmed().
QRegularExpression pattern(const QString &source, QRegularExpression::PatternOptions extra = {})
{
    return QRegularExpression(source, QRegularExpression::UseUnicodePropertiesOption | extra);
}

// White space must follow the marker, so "3.5 Release Notes" keeps its number and "**Bold**" is
// not taken for a bullet.
const QRegularExpression &listMarker()
{
    static const QRegularExpression re = pattern(QStringLiteral(R"(^\s*(\d+[.)]|[-*•])\s+)"));
    return re;
}

// Asterisks go wherever they stand, but a single underscore stays, so a name like my_file keeps
// its spelling.
const QRegularExpression &emphasis()
{
    static const QRegularExpression re = pattern(QStringLiteral(R"(\*{1,3}|__)"));
    return re;
}

const QRegularExpression &titleLabel()
{
    static const QRegularExpression re =
        pattern(QStringLiteral(R"(^title\s*:\s*)"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &trailingSeparators()
{
    static const QRegularExpression re = pattern(QStringLiteral(R"([,;]+$)"));
    return re;
}

const QRegularExpression &leadIn()
{
    static const QRegularExpression re =
        pattern(QStringLiteral(R"(^(sure[,.!]?\s+)?(here|below|these|the following)\b)"));
    return re;
}

// Anchored at both ends, so only a bare label counts: "options" matches, "options for growth" does
// not. The pattern is lower case and relies on stripPreamble() lowering the text first.
const QRegularExpression &labelOnly()
{
    static const QRegularExpression re = pattern(
        QStringLiteral(R"(^(a |some |possible |suggested |recommended )?(title|titles|option|options|suggestion|suggestions)$)"));
    return re;
}

bool isOpeningQuote(QChar c)
{
    return c == u'"' || c == u'\'' || c == u'“' || c == u'‘';
}

bool isClosingQuote(QChar c)
{
    return c == u'"' || c == u'\'' || c == u'”' || c == u'’';
}

QString trimmedEnd(QString text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}

// For example, '1. **Title: "Fix Grammar"**' loses its number, then its asterisks, then "Title:"
// as a preamble, and last its quotes, leaving "Fix Grammar".
QString cleanLine(QString line)
{
    line.remove(listMarker());
    line.remove(emphasis());
    line = stripPreamble(line.trimmed());
    // Removing a preamble can expose another marker: "Here are titles: 1. Fix Grammar" has become
    // "1. Fix Grammar" by now.
    line.remove(listMarker());
    // Catches a label that stood behind a preamble, as in "Here is one: Title: Fix Grammar", since
    // stripPreamble() cuts at the first colon only.
    if (const auto label = titleLabel().match(line); label.hasMatch())
        line = line.mid(label.capturedLength()).trimmed();
    line = stripWrappingQuotes(line);
    line.remove(u'`');
    line = line.trimmed();
    line.remove(trailingSeparators());
    return trimmedEnd(line);
}

QString limitLength(const QString &title)
{
    // UTF-16 offset at which each character starts, so the cut is made between characters.
    QList<qsizetype> starts;
    // Stops after 51 starts, enough to know that the title is too long. The start at index 50 is
    // then the offset that leaves exactly 50 characters.
    for (qsizetype i = 0; i < title.size() && starts.size() <= maxNormalisedTitleLength; ++i) {
        starts.append(i);
        if (title.at(i).isHighSurrogate() && i + 1 < title.size() && title.at(i + 1).isLowSurrogate())
            ++i;
    }
    if (starts.size() <= maxNormalisedTitleLength)
        return title;

    qsizetype cut = maxNormalisedTitleLength;
    // Searches positions 49 down to 21 for a space. A last space at 45 keeps 45 characters; if the
    // last one is at 20, the cut stays at 50, even inside a word.
    for (qsizetype c = maxNormalisedTitleLength - 1; c > minWordCutPosition; --c) {
        if (title.at(starts.at(c)) == u' ') {
            cut = c;
            break;
        }
    }
    return trimmedEnd(title.left(starts.at(cut)));
}

} // namespace

QString normaliseTitle(const QString &reply)
{
    const QStringList lines = reply.split(u'\n');
    for (const QString &rawLine : lines) {
        const QString line = rawLine.trimmed();
        // Only the fence line itself is skipped, so text inside a code block can still become the
        // title.
        if (line.isEmpty() || line.startsWith(QStringLiteral("```")))
            continue;
        if (const QString title = cleanLine(line); !title.isEmpty())
            return limitLength(title);
    }
    return {};
}

QString stripWrappingQuotes(const QString &text)
{
    // The size check also keeps a lone quote from being read as both ends, which would make the
    // slice length negative.
    if (text.size() < 2 || !isOpeningQuote(text.front()) || !isClosingQuote(text.back()))
        return text;
    return text.sliced(1, text.size() - 2).trimmed();
}

QString stripPreamble(const QString &text)
{
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0)
        return text;
    const QString before = text.left(colon).toLower().trimmed();
    if (leadIn().match(before).hasMatch() || labelOnly().match(before).hasMatch())
        return text.mid(colon + 1).trimmed();
    return text;
}

} // namespace quillon
