// Emacs and gvim, the real programs, under the whole program on a private X server: a prompt
// chosen in the palette lands at their cursor, an accepted enhancement takes the place of their
// selection, and no key of Quillon's does anything else there (in Emacs Ctrl+V scrolls and
// Ctrl+C starts a command; in Vim Ctrl+V starts a block or quotes the next key).
#include "await.h"
#include "data/database/appdatabase.h"
#include "presentation/enhancement/enhancementmodalcontroller.h"
#include "presentation/palette/palettecontroller.h"
#include "presentation/providers/appcontainer.h"
#include "presentation/window/windowservice.h"
#include "wholeprogram.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace quillon;
using namespace quillon::host;

namespace {

const QString promptContent = QStringLiteral("Summarise the thread in three bullet points");

// The random model writes any kind of line break; the editors keep line feeds.
QString withLineFeeds(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

class EmacsVimDesktopTest : public test::WholeProgramTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startProgram(QStringLiteral(QUILLON_TINY_MODELS_DIR "/tiny-qwen2.gguf")));
        // The palette's only prompt: Enter on its list pastes it.
        test::await(app->container().database().createPrompt(promptContent, std::nullopt, QStringLiteral("Summary")));
    }

    /// Starts command on a file holding text, with a home of its own so that no settings of the
    /// machine's user apply; the window once it is in front.
    std::optional<WindowInfo> startEditor(const QString &className, const QStringList &command, const QString &text)
    {
        QFile file(editedFile);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        file.close();
        const QStringList arguments = QStringList{QStringLiteral("HOME=") + directory.path()} + command + QStringList{editedFile};
        return startInFront(QStringLiteral("env"), arguments,
                            [className](const WindowInfo &window) { return window.className == className; });
    }

    /// Emacs without its init files, serving emacsclient.
    std::optional<WindowInfo> startEmacs(const QString &text)
    {
        auto window = startEditor(QStringLiteral("Emacs"),
                                  {QStringLiteral("emacs"), QStringLiteral("-Q"), QStringLiteral("--eval"), QStringLiteral("(server-start)")}, text);
        const bool serving = QTest::qWaitFor([&] { return run(QStringLiteral("emacsclient"), {QStringLiteral("--eval"), QStringLiteral("t")}); }, 15000);
        return serving ? window : std::nullopt;
    }

    /// The value of expression evaluated in the buffer Emacs shows, as Emacs prints it.
    QString emacs(const QString &expression)
    {
        QString printed;
        run(QStringLiteral("emacsclient"),
            {QStringLiteral("--eval"), QStringLiteral("(with-current-buffer (window-buffer (selected-window)) %1)").arg(expression)},
            &printed);
        return printed.trimmed();
    }

    QString emacsText()
    {
        const QString copy = directory.filePath(QStringLiteral("buffer.txt"));
        emacs(QStringLiteral("(let ((coding-system-for-write 'utf-8-unix)) (write-region nil nil \"%1\" nil 'quiet))").arg(copy));
        QFile file(copy);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    /// Every key Emacs received that is no paste there: C-v (22) scrolls, C-c (3) starts a command.
    QString emacsKeysOtherThanPastes()
    {
        return emacs(QStringLiteral("(format \"%S\" (delq nil (mapcar (lambda (k) (car (memq k '(3 22)))) (recent-keys))))"));
    }

    std::optional<WindowInfo> startGvim(const QString &text)
    {
        auto window = startEditor(QStringLiteral("Gvim"),
                                  {QStringLiteral("gvim"), QStringLiteral("-f"), QStringLiteral("--servername"), vimServer}, text);
        const bool serving = QTest::qWaitFor([&] { return !gvim(QStringLiteral("1")).isEmpty(); }, 15000);
        return serving ? window : std::nullopt;
    }

    /// The value of expression in gvim.
    QString gvim(const QString &expression)
    {
        QString printed;
        run(QStringLiteral("gvim"), {QStringLiteral("--servername"), vimServer, QStringLiteral("--remote-expr"), expression}, &printed);
        return printed.endsWith(u'\n') ? printed.chopped(1) : printed;
    }

    QString gvimText() { return gvim(QStringLiteral("join(getline(1, '$'), \"\\n\")")); }
    /// "n" for Normal mode, "i" for Insert, "v" for Visual, "\x16" for a block.
    QString gvimMode() { return gvim(QStringLiteral("mode()")); }

    /// Opens the palette on the editor in front and pastes the prompt with Enter.
    void pastePromptFromThePalette()
    {
        key(QStringLiteral("ctrl+shift+p"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shell().windowService().isHidden(); }, 10000)) << "the palette never came up";
        ASSERT_TRUE(waitForActivePid(getpid())) << "the palette did not get the keyboard";
        EXPECT_EQ(palette().selectedText(), std::nullopt);
        key(QStringLiteral("Return"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell().windowService().isHidden(); }, 10000)) << "the palette stayed up";
    }

    /// Accept on the enhancement of the editor's selection, once it is done; the text the
    /// selection is to be replaced with.
    QString acceptTheEnhancementOf(const QString &selected)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return palette().enhancement() != nullptr; }, 10000)) << "the enhancement dialog never came up";
        if (!palette().enhancement())
            return {};
        EnhancementModalController &modal = *palette().enhancement();
        EXPECT_EQ(modal.conversation().originalPrompt(), selected);
        waitForComparison(modal);
        const QString enhanced = withLineFeeds(modal.enhancedText());
        EXPECT_FALSE(enhanced.trimmed().isEmpty());
        key(QStringLiteral("Return"));
        return enhanced;
    }

    /// Runs an editor's client; the event loop keeps going meanwhile, since the editor may be
    /// asking Quillon for the text it pastes.
    static bool run(const QString &program, const QStringList &arguments, QString *printed = nullptr)
    {
        QProcess process;
        process.start(program, arguments);
        const bool ended = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000);
        const bool ok = ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        if (printed)
            *printed = QString::fromUtf8(process.readAllStandardOutput());
        return ok;
    }

    QTemporaryDir directory;
    const QString editedFile = directory.filePath(QStringLiteral("notes.txt"));
    const QString vimServer = QStringLiteral("QUILLONTEST%1").arg(getpid());
};

} // namespace

