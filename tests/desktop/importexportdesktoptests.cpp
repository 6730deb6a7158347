// The whole program on a private X server: an import chosen in the settings goes through the
// desktop's portal where one runs, else through Qt's real file dialog answered with real key presses.
// With the desktop's own portal (xdg-desktop-portal and its GTK dialogs), import and export go
// through the real GTK file chooser.
#include "appmain.h"
#include "hostprogram.h"
#include "hotkeys/x11hotkeyservice.h"
#include "presentation/palette/palettecontroller.h"
#include "presentation/providers/appcontainer.h"
#include "presentation/startup/appshell.h"
#include "presentation/startup/desktopservices.h"
#include "presentation/toast/toast.h"
#include "presentation/tray/trayservice.h"
#include "await.h"
#include "data/database/appdatabase.h"
#include "desktopportal.h"
#include "quickitems.h"
#include "screenshots.h"
#include "standinfilechooserportal.h"
#include "wholeprogram.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::host;
using quillon::test::DesktopPortal;

namespace {

// Searches this process's own top-level widgets, so it needs no pointer from the program. A hidden
// dialog does not count, which lets the tests read null both as "never opened" and as "closed
// again". A chooser drawn by another process, as the GTK one is, is not among these widgets.
QFileDialog *openFileDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Shared steps for the import and export tests. The program is not started up front: a test that
// needs prompts in the library calls startProgram() itself and adds them, otherwise
// chooseImportFromTheSettings() starts it. Tests that want the desktop portal keep a portal object
// alive while the dialog is asked for; without one the program falls back to Qt's dialog.
class ImportExportDesktop : public test::WholeProgramTest
{
protected:
    // Must stay declared before file, whose initializer asks it for a path; members are
    // initialized in declaration order.
    QTemporaryDir directory;
    QString file = directory.filePath(QStringLiteral("shared.md"));
    // One prompt: the heading is its title, the "Folder:" line its folder, the rest its content.
    // expectTheFileImported() relies on exactly this text, counting 1 prompt and 1 folder.
    QByteArray fileText = "# Haiku\nFolder: Poems\n\nWrite a haiku about the sea\n";

    // The user's way in: the tray's settings entry, the settings' import button, then the
    // dialog's button that asks for a file.
    void chooseImportFromTheSettings()
    {
        // The file is written on each call, so a test can change file and fileText beforehand and
        // they take effect here.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(fileText);
        // Closing flushes the buffered bytes, so the program reads the whole file later.
        out.close();

        // A test that filled the library first, or a second round in the same test, already has
        // the program running.
        if (!app) {
            // An ASSERT inside a helper only returns from that helper. The wrapper makes the
            // caller stop as well, here and at the other helper calls.
            ASSERT_NO_FATAL_FAILURE(startProgram());
        }
        ASSERT_NO_FATAL_FAILURE(openTheSettings());
        ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("settingsImportButton")));
        ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("importButton")));
    }

    void openTheSettings()
    {
        // The cast is unchecked: it holds as long as the program's tray service is a TrayMenuIcon.
        TrayService &tray = static_cast<TrayMenuIcon &>(*shell().services().tray).service();
        QAction *entry = nullptr;
        // The lambda assigns and tests in one go: findChild gives null until the menu holds the
        // entry, so after a successful wait entry can be used.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (entry = tray.menu().findChild<QAction *>(QStringLiteral("settings"))); }, 10000));
        entry->trigger();
        // This passes at once if the window was already up, so it does not prove that the settings
        // are showing; click() waits for the button itself.
        ASSERT_TRUE(QTest::qWaitFor([&] { return app->window().isVisible(); }, 5000));
    }

    /// Clicks the button with that name in the program's window once it shows.
    void click(const QString &button)
    {
        QQuickItem *item = nullptr;
        // Looked up anew on each poll, because the item may not exist yet when the dialog has only
        // just been asked for.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (item = test::visibleItem(app->window().contentItem(), button)) != nullptr; }, 5000))
            << button.toStdString();
        // Qt Quick calls an item visible even when it is scrolled out of its view, where a click
        // at its position would miss it.
        test::scrollIntoView(item);
        test::click(item);
    }

    /// Chooses a file in the GTK file dialog the way a user does who knows its path: Ctrl+L
    /// opens the location field of an open dialog (a save dialog's name field takes a path as
    /// it is), then the path and Return.
    void chooseInTheGtkDialog(const DesktopPortal &portal, const QString &path, bool saving)
    {
        // xdotool's keys go to whichever window has the keyboard, so typing before the dialog is
        // active would land in the program's own window.
        ASSERT_TRUE(waitForActivePid(portal.dialogsProcessId())) << "the GTK file dialog did not take the keyboard";
        // When saving, Ctrl+A selects the suggested name so that the typed path replaces it
        // instead of being added to it.
        key(saving ? QStringLiteral("ctrl+a") : QStringLiteral("ctrl+l"));
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), path});
        key(QStringLiteral("Return"));
    }

    void expectTheFileImported()
    {
        // The message names shared.md and one folder, so this fits only the fixture's default file
        // and text, imported into a library without that folder.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return app->container().toast().message() == QLatin1String("Imported 1 prompt from shared.md; 1 folder imported");
        }, 10000)) << app->container().toast().message().toStdString();
        const QList<Prompt> prompts = test::await(app->container().database().getAllPrompts());
        // The import must be the only prompt, so a test that adds prompts beforehand cannot use
        // this helper. Stopping here also keeps first() off an empty list.
        ASSERT_EQ(prompts.size(), 1);
        EXPECT_EQ(prompts.first().content, QStringLiteral("Write a haiku about the sea"));
    }
};

