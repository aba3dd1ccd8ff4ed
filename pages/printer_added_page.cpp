// The printer-added page: the chosen device's values, the painted test-print button, the status line
// of the test page's job, back and finish.
#include "pages/printer_added_page.h"

#include <chrono>
#include <mutex>
#include <system_error>

#include "pagekit/page_frame.h"
#include "pages/page_manager.h"
#include "pagekit/page_colours.h"
#include "pagekit/page_painter.h"
#include "pagekit/page_shots.h"
#include "appkit/wizard_messages.h"
#include "pages/device_list_item.h"
#include "platform/a11y/a11y.h"
#include "platform/controls/message_box.h"
#include "platform/core/input.h"
#include "platform/mfc/win_app.h"
#include "platform/os/debug_trace.h"
#include "platform/os/shell_execute.h"
#include "platform/os/shell_print.h"
#include "printing/job_follow.h"

LUMIRO_TRACE_CHANNEL(pages);

BEGIN_MESSAGE_MAP(CDetail_Info, CDialog)
    ON_WM_SHOWWINDOW()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_SETFOCUS()
    ON_WM_CTLCOLOR()
    ON_BN_CLICKED(IDCANCEL, OnFinish)
    ON_BN_CLICKED(IDC_DETAIL_BACK, OnBack)
    ON_MESSAGE(WM_TEST_PRINT, SendTestPrint)
    ON_MESSAGE(WM_TEST_PAGE_STATUS, OnTestPageStatus)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

// What a follower thread and the page share: the stop, and the latest status line (guarded by
// `lock`; the thread writes it, then posts WM_TEST_PAGE_STATUS, and the page reads it).
struct TestPageFollow {
    StopSignal stop;
    std::mutex lock;
    std::wstring line;
    std::string shot;  // the page picture's name for this status ("test-page-printed")
};

namespace {

constexpr int TITLE_LINES[] = {IDC_DETAIL_TITLE, IDC_DETAIL_SUBTITLE};
constexpr int TEST_PRINT_BITMAP_WIDTH = 390;
constexpr int TEST_PRINT_BITMAP_HEIGHT = 33;
constexpr int READ_ONLY_FIELDS[] = {IDC_DETAIL_IP, IDC_DETAIL_MODEL, IDC_DETAIL_NAME};

bool IsReadOnlyField(HWND page, HWND target) {
    for (int id : READ_ONLY_FIELDS)
        if (target != nullptr && target == ::GetDlgItem(page, id)) return true;
    return false;
}

POINT PointOf(CPoint p) { return POINT{p.x, p.y}; }

// How long the follower waits for the printer user interface to say which job it sent.
constexpr auto SEND_WAIT = std::chrono::seconds(30);
constexpr auto SEND_POLL = std::chrono::milliseconds(50);

const char* ShotName(TestPagePhase phase) {
    switch (phase) {
    case TestPagePhase::Sent: return "test-page-sent";
    case TestPagePhase::Printing: return "test-page-printing";
    case TestPagePhase::Printed: return "test-page-printed";
    case TestPagePhase::NotPrinted: break;
    }
    return "test-page-not-printed";
}

// The follower thread: waits for the command of `ticket` to have sent its job, then follows it.
void RunFollower(std::shared_ptr<TestPageFollow> follow, HWND page, std::uint64_t ticket) {
    const auto report = [&](const TestPageStatus& status) {
        {
            std::lock_guard<std::mutex> lock(follow->lock);
            follow->line = StatusLineText(status);
            follow->shot = ShotName(status.phase);
        }
        ::PostMessageW(page, WM_TEST_PAGE_STATUS, 0, 0);
    };
    lumiro::platform::PrintUiOutcome sent;
    const auto give_up = std::chrono::steady_clock::now() + SEND_WAIT;
    while (!lumiro::platform::FindPrintUiOutcome(ticket, &sent)) {
        if (follow->stop.WaitFor(SEND_POLL)) return;
        if (std::chrono::steady_clock::now() > give_up) return;
    }
    if (sent.job_id == 0) {
        report(NotSent(sent.why));
        return;
    }
    FollowJob(LookAtQueueJob(sent.queue, sent.job_id), report, follow->stop, FollowUntil::JobEnds);
}

}  // namespace

