#pragma once

// A catalogue around the tiny generated model, for tests that download it from a server of
// their own.

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace quillon::test {

inline const QString tinyModelPath = QStringLiteral(QUILLON_TINY_MODELS_DIR "/tiny-qwen2.gguf");

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

/// A catalogue of one entry, "tiny-qwen2", for the tiny model served at url, and a second
/// entry no file matches, so that lists have something to choose between.
inline QByteArray tinyCatalog(const QUrl &url)
{
    const QByteArray model = readAll(tinyModelPath);
    const auto entry = [](const QString &id, const QString &name, qint64 bytes, const QString &digest, int ram,
                          double score, const QUrl &at) {
        return QJsonObject{
            {"id", id},
            {"display_name", name},
            {"description", QStringLiteral("A tiny test model with random weights.")},
            {"bytes", bytes},
            {"sha256", digest},
            {"min_ram_gb", ram},
            {"quality_label", "basic"},
            {"benchmark_score", score},
            {"supported_platforms", QJsonArray{"linux"}},
            {"download_url", at.toString()},
            {"license", "Apache-2.0"},
        };
    };
    const QJsonObject document{
        {"schema_version", 1},
        {"entries", QJsonArray{entry(QStringLiteral("tiny-qwen2"), QStringLiteral("Tiny Qwen2"), model.size(),
                                     sha256Hex(model), 1, 0.9, url),
                               entry(QStringLiteral("other-1b"), QStringLiteral("Other 1B"), 734003200,
                                     QString(64, QLatin1Char('a')), 2, 0.8,
                                     QUrl(QStringLiteral("https://127.0.0.1:9/other-1b.gguf")))}},
    };
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

} // namespace quillon::test
