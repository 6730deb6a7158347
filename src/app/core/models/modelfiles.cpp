/*
 * Names a model's files on disk and finds the partial downloads that can be resumed.
 */
#include "core/models/modelfiles.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

namespace quillon {

QString modelFilePath(const QString &modelDirectory, const QString &entryId)
{
    return modelDirectory + QLatin1Char('/') + entryId + QStringLiteral(".gguf");
}

QString partialFilePath(const QString &modelDirectory, const QString &entryId)
{
    // Ending in ".partial" keeps the file out of the install controller's ".gguf" listing, so an
    // unfinished download is neither adopted nor swept.
    return modelFilePath(modelDirectory, entryId) + QStringLiteral(".partial");
}

QList<PartialDownload> findPartialDownloads(const ModelCatalog &catalog, const QString &modelDirectory)
{
    struct Found
    {
        PartialDownload download;
        // Needed for sorting only, and dropped from the result.
        QDateTime written;
    };
    QList<Found> found;
    for (const ModelCatalogEntry &entry : catalog.entries) {
        const QFileInfo partial(partialFilePath(modelDirectory, entry.id));
        if (!partial.isFile())
            continue;
        const qint64 size = partial.size();
        // For an entry of 1000 bytes, sizes 1 to 1000 are kept; 0 and 1001 are skipped.
        if (size <= 0 || size > entry.bytes)
            continue;
        found.append({{entry, size}, partial.lastModified()});
    }
    // Equal times keep catalogue order.
    std::stable_sort(found.begin(), found.end(), [](const Found &a, const Found &b) { return a.written > b.written; });
    QList<PartialDownload> downloads;
    for (const Found &f : std::as_const(found))
        downloads.append(f.download);
    return downloads;
}

} // namespace quillon
