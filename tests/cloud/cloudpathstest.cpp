#include "core/updates/appversion.h"
#include "presentation/root/approotstate.h"
#include "presentation/startup/desktopservices.h"
#include "presentation/toast/toast.h"
#include "presentation/tray/trayservice.h"
#include "presentation/updates/updateavailablenotifier.h"
#include "quickitems.h"
#include "signedinuser.h"
#include "standinaccountservice.h"
#include "uiharness.h"

#include <QAction>
#include <QDesktopServices>
#include <QJsonArray>
#include <QMenu>

#include <gtest/gtest.h>

namespace quillon::test {

/// Stands in for the default browser: keeps every address the program asks the desktop to open.
class OpenedPages final : public QObject
{
    Q_OBJECT
public:
    OpenedPages()
    {
        // Qt now calls the slot named "open" for addresses of this scheme instead of starting a
        // browser. The slot is found by name, so renaming it means changing these strings too.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    }
    ~OpenedPages() override
    {
        // URL handlers are registered for the whole process, so they are taken back when the test
        // that set them ends.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
    QList<QUrl> pages;
public Q_SLOTS:
    void open(const QUrl &url) { pages.append(url); }
};

namespace {

const QString releasePath = QStringLiteral("/releases/version.json");
const QString downloadPage = QStringLiteral("https://example.test/download");

QJsonObject releaseDocument(const QString &latest, const QString &minimum)
{
    return {{QStringLiteral("latestVersion"), latest},
            {QStringLiteral("minimumVersion"), minimum},
            {QStringLiteral("downloadPageUrl"), downloadPage}};
}

/// The real palette in the real window, offscreen, against the stand-in service.
class CloudPathsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(standIn.isRunning());
        ASSERT_TRUE(user->signIn());
        // Forgets whatever signing in recorded, so later counts cover the palette's own requests.
        standIn.resetRequests();
    }

    void load(bool withServices = true)
    {
        ui = std::make_unique<UiHarness>(std::function<void(const QString &)>{}, [&](AppEnvironment &environment) {
            // Without services the endpoints keep their defaults while the user stays signed in,
            // so the endpoints are the one difference between the two kinds of build.
            if (withServices)
                environment.endpoints = standIn.endpoints();
            environment.accessTokens = user;
        });
        // The checker comes from the container the harness has just built, so it can be filled in
        // no earlier than here, and it is set before load().
        ui->services.updateChecker = ui->app.container->updateChecker();
        ASSERT_TRUE(ui->load());
    }
    /// What a hot-key does: the window hides, then shows again.
    void showAgain()
    {
        // Each step is awaited, so showing starts from a window that has finished hiding.
        await(ui->shell->windowService().hide());
        await(ui->shell->windowService().show());
    }
    QQuickItem *banner() const { return ui->find("updateBanner"); }
    /// The tray icon's menu as the program builds it, its events going to the palette.
    std::unique_ptr<TrayMenuIcon> trayMenu()
    {
        // The callbacks keep this bare pointer, so the returned icon must not outlive ui. The
        // tests hold it in a local, which is destroyed before the fixture's members.
        AppShell *shell = ui->shell.get();
        auto tray = std::make_unique<TrayMenuIcon>(*ui->app.container, TrayCallbacks{
            .showWindow = [shell] { shell->showFromTray(); },
            .newPrompt = [] {},
            .quit = [] {},
        });
        // The shell is the context object, so the connection ends with it. An action that arrives
        // while no palette is mounted is dropped.
        QObject::connect(&tray->service(), &TrayService::actions, shell, [shell](TrayAction action) {
            if (PaletteController *palette = shell->mountedPalette())
                palette->onTrayAction(action);
        });
        // Awaited so that the entries are in place when a test looks them up.
        await(tray->service().refreshMenu());
        return tray;
    }
    // Finds an entry by object name, which does not depend on its visible text, and returns null
    // when the menu lacks it.
    static QAction *entry(TrayMenuIcon &tray, const QString &key)
    {
        for (QAction *action : tray.service().menu().actions()) {
            if (action->objectName() == key)
                return action;
        }
        return nullptr;
    }

    StandInAccountService standIn;
    std::shared_ptr<SignedInUser> user = std::make_shared<SignedInUser>(standIn);
    OpenedPages opened;
    // Declared last and so destroyed first, while the service, the user and the page recorder
    // still exist.
    std::unique_ptr<UiHarness> ui;
};

TEST_F(CloudPathsTest, ShowingThePaletteOffersANewerVersionOnceInFiveMinutes)
{
    standIn.setReleaseDocument(releaseDocument(QStringLiteral("v1.2.0"), QStringLiteral("0.0.1")));
    load();
    ASSERT_NE(banner(), nullptr);
    EXPECT_FALSE(banner()->isVisible());

    showAgain();
    ASSERT_TRUE(QTest::qWaitFor([&] { return banner()->isVisible(); }, 10000));
    EXPECT_GT(banner()->height(), 0);
    const QList<QQuickItem *> texts = banner()->childItems();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](QQuickItem *item) {
        return item->property("text").toString() == QStringLiteral("Update available: v1.2.0");
    }));
    // The search field moved down under it and still has the keys.
    EXPECT_GE(ui->searchField()->mapToScene({0, 0}).y(), banner()->mapToScene({0, banner()->height()}).y() - 1);

    test::click(banner());
    ASSERT_EQ(opened.pages, QList<QUrl>{QUrl(downloadPage)});

    // Four minutes after the first check, showing again sends no request. Two more minutes make
    // six, past the limit of five, and the next show sends the second.
    ui->app.clock->advanceSeconds(4 * 60);
    showAgain();
    EXPECT_EQ(standIn.count(releasePath), 1);
    ui->app.clock->advanceSeconds(2 * 60);
    showAgain();
    ASSERT_TRUE(QTest::qWaitFor([&] { return standIn.count(releasePath) == 2; }, 10000));
}

