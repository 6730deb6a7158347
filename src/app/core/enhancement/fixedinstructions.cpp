#include "core/enhancement/fixedinstructions.h"

#include "core/enhancement/enhanceconversation.h"
#include "core/enhancement/enhancementtexts.h"
#include "core/title/titlegeneration.h"

namespace quillon {

std::vector<LlamaSession::FixedInstruction> fixedModelInstructions()
{
    // The user message builders put the user's text after a fixed opening; a mark shows where.
    const QString mark = QStringLiteral("\u0001");
    const auto openingOf = [&](const QString &userMessage) {
        return userMessage.left(userMessage.indexOf(mark)).toStdString();
    };
    return {
        {enhancementInstruction.toString().toStdString(), openingOf(buildTranscript(EnhanceConversation(mark), false))},
        {titleInstruction.toString().toStdString(), openingOf(buildTitleUserPrompt(mark))},
    };
}

} // namespace quillon
