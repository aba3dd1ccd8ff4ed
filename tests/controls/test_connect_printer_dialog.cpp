// The connect-to-printer dialog as the wizard's watcher meets it: a visible "#32770" popup owned by
// the top-level window, an Edit that takes the address, the first Button (the only one with
// WS_GROUP) confirming; the driver prompt below version 6; the error box when adding fails; "취소"
// while the add waits ends it at once. The adding itself runs against private CUPS schedulers (root
// only).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controls_fixture.h"
#include "platform/controls/auth_dialog.h"
#include "platform/controls/connect_printer_dialog.h"
#include "platform/controls/message_box.h"
#include "platform/core/input.h"
#include "platform/core/timers.h"
#include "platform/os/spooler.h"
#include "platform/os/text.h"
#include "printing/cups_limits.h"
#include "tests/platform/loopback_listener.h"
#include "tests/platform/private_cups.h"
#include "tests/testkit/dialog_reference.h"
#include "tests/testkit/modal_watchdog.h"

namespace controls_test {
namespace {

namespace fs = std::filesystem;
using lumiro::controls::CONNECT_DIALOG_CAPTION;

struct Search {
    HWND owner = nullptr;  // the popup must be owned by this window
    HWND found = nullptr;
    bool need_visible = true;
};

BOOL CALLBACK FindPopup(HWND hwnd, LPARAM lparam) {
    auto* s = reinterpret_cast<Search*>(lparam);
    WCHAR cls[32] = {};
    GetClassNameW(hwnd, cls, 32);
    if (std::wstring(cls) == L"#32770" && (GetWindowLongW(hwnd, GWL_STYLE) & WS_POPUP) != 0 &&
        GetParent(hwnd) == s->owner && (!s->need_visible || IsWindowVisible(hwnd))) {
        s->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND WaitForPopup(DWORD thread, HWND owner) {
    for (int i = 0; i < 1000; ++i) {
        Search s{owner};
        EnumThreadWindows(thread, FindPopup, reinterpret_cast<LPARAM>(&s));
        if (s.found != nullptr) return s.found;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
}

struct Children {
    std::vector<HWND> edits;
    std::vector<HWND> buttons;
};

BOOL CALLBACK CollectChildren(HWND hwnd, LPARAM lparam) {
    auto* c = reinterpret_cast<Children*>(lparam);
    WCHAR cls[32] = {};
    GetClassNameW(hwnd, cls, 32);
    if (std::wstring(cls) == L"Edit") c->edits.push_back(hwnd);
    if (std::wstring(cls) == L"Button") c->buttons.push_back(hwnd);
    return TRUE;
}

Children ChildrenOf(HWND dialog) {
    Children c;
    EnumChildWindows(dialog, CollectChildren, reinterpret_cast<LPARAM>(&c));
    return c;
}

std::wstring TextOf(HWND hwnd) {
    WCHAR text[128] = {};
    GetWindowTextW(hwnd, text, 128);
    return text;
}

void Press(HWND button) {
    PostMessageW(button, WM_LBUTTONDOWN, 0, 0);
    PostMessageW(button, WM_LBUTTONUP, 0, 0);
}

// A picture of a dialog taken on the dialog's own thread (its painting is that thread's), from a
// timer inside the dialog's loop, when the thread that drives the dialog asks for one.
class DialogPicture {
public:
    // On the dialog's thread, before the dialog runs; Disarm after it has ended.
    static UINT_PTR Arm() {
        s_want = nullptr;
        s_taken = false;
        return SetTimer(nullptr, 0, 10, TakeIfWanted);
    }
    static void Disarm(UINT_PTR timer) { KillTimer(nullptr, timer); }
    // From the driving thread: the dialog as it shows now; false when no picture came within 5 s.
    static bool Take(HWND dialog, lumiro::platform::Surface* out) {
        s_taken = false;
        s_want = dialog;
        for (int i = 0; i < 500 && !s_taken; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!s_taken) return false;
        *out = s_picture;
        return !out->pixels.empty();
    }

private:
    static void CALLBACK TakeIfWanted(HWND, UINT, UINT_PTR, DWORD) {
        const HWND dialog = s_want.exchange(nullptr);
        if (dialog == nullptr) return;
        UpdateWindow(dialog);
        if (!lumiro::display::CaptureWindow(dialog, &s_picture)) s_picture = {};
        s_taken = true;
    }
    static inline std::atomic<HWND> s_want{nullptr};
    static inline std::atomic<bool> s_taken{false};
    static inline lumiro::platform::Surface s_picture;  // written before s_taken, read after it
};

class ConnectDialogTest : public ControlsTest {
protected:
    void TearDown() override {
        unsetenv("LUMIRO_WINVER");
        ControlsTest::TearDown();
    }
    // Runs the dialog on this thread while `drive` works it from another thread.
    HANDLE Run(const std::function<void(DWORD ui, HWND dialog)>& drive) {
        const DWORD ui = GetCurrentThreadId();
        std::thread helper([&] {
            HWND dialog = WaitForPopup(ui, parent);
            if (dialog != nullptr) drive(ui, dialog);
        });
        HANDLE printer = nullptr;
        {
            // A drive that never ends the dialog (a popup not found, a button not pressed) fails
            // the test with what was left open instead of hanging it.
            testkit::ModalWatchdog watchdog("the connect dialog to end", std::chrono::seconds(15));
            printer = ConnectToPrinterDlg(parent, 0);
        }
        helper.join();
        return printer;
    }
    // Types the address and presses the first button, as the wizard does.
    static void Fill(HWND dialog, const std::wstring& url) {
        Children c = ChildrenOf(dialog);
        ASSERT_EQ(c.edits.size(), 1u);
        ASSERT_GE(c.buttons.size(), 2u);
        SetWindowTextW(c.edits[0], url.c_str());
        Press(c.buttons[0]);
    }
    // Presses `id` in the next popup owned by `owner` and returns its text.
    static std::wstring Answer(DWORD ui, HWND owner, int id) {
        HWND box = WaitForPopup(ui, owner);
        if (box == nullptr) return L"(no box)";
        WCHAR text[512] = {};
        GetWindowTextW(GetDlgItem(box, lumiro::controls::MESSAGE_BOX_TEXT_ID), text, 512);
        Press(GetDlgItem(box, id));
        return text;
    }
};

TEST_F(ConnectDialogTest, IsAnOwnedPopupWithAnEditAndAConfirmingFirstButtonAndCancelGivesNoPrinter) {
    // What the dialog was while it was up, read from the helper thread.
    struct Seen {
        size_t edits = 0, buttons = 0;
        std::wstring caption, first, second;
        bool first_group = false, second_group = true, owner_enabled = true;
    } seen;
    HANDLE printer = Run([&](DWORD, HWND dialog) {
        Children c = ChildrenOf(dialog);
        seen.edits = c.edits.size();
        seen.buttons = c.buttons.size();
        seen.caption = TextOf(dialog);
        seen.owner_enabled = IsWindowEnabled(parent) != FALSE;
        if (c.buttons.size() >= 2) {
            seen.first = TextOf(c.buttons[0]);
            seen.second = TextOf(c.buttons[1]);
            seen.first_group = (GetWindowLongW(c.buttons[0], GWL_STYLE) & WS_GROUP) != 0;
            seen.second_group = (GetWindowLongW(c.buttons[1], GWL_STYLE) & WS_GROUP) != 0;
            Press(c.buttons[1]);
        }
    });
    EXPECT_EQ(seen.edits, 1u);
    EXPECT_EQ(seen.buttons, 2u);
    EXPECT_EQ(seen.caption, CONNECT_DIALOG_CAPTION);
    EXPECT_EQ(seen.first, L"연결");
    EXPECT_EQ(seen.second, L"취소");
    EXPECT_TRUE(seen.first_group) << "the confirming button lacks WS_GROUP";
    EXPECT_FALSE(seen.second_group) << "Cancel has WS_GROUP";
    EXPECT_FALSE(seen.owner_enabled) << "the owner stayed enabled under the dialog";
    EXPECT_EQ(printer, nullptr);
    EXPECT_TRUE(IsWindowEnabled(parent));
}

// The dialog as a person sees it, against the one the test draws: the caption, the two lines, the
// address typed in the focused field, "연결" and "취소". One letter or a line moved fails.
TEST_F(ConnectDialogTest, LooksAsDrawnWithTheAddressTyped) {
    const std::wstring address = L"http://192.168.0.1:631/printers/Office Printer";
    lumiro::platform::Surface shown;
    bool taken = false;
    const UINT_PTR timer = DialogPicture::Arm();
    HANDLE printer = Run([&](DWORD, HWND dialog) {
        SetWindowTextW(ChildrenOf(dialog).edits[0], address.c_str());
        taken = DialogPicture::Take(dialog, &shown);
        Press(ChildrenOf(dialog).buttons[1]);
    });
    DialogPicture::Disarm(timer);
    EXPECT_EQ(printer, nullptr);
    ASSERT_TRUE(taken);
    const testkit::DialogLook look = testkit::ConnectDialogLook(address, false);
    EXPECT_EQ(testkit::CompareDialog(shown, 0, 0, look), "");
    // The reference tells one letter apart, and a line two pixels lower.
    testkit::DialogLook one_letter = look;
    one_letter.parts[0].text = L"연결할 프린터의 주소를 입력하십시요.";
    EXPECT_NE(testkit::CompareDialog(shown, 0, 0, one_letter), "");
    testkit::DialogLook moved = look;
    OffsetRect(&moved.parts[1].place, 0, 2);
    EXPECT_NE(testkit::CompareDialog(shown, 0, 0, moved), "");
}

TEST_F(ConnectDialogTest, ABadAddressIsExplainedInABoxOfItsOwnAndGivesNoPrinter) {
    std::wstring said;
    HANDLE printer = Run([&](DWORD ui, HWND dialog) {
        Fill(dialog, L"http://10.0.0.1:631/printers/Bad\x01Name");
        said = Answer(ui, dialog, IDOK);
    });
    EXPECT_EQ(printer, nullptr);
    EXPECT_EQ(said, L"프린터 주소가 올바르지 않습니다.");
}

TEST_F(ConnectDialogTest, BelowVersionSixTheDriverPromptComesFirstAndItsCancelEndsTheDialog) {
    setenv("LUMIRO_WINVER", "5.1", 1);
    std::wstring prompt;
    HANDLE printer = Run([&](DWORD ui, HWND dialog) {
        Children c = ChildrenOf(dialog);
        // Below 6 the confirming button is found by WS_GROUP, not by being first.
        HWND group = nullptr;
        for (HWND b : c.buttons)
            if (group == nullptr && (GetWindowLongW(b, GWL_STYLE) & WS_GROUP) != 0) group = b;
        SetWindowTextW(c.edits[0], L"http://10.0.0.1:631/printers/Office Printer");
        Press(group);
        prompt = Answer(ui, dialog, IDCANCEL);
    });
    EXPECT_EQ(printer, nullptr);
    EXPECT_EQ(prompt, lumiro::controls::CONNECT_DIALOG_DRIVER_PROMPT);
}

// Against CUPS: a box's shared printer on a loopback port and this computer's private scheduler.
class ConnectDialogCupsTest : public ConnectDialogTest {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "cupsd needs root";
        ConnectDialogTest::SetUp();
        m_root = fs::temp_directory_path() / ("lumiro-connect-" + std::to_string(getpid()));
        m_port = lumiro::test::FreeLoopbackPort();
        m_box = std::make_unique<lumiro::test::PrivateCups>(m_root / "box", m_port, std::vector<std::string>{"Office Printer"});
        m_pc = std::make_unique<lumiro::test::PrivateCups>(m_root / "pc", 0, std::vector<std::string>{});
        ASSERT_TRUE(m_box->Started() && m_pc->Started());
        lumiro::test::UseCupsServer(m_pc->Socket());
        // The box's scheduler listens on loopback, which the wizard refuses as a printer's address.
        lumiro::printing::SpoolerSettings spooler;
        spooler.loopback_printers = true;
        lumiro::printing::SetSpoolerSettings(spooler);
    }
    void TearDown() override {
        lumiro::printing::ResetSpoolerSettings();
        m_box.reset();
        m_pc.reset();
        std::error_code ec;
        fs::remove_all(m_root, ec);
        ConnectDialogTest::TearDown();
    }
    std::wstring Url() const { return L"http://127.0.0.1:" + std::to_wstring(m_port) + L"/printers/Office Printer"; }

    fs::path m_root;
    int m_port = 0;
    std::unique_ptr<lumiro::test::PrivateCups> m_box, m_pc;
};

// A printer that takes the connection and never answers: a listening socket nobody accepts from
// (the kernel completes the handshake and keeps the request).
class UnansweringPrinter {
public:
    UnansweringPrinter() {
        m_fd = lumiro::test::ListenOnLoopback(8, &m_port);
    }
    ~UnansweringPrinter() { ::close(m_fd); }
    // Whether a connection has come and waits to be taken within `limit`: the add is then waiting
    // for the printer.
    bool AwaitConnection(std::chrono::milliseconds limit) const {
        pollfd waiting{m_fd, POLLIN, 0};
        return ::poll(&waiting, 1, static_cast<int>(limit.count())) == 1;
    }
    std::wstring Url() const { return L"http://127.0.0.1:" + std::to_wstring(m_port) + L"/printers/P"; }

private:
    int m_fd = -1;
    int m_port = 0;
};

TEST_F(ConnectDialogCupsTest, CancelWhileAddingEndsTheDialogAtOnceWithoutAMessageOrAQueue) {
    lumiro::printing::SpoolerSettings spooler = lumiro::printing::CurrentSpoolerSettings();
    spooler.printer_request_ms = 60000;  // only "취소" can end this add soon
    lumiro::printing::SetSpoolerSettings(spooler);
    UnansweringPrinter printer_peer;
    std::chrono::steady_clock::time_point pressed;
    bool adding = false;
    bool cancel_enabled = false;
    bool message_shown = false;
    bool dialog_gone = false;
    HANDLE printer = Run([&](DWORD ui, HWND dialog) {
        Fill(dialog, printer_peer.Url());
        adding = printer_peer.AwaitConnection(std::chrono::seconds(5));
        Children c = ChildrenOf(dialog);
        cancel_enabled = IsWindowEnabled(c.buttons[1]) && !IsWindowEnabled(c.buttons[0]);
        pressed = std::chrono::steady_clock::now();
        Press(c.buttons[1]);
        // A box the cancel wrongly brought would come up before the dialog can go, owned by it:
        // whichever of the two comes first decides.
        for (int i = 0; i < 1000 && !dialog_gone && !message_shown; ++i) {
            Search s{dialog};
            s.need_visible = false;
            EnumThreadWindows(ui, FindPopup, reinterpret_cast<LPARAM>(&s));
            message_shown = s.found != nullptr;
            dialog_gone = !IsWindow(dialog);
            if (!dialog_gone && !message_shown) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const auto took = std::chrono::steady_clock::now() - pressed;
    EXPECT_TRUE(adding) << "the printer never saw the add's connection";
    EXPECT_TRUE(cancel_enabled) << "while adding, only the confirming button is disabled";
    EXPECT_EQ(printer, nullptr);
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_FALSE(message_shown);
    EXPECT_TRUE(dialog_gone || message_shown) << "the dialog neither went nor said anything within 5 s";
    EXPECT_TRUE(IsWindowEnabled(parent));
    EXPECT_EQ(m_pc->Lpstat("-v"), "");
}

TEST_F(ConnectDialogCupsTest, ConfirmingAddsTheQueueAndGivesItsHandle) {
    HANDLE printer = Run([&](DWORD, HWND dialog) { Fill(dialog, Url()); });
    ASSERT_NE(printer, nullptr);
    lumiro::platform::PrinterConnectionInfo info;
    ASSERT_TRUE(lumiro::platform::GetPrinterConnectionInfo(printer, &info));
    EXPECT_EQ(info.windows_name, L"\\\\127.0.0.1:" + std::to_wstring(m_port) + L"\\Office Printer");
    EXPECT_NE(m_pc->Lpstat("-v").find("Office_Printer"), std::string::npos);
    ClosePrinter(printer);
}

TEST_F(ConnectDialogCupsTest, BelowVersionSixTheDriverPromptsOkGoesOnToAdd) {
    setenv("LUMIRO_WINVER", "5.1", 1);
    HANDLE printer = Run([&](DWORD ui, HWND dialog) {
        Fill(dialog, Url());
        Answer(ui, dialog, IDOK);
    });
    ASSERT_NE(printer, nullptr);
    ClosePrinter(printer);
}

TEST_F(ConnectDialogCupsTest, AStoppedSchedulerIsExplainedAndNoQueueIsMade) {
    m_pc->Stop();
    std::wstring said;
    HANDLE printer = Run([&](DWORD ui, HWND dialog) {
        Fill(dialog, Url());
        said = Answer(ui, dialog, IDOK);
    });
    EXPECT_EQ(printer, nullptr);
    EXPECT_NE(said.find(L"CUPS"), std::wstring::npos);
}

// Against a scheduler with Debian's policy, asked as someone outside lpadmin (CUPS_USER: libcups on
// every thread asks as that user and cannot use the socket's peer credentials): the connect dialog
// asks for an administrator's log-in, at most three times, and adds as that user.
class ConnectDialogRightsTest : public ConnectDialogTest {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "cupsd and the test users need root";
        ConnectDialogTest::SetUp();
        m_root = fs::temp_directory_path() / ("lumiro-connect-rights-" + std::to_string(getpid()));
        m_port = lumiro::test::FreeLoopbackPort();
        m_people = std::make_unique<lumiro::test::PrinterPeople>("c");
        ASSERT_TRUE(m_people->Made()) << "could not make the test users";
        m_box = std::make_unique<lumiro::test::PrivateCups>(m_root / "box", m_port, std::vector<std::string>{"Office Printer"});
        m_pc = std::make_unique<lumiro::test::PrivateCups>(m_root / "pc", 0, std::vector<std::string>{}, true);
        ASSERT_TRUE(m_box->Started() && m_pc->Started());
        lumiro::test::UseCupsServer(m_pc->Socket());
        setenv("CUPS_USER", m_people->Outsider().c_str(), 1);
        // The box's scheduler listens on loopback, which the wizard refuses as a printer's address.
        lumiro::printing::SpoolerSettings spooler;
        spooler.loopback_printers = true;
        lumiro::printing::SetSpoolerSettings(spooler);
    }
    void TearDown() override {
        lumiro::printing::ResetSpoolerSettings();
        unsetenv("CUPS_USER");
        m_box.reset();
        m_pc.reset();
        m_people.reset();
        std::error_code ec;
        fs::remove_all(m_root, ec);
        ConnectDialogTest::TearDown();
    }
    std::wstring Url() const { return L"http://127.0.0.1:" + std::to_wstring(m_port) + L"/printers/Office Printer"; }

    // Answers the next log-in dialog owned by the connect dialog: cancels it when `user` is empty.
    // False when the next popup is no log-in dialog.
    static bool LogIn(DWORD ui, HWND connect, const std::string& user, const std::string& password, bool* retry_line) {
        HWND popup = WaitForPopup(ui, connect);
        HWND name = popup != nullptr ? GetDlgItem(popup, lumiro::controls::AUTH_DIALOG_USER_ID) : nullptr;
        if (name == nullptr) return false;
        if (retry_line != nullptr) *retry_line = GetDlgItem(popup, lumiro::controls::AUTH_DIALOG_RETRY_ID) != nullptr;
        if (user.empty()) {
            Press(GetDlgItem(popup, IDCANCEL));
        } else {
            SetWindowTextW(name, lumiro::platform::Utf8ToWide(user).c_str());
            SetWindowTextW(GetDlgItem(popup, lumiro::controls::AUTH_DIALOG_PASSWORD_ID),
                           lumiro::platform::Utf8ToWide(password).c_str());
            Press(GetDlgItem(popup, IDOK));
        }
        // The next popup must be a new one: wait for this one to go.
        for (int i = 0; i < 500 && IsWindow(popup); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return true;
    }

    fs::path m_root;
    int m_port = 0;
    std::unique_ptr<lumiro::test::PrinterPeople> m_people;
    std::unique_ptr<lumiro::test::PrivateCups> m_box, m_pc;
};

TEST_F(ConnectDialogRightsTest, CancelledLogInSaysAddingNeedsTheRightAndNamesTheGroup) {
    std::wstring said;
    bool asked = false;
    HANDLE printer = Run([&](DWORD ui, HWND dialog) {
        Fill(dialog, Url());
        asked = LogIn(ui, dialog, "", "", nullptr);
        said = Answer(ui, dialog, IDOK);
    });
    EXPECT_TRUE(asked) << "no log-in dialog";
    EXPECT_EQ(printer, nullptr);
    EXPECT_NE(said.find(L"프린터를 관리할 권한"), std::wstring::npos) << lumiro::platform::WideToUtf8(said);
    EXPECT_NE(said.find(L"'lpadmin'"), std::wstring::npos) << lumiro::platform::WideToUtf8(said);
    EXPECT_EQ(m_pc->Lpstat("-v"), "") << "nothing is left half-made";
}

TEST_F(ConnectDialogRightsTest, ThreeRefusedLogInsEndTheAskingWithoutAQueue) {
    std::wstring said;
    int tries = 0;
    bool retry_lines[3] = {};
    HANDLE printer = Run([&](DWORD ui, HWND dialog) {
        Fill(dialog, Url());
        for (int i = 0; i < 3; ++i)
            if (LogIn(ui, dialog, m_people->Admin(), "wrong", &retry_lines[i])) ++tries;
        said = Answer(ui, dialog, IDOK);
    });
    EXPECT_EQ(tries, 3);
    EXPECT_FALSE(retry_lines[0]);
    EXPECT_TRUE(retry_lines[1] && retry_lines[2]) << "later tries say the last one failed";
    EXPECT_EQ(printer, nullptr);
    EXPECT_NE(said.find(L"'lpadmin'"), std::wstring::npos) << "the fourth popup is the message, not a log-in";
    EXPECT_EQ(m_pc->Lpstat("-v"), "");
}

TEST_F(ConnectDialogRightsTest, AnAdministratorsLogInAfterAWrongOneAddsThePrinter) {
    bool asked = false, again = false;
    HANDLE printer = Run([&](DWORD ui, HWND dialog) {
        Fill(dialog, Url());
        asked = LogIn(ui, dialog, m_people->Outsider(), lumiro::test::PrinterPeople::PASSWORD, nullptr);
        again = LogIn(ui, dialog, m_people->Admin(), lumiro::test::PrinterPeople::PASSWORD, nullptr);
    });
    EXPECT_TRUE(asked && again);
    ASSERT_NE(printer, nullptr);
    EXPECT_NE(m_pc->Lpstat("-v").find("Office_Printer"), std::string::npos);
    ClosePrinter(printer);
}

// The administrator's log-in dialog: the server it logs in to, the name field filled and editable,
// the password masked; "확인" hands both over, "취소" nothing; the retry line only after a failed try.
class AuthDialogTest : public ConnectDialogTest {
protected:
    struct Seen {
        std::wstring user, server_line;
        DWORD password_style = 0;
        bool retry_line = false;
        HWND focus = nullptr, user_field = nullptr, password = nullptr;
    };
    // The dialog thread's focus, read on that thread from a timer inside the dialog's loop (focus is
    // kept per thread): the first window that has it once the dialog is up.
    static inline std::atomic<HWND> s_focus{nullptr};
    static void CALLBACK RecordFocus(HWND, UINT, UINT_PTR timer, DWORD) {
        if (GetFocus() == nullptr) return;
        s_focus = GetFocus();
        KillTimer(nullptr, timer);
    }
    static std::wstring Text(HWND hwnd) {
        WCHAR text[512] = {};
        GetWindowTextW(hwnd, text, 512);
        return text;
    }
    static BOOL CALLBACK FindServerLine(HWND hwnd, LPARAM lparam) {
        const std::wstring text = Text(hwnd);
        if (text.rfind(L"서버: ", 0) == 0) *reinterpret_cast<std::wstring*>(lparam) = text;
        return TRUE;
    }
    // Runs the dialog here while `drive` works it from another thread.
    bool Ask(bool retry, lumiro::platform::SpoolerCredentials* login, Seen* seen,
             const std::function<void(HWND dialog)>& drive) {
        const DWORD ui = GetCurrentThreadId();
        std::thread helper([&] {
            HWND dialog = WaitForPopup(ui, parent);
            if (dialog == nullptr) return;
            seen->user = Text(GetDlgItem(dialog, lumiro::controls::AUTH_DIALOG_USER_ID));
            seen->user_field = GetDlgItem(dialog, lumiro::controls::AUTH_DIALOG_USER_ID);
            seen->password = GetDlgItem(dialog, lumiro::controls::AUTH_DIALOG_PASSWORD_ID);
            seen->password_style = static_cast<DWORD>(GetWindowLongW(seen->password, GWL_STYLE));
            seen->retry_line = GetDlgItem(dialog, lumiro::controls::AUTH_DIALOG_RETRY_ID) != nullptr;
            EnumChildWindows(dialog, FindServerLine, reinterpret_cast<LPARAM>(&seen->server_line));
            // The focus as the dialog gave it, before the drive changes anything.
            for (int i = 0; i < 1000 && s_focus == nullptr; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            drive(dialog);
        });
        s_focus = nullptr;
        const UINT_PTR focus_timer = SetTimer(nullptr, 0, 5, RecordFocus);
        const bool ok = lumiro::controls::AskPrinterAdminLogin(parent, L"localhost", retry, login);
        if (s_focus == nullptr) KillTimer(nullptr, focus_timer);
        helper.join();
        seen->focus = s_focus;
        return ok;
    }
};

TEST_F(AuthDialogTest, ConfirmHandsOverTheNameAndTheMaskedPassword) {
    lumiro::platform::SpoolerCredentials login{"person", ""};
    Seen seen;
    const bool ok = Ask(false, &login, &seen, [](HWND dialog) {
        SetWindowTextW(GetDlgItem(dialog, lumiro::controls::AUTH_DIALOG_USER_ID), L"printadmin");
        SetWindowTextW(GetDlgItem(dialog, lumiro::controls::AUTH_DIALOG_PASSWORD_ID), L"s3cret 암호");
        Press(GetDlgItem(dialog, IDOK));
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(seen.user, L"person") << "the name field starts with the person's name";
    EXPECT_EQ(seen.server_line, L"서버: localhost");
    EXPECT_NE(seen.password_style & ES_PASSWORD, 0u) << "the password is masked";
    EXPECT_FALSE(seen.retry_line);
    EXPECT_EQ(seen.focus, seen.password) << "with the name filled in, the password is typed first";
    EXPECT_EQ(login.user, "printadmin");
    EXPECT_EQ(login.password, "s3cret 암호");
}

// The log-in as a person sees it, against the one the test draws, first and after a refused try.
TEST_F(AuthDialogTest, LooksAsDrawnWithTheServerTheNameAndTheRetryLine) {
    for (const bool retry : {false, true}) {
        SCOPED_TRACE(retry ? "retry" : "first");
        lumiro::platform::SpoolerCredentials login{"person", ""};
        Seen seen;
        lumiro::platform::Surface shown;
        bool taken = false;
        const UINT_PTR timer = DialogPicture::Arm();
        Ask(retry, &login, &seen, [&](HWND dialog) {
            taken = DialogPicture::Take(dialog, &shown);
            Press(GetDlgItem(dialog, IDCANCEL));
        });
        DialogPicture::Disarm(timer);
        ASSERT_TRUE(taken);
        EXPECT_EQ(testkit::CompareDialog(shown, 0, 0, testkit::LogInDialogLook(L"localhost", L"person", retry)), "");
        EXPECT_NE(testkit::CompareDialog(shown, 0, 0, testkit::LogInDialogLook(L"localhost", L"persom", retry)), "");
    }
}

TEST_F(AuthDialogTest, WithoutANameToStartFromTheNameFieldHasTheFocus) {
    lumiro::platform::SpoolerCredentials login{"", ""};
    Seen seen;
    const bool ok = Ask(false, &login, &seen, [](HWND dialog) { Press(GetDlgItem(dialog, IDCANCEL)); });
    EXPECT_FALSE(ok);
    ASSERT_NE(seen.user_field, nullptr);
    EXPECT_EQ(seen.focus, seen.user_field);
}

TEST_F(AuthDialogTest, CancelAndAnEmptyNameHandNothingOver) {
    lumiro::platform::SpoolerCredentials login{"person", "old"};
    Seen seen;
    const bool ok = Ask(true, &login, &seen, [](HWND dialog) {
        // An empty name does not confirm: the dialog stays for cancel.
        SetWindowTextW(GetDlgItem(dialog, lumiro::controls::AUTH_DIALOG_USER_ID), L"");
        SetWindowTextW(GetDlgItem(dialog, lumiro::controls::AUTH_DIALOG_PASSWORD_ID), L"typed");
        // Both presses go to the dialog's thread in order: Cancel finds the dialog still up only
        // when the empty name did not confirm.
        Press(GetDlgItem(dialog, IDOK));
        Press(GetDlgItem(dialog, IDCANCEL));
    });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(seen.retry_line) << "a retry says the last try failed";
    EXPECT_EQ(login.user, "person");
    EXPECT_EQ(login.password, "old");
}

}  // namespace
}  // namespace controls_test