TEST_F(CloudPathsTest, TheManualCheckToastsWhatItFound)
{
    load();
    Toast &toast = ui->app.container->toast();
    standIn.setReleaseDocument(releaseDocument(appVersion, QStringLiteral("0.0.1")));
    await(ui->palette().checkForUpdatesManually());
    EXPECT_EQ(toast.message(), QStringLiteral("You are on the latest version (v0.1.0-preview.31)"));
    EXPECT_FALSE(banner()->isVisible());

    // The fault applies to a single request, so the check after this one reaches the release
    // document again.
    standIn.fail(releasePath, {.kind = StandInAccountService::FaultKind::status, .status = 500, .times = 1});
    // The clock is not advanced between these manual checks, yet each one reports a fresh result:
    // the five-minute limit does not hold them back.
    await(ui->palette().checkForUpdatesManually());
    EXPECT_EQ(toast.type(), Toast::Type::error);
    EXPECT_EQ(toast.message(), QStringLiteral("Unable to check for updates right now"));

    // A finished release ranks above its own previews, so 0.1.0 counts as newer than
    // 0.1.0-preview.31.
    standIn.setReleaseDocument(releaseDocument(QStringLiteral("0.1.0"), QStringLiteral("0.0.1")));
    await(ui->palette().checkForUpdatesManually());
    EXPECT_EQ(toast.message(), QStringLiteral("Update available: 0.1.0"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return banner()->isVisible(); }, 5000));
}

// A link anywhere in a text item: what a view that renders the text as markup makes of a tag.
QString linkIn(QQuickItem *text)
{
    // Probes every second pixel along the middle of the item, so a link has to cross that height
    // to be found. An item of zero width is never probed and yields an empty string.
    for (qreal x = 0; x < text->width(); x += 2) {
        QString link;
        // Called by name because linkAt belongs to QML's Text item, whose C++ class is not public.
        QMetaObject::invokeMethod(text, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, x),
                                  Q_ARG(qreal, text->height() / 2));
        if (!link.isEmpty())
            return link;
    }
    return {};
}

TEST_F(CloudPathsTest, AVersionTextFromTheServerShowsAsItIsNeverAsMarkup)
{
    // Begins with 9.0.0 so that it is offered as an update, with the tag placed after the hyphen.
    // The long link text gives linkIn() a wide target.
    const QString version = QStringLiteral("9.0.0-<a href=\"https://example.test/elsewhere\">xxxxxxxxxxxxxxxx</a>");
    standIn.setReleaseDocument(releaseDocument(version, QStringLiteral("0.0.1")));
    load();
    await(ui->palette().checkForUpdatesManually());

    QQuickItem *bannerText = ui->find("updateBannerText");
    ASSERT_NE(bannerText, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return banner()->isVisible(); }, 5000));
    // The property holds the raw string however it is drawn, so this alone would not reveal
    // markup; the link probe below does.
    EXPECT_EQ(bannerText->property("text").toString(), QStringLiteral("Update available: ") + version);
    QQuickItem *toastText = ui->find("toastMessage");
    ASSERT_NE(toastText, nullptr);
    // The width matters: probing a toast that has not been laid out would find no link and pass
    // without testing anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return toastText->isVisible() && toastText->width() > 0; }, 5000));
    for (QQuickItem *text : {bannerText, toastText}) {
        SCOPED_TRACE(text->objectName().toStdString());
        EXPECT_EQ(linkIn(text).toStdString(), "");
    }
}

