// The whole program on a private X server over a library file it may not write, and over one
// that is damaged: what the user sees in the window, and what stays on disk.
#include "appmain.h"
#include "await.h"
#include "core/utils/clock.h"
#include "data/database/appdatabase.h"
#include "data/database/sqliteconnection.h"
#include "presentation/providers/appcontainer.h"
#include "presentation/root/approotstate.h"
#include "presentation/toast/toast.h"
#include "quickitems.h"
#include "wholeprogram.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace quillon;

namespace {

const QString storyContent = QStringLiteral("Write a story about a lighthouse keeper and the sea");

QString libraryFolder()
{
    QCoreApplication::setApplicationName(QStringLiteral("Quillon"));
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString libraryPath()
{
    return libraryFolder() + QStringLiteral("/quillon.db");
}

/// A library as the program leaves it: written through the store, then closed.
void writeLibrary(int extraPrompts = 0)
{
    QDir().mkpath(libraryFolder());
    AppDatabase store(libraryPath(), std::make_shared<SystemClock>());
    test::await(store.createPrompt(storyContent, std::nullopt, QStringLiteral("Lighthouse")));
    test::await(store.createPrompt(QStringLiteral("Summarise my meeting notes"), std::nullopt, QStringLiteral("Meeting")));
    for (int i = 0; i < extraPrompts; ++i)
        test::await(store.createPrompt(QString(2000, QChar(u'a' + i % 26)), std::nullopt, QStringLiteral("Filler %1").arg(i)));
}

/// Every file of the library's folder with a digest of its bytes.
QMap<QString, QByteArray> folderContents()
{
    QMap<QString, QByteArray> contents;
    for (const QFileInfo &entry : QDir(libraryFolder()).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile file(entry.filePath());
        if (file.open(QIODevice::ReadOnly))
            contents.insert(entry.fileName(), QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return contents;
}

/// Root writes through every file permission by its capability to override them. While this
/// lives, this thread and the threads it starts (the store's among them) go without it, so the
/// kernel refuses their writes to a read-only file or folder as it refuses any user's.
class WithoutRootsOverride
{
public:
    WithoutRootsOverride()
    {
        if (::geteuid() != 0)
            return;
        ::syscall(SYS_capget, &m_header, m_saved);
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_dropped = ::syscall(SYS_capset, &m_header, reduced) == 0;
        EXPECT_TRUE(m_dropped) << "could not give up the capability to override file permissions";
    }
    ~WithoutRootsOverride()
    {
        if (m_dropped)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    WithoutRootsOverride(const WithoutRootsOverride &) = delete;
    WithoutRootsOverride &operator=(const WithoutRootsOverride &) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

class LibraryFileDesktopTest : public test::WholeProgramTest
{
protected:
    [[nodiscard]] QQuickItem *shown(const QString &name) { return test::visibleItem(app->window().contentItem(), name); }
    [[nodiscard]] QString shownText(const QString &name) { return test::visibleText(app->window().contentItem(), name); }
    void click(QQuickItem *item)
    {
        ASSERT_TRUE(item);
        test::click(item);
    }
    [[nodiscard]] int listedPrompts()
    {
        QQuickItem *list = shown(QStringLiteral("paletteList"));
        return list ? list->property("count").toInt() : -1;
    }
    [[nodiscard]] bool toastSays(const QString &message)
    {
        return QTest::qWaitFor([&] { return app->container().toast().message() == message; }, 10000);
    }

    /// Opens the save dialog with Ctrl+N, types the prompt and saves it with Ctrl+Enter.
    void saveThroughTheDialog(const QString &content)
    {
        ASSERT_TRUE(waitForActivePid(::getpid())) << "the palette does not have the keyboard";
        key(QStringLiteral("ctrl+n"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("contentField")) != nullptr; }, 5000));
        ASSERT_NO_FATAL_FAILURE(click(shown(QStringLiteral("contentField"))));
        xdotool({QStringLiteral("type"), content});
        key(QStringLiteral("ctrl+Return"));
    }
};

// A library the user may read but not write (the file, or the folder the journal goes into):
// its prompts are listed, found and pasted, the palette says why nothing can change, a save
// says the same, and not a byte on disk changes, nor does a file appear beside it.
struct ReadOnlyCase
{
    const char *name;
    bool folder; // else the file itself
};

void PrintTo(const ReadOnlyCase &c, std::ostream *out)
{
    *out << c.name;
}

class ReadOnlyLibraryDesktopTest : public LibraryFileDesktopTest, public ::testing::WithParamInterface<ReadOnlyCase>
{
};

TEST_P(ReadOnlyLibraryDesktopTest, ItsPromptsArePastedAndTheNoticeSaysWhyNothingChanges)
{
    const QTemporaryDir editorFolder;
    const QString editorOutput = editorFolder.filePath(QStringLiteral("editor.txt"));
    const auto editor = startInFront(QStringLiteral(QUILLON_TEST_EDITOR), {editorOutput, QStringLiteral("start")});
    ASSERT_TRUE(editor) << "the editor never became active";
    const auto editorText = [&] {
        QFile file(editorOutput);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };

    writeLibrary();
    const QString locked = GetParam().folder ? libraryFolder() : libraryPath();
    const QFileDevice::Permissions permissions = QFile::permissions(locked);
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther
                                                  | (GetParam().folder ? QFileDevice::ExeOwner | QFileDevice::ExeGroup
                                                                               | QFileDevice::ExeOther
                                                                       : QFileDevice::Permissions())));
    const auto unlock = qScopeGuard([&] { QFile::setPermissions(locked, permissions); });
    const QMap<QString, QByteArray> before = folderContents();
    {
        WithoutRootsOverride asAUser;
        ASSERT_NO_FATAL_FAILURE(startProgram());

        key(QStringLiteral("ctrl+shift+p"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("searchField")) != nullptr; }, 5000));
        const QString why = GetParam().folder ? QStringLiteral("Quillon may not write to the folder ") + libraryFolder()
                                              : QStringLiteral("Quillon may not write to quillon.db");
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("readOnlyLibraryNotice")) != nullptr; }, 5000));
        EXPECT_EQ(shownText(QStringLiteral("readOnlyLibraryNotice")),
                  QStringLiteral("Your library is read-only: ") + why + QStringLiteral(". Prompts can be pasted but not changed."));
        EXPECT_TRUE(QTest::qWaitFor([&] { return listedPrompts() == 2; }, 5000)) << "listed: " << listedPrompts();

        // A change is refused with the reason.
        ASSERT_NO_FATAL_FAILURE(saveThroughTheDialog(QStringLiteral("a prompt that cannot be kept")));
        EXPECT_TRUE(toastSays(QStringLiteral("Failed to save prompt: Quillon may not write to the library file")))
            << app->container().toast().message().toStdString();
        key(QStringLiteral("Escape"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("searchField")) != nullptr; }, 5000));

        // Found and pasted into the editor.
        ASSERT_TRUE(waitForActivePid(::getpid()));
        xdotool({QStringLiteral("type"), QStringLiteral("lighthouse")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return listedPrompts() == 1; }, 5000)) << "listed: " << listedPrompts();
        key(QStringLiteral("Return"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return editorText().contains(storyContent); }, 10000))
            << "the editor holds: " << editorText().toStdString();

        app.reset();
    }
    EXPECT_EQ(folderContents(), before) << "the files on disk changed";
}

