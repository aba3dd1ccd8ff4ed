// The searching popup on the headless display: laid over the main window with its texts and
// animation, deaf to Enter and Escape, ended by WM_CLOSE only; dragging
// it drags the main window; No to the quit question leaves it up.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "pages/page_manager.h"
#include "appkit/wizard_messages.h"
#include "pages/searching_popup.h"
#include "platform/display/headless_display.h"
#include "tests/pages/page_fixture.h"
#include "tests/testkit/modal_watchdog.h"
#include "tests/testkit/page_reference.h"

namespace {

using lumiro::platform::Surface;
using page_test::MAIN_X;
using page_test::MAIN_Y;
using page_test::PageTest;
namespace hl = lumiro::display;

// Steps run one by one from a timer on this thread while the popup's modal loop runs; when they
// are done WM_CLOSE goes to the popup, as the device list page's post at the search's end would.
CWait* g_popup = nullptr;
HWND PopupWindow() { return g_popup != nullptr ? g_popup->GetSafeHwnd() : nullptr; }
std::vector<std::function<void()>> g_steps;
std::size_t g_next = 0;
UINT_PTR g_stepTimer = 0;

void CALLBACK NextStep(HWND, UINT, UINT_PTR timer, DWORD) {
    if (g_next < g_steps.size()) {
        g_steps[g_next++]();
        return;
    }
    KillTimer(nullptr, timer);
    g_stepTimer = 0;
    PostMessageW(PopupWindow(), WM_CLOSE, 0, 0);
}

class WaitPopup : public PageTest {
protected:
    void TearDown() override {
        // A loop that ended early leaves the timer armed: its steps hold this test's locals.
        if (g_stepTimer != 0) KillTimer(nullptr, g_stepTimer);
        g_stepTimer = 0;
        g_steps.clear();
        g_popup = nullptr;
        PageTest::TearDown();
    }
    // Runs the popup with the steps 100 ms apart; returns what RunModal returned. Every step must
    // have run inside the popup's loop: a loop that something else ended fails here.
    INT_PTR Run(std::vector<std::function<void()>> steps) {
        g_steps = std::move(steps);
        g_next = 0;
        g_popup = &m_wait;
        g_stepTimer = SetTimer(nullptr, 0, 100, NextStep);
        INT_PTR result = -1;
        {
            testkit::ModalWatchdog watchdog("the searching popup to close on WM_CLOSE", std::chrono::seconds(10));
            result = m_wait.RunModal();
        }
        EXPECT_EQ(g_next, g_steps.size()) << "the popup's loop ended after " << g_next << " of " << g_steps.size()
                                          << " steps";
        EXPECT_EQ(g_stepTimer, 0u) << "the popup closed before the steps had run";
        return result;
    }
    static std::wstring TextOf(int id) {
        WCHAR text[128] = {};
        GetDlgItemTextW(PopupWindow(), id, text, 128);
        return text;
    }
    CWait m_wait;
};

TEST_F(WaitPopup, CoversTheMainWindowWithItsTextsAndAnimationAndOnlyWM_CLOSEEndsIt) {
    HWND popup = nullptr;
    RECT box{};
    Surface first, later;
    const INT_PTR result = Run({
        [&] {
            popup = PopupWindow();
            GetWindowRect(popup, &box);
            hl::CaptureWindow(GetDlgItem(popup, IDC_WAIT_PICTURE), &first);
            hl::PressKey(VK_RETURN);
            hl::PressKey(VK_ESCAPE);
        },
        [] {},
        [] {},
        [&] { hl::CaptureWindow(GetDlgItem(popup, IDC_WAIT_PICTURE), &later); },
        [&] { EXPECT_TRUE(IsWindowVisible(popup)) << "Enter or Escape closed the popup"; },
    });
    EXPECT_EQ(result, 0);
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(IsWindow(popup));  // destroyed when its loop ended
    EXPECT_EQ(box.left, MAIN_X);
    EXPECT_EQ(box.top, MAIN_Y);
    EXPECT_EQ(box.right - box.left, PAGE_WIDTH);
    EXPECT_EQ(box.bottom - box.top, PAGE_HEIGHT);
    // Its pixels changed while it was up: the GIF animates.
    ASSERT_GT(first.width, 0);
    EXPECT_NE(first.pixels, later.pixels);
}

// The popup with its animation's frame count in view.
class InspectedWait : public CWait {
public:
    std::size_t Frames() const { return m_picture.GetFrameCount(); }
};

TEST_F(WaitPopup, TheAnimationsFramesGoWhenThePopupEnds) {
    InspectedWait wait;
    std::size_t frames_shown = 0;
    g_steps = {[&] { frames_shown = wait.Frames(); }};
    g_next = 0;
    g_popup = &wait;
    SetTimer(nullptr, 0, 100, NextStep);
    wait.RunModal();
    EXPECT_GT(frames_shown, 1u) << "the popup animates while it is up";
    EXPECT_EQ(wait.Frames(), 0u) << "the decoded frames outlived the popup";
}


TEST_F(WaitPopup, SetsItsTextsEachTimeItShowsAndIsOwnedByTheMainWindow) {
    for (int run = 0; run < 2; ++run) {
        std::vector<std::wstring> texts;
        HWND owner = nullptr;
        Surface shown;
        Run({[&] {
            owner = GetParent(PopupWindow());
            hl::CaptureWindow(PopupWindow(), &shown);
            for (int id : {IDC_WAIT_TITLE, IDC_WAIT_SUBTITLE, IDC_WAIT_LINE1, IDC_WAIT_LINE2, IDC_WAIT_LINE3}) {
                texts.push_back(TextOf(id));
            }
        }});
        EXPECT_EQ(owner, Main());
        EXPECT_EQ(texts, (std::vector<std::wstring>{
                             L"Lumiro 검색",
                             L"네트워크 상에 프린터 서버가 설정된 Lumiro 검색",
                             L"프린터 서버가 설정된 Lumiro 제품을 검색하고 있습니다.",
                             L"네트워크 프린터 설정을 위해서 Lumiro NAS 또는 공유기의 USB 포트에 프린터가",
                             L"정상적으로 연결되어 있어야 합니다.",
                         }))
            << "run " << run;
        // What a person reads: each line where the page's layout puts it, drawn by the test.
        EXPECT_EQ(testkit::ComparePageTexts(shown, 0, 0, 210, testkit::SearchingPopupTexts()), "") << "run " << run;
    }
}

TEST_F(WaitPopup, DraggingTheTitleBandTakesTheMainWindowAlong) {
    RECT popup_box{}, main_box{};
    Run({
        [] { hl::MouseDown(PopupWindow(), 200, 30); },
        [] { hl::MouseMove(PopupWindow(), 220, 40); },
        [] { hl::MouseMove(PopupWindow(), 240, 60); },  // relative to where it is now
        [] { hl::MouseUp(PopupWindow(), 240, 60); },
        [&] {
            GetWindowRect(PopupWindow(), &popup_box);
            GetWindowRect(Main(), &main_box);
        },
    });
    EXPECT_EQ(popup_box.left, MAIN_X + 60);
    EXPECT_EQ(popup_box.top, MAIN_Y + 40);
    EXPECT_EQ(main_box.left, popup_box.left);
    EXPECT_EQ(main_box.top, popup_box.top);
    EXPECT_EQ(main_box.right - main_box.left, PAGE_WIDTH);
}

TEST_F(WaitPopup, NoToTheQuitQuestionLeavesThePopupUp) {
    std::wstring asked;
    bool up_after = false;
    Run({
        [&] {
            page_test::AnswerNextMessageBox(IDNO, &asked);
            hl::Click(PopupWindow(), 512, 16);  // the close button
        },
        [] {},
        [&] { up_after = IsWindowVisible(PopupWindow()) && IsWindow(Main()); },
    });
    EXPECT_EQ(asked, L"종료하시겠습니까?");
    EXPECT_TRUE(up_after);
}

}  // namespace
