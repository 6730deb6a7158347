/*
 * Checks which catalogue documents load and the exact message for those that do not. Most cases
 * begin with a valid entry or document, break one thing and compare the text that loadError
 * returns. The table covers rules about a single entry, and the tests after it cover the document
 * as a whole, parsing, the way back to JSON and the catalogue bundled with the program.
 */
#include "core/models/modelcatalog.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

using namespace quillon;

namespace {

// An entry that meets every rule in the table, so a case has to state only what it changes. The
// default id shows the pattern at work: "tiny", then "-3_2" and "-1b", with the underscore allowed
// only after a hyphen. The licence is left out because it is optional. Id and digest can be varied
// to build several entries that do not clash.
QJsonObject validEntry(const QString &id = QStringLiteral("tiny-3_2-1b"), QChar digestDigit = QLatin1Char('a'))
{
    return QJsonObject{
        {"id", id},
        {"display_name", "Tiny 3.2 1B"},
        {"description", "A small model."},
        {"bytes", 1234},
        {"sha256", QString(64, digestDigit)},
        {"min_ram_gb", 4},
        {"quality_label", "balanced"},
        {"benchmark_score", 0.9},
        {"supported_platforms", QJsonArray{"macos", "linux"}},
        {"download_url", "https://models.example/tiny.gguf"},
    };
}

QJsonObject documentWith(const QJsonArray &entries, int schemaVersion = 1)
{
    return QJsonObject{{"schema_version", schemaVersion}, {"entries", entries}};
}

// Turns the outcome into text, so that success and refusal can share one column of expectations.
// Only the format exception is caught; another exception type would escape and fail the test.
QString loadError(const QJsonObject &document)
{
    try {
        static_cast<void>(ModelCatalog::fromJson(document));
    } catch (const ModelCatalogFormatException &error) {
        return error.message();
    }
    return QStringLiteral("(loaded)");
}

// One row of the table: change edits a fresh valid entry, and expected is the message or
// "(loaded)".
struct EntryCase
{
    const char *name;
    std::function<void(QJsonObject &)> change;
    QString expected;
};

// GoogleTest finds this by its name and argument type and uses it when it prints a parameter.
// Without it, a failure would show the raw bytes of the struct.
void PrintTo(const EntryCase &c, std::ostream *os)
{
    *os << c.name;
}

// Has no state of its own; it ties the parameter type to the tests and to the table below.
class CatalogEntryRules : public testing::TestWithParam<EntryCase>
{
};

} // namespace

TEST_P(CatalogEntryRules, RefusesOrAcceptsWithTheExactMessage)
{
    // Built anew for each row, so changes do not carry over from one case to the next.
    QJsonObject entry = validEntry();
    GetParam().change(entry);
    EXPECT_EQ(loadError(documentWith({entry})), GetParam().expected);
}