TEST_F(ImportExportDesktop, AnImportFromTheSettingsAsksTheDesktopPortalOverThePalette)
{
    test::StandInFileChooserPortal portal;
    ASSERT_TRUE(portal.isRegistered());
    // The portal answers with URIs rather than paths, hence the conversion.
    portal.uris = {QUrl::fromLocalFile(file).toString()};

    ASSERT_NO_FATAL_FAILURE(chooseImportFromTheSettings());

    ASSERT_NO_FATAL_FAILURE(expectTheFileImported());
    ASSERT_EQ(portal.questions.size(), 1);
    EXPECT_EQ(portal.questions.constFirst().title, QStringLiteral("Import Prompts"));
    // The portal takes its parent window as "x11:" and the window id in hexadecimal: id 27262983
    // becomes "x11:1a00007".
    EXPECT_EQ(portal.questions.constFirst().parentWindow, QStringLiteral("x11:") + QString::number(app->window().winId(), 16));
    EXPECT_FALSE(openFileDialog());
}

TEST_F(ImportExportDesktop, AnImportFromTheSettingsGoesThroughTheFileDialog)
{
    ASSERT_NO_FATAL_FAILURE(chooseImportFromTheSettings());

    QFileDialog *dialog = nullptr;
    // The dialog must be active as well as visible, since the path is typed with real key presses
    // next.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = openFileDialog()) && dialog->isActiveWindow(); }, 10000))
        << "the file dialog did not open with the keyboard";
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Import Prompts"));
    EXPECT_EQ(dialog->windowHandle()->transientParent(), &app->window()) << "the dialog would open beneath the palette";
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), file});
    // This is the object name of the name field in Qt's widget dialog.
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    // execute() returns when xdotool exits, but the key events still wait for this process's event
    // loop. Return must not be sent before the whole path has arrived, or a cut-off name would be
    // accepted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return name->text() == file; }, 5000)) << name->text().toStdString();
    // While Qt's completion list is open, Return takes the completion and leaves the dialog open;
    // the user presses it once more.
    for (int presses = 0; presses < 3 && openFileDialog(); ++presses) {
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        // The wait ends when the dialog or the completion list has closed. Its result is ignored
        // because the loop condition looks at the dialog again: with the list open, the first
        // Return closes the list and the second accepts the file.
        QTest::qWaitFor([&] { return !openFileDialog() || !QApplication::activePopupWidget(); }, 2000);
    }

    ASSERT_NO_FATAL_FAILURE(expectTheFileImported());
    EXPECT_FALSE(openFileDialog());
}

struct ImportCase
{
    // Becomes part of the test's name, so it must be unique among the cases and made of letters,
    // digits and underscores.
    const char *name;
    const char *fileName;
    // Raw bytes rather than a QString, so that a case can hold Windows line endings or, as the
    // Latin-1 case does, an 0xE9 byte that is not valid UTF-8 where it stands.
    QByteArray text;
    const char *toast;
    // The contents in the order getAllPrompts() returns them, without the prompt the test adds
    // itself. Empty when the file is refused as a whole.
    QStringList importedContents;

