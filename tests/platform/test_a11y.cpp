// The accessible objects of the platform's windows, read through ATK as the bridge reads them
// (without a bus): what each kind of control is (a table), list items and Selection, painted texts
// and their click, stale and hostile requests, the signals that changes raise, and GLib's context
// served from the message loop's wait.
// Before GLib: its TRUE and FALSE macros must not replace our constants' names.
#include "platform/core/types.h"
#include <atk/atk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/a11y/a11y.h"
#include "platform/a11y/accessible_events.h"
#include "platform/a11y/accessible_object.h"
#include "platform/a11y/accessible_tree.h"
#include "platform/a11y/glib_wait_hook.h"
#include "platform/controls/controls.h"
#include "platform/controls/message_box.h"
#include "platform/core/input.h"
#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "platform/core/window_pos.h"
#include "platform/display/headless_display.h"
#include "tests/testkit/probe_window.h"

namespace {

using namespace lumiro::a11y;
using namespace lumiro::a11y::detail;

// Serves as both the frame's title and the message box's caption. Tests compare it after
// converting it to UTF-8.
constexpr const wchar_t* TEXT_TITLE = L"Lumiro 네트워크 프린터";

// SetUp clears this and g_presses, and FrameProc fills them.
std::vector<UINT> g_commands;  // WM_COMMAND notifications (HIWORD) the frame heard
std::vector<POINT> g_presses;  // WM_LBUTTONDOWN the frame itself heard

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_COMMAND) g_commands.push_back(HIWORD(wparam));
    // The coordinates go through short so that positions left of or above the client origin stay
    // negative.
    if (msg == WM_LBUTTONDOWN) g_presses.push_back(POINT{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))});
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

std::string Utf8Of(const wchar_t* text) {
    // The wchar_t text is handed over as gunichar, so this relies on wchar_t being 32 bits wide. A
    // failed conversion yields an empty string.
    gchar* s = g_ucs4_to_utf8(reinterpret_cast<const gunichar*>(text), -1, nullptr, nullptr, nullptr);
    std::string out = s != nullptr ? s : "";
    g_free(s);
    return out;
}

// A null name reads as "". That is why the defunct checks call atk_object_get_name directly to see
// the null.
std::string NameOf(AtkObject* object) {
    const gchar* name = atk_object_get_name(object);
    return name != nullptr ? name : "";
}

bool Has(AtkObject* object, AtkStateType state) {
    // The state set comes back as a new reference and is released before returning.
    AtkStateSet* set = atk_object_ref_state_set(object);
    const bool has = atk_state_set_contains_state(set, state) != FALSE;
    g_object_unref(set);
    return has;
}

std::string TextOf(AtkObject* object) {
    // The marker string tells an object without AtkText apart from one whose text is empty.
    if (!ATK_IS_TEXT(object)) return "<no text>";
    gchar* text = atk_text_get_text(ATK_TEXT(object), 0, -1);
    std::string out = text != nullptr ? text : "";
    g_free(text);
    return out;
}

class A11yTest : public ::testing::Test {
protected:
    void SetUp() override {
        testkit::RegisterTestClass(L"A11yTestFrame", FrameProc);
        g_commands.clear();
        g_presses.clear();
        // WS_POPUP has no border, so the client origin is the window origin at (40, 30). Children
        // placed at (10, 60) therefore sit at (50, 90) on screen.
        frame = CreateWindowExW(0, L"A11yTestFrame", TEXT_TITLE, WS_POPUP | WS_VISIBLE, 40, 30, 527, 347, nullptr, nullptr,
                                nullptr, nullptr);
        ASSERT_NE(frame, nullptr);
        InstallEventSink();
        Pump();
    }
    void TearDown() override {
        if (IsWindow(frame)) DestroyWindow(frame);
        Pump();
        RemoveEventSink();
        DropAllObjects();
    }
    void Pump() {
        lumiro::display::DispatchPending();
        HandleQueuedEvents();
        NextTurn();
    }
    // Failures here use EXPECT rather than ASSERT, because gtest's ASSERT macros only work in
    // functions that return void.
    HWND Make(LPCWSTR cls, LPCWSTR text, DWORD style, int x, int y, int w, int h, int id = 0) {
        HWND hwnd = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, frame,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        EXPECT_NE(hwnd, nullptr);
        return hwnd;
    }
    // What this returns is not released by the tests, unlike the results of the atk_object_ref_
    // calls.
    AtkObject* Object(HWND hwnd) { return ObjectFor(Node{NodeKind::Window, hwnd, -1}); }

