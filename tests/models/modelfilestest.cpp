/*
 * Checks how a catalogue entry's id becomes a file name in the models folder, and which partial
 * files are offered for resuming. The second test fills a temporary folder with one partial file
 * per situation, each with a chosen size and age, then compares the whole result with what should
 * remain. Its expectations refer to catalogue entries by position, so the order of that list
 * matters.
 */
#include "core/models/modelfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillon;

namespace {

ModelCatalogEntry entry(const QString &id, qint64 bytes)
{
    ModelCatalogEntry e;
    e.id = id;
    e.bytes = bytes;
    return e;
}

// The ASSERT returns from this helper only, so the calling test carries on after a failure. The
// resize gives the file its length without any real content.
void writeFile(const QString &path, qint64 size, const QDateTime &modified)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.resize(size);
    file.setFileTime(modified, QFileDevice::FileModificationTime);
}

} // namespace

TEST(ModelFiles, NamesFollowTheEntryId)
{
    EXPECT_EQ(modelFilePath("/data/models", "tiny-3_2-1b"), "/data/models/tiny-3_2-1b.gguf");
    EXPECT_EQ(partialFilePath("/data/models", "tiny-3_2-1b"), "/data/models/tiny-3_2-1b.gguf.partial");
}

TEST(ModelFiles, PartialDownloadsWorthResumingNewestFirst)
{
    QTemporaryDir dir;
    const QString models = dir.path();
    ModelCatalog catalog;
    // Positions 0, 1 and 4 are compared below. "absent" gets no file at all.
    catalog.entries = {entry("older", 1000), entry("newer", 2000), entry("empty", 100), entry("oversized", 100),
                       entry("complete", 100), entry("finished", 100), entry("absent", 100)};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    writeFile(partialFilePath(models, "older"), 400, now.addSecs(-3600));
    writeFile(partialFilePath(models, "newer"), 1200, now.addSecs(-60));
    writeFile(partialFilePath(models, "empty"), 0, now);
    // One byte more than the 100 the catalogue lists, so it cannot be the start of that model.
    writeFile(partialFilePath(models, "oversized"), 101, now);
    // Every byte arrived, and the program stopped while checking them: still worth offering.
    writeFile(partialFilePath(models, "complete"), 100, now.addSecs(-7200));
    // A finished model is not a partial download.
    writeFile(modelFilePath(models, "finished"), 100, now);
    // A partial file of a model the catalogue no longer lists.
    writeFile(partialFilePath(models, "retired"), 50, now);

    const QList<PartialDownload> found = findPartialDownloads(catalog, models);

    // Three must be there before they are indexed. They come by age: 60, 3600, then 7200 seconds
    // old.
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0], (PartialDownload{catalog.entries[1], 1200}));
    EXPECT_EQ(found[1], (PartialDownload{catalog.entries[0], 400}));
    EXPECT_EQ(found[2], (PartialDownload{catalog.entries[4], 100}));
    EXPECT_TRUE(findPartialDownloads(catalog, models + QStringLiteral("/missing")).isEmpty());
}