INSTANTIATE_TEST_SUITE_P(, ReadOnlyLibraryDesktopTest,
                         ::testing::Values(ReadOnlyCase{"TheFile", false}, ReadOnlyCase{"TheFolder", true}),
                         [](const auto &test) { return std::string(test.param.name); });

// A damaged library (bytes that were never a database; a library cut short, as by a full disk
// or a broken copy): the window stays up on a screen that names the file and offers to move it
// aside; after that the file is where the screen said, byte for byte, and the new library works.
struct DamageCase
{
    const char *name;
    std::function<QByteArray()> damagedBytes;
};

void PrintTo(const DamageCase &c, std::ostream *out)
{
    *out << c.name;
}

class DamagedLibraryDesktopTest : public LibraryFileDesktopTest, public ::testing::WithParamInterface<DamageCase>
{
};

TEST_P(DamagedLibraryDesktopTest, IsMovedAsideForANewLibraryAndKeptWhereTheScreenSays)
{
    const QByteArray damaged = GetParam().damagedBytes();
    ASSERT_TRUE(QDir().mkpath(libraryFolder()));
    {
        QFile file(libraryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
    }
    static bool keptUp = false;
    keptUp = false;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
        if (message.contains(QStringLiteral("keeping window visible")))
            keptUp = true;
    });
    test::prepareReturningUser();
    app = std::make_unique<QuillonApplication>(host.appSide(), HostServices{.hotKeys = &hotKeys}, adjustEnvironment);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("libraryDamagedMessage")) != nullptr; }, 20000))
        << "screen: " << app->container().appRootState().screenName().toStdString();
    EXPECT_TRUE(shownText(QStringLiteral("libraryDamagedMessage")).contains(libraryPath()))
        << shownText(QStringLiteral("libraryDamagedMessage")).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return keptUp; }, 20000)) << "start-up never finished";
    qInstallMessageHandler(previous);
    EXPECT_FALSE(shell().windowService().isHidden()) << "start-up tucked the damaged library's screen away";

    ASSERT_NO_FATAL_FAILURE(click(shown(QStringLiteral("moveLibraryAsideButton"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("continueToNewLibraryButton")) != nullptr; }, 10000))
        << shownText(QStringLiteral("libraryMoveError")).toStdString();

    // Where the screen says, next to the library, dated, with every byte it had.
    static const QRegularExpression keptAs(QStringLiteral("^The damaged file is kept as (.+)\\.$"));
    const QString aside = keptAs.match(shownText(QStringLiteral("libraryDamagedMessage"))).captured(1);
    EXPECT_EQ(QFileInfo(aside).absolutePath(), libraryFolder());
    EXPECT_TRUE(QFileInfo(aside).fileName().startsWith(QStringLiteral("quillon-damaged-")
                                                       + QDate::currentDate().toString(Qt::ISODate)))
        << aside.toStdString();
    QFile kept(aside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << aside.toStdString();
    EXPECT_EQ(kept.readAll(), damaged);

    // On to a new, empty library that keeps what is saved.
    ASSERT_NO_FATAL_FAILURE(click(shown(QStringLiteral("continueToNewLibraryButton"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("emptyTitle")) != nullptr; }, 5000));
    EXPECT_EQ(shownText(QStringLiteral("emptyTitle")), QStringLiteral("No prompts yet"));
    ASSERT_NO_FATAL_FAILURE(saveThroughTheDialog(QStringLiteral("the first prompt of the new library")));
    EXPECT_TRUE(toastSays(QStringLiteral("Saved!"))) << app->container().toast().message().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return listedPrompts() == 1; }, 5000)) << "listed: " << listedPrompts();
    app.reset();
    SqliteConnection library(libraryPath());
    EXPECT_EQ(library.queryText("SELECT content FROM prompts"), QStringLiteral("the first prompt of the new library"));
}

INSTANTIATE_TEST_SUITE_P(
    , DamagedLibraryDesktopTest,
    ::testing::Values(DamageCase{"RandomBytes",
                                 [] {
                                     QByteArray bytes(64 * 1024, Qt::Uninitialized);
                                     QRandomGenerator(22).fillRange(reinterpret_cast<quint32 *>(bytes.data()),
                                                                    bytes.size() / 4);
                                     return bytes;
                                 }},
                      DamageCase{"ATruncatedLibrary",
                                 [] {
                                     writeLibrary(40);
                                     QFile file(libraryPath());
                                     file.open(QIODevice::ReadOnly);
                                     return file.readAll().left(file.size() / 2);
                                 }}),
    [](const auto &test) { return std::string(test.param.name); });

} // namespace
