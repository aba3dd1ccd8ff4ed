// GLib's main context in the message loop's wait: prepare and query before the wait, check and
// dispatch after it, the same four steps g_main_context_iteration takes, with our poll in between.
#include "platform/a11y/glib_wait_hook.h"

#include "platform/a11y/accessible_tree.h"

namespace lumiro::a11y::detail {

GlibWaitHook::GlibWaitHook() : m_pContext(g_main_context_default()) {
    m_bAcquired = g_main_context_acquire(m_pContext) != FALSE;
}

GlibWaitHook::~GlibWaitHook() {
    if (m_bAcquired) g_main_context_release(m_pContext);
}

void GlibWaitHook::Prepare(std::vector<pollfd>* fds, int* timeout_ms) {
    m_bPrepared = false;
    if (!m_bAcquired) return;
    g_main_context_prepare(m_pContext, &m_nPriority);
    gint timeout = -1;
    if (m_fds.empty()) m_fds.resize(8);
    for (;;) {
        const gint n = g_main_context_query(m_pContext, m_nPriority, &timeout, m_fds.data(), static_cast<gint>(m_fds.size()));
        if (n <= static_cast<gint>(m_fds.size())) {
            m_fds.resize(static_cast<size_t>(n));
            break;
        }
        m_fds.resize(static_cast<size_t>(n));
    }
    for (const GPollFD& f : m_fds) fds->push_back(pollfd{f.fd, static_cast<short>(f.events), 0});
    *timeout_ms = timeout;
    m_bPrepared = true;
}

void GlibWaitHook::Dispatch(std::vector<pollfd>& fds) {
    if (!m_bPrepared) return;
    m_bPrepared = false;
    for (size_t i = 0; i < m_fds.size() && i < fds.size(); ++i) m_fds[i].revents = static_cast<gushort>(fds[i].revents);
    if (g_main_context_check(m_pContext, m_nPriority, m_fds.data(), static_cast<gint>(m_fds.size()))) {
        // What the bridge reads during this dispatch is read afresh from the windows.
        NextTurn();
        g_main_context_dispatch(m_pContext);
    }
    m_fds.resize(8);
}

}  // namespace lumiro::a11y::detail
