// The sample dialog, drawn the way the wizard's pages draw theirs.
#include "tools/uidemo/demo_dialog.h"

#include <string>

#include "platform/controls/controls.h"
#include "platform/controls/message_box.h"
#include "platform/core/input.h"
#include "platform/core/paint.h"
#include "platform/core/timers.h"
#include "platform/core/window_pos.h"
#include "platform/gdi/gdi.h"
#include "res/resource_table.h"

namespace lumiro::uidemo {
namespace {

// Height of the painted title band, and also the drag zone: WM_LBUTTONDOWN treats any click with
// client y below 40 as a click on a caption.
constexpr int DEMO_BAND = 40;  // height of the title band, in pixels
constexpr UINT_PTR DEMO_SECOND_TIMER = 1;
constexpr UINT_PTR DEMO_QUIT_TIMER = 2;
constexpr COLORREF DEMO_PAGE_FACE = RGB(241, 241, 241);
constexpr COLORREF DEMO_BAND_FACE = RGB(45, 83, 140);
constexpr COLORREF DEMO_GREY_TEXT = RGB(105, 105, 105);

// Per-dialog state. It is allocated on WM_INITDIALOG and kept in the DWLP_USER slot, then freed by
// Release on WM_DESTROY. The page brush doubles as the statics' background brush.
struct Demo {
    HBRUSH page = nullptr;
    HFONT title_font = nullptr;
    HICON wired = nullptr;
    HICON wireless = nullptr;
    int seconds = 0;
};

// Each row is three fields split by '\n': the name line, the address line, and "1" for the
// wireless icon (anything else draws the wired one).
const wchar_t* const DEMO_DEVICES[] = {
    L"LM-NAS200 (거실 NAS)\nIP주소:192.168.0.20\n0",
    L"LM-R1200 (router-2F)\nIP주소:192.168.0.1\n1",
    L"LM-NAS400\nIP주소:10.0.0.7\n0",
    L"LM-R800 (사무실)\nIP주소:172.16.5.1\n1",
    L"LM-R300\nIP주소:192.168.1.254\n0",
    L"LM-NAS100 (backup)\nIP주소:192.168.0.30\n1",
};

// Loads string 101 into a 64-character buffer, so longer captions are cut to 63 characters. If the
// load fails, the buffer stays zeroed and the result is empty.
std::wstring Caption() {
    WCHAR text[64] = {};
    LoadStringW(nullptr, 101, text, 64);
    return text;
}

void Paint(HWND hwnd, const Demo* demo) {
    PAINTSTRUCT ps{};
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT rc{};
    GetClientRect(hwnd, &rc);
    // Covers the whole client area itself, because WM_ERASEBKGND returns TRUE without erasing.
    FillRect(hdc, &rc, demo->page);
    RECT band{0, 0, rc.right, DEMO_BAND};
    HBRUSH band_brush = CreateSolidBrush(DEMO_BAND_FACE);
    FillRect(hdc, &band, band_brush);
    DeleteObject(band_brush);
    HGDIOBJ old_font = SelectObject(hdc, demo->title_font);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, RGB(255, 255, 255));
    // The title rectangle spans the band's full height with 14 pixels of inset on each side.
    // DT_VCENTER with DT_SINGLELINE centres the text vertically in it.
    RECT title{14, 0, rc.right - 14, DEMO_BAND};
    const std::wstring caption = Caption() + L" - UI 견본";
    DrawTextW(hdc, caption.c_str(), -1, &title, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    SelectObject(hdc, old_font);

    // The list's frame, one pixel outside it, white inside: as the device list page draws it.
    RECT list{};
    GetWindowRect(GetDlgItem(hwnd, IDC_LIST), &list);
    // Treats the RECT as two POINTs and moves both corners from screen to dialog client
    // coordinates, so Rectangle draws in the same space as the DC.
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&list), 2);
    InflateRect(&list, 1, 1);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(127, 157, 185));
    HGDIOBJ old_pen = SelectObject(hdc, pen);
    HGDIOBJ old_brush = SelectObject(hdc, GetStockObject(WHITE_BRUSH));
    Rectangle(hdc, list.left, list.top, list.right, list.bottom);
    SelectObject(hdc, old_brush);
    SelectObject(hdc, old_pen);
    DeleteObject(pen);
    EndPaint(hwnd, &ps);
}

