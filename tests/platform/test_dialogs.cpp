// Dialogs: creation from templates, modal loops ended by EndDialog and by WM_CLOSE, nested modal
// loops, and the dialog manager's Enter, Escape and Tab.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/core/dialog.h"
#include "platform/core/display_bridge.h"
#include "platform/core/input.h"
#include "platform/core/timers.h"
#include "platform/core/window_pos.h"
#include "tests/platform/fake_controls.h"
#include "tests/platform/message_log.h"

namespace {

using namespace lumiro::test;
using lumiro::platform::DialogTemplate;

// These ids match items in Template(), and ID_GO is its default button.
constexpr int ID_EDIT = 1001;
constexpr int ID_GO = 1002;
constexpr int ID_AGAIN = 1022;

// Builds the five-item dialog most tests use: a static title without a tab stop, then the edit,
// Go, Again and Cancel, each a tab stop. This item order fixes the tab order and makes the edit
// the first tab stop. Passing WS_POPUP alone leaves the dialog hidden at creation.
DialogTemplate Template(DWORD style = WS_POPUP | WS_VISIBLE) {
    DialogTemplate t;
    t.style = style;
    t.x = 10;
    t.y = 20;
    t.cx = 200;
    t.cy = 100;
    t.font_face = L"MS Shell Dlg";
    t.point_size = 8;
    t.items = {
        {1056, L"Static", L"title", WS_VISIBLE, 0, 4, 4, 100, 8},
        {ID_EDIT, L"Edit", L"", WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0, 4, 16, 100, 12},
        {ID_GO, L"Button", L"Go", WS_VISIBLE | WS_TABSTOP | 1 /* BS_DEFPUSHBUTTON */, 0, 4, 80, 40, 14},
        {ID_AGAIN, L"Button", L"Again", WS_VISIBLE | WS_TABSTOP, 0, 50, 80, 40, 14},
        {IDCANCEL, L"Button", L"Cancel", WS_VISIBLE | WS_TABSTOP, 0, 100, 80, 40, 14},
    };
    return t;
}

class DialogTest : public ::testing::Test {
protected:
    // Drains anything left from earlier tests and clears the log both before and after creating
    // the owner, so each test's log starts without the owner's creation messages.
    void SetUp() override {
        RegisterFakeControls();
        DrainQueue();
        MessageLog::Get().Clear();
        // The owner is a borderless popup at (100, 100), so its client area also starts there,
        // which the expected coordinates in the creation test rely on.
        m_owner = CreateWindowExW(0, RecordingClass(), L"owner", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                                  nullptr, nullptr, nullptr);
        Pump();
        MessageLog::Get().Clear();
    }
    // A test may already have destroyed the owner, hence the IsWindow check. Draining the queue
    // keeps leftover messages from reaching the next test.
    void TearDown() override {
        if (IsWindow(m_owner)) DestroyWindow(m_owner);
        DrainQueue();
        MessageLog::Get().Clear();
    }
    HWND m_owner = nullptr;
};

// ---- creation ------------------------------------------------------------------------------------

INT_PTR CALLBACK QuietProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

TEST_F(DialogTest, CreationLaysOutTheItemsInBaseUnitsAndInitialisesLast) {
    DialogTemplate t = Template(WS_POPUP);
    HWND dialog = CreateDialogIndirectParamW(nullptr, &t, m_owner, RecordingDialogProc, 77);
    ASSERT_NE(dialog, nullptr);
    WCHAR cls[32];
    GetClassNameW(dialog, cls, 32);
    EXPECT_EQ(std::wstring(cls), L"#32770");
    EXPECT_EQ(GetParent(dialog), m_owner);
    // Without the drawing layer an 8-point font has base units 6 x 13: x*6/4, y*13/8, rounded.
    RECT r{};
    GetWindowRect(dialog, &r);
    // The dialog's x of 10 gives 10*6/4 = 15, and its y of 20 gives 20*13/8 = 32.5, rounded to 33.
    // The 200 x 100 size gives 300 by 162.5, rounded to 163.
    EXPECT_EQ(r.left, 100 + 15) << "placed relative to the parent's client area";
    EXPECT_EQ(r.top, 100 + 33);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 163);
    HWND go = GetDlgItem(dialog, ID_GO);
    ASSERT_NE(go, nullptr);
    GetWindowRect(go, &r);
    // Go's item at (4, 80, 40, 14) lands 6, 130 from the dialog's corner (115, 133), which is also
    // its client origin since the dialog is a borderless popup. It measures 60 x 23, as 14*13/8 =
    // 22.75 rounds to 23.
    EXPECT_EQ(r.left - 115, 6);
    EXPECT_EQ(r.top - 133, 130);
    EXPECT_EQ(r.right - r.left, 60);
    EXPECT_EQ(r.bottom - r.top, 23);
    RECT units{0, 0, 4, 8};
    MapDialogRect(dialog, &units);
    EXPECT_EQ(units.right, 6);
    EXPECT_EQ(units.bottom, 13);
    EXPECT_FALSE(IsWindowVisible(dialog)) << "no WS_VISIBLE in the template";
    // The default id comes from the item with BS_DEFPUSHBUTTON, and DC_HASDEFID sits in the high
    // word.
    EXPECT_EQ(SendMessageW(dialog, DM_GETDEFID, 0, 0), MAKELONG(ID_GO, DC_HASDEFID));

