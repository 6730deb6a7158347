#include "storetestsupport.h"

#include <QProcess>

namespace quillon::test {
namespace {

struct Acknowledged
{
    QHash<qint64, QString> created;
    QSet<qint64> used;
};

// Runs the writer on the file until it has acknowledged `count` more writes, then kills it with
// SIGKILL the moment that acknowledgement is read, while it is busy with the next write.
void runWriterUntilKilled(const QString &path, const QString &prefix, int count, Acknowledged &acknowledged)
{
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(QStringLiteral(QUILLON_CRASH_WRITER), {path, prefix});
    ASSERT_TRUE(writer.waitForStarted(10000)) << writer.errorString().toStdString();

    int seen = 0;
    while (seen < count) {
        if (!writer.canReadLine()) {
            ASSERT_TRUE(writer.waitForReadyRead(30000)) << "writer stopped acknowledging";
        }
        while (seen < count && writer.canReadLine()) {
            const QStringList words = QString::fromUtf8(writer.readLine()).trimmed().split(QLatin1Char(' '));
            ASSERT_GE(words.size(), 2);
            const qint64 id = words[1].toLongLong();
            if (words[0] == QLatin1String("created"))
                acknowledged.created.insert(id, words.value(2));
            else
                acknowledged.used.insert(id);
            ++seen;
        }
    }
    writer.kill(); // SIGKILL: no destructor, no close, no flush runs in the writer
    ASSERT_TRUE(writer.waitForFinished(10000));
    EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);
}

TEST(CrashSafety, EveryAcknowledgedWriteSurvivesSigkill)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quillon.db"));

    // Several kills in a row also prove that a file left by a killed writer opens and takes
    // more writes.
    Acknowledged acknowledged;
    for (const int count : {1, 17, 40}) {
        SCOPED_TRACE(count);
        runWriterUntilKilled(path, QStringLiteral("run%1").arg(count), count, acknowledged);
        if (HasFatalFailure())
            return;
    }

    AppDatabase db(path, std::make_shared<SystemClock>());
    QHash<qint64, Prompt> stored;
    for (const Prompt &prompt : await(db.getAllPrompts()))
        stored.insert(prompt.id, prompt);

    ASSERT_FALSE(acknowledged.created.isEmpty());
    for (auto it = acknowledged.created.cbegin(); it != acknowledged.created.cend(); ++it) {
        SCOPED_TRACE(it.key());
        ASSERT_TRUE(stored.contains(it.key()));
        EXPECT_EQ(stored[it.key()].content, it.value());
        if (acknowledged.used.contains(it.key())) {
            EXPECT_EQ(stored[it.key()].usageCount, 1);
        }
    }
}

} // namespace
} // namespace quillon::test
