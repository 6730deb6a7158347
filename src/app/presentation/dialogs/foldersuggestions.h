#pragma once

#include <QObject>
#include <QStringList>
#include <QVariant>

namespace quillon {

/// The rules of the folder field: its length limit, the type-ahead suggestions and what it
/// reports. The field reports a folder name (trimmed) or null for no folder.
class FolderSuggestions : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(QStringList folderNames READ folderNames WRITE setFolderNames NOTIFY folderNamesChanged)
    Q_PROPERTY(QStringList suggestions READ suggestions NOTIFY suggestionsChanged)
    Q_PROPERTY(bool showing READ isShowing NOTIFY showingChanged)
    Q_PROPERTY(bool clearable READ isClearable NOTIFY textChanged)

public:
    static constexpr qsizetype maxNameLength = 100;
    static constexpr qsizetype maxSuggestions = 5;

    explicit FolderSuggestions(QObject *parent = nullptr);

    [[nodiscard]] const QString &text() const { return m_text; }
    [[nodiscard]] const QStringList &folderNames() const { return m_folderNames; }
    void setFolderNames(const QStringList &names);
    [[nodiscard]] const QStringList &suggestions() const { return m_suggestions; }
    [[nodiscard]] bool isShowing() const { return m_showing; }
    [[nodiscard]] bool isClearable() const { return !m_text.trimmed().isEmpty(); }

    /// Sets the starting text without reporting it.
    Q_INVOKABLE void setInitialText(const QString &text);
    /// The user edited the field. Answers the text the field must show: the edit cut to its
    /// first 100 user-perceived characters.
    Q_INVOKABLE QString edit(const QString &text);
    /// A suggestion was chosen.
    Q_INVOKABLE void choose(const QString &name);
    /// Enter in the field.
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void clear();
    /// The field lost focus or went away.
    Q_INVOKABLE void hide();

Q_SIGNALS:
    void textChanged();
    void folderNamesChanged();
    void suggestionsChanged();
    void showingChanged();
    /// The trimmed name, or null when it is blank.
    void folderChanged(const QVariant &name);

private:
    void setText(const QString &text);
    void setSuggestions(QStringList suggestions);
    void setShowing(bool showing);
    void report();

    QString m_text;
    QStringList m_folderNames;
    QStringList m_suggestions;
    bool m_showing = false;
};

/// The text cut to its first `limit` user-perceived characters (grapheme clusters), so an
/// emoji or an accented letter is never split.
[[nodiscard]] QString leftGraphemes(const QString &text, qsizetype limit);

} // namespace quillon
