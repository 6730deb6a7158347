// The whole program on a private X server: the host and the application library wired as the
// quillon executable wires them, the tiny generated model installed, and a real editor as the
// application the user works in.
#include "appmain.h"
#include "hostprogram.h"
#include "hotkeys/x11hotkeyservice.h"
#include "presentation/enhancement/enhancementmodalcontroller.h"
#include "presentation/palette/palettecontroller.h"
#include "presentation/providers/appcontainer.h"
#include "presentation/startup/appshell.h"
#include "quickitems.h"
#include "scriptedinferencerunner.h"
#include "wholeprogram.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

using namespace quillon;
using namespace quillon::host;

namespace {

const QString selectedText = QStringLiteral("write a short note to my team about the release moving to friday");

class EnhanceAnywhereDesktopTest : public test::WholeProgramTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startProgram(QStringLiteral(QUILLON_TINY_MODELS_DIR "/tiny-qwen2.gguf")));
    }

    /// The editor with its starting text selected, in front.
    void startEditorWithSelection()
    {
        ASSERT_TRUE(startInFront(QStringLiteral(QUILLON_TEST_EDITOR), {editorOutput, selectedText}))
            << "the editor never became active";
    }


    QString editorText() const
    {
        QFile file(editorOutput);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }


    /// Accepts the comparison with Enter and waits for the editor to hold the result.
    void acceptAndExpectReplaced(EnhancementModalController &modal)
    {
        ASSERT_NO_FATAL_FAILURE(waitForComparison(modal));
        // The editor keeps line breaks as plain line feeds; the random model writes any kind.
        QString enhanced = modal.enhancedText();
        enhanced.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        ASSERT_FALSE(enhanced.trimmed().isEmpty());

        // Enter on the comparison accepts: the result is pasted over the still selected text.
        key(QStringLiteral("Return"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return editorText() == enhanced; }, 15000))
            << "the editor holds: " << editorText().toUtf8().toPercentEncoding().toStdString()
            << "\nexpected: " << enhanced.toUtf8().toPercentEncoding().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !app->window().isVisible(); }, 5000)) << "the window stayed up";
    }


    /// mousepad on a file of that text, all of it selected, in front.
    void startMousepadWithSelection(const QByteArray &text)
    {
        const QString path = directory.filePath(QStringLiteral("notes.txt"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        const auto editor = startInFront(QStringLiteral("mousepad"), {path}, [](const WindowInfo &window) {
            return window.className == QStringLiteral("Mousepad");
        });
        ASSERT_TRUE(editor) << "mousepad never became active";
        key(QStringLiteral("ctrl+a"));
        // The editor announces its selection on PRIMARY once the key is handled.
        ASSERT_TRUE(QTest::qWaitFor([&] { return host.desktop().selections().primaryOwnedBy(editor->id); }, 10000));
    }

    QQuickItem *shownItem(const char *name) const
    {
        return test::visibleItem(app->window().contentItem(), QString::fromLatin1(name));
    }

    QTemporaryDir directory;
    const QString editorOutput = directory.filePath(QStringLiteral("editor.txt"));
};

/// The processor time this process has used, in milliseconds.
double processorMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

class EnhanceAnywhereModelRepliesDesktopTest : public EnhanceAnywhereDesktopTest
{
protected:
    void SetUp() override
    {
        adjustEnvironment = [model = model](AppEnvironment &environment) { environment.inferenceRunner = model; };
        EnhanceAnywhereDesktopTest::SetUp();
    }

    QQuickItem *dialogItem(const char *name) const
    {
        return test::itemsNamed(app->window().contentItem(), QString::fromLatin1(name)).value(0);
    }

    // Replies a model may give that the tiny model cannot be made to give on demand.
    std::shared_ptr<test::ScriptedRunner> model = std::make_shared<test::ScriptedRunner>();
};

} // namespace

TEST_F(EnhanceAnywhereDesktopTest, TheHotkeyEnhancesTheSelectionAndAcceptReplacesIt)
{
    startEditorWithSelection();

    // On screen means a frame drawn with the dialog in it, at full opacity.
    QElapsedTimer clock;
    qint64 shownAfter = -1;
    QObject::connect(&app->window(), &QQuickWindow::frameSwapped, &app->window(), [&] {
        if (shownAfter < 0 && palette().enhancement() && app->window().isVisible())
            shownAfter = clock.elapsed();
    });
    clock.start();
    key(QStringLiteral("ctrl+shift+e"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownAfter >= 0; }, 10000)) << "the enhancement dialog never came up";
    std::printf("[measure] enhance hot-key -> dialog on screen: %lld ms\n", static_cast<long long>(shownAfter));

    EnhancementModalController &modal = *palette().enhancement();
    EXPECT_EQ(modal.conversation().originalPrompt(), selectedText);
    acceptAndExpectReplaced(modal);
}

TEST_F(EnhanceAnywhereDesktopTest, TheFloatingButtonEnhancesTheSelectionWithoutTakingItsFocus)
{
    startEditorWithSelection();

    // Selecting with the keyboard, as a user would, announces the selection to the desktop.
    QElapsedTimer clock;
    key(QStringLiteral("ctrl+End"));
    clock.start();
    key(QStringLiteral("ctrl+shift+Home"));
    ASSERT_TRUE(QTest::qWaitFor([] { return overlayButton() != nullptr; }, 5000)) << "the button never appeared";
    std::printf("[measure] keyboard selection -> floating button shown: %lld ms\n", static_cast<long long>(clock.elapsed()));
    ASSERT_NO_FATAL_FAILURE(clickTheFloatingButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return palette().enhancement() != nullptr; }, 10000))
        << "clicking the button opened nothing";
    EXPECT_EQ(palette().enhancement()->conversation().originalPrompt(), selectedText);
    // The click left the editor in front with its text selected, so the result lands over it.
    acceptAndExpectReplaced(*palette().enhancement());
}

