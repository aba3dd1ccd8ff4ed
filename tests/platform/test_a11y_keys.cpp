// What screen readers get beyond the objects themselves (no bus): every key first, through ATK's
// key event listeners, with its name and text, a consumed key kept from the window and a slow
// reader passed over; and what pages say about their windows (a popup named as a dialog, a page's
// description, captions related to their values, a line that announces its changes), with the
// line and character places that flat review reads.
// Before GLib: its TRUE and FALSE macros must not replace our constants' names.
#include "platform/core/types.h"
#include <atk/atk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/a11y/a11y.h"
#include "platform/a11y/accessible_events.h"
#include "platform/a11y/accessible_object.h"
#include "platform/a11y/accessible_tree.h"
#include "platform/a11y/atk_util.h"
#include "platform/a11y/key_listeners.h"
#include "platform/controls/controls.h"
#include "platform/core/display_bridge.h"
#include "platform/core/input.h"
#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "platform/core/window_pos.h"
#include "platform/display/headless_display.h"
#include "tests/testkit/probe_window.h"

namespace {

using namespace lumiro::a11y;
using namespace lumiro::a11y::detail;

struct Heard {
    UINT message;
    WPARAM wparam;
};
std::vector<Heard> g_heard;  // keys and characters the focused window received

LRESULT CALLBACK KeyWindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR) g_heard.push_back(Heard{msg, wparam});
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

struct Snooped {
    AtkKeyEventType type;
    guint keyval;
    std::string string;
    guint state;
};
std::vector<Snooped> g_snooped;
guint g_consume = 0;        // a keyval the listener consumes
int g_slowForMs = 0;        // how long the listener takes to answer

gint Listener(AtkKeyEventStruct* event, gpointer) {
    g_snooped.push_back(Snooped{static_cast<AtkKeyEventType>(event->type), event->keyval,
                                event->string != nullptr ? event->string : "", event->state});
    if (g_slowForMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(g_slowForMs));
    return event->keyval == g_consume ? 1 : 0;
}

class A11yKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        testkit::RegisterTestClass(L"A11yKeysFrame", KeyWindowProc);
        g_heard.clear();
        g_snooped.clear();
        g_consume = 0;
        g_slowForMs = 0;
        frame = CreateWindowExW(0, L"A11yKeysFrame", L"Lumiro 네트워크 프린터", WS_POPUP | WS_VISIBLE, 40, 30, 527, 347,
                                nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(frame, nullptr);
        SetFocus(frame);
        InstallAtkUtil();
        InstallEventSink();
        listener = atk_add_key_event_listener(Listener, nullptr);
        StartKeySnooping();
        Pump();
    }
    void TearDown() override {
        StopKeySnooping();
        atk_remove_key_event_listener(listener);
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
    int Heard(UINT message, WPARAM wparam) const {
        int n = 0;
        for (const auto& h : g_heard) n += h.message == message && h.wparam == wparam ? 1 : 0;
        return n;
    }
    AtkObject* Object(HWND hwnd) { return ObjectFor(Node{NodeKind::Window, hwnd, -1}); }

    HWND frame = nullptr;
    guint listener = 0;
};

// ---- keys ---------------------------------------------------------------------------------------

struct KeyCase {
    UINT vk;
    guint keyval;
    const char* string;  // GTK's rule: the text a key types when it is visible, else the key's name
};

TEST_F(A11yKeysTest, EveryKeyReachesTheListenersFirstWithItsNameOrTextAndThenTheWindow) {
    const KeyCase cases[] = {
        {VK_TAB, 0xFF09, "Tab"}, {VK_DOWN, 0xFF54, "Down"}, {'A', 'a', "a"},
        {VK_SPACE, 0x20, "space"}, {VK_RETURN, 0xFF0D, "Return"}, {VK_F1, 0xFFBE, "F1"},
    };
    for (const KeyCase& c : cases) {
        g_snooped.clear();
        g_heard.clear();
        lumiro::display::PressKey(c.vk);
        Pump();
        ASSERT_EQ(g_snooped.size(), 2u) << c.string;
        EXPECT_EQ(g_snooped[0].type, ATK_KEY_EVENT_PRESS);
        EXPECT_EQ(g_snooped[1].type, ATK_KEY_EVENT_RELEASE);
        EXPECT_EQ(g_snooped[0].keyval, c.keyval) << c.string;
        EXPECT_EQ(g_snooped[0].string, c.string);
        EXPECT_EQ(Heard(WM_KEYDOWN, c.vk), 1) << c.string;
        EXPECT_EQ(Heard(WM_KEYUP, c.vk), 1) << c.string;
    }
}

TEST_F(A11yKeysTest, AKeyTheListenerConsumesReachesNoWindowNorDoesItsText) {
    lumiro::platform::KeyDetail q;
    q.keysym = 'q';
    q.keycode = 24;
    q.text[0] = 'q';
    q.name[0] = 'q';
    g_consume = 'q';
    // As a display reports a typed key: the press, its text, the release.
    lumiro::platform::InjectKey('Q', true, q);
    lumiro::platform::InjectChar(L'q');
    lumiro::platform::InjectKey('Q', false, q);
    lumiro::platform::InjectKey(VK_TAB, true);
    lumiro::platform::InjectKey(VK_TAB, false);
    Pump();
    ASSERT_GE(g_snooped.size(), 2u);
    EXPECT_EQ(g_snooped[0].keyval, static_cast<guint>('q'));
    EXPECT_EQ(g_snooped[0].string, "q");
    EXPECT_EQ(Heard(WM_KEYDOWN, 'Q'), 0);
    EXPECT_EQ(Heard(WM_CHAR, L'q'), 0);
    EXPECT_EQ(Heard(WM_KEYUP, 'Q'), 0);
    // The next key is the window's again.
    EXPECT_EQ(Heard(WM_KEYDOWN, VK_TAB), 1);
    // A character typed after a key that was not consumed is delivered.
    g_heard.clear();
    lumiro::platform::InjectKey('A', true);
    lumiro::platform::InjectChar(L'a');
    lumiro::platform::InjectKey('A', false);
    Pump();
    EXPECT_EQ(Heard(WM_CHAR, L'a'), 1);
}

