// Parents, owners and enumeration; the values GetWindowLongW reads and writes; text and class names;
// creation failures; layered attributes.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/core/input.h"
#include "platform/core/window_pos.h"
#include "tests/platform/message_log.h"

namespace {

using namespace lumiro::test;

class WindowTreeTest : public WindowTest {
protected:
    // Every window gets the recording class, an empty title and a 100x100 rectangle at the origin.
    // The id travels in the menu argument, and for a child it becomes the control id, which is why
    // GetDlgItem(main, 5) finds page. For a popup or overlapped window the parent argument ends up
    // as the owner instead, as the cases in ParentOwnerAndAncestors show.
    HWND Make(DWORD style, HWND parent = nullptr, int id = 0, DWORD ex_style = 0) {
        HWND hwnd = CreateWindowExW(ex_style, RecordingClass(), L"", style, 0, 0, 100, 100, parent,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void; a failed creation is reported and the null handle is still returned.
        EXPECT_NE(hwnd, nullptr);
        return Keep(hwnd);
    }
};

// Callback for EnumChildWindows and EnumThreadWindows: lparam must point at a std::vector<HWND>.
// Returning TRUE keeps the enumeration going, so the vector ends up holding every visited window
// in visiting order.
BOOL CALLBACK Collect(HWND hwnd, LPARAM lparam) {
    reinterpret_cast<std::vector<HWND>*>(lparam)->push_back(hwnd);
    return TRUE;
}

TEST_F(WindowTreeTest, ParentOwnerAndAncestors) {
    HWND main = Make(WS_POPUP);
    HWND page = Make(WS_CHILD, main, 5);
    HWND control = Make(WS_CHILD, page, 6);
    // The popup is given a grandchild as its parent, but the table below expects its owner to be
    // main, the top-level window above that grandchild.
    HWND popup_for_control = Make(WS_POPUP, control);
    // An overlapped window given a child as parent is owned by main as well, and GetParent reports
    // nothing for it.
    HWND overlapped_owned = Make(WS_OVERLAPPED, page);
    HWND unowned = Make(WS_POPUP);

    // The root of an owned top-level window is the window itself, since ownership is not
    // parenthood; only GA_ROOTOWNER follows the owner.
    const struct {
        const char* what;
        HWND window;
        HWND parent;  // GetParent
        HWND owner;   // GetWindow(GW_OWNER)
        HWND root;    // GetAncestor(GA_ROOT)
    } cases[] = {
        {"child of a top-level window", page, main, nullptr, main},
        {"grandchild", control, page, nullptr, main},
        {"popup made for a grandchild: owned by the top-level ancestor", popup_for_control, main, main, popup_for_control},
        {"overlapped owned window: GetParent gives nothing", overlapped_owned, nullptr, main, overlapped_owned},
        {"popup without owner", unowned, nullptr, nullptr, unowned},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GetParent(c.window), c.parent);
        EXPECT_EQ(GetWindow(c.window, GW_OWNER), c.owner);
        EXPECT_EQ(GetAncestor(c.window, GA_ROOT), c.root);
    }
    // Unlike GA_ROOT, GA_ROOTOWNER climbs the owner chain too, so from the popup it reaches main.
    EXPECT_EQ(GetAncestor(popup_for_control, GA_ROOTOWNER), main);
    EXPECT_TRUE(IsChild(main, control));
    // IsChild looks past direct children (control sits under page), but an owned popup is not a
    // child at all.
    EXPECT_FALSE(IsChild(main, popup_for_control));
    EXPECT_EQ(GetDlgItem(main, 5), page);
    EXPECT_EQ(GetDlgItem(main, 6), nullptr) << "only direct children";
    EXPECT_EQ(GetDlgCtrlID(control), 6);
    EXPECT_EQ(GetParent(nullptr), nullptr);
}

TEST_F(WindowTreeTest, EnumerationOrderAndStopping) {
    HWND top = Make(WS_POPUP);
    HWND a = Make(WS_CHILD, top, 1);
    HWND a1 = Make(WS_CHILD, a, 11);
    HWND a2 = Make(WS_CHILD, a, 12);
    HWND b = Make(WS_CHILD, top, 2);
    HWND b1 = Make(WS_CHILD, b, 21);
    std::vector<HWND> got;
    EXPECT_TRUE(EnumChildWindows(top, Collect, reinterpret_cast<LPARAM>(&got)));
    // Depth first in creation order: each child is followed by all of its descendants before the
    // next sibling.
    EXPECT_EQ(got, (std::vector<HWND>{a, a1, a2, b, b1}));

    int calls = 0;
    // The counter goes up on every call. The first call returns 1 < 2, which continues; the second
    // returns 2 < 2, which is false and stops after a1. EnumChildWindows then reports FALSE.
    auto stop_at_second = [](HWND, LPARAM lp) -> BOOL { return ++*reinterpret_cast<int*>(lp) < 2; };
    EXPECT_FALSE(EnumChildWindows(top, stop_at_second, reinterpret_cast<LPARAM>(&calls)));
    EXPECT_EQ(calls, 2);

    // Top-level windows of this thread, topmost first; another thread's are not included.
    HWND second = Make(WS_POPUP);
    // Written on the other thread; the join below orders that write before the load.
    std::atomic<HWND> foreign{nullptr};
    std::thread other([&] {
        foreign = CreateWindowExW(0, RecordingClass(), L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    });
    other.join();  // the window outlives its thread; it is still not ours
    std::vector<HWND> tops;
    EXPECT_TRUE(EnumThreadWindows(GetCurrentThreadId(), Collect, reinterpret_cast<LPARAM>(&tops)));
    // second was made last, so it is on top and comes first, followed by top. The child a must not
    // appear, since only top-level windows are listed.
    ASSERT_GE(tops.size(), 2u);
    EXPECT_EQ(tops[0], second);
    EXPECT_EQ(tops[1], top);
    EXPECT_EQ(std::find(tops.begin(), tops.end(), a), tops.end());
    EXPECT_EQ(std::find(tops.begin(), tops.end(), foreign.load()), tops.end());
}

TEST_F(WindowTreeTest, LongValuesReadAndWrite) {
    HWND hwnd = Make(WS_POPUP, nullptr, 0, WS_EX_TOOLWINDOW);
    EXPECT_EQ(GetWindowLongW(hwnd, GWL_STYLE) & WS_POPUP, static_cast<LONG_PTR>(WS_POPUP));
    EXPECT_EQ(GetWindowLongW(hwnd, GWL_EXSTYLE), static_cast<LONG_PTR>(WS_EX_TOOLWINDOW));
    // User data starts at zero, and SetWindowLongW returns the value it replaces.
    EXPECT_EQ(SetWindowLongW(hwnd, GWL_USERDATA, 1234), 0);
    EXPECT_EQ(GetWindowLongW(hwnd, GWL_USERDATA), 1234);

    // Showing through the style bit changes visibility without WM_SHOWWINDOW.
    MessageLog::Get().Clear();
    // OR-ing in WS_VISIBLE keeps WS_POPUP and the other style bits.
    SetWindowLongW(hwnd, GWL_STYLE, GetWindowLongW(hwnd, GWL_STYLE) | WS_VISIBLE);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_TRUE(MessageLog::Get().Filtered({WM_SHOWWINDOW}).empty());

    // Replacing the procedure returns the old one, which CallWindowProcW can still reach.
    auto replacement = +[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        return m == WM_USER ? 77 : DefWindowProcW(h, m, w, l);
    };
    // old is the recording procedure, and it is restored once the icon checks begin.
    const LONG_PTR old = SetWindowLongW(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(replacement));
    EXPECT_EQ(GetWindowLongW(hwnd, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(replacement));
    EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 77);
    MessageLog::Get().Clear();
    // A WM_USER + 3 logged here can only have come through old, which shows the replaced procedure
    // still runs.
    CallWindowProcW(reinterpret_cast<WNDPROC>(old), hwnd, WM_USER + 3, 0, 0);
    EXPECT_EQ(MessageLog::Get().Filtered({WM_USER + 3}).size(), 1u);

    // Icons are kept per size; setting one returns the one before.
    SetWindowLongW(hwnd, GWL_WNDPROC, old);
    // No big icon was set before, so 0 comes back. The second call returns the first value, and
    // ICON_SMALL below is untouched.
    EXPECT_EQ(SendMessageW(hwnd, WM_SETICON, ICON_BIG, 0x1234), 0);
    EXPECT_EQ(SendMessageW(hwnd, WM_SETICON, ICON_BIG, 0x5678), 0x1234);
    EXPECT_EQ(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0), 0x5678);
    EXPECT_EQ(SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0), 0);

