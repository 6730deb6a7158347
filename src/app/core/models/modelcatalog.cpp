/*
 * Reads the model catalogue from JSON and enforces its rules, so that a catalogue that was read
 * can be used without further checks. loadBundled hands the packaged text to parse, which decodes
 * it and calls ModelCatalog::fromJson, which in turn reads each element with
 * ModelCatalogEntry::fromJson. Below parse, errors travel as ModelCatalogFormatException; parse
 * turns them into a failed Result. Rules about one entry are checked while it is read, and rules
 * across entries once all are read.
 */
#include "core/models/modelcatalog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <limits>

namespace quillon {

namespace {

// Kept apart from the compiled expression because the error message quotes it too. "ab-1_c"
// matches; "a_b" does not, since an underscore is allowed only after the first hyphen, and "a--b"
// does not, since each hyphen needs a character after it.
const QString idPattern = QStringLiteral("^[a-z0-9]+(-[a-z0-9_]+)*$");

const QRegularExpression &idExpression()
{
    // Compiled on first use and then shared by later calls, so reading many entries does not
    // compile it again.
    static const QRegularExpression expression(idPattern);
    return expression;
}

const QRegularExpression &sha256Expression()
{
    static const QRegularExpression expression(QStringLiteral("^[0-9a-f]{64}$"));
    return expression;
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The text in expected completes the sentence, as in: Type error: "bytes" must be an integer.
// Being noreturn, it lets the readers below convert the value straight after their test.
[[noreturn]] void failType(const QString &key, const char *expected)
{
    throw ModelCatalogFormatException(QStringLiteral("Type error: ") + quoted(key) + QStringLiteral(" must be ")
                                      + QLatin1String(expected));
}

QString readString(const QJsonObject &json, const QString &key)
{
    // A missing key gives an undefined value, which is not a string either, so absent and mistyped
    // members get the same message.
    const QJsonValue value = json.value(key);
    if (!value.isString())
        failType(key, "a string");
    return value.toString();
}

bool isWholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // 4.0 counts as whole and 4.5 does not. Infinity equals its own truncation, so it has to be
    // excluded separately.
    return std::isfinite(number) && std::trunc(number) == number;
}

// QJsonValue keeps integers written without a fraction exactly, beyond 2^53 too.
qint64 readInteger(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (!isWholeNumber(value))
        failType(key, "an integer");
    // A whole number too large for qint64, such as 1e30, comes back as the least qint64. The lower
    // bounds on bytes and min_ram_gb then refuse it, so it never passes as a plausible size.
    return value.toInteger(std::numeric_limits<qint64>::min());
}

double readNumber(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (!value.isDouble())
        failType(key, "a number");
    return value.toDouble();
}

// The caller supplies the wording because the arrays hold different things: strings for platforms,
// objects for entries.
QJsonArray readArray(const QJsonObject &json, const QString &key, const char *expected)
{
    const QJsonValue value = json.value(key);
    if (!value.isArray())
        failType(key, expected);
    return value.toArray();
}

} // namespace

ModelCatalogFormatException::ModelCatalogFormatException(const QString &message)
    : AppException(message, message)
{
}

QString toJson(QualityLabel label)
{
    switch (label) {
    case QualityLabel::basic: return QStringLiteral("basic");
    case QualityLabel::balanced: return QStringLiteral("balanced");
    case QualityLabel::premium: return QStringLiteral("premium");
    }
    // The switch has no default, so a compiler can warn when a new enumerator lacks a case.
    // Passing a value outside the enumeration is undefined behaviour.
    Q_UNREACHABLE();
}

QualityLabel qualityLabelFromJson(const QString &name)
{
    // Comparing against toJson keeps each spelling in one place. A new label must be added to this
    // list as well, or it can be written but not read back. The match is exact, so "Basic" is
    // refused.
    for (QualityLabel label : {QualityLabel::basic, QualityLabel::balanced, QualityLabel::premium}) {
        if (toJson(label) == name)
            return label;
    }
    throw ModelCatalogFormatException(QStringLiteral("Unknown quality_label: ") + name);
}

QString toJson(Platform platform)
{
    switch (platform) {
    case Platform::macos: return QStringLiteral("macos");
    case Platform::windows: return QStringLiteral("windows");
    case Platform::linux: return QStringLiteral("linux");
    }
    Q_UNREACHABLE();
}

Platform platformFromJson(const QString &name)
{
    // Works as qualityLabelFromJson does: a new platform needs a place in this list as well as a
    // case in toJson.
    for (Platform platform : {Platform::macos, Platform::windows, Platform::linux}) {
        if (toJson(platform) == name)
            return platform;
    }
    throw ModelCatalogFormatException(QStringLiteral("Unknown platform: ") + name);
}

// Members are checked in a fixed order and the first fault ends the reading. The id comes first
// because most later messages name the entry by it, and it must be well formed before it is quoted
// there or used in a file name.
ModelCatalogEntry ModelCatalogEntry::fromJson(const QJsonObject &json)
{
    ModelCatalogEntry entry;

    entry.id = readString(json, QStringLiteral("id"));
    if (!idExpression().match(entry.id).hasMatch())
        throw ModelCatalogFormatException(QStringLiteral("Invalid id ") + quoted(entry.id) + QStringLiteral("; must match ")
                                          + idPattern);

    entry.sha256 = readString(json, QStringLiteral("sha256"));
    if (!sha256Expression().match(entry.sha256).hasMatch())
        throw ModelCatalogFormatException(QStringLiteral("Invalid sha256 for ") + entry.id
                                          + QStringLiteral("; must be 64-char lowercase hex"));

    entry.bytes = readInteger(json, QStringLiteral("bytes"));
    if (entry.bytes < 1)
        throw ModelCatalogFormatException(QStringLiteral("Invalid bytes for ") + entry.id
                                          + QStringLiteral("; must be positive"));

    // Held as qint64 until the range is checked, so that a huge number is refused instead of being
    // cut down to an int that happens to fit.
    const qint64 minRamGb = readInteger(json, QStringLiteral("min_ram_gb"));
    if (minRamGb < 1 || minRamGb > 32)
        throw ModelCatalogFormatException(QStringLiteral("Invalid min_ram_gb for ") + entry.id
                                          + QStringLiteral("; must be 1-32"));
    entry.minRamGb = int(minRamGb);

    entry.benchmarkScore = readNumber(json, QStringLiteral("benchmark_score"));
    // Written as a negated "inside the range" test so that NaN, for which both comparisons are
    // false, is refused too. Both ends, 0.75 and 1.0, are accepted.
    if (!(entry.benchmarkScore >= 0.75 && entry.benchmarkScore <= 1.0))
        throw ModelCatalogFormatException(QStringLiteral("Invalid benchmark_score for ") + entry.id
                                          + QStringLiteral("; must be >= 0.75 and <= 1.0"));

    const QJsonArray platforms
        = readArray(json, QStringLiteral("supported_platforms"), "an array of strings");
    for (const QJsonValue &platform : platforms) {
        if (!platform.isString())
            failType(QStringLiteral("supported_platforms"), "an array of strings");
        // An unknown platform name throws, so one such name fails the whole catalogue and not just
        // this platform. Order and repeats are kept as the document has them.
        entry.supportedPlatforms.append(platformFromJson(platform.toString()));
    }
    if (entry.supportedPlatforms.isEmpty())
        throw ModelCatalogFormatException(QStringLiteral("supported_platforms for ") + entry.id
                                          + QStringLiteral(" must be non-empty"));

    // The text is kept beside the parsed URL so that the message can show what the document said
    // even when it does not parse.
    const QString url = readString(json, QStringLiteral("download_url"));
    entry.downloadUrl = QUrl(url, QUrl::StrictMode);
    if (!entry.downloadUrl.isValid() || entry.downloadUrl.scheme() != QLatin1String("https")
        || entry.downloadUrl.host().isEmpty())
        throw ModelCatalogFormatException(QStringLiteral("download_url for ") + entry.id
                                          + QStringLiteral(" must be HTTPS, got ") + quoted(url));

    entry.displayName = readString(json, QStringLiteral("display_name"));
    entry.description = readString(json, QStringLiteral("description"));
    entry.qualityLabel = qualityLabelFromJson(readString(json, QStringLiteral("quality_label")));

    // The only optional member. Leaving it out is fine, but once present it must be a string, so a
    // JSON null is a type error.
    if (json.contains(QStringLiteral("license")))
        entry.licenseName = readString(json, QStringLiteral("license"));
    return entry;
}

// The inverse of fromJson. It checks nothing itself, so an entry filled in by hand can give JSON
// that fromJson refuses.
QJsonObject ModelCatalogEntry::toJson() const
{
    QJsonArray platforms;
    // The namespace must be spelled out here and below, because inside this member the plain name
    // toJson finds the member function and hides the free ones.
    for (Platform platform : supportedPlatforms)
        platforms.append(quillon::toJson(platform));
    QJsonObject json{
        {QStringLiteral("id"), id},
        {QStringLiteral("display_name"), displayName},
        {QStringLiteral("description"), description},
        {QStringLiteral("bytes"), bytes},
        {QStringLiteral("sha256"), sha256},
        {QStringLiteral("min_ram_gb"), minRamGb},
        {QStringLiteral("quality_label"), quillon::toJson(qualityLabel)},
        {QStringLiteral("benchmark_score"), benchmarkScore},
        {QStringLiteral("supported_platforms"), platforms},
        {QStringLiteral("download_url"), downloadUrl.toString()},
    };
    if (!licenseName.isEmpty())
        json.insert(QStringLiteral("license"), licenseName);
    return json;
}

// The version is tested before anything else, so a document from a later schema asks the user to
// update the app instead of complaining about a key whose form has changed. With supported version
// 1, a document of version 2 stops here.
ModelCatalog ModelCatalog::fromJson(const QJsonObject &document)
{
    const qint64 schemaVersion = readInteger(document, QStringLiteral("schema_version"));
    if (schemaVersion > supportedSchemaVersion)
        throw ModelCatalogFormatException(QStringLiteral("Catalog schema_version ") + QString::number(schemaVersion)
                                          + QStringLiteral(" is newer than supported (")
                                          + QString::number(supportedSchemaVersion) + QStringLiteral("). Update the app."));

    // The array has to be present and hold at least one element; this check is what keeps a parsed
    // catalogue from being empty.
    const QJsonArray elements = readArray(document, QStringLiteral("entries"), "an array");
    if (elements.isEmpty())
        throw ModelCatalogFormatException(QStringLiteral("Catalog entries must be non-empty"));

    ModelCatalog catalog;
    for (const QJsonValue &element : elements) {
        if (!element.isObject())
            failType(QStringLiteral("entries"), "an array of objects");
        // An exception from any element leaves the function and discards the catalogue built so
        // far.
        catalog.entries.append(ModelCatalogEntry::fromJson(element.toObject()));
    }

    // Uniqueness is tested in a second pass, so a malformed entry is reported before a duplicate,
    // wherever the two stand. Plain text comparison is enough for digests, because reading
    // accepted lower case only.
    QSet<QString> ids;
    QSet<QString> digests;
    for (const ModelCatalogEntry &entry : std::as_const(catalog.entries)) {
        if (ids.contains(entry.id))
            throw ModelCatalogFormatException(QStringLiteral("Duplicate entry id ") + quoted(entry.id));
        if (digests.contains(entry.sha256))
            throw ModelCatalogFormatException(
                QStringLiteral("Duplicate sha256 across entries \u2014 file content must be unique per id"));
        ids.insert(entry.id);
        digests.insert(entry.sha256);
    }
    return catalog;
}

// The boundary between exceptions and results: text that is not JSON, a top level that is not an
// object, and a broken catalogue rule all come back as failures. Other exception types are not
// caught and pass through to the caller.
Result<ModelCatalog> ModelCatalog::parse(const QByteArray &documentText)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(documentText, &error);
    if (error.error != QJsonParseError::NoError)
        return Result<ModelCatalog>::failure(
            ModelCatalogFormatException(QStringLiteral("Catalog is not valid JSON: ") + error.errorString()));
    if (!document.isObject())
        return Result<ModelCatalog>::failure(
            ModelCatalogFormatException(QStringLiteral("Catalog document must be a JSON object")));
    try {
        return Result<ModelCatalog>::success(fromJson(document.object()));
    } catch (const ModelCatalogFormatException &formatError) {
        return Result<ModelCatalog>::failure(formatError);
    }
}

Result<ModelCatalog> ModelCatalog::loadBundled()
{
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly))
        return Result<ModelCatalog>::failure(
            ModelCatalogFormatException(QStringLiteral("Catalog resource could not be read: ") + file.errorString()));
    // The packaged text goes through the same checks as any other, so a mistake in it shows up as
    // a failure here.
    return parse(file.readAll());
}

// Returns a copy, so the result stays usable after the catalogue is gone.
std::optional<ModelCatalogEntry> ModelCatalog::findById(const QString &id) const
{
    for (const ModelCatalogEntry &entry : entries) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

QDebug operator<<(QDebug debug, const ModelCatalog &catalog)
{
    QStringList ids;
    for (const ModelCatalogEntry &entry : catalog.entries)
        ids.append(entry.id);
    // Restores the caller's spacing and quoting when it goes out of scope, so the settings changed
    // on the next line do not affect what is logged afterwards.
    const QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "ModelCatalog(" << ids.join(QStringLiteral(", ")) << ')';
    return debug;
}

} // namespace quillon
