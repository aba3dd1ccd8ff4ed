// The controls driven as a user drives them (injected input on the headless display) and as the
// pages drive them (messages): notifications, colours asked of the parent, owner drawing, editing
// and scrolling, checked through messages and pixels.
#include <algorithm>

#include "controls_fixture.h"

namespace controls_test {
namespace {

using lumiro::platform::Surface;
namespace hl = lumiro::display;

// Counts the recorded WM_COMMAND notifications that carry `code`, so tests can check how many
// arrived without caring about their order or about other codes.
int CountCommands(const std::vector<Command>& commands, WORD code) {
    return static_cast<int>(std::count_if(commands.begin(), commands.end(), [code](const Command& c) { return c.code == code; }));
}

// Leftmost and rightmost columns holding a pixel other than `background`.
std::pair<int, int> InkColumns(const Surface& s, std::uint32_t background) {
    // Starting left at the width and right at -1 means a surface with no ink returns (width, -1),
    // where right is below left; the callers' EXPECT_GT(l1, l0) fails in that case.
    int left = s.width, right = -1;
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            if (s.At(x, y) != background) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return {left, right};
}

TEST_F(ControlsTest, StaticTakesItsColoursFromTheParent) {
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    // The parent answers WM_CTLCOLORSTATIC with these three values; the checks below show red text
    // over the blue brush, so the label paints nothing of its own colour.
    static_colours = {RGB(255, 0, 0), TRANSPARENT, blue};
    HWND label = Make(L"Static", L"Lumiro 네트워크 프린터", SS_LEFT, 10, 10, 250, 20, 100);
    const Surface s = Picture(label);
    ASSERT_FALSE(colours.empty());
    EXPECT_EQ(colours.back().msg, WM_CTLCOLORSTATIC);
    EXPECT_EQ(colours.back().from, label);
    EXPECT_GT(Count(s, 0x0000FF), s.width * s.height / 2);  // the parent's brush
    EXPECT_GT(Count(s, 0xFF0000), 10);                      // text in the parent's colour
    // The test created the brush, so the test deletes it, and only after Picture has painted with
    // it.
    DeleteObject(blue);
}

TEST_F(ControlsTest, StaticAlignsTextAndLetsTheParentShowThroughAHollowBrush) {
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    static_colours = {RGB(0, 0, 0), TRANSPARENT, white};
    HWND left = Make(L"Static", L"왼쪽 Left", SS_LEFT, 10, 10, 300, 20, 101);
    HWND centre = Make(L"Static", L"가운데 Centre", SS_CENTER, 10, 40, 300, 20, 102);
    const auto [l0, l1] = InkColumns(Picture(left), 0xFFFFFF);
    // A left-aligned label starts its ink within three columns of its left edge.
    EXPECT_LT(l0, 3);
    EXPECT_GT(l1, l0);
    const auto [c0, c1] = InkColumns(Picture(centre), 0xFFFFFF);
    // Centred text leaves a wide gap on the left, and that gap matches the right gap (300 - 1 -
    // c1) to within three pixels.
    EXPECT_GT(c0, 50);
    EXPECT_NEAR(c0, 300 - 1 - c1, 3);

    // With the hollow brush the label fills no background, so every pixel is whatever the parent
    // painted beneath it.
    static_colours.brush = static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH));
    HWND see_through = Make(L"Static", L"", SS_LEFT, 10, 70, 100, 20, 103);
    const Surface s = Picture(see_through);
    EXPECT_EQ(Count(s, 0x0AC80A), s.width * s.height);  // the parent's own face
    // Repainted with its parent, it shows the parent as the parent is now.
    parent_face = RGB(200, 10, 10);
    // Both windows are invalidated so the parent paints its new face before the label is painted
    // over it. Surface pixels read as 0xRRGGBB, so RGB(200, 10, 10) shows up as 0xC80A0A.
    InvalidateRect(see_through, nullptr, TRUE);
    InvalidateRect(parent, nullptr, TRUE);
    const Surface repainted = Picture(see_through);
    EXPECT_EQ(Count(repainted, 0xC80A0A), repainted.width * repainted.height);
    DeleteObject(white);