TEST_F(EmacsVimDesktopTest, APromptFromThePaletteLandsAtEmacsCursor)
{
    ASSERT_TRUE(startEmacs(QStringLiteral("Notes:\n")));
    key(QStringLiteral("ctrl+End"));
    ASSERT_NO_FATAL_FAILURE(pastePromptFromThePalette());
    EXPECT_TRUE(QTest::qWaitFor([&] { return emacsText() == QStringLiteral("Notes:\n") + promptContent; }, 10000))
        << "Emacs holds: " << emacsText().toStdString();

    // Without a region the enhance hot-key finds nothing to take, and sends nothing to find it.
    key(QStringLiteral("ctrl+shift+e"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return palette().isManualEnhanceRowShown(); }, 10000)) << "the hot-key opened nothing";
    EXPECT_EQ(palette().enhancement(), nullptr);
    EXPECT_EQ(emacsKeysOtherThanPastes().toStdString(), "\"nil\"") << emacs(QStringLiteral("(format \"%S\" (recent-keys))")).toStdString();
}

TEST_F(EmacsVimDesktopTest, AnEnhancementAcceptedOverAnEmacsRegionTakesItsPlace)
{
    const auto window = startEmacs(QStringLiteral("draft a note about the release\nkeep this line\n"));
    ASSERT_TRUE(window);
    // Selected as a user does; Emacs announces the active region by taking PRIMARY.
    key(QStringLiteral("ctrl+Home"));
    key(QStringLiteral("shift+End"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.desktop().selections().primaryOwnedBy(window->id); }, 10000));

    // The palette opens on the region, read without a key; Enter enhances it.
    const QString region = QStringLiteral("draft a note about the release");
    key(QStringLiteral("ctrl+shift+p"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return palette().selectedText() == region; }, 10000)) << "the palette missed the region";
    ASSERT_TRUE(waitForActivePid(getpid())) << "the palette did not get the keyboard";
    key(QStringLiteral("Return"));

    const QString enhanced = acceptTheEnhancementOf(region);
    ASSERT_FALSE(enhanced.isEmpty());
    const QString expected = enhanced + QStringLiteral("\nkeep this line\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return withLineFeeds(emacsText()) == expected; }, 15000))
        << "Emacs holds: " << emacsText().toUtf8().toPercentEncoding().toStdString()
        << "\nexpected: " << expected.toUtf8().toPercentEncoding().toStdString();
    EXPECT_EQ(emacsKeysOtherThanPastes().toStdString(), "\"nil\"") << emacs(QStringLiteral("(format \"%S\" (recent-keys))")).toStdString();
}