void DrawRow(const Demo* demo, const DRAWITEMSTRUCT* dis) {
    // itemID is -1 when the list has no items; there is then no text to draw.
    if (dis->itemID == static_cast<UINT>(-1)) return;
    const bool selected = (dis->itemState & ODS_SELECTED) != 0;
    // A selected row gets the olive face. Other rows alternate by index: row 0 is white, row 1 is
    // RGB(247,247,247), and so on.
    const COLORREF face = selected ? RGB(185, 187, 96) : (dis->itemID % 2 ? RGB(247, 247, 247) : RGB(255, 255, 255));
    HBRUSH brush = CreateSolidBrush(face);
    FillRect(dis->hDC, &dis->rcItem, brush);
    DeleteObject(brush);
    const int length = static_cast<int>(SendMessageW(dis->hwndItem, LB_GETTEXTLEN, dis->itemID, 0));
    if (length <= 0) return;
    // Leaves one extra character for the terminating null that LB_GETTEXT writes, then trims the
    // string back to the reported length.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(dis->hwndItem, LB_GETTEXT, dis->itemID, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    const size_t first = text.find(L'\n');
    const size_t second = first == std::wstring::npos ? first : text.find(L'\n', first + 1);
    const std::wstring line1 = text.substr(0, first);
    const std::wstring line2 = first == std::wstring::npos ? L"" : text.substr(first + 1, second - first - 1);
    const bool wireless = second != std::wstring::npos && text.substr(second + 1) == L"1";
    // The 32-pixel icon sits 8 pixels from the left edge, so the text starts at x 48. Its 6-pixel
    // top margin plus 32 pixels plus 6 fills the 44-pixel row set in WM_MEASUREITEM.
    DrawIconEx(dis->hDC, dis->rcItem.left + 8, dis->rcItem.top + 6, wireless ? demo->wireless : demo->wired, 32, 32, 0,
               nullptr, DI_NORMAL);
    SetBkMode(dis->hDC, TRANSPARENT);
    SetTextColor(dis->hDC, selected ? RGB(0, 0, 0) : DEMO_GREY_TEXT);
    TextOutW(dis->hDC, dis->rcItem.left + 48, dis->rcItem.top + 6, line1.c_str(), static_cast<int>(line1.size()));
    TextOutW(dis->hDC, dis->rcItem.left + 48, dis->rcItem.top + 24, line2.c_str(), static_cast<int>(line2.size()));
}

// quit_after_ms is WM_INITDIALOG's lParam; zero or a negative value starts no quit timer.
void Init(HWND hwnd, Demo* demo, LPARAM quit_after_ms) {
    demo->page = CreateSolidBrush(DEMO_PAGE_FACE);
    // The negative height asks GDI for a 15-pixel character height rather than a 15-pixel cell
    // height.
    demo->title_font = CreateFontW(-15, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"맑은 고딕");
    demo->wired = LoadIconW(nullptr, MAKEINTRESOURCEW(213));
    demo->wireless = LoadIconW(nullptr, MAKEINTRESOURCEW(214));
    SetWindowTextW(hwnd, Caption().c_str());
    SetDlgItemTextW(hwnd, 1004, L"192.168.0.20");
    SetDlgItemTextW(hwnd, 1006, L"http://192.168.0.20:631/printers/HP_LaserJet_1020 (한글 이름)");
    HWND list = GetDlgItem(hwnd, IDC_LIST);
    for (const wchar_t* device : DEMO_DEVICES) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(device));
    // Selects the first row so the selected-row colours show right away.
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    SetTimer(hwnd, DEMO_SECOND_TIMER, 1000, nullptr);
    if (quit_after_ms > 0) SetTimer(hwnd, DEMO_QUIT_TIMER, static_cast<UINT>(quit_after_ms), nullptr);
}

// Release checks each icon for null before destroying it. The DWLP_USER slot is cleared
// afterwards, in DemoDialogProc, so later messages see no Demo.
void Release(Demo* demo) {
    DeleteObject(demo->page);
    DeleteObject(demo->title_font);
    if (demo->wired != nullptr) DestroyIcon(demo->wired);
    if (demo->wireless != nullptr) DestroyIcon(demo->wireless);
    delete demo;
}

