#pragma once

namespace quillon::host {

/// Whether the desktop lets this process read and drive other applications.
class AccessibilityTrust
{
public:
    virtual ~AccessibilityTrust() = default;

    [[nodiscard]] virtual bool isTrusted() = 0;
    /// Asks the desktop to show its permission prompt, when it has one; returns at once.
    virtual void requestTrust() = 0;
};

/// X11 has no such permission: every client may read selections and fake input.
class UnrestrictedAccessibility final : public AccessibilityTrust
{
public:
    [[nodiscard]] bool isTrusted() override { return true; }
    void requestTrust() override {}
};

} // namespace quillon::host
