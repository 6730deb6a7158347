#pragma once

namespace quillon::host {

/// Whether the desktop lets this process read other applications' text through accessibility.
class AccessibilityTrust
{
public:
    virtual ~AccessibilityTrust() = default;

    [[nodiscard]] virtual bool isTrusted() = 0;
    /// Asks the desktop to show its permission prompt, when it has one; returns at once.
    virtual void requestTrust() = 0;
};

} // namespace quillon::host
