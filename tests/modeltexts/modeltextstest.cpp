#include "core/enhancement/enhancementtexts.h"
#include "core/title/titlegeneration.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace quillon {
namespace {

QByteArray goldenBytes(const char *name)
{
    QFile file(QStringLiteral(QUILLON_GOLDEN_DIR "/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "cannot read golden file " << name;
    return file.readAll();
}

// Where two byte strings part, with a little of each around it, so a failure names the drift.
std::string firstDifference(const QByteArray &expected, const QByteArray &actual)
{
    const auto [e, a] = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    const qsizetype at = e - expected.begin();
    const auto around = [at](const QByteArray &bytes) {
        return bytes.mid(std::max<qsizetype>(0, at - 30), 60).toStdString();
    };
    return "first difference at byte " + std::to_string(at) + "\n  golden: \"" + around(expected) +
           "\"\n  code:   \"" + around(actual) + "\"";
}

// The model receives these texts as UTF-8, so that is what is compared, whole.
TEST(ModelTexts, MatchTheirGoldenFilesByteForByte)
{
    const struct
    {
        const char *goldenFile;
        QStringView text;
    } cases[] = {
        {"enhancement-instruction.txt", enhancementInstruction},
        {"enhancement-grammar.gbnf", enhancementGrammar},
        {"title-instruction.txt", titleInstruction},
        {"title-grammar.gbnf", titleGrammar},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.goldenFile);
        const QByteArray expected = goldenBytes(c.goldenFile);
        const QByteArray actual = c.text.toUtf8();
        EXPECT_FALSE(expected.isEmpty());
        EXPECT_TRUE(actual == expected) << firstDifference(expected, actual);
    }
}

} // namespace
} // namespace quillon
