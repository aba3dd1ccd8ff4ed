// The SDL2 backend: its thread, the SDL windows that mirror top-level windows, and input.
#include "platform/display/sdl_display.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "platform/core/window_pos.h"
#include "platform/display/damage.h"
#include "platform/display/display.h"
#include "platform/display/sdl_keys.h"
#include "platform/display/x11_dpi.h"
#include "platform/display/x11_errors.h"
#include "platform/display/x11_keys.h"
#include "platform/os/debug_trace.h"
#include "platform/os/text.h"

LUMIRO_TRACE_CHANNEL(display);

namespace lumiro::display {
namespace {

constexpr wchar_t UTF8_REPLACEMENT = 0xFFFD;

using platform::InjectMouse;
using platform::InjectWheel;
using platform::MouseAction;
using platform::MouseButton;
using platform::Surface;

std::atomic<FrameShownCallback> g_nextFrameShown{nullptr};

// SDL's UTF-8 text input as wide characters. A malformed byte, which the conversion marks with
// U+FFFD, is dropped rather than typed.
std::vector<wchar_t> FromUtf8(const char* text) {
    std::vector<wchar_t> out;
    for (wchar_t ch : platform::Utf8ToWide(text))
        if (ch != UTF8_REPLACEMENT) out.push_back(ch);
    return out;
}

// One SDL window and what it shows, owned by the SDL thread.
struct Mirror {
    SDL_Window* window = nullptr;
    SdlDisplay::TopState state;
    std::shared_ptr<Surface> pixels;    // the newest picture of the window
    std::shared_ptr<Surface> onScreen;  // the picture the window surface holds
    SDL_Surface* target = nullptr;      // the window surface it was copied into
    FrameShownCallback shownCallback = nullptr;  // to call once `pixels` is on the screen
    bool shown = false;
    bool minimized = false;
};

// Copies what changed since the last present into the window's surface (shared memory on X11 and
// Wayland, no GL) and has the server update only those rectangles. `whole` sends everything: the
// server lost the window's contents (an expose) or the surface is new.
void Present(Mirror& m, bool whole) {
    if (m.window == nullptr || !m.shown || !m.pixels) return;
    SDL_Surface* target = SDL_GetWindowSurface(m.window);
    if (target == nullptr) return;
    if (target != m.target || !m.onScreen) whole = true;
    m.target = target;
    const int w = std::min(target->w, m.pixels->width);
    const int h = std::min(target->h, m.pixels->height);
    if (w <= 0 || h <= 0) return;
    std::vector<RECT> changed;
    if (whole) {
        changed.push_back(RECT{0, 0, target->w, target->h});
    } else {
        changed = ChangedRects(*m.onScreen, *m.pixels);
    }
    std::vector<SDL_Rect> rects;
    SDL_LockSurface(target);
    for (const RECT& r : changed) {
        const int right = std::min<int>(r.right, w);
        const int bottom = std::min<int>(r.bottom, h);
        if (right > r.left && bottom > r.top) {
            const auto* from = m.pixels->pixels.data() + static_cast<std::size_t>(r.top) * m.pixels->width + r.left;
            auto* to = static_cast<Uint8*>(target->pixels) + static_cast<std::size_t>(r.top) * target->pitch +
                       static_cast<std::size_t>(r.left) * target->format->BytesPerPixel;
            SDL_ConvertPixels(right - r.left, bottom - r.top, SDL_PIXELFORMAT_RGB888, from, m.pixels->width * 4,
                              target->format->format, to, target->pitch);
        }
        rects.push_back(SDL_Rect{r.left, r.top, r.right - r.left, r.bottom - r.top});
    }
    SDL_UnlockSurface(target);
    m.onScreen = m.pixels;
    if (!rects.empty()) SDL_UpdateWindowSurfaceRects(m.window, rects.data(), static_cast<int>(rects.size()));
    if (m.shownCallback != nullptr) std::exchange(m.shownCallback, nullptr)();
}

// Brings the SDL window in line with the top-level window's new state.
void Apply(HWND hwnd, Mirror& m, SdlDisplay::TopState&& next) {
    const int w = std::max<int>(1, next.rect.right - next.rect.left);
    const int h = std::max<int>(1, next.rect.bottom - next.rect.top);
    const bool want_shown = next.visible && next.alpha > 0;
    if (m.window == nullptr) {
        if (!want_shown) {
            m.state = std::move(next);
            return;
        }
        m.window = SDL_CreateWindow(next.title.c_str(), next.rect.left, next.rect.top, w, h,
                                    SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
        if (m.window == nullptr) return;
        SDL_SetWindowData(m.window, "hwnd", hwnd);
    } else {
        if (next.rect.left != m.state.rect.left || next.rect.top != m.state.rect.top) {
            SDL_SetWindowPosition(m.window, next.rect.left, next.rect.top);
        }
        int cw = 0, ch = 0;
        SDL_GetWindowSize(m.window, &cw, &ch);
        if (cw != w || ch != h) SDL_SetWindowSize(m.window, w, h);
        if (next.title != m.state.title) SDL_SetWindowTitle(m.window, next.title.c_str());
    }
    if (next.pixels) m.pixels = next.pixels;
    if (next.shown != nullptr) m.shownCallback = next.shown;
    m.state = std::move(next);
    m.state.pixels.reset();
    // Opacity needs a compositing window manager; where there is none the window stays opaque,
    // but alpha 0 always hides it.
    SDL_SetWindowOpacity(m.window, static_cast<float>(m.state.alpha) / 255.0f);
    if (!want_shown) {
        if (m.shown) SDL_HideWindow(m.window);
        m.shown = false;
        return;
    }
    const bool newly_shown = !m.shown;
    if (newly_shown) {
        SDL_ShowWindow(m.window);
        SDL_SetWindowPosition(m.window, m.state.rect.left, m.state.rect.top);
        m.shown = true;
    }
    if (m.state.minimized && !m.minimized) SDL_MinimizeWindow(m.window);
    if (!m.state.minimized && m.minimized) SDL_RestoreWindow(m.window);
    m.minimized = m.state.minimized;
    Present(m, newly_shown);
}

HWND WindowOf(Uint32 window_id) {
    SDL_Window* window = SDL_GetWindowFromID(window_id);
    return window == nullptr ? nullptr : static_cast<HWND>(SDL_GetWindowData(window, "hwnd"));
}

POINT ScreenPoint(Uint32 window_id, int x, int y, bool button_held) {
    // While a button is held the window may be moving under the pointer (a drag by the title band),
    // so the pointer's own screen position is the reliable one.
    if (button_held) {
        int gx = 0, gy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        return POINT{gx, gy};
    }
    int wx = 0, wy = 0;
    if (SDL_Window* window = SDL_GetWindowFromID(window_id)) SDL_GetWindowPosition(window, &wx, &wy);
    return POINT{wx + x, wy + y};
}

void HandleWindowEvent(const SDL_WindowEvent& e, std::map<HWND, Mirror>& mirrors) {
    const HWND hwnd = WindowOf(e.windowID);
    auto it = mirrors.find(hwnd);
    if (hwnd == nullptr || it == mirrors.end()) return;
    Mirror& m = it->second;
    switch (e.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            Present(m, true);
            break;
        case SDL_WINDOWEVENT_CLOSE:  // the window manager's close (Alt+F4 or a taskbar menu)
            PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            m.minimized = true;
            if (!m.state.minimized) PostMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            m.minimized = false;
            if (m.state.minimized) PostMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
            break;
        default:
            break;
    }
}

// The server's word on the key SDL reports next (SDL sends its window-system event first).
struct ServerKey {
    bool known = false;
    bool down = false;
    platform::KeyDetail detail;
};
ServerKey g_serverKey;

void InjectSdlKey(const SDL_KeyboardEvent& key) {
    const bool down = key.type == SDL_KEYDOWN;
    platform::KeyDetail detail;
    if (g_serverKey.known && g_serverKey.down == down) detail = g_serverKey.detail;
    g_serverKey.known = false;
    UINT vk = VirtualKeyFromKeysym(detail.keysym);
    if (vk == 0) vk = VirtualKeyFromSdl(key.keysym.sym);
    if (vk != 0) platform::InjectKey(vk, down, detail);
}

void HandleInput(const SDL_Event& e) {
    switch (e.type) {
        case SDL_SYSWMEVENT: {
            ServerKey key;
            if (ServerKeyOf(e, &key.detail, &key.down)) {
                key.known = true;
                g_serverKey = key;
            }
            break;
        }
        case SDL_MOUSEMOTION:
            InjectMouse(MouseAction::Move, MouseButton::None,
                        ScreenPoint(e.motion.windowID, e.motion.x, e.motion.y, e.motion.state != 0));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const MouseButton button = e.button.button == SDL_BUTTON_LEFT    ? MouseButton::Left
                                       : e.button.button == SDL_BUTTON_RIGHT ? MouseButton::Right
                                                                             : MouseButton::None;
            if (button == MouseButton::None) break;
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            SDL_CaptureMouse(down ? SDL_TRUE : SDL_FALSE);
            InjectMouse(down ? MouseAction::Down : MouseAction::Up, button,
                        ScreenPoint(e.button.windowID, e.button.x, e.button.y, !down));
            break;
        }
        case SDL_MOUSEWHEEL: {
            const int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            if (notches != 0) {
                InjectWheel(notches * WHEEL_DELTA, ScreenPoint(e.wheel.windowID, e.wheel.mouseX, e.wheel.mouseY, false));
            }
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            InjectSdlKey(e.key);
            break;
        case SDL_TEXTINPUT:
            for (wchar_t ch : FromUtf8(e.text.text)) platform::InjectChar(ch);
            break;
        default:
            break;
    }
}

}  // namespace

void CallWhenNextFrameShown(FrameShownCallback shown) { g_nextFrameShown.store(shown); }

SdlDisplay::~SdlDisplay() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    Wake();
    if (!m_thread.joinable()) return;
    // A fatal X error ends the process from the SDL thread itself (Xlib's handler calls exit), and
    // a thread cannot wait for itself: it is let go, and the process ends all the same.
    if (m_thread.get_id() == std::this_thread::get_id()) {
        m_thread.detach();
        return;
    }
    m_thread.join();
}

bool SdlDisplay::Open(std::string* error) {
    std::string failure;
    m_thread = std::thread([this, &failure] { Run(&failure); });
    std::unique_lock lock(m_mutex);
    m_started.wait(lock, [this] { return m_ready || m_failed; });
    if (m_failed) {
        lock.unlock();
        m_thread.join();
        if (error != nullptr) *error = failure;
        return false;
    }
    return true;
}

void SdlDisplay::Wake() {
    std::lock_guard lock(m_mutex);
    if (!m_ready || m_wakeEvent == 0) return;
    SDL_Event e{};
    e.type = m_wakeEvent;
    SDL_PushEvent(&e);
}

void SdlDisplay::TopLevelChanged(HWND top) { Publish(top, true); }

void SdlDisplay::TopLevelPixelsChanged(HWND top) { Publish(top, true); }

void SdlDisplay::Publish(HWND top, bool with_pixels) {
    unsigned long long reading = 0;
    {
        std::lock_guard lock(m_mutex);
        reading = ++m_nextReading;
    }
    TopState s;
    s.exists = IsWindow(top) != FALSE;
    if (s.exists) {
        s.visible = IsWindowVisible(top) != FALSE;
        s.minimized = IsIconic(top) != FALSE;
        GetWindowRect(top, &s.rect);
        BYTE alpha = 255;
        DWORD flags = 0;
        if ((GetWindowLongW(top, GWL_EXSTYLE) & WS_EX_LAYERED) != 0 &&
            GetLayeredWindowAttributes(top, nullptr, &alpha, &flags) && (flags & LWA_ALPHA) != 0) {
            s.alpha = alpha;
        }
        WCHAR title[256] = {};
        GetWindowTextW(top, title, 256);
        s.title = platform::WideToUtf8(title);
        if (with_pixels && s.visible && !s.minimized) {
            auto pixels = std::make_shared<Surface>();
            if (platform::ComposeWindow(top, pixels.get())) {
                s.pixels = std::move(pixels);
                s.shown = g_nextFrameShown.exchange(nullptr);
            }
        }
    }
    {
        std::lock_guard lock(m_mutex);
        unsigned long long& newest = m_newestReading[top];
        if (reading < newest) {
            // A newer reading of this window is pending or applied already; this one may show
            // a state the window has left. Its frame callback waits for the next frame instead.
            if (s.shown != nullptr) {
                FrameShownCallback none = nullptr;
                g_nextFrameShown.compare_exchange_strong(none, s.shown);
            }
            return;
        }
        newest = reading;
        TopState& slot = m_pending[top];
        if (!s.pixels) s.pixels = std::move(slot.pixels);
        if (s.shown == nullptr) s.shown = slot.shown;
        slot = std::move(s);
    }
    Wake();
}

void SdlDisplay::Run(std::string* error) {
    auto fail = [&](const std::string& message) {
        std::lock_guard lock(m_mutex);
        *error = message;
        m_failed = true;
        m_started.notify_all();
    };
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // SDL keeps the screen saver (and with it the screen lock) off while it runs, as a game wants;
    // a wizard left open must not keep the desktop from locking.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Our drawing layer has made every pixel: windows are shown through their window surfaces,
    // never through a renderer, whose GL stack (Mesa's software rasteriser where there is no GPU)
    // costs far more memory and CPU than the wizard itself. SDL would otherwise back a window
    // surface with a GL texture wherever it can.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Before SDL's X11 driver starts: it keeps the handler it finds and puts it back when it ends,
    // while its request connection, closed last, still delivers errors.
    TolerateVanishedWindowErrors();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fail(std::string("cannot open a display (") + SDL_GetError() +
             "); set DISPLAY, or LUMIRO_DISPLAY=headless to run without one");
        return;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    TRACE("SDL video driver: %s", driver != nullptr ? driver : "none");
    if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        fail(std::string("no display to show windows on (SDL found only its \"") + (driver ? driver : "none") +
             "\" driver); set DISPLAY, or LUMIRO_DISPLAY=headless to run without one");
        SDL_Quit();
        return;
    }
    if (std::strcmp(driver, "x11") == 0) {
        ReadDesktopDpi();
        ReportServerKeys();
    }
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
        platform::SetScreenSize(mode.w, mode.h);
    }
    const Uint32 wake = SDL_RegisterEvents(1);
    SDL_StartTextInput();
    {
        std::lock_guard lock(m_mutex);
        m_wakeEvent = wake == static_cast<Uint32>(-1) ? 0 : wake;
        m_ready = true;
        m_started.notify_all();
    }

    std::map<HWND, Mirror> mirrors;
    for (;;) {
        SDL_Event e;
        // The timeout bounds the delay when the wake event could not be registered.
        if (SDL_WaitEventTimeout(&e, m_wakeEvent == 0 ? 20 : 250)) {
            do {
                if (e.type == SDL_WINDOWEVENT) {
                    HandleWindowEvent(e.window, mirrors);
                } else {
                    HandleInput(e);
                }
            } while (SDL_PollEvent(&e));
        }
        std::map<HWND, TopState> changes;
        bool quit = false;
        {
            std::lock_guard lock(m_mutex);
            changes.swap(m_pending);
            quit = m_quit;
        }
        if (quit) break;
        for (auto& [hwnd, state] : changes) {
            if (!state.exists) {
                auto it = mirrors.find(hwnd);
                if (it != mirrors.end()) {
                    if (it->second.window != nullptr) SDL_DestroyWindow(it->second.window);
                    mirrors.erase(it);
                }
                continue;
            }
            Apply(hwnd, mirrors[hwnd], std::move(state));
        }
    }
    for (auto& [hwnd, m] : mirrors) {
        if (m.window != nullptr) SDL_DestroyWindow(m.window);
    }
    {
        std::lock_guard lock(m_mutex);
        m_ready = false;
    }
    SDL_Quit();
}

}  // namespace lumiro::display