    HWND frame = nullptr;
};

// ---- what each kind of control is -----------------------------------------------------------------

struct ControlCase {
    const wchar_t* cls;
    const wchar_t* text;
    DWORD style;
    AtkRole role;
    const wchar_t* name;             // what it is read by
    std::vector<AtkStateType> has;   // states it must have
    std::vector<AtkStateType> lacks; // states it must not have
    // When it is above zero, action 0 must be named "click".
    int actions;
    const wchar_t* text_content;     // through AtkText; null: no Text interface
};

TEST_F(A11yTest, EachKindOfControlHasItsRoleNameStatesAndActions) {
    // The mnemonic rule is checked by "&Yes && no": a single & is dropped and a doubled one
    // becomes one, which gives "Yes & no".
    const ControlCase cases[] = {
        {L"Button", L"다음 >", BS_PUSHBUTTON | WS_TABSTOP, ATK_ROLE_PUSH_BUTTON, L"다음 >",
         {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_FOCUSABLE, ATK_STATE_VISIBLE, ATK_STATE_SHOWING},
         {ATK_STATE_DEFAULT, ATK_STATE_FOCUSED}, 1, nullptr},
        {L"Button", L"선택 프린터 연결", BS_DEFPUSHBUTTON, ATK_ROLE_PUSH_BUTTON, L"선택 프린터 연결", {ATK_STATE_DEFAULT}, {}, 1, nullptr},
        {L"Button", L"&Yes && no", BS_PUSHBUTTON, ATK_ROLE_PUSH_BUTTON, L"Yes & no", {}, {}, 1, nullptr},
        {L"Button", L"재 검색", BS_PUSHBUTTON | WS_DISABLED, ATK_ROLE_PUSH_BUTTON, L"재 검색", {ATK_STATE_SHOWING},
         {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE}, 1, nullptr},
        {L"Button", L"프린터 정보", BS_GROUPBOX, ATK_ROLE_PANEL, L"프린터 정보", {}, {ATK_STATE_FOCUSABLE}, 0, nullptr},
        {L"Static", L"IP주소", SS_LEFT, ATK_ROLE_LABEL, L"IP주소", {ATK_STATE_SHOWING}, {ATK_STATE_FOCUSABLE}, 0, L"IP주소"},
        {L"Static", L"", SS_ICON, ATK_ROLE_IMAGE, L"", {}, {}, 0, nullptr},
        {L"Edit", L"192.168.0.1", ES_READONLY | ES_AUTOHSCROLL, ATK_ROLE_ENTRY, L"",
         {ATK_STATE_READ_ONLY, ATK_STATE_SINGLE_LINE}, {ATK_STATE_EDITABLE}, 0, L"192.168.0.1"},
        {L"Edit", L"ipp://box", ES_AUTOHSCROLL, ATK_ROLE_ENTRY, L"", {ATK_STATE_EDITABLE}, {ATK_STATE_READ_ONLY}, 0, L"ipp://box"},
        // Read as a password field, whose text is never given.
        {L"Edit", L"secret", ES_PASSWORD, ATK_ROLE_PASSWORD_TEXT, L"", {ATK_STATE_EDITABLE}, {}, 0, nullptr},
        {L"ListBox", L"", LBS_NOTIFY | LBS_HASSTRINGS, ATK_ROLE_LIST, L"", {ATK_STATE_FOCUSABLE}, {}, 0, nullptr},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(Utf8Of(c.cls) + " \"" + Utf8Of(c.text) + "\"");
        // Each control is made at the same place and destroyed before the next, so the frame holds
        // one child at a time.
        HWND hwnd = Make(c.cls, c.text, c.style, 10, 60, 200, 24);
        Pump();
        AtkObject* object = Object(hwnd);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(atk_object_get_role(object), c.role);
        EXPECT_EQ(NameOf(object), Utf8Of(c.name));
        for (AtkStateType s : c.has) EXPECT_TRUE(Has(object, s)) << atk_state_type_get_name(s);
        for (AtkStateType s : c.lacks) EXPECT_FALSE(Has(object, s)) << atk_state_type_get_name(s);
        const int actions = ATK_IS_ACTION(object) ? atk_action_get_n_actions(ATK_ACTION(object)) : 0;
        EXPECT_EQ(actions, c.actions);
        if (actions > 0) {
            EXPECT_STREQ(atk_action_get_name(ATK_ACTION(object), 0), "click");
        }
        EXPECT_EQ(TextOf(object), c.text_content != nullptr ? Utf8Of(c.text_content) : "<no text>");
        gint x = 0, y = 0, w = 0, h = 0;
        atk_component_get_extents(ATK_COMPONENT(object), &x, &y, &w, &h, ATK_XY_SCREEN);
        // The expected position comes from 40 + 10 = 50 and 30 + 60 = 90.
        EXPECT_EQ(x, 50);
        EXPECT_EQ(y, 90);
        EXPECT_EQ(w, 200);
        EXPECT_EQ(h, 24);
        DestroyWindow(hwnd);
        Pump();
    }
}

