/*
 * Keeps one QMenu current and puts it behind whichever tray icon the desktop can show. State
 * changes and prompt writes end in buildMenu, which clears that menu and fills it again from the
 * recent prompts, the e-mail and the overlay flag. A click travels back as the entry's string key
 * to onTrayMenuItemClick, which runs a start-up callback, emits a signal or copies a prompt.
 * Database and focus work runs in detached coroutines, which check through a QPointer that the
 * service still exists before touching it again.
 */
#include "presentation/tray/trayservice.h"

#include "core/errors/appexception.h"
#include "core/errors/detachedtask.h"
#include "core/services/clipboardservice.h"
#include "core/services/textinsertionservice.h"
#include "core/shortcuts/shortcutservice.h"
#include "data/database/appdatabase.h"
#include "presentation/tray/statusnotifieritem.h"

#include <QCursor>
#include <QDebug>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

namespace quillon {

namespace {

// Used both to build a prompt's key and to take it apart again, so the two stay in step.
const QString promptKeyPrefix = QStringLiteral("prompt_");
const QString iconFile = QStringLiteral(":/assets/tray_icon.png");

// Menus read "&" as the mark of a keyboard accelerator; user text must show it as written.
QString menuText(QString text)
{
    // "R&D" becomes "R&&D", which the menu draws as "R&D".
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

TrayService::TrayService(AppDatabase &database, ShortcutService &shortcuts, TextInsertionService &textInsertion,
                         ClipboardService &clipboard, TrayCallbacks callbacks, bool offersFeedback,
                         QObject *parent)
    : QObject(parent)
    , m_database(database)
    , m_shortcuts(shortcuts)
    , m_textInsertion(textInsertion)
    , m_clipboard(clipboard)
    , m_callbacks(std::move(callbacks))
    , m_offersFeedback(offersFeedback)
    , m_menu(std::make_unique<QMenu>())
{
}

// Defined here because unique_ptr needs the complete types that the header only declares. Members
// go in reverse order, so the item is destroyed before the menu it was given.
TrayService::~TrayService() = default;

void TrayService::init()
{
    // Must exist before showXEmbedIconUnlessHosted runs, which dereferences it unchecked.
    m_statusNotifier = std::make_unique<StatusNotifierItem>(*m_menu, QImage(iconFile), QStringLiteral("Quillon"));
    // The host draws the menu; what it is about to show is this menu, so the front application
    // is remembered just as when this program opens it.
    connect(m_statusNotifier.get(), &StatusNotifierItem::menuAboutToShow, this,
            [this] { startDetached(m_textInsertion.savePreviousApp()); });
    connect(m_statusNotifier.get(), &StatusNotifierItem::menuRequested, this,
            [this] { startDetached(capturePreviousAppAndShowContextMenu()); });
    // The signal covers a host that comes or goes later; the direct call below settles the state
    // as it is now.
    connect(m_statusNotifier.get(), &StatusNotifierItem::hostChanged, this, &TrayService::showXEmbedIconUnlessHosted);
    showXEmbedIconUnlessHosted();
    refreshMenuLater();
    // The menu lists the few most recent prompts; watching only those spares every write a copy
    // of the whole library handed to this thread and dropped here.
    m_promptsWatch = m_database.watchRecentPrompts(this, [this](const QList<Prompt> &recent) { buildMenu(recent); });
}

void TrayService::showXEmbedIconUnlessHosted()
{
    if (m_statusNotifier->isHosted()) {
        // Hidden rather than destroyed, so the same icon with its connection can return when the
        // host goes away.
        if (m_icon)
            m_icon->hide();
        return;
    }
    // Created only now: Qt makes its first tray icon a D-Bus one, for good, when a
    // StatusNotifier watcher is on the bus at that moment, and a second item would show.
    if (!m_icon) {
        m_icon = std::make_unique<QSystemTrayIcon>(QIcon(iconFile));
        m_icon->setToolTip(QStringLiteral("Quillon"));
        // The icon gets no context menu of its own here: Qt would open that by itself, before the
        // front application is remembered. A middle click does nothing.
        connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // A quick second left press arrives as a double click; it is a press all the same.
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context
                || reason == QSystemTrayIcon::DoubleClick)
                startDetached(capturePreviousAppAndShowContextMenu());
        });
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            qDebug() << "No system tray on this desktop: the tray icon appears if one starts later";
    }
    // Shown even without a tray: Qt docks the icon as soon as an XEmbed tray appears.
    m_icon->show();
}