    // The procedure sees WM_INITDIALOG with the first tab stop and the parameter.
    auto init = MessageLog::Get().Filtered({WM_INITDIALOG});
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0].hwnd, dialog);
    // The static title has no WS_TABSTOP, so the first tab stop is the edit.
    EXPECT_EQ(init[0].wparam, reinterpret_cast<WPARAM>(GetDlgItem(dialog, ID_EDIT)));
    EXPECT_EQ(init[0].lparam, 77);
    // The focus goes to that control once the dialog is shown and active.
    ShowWindow(dialog, SW_SHOW);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, ID_EDIT));
    DestroyWindow(dialog);
}

TEST_F(DialogTest, FontServicesGiveTheBaseUnitsAndTheFontIsHandedToEachControl) {
    // The counter is static because the hook lambdas take no captures. Each deletion adds 1 for
    // the handle create_font gave and 100 for any other handle, so a total of 1 means exactly one
    // deletion, of that handle.
    static std::atomic<int> deleted{0};
    lumiro::platform::DialogFontServices services;
    services.base_units = [](LPCWSTR face, int points, int, SIZE* units) {
        EXPECT_EQ(std::wstring(face), L"MS Shell Dlg");
        EXPECT_EQ(points, 8);
        *units = SIZE{8, 16};
        return true;
    };
    services.create_font = [](LPCWSTR, int, int, bool, int) { return reinterpret_cast<HANDLE>(0xF047); };
    services.delete_font = [](HANDLE font) { deleted += font == reinterpret_cast<HANDLE>(0xF047) ? 1 : 100; };
    lumiro::platform::SetDialogFontServices(services);
    DialogTemplate t = Template(WS_POPUP);
    HWND dialog = CreateDialogIndirectParamW(nullptr, &t, nullptr, QuietProc, 0);
    // The hooks are cleared right after creation and installed again before DestroyWindow. That
    // way the dialog's font deletion is counted, and no later test sees these hooks.
    lumiro::platform::SetDialogFontServices({});
    ASSERT_NE(dialog, nullptr);
    RECT r{};
    GetWindowRect(dialog, &r);
    // With base units of 8 x 16, the 200 x 100 dialog measures 200*8/4 = 400 by 100*16/8 = 200
    // pixels.
    EXPECT_EQ(r.right - r.left, 400);
    EXPECT_EQ(r.bottom - r.top, 200);
    EXPECT_EQ(SendMessageW(dialog, WM_GETFONT, 0, 0), 0xF047);
    auto fonts = MessageLog::Get().Filtered({WM_SETFONT});
    // There are five items, and each gets one WM_SETFONT carrying the created font.
    ASSERT_EQ(fonts.size(), 5u) << "each control";
    for (const auto& m : fonts) EXPECT_EQ(m.wparam, 0xF047u);
    lumiro::platform::SetDialogFontServices(services);
    DestroyWindow(dialog);
    lumiro::platform::SetDialogFontServices({});
    EXPECT_EQ(deleted.load(), 1) << "the dialog deletes the font it made, once";
}

