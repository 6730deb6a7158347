#pragma once

#include "core/library/prompt.h"
#include "data/database/databasewatch.h"
#include "presentation/tray/trayaction.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;

namespace quillon {

class AppDatabase;
class ClipboardService;
class ShortcutService;
class StatusNotifierItem;
class TextInsertionService;


/// What start-up gives the tray to do for the menu's commands.
struct TrayCallbacks
{
    std::function<void()> showWindow;
    /// Shows the window, then opens the save dialog.
    std::function<void()> newPrompt;
    /// Closes the window, which ends the process.
    std::function<void()> quit;
};

/// The tray icon and its menu: the signed-in account, the three hot-key actions with their
/// current combinations, the overlay switch, the five most recently used prompts and the app
/// commands. The menu is rebuilt whole on every change (prompts, e-mail, overlay switch, a
/// prompt chosen). Menu entries carry their key as object name ("show", "prompt_12", …).
///
/// On a StatusNotifier tray (a D-Bus tray, as Xfce's and KDE's panels have) the tray draws the
/// menu itself from what the item offers; on an XEmbed tray the icon is a QSystemTrayIcon and the
/// menu this QMenu. Whichever tray starts first or later, the icon goes there, with the same menu.
/// Where the desktop shows no tray the icon stays hidden and everything else works: the menu is
/// kept current all the same.
class TrayService final : public QObject
{
    Q_OBJECT

public:
    static constexpr int titleLimit = 40;
    static constexpr int cutTitleLength = 37;

    /// Touches no tray yet: that is init's job, after the first frame. "Send Feedback" is offered
    /// only where feedback can be sent (a build with an account service).
    TrayService(AppDatabase &database, ShortcutService &shortcuts, TextInsertionService &textInsertion,
                ClipboardService &clipboard, TrayCallbacks callbacks, bool offersFeedback = true,
                QObject *parent = nullptr);
    ~TrayService() override;

    /// Shows the icon with its tooltip, builds the menu, then rebuilds it on every change of the
    /// prompts.
    void init();
    /// Reads the recent prompts and replaces the menu. When two rebuilds overlap, the later wins.
    QCoro::Task<void> refreshMenu();
    void updateUserEmail(std::optional<QString> email);
    /// Only the check mark changes; no event is emitted.
    void updateContextOverlayEnabled(bool enabled);
    /// What a click on the menu entry with this key does.
    void onTrayMenuItemClick(const QString &key);

    [[nodiscard]] QMenu &menu() const { return *m_menu; }
    /// The XEmbed icon: none before init, nor as long as a StatusNotifier tray has the item.
    [[nodiscard]] QSystemTrayIcon *icon() const { return m_icon.get(); }
    /// None before init.
    [[nodiscard]] StatusNotifierItem *statusNotifierItem() const { return m_statusNotifier.get(); }
    [[nodiscard]] bool isContextOverlayEnabled() const { return m_contextOverlayEnabled; }
    /// The title as the menu shows it: 37 characters and "..." when longer than 40.
    [[nodiscard]] static QString menuTitle(const QString &title);

signals:
    void actions(quillon::TrayAction action);
    /// The content of a prompt chosen in the menu, already on the clipboard.
    void promptContent(const QString &content);

private:
    void buildMenu(const QList<Prompt> &recentPrompts);
    /// The XEmbed icon shows only while no StatusNotifier tray has the item.
    void showXEmbedIconUnlessHosted();
    void refreshMenuLater();
    QCoro::Task<void> capturePreviousAppAndShowContextMenu();
    QCoro::Task<void> copyPromptToClipboard(qint64 promptId);

    AppDatabase &m_database;
    ShortcutService &m_shortcuts;
    TextInsertionService &m_textInsertion;
    ClipboardService &m_clipboard;
    TrayCallbacks m_callbacks;
    bool m_offersFeedback;
    bool m_contextOverlayEnabled = true;
    std::optional<QString> m_userEmail;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<StatusNotifierItem> m_statusNotifier;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    DatabaseWatch m_promptsWatch;
};

} // namespace quillon
