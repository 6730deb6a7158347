#include "platform/procprocesses.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QSet>

#include <array>
#include <string_view>

#include <unistd.h>

namespace quillon::host {

namespace {

// Enough for an IDE with its helpers and shells; beyond it the search stops with what it found.
constexpr qsizetype maxProcessesLookedAt = 512;

// Each thread lists the children it started (Linux 3.5 and later).
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &thread : threads) {
        QFile list(tasks + u'/' + thread + QStringLiteral("/children"));
        if (!list.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> pids = list.readAll().split(' ');
        for (const QByteArray &child : pids) {
            bool ok = false;
            const qint64 id = child.trimmed().toLongLong(&ok);
            if (ok)
                children.append(id);
        }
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
    QList<qint64> pending = childrenOf(pid);
    QSet<qint64> seen{pid};
    while (!pending.isEmpty() && seen.size() < maxProcessesLookedAt) {
        const qint64 next = pending.takeFirst();
        if (seen.contains(next))
            continue;
        seen.insert(next);
        if (holdsPseudoTerminalMaster(next))
            return true;
        pending.append(childrenOf(next));
    }
    return false;
}

} // namespace quillon::host
