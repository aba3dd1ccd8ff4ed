// GLib's default main context served from the UI thread's message waits: its descriptors join the
// wait, and what is ready is dispatched there, between window messages. The accessibility bridge
// and the bus watch run on that context. Made, installed and removed on the UI thread.
#pragma once

// Before GLib: its TRUE and FALSE macros must not replace our constants' names.
#include "platform/core/types.h"
#include <glib.h>

#include <vector>

#include "platform/core/message_queue.h"

namespace lumiro::a11y::detail {

// Ownership: made by the accessibility start-up and held by it while the bridge runs; registered
// with the thread's queue, which calls it but does not own it.
// Threading: made, installed, called and removed on the user-interface thread.
class GlibWaitHook final : public platform::WaitHook {
public:
    // Acquires the default context for the calling thread; Installed() is false when another
    // thread owns it already.
    GlibWaitHook();
    ~GlibWaitHook() override;
    GlibWaitHook(const GlibWaitHook&) = delete;
    GlibWaitHook& operator=(const GlibWaitHook&) = delete;

    bool Installed() const { return m_bAcquired; }
    void Prepare(std::vector<pollfd>* fds, int* timeout_ms) override;
    void Dispatch(std::vector<pollfd>& fds) override;

private:
    GMainContext* m_pContext = nullptr;
    bool m_bAcquired = false;
    bool m_bPrepared = false;
    gint m_nPriority = 0;
    std::vector<GPollFD> m_fds;
};

}  // namespace lumiro::a11y::detail