TEST_F(DialogTest, AnUnknownControlClassFailsTheDialogUnlessToldOtherwise) {
    DialogTemplate t = Template(WS_POPUP);
    t.items.push_back({5, L"NoSuchControl", L"", WS_VISIBLE, 0, 0, 0, 1, 1});
    // Without DS_NOFAILCREATE, the unknown class makes creation return null.
    EXPECT_EQ(CreateDialogIndirectParamW(nullptr, &t, nullptr, QuietProc, 0), nullptr);
    t.style |= DS_NOFAILCREATE;
    HWND dialog = CreateDialogIndirectParamW(nullptr, &t, nullptr, QuietProc, 0);
    ASSERT_NE(dialog, nullptr);
    // With DS_NOFAILCREATE, the dialog exists and the failed item is simply absent.
    EXPECT_EQ(GetDlgItem(dialog, 5), nullptr);
    DestroyWindow(dialog);
}

// ---- modal loops -----------------------------------------------------------------------------------

struct ModalState {
    // Dialog procedures are plain function pointers, so what they report goes through the global
    // g_modal. Each test that uses it resets it first.
    HWND owner = nullptr;
    bool owner_disabled_inside = false;
    int inner_result = 0;
    std::vector<int> commands;
} g_modal;

INT_PTR CALLBACK EndsOnCommandProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM) {
    if (msg == WM_INITDIALOG) {
        // Records whether the owner is already disabled by the time WM_INITDIALOG arrives.
        g_modal.owner_disabled_inside = !IsWindowEnabled(g_modal.owner);
        return TRUE;
    }
    if (msg == WM_COMMAND) {
        g_modal.commands.push_back(LOWORD(wparam));
        // Go ends the dialog with 42 and Cancel with IDCANCEL. Any other command is only recorded.
        if (LOWORD(wparam) == ID_GO || LOWORD(wparam) == IDCANCEL) EndDialog(hwnd, LOWORD(wparam) == ID_GO ? 42 : IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

TEST_F(DialogTest, ModalLoopEndedByEndDialogDisablesTheOwnerMeanwhile) {
    g_modal = {};
    g_modal.owner = m_owner;
    PostMessageW(nullptr, WM_USER + 9, 0, 0);  // a thread message: the first thing the loop sees
    const DWORD ui_thread = GetCurrentThreadId();
    bool found = false;
    std::thread clicker([ui_thread, &found] {
        // Runs on another thread and waits for a window owned by the owner on the UI thread. The
        // assertion message below treats that as the dialog becoming visible.
        const HWND dialog = lumiro::test::WaitForOwnedWindow(ui_thread, g_modal.owner);
        found = dialog != nullptr;
        // Never leave the loop running: without a dialog to click, the thread is told to quit.
        if (found) PostMessageW(GetDlgItem(dialog, ID_GO), WM_LBUTTONUP, 0, 0);
        else PostThreadMessageW(ui_thread, WM_QUIT, 0, 0);
    });
    DialogTemplate t = Template(WS_POPUP);  // shown by the loop when idle
    // Blocks in the modal loop until EndDialog, and returns the value passed to EndDialog.
    const INT_PTR result = DialogBoxIndirectParamW(nullptr, &t, m_owner, EndsOnCommandProc, 0);
    clicker.join();
    ASSERT_TRUE(found) << "the modal dialog never became visible";
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(g_modal.owner_disabled_inside);
    // The owner is enabled again once the loop returns.
    EXPECT_TRUE(IsWindowEnabled(m_owner));
    EXPECT_EQ(g_modal.commands, (std::vector<int>{ID_GO}));
    EXPECT_EQ(GetActiveWindow(), m_owner) << "the activation went back to the owner";
}

// Hides itself before the loop first idles, then looks again once the loop has idled.
INT_PTR CALLBACK HidesItselfProc(HWND hwnd, UINT msg, WPARAM, LPARAM) {
    constexpr UINT HIDE = WM_USER + 1;
    constexpr UINT_PTR LOOK = 7;
    if (msg == WM_INITDIALOG) {
        // The hide is posted so that it runs from the modal loop's queue rather than during
        // creation.
        PostMessageW(hwnd, HIDE, 0, 0);
        return TRUE;
    }
    if (msg == HIDE) {
        ShowWindow(hwnd, SW_HIDE);
        // The 50 ms timer gives the loop time to go idle before the visibility check.
        SetTimer(hwnd, LOOK, 50, nullptr);
        return TRUE;
    }
    if (msg == WM_TIMER) {
        KillTimer(hwnd, LOOK);
        // A result of 1 means something showed the dialog again after the hide, and 2 means it
        // stayed hidden.
        EndDialog(hwnd, IsWindowVisible(hwnd) ? 1 : 2);
        return TRUE;
    }
    return FALSE;
}

TEST_F(DialogTest, ModalLoopShowsOnlyADialogThatWasNeverShown) {
    DialogTemplate shown_at_creation = Template();
    // Template() includes WS_VISIBLE, so creation shows the dialog. The loop leaves the later hide
    // alone, so the result is 2.
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &shown_at_creation, m_owner, HidesItselfProc, 0), 2)
        << "a dialog hidden after its creation showed it came back when the loop idled";
    // Without WS_VISIBLE the loop's first idle is what shows it.
    DialogTemplate hidden_template = Template(WS_POPUP);
    // The posted hide runs while this dialog is still hidden, before the first idle. The idle show
    // then comes after it, so the timer finds the dialog visible and the result is 1.
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &hidden_template, m_owner, HidesItselfProc, 0), 1);
}

