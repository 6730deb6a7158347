#pragma once

#include "core/errors/appexception.h"
#include "core/errors/result.h"

#include <QByteArray>
#include <QDebug>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// GNU dialects (and tools that read headers with their predefined macros, such as moc) define
// "linux" as 1; the platform below needs the plain name.
#ifdef linux
#undef linux
#endif

namespace quillon {

/// How capable a model is, as its card names it. Kept in this order.
enum class QualityLabel { basic, balanced, premium };

/// An operating system a model is offered on. Kept in this order.
enum class Platform { macos, windows, linux };

/// The system Quillon runs on; the catalogue offers only the entries made for it.
inline constexpr Platform runningPlatform = Platform::linux;

/// A catalogue document, or one of its members, that breaks the catalogue's rules. The message
/// is the text the views show after "Could not load the model catalog: ".
class ModelCatalogFormatException final : public AppException
{
public:
    explicit ModelCatalogFormatException(const QString &message);

protected:
    [[nodiscard]] QString typeName() const override { return QStringLiteral("ModelCatalogFormatException"); }
};

/// The JSON form is the value's name; throw ModelCatalogFormatException for any other text.
[[nodiscard]] QString toJson(QualityLabel label);
[[nodiscard]] QualityLabel qualityLabelFromJson(const QString &name);
[[nodiscard]] QString toJson(Platform platform);
[[nodiscard]] Platform platformFromJson(const QString &name);

/// One downloadable model, as the catalogue describes it.
struct ModelCatalogEntry
{
    /// Lower-case letters and digits, then groups of a hyphen and letters, digits or
    /// underscores; also the stem of the model file's name.
    QString id;
    QString displayName;
    QString description;
    /// Exact size of the model file.
    qint64 bytes = 0;
    /// SHA-256 of the file, 64 lower-case hexadecimal characters.
    QString sha256;
    /// Least total memory, in gigabytes of 2^30 bytes, 1 to 32.
    int minRamGb = 1;
    QualityLabel qualityLabel = QualityLabel::basic;
    /// Relative capability, 0.75 to 1.0; the higher the better.
    double benchmarkScore = 1.0;
    QList<Platform> supportedPlatforms;
    /// Always https.
    QUrl downloadUrl;
    /// The name of the model's licence (JSON key "license"), shown on its card so the user knows
    /// the terms before downloading; empty when the document gives none.
    QString licenseName;

    /// Reads one entry object; throws ModelCatalogFormatException with the first rule it breaks.
    [[nodiscard]] static ModelCatalogEntry fromJson(const QJsonObject &json);
    /// The ten catalogue keys, plus "license" when a licence is named.
    [[nodiscard]] QJsonObject toJson() const;

    friend bool operator==(const ModelCatalogEntry &, const ModelCatalogEntry &) = default;
};

/// The models the user may install, in document order. Never empty; ids and digests are unique.
struct ModelCatalog
{
    /// The newest "schema_version" this build reads.
    static constexpr int supportedSchemaVersion = 1;
    /// Where the catalogue lives among the application library's resources.
    static inline const QString resourcePath = QStringLiteral(":/lib/core/data/model_catalog.json");

    QList<ModelCatalogEntry> entries;

    /// Reads the decoded document; throws ModelCatalogFormatException with the first rule it
    /// breaks. Nothing of a document that fails is kept.
    [[nodiscard]] static ModelCatalog fromJson(const QJsonObject &document);
    /// Decodes and reads a whole document's text.
    [[nodiscard]] static Result<ModelCatalog> parse(const QByteArray &documentText);
    /// Reads the catalogue packaged with the application.
    [[nodiscard]] static Result<ModelCatalog> loadBundled();

    /// The first entry whose id equals the given one exactly.
    [[nodiscard]] std::optional<ModelCatalogEntry> findById(const QString &id) const;

    friend bool operator==(const ModelCatalog &, const ModelCatalog &) = default;
};

/// "ModelCatalog(<id>, <id>, ...)", for logs.
QDebug operator<<(QDebug debug, const ModelCatalog &catalog);

} // namespace quillon