void OnCommand(HWND hwnd, WORD id, WORD code) {
    // The button's id becomes the dialog's result.
    if (id == IDOK || id == IDCANCEL) {
        EndDialog(hwnd, id);
        return;
    }
    const std::wstring caption = Caption();
    // Asks question 102 as a yes/no box and writes the answer into static 1012.
    if (id == IDC_MESSAGE_BUTTON && code == BN_CLICKED) {
        WCHAR question[64] = {};
        LoadStringW(nullptr, 102, question, 64);
        const int answer = MessageBoxW(hwnd, question, caption.c_str(), MB_YESNO);
        SetDlgItemTextW(hwnd, 1012, answer == IDYES ? L"답: 예 (yes)" : L"답: 아니요 (no)");
    }
    if (id == IDC_LIST && code == LBN_DBLCLK) {
        HWND list = GetDlgItem(hwnd, IDC_LIST);
        const auto index = SendMessageW(list, LB_GETCURSEL, 0, 0);
        WCHAR text[128] = {};
        // Copies the row only when it fits the 128-character buffer with its null. Otherwise text
        // stays empty and the box shows just the suffix.
        if (index >= 0 && SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0) < 128) {
            SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
        }
        std::wstring shown = text;
        // Keeps only the name line; with no '\n', find gives npos and the whole text is kept.
        shown = shown.substr(0, shown.find(L'\n'));
        MessageBoxW(hwnd, (shown + L" 항목을 골랐습니다.").c_str(), caption.c_str(), MB_OK);
    }
}

}  // namespace

INT_PTR CALLBACK DemoDialogProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    // Read on every message: it is null before WM_INITDIALOG and after WM_DESTROY, hence the null
    // checks below.
    auto* demo = reinterpret_cast<Demo*>(GetWindowLongW(hwnd, DWLP_USER));
    switch (msg) {
        case WM_INITDIALOG:
            demo = new Demo;
            SetWindowLongW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(demo));
            Init(hwnd, demo, lparam);
            return TRUE;
        case WM_DESTROY:
            if (demo != nullptr) Release(demo);
            SetWindowLongW(hwnd, DWLP_USER, 0);
            return FALSE;
        case WM_ERASEBKGND:
            // Skipping the erase is safe only because Paint fills the entire client area.
            return TRUE;
        case WM_PAINT:
            if (demo == nullptr) return FALSE;
            Paint(hwnd, demo);
            return TRUE;
        case WM_CTLCOLORSTATIC: {
            // As the pages colour them: title lines black on the page, the rest grey, all transparent.
            auto* dc = reinterpret_cast<HDC>(wparam);
            const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lparam));
            SetBkMode(dc, TRANSPARENT);
            // Statics 1001 and 1002 are the two title lines.
            SetTextColor(dc, id == 1001 || id == 1002 ? RGB(0, 0, 0) : DEMO_GREY_TEXT);
            // The page brush paints each static's background in the page colour; before Init there
            // is no brush and 0 is returned.
            return demo != nullptr ? reinterpret_cast<INT_PTR>(demo->page) : 0;
        }
        case WM_MEASUREITEM:
            if (wparam == IDC_LIST) {
                reinterpret_cast<MEASUREITEMSTRUCT*>(lparam)->itemHeight = 44;
                return TRUE;
            }
            return FALSE;
        case WM_DRAWITEM:
            if (wparam == IDC_LIST && demo != nullptr) {
                DrawRow(demo, reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
                return TRUE;
            }
            return FALSE;
        case WM_TIMER:
            if (wparam == DEMO_QUIT_TIMER) {
                // Ends the dialog the same way the cancel button would.
                EndDialog(hwnd, IDCANCEL);
            } else if (wparam == DEMO_SECOND_TIMER && demo != nullptr) {
                ++demo->seconds;
                SetDlgItemTextW(hwnd, IDC_TIMER_TEXT, (L"타이머: " + std::to_wstring(demo->seconds) + L"초").c_str());
            }
            return TRUE;
        case WM_LBUTTONDOWN:
            // HIWORD is the client y. The short cast keeps negative coordinates negative. Sending
            // WM_NCLBUTTONDOWN with HTCAPTION starts a window drag as if the caption had been
            // pressed.
            if (static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lparam))) < DEMO_BAND) {
                SendMessageW(hwnd, WM_NCLBUTTONDOWN, static_cast<WPARAM>(HTCAPTION), 0);
            }
            return TRUE;
        case WM_COMMAND:
            // LOWORD carries the control id and HIWORD the notification code, such as BN_CLICKED
            // or LBN_DBLCLK.
            OnCommand(hwnd, LOWORD(wparam), HIWORD(wparam));
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace lumiro::uidemo