TEST_F(EmacsVimDesktopTest, APromptFromThePaletteLandsInGvimInNormalAndInInsertMode)
{
    ASSERT_TRUE(startGvim(QStringLiteral("alpha\n")));

    ASSERT_NO_FATAL_FAILURE(pastePromptFromThePalette());
    EXPECT_TRUE(QTest::qWaitFor([&] { return gvimText() == promptContent + QStringLiteral("alpha"); }, 10000))
        << "gvim holds: " << gvimText().toStdString();
    EXPECT_EQ(gvimMode().toStdString(), "n");

    key(QStringLiteral("A")); // appending at the end of the line
    ASSERT_TRUE(QTest::qWaitFor([&] { return gvimMode() == QStringLiteral("i"); }, 5000));
    ASSERT_NO_FATAL_FAILURE(pastePromptFromThePalette());
    const QString both = promptContent + QStringLiteral("alpha") + promptContent;
    EXPECT_TRUE(QTest::qWaitFor([&] { return gvimText() == both; }, 10000)) << "gvim holds: " << gvimText().toStdString();
    EXPECT_EQ(gvimMode().toStdString(), "i");
    // After a Ctrl+V the user's Escape would land in the text as a character.
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return gvimMode() == QStringLiteral("n"); }, 5000)) << gvimMode().toStdString();
    EXPECT_EQ(gvimText().toStdString(), both.toStdString());
}

TEST_F(EmacsVimDesktopTest, AnEnhancementAcceptedOverAGvimVisualSelectionTakesItsPlace)
{
    const auto window = startGvim(QStringLiteral("draft a note about the release\nkeep this line\n"));
    ASSERT_TRUE(window);
    // Visual mode from the start to the end of the first line's text; gvim puts it into PRIMARY.
    xdotool({QStringLiteral("key"), QStringLiteral("g"), QStringLiteral("g"), QStringLiteral("0"), QStringLiteral("v"),
             QStringLiteral("g"), QStringLiteral("underscore")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.desktop().selections().primaryOwnedBy(window->id); }, 10000))
        << "gvim's Visual selection never reached PRIMARY; gvim is in mode \"" << gvimMode().toStdString() << '"';
    ASSERT_EQ(gvimMode().toStdString(), "v");

    key(QStringLiteral("ctrl+shift+e"));
    const QString enhanced = acceptTheEnhancementOf(QStringLiteral("draft a note about the release"));
    ASSERT_FALSE(enhanced.isEmpty());
    const QString expected = enhanced + QStringLiteral("\nkeep this line");
    EXPECT_TRUE(QTest::qWaitFor([&] { return withLineFeeds(gvimText()) == expected; }, 15000))
        << "gvim holds: " << gvimText().toUtf8().toPercentEncoding().toStdString()
        << "\nexpected: " << expected.toUtf8().toPercentEncoding().toStdString();
    EXPECT_EQ(gvimMode().toStdString(), "n");
}