TEST_F(DialogTest, ModalLoopEndedByWMCloseFromAnotherThreadIsCancel) {
    g_modal = {};
    g_modal.owner = m_owner;
    const DWORD ui_thread = GetCurrentThreadId();
    bool found = false;
    std::thread closer([ui_thread, &found] {
        const HWND dialog = lumiro::test::WaitForOwnedWindow(ui_thread, g_modal.owner);
        found = dialog != nullptr;
        PostMessageW(dialog, WM_CLOSE, 0, 0);
        if (!found) PostThreadMessageW(ui_thread, WM_QUIT, 0, 0);
    });
    DialogTemplate t = Template();
    // The close reaches the procedure as an IDCANCEL command, which EndsOnCommandProc turns into
    // EndDialog with IDCANCEL.
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &t, m_owner, EndsOnCommandProc, 0), IDCANCEL);
    closer.join();
    ASSERT_TRUE(found) << "the modal dialog never became visible";
    EXPECT_EQ(g_modal.commands, (std::vector<int>{IDCANCEL}));
}

TEST_F(DialogTest, WMCloseIsIgnoredWhileTheCancelButtonIsDisabled) {
    DialogTemplate t = Template();
    HWND dialog = CreateDialogIndirectParamW(nullptr, &t, m_owner, RecordingDialogProc, 0);
    EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
    MessageLog::Get().Clear();
    SendMessageW(dialog, WM_CLOSE, 0, 0);
    Pump();
    // While Cancel is disabled, WM_CLOSE produces no command at all.
    EXPECT_TRUE(MessageLog::Get().Filtered({WM_COMMAND}).empty());
    EnableWindow(GetDlgItem(dialog, IDCANCEL), TRUE);
    SendMessageW(dialog, WM_CLOSE, 0, 0);
    Pump();
    auto commands = MessageLog::Get().Filtered({WM_COMMAND});
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wparam, static_cast<WPARAM>(IDCANCEL));
    // The IDCANCEL command is posted rather than sent from inside WM_CLOSE, which is why Pump runs
    // before the log is read.
    EXPECT_EQ(commands[0].flags, posted);
    DestroyWindow(dialog);
}

// The lparam is the outer dialog's handle, passed in by OuterProc.
INT_PTR CALLBACK InnerProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_INITDIALOG) {
        // Ends the outer dialog first: its loop must still wait for this one.
        EndDialog(reinterpret_cast<HWND>(lparam), 1);
        // The inner dialog ends on its next posted message, after the outer one has already been
        // told to end.
        PostMessageW(hwnd, WM_USER + 2, 0, 0);
        return TRUE;
    }
    if (msg == WM_USER + 2) {
        EndDialog(hwnd, 7);
        return TRUE;
    }
    (void)wparam;
    return FALSE;
}

