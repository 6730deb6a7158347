// The model's whole road with real parts: the app root's views, the download service over
// HTTPS from a server on 127.0.0.1, the tiny generated model and llama.cpp.

#include "modelflowharness.h"

#include "await.h"
#include "httpsservers.h"

#include "core/enhancement/enhancementstrategy.h"
#include "core/inference/modelloader.h"
#include "core/models/modelfiles.h"
#include "presentation/enhancement/enhancementmodalcontroller.h"
#include "presentation/palette/palettecontroller.h"
#include "presentation/providers/installedmodelstate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillon;
using test::ModelFlowHarness;

namespace {

// The installer's state is a variant, so this asks which alternative it holds right now. It only
// reads, which lets the tests use it as a polling condition that runs many times.
bool isInstalled(ModelFlowHarness &app)
{
    return std::holds_alternative<install::Installed>(app.installer().state());
}

// GoogleTest builds a new fixture for each test, so folders and certificates are never shared
// between tests. Within one test, base outlives the harnesses made on it; that is what lets a
// second harness find the data and preferences of the first.
struct ModelFlowTest : ::testing::Test
{
    QTemporaryDir base;
    test::TestCertificates certificates;
    // Serves both as the content a test server can send and as the expected bytes of the installed
    // file.
    const QByteArray model = test::readAll(test::tinyModelPath);

    // A fatal failure here keeps the test body from running. Without the first check, a missing
    // model could turn the later content checks into comparisons of empty with empty.
    void SetUp() override
    {
        ASSERT_FALSE(model.isEmpty()) << "the tiny model was not generated";
        ASSERT_TRUE(certificates.isValid());
    }

    // Each call opens the same base folder, so calling it again after the first harness is
    // destroyed acts as a restart. Tests that must script the file picker build the harness
    // themselves, since this one takes the default picker.
    std::unique_ptr<ModelFlowHarness> start(const QUrl &modelUrl)
    {
        return std::make_unique<ModelFlowHarness>(base.path(), test::tinyCatalog(modelUrl),
                                                  certificates.authorityFile());
    }

    /// The model as recorded after a download, with its file in place.
    static void recordInstalled(ModelFlowHarness &app, const QString &path, const QByteArray &content)
    {
        // Opening a QFile for writing creates the file but not its parent folders. mkpath also
        // succeeds when the folder is already there.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // A fatal assertion leaves only this helper: the test is marked failed, but its caller
        // goes on with the next statement.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing writes out the buffered bytes, so whoever looks at the file next finds its full
        // size.
        file.close();
        InstalledModel record;
        record.modelId = QStringLiteral("tiny-qwen2");
        record.installPath = path;
        // Size and digest come from the content passed in, not from the disk. The record therefore
        // keeps describing the intact file when a test damages or removes it afterwards.
        record.bytes = content.size();
        record.sha256 = test::sha256Hex(content);
        record.installedAt = QDateTime::currentDateTimeUtc();
        record.lastVerifiedAt = record.installedAt;
        app.preferences().setInstalledModel(record);
    }
};

TEST_F(ModelFlowTest, APickedModelDownloadsInstallsLoadsAndEnhances)
{
    test::NginxServer server(certificates);
    ASSERT_TRUE(server.isRunning());
    ASSERT_TRUE(QFile::copy(test::tinyModelPath, server.root() + QStringLiteral("/tiny-qwen2.gguf")));
    auto app = start(server.url(QStringLiteral("/tiny-qwen2.gguf")));
    ASSERT_TRUE(app->show());

    // No model yet: the picker shows the tiny model recommended.
    app->shell->palette().showDialog(PaletteController::Dialog::localModel);
    // The item name is a prefix plus the model's catalogue id. qWaitFor runs the event loop while
    // it polls, so drawing, network traffic and coroutines move on during the wait; a plain sleep
    // would stall them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->visibleItem(QStringLiteral("modelCard_tiny-qwen2")); }, 10000));
    EXPECT_TRUE(app->visibleItem(QStringLiteral("recommendedChip")));
    ASSERT_TRUE(app->click(QStringLiteral("installButton")));

    ASSERT_TRUE(QTest::qWaitFor([&] { return isInstalled(*app); }, 60000)) << "the download never finished";
    // The result is checked in three places that must agree: the container's live state, the file
    // on disk and the stored preferences.
    const std::optional<InstalledModel> installed = app->container->installedModel().current();
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->installPath, modelFilePath(app->modelsDirectory(), QStringLiteral("tiny-qwen2")));
    EXPECT_EQ(test::readAll(installed->installPath), model);
    EXPECT_EQ(app->preferences().getInstalledModel(), installed);
    // The partial file has its own path beside the final one, and nothing may remain there once
    // the install is complete.
    EXPECT_FALSE(QFile::exists(partialFilePath(app->modelsDirectory(), QStringLiteral("tiny-qwen2"))));
    // The dialog now shows the installed model as the active one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->visibleItem(QStringLiteral("modelRow_tiny-qwen2")); }, 5000));