    // Clicks on a static without SS_NOTIFY reach the parent beneath it.
    hl::Click(left, 5, 5);
    Pump();
    ASSERT_EQ(parent_clicks.size(), 1u);
    // The label sits at (10, 10) in the parent, so the click at (5, 5) in the label arrives in the
    // parent as (15, 15).
    EXPECT_EQ(parent_clicks[0].x, 15);
    EXPECT_EQ(parent_clicks[0].y, 15);
}

TEST_F(ControlsTest, ButtonClicksOnlyWhenPressAndReleaseAreOnIt) {
    HWND button = Make(L"Button", L"선택 프린터 연결", BS_PUSHBUTTON | WS_TABSTOP, 20, 20, 120, 24, 1002);
    // Each case pairs one way of acting on the button with the number of BN_CLICKED notifications
    // it must produce. A posted press with lParam 0 lands at (0, 0), which is inside the button,
    // so it counts as a click.
    struct Case {
        const char* what;
        void (*act)(HWND);
        int clicks;
    } cases[] = {
        {"click", [](HWND b) { hl::Click(b, 10, 10); }, 1},
        {"press in, release out", [](HWND b) { hl::MouseDown(b, 10, 10); hl::MouseUp(b, 200, 10); }, 0},
        {"press out, release in", [](HWND b) { hl::MouseDown(b, -5, 10); hl::MouseUp(b, 10, 10); }, 0},
        {"space bar", [](HWND b) { SetFocus(b); hl::PressKey(VK_SPACE); }, 1},
        {"BM_CLICK", [](HWND b) { SendMessageW(b, BM_CLICK, 0, 0); }, 1},
        {"posted press and release at (0,0)",
         [](HWND b) { PostMessageW(b, WM_LBUTTONDOWN, 0, 0); PostMessageW(b, WM_LBUTTONUP, 0, 0); }, 1},
    };
    for (const Case& c : cases) {
        // The list is cleared per case, so every count and every id or sender check covers that
        // case alone.
        commands.clear();
        c.act(button);
        Pump();
        EXPECT_EQ(CountCommands(commands, BN_CLICKED), c.clicks) << c.what;
        for (const Command& cmd : commands) {
            EXPECT_EQ(cmd.id, 1002) << c.what;
            EXPECT_EQ(cmd.from, button) << c.what;
        }
        EXPECT_EQ(GetCapture(), nullptr) << c.what;  // nothing keeps the mouse afterwards
    }
    // Once disabled, neither the injected click nor BM_CLICK may notify.
    EnableWindow(button, FALSE);
    commands.clear();
    hl::Click(button, 10, 10);
    SendMessageW(button, BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(CountCommands(commands, BN_CLICKED), 0);
}

// Taking the focus runs other windows' code (here: the window losing it), which may destroy the
// control that is being pressed; the press must then end quietly instead of using its freed state.
HWND g_victim = nullptr;
// Holds the edit's own window procedure, which the replacement procedure below forwards to. The
// replacement cannot carry state of its own, so these two values are globals.
WNDPROC g_plainEditProc = nullptr;

// Destroys the victim when this window loses the focus, if the victim still exists. Every message,
// including WM_KILLFOCUS, is then passed on to the original edit procedure.
LRESULT CALLBACK DestroyVictimOnKillFocus(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_KILLFOCUS && g_victim != nullptr && IsWindow(g_victim)) DestroyWindow(g_victim);
    return CallWindowProcW(g_plainEditProc, hwnd, msg, wparam, lparam);
}

