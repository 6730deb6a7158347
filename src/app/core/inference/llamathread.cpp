#include "core/inference/llamathread.h"

#include "core/errors/appexception.h"

#include <QDebug>

namespace quillon {

LlamaThread::LlamaThread()
{
    setObjectName(QStringLiteral("quillon-llama"));
    start();
}

LlamaThread::~LlamaThread()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
        m_wake.wakeAll();
    }
    wait();
}

void LlamaThread::post(Job job)
{
    QMutexLocker lock(&m_mutex);
    m_queue.push_back(std::move(job));
    m_wake.wakeAll();
}

void LlamaThread::run()
{
    for (;;) {
        Job job;
        {
            QMutexLocker lock(&m_mutex);
            while (m_queue.empty() && !m_stopping)
                m_wake.wait(&m_mutex);
            // Work still waiting at shutdown is dropped: nobody is left to read a model's answer.
            if (m_stopping)
                break;
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        try {
            job();
        } catch (...) {
            // Jobs hand their failures to their callers; this only keeps a slip from ending the
            // process.
            qDebug() << "llama.cpp worker: job failed:" << describeError(std::current_exception());
        }
    }
    QMutexLocker lock(&m_mutex);
    m_queue.clear();
}

} // namespace quillon