    // The enhancement the user came for runs on the model just downloaded.
    app->shell->palette().closeDialog(PaletteController::Dialog::localModel);
    app->shell->palette().showEnhancementModal(QStringLiteral("write email to boss about late report"));
    EnhancementModalController *enhancement = app->shell->palette().enhancement();
    ASSERT_TRUE(enhancement);
    // The wait ends when loading ends, whichever way it went. A failed enhancement thus stops it
    // at once and is reported with its message by the next check, instead of running into the
    // timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return enhancement->phase() != EnhancementModalController::Phase::loading; },
                                90000));
    EXPECT_NE(enhancement->phase(), EnhancementModalController::Phase::error) << enhancement->errorMessage().toStdString();
}

TEST_F(ModelFlowTest, ADownloadCutShortResumesAfterTheProgramStartsAgain)
{
    using Answer = test::FaultyHttpsServer::Answer;
    // Declared outside the inner block so that one server lives through both runs; its request
    // list then also covers the second start.
    test::FaultyHttpsServer server(certificates, model);
    // The connection drops half-way, then the server is down for the remaining attempts.
    server.plan({Answer::dropMidway, Answer::serviceUnavailable, Answer::serviceUnavailable,
                 Answer::serviceUnavailable});
    // Carries the size of the partial file out of the first run, to be compared with the range the
    // second run asks for.
    qint64 keptBytes = 0;
    {
        auto app = start(server.url(QStringLiteral("/tiny-qwen2.gguf")));
        ASSERT_TRUE(app->show());
        app->shell->palette().showDialog(PaletteController::Dialog::localModel);
        ASSERT_TRUE(app->click(QStringLiteral("installButton")));
        // Waits for the final failure, not for the first dropped connection: the planned answers
        // after the drop are all refusals, so the attempts run out with the partial file still in
        // place.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return std::holds_alternative<install::InstallFailed>(app->installer().state()); }, 60000));
        // QFileInfo gives size 0 for a file that does not exist, so the check below catches a
        // deleted partial file as well as an empty one.
        keptBytes = QFileInfo(partialFilePath(app->modelsDirectory(), QStringLiteral("tiny-qwen2"))).size();
        ASSERT_GT(keptBytes, 0) << "the bytes of the first attempt were thrown away";
    } // the user quits

        auto app = start(server.url(QStringLiteral("/tiny-qwen2.gguf")));
    ASSERT_TRUE(app->show());
    app->shell->palette().showDialog(PaletteController::Dialog::localModel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->visibleItem(QStringLiteral("resumeButton")); }, 10000));
    // Only the start is compared, because what follows the bracket is not fixed by the test.
    EXPECT_TRUE(app->textOf(QStringLiteral("resumeButton")).startsWith(QStringLiteral("Resume download (")))
        << app->textOf(QStringLiteral("resumeButton")).toStdString();
    ASSERT_TRUE(app->click(QStringLiteral("resumeButton")));

    ASSERT_TRUE(QTest::qWaitFor([&] { return isInstalled(*app); }, 60000));
    const QList<test::ReceivedRequest> requests = server.requests();
    ASSERT_FALSE(requests.isEmpty());
    // The range is open-ended and starts at the first byte not yet held. With 5000 bytes kept,
    // offsets 0 to 4999 are on disk and the header must read "bytes=5000-".
    EXPECT_EQ(requests.last().range, QByteArray("bytes=") + QByteArray::number(keptBytes) + "-")
        << "the restart did not pick up where the first run stopped";
    // 206 is Partial Content: the server sent only the rest. A 200 would mean the whole file was
    // sent again.
    EXPECT_EQ(requests.last().status, 206);
    const std::optional<InstalledModel> installed = app->container->installedModel().current();
    ASSERT_TRUE(installed);
    // A gap or an overlap where the two parts join would change the digest, and comparing digests
    // keeps a failure message short.
    EXPECT_EQ(test::sha256Hex(test::readAll(installed->installPath)), test::sha256Hex(model));
}

