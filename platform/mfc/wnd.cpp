// CWnd's machinery: the handle maps, AfxWndProc, message-map lookup, creation through the creation
// hook, subclassing, pre-translation and modal loops.
#include "platform/mfc/wnd.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/mfc/win_app.h"

namespace {

// Permanent objects, by handle. Guarded by the mutex: a watcher thread may ask.
std::mutex g_mapMutex;
std::unordered_map<HWND, CWnd*>& PermanentMap() {
    // Allocated and never freed, so the map is still usable from destructors of static CWnd
    // objects that run at exit.
    static auto* map = new std::unordered_map<HWND, CWnd*>();
    return *map;
}

// Temporary objects for windows nobody attached, per thread; dropped once their window is gone.
thread_local std::unordered_map<HWND, std::unique_ptr<CWnd>> t_temporary;

// The message the calling thread's framework procedure is handling (for Default()).
struct CurrentMessage {
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
};
// AfxWndProc saves and restores this around each handler, so after a nested send Default() sees
// the outer message again.
thread_local CurrentMessage t_current;

void CreationHook(HWND hwnd, void* context) {
    // Runs while CreateEx is still inside CreateWindowExW, so the object is attached and
    // AfxWndProc installed before that call returns.
    static_cast<CWnd*>(context)->SubclassWindow(hwnd);
}

const AFX_MSGMAP_ENTRY* FindEntry(const AFX_MSGMAP* map, UINT msg, UINT code, UINT id) {
    // Walks from the most derived map to its bases through pfnGetBaseMap; the first match wins, so
    // a derived entry hides its base's. A null pfn ends each table.
    for (; map != nullptr; map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e != nullptr && e->pfn != nullptr; ++e) {
            if (e->nMessage != msg) continue;
            // For WM_COMMAND the code must match and the id must lie in nID..nLastID. For example,
            // an entry with 100..105 takes id 103 but not 106.
            if (msg == WM_COMMAND && (e->nCode != code || id < e->nID || id > e->nLastID)) continue;
            return e;
        }
    }
    return nullptr;
}

}  // namespace

// ---- the handle maps --------------------------------------------------------------------------------

CWnd::CWnd() = default;

CWnd::~CWnd() {
    // The window goes with its object (on its own thread; from elsewhere it is only detached).
    if (m_hWnd != nullptr && FromHandlePermanent(m_hWnd) == this) {
        // DestroyWindow only works on the window's own thread, so from any other thread the object
        // is only detached.
        if (GetWindowThreadProcessId(m_hWnd, nullptr) == GetCurrentThreadId()) {
            ::DestroyWindow(m_hWnd);
        }
        // Harmless if WM_NCDESTROY already detached the object, because m_hWnd is null then.
        Detach();
    }
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    std::lock_guard lock(g_mapMutex);
    auto it = PermanentMap().find(hwnd);
    return it == PermanentMap().end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hwnd) {
    if (hwnd == nullptr) return nullptr;
    if (CWnd* permanent = FromHandlePermanent(hwnd)) return permanent;
    // Each call first drops temporaries whose windows are gone, so the map holds objects only for
    // live windows.
    for (auto it = t_temporary.begin(); it != t_temporary.end();) {
        it = ::IsWindow(it->first) ? std::next(it) : t_temporary.erase(it);
    }
    // operator[] creates an empty slot and fills it only the first time, so repeated calls for one
    // handle return the same object.
    auto& slot = t_temporary[hwnd];
    if (!slot) {
        slot = std::make_unique<CWnd>();
        slot->m_hWnd = hwnd;  // not in the permanent map: never destroys its window
    }
    return slot.get();
}

BOOL CWnd::Attach(HWND hwnd) {
    // Refuses a null or dead handle, an object that is already attached, and a handle that another
    // object has in the permanent map.
    if (hwnd == nullptr || m_hWnd != nullptr || !::IsWindow(hwnd)) return FALSE;
    {
        std::lock_guard lock(g_mapMutex);
        if (PermanentMap().count(hwnd) != 0) return FALSE;
        PermanentMap()[hwnd] = this;
    }
    m_hWnd = hwnd;
    // The permanent object now answers FromHandle, so this thread's temporary for the handle is
    // dropped and pointers to it are no longer valid.
    t_temporary.erase(hwnd);
    CWinApp* app = AfxGetApp();
    // If this object is already the application's m_pMainWnd, its handle becomes AppMainWindow,
    // which any thread may read.
    if (app != nullptr && app->m_pMainWnd == this) lumiro::platform::SetAppMainWindow(hwnd);
    return TRUE;
}