// For each class, the holder takes the focus first. The victim's press moves the focus, the
// holder's WM_KILLFOCUS destroys the victim while that press is still being handled, and the press
// must leave no capture behind.
TEST_F(ControlsTest, ControlDestroyedWhileTakingTheFocusEndsThePressQuietly) {
    for (const wchar_t* cls : {L"Button", L"Edit"}) {
        SCOPED_TRACE(cls == std::wstring(L"Edit") ? "Edit" : "Button");
        HWND holder = Make(L"Edit", L"", WS_TABSTOP, 10, 60, 100, 20, 1100);
        // SetWindowLongW returns the previous procedure, which is kept for forwarding. The new
        // procedure's address goes through std::intptr_t to become the LONG value.
        g_plainEditProc = reinterpret_cast<WNDPROC>(
            SetWindowLongW(holder, GWL_WNDPROC, static_cast<LONG_PTR>(reinterpret_cast<std::intptr_t>(&DestroyVictimOnKillFocus))));
        SetFocus(holder);
        g_victim = Make(cls, L"x", WS_TABSTOP, 10, 10, 100, 20, 1101);
        SendMessageW(g_victim, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        EXPECT_FALSE(IsWindow(g_victim));
        EXPECT_EQ(GetCapture(), nullptr);
        // Cleared so the holder destroyed next, or a later focus change, cannot act on a stale
        // handle.
        g_victim = nullptr;
        DestroyWindow(holder);
    }
}

TEST_F(ControlsTest, ButtonLooksShowDefaultAndDisabled) {
    HWND plain = Make(L"Button", L"재 검색", BS_PUSHBUTTON, 10, 10, 80, 24, 1);
    HWND def = Make(L"Button", L"확인", BS_DEFPUSHBUTTON, 100, 10, 80, 24, 2);
    HWND off = Make(L"Button", L"< 이전", BS_PUSHBUTTON | WS_DISABLED, 190, 10, 80, 24, 3);
    const Surface p = Picture(plain), d = Picture(def), o = Picture(off);
    EXPECT_EQ(p.At(0, 0), 0xADADADu);
    EXPECT_EQ(p.At(4, 4), 0xE1E1E1u);
    // The default button's accent covers both (0, 0) and (1, 1), so its border is at least two
    // pixels thick, while the plain button has a one-pixel grey edge.
    EXPECT_EQ(d.At(0, 0), 0x0078D7u);
    EXPECT_EQ(d.At(1, 1), 0x0078D7u);
    EXPECT_EQ(o.At(4, 4), 0xCCCCCCu);
    EXPECT_GT(Count(o, 0x838383), 5);  // grey text
}

TEST_F(ControlsTest, EditTakesTypingAndBackspace) {
    HWND edit = Make(L"Edit", L"", ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 10, 10, 200, 22, 1018);
    hl::Click(edit, 5, 5);
    hl::TypeText(L"abc한글");
    hl::PressKey(VK_BACK);
    Pump();
    WCHAR text[32] = {};
    GetWindowTextW(edit, text, 32);
    EXPECT_STREQ(text, L"abc한");
    EXPECT_EQ(GetFocus(), edit);
    // Five typed characters ("abc한글") and one backspace make six EN_CHANGE notifications. The
    // backspace removes 글, which leaves "abc한".
    EXPECT_EQ(CountCommands(commands, EN_CHANGE), 6);
    EXPECT_EQ(colours.back().msg, WM_CTLCOLOREDIT);

    SetWindowTextW(edit, L"http://192.168.0.1:631/printers/HP LaserJet");
    // With a 32-character buffer, GetWindowTextW copies at most 31 characters plus the terminator,
    // hence substr(0, 31).
    GetWindowTextW(edit, text, 32);  // cut to the buffer
    EXPECT_EQ(std::wstring(text), std::wstring(L"http://192.168.0.1:631/printers/HP LaserJet").substr(0, 31));
    // Both values are preset to 99 so the check proves EM_GETSEL wrote them. Setting the text
    // leaves the selection empty at 0.
    DWORD start = 99, end = 99;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 0u);
}

TEST_F(ControlsTest, ReadOnlyEditIgnoresTypingAndColoursAsAStatic) {
    HWND edit = Make(L"Edit", L"192.168.0.10", ES_READONLY | ES_AUTOHSCROLL | WS_BORDER, 10, 10, 200, 22, 1019);
    hl::Click(edit, 5, 5);
    hl::TypeText(L"xyz");
    hl::PressKey(VK_DELETE);
    Pump();
    WCHAR text[32] = {};
    GetWindowTextW(edit, text, 32);
    EXPECT_STREQ(text, L"192.168.0.10");
    ASSERT_FALSE(colours.empty());
    // Only this edit's requests are checked. A read-only edit asks for WM_CTLCOLORSTATIC, not
    // WM_CTLCOLOREDIT.
    for (const ColourRequest& c : colours) {
        if (c.from == edit) {
            EXPECT_EQ(c.msg, WM_CTLCOLORSTATIC);
        }
    }
}