QCoro::Task<void> TrayService::refreshMenu()
{
    QPointer<TrayService> self(this);
    // The old menu stays untouched until the query has succeeded, so a failed read leaves it
    // usable.
    const QList<Prompt> recent = co_await m_database.getRecentPrompts();
    if (self)
        buildMenu(recent);
}

void TrayService::refreshMenuLater()
{
    // The lambda captures nothing on purpose: its closure dies at the end of this statement, while
    // a coroutine's parameters are kept in its frame.
    startDetached([](QPointer<TrayService> self) -> QCoro::Task<void> {
        try {
            co_await self->refreshMenu();
        } catch (...) {
            qDebug().noquote() << "Tray menu refresh failed:" << describeError(std::current_exception());
        }
    }(this));
}

void TrayService::updateUserEmail(std::optional<QString> email)
{
    // Also true when both are empty, so repeated signed-out reports cause no rebuild.
    if (email == m_userEmail)
        return;
    m_userEmail = std::move(email);
    refreshMenuLater();
}

void TrayService::updateContextOverlayEnabled(bool enabled)
{
    // buildMenu reads this member when the query is done, so after several quick calls the last
    // value shows.
    m_contextOverlayEnabled = enabled;
    refreshMenuLater();
}

QString TrayService::menuTitle(const QString &title)
{
    // Counted in characters, so a cut never splits one in two.
    const QList<uint> characters = title.toUcs4();
    if (characters.size() <= titleLimit)
        return title;
    // A title of 41 characters becomes 37 plus three dots, 40 in all, so a cut title never exceeds
    // titleLimit.
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(characters.constData()), cutTitleLength)
           + QStringLiteral("...");
}

void TrayService::buildMenu(const QList<Prompt> &recentPrompts)
{
    QMenu &menu = *m_menu;
    // Deletes the actions the menu owns, and their click connections with them. The QMenu object
    // itself stays, as the tray item holds on to it.
    menu.clear();
    const auto addEntry = [this, &menu](const QString &key, const QString &label) {
        QAction *action = menu.addAction(label);
        action->setObjectName(key);
        // The key is captured by value, since the caller's string is usually a temporary.
        connect(action, &QAction::triggered, this, [this, key] { onTrayMenuItemClick(key); });
        return action;
    };
    const auto withCombination = [this](const QString &label, ShortcutAction action) {
        // The combination is read at each build, so a changed binding appears with the next one.
        return menuText(label + QStringLiteral("  (") + m_shortcuts.bindingFor(action).displayString() + QLatin1Char(')'));
    };

    if (m_userEmail) {
        // A disabled action does not trigger, so this key and "recent_header" need no branch in
        // onTrayMenuItemClick.
        addEntry(QStringLiteral("account_email"), menuText(*m_userEmail))->setEnabled(false);
        menu.addSeparator();
    }
    addEntry(QStringLiteral("show"), withCombination(QStringLiteral("Show Quillon"), ShortcutAction::openPalette));
    addEntry(QStringLiteral("new_prompt"), withCombination(QStringLiteral("New Prompt"), ShortcutAction::saveNewPrompt));
    addEntry(QStringLiteral("enhance_text"), withCombination(QStringLiteral("Enhance Text"), ShortcutAction::enhanceText));
    addEntry(QStringLiteral("toggle_context_overlay"),
             (m_contextOverlayEnabled ? QStringLiteral("✓  ") : QStringLiteral("    "))
                 + QStringLiteral("Show while selecting text"));
    // With no prompts the separator goes too, or two would stand side by side.
    if (!recentPrompts.isEmpty()) {
        menu.addSeparator();
        addEntry(QStringLiteral("recent_header"), QStringLiteral("Recent Prompts"))->setEnabled(false);
        // Cut first, escaped second: the doubled "&" then neither counts towards the limit nor
        // gets split by the cut.
        for (const Prompt &prompt : recentPrompts)
            addEntry(promptKeyPrefix + QString::number(prompt.id), menuText(menuTitle(prompt.title)));
    }
    menu.addSeparator();
    addEntry(QStringLiteral("settings"), QStringLiteral("Settings"));
    addEntry(QStringLiteral("about"), QStringLiteral("About Quillon"));
    addEntry(QStringLiteral("replay_onboarding"), QStringLiteral("Replay Onboarding"));
    if (m_offersFeedback)
        addEntry(QStringLiteral("send_feedback"), QStringLiteral("Send Feedback"));
    menu.addSeparator();
    addEntry(QStringLiteral("quit"), QStringLiteral("Quit"));
}