    // Pointer-wide values survive (GWL_WNDPROC holds a 64-bit address).
    const LONG_PTR wide = static_cast<LONG_PTR>(0x123456789ABCLL);
    // The value needs more than 32 bits; reading back the whole value shows nothing is truncated.
    SetWindowLongW(hwnd, GWL_USERDATA, wide);
    EXPECT_EQ(GetWindowLongW(hwnd, GWL_USERDATA), wide);
}

TEST_F(WindowTreeTest, ExtraBytesAreBoundsChecked) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    // Sixteen extra bytes. Offset 8 holds a pointer-wide (8-byte) value in bytes 8 to 15. Offset 9
    // would need byte 16 and is refused, which is why it is among the refused indices below.
    wc.cbWndExtra = 16;
    wc.lpszClassName = L"ExtraBytes16";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, L"ExtraBytes16", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    // This window is not made through Make, so it is added to m_windows here.
    m_windows.push_back(hwnd);
    EXPECT_EQ(SetWindowLongW(hwnd, 8, 99), 0);
    EXPECT_EQ(GetWindowLongW(hwnd, 8), 99);
    // Slots that would reach past the 16 bytes are refused, whatever the offset.
    for (int index : {9, 16, 1000, 0x7FFFFFFF}) {
        SCOPED_TRACE(index);
        // Cleared before each call so that the 1413 check below can only come from this call.
        SetLastError(0);
        EXPECT_EQ(SetWindowLongW(hwnd, index, 5), 0);
        EXPECT_EQ(GetLastError(), 1413u);  // ERROR_INVALID_INDEX
        EXPECT_EQ(GetWindowLongW(hwnd, index), 0);
    }
    // None of the refused writes touched the value stored at offset 8.
    EXPECT_EQ(GetWindowLongW(hwnd, 8), 99);
}

