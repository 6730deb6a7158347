#pragma once

#include "platform/autostart.h"

#include <QStringList>

namespace quillon::host {

/// Launch at login through an XDG autostart entry, which every freedesktop session runs.
///
/// The user's entry decides: present, not Hidden and starting this program means enabled. An
/// entry that starts another program (this one before it moved, say) counts as off, so turning
/// launch at login on rewrites it with this program's path. Without a user entry, a system-wide
/// entry of the same name (installed by a package) is in force. Turning off removes the user's
/// entry, or hides the system-wide one behind a user entry with Hidden=true, since only GNOME's
/// session manager reads X-GNOME-Autostart-enabled.
class XdgAutostart final : public Autostart
{
public:
    static inline const QString entryFileName = QStringLiteral("quillon.desktop");

    /// userDirectory is $XDG_CONFIG_HOME/autostart, systemDirectories the autostart folders of
    /// $XDG_CONFIG_DIRS; executable is what the entry starts.
    XdgAutostart(QString userDirectory, QStringList systemDirectories, QString executable);
    /// The folders of the current user's session, starting this running program.
    [[nodiscard]] static XdgAutostart forCurrentUser();

    [[nodiscard]] QString userEntryPath() const;

    [[nodiscard]] bool isEnabled() const override;
    std::optional<QString> setEnabled(bool enabled) override;

private:
    /// The system-wide entry the session runs when the user has none; empty when none is.
    [[nodiscard]] QString systemEntryInForce() const;
    [[nodiscard]] bool startsThisProgram(const QString &execValue) const;
    std::optional<QString> writeUserEntry(bool hidden);

    QString m_userDirectory;
    QStringList m_systemDirectories;
    QString m_executable;
};

} // namespace quillon::host