void TrayService::onTrayMenuItemClick(const QString &key)
{
    // Calling an empty std::function throws, so a callback that was not supplied is skipped.
    const auto call = [](const std::function<void()> &callback) {
        if (callback)
            callback();
    };
    // These strings must match the keys given in buildMenu; an unknown key falls through and does
    // nothing.
    if (key == QLatin1String("show")) {
        call(m_callbacks.showWindow);
    } else if (key == QLatin1String("new_prompt")) {
        call(m_callbacks.newPrompt);
    } else if (key == QLatin1String("enhance_text")) {
        Q_EMIT actions(TrayAction::enhanceText);
    } else if (key == QLatin1String("quit")) {
        call(m_callbacks.quit);
    } else if (key == QLatin1String("toggle_context_overlay")) {
        // Flipped before the signal, so a listener that asks isContextOverlayEnabled() gets the
        // new value.
        m_contextOverlayEnabled = !m_contextOverlayEnabled;
        refreshMenuLater();
        Q_EMIT actions(TrayAction::toggleContextOverlay);
    } else if (key == QLatin1String("settings")) {
        call(m_callbacks.showWindow);
        Q_EMIT actions(TrayAction::showSettings);
    } else if (key == QLatin1String("about")) {
        call(m_callbacks.showWindow);
        Q_EMIT actions(TrayAction::showAbout);
    } else if (key == QLatin1String("replay_onboarding")) {
        call(m_callbacks.showWindow);
        Q_EMIT actions(TrayAction::replayOnboarding);
    } else if (key == QLatin1String("send_feedback")) {
        Q_EMIT actions(TrayAction::sendFeedback);
    } else if (key.startsWith(promptKeyPrefix)) {
        bool parsed = false;
        // "prompt_12" gives 12; a rest that is not a whole number leaves parsed false and the
        // click is ignored.
        const qint64 promptId = key.mid(promptKeyPrefix.size()).toLongLong(&parsed, 10);
        if (parsed)
            startDetached(copyPromptToClipboard(promptId));
    }
}

QCoro::Task<void> TrayService::capturePreviousAppAndShowContextMenu()
{
    QPointer<TrayService> self(this);
    // Awaited before the popup opens, so the menu cannot be taken for the front application.
    co_await m_textInsertion.savePreviousApp();
    if (self)
        m_menu->popup(QCursor::pos());
}

QCoro::Task<void> TrayService::copyPromptToClipboard(qint64 promptId)
{
    QPointer<TrayService> self(this);
    try {
        const std::optional<Prompt> prompt = co_await m_database.getPrompt(promptId);
        // An id with no prompt behind it ends here quietly, with the clipboard unchanged.
        if (!prompt || !self)
            co_return;
        m_clipboard.copyToClipboard(prompt->content);
        Q_EMIT promptContent(prompt->content);
        // Counted only after the copy: if this write fails, the error is logged and the text stays
        // on the clipboard.
        co_await m_database.incrementUsage(promptId);
        if (self)
            co_await refreshMenu();
    } catch (...) {
        qDebug().noquote() << "Failed to copy prompt: " + describeError(std::current_exception());
    }
}

} // namespace quillon