    // GoogleTest finds this through argument-dependent lookup and prints the case's name instead
    // of the object's bytes.
    friend void PrintTo(const ImportCase &c, std::ostream *out) { *out << c.name; }
};

class ImportResultDesktop : public ImportExportDesktop, public ::testing::WithParamInterface<ImportCase>
{
};

// What the import says is what it did: every entry it left out is counted with its reason, text
// reads as written or not at all, and imported prompts stay out of the tray's recent prompts.
TEST_P(ImportResultDesktop, TheToastSaysWhatTheImportDidAndItsPromptsCountAsNeverUsed)
{
    // Both members must be set before chooseImportFromTheSettings(), which writes the file from
    // them.
    file = directory.filePath(QString::fromUtf8(GetParam().fileName));
    fileText = GetParam().text;
    test::StandInFileChooserPortal portal;
    ASSERT_TRUE(portal.isRegistered());
    portal.uris = {QUrl::fromLocalFile(file).toString()};
    // Started here and not by the import step, because the used prompt has to be in the library
    // before the import.
    ASSERT_NO_FATAL_FAILURE(startProgram());
    AppDatabase &database = app->container().database();
    const qint64 used = test::await(database.createPrompt(QStringLiteral("my daily prompt"), std::nullopt, QStringLiteral("Daily")));
    // The use is what sets this prompt apart from the imported ones, which must count as never
    // used.
    test::await(database.incrementUsage(used));

    ASSERT_NO_FATAL_FAILURE(chooseImportFromTheSettings());

    const QString toast = QString::fromUtf8(GetParam().toast);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->container().toast().message() == toast; }, 10000))
        << app->container().toast().message().toStdString();
    // value(0) gives null for an empty list, so a missing item fails the next check instead of
    // crashing.
    QQuickItem *shown = test::itemsNamed(app->window().contentItem(), QStringLiteral("toastMessage")).value(0);
    ASSERT_TRUE(shown);
    // The message property always holds the full text, so only the drawn item can tell whether it
    // was cut short.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown->isVisible() && !shown->property("truncated").toBool(); }, 5000))
        << "the toast cuts its message short";
    QStringList contents;
    for (const Prompt &prompt : test::await(database.getAllPrompts())) {
        if (prompt.id != used)
            contents.append(prompt.content);
    }
    EXPECT_EQ(contents, GetParam().importedContents);
    TrayService &tray = static_cast<TrayMenuIcon &>(*shell().services().tray).service();
    const QList<QAction *> entries = tray.menu().actions();
    // The recent prompts follow their header in the menu, so the entry right after it is the first
    // of them.
    const auto header = std::find_if(entries.cbegin(), entries.cend(),
                                     [](QAction *entry) { return entry->objectName() == QLatin1String("recent_header"); });
    ASSERT_NE(header, entries.cend());
    EXPECT_EQ((*std::next(header))->text(), QStringLiteral("Daily")) << "the prompt the user used comes first";
}

INSTANTIATE_TEST_SUITE_P(
    Files, ImportResultDesktop,
    ::testing::Values(
        ImportCase{"csvWithRowsLeftOut", "prompts.csv",
                   "act,prompt\r\nLinux Terminal,act as a terminal\r\nHuge,\"" + QByteArray(144 * 1024, 'x') + "\"\r\n"
                       + QByteArray(201, 't') + ",c\r\nNo prompt\r\nEmpty,\r\nOpen,\"never closed\r\nLost,row\r\n",
                   "Imported 1 prompt from prompts.csv; 5 not imported (1 with an unterminated quote from line 7, 1 with too few fields, "
                   "1 without content, 1 with content over 50000 characters, 1 with a title over 200 characters)",
                   {QStringLiteral("act as a terminal")}},
        ImportCase{"markdownWithWindowsLineEndings", "windows.md",
                   "# One\r\n\r\nfirst\r\nlines\r\n\r\n---\r\n\r\n# Two\r\n\r\nsecond\r\n", "Imported 2 prompts from windows.md",
                   {QStringLiteral("first\nlines"), QStringLiteral("second")}},
        ImportCase{"markdownInLatin1", "latin1.md", "# Caf\xE9\n\nUn caf\xE9 cr\xE8me\n",
                   "Could not read \"latin1.md\": line 1 is not UTF-8 text. Save it as UTF-8 and import it again.", {}}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST_F(ImportExportDesktop, TheDesktopsOwnPortalImportsAndExportsThroughItsGtkDialog)
{
    DesktopPortal portal(directory.path());
    ASSERT_TRUE(portal.isReady());

    ASSERT_NO_FATAL_FAILURE(chooseImportFromTheSettings());
    ASSERT_NO_FATAL_FAILURE(chooseInTheGtkDialog(portal, file, false));
    ASSERT_NO_FATAL_FAILURE(expectTheFileImported());
    EXPECT_FALSE(openFileDialog());

    const QString exported = directory.filePath(QStringLiteral("exported.md"));
    ASSERT_NO_FATAL_FAILURE(openTheSettings());
    ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("settingsExportButton")));
    ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("exportButton")));
    ASSERT_NO_FATAL_FAILURE(chooseInTheGtkDialog(portal, exported, true));
    QByteArray written;
    // Waits for the content and not just for the file, which can exist before its text has been
    // written.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QFile in(exported);
        return in.open(QIODevice::ReadOnly) && (written = in.readAll()).contains("Write a haiku about the sea");
    }, 10000)) << "nothing was exported to the path typed into the dialog";
    EXPECT_TRUE(written.contains("Haiku"));
    EXPECT_FALSE(openFileDialog());
}