std::wstring TestPrintParameters(const std::wstring& printer_name) {
    return std::wstring(TEST_PRINT_PARAMETERS) + L"\\\\" + printer_name;
}

CDetail_Info::CDetail_Info() : CDialog(IDD_DETAIL_INFO) {}

BOOL CDetail_Info::PreTranslateMessage(MSG* msg) {
    if (SwallowEnterEscape(msg)) return TRUE;
    if (TestPrintKey(msg)) return TRUE;
    // The read-only fields never take a caret, a selection or a context menu.
    const bool press = msg->message == WM_LBUTTONDOWN || msg->message == WM_RBUTTONDOWN || msg->message == WM_LBUTTONDBLCLK;
    if (press && IsReadOnlyField(m_hWnd, msg->hwnd)) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

BOOL CDetail_Info::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_DETAIL_TITLE, TEXT_DETAIL_TITLE);
    SetDlgItemText(IDC_DETAIL_SUBTITLE, TEXT_DETAIL_SUBTITLE);
    SetDlgItemText(IDC_DETAIL_BACK, TEXT_DETAIL_BACK);
    SetDlgItemText(IDCANCEL, TEXT_DETAIL_FINISH);
    SetDlgItemText(IDC_DETAIL_IP_LABEL, TEXT_DETAIL_IP_LABEL);
    SetDlgItemText(IDC_DETAIL_MODEL_LABEL, TEXT_DETAIL_MODEL_LABEL);
    SetDlgItemText(IDC_DETAIL_NAME_LABEL, TEXT_DETAIL_NAME_LABEL);
    // The fields are no tab stops either, so the focus that showing the page gives to its first
    // tab stop lands on a button, never as a caret in a field.
    for (int id : READ_ONLY_FIELDS) {
        HWND field = ::GetDlgItem(m_hWnd, id);
        SetWindowLongW(field, GWL_STYLE, GetWindowLongW(field, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_TABSTOP));
    }
    lumiro::a11y::RelateLabel(::GetDlgItem(m_hWnd, IDC_DETAIL_IP_LABEL), ::GetDlgItem(m_hWnd, IDC_DETAIL_IP));
    lumiro::a11y::RelateLabel(::GetDlgItem(m_hWnd, IDC_DETAIL_MODEL_LABEL), ::GetDlgItem(m_hWnd, IDC_DETAIL_MODEL));
    lumiro::a11y::RelateLabel(::GetDlgItem(m_hWnd, IDC_DETAIL_NAME_LABEL), ::GetDlgItem(m_hWnd, IDC_DETAIL_NAME));
    lumiro::a11y::NamePaintedTexts(m_hWnd, "test-print", {{TEXT_TEST_PRINT_BUTTON, TEST_PRINT_REST_RECT, lumiro::a11y::PaintedKind::PushButton}});
    // The dialog remembers where its focus was; it starts on "< 이전" instead of the first field.
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_DETAIL_BACK));
    return FALSE;
}

void CDetail_Info::OnShowWindow(BOOL show, UINT) {
    Default();
    // Leaving the page ends the following; a page shown again starts without a status line.
    StopFollowing();
    m_strTestPageStatus.clear();
    lumiro::a11y::NamePaintedTexts(m_hWnd, "test-page-status", {});
    if (!show) return;
    m_rcTestPrint = TEST_PRINT_REST_RECT;
    m_bTestPrintPressed = 0;
    FocusTestPrint(false);
    FillFields();
}

void CDetail_Info::FillFields() {
    const DeviceRecord* device = PageManager().ChosenDevice();
    const std::wstring ip = device != nullptr ? DeviceFieldText(device->ip_addr, sizeof device->ip_addr) : L"";
    const std::wstring model = device != nullptr ? DeviceFieldText(device->cups_product, sizeof device->cups_product) : L"";
    SetDlgItemText(IDC_DETAIL_IP, ip.c_str());
    SetDlgItemText(IDC_DETAIL_MODEL, model.c_str());
    SetDlgItemText(IDC_DETAIL_NAME, PageManager().m_strPrinterName.c_str());
    // The page is read out with what it shows: the values after their captions, as the page's
    // description follows its title when a screen reader announces it.
    lumiro::a11y::DescribeWindow(m_hWnd, TEXT_DETAIL_TITLE,
                                 std::wstring(TEXT_DETAIL_SUBTITLE) + L". " + TEXT_DETAIL_IP_LABEL + L" " + ip + L", " +
                                     TEXT_DETAIL_MODEL_LABEL + L" " + model + L", " + TEXT_DETAIL_NAME_LABEL + L" " +
                                     PageManager().m_strPrinterName);
}