TEST_F(A11yTest, FrameIsNamedByItsTitleAndHoldsItsShownControlsInOrder) {
    HWND label = Make(L"Static", L"IP주소", SS_LEFT, 10, 60, 60, 16);
    Make(L"Button", L"숨은 단추", BS_PUSHBUTTON, 10, 100, 60, 16);
    // The button made second comes right after the label in the sibling order, so this finds it
    // and hides it.
    HWND hidden = GetWindow(label, GW_HWNDNEXT);
    ShowWindow(hidden, SW_HIDE);
    HWND edit = Make(L"Edit", L"192.168.0.1", ES_READONLY, 80, 60, 120, 16);
    Pump();
    AtkObject* root = RootObject();
    AtkObject* frame_object = Object(frame);
    EXPECT_EQ(atk_object_get_role(frame_object), ATK_ROLE_FRAME);
    EXPECT_EQ(NameOf(frame_object), Utf8Of(TEXT_TITLE));
    EXPECT_EQ(atk_object_get_parent(frame_object), root);
    // The hidden button is left out, so the edit is child 1, not 2.
    ASSERT_EQ(atk_object_get_n_accessible_children(frame_object), 2);
    AtkObject* first = atk_object_ref_accessible_child(frame_object, 0);
    AtkObject* second = atk_object_ref_accessible_child(frame_object, 1);
    EXPECT_EQ(first, Object(label));
    EXPECT_EQ(second, Object(edit));
    // An edit is read by the label before it, as Windows names it.
    EXPECT_EQ(NameOf(second), "IP주소");
    EXPECT_EQ(atk_object_get_index_in_parent(second), 1);
    g_object_unref(first);
    g_object_unref(second);
}

