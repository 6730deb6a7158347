#pragma once
// Pretrained models prepared by preparemodels.sh in the cache outside the build folder, and
// what any good model's final prompt must be.

#include "core/enhancement/tolerantjson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <optional>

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

/// Why a final prompt is of no use to the person who asked for it; none when it is usable.
inline std::optional<QString> unusableBecause(const QString &enhanced, const QString &input)
{
    const QString text = enhanced.trimmed();
    if (text.isEmpty())
        return QStringLiteral("it is empty");
    if (text.contains(QStringLiteral("\"action\"")) || (text.startsWith(u'{') && decodeTolerantJson(text)))
        return QStringLiteral("it is the protocol's JSON");
    if (text.compare(input.trimmed(), Qt::CaseInsensitive) == 0)
        return QStringLiteral("it is the input unchanged");
    return std::nullopt;
}

} // namespace quillon::test

#define QUILLON_SKIP_UNLESS_SERVED(model)                                                                              \
    if (!(model).refusal.isEmpty())                                                                                    \
    GTEST_SKIP() << (model).name.toStdString() << " could not be had: " << (model).refusal.toStdString()