// A reply that is protocol JSON without a prompt: the dialog says so and offers "Try Again", and
// no key pastes that JSON over the user's text.
TEST_F(EnhanceAnywhereModelRepliesDesktopTest, AReplyWithoutAPromptShowsTheFailureAndPastesNothing)
{
    const QString prompt = QStringLiteral("Write a short, friendly note telling my team the release moves to Friday.");
    model->replies = {QStringLiteral(R"({"action":"final","enhanced":""})"),
                      QStringLiteral(R"({"action":"final","enhanced":"%1"})").arg(prompt)};
    startEditorWithSelection();

    key(QStringLiteral("ctrl+shift+e"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return palette().enhancement() != nullptr; }, 10000))
        << "the enhancement dialog never came up";
    EnhancementModalController &modal = *palette().enhancement();
    ASSERT_TRUE(QTest::qWaitFor([&] { return modal.phaseName() != QLatin1String("loading"); }, 15000));
    ASSERT_EQ(modal.phaseName().toStdString(), "error") << "shown as the enhanced prompt: "
                                                          << modal.enhancedText().toStdString();
    EXPECT_EQ(modal.errorViewTitle(), u"Something went wrong");
    EXPECT_EQ(modal.errorViewBody(), u"The local model returned no prompt. Please try again.");
    EXPECT_FALSE(modal.hasResult());
    QQuickItem *accept = dialogItem("acceptButton");
    ASSERT_NE(accept, nullptr);
    EXPECT_FALSE(accept->isVisible());

    // Enter, the key that accepts a result, lands on "Try Again": the model is asked once more.
    QQuickItem *tryAgain = dialogItem("tryAgainButton");
    ASSERT_NE(tryAgain, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tryAgain->hasActiveFocus(); }, 5000)) << "Try Again never took focus";
    key(QStringLiteral("Return"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return modal.phaseName() != QLatin1String("error"); }, 5000))
        << "Enter did not try again";
    ASSERT_NO_FATAL_FAILURE(waitForComparison(modal));
    EXPECT_EQ(modal.enhancedText(), prompt);
    EXPECT_EQ(editorText(), selectedText) << "something was pasted before a prompt was accepted";
    acceptAndExpectReplaced(modal);
}

// 144 KB selected is far more than the model's context holds: the dialog says so with the figures,
// offers no retry that could only fail again, and nothing on screen keeps moving over the failure.
TEST_F(EnhanceAnywhereDesktopTest, ATextTooLongForTheModelSaysHowLongAndNothingMoves)
{
    QByteArray text;
    for (int line = 0; text.size() < 144 * 1024; ++line)
        text += "Line " + QByteArray::number(line) + ": the quick brown fox jumps over the lazy dog again.\n";
    ASSERT_NO_FATAL_FAILURE(startMousepadWithSelection(text));

    key(QStringLiteral("ctrl+shift+e"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return palette().enhancement() != nullptr; }, 20000))
        << "the enhancement dialog never came up";
    EnhancementModalController &modal = *palette().enhancement();
    ASSERT_TRUE(QTest::qWaitFor([&] { return modal.phaseName() != QLatin1String("loading"); }, 60000));
    ASSERT_EQ(modal.phaseName().toStdString(), "error");
    EXPECT_FALSE(modal.hasFunMessage());
    EXPECT_EQ(modal.errorViewTitle().toStdString(), "Too long for the model");
    const QRegularExpressionMatch figures
        = QRegularExpression(QStringLiteral("^This text is too long for the model: (\\d+) tokens, at most (\\d+)\\. "
                                            "Select a shorter part and try again\\.$"))
              .match(modal.errorViewBody());
    ASSERT_TRUE(figures.hasMatch()) << modal.errorViewBody().toStdString();
    const int tokens = figures.captured(1).toInt();
    const int most = figures.captured(2).toInt();
    std::printf("[measure] 144 KB selected: %d tokens, at most %d\n", tokens, most);
    EXPECT_GT(most, 0);
    EXPECT_GT(tokens, 10 * most);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownItem("errorView") != nullptr; }, 5000));
    EXPECT_EQ(shownItem("tryAgainButton"), nullptr) << "a retry can only fail again";

    // The glow fades out and its rotation stops; once the last frames of that are drawn, the
    // window draws none at all.
    QQuickItem *glow = test::itemsNamed(app->window().contentItem(), QStringLiteral("glowBorder")).value(0);
    ASSERT_NE(glow, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !glow->property("turning").toBool() && !glow->isVisible(); }, 5000))
        << "the glow keeps turning over the failure";
    int frames = 0;
    QElapsedTimer sinceFrame;
    sinceFrame.start();
    QObject::connect(&app->window(), &QQuickWindow::frameSwapped, &app->window(), [&] {
        ++frames;
        sinceFrame.restart();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return sinceFrame.elapsed() > 500; }, 5000)) << "something on screen keeps moving";
    frames = 0;
    const double processorBefore = processorMs();
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(2000); // a turn of the glow takes 3 s; a spinner's 0.9 s
    std::printf("[measure] over the failure: %d frames, %.1f %% of a core in 2 s\n", frames,
                100.0 * (processorMs() - processorBefore) / double(clock.elapsed()));
    EXPECT_EQ(frames, 0) << "something on screen keeps moving";
    EXPECT_TRUE(app->window().isVisible());
}
