// The shared page pieces: title buttons, dragging, keys, quit question, frame painting, rescaling.
#include "pagekit/page_frame.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <string>
#include <vector>

#include "discovery/wizard_command.h"
#include "pagekit/page_colours.h"
#include "pagekit/page_painter.h"
#include "platform/a11y/a11y.h"
#include "platform/core/verify.h"
#include "platform/gdi/gdi.h"
#include "platform/mfc/win_app.h"
#include "platform/os/debug_trace.h"

LUMIRO_TRACE_CHANNEL(pages);

namespace {

// Rescaling targets the pages' design size and font.
constexpr double DESIGN_WIDTH = 527.0;
// The design size is the numerator of RelayoutChildForDpi's scale factors; the page's measured
// window size is the denominator.
constexpr double DESIGN_HEIGHT = 347.0;
constexpr double TOP_SHRINK = 0.98;
constexpr double WIDTH_SHRINK = 0.99;
constexpr int CHECK_BOX_HEIGHT = 15;
constexpr int RELAYOUT_FONT_HEIGHT = 13;
constexpr int CLASS_NAME_CHARS = 256;

// Returns nullptr when the application has no main window, so the callers' ShowWindow and
// SendMessageW calls reach no window.
HWND MainWindow() {
    CWnd* main = AfxGetMainWnd();
    return main != nullptr ? main->GetSafeHwnd() : nullptr;
}

// Check boxes and three-state boxes (auto or not), but not group boxes.
bool IsCheckBox(HWND child) {
    WCHAR cls[CLASS_NAME_CHARS] = {};
    GetClassNameW(child, cls, CLASS_NAME_CHARS);
    std::wstring name(cls);
    // The class name is lowercased, so "Button" and "BUTTON" both match.
    for (auto& c : name) c = static_cast<wchar_t>(std::towlower(c));
    if (name != L"button") return false;
    const DWORD style = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE));
    // Only the low style bits are tested. For example, style 3 passes the first test. Low bits 7
    // (a group box) pass it too, but the last test refuses them.
    return ((style & 3) == 3 || (style & 2) != 0) && (style & 7) != 7;
}

// One font for every rescaled control; it lives as long as the process.
HFONT RelayoutFont() {
    // A function-local static, so the font is created once on the first call and never deleted.
    static HFONT font = CreateFontW(RELAYOUT_FONT_HEIGHT, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, L"Tahoma");
    return font;
}

}  // namespace

PageChrome::PageChrome()
    : m_hBkBrush(CreateSolidBrush(PAGE_BACKGROUND)),
      m_ilClose(LoadTitleButtonImages(IDB_CLOSE_STRIP)),
      m_ilMinimize(LoadTitleButtonImages(IDB_MINIMIZE_STRIP)) {}

// Each handle is freed only if its creation in the constructor succeeded.
PageChrome::~PageChrome() {
    if (m_ilMinimize != nullptr) ImageList_Destroy(m_ilMinimize);
    if (m_ilClose != nullptr) ImageList_Destroy(m_ilClose);
    if (m_hBkBrush != nullptr) DeleteObject(m_hBkBrush);
}

bool InTitleRect(const RECT& rect, POINT point) {
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// The result is non-zero only for an Enter or Escape key-down. A null message gives FALSE.
BOOL SwallowEnterEscape(const MSG* msg) {
    return msg != nullptr && msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE);
}

// The rectangles are tested in this order, so a point inside a button and the drag band counts as
// the button.
void HitTitleButtons(PageChrome& chrome, CPoint point) {
    if (InTitleRect(TITLE_MINIMIZE_BUTTON, point)) {
        ShowWindow(MainWindow(), SW_MINIMIZE);
        // The hover flag is reset so the minimize button is not drawn highlighted when the window
        // comes back.
        chrome.m_bMinHover = 0;
    } else if (InTitleRect(TITLE_CLOSE_BUTTON, point)) {
        ConfirmExit();
    } else if (InTitleRect(TITLE_DRAG_BAND, point)) {
        // A caption-area button-down sent to the main window lets the system drag the whole
        // window, not only the page.
        SendMessageW(MainWindow(), WM_NCLBUTTONDOWN, static_cast<WPARAM>(HTCAPTION), 0);
    }
}

void TrackTitleButtonHover(PageChrome& chrome, CWnd* page, CPoint point) {
    // The hover flags are 0 or 1 and also serve as image indexes in DrawTitleButtons. Both
    // rectangles are repainted on every move without erasing.
    chrome.m_bMinHover = InTitleRect(TITLE_MINIMIZE_BUTTON, point) ? 1 : 0;
    page->InvalidateRect(&TITLE_MINIMIZE_BUTTON, FALSE);
    chrome.m_bCloseHover = InTitleRect(TITLE_CLOSE_BUTTON, point) ? 1 : 0;
    page->InvalidateRect(&TITLE_CLOSE_BUTTON, FALSE);
}

