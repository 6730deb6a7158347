/*
 * Keeps a set of open dialogs and a hash of what each was opened with, and answers the palette's
 * questions from these two and one constant traits table. The table's row order serves both as the
 * index for looking up a dialog's traits and as the priority that decides which open dialog is
 * drawn. Opening and closing update the set and the hash, then report through a single announcing
 * step, which a live batch turns into one signal at its end. Views reach the same data by name,
 * through the enumeration's meta-object keys.
 */
#include "presentation/palette/palettedialogstack.h"

#include "presentation/providers/promptvariant.h"

#include <QMetaEnum>

#include <algorithm>
#include <array>
#include <utility>

namespace quillon {

namespace {

using Dialog = PaletteDialogStack::Dialog;
using Traits = PaletteDialogStack::Traits;

// The preview, import and export leave the arrows, Enter and Ctrl+E to the palette; the
// enhancement views let the preview open over the list they came from.
constexpr std::array<Traits, int(Dialog::none)> allTraits{{
    // dialog                    keys   preview changes submit input
    {Dialog::feedback,           true,  true,  false, false, nullptr},
    {Dialog::deleteConfirmation, true,  true,  true,  true,  "prompt"},
    {Dialog::edit,               true,  true,  true,  true,  "prompt"},
    {Dialog::save,               true,  true,  true,  true,  "initialContent"},
    {Dialog::preview,            false, true,  false, false, "prompt"},
    {Dialog::import,             false, true,  false, false, nullptr},
    {Dialog::export_,            false, true,  false, false, nullptr},
    {Dialog::localModel,         true,  true,  false, false, nullptr},
    {Dialog::settings,           true,  true,  false, false, "controller"},
    {Dialog::about,              true,  true,  false, false, "controller"},
    {Dialog::enhancement,        true,  false, false, true,  "controller"},
    {Dialog::manualEnhanceInput, true,  false, false, true,  nullptr},
}};

// Lookup by index and the drawing priority both rely on this order. A forgotten row also fails the
// check: the array's last element would be zero-filled, so its dialog would read as feedback (0)
// instead of manualEnhanceInput (11).
constexpr bool inDrawingOrder()
{
    for (int d = 0; d < int(allTraits.size()); ++d) {
        if (allTraits[d].dialog != Dialog(d))
            return false;
    }
    return true;
}
static_assert(inDrawingOrder(), "one row per dialog, in the order of the enumeration");

QVariant toVariant(const PaletteDialogStack::Record &record)
{
    return std::visit([](const auto &value) -> QVariant {
        using T = std::decay_t<decltype(value)>;
        // A prompt becomes a map and a controller a plain QObject pointer, null if the object is
        // already gone; an empty record gives an invalid QVariant.
        if constexpr (std::is_same_v<T, Prompt>)
            return toVariantMap(value);
        else if constexpr (std::is_same_v<T, QString>)
            return value;
        else if constexpr (std::is_same_v<T, QPointer<QObject>>)
            return QVariant::fromValue(value.data());
        else
            return {};
    }, record);
}

} // namespace

const Traits &PaletteDialogStack::traitsOf(Dialog dialog)
{
    // Dialog::none is one past the last row, so at() throws for it; callers must rule it out
    // first.
    return allTraits.at(std::size_t(dialog));
}

PaletteDialogStack::PaletteDialogStack(QObject *parent)
    : QObject(parent)
{
}

PaletteDialogStack::Batch::Batch(PaletteDialogStack &stack)
    : m_stack(stack)
{
    ++m_stack.m_batchDepth;
}

PaletteDialogStack::Batch::~Batch()
{
    // Batches nest: only the outermost one emits, and only if something changed. The flag is
    // cleared before the signal goes out, so a slot that opens or closes a dialog announces
    // afresh.
    if (--m_stack.m_batchDepth == 0 && std::exchange(m_stack.m_changedInBatch, false))
        Q_EMIT m_stack.changed();
}

void PaletteDialogStack::announce()
{
    if (m_batchDepth > 0)
        m_changedInBatch = true;
    else
        Q_EMIT changed();
}

bool PaletteDialogStack::anyOpen(bool Traits::*trait) const
{
    return std::any_of(m_open.cbegin(), m_open.cend(), [trait](Dialog d) { return traitsOf(d).*trait; });
}

Dialog PaletteDialogStack::visible() const
{
    // With preview and edit both open, edit is found first and drawn; preview shows once edit
    // closes.
    for (const Traits &traits : allTraits) {
        if (m_open.contains(traits.dialog))
            return traits.dialog;
    }
    return Dialog::none;
}

void PaletteDialogStack::open(Dialog dialog, Record record)
{
    // Keeping none out of the set is what lets anyOpen() look up traits for its members unchecked.
    if (dialog == Dialog::none)
        return;
    m_open.insert(dialog);
    m_records.insert(dialog, std::move(record));
    // Announced even if the dialog was already open, since its record may be new.
    announce();
}

bool PaletteDialogStack::close(Dialog dialog)
{
    // A dialog's controller lives as long as the dialog; the view's own button may be what
    // called, so it goes once that call has returned.
    if (const auto record = m_records.take(dialog); std::holds_alternative<QPointer<QObject>>(record)) {
        if (QObject *controller = std::get<QPointer<QObject>>(record))
            controller->deleteLater();
    }
    if (!m_open.remove(dialog))
        return false;
    announce();
    return true;
}

std::optional<Prompt> PaletteDialogStack::prompt(Dialog dialog) const
{
    const auto record = m_records.constFind(dialog);
    if (record == m_records.cend() || !std::holds_alternative<Prompt>(*record))
        return std::nullopt;
    return std::get<Prompt>(*record);
}

std::optional<QString> PaletteDialogStack::text(Dialog dialog) const
{
    // Text that is present but empty still counts as a record; only a missing or different kind
    // gives nullopt.
    const auto record = m_records.constFind(dialog);
    if (record == m_records.cend() || !std::holds_alternative<QString>(*record))
        return std::nullopt;
    return std::get<QString>(*record);
}

QVariantMap PaletteDialogStack::input(Dialog dialog) const
{
    if (dialog == Dialog::none)
        return {};
    const char *property = traitsOf(dialog).inputProperty;
    const auto record = m_records.constFind(dialog);
    if (!property || record == m_records.cend() || std::holds_alternative<std::monostate>(*record))
        return {};
    return {{QString::fromLatin1(property), toVariant(*record)}};
}

QString PaletteDialogStack::nameOf(Dialog dialog)
{
    return dialog == Dialog::none ? QString()
                                  : QString::fromLatin1(QMetaEnum::fromType<Dialog>().valueToKey(int(dialog)));
}

Dialog PaletteDialogStack::fromName(const QString &name)
{
    bool ok = false;
    // Names must match the enumerators exactly, as in "export_"; an unknown one becomes none,
    // which open() ignores.
    const int value = QMetaEnum::fromType<Dialog>().keyToValue(name.toLatin1().constData(), &ok);
    return ok ? Dialog(value) : Dialog::none;
}

} // namespace quillon