// The rules are checked in a fixed order; the first broken one decides the message.
INSTANTIATE_TEST_SUITE_P(
    Table, CatalogEntryRules,
    testing::Values(
        EntryCase{"valid", [](QJsonObject &) {}, "(loaded)"},
        EntryCase{"idWithDot", [](QJsonObject &e) { e["id"] = "model2.5-3b"; },
                  "Invalid id \"model2.5-3b\"; must match ^[a-z0-9]+(-[a-z0-9_]+)*$"},
        EntryCase{"idLeadingHyphen", [](QJsonObject &e) { e["id"] = "-tiny"; },
                  "Invalid id \"-tiny\"; must match ^[a-z0-9]+(-[a-z0-9_]+)*$"},
        EntryCase{"idTrailingHyphen", [](QJsonObject &e) { e["id"] = "tiny-"; },
                  "Invalid id \"tiny-\"; must match ^[a-z0-9]+(-[a-z0-9_]+)*$"},
        EntryCase{"idUpperCase", [](QJsonObject &e) { e["id"] = "Tiny-1b"; },
                  "Invalid id \"Tiny-1b\"; must match ^[a-z0-9]+(-[a-z0-9_]+)*$"},
        // The id is checked before the digest, so a bad id wins over a bad digest.
        EntryCase{"idBeforeDigest",
                  [](QJsonObject &e) {
                      // Both fields are broken, yet the expected message mentions the id alone.
                      e["id"] = "a.b";
                      e["sha256"] = "x";
                  },
                  "Invalid id \"a.b\"; must match ^[a-z0-9]+(-[a-z0-9_]+)*$"},
        EntryCase{"digestUpperCase", [](QJsonObject &e) { e["sha256"] = QString(64, 'A'); },
                  "Invalid sha256 for tiny-3_2-1b; must be 64-char lowercase hex"},
        EntryCase{"digestShort", [](QJsonObject &e) { e["sha256"] = QString(63, 'a'); },
                  "Invalid sha256 for tiny-3_2-1b; must be 64-char lowercase hex"},
        EntryCase{"bytesZero", [](QJsonObject &e) { e["bytes"] = 0; },
                  "Invalid bytes for tiny-3_2-1b; must be positive"},
        EntryCase{"ramZero", [](QJsonObject &e) { e["min_ram_gb"] = 0; },
                  "Invalid min_ram_gb for tiny-3_2-1b; must be 1-32"},
        EntryCase{"ram32", [](QJsonObject &e) { e["min_ram_gb"] = 32; }, "(loaded)"},
        EntryCase{"ram33", [](QJsonObject &e) { e["min_ram_gb"] = 33; },
                  "Invalid min_ram_gb for tiny-3_2-1b; must be 1-32"},
        EntryCase{"scoreLowest", [](QJsonObject &e) { e["benchmark_score"] = 0.75; }, "(loaded)"},
        EntryCase{"scoreInteger", [](QJsonObject &e) { e["benchmark_score"] = 1; }, "(loaded)"},
        EntryCase{"scoreTooLow", [](QJsonObject &e) { e["benchmark_score"] = 0.7499; },
                  "Invalid benchmark_score for tiny-3_2-1b; must be >= 0.75 and <= 1.0"},
        EntryCase{"scoreTooHigh", [](QJsonObject &e) { e["benchmark_score"] = 1.01; },
                  "Invalid benchmark_score for tiny-3_2-1b; must be >= 0.75 and <= 1.0"},
        EntryCase{"unknownPlatform", [](QJsonObject &e) { e["supported_platforms"] = QJsonArray{"linux", "beos"}; },
                  "Unknown platform: beos"},
        EntryCase{"noPlatforms", [](QJsonObject &e) { e["supported_platforms"] = QJsonArray{}; },
                  "supported_platforms for tiny-3_2-1b must be non-empty"},
        EntryCase{"plainHttp", [](QJsonObject &e) { e["download_url"] = "http://models.example/tiny.gguf"; },
                  "download_url for tiny-3_2-1b must be HTTPS, got \"http://models.example/tiny.gguf\""},
        EntryCase{"notAUrl", [](QJsonObject &e) { e["download_url"] = "tiny.gguf"; },
                  "download_url for tiny-3_2-1b must be HTTPS, got \"tiny.gguf\""},
        EntryCase{"unknownQuality", [](QJsonObject &e) { e["quality_label"] = "superb"; },
                  "Unknown quality_label: superb"},
        EntryCase{"bytesAsText", [](QJsonObject &e) { e["bytes"] = "1234"; },
                  "Type error: \"bytes\" must be an integer"},
        EntryCase{"ramFraction", [](QJsonObject &e) { e["min_ram_gb"] = 4.5; },
                  "Type error: \"min_ram_gb\" must be an integer"},
        EntryCase{"missingDescription", [](QJsonObject &e) { e.remove("description"); },
                  "Type error: \"description\" must be a string"},
        EntryCase{"licenceNotText", [](QJsonObject &e) { e["license"] = 3; },
                  "Type error: \"license\" must be a string"},
        EntryCase{"extraKeysIgnored", [](QJsonObject &e) { e["notes"] = "anything"; }, "(loaded)"}),
    [](const testing::TestParamInfo<EntryCase> &param) { return std::string(param.param.name); });

TEST(ModelCatalog, DocumentRulesAndTheirMessages)
{
    // Four entries that allow each clash to be made separately: the same id with another digest,
    // and another id with the same digest.
    const QJsonObject a = validEntry(QStringLiteral("alpha"), QLatin1Char('a'));
    const QJsonObject b = validEntry(QStringLiteral("beta"), QLatin1Char('b'));
    const QJsonObject aAgainOtherDigest = validEntry(QStringLiteral("alpha"), QLatin1Char('c'));
    const QJsonObject betaWithAlphaDigest = validEntry(QStringLiteral("beta"), QLatin1Char('a'));
    const QString duplicateDigest = QStringLiteral("Duplicate sha256 across entries \u2014 file content must be unique per id");

    // Version 0 loads like version 1. Only a number above the supported one is refused, since its
    // format may be unknown to this program.
    EXPECT_EQ(loadError(documentWith({a, b}, 0)), "(loaded)");
    EXPECT_EQ(loadError(documentWith({a, b}, 1)), "(loaded)");
    EXPECT_EQ(loadError(documentWith({a, b}, 2)), "Catalog schema_version 2 is newer than supported (1). Update the app.");
    // A document without entries is an error and not an empty catalogue.
    EXPECT_EQ(loadError(documentWith({})), "Catalog entries must be non-empty");
    EXPECT_EQ(loadError(documentWith({a, aAgainOtherDigest})), "Duplicate entry id \"alpha\"");
    // Same id and same digest: the id decides.
    EXPECT_EQ(loadError(documentWith({a, a})), "Duplicate entry id \"alpha\"");
    // The ids differ here, so the digest is the only clash left to report.
    EXPECT_EQ(loadError(documentWith({a, betaWithAlphaDigest})), duplicateDigest);
    // The first entry that breaks a rule ends the load, before duplicates are looked at.
    QJsonObject broken = b;
    // The bad entry comes third, after two that share id and digest. Its message still wins, which
    // shows that entries are checked one by one before they are compared with each other.
    broken["bytes"] = -1;
    EXPECT_EQ(loadError(documentWith({a, a, broken})), "Invalid bytes for beta; must be positive");
    // A missing version is treated like one of the wrong type; there is no default.
    EXPECT_EQ(loadError(QJsonObject{{"entries", QJsonArray{a}}}), "Type error: \"schema_version\" must be an integer");
    // The number 3 stands where an object is expected, next to a valid entry, and spoils the whole
    // document.
    EXPECT_EQ(loadError(documentWith({a, 3})), "Type error: \"entries\" must be an array of objects");
}