void DrawTitleButtons(const PageChrome& chrome, HDC dc) {
    ImageList_Draw(chrome.m_ilMinimize, chrome.m_bMinHover, dc, TITLE_MINIMIZE_BUTTON.left, TITLE_MINIMIZE_BUTTON.top,
                   ILD_NORMAL);
    ImageList_Draw(chrome.m_ilClose, chrome.m_bCloseHover, dc, TITLE_CLOSE_BUTTON.left, TITLE_CLOSE_BUTTON.top,
                   ILD_NORMAL);
}

void DrawPageFrame(const PageChrome& chrome, HDC paint_dc) {
    const PagePainter page(paint_dc, IDB_PAGE_BACKGROUND);
    // The buttons are drawn after the page background so they sit on top of it.
    DrawTitleButtons(chrome, page);
}

HBRUSH PageCtlColor(const PageChrome& chrome, CWnd* page, CDC* dc, CWnd* control, UINT kind,
                    const PageStaticLines& lines) {
    // Only static controls are coloured here; every other kind gets the page's default handling.
    if (kind != CTLCOLOR_STATIC) return reinterpret_cast<HBRUSH>(page->Default());
    dc->SetBkMode(TRANSPARENT);
    // A null control gives id 0, which counts as named only if 0 is in a list.
    const int id = control != nullptr ? control->GetDlgCtrlID() : 0;
    const auto named = [id](std::span<const int> ids) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    // Title lines get a null brush, so the title band painted behind them shows through. Lines on
    // white get the white stock brush, and all others get the page background brush. Stock objects
    // need no freeing.
    if (named(lines.titles)) {
        dc->SetTextColor(PAGE_TITLE_TEXT);
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    }
    dc->SetTextColor(PAGE_TEXT);
    if (named(lines.on_white)) return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    return chrome.m_hBkBrush;
}

void ConfirmExit() {
    // Any answer other than No counts as quitting.
    const bool quit = AfxMessageBox(TEXT_CONFIRM_EXIT, MB_YESNO) != IDNO;
    TRACE("the quit question: %s", quit ? "yes, quitting" : "no, staying");
    if (quit) WizardCommand(WC_QUIT);
}

BOOL CALLBACK RelayoutChildForDpi(HWND child, LPARAM page_param) {
    const HWND page = reinterpret_cast<HWND>(page_param);
    RECT box{};
    GetWindowRect(child, &box);
    const int w = box.right - box.left;
    const int h = box.bottom - box.top;
    POINT origin{box.left, box.top};
    ScreenToClient(page, &origin);

    RECT page_box{};
    GetWindowRect(page, &page_box);
    const int page_w = page_box.right - page_box.left;
    const int page_h = page_box.bottom - page_box.top;
    // A page with no size would divide by zero; the control is left as it is. Returning TRUE keeps
    // the enumeration going.
    if (page_w <= 0 || page_h <= 0) return TRUE;  // nothing to scale from
    // For example, a page 1054 pixels wide gives sx 0.5. A control at x 100 that is 200 wide then
    // moves to left 50 with width ceil(0.5 × 200 × 0.99) = 99.
    const double sx = DESIGN_WIDTH / page_w;
    const double sy = DESIGN_HEIGHT / page_h;

    const int left = static_cast<int>(sx * origin.x);
    const int top = static_cast<int>(std::ceil(sy * origin.y * TOP_SHRINK));
    const int width = static_cast<int>(std::ceil(sx * w * WIDTH_SHRINK));
    int height = static_cast<int>(std::ceil(sy * h));
    // Check boxes get a fixed height instead of a scaled one.
    if (IsCheckBox(child)) height = CHECK_BOX_HEIGHT;

    // Grandchildren keep their places: only the page's own controls follow the design.
    if (GetParent(child) == page) {
        MoveWindow(child, left, top, width, height, TRUE);
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(RelayoutFont()), TRUE);
    }
    return TRUE;
}

HIMAGELIST LoadTitleButtonImages(UINT id) {
    HBITMAP strip = LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id));
    VERIFY(strip != nullptr);  // the strips are built into the program
    BITMAP info{};
    GetObjectW(strip, sizeof(info), &info);
    // Each image is TITLE_BUTTON_SIZE wide and the strip's full height, so a strip laid side by
    // side splits into normal and hover images.
    HIMAGELIST list = ImageList_Create(TITLE_BUTTON_SIZE, info.bmHeight, ILC_COLOR24 | ILC_MASK, 0, 0);
    // White pixels become the mask, so they show the page beneath the button.
    ImageList_AddMasked(list, strip, RGB(255, 255, 255));
    DeleteObject(strip);
    return list;
}

void NameTitleButtons(HWND page, TitleButtons buttons) {
    using lumiro::a11y::PaintedKind;
    std::vector<lumiro::a11y::PaintedText> named;
    // The close button is always named; the minimize button is named only when the page shows both
    // buttons.
    if (buttons == TitleButtons::MinimizeAndClose) named.push_back({TEXT_TITLE_MINIMIZE, TITLE_MINIMIZE_BUTTON, PaintedKind::PushButton});
    named.push_back({TEXT_TITLE_CLOSE, TITLE_CLOSE_BUTTON, PaintedKind::PushButton});
    lumiro::a11y::NamePaintedTexts(page, "title-band", std::move(named));
}