TEST_F(A11yKeysTest, AListenerThatAnswersSlowlyIsPassedOverAndTheWindowKeepsGettingKeys) {
    g_slowForMs = 450;  // past the bridge's half second: a reader that hangs
    lumiro::display::PressKey(VK_TAB);
    Pump();
    const size_t asked = g_snooped.size();
    EXPECT_GE(asked, 1u);
    g_slowForMs = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) lumiro::display::PressKey(VK_DOWN);
    Pump();
    EXPECT_EQ(g_snooped.size(), asked) << "the slow listener was asked again at once";
    EXPECT_EQ(Heard(WM_KEYDOWN, VK_DOWN), 3);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
}

// ---- what pages say about their windows ---------------------------------------------------------

TEST_F(A11yKeysTest, PagesNameDescribeRelateAndAnnounceTheirWindows) {
    // An untitled popup named by its line is a dialog.
    HWND popup = CreateWindowExW(0, L"A11yKeysFrame", L"", WS_POPUP | WS_VISIBLE, 60, 60, 300, 200, frame, nullptr, nullptr,
                                 nullptr);
    EXPECT_EQ(atk_object_get_role(Object(popup)), ATK_ROLE_WINDOW);
    DescribeWindow(popup, L"검색하고 있습니다.", L"Lumiro 검색");
    Pump();
    EXPECT_EQ(atk_object_get_role(Object(popup)), ATK_ROLE_DIALOG);
    EXPECT_STREQ(atk_object_get_name(Object(popup)), "검색하고 있습니다.");
    DestroyWindow(popup);

    HWND page = CreateWindowExW(0, L"#32770", L"", WS_CHILD | WS_VISIBLE, 0, 0, 527, 347, frame, nullptr, nullptr, nullptr);
    HWND caption = CreateWindowExW(0, L"Static", L"IP주소", WS_CHILD | WS_VISIBLE, 10, 100, 60, 16, page, nullptr, nullptr, nullptr);
    HWND value = CreateWindowExW(0, L"Edit", L"10.77.0.11", WS_CHILD | WS_VISIBLE | ES_READONLY, 80, 100, 100, 16, page, nullptr,
                                 nullptr, nullptr);
    HWND line = CreateWindowExW(0, L"Static", L"시작 중", WS_CHILD | WS_VISIBLE, 10, 300, 200, 16, page, nullptr, nullptr, nullptr);
    DescribeWindow(page, L"프린터 추가 성공", L"IP주소 10.77.0.11");
    RelateLabel(caption, value);
    AnnounceTextChanges(line);
    Pump();
    EXPECT_STREQ(atk_object_get_name(Object(page)), "프린터 추가 성공");
    EXPECT_STREQ(atk_object_get_description(Object(page)), "IP주소 10.77.0.11");
    AtkRelationSet* relations = atk_object_ref_relation_set(Object(value));
    AtkRelation* by = atk_relation_set_get_relation_by_type(relations, ATK_RELATION_LABELLED_BY);
    ASSERT_NE(by, nullptr);
    EXPECT_EQ(g_ptr_array_index(atk_relation_get_target(by), 0), Object(caption));
    g_object_unref(relations);
    relations = atk_object_ref_relation_set(Object(caption));
    EXPECT_NE(atk_relation_set_get_relation_by_type(relations, ATK_RELATION_LABEL_FOR), nullptr);
    g_object_unref(relations);
    EXPECT_EQ(atk_object_get_role(Object(line)), ATK_ROLE_NOTIFICATION);

    // Flat review: a text is one line; a range has its share of the text's place from the left.
    gint start = -1, end = -1;
    gchar* whole = atk_text_get_string_at_offset(ATK_TEXT(Object(caption)), 1, ATK_TEXT_GRANULARITY_LINE, &start, &end);
    EXPECT_STREQ(whole, "IP주소");
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 4);
    g_free(whole);
    gchar* beyond = atk_text_get_string_at_offset(ATK_TEXT(Object(caption)), 99, ATK_TEXT_GRANULARITY_LINE, &start, &end);
    EXPECT_STREQ(beyond, "");
    g_free(beyond);
    // The text is one run, which a reader splitting a line by runs reads whole.
    start = end = -1;
    AtkAttributeSet* run = atk_text_get_run_attributes(ATK_TEXT(Object(caption)), 2, &start, &end);
    EXPECT_EQ(run, nullptr);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 4);
    atk_attribute_set_free(run);
    AtkTextRectangle r{};
    atk_text_get_range_extents(ATK_TEXT(Object(caption)), 2, 4, ATK_XY_WINDOW, &r);
    EXPECT_EQ((std::vector<int>{r.x, r.y, r.width, r.height}), (std::vector<int>{40, 100, 30, 16}));
    r = AtkTextRectangle{};
    atk_text_get_range_extents(ATK_TEXT(Object(caption)), 0, 99, ATK_XY_WINDOW, &r);
    EXPECT_EQ((std::vector<int>{r.x, r.width}), (std::vector<int>{10, 60}));
}

}  // namespace