TEST_F(CloudPathsTest, ARequiredUpdateBlocksTheAppUntilUpdated)
{
    standIn.setReleaseDocument(releaseDocument(QStringLiteral("v1.2.0"), QStringLiteral("v1.0.0")));
    load();
    showAgain();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui->find("updateRequiredModal") != nullptr; }, 10000));
    EXPECT_EQ(ui->app.container->appRootState().screenName(), QStringLiteral("updateRequired"));
    QQuickItem *modal = ui->find("updateRequiredModal");
    EXPECT_EQ(modal->property("currentVersion").toString(), appVersion);
    EXPECT_EQ(modal->property("minimumVersion").toString(), QStringLiteral("v1.0.0"));

    QQuickItem *button = ui->find("downloadUpdateButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->hasActiveFocus(); }, 5000));
    // Escape must neither leave the required-update screen nor hide the window.
    ui->key(Qt::Key_Escape);
    EXPECT_EQ(ui->app.container->appRootState().screenName(), QStringLiteral("updateRequired"));
    EXPECT_FALSE(ui->shell->windowService().isHidden());
    ui->key(Qt::Key_Return);
    ui->key(Qt::Key_Space);
    // Return and Space each press the focused button, hence the same page twice.
    EXPECT_EQ(opened.pages, (QList<QUrl>{QUrl(downloadPage), QUrl(downloadPage)}));
}

TEST_F(CloudPathsTest, TheTrayOpensTheFeedbackDialogWhichSendsTheMessage)
{
    load();
    auto tray = trayMenu();
    QAction *sendFeedback = entry(*tray, QStringLiteral("send_feedback"));
    ASSERT_NE(sendFeedback, nullptr);
    EXPECT_EQ(sendFeedback->text(), QStringLiteral("Send Feedback"));

    // Hidden first, so the later check shows that the tray action itself brings the window back.
    await(ui->shell->windowService().hide());
    sendFeedback->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui->find("feedbackModal") != nullptr; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ui->shell->windowService().isHidden(); }, 5000));
    QQuickItem *send = ui->find("sendButton");
    QQuickItem *field = ui->find("feedbackField");
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 5000));
    EXPECT_FALSE(send->isEnabled());

    // Blanks alone do not count as a message, so the button stays disabled.
    ui->type(QStringLiteral("  "));
    EXPECT_FALSE(send->isEnabled());
    ui->type(QStringLiteral("Great app "));
    // The counter includes blanks: two leading spaces plus the ten characters of "Great app " make
    // 12.
    EXPECT_EQ(ui->find("characterCounter")->property("text").toString(), QStringLiteral("12 / 5000"));
    ASSERT_TRUE(send->isEnabled());

    // A refused message stays, with the error toast.
    standIn.fail(QStringLiteral("/api/feedback"), {.kind = StandInAccountService::FaultKind::status, .status = 500, .times = 1});
    test::click(send);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui->app.container->toast().type() == Toast::Type::error; }, 10000));
    EXPECT_EQ(ui->app.container->toast().message(), QStringLiteral("Couldn't send feedback — please try again"));
    ASSERT_NE(ui->find("feedbackModal"), nullptr);
    // The text is kept exactly as typed, outer spaces included, so the user can send it again.
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("  Great app "));

    ASSERT_TRUE(QTest::qWaitFor([&] { return send->isEnabled(); }, 5000));
    test::click(send);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui->find("feedbackModal") == nullptr; }, 10000));
    EXPECT_EQ(ui->app.container->toast().message(), QStringLiteral("Thanks for your feedback!"));
    const QJsonArray sent = standIn.requests(QStringLiteral("/api/feedback"));
    // The refused attempt and the retry are both recorded, so index 1 is the one that succeeded.
    ASSERT_EQ(sent.size(), 2);
    // The outer "body" is the recorded request's content, itself JSON with a "body" field of its
    // own. That field holds the message without its outer spaces.
    EXPECT_EQ(QJsonDocument::fromJson(sent[1][QStringLiteral("body")].toString().toUtf8()).object()[QStringLiteral("body")],
              QStringLiteral("Great app"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui->searchField()->hasActiveFocus(); }, 5000));
}

TEST_F(CloudPathsTest, ABuildWithoutTheServicesOffersNoneAndSendsNothing)
{
    // This document would block the app if it were fetched, so a stray version check could not go
    // unnoticed.
    standIn.setReleaseDocument(releaseDocument(QStringLiteral("v1.2.0"), QStringLiteral("v1.0.0")));
    load(false);
    auto tray = trayMenu();
    EXPECT_EQ(entry(*tray, QStringLiteral("send_feedback")), nullptr);
    EXPECT_FALSE(ui->palette().hasFeedback());

    // The menu has no such entry, so the action is passed in directly to show that the palette
    // ignores it by itself.
    ui->palette().onTrayAction(TrayAction::sendFeedback);
    showAgain();
    // Nothing is expected to happen, so there is no condition to wait for; a fixed pause gives an
    // unwanted dialog, banner or request time to appear.
    QTest::qWait(300);
    EXPECT_EQ(ui->find("feedbackModal"), nullptr);
    EXPECT_FALSE(banner()->isVisible());
    EXPECT_EQ(ui->app.container->appRootState().screenName(), QStringLiteral("palette"));
    EXPECT_EQ(standIn.count(), 0);
}

} // namespace
} // namespace quillon::test

#include "cloudpathstest.moc"
