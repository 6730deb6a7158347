/*
 * Asks for a file name through QFileDialog without blocking and returns the answer from a
 * coroutine. Both pick functions build the dialog with makeDialog, set it up for saving or
 * opening, and hand it to answerOf, which opens it, waits for it to finish and schedules its
 * deletion. An empty optional covers a cancelled dialog, an empty selection and a dialog destroyed
 * during the wait.
 */
#include "presentation/importexport/qtfilepicker.h"

#include "presentation/importexport/documentsfolder.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include <QCoroSignal>

namespace quillon {

namespace {

// The extensions come without a dot: "md" and "txt" give "MD, TXT files (*.md *.txt)".
[[nodiscard]] QString nameFilter(const QStringList &extensions)
{
    QStringList patterns;
    for (const QString &extension : extensions)
        patterns << QStringLiteral("*.") + extension;
    return extensions.join(QStringLiteral(", ")).toUpper() + QStringLiteral(" files (") + patterns.join(u' ') +
           QLatin1Char(')');
}

[[nodiscard]] QFileDialog *makeDialog(const QString &title, const QStringList &extensions)
{
    auto *dialog = new QFileDialog(nullptr, title, documentsFolder(), nameFilter(extensions));
    dialog->setObjectName(QStringLiteral("quillonFileDialog"));
    // The palette stays above every other window: a dialog of its own would open beneath it, and
    // the window manager would not hand it the keyboard. Owned by the palette it opens over it.
    if (QWindow *owner = QGuiApplication::focusWindow()) {
        // Called for its side effect: it creates the native window, and windowHandle() is null
        // before that.
        dialog->winId();
        dialog->windowHandle()->setTransientParent(owner);
    }
    return dialog;
}

// The dialog is deleted once answered.
[[nodiscard]] QCoro::Task<std::optional<QString>> answerOf(QFileDialog *dialog)
{
    QPointer<QFileDialog> guard(dialog);
    dialog->open();
    dialog->activateWindow();
    const int result = co_await qCoro(dialog, &QFileDialog::finished);
    // Destroyed while the coroutine was suspended, so the pointer must not be touched.
    if (!guard)
        co_return std::nullopt;
    std::optional<QString> answer;
    if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        answer = dialog->selectedFiles().constFirst();
    dialog->deleteLater();
    co_return answer;
}

} // namespace

QCoro::Task<std::optional<QString>> QtFilePicker::pickSaveFile(QString title, QString extension, QString suggestedName)
{
    QFileDialog *dialog = makeDialog(title, QStringList{extension});
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // A name typed without a suffix gets this one: "notes" becomes "notes.md" for "md".
    dialog->setDefaultSuffix(extension);
    dialog->selectFile(suggestedName);
    return answerOf(dialog);
}

QCoro::Task<std::optional<QString>> QtFilePicker::pickOpenFile(QString title, QStringList extensions)
{
    QFileDialog *dialog = makeDialog(title, extensions);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    return answerOf(dialog);
}

} // namespace quillon
