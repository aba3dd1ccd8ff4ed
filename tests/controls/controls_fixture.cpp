// The recording parent window of the control tests.
#include "controls_fixture.h"
#include "tests/testkit/probe_window.h"

namespace controls_test {

// Reached from ParentProc, which has no other way to the running test; SetUp sets it and TearDown
// clears it, so messages outside a test fall through to DefWindowProcW.
ControlsTest* ControlsTest::s_current = nullptr;

namespace {

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    ControlsTest* t = ControlsTest::s_current;
    if (t == nullptr) return DefWindowProcW(hwnd, msg, wparam, lparam);
    switch (msg) {
        case WM_LBUTTONDOWN:
            // Casting each half to short keeps points left of or above the client area negative
            // instead of near 65535.
            t->parent_clicks.push_back({static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))});
            return 0;
        case WM_COMMAND:
            t->commands.push_back({LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam)});
            return 0;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            t->colours.push_back({msg, reinterpret_cast<HWND>(lparam)});
            // Only WM_CTLCOLORSTATIC with a brush set gets the fixture's colours; edit and list
            // box requests are recorded and then left to default processing.
            if (msg == WM_CTLCOLORSTATIC && t->static_colours.brush != nullptr) {
                SetTextColor(reinterpret_cast<HDC>(wparam), t->static_colours.text);
                SetBkMode(reinterpret_cast<HDC>(wparam), t->static_colours.bk_mode);
                return reinterpret_cast<LRESULT>(t->static_colours.brush);
            }
            break;
        case WM_MEASUREITEM: {
            auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
            // The request is copied before itemHeight is overwritten, so measures keeps what the
            // control sent.
            t->measures.push_back(*mis);
            mis->itemHeight = t->item_height;
            return TRUE;
        }
        case WM_DRAWITEM: {
            const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
            t->draws.push_back({dis->itemID, dis->itemAction, dis->itemState, dis->rcItem});
            // An item ID of -1 comes with no item to draw, so nothing is filled, but the request
            // is still recorded and answered TRUE.
            if (dis->itemID != static_cast<UINT>(-1)) {
                HBRUSH b = CreateSolidBrush((dis->itemState & ODS_SELECTED) != 0 ? RGB(185, 187, 96) : RGB(247, 247, 247));
                FillRect(dis->hDC, &dis->rcItem, b);
                DeleteObject(b);
            }
            return TRUE;
        }
        case WM_ERASEBKGND:
            // Claiming the erase leaves all background to WM_PAINT, which fills the whole client
            // area with parent_face.
            return 1;
        case WM_PAINT: {  // the whole face, as pages paint theirs
            PAINTSTRUCT ps{};
            HDC hdc = BeginPaint(hwnd, &ps);
            RECT rc{};
            GetClientRect(hwnd, &rc);
            HBRUSH b = CreateSolidBrush(t->parent_face);
            FillRect(hdc, &rc, b);
            DeleteObject(b);
            EndPaint(hwnd, &ps);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace

void ControlsTest::SetUp() {
    // Set before the parent is created, so messages sent during CreateWindowExW already reach this
    // fixture.
    s_current = this;
    testkit::RegisterTestClass(L"ControlsTestParent", ParentProc);
    parent = CreateWindowExW(0, L"ControlsTestParent", L"", WS_POPUP | WS_VISIBLE, 50, 50, 400, 300, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    Pump();
}

void ControlsTest::TearDown() {
    DestroyWindow(parent);
    Pump();
    // Cleared only after the pump, so messages from the parent's destruction still find the
    // fixture.
    s_current = nullptr;
}

HWND ControlsTest::Make(LPCWSTR cls, LPCWSTR text, DWORD style, int x, int y, int w, int h, int id) {
    HWND hwnd = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    EXPECT_NE(hwnd, nullptr) << "class " << cls;
    return hwnd;
}

lumiro::platform::Surface ControlsTest::Picture(HWND hwnd) {
    // Pending messages are dispatched first, so the capture shows paints that are still queued.
    Pump();
    lumiro::platform::Surface s;
    EXPECT_TRUE(lumiro::display::CaptureWindow(hwnd, &s));
    return s;
}

int ControlsTest::Count(const lumiro::platform::Surface& s, std::uint32_t colour) {
    int n = 0;
    for (std::uint32_t p : s.pixels) n += p == colour ? 1 : 0;
    return n;
}

}  // namespace controls_test
