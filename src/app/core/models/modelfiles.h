#pragma once

#include "core/models/modelcatalog.h"

#include <QList>
#include <QString>

namespace quillon {

/// <directory>/<id>.gguf: where a verified model file lives.
[[nodiscard]] QString modelFilePath(const QString &modelDirectory, const QString &entryId);
/// <directory>/<id>.gguf.partial: where its bytes land while they download.
[[nodiscard]] QString partialFilePath(const QString &modelDirectory, const QString &entryId);

/// A download that stopped part-way (the user quit, the program crashed, the network failed)
/// and can pick up where it left off.
struct PartialDownload
{
    ModelCatalogEntry entry;
    /// Bytes already on disk: more than 0 and at most the entry's size (all of it when the
    /// program stopped while checking the digest).
    qint64 bytesOnDisk = 0;

    friend bool operator==(const PartialDownload &, const PartialDownload &) = default;
};

/// The catalogue entries that have a partial file in the model folder worth resuming, the most
/// recently written first. Empty partial files and ones larger than their entry are left out:
/// there is nothing to resume in them.
[[nodiscard]] QList<PartialDownload> findPartialDownloads(const ModelCatalog &catalog, const QString &modelDirectory);

} // namespace quillon
