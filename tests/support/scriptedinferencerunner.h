/*
 * Stands in for a real inference runner: a test queues replies, the code under test calls run(),
 * and the test then inspects the recorded calls.
 */
#pragma once

#include "core/inference/inferenceerrors.h"
#include "core/inference/inferencerunner.h"

#include <QString>

#include <chrono>
#include <deque>
#include <memory>
#include <stop_token>
#include <vector>

namespace quillon::test {

// Filled by position in run(), so the field order must match the list there.
struct RunCall
{
    QString grammar;
    QString grammarRoot;
    std::shared_ptr<ModelHandle> modelHandle;
    QString systemMessage;
    std::chrono::milliseconds timeout;
    QString userMessage;
    std::stop_token cancel;
};

// Answers each run with the next scripted reply and remembers what it was asked.
class ScriptedRunner final : public InferenceRunner
{
public:
    QCoro::Task<QString> run(QString grammar, QString grammarRoot, std::shared_ptr<ModelHandle> modelHandle,
                             QString systemMessage, std::chrono::milliseconds timeout, QString userMessage,
                             std::stop_token cancel) override
    {
        // Recorded before the reply check, so a call that fails for lack of replies is still
        // listed.
        calls.push_back({grammar, grammarRoot, modelHandle, systemMessage, timeout, userMessage, cancel});
        if (replies.empty())
            throw InferenceErrorException(QStringLiteral("no scripted reply left"));
        // Copied first, since pop_front() destroys the element front() refers to.
        QString reply = replies.front();
        replies.pop_front();
        co_return reply;
    }

    std::deque<QString> replies;
    std::vector<RunCall> calls;
};

} // namespace quillon::test
