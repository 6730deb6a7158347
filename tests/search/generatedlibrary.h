/*
 * Builds prompts from one seeded random engine that every draw advances, so the result depends on
 * the seed, the shape and the order of calls on the generator. The library method fills each
 * prompt in turn, taking title and content from the text method, and all dates count back from the
 * time passed in, never from the system clock. Adding, removing or reordering a draw, or editing
 * the word lists, changes the data a given seed yields. The standard leaves the distributions'
 * algorithms open, so another standard library may give other data for the same seed.
 */
#pragma once

// A reproducible prompt library of chosen size for the ranking test and benchmark: prose-like
// text with capitals, word separators of every kind, and some text whose lower case is longer
// ("İ") or made of surrogate pairs, so lower-casing and length rules are exercised.

#include "core/library/prompt.h"
#include "rowids.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <random>

namespace quillon::test {

// Lengths are in UTF-16 units, as QString counts them. Ranges include both ends, and no minimum
// may exceed its maximum.
struct LibraryShape
{
    int count = 2000;
    int titleMin = 20;
    int titleMax = 60;
    int contentMin = 100;
    int contentMax = 5000;
    // Drawn for each prompt separately, so 0.01 of 2000 means about 20 huge prompts, not exactly
    // 20.
    double hugeShare = 0.01; ///< share of prompts whose content is hugeLength long
    int hugeLength = 50'000;
};

class LibraryGenerator
{
public:
    explicit LibraryGenerator(unsigned seed) : m_random(seed) {}

    // Appends word and separator pairs until the length is reached, then cuts to exactly that
    // length; a length of 0 gives an empty string.
    QString text(int length)
    {
        static const QStringList words = {
            QStringLiteral("the"), QStringLiteral("prompt"), QStringLiteral("review"),
            QStringLiteral("summarise"), QStringLiteral("code"), QStringLiteral("python"),
            QStringLiteral("translate"), QStringLiteral("refactor"), QStringLiteral("email"),
            QStringLiteral("draft"), QStringLiteral("write"), QStringLiteral("a"),
            QStringLiteral("and"), QStringLiteral("of"), QStringLiteral("for"),
            QStringLiteral("with"), QStringLiteral("bullet"), QStringLiteral("points"),
            QStringLiteral("explain"), QStringLiteral("function"), QStringLiteral("meeting"),
            QStringLiteral("notes"), QStringLiteral("customer"), QStringLiteral("support"),
            QStringLiteral("reply"), QStringLiteral("tone"), QStringLiteral("friendly"),
            QStringLiteral("concise"), QStringLiteral("JSON"), QStringLiteral("SQL"),
            QStringLiteral("query"), QStringLiteral("test"), QStringLiteral("cases"),
            QStringLiteral("marketing"), QStringLiteral("copy"), QStringLiteral("blog"),
            QStringLiteral("outline"), QStringLiteral("step"), QStringLiteral("by"),
            QStringLiteral("user"), QStringLiteral("story"), QStringLiteral("bug"),
            QStringLiteral("report"), QStringLiteral("context"), QStringLiteral("zebra"),
            QStringLiteral("quartz"), QStringLiteral("jukebox"), QStringLiteral("Straße"),
            QStringLiteral("İstanbul"), QStringLiteral("naïve"), QStringLiteral("Ελληνικά"),
            QStringLiteral("ÆØÅ"), QStringLiteral("😀"), QStringLiteral("𐐀𐐁"),
        };
        // Repeats are weights: the space fills 5 of the 11 places, so it is drawn about 45% of the
        // time.
        static const QStringList separators = {
            QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "),
            QStringLiteral(" "), QStringLiteral("-"), QStringLiteral("_"), QStringLiteral(". "),
            QStringLiteral("/"), QStringLiteral(", "), QStringLiteral("\n"),
        };
        QString out;
        // The last pair can overshoot by at most 10 units: it starts at length - 1 or less and
        // adds up to 9 for a word and 2 for a separator. The 16 spare units therefore avoid a
        // reallocation.
        out.reserve(length + 16);
        bool sentenceStart = true;
        while (out.size() < length) {
            QString word = words[pick(words.size())];
            // Changes a single UTF-16 unit. For an emoji that is a high surrogate, which has no
            // upper case, so the pair stays intact.
            if (sentenceStart && !word.isEmpty())
                word[0] = word[0].toUpper();
            out += word;
            const QString &separator = separators[pick(separators.size())];
            out += separator;
            // Only the full stop starts a sentence; a word after a newline keeps its case.
            sentenceStart = separator == QStringLiteral(". ");
        }
        out.truncate(length);
        // A cut surrogate pair would be the only invalid text; keep the generator's output valid.
        if (!out.isEmpty() && out.back().isHighSurrogate())
            out.back() = u'x';
        return out;
    }

    QList<Prompt> library(const LibraryShape &shape, const QDateTime &now)
    {
        QList<Prompt> prompts;
        prompts.reserve(shape.count);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (int i = 0; i < shape.count; ++i) {
            Prompt prompt;
            prompt.id = i + 1;
            prompt.title = text(between(shape.titleMin, shape.titleMax));
            prompt.content = unit(m_random) < shape.hugeShare
                ? text(shape.hugeLength)
                : text(between(shape.contentMin, shape.contentMax));
            // At most 90 days, 7,776,000 seconds, which fits the int range of the draw.
            const qint64 ageSeconds = between(0, 90 * 24 * 3600);
            // Created up to an hour before the last use: an age of 100 and a further draw of 50
            // give now - 150 here and now - 100 for lastUsedAt. Creation thus never falls after
            // use, nor use after now.
            prompt.createdAt = now.addSecs(-ageSeconds - between(0, 3600));
            prompt.updatedAt = prompt.createdAt;
            prompt.lastUsedAt = now.addSecs(-ageSeconds);
            // Many prompts are never or rarely used, as in a real library.
            prompt.usageCount = unit(m_random) < 0.4 ? 0 : between(1, 40);
            // Nine equally likely values: 0 leaves the prompt without a folder, 1 to 8 name one.
            const int folder = between(0, 8);
            if (folder > 0)
                prompt.folderId = folder;
            prompts.append(std::move(prompt));
        }
        return prompts;
    }

    // Both ends are included, and low must not exceed high. The distribution is made anew for each
    // call, so the engine holds all the state.
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

private:
    // Needs a list of at least one entry, since a size of 0 would ask for the range 0 to -1.
    qsizetype pick(qsizetype size) { return between(0, static_cast<int>(size) - 1); }

    std::mt19937 m_random;
};

} // namespace quillon::test
