/*
 * Turns the text of a folder field into a short list of matching names and a reported folder. The
 * private setters hold the state and signal real changes only. edit, choose, confirm and clear
 * also report the folder, while setInitialText and hide do not.
 */
#include "presentation/dialogs/foldersuggestions.h"

#include <QTextBoundaryFinder>

namespace quillon {

QString leftGraphemes(const QString &text, qsizetype limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // Boundaries are counted per cluster but position() is in UTF-16 units: with a limit of 1, a
    // letter followed by a combining accent is cut at 2. The limit must be at least 1, because the
    // count is raised before it is compared.
    while (finder.toNextBoundary() != -1) {
        if (++count == limit)
            return text.left(finder.position());
    }
    return text;
}

FolderSuggestions::FolderSuggestions(QObject *parent) : QObject(parent) {}

void FolderSuggestions::setFolderNames(const QStringList &names)
{
    // New names do not refresh suggestions already listed; the next edit does.
    if (names == m_folderNames)
        return;
    m_folderNames = names;
    Q_EMIT folderNamesChanged();
}

void FolderSuggestions::setInitialText(const QString &text)
{
    setText(text);
}

QString FolderSuggestions::edit(const QString &text)
{
    setText(leftGraphemes(text, maxNameLength));
    // Comes before the matching, so the early return for a blank field has already reported null.
    report();

    // Case and outer spaces do not count: " Work " looks for "work" and finds "Homework".
    const QString needle = m_text.trimmed().toLower();
    if (needle.isEmpty()) {
        setSuggestions({});
        setShowing(false);
        return m_text;
    }
    QStringList matches;
    for (const QString &name : std::as_const(m_folderNames)) {
        if (name.toLower().contains(needle))
            matches.append(name);
        // Once the list is full the rest are not looked at, so the order of the folder names
        // decides which matches appear.
        if (matches.size() == maxSuggestions)
            break;
    }
    // Has to read the matches before the next line moves them away.
    setShowing(!matches.isEmpty());
    setSuggestions(std::move(matches));
    return m_text;
}

void FolderSuggestions::choose(const QString &name)
{
    // A chosen name is neither cut to the length limit nor matched again, so the list stays
    // closed.
    setText(name);
    setShowing(false);
    setSuggestions({});
    report();
}

void FolderSuggestions::confirm()
{
    setShowing(false);
    report();
}

void FolderSuggestions::clear()
{
    setText(QString());
    setShowing(false);
    setSuggestions({});
    report();
}

void FolderSuggestions::hide()
{
    setShowing(false);
}

void FolderSuggestions::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

void FolderSuggestions::setSuggestions(QStringList suggestions)
{
    if (suggestions == m_suggestions)
        return;
    m_suggestions = std::move(suggestions);
    Q_EMIT suggestionsChanged();
}

void FolderSuggestions::setShowing(bool showing)
{
    if (showing == m_showing)
        return;
    m_showing = showing;
    Q_EMIT showingChanged();
}

void FolderSuggestions::report()
{
    const QString trimmed = m_text.trimmed();
    // A variant holding nullptr reaches QML as null; an invalid one would arrive as undefined.
    Q_EMIT folderChanged(trimmed.isEmpty() ? QVariant::fromValue(nullptr) : QVariant(trimmed));
}

} // namespace quillon
