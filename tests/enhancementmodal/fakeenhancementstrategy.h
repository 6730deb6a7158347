#pragma once

#include "core/enhancement/enhancementstrategy.h"

#include <QCoroSignal>
#include <QObject>

#include <deque>
#include <exception>
#include <memory>
#include <stop_token>
#include <variant>

namespace quillon::test {

/// Holds a round back until the test releases it, to stand for a model still thinking.
class Gate final : public QObject
{
    Q_OBJECT
public:
    void release() { Q_EMIT released(); }
Q_SIGNALS:
    void released();
};

/// Answers each round with the next scripted reply: a step, a thrown error, or a step held
/// back by a gate. Records what every round was asked.
class FakeEnhancementStrategy final : public EnhancementStrategy
{
public:
    struct Held
    {
        std::shared_ptr<Gate> gate;
        EnhanceStep step;
    };
    using Reply = std::variant<EnhanceStep, std::exception_ptr, Held>;

    struct Call
    {
        EnhanceConversation conversation;
        bool forceFinal;
        std::stop_token cancel;
    };

    void enqueue(Reply reply) { m_replies.push_back(std::move(reply)); }

    [[nodiscard]] QCoro::Task<EnhanceStep> step(EnhanceConversation conversation, bool forceFinal,
                                                std::stop_token cancel) override
    {
        calls.push_back({conversation, forceFinal, cancel});
        if (m_replies.empty())
            throw std::logic_error("no scripted reply left");
        Reply reply = std::move(m_replies.front());
        m_replies.pop_front();
        if (auto *error = std::get_if<std::exception_ptr>(&reply))
            std::rethrow_exception(*error);
        if (auto *held = std::get_if<Held>(&reply)) {
            std::shared_ptr<Gate> gate = held->gate;
            EnhanceStep step = held->step;
            co_await qCoro(gate.get(), &Gate::released);
            co_return step;
        }
        EnhanceStep step = std::get<EnhanceStep>(reply);
        co_return step;
    }

    std::vector<Call> calls;

private:
    std::deque<Reply> m_replies;
};

} // namespace quillon::test
