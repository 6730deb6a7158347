#pragma once
// Pretrained models prepared by preparemodels.sh in the cache outside the build folder.

#include "stepcheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace quillon::test {

struct RealModel
{
    QString name;
    /// The GGUF file; empty when the model could not be had.
    QString path;
    /// Why not, in one line.
    QString refusal;
};

inline QString realModelsFolder()
{
    return QStringLiteral(QUILLON_TEST_MODELS_DIR);
}

inline RealModel realModel(const QString &name)
{
    const QDir folder(realModelsFolder());
    const QFileInfo gguf(folder.filePath(name + QStringLiteral(".gguf")));
    if (gguf.exists())
        return {name, gguf.canonicalFilePath(), {}};
    QFile refused(folder.filePath(name + QStringLiteral(".refused")));
    if (refused.open(QIODevice::ReadOnly))
        return {name, {}, QString::fromUtf8(refused.readAll()).trimmed()};
    return {name, {}, QStringLiteral("not prepared in %1 (the set-up test realmodels.Prepare did not run)").arg(folder.path())};
}

} // namespace quillon::test

#define QUILLON_SKIP_UNLESS_SERVED(model)                                                                              \
    if (!(model).refusal.isEmpty())                                                                                    \
    GTEST_SKIP() << (model).name.toStdString() << " could not be had: " << (model).refusal.toStdString()
