/*
 * Runs XdgAutostart against real files in a temporary tree and lets outside tools say what those
 * files mean: desktop-file-validate judges an entry, dex reports what a login would start, and gio
 * launches one entry for real. The class under test receives its folders as arguments, while dex
 * is pointed at the same tree through environment variables. A typical test turns autostart on or
 * off, reads the state back with isEnabled() and then checks that against a tool's answer.
 */
#include "platform/xdgautostart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using quillon::host::XdgAutostart;

namespace {

/// A user's autostart folder and one system-wide folder, both empty, and the real tools that
/// read them: desktop-file-validate and dex, the runner openbox-style sessions use.
class XdgAutostartTest : public ::testing::Test
{
protected:
    // Both paths end in autostart because dex looks for that name under XDG_CONFIG_HOME and under
    // the folders in XDG_CONFIG_DIRS. dexWouldRun() sets those to config and xdg, so the names
    // here and there must change together.
    QString userDirectory() const { return root.filePath(QStringLiteral("config/autostart")); }
    QString systemDirectory() const { return root.filePath(QStringLiteral("xdg/autostart")); }

    XdgAutostart autostartFor(const QString &executable) const
    {
        return XdgAutostart(userDirectory(), {systemDirectory()}, executable);
    }

    void installSystemEntry() const
    {
        QDir().mkpath(systemDirectory());
        QFile file(systemDirectory() + QStringLiteral("/quillon.desktop"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Quillon\nExec=/usr/bin/quillon\n");
    }

    /// What dex would start at login ("Executing command: ..." lines), without starting it.
    QString dexWouldRun() const
    {
        QProcess dex;
        // Starting from the real environment keeps PATH and the like for dex. Only the two XDG
        // variables are replaced, which keeps the login entries of the machine running the test
        // out of the output.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), root.filePath(QStringLiteral("xdg")));
        dex.setProcessEnvironment(environment);
        // -a goes through the autostart folders, -d makes that a dry run, and -e names the desktop
        // that an entry's OnlyShowIn and NotShowIn are matched against.
        dex.start(QStringLiteral("dex"), {QStringLiteral("-a"), QStringLiteral("-d"), QStringLiteral("-e"), QStringLiteral("Openbox")});
        // If dex is missing or hangs, this fails the test; otherwise the empty output would
        // satisfy the checks that quillon is absent.
        EXPECT_TRUE(dex.waitForFinished(10000));
        return QString::fromUtf8(dex.readAllStandardOutput() + dex.readAllStandardError());
    }

    static void expectValid(const QString &path)
    {
        QProcess validate;
        // With stderr merged in, the check for empty output below also catches complaints that
        // leave the exit code at 0.
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(QStringLiteral("desktop-file-validate"), {path});
        ASSERT_TRUE(validate.waitForFinished(10000));
        EXPECT_EQ(validate.exitCode(), 0);
        EXPECT_EQ(validate.readAll(), QByteArray());
    }

    QTemporaryDir root;
};

} // namespace

TEST_F(XdgAutostartTest, EnablingWritesAValidEntryThatTheSessionRunsAndDisablingRemovesIt)
{
    XdgAutostart autostart = autostartFor(QStringLiteral("/opt/quillon/bin/quillon"));
    EXPECT_FALSE(autostart.isEnabled());

    EXPECT_EQ(autostart.setEnabled(true), std::nullopt);
    EXPECT_TRUE(autostart.isEnabled());
    expectValid(autostart.userEntryPath());
    EXPECT_TRUE(dexWouldRun().contains(QStringLiteral("/opt/quillon/bin/quillon"))) << dexWouldRun().toStdString();

    EXPECT_EQ(autostart.setEnabled(false), std::nullopt);
    EXPECT_FALSE(autostart.isEnabled());
    // With no system-wide entry to cover, off means no file at all, not a file that says off.
    EXPECT_FALSE(QFile::exists(autostart.userEntryPath()));
    EXPECT_FALSE(dexWouldRun().contains(QStringLiteral("quillon")));

    EXPECT_EQ(autostart.setEnabled(false), std::nullopt); // already off
}

// An entry in the user's folder takes precedence over a system-wide one with the same file name,
// so a user can override a file they may not delete. Turning off must therefore leave a valid file
// in the user's folder, where the test above expects none.
TEST_F(XdgAutostartTest, AnEntryInstalledSystemWideIsHiddenRatherThanIgnored)
{
    installSystemEntry();
    XdgAutostart autostart = autostartFor(QStringLiteral("/usr/bin/quillon"));
    EXPECT_TRUE(autostart.isEnabled());

    EXPECT_EQ(autostart.setEnabled(false), std::nullopt);
    EXPECT_FALSE(autostart.isEnabled());
    expectValid(autostart.userEntryPath());
    EXPECT_FALSE(dexWouldRun().contains(QStringLiteral("quillon"))) << dexWouldRun().toStdString();

    EXPECT_EQ(autostart.setEnabled(true), std::nullopt);
    EXPECT_TRUE(autostart.isEnabled());
    EXPECT_TRUE(dexWouldRun().contains(QStringLiteral("/usr/bin/quillon")));
}

TEST_F(XdgAutostartTest, AProgramPathWithSpacesAndQuotesStartsThatProgram)
{
    // Quotes and a dollar sign must not become shell syntax. GLib's launcher (GNOME, Xfce and
    // others) follows the entry format's quoting rules; dex does not unescape inside quotes, so
    // it only checks the common case, a folder with spaces.
    const QString spacedFolder = root.filePath(QStringLiteral("my apps"));
    const QString oddFolder = root.filePath(QStringLiteral("my apps/\"q\" $HOME `x`"));
    ASSERT_TRUE(QDir().mkpath(oddFolder));
    const QString marker = root.filePath(QStringLiteral("started-as"));
    for (const QString &folder : {spacedFolder, oddFolder}) {
        QFile program(folder + QStringLiteral("/quillon"));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        // Each program is a script that writes the path it was started as into the marker. printf
        // %s adds no line break, so the marker can be compared whole; arg() fills in %1 and leaves
        // %s alone.
        program.write(QStringLiteral("#!/bin/sh\nprintf %s \"$0\" > '%1'\n").arg(marker).toUtf8());
        program.setPermissions(program.permissions() | QFile::ExeOwner);
    }

    XdgAutostart spaced = autostartFor(spacedFolder + QStringLiteral("/quillon"));
    EXPECT_EQ(spaced.setEnabled(true), std::nullopt);
    expectValid(spaced.userEntryPath());
    EXPECT_TRUE(spaced.isEnabled()); // read back through the quoting
    EXPECT_TRUE(dexWouldRun().contains(spacedFolder + QStringLiteral("/quillon"))) << dexWouldRun().toStdString();

    XdgAutostart odd = autostartFor(oddFolder + QStringLiteral("/quillon"));
    EXPECT_EQ(odd.setEnabled(true), std::nullopt);
    expectValid(odd.userEntryPath());
    EXPECT_TRUE(odd.isEnabled());
    EXPECT_FALSE(spaced.isEnabled()); // the entry starts the other program now
    QProcess gio;
    gio.start(QStringLiteral("gio"), {QStringLiteral("launch"), odd.userEntryPath()});
    ASSERT_TRUE(gio.waitForFinished(10000));
    EXPECT_EQ(gio.exitCode(), 0) << gio.readAllStandardError().toStdString();
    QFile startedAs(marker);
    // gio may return before the script has run, and the shell creates the marker before printf
    // fills it, so waiting for mere existence could end in reading an empty file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return startedAs.exists() && startedAs.size() > 0; }, 10000));
    ASSERT_TRUE(startedAs.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(startedAs.readAll()), oddFolder + QStringLiteral("/quillon"));
}

TEST_F(XdgAutostartTest, AnEntryForTheProgramBeforeItMovedCountsAsOffAndTurningOnRepairsIt)
{
    struct Case
    {
        const char *name;
        bool systemWide;
    };
    for (const Case c : {Case{"the user's entry", false}, Case{"a system-wide entry", true}}) {
        SCOPED_TRACE(c.name);
        // The first round leaves an entry in the user's folder, which would cover the system-wide
        // one in the second.
        QDir(userDirectory()).removeRecursively();
        QDir(systemDirectory()).removeRecursively();
        if (c.systemWide)
            installSystemEntry(); // starts /usr/bin/quillon
        else
            ASSERT_EQ(autostartFor(QStringLiteral("/usr/bin/quillon")).setEnabled(true), std::nullopt);
        ASSERT_TRUE(dexWouldRun().contains(QStringLiteral("/usr/bin/quillon")));

        XdgAutostart moved = autostartFor(QStringLiteral("/opt/quillon/bin/quillon"));
        EXPECT_FALSE(moved.isEnabled());

        EXPECT_EQ(moved.setEnabled(true), std::nullopt);
        EXPECT_TRUE(moved.isEnabled());
        expectValid(moved.userEntryPath());
        const QString atLogin = dexWouldRun();
        EXPECT_TRUE(atLogin.contains(QStringLiteral("/opt/quillon/bin/quillon"))) << atLogin.toStdString();
        EXPECT_FALSE(atLogin.contains(QStringLiteral("/usr/bin/quillon"))) << atLogin.toStdString();
    }
}

// The entry is written with the link's path and looked up with the target's, so isEnabled() cannot
// pass by comparing the two as text.
TEST_F(XdgAutostartTest, AnEntryThroughALinkToTheProgramIsTheProgramsOwn)
{
    const QString program = root.filePath(QStringLiteral("quillon"));
    const QString link = root.filePath(QStringLiteral("bin/quillon"));
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("bin"))));
    ASSERT_TRUE(QFile::link(program, link));

    ASSERT_EQ(autostartFor(link).setEnabled(true), std::nullopt);
    EXPECT_TRUE(autostartFor(program).isEnabled());
}

TEST_F(XdgAutostartTest, AnUnwritableFolderIsReportedNotIgnored)
{
    // A file where the autostart folder should be.
    QDir().mkpath(root.filePath(QStringLiteral("config")));
    // A regular file in this place stops the folder from being created whatever the permissions
    // are, so the test also works for root.
    QFile blocker(userDirectory());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    XdgAutostart autostart = autostartFor(QStringLiteral("/usr/bin/quillon"));
    const auto failure = autostart.setEnabled(true);
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains(userDirectory())) << failure->toStdString();
    EXPECT_FALSE(autostart.isEnabled());
}
