#pragma once

#include "presentation/dialogs/dialogservices.h"
#include "presentation/dialogs/previewpromptcontroller.h"
#include "presentation/dialogs/promptforms.h"

#include <QObject>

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

public:
    explicit Dialogs(const DialogServices &services, QObject *parent = nullptr);

    Q_INVOKABLE quillon::SavePromptController *createSaveController(QObject *owner);
    Q_INVOKABLE quillon::EditPromptController *createEditController(QObject *owner);
    Q_INVOKABLE quillon::PreviewPromptController *createPreviewController(QObject *owner);
    Q_INVOKABLE quillon::DeleteConfirmationController *createDeleteController(QObject *owner);

    /// Spaces the lines of a text view's document; TextEdit has no line height of its own.
    Q_INVOKABLE static void setLineHeight(QQuickTextDocument *document, qreal factor);

private:
    DialogServices m_services;
};

/// Registers the dialogs' C++ types and the "Dialogs" singleton over the container's services.
/// Call once, after the container exists and before any dialog is loaded.
void registerDialogTypes(AppContainer &container);

/// The same over the given services, for tests; owner keeps the singleton alive.
void registerDialogTypes(const DialogServices &services, QObject *owner);

} // namespace quillon
