#include "platform/xdgautostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace quillon::host {

namespace {

// What decides whether an entry starts the program at login, from its main group.
struct EntryKeys
{
    bool hidden = false;
    QString exec;
};

// A desktop entry's file is meant to exist when it is read; one that cannot be read counts as
// hidden.
EntryKeys readEntry(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {.hidden = true, .exec = {}};
    EntryKeys keys;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inMainGroup || equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Hidden"))
            keys.hidden = value == QLatin1String("true");
        else if (key == QLatin1String("Exec"))
            keys.exec = value;
    }
    return keys;
}

// The program an Exec value starts: its first argument, read back through the entry format's
// string escapes and then its quoting rules. Empty when there is none.
QString execProgram(const QString &execValue)
{
    QString unescaped;
    for (qsizetype i = 0; i < execValue.size(); ++i) {
        const QChar c = execValue.at(i);
        if (c != QLatin1Char('\\') || i + 1 == execValue.size()) {
            unescaped += c;
            continue;
        }
        const QChar next = execValue.at(++i);
        if (next == QLatin1Char('s'))
            unescaped += QLatin1Char(' ');
        else if (next == QLatin1Char('t'))
            unescaped += QLatin1Char('\t');
        else if (next == QLatin1Char('n'))
            unescaped += QLatin1Char('\n');
        else if (next == QLatin1Char('r'))
            unescaped += QLatin1Char('\r');
        else
            unescaped += next;
    }

    QString program;
    qsizetype i = 0;
    while (i < unescaped.size() && unescaped.at(i).isSpace())
        ++i;
    if (i < unescaped.size() && unescaped.at(i) == QLatin1Char('"')) {
        for (++i; i < unescaped.size() && unescaped.at(i) != QLatin1Char('"'); ++i) {
            if (unescaped.at(i) == QLatin1Char('\\') && i + 1 < unescaped.size())
                ++i;
            program += unescaped.at(i);
        }
    } else {
        for (; i < unescaped.size() && !unescaped.at(i).isSpace(); ++i)
            program += unescaped.at(i);
    }
    return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

bool sameProgram(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    // A link to the program, or the program through a linked folder, is still the program.
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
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
    const QString entry = QFile::exists(userEntryPath()) ? userEntryPath() : systemEntryInForce();
    if (entry.isEmpty())
        return false;
    const EntryKeys keys = readEntry(entry);
    return !keys.hidden && startsThisProgram(keys.exec);
}

bool XdgAutostart::startsThisProgram(const QString &execValue) const
{
    return sameProgram(execProgram(execValue), m_executable);
}

std::optional<QString> XdgAutostart::setEnabled(bool enabled)
{
    if (enabled)
        return writeUserEntry(false);
    if (!systemEntryInForce().isEmpty())
        return writeUserEntry(true);
    QFile entry(userEntryPath());
    if (entry.exists() && !entry.remove())
        return QStringLiteral("Cannot remove %1: %2").arg(entry.fileName(), entry.errorString());
    return std::nullopt;
}

QString XdgAutostart::systemEntryInForce() const
{
    for (const QString &directory : m_systemDirectories) {
        const QString path = directory + QLatin1Char('/') + entryFileName;
        // The first folder that has the entry shadows the later ones.
        if (QFile::exists(path))
            return readEntry(path).hidden ? QString() : path;
    }
    return {};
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