TEST_F(A11yTest, MessageBoxIsAnAlertWithItsCaptionTextAndButtons) {
    // MessageBoxW blocks, so it runs on its own thread while this thread looks for its window.
    std::thread box([] { MessageBoxW(nullptr, L"테스트 프린트를 요청하였습니다.", TEXT_TITLE, MB_OK); });
    HWND found = nullptr;
    // The search polls up to 1000 times at 5 ms, about five seconds, for an alert top-level window
    // other than the frame.
    for (int i = 0; i < 1000 && found == nullptr; ++i) {
        for (HWND top : ShownTopLevels()) {
            if (top != frame && IsAlert(top)) found = top;
        }
        if (found == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(found, nullptr);
    NextTurn();
    AtkObject* alert = Object(found);
    EXPECT_EQ(atk_object_get_role(alert), ATK_ROLE_ALERT);
    EXPECT_EQ(NameOf(alert), Utf8Of(TEXT_TITLE));
    std::vector<std::pair<AtkRole, std::string>> children;
    for (int i = 0; i < atk_object_get_n_accessible_children(alert); ++i) {
        AtkObject* child = atk_object_ref_accessible_child(alert, i);
        children.emplace_back(atk_object_get_role(child), NameOf(child));
        g_object_unref(child);
    }
    const std::vector<std::pair<AtkRole, std::string>> expected = {
        {ATK_ROLE_LABEL, "테스트 프린트를 요청하였습니다."}, {ATK_ROLE_PUSH_BUTTON, "확인"}};
    // Each expected child is looked up in the list, so the test does not depend on the box's order
    // of children.
    for (const auto& e : expected) EXPECT_NE(std::find(children.begin(), children.end(), e), children.end()) << e.second;
    // Clicking OK by message ends MessageBoxW, so the join returns.
    PostMessageW(found, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    box.join();
}

// ---- the list box -------------------------------------------------------------------------------

// Items with data are read by what the data names, the others by their text's first line.
const std::wstring LM_300 = L"LM-300";
// Item data, when set, points to a wstring that names the item. Example: "LM-200\nhidden 0 1"
// without data reads "LM-200", while item 2's "not read" is replaced by the data's "LM-300".
std::wstring FirstLineOrData(const std::wstring& text, ULONG_PTR data) {
    if (data != 0) return *reinterpret_cast<const std::wstring*>(data);
    return text.substr(0, text.find(L'\n'));
}

TEST_F(A11yTest, ListItemsAreReadByTheirNamerAndSelectedThroughSelection) {
    HWND list = Make(L"ListBox", L"", LBS_NOTIFY | LBS_HASSTRINGS | WS_VSCROLL, 10, 60, 300, 100, 42);
    SetListItemNamer(list, FirstLineOrData);
    for (const wchar_t* text : {L"LM-100 (office)\nhidden 0 0", L"LM-200\nhidden 0 1", L"not read\nhidden 0 2"}) {
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    SendMessageW(list, LB_SETITEMDATA, 2, reinterpret_cast<LPARAM>(&LM_300));
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    Pump();
    AtkObject* object = Object(list);
    ASSERT_EQ(atk_object_get_n_accessible_children(object), 3);
    const char* names[] = {"LM-100 (office)", "LM-200", "LM-300"};
    for (int i = 0; i < 3; ++i) {
        AtkObject* item = atk_object_ref_accessible_child(object, i);
        EXPECT_EQ(atk_object_get_role(item), ATK_ROLE_LIST_ITEM);
        EXPECT_EQ(NameOf(item), names[i]);
        EXPECT_EQ(Has(item, ATK_STATE_SELECTED), i == 0);
        EXPECT_TRUE(Has(item, ATK_STATE_SELECTABLE));
        g_object_unref(item);
    }
    AtkSelection* selection = ATK_SELECTION(object);
    EXPECT_TRUE(atk_selection_is_child_selected(selection, 0));
    // Choosing index 1 moves the list's current selection itself, as the LB_GETCURSEL check shows.
    EXPECT_TRUE(atk_selection_add_selection(selection, 1));
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
    Pump();
    // The parent hears the change as it would from a click.
    EXPECT_EQ(std::count(g_commands.begin(), g_commands.end(), LBN_SELCHANGE), 1);
    EXPECT_EQ(atk_selection_get_selection_count(selection), 1);
    AtkObject* chosen = atk_selection_ref_selection(selection, 0);
    EXPECT_EQ(NameOf(chosen), "LM-200");
    g_object_unref(chosen);
    // Past the end, before the start, and what a single-selection list cannot do: refused.
    EXPECT_FALSE(atk_selection_add_selection(selection, 3));
    EXPECT_FALSE(atk_selection_add_selection(selection, -1));
    EXPECT_FALSE(atk_selection_clear_selection(selection));
    EXPECT_EQ(atk_selection_ref_selection(selection, 1), nullptr);
    EXPECT_EQ(atk_object_ref_accessible_child(object, 3), nullptr);
    EXPECT_EQ(atk_object_ref_accessible_child(object, -1), nullptr);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
    // A disabled list takes no choice, as it takes no click.
    EnableWindow(list, FALSE);
    Pump();
    EXPECT_FALSE(atk_selection_add_selection(selection, 2));
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
}

// Signal handlers push each signal's name here so the test can count them and look for particular
// ones.
struct SignalLog {
    std::vector<std::string> seen;
};

void OnChildrenChanged(AtkObject*, guint, gpointer, gpointer log) {
    static_cast<SignalLog*>(log)->seen.push_back("children-changed");
}
void OnSelectionChanged(AtkObject*, gpointer log) { static_cast<SignalLog*>(log)->seen.push_back("selection-changed"); }
// Each state change is recorded as "name:state+" or "name:state-", for example "second:selected+".
void OnStateChange(AtkObject* object, const gchar* state, gboolean on, gpointer log) {
    static_cast<SignalLog*>(log)->seen.push_back(NameOf(object) + ":" + state + (on ? "+" : "-"));
}

TEST_F(A11yTest, RefillSelectionAndFocusRaiseTheirSignals) {
    HWND list = Make(L"ListBox", L"", LBS_NOTIFY | LBS_HASSTRINGS, 10, 60, 300, 100, 42);
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"old"));
    Pump();
    // Signals are turned on only after the first fill, so the item "old" raises nothing and the
    // log sees only the refill.
    SetSignalling(true);
    AtkObject* object = Object(list);
    // The reference held here keeps the old item alive across the reset, so the test can see it
    // turn defunct and nameless.
    AtkObject* old_item = atk_object_ref_accessible_child(object, 0);
    SignalLog log;
    g_signal_connect(object, "children-changed", G_CALLBACK(OnChildrenChanged), &log);
    g_signal_connect(object, "selection-changed", G_CALLBACK(OnSelectionChanged), &log);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"first"));
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"second"));
    Pump();
    // One removal and two additions: the run of refill reports counts once.
    EXPECT_EQ(std::count(log.seen.begin(), log.seen.end(), "children-changed"), 3);
    EXPECT_TRUE(Has(old_item, ATK_STATE_DEFUNCT));
    EXPECT_EQ(atk_object_get_name(old_item), nullptr);
    g_object_unref(old_item);

    AtkObject* second = atk_object_ref_accessible_child(object, 1);
    g_signal_connect(second, "state-change", G_CALLBACK(OnStateChange), &log);
    // The log is cleared so the keyboard checks do not count the refill's signals.
    log.seen.clear();
    SetFocus(list);
    // The keys are sent straight to the list, and the test expects the item "second" to end up
    // selected and focused.
    SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
    SendMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
    Pump();
    EXPECT_NE(std::find(log.seen.begin(), log.seen.end(), "selection-changed"), log.seen.end());
    EXPECT_NE(std::find(log.seen.begin(), log.seen.end(), "second:selected+"), log.seen.end());
    EXPECT_NE(std::find(log.seen.begin(), log.seen.end(), "second:focused+"), log.seen.end());
    EXPECT_TRUE(Has(second, ATK_STATE_FOCUSED));
    // The log goes with this scope; the objects stay until the fixture ends.
    g_signal_handlers_disconnect_by_data(second, &log);
    g_signal_handlers_disconnect_by_data(object, &log);
    g_object_unref(second);
    SetSignalling(false);
}