void CDetail_Info::OnPaint() {
    CPaintDC dc(this);
    DrawPageFrame(PageManager().m_chrome, dc);
    const MemoryBitmap button(dc, IDB_TEST_PRINT);
    const RECT& r = m_rcTestPrint;
    StretchBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, button, 0, 0, TEST_PRINT_BITMAP_WIDTH,
               TEST_PRINT_BITMAP_HEIGHT, SRCCOPY);
    if (m_bTestPrintFocused) {
        RECT focus = r;
        InflateRect(&focus, -3, -3);
        DrawFocusRect(dc, &focus);
    }
    DrawTestPageStatus(dc);
}

void CDetail_Info::FocusTestPrint(bool focus) {
    if (m_bTestPrintFocused == focus) return;
    m_bTestPrintFocused = focus;
    lumiro::a11y::FocusPaintedText(m_hWnd, focus ? "test-print" : "");
    ::InvalidateRect(m_hWnd, &TEST_PRINT_REST_RECT, TRUE);
}

void CDetail_Info::OnSetFocus(CWnd*) {
    // The page itself holds the focus for its painted button; otherwise a dialog hands it on.
    if (!m_bTestPrintFocused) Default();
}

bool CDetail_Info::TestPrintKey(const MSG* msg) {
    // The focus went elsewhere (a click on a button): the painted button no longer has it.
    if (m_bTestPrintFocused && ::GetFocus() != m_hWnd) FocusTestPrint(false);
    if (msg->message != WM_KEYDOWN && msg->message != WM_CHAR) return false;
    if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd)) return false;
    if (m_bTestPrintFocused && msg->message == WM_CHAR) return msg->wParam == L' ';
    if (msg->message != WM_KEYDOWN) return false;
    if (m_bTestPrintFocused && msg->wParam == VK_SPACE) {
        PostMessage(WM_TEST_PRINT);
        return true;
    }
    if (msg->wParam != VK_TAB || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return false;
    const bool back = GetKeyState(VK_SHIFT) < 0;
    // The order the page is read in: "< 이전", "마침", then the painted button, and round again.
    HWND before = ::GetDlgItem(m_hWnd, IDCANCEL);
    HWND after = ::GetDlgItem(m_hWnd, IDC_DETAIL_BACK);
    if (m_bTestPrintFocused) {
        FocusTestPrint(false);
        HWND next = back ? before : after;
        if (next != nullptr && ::IsWindowEnabled(next) && ::IsWindowVisible(next)) ::SetFocus(next);
        else if ((next = ::GetNextDlgTabItem(m_hWnd, nullptr, back ? TRUE : FALSE)) != nullptr) ::SetFocus(next);
        return true;
    }
    HWND focus = ::GetFocus();
    if (focus == nullptr || focus != (back ? after : before)) return false;
    FocusTestPrint(true);
    ::SetFocus(m_hWnd);
    return true;
}