TEST_F(ModelFlowTest, RecoveryRetryDownloadsTheModelAgainAndGivesBackThePalette)
{
    test::NginxServer server(certificates);
    ASSERT_TRUE(server.isRunning());
    ASSERT_TRUE(QFile::copy(test::tinyModelPath, server.root() + QStringLiteral("/tiny-qwen2.gguf")));
    auto app = start(server.url(QStringLiteral("/tiny-qwen2.gguf")));
    const QString path = modelFilePath(app->modelsDirectory(), QStringLiteral("tiny-qwen2"));
    recordInstalled(*app, path, model);
    // The record stays in the preferences while its file is gone, which is the state the start-up
    // check has to notice.
    ASSERT_TRUE(QFile::remove(path));

    // The recovery state is set before the root is shown, so the first screen drawn is already the
    // recovery screen.
    app->root().setRecoveryState(test::await(app->resolveModel()));
    ASSERT_TRUE(app->show());
    ASSERT_EQ(app->root().screenName(), QStringLiteral("recovery"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->visibleItem(QStringLiteral("recoveryCause")); }, 10000));
    EXPECT_EQ(app->textOf(QStringLiteral("recoveryCause")),
              QStringLiteral("We couldn't find the model file for \"tiny-qwen2\". It may have been deleted or moved."));

    // The key goes to the window and not to a named button, so this also covers that Return alone
    // triggers the retry.
    QTest::keyClick(&app->window, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->root().screenName() == QLatin1String("palette"); }, 60000));
    EXPECT_EQ(test::readAll(path), model);
    EXPECT_NO_THROW(test::await(app->container->modelLoader().requireLoaded()));
}

