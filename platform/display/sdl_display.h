// The SDL2 backend: one borderless SDL window per visible top-level window, showing its composed
// pixels through the window's surface (shared memory on X11 and Wayland; no renderer, no GL), only
// the rectangles that changed, and SDL's mouse and keyboard events handed to the window system as
// input.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/core/display_bridge.h"
#include "platform/core/surface.h"
#include "platform/core/types.h"

namespace lumiro::display {

// Threads: every SDL call happens on the backend's own thread, which owns the SDL windows. The
// window system calls the sink on the windows' threads; those calls read the window's state and
// compose its pixels there, leave the result in m_pending under m_mutex and wake the SDL thread.
// Another thread may change a window while the window's own thread is still composing an older
// picture of it (a watcher thread makes the main window invisible): each reading is numbered
// before it is taken, and one older than what was already left for that window is dropped.
// Ownership: made by StartDisplay and deleted by StopDisplay, after its SDL thread has ended; it
// owns that thread and every SDL window.
// Threading: see above.
class SdlDisplay : public platform::DisplaySink {
public:
    SdlDisplay() = default;
    ~SdlDisplay() override;
    SdlDisplay(const SdlDisplay&) = delete;
    SdlDisplay& operator=(const SdlDisplay&) = delete;

    // Starts the SDL thread and waits until SDL's video is up. False with a message when there is
    // no display (SDL failed, or fell back to its off-screen or dummy driver).
    bool Open(std::string* error);

    void TopLevelChanged(HWND top) override;
    void TopLevelPixelsChanged(HWND top) override;

    // What a top-level window looks like to the backend; filled on the window's thread.
    struct TopState {
        bool exists = false;
        bool visible = false;
        bool minimized = false;
        RECT rect{};
        BYTE alpha = 255;  // layered alpha; 255 for windows that are not layered
        std::string title;  // UTF-8
        std::shared_ptr<platform::Surface> pixels;  // null: keep what is shown
        void (*shown)() = nullptr;  // called once `pixels` is on the screen (CallWhenNextFrameShown)
    };

private:
    void Run(std::string* error);
    void Wake();
    void Publish(HWND top, bool with_pixels);

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_started;
    bool m_ready = false;
    bool m_failed = false;
    bool m_quit = false;
    std::map<HWND, TopState> m_pending;  // changes the SDL thread has not applied yet
    std::map<HWND, unsigned long long> m_newestReading;  // per window, the newest reading left
    unsigned long long m_nextReading = 0;
    unsigned int m_wakeEvent = 0;
};

}  // namespace lumiro::display