// ---- painted texts ------------------------------------------------------------------------------

TEST_F(A11yTest, PaintedTextsAreLabelsOrNotificationsAndButtonsClickedAtTheirCentre) {
    HWND button = Make(L"Button", L"마침", BS_PUSHBUTTON, 400, 300, 80, 24);
    // The painted close button's centre is ((506 + 518) / 2, (10 + 22) / 2) = (512, 16), which is
    // where the click is expected.
    NamePaintedTexts(frame, "title-band", {{L"닫기", RECT{506, 10, 518, 22}, PaintedKind::PushButton}});
    NamePaintedTexts(frame, "texts", {{L"연결 중", RECT{10, 100, 210, 120}, PaintedKind::Label, Liveness::Polite}});
    Pump();
    AtkObject* object = Object(frame);
    // The painted texts come before the child window: close button, label, then the button.
    ASSERT_EQ(atk_object_get_n_accessible_children(object), 3);
    AtkObject* close = atk_object_ref_accessible_child(object, 0);
    AtkObject* label = atk_object_ref_accessible_child(object, 1);
    AtkObject* last = atk_object_ref_accessible_child(object, 2);
    EXPECT_EQ(atk_object_get_role(close), ATK_ROLE_PUSH_BUTTON);
    EXPECT_EQ(NameOf(close), "닫기");
    // A line that changes while the person waits is a notification, which readers speak unasked.
    EXPECT_EQ(atk_object_get_role(label), ATK_ROLE_NOTIFICATION);
    EXPECT_EQ(TextOf(label), "연결 중");
    EXPECT_EQ(last, Object(button));
    gint x = 0, y = 0, w = 0, h = 0;
    atk_component_get_extents(ATK_COMPONENT(label), &x, &y, &w, &h, ATK_XY_WINDOW);
    // The RECT {10, 100, 210, 120} becomes a position of 10, 100 and a size of 200 by 20.
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{10, 100, 200, 20}));

    EXPECT_TRUE(atk_action_do_action(ATK_ACTION(close), 0));
    // Only action 0 exists, so index 1 is refused.
    EXPECT_FALSE(atk_action_do_action(ATK_ACTION(close), 1));
    Pump();
    // The click reaches the frame's own procedure as one WM_LBUTTONDOWN in client coordinates.
    ASSERT_EQ(g_presses.size(), 1u);
    EXPECT_EQ(g_presses[0].x, 512);
    EXPECT_EQ(g_presses[0].y, 16);
    // Under a modal box (its owner disabled) nothing is clicked, as the mouse could not either.
    EnableWindow(frame, FALSE);
    EXPECT_FALSE(atk_action_do_action(ATK_ACTION(close), 0));
    EXPECT_FALSE(atk_action_do_action(ATK_ACTION(last), 0));
    EnableWindow(frame, TRUE);

    // A set given again with fewer texts: the extra objects turn defunct and answer nothing.
    NamePaintedTexts(frame, "texts", {});
    Pump();
    EXPECT_EQ(atk_object_get_n_accessible_children(object), 2);
    EXPECT_TRUE(Has(label, ATK_STATE_DEFUNCT));
    EXPECT_EQ(TextOf(label), "");
    g_object_unref(close);
    g_object_unref(label);
    g_object_unref(last);
}