/// Names folder as the user's documents folder, as the desktop's user-dirs file does.
void useAsDocumentsFolder(const QString &folder)
{
    // On Linux QStandardPaths reads the documents folder from this file. It is closed when the
    // function returns, so the entry is complete before a dialog is asked for.
    QFile dirs(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
    dirs.write("XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(folder) + "\"\n");
}

// Both of the program's ways to ask for a file open where a user keeps documents, not in the
// working directory; where the desktop names no such folder that exists, in the home folder.
TEST_F(ImportExportDesktop, TheFileDialogsOpenInTheDocumentsFolder)
{
    QTemporaryDir documents;
    // Both rounds run in the same program, so the second passes only if the folder is looked up
    // again for each dialog and not remembered from the first.
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "documents folder" : "no documents folder");
        // "gone" is never created, so the second round names a folder that does not exist.
        const QString folder = exists ? documents.path() : directory.filePath(QStringLiteral("gone"));
        const QString expected = exists ? documents.path() : QDir::homePath();
        ASSERT_NO_FATAL_FAILURE(useAsDocumentsFolder(folder));

        {
            // The block ends the portal's life, so the export below finds none and uses Qt's
            // dialog. It also lets the next round register a new one.
            test::StandInFileChooserPortal portal;
            ASSERT_TRUE(portal.isRegistered());
            portal.response = 1; // the user closes the chooser
            ASSERT_NO_FATAL_FAILURE(chooseImportFromTheSettings());
            ASSERT_TRUE(QTest::qWaitFor([&] { return portal.questions.size() == 1; }, 10000));
            // The portal protocol passes current_folder as a byte array ending in a null byte, so
            // the expected value needs that byte too.
            EXPECT_EQ(portal.questions.constFirst().options.value(QStringLiteral("current_folder")).toByteArray(),
                      QFile::encodeName(expected) + '\0');
            // Cancelling the chooser leaves the import dialog open. It is closed here so that the
            // export starts from the plain palette.
            ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("closeButton")));
            ASSERT_TRUE(QTest::qWaitFor([&] { return palette().visibleDialogName().isEmpty(); }, 5000));
        }

        // No portal: Qt's own dialog.
        ASSERT_NO_FATAL_FAILURE(openTheSettings());
        ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("settingsExportButton")));
        ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("exportButton")));
        QFileDialog *dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = openFileDialog()); }, 10000)) << "no file dialog opened";
        EXPECT_EQ(dialog->directory().absolutePath(), expected);
        // Rejecting closes the file dialog without an export; the program's export dialog stays up
        // and is closed separately.
        dialog->reject();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !openFileDialog(); }, 5000));
        ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("closeButton")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return palette().visibleDialogName().isEmpty(); }, 5000));
    }
}