TEST(ModelCatalog, ParsesTextAndKeepsDocumentOrder)
{
    // beta goes in before alpha, so a catalogue sorted by id would be noticed.
    const QJsonObject b = validEntry(QStringLiteral("beta"), QLatin1Char('b'));
    const QJsonObject a = validEntry(QStringLiteral("alpha"), QLatin1Char('a'));
    // Unlike fromJson, which throws, parse takes the raw text and hands back a Result that holds
    // either the catalogue or the error.
    const Result<ModelCatalog> parsed = ModelCatalog::parse(QJsonDocument(documentWith({b, a})).toJson());
    ASSERT_TRUE(parsed.isSuccess()) << parsed.toString().toStdString();
    // The size must be settled before the elements are read by index below.
    ASSERT_EQ(parsed.value().entries.size(), 2);
    EXPECT_EQ(parsed.value().entries[0].id, "beta");
    EXPECT_EQ(parsed.value().findById("alpha")->sha256, QString(64, 'a'));
    // The lookup respects upper and lower case, and an unknown id gives an empty optional.
    EXPECT_FALSE(parsed.value().findById("Alpha").has_value());

    // This is well-formed JSON, but an array at the top level.
    EXPECT_EQ(ModelCatalog::parse("[1, 2]").error().message(), "Catalog document must be a JSON object");
    // Text that breaks off in the middle has to come back as a failure as well, not as an
    // exception.
    EXPECT_TRUE(ModelCatalog::parse("{\"schema_version\": ").isFailure());
}

TEST(ModelCatalog, EntryJsonRoundTripsWithTheTenKeysAndTheLicence)
{
    QJsonObject json = validEntry();
    json["benchmark_score"] = 1; // an integer score comes back as the number 1
    const ModelCatalogEntry entry = ModelCatalogEntry::fromJson(json);
    // The platforms keep the order of the document.
    EXPECT_EQ(entry.supportedPlatforms, (QList<Platform>{Platform::macos, Platform::linux}));
    EXPECT_EQ(entry.qualityLabel, QualityLabel::balanced);
    // The comparison covers the whole object, so it also proves that no licence key is written
    // when none was read. An added empty one would make the two differ.
    EXPECT_EQ(entry.toJson(), json);

    // With a licence present, the same trip has to carry it both ways.
    json["license"] = "Apache-2.0";
    const ModelCatalogEntry licensed = ModelCatalogEntry::fromJson(json);
    EXPECT_EQ(licensed.licenseName, "Apache-2.0");
    EXPECT_EQ(licensed.toJson(), json);
}

// The catalogue shipped with the program: every entry a real, pinned file that Linux users can
// install, with its licence named.
TEST(ModelCatalog, BundledCatalogueIsValidAndOffersLinuxModels)
{
    // From here on the data is the program's own catalogue, so a bad entry added to it fails this
    // test.
    const Result<ModelCatalog> bundled = ModelCatalog::loadBundled();
    ASSERT_TRUE(bundled.isSuccess()) << bundled.toString().toStdString();
    ASSERT_GE(bundled.value().entries.size(), 5);
    for (const ModelCatalogEntry &entry : bundled.value().entries) {
        // Puts the id of the entry into failure messages, since the checks are the same for every
        // entry.
        SCOPED_TRACE(entry.id.toStdString());
        EXPECT_TRUE(entry.supportedPlatforms.contains(Platform::linux));
        EXPECT_FALSE(entry.licenseName.isEmpty());
        // Compares the host exactly, so a subdomain or another site does not pass.
        EXPECT_EQ(entry.downloadUrl.host(), "huggingface.co");
        // Pinned to a commit: files under a branch name get replaced in place.
        EXPECT_FALSE(entry.downloadUrl.path().contains("/resolve/main/"));
        // The ending may be in either case, such as .gguf or .GGUF.
        EXPECT_TRUE(entry.downloadUrl.path().endsWith(".gguf", Qt::CaseInsensitive));
        // Entries whose licence name mentions research are kept out of the bundled list.
        EXPECT_FALSE(entry.licenseName.contains("research", Qt::CaseInsensitive));
    }
}