TEST_F(ControlsTest, EditScrollsToKeepTheCaretInView) {
    HWND scrolling = Make(L"Edit", L"", ES_AUTOHSCROLL | WS_BORDER, 10, 10, 80, 22, 1);
    HWND fixed = Make(L"Edit", L"", WS_BORDER, 10, 40, 80, 22, 2);
    const std::wstring long_text = L"http://192.168.100.200:631/printers/Samsung";
    SetFocus(scrolling);
    hl::TypeText(long_text);
    Pump();
    // With ES_AUTOHSCROLL, typing past the width scrolls the view. Home brings the caret back to
    // column 0, so the offset returns to 0 while the whole text is kept.
    EXPECT_GT(lumiro::controls::EditScrollOffset(scrolling), 0);
    hl::PressKey(VK_HOME);
    Pump();
    EXPECT_EQ(lumiro::controls::EditScrollOffset(scrolling), 0);
    EXPECT_EQ(GetWindowTextLengthW(scrolling), static_cast<int>(long_text.size()));

    // Without auto-scroll, typing stops where the field is full.
    commands.clear();
    SetFocus(fixed);
    hl::TypeText(long_text);
    Pump();
    const int kept = GetWindowTextLengthW(fixed);
    EXPECT_GT(kept, 3);
    EXPECT_LT(kept, static_cast<int>(long_text.size()));
    // Without auto-scroll, the edit refuses the characters that do not fit, reports EN_MAXTEXT and
    // never scrolls.
    EXPECT_GT(CountCommands(commands, EN_MAXTEXT), 0);
    EXPECT_EQ(lumiro::controls::EditScrollOffset(fixed), 0);
}

class ListBoxTest : public ControlsTest {
protected:
    // Builds an owner-drawn list with fixed rows and ten two-line items. With no sorting style
    // added, each LB_ADDSTRING appends and returns its index i. The final Pump lets the measure
    // and draw requests reach the parent.
    HWND MakeList(DWORD extra = 0) {
        HWND list = Make(L"ListBox", L"",
                         LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL |
                             WS_BORDER | WS_TABSTOP | extra,
                         10, 10, 200, 100, 1019);
        for (int i = 0; i < 10; ++i) {
            const std::wstring text = L"장치 " + std::to_wstring(i) + L"\nIP주소:10.0.0." + std::to_wstring(i);
            EXPECT_EQ(SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())), i);
        }
        Pump();
        return list;
    }
    // The y of a row's middle in the list's client area (border 1 pixel, rows of 24).
    static int RowY(int row) { return 1 + row * 24 + 12; }
};

TEST_F(ListBoxTest, MeasuresOnceAndAsksTheParentToDrawEachRow) {
    HWND list = MakeList();
    // A fixed-height list asks the parent for its row height once, and that answer (24) becomes
    // LB_GETITEMHEIGHT.
    ASSERT_EQ(measures.size(), 1u);
    EXPECT_EQ(measures[0].CtlType, ODT_LISTBOX);
    EXPECT_EQ(measures[0].CtlID, 1019u);
    EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), 24);
    SendMessageW(list, LB_SETCURSEL, 1, 0);
    draws.clear();
    InvalidateRect(list, nullptr, TRUE);
    Pump();
    // 98 pixels of rows: four whole rows and part of a fifth.
    ASSERT_EQ(draws.size(), 5u);
    for (UINT i = 0; i < 5; ++i) {
        EXPECT_EQ(draws[i].item, i);
        EXPECT_EQ(draws[i].action, ODA_DRAWENTIRE);
        EXPECT_EQ((draws[i].state & ODS_SELECTED) != 0, i == 1) << i;
        EXPECT_EQ(draws[i].rect.top, static_cast<LONG>(1 + 24 * i));
        // The right edge of each row is 200 minus the 1-pixel border minus the 17-pixel scroll
        // bar, which is 182.
        EXPECT_EQ(draws[i].rect.right, 200 - 1 - 17);  // left of the scroll bar
    }
    const Surface s = Picture(list);
    EXPECT_EQ(s.At(50, RowY(1)), 0xB9BB60u);  // the selected row as the parent drew it
    EXPECT_EQ(s.At(50, RowY(0)), 0xF7F7F7u);
    EXPECT_EQ(s.At(0, 50), 0x828790u);         // border
}