// ---- stale and hostile requests -----------------------------------------------------------------

TEST_F(A11yTest, RequestsAboutAWindowThatHasGoneFindNothing) {
    HWND button = Make(L"Button", L"< 이전", BS_PUSHBUTTON, 10, 60, 80, 24);
    HWND label = Make(L"Static", L"프린터 추가 성공", SS_LEFT, 10, 100, 200, 16);
    Pump();
    // The extra references keep both objects alive after their windows are destroyed.
    AtkObject* b = ATK_OBJECT(g_object_ref(Object(button)));
    AtkObject* l = ATK_OBJECT(g_object_ref(Object(label)));
    // Offsets past the text's end, reversed, negative: cut to the text.
    EXPECT_EQ(TextOf(l), "프린터 추가 성공");
    // Offsets count characters, not UTF-8 bytes. Offset 4 skips "프린터" and the space, giving "추가
    // 성공", and the end of 1000 is cut to the text's length.
    gchar* part = atk_text_get_text(ATK_TEXT(l), 4, 1000);
    EXPECT_STREQ(part, "추가 성공");
    g_free(part);
    // A reversed range may come back as null or as an empty string.
    part = atk_text_get_text(ATK_TEXT(l), 7, 2);
    EXPECT_TRUE(part == nullptr || *part == '\0') << part;
    g_free(part);
    EXPECT_EQ(atk_text_get_character_at_offset(ATK_TEXT(l), 100), 0u);
    EXPECT_EQ(atk_text_get_character_at_offset(ATK_TEXT(l), -3), 0u);

    DestroyWindow(button);
    DestroyWindow(label);  // no events handled yet: the objects find the windows gone themselves
    EXPECT_EQ(atk_object_get_name(b), nullptr);
    EXPECT_FALSE(atk_action_do_action(ATK_ACTION(b), 0));
    EXPECT_EQ(atk_object_get_parent(b), nullptr);
    EXPECT_EQ(atk_object_get_index_in_parent(b), -1);
    EXPECT_EQ(atk_text_get_character_count(ATK_TEXT(l)), 0);
    EXPECT_TRUE(Has(b, ATK_STATE_DEFUNCT));
    Pump();
    // After pumping, the destroyed windows are gone from the frame's children.
    EXPECT_EQ(atk_object_get_n_accessible_children(Object(frame)), 0);
    g_object_unref(b);
    g_object_unref(l);
}

