/*
 * Hands out light-hearted error messages in random order without giving the same one twice in a
 * row. The source of random indexes is passed in, which makes the order controllable, and defaults
 * to Qt's global generator.
 */
#include "presentation/enhancement/funerrormessages.h"

#include <QRandomGenerator>

namespace quillon {

const std::array<FunErrorMessage, 7> &FunErrorMessages::all()
{
    // Built once, on the first call, and shared by all instances. The size is part of the type, so
    // another message means changing the 7 here and in the declarations.
    static const std::array<FunErrorMessage, 7> messages{{
        {QStringLiteral(u"\U0001F999"), QStringLiteral("The llama wandered off"),
         QStringLiteral("Your model took a detour through the field. Give it another nudge!")},
        {QStringLiteral(u"\U0001F680"), QStringLiteral("Houston, we have a problem"),
         QStringLiteral("The enhancement engine overshot the moon. Let's try re-entry!")},
        {QStringLiteral(u"\U0001F525"), QStringLiteral("This is fine"),
         QStringLiteral("Everything is totally under control. Maybe just try again though.")},
        {QStringLiteral(u"\U0001F916"), QStringLiteral("Beep boop... bzzzt"),
         QStringLiteral("The model tripped over its own weights. It's picking them back up now.")},
        {QStringLiteral(u"\u2615"), QStringLiteral("Coffee break in progress"),
         QStringLiteral("Your model nipped out for a quick espresso. It'll be back shortly!")},
        {QStringLiteral(u"\U0001F63A"), QStringLiteral("Cat walked on the keyboard"),
         QStringLiteral("We blame your cat. Order has been restored... probably.")},
        {QStringLiteral(u"\u26A1"), QStringLiteral("Too much awesomeness"),
         QStringLiteral("Your prompt was so good it melted a few tokens. Let's try again!")},
    }};
    return messages;
}

FunErrorMessages::FunErrorMessages()
    : FunErrorMessages([](int bound) { return int(QRandomGenerator::global()->bounded(bound)); })
{
}

FunErrorMessages::FunErrorMessages(RandomIndex random) : m_random(std::move(random)) {}

FunErrorMessage FunErrorMessages::getNext()
{
    const int count = int(all().size());
    int index = m_random(count);
    // Draws until the index differs: after 3, the draws 3, 3, 5 return message 5. A source passed
    // in must therefore vary its values and stay within 0 to count - 1, as the index is not
    // checked.
    while (index == m_lastIndex)
        index = m_random(count);
    m_lastIndex = index;
    return all()[std::size_t(index)];
}

} // namespace quillon
