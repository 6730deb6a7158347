/*
 * Turns the database's access state into texts for the user and into the app root's
 * damaged-library flag. An access change updates the flag before it is signalled. The move aside
 * is a coroutine that records where the file went or why it failed; after a success the recorded
 * path keeps the flag up until continueToLibrary clears it.
 */
#include "presentation/root/libraryfilestate.h"

#include "core/errors/appexception.h"
#include "core/errors/detachedtask.h"
#include "data/database/appdatabase.h"
#include "presentation/root/approotstate.h"

#include <QDebug>
#include <QDir>
#include <QPointer>

namespace quillon {

LibraryFileState::LibraryFileState(AppDatabase &database, AppRootState &root, QObject *parent)
    : QObject(parent)
    , m_database(database)
    , m_root(root)
{
    connect(&m_database, &AppDatabase::accessChanged, this, [this] {
        updateRoot();
        Q_EMIT changed();
    });
    // The access kind may already be damaged before the first change signal, so the flag is also
    // set here.
    updateRoot();
}

QString LibraryFileState::readOnlyNotice() const
{
    const LibraryAccess &access = m_database.access();
    if (access.kind != LibraryAccess::Kind::readOnly)
        return {};
    return QStringLiteral("Your library is read-only: %1. Prompts can be pasted but not changed.").arg(access.reason);
}

QString LibraryFileState::filePath() const
{
    return QDir::toNativeSeparators(m_database.filePath());
}

QString LibraryFileState::damage() const
{
    const LibraryAccess &access = m_database.access();
    return access.kind == LibraryAccess::Kind::damaged ? access.reason : QString();
}

void LibraryFileState::updateRoot()
{
    m_root.setLibraryDamaged(m_database.access().kind == LibraryAccess::Kind::damaged || !m_movedTo.isEmpty());
}

void LibraryFileState::moveAsideAndStartNew()
{
    // moveAside sets m_moving before it first suspends, so a second call during a move does
    // nothing.
    if (!m_moving)
        startDetached(moveAside());
}

QCoro::Task<void> LibraryFileState::moveAside()
{
    QPointer<LibraryFileState> self(this);
    m_moving = true;
    m_moveError.clear();
    Q_EMIT changed();
    std::optional<QString> movedTo;
    QString error;
    try {
        movedTo = co_await m_database.moveDamagedFileAside();
    } catch (...) {
        error = describeError(std::current_exception());
        qDebug().noquote() << "Failed to move the damaged library aside:" << error;
    }
    // The object may have been destroyed during the wait. Between the wait and this check, only
    // locals are touched.
    if (!self)
        co_return;
    m_moving = false;
    m_moveError = error.isEmpty() ? QString() : QStringLiteral("Quillon could not move the file: %1").arg(error);
    // Stays empty after a failed move, so the flag then follows the access kind alone.
    m_movedTo = movedTo ? QDir::toNativeSeparators(*movedTo) : QString();
    updateRoot();
    Q_EMIT changed();
}

void LibraryFileState::continueToLibrary()
{
    m_movedTo.clear();
    updateRoot();
    Q_EMIT changed();
}

} // namespace quillon