void CDetail_Info::DrawTestPageStatus(HDC dc) {
    if (m_strTestPageStatus.empty()) return;
    const SelectedObject font(dc, reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, PAGE_TEXT);
    RECT rc = TEST_PAGE_STATUS_RECT;
    DrawTextW(dc, m_strTestPageStatus.c_str(), static_cast<int>(m_strTestPageStatus.size()), &rc,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void CDetail_Info::OnLButtonDown(UINT, CPoint point) {
    HitTitleButtons(PageManager().m_chrome, point);
    if (m_hWnd == nullptr || !::IsWindow(m_hWnd)) return;
    const POINT pt = PointOf(point);
    if (PtInRect(&m_rcTestPrint, pt)) {
        SetCapture();
        m_bTestPrintPressed = 1;
        m_rcTestPrint = TEST_PRINT_PRESSED_RECT;
        ::InvalidateRect(m_hWnd, &TEST_PRINT_REST_RECT, TRUE);
        return;
    }
    m_bTestPrintPressed = 0;
    Default();
}

void CDetail_Info::OnLButtonUp(UINT, CPoint point) {
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    const POINT pt = PointOf(point);
    if (m_bTestPrintPressed == 1) {
        const bool inside = PtInRect(&TEST_PRINT_PRESSED_RECT, pt) != FALSE;
        m_bTestPrintPressed = 0;
        m_rcTestPrint = TEST_PRINT_REST_RECT;
        ::InvalidateRect(m_hWnd, &TEST_PRINT_REST_RECT, TRUE);
        if (inside) {
            PostMessage(WM_TEST_PRINT);
            return;
        }
    }
    Default();
}

void CDetail_Info::OnMouseMove(UINT, CPoint point) {
    TrackTitleButtonHover(PageManager().m_chrome, this, point);
    Default();
}

HBRUSH CDetail_Info::OnCtlColor(CDC* dc, CWnd* control, UINT kind) {
    return PageCtlColor(PageManager().m_chrome, this, dc, control, kind, {.titles = TITLE_LINES});
}

void CDetail_Info::OnFinish() { ConfirmExit(); }

void CDetail_Info::OnBack() {
    TRACE("chosen: back to the device list");
    ShowWindow(SW_HIDE);
    PageManager().ShowPage(PAGE_DEVICE_LIST);
}

LRESULT CDetail_Info::SendTestPrint(WPARAM, LPARAM) {
    const std::wstring parameters = TestPrintParameters(PageManager().m_strPrinterName);
    const std::uint64_t before = lumiro::platform::LastPrintUiTicket();
    ShellExecuteW(nullptr, nullptr, TEST_PRINT_PROGRAM, parameters.c_str(), nullptr, SW_SHOWNORMAL);
    const std::uint64_t ticket = lumiro::platform::LastPrintUiTicket();
    TRACE("chosen: a test page on %s (%s)", lumiro::platform::TraceWide(PageManager().m_strPrinterName).c_str(),
          ticket != before ? "its job is followed" : "no print command started");
    AfxMessageBox(TEXT_TEST_PRINT_REQUESTED, MB_OK);
    // The printer user interface started a command of its own (this thread is the only one that
    // starts them): its job is followed, in place of any earlier one.
    if (ticket != before && m_hWnd != nullptr && ::IsWindowVisible(m_hWnd)) FollowTestPage(ticket);
    return 0;
}

void CDetail_Info::FollowTestPage(std::uint64_t ticket) {
    StopFollowing();
    m_follow = std::make_shared<TestPageFollow>();
    ShowTestPageStatus(L"");
    try {
        m_followers.emplace_back(RunFollower, m_follow, m_hWnd, ticket);
    } catch (const std::system_error&) {
        m_follow.reset();  // no thread: the page shows no status, as before there was one
    }
}

void CDetail_Info::StopFollowing() {
    if (m_follow != nullptr) m_follow->stop.Raise();
    m_follow.reset();
}

LRESULT CDetail_Info::OnTestPageStatus(WPARAM, LPARAM) {
    // A status posted by a follower that has since been stopped finds m_follow replaced or gone.
    if (m_follow == nullptr) return 0;
    std::string shot;
    std::wstring line;
    {
        std::lock_guard<std::mutex> lock(m_follow->lock);
        line = m_follow->line;
        shot = m_follow->shot;
    }
    if (line.empty()) return 0;
    ShowTestPageStatus(line);
    NotePageShown(shot.c_str());
    return 0;
}

void CDetail_Info::ShowTestPageStatus(const std::wstring& line) {
    m_strTestPageStatus = line;
    // A screen reader speaks each new status as it comes, as it would a status bar's.
    lumiro::a11y::NamePaintedTexts(m_hWnd, "test-page-status",
                                   {{line, TEST_PAGE_STATUS_RECT, lumiro::a11y::PaintedKind::Label, lumiro::a11y::Liveness::Polite}});
    ::InvalidateRect(m_hWnd, &TEST_PAGE_STATUS_RECT, TRUE);
}

void CDetail_Info::OnDestroy() {
    StopFollowing();
    for (std::thread& t : m_followers)
        if (t.joinable()) t.join();
    m_followers.clear();
    Default();
}