TEST_F(ListBoxTest, ClicksSelectAndNotifyDoubleClicksToo) {
    HWND list = MakeList();
    draws.clear();
    hl::Click(list, 50, RowY(2));
    Pump();
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
    // One click selects row 2, sends exactly one LBN_SELCHANGE, and asks for an ODA_SELECT redraw
    // of that row.
    EXPECT_EQ(CountCommands(commands, LBN_SELCHANGE), 1);
    const bool selected_drawn = std::any_of(draws.begin(), draws.end(), [](const DrawRequest& d) {
        return d.item == 2 && d.action == ODA_SELECT && (d.state & ODS_SELECTED) != 0;
    });
    EXPECT_TRUE(selected_drawn);

    commands.clear();
    hl::DoubleClick(list, 50, RowY(3));
    Pump();
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(CountCommands(commands, LBN_DBLCLK), 1);
    EXPECT_EQ(GetCapture(), nullptr);

    // A press posted by a program selects the row under (0, 0) and leaves the mouse free.
    PostMessageW(list, WM_LBUTTONDOWN, 0, 0);
    Pump();
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ListBoxTest, TextMessagesAndReset) {
    HWND list = MakeList();
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 10);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
    // Item texts reach hundreds of characters (a 255-byte host name and printer): buffers are sized
    // from LB_GETTEXTLEN, never fixed.
    const std::wstring long_item = L"장치 " + std::wstring(300, L'가') + L"\nIP주소:10.0.0.99";
    const LRESULT long_index = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(long_item.c_str()));
    ASSERT_EQ(long_index, 10);
    const struct {
        WPARAM index;
        std::wstring expected;
    } items[] = {{3, L"장치 3\nIP주소:10.0.0.3"}, {10, long_item}};
    for (const auto& item : items) {
        const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, item.index, 0);
        ASSERT_EQ(length, static_cast<LRESULT>(item.expected.size()));
        // The buffer is one wider than the reported length and filled with '#', so a missing
        // terminator or a short copy would show in the comparison.
        std::vector<WCHAR> text(static_cast<std::size_t>(length) + 1, L'#');
        EXPECT_EQ(SendMessageW(list, LB_GETTEXT, item.index, reinterpret_cast<LPARAM>(text.data())), length);
        EXPECT_EQ(std::wstring(text.data()), item.expected);
    }
    SendMessageW(list, LB_DELETESTRING, 10, 0);
    WCHAR text[8] = {};
    // After the delete, index 10 is past the end, so both the text and the selection requests fail
    // with LB_ERR.
    EXPECT_EQ(SendMessageW(list, LB_GETTEXT, 10, reinterpret_cast<LPARAM>(text)), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(-1), 0), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 10, 0), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 9, 0), 9);
    // With four whole rows visible, selecting item 9 of 10 scrolls the top to 6, which shows rows
    // 6 to 9.
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 6);  // scrolled to show it
    EXPECT_EQ(CountCommands(commands, LBN_SELCHANGE), 0);    // only the user's choices notify
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0);
}

TEST_F(ListBoxTest, ScrollBarAndKeysMoveTheView) {
    HWND list = MakeList();
    // Both arrow clicks land 8 pixels inside the bottom-right and top-right corners, within the
    // 17-pixel scroll bar. Each arrow moves the top by one row and selects nothing.
    hl::Click(list, 200 - 1 - 8, 100 - 1 - 8);  // the down arrow
    Pump();
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 1);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);  // the bar does not select
    hl::Click(list, 200 - 1 - 8, 1 + 8);  // the up arrow
    Pump();
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0);
    SetFocus(list);
    hl::PressKey(VK_END);
    Pump();
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 9);
    // End selects the last item and scrolls it into view the same way LB_SETCURSEL did. Up then
    // moves the selection to 8. Only these two key presses notify, since the arrow clicks did not
    // select.
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 6);
    hl::PressKey(VK_UP);
    Pump();
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 8);
    EXPECT_EQ(CountCommands(commands, LBN_SELCHANGE), 2);
}

}  // namespace
}  // namespace controls_test