INT_PTR CALLBACK OuterProc(HWND hwnd, UINT msg, WPARAM, LPARAM) {
    if (msg == WM_INITDIALOG) {
        PostMessageW(hwnd, WM_USER + 1, 0, 0);
        return TRUE;
    }
    if (msg == WM_USER + 1) {
        DialogTemplate t = Template();
        // Runs a nested modal loop from inside the outer dialog's procedure, with the outer dialog
        // as both owner and parameter.
        g_modal.inner_result = static_cast<int>(DialogBoxIndirectParamW(nullptr, &t, hwnd, InnerProc, reinterpret_cast<LPARAM>(hwnd)));
        g_modal.commands.push_back(IsWindowEnabled(hwnd) ? 1 : 0);
        return TRUE;
    }
    return FALSE;
}

TEST_F(DialogTest, NestedModalLoopsEachEndTheirOwnDialog) {
    g_modal = {};
    DialogTemplate t = Template();
    // The outer loop returns the 1 set by InnerProc, but only after the inner loop has finished
    // with 7, and the owner ends up enabled.
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &t, m_owner, OuterProc, 0), 1);
    EXPECT_EQ(g_modal.inner_result, 7);
    EXPECT_TRUE(IsWindowEnabled(m_owner));
}

INT_PTR CALLBACK QuitsInsideProc(HWND hwnd, UINT msg, WPARAM, LPARAM) {
    if (msg == WM_INITDIALOG) {
        PostMessageW(hwnd, WM_USER + 1, 0, 0);
        return TRUE;
    }
    if (msg == WM_USER + 1) {
        DialogTemplate t = Template();
        g_modal.inner_result = static_cast<int>(DialogBoxIndirectParamW(nullptr, &t, hwnd, QuietProc, 0));
        return TRUE;
    }
    return FALSE;
}

TEST_F(DialogTest, QuitEndsEveryModalLoopAndStaysForTheLoopOutside) {
    g_modal = {};
    bool nested = false;
    std::thread quitter([tid = GetCurrentThreadId(), this, &nested] {
        // The quit comes once the inner loop runs: a dialog whose owner is the outer dialog.
        nested = lumiro::test::WaitFor([&] {
            const HWND outer = lumiro::test::WaitForOwnedWindow(tid, m_owner, 1);
            return outer != nullptr && lumiro::test::WaitForOwnedWindow(tid, outer, 1) != nullptr;
        });
        // The wParam of 3 is the exit code checked at the end of the test.
        PostThreadMessageW(tid, WM_QUIT, 3, 0);
    });
    DialogTemplate t = Template();
    // Both loops return -1 on WM_QUIT, the inner one first.
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, &t, m_owner, QuitsInsideProc, 0), -1);
    quitter.join();
    ASSERT_TRUE(nested) << "the inner modal loop never started";
    EXPECT_EQ(g_modal.inner_result, -1);
    EXPECT_TRUE(IsWindowEnabled(m_owner));
    MSG msg{};
    // After both loops, the quit is still in the queue with its wParam, so an outer message loop
    // sees it too.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
}

// ---- the dialog manager's keys ------------------------------------------------------------------------

class DialogKeysTest : public DialogTest {
protected:
    // Each test gets a visible modeless dialog that must be the active window, so injected keys
    // reach it. The log is then cleared so Press sees only its own messages.
    void SetUp() override {
        DialogTest::SetUp();
        DialogTemplate t = Template();
        m_dialog = CreateDialogIndirectParamW(nullptr, &t, m_owner, RecordingDialogProc, 0);
        ASSERT_EQ(GetActiveWindow(), m_dialog);
        MessageLog::Get().Clear();
    }
    void TearDown() override {
        DestroyWindow(m_dialog);
        DialogTest::TearDown();
    }
    // Injects a key press and runs it through IsDialogMessageW as a modal loop does.
    std::vector<int> Press(UINT vk, bool shift = false) {
        // Shift is held around the key so the injected events carry the Shift state that Shift+Tab
        // needs.
        if (shift) lumiro::platform::InjectKey(VK_SHIFT, true);
        lumiro::platform::InjectKey(vk, true);
        lumiro::platform::InjectKey(vk, false);
        if (shift) lumiro::platform::InjectKey(VK_SHIFT, false);
        MSG msg{};
        // Drains the whole queue the way a modal loop would, so messages IsDialogMessageW handles
        // are not dispatched a second time.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!IsDialogMessageW(m_dialog, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        std::vector<int> ids;
        // Only commands sent to the dialog itself count. The log is cleared afterwards, so each
        // call reports just its own key.
        for (const LoggedMsg& m : MessageLog::Get().Filtered({WM_COMMAND})) {
            if (m.hwnd == m_dialog) ids.push_back(LOWORD(m.wparam));
        }
        MessageLog::Get().Clear();
        return ids;
    }
    HWND m_dialog = nullptr;
};