TEST_F(WindowTreeTest, TextAndClassNamesAreCutToTheBuffer) {
    HWND hwnd = Make(WS_POPUP);
    EXPECT_TRUE(SetWindowTextW(hwnd, L"프린터 서버"));
    // The length counts UTF-16 units: three Hangul letters, a space and two more letters make 6.
    EXPECT_EQ(GetWindowTextLengthW(hwnd), 6);
    WCHAR buf[16];
    std::wmemset(buf, L'x', 16);
    // A buffer of 4 holds three characters and the terminator; the return value counts only the
    // characters copied.
    EXPECT_EQ(GetWindowTextW(hwnd, buf, 4), 3);
    EXPECT_EQ(std::wstring(buf), L"프린터");
    EXPECT_EQ(buf[4], L'x') << "nothing written past the buffer";
    EXPECT_EQ(GetWindowTextW(hwnd, buf, 16), 6);
    EXPECT_EQ(std::wstring(buf), L"프린터 서버");
    // A zero-sized buffer gets nothing written and returns 0.
    EXPECT_EQ(GetWindowTextW(hwnd, buf, 0), 0);

    // Class lookup ignores case; the name comes back as registered.
    HWND same_class = CreateWindowExW(0, L"lumirotestrecording", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    m_windows.push_back(same_class);
    ASSERT_NE(same_class, nullptr);
    // The 16-unit buffer cuts the registered name to 15 characters plus the terminator, and 15 is
    // returned.
    EXPECT_EQ(GetClassNameW(same_class, buf, 16), 15);
    EXPECT_EQ(std::wstring(buf), L"LumiroTestRecor");
}

TEST_F(WindowTreeTest, CreationFailures) {
    // Makes sure the recording class is registered before the duplicate registration below is
    // tried.
    RecordingClass();
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"LumiroTestRecording";
    EXPECT_EQ(RegisterClassW(&wc), 0) << "already registered (names compare without case)";
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    // A WS_CHILD window with no parent cannot be made.
    EXPECT_EQ(CreateWindowExW(0, RecordingClass(), L"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    // A window whose WM_CREATE answers -1 is not made.
    auto refuse = +[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT { return m == WM_CREATE ? -1 : DefWindowProcW(h, m, w, l); };
    wc.lpfnWndProc = refuse;
    wc.lpszClassName = L"RefusesCreation";
    RegisterClassW(&wc);
    EXPECT_EQ(CreateWindowExW(0, L"RefusesCreation", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    // Another thread may not destroy a window.
    HWND mine = Make(WS_POPUP);
    // Starts as TRUE, so the FALSE checked below can only be DestroyWindow's answer.
    BOOL destroyed = TRUE;
    std::thread([&] { destroyed = DestroyWindow(mine); }).join();
    EXPECT_FALSE(destroyed);
    EXPECT_TRUE(IsWindow(mine));
}

TEST_F(WindowTreeTest, LayeredAlphaNeedsTheLayeredStyle) {
    HWND plain = Make(WS_POPUP);
    // Without WS_EX_LAYERED the attributes are refused.
    EXPECT_FALSE(SetLayeredWindowAttributes(plain, 0, 128, LWA_ALPHA));
    HWND layered = Make(WS_POPUP);
    SetWindowLongW(layered, GWL_EXSTYLE, GetWindowLongW(layered, GWL_EXSTYLE) | WS_EX_LAYERED);
    BYTE alpha = 0;
    EXPECT_FALSE(GetLayeredWindowAttributes(layered, nullptr, &alpha, nullptr)) << "not set yet";
    EXPECT_TRUE(SetLayeredWindowAttributes(layered, 0, 128, LWA_ALPHA));
    DWORD flags = 0;
    EXPECT_TRUE(GetLayeredWindowAttributes(layered, nullptr, &alpha, &flags));
    EXPECT_EQ(alpha, 128);
    EXPECT_EQ(flags, LWA_ALPHA);
    // Taking the style away drops the attributes.
    SetWindowLongW(layered, GWL_EXSTYLE, 0);
    EXPECT_FALSE(GetLayeredWindowAttributes(layered, nullptr, &alpha, nullptr));
}

}  // namespace

namespace {

// A thread's windows end with it, as on Windows; they must not linger for a later thread that gets
// the same id (thread ids are reused) to inherit.
TEST_F(WindowTreeTest, WindowsOfAThreadThatEndedAreGone) {
    HWND top = nullptr;
    HWND child = nullptr;
    HWND message_only = nullptr;
    // All three windows, and the focus, belong to the other thread, which has ended by the time
    // join returns.
    std::thread([&] {
        top = CreateWindowExW(0, RecordingClass(), L"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                              nullptr);
        child = CreateWindowExW(0, RecordingClass(), L"", WS_CHILD, 0, 0, 10, 10, top, nullptr, nullptr, nullptr);
        // An HWND_MESSAGE parent makes a message-only window, which must also go when its thread
        // ends.
        message_only = CreateWindowExW(0, RecordingClass(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        SetFocus(child);
    }).join();
    ASSERT_NE(top, nullptr);
    ASSERT_NE(child, nullptr);
    ASSERT_NE(message_only, nullptr);
    for (HWND h : {top, child, message_only}) EXPECT_FALSE(IsWindow(h));
    // A gone window reports thread id 0.
    EXPECT_EQ(GetWindowThreadProcessId(top, nullptr), 0u);
}

}  // namespace
