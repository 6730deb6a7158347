#pragma once

#include "core/library/folder.h"
#include "presentation/dialogs/dialogservices.h"
#include "presentation/dialogs/previewpromptcontroller.h"
#include "presentation/dialogs/promptforms.h"
#include "presentation/feedback/feedbackmodalcontroller.h"
#include "presentation/importexport/importexportcontrollers.h"

#include <QObject>

class QQmlEngine;
class QQuickTextDocument;

#include <memory>

namespace quillon {

class AppContainer;

/// The QML singleton "Dialogs": makes each dialog's controller, handing it the services.
/// A controller belongs to the item given as its owner and dies with it, so every
/// asynchronous step it starts can tell that its dialog is gone.
class Dialogs final : public QObject
{
    Q_OBJECT
    /// The longest folder name the store takes; folder fields stop there.
    Q_PROPERTY(int maxFolderNameLength READ maxFolderNameLength CONSTANT)

public:
    explicit Dialogs(const DialogServices &services, QObject *parent = nullptr);

    Q_INVOKABLE quillon::SavePromptController *createSaveController(QObject *owner);
    Q_INVOKABLE quillon::EditPromptController *createEditController(QObject *owner);
    Q_INVOKABLE quillon::PreviewPromptController *createPreviewController(QObject *owner);
    Q_INVOKABLE quillon::DeleteConfirmationController *createDeleteController(QObject *owner);
    Q_INVOKABLE quillon::ExportModalController *createExportController(QObject *owner);
    Q_INVOKABLE quillon::ImportModalController *createImportController(QObject *owner);
    Q_INVOKABLE quillon::FeedbackModalController *createFeedbackController(QObject *owner);

    [[nodiscard]] static int maxFolderNameLength() { return int(Folder::maxNameLength); }

    /// Spaces the lines of a text view's document; TextEdit has no line height of its own.
    Q_INVOKABLE static void setLineHeight(QQuickTextDocument *document, qreal factor);

private:
    DialogServices m_services;
};

/// Registers the dialogs' C++ types and the "Dialogs" singleton type; once per process, before
/// any dialog is loaded.
void registerDialogTypes();

/// Gives the engine the "Dialogs" singleton over these services; the engine owns it.
void exposeDialogs(QQmlEngine &engine, const DialogServices &services);

} // namespace quillon
