/*
 * Checks that a saved instruction prefix is read back only with the key and the bytes it was saved
 * with. One test saves a sample and loads it again; the other saves it, alters the file's bytes or
 * the key, and expects load to return nothing. Each test works in its own temporary folder, so no
 * saved file carries over.
 */
#include "core/inference/instructionprefixstore.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace quillon {
namespace {

const InstructionPrefixKey key{QByteArray(56, '\x11'), "ggml 0.0.1 abc\nAVX2 = 1\nthreads 2", "You improve prompts.",
                               "Prompt to improve:\n"};

SavedInstructionPrefix samplePrefix()
{
    SavedInstructionPrefix prefix;
    prefix.tokens = {151644, 8948, 198, -1, 0, 42};
    // The cast keeps the low byte, so i = 7 gives 259 and is stored as 3. As 37 is odd, all 256
    // byte values occur before the pattern repeats.
    for (int i = 0; i < 5000; ++i)
        prefix.state.push_back(static_cast<uint8_t>(i * 37));
    return prefix;
}

TEST(InstructionPrefixStore, ReadsBackWhatItSavedForTheSameKey)
{
    QTemporaryDir dir;
    // The folder does not exist yet: the first save makes it.
    const InstructionPrefixStore store(dir.filePath(QStringLiteral("prefixes")));
    EXPECT_FALSE(store.load(key));
    ASSERT_TRUE(store.save(key, samplePrefix()));

    const std::optional<SavedInstructionPrefix> loaded = store.load(key);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->tokens, samplePrefix().tokens);
    EXPECT_EQ(loaded->state, samplePrefix().state);
}

struct Spoiled
{
    const char *name;
    // Gets copies of the file's bytes and of the key, and changes either in place; the shared key
    // stays as it was.
    std::function<void(QByteArray &file, InstructionPrefixKey &readWith)> spoil;
};

void PrintTo(const Spoiled &c, std::ostream *os)
{
    *os << c.name;
}

class InstructionPrefixStoreSpoiledTest : public ::testing::TestWithParam<Spoiled>
{
};

// A state restored into llama.cpp must be byte for byte the one it wrote for this model and
// build: anything else is read as no saved prefix.
TEST_P(InstructionPrefixStoreSpoiledTest, ReadsAsNone)
{
    QTemporaryDir dir;
    const InstructionPrefixStore store(dir.path());
    ASSERT_TRUE(store.save(key, samplePrefix()));
    QFile file(store.filePath(key));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray content = file.readAll();
    file.close();

    InstructionPrefixKey readWith = key;
    GetParam().spoil(content, readWith);
    // The bytes go to the path of the key they will be read with. With a changed key, the old path
    // could let the test pass merely because load found no file.
    QFile spoiled(store.filePath(readWith));
    ASSERT_TRUE(spoiled.open(QIODevice::WriteOnly | QIODevice::Truncate));
    spoiled.write(content);
    spoiled.close();

    EXPECT_FALSE(store.load(readWith));
}

// Changes a single bit and keeps the size, so a check of the length alone would not notice. The
// position must lie inside the content.
void flip(QByteArray &content, qsizetype at)
{
    content[at] = static_cast<char>(content[at] ^ 0x01);
}

// The first seven cases damage the bytes and keep the key. The last four keep the bytes and change
// one key field each, which covers all four fields.
INSTANTIATE_TEST_SUITE_P(
    Files, InstructionPrefixStoreSpoiledTest,
    ::testing::Values(
        Spoiled{"Empty", [](QByteArray &c, InstructionPrefixKey &) { c.clear(); }},
        Spoiled{"LastByteCut", [](QByteArray &c, InstructionPrefixKey &) { c.chop(1); }},
        Spoiled{"CutInTheState", [](QByteArray &c, InstructionPrefixKey &) { c.truncate(c.size() / 2); }},
        Spoiled{"FlippedMagic", [](QByteArray &c, InstructionPrefixKey &) { flip(c, 0); }},
        Spoiled{"FlippedToken", [](QByteArray &c, InstructionPrefixKey &) { flip(c, 8 + 32 + 4 + 5); }},
        Spoiled{"FlippedStateByte", [](QByteArray &c, InstructionPrefixKey &) { flip(c, c.size() - 1000); }},
        Spoiled{"FlippedChecksum", [](QByteArray &c, InstructionPrefixKey &) { flip(c, c.size() - 1); }},
        Spoiled{"OtherModelFile",
                [](QByteArray &, InstructionPrefixKey &k) { k.modelFile = QByteArray(56, '\x12'); }},
        Spoiled{"OtherLlamaBuild", [](QByteArray &, InstructionPrefixKey &k) { k.cacheIdentity += " "; }},
        Spoiled{"OtherUserOpening", [](QByteArray &, InstructionPrefixKey &k) { k.userOpening += " "; }},
        // The file found where another text's prefix belongs: only the key inside tells.
        Spoiled{"OtherInstructionText",
                [](QByteArray &, InstructionPrefixKey &k) { k.systemMessage = "You improve prompts!"; }}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace quillon
