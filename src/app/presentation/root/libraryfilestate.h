#pragma once

#include "data/database/libraryaccess.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace quillon {

class AppDatabase;
class AppRootState;

/// The library file as the user sees it: a notice while it may only be read, and the screen
/// that takes the palette's place while it is damaged, with the way out: moving the file aside
/// and starting a new library. The screen stays after the move until the user has read where
/// the file went.
class LibraryFileState final : public QObject
{
    Q_OBJECT
    /// The notice the palette shows while the library is read-only; empty otherwise.
    Q_PROPERTY(QString readOnlyNotice READ readOnlyNotice NOTIFY changed)
    Q_PROPERTY(QString filePath READ filePath CONSTANT)
    /// What is wrong with a damaged file, in SQLite's words, for the details line.
    Q_PROPERTY(QString damage READ damage NOTIFY changed)
    Q_PROPERTY(bool moving READ isMoving NOTIFY changed)
    /// Where the damaged file went; empty until it was moved.
    Q_PROPERTY(QString movedTo READ movedTo NOTIFY changed)
    /// Why the last move failed; empty when it did not.
    Q_PROPERTY(QString moveError READ moveError NOTIFY changed)

public:
    /// database and root must outlive the state.
    LibraryFileState(AppDatabase &database, AppRootState &root, QObject *parent = nullptr);

    [[nodiscard]] QString readOnlyNotice() const;
    [[nodiscard]] QString filePath() const;
    [[nodiscard]] QString damage() const;
    [[nodiscard]] bool isMoving() const { return m_moving; }
    [[nodiscard]] const QString &movedTo() const { return m_movedTo; }
    [[nodiscard]] const QString &moveError() const { return m_moveError; }

    /// The damaged screen's offer.
    Q_INVOKABLE void moveAsideAndStartNew();
    /// The damaged screen's last word, after the move: on to the new library.
    Q_INVOKABLE void continueToLibrary();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> moveAside();
    void updateRoot();

    AppDatabase &m_database;
    AppRootState &m_root;
    bool m_moving = false;
    QString m_movedTo;
    QString m_moveError;
};

} // namespace quillon
