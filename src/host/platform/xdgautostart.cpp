#include "platform/xdgautostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace quillon::host {

namespace {

// A desktop entry's file is meant to exist when it is read; one that cannot be read counts as absent.
bool isHiddenEntry(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return true;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('['))
            inMainGroup = line == "[Desktop Entry]";
        else if (inMainGroup && line.startsWith("Hidden") && line.mid(6).trimmed().startsWith('='))
            return line.mid(line.indexOf('=') + 1).trimmed() == "true";
    }
    return false;
}

// The program's path as one Exec argument. The path comes from the file system, so every
// character the entry format or its shell-like quoting treats specially is escaped; a path with
// control characters cannot be written at all.
std::optional<QString> execArgument(const QString &path)
{
    for (const QChar c : path) {
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
    }
    static const QString reserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
    const bool needsQuotes = std::any_of(path.cbegin(), path.cend(), [](QChar c) { return reserved.contains(c); });
    QString argument = path;
    argument.replace(QLatin1Char('%'), QStringLiteral("%%"));
    if (!needsQuotes)
        return argument;
    QString quoted;
    for (const QChar c : std::as_const(argument)) {
        if (c == QLatin1Char('\\'))
            quoted += QStringLiteral("\\\\\\\\"); // quoting escape, then the string value's own
        else if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$'))
            quoted += QStringLiteral("\\\\") + c;
        else
            quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

XdgAutostart::XdgAutostart(QString userDirectory, QStringList systemDirectories, QString executable)
    : m_userDirectory(std::move(userDirectory))
    , m_systemDirectories(std::move(systemDirectories))
    , m_executable(std::move(executable))
{
}

XdgAutostart XdgAutostart::forCurrentUser()
{
    QStringList configDirectories = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    const QString userDirectory = configDirectories.isEmpty() ? QString() : configDirectories.takeFirst();
    for (QString &directory : configDirectories)
        directory += QStringLiteral("/autostart");
    return XdgAutostart(userDirectory + QStringLiteral("/autostart"), configDirectories,
                        QCoreApplication::applicationFilePath());
}

QString XdgAutostart::userEntryPath() const
{
    return m_userDirectory + QLatin1Char('/') + entryFileName;
}

bool XdgAutostart::isEnabled() const
{
    if (QFile::exists(userEntryPath()))
        return !isHiddenEntry(userEntryPath());
    return systemEntryInForce();
}

std::optional<QString> XdgAutostart::setEnabled(bool enabled)
{
    if (enabled)
        return writeUserEntry(false);
    if (systemEntryInForce())
        return writeUserEntry(true);
    QFile entry(userEntryPath());
    if (entry.exists() && !entry.remove())
        return QStringLiteral("Cannot remove %1: %2").arg(entry.fileName(), entry.errorString());
    return std::nullopt;
}

bool XdgAutostart::systemEntryInForce() const
{
    for (const QString &directory : m_systemDirectories) {
        const QString path = directory + QLatin1Char('/') + entryFileName;
        // The first folder that has the entry shadows the later ones.
        if (QFile::exists(path))
            return !isHiddenEntry(path);
    }
    return false;
}

std::optional<QString> XdgAutostart::writeUserEntry(bool hidden)
{
    const auto exec = execArgument(m_executable);
    if (!exec)
        return QStringLiteral("The program's path cannot be written to an autostart entry: %1").arg(m_executable);
    if (!QDir().mkpath(m_userDirectory))
        return QStringLiteral("Cannot create the folder %1").arg(m_userDirectory);

    QString entry = QStringLiteral("[Desktop Entry]\n"
                                   "Type=Application\n"
                                   "Name=Quillon\n"
                                   "Comment=Prompt library and prompt improver\n"
                                   "Exec=%1\n"
                                   "Terminal=false\n")
                        .arg(*exec);
    entry += hidden ? QStringLiteral("Hidden=true\nX-GNOME-Autostart-enabled=false\n")
                    : QStringLiteral("X-GNOME-Autostart-enabled=true\n");

    // A session starting meanwhile sees the old entry or the new one, never half of one.
    QSaveFile file(userEntryPath());
    if (!file.open(QIODevice::WriteOnly) || file.write(entry.toUtf8()) < 0 || !file.commit())
        return QStringLiteral("Cannot write %1: %2").arg(userEntryPath(), file.errorString());
    return std::nullopt;
}

} // namespace quillon::host
