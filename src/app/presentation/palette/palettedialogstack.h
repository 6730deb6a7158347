#pragma once

#include "core/library/prompt.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantMap>

#include <optional>
#include <variant>

namespace quillon {

/// The dialogs that take the command palette's place: which are open, which one is drawn,
/// what each was opened with, and which of the palette's keys each holds back. Opening and
/// closing is all it does; what the palette does around a dialog stays with the palette.
class PaletteDialogStack final : public QObject
{
    Q_OBJECT

public:
    /// In drawing order: when several are open, the first in this order is drawn and the others
    /// wait underneath. Escape closes them in the same order.
    enum class Dialog {
        feedback,
        deleteConfirmation,
        edit,
        save,
        preview,
        import,
        export_,
        localModel,
        settings,
        about,
        enhancement,
        manualEnhanceInput,
        none,
    };
    Q_ENUM(Dialog)

    /// What a dialog is opened with: the prompt it shows, the text that pre-fills it, or the
    /// controller it draws.
    using Record = std::variant<std::monostate, Prompt, QString, QPointer<QObject>>;

    /// How one dialog treats the palette under it.
    struct Traits
    {
        Dialog dialog;
        /// The palette's own key layer (arrows, Enter, Ctrl+E...) stands back while it is open.
        /// Every open dialog holds back the palette's shortcut table.
        bool takesKeys;
        /// The preview cannot open over it.
        bool blocksPreview;
        /// Edit and delete cannot open over it.
        bool blocksPromptChanges;
        /// The search field's own Enter does not choose a row under it.
        bool blocksSearchSubmit;
        /// The name of the view's initial property that carries the record; none for a
        /// dialog without a record.
        const char *inputProperty;
    };

    /// Every dialog's traits, in drawing order.
    [[nodiscard]] static const Traits &traitsOf(Dialog dialog);

    explicit PaletteDialogStack(QObject *parent = nullptr);

    [[nodiscard]] bool isOpen(Dialog dialog) const { return m_open.contains(dialog); }
    [[nodiscard]] bool isEmpty() const { return m_open.isEmpty(); }
    /// Whether an open dialog has the trait.
    [[nodiscard]] bool anyOpen(bool Traits::*trait) const;
    /// The first open dialog in drawing order, none when the list shows.
    [[nodiscard]] Dialog visible() const;

    /// Holds back changed() until it goes: steps that swap one dialog for another announce
    /// only the outcome, so views never draw the moment in between.
    class Batch
    {
    public:
        explicit Batch(PaletteDialogStack &stack);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        PaletteDialogStack &m_stack;
    };
    [[nodiscard]] Batch batch() { return Batch(*this); }

    /// Opens a dialog with its record, replacing a record it was open with. A controller given
    /// as the record is the stack's from then on: it goes when its dialog closes.
    void open(Dialog dialog, Record record = {});
    /// Closes a dialog and lets go of its record; false when it was not open.
    bool close(Dialog dialog);

    [[nodiscard]] std::optional<Prompt> prompt(Dialog dialog) const;
    [[nodiscard]] std::optional<QString> text(Dialog dialog) const;

    /// What the named dialog's view is created with: its record under the property its traits
    /// name; empty for a dialog without a record or not open.
    [[nodiscard]] QVariantMap input(Dialog dialog) const;

    [[nodiscard]] static QString nameOf(Dialog dialog);
    [[nodiscard]] static Dialog fromName(const QString &name);

Q_SIGNALS:
    void changed();

private:
    void announce();

    QSet<Dialog> m_open;
    int m_batchDepth = 0;
    bool m_changedInBatch = false;
    QHash<Dialog, Record> m_records;
};

} // namespace quillon
