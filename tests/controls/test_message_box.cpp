// The message box as a test meets it: found among the thread's windows by class and caption, its
// text read, its buttons pressed with the mouse or the keyboard; the owner disabled meanwhile.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "controls_fixture.h"
#include "platform/controls/message_box.h"

namespace controls_test {
namespace {

namespace hl = lumiro::display;
constexpr const wchar_t* kCaption = L"Lumiro 네트워크 프린터";

struct Found {
    HWND box = nullptr;
};

BOOL CALLBACK FindBox(HWND hwnd, LPARAM lparam) {
    WCHAR cls[32] = {}, caption[64] = {};
    GetClassNameW(hwnd, cls, 32);
    GetWindowTextW(hwnd, caption, 64);
    if (std::wstring(cls) == L"#32770" && std::wstring(caption) == kCaption && IsWindowVisible(hwnd)) {
        reinterpret_cast<Found*>(lparam)->box = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Waits (up to ten seconds) for the box of the given thread to show.
HWND WaitForBox(DWORD thread) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        Found found;
        EnumThreadWindows(thread, FindBox, reinterpret_cast<LPARAM>(&found));
        if (found.box != nullptr) return found.box;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return nullptr;
}

class MessageBoxTest : public ControlsTest {
protected:
    // Runs MessageBoxW on this thread while `press` acts on the box from another thread.
    int Run(UINT type, const std::function<void(HWND box)>& press) {
        const DWORD ui = GetCurrentThreadId();
        std::atomic<bool> owner_was_disabled{false};
        std::wstring text_seen;
        bool found = false;
        std::thread helper([&] {
            HWND box = WaitForBox(ui);
            found = box != nullptr;
            if (box == nullptr) {
                PostThreadMessageW(ui, WM_QUIT, 0, 0);  // never leave the box's loop running
                return;
            }
            owner_was_disabled = !IsWindowEnabled(parent);
            WCHAR text[128] = {};
            GetWindowTextW(GetDlgItem(box, lumiro::controls::MESSAGE_BOX_TEXT_ID), text, 128);
            text_seen = text;
            press(box);
        });
        const int result = MessageBoxW(parent, L"종료하시겠습니까?", kCaption, type);
        helper.join();
        EXPECT_TRUE(found) << "the message box never showed";
        if (!found) {
            MSG quit{};
            PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
        }
        EXPECT_TRUE(owner_was_disabled);
        EXPECT_EQ(text_seen, L"종료하시겠습니까?");
        EXPECT_TRUE(IsWindowEnabled(parent));
        return result;
    }
};

void ClickButton(HWND box, int id) {
    HWND button = GetDlgItem(box, id);
    ASSERT_NE(button, nullptr) << "button " << id;
    hl::ClickCenter(button);
}

TEST_F(MessageBoxTest, ButtonsAndKeysGiveTheirAnswers) {
    struct Case {
        const char* what;
        UINT type;
        std::function<void(HWND)> press;
        int result;
    } cases[] = {
        {"Yes clicked", MB_YESNO, [](HWND b) { ClickButton(b, IDYES); }, IDYES},
        {"No clicked", MB_YESNO, [](HWND b) { ClickButton(b, IDNO); }, IDNO},
        {"Enter on Yes/No", MB_YESNO, [](HWND) { hl::PressKey(VK_RETURN); }, IDYES},
        {"Enter, second default", MB_YESNO | MB_DEFBUTTON2, [](HWND) { hl::PressKey(VK_RETURN); }, IDNO},
        {"Escape ignored by Yes/No",
         MB_YESNO,
         [](HWND b) {
             // Posted messages come before input: WM_CLOSE, then Escape, then the click on Yes. Had
             // either of the first two answered No, the box would be gone before the click.
             hl::PressKey(VK_ESCAPE);
             PostMessageW(b, WM_CLOSE, 0, 0);
             ClickButton(b, IDYES);
         },
         IDYES},
        {"OK clicked", MB_OK, [](HWND b) { ClickButton(b, IDOK); }, IDOK},
        {"Escape on OK", MB_OK, [](HWND) { hl::PressKey(VK_ESCAPE); }, IDOK},
        {"WM_CLOSE on OK", MB_OK, [](HWND b) { PostMessageW(b, WM_CLOSE, 0, 0); }, IDOK},
        {"Escape on OK/Cancel", MB_OKCANCEL, [](HWND) { hl::PressKey(VK_ESCAPE); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.type, c.press), c.result) << c.what;
    }
}

TEST_F(MessageBoxTest, BoxIsCentredOverItsOwnerAndOwnedByIt) {
    RECT owner{}, box_rect{};
    HWND box_owner = nullptr;
    GetWindowRect(parent, &owner);
    Run(MB_OK, [&](HWND box) {
        GetWindowRect(box, &box_rect);
        box_owner = GetParent(box);
        ClickButton(box, IDOK);
    });
    EXPECT_EQ(box_owner, parent);
    EXPECT_NEAR((box_rect.left + box_rect.right) / 2, (owner.left + owner.right) / 2, 1);
    EXPECT_NEAR((box_rect.top + box_rect.bottom) / 2, (owner.top + owner.bottom) / 2, 1);
    EXPECT_GT(box_rect.right - box_rect.left, 200);
}

}  // namespace
}  // namespace controls_test