TEST_F(DialogKeysTest, EnterPressesTheFocusedButtonOrTheDefaultButton) {
    EXPECT_EQ(GetFocus(), GetDlgItem(m_dialog, ID_EDIT));
    EXPECT_EQ(Press(VK_RETURN), (std::vector<int>{ID_GO})) << "from the edit: the default button";
    SetFocus(GetDlgItem(m_dialog, ID_AGAIN));
    EXPECT_EQ(Press(VK_RETURN), (std::vector<int>{ID_AGAIN})) << "a focused push button is pressed itself";
    SetFocus(GetDlgItem(m_dialog, ID_EDIT));
    // Go stays disabled for the next press as well.
    EnableWindow(GetDlgItem(m_dialog, ID_GO), FALSE);
    EXPECT_TRUE(Press(VK_RETURN).empty()) << "a disabled default button takes no Enter";
    SendMessageW(m_dialog, DM_SETDEFID, 0, 0);
    // After DM_SETDEFID 0 there is no default id, so Enter sends IDOK even though no item has that
    // id.
    EXPECT_EQ(Press(VK_RETURN), (std::vector<int>{IDOK})) << "no default button: IDOK";
}

TEST_F(DialogKeysTest, EscapeIsCancel) { EXPECT_EQ(Press(VK_ESCAPE), (std::vector<int>{IDCANCEL})); }

TEST_F(DialogKeysTest, TabWalksTheTabStopsBothWaysSkippingDisabledOnes) {
    EnableWindow(GetDlgItem(m_dialog, ID_AGAIN), FALSE);
    // With Again disabled, Tab from the edit goes to Go, skips Again to reach Cancel, then wraps
    // past the static title, which has no tab stop, to the edit, and then reaches Go again.
    const std::vector<int> forward = {ID_GO, IDCANCEL, ID_EDIT, ID_GO};
    for (int id : forward) {
        Press(VK_TAB);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), id);
    }
    // Shift+Tab from Go goes back to the edit, and from the edit it wraps backwards to Cancel.
    Press(VK_TAB, true);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), ID_EDIT);
    Press(VK_TAB, true);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDCANCEL);
}

TEST_F(DialogKeysTest, AControlThatWantsEveryKeyKeepsEnter) {
    HWND edit = GetDlgItem(m_dialog, ID_EDIT);
    SetWindowLongW(edit, GWL_STYLE, GetWindowLongW(edit, GWL_STYLE) | 0x1000);  // ES_WANTRETURN here
    SetFocus(edit);
    // The edit keeps Enter, so no command reaches the dialog, not even one for the default button.
    EXPECT_TRUE(Press(VK_RETURN).empty());
}

// A modal box over a dialog disables the dialog, which takes the focus from the control that had
// it; when the box closes, that control has the focus again (not the dialog's first one).
TEST_F(DialogTest, TheFocusedControlHasTheFocusAgainAfterAModalBoxOverTheDialog) {
    DialogTemplate t = Template();
    // The dialog is created without an owner and is made active explicitly on the next line.
    HWND dialog = CreateDialogIndirectParamW(nullptr, &t, nullptr, QuietProc, 0);
    ASSERT_NE(dialog, nullptr);
    SetActiveWindow(dialog);
    HWND again = GetDlgItem(dialog, ID_AGAIN);
    SetFocus(again);
    ASSERT_EQ(GetFocus(), again);
    // What a message box does to its owner.
    EnableWindow(dialog, FALSE);
    // Disabling the dialog takes the focus away entirely rather than moving it elsewhere.
    EXPECT_EQ(GetFocus(), nullptr);
    SetActiveWindow(m_owner);
    EnableWindow(dialog, TRUE);
    SetActiveWindow(dialog);
    // The dialog gives the focus back to Again, the control that had it, and not to its first tab
    // stop, the edit.
    EXPECT_EQ(GetFocus(), again);
    DestroyWindow(dialog);
}

}  // namespace
