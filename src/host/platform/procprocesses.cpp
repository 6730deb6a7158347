#include "platform/procprocesses.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QSet>

#include <array>
#include <optional>
#include <string_view>

#include <unistd.h>

namespace quillon::host {

namespace {

// Enough for an IDE with its helpers and shells; beyond it the search stops with what it found.
constexpr qsizetype maxProcessesLookedAt = 512;

// /proc/<pid>/stat: "pid (comm) state ppid ...", where comm may itself hold spaces and parentheses.
std::optional<qint64> parentOf(const QString &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    const qsizetype afterName = line.lastIndexOf(')');
    if (afterName < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(afterName + 2).split(' ');
    bool ok = false;
    const qint64 parent = fields.value(1).toLongLong(&ok);
    return ok ? std::optional(parent) : std::nullopt;
}

QHash<qint64, QList<qint64>> childrenByParent()
{
    QHash<qint64, QList<qint64>> children;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool numeric = false;
        const qint64 id = pid.toLongLong(&numeric);
        if (!numeric)
            continue;
        if (const auto parent = parentOf(pid))
            children[*parent].append(id);
    }
    return children;
}

bool holdsPseudoTerminalMaster(qint64 pid)
{
    const QByteArray directory = "/proc/" + QByteArray::number(pid) + "/fd/";
    const QStringList descriptors = QDir(QString::fromLatin1(directory)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &descriptor : descriptors) {
        std::array<char, 64> target{};
        const QByteArray link = directory + descriptor.toLatin1();
        const ssize_t length = ::readlink(link.constData(), target.data(), target.size() - 1);
        // /dev/pts/ptmx where devpts is mounted on its own, as in containers.
        const std::string_view name(target.data(), length > 0 ? std::size_t(length) : 0);
        if (name == "/dev/ptmx" || name == "/dev/pts/ptmx")
            return true;
    }
    return false;
}

} // namespace

bool ProcProcesses::runsTerminal(qint64 pid)
{
    if (pid <= 0)
        return false;
    if (holdsPseudoTerminalMaster(pid))
        return true;
    // Many applications keep their terminals in helper processes (VS Code's pty host).
    const QHash<qint64, QList<qint64>> children = childrenByParent();
    QList<qint64> pending = children.value(pid);
    QSet<qint64> seen{pid};
    while (!pending.isEmpty() && seen.size() < maxProcessesLookedAt) {
        const qint64 next = pending.takeFirst();
        if (seen.contains(next))
            continue;
        seen.insert(next);
        if (holdsPseudoTerminalMaster(next))
            return true;
        pending.append(children.value(next));
    }
    return false;
}

} // namespace quillon::host