// The export names the file written and how many prompts went into it.
TEST_F(ImportExportDesktop, AnExportSaysHowManyPromptsWentToWhichFile)
{
    test::StandInFileChooserPortal portal;
    ASSERT_TRUE(portal.isRegistered());
    const QString exported = directory.filePath(QStringLiteral("my prompts.md"));
    portal.uris = {QUrl::fromLocalFile(exported).toString()};
    ASSERT_NO_FATAL_FAILURE(startProgram());
    AppDatabase &database = app->container().database();
    test::await(database.createPrompt(QStringLiteral("first"), std::nullopt, QStringLiteral("One")));
    test::await(database.createPrompt(QStringLiteral("second"), std::nullopt, QStringLiteral("Two")));

    ASSERT_NO_FATAL_FAILURE(openTheSettings());
    ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("settingsExportButton")));
    ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("exportButton")));

    ASSERT_TRUE(QTest::qWaitFor([&] { return app->container().toast().message() == QLatin1String("Exported 2 prompts to my prompts.md"); }, 10000))
        << app->container().toast().message().toStdString();
    // The text alone would not show whether the toast is styled as a success.
    EXPECT_EQ(app->container().toast().type(), Toast::Type::success);
    EXPECT_TRUE(QFile::exists(exported));
}

// Importing what the library already holds changes nothing: no green check that flashes by,
// but the dialog stays, saying so, until the user closes it.
TEST_F(ImportExportDesktop, AnImportThatChangesNothingStaysInTheDialogSayingSo)
{
    test::StandInFileChooserPortal portal;
    ASSERT_TRUE(portal.isRegistered());
    portal.uris = {QUrl::fromLocalFile(file).toString()};
    ASSERT_NO_FATAL_FAILURE(startProgram());
    AppDatabase &database = app->container().database();
    const qint64 poems = test::await(database.getOrCreateFolder(QStringLiteral("Poems")))->id;
    // Same title, folder and content as the fixture's default file, so its only entry is already
    // in the library.
    test::await(database.createPrompt(QStringLiteral("Write a haiku about the sea"), poems, QStringLiteral("Haiku")));

    ASSERT_NO_FATAL_FAILURE(chooseImportFromTheSettings());

    QQuickItem *outcome = nullptr;
    // Fetched on every poll, and tested for null before use, since the item may only appear once
    // the import has finished.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        outcome = test::itemsNamed(app->window().contentItem(), QStringLiteral("importUnchangedOutcome")).value(0);
        return outcome && outcome->isVisible();
    }, 10000)) << "the dialog does not say that nothing changed; the toast says "
               << app->container().toast().message().toStdString();
    EXPECT_EQ(outcome->property("text").toString(), QStringLiteral("Nothing imported from shared.md; 1 skipped (already in the library)"));
    EXPECT_FALSE(app->container().toast().isVisible());
    EXPECT_EQ(palette().visibleDialogName(), QStringLiteral("import"));
    // Still the one prompt added above: the skipped entry made no second copy.
    EXPECT_EQ(test::await(database.getAllPrompts()).size(), 1);
    test::saveScreenshot(app->window(), QStringLiteral("import-changed-nothing"));

    ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("closeButton")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return palette().visibleDialogName().isEmpty(); }, 5000));
}

// The toast an import ends with shows over the palette, whose footer's key hints stay readable.
TEST_F(ImportExportDesktop, TheImportsToastLeavesThePalettesKeyHintsReadable)
{
    test::StandInFileChooserPortal portal;
    ASSERT_TRUE(portal.isRegistered());
    portal.uris = {QUrl::fromLocalFile(file).toString()};

    ASSERT_NO_FATAL_FAILURE(chooseImportFromTheSettings());
    ASSERT_NO_FATAL_FAILURE(expectTheFileImported());

    QQuickItem *card = test::itemsNamed(app->window().contentItem(), QStringLiteral("toastCard")).value(0);
    ASSERT_TRUE(card);
    // Positions are compared only once the import dialog is gone and the card has fully faded in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return palette().visibleDialogName().isEmpty() && card->opacity() == 1; }, 5000));
    const QList<QRectF> hints = test::keyHintRects(app->window().contentItem());
    // Without a minimum, an empty list would let the loop below pass without checking anything.
    ASSERT_GE(hints.size(), 4) << "the palette's footer shows its key hints";
    for (const QRectF &hint : hints)
        EXPECT_FALSE(test::sceneRect(card).intersects(hint)) << "the toast covers the key hint at " << hint.x() << ", " << hint.y();
    test::saveScreenshot(app->window(), QStringLiteral("import-toast-over-palette"), 0);
}

} // namespace
