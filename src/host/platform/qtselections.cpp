#include "platform/qtselections.h"

#include <QClipboard>
#include <QGuiApplication>

namespace quillon::host {

QString QtSelections::clipboardText()
{
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

QString QtSelections::primaryText()
{
    return QGuiApplication::clipboard()->text(QClipboard::Selection);
}

void QtSelections::setClipboardText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void QtSelections::setPrimaryText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
}

} // namespace quillon::host
