/*
 * Gives QML a per-engine factory for the dialogs' controllers and makes their types known to the
 * QML type system. registerDialogTypes installs a singleton callback; exposeDialogs stores a
 * factory as a dynamic property of one engine, and the callback reads that property when QML first
 * uses the singleton. The create methods then build each controller over the shared services, with
 * the caller's object as its parent.
 */
#include "presentation/dialogs/dialogs.h"

#include "presentation/dialogs/dialogkeyfilter.h"
#include "presentation/dialogs/foldersuggestions.h"
#include "presentation/dialogs/previewpromptcontroller.h"
#include "presentation/dialogs/promptforms.h"
#include "presentation/enhancement/enhancementqml.h"

#include <QQmlEngine>
#include <QQuickTextDocument>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace quillon {

Dialogs::Dialogs(const DialogServices &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
{
}

SavePromptController *Dialogs::createSaveController(QObject *owner)
{
    return new SavePromptController(m_services, owner);
}

EditPromptController *Dialogs::createEditController(QObject *owner)
{
    return new EditPromptController(m_services, owner);
}

PreviewPromptController *Dialogs::createPreviewController(QObject *owner)
{
    return new PreviewPromptController(m_services, owner);
}

DeleteConfirmationController *Dialogs::createDeleteController(QObject *owner)
{
    return new DeleteConfirmationController(m_services, owner);
}

ExportModalController *Dialogs::createExportController(QObject *owner)
{
    return new ExportModalController(m_services, owner);
}

ImportModalController *Dialogs::createImportController(QObject *owner)
{
    return new ImportModalController(m_services, owner);
}

FeedbackModalController *Dialogs::createFeedbackController(QObject *owner)
{
    // Takes just two of the services. The feedback service is a pointer and may be null, while
    // toast is a reference.
    return new FeedbackModalController(m_services.feedback, m_services.toast, owner);
}

void Dialogs::setLineHeight(QQuickTextDocument *document, qreal factor)
{
    if (!document || !document->textDocument())
        return;
    QTextBlockFormat format;
    // ProportionalHeight expects a percentage, so a factor of 1.5 is passed as 150.
    format.setLineHeight(factor * 100, QTextBlockFormat::ProportionalHeight);
    QTextCursor cursor(document->textDocument());
    cursor.select(QTextCursor::Document);
    // Merging sets the line height alone and keeps the other formatting of each block, such as its
    // alignment. The selection covers the blocks present at the time of the call.
    cursor.mergeBlockFormat(format);
}

void registerDialogTypes()
{
    const char *uri = "Quillon";
    const QString madeByDialogs = QStringLiteral("Made by the Dialogs singleton");
    // Each engine has its own, over the services it was given.
    qmlRegisterSingletonType<Dialogs>(uri, 1, 0, "Dialogs", [](QQmlEngine *engine, QJSEngine *) -> QObject * {
        // Null when exposeDialogs has not run for this engine, so it has to run before any QML
        // that uses the singleton.
        auto *dialogs = engine->property("Dialogs").value<QObject *>();
        // The engine takes ownership of what a singleton callback returns unless told otherwise;
        // this object already belongs to its QObject parent.
        if (dialogs)
            QJSEngine::setObjectOwnership(dialogs, QJSEngine::CppOwnership);
        return dialogs;
    });
    // The save and edit dialogs show the enhancement view in place of their form.
    registerEnhancementTypes();
    // QML can still use the properties, signals and invokable methods of these types; declaring
    // one as an element fails with the message.
    qmlRegisterUncreatableType<SavePromptController>(uri, 1, 0, "SavePromptController", madeByDialogs);
    qmlRegisterUncreatableType<EditPromptController>(uri, 1, 0, "EditPromptController", madeByDialogs);
    qmlRegisterUncreatableType<PreviewPromptController>(uri, 1, 0, "PreviewPromptController", madeByDialogs);
    qmlRegisterUncreatableType<DeleteConfirmationController>(uri, 1, 0, "DeleteConfirmationController", madeByDialogs);
    qmlRegisterUncreatableType<ExportModalController>(uri, 1, 0, "ExportModalController", madeByDialogs);
    qmlRegisterUncreatableType<ImportModalController>(uri, 1, 0, "ImportModalController", madeByDialogs);
    qmlRegisterUncreatableType<FeedbackModalController>(uri, 1, 0, "FeedbackModalController", madeByDialogs);
    // QML creates these two itself, so they must be constructible without any services.
    qmlRegisterType<FolderSuggestions>(uri, 1, 0, "FolderSuggestions");
    qmlRegisterType<DialogKeyFilter>(uri, 1, 0, "DialogKeyFilter");
}

void exposeDialogs(QQmlEngine &engine, const DialogServices &services)
{
    // The property name must match the one the singleton callback reads. A second call for the
    // same engine replaces the property, but the earlier factory lives on until the engine is
    // destroyed.
    engine.setProperty("Dialogs", QVariant::fromValue<QObject *>(new Dialogs(services, &engine)));
}

} // namespace quillon
