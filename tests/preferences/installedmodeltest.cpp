/*
 * Pins the JSON form of InstalledModel from both sides: the text that toJson writes and what
 * fromJson accepts or refuses. The cases start from one sample record, which they write out, read
 * back or damage one member at a time. Times are compared as instants and also as exact UTC text,
 * and a bad member has to surface as an InstalledModelFormatException that carries its name.
 */
#include "core/models/installedmodel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

using namespace quillon;

namespace {

// Both times carry 250 milliseconds, so a form that dropped the fraction would fail the text
// comparisons.
InstalledModel sampleModel()
{
    return InstalledModel{
        .modelId = QStringLiteral("qwen2.5-1.5b-instruct-q4"),
        .installPath = QStringLiteral("/home/ann/.local/share/Quillon/models/qwen2.5-1.5b-instruct-q4.gguf"),
        .installedAt = QDateTime(QDate(2026, 3, 1), QTime(12, 30, 5, 250), Qt::UTC),
        .lastVerifiedAt = QDateTime(QDate(2026, 3, 1), QTime(12, 30, 5, 250), Qt::UTC),
        // Above 2^53, where a double would round it.
        .bytes = (qint64(1) << 53) + 1,
        .sha256 = QStringLiteral("AB12cd"),
    };
}

} // namespace

TEST(InstalledModel, JsonFormUsesSnakeCaseKeysAndUtcTimes)
{
    InstalledModel model = sampleModel();
    // A local time must still be written as UTC.
    model.installedAt = QDateTime(QDate(2026, 3, 1), QTime(14, 30, 5, 250), QTimeZone(2 * 3600));

    const QJsonObject json = model.toJson();

    // QJsonObject returns its keys sorted, so this list is alphabetical whatever order toJson
    // inserts them in.
    EXPECT_EQ(json.keys(), (QStringList{"bytes", "install_path", "installed_at", "last_verified_at", "model_id", "sha256"}));
    // 14:30:05.250 at two hours ahead of UTC is 12:30:05.250Z.
    EXPECT_EQ(json["installed_at"].toString(), "2026-03-01T12:30:05.250Z");
    EXPECT_EQ(json["last_verified_at"].toString(), "2026-03-01T12:30:05.250Z");
    EXPECT_EQ(json["sha256"].toString(), "AB12cd");
}

TEST(InstalledModel, RoundTripsThroughJsonTextWithEqualHash)
{
    const InstalledModel model = sampleModel();
    // Going through text makes the parser rebuild the size from its digits, which handing over the
    // QJsonObject would skip.
    const QByteArray text = QJsonDocument(model.toJson()).toJson(QJsonDocument::Compact);

    const InstalledModel read = InstalledModel::fromJson(QJsonDocument::fromJson(text).object());

    EXPECT_EQ(read, model);
    EXPECT_EQ(read.bytes, model.bytes);
    EXPECT_EQ(qHash(read), qHash(model));
    InstalledModel other = model;
    // Differs from the sample in letter case alone, so equality has to compare the hash exactly.
    other.sha256 = QStringLiteral("ab12cd");
    EXPECT_NE(other, model);
}

TEST(InstalledModel, ReadsTimesWithAnyOffsetOrPrecisionAsUtc)
{
    QJsonObject json = sampleModel().toJson();
    json["installed_at"] = "2026-03-01T14:30:05.250+02:00";
    // Six fraction digits: .250123 has to come back as the 250 milliseconds of the sample.
    json["last_verified_at"] = "2026-03-01T12:30:05.250123Z";

    const InstalledModel read = InstalledModel::fromJson(json);

    EXPECT_EQ(read.installedAt, sampleModel().installedAt);
    // QDateTime equality compares instants, so a time left at +02:00 would pass the check above;
    // the spec needs its own.
    EXPECT_EQ(read.installedAt.timeSpec(), Qt::UTC);
    EXPECT_EQ(read.lastVerifiedAt, sampleModel().lastVerifiedAt);
}

TEST(InstalledModel, MissingOrMistypedMemberIsReportedByName)
{
    struct Case
    {
        const char *member;
        std::function<void(QJsonObject &)> spoil;
    };
    const Case cases[] = {
        {"model_id", [](QJsonObject &j) { j.remove("model_id"); }},
        {"model_id", [](QJsonObject &j) { j["model_id"] = 7; }},
        {"install_path", [](QJsonObject &j) { j["install_path"] = QJsonValue::Null; }},
        {"installed_at", [](QJsonObject &j) { j.remove("installed_at"); }},
        {"installed_at", [](QJsonObject &j) { j["installed_at"] = 1767225600; }},
        {"last_verified_at", [](QJsonObject &j) { j["last_verified_at"] = "yesterday"; }},
        {"bytes", [](QJsonObject &j) { j.remove("bytes"); }},
        {"bytes", [](QJsonObject &j) { j["bytes"] = "1024"; }},
        {"bytes", [](QJsonObject &j) { j["bytes"] = 10.5; }},
        {"sha256", [](QJsonObject &j) { j["sha256"] = QJsonArray(); }},
    };
    for (const Case &c : cases) {
        // Each case damages a fresh object, so exactly one member is wrong at a time.
        QJsonObject json = sampleModel().toJson();
        c.spoil(json);
        SCOPED_TRACE(QJsonDocument(json).toJson(QJsonDocument::Compact).toStdString());
        try {
            (void)InstalledModel::fromJson(json);
            // Reached when fromJson accepted the damaged object.
            ADD_FAILURE() << "no error";
        } catch (const InstalledModelFormatException &e) {
            EXPECT_EQ(e.member(), QLatin1String(c.member));
            EXPECT_TRUE(e.message().contains(QLatin1String(c.member))) << e.message().toStdString();
        }
    }
}