// What start-up makes of a real model folder after the user or the disk did something to it.
TEST_F(ModelFlowTest, StartUpRecoversFromWhatHappenedToTheModelFile)
{
    // One kind of damage and the cause start-up should report for it; an empty recovery means that
    // start-up carries on and the model must load.
    struct Case
    {
        const char *what;
        std::function<void(const QString &path)> damage;
        std::optional<RecoveryCause> recovery;
    };
    const Case cases[] = {
        {"deleted", [](const QString &path) { QFile::remove(path); }, RecoveryCause::missing},
        {"one byte short", [](const QString &path) { QFile::resize(path, QFileInfo(path).size() - 1); },
         RecoveryCause::sizeMismatch},
        // The digest is not checked at start-up: a changed weight still loads.
        {"one byte changed",
         [](const QString &path) {
             // ReadWrite keeps the existing content, where WriteOnly alone would truncate the
             // file.
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.seek(file.size() - 1);
             const char last = file.read(1).at(0);
             // Reading the byte moved the position to the end of the file. Without seeking back,
             // the write would append a byte and change the size instead of the content.
             file.seek(file.size() - 1);
             // XOR with a non-zero value always gives a different byte, for example 0x00 becomes
             // 0x5a, so the file differs while its length stays the same.
             file.write(QByteArray(1, char(last ^ 0x5a)));
         },
         std::nullopt},
        {"renamed", [](const QString &path) { QFile::rename(path, QFileInfo(path).path() + QStringLiteral("/mine.gguf")); },
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a folder of its own instead of the fixture's base, so a damaged file or
        // an adopted record cannot affect the next case.
        QTemporaryDir folder;
        auto app = std::make_unique<ModelFlowHarness>(folder.path(), test::tinyCatalog(QUrl("https://127.0.0.1:9/m")),
                                                      certificates.authorityFile());
        const QString path = modelFilePath(app->modelsDirectory(), QStringLiteral("tiny-qwen2"));
        recordInstalled(*app, path, model);
        c.damage(path);

        const std::optional<RecoveryState> recovery = test::await(app->resolveModel());
        // Reduces the recovery state to its cause so that both sides are optionals: a deleted file
        // gives missing, an undisturbed start gives nullopt.
        EXPECT_EQ(recovery ? std::optional(recovery->cause) : std::nullopt, c.recovery);
        if (!c.recovery)
            EXPECT_NO_THROW(test::await(app->container->modelLoader().requireLoaded()));
        // The case is recognised by its label, so changing the text in the table without changing
        // it here would silently skip these checks.
        if (QLatin1String(c.what) == QLatin1String("renamed")) {
            // resolve() itself must have rewritten the record: the test stored the old path and
            // nothing else here sets a new one.
            const std::optional<InstalledModel> adopted = app->preferences().getInstalledModel();
            ASSERT_TRUE(adopted);
            EXPECT_EQ(adopted->installPath, app->modelsDirectory() + QStringLiteral("/mine.gguf"));
        }
    }
}

// Offline the download fails; the failure says which model it could not install and offers the
// file the user has instead of sending them back to the cards.
TEST_F(ModelFlowTest, AFailedDownloadOffersAModelFileOfTheUsersOwn)
{
    QTemporaryDir elsewhere;
    const QString own = elsewhere.filePath(QStringLiteral("mine.gguf"));
    ASSERT_TRUE(QFile::copy(test::tinyModelPath, own));
    auto picker = std::make_shared<test::ScriptedPicker>();
    // The picker is shared with the harness, so the answer set here is what the app receives when
    // it asks for a file.
    picker->answer = own;
    ModelFlowHarness app(base.path(), test::tinyCatalog(QUrl("https://127.0.0.1:9/m")), certificates.authorityFile(),
                         picker);
    ASSERT_TRUE(app.show());
    app.shell->palette().showDialog(PaletteController::Dialog::localModel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.visibleItem(QStringLiteral("installButton")); }, 10000));
    ASSERT_TRUE(app.click(QStringLiteral("installButton")));

    ASSERT_TRUE(QTest::qWaitFor([&] { return app.visibleItem(QStringLiteral("failureOwnFileButton")); }, 30000))
        << "no way to a file of the user's own on the failure";
    EXPECT_TRUE(app.textOf(QStringLiteral("installingTitle")).startsWith(QStringLiteral("Could not install ")))
        << app.textOf(QStringLiteral("installingTitle")).toStdString();
    ASSERT_TRUE(app.click(QStringLiteral("failureOwnFileButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return isInstalled(app); }, 30000));
    // The recorded path is the user's own, outside the model folder.
    EXPECT_EQ(app.preferences().getInstalledModel()->installPath, own);
}

TEST_F(ModelFlowTest, AModelFileOfTheUsersOwnIsLoadedAndRecordedWhereItIs)
{
    QTemporaryDir elsewhere;
    const QString own = elsewhere.filePath(QStringLiteral("my model.gguf"));
    ASSERT_TRUE(QFile::copy(test::tinyModelPath, own));
    const QString notAModel = elsewhere.filePath(QStringLiteral("notes.gguf"));
    {
        // The block ends the QFile's life, which flushes and closes it before the app reads the
        // file.
        QFile file(notAModel);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("these are notes, not weights");
    }
    auto picker = std::make_shared<test::ScriptedPicker>();
    ModelFlowHarness app(base.path(), test::tinyCatalog(QUrl("https://127.0.0.1:9/m")), certificates.authorityFile(),
                         picker);
    ASSERT_TRUE(app.show());
    app.shell->palette().showDialog(PaletteController::Dialog::localModel);

    // The refused file comes first, so the checks below can show that a failed choice records no
    // model and that the same button still works afterwards.
    picker->answer = notAModel;
    ASSERT_TRUE(app.click(QStringLiteral("ownFileButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.models().ownFileError().isEmpty(); }, 30000));
    EXPECT_TRUE(app.models().ownFileError().contains(QStringLiteral("notes.gguf")));
    EXPECT_FALSE(app.container->installedModel().hasModel());

    picker->answer = own;
    ASSERT_TRUE(app.click(QStringLiteral("ownFileButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return isInstalled(app); }, 30000));
    const std::optional<InstalledModel> installed = app.preferences().getInstalledModel();
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->installPath, own);
    EXPECT_EQ(installed->bytes, model.size());
    EXPECT_EQ(installed->sha256, test::sha256Hex(model));
    EXPECT_EQ(app.models().ownFileName(), QStringLiteral("my model.gguf"));
    // Only plain files are listed, and a folder that does not exist gives an empty list too.
    EXPECT_TRUE(QDir(app.modelsDirectory()).entryList(QDir::Files).isEmpty()) << "the file was copied";

    // Gone at the next start: recovery offers to choose it again, and choosing it ends recovery.
    const QString moved = elsewhere.filePath(QStringLiteral("moved.gguf"));
    ASSERT_TRUE(QFile::rename(own, moved));
    // Built on the same base, so it reads the record written above, which still names the path the
    // file has just left.
    ModelFlowHarness restarted(base.path(), test::tinyCatalog(QUrl("https://127.0.0.1:9/m")),
                               certificates.authorityFile(), picker);
    restarted.root().setRecoveryState(test::await(restarted.resolveModel()));
    ASSERT_TRUE(restarted.show());
    ASSERT_TRUE(QTest::qWaitFor([&] { return restarted.visibleItem(QStringLiteral("retryButton")); }, 10000));
    EXPECT_EQ(restarted.textOf(QStringLiteral("recoveryCause")),
              QStringLiteral("We couldn't find the model file for \"my model.gguf\". It may have been deleted or moved."));
    // The same picker object now answers with the new place, and the retry button leads to it: a
    // file of the user's own has to be chosen again, not downloaded.
    picker->answer = moved;
    ASSERT_TRUE(restarted.click(QStringLiteral("retryButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return restarted.root().screenName() == QLatin1String("palette"); }, 30000));
    EXPECT_EQ(restarted.preferences().getInstalledModel()->installPath, moved);
}

// Choosing a model file from the computer sweeps only the program's earlier downloads: not the
// user's own file beside them, nor the chosen file when the user reached it through a link to
// the model folder.
TEST_F(ModelFlowTest, ChoosingAFileThroughALinkToTheModelFolderKeepsItAndTheUsersOwnFiles)
{
    auto picker = std::make_shared<test::ScriptedPicker>();
    ModelFlowHarness app(base.path(), test::tinyCatalog(QUrl("https://127.0.0.1:9/m")), certificates.authorityFile(),
                         picker);
    const QDir models(app.modelsDirectory());
    // Creates the model folder itself, which the copies below need because QFile::copy does not
    // make folders.
    ASSERT_TRUE(models.mkpath(QStringLiteral(".")));
    // The three files play different parts: this one will be chosen through the link, mine.gguf is
    // the user's own, and other-1b.gguf stands for an earlier download.
    ASSERT_TRUE(QFile::copy(test::tinyModelPath, models.filePath(QStringLiteral("tiny-qwen2.gguf"))));
    ASSERT_TRUE(QFile::copy(test::tinyModelPath, models.filePath(QStringLiteral("mine.gguf"))));
    ASSERT_TRUE(QFile::copy(test::tinyModelPath, models.filePath(QStringLiteral("other-1b.gguf"))));
    const QString link = base.filePath(QStringLiteral("my models"));
    ASSERT_TRUE(QFile::link(models.path(), link));
    ASSERT_TRUE(app.show());
    app.shell->palette().showDialog(PaletteController::Dialog::localModel);

    // This path and the one inside the model folder are different strings for the same file, so
    // comparing paths as text would miss that the chosen file is among those to be swept.
    picker->answer = link + QStringLiteral("/tiny-qwen2.gguf");
    ASSERT_TRUE(app.click(QStringLiteral("ownFileButton")));

    // Being installed is not enough to go on: the folder is listed only once the handling of the
    // chosen file has ended as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return isInstalled(app) && !app.models().isCheckingOwnFile(); }, 30000));
    // The path is recorded as the user chose it, with the link left unresolved.
    EXPECT_EQ(app.preferences().getInstalledModel()->installPath, *picker->answer);
    // Sorting by name gives the list a fixed order, so it can be compared as a whole.
    EXPECT_EQ(models.entryList(QDir::Files, QDir::Name), (QStringList{"mine.gguf", "tiny-qwen2.gguf"}))
        << "only the earlier download of another catalogue model goes";
}

} // namespace
