// The framework's dialogs: CDialog's modal and modeless runs with the dialog manager's keys,
// DDX_Control, nested modal loops, and the application runner with its main window.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/mfc/afxwin.h"
#include "tests/platform/message_log.h"

namespace {

using namespace lumiro::test;
using lumiro::platform::InjectKey;

class MfcDialogTest : public WindowTest {};

// ---- dialogs -------------------------------------------------------------------------------------------

class PictureStatic : public CStatic {
public:
    // Counts each WM_USER + 5 that arrives through the map. OnPoke returns the new count, so the
    // first send answers 1.
    int pokes = 0;

protected:
    afx_msg LRESULT OnPoke(WPARAM, LPARAM) { return ++pokes; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(PictureStatic, CStatic)
    ON_MESSAGE(WM_USER + 5, OnPoke)
END_MESSAGE_MAP()

// Presses a key once it is shown and active; ends itself with 77 if nothing else ended it.
class KeyDialog : public CDialog {
public:
    // Built from template 900 under the given owner. key is pressed at the first tick, and swallow
    // turns on the Enter/Escape filter.
    KeyDialog(CWnd* owner, UINT key, bool swallow) : CDialog(900, owner), m_key(key), m_swallow(swallow) {}
    std::vector<std::string> events;
    PictureStatic m_picture;
    // owner_disabled and bound are captured during initialisation because, once DoModal returns,
    // neither the dialog nor its control has a handle left to ask.
    bool owner_disabled = false;
    HWND bound = nullptr;

protected:
    void DoDataExchange(CDataExchange* dx) override {
        CDialog::DoDataExchange(dx);
        // Binds control 1024 of the template to m_picture, so messages sent to that control go
        // through PictureStatic's map, as the first tick checks.
        DDX_Control(dx, 1024, m_picture);
    }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // The modal run has disabled the owner by now. It is recorded here because the owner is
        // enabled again by the time DoModal returns.
        owner_disabled = m_pParentWnd != nullptr && !m_pParentWnd->IsWindowEnabled();
        bound = m_picture.GetSafeHwnd();
        // Ticks come every 10 ms. Tick 1, at about 10 ms, presses the key; tick 4, at about 40 ms,
        // leaves the key three ticks to take effect before the fallback ends the dialog.
        SetTimer(1, 10);
        return TRUE;
    }
    BOOL PreTranslateMessage(MSG* msg) override {
        // The pages' filter: Enter and Escape never reach the dialog manager.
        if (m_swallow && msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return TRUE;
        return CDialog::PreTranslateMessage(msg);
    }
    void OnOK() override {
        events.push_back("ok");
        // The base ends the dialog with IDOK, which DoModal then returns.
        CDialog::OnOK();
    }
    void OnCancel() override {
        events.push_back("cancel");
        CDialog::OnCancel();
    }
    afx_msg void OnTimer(UINT_PTR) {
        ++m_ticks;
        if (m_ticks == 1) {
            // The injected key goes to the foreground window, so the dialog must be in front at
            // this point.
            EXPECT_EQ(GetForegroundWindow(), m_hWnd);
            EXPECT_EQ(m_picture.SendMessage(WM_USER + 5), 1) << "the bound control's map";
            // Down then up. The key-down passes through PreTranslateMessage, where either the
            // swallow filter or the dialog manager sees it.
            InjectKey(m_key, true);
            InjectKey(m_key, false);
        } else if (m_ticks == 4) {
            // Reached only when the key did not end the dialog, because an ended dialog gets no
            // fourth tick. This is why both swallowed cases expect 77.
            EndDialog(77);
        }
    }
    DECLARE_MESSAGE_MAP()

private:
    UINT m_key;
    bool m_swallow;
    int m_ticks = 0;
};

BEGIN_MESSAGE_MAP(KeyDialog, CDialog)
    ON_WM_TIMER()
END_MESSAGE_MAP()

TEST_F(MfcDialogTest, EnterAndEscapeReachTheDefaultButtonAndCancelUnlessSwallowed) {
    CWnd owner;
    // A visible owner, so the modal run has an enabled window to disable and later hand activation
    // back to.
    ASSERT_TRUE(owner.CreateEx(0, RecordingClass(), L"owner", WS_POPUP | WS_VISIBLE, 50, 50, 600, 400, nullptr, nullptr));
    const struct {
        const char* what;
        UINT key;
        bool swallow;
        INT_PTR result;
        std::vector<std::string> events;
    } cases[] = {
        {"Enter: the default button, OK", VK_RETURN, false, IDOK, {"ok"}},
        {"Escape: Cancel", VK_ESCAPE, false, IDCANCEL, {"cancel"}},
        {"Enter swallowed", VK_RETURN, true, 77, {}},
        {"Escape swallowed", VK_ESCAPE, true, 77, {}},
    };
    // Each case builds a fresh dialog, so its events, ticks and bound control start empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeyDialog dialog(&owner, c.key, c.swallow);
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_EQ(dialog.events, c.events);
        EXPECT_TRUE(dialog.owner_disabled);
        EXPECT_NE(dialog.bound, nullptr);
        EXPECT_EQ(dialog.GetSafeHwnd(), nullptr) << "destroyed when DoModal returns";
        EXPECT_EQ(dialog.m_picture.GetSafeHwnd(), nullptr) << "the bound control went with it";
        EXPECT_TRUE(owner.IsWindowEnabled());
        // Activation returns to the owner when the dialog ends. Because every case checks this, a
        // disabled or inactive owner left behind by one case would also fail the next case.
        EXPECT_EQ(GetActiveWindow(), owner.GetSafeHwnd());
    }
    owner.DestroyWindow();
}

// Run as the searching popup is: modeless, shown, then its own modal loop until WM_CLOSE.
class Popup : public CDialog {
public:
    std::vector<std::string> events;
    HWND owner_seen = nullptr;

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        owner_seen = ::GetParent(m_hWnd);
        return TRUE;
    }
    afx_msg void OnClose() {
        events.push_back("close");
        CDialog::OnClose();  // the dialog turns it into Cancel
    }
    void OnCancel() override {
        events.push_back("cancel");
        CDialog::OnCancel();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Popup, CDialog)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

TEST_F(MfcDialogTest, AModalLoopOnAModelessPopupEndsWithWMCloseFromAnotherThread) {
    CWinApp app(L"test");
    CWnd frame;
    ASSERT_TRUE(frame.CreateEx(0, RecordingClass(), L"main", WS_POPUP | WS_VISIBLE, 0, 0, 527, 347, nullptr, nullptr));
    // The frame becomes the application's main window, which Create falls back to as owner when no
    // parent is given.
    app.m_pMainWnd = &frame;
    lumiro::platform::SetCurrentWinThread(&app);

    Popup popup;
    ASSERT_TRUE(popup.Create(900));  // no parent given: owned by the main window
    EXPECT_EQ(popup.owner_seen, frame.GetSafeHwnd());
    popup.ShowWindow(SW_SHOW);
    // The handle is passed through an atomic because the worker thread reads it.
    std::atomic<HWND> target{popup.GetSafeHwnd()};
    std::thread worker([&] {
        // Waits until the popup is shown, so the WM_CLOSE arrives at a live, visible popup.
        EXPECT_TRUE(lumiro::test::WaitFor([&] { return IsWindowVisible(target) != FALSE; })) << "never shown";
        PostMessageW(target, WM_CLOSE, 0, 0);  // the modal loop ends on it either way
    });
    // The loop runs on this thread and pumps the popup's messages. WM_CLOSE reaches OnClose, which
    // becomes OnCancel, whose EndDialog(IDCANCEL) ends the loop.
    EXPECT_EQ(popup.RunModalLoop(), IDCANCEL);
    worker.join();
    EXPECT_EQ(popup.events, (std::vector<std::string>{"close", "cancel"}));
    EXPECT_FALSE(popup.IsWindowVisible()) << "EndDialog hid it";
    popup.DestroyWindow();
    frame.DestroyWindow();
    lumiro::platform::SetCurrentWinThread(nullptr);
    DrainQueue();  // the main window's end posted WM_QUIT
}

// A child page inside a main dialog: keys to its controls go through the page's pre-translation.
class Page : public CDialog {
public:
    std::vector<std::string> events;
    bool swallow = false;

protected:
    BOOL PreTranslateMessage(MSG* msg) override {
        // The same filter as KeyDialog's. Here it is switched on only after the Enter step.
        if (swallow && msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return TRUE;
        return CDialog::PreTranslateMessage(msg);
    }
    afx_msg void OnConnect() { events.push_back("connect"); }
    afx_msg void OnListDoubleClick() { events.push_back("list double click"); }
    // Overridden without calling the base, so a Cancel reaching the page would only be recorded
    // and would never end the page.
    void OnCancel() override { events.push_back("page cancel"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Page, CDialog)
    ON_BN_CLICKED(1002, OnConnect)
    ON_LBN_DBLCLK(1019, OnListDoubleClick)
END_MESSAGE_MAP()

class MainDialog : public CDialog {
public:
    MainDialog() : CDialog(900) {}
    Page page;
    std::vector<std::string> events;
    bool end_by_destroy = false;

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // The main window set in InitInstance resolves to this dialog's handle once the handle
        // exists.
        EXPECT_EQ(lumiro::platform::AppMainWindow(), m_hWnd);
        EXPECT_TRUE(page.Create(901, this));
        page.ShowWindow(SW_SHOW);
        // Posted rather than called, so OnStart runs from inside the modal loop after
        // initialisation has finished.
        PostMessage(WM_USER + 1);
        return TRUE;
    }
    afx_msg LRESULT OnStart(WPARAM, LPARAM) {
        // With focus on the page's control 1002, Enter is pre-translated by the page and reaches
        // that button as a click, which records "connect".
        page.GetDlgItem(1002)->SetFocus();
        InjectKey(VK_RETURN, true);
        InjectKey(VK_RETURN, false);
        SetTimer(2, 20);  // timers come after input: the key has been handled by then
        return 0;
    }
    afx_msg void OnTimer(UINT_PTR id) {
        // Each timer fires only once, because it is killed before its step runs.
        KillTimer(id);
        if (id == 2) {
            // From here on the page drops Escape, so neither the page's Cancel nor the main
            // dialog's Cancel runs on this key.
            page.swallow = true;
            InjectKey(VK_ESCAPE, true);
            InjectKey(VK_ESCAPE, false);
            SetTimer(3, 20);
        } else if (end_by_destroy) {
            // As the quit sequence does: the main window is destroyed, which ends the wizard.
            DestroyWindow();
        } else {
            // On a dialog, WM_CLOSE becomes OnCancel, which gives "main cancel" and IDCANCEL.
            PostMessage(WM_CLOSE);
        }
    }
    void OnCancel() override {
        events.push_back("main cancel");
        CDialog::OnCancel();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(MainDialog, CDialog)
    ON_MESSAGE(WM_USER + 1, OnStart)
    ON_WM_TIMER()
END_MESSAGE_MAP()

class TestApp : public CWinApp {
public:
    // The name is read back through AfxGetAppName in the last test.
    explicit TestApp(bool destroy) : CWinApp(L"Lumiro 네트워크 프린터"), m_destroy(destroy) {}
    INT_PTR result = 0;
    std::vector<std::string> page_events, main_events;

    // dlg is a local, so its results are copied out before it goes away. Returning FALSE means no
    // message loop runs after the dialog.
    BOOL InitInstance() override {
        MainDialog dlg;
        dlg.end_by_destroy = m_destroy;
        m_pMainWnd = &dlg;
        result = dlg.DoModal();
        page_events = dlg.page.events;
        main_events = dlg.events;
        return FALSE;
    }

private:
    bool m_destroy;
};

TEST_F(MfcDialogTest, TheApplicationRunsItsMainDialogModallyUntilClosedOrDestroyed) {
    const struct {
        const char* what;
        bool destroy;
        INT_PTR result;
        std::vector<std::string> main_events;
    } cases[] = {
        {"WM_CLOSE to the main window ends it as Cancel", false, IDCANCEL, {"main cancel"}},
        {"destroying the main window ends its modal run", true, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestApp app(c.destroy);
        // Constructing the application object registers it. After the loop, once the object is
        // gone, AfxGetApp returns null again.
        EXPECT_EQ(AfxGetApp(), &app);
        // Runs the registered application's InitInstance, and with it the whole modal dialog.
        EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, SW_SHOW), 0);
        EXPECT_EQ(app.result, c.result);
        // Enter went to the page's focused default button; the swallowed Escape reached nobody.
        EXPECT_EQ(app.page_events, (std::vector<std::string>{"connect"}));
        EXPECT_EQ(app.main_events, c.main_events);
        // Both ways of ending leave no main window behind, whether it was closed or destroyed.
        EXPECT_EQ(lumiro::platform::AppMainWindow(), nullptr);
        EXPECT_EQ(app.m_pMainWnd, nullptr);
        // Anything still queued would otherwise reach the next case's modal loop.
        DrainQueue();
    }
    EXPECT_EQ(AfxGetApp(), nullptr);
}

// The wizard's search: inside the main dialog's modal loop, a popup runs a loop of its own until a
// worker thread closes it, or until the quit sequence destroys the main window under it.
class QuitPopup : public Popup {
public:
    bool quit = false;

protected:
    BOOL OnInitDialog() override {
        Popup::OnInitDialog();
        // Only in the quit case: 20 ms later, from inside the popup's own loop, the main window is
        // destroyed under it.
        if (quit) SetTimer(1, 20);
        return TRUE;
    }
    afx_msg void OnTimer(UINT_PTR) {
        KillTimer(1);
        // The main window here is the SearchingMain whose handler is running this popup's loop.
        AfxGetMainWnd()->DestroyWindow();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(QuitPopup, Popup)
    ON_WM_TIMER()
END_MESSAGE_MAP()

class SearchingMain : public CDialog {
public:
    SearchingMain() : CDialog(900) {}
    bool quit = false;
    int popup_result = 0;
    std::vector<std::string> popup_events;
    bool main_gone_after_popup = false;

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        PostMessage(WM_USER + 1);
        return TRUE;
    }
    afx_msg LRESULT OnStartSearch(WPARAM, LPARAM) {
        // Kept as a raw handle so IsWindow can be asked afterwards, since the object's own handle
        // is cleared if the window is destroyed.
        const HWND self = m_hWnd;
        QuitPopup popup;
        popup.quit = quit;
        EXPECT_TRUE(popup.Create(900));
        popup.ShowWindow(SW_SHOW);
        std::atomic<HWND> target{popup.GetSafeHwnd()};
        std::thread worker([&] {
            // In the quit case the worker does nothing, and the popup's timer ends things instead.
            if (quit) return;
            EXPECT_TRUE(lumiro::test::WaitFor([&] { return ::IsWindowVisible(target) != FALSE; })) << "never shown";
            PostMessageW(target, WM_CLOSE, 0, 0);  // the modal loop ends on it either way
        });
        // Nested inside the main dialog's modal loop: that loop is blocked in this handler until
        // the popup's loop ends.
        popup_result = popup.RunModalLoop();
        worker.join();
        popup_events = popup.events;
        popup.DestroyWindow();
        main_gone_after_popup = !::IsWindow(self);
        // The main dialog is ended only if it survived, which gives 5. When it was destroyed,
        // DoModal returns -1 instead.
        if (!main_gone_after_popup) EndDialog(5);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SearchingMain, CDialog)
    ON_MESSAGE(WM_USER + 1, OnStartSearch)
END_MESSAGE_MAP()

TEST_F(MfcDialogTest, APopupsLoopRunsInsideTheMainLoopAndEndsWithItsWindowOrTheMainOne) {
    const struct {
        const char* what;
        bool quit;
        INT_PTR main_result;
        int popup_result;
        std::vector<std::string> popup_events;
    } cases[] = {
        {"closed by the worker", false, 5, IDCANCEL, {"close", "cancel"}},
        {"the main window destroyed under it", true, -1, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CWinApp app(L"test");
        // Registered for this thread during each case and cleared before the next case starts.
        lumiro::platform::SetCurrentWinThread(&app);
        SearchingMain main;
        main.quit = c.quit;
        app.m_pMainWnd = &main;
        EXPECT_EQ(main.DoModal(), c.main_result);
        EXPECT_EQ(main.popup_result, c.popup_result);
        EXPECT_EQ(main.popup_events, c.popup_events);
        EXPECT_EQ(main.main_gone_after_popup, c.quit);
        lumiro::platform::SetCurrentWinThread(nullptr);
        DrainQueue();
    }
}

TEST_F(MfcDialogTest, MessageBoxCaptionAndStringResources) {
    TestApp app(false);
    // AfxGetAppName returns the name given to the application's constructor.
    EXPECT_STREQ(AfxGetAppName(), L"Lumiro 네트워크 프린터");
    // The application name starts on the heap, so it can be freed and replaced as programs do.
    std::free(const_cast<wchar_t*>(app.m_pszAppName));
    app.m_pszAppName = L"다른 이름";
    EXPECT_STREQ(AfxGetAppName(), L"다른 이름");
    // With a zero buffer size LoadStringW hands out the resource's own text and its length.
    const std::wstring expected = L"Windows 소켓을 초기화하지 못했습니다.";
    const WCHAR* text = nullptr;
    const int length = LoadStringW(nullptr, 103, reinterpret_cast<LPWSTR>(&text), 0);
    ASSERT_EQ(length, static_cast<int>(expected.size()));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::wstring(text, static_cast<std::size_t>(length)), expected);
    // Copied into a buffer: cut to fit, always terminated.
    WCHAR small[8] = {};
    // A buffer of 8 WCHARs holds 7 characters plus the terminator, so 7 is returned.
    EXPECT_EQ(LoadStringW(nullptr, 103, small, 8), 7);
    EXPECT_EQ(std::wstring(small), expected.substr(0, 7));
    EXPECT_EQ(LoadStringW(nullptr, 999, small, 8), 0) << "no such string";
}

}  // namespace