HWND CWnd::Detach() {
    HWND hwnd = m_hWnd;
    if (hwnd != nullptr) {
        std::lock_guard lock(g_mapMutex);
        auto it = PermanentMap().find(hwnd);
        // Erases the entry only when it belongs to this object, so one object never removes
        // another's registration.
        if (it != PermanentMap().end() && it->second == this) PermanentMap().erase(it);
    }
    m_hWnd = nullptr;
    return hwnd;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
    if (!Attach(hwnd)) return FALSE;
    WNDPROC old = reinterpret_cast<WNDPROC>(::SetWindowLongW(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
    // If the class was already registered with AfxWndProc, DefWindowProcW is stored instead, so
    // DefWindowProc never calls back into AfxWndProc.
    m_pfnSuper = old != AfxWndProc ? old : ::DefWindowProcW;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    if (parent == nullptr) return FALSE;
    // GetDlgItem gives null for an unknown id, and Attach then refuses it.
    return SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id)));
}

HWND CWnd::UnsubclassWindow() {
    if (m_hWnd == nullptr) return nullptr;
    // Puts back the procedure that SubclassWindow saved, before the object lets go of the handle.
    if (m_pfnSuper != nullptr) ::SetWindowLongW(m_hWnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

// ---- creation ---------------------------------------------------------------------------------------

BOOL CWnd::CreateEx(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU id_or_menu, LPVOID param) {
    if (m_hWnd != nullptr) return FALSE;
    // The hook is cleared right after the call, so later creations on this thread are not hooked.
    lumiro::platform::SetNextWindowCreationHook(CreationHook, this);
    HWND hwnd = ::CreateWindowExW(ex_style, class_name, window_name, style, x, y, width, height, parent, id_or_menu,
                                  AfxGetInstanceHandle(), param);
    lumiro::platform::SetNextWindowCreationHook(nullptr, nullptr);
    // CreateWindowExW returns null when WM_CREATE refuses, but the hook had already attached the
    // object. This detaches it unless the window's destruction already did.
    if (hwnd == nullptr && m_hWnd != nullptr) Detach();  // refused during WM_CREATE
    return hwnd != nullptr ? TRUE : FALSE;
}

BOOL CWnd::Create(LPCWSTR class_name, LPCWSTR window_name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  LPVOID param) {
    // Rect edges become size: left 10 and right 110 give width 100. The id travels in the menu
    // parameter, where a child window's id belongs.
    return CreateEx(0, class_name, window_name, style | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent != nullptr ? parent->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

BOOL CWnd::DestroyWindow() {
    if (m_hWnd == nullptr) return FALSE;
    return ::DestroyWindow(m_hWnd);
}

void CWnd::PostNcDestroy() {}

// ---- routing ----------------------------------------------------------------------------------------

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    // CWnd's table holds only the terminator and has no base, so the walk in FindEntry ends here.
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

LRESULT CWnd::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
    LRESULT result = 0;
    // A message no map entry handles, or whose handler returns FALSE, goes to DefWindowProc.
    if (!OnWndMsg(msg, wparam, lparam, &result)) result = DefWindowProc(msg, wparam, lparam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    if (msg == WM_COMMAND) {
        // A handled command always reports 0 as its result.
        if (!OnCommand(wparam, lparam)) return FALSE;
        *result = 0;
        return TRUE;
    }
    // Non-command messages match on the message number alone; code and id are not looked at.
    const AFX_MSGMAP_ENTRY* entry = FindEntry(GetMessageMap(), msg, 0, 0);
    if (entry == nullptr) return FALSE;
    return entry->pfn(this, msg, wparam, lparam, result) ? TRUE : FALSE;
}

BOOL CWnd::OnCommand(WPARAM wparam, LPARAM lparam) {
    // The low word of wParam is the control or menu id; the high word is the notification code.
    const UINT id = LOWORD(static_cast<DWORD_PTR>(wparam));
    const UINT code = HIWORD(static_cast<DWORD_PTR>(wparam));
    const AFX_MSGMAP_ENTRY* entry = FindEntry(GetMessageMap(), WM_COMMAND, code, id);
    if (entry == nullptr) return FALSE;
    LRESULT ignored = 0;
    return entry->pfn(this, WM_COMMAND, wparam, lparam, &ignored) ? TRUE : FALSE;
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
    // A subclassed window passes unhandled messages to its former procedure; any other uses
    // DefWindowProcW.
    if (m_pfnSuper != nullptr) return ::CallWindowProcW(m_pfnSuper, m_hWnd, msg, wparam, lparam);
    return ::DefWindowProcW(m_hWnd, msg, wparam, lparam);
}

// Only meaningful inside a handler that AfxWndProc called on this thread; outside one, it replays
// the saved message, or zeros.
LRESULT CWnd::Default() { return DefWindowProc(t_current.msg, t_current.wparam, t_current.lparam); }

LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
    // A window without a permanent object, such as one already detached, goes straight to
    // DefWindowProcW.
    if (wnd == nullptr) return ::DefWindowProcW(hwnd, msg, wparam, lparam);
    const CurrentMessage saved = t_current;
    t_current = CurrentMessage{hwnd, msg, wparam, lparam};
    LRESULT result = 0;
    try {
        result = wnd->WindowProc(msg, wparam, lparam);
    } catch (const std::exception& e) {
        // Exceptions never cross a window procedure.
        std::fprintf(stderr, "exception in the handler of message 0x%04X: %s\n", msg, e.what());
    } catch (...) {
        std::fprintf(stderr, "exception in the handler of message 0x%04X\n", msg);
    }
    // Both catch blocks fall through, so the restore also happens after an exception.
    t_current = saved;
    // Clean-up runs after the handler, so a WM_NCDESTROY handler still sees the object attached.
    if (msg == WM_NCDESTROY) {
        // The window's last message: the object lets it go. The main window's end ends the loop
        // that runs it, as in the framework.
        if (lumiro::platform::AppMainWindow() == hwnd) lumiro::platform::SetAppMainWindow(nullptr);
        CWinThread* thread = AfxGetThread();
        // Only the destruction of the calling thread's own main window posts WM_QUIT with code 0.
        // Run then stores 0 as m_nQuitCode.
        if (thread != nullptr && thread->m_pMainWnd == wnd) {
            thread->m_pMainWnd = nullptr;
            PostQuitMessage(0);
        }
        if (wnd->m_hWnd == hwnd) wnd->Detach();
        wnd->m_pfnSuper = nullptr;
        // Called last, after detaching, so an override may delete the object; nothing here touches
        // wnd afterwards.
        wnd->PostNcDestroy();
    }
    return result;
}

// ---- pre-translation and modal loops ----------------------------------------------------------------

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWnd::PreTranslateInput(MSG* msg) {
    // Only key and mouse messages reach the dialog manager; WM_TIMER, for example, is never used
    // up here.
    const bool key = msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST;
    const bool mouse = msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST;
    if (!key && !mouse) return FALSE;
    return IsDialogMessage(msg);
}

BOOL AfxWalkPreTranslateTree(HWND stop, MSG* msg) {
    // GetParent gives the owner for a popup, so owners are walked too. With a null stop the walk
    // climbs to the top.
    for (HWND hwnd = msg->hwnd; hwnd != nullptr; hwnd = ::GetParent(hwnd)) {
        CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
        if (wnd != nullptr && wnd->PreTranslateMessage(msg)) return TRUE;
        // The stop window is tested after its own PreTranslateMessage has run, so it is included
        // in the walk.
        if (hwnd == stop) break;
    }
    return FALSE;
}

BOOL AfxPreTranslateMessage(MSG* msg) {
    // A thread with a CWinThread uses that object's PreTranslateMessage, which may be overridden.
    // Other threads walk up to the application's main window.
    if (CWinThread* thread = AfxGetThread()) return thread->PreTranslateMessage(msg);
    CWnd* main = AfxGetMainWnd();
    return AfxWalkPreTranslateTree(main != nullptr ? main->GetSafeHwnd() : nullptr, msg);
}

BOOL AfxPumpMessage() {
    MSG msg{};
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
        // GetMessageW has taken WM_QUIT off the queue; posting it again lets each enclosing loop
        // end too, with the same code.
        PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop outside
        return FALSE;
    }
    // GetMessageW returns -1 on error; the loop ends as for WM_QUIT, but nothing is reposted.
    if (got < 0) return FALSE;
    if (!AfxPreTranslateMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return TRUE;
}

BOOL CWnd::ContinueModal() { return m_bContinueModal && m_hWnd != nullptr && ::IsWindow(m_hWnd); }

void CWnd::EndModalLoop(int result) {
    m_nModalResult = result;
    if (m_bContinueModal) {
        m_bContinueModal = false;
        // WM_NULL wakes a loop blocked in GetMessageW so that it checks ContinueModal again.
        if (m_hWnd != nullptr) PostMessage(WM_NULL);
    }
}

int CWnd::RunModalLoop(DWORD flags) {
    // Set only when MLF_SHOWONIDLE is given and the window is still hidden.
    bool show_on_idle = (flags & MLF_SHOWONIDLE) != 0 && (GetStyle() & WS_VISIBLE) == 0;
    m_bInModalLoop = true;
    m_bContinueModal = true;
    MSG peek{};
    while (ContinueModal()) {
        // Nothing waiting (PM_NOREMOVE) means the queue has run dry, so the window is shown once,
        // before the blocking pump.
        if (show_on_idle && !::PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
            ShowWindow(SW_SHOWNORMAL);
            UpdateWindow();
            show_on_idle = false;
        }
        // WM_QUIT or an error ends the loop with -1, whatever EndModalLoop set.
        if (!AfxPumpMessage()) {
            m_bInModalLoop = false;
            m_bContinueModal = false;
            return -1;
        }
    }
    m_bInModalLoop = false;
    m_bContinueModal = false;
    // This is the value EndModalLoop stored; if the window died without it, this is the last value
    // set, -1 at first.
    return m_nModalResult;
}