// ---- GLib's context in the message loop's wait ----------------------------------------------------

gboolean PostQuitFromGlib(gpointer) {
    PostQuitMessage(7);
    // Returning G_SOURCE_REMOVE makes each source fire once.
    return G_SOURCE_REMOVE;
}

TEST(A11yWaitHook, GlibSourcesAreDispatchedWhileTheThreadWaitsForMessages) {
    GlibWaitHook hook;
    ASSERT_TRUE(hook.Installed());
    // The hook lets the thread's message wait also run GLib's default context. It is removed
    // before `hook` goes out of scope.
    lumiro::platform::ThreadQueue::Current().SetWaitHook(&hook);
    // Only GLib's timer can end this wait: no message is posted otherwise.
    g_timeout_add(20, PostQuitFromGlib, nullptr);
    MSG msg{};
    // GetMessageW returns FALSE for WM_QUIT, and its wParam carries the 7 given to
    // PostQuitMessage.
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.wParam, 7u);
    // And a source added from another thread wakes the waiting thread.
    std::thread other([] { g_idle_add(PostQuitFromGlib, nullptr); });
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
    other.join();
    lumiro::platform::ThreadQueue::Current().SetWaitHook(nullptr);
}

TEST(A11yStart, WithoutASessionBusNothingStarts) {
    // The first case has no bus address and a runtime directory that does not exist.
    g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
    g_setenv("XDG_RUNTIME_DIR", "/nonexistent-runtime-dir", TRUE);
    g_unsetenv("LUMIRO_A11Y");
    EXPECT_EQ(StartAccessibility(), BridgeMode::Off);
    StopAccessibility();
    // LUMIRO_A11Y set to "off" gives Off even when a bus address is set.
    g_setenv("LUMIRO_A11Y", "off", TRUE);
    g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", TRUE);
    EXPECT_EQ(StartAccessibility(), BridgeMode::Off);
    StopAccessibility();
    // A bus that does not answer: watching, and nothing waits for it.
    g_unsetenv("LUMIRO_A11Y");
    EXPECT_EQ(StartAccessibility(), BridgeMode::Watching);
    // The 50 ms wait times out, showing that watching the bus posts nothing that would wake the
    // thread.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(CurrentBridgeMode(), BridgeMode::Watching);
    StopAccessibility();
    // Stopping returns the mode to Off.
    EXPECT_EQ(CurrentBridgeMode(), BridgeMode::Off);
}

}  // namespace
