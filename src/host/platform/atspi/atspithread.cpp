#include <glib.h>

#include "platform/atspi/atspithread.h"

namespace quillon::host {

namespace {

using Work = std::function<void()>;

gboolean runWork(gpointer work)
{
    (*static_cast<Work *>(work))();
    return G_SOURCE_REMOVE;
}

void deleteWork(gpointer work)
{
    delete static_cast<Work *>(work);
}

} // namespace

AtspiThread::AtspiThread()
    : m_context(g_main_context_new())
    , m_loop(g_main_loop_new(m_context, FALSE))
{
    m_thread = std::thread([this] {
        g_main_context_push_thread_default(m_context);
        g_main_loop_run(m_loop);
        g_main_context_pop_thread_default(m_context);
    });
}

AtspiThread::~AtspiThread()
{
    stop();
    g_main_loop_unref(m_loop);
    g_main_context_unref(m_context);
}

void AtspiThread::post(std::function<void()> work)
{
    if (m_stopped || isCurrent()) {
        work();
        return;
    }
    // An idle source rather than g_main_context_invoke: that one runs the work right here when
    // the caller can acquire the context, as before the loop is up.
    GSource *source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, runWork, new Work(std::move(work)), deleteWork);
    g_source_attach(source, m_context);
    g_source_unref(source);
}

void AtspiThread::stop(std::function<void()> last)
{
    if (m_stopped)
        return;
    // Queued behind the work handed over before, so that work still runs.
    post([this, last = std::move(last)] {
        if (last)
            last();
        g_main_loop_quit(m_loop);
    });
    m_thread.join();
    m_stopped = true;
}

} // namespace quillon::host
