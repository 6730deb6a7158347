/*
 * Gives gtest a readable form of an EnhanceStep, found by argument-dependent lookup, so a test
 * that compares steps includes it.
 */
#pragma once

#include "core/enhancement/enhancestep.h"

#include <ostream>

namespace quillon {

// Readable failure output for steps instead of gtest's byte dumps.
inline void PrintTo(const EnhanceStep &step, std::ostream *os)
{
    if (const auto *final = std::get_if<FinalStep>(&step)) {
        *os << "FinalStep(" << final->enhanced.toStdString() << ')';
        return;
    }
    // Prints the reason before the reply, as both can differ in a failed comparison.
    if (const auto *unusable = std::get_if<UnusableReply>(&step)) {
        *os << "UnusableReply(" << unusable->reason.toStdString() << ", " << unusable->reply.toStdString() << ')';
        return;
    }
    *os << "AskStep(";
    // Throws for an alternative without a branch above.
    for (const ClarifyingQuestion &q : std::get<AskStep>(step).questions)
        *os << '[' << q.id.toStdString() << ' ' << q.question.toStdString() << " hint "
            << q.hint.value_or(QStringLiteral("none")).toStdString() << ']';
    *os << ')';
}

} // namespace quillon
