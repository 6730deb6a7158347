// The whole program on a private X server: an import chosen in the settings goes through the
// desktop's portal where one runs, else through Qt's real file dialog answered with real key presses.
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
#include "quickitems.h"
#include "standinfilechooserportal.h"
#include "wholeprogram.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::host;

namespace {

// Looks among this process's own widgets, so a dialog shown by the desktop's portal is not found.
// Hidden dialogs are passed over, which lets a null result also mean that the dialog has closed.
QFileDialog *openFileDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Shares the way in and the outcome between the tests, which differ in who answers the question
// for a file. A test sets up its answer, calls chooseImportFromTheSettings and ends with
// expectTheFileImported.
class ImportExportDesktop : public test::WholeProgramTest
{
protected:
    QTemporaryDir directory;
    // Built from directory, so it has to be declared after it.
    const QString file = directory.filePath(QStringLiteral("shared.md"));

    // The user's way in: the tray's settings entry, the settings' import button, then the
    // dialog's button that asks for a file.
    void chooseImportFromTheSettings()
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // One folder and one prompt, which is what the toast's "1 prompt imported, 1 folder
        // imported" counts. Only the last line is the prompt's content.
        out.write("# Haiku\nFolder: Poems\n\nWrite a haiku about the sea\n");
        out.close();

        ASSERT_NO_FATAL_FAILURE(startProgram());
        TrayService &tray = static_cast<TrayMenuIcon &>(*shell().services().tray).service();
        QAction *entry = nullptr;
        // The entry is looked up by object name and polled for, since the menu may not be filled
        // yet when the program has just started.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (entry = tray.menu().findChild<QAction *>(QStringLiteral("settings"))); }, 10000));

        entry->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return app->window().isVisible(); }, 5000));
        QQuickItem *settingsImport = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            // value(0) gives null for an empty list, so the wait goes on until the button exists.
            return (settingsImport = test::itemsNamed(app->window().contentItem(), QStringLiteral("settingsImportButton")).value(0));
        }, 5000));
        // The click goes to a point in the window, so a button scrolled out of view would be
        // missed.
        test::scrollIntoView(settingsImport);
        QTest::mouseClick(&app->window(), Qt::LeftButton, Qt::NoModifier,
                          settingsImport->mapToScene(QPointF(settingsImport->width() / 2, settingsImport->height() / 2)).toPoint());
        QQuickItem *button = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return (button = test::itemsNamed(app->window().contentItem(), QStringLiteral("importButton")).value(0)) && button->isVisible();
        }, 5000));
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        // Returns without waiting for what the click opens; that differs between the tests, so
        // they wait themselves.
        QTest::mouseClick(&app->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    void expectTheFileImported()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return app->container().toast().message() == QLatin1String("1 prompt imported, 1 folder imported");
        }, 10000)) << app->container().toast().message().toStdString();
        // Reads the database as well, so the import is proved by what was stored and not just by
        // the message.
        const QList<Prompt> prompts = test::await(app->container().database().getAllPrompts());
        ASSERT_EQ(prompts.size(), 1);
        EXPECT_EQ(prompts.first().content, QStringLiteral("Write a haiku about the sea"));
    }
};

TEST_F(ImportExportDesktop, AnImportFromTheSettingsAsksTheDesktopPortalOverThePalette)
{
    // On the bus before the program starts, so the portal is there when the import asks for a
    // file.
    test::StandInFileChooserPortal portal;
    ASSERT_TRUE(portal.isRegistered());
    // Portals answer with URIs, not paths. The file itself is written later, by
    // chooseImportFromTheSettings.
    portal.uris = {QUrl::fromLocalFile(file).toString()};

    ASSERT_NO_FATAL_FAILURE(chooseImportFromTheSettings());

    ASSERT_NO_FATAL_FAILURE(expectTheFileImported());
    ASSERT_EQ(portal.questions.size(), 1);
    EXPECT_EQ(portal.questions.constFirst().title, QStringLiteral("Import Prompts"));
    // The portal's form for an X11 parent is the window id in hexadecimal: id 26 gives "x11:1a".
    EXPECT_EQ(portal.questions.constFirst().parentWindow, QStringLiteral("x11:") + QString::number(app->window().winId(), 16));
    EXPECT_FALSE(openFileDialog());
}

TEST_F(ImportExportDesktop, AnImportFromTheSettingsGoesThroughTheFileDialog)
{
    ASSERT_NO_FATAL_FAILURE(chooseImportFromTheSettings());

    QFileDialog *dialog = nullptr;
    // Being visible isn't enough: xdotool types into the active window, so the dialog must have
    // the keyboard first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = openFileDialog()) && dialog->isActiveWindow(); }, 10000))
        << "the file dialog did not open with the keyboard";
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Import Prompts"));
    EXPECT_EQ(dialog->windowHandle()->transientParent(), &app->window()) << "the dialog would open beneath the palette";
    // Types the full path as the file name, and Return then accepts it. Both runs block the event
    // loop, so the dialog handles the keys during the wait that follows.
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), file});
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});

    ASSERT_NO_FATAL_FAILURE(expectTheFileImported());
    EXPECT_FALSE(openFileDialog());
}

} // namespace
